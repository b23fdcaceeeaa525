// Raster conics: point sets, line widths, dashes, arc windows, the stop at
// the clip rectangle and the batches handed to the drawing layer.
#include "ui/conics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

using Point = std::pair<int, int>;
using Points = std::vector<Point>;

class ConicTest : public testing_support::VlibTest {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    void SetUp() override {
        VlibTest::SetUp();
        ASSERT_EQ(v_create_window(0, 0, kWidth, kHeight, "conics"), 0);
        conic_point_list_reset();
        conic_point_list().observer = [this](std::span<const std::int16_t> xy, std::int32_t n) {
            batches_.push_back(n);
            for (std::int32_t k = 0; k < n; ++k)
                points_.push_back({xy[2 * static_cast<std::size_t>(k)],
                                   xy[2 * static_cast<std::size_t>(k) + 1]});
        };
    }
    void TearDown() override {
        conic_point_list_reset();
        VlibTest::TearDown();
    }

    // The points handed to the drawing layer since the last call, in order.
    Points take(const std::function<void()>& draw) {
        points_.clear();
        batches_.clear();
        draw();
        EXPECT_EQ(conic_point_list().count, 0) << "the list is flushed at the end";
        return points_;
    }
    static std::set<Point> as_set(const Points& p) { return {p.begin(), p.end()}; }
    // The pixels that differ from the background.
    static std::set<Point> drawn() {
        std::set<Point> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (px(x, y) != v_pixel_value(0)) out.insert({x, y});
        return out;
    }
    // Consecutive points with the same offsets (|u|, |v|) from the centre
    // belong to one step of a pass.
    static std::vector<Points> steps(const Points& p, int cx, int cy) {
        std::vector<Points> out;
        Point last{-1, -1};
        for (const Point& q : p) {
            Point key{std::abs(q.first - cx), std::abs(q.second - cy)};
            if (out.empty() || key != last) out.emplace_back();
            out.back().push_back(q);
            last = key;
        }
        return out;
    }

    std::vector<std::int32_t> batches_;

private:
    Points points_;
};

// ---- Point appends ------------------------------------------------------------

TEST_F(ConicTest, SymmetricAppendsLeaveOutCoincidingCopies) {
    struct Row {
        long long i, j;
        Points sym4, sym2;
    };
    const Row rows[] = {
        {0, 0, {{50, 60}}, {{50, 60}}},
        {3, 0, {{53, 60}, {47, 60}}, {{47, 60}}},
        {0, 4, {{50, 64}, {50, 56}}, {{50, 64}, {50, 56}}},
        {3, 4, {{53, 64}, {53, 56}, {47, 64}, {47, 56}}, {{47, 64}, {47, 56}}},
        {-3, 4, {{47, 64}, {47, 56}, {53, 64}, {53, 56}}, {{53, 64}, {53, 56}}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(take([&] {
                      DRAW_POINTS_SYM4(50, 60, r.i, r.j);
                      DRAW_POINTS_FLUSH();
                  }),
                  r.sym4)
            << r.i << "," << r.j;
        EXPECT_EQ(take([&] {
                      DRAW_POINTS_SYM2(50, 60, r.i, r.j);
                      DRAW_POINTS_FLUSH();
                  }),
                  r.sym2)
            << r.i << "," << r.j;
    }
}

TEST_F(ConicTest, PointsOutsideTheSixteenBitRangeAreLeftOut) {
    // 31990 + 20 lies beyond 32000: that pair is skipped, the other kept; the
    // same in y, where a 16-bit list would wrap round onto the screen.
    EXPECT_EQ(take([] {
                  DRAW_POINTS_SYM4(31990, 5, 20, 1);
                  DRAW_POINTS_FLUSH();
              }),
              (Points{{31970, 6}, {31970, 4}}));
    EXPECT_EQ(take([] {
                  DRAW_POINTS_SYM4(5, 65536 + 10, 1, 65536);
                  DRAW_POINTS_FLUSH();
              }),
              (Points{{6, 10}, {4, 10}}));
    EXPECT_TRUE(take([] {
                    DRAW_POINT_ADD(-32000, 0);
                    DRAW_POINT_ADD(0, 40000);
                    DRAW_POINTS_FLUSH();
                }).empty());
}

TEST_F(ConicTest, BatchesOfAtMost997PointsWithoutLoss) {
    // A circle of radius 200 has well over 1000 points.
    const Points p = take([] { DRAW_ELLIPSE(320, 240, 200, 200); });
    ASSERT_GT(p.size(), 1000u);
    ASSERT_GE(batches_.size(), 2u);
    for (std::size_t k = 0; k + 1 < batches_.size(); ++k) EXPECT_EQ(batches_[k], 997);
    EXPECT_LE(batches_.back(), 997);
    // Every point reached the screen, none twice.
    EXPECT_EQ(as_set(p).size(), p.size());
    EXPECT_EQ(drawn(), as_set(p));
}

TEST_F(ConicTest, PointsReplaceThePixelsInTheCurrentColour) {
    V_SET_COLOR(7);
    V_SET_DRAW_MODE(1);
    fill_all(v_pixel_value(3));
    DRAW_ELLIPSE(100, 100, 10, 6);
    EXPECT_EQ(px(110, 100), v_pixel_value(7));
    EXPECT_EQ(px(100, 94), v_pixel_value(7));
    EXPECT_EQ(px(100, 100), v_pixel_value(3));
}

// ---- Ellipses --------------------------------------------------------------------

TEST_F(ConicTest, CircleOfRadiusTenIsClosedAndDrawsEachExtremeOnce) {
    const Points p = take([] { DRAW_ELLIPSE(100, 100, 10, 10); });
    std::map<Point, int> seen;
    for (const Point& q : p) ++seen[q];
    for (const Point& e : {Point{110, 100}, Point{90, 100}, Point{100, 110}, Point{100, 90}})
        EXPECT_EQ(seen[e], 1) << e.first << "," << e.second;
    for (const auto& [q, n] : seen) EXPECT_EQ(n, 1) << q.first << "," << q.second;
    // Closed: every point has at least two 8-neighbours on the curve, and
    // each lies within a pixel of the circle.
    for (const auto& [q, n] : seen) {
        int neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && seen.count({q.first + dx, q.second + dy})) ++neighbours;
        EXPECT_GE(neighbours, 2) << q.first << "," << q.second;
        const double r = std::hypot(q.first - 100, q.second - 100);
        EXPECT_LT(std::fabs(r - 10.0), 0.75) << q.first << "," << q.second;
    }
}

