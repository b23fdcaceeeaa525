// Diffraction geometry: goniometer rotation, diffraction vectors, cells and
// the reflection setting of a lattice vector.
#include "frames/geo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frames/detgeo.h"
#include "support/mth.h"

namespace drav {

namespace {

using Mat = std::array<double, 9>;  // column by column, as the float matrices
using Vec = std::array<double, 3>;

// The cradle matrix of GEO_ROTATION_MATRIX in double precision.
Mat rotation(double omega, double phi, double chi) {
    const double sw = MTH_SIND_DBL(omega), cw = MTH_COSD_DBL(omega);
    const double sp = MTH_SIND_DBL(phi), cp = MTH_COSD_DBL(phi);
    const double sc = MTH_SIND_DBL(chi), cc = MTH_COSD_DBL(chi);
    // This is the product Rz(omega) Rx(-chi) Rz(-phi), each factor turning counterclockwise for a
    // positive angle. It is orthonormal, so its transpose undoes it, and the callers of
    // mul_transposed depend on that. Omega 90 with phi and chi 0 gives the columns (0, 1, 0), (-1,
    // 0, 0), (0, 0, 1).
    return {sp * sw * cc + cw * cp, sw * cp - sp * cc * cw, sp * sc,
            sp * cw - sw * cc * cp, cp * cc * cw + sp * sw, -cp * sc,
            -sw * sc,               cw * sc,                cc};
}

// M v.
Vec mul(const Mat& m, const Vec& v) {
    Vec r{};
    for (int i = 0; i < 3; ++i)
        r[static_cast<std::size_t>(i)] = m[static_cast<std::size_t>(i)] * v[0] +
                                         m[static_cast<std::size_t>(i + 3)] * v[1] +
                                         m[static_cast<std::size_t>(i + 6)] * v[2];
    return r;
}

// M^T v.
Vec mul_transposed(const Mat& m, const Vec& v) {
    Vec r{};
    for (int i = 0; i < 3; ++i) {
        // c is where column i starts; the dot product of v with a column of M is a row of M^T
        // times v.
        const std::size_t c = static_cast<std::size_t>(3 * i);
        r[static_cast<std::size_t>(i)] = m[c] * v[0] + m[c + 1] * v[1] + m[c + 2] * v[2];
    }
    return r;
}

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

template <std::size_t N>
void store(const std::array<double, N>& from, std::span<float, N> to) {
    for (std::size_t i = 0; i < N; ++i) to[i] = static_cast<float>(from[i]);
}

// The arc cosine in degrees of a cosine limited to -1..1.
double acosd_limited(double c) { return MTH_ACOSD_DBL(std::clamp(c, -1.0, 1.0)); }

// The diffraction vector in sample axes of the plane point (X, Y) at D'.
Vec lab_to_vector(double X, double Y, double dp, std::span<const float, 4> angles,
                  double lambda) {
    const double c2 = MTH_COSD_DBL(angles[0]);
    const double s2 = MTH_SIND_DBL(angles[0]);
    // The plate has its normal along (c2, s2, 0) and its X axis along (s2, -c2, 0); Y goes
    // straight up. With the swing at 0 the point is (dp, -X, Y).
    const Vec l{X * s2 + dp * c2, dp * s2 - X * c2, Y};
    const double r = std::sqrt(dot(l, l));
    // Dividing by r gives the unit vector of the diffracted ray, and the incident beam is taken
    // off the first component. Both r and lambda must be nonzero. The point X = Y = 0 at swing 0
    // lies in the beam and gives s = 0.
    const Vec s{l[0] / (r * lambda) - 1.0 / lambda, l[1] / (r * lambda), l[2] / (r * lambda)};
    return mul_transposed(rotation(angles[1], angles[2], angles[3]), s);
}

Vec pixel_to_vector(float x, float y, float distance, std::span<const float, 4> angles,
                    float lambda, std::span<const float, 6> parameters) {
    float X = 0.0f, Y = 0.0f, dp = 0.0f;
    GEO_PIXEL_TO_PLANE(x, y, distance, parameters, X, Y, dp);
    return lab_to_vector(X, Y, dp, angles, lambda);
}

// The cell of a (lengths and cosines in double) and its reciprocal.
struct CellD {
    // ca, cb, cg are the cosines and sa, sb, sg the sines of alpha, beta, gamma, taken once for
    // both the volume and the reciprocal cell.
    double a, b, c, ca, cb, cg, sa, sb, sg;
};

CellD cell_d(std::span<const float, 6> cell) {
    return {cell[0],
            cell[1],
            cell[2],
            MTH_COSD_DBL(cell[3]),
            MTH_COSD_DBL(cell[4]),
            MTH_COSD_DBL(cell[5]),
            MTH_SIND_DBL(cell[3]),
            MTH_SIND_DBL(cell[4]),
            MTH_SIND_DBL(cell[5])};
}

double volume(const CellD& c) {
    // root is (V / abc) squared. Angles 90, 90, 120 give 1 - 0.25 = 0.75; angles 30, 30, 90 close
    // no cell and give 1 - 0.75 - 0.75 = -0.5, which the next line raises to 0 so that the square
    // root stays real.
    const double root = 1.0 - c.ca * c.ca - c.cb * c.cb - c.cg * c.cg + 2.0 * c.ca * c.cb * c.cg;
    return c.a * c.b * c.c * std::sqrt(std::max(root, 0.0));
}

// Reciprocal cell (lengths, angles in degrees) and 1 / V.
struct Reciprocal {
    std::array<double, 6> cell;
    float inverse_volume;
};

Reciprocal reciprocal(std::span<const float, 6> cell) {
    const CellD c = cell_d(cell);
    // The volume is rounded to single precision as GEO_CELL_VOLUME gives it.
    double v = static_cast<float>(volume(c));
    Reciprocal r{};
    if (v == 0.0) {
        r.inverse_volume = 1e35f;
        // Dividing by 1 keeps the three lengths below finite; they are then the bare products such
        // as b c sin alpha.
        v = 1.0;
    } else {
        r.inverse_volume = static_cast<float>(1.0 / v);
    }
    r.cell[0] = c.b * c.c * c.sa / v;
    r.cell[1] = c.a * c.c * c.sb / v;
    r.cell[2] = c.a * c.b * c.sg / v;
    // Rounding can carry these cosines just past 1 in size, hence the limited arc cosine. For
    // angles 90, 90, 120 the last one is (0 + 0.5) / 1, so gamma* is 60.
    r.cell[3] = acosd_limited((c.cb * c.cg - c.ca) / (c.sb * c.sg));
    r.cell[4] = acosd_limited((c.cg * c.ca - c.cb) / (c.sa * c.sg));
    r.cell[5] = acosd_limited((c.ca * c.cb - c.cg) / (c.sa * c.sb));
    return r;
}

// The cell of the columns of m.
std::array<float, 6> column_cell(std::span<const float, 9> m) {
    Vec col[3];
    double len[3];
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            col[j][static_cast<std::size_t>(i)] = m[static_cast<std::size_t>(3 * j + i)];
        len[j] = std::sqrt(dot(col[j], col[j]));
    }
    // The angle between columns i and j; 90 when one of them has no length.
    auto angle = [&](int i, int j) {
        const double l = len[i] * len[j];
        return l > 0.0 ? acosd_limited(dot(col[i], col[j]) / l) : 90.0;
    };
    return {static_cast<float>(len[0]), static_cast<float>(len[1]), static_cast<float>(len[2]),
            static_cast<float>(angle(1, 2)), static_cast<float>(angle(2, 0)),
            static_cast<float>(angle(0, 1))};
}

// Bring angle within 180 degrees of reference.
double near_to(double angle, double reference) {
    // std::remainder takes the nearest whole number of turns off, leaving -180 to 180. Angle 350
    // near reference 10: 340 becomes -20, so the result is -10.
    return reference + std::remainder(angle - reference, 360.0);
}

// The per-thread matrix of GEO_GONIO_ROTATE and the angles it was built for.
struct GonioCache {
    // NaN compares unequal to every number, so the first call in a thread builds the matrix.
    float angles[3] = {NAN, NAN, NAN};
    std::array<float, 9> transposed{};
};

thread_local GonioCache g_gonio_cache;

}  // namespace

