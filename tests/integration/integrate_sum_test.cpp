// The conic-region integration by pixel walks: simulated frames whose true
// curve is known, flat curves of uniform frames, the point count and
// labels, and the baseline.
#include "integration/integrate_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "frames/conic_geometry.h"
#include "frames/detgeo.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/frame_baseline.h"
#include "frames/chi_geometry.h"
#include "frames/integrate_geometry.h"
#include "integration/walks.h"
#include "patterns/raw_trace.h"
#include "support/lnm.h"

namespace drav {
namespace {

// FNV-1a over a curve's points' bits and its ends.
std::uint64_t hash_of(const std::vector<float>& points, float x_start, float x_end) {
    // The hashes kept in the tests below rest on this start value, on the multiplier and on the
    // order points, x_start, x_end; a change to one of these makes the kept hashes useless.
    std::uint64_t h = 1469598103934665603ULL;
    // Takes the float's bits lowest byte first by shifting, so the result does not depend on the
    // machine's byte order: 1.0F, with the bits 3F800000, goes in as 00 00 80 3F. Bits count here
    // and not values, so 0.0 and -0.0 differ.
    auto add = [&h](float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xFFU;
            h *= 1099511628211ULL;
        }
    };
    for (const float v : points) add(v);
    add(x_start);
    add(x_end);
    return h;
}

// Holds a synthetic square frame and the region to integrate. A test calls geometry(), then
// fill(), then sets the region's limits, step and mode, runs a sum and reads curve(). geometry()
// starts a new frame header, so further header items must be put after it. The sums leave their
// result in the shared raw trace.
struct SumFixture : ::testing::Test {
    std::int32_t n = 512;
    // Owns the counts. region.image is only a view of them, or of a test's narrower copy, so this
    // must be resized through fill(), which sets the view again.
    std::vector<std::int32_t> pixels;
    ConicRegion region;
    DetectorState detector;

    // The pixel observer and the service hooks are shared by all tests, and some hooks refer to a
    // test's local variables, so they must not outlast it.
    void TearDown() override {
        walk_set_pixel_observer(nullptr);
        integrate_sum_services_reset();
        frame_baseline_reset();
        correction_state_reset();
        active_pixel_mask_reset();
        chi_geometry_reset();
        conic_geometry_reset();
        raw_trace_reset();
        frame_header_reset();
    }

    // The geometry of a frame of n pixels, beam centre (cx, cy) from the
    // top, set as the region selection sets it.
    void geometry(float swing, float distance, float cx, float cy) {
        // The same swing, distance and centre go into the conic geometry, the region, the chi and
        // 2-theta geometry and the detector. The angles from two_theta() agree with the
        // integration only while these match. g.swing drops the sign, g.angles keeps it.
        ConicGeometry& g = conic_geometry();
        g.swing = std::fabs(swing);
        g.distance = distance;
        g.centre_x = cx;
        g.centre_y = cy;
        g.angles = {swing, 0.0F, 0.0F, 0.0F};
        const float m = std::fabs(swing);
        std::int32_t x0 = conic_nint(cx);
        // The swing moves x0 away from the beam's column by distance x tan(swing): 25 degrees,
        // distance 500 and cx 100 give 233.2 + 100, rounded to 333. The signed swing is used,
        // since it decides the side.
        if (m > 0.001F) x0 = conic_nint(std::tan(swing * M_PI / 180.0) * distance + cx);
        region.swing = m;
        region.x0 = x0;
        region.y0 = conic_nint(cy);
        region.centre = {cx, cy};
        region.distance = distance;
        INTEGRATE_SET_CHI_GEOMETRY(x0, region.y0, {cx, cy}, g.angles, distance);
        INTEGRATE_SET_2THETA_GEOMETRY({cx, cy}, g.angles, distance, {1.5418F, 0.0F, 0.0F});
        detector = geo_detector_state(distance, swing, 1.5418F);
        // The sums fail on a header without TYPE, as a later test shows, so a fresh header gets
        // ANGLES and TYPE here.
        frame_header_reset();
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, kHdrAngles, std::span<const float>(g.angles), st);
        HDR_PUT_TEXT(FrameHeader, kHdrType, "UNWARPED", 0, st);
        ASSERT_EQ(st, 0);
    }
    // Rows count from the top while the detector's second coordinate grows upward, hence centre
    // minus y. geometry() must have run before, as it sets both detector and centre.
    double two_theta(std::int32_t x, std::int32_t y) const {
        return geo_two_theta(detector, static_cast<float>(x) - region.centre[0],
                             region.centre[1] - static_cast<float>(y));
    }
    void fill(const std::function<std::int32_t(std::int32_t, std::int32_t)>& value) {
        pixels.resize(static_cast<std::size_t>(n) * n);
        for (std::int32_t y = 0; y < n; ++y)
            for (std::int32_t x = 0; x < n; ++x) pixels[static_cast<std::size_t>(y) * n + x] = value(x, y);
        region.image = std::as_bytes(std::span(pixels));
        region.nrows = region.ncols = n;
        region.npixelb = 4;
        region.noverfl = 0;
        // The mask and octagon are made anew for the frame, so a test masks its pixels after
        // fill().
        MSK_CREATE(n, n);
        active_octagon().test = whole_frame_octagon(n);
    }
    std::vector<float> curve() const {
        const RawTrace& t = raw_trace();
        const std::int32_t count = static_cast<std::int32_t>(std::lround((t.x_end - t.x_start) / t.x_step)) + 1;
        return {t.intensities.begin(), t.intensities.begin() + count};
    }
    // The chi curve of the region on THREADS threads (0: one thread, point
    // by point through a pixel observer), hashed; the call's status in status.
    std::uint64_t chi_curve_hash(std::int32_t threads, StatusCode& status) {
        auto noop = [](std::int64_t, std::int64_t) {};
        // The observer does nothing itself: while one is set, the sum makes its points one after
        // another, which gives the plain reference path. The plus turns the lambda into a function
        // pointer, so that both sides of the choice are pointers.
        walk_set_pixel_observer(threads == 0 ? +noop : nullptr);
        integrate_sum_services().threads = std::max(threads, 1);
        raw_trace_reset();
        status = INTEGRATE_CHI_SUM(region);
        walk_set_pixel_observer(nullptr);
        const RawTrace& t = raw_trace();
        return hash_of(curve(), t.x_start, t.x_end);
    }
};

