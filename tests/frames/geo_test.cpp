// Diffraction geometry: rotation matrix, diffraction vectors, cells and the
// reflection setting of a lattice vector.
#include "frames/geo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "frames/detgeo.h"
#include "support/test_values.h"

namespace drav {
namespace {

using Mat3 = std::array<float, 9>;
using Vec3 = std::array<float, 3>;
using Cell = std::array<float, 6>;

using testing::kDeg;

// Element (i, j), 1-based, of a matrix stored column by column.
float at(const Mat3& m, int i, int j) { return m[static_cast<std::size_t>((i - 1) + 3 * (j - 1))]; }

Mat3 rotation(float omega, float phi, float chi) {
    Mat3 m{};
    GEO_ROTATION_MATRIX(omega, phi, chi, m);
    return m;
}

Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0;
            for (int k = 1; k <= 3; ++k) s += double(at(a, i, k)) * at(b, k, j);
            c[static_cast<std::size_t>((i - 1) + 3 * (j - 1))] = static_cast<float>(s);
        }
    return c;
}

Vec3 times(const Mat3& m, const Vec3& v) {
    Vec3 r{};
    for (int i = 1; i <= 3; ++i)
        r[static_cast<std::size_t>(i - 1)] =
            static_cast<float>(double(at(m, i, 1)) * v[0] + double(at(m, i, 2)) * v[1] +
                               double(at(m, i, 3)) * v[2]);
    return r;
}

double length(const Vec3& v) { return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]); }

// ---- Rotation matrix ----------------------------------------------------------------------

TEST(GeoRotation, IdentityAndChi90) {
    const Mat3 id = rotation(0, 0, 0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(at(id, i, j), i == j ? 1.0f : 0.0f);
    // Elements 5, 6, 8, 9 in storage order.
    const Mat3 m = rotation(0, 0, 90);
    EXPECT_NEAR(m[4], 0.0f, 1e-7);
    EXPECT_NEAR(m[5], -1.0f, 1e-7);
    EXPECT_NEAR(m[7], 1.0f, 1e-7);
    EXPECT_NEAR(m[8], 0.0f, 1e-7);
}

// Every setting is a proper rotation, and GEO_GONIO_ROTATE applies its
// transpose, also when the angles change between calls and change back.
TEST(GeoRotation, ProperRotationAndGonioRotate) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> ang(-360.0f, 360.0f);
    const Vec3 v{0.3f, -1.2f, 0.7f};
    const std::array<float, 4> first{10.0f, ang(gen), ang(gen), ang(gen)};
    for (int n = 0; n < 50; ++n) {
        const std::array<float, 4> a = n % 2 ? first : std::array<float, 4>{0.0f, ang(gen), ang(gen), ang(gen)};
        const Mat3 m = rotation(a[1], a[2], a[3]);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double s = 0;
                for (int k = 1; k <= 3; ++k) s += double(at(m, k, i)) * at(m, k, j);
                ASSERT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6);
            }
        const double det = at(m, 1, 1) * (at(m, 2, 2) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 2)) -
                           at(m, 1, 2) * (at(m, 2, 1) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 1)) +
                           at(m, 1, 3) * (at(m, 2, 1) * at(m, 3, 2) - at(m, 2, 2) * at(m, 3, 1));
        ASSERT_NEAR(det, 1.0, 1e-6);
        Vec3 out{};
        GEO_GONIO_ROTATE(v, a, out);
        for (int i = 1; i <= 3; ++i) {
            const double expect = double(at(m, 1, i)) * v[0] + double(at(m, 2, i)) * v[1] +
                                  double(at(m, 3, i)) * v[2];
            ASSERT_NEAR(out[static_cast<std::size_t>(i - 1)], expect, 1e-6);
        }
    }
    // In place.
    Vec3 w = v;
    GEO_GONIO_ROTATE(w, std::array<float, 4>{0, 0, 0, 90}, w);
    EXPECT_NEAR(w[0], v[0], 1e-6);
    EXPECT_NEAR(w[1], -v[2], 1e-6);  // M^T v with M(3,2) = -1
    EXPECT_NEAR(w[2], v[1], 1e-6);   // and M(2,3) = 1
}

