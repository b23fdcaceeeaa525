// Shapes of the 3-D library: circle and arc points, rectangles, triangles,
// arrows and sphere outlines.
#include "ui/v3shapes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ui/v3lib.h"
#include "v3_fixture.h"

namespace drav {
namespace {

using testing_support::V3Test;
using Vec = std::array<float, 3>;

// Checks the shape functions at two levels. The point generators are measured directly: radius,
// distance from the plane and angle between neighbours, in flat lists of x, y, z triples. The
// drawn shapes are compared with the same shape built from worked-out corners through V3_POLYLINE,
// V3_FILL_POLYGON or V3_TEXT, with the window cleared between the two drawings. Some tests also
// read the point buffers that the drawing calls leave in v3_state(). The generator tests need no
// window, while the drawing tests run in the fixture and call use_screen first.
Vec point(const std::vector<float>& list, std::size_t k) { return {list[3 * k], list[3 * k + 1], list[3 * k + 2]}; }
// For the buffers in v3_state(), which are read in place as spans.
Vec point(std::span<const float> list, std::size_t k) { return {list[3 * k], list[3 * k + 1], list[3 * k + 2]}; }
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot3(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float norm3(const Vec& a) { return std::sqrt(dot3(a, a)); }
// The angle between two directions, degrees.
float angle_between(const Vec& a, const Vec& b) {
    // Rounding can push the cosine of nearly parallel vectors just past 1, where acos gives NaN,
    // hence the clamp. Neither vector may have length zero.
    const double c = dot3(a, b) / (static_cast<double>(norm3(a)) * norm3(b));
    return static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / 3.14159265358979);
}
// Compares coordinate by coordinate, so the tolerance bounds each difference and not the distance
// between the points.
bool near3(const Vec& a, const Vec& b, float tolerance = 1e-5f) {
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
           std::fabs(a[2] - b[2]) <= tolerance;
}

TEST(V3Segments, HeldToFourToSixty) {
    // No fixture resets the state here, so the test does it before and after; a segment count left
    // at 4 or 30 would otherwise reach later tests.
    v3_reset();
    EXPECT_EQ(v3_state().segments, 60);
    const std::int32_t rows[][2] = {{2, 4}, {100, 60}, {30, 30}, {-5, 4}, {4, 4}, {60, 60}};
    for (const auto& r : rows) {
        V3_SET_SEGMENTS(r[0]);
        EXPECT_EQ(v3_state().segments, r[1]) << r[0];
    }
    v3_reset();
}

TEST(V3CirclePoints, SixtyOneArePointsSixDegreesApart) {
    // A slanted normal whose length is not 1, so a missing normalisation or a mix-up of axes shows
    // in the radius or the plane check.
    const Vec c = {1, -1, 2}, n = {1, 2, 3};
    // 61 points make 60 steps of 360 / 60 = 6 degrees, and the last point closes the circle on the
    // first.
    std::vector<float> list(3 * 61);
    V3_CIRCLE_POINTS(c, n, 2.0f, list, 61);
    const Vec first = minus(point(list, 0), c);
    EXPECT_NEAR(first[2], 0.0f, 1e-6f) << "e1 lies parallel to the xy plane";
    for (std::size_t k = 0; k < 61; ++k) {
        const Vec d = minus(point(list, k), c);
        ASSERT_NEAR(norm3(d), 2.0f, 1e-5f) << k;
        ASSERT_NEAR(dot3(d, n), 0.0f, 1e-4f) << k;
        if (k > 0) {
            ASSERT_NEAR(angle_between(minus(point(list, k - 1), c), d), 6.0f, 1e-2f) << k;
        }
    }
    EXPECT_TRUE(near3(point(list, 60), point(list, 0)));
    // Turning from e1 towards e2 = n x e1 / |n| (counter-clockwise about n).
    const Vec second = minus(point(list, 1), c);
    // The cross product of two neighbouring radii points along n when the circle runs
    // counter-clockwise, so its dot product with n must be positive.
    const Vec turn = {first[1] * second[2] - first[2] * second[1], first[2] * second[0] - first[0] * second[2],
                      first[0] * second[1] - first[1] * second[0]};
    EXPECT_GT(dot3(turn, n), 0.0f);
}

TEST(V3CirclePoints, DegenerateCallsSetTheirPointsToZero) {
    struct Row {
        Vec normal;
        std::int32_t count;
        std::size_t zeroed;
    };
    // Fewer than 3 points or a zero normal gives no circle. The points asked for are still
    // cleared: count 5 clears 5, -3 clears none, and 50 is cut to the 8 that fit.
    const Row rows[] = {{{0, 0, 1}, 2, 2}, {{0, 0, 0}, 5, 5}, {{0, 0, 1}, 0, 0}, {{0, 0, 1}, -3, 0},
                        {{0, 0, 0}, 50, 8}};  // only the points the list holds
    for (const Row& r : rows) {
        // The 7 marks untouched elements, so both missing zeros and writes past the expected
        // points are found.
        std::vector<float> list(3 * 8, 7.0f);
        V3_CIRCLE_POINTS(Vec{1, 2, 3}, r.normal, 1.0f, list, r.count);
        for (std::size_t k = 0; k < list.size(); ++k)
            ASSERT_EQ(list[k], k < 3 * r.zeroed ? 0.0f : 7.0f) << r.count << " at " << k;
    }
    // A list shorter than count gets its own points of that circle.
    std::vector<float> small(3 * 10), full(3 * 61);
    // count still sets the step, 6 degrees, and the list just ends early: it holds the first 10 of
    // the 61 points, not a coarser circle.
    V3_CIRCLE_POINTS(Vec{0, 0, 0}, Vec{0, 1, 0}, 1.0f, small, 61);
    V3_CIRCLE_POINTS(Vec{0, 0, 0}, Vec{0, 1, 0}, 1.0f, full, 61);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), full.begin()));
}

