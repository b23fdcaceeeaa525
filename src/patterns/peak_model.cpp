/*
 * Evaluates a region's model and derivatives at one x, solves normal equations and turns the
 * resulting factor into parameter errors. PEAKS_EVAL_MODEL writes derivatives in the parameter
 * order that the matrix rows use. PEAKS_CHOLESKY_SOLVE overwrites the upper triangle with the
 * factor, which PEAKS_PARAM_ERRORS needs, so the errors come after a solve with status 0 and
 * before the matrix is refilled. peak_component_offsets supplies two-theta offsets in the form the
 * model takes. The routines share no state beyond the arrays the caller passes.
 */
#include "patterns/peak_model.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace drav {
namespace {

// The flag is compared with its trailing blank, as both characters of the fixed text count.
bool is_fixed(const PeakFlag& f) { return f.view() == "F "; }
bool is_grouped(const PeakFlag& f) { return f.view() == "G "; }

// Lineshape point k (1-based); points outside 1..256 read as 0.
double point(std::span<const float, kPeakLineshapePoints> l, std::int32_t k) {
    return k >= 1 && k <= kPeakLineshapePoints ? l[static_cast<std::size_t>(k - 1)] : 0.0;
}

// A(i, j), 1-based, of the column-major normal matrix.
float& at(PeakMatrix a, std::int32_t i, std::int32_t j) {
    // A(2, 3) is element 1 + 48 * 2 = 97. Neither index is checked, so callers keep both within
    // 1..48.
    return a[static_cast<std::size_t>((i - 1) + kPeakMatrixDim * (j - 1))];
}

}  // namespace

void PEAKS_EVAL_MODEL(float x, std::span<const float, 3> weights, std::int32_t ncomp,
                      std::int32_t first, std::int32_t last, float bg_left, float bg_right,
                      float y_left, float y_right, const PeakFlag& flag_left,
                      const PeakFlag& flag_right, std::span<float> deriv,
                      std::span<const float, kPeakLineshapePoints> lineshape,
                      std::span<const float, 3> offsets, std::span<float> contrib,
                      std::span<const PeakFlag> pos_flags, std::span<const PeakFlag> int_flags,
                      std::span<const PeakFlag> fwhm_flags, float& background, float& model,
                      float profile_step, std::span<const float> i, std::span<const float> s,
                      std::span<const float> p, std::int32_t n) {
    // Peaks that every span holds, and whose parameters fit in deriv.
    std::size_t np = static_cast<std::size_t>(std::clamp(n, 0, kPeakMaxPeaks));
    for (const std::size_t size : {contrib.size(), pos_flags.size(), int_flags.size(),
                                   fwhm_flags.size(), i.size(), s.size(), p.size()})
        np = std::min(np, size);
    // The size test comes first because size() - 2 is unsigned and would wrap for a short span. A
    // deriv of 11 values has room for (11 - 2) / 3 = 3 peaks; further peaks are left out of the
    // model too.
    np = deriv.size() < 2 ? 0 : std::min(np, (deriv.size() - 2) / 3);
    const std::int32_t nc = std::clamp(ncomp, 0, kPeakMaxComponents);

    // The two background ends must differ, since span divides both results. With ends at 20 and
    // 30, levels 100 and 50 and x = 22, dl is 0.8 and the background is (100 * 8 + 50 * 2) / 10 =
    // 90.
    const double span = static_cast<double>(bg_right) - bg_left;
    const double dl = (static_cast<double>(bg_right) - x) / span;
    const double b = (static_cast<double>(y_left) * (bg_right - static_cast<double>(x)) +
                      static_cast<double>(y_right) * (static_cast<double>(x) - bg_left)) /
                     span;
    if (deriv.size() >= 2) {
        deriv[0] = is_fixed(flag_left) ? 0.0F : static_cast<float>(dl);
        deriv[1] = is_fixed(flag_right) ? 0.0F : static_cast<float>(1.0 - dl);
    }
    background = static_cast<float>(b);
    double m = b;

    // The value np means no peak is grouped; it is never used as an index, because only a grouped
    // peak reads group.
    std::size_t group = np;  // the first grouped peak
    for (std::size_t j = 0; j < np; ++j)
        if (is_grouped(fwhm_flags[j])) {
            group = j;
            break;
        }

    for (std::size_t j = 0; j < np; ++j) {
        const std::size_t di = 3 * j + 2, dw = di + 1, dp = di + 2;
        // Clearing peak by peak is enough for shared widths: the first grouped peak comes before
        // the others of its group, so its slot is already zero when they add to it.
        deriv[di] = deriv[dw] = deriv[dp] = 0.0F;
        contrib[j] = 0.0F;
        const std::size_t dw_to = is_grouped(fwhm_flags[j]) ? 3 * group + 3 : dw;
        // Dividing by the width scale keeps a peak's area in step with its intensity: doubling s
        // halves the height and doubles the width. s[j] must not be 0.
        const double scale = static_cast<double>(i[j]) / s[j];
        double c_sum = 0.0;
        for (std::int32_t c = 0; c < nc; ++c) {
            const double w = weights[static_cast<std::size_t>(c)];
            const double u =
                (static_cast<double>(x) - offsets[static_cast<std::size_t>(c)] - p[j]) / s[j];
            // With p = 30, s = 2, no offset, step 0.01 and x = 30.05, u is 0.025 and t is 130.5,
            // so the value lies halfway between points 130 and 131.
            const double t = u / profile_step + kPeakLineshapeCentre;
            // Checked before the conversion: outside this range (or not a
            // number) the index cannot lie in the support.
            if (!(t > -1.0 && t < kPeakLineshapePoints + 1.0)) continue;
            // The cast truncates toward zero, so a t between -1 and 0 gives k = 0, which the
            // support test rejects as long as first is at least 1.
            const auto k = static_cast<std::int32_t>(t);
            if (k < first || k > last) continue;
            const double f = t - k;
            const double lm = point(lineshape, k - 1), l0 = point(lineshape, k),
                         l1 = point(lineshape, k + 1), l2 = point(lineshape, k + 2);
            const double v = w * ((1.0 - f) * l0 + f * l1);
            // The slope is interpolated between the differences of neighbouring segments, each
            // taken as valid at its segment's middle. At f = 0 it is (l1 - lm) / 2, at f = 0.5 it
            // is l1 - l0 from either branch, so it does not jump from one interval to the next.
            const double slope = f <= 0.5
                                     ? w * ((f + 0.5) * (l1 - l0) + (0.5 - f) * (l0 - lm)) / profile_step
                                     : w * ((1.5 - f) * (l1 - l0) + (f - 0.5) * (l2 - l1)) / profile_step;
            // A fixed parameter still shapes the model; its flag only stops the derivative.
            // Derivatives add up over the components because these share one intensity, width and
            // position.
            c_sum += v * scale;
            if (!is_fixed(int_flags[j])) deriv[di] += static_cast<float>(v);
            if (!is_fixed(fwhm_flags[j])) deriv[dw_to] += static_cast<float>(-u * scale * slope);
            if (!is_fixed(pos_flags[j])) deriv[dp] += static_cast<float>(-scale * slope);
        }
        contrib[j] = static_cast<float>(c_sum);
        m += c_sum;
    }
    model = static_cast<float>(m);
}

