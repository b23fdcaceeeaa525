// The peak model of one fit region, the normal-equation solver and the
// parameter errors.
#include "patterns/peak_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace drav {
namespace {

// ---------------------------------------------------------------- the model

// One region's arguments, with every peak variable and one component.
struct Region {
    std::array<float, 3> w{1.0F, 0.0F, 0.0F};
    std::array<float, 3> o{0.0F, 0.0F, 0.0F};
    std::int32_t ncomp = 1;
    std::int32_t first = 1, last = 256;
    float bl = 0.0F, br = 1.0F, yl = 5.0F, yr = 7.0F;
    PeakFlag fl{"V "}, fr{"V "};
    std::array<float, kPeakLineshapePoints> l{};
    float step = 0.01F;
    std::vector<float> i, s, p;
    std::vector<PeakFlag> pos_f, int_f, fwhm_f;
    // Out.
    std::vector<float> d, c;
    float b = -9.0F, m = -9.0F;

    void add(float in, float sn, float pn) {
        i.push_back(in);
        s.push_back(sn);
        p.push_back(pn);
        pos_f.emplace_back("V ");
        int_f.emplace_back("V ");
        fwhm_f.emplace_back("V ");
    }
    std::int32_t n() const { return static_cast<std::int32_t>(i.size()); }
    void eval(float x) {
        d.assign(2 + 3 * i.size(), -9.0F);
        c.assign(i.size(), -9.0F);
        PEAKS_EVAL_MODEL(x, w, ncomp, first, last, bl, br, yl, yr, fl, fr, d, l, o, c, pos_f, int_f,
                         fwhm_f, b, m, step, i, s, p, n());
    }
    // Two-theta at which peak j's first component sits at lineshape index t.
    float x_at(std::size_t j, double t) const {
        return static_cast<float>(p[j] + o[0] + s[j] * step * (t - kPeakLineshapeCentre));
    }
    // Lineshape point k (1-based).
    float& L(std::int32_t k) { return l[static_cast<std::size_t>(k - 1)]; }
};

// A triangle of slope 0.1 per point, 0 at points 118 and 138, 1 at 128.
Region triangle() {
    Region r;
    for (std::int32_t k = 1; k <= 256; ++k) r.L(k) = std::max(0.0F, 1.0F - 0.1F * std::abs(k - 128));
    r.first = 119;
    r.last = 137;
    r.add(2.0F, 1.5F, 0.5F);
    return r;
}

TEST(PeakModel, ValueAndSlopeOfTheInterpolatedLineshape) {
    // v and S from the two slope formulas on a lineshape whose slope is known:
    // on one flank both formulas give the flank's slope, at the top they mix
    // the two flanks with the weights of f.
    struct Case {
        double t;
        double v;
        double slope;  // per degree, weight 1
    };
    const Case cases[] = {
        {123.3, 0.53, 10.0},  {124.7, 0.67, 10.0},   // rising flank, f <= 0.5 and f > 0.5
        {132.2, 0.58, -10.0}, {133.9, 0.41, -10.0},  // falling flank
        {128.3, 0.97, -6.0},                         // (0.8 (-0.1) + 0.2 (0.1)) / 0.01
        {127.7, 0.97, 6.0},                          // (0.8 (0.1) + 0.2 (-0.1)) / 0.01
        {128.0, 1.0, 0.0},  {128.5, 0.95, -10.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        Region r = triangle();
        const float x = r.x_at(0, k.t);
        r.eval(x);
        const double scale = r.i[0] / r.s[0];
        const double u = (static_cast<double>(x) - r.p[0]) / r.s[0];
        EXPECT_NEAR(r.c[0], k.v * scale, 2e-4);
        EXPECT_NEAR(r.d[2], k.v, 2e-4);                        // intensity
        EXPECT_NEAR(r.d[3], -u * scale * k.slope, 2e-3);       // width
        EXPECT_NEAR(r.d[4], -scale * k.slope, 2e-3);           // position
        const double b = 5.0 + 2.0 * x;
        EXPECT_NEAR(r.b, b, 1e-5);
        EXPECT_NEAR(r.m, b + k.v * scale, 2e-4);
        EXPECT_NEAR(r.d[0], 1.0 - x, 1e-6);
        EXPECT_NEAR(r.d[1], x, 1e-6);
    }
}

TEST(PeakModel, OnlyPointsInsideTheSupportContribute) {
    // A flat lineshape of 1: inside the support v = 1; at the ends of the
    // table the points beyond it read as 0 and give the slope.
    struct Case {
        std::int32_t first, last;
        double t;
        bool inside;
        double slope;
    };
    const Case cases[] = {
        {100, 150, 99.9, false, 0},  {100, 150, 100.2, true, 0},
        {100, 150, 150.8, true, 0},  {100, 150, 151.1, false, 0},
        {1, 256, 1.2, true, 30.0},     // (0.7 (1 - 1) + 0.3 (1 - L(0) = 0)) / 0.01
        {1, 256, 256.7, true, -80.0},  // (0.8 (L(257) = 0 - 1) + 0.2 (0 - 0)) / 0.01
        {1, 256, 257.5, false, 0},   {1, 256, 0.5, false, 0},
        {1, 256, -0.5, false, 0},    {1, 256, 1e12, false, 0},
        {1, 256, -1e12, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        Region r;
        r.l.fill(1.0F);
        r.first = k.first;
        r.last = k.last;
        r.step = 0.01F;
        r.add(1.0F, 1.0F, 0.0F);
        // Two-theta exactly representable near the point, so t is exact enough.
        const double x = (k.t - kPeakLineshapeCentre) * 0.01;
        r.p[0] = static_cast<float>(-x);  // x - p with x = 0
        r.eval(0.0F);
        const double v = k.t > 256 ? 257 - k.t : 1.0;
        EXPECT_NEAR(r.c[0], k.inside ? v : 0.0, 1e-4);
        EXPECT_NEAR(r.d[2], k.inside ? v : 0.0, 1e-4);
        EXPECT_NEAR(r.d[4], k.inside ? -k.slope : 0.0, 1e-2);
        if (!k.inside) {
            EXPECT_EQ(r.d[3], 0.0F);
        }
        EXPECT_NEAR(r.m, r.b + r.c[0], 1e-5);
    }
}

TEST(PeakModel, DegenerateWidthsContributeNothing) {
    // s = 0 puts u at infinity (or 0/0 at the peak): no contribution, no
    // conversion of an out-of-range index.
    for (const float x : {0.5F, 0.51F}) {
        Region r = triangle();
        r.s[0] = 0.0F;
        r.eval(x);
        EXPECT_EQ(r.c[0], 0.0F);
        EXPECT_EQ(r.d[2], 0.0F);
        EXPECT_TRUE(std::isfinite(r.m));
    }
}

TEST(PeakModel, ComponentsAddWithTheirWeightsAndOffsets) {
    Region three = triangle();
    three.add(3.0F, 0.8F, 0.53F);
    three.ncomp = 3;
    three.w = {0.6F, 0.3F, 0.1F};
    three.o = {0.0F, 0.02F, -0.05F};
    const float x = 0.52F;
    three.eval(x);
    std::vector<float> d_sum(three.d.size(), 0.0F), c_sum(three.c.size(), 0.0F);
    for (std::size_t c = 0; c < 3; ++c) {
        Region one = three;
        one.ncomp = 1;
        one.w = {three.w[c], 0.0F, 0.0F};
        one.o = {three.o[c], 0.0F, 0.0F};
        one.eval(x);
        for (std::size_t k = 2; k < d_sum.size(); ++k) d_sum[k] += one.d[k];
        for (std::size_t k = 0; k < c_sum.size(); ++k) c_sum[k] += one.c[k];
    }
    for (std::size_t k = 2; k < d_sum.size(); ++k) EXPECT_NEAR(three.d[k], d_sum[k], 1e-4) << k;
    for (std::size_t k = 0; k < c_sum.size(); ++k) EXPECT_NEAR(three.c[k], c_sum[k], 1e-5) << k;
    EXPECT_GT(c_sum[0], 0.0F);
    EXPECT_GT(c_sum[1], 0.0F);
    EXPECT_NEAR(three.m, three.b + c_sum[0] + c_sum[1], 1e-5);
    // More than three components count as three.
    Region more = three;
    more.ncomp = 7;
    more.eval(x);
    EXPECT_EQ(more.d, three.d);
}

// Offsets of the wavelength components at a peak's two-theta: absent
// components stay 0, and a wavelength beyond the back-scatter limit is held
// to 180 degrees instead of giving no number.
TEST(PeakModel, ComponentOffsetsAtAPeaksTwoTheta) {
    struct Case {
        const char* name;
        double two_theta;
        double ka2, kbeta;
        std::int32_t components;
        double split;
        std::array<float, 3> expected;
        float tolerance;
    };
    const std::vector<Case> cases{
        {"one component", 40.0, 1.54439, 1.39222, 1, 0.01, {0.0F, 0.0F, 0.0F}, 0.0F},
        {"alpha-2 less the split", 40.0, 1.54439, 1.39222, 2, 0.01, {0.0F, 0.0937F, 0.0F}, 2e-4F},
        {"K-beta below", 40.0, 1.54439, 1.39222, 3, 0.0, {0.0F, 0.1037F, -3.9915F}, 2e-3F},
        {"held at back-scatter", 170.0, 1.6, 1.39222, 2, 0.0, {0.0F, 10.0F, 0.0F}, 1e-4F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = peak_component_offsets(c.two_theta, 1.54056, c.ka2, c.kbeta, c.components,
                                              c.split);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(o[k])) << k;
            EXPECT_NEAR(o[k], c.expected[k], c.tolerance) << k;
        }
    }
}

TEST(PeakModel, FixedParametersHaveNoDerivativeAndGroupedWidthsShareOneSlot) {
    Region free = triangle();
    free.add(3.0F, 1.2F, 0.51F);
    free.add(1.0F, 0.9F, 0.49F);
    const float x = 0.505F;
    free.eval(x);
    for (std::size_t k = 0; k < free.d.size(); ++k) ASSERT_NE(free.d[k], 0.0F) << k;

    Region r = free;
    r.fl = PeakFlag("F ");
    r.fwhm_f[0] = PeakFlag("G ");
    r.pos_f[1] = PeakFlag("F ");
    r.fwhm_f[1] = PeakFlag("F ");
    r.int_f[2] = PeakFlag("F ");
    r.fwhm_f[2] = PeakFlag("G ");
    r.eval(x);
    EXPECT_EQ(r.d[0], 0.0F);
    EXPECT_EQ(r.d[1], free.d[1]);
    EXPECT_EQ(r.d[2], free.d[2]);
    EXPECT_NEAR(r.d[3], free.d[3] + free.d[9], 1e-5);  // the first grouped peak's width
    EXPECT_EQ(r.d[4], free.d[4]);
    EXPECT_EQ(r.d[5], free.d[5]);
    EXPECT_EQ(r.d[6], 0.0F);
    EXPECT_EQ(r.d[7], 0.0F);
    EXPECT_EQ(r.d[8], 0.0F);
    EXPECT_EQ(r.d[9], 0.0F);  // given to peak 1
    EXPECT_EQ(r.d[10], free.d[10]);
    EXPECT_EQ(r.c, free.c);  // flags change derivatives only
    EXPECT_EQ(r.m, free.m);
}

// ---------------------------------------------------------------- the solver

constexpr std::size_t kDim = kPeakMatrixDim;
using Matrix = std::array<float, kDim * kDim>;

float& A(Matrix& a, std::size_t i, std::size_t j) { return a[(i - 1) + kDim * (j - 1)]; }

// x of a x = b in double (Gaussian elimination with partial pivoting).
std::vector<double> reference_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t piv = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::abs(a[i][k]) > std::abs(a[piv][k])) piv = i;
        std::swap(a[k], a[piv]);
        std::swap(b[k], b[piv]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x(n);
    for (std::size_t k = n; k-- > 0;) {
        double s = b[k];
        for (std::size_t j = k + 1; j < n; ++j) s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return x;
}

// A seeded, well-conditioned SPD system B'B / n + I with its right-hand side,
// as doubles and loaded into the augmented matrix (rounded to float first,
// so that both solve the same system).
struct System {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    Matrix m{};

    System(std::size_t n, unsigned seed) : a(n, std::vector<double>(n)), b(n) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<std::vector<double>> r(n, std::vector<double>(n));
        for (auto& row : r)
            for (double& v : row) v = u(gen);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                double s = i == j ? 1.0 : 0.0;
                for (std::size_t k = 0; k < n; ++k) s += r[k][i] * r[k][j] / static_cast<double>(n);
                a[i][j] = static_cast<float>(s);
            }
        for (double& v : b) v = static_cast<float>(10.0 * u(gen));
        m.fill(-77.0F);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) A(m, i + 1, j + 1) = static_cast<float>(a[i][j]);
            A(m, i + 1, n + 1) = static_cast<float>(b[i]);
        }
        A(m, n + 1, n + 1) = 123.5F;
    }
};

