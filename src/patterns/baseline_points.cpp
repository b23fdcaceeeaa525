// Background points and the background curve of the baseline removal.
#include "patterns/baseline_points.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "support/mth.h"

namespace drav {

namespace {

std::size_t uz(std::int32_t i) { return static_cast<std::size_t>(i); }

}  // namespace

bool baseline_auto_points(std::span<const float> values, float x_start, float x_end, float step,
                          float extent, std::span<float> x, std::span<float> y, std::int32_t& nb) {
    const auto n = static_cast<std::int32_t>(values.size());
    const auto at = [&](std::int32_t i) { return values[uz(i - 1)]; };
    const auto x_of = [&](std::int32_t i) { return x_start + static_cast<float>(i - 1) * step; };
    std::int32_t w = 10;
    if (step != 0.0F) {
        const double q = static_cast<double>(extent) / step;
        if (std::isfinite(q)) w = std::max(10, static_cast<std::int32_t>(std::clamp(q, 0.0, 1.0e6)));
    }
    nb = 0;
    x[0] = x_start;
    y[0] = -1.0F;
    bool exceeded = false;
    float last_min = 0.0F;
    std::int32_t i = 1;
    if (n >= 1) {
        for (;;) {
            const std::int32_t hi = std::min(n, i + w);
            std::int32_t m = i;
            for (std::int32_t k = i + 1; k <= hi; ++k)
                if (at(k) < at(m)) m = k;
            last_min = at(m);
            if (m > i) {
                ++nb;
                x[uz(nb)] = x_of(m);
                y[uz(nb)] = last_min;
            } else if (nb > 0) {
                x[uz(nb)] = x_of(m);
                y[uz(nb)] = last_min;
            } else {
                // The left end point stays at the curve's start.
                y[0] = last_min;
            }
            i = m + 10;
            if (i + w > n) break;
            if (nb >= kBaselineMaxPoints) {
                exceeded = true;
                break;
            }
        }
        if (y[0] == -1.0F && nb >= 1) y[0] = y[1];
    } else {
        y[0] = 0.0F;
    }
    if (i >= n && nb > 0) --nb;
    x[uz(nb + 1)] = x_end;
    y[uz(nb + 1)] = last_min;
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
