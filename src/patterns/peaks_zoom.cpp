// PEAKS /ZOOM: the form and the rubber box.
#include "patterns/peaks_zoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "display/cursors_cmd.h"
#include "frames/integrate_geometry.h"
#include "patterns/curve_axis_form.h"
#include "patterns/curve_params.h"
#include "patterns/peak_fit_traces.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Returned when the user quits or interrupts the box. PEAKS_ZOOM passes it on before it writes
// back limits or records a command.
constexpr StatusCode kQuit = 1029;

// The order is fixed: the code below uses entries 0 to 3 as left, right, minimum and maximum, and
// entry 4 as /RESTORE.
constexpr std::array<ParamRow, 5> kEntries = {{
    {"$1", "Zoom 2T-left", "Enter two-theta start", "0.0", kParamReal, kParamAsk | kParamRequired,
     -360.0F, 359.0F},
    {"$2", "Zoom 2T-right", "Enter two-theta end", "180.0", kParamReal,
     kParamAsk | kParamRequired, -359.0F, 360.0F},
    {"$3", "Zoom I-min", "Enter intensity minimum", "0.0", kParamReal, kParamAsk | kParamRequired,
     0.0F, 1.0e11F},
    {"$4", "Zoom I-max", "Enter intensity maximum", "100.0", kParamReal,
     kParamAsk | kParamRequired, 1.0F, 1.0e11F},
    {"/RESTORE", "Restore (Y/N)", "Enter \"Y\" to restore to full axes", "N", kParamTextYesNo, 0,
     0.0F, 0.0F},
}};

// The x entries on a curve in pixels (limits added to the curve's).
constexpr std::array<ParamRow, 2> kPixelEntries = {{
    {"$1", "Zoom pixel left", "Enter pixel start", "", kParamReal, 0, 0.0F, -1.0F},
    {"$2", "Zoom pixel right", "Enter pixel end", "", kParamReal, 0, 1.0F, 0.0F},
}};

struct Module {
    PeaksZoomParams params;
    bool made = false;
};
Module g_module;

// Both conditions are needed: a curve can be in memory without having been drawn, and then there
// is no plot rectangle to put a box on.
bool curve_plotted() {
    const RawTrace& t = raw_trace();
    return (t.present & 1) != 0 && t.plot_window > 0;
}

// The box on the plot and its conversions.  A plot range of zero (or a
// plot without width or height) maps the box onto the whole plot area.
struct Box {
    // Pointer events come in client pixels, while drawing is relative to the area. The origin ax,
    // ay converts between the two.
    std::int32_t ax = 0, ay = 0;                  // the area's origin (client pixels)
    std::int32_t x0 = 0, y0 = 0, w = 1, h = 1;    // the plot rectangle in the area
    // Only the lower x limit and the upper y limit are kept with the ranges, because columns count
    // from the left edge and rows from the top.
    double xmin = 0.0, xr = 0.0, ymax = 0.0, yr = 0.0;
    std::int32_t bx = 0, by = 0, bw = 0, bh = 0;  // the box in the area
    std::int32_t line = 1;
    bool fresh = true;
    // Tells whether the box is on the screen at the moment. It flips with each XOR drawing, so
    // erase() can't draw a box that isn't there.
    bool shown = false;

