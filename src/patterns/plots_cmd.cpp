// PLOTS: option menu, /PLOT, /ZOOM, /LEASTSQ, /SUBTRACT, /SMOOTH, /EXPORT.
#include "patterns/plots_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/cursors_cmd.h"
#include "os/file_replace.h"
#include "os/path.h"
#include "patterns/curve_axis_form.h"
#include "patterns/curve_load.h"
#include "patterns/curve_params.h"
#include "patterns/curve_write.h"
#include "patterns/peaks_baseline.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/blkio.h"
#include "support/iopen.h"
#include "support/mth.h"
#include "support/recio.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr StatusCode kCancelled = 1029;
constexpr std::string_view kNoCurveText = "No curve in memory";
// The index is the /SYMBOL code: 0 is k, 1 is S, 2 is s and 3 is q.
constexpr std::string_view kSymbols = "kSsq";

// The menu counts options from 1, so row i arrives in PLOTS_MENU as case i + 1. Rows and cases
// must be changed together.
constexpr std::array<OptionMenuRow, 9> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/PLOT", "Plot", "Plot 1-D spectra with selected axes scaling"},
    {"/ZOOM", "Zoom", "Select new axes and replot"},
    {"/BASELINE", "Baseline", "Baseline removal on displayed trace"},
    {"/SMOOTH", "Smooth", "Smooth data with Savitzky-Golay algorithm"},
    {"/LEASTSQ", "LeastSq", "Linear Least Squares to obtain slope and intercept"},
    {"/SUBTRACT", "Subtract", "Subtract out linear fit"},
    {"/WRITE", "Write", "Write current data to file as I versus 2T"},
    {"/EXPORT", "Export", "Export current data to ASCII file using current scales"},
}};

// Entries are used by index: 0 the file, 1 the range, 2 the quadrant, 3 to 5 the codes of scales
// and symbol, 6 to 8 alpha, beta and gamma. The constants stand last so that a recorded command
// can leave off those that don't apply.
constexpr std::array<ParamRow, 9> kPlotEntries = {{
    {"$1", "Input filename", "Enter filename for input data (or $DATA)", "DATA.RAW",
     kParamInputFile, kParamAsk, 0.0F, 0.0F},
    {"/RANGE", "Input range", "Enter range to process", "1", kParamReal, kParamRequired, 1.0F,
     16192.0F},
    {"/QUADRANT", "Display quadrant", "Enter quadrant to plot; 0=full screen; 5,6=half screens",
     "0", kParamReal, kParamRequired, 0.0F, 6.0F},
    {"/XSCALE", "X scale", "Enter X scale: 0=k, 1=k^2, 2=k^4, 3=ln k 4=k^alpha", "0", kParamReal,
     kParamRequired, 0.0F, 4.0F},
    {"/YSCALE", "Y scale",
     "0=I, 1=ln I, 2=kI, 3=k^2I, 4=k^4I, 5=ln kI, 6=ln k^2I, 7=ln k^3I, 8=k^b I^g", "0",
     kParamReal, kParamRequired, 0.0F, 8.0F},
    {"/SYMBOL", "Symbol (k/S/s/q)", "Enter scattering vector definition: 0=k, 1=S, 2=s, 3=q",
     "0", kParamReal, kParamRequired, 0.0F, 3.0F},
    {"/ALPHA", "Alpha", "Enter alpha constant (only valid if X scale = 4)", "1", kParamReal,
     kParamRequired, 0.0F, 10.0F},
    {"/BETA", "Beta", "Enter beta constant (only valid if Y scale = 8)", "1", kParamReal,
     kParamRequired, 0.0F, 10.0F},
    {"/GAMMA", "Gamma", "Enter gamma constant (only valid if Y scale = 8)", "1", kParamReal,
     kParamRequired, 0.0F, 10.0F},
}};

// The zero limits of the first four rows are placeholders: PLOTS_ZOOM sets the ranges from the
// curve each time before the form opens.
constexpr std::array<ParamRow, 5> kZoomEntries = {{
    {"$1", "Zoom x-min", "Enter x-minimum", "0.0", kParamReal, kParamAsk | kParamRequired, 0.0F,
     0.0F},
    {"$2", "Zoom x-max", "Enter x-maximum", "180.0", kParamReal, kParamAsk | kParamRequired,
     0.0F, 0.0F},
    {"$3", "Zoom y-min", "Enter y-minimum", "0.0", kParamReal, kParamAsk | kParamRequired, 0.0F,
     0.0F},
    {"$4", "Zoom y-max", "Enter y-maximum", "100.0", kParamReal, kParamAsk | kParamRequired,
     0.0F, 0.0F},
    {"/RESTORE", "Restore (Y/N)", "Enter \"Y\" to restore to full axes", "N", kParamTextYesNo, 0,
     0.0F, 0.0F},
}};

