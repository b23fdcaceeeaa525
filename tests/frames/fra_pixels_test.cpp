// Pixel access, spot statistics, threshold lists and frame arithmetic.
#include "frames/fra_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "frames/fra_status.h"
#include "frames/frame_test_util.h"
#include "support/test_env.h"

namespace drav {
namespace {

using test::FrameFixture;

// A packed image of n x n pixels with its overflow table after the pixels.
struct Packed {
    std::int32_t n;
    std::int32_t npixelb;
    // The pixels row by row, followed directly by the overflow entries.
    std::vector<std::byte> bytes;
    // Must equal the number of entries appended to `bytes`, because set_of() passes it on as the
    // length of the table.
    std::int32_t noverfl = 0;

    Packed(std::int32_t side, std::int32_t bytes_per_pixel)
        : n(side), npixelb(bytes_per_pixel),
          bytes(static_cast<std::size_t>(side) * side * bytes_per_pixel) {}

    // Stores v in the low bytes of the pixel's width without a range check: 300 in a one-byte
    // image would become 44. Markers are not made here either; a test writes 255 or 65535 itself
    // and adds the entry with add_overflow(). x and y must lie in 0..n-1, or the write lands
    // outside the pixel.
    void set(std::int32_t x, std::int32_t y, std::int64_t v) {
        const auto i = static_cast<std::size_t>(y * n + x) * static_cast<std::size_t>(npixelb);
        if (npixelb == 4) {
            const auto w = static_cast<std::int32_t>(v);
            std::memcpy(bytes.data() + i, &w, 4);
        } else if (npixelb == 2) {
            const auto w = static_cast<std::uint16_t>(v);
            std::memcpy(bytes.data() + i, &w, 2);
        } else {
            bytes[i] = static_cast<std::byte>(v);
        }
    }
    void fill(std::int64_t v) {
        for (std::int32_t y = 0; y < n; ++y)
            for (std::int32_t x = 0; x < n; ++x) set(x, y, v);
    }
    // Appends at the end, so entries lie in the order of the calls, which the tests with a
    // repeated index depend on. The resize may move `bytes` and the count goes up, so set_of() is
    // to be called after the last entry has been added.
    void add_overflow(std::int32_t index, std::int32_t count) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kOverflowEntryBytes);
        overflow_entry_put(std::span(bytes).subspan(at), 0, {count, index});
        ++noverfl;
    }
    FraImageSet set_of() const { return fra_image_set(bytes, n, n, npixelb, noverfl); }
};

// ---- Single pixels ------------------------------------------------------------------

struct LookupCase {
    const char* name;
    std::int32_t npixelb;
    std::int64_t raw;
    std::vector<std::pair<std::int32_t, std::int32_t>> entries;  // (index, count)
    std::int32_t expected;
};

// Only the marker of the width, 255 in bytes and 65535 in words, leads to the table. A 4-byte 255
// is returned as it stands even though pixel 5 has an entry, and a marker without an entry comes
// back as itself.
TEST(FraGetPixel, MarkersAreLookedUpInTheTable) {
    const std::vector<LookupCase> cases = {
        {"byte below the marker", 1, 254, {{5, 999}}, 254},
        {"byte marker with entry", 1, 255, {{5, 300}}, 300},
        {"byte marker without entry", 1, 255, {{4, 300}}, 255},
        {"repeated index: first entry wins", 1, 255, {{7, 1}, {5, 400}, {5, 500}}, 400},
        {"word below the marker", 2, 65534, {{5, 1}}, 65534},
        {"word marker with entry", 2, 65535, {{5, 70000}}, 70000},
        {"word marker without entry", 2, 65535, {}, 65535},
        {"four bytes are direct", 4, 255, {{5, 1}}, 255},
    };
    for (const auto& c : cases) {
        Packed p(4, c.npixelb);
        p.set(1, 1, c.raw);  // index 5
        for (auto [index, count] : c.entries) p.add_overflow(index, count);
        FraImageSet s = p.set_of();
        EXPECT_EQ(FRA_GET_PIXEL(1, 1, 4, s), c.expected) << c.name;
        // The index gives what the linear search gives.
        const OverflowIndex index(s.table, s.noverfl);
        // The set only points to the index, so the index has to live as long as the lookups that
        // use it.
        s.index = &index;
        EXPECT_EQ(FRA_GET_PIXEL(1, 1, 4, s), c.expected) << c.name << " (indexed)";
    }
}

TEST(FraGetPixel, OutsideTheArrayIsZeroAndTableCountIsBounded) {
    // Of the 2 x 2 pixels only index 0 holds a marker, and the table has just that one entry.
    // Coordinates outside the square give 0 instead of reading a neighbouring row or the table.
    Packed p(2, 1);
    p.set(0, 0, 255);
    p.add_overflow(0, 777);
    FraImageSet s = p.set_of();
    EXPECT_EQ(FRA_GET_PIXEL(0, 5, 2, s), 0);
    EXPECT_EQ(FRA_GET_PIXEL(-1, 0, 2, s), 0);
    s.noverfl = 1000;  // more entries claimed than the table holds
    EXPECT_EQ(FRA_GET_PIXEL(0, 0, 2, s), 777);
    const OverflowIndex index(s.table, s.noverfl);
    // The index takes in the one entry present, not the 1000 claimed.
    EXPECT_EQ(index.size(), 1u);
}

