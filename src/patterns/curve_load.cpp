// PEAKS /LOAD, TRACE_LOAD_FILE and the drawing of the curve.
#include "patterns/curve_load.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "os/oserror.h"
#include "patterns/curve_params.h"
#include "patterns/peak_output.h"
#include "patterns/peak_table.h"
#include "patterns/profile_file.h"
#include "patterns/raw_at1.h"
#include "patterns/raw_at2.h"
#include "patterns/raw_plus.h"
#include "patterns/raw_traceo.h"
#include "shell/cmd_support.h"
#include "support/blkio.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Nothing in memory to load: -1 with a text that says what is missing.
StatusCode no_data(std::string_view what) {
    CMD_SET_ERROR(what);
    return -1;
}
constexpr std::size_t kFullNameLimit = 256;

// The order matters: PEAKS_LOAD takes entry 0 as the file name, 1 as the range and 2 as the
// quadrant. The quadrant limits 0 to 6 match what trace_quadrant_area accepts.
constexpr std::array<ParamRow, 3> kEntries = {{
    {"$1", "Input filename", "Enter filename for input data (or $DATA or $PEAKS)", "DATA.RAW",
     kParamInputFile, kParamAsk, 0.0F, 0.0F},
    {"/RANGE", "Input range", "Enter range to process", "1", kParamReal, kParamRequired, 1.0F,
     32767.0F},
    {"/QUADRANT", "Display quadrant", "Enter quadrant to plot; 0=full screen; 5,6=half screens",
     "0", kParamReal, kParamRequired, 0.0F, 6.0F},
}};

// What stays between commands. params is filled on demand while made is false; report_range serves
// a later $PEAKS; drawn_area and drawn_top let trace_make_room tell whether the plot still fits
// beside the option menu.
struct Module {
    PeaksLoadParams params;
    bool made = false;
    // The range line of the peak report read last (0 when none was read).
    std::array<float, 3> report_range{};
    // Where TRACE_DRAW_AXES plotted last: the area and the rows left at its top.
    std::int32_t drawn_area = 0;
    std::int32_t drawn_top = 0;
};
Module g_module;

void console_line(const char* text) { ERR_CONSOLE_LINE(text); }

// The name is shortened to the panel's width in characters, and to at most 80, the size of the
// buffer.
void panel_name(const TracePanel& p, std::int32_t row, TextIn name) {
    FixedText<80> shown;
    FSPEC_SHORTEN(name, std::span<char>(shown.span()).first(static_cast<std::size_t>(std::min(p.columns, 80))),
                  std::min(p.columns, 80));
    trace_panel_line(p, row, shown.view());
}

// The date takes the first 10 characters of the buffer and the time the other 10, so both go out
// as one line.
void panel_date_time(const TracePanel& p, std::int32_t row) {
    FixedText<20> now;
    TIME_DATE_STRING(0, 0, 0, std::span<char>(now.data(), 10));
    TIME_CLOCK_STRING(-1, 0, 0, std::span<char>(now.data() + 10, 10));
    trace_panel_line(p, row, now.view());
}

// The label, then the value ending in column `end` (right after the label
// when it is too long for that).
std::string label_to_column(std::string_view label, std::string_view value, std::size_t end) {
    // With the label "Created" (7 characters), end 18 and a value of 10 characters, the line is
    // padded to 8 and the value ends at 18. A value of 12 would have to start at 6, inside the
    // label, so it starts at 8 after one blank and ends at 20.
    std::string line(label);
    const std::size_t start = end >= value.size() ? end - value.size() : 0;
    line.resize(std::max(start, line.size() + 1), ' ');
    line += value;
    return line;
}

// Declared ahead of its definition because say_ranges_held reads with it.
StatusCode read_typed(TextIn full, std::int32_t type, std::int32_t range, RawTrace& copy);

