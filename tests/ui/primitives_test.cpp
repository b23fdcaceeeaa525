// Pixel sets of lines, pens, ellipses and polygons; XOR drawing undone by
// drawing again.
#include "ui/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

using Pixels = std::set<std::pair<int, int>>;
using testing_support::VlibTest;

// Zero is the background here, so any picture examined this way must start at 0 and be drawn with
// a nonzero value. A pixel overwritten with 0 does not show up in the set.
Pixels set_pixels(const Framebuffer& fb) {
    Pixels out;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.at(x, y) != 0) out.insert({x, y});
    return out;
}

// Draws one segment with value 1 on a fresh zeroed picture, so the result holds that segment
// alone. Parts outside the w by h picture are clipped away.
Pixels line_pixels(long long x1, long long y1, long long x2, long long y2, PenShape pen = {},
                   int w = 40, int h = 40) {
    Framebuffer fb;
    // EXPECT rather than ASSERT, because the fatal googletest macros return without a value and
    // need a void function.
    EXPECT_TRUE(fb.create(w, h, 0));
    PenPainter p(fb, fb.bounds(), RasterOp::kCopy, 1, pen);
    p.line(x1, y1, x2, y2);
    return set_pixels(fb);
}

TEST(LinePixels, StepsAlongTheMajorAxisWithoutTheEndPoint) {
    struct Row {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    // Halfway cases step in the direction of travel. From 0,0 to 4,2 the exact y at x = 1 is 0.5
    // and becomes 1. On the way back from 4,2 the exact y at x = 3 is 1.5 and becomes 1. The same
    // line drawn from its other end therefore covers different pixels, not only a different end
    // point. In the row 1,0 to 2,4 y is the major axis, and x turns to 2 at y = 2, where it is
    // exactly 1.5.
    const Row rows[] = {
        {0, 0, 5, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {1, 0, 2, 4, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {3, 3, 3, 3, {}},  // zero length: nothing
    };
    for (const Row& r : rows)
        EXPECT_EQ(line_pixels(r.x1, r.y1, r.x2, r.y2), r.expected)
            << r.x1 << "," << r.y1 << " -> " << r.x2 << "," << r.y2;
}

TEST(LinePixels, ClippedLinesKeepTheirPixels) {
    // The same lines drawn whole on a large picture and cut on a small one
    // (its window at 200, 200 of the large one).
    const long long lines[][4] = {{-100, -50, 300, 130}, {250, -300, 190, 400},
                                  {-1000000, 5, 1000000, 9}, {210, 260, 205, -900}};
    // Every start lies outside the small picture, so a clipped line must keep the slope and
    // rounding of the full one instead of starting afresh at the edge. The first and third lines
    // cross the small picture. The second and fourth stay at x = 190 or more and must leave it
    // empty.
    for (const auto& l : lines) {
        for (int width : {1, 3}) {
            // Width 3 is also dashed, so steps skipped by clipping still have to count towards the
            // dash position. A wide pen can also reach into the picture while its centre is
            // outside.
            PenShape pen{width == 3, width};
            Framebuffer big;
            ASSERT_TRUE(big.create(400, 400, 0));
            // Adding 200 to both coordinates maps pixel x, y of the small picture to x + 200, y +
            // 200 here, which is the offset the comparison below uses.
            PenPainter(big, big.bounds(), RasterOp::kCopy, 1, pen)
                .line(l[0] + 200, l[1] + 200, l[2] + 200, l[3] + 200);
            Framebuffer small;
            ASSERT_TRUE(small.create(30, 20, 0));
            PenPainter(small, small.bounds(), RasterOp::kCopy, 1, pen).line(l[0], l[1], l[2], l[3]);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x)
                    ASSERT_EQ(small.at(x, y), big.at(x + 200, y + 200))
                        << "line " << l[0] << "," << l[1] << " width " << width << " at " << x << "," << y;
        }
    }
}

// The pattern repeats every ten pixels, with remainders 0 to 5 painted and 6 to 9 left out.
TEST(LinePixels, DashesRunSixOnFourOffAcrossSegments) {
    Framebuffer fb;
    ASSERT_TRUE(fb.create(40, 40, 0));
    PenPainter p(fb, fb.bounds(), RasterOp::kCopy, 1, PenShape{true, 1});
    p.line(0, 0, 30, 0);
    // The corner 30, 0 belongs to this segment as its first pixel, since the one before leaves out
    // its end point. Pixel y has index 30 + y, whose remainder by 10 is that of y, hence the check
    // on y % 10.
    p.line(30, 0, 30, 10);  // continues at index 30
    for (int x = 0; x < 30; ++x) EXPECT_EQ(fb.at(x, 0), x % 10 < 6 ? 1 : 0) << x;
    for (int y = 0; y < 10; ++y) EXPECT_EQ(fb.at(30, y), y % 10 < 6 ? 1 : 0) << y;
}

// The centres run from x = 10 to 14, as the end point 15 is left out. Width 3 reaches one pixel to
// each side, giving 9 to 15. Width 2 has no middle pixel and grows right and down only, giving 10
// to 15 and rows 10 to 11.
TEST(LinePixels, WidePensPaintSquares) {
    Pixels w3, w2;
    for (int x = 9; x <= 15; ++x)
        for (int y = 9; y <= 11; ++y) w3.insert({x, y});
    for (int x = 10; x <= 15; ++x)
        for (int y = 10; y <= 11; ++y) w2.insert({x, y});
    EXPECT_EQ(line_pixels(10, 10, 15, 10, PenShape{false, 3}), w3);
    EXPECT_EQ(line_pixels(10, 10, 15, 10, PenShape{false, 2}), w2);
    // Width 0 must draw the same as the default pen, not nothing.
    EXPECT_EQ(line_pixels(10, 10, 15, 10, PenShape{false, 0}), line_pixels(10, 10, 15, 10));
}

TEST(LinePixels, XorChangesEachPixelOnceInAPrimitive) {
    // A wide diagonal: its squares overlap; each pixel is still XORed once.
    Framebuffer a, b;
    ASSERT_TRUE(a.create(40, 40, 0));
    ASSERT_TRUE(b.create(40, 40, 0));
    PenPainter(a, a.bounds(), RasterOp::kCopy, 5, PenShape{false, 4}).line(3, 3, 30, 20);
    // One painter draws both segments, so the squares that overlap at the joint 30, 20 count as
    // one primitive. Two XOR painters would cancel each other where their pixels coincide. The
    // copy picture can use a new painter for each segment because writing 5 twice still leaves 5.
    PenPainter x(b, b.bounds(), RasterOp::kXor, 5, PenShape{false, 4});
    x.line(3, 3, 30, 20);
    x.line(30, 20, 3, 25);  // a second segment over the joint
    PenPainter(a, a.bounds(), RasterOp::kCopy, 5, PenShape{false, 4}).line(30, 20, 3, 25);
    // On a zero background a second XOR gives 5 ^ 5 = 0, so a pixel changed twice would be absent
    // from the set of b.
    EXPECT_EQ(set_pixels(a), set_pixels(b));
    for (auto [px, py] : set_pixels(b)) ASSERT_EQ(b.at(px, py), 5);
}

TEST(EllipsePath, ClosedConnectedSymmetricAndInsideTheBox) {
    // Zero radii collapse the ellipse to a point or a straight stroke. The negative radius must
    // act like its absolute value, which is why the checks use rx and ry.
    const long long radii[][2] = {{0, 0}, {1, 1}, {5, 3}, {3, 5}, {10, 10}, {0, 4}, {4, 0}, {40, 7}, {-6, 2}};
    for (const auto& r : radii) {
        const long long rx = std::llabs(r[0]), ry = std::llabs(r[1]);
        std::vector<PixelPoint> path = ellipse_path(100, 50, r[0], r[1]);
        ASSERT_FALSE(path.empty());
        std::set<std::pair<long long, long long>> pts;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const PixelPoint& a = path[i];
            // The modulo compares the last point with the first, which tests that the path closes.
            // A path of one point is compared with itself.
            const PixelPoint& b = path[(i + 1) % path.size()];
            EXPECT_LE(std::llabs(a.x - b.x), 1) << rx << "x" << ry;  // 8-connected, closed
            EXPECT_LE(std::llabs(a.y - b.y), 1) << rx << "x" << ry;
            EXPECT_LE(std::llabs(a.x - 100), rx);
            EXPECT_LE(std::llabs(a.y - 50), ry);
            // Stored relative to the centre, so that mirroring is just a change of sign.
            pts.insert({a.x - 100, a.y - 50});
        }
        for (auto [x, y] : pts) {
            EXPECT_TRUE(pts.count({-x, y}) && pts.count({x, -y})) << rx << "x" << ry;
        }
        // The four extreme points must be reached. Together with the bounds checked above, this
        // makes the box exact and not merely an outer limit.
        EXPECT_TRUE(pts.count({rx, 0}) && pts.count({-rx, 0}) && pts.count({0, ry}) && pts.count({0, -ry}))
            << rx << "x" << ry;
    }
}

// A pixel is filled when its centre is inside. With edges at 0 and 10, the centre of pixel 9 is at
// 9.5 and counts, while that of pixel 10 is at 10.5 and does not, so the square fills 0 to 9 each
// way.
TEST(PolygonFill, PixelCentresByTheAlternateRule) {
    Framebuffer fb;
    ASSERT_TRUE(fb.create(20, 20, 0));
    const PixelPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    fill_polygon(fb, fb.bounds(), square, RasterOp::kCopy, 1);
    Pixels expected;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) expected.insert({x, y});
    EXPECT_EQ(set_pixels(fb), expected);

    // A square with a square hole, traced as one outline.
    ASSERT_TRUE(fb.create(20, 20, 0));
    // The link between 0,0 and 3,3 is traced in both directions, so its two crossings of a row
    // fall at the same place and cancel. Row 5 is then crossed at 0, 3, 7 and 10, and the
    // alternate rule fills 0 to 2 and 7 to 9.
    const PixelPoint holed[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                                {3, 3}, {3, 7},  {7, 7},   {7, 3},  {3, 3}};
    fill_polygon(fb, fb.bounds(), holed, RasterOp::kCopy, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool hole = x >= 3 && x < 7 && y >= 3 && y < 7;
            EXPECT_EQ(fb.at(x, y), hole ? 0 : 1) << x << "," << y;
        }

    // Fewer than three points and flat outlines fill nothing.
    ASSERT_TRUE(fb.create(20, 20, 0));
    const PixelPoint flat[] = {{0, 5}, {15, 5}, {8, 5}};
    fill_polygon(fb, fb.bounds(), flat, RasterOp::kCopy, 1);
    fill_polygon(fb, fb.bounds(), std::span(square).first(2), RasterOp::kCopy, 1);
    EXPECT_TRUE(set_pixels(fb).empty());
}

