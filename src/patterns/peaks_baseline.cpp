// Baseline removal: the form, the pick tool and the subtraction.
#include "patterns/peaks_baseline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "display/cursors_cmd.h"
#include "patterns/curve_params.h"
#include "patterns/peak_fit_traces.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/err.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr std::string_view kTooMany = "Exceeded maximum number of background points";
constexpr std::string_view kPickMessage =
    "ENTER, L button=select background;  ESC, O button=process; D=delete; A=abort";
constexpr std::int32_t kRawDeleteCode = 339;
constexpr std::int32_t kCrossHalf = 10;

// Row order is part of the contract: PEAKS_BASELINE reads the extent, the function and the
// intensity choice as entries 0, 1 and 2 of the values and numbers.
constexpr std::array<ParamRow, 3> kEntries = {{
    {"$1", "Sliding bkg region", "Enter two-theta extent for the sliding background region (deg.)",
     "10.", kParamReal, kParamAsk | kParamRequired, 0.0F, 20.0F},
    {"$2", "Background function", "Enter 0=linear, 1=spline", "1", kParamReal, kParamRequired, 0.0F,
     1.0F},
    {"/INTENSITY", "Pick intensity (Y/N)",
     "\"Y\" selects 2T & I from crosshair cursor, \"N\" selects only 2T with line cursor.", "N",
     kParamTextYesNo, 0, 0.0F, 0.0F},
}};

struct Module {
    PeaksBaselineParams params;
    // While false, the next call of peaks_baseline_params refills the form from kEntries.
    bool made = false;
};
Module g_module;

std::size_t uz(std::int32_t i) { return static_cast<std::size_t>(i); }

// The header's count is held to 0..kRawMaxPoints, so the loops and spans built on it cannot run
// past that limit whatever the header says.
std::int32_t point_count(const RawTrace& t) {
    return std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
}

// Truncation held to a range every later sum stays inside.
std::int32_t trunc_px(double v) {
    // Converting a NaN or an infinity to an integer is undefined in C++, so such values become 0
    // before the cast.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -1.0e8, 1.0e8));
}

// The tool's state: the plot, the point list with its pixels, the cursor.
class Pick {
public:
    Pick(std::int32_t command_mode, std::int32_t function, std::int32_t pick_intensity)
        : mode_(command_mode), function_(function), cross_(pick_intensity != 0) {}

