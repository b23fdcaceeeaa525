// What every family of pixel walks shares (walks.cpp, walk_*.cpp): the
// reading of a walk's pixels, the groups of points of one step, the
// weights of mode 3 and the bookkeeping of the row-bounded walks.  Only
// the walks' own files include it.
#pragma once


#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <span>
#include <type_traits>
#include <utility>

#include "frames/frame_image.h"
#include "frames/frame_baseline.h"
#include "integration/active_area.h"
#include "integration/bin_table.h"
#include "frames/chi_geometry.h"
#include "frames/integrate_geometry.h"
#include "support/mth.h"
#include "support/worker_pool.h"
#include "integration/walks.h"

namespace drav::walk_detail {

// The per-point pieces are inlined into the walks' loops.
#define WALK_INLINE [[gnu::always_inline]] inline

constexpr double kDiagonal = 0.7071068;

inline WalkPixelObserver g_observer = nullptr;

inline bool has_wide_lanes() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
// Groups of walks use 256-bit vectors (where the processor has them).
inline bool g_wide_lanes = has_wide_lanes();

// The weight of a step that changes both coordinates: half its length in
// mode 2 and above, 0.5 like every step in modes 0 and 1.  (Mode 3
// replaces the weights by the change of angle.)
inline double diagonal_weight(std::int32_t mode) { return mode >= 2 ? kDiagonal : 0.5; }

WALK_INLINE bool inside(std::int64_t x, std::int64_t y, const WalkFrame& f) {
    // Negative positions wrap to large unsigned values.
    return static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(std::max(f.ncols, 0)) &&
           static_cast<std::uint64_t>(y) < static_cast<std::uint64_t>(std::max(f.nrows, 0));
}

// Scale 1 and offset +0: a count and sums of counts are whole numbers
// far below 2^53, so raw x 1 + c + 0 is exactly raw + c and its truncation
// itself.
inline bool plain_counts(const WalkFrame& f) {
    return f.scale == 1.0F && f.offset == 0.0F && !std::signbit(f.offset);
}

// What one walk reads: the frame, the usable-pixel test taken at its start
// (nothing loads a mask or an octagon while a walk runs) and, for 4-byte
// pixels, the counts directly.
class Pixels {
public:
    explicit Pixels(const WalkFrame& f)
        : frame(f),
          observer(g_observer),
          scale(f.scale),
          offset(f.offset),
          plain(plain_counts(f)) {
        if (f.tiles != nullptr && f.tiles->ready()) {
            tiles_ = f.tiles;
        } else if (f.image.npixelb == 4) {
            four_ = f.image.pixels.data();
            capacity_ = static_cast<std::int64_t>(f.image.pixels.size() / 4);
        }
    }
    // True when (x, y) is usable, its count then in c (a double, or an
    // integer for the whole-count sums).
    template <typename Count>
    WALK_INLINE bool read(std::int64_t x, std::int64_t y, Count& c) const {
        if (!inside(x, y, frame)) return false;
        if (tiles_ != nullptr) {
            const std::int32_t v = tiles_->at(x, y);
            c = v;
            return v != WalkTiles::kUnusable;
        }
        if (!area_.active(x, y)) return false;
        c = raw(x, y);
        return true;
    }
    // The count of a pixel inside the frame, as FRA_GET_PIXEL reads it.
    WALK_INLINE std::int32_t raw(std::int64_t x, std::int64_t y) const {
        if (tiles_ != nullptr) return tiles_->at(x, y);
        if (four_ != nullptr) {
            const std::int64_t i = y * frame.ncols + x;
            if (i < 0 || i >= capacity_) return 0;
            std::int32_t v;
            std::memcpy(&v, four_ + i * 4, 4);
            return v;
        }
        return FRA_GET_PIXEL(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             frame.ncols, frame.image);
    }
    const WalkFrame& frame;
    const WalkPixelObserver observer;  // as it was when the walk began
    const double scale;                // the frame's pixel scale
    const double offset;
    const bool plain;  // plain_counts(frame)

private:
    ActiveAreaTest area_;
    const WalkTiles* tiles_ = nullptr;
    const std::byte* four_ = nullptr;
    std::int64_t capacity_ = 0;
};

// A conic point's count added to the group's: trunc(raw s + c + o).  Whole
// counts (Count an integer) only for plain frames.
template <typename Count>
WALK_INLINE void add_conic_point(std::int64_t x, std::int64_t y, Count raw, const Pixels& px,
                                 Count& c, Count& n) {
    if (px.observer) px.observer(x, y);
    if constexpr (std::is_integral_v<Count>)
        c += raw;
    else
        c = px.plain ? raw + c : std::trunc(raw * px.scale + c + px.offset);
    n += 1;
}

WALK_INLINE bool add_pixel(std::int64_t x, std::int64_t y, const Pixels& px, double& c) {
    c = 0.0;
    double raw = 0.0;
    if (!px.read(x, y, raw)) return false;
    if (px.observer) px.observer(x, y);
    // Negative counts (a difference of frames) are taken as they are.
    c = (px.plain ? raw : std::trunc(raw * px.scale + px.offset)) - FrameBaselineOffset;
    return true;
}

// True when (x, y) is usable (its count then in raw) and in the window.
template <typename Count>
WALK_INLINE bool in_window(std::int64_t x, std::int64_t y, std::int64_t h, std::int64_t k, float lo,
                           float hi, const Pixels& px, Count& raw) {
    if (!px.read(x, y, raw)) return false;
    // A window of a whole turn or more takes every angle: no arc tangent.
    if (hi - lo >= 360.0F) return true;
    float t = MTH_ATAN2D(static_cast<float>(k - y), static_cast<float>(x - h));
    if (t < lo) t += 360.0F;
    if (t > hi) t -= 360.0F;
    return lo <= t && t <= hi;
}

template <typename Count>
WALK_INLINE void add_left(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y, float lo,
                          float hi, const Pixels& px, Count& c, Count& n) {
    c = 0;
    n = 0;
    Count raw = 0;
    if (in_window(h - x, k + y, h, k, lo, hi, px, raw))
        add_conic_point(h - x, k + y, raw, px, c, n);
    if (y != 0 && in_window(h - x, k - y, h, k, lo, hi, px, raw))
        add_conic_point(h - x, k - y, raw, px, c, n);
}

template <typename Count>
WALK_INLINE void add_right(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y, float lo,
                           float hi, const Pixels& px, Count& c, Count& n) {
    c = 0;
    n = 0;
    if (x == 0) return;
    Count raw = 0;
    if (in_window(h + x, k + y, h, k, lo, hi, px, raw))
        add_conic_point(h + x, k + y, raw, px, c, n);
    if (y != 0 && in_window(h + x, k - y, h, k, lo, hi, px, raw))
        add_conic_point(h + x, k - y, raw, px, c, n);
}

template <typename Count>
WALK_INLINE void add_rows(std::int64_t column, std::int64_t k, std::int64_t y, std::int64_t ylo,
                          std::int64_t yhi, const Pixels& px, Count& c, Count& n) {
    c = 0;
    n = 0;
    const std::int64_t rows[2] = {k + y, k - y};
    for (int i = 0; i < (y == 0 ? 1 : 2); ++i) {
        const std::int64_t r = rows[i];
        Count raw = 0;
        if (r >= ylo && r <= yhi && px.read(column, r, raw))
            add_conic_point(column, r, raw, px, c, n);
    }
}

// The sums of a walk in modes 0 and 1 over plain counts.  Every weight is
// then 0.5, so each sum is half a sum of whole counts: kept as integers, it
// is exact in any grouping and the same as the sums of halves (whole counts
// of a walk stay far below 2^53), without a chain of floating-point adds.
struct HalfSums {
    std::int64_t s2 = 0;
    std::int64_t w2 = 0;
    float result(std::int32_t mode) const {
        WalkSums sums;
        sums.s = 0.5 * static_cast<double>(s2);
        sums.w = 0.5 * static_cast<double>(w2);
        return sums.result(mode);
    }
};

// WalkSide for HalfSums: the weights are all 0.5.
struct HalfSide {
    std::int64_t last_c = 0;
    std::int64_t last_n = 0;
    WALK_INLINE void step(HalfSums& sums, double /*w*/) {
        sums.s2 += last_c;
        sums.w2 += last_n;
    }
    WALK_INLINE void visit(HalfSums& sums, std::int64_t c, std::int64_t n) {
        sums.s2 += c;
        sums.w2 += n;
        last_c = c;
        last_n = n;
    }
};

// The sums and sides of a walk: halves of whole counts, or any weights.
template <bool Half>
struct Accumulation {
    using Sums = WalkSums;
    using Side = WalkSide;
};
template <>
struct Accumulation<true> {
    using Sums = HalfSums;
    using Side = HalfSide;
};

// True when a walk may use whole-count sums.
inline bool whole_counts(const WalkFrame& frame, std::int32_t mode) {
    return (mode == 0 || mode == 1) && plain_counts(frame);
}

// chi of a position that may lie far outside the frame: inside it from the
// frame's kept map when it has one.
WALK_INLINE double chi_at(const WalkFrame& f, std::int64_t x, std::int64_t y) {
    if (f.chi != nullptr && f.chi->holds(x, y)) return f.chi->at(x, y);
    return INTEGRATE_POINT_CHI(static_cast<float>(x), static_cast<float>(y));
}

WALK_INLINE double two_theta_at(const WalkFrame& f, std::int64_t x, std::int64_t y) {
    if (f.two_theta != nullptr && f.two_theta->holds(x, y)) return f.two_theta->at(x, y);
    return INTEGRATE_PIXEL_2THETA(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// The chi of a place, as chi_at gives it, for AngleSteps.
struct ChiAngle {
    const WalkFrame* frame = nullptr;
    WALK_INLINE double operator()(std::int64_t x, std::int64_t y) const { return chi_at(*frame, x, y); }
};

// Mode 3's weights along one side of a walk: each step weighs the change of
// the angle (angle(x, y) at its places) over it.  The weight is taken only
// when a point at either end of the step counts: a step between two points
// that count nothing adds nothing, and the angle of a place off the frame
// costs an arc tangent.  Each weight taken is the one the step has, so the
// sums are those of a walk that takes every step's, add for add.
template <typename Angle>
class AngleSteps {
public:
    AngleSteps() = default;
    explicit AngleSteps(const Angle& angle) : angle_(angle) {}
    // The first step's change is taken from the place (x, y), whose angle
    // is value; the weight before the first point is already the side's.
    void start(std::int64_t x, std::int64_t y, double value) {
        last_ = Place{x, y, value, true};
        weighed_ = true;
    }
    // A point's counts c and n, with the weight of the step before it.
    WALK_INLINE void visit(WalkSide& side, WalkSums& sums, double c, double n) {
        if (!weighed_ && (c != 0.0 || n != 0.0)) {
            side.weight = weight();
            weighed_ = true;
        }
        side.visit(sums, c, n);
    }
    // After a run of points that counted nothing, the last of them at the
    // place (x, y): the next step goes from there.
    WALK_INLINE void jump(std::int64_t x, std::int64_t y) { last_ = Place{x, y, 0.0, false}; }
    // A step to the place (x, y).
    WALK_INLINE void step(WalkSide& side, WalkSums& sums, std::int64_t x, std::int64_t y) {
        before_ = last_;
        last_ = Place{x, y, 0.0, false};
        weighed_ = side.last_c != 0.0 || side.last_n != 0.0;
        if (weighed_) side.step(sums, weight());
    }

private:
    struct Place {
        std::int64_t x = 0, y = 0;
        double value = 0.0;
        bool known = false;
    };
    WALK_INLINE double value(Place& p) {
        if (!p.known) {
            p.value = angle_(p.x, p.y);
            p.known = true;
        }
        return p.value;
    }
    // The change over the step from before_ to last_.
    WALK_INLINE double weight() {
        const double to = value(last_);
        return std::fabs(to - value(before_));
    }
    Angle angle_{};
    Place before_, last_;
    bool weighed_ = true;  // the side holds the weight of the step to last_
};

// 10^e scaling of the real decision values of the large ellipse and the
// hyperbola: e = trunc(log10(v) - 9.33193 + 1.5), 0 when negative or when
// v is not a positive finite number.
inline double decision_scale(double v) {
    if (!(v > 0.0) || !std::isfinite(v)) return 1.0;
    const double e = std::trunc(std::log10(v) - 9.33193 + 1.0 + 0.5);
    return e > 0.0 ? std::pow(10.0, e) : 1.0;
}

// Rows of a conic walk: stop once both rows of the step left the band.
inline bool left_band(std::int64_t k, std::int64_t y, std::int64_t ylo, std::int64_t yhi) {
    return k - y < ylo && k + y > yhi;
}

// The bookkeeping of the parabola and hyperbola walks: one side of
// points (column, k +- y) in the rows ylo..yhi.  The walk ends when both
// rows leave the band, or once the column has passed the frame's edge in
// the direction it moves (dir): a parabola of p = 0 or a hyperbola of b = 0
// never steps in y, and nothing beyond that edge can count.
struct RowWalk {
    Pixels px;
    const WalkFrame& frame;
    std::int32_t mode;
    std::int64_t k, ylo, yhi, dir;
    WalkSums sums;
    WalkSide side;
    AngleSteps<ChiAngle> angles;

    RowWalk(const WalkFrame& f, std::int32_t m, std::int64_t k_, std::int32_t y1, std::int32_t y2,
            std::int64_t dir_)
        : px(f),
          frame(f),
          mode(m),
          k(k_),
          ylo(std::max<std::int64_t>(0, std::min(y1, y2))),
          yhi(std::min<std::int64_t>(f.nrows - 1, std::max(y1, y2))),
          dir(dir_),
          angles(ChiAngle{&f}) {}
    // Mode 3: reference chi at the vertex, first weight against the pixel
    // one row up.
    void start(std::int64_t column) {
        if (mode != 3) return;
        const double ref = chi_at(frame, column, k);
        side.weight = std::fabs(ref - chi_at(frame, column, k - 1));
        angles.start(column, k, ref);
    }
    void visit(std::int64_t column, std::int64_t y) {
        double c = 0.0, n = 0.0;
        add_rows(column, k, y, ylo, yhi, px, c, n);
        if (mode == 3)
            angles.visit(side, sums, c, n);
        else
            side.visit(sums, c, n);
    }
    // The step's weight; true when the walk ends here.
    bool step(std::int64_t column, std::int64_t y, double w) {
        if (mode == 3)
            angles.step(side, sums, column, k + y);
        else
            side.step(sums, w);
        return left_band(k, y, ylo, yhi) || (dir > 0 ? column >= frame.ncols : column < 0);
    }
};

}  // namespace drav::walk_detail
