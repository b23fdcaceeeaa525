/*
 * Sums the frame in memory along a rotated strip into a curve of intensity against distance in
 * pixels, and holds the event, overlay and plot helpers for such selections. INTEGRATE_PIXEL
 * fetches five parameters, the selection draws the outline and lets the user edit it, and the sum
 * fills the curve. Callers count y from the bottom, while the selection and the sum count rows
 * from the top, so y is turned on the way in and out. The curve goes to the shared raw_trace(),
 * which must be filled before it is plotted.
 */
#include "integration/integrate_pixel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "settings/cfgstore.h"
#include "frames/conic_geometry.h"
#include "display/frame_positions.h"
#include "display/cursors_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/zoom_cmd.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/integrate_sum.h"
#include "integration/strip_sum.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/mth.h"
#include "ui/brk.h"
#include "ui/errtext.h"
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

constexpr std::string_view kIdleMessage =
    "1=Position, 2=Size, 3=Rotation; M=Move; ENTER,L button=Integrate; ESC,Other butt";
constexpr std::string_view kEditMessage = "Move w/mouse; ENTER,L button=Quit; ESC,Other button=Restore";
constexpr std::int32_t kCrossHalf = 8;
constexpr std::int32_t kDrawCopy = 0;
// Drawing the same figure twice in this mode takes it off again. Outlines and crosses rely on
// that, so each one has to be erased with exactly the coordinates it was drawn with.
constexpr std::int32_t kDrawXor = 1;
constexpr std::int32_t kRecordTexts = 7;
constexpr std::int32_t kOldRecordTexts = 6;

// The break test of a long pixel loop: the flag itself every time, the
// window messages (CMD_CHECK_INTERRUPT) at most every few milliseconds.
class BreakPoll {
public:
    bool operator()() {
        // The flag alone does not decide: check_interrupt gives the answer, here as well as on the
        // timed path.
        if (break_flag().value.load(std::memory_order_relaxed) != 0)
            return integrate_sum_services().check_interrupt() != 0;
        // Calls 1 to 255 return here without reading the clock; call 256 reads it, and then the
        // window messages are looked at only if 5 ms have passed since the last look. The wrap of
        // the unsigned counter does no harm, as 256 divides its range.
        if ((++count_ & 255U) != 0) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now < next_) return false;
        next_ = now + std::chrono::milliseconds(5);
        return integrate_sum_services().check_interrupt() != 0;
    }

