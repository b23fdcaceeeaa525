// Detector geometry: plane positions, 2-theta and chi of plane points, rays
// onto the plate and the whole-frame angle maps.
#include "frames/detgeo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>
#include "support/test_values.h"

namespace drav {
namespace {

constexpr double kPi = 3.14159265358979323846;
using testing::kDeg;

class DetectorGeometry : public ::testing::Test {
protected:
    void SetUp() override { geo_detector_reset(); }
    void TearDown() override { geo_detector_reset(); }
};

// ---- 2-theta and chi of plane points ----------------------------------------------------

// Flat detector at alpha = 0, D = 10: the points straight out, sideways,
// below and above the beam centre.
TEST_F(DetectorGeometry, EdgeTableAtZeroSwing) {
    struct Row {
        float x, y, two_theta, chi;
    };
    const Row rows[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {10.0f, 0.0f, 45.0f, 90.0f},
        {-10.0f, 0.0f, 45.0f, -90.0f},
        {0.0f, -10.0f, 45.0f, 0.0f},
        {0.0f, 10.0f, 45.0f, 180.0f},  // +-180, compared by magnitude
    };
    EXPECT_EQ(GEO_SET_DETECTOR(10.0f, 0.0f, 1.5418f), 0.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "(" << r.x << ", " << r.y << ")");
        EXPECT_NEAR(GEO_PIXEL_TWO_THETA(r.x, r.y), r.two_theta, 1e-5);
        if (r.chi == 180.0f)
            EXPECT_NEAR(std::fabs(GEO_PIXEL_CHI(r.x, r.y)), 180.0f, 1e-5);
        else
            EXPECT_NEAR(GEO_PIXEL_CHI(r.x, r.y), r.chi, 1e-5);
    }
}

// The stored state and the explicit one give the same angles; reset goes
// back to the start-up detector.
TEST_F(DetectorGeometry, StoredStateMatchesExplicitState) {
    GEO_SET_DETECTOR(512.0f, 25.0f, 0.71f);
    const DetectorState d = geo_detector_state(512.0f, 25.0f, 0.71f);
    EXPECT_EQ(geo_current_detector().d_sin_alpha, d.d_sin_alpha);
    EXPECT_EQ(GEO_PIXEL_TWO_THETA(-40.0f, 75.5f), geo_two_theta(d, -40.0f, 75.5f));
    EXPECT_EQ(GEO_PIXEL_CHI(-40.0f, 75.5f), geo_chi(d, -40.0f, 75.5f));
    geo_detector_reset();
    EXPECT_EQ(geo_current_detector().d_cos_alpha, 0.0);
    EXPECT_EQ(geo_current_detector().cos_alpha, 1.0);
}

// The angle follows the geometry alone: a zero or negative wavelength does
// not turn it into nonsense, and the scattering straight back stays at 180.
TEST_F(DetectorGeometry, TwoThetaIndependentOfWavelengthAndBoundedBy180) {
    const DetectorState good = geo_detector_state(100.0f, 30.0f, 1.5418f);
    for (float lambda : {0.0f, -1.0f, 0.5f}) {
        const DetectorState d = geo_detector_state(100.0f, 30.0f, lambda);
        EXPECT_FLOAT_EQ(geo_two_theta(d, 20.0f, -7.0f), geo_two_theta(good, 20.0f, -7.0f));
    }
    const DetectorState back = geo_detector_state(10.0f, 180.0f, 1.5418f);
    EXPECT_NEAR(geo_two_theta(back, 0.0f, 0.0f), 180.0f, 1e-4);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> small(-1e-3f, 1e-3f);
    for (int i = 0; i < 200; ++i) {
        const float t = geo_two_theta(back, small(gen), small(gen));
        EXPECT_LE(t, 180.0f);
        EXPECT_GT(t, 179.9f);
    }
    // A point at the sample itself.
    EXPECT_EQ(geo_two_theta(geo_detector_state(0.0f, 0.0f, 1.0f), 0.0f, 0.0f), 0.0f);
}

// ---- Plane positions ----------------------------------------------------------------------

TEST_F(DetectorGeometry, ZeroParametersLeavePositionsUnchanged) {
    const std::array<float, 6> zero{};
    float X = 0, Y = 0, dp = 0;
    GEO_PIXEL_TO_PLANE(123.5f, -77.25f, 640.0f, zero, X, Y, dp);
    EXPECT_EQ(X, 123.5f);
    EXPECT_EQ(Y, -77.25f);
    EXPECT_EQ(dp, 640.0f);
}

// Offsets, tilts and rotation each move the point the way they should.
TEST_F(DetectorGeometry, PlaneCorrectionSteps) {
    float X = 0, Y = 0, dp = 0;
    // Offsets and distance offset only.
    GEO_PIXEL_TO_PLANE(10.0f, 20.0f, 100.0f, std::array<float, 6>{1, -2, 5, 0, 0, 0}, X, Y, dp);
    EXPECT_FLOAT_EQ(X, 11.0f);
    EXPECT_FLOAT_EQ(Y, 18.0f);
    EXPECT_FLOAT_EQ(dp, 105.0f);
    // In-plane rotation by 90 degrees: (x, y) -> (-y, x).
    GEO_PIXEL_TO_PLANE(10.0f, 20.0f, 100.0f, std::array<float, 6>{0, 0, 0, 0, 90, 0}, X, Y, dp);
    EXPECT_NEAR(X, -20.0f, 1e-5);
    EXPECT_NEAR(Y, 10.0f, 1e-5);
    // Tilt scaling with x: q = D' + sin(30) u.
    GEO_PIXEL_TO_PLANE(10.0f, 20.0f, 100.0f, std::array<float, 6>{0, 0, 0, 0, 0, 30}, X, Y, dp);
    EXPECT_FLOAT_EQ(X, 100.0f * 10.0f / 105.0f);
    EXPECT_FLOAT_EQ(Y, 100.0f * 20.0f / 105.0f);
    // Tilt scaling with y: q = D' + sin(30) y.
    GEO_PIXEL_TO_PLANE(10.0f, 20.0f, 100.0f, std::array<float, 6>{0, 0, 0, 30, 0, 0}, X, Y, dp);
    EXPECT_FLOAT_EQ(X, 100.0f * 10.0f / 110.0f);
    EXPECT_FLOAT_EQ(Y, 100.0f * 20.0f / 110.0f);
}

// Plane to pixel undoes pixel to plane for any parameters.
TEST_F(DetectorGeometry, PlaneRoundTripOverRandomParameters) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> pos(-900.0f, 900.0f);
    std::uniform_real_distribution<float> dist(300.0f, 3000.0f);
    std::uniform_real_distribution<float> offset(-20.0f, 20.0f);
    std::uniform_real_distribution<float> tilt(-10.0f, 10.0f);
    std::uniform_real_distribution<float> rot(-180.0f, 180.0f);
    for (int i = 0; i < 2000; ++i) {
        const std::array<float, 6> p{offset(gen), offset(gen), offset(gen),
                                     tilt(gen),   rot(gen),    tilt(gen)};
        const float x = pos(gen), y = pos(gen), d = dist(gen);
        float X = 0, Y = 0, dp = 0, x2 = 0, y2 = 0, d2 = 0;
        GEO_PIXEL_TO_PLANE(x, y, d, p, X, Y, dp);
        GEO_PLANE_TO_PIXEL(X, Y, dp, p, x2, y2, d2);
        SCOPED_TRACE(i);
        ASSERT_NEAR(x2, x, 1e-3);
        ASSERT_NEAR(y2, y, 1e-3);
        ASSERT_NEAR(d2, d, 1e-3);
    }
}

