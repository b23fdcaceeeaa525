// The profile calibration file.
#include "patterns/profile_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os/file_replace.h"
#include "os/fs.h"
#include "os/oserror.h"
#include "patterns/raw_file.h"
#include "shell/cmd_support.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::int64_t kRecordBytes = 4;
constexpr std::size_t kNameLimit = 256;
constexpr std::size_t kTitleSize = 32;

// Every file begins with the empty magic: opens any existing file, whose
// first record is then tested here.
constexpr std::array<std::string_view, 1> kAnyFile{""};

// Record numbers within a block.
namespace rec {
[[maybe_unused]] constexpr std::int32_t kMagic = 1;  // read and written as bytes
constexpr std::int32_t kPoints = 2;
constexpr std::int32_t kTime = 3;
constexpr std::int32_t kStep = 4;
constexpr std::int32_t kFirst = 7;
constexpr std::int32_t kTitle = 11;
constexpr std::int32_t kAlpha1 = 19;
constexpr std::int32_t kAlpha2 = 20;
constexpr std::int32_t kPeak = 29;
constexpr std::int32_t kFwhm = 30;
constexpr std::int32_t kShift = 31;
constexpr std::int32_t kCount = 39;
}  // namespace rec

// Known alpha-1 wavelengths and their mean.
struct Tube {
    float alpha1;
    float mean;
};
constexpr std::array<Tube, 5> kTubes{{
    {1.54056F, 1.54184F},
    {0.7093F, 0.71069F},
    {2.2897F, 2.29092F},
    {1.93604F, 1.93728F},
    {1.78897F, 1.79021F},
}};

std::uint32_t get_u32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

void put_u32(std::span<std::byte> bytes, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>(v >> (8 * i));
}

// A block header: 39 records as they stand in the file, addressed by record
// number.
struct Header {
    std::array<std::byte, kProfileHeaderRecords * kRecordBytes> bytes{};

    static std::size_t at(std::int32_t record) {
        return static_cast<std::size_t>(record - 1) * kRecordBytes;
    }
    std::uint32_t u32(std::int32_t record) const { return get_u32(bytes, at(record)); }
    std::int32_t i32(std::int32_t record) const { return static_cast<std::int32_t>(u32(record)); }
    float f32(std::int32_t record) const { return std::bit_cast<float>(u32(record)); }
    void set_u32(std::int32_t record, std::uint32_t v) { put_u32(bytes, at(record), v); }
    void set_i32(std::int32_t record, std::int32_t v) { set_u32(record, static_cast<std::uint32_t>(v)); }
    void set_f32(std::int32_t record, float v) { set_u32(record, std::bit_cast<std::uint32_t>(v)); }
    void set_magic(std::string_view magic) {
        set_u32(1, 0);
        for (std::size_t i = 0; i < magic.size() && i < 4; ++i) bytes[i] = static_cast<std::byte>(magic[i]);
    }
    bool has_magic(std::string_view magic) const {
        return std::equal(magic.begin(), magic.end(), bytes.begin(),
                          [](char c, std::byte b) { return static_cast<std::byte>(c) == b; });
    }
};

// One block found by the walk: its offset (in records) and point count.
struct Block {
    std::int64_t offset = 0;
    std::int32_t points = 0;
    float peak = 0.0F;
    std::int64_t end() const { return offset + kProfileHeaderRecords + points; }
};

StatusCode fail(StatusCode status, std::string_view text) {
    CMD_SET_ERROR(text);
    return status;
}

StatusCode invalid(const ProfileLayout& layout) { return fail(kProfileInvalid, layout.invalid_text); }

// An invalid file, named, with what is wrong with it in plain words:
// "p.pro: Invalid PROFILE file (truncated at byte 590)".
StatusCode damaged(const ProfileLayout& layout, std::string_view name, std::string_view words) {
    return fail(kProfileInvalid, std::string(name) + ": " + std::string(layout.invalid_text) + " (" +
                                     std::string(words) + ")");
}