// Here too the limits are filled in later: PLOTS_LEASTSQ sets them from the x range on the plot.
constexpr std::array<ParamRow, 2> kLeastsqEntries = {{
    {"$1", "L.S. x-min", "Enter x-minimum for linear least-squares fit", "0.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 0.0F},
    {"$2", "L.S. x-max", "Enter x-maximum for linear least-squares fit", "180.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 0.0F},
}};

constexpr std::array<ParamRow, 2> kSubtractEntries = {{
    {"$1", "Slope", "Enter slope of line to subtract", "0.0", kParamReal,
     kParamAsk | kParamRequired, -1e36F, 1e36F},
    {"$2", "Intercept", "Enter intercept of line to subtract", "0.0", kParamReal, kParamRequired,
     -1e36F, 1e36F},
}};

// The values 2 to 12 lead to smoothing windows of 5 to 25 points, the same bounds PLOTS_SMOOTH
// clamps to.
constexpr std::array<ParamRow, 1> kSmoothEntries = {{
    {"$1", "Num of Points in HWHM", "Enter number of points in HWHM of peaks", "2", kParamReal,
     kParamAsk | kParamRequired, 2.0F, 12.0F},
}};

constexpr std::array<ParamRow, 1> kExportEntries = {{
    {"$1", "Export filename", "Enter filename for exported data", "DRAVDATA.TXT",
     kParamOutputFile, kParamAsk, 0.0F, 0.0F},
}};

// /PLOT in four rows: file; range and quadrant; the codes; the constants.
constexpr std::array<std::int32_t, 9> kPlotRows{0, 1, 1, 2, 2, 2, 3, 3, 3};
// Style 4 stands on entries 1 to 5, the ones PLOTS_PLOT_CHOICES gives a list of choices. The two
// must stay in step.
constexpr std::array<std::int32_t, 9> kPlotStyles{2, 4, 4, 4, 4, 4, 2, 2, 2};
constexpr std::array<std::int32_t, 9> kPlotWidths{0, -8, -8, -8, -8, -8, -8, -8, -8};
constexpr std::array<std::int32_t, 1> kNaturalOrder{-1};
const ParamLayout kPlotLayout{kPlotRows, kPlotStyles, kPlotWidths, kNaturalOrder};
constexpr std::array<std::int32_t, 5> kZoomRows{0, 0, 1, 1, 2};
constexpr std::array<std::int32_t, 5> kZoomStyles{2, 2, 2, 2, 1};
constexpr std::array<std::int32_t, 5> kZoomWidths{-8, -8, -8, -8, 0};
const ParamLayout kZoomLayout{kZoomRows, kZoomStyles, kZoomWidths, {}};
// Shared by /LEASTSQ and /SUBTRACT, which both have two entries, one to a row.
constexpr std::array<std::int32_t, 2> kPairRows{0, 1};
constexpr std::array<std::int32_t, 2> kPairStyles{2, 2};
constexpr std::array<std::int32_t, 2> kPairWidths{-10, -10};
const ParamLayout kPairLayout{kPairRows, kPairStyles, kPairWidths, {}};
constexpr std::array<std::int32_t, 1> kOneRow{0};
constexpr std::array<std::int32_t, 1> kComboStyle{4};
constexpr std::array<std::int32_t, 1> kEditStyle{2};
constexpr std::array<std::int32_t, 1> kNoWidth{0};
const ParamLayout kSmoothLayout{kOneRow, kComboStyle, kNoWidth, {}};
const ParamLayout kExportLayout{kOneRow, kEditStyle, kNoWidth, {}};
constexpr std::int32_t kFormWidth = 60;

struct Module {
    PlotsPlotParams plot;
    PlotsZoomParams zoom;
    PlotsLeastsqParams leastsq;
    PlotsSubtractParams subtract;
    PlotsSmoothParams smooth;
    PlotsExportParams exported;
    // One flag covers the six tables: they are filled together and go back to their defaults
    // together.
    bool made = false;
};
Module g_module;

// Later calls return at once, so values entered in the forms or loaded from the configuration are
// not overwritten.
void make() {
    if (g_module.made) return;
    param_table_fill(g_module.plot, kPlotEntries);
    param_table_fill(g_module.zoom, kZoomEntries);
    param_table_fill(g_module.leastsq, kLeastsqEntries);
    param_table_fill(g_module.subtract, kSubtractEntries);
    param_table_fill(g_module.smooth, kSmoothEntries);
    param_table_fill(g_module.exported, kExportEntries);
    g_module.made = true;
}

// Built once and kept, so the default option survives between openings of the menu until
// plots_cmd_reset() puts it back to 1.
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("PLOTS", kOptions);
    return m;
}

// The value as a left-justified fixed-point text.
void set_fixed(FixedText<80>& text, float& number, double value, int width, int decimals) {
    // Text and number can differ: 12.34567 with 3 decimals is shown as "12.346", while the number
    // keeps the full single-precision value.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    text.set(buf);
    STR_LEFT_JUSTIFY(text.span());
    number = static_cast<float>(value);
}

// The forms show the plot's limits with 3 decimals.
constexpr float kHalfShownDigit = 0.0005F;

// The allowed range of entry i of a form: the plot's range lo..hi, widened
// to take in the value as the form shows it, so that a limit rounded to the
// digits shown is accepted as it stands.
template <std::size_t N>
void range_as_shown(ParamTable<N>& p, std::size_t i, float lo, float hi) {
    // Take a plot that ends at 59.9996. The form shows 60.000, which is 0.0004 too high but within
    // the slack, so the maximum becomes 60.000. A text of 60.010 is too far off, and the maximum
    // stays 59.9996.
    const float shown = param_initial_number(p.values[i].view());
    // Slightly more than half of the last digit shown, so that the rounding of the float
    // subtraction doesn't turn away a value exactly at the half.
    const float slack = kHalfShownDigit * 1.001F;
    p.minima[i] = shown < lo && lo - shown <= slack ? shown : lo;
    p.maxima[i] = shown > hi && shown - hi <= slack ? shown : hi;
}

// Tests the window only and says nothing about a curve being present. Code that needs the points
// gets their number from curve_points() or from the pairs.
bool plotted() { return raw_trace().plot_window != 0; }

// A limit of a refusal as the forms show it, with the digits it needs.
std::string limit_text(float value) { return str_real_text(value); }

StatusCode no_curve() {
    CMD_SET_ERROR(kNoCurveText);
    return -1;
}

// Nothing plotted: said as the curve in memory stands.
StatusCode not_plotted() {
    CMD_SET_ERROR(raw_trace_not_plotted("PLOTS /PLOT $DATA"));
    return -1;
}

// The curve's point count (0 without a curve).
std::int32_t curve_points(const RawTrace& t) {
    if ((t.present & 1) == 0) return 0;
    // The count comes from a header, so it is held to the size of the intensity array before
    // anything uses it as a loop bound.
    return std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
}

// The baseline tool leaves the curve in memory drawn against its own x in
// degrees (or its chi or pixels) with its intensities: the last plot's pairs
// become those points, so that /EXPORT, /LEASTSQ, /ZOOM and /SUBTRACT work on
// what the window shows.
void follow_curve_as_shown(PlotsCurve& c) {
    // Called after the baseline tool has drawn. The stored pairs still describe the plot before it
    // and would no longer match the window.
    const RawTrace& t = raw_trace();
    const char own = plots_own_axis_symbol(t.axis_kind);
    // The symbol function returns 0 for a curve that has no axis symbol of its own, which is then
    // labelled in degrees.
    c.symbol = own != 0 ? own : kPlotsDegreesSymbol;
    c.x_scale = 0;
    c.y_scale = 0;
    const std::int32_t n = std::min(curve_points(t), kPlotsMaxPairs);
    std::array<float, 4> limits{};
    // A factor of 0 with both scales at 0 makes the pairs plain x and intensity. The limits
    // returned here are not used: the plot limits stay as the last drawing left them.
    plots_make_pairs(t.x_start, t.x_step, t.intensities, n, 0.0, 0, 0, PlotsConstants{}, c.pairs,
                     limits);
    c.count = n;
    // With equal revisions the pairs count as current, which PLOTS_SUBTRACT and PLOTS_REDRAW both
    // require.
    c.revision = t.revision;
}

// Takes the constants from the /PLOT form, so later steps such as /SUBTRACT scale with the values
// that stand there now.
PlotsConstants constants() {
    float a = 1.0F, b = 1.0F, g = 1.0F;
    PLOTS_PLOT_GET_CONSTANTS(a, b, g);
    return PlotsConstants{a, b, g};
}

// "$DATA" over six characters, any case: the name must end or go on with a blank.
bool names_curve(TextIn name) {
    // Cut or padded to six characters, "$data" becomes "$data " and matches. "$DATA1" and
    // "$DATA.RAW" don't, and are taken as file names.
    std::string six(name.substr(0, std::min<std::size_t>(name.size(), 6)));
    six.resize(6, ' ');
    return STR_COMPARE_NOCASE(six, "$DATA ", 6) == 0;
}

// Read a 1-D file into a copy of the curve; the curve is replaced only by a
// complete read.
StatusCode read_curve_file(TextIn name, std::int32_t range) {
    std::string full;
    detail::iopen_full_name(curve::trimmed(name), " ", full);
    StatusCode status = 0;
    // The file is opened and closed again only to find out whether it can be opened. That failure
    // is then returned before the curve is copied.
    const FileHandle handle = BLK_OPEN(full, " ", "OLD", 0, status);
    if (handle < 0) return status != 0 ? status : raw_status(kRawInvalidFormat);
    StatusCode closed = 0;
    BLK_CLOSE(handle, closed);
    RawTrace& trace = raw_trace();
    // The copy is made on the heap. The read works on it alone, so an error halfway leaves the
    // curve in memory as it was.
    auto copy = std::make_unique<RawTrace>(trace);
    RAW_CLEAR_HEADER(*copy);
    status = trace_read_typed(full, RAW_FILE_TYPE(full), range, *copy);
    // A failure that named nothing itself names the file.
    if (status != 0 && text_trim(pending_error_text().view()).empty()) CMD_SET_ERROR(full);
    if (status != 0) return status;
    RAW_AXIS_KIND(*copy);
    // A read that reports success but leaves no curve is treated as an invalid format.
    if ((copy->present & 1) == 0) return raw_status(kRawInvalidFormat);
    // The one place where the curve is replaced, reached only after the checks above have passed.
    trace = *copy;
    return 0;
}

// The plot rectangle and range of the curve's plot window (selected).
struct PlotFrame {
    // Drawing uses positions relative to the area, pointer calls use client pixels. Add ax, ay to
    // go from the first to the second.
    std::int32_t area = 0;
    std::int32_t ax = 0, ay = 0;               // the area's origin
    std::int32_t x0 = 0, y0 = 0, w = 1, h = 1; // the plot in the area
    float xmin = 0.0F, xmax = 1.0F, ymin = 0.0F, ymax = 1.0F;

    // Computed in double precision, so a narrow range between two large limits doesn't lose more
    // digits.
    double x_span() const { return static_cast<double>(xmax) - xmin; }
    double y_span() const { return static_cast<double>(ymax) - ymin; }
    // Zero spans map everything to the left or top edge.
    std::int32_t column(double x) const {
        // For a plot 800 pixels wide from 10 to 50, x = 20 lies at x0 + 10 * 800 / 40 = x0 + 200.
        const double s = x_span();
        return x0 + (s != 0.0 ? round_int((x - xmin) * w / s, -1.0e9, 1.0e9) : 0);
    }
    std::int32_t row(double y) const {
        // Rows grow downwards: ymax falls on y0 and ymin on y0 + h.
        const double s = y_span();
        return y0 + (s != 0.0 ? round_int((static_cast<double>(ymax) - y) * h / s, -1.0e9, 1.0e9) : 0);
    }
    float x_of(std::int32_t c) const {
        // The inverse of column(), with a resolution of one pixel: over a range of 40 on 800
        // pixels that is 0.05.
        return static_cast<float>(xmin + static_cast<double>(c - x0) * x_span() / std::max(w, 1));
    }
    float y_of(std::int32_t r) const {
        return static_cast<float>(ymax - static_cast<double>(r - y0) * y_span() / std::max(h, 1));
    }
};

// Select first, then ask: the plot rectangle and range are those of the selected window. Any
// failure is returned, and the callers stop before they draw.
StatusCode open_frame(PlotFrame& f) {
    f.area = raw_trace().plot_window;
    StatusCode status = 0;
    WIN_SELECT(f.area, status);
    if (status != 0) return status;
    PLT_GET_AREA(f.x0, f.y0, f.w, f.h);
    // Both are used as divisors or drawing sizes later, so neither may be 0.
    f.w = std::max(f.w, 1);
    f.h = std::max(f.h, 1);
    PLT_GET_RANGE(f.xmin, f.ymin, f.xmax, f.ymax);
    std::int32_t aw = 0, ah = 0;
    WIN_AREA_RECT(f.area, f.ax, f.ay, aw, ah, status);
    return status;
}

// Height plus the part below the base line, and at least 1, so that successive readout lines can't
// fall on top of each other.
std::int32_t text_line_height() {
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    return std::max(1, th + td);
}

// Has the signature V_RUBBER_BAND expects of its drawing callback, with the rectangle passed by
// reference.
void band_rect(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d) {
    V_RECT(a, b, c, d);
}

}  // namespace

// ---- Forms ---------------------------------------------------------------------------------

