// Numerical library: cubic spline coefficients, the tension spline,
// linear and polynomial resampling, smoothing and linear mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/err.h"
#include "support/mth.h"

namespace drav {
namespace {

// A status packs the facility number in the upper 16 bits and the error code in the lower 16, so
// comparing whole values also rejects the same code raised by another facility. The cases below
// expect code 6 for too few points or too short an array, and 7 for abscissas that do not increase
// where they must.
StatusCode spline_status(int code) { return (kFacMth << 16) | code; }

// ---- Natural cubic spline ------------------------------------------------------------------

double spline_value(const std::vector<float>& y,
                    const std::vector<float>& b, const std::vector<float>& c,
                    const std::vector<float>& d, std::size_t i, double t) {
    // Horner form of the cubic of interval i. t is the distance from knot i, not an abscissa, so t
    // = 0 gives y[i] exactly and t = h gives the value at the far end.
    return y[i] + t * (b[i] + t * (c[i] + t * d[i]));
}

// The knot spacings 1, 1.5, 0.5 and 2 all differ, so a coefficient formula that mixes up
// neighbouring widths cannot pass by symmetry.
TEST(SplineCoeffs, NaturalSplineIsSmoothAndFlatAtEnds) {
    const std::vector<float> x = {0, 1, 2.5f, 3, 5}, y = {1, 2, 0, -1, 3};
    // Coefficients belong to intervals, not knots: five points need four of each, and there is no
    // b[4] or c[4] to read.
    std::vector<float> b(4), c(4), d(4);
    SPLINE_COEFFS(5, x, y, b, c, d);
    EXPECT_EQ(c[0], 0.0f);  // zero second derivative at the start
    for (std::size_t i = 0; i < 4; ++i) {
        const double h = x[i + 1] - x[i];
        // The cubic of interval i must arrive at the next knot's value. Its start needs no check,
        // since t = 0 returns y[i] whatever the coefficients are.
        EXPECT_NEAR(spline_value(y, b, c, d, i, h), y[i + 1], 1e-5) << i;
        if (i + 1 < 4) {
            // First derivative at the interval's right end against the slope with which the next
            // one starts. The following line does the same for the second derivative, 2c + 6dh.
            // The last interval has no successor and is handled after the loop.
            EXPECT_NEAR(b[i] + 2 * c[i] * h + 3 * d[i] * h * h, b[i + 1], 1e-5) << i;
            EXPECT_NEAR(2 * c[i] + 6 * d[i] * h, 2 * c[i + 1], 1e-5) << i;
        }
    }
    // The second derivative at the last knot is not stored, so it is worked out from the last
    // interval, of width 2.
    const double h = x[4] - x[3];
    EXPECT_NEAR(2 * c[3] + 6 * d[3] * h, 0.0, 1e-5);  // and at the end
}

TEST(SplineCoeffs, TwoPointsAndFewer) {
    const std::vector<float> x = {1, 3}, y = {2, 6};
    // The filler 9 shows whether an element was written. Two points give a straight line with
    // slope (6 - 2) / (3 - 1) = 2 and zero curvature terms.
    std::vector<float> b(1, 9), c(1, 9), d(1, 9);
    SPLINE_COEFFS(2, x, y, b, c, d);
    EXPECT_EQ(b[0], 2.0f);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(d[0], 0.0f);
    std::vector<float> b1(1, 9), c1(1, 9), d1(1, 9);
    // With a single point there is no interval, so the arrays must keep their filler.
    SPLINE_COEFFS(1, x, y, b1, c1, d1);
    EXPECT_EQ(b1[0], 9.0f);
    EXPECT_EQ(c1[0], 9.0f);
    EXPECT_EQ(d1[0], 9.0f);
}

// ---- Tension spline ----------------------------------------------------------------------------

struct Resampled {
    std::vector<float> out;
    // 99 is neither success nor an expected error, so a call that leaves the status unset fails
    // the checks.
    StatusCode status = 99;
};

// Runs the plain or the extended resampler, chosen by ext, on arrays sized here, so that cases
// need only give data and grid. Output k belongs at abscissa x0 + k dx and lands in out[k *
// stride].
Resampled tspline(const std::vector<float>& x, const std::vector<float>& y, float tension,
                  float x0, float dx, int nout, bool ext = false, int stride = 1) {
    Resampled r;
    // Exactly the extent the stride needs: three outputs at stride 3 take 1 + 2 * 3 = 7 places.
    // Places between the outputs must still hold -999 afterwards.
    r.out.assign(static_cast<std::size_t>(std::max(1, 1 + (nout - 1) * stride)), -999.0f);
    std::vector<float> work(4 * x.size() + 8);
    const int n = static_cast<int>(x.size());
    if (ext)
        MTH_TSPLINE_RESAMPLE_EXT(x, y, n, tension, x0, dx, nout, stride, r.out, work, r.status);
    else
        MTH_TSPLINE_RESAMPLE(x, y, n, tension, x0, dx, nout, stride, r.out, work, r.status);
    return r;
}

// Cubic spline with given end slopes, for comparison at low tension.
double clamped_cubic(const std::vector<float>& xf, const std::vector<float>& yf, double s1,
                     double sn, double t) {
    // Needs at least two points, as the first and last rows below reach one neighbour inwards. The
    // work is done in double so that rounding in the reference stays far below the tolerance of
    // the comparison.
    const std::size_t n = xf.size();
    std::vector<double> x(xf.begin(), xf.end()), y(yf.begin(), yf.end());
    std::vector<double> h(n - 1), del(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        del[i] = (y[i + 1] - y[i]) / h[i];
    }
    // Dense solve of the tridiagonal system for the second derivatives.
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    // The first row fixes the slope at x[0] to s1: 2 h m0 + h m1 = 6 (del0 - s1), where m are
    // second derivatives. The last row mirrors it with sn, with the sign of the difference turned
    // round.
    a[0][0] = 2 * h[0];
    a[0][1] = h[0];
    a[0][n] = 6 * (del[0] - s1);
    // Interior rows state that the slopes of the two cubics meeting at knot i agree.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        a[i][i - 1] = h[i - 1];
        a[i][i] = 2 * (h[i - 1] + h[i]);
        a[i][i + 1] = h[i];
        a[i][n] = 6 * (del[i] - del[i - 1]);
    }
    a[n - 1][n - 2] = h[n - 2];
    a[n - 1][n - 1] = 2 * h[n - 2];
    a[n - 1][n] = 6 * (sn - del[n - 2]);
    // Elimination without row exchanges is enough: each diagonal term is twice the sum of the
    // other terms in its row, so with increasing x no pivot becomes zero.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j <= n; ++j) a[i][j] -= f * a[k][j];
        }
    std::vector<double> m(n);
    // Back substitution from the last row. Testing before the decrement lets the unsigned index
    // run down to 0 without wrapping.
    for (std::size_t i = n; i-- > 0;) {
        double s = a[i][n];
        for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * m[j];
        m[i] = s / a[i][i];
    }
    // The search stops at interval n - 2, so t beyond the last knot uses the last cubic, and t
    // before the first knot stays in interval 0. Points outside the data are thus extrapolated
    // from the end cubics.
    std::size_t i = 0;
    while (i + 2 < n && x[i + 1] <= t) ++i;
    const double t1 = t - x[i], t2 = x[i + 1] - t, hi = h[i];
    return m[i] * t2 * t2 * t2 / (6 * hi) + m[i + 1] * t1 * t1 * t1 / (6 * hi) +
           (y[i] - m[i] * hi * hi / 6) * t2 / hi + (y[i + 1] - m[i + 1] * hi * hi / 6) * t1 / hi;
}

