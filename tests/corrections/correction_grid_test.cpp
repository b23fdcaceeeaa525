// Correction grids: bilinear interpolation, absorption tables, the vector
// rotation.
#include "corrections/correction_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace drav {
namespace {

// kH is the half-width, so i and j run from -16 to 16 and a side has 33 nodes. Node (i, j) is at
// index (j + kH) * kW + i + kH, which puts the centre at 16 * 33 + 16 = 544.
constexpr std::int32_t kH = 16;
constexpr std::int32_t kW = 2 * kH + 1;

// A grid whose node (i, j) holds 100 i + j, so interpolation is exact.
std::vector<float> linear_grid() {
    std::vector<float> g(kW * kW);
    for (std::int32_t j = -kH; j <= kH; ++j)
        for (std::int32_t i = -kH; i <= kH; ++i)
            g[static_cast<std::size_t>((j + kH) * kW + i + kH)] = 100.0F * i + j;
    return g;
}

TEST(InterpBilinear, PositionsInsideAndBeyondTheGrid) {
    const std::vector<float> g = linear_grid();
    struct Case {
        float x, y, expected;
    };
    // Inside the grid the value is 100 x + y, so (2.25, -1.5) gives 223.5. Outside, each
    // coordinate is held at the edge on its own: (-40, 3) is read at (-16, 3) and gives -1597.
    const Case cases[] = {
        {0.0F, 0.0F, 0.0F},
        {2.25F, -1.5F, 225.0F - 1.5F},  // between nodes 2, 3 and -2, -1
        {17.3F, 0.0F, 1600.0F},         // edge column i = 16
        {-40.0F, 3.0F, -1600.0F + 3.0F},
        {3.0F, 25.0F, 300.0F + 16.0F},  // edge row j = 16
        {16.0F, 16.0F, 1616.0F},
        {-16.5F, -16.5F, -1616.0F},
    };
    for (const Case& c : cases) {
        // Starts at 99 so that the check for 0 proves the function writes the flag even when
        // nothing is wrong.
        std::int32_t flag = 99;
        EXPECT_NEAR(INTERP_BILINEAR(c.x, c.y, kH, g, flag), c.expected, 1e-3F)
            << c.x << ", " << c.y;
        EXPECT_EQ(flag, 0);
    }
    // Beyond the edge the fraction still weighs two equal edge nodes.
    std::int32_t flag = 0;
    EXPECT_EQ(INTERP_BILINEAR(17.3F, 0.0F, kH, g, flag), INTERP_BILINEAR(16.0F, 0.0F, kH, g, flag));
}

TEST(InterpBilinear, InvalidNodeFlagsExactlyTheCellsThatUseIt) {
    std::vector<float> g(kW * kW, 1.0F);
    g[static_cast<std::size_t>((4 + kH) * kW + 3 + kH)] = kGridInvalid;  // node (3, 4)
    // A step of 0.25 is exact in binary, so the loop lands precisely on the cell borders tested
    // below.
    for (float y = -2.0F; y <= 8.0F; y += 0.25F)
        for (float x = -2.0F; x <= 8.0F; x += 0.25F) {
            std::int32_t flag = 0;
            const float v = INTERP_BILINEAR(x, y, kH, g, flag);
            // A position uses the node at or below it and the next one up, so node 3 takes part
            // for x from 2 up to but not including 4. At x = 2 its weight is zero and the flag is
            // still set.
            const bool inside = x >= 2.0F && x < 4.0F && y >= 3.0F && y < 5.0F;
            EXPECT_EQ(flag, inside ? -1 : 0) << x << ", " << y;
            if (inside) {
                EXPECT_GE(v, 1.0F);  // computed anyway
            }
        }
}

TEST(VecRotate3, ZeroAnglesAreTheIdentityAndLengthsAreKept) {
    const std::array<float, 3> v{1.5F, -2.0F, 0.25F};
    std::array<float, 3> out{};
    VEC_ROTATE_3(v, std::array<float, 4>{0, 0, 0, 0}, out);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], v[k], 1e-6F);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Rotations about different axes, alone and combined, must leave the length at about 2.512,
    // the square root of 6.3125.
    for (const std::array<float, 4> a :
         {std::array<float, 4>{99, 30, 0, 0}, {0, 0, 45, 0}, {0, 0, 0, 60}, {0, 10, -70, 123}}) {
        VEC_ROTATE_3(v, a, out);
        EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), length, 1e-5F);
    }
    // alpha alone turns (x, y) in the horizontal plane.
    VEC_ROTATE_3(std::array<float, 3>{1, 0, 0}, std::array<float, 4>{0, 90, 0, 0}, out);
    // Angles are in degrees, and a positive alpha, at index 1, turns x towards y: 90 takes (1, 0,
    // 0) to (0, 1, 0).
    EXPECT_NEAR(out[0], 0.0F, 1e-6F);
    EXPECT_NEAR(out[1], 1.0F, 1e-6F);
}

