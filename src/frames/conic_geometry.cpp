/*
 * Finds which curve the cone of one 2-theta draws on the flat plate, and where, in double
 * precision, then turns it into integer pixels. conic_shape_of_two_theta holds all the geometry,
 * conic_from_two_theta converts its result, and CONIC_FROM_TWO_THETA does the same for the shared
 * record, which has to be filled beforehand.
 */
#include "frames/conic_geometry.h"
#include "support/rounding.h"

#include <cmath>

namespace drav {

namespace {

ConicGeometry g_geometry;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

}  // namespace

// Folds the angle into 0..360 first, so the exact tests also catch negative angles: -90 becomes
// 270 and gives 0.0, where std::cos would leave a tiny remainder.
double conic_cos_deg(double angle) {
    double r = std::fmod(angle, 360.0);
    if (r < 0.0) r += 360.0;
    if (r == 0.0) return 1.0;
    if (r == 90.0 || r == 270.0) return 0.0;
    if (r == 180.0) return -1.0;
    return std::cos(r * kDegree);
}

namespace {

double tan_deg(double angle) { return std::tan(angle * kDegree); }

// NaN is tested first because it fails both range comparisons and would pass through. Casting NaN
// or an out-of-range double to an integer is undefined.
double held(double v) {
    if (std::isnan(v)) return 0.0;
    if (v > 2147483647.0) return 2147483647.0;
    if (v < -2147483648.0) return -2147483648.0;
    return v;
}

}  // namespace

ConicGeometry& conic_geometry() { return g_geometry; }
void conic_geometry_reset() { g_geometry = ConicGeometry{}; }

float CONIC_SIGN(float x) {
    if (x < -1e-37F) return -1.0F;
    if (x > 1e-37F) return 1.0F;
    return 0.0F;
}

std::int32_t conic_nint(double v) {
    return round_int(v);
}

std::int32_t conic_int(double v) { return static_cast<std::int32_t>(held(std::trunc(v))); }

ConicShape conic_shape_of_two_theta(const ConicGeometry& g, float two_theta) {
    const double l = std::fabs(static_cast<double>(two_theta));
    const double alpha = g.swing;
    const float beta = g.angles[0];
    const double D = g.distance;
    const double xc = g.centre_x;
    const double yc = g.centre_y;
    const double s = CONIC_SIGN(beta);
    const double t = l + alpha;

    ConicShape c;
    // This case must come first: at 90 degrees tan(l) blows up and cos(l), a divisor further down,
    // is 0.
    if (std::fabs(l - 90.0) < 0.01) {
        c.kind = kConicLine;
        c.cx = xc - D * tan_deg(90.0 - static_cast<double>(beta));
        return c;
    }
    if (std::fabs(t - 90.0) < 0.01 || std::fabs(t - 270.0) < 0.01) {
        c.kind = kConicParabola;
        // With swing +30, two_theta 60 and D = 100, p is 346.4 and the vertex lies at xc + 100
        // tan(-30) = xc - 57.7.
        double p = s * std::fabs(2.0 * D * tan_deg(l));
        if (alpha >= 90.0) p = -p;
        c.a = p;
        c.cx = xc + s * D * tan_deg(alpha - l);
        c.cy = yc;
        return c;
    }
    const bool closed = t < 90.0 || t > 270.0;
    if (closed && (g.swing == 0.0F || g.swing == 180.0F)) {
        c.kind = kConicCircle;
        c.a = c.b = std::fabs(D * tan_deg(l));
        c.cx = xc;
        c.cy = yc;
        return c;
    }
    const double cl = conic_cos_deg(l);
    // With swing +30, two_theta 30 and D = 100, q = 0.5 / 0.75 = 0.667, A = 86.6, B = 70.7 and
    // shift = 0. The ellipse then runs from xc to xc + 173.2, which is 100 tan(60).
    const double q = conic_cos_deg(alpha - l) * conic_cos_deg(alpha + l) / (cl * cl);
    const double A = std::fabs(2.0 * D * tan_deg(l) / (2.0 * q));
    const double B = std::fabs(std::sqrt(std::fabs(q)) * A);
    const double shift = D * tan_deg(alpha - l);
    c.cy = yc;
    c.b = B;
    if (closed) {
        c.kind = kConicEllipse;
        c.a = A;
        c.cx = xc + s * (alpha < 90.0 ? shift + A : shift - A);
        return c;
    }
    c.kind = kConicHyperbola;
    // cx and a carry the same signed term, so cx - a stays at the vertex xc + s * shift for either
    // sign of the swing.
    const double a_signed = l < 90.0 ? -A : A;
    c.cx = xc + s * (shift + a_signed);
    c.a = beta < 0.0F ? -a_signed : a_signed;
    return c;
}

void conic_from_two_theta(const ConicGeometry& g, float two_theta, std::int32_t& kind,
                          std::int32_t& cx, std::int32_t& cy, std::int32_t& a,
                          std::int32_t& b) {
    const ConicShape c = conic_shape_of_two_theta(g, two_theta);
    kind = c.kind;
    if (c.kind == kConicLine) {
        cx = conic_int(c.cx);
        return;
    }
    cx = conic_nint(c.cx);
    cy = conic_nint(c.cy);
    a = conic_nint(c.a);
    b = conic_nint(c.b);
}

void CONIC_FROM_TWO_THETA(float two_theta, std::int32_t& kind, std::int32_t& cx,
                          std::int32_t& cy, std::int32_t& a, std::int32_t& b) {
    conic_from_two_theta(g_geometry, two_theta, kind, cx, cy, a, b);
}

}  // namespace drav