    // With a plot 400 pixels wide from 20 to 120, limits of 30 and 50 give bx = x0 + 10 * 400 /
    // 100 = x0 + 40 and bw = 20 * 400 / 100 = 80.
    void place(float left, float right, float minimum, float maximum) {
        if (xr != 0.0) {
            bx = x0 + round_int((left - xmin) * w / xr, -1.0e8, 1.0e8);
            // One operand is widened first, so the difference is taken in double precision.
            bw = round_int((static_cast<double>(right) - left) * w / xr, -1.0e8, 1.0e8);
        } else {
            bx = x0;
            bw = w;
        }
        if (yr != 0.0) {
            by = y0 + round_int((ymax - maximum) * h / yr, -1.0e8, 1.0e8);
            bh = round_int((static_cast<double>(maximum) - minimum) * h / yr, -1.0e8, 1.0e8);
        } else {
            by = y0;
            bh = h;
        }
    }
    // The inverse of place(): 40 pixels right of x0 in that 400-pixel plot gives 20 + 40 * 100 /
    // 400 = 30. The result is then snapped with a step of 0.1 within the limits of the curve's
    // axis.
    float two_theta(std::int32_t px) const {
        const double v = xmin + static_cast<double>(px - x0) * xr / w;
        const RawXLimits l = raw_x_limits(raw_trace());
        return INTEGRATE_SNAP_TO_STEP(static_cast<float>(v), l.low, l.high, 0.1F);
    }
    float intensity(std::int32_t py) const {
        // Rows grow downwards, so the offset is taken off the maximum.
        const double v = ymax - static_cast<double>(py - y0) * yr / h;
        // The value is clamped in double precision before the cast, which keeps it within the
        // range of a float.
        return INTEGRATE_SNAP_TO_STEP(static_cast<float>(std::clamp(v, -1.0e11, 1.0e11)), -1.0e10F,
                                      1.0e10F, 0.1F);
    }
    // by is the top edge of the box and so gives the maximum. The minimum comes from the bottom
    // edge, by + bh.
    void read(float& left, float& right, float& minimum, float& maximum) const {
        left = two_theta(bx);
        right = two_theta(bx + bw);
        maximum = intensity(by);
        minimum = intensity(by + bh);
    }
    // XOR in the overlay colour: drawing twice erases.
    void draw() {
        V_SET_DRAW_MODE(1);
        V_SET_COLOR(V_OVERLAY_COLOR());
        V_RECT(bx, by, bw, bh);
        shown = !shown;
    }
    // Calling this without a box on screen does nothing, so it can be used on any way out.
    void erase() {
        if (shown) draw();
    }
    // Typed limits: shown as typed rather than read back from the box.
    const std::array<float, 4>* typed = nullptr;
    void readouts() {
        float l = 0.0F, r = 0.0F, lo = 0.0F, hi = 0.0F;
        read(l, r, lo, hi);
        // Reading typed limits back from the box would round them to whole pixels and to steps of
        // 0.1. The array pointed to must outlive the box and holds left, right, minimum, maximum.
        if (typed != nullptr) {
            l = (*typed)[0];
            r = (*typed)[1];
            lo = (*typed)[2];
            hi = (*typed)[3];
        }
        // Returning here skips V_POP, which belongs to a panel that was opened.
        if (cursor_panel_open(fresh) != 0) return;
        V_TEXT(0, 1, raw_x_in_pixels(raw_trace().axis_kind) ? "Pixel range" : "Two-theta range", -1,
               1);
        READOUT_REAL("Begin   ", l, 0, line + 1);
        READOUT_REAL("End     ", r, 0, 2 * line + 1);
        V_TEXT(0, 4 * line + 1, "Intensity range", -1, 1);
        READOUT_REAL("Minimum ", lo, 0, 5 * line + 1);
        READOUT_REAL("Maximum ", hi, 0, 6 * line + 1);
        V_POP();
    }
};

}  // namespace

// Fills in the defaults on first use, or on the first use after peaks_zoom_reset(). Otherwise the
// table keeps the limits of the last zoom.
PeaksZoomParams& peaks_zoom_params() {
    if (!g_module.made) {
        param_table_fill(g_module.params, kEntries);
        g_module.made = true;
    }
    return g_module.params;
}

void peaks_zoom_reset() { g_module.made = false; }

