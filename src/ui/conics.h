// Raster conics: full ellipses, elliptical arcs, parabolas and hyperbola
// branches with axes parallel to the screen axes, traced pixel by pixel with
// incremental (midpoint) passes and handed to the drawing layer in batches of
// points (v_points).
//
// Positions are integer pixels of the current viewport, x to the right and y
// downwards; u and v below are offsets from the given point in the same
// orientation.  Every routine draws in the current colour with the current
// line width and style:
//   - a line width w (1 when below 1) runs the pass w times with the size
//     offsets -(w/2) .. -(w/2) + w - 1 (concentric curves);
//   - a dashed style (anything but -1) draws two steps and leaves out two,
//     all symmetric points of one step together.
// The ellipse, parabola and hyperbola passes stop as soon as the curve has
// left the clip rectangle above and below; the parabola and hyperbola passes
// also stop once the branch has run out of the clip rectangle sideways (it
// never comes back), so every curve ends.  Points that a 16-bit coordinate
// cannot hold (32000 or more from 0 in x or y) are left out.
//
// Main thread only: the point list has no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace drav {

// ---- The point list --------------------------------------------------------

constexpr std::int32_t kConicPoints = 1000;     // points of one batch
constexpr std::int32_t kConicCoordLimit = 32000;  // |x|, |y| of a point kept
// Semi-axes of DRAW_ELLIPSE_ARC above this are not traced (the pass's
// integers would overflow); nothing on any frame comes near it.
constexpr std::int32_t kConicArcAxisLimit = 1 << 20;

struct ConicPointList {
    std::array<std::int16_t, 2 * kConicPoints> xy{};  // x, y pairs
    std::int32_t count = 0;
    // Draw the batches through the drawing mode (v_points_through_mode)
    // rather than as replacing points (v_points): set by callers that erase
    // a curve by drawing it again in XOR.
    bool through_mode = false;
    // Tests: called with every batch just before it is drawn.
    std::function<void(std::span<const std::int16_t> xy, std::int32_t n)> observer;
};

ConicPointList& conic_point_list();
void conic_point_list_reset();

// ---- The curves ----------------------------------------------------------------

// The ellipse (u/a)^2 + (v/b)^2 = 1 around (x, y).  Nothing for a or b <= 0.
void DRAW_ELLIPSE(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b);
// The points of that ellipse whose angle lies between angle1 and angle2
// (degrees; 0 straight below the centre, 90 to the right, -90 to the left,
// 180 above).
void DRAW_ELLIPSE_ARC(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b,
                      float angle1, float angle2);
// The parabola v^2 = |p| u with its vertex at (x, y), opening towards +x for
// p > 0 and towards -x for p < 0.  p = 0 is degenerate: it runs along the
// axis until it leaves the clip rectangle.
void DRAW_PARABOLA(std::int32_t x, std::int32_t y, std::int32_t p);
// The branch of (u/a)^2 - (v/b)^2 = 1 whose vertex is (x - a, y): for a > 0
// left of the centre opening towards -x, for a < 0 right of it opening
// towards +x.  a = 0: the vertical line from (x, 0) to (x, clip height)
// (V_LINE).  b = 0 is degenerate: it runs along the axis until it leaves the
// clip rectangle.
void DRAW_HYPERBOLA(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b);

// ---- The passes: one curve of the given size ------------------------------------

void DRAW_ELLIPSE_PASS(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b);
void DRAW_ARC_PASS(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b, float angle1,
                   float angle2);
void DRAW_PARABOLA_PASS(std::int32_t x, std::int32_t y, std::int32_t p);
void DRAW_HYPERBOLA_PASS(std::int32_t x, std::int32_t y, std::int32_t a, std::int32_t b);

// ---- Point appends ------------------------------------------------------------------

// (x + i, y + j), (x + i, y - j), (x - i, y + j), (x - i, y - j) without the
// copies that coincide (the "+i" pair only for i != 0, each "-j" point only
// for j != 0).
void DRAW_POINTS_SYM4(std::int32_t x, std::int32_t y, long long i, long long j);
// The "-i" half: (x - i, y + j) and, for j != 0, (x - i, y - j).
void DRAW_POINTS_SYM2(std::int32_t x, std::int32_t y, long long i, long long j);
// Append one point (left out when 32000 or more from 0 in x or y); the batch
// is drawn when fewer than 4 places remain.
void DRAW_POINT_ADD(long long x, long long y);
// Draw the buffered points and empty the list.
void DRAW_POINTS_FLUSH();
// The offsets (i, j), (-i, j), (i, -j), (-i, -j) without the coinciding
// copies, each appended at (x + du, y + dv) when DRAW_ARC_CONTAINS accepts it.
void DRAW_ARC_POINTS(std::int32_t x, std::int32_t y, long long i, long long j, float angle1,
                     float angle2);
// Whether the offset (du, dv) (dv downwards) lies between angle1 and angle2.
bool DRAW_ARC_CONTAINS(long long du, long long dv, float angle1, float angle2);

}  // namespace drav
