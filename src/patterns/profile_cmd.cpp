// PROFILE: background placement on the plotted curve and lineshape storage.
#include "patterns/profile_cmd.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "display/cursors_cmd.h"
#include "frames/integrate_geometry.h"
#include "patterns/curve_axis_form.h"
#include "patterns/curve_params.h"
#include "patterns/peak_shapes.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Returned when no curve is plotted, and also when the plot's x range is zero or not finite or the
// plot is under 3 pixels wide or high.
constexpr StatusCode kNoData = 1025;
constexpr StatusCode kInterrupted = 1029;
constexpr std::string_view kTitle = "MURLO profile shape for PEAKS co";

// Row order matters: PROFILE_NEW reads entry 0 as the file and entries 1 to 4 as the window
// limits, and writes the placed limits back to the same slots. kNewPixelEntries must match rows 1
// to 4 one for one, because it is passed alongside them for the curve's axis.
constexpr std::array<ParamRow, 5> kNewEntries = {{
    {"$1", "Calibration file", "Enter calibration file to store profile lineshapes",
     "profile.pro", kParamInputFile, kParamAsk, 0.0F, 0.0F},
    {"$2", "Start low bkgd", "Enter starting two-theta for low background", "25.00", kParamReal,
     kParamRequired, -360.0F, 360.0F},
    {"$3", "End low bkgd", "Enter ending two-theta for low background", "25.10", kParamReal,
     kParamRequired, -360.0F, 360.0F},
    {"$4", "Start high bkgd", "Enter starting two-theta for high background", "26.90",
     kParamReal, kParamRequired, -360.0F, 360.0F},
    {"$5", "End high bkgd", "Enter ending two-theta for high background", "27.00", kParamReal,
     kParamRequired, -360.0F, 360.0F},
}};

// The background entries on a curve in pixels (limits: the curve's).
constexpr std::array<ParamRow, 4> kNewPixelEntries = {{
    {"$2", "Start low bkgd", "Enter starting pixel for low background", "", kParamReal, 0, 0.0F,
     0.0F},
    {"$3", "End low bkgd", "Enter ending pixel for low background", "", kParamReal, 0, 0.0F, 0.0F},
    {"$4", "Start high bkgd", "Enter starting pixel for high background", "", kParamReal, 0, 0.0F,
     0.0F},
    {"$5", "End high bkgd", "Enter ending pixel for high background", "", kParamReal, 0, 0.0F,
     0.0F},
}};

// The range is entered as a real number and rounded to an integer in PROFILE_DELETE, so "2.0"
// removes range 2.
constexpr std::array<ParamRow, 2> kDeleteEntries = {{
    {"$1", "Calibration file", "Enter calibration file to delete a profile lineshape",
     "profile.pro", kParamInputFile, kParamAsk, 0.0F, 0.0F},
    {"$2", "Range", "Enter range to delete (profiles are in ascending 2-theta order)", "1.0",
     kParamReal, kParamRequired, 1.0F, 99.0F},
}};

// PROFILE_MENU switches on the position in this table counted from 1, so moving or inserting a row
// means changing its cases too. Exit, row 1, falls to the default case.
constexpr std::array<OptionMenuRow, 4> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/NEW", "New", "Create new profile file"},
    {"/ADD", "Add", "Add a profile to an existing profile file"},
    {"/DELETE", "Delete", "Delete a profile from an existing profile file"},
}};

// The forms are filled on first use, not at start-up; made records that this has happened, so
// values left from an earlier run survive until profile_cmd_reset clears it.
struct Module {
    ProfileNewParams new_params;
    ProfileDeleteParams delete_params;
    bool made = false;
};
Module g_module;

void make() {
    if (g_module.made) return;
    param_table_fill(g_module.new_params, kNewEntries);
    param_table_fill(g_module.delete_params, kDeleteEntries);
    g_module.made = true;
}

OptionMenu& menu() {
    static OptionMenu m = option_menu_make("PROFILE", kOptions);
    return m;
}

// Is a curve plotted, with a plot of some width?
bool curve_plotted() {
    const RawTrace& t = raw_trace();
    return (t.present & 1) != 0 && t.plot_window > 0;
}