StatusCode PEAKS_ZOOM(std::int32_t command_mode) {
    if (!curve_plotted()) {
        CMD_SET_ERROR(raw_trace_not_plotted("PEAKS /LOAD $DATA"));
        return -1;
    }
    PeaksZoomParams& p = peaks_zoom_params();
    // /RESTORE starts from "N" on every call. Otherwise the "Y" of an earlier restore would apply
    // to this zoom too.
    p.values[4].set("N");
    p.numbers[4] = 0.0F;
    CMD_SET_DIALOG_TITLE("PEAKS /ZOOM options");
    // The first two rows are matched to the curve's axis before the plot's limits are put in:
    // degrees or pixels decides their prompts and ranges.
    param_entries_on_curve_axis(p, 0, std::span(kEntries).first(2), kPixelEntries);
    // Asked for, the limits are offered from the plot on screen.
    zoom_entries_from_plot(p, 0, raw_trace().plot_limits);
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    // Limits given high before low are taken in order.
    float left = std::min(p.numbers[0], p.numbers[1]);
    float right = std::max(p.numbers[0], p.numbers[1]);
    float minimum = std::min(p.numbers[2], p.numbers[3]);
    float maximum = std::max(p.numbers[2], p.numbers[3]);
    std::int32_t restore = curve::begins(curve::trimmed(p.values[4].view()), "Y") ? 1 : 0;
    // Typed limits draw at once: a range of one value is no plot.
    if (p.given[0] != 0 && restore == 0 && (left == right || minimum == maximum)) {
        // The x limits are reported first. If both pairs are equal, the message names left and
        // right only.
        const bool x = left == right;
        CMD_SET_ERROR(std::string(x ? "Zoom left and right are both " : "Zoom minimum and maximum are both ") +
                      str_real_text(x ? left : minimum) + ": a zoom needs two different limits");
        return -1;
    }
    WIN_SELECT(raw_trace().plot_window, status);
    if (status != 0) return status;
    // The mouse is used when the left limit was not given on the command line. Limits and restore
    // are passed by reference and come back as drawn.
    status = PEAKS_ZOOM_MOUSE(command_mode, left, right, minimum, maximum, p.given[0] == 0 ? 1 : 0,
                              restore);
    if (status != 0) return status;
    // The limits actually drawn go back into the form, so the command recorded below holds the
    // result of a drag or a restore and not what the form offered.
    const std::array<float, 4> limits{left, right, minimum, maximum};
    for (std::size_t i = 0; i < 4; ++i) {
        p.numbers[i] = limits[i];
        p.values[i].set(readout_fixed(limits[i], 10, 3));
        STR_LEFT_JUSTIFY(p.values[i].span());
    }
    p.values[4].set(restore != 0 ? "Y" : "N");
    p.numbers[4] = restore != 0 ? 1.0F : 0.0F;
    CMD_SHOW_MESSAGE(" ");
    CMD_RECORD_COMMAND("PEAKS /ZOOM", 5, p.names, p.values, p.flags);
    return 0;
}

