// Frame names: the name settings, building and splitting names, and stepping
// through runs and series.
#include "frames/franame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "frames/fra_status.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/recio.h"
#include "support/rounding.h"
#include "support/str.h"

namespace drav {

namespace {

FrameNameSettings g_settings;
FrameIndexFile g_index;

constexpr std::size_t kWork = 256;  // work fields for names and their parts
constexpr std::string_view kSeparators = "/]:\\";

bool is_separator(char c) { return kSeparators.find(c) != std::string_view::npos; }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// The digits of a number text in the radix: the text without blanks around
// it and without leading zeros, upper-cased.  Empty for a blank text and for
// a text holding a character that is no digit below the radix (it reads as 0).
std::string number_digits(TextIn text, int radix) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == TextIn::npos) return {};
    TextIn t = text_trim(text.substr(b));
    std::string digits;
    for (char c : t) {
        int d = digit_value(c);
        if (d < 0 || d >= radix) return {};
        if (digits.empty() && d == 0) continue;
        digits.push_back(STR_UPCASE_CHAR(c));
    }
    return digits;
}

// The digits in a field of `width` characters: leading zeros, or the leading
// digits when there are more; `fits` false in that case.  At most `limit`
// characters of the field are made (the room left in the name).
std::string field_digits(const std::string& digits, int width, std::size_t limit, bool& fits) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    fits = digits.size() <= w;
    std::string field = fits ? std::string(std::min(w - digits.size(), limit), '0') + digits
                             : digits.substr(0, w);
    if (field.size() > limit) field.resize(limit);
    return field;
}

// Count the characters of a field up (down) by one like an odometer in the
// radix; the characters that change into digits are written upper case.
// False when the count runs out of the field.
bool step_digits(TextOut field, int radix, bool up) {
    std::string before(field.begin(), field.end());
    StatusCode st = up ? STR_INCREMENT_NAME(field, radix) : STR_DECREMENT_NAME(field, radix);
    for (std::size_t i = 0; i < field.size(); ++i) {
        char& c = field[i];
        int d = digit_value(c);
        if (c != before[i] && d >= 0 && d < radix) c = STR_UPCASE_CHAR(c);
    }
    return st == 0;
}

// The position just after the last separator of the name, where its name part
// begins.
std::size_t name_part_start(std::string_view name) {
    std::size_t p = name.size();
    while (p > 0 && !is_separator(name[p - 1])) --p;
    return p;
}

// The number after "#" or "##" of an index reference; false when it is not a
// number or is larger than 2^31 - 1.
bool index_entry_number(std::string_view rest, int radix, std::int64_t& value) {
    std::size_t b = rest.find_first_not_of(' ');
    rest = b == std::string_view::npos ? std::string_view{} : text_trim(rest.substr(b));
    value = 0;
    for (char c : rest) {
        int d = digit_value(c);
        if (d < 0 || d >= radix) return false;
        value = value * radix + d;
        if (value > 2147483647) return false;
    }
    return true;
}

// The next or previous entry of an index reference.
void step_index_reference(std::string_view name, std::size_t hash, TextOut out, bool up,
                          StatusCode& status) {
    const bool base36 = hash + 1 < name.size() && name[hash + 1] == '#';
    std::int64_t entry = 0;
    if (!index_entry_number(name.substr(hash + (base36 ? 2 : 1)), base36 ? 36 : 10, entry)) {
        status = fra_status(kFraIndexBadEntry);
        return;
    }
    entry += up ? 1 : -1;
    if (entry < 0) {
        entry = 0;
        status = fra_status(kFraNoPrevName);
    }
    std::string digits = std::to_string(entry);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    text_set(out, std::string(name.substr(0, hash + 1)) + digits);
}