    StatusCode run(std::int32_t interactive, float extent);
    // The points the removal set to 0 (they fell below the background).
    std::int32_t clipped() const { return clipped_; }

private:
    // Maps a two-theta to a pixel column so that the last column, x0_ + w_ - 1, is the upper plot
    // limit. With xmin_ 10, xr_ 80 and w_ 401, x = 30 gives 20 * 400 / 80 = 100 columns right of
    // x0_. A range of 0 puts every x at x0_ instead of dividing by it.
    std::int32_t to_px(float x) const {
        if (xr_ == 0.0) return x0_;
        return x0_ + trunc_px((static_cast<double>(x) - xmin_) * (w_ - 1) / xr_);
    }
    // Rows count downwards, so the distance is taken from ymax_: the upper limit lands on y0_ and
    // the lower one on y0_ + h_ - 1.
    std::int32_t to_py(float y) const {
        if (yr_ == 0.0) return y0_;
        return y0_ + trunc_px((ymax_ - static_cast<double>(y)) * (h_ - 1) / yr_);
    }
    double plot_x(std::int32_t px) const {
        return w_ > 1 ? xmin_ + static_cast<double>(px - x0_) * xr_ / (w_ - 1) : xmin_;
    }
    // The plot limits may reach past the curve, so the result is held to the curve's own range.
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    float two_theta(std::int32_t px) const {
        const RawTrace& t = raw_trace();
        return static_cast<float>(std::clamp(plot_x(px), static_cast<double>(t.x_start),
                                             static_cast<double>(std::max(t.x_start, t.x_end))));
    }
    float background(std::int32_t px, std::int32_t py) const;
    // Refreshes the stored pixels of point j after its values change. Erase the segments that
    // touch j first: exclusive-or removes a line only when it is drawn again with the same end
    // pixels.
    void place(std::int32_t j) {
        px_[uz(j)] = to_px(x_[uz(j)]);
        py_[uz(j)] = to_py(y_[uz(j)]);
    }
    // One segment of the point list, drawn or erased (exclusive-or) in
    // graph plane 2.
    void segment(std::int32_t j) {
        // Segment j joins points j and j + 1, so 0..nb_ are valid. Callers pass j - 1 and j
        // without testing for the ends and rely on this return.
        if (j < 0 || j > nb_) return;
        V_SET_DRAW_MODE(1);
        V_SET_COLOR(V_GRAPH_COLOR_2());
        V_SET_WMASK(V_GRAPH_MASK_2());
        V_LINE(px_[uz(j)], py_[uz(j)], px_[uz(j + 1)], py_[uz(j + 1)]);
    }
    // The write mask limits the clearing to the given planes. Draw mode and mask stay changed
    // afterwards, so drawing that follows has to set its own.
    void clear_plane(std::int32_t mask) {
        V_SET_DRAW_MODE(0);
        V_SET_WMASK(mask);
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, 9999, 9999);
    }
    // Toggles the cursor: a second call at the same cx_ and cy_ removes it. Neither may change
    // while shown_ is true, or the old image stays on the plot; call erase_cursor before moving
    // it.
    void cursor() {
        V_SET_DRAW_MODE(1);
        V_SET_WMASK(-1);
        V_SET_COLOR(V_OVERLAY_COLOR());
        if (cross_) V_CROSS(cx_, cy_, kCrossHalf, kCrossHalf);
        else V_LINE(cx_, 0, cx_, std::max(0, ah_ - 1));
        shown_ = !shown_;
    }
    void erase_cursor() {
        if (shown_) cursor();
    }
    void readouts();
    // The plot rectangle is relative to the area, while the pointer works in screen coordinates,
    // hence the added ax_ and ay_.
    void confine() {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        EV_CLIP_POINTER(1, ax_ + x0_, ay_ + y0_, w_, h_);
    }
    // Puts the pointer at the lower left corner of the plot, the same place where run starts the
    // drawn cursor.
    void home() {
        EV_SET_POINTER(ax_ + x0_, ay_ + y0_ + h_ - 1);
        std::string m(kPickMessage);
        if (function_ == 1) m += "; V=view spline";
        CMD_SHOW_MESSAGE(m);
    }
    void select();
    void remove_nearest();
    void view();
    StatusCode process();

    std::int32_t mode_;
    std::int32_t function_;
    bool cross_;
    std::int32_t area_ = 0;
    // The area's rectangle on the screen; the next line holds the plot's rectangle inside that
    // area.
    std::int32_t ax_ = 0, ay_ = 0, aw_ = 0, ah_ = 0;
    std::int32_t x0_ = 0, y0_ = 0, w_ = 1, h_ = 1;
    // Lower x limit and x range, upper y limit and y range of the plot. A range of 0 marks an
    // unusable scale, which to_px and to_py test for.
    double xmin_ = 0.0, xr_ = 0.0, ymax_ = 0.0, yr_ = 0.0;
    // Counts the inner points only. The arrays hold nb_ + 2 entries: 0 and nb_ + 1 are the end
    // points, 1..nb_ the inner ones, ordered from left to right.
    std::int32_t nb_ = 0;
    std::int32_t clipped_ = 0;
    std::array<float, kBaselineSlots> x_{}, y_{};
    std::array<std::int32_t, kBaselineSlots> px_{}, py_{};
    std::int32_t cx_ = 0, cy_ = 0;  // cursor in the area
    bool shown_ = false;
    bool fresh_ = true;
    std::int32_t line_ = 1;
};

