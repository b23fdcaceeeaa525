// The smoothing filters of the frame in memory: the 3 x 3 mean and median
// over the active area (SMOOTH /AVERAGE, /MEDIAN) and the square box
// average (SMOOTH /CONVOLVE).
//
// Images are 32-bit counts, row-major, NCOLS per row.  Every new value of the
// 3 x 3 filters comes from the unfiltered values of its neighbourhood (the
// columns x - 1 .. x + 1 and rows y - 1 .. y + 1 held inside the frame: 9
// pixels inside, 6 on an edge, 4 in a corner).  A pixel outside the active
// area becomes 0; of an ordinary image only active neighbours count.  A
// pole-figure image (TYPE "POLE FIGURE", first 11 characters, any case)
// stores values plus one: a 0 stays 0, neighbours above 0 count as value - 1
// without asking the active area, and 1 is added back.  Mean (sum + k / 2) /
// k and median (a((k + 2) / 2) + a((k + 1) / 2)) / 2 of the k contributions,
// integer divisions toward zero, k = 0 gives 0.
//
// The filters may split the rows among threads; the results do not depend on
// the thread count.  The usable-pixel test may then be called from several
// threads at once and must only read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "frames/hdr.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// The usable-pixel test: x the column, y the row from the top.
using UsablePixelTest = std::function<bool(std::int32_t x, std::int32_t y)>;

// True when TYPE names a pole-figure image.
bool smooth_is_pole_figure(TextIn type);

// NROWS, NCOLS and TYPE of a frame to be smoothed: a failed read is
// returned, and sizes outside 1..2048 are refused (kFraArrayTooSmall).
StatusCode smooth_frame_items(HeaderIn header, std::int32_t& rows, std::int32_t& cols,
                              FixedText<80>& type);

// Filter the image in place by the 3 x 3 mean or median: NROWS, NCOLS and
// TYPE are read from the header first (a failure, or a size the image cannot
// hold, is returned before anything changes); afterwards ", SMOOTHED" is
// appended to TYPE and the sum of the new values is written into NCOUNTS
// (saturated to 32 bits).  Returns the status of the last header operation.
// threads: 0 chooses.
StatusCode SMOOTH_BOXCAR_IMAGE(std::span<std::int32_t> image, HeaderOut header,
                               const UsablePixelTest& usable, unsigned threads = 0);
StatusCode SMOOTH_MEDIAN_IMAGE(std::span<std::int32_t> image, HeaderOut header,
                               const UsablePixelTest& usable, unsigned threads = 0);

// destination := the box average of source over box x box pixels (box odd),
// zero outside the array: NINT(sum / box^2), the division in single
// precision with box^2 also at the edges; the sums are 64-bit.  The arrays
// hold a x b elements with a the fast index; temporary (a x b) keeps the
// unfiltered values when source and destination are the same array.
// Nothing happens when an array is too small or a size is below 1.
void CONVOLVE_BOX_IMAGE(std::span<const std::int32_t> source, std::span<std::int32_t> temporary,
                        std::span<std::int32_t> destination, std::int32_t a, std::int32_t b,
                        std::int32_t box, unsigned threads = 0);

// accumulator(p, q) += source(p + i, q + j) for every (p, q) whose shifted
// position lies inside the a x b array (p the fast index).
void CONVOLVE_BOX_LINE(std::span<const std::int32_t> source, std::span<std::int64_t> accumulator,
                       std::int32_t a, std::int32_t b, std::int32_t i, std::int32_t j);
void CONVOLVE_BOX_LINE(std::span<const std::int64_t> source, std::span<std::int64_t> accumulator,
                       std::int32_t a, std::int32_t b, std::int32_t i, std::int32_t j);

}  // namespace drav
