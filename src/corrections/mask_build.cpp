#include "corrections/mask_build.h"

#include <algorithm>
#include <vector>

namespace drav {

namespace {

constexpr std::uint8_t kInactive = 255;
constexpr std::uint8_t kActive = 0;

bool has_room(std::size_t size, std::int32_t nx, std::int32_t ny) {
    return nx > 0 && ny > 0 &&
           static_cast<std::int64_t>(nx) * ny <= static_cast<std::int64_t>(size);
}

}  // namespace

std::int64_t mask_threshold_pass(std::span<const std::int32_t> counts, std::int32_t nx,
                                 std::int32_t ny, std::int32_t low, std::int32_t high,
                                 std::span<std::uint8_t> mask) {
    if (!has_room(counts.size(), nx, ny) || !has_room(mask.size(), nx, ny)) return 0;
    std::int64_t inactive = 0;
    const auto w = static_cast<std::size_t>(nx);
    for (std::int32_t y = 0; y < ny; ++y) {
        const std::int32_t* c = counts.data() + static_cast<std::size_t>(y) * w;
        std::uint8_t* m = mask.data() + static_cast<std::size_t>(y) * w;
        if (y == 0 || y == ny - 1) {
            std::fill(m, m + w, kInactive);
            inactive += nx;
            continue;
        }
        std::int64_t row = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const bool out = c[x] < low || c[x] > high;
            m[x] = out ? kInactive : kActive;
            row += out ? 1 : 0;
        }
        if ((m[0] & 1) == 0) {
            m[0] = kInactive;
            ++row;
        }
        if (nx > 1 && (m[w - 1] & 1) == 0) {
            m[w - 1] = kInactive;
            ++row;
        }
        inactive += row;
    }
    return inactive;
}

std::int64_t mask_filter_pass(std::span<std::uint8_t> mask, std::int32_t nx, std::int32_t ny) {
    if (!has_room(mask.size(), nx, ny) || nx < 3 || ny < 3) return 0;
    std::int64_t cleared = 0;
    const std::int32_t last_x = nx - 2, last_y = ny - 2;
    auto at = [&](std::int32_t x, std::int32_t y) -> std::uint8_t& {
        return mask[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(nx)];
    };
    for (std::int32_t x = 1; x <= last_x; ++x) {
        const std::int32_t x0 = std::max(1, x - 1), x1 = std::min(last_x, x + 1);
        for (std::int32_t y = 1; y <= last_y; ++y) {
            if ((at(x, y) & 1) == 0) continue;
            const std::int32_t y0 = std::max(1, y - 1), y1 = std::min(last_y, y + 1);
            std::int32_t k = 0;
            for (std::int32_t yy = y0; yy <= y1; ++yy)
                for (std::int32_t xx = x0; xx <= x1; ++xx) k += at(xx, yy) & 1;
            const std::int32_t w = (x1 - x0 + 1) * (y1 - y0 + 1);
            if (10 * k / w < 4) {
                at(x, y) = kActive;
                ++cleared;
            }
        }
    }
    return cleared;
}

std::int64_t mask_border_pass(std::span<std::uint8_t> mask, std::span<const std::uint8_t> copy,
                              std::int32_t nx, std::int32_t ny, std::int32_t border) {
    if (border <= 0 || nx < 3 || ny < 3 || !has_room(mask.size(), nx, ny) ||
        !has_room(copy.size(), nx, ny))
        return 0;
    const std::int32_t last_x = nx - 2, last_y = ny - 2;
    const auto w = static_cast<std::size_t>(nx);
    // Inactive pixels of the copy per column within the rows of the window.
    std::vector<std::int32_t> column(w, 0);
    auto add_row = [&](std::int32_t y, std::int32_t sign) {
        const std::uint8_t* c = copy.data() + static_cast<std::size_t>(y) * w;
        for (std::int32_t x = 1; x <= last_x; ++x) column[static_cast<std::size_t>(x)] += sign * (c[x] & 1);
    };
    for (std::int32_t y = 1; y <= std::min(last_y, 1 + border); ++y) add_row(y, 1);
    auto flag = [&](std::int32_t x) { return column[static_cast<std::size_t>(x)] > 0 ? 1 : 0; };
    std::int64_t added = 0;
    for (std::int32_t y = 1; y <= last_y; ++y) {
        std::uint8_t* m = mask.data() + static_cast<std::size_t>(y) * w;
        std::int32_t near = 0;  // columns of the window that hold an inactive pixel
        for (std::int32_t x = 1; x <= std::min(last_x, 1 + border); ++x) near += flag(x);
        for (std::int32_t x = 1; x <= last_x; ++x) {
            if (near > 0 && (m[x] & 1) == 0) {
                m[x] = kInactive;
                ++added;
            }
            if (x + border + 1 <= last_x) near += flag(x + border + 1);
            if (x - border >= 1) near -= flag(x - border);
        }
        if (y + border + 1 <= last_y) add_row(y + border + 1, 1);
        if (y - border >= 1) add_row(y - border, -1);
    }
    return added;
}

}  // namespace drav
