// Fiducial spot indexing: finding the holes of a fiducial-plate frame and
// filing their spots on the 63 x 63 hole grid (corrections/spa_index_file.h
// gives the spot arrays and the index file).
//
// The plate is a square grid of small holes in front of the detector; every
// hole gives a bright spot.  Indexing finds the centre row and column with
// strips across the frame, traces the column of holes through the centre
// and then every row from that column, measures each spot's centroid and
// significance (net / max(sigma, 1) of the box statistics, linear weights)
// and writes the spot index file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "corrections/spa_index_file.h"
#include "frames/fra_pixels.h"
#include "frames/hdr.h"
#include "support/err.h"

namespace drav {

// The fiducial plate of a detector code as the spatial correction sees it:
// the hole pitch in pixels of a 512 frame at distance d (cm; 0 or less is
// taken as 12.0) and the detector name written into the files.  Codes 2, 8
// and 9 have their own plate (8 seen at the frame's pixel scale,
// FRA_GET_PIXEL_SCALE); code 1 and any other the multiwire plate, "QUELTAR".
struct SpaPlate {
    float spacing = 0.0F;
    std::string_view name;
    float distance = 12.0F;  // d as used
};
SpaPlate spa_plate_of_code(std::int32_t code, float d);

// nearest(v): the integer nearest to v, halves away from zero, held to
// +-2^28 (a NaN gives +2^28), so that positions and sizes from absurd inputs
// stay far outside any frame without overflowing.
std::int32_t spa_nearest(double v);

// The search geometry of a frame of scale s = max(NCOLS, NROWS, 1) / 512:
// box side B (nearest(16 s) for code 1, else the smaller of that and
// nearest(f x spacing x s), f 0.9 when s is exactly 1, else 0.75; raised to
// 2 when smaller), h = B div 2, c = nearest(256 s), strips from L =
// nearest(6 s) to U = nearest(506 s) - 1, K = (2B + h) div h search steps.
struct SpaSearchBox {
    float s = 1.0F;
    float step = 0.0F;  // S = spacing x s
    std::int32_t box = 0, h = 0, c = 0, first = 0, last = 0, steps = 0;
};
SpaSearchBox spa_search_box(std::int32_t code, float spacing, std::int32_t nrows,
                            std::int32_t ncols);

// Follow count holes from the predicted position (x, y) with the step
// (dx, dy) over the n x n image; hole q goes to element start + (q - 1) x
// stride of X, Y and I (elements outside the arrays are not stored).  Each
// hole: the box xi - h .. xi + h - 1 (and in y), h = box div 2, re-centred
// by FRA_REFINE_CENTROID (linear weights, at most 2 passes); I = net /
// max(sigma, 1), 0 when the box at (xi, yi) begins below -1 or ends past
// n - 1 or the centroid is not finite; an all-zero result stands at
// (xi, yi).  A centroid farther than a quarter of the step from (xi, yi)
// is another hole's or none: the hole is left out (I = 0, standing at
// (xi, yi)).  A hole of I >= 3 other than the first steers the next
// prediction and averages the step with the one measured, each component
// held within a quarter of the first step's length of the first step;
// otherwise the next box is one step from this box's centre.  linear holds
// the scale and offset of the counts (LINEAR).  Status 0.
void SPA_TRACE_SPOTS(float x, float y, std::int32_t box, float dx, float dy, std::int32_t stride,
                     std::int32_t count, std::int32_t n, std::span<const std::byte> image,
                     std::span<const std::byte> overflow, std::int32_t noverfl,
                     std::int32_t npixelb, std::span<const float, 2> linear,
                     std::span<float, kSpaSpotCount> x_spots,
                     std::span<float, kSpaSpotCount> y_spots,
                     std::span<float, kSpaSpotCount> i_spots, std::int32_t start,
                     StatusCode& status);

// Index the fiducial spots of a frame (pixels as stored: NPIXELB bytes each,
// the overflow table after them) and write the index file on unit (negative:
// none).  The spot arrays become 0 first.  Header items FILENAM (blank: the
// display's series name), CORRECT, DISTANC, NROWS, NCOLS, NPIXELB, NOVERFL,
// ZOOM and LINEAR are read, each failure ending with its status; sizes
// outside 1..2048, a pixel width other than 1, 2, 4 or a negative NOVERFL
// end with the frame library's status.  No centre strip of significance
// above threshold: status 0, no spots, nothing written.  Imported or mosaic
// frames (code -1): -1 and "Cannot handle imported frame types or MOSAIC
// frames".  Otherwise the spots are traced (as SPA_TRACE_SPOTS; on a
// multiwire frame a hole whose box is not inside the round active area,
// the disc inscribed in the detector's channel square placed by the ZOOM
// item's window, is left out as well), every row from its centre-column
// hole, or from where that hole was looked for when it is too weak to
// index and lies in the frame; the table size becomes NCOLS and the index
// file is written ("Indexing of " FILENAM); status 0 or the write's.  The
// first and fifth arguments are not used.
void SPA_INDEX_SPOTS(std::int32_t unused1, std::span<const std::byte> image, HeaderIn header,
                     float threshold, float unused5, std::int32_t unit,
                     std::span<float, kSpaSpotCount> x_spots,
                     std::span<float, kSpaSpotCount> y_spots,
                     std::span<float, kSpaSpotCount> i_spots, StatusCode& status);
void SPA_INDEX_SPOTS(std::int32_t unused1, std::span<const std::byte> image, HeaderIn header,
                     float threshold, std::int32_t unit, std::span<float, kSpaSpotCount> x_spots,
                     std::span<float, kSpaSpotCount> y_spots,
                     std::span<float, kSpaSpotCount> i_spots, StatusCode& status);

}  // namespace drav
