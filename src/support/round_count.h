// Rounding a computed count, for the loops over a frame's pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drav {

// v rounded half away from zero and held to the 32-bit range, as a cast of
// v + copysign(0.5, v): no library call, so that loops over pixels
// vectorise.  Exact but for v = +-(0.5 - 2^-54), which rounds away from 0
// (v + 0.5 rounds to 1 there).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::int32_t pix_round_count(double v) {
    return static_cast<std::int32_t>(
        std::min(std::max(v + std::copysign(0.5, v), -2147483648.0), 2147483647.0));
}

}  // namespace drav