// ---- Diffraction vectors ------------------------------------------------------------------

TEST(GeoVectors, AnglesToVector) {
    Vec3 s{7, 7, 7};
    float stl = 7;
    StatusCode status = 99;
    for (float lambda : {0.0f, -1.0f}) {
        GEO_ANGLES_TO_VECTOR(40.0f, 20.0f, 0.0f, 0.0f, lambda, s, stl, status);
        EXPECT_EQ(status, kGeoBadWavelength);
        EXPECT_EQ(s, (Vec3{7, 7, 7}));
        EXPECT_EQ(stl, 7.0f);
    }
    // u = v = 0: (sin(omega - theta), cos(omega - theta), 0) * 2 sin(theta) / lambda.
    GEO_ANGLES_TO_VECTOR(40.0f, 50.0f, 0.0f, 0.0f, 1.5f, s, stl, status);
    EXPECT_EQ(status, 0);
    const double e = 2 * std::sin(20 * kDeg) / 1.5;
    EXPECT_NEAR(stl, std::sin(20 * kDeg) / 1.5, 1e-7);
    EXPECT_NEAR(s[0], std::sin(30 * kDeg) * e, 1e-6);
    EXPECT_NEAR(s[1], std::cos(30 * kDeg) * e, 1e-6);
    EXPECT_NEAR(s[2], 0.0, 1e-7);
    // Any angles: |s| = 2 sin(theta) / lambda.
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> ang(-180.0f, 180.0f), tth(0.0f, 170.0f);
    for (int i = 0; i < 100; ++i) {
        const float t = tth(gen);
        GEO_ANGLES_TO_VECTOR(t, ang(gen), ang(gen), ang(gen), 0.71f, s, stl, status);
        ASSERT_NEAR(length(s), 2 * std::sin(t / 2 * kDeg) / 0.71, 1e-5);
    }
}

// The length of a pixel's diffraction vector is 2 sin(theta) / lambda with
// the 2-theta of the detector geometry.
TEST(GeoVectors, PixelVectorLengthAgreesWithPixelTwoTheta) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> pos(-800.0f, 800.0f), ang(-180.0f, 180.0f);
    std::uniform_real_distribution<float> swing(-60.0f, 60.0f), dist(300.0f, 1500.0f);
    const std::array<float, 6> zero{};
    for (float lambda : {0.71f, 1.5418f}) {
        for (int i = 0; i < 300; ++i) {
            const std::array<float, 4> a{swing(gen), ang(gen), ang(gen), ang(gen)};
            const float d = dist(gen), x = pos(gen), y = pos(gen);
            Vec3 s{};
            GEO_PIXEL_TO_VECTOR(x, y, d, a, lambda, zero, s);
            GEO_SET_DETECTOR(d, a[0], lambda);
            const double tth = GEO_PIXEL_TWO_THETA(x, y);
            ASSERT_NEAR(length(s), 2 * std::sin(tth / 2 * kDeg) / lambda, 2e-6);
            // The laboratory entry with the corrected plane position is the same.
            Vec3 s2{};
            GEO_LAB_TO_VECTOR(x, y, d, a, lambda, s2);
            ASSERT_EQ(s, s2);
        }
    }
    geo_detector_reset();
}

