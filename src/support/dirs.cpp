// Directories and file-system queries.
#include "support/dirs.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "os/fs.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"
#include "support/timeutil.h"

namespace drav {

namespace {

constexpr std::size_t kBuildField = 132;  // DIR_BUILDNAME's translation field
constexpr std::size_t kNameLimit = 256;   // longest name the directory routines use
constexpr std::size_t kEntryName = 256;   // a directory entry's name and its zero byte
constexpr std::size_t kDateField = 32;

std::string significant(TextIn t) {
    return std::string(t.substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(t))));
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool traced() { return DBG_LEVEL() >= 5; }

void trace_pair(const char* what, TextIn a, TextIn b) {
    ERR_CONSOLE_LINE(std::string(what) + " " + significant(a) + " " + significant(b));
}

void trace_built(std::string_view name) {
    // 48 bytes are enough: the label, an int of at most 11 characters, a blank and the zero byte
    // take 27.
    char head[48];
    std::snprintf(head, sizeof head, "DIR_BUILDNAME:%5d ", static_cast<int>(name.size()));
    ERR_CONSOLE_LINE(head + std::string(name));
}

// DIR_BUILDNAME's name, completed and translated, not cut.
std::string build_name(TextIn root, TextIn dir) {
    // Joins root and dir into one spec and translates it; when one of them is blank, the other is
    // used alone. Root "DATA" with dir "sub" becomes "DATA:", a separator and "sub" before
    // translation.
    const std::string r = significant(root);
    const std::string d = significant(dir);
    std::string name;
    if (r.empty()) {
        name = d;
    } else if (d.empty()) {
        name = r;
    } else {
        name = r;
        if (r.find(':') == std::string::npos) name += ':';
        // Only a dir without any separator gets one put in front; "/a/b" is appended to "DATA:" as
        // it stands.
        if (d.find_first_of("/\\") == std::string::npos) {
            // The separator the root's own directory uses, when it has one.
            std::string root;
            detail::iopen_full_name(name, "", root);
            name += fspec_separator_for(root + d);
        }
        name += d;
        // One separator at the end is dropped, but not one right after the colon: "DATA:/a/"
        // becomes "DATA:/a", while "DATA:/" keeps its meaning as the top directory.
        if (name.size() > 1 && is_separator(name.back()) && name[name.size() - 2] != ':')
            name.pop_back();
    }
    std::string full;
    detail::iopen_full_name(name, "", full);
    return full;
}

// The name of root and dir for a directory routine: 0, or 206 for a name
// longer than the longest name (never acted on cut).
StatusCode dir_name(TextIn root, TextIn dir, std::string& full) {
    full = build_name(root, dir);
    if (traced()) trace_built(full);
    if (full.size() > kNameLimit) {
        // The last error is set as well, so that a caller asking OS_LAST_ERROR finds the same
        // number as in the status. A name of exactly 256 characters still passes.
        os_set_last_error(kWinFilenameExcedRange);
        return kWinFilenameExcedRange;
    }
    return 0;
}

// Makes one directory and no parents; DIR_CRE calls it once for each level.
StatusCode make_level(TextIn root, TextIn dir) {
    std::string full;
    if (StatusCode s = dir_name(root, dir, full); s != 0) return s;
    if (os_make_dir(full) == 0) return 0;
    StatusCode status = 0;
    OS_LAST_ERROR(status);
    return status;
}

// The zero-terminated text in buffer.
std::string_view c_text(std::span<const char> buffer) {
    // Without a zero byte the whole buffer counts. The view points into the buffer, so it must not
    // outlive it.
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return {buffer.data(), static_cast<std::size_t>(end - buffer.begin())};
}

// The path of the free-space routines: dir with a separator at its end.
std::string disk_root(TextIn dir) {
    std::string root = significant(dir);
    // A blank dir stays empty and gets no separator, which would otherwise turn it into the root
    // directory.
    if (!root.empty() && !is_separator(root.back())) root += fspec_separator_for(root);
    return root;
}

// An overflowing product becomes UINT64_MAX, so that the callers' upper limits still catch it
// instead of a small wrapped number.
std::uint64_t mul_saturated(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

std::int32_t free_units(TextIn dir, std::uint64_t unit) {
    std::uint64_t c = 0;
    std::uint64_t f = 0;
    // Starts as failed; a failed query gives 0 units, which the caller cannot tell from a full
    // disk.
    std::int32_t failed = 1;
    OS_DISK_FREE_SPACE(disk_root(dir).c_str(), c, f, failed);
    return failed != 0 ? 0 : detail::disk_free_units(c, f, unit);
}

}  // namespace

// ---- Directory names ------------------------------------------------------------------

void DIR_BUILDNAME(TextIn root, TextIn dir, std::span<char> path, int maxlen, TextOut drive) {
    std::string full = build_name(root, dir);
    if (full.size() > kBuildField) full.resize(kBuildField);
    FixedText<3> device;
    FSPEC_COMPONENT(full, kFspecDevice, device.span());
    const char letter = STR_UPCASE_CHAR(device[0]);
    text_blank(drive);
    // A drive letter is one letter, a colon and a blank in the three-character field: "c:" gives
    // C, while a longer device name leaves drive blank.
    if (device[1] == ':' && device[2] == ' ' && letter >= 'A' && letter <= 'Z')
        text_set(drive, std::string_view(&letter, 1));
    const std::size_t room =
        std::min(path.size(), static_cast<std::size_t>(std::max(maxlen, 0)));
    // One byte is kept for the zero: a maxlen of 10 gives at most 9 characters. With a maxlen of 0
    // or less, or an empty path, nothing is written.
    const std::size_t n = room > 0 ? std::min(full.size(), room - 1) : 0;
    if (room > 0) {
        std::copy_n(full.begin(), n, path.begin());
        path[n] = '\0';
    }
    if (traced()) trace_built(std::string_view(full).substr(0, n));
}

void DIR_CRE(TextIn root, TextIn dir, StatusCode& status) {
    if (traced()) trace_pair("DIR_CRE:", root, dir);
    // The whole name is tried first, so the parents are worked through only when that fails.
    status = make_level(root, dir);
    if (status == 0) return;
    const std::string d = significant(dir);
    // For "a/b/c" this makes "a" and then "a/b". Their statuses are ignored because a level may
    // already exist; the last call below decides the result. Starting at 1 skips a leading
    // separator, which would give an empty name.
    for (std::size_t i = 1; i < d.size(); ++i)
        if (is_separator(d[i])) make_level(root, std::string_view(d).substr(0, i));
    status = make_level(root, d);
}

void DIR_EXIST(TextIn root, TextIn dir, std::int32_t& exists) {
    if (traced()) trace_pair("DIR_EXIST:", root, dir);
    std::string full;
    // True is -1, not 1. A name that is too long or empty counts as not existing.
    exists = (dir_name(root, dir, full) == 0 && !full.empty() && os_entry_exists(full)) ? -1 : 0;
}

void DIR_DEL(TextIn root, TextIn dir, StatusCode& status) {
    if (traced()) trace_pair("DIR_DEL:", root, dir);
    std::string full;
    status = dir_name(root, dir, full);
    if (status == 0) status = os_remove_dir(full);
}

void DIR_GETCUR(TextOut drive, TextOut path, StatusCode& status) {
    status = OS_GET_CUR_DIR(path);
    if (status != 0) {
        text_blank(path);
    } else if (!drive.empty()) {
        // The drive is the first character of the path, so it is set only after a successful
        // query; on failure it keeps its old content.
        text_set(drive, std::string_view(path.data(), 1));
    }
    if (traced())
        trace_pair("DIR_GETCUR:", TextIn(drive.data(), drive.size()), c_text(path));
}

void DIR_SETCUR(TextIn root, TextIn dir, StatusCode& status) {
    if (traced()) trace_pair("DIR_SETCUR:", root, dir);
    std::string full;
    status = dir_name(root, dir, full);
    if (status == 0) status = OS_SET_CUR_DIR(full.c_str());
}

// ---- Searching ------------------------------------------------------------------------

std::int32_t FILE_FIND_NEXT(TextIn pattern, TextOut name, std::int32_t& size, TextOut datetime,
                            std::int32_t& readonly) {
    // Cleared before the search, so that a failure or the end of the entries leaves nothing from
    // the previous call.
    text_blank(name);
    text_blank(datetime);
    size = 0;
    readonly = 0;
    std::string p = significant(pattern);
    if (p.empty()) p = "*.*";
    std::array<char, kEntryName> entry{};
    std::array<char, kDateField> date{};
    StatusCode status = 0;
    OS_FIND_NEXT(p.c_str(), entry, date, size, readonly, status);
    if (status == 0) {
        text_set(name, c_text(entry));
        text_set(datetime, c_text(date));
    }
    return status;
}

std::int32_t FILE_FIND_END() {
    // Ends the search that FILE_FIND_NEXT carries on from call to call.
    OS_FIND_CLOSE();
    return 0;
}

void FILE_FIND_NEWEST(TextIn dir, TextIn pattern, TextOut name, StatusCode& status) {
    FixedText<kNameLimit> value;
    StatusCode translated = 0;
    fspec_translate_device_name(significant(dir), value.span(), translated);
    std::string p = significant(pattern);
    if (p.empty()) p = "*.*";
    // A search object of its own, so this scan does not go through the one FILE_FIND_NEXT uses.
    OsDirSearch search;
    status = search.start(value.str() + p);
    if (status != 0) return;
    OsFindEntry entry;
    OsFindEntry best;
    bool found = false;
    while (search.next(entry) == 0) {
        // The first entry is taken whatever its time; after that only a strictly newer one
        // replaces it, so of equal times the first found wins.
        if (!found || entry.mtime_ns > best.mtime_ns) {
            best = entry;
            found = true;
        }
    }
    if (!found) {
        status = kWinFileNotFound;
        return;
    }
    if (!name.empty()) {
        // The name is cut to leave room for its zero byte, unlike the names of FILE_FIND_NEXT,
        // which go through text_set.
        const std::size_t n = std::min(best.name.size(), name.size() - 1);
        std::copy_n(best.name.begin(), n, name.begin());
        name[n] = '\0';
    }
    status = 0;
}

// ---- Other queries ----------------------------------------------------------------------

void FILE_TEMP_NAME(TextOut name) {
    text_set(name, "TEKO0000.TMP");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    OS_LOCAL_TIME(year, month, day, hour, minute, second, hundredths);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d%02d", second % 100, hundredths % 100);
    // Seconds and hundredths replace the four zeros: 12 s and 34 hundredths give "TEKO1234.TMP".
    // The second condition keeps a short name from being overrun.
    for (std::size_t i = 0; i < 4 && 4 + i < name.size(); ++i) name[4 + i] = digits[i];
    // Moves on while the name is taken. The file is not created here, so the name is not reserved
    // for the caller.
    while (os_entry_exists(significant(TextIn(name.data(), name.size())))) {
        if (STR_INCREMENT_NAME(name, 36) != 0) break;
    }
}

namespace detail {
// Turns c * f bytes into whole units; unit must not be 0. When unit divides c, dividing first is
// exact and keeps the product small: c = 4096, f = 1000 and unit 1024 give 4 * 1000 = 4000.
std::int32_t disk_free_units(std::uint64_t c, std::uint64_t f, std::uint64_t unit) {
    std::uint64_t n = 0;
    const std::uint64_t bytes = mul_saturated(c, f);
    if (c % unit == 0) {
        n = mul_saturated(c / unit, f);
    } else if (bytes < 2000000000u) {
        // Small totals are cut down: 512 * 1001 = 512512 bytes give 500 units of 1024, not 500.5.
        n = bytes / unit;
    } else {
        const double v = std::round(static_cast<double>(f) *
                                    (static_cast<double>(c) / static_cast<double>(unit)));
        // Compared before the cast, because converting a double beyond the integer's range is
        // undefined.
        n = v >= static_cast<double>(INT32_MAX) ? static_cast<std::uint64_t>(INT32_MAX)
                                                : static_cast<std::uint64_t>(v);
    }
    return static_cast<std::int32_t>(std::min<std::uint64_t>(n, INT32_MAX));
}
}  // namespace detail

std::int32_t FILE_DISK_FREE_KB(TextIn dir, std::int32_t& kb) {
    // The count stops at INT32_MAX, so just under 2 TB is the most this can report;
    // FILE_DISK_FREE_MB reaches 1024 times further.
    kb = free_units(dir, 1024);
    return kb;
}

std::int32_t FILE_DISK_FREE_MB(TextIn dir, std::int32_t& mb) {
    mb = free_units(dir, 1048576);
    return mb;
}

std::int64_t FILE_DISK_FREE_BYTES(TextIn dir, std::int64_t& bytes) {
    std::uint64_t c = 0;
    std::uint64_t f = 0;
    std::int32_t failed = 1;
    OS_DISK_FREE_SPACE(disk_root(dir).c_str(), c, f, failed);
    // Limited to INT64_MAX before the cast, so that a saturated product does not come out
    // negative.
    bytes = failed != 0 ? 0
                        : static_cast<std::int64_t>(std::min<std::uint64_t>(mul_saturated(c, f),
                                                                            INT64_MAX));
    return bytes;
}

void dirs_reset() { OS_FIND_CLOSE(); }

}  // namespace drav
