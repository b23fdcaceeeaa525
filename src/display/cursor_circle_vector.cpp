/*
 * Measures on the displayed frame with a circle or a vector and reports the result in pixels,
 * degrees and Angstroms. The verbs CURSORS_CIRCLE and CURSORS_VECTOR take their parameters through
 * cursor_begin, run a tracking function, store the final position back into the parameter table,
 * then log and record it. Both trackings start with measure_setup, make one pass that draws the
 * figure and fills the readout, and when interactive let measure_events repeat that pass for
 * pointer movements. Display positions count from the viewport's corner with rows downward, while
 * parameters and readouts count frame rows from the bottom, so each tracking converts on the way
 * in and out. The verbs' parameter tables and the last results are shared state that outlives a
 * call.
 */
#include "display/display_calls.h"
#include "display/frame_positions.h"
#include "display/cursor_circle_vector.h"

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
#include "frames/detgeo.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/mth.h"
#include "support/str.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Results outlive the tracking: the verbs pass these objects in to be filled and read them again
// for the log block.
CursorsCircleResults g_circle;
CursorsVectorResults g_vector;

// The text shown follows move_mode, which starts true and flips on each release with an even code,
// so each pair must describe both halves of that toggle.
constexpr std::string_view kCircleMove =
    "Move w/ mouse; ENTER,L button=quit; ESC,other button=change size; CTRL-P=Print screen";
constexpr std::string_view kCircleResize =
    "Change size w/ mouse; ENTER,L button=quit; ESC,other button=move circle; CTRL-P=Print screen";
constexpr std::string_view kVectorMove =
    "Move w/ mouse; ENTER,L button=quit; ESC,other button=fix origin; CTRL-P=Print screen";
constexpr std::string_view kVectorEnd =
    "Move endpoint w/ mouse; ENTER,L button=quit; ESC,other button=move vector; CTRL-P=Print screen";

// Radians in one degree: multiply to enter the trigonometric functions, divide to come back to
// degrees.
constexpr double kDeg = M_PI / 180.0;

// The frame values both cursors read once.
struct MeasureFrame : FrameGeometry {
    // Set when the header's TYPE starts with UNWARPED in upper or lower case; unwarp then hands
    // pixel positions back unchanged.
    bool unwarped = false;
    std::array<float, 4> angles{};
    std::array<float, 2> centre{};  // after ZOOM, row from the top
    std::array<float, 4> wavelengths{};
    std::array<float, 2> linear{};
    std::array<float, 3> zoom{};
    float distance = 0.0F;  // pixels
    float ucx = 0.0F, ucy = 0.0F;  // the mapped beam centre
};

// How NCOLS of 1024 and more scales the distance.
enum class WideFrame { real_ratio, whole_ratio };

// Fills f from the header. Each read runs only while status is still 0, so the first failure is
// the one returned, and f is then only partly filled and must not be used.
StatusCode read_measure_frame(HeaderIn header, WideFrame wide, MeasureFrame& f) {
    StatusCode status = 0;
    FixedText<80> type;
    HDR_GET_TEXT(header, kHdrType, type.span(), 0, status);
    if (status != 0) return status;
    f.unwarped = STR_COMPARE_NOCASE(type.view().substr(0, 8), "UNWARPED", 8) == 0;
    std::array<float, 1> distance_cm{};
    HDR_GET_NUM(header, kHdrAngles, std::span<float>(f.angles), status);
    if (status == 0) HDR_GET_NUM(header, kHdrCenter, std::span<float>(f.centre), status);
    if (status == 0) HDR_GET_NUM(header, kHdrDistanc, std::span<float>(distance_cm), status);
    if (status == 0) HDR_GET_NUM(header, kHdrWavelen, std::span<float>(f.wavelengths), status);
    if (status == 0) status = fra_get_geometry(header, f);
    if (status == 0) HDR_GET_NUM(header, kHdrLinear, std::span<float>(f.linear), status);
    if (status != 0) return status;
    f.distance = FRA_DIST_TO_PIXELS(distance_cm[0]);
    // The circle scales by the real ratio, the vector by the whole one: a
    // frame of 1100 columns gives 1100 / 512 and 2.  Both are kept so.
    if (f.ncols >= 1024)
        f.distance = wide == WideFrame::real_ratio
                         ? f.distance * static_cast<float>(f.ncols) / 512.0F
                         : static_cast<float>(f.ncols / 512) * f.distance;
    // The zoom has to be read before the two steps that use it, the transform of centre and
    // distance and the mapping of the beam centre.
    HDR_GET_NUM(header, kHdrZoom, std::span<float>(f.zoom), status);
    if (status != 0) return status;
    // The row is turned to count from the top before the zoom is applied: with 512 rows, a centre
    // 200 from the bottom becomes 511 - 200 = 311.
    f.centre[1] = static_cast<float>(f.nrows - 1) - f.centre[1];
    ZOOM_TRANSFORM(f.centre, f.distance, f.zoom, f.nrows);
    // The beam centre through the spatial correction, for every frame.
    StatusCode ignored = 0;
    // Uses the centre as ZOOM_TRANSFORM left it, so it must stay after that call. The status is
    // dropped: a mapping that reports an error does not stop the measurement.
    display_map_point_seam(f.centre[0], f.centre[1], f.ncols, f.zoom, f.ucx, f.ucy, ignored);
    return 0;
}

// (x, y) through the spatial correction unless the frame is unwarped.
void unwarp(const MeasureFrame& f, float x, float y, float& ux, float& uy) {
    // The outputs are set before the test, so an unwarped frame gets its input back. x and y are
    // taken by value, which lets a caller pass the same variable as input and output.
    ux = x;
    uy = y;
    if (f.unwarped) return;
    StatusCode ignored = 0;
    display_map_point_seam(x, y, f.ncols, f.zoom, ux, uy, ignored);
}

