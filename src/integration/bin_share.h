// The area shares of the binned integrations and of the area total: how much
// of a pixel lies below a level of 2-theta or chi, and how a pixel is shared
// among the bins its area covers.
//
// A pixel is described by its four corner values in cyclic order (each edge
// joins neighbouring corners).  A level cuts it where the value, linear along
// each edge, meets the level; the share is the area of the straight cut.
// Computation only: no state, any thread.
#pragma once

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
double bin_share_below(const std::array<float, 4>& corners, double level);

// The share of the pixel below level (side true) or above it (side false);
// corners holds the four corners in cyclic order and the first once more.
// Below is bin_share_below; above is 1 less it.
void INTEGRATE_EDGE_SHARE(bool side, float level, std::span<const float, 5> corners,
                          float& share);

// Corner values that spread over more than 180 degrees of chi straddle the
// +-180 seam: those above the middle of the spread lose 360.  Returns true
// when the corners were moved.
bool bin_join_seam(std::array<float, 4>& corners);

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

// Share one pixel with value range [vmin, vmax] among the bins: b1, b2 the
// bins of vmin and vmax; b1 = b2 gives the whole pixel to b1; otherwise bin b
// takes the share below its upper edge less the share below the edge under
// it (0 below b1).  add(b, share) is called for the bins 1..count that take
// a share that is not 0, in increasing order; other bins take nothing.
template <typename Add>
void bin_share_pixel(const BinAxis& axis, const std::array<float, 4>& corners, double vmin,
                     double vmax, Add&& add);

// ---- Implementation --------------------------------------------------------------------

// NINT((v - begin) / step) + 1 held to -1..count + 1 (NaN gives -1).
std::int32_t bin_index(const BinAxis& axis, double v);

template <typename Add>
void bin_share_pixel(const BinAxis& axis, const std::array<float, 4>& corners, double vmin,
                     double vmax, Add&& add) {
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
    double previous =
        first > b1 ? bin_share_below(corners, axis.begin + (first - 1.5) * axis.step) : 0.0;
    for (std::int32_t b = first; b <= last; ++b) {
        const double a = bin_share_below(corners, axis.begin + (b - 0.5) * axis.step);
        const double share = a - previous;
        previous = a;
        if (share != 0.0) add(b, share);
    }
}

}  // namespace drav
