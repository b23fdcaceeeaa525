/*
 * Works out how a live display key moves the white level and the two display limits, and does the
 * arithmetic on whole images: sums and table scaling. Arrow keys move 64-bit copies of the limits
 * one count at a time within bounds, while plus and minus rescale them with the white level.
 * Nothing here draws or keeps state; the returned LiveChange tells the caller what to redraw.
 */
#include "instrument/det_live.h"

#include <algorithm>
#include <limits>

namespace drav {

std::int32_t hold32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

namespace {

// L x num / den in 64 bits, truncating toward zero.
std::int32_t rescale(std::int64_t v, std::int64_t num, std::int64_t den) {
    // den must not be zero; both callers have already turned away a white level of 0 or less.
    return hold32(v * num / den);
}

}  // namespace

LiveChange live_contrast_key(std::int32_t key, LiveContrast& c) {
    const std::int64_t w = c.white;
    // A white level of 1023 gives s = 16 and m = 128; one of 7 gives the floors 1 and 4.
    const std::int64_t s = std::max<std::int64_t>(1, (w + 1) / 64);
    const std::int64_t m = std::max<std::int64_t>(4, (w + 1) / 8);
    std::int64_t l = c.lower;
    std::int64_t u = c.upper;

    auto narrow = [&] {
        if (!(l + 2 * s <= u && (l + 3 * s < w || u > 2 * s))) return;
        if (l + 3 * s < w) ++l;
        if (u > 2 * s) --u;
        // Takes back the lower step when the gap fell under 2 * s: with s = 16, limits 100 and 132
        // end at 100 and 131, where the guard above stops further steps.
        if (l + 2 * s > u) --l;
    };
    auto widen = [&] {
        if (!(l > -4 * w || u < 8 * w)) return;
        if (l > -4 * w) --l;
        if (u < 8 * w) ++u;
    };
    auto up = [&] {
        // Both limits move together or not at all, so the width stays the same.
        if (l + 3 * s < w) ++l, ++u;
    };
    auto down = [&] {
        if (u - 2 * s > 0) --l, --u;
    };
    auto repeat = [](std::int64_t times, auto step) {
        for (std::int64_t k = 0; k < times; ++k) step();
    };

    switch (key) {
        case kLiveKeyPlus: {
            if (w == kLiveWhiteMax || w <= 0) return LiveChange::kNone;
            const std::int64_t w2 = std::min<std::int64_t>(2 * w + 1, kLiveWhiteMax);
            c.lower = rescale(l, w2, w);
            c.upper = rescale(u, w2, w);
            c.white = static_cast<std::int32_t>(w2);
            return LiveChange::kScale;
        }
        case kLiveKeyMinus: {
            if (w == kLiveWhiteMin || w <= 0) return LiveChange::kNone;
            const std::int64_t w2 = std::max<std::int64_t>((w + 1) / 2 - 1, kLiveWhiteMin);
            // The added 1 offsets the truncation: 100 at white 1023 becomes 200 at 2047, and 201 *
            // 1023 / 2047 gives 100 again, where 200 would give 99.
            l = static_cast<std::int64_t>(rescale(l + 1, w2, w));
            u = static_cast<std::int64_t>(rescale(u + 1, w2, w));
            const std::int64_t s2 = std::max<std::int64_t>(1, (w2 + 1) / 64);
            if (l + s2 > u) l = u - s2;
            c.lower = hold32(l);
            c.upper = hold32(u);
            c.white = static_cast<std::int32_t>(w2);
            return LiveChange::kScale;
        }
        case kLiveKeyEsc:
            if (l == 0 && u == w) return LiveChange::kNone;
            l = 0;
            u = w;
            break;
        case kLiveKeyLeft:
        case kLiveKeyPadLeft: repeat(s, narrow); break;
        case kLiveKeyRight:
        case kLiveKeyPadRight: repeat(s, widen); break;
        case kLiveKeyUp: repeat(s, up); break;
        case kLiveKeyDown: repeat(s, down); break;
        case kLiveKeyCtrlLeft: repeat(m, narrow); break;
        case kLiveKeyCtrlRight: repeat(m, widen); break;
        case kLiveKeyCtrlUp: repeat(m, up); break;
        case kLiveKeyCtrlDown: repeat(m, down); break;
        default: return LiveChange::kNone;
    }
    // Steps blocked by the bounds change nothing, so no redraw is asked for.
    if (l == c.lower && u == c.upper) return LiveChange::kNone;
    c.lower = hold32(l);
    c.upper = hold32(u);
    return LiveChange::kLimits;
}

std::int64_t image_pixel_sum64(std::span<const std::int32_t> image, std::int32_t size) {
    const std::size_t n = size > 0 ? std::min(image.size(), static_cast<std::size_t>(size) *
                                                                static_cast<std::size_t>(size))
                                   : 0;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += image[i];
    return sum;
}

std::int32_t image_pixel_sum(std::span<const std::int32_t> image, std::int32_t size) {
    return hold32(image_pixel_sum64(image, size));
}

void image_scale_by_table(std::span<std::int32_t> image, std::span<const std::int32_t> table,
                          std::size_t n, std::int32_t scale) {
    if (scale <= 0) return;
    n = std::min({n, image.size(), table.size()});
    // Half the scale rounds positive results to nearest: 3 * 1536 / 1024 is 4.5 and becomes 5.
    const std::int64_t half = scale / 2;
    for (std::size_t i = 0; i < n; ++i)
        image[i] = hold32((static_cast<std::int64_t>(image[i]) * table[i] + half) / scale);
}

}  // namespace drav
