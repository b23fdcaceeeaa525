// Unwarping a frame through the spatial correction.
//
// Single precision throughout the per-pixel work, with no contraction of
// multiplies and adds, so every build gives the same shares.
#include "corrections/spa_unwarp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/rounding.h"
#include "support/worker_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace drav {

namespace {

constexpr float kFlat = 0.00001F;
constexpr std::int64_t kCountMax = std::numeric_limits<std::int32_t>::max();

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

float distance(SpaPoint p, SpaPoint q) {
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The foot of the perpendicular from p onto the line through b and c.
SpaPoint foot(SpaPoint p, SpaPoint b, SpaPoint c) {
    const float dx = c.x - b.x;
    const float dy = c.y - b.y;
    const float t = ((p.x - b.x) * dx + (p.y - b.y) * dy) / (dx * dx + dy * dy);
    return {b.x + t * dx, b.y + t * dy};
}

float clamp01(float v) { return v < 0.0F ? 0.0F : (v > 1.0F ? 1.0F : v); }

// Where a frame pixel's counts go: the first output pixel (x + dx, y + dy)
// of its 3 x 3 block, which of the nine area fractions are not 0 (bits 0-8,
// in the order of spa_unwarp_shares) and flags.  The fractions themselves
// follow, row by row, in CornerGrid::fractions.
struct PixelPlace {
    std::uint16_t bits = 0;
    std::int16_t dx = 0;
    std::int16_t dy = 0;
};
constexpr std::uint16_t kPlaceMask = 0x1FF;
constexpr std::uint16_t kPlaceUsed = 1U << 9;  // the pixel deposits
constexpr std::uint16_t kPlaceFar = 1U << 10;  // offsets beyond 16 bits: worked out each time
// The four nonzero fractions of a 2 x 2 square inside the frame; (dx, dy)
// lead to the square's top left, not to the block's.
constexpr std::uint16_t kPlaceSquare = 1U << 11;

// The corner positions of every frame row: row j (0..N) holds the N + 1
// corrected positions of (m - 0.5, j - 0.5).  They depend only on the
// forward tables, the table size and the view, so the last set is kept.
struct CornerGrid {
    bool valid = false;
    bool built = false;
    std::int32_t size = 0;
    std::array<float, 3> view{};
    SpaTable forward_x{};
    SpaTable forward_y{};
    std::vector<float> x;
    std::vector<float> y;
    // Per frame pixel what the counts do not change (see PixelGeometry),
    // made on the first unwarp through these corners.
    bool geometry_made = false;
    std::vector<PixelPlace> places;
    std::vector<std::vector<float>> fractions;  // per frame row, the nonzero ones in order
    std::vector<std::int32_t> reach;  // per frame row, the last output row it reaches; -1 none
    std::vector<std::vector<std::int32_t>> blocks;  // the bands' blocks, kept for their memory
    // The output rows each of band_ranges_for bands reaches (first, count).
    std::int32_t band_ranges_for = 0;
    std::vector<std::array<std::int32_t, 2>> band_ranges;
};

CornerGrid& corner_cache() {
    static CornerGrid grid;
    return grid;
}

CornerGrid& corners_for(std::int32_t n, const std::array<float, 3>& view) {
    CornerGrid& g = corner_cache();
    const SpatialCorrectionTables& t = spa_tables();
    const bool same = g.valid && g.size == n && g.built == t.built &&
                      std::memcmp(g.view.data(), view.data(), sizeof view) == 0 &&
                      (!t.built || (std::memcmp(g.forward_x.data(), t.forward_x.data(),
                                                sizeof(SpaTable)) == 0 &&
                                    std::memcmp(g.forward_y.data(), t.forward_y.data(),
                                                sizeof(SpaTable)) == 0));
    if (same) return g;
    const std::int64_t w = n + 1;
    g.x.assign(uz(w * w), 0.0F);
    g.y.assign(uz(w * w), 0.0F);
    for (std::int64_t j = 0; j < w; ++j) {
        StatusCode status = 0;
        SPA_MAP_ROW(-0.5F, static_cast<float>(j) - 0.5F, 1.0F, 1.0F, n + 1, 1, view,
                    std::span<float>(g.x).subspan(uz(j * w), uz(w)),
                    std::span<float>(g.y).subspan(uz(j * w), uz(w)), status);
    }
    g.geometry_made = false;  // places and fractions are remade in the memory they hold
    g.band_ranges_for = 0;
    g.valid = true;
    g.built = t.built;
    g.size = n;
    g.view = view;
    g.forward_x = t.forward_x;
    g.forward_y = t.forward_y;
    return g;
}

// The nearest share of a c x f (from 0 to below 2^31 x 5), halves to the
// even one: halves rounded one way would add (or take) half a count for
// every exact half, a bias that sums over the frame.
std::int64_t nearest_share(double v) { return static_cast<std::int64_t>(round_even(v)); }

// While the shares (summing to sum) are above c, the piece with the smallest
// c x f - n among those with a share and not yet reduced gives one back, the
// first among equals.  Rounding gives a piece at most half a count more than
// its c x f, so one from each piece takes back all it added where the
// fractions sum to 1 at most (the piece reduced then has the largest rest
// and would not be chosen again); where they sum to more, what the
// fractions themselves add stays.  Pieces 0..count-1 of cf and n.
void take_back_surplus(std::int32_t c, std::span<const double> cf, std::span<std::int64_t> n,
                       std::int64_t sum) {
    std::uint32_t reduced = 0;
    while (sum > c) {
        std::size_t best = n.size();
        for (std::size_t i = 0; i < n.size(); ++i) {
            if (n[i] <= 0 || ((reduced >> i) & 1U) != 0) continue;
            if (best == n.size() || cf[i] - static_cast<double>(n[i]) <
                                        cf[best] - static_cast<double>(n[best])) {
                best = i;
            }
        }
        if (best == n.size()) return;
        --n[best];
        reduced |= 1U << best;
        --sum;
    }
}

// While the shares (summing to sum) are below c, one more to the piece with
// the largest c x f - n, the first among equals.  After the first nine, any
// nine in a row give each piece one (the remainders start within one of
// each other), so whole rounds are handed out at once.
void hand_out_deficit(std::int32_t c, const std::array<double, 9>& cf,
                      std::span<std::int64_t, 9> shares, std::int64_t sum) {
    std::array<double, 9> rest;  // c x f - n of each piece
    for (std::size_t i = 0; i < 9; ++i) rest[i] = cf[i] - static_cast<double>(shares[i]);
    std::int64_t steps = 0;
    while (sum < c) {
        if (steps >= 9 && c - sum >= 9) {
            const std::int64_t rounds = (c - sum) / 9;
            for (std::size_t i = 0; i < 9; ++i) {
                shares[i] += rounds;
                rest[i] = cf[i] - static_cast<double>(shares[i]);
            }
            sum += rounds * 9;
            continue;
        }
        std::size_t best = 0;
        for (std::size_t i = 1; i < 9; ++i) {
            if (rest[i] > rest[best]) best = i;
        }
        ++shares[best];
        rest[best] = cf[best] - static_cast<double>(shares[best]);
        ++sum;
        ++steps;
    }
}

// The pieces (0..8) of every 9-bit fraction mask, in order.
struct PieceList {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 9> piece{};
    std::uint8_t first_absent = 9;  // the first piece not in the list; 9 none
    // Bit j set when a piece not in the list comes before listed piece j.
    std::uint16_t absent_before = 0;
};
constexpr std::array<PieceList, 512> kPieceLists = [] {
    std::array<PieceList, 512> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        for (std::uint8_t k = 0; k < 9; ++k) {
            if ((i >> k) & 1U) {
                if (t[i].first_absent < k) {
                    t[i].absent_before = static_cast<std::uint16_t>(t[i].absent_before |
                                                                    (1U << t[i].count));
                }
                t[i].piece[t[i].count++] = k;
            } else if (t[i].first_absent == 9) {
                t[i].first_absent = k;
            }
        }
    }
    return t;
}();

// Below this count, c x f of a fraction under 5 and the sum of four
// nearest shares stay below 2^31, and c x f splits exactly, in single
// precision, into its nearest whole number and the rest.
constexpr std::int32_t kQuickCount = 1 << 26;

// The shares of spa_unwarp_shares for a count c (0 < c < kQuickCount) over
// four nonzero fractions f (the listed pieces of a mask; the other five
// pieces have c x f - n = 0 and no share) while the deficit rule stays
// among the four: a deficit of at most 4 whose every step takes a piece
// with c x f - n above 0, or 0 with no unlisted piece before it.
// Otherwise false.  A surplus is taken back among the four alone.
//
// x = c x f is a float; its nearest whole number n (halves to even: the
// conversion rounds as round_even does) and x - n are exact, so rests and
// comparisons agree with the general rule's in double.  With at most 4
// missing, the deficit rule gives one more to each of the d pieces first
// in the order of larger c x f - n, then lower index: a piece given one
// falls to -0.5 or below, under every piece not yet given one.
#if defined(__SSE2__)
struct Shares4 {
    __m128i n;
    std::int32_t sum;
};

// Each lane's place (0..3) in the order of larger key first, lower lane
// first among equals.  Rotated by k, lane j holds lane (j + k) mod 4, which
// comes before lane j when its key is larger, or equal and it is the lower
// lane (the lanes that wrapped round).
__m128i order_of_four(__m128 key) {
    const auto before = [&key](__m128 other, __m128 wrapped) {
        return _mm_castps_si128(_mm_or_ps(_mm_and_ps(wrapped, _mm_cmpge_ps(other, key)),
                                          _mm_andnot_ps(wrapped, _mm_cmpgt_ps(other, key))));
    };
    __m128i rank = _mm_setzero_si128();
    rank = _mm_sub_epi32(rank, before(_mm_shuffle_ps(key, key, _MM_SHUFFLE(0, 3, 2, 1)),
                                      _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0))));
    rank = _mm_sub_epi32(rank, before(_mm_shuffle_ps(key, key, _MM_SHUFFLE(1, 0, 3, 2)),
                                      _mm_castsi128_ps(_mm_set_epi32(-1, -1, 0, 0))));
    rank = _mm_sub_epi32(rank, before(_mm_shuffle_ps(key, key, _MM_SHUFFLE(2, 1, 0, 3)),
                                      _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, 0))));
    return rank;
}

