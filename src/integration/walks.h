// The pixel walks: one value (sum, average or weighted average of the
// usable pixels' counts) along a straight line, an ellipse or circle, a
// large ellipse, a parabola or a hyperbola of constant 2-theta, each walked
// pixel by pixel with a midpoint algorithm.
//
// Normalisation modes: 0 the sum, 1 the average, 2 (and above) ten times
// the average weighted by arc length, 3 ten times the average weighted by
// the change of chi (or 2-theta for INTEGRATE_WALK_LINE_2THETA) from the
// stored geometry (frames/chi_geometry.h, frames/integrate_geometry.h).  Each
// point counts with the weight of the step before it and of the step after
// it.  A walk with no usable pixel gives -1.0.
//
// Positions are frame pixels, rows counted from the top.  A pixel outside
// the frame is not usable and never read; every walk ends, also for conics
// that leave the frame.  The usable-pixel test is INTEGRATE_PIXEL_ACTIVE.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "frames/fra_pixels.h"
#include "support/huge_buffer.h"

namespace drav {

class ActiveAreaTest;

// A frame's counts laid out for the walks, made once per integration while
// the active area stays as it is: tiles of 4 x 4 pixels, 64 bytes each, so a
// walk that moves across rows touches a quarter of the memory lines; an
// unusable pixel holds kUnusable.  A walk that is given tiles reads only
// them, with the same results.
class WalkTiles {
public:
    static constexpr std::int32_t kUnusable = std::numeric_limits<std::int32_t>::min();
    // Where pixel (x, y) lies in the tiles of a frame ncols wide.
    static std::int64_t tiles_across(std::int64_t ncols) { return (ncols + 3) / 4; }
    static std::int64_t tile_row_offset(std::int64_t y, std::int64_t across) {
        return (((y >> 2) * across) << 4) + ((y & 3) << 2);
    }
    static std::int64_t tile_column_offset(std::int64_t x) { return ((x >> 2) << 4) + (x & 3); }
    // Tiles of the frame with the current active area; false (and none) when
    // a usable pixel holds kUnusable itself, the walks then read the frame.
    // Laid out on threads (0 every core), the same on any number.
    bool make(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols, std::int32_t threads = 0);
    bool ready() const { return tiles_per_row_ > 0; }
    // The layout at() reads: tile (tx, ty) holds its 16 values from
    // ((ty x tiles_per_row() + tx) x 16), row by row.
    const std::int32_t* values() const { return values_.data(); }
    std::int64_t tiles_per_row() const { return tiles_per_row_; }
    // Where row y and column x of the frame begin in values(): pixel (x, y)
    // is values()[row_offset(y) + column_offset(x)] (inside the frame).
    std::int64_t row_offset(std::int64_t y) const { return row_offsets_[static_cast<std::size_t>(y)]; }
    std::int64_t column_offset(std::int64_t x) const { return column_offsets_[static_cast<std::size_t>(x)]; }
    // The count of pixel (x, y) inside the frame, or kUnusable.
    std::int32_t at(std::int64_t x, std::int64_t y) const {
        return values_.data()[static_cast<std::size_t>(tile_row_offset(y, tiles_per_row_) + tile_column_offset(x))];
    }

private:
    static bool lay_rows(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols,
                         const ActiveAreaTest& area, bool four, std::int32_t* v, std::int64_t across,
                         std::int64_t y0, std::int64_t y1);
    std::int64_t tiles_per_row_ = 0;
    HugeBuffer values_;
    std::vector<std::int64_t> row_offsets_, column_offsets_;
};

// The angle of every pixel of a frame for one geometry: chi about the beam
// (the chi geometry) or 2-theta (the 2-theta geometry), the values
// INTEGRATE_POINT_CHI and INTEGRATE_PIXEL_2THETA give.  A mode-3 walk weighs
// its steps by the change of that angle from pixel to pixel, which depends
// on the geometry alone: the map is kept from one integration to the next
// and filled again only when the geometry or the frame size changes.  It is
// laid out in tiles as WalkTiles, so that a walk finds a pixel's angle where
// it finds its count.
enum class WalkAngle { kChi, kTwoTheta };
class WalkAngleMap {
public:
    // The pixel (x, y) lies in the map.
    bool holds(std::int64_t x, std::int64_t y) const {
        return static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(ncols_) &&
               static_cast<std::uint64_t>(y) < static_cast<std::uint64_t>(nrows_);
    }
    // The map is of a frame of nrows x ncols (its tiles those of its
    // WalkTiles).
    bool of_size(std::int64_t nrows, std::int64_t ncols) const { return nrows == nrows_ && ncols == ncols_; }
    float at(std::int64_t x, std::int64_t y) const {
        return values_[static_cast<std::size_t>(WalkTiles::tile_row_offset(y, across_) + WalkTiles::tile_column_offset(x))];
    }
    // The angles in the layout of WalkTiles of the same size: pixel (x, y)
    // at its row_offset(y) + column_offset(x).
    const float* tiles() const { return values_.get(); }
    // Hold angle for a frame of nrows x ncols as the geometry stands (its
    // values in key): kept when they and the size are those of the last
    // fill, else filled on every core.  A frame beyond the frame memory's
    // size gets no map (nothing held).
    void keep(WalkAngle angle, std::vector<std::uint64_t> key, std::int32_t nrows, std::int32_t ncols);
    // The fills so far.
    std::int64_t fills() const { return fills_; }
    // Every angle held is a finite number.
    bool finite() const { return finite_; }
    void clear();

private:
    std::vector<std::uint64_t> key_;
    std::int32_t nrows_ = 0, ncols_ = 0;
    std::int64_t across_ = 0;
    std::unique_ptr<float[]> values_;
    std::size_t capacity_ = 0;
    std::int64_t fills_ = 0;
    bool finite_ = false;
};

// The kept map of an angle (process-wide; main thread).
WalkAngleMap& walk_angle_map(WalkAngle angle);
// The kept map of angle made to hold the frame of nrows x ncols for the
// current chi or 2-theta geometry.
const WalkAngleMap& walk_angles_for(WalkAngle angle, std::int32_t nrows, std::int32_t ncols);

// The frame a walk reads: its pixels through FRA_GET_PIXEL (image holds the
// pixels, the overflow table and, built once per integration, its
// OverflowIndex), its size and its pixel scale (count x scale + offset).
struct WalkFrame {
    FraImageSet image;
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    float scale = 1.0F;
    float offset = 0.0F;
    // The same frame and active area as tiles, or none.
    const WalkTiles* tiles = nullptr;
    // The kept angles of the frame's pixels for mode 3 (chi for the conic and
    // chi-line walks, 2-theta for the 2-theta line walk), or none: then each
    // angle is computed where the walk needs it, to the same value.
    const WalkAngleMap* chi = nullptr;
    const WalkAngleMap* two_theta = nullptr;
};

// Straight line from (x1, y1) to (x2, y2), both ends included.  Each count
// is trunc(raw x scale + offset) less FrameBaselineOffset, floored at 0.
float INTEGRATE_WALK_LINE_CHI(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              const WalkFrame& frame, std::int32_t mode);
float INTEGRATE_WALK_LINE_2THETA(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                 std::int32_t y2, const WalkFrame& frame, std::int32_t mode);

// Ellipse (or circle) about (h, k) with semi-axes a (x) and b (y), only the
// points whose angle about the centre (atan2(-dy, dx): 0 to the right, 90
// up) lies in lo..hi; y1, y2 are the rows of the arc's end points, which
// bound the rows walked when the window does not reach the top or bottom.
// The conic walks accumulate a group's count as trunc(raw x scale + c +
// offset) with no baseline subtraction and no floor.
float INTEGRATE_WALK_ELLIPSE(std::int32_t h, std::int32_t k, std::int32_t a, std::int32_t b,
                             float lo, float hi, std::int32_t y1, std::int32_t y2,
                             const WalkFrame& frame, std::int32_t mode);
// Several ellipses of the same semi-axes a, b about different centres
// (INTEGRATE_WALK_ELLIPSE's other arguments, one set a walk): values[i]
// is INTEGRATE_WALK_ELLIPSE of walks[i], the walks about neighbouring
// centres taken side by side in one pass where the frame has tiles.
struct EllipseWalk {
    std::int32_t h = 0, k = 0;
    float lo = 0.0F, hi = 0.0F;
    std::int32_t y1 = 0, y2 = 0;
};
inline constexpr std::size_t kEllipseGroup = 4;
void walk_ellipses(std::int32_t a, std::int32_t b, std::span<const EllipseWalk> walks,
                   const WalkFrame& frame, std::int32_t mode, std::span<float> values);
// The side of a large ellipse nearer the frame's middle column, with scaled
// real decision values; the same window, the rows always bounded by y1, y2.
float INTEGRATE_WALK_BIG_ELLIPSE(std::int32_t h, std::int32_t k, std::int32_t a, std::int32_t b,
                                 float lo, float hi, std::int32_t y1, std::int32_t y2,
                                 const WalkFrame& frame, std::int32_t mode);
// The parabola (y - k)^2 = |p| |x - h| opening towards the sign of p, rows
// y1..y2 (x1, x2 not used).
float INTEGRATE_WALK_PARABOLA(std::int32_t h, std::int32_t k, std::int32_t p, std::int32_t x1,
                              std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              const WalkFrame& frame, std::int32_t mode);
// The branch of (x/a)^2 - (y/b)^2 = 1 through the vertex (h - a, k), a
// signed, rows y1..y2 (x1, x2 not used).
float INTEGRATE_WALK_HYPERBOLA(std::int32_t h, std::int32_t k, std::int32_t a, std::int32_t b,
                               std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               const WalkFrame& frame, std::int32_t mode);

// ---- Pieces of the walks (exposed for the tests) -----------------------------------

// Called with every pixel a walk counts (tests); nullptr for none.
using WalkPixelObserver = void (*)(std::int64_t x, std::int64_t y);
void walk_set_pixel_observer(WalkPixelObserver observer);
WalkPixelObserver walk_pixel_observer();
// Whether groups of walks may use the processor's 256-bit vectors (they do
// by default where it has them; the values are the same either way): true
// when they now do.
bool walk_use_wide_lanes(bool use);

// The sums of one walk: every point adds c w and n w with the weight of the
// step before it and again with the weight of the step after it.
struct WalkSums {
    double s = 0.0;
    double w = 0.0;
    // The result for the mode: -1 when w <= 0.
    float result(std::int32_t mode) const;
};

// One side of a walk: its current step weight and the last point's values.
struct WalkSide {
    double weight = 0.5;
    double last_c = 0.0;
    double last_n = 0.0;
    // A new step of weight w: the last point takes it as its after-weight.
    // (A point with nothing counted adds zeros, which leave the sums as they
    // are: they are skipped.)
    void step(WalkSums& sums, double w) {
        weight = w;
        if (last_c != 0.0 || last_n != 0.0) {
            sums.s += last_c * w;
            sums.w += last_n * w;
        }
    }
    // A point of count c and n usable pixels, with the current weight.
    void visit(WalkSums& sums, double c, double n) {
        if (c != 0.0 || n != 0.0) {
            sums.s += c * weight;
            sums.w += n * weight;
        }
        last_c = c;
        last_n = n;
    }
};

// The line walk's count of (x, y): false when outside the frame or not
// usable.
bool INTEGRATE_WALK_ADD_PIXEL(std::int32_t x, std::int32_t y, const WalkFrame& frame,
                              double& c);
// True when (x, y) is usable and its angle about (h, k) lies in lo..hi.
bool INTEGRATE_WALK_IN_WINDOW(std::int64_t x, std::int64_t y, std::int64_t h, std::int64_t k,
                              float lo, float hi, const WalkFrame& frame);
// The left (h - x) and right (h + x) groups of an ellipse step, rows k + y
// and k - y (the second skipped when y = 0; the right group when x = 0).
void INTEGRATE_WALK_ADD_LEFT(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y,
                             float lo, float hi, const WalkFrame& frame, double& c, double& n);
void INTEGRATE_WALK_ADD_RIGHT(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y,
                              float lo, float hi, const WalkFrame& frame, double& c, double& n);
// The points (column, k + y) and (column, k - y) of a conic step that lie in
// the rows ylo..yhi and are usable (second skipped when y = 0).
void INTEGRATE_WALK_ADD_ROWS(std::int64_t column, std::int64_t k, std::int64_t y, std::int64_t ylo,
                             std::int64_t yhi, const WalkFrame& frame, double& c, double& n);

}  // namespace drav
