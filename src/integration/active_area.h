// The active area of the frame in memory: the pixels the integrations and
// the smoothing filters may use (inside the test octagon and not masked).
//
// The load runs on the main thread; the test only reads the octagon and the
// mask, so the smoothing threads may call it while nothing loads.
#pragma once

#include <array>
#include <cstdint>

namespace drav {

// Make the active area of the frame in memory current.  The frame's BITMASK
// mask ("$NULL" when the item is missing) is loaded with MSK_LOAD_FILE when
// it is the current slot's mask, the slot has no mask name yet (blank) or
// the item is missing (a failing load is
// not reported; "$MASK", the mask in memory, is never loaded); a frame
// naming another mask keeps the mask in memory.  The load writes BITMASK
// and the edit octagon into the frame's header.  Then the frame's OCTMASK
// becomes the test octagon, or integrate_default_octagon without it.
void INTEGRATE_LOAD_ACTIVE_AREA();

// The smoothing filters' active area: the frame's BITMASK mask ("$NULL"
// when missing; "$MASK" keeps the mask in memory) is loaded on a copy of the
// header unless it is the slot's mask and the mask in memory has the
// frame's size, so the frame's BITMASK and OCTMASK stay; the frame's own
// OCTMASK is the test octagon (the 1024 square without it).
void integrate_load_filter_area();

// (0, 0, 0, M, M, 2M, M, M) with M = max(1023, nrows - 1, ncols - 1).
std::array<std::int32_t, 8> integrate_default_octagon(std::int32_t nrows, std::int32_t ncols);

// True when the pixel (x column, y row from the top) is usable: strictly
// inside the test octagon (xmin < x < xmax, ymin < y < ymax,
// (x+y)min < x + y < (x+y)max, x - y < (x-y)max, y - x < (y-x)max) and,
// asked only then, not masked (a pixel outside the mask store is masked).
bool INTEGRATE_PIXEL_ACTIVE(std::int32_t x, std::int32_t y);

}  // namespace drav
