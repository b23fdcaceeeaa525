// RAW 1.0x files: reading a range, writing or appending one.
#include "patterns/raw_plus.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <memory>
#include <vector>

#include "support/str.h"

namespace drav {

namespace {

constexpr std::int64_t kFileHeaderBytes = static_cast<std::int64_t>(RawFileHeader::kSize);
constexpr std::int32_t kRangeHeaderBytes = static_cast<std::int32_t>(RawRangeHeader::kSize);
constexpr std::int32_t kSupplementBytes = static_cast<std::int32_t>(RawSupplementRecord::kSize);

StatusCode invalid() { return raw_status(kRawInvalidFormat); }
StatusCode not_found() { return raw_status(kRawRangeNotFound); }

// Trailing blanks (and zero bytes) of a RAW 1.00 text field become zero bytes.
void zero_trailing_blanks(RawFileHeader& h, std::size_t offset, std::size_t size) {
    // The scan runs back from the end of the field, so blanks inside the text stay. "A B  " in a
    // field of five bytes gives n = 3 and zeroes the last two; a field of blanks alone is zeroed
    // whole.
    std::size_t n = size;
    while (n > 0 && (h.at(offset + n - 1) == ' ' || h.at(offset + n - 1) == '\0')) --n;
    h.zero(offset + n, size - n);
}

// Used for the last byte of short code fields, where a blank is padding: a unit stored as "A" and
// a blank becomes "A" and a zero byte, while the "m" of "nm" is left alone.
void blank_to_zero(RawRecord<712>& h, std::size_t offset) {
    if (h.at(offset) == ' ') h.put(offset, '\0');
}

// The comparison is exact, since the unknown value is a marker stored in the field and not a
// measured number.
void unknown_to_minus_one(RawRangeHeader& h, std::size_t offset) {
    if (h.f32(offset) == kRawUnknownReal) h.set_f32(offset, -1.0F);
}

// Skip forward by n bytes.
StatusCode skip(FileHandle handle, std::int64_t n) {
    // Lengths that leave nothing to pass over need no seek. The target is not compared with the
    // file size: after a skip beyond the end, the next read that wants bytes reports the
    // truncation.
    if (n <= 0) return 0;
    std::int64_t here = 0;
    if (const StatusCode st = raw_position(handle, here); st != 0) return st;
    return raw_seek(handle, here + n);
}

// The offset of range `ranges + 1`: the walk over the first `ranges` ranges
// from the end of the file header.  Fails with 4 when a range reaches
// beyond the end of the file, with 2 for counts that make no range.
StatusCode walk(FileHandle handle, std::int64_t ranges, std::int64_t& position,
                std::int64_t& count) {
    std::int64_t size = 0;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    position = kFileHeaderBytes;
    // A position equal to the size is accepted, for a file that has its header and no ranges yet.
    if (position > size) return not_found();
    for (std::int64_t i = 0; i < ranges; ++i) {
        // Tested before the read, so a range header that does not fit gives "not found" rather
        // than the "truncated" of raw_read_bytes.
        if (position + kRangeHeaderBytes > size) return not_found();
        RawRangeHeader h;
        if (const StatusCode st = raw_seek(handle, position); st != 0) return st;
        if (const StatusCode st = raw_read_bytes(handle, h.span(), count); st != 0) return st;
        // The lengths are widened to 64 bits before they are multiplied: two int32 values can give
        // a product near 2^62, which would overflow 32 bits.
        const std::int64_t length = h.i32(raw_range::kHeaderLength);
        const std::int64_t points = h.i32(raw_range::kPointCount);
        const std::int64_t per_point = h.i32(raw_range::kBytesPerPoint);
        const std::int64_t supplement = h.i32(raw_range::kSupplementLength);
        // With these limits each step moves forward by at least one range header, so a damaged
        // file cannot send the walk back or hold it in place. The point limit of the range reader
        // is not applied here, so a range too large to read can still be passed over.
        if (length < kRangeHeaderBytes || points < 0 || per_point < 0 || supplement < 0)
            return raw_damaged("range header unreadable");
        position += length + points * per_point + supplement;
        // Ending exactly at the size is right for the last range; that offset is where a further
        // range would go.
        if (position > size) return not_found();
    }
    return 0;
}

}  // namespace

FileHandle raw_open_plus(TextIn name, std::int32_t mode, StatusCode& status) {
    return raw_open_file(name, mode, kRawPlusMagic, status);
}

// The length is tested first because a magic cut short by a zero byte gives a shorter text.
// Opening asks only for "RAW1.", so this is what tells 1.00 files from the later ones that need no
// conversion.
bool raw_is_plus_100(const RawFileHeader& header) {
    const std::string magic = header.text(raw_file::kMagic, 7);
    return magic.size() == 7 && STR_COMPARE_NOCASE(magic, "RAW1.00", 7) == 0;
}

StatusCode raw_read_plus_file_header(FileHandle handle, RawFileHeader& h, std::int64_t& count) {
    using namespace raw_file;
    if (const StatusCode st = raw_read_bytes(handle, h.span(), count); st != 0) return st;
    // Only 1.00 headers are converted. The magic itself is left as read, so raw_is_plus_100 still
    // answers the same for the converted header, and RAW_READ_PLUS relies on that for the range
    // header.
    if (!raw_is_plus_100(h)) return 0;
    zero_trailing_blanks(h, kUser, kUserSize);
    zero_trailing_blanks(h, kSite, kSiteSize);
    zero_trailing_blanks(h, kTitle, kTitleSize);
    zero_trailing_blanks(h, kComment, kCommentSize);
    blank_to_zero(h, kAnode + 2);
    blank_to_zero(h, kUnit + 1);
    const std::string unit = h.text(kUnit, kUnitSize);
    if (unit.size() == 2 && STR_COMPARE_NOCASE(unit, "nm", 2) == 0) {
        // Wavelengths in nanometres become angstroms, so 0.154056 becomes 1.54056. The unit text
        // is changed with them; otherwise a second conversion of the same header would multiply
        // again.
        for (std::size_t off : {kAlphaAverage, kAlpha1, kAlpha2, kBeta}) h.set_f64(off, h.f64(off) * 10.0);
        h.set_text(kUnit, kUnitSize, "A");
        if (h.f32(kExposure) == kRawUnknownReal) h.set_f32(kExposure, -1.0F);
    }
    return 0;
}

// Reads one range up to its points: fixed header, any longer header part, then the supplement. The
// file must stand at the start of the range, as raw_seek_plus_range leaves it, and afterwards
// stands at the first point, where raw_read_points expects it.
StatusCode raw_read_plus_range_header(FileHandle handle, bool old_layout, RawRangeHeader& h,
                                      RawSupplementRecord& supplement, std::int64_t& count) {
    using namespace raw_range;
    if (const StatusCode st = raw_read_bytes(handle, h.span(), count); st != 0) return st;
    const std::int32_t length = h.i32(kHeaderLength);
    const std::int32_t points = h.i32(kPointCount);
    const std::int32_t supplement_length = h.i32(kSupplementLength);
    // The counts are checked before anything is skipped or sized by them.
    if (points < 0 || points > kRawMaxPoints) return raw_damaged("item point count unreadable");
    if (length < kRangeHeaderBytes || h.i32(kBytesPerPoint) < 0 || supplement_length < 0)
        return raw_damaged("range header unreadable");
    if (const StatusCode st = skip(handle, std::int64_t{length} - kRangeHeaderBytes); st != 0)
        return st;
    // Cleared first, so a supplement shorter than the record, or none at all, leaves zeros in the
    // rest and not values from an earlier range.
    supplement.clear();
    // A supplement longer than the record is read only as far as the record reaches, and the
    // remainder is skipped below so that the points are still found.
    const std::int32_t kept = std::min(supplement_length, kSupplementBytes);
    if (const StatusCode st = raw_read_bytes(
            handle, supplement.span().first(static_cast<std::size_t>(kept)), count);
        st != 0)
        return st;
    if (const StatusCode st = skip(handle, supplement_length - kept); st != 0) return st;
    if (old_layout) {
        if (h.f32(kStepTime) <= 0.0F) h.set_f32(kStepTime, 1.0F);
        for (std::size_t off : {kExtension5, kReservedReal204, kTemperatureHold})
            unknown_to_minus_one(h, off);
    }
    return 0;
}

StatusCode raw_read_points(FileHandle handle, std::int32_t n, std::span<float> intensities,
                           std::int64_t& count) {
    // The negative test comes first, because the cast would turn a negative count into a very
    // large one.
    if (n < 0 || static_cast<std::size_t>(n) > intensities.size()) return invalid();
    std::vector<std::byte> bytes(static_cast<std::size_t>(n) * 4);
    // All bytes are read before the first value is stored, so a truncated file leaves the caller's
    // intensities untouched. A count of 0 reads nothing and succeeds.
    if (const StatusCode st = raw_read_bytes(handle, bytes, count); st != 0) return st;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        std::uint32_t v = 0;
        // The bytes are put together from the lowest up, whatever the byte order of the machine:
        // 00 00 80 3F gives 0x3F800000, which is 1.0.
        for (std::size_t k = 0; k < 4; ++k) v |= std::to_integer<std::uint32_t>(bytes[i * 4 + k]) << (8 * k);
        intensities[i] = std::bit_cast<float>(v);
    }
    return 0;
}