// How far a point lies from the ellipse (u/a)^2 + (v/b)^2 = 1, measured
// along x or along y, whichever is shorter.
double ellipse_distance(double u, double v, double a, double b) {
    double d = 1e300;
    if (std::fabs(u) <= a) d = std::fabs(std::fabs(v) - b * std::sqrt(1 - (u / a) * (u / a)));
    if (std::fabs(v) <= b)
        d = std::min(d, std::fabs(std::fabs(u) - a * std::sqrt(1 - (v / b) * (v / b))));
    return d;
}

TEST_F(ConicTest, EllipsesOfAnySizeStayOnTheCurve) {
    struct Row {
        int x, y, a, b;
    };
    // Small ones, flat ones and huge ones whose bottom shows on the screen
    // (centre far above).  The midpoint passes stay within half a pixel.
    const Row rows[] = {{300, 200, 40, 15},
                        {300, 200, 15, 40},
                        {300, 200, 1, 1},
                        {300, 200, 100, 3},
                        {320, 240 - 40000, 50000, 40000},
                        {320, 240 - 400000, 500000, 400000}};
    for (const Row& r : rows) {
        const Points p = take([&] { DRAW_ELLIPSE(r.x, r.y, r.a, r.b); });
        ASSERT_FALSE(p.empty()) << r.a << "x" << r.b;
        for (const Point& q : p)
            ASSERT_LE(ellipse_distance(q.first - r.x, q.second - r.y, r.a, r.b), 0.5 + 1e-6)
                << r.a << "x" << r.b << " at " << q.first << "," << q.second;
    }
    EXPECT_TRUE(drawn().count({320, 240}));  // the bottom of the huge one
}

TEST_F(ConicTest, NonPositiveSemiAxesDrawNothing) {
    EXPECT_TRUE(take([] { DRAW_ELLIPSE(100, 100, 0, 10); }).empty());
    EXPECT_TRUE(take([] { DRAW_ELLIPSE(100, 100, 10, -1); }).empty());
    EXPECT_TRUE(take([] { DRAW_ELLIPSE_ARC(100, 100, 0, 10, -180, 180); }).empty());
}

