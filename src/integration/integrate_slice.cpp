/*
 * Builds a band around a line of constant chi through the beam point and reduces each 2-theta step
 * to one walk along a conic across that band. INTEGRATE_SLICE_SELECT reads the geometry, shows the
 * band as an XOR outline and lets the pointer change its four values. INTEGRATE_SLICE_SUM then
 * recomputes the band in frame pixels, fills the shared RawTrace point by point, and plots and
 * completes the curve. The same make_band serves the outline and the sum, so what is drawn is what
 * is integrated. The form's values live apart in one static parameter table.
 */
#include "integration/integrate_slice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "shell/param_record.h"
#include "frames/conic_geometry.h"
#include "display/cursors_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "display/zoom_cmd.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "frames/chi_geometry.h"
#include "integration/integrate_conic.h"
#include "frames/integrate_geometry.h"
#include "integration/integrate_pixel.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "support/mth.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::string_view kIdleMessage =
    "1,2,3,4=Select edge; ENTER,L button=Integrate; ESC,Other buttons=Quit";
constexpr std::string_view kEditMessage = "Move w/mouse; ENTER,L button=Quit; ESC,Other button=Restore";
constexpr std::int32_t kDrawCopy = 0;
constexpr std::int32_t kDrawXor = 1;

struct Pt {
    std::int32_t x = 0, y = 0;
    bool operator==(const Pt&) const = default;
};

// Sums are formed in 64 bits and pinned to the 32-bit range, so an extreme meeting point ends at
// the limit instead of wrapping round to the other side of the frame.
std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
Pt plus(Pt a, std::int64_t dx, std::int64_t dy) { return {clamp32(a.x + dx), clamp32(a.y + dy)}; }

// All fields are whole numbers, so neighbouring 2-theta values often give equal conics;
// INTEGRATE_SLICE_SUM relies on the comparison to reuse a value. Kind -1 matches no walk in
// integrate_walk_conic, which then returns the previous value.
struct Conic {
    std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
    bool operator==(const Conic&) const = default;
};
// The angle is the only input here: the detector geometry comes from the shared ConicGeometry,
// which must agree with the ConicRegion used for the band.
Conic conic_of(float two_theta) {
    Conic c;
    CONIC_FROM_TWO_THETA(two_theta, c.kind, c.h, c.k, c.a, c.b);
    return c;
}

// Where the conic meets the line from `from` through `through` (the
// through point itself for a conic kind the routine does not know).
Pt meet(Conic c, Pt from, Pt through) {
    Pt p = through;
    INTEGRATE_LINE_CONIC_POINT(p.x, p.y, c.kind, c.h, c.k, c.a, c.b, from.x, from.y, through.x,
                               through.y);
    return p;
}

// The far side of the beam has two notations, matching INTEGRATE_MIRROR_CHI: a ring at 12 degrees
// is -12 there for a swing below 90, and 348 otherwise. Zero and 180 count as the near side.
bool far_side(float two_theta) { return two_theta < 0.0F || two_theta > 180.0F; }

// The slice's geometry in frame pixels: the direct-beam point, the far end
// of the chi line and its reflection, the band's ends and its offset.
struct Band {
    Pt p0, e, e_mirror, s, t;
    std::int32_t dx = 0, dy = 0;
};

// The band's centre line starts at the beam point, so the line's other end, which
// INTEGRATE_CHI_LINE returns in x1 and y1, is not used. The offset is computed last because it
// must be perpendicular to the finished line from s to t.
Band make_band(const ConicRegion& f, float begin, float end, float chi, float half_height) {
    Band b;
    b.p0 = {f.x0, f.y0};
    std::int32_t x1 = 0, y1 = 0;
    INTEGRATE_CHI_LINE(b.e.x, b.e.y, x1, y1, chi, f.swing, f.nrows, f.x0, f.y0, f.centre, f.distance);
    // Point reflection through the beam: with p0.x 256 and e.x 500 the mirror lies at 2 * 256 -
    // 500 = 12. Far-side angles are met along this opposite ray.
    b.e_mirror = {clamp32(2 * static_cast<std::int64_t>(b.p0.x) - b.e.x),
                  clamp32(2 * static_cast<std::int64_t>(b.p0.y) - b.e.y)};
    b.s = meet(conic_of(begin), b.p0, far_side(begin) ? b.e_mirror : b.e);
    b.t = meet(conic_of(end), b.p0, far_side(end) ? b.e_mirror : b.e);
    INTEGRATE_SLICE_OFFSET(b.dx, b.dy, {b.s.x, b.t.x}, {b.s.y, b.t.y}, half_height);
    return b;
}