TEST(V3ArcPoints, CountsAndAnglesFromTheReference) {
    struct Row {
        float start, end;
        std::int32_t produced;
        float first_angle;  // from ref, counter-clockwise about +z
        float step;
    };
    // Equal angles mean a full turn, and an end below the start runs on through 360: 90 to 0 spans
    // 270 degrees, 45 steps and 46 points. From 350 to 10 the 20 degrees are divided into 3 steps
    // of 6.67, so the end is met exactly. One degree is too short for a step and produces nothing.
    const Row rows[] = {
        {0, 0, 61, 0, 6},      {30, 30, 61, 30, 6},   {0, 90, 16, 0, 6},   {0, 1, 0, 0, 0},
        {-90, 90, 31, 270, 6}, {350, 10, 4, 350, 20.0f / 3}, {90, 0, 46, 90, 6},
    };
    const Vec c = {0, 0, 0}, z = {0, 0, 1};
    const Vec ref = {1, 0, 5};  // its part perpendicular to the normal: +x
    for (const Row& r : rows) {
        std::vector<float> list(3 * 61, 9.0f);
        std::int32_t produced = -1;
        V3_ARC_POINTS(c, z, ref, r.start, r.end, 2.0f, list, 61, produced);
        ASSERT_EQ(produced, r.produced) << r.start << ".." << r.end;
        for (std::int32_t k = 0; k < produced; ++k) {
            const float a = (r.first_angle + r.step * static_cast<float>(k)) * 3.14159265f / 180.0f;
            ASSERT_TRUE(near3(point(list, static_cast<std::size_t>(k)), Vec{2 * std::cos(a), 2 * std::sin(a), 0}, 1e-4f))
                << r.start << ".." << r.end << " point " << k;
        }
    }
    // The half circle from -90 to 90 is centred on the direction of ref.
    std::vector<float> list(3 * 61);
    std::int32_t produced = 0;
    V3_ARC_POINTS(Vec{1, 1, 1}, Vec{0, 1, 0}, Vec{0, 0, 1}, -90, 90, 1.0f, list, 61, produced);
    ASSERT_EQ(produced, 31);
    // Point 15 is the middle of 31 and lies at -90 + 15 x 6 = 0 degrees, straight along ref:
    // (1,1,1) + (0,0,1).
    EXPECT_TRUE(near3(point(list, 15), Vec{1, 1, 2}, 1e-5f));

    // About a normal along -z the arc runs the other way round.
    V3_ARC_POINTS(c, Vec{0, 0, -1}, Vec{1, 0, 0}, 0, 90, 1.0f, list, 61, produced);
    ASSERT_EQ(produced, 16);
    // Counter-clockwise about -z is clockwise as seen from +z, so 90 degrees from +x ends at -y.
    EXPECT_TRUE(near3(point(list, 15), Vec{0, -1, 0}, 1e-5f));
}