// ring is the 2-theta of the ring in degrees, and kind the conic it should form on the detector: 1
// circle, 2 ellipse, 3 parabola, 4 hyperbola.
struct Ring {
    float swing, distance, cx, cy, ring, chi_begin, chi_end;
    std::int32_t kind;
};

// Draws a ring at a known 2-theta and looks for the highest point of the chi-mode curve, for four
// kinds of conic and modes 0 to 3. The peak must lie within one step or one pixel of the ring,
// whichever is wider.
TEST_F(SumFixture, RingPeaksAtItsTwoTheta) {
    const Ring rings[] = {
        {0.0F, 600.0F, 256.0F, 256.0F, 20.0F, -180.0F, 180.0F, 1},    // circle
        {25.0F, 500.0F, 100.0F, 256.0F, 20.0F, -180.0F, 180.0F, 2},   // ellipse
        {25.0F, 4000.0F, -2295.0F, 256.0F, 8.0F, 70.0F, 110.0F, 2},   // ellipse with a > 512
        {60.0F, 300.0F, -300.0F, 256.0F, 30.0F, 20.0F, 160.0F, 3},    // parabola (swing + 2-theta = 90)
        {70.0F, 300.0F, -73.0F, 256.0F, 40.0F, -120.0F, -60.0F, 4},   // hyperbola
    };
    for (const Ring& r : rings) {
        geometry(r.swing, r.distance, r.cx, r.cy);
        std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
        CONIC_FROM_TWO_THETA(r.ring, kind, h, k, a, b);
        ASSERT_EQ(kind, r.kind);
        if (r.distance > 1000.0F) {
            EXPECT_GT(a, 512);
        }
        fill([&](std::int32_t x, std::int32_t y) {
            // A Gaussian with a spread of 0.15 degrees over a background of 10; on the ring itself
            // the count is 1010.
            const double d = (two_theta(x, y) - r.ring) / 0.15;
            return static_cast<std::int32_t>(10.0 + 1000.0 * std::exp(-0.5 * d * d));
        });
        region.two_theta_begin = r.ring - 4.0F;
        region.two_theta_end = r.ring + 4.0F;
        region.chi_begin = r.chi_begin;
        region.chi_end = r.chi_end;
        region.step = 0.05F;
        // The 2-theta across one pixel at the ring.
        const double across = std::fabs(two_theta(h + (kind == 3 ? 0 : a), k) -
                                        two_theta(h + (kind == 3 ? 0 : a) + 1, k));
        for (std::int32_t mode = 0; mode <= 3; ++mode) {
            region.mode = mode;
            ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
            const std::vector<float> c = curve();
            ASSERT_FALSE(c.empty());
            const auto top = std::max_element(c.begin(), c.end()) - c.begin();
            const double at = raw_trace().x_start + top * region.step;
            EXPECT_NEAR(at, r.ring, std::max<double>(region.step, across) + 1e-4)
                << "kind " << kind << " (" << h << "," << k << "," << a << "," << b << ") mode "
                << mode << " swing " << r.swing << " peak " << c[static_cast<std::size_t>(top)];
        }
    }
}

