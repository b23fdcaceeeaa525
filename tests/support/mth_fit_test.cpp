// Numerical library: line and polynomial fits, Levenberg-Marquardt and the
// special functions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/err.h"
#include "support/mth.h"

namespace drav {
namespace {

// Checks a numerical library's least-squares fits and special functions against results worked out
// by hand, recomputed in the test or taken from the standard library. The routines write through
// output arguments, so many tests preload those variables with values that a correct call must
// replace or, after a refusal, leave alone. Most line-fit checks go through one wrapper that
// gathers the five outputs. The Marquardt tests hand the solver a model callback instead, which
// fills chi-square, curvature and gradient and can record how it was called. Expected failures
// carry the library's facility in the upper 16 bits and the code below it.
StatusCode fit_status(int code) { return (kFacMth << 16) | code; }

// The -9 defaults expose outputs that were never written: an early return would leave -9 where the
// degenerate cases expect 0.
struct LineResult {
    float slope = -9, slope_error = -9, intercept = -9, intercept_error = -9, correlation = -9;
};

LineResult fit(const std::vector<float>& x, const std::vector<float>& y) {
    LineResult r;
    MTH_LINE_FIT(x, y, static_cast<int>(x.size()), r.slope, r.slope_error, r.intercept,
                 r.intercept_error, r.correlation);
    return r;
}

TEST(MthLineFit, ExactLine) {
    const auto r = fit({0, 1, 2}, {1, 3, 5});
    EXPECT_FLOAT_EQ(r.slope, 2.0f);
    EXPECT_FLOAT_EQ(r.intercept, 1.0f);
    EXPECT_FLOAT_EQ(r.correlation, 1.0f);
    // For x = 0, 1, 2 the sums are n = 3, Sx = 3 and Sxx = 5, so D = 3 * 5 - 3 * 3 = 6. The errors
    // treat each y as having a sigma of 1; errors scaled by the residuals would be 0 on this exact
    // line.
    EXPECT_FLOAT_EQ(r.slope_error, std::sqrt(3.0f / 6.0f));  // sqrt(N/D), D = 6
    EXPECT_FLOAT_EQ(r.intercept_error, std::sqrt(5.0f / 6.0f));
    EXPECT_FLOAT_EQ(fit({0, 1, 2}, {5, 3, 1}).correlation, -1.0f);
}

TEST(MthLineFit, DegenerateCases) {
    // Same x: D = 0, slope = sum y / sum x, the rest 0.
    auto r = fit({2, 2, 2}, {1, 2, 3});
    EXPECT_FLOAT_EQ(r.slope, 1.0f);
    EXPECT_EQ(r.intercept, 0.0f);
    EXPECT_EQ(r.slope_error, 0.0f);
    EXPECT_EQ(r.intercept_error, 0.0f);
    EXPECT_EQ(r.correlation, 0.0f);
    // Same x at 0: everything 0.
    r = fit({0, 0}, {1, 2});
    EXPECT_EQ(r.slope, 0.0f);
    // No points: everything 0.
    r = fit({}, {});
    EXPECT_EQ(r.slope, 0.0f);
    EXPECT_EQ(r.intercept, 0.0f);
    // Constant y: no correlation (its root is 0).
    r = fit({0, 1, 2}, {4, 4, 4});
    EXPECT_EQ(r.slope, 0.0f);
    EXPECT_FLOAT_EQ(r.intercept, 4.0f);
    EXPECT_EQ(r.correlation, 0.0f);
}

TEST(MthLineFit, Weighted) {
    const std::vector<float> x = {0, 1, 2, 3, 10}, y = {1, 2.9f, 5.2f, 7, 100};
    const std::vector<float> sigma = {2, 2, 2, 2, 0};  // the last point is left out
    const auto plain = fit({0, 1, 2, 3}, {1, 2.9f, 5.2f, 7});
    LineResult unit, weighted;
    // Mode 1 ignores the size of the sigmas but still drops the point whose sigma is 0, so the
    // remaining four points must reproduce the unweighted fit, errors included.
    MTH_LINE_FIT_WEIGHTED(x, y, sigma, 1, 5, unit.slope, unit.slope_error, unit.intercept,
                          unit.intercept_error, unit.correlation);
    MTH_LINE_FIT_WEIGHTED(x, y, sigma, 0, 5, weighted.slope, weighted.slope_error,
                          weighted.intercept, weighted.intercept_error, weighted.correlation);
    EXPECT_FLOAT_EQ(unit.slope, plain.slope);
    EXPECT_FLOAT_EQ(unit.slope_error, plain.slope_error);
    EXPECT_FLOAT_EQ(unit.correlation, plain.correlation);
    EXPECT_FLOAT_EQ(weighted.slope, plain.slope);
    EXPECT_FLOAT_EQ(weighted.intercept, plain.intercept);
    // Weights of 1 / sigma^2 = 1/4 scale the sum of weights N by 1/4 and D by 1/16, so sqrt(N / D)
    // grows by sqrt(4) = 2. Slope and intercept stay the same because a common weight cancels.
    EXPECT_FLOAT_EQ(weighted.slope_error, 2.0f * plain.slope_error);  // sigma = 2
}

TEST(MthPolyFit, RecoversQuadratic) {
    std::vector<float> x, y;
    for (int i = 0; i < 10; ++i) {
        x.push_back(static_cast<float>(i));
        y.push_back(1.0f - 2.0f * i + 0.5f * i * i);
    }
    std::vector<float> c(3), work(9);
    float chi = -1;
    StatusCode status = 1;
    MTH_POLY_FIT(x, y, 10, 3, c, chi, work, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(c[0], 1.0f, 1e-4);
    EXPECT_NEAR(c[1], -2.0f, 1e-4);
    EXPECT_NEAR(c[2], 0.5f, 1e-5);
    EXPECT_NEAR(chi, 0.0f, 1e-6);
}

TEST(MthPolyFit, ChiSquareOfNoisyData) {
    // The fixed seed repeats the data on a given standard library, but the normal distribution's
    // algorithm may differ between libraries, so no stored results are compared.
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> x, y;
    for (int i = 0; i < 40; ++i) {
        x.push_back(0.1f * i);
        y.push_back(3.0f + 0.5f * x.back() - 0.25f * x.back() * x.back() + noise(rng));
    }
    std::vector<float> c(3), work(9);
    float chi = 0;
    StatusCode status = 1;
    MTH_POLY_FIT(x, y, 40, 3, c, chi, work, status);
    ASSERT_EQ(status, 0);
    double sum = 0;
    for (int i = 0; i < 40; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        const double r = y[static_cast<std::size_t>(i)] - (c[0] + c[1] * xi + c[2] * xi * xi);
        sum += r * r;
    }
    // Chi-square is the sum of squared residuals over the degrees of freedom, 40 points - 3 terms
    // = 37. Noise of 0.1 should put it near 0.01.
    EXPECT_NEAR(chi, sum / 37.0, 1e-4);
    EXPECT_NEAR(c[2], -0.25f, 0.05f);
}

TEST(MthPolyFit, Refusals) {
    const std::vector<float> x = {1, 2, 3}, y = {1, 4, 9};
    // There is room for 40 terms, so the request for 33 below is not refused for short arrays. The
    // 7s reveal whether a refusal wrote anything.
    std::vector<float> c(40, 7.0f), work(40 * 40);
    float chi = 7;
    StatusCode status = 0;
    // Three points and three terms leave 3 - 3 = 0 degrees of freedom to divide chi-square by.
    MTH_POLY_FIT(x, y, 3, 3, c, chi, work, status);
    EXPECT_EQ(status, fit_status(6));
    const std::vector<float> many(100, 1.0f);
    MTH_POLY_FIT(many, many, 100, 33, c, chi, work, status);
    EXPECT_EQ(status, fit_status(6));
    EXPECT_EQ(c[0], 7.0f);
    // All x equal: the normal matrix is singular.
    const std::vector<float> same = {2, 2, 2, 2, 2}, values = {1, 2, 3, 4, 5};
    // With x = 2 five times, the normal matrix is [[5, 10], [10, 20]] and its determinant 100 -
    // 100 = 0. Unlike the refusals above, this failure clears the coefficients and chi-square.
    MTH_POLY_FIT(same, values, 5, 2, c, chi, work, status);
    EXPECT_EQ(status, fit_status(3));
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_EQ(chi, 0.0f);
}

// ---- MARQ -------------------------------------------------------------------------------------

// y = A exp(-k x) sampled exactly at x = 0..9.
struct ExpModel {
    std::vector<double> x, y;
    std::vector<int> iterations_seen;
    int fail_at_call = 0;

    ExpModel() {
        for (int i = 0; i < 10; ++i) {
            x.push_back(i);
            y.push_back(5.0 * std::exp(-0.3 * i));
        }
    }
    // normal holds the p * p curvature matrix by columns, then the p gradient values: for p = 2,
    // indices 0 to 3 and 4 to 5. p must not exceed 2, because two derivatives are computed.
    void operator()(int p, std::span<float> q, float& chi, std::span<double> normal, int iteration,
                    StatusCode& status) {
        iterations_seen.push_back(iteration);
        // The call is logged before this test, so a value of 3 fails the third call, and 0
        // disables the failure. chi and normal are left as they were.
        if (fail_at_call != 0 && static_cast<int>(iterations_seen.size()) == fail_at_call) {
            status = 4321;
            return;
        }
        // The loops below add to normal, so whatever it held before the call must be cleared
        // first.
        std::fill(normal.begin(), normal.end(), 0.0);
        double sum = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double e = std::exp(-q[1] * x[i]);
            const double r = y[i] - q[0] * e;
            // These are the derivatives of the model by q[0] and q[1]. Their products approximate
            // the curvature without second derivatives, as is usual for Marquardt's method.
            const double j[2] = {e, -q[0] * x[i] * e};
            sum += r * r;
            for (int a = 0; a < p; ++a) {
                for (int b = 0; b < p; ++b) normal[static_cast<std::size_t>(b * p + a)] += j[a] * j[b];
                normal[static_cast<std::size_t>(p * p + a)] += r * j[a];
            }
        }
        chi = static_cast<float>(sum);
        status = 0;
    }
};

TEST(Marq, ExactExponential) {
    // Passed through std::ref, so the call log ends up in this object even if the callback is
    // copied.
    ExpModel model;
    std::vector<float> q = {4.0f, 0.2f};
    std::vector<double> normal(6), work(16);
    float chi = 0;
    int iterations = 0;
    StatusCode status = 1;
    // Three steps bring chi-square to about 1e-14; a fourth cannot improve it
    // in single precision, so the tolerance must accept the third.
    MARQ(2, q, 0.0f, 1e-3f, 50, std::ref(model), chi, normal, work, iterations, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(q[0], 5.0f, 1e-4);
    EXPECT_NEAR(q[1], 0.3f, 1e-5);
    EXPECT_LT(chi, 1e-6f);
    EXPECT_GT(iterations, 0);
    EXPECT_EQ(model.iterations_seen.front(), 0);
    EXPECT_EQ(model.iterations_seen.back(), -1);

    // The first p columns now hold the inverse of the curvature matrix.
    ExpModel fresh;
    std::vector<double> curvature(6);
    float chi2 = 0;
    StatusCode st = 0;
    // Evaluates the curvature again at the returned parameters. The product below is the identity
    // only if the solver's inverse belongs to the same q and has no lambda left on its diagonal.
    fresh(2, q, chi2, curvature, 0, st);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double s = 0;
            for (int k = 0; k < 2; ++k)
                s += curvature[static_cast<std::size_t>(k * 2 + i)] * normal[static_cast<std::size_t>(j * 2 + k)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-9);
        }
}

TEST(Marq, FlatModelGivesUpWithStartingParameters) {
    int calls = 0;
    std::vector<int> seen;
    // The gradient of 1 keeps proposing a step, yet chi-square stays at 1, so every trial is
    // rejected: an equal value does not count as an improvement.
    auto flat = [&](int p, std::span<float>, float& chi, std::span<double> normal, int iteration,
                    StatusCode& status) {
        ++calls;
        seen.push_back(iteration);
        std::fill(normal.begin(), normal.end(), 0.0);
        for (int i = 0; i < p; ++i) {
            normal[static_cast<std::size_t>(i * p + i)] = 1.0;
            normal[static_cast<std::size_t>(p * p + i)] = 1.0;
        }
        chi = 1.0f;
        status = 0;
    };
    std::vector<float> q = {1.5f, -2.0f};
    std::vector<double> normal(6), work(16);
    float chi = 0;
    int iterations = 9;
    StatusCode status = 0;
    MARQ(2, q, 0.0f, 1e-6f, 50, flat, chi, normal, work, iterations, status);
    EXPECT_EQ(status, fit_status(2));
    EXPECT_EQ(q, (std::vector<float>{1.5f, -2.0f}));
    EXPECT_EQ(iterations, 0);
    // lambda 0.001 -> 0.1 -> 2 -> 40 -> 800 -> 16000: five rejected steps.
    EXPECT_EQ(calls, 1 + 5 + 1);
    EXPECT_EQ(seen.back(), -1);
    EXPECT_EQ(chi, 1.0f);
}

TEST(Marq, IterationLimit) {
    int calls = 0;
    // Chi-square runs 99, 98, 97, 96. Each drop is about 1%, far above the 1e-6 tolerance, so the
    // limit of 3 steps is what ends the fit.
    auto falling = [&](int, std::span<float>, float& chi, std::span<double> normal, int,
                       StatusCode& status) {
        ++calls;
        normal[0] = 1.0;
        normal[1] = 1.0;  // gradient: a step of 1 / (1 + lambda) each time
        chi = static_cast<float>(100 - calls);
        status = 0;
    };
    std::vector<float> q = {0.0f};
    std::vector<double> normal(2), work(4);
    float chi = 0;
    int iterations = 0;
    StatusCode status = 0;
    MARQ(1, q, 0.0f, 1e-6f, 3, falling, chi, normal, work, iterations, status);
    EXPECT_EQ(status, fit_status(1));
    EXPECT_EQ(iterations, 3);
}

TEST(Marq, ModelFailureKeepsAcceptedParameters) {
    ExpModel model;
    model.fail_at_call = 3;  // the second trial step
    std::vector<float> q = {4.0f, 0.2f};
    std::vector<double> normal(6), work(16);
    float chi = 0;
    int iterations = 0;
    StatusCode status = 0;
    MARQ(2, q, 0.0f, 1e-4f, 50, std::ref(model), chi, normal, work, iterations, status);
    EXPECT_EQ(status, 4321);
    // The first step was accepted (chi-square falls from the start); the
    // parameters are those of that step, and chi-square is theirs.
    ExpModel check;
    float chi_check = 0;
    StatusCode st = 0;
    std::vector<double> scratch(6);
    check(2, q, chi_check, scratch, 0, st);
    // The two values agree only if q and chi both belong to the accepted step; leftovers of the
    // failed trial in either one would show here.
    EXPECT_FLOAT_EQ(chi, chi_check);
    EXPECT_NE(q[0], 4.0f);
}

// ---- Special functions --------------------------------------------------------------------------

TEST(MthSpecial, LnGammaAndGammaP) {
    StatusCode status = 1;
    EXPECT_NEAR(MTH_LN_GAMMA(5.0f, status), std::log(24.0f), 1e-5);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(MTH_LN_GAMMA(0.5f, status), 0.5f * std::log(3.14159265f), 1e-5);
    EXPECT_EQ(MTH_LN_GAMMA(0.0f, status), 0.0f);
    EXPECT_EQ(status, fit_status(8));

    struct Row {
        float a, x;
        double expected;
    };
    // For whole a there is a closed form: P(1, x) = 1 - exp(-x) and P(3, x) = 1 - exp(-x) * (1 + x
    // + x^2 / 2), so x = 6 gives 1 + 6 + 18. The x values lie on both sides of a + 1, the usual
    // point for changing method.
    const std::vector<Row> rows = {
        {1, 0.5f, 1 - std::exp(-0.5)},                        // series
        {1, 3, 1 - std::exp(-3.0)},                           // continued fraction
        {3, 2.5f, 1 - std::exp(-2.5) * (1 + 2.5 + 3.125)},    // series
        {3, 6, 1 - std::exp(-6.0) * (1 + 6 + 18)},            // continued fraction
        {2, 0, 0},
    };
    for (const auto& r : rows) {
        // Reset so that a 0 left by the previous row cannot pass for success.
        status = 1;
        EXPECT_NEAR(MTH_GAMMA_P(r.a, r.x, status), r.expected, 2e-6) << r.a << " " << r.x;
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(MTH_GAMMA_P(0.0f, 1.0f, status), 0.0f);
    EXPECT_EQ(status, fit_status(8));
    EXPECT_EQ(MTH_GAMMA_P(1.0f, -1.0f, status), 0.0f);
    EXPECT_EQ(status, fit_status(8));
    // Successive series terms shrink by x / (a + n). After 100 terms that ratio is still 10000 /
    // 10100 = 0.99, so the sum has not settled.
    MTH_GAMMA_P(10000.0f, 10000.0f, status);  // the series needs far more than 100 terms
    EXPECT_EQ(status, fit_status(1));
}

TEST(MthSpecial, Erfc) {
    EXPECT_NEAR(MTH_ERFC(0.0f), 1.0f, 2e-7);
    EXPECT_NEAR(MTH_ERFC(1.0f), std::erfc(1.0), 2e-7);
    // Negative arguments follow erfc(-x) = 2 - erfc(x), so -1 gives about 1.8427.
    EXPECT_NEAR(MTH_ERFC(-1.0f), std::erfc(-1.0), 2e-7);
    EXPECT_NEAR(MTH_ERFC(2.5f), std::erfc(2.5), 2e-7);
    EXPECT_NEAR(MTH_ERFC(-0.3f), std::erfc(-0.3), 2e-7);
}

}  // namespace
}  // namespace drav