StatusCode not_found() { return fail(kProfileNotFound, "Requested range not found"); }

// The completed name of file (logical names, then the default spec).
StatusCode complete_name(TextIn file, std::string_view dflt, std::string& full) {
    detail::iopen_full_name(text_trim(file), dflt, full);
    return full.size() > kNameLimit ? kWinFilenameExcedRange : 0;
}

StatusCode read_at(FileHandle handle, std::int64_t record, std::span<std::byte> bytes) {
    std::int64_t count = 0;
    if (const StatusCode st = raw_seek(handle, (record - 1) * kRecordBytes); st != 0) return st;
    return raw_read_bytes(handle, bytes, count);
}

// An existing file opened for reading, with its size in whole records.
struct Source {
    FileHandle handle = -1;
    std::string name;  // as the reports give it
    std::int64_t bytes = 0;
    std::int64_t records = 0;
    // The file's first bytes, read at once by count: a small file's headers
    // and points are all taken from here.
    static constexpr std::int64_t kPrefixBytes = 16384;
    std::vector<std::byte> prefix;

    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() { close(); }

    StatusCode open(const std::string& full) {
        StatusCode status = 0;
        FixedText<40> shortened;
        FSPEC_SHORTEN(full, shortened.span(), 40);
        name = shortened.str();
        handle = raw_open_file(full, kRawModeRead, kAnyFile, status);
        if (handle < 0) return status;
        status = raw_file_size(handle, bytes);
        records = bytes / kRecordBytes;
        return status;
    }
    // Close; the close's status.
    StatusCode close() {
        const StatusCode status = handle >= 0 ? raw_close(handle) : 0;
        handle = -1;
        return status;
    }
    // Records from record on, which must lie in the file.
    StatusCode read(std::int64_t record, std::span<std::byte> out) const {
        const std::int64_t from = (record - 1) * kRecordBytes;
        if (from >= 0 && from + static_cast<std::int64_t>(out.size()) <=
                             static_cast<std::int64_t>(prefix.size())) {
            std::copy_n(prefix.begin() + from, out.size(), out.begin());
            return 0;
        }
        return read_at(handle, record, out);
    }
    StatusCode damaged(const ProfileLayout& layout, std::string_view words) const {
        return drav::damaged(layout, name, words);
    }
    StatusCode truncated(const ProfileLayout& layout) const {
        return damaged(layout, bytes == 0 ? std::string("empty")
                                          : "truncated at byte " + std::to_string(bytes));
    }
    // The header of the block at offset, which must lie in the file.
    StatusCode header(std::int64_t offset, Header& h) const { return read(offset + 1, h.bytes); }
    // The first record holds the magic, and the first block's record 39 the
    // profile count minus 1 (at least 0): -1 otherwise.  A file shorter than
    // one header cannot hold either, so the file's start is read whole.
    StatusCode count(const ProfileLayout& layout, std::int64_t& n) {
        prefix.clear();
        if (records < kProfileHeaderRecords) return truncated(layout);
        std::vector<std::byte> start(
            static_cast<std::size_t>(std::min(records * kRecordBytes, kPrefixBytes)));
        Header h;
        if (read_at(handle, 1, start) != 0) return damaged(layout, "unreadable");
        prefix = std::move(start);
        if (header(0, h) != 0 || !h.has_magic(layout.magic))
            return damaged(layout, "not a file of this kind");
        n = std::int64_t{h.i32(rec::kCount)} + 1;
        return n < 1 ? damaged(layout, "item profile count unreadable") : 0;
    }
    // Walk the first `blocks` blocks from the start, each checked (its magic,
    // a point count of 1..16384, the whole block in the file), and hand each
    // to visit with its header.
    StatusCode walk(const ProfileLayout& layout, std::int64_t blocks,
                    const std::function<StatusCode(const Block&, const Header&)>& visit) const {
        std::int64_t offset = 0;
        Header h;
        for (std::int64_t k = 0; k < blocks; ++k) {
            if (offset + kProfileHeaderRecords > records) return truncated(layout);
            if (const StatusCode st = header(offset, h); st != 0) return st;
            Block b{offset, h.i32(rec::kPoints), h.f32(rec::kPeak)};
            const std::string block = "block " + std::to_string(k + 1);
            if (!h.has_magic(layout.magic)) return damaged(layout, block + " unreadable");
            if (b.points < 1 || b.points > kProfileMaxPoints)
                return damaged(layout, block + ": item point count unreadable");
            if (b.end() > records) return truncated(layout);
            if (const StatusCode st = visit(b, h); st != 0) return st;
            offset = b.end();
        }
        return 0;
    }
    // Walk every block of the file: the file must end right after the last
    // of the `blocks` blocks, so that no block beyond the count (or other
    // data) would be lost by a change.
    StatusCode walk_all(const ProfileLayout& layout, std::int64_t blocks,
                        const std::function<StatusCode(const Block&, const Header&)>& visit) const {
        std::int64_t end = 0;
        const StatusCode status = walk(layout, blocks, [&](const Block& b, const Header& h) {
            end = b.end();
            return visit(b, h);
        });
        if (status != 0) return status;
        return end * kRecordBytes == bytes ? 0
                                           : damaged(layout, "bytes after the last block");
    }
};