// A deficit d of 1 to 4: one more to each of the first d pieces in the
// order of larger rest; false where the general rule would go beyond them.
bool hand_out_four(std::int32_t deficit, __m128 rest, std::uint32_t absent_before,
                   __m128i& n) {
    const __m128 none = _mm_setzero_ps();
    const __m128i chosen = _mm_cmplt_epi32(order_of_four(rest), _mm_set1_epi32(deficit));
    const __m128 taken = _mm_castsi128_ps(chosen);
    const auto below = static_cast<std::uint32_t>(
        _mm_movemask_ps(_mm_and_ps(taken, _mm_cmplt_ps(rest, none))));
    const auto zero = static_cast<std::uint32_t>(
        _mm_movemask_ps(_mm_and_ps(taken, _mm_cmpeq_ps(rest, none))));
    if ((below | (zero & absent_before)) != 0) return false;
    n = _mm_sub_epi32(n, chosen);
    return true;
}

// A surplus s: one back from each of the first s pieces with a share in the
// order of smaller rest (take_back_surplus, each piece at most once).
void take_back_four(std::int32_t surplus, __m128 rest, __m128i& n) {
    const __m128i holds = _mm_cmpgt_epi32(n, _mm_setzero_si128());
    // Pieces without a share come last.
    const __m128 key = _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(holds), _mm_sub_ps(_mm_setzero_ps(), rest)),
                                 _mm_andnot_ps(_mm_castsi128_ps(holds),
                                               _mm_set1_ps(-std::numeric_limits<float>::infinity())));
    const __m128i chosen = _mm_and_si128(
        holds, _mm_cmplt_epi32(order_of_four(key), _mm_set1_epi32(std::min(surplus, 4))));
    n = _mm_add_epi32(n, chosen);
}

