// The ellipse and circle walks, alone and in groups of one shape. (integration/walks.h)
#include "integration/walk_common.h"

namespace drav {

using namespace walk_detail;

namespace {

// The ellipse walk with decision values in Wide, which must hold values of
// about 8 a^2 b^2 / min(a, b) exactly.
// The groups of an ellipse step read through Pixels, in any window.
template <typename CountType>
struct GroupReader {
    using Count = CountType;
    const Pixels px;
    const float lo;
    const float hi;
    GroupReader(const WalkFrame& frame, float lo_, float hi_) : px(frame), lo(lo_), hi(hi_) {}
    // The left group (cl, nl) and the right group (cr, nr) of a step.
    WALK_INLINE void groups(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y,
                            Count& cl, Count& nl, Count& cr, Count& nr) const {
        add_left(h, k, x, y, lo, hi, px, cl, nl);
        add_right(h, k, x, y, lo, hi, px, cr, nr);
    }
    WALK_INLINE void ahead(std::int64_t, std::int64_t, std::int64_t, std::int64_t) const {}
};

// The same groups for whole counts read from tiles, with no window and no
// observer: the tiles' place held in registers, no test but the frame's
// edges and the unusable marker.
struct TileGroupReader {
    using Count = std::int64_t;
    const std::int32_t* values;
    std::int64_t per_row;
    std::uint64_t ncols;
    std::uint64_t nrows;
    explicit TileGroupReader(const WalkFrame& frame)
        : values(frame.tiles->values()),
          per_row(frame.tiles->tiles_per_row()),
          ncols(static_cast<std::uint64_t>(std::max(frame.ncols, 0))),
          nrows(static_cast<std::uint64_t>(std::max(frame.nrows, 0))) {}
    // Usable for a walk of this frame and window.
    static bool fits(const WalkFrame& frame, float lo, float hi) {
        return frame.tiles != nullptr && frame.tiles->ready() && g_observer == nullptr &&
               hi - lo >= 360.0F;
    }
    // The offset of a row in the tiles, or -1 outside the frame.
    WALK_INLINE std::int64_t row_offset(std::int64_t y) const {
        if (static_cast<std::uint64_t>(y) >= nrows) return -1;
        return WalkTiles::tile_row_offset(y, per_row);
    }
    WALK_INLINE std::int64_t column_offset(std::int64_t x) const {
        if (static_cast<std::uint64_t>(x) >= ncols) return -1;
        return WalkTiles::tile_column_offset(x);
    }
    WALK_INLINE static void add(std::int64_t row, std::int64_t column, const std::int32_t* values,
                                Count& c, Count& n) {
        if ((row | column) < 0) return;
        const std::int32_t v = values[row + column];
        const bool usable = v != WalkTiles::kUnusable;
        c += usable ? v : 0;
        n += usable ? 1 : 0;
    }
    WALK_INLINE void groups(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y,
                            Count& cl, Count& nl, Count& cr, Count& nr) const {
        cl = nl = cr = nr = 0;
        const std::int64_t below = row_offset(k + y);
        // Row k - y only when y != 0; column h + x only when x != 0.
        const std::int64_t above = y != 0 ? row_offset(k - y) : -1;
        const std::int64_t left = column_offset(h - x);
        const std::int64_t right = x != 0 ? column_offset(h + x) : -1;
        if (left >= 0) {
            add(below, left, values, cl, nl);
            add(above, left, values, cl, nl);
        }
        if (right >= 0) {
            add(below, right, values, cr, nr);
            add(above, right, values, cr, nr);
        }
    }
    // Asks for the memory of the step (x, y) (a guess of where the walk
    // will be) ahead of its reads.
    WALK_INLINE void ahead(std::int64_t h, std::int64_t k, std::int64_t x, std::int64_t y) const {
        const std::int64_t below = row_offset(k + y), above = row_offset(k - y);
        const std::int64_t left = column_offset(h - x), right = column_offset(h + x);
        if (left >= 0) {
            if (below >= 0) __builtin_prefetch(values + below + left);
            if (above >= 0) __builtin_prefetch(values + above + left);
        }
        if (right >= 0) {
            if (below >= 0) __builtin_prefetch(values + below + right);
            if (above >= 0) __builtin_prefetch(values + above + right);
        }
    }
};

// The rows an ellipse walk with window lo..hi between rows y1 and y2 may
// count: the whole frame's, bounded on the side the window does not reach.
void ellipse_rows(float lo, float hi, std::int32_t y1, std::int32_t y2, const WalkFrame& frame,
                  std::int64_t& ylo, std::int64_t& yhi) {
    ylo = 0;
    yhi = frame.nrows - 1;
    if (hi <= -270.0F || lo >= 90.0F || (lo >= -270.0F && hi <= 90.0F))
        ylo = std::max<std::int64_t>(0, std::min(y1, y2) - std::int64_t{1});
    if (hi <= -90.0F || lo >= 270.0F || (lo >= -90.0F && hi <= 270.0F))
        yhi = std::min<std::int64_t>(frame.nrows - 1, std::max(y1, y2) + std::int64_t{1});
}

// The midpoint steps of the quarter ellipse of semi-axes a, b from (a, 0)
// to (0, b), in x and y: visit() at each point, then step(w) with the
// step's weight (diagonal or 0.5); the walk ends when step gives true.
// A point where empty(x, y) holds counts nothing: a run of such points is
// stepped through without visit() and step(), then skipped(w, px, py) is
// given the run's last point (px, py) and the weight of the step after it
// ((x, y) is then the point after the run); the walk ends when it gives
// true.
template <typename Wide, typename Visit, typename Step, typename Empty, typename Skipped>
WALK_INLINE void ellipse_steps(Wide a, Wide b, double diagonal, std::int64_t& x, std::int64_t& y,
                               Visit&& visit, Step&& step, Empty&& empty, Skipped&& skipped) {
    const Wide A = a * a, B = b * b;
    Wide p = A - a * B + B / 4;
    // The midpoint choices without branches: they follow the curve, not a
    // pattern a predictor could learn, and the reads of the next points need
    // not wait for them.
    auto advance = [&]() __attribute__((always_inline)) {
        const std::int64_t d = p > 0 ? 1 : 0;
        x -= d;
        p -= (2 * B * x) & -static_cast<Wide>(d);
        y += 1;
        p += 2 * A * y + A;
        return d != 0 ? diagonal : 0.5;
    };
    // The points of one part of the curve, each moved on by next() while
    // more() holds: true when the walk ends.
    auto part = [&](auto&& next, auto&& more) __attribute__((always_inline)) {
        do {
            if (empty(x, y)) {
                std::int64_t px = x, py = y;
                double w = 0.5;
                do {
                    px = x;
                    py = y;
                    w = next();
                } while (more() && empty(x, y));
                if (skipped(w, px, py)) return true;
                continue;
            }
            visit();
            if (step(next())) return true;
        } while (more());
        return false;
    };
    if (2 * B * a > 0 && part(advance, [&] { return 2 * B * x > 2 * A * y; })) return;
    // Integer halves truncate toward zero.
    Wide p2 = ((3 * B - 3 * A) / 2 - (2 * A * y + 2 * B * x)) / 2 + p;
    auto advance2 = [&]() __attribute__((always_inline)) {
        const std::int64_t d = p2 < 0 ? 1 : 0;
        y += d;
        p2 += (2 * A * y) & -static_cast<Wide>(d);
        x -= 1;
        p2 += B - 2 * B * x;
        return d != 0 ? diagonal : 0.5;
    };
    if (x >= 0) part(advance2, [&] { return x >= 0; });
}
template <typename Wide, typename Visit, typename Step>
WALK_INLINE void ellipse_steps(Wide a, Wide b, double diagonal, std::int64_t& x, std::int64_t& y,
                               Visit&& visit, Step&& step) {
    ellipse_steps<Wide>(
        a, b, diagonal, x, y, visit, step, [](std::int64_t, std::int64_t) { return false; },
        [](double, std::int64_t, std::int64_t) { return false; });
}

// Mode 3: the references of an ellipse walk's two sides at (h -+ a, k), the
// first weights against the pixels one row up.
template <typename Side>
void ellipse_start(const WalkFrame& frame, std::int64_t h, std::int64_t k, std::int64_t a, double& left_ref,
                   Side& left, double& right_ref, Side& right) {
    left_ref = chi_at(frame, h - a, k);
    left.weight = std::fabs(left_ref - chi_at(frame, h - a, k - 1));
    right_ref = chi_at(frame, h + a, k);
    right.weight = std::fabs(right_ref - chi_at(frame, h + a, k - 1));
}

// The last kBack steps of a walk, to guess the step as far ahead: far
// enough for the memory of a large circle's points to come before the
// walk reads it, near enough for the guess to fall in the tiles it reads.
struct StepGuess {
    static constexpr std::size_t kBack = 24;
    std::array<std::int64_t, kBack> back_x, back_y;
    std::size_t visits = 0;
    StepGuess(std::int64_t x, std::int64_t y) {
        back_x.fill(x);
        back_y.fill(y);
    }
    // At the point (x, y): the guess (gx, gy).
    WALK_INLINE void next(std::int64_t x, std::int64_t y, std::int64_t& gx, std::int64_t& gy) {
        const std::size_t slot = visits++ % kBack;
        gx = 2 * x - back_x[slot];
        gy = 2 * y - back_y[slot];
        back_x[slot] = x;
        back_y[slot] = y;
    }
};

template <typename Wide, bool Half, typename Reader>
float walk_ellipse(std::int32_t h32, std::int32_t k32, std::int32_t a32, std::int32_t b32,
                   float lo, float hi, std::int32_t y1, std::int32_t y2, const WalkFrame& frame,
                   std::int32_t mode, const Reader& reader) {
    using Count = typename Reader::Count;
    const double diagonal = diagonal_weight(mode);
    const std::int64_t h = h32, k = k32;
    const Wide a = a32, b = b32;
    std::int64_t ylo = 0, yhi = 0;
    ellipse_rows(lo, hi, y1, y2, frame, ylo, yhi);

    typename Accumulation<Half>::Sums sums;
    typename Accumulation<Half>::Side left, right;
    AngleSteps<ChiAngle> left_angles(ChiAngle{&frame}), right_angles(ChiAngle{&frame});
    if constexpr (!Half) {
        if (mode == 3) {
            double left_ref = 0.0, right_ref = 0.0;
            ellipse_start(frame, h, k, a32, left_ref, left, right_ref, right);
            left_angles.start(h - a32, k, left_ref);
            right_angles.start(h + a32, k, right_ref);
        }
    }
    std::int64_t x = a32, y = 0;
    StepGuess guess(x, y);
    auto visit = [&]() __attribute__((always_inline)) {
        std::int64_t gx = 0, gy = 0;
        guess.next(x, y, gx, gy);
        reader.ahead(h, k, gx, gy);
        Count cl = 0, nl = 0, cr = 0, nr = 0;
        reader.groups(h, k, x, y, cl, nl, cr, nr);
        if constexpr (!Half) {
            if (mode == 3) {
                left_angles.visit(left, sums, cl, nl);
                right_angles.visit(right, sums, cr, nr);
                return;
            }
        }
        left.visit(sums, cl, nl);
        right.visit(sums, cr, nr);
    };
    // The step's weight on both sides; true when the walk has left the band.
    auto step = [&](double w) __attribute__((always_inline)) {
        if constexpr (!Half) {
            if (mode == 3) {
                left_angles.step(left, sums, h - x, k + y);
                right_angles.step(right, sums, h + x, k + y);
                return left_band(k, y, ylo, yhi);
            }
        }
        left.step(sums, w);
        right.step(sums, w);
        return left_band(k, y, ylo, yhi);
    };

    ellipse_steps<Wide>(a, b, diagonal, x, y, visit, step);
    return sums.result(mode);
}

// The walks of up to kEllipseGroup ellipses of the same semi-axes about
// different centres, taken in one pass: the midpoint steps depend on the
// semi-axes alone, so every walk takes the same steps, each with its own
// centre, rows, sums and angles, and ends where it would alone.  Each
// value is the one walk_ellipse gives for that walk; the reads of walks
// about neighbouring centres fall in the same tiles.
template <bool Half>
void walk_ellipse_group(std::int64_t a, std::int64_t b, std::span<const EllipseWalk> walks,
                        const WalkFrame& frame, std::int32_t mode, std::span<float> values) {
    using Wide = std::int64_t;
    using Count = TileGroupReader::Count;
    const TileGroupReader reader(frame);
    const double diagonal = diagonal_weight(mode);
    struct One {
        std::int64_t h = 0, k = 0, ylo = 0, yhi = 0;
        std::size_t column = 0, row = 0;  // its centre's in the columns and rows
        typename Accumulation<Half>::Sums sums;
        typename Accumulation<Half>::Side left, right;
        AngleSteps<ChiAngle> left_angles, right_angles;
        bool done = false;
    };
    const std::size_t n = std::min(walks.size(), kEllipseGroup);
    std::array<One, kEllipseGroup> one;
    // The centres' distinct columns and rows: a step's reads are placed once
    // for each.
    std::array<std::int64_t, kEllipseGroup> columns{}, rows{};
    std::size_t ncolumns = 0, nrows = 0;
    auto place = [](std::array<std::int64_t, kEllipseGroup>& list, std::size_t& count, std::int64_t v) {
        for (std::size_t j = 0; j < count; ++j)
            if (list[j] == v) return j;
        list[count] = v;
        return count++;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const EllipseWalk& e = walks[i];
        One& o = one[i];
        o.h = e.h;
        o.k = e.k;
        o.column = place(columns, ncolumns, o.h);
        o.row = place(rows, nrows, o.k);
        ellipse_rows(e.lo, e.hi, e.y1, e.y2, frame, o.ylo, o.yhi);
        if constexpr (!Half) {
            if (mode == 3) {
                double left_ref = 0.0, right_ref = 0.0;
                ellipse_start(frame, o.h, o.k, a, left_ref, o.left, right_ref, o.right);
                o.left_angles = o.right_angles = AngleSteps(ChiAngle{&frame});
                o.left_angles.start(o.h - a, o.k, left_ref);
                o.right_angles.start(o.h + a, o.k, right_ref);
            }
        }
    }
    std::size_t left_walks = n;
    std::int64_t x = a, y = 0;
    StepGuess guess(x, y);
    // The counts of the current point, each walk's left then right group.
    std::array<std::array<Count, 4>, kEllipseGroup> counts{};
    auto visit = [&]() __attribute__((always_inline)) {
        std::int64_t gx = 0, gy = 0;
        guess.next(x, y, gx, gy);
        for (std::size_t i = 0; i < n; ++i)
            if (!one[i].done) {
                reader.ahead(one[i].h, one[i].k, gx, gy);
                break;
            }
        // As TileGroupReader::groups: row k - y only when y != 0, column
        // h + x only when x != 0.
        std::array<std::int64_t, kEllipseGroup> below, above, left, right;
        for (std::size_t j = 0; j < nrows; ++j) {
            below[j] = reader.row_offset(rows[j] + y);
            above[j] = y != 0 ? reader.row_offset(rows[j] - y) : -1;
        }
        for (std::size_t j = 0; j < ncolumns; ++j) {
            left[j] = reader.column_offset(columns[j] - x);
            right[j] = x != 0 ? reader.column_offset(columns[j] + x) : -1;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const One& o = one[i];
            if (o.done) continue;
            Count cl = 0, nl = 0, cr = 0, nr = 0;
            const std::int64_t l = left[o.column], r = right[o.column];
            const std::int64_t down = below[o.row], up = above[o.row];
            if (l >= 0) {
                TileGroupReader::add(down, l, reader.values, cl, nl);
                TileGroupReader::add(up, l, reader.values, cl, nl);
            }
            if (r >= 0) {
                TileGroupReader::add(down, r, reader.values, cr, nr);
                TileGroupReader::add(up, r, reader.values, cr, nr);
            }
            counts[i] = {cl, nl, cr, nr};
        }
    };
    // The point's counts and the step's weight on every side, each walk's
    // sums and sides taken into registers once (in the order of a walk
    // alone: the point on the left, on the right, then the step); true
    // when every walk has ended.
    auto step = [&](double w) __attribute__((always_inline)) {
        for (std::size_t i = 0; i < n; ++i) {
            One& o = one[i];
            if (o.done) continue;
            auto sums = o.sums;
            auto left_side = o.left, right_side = o.right;
            if constexpr (!Half) {
                if (mode == 3) {
                    o.left_angles.visit(left_side, sums, counts[i][0], counts[i][1]);
                    o.right_angles.visit(right_side, sums, counts[i][2], counts[i][3]);
                    o.left_angles.step(left_side, sums, o.h - x, o.k + y);
                    o.right_angles.step(right_side, sums, o.h + x, o.k + y);
                }
            }
            if (Half || mode != 3) {
                left_side.visit(sums, counts[i][0], counts[i][1]);
                right_side.visit(sums, counts[i][2], counts[i][3]);
                left_side.step(sums, w);
                right_side.step(sums, w);
            }
            o.sums = sums;
            o.left = left_side;
            o.right = right_side;
            if (left_band(o.k, y, o.ylo, o.yhi)) {
                o.done = true;
                values[i] = o.sums.result(mode);
                --left_walks;
            }
        }
        return left_walks == 0;
    };
    auto finish = [&] {
        for (std::size_t i = 0; i < n; ++i)
            if (!one[i].done) values[i] = one[i].sums.result(mode);
    };
    // A point counts nothing when, for every walk going on, its columns or
    // its rows all lie off the frame (as the reads above take them).
    auto empty = [&](std::int64_t px, std::int64_t py) __attribute__((always_inline)) {
        for (std::size_t i = 0; i < n; ++i) {
            const One& o = one[i];
            if (o.done) continue;
            const bool column = reader.column_offset(o.h - px) >= 0 || (px != 0 && reader.column_offset(o.h + px) >= 0);
            const bool row = reader.row_offset(o.k + py) >= 0 || (py != 0 && reader.row_offset(o.k - py) >= 0);
            if (column && row) return false;
        }
        return true;
    };
    // After a run of such points, the last at (px, py) and w the weight of
    // the step after it: each walk as the run's points and steps leave it
    // (its sums as they were, nothing counted last, the step's weight),
    // ended when the run took it out of its rows.
    auto skipped = [&](double w, std::int64_t px, std::int64_t py) __attribute__((always_inline)) {
        for (std::size_t i = 0; i < n; ++i) {
            One& o = one[i];
            if (o.done) continue;
            o.left.visit(o.sums, 0, 0);
            o.right.visit(o.sums, 0, 0);
            bool angles = false;
            if constexpr (!Half) {
                if (mode == 3) {
                    o.left_angles.jump(o.h - px, o.k + py);
                    o.right_angles.jump(o.h + px, o.k + py);
                    o.left_angles.step(o.left, o.sums, o.h - x, o.k + y);
                    o.right_angles.step(o.right, o.sums, o.h + x, o.k + y);
                    angles = true;
                }
            }
            if (!angles) {
                o.left.step(o.sums, w);
                o.right.step(o.sums, w);
            }
            if (left_band(o.k, y, o.ylo, o.yhi)) {
                o.done = true;
                values[i] = o.sums.result(mode);
                --left_walks;
            }
        }
        return left_walks == 0;
    };

    ellipse_steps<Wide>(a, b, diagonal, x, y, visit, step, empty, skipped);
    finish();
}

// How the walks of a group weigh their points: halves of whole counts
// (modes 0 and 1), steps of 0.5 or a diagonal's half length (mode 2), or
// the change of chi (mode 3).
enum class GroupWeights { kHalves, kSteps, kAngles };

// A group walk's value: from the halves of its whole counts (count and
// pixels) or from its weighted sums s and w.
template <GroupWeights Weights>
float group_value(std::int64_t count, std::int64_t pixels, double s, double w, std::int32_t mode) {
    if constexpr (Weights == GroupWeights::kHalves) {
        HalfSums half;
        half.s2 = 2 * count;
        half.w2 = 2 * pixels;
        return half.result(mode);
    } else {
        WalkSums sums;
        sums.s = s;
        sums.w = w;
        return sums.result(mode);
    }
}

// Asks for the memory of the tiles at (h -+ gx, k -+ gy), a guess of where
// a group about (h, k) will be some steps ahead (kept inside the frame),
// and of the kept angles below when chi is given.
WALK_INLINE void ask_ahead(const WalkFrame& frame, std::int64_t h, std::int64_t k, std::int64_t gx, std::int64_t gy,
                           const float* chi) {
    const WalkTiles& tiles = *frame.tiles;
    const std::int32_t* v = tiles.values();
    // (The centre itself may lie off the frame: each place held to it.)
    const std::int64_t last_row = frame.nrows - 1, last_column = frame.ncols - 1;
    const std::int64_t top = tiles.row_offset(std::clamp<std::int64_t>(k - gy, 0, last_row));
    const std::int64_t bottom = tiles.row_offset(std::clamp<std::int64_t>(k + gy, 0, last_row));
    const std::int64_t left = tiles.column_offset(std::clamp<std::int64_t>(h - gx, 0, last_column));
    const std::int64_t right = tiles.column_offset(std::clamp<std::int64_t>(h + gx, 0, last_column));
    __builtin_prefetch(v + top + left);
    __builtin_prefetch(v + top + right);
    __builtin_prefetch(v + bottom + left);
    __builtin_prefetch(v + bottom + right);
    if (chi != nullptr) {
        __builtin_prefetch(chi + bottom + left);
        __builtin_prefetch(chi + bottom + right);
    }
}

// The walks of a group whose ellipses lie wholly inside the frame, with a
// pixel to spare on every side, each a whole turn over plain counts read
// from tiles (mode 3: angles from the kept map): no read can fall outside
// the frame and no walk leaves its rows before it ends, so every walk
// takes all the steps, with no test but the unusable marker.  Each walk's
// sums are the same chain of adds, in the same order, as walk_ellipse's,
// so each value is the one it gives.
template <GroupWeights Weights, std::size_t N>
void walk_inside(std::int64_t a, std::int64_t b, std::span<const EllipseWalk> walks, const WalkFrame& frame,
                 std::int32_t mode, std::span<float> values) {
    const WalkTiles& tiles = *frame.tiles;
    const std::int32_t* v = tiles.values();
    const double diagonal = diagonal_weight(mode);
    std::array<std::int64_t, N> h{}, k{};
    for (std::size_t i = 0; i < N; ++i) {
        h[i] = walks[i].h;
        k[i] = walks[i].k;
    }
    // Halves: the whole counts and pixels of every point (each point adds
    // them once with the step before it and once with the step after it).
    std::array<std::int64_t, N> count{}, pixels{};
    // Steps and angles: each walk's sums and each side's current weight.
    std::array<WalkSums, N> sums{};
    std::array<double, N> left_weight{}, right_weight{}, left_ref{}, right_ref{};
    left_weight.fill(0.5);
    right_weight.fill(0.5);
    if constexpr (Weights == GroupWeights::kAngles) {
        for (std::size_t i = 0; i < N; ++i) {
            WalkSide left, right;
            ellipse_start(frame, h[i], k[i], a, left_ref[i], left, right_ref[i], right);
            left_weight[i] = left.weight;
            right_weight[i] = right.weight;
        }
    }
    // The kept angles in the tiles' layout.
    const float* chi = Weights == GroupWeights::kAngles ? frame.chi->tiles() : nullptr;
    // Where each walk's groups of the point (px, py) lie in the tiles: its
    // rows k + py and k - py (-1: none, py = 0) and columns h - px and
    // h + px (-1: none, px = 0).
    struct Places {
        std::array<std::int64_t, N> below, above, left, right;
    };
    auto place = [&](std::int64_t px, std::int64_t py, Places& p) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < N; ++i) {
            p.below[i] = tiles.row_offset(k[i] + py);
            p.above[i] = py != 0 ? tiles.row_offset(k[i] - py) : -1;
            p.left[i] = tiles.column_offset(h[i] - px);
            p.right[i] = px != 0 ? tiles.column_offset(h[i] + px) : -1;
        }
    };
    // Walk i's left and right groups at the places p.
    auto groups = [&](std::size_t i, const Places& p, std::int64_t& c_left, std::int64_t& n_left,
                      std::int64_t& c_right, std::int64_t& n_right) __attribute__((always_inline)) {
        auto read = [v](std::int64_t offset, std::int64_t& c, std::int64_t& n) __attribute__((always_inline)) {
            const std::int32_t value = v[offset];
            const bool usable = value != WalkTiles::kUnusable;
            c += usable ? value : 0;
            n += usable ? 1 : 0;
        };
        read(p.below[i] + p.left[i], c_left, n_left);
        if (p.above[i] >= 0) read(p.above[i] + p.left[i], c_left, n_left);
        if (p.right[i] >= 0) {
            read(p.below[i] + p.right[i], c_right, n_right);
            if (p.above[i] >= 0) read(p.above[i] + p.right[i], c_right, n_right);
        }
    };
    std::int64_t x = a, y = 0;
    // The memory of the first walk's points some steps ahead asked for.
    StepGuess guess(x, y);
    auto ahead = [&]() __attribute__((always_inline)) {
        std::int64_t gx = 0, gy = 0;
        guess.next(x, y, gx, gy);
        ask_ahead(frame, h[0], k[0], gx, gy, chi);
    };
    // Halves add a point's counts once for both its steps, when it is
    // visited.  Otherwise a point is taken at the step after it: its groups
    // with the weight of the step before it (left, then right), then with
    // the weight of this step; the places of the point the step goes to
    // (where mode 3 reads its angles) are the next point's.
    Places here, there;
    place(x, y, here);
    auto visit = [&]() __attribute__((always_inline)) {
        ahead();
        if constexpr (Weights == GroupWeights::kHalves) {
            place(x, y, here);
#pragma GCC unroll 4
            for (std::size_t i = 0; i < N; ++i) {
                std::int64_t c_left = 0, n_left = 0, c_right = 0, n_right = 0;
                groups(i, here, c_left, n_left, c_right, n_right);
                count[i] += c_left + c_right;
                pixels[i] += n_left + n_right;
            }
        }
    };
    auto step = [&](double w) __attribute__((always_inline)) {
        if constexpr (Weights != GroupWeights::kHalves) {
            place(x, y, there);
#pragma GCC unroll 4
            for (std::size_t i = 0; i < N; ++i) {
                std::int64_t c_left = 0, n_left = 0, c_right = 0, n_right = 0;
                groups(i, here, c_left, n_left, c_right, n_right);
                const double cl = static_cast<double>(c_left), nl = static_cast<double>(n_left);
                const double cr = static_cast<double>(c_right), nr = static_cast<double>(n_right);
                double s = sums[i].s, sw = sums[i].w;
                // (A group with no usable pixel adds nothing.  Mode 2's
                // weights are finite, so it adds zeros, which leave the
                // sums as they are: the sums never hold -0.)
                if (Weights == GroupWeights::kSteps || n_left != 0) {
                    s += cl * left_weight[i];
                    sw += nl * left_weight[i];
                }
                if (Weights == GroupWeights::kSteps || n_right != 0) {
                    s += cr * right_weight[i];
                    sw += nr * right_weight[i];
                }
                double wl = w, wr = w;
                if constexpr (Weights == GroupWeights::kAngles) {
                    // The angles of (h -+ x, k + y), the right one read even
                    // at x = 0 (where it is the left one).
                    const double left_chi = chi[there.below[i] + there.left[i]];
                    const double right_chi =
                        chi[there.below[i] + (there.right[i] >= 0 ? there.right[i] : there.left[i])];
                    wl = std::fabs(left_chi - left_ref[i]);
                    wr = std::fabs(right_chi - right_ref[i]);
                    left_ref[i] = left_chi;
                    right_ref[i] = right_chi;
                    left_weight[i] = wl;
                    right_weight[i] = wr;
                } else {
                    left_weight[i] = right_weight[i] = w;
                }
                if (Weights == GroupWeights::kSteps || n_left != 0) {
                    s += cl * wl;
                    sw += nl * wl;
                }
                if (Weights == GroupWeights::kSteps || n_right != 0) {
                    s += cr * wr;
                    sw += nr * wr;
                }
                sums[i].s = s;
                sums[i].w = sw;
            }
            here = there;
        }
        return false;
    };
    ellipse_steps<std::int64_t>(a, b, diagonal, x, y, visit, step);
    for (std::size_t i = 0; i < N; ++i) values[i] = group_value<Weights>(count[i], pixels[i], sums[i].s, sums[i].w, mode);
}