// ---- Rays -----------------------------------------------------------------------------------

TEST_F(DetectorGeometry, AnglesToDetectorExample) {
    float x = 0, y = 0;
    StatusCode status = 99;
    GEO_ANGLES_TO_DETECTOR(45.0f, 90.0f, 0.0f, 0.0f, 10.0f, x, y, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(x, 10.0f, 1e-4);
    EXPECT_NEAR(y, 0.0f, 1e-4);
    // Straight below the beam centre (chi 0): y comes back with the opposite
    // sign to the plane's, i.e. +10 for the point (0, -10).
    GEO_ANGLES_TO_DETECTOR(45.0f, 0.0f, 0.0f, 0.0f, 10.0f, x, y, status);
    EXPECT_NEAR(x, 0.0f, 1e-4);
    EXPECT_NEAR(y, 10.0f, 1e-4);
}

// The ray of a pixel's 2-theta and chi meets the plate at (x, -y) of that
// pixel, for any swing that keeps the pixel in front of the sample.
TEST_F(DetectorGeometry, AnglesToDetectorInvertsPixelAngles) {
    std::mt19937 gen(99);
    std::uniform_real_distribution<float> pos(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> dist(200.0f, 2000.0f);
    std::uniform_real_distribution<float> swing(-120.0f, 120.0f);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const float d = dist(gen), alpha = swing(gen), x = pos(gen), y = pos(gen);
        GEO_SET_DETECTOR(d, alpha, 1.5418f);
        const float t = GEO_PIXEL_TWO_THETA(x, y);
        const float c = GEO_PIXEL_CHI(x, y);
        // n . k > 0: the ray towards the pixel leaves the sample forwards
        // through the plate, which is true of every point of the plate; skip
        // only rays too close to the plate's own plane to be well conditioned.
        const double r = std::sqrt(double(d) * d + double(x) * x + double(y) * y);
        if (d / r < 0.2) continue;
        float xo = 0, yo = 0;
        StatusCode status = 99;
        GEO_ANGLES_TO_DETECTOR(t, c, alpha, 0.0f, d, xo, yo, status);
        SCOPED_TRACE(::testing::Message() << "D " << d << " alpha " << alpha << " (" << x << ", "
                                        << y << ")");
        ASSERT_EQ(status, 0);
        const double tol = 2e-3 * (r / d) * (r / d) * r / 1000.0 + 1e-3;
        ASSERT_NEAR(xo, x, tol);
        ASSERT_NEAR(yo, -y, tol);
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(DetectorGeometry, LabDirection) {
    std::array<float, 3> v{9, 9, 9};
    float t = 9;
    GEO_LAB_DIRECTION(0.0f, 0.0f, 0.0f, 30.0f, v, t);
    EXPECT_EQ(v, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(t, 0.0f);

    // A unit vector towards the laboratory point of the plane position, and
    // the same 2-theta as the per-pixel routine.
    GEO_LAB_DIRECTION(30.0f, -12.0f, 80.0f, 20.0f, v, t);
    const double X = 80 * std::cos(20 * kDeg) + 30 * std::sin(20 * kDeg);
    const double Y = 80 * std::sin(20 * kDeg) - 30 * std::cos(20 * kDeg);
    const double r = std::sqrt(X * X + Y * Y + 144.0);
    EXPECT_NEAR(v[0], X / r, 1e-6);
    EXPECT_NEAR(v[1], Y / r, 1e-6);
    EXPECT_NEAR(v[2], -12.0 / r, 1e-6);
    EXPECT_NEAR(t, geo_two_theta(geo_detector_state(80.0f, 20.0f, 1.0f), 30.0f, -12.0f), 1e-4);
}

// ---- Whole-frame maps --------------------------------------------------------------------

// A small frame with an off-centre beam on a swung detector: enough rows for
// several chunks, and a beam centre between pixels.
class AngleMaps : public DetectorGeometry {
protected:
    static constexpr int kCols = 67;
    static constexpr int kRows = 101;
    FrameAngleGrid grid{kCols, kRows, 20.25f, 70.5f};
    float distance = 150.0f;
    float alpha = 35.0f;
    DetectorState det = geo_detector_state(distance, alpha, 1.5418f);

    std::vector<float> centre_two_theta = std::vector<float>(kCols * kRows, -1.0f);
    std::vector<float> centre_chi = std::vector<float>(kCols * kRows, -1.0f);
    std::vector<float> corner_two_theta = std::vector<float>((kCols + 1) * (kRows + 1), -1.0f);
    std::vector<float> corner_chi = std::vector<float>((kCols + 1) * (kRows + 1), -1.0f);

    // 2-theta of the flat detector swung by alpha, as acos(P.x / |P|) in
    // double precision.
    double reference_two_theta(double dx, double dy) const {
        const double X = distance * std::cos(alpha * kDeg) + dx * std::sin(alpha * kDeg);
        const double Y = distance * std::sin(alpha * kDeg) - dx * std::cos(alpha * kDeg);
        return std::acos(X / std::sqrt(X * X + Y * Y + dy * dy)) / kDeg;
    }
    double reference_chi(double dx, double dy) const {
        const double Y = distance * std::sin(alpha * kDeg) - dx * std::cos(alpha * kDeg);
        return std::atan2(-Y, -dy) / kDeg;
    }
};

TEST_F(AngleMaps, PixelMapsAgreeWithPerPixelRoutinesAndReference) {
    ASSERT_EQ(geo_fill_pixel_maps(det, grid, centre_two_theta, centre_chi, 3), 0);
    GEO_SET_DETECTOR(distance, alpha, 1.5418f);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const float dx = static_cast<float>(c) - grid.centre_x;
            const float dy = grid.centre_y - static_cast<float>(r);
            const std::size_t i = static_cast<std::size_t>(r * kCols + c);
            SCOPED_TRACE(::testing::Message() << "pixel " << c << ", " << r);
            ASSERT_FLOAT_EQ(centre_two_theta[i], GEO_PIXEL_TWO_THETA(dx, dy));
            ASSERT_FLOAT_EQ(centre_chi[i], GEO_PIXEL_CHI(dx, dy));
            ASSERT_NEAR(centre_two_theta[i], reference_two_theta(dx, dy), 2e-5);
            ASSERT_NEAR(centre_chi[i], reference_chi(dx, dy), 5e-5);
        }
    }
}

TEST_F(AngleMaps, CornerMapsSitHalfAPixelOut) {
    ASSERT_EQ(geo_fill_corner_maps(det, grid, corner_two_theta, corner_chi, 2), 0);
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kCols; ++i) {
            const double dx = i - 0.5 - grid.centre_x;
            const double dy = grid.centre_y - (j - 0.5);
            const std::size_t k = static_cast<std::size_t>(j * (kCols + 1) + i);
            SCOPED_TRACE(::testing::Message() << "corner " << i << ", " << j);
            ASSERT_NEAR(corner_two_theta[k], reference_two_theta(dx, dy), 2e-5);
            ASSERT_NEAR(corner_chi[k], reference_chi(dx, dy), 5e-5);
        }
    }
    // The corners of one pixel bracket the 2-theta of its centre.
    ASSERT_EQ(geo_fill_pixel_maps(det, grid, centre_two_theta, {}, 1), 0);
    const int c = 40, r = 10;
    const float centre = centre_two_theta[static_cast<std::size_t>(r * kCols + c)];
    const std::size_t up = static_cast<std::size_t>(r * (kCols + 1) + c);
    const std::size_t down = up + kCols + 1;
    const float corners[4] = {corner_two_theta[up], corner_two_theta[up + 1],
                              corner_two_theta[down], corner_two_theta[down + 1]};
    EXPECT_LT(*std::min_element(corners, corners + 4), centre);
    EXPECT_GT(*std::max_element(corners, corners + 4), centre);
}