// The four nearest shares, halves to even, and their rests c x f - n.
inline __m128i nearest_four(__m128 x, __m128& rest) {
    const __m128i n = _mm_cvtps_epi32(x);
    rest = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
    return n;
}

inline std::int32_t sum_of_four(__m128i n) {
    __m128i s = _mm_add_epi32(n, _mm_shuffle_epi32(n, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

inline bool quick_shares4(std::int32_t c, const float* f, std::uint32_t absent_before,
                          Shares4& out) {
    const __m128 x = _mm_mul_ps(_mm_set1_ps(static_cast<float>(c)), _mm_loadu_ps(f));
    __m128 rest;
    __m128i n = nearest_four(x, rest);
    const std::int32_t sum = sum_of_four(n);
    const std::int32_t deficit = c - sum;
    if (deficit > 0 && (deficit > 4 || !hand_out_four(deficit, rest, absent_before, n))) {
        return false;
    }
    if (deficit < 0) take_back_four(-deficit, rest, n);
    out.n = n;
    out.sum = deficit < 0 ? sum_of_four(n) : c;
    return true;
}
#endif

#if defined(__SSE2__)
// Below this count, c x f of a fraction under 5 and the sum of eight
// nearest shares stay below 2^31.
constexpr std::int32_t kQuickListCount = 1 << 25;

// The shares of spa_unwarp_shares for a count c (0 < c < kQuickListCount)
// over up to 8 listed nonzero fractions f (read 8 at a time), as
// quick_shares4 finds them: the nearest shares; with one missing, one
// more to the first listed piece with the largest rest when it is above 0,
// or 0 with no unlisted piece before it; with one over, one back from the
// first listed piece with a share and the smallest rest.  Otherwise false.
// shares holds the listed pieces' shares, total their sum.
bool quick_shares8(std::int32_t c, const float* f, const PieceList& list,
                   std::int32_t (&shares)[8], std::int32_t& total) {
    const __m128 fc = _mm_set1_ps(static_cast<float>(c));
    const __m128i count = _mm_set1_epi32(list.count);
    __m128i n[2];
    __m128 rest[2];
    __m128i listed[2];
    for (int h = 0; h < 2; ++h) {
        __m128 r;
        const __m128i nearest = nearest_four(_mm_mul_ps(fc, _mm_loadu_ps(f + 4 * h)), r);
        listed[h] = _mm_cmpgt_epi32(count, _mm_set_epi32(4 * h + 3, 4 * h + 2, 4 * h + 1, 4 * h));
        n[h] = _mm_and_si128(listed[h], nearest);
        rest[h] = r;
    }
    total = sum_of_four(_mm_add_epi32(n[0], n[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shares), n[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shares + 4), n[1]);
    const std::int32_t deficit = c - total;
    if (deficit == 0) return true;
    if (deficit > 1 || deficit < -1) return false;
    // The pieces that may take part: every listed one for one more (the
    // others rank below them), those with a share for one back (the others
    // rank above them); the key is the rest, negated for one back.
    __m128 key[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i part =
            deficit > 0 ? listed[h] : _mm_cmpgt_epi32(n[h], _mm_setzero_si128());
        const __m128 in = _mm_castsi128_ps(part);
        const __m128 k = deficit > 0 ? rest[h] : _mm_sub_ps(_mm_setzero_ps(), rest[h]);
        key[h] = _mm_or_ps(_mm_and_ps(in, k),
                           _mm_andnot_ps(in, _mm_set1_ps(-std::numeric_limits<float>::infinity())));
    }
    __m128 top = _mm_max_ps(key[0], key[1]);
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 3, 0, 1)));
    const auto equal = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(key[0], top)) |
                                             (_mm_movemask_ps(_mm_cmpeq_ps(key[1], top)) << 4));
    const auto first = static_cast<std::uint32_t>(__builtin_ctz(equal));
    const float r = _mm_cvtss_f32(top);
    if (deficit < 0) {
        if (r == -std::numeric_limits<float>::infinity()) return false;  // no share to give back
        --shares[first];
        --total;
        return true;
    }
    if (r < 0.0F || (r == 0.0F && ((list.absent_before >> first) & 1U) != 0)) return false;
    ++shares[first];
    ++total;
    return true;
}
#endif

// Most moved pixels overlap a 2 x 2 square of output pixels: for such a
// mask, the piece at the square's top left (0, 1, 3 or 4); otherwise -1.
constexpr std::array<std::int8_t, 512> kSquareCorner = [] {
    std::array<std::int8_t, 512> t{};
    t.fill(-1);
    for (const std::uint32_t k : {0U, 1U, 3U, 4U}) {
        t[(1U << k) | (1U << (k + 1)) | (1U << (k + 3)) | (1U << (k + 4))] =
            static_cast<std::int8_t>(k);
    }
    return t;
}();

// The deficit rule of spa_unwarp_shares worked on the listed pieces alone,
// for a deficit of up to 8 that the listed pieces take (the pieces not
// listed have c x f - n = 0 and would win when the best listed one is below
// 0, or is 0 and comes later).  n (the nearest shares, summing to sum) is
// changed only when it returns true.
bool short_deficit(std::int32_t c, const PieceList& list, const std::array<double, 9>& cf,
                   std::array<std::int64_t, 9>& n, std::int64_t sum) {
    if (list.count == 0 || c - sum > 8) return false;
    std::array<std::int64_t, 9> m = n;
    std::array<double, 9> rest;
    for (std::uint32_t j = 0; j < list.count; ++j) rest[j] = cf[j] - static_cast<double>(m[j]);
    while (sum < c) {
        std::uint32_t best = 0;
        for (std::uint32_t j = 1; j < list.count; ++j) {
            if (rest[j] > rest[best]) best = j;
        }
        const double r = rest[best];
        const bool absent_wins =
            r < 0.0 || (r == 0.0 && list.first_absent < list.piece[best]);
        if (list.first_absent < 9 && absent_wins) return false;
        ++m[best];
        rest[best] = cf[best] - static_cast<double>(m[best]);
        ++sum;
    }
    n = m;
    return true;
}

