// Correction grids: corrections that vary slowly over the detector are
// computed on a coarse square grid of nodes around the beam centre and
// interpolated for every pixel.  Also the absorption-table builders of flat
// and cylindrical samples and a three-angle vector rotation.
//
// A grid of half size h is (2h + 1) x (2h + 1) single-precision factors,
// node (i, j) (i, j = -h..h) at element (j + h)(2h + 1) + (i + h): i counts
// grid steps along the frame's columns, j along its rows.  A value of
// kGridInvalid or more marks a node that must not be used.
//
// Every routine here is re-entrant and allocates nothing per call (the
// absorption builders only keep their cell lists), so a frame pass may call
// INTERP_BILINEAR from several threads.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

constexpr float kGridInvalid = 1.0e6F;

// Elements of a grid of half size h.
constexpr std::int64_t grid_elements(std::int32_t h) {
    return (2 * static_cast<std::int64_t>(h) + 1) * (2 * static_cast<std::int64_t>(h) + 1);
}

// The value at x, y (grid steps from the centre node): i0 = floor(x),
// j0 = floor(y), i1 = i0 + 1, j1 = j0 + 1, each index then held to -h..h;
// the fractions x - floor(x) and y - floor(y) are not held, so positions
// beyond the table take the values of its edge.  flag := -1 when any of the
// four nodes is kGridInvalid or more, else 0; the value is computed either
// way.  table holds grid_elements(h) entries (the caller's duty).
float INTERP_BILINEAR(float x, float y, std::int32_t h, std::span<const float> table,
                      std::int32_t& flag);

// The formula itself, from the fractions and the nodes T(i0, j0), T(i1, j0),
// T(i0, j1), T(i1, j1).  INTERP_BILINEAR and the frame passes use this one
// expression, so both give the same bits.
inline float interp_bilinear_values(float fx, float fy, float t00, float t10, float t01,
                                    float t11) {
    return (1.0F - fy) * ((1.0F - fx) * t00 + fx * t10) + fy * ((1.0F - fx) * t01 + fx * t11);
}

// ---- Absorption tables ---------------------------------------------------------------
//
// Both tables describe a detector standing square to the beam at distance
// `distance` pixels; node (i, j) lies (256 div h) x (i, j) pixels from the
// beam centre (j counted downward), so its diffracted direction is
// k = (D, -x, -y) / r in laboratory axes (X along the beam, Z up).  Each
// node holds 1 / max(T / T0, 1.0e-6), T the sample's transmission for that
// direction and T0 the one straight through (node (0, 0)).  At debug level 1
// or more "Absorption table:" and every row (j from -h) go to the console.
// Result -1 when an entry is 1.0e6 or more (or an argument is unusable:
// h outside 1..256, distance <= 0, a table of the wrong size), else 0.

// A flat slab of thickness t and linear absorption mu (per unit of t),
// turned by tilt degrees about the vertical axis (normal
// n = (cos tilt, sin tilt, 0)).  With the path cosines c0 = n . (1, 0, 0)
// and c1 = n . k: T = (exp(-mu t / c0) - exp(-mu t / c1)) /
// (mu t (1 / c1 - 1 / c0)), or exp(-mu t / c0) when |c0 - c1| < 0.001; a
// path cosine of 0 or less (the ray runs in or behind the slab) gives T = 0.
std::int32_t ABS_TABLE_PLATE(std::int32_t h, float distance, float tilt, float mu,
                             float thickness, std::span<float> table);

// A cylinder of radius `radius` grid units standing upright in the beam,
// linear absorption mu per grid unit: T = ABS_CYLINDER_SUM over the cells of
// its cross-section (ABS_CIRCLE_CELLS).  radius outside 0.5..64 gives -1.
std::int32_t ABS_TABLE_CYLINDER(std::int32_t h, float distance, float radius, float mu,
                                std::span<float> table);

// One cell of a circle's cross-section: the centroid of the part of the cell
// inside the circle, and that part's area.
struct AbsCell {
    float x = 0.0F;
    float y = 0.0F;
    float area = 0.0F;
};

// The cells of the unit grid (cell (a, b) covering a..a+1, b..b+1) that the
// circle of the given radius about the origin covers, with the area and
// centroid of the covered part (each cell sampled on 16 x 16 points).  count
// := the cells written.  Returns 0, or -1 when cells is too small (count is
// then the number needed) or the radius is not in 0..64.
std::int32_t ABS_CIRCLE_CELLS(float radius, std::span<AbsCell> cells, std::int32_t& count);

// The transmission of a circle of the given radius for a ray entering along
// the unit direction (1, 0) and leaving along the horizontal direction
// (kx, ky), whose length s = |(kx, ky)| is the cosine of the exit ray's
// elevation: sum over the cells of area x exp(-mu (l_in + l_out)) divided by
// the summed area, l_in the path from the circle to the cell centroid along
// the beam and l_out the path from the centroid out of the circle along the
// exit ray (the horizontal path divided by s).  An exit ray with s below
// 1.0e-6 gives 0.
double ABS_CYLINDER_SUM(std::span<const AbsCell> cells, float radius, float mu, float kx,
                        float ky);

// ---- Vector rotation -----------------------------------------------------------------

// Rotate v through the three angles alpha = angles[1], beta = angles[2],
// gamma = angles[3] (degrees; angles[0] is not used): m = cos b x + sin b y,
// n = sin b x - cos b y, o = cos g n - sin g z; out = (cos a m + sin a o,
// sin a m - cos a o, cos g z + sin g n).
void VEC_ROTATE_3(std::span<const float, 3> v, std::span<const float, 4> angles,
                  std::span<float, 3> out);

}  // namespace drav