// A range asked beyond the last one of the file: the failure says which
// was asked and how many the file holds (its status as the reader gave it).
void say_ranges_held(TextIn full, std::int32_t type, std::int32_t range, StatusCode status) {
    // Range 1 is read into a scratch curve just to reach the range count in the file header. When
    // that read fails too, or the count is below 1 or covers the range asked, the reader's status
    // goes without added words. Range 5 of a file with 3 gives "range 5 asked, the file holds 3
    // ranges".
    auto first = std::make_unique<RawTrace>();
    if (read_typed(full, type, 1, *first) != 0) return;
    const std::int32_t held = first->file_header.i32(raw_file::kRangeCount);
    if (held < 1 || held >= range) return;
    err_note_status_words(status, "range " + std::to_string(range) + " asked, the file holds " +
                                      std::to_string(held) + (held == 1 ? " range" : " ranges"));
}

// Read the file into a copy of the curve; 0 and the copy complete, or the
// failure (the copy then is dropped).
StatusCode read_file(TextIn full, std::int32_t range, std::string_view head, RawTrace& copy) {
    // Types 1 to 4 go to the curve readers; for any other type the four characters in head decide,
    // and "PRO " means a profile. Both ways then pass the same checks on presence, start and step
    // at the end.
    const std::int32_t type = RAW_FILE_TYPE(full);
    if (DBG_LEVEL() >= 1) {
        char line[32];
        std::snprintf(line, sizeof line, "rawtype: %d", type);
        console_line(line);
    }
    StatusCode status = 0;
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
            status = trace_read_typed(full, type, range, copy);
            break;
        default: {
            if (head != "PRO ") {
                // Nothing this program reads: no curve, profile or report.
                const StatusCode refused = raw_status(kRawInvalidFormat);
                err_note_status_words(refused, "not a peak report, a curve or a profile");
                return refused;
            }
            RAW_FILL_FILE_HEADER(copy, false);
            float first = 0.0F, last = 0.0F, step = 0.0F, time = 0.0F;
            float peak = 0.0F, fwhm = 0.0F, shift = 0.0F;
            // PROFILE_READ is given four wavelengths to fill, preset from the copy. The first
            // three are taken back afterwards, so the copy's fourth stays as it was.
            std::array<float, 4> wavelengths = copy.wavelengths;
            FixedText<80> title;
            std::int32_t count = 0;
            status = PROFILE_READ(full, range, std::span<float>(copy.intensities).first(kProfileMaxPoints),
                                  first, last, step, std::span<float, 4>(wavelengths), time,
                                  title.span(), count, peak, fwhm, shift);
            if (status != 0) return status;
            copy.x_start = first;
            copy.x_end = last;
            copy.x_step = step;
            std::copy_n(wavelengths.begin(), 3, copy.wavelengths.begin());
            copy.range_header.set_f32(raw_range::kStepTime, time);
            // All bits set, which includes bit 0, the one tested below.
            copy.present = -1;
            RAW_SET_TITLE(copy, title.view());
            // A profile is always a curve against 2-theta.
            copy.axis_kind = 0;
            RAW_UPDATE_RANGE(copy);
            break;
        }
    }
    if (status != 0) return status;
    RAW_AXIS_KIND(copy);
    // Bit 0 is also what $DATA asks for later. A copy without it is refused here, before it can
    // replace the curve in memory.
    if ((copy.present & 1) == 0) return raw_status(kRawInvalidFormat);
    // A start or step that is no number would plot nothing and cut the
    // axis labels: the file is refused, saying which.
    for (const auto& [value, what] : {std::pair{copy.x_start, "start"}, std::pair{copy.x_step, "step"}}) {
        if (!std::isfinite(value)) {
            CMD_SET_ERROR(std::string(text_trim(full)) + ": " + what + " is not a number");
            return raw_status(kRawInvalidFormat);
        }
    }
    // Points of a step 0 would all stand at the start: x they do not have.
    const std::int32_t points = copy.range_header.i32(raw_range::kPointCount);
    // A curve of one point may have step 0, since its only x is the start.
    if (copy.x_step == 0.0F && points > 1) {
        CMD_SET_ERROR(std::string(text_trim(full)) + ": step 0 for " + std::to_string(points) +
                      " points; a curve holds a start and a step");
        return raw_status(kRawInvalidFormat);
    }
    return 0;
}

}  // namespace

// Falls back on the file's name as the error text when read_file left none, so a more telling
// message, such as one about a bad step, stands. The text must be blank beforehand, as
// TRACE_LOAD_FILE sees to, or an old message would be taken for this file's.
StatusCode trace_read_named_file(TextIn full, std::int32_t range, std::string_view head,
                                 RawTrace& copy) {
    const StatusCode status = read_file(full, range, head, copy);
    if (status != 0 && text_trim(pending_error_text().view()).empty())
        CMD_SET_ERROR(text_trim(full));
    return status;
}