// One band of frame rows depositing into a private block of output rows.
struct Band {
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    std::int32_t row0 = 0;  // first output row of the block
    std::int32_t rows = 0;  // output rows of the block
    std::vector<std::int32_t>* storage = nullptr;
    std::int32_t* block = nullptr;  // rows x N counts: storage, or the output itself
    // The block's rows are cleared by the band as its frame rows reach them
    // (while they are about to be used), all of them by its end.
    bool clears = false;
    // The sum of the shares the band deposited.  Cells are 0 or more, so
    // the output's sum held to 2147483647 is this sum over all bands held
    // the same way: no cell saturates and the two are equal, or one does
    // and both reach the limit.
    std::int64_t deposited = 0;
};

void add_saturated(std::int32_t& cell, std::int64_t n) {
    const std::int64_t v = static_cast<std::int64_t>(cell) + n;
    cell = static_cast<std::int32_t>(std::min(v, kCountMax));
}

void deposit_share(Band& band, std::int32_t& cell, std::int64_t n) {
    add_saturated(cell, n);
    band.deposited += n;
}

// The output rows the pixels of frame rows y0..y1-1 can reach.
// The output rows first..last the pixels of frame rows y0..y1-1 can reach
// (their blocks' rows); false when none of their corners is finite.
bool rows_reached(const CornerGrid& g, std::int32_t n, std::int32_t y0, std::int32_t y1,
                  std::int64_t& first, std::int64_t& last) {
    const std::int64_t w = n + 1;
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = y0 * w; i < (y1 + 1) * w; ++i) {
        const float v = g.y[uz(i)];
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!(lo <= hi)) return false;
    first = std::max<std::int64_t>(0, spa_nearest(lo));
    last = std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(spa_nearest(hi)) + 2);
    return true;
}

void band_rows(Band& band, const CornerGrid& g, std::int32_t n) {
    std::int64_t first = 0, last = 0;
    if (!rows_reached(g, n, band.y0, band.y1, first, last)) {
        band.rows = 0;
        return;
    }
    band.row0 = static_cast<std::int32_t>(first);
    band.rows = last >= first ? static_cast<std::int32_t>(last - first + 1) : 0;
}

// The first output pixel (ix, iy) of frame pixel (x, y)'s 3 x 3 block and
// its nine area fractions; false when the pixel deposits nothing whatever
// its count (outside the frame, or corners, lattice or fractions not
// finite).  Depends only on the corners.
bool pixel_geometry(const CornerGrid& g, std::int32_t n, std::int32_t x, std::int32_t y,
                    std::int32_t& ix, std::int32_t& iy, std::array<float, 9>& f) {
    const std::int64_t w = n + 1;
    const float* xl = &g.x[uz(y * w)];
    const float* yl = &g.y[uz(y * w)];
    const float* xu = &g.x[uz((y + 1) * w)];
    const float* yu = &g.y[uz((y + 1) * w)];
    const float xl0 = xl[x], xl1 = xl[x + 1], xu0 = xu[x], xu1 = xu[x + 1];
    const float yl0 = yl[x], yl1 = yl[x + 1], yu0 = yu[x], yu1 = yu[x + 1];
    if (!(std::isfinite(xl0) && std::isfinite(xl1) && std::isfinite(xu0) && std::isfinite(xu1) &&
          std::isfinite(yl0) && std::isfinite(yl1) && std::isfinite(yu0) && std::isfinite(yu1))) {
        return false;
    }
    ix = spa_nearest(std::min(xl0, xu0));
    const std::int32_t ixr = spa_nearest(std::max(xl1, xu1));
    iy = spa_nearest(std::min(yl0, yl1));
    const std::int32_t iyu = spa_nearest(yu1);
    if (!(iy <= n - 1 && iyu >= 0 && ixr >= 0 && ix <= n - 1)) return false;
    // A pixel the tables turn over (a fold, where they run beyond what the
    // fiducial holes tell) or stretch beyond the 3 x 3 block its counts are
    // shared over has no place in the corrected frame: it deposits nothing,
    // rather than folding or smearing its counts into its block.
    if (!(xl1 > xl0 && xu1 > xu0 && yu0 > yl0 && yu1 > yl1)) return false;
    if (ixr - ix > 2 || spa_nearest(std::max(yu0, yu1)) - iy > 2) return false;

    const float bx0 = static_cast<float>(ix) + 0.5F;
    const float bx1 = static_cast<float>(ix) + 1.5F;
    const float by0 = static_cast<float>(iy) + 0.5F;
    const float by1 = static_cast<float>(iy) + 1.5F;
    std::array<std::array<SpaPoint, 4>, 4> p;  // every point set below
    p[0][0] = {0.0F, 0.0F};
    p[0][1] = {(bx0 - xl0) / (xl1 - xl0), 0.0F};
    p[0][2] = {(bx1 - xl0) / (xl1 - xl0), 0.0F};
    p[0][3] = {1.0F, 0.0F};
    p[1][0] = {0.0F, (by0 - yl0) / (yu0 - yl0)};
    p[2][0] = {0.0F, (by1 - yl0) / (yu0 - yl0)};
    p[1][3] = {1.0F, (by0 - yl1) / (yu1 - yl1)};
    p[2][3] = {1.0F, (by1 - yl1) / (yu1 - yl1)};
    p[3][0] = {0.0F, 1.0F};
    p[3][1] = {(bx0 - xu0) / (xu1 - xu0), 1.0F};
    p[3][2] = {(bx1 - xu0) / (xu1 - xu0), 1.0F};
    p[3][3] = {1.0F, 1.0F};
    for (int a = 1; a <= 2; ++a) {
        for (int b = 1; b <= 2; ++b) {
            SPA_LINE_INTERSECTION(p[uz(a)][uz(b)], p[0][uz(b)], p[3][uz(b)], p[uz(a)][0],
                                  p[uz(a)][3]);
        }
    }
    bool finite = true;
    for (auto& row : p) {
        for (SpaPoint& q : row) {
            finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
            q.x = clamp01(q.x);
            q.y = clamp01(q.y);
        }
    }
    if (!finite) return false;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const float area = SPA_QUAD_AREA(p[uz(a)][uz(b)], p[uz(a)][uz(b + 1)],
                                             p[uz(a + 1)][uz(b)], p[uz(a + 1)][uz(b + 1)]);
            finite = finite && std::isfinite(area);
            f[uz(a * 3 + b)] = area;
        }
    }
    return finite;
}

