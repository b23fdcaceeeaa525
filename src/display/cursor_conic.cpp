/*
 * Runs a cursor that draws the conic of constant 2-theta through the pointer and shows the pixel's
 * counts, angles and d-spacing in a panel. The command entry fills in the parameters and calls the
 * tracking routine, which reads the header, sets the shared conic and chi geometry, and then makes
 * one pass per pointer position. Each pass computes the read-out, derives the conic from 2-theta,
 * and redraws it in XOR mode before refreshing the panel. The last figure drawn and the last
 * results are kept at file scope: the first for erasing, the second for the log block.
 */
#include "display/cursor_conic.h"
#include "display/frame_positions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "settings/cfgstore.h"
#include "frames/conic_geometry.h"
#include "display/cursors_cmd.h"
#include "display/display_state.h"
#include "frames/beam_geometry.h"
#include "display/zoom_cmd.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/detgeo.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "frames/chi_geometry.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/timeutil.h"
#include "ui/conics.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// The arguments of the last figure drawn. XOR drawing erases by repeating the same figure, so
// these must match exactly what is on the screen.
struct SavedConic {
    std::array<std::int32_t, 7> values{};  // kind, cx, cy, x, y, a, b
};
SavedConic g_saved;
CursorsConicResults g_results;

constexpr std::string_view kMessage = "Move w/ mouse; ENTER,L button=quit; CTRL-P=Print screen";

// Maps frame to display pixels as (frame - origin) * m, and back as display / m + origin.
struct SlotView {
    double x0 = 0.0, y0 = 0.0, m = 1.0;
};

// A slot number out of range yields the identity mapping. The floor of 1e-6 on the magnification
// keeps the division in the inverse mapping away from zero.
SlotView current_slot_view() {
    SlotView v;
    const std::int32_t slot = display_state().current_slot;
    if (slot < 1 || slot > kDisplaySlots) return v;
    const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    v.x0 = s.origin_column;
    v.y0 = s.origin_row;
    v.m = std::max(static_cast<double>(s.magnification), 1e-6);
    return v;
}

}  // namespace

// ---- Drawing -------------------------------------------------------------------------

void CONIC_DRAW(std::int32_t kind, std::int32_t cx, std::int32_t cy, std::int32_t x,
                std::int32_t y, std::int32_t a, std::int32_t b) {
    // The centre cx, cy and the radii a, b come in frame pixels and are scaled here, while x, y
    // are already display pixels. With origin column 100 and magnification 2, a centre at column
    // 150 lands at display column 100 and a radius of 30 becomes 60.
    const SlotView v = current_slot_view();
    const std::int32_t cxd = conic_int((cx - v.x0) * v.m);
    const std::int32_t cyd = conic_int((cy - v.y0) * v.m);
    const std::int32_t ad = conic_int(a * v.m);
    const std::int32_t bd = conic_int(b * v.m);
    // The raster conics go through the drawing mode, so that the XOR redraw
    // erases them as it does the lines.
    ConicPointList& points = conic_point_list();
    const bool through_mode = points.through_mode;
    points.through_mode = true;
    // The straight line uses only the pointer column, and the parabola only one parameter. An
    // unknown kind draws no conic, but the cross below still appears.
    switch (kind) {
        case kConicLine: V_LINE(x, 0, x, 600); break;
        case kConicCircle: V_ELLIPSE(cxd, cyd, ad, bd); break;
        case kConicEllipse: DRAW_ELLIPSE(cxd, cyd, ad, bd); break;
        case kConicParabola: DRAW_PARABOLA(cxd, cyd, ad); break;
        case kConicHyperbola: DRAW_HYPERBOLA(cxd, cyd, ad, bd); break;
        default: break;
    }
    points.through_mode = through_mode;
    // The cross is made of line pairs one pixel to either side of the pointer, so none of them
    // runs through the pointer position itself.
    V_LINE(x - 10, y + 1, x + 10, y + 1);
    V_LINE(x - 10, y - 1, x + 10, y - 1);
    V_LINE(x + 1, y - 10, x + 1, y + 10);
    V_LINE(x - 1, y - 10, x - 1, y + 10);
}

