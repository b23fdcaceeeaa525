// Grey-scale opening of a 16-bit image with a ball-shaped structuring
// element: an erosion followed by a dilation, each applied along x and then
// along y.  The result is a smooth lower envelope of the image (a
// background estimate).
//
// Images are signed 16-bit values, row after row, ncols x nrows.  Every
// image span must hold at least ncols x nrows values.  The arithmetic
// saturates at the 16-bit limits, and the erosion starts from the largest
// 16-bit value and the dilation from the smallest, so no value is cut or
// wraps round.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// The ball profile: for offsets d = -r..r the heights
// ANINT(sqrt(1 - d^2 / r^2) x (h + 0.5)) into heights[d + r].  heights must
// hold 2r + 1 values.  Returns 0, or -1 (nothing written) for r < 1 or a
// short span.
StatusCode IMG_MORPH_PROFILE(std::int32_t r, std::int32_t h, std::span<std::int32_t> heights);

// output(x, y) = min(output(x, y), input(x + dx, y + dy) - g) wherever both
// lie in the image; the loops skip the rows and columns the shift moves out.
void IMG_MORPH_MIN_SHIFTED(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                           std::int32_t ncols, std::int32_t nrows, std::int32_t g, std::int32_t dx,
                           std::int32_t dy);
// output(x, y) = max(output(x, y), input(x + dx, y + dy) + g), likewise.
void IMG_MORPH_MAX_SHIFTED(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                           std::int32_t ncols, std::int32_t nrows, std::int32_t g, std::int32_t dx,
                           std::int32_t dy);

// Erosion by an element of width x height entries (entry i = iy width + ix
// with height heights[i]): output is filled with the largest value, then
// for each entry the shifted minimum with dx = first_dx - ix,
// dy = first_dy - iy.  The sixth argument is not used.
void IMG_MORPH_ERODE(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                     std::int32_t ncols, std::int32_t nrows, std::span<const std::int32_t> heights,
                     std::int32_t unused, std::int32_t width, std::int32_t height,
                     std::int32_t first_dx, std::int32_t first_dy);
// Dilation: output filled with the smallest value, then for each entry the
// shifted maximum with dx = first_dx + ix, dy = first_dy + iy.
void IMG_MORPH_DILATE(std::span<const std::int16_t> input, std::span<std::int16_t> output,
                      std::int32_t ncols, std::int32_t nrows, std::span<const std::int32_t> heights,
                      std::int32_t unused, std::int32_t width, std::int32_t height,
                      std::int32_t first_dx, std::int32_t first_dy);

// c := the opening of a by the ball of radius r and height h; b is
// overwritten.  Returns 0, or -1 (nothing written) for r < 1 or r > 32767, a negative
// size or an image span shorter than ncols x nrows.
StatusCode IMG_MORPH_OPEN(std::span<const std::int16_t> a, std::span<std::int16_t> b,
                          std::span<std::int16_t> c, std::int32_t ncols, std::int32_t nrows,
                          std::int32_t r, std::int32_t h);

}  // namespace drav