// Here the pixel's index is searched directly, without reading the pixel. On a miss the returned
// marker follows the width argument, 255 for 1 byte and 65535 for 2, and the status reports the
// miss, which FRA_GET_PIXEL has no argument to do.
TEST(FraFindOverflow, MissingEntryGivesStatus18AndTheMarker) {
    Packed p(2, 1);
    p.add_overflow(3, 1234);
    const FraImageSet s = p.set_of();
    StatusCode st = -1;
    EXPECT_EQ(FRA_FIND_OVERFLOW(3, s.table, 1, 1, st), 1234);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(FRA_FIND_OVERFLOW(2, s.table, 1, 1, st), 255);
    EXPECT_EQ(st, fra_status(kFraOverflowMissing));
    EXPECT_EQ(FRA_FIND_OVERFLOW(2, s.table, 1, 2, st), 65535);
    EXPECT_EQ(st, fra_status(kFraOverflowMissing));
}

TEST(FraPixel, ThirtyTwoAndSixteenBitValues) {
    std::vector<std::byte> a(8);
    const std::int32_t v = -7;
    std::memcpy(a.data() + 4, &v, 4);
    EXPECT_EQ(FRA_PIXEL32(a, 1), -7);
    // The index counts in units of the value's own size: 16-bit value 2 starts at byte 4, the same
    // place as 32-bit value 1. In little-endian order its two bytes are 0xFFF9, or 65529.
    EXPECT_EQ(FRA_PIXEL16(a, 2), 65529);  // low half of -7, unsigned
    EXPECT_EQ(FRA_PIXEL32(a, 2), 0);      // outside
}

// ---- Interpolation and windows ----------------------------------------------------

TEST(FraInterpolate, BilinearAndEdges) {
    Packed p(32, 2);
    p.set(10, 20, 100);
    p.set(11, 20, 200);
    p.set(10, 21, 300);
    // The marker has to be resolved before the interpolation: 300 and 400 average to 350 in row
    // 21, whereas the raw 65535 would swamp the result.
    p.set(11, 21, 65535);  // 400 through the table
    p.add_overflow(21 * 32 + 11, 400);
    p.set(30, 5, 50);
    p.set(31, 5, 50);
    p.set(30, 6, 50);
    p.set(31, 6, 50);
    const std::vector<float> xs = {10.5F, 30.5F, 31.0F, -0.5F, 10.0F};
    const std::vector<float> ys = {20.25F, 5.0F, 5.0F, 1.0F, 20.0F};
    // Filled with -1 so that a point that is skipped without being set to 0 shows up.
    std::vector<std::int32_t> out(5, -1);
    FRA_INTERPOLATE(xs, ys, 5, 32, p.set_of(), out);
    EXPECT_EQ(out[0], 200);  // 150 x 0.75 + 350 x 0.25
    EXPECT_EQ(out[1], 50);   // x = N - 1.5: still interpolated
    EXPECT_EQ(out[2], 0);    // x = N - 1: outside
    EXPECT_EQ(out[3], 0);    // negative
    EXPECT_EQ(out[4], 100);
}

TEST(FraGetWindow, PixelsOutsideTheFrameAreZero) {
    Packed p(4, 4);
    // The value tells the place: 12 is x 1, y 1 and 22 is x 1, y 2, so a shifted or transposed
    // window would be seen.
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x) p.set(x, y, 10 * y + x + 1);
    std::vector<std::int32_t> w(9, -1);
    // A 3 x 3 window centred on pixel (0, 0) covers -1..1 both ways. Its first row and first
    // column lie outside the frame and are set to 0.
    FRA_GET_WINDOW(0, 0, 4, p.set_of(), w, 3, 3);
    EXPECT_EQ(w, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 2, 0, 11, 12}));
    std::vector<std::int32_t> small(4, -1);
    // Only 4 of the 9 window values have a place, so the copy stops after the first row, 12 13 14,
    // and the first value of the next, 22.
    FRA_GET_WINDOW(2, 2, 4, p.set_of(), small, 3, 3);  // never beyond the window array
    EXPECT_EQ(small, (std::vector<std::int32_t>{12, 13, 14, 22}));
}

// ---- Box statistics ------------------------------------------------------------------

class BoxStatsTest : public ::testing::Test {
protected:
    // 16 x 16 pixels of 4 bytes, so counts are stored directly and no overflow table comes into
    // play.
    Packed frame{16, 4};
};