// Point i of a run of records.
float point(std::span<const std::byte> bytes, std::size_t i) {
    return std::bit_cast<float>(get_u32(bytes, 4 * i));
}

// The new file being written: a temporary renamed over the target at the end.
struct Target {
    RawFileWrite write;
    std::int64_t bytes = 0;

    StatusCode begin(const std::string& full) {
        return raw_write_begin(full, false, kAnyFile, 0, write);
    }
    StatusCode put(std::span<const std::byte> data) {
        return raw_write_bytes(write.handle, data, bytes);
    }
    StatusCode end(StatusCode status) { return raw_write_end(write, status, false); }
};

// Copy one block of source to target with its record 39 set to count (a
// negative count keeps it).
StatusCode copy_block(const Source& source, const Block& b, std::int64_t count, Target& target) {
    std::vector<std::byte> bytes(static_cast<std::size_t>(b.end() - b.offset) * kRecordBytes);
    if (const StatusCode st = read_at(source.handle, b.offset + 1, bytes); st != 0) return st;
    if (count >= 0) {
        Header h;
        std::copy_n(bytes.begin(), h.bytes.size(), h.bytes.begin());
        h.set_i32(rec::kCount, static_cast<std::int32_t>(count));
        std::copy(h.bytes.begin(), h.bytes.end(), bytes.begin());
    }
    return target.put(bytes);
}

