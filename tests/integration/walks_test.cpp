// The usable-pixel test, the chi and 2-theta geometry, the region
// construction and the pixel walks.
#include "integration/walks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "frames/conic_geometry.h"
#include "frames/detgeo.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/frame_baseline.h"
#include "integration/active_area.h"
#include "frames/chi_geometry.h"
#include "frames/integrate_geometry.h"

namespace drav {
namespace {

// A 4-byte frame of n x n pixels, all usable except the border of the
// whole-frame octagon, no mask bit set.
struct WalkFixture : ::testing::Test {
    std::int32_t n = 16;
    std::vector<std::int32_t> pixels;
    WalkFrame frame;

    void SetUp() override { make(16, 1); }
    void TearDown() override {
        walk_set_pixel_observer(nullptr);
        walk_use_wide_lanes(true);
        frame_baseline_reset();
        correction_state_reset();
        active_pixel_mask_reset();
        chi_geometry_reset();
    }
    void make(std::int32_t size, std::int32_t value) {
        n = size;
        pixels.assign(static_cast<std::size_t>(n) * n, value);
        MSK_CREATE(n, n);
        active_octagon().test = whole_frame_octagon(n);
        refresh();
    }
    void refresh() {
        frame.image = fra_image_set(std::as_bytes(std::span(pixels)), n, n, 4, 0);
        frame.nrows = n;
        frame.ncols = n;
    }
    std::int32_t& at(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * n + x];
    }
    // A 70 x 70 frame of counts of both signs from seed, masked pixels
    // spread over it and an octagon that cuts its corners.
    void scatter(unsigned seed, int masked) {
        make(70, 0);
        std::mt19937 rng(seed);
        for (auto& p : pixels) p = static_cast<std::int32_t>(rng() % 3000) - 40;
        for (int i = 0; i < masked; ++i)
            MSK_SET_PIXEL(static_cast<std::int32_t>(rng() % 70), static_cast<std::int32_t>(rng() % 70));
        active_octagon().test = {2, 9, 1, 60, 66, 125, 67, 58};
        refresh();
    }
    // Every in-frame pixel usable (no octagon border).
    void everything_usable() { active_octagon().test = {-1, -2, -1, 1 << 20, 1 << 20, 1 << 21, 1 << 20, 1 << 20}; }
};

std::vector<std::pair<std::int64_t, std::int64_t>> g_visits;
void record(std::int64_t x, std::int64_t y) { g_visits.emplace_back(x, y); }

// ---- Usable pixels ----------------------------------------------------------------

TEST_F(WalkFixture, PixelActiveIsStrictInsideTheOctagonAndAsksTheMask) {
    // xmin, (x+y)min, ymin, (x-y)max, xmax, (x+y)max, ymax, (y-x)max
    active_octagon().test = {2, 6, 2, 8, 13, 22, 13, 8};
    MSK_SET_PIXEL(5, 5);
    struct Case {
        std::int32_t x, y;
        bool usable;
    } cases[] = {
        {2, 7, false},  {3, 7, true},   {13, 7, false}, {12, 7, true},  {7, 2, false},
        {7, 13, false}, {3, 3, false},  {3, 4, true},   {12, 10, false}, {11, 10, true},
        {11, 3, false}, {11, 4, true},  {3, 11, false}, {4, 11, true},  {5, 5, false},
        {5, 6, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(INTEGRATE_PIXEL_ACTIVE(c.x, c.y), c.usable) << c.x << "," << c.y;
    // The mask kept may be another frame's size: outside it nothing is usable.
    everything_usable();
    EXPECT_TRUE(INTEGRATE_PIXEL_ACTIVE(15, 15));
    EXPECT_FALSE(INTEGRATE_PIXEL_ACTIVE(16, 3));
    EXPECT_FALSE(INTEGRATE_PIXEL_ACTIVE(-1, 3));
    active_octagon().test = {};
    EXPECT_FALSE(INTEGRATE_PIXEL_ACTIVE(7, 7));
}

TEST_F(WalkFixture, LoadTakesTheFramesOctagonAndLeavesItsHeader) {
    frame_header_reset();
    StatusCode st = 0;
    const std::array<std::int32_t, 1> side{32};
    HDR_PUT_NUM(FrameHeader, kHdrNcols, std::span<const std::int32_t>(side), st);
    HDR_PUT_NUM(FrameHeader, kHdrNrows, std::span<const std::int32_t>(side), st);
    const std::array<std::int32_t, 8> octagon{1, 2, 3, 4, 30, 50, 29, 6};
    HDR_PUT_NUM(FrameHeader, kHdrOctmask, std::span<const std::int32_t>(octagon), st);
    ASSERT_EQ(st, 0);
    active_pixel_mask_reset();
    // No BITMASK: every pixel of the frame's size active, and the load
    // writes the edit octagon into OCTMASK, which the test then takes.
    INTEGRATE_LOAD_ACTIVE_AREA();
    EXPECT_EQ(active_pixel_mask().nx, 32);
    EXPECT_EQ(active_pixel_mask().ny, 32);
    EXPECT_EQ(MSK_TEST_PIXEL(31, 31), 0);
    EXPECT_EQ(active_octagon().test, active_octagon().limits);
    // A frame naming another mask than the slot's: its own octagon, its
    // header untouched.
    HDR_PUT_NUM(FrameHeader, kHdrOctmask, std::span<const std::int32_t>(octagon), st);
    HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "elsewhere.msk", 0, st);
    const HeaderBuffer before = FrameHeader;
    INTEGRATE_LOAD_ACTIVE_AREA();
    EXPECT_EQ(active_octagon().test, octagon);
    EXPECT_TRUE(FrameHeader == before);
    // Without OCTMASK and nothing loaded: the 1024 default.
    frame_header_reset();
    HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "elsewhere.msk", 0, st);
    INTEGRATE_LOAD_ACTIVE_AREA();
    EXPECT_EQ(active_octagon().test, (std::array<std::int32_t, 8>{0, 0, 0, 1023, 1023, 2046, 1023, 1023}));
}

// ---- Geometry -----------------------------------------------------------------------

TEST_F(WalkFixture, ChiAtTheAxisPointsAndSwingFolding) {
    INTEGRATE_SET_CHI_GEOMETRY(10, 10, {10.0F, 10.0F}, {0.0F, 0.0F, 0.0F, 0.0F}, 500.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_PIXEL_CHI(10, 15), 0.0F);    // down the frame
    EXPECT_FLOAT_EQ(INTEGRATE_PIXEL_CHI(15, 10), 90.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_PIXEL_CHI(10, 5), 180.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_PIXEL_CHI(10, 10), 0.0F);
    struct Fold {
        float in, out;
    } folds[] = {{270.0F, -90.0F}, {185.0F, -175.0F}, {-200.0F, 160.0F}, {30.0F, 30.0F}};
    for (const Fold& f : folds) {
        INTEGRATE_SET_CHI_GEOMETRY(0, 0, {0.0F, 0.0F}, {f.in, 0.0F, 0.0F, 0.0F}, 1.0F);
        EXPECT_FLOAT_EQ(chi_geometry().swing, f.out) << f.in;
        EXPECT_FLOAT_EQ(chi_geometry().swing_magnitude, std::fabs(f.out)) << f.in;
    }
}

TEST(IntegrateGeometry, SnapAndUnwrap) {
    struct Snap {
        float v, lo, hi, step, out;
    } snaps[] = {{0.75F, -5.0F, 5.0F, 0.5F, 1.0F}, {-0.75F, -5.0F, 5.0F, 0.5F, -1.0F},
                 {7.0F, -5.0F, 5.0F, 0.5F, 5.0F},  {-7.0F, -5.0F, 5.0F, 0.5F, -5.0F},
                 {0.0F, 3.0F, 1.0F, 0.5F, 1.0F},   {0.33F, -5.0F, 5.0F, 0.0F, 0.33F}};
    for (const Snap& s : snaps)
        EXPECT_FLOAT_EQ(INTEGRATE_SNAP_TO_STEP(s.v, s.lo, s.hi, s.step), s.out) << s.v;

    struct Unwrap {
        float chi, previous;
        std::int32_t count, count_out;
        float chi_out;
    } unwraps[] = {
        {-170.0F, 170.0F, 0, -1, 190.0F},  {170.0F, -170.0F, 0, 1, -190.0F},
        {-160.0F, 190.0F, -1, -1, 200.0F}, {170.0F, 190.0F, -1, 0, 170.0F},
        {10.0F, 20.0F, 0, 0, 10.0F},
    };
    for (const Unwrap& u : unwraps) {
        float chi = u.chi;
        std::int32_t count = u.count;
        INTEGRATE_UNWRAP_CHI(chi, u.previous, count);
        EXPECT_EQ(count, u.count_out) << u.chi << " after " << u.previous;
        EXPECT_FLOAT_EQ(chi, u.chi_out) << u.chi << " after " << u.previous;
    }
}

TEST(IntegrateGeometry, VerticalLineMeetsEveryKindAtTheSemiAxis) {
    for (std::int32_t kind = 0; kind <= 4; ++kind) {
        std::int32_t a = 30, b = 12, x = -1, y = -1;
        INTEGRATE_LINE_CONIC_POINT(x, y, kind, 100, 200, a, b, 7, 0, 7, 500);
        EXPECT_EQ(x, 7) << kind;
        EXPECT_EQ(y, 212) << kind;
        INTEGRATE_LINE_CONIC_POINT(x, y, kind, 100, 200, a, b, 7, 500, 7, 0);
        EXPECT_EQ(y, 188) << kind;
    }
    // A zero semi-axis becomes 1 in the caller's variables.
    std::int32_t a = 0, b = 0, x = 0, y = 0;
    INTEGRATE_LINE_CONIC_POINT(x, y, 2, 50, 50, a, b, 0, 50, 100, 50);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(x, 51);
    EXPECT_EQ(y, 50);
    // Another kind leaves the outputs alone.
    x = y = 99;
    INTEGRATE_LINE_CONIC_POINT(x, y, 7, 50, 50, a, b, 0, 0, 100, 100);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 99);
}

