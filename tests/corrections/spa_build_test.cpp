// Building the spatial correction tables: row completion, the resampled
// inverse tables, the Newton inversion, failures that leave the installed
// correction alone, and a generated plate end to end.
#include "corrections/spa_build.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "corrections/spa_index_file.h"
#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "frames/fra_scale.h"
#include "plate_frames.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"
#include "support/test_files.h"

namespace drav {
namespace {

using Spots = std::array<float, kSpaSpotCount>;
using test::at;
constexpr std::size_t cell(int r, int k) { return static_cast<std::size_t>((r - 1) * 56 + (k - 1)); }

constexpr float kThreshold = 5.0F;

class SpaBuild : public test::SpatialTest {
protected:
    // Multiwire plate at 12 cm on a 512 table.
    float S = spa_plate_of_code(1, 12.0F).spacing;
    Spots x{}, y{}, v{};

    // Spot (i, j) at its nominal position.
    void nominal(int i, int j) {
        x[at(i, j)] = 256.0F + static_cast<float>(i - 32) * S;
        y[at(i, j)] = 256.0F + static_cast<float>(j - 32) * S;
        v[at(i, j)] = 50.0F;
    }
    // Offsets a0..a1 of row 32 + b.
    void row(int b, int a0, int a1) {
        for (int a = a0; a <= a1; ++a) nominal(32 + a, 32 + b);
    }
    bool supplied(int i, int j) const { return v[at(i, j)] == kThreshold + 0.001F; }