bool finite_all(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

float profile_mean_wavelength(float alpha1) {
    for (const Tube& t : kTubes)
        if (std::fabs(alpha1 - t.alpha1) <= 0.01F) return t.mean;
    return alpha1;
}

StatusCode PROFILE_READ(TextIn file, std::int32_t n, std::span<float> points, float& first,
                        float& last, float& step, std::span<float, 4> wavelengths,
                        float& time_per_step, TextOut title, std::int32_t& count, float& peak,
                        float& fwhm, float& shift) {
    const ProfileLayout& layout = kProfileLayout;
    std::string full;
    if (const StatusCode st = complete_name(file, layout.default_spec, full); st != 0) return st;
    Source source;
    StatusCode status = source.open(full);
    if (source.handle < 0) return status;

    const std::int64_t wanted = std::max<std::int32_t>(n, 1);
    std::int64_t profiles = 0;
    Block found;
    Header h;
    std::vector<std::byte> values;
    if (status == 0) status = source.count(layout, profiles);
    if (status == 0 && profiles < wanted) {
        count = static_cast<std::int32_t>(std::min<std::int64_t>(profiles, INT32_MAX));
        status = not_found();
    }
    if (status == 0) {
        std::int64_t k = 0;
        status = source.walk(layout, wanted, [&](const Block& b, const Header& bh) {
            if (++k == wanted) {
                found = b;
                h = bh;
            }
            return StatusCode{0};
        });
    }
    if (status == 0 && static_cast<std::size_t>(found.points) > points.size())
        status = source.damaged(layout, "item point count unreadable");
    if (status == 0) {
        values.resize(static_cast<std::size_t>(found.points) * kRecordBytes);
        status = source.read(found.offset + kProfileHeaderRecords + 1, values);
    }
    raw_keep(status, source.close());
    if (status != 0) return status;

    const float s = h.f32(rec::kStep);
    const float x0 = h.f32(rec::kFirst);
    const float x1 = x0 + static_cast<float>(found.points - 1) * s;
    const float a1 = h.f32(rec::kAlpha1);
    const float a2 = h.f32(rec::kAlpha2);
    const float t = h.f32(rec::kTime);
    const float p = h.f32(rec::kPeak);
    const float w = h.f32(rec::kFwhm);
    const float d = h.f32(rec::kShift);
    if (s == 0.0F || !std::isfinite(s)) return damaged(layout, source.name, "item step unreadable");
    bool sound = finite_all({x0, x1, a1, a2, t, p, w, d});
    for (std::size_t i = 0; sound && i < static_cast<std::size_t>(found.points); ++i)
        sound = std::isfinite(point(values, i));
    if (!sound) return damaged(layout, source.name, "a value is not a number");

    for (std::size_t i = 0; i < static_cast<std::size_t>(found.points); ++i) points[i] = point(values, i);
    first = x0;
    last = x1;
    step = s;
    wavelengths[0] = profile_mean_wavelength(a1);
    wavelengths[1] = a1;
    wavelengths[2] = a2;
    time_per_step = t;
    // The title is stored in its ASCII form (support/str.h).
    std::string stored(kTitleSize, ' ');
    for (std::size_t i = 0; i < kTitleSize; ++i) stored[i] = static_cast<char>(h.bytes[Header::at(rec::kTitle) + i]);
    text_set(title, str_from_ascii_form(stored));
    count = static_cast<std::int32_t>(profiles);
    peak = p;
    fwhm = w;
    shift = d;
    return 0;
}

StatusCode PROFILE_INSERT(TextIn file, std::int32_t add, std::span<const float> points,
                          float first, float last, float step,
                          std::span<const float, 4> wavelengths, float time_per_step,
                          TextIn title, float peak, float fwhm, float shift) {
    const ProfileLayout& layout = kProfileLayout;
    if (file.empty() || file.front() == ' ') return fail(kProfileInvalid, "No profile file name");

    // The new block's point count and values, checked before any file is touched.
    const std::size_t capacity = std::min<std::size_t>(points.size(), kProfileMaxPoints);
    const bool values_sound = step != 0.0F && finite_all({first, last, step, wavelengths[1],
                                                          wavelengths[2], time_per_step, peak,
                                                          fwhm, shift});
    const double span_steps = values_sound ? (static_cast<double>(last) - first) / step : 0.0;
    const double rounded = std::round(span_steps) + 1.0;
    if (!values_sound || rounded < 1.0 || rounded > static_cast<double>(capacity))
        return fail(kProfileInvalid, "Invalid profile data");
    const auto m = static_cast<std::int32_t>(rounded);
    const std::span<const float> stored = points.first(static_cast<std::size_t>(m));
    if (!std::all_of(stored.begin(), stored.end(), [](float v) { return std::isfinite(v); }))
        return fail(kProfileInvalid, "Invalid profile data");

    std::string full;
    if (const StatusCode st = complete_name(file, layout.default_spec, full); st != 0) return st;

    // The existing file, when one is extended.
    Source source;
    std::int64_t profiles = 0;  // existing profiles
    std::int64_t insert_at = 0;
    StatusCode status = 0;
    if (add != 0 && os_spec_is_plain_file(full) && os_entry_exists(full)) {
        status = source.open(full);
        if (status == 0 && source.bytes > 0) status = source.count(layout, profiles);
        if (status == 0 && profiles > INT32_MAX) status = invalid(layout);
        if (status == 0 && profiles > 0) {
            status = source.walk_all(layout, profiles, [&](const Block& b, const Header&) {
                if (b.peak <= peak) insert_at = b.end();
                return StatusCode{0};
            });
        }
        if (status != 0) {
            raw_keep(status, source.close());
            return status;
        }
    }

    // The new block.
    Header h;
    h.set_magic(layout.magic);
    h.set_i32(rec::kPoints, m);
    h.set_f32(rec::kTime, time_per_step);
    h.set_f32(rec::kStep, step);
    h.set_f32(rec::kFirst, first);
    const std::string t = str_ascii_form(title, kTitleSize);
    for (std::size_t i = 0; i < kTitleSize; ++i)
        h.bytes[Header::at(rec::kTitle) + i] = static_cast<std::byte>(i < t.size() ? t[i] : ' ');
    h.set_f32(rec::kAlpha1, wavelengths[1]);
    h.set_f32(rec::kAlpha2, wavelengths[2]);
    h.set_f32(rec::kPeak, peak);
    h.set_f32(rec::kFwhm, fwhm);
    h.set_f32(rec::kShift, shift);
    h.set_i32(rec::kCount, static_cast<std::int32_t>(profiles));
    std::vector<std::byte> block(h.bytes.begin(), h.bytes.end());
    block.resize(block.size() + static_cast<std::size_t>(m) * kRecordBytes);
    for (std::size_t i = 0; i < stored.size(); ++i)
        put_u32(block, h.bytes.size() + 4 * i, std::bit_cast<std::uint32_t>(stored[i]));

    // The new file: the blocks up to the insertion offset, the new block, the rest.
    Target target;
    status = target.begin(full);
    if (status == 0 && insert_at == 0) status = target.put(block);
    if (status == 0 && profiles > 0) {
        status = source.walk(layout, profiles, [&](const Block& b, const Header&) {
            StatusCode st = copy_block(source, b, profiles, target);
            if (st == 0 && b.end() == insert_at) st = target.put(block);
            return st;
        });
    }
    raw_keep(status, source.close());
    if (target.write.handle < 0) return status;
    return target.end(status);
}

StatusCode profile_remove_block(TextIn file, std::int32_t n, const ProfileLayout& layout) {
    std::string full;
    if (const StatusCode st = complete_name(file, layout.default_spec, full); st != 0) return st;
    Source source;
    StatusCode status = source.open(full);
    if (source.handle < 0) return status;

    std::int64_t profiles = 0;
    if (status == 0) status = source.count(layout, profiles);
    if (status == 0 && (n < 1 || profiles < n)) status = not_found();
    // Every block is checked before anything is written.
    if (status == 0)
        status = source.walk_all(layout, profiles, [](const Block&, const Header&) { return StatusCode{0}; });
    if (status != 0) {
        raw_keep(status, source.close());
        return status;
    }

    Target target;
    status = target.begin(full);
    if (status == 0 && profiles > 1) {
        std::int64_t k = 0;
        bool first_written = false;
        status = source.walk(layout, profiles, [&](const Block& b, const Header&) {
            if (++k == n) return StatusCode{0};
            const std::int64_t count = first_written ? -1 : profiles - 2;
            first_written = true;
            return copy_block(source, b, count, target);
        });
    }
    raw_keep(status, source.close());
    if (target.write.handle < 0) return status;
    return target.end(status);
}

StatusCode PROFILE_REMOVE(TextIn file, std::int32_t n) {
    return profile_remove_block(file, n, kProfileLayout);
}

StatusCode RAW_AT1_REMOVE_RANGE(TextIn file, std::int32_t n) {
    return profile_remove_block(file, n, kRawV1Layout);
}

}  // namespace drav