private:
    unsigned count_ = 0;
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// v x 512 / n, truncated toward zero.
std::int32_t display_units(std::int64_t v, std::int32_t n) {
    // The product is formed in 64 bits and clamped before it is narrowed. With n = 1024, v = 100
    // gives 50 and v = -3 gives -1; an n below 1 counts as 1.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v * 512 / std::max(n, 1), INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Shared ------------------------------------------------------------------------

StatusCode integrate_read_frame_items(HeaderIn header, IntegrateFrameItems& items) {
    FrameGeometry g;
    StatusCode status = fra_get_items(header, g);
    // Copied before the status is looked at, so the items count only when the function returns 0.
    items.nrows = g.nrows;
    items.ncols = g.ncols;
    items.npixelb = g.npixelb;
    items.noverfl = g.noverfl;
    std::array<float, 3> zoom{};
    if (status == 0) HDR_GET_NUM(header, kHdrZoom, std::span<float>(zoom), status);
    if (status == 0) HDR_GET_NUM(header, kHdrLinear, std::span<float>(items.linear), status);
    if (status != 0) return status;
    // Later code takes these values as checked: both sides from 1 to kFrameMaxSide and npixelb 1,
    // 2 or 4.
    if (items.nrows < 1 || items.ncols < 1 || items.nrows > kFrameMaxSide ||
        items.ncols > kFrameMaxSide ||
        (items.npixelb != 1 && items.npixelb != 2 && items.npixelb != 4))
        return fra_status(kFraArrayTooSmall);
    // A negative overflow count is taken as no overflows.
    items.noverfl = std::max(items.noverfl, 0);
    return 0;
}

void integrate_plot_over_frame(std::int32_t n, float x_first, float x_last, float minimum,
                               float maximum, TextIn x_title, TextIn y_title) {
    V_SET_DRAW_MODE(kDrawCopy);
    V_SET_BACKGROUND(0);
    V_SET_COLOR(V_OVERLAY_COLOR());
    // Without a palette the overlay is not cleared by itself; the whole display is redrawn
    // instead.
    if (V_NO_PALETTE() != 0) {
        (void)DISPLAY_REDRAW();
        V_SET_WMASK(V_OVERLAY_MASK());
    } else {
        V_SET_WMASK(V_OVERLAY_MASK());
        V_CLEAR(0, 0, 512, 512);
    }
    // A mask shown over the frame stays under the plot.
    integrate_keep_mask();
    // Set once more so that the plot does not depend on the drawing state left by the redraw or
    // the mask.
    V_SET_DRAW_MODE(kDrawCopy);
    V_SET_BACKGROUND(0);
    V_SET_COLOR(V_OVERLAY_COLOR());
    V_SET_WMASK(V_OVERLAY_MASK());
    // 491 points from 0 to 490 give a step of 1; a single point takes 1 as well, which avoids a
    // division by zero.
    const float step = n > 1 ? (x_last - x_first) / static_cast<float>(n - 1) : 1.0F;
    // Its texts stand on a dark backing, to be read over any part of the image.
    const bool backed = plt_set_text_backing(true);
    // The upper limit is kept at least 1 above the minimum, so a flat curve still has an axis
    // range: all zeros are plotted from 0 to 1.
    PLT_CURVE_PLOT(raw_trace().intensities, n, x_first, x_last, step, 0, 200, 512, 312, x_first,
                   minimum, x_last, std::max(maximum, minimum + 1.0F), x_title, y_title, 1, 1,
                   -1, 0, 10, "", 0, 0);
    // Puts back the caller's setting, not simply off.
    plt_set_text_backing(backed);
    V_SET_WMASK(-1);
}

IntegrateFrameView::IntegrateFrameView(std::span<const std::byte> image, std::int32_t nrows,
                                       std::int32_t ncols, std::int32_t npixelb,
                                       std::int32_t noverfl, float scale, float offset) {
    frame.image = fra_image_set(image, nrows, ncols, npixelb, noverfl);
    // Built from the table that fra_image_set has just found, so the order matters. The frame then
    // holds a pointer to this member and can be used only while this view exists.
    index = OverflowIndex(frame.image.table, noverfl);
    frame.image.index = &index;
    frame.nrows = nrows;
    frame.ncols = ncols;
    frame.scale = scale;
    frame.offset = offset;
}

// The step is fixed at 1, which fits the strip's range of 0 to points - 1. RAW_UPDATE_RANGE comes
// last, after the fields are set.
void integrate_complete_curve(std::int32_t kind, float x_first, float x_last) {
    RawTrace& t = raw_trace();
    t.x_start = x_first;
    t.x_end = x_last;
    t.x_step = 1.0F;
    t.axis_kind = kind;
    t.present = -1;
    RAW_UPDATE_RANGE();
}

std::string integrate_frame_source() {
    // The clamp keeps the index inside the slot table: a current slot of 0 reads the name of slot
    // 1.
    const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
    const FixedText<80> name(display_slots().slot[static_cast<std::size_t>(slot - 1)].frame_name.view());
    return "Frame: " + std::string(name.view());
}

// A failing cursor stage returns before the header is read, and items then stay as they were.
StatusCode integrate_select_begin(bool interactive, HeaderIn header, CursorStage& stage,
                                  IntegrateFrameItems& items) {
    const StatusCode status = cursor_stage(interactive, stage);
    return status != 0 ? status : integrate_read_frame_items(header, items);
}

// Returns true on a break, whatever event was read with it; the callers here then drop that event.
bool integrate_next_event(std::int32_t& type, std::int32_t& code, std::int32_t& x,
                          std::int32_t& y) {
    std::int32_t cx = 0, cy = 0, cw = 0, ch = 0, ignored = 0;
    EV_GET_POINTER(x, y, cx, cy, cw, ch);
    EV_KEYPAD_CURSOR(0.0F, type, code, x, y, ignored);
    return CMD_CHECK_INTERRUPT() != 0;
}

void integrate_clear_overlay(std::int32_t w, std::int32_t h) {
    if (V_NO_PALETTE() != 0) {
        (void)DISPLAY_REDRAW();
        return;
    }
    V_SET_WMASK(V_OVERLAY_MASK());
    V_SET_DRAW_MODE(0);
    V_SET_COLOR(0);
    V_CLEAR(0, 0, w, h);
    V_SET_WMASK(-1);
}

// The shown flag keeps draws and erasures in pairs. A second XOR without it would paint a cross in
// place of removing one.
void IntegrateEditCross::remove() {
    if (!shown) return;
    V_SET_DRAW_MODE(kDrawXor);
    V_CROSS(x, y, kCrossHalf, kCrossHalf);
    shown = false;
}

void IntegrateEditCross::show_at(std::int32_t at_x, std::int32_t at_y) {
    // Must run before x and y are overwritten, as the old cross can be erased only at its old
    // place.
    remove();
    x = at_x;
    y = at_y;
    V_SET_DRAW_MODE(kDrawXor);
    V_CROSS(x, y, kCrossHalf, kCrossHalf);
    shown = true;
}

// The caller owns the edit state and its callbacks change it; it is passed by reference so that
// each pass sees the present value. The loop ends only through integrate or quit, and the status
// of integrate is returned even when it failed.
StatusCode integrate_edit_loop(const std::int32_t& edit, const IntegrateEditLoop& loop) {
    for (;;) {
        std::int32_t type = 0, code = 0, ex = 0, ey = 0;
        const bool broken = integrate_next_event(type, code, ex, ey);
        // A break is turned into the release of a button other than the left one. The test of
        // broken further down then skips restore, so a break quits even in the middle of an edit.
        if (broken) {
            type = kEventButtonUp;
            code = 0;
        }
        if (type == kEventButtonUp) {
            if ((code & 1) != 0) {
                if (edit == 0) return loop.integrate();
                loop.end_edit();
            } else if (edit != 0 && !broken) {
                loop.restore();
            } else {
                loop.quit();
                return kInterruptedByUser;
            }
        } else if (type == kEventKey) {
            loop.key(code);
        } else if (type == kEventMouseMove && edit != 0) {
            EV_FLUSH();
            loop.follow(ex, ey);
        }
    }
}

std::string integrate_whole_text(std::int32_t value) { return std::to_string(value) + "."; }

// ---- The strip -----------------------------------------------------------------------

IntegratePixelParams::IntegratePixelParams() {
    // The limits of the first two entries are only starting values; INTEGRATE_PIXEL passes them to
    // frame_position_limits before each prompt. The minima of length and width, 2 and 1, are also
    // the floors used while the size is edited.
    param_table_fill(
        table,
        std::array<ParamRow, 5>{{
            {"$1", "X origin", "Enter X pixel for starting point", "10", kParamReal,
             kParamAsk | kParamRequired, 0.0F, 2047.0F},
            {"$2", "Y origin", "Enter Y pixel for starting point", "10", kParamReal,
             kParamRequired, 0.0F, 2047.0F},
            {"$3", "Length", "Enter length in pixels for rectangle", "490", kParamReal,
             kParamRequired, 2.0F, 2047.0F},
            {"$4", "Width", "Enter width in pixels for rectangle", "5", kParamReal,
             kParamRequired, 1.0F, 256.0F},
            {"$5", "Angle", "Enter rotation angle in degrees", "45.0", kParamReal,
             kParamRequired, -360.0F, 360.0F},
        }});
}

IntegratePixelParams& integrate_pixel_params() {
    // Built on the first call and then shared by the command, the reset and the configuration
    // record.
    static IntegratePixelParams params;
    return params;
}

void integrate_pixel_reset() { integrate_pixel_params() = IntegratePixelParams{}; }

StatusCode INTEGRATE_PIXEL_SAVE_DEFAULTS() {
    std::array<FixedText<80>, kRecordTexts> texts{};
    const ParamTable<5>& t = integrate_pixel_params().table;
    // Five of the seven texts are filled; the last two keep their initial value and only make up
    // the record's length.
    std::copy(t.values.begin(), t.values.end(), texts.begin());
    StatusCode status = 0;
    CFG_WRITE_RECORD(kRecordTexts, std::span<const FixedText<80>>(texts), status);
    return status;
}

StatusCode INTEGRATE_PIXEL_LOAD_DEFAULTS() {
    std::array<FixedText<80>, kRecordTexts> texts{};
    std::array<float, kRecordTexts> numbers{};
    StatusCode status = 0;
    CFG_READ_RECORD(kRecordTexts, std::span<FixedText<80>>(texts), std::span<float>(numbers), status);
    ParamTable<5>& t = integrate_pixel_params().table;
    if (status == kCfgParamMismatch) {
        status = 0;
        // The record is read again with the shorter count to tell an older layout from a damaged
        // one. Its contents are not used, and a failure here leaves the table unchanged.
        CFG_REREAD_RECORD(kOldRecordTexts, std::span<FixedText<80>>(texts).first(kOldRecordTexts),
                          std::span<float>(numbers).first(kOldRecordTexts), status);
        // An older record: the entries take their built-in values.
        if (status == 0) t = IntegratePixelParams{}.table;
        return status;
    }
    if (status != 0) return status;
    // Texts and numbers are replaced together, and only after a complete read, so the two never
    // disagree.
    std::copy_n(texts.begin(), 5, t.values.begin());
    std::copy_n(numbers.begin(), 5, t.numbers.begin());
    return 0;
}

// Columns and rows are both scaled by the same n, which keeps the strip's angle true on the
// display. With n = 1024 a corner at column 512 lands at 256.
void INTEGRATE_PIXEL_CORNERS(std::int32_t x0, std::int32_t r0, std::int32_t length,
                             std::int32_t half_width, float theta, std::int32_t n,
                             std::array<std::int32_t, 4>& columns,
                             std::array<std::int32_t, 4>& rows) {
    const StripCorners k = strip_corners({x0, r0, length, half_width, theta});
    for (std::size_t i = 0; i < 4; ++i) {
        columns[i] = display_units(k.columns[i], n);
        rows[i] = display_units(k.rows[i], n);
    }
}

void INTEGRATE_PIXEL_DRAW(const std::array<std::int32_t, 4>& columns,
                          const std::array<std::int32_t, 4>& rows) {
    for (std::size_t i = 0; i < 4; ++i) {
        // The remainder joins corner 3 back to corner 0 and closes the outline.
        const std::size_t j = (i + 1) % 4;
        V_LINE(columns[i], rows[i], columns[j], rows[j]);
    }
}

StatusCode INTEGRATE_PIXEL_SUM(std::int32_t x0, std::int32_t r0, std::int32_t length,
                               std::int32_t half_width, float theta,
                               std::span<const std::byte> image, std::int32_t nrows,
                               std::int32_t ncols, std::int32_t npixelb, std::int32_t noverfl,
                               float scale, float offset) {
    // A length of 490 gives 491 points, 0 to 490, and the count cannot exceed kRawMaxPoints. The
    // shape further down uses points - 1, so the strip and the curve keep the same length after
    // clamping.
    const std::int32_t points = std::clamp(length, 0, kRawMaxPoints - 1) + 1;
    {
        // A strip whose corners all lie beyond one edge of the frame covers
        // no pixel of it: refused, the curve in memory kept.
        const StripCorners k = strip_corners({x0, r0, points - 1, half_width, theta});
        const auto [c_lo, c_hi] = std::minmax_element(k.columns.begin(), k.columns.end());
        const auto [r_lo, r_hi] = std::minmax_element(k.rows.begin(), k.rows.end());
        // Column ncols is the first one outside: on a frame 1024 wide, a least corner column of
        // 1024 is refused and 1023 goes on.
        if (*c_hi < 0 || *c_lo >= ncols || *r_hi < 0 || *r_lo >= nrows) {
            CMD_SET_ERROR("The strip lies outside the frame");
            return -1;
        }
    }
    CMD_SHOW_MESSAGE("Integrating... (Ctrl-Break to abort)");
    // Done only after the refusal above, since from here on the header of the curve in memory is
    // replaced.
    RAW_FILL_FILE_HEADER(true);
    const IntegrateFrameView view(image, nrows, ncols, npixelb, noverfl, scale, offset);
    std::vector<double> profile(static_cast<std::size_t>(points));
    BreakPoll poll;
    const StripShape shape{x0, r0, points - 1, half_width, theta};
    // The profile is collected in a local vector, so a break leaves the old intensities unwritten
    // over; the header, already replaced, is cleared.
    if (strip_profile(shape, view.frame, profile, [&] { return poll(); }) != 0) {
        RAW_CLEAR_HEADER();
        return kInterruptedByUser;
    }
    RawTrace& t = raw_trace();
    // The maximum starts at 0, so the top of the plot does not fall below 0 even if all values are
    // negative. The minimum starts very high so that the first ordinary value replaces it.
    float maximum = 0.0F, minimum = 1.0e38F;
    for (std::int32_t k = 0; k < points; ++k) {
        const float v = static_cast<float>(profile[static_cast<std::size_t>(k)]);
        t.intensities[static_cast<std::size_t>(k)] = v;
        maximum = std::max(maximum, v);
        minimum = std::min(minimum, v);
    }
    const float x_last = static_cast<float>(points - 1);
    // Takes its points from raw_trace(), so it has to follow the loop that stores them.
    integrate_plot_over_frame(points, 0.0F, x_last, minimum, maximum, "Pixel", "Intensity");
    integrate_complete_curve(kRawKindStrip, 0.0F, x_last);
    RAW_APPEND_COMMENT(integrate_frame_source());
    std::array<float, 4> angles{};
    StatusCode ignored = 0;
    // The status is dropped because the curve is already complete; the angles only go into its
    // integration record.
    HDR_GET_NUM(FrameHeader, kHdrAngles, std::span<float>(angles), ignored);
    // The row is turned back to count from the bottom, and the angle is stored in whole
    // thousandths of a degree: 45.0 becomes 45000.
    RAW_SET_INTEGRATION_RECORD(static_cast<float>(x0), static_cast<float>(nrows - 1 - r0),
                               x_last, static_cast<float>(half_width),
                               conic_nint(static_cast<double>(theta) * 1000.0), angles);
    return 0;
}

// Without interaction the outline is shown and the strip integrated at once; otherwise the loop
// runs until an integration, a quit or a break. Each way out goes through cursor_track_end, even
// when the start failed.
StatusCode INTEGRATE_PIXEL_SELECT(std::int32_t& x0_io, std::int32_t& y_io, std::int32_t& length_io,
                                  std::int32_t& half_width_io, float& theta_io,
                                  std::span<const std::int32_t> image, HeaderIn header,
                                  bool interactive) {
    CursorStage stage;
    IntegrateFrameItems f;
    StatusCode status = integrate_select_begin(interactive, header, stage, f);
    if (status != 0) return cursor_track_end(status);
    const std::int32_t n = f.nrows;
    // With 1024 rows, y = 10 from the bottom becomes row 1013 from the top.
    std::int32_t x0 = x0_io, r0 = n - 1 - y_io, length = length_io, w = half_width_io;
    float theta = theta_io;
    const CursorViewport vp = stage.vp;
    if (interactive) CMD_SHOW_MESSAGE(kIdleMessage);

    std::array<std::int32_t, 4> columns{}, rows{};
    bool outline = false;
    bool fresh = true;
    // Flips the outline on or off; the flag tells which. It draws from columns and rows, so these
    // must not change while the outline is on the screen.
    auto toggle_outline = [&] {
        V_SET_DRAW_MODE(kDrawXor);
        INTEGRATE_PIXEL_DRAW(columns, rows);
        outline = !outline;
    };
    auto show = [&] {
        // The old outline has to go before the corners are computed anew, or it could no longer be
        // erased.
        if (outline) toggle_outline();
        INTEGRATE_PIXEL_CORNERS(x0, r0, length, w, theta, n, columns, rows);
        toggle_outline();
        // Without a panel the readouts are skipped, but the new outline stays. V_POP belongs to
        // the opened panel only.
        if (cursor_panel_open(fresh) != 0) return;
        READOUT_INT("X begin ", x0, 0, 0);
        READOUT_INT("Y begin ", n - 1 - r0, 0, stage.line);
        READOUT_INT("Length  ", length, 0, 2 * stage.line);
        READOUT_INT("Width   ", w, 0, 3 * stage.line);
        READOUT_REAL("Angle   ", theta, 0, 4 * stage.line);
        V_POP();
    };
    auto integrate = [&] {
        // Taken off first so that a later XOR does not mark the finished plot. It comes back only
        // when the integration failed and the selection is still what the user sees.
        if (outline) toggle_outline();
        const StatusCode s = INTEGRATE_PIXEL_SUM(x0, r0, length, w, theta, std::as_bytes(image),
                                                 f.nrows, f.ncols, f.npixelb, f.noverfl,
                                                 f.linear[0], f.linear[1]);
        if (s != 0 && !outline) toggle_outline();
        return s;
    };

    // The edit in progress (0 none, 1 position, 2 size, 3 rotation), its
    // start and its cross, in display units of the viewport.
    std::int32_t edit = 0;
    std::int32_t start_x = 0, start_y = 0;
    IntegrateEditCross cross;
    // Turns a viewport position into a frame pixel through the slot's magnification and origin,
    // then changes only the values of the current edit. At magnification 0.5 and origin 0,
    // position 256 is pixel 512. The lower bound on the magnification avoids a division by zero.
    auto recompute = [&](std::int32_t dx, std::int32_t dy) {
        const DisplaySlot& shown = display_slots().slot[static_cast<std::size_t>(stage.slot - 1)];
        const double m = std::max(static_cast<double>(shown.magnification), 1e-6);
        const std::int32_t px = conic_nint(dx / m + shown.origin_column);
        const std::int32_t py = conic_nint(dy / m + shown.origin_row);
        if (edit == 1) {
            x0 = px;
            r0 = py;
        } else if (edit == 2) {
            const double ex = static_cast<double>(px) - x0, ey = static_cast<double>(py) - r0;
            // The pointer's distance from the origin is split along and across the strip's axis.
            // At distance 100 and 30 degrees off the axis the length becomes 87 and the width 50.
            // The absolute values let the pointer be on either side.
            const float beta = MTH_ATAN2D(static_cast<float>(ex), static_cast<float>(ey)) - theta;
            const double rho = std::sqrt(std::max(1.0, ex * ex + ey * ey));
            length = std::max(2, conic_nint(std::fabs(MTH_COSD(beta)) * rho));
            w = std::max(1, conic_nint(std::fabs(MTH_SIND(beta)) * rho));
        } else if (edit == 3) {
            // Points the axis from the origin to the pointer; origin, length and width stay.
            theta = MTH_ATAN2D(static_cast<float>(static_cast<double>(px) - x0),
                               static_cast<float>(static_cast<double>(py) - r0));
        }
        show();
    };
    auto place_cross = [&](std::int32_t x, std::int32_t y) {
        cross.show_at(x, y);
        recompute(x, y);
    };

    // Needed before the loop, as it fills the corners from which the size and rotation edits take
    // their starting place.
    show();
    if (!interactive) {
        status = integrate();
    } else {
        for (;;) {
            std::int32_t type = 0, code = 0, ex = 0, ey = 0;
            if (integrate_next_event(type, code, ex, ey)) {
                // A break quits the selection.
                cross.remove();
                if (outline) toggle_outline();
                status = kInterruptedByUser;
                break;
            }
            if (type == kEventButtonUp) {
                if ((code & 1) != 0) {
                    // Within an edit the left button only ends it and keeps the values reached; a
                    // further press is needed to integrate.
                    if (edit != 0) {
                        cross.remove();
                        edit = 0;
                        CMD_SHOW_MESSAGE(kIdleMessage);
                        continue;
                    }
                    // The loop ends whatever the status, so a refused strip is not offered for
                    // another edit.
                    status = integrate();
                    break;
                }
                // No old values are kept: they are computed again from the place where the cross
                // started, and the edit goes on.
                if (edit != 0) {
                    EV_SET_POINTER(vp.x + start_x, vp.y + start_y);
                    place_cross(start_x, start_y);
                    continue;
                }
                if (outline) toggle_outline();
                status = kInterruptedByUser;
                break;
            }
            if (type == kEventKey && code >= '1' && code <= '3') {
                // A digit may arrive during another edit, so that edit's cross is erased before
                // the new one is placed.
                cross.remove();
                edit = code - '0';
                std::int32_t x = 0, y = 0;
                if (edit == 1) {
                    x = display_units(x0, n);
                    y = display_units(r0, n);
                } else if (edit == 2) {
                    // The cross starts on the part being moved: the origin, corner 2, or the
                    // middle of the side between corners 1 and 2. Corners at (100, 40) and (120,
                    // 60) give (110, 50).
                    x = columns[2];
                    y = rows[2];
                } else {
                    x = (columns[1] + columns[2]) / 2;
                    y = (rows[1] + rows[2]) / 2;
                }
                // Kept inside the viewport so that the pointer can be set there even when the
                // strip reaches beyond it. The values are then computed at once from this point.
                start_x = std::clamp(x, 0, stage.vw - 1);
                start_y = std::clamp(y, 0, stage.vh - 1);
                EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
                CMD_SHOW_MESSAGE(kEditMessage);
                EV_SET_POINTER(vp.x + start_x, vp.y + start_y);
                place_cross(start_x, start_y);
            } else if (type == kEventKey && code == kKeyPrint) {
                // The selection itself does not change; the pointer clip is released and set
                // again, and the message for the present state is shown anew.
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
                CMD_SHOW_MESSAGE(edit != 0 ? kEditMessage : kIdleMessage);
            } else if (type == kEventMouseMove) {
                EV_FLUSH();
                if (edit != 0)
                    place_cross(std::clamp(ex - vp.x, 0, stage.vw - 1),
                                std::clamp(ey - vp.y, 0, stage.vh - 1));
            }
        }
    }
    // Written back after a quit or a failed sum too, so the caller receives the last values shown.
    x0_io = x0;
    y_io = n - 1 - r0;
    length_io = length;
    half_width_io = w;
    theta_io = theta;
    return cursor_track_end(status);
}

StatusCode INTEGRATE_PIXEL(std::int32_t command_mode) {
    ParamTable<5>& t = integrate_pixel_params().table;
    // Called before the prompt so that the entries for column and row can be held to the frame now
    // in memory.
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts, {{0, FrameAxis::columns}, {1, FrameAxis::rows}});
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    std::int32_t x0 = conic_nint(t.numbers[0]);
    std::int32_t y = conic_nint(t.numbers[1]);
    std::int32_t length = conic_nint(t.numbers[2]);
    std::int32_t w = conic_nint(t.numbers[3]);
    float theta = t.numbers[4];
    // Giving "$1" with the command is what skips the interactive selection.
    const bool interactive = t.given[0] == 0;
    WIN_SELECT(std::clamp(display_state().current_slot, 1, kDisplaySlots), status);
    if (status != 0) return status;
    status = INTEGRATE_PIXEL_SELECT(x0, y, length, w, theta, std::span<const std::int32_t>(FrameImage),
                                    FrameHeader, interactive);
    CMD_SHOW_MESSAGE(" ");
    // The selected values become the next defaults, whatever the status. Texts and numbers are set
    // together, and the script line below is made from these texts.
    const std::array<std::int32_t, 4> whole{x0, y, length, w};
    for (std::size_t k = 0; k < whole.size(); ++k) {
        t.numbers[k] = static_cast<float>(whole[k]);
        t.values[k].set(std::to_string(whole[k]));
    }
    t.numbers[4] = theta;
    // The text holds whole degrees with a point, the number keeps the fraction: 44.6 is stored as
    // "45." and 44.6.
    t.values[4].set(integrate_whole_text(conic_nint(theta)));
    if (LOG_ACTIVE()) {
        cursor_log_start("!> PIXEL Integrate Statistics:  ");
        cursor_log_line("!> Rectangle origin:   ", cursor_i(x0, 6) + cursor_i(y, 6));
        cursor_log_line("!> Rectangle len,wid:  ", cursor_i(length, 6) + cursor_i(w, 6));
        cursor_log_line("!> Rectangle angle:    ", cursor_f(theta, 10, 3));
    }
    if (cmd_services().script_is_on()) CMD_RECORD_COMMAND("INTEGRATE /PIXEL", 5, t.names, t.values, t.flags);
    return status;
}

}  // namespace drav