TEST_F(ConicTest, EllipseStopsWhenItHasLeftTheClipAboveAndBelow) {
    // Centre far above the screen, reaching below it: the pass ends at the
    // first j with y - j above and y + j below the clip rectangle, so no
    // point below the screen is ever handed on.
    const int y = -5000, b = 5600;
    const Points p = take([&] { DRAW_ELLIPSE(320, y, 100, b); });
    ASSERT_FALSE(p.empty());
    int lowest = -1000000;
    for (const Point& q : p) lowest = std::max(lowest, q.second);
    EXPECT_EQ(lowest, kHeight - 1);
    EXPECT_FALSE(drawn().empty());

    // A clip rectangle narrower than the screen ends it earlier.
    V_SET_CLIP(0, 0, kWidth, 100);
    const Points q = take([&] { DRAW_ELLIPSE(320, y, 100, b); });
    lowest = -1000000;
    for (const Point& r : q) lowest = std::max(lowest, r.second);
    EXPECT_EQ(lowest, 99);
}

// ---- Line width and dashes --------------------------------------------------------

TEST_F(ConicTest, LineWidthRunsThePassOncePerOffset) {
    enum Kind { kEllipse, kArc, kParabola, kHyperbola };
    struct Row {
        Kind kind;
        int width;
        std::vector<int> offsets;  // in the order drawn
        int a = 20;
        int b = 12;
    };
    const Row rows[] = {
        {kEllipse, 1, {0}},         {kEllipse, 0, {0}},       {kEllipse, -3, {0}},
        {kEllipse, 2, {-1, 0}},     {kEllipse, 3, {-1, 0, 1}}, {kEllipse, 4, {-2, -1, 0, 1}},
        {kEllipse, 3, {0, 1}, 20, 1},  // b - 1 = 0 is skipped
        {kArc, 3, {-1, 0, 1}},      {kParabola, 2, {-1, 0}},  {kParabola, 3, {-1, 0, 1}, -40},
        {kHyperbola, 3, {-1, 0, 1}}, {kHyperbola, 2, {-1, 0}, -20},
    };
    auto pass = [](Kind kind, int a, int b) {
        switch (kind) {
            case kEllipse: DRAW_ELLIPSE_PASS(300, 200, a, b); break;
            case kArc: DRAW_ARC_PASS(300, 200, a, b, -100, 100); break;
            case kParabola: DRAW_PARABOLA_PASS(300, 200, a); break;
            case kHyperbola: DRAW_HYPERBOLA_PASS(300, 200, a, b); break;
        }
    };
    for (const Row& r : rows) {
        V_SET_LINE_STYLE(-1, r.width);
        const Points got = take([&] {
            switch (r.kind) {
                case kEllipse: DRAW_ELLIPSE(300, 200, r.a, r.b); break;
                case kArc: DRAW_ELLIPSE_ARC(300, 200, r.a, r.b, -100, 100); break;
                case kParabola: DRAW_PARABOLA(300, 200, r.a); break;
                case kHyperbola: DRAW_HYPERBOLA(300, 200, r.a, r.b); break;
            }
        });
        const Points want = take([&] {
            for (int k : r.offsets) pass(r.kind, r.a + k, r.b + k);
        });
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want) << "kind " << r.kind << " width " << r.width;
    }
}

TEST_F(ConicTest, DashesDrawTwoStepsAndLeaveOutTwo) {
    struct Row {
        std::function<void()> draw;
        bool vertex_first;  // parabola and hyperbola: vertex outside the pattern
    };
    const Row rows[] = {
        {[] { DRAW_ELLIPSE(300, 200, 30, 18); }, false},
        {[] { DRAW_ELLIPSE_ARC(300, 200, 30, 18, -180, 180); }, false},
        {[] { DRAW_PARABOLA(300, 200, 40); }, true},
        {[] { DRAW_HYPERBOLA(300, 200, 25, 15); }, true},
    };
    int row = 0;
    for (const Row& r : rows) {
        V_SET_LINE_STYLE(-1, 1);
        const std::vector<Points> solid = steps(take(r.draw), 300, 200);
        V_SET_LINE_STYLE(0, 1);
        const Points dashed = take(r.draw);
        Points want;
        for (std::size_t k = 0; k < solid.size(); ++k) {
            const bool on = r.vertex_first ? (k == 0 || (k & 2) == 0) : (k & 2) == 0;
            if (on) want.insert(want.end(), solid[k].begin(), solid[k].end());
        }
        ASSERT_GT(solid.size(), 8u) << "row " << row;
        EXPECT_EQ(dashed, want) << "row " << row;
        ++row;
    }
}

