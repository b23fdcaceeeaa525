// The program's version, as the build gives it.
#pragma once

#include <string_view>

#ifndef DRAV_PRODUCT_VERSION
#define DRAV_PRODUCT_VERSION "4.1.16"
#endif

namespace drav {

// The product version ("4.1.16"); a build may set DRAV_PRODUCT_VERSION.
inline constexpr std::string_view kProductVersion = DRAV_PRODUCT_VERSION;

}  // namespace drav
