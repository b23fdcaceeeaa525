// Pixel access, spot statistics and frame arithmetic of the frame library.
//
// An image is NROWS x NCOLS pixels of NPIXELB (1, 2 or 4) bytes, row-major,
// pixel (x, y) at index y x NCOLS + x (x the column, y the row, row 0 first
// in memory), followed for 1- and 2-byte images by its overflow table
// (frames/frame_image.h).  A 1-byte pixel of 255 or a 2-byte pixel of 65535
// is a marker: its count is that of the first table entry whose index is the
// pixel's, or the marker itself when no entry has it.
//
// Overflow look-ups go through an OverflowIndex, built once per image (the
// routines that visit many pixels build one per call; callers that keep a
// packed image may build one and pass it); the result equals that of a
// linear search of the table in order.
//
// Several routines take one frame size N for both directions (square frames).
// Counts become values as (count x slope + offset) truncated toward zero,
// in single precision (held to the 32-bit range).  Sums over many pixels are
// kept in 64 bits; stored 32-bit sums saturate at 2147483647 (and at
// -2147483648).  Statuses are those of facility kFacFra (frames/fra_status.h)
// and of the header library.
//
// The routines keep no state between calls and may run on any thread, except
// FRA_REFINE_CENTROID, which writes its line to the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// The overflow entries of one table, ordered by pixel index; for a pixel
// index that several entries hold, the first of them in table order.
class OverflowIndex {
public:
    OverflowIndex() = default;
    // Entries beyond the table's whole 16-byte entries are not read; a
    // negative noverfl is taken as 0.
    OverflowIndex(std::span<const std::byte> table, std::int32_t noverfl);
    // The count of the first entry for the pixel, or false.
    bool find(std::int32_t pixel_index, std::int32_t& count) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> entries_;  // (index, count)
};

// The four arguments that stand for an image: its pixels, its overflow
// table, NOVERFL and NPIXELB; index, when given, is the OverflowIndex of
// that table.  pixels may hold the table after the image (as read); only
// the table span is searched.
struct FraImageSet {
    std::span<const std::byte> pixels;
    std::span<const std::byte> table;
    std::int32_t noverfl = 0;
    std::int32_t npixelb = 4;
    const OverflowIndex* index = nullptr;
};

// An image set over a packed image of nrows x ncols pixels whose table
// follows the pixels in the same array (the table span is cut to the array).
FraImageSet fra_image_set(std::span<const std::byte> image, std::int32_t nrows,
                          std::int32_t ncols, std::int32_t npixelb, std::int32_t noverfl);

// ---- Single pixels ----------------------------------------------------------------

// The value of pixel index of a 4-byte image, and the unsigned value of a
// 2-byte one.  0 for an index outside the array.
std::int32_t FRA_PIXEL32(std::span<const std::byte> array, std::int64_t index);
std::int32_t FRA_PIXEL16(std::span<const std::byte> array, std::int64_t index);

// The count of pixel (x, y): 4-byte pixels directly, 2-byte values below
// 65535 and 1-byte values below 255 directly, markers through the table (the
// marker itself when no entry matches).  0 for a pixel outside the array.
std::int32_t FRA_GET_PIXEL(std::int32_t x, std::int32_t y, std::int32_t ncols,
                           const FraImageSet& image);

// The counts of pixels x_lo .. x_lo + out.size() - 1 of row y, each what
// FRA_GET_PIXEL(x, y, ncols, image) gives, read straight from the row's
// bytes (markers through the table, build an OverflowIndex for many rows).
void fra_get_row(std::int32_t y, std::int32_t x_lo, std::int32_t ncols, const FraImageSet& image,
                 std::span<std::int32_t> out);

// The count of the first table entry for the pixel index, status 0; when
// none: kFraOverflowMissing and 255 (npixelb below 2) or 65535.
std::int32_t FRA_FIND_OVERFLOW(std::int32_t pixel_index, std::span<const std::byte> table,
                               std::int32_t noverfl, std::int32_t npixelb, StatusCode& status);

// Bilinear interpolation of the counts at the n positions (x[i], y[i]) of an
// N x N image: 0 when x or y is negative or its integer part exceeds N - 2;
// otherwise the four neighbours weighted and rounded half away from zero.
void FRA_INTERPOLATE(std::span<const float> x, std::span<const float> y, std::int32_t n,
                     std::int32_t size, const FraImageSet& image, std::span<std::int32_t> results);

