// Detector geometry: plane positions, the detector state, 2-theta and chi of
// plane points, rays onto the plate and the whole-frame angle maps.
#include "frames/detgeo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/mth.h"
#include "support/worker_pool.h"

namespace drav {

namespace {

// ---- Plane positions ----------------------------------------------------------------------

struct PlaneTerms {
    // The numbering counts from one: d4 is parameters[3], the tilt with y, d5 the in-plane
    // rotation and d6 the tilt with x. Offsets are kept as they are, angles as sines and cosines.
    double d1, d2, d3;
    double sin_d4, sin_d6;
    double cos_d5, sin_d5;
};

// Both directions of the plane conversion take their terms from here, so they work with identical
// values. The initialisers follow the member order of PlaneTerms; reordering the members would
// silently swap terms.
PlaneTerms plane_terms(std::span<const float, 6> p) {
    return {p[0],
            p[1],
            p[2],
            MTH_SIND_DBL(p[3]),
            MTH_SIND_DBL(p[5]),
            MTH_COSD_DBL(p[4]),
            MTH_SIND_DBL(p[4])};
}

// ---- 2-theta and chi of one point ---------------------------------------------------------

// Laboratory X and Y of the plane column x; Z is the plane y itself.
struct LabXY {
    double X;
    double Y;
};

// The swing as a rotation about the vertical axis. At alpha = 90 and D = 100, the column x = 5
// lies at X = 5, Y = 100.
inline LabXY lab_xy(const DetectorState& d, double x) {
    return {d.sin_alpha * x + d.d_cos_alpha, d.d_sin_alpha - d.cos_alpha * x};
}

// 2-theta of the laboratory point (X, Y, Z): with the unit vector u of the
// point, sin(theta) = |u - (1, 0, 0)| / 2 (the length of the diffraction
// vector times lambda / 2).
inline float two_theta_of(double X, double Y, double Z) {
    // Halving the chord between the point's direction and the beam gives sin(theta), which keeps
    // its precision at small angles, where an arc cosine loses it. For (1, 1, 0) the chord is
    // 0.765, half of it 0.383, theta 22.5 and the result 45.
    const double r = std::sqrt(Y * Y + X * X + Z * Z);
    if (r == 0.0) return 0.0f;
    const double u = X / r - 1.0;
    const double v = Y / r;
    const double w = Z / r;
    // Rounding can lift the half chord just above 1 for a point straight back along the beam,
    // which is outside the range of the arc sine.
    const double t = std::min(0.5 * std::sqrt(u * u + v * v + w * w), 1.0);
    return static_cast<float>(2.0 * MTH_ASIND_DBL(t));
}

// Both signs are turned so that 0 points down. At alpha = 0 the plane point (10, 0) has Y = -10,
// and the angle of (10, 0) is 90.
inline float chi_of(double Y, double Z) { return static_cast<float>(MTH_ATAN2D_DBL(-Y, -Z)); }

DetectorState g_detector;  // the process-wide detector of GEO_SET_DETECTOR

// ---- Whole-frame maps --------------------------------------------------------------------

// Rows per chunk of the parallel fill.
constexpr int kRowsPerChunk = 16;

// Fill a grid of width x height points at dx = dx0 + i, dy = dy0 - j; with
// wanted, only the points whose byte is not 0.
StatusCode fill_grid(const DetectorState& detector, int width, int height, double dx0,
                     double dy0, std::span<float> two_theta, std::span<float> chi,
                     const std::uint8_t* wanted, int threads) {
    // Both sizes are checked before the first write, so a refused call leaves the maps untouched.
    // An empty map passes, as it is not filled.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if ((!two_theta.empty() && two_theta.size() < count) || (!chi.empty() && chi.size() < count))
        return -1;
    if (two_theta.empty() && chi.empty()) return 0;

    // Per column: the laboratory X and Y, the same for every row.
    std::vector<LabXY> columns(static_cast<std::size_t>(width));
    // The offset is rounded to float before use because geo_two_theta and geo_chi take float
    // coordinates; without that step the maps could differ from them in the last digits.
    for (int i = 0; i < width; ++i)
        columns[static_cast<std::size_t>(i)] = lab_xy(detector, static_cast<double>(static_cast<float>(dx0 + i)));

    // Writes nothing but the entry at its own index, so chunks running at the same time need no
    // lock.
    const auto point = [&](std::size_t at, const LabXY& c, double Z) {
        if (!two_theta.empty()) two_theta[at] = two_theta_of(c.X, c.Y, Z);
        if (!chi.empty()) chi[at] = chi_of(c.Y, Z);
    };
    // Rounded up so that a partial last chunk counts: 17 rows give 2 chunks, the second holding
    // row 16 alone.
    const int chunks = (height + kRowsPerChunk - 1) / kRowsPerChunk;
    // The chunks share the column table read-only and cover separate rows. Their limits depend on
    // the height, not on the thread count.
    worker_run(chunks, threads, [&](std::int32_t chunk) {
        const int j_end = std::min(height, (chunk + 1) * kRowsPerChunk);
        for (int j = chunk * kRowsPerChunk; j < j_end; ++j) {
            // Rows count downward and Z upward, hence the minus. The float rounding matches that
            // of the columns.
            const double Z = static_cast<float>(dy0 - j);
            const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
            if (wanted == nullptr) {
                for (int i = 0; i < width; ++i)
                    point(row + static_cast<std::size_t>(i), columns[static_cast<std::size_t>(i)], Z);
            } else {
                for (int i = 0; i < width; ++i)
                    if (wanted[row + static_cast<std::size_t>(i)] != 0)
                        point(row + static_cast<std::size_t>(i), columns[static_cast<std::size_t>(i)], Z);
            }
        }
    });
    return 0;
}

// Has to pass before the sides are multiplied as std::size_t, where a negative side would become a
// huge count.
bool grid_ok(const FrameAngleGrid& grid) {
    return grid.ncols >= 1 && grid.ncols <= kGeoMaxFrameSide && grid.nrows >= 1 &&
           grid.nrows <= kGeoMaxFrameSide;
}

}  // namespace

// ---- Plane positions ----------------------------------------------------------------------

void GEO_PIXEL_TO_PLANE(float x, float y, float distance, std::span<const float, 6> parameters,
                        float& plane_x, float& plane_y, float& plane_distance) {
    // The steps build on each other: offsets, tilt with x, tilt with y, rotation.
    // GEO_PLANE_TO_PIXEL undoes them in reverse, so a change here needs its counterpart there.
    const PlaneTerms p = plane_terms(parameters);
    const double dp = static_cast<double>(distance) + p.d3;
    const double u = x + p.d1;
    const double v = y + p.d2;
    // Tilt that scales with x.
    double q = dp + p.sin_d6 * u;
    // Both coordinates shrink or grow by dp / q, as in a perspective view. With dp = 100, u = 10
    // and sin_d6 = 0.1, q is 101 and x1 is 9.901.
    const double x1 = dp * u / q;
    const double y1 = dp * v / q;
    // Tilt that scales with y.
    q = dp + p.sin_d4 * y1;
    // The second tilt divides by a q built from y1, the result of the first, so the two tilts
    // cannot be exchanged.
    const double x2 = dp * x1 / q;
    const double y2 = dp * y1 / q;
    // In-plane rotation.
    plane_x = static_cast<float>(x2 * p.cos_d5 - y2 * p.sin_d5);
    plane_y = static_cast<float>(x2 * p.sin_d5 + y2 * p.cos_d5);
    plane_distance = static_cast<float>(dp);
}

void GEO_PLANE_TO_PIXEL(float plane_x, float plane_y, float plane_distance,
                        std::span<const float, 6> parameters, float& x, float& y,
                        float& distance) {
    const PlaneTerms p = plane_terms(parameters);
    const double dp = plane_distance;
    // The rotation by the opposite angle, which undoes the last step of GEO_PIXEL_TO_PLANE first.
    const double x2 = plane_x * p.cos_d5 + plane_y * p.sin_d5;
    const double y2 = -plane_x * p.sin_d5 + plane_y * p.cos_d5;
    double q = dp - p.sin_d4 * y2;
    const double x1 = dp * x2 / q;
    const double y1 = dp * y2 / q;
    // Solving x1 = dp * u / (dp + s * u) for u turns the plus into a minus. With dp = 100, s = 0.1
    // and x1 = 9.901, q is 99.01 and u comes back as 10.
    q = dp - p.sin_d6 * x1;
    const double u = dp * x1 / q;
    const double v = dp * y1 / q;
    // The offsets were added before the tilts, so they come off last.
    x = static_cast<float>(u - p.d1);
    y = static_cast<float>(v - p.d2);
    distance = static_cast<float>(dp - p.d3);
}

// ---- Detector state -------------------------------------------------------------------

DetectorState geo_detector_state(float distance, float alpha, float lambda) {
    DetectorState d;
    d.cos_alpha = MTH_COSD_DBL(alpha);
    d.sin_alpha = MTH_SIND_DBL(alpha);
    d.d_cos_alpha = distance * d.cos_alpha;
    d.d_sin_alpha = distance * d.sin_alpha;
    d.lambda = lambda;
    return d;
}

// The plane y goes in directly as Z, since the swing axis is vertical and leaves heights
// unchanged.
float geo_two_theta(const DetectorState& detector, float x, float y) {
    const LabXY l = lab_xy(detector, x);
    return two_theta_of(l.X, l.Y, y);
}

float geo_chi(const DetectorState& detector, float x, float y) {
    return chi_of(lab_xy(detector, x).Y, y);
}

// ---- The process-wide detector --------------------------------------------------------

float GEO_SET_DETECTOR(float distance, float alpha, float lambda) {
    g_detector = geo_detector_state(distance, alpha, lambda);
    return 0.0f;
}

float GEO_PIXEL_TWO_THETA(float x, float y) { return geo_two_theta(g_detector, x, y); }

float GEO_PIXEL_CHI(float x, float y) { return geo_chi(g_detector, x, y); }

// The reference follows later GEO_SET_DETECTOR calls; copy the state to keep one setting.
const DetectorState& geo_current_detector() { return g_detector; }

void geo_detector_reset() { g_detector = DetectorState{}; }

// ---- Rays -----------------------------------------------------------------------------------

void GEO_ANGLES_TO_DETECTOR(float two_theta, float chi, float alpha, float /*unused*/,
                            float distance, float& x, float& y, StatusCode& status) {
    const double s2t = MTH_SIND_DBL(two_theta);
    // The ray's unit vector, with the minus signs of chi_of: chi = 0 points down and, at alpha =
    // 0, chi = 90 points towards +x.
    const double k[3] = {MTH_COSD_DBL(two_theta), -MTH_SIND_DBL(chi) * s2t,
                         -MTH_COSD_DBL(chi) * s2t};
    // The plate's normal, the direction from the sample to the beam centre on the swung detector.
    const double n[3] = {MTH_COSD_DBL(alpha), MTH_SIND_DBL(alpha), 0.0};
    // n . k from |n - k|^2 = 2 - 2 n . k (both unit vectors).
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) d2 += (n[i] - k[i]) * (n[i] - k[i]);
    // Rounding can push the cosine slightly past 1 when ray and normal coincide, and the arc
    // cosine needs -1..1.
    const double cn = std::clamp((2.0 - d2) / 2.0, -1.0, 1.0);
    const double psi = MTH_ACOSD_DBL(cn);
    // psi is the angle between ray and normal, so dt is the distance on the plate from the beam
    // centre and r the length of the ray from sample to plate.
    const double dt = distance * MTH_TAND_DBL(psi);
    const double r = std::sqrt(dt * dt + static_cast<double>(distance) * distance);
    // For alpha = 0, D = 100, two_theta = 45 and chi = 0, r is 141.4 and y is +100, below the
    // centre as rows count.
    y = static_cast<float>(MTH_COSD_DBL(chi) * s2t * r);
    // The column depends on the ray's horizontal direction alone: the angle left between it and
    // the normal, projected onto the plate. With alpha = 0, two_theta = 45 and chi = 90 that
    // direction is -45, so x = +D.
    x = static_cast<float>(distance * MTH_TAND_DBL(alpha - MTH_ATAN2D_DBL(k[1], k[0])));
    status = 0;
}