// The box covers x 4..11 and y 3..9, that is 56 pixels, of which 2 * (8 + 7) - 4 = 26 form the
// edge. The background comes from the edge alone, so the two raised pixels inside do not lift it:
// each weighs 30 - 10 = 20, and the centroid falls halfway between x 7 and 8.
TEST_F(BoxStatsTest, FlatBackgroundWithASpot) {
    frame.fill(10);
    frame.set(7, 6, 30);
    frame.set(8, 6, 30);
    FraBoxStats r;
    FRA_BOX_CENTROID(4, 3, 11, 9, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.total, 8 * 7 * 10 + 40);
    EXPECT_EQ(r.peak, 30);
    EXPECT_FLOAT_EQ(r.background, 10.0F);
    EXPECT_FLOAT_EQ(r.net, 40.0F);
    EXPECT_FLOAT_EQ(r.weight_sum, 40.0F);
    EXPECT_FLOAT_EQ(r.centroid_x, 7.5F);
    EXPECT_FLOAT_EQ(r.centroid_y, 6.0F);
    // s = sqrt(edge sum) / edge count: edge of 26 pixels of 10.
    const float s = std::sqrt(260.0F) / 26.0F;
    EXPECT_NEAR(r.noise, std::sqrt(600.0F + 56.0F * s * s), 1e-3);
}

