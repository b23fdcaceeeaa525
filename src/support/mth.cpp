// Numerical library: error texts, vectors, degrees, rounding and special
// functions.
#include "support/mth.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "support/err.h"

namespace drav {

namespace detail {

// Offers small numerical routines on plain numbers and caller-owned spans, and keeps no state
// between calls, so they can run in any order. Vector and rotation code widens its float input to
// double, computes there and narrows the result when storing it. A routine that can fail builds
// its status word here from a library code, and the error-text routine later decodes that word
// back into a message. Rotations take sine and cosine from a private helper that is exact at
// quarter turns, while the plain degree functions do not. Both gamma routines check their
// arguments first and then share one private logarithm.
StatusCode mth_status(int code) { return ERR_STATUS(code, kFacMth); }

}  // namespace detail

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Entry i holds the text of code i + 1, so the order must match the kMth constants in mth.h. A
// text inserted in the middle would shift the messages of all later codes.
constexpr std::array<std::string_view, 9> kMthTexts = {
    "Limit on number of iterations reached",
    "Can't improve residual further",
    "Determinant of square matrix is zero",
    "Negative discriminant in quadratic equation",
    "Matrix too large for inversion routine",
    "Not enough points in input array",
    "Abcissas are not monotonically increasing",
    "Zero or negative argument to gamma function",
    "Zero length input vector; nonzero length required",
};

inline std::size_t uz(int i) { return static_cast<std::size_t>(i); }

// Sine and cosine of an angle in degrees, exact at multiples of 90 degrees.
void sincos_degrees(double angle, double& s, double& c) {
    // fmod keeps the sign of the angle, so r lies strictly between -360 and 360 and each quarter
    // turn has two spellings to test. For example, -450 gives r = -90 and so s = -1, c = 0.
    const double r = std::fmod(angle, 360.0);
    if (r == 0.0) {
        s = 0.0;
        c = 1.0;
    } else if (r == 90.0 || r == -270.0) {
        s = 1.0;
        c = 0.0;
    } else if (r == 180.0 || r == -180.0) {
        s = 0.0;
        c = -1.0;
    } else if (r == 270.0 || r == -90.0) {
        s = -1.0;
        c = 0.0;
    } else {
        // Elsewhere the product with kDegree is rounded anyway, so nothing needs to be exact here.
        // The branches above exist because sin and cos of a rounded multiple of pi/2 leave tiny
        // residues where 0 is wanted.
        s = std::sin(angle * kDegree);
        c = std::cos(angle * kDegree);
    }
}

}  // namespace

// ---- Error texts --------------------------------------------------------------------------

void MTH_ERR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    if (facility != kFacMth) {
        text_blank(text);
        return;
    }
    // The range check must come before the lookup, because code - 1 turns into an unsigned index.
    if (code >= 1 && code <= static_cast<int>(kMthTexts.size())) {
        text_set(text, kMthTexts[uz(code - 1)]);
        return;
    }
    char buffer[32];
    // The prefix takes 15 characters and the number 10, or 11 for the longest negative int, so the
    // text fits in the 32 bytes and len is the true length.
    const int len = std::snprintf(buffer, sizeof buffer, "MTH_LIB error #%10d", code);
    text_set(text, TextIn(buffer, static_cast<std::size_t>(len)));
}

// ---- Vectors ---------------------------------------------------------------------------------

float MTH_VEC_NORMALIZE(std::span<float> v, int n, int rescale, float new_length) {
    // Limits the count to what the span holds and turns a negative n into 0, in which case the
    // length returned is 0.
    const int m = std::max(0, std::min(n, static_cast<int>(v.size())));
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += static_cast<double>(v[uz(i)]) * v[uz(i)];
    const double length = std::sqrt(sum);
    // A zero vector has no direction and would divide by zero, so it stays as it is. With v = (3,
    // 4) and new_length 10, length is 5 and scale 2: v becomes (6, 8) and the return value is the
    // old length, 5.
    if (rescale != 0 && length != 0.0) {
        const double scale = new_length / length;
        for (int i = 0; i < m; ++i) v[uz(i)] = static_cast<float>(v[uz(i)] * scale);
    }
    return static_cast<float>(length);
}

