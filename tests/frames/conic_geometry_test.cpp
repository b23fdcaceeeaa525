// The constant-2-theta conic: its classification and parameters, checked
// against the detector geometry routines, and its drawing.
#include "frames/conic_geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "display/cursor_conic.h"
#include "display/display_state.h"
#include "frames/detgeo.h"
#include "frames/chi_geometry.h"
#include "ui/conics.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

// The odd start values mark fields that the conversion leaves unwritten; the line test relies on
// finding -7 again.
struct Conic {
    std::int32_t kind = -1, cx = -7, cy = -7, a = -7, b = -7;
};

// The record takes the swing twice: its size in swing and the signed value in angles[0]. A
// mirrored case such as -30 differs from 30 only through angles[0].
ConicGeometry geometry(float swing, float distance, float centre_x = 1000.0F,
                       float centre_y = 1000.0F) {
    ConicGeometry g;
    g.swing = std::fabs(swing);
    g.distance = distance;
    g.centre_x = centre_x;
    g.centre_y = centre_y;
    g.angles = {swing, 0.0F, 0.0F, 0.0F};
    return g;
}

Conic conic(const ConicGeometry& g, float two_theta) {
    Conic c;
    conic_from_two_theta(g, two_theta, c.kind, c.cx, c.cy, c.a, c.b);
    return c;
}

// One row of the table: the inputs, then the expected kind and integer parameters. For a parabola
// cx is the vertex and b is 0; for the other kinds cx is the centre.
struct Case {
    float two_theta, swing, distance;
    std::int32_t kind, cx, cy, a, b;
};

// Centre (1000, 1000); D in pixels.
const Case kCases[] = {
    {20, 0, 1000, 1, 1000, 1000, 364, 364},     {-20, 0, 1000, 1, 1000, 1000, 364, 364},
    {20, 0, 500, 1, 1000, 1000, 182, 182},      {30, 30, 1000, 2, 1866, 1000, 866, 707},
    {30, 30, 500, 2, 1433, 1000, 433, 354},     {10, 45, 500, 2, 1532, 1000, 182, 127},
    {150, 170, 1000, 2, 762, 1000, 602, 589},   {60, 30, 1000, 3, 423, 1000, 3464, 0},
    {60, -30, 1000, 3, 1577, 1000, -3464, 0},   {120, 150, 1000, 3, 1577, 1000, -3464, 0},
    {70, 30, 1000, 4, -2255, 1000, -2416, 2576}, {70, -30, 1000, 4, 4255, 1000, 2416, 2576},
    {70, -30, 500, 4, 2628, 1000, 1208, 1288},  {30, 100, 1000, 4, 1778, 1000, -1970, 1066},
};

// Along the centre row the cone meets the detector at D tan(swing - 2-theta) and D tan(swing +
// 2-theta). For 30, 30 and D 1000 these are 0 and 1732, so the ellipse has its centre at 1000 +
// 866 and a = 866. A swing of 0 gives the circle radius directly: 1000 tan 20 = 364.
TEST(ConicFromTwoTheta, TableOfConics) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(std::to_string(k.two_theta) + " / " + std::to_string(k.swing) + " / " +
                     std::to_string(k.distance));
        const Conic c = conic(geometry(k.swing, k.distance), k.two_theta);
        EXPECT_EQ(c.kind, k.kind);
        EXPECT_EQ(c.cx, k.cx);
        EXPECT_EQ(c.cy, k.cy);
        EXPECT_EQ(c.a, k.a);
        EXPECT_EQ(c.b, k.b);
    }
}