// The link between display and frame: display position = (frame pixel - x0) * m, with y0 in the
// same role for rows counted from the top.
struct SlotView {
    double x0 = 0.0, y0 = 0.0, m = 1.0;
};

// slot counts from 1 and must be a valid slot, since it is not checked here. The magnification is
// held to at least 1e-6 because the passes divide by it.
SlotView slot_view(std::int32_t slot) {
    const DisplaySlot& s = display_slots().slot[static_cast<std::size_t>(slot - 1)];
    return {static_cast<double>(s.origin_column), static_cast<double>(s.origin_row),
            std::max(static_cast<double>(s.magnification), 1e-6)};
}

// The display position of frame pixel (x, row from the bottom y): the middle
// of the displayed pixel.
void start_position(const SlotView& v, std::int32_t nrows, std::int32_t x, std::int32_t y,
                    std::int32_t& xd, std::int32_t& yd) {
    // Half the width of a magnified pixel, less half a display pixel, in frame units. With m = 3
    // and x0 = 0, frame pixel 10 covers display columns 30 to 32; half is 1/3 and (10 + 1/3) * 3 =
    // 31, the middle one. With m = 1 it is 0.
    const double half = (v.m - 1.0) / (2.0 * v.m);
    xd = conic_nint((x - v.x0 + half) * v.m);
    yd = conic_nint((static_cast<double>(nrows) - y - 1 - v.y0 + half) * v.m);
}

// INT(counts x scale + offset) of a pixel inside the frame, else 0.
std::int32_t counts_at(const MeasureFrame& f, const FraImageSet& set, std::int32_t x,
                       std::int32_t y) {
    // y is a row from the top here. The pointer can stand on a part of the viewport that shows no
    // frame, and the test keeps such a position from reading outside the image.
    if (x < 0 || x >= f.ncols || y < 0 || y >= f.nrows) return 0;
    return conic_int(static_cast<double>(FRA_GET_PIXEL(x, y, f.ncols, set)) * f.linear[0] +
                     f.linear[1]);
}

// What both trackings set up: the stage (pointer confined when asked), the
// frame values, the slot's view, the image and the start position.
struct MeasureRun {
    CursorStage stage;
    MeasureFrame f;
    SlotView v;
    FraImageSet set;
    // Start of the cursor in display pixels from the viewport's corner, not from the screen's.
    std::int32_t xd = 0, yd = 0;
};

// The order matters: the slot view needs the stage's slot, the image set needs the frame's sizes,
// and the start position needs both. After a failure, run is only partly filled; the trackings
// then leave through cursor_track_end without touching it.
StatusCode measure_setup(bool confine, WideFrame wide, HeaderIn header,
                         std::span<const std::int32_t> image, std::int32_t x, std::int32_t y,
                         MeasureRun& run) {
    StatusCode status = cursor_stage(confine, run.stage);
    if (status == 0) status = read_measure_frame(header, wide, run.f);
    if (status != 0) return status;
    run.v = slot_view(run.stage.slot);
    run.set = fra_image_set(std::as_bytes(image), run.f.nrows, run.f.ncols, run.f.npixelb,
                            run.f.noverfl);
    start_position(run.v, run.f.nrows, x, y, run.xd, run.yd);
    return 0;
}

// The events after the first pass, by the box cursor's rules (x, y: the
// cursor's display position, the start of a keypad step): with the
// break flag set any event counts as a release; an odd release ends, an even
// one toggles move_mode and re-establishes; a movement hands the pointer's
// viewport position to moved, then after 0.05 s and dropping the queued
// events the pass runs again; CTRL-P re-establishes; other keys are ignored.
// False when a pass failed.
template <typename Reestablish, typename Moved, typename Pass>
bool measure_events(const CursorViewport& vp, const std::int32_t& x, const std::int32_t& y,
                    bool& move_mode,
                    Reestablish&& reestablish, Moved&& moved, Pass&& pass) {
    for (;;) {
        // x and y are references to the tracking's own cursor position, so each turn starts from
        // where moved last left it. Events use screen coordinates, hence vp is added here and
        // taken off again before moved is called.
        std::int32_t type = 0, code = 0, ex = vp.x + x, ey = vp.y + y, ignored = 0;
        EV_KEYPAD_CURSOR(0.0F, type, code, ex, ey, ignored);
        if (type != kEventButtonUp && CMD_CHECK_INTERRUPT() != 0) type = kEventButtonUp;
        if (type == kEventButtonUp) {
            // The lowest bit of the code decides: 1 or 3 ends the tracking, 0 or 2 switches the
            // mode.
            if ((code & 1) != 0) return true;
            move_mode = !move_mode;
            // Called after the flip, so the pointer, its limits and the message are those of the
            // new mode. Without it the next movement would be read in the new mode from the old
            // pointer position, and the figure would jump.
            reestablish();
        } else if (type == kEventMouseMove) {
            moved(ex - vp.x, ey - vp.y);
            TIME_SLEEP(0.05F);
            EV_FLUSH();
            // moved only changes the position; the pass draws and measures it. Waiting and
            // flushing first means one pass for a burst of movements, not one for each queued
            // event.
            if (!pass()) return false;
        } else if (type == kEventKey && code == kKeyPrint) {
            reestablish();
        }
    }
}

// a / b, 0 for b = 0.
double ratio(double a, double b) { return b != 0.0 ? a / b : 0.0; }

}  // namespace

// A type shorter than 8 characters is no pole figure; the length test comes first so that fewer
// than 8 characters are never compared. Upper and lower case count the same.
bool cursor_is_pole_figure(TextIn type) {
    return type.size() >= 8 && STR_COMPARE_NOCASE(type.substr(0, 8), "POLE FIG", 8) == 0;
}

// ---- Drawing ---------------------------------------------------------------------------

