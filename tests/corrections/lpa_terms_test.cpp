// The LPA terms of a detector point, the node grid and the pixel pass.
#include "corrections/lpa_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corrections/correction_grid.h"

namespace drav {
namespace {

// Passed as the monochromator factor c; a c of 1 stands for no monochromator in the cases below.
constexpr double kC26 = 0.79951131;  // cos^2 26.6 degrees

struct Terms {
    float two_theta, polarisation, lorentz, air, face;
};

// Wraps the long argument list with the beam along z and only the swing angle set. The defaults
// are the air coefficient mu and the face plate coefficient k. The fives in detpar would shift the
// results if they were used.
Terms terms(float x, float y, float d, float swing, float c, float mu = 0.001F, float k = 0.8F) {
    const std::array<float, 4> angles{swing, 0, 0, 0};
    const std::array<float, 6> detpar{5, 5, 5, 5, 0, 0};  // never applied again
    std::array<float, 3> vector{};
    Terms t{};
    GEO_LPA_TERMS(x, y, d, angles, detpar, std::array<float, 3>{0, 0, 1}, c, mu, k, 47.5F,
                  vector, t.two_theta, t.polarisation, t.lorentz, t.air, t.face);
    return t;
}

TEST(GeoLpaTerms, HandValues) {
    struct Case {
        const char* what;
        float x, y, swing, c;
        Terms expected;
    };
    // The numbers follow from the geometry. At x = d the ray is sqrt(2) times d long, so the
    // Lorentz term is sqrt(2) cubed = 2.82843, air is exp(0.001 x 414.21) = 1.51318 and the face
    // plate exp(0.8 x 0.41421) = 1.39288. Polarisation is (1 + c) / (c + cos² 2-theta) sideways,
    // 1.79951 / 1.29951 = 1.38476, and (1 + c) / (1 + c cos² 2-theta) upward, 1.28559. The swing
    // changes 2-theta and polarisation only, since the other terms depend on the place on the
    // detector.
    const Case cases[] = {
        {"foot of the normal", 0, 0, 0, 1, {0, 1, 1, 1, 1}},
        {"45 degrees sideways", 1000, 0, 0, 1, {45, 1.33333F, 2.82843F, 1.51318F, 1.39288F}},
        {"sideways, monochromator", 1000, 0, 0, kC26, {45, 1.38476F, 2.82843F, 1.51318F, 1.39288F}},
        {"upward, monochromator", 0, 1000, 0, kC26, {45, 1.28559F, 2.82843F, 1.51318F, 1.39288F}},
        {"swung 30 degrees", 0, 0, 30, 1, {30, 1.14286F, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const Terms t = terms(c.x, c.y, 1000.0F, c.swing, static_cast<float>(c.c));
        EXPECT_NEAR(t.two_theta, c.expected.two_theta, 1e-3F) << c.what;
        EXPECT_NEAR(t.polarisation, c.expected.polarisation, 1e-4F) << c.what;
        EXPECT_NEAR(t.lorentz, c.expected.lorentz, 1e-4F) << c.what;
        EXPECT_NEAR(t.air, c.expected.air, 1e-4F) << c.what;
        EXPECT_NEAR(t.face, c.expected.face, 1e-4F) << c.what;
    }
}

TEST(GeoLpaTerms, UnusableDistanceAndHugeTermsGiveTheInvalidMark) {
    Terms t = terms(10, 10, 0.0F, 0, 1);
    EXPECT_EQ(t.lorentz, kLpaTermInvalid);
    EXPECT_EQ(t.air, kLpaTermInvalid);
    EXPECT_EQ(t.face, kLpaTermInvalid);
    EXPECT_EQ(t.polarisation, kLpaTermInvalid);
    t = terms(10, 10, -5.0F, 0, 1);
    EXPECT_EQ(t.lorentz, kLpaTermInvalid);
    // Far out at a small distance the Lorentz term passes the mark.
    t = terms(5000, 0, 10.0F, 0, 1, 0.0F, 0.0F);
    EXPECT_EQ(t.lorentz, kLpaTermInvalid);
    EXPECT_NEAR(t.air, 1.0F, 1e-6F);
}

TEST(GeoLpaTerms, VectorIsTheDiffractionVectorForWavelengthOne) {
    const std::array<float, 4> angles{0, 0, 0, 0};
    const std::array<float, 6> detpar{};
    std::array<float, 3> v{};
    float tt = 0, p = 0, l = 0, a = 0, f = 0;
    GEO_LPA_TERMS(1000, 0, 1000, angles, detpar, std::array<float, 3>{0, 0, 1}, 1, 0, 0.8F, 47.5F,
                  v, tt, p, l, a, f);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The length of the vector is 2 sin(theta) / wavelength. Here 2-theta is 45 degrees, so it is
    // 2 sin(22.5) = 0.76537. Only the length is checked, not the direction.
    EXPECT_NEAR(length, 2.0 * std::sin(22.5 * 3.14159265358979 / 180.0), 1e-5);
}

LpaGeometry geometry(std::int32_t step, float mu, bool no_reverse) {
    LpaGeometry g;
    g.distance = 800.0F;
    g.mono_cos2 = static_cast<float>(kC26);
    g.air_mu = mu;
    g.pixel_scale = 94.0F;
    g.step = step;
    g.no_reverse = no_reverse;
    return g;
}

// Nodes run from -kLpaHalf to kLpaHalf both ways, i fastest, so (0, 0) is the middle element: 16 x
// 33 + 16 = 544.
float node(const std::vector<float>& grid, std::int32_t i, std::int32_t j) {
    return grid[static_cast<std::size_t>((j + kLpaHalf) * (2 * kLpaHalf + 1) + i + kLpaHalf)];
}

TEST(LpaNodeGrid, NoReverseWithoutAirIsLorentzTimesFacePlate) {
    std::vector<float> grid(kLpaNodes);
    lpa_node_grid(geometry(32, 0.0F, true), grid);
    for (const auto& [i, j] : {std::pair{0, 0}, {5, -3}, {16, 16}, {-16, 2}}) {
        // Node (i, j) lies i steps along x but -j steps along y, since j counts rows downward;
        // without the minus sign the comparison would use the mirrored point. Air is 1 because mu
        // is 0, and with no_reverse set the polarisation stays out of the product.
        const Terms t = terms(static_cast<float>(i * 32), static_cast<float>(-j * 32), 800.0F, 0,
                              static_cast<float>(kC26), 0.0F, kLpaFacePlate);
        EXPECT_NEAR(node(grid, i, j), t.lorentz * t.face, 1e-4F * t.lorentz * t.face);
    }
    // With the reverse polarisation factor R = 0.5 (1 + c cos^2 2-theta).
    lpa_node_grid(geometry(32, 0.0F, false), grid);
    // At the centre 2-theta is 0 and the Lorentz and face plate terms are 1, which leaves R alone:
    // 0.5 x 1.79951 = 0.89976.
    EXPECT_NEAR(node(grid, 0, 0), 0.5 * (1.0 + kC26), 1e-6);
}

TEST(LpaNodeGrid, UnusableDistanceMarksEveryNode) {
    std::vector<float> grid(kLpaNodes);
    LpaGeometry g = geometry(32, 0.0F, true);
    g.distance = 0.0F;
    lpa_node_grid(g, grid);
    for (float v : grid) EXPECT_EQ(v, kLpaTermInvalid);
}

// A grid whose node (i, j) is 2 + i / 16 + j / 256 (exact in binary, so
// the expected products are exact).
struct Pass : ::testing::Test {
    std::vector<float> grid = std::vector<float>(kLpaNodes);
    void SetUp() override {
        for (std::int32_t j = -kLpaHalf; j <= kLpaHalf; ++j)
            for (std::int32_t i = -kLpaHalf; i <= kLpaHalf; ++i)
                grid[static_cast<std::size_t>((j + kLpaHalf) * 33 + i + kLpaHalf)] =
                    2.0F + i / 16.0F + j / 256.0F;
    }
};

TEST_F(Pass, BorderUntouchedEdgesHeldSameForAnyThreadCount) {
    const std::int32_t n = 1024;
    std::vector<std::int32_t> one(static_cast<std::size_t>(n) * n, 1000);
    std::vector<std::int32_t> many = one;
    // A false result means no invalid node was used. The second call differs only in its last
    // argument, the thread count, so the images must match to the last count.
    EXPECT_FALSE(lpa_apply_grid(one, n, n, 511.0F, 512.0F, 32, grid, 1));
    EXPECT_FALSE(lpa_apply_grid(many, n, n, 511.0F, 512.0F, 32, grid, 7));
    EXPECT_EQ(one, many);
    auto at = [&](std::int32_t x, std::int32_t y) { return one[static_cast<std::size_t>(y) * n + x]; };
    for (std::int32_t k = 0; k < n; ++k) {
        EXPECT_EQ(at(k, 0), 1000);
        EXPECT_EQ(at(k, n - 1), 1000);
        EXPECT_EQ(at(0, k), 1000);
        EXPECT_EQ(at(n - 1, k), 1000);
    }
    // On a node the factor is the node's: column 511 + 64 is i = 2, row
    // 512 - 96 is j = -3.
    EXPECT_EQ(at(575, 416), 2113);  // 1000 x 2.11328125
    // From 512 pixels out (16 steps of 32) the edge nodes hold.
    std::vector<std::int32_t> shifted(static_cast<std::size_t>(n) * n, 1000);
    lpa_apply_grid(shifted, n, n, 100.0F, 512.0F, 32, grid, 3);
    // Row 512 is j = 0, so the edge node (16, 0) is 2 + 16 / 16 = 3. Column 612 is the first at 16
    // steps, and 1022 the last inside the untouched border.
    for (std::int32_t x : {612, 700, 1022})
        EXPECT_EQ(shifted[static_cast<std::size_t>(512) * n + x], 3000) << x;
    EXPECT_EQ(shifted[static_cast<std::size_t>(512) * n + 596], 2969);  // 15.5 steps: 2.96875
}

TEST_F(Pass, EveryPixelIsTheCountTimesInterpBilinear) {
    // Irregular factors and an off-grid centre, so that every fraction occurs.
    for (std::size_t k = 0; k < grid.size(); ++k)
        grid[k] = 0.5F + static_cast<float>((k * 2654435761u) % 1000) / 317.0F;
    const std::int32_t rows = 200, cols = 230;
    std::vector<std::int32_t> image(static_cast<std::size_t>(rows) * cols);
    for (std::size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<std::int32_t>((k * 40503u) % 100000) - 1000;
    // The pass works in place, so the counts are kept to compute the expected values.
    const std::vector<std::int32_t> before = image;
    const float cx = 97.3F, cy = 120.6F;
    // With a step of 9 the farthest pixel is (228 - 97.3) / 9 = 14.5 steps from the centre, inside
    // the 16 the grid reaches, so no edge node is held here.
    const std::int32_t step = 9;
    lpa_apply_grid(image, rows, cols, cx, cy, step, grid, 4);
    for (std::int32_t y = 1; y < rows - 1; ++y)
        for (std::int32_t x = 1; x < cols - 1; ++x) {
            std::int32_t flag = 0;
            // The fractions are formed in float, as the comparison below is exact and another
            // precision could shift a product across a rounding limit.
            const float f = INTERP_BILINEAR((static_cast<float>(x) - cx) / static_cast<float>(step),
                                            (static_cast<float>(y) - cy) / static_cast<float>(step),
                                            kLpaHalf, grid, flag);
            const std::size_t i = static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(x);
            // std::round sends halves away from zero while the pass sends them to even, as the
            // next test shows, so the data here must not give a half on which the two differ.
            ASSERT_EQ(image[i], static_cast<std::int32_t>(std::round(before[i] * static_cast<double>(f))))
                << x << ", " << y;
        }
}

TEST_F(Pass, RoundsToNearestAndSaturates) {
    // A factor below 1 must not take a count from every pixel: 1 x 0.9 and
    // 3 x 0.9 stay 1 and 3 (truncated they were 0 and 2).
    const struct {
        float factor;
        std::int32_t count, expected;
    } cases[] = {
        {1.5F, 3, 4},                    // 4.5: halves to even
        {1.5F, 5, 8},                    // 7.5
        {1.5F, -7, -10},                 // -10.5
        {1.5F, 2000000000, 2147483647},  // held
        {0.9F, 1, 1},
        {0.9F, 3, 3},
        {0.9F, 0, 0},
        {0.7F, 1, 1},
        {0.4F, 1, 0},
    };
    for (const auto& c : cases) {
        const std::int32_t n = 8;
        std::vector<std::int32_t> image(64);
        // Element 9 is pixel (1, 1) of the 8 by 8 image, the first inside the border; one in the
        // border would never change.
        image[9] = c.count;
        // With the same factor at every node, interpolation gives that factor everywhere and the
        // case tests rounding alone: 0.7 becomes 1, 0.4 becomes 0, and 3e9 is held at 2147483647.
        std::vector<float> g(kLpaNodes, c.factor);
        lpa_apply_grid(image, n, n, 4.0F, 4.0F, 1, g, 1);
        EXPECT_EQ(image[9], c.expected) << c.factor << " x " << c.count;
    }
}

// The flag depends on the nodes the image reaches, not on what the grid holds. The same spoiled
// grid serves both calls, and only the reach differs: 128 / 4 = 32 steps against 32 / 8 = 4.
TEST_F(Pass, InvalidNodeInUseIsFlagged) {
    const std::int32_t n = 256;
    std::vector<std::int32_t> image(static_cast<std::size_t>(n) * n, 10);
    grid[static_cast<std::size_t>((0 + kLpaHalf) * 33 + 16 + kLpaHalf)] = kGridInvalid;  // (16, 0)
    // step 4: the frame reaches 32 steps out; column 16 steps right is used.
    EXPECT_TRUE(lpa_apply_grid(image, n, n, 128.0F, 128.0F, 4, grid, 2));
    // step 8 on 64 pixels reaches 4 steps out: column 16 is not used.
    std::vector<std::int32_t> small(static_cast<std::size_t>(64) * 64, 10);
    EXPECT_FALSE(lpa_apply_grid(small, 64, 64, 32.0F, 32.0F, 8, grid, 2));
}

}  // namespace
}  // namespace drav