// ---- Through the drawing routines -------------------------------------------------

TEST_F(VlibTest, XorTwiceRestoresEveryShape) {
    struct Pen {
        int style, width;
    };
    const Pen pens[] = {{-1, 1}, {0, 1}, {-1, 3}, {0, 4}, {5, 2}};
    // Points are stored as x, y pairs, and the count passed with them is in points: ten values
    // make five points.
    const std::int16_t cross[] = {5, 5, 60, 40, 60, 5, 5, 40, 30, 2};
    const std::int16_t star[] = {40, 2, 55, 50, 10, 20, 70, 20, 25, 50};
    for (const Pen& pen : pens) {
        fill_pattern();
        const auto before = snapshot();
        V_SET_DRAW_MODE(1);
        V_SET_COLOR(V_OVERLAY_COLOR());
        V_SET_LINE_STYLE(pen.style, pen.width);
        // The shapes overlap on purpose. XOR does not depend on order, so the picture comes back
        // as long as each call changes the same pixels both times, including where its dashes
        // start.
        auto draw = [&] {
            V_LINE(3, 60, 90, 2);
            V_POLYLINE(cross, 5);
            V_RECT(10, 10, 30, 20);
            V_ELLIPSE(50, 30, 25, 12);
            V_CIRCLE(20, 40, 9);
            V_FILL_POLYGON(star, 5);
        };
        draw();
        // Without this check, routines that draw nothing would pass the restore test below.
        EXPECT_NE(snapshot(), before);
        draw();
        EXPECT_EQ(snapshot(), before) << "style " << pen.style << " width " << pen.width;
    }
}