TEST(IntegrateGeometry, LineMeetsConicOnBothSides) {
    // A horizontal line through the centre of a circle of radius 40: the
    // root on the side the line points to.
    std::int32_t a = 40, b = 40, x = 0, y = 0;
    INTEGRATE_LINE_CONIC_POINT(x, y, 1, 100, 100, a, b, 100, 100, 500, 100);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 100);
    INTEGRATE_LINE_CONIC_POINT(x, y, 1, 100, 100, a, b, 100, 100, -300, 100);
    EXPECT_EQ(x, 60);
    // A 45-degree line from the vertex side of a parabola y^2 = 20 (x - 10).
    std::int32_t p = 20, zero = 0;
    INTEGRATE_LINE_CONIC_POINT(x, y, 3, 10, 0, p, zero, 10, 0, 11, 1);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 20);
    // A hyperbola's left branch (a > 0: the - root).
    std::int32_t ha = 10, hb = 10;
    INTEGRATE_LINE_CONIC_POINT(x, y, 4, 100, 100, ha, hb, 0, 100, 50, 100);
    EXPECT_EQ(x, 90);
    // Huge parameters saturate instead of overflowing.
    std::int32_t big = 2147483647, one = 1;
    INTEGRATE_LINE_CONIC_POINT(x, y, 2, 0, 0, big, one, 0, 0, 1, 1);
    EXPECT_LE(std::abs(static_cast<std::int64_t>(x)), 1 << 30);
}

