// Rasterisation kernels of the drawing primitives.  All coordinates are
// window pixels; every kernel takes the framebuffer, the clip rectangle, the
// raster operation and the pixel value explicitly.
//
// Pixel sets (fixed, so that drawing a shape twice in XOR mode restores the
// screen exactly):
//   - A line steps along its major axis from the first point; the pixel of
//     step i lies at the minor offset round(i * minor / major), halves
//     rounded away from the first point.  The end point is not drawn.
//   - A dashed pen draws 6 pixels and leaves 4 (kDashOn, kDashOff), counted
//     along the centre path from the first point of the primitive; the
//     pattern runs on across the segments of a polyline or rectangle and
//     around an ellipse.
//   - A pen of width w paints, at every drawn pixel (x, y) of the centre
//     path, the w x w square from (x - (w-1)/2, y - (w-1)/2).
//   - Within one primitive every pixel is changed once, however often the pen
//     passes over it (in XOR mode overlaps would otherwise cancel).
//   - An ellipse outline is the midpoint outline of the ellipse with radii rx,
//     ry around the centre, from (X-rx, Y) to (X+rx, Y) inclusive.
//   - A polygon fills the pixels whose centres lie inside it by the
//     alternate (even-odd) rule; a pixel centre on a left edge is inside, on a
//     right edge outside.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/framebuffer.h"

namespace drav {

constexpr int kDashOn = 6;
constexpr int kDashOff = 4;

// Line coordinates are held to +-kCoordLimit and ellipse radii to
// 0..kRadiusLimit, far beyond any window, so that the stepping arithmetic
// stays exact.
constexpr long long kCoordLimit = 1LL << 27;
constexpr long long kRadiusLimit = 16383;

struct PixelPoint {
    long long x = 0;
    long long y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PenShape {
    bool dashed = false;
    int width = 1;  // values below 1 count as 1
};

long long clamp_coord(long long v);

// Paints one primitive (a line, polyline, rectangle or ellipse) with a pen.
// Construct one per primitive: the dash phase and the once-per-pixel marks
// belong to the primitive.
class PenPainter {
public:
    // planes other than 0xFF: every pixel the pen covers takes value's bits
    // in planes and keeps its own elsewhere (op is not used).
    PenPainter(Framebuffer& fb, PixelRect clip, RasterOp op, std::uint8_t value, PenShape pen,
               std::uint8_t planes = 0xFF);

    // The line from (x1, y1) to (x2, y2) without its end point.
    void line(long long x1, long long y1, long long x2, long long y2);
    // The outline of the ellipse around (cx, cy) with radii rx, ry.
    void ellipse(long long cx, long long cy, long long rx, long long ry);
    // One pen footprint at (x, y), clipped (with a one-pixel pen: one pixel).
    void point(long long x, long long y) { path_pixel(0, x, y); }

private:
    void path_pixel(long long index, long long x, long long y);
    void plot(int x, int y);

    Framebuffer& fb_;
    PixelRect clip_;
    RasterOp op_;
    std::uint8_t value_;
    std::uint8_t planes_;
    bool dashed_;
    int lo_;  // brush offset of the square's first row and column
    int size_;
    long long phase_ = 0;
};

// The midpoint outline of an ellipse as one closed path in drawing order
// (starting at (cx + rx, cy)), without repeated points.  Radii are taken by
// absolute value and held to kRadiusLimit.
std::vector<PixelPoint> ellipse_path(long long cx, long long cy, long long rx, long long ry);

// Fill the polygon through pts (closed from the last point back to the first)
// by the alternate rule.
void fill_polygon(Framebuffer& fb, PixelRect clip, std::span<const PixelPoint> pts, RasterOp op,
                  std::uint8_t value);

}  // namespace drav