// The walks of walk_inside about a square of centres (h, k), (h + 1, k),
// (h, k + 1), (h + 1, k + 1), as walks[0..3], side by side in the lanes of
// vectors, lane dj x 2 + di the walk of (h + di, k + dj): each
// lane's sums take the same adds of the same values in the same order as
// walk_inside's, so every value is bit for bit the same.  At a step's
// point (px, py) each of its four reads (below or above, left or right) is
// a block of 2 x 2 pixels, one per walk.  Where py = 0 (px = 0) the rows
// above (columns right) are those below (left): read, but not counted.
//
// Clipped: the walks may reach past the frame (each a whole turn over the
// frame's rows), with the values of walk_ellipse_group: a pixel off the
// frame counts nothing, a run of points off the frame for every walk is
// stepped through without reads, the pass ends once every walk has left
// the frame's rows, and in mode 3 a step's change of angle is taken only
// where a point at either end counts or its angles are all in the kept
// map (the angle of a place off the frame costs an arc tangent); a weight
// not taken is 0, with which a point that counts nothing adds zeros.
using Lanes = double __attribute__((vector_size(32)));
using LaneWide = std::int64_t __attribute__((vector_size(32)));

template <GroupWeights Weights, bool Clipped>
WALK_INLINE void walk_square(std::int64_t a, std::int64_t b, std::span<const EllipseWalk> walks,
                             const WalkFrame& frame, std::int32_t mode, std::span<float> values) {
    const WalkTiles& tiles = *frame.tiles;
    const std::int32_t* v = tiles.values();
    const std::int64_t h = walks[0].h, k = walks[0].k;
    const double diagonal = diagonal_weight(mode);
    const auto nrows = static_cast<std::uint64_t>(frame.nrows), ncols = static_cast<std::uint64_t>(frame.ncols);
    LaneWide count{}, pixels{};
    Lanes s{}, sw{};
    // Mode 2: the weight of the step before (both sides); mode 3: each
    // side's, and the angles it was taken against.
    double before = 0.5;
    Lanes left_weight{}, right_weight{}, left_ref{}, right_ref{};
    // Clipped: the point (px, py) counts nothing for any walk, its columns
    // or its rows all off the frame (as the reads take them).  The walks'
    // columns are h and h + 1 and their rows k and k + 1, each walk one of
    // the pairs: no walk has a place on the frame when no column or no row
    // has one.
    auto on_frame = [](std::int64_t centre, std::int64_t p, std::uint64_t size) __attribute__((always_inline)) {
        // centre + i -+ p within 0..size-1 for i = 0 or 1 (+ p only for p != 0).
        return static_cast<std::uint64_t>(centre - p + 1) <= size ||
               (p != 0 && static_cast<std::uint64_t>(centre + p + 1) <= size);
    };
    auto empty = [&](std::int64_t px, std::int64_t py) __attribute__((always_inline)) {
        return !on_frame(h, px, ncols) || !on_frame(k, py, nrows);
    };
    // (Clipped: walks whose first point counts nothing take their first
    // angles after the run it begins, where needed.)
    if constexpr (Weights == GroupWeights::kAngles) {
        for (std::size_t i = 0; i < 4 && !(Clipped && empty(a, 0)); ++i) {
            WalkSide left, right;
            double lr = 0.0, rr = 0.0;
            ellipse_start(frame, walks[i].h, walks[i].k, a, lr, left, rr, right);
            left_ref[i] = lr;
            right_ref[i] = rr;
            left_weight[i] = left.weight;
            right_weight[i] = right.weight;
        }
    }
    const float* chi = Weights == GroupWeights::kAngles ? frame.chi->tiles() : nullptr;
    // The rows k + j + py (below) and k + j - py (above) and the columns
    // h + j - px (left) and h + j + px (right) of the point (px, py), and
    // whether its rows above and columns right count.
    struct Places {
        std::int64_t below[2], above[2], left[2], right[2];
        std::int32_t has_above, has_right;  // -1 or 0
    };
    // (Clipped: -1 for a row or column off the frame.)
    auto row = [&](std::int64_t y) __attribute__((always_inline)) {
        if constexpr (Clipped) {
            if (static_cast<std::uint64_t>(y) >= nrows) return std::int64_t{-1};
        }
        return tiles.row_offset(y);
    };
    auto column = [&](std::int64_t x) __attribute__((always_inline)) {
        if constexpr (Clipped) {
            if (static_cast<std::uint64_t>(x) >= ncols) return std::int64_t{-1};
        }
        return tiles.column_offset(x);
    };
    auto place = [&](std::int64_t px, std::int64_t py, Places& p) __attribute__((always_inline)) {
        for (std::int64_t j = 0; j < 2; ++j) {
            p.below[j] = row(k + j + py);
            p.above[j] = row(k + j - py);
            p.left[j] = column(h + j - px);
            p.right[j] = column(h + j + px);
        }
        p.has_above = py != 0 ? -1 : 0;
        p.has_right = px != 0 ? -1 : 0;
    };
    // The usable counts of a block (others 0) and their marks (-1 usable),
    // a 64-bit lane each.
    // (Clipped: a pixel off the frame reads as unusable.)
    auto at = [v](std::int64_t r, std::int64_t c) __attribute__((always_inline)) {
        if constexpr (Clipped) {
            const bool off = (r | c) < 0;
            const std::int32_t value = v[off ? 0 : r + c];
            return off ? WalkTiles::kUnusable : value;
        }
        return v[r + c];
    };
    auto block = [&at](const std::int64_t (&rows)[2], const std::int64_t (&columns)[2], std::int64_t counts,
                       LaneWide& c, LaneWide& usable) __attribute__((always_inline)) {
        const LaneWide read{at(rows[0], columns[0]), at(rows[0], columns[1]), at(rows[1], columns[0]),
                            at(rows[1], columns[1])};
        usable = (read != WalkTiles::kUnusable) & counts;
        c = read & usable;
    };
    struct Blocks {
        LaneWide below_left, above_left, below_right, above_right;
        LaneWide n_below_left, n_above_left, n_below_right, n_above_right;
    };
    auto blocks = [&](const Places& p, Blocks& g) __attribute__((always_inline)) {
        block(p.below, p.left, -1, g.below_left, g.n_below_left);
        block(p.above, p.left, p.has_above, g.above_left, g.n_above_left);
        block(p.below, p.right, p.has_right, g.below_right, g.n_below_right);
        block(p.above, p.right, p.has_above & p.has_right, g.above_right, g.n_above_right);
    };
    // Whole numbers of magnitude below 2^51 as doubles, exactly: their bits
    // added to those of 2^52 + 2^51, less that.
    auto exact = [](const LaneWide& n, Lanes& d) __attribute__((always_inline)) {
        constexpr double kShift = 6755399441055744.0;
        d = __builtin_bit_cast(Lanes, n + __builtin_bit_cast(std::int64_t, kShift)) - kShift;
    };
    std::int64_t x = a, y = 0;
    StepGuess guess(x, y);
    auto ahead = [&]() __attribute__((always_inline)) {
        std::int64_t gx = 0, gy = 0;
        guess.next(x, y, gx, gy);
        ask_ahead(frame, h, k, gx, gy, chi);
    };
    // Halves add a point's counts once for both its steps, when it is
    // visited.  Otherwise a point's groups are read when a step reaches it
    // (cl, nl left, cr, nr right: the counts and pixels of the lanes) and
    // taken at the step after it, as in walk_inside.
    Lanes cl{}, cr{}, nl{}, nr{};
    auto reached = [&](const Places& p) __attribute__((always_inline)) {
        Blocks g;
        blocks(p, g);
        exact(g.below_left + g.above_left, cl);
        exact(g.below_right + g.above_right, cr);
        exact(-(g.n_below_left + g.n_above_left), nl);
        exact(-(g.n_below_right + g.n_above_right), nr);
    };
    if constexpr (Weights != GroupWeights::kHalves) {
        Places first;
        place(x, y, first);
        reached(first);
    }
    // Mode 3: each side's weight of the step to the places p (the point
    // (x, y)) from the last angles taken, which become p's kept angles.
    auto kept_angles = [&](const Places& p) __attribute__((always_inline)) {
        const Lanes left_chi{chi[p.below[0] + p.left[0]], chi[p.below[0] + p.left[1]], chi[p.below[1] + p.left[0]],
                             chi[p.below[1] + p.left[1]]};
        const Lanes right_chi{chi[p.below[0] + p.right[0]], chi[p.below[0] + p.right[1]],
                              chi[p.below[1] + p.right[0]], chi[p.below[1] + p.right[1]]};
        // |change|: the sign bit cleared, as fabs does.
        const LaneWide magnitude = LaneWide{} + std::numeric_limits<std::int64_t>::max();
        left_weight = __builtin_bit_cast(Lanes, __builtin_bit_cast(LaneWide, left_chi - left_ref) & magnitude);
        right_weight = __builtin_bit_cast(Lanes, __builtin_bit_cast(LaneWide, right_chi - right_ref) & magnitude);
        left_ref = left_chi;
        right_ref = right_chi;
    };
    // Clipped, mode 3: the point (ref_x, ref_y) the last angles are of (an
    // angle off the map not taken is NaN, taken when a weight needs it),
    // and whether they are all finite kept ones.
    std::int64_t ref_x = a, ref_y = 0;
    bool refs_kept = false;
    // The weights of the step from the last point (its pixels before_nl,
    // before_nr) to the places p of the point (x, y), whose pixels are in
    // nl, nr: from the kept angles in the lanes where both ends' angles are
    // kept, else each side of each walk as AngleSteps weighs it.
    auto angles_to = [&](const Places& p, const Lanes& before_nl, const Lanes& before_nr) __attribute__((always_inline)) {
        if (refs_kept && (p.below[0] | p.below[1] | p.left[0] | p.left[1] | p.right[0] | p.right[1]) >= 0) {
            kept_angles(p);
        } else {
            refs_kept = true;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto di = static_cast<std::int64_t>(i & 1), dj = static_cast<std::int64_t>(i >> 1);
                const std::int64_t below = p.below[dj];
                auto side = [&](std::int64_t column_offset, std::int64_t to_x, std::int64_t from_x, bool need,
                                double& weight, double& ref) __attribute__((always_inline)) {
                    const bool kept = (below | column_offset) >= 0;
                    const double to = kept   ? static_cast<double>(chi[below + column_offset])
                                      : need ? chi_at(frame, to_x, k + dj + y)
                                             : std::numeric_limits<double>::quiet_NaN();
                    weight = 0.0;
                    if (need) weight = std::fabs(to - (std::isnan(ref) ? chi_at(frame, from_x, k + dj + ref_y) : ref));
                    ref = to;
                    refs_kept = refs_kept && kept && std::isfinite(to);
                };
                double lw = 0.0, rw = 0.0, lr = left_ref[i], rr = right_ref[i];
                side(p.left[di], h + di - x, h + di - ref_x, before_nl[i] != 0.0 || nl[i] != 0.0, lw, lr);
                side(p.right[di], h + di + x, h + di + ref_x, before_nr[i] != 0.0 || nr[i] != 0.0, rw, rr);
                left_weight[i] = lw;
                right_weight[i] = rw;
                left_ref[i] = lr;
                right_ref[i] = rr;
            }
        }
        ref_x = x;
        ref_y = y;
    };
    // Clipped: every walk has left the frame's rows.
    auto all_left = [&] {
        const std::int64_t last = frame.nrows - 1;
        return left_band(k, y, 0, last) && left_band(k + 1, y, 0, last);
    };
    // Clipped: after such a run, its last point at (px, py) and w the weight
    // of the step from it to the point (x, y), whose counts are read.
    auto skipped = [&](double w, std::int64_t px, std::int64_t py) __attribute__((always_inline)) {
        if constexpr (Weights != GroupWeights::kHalves) {
            Places there;
            place(x, y, there);
            reached(there);
            if constexpr (Weights == GroupWeights::kSteps) {
                before = w;
            } else {
                // The run's angles were not taken: its last point's are,
                // where a weight needs them.
                left_ref = right_ref = Lanes{} + std::numeric_limits<double>::quiet_NaN();
                refs_kept = false;
                ref_x = px;
                ref_y = py;
                const Lanes none{};
                angles_to(there, none, none);
            }
        }
        return all_left();
    };
    auto visit = [&]() __attribute__((always_inline)) {
        ahead();
        if constexpr (Weights == GroupWeights::kHalves) {
            Places here;
            place(x, y, here);
            Blocks g;
            blocks(here, g);
            count += g.below_left + g.above_left + g.below_right + g.above_right;
            pixels -= g.n_below_left + g.n_above_left + g.n_below_right + g.n_above_right;
        }
    };
    auto step = [&](double w) __attribute__((always_inline)) {
        if constexpr (Weights != GroupWeights::kHalves) {
            Places there;
            place(x, y, there);
            if constexpr (Weights == GroupWeights::kSteps) {
                s += cl * before;
                sw += nl * before;
                s += cr * before;
                sw += nr * before;
                s += cl * w;
                sw += nl * w;
                s += cr * w;
                sw += nr * w;
                before = w;
            } else {
                // (walk_inside adds no group without a usable pixel; here
                // such a group adds zeros, as the kept angles are finite,
                // which leave the sums as they are.)
                s += cl * left_weight;
                sw += nl * left_weight;
                s += cr * right_weight;
                sw += nr * right_weight;
                if constexpr (Clipped) {
                    // The new point's counts first: they tell which weights
                    // are taken.
                    const Lanes point_cl = cl, point_nl = nl, point_cr = cr, point_nr = nr;
                    reached(there);
                    angles_to(there, point_nl, point_nr);
                    s += point_cl * left_weight;
                    sw += point_nl * left_weight;
                    s += point_cr * right_weight;
                    sw += point_nr * right_weight;
                    return all_left();
                }
                // The angles below the new point, left and right (the same
                // pixel where px = 0).
                kept_angles(there);
                s += cl * left_weight;
                sw += nl * left_weight;
                s += cr * right_weight;
                sw += nr * right_weight;
            }
            // (The walk's last step goes one column past its end, still
            // inside the frame unless clipped.)
            reached(there);
        }
        if constexpr (Clipped) return all_left();
        return false;
    };
    if constexpr (Clipped) {
        ellipse_steps<std::int64_t>(a, b, diagonal, x, y, visit, step, empty, skipped);
    } else {
        ellipse_steps<std::int64_t>(a, b, diagonal, x, y, visit, step);
    }
    for (std::size_t i = 0; i < 4; ++i) values[i] = group_value<Weights>(count[i], pixels[i], s[i], sw[i], mode);
}

