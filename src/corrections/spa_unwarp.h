// Unwarping a frame through the spatial correction.
//
// Every raw pixel is moved to where the forward tables put its four corners
// and its counts are shared, as whole counts, among the corrected pixels the
// moved pixel overlaps in proportion to the overlapping areas.  Corner rows
// are mapped one frame row at a time (SPA_MAP_ROW with the frame's ZOOM as
// view) on the calling thread; the per-pixel work runs on worker threads over
// bands of rows.  Shares are integers of 0 or more and deposits saturate at
// 2147483647, so their order does not matter and the result does not depend
// on the number of threads.  What depends only on the corners (each pixel's
// place and area fractions) is made by the first unwarp and kept with them.
//
// A moved pixel whose corners, lattice or fractions are not finite is left
// out like a pixel outside the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/err.h"

namespace drav {

struct SpaPoint {
    float x = 0.0F;
    float y = 0.0F;
};

// The intersection of the straight line through a1 and a2 with the one
// through b1 and b2 (a vertical B line first, then a vertical A line, each
// within 0.00001; parallel lines give a point that is not finite).
void SPA_LINE_INTERSECTION(SpaPoint& p, SpaPoint a1, SpaPoint a2, SpaPoint b1, SpaPoint b2);

// The area of the quadrilateral with lower corners a (left), b (right) and
// upper corners c (left), d (right), all in the unit square; 0 when it
// cannot overlap the square.
float SPA_QUAD_AREA(SpaPoint a, SpaPoint b, SpaPoint c, SpaPoint d);

// The integer shares of count c (> 0) over the nine area fractions, in the
// order (a, b) = (0,0), (0,1), ... (2,2): each the nearest integer of c x f
// (halves to the even one), then, while their sum is below c, one more to
// the piece with the largest c x f - n (the first among equals); while it
// is above c, one back from the piece with a share and the smallest
// c x f - n (the first among equals), each piece at most once.  The shares
// of fractions summing to 1 at most thus add up to c, and a frame keeps
// its counts whichever way its halves fall.
void spa_unwarp_shares(std::int32_t c, std::span<const float, 9> fractions,
                       std::span<std::int64_t, 9> shares);

// The same shares, worked out the quick way the unwarp takes for most
// pixels, for a count c over the four fractions of a 2 x 2 square (square:
// the piece at its top left, 0, 1, 3 or 4; the other five fractions 0):
// true and the shares of the square's pieces in order, or false where the
// general rule is needed (a count of 2^26 or more, or a deficit the square
// cannot take alone: above 4, or one a piece outside it would get).
bool spa_unwarp_square_shares(std::int32_t c, std::int32_t square,
                              std::span<const float, 4> fractions,
                              std::span<std::int64_t, 4> shares);

// input: the raw pixels as stored (NPIXELB bytes each, the overflow table
// after them); output: room for N x N 32-bit counts, N the table size.  The
// output header may be the input header.  Frame size other than the table
// size: code 10, nothing changed.  A header item missing: its status.
// NPIXELB other than 1, 2 or 4, a negative NOVERFL or too small an output:
// the frame library's status, nothing changed.  threads 0: all cores.
void SPA_UNWARP_FRAME(std::span<const std::byte> input, HeaderIn input_header,
                      std::int32_t ignored, std::span<std::int32_t> output,
                      HeaderOut output_header, StatusCode& status, std::int32_t threads = 0);

}  // namespace drav