// The four background lines on the plot and the tool's drawing.
struct Placement {
    std::int32_t area = 0;
    std::int32_t ax = 0, ay = 0;          // the area's origin (client pixels)
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;  // the plot rectangle in the area
    float xmin = 0.0F, xmax = 0.0F;
    float step = 0.0F;
    // Both arrays run low start, low end, high start, high end. col is e mapped to columns of the
    // area and has to stay in ascending order, since dragging, spreading and drawing all compare a
    // line with its neighbours.
    std::array<float, 4> e{};
    std::array<std::int32_t, 4> col{};
    std::int32_t line = 1;                // readout line height
    bool fresh = true;

    // A line may stand from one pixel inside the left edge to x0 + w - 1; both ends are inclusive.
    std::int32_t lo() const { return x0 + 1; }
    std::int32_t hi() const { return x0 + w - 1; }
    std::int32_t column_of(float v) const {
        // With x0 = 50, w = 400 and a range of 20 to 30, the value 25 lies 200 pixels in and gets
        // column 250. A value off the plot is held at lo() or hi(), so its line stays visible
        // while e keeps the real value. The range must not be zero, which PROFILE_PLACE_BACKGROUND
        // checks beforehand.
        const double c = x0 + round_int((static_cast<double>(v) - xmin) * w / (static_cast<double>(xmax) - xmin), -1.0e9, 1.0e9);
        return std::clamp(static_cast<std::int32_t>(c), lo(), hi());
    }
    float value_of(std::int32_t c) const {
        // The inverse of column_of: with the numbers used there, column 250 gives 20 + 200 * 10 /
        // 400 = 25. The result is then snapped using the curve's own limits and step, so it can
        // differ slightly from the column's exact value.
        const double v = xmin + static_cast<double>(c - x0) * (static_cast<double>(xmax) - xmin) / w;
        const RawXLimits l = raw_x_limits(raw_trace());
        return INTEGRATE_SNAP_TO_STEP(static_cast<float>(v), l.low, l.high, step);
    }
    // XOR: drawing twice erases.  A line on the column of the one before is
    // not drawn again.
    void draw() const {
        V_PUSH();
        StatusCode st = 0;
        WIN_SELECT(area, st);
        V_SET_DRAW_MODE(1);
        V_SET_COLOR(V_OVERLAY_COLOR());
        for (std::size_t i = 0; i < 4; ++i) {
            // Two XOR strokes on one column would cancel and leave no line at all. Comparing with
            // the previous entry alone is enough because equal columns are adjacent in an
            // ascending array.
            if (i > 0 && col[i] == col[i - 1]) continue;
            V_LINE(col[i], y0 + 1, col[i], y0 + h - 1);
        }
        V_SET_DRAW_MODE(0);
        V_POP();
    }
    // The readout panel (area 9, cleared the first time), as the cursors
    // tools keep theirs.
    void readouts() {
        if (cursor_panel_open(fresh) != 0) return;
        READOUT_REAL("low bkg ", e[0], 0, 0);
        READOUT_REAL("low bkg ", e[1], 0, line);
        READOUT_REAL("high bkg", e[2], 0, 3 * line);
        READOUT_REAL("high bkg", e[3], 0, 4 * line);
        V_POP();
    }
    void fwhm_readout(float fwhm) {
        if (cursor_panel_open(fresh) != 0) return;
        READOUT_REAL("FWHM:   ", fwhm, 0, 6 * line);
        V_POP();
    }
    void columns() {
        for (std::size_t i = 0; i < 4; ++i) col[i] = column_of(e[i]);
    }
};

}  // namespace

ProfileNewParams& profile_new_params() {
    make();
    return g_module.new_params;
}

ProfileDeleteParams& profile_delete_params() {
    make();
    return g_module.delete_params;
}

void profile_cmd_reset() {
    g_module.made = false;
    // Row 1 of the table, Exit, becomes the preselected option again.
    menu().default_option = 1;
}

StatusCode PROFILE_MENU(std::int32_t command_mode) {
    const std::int32_t mode = command_mode;
    return option_menu_run(menu(), [mode](std::int32_t option) -> StatusCode {
        switch (option) {
            case 2: return PROFILE_NEW(mode, "/NEW");
            case 3: return PROFILE_NEW(mode, "/ADD");
            case 4: return PROFILE_DELETE(mode);
            default: return 0;
        }
    });
}