// Reads the first four bytes, by which TRACE_LOAD_FILE tells a peak report from a curve or
// profile. A failed open returns its own status and leaves head untouched.
StatusCode trace_file_head(TextIn full, std::array<char, 4>& head) {
    StatusCode status = 0;
    const FileHandle handle = BLK_OPEN(full, " ", "OLD", 0, status);
    if (handle < 0) return status;
    const std::int32_t n = BLK_READ(handle, std::span<char>(head), 0, 4, status);
    // Closed before the result is judged, so that the returns below leave no handle open. The
    // close has its own status variable, or it could overwrite that of the read.
    StatusCode closed = 0;
    BLK_CLOSE(handle, closed);
    // Fewer than four bytes count as damage, whatever status the read gave: 0 bytes say "is
    // empty", 2 bytes say "truncated at byte 2".
    if (n != 4 || status == -1) {
        CMD_SET_ERROR(text_trim(full));
        return raw_damaged(n <= 0 ? "is empty" : "truncated at byte " + std::to_string(n));
    }
    if (status != 0) return status;
    return closed;
}

namespace {

// The side panel is drawn first, then the peaks; the status is that of the peak view alone.
StatusCode list_peaks(std::int32_t command_mode, TextIn name, TextIn text, std::int32_t range,
                      const std::array<float, 3>& r) {
    TRACE_LIST_RANGES(name, text, range, r[0], r[1], r[2]);
    return PEAKS_VIEW(command_mode);
}

}  // namespace

// Clears the area and measures it in character cells, with "M" as the sample. It leaves the area
// selected and the mask, drawing mode and colours changed, which is why the callers here put it
// between V_PUSH and V_POP. A text width of 0 gives one column and a line height of 0 gives no
// rows, so neither is divided by.
TracePanel trace_panel_begin(std::int32_t area) {
    TracePanel p;
    StatusCode status = 0;
    WIN_SELECT(area, status);
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);
    V_SET_COLOR(V_COLOR_WINFG());
    V_SET_BACKGROUND(V_COLOR_WINBG());
    V_CLEAR(0, 0, 9999, 9999);
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    p.line = h + d;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    WIN_AREA_RECT(area, x, y, width, height, status);
    p.columns = std::max(1, w > 0 ? width / w : 1);
    p.rows = p.line > 0 ? height / p.line : 0;
    return p;
}

// Row r starts at y = r * line + 1. The readouts placed directly by the header functions use the
// same formula and so line up with these rows.
void trace_panel_line(const TracePanel& p, std::int32_t row, TextIn text) {
    V_TEXT_OPAQUE(0, row * p.line + 1, text, -1, 1);
}

// The extra look at the file's range count is taken for ranges above 1; when range 1 itself fails,
// reading it again would tell nothing new.
StatusCode trace_read_typed(TextIn full, std::int32_t type, std::int32_t range, RawTrace& copy) {
    const StatusCode status = read_typed(full, type, range, copy);
    if (status != 0 && range > 1) say_ranges_held(full, type, range, status);
    return status;
}

namespace {

// Picks the reader by type and hands it the copy's own headers and points to fill; type 3 gets the
// supplement as well. It adds no words about ranges, so say_ranges_held can use it for its probe.
StatusCode read_typed(TextIn full, std::int32_t type, std::int32_t range, RawTrace& copy) {
    const std::span<float> points(copy.intensities);
    switch (type) {
        case 4: return RAW_READ_TRACEO(full, range, copy.file_header, copy.range_header, points);
        case 3:
            return RAW_READ_PLUS(full, range, copy.file_header, copy.range_header, points,
                                 copy.supplement);
        case 2: return RAW_READ_AT2(full, range, copy.file_header, copy.range_header, points);
        case 1: return RAW_READ_AT1(full, range, copy.file_header, copy.range_header, points);
        default: return raw_status(kRawInvalidFormat);
    }
}

}  // namespace