// For the matrix 4, 2 / 2, 5 with right-hand side 8, 10, the factor rows are 2, 1 and 0, 2 and the
// reduced right-hand side is 4, 3. Back substitution gives 1.5 and then 1.25, and min_ratio is 4 /
// 5 = 0.8. Only the upper triangle is read or written.
void PEAKS_CHOLESKY_SOLVE(std::int32_t n, float& min_ratio, float& scratch, std::int32_t& status,
                          PeakMatrix a) {
    min_ratio = 1000.0F;
    status = 0;
    if (n > kPeakMaxParams) {
        status = -1;
        return;
    }
    // Carrying the right-hand side as one more column does the forward substitution along with the
    // factorisation. It needs column n + 1 to exist, hence the limit of 47.
    const std::int32_t rhs = n + 1;
    for (std::int32_t k = 1; k <= n; ++k) {
        // Row k is first changed in pass k, so this is still the original diagonal.
        scratch = at(a, k, k);
        // Row k less the rows above it, four columns at a time: each
        // column's sum is taken in the same order as alone, but the four
        // chains of additions run side by side.
        const float* above = &at(a, 1, k);
        std::int32_t j = k;
        for (; j + 3 <= rhs; j += 4) {
            const float* c0 = &at(a, 1, j);
            const float* c1 = c0 + kPeakMatrixDim;
            const float* c2 = c1 + kPeakMatrixDim;
            const float* c3 = c2 + kPeakMatrixDim;
            double s0 = c0[k - 1], s1 = c1[k - 1], s2 = c2[k - 1], s3 = c3[k - 1];
            for (std::int32_t i = 0; i < k - 1; ++i) {
                const double u = above[i];
                s0 -= u * c0[i];
                s1 -= u * c1[i];
                s2 -= u * c2[i];
                s3 -= u * c3[i];
            }
            at(a, k, j) = static_cast<float>(s0);
            at(a, k, j + 1) = static_cast<float>(s1);
            at(a, k, j + 2) = static_cast<float>(s2);
            at(a, k, j + 3) = static_cast<float>(s3);
        }
        for (; j <= rhs; ++j) {
            double sum = at(a, k, j);
            for (std::int32_t i = 1; i < k; ++i)
                sum -= static_cast<double>(at(a, i, k)) * at(a, i, j);
            at(a, k, j) = static_cast<float>(sum);
        }
        // For n = 8 the limit is 8 * 2^-23, about one millionth of the original diagonal. The
        // tests are negated so that a pivot that is not a number fails as well.
        const float pivot = at(a, k, k);
        // A pivot that is zero within rounding counts as not positive.
        if (!(scratch > 0.0F) ||
            !(pivot > static_cast<float>(n) * FLT_EPSILON * scratch)) {
            status = -1;
            return;
        }
        min_ratio = std::min(min_ratio, pivot / scratch);
        const double root = std::sqrt(static_cast<double>(pivot));
        // Starts at the diagonal, which becomes the root itself; pivot and root are local copies,
        // so overwriting it does not disturb the rest of the row.
        for (std::int32_t j = k; j <= rhs; ++j) at(a, k, j) = static_cast<float>(at(a, k, j) / root);
    }
    for (std::int32_t k = n; k >= 1; --k) {
        double sum = at(a, k, rhs);
        for (std::int32_t j = k + 1; j <= n; ++j) sum -= static_cast<double>(at(a, k, j)) * at(a, j, rhs);
        at(a, k, rhs) = static_cast<float>(sum / at(a, k, k));
    }
}