void CURSORS_DRAW_CROSSHAIR(std::int32_t& x, std::int32_t& y, std::int32_t& rx,
                            std::int32_t& ry) {
    // The parameters are references because V_RUBBER_BAND takes this function as its drawing
    // routine; none of them is changed.
    V_ELLIPSE(x, y, rx, ry);
    // The arms of the cross are at most 8 pixels and shrink with a small circle so as not to leave
    // it: radius 40 gives 8, radius 3 gives 3.
    const std::int32_t a = std::min(rx, 8);
    V_LINE(x - a, y, x + a, y);
    V_LINE(x, y - a, x, y + a);
}

// Draws the shaft with a bar across each end. The bars come from the shaft's direction scaled to
// six pixels and turned by a right angle: for dx = 30, dy = 40 the length is 50, p = 4 and q = 5,
// so the bar at the origin runs from (x - 5, y + 4) to (x + 5, y - 4).
void CURSORS_DRAW_ARROW(std::int32_t& x, std::int32_t& y, std::int32_t& dx, std::int32_t& dy) {
    // A zero component counts as 1 for the direction only, so that L is never 0. A vector of no
    // length then gets p = q = 4, a slanting bar.
    const double dx1 = dx != 0 ? dx : 1;
    const double dy1 = dy != 0 ? dy : 1;
    const double L = std::sqrt(dx1 * dx1 + dy1 * dy1);
    const std::int32_t p = conic_nint(6.0 * dx1 / L);
    const std::int32_t q = conic_nint(6.0 * dy1 / L);
    V_LINE(x - q, y + p, x + q, y - p);
    // The shaft begins up to three pixels behind the origin, so it crosses the bar there; it ends
    // exactly at the end point.
    V_LINE(x - p / 2, y - q / 2, x + dx, y + dy);
    V_LINE(x + dx + q, y + dy - p, x + dx - q, y + dy + p);
}

// ---- Parameter blocks ------------------------------------------------------------------

CursorsCircleParams::CursorsCircleParams() {
    // The row order is fixed by CURSORS_CIRCLE, which reads and stores rows 0 to 2 as x, y and
    // radius. It also passes the limits and prompts to frame_position_limits with the frame's
    // header before each run, so the figures here are the starting ones.
    param_table_fill(
        table, std::array<ParamRow, 5>{{
                   {"$1", "X-Center", "Enter X of circle center in pixels (0 to frame size-1)",
                    "256", kParamReal, kParamRequired, 0.0F, 2047.0F},
                   {"$2", "Y-Center", "Enter Y of circle center in pixels (0 to frame size-1)",
                    "256", kParamReal, kParamRequired, 0.0F, 2047.0F},
                   {"$3", "Radius", "Enter radius of circle in pixels (0 to half frame size-1)",
                    "64", kParamReal, kParamRequired, 0.0F, 1023.0F},
                   {"/DELAY", "Delay", "Enter # seconds to wait before exit", "0.0", kParamReal,
                    kParamRequired, 0.0F, 60.0F},
                   {"/NOERASE", "No-erase (Y/N) ?",
                    "Enter Y to suppress erasure of box on exit; N otherwise", "N",
                    kParamTextYesNo, 0, 0.0F, 0.0F},
               }});
}

CursorsVectorParams::CursorsVectorParams() {
    // CURSORS_VECTOR reads and stores rows 0 to 3 as origin x, origin y, delta x and delta y. The
    // deltas may be negative, and a positive delta y points up the frame.
    param_table_fill(
        table, std::array<ParamRow, 6>{{
                   {"$1", "X-Lower left", "Enter X of vector origin in pixels (0 to frame size-1)",
                    "256", kParamReal, kParamRequired, 0.0F, 2047.0F},
                   {"$2", "Y-Lower left", "Enter Y of vector origin in pixels (0 to frame size-1)",
                    "256", kParamReal, kParamRequired, 0.0F, 2047.0F},
                   {"$3", "Delta-X", "Enter X-length of vector in pixels", "32", kParamReal,
                    kParamRequired, -2047.0F, 2047.0F},
                   {"$4", "Delta-Y", "Enter Y-length of vector in pixels", "0", kParamReal,
                    kParamRequired, -2047.0F, 2047.0F},
                   {"/DELAY", "Delay", "Enter # seconds to wait before exit", "0.0", kParamReal,
                    kParamRequired, 0.0F, 60.0F},
                   {"/NOERASE", "No-erase",
                    "Enter Y to suppress erasure of box on exit; N otherwise", "N",
                    kParamTextYesNo, 0, 0.0F, 0.0F},
               }});
}

// Made at the first use, not during static initialisation.
CursorsCircleParams& cursors_circle_params() {
    static CursorsCircleParams params;
    return params;
}
CursorsVectorParams& cursors_vector_params() {
    static CursorsVectorParams params;
    return params;
}
CursorsCircleResults& cursors_circle_results() { return g_circle; }
CursorsVectorResults& cursors_vector_results() { return g_vector; }

// Assigns to the existing objects, so references handed out by the accessors stay valid and see
// the built-in values.
void cursors_circle_vector_reset() {
    cursors_circle_params() = CursorsCircleParams{};
    cursors_vector_params() = CursorsVectorParams{};
    g_circle = CursorsCircleResults{};
    g_vector = CursorsVectorResults{};
}

// ---- The circle ----------------------------------------------------------------------

