// Small values and helpers that test files of several folders use alike.
#pragma once

#include <cstddef>
#include <string>

namespace drav::testing {

// One degree in radians.
inline constexpr double kDeg = 3.14159265358979323846 / 180.0;

// S blank-padded (or cut) to N characters, as a fixed-width field holds it.
inline std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

}  // namespace drav::testing