constexpr std::size_t kFractionSpare = 8;

// Frame row y's places and nonzero fractions.
void make_geometry_row(CornerGrid& g, std::int32_t n, std::int32_t y) {
    std::vector<float>& row = g.fractions[uz(y)];
    row.clear();
    // Most pixels have 4 pieces, a few 6 or 9.
    row.reserve(uz(std::int64_t{n} * 5) + kFractionSpare);
    std::int64_t first = 0, last = -1;
    g.reach[uz(y)] = rows_reached(g, n, y, y + 1, first, last) ? static_cast<std::int32_t>(last) : -1;
    PixelPlace* places = &g.places[uz(static_cast<std::int64_t>(y) * n)];
    std::array<float, 9> f{};
    for (std::int32_t x = 0; x < n; ++x) {
        std::int32_t ix = 0, iy = 0;
        PixelPlace& place = places[x];
        place = PixelPlace{};
        if (!pixel_geometry(g, n, x, y, ix, iy, f)) continue;
        place.bits = kPlaceUsed;
        const std::int64_t dx = static_cast<std::int64_t>(ix) - x;
        const std::int64_t dy = static_cast<std::int64_t>(iy) - y;
        constexpr std::int64_t lo = std::numeric_limits<std::int16_t>::min();
        constexpr std::int64_t hi = std::numeric_limits<std::int16_t>::max();
        // Fractions are areas within the unit square (below 5 however they
        // round); one that is not is worked out each time as well.
        const bool areas = std::all_of(f.begin(), f.end(), [](float v) { return v < 5.0F; });
        if (dx < lo || dx > hi || dy < lo || dy > hi || !areas) {
            place.bits |= kPlaceFar;
            continue;
        }
        for (std::size_t k = 0; k < 9; ++k) {
            if (f[k] == 0.0F) continue;
            place.bits |= static_cast<std::uint16_t>(1U << k);
            row.push_back(f[k]);
        }
        const std::int8_t square = kSquareCorner[place.bits & kPlaceMask];
        const std::int64_t sx = ix + std::int64_t{square} % 3;
        const std::int64_t sy = iy + std::int64_t{square} / 3;
        if (square >= 0 && sx >= 0 && sx + 1 <= n - 1 && sy >= 0 && sy + 1 <= n - 1 &&
            sx - x <= hi && sy - y <= hi) {
            place.bits |= kPlaceSquare;
            place.dx = static_cast<std::int16_t>(sx - x);
            place.dy = static_cast<std::int16_t>(sy - y);
        } else {
            place.dx = static_cast<std::int16_t>(dx);
            place.dy = static_cast<std::int16_t>(dy);
        }
    }
    // Spare zeros, so that a pixel's fractions may be read eight at a time.
    row.insert(row.end(), kFractionSpare, 0.0F);
}

// The count of pixel (x, y) shared over the 3 x 3 block from (ix, iy),
// deposited into the band's block (only inside the frame).
void deposit(Band& band, std::int32_t n, std::int32_t ix, std::int32_t iy,
             std::span<const std::int64_t, 9> shares) {
    for (int a = 0; a < 3; ++a) {
        const std::int64_t row = static_cast<std::int64_t>(iy) + a;
        if (row < 0 || row > n - 1) continue;
        const std::int64_t local = row - band.row0;
        if (local < 0 || local >= band.rows) continue;  // cannot happen
        for (int b = 0; b < 3; ++b) {
            const std::int64_t col = static_cast<std::int64_t>(ix) + b;
            const std::int64_t share = shares[uz(a * 3 + b)];
            if (col < 0 || col > n - 1 || share == 0) continue;
            deposit_share(band, band.block[local * n + col], share);
        }
    }
}

std::int32_t count4(const std::byte* pixels, std::int64_t i) {
    std::int32_t v;
    std::memcpy(&v, pixels + i * 4, 4);
    return v;
}

