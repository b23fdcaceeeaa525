/*
 * Opens a signed 16-bit image with a rounded element: two erosions followed by two dilations, one
 * of each along x and one along y. Each operation fills its output with a neutral value and then
 * makes one pass per element entry, combining the output with a shifted, height-adjusted copy of
 * the input. IMG_MORPH_OPEN builds the profile and alternates between two caller-supplied images,
 * leaving the result in the second. The passes return without writing when a span is too small for
 * the image.
 */
#include "corrections/img_morph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace drav {

namespace {

constexpr std::int32_t kHigh = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t kLow = std::numeric_limits<std::int16_t>::min();
// A ball wider than any 16-bit image side does nothing more.
constexpr std::int32_t kMaxRadius = 32767;

// Takes 64 bits so that a pixel plus a 32-bit height cannot overflow before it is clamped: 32000 +
// 1000 gives 32767 instead of wrapping to a negative value.
std::int16_t saturate(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, kLow, kHigh));
}

// The product is formed in 64 bits, as two large sides overflow 32. Spans longer than the image
// are accepted, and so is an image with a side of 0.
bool fits(std::size_t size, std::int32_t ncols, std::int32_t nrows) {
    return ncols >= 0 && nrows >= 0 &&
           static_cast<std::int64_t>(ncols) * nrows <= static_cast<std::int64_t>(size);
}

// The shifted loop of both operations: combine(out, in(x + dx, y + dy) + g)
// over the pixels whose shifted partner lies in the image.
template <typename Combine>
void shifted(std::span<const std::int16_t> input, std::span<std::int16_t> output,
             std::int32_t ncols, std::int32_t nrows, std::int64_t g, std::int32_t dx,
             std::int32_t dy, Combine combine) {
    if (!fits(input.size(), ncols, nrows) || !fits(output.size(), ncols, nrows)) return;
    // The bounds keep both x and x + dx inside the row. With 10 columns, dx 3 visits x 0 to 6 and
    // dx -3 visits 3 to 9; a shift of a full width or more leaves an empty range. The rows work
    // the same way.
    const std::int64_t x_first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(dx));
    const std::int64_t x_end = std::min<std::int64_t>(ncols, static_cast<std::int64_t>(ncols) - dx);
    const std::int64_t y_first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(dy));
    const std::int64_t y_end = std::min<std::int64_t>(nrows, static_cast<std::int64_t>(nrows) - dy);
    for (std::int64_t y = y_first; y < y_end; ++y) {
        const std::int64_t out_row = y * ncols;
        const std::int64_t in_row = (y + dy) * ncols + dx;
        for (std::int64_t x = x_first; x < x_end; ++x) {
            std::int16_t& o = output[static_cast<std::size_t>(out_row + x)];
            // The output carries the running minimum or maximum from one pass to the next, so
            // input and output must be different images.
            o = combine(o, saturate(input[static_cast<std::size_t>(in_row + x)] + g));
        }
    }
}

// Fill, then one shifted pass per element entry.
template <typename Pass>
void element_passes(std::span<std::int16_t> output, std::int32_t ncols, std::int32_t nrows,
                    std::span<const std::int32_t> heights, std::int32_t width,
                    std::int32_t height, std::int16_t fill, Pass pass) {
    if (!fits(output.size(), ncols, nrows)) return;
    // The fill is the value that loses every comparison, so the first partner replaces it. A pixel
    // whose shifted partners all lie outside the image keeps it.
    std::fill_n(output.begin(), static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows),
                fill);
    for (std::int32_t iy = 0; iy < height; ++iy)
        for (std::int32_t ix = 0; ix < width; ++ix) {
            const auto i = static_cast<std::size_t>(iy) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(ix);
            // A heights span shorter than width x height ends the passes early rather than being
            // read past its end.
            if (i >= heights.size()) return;
            pass(heights[i], ix, iy);
        }
}

}  // namespace

// Half an ellipse of half-width r, scaled by h + 0.5 and rounded half away from zero. For r 2 and
// h 10 the entries are 0, 9, 11, 9, 0, so the centre is h + 1. Testing r first keeps a negative
// radius out of the unsigned size calculation.
StatusCode IMG_MORPH_PROFILE(std::int32_t r, std::int32_t h, std::span<std::int32_t> heights) {
    if (r < 1 || heights.size() < 2 * static_cast<std::size_t>(r) + 1) return -1;
    const double r2 = static_cast<double>(r) * r;
    for (std::int32_t d = -r; d <= r; ++d) {
        const double p = std::sqrt(std::max(0.0, 1.0 - static_cast<double>(d) * d / r2)) *
                         (static_cast<double>(h) + 0.5);
        heights[static_cast<std::size_t>(d + r)] = static_cast<std::int32_t>(std::round(p));
    }
    return 0;
}