// walk_square in the instructions of 256-bit vectors, taken where the
// processor has them (g_wide_lanes); walk_inside otherwise.
template <GroupWeights Weights, bool Clipped>
[[gnu::target("avx2")]] void walk_square_wide(std::int64_t a, std::int64_t b, std::span<const EllipseWalk> walks,
                                              const WalkFrame& frame, std::int32_t mode, std::span<float> values) {
    walk_square<Weights, Clipped>(a, b, walks, frame, mode, values);
}

// The walks of a group of whole turns inside the frame (as walk_inside
// takes them) or, four about a square of centres, also reaching past it
// (walk_square clipped); false when the group cannot go so.
bool walk_group_inside(std::int64_t a, std::int64_t b, std::span<const EllipseWalk> walks, const WalkFrame& frame,
                       std::int32_t mode, std::span<float> values) {
    if (walks.empty() || walks.size() > kEllipseGroup || a < 1 || b < 1) return false;
    if (frame.tiles == nullptr || !frame.tiles->ready() || g_observer != nullptr || !plain_counts(frame)) return false;
    const bool angles = mode == 3;
    if (angles && (frame.chi == nullptr || !frame.chi->of_size(frame.nrows, frame.ncols))) return false;
    // The steps reach columns h -+ a and rows k -+ b; a pixel to spare.
    bool inside = true;
    for (const EllipseWalk& e : walks) {
        if (e.hi - e.lo < 360.0F) return false;
        inside = inside &&
                 !(e.h - a - 1 < 0 || e.h + a + 1 >= frame.ncols || e.k - b - 1 < 0 || e.k + b + 1 >= frame.nrows);
    }
    // Four centres around a point between pixels, as a curve's circles
    // have them, go to walk_square in the order it wants, where the
    // processor has its vectors (in mode 3 while the kept angles are
    // finite).
    std::array<EllipseWalk, kEllipseGroup> square;
    std::array<std::size_t, kEllipseGroup> order{};
    bool is_square = g_wide_lanes && walks.size() == 4 && (!angles || frame.chi->finite());
    if (is_square) {
        std::int64_t h0 = walks[0].h, k0 = walks[0].k;
        for (const EllipseWalk& e : walks) {
            h0 = std::min<std::int64_t>(h0, e.h);
            k0 = std::min<std::int64_t>(k0, e.k);
        }
        std::array<bool, 4> taken{};
        for (std::size_t i = 0; i < 4 && is_square; ++i) {
            const std::int64_t di = walks[i].h - h0, dj = walks[i].k - k0;
            const std::size_t at = static_cast<std::size_t>(dj * 2 + di);
            is_square = di >= 0 && di <= 1 && dj >= 0 && dj <= 1 && !taken[at];
            if (is_square) {
                taken[at] = true;
                square[at] = walks[i];
                order[i] = at;
            }
        }
    }
    // A square whose walks reach past the frame goes clipped, where every
    // walk goes on over all the frame's rows.
    if (!inside) {
        if (!is_square) return false;
        for (const EllipseWalk& e : walks) {
            std::int64_t ylo = 0, yhi = 0;
            ellipse_rows(e.lo, e.hi, e.y1, e.y2, frame, ylo, yhi);
            if (ylo != 0 || yhi != frame.nrows - 1) return false;
        }
    }
    auto run = [&]<GroupWeights W>() {
        if (is_square) {
            std::array<float, 4> out{};
            if (inside)
                walk_square_wide<W, false>(a, b, square, frame, mode, out);
            else
                walk_square_wide<W, true>(a, b, square, frame, mode, out);
            for (std::size_t i = 0; i < 4; ++i) values[i] = out[order[i]];
            return;
        }
        switch (walks.size()) {
            case 1: walk_inside<W, 1>(a, b, walks, frame, mode, values); break;
            case 2: walk_inside<W, 2>(a, b, walks, frame, mode, values); break;
            case 3: walk_inside<W, 3>(a, b, walks, frame, mode, values); break;
            default: walk_inside<W, 4>(a, b, walks, frame, mode, values); break;
        }
    };
    if (whole_counts(frame, mode))
        run.operator()<GroupWeights::kHalves>();
    else if (angles)
        run.operator()<GroupWeights::kAngles>();
    else
        run.operator()<GroupWeights::kSteps>();
    return true;
}

}  // namespace