// ---- Rotation and vectors ------------------------------------------------------------

void GEO_ROTATION_MATRIX(float omega, float phi, float chi, std::span<float, 9> m) {
    store(rotation(omega, phi, chi), m);
}

void GEO_ANGLES_TO_VECTOR(float two_theta, float omega, float u, float v, float lambda,
                          std::span<float, 3> s, float& sin_theta_over_lambda,
                          StatusCode& status) {
    // Written as a negated comparison so that a NaN wavelength is refused too.
    if (!(lambda > 0.0f)) {
        status = kGeoBadWavelength;
        return;
    }
    const double theta = two_theta / 2.0;
    const double stl = MTH_SIND_DBL(theta) / lambda;
    sin_theta_over_lambda = static_cast<float>(stl);
    // e is the length |s|, and the three factors it multiplies below form a unit vector. With
    // 2-theta 60, omega 30, lambda 1 and u = v = 0: e = 1, a = 0, b = 1, so s = (0, 1, 0).
    const double e = 2.0 * stl;
    const double a = MTH_SIND_DBL(omega - theta);
    const double b = MTH_COSD_DBL(omega - theta);
    const double cu = MTH_COSD_DBL(u), su = MTH_SIND_DBL(u);
    const double cv = MTH_COSD_DBL(v), sv = MTH_SIND_DBL(v);
    store(Vec{(cu * a - su * cv * b) * e, (cu * cv * b + su * a) * e, sv * b * e}, s);
    status = 0;
}