// Solves for each unit vector e_k and keeps element k, the k-th diagonal of the inverse. With
// factor rows 2, 1 and 0, 2 and k = 1, y is 0.5, -0.25 and the result (0.5 + 0.125) / 2 = 0.3125,
// which is 5 / 16. The factor's diagonal is lost afterwards, so a second call needs a new solve.
void PEAKS_PARAM_ERRORS(std::int32_t n, float g, float fwhm, PeakMatrix a) {
    n = std::clamp(n, 0, kPeakMaxParams);
    // Every variance is found before any diagonal element is replaced: the
    // solves for later unit vectors still need the factor.
    std::array<double, kPeakMatrixDim> var{};
    // Indexed from 1 and reused for every k: elements from k on are rewritten and those below k
    // are not read.
    std::array<double, kPeakMatrixDim + 1> y{};
    for (std::int32_t k = 1; k <= n; ++k) {
        // U'y = e_k: the rows above k give 0.
        for (std::int32_t i = k; i <= n; ++i) {
            double sum = i == k ? 1.0 : 0.0;
            for (std::int32_t m = k; m < i; ++m) sum -= static_cast<double>(at(a, m, i)) * y[m];
            y[i] = sum / at(a, i, i);
        }
        // Ux = y, rows n down to k, in place.
        for (std::int32_t i = n; i >= k; --i) {
            double sum = y[i];
            for (std::int32_t j = i + 1; j <= n; ++j) sum -= static_cast<double>(at(a, i, j)) * y[j];
            y[i] = sum / at(a, i, i);
        }
        var[static_cast<std::size_t>(k - 1)] = y[k];
    }
    for (std::int32_t k = 1; k <= n; ++k) {
        const double v = var[static_cast<std::size_t>(k - 1)];
        double e = v > 0.0 ? std::sqrt(v) * g : 0.0;
        // The test k >= 4 keeps out k = 1, the left background level, which also leaves remainder
        // 1.
        if (k >= 4 && k % 3 == 1) e *= fwhm;
        at(a, k, k) = static_cast<float>(e);
    }
}

std::array<float, kPeakMaxComponents> peak_component_offsets(double two_theta, double ka1,
                                                             double ka2, double kbeta,
                                                             std::int32_t components,
                                                             double split) {
    std::array<float, kPeakMaxComponents> offsets = {0.0F, 0.0F, 0.0F};
    if (components < 2) return offsets;
    constexpr double deg = std::numbers::pi / 180.0;
    // Bragg's law gives twice the lattice spacing from the alpha-1 position. At two-theta 60 with
    // ka1 = 1.0 it is 1.0 / sin 30 = 2.0, and a wavelength of 1.01 then lies at 2 asin(0.505),
    // about 0.66 degrees higher. A negative two-theta makes two_d negative, so the wavelength
    // offsets change sign with it.
    const double two_d = ka1 / std::sin(two_theta / 2.0 * deg);
    const auto offset = [&](double lambda) {
        return 2.0 * std::asin(std::clamp(lambda / two_d, -1.0, 1.0)) / deg - two_theta;
    };
    offsets[1] = static_cast<float>(offset(ka2) - split);
    if (components >= 3) offsets[2] = static_cast<float>(offset(kbeta));
    return offsets;
}

}  // namespace drav