// With the cross, the intensity is read from the cursor's row, the inverse of to_py. With the line
// cursor it is the lowest of the data points nearest to columns px - 1, px and px + 1, which keeps
// a single high point from lifting the background.
float Pick::background(std::int32_t px, std::int32_t py) const {
    const RawTrace& t = raw_trace();
    if (cross_) {
        if (h_ <= 1) return static_cast<float>(ymax_);
        return static_cast<float>(ymax_ - static_cast<double>(py - y0_) * yr_ / (h_ - 1));
    }
    const std::int32_t n = point_count(t);
    if (n < 1) return 0.0F;
    float v = 0.0F;
    for (std::int32_t p = px - 1; p <= px + 1; ++p) {
        std::int32_t k = 1;
        if (t.x_step != 0.0F) {
            // Nearest data point, counted from 1: with x_start 10 and x_step 0.5, a column at 12
            // gives q = 4 and k = 5, that is intensities[4]. Columns outside the curve end up on
            // its first or last point through the clamp below.
            const double q = std::round((plot_x(p) - t.x_start) / t.x_step);
            k = std::isfinite(q) ? static_cast<std::int32_t>(std::clamp(q, 0.0, 1.0e6)) + 1 : 1;
        }
        k = std::clamp(k, 1, n);
        const float value = t.intensities[uz(k - 1)];
        v = p == px - 1 ? value : std::min(v, value);
    }
    return v;
}

void Pick::readouts() {
    if (cursor_panel_open(fresh_) != 0) return;
    READOUT_REAL("TwoTheta", two_theta(cx_), 0, 1);
    READOUT_REAL("Backgrnd", background(cx_, cy_), 0, line_ + 1);
    V_POP();
    StatusCode st = 0;
    // Makes the plot area current again, because the cursor and the segments are drawn in its
    // coordinates.
    WIN_SELECT(area_, st);
}

// Finds the first point at or right of the cursor, then either changes that point or inserts a new
// one before it. With points at columns 100, 200 and 300, a click at 150 inserts at index 1, one
// at 200 replaces the middle point, and one at 50 or 350 changes only the intensity of the nearer
// end point.
void Pick::select() {
    // Below this limit the shift further down writes index nb_ + 2 at most, so kBaselineSlots must
    // be at least kBaselineMaxPoints + 2.
    if (nb_ >= kBaselineMaxPoints) {
        MSG_REPORT_ERROR(-1, kTooMany);
        return;
    }
    const float tt = two_theta(cx_);
    const float v = background(cx_, cy_);
    std::int32_t j = 0;
    while (j <= nb_ + 1 && px_[uz(j)] < cx_) ++j;
    // Beyond the right end point: that end point.
    if (j > nb_ + 1) j = nb_ + 1;
    const bool end_point = j == 0 || j == nb_ + 1;
    if (px_[uz(j)] == cx_ || j == 0 || (end_point && cx_ > px_[uz(j)])) {
        // Drawn with the old pixels, these two calls erase the lines; the same two calls after
        // place draw the moved ones.
        segment(j - 1);
        segment(j);
        // End points keep their place at the curve's ends.
        if (!end_point) x_[uz(j)] = tt;
        y_[uz(j)] = v;
        place(j);
        segment(j - 1);
        segment(j);
        return;
    }
    // The one line that the new point splits in two. It has to be erased before the shift
    // overwrites its end pixels.
    segment(j - 1);
    // Runs from the right end downwards so that each entry is copied before it is overwritten.
    for (std::int32_t k = nb_ + 1; k >= j; --k) {
        x_[uz(k + 1)] = x_[uz(k)];
        y_[uz(k + 1)] = y_[uz(k)];
        px_[uz(k + 1)] = px_[uz(k)];
        py_[uz(k + 1)] = py_[uz(k)];
    }
    ++nb_;
    x_[uz(j)] = tt;
    y_[uz(j)] = v;
    place(j);
    segment(j - 1);
    segment(j);
}