void walk_ellipses(std::int32_t a, std::int32_t b, std::span<const EllipseWalk> walks,
                   const WalkFrame& frame, std::int32_t mode, std::span<float> values) {
    constexpr std::int64_t kNarrow = std::int64_t{1} << 16;
    bool together = std::llabs(a) <= kNarrow && std::llabs(b) <= kNarrow && plain_counts(frame);
    for (const EllipseWalk& e : walks) together = together && TileGroupReader::fits(frame, e.lo, e.hi);
    for (std::size_t from = 0; from < walks.size(); from += kEllipseGroup) {
        const std::size_t count = std::min(kEllipseGroup, walks.size() - from);
        const auto part = walks.subspan(from, count);
        const auto out = values.subspan(from, count);
        // A walk alone wholly inside the frame also takes the inside kernel.
        if (together && walk_group_inside(a, b, part, frame, mode, out)) continue;
        if (!together || walks.size() == 1) {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = INTEGRATE_WALK_ELLIPSE(part[i].h, part[i].k, a, b, part[i].lo, part[i].hi, part[i].y1,
                                                part[i].y2, frame, mode);
        } else if (whole_counts(frame, mode)) {
            walk_ellipse_group<true>(a, b, part, frame, mode, out);
        } else {
            walk_ellipse_group<false>(a, b, part, frame, mode, out);
        }
    }
}