void GEO_PIXEL_TO_VECTOR(float x, float y, float distance, std::span<const float, 4> angles,
                         float lambda, std::span<const float, 6> parameters,
                         std::span<float, 3> s) {
    store(pixel_to_vector(x, y, distance, angles, lambda, parameters), s);
}

void GEO_LAB_TO_VECTOR(float plane_x, float plane_y, float plane_distance,
                       std::span<const float, 4> angles, float lambda, std::span<float, 3> s) {
    store(lab_to_vector(plane_x, plane_y, plane_distance, angles, lambda), s);
}

void GEO_PIXEL_TO_HKL(float x, float y, float distance, std::span<const float, 4> angles,
                      float lambda, std::span<const float, 6> parameters,
                      std::span<const float, 9> matrix, std::span<float, 3> hkl, float& q) {
    std::array<float, 3> s{};
    GEO_PIXEL_TO_VECTOR(x, y, distance, angles, lambda, parameters, s);
    // q is formed from s after its rounding to single precision, the same s that the matrix
    // multiplies; the squares are taken in double.
    q = static_cast<float>(0.5 * (static_cast<double>(s[0]) * s[0] +
                                  static_cast<double>(s[1]) * s[1] +
                                  static_cast<double>(s[2]) * s[2]));
    // The product is built in a local and copied at the end, so hkl may lie over the matrix or the
    // angles while they are still being read.
    std::array<float, 3> h{};
    MTH_SQMAT_VEC_MUL(s, matrix, 3, h);
    std::copy(h.begin(), h.end(), hkl.begin());
}

// ---- Cells ----------------------------------------------------------------------------------

float GEO_CELL_VOLUME(std::span<const float, 6> cell) {
    return static_cast<float>(volume(cell_d(cell)));
}

void GEO_RECIPROCAL_CELL(std::span<const float, 6> cell, std::span<float, 6> reciprocal_cell,
                         float& inverse_volume) {
    // The whole result exists before the first store, so reciprocal_cell may be the same storage
    // as cell.
    const Reciprocal r = reciprocal(cell);
    store(r.cell, reciprocal_cell);
    inverse_volume = r.inverse_volume;
}

void GEO_CELL_FROM_VECTORS(std::span<const float, 9> vectors, std::span<float, 6> cell,
                           float& inverse_volume, StatusCode& status) {
    const std::array<float, 6> columns = column_cell(vectors);
    // The inverse volume belongs to the cell of the columns, so for reciprocal axes it is the
    // volume of the direct cell. Three perpendicular columns of length 0.1 have volume 0.001 and
    // give the cell 10, 10, 10, 90, 90, 90 and an inverse volume of 1000.
    GEO_RECIPROCAL_CELL(columns, cell, inverse_volume);
    status = 0;
}