void IMG_MORPH_MIN_SHIFTED(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                           std::int32_t ncols, std::int32_t nrows, std::int32_t g, std::int32_t dx,
                           std::int32_t dy) {
    // The height is widened before it is negated, because the lowest 32-bit value has no 32-bit
    // negative.
    shifted(input, output, ncols, nrows, -static_cast<std::int64_t>(g), dx, dy,
            [](std::int16_t a, std::int16_t b) { return std::min(a, b); });
}

void IMG_MORPH_MAX_SHIFTED(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                           std::int32_t ncols, std::int32_t nrows, std::int32_t g, std::int32_t dx,
                           std::int32_t dy) {
    shifted(input, output, ncols, nrows, g, dx, dy,
            [](std::int16_t a, std::int16_t b) { return std::max(a, b); });
}

// Entry ix reads at first_dx - ix, while the dilation reads at first_dx + ix. With starts of
// opposite sign the two use mirrored offsets for the same entry, so the opening does not displace
// the image.
void IMG_MORPH_ERODE(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                     std::int32_t ncols, std::int32_t nrows, std::span<const std::int32_t> heights,
                     std::int32_t, std::int32_t width, std::int32_t height, std::int32_t first_dx,
                     std::int32_t first_dy) {
    element_passes(output, ncols, nrows, heights, width, height, static_cast<std::int16_t>(kHigh),
                   [&](std::int32_t g, std::int32_t ix, std::int32_t iy) {
                       IMG_MORPH_MIN_SHIFTED(input, output, ncols, nrows, g, first_dx - ix,
                                             first_dy - iy);
                   });
}

void IMG_MORPH_DILATE(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                      std::int32_t ncols, std::int32_t nrows, std::span<const std::int32_t> heights,
                      std::int32_t, std::int32_t width, std::int32_t height, std::int32_t first_dx,
                      std::int32_t first_dy) {
    element_passes(output, ncols, nrows, heights, width, height, static_cast<std::int16_t>(kLow),
                   [&](std::int32_t g, std::int32_t ix, std::int32_t iy) {
                       IMG_MORPH_MAX_SHIFTED(input, output, ncols, nrows, g, first_dx + ix,
                                             first_dy + iy);
                   });
}

// The image a is only read; b is scratch and c receives the result, so the three must not overlap.
// Sizes and radius are checked before the first write, and a refusal leaves b and c as they were.
StatusCode IMG_MORPH_OPEN(std::span<const std::int16_t> a, std::span<std::int16_t> b,
                          std::span<std::int16_t> c, std::int32_t ncols, std::int32_t nrows,
                          std::int32_t r, std::int32_t h) {
    if (r < 1 || r > kMaxRadius || !fits(a.size(), ncols, nrows) || !fits(b.size(), ncols, nrows) ||
        !fits(c.size(), ncols, nrows))
        return -1;
    const std::int32_t w = 2 * r + 1;
    std::vector<std::int32_t> p(static_cast<std::size_t>(w));
    if (IMG_MORPH_PROFILE(r, h, p) != 0) return -1;
    // Two line elements take 2 x (2r + 1) passes per operation instead of (2r + 1) squared: 42
    // against 441 for r 10. Their heights add up, and both erosions must come before the
    // dilations. With r 2 and h 10 a flat image of 100 goes to 89, 78, 89 and back to 100.
    IMG_MORPH_ERODE(a, b, ncols, nrows, p, 0, w, 1, r, 0);   // along x, dx = r - i
    IMG_MORPH_ERODE(b, c, ncols, nrows, p, 0, 1, w, 0, r);   // along y, dy = r - i
    IMG_MORPH_DILATE(c, b, ncols, nrows, p, 0, w, 1, -r, 0);  // along x, dx = i - r
    IMG_MORPH_DILATE(b, c, ncols, nrows, p, 0, 1, w, 0, -r);  // along y, dy = i - r
    return 0;
}

}  // namespace drav