float MTH_VEC_DOT(std::span<const float> a, std::span<const float> b, int n) {
    // A negative n makes m negative; the loop then does not run and the sum stays 0.
    const int m = std::min({n, static_cast<int>(a.size()), static_cast<int>(b.size())});
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += static_cast<double>(a[uz(i)]) * b[uz(i)];
    return static_cast<float>(sum);
}

void MTH_VEC_CROSS(std::span<const float, 3> a, std::span<const float, 3> b,
                   std::span<float, 3> c) {
    // All six components are read before c is written; this is what lets c share storage with a or
    // b.
    const double ax = a[0], ay = a[1], az = a[2];
    const double bx = b[0], by = b[1], bz = b[2];
    c[0] = static_cast<float>(ay * bz - az * by);
    c[1] = static_cast<float>(az * bx - ax * bz);
    c[2] = static_cast<float>(ax * by - ay * bx);
}

void MTH_ROTATION_MATRIX(std::span<const float, 3> axis, float angle, std::span<float, 9> r,
                         StatusCode& status) {
    const double ax = axis[0], ay = axis[1], az = axis[2];
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(length > 0.0)) {
        status = detail::mth_status(kMthZeroVector);
        return;
    }
    const double x = ax / length, y = ay / length, z = az / length;
    double s = 0.0;
    double c = 1.0;
    sincos_degrees(angle, s, c);
    // With the axis reduced to a unit vector, each element is t times a product of two axis
    // components, plus c on the diagonal or plus or minus s times the third component elsewhere.
    // For axis (0, 0, 1) and 90 degrees, s = 1, c = 0 and t = 1, so the first stored column is (0,
    // 1, 0): the x axis turns onto y.
    const double t = 1.0 - c;
    // Element (i, j) at (j - 1) * 3 + i.
    r[0] = static_cast<float>(t * x * x + c);
    r[1] = static_cast<float>(t * x * y + s * z);
    r[2] = static_cast<float>(t * x * z - s * y);
    r[3] = static_cast<float>(t * x * y - s * z);
    r[4] = static_cast<float>(t * y * y + c);
    r[5] = static_cast<float>(t * y * z + s * x);
    r[6] = static_cast<float>(t * x * z + s * y);
    r[7] = static_cast<float>(t * y * z - s * x);
    r[8] = static_cast<float>(t * z * z + c);
    status = 0;
}

void MTH_ORTHONORMAL_FRAME(std::span<const float, 3> a, std::span<const float, 3> b,
                           std::span<float, 3> u, std::span<float, 3> v, std::span<float, 3> w,
                           StatusCode& status) {
    // Works on copies, so the outputs may overlap a or b.
    const std::array<double, 3> da = {a[0], a[1], a[2]};
    const std::array<double, 3> db = {b[0], b[1], b[2]};
    const double la = std::sqrt(da[0] * da[0] + da[1] * da[1] + da[2] * da[2]);
    const double lb = std::sqrt(db[0] * db[0] + db[1] * db[1] + db[2] * db[2]);
    if (la == 0.0 || lb == 0.0) {
        status = detail::mth_status(kMthZeroVector);
        u[0] = 1, u[1] = 0, u[2] = 0;
        v[0] = 0, v[1] = 1, v[2] = 0;
        w[0] = 0, w[1] = 0, w[2] = 1;
        return;
    }
    const std::array<double, 3> du = {da[0] / la, da[1] / la, da[2] / la};
    std::array<double, 3> dr = {db[0] / lb, db[1] / lb, db[2] / lb};
    const double cosine = du[0] * dr[0] + du[1] * dr[1] + du[2] * dr[2];
    // The cross product of nearly parallel vectors is tiny and dominated by rounding, so b's
    // direction is given up. The absolute value also catches opposite directions.
    if (std::fabs(cosine) > 0.9994) {
        // Too near parallel: a fixed direction, (1, 0, 0) unless u is near z.
        dr = std::fabs(du[2]) > 0.9994 ? std::array<double, 3>{1, 0, 0}
                                       : std::array<double, 3>{0, 0, 1};
    }
    const std::array<double, 3> dv = {du[1] * dr[2] - du[2] * dr[1], du[2] * dr[0] - du[0] * dr[2],
                                      du[0] * dr[1] - du[1] * dr[0]};
    // w is the part of dr perpendicular to u. Both v and w have the sine of the angle between u
    // and dr as their length: a = (1, 0, 0) and b = (1, 1, 0) give v = (0, 0, 0.707) and w = (0,
    // 0.707, 0).
    const std::array<double, 3> dw = {dv[1] * du[2] - dv[2] * du[1], dv[2] * du[0] - dv[0] * du[2],
                                      dv[0] * du[1] - dv[1] * du[0]};
    for (std::size_t i = 0; i < 3; ++i) {
        u[i] = static_cast<float>(du[i]);
        v[i] = static_cast<float>(dv[i]);
        w[i] = static_cast<float>(dw[i]);
    }
    status = 0;
}

