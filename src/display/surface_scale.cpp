/*
 * Maps counts between the display limits to heights and colour indices, on a linear or a
 * logarithmic scale. surface_scale builds the scale once; height and colour then clamp a count to
 * the limits, take its level above the lower one and divide by span, returning 0 early when flat
 * because span may then be zero. surface_value_under supplies the count for a mesh vertex.
 */
#include "display/surface_scale.h"

#include <algorithm>
#include <cmath>

namespace drav {

namespace {

std::int32_t truncated(double v, std::int32_t lo, std::int32_t hi) {
    // Both range tests come before the cast, because converting a double outside the int32 range
    // is undefined.
    if (!(v > lo)) return lo;  // NaN too
    if (v >= hi) return hi;
    return static_cast<std::int32_t>(v);
}

}  // namespace

SurfaceScale surface_scale(float radius, std::int32_t lower, std::int32_t upper, std::int32_t log) {
    SurfaceScale s;
    s.radius = radius;
    s.lower = lower;
    s.upper = upper;
    s.log = log != 0;
    if (!s.log) {
        s.flat = upper <= lower;
        return s;
    }
    const std::int32_t u = std::max(upper, 1);
    const std::int32_t l = std::max(lower, 1);
    if (u <= l) return s;
    const std::int32_t ratio = u / l;
    // An integer ratio of 1, as for 5 / 3, would give ln 1 = 0 and a division by zero, hence the
    // real ratio there.
    s.factor = ratio >= 2 ? 63.0 / std::log(static_cast<double>(ratio))
                          : 63.0 / std::log(static_cast<double>(u) / static_cast<double>(l));
    s.flat = false;
    // level reads log and factor, so both must be set by now. With limits 1 and 8, factor is 63 /
    // ln 8, the end levels are 0 and 63, and a count of 2 gets INT(21.5) = 21.
    s.level_lower = s.level(l);
    s.level_upper = s.level(u);
    s.flat = s.level_upper == s.level_lower;
    return s;
}

std::int64_t SurfaceScale::level(std::int32_t v) const {
    // Widened before subtracting, since the distance between two int32 values can exceed 32 bits.
    if (!log) return static_cast<std::int64_t>(v) - lower;
    const double t = factor * std::log(static_cast<double>(std::max(v, 1))) + 0.5;
    return static_cast<std::int64_t>(t);
}

std::int64_t SurfaceScale::span() const {
    return log ? level_upper - level_lower : static_cast<std::int64_t>(upper) - lower;
}

float SurfaceScale::height(std::int32_t v) const {
    if (flat) return 0.0F;
    v = std::min(std::max(v, lower), upper);
    const std::int64_t d = log ? level(v) - level_lower : level(v);
    return static_cast<float>(static_cast<double>(d) * radius / static_cast<double>(span()));
}

std::int32_t SurfaceScale::colour(std::int32_t v) const {
    if (flat) return 0;
    v = std::min(std::max(v, lower), upper);
    const std::int64_t d = log ? level(v) - level_lower : level(v);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(d * 63 / span(), 0, 63));
}

std::int32_t surface_value_under(std::span<const std::int32_t> image, std::int32_t rows,
                                 std::int32_t cols, float radius, float c, float s, float x,
                                 float z) {
    if (rows < 1 || cols < 1) return 0;
    const std::int32_t row = truncated(x * s + z * c + radius, 0, rows - 1);
    const std::int32_t col = truncated(x * c - z * s + radius, 0, cols - 1);
    const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
                          static_cast<std::size_t>(col);
    // An image shorter than rows x cols reads as 0 instead of past its end.
    if (i >= image.size()) return 0;
    const std::int32_t count = image[i];
    return count > 0 ? count - 1 : count;
}

}  // namespace drav