TEST(V3ArcPoints, DegenerateCallsProduceNothing) {
    struct Row {
        Vec normal;
        std::int32_t count;
    };
    for (const Row r : {Row{{0, 0, 0}, 10}, Row{{0, 0, 1}, 2}, Row{{0, 0, 1}, -1}}) {
        std::vector<float> list(3 * 10, 7.0f);
        // Starts at 99 so that the 0 has to be written by the call, also when it returns early.
        std::int32_t produced = 99;
        V3_ARC_POINTS(Vec{1, 2, 3}, r.normal, Vec{1, 0, 0}, 0, 90, 1.0f, list, r.count, produced);
        EXPECT_EQ(produced, 0) << r.count;
        for (std::size_t k = 0; k < list.size(); ++k)
            ASSERT_EQ(list[k], k < 3 * static_cast<std::size_t>(std::max(r.count, 0)) ? 0.0f : 7.0f);
    }
    // count is held to the list: 10 points of a full circle.
    std::vector<float> list(3 * 10);
    std::int32_t produced = 0;
    V3_ARC_POINTS(Vec{0, 0, 0}, Vec{0, 0, 1}, Vec{1, 0, 0}, 0, 0, 1.0f, list, 61, produced);
    EXPECT_EQ(produced, 10);
    // Here the short list does change the step: 10 points make 9 steps of 40 degrees and the last
    // one still closes the circle. V3_CIRCLE_POINTS keeps its step and is cut off instead.
    EXPECT_TRUE(near3(point(list, 9), point(list, 0)));
}

// ---- Drawn shapes ---------------------------------------------------------------------