// Quadrants 0 to 4 become areas 1 to 5, and the half screens 5 and 6 become 14 and 15. Anything
// else gives -1, which TRACE_LOAD_FILE turns into kBadWindowId.
std::int32_t trace_quadrant_area(std::int32_t quadrant) {
    if (quadrant < 0 || quadrant > 6) return -1;
    return quadrant <= 4 ? quadrant + 1 : quadrant + 9;
}

// $DATA draws the curve in memory again, $PEAKS lists the peak table, and any other name is a
// file, either a peak report or a curve. The peak branches return from within, so what follows the
// branches serves curves alone. The quadrant is checked first: a bad one changes nothing in
// memory.
StatusCode TRACE_LOAD_FILE(std::int32_t command_mode, TextIn name, std::int32_t range,
                           std::int32_t quadrant) {
    const std::int32_t area = trace_quadrant_area(quadrant);
    if (area < 0) return kBadWindowId;
    RawTrace& trace = raw_trace();
    const std::string_view input = curve::trimmed(name);
    if (curve::begins(input, "$DATA")) {
        if ((trace.present & 1) == 0) return no_data("No curve in memory");
    } else if (curve::begins(input, "$PEAKS")) {
        const PeakTable& table = peak_table();
        if (table.peak_count == 0 || table.region_count == 0) return no_data("No peaks in memory");
        // The title and range of the curve the peaks are of, when the table
        // knows it (another curve may be in memory).
        const PeakCurveHeader& of = table.of;
        // When the table does not know its curve, the title comes from the curve in memory, if
        // there is one, and the range line from the report read last. A blank or missing title
        // becomes "PEAKS DATA".
        const FixedText<60> title = of.known ? of.title : raw_title(trace.file_header);
        const bool titled = of.known ? !text_trim(title.view()).empty() : (trace.present & 1) != 0;
        return list_peaks(command_mode, input, titled ? title.view() : TextIn("PEAKS DATA"), range,
                          of.known ? std::array<float, 3>{of.x_start, of.x_end, of.step}
                                   : g_module.report_range);
    } else {
        // Nothing said by an earlier command stands in this one's report.
        CMD_SET_ERROR(" ");
        std::string full;
        detail::iopen_full_name(input, " ", full);
        if (full.size() > kFullNameLimit) return kWinFilenameExcedRange;
        std::array<char, 4> head{};
        if (const StatusCode st = trace_file_head(full, head); st != 0) return st;
        const std::string_view first(head.data(), head.size());
        // Four characters are all that was read, so the report banner is compared by its first
        // four; a file starting with "Kelv" is taken as a report too.
        if (first == kPeakReportBanner.substr(0, 4) || first == "Kelv") {
            std::array<float, 3> r{};
            // A negative count means at least that many reports: -3 with range 2 is announced as
            // "Read report 2 of at least 3". A count of 1 or -1 brings no notice, as there is
            // nothing to choose from.
            std::int32_t sets = 0;
            const StatusCode st = PEAKS_READ_REPORT(full, range, r[0], r[1], r[2], &sets);
            // A data set beyond the file's last: how many it holds.
            if (st == -1 && sets >= 0 && sets < range)
                CMD_SET_ERROR(std::string(input) + " holds " + std::to_string(sets) +
                              (sets == 1 ? " report" : " reports") + "; /RANGE=" +
                              std::to_string(range) + " asked");
            if (st != 0) return st;
            // Stored after a successful read, so a failed one leaves the earlier range line for
            // $PEAKS.
            g_module.report_range = r;
            const StatusCode listed = list_peaks(command_mode, input, "PEAKS FILE", range, r);
            // A file of several reports: which one is in memory now.
            if (listed == 0 && (sets > 1 || sets < -1))
                CMD_SHOW_NOTICE("Read report " + std::to_string(range) + " of " +
                                (sets < 0 ? "at least " : "") + std::to_string(std::abs(sets)) +
                                " in " + std::string(input) + " (/RANGE=n reads report n)");
            return listed;
        }
        // The file is read into a copy that replaces the curve after every check has passed. A
        // failure on the way leaves the curve in memory, and what is plotted from it, as they
        // were.
        auto copy = std::make_unique<RawTrace>(trace);
        RAW_CLEAR_HEADER(*copy);
        if (const StatusCode st = trace_read_named_file(full, range, first, *copy); st != 0) return st;
        trace = *copy;
    }

    // $DATA and a freshly read curve meet here. Both are drawn over the full x and y range of the
    // curve, so an earlier zoom is dropped.
    TRACE_DRAW_HEADER();
    const float x_min = trace.x_start, x_max = trace.x_end;
    const float y_min = trace.y_min, y_max = trace.y_max;
    if (DBG_LEVEL() >= 1) {
        char line[80];
        std::snprintf(line, sizeof line, "raw range: %12.5f%12.5f%12.5f%12.5f", x_min, x_max, y_min,
                      y_max);
        console_line(line);
    }
    const StatusCode status = TRACE_DRAW_AXES(command_mode, area, x_min, x_max, y_min, y_max);
    trace.plot_window = area;
    trace.plot_quadrant = quadrant;
    return status;
}

