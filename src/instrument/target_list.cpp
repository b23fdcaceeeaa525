// The SCAN target list and its file "targets.txt".
#include "instrument/target_list.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frames/franame.h"
#include "instrument/scan_lines.h"
#include "os/file_replace.h"
#include "os/fs.h"
#include "os/path.h"
#include "settings/run_modes.h"
#include "support/err.h"
#include "support/file_bound.h"
#include "support/iopen.h"
#include "support/recio.h"
#include "support/str.h"
#include "support/timeutil.h"

namespace drav {

namespace {

constexpr std::string_view kTargetsFile = "targets.txt";
// The longest line kept beyond the list (a longer one is no target line).
constexpr std::size_t kBeyondLineLength = 1024;
// Shows the columns, counted from 1: run 1-4, frame 6-11, X 12-19, Y 20-27, seconds 28-39, RSW
// 41-48. The check, the append and the parse routines all hold to them.
constexpr std::string_view kFirstTarget = "0    000      2.000   2.000       60.00    0.000";

TargetList make_initial() {
    TargetList list;
    list.lines[0].set(kFirstTarget);
    return list;
}

TargetList g_targets = make_initial();
// Guards the list, its read position and the lines beyond it. It is held only for work in memory:
// file reading and writing use local copies, so other threads do not wait for the disk.
std::mutex g_targets_mutex;
// The last read set the file aside (what it found and where it is kept),
// to be said again when the list is next saved.
std::string g_set_aside;
// The file holds lines the list does not and could not be set aside: it is
// not written over.
bool g_hold_file = false;

bool blank(TextIn text) { return text_trim(text).empty(); }

// In the order of the items on a line. SCAN_CHECK_TARGET_LINE uses the number of items found as an
// index here to name the first missing one.
constexpr std::string_view kNames[] = {"RUN #", "FRAME #", "X", "Y", "SCANTIME", "RSW"};

// Columns count from 1. The text overwrites what is there, so the line keeps its length as long as
// the text ends inside it.
void put(std::string& line, std::size_t from, std::string_view text) {
    line.replace(from - 1, text.size(), text);
}

// Returns a view into the caller's text, which must outlive it; a text of blanks gives an empty
// view.
std::string_view left(std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : t.substr(first);
}

// The ranges of X, Y and RSW: the built-in ones, replaced for good by the
// goniometer's limits once it is connected.
struct TargetRanges {
    float x_low = -99.9F, x_high = 99.9F;
    float y_low = -99.9F, y_high = 99.9F;
    float rsw_low = -360.0F, rsw_high = 360.0F;
};
TargetRanges g_ranges;

void update_ranges() {
    if (run_mode_flags().no_goniometer != 0 || GC_IS_OPEN() == 0) return;
    GcVector low{};
    GcVector high{};
    GC_GET_FULL_LIMITS(low, high);
    g_ranges.x_low = low[4];
    g_ranges.x_high = high[4];
    g_ranges.y_low = low[5];
    g_ranges.y_high = high[5];
    // Two zeros mean that no RSW limits are given, and the range already held stays.
    if (low[7] != 0.0F || high[7] != 0.0F) {
        g_ranges.rsw_low = low[7];
        g_ranges.rsw_high = high[7];
    }
}

float present_rsw() {
    GcVector angles{};
    GC_GET_ANGLES(angles);
    return angles[7];
}

// Why line number of the file is no target line ("" when it may be one):
// control characters or bytes outside ASCII, or more than a line of the
// list holds (a line held beyond the list, up to 1024 characters).
std::string target_line_fault(std::string_view l, std::size_t number) {
    if (!std::all_of(l.begin(), l.end(), [](char c) { return (c >= ' ' && c <= '~') || c == '\t'; }))
        return "unreadable";
    const std::size_t most = number <= kTargetLines ? kTargetLineLength : kBeyondLineLength;
    if (l.size() > most) return "longer than " + std::to_string(most) + " characters";
    return {};
}

}  // namespace

TargetList& target_list() { return g_targets; }

std::mutex& target_list_mutex() { return g_targets_mutex; }

void target_list_reset() {
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    g_targets = make_initial();
    g_ranges = TargetRanges{};
    g_set_aside.clear();
    g_hold_file = false;
}

// The result is 0 for a good or blank line, -1 for a run or frame number that is too long, -2 for
// a wrong number of items and -3 for wrong characters; the number check adds its own codes. On
// failure normalised holds the line as typed and message says why.
void SCAN_CHECK_TARGET_LINE(TextIn line, TextOut normalised, TextOut message,
                            std::int32_t& result) {
    text_set(normalised, line);
    text_set(message, "");
    result = 0;
    // A blank line is a valid empty place in the list, so it passes unchanged.
    if (blank(line)) return;
    update_ranges();

    auto items = detail::scan_split_items(line, " ,\t");
    // Long items are cut to 24 characters. This cannot make a bad run or frame number pass, as
    // those are limited to 4 and 6 characters.
    for (std::string& item : items)
        if (item.size() > 24) item.resize(24);
    std::string why;
    // With three items, run, frame and X are there, and kNames[3] names Y as the first one
    // missing.
    if (items.size() < 5) {
        result = -2;
        why = detail::scan_item_name(kNames[items.size()]) +
              " and rest of line are missing.  Please re-enter.";
    } else if (items.size() > 6) {
        result = -2;
        why = "Extra items on input line.  Please re-enter.";
    } else if (items.size() == 5) {
        // A line without RSW takes the present position of that axis, written as it would stand in
        // its columns, or 0.0 when it cannot be written so.
        std::string rsw = detail::scan_fixed(present_rsw(), 8, 3);
        items.push_back(rsw.empty() ? std::string("0.0") : std::string(left(rsw)));
    }
    const std::size_t widths[] = {4, 6};
    // This loop and the one over the numbers run only while result is 0. That keeps the first
    // fault as the message and also keeps the item indexes valid, since a short line has already
    // set -2.
    for (std::size_t i = 0; result == 0 && i < 2; ++i) {
        if (!detail::scan_item_characters_ok(items[i], true)) {
            result = -3;
            why = detail::scan_item_name(kNames[i]) + " must be alpha-numeric.  Please re-enter.";
        } else if (items[i].size() > widths[i]) {
            result = -1;
            why = detail::scan_item_name(kNames[i]) + " is too long.  Please re-enter.";
        }
    }
    // Built at each call because the X, Y and RSW ranges may have changed in update_ranges. The
    // last two numbers of each rule are the width and decimals with which the value is written
    // below.
    const detail::ScanNumberItem rules[] = {
        {kNames[2], g_ranges.x_low, g_ranges.x_high, 5, 8, 3},
        {kNames[3], g_ranges.y_low, g_ranges.y_high, 6, 8, 3},
        {kNames[4], 0.05F, 65535.0F, 0, 12, 2},
        {kNames[5], g_ranges.rsw_low, g_ranges.rsw_high, 8, 8, 3},
    };
    float values[4] = {};
    for (std::size_t i = 0; result == 0 && i < 4; ++i)
        result = detail::scan_check_number(items[i + 2], rules[i], values[i], why);
    if (result != 0) {
        text_set(message, why);
        return;
    }
    // The line is built anew from the checked values, so whatever spacing, commas or tabs were
    // typed, the columns come out where SCAN_PARSE_TARGET_LINE looks for them.
    std::string out(kTargetLineLength, ' ');
    put(out, 1, items[0]);
    put(out, 6, items[1]);
    put(out, 12, detail::scan_fixed(values[0], 8, 3));
    put(out, 20, detail::scan_fixed(values[1], 8, 3));
    put(out, 28, detail::scan_fixed(values[2], 12, 2));
    put(out, 41, detail::scan_fixed(values[3], 8, 3));
    text_set(normalised, out);
}

StatusCode SCAN_FIND_TARGET_LINE(std::int32_t n) {
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    std::int32_t seen = 0;
    for (std::size_t i = 0; i < kTargetLines; ++i) {
        if (blank(g_targets.lines[i].view())) continue;
        if (++seen == n) {
            g_targets.read_position = static_cast<std::int32_t>(i);
            return 0;
        }
    }
    g_targets.read_position = static_cast<std::int32_t>(kTargetLines);
    return -1;
}

StatusCode SCAN_PARSE_TARGET_LINE(std::int32_t& line_number, TextOut run, TextOut frame_number,
                                  AxisVector& positions, float& counting_time) {
    FixedText<kTargetLineLength> line;
    {
        // The line is copied under the lock and taken apart after it, so the list may change
        // meanwhile without harm.
        std::lock_guard<std::mutex> lock(g_targets_mutex);
        auto k = static_cast<std::size_t>(std::max(g_targets.read_position, 0));
        while (k < kTargetLines && blank(g_targets.lines[k].view())) ++k;
        // At the end of the list none of the caller's values is touched.
        if (k >= kTargetLines) {
            g_targets.read_position = static_cast<std::int32_t>(kTargetLines);
            return -1;
        }
        // The position moves past the line before it is parsed, so the next call gives the next
        // filled line whatever this one holds.
        g_targets.read_position = static_cast<std::int32_t>(k + 1);
        line_number = static_cast<std::int32_t>(k + 1);
        line = g_targets.lines[k];
    }
    const TextIn l = line.view();
    text_set(run, left(detail::scan_columns(l, 1, 4)));
    text_set(frame_number, left(detail::scan_columns(l, 6, 11)));
    detail::scan_read_fixed(detail::scan_columns(l, 12, 19), 3, positions[4]);
    detail::scan_read_fixed(detail::scan_columns(l, 20, 27), 3, positions[5]);
    const std::string_view time = left(text_trim(detail::scan_columns(l, 28, 39)));
    // Read into a local first: when the text is neither a plain number nor a time, the caller
    // keeps its counting time.
    float seconds = 0.0F;
    if (str_real_value(time, seconds) || fsectime_value(seconds, time)) counting_time = seconds;
    detail::scan_read_fixed(detail::scan_columns(l, 41, 48), 3, positions[7]);
    return 0;
}

StatusCode SCAN_CLEAR_TARGETS() {
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    for (auto& line : g_targets.lines) line.clear();
    g_targets.read_position = 0;
    // The carried lines go as well; otherwise the next save would bring them back as the first
    // targets.
    g_targets.beyond.clear();
    return 0;
}

StatusCode SCAN_APPEND_TARGET(std::int32_t& run, TextIn frame_number, float x, float y,
                              float counting_time) {
    // The texts, and with them the query for the RSW angle, are made before the lock is taken.
    const std::string time = detail::scan_fixed(counting_time, 12, 2);
    const std::string xs = detail::scan_fixed(x, 8, 3);
    const std::string ys = detail::scan_fixed(y, 8, 3);
    const std::string rsw = detail::scan_fixed(present_rsw(), 8, 3);
    int namechars = 0, runchars = 0, runbase = 10, numchars = 0, numbase = 10;
    FRA_GET_NAME_RULES(namechars, runchars, runbase, numchars, numbase);

    std::lock_guard<std::mutex> lock(g_targets_mutex);
    std::size_t k = 0;
    while (k < kTargetLines && !blank(g_targets.lines[k].view())) ++k;
    if (k >= kTargetLines) return kTargetListFull;
    const auto number = static_cast<std::int32_t>(k + 1);
    // A run of -1 asks for the number of the line taken, which the caller gets back; another value
    // is returned unchanged.
    if (run == -1) run = number;
    // An empty text means that the value could not be written in its columns. Nothing has been
    // stored yet, so the list stays as it was.
    if (time.empty() || xs.empty() || ys.empty() || rsw.empty()) return -1;

    std::string out(kTargetLineLength, ' ');
    std::string_view frame = text_trim(frame_number);
    frame = left(frame);
    // The last six characters are kept: 12345678 becomes 345678.
    if (frame.size() > 6) frame = frame.substr(frame.size() - 6);
    // Set to the right of its field: three characters start at column 6 + 3 = 9.
    // SCAN_CHECK_TARGET_LINE sets it to the left instead, and the parser strips leading blanks, so
    // both forms read alike.
    put(out, 6 + (6 - frame.size()), frame);
    put(out, 12, xs);
    put(out, 20, ys);
    put(out, 28, time);
    put(out, 41, rsw);
    FixedText<4> column;
    StatusCode status = 0;
    // Written in the radix of the frame name rules and with at least one digit, even where those
    // rules give the run no characters.
    STR_FROM_INT_RADIX(number, runbase, std::max(runchars, 1), column.span(), status);
    put(out, 1, column.view());
    g_targets.lines[k].set(out);
    return 0;
}

// Counts the filled lines of the list itself; those beyond it are reported by SCAN_TARGETS_BEYOND.
std::int32_t SCAN_COUNT_TARGETS() {
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    std::int32_t n = 0;
    for (const auto& line : g_targets.lines)
        if (!blank(line.view())) ++n;
    return n;
}

namespace {

StatusCode write_targets() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_targets_mutex);
        for (const auto& line : g_targets.lines)
            if (!blank(line.view())) lines.emplace_back(text_trim(line.view()));
        lines.insert(lines.end(), g_targets.beyond.begin(), g_targets.beyond.end());
    }
    // An empty list writes nothing and leaves an existing file as it is.
    if (lines.empty()) return 0;

    FixedText<256> target;
    IOPEN_TRANSLATE(kTargetsFile, " ", target.span());
    if (g_hold_file) {
        err_set_pending_detail(std::string(text_trim(target.view())) +
                               " holds lines that are no target lines and could not be set aside: not written over");
        return -1;
    }
    // The new text goes to a temporary file beside the target and replaces it only when complete,
    // so a failure on the way leaves the old file whole.
    FixedText<256> temporary;
    if (const int err = os_temp_spec_beside(target.view(), temporary.span()); err != 0) return err;

    StatusCode status = 0;
    const std::int32_t unit =
        IOPEN(temporary.view(), " ", "NEW", "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0) return status;
    for (const std::string& line : lines) {
        status = ERR_IOSTAT(rio_write_line(unit, line));
        if (status != 0) break;
    }
    // The file must be closed before it can take the other's place. The status of the closing
    // counts, since buffered text may fail only then.
    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    if (status == 0) status = close_status;
    if (status == 0) status = os_replace_file(temporary.view(), target.view());
    if (status != 0) os_delete_file(temporary.view());
    return status;
}

}  // namespace

