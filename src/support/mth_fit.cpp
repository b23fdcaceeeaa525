// Numerical library: straight-line and polynomial fits, Levenberg-Marquardt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "support/err.h"
#include "support/mth.h"

namespace drav {

namespace {

inline std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// True when the span has at least count entries. A negative count is refused, so one call rules
// out both a negative size and a span that is too short.
template <typename T>
inline bool holds(std::span<T> s, long long count) {
    return count >= 0 && static_cast<unsigned long long>(count) <= s.size();
}

using Ext = long double;

// The straight line through points weighted by weight(i).
template <typename Weight>
void line_fit(std::span<const float> x, std::span<const float> y, int n, Weight weight,
              float& slope, float& slope_error, float& intercept, float& intercept_error,
              float& correlation) {
    // The outputs are cleared first because the degenerate branches below set only some of them,
    // or none.
    slope = slope_error = intercept = intercept_error = correlation = 0.0f;
    // The sums are extended precision because d is a difference of two products that can be nearly
    // equal.
    Ext sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        const Ext w = weight(i);
        const Ext xi = x[uz(i)];
        const Ext yi = y[uz(i)];
        sw += w;
        sx += w * xi;
        sy += w * yi;
        sxx += w * xi * xi;
        syy += w * yi * yi;
        sxy += w * xi * yi;
    }
    // d is zero when the weighted points share one x, and also for a single point or none. For
    // (1,2) and (3,6) with unit weights, sw=2, sx=4, sy=8, sxx=10, sxy=20, so d=4,
    // slope=(40-32)/4=2 and intercept=(80-80)/4=0.
    const Ext d = sw * sxx - sx * sx;
    if (d != 0) {
        intercept = static_cast<float>((sxx * sy - sx * sxy) / d);
        slope = static_cast<float>((sw * sxy - sx * sy) / d);
        // D cannot be negative but for rounding; the errors are then 0.
        intercept_error = static_cast<float>(std::sqrt(std::max<Ext>(0, sxx / d)));
        // The errors come from the weights alone, not from the scatter about the line. With unit
        // weights they therefore assume a standard deviation of 1 for each y.
        slope_error = static_cast<float>(std::sqrt(std::max<Ext>(0, sw / d)));
        // root is zero when the y values do not vary, and the correlation then stays 0 instead of
        // being divided by zero.
        const Ext root = std::sqrt(std::max<Ext>(0, d * (sw * syy - sy * sy)));
        if (root != 0) correlation = static_cast<float>((sw * sxy - sx * sy) / root);
    } else if (sx != 0) {
        // With no spread in x, the result is the line through the origin and the mean point, and
        // the intercept stays 0. A single point (2,6) gives slope 3.
        slope = static_cast<float>(sy / sx);
    }
}

}  // namespace

void MTH_LINE_FIT(std::span<const float> x, std::span<const float> y, int n, float& slope,
                  float& slope_error, float& intercept, float& intercept_error,
                  float& correlation) {
    // A count beyond the shorter span is cut down rather than reported, and a negative one becomes
    // 0, which yields zeros in the outputs.
    n = std::max(0, std::min({n, static_cast<int>(x.size()), static_cast<int>(y.size())}));
    line_fit(
        x, y, n, [](int) { return Ext(1); }, slope, slope_error, intercept, intercept_error,
        correlation);
}

void MTH_LINE_FIT_WEIGHTED(std::span<const float> x, std::span<const float> y,
                           std::span<const float> sigma, int unit_weight, int n, float& slope,
                           float& slope_error, float& intercept, float& intercept_error,
                           float& correlation) {
    n = std::max(0, std::min({n, static_cast<int>(x.size()), static_cast<int>(y.size()),
                              static_cast<int>(sigma.size())}));
    line_fit(
        x, y, n,
        [&](int i) {
            const Ext s = sigma[uz(i)];
            // Written as a negation so that a NaN sigma is caught too. The zero weight drops a
            // point with finite coordinates from the sums, and this happens even when unit_weight
            // is set.
            if (!(s > 0)) return Ext(0);
            // The usual inverse-variance weight: a sigma of 0.5 counts four times as much as a
            // sigma of 1.
            return unit_weight != 0 ? Ext(1) : 1 / (s * s);
        },
        slope, slope_error, intercept, intercept_error, correlation);
}