PlotsPlotParams& plots_plot_params() { make(); return g_module.plot; }
// Like the other accessors, this calls make() first, so no caller can see a table without its
// defaults.
PlotsZoomParams& plots_zoom_params() { make(); return g_module.zoom; }
PlotsLeastsqParams& plots_leastsq_params() { make(); return g_module.leastsq; }
PlotsSubtractParams& plots_subtract_params() { make(); return g_module.subtract; }
PlotsSmoothParams& plots_smooth_params() { make(); return g_module.smooth; }
PlotsExportParams& plots_export_params() { make(); return g_module.exported; }

// The tables are not touched here: they are refilled at the next access. The stored curve, by
// contrast, is reset at once.
void plots_cmd_reset() {
    g_module.made = false;
    menu().default_option = 1;
    plots_curve_reset();
}

// Entries are counted from 1 here, so 2 is /RANGE and 6 is /SYMBOL. Each text in the lists of
// codes starts with its number, because PLOTS_PLOT keeps just the first two characters of a
// choice.
std::int32_t PLOTS_PLOT_CHOICES() {
    WINPRM_ADD_CHOICE(2, "1");
    for (std::string_view c : {"0 = Full", "1 = Lower Left", "2 = Lower Right", "3 = Upper Left",
                               "4 = Upper Right", "5 = Bottom half", "6 = Top half"})
        WINPRM_ADD_CHOICE(3, c);
    for (std::string_view c : {"0 = k", "1 = k^2", "2 = k^4", "3 = ln k", "4 = k^alpha"})
        WINPRM_ADD_CHOICE(4, c);
    for (std::string_view c : {"0 = I", "1 = ln I", "2 = kI", "3 = k^2I", "4 = k^4I", "5 = ln kI",
                               "6 = ln k^2I", "7 = ln k^3I", "8 = k^b I^g"})
        WINPRM_ADD_CHOICE(5, c);
    for (std::string_view c : {"0 = k", "1 = S", "2 = s", "3 = q"}) WINPRM_ADD_CHOICE(6, c);
    return 0;
}

std::int32_t PLOTS_SMOOTH_CHOICES() {
    for (std::string_view c : {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"})
        WINPRM_ADD_CHOICE(1, c);
    return 0;
}

// ---- The menu ------------------------------------------------------------------------------

StatusCode PLOTS_MENU(std::int32_t& mode) {
    const std::int32_t m = mode;
    return option_menu_run(menu(), [m](std::int32_t option) -> StatusCode {
        // The state shared by the options: /PLOT fills in scales, symbol and pairs, and the
        // options after it work on them.
        PlotsCurve& c = plots_curve();
        switch (option) {
            case 2: return PLOTS_PLOT(m, c.x_scale, c.y_scale, c.symbol, c.pairs, c.count);
            case 3: return PLOTS_ZOOM(m, c);
            case 4: {
                // The baseline tool works on the curve drawn against its own x, so the curve is
                // first redrawn that way in the quadrant it already has.
                const StatusCode st = TRACE_LOAD_FILE(m, "$DATA", 1, raw_trace().plot_quadrant);
                if (st != 0) return st;
                const StatusCode removed = PEAKS_BASELINE(m);
                // The intensities may have changed in place.
                ++raw_trace().revision;
                // Done even when the baseline step reports a failure, because by then the window
                // shows the reloaded curve and no longer the scaled plot.
                follow_curve_as_shown(c);
                return removed;
            }
            case 5: return PLOTS_SMOOTH(m, c);
            case 6: return PLOTS_LEASTSQ(m, c);
            case 7: return PLOTS_SUBTRACT(m, c);
            case 8: return INTEGRATE_WRITE(m);
            case 9: return PLOTS_EXPORT(m, c.x_scale, c.y_scale, c.symbol, c.pairs, c.count);
            default: return 0;
        }
    });
}

// ---- /PLOT ---------------------------------------------------------------------------------

StatusCode PLOTS_PLOT(std::int32_t command_mode, std::int32_t& x_scale, std::int32_t& y_scale,
                      char& symbol, std::span<float> pairs, std::int32_t& count) {
    PlotsPlotParams& p = plots_plot_params();
    CMD_FRAME_PATTERN(" ");
    CMD_SET_DIALOG_TITLE("PLOTS /PLOT options");
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_EX(command_mode, block, kPlotLayout, kFormWidth, PLOTS_PLOT_CHOICES,
                           CMD_NO_CHECK, status);
    // A picked choice such as "3 = Upper Left" keeps only its number.
    for (std::size_t i = 2; i <= 5; ++i) {
        const std::string two(p.values[i].view().substr(0, 2));
        p.values[i].set(two);
    }
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[0].span());
    // The numbers are taken again from the shortened texts, so text and number agree for the
    // quadrant and the three codes.
    for (std::size_t i = 2; i <= 5; ++i) p.numbers[i] = param_initial_number(p.values[i].view());
    const std::int32_t range = round_int(p.numbers[1], -1.0e9, 1.0e9);
    const std::int32_t quadrant = round_int(p.numbers[2], -1.0e9, 1.0e9);
    const std::int32_t xs = round_int(p.numbers[3], -1.0e9, 1.0e9);
    const std::int32_t ys = round_int(p.numbers[4], -1.0e9, 1.0e9);
    // The clamp keeps the index inside the four letters of kSymbols.
    const std::int32_t index = std::clamp(round_int(p.numbers[5], -1.0e9, 1.0e9), 0, 3);
    const char letter = kSymbols[static_cast<std::size_t>(index)];
    FileNameText input(param_text(p, 0));
    STR_LEFT_JUSTIFY(input.span());
    // The caller's scales and symbol are not changed until this has succeeded. A failed plot
    // leaves the old ones in place.
    status = PLOTS_BUILD_CURVE(command_mode, input.view(), range, quadrant, xs, ys, letter,
                               pairs, count, p.numbers[6], p.numbers[7], p.numbers[8]);
    if (status != 0) return status;
    x_scale = xs;
    y_scale = ys;
    // A chi or pixel curve overrides the letter chosen in the form. PLOTS_BUILD_CURVE makes the
    // same replacement for its labels, but its symbol is passed by value and doesn't come back.
    const char own = plots_own_axis_symbol(raw_trace().axis_kind);
    symbol = own != 0 ? own : letter;
    // Y scale 8 uses beta and gamma, so all nine entries are recorded. X scale 4 alone needs
    // alpha, the seventh. Otherwise six are enough.
    const std::int32_t n = ys == 8 ? 9 : xs == 4 ? 7 : 6;
    cmd_record_command_whole("PLOTS /PLOT", n, p.names, p.values, p.whole, p.flags);
    return 0;
}

void PLOTS_PLOT_GET_CONSTANTS(float& alpha, float& beta, float& gamma) {
    const PlotsPlotParams& p = plots_plot_params();
    alpha = p.numbers[6];
    beta = p.numbers[7];
    gamma = p.numbers[8];
}

StatusCode PLOTS_BUILD_CURVE(std::int32_t command_mode, TextIn name, std::int32_t range,
                             std::int32_t quadrant, std::int32_t x_scale, std::int32_t y_scale,
                             char symbol, std::span<float> pairs, std::int32_t& count,
                             float alpha, float beta, float gamma) {
    // The quadrant is checked first, so a bad one is refused before a file is read or the screen
    // changes.
    const std::int32_t window = trace_quadrant_area(quadrant);
    if (window < 0) return kBadWindowId;
    RawTrace& trace = raw_trace();
    // The curve in memory is used as it stands, and the range number is then ignored. Any other
    // name replaces that curve, even if one of the checks below goes on to refuse the plot.
    if (names_curve(name)) {
        if ((trace.present & 1) == 0) return no_curve();
    } else if (const StatusCode st = read_curve_file(name, range); st != 0) {
        return st;
    }
    TRACE_DRAW_HEADER();
    // The readouts of a line fitted to the last plot do not belong to this one.
    READOUT_PANEL_CLEAR();
    // A chi curve (chi in degrees) and a strip or vector profile (pixels) are
    // plotted against their own x: they have no scattering vector to
    // transform.
    const char own = plots_own_axis_symbol(trace.axis_kind);
    // Without a scattering vector only the plain x axis makes sense, with the intensity or its
    // logarithm. Powers of k are refused before any pairs are made.
    if (own != 0) {
        if (x_scale != 0 || (y_scale != 0 && y_scale != 1)) {
            CMD_SET_ERROR(std::string(own == kPlotsChiSymbol ? "A chi curve" : "A pixel profile") +
                          " has no scattering vector: X scale 0, Y scale 0 or 1 only");
            return -1;
        }
        symbol = own;
    }
    const double lambda = trace.wavelengths[0];
    // Written as a negated comparison, so a wavelength that is not a number is refused along with
    // zero and negative ones. Curves with their own axis need no wavelength and skip this.
    if (own == 0 && (!(lambda > 0.0) || !std::isfinite(lambda))) {
        CMD_SET_ERROR("The curve has no wavelength: its scattering vector is unknown");
        return -1;
    }
    const std::int32_t points = curve_points(trace);
    // The pair arrays have a fixed size. A longer curve is cut here, and the notice below tells
    // the user.
    const std::int32_t n = std::min(points, kPlotsMaxPairs);
    std::array<float, 2 * kPlotsMaxPairs> made{};
    std::array<float, 4> limits{};
    plots_make_pairs(trace.x_start, trace.x_step, trace.intensities, n,
                     plots_k_factor(symbol, lambda), x_scale, y_scale,
                     PlotsConstants{alpha, beta, gamma}, made, limits);
    // The pairs are built in full size locally, then copied as far as the caller's span reaches.
    // Two floats make a pair, hence the halved count.
    const std::size_t stored = std::min(pairs.size(), made.size());
    std::copy_n(made.begin(), stored, pairs.begin());
    count = std::min(n, static_cast<std::int32_t>(stored / 2));
    const StatusCode status =
        PLOTS_DRAW_CURVE(command_mode, window, pairs, limits[0], limits[1], limits[2], limits[3],
                         x_scale, y_scale, symbol, count);
    // Set after drawing, whatever the status. Later options find the plot through these two
    // fields, and PLOTS_SMOOTH redraws in the same quadrant.
    trace.plot_window = window;
    trace.plot_quadrant = quadrant;
    // Ties the stored pairs to this state of the curve. Any later change raises the curve's
    // revision, and the mismatch shows that the pairs are old.
    plots_curve().revision = trace.revision;
    // Only the first points of a long curve are plotted, and only those
    // that have a value on the scales asked for: say so (and how to reach
    // the rest) in a notice that the status line holds whole.
    const std::int32_t floored = plots_floored_points(x_scale, y_scale, pairs, count);
    const std::string no_logarithm = std::to_string(floored) + (points > n ? " have" : " of " + std::to_string(count) + " points have") +
                                     " no logarithm (not above 1e-10)";
    std::string notice;
    // Had 2000 of 3000 points been taken and 5 of them no logarithm, this would read "Plotted 1995
    // of the first 2000 of 3000 points: 5 have no logarithm (not above 1e-10)".
    if (points > n && floored > 0)
        notice = "Plotted " + std::to_string(count - floored) + " of the first " + std::to_string(n) + " of " +
                 std::to_string(points) + " points: " + no_logarithm;
    else if (points > n)
        notice = "Plotted the first " + std::to_string(n) + " of " + std::to_string(points) + " points: " +
                 std::string(kPlotsRestText);
    else if (floored > 0)
        notice = no_logarithm + " and are left out of the plot";
    // Shown only after a successful draw, so it can't hide an error.
    if (status == 0 && !notice.empty()) CMD_SHOW_NOTICE(notice);
    return status;
}

// Draws prepared pairs and remembers the limits used, without changing curve or pairs. /PLOT,
// /ZOOM, /SUBTRACT and the redraw all end here, and the command mode is not used.
StatusCode PLOTS_DRAW_CURVE(std::int32_t, std::int32_t window, std::span<const float> pairs,
                            float x_min, float x_max, float y_min, float y_max,
                            std::int32_t x_scale, std::int32_t y_scale, char symbol,
                            std::int32_t count) {
    StatusCode status = 0;
    WIN_SELECT(window, status);
    if (status != 0) return status;
    V_PUSH();
    // The whole area cleared, whatever planes the caller drew in last.
    V_SET_WMASK(-1);
    V_SET_BACKGROUND(0);
    V_SET_DRAW_MODE(0);
    V_CLEAR(0, 0, 9999, 9999);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(window, x, y, w, h, status);
    V_SET_COLOR(V_GRAPH_COLOR_1());
    // The curve goes into the planes of graph mask 1. The fitted line of /LEASTSQ uses mask 2,
    // which lets it be cleared without redrawing the curve.
    V_SET_WMASK(V_GRAPH_MASK_1());
    FixedText<12> xl, yl;
    PLOTS_AXIS_LABELS(x_scale, y_scale, symbol, xl.span(), yl.span());
    // The count is held to the pairs really passed in, so a wrong one can't lead past the end of
    // the span.
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(pairs.size() / 2));
    // Frame width 2, curve width 1, solid curve, no grid, 15 tick
    // intervals, no markers, new axes.  Points without a logarithm are left
    // out: the line breaks there.
    const bool gaps = plots_floored_points(x_scale, y_scale, pairs, count) > 0;
    // When there are gaps, the curve width is 0: this call then supplies frame, axes and labels,
    // and the loop below draws the curve in pieces.
    PLT_XY_PLOT(pairs, 0, 0, w, h, count, x_min, y_min, x_max, y_max, text_trim(xl.view()),
                text_trim(yl.view()), 2, gaps ? 0 : 1, -1, 0, 15, "", 0);
    if (gaps) {
        V_SET_LINE_STYLE(-1, 1);
        // The start of the current unbroken run. With 6 points of which point 2 has no logarithm,
        // the loop draws 2 points from 0, sets run to 3, and at the end draws 3 points from 3.
        std::size_t run = 0;
        const auto n = static_cast<std::size_t>(count);
        // Goes one step past the last point, so that the run reaching the end of the curve is
        // drawn as well.
        for (std::size_t i = 0; i <= n; ++i) {
            if (i < n && !plots_pair_floored(x_scale, y_scale, pairs, i)) continue;
            if (i > run) PLT_POLYLINE_PAIRS(pairs.subspan(2 * run), static_cast<std::int32_t>(i - run));
            run = i + 1;
        }
    }
    V_SET_WMASK(-1);
    V_POP();
    // The memory of what the window shows. Zoom, fit and redraw take their limits from here, so
    // any drawing with new limits has to pass through this line.
    raw_trace().plot_limits = {x_min, x_max, y_min, y_max};
    return 0;
}