TEST(PeakSolver, MatchesADoublePrecisionReference) {
    for (const std::size_t n : {1U, 2U, 5U, 20U, 47U}) {
        SCOPED_TRACE(n);
        System sys(n, 1000U + static_cast<unsigned>(n));
        float ratio = -1, scratch = -1;
        std::int32_t status = 99;
        PEAKS_CHOLESKY_SOLVE(static_cast<std::int32_t>(n), ratio, scratch, status, sys.m);
        ASSERT_EQ(status, 0);
        EXPECT_GT(ratio, 0.0F);
        EXPECT_LE(ratio, 1.0F);
        const std::vector<double> x = reference_solve(sys.a, sys.b);
        double big = 0;
        for (double v : x) big = std::max(big, std::abs(v));
        for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(A(sys.m, k + 1, n + 1), x[k], 1e-4 * big) << k;
        EXPECT_EQ(A(sys.m, n + 1, n + 1), 123.5F);
    }
}

TEST(PeakSolver, SmallestPivotRatioOfASmallSystem) {
    // [4 2; 2 2] x = (6, 4): x = (1, 1); pivots 4 and 2 - 1 = 1, ratios 1 and 0.5.
    Matrix m{};
    A(m, 1, 1) = 4;
    A(m, 1, 2) = A(m, 2, 1) = 2;
    A(m, 2, 2) = 2;
    A(m, 1, 3) = 6;
    A(m, 2, 3) = 4;
    float ratio = 0, scratch = 0;
    std::int32_t status = 99;
    PEAKS_CHOLESKY_SOLVE(2, ratio, scratch, status, m);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(ratio, 0.5F);
    EXPECT_FLOAT_EQ(A(m, 1, 3), 1.0F);
    EXPECT_FLOAT_EQ(A(m, 2, 3), 1.0F);
}