// The value of the point at 2-theta t: the walk along its conic between
// the band's two long edges.
float slice_point(const ConicRegion& f, const Band& band, const Conic& c, float t,
                  const WalkFrame& frame, std::int32_t mode, float previous) {
    // The offset is added for one long edge and subtracted for the other. Which edge gives p1
    // depends on the side of the beam, because the direction across the band turns round there;
    // the swap keeps the walk from p1 to p2 in the same sense of rotation.
    const std::int32_t dx = band.dx, dy = band.dy;
    Pt p1, p2;
    if (far_side(t)) {
        p1 = meet(c, plus(band.p0, -dx, -dy), plus(band.s, -dx, -dy));
        p2 = meet(c, plus(band.p0, dx, dy), plus(band.s, dx, dy));
    } else {
        p1 = meet(c, plus(band.p0, dx, dy), plus(band.t, dx, dy));
        p2 = meet(c, plus(band.p0, -dx, -dy), plus(band.t, -dx, -dy));
    }
    // Where both edges meet the conic in one pixel, that pixel is read as a line of zero length
    // with mode 0, whatever mode the caller asked for.
    if (p1 == p2) return INTEGRATE_WALK_LINE_CHI(p1.x, p1.y, p2.x, p2.y, frame, 0);
    float lo = 0.0F, hi = 0.0F;
    // Only circles and ellipses are walked between angles about their centre; the other kinds go
    // by the end points, and integrate_walk_conic ignores lo and hi for them. The row difference
    // is negated because rows grow downwards while the angles grow anticlockwise.
    if (c.kind == kConicCircle || c.kind == kConicEllipse) {
        lo = MTH_ATAN2D(static_cast<float>(-(static_cast<double>(p1.y) - c.k)),
                        static_cast<float>(static_cast<double>(p1.x) - c.h));
        hi = MTH_ATAN2D(static_cast<float>(-(static_cast<double>(p2.y) - c.k)),
                        static_cast<float>(static_cast<double>(p2.x) - c.h));
        if (f.swing > 90.0F) {
            lo += 180.0F;
            hi += 180.0F;
        }
        // The walk runs upwards from lo to hi, so an arc over the zero direction needs a full turn
        // added. For example lo 350 and hi 10 become 350 and 370, and the next test brings them to
        // -10 and 10, the same 20 degree arc.
        if (hi < lo) hi += 360.0F;
        if (hi > 360.0F) {
            lo -= 360.0F;
            hi -= 360.0F;
        }
        // A small margin at both ends, so that single-precision rounding of the angles does not
        // drop a pixel lying exactly on an end.
        lo -= 0.0001F;
        hi += 0.0001F;
    }
    return integrate_walk_conic(c.kind, c.h, c.k, c.a, c.b, lo, hi, p1.x, p1.y, p2.x, p2.y, frame,
                                mode, previous);
}

// The slice form's values (the record pair).
struct SliceParams {
    ParamTable<6> table;
    SliceParams() {
        param_table_fill(table, std::array<ParamRow, 6>{{
                                    {"$1", "2theta start", "", "0.0", kParamReal, 0, -180.0F, 180.0F},
                                    {"$2", "2theta end", "", "30.0", kParamReal, 0, -180.0F, 180.0F},
                                    {"$3", "Chi", "", "90.0", kParamReal, 0, -360.0F, 360.0F},
                                    {"$4", "Height", "", "10.0", kParamReal, 0, 0.0F, 512.0F},
                                    {"/NORMAL", "Normalize intensity", "", "3.", kParamReal, 0, 0.0F, 3.0F},
                                    {"STEPSIZE", "Step size", "", "0.1", kParamReal, 0, 0.001F, 5.0F},
                                }});
    }
};
// Built on first use, so the table does not depend on the order in which other files initialise
// their statics. The reset, the save and the load all act on this one object.
SliceParams& slice_params() {
    static SliceParams params;
    return params;
}

}  // namespace

void integrate_slice_reset() { slice_params() = SliceParams{}; }
const ParamTable<6>& integrate_slice_params() { return slice_params().table; }