// Slope at x1 of the parabola through the three points. With unit spacing the weights are -1.5, 2
// and -0.5, so (0,0), (1,2), (2,1) give 4 - 0.5 = 3.5. The points may also run downwards from x1:
// the widths turn negative and the result is still dy/dx, which is how the slope at the last knot
// is obtained.
double three_point_slope(double x1, double x2, double x3, double y1, double y2, double y3) {
    const double h1 = x2 - x1, h2 = x3 - x2, h12 = x3 - x1;
    return -(h1 + h12) / (h1 * h12) * y1 + h12 / (h1 * h2) * y2 - h1 / (h12 * h2) * y3;
}

class TensionSpline : public ::testing::Test {
protected:
    // The knots are multiples of 0.5, though unevenly spaced, so a grid with a step of 0.5 meets
    // each of them without rounding.
    std::vector<float> x = {0, 1, 2, 3.5f, 4, 6, 7, 8};
    std::vector<float> y = {0, 2, 1, 3, 2.5f, -1, 0, 1};
};

TEST_F(TensionSpline, ExactAtTheKnots) {
    for (float tension : {0.02f, 1.0f, 20.0f}) {
        const auto r = tspline(x, y, tension, 0.0f, 0.5f, 17);
        ASSERT_EQ(r.status, 0);
        for (std::size_t k = 0; k < x.size(); ++k) {
            // The division is exact here: knot 3.5 is output 7. That is why the values can be
            // compared for equality and not just closeness.
            const auto i = static_cast<std::size_t>(x[k] / 0.5f);
            EXPECT_EQ(r.out[i], y[k]) << "tension " << tension << " knot " << k;
        }
    }
}

