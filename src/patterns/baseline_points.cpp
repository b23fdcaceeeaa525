// Background points and the background curve of the baseline removal.
#include "patterns/baseline_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "support/mth.h"

namespace drav {

namespace {

std::size_t uz(std::int32_t i) { return static_cast<std::size_t>(i); }

// The search window in points: extent / step, at least 10.
std::int32_t window_points(float extent, float step) {
    std::int32_t w = 10;
    if (step != 0.0F) {
        const double q = static_cast<double>(extent) / step;
        if (std::isfinite(q)) w = std::max(10, static_cast<std::int32_t>(std::clamp(q, 0.0, 1.0e6)));
    }
    return w;
}

}  // namespace

namespace {

// The sliding minimum search proper over `values`: the points' x and y as
// the search gives them, and the index (0-based) of the curve point each
// point took its value from.
bool search_minima(std::span<const float> values, float x_start, float x_end, float step,
                   float extent, std::span<float> x, std::span<float> y,
                   std::span<std::int32_t> from, std::int32_t& nb) {
    const auto n = static_cast<std::int32_t>(values.size());
    const auto at = [&](std::int32_t i) { return values[uz(i - 1)]; };
    const auto x_of = [&](std::int32_t i) { return x_start + static_cast<float>(i - 1) * step; };
    const std::int32_t w = window_points(extent, step);
    nb = 0;
    x[0] = x_start;
    y[0] = -1.0F;
    from[0] = 0;
    bool exceeded = false;
    float last_min = 0.0F;
    std::int32_t last_at = 0;
    std::int32_t i = 1;
    if (n >= 1) {
        for (;;) {
            const std::int32_t hi = std::min(n, i + w);
            std::int32_t m = i;
            for (std::int32_t k = i + 1; k <= hi; ++k)
                if (at(k) < at(m)) m = k;
            last_min = at(m);
            last_at = m - 1;
            if (m > i) {
                ++nb;
                x[uz(nb)] = x_of(m);
                y[uz(nb)] = last_min;
                from[uz(nb)] = last_at;
            } else if (nb > 0) {
                x[uz(nb)] = x_of(m);
                y[uz(nb)] = last_min;
                from[uz(nb)] = last_at;
            } else {
                // The left end point stays at the curve's start.
                y[0] = last_min;
                from[0] = last_at;
            }
            i = m + 10;
            if (i + w > n) break;
            if (nb >= kBaselineMaxPoints) {
                exceeded = true;
                break;
            }
        }
        if (y[0] == -1.0F && nb >= 1) {
            y[0] = y[1];
            from[0] = from[1];
        }
    } else {
        y[0] = 0.0F;
    }
    if (i >= n && nb > 0) --nb;
    x[uz(nb + 1)] = x_end;
    y[uz(nb + 1)] = last_min;
    from[uz(nb + 1)] = last_at;
    return exceeded;
}

// Half width (points) of the running mean the minima of a noisy curve are
// searched on; the least half width of the neighbourhood their level is
// taken from.
constexpr std::int32_t kNoiseHalf = 10;
constexpr std::int32_t kLevelHalf = 2 * kNoiseHalf;
// Fewer second differences than this say nothing about the noise.
constexpr std::size_t kNoiseSample = 20;

// The scatter of the curve's points about a smooth curve, from their second
// differences (whose variance is 6 times the points' for independent
// errors): 0 for a curve that is smooth between its peaks.  The median of
// the absolute differences (1.4826 MAD / sqrt 6) says whether there is
// noise and marks the differences of peaks (beyond 4.5 times it); the
// scatter is the root mean square of the others, which small whole counts
// do not round as they round the median.
double point_scatter(std::span<const float> v) {
    if (v.size() < kNoiseSample + 2) return 0.0;
    std::vector<double> d(v.size() - 2);
    for (std::size_t i = 0; i + 2 < v.size(); ++i) {
        const double d2 = static_cast<double>(v[i]) - 2.0 * v[i + 1] + v[i + 2];
        d[i] = std::isfinite(d2) ? std::fabs(d2) : 0.0;
    }
    std::vector<double> sorted = d;
    auto mid = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    const double median = *mid;
    if (!(median > 0.0)) return 0.0;
    const double cut = 4.5 * 1.4826 * median;
    double sum = 0.0;
    std::size_t kept = 0;
    for (const double x : d)
        if (x <= cut) {
            sum += x * x;
            ++kept;
        }
    return std::sqrt(sum / static_cast<double>(kept) / 6.0);
}

// The running mean of v over kNoiseHalf points each side (fewer at the ends).
std::vector<float> running_mean(std::span<const float> v) {
    const auto n = static_cast<std::int32_t>(v.size());
    std::vector<double> sum(v.size() + 1, 0.0);
    for (std::size_t i = 0; i < v.size(); ++i) sum[i + 1] = sum[i] + v[i];
    std::vector<float> out(v.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t a = std::max(0, i - kNoiseHalf), b = std::min(n, i + kNoiseHalf + 1);
        out[uz(i)] = static_cast<float>((sum[uz(b)] - sum[uz(a)]) / (b - a));
    }
    return out;
}

// The background level at point p of a noisy curve: the straight line
// fitted to the points of a window of 2 half + 1 points about p that do not
// stand above `ceiling` (peaks), evaluated at p; the ceiling itself when
// none is left.
double local_level(std::span<const float> v, std::int32_t p, std::int32_t half, double ceiling) {
    const auto n = static_cast<std::int32_t>(v.size());
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, sy = 0.0, sxy = 0.0;
    // Near an end of the curve the window keeps its width, shifted inwards.
    const std::int32_t lo = std::clamp(p - half, 0, std::max(0, n - 1 - 2 * half));
    const std::int32_t hi = std::min(n - 1, lo + 2 * half);
    for (std::int32_t k = lo; k <= hi; ++k) {
        const double value = v[uz(k)];
        if (!(value <= ceiling)) continue;
        const double dx = k - p;
        s0 += 1.0;
        s1 += dx;
        s2 += dx * dx;
        sy += value;
        sxy += dx * value;
    }
    if (s0 == 0.0) return ceiling;
    const double det = s0 * s2 - s1 * s1;
    // At p (dx = 0) the line's value is its intercept; one abscissa: the mean.
    return det > 0.0 ? (s2 * sy - s1 * sxy) / det : sy / s0;
}

}  // namespace

bool baseline_auto_points(std::span<const float> values, float x_start, float x_end, float step,
                          float extent, std::span<float> x, std::span<float> y, std::int32_t& nb) {
    std::array<std::int32_t, kBaselineSlots> from{};
    const double scatter = point_scatter(values);
    if (!(scatter > 0.0))
        return search_minima(values, x_start, x_end, step, extent, x, y, from, nb);
    // Counting noise: the least of noisy points lies some standard
    // deviations under the background.  The minima are searched on the
    // running mean instead, and each point takes the level of the curve
    // around its minimum, peaks left out: points above the running mean
    // there by three standard deviations, then above the level so found by
    // four.  The neighbourhood is the search window centred on the minimum
    // (at least kLevelHalf points each side): the few points that made the
    // minimum the least weigh little in it, so the level follows the mean
    // background rather than its low places.
    const std::vector<float> smooth = running_mean(values);
    const bool exceeded = search_minima(smooth, x_start, x_end, step, extent, x, y, from, nb);
    const std::int32_t half = std::max(kLevelHalf, window_points(extent, step) / 2);
    for (std::int32_t j = 0; j <= nb + 1; ++j) {
        const std::int32_t p = from[uz(j)];
        if (p < 0 || uz(p) >= values.size()) continue;
        const double first =
            local_level(values, p, half, static_cast<double>(smooth[uz(p)]) + 3.0 * scatter);
        y[uz(j)] = static_cast<float>(local_level(values, p, half, first + 4.0 * scatter));
    }
    return exceeded;
}

void baseline_background(std::int32_t function, std::int32_t nb, std::span<const float> x,
                         std::span<const float> y, float x_start, float step,
                         std::span<float> out) {
    nb = std::clamp(nb, 0, kBaselineMaxPoints);
    // The points, those sharing an x merged into the later one.
    std::array<float, kBaselineSlots> px{}, py{};
    std::int32_t np = 0;
    for (std::int32_t j = 0; j <= nb + 1; ++j) {
        if (np > 0 && x[uz(j)] == px[uz(np - 1)]) --np;
        px[uz(np)] = x[uz(j)];
        py[uz(np)] = y[uz(j)];
        ++np;
    }
    std::array<float, kBaselineSlots> b{}, c{}, d{};
    if (function == 1 && np > 2) {
        SPLINE_COEFFS(np, px, py, b, c, d);
    } else {
        for (std::int32_t j = 0; j + 1 < np; ++j)
            b[uz(j)] = (py[uz(j + 1)] - py[uz(j)]) / (px[uz(j + 1)] - px[uz(j)]);
    }
    const std::int32_t last_segment = std::max(0, np - 2);
    std::int32_t seg = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float xi = x_start + static_cast<float>(i) * step;
        while (seg < last_segment && xi > px[uz(seg + 1)]) ++seg;
        const auto s = uz(seg);
        const float dx = xi - px[s];
        out[i] = np == 1 ? py[0] : ((d[s] * dx + c[s]) * dx + b[s]) * dx + py[s];
    }
}

}  // namespace drav