// ---- Degrees -----------------------------------------------------------------------------------

float MTH_SIND(float angle) { return static_cast<float>(std::sin(angle * kDegree)); }
// Not snapped at quarter turns: the cosine of 90 degrees comes out tiny but not 0, so callers
// should not test for equality.
float MTH_COSD(float angle) { return static_cast<float>(std::cos(angle * kDegree)); }
float MTH_TAND(float angle) { return static_cast<float>(std::tan(angle * kDegree)); }
// An argument outside -1 to 1 gives NaN, and no status reports it; the same holds for the arc
// cosine.
float MTH_ASIND(float x) { return static_cast<float>(std::asin(static_cast<double>(x)) / kDegree); }
float MTH_ACOSD(float x) { return static_cast<float>(std::acos(static_cast<double>(x)) / kDegree); }
float MTH_ATAND(float x) { return static_cast<float>(std::atan(static_cast<double>(x)) / kDegree); }
float MTH_ATAN2D(float y, float x) { return static_cast<float>(MTH_ATAN2D_DBL(y, x)); }

double MTH_SIND_DBL(double angle) { return std::sin(angle * kDegree); }
double MTH_COSD_DBL(double angle) { return std::cos(angle * kDegree); }
double MTH_TAND_DBL(double angle) { return std::tan(angle * kDegree); }
double MTH_ASIND_DBL(double x) { return std::asin(x) / kDegree; }
double MTH_ACOSD_DBL(double x) { return std::acos(x) / kDegree; }
double MTH_ATAND_DBL(double x) { return std::atan(x) / kDegree; }
double MTH_ATAN2D_DBL(double y, double x) {
    // Gives exact right angles and makes the origin 0 whatever the signs of the zeros; atan2 would
    // return 180 degrees for y = 0 and x = -0.0.
    if (x == 0.0) {
        if (y > 0.0) return 90.0;
        if (y < 0.0) return -90.0;
        return 0.0;
    }
    return std::atan2(y, x) / kDegree;
}

// ---- Rounding -----------------------------------------------------------------------------------

float MTH_CEIL(float x) {
    const float t = std::trunc(x);
    // trunc goes toward zero, so only a positive fraction needs the step up: 1.2 gives 1 and then
    // 2, while -1.5 gives -1, which is already the answer.
    return t < x ? t + 1.0f : t;
}

float MTH_MODULO(float a, float b) {
    const double da = a;
    const double db = b;
    // For a = -7 and b = 3 the quotient truncates to -2, r is -1, and adding b gives 2. A zero b
    // gives NaN.
    double r = da - db * std::trunc(da / db);
    if (r < 0.0) r += db;
    return static_cast<float>(r);
}

float MTH_ROUND_TO_STEP(float x, float step) {
    // Keeps a zero or negligible step out of the division below. Otherwise 7 with step 2 gives
    // 3.5, rounds to 4 and returns 8; -7 returns -8.
    if (std::fabs(step) < 1e-12f) return x;
    const double ds = step;
    return static_cast<float>(std::round(static_cast<double>(x) / ds) * ds);
}

// ---- Special functions ----------------------------------------------------------------------------

