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
    for (float& c : corners)
        if (c > middle) c -= 360.0F;
    return true;
}

std::int32_t bin_axis_count(float begin, float end, float step) {
    if (!(step > 0.0F)) return 1;
    const double n = std::round((static_cast<double>(end) - begin) / step);
    if (!(n >= 0.0)) return 1;
    return static_cast<std::int32_t>(std::min(n + 1.0, static_cast<double>(kMaxBins)));
}

}  // namespace drav
