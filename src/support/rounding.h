// Rounding a computed value to a whole number: one rule for the whole program.
//
//  - Halves go away from zero: 2.5 -> 3, -2.5 -> -3, 0.49999999999999994 -> 0.
//  - A value that is not a number gives 0.
//  - A value beyond the range (infinities included) is held to the range's
//    ends: the 32-bit limits, or lo..hi where the caller gives a range.
//
// Corrections that rewrite a frame's counts round halves to even instead
// (round_count_even): halves away from zero add half a count for every
// exact half, a bias that sums over a frame and its averages; to even,
// halves go up as often as down.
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

// v rounded when it is a number no further than limit from 0 (limit within
// the 32-bit range), else otherwise: the "not known" value of a record
// field, where a value held to the range's ends would read as a true one.
inline std::int32_t round_int_or(double v, double limit, std::int32_t otherwise) {
    if (!(std::fabs(v) <= limit)) return otherwise;
    return round_int(v);
}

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

// v rounded to the nearest whole number, halves to the even one (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2); a value of 2^52 or more from 0 is whole already
// and comes back as it is, as do infinities and NaN.  No library call and
// no branch, so that the loops over a frame's pixels vectorise: below 2^52,
// adding 2^52 to |v| and taking it away again leaves |v| rounded in the
// processor's rounding (to nearest, ties to even).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double round_even(double v) {
    constexpr double kTwo52 = 4503599627370496.0;
    const double magnitude = std::fabs(v);
    const double rounded = (magnitude + kTwo52) - kTwo52;
    return std::copysign(magnitude < kTwo52 ? rounded : magnitude, v);
}

// The same rule for a count: held to the 32-bit range; 0 for NaN.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::int32_t round_count_even(double v) {
    const double held = std::min(std::max(v, kRoundIntMin), kRoundIntMax);
    return static_cast<std::int32_t>(v == v ? round_even(held) : 0.0);
}

}  // namespace drav
