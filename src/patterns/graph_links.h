// The annotation command POSTER, which the GRAPH menu leads to.  Until its
// module is built it answers kNotAvailableYet and does nothing.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

// POSTER: annotate the displayed graph or frame.
StatusCode POSTER_MENU(std::int32_t command_mode);

}  // namespace drav