TEST_F(TensionSpline, LowTensionIsNearTheCubicSpline) {
    const double s1 = three_point_slope(x[0], x[1], x[2], y[0], y[1], y[2]);
    const double sn = three_point_slope(x[7], x[6], x[5], y[7], y[6], y[5]);
    // The grid runs from -0.5 to 8.5, half a unit past either end, so extrapolation is compared
    // with the end cubics as well.
    const auto r = tspline(x, y, 0.02f, -0.5f, 0.1f, 91);
    ASSERT_EQ(r.status, 0);
    for (int k = 0; k < 91; ++k) {
        const double t = -0.5 + 0.1 * k;
        EXPECT_NEAR(r.out[static_cast<std::size_t>(k)], clamped_cubic(x, y, s1, sn, t), 2e-3)
            << "at " << t;
    }
}

TEST_F(TensionSpline, HighTensionIsNearStraightLines) {
    const auto low = tspline(x, y, 0.02f, 0.0f, 0.01f, 801);
    const auto high = tspline(x, y, 20.0f, 0.0f, 0.01f, 801);
    ASSERT_EQ(high.status, 0);
    double worst_low = 0, worst_high = 0;
    for (int k = 0; k < 801; ++k) {
        const double t = 0.01 * k;
        // Same interval search as in clamped_cubic, here to find the chord between the two knots
        // around t.
        std::size_t i = 0;
        while (i + 2 < x.size() && x[i + 1] <= t) ++i;
        const double line = y[i] + (t - x[i]) * (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        worst_low = std::max(worst_low, std::fabs(low.out[static_cast<std::size_t>(k)] - line));
        worst_high = std::max(worst_high, std::fabs(high.out[static_cast<std::size_t>(k)] - line));
    }
    EXPECT_LT(worst_high, 0.15);
    // The absolute bound alone would pass if these data hardly bent at any tension. Relating it to
    // the low-tension deviation shows that the tension does the flattening.
    EXPECT_LT(worst_high, 0.2 * worst_low);
}

// Tensions are held to the range 0.02 to 20. The outputs must be identical, not just close, and -3
// must act as the minimum, not as 3.
TEST_F(TensionSpline, TensionIsClamped) {
    const auto at_min = tspline(x, y, 0.02f, 0.0f, 0.25f, 33);
    EXPECT_EQ(tspline(x, y, 0.0f, 0.0f, 0.25f, 33).out, at_min.out);
    EXPECT_EQ(tspline(x, y, -3.0f, 0.0f, 0.25f, 33).out, at_min.out);
    EXPECT_EQ(tspline(x, y, 50.0f, 0.0f, 0.25f, 33).out, tspline(x, y, 20.0f, 0.0f, 0.25f, 33).out);
}

TEST(TensionSplineSmoothness, SlopeContinuousAtKnotsAndEndSlopesHeld) {
    // Intervals from 0.25 to 3.75 wide: with tensions 1 and 4 the products
    // sigma h lie on both sides of 1, where the forms of the hyperbolic
    // terms change.  Five grid points 2^-12 apart around each knot (all
    // exact in binary) give one-sided slopes on each side.
    const std::vector<float> x = {0, 0.25f, 0.5f, 2, 2.25f, 6, 6.5f, 7};
    const std::vector<float> y = {1, 0, 2, -1, 0.5f, 3, 2, 4};
    const double eps = 1.0 / 4096;
    for (float tension : {1.0f, 4.0f}) {
        for (std::size_t k = 0; k < x.size(); ++k) {
            // Starting two steps before the knot puts the knot itself at output 2, with outputs 0
            // and 1 to its left and 3 and 4 to its right.
            const auto r = tspline(x, y, tension, static_cast<float>(x[k] - 2 * eps),
                                   static_cast<float>(eps), 5);
            ASSERT_EQ(r.status, 0);
            auto f = [&](int i) { return static_cast<double>(r.out[static_cast<std::size_t>(i)]); };
            EXPECT_EQ(r.out[2], y[k]);
            // Second-order one-sided differences: each uses the knot and two points on one side,
            // so the two estimates do not mix the cubics' neighbours. A float near 3 is rounded by
            // up to about 1.2e-7, which the factor 4 / (2 eps) = 8192 turns into about 1e-3; hence
            // the tolerance of 5e-3.
            const double left = (3 * f(2) - 4 * f(1) + f(0)) / (2 * eps);
            const double right = (-3 * f(2) + 4 * f(3) - f(4)) / (2 * eps);
            // An end knot has data on one side only, so its slope is compared with the three-point
            // estimate from the nearest knots.
            if (k == 0) {
                EXPECT_NEAR(right, three_point_slope(x[0], x[1], x[2], y[0], y[1], y[2]), 5e-3);
            } else if (k + 1 == x.size()) {
                EXPECT_NEAR(left, three_point_slope(x[7], x[6], x[5], y[7], y[6], y[5]), 5e-3);
            } else {
                EXPECT_NEAR(left, right, 5e-3) << "tension " << tension << " knot " << k;
            }
        }
    }
}

TEST(TensionSplineSpacing, UnevenSpacingDoesNotOverflow) {
    // Fifty points 0.002 apart and one far away: sigma times the last
    // interval is about 1000, the first intervals are tiny.
    std::vector<float> x, y;
    for (int i = 0; i < 50; ++i) {
        x.push_back(0.002f * i);
        y.push_back(std::sin(40.0f * x.back()));
    }
    x.push_back(1000.0f);
    y.push_back(2.0f);
    for (float tension : {0.02f, 20.0f}) {
        // The step is half the cluster's spacing, so knot i falls on output 2i. Both abscissas are
        // rounded separately, which is why the values are compared with a tolerance.
        const auto r = tspline(x, y, tension, 0.0f, 0.001f, 1001);
        ASSERT_EQ(r.status, 0);
        for (float v : r.out) ASSERT_TRUE(std::isfinite(v)) << tension;
        for (int i = 0; i < 50; i += 7) EXPECT_NEAR(r.out[static_cast<std::size_t>(2 * i)], y[static_cast<std::size_t>(i)], 1e-5);
        const auto far = tspline(x, y, tension, 0.0f, 10.0f, 101);
        ASSERT_EQ(far.status, 0);
        for (float v : far.out) {
            ASSERT_TRUE(std::isfinite(v));
            // Under tension the long interval is straight but for a bend
            // of about (change of slope) / sigma near its knots.
            if (tension > 1.0f) {
                EXPECT_LT(std::fabs(v), 50.0f);
            }
        }
        // Output 100 lies at 100 * 10 = 1000, exactly the last knot.
        EXPECT_EQ(far.out[100], 2.0f);
    }
}

TEST(TensionSplineErrors, TooFewPointsAndNotIncreasing) {
    // The plain form refuses two points, while the extended form accepts them and refuses one. Two
    // equal abscissas pass the count check of the extended form and then fail with code 7.
    EXPECT_EQ(tspline({0, 1}, {0, 1}, 1, 0, 0.5f, 3).status, spline_status(6));
    EXPECT_EQ(tspline({0, 1, 1, 2}, {0, 1, 2, 3}, 1, 0, 0.5f, 3).status, spline_status(7));
    const auto ext = tspline({0, 1}, {0, 1}, 1, 0, 0.5f, 3, true);
    EXPECT_EQ(ext.status, 0);
    EXPECT_EQ(tspline({0}, {0}, 1, 0, 0.5f, 3, true).status, spline_status(6));
    EXPECT_EQ(tspline({0, 0}, {0, 1}, 1, 0, 0.5f, 3, true).status, spline_status(7));
}

TEST(TensionSplineExt, TwoPointsGiveTheLine) {
    // The points lie on y = 2x. The grid covers 0 to 4 and so leaves the data, 1 to 3, on both
    // sides.
    const auto r = tspline({1, 3}, {2, 6}, 1.0f, 0.0f, 0.5f, 9, true);
    ASSERT_EQ(r.status, 0);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.out[static_cast<std::size_t>(k)], 2.0f * (0.5f * k), 1e-5) << k;
}