StatusCode INTEGRATE_SLICE_SAVE_DEFAULTS() { return cfg_save_param_table(slice_params().table); }
StatusCode INTEGRATE_SLICE_LOAD_DEFAULTS() { return cfg_load_param_table(slice_params().table); }

std::int32_t INTEGRATE_INT_SIGN(std::int32_t value) { return (value > 0) - (value < 0); }

void INTEGRATE_SLICE_OFFSET(std::int32_t& dx, std::int32_t& dy, std::array<std::int32_t, 2> x,
                            std::array<std::int32_t, 2> y, float half_height) {
    const double h = half_height;
    const std::int64_t ddx = static_cast<std::int64_t>(x[1]) - x[0];
    const std::int64_t ddy = static_cast<std::int64_t>(y[1]) - y[0];
    // Lines along a row or column are handled apart, which also keeps the division by ddy below
    // from meeting zero. When both ends coincide the sign is 0, and so is the whole offset: there
    // is no direction to be perpendicular to.
    if (ddy == 0) {
        dx = 0;
        dy = static_cast<std::int32_t>((ddx > 0) - (ddx < 0)) * integrate_nint(h);
    } else if (ddx == 0) {
        dx = static_cast<std::int32_t>((ddy < 0) - (ddy > 0)) * integrate_nint(h);
        dy = 0;
    } else {
        // m is the slope of the perpendicular, and the sign s makes the offset turn the same way
        // as in the two cases above. For a line going (3, 4) and height 10: m = -0.75, v = -10 /
        // 1.25 = -8, so the offset is (-8, 6), which has length 10 and is at right angles to the
        // line.
        const double m = -static_cast<double>(ddx) / static_cast<double>(ddy);
        const double s = ddy < 0 ? 1.0 : -1.0;
        const double v = s * h / std::sqrt(m * m + 1.0);
        dx = integrate_nint(v);
        dy = integrate_nint(m * v);
    }
}

// Measures to the endless line, not to the segment: u is not limited to 0..1, so a pixel beyond
// either end still gets its perpendicular distance.
float INTEGRATE_POINT_LINE_DISTANCE(std::array<std::int32_t, 2> x, std::array<std::int32_t, 2> y,
                                    std::int32_t px, std::int32_t py) {
    const double x1 = x[0], y1 = y[0], x2 = x[1], y2 = y[1];
    if (x1 == x2) return static_cast<float>(std::fabs(px - x1));
    if (y1 == y2) return static_cast<float>(std::fabs(py - y1));
    // The foot of the perpendicular from (px, py).
    const double ux = x2 - x1, uy = y2 - y1;
    // The foot lies at fraction u of the way from the first point to the second. The squared
    // length cannot be zero, as equal columns have already returned. For the line (0, 0) to (10,
    // 10) and pixel (10, 0), u = 100 / 200 = 0.5, the foot is (5, 5) and the distance about 7.07.
    const double u = ((px - x1) * ux + (py - y1) * uy) / (ux * ux + uy * uy);
    return static_cast<float>(std::hypot(px - (x1 + u * ux), py - (y1 + u * uy)));
}

// Despite its name the value may be any angle: the pointer edit passes a pixel's 2-theta to give
// it the sign of its side of the beam.
float INTEGRATE_MIRROR_CHI(float chi, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2, std::int32_t x0, std::int32_t y0, float swing) {
    const double a1 = MTH_ATAN2D_DBL(static_cast<double>(y1) - y0, static_cast<double>(x1) - x0);
    const double a2 = MTH_ATAN2D_DBL(static_cast<double>(y2) - y0, static_cast<double>(x2) - x0);
    double d = std::fabs(a1 - a2);
    // Takes the shorter way round: directions of 170 and -170 differ by 340, which is really 20,
    // so both pixels count as on the same side.
    if (d > 180.0) d = 360.0 - d;
    if (d <= 90.0) return chi;
    return std::fabs(swing) < 90.0F ? -chi : 360.0F - chi;
}