// The count c (> 0) of a pixel with nonzero fractions f of the pieces of
// mask, shared over the 3 x 3 block from (ix, iy) and deposited; the shares
// deposited in place are added to deposited.
void deposit_pixel(Band& band, std::int32_t n, std::int32_t c, std::uint32_t mask,
                   const float* mine, std::int32_t ix, std::int32_t iy,
                   std::int64_t& deposited) {
    // The nearest shares of the nonzero fractions (a zero fraction's is 0);
    // the deficit rule only when they fall short, a surplus taken back
    // among them (the pieces not listed have no share to give back).
    const PieceList& list = kPieceLists[mask];
    const bool inside =
        ix >= 0 && ix <= n - 3 && iy >= band.row0 && iy <= band.row0 + band.rows - 3;
#if defined(__SSE2__)
    std::int32_t quick[8];
    std::int32_t total = 0;
    if (list.count <= 8 && c < kQuickListCount && quick_shares8(c, mine, list, quick, total)) {
        if (inside) {
            std::int32_t* corner = band.block + static_cast<std::int64_t>(iy - band.row0) * n + ix;
            for (std::uint32_t j = 0; j < list.count; ++j) {
                const std::int64_t k = list.piece[j];
                add_saturated(corner[(k / 3) * n + k % 3], quick[j]);
            }
            deposited += total;
            return;
        }
        std::array<std::int64_t, 9> shares{};
        for (std::uint32_t j = 0; j < list.count; ++j) shares[list.piece[j]] = quick[j];
        deposit(band, n, ix, iy, shares);
        return;
    }
#endif
    std::array<double, 9> cf_list;
    std::array<std::int64_t, 9> n_list;
    std::int64_t sum = 0;
    const float fc = static_cast<float>(c);
    for (std::uint32_t j = 0; j < list.count; ++j) {
        cf_list[j] = static_cast<double>(fc * mine[j]);
        n_list[j] = nearest_share(cf_list[j]);
        sum += n_list[j];
    }
    if (sum > c) {
        take_back_surplus(c, std::span<const double>(cf_list).first(list.count),
                          std::span<std::int64_t>(n_list).first(list.count), sum);
    }
    std::array<std::int64_t, 9> shares{};
    if (sum < c && !short_deficit(c, list, cf_list, n_list, sum)) {
        std::array<double, 9> cf{};
        for (std::uint32_t j = 0; j < list.count; ++j) {
            cf[list.piece[j]] = cf_list[j];
            shares[list.piece[j]] = n_list[j];
        }
        hand_out_deficit(c, cf, shares, sum);
        deposit(band, n, ix, iy, shares);
        return;
    }
    if (inside) {
        // The whole block inside the frame and the band's rows.
        std::int32_t* corner = band.block + static_cast<std::int64_t>(iy - band.row0) * n + ix;
        for (std::uint32_t j = 0; j < list.count; ++j) {
            if (n_list[j] == 0) continue;
            const std::int64_t k = list.piece[j];
            add_saturated(corner[(k / 3) * n + k % 3], n_list[j]);
            deposited += n_list[j];
        }
        return;
    }
    for (std::uint32_t j = 0; j < list.count; ++j) shares[list.piece[j]] = n_list[j];
    deposit(band, n, ix, iy, shares);
}

#if defined(__SSE2__)
// Adds four shares to the 2 x 2 cells from cell (rows n apart).  Cells and
// shares lie from 0 to 2147483647, so a sum above it wraps below 0.
inline void add_square(std::int32_t* cell, std::int32_t n, __m128i shares) {
    auto* low = reinterpret_cast<__m128i*>(cell);
    auto* high = reinterpret_cast<__m128i*>(cell + n);
    __m128i v =
        _mm_add_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(low), _mm_loadl_epi64(high)), shares);
    const __m128i over = _mm_cmplt_epi32(v, _mm_setzero_si128());
    v = _mm_or_si128(_mm_andnot_si128(over, v),
                     _mm_and_si128(over, _mm_set1_epi32(static_cast<std::int32_t>(kCountMax))));
    _mm_storel_epi64(low, v);
    _mm_storel_epi64(high, _mm_unpackhi_epi64(v, v));
}
#endif

void unwarp_band(Band& band, const CornerGrid& g, std::int32_t n, const FraImageSet& image) {
    if (band.block == nullptr) {
        band.storage->assign(uz(static_cast<std::int64_t>(band.rows) * n), 0);
        band.block = band.storage->data();
    }
    if (band.rows == 0) return;
    std::array<float, 9> f{};
    std::array<std::int64_t, 9> shares{};
    // 4-byte pixels read directly (the image holds N x N of them).
    const std::byte* four = image.npixelb == 4 && image.pixels.size() / 4 >= uz(std::int64_t{n} * n)
                                ? image.pixels.data()
                                : nullptr;
    // The rows a square's top left may take in the band's block.
    const std::int32_t top_first = band.row0;
    const std::int32_t top_last = band.row0 + band.rows - 2;
    std::int64_t deposited = 0;  // by the paths that add in place
    std::int32_t cleared = band.row0;  // the first output row not cleared yet
    const auto clear_to = [&](std::int32_t last) {
        last = std::min(last, band.row0 + band.rows - 1);
        if (!band.clears || last < cleared) return;
        std::fill(band.block + static_cast<std::int64_t>(cleared - band.row0) * n,
                  band.block + static_cast<std::int64_t>(last + 1 - band.row0) * n, 0);
        cleared = last + 1;
    };
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        clear_to(g.reach[uz(y)]);
        const std::int64_t row_start = static_cast<std::int64_t>(y) * n;
        const PixelPlace* places = &g.places[uz(static_cast<std::int64_t>(y) * n)];
        const float* next = g.fractions[uz(y)].data();
        for (std::int32_t x = 0; x < n; ++x) {
            const PixelPlace place = places[x];
            const float* mine = next;
            const std::uint32_t mask = place.bits & kPlaceMask;
            if ((place.bits & kPlaceSquare) != 0) {
                next += 4;
                const std::int32_t c = four != nullptr ? count4(four, row_start + x)
                                                       : FRA_GET_PIXEL(x, y, n, image);
                if (c <= 0) continue;
                const std::int32_t sx = x + place.dx, sy = y + place.dy;
#if defined(__SSE2__)
                Shares4 quick;
                if (c < kQuickCount && sy >= top_first && sy <= top_last &&
                    quick_shares4(c, mine, kPieceLists[mask].absent_before, quick)) {
                    add_square(band.block + static_cast<std::int64_t>(sy - band.row0) * n + sx, n,
                               quick.n);
                    deposited += quick.sum;
                    continue;
                }
#endif
                const std::int8_t square = kSquareCorner[mask];
                deposit_pixel(band, n, c, mask, mine, sx - square % 3, sy - square / 3, deposited);
                continue;
            }
            next += kPieceLists[mask].count;
            if ((place.bits & kPlaceUsed) == 0) continue;
            const std::int32_t c = four != nullptr ? count4(four, row_start + x)
                                                   : FRA_GET_PIXEL(x, y, n, image);
            if (c <= 0) continue;
            std::int32_t ix = x + place.dx, iy = y + place.dy;
            if ((place.bits & kPlaceFar) != 0) {
                (void)pixel_geometry(g, n, x, y, ix, iy, f);
                spa_unwarp_shares(c, f, shares);
                deposit(band, n, ix, iy, shares);
                continue;
            }
            deposit_pixel(band, n, c, mask, mine, ix, iy, deposited);
        }
    }
    clear_to(band.row0 + band.rows - 1);
    band.deposited += deposited;
}

