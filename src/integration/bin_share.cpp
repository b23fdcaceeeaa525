#include "integration/bin_share.h"

#include <algorithm>
#include <cmath>

namespace drav {

double bin_share_below(const std::array<float, 4>& corners, double level) {
    std::int32_t below = 0;
    double f[2] = {0.0, 0.0};
    std::int32_t found = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double u = corners[i];
        const double v = corners[(i + 1) % 4];
        if (u < level) ++below;
        const double lo = std::min(u, v), hi = std::max(u, v);
        if (found < 2 && lo < level && hi >= level) f[found++] = (level - lo) / (hi - lo);
    }
    switch (below) {
        case 1: return f[0] * f[1] / 2.0;
        case 2: return (f[0] + f[1]) / 2.0;
        case 3: return 1.0 - (1.0 - f[0]) * (1.0 - f[1]) / 2.0;
        case 4: return 1.0;
        default: return 0.0;
    }
}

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

std::int32_t bin_index(const BinAxis& axis, double v) {
    const double b = std::round((v - axis.begin) / axis.step) + 1.0;
    if (!(b >= -1.0)) return -1;
    if (b > axis.count + 1.0) return axis.count + 1;
    return static_cast<std::int32_t>(b);
}

}  // namespace drav