StatusCode CURSORS_CIRCLE_TRACK(std::int32_t, std::int32_t& x, std::int32_t& y,
                                std::int32_t& r, std::span<const std::int32_t> image,
                                HeaderIn header, CursorsCircleResults& res,
                                std::int32_t interactive, std::int32_t line_weight,
                                std::int32_t no_erase, float delay) {
    // When interactive is 0 there is a single pass at the given position, and neither the pointer
    // nor the message line is touched here.
    const bool asks = interactive != 0;
    MeasureRun run;
    StatusCode status = measure_setup(asks, WideFrame::real_ratio, header, image, x, y, run);
    // Captures status by reference, so it reports the value at the time of the call. Every way out
    // goes through it, a failed setup included, so that cursor_track_end always gets to close the
    // stage.
    auto finish = [&] { return cursor_track_end(status, asks); };
    if (status != 0) return finish();
    const CursorViewport vp = run.stage.vp;
    const std::int32_t vw = run.stage.vw, vh = run.stage.vh, L = run.stage.line;
    const MeasureFrame& f = run.f;
    const SlotView& v = run.v;
    const FraImageSet& set = run.set;
    std::int32_t xd = run.xd, yd = run.yd;
    const double D = f.distance;
    // The column where the direct beam meets the plane of the turned detector: at 45 degrees it
    // lies a full distance D from ucx, at 0 degrees on ucx itself. The spindle and arc angles are
    // measured from here.
    const double beam_x = std::tan(f.angles[0] * kDeg) * D + f.ucx;
    const float lambda = f.wavelengths[0];
    std::array<float, 4> square = f.angles;  // the detector square to the beam
    square[0] = 0.0F;
    std::int32_t radius = r;
    bool move_mode = true;

    // Puts pointer, limits and message in the state the current mode expects. The old confinement
    // is lifted first, because the new pointer position may lie outside it.
    auto reestablish = [&] {
        if (!asks) return;
        V_PUSH();
        V_SET_DRAW_MODE(0);
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        if (move_mode) {
            EV_CLIP_POINTER(1, vp.x, vp.y, vw, vh);
            EV_SET_POINTER(vp.x + xd, vp.y + yd);
            CMD_SHOW_MESSAGE(kCircleMove);
        } else {
            // Places the pointer where the resize rule in moved gives back the present radius, so
            // that the circle does not jump. Radius 64 gives k = 45, and the distance from the
            // lower left corner is sqrt(45 * 45 * 2) = 63.6, rounded to 64.
            const std::int32_t k = conic_nint(radius / 1.4142135);
            EV_CLIP_POINTER(1, vp.x + 1, vp.y + 1, vw, vh);
            EV_SET_POINTER(vp.x + k, vp.y + vh - k);
            CMD_SHOW_MESSAGE(kCircleResize);
        }
        V_POP();
    };
    if (asks) {
        EV_SET_POINTER(vp.x + xd, vp.y + yd);
        CMD_SHOW_MESSAGE(kCircleMove);
    }

    // 1 for the first drawing only, when V_RUBBER_BAND has no earlier figure to replace.
    std::int32_t first = 1;
    bool fresh = true;
    std::int32_t rd = 0, fx = 0, fy = 0;
    // The centre as given (rows from the top), until the pointer moves it:
    // a shrunken display cannot place it on every pixel.
    const std::int32_t typed_x = x, typed_y = f.nrows - 1 - y;
    bool centre_typed = true;
    // Draws the circle, computes the results for its present place and fills the panel. rd, fx and
    // fy live outside the lambda because the erasure and the returned position need those of the
    // last pass.
    auto pass = [&]() -> bool {
        // The radius is kept in frame pixels and rounded to display pixels here: radius 5 at m =
        // 1.5 gives 7.5 + 0.5 = 8.
        rd = conic_int(radius * v.m + 0.5);
        V_SET_LINE_STYLE(-1, line_weight);
        // Copies go to the rubber band, which takes its arguments by reference, so the tracking's
        // own position cannot change under it.
        std::int32_t a = xd, b = yd, c = rd, d = rd;
        V_RUBBER_BAND(first, a, b, c, d, CURSORS_DRAW_CROSSHAIR);
        first = 0;
        V_SET_LINE_STYLE(-1, 1);
        status = cursor_panel_open(fresh);
        if (status != 0) return false;
        // Going back through the display can lose a pixel: at m = 0.5 and x0 = 0, column 101 is
        // shown at 50, and 50 / 0.5 is 100. The typed centre is therefore used until a movement
        // replaces it; resizing alone leaves it in force.
        fx = centre_typed ? typed_x : conic_int(xd / v.m + v.x0);
        fy = centre_typed ? typed_y : conic_int(yd / v.m + v.y0);
        // The radius is laid off from the beam centre, not from the circle's own centre, so
        // degrees and Angstroms depend on the radius only and stay the same while the circle is
        // moved.
        float rxp = f.centre[0] + static_cast<float>(radius);
        float ux = 0.0F, uy = 0.0F, ignored = 0.0F;
        if (!f.unwarped) unwarp(f, rxp, f.centre[1], rxp, ignored);
        unwarp(f, static_cast<float>(fx), static_cast<float>(fy), ux, uy);
        const double rx = rxp - f.ucx;
        // Offset of the circle's centre from the direct beam: dx to the right, dy upward, since
        // the rows being subtracted count from the top.
        res.dx = static_cast<float>(ux - beam_x);
        res.dy = f.ucy - uy;
        // The ring of that radius on a detector square to the beam.
        if (lambda > 0.0F) {
            std::array<float, 3> s3{};
            GEO_LAB_TO_VECTOR(static_cast<float>(rx), 0.0F, f.distance, square, lambda, s3);
            // The vector's length is 1/d, and Bragg's law gives sin(theta) = lambda * length / 2.
            // With lambda 1.54 and length 0.25, the sine is 0.1925, two theta about 22.2 degrees
            // and d 4. The limit of 1 keeps asin defined for a radius beyond the largest possible
            // angle.
            const double length = std::sqrt(static_cast<double>(s3[0]) * s3[0] +
                                            static_cast<double>(s3[1]) * s3[1] +
                                            static_cast<double>(s3[2]) * s3[2]);
            res.two_theta = static_cast<float>(
                2.0 * std::asin(std::min(1.0, 0.5 * lambda * length)) / kDeg);
            res.d_spacing = length > 0.0 ? static_cast<float>(1.0 / length) : 0.0F;
        } else {
            // Without a wavelength the angle comes from the geometry alone, and the spacing is
            // reported as 0.
            res.two_theta = static_cast<float>(std::atan2(std::fabs(rx), D) / kDeg);
            res.d_spacing = 0.0F;
        }
        const float cosine = std::cos(res.two_theta * static_cast<float>(kDeg));
        // lambda / (1 - cos(two theta)): 1.5 at 60 degrees gives 1.5 / 0.5 = 3. At radius 0 the
        // cosine is 1 and the division would fail, so the layer is 0 there, as it is without a
        // wavelength.
        res.layer = cosine == 1.0F || lambda <= 0.0F ? 0.0F : lambda / (1.0F - cosine);
        // The spindle and arc angles of the centre.
        const double phi = f.angles[2] * kDeg, chi = f.angles[3] * kDeg;
        // The offset turned by chi into the spindle's axes: at chi = 0, pa is dx and pb is dy; at
        // 90 degrees, pa is dy and pb is -dx. pa then gives the spindle angle and pb the tilt
        // shared by the two arcs.
        const double pa = res.dx * std::cos(chi) + res.dy * std::sin(chi);
        const double pb = res.dy * std::cos(chi) - res.dx * std::sin(chi);
        res.spindle = static_cast<float>(std::atan(ratio(-pa, D)) / kDeg);
        // The tilt t is split between the arcs by phi. At phi = 0 it falls wholly on the
        // perpendicular arc, at 90 degrees wholly on the parallel one.
        const double t = std::atan(ratio(-pb, D));
        res.parallel_arc =
            static_cast<float>(std::asin(std::clamp(std::sin(t) * std::sin(phi), -1.0, 1.0)) / kDeg);
        res.perpendicular_arc = static_cast<float>(std::atan(std::tan(t) * std::cos(phi)) / kDeg);
        res.counts = counts_at(f, set, fx, fy);
        READOUT_INT("Counts  ", res.counts, 0, 0);
        // fy counts from the top and is turned back for the reader. The last argument of each
        // readout is its height in the panel, in steps of one text line L.
        READOUT_INT_PAIR("XY-Pixel", fx, f.nrows - 1 - fy, 0, L);
        READOUT_INT("R-Pixels", radius, 0, 2 * L);
        READOUT_REAL("Degrees ", res.two_theta, 0, 3 * L);
        READOUT_REAL("Angstrms", res.d_spacing, 0, 4 * L);
        READOUT_REAL("Layer(A)", res.layer, 0, 5 * L);
        READOUT_REAL("Spindle ", res.spindle, 0, 6 * L);
        READOUT_REAL("Para-Arc", res.parallel_arc, 0, 7 * L);
        READOUT_REAL("Perp-Arc", res.perpendicular_arc, 0, 8 * L);
        // Undoes the state cursor_panel_open leaves behind, as nothing in this lambda pushes one.
        // An early return added between the two would have to pop as well.
        V_POP();
        return true;
    };

    // Runs even without the mouse, because the results and the position returned come from a pass.
    bool ok = pass();
    if (ok && asks)
        ok = measure_events(vp, xd, yd, move_mode, reestablish, [&](std::int32_t px, std::int32_t py) {
            if (move_mode) {
                xd = px;
                yd = py;
                centre_typed = false;
            } else {
                // The pointer's distance from the viewport's lower left
                // corner, taken as frame pixels.
                const double far = static_cast<double>(vh) - py;
                // The magnification plays no part: 30 pixels right of the corner and 40 above it
                // gives radius 50 at any m.
                radius = conic_nint(std::sqrt(static_cast<double>(px) * px + far * far));
            }
        }, pass);
    // After a failed pass x, y and r keep the caller's values, and neither the delay nor the
    // erasure is done.
    if (!ok) return finish();
    if (delay > 0.0F) {
        // Sends the drawing out before the wait, so the figure can be seen during the delay.
        V_FLUSH();
        TIME_SLEEP(delay);
    }
    if (no_erase == 0) {
        // Drawing the same figure a second time takes it off the screen. It works only with the
        // position, radius and line weight of the last pass; the weight is then set back to 1.
        V_SET_LINE_STYLE(-1, line_weight);
        CURSORS_DRAW_CROSSHAIR(xd, yd, rd, rd);
        V_SET_LINE_STYLE(-1, 1);
    }
    // Back to rows from the bottom. A typed centre that was never moved comes back exactly as it
    // was given.
    x = fx;
    y = f.nrows - fy - 1;
    r = radius;
    return finish();
}