TEST_F(BoxStatsTest, SecondBackgroundPassOnlyForEdgesOfMoreThanTenPixels) {
    frame.fill(10);
    // 3 x 3 box: 8 edge pixels, one pass; the outlier stays in the mean.
    frame.set(1, 1, 90);
    FraBoxStats r;
    // The edge mean is (7 * 10 + 90) / 8 = 20. With 8 edge pixels there is no second pass to
    // remove the 90.
    FRA_BOX_CENTROID(1, 1, 3, 3, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_FLOAT_EQ(r.background, 20.0F);
    // 5 x 5 box: 16 edge pixels; the first pass gives 20, the second
    // clips the outlier (170 > 3 sqrt(20) + 20).
    frame.set(6, 6, 170);
    // The edge mean starts at (15 * 10 + 170) / 16 = 20, and the limit is 20 + 3 * 4.47 = 33.4.
    // Without the 170 the mean comes back to 10.
    FRA_BOX_CENTROID(6, 6, 10, 10, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_FLOAT_EQ(r.background, 10.0F);
}

TEST_F(BoxStatsTest, EmptyBoxGivesMinusOneAndZeros) {
    frame.fill(5);
    FraBoxStats r;
    // A stale value, to show that an empty box clears the result and does not just set the status.
    r.total = 99;
    FRA_BOX_CENTROID(20, 20, 30, 30, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.centroid_x, 0.0F);
    EXPECT_EQ(r.peak, 0);
}

TEST_F(BoxStatsTest, ClippedBoxAndFallbackCentreAndScaling) {
    frame.fill(3);
    FraBoxStats r;
    // Values 3 x 2 + 1 = 7 everywhere: nothing weighs; centre of the clipped box.
    FRA_BOX_CENTROID(-5, -5, 2, 4, 16, frame.set_of(), 2.0F, 1.0F, 2, r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.total, 7 * 3 * 5);
    EXPECT_EQ(r.weight_sum, 0.0F);
    EXPECT_FLOAT_EQ(r.centroid_x, 1.0F);
    EXPECT_FLOAT_EQ(r.centroid_y, 2.0F);
}

// The argument before the result is the power of the weights. Counts 1 and 3 at x 5 and 7 give (5
// + 3 * 7) / 4 = 6.5 for power 1 and (5 + 9 * 7) / 10 = 6.8 for power 2, which pulls the centroid
// towards the stronger pixel.
TEST_F(BoxStatsTest, SquaredWeights) {
    frame.fill(0);
    frame.set(5, 5, 1);
    frame.set(7, 5, 3);
    FraBoxStats r1, r2;
    FRA_BOX_CENTROID(3, 3, 9, 7, 16, frame.set_of(), 1.0F, 0.0F, 1, r1);
    FRA_BOX_CENTROID(3, 3, 9, 7, 16, frame.set_of(), 1.0F, 0.0F, 2, r2);
    EXPECT_FLOAT_EQ(r1.centroid_x, (5.0F + 21.0F) / 4.0F);
    EXPECT_FLOAT_EQ(r2.centroid_x, (5.0F + 63.0F) / 10.0F);
}

TEST_F(BoxStatsTest, TotalsSaturate) {
    frame.fill(2000000000);
    FraBoxStats r;
    // Two pixels of 2000000000 sum to 4000000000, beyond 32 signed bits. The total is held at the
    // largest value instead of wrapping, while the peak still fits.
    FRA_BOX_CENTROID(0, 0, 1, 0, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.total, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(r.peak, 2000000000);
}

// The corners are passed by reference and come back moved: the box keeps its 5 pixels a side and
// goes from 7..11 to 8..12, centred on the spot at 10. The spot must be inside the starting box,
// since the centroid is what draws the box along.
TEST_F(BoxStatsTest, RefineMovesOntoTheSpotAndWritesOneLine) {
    frame.fill(0);
    frame.set(10, 10, 100);
    std::int32_t x1 = 7, y1 = 7, x2 = 11, y2 = 11;
    FraBoxStats r;
    testing::ConsoleCapture console;
    FRA_REFINE_CENTROID(x1, y1, x2, y2, 16, frame.set_of(), 1.0F, 0.0F, 1, 5, r);
    EXPECT_EQ(r.status, 0);
    EXPECT_FLOAT_EQ(r.centroid_x, 10.0F);
    EXPECT_EQ(x1, 8);  // nint(10 - 2.5)
    EXPECT_EQ(x2, 12);
    EXPECT_EQ(std::count(console.text().begin(), console.text().end(), '\n'), 1);
}

TEST_F(BoxStatsTest, RefineWithoutSettlingGivesStatus15) {
    frame.fill(0);
    frame.set(10, 10, 100);
    std::int32_t x1 = 7, y1 = 7, x2 = 11, y2 = 11;
    FraBoxStats r;
    testing::ConsoleCapture console;
    // The same box and spot as in the test before, but with 0 in place of 5 as the limit on
    // rounds, so the box has no chance to settle.
    FRA_REFINE_CENTROID(x1, y1, x2, y2, 16, frame.set_of(), 1.0F, 0.0F, 1, 0, r);
    EXPECT_EQ(r.status, fra_status(kFraNoConvergence));
}

TEST_F(BoxStatsTest, RotatedDiamond) {
    frame.fill(10);
    frame.set(5, 5, 35);
    // The corners run left, top, right, bottom around the centre (5, 5).
    const std::array<std::int32_t, 4> cx{2, 5, 8, 5};
    const std::array<std::int32_t, 4> cy{5, 2, 5, 8};
    FraBoxStats r;
    FRA_BOX_STATS(cx, cy, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, 0);
    // Rows 2..8 hold 1, 3, 5, 7, 5, 3, 1 pixels.
    EXPECT_EQ(r.total, 25 * 10 + 25);
    EXPECT_FLOAT_EQ(r.mean, 275.0F / 25.0F);
    EXPECT_FLOAT_EQ(r.background, 10.0F);
    EXPECT_FLOAT_EQ(r.net, 25.0F);
    EXPECT_FLOAT_EQ(r.centroid_x, 5.0F);
    EXPECT_FLOAT_EQ(r.centroid_y, 5.0F);
    EXPECT_EQ(r.peak, 35);

    // The second form takes no background off: it reports 0, so the weights add up to the full
    // total of 275 and not to the 25 of the spot.
    FRA_BOX_STATS_2(cx, cy, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.total, 275);
    EXPECT_EQ(r.background, 0.0F);
    EXPECT_FLOAT_EQ(r.weight_sum, 275.0F);
}

TEST_F(BoxStatsTest, UprightAndLyingRotatedBoxesCoverTheirWholeRectangle) {
    // Corners in the rotated box's order: 1 the top right, 0 the top left,
    // 3 the bottom left.  The sides along the rows count whole: the top row
    // too, not only its corner.
    frame.fill(1);
    struct Case {
        std::array<std::int32_t, 4> cx, cy;
        std::int32_t pixels;
    };
    // The last case is a box of no width, both sides at x 5, which still counts its one column of
    // 6 pixels, y 3..8.
    const Case cases[] = {{{3, 9, 9, 3}, {2, 2, 6, 6}, 7 * 5},
                          {{4, 6, 6, 4}, {1, 1, 12, 12}, 3 * 12},
                          {{5, 5, 5, 5}, {3, 3, 8, 8}, 6}};
    for (const Case& k : cases) {
        FraBoxStats r;
        FRA_BOX_STATS(k.cx, k.cy, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.total, k.pixels) << k.cx[0] << ", " << k.cy[0];
    }
}

TEST_F(BoxStatsTest, RotatedBoxOutsideTheFrame) {
    frame.fill(1);
    const std::array<std::int32_t, 4> cx{20, 25, 30, 25};
    const std::array<std::int32_t, 4> cy{25, 20, 25, 30};
    FraBoxStats r;
    FRA_BOX_STATS(cx, cy, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.total, 0);
}

TEST_F(BoxStatsTest, DiscStatistics) {
    frame.fill(10);
    frame.set(8, 8, 60);
    FraBoxStats r;
    FRA_WINDOW_STATS(8.0F, 8.0F, 2.0F, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, 0);
    EXPECT_FLOAT_EQ(r.background, 10.0F);
    EXPECT_FLOAT_EQ(r.net, 50.0F);
    EXPECT_FLOAT_EQ(r.centroid_x, 8.0F);
    FRA_WINDOW_STATS(-9.0F, 8.0F, 2.0F, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, -1);
    // Far centres and unbounded radii stay inside the frame.
    const float inf = std::numeric_limits<float>::infinity();
    // Converting floats of this size, or infinity, to an integer is undefined in C++, so these
    // centres try more than an ordinary miss. The answer must still be the status of an empty
    // window.
    for (const auto& [x, rad] : {std::pair{1.0E30F, 2.0F}, std::pair{-1.0E30F, 2.0F},
                                 std::pair{inf, 2.0F}}) {
        FRA_WINDOW_STATS(x, 8.0F, rad, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
        EXPECT_EQ(r.status, -1) << x;
    }
    // An infinite radius takes in the whole frame: 256 pixels of 10, plus the 50 by which the spot
    // exceeds them.
    FRA_WINDOW_STATS(8.0F, 8.0F, inf, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.total, 16 * 16 * 10 + 50);
    FRA_WINDOW_STATS(8.0F, 8.0F, 1.0E30F, 16, frame.set_of(), 1.0F, 0.0F, 1, r);
    EXPECT_EQ(r.total, 16 * 16 * 10 + 50);
}

// ---- Threshold lists -------------------------------------------------------------------

TEST(FraThresholdList, ListsInIndexOrderAndReportsOverflowOfTheLists) {
    Packed p(4, 1);
    // Equal to the threshold of 200 and listed all the same: the limit is inclusive.
    p.set(1, 0, 200);
    p.set(2, 3, 255);
    // Index 14 is x 2, y 3. The list gives the count of 5000 from the table, not the marker.
    p.add_overflow(14, 5000);
    p.set(3, 3, 255);  // no entry: the marker itself
    std::vector<std::int32_t> xs(3), ys(3), cs(3);
    std::int32_t n = -1;
    StatusCode st = -1;
    FRA_THRESHOLD_LIST(p.set_of(), 4, 4, 200, xs, ys, cs, n, st);
    EXPECT_EQ(st, 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(xs, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(ys, (std::vector<std::int32_t>{0, 3, 3}));
    EXPECT_EQ(cs, (std::vector<std::int32_t>{200, 5000, 255}));

    std::vector<std::int32_t> two(2);
    // One array serves as all three lists, as only the status and the number are looked at. Three
    // pixels qualify, but n stops at the 2 places there are.
    FRA_THRESHOLD_LIST(p.set_of(), 4, 4, 200, two, two, two, n, st);
    EXPECT_EQ(st, fra_status(kFraTooManyPoints));
    EXPECT_EQ(n, 2);

    FraImageSet bad = p.set_of();
    bad.npixelb = 3;
    FRA_THRESHOLD_LIST(bad, 4, 4, 200, xs, ys, cs, n, st);
    EXPECT_EQ(st, fra_status(kFraBadPixelBytes));
}

// ---- Frame arithmetic -----------------------------------------------------------------

class CombineTest : public FrameFixture {
protected:
    static constexpr std::int32_t kN = 4;

    // The headers are built after the base class has set itself up, and anew for each test,
    // because a combination writes its results into h1.
    void SetUp() override {
        FrameFixture::SetUp();
        h1 = frame_header(kN, kN, 4);
        h2 = frame_header(kN, kN, 4);
    }

    // ASSERT_EQ returns from this helper only; the calling test is marked as failed but goes on.
    void set_type(HeaderBuffer& h, std::string_view type) {
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrType, type, 0, st);
        ASSERT_EQ(st, 0);
    }

    // Combine one pixel value of each frame (everywhere) and return the result.
    std::int32_t combine(std::int32_t p1, std::int64_t p2, float w2, float w1, float c,
                         StatusCode& st) {
        Packed a(kN, 4), b(kN, 4);
        a.fill(p1);
        b.fill(p2);
        // The result replaces the pixels of frame 1 and h1 is updated with it, so a second call in
        // the same test starts from the changed h1. Frame 2's weight comes before frame 1's.
        FRA_COMBINE(a.bytes, h1, b.bytes, h2, w2, w1, c, st);
        std::int32_t v;
        std::memcpy(&v, a.bytes.data(), 4);
        return v;
    }

    HeaderBuffer h1{};
    HeaderBuffer h2{};
};

TEST_F(CombineTest, PixelRules) {
    struct Case {
        const char* name;
        bool pole;
        std::int32_t p1;
        std::int64_t p2;
        float w2, w1, c;
        std::int32_t expected;
    };
    // For pole figures 0 means no data: 11 and 21 give the mean 16, 11 and 0 stay 11, and two
    // zeros stay 0 even with a constant of 5. A pixel with data does not fall below 1: 11 - 50
    // gives 1. Other frames are weighted and added, then held to 0..2147483647: 10 - 25 gives 0,
    // and 5 + 0.5 rounds to 6.
    const std::vector<Case> cases = {
        {"pole figures: the mean of the data", true, 11, 21, 1.0F, 1.0F, 0.0F, 16},
        {"pole figures: one without data", true, 11, 0, 1.0F, 1.0F, 0.0F, 11},
        {"pole figures: frame 2 alone", true, 0, 21, 1.0F, 1.0F, 0.0F, 21},
        {"pole figures: neither", true, 0, 0, 1.0F, 1.0F, 5.0F, 0},
        {"pole figures: at least 1", true, 11, 0, 1.0F, 1.0F, -50.0F, 1},
        {"sum", false, 11, 21, 1.0F, 1.0F, 0.0F, 32},
        {"subtraction clamps at 0", false, 10, 25, -1.0F, 1.0F, 0.0F, 0},
        {"rounded half away from zero", false, 5, 1, 0.5F, 1.0F, 0.0F, 6},
        {"sum saturates", false, 2000000000, 2000000000, 1.0F, 1.0F, 0.0F,
         std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        // Mixed case on one side only, to show that the type is compared without regard to case.
        set_type(h1, c.pole ? "Pole Figure" : "RAW");
        set_type(h2, c.pole ? "POLE FIGURE" : "RAW");
        StatusCode st = -1;
        EXPECT_EQ(combine(c.p1, c.p2, c.w2, c.w1, c.c, st), c.expected) << c.name;
        EXPECT_EQ(st, 0) << c.name;
        // The call has changed header 1, TYPE and NCOUNTS among other items, so the next case gets
        // a new one.
        h1 = frame_header(kN, kN, 4);
    }
}

TEST_F(CombineTest, OnlyOnePoleFigureUsesTheOrdinaryRule) {
    set_type(h1, "POLE FIGURE");
    set_type(h2, "RAW");
    StatusCode st = -1;
    EXPECT_EQ(combine(11, 0, 1.0F, 1.0F, 0.0F, st), 11);
    // This is the call that tells the rules apart: the sum is 32, while the pole figure mean would
    // be 16. With 11 and 0 both rules give 11.
    EXPECT_EQ(combine(11, 21, 1.0F, 1.0F, 0.0F, st), 32);
}

TEST_F(CombineTest, LinearScalesAndHeaderResults) {
    test::set_hdr_pair(h2, kHdrLinear, 2.0F, 1.0F);
    set_type(h1, "RAW");
    set_type(h2, "BKG");
    StatusCode st = -1;
    // 3 x 1 + (4 x 2 + 1) x 1 = 12
    EXPECT_EQ(combine(3, 4, 1.0F, 1.0F, 0.0F, st), 12);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(test::hdr_int(h1, kHdrNcounts), 12 * kN * kN);
    const auto lin = test::hdr_pair(h1, kHdrLinear);
    // The scale of frame 2 is already worked into the pixels, so the result is left with slope 1
    // and offset 0.
    EXPECT_EQ(lin[0], 1.0F);
    EXPECT_EQ(lin[1], 0.0F);
    std::array<char, 80> type{};
    HDR_GET_TEXT(h1, kHdrType, type, 0, st);
    EXPECT_EQ(text_trim(std::string_view(type.data(), type.size())), "RAW &BKG COMBINATION");
}

TEST_F(CombineTest, NcountsSaturates) {
    StatusCode st = -1;
    // 16 pixels of 2000000000 sum to 32000000000, far beyond the 32-bit header item.
    combine(2000000000, 0, 1.0F, 1.0F, 0.0F, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(test::hdr_int(h1, kHdrNcounts), std::numeric_limits<std::int32_t>::max());
}

TEST_F(CombineTest, PackedSecondFrameWithOverflows) {
    Packed a(kN, 4), b(kN, 1);
    a.fill(1);
    b.fill(2);
    b.set(1, 0, 255);
    b.add_overflow(1, 1000);
    b.add_overflow(1, 5);  // a second entry of the same pixel is not used
    b.set(2, 0, 255);      // no entry: the marker
    // The header must state 1 byte a pixel and both entries, since the table is found behind the
    // pixels from these figures.
    h2 = frame_header(kN, kN, 1, 2);
    StatusCode st = -1;
    FRA_COMBINE(a.bytes, h1, b.bytes, h2, 1.0F, 1.0F, 0.0F, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(FRA_PIXEL32(a.bytes, 0), 3);
    EXPECT_EQ(FRA_PIXEL32(a.bytes, 1), 1001);
    // The unresolved marker counts as 255, and 255 + 1 = 256.
    EXPECT_EQ(FRA_PIXEL32(a.bytes, 2), 256);
}

TEST_F(CombineTest, Refusals) {
    Packed a(kN, 4), b(kN, 4);
    StatusCode st = 0;
    // Frame 1 receives the result, so it has to have 4-byte pixels; a packed frame is accepted
    // only as the second.
    h1 = frame_header(kN, kN, 2);
    FRA_COMBINE(a.bytes, h1, b.bytes, h2, 1.0F, 1.0F, 0.0F, st);
    EXPECT_EQ(st, fra_status(kFraCombineNot32));

    h1 = frame_header(kN, kN, 4);
    h2 = frame_header(kN * 2, kN * 2, 4);
    FRA_COMBINE(a.bytes, h1, b.bytes, h2, 1.0F, 1.0F, 0.0F, st);
    EXPECT_EQ(st, fra_status(kFraSizeMismatch));

    // Both frames agree on 4 x 8 here, yet they are refused: equal sizes are not enough, the frame
    // must be square too.
    h1 = frame_header(kN, kN * 2, 4);
    h2 = frame_header(kN, kN * 2, 4);
    FRA_COMBINE(a.bytes, h1, b.bytes, h2, 1.0F, 1.0F, 0.0F, st);
    EXPECT_EQ(st, fra_status(kFraSizeMismatch));

    // A second image whose table does not fit its array.
    h1 = frame_header(kN, kN, 4);
    // The header claims 50 entries while the array ends right after its 16 pixels.
    h2 = frame_header(kN, kN, 1, 50);
    Packed c(kN, 1);
    FRA_COMBINE(a.bytes, h1, c.bytes, h2, 1.0F, 1.0F, 0.0F, st);
    EXPECT_EQ(st, fra_status(kFraArrayTooSmall));

    // Header failures are passed on.
    h1 = frame_header(kN, kN, 4);
    h2 = frame_header(kN, kN, 4);
    // NCOLS no longer reads as a number. The status must come from reading the header and not turn
    // into a size mismatch.
    test::set_hdr_line(h2, 41, "NCOLS  :       abc");
    FRA_COMBINE(a.bytes, h1, b.bytes, h2, 1.0F, 1.0F, 0.0F, st);
    EXPECT_NE(st, 0);
    EXPECT_NE(st, fra_status(kFraSizeMismatch));
}

// ---- Signed combinations ----------------------------------------------------------

// b x frame 1 + a x frame 2 (+ e x frame 3): halves rounded to even,
// negative results kept, NCOUNTS their sum, TYPE untouched.
TEST_F(CombineTest, SignedKeepsNegativeDifferences) {
    struct Case {
        const char* name;
        std::int32_t p1, p2, p3;
        float w1, w2, w3;
        std::int32_t expected;
    };
    // Weights go with their own frames here: 0.1 * 10 - 0.2 * 50 = -9 is kept below 0. Halves go
    // to the even neighbour, so 2.5 gives 2, -2.5 gives -2 and 3.5 gives 4. Three frames are
    // summed before the one rounding: 200 - 40 - 2 = 158.
    const std::vector<Case> cases = {
        {"difference below 0 kept", 10, 50, 0, 0.1F, -0.2F, 0.0F, -9},
        {"halves to even (+)", 5, 0, 0, 0.5F, 1.0F, 0.0F, 2},
        {"halves to even (-)", 0, 5, 0, 1.0F, -0.5F, 0.0F, -2},
        {"halves to even, up", 7, 0, 0, 0.5F, 1.0F, 0.0F, 4},
        {"just below a half", 49, 0, 0, 0.01F, 1.0F, 0.0F, 0},
        {"three frames in one step", 100, 20, 4, 2.0F, -2.0F, -0.5F, 158},
        {"held to the 32-bit range", 2000000000, -2000000000, 0, 1.0F, -1.0F, 0.0F, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packed a(kN, 4), b(kN, 4), e(kN, 4);
        a.fill(c.p1);
        b.fill(c.p2);
        e.fill(c.p3);
        h1 = frame_header(kN, kN, 4);
        set_type(h1, "SAMPLE");
        HeaderBuffer h3 = frame_header(kN, kN, 4);
        // Both terms are passed in each case; where only two frames matter, p3 and w3 are 0 and
        // the third adds nothing.
        const FraCombineTerm terms[] = {{b.bytes, h2, c.w2}, {e.bytes, h3, c.w3}};
        StatusCode st = -1;
        FRA_COMBINE_SIGNED(a.bytes, h1, c.w1, terms, 0.0F, 1, st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(FRA_PIXEL32(a.bytes, 0), c.expected);
        // The last pixel as well as the first, to see that the work reaches the end of the frame.
        EXPECT_EQ(FRA_PIXEL32(a.bytes, kN * kN - 1), c.expected);
        std::int32_t ncounts = 0;
        ASSERT_EQ(fra_get_int(h1, kHdrNcounts, ncounts), 0);
        // Summed in 64 bits, because 16 * 2147483647 does not fit in 32; NCOUNTS is expected to be
        // held to the 32-bit range at both ends.
        const std::int64_t sum = static_cast<std::int64_t>(c.expected) * kN * kN;
        EXPECT_EQ(ncounts, std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
        std::array<char, 80> type{};
        HDR_GET_TEXT(h1, kHdrType, type, 0, st);
        EXPECT_EQ(std::string(type.data(), 6), "SAMPLE");
    }
}

// A packed term (bytes with overflows, or words) and its LINEAR are read as
// FRA_COMBINE reads them; refusals as FRA_COMBINE's, and a call without
// terms or with more than four.
TEST_F(CombineTest, SignedPackedTermsAndRefusals) {
    Packed a(kN, 4), b(kN, 1);
    a.fill(1);
    b.fill(2);
    b.set(1, 0, 255);
    b.add_overflow(1, 1000);
    h2 = frame_header(kN, kN, 1, 1);
    test::set_hdr_pair(h2, kHdrLinear, 1.0F, 0.5F);
    // LINEAR is applied first and the weight after it, so each pixel of the term contributes
    // -(count + 0.5).
    FraCombineTerm term{b.bytes, h2, -1.0F};
    StatusCode st = -1;
    FRA_COMBINE_SIGNED(a.bytes, h1, 1.0F, std::span(&term, 1), 0.0F, 1, st);
    ASSERT_EQ(st, 0);
    // The exact half -1.5 goes to the even -2, and -999.5 below goes to -1000 in the same way.
    EXPECT_EQ(FRA_PIXEL32(a.bytes, 0), -2);     // 1 - 2 - 0.5 = -1.5
    EXPECT_EQ(FRA_PIXEL32(a.bytes, 1), -1000);  // 1 - 1000 - 0.5

    h1 = frame_header(kN, kN, 2);
    FRA_COMBINE_SIGNED(a.bytes, h1, 1.0F, std::span(&term, 1), 0.0F, 1, st);
    EXPECT_EQ(st, fra_status(kFraCombineNot32));
    h1 = frame_header(kN, kN, 4);
    HeaderBuffer big = frame_header(kN * 2, kN * 2, 4);
    const FraCombineTerm other{b.bytes, big, 1.0F};
    FRA_COMBINE_SIGNED(a.bytes, h1, 1.0F, std::span(&other, 1), 0.0F, 1, st);
    EXPECT_EQ(st, fra_status(kFraSizeMismatch));
    // No terms and five terms share the status of a size mismatch, so that code alone does not
    // prove that the sizes differ.
    FRA_COMBINE_SIGNED(a.bytes, h1, 1.0F, {}, 0.0F, 1, st);
    EXPECT_EQ(st, fra_status(kFraSizeMismatch));
    const FraCombineTerm five[] = {term, term, term, term, term};
    FRA_COMBINE_SIGNED(a.bytes, h1, 1.0F, five, 0.0F, 1, st);
    EXPECT_EQ(st, fra_status(kFraSizeMismatch));
}

// The rows are cut into jobs for the worker threads: one thread or all
// cores give the same frame and the same NCOUNTS.
TEST_F(CombineTest, SignedSameOnAnyNumberOfThreads) {
    constexpr std::int32_t kSide = 512;
    // One frame of 4-byte pixels and one of words. The counts in `air` stay below 400, so no word
    // is a marker and no table is needed.
    Packed sample(kSide, 4), air(kSide, 2);
    for (std::int32_t y = 0; y < kSide; ++y)
        for (std::int32_t x = 0; x < kSide; ++x) {
            // A fixed pattern instead of random numbers, so each run sees the same frame and the
            // loop at the end can work the counts out again from x and y.
            sample.set(x, y, (x * 7919 + y * 104729) % 300);
            air.set(x, y, (x * 31 + y * 17) % 400);
        }
    const HeaderBuffer hs = frame_header(kSide, kSide, 4);
    const HeaderBuffer ha = frame_header(kSide, kSide, 2);
    std::vector<std::vector<std::byte>> results;
    std::vector<std::int32_t> counts;
    for (const std::int32_t threads : {1, 3, 0}) {
        // Each run starts from its own copy of the pixels and the header, since the combination
        // overwrites both.
        Packed a = sample;
        HeaderBuffer h = hs;
        const FraCombineTerm term{air.bytes, ha, -0.37F};
        StatusCode st = -1;
        FRA_COMBINE_SIGNED(a.bytes, h, 0.61F, std::span(&term, 1), 0.0F, threads, st);
        ASSERT_EQ(st, 0);
        results.push_back(a.bytes);
        counts.emplace_back();
        ASSERT_EQ(fra_get_int(h, kHdrNcounts, counts.back()), 0);
    }
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_TRUE(results[0] == results[2]);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[0], counts[2]);
    // And each pixel as computed here.
    for (std::int32_t i = 0; i < kSide * kSide; i += 97) {
        const std::int32_t x = i % kSide, y = i / kSide;
        // The weights are float values widened to double; a plain 0.61 would be a slightly
        // different number. std::round sends halves away from zero, so it can differ from rounding
        // to even only on an exact half.
        const double v = static_cast<double>(0.61F) * ((x * 7919 + y * 104729) % 300) +
                         static_cast<double>(-0.37F) * ((x * 31 + y * 17) % 400);
        ASSERT_EQ(FRA_PIXEL32(results[0], i), static_cast<std::int32_t>(std::round(v))) << i;
    }
}

}  // namespace
}  // namespace drav