void step_frame(TextIn name, TextOut out, bool up, StatusCode& status) {
    status = 0;
    const int no_more = up ? kFraNoNextName : kFraNoPrevName;
    std::string_view n = text_trim(name);
    if (std::size_t hash = n.find('#'); hash != std::string_view::npos)
        return step_index_reference(n, hash, out, up, status);

    const FrameNameSettings& s = g_settings;
    FixedText<kWork> result;
    if (FRA_IS_OLD_STYLE_NAME(name)) {
        // The extension with its "." is the frame number.
        FixedText<kWork> ext;
        FSPEC_COMPONENT(name, kFspecExtension, ext.span());
        const std::size_t len = text_trim(ext.view()).size();
        if (!step_digits(ext.span().first(len), s.numbase, up)) {
            status = fra_status(no_more);
            return;
        }
        FSPEC_SET_EXT(name, text_trim(ext.view()), result.span());
    } else {
        // The digits after the last "_" of the name part.
        FixedText<kWork> part;
        FSPEC_COMPONENT(name, kFspecName, part.span());
        const std::size_t len = text_trim(part.view()).size();
        std::size_t us = part.view().substr(0, len).rfind('_');
        std::size_t first =
            us != std::string_view::npos
                ? us + 1
                : len - std::min(len, static_cast<std::size_t>(std::max(s.numchars, 0)));
        if (!step_digits(part.span().subspan(first, len - first), s.numbase, up)) {
            status = fra_status(no_more);
            return;
        }
        FSPEC_MERGE(part.view(), name, result.span());
    }
    text_set(out, text_trim(result.view()));
}

void step_run(TextIn name, TextOut out, bool up, StatusCode& status) {
    status = 0;
    const StatusCode no_more = fra_status(up ? kFraNoNextRunName : kFraNoPrevRunName);
    std::string n(text_trim(name));
    if (n.find('#') != std::string::npos) {
        status = no_more;
        return;
    }
    const FrameNameSettings& s = g_settings;
    const std::size_t part = name_part_start(n);
    const std::size_t runchars = static_cast<std::size_t>(std::max(s.runchars, 0));
    // The run digits are [first, end) of the name.
    std::size_t first = 0;
    std::size_t end = 0;
    if (FRA_IS_OLD_STYLE_NAME(name)) {
        std::size_t dot = n.rfind('.');
        if (dot == std::string::npos || dot < part) {
            status = no_more;
            return;
        }
        end = dot;
        first = end - std::min(end - part, runchars);
    } else {
        std::size_t us = n.rfind('_');
        if (us == std::string::npos || us < part) {
            const std::size_t tail = static_cast<std::size_t>(std::max(s.numchars, 0)) + 1;
            end = n.size() - std::min(n.size() - part, tail);
        } else {
            end = us;
        }
        std::size_t prev = end > part ? n.rfind('_', end - 1) : std::string::npos;
        if (prev != std::string::npos && prev >= part) {
            first = prev + 1;
        } else {
            first = end - std::min(end - part, runchars);
        }
    }
    if (first >= end) {
        status = no_more;
        return;
    }
    first = std::max(first, end - std::min<std::size_t>(end - first, 16));
    if (!step_digits(std::span<char>(n.data() + first, end - first), s.runbase, up)) {
        status = no_more;
        return;
    }
    text_set(out, n);
}

}  // namespace

// ---- Settings -------------------------------------------------------------------------------

FrameNameSettings& frame_name_settings() { return g_settings; }

void frame_name_settings_reset() { g_settings = FrameNameSettings{}; }

void FRA_GET_NAME_RULES(int& namechars, int& runchars, int& runbase, int& numchars,
                        int& numbase) {
    namechars = g_settings.namechars;
    runchars = g_settings.runchars;
    runbase = g_settings.runbase;
    numchars = g_settings.numchars;
    numbase = g_settings.numbase;
}

void FRA_SET_NAME_RULES(int namechars, int runchars, int runbase, int numchars, int numbase) {
    g_settings.namechars = std::max(namechars, 2);
    g_settings.runchars = std::max(0, std::min(runchars, namechars - 1));
    g_settings.runbase = runbase >= 36 ? 36 : 10;
    g_settings.numchars = numchars;
    g_settings.numbase = numbase >= 36 ? 36 : 10;
}