TEST_F(AngleMaps, SameMapsWhateverTheThreadCount) {
    ASSERT_EQ(geo_fill_pixel_maps(det, grid, centre_two_theta, centre_chi, 1), 0);
    ASSERT_EQ(geo_fill_corner_maps(det, grid, corner_two_theta, corner_chi, 1), 0);
    for (int threads : {2, 5, 0, 64}) {
        SCOPED_TRACE(threads);
        std::vector<float> t(centre_two_theta.size()), c(centre_chi.size());
        std::vector<float> ct(corner_two_theta.size()), cc(corner_chi.size());
        ASSERT_EQ(geo_fill_pixel_maps(det, grid, t, c, threads), 0);
        ASSERT_EQ(geo_fill_corner_maps(det, grid, ct, cc, threads), 0);
        EXPECT_EQ(std::memcmp(t.data(), centre_two_theta.data(), t.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(c.data(), centre_chi.data(), c.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(ct.data(), corner_two_theta.data(), ct.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(cc.data(), corner_chi.data(), cc.size() * sizeof(float)), 0);
    }
}

// Filled only at the wanted points: there the same bits as the whole map,
// elsewhere what was there; wanted bytes too few for the map write nothing.
TEST_F(AngleMaps, MapsAtWantedPointsOnly) {
    ASSERT_EQ(geo_fill_pixel_maps(det, grid, centre_two_theta, centre_chi, 1), 0);
    ASSERT_EQ(geo_fill_corner_maps(det, grid, corner_two_theta, corner_chi, 1), 0);
    struct Case {
        const char* name;
        bool corners;
        const std::vector<float>& two_theta;
        const std::vector<float>& chi;
    };
    for (const Case& k : {Case{"pixels", false, centre_two_theta, centre_chi},
                          Case{"corners", true, corner_two_theta, corner_chi}}) {
        SCOPED_TRACE(k.name);
        const std::size_t n = k.two_theta.size();
        std::vector<std::uint8_t> wanted(n);
        for (std::size_t i = 0; i < n; ++i) wanted[i] = (i * 7 + i / 13) % 5 == 0 ? 3 : 0;
        std::vector<float> t(n, -1.0f), c(n, -1.0f);
        const auto fill = [&](std::span<const std::uint8_t> w) {
            return k.corners ? geo_fill_corner_maps_at(det, grid, w, t, c)
                             : geo_fill_pixel_maps_at(det, grid, w, t, c);
        };
        EXPECT_EQ(fill(std::span(wanted).first(n - 1)), -1);
        EXPECT_EQ(std::count(t.begin(), t.end(), -1.0f), static_cast<std::ptrdiff_t>(n));
        ASSERT_EQ(fill(wanted), 0);
        for (std::size_t i = 0; i < n; ++i) {
            const float want_t = wanted[i] != 0 ? k.two_theta[i] : -1.0f;
            const float want_c = wanted[i] != 0 ? k.chi[i] : -1.0f;
            ASSERT_EQ(std::memcmp(&t[i], &want_t, sizeof(float)), 0) << i;
            ASSERT_EQ(std::memcmp(&c[i], &want_c, sizeof(float)), 0) << i;
        }
        // No wanted bytes: every point.
        ASSERT_EQ(fill({}), 0);
        EXPECT_EQ(std::memcmp(t.data(), k.two_theta.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(c.data(), k.chi.data(), n * sizeof(float)), 0);
    }
}

// A map too small for the frame, or a frame of no pixels, writes nothing; an
// empty map is left out.
TEST_F(AngleMaps, BadSizesWriteNothing) {
    std::vector<float> short_map(kCols * kRows - 1, -1.0f);
    EXPECT_EQ(geo_fill_pixel_maps(det, grid, centre_two_theta, short_map, 1), -1);
    EXPECT_EQ(centre_two_theta.front(), -1.0f);
    std::vector<float> pixel_sized(kCols * kRows, -1.0f);
    EXPECT_EQ(geo_fill_corner_maps(det, grid, pixel_sized, {}, 1), -1);
    EXPECT_EQ(pixel_sized.front(), -1.0f);
    for (FrameAngleGrid bad : {FrameAngleGrid{0, 10, 0, 0}, FrameAngleGrid{10, -1, 0, 0},
                               FrameAngleGrid{kGeoMaxFrameSide + 1, 1, 0, 0}}) {
        EXPECT_EQ(geo_fill_pixel_maps(det, bad, centre_two_theta, {}, 1), -1);
        EXPECT_EQ(geo_fill_corner_maps(det, bad, corner_two_theta, {}, 1), -1);
    }
    EXPECT_EQ(centre_two_theta.front(), -1.0f);
    EXPECT_EQ(corner_two_theta.front(), -1.0f);

    ASSERT_EQ(geo_fill_pixel_maps(det, grid, {}, centre_chi, 1), 0);
    EXPECT_NE(centre_chi.front(), -1.0f);
    EXPECT_EQ(centre_two_theta.front(), -1.0f);
}

}  // namespace
}  // namespace drav
