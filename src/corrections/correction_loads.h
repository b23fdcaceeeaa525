// Installing and removing the default flood and spatial corrections, as
// CONFIGURE uses them after the frame size or the distance changed (the
// spatial ones are the SPATIAL verb's, corrections/spatial_cmd.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "corrections/flood_cmd.h"
#include "corrections/flood_table.h"
#include "corrections/spatial_cmd.h"
#include "support/err.h"

namespace drav {

// FLOOD_LOAD_TABLE: corrections/flood_table.h; FLOOD_LINEAR:
// corrections/flood_cmd.h.

}  // namespace drav
