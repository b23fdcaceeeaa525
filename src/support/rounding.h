// Rounding a computed value to a whole number: one rule for the whole program.
//
//  - Halves go away from zero: 2.5 -> 3, -2.5 -> -3, 0.49999999999999994 -> 0.
//  - A value that is not a number gives 0.
//  - A value beyond the range (infinities included) is held to the range's
//    ends: the 32-bit limits, or lo..hi where the caller gives a range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drav {

inline constexpr double kRoundIntMin = -2147483648.0;
inline constexpr double kRoundIntMax = 2147483647.0;

// v rounded, held to lo..hi (whole numbers within the 32-bit range, lo <= hi);
// 0 for NaN (held to lo..hi when 0 lies outside it).
inline std::int32_t round_int(double v, double lo, double hi) {
    if (std::isnan(v)) return static_cast<std::int32_t>(std::clamp(0.0, lo, hi));
    return static_cast<std::int32_t>(std::clamp(std::round(v), lo, hi));
}

// v rounded and held to the 32-bit range; 0 for NaN.
inline std::int32_t round_int(double v) { return round_int(v, kRoundIntMin, kRoundIntMax); }

// The same rule for the loops over a frame's pixels: a cast of
// v + copysign(0.5, v) with no library call, so that the loops vectorise.
// Exact but for v = +-(0.5 - 2^-54), which rounds away from 0 (v + 0.5
// rounds to 1 there).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::int32_t pix_round_count(double v) {
    const double held = std::min(std::max(v + std::copysign(0.5, v), kRoundIntMin), kRoundIntMax);
    return static_cast<std::int32_t>(v == v ? held : 0.0);
}

}  // namespace drav
