// The numerical library: vectors, matrices, angles, fits, splines,
// resampling, equations and special functions.
//
// Conventions:
//   - Reals are single precision unless the routine name ends in _DBL;
//     sums inside products and fits run in double (for _DBL: extended)
//     precision and are rounded once when stored.
//   - Matrices are stored by columns: element (i, j) of an m x n matrix is
//     entry (j - 1) * m + i (1-based) of its array.
//   - Angles are in degrees.
//   - Statuses are words of facility kFacMth (1106) with the codes of
//     MTH_ERR_TEXT.
//   - Arrays are spans; a count or dimension argument says how much of them
//     is used.  No routine reads or writes beyond a span: when a span cannot
//     hold what the counts say, nothing is computed (routines with a status
//     return code 6, value routines count only what the spans hold).
//   - Work-area arguments that the routines name are kept for the callers;
//     the routines hold their own double-precision work areas, so every
//     routine here is re-entrant.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "support/text.h"

namespace drav {

// Status codes of the library (facility kFacMth).
constexpr int kMthIterationLimit = 1;
constexpr int kMthNoImprovement = 2;
constexpr int kMthSingular = 3;
constexpr int kMthNegativeDiscriminant = 4;
constexpr int kMthTooLarge = 5;
constexpr int kMthTooFewPoints = 6;
constexpr int kMthNotIncreasing = 7;
constexpr int kMthBadArgument = 8;
constexpr int kMthZeroVector = 9;

// ---- Error texts -----------------------------------------------------------------

// Status 0: text untouched; another facility: text blanked; codes 1 to 9:
// their texts; any other code: "MTH_LIB error #" and the code right-justified
// in 10 characters.
void MTH_ERR_TEXT(StatusCode status, TextOut text);

// ---- Vectors ------------------------------------------------------------------------

// Returns the length of v(1..n); when rescale != 0 and the length is not 0,
// v is scaled to new_length.
float MTH_VEC_NORMALIZE(std::span<float> v, int n, int rescale, float new_length);
// Sum of a_i b_i, i = 1..n (0 for n <= 0).
float MTH_VEC_DOT(std::span<const float> a, std::span<const float> b, int n);
// c = a x b (c may be a or b).
void MTH_VEC_CROSS(std::span<const float, 3> a, std::span<const float, 3> b,
                   std::span<float, 3> c);
// R = the right-handed rotation by `angle` degrees about `axis` (exact at
// multiples of 90 degrees).  A zero axis: code 9, R unchanged.
void MTH_ROTATION_MATRIX(std::span<const float, 3> axis, float angle, std::span<float, 9> r,
                         StatusCode& status);
// u = a/|a|, v = u x b' and w = v x u, b' being b/|b| or, within about 2
// degrees of parallel, a fixed direction.  v and w are not rescaled.  A zero
// a or b: code 9 and the unit vectors.
void MTH_ORTHONORMAL_FRAME(std::span<const float, 3> a, std::span<const float, 3> b,
                           std::span<float, 3> u, std::span<float, 3> v, std::span<float, 3> w,
                           StatusCode& status);

// ---- Square matrices (n x n) ----------------------------------------------------------

// y = A x.
void MTH_SQMAT_VEC_MUL(std::span<const float> x, std::span<const float> a, int n,
                       std::span<float> y);
// C = A B.
void MTH_SQMAT_MUL(std::span<const float> a, std::span<const float> b, int n, std::span<float> c);
// A replaced by its transpose.
void MTH_SQMAT_TRANSPOSE(std::span<float> a, int n);
// A replaced by its inverse (Gauss-Jordan with complete pivoting).  det is
// the determinant code: sign x 10000 + log10 of the magnitude (clamped to
// +-9999).  n > 100: code 5, nothing touched; singular: code 3, det 0, A
// partly reduced.
void MTH_SQMAT_INVERT(std::span<float> a, int n, float& det, StatusCode& status);
void MTH_SQMAT_INVERT_DBL(std::span<double> a, int n, double& det, StatusCode& status);
// The determinant by elimination without pivoting; A is overwritten.
float MTH_SQMAT_DETERMINANT(std::span<float> a, int n);

// ---- General matrices ---------------------------------------------------------------------

// B (n x m) = transpose of A (m x n).
void MTH_MAT_TRANSPOSE(std::span<const float> a, int m, int n, std::span<float> b);
void MTH_MAT_TRANSPOSE_DBL(std::span<const double> a, int m, int n, std::span<double> b);
// C (m x n) = A (m x k) B (k2 x n).  k != k2: code 8, nothing computed.
void MTH_MAT_MUL(std::span<const float> a, int m, int k, std::span<const float> b, int k2, int n,
                 std::span<float> c, StatusCode& status);
void MTH_MAT_MUL_DBL(std::span<const double> a, int m, int k, std::span<const double> b, int k2,
                     int n, std::span<double> c, StatusCode& status);
// y (m) = A x, A m x n, x of length n.
void MTH_MAT_VEC_MUL(std::span<const float> x, std::span<const float> a, int m, int n,
                     std::span<float> y);
void MTH_MAT_VEC_MUL_DBL(std::span<const double> x, std::span<const double> a, int m, int n,
                         std::span<double> y);
// C = A diag(s): column j of C = s_j x column j of A (A is m x n, s has
// s_length entries, C has c_columns columns).  n != s_length: code 8;
// s_length != c_columns: code 9; nothing computed then.
void MTH_MAT_SCALE_COLS(std::span<const float> a, int m, int n, std::span<const float> s,
                        int s_length, int c_columns, std::span<float> c, StatusCode& status);
void MTH_MAT_SCALE_COLS_DBL(std::span<const double> a, int m, int n, std::span<const double> s,
                            int s_length, int c_columns, std::span<double> c,
                            StatusCode& status);

// ---- Degrees --------------------------------------------------------------------------------

float MTH_SIND(float angle);
float MTH_COSD(float angle);
float MTH_TAND(float angle);
float MTH_ASIND(float x);
float MTH_ACOSD(float x);
float MTH_ATAND(float x);
// The angle of the point (x, y), -180 to 180; x exactly 0: 90, -90 or 0 by
// the sign of y.
float MTH_ATAN2D(float y, float x);
double MTH_SIND_DBL(double angle);
double MTH_COSD_DBL(double angle);
double MTH_TAND_DBL(double angle);
double MTH_ASIND_DBL(double x);
double MTH_ACOSD_DBL(double x);
double MTH_ATAND_DBL(double x);
double MTH_ATAN2D_DBL(double y, double x);

// ---- Rounding -------------------------------------------------------------------------------

// The smallest whole number not below x.
float MTH_CEIL(float x);
// a - b trunc(a/b), plus b when negative (in [0, b) for b > 0).
float MTH_MODULO(float a, float b);
// The nearest multiple of step, halves away from zero; x when |step| < 1e-12.
float MTH_ROUND_TO_STEP(float x, float step);

// ---- Fits -------------------------------------------------------------------------------------

// Unweighted straight line y = slope x + intercept through points 1..n, with
// the standard errors for unit measurement error and the correlation.
void MTH_LINE_FIT(std::span<const float> x, std::span<const float> y, int n, float& slope,
                  float& slope_error, float& intercept, float& intercept_error,
                  float& correlation);
// Weighted: w = 0 for sigma <= 0, 1 when unit_weight != 0, else 1/sigma^2.
void MTH_LINE_FIT_WEIGHTED(std::span<const float> x, std::span<const float> y,
                           std::span<const float> sigma, int unit_weight, int n, float& slope,
                           float& slope_error, float& intercept, float& intercept_error,
                           float& correlation);
// Least-squares polynomial sum c_j x^(j-1), j = 1..m, by Cramer's rule on
// the normal equations.  m >= 33 or m >= n: code 6; zero determinant: code 3
// (coefficients and chi-square 0).  `work` (m x m) is scratch.
void MTH_POLY_FIT(std::span<const float> x, std::span<const float> y, int n, int m,
                  std::span<float> coefficients, float& chi_square, std::span<float> work,
                  StatusCode& status);

// The model of MARQ: sets chi_square for the parameters, the p x p curvature
// matrix in the first p columns of `normal` (p x (p + 1), by columns) and
// the gradient in column p + 1, so that the step solving
// (matrix) step = (column p + 1) lowers chi-square.  `iteration` is the
// iteration count, -1 on the final call.
using MarqModel = std::function<void(int p, std::span<float> parameters, float& chi_square,
                                     std::span<double> normal, int iteration,
                                     StatusCode& status)>;
// Levenberg-Marquardt minimisation.  On return the first p columns of
// `normal` hold the covariance matrix.  Codes 1 (iteration limit), 2 (lambda
// grew past 999), or the status of the model, of the solve or of the
// inversion; on an error the parameters are the last accepted ones.
// `work` is scratch.
void MARQ(int p, std::span<float> parameters, float lambda0, float tolerance, int max_iterations,
          const MarqModel& model, float& chi_square, std::span<double> normal,
          std::span<double> work, int& iterations, StatusCode& status);

// ---- Splines, resampling, smoothing ---------------------------------------------------------

// Natural cubic spline: on interval i (1..n-1), with t = x - x_i, the value
// is y_i + b_i t + c_i t^2 + d_i t^3.  n = 2: the straight line; n < 2:
// outputs untouched.
void SPLINE_COEFFS(int n, std::span<const float> x, std::span<const float> y, std::span<float> b,
                   std::span<float> c, std::span<float> d);
// Output grid: x0 + (i - 1) dx for i = 1..nout, output i stored at
// 1 + (i - 1) stride (stride >= 1).
//
// Spline under tension through increasing x (n >= 3, else code 6; x not
// increasing: code 7), tension clamped to 0.02..20.  Grid points outside
// the data are extrapolated with the end interval's formula.
void MTH_TSPLINE_RESAMPLE(std::span<const float> x, std::span<const float> y, int n,
                          float tension, float x0, float dx, int nout, int stride,
                          std::span<float> output, std::span<float> work, StatusCode& status);
// The same after adding one point at each end on the extended end segments
// (n >= 2, else code 6): before x_1 at x0 when x0 < x_1, else one interval
// before x_1; after x_n at x0 + (n - 1) dx (n being the number of input
// points) when that lies beyond x_n, else one interval after x_n.
void MTH_TSPLINE_RESAMPLE_EXT(std::span<const float> x, std::span<const float> y, int n,
                              float tension, float x0, float dx, int nout, int stride,
                              std::span<float> output, std::span<float> work,
                              StatusCode& status);
// Linear interpolation (extrapolation outside the data).  An interval of
// non-positive width used: code 7 (outputs already stored stay); n < 2:
// code 6.
void MTH_RESAMPLE_LINEAR(std::span<const float> x, std::span<const float> y, int n, float x0,
                         float dx, int nout, int stride, std::span<float> output,
                         StatusCode& status);
// Local polynomial of degree m through m + 1 neighbouring points.  A
// non-positive spacing in the window: code 7.
void MTH_POLY_RESAMPLE(std::span<const float> x, std::span<const float> y, int n, int m, float x0,
                       float dx, int nout, int stride, std::span<float> output,
                       StatusCode& status);
// (1, 2, 1)/4 smoothing in place, `passes` times; the ends use (3, 1)/4 and
// (1, 3)/4.  The integer forms round halves away from zero.
void MTH_SMOOTH_121(std::span<float> a, int n, int passes);
void MTH_SMOOTH_121_INT(std::span<std::int32_t> a, int n, int passes);
void MTH_SMOOTH_121_INT16(std::span<std::int16_t> a, int n, int passes);
// y(1 + (k-1) step_y) = c + a x(1 + (k-1) step_x), k = 1..n.
void MTH_LINEAR_MAP(std::span<const float> x, int n, int step_x, float a, float c,
                    std::span<float> y, int step_y);

// ---- Equations and special functions ---------------------------------------------------------

// Solves A x = b (A n x n, destroyed; b receives x) by elimination with row
// pivoting.  A pivot of magnitude <= 1e-8 (1e-12): code 3, det 0.  det is the
// determinant code as for MTH_SQMAT_INVERT.
void MTH_LINEAR_SOLVE(std::span<float> a, std::span<float> b, int n, float& det,
                      StatusCode& status);
void MTH_LINEAR_SOLVE_DBL(std::span<double> a, std::span<double> b, int n, double& det,
                          StatusCode& status);
// Real roots of a x^2 + b x + c = 0; no real root (or a = b = 0): code 4,
// roots untouched.
void MTH_QUADRATIC_ROOTS(float a, float b, float c, float& root1, float& root2,
                         StatusCode& status);
// z at points 1..n on the plane through (xk, yk, zk); collinear points: code 3.
void MTH_PLANE_INTERP(std::span<const float, 3> xk, std::span<const float, 3> yk,
                      std::span<const float, 3> zk, std::span<const float> x,
                      std::span<const float> y, int n, std::span<float> z, StatusCode& status);
// Eigenvalues (unsorted) and eigenvectors (the columns of `vectors`) of the
// symmetric n x n matrix (its upper triangle is used; it is not changed) by
// cyclic Jacobi rotations.  More than 50 sweeps: code 1.
void MTH_JACOBI_EIGEN(std::span<const float> matrix, int n, std::span<float> values,
                      std::span<float> vectors, int& rotations, std::span<float> work,
                      StatusCode& status);
// Regularised incomplete gamma function P(a, x); x < 0 or a <= 0: code 8
// and 0; more than 100 terms: code 1.
float MTH_GAMMA_P(float a, float x, StatusCode& status);
// ln Gamma(x); x <= 0: code 8 and 0.
float MTH_LN_GAMMA(float x, StatusCode& status);
// Complementary error function.
float MTH_ERFC(float x);

namespace detail {
// The elimination of MTH_SQMAT_DETERMINANT in double precision.
double mth_determinant(std::span<double> a, int n);
// The status word of a library code.
StatusCode mth_status(int code);
}  // namespace detail

}  // namespace drav