// A call with first nonzero enters XOR mode and has nothing to erase. Later calls repeat the saved
// figure to remove it, then draw the new one and save it. The line weight and the display mapping
// must not change between calls, or the repeat would not cover the old figure.
void CONIC_XOR_REDRAW(std::int32_t first, std::int32_t kind, std::int32_t cx, std::int32_t cy,
                      std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b,
                      ConicDrawRoutine draw) {
    if (first != 0) {
        V_SET_DRAW_MODE(1);
    } else {
        const auto& s = g_saved.values;
        draw(s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
    }
    draw(kind, cx, cy, x, y, a, b);
    g_saved.values = {kind, cx, cy, x, y, a, b};
}

// ---- The parameter block --------------------------------------------------------------

CursorsConicParams::CursorsConicParams() {
    // The row order is relied on elsewhere: numbers 0 and 1 are read as X and Y and written back
    // after tracking. The 0 to 2047 limits of those two rows are handed to frame_position_limits
    // on every run, along with the frame header.
    param_table_fill(
        table, std::array<ParamRow, 4>{{
                   {"$1", "X-pixel coordinate",
                    "Enter X of conic line in pixels (0 to frame size-1)", "256", kParamReal,
                    kParamRequired, 0.0F, 2047.0F},
                   {"$2", "Y-pixel coordinate",
                    "Enter Y of conic line in pixels (0 to frame size-1)", "256", kParamReal,
                    kParamRequired, 0.0F, 2047.0F},
                   {"/DELAY", "Delay", "Enter # seconds to wait before exit", "0.0", kParamReal,
                    kParamRequired, 0.0F, 60.0F},
                   {"/NOERASE", "No-erase",
                    "Enter Y to suppress erasure of box on exit; N otherwise", "N",
                    kParamTextYesNo, 0, 0.0F, 0.0F},
               }});
}

// Made at the first use, not during static initialisation.
CursorsConicParams& cursors_conic_params() {
    static CursorsConicParams params;
    return params;
}
CursorsConicResults& cursors_conic_results() { return g_results; }

void cursors_conic_reset() {
    cursors_conic_params() = CursorsConicParams{};
    g_results = CursorsConicResults{};
    g_saved = SavedConic{};
}

// ---- The cursor ---------------------------------------------------------------------------

namespace {

// The frame values the cursor reads once.
struct ConicFrame : FrameGeometry {
    std::array<float, 4> angles{};
    // Column and row of the beam centre, subtracted directly from pixel positions whose rows count
    // from the top.
    std::array<float, 2> centre{};
    float distance_cm = 0.0F;
    std::array<float, 4> wavelengths{};
    // Scale and offset applied to a stored pixel: counts = pixel * linear[0] + linear[1].
    std::array<float, 2> linear{};
    float distance = 0.0F;  // pixels
};

StatusCode read_conic_frame(HeaderIn header, ConicFrame& f) {
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrAngles, std::span<float>(f.angles), status);
    if (status != 0) return status;
    // Brings the swing into a signed range, so 350 becomes -10. Its magnitude is used as the conic
    // swing, which would otherwise come out as 350 instead of 10.
    if (f.angles[0] > 180.0F) f.angles[0] -= 360.0F;
    HDR_GET_NUM(header, kHdrCenter, std::span<float>(f.centre), status);
    if (status != 0) return status;
    std::array<float, 1> distance{};
    HDR_GET_NUM(header, kHdrDistanc, std::span<float>(distance), status);
    if (status != 0) return status;
    f.distance_cm = distance[0];
    HDR_GET_NUM(header, kHdrWavelen, std::span<float>(f.wavelengths), status);
    if (status == 0) status = fra_get_geometry(header, f);
    if (status == 0) HDR_GET_NUM(header, kHdrLinear, std::span<float>(f.linear), status);
    if (status != 0) return status;
    // Must come last, since it needs the row count from fra_get_geometry as well as the centre,
    // distance and swing read above.
    return cursor_beam_geometry(header, f.nrows, f.centre, f.distance_cm, f.angles[0],
                                f.distance);
}

// Fill ConicGeometry and the chi geometry from the frame values.
void set_geometry(const ConicFrame& f) {
    // This shared geometry has to be set before the first pass, because CONIC_FROM_TWO_THETA is
    // given only an angle and INTEGRATE_PIXEL_CHI only a pixel.
    ConicGeometry& g = conic_geometry();
    g.swing = std::fabs(f.angles[0]);
    g.distance = f.distance;
    g.centre_x = f.centre[0];
    g.centre_y = f.centre[1];
    g.angles = f.angles;
    const float alpha = g.swing;
    std::int32_t x0 = conic_nint(f.centre[0]);
    // Shifts the column by tan(swing) * distance, using the signed angle. With centre 256, swing
    // 10 degrees and distance 1000 pixels the shift is about 176.3, giving 432. Near 0 and 180 the
    // shift is negligible, and near 90 the tangent diverges, so there the centre column is kept.
    if ((alpha > 0.001F && alpha < 89.9F) || (alpha > 90.1F && alpha < 179.9F))
        x0 = conic_nint(f.centre[0] + std::tan(static_cast<double>(f.angles[0]) * M_PI / 180.0) *
                                          f.distance);
    const std::int32_t y0 = conic_nint(f.centre[1]);
    INTEGRATE_SET_CHI_GEOMETRY(x0, y0, f.centre, f.angles, f.distance);
}

}  // namespace

