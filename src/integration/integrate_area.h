// The conic-region area total (INTEGRATE /AREA): the count of the usable
// pixels inside a region, a pixel cut by the region's edges counted by the
// share of its area inside.  The total is summed in 64 bits; where a 32-bit
// integer carries or shows it, it saturates (integrate_area_int32).
//
// The caller fills ConicGeometry and the chi and 2-theta geometry and makes
// the active area current first.  Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "integration/integrate_sum.h"

namespace drav {

// region.step and region.mode are not used; corner_x, corner_y are the
// region's four corner pixels.  Counts are trunc(raw x scale + offset) with
// no baseline and no floor; each pixel adds NINT(count x inside share).  The
// break check (integrate_bin_services) runs at the start of each row; a
// break returns 1029 with the part summed so far, before the readout.
// Otherwise removes the region outline, shows "Int area" in the readout
// panel and returns 0.  pixels, when given, receives the number of usable
// pixels the region takes a share of (whatever their counts).
StatusCode INTEGRATE_AREA_SUM(const ConicRegion& region, const std::array<std::int32_t, 4>& corner_x,
                              const std::array<std::int32_t, 4>& corner_y, std::int64_t& total,
                              std::int64_t* pixels = nullptr);

// The inside share of one pixel: t its 2-theta corners, t0 its own 2-theta,
// k its chi corners (cyclic order); false when the pixel is not taken.
// The share is the 2-theta share inside times the chi share inside.  A
// pixel whose chi corners spread over more than 180 straddles the +-180
// seam: its corners are joined first.  The chi share is the sum of the
// shares of the corners as they stand and one turn of 360 either way, each
// at least 0, the sum at most 1.
bool integrate_area_share(const ConicRegion& region, const std::array<float, 4>& t, float t0,
                          std::array<float, 4> k, double& share);

// total held to the 32-bit range.
std::int32_t integrate_area_int32(std::int64_t total);

}  // namespace drav