// The window copies only the rectangle the drawing layer reports changed:
// it must hold every pixel a primitive changed, clipped or not, whatever
// the pen, and stay near the primitive.
TEST_F(VlibTest, TheChangedRectangleHoldsEveryChangedPixel) {
    const std::int16_t cross[] = {5, 5, 60, 40, 60, 5, 5, 40, 30, 2};
    const std::int16_t star[] = {40, 2, 55, 50, 10, 20, 70, 20, 25, 50};
    const std::int16_t points[] = {3, 4, 90, 60, 50, 7};
    const std::vector<std::uint8_t> block(12 * 5, 3);
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    // The lambdas that capture by reference use the arrays above, which outlive the loop. The
    // cases cut by an edge test that the report still covers the part that remains visible.
    const Case cases[] = {
        {"line", [] { V_LINE(3, 60, 20, 50); }},
        {"line leaving the window", [] { V_LINE(80, 10, 200, 30); }},
        {"polyline", [&] { V_POLYLINE(cross, 5); }},
        {"rectangle", [] { V_RECT(10, 10, 30, 20); }},
        {"ellipse", [] { V_ELLIPSE(50, 30, 25, 12); }},
        {"circle cut by the edge", [] { V_CIRCLE(90, 5, 9); }},
        {"polygon", [&] { V_FILL_POLYGON(star, 5); }},
        {"point", [] { V_POINT(7, 9); }},
        {"points through the mode", [&] { v_points_through_mode(points, 3); }},
        {"clear", [] { V_CLEAR(20, 20, 15, 9); }},
        {"text", [] { V_TEXT(60, 30, "AB C", -1, -1); }},
        {"text past the edge", [] { V_TEXT(80, 30, "WXYZ", -1, -1); }},
        {"image", [&] { V_PUT_IMAGE(block, 30, 40, 12, 5); }},
    };
    struct Pen {
        int style, width, mode;
    };
    const Pen pens[] = {{-1, 1, 0}, {0, 1, 1}, {-1, 3, 1}, {0, 4, 0}};
    for (const Pen& pen : pens) {
        for (const Case& c : cases) {
            fill_pattern();
            V_SET_DRAW_MODE(pen.mode);
            V_SET_COLOR(V_OVERLAY_COLOR());
            V_SET_LINE_STYLE(pen.style, pen.width);
            (void)v_take_changed();
            // The rectangle taken just before is thrown away, so changes gathered while the
            // background was set up cannot widen the one measured for this case.
            const auto before = snapshot();
            c.draw();
            const PixelRect r = v_take_changed();
            const auto after = snapshot();
            int changed = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (before[static_cast<std::size_t>(y * kW + x)] != after[static_cast<std::size_t>(y * kW + x)]) {
                        ++changed;
                        EXPECT_TRUE(r.contains(x, y)) << c.name << " width " << pen.width << " at " << x << ", " << y;
                    }
            // A case that changes nothing would satisfy the containment check without testing it.
            EXPECT_GT(changed, 0) << c.name;
            // Reporting the whole window would also contain every change, so the area has to be
            // smaller than that.
            EXPECT_LT(r.w * r.h, kW * kH) << c.name << ": the whole window";
            // Taking the rectangle also resets it. With no drawing in between, a second take is
            // empty.
            EXPECT_TRUE(v_take_changed().empty()) << c.name << ": taken once";
        }
    }
}

