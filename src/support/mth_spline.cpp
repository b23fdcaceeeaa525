// Numerical library: cubic and tension splines, resampling, smoothing and
// linear mapping.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/mth.h"

namespace drav {

namespace {

// Fits and evaluates curves through tabulated points: a natural cubic spline returned as
// coefficients, and tension spline, linear and polynomial interpolation sampled on an evenly
// spaced grid. An in-place 1-2-1 smoother and a strided linear map complete the set. Both spline
// fits set up a tridiagonal system for the curvature at the knots and pass it to one shared
// solver. The resamplers check sizes first, then follow the grid with an interval index that moves
// forward and restarts at zero when a point falls behind it. They report through status, which
// becomes 0 once the whole grid is written; the other entry points have no status and simply stop
// or clamp.
inline std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// A negative count is refused before the cast to unsigned, where it would turn into a huge number;
// a count of zero fits any span.
template <typename T>
inline bool holds(std::span<T> s, long long count) {
    return count >= 0 && static_cast<unsigned long long>(count) <= s.size();
}

// Can the output hold nout values at 1 + (i - 1) * stride?
bool grid_fits(std::span<float> output, int nout, int stride) {
    // An empty grid fits whatever the stride is, so this test comes before the stride test. For 5
    // values at stride 2 the last one lands at index 8, so 9 elements are needed.
    if (nout <= 0) return true;
    if (stride < 1) return false;
    return holds(output, 1 + static_cast<long long>(nout - 1) * stride);
}

// Each point is computed from its index rather than by adding dx repeatedly, so rounding errors do
// not build up along the grid.
inline float grid_point(float x0, float dx, int i) { return x0 + static_cast<float>(i) * dx; }

inline void put(std::span<float> output, int i, int stride, double value) {
    output[uz(static_cast<long long>(i) * stride)] = static_cast<float>(value);
}

// The negated comparison makes a NaN fail as well as an equal or falling pair. Fewer than two
// values count as increasing.
bool increasing(std::span<const float> x, int n) {
    for (int i = 1; i < n; ++i)
        if (!(x[uz(i)] > x[uz(i - 1)])) return false;
    return true;
}

// Solve the tridiagonal system sub(i) u(i-1) + diag(i) u(i) + sup(i) u(i+1)
// = rhs(i); the solution replaces rhs.  The systems here are diagonally
// dominant, so no pivoting is needed.
void solve_tridiagonal(const std::vector<double>& sub, std::vector<double> diag,
                       const std::vector<double>& sup, std::vector<double>& rhs) {
    // Needs at least one row, since the last row is divided without a test. sub[0] and the last
    // element of sup are not read, so callers may leave any value there.
    const std::size_t n = rhs.size();
    // Forward elimination removes the sub-diagonal. It overwrites the diagonal, which is why diag
    // is taken by value while sub and sup can stay const.
    for (std::size_t i = 1; i < n; ++i) {
        const double f = sub[i] / diag[i - 1];
        diag[i] -= f * sup[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    rhs[n - 1] /= diag[n - 1];
    // Back substitution runs upwards from the last row, as each row needs the solved value below
    // it. The decrement inside the test lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = n - 1; i-- > 0;) rhs[i] = (rhs[i] - sup[i] * rhs[i + 1]) / diag[i];
}

// ---- Hyperbolic functions of the tension spline ----------------------------------------
//
// Between the knots the spline under tension s satisfies f'''' = s^2 f''.
// With z = s h these forms stay exact for z -> 0 (where they become those of
// the cubic spline) and never evaluate sinh or cosh of a large argument.

constexpr double kSeriesLimit = 1.0;

// Series of (z cosh z - sinh z)/z^3, (sinh z - z)/z^3 and sinh(z)/z for |z| < 1.
struct HyperSeries {
    double a;    // (z cosh z - sinh z)/z^3 = sum 2k z^(2k-2)/(2k+1)!, k >= 1
    double b;    // (sinh z - z)/z^3        = sum z^(2k-2)/(2k+1)!,    k >= 1
    double shc;  // sinh(z)/z               = sum z^(2k)/(2k+1)!,      k >= 0
};

HyperSeries hyper_series(double z) {
    const double z2 = z * z;
    HyperSeries s{0.0, 0.0, 1.0};
    double term = 1.0 / 6.0;  // z^(2k-2)/(2k+1)! for k = 1
    // The step from term k to k + 1 multiplies by z^2/((2k+2)(2k+3)), for example 1/6 to z^2/120.
    // At z = 0 the sums are a = 1/3, b = 1/6 and shc = 1, and the loop ends after one round.
    for (int k = 1; k <= 30; ++k) {
        s.a += 2.0 * k * term;
        s.b += term;
        s.shc += term * z2;
        term *= z2 / ((2.0 * k + 2.0) * (2.0 * k + 3.0));
        if (term < 1e-18 * s.b) break;
    }
    return s;
}

// (sinh u - u)/u^3 for any u.
double sinh_minus_cube(double u) {
    // Near zero sinh u and u almost cancel, so the series is used there. The direct form is still
    // reached from a narrow interval when the point lies far outside it, because |t| may then
    // exceed h.
    if (std::fabs(u) < kSeriesLimit) return hyper_series(u).b;
    return (std::sinh(u) - u) / (u * u * u);
}

struct Tension {
    double sigma;

    // Diagonal and off-diagonal terms of one interval of width h:
    //   diag = (sigma coth(sigma h) - 1/h)/sigma^2,
    //   off  = (1/h - sigma/sinh(sigma h))/sigma^2.
    void interval_terms(double h, double& diag, double& off) const {
        // z is compared without fabs, so sigma and h must be positive. As z goes to 0 the terms
        // become h/3 and h/6, those of the cubic spline.
        const double z = sigma * h;
        if (z < kSeriesLimit) {
            const HyperSeries s = hyper_series(z);
            diag = h * s.a / s.shc;
            off = h * s.b / s.shc;
        } else {
            const double e = std::exp(-z);
            // This is z/sinh z with numerator and denominator multiplied by exp(-z), so a large z
            // fades to 0 instead of overflowing.
            const double z_over_sinh = 2.0 * z * e / -std::expm1(-2.0 * z);
            diag = h * (z / std::tanh(z) - 1.0) / (z * z);
            off = h * (1.0 - z_over_sinh) / (z * z);
        }
    }

    // (sinh(sigma t)/sinh(sigma h) - t/h)/sigma^2: the weight of the
    // curvature at the knot at distance h - t from the point.
    double weight(double t, double h) const {
        // The weight is 0 at t = 0 and at t = h, which is what makes the curve pass through the
        // knots. In the cubic limit with h = 1 and t = 0.5 it is 0.5 * (0.25 - 1)/6 = -0.0625.
        if (t == 0.0) return 0.0;
        const double z = sigma * h;
        if (z < kSeriesLimit) {
            const HyperSeries s = hyper_series(z);
            // sigma^2 has been cancelled algebraically here, so nothing is divided by a tiny
            // sigma.
            return t * (t * t * sinh_minus_cube(sigma * t) - h * h * s.b) / (h * s.shc);
        }
        const double a = sigma * std::fabs(t);
        // Equals sinh(a)/sinh(z) written with decaying exponentials. It is computed for |t| and
        // the sign put back below, since t is negative for points outside the interval.
        const double ratio = std::exp(a - z) * std::expm1(-2.0 * a) / std::expm1(-2.0 * z);
        return ((t < 0.0 ? -ratio : ratio) - t / h) / (sigma * sigma);
    }
};

}  // namespace

// ---- Natural cubic spline ------------------------------------------------------------------

void SPLINE_COEFFS(int n, std::span<const float> x, std::span<const float> y, std::span<float> b,
                   std::span<float> c, std::span<float> d) {
    // b, c and d need one element per interval, n - 1, while x and y need n. If anything is too
    // short, the outputs stay untouched.
    if (n < 2 || !holds(x, n) || !holds(y, n) || !holds(b, n - 1) || !holds(c, n - 1) ||
        !holds(d, n - 1))
        return;
    const int segments = n - 1;
    std::vector<double> h(uz(segments)), slope(uz(segments));
    for (int i = 0; i < segments; ++i) {
        h[uz(i)] = static_cast<double>(x[uz(i + 1)]) - x[uz(i)];
        slope[uz(i)] = (static_cast<double>(y[uz(i + 1)]) - y[uz(i)]) / h[uz(i)];
    }
    // sigma_i = one sixth of the second derivative, 0 at both ends.
    std::vector<double> sigma(uz(n), 0.0);
    // Two points have no inner knot and so no system to solve; sigma stays 0 and the result is a
    // straight line.
    if (n > 2) {
        const std::size_t m = uz(n - 2);
        std::vector<double> sub(m), diag(m), sup(m), rhs(m);
        for (std::size_t k = 0; k < m; ++k) {
            // Row k belongs to knot k + 1. The end values of sigma are 0, so the outer terms of
            // the first and last rows drop out.
            sub[k] = h[k];
            diag[k] = 2.0 * (h[k] + h[k + 1]);
            sup[k] = h[k + 1];
            rhs[k] = slope[k + 1] - slope[k];
        }
        solve_tridiagonal(sub, diag, sup, rhs);
        for (std::size_t k = 0; k < m; ++k) sigma[k + 1] = rhs[k];
    }
    for (int i = 0; i < segments; ++i) {
        const double hi = h[uz(i)];
        const double s0 = sigma[uz(i)];
        const double s1 = sigma[uz(i + 1)];
        // On interval i the curve is y_i + b u + c u^2 + d u^3 with u measured from x_i. For x =
        // 0, 1, 2 and y = 0, 1, 0 the system gives sigma_1 = -2/4 = -0.5, so the first interval
        // has b = 1.5, c = 0, d = -0.5, which yields 1 at u = 1.
        b[uz(i)] = static_cast<float>(slope[uz(i)] - hi * (s1 + 2.0 * s0));
        c[uz(i)] = static_cast<float>(3.0 * s0);
        d[uz(i)] = static_cast<float>((s1 - s0) / hi);
    }
}

// ---- Spline under tension ----------------------------------------------------------------------

void MTH_TSPLINE_RESAMPLE(std::span<const float> x, std::span<const float> y, int n,
                          float tension, float x0, float dx, int nout, int stride,
                          std::span<float> output, std::span<float> /*work*/,
                          StatusCode& status) {
    // Three points are the minimum because each end slope comes from a parabola through three of
    // them.
    if (n < 3 || !holds(x, n) || !holds(y, n) || !grid_fits(output, nout, stride)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    if (!increasing(x, n)) {
        status = detail::mth_status(kMthNotIncreasing);
        return;
    }
    double t = tension;
    // Written as a negation so that a NaN tension also becomes 0.02.
    if (!(t >= 0.02)) t = 0.02;
    if (t > 20.0) t = 20.0;
    const auto X = [&](int i) { return static_cast<double>(x[uz(i)]); };
    const auto Y = [&](int i) { return static_cast<double>(y[uz(i)]); };
    // Tension is scaled by the mean knot spacing, so its effect does not depend on the units of x.
    // A tension of 1 with 5 points over 0 to 8 gives sigma = 4/8 = 0.5.
    const Tension ts{t * (n - 1) / (X(n - 1) - X(0))};

    // End slopes from the parabolas through the three end points.
    const double h1 = X(1) - X(0), h2 = X(2) - X(1), h12 = X(2) - X(0);
    const double slope_first =
        -(h1 + h12) / (h1 * h12) * Y(0) + h12 / (h1 * h2) * Y(1) - h1 / (h12 * h2) * Y(2);
    const double g1 = X(n - 1) - X(n - 2), g2 = X(n - 2) - X(n - 3), g12 = X(n - 1) - X(n - 3);
    const double slope_last = (g1 + g12) / (g1 * g12) * Y(n - 1) - g12 / (g1 * g2) * Y(n - 2) +
                              g1 / (g12 * g2) * Y(n - 3);

    // The curvature values (second derivatives at the knots).
    const std::size_t un = uz(n);
    std::vector<double> sub(un, 0.0), diag(un, 0.0), sup(un, 0.0), curv(un, 0.0);
    // Each interval adds its share to the rows of both its knots. An inner row then demands equal
    // slopes from left and right, its right side being the slope after the knot minus the slope
    // before it.
    for (int i = 0; i < n - 1; ++i) {
        const double h = X(i + 1) - X(i);
        double dg = 0.0, off = 0.0;
        ts.interval_terms(h, dg, off);
        const double sl = (Y(i + 1) - Y(i)) / h;
        diag[uz(i)] += dg;
        diag[uz(i + 1)] += dg;
        sup[uz(i)] = off;
        sub[uz(i + 1)] = off;
        curv[uz(i)] += sl;
        curv[uz(i + 1)] -= sl;
    }
    // The end rows have an interval on one side only; the prescribed end slope takes the place of
    // the missing one.
    curv[0] -= slope_first;
    curv[un - 1] += slope_last;
    solve_tridiagonal(sub, diag, sup, curv);

    int i = 0;  // interval [x_i, x_i+1], 0-based
    for (int k = 0; k < nout; ++k) {
        const float p = grid_point(x0, dx, k);
        // The restart lets the grid run downwards with a negative dx. The index stays within 0 to
        // n - 2, so points beyond either end are extrapolated from the end interval.
        if (i > 0 && p < x[uz(i)]) i = 0;
        while (i < n - 2 && x[uz(i + 1)] <= p) ++i;
        const double h = X(i + 1) - X(i);
        const double t1 = p - X(i);
        const double t2 = X(i + 1) - p;
        const double value = Y(i) * (t2 / h) + Y(i + 1) * (t1 / h) +
                             curv[uz(i)] * ts.weight(t2, h) + curv[uz(i + 1)] * ts.weight(t1, h);
        put(output, k, stride, value);
    }
    status = 0;
}

void MTH_TSPLINE_RESAMPLE_EXT(std::span<const float> x, std::span<const float> y, int n,
                              float tension, float x0, float dx, int nout, int stride,
                              std::span<float> output, std::span<float> work,
                              StatusCode& status) {
    if (n < 2 || !holds(x, n) || !holds(y, n)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    if (!increasing(x, n)) {
        status = detail::mth_status(kMthNotIncreasing);
        return;
    }
    const auto X = [&](int i) { return static_cast<double>(x[uz(i)]); };
    const auto Y = [&](int i) { return static_cast<double>(y[uz(i)]); };
    // One knot is added at each end, on the straight line through the two nearest points. This
    // also turns an input of two points into four, enough for the call below.
    std::vector<float> ex(uz(n + 2)), ey(uz(n + 2));
    std::copy(x.begin(), x.begin() + n, ex.begin() + 1);
    std::copy(y.begin(), y.begin() + n, ey.begin() + 1);

    // The added knot lies at the grid start if that is before the data, otherwise one interval
    // width ahead. With x = 2, 3 and y = 3, 5, a start of 0.5 gives the knot (0.5, 0), and a start
    // of 2.5 gives (1, 1).
    const double first = x0 < x[0] ? static_cast<double>(x0) : X(0) - (X(1) - X(0));
    ex[0] = static_cast<float>(first);
    ey[0] = static_cast<float>(Y(0) + (first - X(0)) * (Y(1) - Y(0)) / (X(1) - X(0)));
    // The end point from the number of input points, as the callers expect.
    const double grid_end = static_cast<double>(grid_point(x0, dx, n - 1));
    const double last = grid_end > X(n - 1) ? grid_end : X(n - 1) + (X(n - 1) - X(n - 2));
    ex[uz(n + 1)] = static_cast<float>(last);
    ey[uz(n + 1)] = static_cast<float>(Y(n - 1) + (last - X(n - 1)) * (Y(n - 1) - Y(n - 2)) /
                                                       (X(n - 1) - X(n - 2)));
    // The output size is checked inside this call, which also sets the final status.
    MTH_TSPLINE_RESAMPLE(ex, ey, n + 2, tension, x0, dx, nout, stride, output, work, status);
}

// ---- Linear and polynomial resampling ---------------------------------------------------------

void MTH_RESAMPLE_LINEAR(std::span<const float> x, std::span<const float> y, int n, float x0,
                         float dx, int nout, int stride, std::span<float> output,
                         StatusCode& status) {
    if (n < 2 || !holds(x, n) || !holds(y, n) || !grid_fits(output, nout, stride)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    int c = 0;  // interval [x_c, x_c+1], 0-based
    for (int k = 0; k < nout; ++k) {
        const float t = grid_point(x0, dx, k);
        if (c > 0 && t < x[uz(c)]) c = 0;
        while (c < n - 2 && x[uz(c + 1)] < t) ++c;
        // The search stops at the first knot not below t, so an exact hit is normally the upper
        // end. Hits return the stored y without arithmetic, and they work even next to a repeated
        // x.
        if (x[uz(c + 1)] == t) {
            put(output, k, stride, y[uz(c + 1)]);
            continue;
        }
        if (x[uz(c)] == t) {
            put(output, k, stride, y[uz(c)]);
            continue;
        }
        const double width = static_cast<double>(x[uz(c + 1)]) - x[uz(c)];
        // Spacing is tested only where a value is interpolated, so grid points before a bad
        // interval have already been written when the error is returned.
        if (!(width > 0.0)) {
            status = detail::mth_status(kMthNotIncreasing);
            return;
        }
        // u leaves 0 to 1 outside the data and extrapolates: x = 0, 2 and y = 10, 20 at t = 3 give
        // u = 1.5 and the value 25.
        const double u = (static_cast<double>(t) - x[uz(c)]) / width;
        put(output, k, stride, u * y[uz(c + 1)] + (1.0 - u) * y[uz(c)]);
    }
    status = 0;
}

void MTH_POLY_RESAMPLE(std::span<const float> x, std::span<const float> y, int n, int m, float x0,
                       float dx, int nout, int stride, std::span<float> output,
                       StatusCode& status) {
    if (n < 1 || !holds(x, n) || !holds(y, n) || !grid_fits(output, nout, stride)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    // m is the polynomial degree, so a window takes m + 1 points, limited to the n available; a
    // negative m counts as 0.
    const int k = std::min(std::max(m, 0) + 1, n);  // points per window
    std::vector<double> u(uz(k)), coef(uz(k));
    int j = 0;  // first index (0-based) with x_j above the point; n when none
    for (int i = 0; i < nout; ++i) {
        const float t = grid_point(x0, dx, i);
        if (j > 0 && t < x[uz(j - 1)]) j = 0;
        while (j < n && !(x[uz(j)] > t)) ++j;
        if (j > 0 && x[uz(j - 1)] == t) {
            put(output, i, stride, y[uz(j - 1)]);
            continue;
        }
        // Centres the window on the point and shifts it inwards at the ends. With x = 0 to 5 and k
        // = 4, t = 2.5 has j = 3 and uses indices 1 to 4, while t = 4.5 has j = 5 and is held at
        // start 2.
        const int s = std::min(std::max(0, j - k / 2), n - k);
        // Must come before the scaling below, which reads a second point of the window.
        if (k == 1) {
            put(output, i, stride, y[uz(s)]);
            continue;
        }
        for (int l = 1; l < k; ++l)
            if (!(x[uz(s + l)] > x[uz(s + l - 1)])) {
                status = detail::mth_status(kMthNotIncreasing);
                return;
            }
        const double origin = x[uz(s)];
        // Shifting and scaling puts the first two nodes at 0 and 1, which keeps the differences
        // moderate for large or closely spaced x.
        const double scale = static_cast<double>(x[uz(s + 1)]) - origin;
        for (int l = 0; l < k; ++l) {
            u[uz(l)] = (x[uz(s + l)] - origin) / scale;
            coef[uz(l)] = y[uz(s + l)];
        }
        // Newton divided differences, then the nested form at the point.
        for (int level = 1; level < k; ++level)
            for (int l = k - 1; l >= level; --l)
                coef[uz(l)] = (coef[uz(l)] - coef[uz(l - 1)]) / (u[uz(l)] - u[uz(l - level)]);
        const double ut = (static_cast<double>(t) - origin) / scale;
        // The differences above run from high l to low, so coef[l - 1] still belongs to the
        // previous level. Nodes 0, 1, 2 with values 1, 2, 5 give coefficients 1, 1, 1, and at ut =
        // 3 the nested form yields (1 * 2 + 1) * 3 + 1 = 10.
        double value = coef[uz(k - 1)];
        for (int l = k - 2; l >= 0; --l) value = value * (ut - u[uz(l)]) + coef[uz(l)];
        put(output, i, stride, value);
    }
    status = 0;
}

// ---- Smoothing and mapping -------------------------------------------------------------------------

namespace {

template <typename T, typename Round>
void smooth_121(std::span<T> a, int n, int passes, Round round) {
    n = std::min(n, static_cast<int>(a.size()));
    if (n < 2) return;
    for (int pass = 0; pass < passes; ++pass) {
        // left keeps the unsmoothed value of the previous element, which has already been
        // overwritten in the array.
        double left = static_cast<double>(a[0]);
        for (int i = 0; i < n; ++i) {
            const double self = static_cast<double>(a[uz(i)]);
            double sum = 0.0;
            // The end elements take the missing neighbour's weight themselves, so constant data
            // stay constant and the total is kept before rounding: 0, 4, 0 becomes 1, 2, 1.
            if (i == 0)
                sum = 3.0 * self + static_cast<double>(a[1]);
            else if (i == n - 1)
                sum = left + 3.0 * self;
            else
                sum = left + 2.0 * self + static_cast<double>(a[uz(i + 1)]);
            a[uz(i)] = round(sum / 4.0);
            left = self;
        }
    }
}

}  // namespace

void MTH_SMOOTH_121(std::span<float> a, int n, int passes) {
    smooth_121(a, n, passes, [](double v) { return static_cast<float>(v); });
}

// Rounding happens after every pass, with halves going away from zero, so the total can drift: 0,
// 2 becomes 0.5 and 1.5, stored as 1 and 2.
void MTH_SMOOTH_121_INT(std::span<std::int32_t> a, int n, int passes) {
    smooth_121(a, n, passes, [](double v) { return static_cast<std::int32_t>(std::lround(v)); });
}

// A weighted mean never leaves the range of its inputs, so the rounded value fits the 16-bit type.
void MTH_SMOOTH_121_INT16(std::span<std::int16_t> a, int n, int passes) {
    smooth_121(a, n, passes, [](double v) { return static_cast<std::int16_t>(std::lround(v)); });
}

void MTH_LINEAR_MAP(std::span<const float> x, int n, int step_x, float a, float c,
                    std::span<float> y, int step_y) {
    // The 64-bit counter keeps the index products from overflowing an int.
    for (long long k = 0; k < n; ++k) {
        const long long ix = k * step_x;
        const long long iy = k * step_y;
        // Bounds are checked per element, so values before the first index that does not fit are
        // already stored. A negative step ends the loop after element 0, and a step_x of 0 reuses
        // x[0] throughout.
        if (ix < 0 || iy < 0 || !holds(x, ix + 1) || !holds(y, iy + 1)) return;
        y[uz(iy)] = static_cast<float>(c + static_cast<double>(a) * x[uz(ix)]);
    }
}

}  // namespace drav