// The counts of the w x h window centred on (x, y) (rows y - h/2 .. and
// columns x - w/2 .., halves truncated), row-major into window; 0 for pixels
// outside 0 .. N-1.  window must hold w x h values (no more are written).
void FRA_GET_WINDOW(std::int32_t x, std::int32_t y, std::int32_t size, const FraImageSet& image,
                    std::span<std::int32_t> window, std::int32_t w, std::int32_t h);

// ---- Spot statistics ------------------------------------------------------------

// The results of the box statistics.
struct FraBoxStats {
    std::int32_t total = 0;   // sum of the values (saturated)
    float net = 0.0F;         // total - pixels x background
    float background = 0.0F;  // mean value of the edge after clipping
    float noise = 0.0F;       // sqrt(total + pixels x s^2), s = sqrt(edge sum) / edge count
    float centroid_x = 0.0F;
    float centroid_y = 0.0F;
    float weight_sum = 0.0F;
    std::int32_t peak = 0;    // largest value, at least 0
    float mean = 0.0F;        // total / pixels (rotated box and disc only)
    StatusCode status = 0;    // 0, or -1 when the box holds no pixel of the frame
};

// Weight modes: 1 a pixel weighs its value minus the rounded background,
// above 1 the square of that.
// Statistics of the axis-aligned box x1..x2, y1..y2 clipped to the frame.
// The background comes from the box edge: at most two passes of clipping at
// 3 sigma above the mean, the second only when the first counted more than
// 10 edge pixels.
void FRA_BOX_CENTROID(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                      std::int32_t size, const FraImageSet& image, float slope, float offset,
                      std::int32_t weight_mode, FraBoxStats& results);

// FRA_BOX_CENTROID repeated with the box moved onto its centroid until the
// centroid moves less than 1 pixel in x and in y; kFraNoConvergence after
// pass_limit + 1 computations without settling.  The results are written as
// one line to the console.  x1 .. y2 receive the last box.
void FRA_REFINE_CENTROID(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2,
                         std::int32_t size, const FraImageSet& image, float slope, float offset,
                         std::int32_t weight_mode, std::int32_t pass_limit, FraBoxStats& results);

// Statistics of a rotated box given by its four corners: corner 1 the
// uppermost (smallest row), corner 3 the lowermost, corner 0 left and corner
// 2 right of the line between them.  The background comes from the four
// rasterised sides, the interior is every pixel between the left chain
// 1-0-3 and the right chain 1-2-3.  The centroid falls back to the midpoint
// of corners 0 and 2.
void FRA_BOX_STATS(std::span<const std::int32_t, 4> corner_x,
                   std::span<const std::int32_t, 4> corner_y, std::int32_t size,
                   const FraImageSet& image, float slope, float offset, std::int32_t weight_mode,
                   FraBoxStats& results);
// The interior pass of FRA_BOX_STATS alone (total, peak, centroid, mean,
// weights above a background of 0); no background, net or noise.
void FRA_BOX_STATS_2(std::span<const std::int32_t, 4> corner_x,
                     std::span<const std::int32_t, 4> corner_y, std::int32_t size,
                     const FraImageSet& image, float slope, float offset,
                     std::int32_t weight_mode, FraBoxStats& results);

// Statistics of the disc of radius r around (cx, cy): the background from
// the pixels whose distance from the centre rounds to r, the interior the
// pixels within r; the centroid falls back to the centre.
void FRA_WINDOW_STATS(float cx, float cy, float radius, std::int32_t size,
                      const FraImageSet& image, float slope, float offset,
                      std::int32_t weight_mode, FraBoxStats& results);

// ---- Threshold lists -----------------------------------------------------------------

// Column, row and count of every pixel of an nrows x ncols image whose count
// (markers looked up) is at or above threshold, in index order; n receives
// how many were listed.  kFraTooManyPoints when more qualify than the
// shortest list holds (the lists then hold the first ones), kFraBadPixelBytes
// for a pixel size other than 1, 2 or 4.
void FRA_THRESHOLD_LIST(const FraImageSet& image, std::int32_t nrows, std::int32_t ncols,
                        std::int32_t threshold, std::span<std::int32_t> xs,
                        std::span<std::int32_t> ys, std::span<std::int32_t> counts,
                        std::int32_t& n, StatusCode& status);