// Redraws from the stored pairs with the last limits, so a zoom survives. Returns false without
// drawing when there is no curve or plot, or when the pairs belong to an earlier state of the
// curve. The caller must then redraw in another way.
bool PLOTS_REDRAW(std::int32_t command_mode) {
    const RawTrace& t = raw_trace();
    const PlotsCurve& c = plots_curve();
    if ((t.present & 1) == 0 || t.plot_window == 0 || c.x_scale < 0 || c.count <= 0 ||
        c.revision != t.revision)
        return false;
    TRACE_DRAW_HEADER();
    const std::array<float, 4> lim = t.plot_limits;
    PLOTS_DRAW_CURVE(command_mode, t.plot_window, c.pairs, lim[0], lim[1], lim[2], lim[3],
                     c.x_scale, c.y_scale, c.symbol, c.count);
    return true;
}

// ---- /ZOOM ---------------------------------------------------------------------------------

StatusCode PLOTS_ZOOM(std::int32_t command_mode, PlotsCurve& curve) {
    // Needs a plot on screen: the limits offered, the window and the pairs all come from the last
    // one.
    if (!plotted()) return not_plotted();
    PlotsZoomParams& p = plots_zoom_params();
    const std::array<float, 4> lim = raw_trace().plot_limits;
    // A zoom reaches the whole curve (as /RESTORE shows it) from any plot
    // of it, and the y range of a curve of counts may start at 0.
    std::array<float, 4> reach = lim;
    // Starting from the current limits, the reach grows to take in the pairs. After zooming in to
    // 20..30 on a curve from 5 to 60, the form therefore accepts 5..60 again.
    const std::int32_t pairs = std::clamp<std::int32_t>(
        curve.count, 0, static_cast<std::int32_t>(curve.pairs.size() / 2));
    for (std::int32_t k = 0; k < pairs; ++k) {
        const float x = curve.pairs[static_cast<std::size_t>(2 * k)];
        const float y = curve.pairs[static_cast<std::size_t>(2 * k + 1)];
        // One infinite or undefined value would otherwise spoil the range for the whole form.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        reach = {std::min(reach[0], x), std::max(reach[1], x), std::min(reach[2], y),
                 std::max(reach[3], y)};
    }
    if (reach[2] > 0.0F) reach[2] = 0.0F;
    // Both x entries share one range and both y entries the other, so limits typed in reverse
    // order are still accepted and sorted later.
    const std::array<float, 4> lo{reach[0], reach[0], reach[2], reach[2]};
    const std::array<float, 4> hi{reach[1], reach[1], reach[3], reach[3]};
    for (std::size_t i = 0; i < 4; ++i) {
        p.minima[i] = lo[i];
        p.maxima[i] = hi[i];
    }
    zoom_entries_from_plot(p, 0, lim);
    // Has to follow zoom_entries_from_plot(), because it compares the range with the text now
    // standing in each entry.
    for (std::size_t i = 0; i < 4; ++i) range_as_shown(p, i, lo[i], hi[i]);
    // A restore applies to one call only. Left at "Y", it would override the limits of the next
    // zoom.
    p.values[4].set("N");
    p.numbers[4] = 0.0F;
    CMD_SET_DIALOG_TITLE("PLOTS /ZOOM options");
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, kZoomLayout, kFormWidth, nullptr, status);
    if (status != 0) return status;
    // Limits given high before low are taken in order.
    float x_low = std::min(p.numbers[0], p.numbers[1]), x_high = std::max(p.numbers[0], p.numbers[1]);
    float y_low = std::min(p.numbers[2], p.numbers[3]), y_high = std::max(p.numbers[2], p.numbers[3]);
    std::int32_t restore = curve::begins(curve::trimmed(p.values[4].view()), "Y") ? 1 : 0;
    // The box is offered when the first limit was not on the command line.
    const std::int32_t interactive = p.given[0] == 0 ? 1 : 0;
    // Typed limits draw at once: a range of one value is no plot.
    if (interactive == 0 && restore == 0 && (x_low == x_high || y_low == y_high)) {
        // If both pairs are equal, the x limits are the ones reported.
        const bool x = x_low == x_high;
        CMD_SET_ERROR(std::string(x ? "Zoom x-min and x-max" : "Zoom y-min and y-max") +
                      " are both " + limit_text(x ? x_low : y_low) +
                      ": a zoom needs two different limits");
        return -1;
    }
    WIN_SELECT(raw_trace().plot_window, status);
    if (status != 0) return status;
    status = PLOTS_ZOOM_MOUSE(command_mode, x_low, x_high, y_low, y_high, interactive, restore,
                              curve.pairs, curve.count, curve.x_scale, curve.y_scale,
                              curve.symbol);
    // The limits as drawn replace those offered, so the recorded command repeats a dragged box or
    // a restore. This runs before the status is tested, so the form also keeps the sorted limits
    // after a failure.
    const std::array<float, 4> result{x_low, x_high, y_low, y_high};
    for (std::size_t i = 0; i < 4; ++i) set_fixed(p.values[i], p.numbers[i], result[i], 10, 3);
    p.values[4].set(restore != 0 ? "Y" : "N");
    p.numbers[4] = static_cast<float>(restore);
    CMD_SHOW_MESSAGE(" ");
    if (status != 0) return status;
    CMD_RECORD_COMMAND("PLOTS /ZOOM", 5, p.names, p.values, p.flags);
    return 0;
}