// Least squares for m terms (degree m-1) through the normal equations, solved by Cramer's rule;
// coefficients[k] belongs to x^k. The argument checks return before coefficients or chi_square are
// written.
void MTH_POLY_FIT(std::span<const float> x, std::span<const float> y, int n, int m,
                  std::span<float> coefficients, float& chi_square, std::span<float> /*work*/,
                  StatusCode& status) {
    constexpr int kMaxTerms = 32;
    // n must exceed m because chi_square is divided by n - m at the end.
    if (m > kMaxTerms || m >= n) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    // m < 1 has to be refused before the sums are allocated, since 2m-1 would be a negative size.
    if (m < 1 || !holds(x, n) || !holds(y, n) || !holds(coefficients, m)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    // Sums of x^k (k = 0 .. 2m-2), y x^k (k = 0 .. m-1) and y^2.
    std::vector<Ext> sx(uz(2 * m - 1), 0), sy(uz(m), 0);
    Ext syy = 0;
    for (int i = 0; i < n; ++i) {
        const Ext xi = x[uz(i)];
        const Ext yi = y[uz(i)];
        Ext p = 1;
        // One running power p serves both sets of sums. For m=3 it goes from x^0 to x^4, and only
        // the first three powers also feed sy.
        for (int k = 0; k < 2 * m - 1; ++k) {
            sx[uz(k)] += p;
            if (k < m) sy[uz(k)] += yi * p;
            p *= xi;
        }
        syy += yi * yi;
    }
    const int mm = m * m;
    std::vector<double> matrix(uz(mm));
    // The normal matrix, its column `replace` (0-based, -1 none) taken by the
    // y sums.
    auto build = [&](int replace) {
        // Element (j,k) is the sum of x^(j+k), stored by columns as mth_determinant reads it.
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < m; ++k)
                matrix[uz(k * m + j)] =
                    static_cast<double>(k == replace ? sy[uz(j)] : sx[uz(j + k)]);
    };
    build(-1);
    const double delta = detail::mth_determinant(matrix, m);
    // A zero determinant would be a divisor below, so the coefficients and chi_square are set to 0
    // and the singular status is returned.
    if (delta == 0.0) {
        std::fill(coefficients.begin(), coefficients.begin() + m, 0.0f);
        chi_square = 0.0f;
        status = detail::mth_status(kMthSingular);
        return;
    }
    std::vector<Ext> c(uz(m));
    for (int l = 0; l < m; ++l) {
        // The matrix is rebuilt for each term because mth_determinant eliminates in place. For
        // x=0,1,2 and y=1,3,5 with m=2, delta=6 and the replaced determinants are 6 and 12, giving
        // 1 + 2x.
        build(l);
        c[uz(l)] = detail::mth_determinant(matrix, m) / delta;
        coefficients[uz(l)] = static_cast<float>(c[uz(l)]);
    }
    // The squared residuals are expanded in terms of the sums, so the points need no second pass.
    // It uses the unrounded c, because the large terms nearly cancel when the fit is good.
    Ext chi = syy;
    for (int j = 0; j < m; ++j) {
        chi -= 2 * c[uz(j)] * sy[uz(j)];
        for (int k = 0; k < m; ++k) chi += c[uz(j)] * c[uz(k)] * sx[uz(j + k)];
    }
    chi_square = static_cast<float>(chi / (n - m));
    status = 0;
}