TEST(IntegrateGeometry, ChiLineAndConicVertex) {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Swing 0, beam at (256, 256): chi 0 runs straight down the frame.
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, 0.0F, 0.0F, 512, 256, 256, {256.0F, 256.0F}, 500.0F);
    EXPECT_EQ(x1, 256);
    EXPECT_EQ(y1, 256);
    EXPECT_EQ(x2, 256);
    EXPECT_EQ(y2, 511);
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, 180.0F, 0.0F, 512, 256, 256, {256.0F, 256.0F}, 500.0F);
    EXPECT_EQ(x2, 256);
    EXPECT_EQ(y2, 0);
    // chi 90: towards +x along the centre row.
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, 90.0F, 0.0F, 512, 256, 256, {256.0F, 256.0F}, 500.0F);
    EXPECT_EQ(x2, 768);
    EXPECT_EQ(y2, 256);
    // chi 45: down and to the right, along the diagonal.
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, 45.0F, 0.0F, 512, 256, 256, {256.0F, 256.0F}, 500.0F);
    EXPECT_EQ(x2, 768);
    EXPECT_EQ(y2, 768);
    // Beam parallel to the plate: a horizontal line across the frame; a
    // signed -90 is treated as 90.
    for (float swing : {90.0F, -90.0F}) {
        INTEGRATE_CHI_LINE(x2, y2, x1, y1, 90.0F, swing, 512, 1, 256, {256.0F, 256.0F}, 500.0F);
        EXPECT_EQ(x1, 0);
        EXPECT_EQ(x2, 511);
        EXPECT_EQ(y1, 256);
        EXPECT_EQ(y2, 256);
    }
    // Tangents near 90 degrees saturate.
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, 90.0F, 90.0F, 512, 1, 256, {256.0F, 256.0F}, 1e30F);
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, 90.0001F, 0.0F, 512, 256, 256, {256.0F, 256.0F}, 500.0F);
    EXPECT_LE(std::abs(static_cast<std::int64_t>(y2)), (1 << 30) + 256);

    std::int32_t x = -1, y = -1;
    struct Vertex {
        std::int32_t kind, h, k, a, x;
    } vertices[] = {{1, 100, 5, 30, 70}, {2, 10, 5, 30, 40}, {3, 100, 5, 30, 100},
                    {4, 100, 5, -30, 130}};
    for (const Vertex& v : vertices) {
        INTEGRATE_CONIC_VERTEX(x, y, v.kind, v.h, v.k, v.a, 0);
        EXPECT_EQ(x, v.x) << v.kind;
        EXPECT_EQ(y, v.k) << v.kind;
    }
    x = 77;
    INTEGRATE_CONIC_VERTEX(x, y, 9, 1, 2, 3, 0);
    EXPECT_EQ(x, 77);
}

// Row orientation: the integrations' chi and 2-theta agree with the frame
// geometry at dx = x - cx, dy = cy - y (dy counted upward).
TEST(IntegrateGeometry, PixelAnglesAgreeWithTheFrameGeometry) {
    const float cx = 300.0F, cy = 200.0F, distance = 800.0F;
    for (float swing : {0.0F, 30.0F, -30.0F, 120.0F}) {
        const double t = std::tan(swing * M_PI / 180.0);
        const std::int32_t x0 = swing == 0.0F ? static_cast<std::int32_t>(cx)
                                              : conic_nint(t * distance + cx);
        INTEGRATE_SET_CHI_GEOMETRY(x0, conic_nint(cy), {cx, cy}, {swing, 0.0F, 0.0F, 0.0F},
                                   distance);
        INTEGRATE_SET_2THETA_GEOMETRY({cx, cy}, {swing, 0.0F, 0.0F, 0.0F}, distance,
                                      {0.0F, 0.0F, 0.0F});
        const DetectorState detector = geo_detector_state(distance, swing, 1.5418F);
        for (std::int32_t y = 0; y < 512; y += 37) {
            for (std::int32_t x = 0; x < 512; x += 41) {
                const float dx = static_cast<float>(x) - cx;
                const float dy = cy - static_cast<float>(y);
                EXPECT_NEAR(INTEGRATE_PIXEL_2THETA(x, y), geo_two_theta(detector, dx, dy), 1e-3)
                    << swing << " " << x << "," << y;
                const float expected = geo_chi(detector, dx, dy);
                const float chi = INTEGRATE_PIXEL_CHI(x, y);
                float diff = std::fabs(chi - expected);
                if (diff > 180.0F) diff = 360.0F - diff;
                EXPECT_LT(diff, 0.2F) << swing << " " << x << "," << y << " " << chi << " vs "
                                      << expected;
            }
        }
    }
}

// ---- Walks --------------------------------------------------------------------------

TEST_F(WalkFixture, LineWalkModesAndEnds) {
    for (std::int32_t x = 0; x < n; ++x) at(x, 5) = x + 1;
    // Ten pixels, 3..12: sum 75.
    struct Case {
        std::int32_t mode;
        float value;
    } cases[] = {{0, 75.0F}, {1, 7.5F}, {2, 75.0F}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(2, 5, 11, 5, frame, c.mode), c.value) << c.mode;
        EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(11, 5, 2, 5, frame, c.mode), c.value) << c.mode;
    }
    // The border pixel 0 is outside the octagon; the walk beyond the frame
    // counts nothing there.
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(-40, 5, 2, 5, frame, 0), 2.0F + 3.0F);
    // The baseline comes off every count; a count below it (a difference of
    // frames) is taken as it is.
    FrameBaselineOffset = 5;
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(2, 5, 11, 5, frame, 0), -2 - 1 + 0 + 1 + 2 + 3 + 4 + 5 + 6 + 7);
    FrameBaselineOffset = 0;
    // A vertical walk visits both ends.
    std::fill(pixels.begin(), pixels.end(), 0);
    at(4, 2) = 100;
    at(4, 9) = 1000;
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(4, 9, 4, 2, frame, 0), 1100.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_2THETA(4, 2, 4, 9, frame, 0), 1100.0F);
    // All masked: -1.
    for (std::int32_t x = 0; x < n; ++x) MSK_SET_PIXEL(x, 5);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(2, 5, 11, 5, frame, 1), -1.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_ELLIPSE(8, 5, 3, 3, -180.0F, 180.0F, 0, 15, frame, 0) >= 0.0F,
                    true);
}

TEST_F(WalkFixture, DiagonalStepsWeighMoreInModeTwo) {
    // A 45-degree line of equal counts keeps the mean; unequal counts are
    // weighted by the step lengths.
    make(16, 4);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(2, 2, 10, 10, frame, 2), 40.0F);
    at(3, 3) = 0;
    at(4, 3) = 0;
    // Path 2,2 3,3 4,4 ...: x-major (dy = dx), all diagonal steps.
    const float mean = INTEGRATE_WALK_LINE_CHI(2, 2, 10, 10, frame, 1);
    EXPECT_FLOAT_EQ(mean, 4.0F * 8.0F / 9.0F);
}