StatusCode PLOTS_ZOOM_MOUSE(std::int32_t command_mode, float& x_low, float& x_high, float& y_low,
                            float& y_high, std::int32_t interactive, std::int32_t& restore,
                            std::span<const float> pairs, std::int32_t count,
                            std::int32_t x_scale, std::int32_t y_scale, char symbol) {
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(pairs.size() / 2));
    // Takes x from the first and last pair, which relies on the pairs being in order of x, and
    // searches all of them for the y extremes. Without pairs the limits stay as they are.
    const auto do_restore = [&] {
        restore = 1;
        if (count == 0) return;
        x_low = pairs[0];
        x_high = pairs[static_cast<std::size_t>(2 * (count - 1))];
        y_low = y_high = pairs[1];
        for (std::int32_t i = 0; i < count; ++i) {
            const float y = pairs[static_cast<std::size_t>(2 * i + 1)];
            y_low = std::min(y_low, y);
            y_high = std::max(y_high, y);
        }
    };
    const auto draw = [&] {
        return PLOTS_DRAW_CURVE(command_mode, raw_trace().plot_window, pairs, x_low, x_high, y_low,
                                y_high, x_scale, y_scale, symbol, count);
    };
    // Restore wins over the box: with it set, the mouse is not used even if no limit was typed.
    if (restore != 0) {
        do_restore();
        return draw();
    }
    if (interactive == 0) return draw();

    PlotFrame f;
    if (const StatusCode st = open_frame(f); st != 0) return st;
    // The top row belongs to the upper y limit, since rows grow downwards.
    std::int32_t left = f.column(x_low), top = f.row(y_high);
    // At least 2 pixels each way, so that the box is visible and the limits read back from it
    // differ.
    std::int32_t right = std::max(f.column(x_high), left + 2);
    std::int32_t bottom = std::max(f.row(y_low), top + 2);
    const std::int32_t line = text_line_height();
    bool fresh = true;
    // The values come from the pixel positions of the edges, by the same conversion that is used
    // on acceptance. What the panel shows is what will be plotted.
    const auto readouts = [&] {
        if (cursor_panel_open(fresh) != 0) return;
        V_TEXT_OPAQUE(0, 1, "X range", -1, 1);
        READOUT_REAL("Minimum ", f.x_of(left), 0, line);
        READOUT_REAL("Maximum ", f.x_of(right), 0, 2 * line);
        V_TEXT_OPAQUE(0, 4 * line + 1, "Y range", -1, 1);
        READOUT_REAL("Minimum ", f.y_of(bottom), 0, 5 * line);
        READOUT_REAL("Maximum ", f.y_of(top), 0, 6 * line);
        V_POP();
    };
    constexpr std::string_view kFirst =
        "Move upper left corner w/ mouse; ESC, R-button=quit; ENTER, L-button=fix corner; R=restore";
    constexpr std::string_view kSecond =
        "Move lower right corner w/ mouse; ESC, R-button=quit; ENTER, L-button=fix corner; R=restore";
    std::int32_t phase = 1;
    const auto corner = [&] {
        EV_SET_POINTER(f.ax + (phase == 1 ? left : right), f.ay + (phase == 1 ? top : bottom));
        CMD_SHOW_MESSAGE(phase == 1 ? kFirst : kSecond);
    };
    // The clip starts at the area's origin and not at the plot's. A corner can therefore be
    // dragged into the left or upper margin, to limits a little outside the present ones.
    EV_CLIP_POINTER(1, f.ax, f.ay, f.x0 + f.w + 1, f.y0 + f.h + 1);
    corner();
    V_PUSH();
    // The rectangle as last drawn. It is kept apart from the edges because the final XOR must
    // repeat exactly this one.
    std::int32_t ra = left, rb = top, rc = right - left, rd = bottom - top;
    V_RUBBER_BAND(1, ra, rb, rc, rd, band_rect);
    readouts();
    StatusCode status = 0;
    bool accept = false, quit = false;
    while (!accept && !quit) {
        // The event position starts at the corner being dragged.
        std::int32_t type = 0, code = 0, ex = f.ax + (phase == 1 ? left : right);
        std::int32_t ey = f.ay + (phase == 1 ? top : bottom), ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        // Tested before the event itself, so a break ends the loop whatever came with it.
        if (CMD_CHECK_INTERRUPT() != 0) {
            quit = true;
        } else if (type == kEventButtonUp) {
            // An even code quits. The first odd one fixes the upper left corner and passes to the
            // lower right, the second accepts.
            if ((code & 1) == 0) quit = true;
            else if (phase == 1) {
                phase = 2;
                corner();
            } else {
                accept = true;
            }
        } else if (type == kEventKey && (code == 'R' || code == 'r')) {
            // This way out does its own clean-up, because it returns from inside the loop: drawing
            // state, pointer clip and message must be put back before the redraw.
            V_RUBBER_BAND(0, ra, rb, rc, rd, band_rect);
            V_POP();
            EV_CLIP_POINTER(0, 0, 0, 0, 0);
            CMD_SHOW_MESSAGE(" ");
            do_restore();
            return draw();
        } else if (type == kEventKey && code == kKeyPrint) {
            corner();
        } else if (type == kEventMouseMove) {
            const std::int32_t cx = ex - f.ax, cy = ey - f.ay;
            if (phase == 1) {
                // The opposite edges stay fixed and keep 2 pixels of distance. With right at 300
                // and the pointer at 310, left becomes 298, so the box can't turn inside out.
                left = std::min(cx, right - 2);
                top = std::min(cy, bottom - 2);
            } else {
                right = std::max(cx, left + 2);
                bottom = std::max(cy, top + 2);
            }
            ra = left;
            rb = top;
            rc = right - left;
            rd = bottom - top;
            V_RUBBER_BAND(0, ra, rb, rc, rd, band_rect);
            readouts();
            // The short pause and the flush come after the drawing, so the box takes up the
            // pointer's next position instead of working through a queue of old moves.
            TIME_SLEEP(0.05F);
            EV_FLUSH();
        }
    }
    // Erase the band: drawing it once more.
    const std::int32_t ea = ra, eb = rb, ec = rc, ed = rd;
    V_SET_DRAW_MODE(1);
    V_RECT(ea, eb, ec, ed);
    V_POP();
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    CMD_SHOW_MESSAGE(" ");
    // Leaves before the four limits are written, so the caller keeps the ones it passed in.
    if (quit) return status;
    // Pixels are turned back into values here. The new limits are as exact as one pixel of the old
    // plot.
    x_low = f.x_of(left);
    x_high = f.x_of(right);
    y_high = f.y_of(top);
    y_low = f.y_of(bottom);
    return draw();
}

// ---- /LEASTSQ ------------------------------------------------------------------------------

std::vector<std::string> plots_leastsq_log_lines(TextIn source, TextIn date, TextIn time,
                                                 float x_low, float x_high, float slope,
                                                 float slope_error, float intercept,
                                                 float intercept_error, float correlation) {
    // A fixed width of 10 with 5 decimals, so the values of the log lines stand in one column.
    const auto f = [](float v) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%10.5f", static_cast<double>(v));
        return std::string(buf);
    };
    std::string name(text_trim(source));
    if (name.empty()) name = " ";
    return {
        "!>",
        "!> PLOTS /LEASTSQ Statistics:  " + name + " " + std::string(text_trim(date)) + "  " +
            std::string(text_trim(time)),
        "!> X range:            " + f(x_low) + f(x_high),
        "!> Slope:              " + f(slope),
        "!> Sig of slope:       " + f(slope_error),
        "!> Intercept:          " + f(intercept),
        "!> Sig of intercept:   " + f(intercept_error),
        "!> Correlation:        " + f(correlation),
    };
}

