// Rounding a computed count, for the loops over a frame's pixels.
#pragma once

#include <cstdint>

namespace drav {

// v rounded half away from zero and held to the 32-bit range (NaN gives 0),
// without a library call and in 32-bit integers once held, so that loops
// over pixels vectorise (v - trunc(v) is exact).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::int32_t pix_round_count(double v) {
    v = v == v ? v : 0.0;
    v = v < -2147483648.0 ? -2147483648.0 : v;
    v = v > 2147483647.0 ? 2147483647.0 : v;
    const auto t = static_cast<std::int32_t>(v);
    const double r = v - static_cast<double>(t);
    return t + (r >= 0.5 ? 1 : 0) - (r <= -0.5 ? 1 : 0);
}

}  // namespace drav