// True when no two bands of the same parity reach a common output row.
bool bands_apart_by_parity(const std::vector<Band>& bands) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
        for (std::size_t j = i + 2; j < bands.size(); j += 2) {
            const Band& a = bands[i];
            const Band& b = bands[j];
            if (a.rows == 0 || b.rows == 0) continue;
            if (a.row0 < b.row0 + b.rows && b.row0 < a.row0 + a.rows) return false;
        }
    }
    return true;
}

template <typename Job>
void run_parallel(std::int32_t count, std::int32_t threads, const Job& job) {
    worker_run(count, threads, [&job](std::int32_t k) { job(k); });
}

}  // namespace

void SPA_LINE_INTERSECTION(SpaPoint& p, SpaPoint a1, SpaPoint a2, SpaPoint b1, SpaPoint b2) {
    if (std::fabs(b1.x - b2.x) < kFlat) {
        const float ma = (a2.y - a1.y) / (a2.x - a1.x);
        p.x = b1.x;
        p.y = ma * p.x + (a1.y - ma * a1.x);
        return;
    }
    const float mb = (b2.y - b1.y) / (b2.x - b1.x);
    const float cb = b1.y - mb * b1.x;
    if (std::fabs(a1.x - a2.x) < kFlat) {
        p.x = a1.x;
        p.y = mb * p.x + cb;
        return;
    }
    const float ma = (a2.y - a1.y) / (a2.x - a1.x);
    const float ca = a1.y - ma * a1.x;
    p.x = (cb - ca) / (ma - mb);
    p.y = ma * p.x + ca;
}

float SPA_QUAD_AREA(SpaPoint a, SpaPoint b, SpaPoint c, SpaPoint d) {
    if (!((a.x < 1.0F || c.x < 1.0F) && (b.x > 0.0F || d.x > 0.0F) && (a.y < 1.0F || b.y < 1.0F) &&
          (c.y > 0.0F || d.y > 0.0F))) {
        return 0.0F;
    }
    SpaPoint fa;
    SpaPoint fd;
    if (std::fabs(b.x - c.x) < kFlat) {
        fa = {b.x, a.y};
        fd = {c.x, d.y};
    } else if (std::fabs(b.y - c.y) < kFlat) {
        fa = {a.x, c.y};
        fd = {d.x, b.y};
    } else {
        fa = foot(a, b, c);
        fd = foot(d, b, c);
    }
    return distance(a, fa) * (distance(b, fa) + distance(c, fa)) / 2.0F +
           distance(d, fd) * (distance(b, fd) + distance(c, fd)) / 2.0F;
}

void spa_unwarp_shares(std::int32_t c, std::span<const float, 9> fractions,
                       std::span<std::int64_t, 9> shares) {
    std::array<double, 9> cf{};
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        cf[i] = static_cast<double>(static_cast<float>(c) * fractions[i]);
        shares[i] = nearest_share(cf[i]);
        sum += shares[i];
    }
    if (sum < c) {
        hand_out_deficit(c, cf, shares, sum);
    } else {
        take_back_surplus(c, cf, shares, sum);
    }
}

bool spa_unwarp_square_shares(std::int32_t c, std::int32_t square,
                              std::span<const float, 4> fractions,
                              std::span<std::int64_t, 4> shares) {
#if defined(__SSE2__)
    if (square < 0 || square > 4 || square == 2 || c <= 0 || c >= kQuickCount) return false;
    const auto area = [](float f) { return f > 0.0F && f < 5.0F; };
    if (!std::all_of(fractions.begin(), fractions.end(), area)) return false;
    const auto k = static_cast<std::uint32_t>(square);
    const std::uint32_t mask = (1U << k) | (1U << (k + 1)) | (1U << (k + 3)) | (1U << (k + 4));
    Shares4 quick;
    if (!quick_shares4(c, fractions.data(), kPieceLists[mask].absent_before, quick)) return false;
    alignas(16) std::int32_t n[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(n), quick.n);
    std::copy(n, n + 4, shares.begin());
    return true;
#else
    (void)c;
    (void)square;
    (void)fractions;
    (void)shares;
    return false;
#endif
}