TEST(TensionSplineExt, GridBeyondTheDataStaysNearTheEndSegments) {
    // The grid begins before x_1; its end, x0 + (n - 1) dx, lies beyond x_n.
    const std::vector<float> x = {0, 1, 2, 3}, y = {0, 1, 0, 1};
    // The grid is -1, 0.5, 2, 3.5. The first segment has slope 1 and gives -1 at x = -1; the last
    // rises from (2, 0) to (3, 1) and gives 1.5 at x = 3.5.
    const auto r = tspline(x, y, 5.0f, -1.0f, 1.5f, 4, true);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.out[0], -1.0f, 1e-5);  // the added point on the first segment
    EXPECT_NEAR(r.out[3], 1.5f, 1e-5);   // x = 3.5: the added point at the grid's end
}

TEST(TensionSplineStride, OutputsAtTheStride) {
    const auto r = tspline({0, 1, 2}, {0, 1, 4}, 1.0f, 0.0f, 1.0f, 3, false, 3);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out[0], 0.0f);
    EXPECT_EQ(r.out[3], 1.0f);
    EXPECT_EQ(r.out[6], 4.0f);
    EXPECT_EQ(r.out[1], -999.0f);
    // Five output places are too few, since the third value would go to index 6. The call must
    // report this with the code also used for too few points.
    std::vector<float> small(5), work(6);
    StatusCode status = 0;
    MTH_TSPLINE_RESAMPLE(std::vector<float>{0, 1, 2}, std::vector<float>{0, 1, 4}, 3, 1, 0, 1, 3,
                         3, small, work, status);
    EXPECT_EQ(status, spline_status(6));  // seven places needed
}

