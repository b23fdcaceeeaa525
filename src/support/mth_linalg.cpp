// Numerical library: matrices, inversion, determinants, linear equations,
// quadratic roots, plane interpolation and the Jacobi eigen-decomposition.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "support/mth.h"

namespace drav {

namespace {

inline std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// Does the span hold `count` entries (count >= 0)?
template <typename T>
inline bool holds(std::span<T> s, long long count) {
    return count >= 0 && static_cast<unsigned long long>(count) <= s.size();
}

// Do two arrays share memory?
template <typename A, typename B>
bool overlaps(std::span<A> a, std::span<B> b) {
    // An empty span has no bytes to share, whatever its pointer is.
    if (a.empty() || b.empty()) return false;
    const auto* a0 = reinterpret_cast<const unsigned char*>(a.data());
    const auto* a1 = a0 + a.size_bytes();
    const auto* b0 = reinterpret_cast<const unsigned char*>(b.data());
    const auto* b1 = b0 + b.size_bytes();
    // The ranges are half-open, so arrays that merely touch do not overlap. std::less gives a
    // total order even for pointers into different arrays, where the built-in < does not promise
    // one.
    return std::less<const unsigned char*>()(a0, b1) && std::less<const unsigned char*>()(b0, a1);
}

// The accumulator of sums: double for single precision, extended for double.
template <typename T>
using Acc = std::conditional_t<std::is_same_v<T, float>, double, long double>;

// Element (i, j) (0-based) of a matrix with `rows` rows, stored by columns.
template <typename T>
inline T& at(std::span<T> a, int rows, int i, int j) {
    // The widening comes before the multiplication, so a large j * rows does not overflow int.
    // With 3 rows, element (1,2) is at 2*3+1 = 7.
    return a[uz(static_cast<long long>(j) * rows + i)];
}
// The overload for read-only spans, returning the element by value.
template <typename T>
inline T at(std::span<const T> a, int rows, int i, int j) {
    return a[uz(static_cast<long long>(j) * rows + i)];
}

// y (m) = A (m x n) x.  y may share memory with x or A.
template <typename T>
void mat_vec_mul(std::span<const T> x, std::span<const T> a, int m, int n, std::span<T> y) {
    // Bad sizes return silently and leave y as it was. n = 0 is accepted and gives a y of zeros.
    if (m <= 0 || n < 0 || !holds(x, n) || !holds(a, static_cast<long long>(m) * n) || !holds(y, m))
        return;
    std::vector<T> temp;
    std::span<T> out = y;
    // Writing y[i] directly would change elements of x or A that later rows still read, so a
    // shared result is collected in temp first.
    if (overlaps(y, x) || overlaps(y, a)) {
        temp.resize(uz(m));
        out = temp;
    }
    for (int i = 0; i < m; ++i) {
        Acc<T> sum = 0;
        for (int j = 0; j < n; ++j) sum += static_cast<Acc<T>>(at(a, m, i, j)) * x[uz(j)];
        out[uz(i)] = static_cast<T>(sum);
    }
    // temp is filled only in the overlap case, and m is positive here, so its being non-empty
    // marks that a copy is due.
    if (!temp.empty()) std::copy(temp.begin(), temp.end(), y.begin());
}

// C (m x n) = A (m x k) B (k x n).  C may share memory with A or B.
template <typename T>
void mat_mul(std::span<const T> a, int m, int k, std::span<const T> b, int n, std::span<T> c) {
    // Sizes are not checked here; the callers must have done it.
    const long long mn = static_cast<long long>(m) * n;
    std::vector<T> temp;
    std::span<T> out = c;
    if (overlaps(c, a) || overlaps(c, b)) {
        temp.resize(uz(mn));
        out = temp;
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) {
            // A fresh sum for each element of C means that k = 0 gives a matrix of zeros.
            Acc<T> sum = 0;
            for (int l = 0; l < k; ++l)
                sum += static_cast<Acc<T>>(at(a, m, i, l)) * at(b, k, l, j);
            out[uz(static_cast<long long>(j) * m + i)] = static_cast<T>(sum);
        }
    if (!temp.empty()) std::copy(temp.begin(), temp.end(), c.begin());
}

// k is the column count of A and k2 the row count of B. They must agree, and a mismatch is
// reported with a different status from a short span; in either case C is untouched.
template <typename T>
void mat_mul_checked(std::span<const T> a, int m, int k, std::span<const T> b, int k2, int n,
                     std::span<T> c, StatusCode& status) {
    if (k != k2) {
        status = detail::mth_status(kMthBadArgument);
        return;
    }
    if (m < 0 || k < 0 || n < 0 || !holds(a, static_cast<long long>(m) * k) ||
        !holds(b, static_cast<long long>(k) * n) || !holds(c, static_cast<long long>(m) * n)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    mat_mul(a, m, k, b, n, c);
    status = 0;
}

// B (n x m) = transpose of A (m x n).  B may share memory with A.
template <typename T>
void mat_transpose(std::span<const T> a, int m, int n, std::span<T> b) {
    const long long mn = static_cast<long long>(m) * n;
    // Bad sizes return without a report and without touching B.
    if (m < 0 || n < 0 || !holds(a, mn) || !holds(b, mn)) return;
    std::vector<T> temp;
    std::span<T> out = b;
    if (overlaps(b, a)) {
        temp.resize(uz(mn));
        out = temp;
    }
    // B has n rows, so its element (j,i) is at i*n + j. For a 2 x 3 matrix, A(0,1) moves from
    // index 2 to index 1.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) out[uz(static_cast<long long>(i) * n + j)] = at(a, m, i, j);
    if (!temp.empty()) std::copy(temp.begin(), temp.end(), b.begin());
}

// Multiplies column j of A by s[j]. The factor count and the column count of C must both equal n,
// and each mismatch has its own status. Since s[j] is read again for each row, s must not share
// memory with C.
template <typename T>
void mat_scale_cols(std::span<const T> a, int m, int n, std::span<const T> s, int s_length,
                    int c_columns, std::span<T> c, StatusCode& status) {
    if (n != s_length) {
        status = detail::mth_status(kMthBadArgument);
        return;
    }
    if (s_length != c_columns) {
        status = detail::mth_status(kMthZeroVector);
        return;
    }
    const long long mn = static_cast<long long>(m) * n;
    if (m < 0 || n < 0 || !holds(a, mn) || !holds(s, n) || !holds(c, mn)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    // Element by element, so C may be A.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) at(c, m, i, j) = at(a, m, i, j) * s[uz(j)];
    status = 0;
}

// The determinant code: sign x 10000 + the decimal logarithm of the
// magnitude clamped to +-9999.
template <typename T>
T determinant_code(int sign, double log_sum) {
    // The clamp keeps the logarithm from reaching 10000, so the sign stays readable: positive
    // codes run from 1 to 19999 and negative ones from -19999 to -1. That leaves 0 free to mean
    // singular. A determinant of -1000 becomes -10000 + 3 = -9997.
    return static_cast<T>(sign * 10000.0 + std::clamp(log_sum, -9999.0, 9999.0));
}

// Gauss-Jordan inversion in place with complete pivoting.
template <typename T>
void sqmat_invert(std::span<T> a, int n, T& det, StatusCode& status) {
    // Bounds the two fixed pivot arrays below, so larger orders must be refused before they are
    // indexed.
    constexpr int kMaxOrder = 100;
    if (n > kMaxOrder) {
        status = detail::mth_status(kMthTooLarge);
        return;
    }
    if (n < 0 || !holds(a, static_cast<long long>(n) * n)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    std::array<int, kMaxOrder> pivot_row{};
    std::array<int, kMaxOrder> pivot_col{};
    double log_sum = 0.0;
    int sign = 1;
    // Cleared only after the argument checks; the earlier returns leave det unchanged.
    det = 0;
    auto e = [&](int i, int j) -> T& { return at(a, n, i, j); };

    for (int k = 0; k < n; ++k) {
        // The element of largest magnitude, row by row, the first one on ties.
        int pr = k;
        int pc = k;
        T big = e(k, k);
        // The search covers only the block from row and column k onwards, because earlier rows and
        // columns have already supplied their pivots.
        for (int i = k; i < n; ++i)
            for (int j = k; j < n; ++j)
                if (std::fabs(e(i, j)) > std::fabs(big)) {
                    big = e(i, j);
                    pr = i;
                    pc = j;
                }
        pivot_row[uz(k)] = pr;
        pivot_col[uz(k)] = pc;
        if (pr > k)
            for (int j = 0; j < n; ++j) {
                // One of the two rows is negated as they change places. The swap and the negation
                // each flip the determinant's sign, so together they leave it alone and sign has
                // to follow only the pivots. Whole rows are exchanged, since the columns before k
                // already hold parts of the inverse.
                const T hold = -e(k, j);
                e(k, j) = e(pr, j);
                e(pr, j) = hold;
            }
        if (pc > k)
            for (int i = 0; i < n; ++i) {
                const T hold = -e(i, k);
                e(i, k) = e(i, pc);
                e(i, pc) = hold;
            }
        // A zero here means the remaining block is entirely zero. The matrix is left partly
        // reduced, so a caller who still needs it must keep a copy.
        if (big == 0) {
            det = 0;
            status = detail::mth_status(kMthSingular);
            return;
        }
        // Column k now holds the negated multipliers, which both drive the elimination below and
        // remain as part of the inverse.
        for (int i = 0; i < n; ++i)
            if (i != k) e(i, k) /= -big;
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            const T hold = e(i, k);
            for (int j = 0; j < n; ++j)
                if (j != k) e(i, j) = hold * e(k, j) + e(i, j);
        }
        // The pivot row is scaled only now because the elimination above needs it undivided.
        for (int j = 0; j < n; ++j)
            if (j != k) e(k, j) /= big;
        // Adding logarithms avoids the overflow or underflow of a long product. For rows (0,2) and
        // (4,0) the pivots are 4 and -2, so sign is -1 and the sum log10(8) = 0.903, giving the
        // code -9999.097.
        log_sum += std::log10(std::fabs(static_cast<double>(big)));
        if (big < 0) sign = -sign;
        e(k, k) = T(1) / big;
    }
    // Undo the interchanges in reverse order.
    for (int k = n - 1; k >= 0; --k) {
        // A row interchange in the matrix is undone on the columns of its inverse, and a column
        // interchange on the rows. The minus sign reverses the negation made during pivoting.
        const int i = pivot_row[uz(k)];
        if (i > k)
            for (int j = 0; j < n; ++j) {
                const T hold = e(j, k);
                e(j, k) = -e(j, i);
                e(j, i) = hold;
            }
        const int j = pivot_col[uz(k)];
        if (j > k)
            for (int c = 0; c < n; ++c) {
                const T hold = e(k, c);
                e(k, c) = -e(j, c);
                e(j, c) = hold;
            }
    }
    det = determinant_code<T>(sign, log_sum);
    status = 0;
}

// Elimination without pivoting; a zero diagonal element is replaced by the
// first nonzero element to its right (columns swapped from that row down).
template <typename T>
Acc<T> determinant(std::span<T> a, int n) {
    // A bad size returns 0, which a caller cannot tell from a singular matrix. An order of 0 gives
    // the empty product 1.
    if (n < 0 || !holds(a, static_cast<long long>(n) * n)) return 0;
    auto e = [&](int i, int j) -> T& { return at(a, n, i, j); };
    Acc<T> result = 1;
    for (int i = 0; i < n; ++i) {
        if (e(i, i) == 0) {
            int k = i + 1;
            while (k < n && e(i, k) == 0) ++k;
            // Nothing nonzero is left in this row from the diagonal on, so the determinant is
            // exactly zero.
            if (k >= n) return 0;
            // The rows above i are no longer read, so the exchange may start at row i. The sign
            // flips with it: rows (0,2) and (3,4) become (2,0) and (4,3), and the result is -(2*3)
            // = -6.
            for (int l = i; l < n; ++l) std::swap(e(l, i), e(l, k));
            result = -result;
        }
        // The entries below the diagonal are not cleared, because column i is not read again. The
        // matrix is still overwritten, so callers must rebuild it before another use.
        for (int l = i + 1; l < n; ++l)
            for (int k = i + 1; k < n; ++k) e(l, k) -= e(l, i) * e(i, k) / e(i, i);
        result *= e(i, i);
    }
    return result;
}

// Gaussian elimination with row pivoting and back substitution.
template <typename T>
void linear_solve(std::span<T> a, std::span<T> b, int n, T& det, StatusCode& status, T tiny) {
    // On success b holds the solution and a the eliminated upper triangle. tiny is an absolute
    // limit on the pivot, so the scale of the matrix affects what is called singular.
    if (n < 0 || !holds(a, static_cast<long long>(n) * n) || !holds(b, n)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    auto e = [&](int i, int j) -> T& { return at(a, n, i, j); };
    int sign = 1;
    double log_sum = 0.0;
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(e(i, k)) > std::fabs(e(p, k))) p = i;
        // The negated comparison also rejects a NaN pivot. By now a and b may be partly
        // eliminated, so a caller who wants to retry must restore both, as MARQ does.
        if (!(std::fabs(e(p, k)) > tiny)) {
            det = 0;
            status = detail::mth_status(kMthSingular);
            return;
        }
        if (p != k) {
            // Both rows are already zero to the left of column k, so the exchange can start there.
            // The right-hand side has to follow its row.
            for (int j = k; j < n; ++j) std::swap(e(p, j), e(k, j));
            std::swap(b[uz(p)], b[uz(k)]);
            sign = -sign;
        }
        // The sign changes once for a row exchange and once for a negative pivot, which together
        // give the sign of the determinant.
        const T pivot = e(k, k);
        if (pivot < 0) sign = -sign;
        log_sum += std::log10(std::fabs(static_cast<double>(pivot)));
        for (int i = k + 1; i < n; ++i) {
            const T f = e(i, k) / pivot;
            e(i, k) = 0;
            for (int j = k + 1; j < n; ++j) e(i, j) -= f * e(k, j);
            b[uz(i)] -= f * b[uz(k)];
        }
    }
    // The unknowns are found from the last up, each overwriting its entry in b, so b[j] for j > i
    // is already a solution value. Rows (2,1) and (4,0) with b=(5,8) are exchanged and reduced to
    // (4,0|8) and (0,1|1), giving x=(2,1) and det=-9999.398.
    for (int i = n - 1; i >= 0; --i) {
        Acc<T> sum = b[uz(i)];
        for (int j = i + 1; j < n; ++j) sum -= static_cast<Acc<T>>(e(i, j)) * b[uz(j)];
        b[uz(i)] = static_cast<T>(sum / e(i, i));
    }
    det = determinant_code<T>(sign, log_sum);
    status = 0;
}

}  // namespace

namespace detail {
// Returns the plain determinant, not the sign-and-logarithm code, and overwrites the matrix.
// MTH_POLY_FIT depends on both when it divides by the result and rebuilds before each call.
double mth_determinant(std::span<double> a, int n) { return static_cast<double>(determinant(a, n)); }
}  // namespace detail

// ---- Square matrices -----------------------------------------------------------------------

void MTH_SQMAT_VEC_MUL(std::span<const float> x, std::span<const float> a, int n,
                       std::span<float> y) {
    mat_vec_mul(x, a, n, n, y);
}

void MTH_SQMAT_MUL(std::span<const float> a, std::span<const float> b, int n, std::span<float> c) {
    const long long nn = static_cast<long long>(n) * n;
    // There is no status argument, so bad sizes leave c unchanged without notice.
    if (n < 0 || !holds(a, nn) || !holds(b, nn) || !holds(c, nn)) return;
    mat_mul(a, n, n, b, n, c);
}

void MTH_SQMAT_TRANSPOSE(std::span<float> a, int n) {
    if (n < 0 || !holds(a, static_cast<long long>(n) * n)) return;
    // Each element above the diagonal trades places with its mirror once. Running i over the full
    // column would swap the pairs twice and restore the original.
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < j; ++i) std::swap(at(a, n, i, j), at(a, n, j, i));
}

// On success det is the sign-and-logarithm code. A float near 10000 has steps of about 0.001,
// which limits how finely the logarithm is kept.
void MTH_SQMAT_INVERT(std::span<float> a, int n, float& det, StatusCode& status) {
    sqmat_invert(a, n, det, status);
}

void MTH_SQMAT_INVERT_DBL(std::span<double> a, int n, double& det, StatusCode& status) {
    sqmat_invert(a, n, det, status);
}

// Gives the determinant itself, unlike the det of the inversion and solver routines, and destroys
// a.
float MTH_SQMAT_DETERMINANT(std::span<float> a, int n) {
    return static_cast<float>(determinant(a, n));
}

// ---- General matrices ------------------------------------------------------------------------

void MTH_MAT_TRANSPOSE(std::span<const float> a, int m, int n, std::span<float> b) {
    mat_transpose(a, m, n, b);
}
void MTH_MAT_TRANSPOSE_DBL(std::span<const double> a, int m, int n, std::span<double> b) {
    mat_transpose(a, m, n, b);
}

void MTH_MAT_MUL(std::span<const float> a, int m, int k, std::span<const float> b, int k2, int n,
                 std::span<float> c, StatusCode& status) {
    mat_mul_checked(a, m, k, b, k2, n, c, status);
}
void MTH_MAT_MUL_DBL(std::span<const double> a, int m, int k, std::span<const double> b, int k2,
                     int n, std::span<double> c, StatusCode& status) {
    mat_mul_checked(a, m, k, b, k2, n, c, status);
}

void MTH_MAT_VEC_MUL(std::span<const float> x, std::span<const float> a, int m, int n,
                     std::span<float> y) {
    mat_vec_mul(x, a, m, n, y);
}
void MTH_MAT_VEC_MUL_DBL(std::span<const double> x, std::span<const double> a, int m, int n,
                         std::span<double> y) {
    mat_vec_mul(x, a, m, n, y);
}

void MTH_MAT_SCALE_COLS(std::span<const float> a, int m, int n, std::span<const float> s,
                        int s_length, int c_columns, std::span<float> c, StatusCode& status) {
    mat_scale_cols(a, m, n, s, s_length, c_columns, c, status);
}
void MTH_MAT_SCALE_COLS_DBL(std::span<const double> a, int m, int n, std::span<const double> s,
                            int s_length, int c_columns, std::span<double> c,
                            StatusCode& status) {
    mat_scale_cols(a, m, n, s, s_length, c_columns, c, status);
}

// ---- Equations -----------------------------------------------------------------------------------

void MTH_LINEAR_SOLVE(std::span<float> a, std::span<float> b, int n, float& det,
                      StatusCode& status) {
    // A pivot of magnitude 1e-8 or less counts as singular, even in a well-conditioned system
    // whose coefficients are all that small.
    linear_solve(a, b, n, det, status, 1e-8f);
}

void MTH_LINEAR_SOLVE_DBL(std::span<double> a, std::span<double> b, int n, double& det,
                          StatusCode& status) {
    // The limit is also absolute but lower, at 1e-12, in keeping with the finer resolution of
    // double.
    linear_solve(a, b, n, det, status, 1e-12);
}

void MTH_QUADRATIC_ROOTS(float a, float b, float c, float& root1, float& root2,
                         StatusCode& status) {
    const double da = a, db = b, dc = c;
    // This branch needs b nonzero, because q is a divisor below and b = c = 0 would make it zero.
    if (da != 0.0 && db != 0.0) {
        const double d = db * db - 4.0 * da * dc;
        if (d >= 0.0) {
            // The root of d is given the sign of b, so the two terms add and do not cancel. The
            // second root then follows from the product of the roots, c/a. For x^2 - 3x + 2, d=1
            // and q=2, so the roots are 2/1 = 2 and 2/2 = 1.
            const double q = -(db + (db > 0.0 ? 1.0 : -1.0) * std::sqrt(d)) / 2.0;
            root1 = static_cast<float>(q / da);
            root2 = static_cast<float>(dc / q);
            status = 0;
            return;
        }
    } else if (da != 0.0) {
        // Without a linear term the roots are symmetric: 2x^2 - 8 gives r=4 and the roots 2 and
        // -2.
        const double r = -dc / da;
        if (r >= 0.0) {
            root1 = static_cast<float>(std::sqrt(r));
            root2 = -root1;
            status = 0;
            return;
        }
    } else if (db != 0.0) {
        // With a = 0 the equation is linear, and its one solution is returned in both roots.
        root1 = root2 = static_cast<float>(-dc / db);
        status = 0;
        return;
    }
    // Reached when the roots are not real and also when a and b are both zero. root1 and root2 are
    // not written.
    status = detail::mth_status(kMthNegativeDiscriminant);
}

void MTH_PLANE_INTERP(std::span<const float, 3> xk, std::span<const float, 3> yk,
                      std::span<const float, 3> zk, std::span<const float> x,
                      std::span<const float> y, int n, std::span<float> z, StatusCode& status) {
    const double x1 = xk[0], x2 = xk[1], x3 = xk[2];
    const double y1 = yk[0], y2 = yk[1], y3 = yk[2];
    const double z1 = zk[0], z2 = zk[1], z3 = zk[2];
    // Twice the signed area of the triangle in the x-y plane. It is zero when the three points lie
    // on one line, and then no unique plane exists.
    const double e = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    if (e == 0.0) {
        status = detail::mth_status(kMthSingular);
        return;
    }
    if (n < 0 || !holds(x, n) || !holds(y, n) || !holds(z, n)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    // h/e is the slope of the plane in x and l/e its slope in y. The corners (0,0,1), (1,0,3) and
    // (0,1,5) give e=1, h=2 and l=4, so z at (1,1) is 1+4+2 = 7. Points outside the triangle are
    // extrapolated.
    const double h = (z2 - z1) * (y3 - y1) - (y2 - y1) * (z3 - z1);
    const double l = (x2 - x1) * (z3 - z1) - (z2 - z1) * (x3 - x1);
    for (int i = 0; i < n; ++i)
        z[uz(i)] = static_cast<float>(z1 + ((y[uz(i)] - y1) * l + h * (x[uz(i)] - x1)) / e);
    status = 0;
}

// ---- Jacobi eigen-decomposition --------------------------------------------------------------------

namespace {

// One rotation of the pair (a(i,j), a(k,l)).
inline void MTH_JACOBI_ROTATE(std::vector<double>& a, int n, double s, double tau, int i, int j,
                              int k, int l) {
    double& aij = a[uz(static_cast<long long>(j) * n + i)];
    double& akl = a[uz(static_cast<long long>(l) * n + k)];
    // Both old values are taken before either is written. With tau = s/(1+c), the updates equal
    // c*g - s*h and s*g + c*h, written as small corrections to the old values to limit rounding.
    const double g = aij;
    const double h = akl;
    aij = g - s * (h + g * tau);
    akl = h + s * (g - h * tau);
}

}  // namespace

// The matrix must be symmetric, as the rotations work only on the elements above the diagonal.
// Column j of vectors belongs to values[j], and the values are not sorted. The input is copied
// first, so vectors may share its memory.
void MTH_JACOBI_EIGEN(std::span<const float> matrix, int n, std::span<float> values,
                      std::span<float> vectors, int& rotations, std::span<float> /*work*/,
                      StatusCode& status) {
    constexpr int kMaxSweeps = 50;
    const long long nn = static_cast<long long>(n) * n;
    rotations = 0;
    if (n < 0 || !holds(matrix, nn) || !holds(values, n) || !holds(vectors, nn)) {
        status = detail::mth_status(kMthTooFewPoints);
        return;
    }
    std::vector<double> a(matrix.begin(), matrix.begin() + static_cast<std::ptrdiff_t>(nn));
    std::vector<double> v(uz(nn), 0.0);
    // d holds the current diagonal, b its value at the start of the sweep, and z the changes
    // gathered during the sweep.
    std::vector<double> d(uz(n)), b(uz(n)), z(uz(n), 0.0);
    auto e = [&](std::vector<double>& m, int i, int j) -> double& {
        return m[uz(static_cast<long long>(j) * n + i)];
    };
    double largest = 0.0;
    for (double x : a) largest = std::max(largest, std::fabs(x));
    for (int i = 0; i < n; ++i) {
        e(v, i, i) = 1.0;
        d[uz(i)] = b[uz(i)] = e(a, i, i);
    }
    auto store = [&]() {
        for (int i = 0; i < n; ++i) values[uz(i)] = static_cast<float>(d[uz(i)]);
        for (long long k = 0; k < nn; ++k) vectors[uz(k)] = static_cast<float>(v[uz(k)]);
    };

    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q) off += std::fabs(e(a, p, q));
        // The limit is relative to the largest input element, so scaling the matrix does not alter
        // the test. A zero matrix passes at once with unit vectors.
        if (off <= 1e-18 * largest) {
            store();
            status = 0;
            return;
        }
        // The first three sweeps rotate only the larger elements; later ones take any that are
        // nonzero. With n=3 and off=9 the threshold is 0.2*9/9 = 0.2.
        const double threshold = sweep < 4 ? 0.2 * off / (static_cast<double>(n) * n) : 0.0;
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                double& apq = e(a, p, q);
                const double g = 100.0 * std::fabs(apq);
                const double dp = d[uz(p)];
                const double dq = d[uz(q)];
                // From the fifth sweep on, an element is dropped without a rotation if even 100
                // times its size would not change either diagonal value in double precision.
                if (sweep > 4 && std::fabs(dp) + g == std::fabs(dp) &&
                    std::fabs(dq) + g == std::fabs(dq)) {
                    apq = 0.0;
                } else if (std::fabs(apq) > threshold) {
                    double h = dq - dp;
                    double t = 0.0;
                    // When h dwarfs the element, t = apq/h is accurate enough, and theta, whose
                    // square could overflow, is not needed.
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = apq / h;
                    } else {
                        // Takes the smaller of the two solutions for t, so the angle is at most 45
                        // degrees. For rows (2,1) and (1,2), theta=0 and t=1, so h becomes 1 and
                        // the diagonal 1 and 3.
                        const double theta = 0.5 * h / apq;
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0) t = -t;
                    }
                    const double c = 1.0 / std::sqrt(1.0 + t * t);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * apq;
                    z[uz(p)] -= h;
                    z[uz(q)] += h;
                    d[uz(p)] -= h;
                    d[uz(q)] += h;
                    apq = 0.0;
                    // The three loops cover the indices before p, between p and q, and after q,
                    // ordering each pair so that it lies above the diagonal.
                    for (int j = 0; j < p; ++j) MTH_JACOBI_ROTATE(a, n, s, tau, j, p, j, q);
                    for (int j = p + 1; j < q; ++j) MTH_JACOBI_ROTATE(a, n, s, tau, p, j, j, q);
                    for (int j = q + 1; j < n; ++j) MTH_JACOBI_ROTATE(a, n, s, tau, p, j, q, j);
                    // The same rotation is applied to columns p and q of v, which builds up the
                    // eigenvectors over the whole full column.
                    for (int j = 0; j < n; ++j) MTH_JACOBI_ROTATE(v, n, s, tau, j, p, j, q);
                    ++rotations;
                }
            }
        }
        for (int p = 0; p < n; ++p) {
            // The diagonal is recomputed from the sweep's starting value and its summed changes,
            // which keeps the rounding of many small updates from piling up in d.
            b[uz(p)] += z[uz(p)];
            d[uz(p)] = b[uz(p)];
            z[uz(p)] = 0.0;
        }
    }
    // After the last sweep the current approximation is still delivered, together with the
    // iteration-limit status.
    store();
    status = detail::mth_status(kMthIterationLimit);
}

}  // namespace drav
