// The chi geometry of the integrations and the conic cursor: the azimuth of
// a frame pixel about the beam centre for the stored swing and distance.
//
// Positions are frame pixels, rows counted from the top.  Main thread only:
// the geometry is process-wide.
#pragma once

#include <array>
#include <cstdint>

namespace drav {

struct ChiGeometry {
    std::int32_t beam_column = 0;  // X0, the column of the primary beam
    float centre_x = 0.0F;
    float centre_y = 0.0F;
    float distance = 0.0F;  // pixels
    float swing = 0.0F;     // folded into -180..180
    float swing_magnitude = 0.0F;
};
ChiGeometry& chi_geometry();
void chi_geometry_reset();

// Store X0, the centre and the distance, and the swing (angles[0]) folded
// into -180..180 with its absolute value.  The row y0 is not used.
void INTEGRATE_SET_CHI_GEOMETRY(std::int32_t x0, std::int32_t y0, std::array<float, 2> centre,
                                const std::array<float, 4>& angles, float distance);

// chi (degrees, -180..180) of the point (x, y): the angle of (u, y - cy),
// measured from +y towards +u, with u by |swing|: x - cx up to 0.001;
// (x - X0) cos|swing| up to 89.9 and from 90.1 below 179.999;
// -sign(swing) D between; cx - x from 179.999.
float INTEGRATE_POINT_CHI(float x, float y);
float INTEGRATE_PIXEL_CHI(std::int32_t x, std::int32_t y);

}  // namespace drav