// A narrow ring between two whole-pixel radii, stepped at about a pixel:
// its centroid on the curve stays within a tenth of a pixel of its angle
// wherever the ring falls between the pixels, for every averaging mode.
TEST_F(SumFixture, RingBetweenWholePixelsKeepsItsRadius) {
    // The centroid is compared and not the highest point, since the peak can move only by whole
    // steps while the centroid shows shifts of a tenth of a pixel. At distance 1200 one pixel is
    // about 0.048 degrees.
    const double distance = 1200.0;
    const double pixel = std::atan(1.0 / distance) * 180.0 / M_PI;
    struct Ring {
        float cy;
        double radius;
    };
    std::vector<Ring> rings;
    for (const float cy : {256.0F, 255.5F, 255.8F})
        for (const double radius : {150.0, 150.2, 150.45, 150.7, 150.9}) rings.push_back({cy, radius});
    for (const auto& [cy, radius] : rings) {
        geometry(0.0F, static_cast<float>(distance), 256.0F, cy);
        const double ring = std::atan(radius / distance) * 180.0 / M_PI;
        fill([&](std::int32_t x, std::int32_t y) {
            const double d = (std::hypot(x - 256.0, y - cy) - radius) / 1.2;
            return static_cast<std::int32_t>(10.0 + 5000.0 * std::exp(-0.5 * d * d));
        });
        region.chi_begin = -180.0F;
        region.chi_end = 180.0F;
        // Points fall at multiples of the step: each step puts them
        // elsewhere between the whole radii around the ring.
        region.two_theta_begin = static_cast<float>(ring - 8.0 * pixel);
        region.two_theta_end = static_cast<float>(ring + 8.0 * pixel);
        for (const double per_pixel : {0.5, 0.87, 0.91, 0.93, 0.95, 0.98}) {
            region.step = static_cast<float>(per_pixel * pixel);
            for (std::int32_t mode = 1; mode <= 3; ++mode) {
                region.mode = mode;
                ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
                const std::vector<float> c = curve();
                // The lowest point stands for the background and is taken off each point, so that
                // the ring alone weighs in the centroid.
                const double floor = *std::min_element(c.begin(), c.end());
                double sum = 0.0, moment = 0.0;
                for (std::size_t i = 0; i < c.size(); ++i) {
                    const double t = raw_trace().x_start + static_cast<double>(i) * region.step;
                    sum += c[i] - floor;
                    moment += (c[i] - floor) * t;
                }
                ASSERT_GT(sum, 0.0);
                // Turns the centroid's angle back into a radius, the reverse of atan(radius /
                // distance) above, so that the tolerance of 0.1 is in pixels.
                const double at = distance * std::tan(moment / sum * M_PI / 180.0);
                EXPECT_NEAR(at, radius, 0.1) << "centre row " << cy << ", step " << per_pixel << " px, mode " << mode;
            }
        }
    }
}

// On a frame of 50 the average, mode 1, is 50, and modes 2 and 3 give ten times that. The curves
// must be flat within half a percent: neither the length of a path nor its pixel count may show in
// these modes, unlike in mode 0.
TEST_F(SumFixture, UniformFrameGivesFlatCurves) {
    for (const float swing : {0.0F, 25.0F}) {
        geometry(swing, 400.0F, 256.0F, 256.0F);
        fill([](std::int32_t, std::int32_t) { return 50; });
        region.two_theta_begin = 5.0F;
        region.two_theta_end = 20.0F;
        region.chi_begin = -180.0F;
        region.chi_end = 180.0F;
        region.step = 0.5F;
        const float expected[] = {0.0F, 50.0F, 500.0F, 500.0F};
        for (std::int32_t mode = 1; mode <= 3; ++mode) {
            region.mode = mode;
            ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
            for (const float v : curve()) EXPECT_NEAR(v, expected[mode], expected[mode] * 0.005) << swing << " " << mode;
        }
        // Mode 0 follows each path's pixel count: it grows with the ring.
        region.mode = 0;
        ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
        const std::vector<float> sums = curve();
        // At swing 0 the radius grows from 400 tan 5 = 35 to 400 tan 20 = 146 pixels, about four
        // times the path, so a factor of two leaves a wide margin.
        EXPECT_GT(sums.back(), 2.0F * sums.front());
    }
    // 2-theta mode over a full annulus at swing 0: flat over chi.
    geometry(0.0F, 400.0F, 256.0F, 256.0F);
    fill([](std::int32_t, std::int32_t) { return 50; });
    // 25 degrees at distance 400 is a radius of 187 pixels, less than the way from the centre to
    // the frame's edge, so no line of constant chi is cut short.
    region.two_theta_begin = 5.0F;
    region.two_theta_end = 25.0F;
    region.chi_begin = -175.0F;
    region.chi_end = 175.0F;
    region.step = 5.0F;
    const float expected[] = {0.0F, 50.0F, 500.0F, 500.0F};
    for (std::int32_t mode = 1; mode <= 3; ++mode) {
        region.mode = mode;
        ASSERT_EQ(INTEGRATE_2THETA_SUM(region), 0);
        for (const float v : curve()) EXPECT_NEAR(v, expected[mode], expected[mode] * 0.005) << mode;
    }
}