TEST_F(VlibTest, RectangleOutline) {
    fill_all(0);
    V_SET_COLOR(1);
    V_SET_DRAW_MODE(1);  // XOR: a corner drawn twice would vanish
    // The size counts both edges: x runs from 2 to 2 + 5 - 1 = 6 and y from 3 to 3 + 4 - 1 = 6.
    // Over a background of 0, a single XOR leaves the colour's own pixel value.
    V_RECT(2, 3, 5, 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            bool edge = (x >= 2 && x <= 6 && (y == 3 || y == 6)) || (y >= 3 && y <= 6 && (x == 2 || x == 6));
            EXPECT_EQ(px(x, y), edge ? v_pixel_value(1) : 0) << x << "," << y;
        }
}

TEST_F(VlibTest, PointsReplaceWhateverTheModeAndAreClipped) {
    // A nonzero background tells replacing from XOR: 202 ^ v can never equal v.
    fill_all(202);
    V_SET_DRAW_MODE(1);
    V_SET_WMASK(192);
    V_SET_COLOR(3);
    V_POINT(4, 4);
    EXPECT_EQ(px(4, 4), v_pixel_value(3));
    // The colour given here holds for this call only; the list drawn below still comes out in
    // colour 3.
    V_POINT_COLOR(5, 4, 9, 0);
    EXPECT_EQ(px(5, 4), v_pixel_value(9));
    const std::int16_t list[] = {6, 4, 7, 4, 8, 4};
    // The array holds three pairs although five are asked for, so the count must be cut to the
    // array's size to avoid reading past its end.
    v_points(list, 5);  // only the pairs the list holds
    EXPECT_EQ(px(6, 4), v_pixel_value(3));
    EXPECT_EQ(px(8, 4), v_pixel_value(3));
    // A clip of 4 by 4 from the origin covers 0 to 3, so 3, 3 is its last pixel and 4, 4 is just
    // outside.
    V_SET_CLIP(0, 0, 4, 4);
    V_POINT(4, 4);
    V_POINT(-1, 0);
    V_POINT(kW, 0);
    V_POINT(3, 3);
    EXPECT_EQ(px(3, 3), v_pixel_value(3));
    // Pixel 4, 4 already holds colour 3, so only a different colour can show whether a clipped
    // point was written.
    V_SET_COLOR(5);
    V_POINT(4, 4);
    EXPECT_EQ(px(4, 4), v_pixel_value(3));  // outside the clip: unchanged
}