// On entry x, y are a frame pixel with y from the bottom row; on normal completion they hold the
// last position shown. When interactive is zero a single pass is made and no events are read.
StatusCode CURSORS_CONIC_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                               std::span<const std::int32_t> image, HeaderIn header,
                               std::int32_t& counts, float& two_theta, float& d_spacing,
                               std::int32_t interactive, float& chi, std::int32_t line_weight,
                               std::int32_t no_erase, float delay) {
    const bool asks = interactive != 0;
    CursorStage stage;
    StatusCode status = cursor_stage(asks, stage);
    // Captures status by reference, so it passes on whatever value is current when called. Every
    // return from here on goes through it.
    auto finish = [&] { return cursor_track_end(status, asks); };
    if (status != 0) return finish();
    const CursorViewport vp = stage.vp;
    const std::int32_t vw = stage.vw, vh = stage.vh, L = stage.line;

    status = FRA_CHECK_UNWARPED(command_mode);
    if (status != 0) return finish();
    ConicFrame f;
    status = read_conic_frame(header, f);
    if (status != 0) return finish();
    set_geometry(f);
    const float lambda = f.wavelengths[0];
    const FraImageSet set =
        fra_image_set(std::as_bytes(image), f.nrows, f.ncols, f.npixelb, f.noverfl);
    const SlotView v = current_slot_view();

    std::int32_t px = conic_int((x - v.x0) * v.m);
    // Turns y from the bottom into a row from the top before scaling. With 512 rows, y = 101 is
    // row 410, which at origin 0 and magnification 0.5 is display row 205.
    std::int32_t py = conic_int((static_cast<double>(f.nrows) - 1 - y - v.y0) * v.m);
    auto show_pointer = [&] {
        EV_SET_POINTER(vp.x + px, vp.y + py);
        CMD_SHOW_MESSAGE(kMessage);
    };
    if (asks) show_pointer();

    std::int32_t first = 1;
    bool fresh = true;
    std::int32_t kind = 0, cx = 0, cy = 0, a = 0, b = 0;
    // The pixel as given (rows from the top), until the pointer moves: a
    // shrunken display cannot place the pointer on every pixel.
    const std::int32_t typed_x = x, typed_y = f.nrows - 1 - y;
    // At magnification 0.5 and origin 0, whole display positions map back only to even columns, so
    // a typed column 101 would be reported wrongly if it were recomputed from the pointer.
    bool typed = true;
    std::int32_t fx = typed_x, fy = typed_y;
    // One full update for the current pointer position. It returns false only when the panel
    // cannot be opened, leaving the reason in status.
    auto pass = [&]() -> bool {
        // The read-out of the pointer position.
        fx = typed ? typed_x : conic_int(px / v.m + v.x0);
        fy = typed ? typed_y : conic_int(py / v.m + v.y0);
        const float dx = static_cast<float>(fx) - f.centre[0];
        const float dy = static_cast<float>(fy) - f.centre[1];
        if (lambda > 0.0F) {
            std::array<float, 3> s{};
            GEO_LAB_TO_VECTOR(dx, dy, f.distance, f.angles, lambda, s);
            const double length = std::sqrt(static_cast<double>(s[0]) * s[0] +
                                            static_cast<double>(s[1]) * s[1] +
                                            static_cast<double>(s[2]) * s[2]);
            // Bragg's law with length = 1/d, so sin(theta) = lambda * length / 2. For lambda 1.54
            // and length 0.5 the sine is 0.385, giving 2-theta of about 45.3 degrees and d = 2.
            // The cap at 1 keeps asin within its domain.
            two_theta = static_cast<float>(
                2.0 * std::asin(std::min(1.0, 0.5 * lambda * length)) * 180.0 / M_PI);
            d_spacing = length > 0.0 ? static_cast<float>(1.0 / length) : 0.0F;
        } else {
            // Without a wavelength 2-theta still follows from the detector geometry alone, but no
            // d-spacing can be given, so it is reported as 0.
            two_theta = geo_two_theta(geo_detector_state(f.distance, f.angles[0], 0.0F), dx, -dy);
            d_spacing = 0.0F;
        }
        chi = INTEGRATE_PIXEL_CHI(fx, fy);
        counts = 0;
        // The pointer can lie outside the frame; the pixel is then not read and the counts stay 0.
        if (fx >= 0 && fx < f.ncols && fy >= 0 && fy < f.nrows)
            counts = conic_int(static_cast<double>(FRA_GET_PIXEL(fx, fy, f.ncols, set)) *
                                   f.linear[0] +
                               f.linear[1]);
        CursorsConicResults& r = g_results;
        r = CursorsConicResults{counts, two_theta, d_spacing, chi};
        // The conic through it.
        CONIC_FROM_TWO_THETA(two_theta, kind, cx, cy, a, b);
        // The weight applies to the figure only and returns to 1 before the panel is drawn. The
        // final erasure sets the same weight again.
        V_SET_LINE_STYLE(-1, line_weight);
        CONIC_XOR_REDRAW(first, kind, cx, cy, px, py, a, b, CONIC_DRAW);
        first = 0;
        V_SET_LINE_STYLE(-1, 1);
        // The panel.
        status = cursor_panel_open(fresh);
        if (status != 0) return false;
        READOUT_INT("Counts  ", counts, 0, 0);
        READOUT_INT_PAIR("XY-Pixel", fx, f.nrows - 1 - fy, 0, L);
        READOUT_REAL("2-Theta ", two_theta, 0, 2 * L);
        READOUT_REAL("Angstrms", d_spacing, 0, 3 * L);
        READOUT_REAL("Lambda  ", lambda, 0, 4 * L);
        READOUT_REAL("Chi     ", chi, 0, 5 * L);
        V_POP();
        return true;
    };

    bool ok = pass();
    bool done = !asks;
    while (ok && !done) {
        // The position starts from the current pointer, converted from viewport to screen
        // coordinates; a move is converted back below.
        std::int32_t type = 0, code = 0, ex = vp.x + px, ey = vp.y + py, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        if (type == kEventButtonUp) {
            if ((code & 1) != 0 || CMD_CHECK_INTERRUPT() != 0) done = true;
            continue;
        }
        if (CMD_CHECK_INTERRUPT() != 0) {
            done = true;
        } else if (type == kEventMouseMove) {
            px = ex - vp.x;
            py = ey - vp.y;
            typed = false;
            // The pause limits redrawing to about ten passes a second while the pointer is moving.
            TIME_SLEEP(0.1F);
            EV_FLUSH();
            ok = pass();
        } else if (type == kEventKey && code == kKeyPrint) {
            // The push and pop bracket the change to draw mode 0, since the next redraw relies on
            // XOR mode still being in force.
            V_PUSH();
            V_SET_DRAW_MODE(0);
            EV_CLIP_POINTER(0, 0, 0, 0, 0);
            EV_CLIP_POINTER(1, vp.x, vp.y, vw, vh);
            show_pointer();
            V_POP();
        }
    }
    // A panel failure leaves early, without the delay, the erasure or the update of x and y.
    if (!ok) return finish();
    EV_FLUSH();
    if (delay > 0.0F) TIME_SLEEP(delay);
    // Drawing the last figure once more in XOR mode removes it. This follows the delay so that a
    // non-interactive figure stays visible for that time.
    if (no_erase == 0) {
        V_SET_LINE_STYLE(-1, line_weight);
        CONIC_DRAW(kind, cx, cy, px, py, a, b);
        V_SET_LINE_STYLE(-1, 1);
    }
    x = fx;
    // Back to rows from the bottom: row 411 of 512 gives y = 100. If the pointer never moved, x
    // and y come back exactly as given.
    y = f.nrows - fy - 1;
    return finish();
}