// ---- Linear and polynomial resampling ---------------------------------------------------------------

TEST(ResampleLinear, Cases) {
    const std::vector<float> x = {0, 1, 2}, y = {0, 10, 20};
    std::vector<float> out(3, -1);
    StatusCode status = 99;
    // The grid is -1, 0.5, 2 and y = 10x, so the first value is extrapolated from the first
    // segment.
    MTH_RESAMPLE_LINEAR(x, y, 3, -1.0f, 1.5f, 3, 1, out, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, (std::vector<float>{-10, 5, 20}));

    std::vector<float> out2(3, -1);
    // The grid's first point lies before the data, where the first interval would be extended;
    // that interval has zero width, so the call fails before writing an output.
    MTH_RESAMPLE_LINEAR(std::vector<float>{0, 0, 1}, y, 3, -1.0f, 1.5f, 3, 1, out2, status);
    EXPECT_EQ(status, spline_status(7));
    EXPECT_EQ(out2[0], -1.0f);

    // A repeated abscissa hit exactly, and extrapolation beyond the end.
    std::vector<float> out3(4, -1);
    // Here the zero-width interval is not needed for any value. The grid is 1, 1.5, 2, 2.5: x = 1
    // takes the first of the equal points, 5, while 1.5 lies between (1, 7) and (2, 9) and gives
    // 8.
    MTH_RESAMPLE_LINEAR(std::vector<float>{0, 1, 1, 2}, std::vector<float>{0, 5, 7, 9}, 4, 1.0f,
                        0.5f, 4, 1, out3, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out3, (std::vector<float>{5, 8, 9, 10}));

    // A descending grid finds its intervals too.
    std::vector<float> down(5, -1);
    MTH_RESAMPLE_LINEAR(x, y, 3, 2.0f, -0.5f, 5, 1, down, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(down, (std::vector<float>{20, 15, 10, 5, 0}));

    std::vector<float> strided(5, -1);
    MTH_RESAMPLE_LINEAR(x, y, 3, 0.0f, 1.0f, 3, 2, strided, status);
    EXPECT_EQ(strided, (std::vector<float>{0, -1, 10, -1, 20}));

    MTH_RESAMPLE_LINEAR(x, y, 1, 0.0f, 1.0f, 3, 1, out, status);
    EXPECT_EQ(status, spline_status(6));
}

TEST(PolyResample, ReproducesPolynomialsOfItsDegree) {
    std::vector<float> x, y;
    for (int i = 0; i < 12; ++i) {
        // Shifts of 0, 0.05 and 0.1 make the spacing uneven. The last point is at 5.6, where the
        // grid also ends; the grid's start at -0.3 lies outside the data.
        x.push_back(0.5f * i + 0.05f * static_cast<float>(i % 3));
        const double t = x.back();
        y.push_back(static_cast<float>(1 - t + 0.5 * t * t - 0.1 * t * t * t));
    }
    std::vector<float> out(60);
    StatusCode status = 99;
    MTH_POLY_RESAMPLE(x, y, 12, 3, -0.3f, 0.1f, 60, 1, out, status);
    EXPECT_EQ(status, 0);
    for (int k = 0; k < 60; ++k) {
        // t is formed in float before widening, so the reference polynomial is evaluated at the
        // rounded grid point and not at an ideal one.
        const double t = static_cast<double>(-0.3f + static_cast<float>(k) * 0.1f);
        EXPECT_NEAR(out[static_cast<std::size_t>(k)], 1 - t + 0.5 * t * t - 0.1 * t * t * t, 2e-4)
            << t;
    }
}

TEST(PolyResample, HitsDegreeZeroAndErrors) {
    const std::vector<float> x = {0, 1, 2, 3}, y = {5, 6, 8, 11};
    std::vector<float> out(4, -1);
    StatusCode status = 99;
    MTH_POLY_RESAMPLE(x, y, 4, 2, 0.0f, 1.0f, 4, 1, out, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, y);
    // The grid is 0.4, 1.4, 2.4, 3.4. The first three take the values at x = 1, 2 and 3; 3.4 has
    // no point above it and takes the last value.
    MTH_POLY_RESAMPLE(x, y, 4, 0, 0.4f, 1.0f, 4, 1, out, status);  // nearest point above
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, (std::vector<float>{6, 8, 11, 11}));
    // A degree beyond what four points allow is reduced, not refused. The data follow 5 + 0.5x +
    // 0.5x^2, which is 5 + 0.75 + 1.125 = 6.875 at 1.5.
    MTH_POLY_RESAMPLE(x, y, 4, 10, 1.5f, 1.0f, 1, 1, out, status);  // all points used
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(out[0], 6.875f, 1e-5);  // the cubic through the four points
    std::vector<float> bad(2, -1);
    // A line through the two points nearest -0.5 would divide by their zero distance.
    MTH_POLY_RESAMPLE(std::vector<float>{0, 0, 1}, y, 3, 1, -0.5f, 1.0f, 2, 1, bad, status);
    EXPECT_EQ(status, spline_status(7));
}