void plots_scatter_errors(std::span<const float> x, std::span<const float> y, float& slope_error,
                          float& intercept_error) {
    const std::size_t n = std::min(x.size(), y.size());
    // Two points always lie on their line and say nothing about scatter. The division by n - 2
    // below would fail as well.
    if (n <= 2) {
        slope_error = 0.0F;
        intercept_error = 0.0F;
        return;
    }
    // The residual sum of squares from centred sums in double precision, so
    // that points on a line give 0.
    double mx = 0.0, my = 0.0;
    // First pass: the means. Sums of offsets from them stay small and lose fewer digits than sums
    // of the raw squares.
    for (std::size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = x[i] - mx, dy = y[i] - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    // For the points (0,0), (1,1), (2,1): sxx = 2, sxy = 1 and syy = 2/3, so chi2 = 2/3 - 1/2 =
    // 1/6. With n - 2 = 1 the errors are scaled by about 0.408. The maximum with 0 catches a tiny
    // negative rest from rounding, which would spoil the square root.
    const double chi2 = sxx > 0.0 ? std::max(0.0, syy - sxy * sxy / sxx) : 0.0;
    const double scale = std::sqrt(chi2 / static_cast<double>(n - 2));
    // The errors passed in are scaled in place, so this must run exactly once after each fit.
    slope_error = static_cast<float>(slope_error * scale);
    intercept_error = static_cast<float>(intercept_error * scale);
}

StatusCode PLOTS_LEASTSQ(std::int32_t command_mode, PlotsCurve& curve) {
    // Works on the stored pairs of the last plot and leaves curve and pairs unchanged. Only slope
    // and intercept are stored, for /SUBTRACT.
    if (!plotted()) return not_plotted();
    PlotsLeastsqParams& p = plots_leastsq_params();
    const std::array<float, 4> lim = raw_trace().plot_limits;
    bool outside = false;
    for (std::size_t i = 0; i < 2; ++i) {
        p.minima[i] = lim[0];
        p.maxima[i] = lim[1];
        // Written as a negated range test, so a value that is not a number also counts as outside.
        if (!(p.numbers[i] >= lim[0] && p.numbers[i] <= lim[1])) outside = true;
    }
    // If either limit lies outside the plot, both are reset to its ends. Otherwise the limits of
    // the last fit are offered again.
    if (outside) {
        set_fixed(p.values[0], p.numbers[0], lim[0], 16, 3);
        set_fixed(p.values[1], p.numbers[1], lim[1], 16, 3);
    }
    // Comes after the entries have been set, because the range is widened to fit the text shown.
    for (std::size_t i = 0; i < 2; ++i) range_as_shown(p, i, lim[0], lim[1]);
    CMD_SET_DIALOG_TITLE("PLOTS /LEASTSQ options");
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, kPairLayout, kFormWidth, nullptr, status);
    if (status != 0) return status;
    float low = p.numbers[0], high = p.numbers[1];
    // Unlike in /ZOOM, reversed limits are refused and not swapped. Equal limits pass here, and
    // the fit then refuses them if they hold fewer than two points.
    if (high < low) {
        CMD_SET_ERROR("L.S. x-max " + limit_text(high) + " is below x-min " + limit_text(low) +
                      ": no line fitted");
        return -1;
    }
    float m = 0.0F, sm = 0.0F, b = 0.0F, sb = 0.0F, r = 0.0F;
    // The line is fitted to the points shown: those without a logarithm
    // are not on the plot.
    const std::vector<float> shown =
        plots_pairs_with_values(curve.x_scale, curve.y_scale, curve.pairs, curve.count);
    // Without a limit on the command line the user can still move the two lines. low and high come
    // back as finally placed.
    status = PLOTS_LEASTSQ_FIT(command_mode, curve.x_scale, curve.y_scale, curve.symbol, shown,
                               static_cast<std::int32_t>(shown.size() / 2),
                               p.given[0] == 0 ? 1 : 0, low, high, m, sm, b, sb, r);
    if (status != 0) return status;
    set_fixed(p.values[0], p.numbers[0], low, 16, 3);
    set_fixed(p.values[1], p.numbers[1], high, 16, 3);
    // Kept as the values /SUBTRACT offers next.
    curve.slope = m;
    curve.intercept = b;
    if (LOG_ACTIVE()) {
        FixedText<10> date, clock;
        TIME_DATE_STRING(0, 0, 0, date.span());
        TIME_CLOCK_STRING(-1, 0, 0, clock.span());
        for (const std::string& line :
             plots_leastsq_log_lines(raw_trace().source_name.view(), date.view(), clock.view(),
                                     low, high, m, sm, b, sb, r)) {
            // The fixed text cuts a line to 132 characters, for instance one with a long source
            // name.
            FixedText<132> out(line);
            LOG_WRITE(out.view(), 0);
        }
    }
    CMD_RECORD_COMMAND("PLOTS /LEASTSQ", 2, p.names, p.values, p.flags);
    return 0;
}