// Works from six sample points instead of scanning the frame. On a failing header read both limits
// are left as they came in.
void INTEGRATE_FRAME_2THETA_LIMITS(float& lowest, float& highest, HeaderIn header,
                                   StatusCode& status) {
    IntegrateExtentFrame f;
    status = integrate_read_extent_frame(header, f);
    if (status != 0) return;
    const std::array<float, 4>& angles = f.angles;
    const std::int32_t nrows = f.nrows;
    const std::array<float, 2>& centre = f.centre;
    const float swing = angles[0];
    const float d = f.distance;
    const float n = static_cast<float>(nrows - 1);
    // The header's beam row is flipped to count from the top: with 512 rows and a centre of 200 it
    // becomes 511 - 200 = 311.
    const float cy = n - centre[1];
    // Horizontal distance from the centre to the direct beam for a swung detector; points to the
    // left of it get a negative 2-theta below.
    const double beam_offset = d * MTH_TAND_DBL(swing);
    const float c = static_cast<float>(integrate_nint(cy));
    lowest = 180.0F;
    highest = -180.0F;
    // The four corners, plus the left and right edges at the beam's row. Starting from 180 and
    // -180, reversed, lets the points themselves set both limits.
    for (const auto& [x, y] : std::array<std::array<float, 2>, 6>{
             {{0.0F, 0.0F}, {n, 0.0F}, {0.0F, c}, {n, c}, {0.0F, n}, {n, n}}}) {
        const float dx = x - centre[0], dy = y - cy;
        float t = integrate_offset_two_theta(dx, dy, d, angles, f.wavelengths[0]);
        if (dx < beam_offset) t = -t;
        if (std::fabs(swing) > 90.0F) t = std::fabs(t);
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    const double column = centre[0] + beam_offset;
    // The direct beam falls on the frame, so rings show on both sides of it and the range has to
    // cover both.
    if (column > 0.0 && column < nrows) {
        if (std::fabs(swing) >= 90.0F) {
            highest = 360.0F - lowest;
        } else {
            // Both old limits are copied first, since the new lowest would otherwise spoil the
            // highest. An extent of -20 to 35 widens to -35 to 35.
            const float lo = lowest, hi = highest;
            lowest = std::min(lo, -hi);
            highest = std::max(-lo, hi);
        }
    } else if (column >= nrows) {
        // With the beam beyond the right edge the limits are negative and their sizes are in
        // reverse order: -40 to -10 becomes 10 to 40.
        const float a = std::fabs(lowest), b = std::fabs(highest);
        lowest = std::min(a, b);
        highest = std::max(a, b);
    }
}

void INTEGRATE_SLICE_DRAW_OUTLINE(std::array<std::int32_t, 2> start, std::array<std::int32_t, 2> end,
                                  std::int32_t dx, std::int32_t dy) {
    const Pt s{start[0], start[1]}, t{end[0], end[1]};
    // For a start of (10, 50), an end of (90, 50) and an offset of (0, 5), the corners are a (10,
    // 55), b (90, 55), c (90, 45) and d (10, 45).
    const Pt a = plus(s, dx, dy), b = plus(t, dx, dy), c = plus(t, -dx, -dy), d = plus(s, -dx, -dy);
    // One closed path a b c d: each line leaves out its end point, so each
    // corner is drawn once.
    V_LINE(a.x, a.y, b.x, b.y);
    if (!(s == t)) V_LINE(b.x, b.y, c.x, c.y);
    if (dx != 0 || dy != 0) V_LINE(c.x, c.y, d.x, d.y);
    V_LINE(d.x, d.y, a.x, a.y);
}

StatusCode INTEGRATE_SLICE_SUM(float two_theta_begin, float two_theta_end, float chi,
                               float half_height, std::int32_t normalisation, float step,
                               const ConicRegion& f) {
    CMD_SHOW_MESSAGE("Integrating...");
    RAW_FILL_FILE_HEADER(true);
    const Band band = make_band(f, two_theta_begin, two_theta_end, chi, half_height);
    // Both ends are rounded to multiples of step and at least one point results: 0 to 30 in steps
    // of 0.1 gives n0 = 0 and 301 points.
    const StepRange range = integrate_step_range(two_theta_begin, two_theta_end, step);
    IntegrateFrameView view(f.image, f.nrows, f.ncols, f.npixelb, f.noverfl, f.linear[0], f.linear[1]);
    const std::int32_t mode = std::clamp(normalisation, 0, 255);
    // Mode 3 weighs the steps by the kept chi of the pixels.
    if (mode == 3) view.frame.chi = &walk_angles_for(WalkAngle::kChi, f.nrows, f.ncols);
    float value = 0.0F;
    Conic previous;
    std::int32_t n = 0;
    float minimum = 0.0F, maximum = 0.0F;
    // value and previous outlive the single point: while steps are finer than a whole-pixel conic,
    // the last value is stored again without another walk. The first point is always walked, as
    // nothing has been measured yet. The callback runs in order of i, which this reuse needs.
    const StatusCode status = integrate_run_points(range.count, [&](std::int32_t i) {
        const float t = static_cast<float>(static_cast<double>(range.n0 + i) * step);
        const Conic c = conic_of(t);
        if (i == 0 || !(c == previous)) value = slice_point(f, band, c, t, view.frame, mode, value);
        previous = c;
        return value;
    }, n, minimum, maximum);
    if (status != 0) return status;
    const float x_start = static_cast<float>(static_cast<double>(range.n0) * step);
    // Taken from the n points finished, so a curve kept after an early break states its real end:
    // 100 points from 0 in steps of 0.1 end at 9.9. Multiplying the index by the step avoids the
    // error that repeated adding would build up.
    const float x_end = static_cast<float>(static_cast<double>(range.n0 + n - 1) * step);
    integrate_plot_curve(n, x_start, x_end, step, minimum, maximum, "2-theta in degrees");
    integrate_complete_curve(kRawKindTwoTheta, x_start, x_end, step);
    std::array<float, 4> angles{};
    // The angles are read with a status of their own that is not looked at, so a failure here does
    // not turn a finished curve into an error.
    StatusCode optional = 0;
    HDR_GET_NUM(FrameHeader, kHdrAngles, angles, optional);
    // INTEGRATE_CHI_SUM passes the end of its chi range in the fourth place; here a height of 10
    // goes in as 1010, which lies outside the form's chi range of -360 to 360.
    RAW_SET_INTEGRATION_RECORD(two_theta_begin, x_end, chi, half_height + 1000.0F, mode, angles);
    float omega = angles[1], phi = angles[2], chi_out = angles[3];
    // The sample angles are converted for the middle of the curve; omega, phi and chi_out go in as
    // the header's angles and are then used as the range's starting angles.
    RAW_CONVERT_ANGLES((x_start + x_end) / 2.0F, chi, omega, phi, chi_out);
    raw_set_sample_starts(raw_trace().range_header, omega, phi, chi_out);
    return 0;
}

namespace {

// The selection on the displayed frame: the geometry, the slice values and
// the outline in display pixels.
class SliceSelection {
public:
    RegionGeometry g;
    float begin = 0.0F, end = 0.0F, chi = 0.0F, half_height = 0.0F;
    std::int32_t origin_column = 0, origin_row = 0;
    float magnification = 1.0F;
    Band band;
    Pt shown_s, shown_t;
    std::int32_t shown_dx = 0, shown_dy = 0;
    // Tells whether the outline is on the screen now. XOR drawing has no memory of its own, so
    // every draw or erase has to go through toggle to keep this true.
    bool outline = false;

    std::int32_t dx(double v) const { return integrate_int((v - origin_column) * magnification); }
    std::int32_t dy(double v) const { return integrate_int((v - origin_row) * magnification); }
    // The inverse of dx and dy: with origin 100 and magnification 2, column 150 is shown at 100,
    // and 100 / 2 + 100 gives 150 again. The lower bound on the magnification prevents a division
    // by zero.
    Pt pixel(std::int32_t x, std::int32_t y) const {
        const double m = std::max(static_cast<double>(magnification), 1e-6);
        return {integrate_nint(x / m + origin_column), integrate_nint(y / m + origin_row)};
    }

    void build() {
        band = make_band(g.region, begin, end, chi, half_height);
        shown_s = {dx(band.s.x), dy(band.s.y)};
        shown_t = {dx(band.t.x), dy(band.t.y)};
        // An offset is a difference, so it is scaled without subtracting the origin.
        shown_dx = integrate_int(band.dx * static_cast<double>(magnification));
        shown_dy = integrate_int(band.dy * static_cast<double>(magnification));
    }
    void draw() const {
        INTEGRATE_SLICE_DRAW_OUTLINE({shown_s.x, shown_s.y}, {shown_t.x, shown_t.y}, shown_dx, shown_dy);
    }
    // Drawing the same lines twice in XOR mode restores the pixels, so one routine both shows and
    // removes the outline.
    void toggle() {
        V_SET_DRAW_MODE(kDrawXor);
        draw();
        outline = !outline;
    }
    void erase() {
        if (outline) toggle();
    }
    // The old outline must go before build, which overwrites the display coordinates it was drawn
    // with; erasing afterwards would leave the old lines and draw new ones.
    void redraw() {
        erase();
        build();
        toggle();
    }
};

}  // namespace

// Each way out passes through cursor_track_end with the status. The four values are written back
// only at the end, so an early failure leaves the caller's values alone.
StatusCode INTEGRATE_SLICE_SELECT(std::int32_t warning_level, float& two_theta_begin,
                                  float& two_theta_end, float& chi, float& half_height,
                                  std::int32_t normalisation, float step,
                                  std::span<const std::int32_t> image, HeaderIn header,
                                  bool interactive) {
    CursorStage stage;
    StatusCode status = cursor_stage(interactive, stage);
    if (status != 0) return cursor_track_end(status);
    status = FRA_CHECK_UNWARPED(warning_level);
    if (status != 0) return cursor_track_end(status);
    SliceSelection s;
    status = integrate_read_region_geometry(header, s.g);
    if (status != 0) return cursor_track_end(status);
    const DisplaySlot& slot = display_slots().slot[static_cast<std::size_t>(stage.slot - 1)];
    s.origin_column = slot.origin_column;
    s.origin_row = slot.origin_row;
    s.magnification = slot.magnification;
    // The region only refers to the caller's pixels, so image has to stay valid until the
    // integration is done.
    s.g.region.image = std::as_bytes(image);
    s.begin = two_theta_begin;
    s.end = two_theta_end;
    s.chi = chi;
    s.half_height = half_height;
    const CursorViewport vp = stage.vp;
    s.redraw();
    bool fresh = true;
    auto panel = [&] {
        cursor_panel_reals(fresh, stage.line,
                           {{"2th begi", s.begin},
                            {"2th end ", s.end},
                            {"chi     ", s.chi},
                            {"height  ", s.half_height}});
    };
    panel();

    // The outline is taken off before the sum plots into the overlay: after the plot has changed
    // those pixels, a second XOR drawing would no longer remove it. The mode then goes back to
    // copy for the plot, and a failed sum has the overlay cleared.
    auto integrate = [&]() -> StatusCode {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        s.erase();
        V_SET_DRAW_MODE(kDrawCopy);
        const StatusCode result = INTEGRATE_SLICE_SUM(s.begin, s.end, s.chi, s.half_height,
                                                      normalisation, step, s.g.region);
        if (result != 0) {
            integrate_clear_overlay(stage.vw, stage.vh);
        }
        return result;
    };

    if (!interactive) {
        status = integrate();
    } else {
        CMD_SHOW_MESSAGE(kIdleMessage);
        std::int32_t edit = 0;  // 0 idle, 1..4 the value following the pointer
        float kept = 0.0F;
        std::int32_t start_x = 0, start_y = 0, wrap = 1;
        IntegrateEditCross cross;
        // Returns a reference into the selection, so storing through it changes the band at the
        // next redraw. Any number but 1 to 3 means the height; callers use it only while an edit
        // is active.
        auto value_of = [&](std::int32_t which) -> float& {
            switch (which) {
                case 1: return s.begin;
                case 2: return s.end;
                case 3: return s.chi;
                default: return s.half_height;
            }
        };
        // Takes a position relative to the viewport, turns it into the edited value and redraws
        // only if that value changed, so small moves within one snapping step cause no flicker.
        auto follow = [&](std::int32_t x, std::int32_t y) {
            const Pt p = s.pixel(x, y);
            const Band& b = s.band;
            float& v = value_of(edit);
            const float before = v;
            switch (edit) {
                case 1:
                case 2: {
                    // The pixel's 2-theta gets its side by comparison with the near end e of the
                    // chi line: 12 degrees opposite e is -12 when the swing is small. Each end is
                    // bounded by the other, so the start cannot pass the end.
                    const float t = INTEGRATE_MIRROR_CHI(INTEGRATE_PIXEL_2THETA(p.x, p.y), p.x, p.y,
                                                         b.e.x, b.e.y, b.p0.x, b.p0.y, s.g.region.swing);
                    v = edit == 1 ? INTEGRATE_SNAP_TO_STEP(t, -180.0F, s.end, 0.1F)
                                  : INTEGRATE_SNAP_TO_STEP(t, s.begin, 180.0F, 0.1F);
                    break;
                }
                case 3: {
                    float c = INTEGRATE_PIXEL_CHI(p.x, p.y);
                    // The previous chi and the wrap count carried between moves let the angle run
                    // on across the turn instead of jumping.
                    INTEGRATE_UNWRAP_CHI(c, s.chi, wrap);
                    v = c;
                    break;
                }
                default:
                    // The distance has no sign, so the pointer may be on either side of the centre
                    // line. Steps are half a pixel, up to the form's limit of 512.
                    v = INTEGRATE_SNAP_TO_STEP(
                        INTEGRATE_POINT_LINE_DISTANCE({b.s.x, b.t.x}, {b.s.y, b.t.y}, p.x, p.y), 0.0F,
                        512.0F, 0.5F);
                    break;
            }
            // The cross is removed before the outline is redrawn and shown again last, so the two
            // drawings are not mixed.
            cross.remove();
            if (v != before) {
                s.redraw();
                panel();
            }
            cross.show_at(x, y);
        };
        // Starts an edit with the pointer on the thing it moves. With ends at (100, 200) and (300,
        // 200) and an offset of (0, 20), chi starts at (200, 200) and the height on the long edge
        // at (200, 220).
        auto begin_edit = [&](std::int32_t which) {
            cross.remove();
            edit = which;
            kept = value_of(which);
            wrap = 1;
            Pt at = which == 1 ? s.shown_s : which == 2 ? s.shown_t
                                                        : Pt{(s.shown_s.x + s.shown_t.x) / 2,
                                                             (s.shown_s.y + s.shown_t.y) / 2};
            if (which == 4) at = plus(at, s.shown_dx, s.shown_dy);
            // An end of the band may lie outside the visible part of the frame, so the start is
            // held inside the viewport; restore sends the pointer back to the same place.
            start_x = std::clamp(at.x, 0, stage.vw - 1);
            start_y = std::clamp(at.y, 0, stage.vh - 1);
            EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
            EV_SET_POINTER(vp.x + start_x, vp.y + start_y);
            cross.show_at(start_x, start_y);
            CMD_SHOW_MESSAGE(kEditMessage);
        };
        auto end_edit = [&] {
            cross.remove();
            edit = 0;
            CMD_SHOW_MESSAGE(kIdleMessage);
        };
        IntegrateEditLoop loop;
        loop.integrate = integrate;
        loop.end_edit = end_edit;
        loop.restore = [&] {
            cross.remove();
            // Put back before end_edit, which sets edit to 0 and with it loses track of which
            // value was being changed.
            value_of(edit) = kept;
            s.redraw();
            panel();
            EV_SET_POINTER(vp.x + start_x, vp.y + start_y);
            end_edit();
        };
        loop.quit = [&] {
            cross.remove();
            // Only the edit in progress is undone; values finished earlier stay and reach the
            // caller. No rebuild is needed, because the erase uses the coordinates of the outline
            // as drawn.
            if (edit != 0) value_of(edit) = kept;
            s.erase();
        };
        loop.key = [&](std::int32_t code) {
            if (code >= '1' && code <= '4') {
                // Choosing another edge during an edit keeps the value reached so far, and
                // begin_edit then records a new one to fall back on.
                if (edit != 0) end_edit();
                begin_edit(code - '0');
            } else if (code == kKeyPrint) {
                EV_CLIP_POINTER(0, 0, 0, 0, 0);
                EV_CLIP_POINTER(1, vp.x, vp.y, stage.vw, stage.vh);
                CMD_SHOW_MESSAGE(edit != 0 ? kEditMessage : kIdleMessage);
            }
        };
        loop.follow = [&](std::int32_t ex, std::int32_t ey) {
            // Event positions include the viewport's corner; it is subtracted and the result held
            // within the visible area before follow uses it.
            follow(std::clamp(ex - vp.x, 0, stage.vw - 1), std::clamp(ey - vp.y, 0, stage.vh - 1));
        };
        status = integrate_edit_loop(edit, loop);
    }
    // Written back whatever the status, so the caller keeps the edited values even when the
    // integration was broken off.
    two_theta_begin = s.begin;
    two_theta_end = s.end;
    chi = s.chi;
    half_height = s.half_height;
    return cursor_track_end(status);
}

}  // namespace drav