void SPA_UNWARP_FRAME(std::span<const std::byte> input, HeaderIn input_header,
                      std::int32_t /*ignored*/, std::span<std::int32_t> output,
                      HeaderOut output_header, StatusCode& status, std::int32_t threads) {
    FrameGeometry geometry;
    std::array<float, 2> centre{};
    std::array<float, 3> zoom{};
    status = fra_get_geometry(input_header, geometry);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrCenter, std::span<float>(centre), status);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrZoom, std::span<float>(zoom), status);
    if (status != 0) return;
    const auto [nrows, ncols, npixelb, noverfl] = geometry;
    const std::int32_t n = SPA_TABLE_SIZE();
    if (nrows != n || ncols != n) {
        status = spa_status(kSpaSizeMismatch);
        return;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(n) * n;
    if (output.size() < uz(pixels)) {
        status = fra_status(kFraSizeMismatch);
        return;
    }

    FraImageSet image = fra_image_set(input, n, n, npixelb, noverfl);
    const OverflowIndex index(image.table, npixelb == 4 ? 0 : noverfl);
    image.index = &index;
    threads = worker_thread_count(threads, n);
    CornerGrid& grid = corners_for(n, zoom);
    if (!grid.geometry_made) {
        grid.places.assign(uz(pixels), PixelPlace{});
        grid.reach.assign(uz(n), -1);
        grid.fractions.resize(uz(n));  // rows keep their memory
        run_parallel(n, threads, [&](std::int32_t y) { make_geometry_row(grid, n, y); });
        grid.geometry_made = true;
    }
    const std::int32_t band_count = threads == 1 ? 1 : threads * 4;
    std::vector<Band> bands(uz(band_count));
    if (grid.blocks.size() < uz(band_count)) grid.blocks.resize(uz(band_count));
    const bool ranges_known = grid.band_ranges_for == band_count;
    grid.band_ranges.resize(uz(band_count));
    for (std::int32_t k = 0; k < band_count; ++k) {
        Band& band = bands[uz(k)];
        band.storage = &grid.blocks[uz(k)];
        band.y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(n) * k / band_count);
        band.y1 = static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (k + 1) / band_count);
        if (band_count == 1) continue;  // the whole output, set below
        if (!ranges_known) {
            band_rows(band, grid, n);
            grid.band_ranges[uz(k)] = {band.row0, band.rows};
        }
        band.row0 = grid.band_ranges[uz(k)][0];
        band.rows = grid.band_ranges[uz(k)][1];
    }
    grid.band_ranges_for = band_count;
    std::int64_t total = 0;
    if (band_count == 1) {
        // One band deposits straight into the output.
        bands[0].row0 = 0;
        bands[0].rows = n;
        bands[0].block = output.data();
        bands[0].clears = true;
        unwarp_band(bands[0], grid, n, image);
        total = bands[0].deposited;
    } else if (bands_apart_by_parity(bands)) {
        // Deposits are whole counts of 0 or more added with saturation, so
        // their order does not change the result.  No two even (or odd)
        // bands reach a common output row: the even bands deposit straight
        // into the output, then the odd ones.  Each even band clears its own rows before depositing, and the rows
        // no even band reaches are cleared beside them, so the output is
        // clear before the odd bands start.
        std::vector<std::array<std::int32_t, 2>> reached;  // (first, end) of the even bands
        for (std::int32_t k = 0; k < band_count; k += 2) {
            const Band& band = bands[uz(k)];
            if (band.rows > 0) reached.push_back({band.row0, band.row0 + band.rows});
        }
        std::sort(reached.begin(), reached.end());
        std::vector<std::array<std::int32_t, 2>> gaps;  // rows no even band reaches
        std::int32_t from = 0;
        for (const auto& r : reached) {
            if (r[0] > from) gaps.push_back({from, r[0]});
            from = std::max(from, r[1]);
        }
        if (from < n) gaps.push_back({from, n});
        const auto clear_rows = [&](std::int64_t r0, std::int64_t r1) {
            std::fill(output.begin() + r0 * n, output.begin() + r1 * n, 0);
        };
        for (Band& band : bands)
            band.block = output.data() + static_cast<std::int64_t>(band.row0) * n;
        const std::int32_t evens = (band_count + 1) / 2;
        run_parallel(evens + static_cast<std::int32_t>(gaps.size()), threads, [&](std::int32_t k) {
            if (k >= evens) {
                const auto& gap = gaps[uz(k - evens)];
                clear_rows(gap[0], gap[1]);
                return;
            }
            Band& band = bands[uz(2 * k)];
            band.clears = true;
            unwarp_band(band, grid, n, image);
        });
        run_parallel(band_count / 2, threads,
                     [&](std::int32_t k) { unwarp_band(bands[uz(2 * k + 1)], grid, n, image); });
        for (const Band& band : bands) total += band.deposited;
    } else {
        run_parallel(band_count, threads,
                     [&](std::int32_t k) { unwarp_band(bands[uz(k)], grid, n, image); });
        // Blocks are added in band order, output rows split over the threads,
        // each slice also summing its rows.
        const std::int32_t slices = std::min(n, threads * 4);
        std::vector<std::int64_t> slice_totals(uz(slices), 0);
        run_parallel(slices, threads, [&](std::int32_t s) {
            const std::int32_t r0 =
                static_cast<std::int32_t>(static_cast<std::int64_t>(n) * s / slices);
            const std::int32_t r1 =
                static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (s + 1) / slices);
            std::int32_t* rows = &output[uz(static_cast<std::int64_t>(r0) * n)];
            std::fill(rows, rows + static_cast<std::int64_t>(r1 - r0) * n, 0);
            for (const Band& band : bands) {
                const std::int32_t lo = std::max(r0, band.row0);
                const std::int32_t hi = std::min(r1, band.row0 + band.rows);
                for (std::int32_t r = lo; r < hi; ++r) {
                    const std::int32_t* src =
                        band.block + static_cast<std::int64_t>(r - band.row0) * n;
                    std::int32_t* dst = &output[uz(static_cast<std::int64_t>(r) * n)];
                    for (std::int32_t x = 0; x < n; ++x) {
                        if (src[x] != 0) add_saturated(dst[x], src[x]);
                    }
                }
            }
            std::int64_t t = 0;
            for (std::int64_t i = 0; i < static_cast<std::int64_t>(r1 - r0) * n; ++i) t += rows[i];
            slice_totals[uz(s)] = t;
        });
        for (const std::int64_t t : slice_totals) total += t;
    }

    if (output_header.data() != input_header.data()) {
        std::memcpy(output_header.data(), input_header.data(), input_header.size());
    }
    HDR_PUT_TEXT(output_header, kHdrType, "UNWARPED", 0, status);
    if (status != 0) return;
    const std::int32_t four = 4;
    HDR_PUT_NUM(output_header, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), status);
    if (status != 0) return;
    status = FRA_PUT_NCOUNTS(output_header, total);
    if (status != 0) return;
    const float top = static_cast<float>(n - 1);
    float ux = 0.0F, uy = 0.0F;
    StatusCode map_status = 0;
    SPA_FORWARD_POINT(centre[0], top - centre[1], ux, uy, map_status);
    const std::array<float, 2> moved{ux, top - uy};
    HDR_PUT_NUM(output_header, kHdrCenter, std::span<const float>(moved), status);
}

}  // namespace drav
