// Installing and removing the default flood and spatial corrections, as
// CONFIGURE uses them after the frame size or the distance changed (the
// spatial ones are the SPATIAL verb's, corrections/spatial_cmd.h).
//
// The flood reset does its work in command mode; the question it asks in
// menu mode is not built yet (kNotAvailableYet, nothing changed).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "corrections/flood_table.h"
#include "corrections/spatial_cmd.h"
#include "support/err.h"

namespace drav {

// FLOOD_LOAD_TABLE: corrections/flood_table.h.

// mode 1: the flood correction becomes "LINEAR" (none), with the identity
// table of the detector type for the configured frame size; 0.  mode 0 (the
// confirmation question is not built yet): kNotAvailableYet, nothing changed.
StatusCode FLOOD_LINEAR(std::int32_t mode);

}  // namespace drav