TEST(AbsorptionTables, PlateIsOneAtTheCentreAndGrowsWithTheExitPath) {
    std::vector<float> g(kW * kW);
    ASSERT_EQ(ABS_TABLE_PLATE(kH, 1000.0F, 0.0F, 0.5F, 1.0F, g), 0);
    // Captures the table by reference, so it reads whatever the latest call has written into g.
    const auto at = [&](std::int32_t i, std::int32_t j) {
        return g[static_cast<std::size_t>((j + kH) * kW + i + kH)];
    };
    // The values are relative to the centre node, which is therefore 1. Nodes further out have a
    // longer path through the plate and need a larger factor.
    EXPECT_NEAR(at(0, 0), 1.0F, 1e-6F);
    EXPECT_GT(at(8, 0), 1.0F);
    EXPECT_GT(at(16, 0), at(8, 0));
    EXPECT_NEAR(at(5, 3), at(-5, -3), 1e-6F);  // symmetric about the beam
    // No absorption: every node 1.
    ASSERT_EQ(ABS_TABLE_PLATE(kH, 1000.0F, 20.0F, 0.0F, 1.0F, g), 0);
    for (float v : g) EXPECT_NEAR(v, 1.0F, 1e-5F);
    // A slab turned edge-on to some nodes: their ray runs inside the slab.
    ASSERT_EQ(ABS_TABLE_PLATE(4, 50.0F, 80.0F, 1.0F, 1.0F, std::span<float>(g.data(), 81)), -1);
    // Unusable arguments.
    EXPECT_EQ(ABS_TABLE_PLATE(kH, 0.0F, 0.0F, 1.0F, 1.0F, g), -1);
    // Ten floats cannot hold the 33 * 33 = 1089 nodes, so the call has to refuse the span.
    EXPECT_EQ(ABS_TABLE_PLATE(kH, 100.0F, 0.0F, 1.0F, 1.0F, std::span<float>(g.data(), 10)), -1);
}

TEST(AbsorptionTables, CircleCellsCoverTheCircle) {
    std::vector<AbsCell> cells(400);
    std::int32_t count = 0;
    ASSERT_EQ(ABS_CIRCLE_CELLS(5.0F, cells, count), 0);
    double area = 0.0;
    for (std::int32_t k = 0; k < count; ++k) {
        area += cells[static_cast<std::size_t>(k)].area;
        EXPECT_LE(std::hypot(cells[static_cast<std::size_t>(k)].x, cells[static_cast<std::size_t>(k)].y), 5.0F);
    }
    // The exact area is about 78.54; the tolerance of 0.5 leaves room for covering a circle with
    // cells.
    EXPECT_NEAR(area, 3.14159265 * 25.0, 0.5);
    std::int32_t needed = 0;
    // Too little room fails, but the count still comes back in full, so a caller can learn the
    // size it needs.
    EXPECT_EQ(ABS_CIRCLE_CELLS(5.0F, std::span<AbsCell>(cells.data(), 3), needed), -1);
    EXPECT_EQ(needed, count);
}

TEST(AbsorptionTables, CylinderSumAndTable) {
    std::vector<AbsCell> cells(400);
    std::int32_t count = 0;
    ASSERT_EQ(ABS_CIRCLE_CELLS(4.0F, cells, count), 0);
    // Only the first count entries were filled; the rest of the buffer must stay out of the sum.
    const std::span<const AbsCell> used(cells.data(), static_cast<std::size_t>(count));
    // Without absorption the result is 1, so the sum is already divided by the total area.
    EXPECT_NEAR(ABS_CYLINDER_SUM(used, 4.0F, 0.0F, 1.0F, 0.0F), 1.0, 1e-9);
    // Straight through, every point's path is the chord: the mean of
    // exp(-mu chord) lies between exp(-mu 2R) and 1.
    const double t = ABS_CYLINDER_SUM(used, 4.0F, 0.1F, 1.0F, 0.0F);
    // The longest chord is 2R = 8, and 0.1 * 8 = 0.8 gives the lower bound of about 0.449.
    EXPECT_GT(t, std::exp(-0.8));
    EXPECT_LT(t, 1.0);
    // A zero direction gives no ray to follow, and the sum is returned as 0.0.
    EXPECT_EQ(ABS_CYLINDER_SUM(used, 4.0F, 0.1F, 0.0F, 0.0F), 0.0);

    std::vector<float> g(kW * kW);
    ASSERT_EQ(ABS_TABLE_CYLINDER(kH, 1000.0F, 4.0F, 0.1F, g), 0);
    EXPECT_NEAR(g[static_cast<std::size_t>(kH * kW + kH)], 1.0F, 1e-6F);
    // Ten columns either side of the centre must agree, as the cylinder looks the same from both
    // sides.
    EXPECT_NEAR(g[static_cast<std::size_t>(kH * kW + kH + 10)],
                g[static_cast<std::size_t>(kH * kW + kH - 10)], 1e-5F);
    EXPECT_EQ(ABS_TABLE_CYLINDER(kH, 1000.0F, 100.0F, 0.1F, g), -1);
}

}  // namespace
}  // namespace drav