// A pixel on the beam axis of an unswung detector at zero angles scatters
// straight through; one sideways at 45 degrees scatters towards -Y.
TEST(GeoVectors, PixelVectorDirections) {
    const std::array<float, 4> zero_angles{};
    const std::array<float, 6> zero{};
    Vec3 s{};
    GEO_PIXEL_TO_VECTOR(0, 0, 100, zero_angles, 1.0f, zero, s);
    EXPECT_NEAR(length(s), 0.0, 1e-7);
    GEO_PIXEL_TO_VECTOR(100, 0, 100, zero_angles, 1.0f, zero, s);
    EXPECT_NEAR(s[0], std::cos(45 * kDeg) - 1, 1e-6);
    EXPECT_NEAR(s[1], -std::sin(45 * kDeg), 1e-6);
    EXPECT_NEAR(s[2], 0, 1e-7);
    // The detector parameters move the point before the vector is taken.
    const std::array<float, 6> shift{-100, 0, 0, 0, 0, 0};
    Vec3 shifted{};
    GEO_PIXEL_TO_VECTOR(200, 0, 100, zero_angles, 1.0f, shift, shifted);
    EXPECT_EQ(shifted, s);
}

TEST(GeoVectors, PixelToHkl) {
    const std::array<float, 4> a{15, 10, 20, 30};
    const std::array<float, 6> p{1, 2, 3, 0.5f, 1, -0.5f};
    Vec3 s{};
    GEO_PIXEL_TO_VECTOR(120, -45, 600, a, 1.5418f, p, s);
    const Mat3 m{2, 0, 0, 1, 1, 0, 0, 0, -1};  // column by column
    Vec3 hkl{};
    float q = 0;
    GEO_PIXEL_TO_HKL(120, -45, 600, a, 1.5418f, p, m, hkl, q);
    const Vec3 expect = times(m, s);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(hkl[static_cast<std::size_t>(i)], expect[static_cast<std::size_t>(i)]);
    EXPECT_NEAR(q, length(s) * length(s) / 2, 1e-7);
}

// ---- Cells ----------------------------------------------------------------------------------

TEST(GeoCells, UnitCubeAndFlatCells) {
    EXPECT_FLOAT_EQ(GEO_CELL_VOLUME(Cell{1, 1, 1, 90, 90, 90}), 1.0f);
    EXPECT_FLOAT_EQ(GEO_CELL_VOLUME(Cell{2, 3, 4, 90, 90, 90}), 24.0f);
    Cell r{};
    float inv = 0;
    GEO_RECIPROCAL_CELL(Cell{1, 1, 1, 90, 90, 90}, r, inv);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r[static_cast<std::size_t>(i)], 1.0f);
    for (int i = 3; i < 6; ++i) EXPECT_FLOAT_EQ(r[static_cast<std::size_t>(i)], 90.0f);
    EXPECT_FLOAT_EQ(inv, 1.0f);
    GEO_RECIPROCAL_CELL(Cell{2, 4, 5, 90, 90, 90}, r, inv);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    EXPECT_FLOAT_EQ(r[1], 0.25f);
    EXPECT_FLOAT_EQ(r[2], 0.2f);
    EXPECT_FLOAT_EQ(inv, 1.0f / 40.0f);

    // Cells of no volume: a zero edge, two axes on one line, and angles that
    // close no cell at all (no square root of a negative number).
    for (const Cell& flat : {Cell{0, 1, 1, 90, 90, 90}, Cell{1, 1, 1, 90, 90, 180},
                             Cell{1, 1, 1, 10, 10, 100}}) {
        SCOPED_TRACE(::testing::Message() << flat[0] << " " << flat[3] << " " << flat[5]);
        EXPECT_EQ(GEO_CELL_VOLUME(flat), 0.0f);
        GEO_RECIPROCAL_CELL(flat, r, inv);
        EXPECT_EQ(inv, 1e35f);
        for (float v : r) EXPECT_TRUE(std::isfinite(v));
    }
}