void FRA_READ_NAME_RULES() {
    int v[5];
    FRA_GET_NAME_RULES(v[0], v[1], v[2], v[3], v[4]);
    static constexpr TextIn kNames[5] = {"TEKO$NAMECHARS", "TEKO$RUNCHARS", "TEKO$RUNBASE",
                                         "TEKO$NUMCHARS", "TEKO$NUMBASE"};
    for (int i = 0; i < 5; ++i) {
        FixedText<80> value;
        StatusCode st = -1;
        LNM_TRANSLATE(kNames[i], value.span(), st);
        if (st != 0) continue;
        float r = 0.0f;
        if (STR_TO_REAL(value.view(), r) != 0 || !std::isfinite(r)) continue;
        // Held within the integer range before rounding.
        v[i] = round_int(r, -1.0e9, 1.0e9);
    }
    FRA_SET_NAME_RULES(v[0], v[1], v[2], v[3], v[4]);
}

bool FRA_OLD_NAMES() {
    if (g_settings.old_names < 0) {
        bool old = false;
        for (TextIn logical : {TextIn("TEKO$OLDNAMES"), TextIn("TEKO$OLDNAME")}) {
            FixedText<80> value;
            StatusCode st = -1;
            LNM_TRANSLATE(logical, value.span(), st);
            if (st == 0) {
                old = true;
                break;
            }
        }
        g_settings.old_names = old ? 1 : 0;
    }
    return g_settings.old_names == 1;
}

bool FRA_IS_OLD_STYLE_NAME(TextIn name) {
    FixedText<kWork> part;
    FSPEC_COMPONENT(name, kFspecName, part.span());
    if (text_trim(part.view()).find('_') == std::string_view::npos) return true;
    FixedText<16> ext;
    FSPEC_COMPONENT(name, kFspecExtension, ext.span());
    STR_DOWNCASE(ext.span());
    TextIn three = ext.view().substr(2, 3);
    return three != "frm" && three != "fra";
}

// ---- Building and splitting -------------------------------------------------------------

std::string fra_base_name_refusal(TextIn base, std::string_view what) {
    const FrameNameSettings& s = g_settings;
    int p = 0;
    for (char c : kSeparators) p = std::max(p, STR_RINDEX_CHAR(base, c));
    const int length = STR_LEN_NONBLANK(base);
    const int kept = s.namechars - s.runchars;
    if (length - p <= kept) return {};
    return std::string(what) + " " + std::string(text_trim(base).substr(static_cast<std::size_t>(p))) + " is " +
           std::to_string(length - p) + " characters, longer than the " + std::to_string(kept) +
           " a frame name keeps of it (TEKO$NAMECHARS " + std::to_string(s.namechars) + " less TEKO$RUNCHARS " +
           std::to_string(s.runchars) + ")";
}

