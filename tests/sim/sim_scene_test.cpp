// Scene physics of the simulated frames: rings where the geometry puts them,
// the flood source's fall-off, the fiducial plate's pitch, the transmission
// terms, the standard files, and the counting statistics of the sampler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "frames/detgeo.h"
#include "os/clock.h"
#include "sim/det_lib.h"
#include "sim/sim_detector.h"
#include "sim/sim_instrument.h"
#include "sim/sim_scene.h"
#include "sim/sim_standard.h"
#include "support/test_files.h"
#include "drav_source_dir.h"

namespace drav {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLambda = 1.54184;

double radians(double degrees) { return degrees * kPi / 180.0; }

// A noise-free scene of one ring at two_theta on a CCD-like square frame:
// no stop, no distortion, no gain map unless the caller sets them.
SimSceneSetup one_ring(std::int32_t size, double two_theta) {
    SimSceneSetup s;
    s.size = size;
    s.distance = (12.0 + 2.0) * 47.5 * size / 512.0;
    s.lambda = kLambda;
    s.centre_x = 512.0 * size / 1024.0;
    s.centre_y = 511.0 * size / 1024.0;
    const double d = kLambda / (2.0 * std::sin(radians(two_theta / 2.0)));
    const SimStandardLine line{d, 100.0};
    s.rings = sim_rings_of_standard(std::span(&line, 1), kLambda, 20.0);
    return s;
}

// Radius (pixels) of the peak of the azimuthal mean about (cx, cy), from the
// mean of one-pixel radial bins and a parabola through the top three.
double ring_radius(const std::vector<double>& image, std::int32_t size, double cx, double cy) {
    const auto bins = static_cast<std::size_t>(size * 2);
    std::vector<double> sum(bins, 0.0);
    std::vector<double> count(bins, 0.0);
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c) {
            const auto k = static_cast<std::size_t>(std::lround(std::hypot(c - cx, r - cy)));
            sum[k] += image[static_cast<std::size_t>(r) * size + c];
            count[k] += 1.0;
        }
    std::size_t top = 1;
    for (std::size_t k = 1; k + 1 < bins; ++k) {
        if (count[k] == 0.0) continue;
        if (sum[k] / count[k] > sum[top] / count[top]) top = k;
    }
    const double a = sum[top - 1] / count[top - 1];
    const double b = sum[top] / count[top];
    const double c = sum[top + 1] / count[top + 1];
    return static_cast<double>(top) + 0.5 * (a - c) / (a - 2.0 * b + c);
}

// ---- Geometry of the rings ---------------------------------------------------------------------