// Nearest means nearest by column; the row does not count, and on a tie the left point wins. An
// inner point is taken out and the gap closed, but an end point must remain, so it takes the
// intensity of its neighbour instead.
void Pick::remove_nearest() {
    std::int32_t j = 0;
    for (std::int32_t k = 1; k <= nb_ + 1; ++k)
        if (std::abs(px_[uz(k)] - cx_) < std::abs(px_[uz(j)] - cx_)) j = k;
    segment(j - 1);
    segment(j);
    if (j == 0 || j == nb_ + 1) {
        // Without inner points the neighbour is the other end point: nb_ = 0 gives 1 for the left
        // end and 0 for the right one.
        const std::int32_t inner = j == 0 ? 1 : nb_;
        y_[uz(j)] = y_[uz(inner)];
        place(j);
        segment(j - 1);
        segment(j);
        return;
    }
    for (std::int32_t k = j; k <= nb_; ++k) {
        x_[uz(k)] = x_[uz(k + 1)];
        y_[uz(k)] = y_[uz(k + 1)];
        px_[uz(k)] = px_[uz(k + 1)];
        py_[uz(k)] = py_[uz(k + 1)];
    }
    --nb_;
    // The points have moved down, so this draws the single line from j - 1 to the former j + 1 in
    // place of the two erased.
    segment(j - 1);
}

// Computes the background without applying it, so the intensities stay as they are. It is drawn in
// plane 1, apart from the point list in plane 2, and replaces the previous view.
void Pick::view() {
    BASELINE_SUBTRACT(function_, 0, nb_, x_, y_);
    const RawTrace& t = raw_trace();
    clear_plane(V_GRAPH_MASK_N(1));
    V_SET_DRAW_MODE(0);
    V_SET_COLOR(V_GRAPH_COLOR_N(1));
    V_SET_WMASK(V_GRAPH_MASK_N(1));
    PLT_POLYLINE(t.x_start, t.x_step, t.companion, point_count(t));
}

StatusCode Pick::process() {
    erase_cursor();
    // Must come before the axes are drawn: it sets the extremes of the reduced curve and of the
    // background, from which the axis limits below are taken.
    clipped_ = BASELINE_SUBTRACT(function_, 1, nb_, x_, y_);
    const RawTrace& t = raw_trace();
    StatusCode status =
        TRACE_DRAW_AXES(mode_, area_, t.x_start, t.x_end, std::min(t.y_min, t.companion_min),
                        std::max(t.y_max, t.companion_max));
    if (status != 0) return status;
    WIN_SELECT(area_, status);
    if (status != 0) return status;
    peak_plot_plane_2();
    PLT_POLYLINE(t.x_start, t.x_step, t.companion, point_count(t));
    return 0;
}