// Each pass solves the damped normal equations for a step and keeps it only if chi_square falls.
// The model must fill normal with p*p curvature elements followed by the p right-hand sides. After
// the loop ends by break, the first p*p entries receive the inverted curvature.
void MARQ(int p, std::span<float> parameters, float lambda0, float tolerance, int max_iterations,
          const MarqModel& model, float& chi_square, std::span<double> normal,
          std::span<double> /*work*/, int& iterations, StatusCode& status) {
    iterations = 0;
    const long long pp = static_cast<long long>(p) * p;
    if (p <= 0 || !holds(parameters, p) || !holds(normal, pp + p)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    const bool trace = DBG_LEVEL() >= 2;
    const std::span<float> params = parameters.first(uz(p));
    const std::span<double> mat = normal.first(uz(pp + p));
    const std::span<double> curvature = mat.first(uz(pp));
    // Holds the right-hand side before the solve and the parameter step after it. Like curvature,
    // it is a view into normal, so each model call refreshes both.
    const std::span<double> gradient = mat.subspan(uz(pp), uz(p));

    double lambda = lambda0 > 0.0f ? lambda0 : 0.001;
    StatusCode st = 0;
    model(p, params, chi_square, mat, iterations, st);
    if (st != 0) {
        status = st;
        return;
    }

    // The last accepted state.
    std::vector<float> saved_params(params.begin(), params.end());
    std::vector<double> saved_mat(mat.begin(), mat.end());
    float saved_chi = chi_square;
    // Parameters, matrix and chi_square go back together: the solver has overwritten the matrix
    // and the model may have refilled it for a rejected point.
    auto restore = [&]() {
        std::copy(saved_params.begin(), saved_params.end(), params.begin());
        std::copy(saved_mat.begin(), saved_mat.end(), mat.begin());
        chi_square = saved_chi;
    };

    status = 0;
    for (;;) {
        ++iterations;
        std::copy(params.begin(), params.end(), saved_params.begin());
        std::copy(mat.begin(), mat.end(), saved_mat.begin());
        saved_chi = chi_square;

        // Only the diagonal is damped: with lambda 0.001, a 4 becomes 4.004. The saved copy is
        // taken before this, so a retry does not damp twice.
        for (int i = 0; i < p; ++i) curvature[uz(static_cast<long long>(i) * p + i)] *= 1.0 + lambda;
        double det = 0.0;
        MTH_LINEAR_SOLVE_DBL(curvature, gradient, p, det, st);
        if (st != 0) {
            // This exit skips the final inversion, so normal is left with the undamped equations
            // of the last accepted state, not the covariance.
            restore();
            status = st;
            return;
        }
        long double sum = 0;
        for (int i = 0; i < p; ++i) {
            const double step = gradient[uz(i)];
            sum += static_cast<long double>(step) * step;
            params[uz(i)] = static_cast<float>(params[uz(i)] + step);
        }
        const double step_length = std::sqrt(static_cast<double>(sum));

        model(p, params, chi_square, mat, iterations, st);
        if (st != 0) {
            restore();
            status = st;
            return;
        }
        // An equal or NaN chi_square counts as a failure. Convergence and the iteration limit are
        // tested only after an accepted step, so a limit of 0 still allows one.
        if (chi_square < saved_chi) {
            if (step_length <= tolerance) break;
            if (iterations >= max_iterations) {
                status = detail::mth_status(kMthIterationLimit);
                break;
            }
            lambda *= 0.1;
            if (trace)
                std::printf(" MARQ-SUCCESS:  %g %g %g\n", static_cast<double>(saved_chi),
                            static_cast<double>(chi_square), lambda);
        } else {
            const float rejected = chi_square;
            // Rejected trials are not counted, so the limit applies to accepted steps.
            --iterations;
            restore();
            // Starting from 0.001, rejections in a row give 0.1, 2, 40, 800 and 16000, so the
            // fifth one ends the search.
            lambda = std::max(20.0 * lambda, 0.1);
            if (trace)
                std::printf(" MARQ-FAIL:  %g %g %g\n", static_cast<double>(saved_chi),
                            static_cast<double>(rejected), lambda);
            if (lambda > 999.0) {
                status = detail::mth_status(kMthNoImprovement);
                break;
            }
        }
    }

    // Final call, then the covariance matrix.
    st = 0;
    // The matrix must be rebuilt undamped at the accepted parameters before it is inverted. The
    // model receives -1 as the iteration number here, which sets this call apart from the earlier
    // ones.
    model(p, params, chi_square, mat, -1, st);
    // The first nonzero status wins, so the reason for leaving the loop is not replaced by a later
    // error.
    if (status == 0) status = st;
    double det = 0.0;
    st = 0;
    MTH_SQMAT_INVERT_DBL(curvature, p, det, st);
    if (status == 0) status = st;
}

}  // namespace drav