StatusCode PLOTS_LEASTSQ_FIT(std::int32_t command_mode, std::int32_t x_scale, std::int32_t y_scale,
                             char symbol, std::span<const float> pairs, std::int32_t count,
                             std::int32_t interactive, float& x_low, float& x_high, float& slope,
                             float& slope_error, float& intercept, float& intercept_error,
                             float& correlation) {
    // The frame is read once and used throughout for turning x into columns and back.
    PlotFrame f;
    if (const StatusCode st = open_frame(f); st != 0) return st;
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(pairs.size() / 2));
    // Four edges in ascending order: the plot's left end, the two limits, the plot's right end.
    // Neighbouring edges bound each other, which lets one rule serve both lines. The inner maximum
    // keeps the clamp's lower bound from exceeding its upper one.
    std::array<float, 4> e{f.xmin, std::clamp(x_low, f.xmin, std::max(f.xmin, f.xmax)), 0.0F,
                           f.xmax};
    // Clamped from e[1] upwards, so the second line can't start to the left of the first.
    e[2] = std::clamp(x_high, e[1], std::max(e[1], f.xmax));
    std::array<std::int32_t, 4> col{};
    const auto columns = [&] {
        for (std::size_t i = 0; i < 4; ++i) col[i] = f.column(e[i]);
    };
    columns();
    // XOR, so a second call with the same columns erases. Any change to col must stand between two
    // calls, or a stray line stays on the plot.
    const auto lines = [&] {
        V_PUSH();
        StatusCode st = 0;
        WIN_SELECT(f.area, st);
        V_SET_DRAW_MODE(1);
        V_SET_COLOR(V_OVERLAY_COLOR());
        for (std::size_t i = 1; i <= 2; ++i) {
            // A line on the plot's left edge is left out, and so is the second when it falls on
            // the first: drawn twice in XOR, the two would cancel and none would be visible.
            if (col[i] == col[i - 1]) continue;
            V_LINE(col[i], f.y0 + 1, col[i], f.y0 + f.h - 1);
        }
        V_SET_DRAW_MODE(0);
        V_POP();
    };
    const std::int32_t line = text_line_height();
    bool fresh = true;
    const auto readouts = [&] {
        cursor_panel_reals(fresh, line, {{"low x   ", e[1]}, {"high x  ", e[2]}});
    };
    constexpr std::string_view kMain =
        "1,2=Select line; M=Move all lines; ENTER,L button=Process; ESC,O buttons=Quit";
    constexpr std::string_view kMove =
        "Move w/mouse; ENTER,L button=Quit; ESC,Other buttons=Restore";
    std::int32_t selected = 0;  // 0 none, 1 or 2 a line, 3 both
    // The position from before a line was picked up. put_back() returns to it.
    std::array<float, 4> saved_e = e;
    std::array<std::int32_t, 4> saved_col = col;
    std::int32_t px = f.ax + col[1], py = f.ay + f.y0 + f.h / 2;
    // Holds the pointer to the columns the selected line may reach.
    const auto confine = [&] {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        std::int32_t lo = col[0] + 1, hi = col[3] - 1;
        if (selected == 1) hi = col[2];
        if (selected == 2) lo = col[1];
        if (selected == 3) {
            lo = px - f.ax - (col[1] - col[0]);
            hi = px - f.ax + (col[3] - col[2]);
        }
        EV_CLIP_POINTER(1, f.ax + lo, f.ay + f.y0, std::max(1, hi - lo + 1), f.h);
        CMD_SHOW_MESSAGE(selected == 0 ? kMain : kMove);
    };
    lines();
    readouts();
    StatusCode status = 0;
    // Typed limits skip the whole event loop and go straight to the fit.
    bool process = interactive == 0;
    if (!process) confine();
    while (!process && status == 0) {
        std::int32_t type = 0, code = 0, ex = px, ey = py, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        // Erases the lines where they are now, then restores and draws them. The first call must
        // come before the columns are put back.
        const auto put_back = [&] {
            lines();
            e = saved_e;
            col = saved_col;
            lines();
            readouts();
        };
        if (CMD_CHECK_INTERRUPT() != 0) {
            // A break during a move first returns the lines, so they are erased later from a
            // position that matches the screen.
            if (selected != 0) put_back();
            status = kCancelled;
        } else if (type == kEventButtonUp) {
            // An odd code has two meanings: with a line picked up it sets the line down, with none
            // it starts the fit. An even code likewise undoes a move or, with nothing selected,
            // cancels.
            if ((code & 1) != 0) {
                if (selected == 0) process = true;
                else {
                    selected = 0;
                    confine();
                }
            } else if (selected == 0) {
                status = kCancelled;
            } else {
                put_back();
            }
        } else if (type == kEventKey && (code == '1' || code == '2')) {
            selected = code - '0';
            saved_e = e;
            saved_col = col;
            px = f.ax + col[static_cast<std::size_t>(selected)];
            // The pointer jumps onto the chosen line, so the first movement doesn't shift the line
            // by the distance between them.
            EV_SET_POINTER(px, py);
            confine();
        } else if (type == kEventKey && (code == 'M' || code == 'm')) {
            selected = 3;
            saved_e = e;
            saved_col = col;
            confine();
        } else if (type == kEventKey && code == kKeyPrint) {
            confine();
        } else if (type == kEventMouseMove && selected != 0) {
            const std::int32_t dx = ex - px;
            px = ex;
            py = ey;
            lines();
            if (selected == 3) {
                // The shift is limited, not the lines one by one, so their distance is kept. With
                // columns 0, 100, 200, 400 and a move of -130 the shift is -100, and the lines end
                // at 0 and 100.
                const std::int32_t sx = std::clamp(dx, col[0] - col[1], col[3] - col[2]);
                col[1] += sx;
                col[2] += sx;
                e[1] = f.x_of(col[1]);
                e[2] = f.x_of(col[2]);
            } else {
                const auto i = static_cast<std::size_t>(selected);
                // A single line stops at its neighbours, so the edges stay in order.
                col[i] = std::clamp(ex - f.ax, col[i - 1], col[i + 1]);
                // Clamped as a value too, since a column turned back into x can land slightly
                // beyond the exact x of a neighbour.
                e[i] = std::clamp(f.x_of(col[i]), e[i - 1], e[i + 1]);
            }
            lines();
            readouts();
        }
    }
    if (status == 0) {
        CMD_SHOW_MESSAGE("Peforming linear L.S. ...");
        x_low = e[1];
        x_high = e[2];
        std::array<float, kPlotsMaxPairs> xs{}, ys{};
        std::int32_t n = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const float x = pairs[static_cast<std::size_t>(2 * i)];
            // The loop may stop here because the pairs are in ascending order of x.
            if (x > x_high) break;
            if (x < x_low) continue;
            // The arrays are full. After the message the fit goes on with the points already
            // collected, unless the answer is an error status.
            if (n == kPlotsMaxPairs) {
                StatusCode answer = 0;
                MSG_PRESS_ENTER("Exceeded MAX # of points for L.S.", answer);
                if (answer != 0) status = answer;
                break;
            }
            xs[static_cast<std::size_t>(n)] = x;
            ys[static_cast<std::size_t>(n)] = pairs[static_cast<std::size_t>(2 * i + 1)];
            ++n;
        }
        // A line needs two points: fewer is refused, and nothing is shown
        // as a result.
        if (status == 0 && n < 2) {
            CMD_SET_ERROR(std::to_string(n) + (n == 1 ? " point" : " points") + " from x = " +
                          limit_text(x_low) + " to " + limit_text(x_high) +
                          ": a line needs two; no line fitted");
            READOUT_PANEL_CLEAR();
            status = -1;
        }
        if (status == 0) {
            // The fit supplies the errors that plots_scatter_errors() then scales by the scatter
            // of the same points, so the two calls belong together and in this order.
            MTH_LINE_FIT(xs, ys, n, slope, slope_error, intercept, intercept_error, correlation);
            plots_scatter_errors(std::span<const float>(xs.data(), static_cast<std::size_t>(n)),
                                 std::span<const float>(ys.data(), static_cast<std::size_t>(n)),
                                 slope_error, intercept_error);
            StatusCode st = 0;
            WIN_SELECT(f.area, st);
            V_PUSH();
            // Without a palette the old fitted line can't be cleared by itself, so the curve is
            // drawn afresh. Otherwise clearing the planes of mask 2 removes it and leaves the
            // curve alone.
            if (V_NO_PALETTE() != 0) {
                const std::array<float, 4> lim = raw_trace().plot_limits;
                PLOTS_DRAW_CURVE(command_mode, f.area, pairs, lim[0], lim[1], lim[2], lim[3],
                                 x_scale, y_scale, symbol, count);
                WIN_SELECT(f.area, st);
            } else {
                V_SET_WMASK(V_GRAPH_MASK_2());
                V_SET_BACKGROUND(0);
                V_CLEAR(0, 0, 9999, 9999);
            }
            V_SET_COLOR(V_GRAPH_COLOR_2());
            V_SET_WMASK(V_GRAPH_MASK_2());
            // Plot area and range are set again, so that the line is drawn in the coordinates the
            // frame was read with.
            PLT_SET_AREA(f.x0, f.y0, f.w, f.h);
            PLT_SET_RANGE(f.xmin, f.ymin, f.xmax, f.ymax);
            const auto at = [&](float x) { return slope * x + intercept; };
            // The line is drawn twice: across the whole plot in style 1, then solid over the
            // fitted part, which shows where the fit applies.
            V_SET_LINE_STYLE(1, 1);
            PLT_MOVE(f.xmin, at(f.xmin));
            PLT_DRAW(f.xmax, at(f.xmax));
            V_SET_LINE_STYLE(-1, 1);
            PLT_MOVE(x_low, at(x_low));
            PLT_DRAW(x_high, at(x_high));
            V_SET_WMASK(-1);
            V_POP();
            cursor_panel_reals(fresh, line,
                               {{"m:      ", slope},
                                {"sig m:  ", slope_error},
                                {"b:      ", intercept},
                                {"sig b:  ", intercept_error},
                                {"corr:   ", correlation}},
                               2);
        }
    }
    lines();
    V_SET_DRAW_MODE(0);
    // Success, refusal and cancelling all pass here, so the pointer is never left confined once
    // the frame has been opened.
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    CMD_SHOW_MESSAGE(" ");
    return status;
}

// ---- /SUBTRACT -----------------------------------------------------------------------------

StatusCode PLOTS_SUBTRACT(std::int32_t command_mode, PlotsCurve& curve) {
    if (!plotted()) return not_plotted();
    // The subtraction turns pairs back into intensities. With pairs from an earlier state, that
    // would write old data over the changed curve.
    if (curve.revision != raw_trace().revision) {
        CMD_SET_ERROR("Curve changed since it was plotted: plot it again");
        return -1;
    }
    PlotsSubtractParams& p = plots_subtract_params();
    // Offers the result of the last fit on every call. The text has 5 decimals, while the number
    // starts with the full value.
    set_fixed(p.values[0], p.numbers[0], curve.slope, 16, 5);
    set_fixed(p.values[1], p.numbers[1], curve.intercept, 16, 5);
    CMD_SET_DIALOG_TITLE("PLOTS /SUBTRACT options");
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, kPairLayout, kFormWidth, nullptr, status);
    if (status != 0) return status;
    // Typed values replace the fitted ones, so the next /SUBTRACT offers what was last used.
    curve.slope = p.numbers[0];
    curve.intercept = p.numbers[1];
    status = PLOTS_SUBTRACT_LINE(command_mode, curve.x_scale, curve.y_scale, curve.symbol,
                                 curve.pairs, curve.count, curve.slope, curve.intercept);
    if (status != 0) return status;
    CMD_RECORD_COMMAND("PLOTS /SUBTRACT", 2, p.names, p.values, p.flags);
    return 0;
}