StatusCode raw_read_range_points(FileHandle handle, RawRangeCopy& copy, std::size_t capacity,
                                 std::int64_t& count) {
    const std::int32_t n = copy.range.i32(raw_range::kPointCount);
    // Capacity is the size of the caller's buffer. Testing it before the resize means a range too
    // large for the caller fails here and not when it is copied out.
    if (n < 0 || static_cast<std::size_t>(n) > capacity) return invalid();
    copy.points.resize(static_cast<std::size_t>(n));
    return raw_read_points(handle, n, copy.points, count);
}

bool raw_points_fit(const RawRangeHeader& range, std::size_t size) {
    const std::int32_t points = range.i32(raw_range::kPointCount);
    return points >= 0 && points <= kRawMaxPoints && static_cast<std::size_t>(points) <= size;
}

StatusCode raw_seek_plus_range(FileHandle handle, std::int32_t n, std::int64_t& count) {
    if (n < 1) return not_found();
    std::int64_t position = 0;
    // For range 1 the walk passes over nothing and gives the offset just after the file header.
    if (const StatusCode st = walk(handle, n - 1, position, count); st != 0) return st;
    std::int64_t size = 0;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    // The walk accepts the end of the file as an offset, but no range begins there: asking for
    // range 3 of a file with 2 ends up here.
    if (position >= size) return not_found();
    return raw_seek(handle, position);
}