void GEO_B_MATRIX(std::span<const float, 6> cell, std::span<float, 9> b) {
    const Reciprocal r = reciprocal(cell);
    const double as = r.cell[0], bs = r.cell[1], cs = r.cell[2];
    // This alpha is the direct angle, while the gamma and beta used below are the reciprocal ones
    // from r.
    const double cos_alpha = MTH_COSD_DBL(cell[3]);
    const double c = cell[2];
    // The columns are the reciprocal axes in Cartesian form: a* along x, b* in the x-y plane, and
    // c* with z component 1 / c because the direct c axis lies along z. A right-angled cell 10,
    // 20, 40 gives the diagonal 0.1, 0.05, 0.025. The length c must not be 0.
    store(Mat{as, 0.0, 0.0,
              bs * MTH_COSD_DBL(r.cell[5]), bs * MTH_SIND_DBL(r.cell[5]), 0.0,
              cs * MTH_COSD_DBL(r.cell[4]), -cs * MTH_SIND_DBL(r.cell[4]) * cos_alpha, 1.0 / c},
          b);
}

void GEO_GONIO_ROTATE(std::span<const float, 3> v, std::span<const float, 4> angles,
                      std::span<float, 3> out) {
    GonioCache& cache = g_gonio_cache;
    // The comparison is exact, so the smallest change of omega, phi or chi rebuilds the matrix.
    // The swing angles[0] is left out because it does not turn the sample.
    if (angles[1] != cache.angles[0] || angles[2] != cache.angles[1] ||
        angles[3] != cache.angles[2]) {
        GEO_ROTATION_MATRIX(angles[1], angles[2], angles[3], cache.transposed);
        MTH_SQMAT_TRANSPOSE(cache.transposed, 3);
        // cache.angles holds omega, phi, chi at 0 to 2, one place lower than in angles. It must be
        // updated together with the matrix, or a later call would use a matrix of other angles.
        for (int i = 0; i < 3; ++i) cache.angles[i] = angles[static_cast<std::size_t>(i + 1)];
    }
    std::array<float, 3> r{};
    MTH_SQMAT_VEC_MUL(v, cache.transposed, 3, r);
    std::copy(r.begin(), r.end(), out.begin());
}

void GEO_ORIENT_FROM_VECTORS(std::span<const float, 9> vectors, std::span<float, 9> u,
                             std::span<float, 9> b, std::span<float, 6> cell,
                             float& inverse_volume, std::span<float, 3> setting_angles,
                             StatusCode& status) {
    // The work runs on local copies and the results are stored at the end. Outputs may therefore
    // lie over vectors, and a failed inversion changes nothing but status.
    std::array<float, 9> given{};
    std::copy(vectors.begin(), vectors.end(), given.begin());
    std::array<float, 6> direct{};
    float inv = 0.0f;
    GEO_CELL_FROM_VECTORS(given, direct, inv, status);
    if (status != 0) return;
    std::array<float, 9> bm{};
    GEO_B_MATRIX(direct, bm);
    // The inversion works in place, so B itself stays in bm for the output.
    std::array<float, 9> b_inverse = bm;
    float det = 0.0f;
    MTH_SQMAT_INVERT(b_inverse, 3, det, status);
    if (status != 0) return;
    std::array<float, 9> um{};
    // B is built from lengths and angles, which do not carry handedness. U is a pure rotation, and
    // the angles below reproduce it, when the columns of vectors are right-handed.
    MTH_SQMAT_MUL(given, b_inverse, 3, um);

    // U = GEO_ROTATION_MATRIX(omega, phi, chi): element 9 is cos chi,
    // elements 3 and 6 are sin phi sin chi and -cos phi sin chi, elements 7
    // and 8 are -sin omega sin chi and cos omega sin chi.
    const double m[9] = {um[0], um[1], um[2], um[3], um[4], um[5], um[6], um[7], um[8]};
    // This is |sin chi|, never negative, which is what puts chi in 0..180 and lets sin chi cancel
    // in the two arc tangents below without changing a quadrant. For omega 90, phi 0, chi 90: m[2]
    // = 0, m[5] = -1, m[6] = -1, m[7] = 0, so sc = 1, phi = atan2(0, 1) = 0 and omega = atan2(1,
    // 0) = 90.
    const double sc = std::hypot(m[2], m[5]);
    double omega = 0.0, phi = 0.0;
    const double chi = MTH_ATAN2D_DBL(sc, m[8]);
    if (sc > 1e-6) {
        phi = MTH_ATAN2D_DBL(m[2], -m[5]);
        omega = MTH_ATAN2D_DBL(-m[6], m[7]);
    } else {
        // chi 0 or 180: only omega + phi (or omega - phi) is fixed; phi = 0
        // leaves elements 1 and 2 as cos omega and sin omega.
        omega = MTH_ATAN2D_DBL(m[1], m[0]);
    }
    std::copy(um.begin(), um.end(), u.begin());
    std::copy(bm.begin(), bm.end(), b.begin());
    std::copy(direct.begin(), direct.end(), cell.begin());
    inverse_volume = inv;
    setting_angles[0] = static_cast<float>(omega);
    setting_angles[1] = static_cast<float>(phi);
    setting_angles[2] = static_cast<float>(chi);
    status = 0;
}