// The note about a file set aside is dropped only after a successful save, so it can be told again
// as long as saving fails.
StatusCode SCAN_WRITE_TARGETS_FILE() {
    const StatusCode status = write_targets();
    if (status == 0) g_set_aside.clear();
    return status;
}

StatusCode SCAN_READ_TARGETS_FILE() {
    // A configuration without its target list (as the shipped defaults, read
    // in a new project's directory) keeps the list: no open failure to report.
    FixedText<1024> full;
    IOPEN_TRANSLATE(kTargetsFile, " ", full.span());
    // A name that fills the whole buffer may have been cut, so its absence proves nothing; it is
    // left to IOPEN to decide.
    if (STR_LEN_NONBLANK(full.view()) < static_cast<int>(full.size()) && !os_entry_exists(full.view()))
        return 2000 + kIoFileNotFound;
    StatusCode status = 0;
    const std::int32_t unit =
        IOPEN(kTargetsFile, " ", "OLD", "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0) return status;
    // The size is checked before the first line is read, which bounds both the loop below and the
    // memory the lines beyond the list can take.
    if ((status = file_unit_refuse_longer(unit, full.view(), file_text_bound(kTargetLines), "a target list")) != 0) {
        StatusCode ignored = 0;
        IOPEN_CLOSE(unit, ignored);
        return status;
    }
    // Everything is gathered in locals and handed over at the end, so each failure before that
    // leaves the present list unchanged.
    std::array<FixedText<kTargetLineLength>, kTargetLines> lines;
    std::vector<std::string> beyond;
    std::string wrong;       // what the first line that is no target line is
    std::size_t others = 0;  // how many more there are
    std::size_t number = 0;
    // Every line of the file (its size bounded above): the first 512 into
    // the list, the non-blank ones after them beyond.  A line that is no
    // target line leaves its place blank and is said.
    FixedText<kBeyondLineLength + 1> line;  // one more: a longer line is seen
    for (;;) {
        const int iostat = rio_read_line(unit, line.span());
        if (iostat == kIoEndOfFile) break;
        if (iostat != 0) {
            status = ERR_IOSTAT(iostat);
            break;
        }
        // Faulty lines are counted too, so the good ones keep the line numbers they have in the
        // file.
        ++number;
        const std::string_view l = text_trim(line.view());
        const std::string why = target_line_fault(l, number);
        if (!why.empty()) {
            if (wrong.empty())
                wrong = "line " + std::to_string(number) + " " + why;
            else
                ++others;
            continue;
        }
        if (number <= kTargetLines)
            lines[number - 1].set(blank(l) ? std::string_view{} : l);
        else if (!blank(l))
            beyond.emplace_back(l);
    }
    // Closed before the file may be renamed or written anew further down.
    StatusCode close_status = 0;
    IOPEN_CLOSE(unit, close_status);
    if (status == 0) status = close_status;
    if (status != 0) return status;
    const std::string path(text_trim(full.view()));
    if (!wrong.empty()) {
        if (others > 0) wrong += " (and " + std::to_string(others) + " more lines that are no target line)";
        // The file is set aside whole, so that the next save cannot lose
        // what the list does not hold; if it cannot be, the list stays as it
        // was and the file is not written over.
        std::string kept;
        const int err = os_set_aside_damaged(full.view(), kept);
        if (err != 0) {
            g_hold_file = true;
            std::string words = err_file_words(err);
            if (words.empty()) words = "error " + std::to_string(err);
            err_set_pending_detail(path + ": " + wrong + "; it cannot be set aside (" + words +
                                   "): the list is unchanged and the file is not written over");
            return -1;
        }
        // Only the file name is shown. Where there is no separator, find_last_of gives npos, and
        // npos + 1 is 0, so the whole text is taken.
        g_set_aside = path + ": " + wrong + "; the whole file is kept as " +
                      kept.substr(kept.find_last_of("/\\:") + 1);
    }
    // Reached when the file had no fault or has been kept elsewhere, so saving over it is allowed
    // again.
    g_hold_file = false;
    {
        std::lock_guard<std::mutex> lock(g_targets_mutex);
        g_targets.lines = lines;
        g_targets.beyond = std::move(beyond);
    }
    // The rewrite below calls write_targets directly: SCAN_WRITE_TARGETS_FILE would clear the note
    // that the caller has yet to show.
    if (wrong.empty()) return 0;
    // The target lines that read are the file from now on (a failure here
    // is met again at the next save).
    (void)write_targets();
    // Not a failure: the list has been replaced by the lines that could be read, and
    // SCAN_TARGETS_SET_ASIDE gives the text to show.
    return kTargetsSetAside;
}

// Empty when there is nothing to tell. Reading a good file does not clear it; a successful save or
// a reset does.
std::string SCAN_TARGETS_SET_ASIDE() { return g_set_aside; }

// When the name cannot be turned into a file path the translated name is returned, and when no
// absolute path can be formed the relative one, so the result serves for display in each case.
std::string scan_targets_path() {
    FixedText<1024> full;
    IOPEN_TRANSLATE(kTargetsFile, " ", full.span());
    OsPath path;
    if (os_path_from_spec(full.view(), path) != 0 || path.kind != OsPathKind::file) return std::string(text_trim(full.view()));
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path.path, ec);
    return ec ? path.path : absolute.string();
}

std::size_t SCAN_TARGETS_BEYOND() {
    std::lock_guard<std::mutex> lock(g_targets_mutex);
    return g_targets.beyond.size();
}

}  // namespace drav