float INTEGRATE_WALK_ELLIPSE(std::int32_t h, std::int32_t k, std::int32_t a, std::int32_t b,
                             float lo, float hi, std::int32_t y1, std::int32_t y2,
                             const WalkFrame& frame, std::int32_t mode) {
    // Decision values grow like a^2 b: 128 bits hold them for any int32
    // semi-axes, 64 bits (exactly the same values) for semi-axes up to 2^16.
    constexpr std::int64_t kNarrow = std::int64_t{1} << 16;
    const bool narrow = std::llabs(a) <= kNarrow && std::llabs(b) <= kNarrow;
    auto walk = [&]<bool Half>(const auto& reader) {
        if (narrow)
            return walk_ellipse<std::int64_t, Half>(h, k, a, b, lo, hi, y1, y2, frame, mode, reader);
        return walk_ellipse<__int128, Half>(h, k, a, b, lo, hi, y1, y2, frame, mode, reader);
    };
    // Plain counts are whole numbers in either type, the same sums.
    if (!plain_counts(frame)) return walk.operator()<false>(GroupReader<double>(frame, lo, hi));
    const bool half = whole_counts(frame, mode);
    if (TileGroupReader::fits(frame, lo, hi)) {
        if (half) return walk.operator()<true>(TileGroupReader(frame));
        return walk.operator()<false>(TileGroupReader(frame));
    }
    if (half) return walk.operator()<true>(GroupReader<std::int64_t>(frame, lo, hi));
    return walk.operator()<false>(GroupReader<double>(frame, lo, hi));
}

}  // namespace drav
