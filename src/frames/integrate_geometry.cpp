/*
 * Does the plane geometry behind the integrations: the 2-theta of a pixel, lines of constant chi
 * and their crossings with constant-2-theta conics, plus the unwrapping of chi and snapping to a
 * step. INTEGRATE_SET_2THETA_GEOMETRY has to run before INTEGRATE_PIXEL_2THETA, which reads the
 * detector state it stored in the one shared geometry. The line, conic, chi and snapping functions
 * use only their arguments. Pixel positions computed in floating point become integers through
 * integrate_nint or integrate_int.
 */
#include "frames/integrate_geometry.h"

#include <cmath>

#include "frames/conic_geometry.h"
#include "support/mth.h"
#include "support/rounding.h"

namespace drav {

namespace {

TwoThetaGeometry g_two_theta;

constexpr double kPositionLimit = 1073741824.0;  // 2^30

double held(double v) {
    // fmin and fmax return the other operand when one is NaN, so without this test a NaN would
    // come out as +2^30, not 0.
    if (std::isnan(v)) return 0.0;
    return std::fmax(-kPositionLimit, std::fmin(kPositionLimit, v));
}

// Degree tangent, exact 0 at multiples of 180.
double tan_deg(double angle) {
    // fmod is exact, so 180 or -360 leaves a remainder of exactly 0. Calling tan on a rounded
    // multiple of pi would give a tiny nonzero slope instead.
    const double r = std::fmod(angle, 180.0);
    if (r == 0.0) return 0.0;
    return std::tan(r * (M_PI / 180.0));
}

}  // namespace

std::int32_t integrate_nint(double v) {
    return round_int(v, -kPositionLimit, kPositionLimit);
}

// Truncation is toward zero, so 2.7 gives 2 and -2.7 gives -2.
std::int32_t integrate_int(double v) { return static_cast<std::int32_t>(std::trunc(held(v))); }

const TwoThetaGeometry& two_theta_geometry() { return g_two_theta; }

void INTEGRATE_SET_2THETA_GEOMETRY(std::array<float, 2> centre, const std::array<float, 4>& angles,
                                   float distance, const std::array<float, 3>& wavelengths) {
    g_two_theta.centre = centre;
    g_two_theta.angles = angles;
    g_two_theta.distance = distance;
    g_two_theta.wavelengths = wavelengths;
    // Derived from the distance, the swing and the first wavelength once per geometry, so that the
    // per-pixel calls need not repeat it. It has to be recomputed whenever one of those three
    // changes.
    g_two_theta.detector = geo_detector_state(distance, angles[0], wavelengths[0]);
}

float INTEGRATE_PIXEL_2THETA(std::int32_t x, std::int32_t y) {
    // The plane's y counts upward; the angle is the same for either sign.
    const float px = static_cast<float>(x) - g_two_theta.centre[0];
    const float py = g_two_theta.centre[1] - static_cast<float>(y);
    return geo_two_theta(g_two_theta.detector, px, py);
}

float INTEGRATE_SNAP_TO_STEP(float value, float minimum, float maximum, float step) {
    const double q = static_cast<double>(value) / step;
    float r = value;
    if (std::isfinite(q)) {
        // Adding or subtracting 0.5 by sign sends halves away from zero. With step 0.5, 7.3 gives
        // q = 14.6, n = 15 and 7.5, and -7.3 gives -7.5.
        const double n = q < 0.0 ? std::ceil(q - 0.5) : std::floor(q + 0.5);
        r = static_cast<float>(n * step);
    }
    if (r < minimum) r = minimum;
    if (r > maximum) r = maximum;
    return r;
}

void INTEGRATE_UNWRAP_CHI(float& chi, float previous, std::int32_t& count) {
    // previous is the continued value, so the present count is first undone to compare it with the
    // raw chi. Example: previous 170, chi -175, count 0 moves count to -1 and chi to 185. Next
    // time 185 goes back to -175, and a raw chi of -170 becomes 190 with count unchanged.
    float q = previous;
    if (count == -1) q -= 360.0F;
    if (count == 1) q += 360.0F;
    // Only a jump between the outer quarters counts as crossing the seam. A passage through 0,
    // such as 80 to -80, leaves count alone.
    if (q < -90.0F && chi > 90.0F) {
        ++count;
    } else if (q > 90.0F && chi < -90.0F) {
        --count;
    }
    if (count == -1) chi += 360.0F;
    if (count == 1) chi -= 360.0F;
    if (chi < -360.0F) chi = -360.0F;
    if (chi > 360.0F) chi = 360.0F;
}

void INTEGRATE_CHI_LINE(std::int32_t& x2, std::int32_t& y2, std::int32_t& x1, std::int32_t& y1,
                        float chi, float swing, std::int32_t n, std::int32_t x0, std::int32_t y0,
                        std::array<float, 2> centre, float distance) {
    const double magnitude = std::fabs(static_cast<double>(swing));
    if (std::fabs(magnitude - 90.0) <= 0.1) {
        // The row is the centre row moved by distance * tan(u). With x0 > 0, chi 90 gives u = 0
        // and the centre row itself, while chi 135 gives 45 degrees, one full distance further
        // down.
        const double u = x0 > 0 ? static_cast<double>(chi) - 90.0 : 90.0 - chi;
        x1 = 0;
        x2 = n - 1;
        y1 = y2 = integrate_nint(centre[1] + static_cast<double>(distance) * tan_deg(u));
        return;
    }
    x1 = x0;
    y1 = y0;
    // chi may arrive unwrapped, so values down to -360 are accepted: -270 belongs to the same half
    // turn as 90.
    const bool forward = chi <= -180.0F || (chi >= 0.0F && chi <= 180.0F);
    // A starting point outside the frame's columns gets its far end at the opposite edge, so the
    // segment spans the frame.
    if (x0 < 0) {
        x2 = n;
    } else if (x0 > n) {
        x2 = 0;
    } else {
        // cx +- n, unless the beam centre lies so far from the direct beam
        // that this falls on the wrong side of x0: the line would then point
        // away from chi, so x0 +- n is taken instead.
        const std::int64_t dir = forward == (magnitude < 90.0) ? 1 : -1;
        x2 = integrate_int(static_cast<double>(centre[0]) + static_cast<double>(dir * n));
        // For example, n = 512, x0 = 200, centre column -400 and dir = 1 give x2 = 112, which is
        // left of x0, so x2 becomes 712. The difference is taken in 64 bits.
        if ((static_cast<std::int64_t>(x2) - x0) * dir <= 0)
            x2 = integrate_int(static_cast<double>(x0) + static_cast<double>(dir * n));
    }
    // The line is vertical at chi 0, 180 and 360, where the tangent used below has no finite
    // value. Rows count downward, so chi 0 ends at the bottom row and 180 at the top.
    const double c = std::fabs(static_cast<double>(chi));
    if (c < 0.001 || std::fabs(360.0 - c) < 0.001) {
        x2 = x0;
        y2 = n - 1;
    } else if (std::fabs(180.0 - c) < 0.001) {
        x2 = x0;
        y2 = 0;
    } else {
        const double t = tan_deg(std::fmod(90.0 - static_cast<double>(chi), 360.0));
        // The 0.5 turns truncation into rounding for rows that are not negative: at chi 90 the
        // slope is 0, and a centre row of 255.7 gives 256.
        y2 = integrate_int(static_cast<double>(x2 - x0) * conic_cos_deg(swing) * t + centre[1] +
                           0.5);
    }
}

void INTEGRATE_LINE_CONIC_POINT(std::int32_t& x, std::int32_t& y, std::int32_t kind,
                                std::int32_t h, std::int32_t k, std::int32_t& a, std::int32_t& b,
                                std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                std::int32_t y2) {
    if (kind < 0 || kind > 4) return;
    if (kind == 1 || kind == 2 || kind == 4) {
        // a and b are squared and divided by below, so a zero would make the coefficients infinite
        // or NaN.
        if (a == 0) a = 1;
        if (b == 0) b = 1;
    }
    // A vertical line has no slope, so the quadratic is skipped and y is k plus or minus b, on the
    // side the line runs toward: k = 256, b = 40 and y2 < y1 give 216.
    if (x1 == x2) {
        x = x1;
        y = integrate_nint(static_cast<double>(k) + (y2 < y1 ? -1.0 : 1.0) * b);
        return;
    }
    const double m = (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    const double c = y2 - m * x2;
    // With u, the line reads y - k = m * x + u. Putting that into the equation of the conic leaves
    // a quadratic in x with the coefficients qa, qb and qc.
    const double u = c - k;
    const double hh = h;
    double rx = 0.0;
    if (kind == 0) {
        rx = hh;
    } else {
        double qa = 0.0, qb = 0.0, qc = 0.0;
        const double aa = static_cast<double>(a) * a;
        const double bb = static_cast<double>(b) * b;
        if (kind == 1 || kind == 2) {
            qa = 1.0 / aa + m * m / bb;
            qb = 2.0 * m * u / bb - 2.0 * hh / aa;
            qc = hh * hh / aa + u * u / bb - 1.0;
        } else if (kind == 3) {
            // The parabola is (y - k)^2 = a * (x - h).
            qa = m * m;
            qb = 2.0 * m * u - a;
            qc = u * u + static_cast<double>(a) * hh;
        } else {
            qa = 1.0 / aa - m * m / bb;
            qb = -2.0 * m * u / bb - 2.0 * hh / aa;
            qc = hh * hh / aa - u * u / bb - 1.0;
        }
        // The quadratic has become linear, as for a horizontal line and a parabola: with m = 0 and
        // u = 0 the result is x = h, the vertex.
        if (qa == 0.0) {
            rx = -qc / qb;
        } else {
            // A line that misses the conic has a negative discriminant. Holding it at 0 gives x =
            // -qb / (2 * qa), midway between the two complex roots, instead of NaN.
            const double root = std::sqrt(std::fmax(0.0, qb * qb - 4.0 * qa * qc));
            // For an ellipse or parabola the root lies toward point 2, which works because qa is
            // positive there. For a hyperbola the sign of a picks the root.
            const bool plus = kind == 4 ? a < 0 : x2 > x1;
            rx = plus ? (-qb + root) / (2.0 * qa) : (-qb - root) / (2.0 * qa);
        }
        // A line parallel to a parabola's axis with qb = 0 meets it nowhere:
        // the outputs stay as they were.
        if (std::isnan(rx)) return;
    }
    x = integrate_nint(rx);
    y = integrate_nint(m * held(rx) + c);
}

void INTEGRATE_CONIC_VERTEX(std::int32_t& x, std::int32_t& y, std::int32_t kind, std::int32_t h,
                            std::int32_t k, std::int32_t a, std::int32_t /*unused*/) {
    y = k;
    // Taken in 64 bits so that h - a cannot overflow. For kinds up to 2, h = 100 and a = 150 give
    // -50, so x becomes 250 on the other side.
    const std::int64_t left = static_cast<std::int64_t>(h) - a;
    if (kind <= 2) {
        x = integrate_nint(static_cast<double>(left < 0 ? static_cast<std::int64_t>(h) + a : left));
    } else if (kind == 3) {
        x = h;
    } else if (kind == 4) {
        x = integrate_nint(static_cast<double>(left));
    }
}

}  // namespace drav