// The same for an image of 4-byte and of 2-byte pixels (the 2-byte one with
// its table).
void FRA_THRESHOLD_LIST32(std::span<const std::byte> pixels, std::int32_t nrows,
                          std::int32_t ncols, std::int32_t threshold, std::span<std::int32_t> xs,
                          std::span<std::int32_t> ys, std::span<std::int32_t> counts,
                          std::int32_t& n, StatusCode& status);
void FRA_THRESHOLD_LIST16(std::span<const std::byte> pixels, std::span<const std::byte> table,
                          std::int32_t noverfl, std::int32_t nrows, std::int32_t ncols,
                          std::int32_t threshold, std::span<std::int32_t> xs,
                          std::span<std::int32_t> ys, std::span<std::int32_t> counts,
                          std::int32_t& n, StatusCode& status);

// ---- Frame arithmetic ---------------------------------------------------------------

// NCOUNTS, the frame's counts, is the sum of its pixels: every operation
// that rewrites pixels sets it afresh.  fra_pixel_sum: the sum of the
// pixels given; FRA_PUT_NCOUNTS: NCOUNTS := total, held to the 32-bit range
// the item holds (the header's status).
std::int64_t fra_pixel_sum(std::span<const std::int32_t> pixels);
StatusCode FRA_PUT_NCOUNTS(HeaderOut header, std::int64_t total);

// image 1 := weight1 x frame 1 + weight2 x frame 2 + constant, each frame's
// counts scaled by its LINEAR pair; image 1 holds 4-byte pixels, image 2 is
// a packed image with its table after the pixels.  Pole figures (TYPE of
// both frames beginning "POLE FIGURE", any case) store counts plus one, 0
// meaning no data: where both have data the mean is taken, and a result
// with data is at least 1.  Other results are at least 0.  Results are
// rounded half away from zero and held at 2147483647.  Header 1: TYPE gains
// " & ", TYPE 2 and " COMBINATION", LINEAR becomes (1, 0), NCOUNTS the sum
// (saturated).  Statuses: header failures, kFraCombineNot32 for frame 1 not
// 4 bytes per pixel, kFraSizeMismatch for a frame that is not square or
// frames of different sizes, kFraArrayTooSmall for an array smaller than its
// image (and table).
void FRA_COMBINE(std::span<std::byte> image1, HeaderOut header1, std::span<const std::byte> image2,
                 HeaderIn header2, float weight2, float weight1, float constant,
                 StatusCode& status);

// A further frame of FRA_COMBINE_SIGNED: its image as read (packed with its
// table after the pixels, or 4-byte), its header and its weight.
// Before two frames are combined: 0 when their headers give one size (or a
// size FRA_COMBINE's own checks then refuse); else kFraSizeMismatch with the
// detail text naming both frames and both sizes, columns x rows ("Sample
// s.mfrm is 512 x 512, air frame a.mfrm 1024 x 1024").  Each frame is
// said as what it is and its name (none: what it is alone).
StatusCode fra_check_combine_sizes(std::string_view what1, std::string_view name1, HeaderIn header1,
                                   std::string_view what2, std::string_view name2, HeaderIn header2);

struct FraCombineTerm {
    std::span<const std::byte> image;
    HeaderIn header;
    double weight = 0.0;
};
// Frame 1 (4-byte pixels) := weight1 x frame 1 + the sum of each term's
// weight x its frame + constant, each frame's counts scaled by its LINEAR,
// worked in double precision, rounded with halves to even (round_count_even:
// no bias on the frame's mean) and held to the 32-bit range: negative
// results are kept.  One pass over each frame, in jobs of rows on up to `threads`
// threads (worker_run); the result does not depend on their number.  1 to
// 4 terms (others: kFraSizeMismatch).  Header 1: LINEAR (1, 0), NCOUNTS the
// sum (saturated); TYPE is left alone.  Statuses as FRA_COMBINE's.
void FRA_COMBINE_SIGNED(std::span<std::byte> image1, HeaderOut header1, double weight1,
                        std::span<const FraCombineTerm> terms, double constant,
                        std::int32_t threads, StatusCode& status);

// FRA_COMBINE with frame 2 read from a file that FRA_OPEN opened (its header
// in header2) into work: an old binary frame gives kFraSubtractOldFrame, a
// FORMAT other than 86 kFraUnknownFormat, a work array too small
// kFraArrayTooSmall.
void FRA_COMBINE_FILE(std::span<std::byte> image1, HeaderOut header1, std::int32_t handle,
                      HeaderOut header2, std::span<std::byte> work, float weight2, float weight1,
                      float constant, StatusCode& status);

}  // namespace drav