// Sets up the scales, finds the starting points, lets the operator edit them if interactive, then
// subtracts. Inside the event loop, abort is the one way out that skips the subtraction.
StatusCode Pick::run(std::int32_t interactive, float extent) {
    const RawTrace& t = raw_trace();
    area_ = t.plot_window;
    StatusCode status = 0;
    WIN_SELECT(area_, status);
    if (status != 0) return status;
    PLT_GET_AREA(x0_, y0_, w_, h_);
    w_ = std::max(1, w_);
    h_ = std::max(1, h_);
    WIN_AREA_RECT(area_, ax_, ay_, aw_, ah_, status);
    // A failure to get the area's rectangle does not end the tool.
    status = 0;
    xmin_ = t.plot_limits[0];
    xr_ = static_cast<double>(t.plot_limits[1]) - t.plot_limits[0];
    ymax_ = t.plot_limits[3];
    yr_ = static_cast<double>(t.plot_limits[3]) - t.plot_limits[2];
    // Limits that are not finite are turned into the range 0, the case the pixel conversions
    // handle.
    if (!std::isfinite(xr_)) xr_ = 0.0;
    if (!std::isfinite(yr_)) yr_ = 0.0;
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    line_ = std::max(1, th + td);
    confine();

    BASELINE_AUTO_POINTS(extent, x_, y_, nb_);
    if (DBG_LEVEL() >= 1) {
        std::string s = "Base: " + std::to_string(nb_);
        char buf[48];
        for (std::int32_t j = 1; j <= nb_; ++j) {
            std::snprintf(buf, sizeof buf, " %g %g", static_cast<double>(x_[uz(j)]),
                          static_cast<double>(y_[uz(j)]));
            s += buf;
        }
        ERR_CONSOLE_LINE(s);
    }
    // Needs the scales set above and the points just found; the segments are drawn from these
    // pixels.
    for (std::int32_t j = 0; j <= nb_ + 1; ++j) place(j);
    // Lines left from an earlier run must go first, since exclusive-or drawing over them would
    // erase instead of draw.
    if (V_NO_PALETTE() != 0) {
        SCR_REDRAW(0);
        WIN_SELECT(area_, status);
        status = 0;
    } else {
        clear_plane(V_GRAPH_MASK_2());
    }
    for (std::int32_t j = 0; j <= nb_; ++j) segment(j);

    bool processing = interactive == 0;
    if (!processing) {
        home();
        cx_ = x0_;
        cy_ = y0_ + h_ - 1;
        cursor();
        readouts();
    }
    std::int32_t ex = ax_ + cx_, ey = ay_ + cy_;
    while (!processing) {
        std::int32_t type = 0, code = 0, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        if (CMD_CHECK_INTERRUPT() != 0) {
            processing = true;
        } else if (type == kEventButtonUp) {
            // A release with bit 0 of the code set picks a point; any other button ends the
            // picking.
            if ((code & 1) != 0) select();
            else processing = true;
        } else if (type == kEventKey) {
            if (code == 'D' || code == 'd' || code == kRawDeleteCode) {
                remove_nearest();
            } else if (code == 'V' || code == 'v') {
                view();
            } else if (code == 'A' || code == 'a') {
                erase_cursor();
                // A view may have filled the companion array and set its flag, so the flag is
                // dropped along with the drawn background.
                raw_trace().companion_present = 0;
                clear_plane(V_GRAPH_MASK_2() | V_GRAPH_MASK_N(1));
                return cursor_track_end(0);
            } else if (code == kKeyPrint) {
                confine();
                home();
            }
        } else if (type == kEventMouseMove) {
            // Event positions are screen coordinates; the cursor is kept relative to the area.
            // Moves that leave it in place cause no redraw.
            const std::int32_t nx = ex - ax_, ny = ey - ay_;
            if (nx != cx_ || ny != cy_) {
                erase_cursor();
                cx_ = nx;
                cy_ = ny;
                cursor();
                readouts();
            }
        }
    }
    return cursor_track_end(process());
}

}  // namespace

PeaksBaselineParams& peaks_baseline_params() {
    if (!g_module.made) {
        param_table_fill(g_module.params, kEntries);
        g_module.made = true;
    }
    return g_module.params;
}

// Only the flag is dropped. The values stay until the next peaks_baseline_params call refills the
// same object, so references to it remain valid.
void peaks_baseline_reset() { g_module.made = false; }

// Each text has to begin with its number, because PEAKS_BASELINE keeps just the first two
// characters of the field.
std::int32_t PEAKS_BASELINE_CHOICES() {
    WINPRM_ADD_CHOICE(2, "0 = linear");
    WINPRM_ADD_CHOICE(2, "1 = spline");
    return 0;
}