// Runs the form, the placement and the storing, then records the command. The placement may move
// the windows, so its results go back into the form's numbers and texts first; the recorded
// command then repeats what was stored and not what was typed.
StatusCode PROFILE_NEW(std::int32_t command_mode, TextIn option) {
    ProfileNewParams& p = profile_new_params();
    const std::string opt(text_trim(option));
    const std::int32_t add = opt == "/ADD" ? 1 : 0;
    // Nothing to place the windows on: refused before the form.
    if (!curve_plotted()) return kNoData;
    CMD_FRAME_PATTERN("*.pro");
    CMD_SET_DIALOG_TITLE("PROFILE " + opt + " options");
    param_entries_on_curve_axis(p, 1, std::span(kNewEntries).subspan(1), kNewPixelEntries);
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[0].span());
    const std::string file(text_trim(param_text(p, 0)));
    // A file name given with the command means no pointing: the windows are processed as given.
    // Without one, the user adjusts them on the plot first.
    const std::int32_t interactive = p.given[0] == 0 ? 1 : 0;
    std::array<float, 2> low{p.numbers[1], p.numbers[2]};
    std::array<float, 2> high{p.numbers[3], p.numbers[4]};
    status = PROFILE_PLACE_BACKGROUND(command_mode, interactive, file, low, high, add);
    if (status != 0) return status;
    const std::array<float, 4> e{low[0], low[1], high[0], high[1]};
    for (std::size_t i = 0; i < 4; ++i) {
        p.numbers[i + 1] = e[i];
        // The text carries three decimals, while p.numbers keeps the full float. It is
        // left-justified like the file name, as the recorded command takes these texts.
        p.values[i + 1].set(text_trim(readout_fixed(e[i], 10, 3)));
        STR_LEFT_JUSTIFY(p.values[i + 1].span());
    }
    // Reached only after success; a cancelled form, a quit or a failed store has returned above,
    // so none of them is recorded.
    cmd_record_command_whole("PEAKS /PROFILE " + opt, 5, p.names, p.values, p.whole, p.flags);
    return 0;
}

StatusCode PROFILE_DELETE(std::int32_t command_mode) {
    ProfileDeleteParams& p = profile_delete_params();
    CMD_FRAME_PATTERN("*.pro");
    CMD_SET_DIALOG_TITLE("PROFILE /DELETE options");
    ParamBlock block = p.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    STR_LEFT_JUSTIFY(p.values[0].span());
    status = PROFILE_REMOVE(text_trim(param_text(p, 0)), round_int(p.numbers[1], -1.0e9, 1.0e9));
    if (status != 0) return status;
    cmd_record_command_whole("PEAKS /PROFILE /DELETE", 2, p.names, p.values, p.whole, p.flags);
    return 0;
}