TEST_F(WalkFixture, CircleWindowTakesEachPixelOnceAndTheQuarter) {
    make(64, 1);
    walk_set_pixel_observer(record);
    g_visits.clear();
    const float all = INTEGRATE_WALK_ELLIPSE(32, 32, 10, 10, -180.0F, 180.0F, 22, 22, frame, 0);
    std::set<std::pair<std::int64_t, std::int64_t>> seen(g_visits.begin(), g_visits.end());
    EXPECT_EQ(seen.size(), g_visits.size());
    EXPECT_FLOAT_EQ(all, static_cast<float>(g_visits.size()));
    EXPECT_GE(g_visits.size(), 56u);  // about 4 sqrt(2) r
    for (const auto& [x, y] : g_visits) {
        const double r = std::hypot(x - 32.0, y - 32.0);
        EXPECT_NEAR(r, 10.0, 0.75);
    }
    g_visits.clear();
    INTEGRATE_WALK_ELLIPSE(32, 32, 10, 10, 0.0F, 90.0F, 22, 32, frame, 0);
    ASSERT_FALSE(g_visits.empty());
    std::set<std::pair<std::int64_t, std::int64_t>> quarter(g_visits.begin(), g_visits.end());
    EXPECT_EQ(quarter.size(), g_visits.size());
    for (const auto& [x, y] : g_visits) {
        EXPECT_GE(x, 32);
        EXPECT_LE(y, 32);
    }
    EXPECT_TRUE(quarter.count({42, 32}));
    EXPECT_TRUE(quarter.count({32, 22}));
}

TEST_F(WalkFixture, ModeThreeWeighsByTheChangeOfChi) {
    // A full circle about the beam centre: chi changes evenly, so a
    // uniform frame gives 10 c.
    make(64, 3);
    INTEGRATE_SET_CHI_GEOMETRY(32, 32, {32.0F, 32.0F}, {0.0F, 0.0F, 0.0F, 0.0F}, 500.0F);
    EXPECT_NEAR(INTEGRATE_WALK_ELLIPSE(32, 32, 12, 12, -180.0F, 180.0F, 20, 20, frame, 3), 30.0F,
                0.01F);
    EXPECT_NEAR(INTEGRATE_WALK_ELLIPSE(32, 32, 12, 12, -180.0F, 180.0F, 20, 20, frame, 2), 30.0F,
                0.01F);
    EXPECT_NEAR(INTEGRATE_WALK_ELLIPSE(32, 32, 12, 12, -180.0F, 180.0F, 20, 20, frame, 1), 3.0F,
                0.01F);
}

// A pixel's distance from a conic, by its implicit function over its
// gradient.
double conic_distance(std::int32_t kind, double h, double k, double a, double b, double x,
                      double y) {
    const double u = x - h, v = y - k;
    double f = 0.0, gx = 0.0, gy = 0.0;
    switch (kind) {
        case 0: return std::fabs(u);
        case 1:
        case 2:
            f = u * u / (a * a) + v * v / (b * b) - 1.0;
            gx = 2.0 * u / (a * a);
            gy = 2.0 * v / (b * b);
            break;
        case 3:
            f = v * v - a * u;
            gx = -a;
            gy = 2.0 * v;
            break;
        default:
            f = u * u / (a * a) - v * v / (b * b) - 1.0;
            gx = 2.0 * u / (a * a);
            gy = -2.0 * v / (b * b);
    }
    const double g = std::hypot(gx, gy);
    return g > 0.0 ? std::fabs(f) / g : std::fabs(f);
}

TEST_F(WalkFixture, RandomConicsStayOnTheirCurveAndInsideTheFrame) {
    make(512, 1);
    everything_usable();
    walk_set_pixel_observer(record);
    std::mt19937 rng(58);
    std::uniform_real_distribution<float> swing_d(-180.0F, 180.0F), tth_d(0.1F, 179.9F),
        centre_d(-400.0F, 900.0F), distance_d(100.0F, 3000.0F);
    int walked = 0;
    for (int trial = 0; trial < 400; ++trial) {
        ConicGeometry g;
        const float swing = trial % 5 == 0 ? 0.0F : swing_d(rng);
        g.swing = std::fabs(swing);
        g.distance = distance_d(rng);
        g.centre_x = centre_d(rng);
        g.centre_y = centre_d(rng);
        g.angles = {swing, 0.0F, 0.0F, 0.0F};
        INTEGRATE_SET_CHI_GEOMETRY(conic_nint(g.centre_x), conic_nint(g.centre_y),
                                   {g.centre_x, g.centre_y}, g.angles, g.distance);
        std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
        conic_from_two_theta(g, tth_d(rng), kind, h, k, a, b);
        g_visits.clear();
        const std::int32_t mode = trial % 4;
        switch (kind) {
            case 0: INTEGRATE_WALK_LINE_CHI(h, 0, h, 511, frame, mode); break;
            case 1:
            case 2:
                if (kind == 1 || a <= 512)
                    INTEGRATE_WALK_ELLIPSE(h, k, a, b, -180.0F, 180.0F, 0, 511, frame, mode);
                else
                    INTEGRATE_WALK_BIG_ELLIPSE(h, k, a, b, -180.0F, 180.0F, 0, 511, frame, mode);
                break;
            case 3: INTEGRATE_WALK_PARABOLA(h, k, a, 0, 0, 0, 511, frame, mode); break;
            case 4: INTEGRATE_WALK_HYPERBOLA(h, k, a, b, 0, 0, 0, 511, frame, mode); break;
            default: FAIL() << kind;
        }
        std::set<std::pair<std::int64_t, std::int64_t>> seen(g_visits.begin(), g_visits.end());
        EXPECT_EQ(seen.size(), g_visits.size()) << "kind " << kind << " trial " << trial;
        for (const auto& [x, y] : g_visits) {
            EXPECT_TRUE(x >= 0 && y >= 0 && x < 512 && y < 512);
            const double d = conic_distance(kind, h, k, kind == 0 ? 1 : a, b == 0 ? 1 : b, x, y);
            EXPECT_LT(d, 1.0) << "kind " << kind << " (" << h << "," << k << "," << a << ","
                              << b << ") at " << x << "," << y << " trial " << trial;
            if (d >= 1.0) return;
        }
        if (!g_visits.empty()) ++walked;
    }
    EXPECT_GT(walked, 50);
}

