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

// One projection to pixel numbers (FLOOD_EQUALIZE_1D): the counts of all
// n channels of one axis, frame size s, the distance d from the sample to
// the detector plane in channels (0: not known), and the window of the
// corrected frame (its first channel and width w).  The detector's active
// area is the disc inscribed in the channel square, lit by a point source
// on its middle: a flat-response detector puts sqrt(R^2 - t^2) / (d^2 + t^2)
// of the counts at t channels from the middle (R = n / 2), and each channel
// is placed where that share, integrated out from the middle, equals the
// counts from the middle channel up to the channel's own middle; the half
// with fewer counts (M) spans the radius, the other half is cut at the
// disc's edge.  The place p becomes the pixel (p - first) x s / w,
// truncated and held to 0..s - 1, so that the windowed part of the disc
// fills the frame and the linear map (channel x s / n) is what a detector
// without faults gives.  Sums are 64-bit.  Returns false when a half holds
// no counts (M <= 0): out untouched.
bool FLOOD_EQUALIZE_1D(std::span<const std::int32_t> counts, std::int32_t size, double distance,
                       std::int32_t first, std::int32_t width, std::span<std::int32_t> out);

// The window of one projection: first channel and width.
struct FloodWindow {
    std::int32_t first = 0;  // x0 or y0
    std::int32_t width = 0;  // w = n div mag
};
// X window for offset X (y false), or Y window for offset Y (y true), of n
// channels at magnification mag (held to 1..32).
FloodWindow flood_window(std::int32_t n, std::int32_t offset, std::int32_t mag, bool y);

// Where a place p of a frame of size s collected through the linear map
// (a column, or a row as the frame is held; pixel centres at whole
// numbers) lies in a frame collected through a table of window w of n
// channels: the channel (p + 0.5) x n / s, then (channel - first) x s /
// width - 0.5.  The window's scale is n / width times the linear map's.
double flood_window_place(double p, std::int32_t size, std::int32_t n, const FloodWindow& w);

// Both tables (pixel numbers, X channels then Y channels) from both
// projections, each through its window; the channels below the window take
// pixel 0, those above it s - 1.  On failure (a half without counts) detail
// names the projection and -1 is returned; tables untouched.
StatusCode flood_table_pixels(std::span<const std::int32_t> projections, std::int32_t size,
                              double distance, std::int32_t x_offset, std::int32_t y_offset,
                              std::int32_t mag, std::span<std::int32_t> tables,
                              std::string& detail);

}  // namespace drav