TEST_F(V3Test, ArcThroughThreePointsIsTheShorterArc) {
    use_screen();
    // The two outer points give directions alone: they lie 2 and 3 from the centre, but the arc
    // keeps the radius 0.5.
    V3_ARC_3P(Vec{0, 0, 0}, Vec{2, 0, 0}, Vec{0, 3, 0}, 0.5f);
    const auto drawn = snapshot();
    EXPECT_GT(changed_pixels(), 0);
    // The drawing call leaves its points in this buffer. A quarter turn is 90 / 6 = 15 steps, so
    // the end of the arc is point 15.
    const std::span<const float> buffer = v3_state().circle;
    EXPECT_TRUE(near3(point(buffer, 0), Vec{0.5f, 0, 0}));
    EXPECT_TRUE(near3(point(buffer, 15), Vec{0, 0.5f, 0}));
    clear_screen();
    V3_ARC(Vec{0, 0, 0}, Vec{0, 0, 1}, Vec{1, 0, 0}, 0, 90, 0.5f);
    EXPECT_EQ(drawn, snapshot());

    // Opposite directions (no plane) and a zero normal draw nothing.
    clear_screen();
    // Opposite directions are parallel, so their cross product is zero and gives no normal for the
    // arc.
    V3_ARC_3P(Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{-2, 0, 0}, 0.5f);
    V3_ARC(Vec{0, 0, 0}, Vec{0, 0, 0}, Vec{1, 0, 0}, 0, 90, 0.5f);
    EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(V3Test, CircleUsesTheSegments) {
    use_screen();
    V3_SET_SEGMENTS(4);
    V3_CIRCLE(Vec{0, 0, 0}, Vec{0, 0, 1}, 0.5f);
    const auto drawn = snapshot();
    clear_screen();
    // Four segments need five points, the first one repeated to close the outline; they lie on the
    // axes at 0, 90, 180 and 270 degrees.
    const std::vector<float> square = {0.5f, 0, 0, 0, 0.5f, 0, -0.5f, 0, 0, 0, -0.5f, 0, 0.5f, 0, 0};
    V3_POLYLINE(square, 5);
    EXPECT_EQ(drawn, snapshot());
}

TEST_F(V3Test, RectanglesAndTrianglesAroundTheirCentre) {
    use_screen();
    // along has length 2 on purpose: its direction counts, not its length. With sizes 0.2 and 0.4
    // the shape reaches 0.1 to either side and 0.2 forwards and back, so x runs from -0.1 to 0.3
    // and y from 0.1 to 0.3.
    const Vec c = {0.1f, 0.2f, 0}, normal = {0, 0, 1}, along = {2, 0, 0};
    struct Row {
        bool triangle;
        std::int32_t fill;
        std::vector<float> corners;  // as drawn: polygon, or closed outline
    };
    const Row rows[] = {
        {false, 1, {0.3f, 0.1f, 0, 0.3f, 0.3f, 0, -0.1f, 0.3f, 0, -0.1f, 0.1f, 0}},
        {false, 0, {0.3f, 0.1f, 0, 0.3f, 0.3f, 0, -0.1f, 0.3f, 0, -0.1f, 0.1f, 0, 0.3f, 0.1f, 0}},
        {true, 1, {0.3f, 0.2f, 0, -0.1f, 0.3f, 0, -0.1f, 0.1f, 0}},
        {true, 0, {0.3f, 0.2f, 0, -0.1f, 0.3f, 0, -0.1f, 0.1f, 0, 0.3f, 0.2f, 0}},
    };
    for (const Row& r : rows) {
        clear_screen();
        if (r.triangle)
            V3_TRIANGLE_DRAW(c, normal, along, 0.2f, 0.4f, r.fill);
        else
            V3_RECT_DRAW(c, normal, along, 0.2f, 0.4f, r.fill);
        const auto drawn = snapshot();
        // Without this check two empty windows would count as equal.
        ASSERT_GT(changed_pixels(), 0);
        clear_screen();
        // Outlines list their first corner again at the end, so n is one higher for them: 5 for
        // the rectangle and 4 for the triangle.
        const auto n = static_cast<std::int32_t>(r.corners.size() / 3);
        if (r.fill != 0)
            V3_FILL_POLYGON(r.corners, n);
        else
            V3_POLYLINE(r.corners, n);
        EXPECT_EQ(drawn, snapshot()) << (r.triangle ? "triangle" : "rectangle") << " fill " << r.fill;
    }
    // The wrappers pass their fill flag.
    clear_screen();
    V3_RECT_FILL(c, normal, along, 0.2f, 0.4f);
    const auto filled = snapshot();
    clear_screen();
    V3_RECT_DRAW(c, normal, along, 0.2f, 0.4f, 1);
    EXPECT_EQ(filled, snapshot());
    clear_screen();
    V3_TRIANGLE(c, normal, along, 0.2f, 0.4f);
    const auto outline = snapshot();
    clear_screen();
    V3_TRIANGLE_DRAW(c, normal, along, 0.2f, 0.4f, 0);
    EXPECT_EQ(outline, snapshot());
    // A zero normal or direction draws nothing.
    clear_screen();
    // The plane needs a normal and the shape a direction in it; if either is zero its corners
    // cannot be placed, and the call returns without drawing.
    V3_RECT_FILL(c, Vec{0, 0, 0}, along, 0.2f, 0.4f);
    V3_TRIANGLE(c, normal, Vec{0, 0, 0}, 0.2f, 0.4f);
    EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(V3Test, ArrowHasAShaftThreeWidthsShortAndAHeadToTheTip) {
    use_screen();
    V3_ARROW(Vec{-0.4f, 0.013f, 0}, Vec{0.6f, 0.013f, 0}, 0.1f);
    const auto drawn = snapshot();
    ASSERT_GT(changed_pixels(), 0);
    clear_screen();
    // Shaft from -0.4 to 0.3 (1 - 3 x 0.1 long), 0.1 wide; head 0.2 wide
    // from 0.3 to the tip at 0.6; both facing the viewer (+z).
    const std::vector<float> shaft = {0.3f, -0.037f, 0, 0.3f, 0.063f, 0, -0.4f, 0.063f, 0, -0.4f, -0.037f, 0};
    // The tip comes first, then the two base corners at 0.013 + 0.1 and 0.013 - 0.1; the head is
    // twice as wide as the shaft.
    const std::vector<float> head = {0.6f, 0.013f, 0, 0.3f, 0.113f, 0, 0.3f, -0.087f, 0};
    V3_FILL_POLYGON(shaft, 4);
    V3_FILL_POLYGON(head, 3);
    EXPECT_EQ(drawn, snapshot());

    // Nothing for a zero-length arrow or a matrix whose third row is zero.
    clear_screen();
    V3_ARROW(Vec{0.2f, 0.2f, 0}, Vec{0.2f, 0.2f, 0}, 0.1f);
    V3_LABELLED_ARROW(Vec{0.2f, 0.2f, 0}, Vec{0.2f, 0.2f, 0}, 0.1f, "X");
    V3Matrix flat = V3State::identity();
    // Element 10 is (3,3), the one nonzero value in the third row of the identity. Without that
    // row there is no direction to the viewer, so shapes that turn to face the viewer cannot be
    // placed.
    flat[10] = 0;
    SETMAT(flat);
    V3_ARROW(Vec{-0.5f, 0, 0}, Vec{0.5f, 0, 0}, 0.1f);
    V3_LABELLED_ARROW(Vec{-0.5f, 0, 0}, Vec{0.5f, 0, 0}, 0.1f, "X");
    V3_ROTATION_ARROW(Vec{0, 0, 0}, Vec{1, 0, 0}, 0.5f);
    V3_SPHERE_OUTLINE(Vec{0, 0, 0}, 0.5f, 9, 0, -1);
    EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(V3Test, LabelledArrowPlacesItsTextBeyondTheTip) {
    use_screen();
    struct Row {
        Vec a, b;
        std::int32_t hjust, vjust;
    };
    // The main direction on the screen picks the justification: hjust is 1 for an arrow to the
    // left and vjust is 1 for one pointing up; the rest are -1. The small sideways parts make sure
    // that the larger component decides.
    const Row rows[] = {
        {{0.5f, 0, 0}, {-0.5f, 0.1f, 0}, 1, -1},   // pointing left: text ends at the anchor
        {{-0.5f, 0, 0}, {0.5f, -0.1f, 0}, -1, -1},  // right
        {{0, -0.5f, 0}, {0.05f, 0.5f, 0}, -1, 1},   // up on the screen
        {{0, 0.5f, 0}, {-0.05f, -0.5f, 0}, -1, -1}, // down
    };
    for (const Row& r : rows) {
        clear_screen();
        V3_ARROW(r.a, r.b, 0.05f);
        const auto bare = snapshot();
        clear_screen();
        V3_LABELLED_ARROW(r.a, r.b, 0.05f, "   ");
        EXPECT_EQ(bare, snapshot()) << "a blank text: no label";
        clear_screen();
        // The trailing blanks must be cut off: the expected drawing below uses "Qx", and blanks
        // would shift a text that ends at its anchor.
        V3_LABELLED_ARROW(r.a, r.b, 0.05f, "Qx  ");
        const auto labelled = snapshot();
        clear_screen();
        V3_ARROW(r.a, r.b, 0.05f);
        const Vec d = minus(r.b, r.a);
        // The anchor lies 2.5 widths past the tip along the arrow, 0.125 here. For the first row d
        // is about 1.005 long, so k is about 0.124 and the anchor about (-0.624, 0.112).
        const float k = 0.05f * 2.5f / norm3(d);
        V3_TEXT(r.b[0] + k * d[0], r.b[1] + k * d[1], r.b[2] + k * d[2], "Qx", r.hjust, r.vjust);
        EXPECT_EQ(labelled, snapshot()) << r.hjust << "," << r.vjust;
    }
}

TEST_F(V3Test, RotationArrowHas28PointsWithTheGapAwayFromTheViewer) {
    use_screen();
    const Vec c = {0.1f, 0, 0};
    // The axis has length 2, but the circle keeps the radius 0.5 passed in.
    V3_ROTATION_ARROW(c, Vec{2, 0, 0}, 0.5f);
    EXPECT_GT(changed_pixels(), 0);
    // The call leaves its points in this buffer. 28 points make 27 steps of 10 degrees, an arc of
    // 270 with a gap of 90.
    const std::span<const float> pts = v3_state().arrow;
    for (std::size_t k = 0; k < 28; ++k) {
        const Vec d = minus(point(pts, k), c);
        ASSERT_NEAR(norm3(d), 0.5f, 1e-5f);
        ASSERT_NEAR(d[0], 0.0f, 1e-6f) << "in the plane normal to the axis";
        if (k > 0) {
            ASSERT_NEAR(angle_between(minus(point(pts, k - 1), c), d), 10.0f, 1e-2f);
        }
    }
    // The viewer looks along -z: the points nearest it (largest z) are the
    // middle two; the ends lie 135 degrees round on either side.
    const float z13 = point(pts, 13)[2], z14 = point(pts, 14)[2];
    EXPECT_NEAR(z13, z14, 1e-5f);
    // With an even number of points none faces the viewer exactly; 13 and 14 lie 5 degrees to
    // either side of that direction.
    EXPECT_NEAR(z13, 0.5f * std::cos(5.0f * 3.14159265f / 180.0f), 1e-5f);
    // From the middle to an end is half of 270, 135 degrees, so z is about -0.354 there, behind
    // the centre.
    EXPECT_NEAR(point(pts, 0)[2], 0.5f * std::cos(135.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_NEAR(point(pts, 27)[2], point(pts, 0)[2], 1e-5f);

    clear_screen();
    V3_ROTATION_ARROW(c, Vec{0, 0, 0}, 0.5f);
    EXPECT_EQ(changed_pixels(), 0);
}

TEST_F(V3Test, SphereOutlineDrawsTheBackHalfInItsOwnPen) {
    use_screen();
    V3Matrix m{};
    V3_VIEW_MATRIX(0, 0, 60, 0, m);  // the viewer above and in front (-y)
    SETMAT(m);
    V_SET_COLOR(5);
    V_SET_LINE_STYLE(-1, 1);
    V3_SPHERE_OUTLINE(Vec{0, 0, 0}, 0.5f, 9, 3, 0);
    // Both points lie on the sphere's circle in the plane z = 0. At inclination 60 the front one
    // maps to y' = -0.25, row 299, and the back one to y' = 0.25, row 179, so the two pens are
    // found at separate pixels.
    const auto front = device(Vec{0, -0.5f, 0});
    const auto back = device(Vec{0, 0.5f, 0});
    EXPECT_EQ(px(front[0], front[1]), v_pixel_value(5));
    EXPECT_EQ(px(back[0], back[1]), v_pixel_value(9));
    // The outline as the viewer sees it: a circle of radius 0.5 round the
    // image of the centre, here its top.
    const auto top = device(Vec{0, 0.25f, 0.4330127f});
    // y' = 0.25 x cos 60 + 0.433 x sin 60 = 0.5, which gives row 239 - 120 = 119. Its depth
    // towards the viewer is 0, so it lies on the rim between the front and back halves.
    EXPECT_EQ(top, (std::array<std::int32_t, 2>{320, 119}));
    EXPECT_EQ(px(top[0], top[1]), v_pixel_value(5));
    // The pen is restored.
    EXPECT_EQ(V_GET_COLOR(), 5);
    EXPECT_EQ(V_GET_LINE_STYLE(), -1);
    EXPECT_EQ(V_GET_LINE_WIDTH(), 1);
    // The stack of saved viewports must be empty again; an entry left over would show that saving
    // and restoring the pen did not balance.
    EXPECT_EQ(viewport_table().depth, 0);

    // Width 0 keeps the present line style for the back half.
    clear_screen();
    V_SET_LINE_STYLE(-1, 2);
    V3_SPHERE_OUTLINE(Vec{0, 0, 0}, 0.5f, 9, 0, 0);
    EXPECT_EQ(px(back[0], back[1]), v_pixel_value(9));
    // Width 2 was set just before the call, so this shows that the present width is kept
    // afterwards; the back half still took colour 9.
    EXPECT_EQ(V_GET_LINE_WIDTH(), 2);
}

}  // namespace
}  // namespace drav