StatusCode raw_write_plus_file_header(FileHandle handle, const RawFileHeader& header,
                                      std::int64_t& count) {
    return raw_write_bytes(handle, header.span(), count);
}

StatusCode raw_write_plus_range_header(FileHandle handle, const RawRangeHeader& header,
                                       std::int64_t& count) {
    return raw_write_bytes(handle, header.span(), count);
}

StatusCode raw_write_plus_supplement(FileHandle handle, const RawSupplementRecord& supplement,
                                     std::int64_t& count) {
    return raw_write_bytes(handle, supplement.span(), count);
}

StatusCode raw_write_points(FileHandle handle, std::int32_t n, std::span<const float> intensities,
                            std::int64_t& count) {
    if (n < 0 || static_cast<std::size_t>(n) > intensities.size()) return invalid();
    std::vector<std::byte> bytes(static_cast<std::size_t>(n) * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        // The reverse of raw_read_points: 1.0 is 0x3F800000 and is written as 00 00 80 3F.
        const auto v = std::bit_cast<std::uint32_t>(intensities[i]);
        for (std::size_t k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<std::byte>(v >> (8 * k));
    }
    return raw_write_bytes(handle, bytes, count);
}

StatusCode raw_patch_plus_range_count(FileHandle handle, std::int32_t range_count,
                                      std::int64_t& count) {
    // The position is taken first because the count lies in the file header, and the file is to
    // stand after the range again when this returns.
    std::int64_t end = 0;
    if (const StatusCode st = raw_position(handle, end); st != 0) return st;
    RawRecord<4> word;
    word.set_i32(0, range_count);
    if (const StatusCode st = raw_seek(handle, raw_file::kRangeCount); st != 0) return st;
    if (const StatusCode st = raw_write_bytes(handle, word.span(), count); st != 0) return st;
    return raw_seek(handle, end);
}

StatusCode RAW_READ_PLUS(TextIn name, std::int32_t range, RawFileHeader& file_header,
                         RawRangeHeader& range_header, std::span<float> intensities,
                         RawSupplementRecord& supplement) {
    StatusCode status = 0;
    const FileHandle handle = raw_open_plus(name, kRawModeRead, status);
    if (handle < 0) return invalid();

    // Everything is read into this copy, so a failure at any step leaves the caller's records as
    // they were. The steps below depend on their order, since each starts where the one before
    // left the file.
    auto copy = std::make_unique<RawRangeCopy>();
    std::int64_t count = 0;
    status = raw_read_plus_file_header(handle, copy->file, count);
    if (status == 0) status = raw_seek_plus_range(handle, range, count);
    if (status == 0)
        status = raw_read_plus_range_header(handle, raw_is_plus_100(copy->file), copy->range,
                                            copy->supplement, count);
    if (status == 0) status = raw_read_range_points(handle, *copy, intensities.size(), count);
    raw_keep(status, raw_close(handle));
    // Handed over only after the close, so a failed close also leaves the caller's records
    // unchanged.
    if (status == 0) raw_take_range(*copy, file_header, range_header, intensities, supplement);
    return status;
}

StatusCode RAW_WRITE_PLUS(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                          const RawRangeHeader& range_header,
                          const RawSupplementRecord& supplement,
                          std::span<const float> intensities) {
    using namespace raw_range;
    // Checked before the file is touched, so a wrong point count creates no temporary.
    if (!raw_points_fit(range_header, intensities.size())) return invalid();
    const std::int32_t points = range_header.i32(kPointCount);

    // The range as it is written.
    auto head = std::make_unique<RawRangeHeader>(range_header);
    // The lengths in the header must describe the bytes written below, because walk finds the next
    // range from them. A header read from a file may carry a longer length, whose extra part is
    // not kept and not written.
    head->set_i32(kHeaderLength, kRangeHeaderBytes);
    // A range without a wavelength of its own takes K-alpha1 of the file header passed in.
    if (head->f64(kWavelength) <= 0.0) head->set_f64(kWavelength, file_header.f64(raw_file::kAlpha1));
    // Any positive length asks for a supplement, which is then written whole: a caller's length of
    // 1 becomes the size of the full record, and 0 or less becomes 0.
    const bool with_supplement = head->i32(kSupplementLength) >= 1;
    head->set_i32(kSupplementLength, with_supplement ? kSupplementBytes : 0);
    // raw_write_points writes float32 values, whatever size the caller's header gives.
    head->set_i32(kBytesPerPoint, 4);
    auto supp = std::make_unique<RawSupplementRecord>(supplement);
    supp->set_i32(raw_supp::kLength, kSupplementBytes);

    RawFileWrite write;
    StatusCode status = raw_write_begin(name, append != 0, kRawPlusMagic,
                                        raw_status(kRawWrongFormat), write);
    if (status != 0) return status;

    const FileHandle handle = write.handle;
    std::int64_t count = 0;
    std::int32_t range_count = 1;
    if (write.appending) {
        auto existing = std::make_unique<RawFileHeader>();
        // A 1.00 header is converted only in memory, so the comparison sees both headers in the
        // same form while the bytes in the file stay as they are.
        status = raw_read_plus_file_header(handle, *existing, count);
        if (status == 0 && RAW_COMPARE_HEADERS(file_header, *existing) != 0)
            status = raw_status(kRawIncompatible);
        if (status == 0) {
            const std::int32_t existing_count = existing->i32(raw_file::kRangeCount);
            std::int64_t position = 0;
            if (existing_count < 0 || existing_count == INT32_MAX) status = invalid();
            if (status == 0) status = walk(handle, existing_count, position, count);
            if (status == 0) status = raw_seek(handle, position);
            range_count = existing_count + 1;
        }
    } else {
        status = raw_write_plus_file_header(handle, file_header, count);
    }
    if (status == 0) status = raw_write_plus_range_header(handle, *head, count);
    if (status == 0 && with_supplement) status = raw_write_plus_supplement(handle, *supp, count);
    if (status == 0) status = raw_write_points(handle, points, intensities, count);
    // Patched last, once the range is complete. A new file gets 1 here, whatever range count the
    // caller's header carried.
    if (status == 0) status = raw_patch_plus_range_count(handle, range_count, count);
    // Called for failures too: it closes the handle and, with a nonzero status, deletes the
    // temporary. A return before this point would leave both behind.
    return raw_write_end(write, status);
}

}  // namespace drav