StatusCode CURSORS_CONIC(std::int32_t command_mode) {
    ParamTable<4>& t = cursors_conic_params().table;
    // Done before cursor_begin, which receives the same table, so that the limits are in place
    // when the parameters are handled.
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts, {{0, FrameAxis::columns}, {1, FrameAxis::rows}});
    CursorRun run;
    StatusCode status = cursor_begin(command_mode, t.block(), 2, 0, run);
    if (status != 0) return status;
    std::int32_t x = conic_nint(t.numbers[0]);
    std::int32_t y = conic_nint(t.numbers[1]);
    std::int32_t counts = 0;
    float two_theta = 0.0F, d_spacing = 0.0F, chi = 0.0F;
    status = CURSORS_CONIC_TRACK(command_mode, x, y, std::span<const std::int32_t>(FrameImage),
                                 FrameHeader, counts, two_theta, d_spacing, run.interactive, chi,
                                 run.weight, run.no_erase, run.delay);
    // The final position goes back into the table before the command is recorded below, because
    // the recording takes its values from that table.
    cursor_store(t.block(), 0, x);
    cursor_store(t.block(), 1, y);
    CMD_SHOW_MESSAGE(" ");
    if (LOG_ACTIVE()) {
        const CursorsConicResults& r = g_results;
        cursor_log_start("!> CONIC Statistics:  ");
        cursor_log_line("!> X, Y, Counts (@cen):", cursor_i(x) + cursor_i(y) + cursor_i(r.counts));
        cursor_log_line("!> 2-Theta in Degrees: ", cursor_f(r.two_theta, 10, 3));
        cursor_log_line("!> Angstroms:          ", cursor_f(r.d_spacing, 10, 4));
        cursor_log_line("!> Chi:                ", cursor_f(r.chi, 10, 4));
    }
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("CURSORS /CONIC", 4, t.names, t.values, t.flags);
    return status;
}

StatusCode CURSORS_CONIC_SAVE_DEFAULTS() { return cfg_save_param_table(cursors_conic_params().table); }

StatusCode CURSORS_CONIC_LOAD_DEFAULTS() { return cfg_load_param_table(cursors_conic_params().table); }

}  // namespace drav