StatusCode PEAKS_ZOOM_MOUSE(std::int32_t command_mode, float& left, float& right, float& minimum,
                            float& maximum, std::int32_t mouse, std::int32_t& restore) {
    // Tested again here because this function can be called without going through PEAKS_ZOOM.
    if (!curve_plotted()) {
        CMD_SET_ERROR(raw_trace_not_plotted("PEAKS /LOAD $DATA"));
        return -1;
    }
    const RawTrace& t = raw_trace();
    const std::int32_t area = t.plot_window;
    StatusCode status = 0;
    WIN_SELECT(area, status);
    if (status != 0) return status;
    Box b;
    PLT_GET_AREA(b.x0, b.y0, b.w, b.h);
    // Width and height are divisors when pixels are turned back into values, so they must not be
    // 0.
    b.w = std::max(1, b.w);
    b.h = std::max(1, b.h);
    float pxmin = 0.0F, pymin = 0.0F, pxmax = 0.0F, pymax = 0.0F;
    PLT_GET_RANGE(pxmin, pymin, pxmax, pymax);
    b.xmin = pxmin;
    b.xr = static_cast<double>(pxmax) - pxmin;
    b.ymax = pymax;
    b.yr = static_cast<double>(pymax) - pymin;
    // An infinite or undefined range is treated like a range of zero, and place() then puts the
    // box over the whole plot area.
    if (!std::isfinite(b.xr)) b.xr = 0.0;
    if (!std::isfinite(b.yr)) b.yr = 0.0;
    std::int32_t aw = 0, ah = 0;
    WIN_AREA_RECT(area, b.ax, b.ay, aw, ah, status);
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    b.line = std::max(1, th + td);
    status = 0;

    std::int32_t phase = 1;
    // The old clip is released before the new one is set. The pointer is held to the plot
    // rectangle, in client pixels.
    const auto confine = [&] {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        EV_CLIP_POINTER(1, b.ax + b.x0, b.ay + b.y0, b.w, b.h);
    };
    // The pointer on the corner of the phase, with its message.
    const auto corner = [&] {
        // Phase 1 moves the upper left corner and phase 2 the lower right one.
        if (phase == 1) EV_SET_POINTER(b.ax + b.bx, b.ay + b.by);
        else EV_SET_POINTER(b.ax + b.bx + b.bw, b.ay + b.by + b.bh);
        CMD_SHOW_MESSAGE(phase == 1 ? kZoomUpperLeftMessage : kZoomLowerRightMessage);
    };
    if (mouse != 0) confine();

    // With restore already set there is no box at all: the code goes straight to the redraw with
    // the curve's full range.
    bool accepted = restore != 0;
    const std::array<float, 4> given{left, right, minimum, maximum};
    if (mouse == 0) b.typed = &given;
    if (!accepted) {
        b.place(left, right, minimum, maximum);
        b.draw();
        b.readouts();
        // With the mouse, the pointer starts on the upper left corner. Typed limits show the box
        // once and are accepted without waiting for an event.
        if (mouse != 0) corner();
        else accepted = true;
    }
    while (!accepted && status == 0) {
        std::int32_t type = 0, code = 0, ex = 0, ey = 0, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        // The interrupt is tested before the event is looked at, so a break wins over a click that
        // arrives with it.
        if (CMD_CHECK_INTERRUPT() != 0) {
            status = kQuit;
        } else if (type == kEventButtonUp) {
            // An odd code fixes the corner and an even one quits. The first odd code moves on to
            // the lower right corner, the second accepts the box.
            if ((code & 1) == 0) {
                status = kQuit;
            } else if (phase == 1) {
                phase = 2;
                corner();
            } else {
                accepted = true;
            }
        } else if (type == kEventKey && (code == 'R' || code == 'r')) {
            restore = 1;
            accepted = true;
        } else if (type == kEventKey && code == kKeyPrint) {
            confine();
            corner();
        } else if (type == kEventMouseMove) {
            // The old box must go before its coordinates change. XOR erases only when exactly the
            // same rectangle is drawn again.
            b.erase();
            const std::int32_t px = ex - b.ax, py = ey - b.ay;
            if (phase == 1) {
                // The lower right corner stays put, so width and height are recomputed from it.
                // With that corner at column 200 and the pointer at 199, bx becomes 198: the box
                // is never narrower than 2 pixels.
                const std::int32_t rx = b.bx + b.bw, ry = b.by + b.bh;
                b.bx = std::min(px, rx - 2);
                b.by = std::min(py, ry - 2);
                b.bw = rx - b.bx;
                b.bh = ry - b.by;
            } else {
                b.bw = std::max(2, px - b.bx);
                b.bh = std::max(2, py - b.by);
            }
            b.draw();
            TIME_SLEEP(0.05F);
            EV_FLUSH();
            b.readouts();
        }
    }
    // Reached after quitting as well, so no box is left on the plot.
    b.erase();
    if (accepted) {
        if (restore != 0) {
            // A restore takes the curve's whole x range and its stored intensity extremes,
            // whatever the box showed.
            left = t.x_start;
            right = t.x_end;
            minimum = t.y_min;
            maximum = t.y_max;
        } else if (mouse != 0) {
            // Only a dragged box is read back. Typed limits keep their exact values.
            b.read(left, right, minimum, maximum);
        }
        // Typed limits are drawn as typed.
        status = TRACE_DRAW_AXES(command_mode, area, left, right, minimum, maximum);
        // The fitted profiles come back over the zoomed curve.
        if (status == 0) {
            // The window is selected again before the fitted profiles are drawn over the new axes.
            WIN_SELECT(area, status);
            if (status == 0) peak_fit_traces_draw(left, right, minimum, maximum);
        }
    }
    return cursor_track_end(status);
}

StatusCode PEAKS_ZOOM_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_zoom_params()); }
StatusCode PEAKS_ZOOM_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_zoom_params()); }

}  // namespace drav
