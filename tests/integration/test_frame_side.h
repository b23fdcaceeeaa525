// The side of the square frames the integration verbs' tests load.
#pragma once

#include <cstdint>

namespace drav::test {

inline constexpr std::int32_t kSide = 512;

}  // namespace drav::test