// Has the signature of CURSORS_CIRCLE_TRACK so that the verb can choose between them by pointer.
// It refuses with a status and leaves position and results as they are.
StatusCode CURSORS_CIRCLE_POLE_TRACK(std::int32_t, std::int32_t&, std::int32_t&, std::int32_t&,
                                     std::span<const std::int32_t>, HeaderIn,
                                     CursorsCircleResults&, std::int32_t, std::int32_t,
                                     std::int32_t, float) {
    return kPoleFramesNotSupported;
}

namespace {

// TYPE of the frame in memory, read before the window is selected.
StatusCode read_type(FixedText<80>& type) {
    StatusCode s = 0;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, s);
    return s;
}

}  // namespace

StatusCode CURSORS_CIRCLE(std::int32_t command_mode) {
    ParamTable<5>& t = cursors_circle_params().table;
    // The parameter numbers are paired with the frame side that bounds them: x by the columns, y
    // by the rows, the radius by half the frame. This precedes cursor_begin so that the values are
    // checked against the frame in memory.
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts,
                          {{0, FrameAxis::columns}, {1, FrameAxis::rows}, {2, FrameAxis::half}});
    CursorRun run;
    FixedText<80> type;
    StatusCode status =
        cursor_begin(command_mode, t.block(), 3, 2, run, [&] { return read_type(type); });
    if (status != 0) return status;
    // The tracking works on whole pixels: a typed 100.6 is measured, and afterwards stored, as
    // 101.
    std::int32_t x = conic_nint(t.numbers[0]);
    std::int32_t y = conic_nint(t.numbers[1]);
    std::int32_t r = conic_nint(t.numbers[2]);
    const bool pole = cursor_is_pole_figure(type.view());
    const auto track = pole ? CURSORS_CIRCLE_POLE_TRACK : CURSORS_CIRCLE_TRACK;
    status = track(command_mode, x, y, r, std::span<const std::int32_t>(FrameImage), FrameHeader,
                   g_circle, run.interactive, run.weight, run.no_erase, run.delay);
    // The place where the cursor ended becomes the new parameter value. It has to be stored before
    // CMD_RECORD_COMMAND below, so that the recorded command repeats the final circle and not the
    // one first typed.
    cursor_store(t.block(), 0, x);
    cursor_store(t.block(), 1, y);
    cursor_store(t.block(), 2, r);
    CMD_SHOW_MESSAGE(" ");
    // A refused pole figure writes no block: it has no values to show.
    if (!pole && LOG_ACTIVE()) {
        const CursorsCircleResults& c = g_circle;
        cursor_log_start("!> CIRCLE Statistics:  ");
        cursor_log_line("!> X, Y, Counts (@cen):", cursor_i(x) + cursor_i(y) + cursor_i(c.counts));
        cursor_log_line("!> Radius in pixels:   ", cursor_f(r, 10, 3));
        cursor_log_line("!> Radius in degrees:  ", cursor_f(c.two_theta, 10, 3));
        cursor_log_line("!> Radius in Angstroms:", cursor_f(c.d_spacing, 10, 2));
        cursor_log_line("!> Layer  in Angstroms:", cursor_f(c.layer, 10, 2));
        cursor_log_line("!> Spindle in Degrees: ", cursor_f(c.spindle, 10, 3));
        cursor_log_line("!> Parallel arc in degrees:", cursor_f(c.parallel_arc, 10, 3));
        cursor_log_line("!> Perpendicular arc in degrees:", cursor_f(c.perpendicular_arc, 10, 3));
    }
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("CURSORS /CIRCLE", 5, t.names, t.values, t.flags);
    return status;
}