// Chi-mode curves made on 1, 2, 3 and 8 threads: the points and the
// range record byte for byte those of the walks made point by point (as a
// pixel observer has them made), over circles, ellipses and open conics,
// whole turns and parts, and curves longer than a batch of points.
TEST_F(SumFixture, ChiCurveIsTheSameOnAnyNumberOfThreads) {
    struct Case {
        std::int32_t n;
        float swing, distance, cx, cy, two_theta_begin, two_theta_end, chi_begin, chi_end, step;
    };
    const Case cases[] = {
        {128, 0.0F, 300.0F, 63.7F, 64.2F, 1.0F, 12.0F, -180.0F, 180.0F, 0.02F},
        {256, 0.0F, 300.0F, 128.0F, 128.0F, 0.5F, 35.0F, -180.0F, 180.0F, 0.05F},
        {192, 25.0F, 250.0F, 60.3F, 96.5F, 2.0F, 45.0F, -60.0F, 75.0F, 0.1F},
        {160, 80.0F, 200.0F, 20.0F, 80.0F, 60.0F, 100.0F, -30.0F, 30.0F, 0.2F},
    };
    auto noop = [](std::int64_t, std::int64_t) {};
    for (const Case& c : cases) {
        n = c.n;
        geometry(c.swing, c.distance, c.cx, c.cy);
        fill([](std::int32_t x, std::int32_t y) {
            // Scattered counts from 0 to 3999 that are the same on each run: pixel (1, 0) gets
            // 2654435761 % 4000 = 3761. The product is unsigned, so it wraps around as defined.
            // Neighbours differ widely, so a pixel weighed wrongly shows.
            return static_cast<std::int32_t>((static_cast<std::uint32_t>(y * 7919 + x) * 2654435761u) % 4000);
        });
        region.two_theta_begin = c.two_theta_begin;
        region.two_theta_end = c.two_theta_end;
        region.chi_begin = c.chi_begin;
        region.chi_end = c.chi_end;
        region.step = c.step;
        for (std::int32_t mode = 1; mode <= 3; ++mode) {
            region.mode = mode;
            walk_set_pixel_observer(noop);
            ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
            walk_set_pixel_observer(nullptr);
            // A copy, because raw_trace() refers to shared state that the runs below reset and
            // fill again.
            const RawTrace before = raw_trace();
            const std::vector<float> points = curve();
            ASSERT_GT(points.size(), 10U);
            for (const std::int32_t threads : {1, 2, 3, 8}) {
                integrate_sum_services().threads = threads;
                // Clears the reference curve, so that a run that stored nothing cannot pass with
                // it.
                raw_trace_reset();
                ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
                const RawTrace& now = raw_trace();
                const auto at = ::testing::Message() << "frame " << c.n << ", swing " << c.swing << ", mode "
                                                     << mode << ", " << threads << " threads";
                EXPECT_EQ(now.x_start, before.x_start) << at;
                EXPECT_EQ(now.x_end, before.x_end) << at;
                EXPECT_TRUE(now.range_header.bytes == before.range_header.bytes) << at;
                const std::vector<float> made = curve();
                ASSERT_EQ(made.size(), points.size()) << at;
                EXPECT_EQ(0, std::memcmp(made.data(), points.data(), points.size() * sizeof(float))) << at;
            }
        }
    }
}

