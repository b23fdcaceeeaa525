// The overlays of a collection's live display (the 64-pixel grid of the test
// pattern and the bar-graph profile of a DETECTOR /ADD collection) and the
// bar-graph file.
//
// The overlays are drawn in viewport coordinates of the 512 x 512 image
// window into the current viewport (the caller selects window 1) with the
// full write mask, and leave the window foreground as drawing colour.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace drav {

constexpr std::size_t kBarGraphPoints = 512;

// The bar-graph profile: entry x is the row at which the point of column x
// is drawn.  Its own record (the display may use ScratchBuffer while a
// collection runs); the collection engine fills it.
struct BarGraphProfile {
    std::array<std::int32_t, kBarGraphPoints> rows{};
};
BarGraphProfile& bar_graph_profile();
void bar_graph_profile_reset();

// Overlay colour: circles of radius 270 and 280 about (256, 255), rows
// y = 63, 127, ..., 511 and columns x = 0, 64, ..., 448 across the window,
// and the two diagonals.
void ADD_DRAW_GRID();
// Colour 16: the line (0, 63)-(511, 63); overlay colour: the point
// (x, rows[x]) of the profile for every column.
void ADD_DRAW_BARGRAPH();

}  // namespace drav