// ---- Setting angles and detector position of a lattice vector ----------------------

void GEO_REFINE_DETECTOR(std::span<const float, 3> vector, float lambda, int axis,
                         std::span<const float, 4> angles, const GeoDetectorRecord& detector,
                         float& x, float& y, std::span<float, 2> solutions,
                         StatusCode& status) {
    // Set first, so that each early return below leaves the no-position value behind.
    x = kGeoNoPosition;
    y = kGeoNoPosition;
    status = 0;
    const Vec h{vector[0], vector[1], vector[2]};
    const double h2 = dot(h, h);
    // The tolerance scales with |h|, so the tests on A and B do not depend on the unit of the
    // vector.
    const double tolerance = 1e-5 * std::sqrt(h2);
    // The axis is tested before the wavelength, so when both are bad the status is kGeoBadAxis.
    if (axis != 2 && axis != 3) {
        status = kGeoBadAxis;
        return;
    }
    if (!(lambda > 0.0f)) {
        status = kGeoBadWavelength;
        return;
    }

    // The vector is in reflection when the beam component of M h (M the
    // rotation at the setting) is -lambda |h|^2 / 2.  Written out for the
    // chosen axis x: A cos x + B sin x = C.
    const double sw = MTH_SIND_DBL(angles[1]), cw = MTH_COSD_DBL(angles[1]);
    const double sp = MTH_SIND_DBL(angles[2]), cp = MTH_COSD_DBL(angles[2]);
    const double sc = MTH_SIND_DBL(angles[3]), cc = MTH_COSD_DBL(angles[3]);
    // The diffracted ray (1, 0, 0) + lambda M h must have length 1, which fixes the beam component
    // at this value. For lambda 1 and |h| = 1 it is -0.5, the case theta = 30.
    const double target = -0.5 * lambda * h2;
    double A = 0.0, B = 0.0, C = 0.0;
    if (axis == 3) {  // phi
        A = cw * h[0] - sw * cc * h[1];
        B = sw * cc * h[0] + cw * h[1];
        // The h[2] term of the beam component does not change with phi, so it moves to the
        // right-hand side.
        C = target + sw * sc * h[2];
    } else {  // omega
        A = cp * h[0] + sp * h[1];
        B = sp * cc * h[0] - cc * cp * h[1] - sc * h[2];
        C = target;
    }

    // A ratio beyond 1 by up to 0.001 is rounding and counts as 1.
    auto limited = [&](double ratio, double& value) {
        // On failure this sets the status itself, and the caller just returns. A ratio of 1.0005
        // becomes 1, where the two settings coincide; 1.002 is refused.
        if (std::fabs(ratio) > 1.001) {
            status = kGeoNoRealAngle;
            return false;
        }
        value = std::clamp(ratio, -1.0, 1.0);
        return true;
    };
    double x1 = 0.0, x2 = 0.0, ratio = 0.0;
    if (std::fabs(A) <= tolerance) {
        // With neither coefficient left, turning this axis does not change the beam component, so
        // there is nothing to solve. A zero vector ends here too, since its tolerance is 0.
        if (std::fabs(B) <= tolerance) {
            status = kGeoAlongAxis;
            return;
        }
        if (!limited(C / B, ratio)) return;
        // What remains is sin x = C / B, which x and 180 - x both satisfy; in the next case cos x
        // = C / A holds for x and -x.
        x1 = MTH_ASIND_DBL(ratio);
        x2 = 180.0 - x1;
    } else if (std::fabs(B) <= tolerance) {
        if (!limited(C / A, ratio)) return;
        x1 = MTH_ACOSD_DBL(ratio);
        x2 = -x1;
    } else {
        // A cos x + B sin x = R cos(x - x0) with R = |(A, B)|, x0 = atan2(B, A).
        const double r = std::hypot(A, B);
        if (!limited(C / r, ratio)) return;
        const double x0 = MTH_ATAN2D_DBL(B, A);
        const double d = MTH_ACOSD_DBL(ratio);
        x1 = x0 + d;
        x2 = x0 - d;
    }

    // Axis 2 selects angles[1] (omega) and axis 3 angles[2] (phi).
    const std::size_t ax = static_cast<std::size_t>(axis - 1);
    const double current = angles[ax];
    x1 = near_to(x1, current);
    x2 = near_to(x2, current);
    // With the axis at 170, solutions 20 and -170 become 20 and 190, and the swap puts 190 first.
    // At equal distances the order stays.
    if (std::fabs(x2 - current) < std::fabs(x1 - current)) std::swap(x1, x2);
    // Stored before the ray is tested against the plate, so status 0 can come with valid settings
    // and no position.
    solutions[0] = static_cast<float>(x1);
    solutions[1] = static_cast<float>(x2);

    // The diffracted ray at the first setting and where it meets the plate.
    double setting[4] = {angles[0], angles[1], angles[2], angles[3]};
    // The setting goes in unrounded, in double, so the ray is not affected by the rounding of
    // solutions[0].
    setting[ax] = x1;
    const Vec s = mul(rotation(setting[1], setting[2], setting[3]), h);
    const Vec k{1.0 + lambda * s[0], lambda * s[1], lambda * s[2]};
    const double ca = MTH_COSD_DBL(angles[0]), sa = MTH_SIND_DBL(angles[0]);
    // The component of the ray along the plate normal. At 0 or below, the ray runs parallel to the
    // plate or away from it.
    const double nk = ca * k[0] + sa * k[1];
    if (!(nk > 0.0)) return;
    const double distance = detector.measured
                                ? static_cast<double>(detector.distance) + detector.parameters[2]
                                : static_cast<double>(detector.distance);
    // t stretches the ray until its normal component equals the distance; px and py are then read
    // along the plate axes used in lab_to_vector. Swing 0, k = (0.8, -0.6, 0) and distance 100
    // give t = 125, px = 75, py = 0.
    const double t = distance / nk;
    const double px = t * (k[0] * sa - k[1] * ca);
    const double py = t * k[2];
    if (!detector.measured) {
        x = static_cast<float>(px);
        y = static_cast<float>(py);
        return;
    }
    // md receives the distance that GEO_PLANE_TO_PIXEL hands back and is not used further.
    float mx = 0.0f, my = 0.0f, md = 0.0f;
    GEO_PLANE_TO_PIXEL(static_cast<float>(px), static_cast<float>(py),
                       static_cast<float>(distance),
                       detector.parameters, mx, my, md);
    x = mx;
    y = my;
}

void GEO_VECTOR_TO_DETECTOR(std::span<const float, 3> vector, std::span<const float> wavelengths,
                            int mode, std::span<const float, 4> angles, float distance,
                            float& x, float& y, std::span<float, 2> solutions,
                            StatusCode& status) {
    // The defaults, zero parameters and measured false, select the ideal plane position.
    GeoDetectorRecord detector;
    detector.distance = distance;
    // An empty list becomes wavelength 0, which GEO_REFINE_DETECTOR turns into kGeoBadWavelength
    // once the axis has passed its own test.
    const float lambda = wavelengths.empty() ? 0.0f : wavelengths[0];
    GEO_REFINE_DETECTOR(vector, lambda, mode, angles, detector, x, y, solutions, status);
}

}  // namespace drav