TEST_F(VlibTest, ClipRectangleIsRememberedAndConvertedAgainstTheViewport) {
    v_set_current_viewport(2, {10, 5, 40, 30});
    V_SET_CLIP(-5, 2, 20, 100);
    int x, y, w, h;
    V_GET_CLIP(x, y, w, h);
    EXPECT_EQ((std::array{x, y, w, h}), (std::array{-5, 2, 20, 100}));
    // The left edge 10 - 5 = 5 is moved to the viewport's 10 with the width kept at 20. The top is
    // 5 + 2 = 7, and the height is cut to 28 because the viewport ends at 35. The values read back
    // above stay as they were given.
    EXPECT_EQ(drawing_state().clip_region, (PixelRect{10, 7, 20, 28}));
    fill_all(0);
    V_SET_COLOR(1);
    // Line coordinates are relative to the viewport, so y = 3 lands on 5 + 3 = 8. The line spans
    // more than the viewport, and only the clip columns 10 to 29 may change.
    V_LINE(-20, 3, 80, 3);  // window row 8
    for (int wx = 0; wx < kW; ++wx) EXPECT_EQ(px(wx, 8), wx >= 10 && wx < 30 ? v_pixel_value(1) : 0) << wx;
}

TEST(ViewportConversions, PointAndRectangle) {
    // The viewport is shared state that outlives a test, so it is reset here and again at the end.
    vlib_reset();
    int X, Y, W, H;
    V_TO_WINDOW(3, 4, 5, 6, X, Y, W, H);
    EXPECT_EQ((std::array{X, Y, W, H}), (std::array{3, 4, 5, 6}));
    // No viewport: the screen.
    V_CLIP_TO_VIEWPORT(1200, -5, 200, 50, X, Y, W, H);
    // The screen is 1280 wide, which leaves 80 columns from 1200. The negative top moves to 0 and
    // the height stays 50.
    EXPECT_EQ((std::array{X, Y, W, H}), (std::array{1200, 0, 80, 50}));

    v_set_current_viewport(3, {10, 20, 100, 50});
    V_TO_WINDOW(-3, 4, 5, 6, X, Y, W, H);
    EXPECT_EQ((std::array{X, Y, W, H}), (std::array{7, 24, 5, 6}));
    struct Row {
        int x, y, w, h, X, Y, W, H;
    };
    // The viewport covers columns 10 to 109 and rows 20 to 69. For 90, 45 the window position is
    // 100, 65, leaving 110 - 100 = 10 columns and 70 - 65 = 5 rows. A start beyond the right edge
    // is held at the last column, 109, with width 0, and a negative width also becomes 0.
    const Row rows[] = {
        {0, 0, 100, 50, 10, 20, 100, 50},
        {-10, 0, 30, 10, 10, 20, 30, 10},   // moved to the edge, not cut
        {90, 45, 30, 10, 100, 65, 10, 5},   // cut at the right and bottom
        {200, 0, 30, 10, 109, 20, 0, 10},   // beyond the right edge: empty
        {0, 0, -4, 10, 10, 20, 0, 10},
    };
    for (const Row& r : rows) {
        V_CLIP_TO_VIEWPORT(r.x, r.y, r.w, r.h, X, Y, W, H);
        EXPECT_EQ((std::array{X, Y, W, H}), (std::array{r.X, r.Y, r.W, r.H})) << r.x << "," << r.y;
    }
    // Adding 10 to the largest int would overflow, so X stays at the limit. Adding 20 to the
    // smallest fits, so Y is exact.
    V_TO_WINDOW(INT32_MAX, INT32_MIN, 0, 0, X, Y, W, H);  // saturates
    EXPECT_EQ(X, INT32_MAX);
    EXPECT_EQ(Y, INT32_MIN + 20);
    vlib_reset();
}

