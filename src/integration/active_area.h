// The active area of the frame in memory: the pixels the integrations and
// the smoothing filters may use (inside the test octagon and not masked).
//
// The load runs on the main thread; the test only reads the octagon and the
// mask, so the smoothing threads may call it while nothing loads.
#pragma once

#include <cstdint>

namespace drav {

// Make the active area of the frame in memory current: its BITMASK mask
// ("$NULL" when the item is missing; "$MASK" keeps the mask in memory; any
// other name is loaded unless it is the current slot's mask and the mask in
// memory has the frame's size; a failing load is not reported) and its
// OCTMASK octagon as the test octagon (0, 0, 0, 1023, 1023, 2046, 1023,
// 1023 when the item cannot be read).
// The load works on a copy of the header: the frame's BITMASK and OCTMASK
// stay as they are.
void INTEGRATE_LOAD_ACTIVE_AREA();

// True when the pixel (x column, y row from the top) is usable: strictly
// inside the test octagon (xmin < x < xmax, ymin < y < ymax,
// (x+y)min < x + y < (x+y)max, x - y < (x-y)max, y - x < (y-x)max) and,
// asked only then, not masked (a pixel outside the mask store is masked).
bool INTEGRATE_PIXEL_ACTIVE(std::int32_t x, std::int32_t y);

}  // namespace drav