TEST_F(WalkFixture, DegenerateConicsEnd) {
    make(64, 1);
    everything_usable();
    // A parabola of p = 0 and a hyperbola of b = 0 never step in y.
    EXPECT_GT(INTEGRATE_WALK_PARABOLA(10, 20, 0, 0, 0, 0, 63, frame, 0), 0.0F);
    EXPECT_GT(INTEGRATE_WALK_PARABOLA(10, 20, -0, 0, 0, 0, 63, frame, 3), 0.0F);
    EXPECT_GT(INTEGRATE_WALK_HYPERBOLA(40, 20, 5, 0, 0, 0, 0, 63, frame, 1), 0.0F);
    EXPECT_GT(INTEGRATE_WALK_HYPERBOLA(10, 20, -5, 0, 0, 0, 0, 63, frame, 2), 0.0F);
    // Huge semi-axes and far centres end without a usable pixel.
    const std::int32_t big = 2147483647;
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_HYPERBOLA(big, big, big, big, 0, 0, 0, 63, frame, 1), -1.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_PARABOLA(-big, 20, -big, 0, 0, 0, 63, frame, 1), -1.0F);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_BIG_ELLIPSE(big, 0, 2000000, 3, -180.0F, 180.0F, 0, 63, frame, 1),
                    -1.0F);
    INTEGRATE_WALK_ELLIPSE(-big, -big, 0, 0, -180.0F, 180.0F, 0, 63, frame, 3);
    INTEGRATE_WALK_ELLIPSE(32, 32, 0, 40, -180.0F, 180.0F, 0, 63, frame, 1);
}

TEST_F(WalkFixture, NarrowFramesReadTheOverflowTable) {
    // A 2-byte frame whose markers go through the overflow table gives the
    // same walk as its 4-byte copy.
    make(32, 0);
    std::vector<std::int32_t> full(32 * 32);
    std::vector<std::uint16_t> narrow(32 * 32);
    std::vector<std::byte> table;
    std::size_t entries_made = 0;
    for (std::int32_t i = 0; i < 32 * 32; ++i) {
        full[i] = (i % 7 == 0) ? 70000 + i : i % 50;
        narrow[i] = full[i] >= 65535 ? 65535 : static_cast<std::uint16_t>(full[i]);
        if (full[i] >= 65535) {
            table.resize(table.size() + 16);
            overflow_entry_put(table, entries_made++, OverflowEntry{full[i], i});
        }
    }
    pixels = full;
    refresh();
    const float wide = INTEGRATE_WALK_ELLIPSE(16, 16, 9, 7, -180.0F, 180.0F, 0, 31, frame, 1);
    const float line = INTEGRATE_WALK_LINE_CHI(1, 3, 30, 20, frame, 0);
    std::vector<std::byte> image(narrow.size() * 2);
    std::memcpy(image.data(), narrow.data(), image.size());
    const std::int32_t entries = static_cast<std::int32_t>(table.size() / 16);
    image.insert(image.end(), table.begin(), table.end());
    const OverflowIndex index(std::span<const std::byte>(image).subspan(32 * 32 * 2), entries);
    WalkFrame two = frame;
    two.image = fra_image_set(image, 32, 32, 2, entries);
    two.image.index = &index;
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_ELLIPSE(16, 16, 9, 7, -180.0F, 180.0F, 0, 31, two, 1), wide);
    EXPECT_FLOAT_EQ(INTEGRATE_WALK_LINE_CHI(1, 3, 30, 20, two, 0), line);
}

// ---- Tiles -----------------------------------------------------------------------------

TEST_F(WalkFixture, RowSpansHoldExactlyTheUsablePixels) {
    // The octagon's per-row columns against the pixel test, with masked
    // pixels inside, for octagons inside, across and beyond the frame and a
    // mask store smaller than the frame.
    struct Case {
        std::array<std::int32_t, 8> octagon;
        std::int32_t mask_side;
    } cases[] = {
        {{2, 6, 2, 8, 13, 22, 13, 8}, 16},
        {{-5, -9, -3, 40, 40, 70, 40, 40}, 16},
        {{-1, -2, -1, 1 << 20, 1 << 20, 1 << 21, 1 << 20, 1 << 20}, 12},
        {{6, 3, 1, 2, 9, 30, 15, 1}, 16},
        {{8, 8, 8, 0, 8, 16, 8, 0}, 16},  // empty
    };
    for (const Case& c : cases) {
        MSK_CREATE(c.mask_side, c.mask_side);
        MSK_SET_PIXEL(5, 6);
        MSK_SET_PIXEL(9, 9);
        active_octagon().test = c.octagon;
        const ActiveAreaTest area;
        for (std::int32_t y = -2; y < 18; ++y) {
            std::int64_t lo = 0, hi = 0;
            area.row_span(y, lo, hi);
            for (std::int32_t x = -2; x < 18; ++x) {
                const bool in_span = x >= lo && x < hi;
                const bool masked = in_span && (area.mask_row(y)[x] & 1) != 0;
                EXPECT_EQ(in_span && !masked, INTEGRATE_PIXEL_ACTIVE(x, y))
                    << "octagon " << c.octagon[0] << " pixel " << x << "," << y;
                EXPECT_EQ(area.active(x, y), INTEGRATE_PIXEL_ACTIVE(x, y));
            }
        }
    }
}

