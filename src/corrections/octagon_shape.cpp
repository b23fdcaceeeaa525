/*
 * Works out the corner points of an octagon from its eight edge limits, and the limit an edge
 * needs to pass through a pixel. The screen version takes its corner from octagon_corner, then
 * shifts, scales and truncates it. Nothing is stored between calls, so they may come in any order.
 */
#include "corrections/octagon_shape.h"

#include <cmath>
#include <cstddef>

namespace drav {

OctagonPoint octagon_corner(const OctagonLimits& limits, std::int32_t k) {
    std::array<std::int64_t, 8> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = limits[i];
    switch (((k % 8) + 8) % 8) {
        case 0:
            return {a[0], a[1] - a[0]};
        case 1:
            return {a[1] - a[2], a[2]};
        case 2:
            return {a[3] + a[2], a[2]};
        case 3:
            return {a[4], a[4] - a[3]};
        case 4:
            return {a[4], a[5] - a[4]};
        case 5:
            return {a[5] - a[6], a[6]};
        case 6:
            return {a[6] - a[7], a[6]};
        default:
            return {a[0], a[7] + a[0]};
    }
}

ScreenPoint octagon_screen_corner(const OctagonLimits& limits, std::int32_t k, std::int32_t x0,
                                   std::int32_t y0, double m) {
    const OctagonPoint p = octagon_corner(limits, k);
    auto towards_zero = [](double v) {
        // fmin and fmax return the other argument when one is NaN, so a NaN ends as 1e9 and the
        // cast gets a value that fits 32 bits.
        return static_cast<std::int32_t>(std::trunc(std::fmax(-1e9, std::fmin(1e9, v))));
    };
    return {towards_zero((static_cast<double>(p.x) - x0) * m),
            towards_zero((static_cast<double>(p.y) - y0) * m)};
}

std::array<std::int32_t, 2> octagon_side_corners(std::int32_t e) {
    // Edge 1 gives corners 7 and 0.
    return {((e - 2) % 8 + 8) % 8, ((e - 1) % 8 + 8) % 8};
}

std::int32_t octagon_edge_value(std::int32_t e, std::int32_t x, std::int32_t y) {
    switch (e) {
        case 1:
        case 5:
            return x;
        case 3:
        case 7:
            return y;
        case 2:
        case 6:
            return x + y;
        case 4:
            return x - y;
        default:
            return y - x;
    }
}

}  // namespace drav