// ---- Smoothing and mapping --------------------------------------------------------------------------

TEST(Smooth121, RealsAndIntegers) {
    std::vector<float> a = {0, 4, 0};
    // Inner elements become (left + 2 * own + right) / 4; an end element counts itself in place of
    // the absent neighbour. So 4 becomes 2, and the ends become (3 * 0 + 4) / 4 = 1.
    MTH_SMOOTH_121(a, 3, 1);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 1}));
    // Two passes use the values before each pass.
    std::vector<float> b = {0, 0, 8, 0, 0};
    // The first pass gives 0, 2, 4, 2, 0 and the second the values below. Reading an already
    // smoothed left neighbour would make the result lopsided.
    MTH_SMOOTH_121(b, 5, 2);
    EXPECT_EQ(b, (std::vector<float>{0.5f, 2.0f, 3.0f, 2.0f, 0.5f}));

    struct Row {
        std::vector<std::int32_t> in, out;
    };
    const std::vector<Row> rows = {
        {{1, 0, 0}, {1, 0, 0}},     // 0.75 -> 1, 0.25 -> 0
        {{-1, 0, 0}, {-1, 0, 0}},
        {{2, 0}, {2, 1}},           // 1.5 -> 2, 0.5 -> 1: halves away from zero
        {{-2, 0}, {-2, -1}},
        {{7}, {7}},                 // one element: unchanged
    };
    for (const auto& r : rows) {
        auto v = r.in;
        MTH_SMOOTH_121_INT(v, static_cast<int>(v.size()), 1);
        EXPECT_EQ(v, r.out);
        // The same rows go through the 16-bit form, which must round exactly as the 32-bit one
        // does.
        std::vector<std::int16_t> s(r.in.begin(), r.in.end());
        MTH_SMOOTH_121_INT16(s, static_cast<int>(s.size()), 1);
        EXPECT_EQ(std::vector<std::int32_t>(s.begin(), s.end()), r.out);
    }
    // The weighted sums leave the 16-bit range and must be formed in a wider type: the middle is
    // (32767 + 65534 - 32768) / 4 = 16383.25, the last (32767 - 3 * 32768) / 4 = -16384.25.
    std::vector<std::int16_t> extreme = {32767, 32767, -32768};
    MTH_SMOOTH_121_INT16(extreme, 3, 1);
    EXPECT_EQ(extreme, (std::vector<std::int16_t>{32767, 16383, -16384}));
}

TEST(LinearMap, Steps) {
    const std::vector<float> x = {1, 9, 2, 9, 3};
    std::vector<float> y(3, 0);
    // Stride 2 reads 1, 2, 3 and passes over the nines; each result is 2x + 1.
    MTH_LINEAR_MAP(x, 3, 2, 2.0f, 1.0f, y, 1);
    EXPECT_EQ(y, (std::vector<float>{3, 5, 7}));
    std::vector<float> z(3, 0);
    // Five elements at stride 2 would read up to index 8, but x ends at index 4, so three results
    // are produced and z needs no more than three places.
    MTH_LINEAR_MAP(x, 5, 2, 2.0f, 1.0f, z, 1);  // stops at the end of x
    EXPECT_EQ(z, (std::vector<float>{3, 5, 7}));
}

}  // namespace
}  // namespace drav
