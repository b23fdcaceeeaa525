// Installing and removing the default flood and spatial corrections, as
// CONFIGURE uses them after the frame size or the distance changed.
//
// The spatial load is a placeholder until the spatial correction is built:
// it installs nothing and returns kNotAvailableYet, so that the caller falls
// back to the linear correction.  The linear resets do their
// work in command mode; the question they ask in menu mode is not built yet
// (kNotAvailableYet, nothing changed).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "corrections/flood_table.h"
#include "support/err.h"

namespace drav {

// FLOOD_LOAD_TABLE: corrections/flood_table.h.
// Install the default spatial correction without prompting and build its
// tables.  Placeholder: kNotAvailableYet.
StatusCode SPATIAL_LOAD_TABLE(std::int32_t mode);

// mode 1: the flood correction becomes "LINEAR" (none), with the identity
// table of the detector type for the configured frame size; 0.  mode 0 (the
// confirmation question is not built yet): kNotAvailableYet, nothing changed.
StatusCode FLOOD_LINEAR(std::int32_t mode);
// mode 1: the spatial correction becomes "LINEAR" (none); 0.  mode 0:
// kNotAvailableYet, nothing changed.
StatusCode SPATIAL_LINEAR(std::int32_t mode);

}  // namespace drav