// Chi-mode curves over regions whose conics leave the frame (beam near a
// corner or an edge, rings beyond the frame's sides; ellipses, large
// ellipses, open conics and lines), with plain and scaled counts, walked
// point by point (a pixel observer) and ahead on 1 and 8 threads, and
// 2-theta-mode curves whose lines run off the frame: every point bit for
// bit as the walks made them when each step's angle was taken whatever the
// pixels at its ends (the hashes of those curves, kept here).
TEST_F(SumFixture, ChiCurvesOverConicsLeavingTheFrameKeepTheirValues) {
    // Serves both tables below. In the second one step counts degrees of chi and not of 2-theta:
    // -180 to 180 in steps of 1 gives 361 points.
    struct Case {
        std::int32_t n;
        float swing, distance, cx, cy, two_theta_begin, two_theta_end, chi_begin, chi_end, step, scale;
        std::int32_t mode;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {200, 0.0F, 200.0F, 99.5F, 99.5F, 0.1F, 40.0F, -180.0F, 180.0F, 0.05F, 1.0F, 1,
         0x8378fc4c86adedbdULL},
        {200, 0.0F, 200.0F, 99.5F, 99.5F, 0.1F, 40.0F, -180.0F, 180.0F, 0.05F, 1.0F, 2,
         0xaee4dfe0c3c71765ULL},
        {200, 0.0F, 200.0F, 99.5F, 99.5F, 0.1F, 40.0F, -180.0F, 180.0F, 0.05F, 1.0F, 3,
         0x9ee29d72b2de44caULL},
        {160, 0.0F, 250.0F, 30.2F, 120.7F, 0.5F, 38.0F, -180.0F, 180.0F, 0.1F, 1.0F, 3,
         0x70c33913e71b59a6ULL},
        {160, 0.0F, 250.0F, 30.2F, 120.7F, 0.5F, 38.0F, -120.0F, 150.0F, 0.1F, 1.0F, 3,
         0x41191c8b8f77f872ULL},
        {128, 0.0F, 150.0F, 64.0F, 10.0F, 1.0F, 45.0F, -180.0F, 180.0F, 0.05F, 1.5F, 3,
         0x3e52cd2377d9a309ULL},
        {128, 0.0F, 150.0F, 64.0F, 10.0F, 1.0F, 45.0F, -180.0F, 180.0F, 0.05F, 1.5F, 2,
         0x80714c83a677236cULL},
        {192, 25.0F, 250.0F, 60.3F, 96.5F, 2.0F, 45.0F, -60.0F, 75.0F, 0.1F, 1.0F, 3,
         0xfc416e795b81a9ecULL},
        {192, 20.0F, 300.0F, 96.0F, 40.0F, 0.5F, 40.0F, -180.0F, 180.0F, 0.1F, 1.0F, 3,
         0x1e806d023c4387a4ULL},
        // Open conics, lines and large ellipses.
        {160, 80.0F, 200.0F, 20.0F, 80.0F, 60.0F, 100.0F, -30.0F, 30.0F, 0.2F, 1.0F, 3,
         0xd1bd13196ae32a3dULL},
        {128, 90.0F, 150.0F, 64.0F, 64.0F, 80.0F, 100.0F, -40.0F, 40.0F, 0.2F, 1.0F, 3,
         0xb0ef672a55231375ULL},
        {128, 45.0F, 100.0F, 20.0F, 64.0F, 10.0F, 80.0F, -60.0F, 60.0F, 0.2F, 1.0F, 3,
         0x62245b1d7f33ad53ULL},
        {128, 60.0F, 400.0F, 64.0F, 64.0F, 30.0F, 70.0F, -20.0F, 20.0F, 0.1F, 1.0F, 3,
         0x3a1655f8e94cf4fbULL},
    };
    // The frame and the region of a case.
    auto set_up = [&](const Case& c) {
        n = c.n;
        geometry(c.swing, c.distance, c.cx, c.cy);
        fill([](std::int32_t x, std::int32_t y) {
            return static_cast<std::int32_t>((static_cast<std::uint32_t>(y * 7919 + x) * 2654435761u) % 4000);
        });
        // Set for each case, since a scale of 1.5 would otherwise carry over to the next one.
        region.linear = {c.scale, 0.0F};
        region.two_theta_begin = c.two_theta_begin;
        region.two_theta_end = c.two_theta_end;
        region.chi_begin = c.chi_begin;
        region.chi_end = c.chi_end;
        region.step = c.step;
        region.mode = c.mode;
    };
    for (const Case& c : cases) {
        set_up(c);
        // 0 stands for the run with an observer. The three runs must all give the one kept hash; a
        // mismatch prints the hash found in hexadecimal.
        for (const std::int32_t threads : {0, 1, 8}) {
            StatusCode status = -99;
            const std::uint64_t hash = chi_curve_hash(threads, status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(hash, c.hash) << "frame " << c.n << " centre " << c.cx << ", " << c.cy << " swing " << c.swing
                                    << " mode " << c.mode << " threads " << threads << ": 0x" << std::hex << hash;
        }
    }
    // 2-theta mode: the lines of constant chi between two conics that leave
    // the frame, weighed by the change of 2-theta (mode 3) and by length.
    const Case across[] = {
        {160, 0.0F, 250.0F, 30.2F, 120.7F, 5.0F, 60.0F, -180.0F, 180.0F, 1.0F, 1.0F, 3,
         0x1ac42f69d2043310ULL},
        {160, 0.0F, 250.0F, 30.2F, 120.7F, 5.0F, 60.0F, -180.0F, 180.0F, 1.0F, 1.0F, 2,
         0x00122be5b267ccd6ULL},
        {192, 30.0F, 200.0F, 60.0F, 30.0F, 2.0F, 70.0F, -90.0F, 90.0F, 0.5F, 1.5F, 3,
         0x26bdf17c0acd5de9ULL},
    };
    for (const Case& c : across) {
        set_up(c);
        raw_trace_reset();
        ASSERT_EQ(INTEGRATE_2THETA_SUM(region), 0);
        const RawTrace& t = raw_trace();
        const std::vector<float> points = curve();
        EXPECT_EQ(hash_of(points, t.x_start, t.x_end), c.hash)
            << "2-theta mode, frame " << c.n << " swing " << c.swing << " mode " << c.mode << ": 0x" << std::hex
            << hash_of(points, t.x_start, t.x_end);
    }
}

TEST_F(SumFixture, ChiCurvesOfCirclesLeavingTheFrameKeepTheirValuesAtEveryPixelWidth) {
    // Whole turns about a beam between pixels (each point the walks about
    // the four pixels around it) of circles that leave the frame, come in
    // again or start off it: frames of odd and even sizes, 1-, 2- and
    // 4-byte pixels, masked pixels, modes 1 to 3, point by point, on one
    // thread and on eight, the values they have always had.
    struct Case {
        std::int32_t n;
        float distance, cx, cy, two_theta_begin, two_theta_end, step;
        std::array<std::uint64_t, 9> hash;  // 1-, 2-, 4-byte pixels, each modes 1, 2, 3
    };
    const Case cases[] = {
        {151, 120.0F, 75.5F, 74.5F, 0.5F, 45.0F, 0.1F,
         {0x1f37a24399bf8d9bULL, 0x69ce3ac4a525617fULL, 0x62a88869791fa74eULL,
          0x5d91dfd6a37512fULL, 0x60ea6aaa29a531f3ULL, 0xcd749be8a3ee9159ULL,
          0x17b39939d3118f07ULL, 0x91c829b398096ddcULL, 0x7af2766a0bd12901ULL}},
        {97, 90.0F, 12.5F, 80.5F, 1.0F, 55.0F, 0.2F,
         {0x39ec9163de05cb0fULL, 0x12269dc457618cfeULL, 0xdd6fd51c31d6011ULL,
          0xf22f000b68547852ULL, 0x8612c3a8562087cbULL, 0xa53abd8ff5e9db74ULL,
          0x34eca8b644eca10eULL, 0xe93942f97b33e73aULL, 0x5a20182ff65bc346ULL}},
        {64, 60.0F, 31.5F, 31.5F, 20.0F, 50.0F, 0.1F,
         {0xda39899e46295751ULL, 0xfe52ee290e4496c2ULL, 0xf2ac94f37dc638fcULL,
          0x295a4fe4b3387834ULL, 0x6ce193bcfb44bfceULL, 0x8fa24c18c9cfc7b9ULL,
          0x5beb48f764ab6324ULL, 0xe4775e7bf738a592ULL, 0x4845caab6c059637ULL}},
        {75, 70.0F, -6.5F, 40.5F, 1.0F, 60.0F, 0.2F,
         {0x3934027ed3c59bc0ULL, 0x75a14f7d170b4abfULL, 0xc57d062796b66adaULL,
          0xe504024c7e73954bULL, 0xfec13d4c2067ace1ULL, 0x488641dd1036b49eULL,
          0xbc404674fbbc35ffULL, 0x305a71c170f36a39ULL, 0xfb29ef3ee32c8f5ULL}},
    };
    std::vector<std::byte> narrow;
    for (const Case& c : cases) {
        n = c.n;
        geometry(0.0F, c.distance, c.cx, c.cy);
        region.linear = {1.0F, 0.0F};
        region.two_theta_begin = c.two_theta_begin;
        region.two_theta_end = c.two_theta_end;
        region.chi_begin = -180.0F;
        region.chi_end = 180.0F;
        region.step = c.step;
        // Runs through hash in the order of the loops, modes within pixel widths, so 2-byte pixels
        // in mode 3 are entry 5.
        std::size_t at = 0;
        for (const std::int32_t bytes : {1, 2, 4}) {
            // The range follows the width, so that each count fits its pixel: up to 255, 65535 and
            // 3999999.
            const std::uint32_t range = bytes == 1 ? 256U : bytes == 2 ? 65536U : 4000000U;
            fill([range](std::int32_t x, std::int32_t y) {
                return static_cast<std::int32_t>((static_cast<std::uint32_t>(y * 7919 + x) * 2654435761u) % range);
            });
            // Masks a scattered set of pixels; for n = 151 there are 51 of them, beginning with
            // (0, 0), (111, 33) and (71, 66). This has to follow fill(), which makes a new mask.
            for (std::int32_t i = 0; i < n; i += 3) MSK_SET_PIXEL((i * 37) % n, (i * 11) % n);
            if (bytes != 4) {
                narrow.assign(pixels.size() * static_cast<std::size_t>(bytes), std::byte{0});
                for (std::size_t i = 0; i < pixels.size(); ++i) {
                    const auto v = static_cast<std::uint32_t>(pixels[i]);
                    // Copies the first bytes of v as it lies in memory, which on a little-endian
                    // machine are its low ones; the range above keeps the others at 0.
                    std::memcpy(&narrow[i * static_cast<std::size_t>(bytes)], &v, static_cast<std::size_t>(bytes));
                }
                // region.image is only a view, so narrow is declared outside the loops and lives
                // through the sums. For 4-byte pixels the view and width set by fill() stand.
                region.image = narrow;
                region.npixelb = bytes;
            }
            for (std::int32_t mode = 1; mode <= 3; ++mode, ++at) {
                region.mode = mode;
                for (const std::int32_t threads : {0, 1, 8}) {
                    StatusCode status = -99;
                    const std::uint64_t hash = chi_curve_hash(threads, status);
                    ASSERT_EQ(status, 0);
                    EXPECT_EQ(hash, c.hash[at]) << "frame " << c.n << " centre " << c.cx << ", " << c.cy << ", " << bytes
                                                << "-byte pixels, mode " << mode << " threads " << threads << ": 0x"
                                                << std::hex << hash;
                }
            }
        }
    }
}

// Both ends are divided by the step and rounded: 0.07 / 0.05 = 1.4 gives n0 = 1, and 1.0 / 0.05 =
// 20 is the last, so 20 points. -0.75 / 0.5 = -1.5 gives -2 and 0.75 / 0.5 gives 2, so five
// points. A range that runs backward, or a step of 0, still has one point.
TEST(IntegrateSteps, CountCutAndLabels) {
    struct Case {
        float begin, end, step;
        std::int32_t n0, count;
    } cases[] = {
        {0.0F, 10.0F, 0.5F, 0, 21},
        {0.07F, 1.0F, 0.05F, 1, 20},      // labels from n0 x step, not begin
        {0.0F, 1000.0F, 0.01F, 0, 16384}, // the 16384 cut
        {2.0F, 2.1F, 5.0F, 0, 1},         // a step larger than the range
        {-0.75F, 0.75F, 0.5F, -2, 5},     // halves away from zero
        {3.0F, 1.0F, 1.0F, 3, 1},
        {1.0F, 2.0F, 0.0F, 0, 1},
    };
    for (const Case& c : cases) {
        const StepRange r = integrate_step_range(c.begin, c.end, c.step);
        EXPECT_EQ(r.n0, c.n0) << c.begin;
        EXPECT_EQ(r.count, c.count) << c.begin;
    }
}

TEST_F(SumFixture, LabelsAndRecordFollowTheComputedPoints) {
    // 10.07 / 0.1 rounds to 101, so the first label is 10.1 and not the 10.07 asked for; the last
    // is 120 x 0.1 = 12.0.
    geometry(0.0F, 400.0F, 256.0F, 256.0F);
    fill([](std::int32_t, std::int32_t) { return 5; });
    region.two_theta_begin = 10.07F;
    region.two_theta_end = 12.0F;
    region.chi_begin = -180.0F;
    region.chi_end = 180.0F;
    region.step = 0.1F;
    region.mode = 1;
    ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
    const RawTrace& t = raw_trace();
    EXPECT_NEAR(t.x_start, 10.1F, 1e-4);
    EXPECT_NEAR(t.x_end, 12.0F, 1e-4);
    EXPECT_EQ(t.axis_kind, kRawKindTwoTheta);
    EXPECT_EQ(t.present & 1, 1);
}

// The sum takes its baseline from the header's values, here 20, in place of the offset in force,
// here 7. Each count of 50 therefore gives 30; 43 would mean that the caller's offset had been
// used. The 7 must be back when the call returns.
TEST_F(SumFixture, BaselineIsTheFramesForTheCallAndRestored) {
    geometry(0.0F, 400.0F, 256.0F, 256.0F);
    fill([](std::int32_t, std::int32_t) { return 50; });
    StatusCode st = 0;
    // Put after geometry(), which clears the header. The third value is the 20 taken off each
    // count.
    const std::array<std::int32_t, 5> nexp{1, 0, 20, 0, 0};
    HDR_PUT_NUM(FrameHeader, kHdrNexp5, std::span<const std::int32_t>(nexp), st);
    region.two_theta_begin = 5.0F;
    region.two_theta_end = 25.0F;
    region.chi_begin = -90.0F;
    region.chi_end = 90.0F;
    region.step = 10.0F;
    region.mode = 1;
    FrameBaselineOffset = 7;
    ASSERT_EQ(INTEGRATE_2THETA_SUM(region), 0);
    for (const float v : curve()) EXPECT_NEAR(v, 30.0F, 0.01F);
    EXPECT_EQ(FrameBaselineOffset, 7);
    // A failing header read restores it too.
    frame_header_reset();
    EXPECT_NE(INTEGRATE_2THETA_SUM(region), 0);
    EXPECT_EQ(FrameBaselineOffset, 7);
}

// Negative counts (a BACKGROUND difference) are taken as they are: the
// average of a frame of -3 is -3, not 0.
TEST_F(SumFixture, NegativeCountsAreTakenAsTheyAre) {
    geometry(0.0F, 400.0F, 256.0F, 256.0F);
    // Even columns hold -3 and odd ones -4, so an average must lie between the two, while a sum
    // over several pixels falls below -3. Counts cut off at 0 would fail in both modes.
    fill([](std::int32_t x, std::int32_t) { return x % 2 == 0 ? -3 : -4; });
    region.two_theta_begin = 5.0F;
    region.two_theta_end = 25.0F;
    region.chi_begin = -90.0F;
    region.chi_end = 90.0F;
    region.step = 10.0F;
    for (const std::int32_t mode : {0, 1}) {
        region.mode = mode;
        ASSERT_EQ(INTEGRATE_2THETA_SUM(region), 0);
        for (const float v : curve()) {
            if (mode == 1) {
                EXPECT_LE(v, -3.0F);
                EXPECT_GE(v, -4.0F);
            } else {
                EXPECT_LT(v, -3.0F);
            }
        }
    }
}

// A break at check 9 gives up with 1029 and no question. At checks 10 and 12 the question is put:
// the answer 0 keeps the points done and the call succeeds, 1029 drops them. Both sums have to
// keep to this.
TEST_F(SumFixture, BreakBeforeTenPointsGivesUpLaterTheQuestionDecides) {
    geometry(0.0F, 400.0F, 256.0F, 256.0F);
    fill([](std::int32_t, std::int32_t) { return 50; });
    region.two_theta_begin = 5.0F;
    region.two_theta_end = 25.0F;
    region.chi_begin = -180.0F;
    region.chi_end = 180.0F;
    region.step = 1.0F;  // 21 points
    region.mode = 1;
    struct Case {
        std::int32_t break_at;
        StatusCode answer;  // -1: no question expected
        StatusCode status;
        bool present;
    } cases[] = {{9, -1, 1029, false}, {12, 0, 0, true}, {12, 1029, 1029, false}, {10, 0, 0, true}};
    for (const Case& c : cases) {
        for (const bool chi_mode : {true, false}) {
            raw_trace_reset();
            std::int32_t calls = 0, questions = 0;
            // Checks are counted from 0, and only number break_at reports a break.
            integrate_sum_services().check_interrupt = [&] { return calls++ == c.break_at ? 1 : 0; };
            integrate_sum_services().press_enter = [&](TextIn message, StatusCode& status) {
                EXPECT_EQ(message, "Warning - aborted early");
                ++questions;
                status = c.answer;
            };
            // The 2-theta sum steps over chi, here from -170 to 170, which is 341 points. The
            // whole turn is put back at the end of the pass for the chi sum of the next case.
            if (!chi_mode) {
                region.chi_begin = -170.0F;
                region.chi_end = 170.0F;
            }
            EXPECT_EQ(chi_mode ? INTEGRATE_CHI_SUM(region) : INTEGRATE_2THETA_SUM(region), c.status)
                << c.break_at << " " << c.answer;
            EXPECT_EQ(questions, c.answer < 0 ? 0 : 1);
            EXPECT_EQ((raw_trace().present & 1) == 1, c.present);
            if (c.present) {
                const RawTrace& t = raw_trace();
                // x end on the last finished point.
                EXPECT_NEAR(t.x_end, t.x_start + (c.break_at - 1) * region.step, 1e-4);
            }
            region.chi_begin = -180.0F;
            region.chi_end = 180.0F;
        }
    }
}

// With every pixel masked the usual walk finds nothing to use, and each point is -1. With
// TEKO_VINTERBAD set the same region is sampled on a grid without regard to the mask. The variable
// takes effect from one call to the next, so it can be switched within the test.
TEST_F(SumFixture, GridSamplingIgnoresTheMask) {
    geometry(0.0F, 400.0F, 256.0F, 256.0F);
    fill([](std::int32_t, std::int32_t) { return 50; });
    for (std::int32_t y = 0; y < n; ++y)
        for (std::int32_t x = 0; x < n; ++x) MSK_SET_PIXEL(x, y);
    region.two_theta_begin = 5.0F;
    region.two_theta_end = 10.0F;
    region.chi_begin = 0.0F;
    region.chi_end = 90.0F;
    region.step = 1.0F;
    region.mode = 1;
    ASSERT_EQ(INTEGRATE_2THETA_SUM(region), 0);
    for (const float v : curve()) EXPECT_FLOAT_EQ(v, -1.0F);
    setenv("TEKO_VINTERBAD", "1", 1);
    // The status is kept and checked only after unsetenv(), because a failed ASSERT_EQ leaves the
    // test at once and would leave the variable set for later tests.
    const StatusCode status = INTEGRATE_2THETA_SUM(region);
    unsetenv("TEKO_VINTERBAD");
    ASSERT_EQ(status, 0);
    // Six samples of 50, times the step.
    for (const float v : curve()) EXPECT_NEAR(v, 300.0F, 0.5F);
    // A frame that is not unwarped is sampled at mapped positions: with no
    // spatial correction installed they stay on the frame.
    StatusCode st = 0;
    HDR_PUT_TEXT(FrameHeader, kHdrType, "RAW", 0, st);
    setenv("TEKO_VINTERBAD", "1", 1);
    const StatusCode raw_status = INTEGRATE_2THETA_SUM(region);
    unsetenv("TEKO_VINTERBAD");
    ASSERT_EQ(raw_status, 0);
    for (const float v : curve()) EXPECT_GT(v, 0.0F);
    // TYPE is required.
    frame_header_reset();
    // ANGLES goes back into the empty header, so that TYPE is what the call below misses.
    HDR_PUT_NUM(FrameHeader, kHdrAngles, std::span<const float>(conic_geometry().angles), st);
    EXPECT_NE(INTEGRATE_2THETA_SUM(region), 0);
}

}  // namespace
}  // namespace drav
