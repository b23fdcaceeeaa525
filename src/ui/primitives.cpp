/*
 * Draws lines and ellipses with a square, optionally dashed pen, and fills polygons, writing
 * straight into the framebuffer's bytes. The line and ellipse methods turn a shape into a sequence
 * of pen centres; path_pixel drops those in a dash gap and clips the pen square, and plot changes
 * the byte. They share phase_, the running path position, so the dash pattern carries on from one
 * stroke into the next. Under kXor the framebuffer's marks, begun in the constructor, are
 * consulted before each write. fill_polygon stands apart and uses neither pen nor marks.
 */
#include "ui/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace drav {

long long clamp_coord(long long v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// The clip rectangle is cut to the framebuffer here, which is what lets plot index a row without a
// bounds check.
PenPainter::PenPainter(Framebuffer& fb, PixelRect clip, RasterOp op, std::uint8_t value,
                       PenShape pen, std::uint8_t planes)
    : fb_(fb),
      clip_(rect_intersect(clip, fb.bounds())),
      op_(op),
      value_(value),
      planes_(planes),
      dashed_(pen.dashed) {
    // A square wider than twice the largest framebuffer covers it anyway.
    size_ = std::clamp(pen.width, 1, 2 * Framebuffer::kMaxSide + 1);
    // The division truncates towards zero, so an even pen extends one pixel further right and
    // down: size 3 covers -1..1, size 4 covers -1..2.
    lo_ = -(size_ - 1) / 2;
    // Marks are begun once per painter, not per stroke, so overlapping pen squares and crossing
    // strokes of one painter do not toggle a pixel back.
    if (op_ == RasterOp::kXor && !clip_.empty()) fb_.begin_marks();
}

void PenPainter::plot(int x, int y) {
    if (op_ == RasterOp::kXor && !fb_.mark(x, y)) return;
    std::uint8_t* p = fb_.row(y) + x;
    // With a partial plane mask the selected bits are replaced by those of value_ and the rest
    // kept: 0xF3 with planes 0x0F and value 0x05 becomes 0xF5.
    if (planes_ != 0xFF) {
        *p = static_cast<std::uint8_t>((*p & ~planes_) | (value_ & planes_));
        return;
    }
    *p = raster_apply(op_, *p, value_);
}

// index is the position along the whole path, not within one stroke; it alone decides whether the
// pen is in a dash or a gap.
void PenPainter::path_pixel(long long index, long long x, long long y) {
    if (dashed_ && index % (kDashOn + kDashOff) >= kDashOn) return;
    long long x0 = std::max<long long>(x + lo_, clip_.x);
    long long y0 = std::max<long long>(y + lo_, clip_.y);
    long long x1 = std::min<long long>(x + lo_ + size_, static_cast<long long>(clip_.x) + clip_.w);
    long long y1 = std::min<long long>(y + lo_ + size_, static_cast<long long>(clip_.y) + clip_.h);
    for (long long py = y0; py < y1; ++py)
        for (long long px = x0; px < x1; ++px) plot(static_cast<int>(px), static_cast<int>(py));
}

void PenPainter::line(long long x1, long long y1, long long x2, long long y2) {
    x1 = clamp_coord(x1);
    y1 = clamp_coord(y1);
    x2 = clamp_coord(x2);
    y2 = clamp_coord(y2);
    const long long dx = x2 - x1, dy = y2 - y1;
    const long long adx = std::llabs(dx), ady = std::llabs(dy);
    const long long n = std::max(adx, ady);
    // A line of no length draws nothing and leaves the dash phase alone.
    if (n == 0) return;
    const long long base = phase_;
    // The phase advances before the clip test, so the dashes of later strokes do not depend on
    // whether this one was visible.
    phase_ += n;
    if (clip_.empty()) return;

    const bool x_major = adx >= ady;
    const long long major0 = x_major ? x1 : y1;
    const long long minor0 = x_major ? y1 : x1;
    const long long smajor = (x_major ? dx : dy) < 0 ? -1 : 1;
    const long long sminor = (x_major ? dy : dx) < 0 ? -1 : 1;
    const long long amajor = x_major ? adx : ady;
    const long long aminor = x_major ? ady : adx;

    // Only the steps whose pen square can reach the clip rectangle along the
    // major axis.
    const long long cmin = (x_major ? clip_.x : clip_.y) - (lo_ + size_ - 1);
    // For a clip of 0..99 and a pen of size 3 (lo_ = -1), centres from -1 to 100 can touch it.
    const long long cmax = (x_major ? clip_.x + clip_.w : clip_.y + clip_.h) - 1 - lo_;
    long long ilo = 0, ihi = n - 1;
    if (smajor > 0) {
        ilo = std::max(ilo, cmin - major0);
        ihi = std::min(ihi, cmax - major0);
    } else {
        // Walking downwards swaps the limits: from 150 with cmax 100 the first useful step is 50.
        // Steps still count from the true start, so skipping keeps slope and dashes in place.
        ilo = std::max(ilo, major0 - cmax);
        ihi = std::min(ihi, major0 - cmin);
    }
    for (long long i = ilo; i <= ihi; ++i) {
        long long major = major0 + smajor * i;
        // Rounds i * aminor / amajor to the nearest integer, halves away from the start: for dx 4,
        // dy 2 the offsets are 0, 1, 1, 2. Computing it directly lets the loop begin at any step.
        // The end point is left out, so a joined line does not repeat it.
        long long minor = minor0 + sminor * ((2 * i * aminor + amajor) / (2 * amajor));
        if (x_major)
            path_pixel(base + i, major, minor);
        else
            path_pixel(base + i, minor, major);
    }
}

std::vector<PixelPoint> ellipse_path(long long cx, long long cy, long long rx, long long ry) {
    rx = std::min(std::llabs(rx), kRadiusLimit);
    ry = std::min(std::llabs(ry), kRadiusLimit);

    // First quadrant (x right, y up in the maths), from (0, ry) to (rx, 0).
    std::vector<PixelPoint> q;
    if (rx == 0 || ry == 0) {
        if (rx == 0)
            for (long long y = ry; y >= 0; --y) q.push_back({0, y});
        else
            for (long long x = 0; x <= rx; ++x) q.push_back({x, 0});
    } else {
        // Midpoint algorithm, decision values scaled by 4 to stay integral.
        const long long rx2 = rx * rx, ry2 = ry * ry;
        long long x = 0, y = ry;
        long long px = 0, py = 2 * rx2 * y;
        // Four times the ellipse equation at the midpoint (1, ry - 1/2); negative means inside, so
        // y stays. Radii 2, 2 give -12, and the quadrant becomes (0,2), (1,2), (2,1), (2,0).
        long long d = 4 * ry2 - 4 * rx2 * ry + rx2;
        while (px < py) {
            q.push_back({x, y});
            ++x;
            px += 2 * ry2;
            if (d < 0) {
                d += 4 * (px + ry2);
            } else {
                --y;
                py -= 2 * rx2;
                d += 4 * (px - py + ry2);
            }
        }
        // Past the point where the slope reaches -1, y steps every time, so the decision restarts
        // at the midpoint (x + 1/2, y - 1), again times 4.
        d = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
        while (y >= 0) {
            q.push_back({x, y});
            --y;
            py -= 2 * rx2;
            if (d > 0) {
                d += 4 * (rx2 - py);
            } else {
                ++x;
                px += 2 * ry2;
                d += 4 * (px - py + rx2);
            }
        }
    }

    // The four quadrants in drawing order, screen y downwards: from the right
    // end clockwise on the screen (down, left, up, right).
    std::vector<PixelPoint> path;
    path.reserve(q.size() * 4);
    // Quadrants share their joining points; a repeat would use up a dash position without moving
    // the pen.
    auto add = [&](long long x, long long y) {
        PixelPoint p{cx + x, cy + y};
        if (path.empty() || !(path.back() == p)) path.push_back(p);
    };
    for (auto it = q.rbegin(); it != q.rend(); ++it) add(it->x, it->y);   // (rx,0) -> (0,ry)
    for (const auto& p : q) add(-p.x, p.y);                                // (0,ry) -> (-rx,0)
    for (auto it = q.rbegin(); it != q.rend(); ++it) add(-it->x, -it->y);  // (-rx,0) -> (0,-ry)
    for (const auto& p : q) add(p.x, -p.y);                                // (0,-ry) -> (rx,0)
    // The ring is closed implicitly. The size test keeps the single point left when both radii are
    // 0.
    if (path.size() > 1 && path.back() == path.front()) path.pop_back();
    return path;
}

void PenPainter::ellipse(long long cx, long long cy, long long rx, long long ry) {
    if (clip_.empty()) return;
    cx = clamp_coord(cx);
    cy = clamp_coord(cy);
    long long ax = std::min(std::llabs(rx), kRadiusLimit);
    long long ay = std::min(std::llabs(ry), kRadiusLimit);
    // Nothing to do when the pen cannot reach the clip rectangle.
    long long reach = size_;
    if (cx + ax + reach < clip_.x || cx - ax - reach >= static_cast<long long>(clip_.x) + clip_.w ||
        cy + ay + reach < clip_.y || cy - ay - reach >= static_cast<long long>(clip_.y) + clip_.h) {
        return;
    }
    std::vector<PixelPoint> path = ellipse_path(cx, cy, ax, ay);
    for (std::size_t i = 0; i < path.size(); ++i)
        path_pixel(phase_ + static_cast<long long>(i), path[i].x, path[i].y);
    phase_ += static_cast<long long>(path.size());
}

// Even-odd fill by scan line; the last point joins back to the first. Corners (0,0), (4,0), (4,3),
// (0,3) fill columns 0..3 of rows 0..2.
void fill_polygon(Framebuffer& fb, PixelRect clip, std::span<const PixelPoint> pts, RasterOp op,
                  std::uint8_t value) {
    clip = rect_intersect(clip, fb.bounds());
    if (clip.empty() || pts.size() < 3) return;
    long long ymin = pts[0].y, ymax = pts[0].y;
    for (const auto& p : pts) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // Rows whose centres y + 0.5 lie between ymin and ymax.
    long long row0 = std::max<long long>(ymin, clip.y);
    long long row1 = std::min<long long>(ymax - 1, static_cast<long long>(clip.y) + clip.h - 1);
    std::vector<double> xs;
    const std::size_t n = pts.size();
    for (long long row = row0; row <= row1; ++row) {
        const double yc = static_cast<double>(row) + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const PixelPoint& a = pts[i];
            const PixelPoint& b = pts[(i + 1) % n];
            if (a.y == b.y) continue;
            const double ya = static_cast<double>(a.y), yb = static_cast<double>(b.y);
            // Vertices have integer y and yc ends in .5, so no scan line passes through a vertex
            // and the closed outline gives an even number of crossings.
            if (yc < std::min(ya, yb) || yc > std::max(ya, yb)) continue;
            xs.push_back(static_cast<double>(a.x) +
                         (yc - ya) * static_cast<double>(b.x - a.x) / (yb - ya));
        }
        std::sort(xs.begin(), xs.end());
        std::uint8_t* line = fb.row(static_cast<int>(row));
        // The spans between paired crossings never overlap, so each pixel gets the raster
        // operation once, which matters for kXor.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Pixels px with xs[k] <= px + 0.5 < xs[k+1].
            double first = std::ceil(xs[k] - 0.5);
            double last = std::ceil(xs[k + 1] - 0.5) - 1.0;
            first = std::max(first, static_cast<double>(clip.x));
            last = std::min(last, static_cast<double>(clip.x) + clip.w - 1);
            for (long long px = static_cast<long long>(first); px <= static_cast<long long>(last); ++px)
                line[px] = raster_apply(op, line[px], value);
        }
    }
}

}  // namespace drav