// B of a cell has the reciprocal axes as columns: the cell of those columns
// is the cell again, and the reciprocal of the reciprocal is the cell.
TEST(GeoCells, CellFromBMatrixColumnsRoundTrips) {
    const Cell cells[] = {
        {5, 5, 5, 90, 90, 90},      {4, 4, 7, 90, 90, 90},        {3, 3, 5, 90, 90, 120},
        {5, 6, 7, 90, 100, 90},     {5.1f, 6.2f, 7.3f, 80, 95, 105},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(::testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3]
                                        << " " << c[4] << " " << c[5]);
        Mat3 b{};
        GEO_B_MATRIX(c, b);
        EXPECT_EQ(b[1], 0.0f);
        EXPECT_EQ(b[2], 0.0f);
        EXPECT_EQ(b[5], 0.0f);
        EXPECT_NEAR(b[8], 1.0f / c[2], 1e-7);
        Cell back{};
        float inv = 0;
        StatusCode status = 99;
        GEO_CELL_FROM_VECTORS(b, back, inv, status);
        EXPECT_EQ(status, 0);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(back[static_cast<std::size_t>(i)], c[static_cast<std::size_t>(i)], 2e-4 * c[static_cast<std::size_t>(i)]);
        // 1 / V of the columns' cell, which is V of the cell.
        EXPECT_NEAR(inv, GEO_CELL_VOLUME(c), 1e-5f * GEO_CELL_VOLUME(c));

        Cell r{}, rr{};
        float rinv = 0, rrinv = 0;
        GEO_RECIPROCAL_CELL(c, r, rinv);
        GEO_RECIPROCAL_CELL(r, rr, rrinv);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(rr[static_cast<std::size_t>(i)], c[static_cast<std::size_t>(i)], 2e-4 * c[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(rrinv * rinv, 1.0f, 1e-5);
    }
    Cell back{};
    float inv = 0;
    StatusCode status = 99;
    GEO_CELL_FROM_VECTORS(Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}, back, inv, status);
    EXPECT_EQ(back, (Cell{1, 1, 1, 90, 90, 90}));
    // A zero column gives angles of 90 and no volume, not NaN.
    GEO_CELL_FROM_VECTORS(Mat3{1, 0, 0, 0, 0, 0, 0, 0, 1}, back, inv, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inv, 1e35f);
    for (float v : back) EXPECT_TRUE(std::isfinite(v));
}

// An orientation matrix U B gives back its cell, B, U and the setting angles
// of U.
TEST(GeoCells, OrientFromVectors) {
    struct Row {
        Cell cell;
        float omega, phi, chi;
    };
    const Row rows[] = {
        {{5, 6, 7, 90, 100, 90}, 30, -50, 40},
        {{5.1f, 6.2f, 7.3f, 80, 95, 105}, -120, 170, 135},
        {{4, 4, 4, 90, 90, 90}, 0, 0, 0},
        {{3, 3, 5, 90, 90, 120}, 25, 0, 0},  // chi 0: phi is taken as 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.omega << " " << r.phi << " " << r.chi);
        Mat3 b{};
        GEO_B_MATRIX(r.cell, b);
        const Mat3 u0 = rotation(r.omega, r.phi, r.chi);
        const Mat3 ub = product(u0, b);
        Mat3 u{}, bb{};
        Cell cell{};
        Vec3 angles{};
        float inv = 0;
        StatusCode status = 99;
        GEO_ORIENT_FROM_VECTORS(ub, u, bb, cell, inv, angles, status);
        ASSERT_EQ(status, 0);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(u[static_cast<std::size_t>(i)], u0[static_cast<std::size_t>(i)], 1e-5);
            EXPECT_NEAR(bb[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)], 1e-5);
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(cell[static_cast<std::size_t>(i)], r.cell[static_cast<std::size_t>(i)], 1e-3);
        EXPECT_NEAR(angles[0], r.omega, 1e-3);
        EXPECT_NEAR(angles[1], r.phi, 1e-3);
        EXPECT_NEAR(angles[2], r.chi, 1e-3);
    }
}

// ---- Reflection setting of a lattice vector --------------------------------------------

// The beam component of the vector at the setting, and what it must be for
// the vector to reflect.
double reflection_error(const Vec3& h, const std::array<float, 4>& a, float lambda) {
    const Vec3 s = times(rotation(a[1], a[2], a[3]), h);
    return s[0] + 0.5 * lambda * length(h) * length(h);
}