// Rows 0 to 4 hold the title, source name, present date and time, creation date and target; the
// five readouts follow on rows 5 to 9.
void TRACE_DRAW_HEADER() {
    const RawTrace& t = raw_trace();
    const RawFileHeader& h = t.file_header;
    V_PUSH();
    const TracePanel p = trace_panel_begin();
    trace_panel_line(p, 0, raw_title(h).view());
    panel_name(p, 1, t.source_name.view());
    panel_date_time(p, 2);
    const std::string date(text_trim(h.text(raw_file::kDate, raw_file::kDateSize)));
    trace_panel_line(p, 3, label_to_column("Created", date, 18));
    const std::string anode(text_trim(h.text(raw_file::kAnode, raw_file::kAnodeSize)));
    // Padded to 16 characters, so the anode text begins right after them whatever its length.
    std::string target = "Target";
    target.resize(16, ' ');
    trace_panel_line(p, 4, target + anode);
    // The labels follow the kind of the x axis, as start, end and step of a curve in pixels are
    // not angles.
    const bool pixels = raw_x_in_pixels(t.axis_kind);
    const std::array<std::pair<const char*, float>, 5> readouts = {{
        {"Waveleng", t.wavelengths[0]},
        {pixels ? "PixelBeg" : "AngleBeg", t.x_start},
        {pixels ? "PixelEnd" : "AngleEnd", t.x_end},
        {pixels ? "PixelInc" : "AngleInc", t.x_step},
        {"StepTime", t.range_header.f32(raw_range::kStepTime)},
    }};
    // Readout i stands on row 5 + i: the end of the range, i = 2, is on row 7.
    for (std::size_t i = 0; i < readouts.size(); ++i)
        READOUT_REAL(readouts[i].first, readouts[i].second, 0,
                     static_cast<std::int32_t>(5 + i) * p.line + 1);
    V_POP();
}

// The peak list's counterpart of TRACE_DRAW_HEADER, fed from its arguments and not from the curve
// in memory, which may be a different one. The range line is labelled as angles throughout.
void TRACE_LIST_RANGES(TextIn file, TextIn text, std::int32_t range, float begin, float end,
                       float increment) {
    V_PUSH();
    const TracePanel p = trace_panel_begin();
    trace_panel_line(p, 0, text);
    panel_name(p, 1, file);
    panel_date_time(p, 2);
    READOUT_INT("RangeNum", range, 0, 3 * p.line + 1);
    READOUT_REAL("AngleBeg", begin, 0, 4 * p.line + 1);
    READOUT_REAL("AngleEnd", end, 0, 5 * p.line + 1);
    READOUT_REAL("AngleInc", increment, 0, 6 * p.line + 1);
    V_POP();
}