// Taking the overlay out of a region: every pixel inside (rows long enough
// to be cleared many pixels at a time, and their ends) goes back to the
// level it covers; nothing outside changes.
TEST(FramebufferOverlay, ClearingTheOverlayChangesOnlyTheRegion) {
    constexpr int kWidth = 300, kHeight = 4;
    // Since 7 is odd, the byte takes all 256 values within any 256 neighbouring columns, so full
    // rows test every pixel value.
    const auto value = [](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 31); };
    // The narrower regions start at odd columns, so the clear also has to handle ends that do not
    // fall on a wide step. The last one extends past the right and bottom edges and must be cut to
    // the picture.
    const PixelRect regions[] = {{0, 0, kWidth, kHeight}, {3, 1, 200, 2}, {5, 0, 63, 1}, {250, 2, 100, 9}};
    for (const PixelRect& r : regions) {
        Framebuffer fb;
        ASSERT_TRUE(fb.create(kWidth, kHeight, 0));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) fb.row(y)[x] = value(x, y);
        fb_clear_overlay(fb, r);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                ASSERT_EQ(fb.at(x, y), inside ? pixel_clear_overlay(value(x, y)) : value(x, y))
                    << r.x << "," << r.y << " " << r.w << "x" << r.h << " at " << x << "," << y;
            }
    }
}

// The dark backing of a text over the image and the overlay clear after it:
// a level of 10 or more loses both overlay planes (a value that shows black),
// a lower one shows the image; window colours stay; the clear gives every
// backed pixel the image pixel it was made from.
TEST(FramebufferOverlay, ADarkBackingKeepsTheLevelForTheOverlayClear) {
    struct Row {
        std::uint8_t under, backed;
    };
    // For example, 192 + 30 has level 30, so its backing is plain 30, while 192 + 3 has a level
    // below 10 and becomes 64 + 3. The limit lies between 64 + 9, which is kept, and 64 + 10,
    // which turns into 10.
    const Row rows[] = {
        {64 + 60, 60},  {64 + 10, 10},   {64 + 9, 64 + 9}, {64, 64},      // image pixels
        {192 + 30, 30}, {128 + 60, 60},  {192 + 3, 64 + 3},                // overlay pixels
        {241, 241},     {255, 255},      {40, 40},                         // window colours, a backing
    };
    for (const Row& r : rows) {
        EXPECT_EQ(pixel_dark_backing(r.under), r.backed) << int{r.under};
        // Values from 240 up are window colours without a level in their low six bits, so the
        // formula below does not apply to them. For the rest, the clear restores the level with 64
        // set: 222 is backed as 30 and comes back as 94.
        if (r.under < 240) {
            EXPECT_EQ(pixel_clear_overlay(r.backed), (r.under & 63) | 64) << int{r.under};
        }
    }
    EXPECT_EQ(pixel_clear_overlay(241), 241);
}

}  // namespace
}  // namespace drav