TEST(ConicFromTwoTheta, LineWritesOnlyKindAndColumn) {
    // The line lies D / tan(swing) from the centre: 1000 - 1732 = -732 for a swing of 30, and
    // mirrored at 2732 for -30.
    for (const auto& [swing, column] : {std::pair{30.0F, -732}, std::pair{-30.0F, 2732}}) {
        // 90.005 is not exactly 90, so this also checks that the line kind has some tolerance.
        const Conic c = conic(geometry(swing, 1000), 90.005F);
        EXPECT_EQ(c.kind, kConicLine);
        EXPECT_EQ(c.cx, column);
        EXPECT_EQ(c.cy, -7);
        EXPECT_EQ(c.a, -7);
        EXPECT_EQ(c.b, -7);
    }
    // A swing of exactly 0 or 180 puts the line at infinity: the column
    // saturates and nothing fails.
    for (float swing : {0.0F, 180.0F}) {
        const Conic c = conic(geometry(swing, 1000), 90.0F);
        EXPECT_EQ(c.kind, kConicLine);
        // The comparison with INT32_MIN must come before abs, because the absolute value of
        // INT32_MIN does not fit in an int.
        EXPECT_TRUE(c.cx == INT32_MIN || c.cx == INT32_MAX || std::abs(c.cx) > 1000000) << c.cx;
    }
}

TEST(ConicFromTwoTheta, ClassificationAtTheThresholds) {
    // With a swing of 30 the parabola belongs to a 2-theta of 60. Being 0.005 degrees off still
    // counts as a parabola, while 0.02 degrees off on either side gives an ellipse or a hyperbola.
    EXPECT_EQ(conic(geometry(30, 1000), 59.995F).kind, kConicParabola);
    EXPECT_EQ(conic(geometry(30, 1000), 59.98F).kind, kConicEllipse);
    EXPECT_EQ(conic(geometry(30, 1000), 60.02F).kind, kConicHyperbola);
    // The circle needs a swing of exactly 0 or 180.
    EXPECT_EQ(conic(geometry(1e-30F, 1000), 20).kind, kConicEllipse);
    EXPECT_EQ(conic(geometry(180, 1000), 100).kind, kConicCircle);
    EXPECT_EQ(conic(geometry(180, 1000), 20).kind, kConicHyperbola);
    // Values near the parabola reach millions of pixels but stay integers.
    const Conic near = conic(geometry(30, 1000), 59.98F);
    // The half axis is about 500 x tan 89.98, roughly 1.43 million pixels.
    EXPECT_GT(near.a, 1000000);
}

// Sizes up to at least 1e-38 count as zero and 3e-37 already has a sign, so the edge of the dead
// band lies between them.
TEST(ConicSign, DeadBand) {
    EXPECT_EQ(CONIC_SIGN(-2.0F), -1.0F);
    EXPECT_EQ(CONIC_SIGN(3e-37F), 1.0F);
    EXPECT_EQ(CONIC_SIGN(1e-38F), 0.0F);
    EXPECT_EQ(CONIC_SIGN(-1e-38F), 0.0F);
    EXPECT_EQ(CONIC_SIGN(0.0F), 0.0F);
}

// Halves round away from zero, and conic_int cuts towards zero. Converting a NaN or an
// out-of-range value straight to an integer is undefined in C++, so both need a fixed result.
TEST(ConicFromTwoTheta, RoundingSaturates) {
    EXPECT_EQ(conic_nint(2.5), 3);
    EXPECT_EQ(conic_nint(-2.5), -3);
    EXPECT_EQ(conic_nint(1e12), INT32_MAX);
    EXPECT_EQ(conic_nint(-1e12), INT32_MIN);
    EXPECT_EQ(conic_int(-2.9), -2);
    EXPECT_EQ(conic_int(std::nan("")), 0);
}

TEST(ConicFromTwoTheta, ProcessWideRecordIsTheKernelsInput) {
    conic_geometry() = geometry(30, 1000);
    Conic c;
    CONIC_FROM_TWO_THETA(30, c.kind, c.cx, c.cy, c.a, c.b);
    EXPECT_EQ(c.kind, kConicEllipse);
    EXPECT_EQ(c.cx, 1866);
    // The record is shared by the whole process, so it is put back for the tests that follow.
    conic_geometry_reset();
}