void FRA_BUILD_NAME(TextIn device, TextIn directory, TextIn base, TextIn run, TextIn number,
                    TextOut name, StatusCode& status) {
    status = 0;
    const FrameNameSettings& s = g_settings;
    const bool old = FRA_OLD_NAMES();

    // 1. Device.
    text_set(name, device);
    const int dev_len = STR_LEN_NONBLANK(device);
    if (dev_len > 0 && device[static_cast<std::size_t>(dev_len - 1)] != ':') STR_APPEND(":", name);

    // 2. Directory.
    const int dir_len = STR_LEN_NONBLANK(directory);
    if (dir_len > 0) {
        if (directory[0] != '/') STR_APPEND("/", name);
        STR_APPEND(directory, name);
        if (directory[static_cast<std::size_t>(dir_len - 1)] != '/') STR_APPEND("/", name);
    }

    // 3. Base name, cut after its last separator.
    int p = 0;
    for (char c : kSeparators) p = std::max(p, STR_RINDEX_CHAR(base, c));
    const int base_len = STR_LEN_NONBLANK(base);
    if (base_len > 0) {
        const int keep = std::max(0, std::min(base_len, p + s.namechars - s.runchars));
        STR_APPEND(base.substr(0, static_cast<std::size_t>(keep)), name);
    }

    bool fits = true;
    // 4. Run number.
    if (s.runchars > 0 && STR_LEN_NONBLANK(run) > 0) {
        bool run_fits = true;
        std::string digits = field_digits(number_digits(run, s.runbase), s.runchars, name.size(), run_fits);
        fits = fits && run_fits;
        STR_APPEND(old ? digits : "_" + digits, name);
    }

    // 5. Frame number, always.
    std::size_t b = number.find_first_not_of(' ');
    TextIn num = b == TextIn::npos ? TextIn{} : number.substr(b);
    if (!num.empty() && num.front() == '.') num.remove_prefix(1);
    bool num_fits = true;
    std::string digits = field_digits(number_digits(num, s.numbase), s.numchars, name.size(), num_fits);
    fits = fits && num_fits;
    STR_APPEND(old ? "." + digits : "_" + digits + ".mfrm", name);

    if (!fits) status = fra_status(kFraNumberTooLong);
}

void FRA_SPLIT_NAME(TextIn name, TextOut device, TextOut directory, TextOut base, TextOut run,
                    TextOut number) {
    const FrameNameSettings& s = g_settings;
    FixedText<kWork> work;

    // 1. Device without its ":".
    FSPEC_COMPONENT(name, kFspecDevice, work.span());
    std::string_view dev = text_trim(work.view());
    if (!dev.empty() && dev.back() == ':') dev.remove_suffix(1);
    text_set(device, dev);

    // 2. Directory without one trailing and one leading separator.
    FSPEC_COMPONENT(name, kFspecDirectory, work.span());
    std::string_view dir = text_trim(work.view());
    if (!dir.empty() && (dir.back() == ']' || dir.back() == '/' || dir.back() == '\\'))
        dir.remove_suffix(1);
    if (!dir.empty() && (dir.front() == '[' || dir.front() == '/' || dir.front() == '\\'))
        dir.remove_prefix(1);
    text_set(directory, dir);

    FixedText<kWork> part;
    FSPEC_COMPONENT(name, kFspecName, part.span());
    std::string_view b = text_trim(part.view());

    if (FRA_IS_OLD_STYLE_NAME(name)) {
        // 3. Run at the end of the name part, number in the extension.
        std::string_view r;
        if (!b.empty() && s.runchars > 0) {
            std::size_t k = std::min(b.size(), static_cast<std::size_t>(s.runchars));
            r = b.substr(b.size() - k);
            b = b.substr(0, b.size() - k);
        }
        text_set(base, b);
        text_set(run, r);
        FSPEC_COMPONENT(name, kFspecExtension, work.span());
        std::string_view e = text_trim(work.view());
        if (!e.empty() && e.front() == '.') e.remove_prefix(1);
        text_set(number, e);
        return;
    }

    // 4. base_run_number.
    std::string_view num;
    if (std::size_t us = b.rfind('_'); us != std::string_view::npos) {
        num = b.substr(us + 1);
        b = b.substr(0, us);
    }
    std::string_view r;
    if (std::size_t us = b.rfind('_'); us != std::string_view::npos) {
        r = b.substr(us + 1);
        b = b.substr(0, us);
    }
    text_set(base, b);
    text_set(run, r);
    text_set(number, num);
}

// ---- Stepping -------------------------------------------------------------------------------

void FRA_NEXT_NAME(TextIn name, TextOut next, StatusCode& status) {
    step_frame(name, next, true, status);
}

void FRA_PREV_NAME(TextIn name, TextOut previous, StatusCode& status) {
    step_frame(name, previous, false, status);
}

void FRA_NEXT_RUN_NAME(TextIn name, TextOut next, StatusCode& status) {
    step_run(name, next, true, status);
}

void FRA_PREV_RUN_NAME(TextIn name, TextOut previous, StatusCode& status) {
    step_run(name, previous, false, status);
}