// ---- Arcs ----------------------------------------------------------------------------

TEST(ArcContains, AnglesCountFromStraightBelow) {
    struct Row {
        long long du, dv;
        float a1, a2;
        bool in;
    };
    const Row rows[] = {
        {0, 5, -45, 45, true},     {5, 5, -45, 45, true},    {5, 4, -45, 45, false},
        {0, -5, -45, 45, false},   {5, 0, 80, 100, true},    {-5, 0, -100, -80, true},
        {0, -5, 135, 225, true},   {0, -5, -190, -170, true}, {1, -5, 135, 225, true},
        {-1, -5, 135, 225, true},  {0, 5, 135, 225, false},  {0, 5, 350, 370, true},
        {3, 3, 45, 45, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DRAW_ARC_CONTAINS(r.du, r.dv, r.a1, r.a2), r.in)
            << r.du << "," << r.dv << " in " << r.a1 << ".." << r.a2;
}

TEST_F(ConicTest, ArcWindowsPickTheirQuarter) {
    const Points full = take([] { DRAW_ELLIPSE_ARC(300, 200, 40, 30, -180, 180); });
    ASSERT_FALSE(full.empty());
    // The whole arc: every point once, closed round the ellipse.
    EXPECT_EQ(as_set(full).size(), full.size());
    for (const Point& q : full)
        ASSERT_LE(ellipse_distance(q.first - 300, q.second - 200, 40, 30), 0.5 + 1e-6);
    for (const Point& e : {Point{340, 200}, Point{260, 200}, Point{300, 230}, Point{300, 170}})
        EXPECT_EQ(as_set(full).count(e), 1u);

    struct Row {
        float a1, a2;
        std::function<bool(int u, int v)> in;
    };
    const Row rows[] = {
        {-45, 45, [](int u, int v) { return v > 0 && std::abs(u) <= v; }},          // lower
        {135, 225, [](int u, int v) { return v < 0 && std::abs(u) <= -v; }},        // upper
        {45, 135, [](int u, int v) { return u > 0 && std::abs(v) <= u; }},          // right
    };
    for (const Row& r : rows) {
        const Points arc = take([&] { DRAW_ELLIPSE_ARC(300, 200, 40, 30, r.a1, r.a2); });
        std::set<Point> want;
        for (const Point& q : full)
            if (r.in(q.first - 300, q.second - 200)) want.insert(q);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(as_set(arc), want) << r.a1 << ".." << r.a2;
    }
}

TEST_F(ConicTest, LargeArcsStayOnTheCurve) {
    // Semi-axes of thousands of pixels: 2 a^2 b passes 2^31.
    const Points p = take([] { DRAW_ELLIPSE_ARC(0, 0, 3000, 2000, -180, 180); });
    ASSERT_FALSE(p.empty());
    for (const Point& q : p) ASSERT_LE(ellipse_distance(q.first, q.second, 3000, 2000), 0.5 + 1e-6);
    EXPECT_EQ(as_set(p).count({3000, 0}), 1u);
    EXPECT_EQ(as_set(p).count({0, -2000}), 1u);
    EXPECT_TRUE(take([] { DRAW_ELLIPSE_ARC(0, 0, kConicArcAxisLimit + 1, 10, -180, 180); }).empty());
}

// ---- Parabolas and hyperbolas ----------------------------------------------------------

TEST_F(ConicTest, ParabolaOpensTowardsTheSignOfP) {
    for (int p : {100, -100, 7}) {
        const Points pts = take([&] { DRAW_PARABOLA(320, 300, p); });
        ASSERT_GT(pts.size(), 20u) << p;
        EXPECT_EQ(pts.front(), (Point{320, 300})) << "the vertex first";
        const double P = std::abs(p);
        for (const Point& q : pts) {
            const double u = (q.first - 320) * (p > 0 ? 1 : -1);
            const double v = q.second - 300;
            ASSERT_GE(u, 0) << p;
            // Within a pixel of the curve in x or in y.
            const bool near = std::fabs(u - v * v / P) <= 1.0 ||
                              std::fabs(std::fabs(v) - std::sqrt(P * u)) <= 1.0;
            ASSERT_TRUE(near) << p << " at " << q.first << "," << q.second;
            ASSERT_TRUE(q.first >= 0 && q.first < kWidth) << "ends at the side of the clip";
        }
    }
    // The example curve reaches y offsets of about +-sqrt(100 u).
    const std::set<Point> s = as_set(take([] { DRAW_PARABOLA(200, 300, 100); }));
    EXPECT_TRUE(s.count({300, 200}) && s.count({300, 400}));
}

TEST_F(ConicTest, HyperbolaBranchesOpenAwayFromTheCentre) {
    struct Row {
        int x, a, b;
    };
    // The vertex (x - a, 240) near the middle of the screen.
    const Row rows[] = {{320, 30, 20},  {320, -30, 20},          {320, 5, 60},
                        {320, -80, 3},  {320 + 20000, 20000, 15000}, {320 - 30000, -30000, 90000}};
    for (const Row& r : rows) {
        const Points pts = take([&] { DRAW_HYPERBOLA(r.x, 240, r.a, r.b); });
        ASSERT_GT(pts.size(), 20u) << r.a;
        EXPECT_EQ(pts.front(), (Point{r.x - r.a, 240})) << "the vertex first";
        const double a = r.a, b = r.b;
        for (const Point& q : pts) {
            const double u = q.first - r.x, v = q.second - 240;
            ASSERT_TRUE(r.a > 0 ? u <= -r.a : u >= -r.a) << r.a << " at " << q.first;
            // Within half a pixel of the branch along x or along y.
            const double along_x = std::fabs(std::fabs(u) - std::fabs(a) * std::sqrt(1 + (v / b) * (v / b)));
            const double along_y = std::fabs(std::fabs(v) - std::fabs(b) * std::sqrt((u / a) * (u / a) - 1));
            ASSERT_LE(std::min(along_x, along_y), 0.5 + 1e-6)
                << r.a << "," << r.b << " at " << q.first << "," << q.second;
            ASSERT_TRUE(q.first >= 0 && q.first < kWidth) << "ends at the side of the clip";
        }
    }
}

TEST_F(ConicTest, HyperbolaWithZeroAIsAVerticalLine) {
    V_SET_CLIP(0, 0, kWidth, kHeight);
    take([] { DRAW_HYPERBOLA(123, 240, 0, 50); });
    std::set<Point> want;
    for (int y = 0; y < kHeight; ++y) want.insert({123, y});
    EXPECT_EQ(drawn(), want);
}

TEST_F(ConicTest, DegenerateParabolaAndHyperbolaEndAtTheClip) {
    // p = 0 and b = 0 have no end of their own: they run along the axis to
    // the side of the clip rectangle.
    for (auto draw : std::vector<std::function<void()>>{
             [] { DRAW_PARABOLA(320, 240, 0); },
             [] { DRAW_HYPERBOLA(320, 240, 10, 0); }, [] { DRAW_HYPERBOLA(320, 240, -10, 0); }}) {
        const Points p = take(draw);
        ASSERT_FALSE(p.empty());
        for (const Point& q : p) {
            EXPECT_LE(std::abs(q.second - 240), 1);
            EXPECT_TRUE(q.first >= 0 && q.first < kWidth);
        }
    }
    // A width of 2 runs the pass with p - 1 = 0 as well.
    V_SET_LINE_STYLE(-1, 2);
    EXPECT_FALSE(take([] { DRAW_PARABOLA(320, 240, 1); }).empty());
    V_SET_LINE_STYLE(-1, 3);
    EXPECT_FALSE(take([] { DRAW_HYPERBOLA(320, 240, 20, 1); }).empty());
}

TEST_F(ConicTest, CurvesInAViewportStopAtItsClipNotTheWindows) {
    // The stop tests work in drawing coordinates: with the clip rectangle
    // remembered in window pixels of a viewport at (200, 150), a parabola
    // whose vertex lies below the viewport is drawn up to its top row.
    v_set_current_viewport(2, PixelRect{200, 150, 200, 150});
    v_set_clip_window(PixelRect{200, 150, 200, 150});
    take([] { DRAW_PARABOLA(190, 200, -300); });
    const std::set<Point> d = drawn();
    auto row_has = [&](int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            if (d.count({200 + x, 150 + y})) return true;
        return false;
    };
    EXPECT_TRUE(row_has(149, 180, 183));  // v = 51: u = -8.7
    EXPECT_TRUE(row_has(100, 155, 159));  // v = 100: u = -33.3
    EXPECT_TRUE(row_has(0, 54, 60));      // v = 200: u = -133.3
    for (const Point& q : d)
        EXPECT_TRUE(q.first >= 200 && q.first < 400 && q.second >= 150 && q.second < 300);
}

}  // namespace
}  // namespace drav