void GEO_LAB_DIRECTION(float plane_x, float plane_y, float distance, float alpha,
                       std::span<float, 3> direction, float& two_theta) {
    const double X = plane_x;
    const double Y = plane_y;
    const double D = distance;
    // The swing is a rotation and keeps lengths, so r from plane coordinates is also the length of
    // the laboratory vector.
    const double r = std::sqrt(X * X + Y * Y + D * D);
    // Written as a negation so that a NaN length also ends here with zeros.
    if (!(r > 0.0)) {
        direction[0] = direction[1] = direction[2] = 0.0f;
        two_theta = 0.0f;
        return;
    }
    const double sa = MTH_SIND_DBL(alpha);
    const double ca = MTH_COSD_DBL(alpha);
    // The component along the beam, which is the cosine of 2-theta. The beam centre at alpha = 30
    // gives cos(30), so two_theta is 30.
    const double v1 = (X * sa + D * ca) / r;
    direction[0] = static_cast<float>(v1);
    direction[1] = static_cast<float>((D * sa - X * ca) / r);
    direction[2] = static_cast<float>(Y / r);
    two_theta = static_cast<float>(MTH_ACOSD_DBL(std::clamp(v1, -1.0, 1.0)));
}

// ---- Whole-frame maps --------------------------------------------------------------------

