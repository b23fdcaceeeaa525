// The spatial correction library: table size, table access, mapping through
// the tables, the detector codes and the status texts.
#include "corrections/spa_lib.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "support/err.h"

namespace drav {
namespace {

using GridMap = std::function<float(float gx, float gy)>;

// The tables, their size and the built flag belong to the library, not to the fixture, so a reset
// runs on both sides of each test. Without it a test that checks the unbuilt state, or that
// expects the starting size of 512, would depend on which test ran before it.
class SpaLib : public ::testing::Test {
protected:
    void SetUp() override { spa_tables_reset(); }
    void TearDown() override { spa_tables_reset(); }

    // Install tables of the given size whose entries at grid point (r, k)
    // are the functions of that point's position (grid x of k, grid y of r).
    void install(std::int32_t size, const GridMap& fx, const GridMap& fy, const GridMap& ix,
                 const GridMap& iy) {
        // The scale below assumes that this size is taken as it stands, so pass 512, 1024 or 2048;
        // another value would be rounded and the entries would no longer lie on the grid in use.
        SPA_SET_TABLE_SIZE(size);
        const float s = static_cast<float>(size) / 512.0F;
        std::vector<float> tables[4];
        for (auto& t : tables) t.resize(kSpaTableLength);
        for (int r = 1; r <= kSpaGridSide; ++r) {
            for (int k = 1; k <= kSpaGridSide; ++k) {
                // Grid indices count from 1. For 512 tables k = 1 is at -20 and k = 56 at 530; for
                // 1024 tables both double, to -40 and 1060.
                const float gx = -20.0F * s + static_cast<float>(k - 1) * 10.0F * s;
                const float gy = -20.0F * s + static_cast<float>(r - 1) * 10.0F * s;
                // Row by row, with x varying fastest: the entry for r = 2, k = 1 is at index 56.
                const std::size_t e = static_cast<std::size_t>((r - 1) * kSpaGridSide + (k - 1));
                // The inverse pair comes first because puttables takes the tables in that order,
                // although this helper takes the forward functions first.
                tables[0][e] = ix(gx, gy);
                tables[1][e] = iy(gx, gy);
                tables[2][e] = fx(gx, gy);
                tables[3][e] = fy(gx, gy);
            }
        }
        std::int32_t n2 = 0;
        // A start value that is neither success nor a library status, so the check for 0 passes
        // only if the call has written the status.
        StatusCode st = -5;
        puttables(kSpaTableLength, n2, tables[0], tables[1], tables[2], tables[3], st);
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs
        // on, so its later failures may just follow from this one.
        ASSERT_EQ(st, 0);
        ASSERT_TRUE(spa_tables().built);
    }
    // Forward tables shifted by (sx, sy), inverse tables by the opposite.
    void install_shift(std::int32_t size, float sx, float sy) {
        // Entries that are linear in the position are reproduced by linear interpolation up to
        // rounding, also when extrapolated. The expected result is therefore simply the position
        // plus the shift, anywhere on or off the grid.
        install(
            size, [sx](float gx, float) { return gx + sx; }, [sy](float, float gy) { return gy + sy; },
            [sx](float gx, float) { return gx - sx; }, [sy](float, float gy) { return gy - sy; });
    }
    void install_identity(std::int32_t size) { install_shift(size, 0.0F, 0.0F); }
};

// The status expected from the mapping calls as long as no tables have been installed.
const StatusCode kNotBuilt = ERR_STATUS(kSpaNotBuilt, kFacSpa);

// ---- Size and table access ----------------------------------------------------------------

TEST_F(SpaLib, TableSizeRoundsToTheThreeSizesAndReturnsThePreviousOne) {
    // The rows form a chain: each previous value is the size that the row before it left behind,
    // and the first 512 comes from the reset in SetUp. Adding or moving a row means adjusting its
    // neighbour. Sizes in between go down (700 to 512, 1500 to 1024), while those outside the
    // range go to the nearest end.
    const struct {
        std::int32_t n;
        std::int32_t previous;
        std::int32_t size;
    } cases[] = {{0, 512, 512},     {1024, 512, 1024}, {700, 1024, 512}, {2048, 512, 2048},
                 {1500, 2048, 1024}, {5000, 1024, 2048}, {-3, 2048, 512}};
    for (const auto& c : cases) {
        EXPECT_EQ(SPA_SET_TABLE_SIZE(c.n), c.previous) << c.n;
        EXPECT_EQ(SPA_TABLE_SIZE(), c.size) << c.n;
    }
    std::int32_t n = 0;
    SPA_TABLE_LENGTH(n);
    // One table is 56 x 56 grid points.
    EXPECT_EQ(n, 3136);
}

TEST_F(SpaLib, NotBuiltIsTheIdentityWithCodeThree) {
    float x = 0.0F, y = 0.0F;
    StatusCode st = 0;
    SPA_MAP_POINT(100.3F, 7.9F, 1024, x, y, st);
    // Exact comparison on purpose: an unbuilt mapping has to hand back the input bits, and a
    // detour through scaling to the table size and back could already change the last digit of
    // 100.3.
    EXPECT_EQ(x, 100.3F);
    EXPECT_EQ(y, 7.9F);
    EXPECT_EQ(st, kNotBuilt);
    SPA_INVERSE_POINT(-50.5F, 900.0F, x, y, st);
    EXPECT_EQ(x, -50.5F);
    EXPECT_EQ(y, 900.0F);
    EXPECT_EQ(st, kNotBuilt);
    std::array<float, 6> gx{}, gy{};
    // Three columns of step 0.5 and two rows of step 3: even without tables the grid positions are
    // filled in, x running fastest, and only the status tells that no correction was applied.
    SPA_FORWARD_GRID(1.0F, 2.0F, 0.5F, 3.0F, 3, 2, gx, gy, st);
    EXPECT_EQ(st, kNotBuilt);
    EXPECT_EQ(gx, (std::array<float, 6>{1.0F, 1.5F, 2.0F, 1.0F, 1.5F, 2.0F}));
    EXPECT_EQ(gy, (std::array<float, 6>{2.0F, 2.0F, 2.0F, 5.0F, 5.0F, 5.0F}));
    const std::array<float, 3> view{4096.0F, 0.0F, 2.0F};
    SPA_MAP_DISPLAY_POINT(10.0F, 20.0F, 1024, view, x, y, st);
    EXPECT_EQ(x, 10.0F);
    EXPECT_EQ(y, 20.0F);
    EXPECT_EQ(st, kNotBuilt);
}

TEST_F(SpaLib, IdentityTablesWhileNotBuiltFollowTheTableSize) {
    for (const std::int32_t size : {512, 1024}) {
        SPA_SET_TABLE_SIZE(size);
        const float s = static_cast<float>(size) / 512.0F;
        std::vector<float> t[4];
        // A fill value that differs from the identity entries, so an entry the call failed to
        // write shows up.
        for (auto& v : t) v.assign(kSpaTableLength, -7.0F);
        std::int32_t n = 0;
        StatusCode st = -5;
        SPA_GET_TABLES(kSpaTableLength, n, t[0], t[1], t[2], t[3], st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(n, 3136);
        for (int r = 0; r < kSpaGridSide; ++r) {
            for (int k = 0; k < kSpaGridSide; ++k) {
                const std::size_t e = static_cast<std::size_t>(r * kSpaGridSide + k);
                // Tables 0 and 2 hold x (inverse, then forward) and the table after each holds the
                // matching y, so one pass checks both directions.
                for (int x_table : {0, 2}) {
                    ASSERT_FLOAT_EQ(t[x_table][e], (-20.0F + 10.0F * static_cast<float>(k)) * s);
                    ASSERT_FLOAT_EQ(t[x_table + 1][e], (-20.0F + 10.0F * static_cast<float>(r)) * s);
                }
            }
        }
        // Last column of the first row: -20 + 55 x 10 = 530, times the scale.
        EXPECT_EQ(t[0][55], 530.0F * s);
        // Reading the tables out fills in identity values but must not make them count as built.
        EXPECT_FALSE(spa_tables().built);
    }
}

TEST_F(SpaLib, CapacitiesOtherThanTheTableLengthAreRefused) {
    install_identity(512);
    std::vector<float> t[4];
    for (auto& v : t) v.assign(kSpaTableLength, -7.0F);
    std::int32_t n = 0;
    StatusCode st = 0;
    SPA_GET_TABLES(3000, n, t[0], t[1], t[2], t[3], st);
    EXPECT_EQ(st, ERR_STATUS(kSpaNoRoomForTables, kFacSpa));
    // The needed length is reported even when the request is refused, so a caller can learn it
    // from the failed call.
    EXPECT_EQ(n, 3136);
    EXPECT_EQ(t[0][0], -7.0F);
    // Room for fewer entries than the capacity claims.
    std::vector<float> short_table(100, -7.0F);
    // Only the last table is too short. The first one keeping its -7 shows that all four are
    // checked before anything is copied.
    SPA_GET_TABLES(kSpaTableLength, n, t[0], t[1], t[2], short_table, st);
    EXPECT_EQ(st, ERR_STATUS(kSpaNoRoomForTables, kFacSpa));
    EXPECT_EQ(t[0][0], -7.0F);

    // install_identity left the built flag set. It has to be down before the refused puttables
    // calls, or the checks below could not tell a refusal from a successful installation.
    SPA_MARK_LINEAR();
    std::int32_t n2 = 0;
    puttables(3969, n2, t[0], t[1], t[2], t[3], st);
    EXPECT_EQ(st, ERR_STATUS(kSpaWrongTableLength, kFacSpa));
    EXPECT_EQ(n2, 3136);
    EXPECT_FALSE(spa_tables().built);
    puttables(kSpaTableLength, n2, t[0], t[1], t[2], short_table, st);
    EXPECT_EQ(st, ERR_STATUS(kSpaWrongTableLength, kFacSpa));
    EXPECT_FALSE(spa_tables().built);
    // Second column of the 512 identity grid, -20 + 10. Had a refused call copied anything, the -7
    // of the source tables would be here.
    EXPECT_EQ(spa_tables().forward_x[1], -10.0F);  // the tables kept their contents
}

TEST_F(SpaLib, TablesMoveInTheOrderInverseThenForward) {
    // Each table holds one constant, numbered by its place in the exchange order: inverse x 1,
    // inverse y 2, forward x 3, forward y 4. A swapped pair then shows at once, whatever entry is
    // read.
    install(
        512, [](float, float) { return 3.0F; }, [](float, float) { return 4.0F; },
        [](float, float) { return 1.0F; }, [](float, float) { return 2.0F; });
    std::vector<float> t[4];
    for (auto& v : t) v.assign(kSpaTableLength, 0.0F);
    std::int32_t n = 0;
    StatusCode st = -5;
    SPA_GET_TABLES(kSpaTableLength, n, t[0], t[1], t[2], t[3], st);
    EXPECT_EQ(st, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i][1234], static_cast<float>(i + 1));
    float x = 0.0F, y = 0.0F;
    // Interpolating in a constant table gives that constant at any position, so the result names
    // the table that was used.
    SPA_FORWARD_POINT(100.0F, 100.0F, x, y, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(x, 3.0F);
    EXPECT_FLOAT_EQ(y, 4.0F);
    SPA_INVERSE_POINT(100.0F, 100.0F, x, y, st);
    EXPECT_FLOAT_EQ(x, 1.0F);
    EXPECT_FLOAT_EQ(y, 2.0F);
}

// ---- Interpolation --------------------------------------------------------------------------

TEST_F(SpaLib, BuiltIdentityTablesMapEverythingToItself) {
    for (const std::int32_t size : {512, 2048}) {
        install_identity(size);
        // A corner, an inner point, and two points off the grid. The 512 grid ends at 530 and the
        // 2048 grid at 2120, so 3000 and size + 400 lie beyond the edge for both sizes, and -150
        // lies before it.
        const float points[][2] = {{0, 0}, {255.5F, 17.25F}, {-150, 3000}, {size + 400.0F, -90}};
        for (const auto& p : points) {
            float x = 0.0F, y = 0.0F;
            StatusCode st = -5;
            SPA_FORWARD_POINT(p[0], p[1], x, y, st);
            EXPECT_EQ(st, 0);
            EXPECT_NEAR(x, p[0], 1e-3) << size;
            EXPECT_NEAR(y, p[1], 1e-3) << size;
            SPA_INVERSE_POINT(p[0], p[1], x, y, st);
            EXPECT_NEAR(x, p[0], 1e-3) << size;
            EXPECT_NEAR(y, p[1], 1e-3) << size;
            // Frame sizes other than the table size scale the position on the way in and back out;
            // with identity tables the two steps must cancel. The tolerance is doubled for the
            // extra rounding.
            for (const std::int32_t n : {512, 1024, 2048}) {
                SPA_MAP_POINT(p[0], p[1], n, x, y, st);
                EXPECT_EQ(st, 0);
                EXPECT_NEAR(x, p[0], 2e-3) << size << " " << n;
                EXPECT_NEAR(y, p[1], 2e-3) << size << " " << n;
            }
        }
    }
}

TEST_F(SpaLib, PositionsBeyondTheGridExtrapolateFromTheEdgeCell) {
    // Entries k^2 (x) and r^2 (y): any blend across cells shows.
    install(
        512,
        [](float gx, float) {
            // Recovers the 1-based index from the position: -20 gives 1 and 530 gives 56, whose
            // square is 3136.
            const float k = (gx + 20.0F) / 10.0F + 1.0F;
            return k * k;
        },
        [](float, float gy) {
            const float r = (gy + 20.0F) / 10.0F + 1.0F;
            return r * r;
        },
        [](float, float) { return 0.0F; }, [](float, float) { return 0.0F; });
    // Worked example for -25: the index is (-25 + 20) / 10 + 1 = 0.5, the cell is held at 1, and
    // the fraction becomes -0.5. The entries 1 and 4 then give 1.5 x 1 - 0.5 x 4 = -0.5.
    const struct {
        float position;  // used for x and y alike
        float expected;
    } cases[] = {
        {-30.0F, -1.0F * 4.0F + 2.0F * 1.0F},        // origin - step: cell 1, fraction -1
        {-25.0F, -0.5F * 4.0F + 1.5F * 1.0F},       // cell 1, fraction -0.5
        {-15.0F, 0.5F * 4.0F + 0.5F * 1.0F},         // inside cell 1
        {530.0F, 3136.0F},                           // the top edge: cell 55, fraction 1
        {540.0F, 2.0F * 3136.0F - 3025.0F},          // beyond: cell 55, fraction 2
    };
    for (const auto& c : cases) {
        float x = 0.0F, y = 0.0F;
        StatusCode st = -5;
        SPA_FORWARD_POINT(c.position, 100.0F, x, y, st);
        EXPECT_EQ(st, 0);
        EXPECT_FLOAT_EQ(x, c.expected) << c.position;
        SPA_FORWARD_POINT(100.0F, c.position, x, y, st);
        EXPECT_FLOAT_EQ(y, c.expected) << c.position;
    }
    // Not a number: no cell is guessed from it, the result is not a number.
    float x = 0.0F, y = 0.0F;
    StatusCode st = -5;
    SPA_FORWARD_POINT(std::nanf(""), 100.0F, x, y, st);
    EXPECT_TRUE(std::isnan(x));
}

TEST_F(SpaLib, GridFollowsTheTableSizeAtEveryUse) {
    install_identity(512);
    float x = 0.0F, y = 0.0F;
    StatusCode st = -5;
    // Maps once on the 512 grid before the size changes, so a grid kept from this first use would
    // give 300 again below instead of 150.
    SPA_FORWARD_POINT(300.0F, 300.0F, x, y, st);  // grid of 512 in use
    // The same tables read as 1024 tables: grid -40..1060 of step 20.
    SPA_SET_TABLE_SIZE(1024);
    SPA_FORWARD_POINT(300.0F, 300.0F, x, y, st);
    EXPECT_EQ(st, 0);
    EXPECT_FLOAT_EQ(x, 150.0F);  // index (300 + 40) / 20 + 1 = 18: entry 150
    EXPECT_FLOAT_EQ(y, 150.0F);
    EXPECT_FLOAT_EQ(spa_tables().grid_origin, -40.0F);
    EXPECT_FLOAT_EQ(spa_tables().grid_step, 20.0F);
}

TEST_F(SpaLib, GridPositionsAddTheStepAndStayInsideTheArrays) {
    std::array<float, 22> x{}, y{};
    SPA_GRID_POSITIONS(0.0F, 5.0F, 0.1F, -1.5F, 11, 2, x, y);
    float sum = 0.0F;
    for (int a = 0; a < 10; ++a) sum += 0.1F;
    // Positions come from adding the step again and again, and the rounding errors add up with it.
    // Computing start + a x step instead would change the last bits and fail here.
    EXPECT_EQ(x[10], sum);  // repeated REAL addition, not 10 x 0.1
    EXPECT_NE(x[10], 10.0F * 0.1F);
    // Index 11 is the first point of the second row: x starts again at 0 and y has moved by one
    // step, 5 - 1.5 = 3.5.
    EXPECT_EQ(x[11], 0.0F);
    EXPECT_EQ(y[10], 5.0F);
    EXPECT_EQ(y[11], 3.5F);
    std::array<float, 4> sx{}, sy{};
    sx.fill(-1.0F);
    // Nine positions are asked for, but x has room for three and y for four. Filling has to stop
    // at the room available; the -1 behind the span shows that nothing was written past it.
    SPA_GRID_POSITIONS(1.0F, 1.0F, 1.0F, 1.0F, 3, 3, std::span<float>(sx).first(3), sy);
    EXPECT_EQ(sx, (std::array<float, 4>{1.0F, 2.0F, 3.0F, -1.0F}));
    SPA_GRID_POSITIONS(1.0F, 1.0F, 1.0F, 1.0F, -3, 3, sx, sy);  // nothing
    EXPECT_EQ(sx[0], 1.0F);
}

// ---- Frame sizes and display positions --------------------------------------------------

TEST_F(SpaLib, MapPointConvertsFrameSizesAboutPixelCentres) {
    // A curved x table (gx^2 / 1000) shows where inside a cell a position
    // lands; the y tables are shifted by 2.
    install(
        512, [](float gx, float) { return gx * gx / 1000.0F; }, [](float, float gy) { return gy + 2.0F; },
        [](float gx, float) { return gx; }, [](float, float gy) { return gy; });
    float x = 0.0F, y = 0.0F;
    StatusCode st = -5;
    // Pixel 1023 of a 1024 frame is 511.25 of the table: cell 54, fraction
    // 0.125 between 510 and 520; back with (x' + 0.25) x 2.
    SPA_MAP_POINT(1023.0F, 1023.0F, 1024, x, y, st);
    EXPECT_EQ(st, 0);
    // Neighbouring entries 510^2 / 1000 = 260.1 and 520^2 / 1000 = 270.4, weighted by the fraction
    // 0.125.
    const float at = 0.125F * 270.4F + 0.875F * 260.1F;
    EXPECT_NEAR(x, (at + 0.25F) * 2.0F, 1e-3);
    // In y: 511.25 + 2 = 513.25 in the table, and (513.25 + 0.25) x 2 = 1027. The shift of 2 table
    // pixels is 4 frame pixels.
    EXPECT_NEAR(y, 1027.0F, 1e-3);
    // A 256 frame: p' = (p + 0.5) x 2 - 0.5, and back.
    SPA_MAP_POINT(10.0F, 10.0F, 256, x, y, st);
    EXPECT_NEAR(y, (20.5F + 2.0F + 0.5F) / 2.0F - 0.5F, 1e-4);
    // The table's own size maps directly.
    SPA_MAP_POINT(100.0F, 100.0F, 512, x, y, st);
    // Position 100 is exactly a grid point, so the entry 100^2 / 1000 = 10 comes back without
    // blending.
    EXPECT_NEAR(x, 10.0F, 1e-4);
    EXPECT_NEAR(y, 102.0F, 1e-4);
}

TEST_F(SpaLib, DisplayPointsOfAZoomedViewAndOfOtherSizes) {
    install_shift(1024, 3.0F, -2.0F);
    // Sizes convert about pixel centres. For the 2048 frame, x = 1000 becomes 1000.5 / 2 - 0.5 =
    // 499.75, the shift makes it 502.75, and 503.25 x 2 - 0.5 gives 1006.
    const struct {
        const char* what;
        std::int32_t n;
        std::array<float, 3> view;
        float dx, dy;
        float x, y;
    } cases[] = {
        // Origins 256 and 512 pixels, magnification 2: a frame shift of
        // (3, -2) is (6, -4) on the display.
        {"zoomed", 1024, {4096.0F, 8192.0F, 2.0F}, 100.0F, 900.0F, 106.0F, 896.0F},
        {"origins truncated", 1024, {4096.9F, 8192.7F, 2.0F}, 100.0F, 900.0F, 106.0F, 896.0F},
        {"raw view", 1024, {0.5F, 0.0F, 1.0F}, 10.0F, 20.0F, 13.0F, 18.0F},
        // A 2048 frame on 1024 tables: the shift doubles.
        {"2048 frame", 2048, {0.0F, 0.0F, 1.0F}, 1000.0F, 1500.0F, 1006.0F, 1496.0F},
        // A 512 frame on 1024 tables: the shift halves.
        {"512 frame", 512, {0.0F, 0.0F, 1.0F}, 100.0F, 200.0F, 101.5F, 199.0F},
    };
    for (const auto& c : cases) {
        float x = 0.0F, y = 0.0F;
        StatusCode st = -5;
        SPA_MAP_DISPLAY_POINT(c.dx, c.dy, c.n, c.view, x, y, st);
        EXPECT_EQ(st, 0) << c.what;
        EXPECT_NEAR(x, c.x, 1e-3) << c.what;
        EXPECT_NEAR(y, c.y, 1e-3) << c.what;
        // The inverse tables undo it.
        float bx = 0.0F, by = 0.0F;
        // Takes the position just mapped, not the expected one, so this is a true round trip
        // through the forward and the inverse tables.
        SPA_UNMAP_DISPLAY_POINT(x, y, c.n, c.view, bx, by, st);
        EXPECT_NEAR(bx, c.dx, 1e-3) << c.what;
        EXPECT_NEAR(by, c.dy, 1e-3) << c.what;
    }
    // A frame size with no whole pixels per zoom unit.
    for (const std::int32_t n : {0, -1, 20000}) {
        float x = 0.0F, y = 0.0F;
        StatusCode st = 0;
        SPA_MAP_DISPLAY_POINT(5.0F, 6.0F, n, cases[0].view, x, y, st);
        EXPECT_EQ(st, ERR_STATUS(kSpaSizeMismatch, kFacSpa)) << n;
        EXPECT_EQ(x, 5.0F);
        EXPECT_EQ(y, 6.0F);
    }
}

TEST_F(SpaLib, RowsMapLikeTheirDisplayPoints) {
    install_shift(1024, 3.0F, -2.0F);
    const std::array<float, 3> view{4096.0F, 8192.0F, 2.0F};
    std::array<float, 5> x{}, y{};
    StatusCode st = -5;
    // The row call takes no frame size; its results match display points of a 1024 frame, which is
    // the table size set here.
    SPA_MAP_ROW(-0.5F, 900.0F, 1.0F, 0.0F, 5, 1, view, x, y, st);
    EXPECT_EQ(st, 0);
    for (int a = 0; a < 5; ++a) {
        float px = 0.0F, py = 0.0F;
        SPA_MAP_DISPLAY_POINT(-0.5F + static_cast<float>(a), 900.0F, 1024, view, px, py, st);
        EXPECT_NEAR(x[static_cast<std::size_t>(a)], px, 1e-3) << a;
        EXPECT_NEAR(y[static_cast<std::size_t>(a)], py, 1e-3) << a;
    }
    // The start is the mapped start of the row above: -0.5 + 2 x 3 = 5.5 and 900 - 2 x 2 = 896.
    // Unmapping has to lead back to it.
    SPA_UNMAP_ROW(5.5F, 896.0F, 1.0F, 0.0F, 5, 1, view, x, y, st);
    EXPECT_NEAR(x[0], -0.5F, 1e-3);
    EXPECT_NEAR(y[4], 900.0F, 1e-3);
    // Magnification 0: no view, frame coordinates.
    const std::array<float, 3> none{4096.0F, 8192.0F, 0.0F};
    SPA_MAP_ROW(10.0F, 20.0F, 1.0F, 0.0F, 2, 1, none, x, y, st);
    EXPECT_EQ(st, 0);
    // The second position is 11, and 11 + 3 = 14: the origins are ignored and the shift is not
    // magnified.
    EXPECT_NEAR(x[1], 14.0F, 1e-3);
    EXPECT_NEAR(y[1], 18.0F, 1e-3);
}

// ---- Detector codes and texts ----------------------------------------------------------------

TEST_F(SpaLib, DetectorCodesOfHeadersAndNames) {
    // Case does not matter. CCD-PXL-ARR must win over its own beginning CCD-PXL, since the two
    // give different codes (-1 and 8). A missing item gives 1, whereas an item that is present but
    // empty or unknown gives 8.
    const struct {
        const char* dettype;  // nullptr: a header without the item
        std::int32_t code;
    } headers[] = {
        {"Multiwire CMTOGRID:2.0 PIXPERCM:47.5", 1},
        {"multiwire", 1},
        {nullptr, 1},
        {"KVB CMTOGRID:5.592", 2},
        {"CCD-PXL", 8},
        {"ccd-pxl-kaf1500", 8},
        {"CCD-PXL-ARR", -1},
        {"ccd-pxl-arr7", -1},
        {"CCD-LDI", 9},
        {"ZOLT CMTOGRID:1.5 PIXPERCM:40.0", 8},
        {"NONE", 8},
        {"UNKNOWN", 8},
        {"", 8},
    };
    for (const auto& c : headers) {
        HeaderBuffer h;
        // Starts from a blank header, so the nullptr case really has no detector item to find.
        h.fill(' ');
        if (c.dettype != nullptr) {
            StatusCode st = 0;
            HDR_PUT_TEXT(h, kHdrDettype, c.dettype, 0, st);
            ASSERT_EQ(st, 0);
        }
        EXPECT_EQ(SPA_DETTYPE_FROM_HEADER(h), c.code) << (c.dettype ? c.dettype : "(none)");
    }
    // Two letters are enough and trailing blanks do no harm, but a single letter is not accepted.
    // The results differ from the header lookup: ZOLT gives 9 here and 8 there, and unknown or
    // blank names give -1 instead of 8.
    const struct {
        const char* name;
        std::int32_t code;
    } names[] = {{"QUELTAR         ", 1}, {"queltar", 1}, {"QUxyz", 1}, {"KVB", 2}, {"kv", 2},
                 {"ZOLT", 9},             {"CCD", 8},     {"CC", 8},    {"CX", -1}, {"Q", -1},
                 {"                ", -1}, {"", -1},      {"UNKNOWN", -1}};
    for (const auto& c : names) EXPECT_EQ(SPA_DETTYPE_FROM_NAME(c.name), c.code) << c.name;
}

TEST_F(SpaLib, ErrorTexts) {
    const auto text = [](StatusCode status) {
        // The preset text separates a call that blanks the output from one that leaves it alone.
        FixedText<80> t("untouched");
        SPA_ERROR_TEXT(status, t);
        return t.str();
    };
    // A code without a text of its own falls back to a general message with the number
    // right-aligned in ten columns.
    EXPECT_EQ(text(ERR_STATUS(13, kFacSpa)), "SPA_LIB error #        13");
    EXPECT_EQ(text(ERR_STATUS(1, kFacSpa)),
              "1st line of spatial spot index file must start w/ \"!INDEX\"");
    EXPECT_EQ(text(ERR_STATUS(12, kFacSpa)), "This program does not support MOSAIC spatial tables");
    // The same code 1 as in the index file message, but from another facility: the text must be
    // blank, so the facility has to be checked as well as the code.
    EXPECT_EQ(text(ERR_STATUS(1, kFacFra)), "");
    EXPECT_EQ(text(2064), "");
    // Success writes nothing at all, so an earlier text stays in place.
    EXPECT_EQ(text(0), "untouched");
}

}  // namespace
}  // namespace drav