    StatusCode build(std::int32_t code = 1, std::int32_t unit1 = -1, std::int32_t unit2 = -1) {
        StatusCode st = -99;
        SPA_BUILD_TABLES(0, "plate._ix", "flood._fl", 12.0F, kThreshold, unit1, unit2, x, y, v,
                         code, st);
        return st;
    }
};

float grid_at(int k) { return -20.0F + static_cast<float>(k - 1) * 10.0F; }

TEST_F(SpaBuild, NominalSpotsGiveTheShiftedIdentity) {
    for (int b = -8; b <= 8; ++b) row(b, -8, 8);
    ASSERT_EQ(build(), 0);
    const SpatialCorrectionTables& t = spa_tables();
    EXPECT_TRUE(t.built);
    EXPECT_EQ(t.title.str(), "plate._ix");
    for (int r = 1; r <= 56; ++r)
        for (int k = 1; k <= 56; ++k) {
            ASSERT_NEAR(t.inverse_x[cell(r, k)], grid_at(k), 2e-3F) << r << "," << k;
            ASSERT_NEAR(t.inverse_y[cell(r, k)], grid_at(r) + 1.0F, 2e-3F) << r << "," << k;
            ASSERT_NEAR(t.forward_x[cell(r, k)], grid_at(k), 0.025F) << r << "," << k;
            ASSERT_NEAR(t.forward_y[cell(r, k)], grid_at(r) - 1.0F, 0.025F) << r << "," << k;
        }
    // Holes beyond the block have no column spots to fit: none supplied.
    EXPECT_EQ(v[at(23, 32)], 0.0F);
    EXPECT_EQ(v[at(32, 41)], 0.0F);
}

TEST_F(SpaBuild, CentreRowOfFiveEnablesCompletion) {
    struct Case {
        int centre_last;  // centre row offsets -2..centre_last
        bool completes;
    };
    const Case cases[] = {{1, false}, {2, true}};
    for (const Case& c : cases) {
        x.fill(0.0F), y.fill(0.0F), v.fill(0.0F);
        for (int b = -4; b <= 4; ++b)
            if (b != 0) row(b, -4, 4);
        row(0, -2, c.centre_last);
        ASSERT_EQ(build(), 0);
        EXPECT_EQ(supplied(29, 32), c.completes) << c.centre_last;
        EXPECT_EQ(supplied(33 + c.centre_last, 32), c.completes) << c.centre_last;
        EXPECT_FALSE(supplied(28, 32));
        if (c.completes) {
            EXPECT_NEAR(x[at(29, 32)], 256.0F - 3.0F * S, 1e-3F);
            EXPECT_NEAR(y[at(29, 32)], 256.0F, 1e-3F);
        }
    }
}

TEST_F(SpaBuild, HolesNeedMoreThanThreePointsInRowAndColumn) {
    // Column -3 (i = 29) has three spots besides the centre row: no hole.
    for (int b = -4; b <= 4; ++b)
        if (b != 0) row(b, -2, 4);
    for (int b = 1; b <= 3; ++b) nominal(29, 32 + b);
    row(0, -2, 2);
    ASSERT_EQ(build(), 0);
    EXPECT_FALSE(supplied(29, 32));
    EXPECT_TRUE(supplied(35, 32));
    // direct: a column of four spots and a row of four
    x.fill(0.0F), y.fill(0.0F), v.fill(0.0F);
    row(0, -1, 2);
    for (int b = 1; b <= 4; ++b) nominal(30, 32 + b);
    SPA_EXTRAPOLATE_SPOT(-2, 0, S, kThreshold, x, y, v, 512);
    EXPECT_TRUE(supplied(30, 32));
    SPA_EXTRAPOLATE_SPOT(-3, 0, S, kThreshold, x, y, v, 512);
    EXPECT_FALSE(supplied(29, 32));
}

TEST_F(SpaBuild, RowStartingRightOfCentreIsCompletedUpToTheCentreOnly) {
    row(0, -4, 4);  // lo = -5, hi = 5
    for (int b = -5; b <= 5; ++b)
        if (b != 0 && b != -2) row(b, -6, 6);
    row(-2, 2, 6);  // row 30: first = 2
    ASSERT_EQ(build(), 0);
    for (int a = -5; a <= 0; ++a) EXPECT_TRUE(supplied(32 + a, 30)) << a;
    EXPECT_EQ(v[at(33, 30)], 0.0F);  // offsets 1 .. first - 1 stay empty
    EXPECT_EQ(v[at(26, 30)], 0.0F);  // beyond lo
    EXPECT_EQ(v[at(39, 30)], 0.0F);  // last 6 is past hi
    // The centre row itself is extended to lo and hi.
    EXPECT_TRUE(supplied(27, 32));
    EXPECT_TRUE(supplied(37, 32));
}

TEST_F(SpaBuild, NonFiniteSpotsAreNoSpots) {
    for (int b = -6; b <= 6; ++b) row(b, -6, 6);
    x[at(33, 33)] = std::nanf("");
    y[at(34, 34)] = INFINITY;
    ASSERT_EQ(build(), 0);
    for (const float f : spa_tables().inverse_x) ASSERT_TRUE(std::isfinite(f));
    EXPECT_NEAR(spa_tables().inverse_x[cell(30, 30)], grid_at(30), 2e-3F);
}

TEST_F(SpaBuild, ListingsHoldTheTablesBothWays) {
    for (int b = -6; b <= 6; ++b) row(b, -6, 6);
    testing::TempDir dir;
    StatusCode st = 0;
    const std::int32_t u1 = IOPEN(dir / "p._it", "", "NEW", "SEQUENTIAL", "FORMATTED", 132, 0, st);
    const std::int32_t u2 = IOPEN(dir / "p._if", "", "NEW", "SEQUENTIAL", "FORMATTED", 132, 0, st);
    ASSERT_EQ(build(1, u1, u2), 0);
    IOPEN_CLOSE(u1, st);
    IOPEN_CLOSE(u2, st);
    const std::string it = dir.read("p._it"), itf = dir.read("p._if");
    EXPECT_EQ(it.rfind("!Spatial calibration -> raw for plate._ix \n", 0), 0u) << it.substr(0, 50);
    EXPECT_EQ(itf.rfind("!Spatial calibration <- raw for plate._ix \n", 0), 0u);
    EXPECT_NE(it.find("!DETTYPE=QUELTAR"), std::string::npos);
    EXPECT_NE(it.find("!DARK=none"), std::string::npos);
}

TEST_F(SpaBuild, FailedBuildsLeaveTheInstalledCorrection) {
    // an installed correction of known contents
    SpatialCorrectionTables& t = spa_tables();
    for (std::size_t e = 0; e < t.inverse_x.size(); ++e) {
        t.inverse_x[e] = static_cast<float>(e);
        t.inverse_y[e] = static_cast<float>(e) * 2.0F;
        t.forward_x[e] = static_cast<float>(e) * 3.0F;
        t.forward_y[e] = static_cast<float>(e) * 4.0F;
    }
    t.built = true;
    t.title.set("old._ix");
    const SpatialCorrectionTables before = t;
    const auto unchanged = [&](const char* what) {
        const SpatialCorrectionTables& now = spa_tables();
        EXPECT_EQ(now.inverse_x, before.inverse_x) << what;
        EXPECT_EQ(now.inverse_y, before.inverse_y) << what;
        EXPECT_EQ(now.forward_x, before.forward_x) << what;
        EXPECT_EQ(now.forward_y, before.forward_y) << what;
        EXPECT_EQ(now.built, before.built) << what;
        EXPECT_EQ(now.title, before.title) << what;
        EXPECT_EQ(now.table_size, before.table_size) << what;
    };
    // a lone spot in a row
    for (int b = -4; b <= 4; ++b) row(b, -4, 4);
    nominal(32, 40);
    EXPECT_EQ(build(), spa_status(kSpaSplineFailed));
    unchanged("lone spot");
    // a single hole row
    x.fill(0.0F), y.fill(0.0F), v.fill(0.0F);
    row(0, -4, 4);
    EXPECT_EQ(build(), spa_status(kSpaSplineFailed));
    unchanged("single row");
    // no spot at all
    x.fill(0.0F), y.fill(0.0F), v.fill(0.0F);
    EXPECT_EQ(build(), spa_status(kSpaSplineFailed));
    unchanged("no spots");
    // a CCD while the pixel scale is still the start-up one
    for (int b = -4; b <= 4; ++b) row(b, -4, 4);
    EXPECT_EQ(build(8), -1);
    EXPECT_EQ(pending_error_text().str(), "Load CCD frame first.");
    unchanged("CCD");
    // a listing that cannot be written
    EXPECT_NE(build(1, 99), 0);
    unchanged("listing");
    // once the scale is set, the same spots build
    fra_pixel_scale() = FraPixelScale{40.0F, 1.5F};
    EXPECT_EQ(build(8), 0);
    EXPECT_TRUE(spa_tables().built);
    EXPECT_EQ(spa_tables().title.str(), "plate._ix");
}

TEST_F(SpaBuild, InversionStopsAtTheBoundsAndOnFlatTables) {
    SpatialCorrectionTables t;
    t.table_size = 512;
    for (int r = 1; r <= 56; ++r)
        for (int k = 1; k <= 56; ++k) {
            t.inverse_x[cell(r, k)] = grid_at(k) + 300.0F;
            t.inverse_y[cell(r, k)] = grid_at(r);
        }
    float u = 0.0F, w = 0.0F;
    StatusCode st = -9;
    SPA_INVERT_POINT(-20.0F, 100.0F, 512, t, u, w, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(u, -256.0F);
    EXPECT_NEAR(w, 100.0F, 1e-3F);
    // read on a 1024 grid the same tables send x to -640: held at -512
    t.table_size = 1024;
    SPA_INVERT_POINT(-20.0F, 100.0F, 1024, t, u, w, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(u, -512.0F);
    // constant tables: one step by the error
    t.table_size = 512;
    t.inverse_x.fill(7.0F);
    t.inverse_y.fill(9.0F);
    SPA_INVERT_POINT(100.0F, 50.0F, 512, t, u, w, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(u, 193.0F);
    EXPECT_FLOAT_EQ(w, 91.0F);
    // the inversion reads the given tables, not the installed ones
    EXPECT_FALSE(spa_tables().built);
}

TEST_F(SpaBuild, InversionThatDoesNotSettleReportsCodeFive) {
    // raw x = corrected x + 40 sin(corrected x / 8): Newton from the raw
    // position jumps about without settling
    SpatialCorrectionTables t;
    for (int r = 1; r <= 56; ++r)
        for (int k = 1; k <= 56; ++k) {
            const float g = grid_at(k);
            t.inverse_x[cell(r, k)] = g + 40.0F * std::sin(g / 8.0F) * ((k % 2) ? 1.0F : -1.0F);
            t.inverse_y[cell(r, k)] = grid_at(r);
        }
    int unsettled = 0;
    for (int k = 3; k < 50; ++k) {
        float u = 0.0F, w = 0.0F;
        StatusCode st = 0;
        SPA_INVERT_POINT(grid_at(k) + 3.0F, 200.0F, 512, t, u, w, st);
        if (st == spa_status(kSpaNoConvergence)) ++unsettled;
        else EXPECT_EQ(st, 0);
        EXPECT_TRUE(std::isfinite(u));
    }
    EXPECT_GT(unsettled, 0);
}

// A generated plate with a known distortion, on the whole frame and on the
// multiwire's round window (the disc inscribed in the frame): the built
// tables follow it wherever the holes were measured, and map every grid
// point in order (no fold), also beyond the measured holes.
TEST_F(SpaBuild, GeneratedPlateTablesMatchTheDistortion) {
  for (const float radius : {0.0F, 256.0F}) {
    SCOPED_TRACE(radius);
    test::PlateFrame plate;
    plate.pitch = S;
    plate.distortion = 3.0F;
    plate.radius = radius;
    plate.missing = {{35, 30}, {28, 36}};
    const HeaderBuffer h = test::plate_header(512, "MULTIWIRE", 12.0F);
    const std::vector<std::int32_t> counts = plate.counts();
    StatusCode st = -9;
    SPA_INDEX_SPOTS(0, std::as_bytes(std::span<const std::int32_t>(counts)), h, 8.0F, 0.0F, -1, x,
                    y, v, st);
    ASSERT_EQ(st, 0);
    const Spots measured = v;
    SPA_BUILD_TABLES(0, "plate", "", 12.0F, 8.0F, -1, -1, x, y, v, 1, st);
    ASSERT_EQ(st, 0);
    const SpatialCorrectionTables& t = spa_tables();
    int checked = 0;
    for (int r = 1; r <= 56; ++r)
        for (int k = 1; k <= 56; ++k) {
            const float gx = grid_at(k), gy = grid_at(r);
            // where the holes around the grid point were all measured
            const int i0 = 32 + static_cast<int>(std::floor((gx - 256.0F) / S));
            const int j0 = 32 + static_cast<int>(std::floor((gy - 256.0F) / S));
            bool inside = i0 >= 2 && j0 >= 2 && i0 <= 61 && j0 <= 61;
            for (int j = j0 - 1; inside && j <= j0 + 2; ++j)
                for (int i = i0 - 1; inside && i <= i0 + 2; ++i)
                    inside = measured[at(i, j)] >= 8.0F;
            if (!inside) continue;
            const auto [tx, ty0] = plate.raw(gx, gy);
            const auto [tx1, ty] = plate.raw(gx + 1.0F, gy + 1.0F);
            EXPECT_NEAR(t.inverse_x[cell(r, k)], tx, 0.2F) << r << "," << k;
            EXPECT_NEAR(t.inverse_y[cell(r, k)], ty, 0.2F) << r << "," << k;
            // forward after inverse gives the position back
            float rx = 0.0F, ry = 0.0F, cx = 0.0F, cy = 0.0F;
            StatusCode s1 = 0, s2 = 0;
            SPA_INVERSE_POINT(gx + 3.3F, gy + 4.7F, rx, ry, s1);
            SPA_FORWARD_POINT(rx, ry, cx, cy, s2);
            EXPECT_NEAR(cx, gx + 3.3F, 0.1F) << r << "," << k;
            EXPECT_NEAR(cy, gy + 4.7F, 0.1F) << r << "," << k;
            ++checked;
        }
    EXPECT_GT(checked, radius > 0.0F ? 400 : 600);
    // Every spot stands on its own hole.
    for (int j = 1; j <= 63; ++j)
        for (int i = 1; i <= 63; ++i) {
            if (measured[at(i, j)] < 8.0F) continue;
            const auto [hx, hy] = plate.raw_of_hole(i, j);
            EXPECT_LT(std::hypot(x[at(i, j)] - hx, y[at(i, j)] - hy), 0.5F) << i << "," << j;
        }
    for (int r = 1; r <= 56; ++r)
        for (int k = 1; k < 56; ++k) {
            ASSERT_GT(t.forward_x[cell(r, k + 1)] - t.forward_x[cell(r, k)], 5.0F) << r << "," << k;
            ASSERT_GT(t.forward_y[cell(k + 1, r)] - t.forward_y[cell(k, r)], 5.0F) << k << "," << r;
        }
    spa_tables_reset();
    x.fill(0.0F);
    y.fill(0.0F);
    v.fill(0.0F);
  }
}

}  // namespace
}  // namespace drav