TEST(GeoRefine, Statuses) {
    const std::array<float, 4> zero_angles{};
    GeoDetectorRecord det;
    det.distance = 500;
    struct Row {
        Vec3 h;
        float lambda;
        int axis;
        StatusCode status;
    };
    const Row rows[] = {
        {{0.1f, 0.2f, 0.0f}, 1.5418f, 1, kGeoBadAxis},
        {{0.1f, 0.2f, 0.0f}, 1.5418f, 4, kGeoBadAxis},
        {{0.1f, 0.2f, 0.0f}, 0.0f, 2, kGeoBadWavelength},
        {{0.0f, 0.0f, 1.0f}, 1.5418f, 3, kGeoAlongAxis},  // the phi axis at zero angles
        {{0.0f, 0.0f, 1.0f}, 1.5418f, 2, kGeoAlongAxis},  // the omega axis at zero angles
        {{0.0f, 0.0f, 0.0f}, 1.5418f, 2, kGeoAlongAxis},
        {{0.0f, 2.0f, 0.0f}, 1.5418f, 3, kGeoNoRealAngle},  // A = 0: sin x = C / B = -1.54
        {{2.0f, 0.0f, 0.0f}, 1.5418f, 3, kGeoNoRealAngle},  // B = 0: cos x = C / A
        {{1.5f, 1.5f, 0.0f}, 1.5418f, 2, kGeoNoRealAngle},  // longer than 2 / lambda
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "axis " << r.axis << " h " << r.h[0] << " " << r.h[1]
                                        << " " << r.h[2]);
        float x = 1, y = 1;
        std::array<float, 2> sol{5, 5};
        StatusCode status = 99;
        GEO_REFINE_DETECTOR(r.h, r.lambda, r.axis, zero_angles, det, x, y, sol, status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(x, kGeoNoPosition);
        EXPECT_EQ(y, kGeoNoPosition);
        EXPECT_EQ(sol, (std::array<float, 2>{5, 5}));
    }
}

// Both settings bring the vector into reflection; both lie within 180 of the
// current angle, the nearer first.
TEST(GeoRefine, SolutionsReflectNearerFirst) {
    std::mt19937 gen(21);
    std::uniform_real_distribution<float> comp(-0.6f, 0.6f), ang(-400.0f, 400.0f);
    GeoDetectorRecord det;
    det.distance = 500;
    int solved = 0;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 h{comp(gen), comp(gen), comp(gen)};
        const std::array<float, 4> a{ang(gen) / 4, ang(gen), ang(gen), ang(gen)};
        const int axis = 2 + i % 2;
        float x = 0, y = 0;
        std::array<float, 2> sol{};
        StatusCode status = 99;
        GEO_REFINE_DETECTOR(h, 1.5418f, axis, a, det, x, y, sol, status);
        if (status == kGeoNoRealAngle) continue;
        ASSERT_EQ(status, 0);
        ++solved;
        const float current = a[static_cast<std::size_t>(axis - 1)];
        SCOPED_TRACE(::testing::Message() << "case " << i << " axis " << axis);
        ASSERT_LE(std::fabs(sol[0] - current), 180.001f);
        ASSERT_LE(std::fabs(sol[1] - current), 180.001f);
        ASSERT_LE(std::fabs(sol[0] - current), std::fabs(sol[1] - current));
        for (float x_axis : sol) {
            std::array<float, 4> at_setting = a;
            at_setting[static_cast<std::size_t>(axis - 1)] = x_axis;
            ASSERT_NEAR(reflection_error(h, at_setting, 1.5418f), 0.0, 2e-4);
        }
    }
    EXPECT_GT(solved, 500);
}