TEST(PeakSolver, SingularAndIllConditionedSystemsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> a;
    };
    std::vector<std::vector<float>> hilbert(8, std::vector<float>(8));
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 8; ++j) hilbert[i][j] = 1.0F / static_cast<float>(i + j + 1);
    const Case cases[] = {
        {"zero diagonal", {{2, 1, 0}, {1, 0, 1}, {0, 1, 3}}},
        {"negative diagonal", {{2, 0}, {0, -1}}},
        // Rows 1 and 2 equal: the reduced pivot is zero up to the rounding of
        // sqrt(3).
        {"two equal rows", {{3, 3, 1}, {3, 3, 1}, {1, 1, 2}}},
        {"equal rows of a larger system", {{5, 2, 2, 1}, {2, 6, 6, 1}, {2, 6, 6, 1}, {1, 1, 1, 4}}},
        {"Hilbert 8 x 8", hilbert},
        {"not a number", {{2, 0}, {0, std::nanf("")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.a.size();
        Matrix m{};
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) A(m, i + 1, j + 1) = c.a[i][j];
            A(m, i + 1, n + 1) = 1.0F;
        }
        float ratio = 0, scratch = 0;
        std::int32_t status = 99;
        PEAKS_CHOLESKY_SOLVE(static_cast<std::int32_t>(n), ratio, scratch, status, m);
        EXPECT_EQ(status, -1);
        EXPECT_TRUE(std::isfinite(ratio));
        if (std::string(c.name) == "not a number") continue;
        for (std::size_t i = 1; i <= n + 1; ++i)
            for (std::size_t j = 1; j <= n + 1; ++j) EXPECT_TRUE(std::isfinite(A(m, i, j)));
    }
}

