/*
 * Computes pixel shares from corner values with the header's inline cuts, undoing the 360-degree
 * wrap of chi first, and sizes bin axes.
 */
#include "integration/bin_share.h"

#include <algorithm>
#include <cmath>

namespace drav {

void INTEGRATE_EDGE_SHARE(bool side, float level, std::span<const float, 5> corners,
                          float& share) {
    const double below = bin_share_below({corners[0], corners[1], corners[2], corners[3]}, level);
    share = static_cast<float>(side ? below : 1.0 - below);
}

bool bin_join_seam(std::array<float, 4>& corners) {
    const auto [lo, hi] = std::minmax_element(corners.begin(), corners.end());
    if (!(*hi - *lo > 180.0F)) return false;
    const float middle = (*lo + *hi) / 2.0F;
    // Corners 179, -179, -178, 178 have middle 0 and become -181, -179, -178, -182.
    for (float& c : corners)
        if (c > middle) c -= 360.0F;
    return true;
}

double bin_chi_share_inside(std::array<float, 4> k, float lo, float hi) {
    bin_join_seam(k);
    double inside = 0.0;
    // Joined corners may lie a turn away from the range: -182..-178 meets 170..180 only after
    // adding 360.
    for (const float turn : {-360.0F, 0.0F, 360.0F}) {
        std::array<float, 4> moved = k;
        for (float& v : moved) v += turn;
        const auto [low, high] = std::minmax_element(moved.begin(), moved.end());
        if (*high < lo || *low > hi) continue;
        inside += std::max(0.0, bin_share_between(moved, *low, *high, lo, hi));
    }
    return std::min(1.0, inside);
}

std::int32_t bin_axis_count(float begin, float end, float step) {
    // Written negated so that a NaN step also gives 1.
    if (!(step > 0.0F)) return 1;
    const double n = std::round((static_cast<double>(end) - begin) / step);
    if (!(n >= 0.0)) return 1;
    // Capped as a double, because a huge quotient would overflow the cast.
    return static_cast<std::int32_t>(std::min(n + 1.0, static_cast<double>(kMaxBins)));
}

}  // namespace drav
