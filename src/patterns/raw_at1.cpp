// VESTRAL-AT V1 files: reading a range, writing or appending one.
#include "patterns/raw_at1.h"

#include <array>
#include <cmath>

#include "patterns/raw_at2.h"
#include "patterns/raw_plus.h"
#include "support/console_sink.h"

namespace drav {

namespace {

// Sizes of the two header forms. The short form lacks the 4-byte magic, hence the difference of 4;
// walk adds the matching size to 4 bytes per point to step from one range to the next.
constexpr std::int64_t kLongBytes = 156, kShortBytes = 152;
namespace v1 {
// Offsets within the long form. The reader shifts a short header by 4 bytes before using them, so
// one set of constants serves both forms. kFurther is the last word of the record, bytes 152 to
// 155.
constexpr std::size_t kPoints = 4, kStepTime = 8, kStep = 12, kFlags = 16;
constexpr std::size_t kTwoTheta = 24, kTheta = 28, kChi = 32, kPhi = 36;
constexpr std::size_t kSample = 40, kSampleSize = 32;
constexpr std::size_t kAlpha1 = 72, kAlpha2 = 76;
constexpr std::size_t kFurther = 152;
}  // namespace v1
// The bits do not overlap, so they may be added: scan type 5 with the scan flag set gives 8192 +
// 16384 + 2048 = 26624.
constexpr std::int32_t kBit2Theta = 1024, kBitFlag = 2048, kBitTheta = 8192, kBitChi = 16384;

using Record = RawRecord<156>;

// Pairs of RAW 1.01 offset and V1 offset, used by the writer and the reader alike, so that a start
// cannot be written to one place and read from another. The X and Y starts have no field here;
// after reading they keep what raw_init_range_header gave them.
constexpr std::array<std::pair<std::size_t, std::size_t>, 4> kStarts = {{
    {raw_range::kTwoThetaStart, v1::kTwoTheta},
    {raw_range::kThetaStart, v1::kTheta},
    {raw_range::kChiStart, v1::kChi},
    {raw_range::kPhiStart, v1::kPhi},
}};

StatusCode not_found() { return raw_status(kRawRangeNotFound); }

bool has_magic(const RawRecord<4>& head) { return raw_has_magic(head.span(), kRawAtV1Magic); }

// Types without a bit of their own give 0, which scan_type_of turns back into type 0. The result
// never contains kBitFlag; the range header writer adds that one itself.
std::int32_t flags_of(std::int32_t scan_type) {
    switch (scan_type) {
        case 2: return kBit2Theta;
        case 3: return kBitTheta;
        case 4: return kBitChi;
        case 5: return kBitTheta + kBitChi;
        case 6: console_write("WARNING: X-axis scan converted to 2theta-axis scan\n"); return 0;
        case 7: console_write("WARNING: Y-axis scan converted to 2theta-axis scan\n"); return 0;
        case 8: console_write("WARNING: Z-axis scan converted to 2theta-axis scan\n"); return 0;
        default: return 0;
    }
}

// The 2-theta bit is tested first and wins over the others. Theta and chi together mean type 5, so
// that pair must be tested before either bit alone.
std::int32_t scan_type_of(std::int32_t flags) {
    if ((flags & kBit2Theta) != 0) return 2;
    const bool theta = (flags & kBitTheta) != 0, chi = (flags & kBitChi) != 0;
    if (theta && chi) return 5;
    if (theta) return 3;
    if (chi) return 4;
    return 0;
}

// The offset of range `ranges + 1`.
StatusCode walk(FileHandle handle, std::int64_t ranges, std::int64_t& position, std::int64_t& count) {
    std::int64_t size = 0;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    // There is no file header, so range 1 starts at byte 0. With 1000 points in each range, range
    // 2 starts at 156 + 4000 = 4156 and range 3, in the short form, at 4156 + 152 + 4000 = 8308.
    position = 0;
    for (std::int64_t i = 0; i < ranges; ++i) {
        if (position + 8 > size) return not_found();
        RawRecord<4> head, points;
        if (const StatusCode st = raw_seek(handle, position); st != 0) return st;
        if (const StatusCode st = raw_read_bytes(handle, head.span(), count); st != 0) return st;
        // The first word tells the form: if it is the magic, the point count is the next word,
        // otherwise the word just read is the count itself.
        const bool long_form = has_magic(head);
        if (long_form) {
            if (const StatusCode st = raw_read_bytes(handle, points.span(), count); st != 0) return st;
        } else {
            points = head;
        }
        const std::int64_t n = points.i32(0);
        if (n < 0) return raw_damaged("item point count unreadable");
        position += (long_form ? kLongBytes : kShortBytes) + 4 * n;
        // A position equal to the size passes, because that is where an appended range goes;
        // raw_seek_at1_range must therefore refuse it for itself.
        if (position > size) return not_found();
    }
    return 0;
}

}  // namespace

FileHandle raw_open_at1(TextIn name, std::int32_t mode, StatusCode& status) {
    return raw_open_file(name, mode, kRawAtV1Magic, status);
}

StatusCode raw_write_at1_range_header(FileHandle handle, const RawFileHeader& file_header,
                                      const RawRangeHeader& h, std::int64_t& count) {
    using namespace raw_range;
    Record r;
    r.set_text(0, 4, "RAW ");
    r.set_i32(v1::kPoints, h.i32(kPointCount));
    r.set_f32(v1::kStepTime, h.f32(kStepTime));
    r.set_f32(v1::kStep, raw_at_f32(h.f64(kStep)));
    // Only a scan flag of exactly 1 sets the bit, so any other value comes back as 0 from the
    // reader.
    r.set_i32(v1::kFlags, flags_of(h.i32(kScanType)) + (h.i32(kScanFlag) == 1 ? kBitFlag : 0));
    for (const auto& [from, to] : kStarts) r.set_f32(to, raw_at_start_out(h.f64(from)));
    r.set_text(v1::kSample, v1::kSampleSize, raw_at_blanked(file_header, raw_file::kTitle, raw_file::kTitleSize, v1::kSampleSize));
    r.set_f32(v1::kAlpha1, raw_at_f32(file_header.f64(raw_file::kAlpha1)));
    r.set_f32(v1::kAlpha2, raw_at_f32(file_header.f64(raw_file::kAlpha2)));
    // The subtraction is done unsigned because a range count of INT32_MIN would overflow as a
    // signed number. In the first header raw_patch_at1_range_count later overwrites this field
    // with the final count.
    r.set_i32(v1::kFurther, static_cast<std::int32_t>(
                                static_cast<std::uint32_t>(file_header.i32(raw_file::kRangeCount)) - 1U));
    return raw_write_bytes(handle, r.span(), count);
}

StatusCode raw_read_at1_file_header(FileHandle handle, RawFileHeader& h, std::int64_t& count) {
    Record r;
    if (const StatusCode st = raw_read_bytes(handle, r.span(), count); st != 0) return st;
    const std::int32_t further = r.i32(v1::kFurther);
    // The field counts the ranges after the first, so 1 is added below; INT32_MAX is refused
    // because that addition would overflow.
    if (further < 0 || further == INT32_MAX) return raw_damaged("item range count unreadable");
    using namespace raw_file;
    raw_init_file_header(h);
    h.set_i32(kRangeCount, further + 1);
    raw_set_file_date(handle, h);
    h.set_text(kTitle, kTitleSize, raw_at_trimmed(r.text(v1::kSample, v1::kSampleSize)));
    h.set_text(kComment, kCommentSize, "Converted VESTRAL-AT V1 file");
    const double a1 = r.f32(v1::kAlpha1), a2 = r.f32(v1::kAlpha2);
    struct Anode {
        const char* name;
        double alpha1;
    };
    static constexpr std::array<Anode, 5> kAnodes{{
        {"Cu", 1.54056}, {"Mo", 0.7093}, {"Cr", 2.2897}, {"Fe", 1.93604}, {"Co", 1.78897}}};
    // The closest two wavelengths of the table lie more than 0.1 apart, so at most one anode can
    // match within 0.01. Without a match the anode stays as raw_init_file_header left it.
    for (const Anode& a : kAnodes) {
        if (std::fabs(a1 - a.alpha1) < 0.01) {
            h.set_text(kAnode, kAnodeSize, a.name);
            break;
        }
    }
    // The factor is 1 / 1.514, which makes this the mean weighted 1 to 0.514. For 1.54056 and
    // 1.54439 it gives about 1.54186; an alpha-2 of 0 leaves alpha-1 alone, as weighting in a zero
    // would pull the mean down.
    h.set_f64(kAlphaAverage, a2 == 0.0 ? a1 : (a1 + 0.514 * a2) * 0.6605019815059445);
    h.set_f64(kAlpha1, a1);
    h.set_f64(kAlpha2, a2);
    h.set_f64(kAlphaRatio, 0.514);
    // Must come after kAlpha2 is set, because the monochromator code is derived from it.
    raw_at_common_codes(h, 0);
    return 0;
}

StatusCode raw_read_at1_range_header(FileHandle handle, double alpha1, RawRangeHeader& h,
                                     std::int64_t& count) {
    // Both forms are held as the long one: the short form's fields lie 4
    // bytes earlier.
    Record r;
    RawRecord<4> head;
    if (const StatusCode st = raw_read_bytes(handle, head.span(), count); st != 0) return st;
    // After the magic the rest goes to byte 4, 152 bytes in all. Without it the word already read
    // is the point count, which belongs at byte 4, and the remaining 148 bytes go to byte 8.
    const std::size_t from = has_magic(head) ? 4 : 8;
    if (from == 8) std::copy(head.bytes.begin(), head.bytes.end(), r.bytes.begin() + 4);
    if (const StatusCode st = raw_read_bytes(handle, std::span(r.bytes).subspan(from), count); st != 0)
        return st;
    const std::int32_t points = r.i32(v1::kPoints);
    if (points < 0 || points > kRawMaxPoints) return raw_damaged("item point count unreadable");

    using namespace raw_range;
    raw_init_range_header(h);
    h.set_i32(kPointCount, points);
    for (const auto& [to, field] : kStarts) h.set_f64(to, raw_at_start_in(r.f32(field)));
    const std::int32_t flags = r.i32(v1::kFlags);
    h.set_i32(kScanFlag, (flags & kBitFlag) != 0 ? 1 : 0);
    h.set_f64(kStep, r.f32(v1::kStep));
    h.set_f32(kStepTime, r.f32(v1::kStepTime));
    h.set_i32(kScanType, scan_type_of(flags));
    h.set_f64(kWavelength, alpha1);
    return 0;
}

StatusCode raw_seek_at1_range(FileHandle handle, std::int32_t n, std::int64_t& count) {
    if (n < 1) return not_found();
    std::int64_t position = 0, size = 0;
    if (const StatusCode st = walk(handle, n - 1, position, count); st != 0) return st;
    if (const StatusCode st = raw_file_size(handle, size); st != 0) return st;
    // The walk may end exactly at the end of the file, where no range begins.
    if (position >= size) return not_found();
    return raw_seek(handle, position);
}

// The current position is saved first and restored last, so the caller can go on where it was.
// With 3 ranges the word becomes 2.
StatusCode raw_patch_at1_range_count(FileHandle handle, std::int32_t range_count, std::int64_t& count) {
    std::int64_t end = 0;
    if (const StatusCode st = raw_position(handle, end); st != 0) return st;
    RawRecord<4> word;
    word.set_i32(0, range_count - 1);
    if (const StatusCode st = raw_seek(handle, v1::kFurther); st != 0) return st;
    if (const StatusCode st = raw_write_bytes(handle, word.span(), count); st != 0) return st;
    return raw_seek(handle, end);
}

namespace {

// The null entry is the file header writer: raw_at_write then goes straight to the range header,
// which carries the title and the wavelengths in this layout.
const RawAtLayout kLayoutV1{
    kRawAtV1Magic,
    raw_read_at1_file_header,
    raw_seek_at1_range,
    raw_read_at1_range_header,
    nullptr,
    raw_write_at1_range_header,
    raw_patch_at1_range_count,
    walk,
};

}  // namespace

StatusCode RAW_READ_AT1(TextIn name, std::int32_t range, RawFileHeader& file_header,
                        RawRangeHeader& range_header, std::span<float> intensities) {
    return raw_at_read(kLayoutV1, name, range, file_header, range_header, intensities);
}

StatusCode RAW_WRITE_AT1(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                         const RawRangeHeader& range_header, std::span<const float> intensities) {
    return raw_at_write(kLayoutV1, name, append, file_header, range_header, intensities);
}

}  // namespace drav