StatusCode CURSORS_CIRCLE_SAVE_DEFAULTS() { return cfg_save_param_table(cursors_circle_params().table); }

StatusCode CURSORS_CIRCLE_LOAD_DEFAULTS() { return cfg_load_param_table(cursors_circle_params().table); }

// ---- The vector ----------------------------------------------------------------------

StatusCode CURSORS_VECTOR_TRACK(std::int32_t, std::int32_t& x, std::int32_t& y,
                                std::int32_t& dx, std::int32_t& dy,
                                std::span<const std::int32_t> image, HeaderIn header,
                                CursorsVectorResults& res, std::int32_t interactive,
                                std::int32_t line_weight, std::int32_t no_erase, float delay) {
    const bool asks = interactive != 0;
    MeasureRun run;
    // No confinement is asked of the stage, because the area allowed to the pointer depends on the
    // vector; confine_segment sets it below.
    StatusCode status = measure_setup(false, WideFrame::whole_ratio, header, image, x, y, run);
    auto finish = [&] { return cursor_track_end(status, asks); };
    if (status != 0) return finish();
    const CursorViewport vp = run.stage.vp;
    const std::int32_t vw = run.stage.vw, vh = run.stage.vh, L = run.stage.line;
    const MeasureFrame& f = run.f;
    const SlotView& v = run.v;
    const FraImageSet& set = run.set;
    std::int32_t xd = run.xd, yd = run.yd;
    // The vector in display pixels: dx = 32, dy = 16 at m = 2 become 64 and -32.
    std::int32_t dxd = conic_nint(dx * v.m);
    std::int32_t dyd = conic_nint(-dy * v.m);  // display rows grow downward
    const float lambda = f.wavelengths[0];
    bool move_mode = true;
    // The ends as given, in frame pixels (rows from the top), until the
    // pointer moves them: a shrunken display cannot show every pixel, and a
    // typed origin is to be used as typed.
    const std::int32_t typed_ox = x, typed_oy = f.nrows - 1 - y;
    const std::int32_t typed_dx = dx, typed_dy = dy;
    bool origin_typed = true, end_typed = true;

    // Both ends stay in the viewport.
    auto confine_segment = [&] {
        // The rectangle is the one the origin may move in. For a viewport 512 wide and dxd = 100,
        // the origin gets columns 0 to 411 and the end 100 to 511; for dxd = -100 the rectangle
        // starts at 100 instead. A vector longer than the viewport still leaves one pixel, never
        // an empty or negative area.
        EV_CLIP_POINTER(1, vp.x + std::max(0, -dxd), vp.y + std::max(0, -dyd),
                        std::max(1, vw - std::abs(dxd)), std::max(1, vh - std::abs(dyd)));
    };
    if (asks) {
        confine_segment();
        EV_SET_POINTER(vp.x + xd, vp.y + yd);
        CMD_SHOW_MESSAGE(kVectorMove);
    }
    // The pointer is put on the part that the mode moves: the origin when moving, the end point
    // otherwise. On the return to moving, the limits are worked out again, since the vector may
    // have changed meanwhile.
    auto reestablish = [&] {
        if (!asks) return;
        V_PUSH();
        V_SET_DRAW_MODE(0);
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        if (move_mode) {
            CMD_SHOW_MESSAGE(kVectorMove);
            confine_segment();
            EV_SET_POINTER(vp.x + xd, vp.y + yd);
        } else {
            CMD_SHOW_MESSAGE(kVectorEnd);
            EV_CLIP_POINTER(1, vp.x, vp.y, vw, vh);
            EV_SET_POINTER(vp.x + xd + dxd, vp.y + yd + dyd);
        }
        V_POP();
    };

    std::int32_t first = 1;
    bool fresh = true;
    auto draw = [&] {
        V_SET_LINE_STYLE(-1, line_weight);
        std::int32_t a = xd, b = yd, c = dxd, d = dyd;
        V_RUBBER_BAND(first, a, b, c, d, CURSORS_DRAW_ARROW);
        first = 0;
        V_SET_LINE_STYLE(-1, 1);
        // Drops the events that gathered during the drawing, so the next one read is newer than
        // the figure on the screen.
        EV_FLUSH();
    };
    // Turns the present vector into frame pixels, corrects both ends, derives the angles and fills
    // the panel. It also leaves res.ox and res.oy for the next movement of the end point, which is
    // measured from them.
    auto panel = [&]() -> bool {
        status = cursor_panel_open(fresh);
        if (status != 0) return false;
        CursorsVectorResults& o = res;
        o.ox = origin_typed ? typed_ox : conic_int(xd / v.m + v.x0);
        o.oy = origin_typed ? typed_oy : conic_int(yd / v.m + v.y0);
        // With typed lengths the end is reckoned from the origin in frame pixels. Rows count from
        // the top, so delta y is subtracted: origin row 200 with dy = 20 ends at row 180, with its
        // middle at 190.
        if (end_typed) {
            o.ex = o.ox + typed_dx;
            o.ey = o.oy - typed_dy;
            o.mx = o.ox + conic_nint(typed_dx * 0.5);
            o.my = o.oy - conic_nint(typed_dy * 0.5);
        } else {
            // The display offset is added before dividing, so the cut to whole pixels happens
            // once. At m = 2 and x0 = 0, xd = 21 and dxd = 11 give column 16; cutting each part
            // first would give 10 + 5 = 15.
            o.mx = conic_int((xd + conic_nint(dxd * 0.5)) / v.m + v.x0);
            o.my = conic_int((yd + conic_nint(dyd * 0.5)) / v.m + v.y0);
            o.ex = conic_int((xd + static_cast<double>(dxd)) / v.m + v.x0);
            o.ey = conic_int((yd + static_cast<double>(dyd)) / v.m + v.y0);
        }
        float uox = 0.0F, uoy = 0.0F, uex = 0.0F, uey = 0.0F;
        unwarp(f, static_cast<float>(o.ox), static_cast<float>(o.oy), uox, uoy);
        unwarp(f, static_cast<float>(o.ex), static_cast<float>(o.ey), uex, uey);
        // Both ends relative to the beam centre, a to the right and b upward, as the direction
        // calls and chi below expect.
        const float a1 = uox - f.ucx, b1 = f.ucy - uoy;
        const float a2 = uex - f.ucx, b2 = f.ucy - uey;
        std::array<float, 3> u1{}, u2{};
        float ignored = 0.0F;
        GEO_LAB_DIRECTION(a1, b1, f.distance, f.angles[0], u1, ignored);
        GEO_LAB_DIRECTION(a2, b2, f.distance, f.angles[0], u2, ignored);
        // The angle whose cosine is u1 . u2 (held to -1..1), taken with the
        // cross product so that one direction gives exactly 0.
        const std::array<double, 3> p{u1[0], u1[1], u1[2]}, q{u2[0], u2[1], u2[2]};
        const double dot = std::clamp(p[0] * q[0] + p[1] * q[1] + p[2] * q[2], -1.0, 1.0);
        const double cx = p[1] * q[2] - p[2] * q[1], cy = p[2] * q[0] - p[0] * q[2],
                     cz = p[0] * q[1] - p[1] * q[0];
        // Near 0 degrees the cosine hardly changes, so an arc cosine would lose small angles; the
        // length of the cross product does not. Perpendicular directions give atan2(1, 0) = 90
        // degrees.
        o.angle = static_cast<float>(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) / kDeg);
        // Bragg's law with the angle between the ends as two theta: lambda 1.5 and 60 degrees give
        // 0.75 / 0.5 = 1.5. Ends in one direction have no spacing and report 0 instead of dividing
        // by zero.
        o.d_spacing = o.angle != 0.0F
                          ? static_cast<float>(0.5 * lambda / std::sin(0.5 * o.angle * kDeg))
                          : 0.0F;
        // The conic cursor's chi: 0 for a segment pointing down, 90 pointing
        // right.
        o.chi = MTH_ATAN2D(a2 - a1, b1 - b2);
        // The displayed vector divided by the magnification gives frame pixels: 6 by 8 display
        // pixels at m = 2 is 3 by 4, length 5.
        o.length = static_cast<float>(std::hypot(dxd / v.m, dyd / v.m));
        // While only the end moves, the origin's counts stay as last read. The first pass always
        // reads them, since move_mode starts true.
        if (move_mode) o.origin_counts = counts_at(f, set, o.ox, o.oy);
        o.end_counts = counts_at(f, set, o.ex, o.ey);
        const std::int32_t up = f.nrows - 1;
        READOUT_INT("OrigCnts", o.origin_counts, 0, 0);
        READOUT_INT("EndpCnts", o.end_counts, 0, L);
        READOUT_INT("X-Origin", o.ox, 0, 2 * L);
        READOUT_INT("Y-Origin", up - o.oy, 0, 3 * L);
        READOUT_INT("X-Endpt ", o.ex, 0, 4 * L);
        READOUT_INT("Y-Endpt ", up - o.ey, 0, 5 * L);
        READOUT_INT("X-Midpt ", o.mx, 0, 6 * L);
        READOUT_INT("Y-Midpt ", up - o.my, 0, 7 * L);
        READOUT_REAL("D-Pixel ", o.length, 0, 8 * L);
        READOUT_REAL("D-Deg   ", o.angle, 0, 9 * L);
        READOUT_REAL("D-Angst ", o.d_spacing, 0, 10 * L);
        READOUT_REAL("Chi     ", o.chi, 0, 11 * L);
        V_POP();
        return true;
    };

    draw();
    bool ok = panel();
    if (ok && asks)
        ok = measure_events(vp, xd, yd, move_mode, reestablish, [&](std::int32_t px, std::int32_t py) {
            // Any movement, even of the whole vector, ends the use of the typed lengths; the end
            // is then read from the display. The typed origin lasts until the origin itself is
            // moved.
            end_typed = false;
            if (move_mode) {
                origin_typed = false;
                xd = px;
                yd = py;
            } else {
                // Measured from the display position of the origin pixel's
                // corner.
                dxd = conic_int(px - (res.ox - v.x0) * v.m);
                dyd = conic_int(py - (res.oy - v.y0) * v.m);
            }
        }, [&] {
            draw();
            return panel();
        });
    if (!ok) return finish();
    if (delay > 0.0F) {
        V_FLUSH();
        TIME_SLEEP(delay);
    }
    if (no_erase == 0) {
        V_SET_LINE_STYLE(-1, line_weight);
        // Each change of position or length is followed by a draw, so these values are still those
        // of the arrow on the screen and the second drawing removes it.
        CURSORS_DRAW_ARROW(xd, yd, dxd, dyd);
        V_SET_LINE_STYLE(-1, 1);
    }
    // Rows are turned back to count from the bottom, and dy to point upward. Typed values that the
    // pointer never changed come back as they were given.
    x = res.ox;
    y = f.nrows - res.oy - 1;
    dx = res.ex - res.ox;
    dy = res.oy - res.ey;
    return finish();
}