StatusCode PEAKS_BASELINE(std::int32_t command_mode) {
    if ((raw_trace().present & 1) == 0) {
        CMD_SET_ERROR("error - no data to remove baseline");
        return -1;
    }
    PeaksBaselineParams& p = peaks_baseline_params();
    CMD_FRAME_PATTERN(" ");
    CMD_SET_DIALOG_TITLE("PEAKS /BASELINE");
    static constexpr std::array<std::int32_t, 3> kRows = {0, 1, 2};
    static constexpr std::array<std::int32_t, 3> kStyles = {2, 4, 1};
    static constexpr std::array<std::int32_t, 3> kWidths = {0, 0, 0};
    const ParamLayout layout{kRows, kStyles, kWidths, {}};
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, layout, 60, PEAKS_BASELINE_CHOICES, status);
    if (status != 0) return status;
    // A picked "1 = spline" keeps its number.
    const std::string function_text(p.values[1].view().substr(0, 2));
    // For "1 = spline" the kept text is "1 ". Storing it back makes the recorded command carry the
    // number instead of the whole choice.
    p.values[1].set(function_text);
    p.numbers[1] = param_initial_number(p.values[1].view());
    const float extent = p.numbers[0];
    // Clamped and then rounded, so the result is exactly 0 or 1: 0.4 gives linear, 0.5 gives
    // spline.
    const std::int32_t function = std::lround(std::clamp(p.numbers[1], 0.0F, 1.0F)) != 0 ? 1 : 0;
    const std::int32_t pick = curve::begins(curve::trimmed(p.values[2].view()), "Y") ? 1 : 0;
    const std::int32_t interactive = p.given[0] == 0 ? 1 : 0;
    status = BASELINE_PICK(command_mode, interactive, extent, function, pick);
    if (status == 0) CMD_RECORD_COMMAND("PEAKS /BASELINE", 3, p.names, p.values, p.flags);
    return status;
}

StatusCode BASELINE_PICK(std::int32_t command_mode, std::int32_t interactive, float extent,
                         std::int32_t function, std::int32_t pick_intensity) {
    if (raw_trace().plot_window == 0) {
        CMD_SET_ERROR(raw_trace_not_plotted("PEAKS /LOAD $DATA"));
        return -1;
    }
    // The tool changes the drawing mode, colour and write mask as it goes;
    // whatever it ends on, the caller gets its own back.
    V_PUSH();
    Pick pick(command_mode, function, pick_intensity);
    const StatusCode status = pick.run(interactive, extent);
    V_POP();
    if (status == 0 && pick.clipped() > 0)
        CMD_SHOW_NOTICE("Background removed: " + std::to_string(pick.clipped()) + " of " +
                        std::to_string(point_count(raw_trace())) +
                        " points fell below it and were set to 0");
    return status;
}

void BASELINE_AUTO_POINTS(float extent, std::span<float> x, std::span<float> y, std::int32_t& nb) {
    const RawTrace& t = raw_trace();
    const std::span<const float> values(t.intensities.data(), uz(point_count(t)));
    if (baseline_auto_points(values, t.x_start, t.x_end, t.x_step, extent, x, y, nb))
        MSG_REPORT_ERROR(-1, kTooMany);
}

std::int32_t BASELINE_SUBTRACT(std::int32_t function, std::int32_t apply, std::int32_t nb,
                               std::span<const float> x, std::span<const float> y) {
    RawTrace& t = raw_trace();
    const std::int32_t n = point_count(t);
    // A view onto the curve's own companion array, so baseline_background writes its result
    // straight into the curve.
    const std::span<float> background(t.companion.data(), uz(n));
    baseline_background(function, nb, x, y, t.x_start, t.x_step, background);
    std::int32_t clipped = 0;
    if (apply == 1) {
        for (std::int32_t i = 0; i < n; ++i) {
            const float net = t.intensities[uz(i)] - background[uz(i)];
            // An intensity of 12 over a background of 15 gives -3, which is counted and stored as
            // 0. A net of exactly 0 is not counted.
            if (net < 0.0F) ++clipped;
            t.intensities[uz(i)] = std::max(net, 0.0F);
        }
        RAW_APPEND_COMMENT(t, "Backgound removed.");
    }
    // Set even when nothing is applied, which is why aborting the pick tool has to clear it.
    t.companion_present = -1;
    // Comes last so that the extremes describe the intensities after the subtraction.
    raw_curve_extrema(t, n);
    return clipped;
}

// Saving and loading both go through peaks_baseline_params, so the table is filled with the form's
// defaults before either one touches it.
StatusCode PEAKS_BASELINE_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_baseline_params()); }
StatusCode PEAKS_BASELINE_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_baseline_params()); }

}  // namespace drav