// The vector of a detector pixel is in reflection where it is: its nearer
// setting is the current angle and the spot lies on that pixel, as a measured
// position with the detector parameters or as the plane position without.
TEST(GeoRefine, PixelVectorComesBackToItsPixel) {
    const float lambda = 1.5418f;
    const std::array<float, 4> a{20, 10, 30, 40};
    const std::array<float, 6> p{3, -2, 5, 1.5f, 2, -1};
    struct Row {
        float x, y;
        int axis;
        bool measured;
    };
    const Row rows[] = {{150, -80, 2, true}, {-60, 210, 3, true}, {150, -80, 3, false},
                        {-300, -5, 2, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << ", " << r.y << " axis " << r.axis);
        GeoDetectorRecord det;
        det.distance = 600;
        det.measured = r.measured;
        if (r.measured) det.parameters = p;
        Vec3 s{};
        GEO_PIXEL_TO_VECTOR(r.x, r.y, det.distance, a, lambda, det.parameters, s);
        float x = 0, y = 0;
        std::array<float, 2> sol{};
        StatusCode status = 99;
        GEO_REFINE_DETECTOR(s, lambda, r.axis, a, det, x, y, sol, status);
        ASSERT_EQ(status, 0);
        EXPECT_NEAR(sol[0], a[static_cast<std::size_t>(r.axis - 1)], 2e-3);
        EXPECT_NEAR(x, r.x, 0.05);
        EXPECT_NEAR(y, r.y, 0.05);
    }
}

// The ring points of calibration: the vector of 2-theta R at azimuth a in
// reflection at omega 0; its spot, counted downward from the beam centre as
// frame rows are, has the 2-theta R and the chi a.  Behind the sample the
// ray misses the plate.
TEST(GeoRefine, RingPointsAndMissedPlate) {
    const float lambda = 1.5418f, R = 30.0f, D = 800.0f;
    for (float azimuth : {-135.0f, -45.0f, 0.0f, 60.0f, 120.0f}) {
        SCOPED_TRACE(azimuth);
        Vec3 h{};
        float stl = 0;
        StatusCode status = 99;
        GEO_ANGLES_TO_VECTOR(R, 0, 0, azimuth + 90, lambda, h, stl, status);
        ASSERT_EQ(status, 0);
        const std::array<float, 4> working{10, 0, 0, 0};
        const float wavelengths[3] = {lambda, 1.54f, 1.55f};
        float x = 0, y = 0;
        std::array<float, 2> sol{};
        GEO_VECTOR_TO_DETECTOR(h, wavelengths, 2, working, D, x, y, sol, status);
        ASSERT_EQ(status, 0);
        // Rotating about the vertical axis, the ray at azimuth 0 or 180 is a
        // double root: a rounding of 1e-8 in the ratio moves it by 0.01.
        EXPECT_NEAR(sol[0], 0.0f, 0.02);
        const DetectorState d = geo_detector_state(D, working[0], lambda);
        EXPECT_NEAR(geo_two_theta(d, x, y), R, 1e-3);
        EXPECT_NEAR(geo_chi(d, x, -y), azimuth, 0.01);

        const std::array<float, 4> behind{180, 0, 0, 0};
        GEO_VECTOR_TO_DETECTOR(h, wavelengths, 2, behind, D, x, y, sol, status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(sol[0], 0.0f, 0.02);
        EXPECT_EQ(x, kGeoNoPosition);
        EXPECT_EQ(y, kGeoNoPosition);
    }
    // No wavelength, another mode.
    float x = 0, y = 0;
    std::array<float, 2> sol{};
    StatusCode status = 99;
    GEO_VECTOR_TO_DETECTOR(Vec3{0.1f, 0.1f, 0}, {}, 2, std::array<float, 4>{}, D, x, y, sol, status);
    EXPECT_EQ(status, kGeoBadWavelength);
    const float one[1] = {lambda};
    GEO_VECTOR_TO_DETECTOR(Vec3{0.1f, 0.1f, 0}, one, 1, std::array<float, 4>{}, D, x, y, sol, status);
    EXPECT_EQ(status, kGeoBadAxis);
}

}  // namespace
}  // namespace drav