TEST(PeakSolver, MoreUnknownsThanTheMatrixHoldsAreRefused) {
    Matrix m{};
    float ratio = 0, scratch = 0;
    std::int32_t status = 99;
    PEAKS_CHOLESKY_SOLVE(kPeakMaxParams + 1, ratio, scratch, status, m);
    EXPECT_EQ(status, -1);
}

// ---------------------------------------------------------------- the errors

TEST(PeakErrors, DiagonalSystem) {
    // The inverse of a diagonal matrix is 1 / d: error sqrt(1 / d) G, widths
    // (4 and 7) also times the profile FWHM.
    const std::array<float, 7> d{4, 1, 0.25F, 16, 9, 1, 100};
    Matrix m{};
    for (std::size_t k = 1; k <= d.size(); ++k) {
        A(m, k, k) = d[k - 1];
        A(m, k, d.size() + 1) = d[k - 1] * static_cast<float>(k);
    }
    float ratio = 0, scratch = 0;
    std::int32_t status = 99;
    PEAKS_CHOLESKY_SOLVE(7, ratio, scratch, status, m);
    ASSERT_EQ(status, 0);
    PEAKS_PARAM_ERRORS(7, 2.0F, 0.5F, m);
    for (std::size_t k = 1; k <= d.size(); ++k) {
        const float width = (k == 4 || k == 7) ? 0.5F : 1.0F;
        EXPECT_FLOAT_EQ(A(m, k, k), 2.0F / std::sqrt(d[k - 1]) * width) << k;
        EXPECT_FLOAT_EQ(A(m, k, 8), static_cast<float>(k)) << "the solution stays";
    }
}

