// The rotated pixel strip: a straight band of the frame laid at any angle,
// turned into one value per pixel of length.
//
// The strip starts at the origin pixel (x0, r0) (column, image row from the
// top) and runs L pixels in the direction (sin theta, cos theta) in (column,
// row): theta = 0 runs down the rows, theta = 90 along the columns.  A pixel
// at offset (dx, dy) from the origin lies at along-position u = dx sin theta
// + dy cos theta and across-position v = dx cos theta - dy sin theta.  Point
// k (0..L) collects the cell k - 0.5 <= u <= k + 0.5 over the band -w - 0.5
// <= v <= w + 0.5.  A pixel's shadow on the axis is a trapezoid of area 1
// (half extent J, flat half-top H); pixels cut by a cell border are shared
// in proportion to the shadow's area on each side, pixels on the band's sides
// count with the part of their width (half extent F) that lies inside.
//
// Computed in double precision; the routines keep no state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "integration/walks.h"
#include "support/text.h"

namespace drav {

struct StripShape {
    std::int32_t x0 = 0;       // column of the origin
    std::int32_t r0 = 0;       // image row of the origin, from the top
    std::int32_t length = 2;   // L: the profile has L + 1 points
    std::int32_t half_width = 1;
    float theta = 0.0F;        // degrees
};

// J = F = (|cos theta| + |sin theta|) / 2, H = ||cos theta| - |sin theta|| / 2.
struct StripFootprint {
    double j = 0.5;
    double h = 0.5;
    double f = 0.5;
};
StripFootprint strip_footprint(float theta);

// The corners in frame pixels, each rounded half away from zero: 1 (x0 -
// wC, r0 + wS), 2 (x0 + LS - wC, r0 + LC + wS), 3 (x0 + LS + wC, r0 + LC -
// wS), 4 (x0 + wC, r0 - wS), with C = cos theta and S = sin theta (corner 3
// at along-position L and across-position +w).
struct StripCorners {
    std::array<std::int32_t, 4> columns{};
    std::array<std::int32_t, 4> rows{};
};
StripCorners strip_corners(const StripShape& shape);

// How the value of a pixel centred at along-position u is shared between
// the points first, first + 1, ... (count 1 to 3; the shares add up to 1).
// The cell borders are found with a margin of 0.0001, so a pixel whose
// shadow only touches a border goes wholly to one point.
struct StripShares {
    std::int32_t first = 0;
    std::int32_t count = 1;
    std::array<double, 3> share{1.0, 0.0, 0.0};
};
StripShares strip_along_shares(double u, const StripFootprint& fp);

// The part of a pixel at across-position v that lies inside the band of
// half-width w (1 inside, 0 outside).
double strip_across_share(double v, std::int32_t w, const StripFootprint& fp);

// The profile of the strip over the frame: points[k] (k = 0..L) receives
// the sum of (count x scale + offset) x share of the pixels of the strip's
// bounding box (widened by one pixel, held to the frame's NCOLS columns and
// NROWS rows); points outside the frame stay 0.  points must hold L + 1
// values, which are set to 0 first.  interrupted is asked before every
// pixel; when it answers true the profile stops with 1029.
StatusCode strip_profile(const StripShape& shape, const WalkFrame& frame, std::span<double> points,
                         const std::function<bool()>& interrupted);

}  // namespace drav