TEST_F(WalkFixture, TilesAndKeptAnglesGiveTheSameWalks) {
    // Every kind of walk in every mode, through the whole turn and through
    // windows, over a frame with masked pixels, an octagon and counts of
    // both signs: through tiles, kept angle maps or both, bit for bit the
    // values of the walks that read the frame and compute each angle.
    scatter(3, 200);
    frame.scale = 1.3F;
    frame.offset = 0.7F;
    INTEGRATE_SET_CHI_GEOMETRY(35, 34, {35.0F, 34.0F}, {0.0F, 0.0F, 0.0F, 0.0F}, 300.0F);
    INTEGRATE_SET_2THETA_GEOMETRY({35.0F, 34.0F}, {0.0F, 0.0F, 0.0F, 0.0F}, 300.0F, {1.5418F, 0.0F, 0.0F});
    const auto walks = [](const WalkFrame& f, std::int32_t mode) {
        return std::vector<float>{
            INTEGRATE_WALK_ELLIPSE(35, 34, 20, 20, -180.0F, 180.0F, 0, 69, f, mode),
            INTEGRATE_WALK_ELLIPSE(30, 40, 45, 25, -30.0F, 100.0F, 10, 60, f, mode),
            INTEGRATE_WALK_ELLIPSE(50, 20, 40, 60, 100.0F, 300.0F, 0, 69, f, mode),
            INTEGRATE_WALK_BIG_ELLIPSE(-500, 35, 540, 300, -20.0F, 20.0F, 0, 69, f, mode),
            INTEGRATE_WALK_PARABOLA(10, 35, 12, 0, 0, 0, 69, f, mode),
            INTEGRATE_WALK_PARABOLA(60, 30, -20, 0, 5, 0, 60, f, mode),
            INTEGRATE_WALK_HYPERBOLA(80, 35, 30, 25, 0, 0, 0, 69, f, mode),
            INTEGRATE_WALK_HYPERBOLA(-10, 35, -30, 40, 0, 3, 0, 66, f, mode),
            INTEGRATE_WALK_LINE_CHI(-5, 3, 80, 60, f, mode),
            INTEGRATE_WALK_LINE_CHI(20, 69, 24, 0, f, mode),
            INTEGRATE_WALK_LINE_2THETA(35, 34, 69, 10, f, mode),
        };
    };
    WalkTiles tiles;
    const WalkAngleMap& chi = walk_angles_for(WalkAngle::kChi, 70, 70);
    const WalkAngleMap& two_theta = walk_angles_for(WalkAngle::kTwoTheta, 70, 70);
    const auto same = [&](const WalkFrame& image, const char* what) {
        for (std::int32_t mode = 0; mode <= 3; ++mode) {
            WalkFrame tiled = image;
            ASSERT_TRUE(tiles.make(tiled.image, 70, 70));
            tiled.tiles = &tiles;
            WalkFrame mapped = image;
            mapped.chi = &chi;
            mapped.two_theta = &two_theta;
            WalkFrame both = tiled;
            both.chi = &chi;
            both.two_theta = &two_theta;
            const std::vector<float> direct = walks(frame, mode);
            for (const WalkFrame* f : {&tiled, &mapped, &both}) {
                const std::vector<float> through = walks(*f, mode);
                ASSERT_EQ(direct.size(), through.size());
                for (std::size_t i = 0; i < direct.size(); ++i) {
                    EXPECT_EQ(std::memcmp(&direct[i], &through[i], sizeof(float)), 0)
                        << what << " walk " << i << " mode " << mode << (f->tiles ? " tiles" : "")
                        << (f->chi ? " angles" : "") << ": " << direct[i] << " vs " << through[i];
                }
            }
        }
    };
    same(frame, "4-byte");
    // Counts of 0 and more as 2 bytes with overflow entries: the tiles are
    // then made through the overflow table.
    for (std::int32_t i = 0; i < 70 * 70; ++i) {
        auto& p = pixels[static_cast<std::size_t>(i)];
        p = p < 0 ? 0 : (i % 11 == 0 ? 70000 + i : p);
    }
    std::vector<std::byte> narrow(70 * 70 * 2), table;
    std::int32_t entries = 0;
    for (std::int32_t i = 0; i < 70 * 70; ++i) {
        const std::int32_t p = pixels[static_cast<std::size_t>(i)];
        const std::uint16_t v = p >= 65535 ? 65535 : static_cast<std::uint16_t>(p);
        std::memcpy(&narrow[static_cast<std::size_t>(i) * 2], &v, 2);
        if (p >= 65535) {
            table.resize(table.size() + 16);
            overflow_entry_put(table, static_cast<std::size_t>(entries++), OverflowEntry{p, i});
        }
    }
    narrow.insert(narrow.end(), table.begin(), table.end());
    const OverflowIndex index(std::span<const std::byte>(narrow).subspan(70 * 70 * 2), entries);
    WalkFrame two = frame;
    two.image = fra_image_set(narrow, 70, 70, 2, entries);
    two.image.index = &index;
    same(two, "2-byte");
}