TEST(PeakErrors, FullSystemMatchesTheInverseDiagonal) {
    const std::size_t n = 11;
    System sys(n, 7U);
    float ratio = 0, scratch = 0;
    std::int32_t status = 99;
    PEAKS_CHOLESKY_SOLVE(static_cast<std::int32_t>(n), ratio, scratch, status, sys.m);
    ASSERT_EQ(status, 0);
    PEAKS_PARAM_ERRORS(static_cast<std::int32_t>(n), 1.5F, 0.2F, sys.m);
    for (std::size_t k = 1; k <= n; ++k) {
        std::vector<double> e(n, 0.0);
        e[k - 1] = 1.0;
        const double inv = reference_solve(sys.a, e)[k - 1];
        const double width = (k >= 4 && k % 3 == 1) ? 0.2 : 1.0;
        EXPECT_NEAR(A(sys.m, k, k), std::sqrt(inv) * 1.5 * width, 1e-5) << k;
    }
}

TEST(PeakErrors, ZeroGoodnessOfFitGivesZeros) {
    System sys(6, 3U);
    float ratio = 0, scratch = 0;
    std::int32_t status = 99;
    PEAKS_CHOLESKY_SOLVE(6, ratio, scratch, status, sys.m);
    ASSERT_EQ(status, 0);
    PEAKS_PARAM_ERRORS(6, 0.0F, 0.3F, sys.m);
    for (std::size_t k = 1; k <= 6; ++k) EXPECT_EQ(A(sys.m, k, k), 0.0F) << k;
}

}  // namespace
}  // namespace drav