// ---- The frame index file ------------------------------------------------------------------

namespace {

// Lines longer than this are not read as entries: room for the entry number
// and a name of the longest length opened.
constexpr std::size_t kIndexLine = kFrameNameChars + 32;

// Back to the start of the index; position 0.
void index_rewind() {
    rio_rewind(g_index.unit);
    g_index.position = 0;
}

// Read the next line of the index into line.  0; kFraIndexEof at the end of
// the file or at a blank line (the index is then rewound); or the read's
// status.
StatusCode index_read(TextOut line) {
    int iostat = rio_read_line(g_index.unit, line);
    if (iostat == 0) ++g_index.position;
    if (iostat == kIoEndOfFile || (iostat == 0 && STR_LEN_NONBLANK(TextIn(line.data(), line.size())) == 0)) {
        index_rewind();
        return fra_status(kFraIndexEof);
    }
    return iostat == 0 ? 0 : ERR_IOSTAT(iostat);
}

// A decimal integer with an optional sign that fits 32 bits.
bool read_decimal(std::string_view t, std::int32_t& value) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

FrameIndexFile& frame_index_file() { return g_index; }

void frame_index_file_reset() {
    if (g_index.unit >= 0) {
        StatusCode st = 0;
        IOPEN_CLOSE(g_index.unit, st);
    }
    g_index = FrameIndexFile{};
}

int FRA_OPEN_INDEX(TextIn name, TextIn default_spec, StatusCode& status) {
    status = 0;
    if (g_index.unit >= 0) return g_index.unit;
    FixedText<kIndexLine> spec;
    FSPEC_MERGE(name, "frame.fin", spec.span());
    std::int32_t unit =
        IOPEN(spec.view(), default_spec, "OLD", "SEQUENTIAL", "FORMATTED", 80, 0, status);
    g_index.position = 0;
    if (unit < 0 || status != 0) return -1;
    g_index.unit = unit;
    return unit;
}

void FRA_CLOSE_INDEX(StatusCode& status) {
    status = 0;
    if (g_index.unit < 0) return;
    IOPEN_CLOSE(g_index.unit, status);
    if (status != 0) return;
    g_index.unit = -1;
    g_index.position = 0;
}

int FRA_INDEX_ENTRY(int n, TextOut name, StatusCode& status) {
    status = 0;
    if (g_index.unit < 0) {
        status = fra_status(kFraIndexNotOpen);
        return -1;
    }
    if (n < 0) {
        status = fra_status(kFraIndexBadEntry);
        return -1;
    }
    // 1. Bring the file to line n + 1.  The record layer reads forwards only,
    //    so a step back is a rewind and a skip.
    FixedText<kIndexLine + 1> line;
    if (n < g_index.position) index_rewind();
    while (g_index.position < n) {
        status = index_read(line.span());
        if (status != 0) return -1;
    }
    // 2. The line itself.
    status = index_read(line.span());
    if (status != 0) return -1;

    // 3. Its number, and the name after blanks or tabs.  A line too long to
    //    be read whole, or a name too long for the caller, would name another
    //    file: neither is an entry.
    std::string_view text = text_trim(line.view());
    if (text.size() > kIndexLine) {
        status = fra_status(kFraNameTooLong);
        return -1;
    }
    std::size_t end = text.find_first_of(" \t");
    std::int32_t number = 0;
    if (!read_decimal(text.substr(0, end), number) || end == std::string_view::npos) {
        status = fra_status(kFraIndexBadEntry);
        return -1;
    }
    std::size_t start = text.find_first_not_of(" \t", end);
    if (start == std::string_view::npos) {
        status = fra_status(kFraIndexBadEntry);
        return -1;
    }
    // A name that does not fit is refused whole: cut, it would name another file.
    if (text.size() - start > name.size()) {
        status = fra_status(kFraNameTooLong);
        return -1;
    }
    text_set(name, text.substr(start));
    return number;
}

}  // namespace drav