TEST(SimScene, RingsLieWhereTheGeometryPutsThem) {
    struct Case {
        const char* name;
        std::int32_t size;
        double swing;
        double distortion;  // pixels at the middle of an edge
    };
    const Case cases[] = {
        {"512, unswung", 512, 0.0, 0.0},
        {"1024, unswung", 1024, 0.0, 0.0},
        {"1024, distorted", 1024, 0.0, 12.0},
        {"512, swung 30", 512, 30.0, 0.0},
        {"1024, swung 30", 1024, 30.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double two_theta = c.swing == 0.0 ? 17.0 : 32.0;
        SimSceneSetup setup = one_ring(c.size, two_theta);
        setup.swing = c.swing;
        setup.distortion = c.distortion;
        const std::vector<double> image = sim_scene_expected(setup, 0);
        ASSERT_EQ(image.size(), static_cast<std::size_t>(c.size) * c.size);
        if (c.swing == 0.0) {
            // Azimuthal mean about the true centre: (12 + 2.0) x 47.5 x N / 512
            // x tan 2theta, moved outward by the distortion only.
            const double rho = 14.0 * 47.5 * c.size / 512.0 * std::tan(radians(two_theta));
            double expected = rho;
            if (c.distortion != 0.0) {
                // Measured radius m of the true radius rho: m (1 - k m^2) = rho.
                const double k = c.distortion / std::pow(c.size / 2.0, 3);
                for (int i = 0; i < 50; ++i) expected = rho / (1.0 - k * expected * expected);
                ASSERT_GT(expected - rho, 2.0);  // the distortion shows
            }
            EXPECT_NEAR(ring_radius(image, c.size, setup.centre_x, setup.centre_y), expected, 0.5);
            continue;
        }
        // Swung: along each row near the centre, the brightest pixel's
        // 2-theta is within half a pixel's angular width of the ring's.
        const DetectorState state = geo_detector_state(static_cast<float>(setup.distance),
                                                       static_cast<float>(setup.swing), kLambda);
        const auto tt = [&](double col, double row) {
            return static_cast<double>(geo_two_theta(state, static_cast<float>(col - setup.centre_x),
                                                     static_cast<float>(setup.centre_y - row)));
        };
        int rows = 0;
        for (std::int32_t r = c.size / 4; r < 3 * c.size / 4; r += 7) {
            const auto row = image.begin() + static_cast<std::ptrdiff_t>(r) * c.size;
            const auto top = static_cast<std::int32_t>(std::max_element(row, row + c.size) - row);
            ASSERT_GT(top, 0);
            ASSERT_LT(top, c.size - 1);
            const double width = std::fabs(tt(top + 1, r) - tt(top - 1, r)) / 2.0;
            EXPECT_LE(std::fabs(tt(top, r) - two_theta), 0.5 * width) << "row " << r;
            ++rows;
        }
        EXPECT_GT(rows, 10);
    }
}

// Each pixel at its own 2-theta, at small and wide angles: a ring's 2-theta
// measured on the drawn image is the ring's, to 0.005 pixel in radius (a
// thousandth of a per cent of the distance at 35 degrees; the solid angle
// and the ring's width, which vary across it, move its top by 0.003 pixel
// at most).  The ring alone is the scene less the same scene without it; each
// pixel's 2-theta is computed here from its centre, atan(r / D) about the
// beam, where the pin-cushion distortion (t = m (1 - k |m|^2) about the
// frame's middle, k = distortion / (N / 2)^3) has first moved it to its true
// place; the ring's 2-theta is the top of the parabola fitted to the log of
// the ring's counts against the pixels' 2-theta within a sigma of the ring
// (a Gaussian's log is that parabola).  Corundum's lines at 5 and 6 cm lie
// at 25-40 degrees.  With the distortion the rings lie further out on the
// frame than the undistorted geometry puts them (a frame not unwarped): at
// 35 degrees on 1024 rows, 0.5 pixel at the edge moves the ring out by
// 0.11 %, which a calibration of such a frame finds as a distance 0.11 %
// long.
struct RingPlaceCase {
    const char* what;
    std::int32_t size;
    double cm;
    double two_theta;
    double distortion;  // pixels at the middle of an edge
};
class SimSceneRingPlace : public ::testing::TestWithParam<RingPlaceCase> {};

// The top of the parabola through (u, log v) by least squares.
struct ParabolaTop {
    double s[5] = {}, t[3] = {};
    void add(double u, double v) {
        double p = 1.0;
        for (int i = 0; i < 5; ++i, p *= u) {
            s[i] += p;
            if (i < 3) t[i] += p * std::log(v);
        }
    }
    double top() const {
        // Normal equations [s0 s1 s2; s1 s2 s3; s2 s3 s4] c = t, by Cramer.
        const double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
        auto det = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        double c[3];
        for (int k = 0; k < 3; ++k) {
            double a[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) a[i][j] = j == k ? t[i] : m[i][j];
            c[k] = det(a) / det(m);
        }
        return -c[1] / (2.0 * c[2]);
    }
};

TEST_P(SimSceneRingPlace, EachPixelAtItsOwnTwoTheta) {
    const RingPlaceCase& c = GetParam();
    SimSceneSetup setup = one_ring(c.size, c.two_theta);
    setup.distance = (c.cm + 2.0) * 47.5 * c.size / 512.0;
    setup.centre_x += 0.3;
    setup.centre_y -= 0.6;
    setup.distortion = c.distortion;
    const std::vector<double> image = sim_scene_expected(setup, 0);
    SimSceneSetup bare = setup;
    bare.rings.clear();
    const std::vector<double> background = sim_scene_expected(bare, 0);
    ASSERT_EQ(image.size(), background.size());
    const double n = c.size, mid = (n - 1.0) / 2.0, k = c.distortion / std::pow(n / 2.0, 3);
    const double D = setup.distance;
    const double radius = D * std::tan(radians(c.two_theta));
    // The ring's sigma in 2-theta: 2 pixels FWHM at the ring.
    const double cos2 = std::pow(std::cos(radians(c.two_theta)), 2);
    const double sigma = 2.0 / 2.354820045 * cos2 / D * 180.0 / kPi;
    ParabolaTop true_place, seen_place;
    for (std::int32_t r = 0; r < c.size; ++r)
        for (std::int32_t col = 0; col < c.size; ++col) {
            const std::size_t p = static_cast<std::size_t>(r) * static_cast<std::size_t>(c.size) + col;
            const double ring = image[p] - background[p];
            if (!(ring > 0.0)) continue;
            const double mx = col - mid, my = r - mid, f = 1.0 - k * (mx * mx + my * my);
            const double x = mid + mx * f - setup.centre_x, y = mid + my * f - setup.centre_y;
            const double tt = std::atan(std::hypot(x, y) / D) * 180.0 / kPi - c.two_theta;
            const double seen =
                std::atan(std::hypot(col - setup.centre_x, r - setup.centre_y) / D) * 180.0 / kPi - c.two_theta;
            if (std::fabs(tt) < sigma) true_place.add(tt, ring);
            if (std::fabs(seen - k * radius * radius * radius * cos2 / D * 180.0 / kPi) < sigma)
                seen_place.add(seen, ring);
        }
    EXPECT_NEAR(D * std::tan(radians(c.two_theta + true_place.top())), radius, 5.0e-3);
    // Where a frame read without the distortion sees it: moved out by about
    // k r^3 (r from the frame's middle).
    const double seen_radius = D * std::tan(radians(c.two_theta + seen_place.top()));
    EXPECT_NEAR(seen_radius - radius, k * radius * radius * radius, 0.02 + 0.05 * k * radius * radius * radius);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimSceneRingPlace,
    ::testing::Values(RingPlaceCase{"1024 at 12 cm, 3 degrees", 1024, 12.0, 3.0, 0.0},
                      RingPlaceCase{"1024 at 12 cm, 17 degrees", 1024, 12.0, 17.0, 0.0},
                      RingPlaceCase{"1024 at 6 cm, 25.6 degrees", 1024, 6.0, 25.6, 0.0},
                      RingPlaceCase{"1024 at 6 cm, 35.2 degrees", 1024, 6.0, 35.2, 0.0},
                      RingPlaceCase{"1024 at 5 cm, 40 degrees", 1024, 5.0, 40.0, 0.0},
                      RingPlaceCase{"512 at 5 cm, 37.8 degrees", 512, 5.0, 37.8, 0.0},
                      RingPlaceCase{"1024 at 6 cm, 35.2 degrees, distorted 0.5 px", 1024, 6.0, 35.2, 0.5},
                      RingPlaceCase{"1024 at 5 cm, 40 degrees, distorted 0.5 px", 1024, 5.0, 40.0, 0.5}),
    [](const ::testing::TestParamInfo<RingPlaceCase>& info) { return "Case" + std::to_string(info.index); });

// ---- The flood source and the fiducial plate ---------------------------------------------------

TEST(SimScene, TheFloodSourceFallsOffAsCosineCubed) {
    SimSceneSetup setup;
    setup.size = 512;
    setup.source = SimSource::kFlood;
    setup.distance = 14.0 * 47.5;
    setup.centre_x = 256.0;
    setup.centre_y = 255.0;
    const std::vector<double> image = sim_scene_expected(setup, 0);
    const double centre = image[255 * 512 + 256];
    for (const auto& [c, r] : {std::pair{0, 0}, {511, 511}, {256, 0}, {100, 400}, {300, 255}}) {
        const double x = c - setup.centre_x;
        const double y = setup.centre_y - r;
        const double cos2t = setup.distance / std::sqrt(setup.distance * setup.distance + x * x + y * y);
        EXPECT_NEAR(image[static_cast<std::size_t>(r) * 512 + c] / centre, std::pow(cos2t, 3), 1e-12)
            << c << "," << r;
    }
    // The whole bare source is the reference scene.
    EXPECT_NEAR(std::accumulate(image.begin(), image.end(), 0.0), 1.0, 1e-12);
}

TEST(SimScene, FiducialSpotsAtThePlatePitchOfEachDetector) {
    struct Case {
        std::int32_t type;
        float distance;  // cm, the stage's
        std::int32_t size;
        double spacing_512;  // pixels of a 512 frame, as the spot indexing expects
    };
    const auto quelt = [](double d) { return (2.0 / d + 1.0) * 0.508 * 47.5; };
    const Case cases[] = {
        {1, 12.0F, 512, quelt(12.0)},
        {1, 6.0F, 1024, quelt(6.0)},
        {8, 12.0F, 1024, quelt(12.0)},  // its frames read as the multiwire's
        {2, 10.0F, 1024, (5.592 / 10.0 + 1.0) * 0.425 * 37.925926},
        {9, 6.0F, 1024, (1.5 / 6.0 + 1.0) * 0.254 * 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SimSettings settings;
        settings.detector_type = c.type;
        settings.attachment = "plate";
        settings.wire_distortion = 0.0F;
        settings.gain_variation = 0.0F;
        settings.positions[kAxisDistance] = c.distance;
        sim_instrument_configure(settings);
        // The plate's transmission: the scene over the bare source's.
        SimSceneSetup setup = sim_scene_setup(sim_instrument(), c.size);
        std::vector<double> image = sim_scene_expected(setup, 0);
        setup.source = SimSource::kFlood;
        const std::vector<double> bare = sim_scene_expected(setup, 0);
        for (std::size_t p = 0; p < image.size(); ++p) image[p] = bare[p] > 0.0 ? image[p] / bare[p] : 0.0;
        const double pitch = c.spacing_512 * c.size / 512.0;
        const double cx = 512.0 * c.size / 1024.0;
        const double cy = 511.0 * c.size / 1024.0;
        // Centroid of the spot of hole (i, 0) above the brass's level.
        const auto centroid = [&](int i) {
            const double px = cx + i * pitch;
            const auto h = static_cast<std::int32_t>(pitch / 3.0);
            double base = 1e300;
            for (std::int32_t r = static_cast<std::int32_t>(cy) - h; r <= cy + h; ++r)
                for (std::int32_t col = static_cast<std::int32_t>(px) - h; col <= px + h; ++col)
                    base = std::min(base, image[static_cast<std::size_t>(r) * c.size + col]);
            double w = 0.0;
            double wx = 0.0;
            for (std::int32_t r = static_cast<std::int32_t>(cy) - h; r <= cy + h; ++r)
                for (std::int32_t col = static_cast<std::int32_t>(px) - h; col <= px + h; ++col) {
                    const double v = image[static_cast<std::size_t>(r) * c.size + col] - base;
                    w += v;
                    wx += v * col;
                }
            return wx / w;
        };
        EXPECT_NEAR(centroid(0), cx, 0.02);  // the centre hole on the beam
        const int k = static_cast<int>(c.size * 0.35 / pitch);
        ASSERT_GE(k, 2);
        EXPECT_NEAR((centroid(k) - centroid(-k)) / (2.0 * k), pitch, 0.01);
        // The brass lets 2 % through between the holes.
        EXPECT_NEAR(image[static_cast<std::size_t>(std::lround(cy + pitch / 2)) * c.size +
                          static_cast<std::size_t>(std::lround(cx + pitch / 2))],
                    0.02, 1e-3);
    }
    sim_instrument_reset();
}

// ---- The world's scene ----------------------------------------------------------------------------

class SimWorldScene : public ::testing::Test {
protected:
    void TearDown() override { sim_instrument_reset(); }

    static SimSettings quiet() {
        SimSettings s;
        s.noise = false;
        s.dead_time = 0.0F;
        s.flux = 1.0e6F;
        s.holder.push_back({9.0F, 11.0F, 9.0F, 11.0F, "polymer"});
        return s;
    }
    // Counts of a 10-second rate-meter reading at stage X and wheel angle.
    double rate(float x, float wheel) {
        SimInstrument& s = sim_instrument();
        s.positions[kAxisX] = x;
        s.positions[kAxisAux] = wheel;
        EXPECT_EQ(det_start_ratemeter(-1, 10.0F, 512, 0), 0);
        clock.advance_us(10000000);
        std::int32_t overflow = 0, counts = 0, on_time = 0, flags = 0;
        float elapsed = 0.0F;
        EXPECT_EQ(det_get_status(overflow, counts, on_time, flags, elapsed), 0);
        return counts / static_cast<double>(elapsed);
    }

    VirtualClock clock{1000000};
    ScopedClock scope{clock};
};

TEST_F(SimWorldScene, TheFourTransmissionFramesGiveTheSampleTransmission) {
    sim_instrument_configure(quiet());
    ASSERT_EQ(det_open(), 0);
    sim_instrument().shutter = 1;
    const float carbon = SimSettings{}.carbon_angle;
    const double isc = rate(10.0F, carbon);  // sample + carbon
    const double ic = rate(50.0F, carbon);   // carbon (and air)
    const double is = rate(10.0F, 0.0F);     // sample
    const double ia = rate(50.0F, 0.0F);     // air
    double tc = 0.0;
    double ts = 0.0;
    for (const SimMaterial& m : SimSettings{}.materials) {
        if (m.name == "carbon") tc = m.transmission;
        if (m.name == "polymer") ts = m.transmission;
    }
    ASSERT_GT(ic, 2.0 * ia);
    ASSERT_GT(is, 2.0 * ia);
    EXPECT_NEAR((isc / tc - is) / (ic / tc - ia), ts, 1e-4);
    EXPECT_NEAR(ia, 1.0e6 + kSimBackgroundRate, 1.0);  // the empty holder: the flux
}

TEST_F(SimWorldScene, TheFloodSourceNeedsNeitherShutterNorTube) {
    SimSettings settings = quiet();
    settings.attachment = "flood";
    sim_instrument_configure(settings);
    ASSERT_EQ(det_open(), 0);
    SimInstrument& s = sim_instrument();
    s.shutter = 0;
    s.kv = s.kv_target = 0.0F;
    EXPECT_NEAR(rate(10.0F, 0.0F), 1.0e6 / 2.0 + kSimBackgroundRate, 1.0);  // Cu bias: half
}

TEST_F(SimWorldScene, TheDefaultBeamStopLeavesSilverBehenatesFirstRingVisible) {
    SimSettings settings = quiet();
    settings.detector_type = kDetectorCcd;
    settings.sample = "agbeh";
    sim_instrument_configure(settings);
    const std::vector<double> image = sim_scene_shape(sim_instrument(), 1024);
    // d001 58.38 A at 12 cm: 14 x 47.5 x 2 x tan 2theta pixels out.
    const double rho = 14.0 * 47.5 * 2.0 * std::tan(2.0 * std::asin(kLambda / (2.0 * 58.38)));
    EXPECT_NEAR(ring_radius(image, 1024, 512.0, 511.0), rho, 0.5);
    const auto at = [&](double dx, double dy) {
        return image[static_cast<std::size_t>(std::lround(511.0 + dy)) * 1024 +
                     static_cast<std::size_t>(std::lround(512.0 + dx))];
    };
    EXPECT_EQ(at(0.0, 0.0), 0.0);   // the stop
    EXPECT_EQ(at(0.0, 60.0), 0.0);  // its arm, straight down
    EXPECT_GT(at(rho, 0.0), 5.0 * at(rho + 8.0, 0.0));
    EXPECT_GT(at(0.0, -rho), 5.0 * at(0.0, -rho - 8.0));
}

TEST_F(SimWorldScene, OnlyCcdImagesCarryTheGainMap) {
    for (const std::int32_t type : {1, 8}) {
        SCOPED_TRACE(type);
        SimSettings settings = quiet();
        settings.detector_type = type;
        settings.attachment = "flood";
        settings.wire_distortion = 0.0F;
        sim_instrument_configure(settings);
        const std::vector<double> gained = sim_scene_shape(sim_instrument(), 256);
        settings.gain_variation = 0.0F;
        sim_instrument_configure(settings);
        const std::vector<double> plain = sim_scene_shape(sim_instrument(), 256);
        double low = 2.0;
        double high = 0.0;
        const double scale = std::accumulate(plain.begin(), plain.end(), 0.0) /
                             std::accumulate(gained.begin(), gained.end(), 0.0);
        for (std::size_t p = 0; p < plain.size(); ++p) {
            if (plain[p] <= 0.0) continue;
            low = std::min(low, gained[p] * scale / plain[p]);
            high = std::max(high, gained[p] * scale / plain[p]);
        }
        if (type == kDetectorMultiwire) {
            EXPECT_NEAR(low, 1.0, 1e-12);
            EXPECT_NEAR(high, 1.0, 1e-12);
        } else {
            EXPECT_LT(low, 0.97);
            EXPECT_GT(high, 1.03);
            EXPECT_GT(low, 0.93);
            EXPECT_LT(high, 1.07);
        }
    }
}

// ---- Standard files ---------------------------------------------------------------------------

TEST(SimStandard, TheReaderIsBoundedAndSaysWhatItLeavesOut) {
    std::string many = "title\n";
    for (int i = 0; i < 305; ++i) many += std::to_string(10.0 - i * 0.01).substr(0, 6) + " 50\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t rings;
        std::size_t reports;
        double first_d;
        double first_i;
    };
    const Case cases[] = {
        {"title skipped, blanks", "3.0 1.0\n2.5   40\n", 1, 0, 2.5, 40.0},
        {"comma", "t\n2.5,40\n", 1, 0, 2.5, 40.0},
        {"one number: intensity 0", "t\n  4.2\n", 1, 0, 4.2, 0.0},
        {"blank lines hold no ring", "t\n\n   \n1.5 7\n", 1, 0, 1.5, 7.0},
        {"bad number", "t\n2.5x 40\n1.0 5\n", 1, 1, 1.0, 5.0},
        {"number of ten characters", "t\n2.50000001 40\n", 0, 1, 0.0, 0.0},
        {"d of 0", "t\n0 40\n-1 30\n1.0 5\n", 1, 2, 1.0, 5.0},
        {"negative intensity", "t\n2.0 -4\n", 0, 1, 0.0, 0.0},
        {"beyond 32 characters", "t\n2.0 40" + std::string(30, ' ') + "99\n", 1, 1, 2.0, 40.0},
        {"more than 300 rings", many, 300, 1, 10.0, 50.0},
        {"empty", "", 0, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reports;
        const auto rings = sim_parse_standard(c.text, "x.std",
                                              [&](std::string_view l) { reports.emplace_back(l); });
        EXPECT_EQ(rings.size(), c.rings);
        EXPECT_EQ(reports.size(), c.reports);
        if (!rings.empty()) {
            EXPECT_DOUBLE_EQ(rings.front().d, c.first_d);
            EXPECT_DOUBLE_EQ(rings.front().intensity, c.first_i);
        }
    }
    std::vector<std::string> reports;
    EXPECT_TRUE(sim_read_standard("/nonexistent/x.std",
                                  [&](std::string_view l) { reports.emplace_back(l); })
                    .empty());
    EXPECT_EQ(reports.size(), 1U);
}

TEST(SimStandard, ShippedStandardsMatchTheirCells) {
    const std::string dir = DRAV_SOURCE_DIR "/data/sysdata/";
    std::vector<std::string> reports;
    const auto report = [&](std::string_view l) { reports.emplace_back(l); };
    const auto agbeh = sim_read_standard(dir + "agbeh.std", report);
    ASSERT_GE(agbeh.size(), 5U);
    for (std::size_t n = 1; n <= agbeh.size(); ++n)
        EXPECT_NEAR(agbeh[n - 1].d, 58.38 / static_cast<double>(n), 1e-4);
    EXPECT_EQ(agbeh.front().intensity, 100.0);
    // Corundum (a 4.7588, c 12.992 A): 012, 104, 110 and 113 lead the pattern.
    const auto corundum = sim_read_standard(dir + "corundum.std", report);
    ASSERT_GE(corundum.size(), 10U);
    const auto d_hex = [](int h, int k, int l) {
        return 1.0 / std::sqrt(4.0 / 3.0 * (h * h + h * k + k * k) / (4.7588 * 4.7588) +
                               l * l / (12.992 * 12.992));
    };
    const double expected[] = {d_hex(0, 1, 2), d_hex(1, 0, 4), d_hex(1, 1, 0), d_hex(1, 1, 3)};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(corundum[i].d, expected[i], 1e-4);
        EXPECT_GT(corundum[i].intensity, 30.0);
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// ---- Counting statistics ---------------------------------------------------------------------

TEST(SimSample, PoissonCountsAroundTheExpectedMeans) {
    SimSceneSetup setup;
    setup.size = 512;
    setup.source = SimSource::kFlood;
    setup.distance = 14.0 * 47.5;
    const std::vector<double> shape = sim_scene_expected(setup, 0);
    const double pixels = static_cast<double>(shape.size());
    for (const double mean : {0.5, 20.0}) {
        SCOPED_TRACE(mean);
        const double scale = mean * pixels;  // the shape sums to 1
        const std::vector<std::int32_t> counts = sim_scene_sample(shape, scale, true, 7, 3, 0);
        double chi2 = 0.0;
        double zeros = 0.0;
        double zeros_expected = 0.0;
        for (std::size_t p = 0; p < shape.size(); ++p) {
            const double mu = shape[p] * scale;
            chi2 += (counts[p] - mu) * (counts[p] - mu) / mu;
            zeros += counts[p] == 0 ? 1.0 : 0.0;
            zeros_expected += std::exp(-mu);
        }
        // (x - mu)^2 / mu has mean 1 and variance 2 + 1 / mu.
        EXPECT_NEAR(chi2 / pixels, 1.0, 5.0 * std::sqrt((2.0 + 1.0 / mean) / pixels));
        const double share = zeros_expected / pixels;
        EXPECT_NEAR(zeros / pixels, share, 5.0 * std::sqrt(share * (1.0 - share) / pixels) + 1e-9);
        // The same seed and calls give the same frame; another stream another.
        EXPECT_EQ(sim_scene_sample(shape, scale, true, 7, 3, 0), counts);
        EXPECT_NE(sim_scene_sample(shape, scale, true, 7, 4, 0), counts);
    }
}

TEST(SimSample, ImagesAreTheSameOnAnyNumberOfThreads) {
    SimSceneSetup setup = one_ring(1024, 17.0);
    setup.swing = 10.0;
    setup.distortion = 3.0;
    setup.gain_variation = 0.05;
    setup.beam_stop = 10.0;
    setup.sample = SimSaxs{100.0, 25.0, 4.0};
    const std::vector<double> one = sim_scene_expected(setup, 1);
    const std::vector<std::int32_t> counts = sim_scene_sample(one, 1.0e6, true, 1, 9, 1);
    for (const std::int32_t threads : {3, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(sim_scene_expected(setup, threads), one);
        EXPECT_EQ(sim_scene_sample(one, 1.0e6, true, 1, 9, threads), counts);
    }
    // Noise off: the rounded expectations.
    const std::vector<std::int32_t> rounded = sim_scene_sample(one, 1.0e6, false, 1, 9, 3);
    for (std::size_t p = 0; p < one.size(); p += 997)
        EXPECT_EQ(rounded[p], std::llround(one[p] * 1.0e6));
}

}  // namespace
}  // namespace drav