StatusCode PLOTS_SUBTRACT_LINE(std::int32_t command_mode, std::int32_t x_scale,
                               std::int32_t y_scale, char symbol, std::span<float> pairs,
                               std::int32_t count, float slope, float intercept) {
    RawTrace& t = raw_trace();
    const double lambda = t.wavelengths[0];
    if (!plots_own_axis(symbol) && (!(lambda > 0.0) || !std::isfinite(lambda))) return 0;
    const std::int32_t points = curve_points(t);
    // Neither more pairs than the curve has points nor more than the span holds: both are indexed
    // in the loop.
    count = std::clamp<std::int32_t>(count, 0, std::min(points, static_cast<std::int32_t>(pairs.size() / 2)));
    const double c = plots_k_factor(symbol, lambda);
    // The pairs were scaled with these constants, and the inverse below needs the same ones.
    const PlotsConstants k = constants();
    // The line comes off every point of the curve: the plotted pairs, and
    // the points after them scaled the same way, so that the curve written
    // afterwards has no step where the plot ended.
    for (std::int32_t i = 0; i < points; ++i) {
        const auto at = static_cast<std::size_t>(2 * i);
        const auto p = static_cast<std::size_t>(i);
        const double two_theta = static_cast<double>(t.x_start) + i * static_cast<double>(t.x_step);
        // The point's k from its angle, needed to undo a Y scale that contains a power of k.
        const double kk = plots_k_of(c, two_theta);
        double y = 0.0;
        if (i < count) {
            // With slope 0.5 and intercept 10, a pair (20, 100) becomes (20, 80). The scaled value
            // is then turned back into an intensity.
            pairs[at + 1] -= slope * pairs[at] + intercept;
            y = pairs[at + 1];
        } else {
            // Points beyond the pairs are scaled here first. Going through float gives them the
            // same rounding as the stored pairs.
            const auto x = static_cast<float>(plots_scale_x(x_scale, kk, k));
            y = static_cast<float>(plots_scale_y(y_scale, kk, t.intensities[p], k));
            y -= static_cast<double>(slope * x + intercept);
        }
        const auto value = static_cast<float>(plots_invert_y(y_scale, kk, y, k));
        // Where the scale can't be undone, for instance with an overflow, the old intensity stays
        // rather than an infinite or undefined one.
        if (std::isfinite(value)) t.intensities[p] = value;
    }
    if (points > 0) {
        std::int32_t at_max = 0;
        // The stored extremes are out of date after the change. The strict comparison below keeps
        // the first of several equal maxima.
        t.y_min = t.y_max = t.intensities[0];
        for (std::int32_t i = 1; i < points; ++i) {
            const float v = t.intensities[static_cast<std::size_t>(i)];
            t.y_min = std::min(t.y_min, v);
            if (v > t.y_max) {
                t.y_max = v;
                at_max = i;
            }
        }
        t.x_of_max = t.x_start + static_cast<float>(at_max) * t.x_step;
    }
    // The curve has changed and the pairs with it, so both revisions move on together. Another
    // /SUBTRACT is then possible without a new plot.
    ++t.revision;
    plots_curve().revision = t.revision;
    std::array<float, 4> lim = t.plot_limits;
    // The value of the line in the middle of the plot. For x from 10 to 30, slope 2 and intercept
    // 5 it is 2 * 20 + 5 = 45. Both y limits drop by it, so the height of the plot stays the same.
    const float shift = slope * (lim[0] + lim[1]) / 2.0F + intercept;
    lim[2] -= shift;
    lim[3] -= shift;
    return PLOTS_DRAW_CURVE(command_mode, t.plot_window, pairs, lim[0], lim[1], lim[2], lim[3],
                            x_scale, y_scale, symbol, count);
}

// ---- /SMOOTH -------------------------------------------------------------------------------

StatusCode PLOTS_SMOOTH(std::int32_t command_mode, PlotsCurve& curve) {
    // The smoothing itself works on all intensities of the curve, not on the scaled pairs, and the
    // plot is then built anew.
    if (!plotted()) return not_plotted();
    PlotsSmoothParams& p = plots_smooth_params();
    CMD_SET_DIALOG_TITLE("PLOTS /SMOOTH options");
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, kSmoothLayout, kFormWidth, PLOTS_SMOOTH_CHOICES,
                        status);
    if (status != 0) return status;
    // Twice the half-width count plus the centre point: 3 gives 7 points. A fraction such as 2.5
    // gives 6, which is lowered to 5 because the window must have a centre point.
    std::int32_t width = std::clamp(static_cast<std::int32_t>(2.0F * p.numbers[0] + 1.0F), 5, 25);
    if (width % 2 == 0) --width;
    RawTrace& t = raw_trace();
    SMOOTH_SAVGOL_CURVE(width, curve_points(t), t.intensities);
    // Raised before the plot is built, since building it copies the revision to the stored pairs.
    ++t.revision;
    float a = 1.0F, b = 1.0F, g = 1.0F;
    PLOTS_PLOT_GET_CONSTANTS(a, b, g);
    // The curve comes from memory, so the range 1 has no effect. Scales, symbol and quadrant are
    // those of the last plot, while the limits are found anew and an earlier zoom is lost.
    status = PLOTS_BUILD_CURVE(command_mode, "$DATA", 1, t.plot_quadrant, curve.x_scale,
                               curve.y_scale, curve.symbol, curve.pairs, curve.count, a, b, g);
    // Recorded even if the redraw fails, because the intensities have been smoothed by then.
    CMD_RECORD_COMMAND("PLOTS /SMOOTH", 1, p.names, p.values, p.flags);
    return status;
}

// ---- /EXPORT -------------------------------------------------------------------------------

StatusCode PLOTS_EXPORT(std::int32_t command_mode, std::int32_t x_scale, std::int32_t y_scale,
                        char symbol, std::span<const float> pairs, std::int32_t count) {
    // What is exported is what the plot shows: nothing plotted, no file.
    if (!plotted() || count <= 0 || x_scale < 0) return not_plotted();
    PlotsExportParams& p = plots_export_params();
    CMD_FRAME_PATTERN(" ");
    CMD_SET_DIALOG_TITLE("PLOTS /EXPORT options");
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, kExportLayout, kFormWidth, nullptr, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[0].span());
    FileNameText name(param_text(p, 0));
    STR_LEFT_JUSTIFY(name.span());
    // Asked before anything is written. A refusal comes back as a status and ends the export.
    CMD_CONFIRM_OVERWRITE(command_mode, name.view(), " ", status);
    if (status != 0) return status;

    FixedText<12> xl, yl;
    PLOTS_AXIS_LABELS(x_scale, y_scale, symbol, xl.span(), yl.span());
    FixedText<10> date, clock;
    TIME_DATE_STRING(0, 0, 0, date.span());
    TIME_CLOCK_STRING(-1, 0, 0, clock.span());
    // The same selection as on the plot: pairs without a logarithm are left out, so kept can be
    // smaller than count.
    const std::vector<float> shown = plots_pairs_with_values(x_scale, y_scale, pairs, count);
    const auto kept = static_cast<std::int32_t>(shown.size() / 2);
    const std::vector<std::string> lines =
        plots_export_lines(name.view(), text_trim(date.view()), text_trim(clock.view()),
                           xl.view(), yl.view(), shown, kept);

    // An existing file is replaced only by a complete new one.
    FixedText<256> target;
    IOPEN_TRANSLATE(text_trim(name.view()), " ", target.span());
    // Only a plain file can be written under another name and moved into place. Any other target
    // is opened directly.
    const bool replacing = os_spec_is_plain_file(target.view());
    FixedText<256> written = target;
    if (replacing) {
        // The temporary file lies next to the target, so the finished one can take its place
        // without being copied from elsewhere.
        if (const int e = os_temp_spec_beside(target.view(), written.span()); e != 0) return e;
    }
    // "NEW" asks for a file that doesn't exist yet, which suits the temporary name. A direct
    // target may exist or not.
    const std::int32_t unit =
        IOPEN(written.view(), " ", replacing ? "NEW" : "UNKNOWN", "SEQUENTIAL", "FORMATTED", 0, 0,
              status);
    if (unit < 0) return status != 0 ? status : -1;
    for (const std::string& l : lines)
        if ((status = rio_write_line(unit, l)) != 0) break;
    // Closed even after a failed write. If writing went well, an error on closing becomes the
    // result, since the last data may not have reached the file.
    StatusCode closed = 0;
    IOPEN_CLOSE(unit, closed);
    if (status == 0) status = closed;
    if (replacing) {
        // The target is replaced only after writing and closing have both succeeded.
        if (status == 0) status = os_replace_file(written.view(), target.view());
        // Also covers a failed replacement, so no temporary file is left behind and the error
        // status is what the caller gets.
        if (status != 0) os_delete_file(written.view());
    }
    // Points without a logarithm are not on the plot and not in the file:
    // say how many.
    if (status == 0 && kept < count)
        CMD_SHOW_NOTICE("Exported " + std::to_string(kept) + " of " + std::to_string(count) +
                        " points: " + std::to_string(count - kept) +
                        " have no logarithm (not above 1e-10), as in the plot");
    return status;
}

// ---- Configuration -------------------------------------------------------------------------

StatusCode PLOTS_PLOT_SAVE_DEFAULTS() { return cfg_save_param_table(plots_plot_params()); }
// Loading goes through the accessor, so the defaults are in place first and can't be filled in
// afterwards over the loaded values.
StatusCode PLOTS_PLOT_LOAD_DEFAULTS() { return cfg_load_param_table(plots_plot_params()); }
StatusCode PLOTS_ZOOM_SAVE_DEFAULTS() { return cfg_save_param_table(plots_zoom_params()); }
StatusCode PLOTS_ZOOM_LOAD_DEFAULTS() { return cfg_load_param_table(plots_zoom_params()); }
// Saves the limits of the last fit, because PLOTS_LEASTSQ writes them back into this table.
StatusCode PLOTS_LEASTSQ_SAVE_DEFAULTS() { return cfg_save_param_table(plots_leastsq_params()); }
StatusCode PLOTS_LEASTSQ_LOAD_DEFAULTS() { return cfg_load_param_table(plots_leastsq_params()); }
// The saved slope and intercept don't reappear as a proposal: PLOTS_SUBTRACT overwrites both from
// the stored curve before its form opens.
StatusCode PLOTS_SUBTRACT_SAVE_DEFAULTS() { return cfg_save_param_table(plots_subtract_params()); }
StatusCode PLOTS_SUBTRACT_LOAD_DEFAULTS() { return cfg_load_param_table(plots_subtract_params()); }
StatusCode PLOTS_SMOOTH_SAVE_DEFAULTS() { return cfg_save_param_table(plots_smooth_params()); }
StatusCode PLOTS_SMOOTH_LOAD_DEFAULTS() { return cfg_load_param_table(plots_smooth_params()); }

}  // namespace drav
