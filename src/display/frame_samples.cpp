/*
 * Reads counts from a frame image, either as a square window round a pixel or along a line, and
 * turns them into scaled integers. Both readers go through Indexed for overflow look-ups and check
 * positions against the frame before reading a pixel. The window holds raw counts until
 * pixel_dump_scale converts them in place, so that must run once per window; line samples are
 * scaled as they are stored.
 */
#include "display/frame_samples.h"
#include "support/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace drav {

namespace {

std::int32_t held(double v) {
    if (std::isnan(v)) return 0;
    // Both limits are exact in a double, so the clamped value always fits the cast.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

// An image set that looks overflow entries up through an index of its own.
struct Indexed {
    OverflowIndex index;
    FraImageSet set;
    explicit Indexed(const FraImageSet& s) : set(s) {
        if (s.npixelb != 4 && s.noverfl > 0 && s.index == nullptr) {
            index = OverflowIndex(s.table, s.noverfl);
            // The pointer refers to this object's own member, so a copied or moved Indexed would
            // still point into the old one; build it in place.
            set.index = &index;
        }
    }
};

}  // namespace

std::int32_t frame_sample_value(std::int32_t count, float scale, float offset) {
    return held(std::trunc(static_cast<double>(static_cast<float>(count) * scale + offset)));
}

void pixel_dump_window(std::int32_t x, std::int32_t y, std::int32_t nrows, std::int32_t ncols,
                       const FraImageSet& image, std::span<std::int32_t, kPixelDumpCount> dump) {
    const Indexed indexed(image);
    const std::int64_t half = kPixelDumpSide / 2;
    for (std::int64_t r = 0; r < kPixelDumpSide; ++r)
        for (std::int64_t c = 0; c < kPixelDumpSide; ++c) {
            // 64-bit positions keep x - 8 and y + 8 from overflowing when the cursor is near the
            // 32-bit limits.
            const std::int64_t px = x - half + c, py = y - half + r;
            dump[static_cast<std::size_t>(r * kPixelDumpSide + c)] =
                px < 0 || py < 0 || px >= ncols || py >= nrows
                    ? 0
                    : FRA_GET_PIXEL(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py),
                                    ncols, indexed.set);
        }
}

float pixel_dump_scale(std::span<std::int32_t, kPixelDumpCount> dump, float scale, float offset) {
    double largest = 0.0;
    for (std::int32_t& v : dump) {
        v = frame_sample_value(v, scale, offset);
        largest = std::max(largest, static_cast<double>(v));
    }
    float factor = 1.0F;
    float m = static_cast<float>(largest);
    // A largest value of 30000 goes to 15000 and then 7500, so the factor ends at 0.25. Negative
    // elements are halved too but never cause a halving, since the search for the largest starts
    // at 0.
    while (m > 9999.0F) {
        factor *= 0.5F;
        for (std::int32_t& v : dump) v = held(std::trunc(static_cast<double>(v) * 0.5));
        m *= 0.5F;
    }
    return factor;
}

void GRAPH_SAMPLE_VECTOR(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols,
                         std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         float scale, float offset, std::span<std::int32_t> samples,
                         std::int32_t& count, StatusCode& status) {
    const Indexed indexed(image);
    count = 0;
    status = 0;
    auto inside = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && x < ncols && y >= 0 && y < nrows;
    };
    auto append = [&](std::int64_t x, std::int64_t y) {
        // Once samples is full, later positions are dropped without an error and status stays 0.
        if (static_cast<std::size_t>(count) >= samples.size()) return;
        samples[static_cast<std::size_t>(count++)] = frame_sample_value(
            FRA_GET_PIXEL(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), ncols,
                          indexed.set),
            scale, offset);
    };
    // Leaving here also protects the clamps below, whose upper bound would otherwise fall under 0.
    if (nrows < 1 || ncols < 1) return;
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    // A single point has to be handled apart, since the step below would divide 0 by 0.
    if (dx == 0 && dy == 0) {
        const std::int64_t x = std::clamp<std::int64_t>(x1, 0, ncols - 1);
        const std::int64_t y = std::clamp<std::int64_t>(y1, 0, nrows - 1);
        append(x, y);
        append(x, y);
        return;
    }
    if (std::llabs(dy) > std::llabs(dx)) {
        const std::int64_t s = dy > 0 ? 1 : -1;
        const double step = static_cast<double>(dx) / static_cast<double>(std::llabs(dy));
        std::int64_t y = y1;
        for (std::int64_t k = 0; k <= std::llabs(dy); ++k, y += s) {
            // Working from k rather than adding step repeatedly keeps rounding errors from
            // building up. From (0, 0) to (2, 4) the step is 0.5 and rows 0 to 4 take columns 0,
            // 1, 1, 2, 2.
            const std::int64_t c = round_int(x1 + static_cast<double>(k) * step);
            if (inside(c, y)) append(c, y);
        }
    } else {
        // An exact 45 degree line comes here too, and dx cannot be 0 because the single point has
        // already returned.
        const std::int64_t s = dx > 0 ? 1 : -1;
        const double step = static_cast<double>(dy) / static_cast<double>(std::llabs(dx));
        std::int64_t x = x1;
        for (std::int64_t k = 0; k <= std::llabs(dx); ++k, x += s) {
            const std::int64_t r = round_int(y1 + static_cast<double>(k) * step);
            if (inside(x, r)) append(x, r);
        }
    }
}

}  // namespace drav