// Shows the four limits as lines on the plot, lets the user move them when interactive is nonzero,
// then hands them to PROFPROC. low and high are input and output: they change only once processing
// starts, so quitting leaves them as they came. Every return before the first draw leaves nothing
// on the screen; from then on control runs to the clean-up at the end.
StatusCode PROFILE_PLACE_BACKGROUND(std::int32_t command_mode, std::int32_t interactive,
                                    TextIn file, std::array<float, 2>& low,
                                    std::array<float, 2>& high, std::int32_t add) {
    if (!curve_plotted()) return kNoData;
    const RawTrace& t = raw_trace();
    Placement pl;
    pl.area = t.plot_window;
    StatusCode status = 0;
    WIN_SELECT(pl.area, status);
    if (status != 0) return status;
    PLT_GET_AREA(pl.x0, pl.y0, pl.w, pl.h);
    float ymin = 0.0F, ymax = 0.0F;
    PLT_GET_RANGE(pl.xmin, ymin, pl.xmax, ymax);
    const double span = static_cast<double>(pl.xmax) - pl.xmin;
    // column_of divides by the range and value_of by the width, so both must be usable. A width of
    // 3 still gives lo() = x0 + 1 and hi() = x0 + 2, a valid range for the clamps.
    if (!std::isfinite(span) || span == 0.0 || pl.w < 3 || pl.h < 3) return kNoData;
    std::int32_t aw = 0, ah = 0;
    WIN_AREA_RECT(pl.area, pl.ax, pl.ay, aw, ah, status);
    if (status != 0) return status;
    pl.step = t.x_step;
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    pl.line = std::max(1, th + td);

    pl.e = {low[0], low[1], high[0], high[1]};
    // The windows are ordered before the columns are computed, because the loop below clamps each
    // line between its neighbours and needs them ascending.
    profile_order_windows(pl.e, pl.xmin, pl.xmax);
    pl.columns();

    const bool asks = interactive != 0;
    // The whole plot, or (selection) the strip the selected lines may use.
    const auto confine = [&](std::int32_t left, std::int32_t right) {
        // The old confinement is lifted before the new one is set. Both ends are inclusive, hence
        // the + 1: left 100 and right 104 make a strip 5 pixels wide. A line wedged between its
        // neighbours still gets a strip of at least one pixel.
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        EV_CLIP_POINTER(1, pl.ax + left, pl.ay + pl.y0, std::max(1, right - left + 1), pl.h);
    };
    std::int32_t selected = 0;  // 0 none, 1..4 a line, 5 all
    // Copies taken when a line or the whole set is selected; a break or a button other than the
    // left puts them back.
    std::array<float, 4> saved_e{};
    std::array<std::int32_t, 4> saved_col{};
    std::int32_t px = pl.ax + pl.col[0], py = pl.ay + pl.y0 + pl.h / 2;
    const auto strip = [&] {
        if (selected >= 1 && selected <= 4) {
            const auto i = static_cast<std::size_t>(selected - 1);
            confine(i > 0 ? pl.col[i - 1] : pl.lo(), i < 3 ? pl.col[i + 1] : pl.hi());
        } else if (selected == 5) {
            confine(px - pl.ax - (pl.col[0] - pl.lo()), px - pl.ax + (pl.hi() - pl.col[3]));
        } else {
            confine(pl.lo(), pl.hi());
        }
        CMD_SHOW_MESSAGE(selected == 0 ? kProfileSelectMessage : kProfileMoveMessage);
    };

    if (asks) {
        // Takes the real pointer position, so the first move is measured from there. The text
        // extents have already been used for pl.line, so their variables can receive the outputs
        // that are not needed.
        EV_GET_POINTER(px, py, tw, th, td, aw);
        strip();
    }
    pl.draw();
    pl.readouts();

    const auto change = [&](const std::array<std::int32_t, 4>& cols, const std::array<float, 4>& values) {
        // The old lines must be drawn again before col is replaced, since XOR erases only at the
        // same columns. Two draws per change keep the lines visible on return, which the final
        // erase relies on.
        pl.draw();
        pl.col = cols;
        pl.e = values;
        pl.draw();
        pl.readouts();
    };

    // Without pointing, the loop is skipped and the windows go straight to processing.
    bool process = !asks;
    while (!process && status == 0) {
        std::int32_t type = 0, code = 0, ex = px, ey = py, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        const bool broken = CMD_CHECK_INTERRUPT() != 0;
        if (broken) {
            // The break stays pending: put back what is being moved and quit.
            if (selected == 5) change(saved_col, saved_e);
            else if (selected != 0) {
                auto cols = pl.col;
                auto values = pl.e;
                const auto i = static_cast<std::size_t>(selected - 1);
                cols[i] = saved_col[i];
                values[i] = saved_e[i];
                change(cols, values);
            }
            status = kInterrupted;
            break;
        }
        // Bit 0 of code is the left button: with nothing selected it accepts the placement,
        // otherwise it drops the selection where it stands. Any other button quits when nothing is
        // selected; otherwise it puts the moved lines back and keeps them selected.
        if (type == kEventButtonUp) {
            if ((code & 1) != 0) {
                if (selected == 0) {
                    process = true;
                } else {
                    selected = 0;
                    strip();
                }
            } else if (selected == 0) {
                status = kInterrupted;
            } else if (selected == 5) {
                change(saved_col, saved_e);
            } else {
                auto cols = pl.col;
                auto values = pl.e;
                const auto i = static_cast<std::size_t>(selected - 1);
                cols[i] = saved_col[i];
                values[i] = saved_e[i];
                change(cols, values);
            }
        } else if (type == kEventKey && code >= '1' && code <= '4') {
            selected = code - '0';
            saved_e = pl.e;
            saved_col = pl.col;
            px = pl.ax + pl.col[static_cast<std::size_t>(selected - 1)];
            EV_SET_POINTER(px, py);
            strip();
        } else if (type == kEventKey && (code == 'M' || code == 'm')) {
            // Ignored while something is selected, unlike the digits. The pointer need not jump,
            // because the whole set moves by differences.
            if (selected == 0) {
                selected = 5;
                saved_e = pl.e;
                saved_col = pl.col;
                strip();
            }
        } else if (type == kEventKey && code == kKeyPrint) {
            strip();
        } else if (type == kEventMouseMove) {
            // The differences are taken before px and py are overwritten; the whole-set move works
            // from them alone.
            const std::int32_t dx = ex - px, dy = ey - py;
            px = ex;
            py = ey;
            auto cols = pl.col;
            auto values = pl.e;
            if (selected >= 1 && selected <= 4) {
                const auto i = static_cast<std::size_t>(selected - 1);
                const std::int32_t left = i > 0 ? cols[i - 1] : pl.lo();
                const std::int32_t right = i < 3 ? cols[i + 1] : pl.hi();
                cols[i] = std::clamp(ex - pl.ax, left, right);
                const RawXLimits l = raw_x_limits(raw_trace());
                // Snapping can carry a value past its neighbour's even when the columns are in
                // order, so the value is clamped as well.
                values[i] = std::clamp(pl.value_of(cols[i]), i > 0 ? values[i - 1] : l.low,
                                       i < 3 ? values[i + 1] : l.high);
                change(cols, values);
            } else if (selected == 5 && (dx != 0 || dy != 0)) {
                // Shift: every line stays inside the plot.
                const std::int32_t sx = std::clamp(dx, pl.lo() - cols[0], pl.hi() - cols[3]);
                for (auto& c : cols) c += sx;
                // Spread: down widens, up narrows while lines 2 and 3 stay apart.
                std::int32_t d = dy;
                d = std::min(d, std::min(cols[0] - pl.lo(), pl.hi() - cols[3]));
                d = std::max(d, -((cols[2] - cols[1] - 1) / 2));
                cols[0] -= d;
                cols[1] -= d;
                cols[2] += d;
                cols[3] += d;
                for (std::size_t i = 0; i < 4; ++i) values[i] = pl.value_of(cols[i]);
                change(cols, values);
            }
        }
    }

    if (process) {
        CMD_SHOW_MESSAGE("Processing...");
        // Handed back before PROFPROC runs, so the caller sees the placed windows even when
        // storing fails.
        low = {pl.e[0], pl.e[1]};
        high = {pl.e[2], pl.e[3]};
        float fwhm = 0.0F;
        status = PROFPROC(command_mode, file, low, high, fwhm, add);
        if (status == 0) pl.fwhm_readout(fwhm);
    }
    // This last XOR draw erases the lines, whichever way the loop ended, and the pointer is
    // released.
    pl.draw();
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    CMD_SHOW_MESSAGE(" ");
    return status;
}

