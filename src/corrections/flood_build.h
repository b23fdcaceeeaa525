// The computations of a new flood-field correction: the factors of a CCD
// correction from a flood frame, and the channel-to-pixel tables of the
// multiwire detector from its X and Y projections.  No files, no records.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/text.h"

namespace drav {

// The CCD factors of a size x size flood frame (row-major counts): mean =
// (sum of the counts above 0) / (their number), 64-bit sums; each pixel
// with count v > 0 gets r = mean / v, 0 when r < 0.25 or r > 4.0, else
// r x 1024 rounded half away from zero; a pixel without counts gets 0
// (discarded).  Rows are split over up to `threads` std::threads (0: the
// machine's count, at most 8); the result is the same for any count.
// Returns false (factors untouched) when no pixel is above 0.
bool flood_image_factors(std::span<const std::int32_t> counts, std::int32_t size,
                         std::span<std::int32_t> factors, unsigned threads = 0);

// One projection window to pixel numbers (FLOOD_EQUALIZE_1D): counts p of
// the window's w channels, frame size s, distance d and centre offset f in
// channels.  Each count is first divided by the geometric factor
// d^2 / u^2, u = sqrt(d^2 + t^2) - (sqrt(t^2 + 1188429184) - 34473.6),
// t = j - f (truncated toward zero); then the half with fewer counts (M)
// spans s / 2 pixels from the centre (s div 2) + 0.5.  Sums are 64-bit.
// Returns false when a half holds no counts (M <= 0): out untouched.
bool FLOOD_EQUALIZE_1D(std::span<const std::int32_t> counts, std::int32_t size, double distance,
                       double centre_offset, std::span<std::int32_t> out);

// The window of one projection: first channel and centre offset.
struct FloodWindow {
    std::int32_t first = 0;  // x0 or y0
    std::int32_t width = 0;  // w = n div mag
    double centre_offset = 0.0;  // n / 2 - first
};
// X window for offset X (y false), or Y window for offset Y (y true), of n
// channels at magnification mag (held to 1..32).
FloodWindow flood_window(std::int32_t n, std::int32_t offset, std::int32_t mag, bool y);

// Both tables (pixel numbers, X channels then Y channels) from both
// projections: each window equalised, channels below it 0, above it s - 1.
// On failure (a window half without counts) detail names the projection and
// -1 is returned; tables untouched.
StatusCode flood_table_pixels(std::span<const std::int32_t> projections, std::int32_t size,
                              double distance, std::int32_t x_offset, std::int32_t y_offset,
                              std::int32_t mag, std::span<std::int32_t> tables,
                              std::string& detail);

// Rounding half away from zero.
double flood_round_half_away(double v);

}  // namespace drav