namespace {

// Lanczos approximation, evaluated as a logarithm so that large x does not overflow. x must be
// positive, which both callers check: the first denominator in the series is x itself.
double ln_gamma(double x) {
    static constexpr std::array<double, 6> kCoef = {76.18009173,  -86.50532033,  24.01409822,
                                                    -1.231739516, 0.00120858003, -0.00000536382};
    const double xm = x - 1.0;
    double series = 1.0;
    for (std::size_t j = 0; j < kCoef.size(); ++j) series += kCoef[j] / (xm + static_cast<double>(j + 1));
    return (xm + 0.5) * std::log(xm + 5.5) - (xm + 5.5) + std::log(2.50662827465 * series);
}

}  // namespace

float MTH_LN_GAMMA(float x, StatusCode& status) {
    if (!(x > 0.0f)) {
        status = detail::mth_status(kMthBadArgument);
        return 0.0f;
    }
    status = 0;
    return static_cast<float>(ln_gamma(x));
}

float MTH_GAMMA_P(float a, float x, StatusCode& status) {
    constexpr int kMaxTerms = 100;
    constexpr double kEps = 3e-7;
    status = 0;
    if (x < 0.0f || !(a > 0.0f)) {
        status = detail::mth_status(kMthBadArgument);
        return 0.0f;
    }
    // P is 0 here, and returning now keeps log(0) out of the scale factor.
    if (x == 0.0f) return 0.0f;
    const double da = a;
    const double dx = x;
    const double scale = std::exp(-dx + da * std::log(dx) - ln_gamma(da));
    // Below a + 1 every ratio dx / ap in the series is under 1, so its terms shrink from the
    // start; above it the continued fraction is the better choice. For a = 1 and x = 1 the terms
    // are 1, 1/2, 1/6 and so on, their sum nears 1.718, and scale 0.368 makes it 0.632.
    if (dx < da + 1.0) {
        // Series for P.
        double ap = da;
        double term = 1.0 / da;
        double sum = term;
        for (int k = 1; k <= kMaxTerms; ++k) {
            ap += 1.0;
            term *= dx / ap;
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kEps) return static_cast<float>(sum * scale);
        }
        // Running out of terms still returns the sum reached so far, so callers must look at the
        // status to tell it from a converged value.
        status = detail::mth_status(kMthIterationLimit);
        return static_cast<float>(sum * scale);
    }
    // Continued fraction for Q = 1 - P, by its successive approximants.
    double g_old = 0.0;
    double g = 0.0;
    // a0 and a1 carry successive denominators, b0 and b1 the numerators. Multiplying by fac, the
    // reciprocal of the last a1, keeps all four from overflowing without changing their ratio.
    double a0 = 1.0, a1 = dx, b0 = 0.0, b1 = 1.0, fac = 1.0;
    for (int k = 1; k <= kMaxTerms; ++k) {
        const double an = k;
        const double ana = an - da;
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const double anf = an * fac;
        a1 = dx * a0 + anf * a1;
        b1 = dx * b0 + anf * b1;
        // A zero denominator cannot be divided by, so that pass keeps the previous g and fac. For
        // a = 1 and x = 2, the first two passes both give g = 3/6 = 0.5; with scale 0.2707 the
        // result is 0.8647.
        if (a1 != 0.0) {
            fac = 1.0 / a1;
            g = b1 * fac;
            if (std::fabs((g - g_old) / g) < kEps) return static_cast<float>(1.0 - g * scale);
            g_old = g;
        }
    }
    status = detail::mth_status(kMthIterationLimit);
    return static_cast<float>(1.0 - g * scale);
}

float MTH_ERFC(float x) {
    const double z = std::fabs(static_cast<double>(x));
    const double t = 1.0 / (1.0 + 0.5 * z);
    const double e =
        t * std::exp(-z * z - 1.26551223 +
                     t * (1.00002368 +
                          t * (0.37409196 +
                               t * (0.09678418 +
                                    t * (-0.18628806 +
                                         t * (0.27886807 +
                                              t * (-1.13520398 +
                                                   t * (1.48851587 +
                                                        t * (-0.82215223 + t * 0.17087277)))))))));
    // The fit covers only the magnitude z; negative x uses erfc(-z) = 2 - erfc(z).
    return static_cast<float>(x >= 0.0f ? e : 2.0 - e);
}

}  // namespace drav