namespace {

// The wanted bytes of a grid of points: none, or one per point.
bool wanted_ok(std::span<const std::uint8_t> wanted, int width, int height) {
    return wanted.empty() ||
           wanted.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

StatusCode fill_pixels(const DetectorState& detector, const FrameAngleGrid& grid,
                       std::span<float> two_theta, std::span<float> chi,
                       std::span<const std::uint8_t> wanted, int threads) {
    // grid_ok stands first so that wanted_ok multiplies sides already known to be in range.
    if (!grid_ok(grid) || !wanted_ok(wanted, grid.ncols, grid.nrows)) return -1;
    // With the centre at column 256 and row 256, pixel (300, 200) gets dx = 44 and dy = 56. The
    // empty mask is passed as a null pointer, which fill_grid takes as no mask.
    return fill_grid(detector, grid.ncols, grid.nrows, -static_cast<double>(grid.centre_x),
                     grid.centre_y, two_theta, chi, wanted.empty() ? nullptr : wanted.data(), threads);
}

StatusCode fill_corners(const DetectorState& detector, const FrameAngleGrid& grid,
                        std::span<float> two_theta, std::span<float> chi,
                        std::span<const std::uint8_t> wanted, int threads) {
    if (!grid_ok(grid) || !wanted_ok(wanted, grid.ncols + 1, grid.nrows + 1)) return -1;
    // Starts half a pixel further left and up than fill_pixels, with one more point each way. With
    // centre_x = 256, corner 0 lies at -256.5 and corner 1 at -255.5, on either side of pixel 0 at
    // -256.
    return fill_grid(detector, grid.ncols + 1, grid.nrows + 1,
                     -0.5 - static_cast<double>(grid.centre_x),
                     static_cast<double>(grid.centre_y) + 0.5, two_theta, chi,
                     wanted.empty() ? nullptr : wanted.data(), threads);
}

}  // namespace

StatusCode geo_fill_pixel_maps(const DetectorState& detector, const FrameAngleGrid& grid,
                               std::span<float> two_theta, std::span<float> chi, int threads) {
    // The empty mask selects the whole frame; the _at variants share this path and differ in mask
    // and thread count.
    return fill_pixels(detector, grid, two_theta, chi, {}, threads);
}

StatusCode geo_fill_corner_maps(const DetectorState& detector, const FrameAngleGrid& grid,
                                std::span<float> two_theta, std::span<float> chi, int threads) {
    return fill_corners(detector, grid, two_theta, chi, {}, threads);
}

StatusCode geo_fill_pixel_maps_at(const DetectorState& detector, const FrameAngleGrid& grid,
                                  std::span<const std::uint8_t> wanted, std::span<float> two_theta,
                                  std::span<float> chi) {
    return fill_pixels(detector, grid, two_theta, chi, wanted, 1);
}

StatusCode geo_fill_corner_maps_at(const DetectorState& detector, const FrameAngleGrid& grid,
                                   std::span<const std::uint8_t> wanted, std::span<float> two_theta,
                                   std::span<float> chi) {
    // The mask is counted in corners, so it needs (ncols + 1) x (nrows + 1) bytes; a mask made for
    // the pixels is too small and gives -1.
    return fill_corners(detector, grid, two_theta, chi, wanted, 1);
}

}  // namespace drav
