// The active area of the frame in memory: the pixels the integrations and
// the smoothing filters may use (inside the test octagon and not masked).
//
// Stand-ins until the integrations are built: the load does nothing and
// every pixel of the frame is usable, as with the "$NULL" mask and no
// octagon.  Main thread only for the load; the test only reads.
#pragma once

#include <cstdint>

namespace drav {

// Make the active area of the frame in memory current (its pixel mask and
// its octagon).
void INTEGRATE_LOAD_ACTIVE_AREA();

// True when the pixel (x column, y row from the top) is usable.
bool INTEGRATE_PIXEL_ACTIVE(std::int32_t x, std::int32_t y);

}  // namespace drav
