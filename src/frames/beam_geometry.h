// Where the primary beam meets a frame, as the cursors and the integrations
// read it from the header alike: the beam centre and the sample-to-detector
// distance in frame pixels, carried through the frame's ZOOM.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/err.h"

namespace drav {

// The beam geometry the conic and the rotated box read alike, after CENTER
// (centre, row from the bottom) and DISTANC (distance_cm): the optional
// DETPAR added to the centre, the distance and the first angle; the centre
// row turned to count from the top; the distance in pixels D = nrows x
// FRA_DIST_TO_PIXELS(distance_cm) / 512; then centre and D carried through
// the frame's ZOOM (ZOOM_TRANSFORM).  A missing ZOOM is returned.
StatusCode cursor_beam_geometry(HeaderIn header, std::int32_t nrows,
                                std::array<float, 2>& centre, float& distance_cm,
                                float& first_angle, float& distance);

// Convert a position (x, y) and a length, in place, from unzoomed frame
// coordinates into those of a frame whose header item ZOOM is zoom (x
// origin, y origin in 1/16384 of the frame, magnification); size is the
// frame size in pixels.  A size outside 1..16384 changes nothing.
void ZOOM_TRANSFORM(std::span<float, 2> point, float& length, std::span<const float, 3> zoom,
                    std::int32_t size);

}  // namespace drav