// The 2-theta of frame pixel (column, row) for a centre of (xc, yc), and
// how much it changes across one pixel there.
struct Probe {
    DetectorState state;
    double xc, yc;
    double at(double column, double row) const {
        // Rows grow downwards while the detector's y grows upwards, hence yc - row against column
        // - xc.
        return geo_two_theta(state, static_cast<float>(column - xc), static_cast<float>(yc - row));
    }
    double step(double column, double row) const {
        // Combines the change towards the next column and the next row. Multiplying it by a number
        // of pixels turns a pixel tolerance into degrees at that place.
        const double t = at(column, row);
        return std::hypot(at(column + 1, row) - t, at(column, row + 1) - t);
    }
};

// Points of the curve the parameters describe.
std::vector<std::pair<double, double>> curve_points(const Conic& c) {
    std::vector<std::pair<double, double>> p;
    switch (c.kind) {
        case kConicCircle:
        case kConicEllipse:
            p = {{c.cx + c.a, c.cy}, {c.cx - c.a, c.cy}, {c.cx, c.cy + c.b}, {c.cx, c.cy - c.b}};
            break;
        case kConicParabola: {
            p.push_back({c.cx, c.cy});
            // The sign of a tells which way the parabola opens, and v² = |a| u gives its half
            // width: a = -3464 and u = 100 give v = 589 on the side of smaller columns.
            const double sign = c.a < 0 ? -1.0 : 1.0;
            for (double u : {10.0, 100.0, 400.0, 1000.0}) {
                const double v = std::sqrt(std::fabs(c.a) * u);
                if (std::hypot(u, v) > 2000) continue;
                p.push_back({c.cx + sign * u, c.cy + v});
                p.push_back({c.cx + sign * u, c.cy - v});
            }
            break;
        }
        case kConicHyperbola:
            for (double t : {0.0, 0.2, 0.5, 0.8, 1.2}) {
                // Only the branch with its vertex at cx - a belongs to the cone. For cx = -2255
                // and a = -2416 the vertex is at column 161, which is 1000 - 1000 tan 40.
                const double x = c.cx - c.a * std::cosh(t);
                const double y = c.b * std::sinh(t);
                // Far from the vertex the error of the rounded parameters grows, so points more
                // than 2000 pixels away are dropped.
                if (std::hypot(x - (c.cx - c.a), y) > 2000) continue;
                p.push_back({x, c.cy + y});
                p.push_back({x, c.cy - y});
            }
            break;
        default: break;
    }
    return p;
}

// Checks the table a second way: each point goes back through the detector geometry and must give
// the 2-theta it came from. The parameters are whole pixels, so 1.5 pixels of error are allowed.
TEST(ConicFromTwoTheta, CurvesLieOnTheirConeByTheDetectorGeometry) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(std::to_string(k.two_theta) + " / " + std::to_string(k.swing) + " / " +
                     std::to_string(k.distance));
        const Conic c = conic(geometry(k.swing, k.distance), k.two_theta);
        const Probe probe{geo_detector_state(k.distance, k.swing, 1.5418F), 1000.0, 1000.0};
        const auto points = curve_points(c);
        ASSERT_GE(points.size(), 3u);
        for (const auto& [column, row] : points) {
            SCOPED_TRACE(std::to_string(column) + ", " + std::to_string(row));
            // A negative 2-theta describes the same cone as the positive one, so the sizes are
            // compared.
            EXPECT_NEAR(probe.at(column, row), std::fabs(k.two_theta),
                        1.5 * probe.step(column, row));
        }
    }
}

TEST(ConicFromTwoTheta, LineLiesAtNinetyDegrees) {
    for (float swing : {30.0F, -30.0F}) {
        const Conic c = conic(geometry(swing, 1000), 90.005F);
        const Probe probe{geo_detector_state(1000, swing, 1.5418F), 1000.0, 1000.0};
        // The same column must hold for rows far apart, since the curve is a vertical line.
        for (double row : {0.0, 1000.0, 1800.0})
            EXPECT_NEAR(probe.at(c.cx, row), 90.0, 1.5 * probe.step(c.cx, row));
    }
}