// Clears the area, plots the curve within the given limits and notes what was drawn where. An area
// that cannot be selected returns before V_PUSH, so push and pop stay paired.
StatusCode TRACE_DRAW_AXES(std::int32_t, std::int32_t area, float x_min, float x_max,
                           float y_min, float y_max) {
    StatusCode status = 0;
    WIN_SELECT(area, status);
    if (status != 0) return status;
    RawTrace& t = raw_trace();
    V_PUSH();
    // The whole area cleared, whatever planes the caller drew in last.
    V_SET_WMASK(-1);
    V_SET_BACKGROUND(0);
    V_SET_DRAW_MODE(0);
    V_CLEAR(0, 0, 9999, 9999);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(area, x, y, w, h, status);
    // The rows a verb's option menu covers are left to it.
    const std::int32_t top = button_menu_room(x, y, w, h);
    V_SET_COLOR(1);
    // When V_NO_PALETTE gives 0, drawing is confined to the planes of V_GRAPH_MASK_1; otherwise
    // the full mask set for the clearing stays in force.
    if (V_NO_PALETTE() == 0) V_SET_WMASK(V_GRAPH_MASK_1());
    // The count stands in the range header, so it is held to 0 .. kRawMaxPoints before the plot
    // runs over the points.
    const std::int32_t n = std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    // Frame width 2, curve width 1, solid curve, no grid, 15 tick
    // intervals, no markers, new axes, full margins.
    PLT_CURVE_PLOT(t.intensities, n, t.x_start, t.x_end, t.x_step, 0, top, w, h - top, x_min, y_min,
                   x_max, y_max, raw_x_unit(t.axis_kind), area > 1 ? "Int" : "Intensity", 2, 1, -1, 0, 15, "",
                   0, 0);
    V_POP();
    // trace_make_room draws again with these limits, so a view of part of the curve keeps its
    // extent.
    t.plot_limits = {x_min, x_max, y_min, y_max};
    g_module.drawn_area = area;
    g_module.drawn_top = top;
    return 0;
}

// Draws the plot again when the option menu's share of its area has changed. Nothing happens
// outside the peaks screen, without a curve, or when the last plot went to an area other than the
// curve's. A plot drawn with 0 rows left at the top is redrawn once the menu takes 40; drawn_top
// is then 40 and the next call returns at once.
void trace_make_room(std::int32_t command_mode) {
    const RawTrace& t = raw_trace();
    std::int32_t mode = 0;
    WIN_GET_SCREEN_MODE(mode);
    if (mode != kScreenPeaks || (t.present & 1) == 0 || t.plot_window <= 0 ||
        t.plot_window != g_module.drawn_area)
        return;
    StatusCode status = 0;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(t.plot_window, x, y, w, h, status);
    if (status != 0 || button_menu_room(x, y, w, h) == g_module.drawn_top) return;
    const std::array<float, 4> limits = t.plot_limits;
    TRACE_DRAW_AXES(command_mode, t.plot_window, limits[0], limits[1], limits[2], limits[3]);
}

// ---- PEAKS /LOAD ------------------------------------------------------------------------

PeaksLoadParams& peaks_load_params() {
    if (!g_module.made) {
        param_table_fill(g_module.params, kEntries);
        g_module.made = true;
    }
    return g_module.params;
}

// Clearing made is enough: the next peaks_load_params call fills the table afresh. The report's
// range line is dropped as well, while the record of the last plot stays.
void peaks_load_reset() {
    g_module.made = false;
    g_module.report_range = {};
}

// Asks for the three entries, loads, and records the command. A status from CMD_GET_PARAMS other
// than 0 ends it before any file is touched.
StatusCode PEAKS_LOAD(std::int32_t command_mode) {
    PeaksLoadParams& p = peaks_load_params();
    CMD_FRAME_PATTERN(" ");
    CMD_SET_DIALOG_TITLE("PEAKS /LOAD options");
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[0].span());
    FileNameText file(param_text(p, 0));
    STR_LEFT_JUSTIFY(file.span());
    // Form numbers are floats: 2.6 becomes 3. A value that is not finite becomes -1, which as a
    // quadrant is refused, and the clamp to a thousand million either way keeps the conversion
    // within 32 bits.
    const auto rounded = [](float v) {
        if (!std::isfinite(v)) return std::int32_t{-1};
        return static_cast<std::int32_t>(std::clamp(std::round(static_cast<double>(v)), -1.0e9, 1.0e9));
    };
    status = TRACE_LOAD_FILE(command_mode, file.view(), rounded(p.numbers[1]),
                             rounded(p.numbers[2]));
    // A load that failed is not recorded; the 3 is the number of entries in the form.
    if (status == 0) cmd_record_command_whole("PEAKS /LOAD", 3, p.names, p.values, p.whole, p.flags);
    return status;
}

StatusCode PEAKS_LOAD_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_load_params()); }

StatusCode PEAKS_LOAD_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_load_params()); }

}  // namespace drav
