// The area shares of the binned integrations and of the area total: how much
// of a pixel lies below a level of 2-theta or chi, and how a pixel is shared
// among the bins its area covers.
//
// A pixel is described by its four corner values in cyclic order (each edge
// joins neighbouring corners).  A level cuts it where the value, linear along
// each edge, meets the level; the share is the area of the straight cut.
// Computation only: no state, any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace drav {

// Largest number of bins of a binned curve.
constexpr std::int32_t kMaxBins = 16384;

// The share of the pixel below level.  Edges are walked p-q, q-r, r-s, s-p; an
// edge crosses when its lower end is below the level and its upper end at or
// above it, its fraction measured from the lower end; f1, f2 are the first two
// fractions.  With k corners below the level: 0 nothing, 1 f1 f2 / 2, 2
// (f1 + f2) / 2, 3 1 - (1 - f1)(1 - f2) / 2, 4 the whole pixel.
inline double bin_share_below(const std::array<float, 4>& corners, double level);

// The share of the pixel between levels lo and hi (lo <= hi), vmin and vmax
// the least and greatest value over the pixel: the whole pixel less its
// share below lo when vmin < lo, less its share above hi when vmax > hi.
inline double bin_share_between(const std::array<float, 4>& corners, double vmin, double vmax, double lo,
                                double hi);

// The share of the pixel below level (side true) or above it (side false);
// corners holds the four corners in cyclic order and the first once more.
// Below is bin_share_below; above is 1 less it.
void INTEGRATE_EDGE_SHARE(bool side, float level, std::span<const float, 5> corners,
                          float& share);

// Corner values that spread over more than 180 degrees of chi straddle the
// +-180 seam: those above the middle of the spread lose 360.  Returns true
// when the corners were moved.
bool bin_join_seam(std::array<float, 4>& corners);

// The share of a pixel, chi corners k in cyclic order, inside chi lo..hi:
// the corners of a pixel across the seam joined (bin_join_seam), then the
// shares inside at the corners as they stand and one turn of 360 either way,
// each at least 0, their sum at most 1.  A corner just outside one end of
// the range is outside by its share there, never a turn away.
double bin_chi_share_inside(std::array<float, 4> k, float lo, float hi);

// The bins of a curve: bin b (1..count) is centred at begin + (b - 1) step and
// spans half a step either side.
struct BinAxis {
    double begin = 0.0;
    double step = 1.0;
    std::int32_t count = 1;
};

// min(NINT((end - begin) / step) + 1, kMaxBins), at least 1 (a step that is
// not positive gives 1).
std::int32_t bin_axis_count(float begin, float end, float step);

inline std::int32_t bin_index(const BinAxis& axis, double v);

// Share one pixel with value range [vmin, vmax] among the bins: b1, b2 the
// bins of vmin and vmax; b1 = b2 gives the whole pixel to b1; otherwise bin b
// takes the share below its upper edge less the share below the edge under
// it (0 below b1).  add(b, share) is called for the bins 1..count that take
// a share that is not 0, in increasing order; other bins take nothing.
template <typename Add>
void bin_share_pixel(const BinAxis& axis, const std::array<float, 4>& corners, double vmin,
                     double vmax, Add&& add);

// ---- Implementation --------------------------------------------------------------------

// Inline: the table's build calls these for every pixel.

// The shares below levels of one pixel, its edges taken apart once.  Edge i
// joins corners i and i + 1; it crosses a level when exactly one of its ends
// is below it, which is the rule above (lower end below, upper end at or
// above), so the shares are the same bits as the rule computed edge by edge.
struct BinPixelEdges {
    double corner[4], lo[4], span[4];
    explicit BinPixelEdges(const std::array<float, 4>& c) {
        for (std::size_t i = 0; i < 4; ++i) corner[i] = c[i];
        for (std::size_t i = 0; i < 4; ++i) {
            const double u = corner[i], v = corner[(i + 1) % 4];
            lo[i] = std::min(u, v);
            span[i] = std::max(u, v) - lo[i];
        }
    }
    double below(double level) const {
        const unsigned m = static_cast<unsigned>(corner[0] < level) | static_cast<unsigned>(corner[1] < level) << 1 |
                           static_cast<unsigned>(corner[2] < level) << 2 | static_cast<unsigned>(corner[3] < level) << 3;
        if (m == 0) return 0.0;
        if (m == 15) return 1.0;
        // Bit i: edge i crosses.  The first two crossing edges in order.
        const unsigned x = (m ^ (m >> 1 | (m & 1) << 3)) & 15;
        static constexpr std::array<std::uint8_t, 16> first{0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
        const unsigned e1 = first[x], e2 = first[x & (x - 1)];
        const double f1 = (level - lo[e1]) / span[e1];
        const double f2 = (level - lo[e2]) / span[e2];
        static constexpr std::array<std::uint8_t, 16> corners_below{0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        switch (corners_below[m]) {
            case 1: return f1 * f2 / 2.0;
            case 2: return (f1 + f2) / 2.0;
            default: return 1.0 - (1.0 - f1) * (1.0 - f2) / 2.0;
        }
    }
};

inline double bin_share_below(const std::array<float, 4>& corners, double level) {
    return BinPixelEdges(corners).below(level);
}

// NINT((v - begin) / step) + 1 held to -1..count + 1 (NaN gives -1).
inline std::int32_t bin_index(const BinAxis& axis, double v) {
    const double x = (v - axis.begin) / axis.step;
    // Beyond these the result is held anyway; between them the rounding
    // (halves away from 0) is done in integers.
    if (!(x > -3.0)) return -1;
    if (x > axis.count + 1.0) return axis.count + 1;
    auto n = static_cast<std::int64_t>(x);
    const double rest = x - static_cast<double>(n);
    if (rest >= 0.5) ++n;
    if (rest <= -0.5) --n;
    if (n < -2) return -1;
    return static_cast<std::int32_t>(n + 1 > axis.count + 1 ? axis.count + 1 : n + 1);
}

inline double bin_share_between(const std::array<float, 4>& corners, double vmin, double vmax, double lo,
                                double hi) {
    double f = 1.0;
    if (vmin < lo) f -= bin_share_below(corners, lo);
    if (vmax > hi) f -= 1.0 - bin_share_below(corners, hi);
    return f;
}

template <typename Add>
[[gnu::always_inline]] inline void bin_share_pixel(const BinAxis& axis, const std::array<float, 4>& corners,
                                                   double vmin, double vmax, Add&& add) {
    const std::int32_t b1 = bin_index(axis, vmin);
    const std::int32_t b2 = bin_index(axis, vmax);
    if (b1 == b2) {
        if (b1 >= 1 && b1 <= axis.count) add(b1, 1.0);
        return;
    }
    // Bins below 1 take nothing, but the first bin that does takes only its
    // part above the edge under it.
    const std::int32_t first = b1 < 1 ? 1 : b1;
    const std::int32_t last = b2 > axis.count ? axis.count : b2;
    const BinPixelEdges edges(corners);
    double previous = first > b1 ? edges.below(axis.begin + (first - 1.5) * axis.step) : 0.0;
    for (std::int32_t b = first; b <= last; ++b) {
        const double a = edges.below(axis.begin + (b - 0.5) * axis.step);
        const double share = a - previous;
        previous = a;
        if (share != 0.0) add(b, share);
    }
}

}  // namespace drav
