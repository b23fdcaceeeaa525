/*
 * Fills a fixed grid with one of eight synthetic peak shapes, and turns a stretch of measured
 * curve into a centred, normalised line shape. The synthetic half checks the parameters, scales
 * shapes 6 and 7 through the gamma function and computes into a local array, so a refusal leaves
 * the caller's buffer untouched. The extraction orders four window edges, turns them into point
 * numbers, takes off a sloping background, finds the highest point with its half-height crossings,
 * and only then fills the result.
 */
#include "patterns/peak_shapes.h"

#include <algorithm>
#include <cmath>

namespace drav {

namespace {

constexpr float kPi = 3.1415927F;
// The squared width 0.3: at x = 0.15 the term 4x²/kH2 is 1, so a Cauchy with m = 1 falls to half
// its top there.
constexpr float kH2 = 0.3F * 0.3F;
constexpr float kCauchyTop = 2122.0657F;
constexpr float kGaussTop = 3333.3333F;

float cauchy(float x, float m) { return kCauchyTop / std::pow(1.0F + 4.0F * x * x / kH2, m); }
float gauss(float x) { return kGaussTop * std::exp(-kPi * x * x / kH2); }

}  // namespace

float PEAKS_SIMULATE_GAMMA(float x) {
    static constexpr double kCoefficients[6] = {76.18009173,    -86.50532033,  24.01409822,
                                                -1.231739516,   0.00120858003, -5.36382e-06};
    // The sum works in logarithms and takes the exponential once at the end; the loop divides the
    // coefficients by x, x + 1, up to x + 5.
    double y = static_cast<double>(x) - 1.0;
    double t = y + 5.5;
    t = (y + 0.5) * std::log(t) - t;
    double s = 1.0;
    for (const double c : kCoefficients) {
        y += 1.0;
        s += c / y;
    }
    return static_cast<float>(std::exp(t + std::log(2.50662827465 * s)));
}

std::string_view peak_shape_points(std::int32_t shape, float parameter1, float parameter2,
                                   std::span<float, kSimulatePoints> out) {
    if (shape < 1 || shape > 8) return kNoSuchShape;
    float m = 1.0F, m2 = 1.0F, f = 1.0F;
    if (shape == 2) f = 0.0F;
    if (shape == 3 || shape == 6) m = parameter1;
    if (shape == 4 || shape == 7) {
        m = parameter1;
        m2 = parameter2;
    }
    if (shape == 5) f = parameter1;
    // A fraction beyond 0 to 1 weighs one of the two shapes negatively; an
    // exponent of 0 or less makes no peak of a Cauchy shape.
    if (shape == 5 && !(f >= 0.0F && f <= 1.0F)) return kFractionOutside;
    // Written as !(m > 0) so that a NaN exponent is refused too.
    if ((shape == 3 || shape == 4) && (!(m > 0.0F) || (shape == 4 && !(m2 > 0.0F))))
        return kCauchyExponentTooSmall;
    float k = 0.0F, c = 0.0F;
    if (shape == 6 || shape == 7) {
        // Below 0.5 the gamma terms mean nothing (and give NaN).
        if (!(m > 0.5F) || (shape == 7 && !(m2 > 0.5F))) return kExponentTooSmall;
        // Chosen so that 1 + k·0.15² = 2^(1/m), which puts half height at x = ±0.15 for shape 6.
        // With m = 1, a is 0.15 and the bracket is 2. Shape 7 takes k and c from the left exponent
        // alone, so both sides meet at c.
        const float a = 0.15F / std::sqrt(m * (std::pow(2.0F, 1.0F / m) - 1.0F));
        k = 1.0F / (a * a * m);
        c = 1772.4539F * std::sqrt(m) * PEAKS_SIMULATE_GAMMA(m + 0.00001F) /
            (a * PEAKS_SIMULATE_GAMMA(m - 0.49999F));
    }
    std::array<float, kSimulatePoints> v{};
    for (std::int32_t i = -127; i <= 127; ++i) {
        const float x = static_cast<float>(i) * kSimulateStep;
        // The centre point counts as left; m2 applies only to x above 0.
        const float e = x <= 0.0F ? m : m2;
        float& y = v[static_cast<std::size_t>(i + 127)];
        switch (shape) {
            case 1: y = cauchy(x, 1.0F); break;
            case 2: y = gauss(x); break;
            case 3: y = cauchy(x, m); break;
            case 4: y = cauchy(x, e); break;
            case 5: y = f * cauchy(x, 1.0F) + (1.0F - f) * gauss(x); break;
            case 6: y = c * std::pow(1.0F + k * x * x, -m); break;
            case 7: y = c * std::pow(1.0F + k * x * x, -e); break;
            default: y = (x >= -1.0F && x <= 1.0F) ? 1.0F + std::cos(kPi * x) : 0.0F; break;
        }
        // The gamma terms of a large exponent overflow single precision.
        if (!std::isfinite(y)) return kShapeNotFinite;
    }
    std::copy(v.begin(), v.end(), out.begin());
    return {};
}

// ---- Lineshape extraction ------------------------------------------------------------

void profile_order_windows(std::array<float, 4>& e, float first, float last) {
    float left = first;
    for (std::size_t i = 0; i < 4; ++i) {
        const float right = i < 3 ? e[i + 1] : last;
        // e[i + 1] is still the caller's value here, while left is already adjusted. With first 10
        // and last 20, the edges 12, 11, 15, 18 become 11, 11, 15, 18.
        e[i] = std::max(left, std::min(e[i], right));
        left = e[i];
    }
}

std::int32_t profile_extract(std::span<const float> y, float x0, float s,
                             std::array<float, 4> e, ProfileShape& shape,
                             std::string_view& error) {
    error = kProfileBadShape;
    const auto count = static_cast<std::int32_t>(y.size());
    if (count < 1 || !(s > 0.0F) || !std::isfinite(s) || !std::isfinite(x0)) return -1;
    // Every index below lies within the curve's points.
    const float last = x0 + static_cast<float>(count - 1) * s;
    profile_order_windows(e, x0, last);
    // Ordering alone can leave edges past the end: 30, 31, 32, 33 with last 20 stay above 20.
    for (float& v : e) v = std::clamp(v, x0, last);
    std::array<std::int32_t, 4> i{};
    for (std::size_t j = 0; j < 4; ++j) {
        // The 1.5 is 1 for one-based numbering plus 0.5 to round to the nearest point; the inner
        // clamp keeps the integer conversion in range.
        const double v = (static_cast<double>(e[j]) - x0) / s + 1.5;
        i[j] = std::clamp(static_cast<std::int32_t>(std::clamp(v, 1.0, 1.0e9)), 1, count);
    }
    const std::int32_t o = i[0] - 1;
    const std::int32_t r2 = i[1] - o, r3 = i[2] - o, r4 = i[3] - o;
    const std::int32_t n = r4;
    if (n > kProfileWorkPoints) {
        error = kProfileOverrun;
        return -1;
    }
    // B(k) at b[k]; zero beyond n.
    std::array<float, kProfileWorkPoints + 2> b{};
    for (std::int32_t k = 1; k <= n; ++k) b[static_cast<std::size_t>(k)] = y[static_cast<std::size_t>(o + k - 1)];
    const auto at = [&](std::int32_t k) -> float& { return b[static_cast<std::size_t>(k)]; };

    float sum1 = 0.0F, sum2 = 0.0F;
    for (std::int32_t k = 1; k <= r2; ++k) sum1 += at(k);
    for (std::int32_t k = r3; k <= r4; ++k) sum2 += at(k);
    const float mean1 = sum1 / static_cast<float>(r2);
    const float mean2 = sum2 / static_cast<float>(r4 - r3 + 1);
    const float m1 = static_cast<float>(1 + r2) / 2.0F;
    const float m2 = static_cast<float>(r3 + r4) / 2.0F;
    // With ordered edges this happens only when all four fall on one point.
    if (m2 == m1) return -1;
    for (std::int32_t k = 1; k <= n; ++k) {
        const float f = (static_cast<float>(k) - m1) / (m2 - m1);
        // (1 - f) mean1 + f mean2, written so that a level background
        // (mean1 = mean2) is taken off exactly and a flat curve leaves 0.
        const float v = at(k) - (mean1 + f * (mean2 - mean1));
        at(k) = v > 0.0F ? v : 0.0F;
    }

    std::int32_t p = r2;
    // The strict comparison keeps the first of equal maxima.
    for (std::int32_t k = r2 + 1; k <= r3; ++k)
        if (at(k) > at(p)) p = k;
    const float xp = x0 + s * static_cast<float>(o + p - 1);

    if (!(at(p) > 0.0F) || p >= kProfileShapePoints) return -1;
    const float half = at(p) / 2.0F;
    float left = 0.0F, right = 0.0F;
    bool found = false;
    for (std::int32_t k = p - 1; k >= 1 && !found; --k) {
        if (at(k) < half) {
            // Point k + 1 is at least half and point k below it, so the divisor is never 0. With
            // half 50 and values 40 and 60 the crossing is k + 0.5.
            left = static_cast<float>(k) + (half - at(k)) / (at(k + 1) - at(k));
            found = true;
        }
    }
    if (!found) return -1;
    found = false;
    // May run past n, where b holds zeros, so a window that ends above half height gets its
    // crossing at n + 1.
    for (std::int32_t k = p + 1; k <= kProfileShapePoints && !found; ++k) {
        if (at(k) < half) {
            right = static_cast<float>(k) - (half - at(k)) / (at(k - 1) - at(k));
            found = true;
        }
    }
    if (!found) return -1;

    float total = 0.0F;
    for (std::int32_t k = 1; k <= n; ++k) total += at(k);
    shape.points.fill(0.0F);
    for (std::int32_t k = 1; k <= n; ++k) {
        // Moves the peak to point 128: with p = 40, k = 1 lands on 89 and k above 168 is dropped,
        // though total still counts it.
        const std::int32_t j = k + kProfileShapeCentre - p;
        if (j >= 1 && j <= kProfileShapePoints) shape.points[static_cast<std::size_t>(j - 1)] = at(k) / total;
    }
    shape.peak = xp;
    shape.fwhm = (right - left) * s;
    error = {};
    return 0;
}

}  // namespace drav
