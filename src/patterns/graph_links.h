// The 1-D pattern commands that the GRAPH menu leads to: the annotation
// command POSTER and the curve writer of the integration commands.  Until
// their modules are built each answers kNotAvailableYet and does nothing.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

// POSTER: annotate the displayed graph or frame.
StatusCode POSTER_MENU(std::int32_t command_mode);
// The curve writer: write the current curve to a 1-D file.
StatusCode INTEGRATE_WRITE(std::int32_t command_mode);

}  // namespace drav