// CONIC_DRAW over a 512 x 512 slot shown at magnification 1 from origin 0.
class ConicDraw : public ::testing::Test {
protected:
    // The display, cursor and point list state is process-wide, so it is cleared first; the
    // palette and window must then exist before colour and line style are set.
    void SetUp() override {
        viewport_reset();
        vlib_reset();
        conic_point_list_reset();
        display_state_reset();
        cursors_conic_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(V_OPEN(0, 0, 512, 512, 0, "", {}, 0), 1);
        // Slot numbers count from 1 but the array from 0, so slot 1 is slot[0].
        display_state().current_slot = 1;
        display_slots().slot[0].magnification = 1.0F;
        V_SET_COLOR(V_OVERLAY_COLOR());
        V_SET_LINE_STYLE(-1, 1);
    }
    void TearDown() override {
        viewport_reset();
        vlib_reset();
        conic_point_list_reset();
        display_state_reset();
        cursors_conic_reset();
    }
    // Scans row by row, so two equal pictures give equal vectors and can be compared directly.
    static std::vector<std::pair<int, int>> set_pixels() {
        std::vector<std::pair<int, int>> v;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                if (v_colour_index(display_device().surface.at(x, y)) != 0) v.push_back({x, y});
        return v;
    }
};

TEST_F(ConicDraw, EveryPixelDrawnLiesOnTheCone) {
    struct DrawCase {
        float two_theta, swing;
    };
    // The cases cover a circle, an ellipse, three parabolas (swing and 2-theta add up to 90 in
    // size) and two hyperbolas, one with a negative swing.
    const DrawCase cases[] = {{30, 0}, {20, 20}, {50, 40}, {45, -45}, {60, 30}, {70, 30}, {75, -40}};
    for (const DrawCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.two_theta) + " / " + std::to_string(k.swing));
        // Pixels left by the previous case would be measured against the wrong cone.
        V_CLEAR(0, 0, 9999, 9999);
        const ConicGeometry g = geometry(k.swing, 200, 256, 256);
        const Conic c = conic(g, k.two_theta);
        // Kind 0 is kept out because a line is drawn through the pointer and not at cx.
        ASSERT_GE(c.kind, 1);
        const int px = 5, py = 500;  // the pointer, away from the curves
        CONIC_DRAW(c.kind, c.cx, c.cy, px, py, c.a, c.b);
        const Probe probe{geo_detector_state(200, k.swing, 1.5418F), 256.0, 256.0};
        int on_curve = 0;
        for (const auto& [x, y] : set_pixels()) {
            if (std::abs(x - px) <= 10 && std::abs(y - py) <= 10) continue;  // the cross
            ++on_curve;
            EXPECT_NEAR(probe.at(x, y), k.two_theta, 2.0 * probe.step(x, y)) << x << ", " << y;
        }
        // Without this floor a case that draws nothing would pass, as the loop would have no pixel
        // to check.
        EXPECT_GT(on_curve, 50);
    }
}

TEST_F(ConicDraw, CrossLeavesThePointerPixelAlone) {
    CONIC_DRAW(99, 0, 0, 100, 100, 0, 0);  // no curve for an unknown kind
    const auto pixels = set_pixels();
    EXPECT_FALSE(pixels.empty());
    for (const auto& [x, y] : pixels) {
        EXPECT_LE(std::abs(x - 100), 10);
        EXPECT_LE(std::abs(y - 100), 10);
    }
    EXPECT_EQ(v_colour_index(display_device().surface.at(100, 100)), 0);
    // Kind 0 is the vertical line through the pointer.
    V_CLEAR(0, 0, 9999, 9999);
    CONIC_DRAW(kConicLine, -5000, 0, 300, 100, 0, 0);
    // Rows 400 and 0 are beyond the arms of the cross around row 100, so only the line can have
    // set them; cx = -5000 has no effect.
    EXPECT_NE(v_colour_index(display_device().surface.at(300, 400)), 0);
    EXPECT_NE(v_colour_index(display_device().surface.at(300, 0)), 0);
}

