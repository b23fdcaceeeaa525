// Numerical library: error texts, vectors, matrices, angles and rounding,
// equations and the eigen-decomposition.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/mth.h"

namespace drav {
namespace {

// Checks a numerical library's error texts, vector and matrix routines, angle and rounding
// helpers, equation solvers and eigen-decomposition, using small cases with known answers and
// identities such as a matrix times its inverse. Matrices are flat arrays stored by columns, and
// the literals in the tests must be read that way. Routines return results through arguments, some
// of them over their own input, so a matrix that is needed again is copied first. Many outputs
// start with values that a correct call must replace or, for refused input, leave alone.
StatusCode linalg_status(int code) { return (kFacMth << 16) | code; }

// The same n and seed repeat the matrix on a given standard library. Entries lie in [-1, 1), and
// nothing here rules out a singular matrix, so a caller that inverts one has to check the status.
std::vector<float> random_matrix(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> a(static_cast<std::size_t>(n * n));
    for (auto& x : a) x = dist(rng);
    return a;
}

// Column-major element (i, j), 1-based.
template <typename T>
T el(const std::vector<T>& a, int n, int i, int j) {
    // With n = 3, element (2, 3) sits at (3 - 1) * 3 + (2 - 1) = 7. n is the number of rows, and
    // neither index is checked.
    return a[static_cast<std::size_t>((j - 1) * n + (i - 1))];
}

// ---- Error texts -------------------------------------------------------------------

TEST(MthErrText, Table) {
    struct Row {
        StatusCode status;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {linalg_status(1), "Limit on number of iterations reached"},
        {linalg_status(3), "Determinant of square matrix is zero"},
        {linalg_status(7), "Abcissas are not monotonically increasing"},
        {linalg_status(9), "Zero length input vector; nonzero length required"},
        {linalg_status(12), "MTH_LIB error #        12"},
        {linalg_status(0), "MTH_LIB error #         0"},
        {(kFacHdr << 16) | 3, ""},
        {2064, ""},
    };
    for (const auto& r : rows) {
        // Filled beforehand so that the rows expecting an empty string prove the text is cleared
        // for other facilities; 2064, for example, has 0 in its upper 16 bits. Codes of this
        // library without a text of their own get a generic one, with the number right-aligned in
        // 10 columns.
        FixedText<80> text("old text");
        MTH_ERR_TEXT(r.status, text);
        EXPECT_EQ(text.str(), r.expected) << r.status;
    }
    FixedText<20> untouched("keep");
    // A status of 0 leaves the text alone, unlike linalg_status(0), which still carries the
    // facility and gets the generic text.
    MTH_ERR_TEXT(0, untouched);
    EXPECT_EQ(untouched.str(), "keep");
    FixedText<10> short_field;
    MTH_ERR_TEXT(linalg_status(2), short_field);
    EXPECT_EQ(short_field.str(), "Can't impr");
}

// ---- Vectors ---------------------------------------------------------------------------

TEST(MthVector, NormalizeDotCross) {
    std::vector<float> v = {3, 4, 0};
    // The third argument selects the action: 0 returns the length and leaves v alone, while 1 also
    // scales v to the length given last, so that 3 becomes 3 * 10 / 5 = 6.
    EXPECT_FLOAT_EQ(MTH_VEC_NORMALIZE(v, 3, 0, 1.0f), 5.0f);
    EXPECT_EQ(v, (std::vector<float>{3, 4, 0}));
    EXPECT_FLOAT_EQ(MTH_VEC_NORMALIZE(v, 3, 1, 10.0f), 5.0f);
    EXPECT_FLOAT_EQ(v[0], 6.0f);
    EXPECT_FLOAT_EQ(v[1], 8.0f);
    std::vector<float> zero = {0, 0, 0};
    // A zero vector has no direction to scale, so it stays as it is and the division by its length
    // must be skipped.
    EXPECT_EQ(MTH_VEC_NORMALIZE(zero, 3, 1, 1.0f), 0.0f);
    EXPECT_EQ(zero, (std::vector<float>{0, 0, 0}));

    const std::vector<float> a = {1, 2, 3}, b = {4, -5, 6};
    EXPECT_FLOAT_EQ(MTH_VEC_DOT(a, b, 3), 12.0f);
    EXPECT_EQ(MTH_VEC_DOT(a, b, 0), 0.0f);
    EXPECT_EQ(MTH_VEC_DOT(a, b, -2), 0.0f);

    std::array<float, 3> x = {1, 0, 0}, y = {0, 1, 0}, c{};
    MTH_VEC_CROSS(x, y, c);
    EXPECT_EQ(c, (std::array<float, 3>{0, 0, 1}));
    // The third component, x[0] * y[1] - x[1] * y[0], needs the old x[0] = 1. Storing the first
    // component, 0, before computing it would turn the result into a zero vector.
    MTH_VEC_CROSS(x, y, x);  // result onto an input
    EXPECT_EQ(x, (std::array<float, 3>{0, 0, 1}));
}

TEST(MthRotation, QuarterTurnAboutZ) {
    const std::array<float, 3> axis = {0, 0, 2};
    std::array<float, 9> r{};
    StatusCode status = 1;
    MTH_ROTATION_MATRIX(axis, 90.0f, r, status);
    EXPECT_EQ(status, 0);
    const std::array<float, 3> e1 = {1, 0, 0};
    std::array<float, 3> out{};
    MTH_SQMAT_VEC_MUL(e1, r, 3, out);
    // The axis has length 2, so it must be normalised on the way. The cosine of a rounded pi / 2
    // is not exactly 0, so this equality depends on quarter turns being treated exactly.
    EXPECT_EQ(out, (std::array<float, 3>{0, 1, 0}));  // exact at 90 degrees
}

TEST(MthRotation, ZeroAxisLeavesMatrix) {
    const std::array<float, 3> axis = {0, 0, 0};
    std::array<float, 9> r;
    r.fill(7.0f);
    StatusCode status = 0;
    MTH_ROTATION_MATRIX(axis, 30.0f, r, status);
    EXPECT_EQ(status, linalg_status(9));
    for (float x : r) EXPECT_EQ(x, 7.0f);
}

TEST(MthRotation, OrthogonalAndRightHanded) {
    const std::array<float, 3> axis = {1, -2, 0.5f};
    std::array<float, 9> r{};
    StatusCode status = 1;
    MTH_ROTATION_MATRIX(axis, 37.0f, r, status);
    std::vector<float> rv(r.begin(), r.end()), rt(9), prod(9);
    MTH_MAT_TRANSPOSE(rv, 3, 3, rt);
    MTH_SQMAT_MUL(rt, rv, 3, prod);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(el(prod, 3, i, j), i == j ? 1.0f : 0.0f, 1e-6);
    // The axis is left in place.
    std::array<float, 3> image{};
    MTH_SQMAT_VEC_MUL(axis, r, 3, image);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(image[static_cast<std::size_t>(i)], axis[static_cast<std::size_t>(i)], 1e-6);
    std::vector<float> copy = rv;
    // The check of the transpose product also passes for a reflection, whose determinant is -1; a
    // value of +1 rules that out.
    EXPECT_NEAR(MTH_SQMAT_DETERMINANT(copy, 3), 1.0f, 1e-6);
}

TEST(MthOrthonormalFrame, Cases) {
    std::array<float, 3> u{}, v{}, w{};
    StatusCode status = 1;
    // The second vector is parallel to the first, so their cross product is 0 and gives no
    // direction. (1, 0, 0) takes its place.
    MTH_ORTHONORMAL_FRAME(std::array<float, 3>{0, 0, -5}, std::array<float, 3>{0, 0, 1}, u, v, w,
                          status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(u, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(v, (std::array<float, 3>{0, -1, 0}));  // u x (1, 0, 0)
    EXPECT_EQ(w, (std::array<float, 3>{1, 0, 0}));

    MTH_ORTHONORMAL_FRAME(std::array<float, 3>{2, 0, 0}, std::array<float, 3>{1, 1, 0}, u, v, w,
                          status);
    EXPECT_EQ(status, 0);
    // v is u x (1, 1, 0) / sqrt(2) = (0, 0, 0.707), and w is v x u = (0, 0.707, 0). Neither is
    // stretched to length 1, so a caller that needs unit vectors must allow for inputs that are
    // not perpendicular.
    EXPECT_NEAR(v[2], std::sqrt(0.5f), 1e-6);  // |v| = sine of 45 degrees
    EXPECT_NEAR(w[1], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(MTH_VEC_DOT(u, v, 3), 0.0f, 1e-7);
    EXPECT_NEAR(MTH_VEC_DOT(v, w, 3), 0.0f, 1e-7);

    MTH_ORTHONORMAL_FRAME(std::array<float, 3>{1, 2, 3}, std::array<float, 3>{0, 0, 0}, u, v, w,
                          status);
    EXPECT_EQ(status, linalg_status(9));
    // On failure the frame falls back to the coordinate axes; u is not even the normalised first
    // vector, although that one was valid.
    EXPECT_EQ(u, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(v, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(w, (std::array<float, 3>{0, 0, 1}));
}

// ---- Square matrices ------------------------------------------------------------------------

TEST(MthSquare, ColumnMajorProductsAndTranspose) {
    // A = [[1, 2], [3, 4]] stored by columns.
    const std::vector<float> a = {1, 3, 2, 4};
    const std::vector<float> b = {0, 1, 1, 0};  // swap matrix
    std::vector<float> c(4);
    MTH_SQMAT_MUL(a, b, 2, c);
    // A B is [[2, 1], [4, 3]]. The reversed product B A would swap the rows instead and be stored
    // as 3, 1, 4, 2, so this also fixes the order of the arguments.
    EXPECT_EQ(c, (std::vector<float>{2, 4, 1, 3}));  // columns of A swapped
    const std::vector<float> x = {1, 1};
    std::vector<float> y(2);
    MTH_SQMAT_VEC_MUL(x, a, 2, y);
    EXPECT_EQ(y, (std::vector<float>{3, 7}));
    std::vector<float> t = a;
    MTH_SQMAT_TRANSPOSE(t, 2);
    EXPECT_EQ(t, (std::vector<float>{1, 2, 3, 4}));
    std::vector<float> self = a;
    MTH_SQMAT_MUL(self, b, 2, self);  // result onto an input
    EXPECT_EQ(self, (std::vector<float>{2, 4, 1, 3}));
}

TEST(MthInvert, DiagonalMatrix) {
    std::vector<float> a = {2, 0, 0, 4};
    float det = 0;
    StatusCode status = 1;
    MTH_SQMAT_INVERT(a, 2, det, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a, (std::vector<float>{0.5f, 0, 0, 0.25f}));
    // det is a code, not the determinant itself: for 2 * 4 = 8 it is 10000 + log10(8) = 10000.903.
    // Float values of this size are about 0.001 apart, which limits the tolerance.
    EXPECT_NEAR(det, 10000.0f + std::log10(8.0f), 1e-3);
}

TEST(MthInvert, SwapMatrixGivesMinusTenThousand) {
    std::vector<float> a = {0, 1, 1, 0};
    float det = 0;
    StatusCode status = 1;
    MTH_SQMAT_INVERT(a, 2, det, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a, (std::vector<float>{0, 1, 1, 0}));
    // A negative determinant starts from -10000 instead, and log10(1) adds 0. The zero diagonal
    // also means that the inversion cannot proceed without exchanging pivots.
    EXPECT_EQ(det, -10000.0f);
}

TEST(MthInvert, SingularAndTooLarge) {
    std::vector<float> s = {1, 2, 2, 4};
    float det = 5;
    StatusCode status = 0;
    MTH_SQMAT_INVERT(s, 2, det, status);
    EXPECT_EQ(status, linalg_status(3));
    EXPECT_EQ(det, 0.0f);

    // Size 100 is inverted in the random test below, so 101 is the first size refused. The refusal
    // leaves both det and the matrix untouched, whereas the singular case above sets det to 0.
    std::vector<float> big(101 * 101, 1.5f);
    det = 5;
    MTH_SQMAT_INVERT(big, 101, det, status);
    EXPECT_EQ(status, linalg_status(5));
    EXPECT_EQ(det, 5.0f);
    for (float x : big) ASSERT_EQ(x, 1.5f);

    std::vector<double> bigd(101 * 101, 1.5);
    double detd = 5;
    MTH_SQMAT_INVERT_DBL(bigd, 101, detd, status);
    EXPECT_EQ(status, linalg_status(5));
}

TEST(MthInvert, RandomMatricesAndDeterminantCode) {
    for (int n : {1, 3, 7, 20, 100}) {
        const auto a = random_matrix(n, static_cast<unsigned>(n));
        // The inversion works in place, so a stays available for the product with its inverse.
        auto inv = a;
        float det = 0;
        StatusCode status = 1;
        MTH_SQMAT_INVERT(inv, n, det, status);
        ASSERT_EQ(status, 0) << n;
        std::vector<float> prod(static_cast<std::size_t>(n * n));
        MTH_SQMAT_MUL(a, inv, n, prod);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                ASSERT_NEAR(el(prod, n, i, j), i == j ? 1.0f : 0.0f, n <= 20 ? 1e-4 : 2e-3) << n;

        std::vector<double> ad(a.begin(), a.end()), invd = ad;
        double detd = 0;
        MTH_SQMAT_INVERT_DBL(invd, n, detd, status);
        ASSERT_EQ(status, 0);
        std::vector<double> prodd(static_cast<std::size_t>(n * n));
        MTH_MAT_MUL_DBL(ad, n, n, invd, n, n, prodd, status);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) ASSERT_NEAR(el(prodd, n, i, j), i == j ? 1.0 : 0.0, 1e-10);

        // The code carries the sign and the decimal logarithm of the determinant.
        auto copy = ad;
        const double d = detail::mth_determinant(copy, n);
        // The logarithm is added to either base, so d = -0.01 gives -10000 - 2 = -10002. The float
        // code is then compared within about two float steps of the double one.
        EXPECT_NEAR(detd, (d < 0 ? -10000.0 : 10000.0) + std::log10(std::fabs(d)), 1e-6) << n;
        EXPECT_NEAR(det, static_cast<float>(detd), 2e-3) << n;
    }
}

TEST(MthDeterminant, Cases) {
    std::vector<float> a = {2, 1, 0, 1, 3, 1, 0, 1, 4};  // symmetric tridiagonal
    // Expanding along the first row gives 2 * (3 * 4 - 1 * 1) - 1 * (1 * 4 - 1 * 0) = 22 - 4 = 18.
    // This routine returns the determinant itself, not the coded form used by the inversion.
    EXPECT_NEAR(MTH_SQMAT_DETERMINANT(a, 3), 18.0f, 1e-5);
    std::vector<float> zero_diagonal = {0, 1, 1, 0};  // needs the column swap
    EXPECT_EQ(MTH_SQMAT_DETERMINANT(zero_diagonal, 2), -1.0f);
    std::vector<float> zero_row = {0, 1, 0, 2};  // first row all zero
    // The matrix is [[0, 0], [1, 2]], so no column swap can supply a pivot for the first row and
    // the result must be 0, not a division by 0.
    EXPECT_EQ(MTH_SQMAT_DETERMINANT(zero_row, 2), 0.0f);
    std::vector<float> singular = {1, 2, 2, 4};
    EXPECT_EQ(MTH_SQMAT_DETERMINANT(singular, 2), 0.0f);
}

// ---- General matrices ---------------------------------------------------------------------------

TEST(MthGeneral, TransposeMultiplyScale) {
    // A (2 x 3) = [[1, 2, 3], [4, 5, 6]].
    const std::vector<float> a = {1, 4, 2, 5, 3, 6};
    std::vector<float> at(6);
    MTH_MAT_TRANSPOSE(a, 2, 3, at);
    EXPECT_EQ(at, (std::vector<float>{1, 2, 3, 4, 5, 6}));

    const std::vector<float> x = {1, 0, -1};
    std::vector<float> y(2);
    MTH_MAT_VEC_MUL(x, a, 2, 3, y);
    EXPECT_EQ(y, (std::vector<float>{-2, -2}));

    std::vector<float> c(4, 9.0f);
    StatusCode status = 1;
    MTH_MAT_MUL(a, 2, 3, at, 3, 2, c, status);  // A A^T
    EXPECT_EQ(status, 0);
    EXPECT_EQ(c, (std::vector<float>{14, 32, 32, 77}));

    std::vector<float> scaled(6);
    const std::vector<float> s = {1, 10, 100};
    MTH_MAT_SCALE_COLS(a, 2, 3, s, 3, 3, scaled, status);
    EXPECT_EQ(status, 0);
    // Column j is multiplied by s[j], so (2, 5) becomes (20, 50). Scaling by rows would need two
    // factors, not three.
    EXPECT_EQ(scaled, (std::vector<float>{1, 4, 20, 50, 300, 600}));

    std::vector<double> ad(a.begin(), a.end()), atd(6);
    MTH_MAT_TRANSPOSE_DBL(ad, 2, 3, atd);
    std::vector<double> yd(2);
    MTH_MAT_VEC_MUL_DBL(std::vector<double>{1, 0, -1}, ad, 2, 3, yd);
    EXPECT_EQ(yd, (std::vector<double>{-2, -2}));
}

TEST(MthGeneral, MismatchedDimensionsComputeNothing) {
    const std::vector<float> a(6, 1.0f);
    // Nine elements leave room for a result of any shape these calls could suggest, and the 7s
    // show that none was written.
    std::vector<float> c(9, 7.0f);
    StatusCode status = 0;
    MTH_MAT_MUL(a, 2, 3, a, 2, 3, c, status);
    EXPECT_EQ(status, linalg_status(8));
    for (float x : c) EXPECT_EQ(x, 7.0f);

    const std::vector<float> s = {1, 2, 3};
    // The two sizes after s are judged in two ways: 2 and 2 do not match the three columns and
    // give code 8, while 3 and 4 do not match each other and give code 9.
    MTH_MAT_SCALE_COLS(a, 2, 3, s, 2, 2, c, status);
    EXPECT_EQ(status, linalg_status(8));
    MTH_MAT_SCALE_COLS(a, 2, 3, s, 3, 4, c, status);
    EXPECT_EQ(status, linalg_status(9));
    for (float x : c) EXPECT_EQ(x, 7.0f);

    std::vector<double> ad(6, 1.0), cd(4, 7.0);
    MTH_MAT_MUL_DBL(ad, 2, 3, ad, 2, 3, cd, status);
    EXPECT_EQ(status, linalg_status(8));
    // Arrays shorter than the dimensions say.
    MTH_MAT_MUL_DBL(ad, 2, 3, ad, 3, 2, std::span<double>(cd).first(3), status);
    // The dimensions agree this time, but the 2 x 2 result needs four elements and the span offers
    // three. The check has to come before the first write, as the untouched 7s confirm.
    EXPECT_EQ(status, linalg_status(6));
    for (double x : cd) EXPECT_EQ(x, 7.0);
}

// ---- Degrees and rounding -----------------------------------------------------------------------

TEST(MthDegrees, Atan2dAndFriends) {
    struct Row {
        float y, x, expected;
    };
    // The signs of both arguments choose the quadrant: (1, -1) is 135 degrees, where atan(y / x)
    // would give -45. The origin yields 0, and the negative x axis 180 rather than -180.
    for (const Row& r : std::vector<Row>{{1, 0, 90}, {-1, 0, -90}, {0, 0, 0}, {1, -1, 135},
                                         {-1, -1, -135}, {0, -1, 180}, {1, 1, 45}})
        EXPECT_FLOAT_EQ(MTH_ATAN2D(r.y, r.x), r.expected) << r.y << "," << r.x;
    EXPECT_DOUBLE_EQ(MTH_ATAN2D_DBL(-3, 0), -90.0);
    EXPECT_NEAR(MTH_SIND(30), 0.5f, 1e-7);
    EXPECT_NEAR(MTH_COSD(60), 0.5f, 1e-7);
    EXPECT_NEAR(MTH_TAND(45), 1.0f, 1e-6);
    EXPECT_NEAR(MTH_ASIND(0.5f), 30.0f, 1e-5);
    EXPECT_NEAR(MTH_ACOSD(0.5f), 60.0f, 1e-5);
    EXPECT_NEAR(MTH_ATAND(1.0f), 45.0f, 1e-5);
    EXPECT_NEAR(MTH_SIND_DBL(30), 0.5, 1e-15);
    EXPECT_NEAR(MTH_ACOSD_DBL(-1), 180.0, 1e-12);
}

TEST(MthRounding, Table) {
    struct Row {
        float x, expected;
    };
    for (const Row& r : std::vector<Row>{{-2.5f, -2}, {2.0f, 2}, {2.1f, 3}, {-0.5f, 0}, {0, 0}})
        EXPECT_EQ(MTH_CEIL(r.x), r.expected) << r.x;
    // A negative x is brought into the range from 0 up to the modulus: -30 + 360 = 330, where
    // std::fmod would return -30. A whole multiple gives 0, not 360.
    EXPECT_EQ(MTH_MODULO(-30, 360), 330.0f);
    EXPECT_EQ(MTH_MODULO(725, 360), 5.0f);
    EXPECT_EQ(MTH_MODULO(-360, 360), 0.0f);
    EXPECT_EQ(MTH_ROUND_TO_STEP(0.37f, 0.25f), 0.25f);
    // 0.375 / 0.25 = 1.5 lies halfway and rounds away from zero to 2 steps, or 0.5; the negative
    // value goes to -0.5 in the same way.
    EXPECT_EQ(MTH_ROUND_TO_STEP(0.375f, 0.25f), 0.5f);
    EXPECT_EQ(MTH_ROUND_TO_STEP(-0.375f, 0.25f), -0.5f);
    // A step of 0, or one as tiny as 1e-13, returns x unchanged instead of dividing by it.
    EXPECT_EQ(MTH_ROUND_TO_STEP(0.37f, 0.0f), 0.37f);
    EXPECT_EQ(MTH_ROUND_TO_STEP(0.37f, 1e-13f), 0.37f);
}

// ---- Equations ------------------------------------------------------------------------------------

TEST(MthLinearSolve, KnownSolution) {
    // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3: (2, 3, -1).
    std::vector<float> a = {2, -3, -2, 1, -1, 1, -1, 2, 2};
    // b is overwritten with the solution, so the double version below starts from fresh arrays.
    std::vector<float> b = {8, -11, -3};
    float det = 0;
    StatusCode status = 1;
    MTH_LINEAR_SOLVE(a, b, 3, det, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(b[0], 2.0f, 1e-5);
    EXPECT_NEAR(b[1], 3.0f, 1e-5);
    EXPECT_NEAR(b[2], -1.0f, 1e-5);
    EXPECT_NEAR(det, -10000.0f, 1e-3);  // determinant -1

    std::vector<double> ad = {2, -3, -2, 1, -1, 1, -1, 2, 2};
    std::vector<double> bd = {8, -11, -3};
    double detd = 0;
    MTH_LINEAR_SOLVE_DBL(ad, bd, 3, detd, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(bd[1], 3.0, 1e-12);
    EXPECT_NEAR(detd, -10000.0, 1e-9);
}

TEST(MthLinearSolve, SwapMatrixSignAndSingular) {
    std::vector<double> a = {0, 1, 1, 0};
    std::vector<double> b = {3, 4};
    double det = 0;
    StatusCode status = 1;
    MTH_LINEAR_SOLVE_DBL(a, b, 2, det, status);
    EXPECT_EQ(status, 0);
    // The system says that the second unknown is 3 and the first is 4. A solver that exchanged
    // pivots without carrying the exchange over to b would return 3, 4.
    EXPECT_EQ(b, (std::vector<double>{4, 3}));
    EXPECT_EQ(det, -10000.0);

    // The pivot 1e-9 counts as zero in the float version. The double version has a lower threshold
    // and solves the same system, giving 1 / 1e-9 = 1e9.
    std::vector<float> tiny = {1e-9f, 0, 0, 1};
    std::vector<float> rhs = {1, 1};
    float detf = 5;
    MTH_LINEAR_SOLVE(tiny, rhs, 2, detf, status);
    EXPECT_EQ(status, linalg_status(3));
    EXPECT_EQ(detf, 0.0f);
    std::vector<double> tiny_d = {1e-9, 0, 0, 1};
    std::vector<double> rhs_d = {1, 1};
    MTH_LINEAR_SOLVE_DBL(tiny_d, rhs_d, 2, det, status);
    EXPECT_EQ(status, 0);  // above the double threshold
    EXPECT_NEAR(rhs_d[0], 1e9, 1.0);
}

TEST(MthQuadratic, Roots) {
    struct Row {
        float a, b, c;
        int code;
        float r1, r2;
    };
    // For 1, -3, 2 the discriminant is 9 - 8 = 1, and (3 + 1) / 2 = 2 comes before (3 - 1) / 2 =
    // 1. With a = 0 the single root 4 / 2 = 2 fills both outputs. Code 4 covers equations without
    // a real root, which leave the starting values of -7 in place.
    const std::vector<Row> rows = {
        {1, -3, 2, 0, 2, 1},  {1, 0, 1, 4, -7, -7},  {1, 0, -4, 0, 2, -2},
        {0, 2, -4, 0, 2, 2},  {0, 0, 1, 4, -7, -7},  {1, 1, 1, 4, -7, -7},
        {2, 4, 2, 0, -1, -1},
    };
    for (const auto& r : rows) {
        float r1 = -7, r2 = -7;
        StatusCode status = 99;
        MTH_QUADRATIC_ROOTS(r.a, r.b, r.c, r1, r2, status);
        EXPECT_EQ(status, r.code == 0 ? 0 : linalg_status(r.code)) << r.a << " " << r.b << " " << r.c;
        EXPECT_FLOAT_EQ(r1, r.r1);
        EXPECT_FLOAT_EQ(r2, r.r2);
    }
}

TEST(MthPlaneInterp, PlaneAndCollinear) {
    // z = 1 + 2x + 3y.
    const std::array<float, 3> xk = {0, 1, 0}, yk = {0, 0, 1}, zk = {1, 3, 4};
    // (2, 1) gives 1 + 4 + 3 = 8. The first two points lie outside the triangle of known points,
    // so the plane must be extended beyond it.
    const std::vector<float> x = {2, -1, 0.5f}, y = {1, 4, 0.5f};
    std::vector<float> z(3);
    StatusCode status = 1;
    MTH_PLANE_INTERP(xk, yk, zk, x, y, 3, z, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(z[0], 8.0f);
    EXPECT_FLOAT_EQ(z[1], 11.0f);
    EXPECT_FLOAT_EQ(z[2], 3.5f);
    // The points (0, 0), (1, 1) and (2, 2) lie on one line, which does not determine a plane.
    MTH_PLANE_INTERP(std::array<float, 3>{0, 1, 2}, std::array<float, 3>{0, 1, 2}, zk, x, y, 3, z,
                     status);
    EXPECT_EQ(status, linalg_status(3));
}

// ---- Jacobi ----------------------------------------------------------------------------------------

TEST(MthJacobi, SymmetricMatrix) {
    const int n = 4;
    // A random symmetric matrix.
    auto r = random_matrix(n, 5);
    std::vector<float> a(16);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            a[static_cast<std::size_t>((j - 1) * n + i - 1)] = el(r, n, i, j) + el(r, n, j, i);
    std::vector<float> values(4), vectors(16), work(8);
    int rotations = 0;
    StatusCode status = 1;
    MTH_JACOBI_EIGEN(a, n, values, vectors, rotations, work, status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(rotations, 0);
    for (int k = 1; k <= n; ++k) {
        // Column k of vectors belongs to values[k - 1]. A v = lambda v is tested with the same a
        // that was passed in, so the routine must not alter its input.
        std::vector<float> col(vectors.begin() + (k - 1) * n, vectors.begin() + k * n), av(4);
        MTH_SQMAT_VEC_MUL(col, a, n, av);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(av[static_cast<std::size_t>(i)],
                        values[static_cast<std::size_t>(k - 1)] * col[static_cast<std::size_t>(i)], 1e-5);
        EXPECT_NEAR(MTH_VEC_DOT(col, col, n), 1.0f, 1e-6);
    }
    float trace = 0, sum = 0;
    for (int i = 1; i <= n; ++i) trace += el(a, n, i, i);
    for (float v : values) sum += v;
    // The eigenvalues of a matrix add up to its trace, so a missing or repeated value would show
    // here.
    EXPECT_NEAR(trace, sum, 1e-5);
}

TEST(MthJacobi, DiagonalNeedsNoRotation) {
    const std::vector<float> a = {3, 0, 0, 0, -1, 0, 0, 0, 2};
    std::vector<float> values(3), vectors(9), work(6);
    int rotations = 7;
    StatusCode status = 1;
    MTH_JACOBI_EIGEN(a, 3, values, vectors, rotations, work, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rotations, 0);
    // The values keep the order of the diagonal and are not sorted by size; a caller that wants
    // the largest first must sort the values and the vector columns together.
    EXPECT_EQ(values, (std::vector<float>{3, -1, 2}));
    EXPECT_EQ(vectors, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace drav
