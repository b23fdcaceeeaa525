// The geometry of the octagonal active area: its eight limits in the order
// xmin, (x+y)min, ymin, (x-y)max, xmax, (x+y)max, ymax, (y-x)max (edges 1 to
// 8), the corners where neighbouring edges meet, and the limit an edge takes
// through a pixel.
#pragma once

#include <array>
#include <cstdint>

namespace drav {

using OctagonLimits = std::array<std::int32_t, 8>;

// A point in pixels (64 bits: limits read from a frame may be anything).
struct OctagonPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Corner k (0..7): where edge k + 1 meets edge k + 2 (edge 8 meets edge 1),
// in pixels, for example (xmin, (x+y)min - xmin) for corner 0.
OctagonPoint octagon_corner(const OctagonLimits& limits, std::int32_t k);

// The same corner on a display of origin (x0, y0) and magnification m:
// ((x - x0) m, (y - y0) m), rounded towards zero (held to +-10^9).
ScreenPoint octagon_screen_corner(const OctagonLimits& limits, std::int32_t k, std::int32_t x0,
                                   std::int32_t y0, double m);

// The two corners that end the side of edge e (1..8): corners e - 2 and
// e - 1 (mod 8).
std::array<std::int32_t, 2> octagon_side_corners(std::int32_t e);

// The limit of edge e (1..8) through pixel (x, y): edges 1 and 5 take x, 3
// and 7 take y, 2 and 6 x + y, 4 x - y, 8 y - x.
std::int32_t octagon_edge_value(std::int32_t e, std::int32_t x, std::int32_t y);

}  // namespace drav
