// Drawing a frame: pixel counts to image colour levels, into the current
// viewport.
//
// IMG_DRAW_FRAME maps every count of a rectangular region of a pixel array
// (1-byte unsigned, 2-byte unsigned or 4-byte signed counts) to one of the 64
// image levels, linearly or logarithmically between a lower and an upper
// count (the upper count the highest level however few counts lie between), and draws the region at the largest integer magnification (or the
// smallest integer shrink) at which it fits the current viewport, first row
// at the top, first column at the left edge.  Counts become display bytes
// 0..255 first; a 256-entry level table, rebuilt only when its key (log
// flag, byte limits, bytes per pixel) changes, gives the level of each byte.
//
// The log flag and the circle flag are one-shot: both are 0 again after
// every call of IMG_DRAW_FRAME, also one that draws nothing.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace drav {

// The interrupt routine of a drawing (CMD_CHECK_INTERRUPT): non-zero stops.
using ImgInterruptRoutine = std::int32_t (*)();

constexpr std::int32_t kImgMaxColumns = 2048;   // widest region drawn
constexpr std::size_t kImgRowBytes = 4096;      // widest row handed over
constexpr std::int32_t kImgCircleSide = 512;    // pole-figure frames
constexpr std::int32_t kImgInterruptEvery = 10; // rows between interrupt checks

// The drawing module's process-wide record.
struct ImgDrawState {
    std::array<std::uint8_t, 256> levels{};  // level of each display byte
    // The key the table was built with: log flag, byte lower, byte upper,
    // bytes per pixel (0 before the first drawing, so it is always built).
    std::int32_t key_log = 0;
    std::int64_t key_lower = 0;
    std::int64_t key_upper = 0;
    std::int32_t key_bytes = 0;
    float table_scale = 0.0F;
    std::int32_t table_builds = 0;  // how often the table was built
    std::int32_t log_flag = 0;      // 1: logarithmic mapping for the next drawing
    std::int32_t circle_flag = 0;   // 1: circular mask for the next drawing
    std::array<std::uint8_t, kImgRowBytes> row{};       // one row of levels
    std::vector<std::uint8_t> maxima;  // a shrunk region's block maxima, row after row
    std::int32_t fold_threads = 0;     // threads that fold them (0: every core)
};
ImgDrawState& img_draw_state();
// A fresh record: no table, both flags 0 (tests).
void img_draw_reset();

// Draw columns x rows pixels of the array from (first_column, first_row) into
// the current viewport.  row_length is the pixel count of one array row;
// row_count is not used; bytes_per_pixel is 1, 2 or 4.  magnification
// receives k for a magnification by k and 1/k for a shrink by k; it is left
// alone when nothing is drawn.  interrupt is called after rows 1, 11, 21, ...
// and stops the drawing when it answers non-zero (nullptr: never).  A region
// that the array does not hold, or a width of pixel not 1, 2 or 4, draws
// nothing; a region wider than 2048 columns is cut to 2048.
void IMG_DRAW_FRAME(std::span<const std::uint8_t> pixels, std::int32_t row_length,
                    std::int32_t row_count, std::int32_t bytes_per_pixel,
                    std::int32_t first_column, std::int32_t first_row, std::int32_t columns,
                    std::int32_t rows, std::int32_t lower, std::int32_t upper,
                    float& magnification, ImgInterruptRoutine interrupt);

// 1: logarithmic mapping for the next drawing; 0 linear; -1 the mode the
// level table was last built with.
void IMG_SET_LOG_SCALE(std::int32_t mode);
// 1: the circular mask for the next drawing; other values none.
void IMG_SET_CIRCLE_MASK(std::int32_t flag);

// The level of a display byte under the table rule: trunc((byte - lower) x
// scale) with scale = levels / (upper - lower + 1), held to 0..levels-1;
// where the limits hold fewer bytes than there are levels, each byte its own
// level, lower the lowest and upper the highest, evenly between them
// (rounded), as the colour bar labels them (exposed for tests).
std::array<std::uint8_t, 256> img_level_table(std::int64_t byte_lower, std::int64_t byte_upper,
                                              std::int32_t levels, float& scale);

}  // namespace drav