// Stands in for CURSORS_VECTOR_TRACK on pole figures, with the same signature; it changes nothing
// and returns the refusal.
StatusCode CURSORS_VECTOR_POLE_TRACK(std::int32_t, std::int32_t&, std::int32_t&, std::int32_t&,
                                     std::int32_t&, std::span<const std::int32_t>, HeaderIn,
                                     CursorsVectorResults&, std::int32_t, std::int32_t,
                                     std::int32_t, float) {
    return kPoleFramesNotSupported;
}

StatusCode CURSORS_VECTOR(std::int32_t command_mode) {
    ParamTable<6>& t = cursors_vector_params().table;
    // The lengths are bounded by the same sides as the origin: delta x by the columns, delta y by
    // the rows.
    frame_position_limits(FrameHeader, t.minima, t.maxima, t.prompts,
                          {{0, FrameAxis::columns}, {1, FrameAxis::rows}, {2, FrameAxis::columns}, {3, FrameAxis::rows}});
    CursorRun run;
    FixedText<80> type;
    StatusCode status =
        cursor_begin(command_mode, t.block(), 4, 3, run, [&] { return read_type(type); });
    if (status != 0) return status;
    std::int32_t x = conic_nint(t.numbers[0]);
    std::int32_t y = conic_nint(t.numbers[1]);
    std::int32_t dx = conic_nint(t.numbers[2]);
    std::int32_t dy = conic_nint(t.numbers[3]);
    const bool pole = cursor_is_pole_figure(type.view());
    const auto track = pole ? CURSORS_VECTOR_POLE_TRACK : CURSORS_VECTOR_TRACK;
    status = track(command_mode, x, y, dx, dy, std::span<const std::int32_t>(FrameImage),
                   FrameHeader, g_vector, run.interactive, run.weight, run.no_erase, run.delay);
    cursor_store(t.block(), 0, x);
    cursor_store(t.block(), 1, y);
    cursor_store(t.block(), 2, dx);
    cursor_store(t.block(), 3, dy);
    CMD_SHOW_MESSAGE(" ");
    if (!pole && LOG_ACTIVE()) {
        const CursorsVectorResults& o = g_vector;
        // Held to a valid slot number so that the index below stays inside the slot array even
        // when no slot is current.
        const std::int32_t slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
        // The results hold rows from the top; the log turns them with the row count of the slot
        // shown, in 64 bits to match the printing calls.
        const std::int64_t up =
            std::int64_t{display_slots().slot[static_cast<std::size_t>(slot - 1)].rows} - 1;
        cursor_log_start("!> VECTOR Statistics:  ");
        cursor_log_line("!> Origin X,Y,Counts:  ",
                        cursor_i(o.ox) + cursor_i(up - o.oy) + cursor_i(o.origin_counts));
        cursor_log_line("!> Endpnt X,Y,Counts:  ",
                        cursor_i(o.ex) + cursor_i(up - o.ey) + cursor_i(o.end_counts));
        cursor_log_line("!> Midpoint X, Y:      ",
                        cursor_f(o.mx, 10, 2) + cursor_f(static_cast<double>(up - o.my), 10, 2));
        cursor_log_line("!> Distance(pixels):   ", cursor_f(o.length, 10, 2));
        cursor_log_line("!> Distance(degrees):  ", cursor_f(o.angle, 10, 2));
        cursor_log_line("!> Distance(Angstroms):", cursor_f(o.d_spacing, 10, 2));
        cursor_log_line("!> Chi(degrees):       ", cursor_f(o.chi, 10, 2));
    }
    // Comes after the values are stored, so the script repeats the vector as it was left. All six
    // parameters are recorded, /DELAY and /NOERASE included.
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("CURSORS /VECTOR", 6, t.names, t.values, t.flags);
    return status;
}

StatusCode CURSORS_VECTOR_SAVE_DEFAULTS() { return cfg_save_param_table(cursors_vector_params().table); }

StatusCode CURSORS_VECTOR_LOAD_DEFAULTS() { return cfg_load_param_table(cursors_vector_params().table); }

}  // namespace drav