TEST_F(WalkFixture, EllipsesAboutNeighbouringCentresAreEachTheirOwnWalk) {
    // Walks of one ellipse about several centres taken together: each value
    // bit for bit the walk alone, in every mode, through tiles (with and
    // without kept angles) and the frame, also where the walks leave the
    // frame's rows at different steps or start off the frame and come in
    // (with the frame's edge pixels usable and not), through windows and in groups larger
    // than one pass takes; with the processor's wide vectors and without;
    // counts of the test frame, then also near the int32 limits.
    scatter(5, 150);
    INTEGRATE_SET_CHI_GEOMETRY(35, 34, {35.5F, 34.5F}, {0.0F, 0.0F, 0.0F, 0.0F}, 300.0F);
    const float lo = -180.0001F, hi = 180.0001F;
    struct Group {
        std::int32_t a, b;
        std::vector<EllipseWalk> walks;
    };
    const std::vector<Group> groups = {
        {20, 20, {{35, 34, lo, hi, 34, 34}, {36, 34, lo, hi, 34, 34}, {35, 35, lo, hi, 35, 35}, {36, 35, lo, hi, 35, 35}}},
        // Rows 3 and 4: the walks leave the frame's rows at different steps.
        {68, 68, {{35, 3, lo, hi, 3, 3}, {36, 3, lo, hi, 3, 3}, {35, 4, lo, hi, 4, 4}, {36, 4, lo, hi, 4, 4}}},
        {45, 25, {{30, 40, lo, hi, 40, 40}, {31, 40, lo, hi, 40, 40}, {30, 41, lo, hi, 41, 41}}},
        {1, 1, {{0, 0, lo, hi, 0, 0}, {69, 69, lo, hi, 69, 69}}},
        {30, 30, {{35, 34, -30.0F, 100.0F, 10, 60}, {36, 34, -30.0F, 100.0F, 10, 60}}},
        {12, 9, {{10, 10, lo, hi, 10, 10}, {11, 10, lo, hi, 10, 10}, {10, 11, lo, hi, 11, 11},
                 {11, 11, lo, hi, 11, 11}, {60, 60, lo, hi, 60, 60}, {61, 60, lo, hi, 60, 60}}},
        // Wholly inside the frame with one pixel to spare (the first and
        // last rows and columns left alone), as the curve's groups are: 2 x
        // 2 centres, an ellipse, the narrowest shapes, one to three centres
        // anywhere; and one pixel less to spare.
        {33, 33, {{34, 34, lo, hi, 34, 34}, {35, 34, lo, hi, 34, 34}, {34, 35, lo, hi, 35, 35}, {35, 35, lo, hi, 35, 35}}},
        {33, 20, {{35, 34, lo, hi, 34, 34}, {34, 35, lo, hi, 35, 35}, {35, 35, lo, hi, 35, 35}, {34, 34, lo, hi, 34, 34}}},
        {1, 30, {{2, 31, lo, hi, 31, 31}, {67, 38, lo, hi, 38, 38}}},
        {30, 1, {{31, 2, lo, hi, 2, 2}}},
        {5, 7, {{20, 50, lo, hi, 50, 50}, {40, 12, lo, hi, 12, 12}, {63, 61, lo, hi, 61, 61}}},
        {34, 34, {{34, 34, lo, hi, 34, 34}, {35, 34, lo, hi, 34, 34}, {34, 35, lo, hi, 35, 35}, {35, 35, lo, hi, 35, 35}}},
        // Starting off the frame's columns on both sides, the walks come in
        // after runs of points that count nothing, at different steps, and
        // leave again; an ellipse whose rows leave first.
        {50, 50, {{34, 34, lo, hi, 34, 34}, {35, 34, lo, hi, 34, 34}, {34, 35, lo, hi, 35, 35}, {35, 35, lo, hi, 35, 35}}},
        {62, 40, {{8, 30, lo, hi, 30, 30}, {9, 30, lo, hi, 30, 30}, {60, 45, lo, hi, 45, 45}}},
        {90, 75, {{35, 34, lo, hi, 34, 34}, {36, 35, lo, hi, 35, 35}}},
    };
    const auto check = [&](const char* counts) {
        WalkTiles tiles;
        ASSERT_TRUE(tiles.make(frame.image, 70, 70));
        WalkFrame tiled = frame;
        tiled.tiles = &tiles;
        WalkFrame mapped = tiled;
        mapped.chi = &walk_angles_for(WalkAngle::kChi, 70, 70);
        for (const bool wide : {true, false}) {
            const bool lanes = walk_use_wide_lanes(wide);
            for (const WalkFrame* f : {&frame, &tiled, &mapped}) {
                for (std::int32_t mode = 0; mode <= 3; ++mode) {
                    for (const Group& g : groups) {
                        std::vector<float> together(g.walks.size(), 0.0F);
                        walk_ellipses(g.a, g.b, g.walks, *f, mode, together);
                        for (std::size_t i = 0; i < g.walks.size(); ++i) {
                            const EllipseWalk& w = g.walks[i];
                            const float alone =
                                INTEGRATE_WALK_ELLIPSE(w.h, w.k, g.a, g.b, w.lo, w.hi, w.y1, w.y2, *f, mode);
                            EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof(float)), 0)
                                << counts << " a " << g.a << " b " << g.b << " walk " << i << " mode " << mode
                                << (f->tiles ? " tiles" : "") << (f->chi ? " angles" : "")
                                << (lanes ? " wide" : "") << ": " << alone << " vs " << together[i];
                        }
                    }
                }
            }
        }
    };
    check("counts");
    // The frame's edge pixels usable too: walks that come in from off the
    // frame count from their first point inside.
    everything_usable();
    check("every pixel usable");
    std::mt19937 rng(17);
    for (int i = 0; i < 300; ++i)
        pixels[static_cast<std::size_t>(rng() % pixels.size())] = i % 3 == 0 ? -2147483647 : 2147483647;
    check("extreme counts");
}

TEST_F(WalkFixture, PlainCountsGiveTheWeightedSumsBitForBit) {
    // Scale 1 and offset +0 take the walks' whole-count sums (and, with
    // tiles and a whole turn, their fast reads); offset -0 gives the same
    // counts through the sums of weighted halves.  Rings inside, across and
    // around the frame's edges, degenerate ones, windows; masked pixels, an
    // octagon, counts of both signs and near the int32 limits; every mode.
    make(70, 0);
    std::mt19937 rng(11);
    for (auto& p : pixels) p = static_cast<std::int32_t>(rng() % 3000) - 40;
    for (int i = 0; i < 70; ++i) pixels[static_cast<std::size_t>(rng() % pixels.size())] = 2147483647;
    for (int i = 0; i < 30; ++i) pixels[static_cast<std::size_t>(rng() % pixels.size())] = -2147483647;
    for (int i = 0; i < 200; ++i)
        MSK_SET_PIXEL(static_cast<std::int32_t>(rng() % 70), static_cast<std::int32_t>(rng() % 70));
    active_octagon().test = {2, 9, 1, 60, 66, 125, 67, 58};
    refresh();
    INTEGRATE_SET_CHI_GEOMETRY(35, 34, {35.0F, 34.0F}, {0.0F, 0.0F, 0.0F, 0.0F}, 300.0F);
    struct Ring {
        std::int32_t h, k, a, b;
        float lo, hi;
        std::int32_t y1, y2;
    };
    const std::vector<Ring> rings = {
        {35, 34, 20, 20, -180.0F, 180.0F, 0, 69},     // inside
        {35, 34, 45, 45, -180.0F, 180.0F, 0, 69},     // across every edge
        {35, 34, 60, 30, -180.0F, 180.1F, 0, 69},     // ellipse across two edges
        {0, 0, 50, 50, -180.0F, 180.0F, 0, 69},       // centre in the corner
        {-10, 80, 30, 30, -180.0F, 180.0F, 0, 69},    // centre outside
        {35, 34, 200, 200, -180.0F, 180.0F, 0, 69},   // around the frame
        {35, 34, 0, 10, -180.0F, 180.0F, 0, 69},      // degenerate
        {35, 34, 10, 0, -180.0F, 180.0F, 0, 69},
        {35, 34, 0, 0, -180.0F, 180.0F, 0, 69},
        {30, 40, 45, 25, -30.0F, 100.0F, 10, 60},     // windows
        {50, 20, 40, 60, 100.0F, 300.0F, 0, 69},
        {35, 34, 20, 20, -90.0F, 90.0F, 14, 54},
    };
    WalkTiles tiles;
    ASSERT_TRUE(tiles.make(frame.image, 70, 70));
    for (const bool tiled : {false, true}) {
        WalkFrame plain = frame, weighted = frame;
        plain.tiles = weighted.tiles = tiled ? &tiles : nullptr;
        weighted.offset = -0.0F;
        for (std::int32_t mode = 0; mode <= 3; ++mode) {
            for (std::size_t i = 0; i < rings.size(); ++i) {
                const Ring& r = rings[i];
                const float whole = INTEGRATE_WALK_ELLIPSE(r.h, r.k, r.a, r.b, r.lo, r.hi, r.y1, r.y2, plain, mode);
                const float halves = INTEGRATE_WALK_ELLIPSE(r.h, r.k, r.a, r.b, r.lo, r.hi, r.y1, r.y2, weighted, mode);
                EXPECT_EQ(std::memcmp(&whole, &halves, sizeof(float)), 0)
                    << "ring " << i << " mode " << mode << (tiled ? " tiled: " : ": ") << whole
                    << " vs " << halves;
            }
        }
    }
}