TEST_F(ConicDraw, NearTheParabolaTheDrawingStillEnds) {
    const ConicGeometry g = geometry(30, 200, 256, 256);
    // With D 200 the half axis is still about 286,500 pixels against a window of 512. The time
    // limit catches drawing whose cost follows the size of the curve.
    const Conic c = conic(g, 59.98F);
    ASSERT_EQ(c.kind, kConicEllipse);
    const auto start = std::chrono::steady_clock::now();
    CONIC_DRAW(c.kind, c.cx, c.cy, 5, 500, c.a, c.b);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(ConicDraw, XorRedrawMovesWithoutTrace) {
    const auto before = set_pixels();
    const ConicGeometry g = geometry(20, 200, 256, 256);
    const Conic c1 = conic(g, 30), c2 = conic(g, 40);
    // The first argument 1 starts a sequence with nothing to erase. The next call passes 0 and
    // must remove the previous curve and cross by drawing them again before it draws the new ones.
    CONIC_XOR_REDRAW(1, c1.kind, c1.cx, c1.cy, 100, 100, c1.a, c1.b, CONIC_DRAW);
    CONIC_XOR_REDRAW(0, c2.kind, c2.cx, c2.cy, 120, 140, c2.a, c2.b, CONIC_DRAW);
    EXPECT_GT(set_pixels().size(), 500u);
    // Only the second conic is on the screen: drawing it once more clears it.
    CONIC_DRAW(c2.kind, c2.cx, c2.cy, 120, 140, c2.a, c2.b);
    // Any remainder of the first conic or of its cross at (100, 100) would show up as a difference
    // here.
    EXPECT_EQ(set_pixels(), before);
}

// The chi of a pixel about the stored geometry.
TEST(ChiGeometry, AzimuthBySwing) {
    struct ChiCase {
        float swing;
        float x, y;
        float chi;
    };
    // Centre (100, 100), X0 150, D 400.
    const ChiCase cases[] = {
        {0.0F, 100, 150, 0.0F},     // below the centre
        {0.0F, 150, 100, 90.0F},    // towards +x
        {0.0F, 100, 50, 180.0F},    // above
        {0.0F, 100, 100, 0.0F},     // at the centre
        {60.0F, 250, 100, 90.0F},   // (x - X0) cos 60 = 50, dy 0
        {60.0F, 250, 150, 45.0F},   // u 50, dy 50
        {90.0F, 0, 100, -90.0F},    // -sign(alpha) D
        {-90.0F, 0, 100, 90.0F},
        {180.0F, 50, 100, 90.0F},   // cx - x
        {-200.0F, 150, 150, 0.0F},  // folded to 160: (x - X0) cos 160 = 0
    };
    // Chi is the angle of (u, dy), counted from straight below the centre towards +x. For a swing
    // of 60, u = (250 - 150) cos 60 = 50, and with dy = 50 chi is 45.
    for (const ChiCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.swing) + ": " + std::to_string(k.x) + ", " +
                     std::to_string(k.y));
        INTEGRATE_SET_CHI_GEOMETRY(150, 7, {100.0F, 100.0F}, {k.swing, 0, 0, 0}, 400.0F);
        EXPECT_NEAR(INTEGRATE_POINT_CHI(k.x, k.y), k.chi, 1e-3);
    }
    // Reads the geometry left by the last case, -200 + 360 = 160, so that case has to stay last.
    EXPECT_EQ(chi_geometry().swing, 160.0F);
    // Whole pixel numbers are taken as they are, with no half pixel added.
    EXPECT_EQ(INTEGRATE_PIXEL_CHI(150, 150), INTEGRATE_POINT_CHI(150.0F, 150.0F));
    chi_geometry_reset();
}

}  // namespace
}  // namespace drav
