// Counts read from the frame in memory for the pixel cursor's dump and for
// the profile of GRAPH /VECTOR.
//
// Images are given as a FraImageSet (1-, 2- or 4-byte pixels with their
// overflow table) of nrows x ncols pixels, rows from the top.  Every read is
// held to 0..ncols-1 for columns and 0..nrows-1 for rows, so a frame that is
// not square is never read outside its pixels.  A pixel's value is
// INT(count x scale + offset), truncated toward zero and held to the 32-bit
// range.
//
// Re-entrant.
#pragma once

#include <cstdint>
#include <span>

#include "frames/fra_pixels.h"
#include "support/text.h"

namespace drav {

// Side of the pixel dump.
constexpr std::int32_t kPixelDumpSide = 17;
constexpr std::size_t kPixelDumpCount = 289;  // 17 x 17

// INT(count x scale + offset), held to the 32-bit range (NaN gives 0).
std::int32_t frame_sample_value(std::int32_t count, float scale, float offset);

// The counts of rows y - 8 .. y + 8 and columns x - 8 .. x + 8 (rows from
// the top), row-major into dump; 0 for pixels outside the frame.
void pixel_dump_window(std::int32_t x, std::int32_t y, std::int32_t nrows, std::int32_t ncols,
                       const FraImageSet& image, std::span<std::int32_t, kPixelDumpCount> dump);

// Scale the dump for its window: every element v := INT(v x scale +
// offset); M = the largest element as a real, at least 0; the factor starts
// at 1 and, while M > 9999, is halved, every element becomes INT(v x 0.5)
// and M is halved (as a real, not taken again from the elements).  Returns
// the factor.
float pixel_dump_scale(std::span<std::int32_t, kPixelDumpCount> dump, float scale, float offset);

// The profile of counts along the line from (x1, y1) to (x2, y2) (frame
// pixels, rows from the top), one sample per step along the longer axis:
//  - both ends one pixel: two samples of that pixel (held into the frame);
//  - steeper than 45 degrees: rows y1 .. y2, the column a real stepping by
//    dx / |dy| and rounded (halves away from zero);
//  - otherwise columns x1 .. x2, the row stepping by dy / |dx| and rounded;
// positions outside the frame give no sample.  At most samples.size()
// samples are written; count receives their number, status 0.
void GRAPH_SAMPLE_VECTOR(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols,
                         std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         float scale, float offset, std::span<std::int32_t> samples,
                         std::int32_t& count, StatusCode& status);

}  // namespace drav