// The kept angle maps hold the angle of every pixel and are filled again
// only when their geometry or the frame size changes, each map for its own
// geometry; a frame beyond the frame memory's size gets none.
TEST_F(WalkFixture, AngleMapsFollowTheirGeometry) {
    const auto geometry = [&](float cx, float cy, float swing, float distance, float lambda) {
        const std::array<float, 4> angles{swing, 0.0F, 0.0F, 0.0F};
        INTEGRATE_SET_CHI_GEOMETRY(static_cast<std::int32_t>(cx), 0, {cx, cy}, angles, distance);
        INTEGRATE_SET_2THETA_GEOMETRY({cx, cy}, angles, distance, {lambda, 0.0F, 0.0F});
    };
    geometry(20.0F, 21.0F, 0.0F, 300.0F, 1.5418F);
    WalkAngleMap& chi = walk_angle_map(WalkAngle::kChi);
    WalkAngleMap& two_theta = walk_angle_map(WalkAngle::kTwoTheta);
    chi.clear();
    two_theta.clear();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::int32_t side;
        bool chi_fills, two_theta_fills;
    };
    const std::vector<Case> cases{
        {"the same", [] {}, 40, false, false},
        {"frame size", [] {}, 41, true, true},
        {"beam column", [&] { chi_geometry().beam_column = 21; }, 41, true, false},
        {"centre x", [&] { geometry(20.5F, 21.0F, 0.0F, 300.0F, 1.5418F); }, 41, true, true},
        {"centre y", [&] { geometry(20.5F, 21.5F, 0.0F, 300.0F, 1.5418F); }, 41, true, true},
        {"swing", [&] { geometry(20.5F, 21.5F, 10.0F, 300.0F, 1.5418F); }, 41, true, true},
        {"distance", [&] { geometry(20.5F, 21.5F, 10.0F, 310.0F, 1.5418F); }, 41, true, true},
        {"wavelength", [&] { geometry(20.5F, 21.5F, 10.0F, 310.0F, 0.71F); }, 41, false, true},
    };
    (void)walk_angles_for(WalkAngle::kChi, 40, 40);
    (void)walk_angles_for(WalkAngle::kTwoTheta, 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const std::int64_t chi_fills = chi.fills(), two_theta_fills = two_theta.fills();
        const WalkAngleMap& k = walk_angles_for(WalkAngle::kChi, c.side, c.side);
        const WalkAngleMap& t = walk_angles_for(WalkAngle::kTwoTheta, c.side, c.side);
        EXPECT_EQ(chi.fills() - chi_fills, c.chi_fills ? 1 : 0);
        EXPECT_EQ(two_theta.fills() - two_theta_fills, c.two_theta_fills ? 1 : 0);
        // Every pixel, also in the last tiles of a side that is not a
        // multiple of 4.
        for (std::int32_t y = 0; y < c.side; ++y)
            for (std::int32_t x = 0; x < c.side; ++x) {
                ASSERT_TRUE(k.holds(x, y));
                ASSERT_EQ(k.at(x, y), INTEGRATE_PIXEL_CHI(x, y)) << x << ", " << y;
                ASSERT_EQ(t.at(x, y), INTEGRATE_PIXEL_2THETA(x, y)) << x << ", " << y;
            }
        EXPECT_FALSE(k.holds(c.side, 0));
        EXPECT_FALSE(k.holds(0, -1));
    }
    // A frame wider than high and one higher than wide.
    for (const auto& [rows, columns] : {std::pair{29, 37}, std::pair{37, 29}}) {
        const WalkAngleMap& k = walk_angles_for(WalkAngle::kChi, rows, columns);
        EXPECT_TRUE(k.of_size(rows, columns));
        for (std::int32_t y = 0; y < rows; ++y)
            for (std::int32_t x = 0; x < columns; ++x)
                ASSERT_EQ(k.at(x, y), INTEGRATE_PIXEL_CHI(x, y)) << rows << " x " << columns << ": " << x << ", " << y;
        EXPECT_FALSE(k.holds(columns, 0));
        EXPECT_FALSE(k.holds(0, rows));
    }
    EXPECT_FALSE(walk_angles_for(WalkAngle::kChi, 2049, 2048).holds(0, 0));
    chi.clear();
    two_theta.clear();
}

TEST_F(WalkFixture, TilesAreRefusedWhenAUsablePixelHoldsTheMarker) {
    make(20, 5);
    at(7, 8) = WalkTiles::kUnusable;
    MSK_SET_PIXEL(7, 8);
    WalkTiles tiles;
    EXPECT_TRUE(tiles.make(frame.image, 20, 20));  // masked: never read
    MSK_CLEAR_PIXEL(7, 8);
    EXPECT_FALSE(tiles.make(frame.image, 20, 20));
    EXPECT_FALSE(tiles.ready());
}

}  // namespace
}  // namespace drav