StatusCode PROFPROC(std::int32_t, TextIn file, const std::array<float, 2>& low,
                    const std::array<float, 2>& high, float& fwhm, std::int32_t add) {
    const RawTrace& t = raw_trace();
    // The count comes from the range header, so it is clamped before first(n) uses it; without a
    // curve it is 0 and profile_extract gets an empty span.
    const std::int32_t n = (t.present & 1) != 0
                               ? std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints)
                               : 0;
    ProfileShape shape;
    std::string_view error;
    const std::int32_t st =
        profile_extract(std::span<const float>(t.intensities).first(static_cast<std::size_t>(n)),
                        t.x_start, t.x_step, {low[0], low[1], high[0], high[1]}, shape, error);
    if (st != 0) {
        CMD_SET_ERROR(error);
        return st;
    }
    // Set as soon as the extraction succeeds, so the caller has the width even if the insert then
    // fails.
    fwhm = shape.fwhm;
    const float s = t.x_step;
    // The limits cover 256 positions one step apart, 127 below the peak and 128 above. A peak at
    // 26.0 with a step of 0.02 gives 23.46 to 28.56.
    return PROFILE_INSERT(file, add, shape.points, shape.peak - 127.0F * s,
                          shape.peak + 128.0F * s, s, t.wavelengths,
                          t.range_header.f32(raw_range::kStepTime), kTitle, shape.peak,
                          shape.fwhm, 0.0F);
}

// Going through profile_new_params makes sure the form is filled before it is saved or loaded.
StatusCode PROFILE_NEW_SAVE_DEFAULTS() { return cfg_save_param_table(profile_new_params()); }

StatusCode PROFILE_NEW_LOAD_DEFAULTS() { return cfg_load_param_table(profile_new_params()); }

}  // namespace drav
