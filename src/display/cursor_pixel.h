// The pixel cursor of CURSORS (CURSORS /PIXEL): a cross-hair across the
// displayed frame whose panel shows the pixel under it, its counts, its
// unwarped position, its offset from the beam centre, its 2-theta and
// d-spacing and, with an orientation matrix, its Miller indices.  The right
// button or ESC opens the pixel dump: a window with the 17 x 17 counts
// around the pixel, which can also go to the log.
//
// The dump window writes the pixel block and the dump block to the log
// (ENTER, the left button) only while the cursor is interactive; a scripted
// cursor with /DUMP writes both blocks once, at the end of the command.
//
// Pole-figure frames are refused with 1048 and write no block.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/frame_samples.h"
#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// $1 $2 the pixel (y from the bottom row), /DUMP, /DELAY, /NOERASE.
struct CursorsPixelParams {
    ParamTable<5> table;
    CursorsPixelParams();
};
CursorsPixelParams& cursors_pixel_params();

// The results of the last use.
struct CursorsPixelResults {
    std::int32_t counts = 0;
    float dx = 0.0F, dy = 0.0F;  // unwarped position less the beam centre, dy upward
    float two_theta = 0.0F;
    float d_spacing = 0.0F;
    std::array<float, 3> hkl{-9999.0F, 0.0F, 0.0F};  // -9999 first: none
    // Rows from the top; the first element -9999 while no dump was taken.
    std::array<std::int32_t, kPixelDumpCount> dump{-9999};
    float dump_factor = 1.0F;
};
CursorsPixelResults& cursors_pixel_results();

// The bit of the command-mode word that asks the tracking for the dump.
constexpr std::int32_t kPixelDumpFlag = 4;

StatusCode CURSORS_PIXEL(std::int32_t command_mode);

// The cross-hair from pixel x, y (y from the bottom row; in-out) over the
// frame in image/header; command_mode may carry kPixelDumpFlag.
StatusCode CURSORS_PIXEL_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                               std::span<const std::int32_t> image, HeaderIn header,
                               CursorsPixelResults& res, std::int32_t interactive,
                               std::int32_t line_weight, std::int32_t no_erase, float delay);
// 1048, nothing done.
StatusCode CURSORS_PIXEL_POLE_TRACK(std::int32_t command_mode, std::int32_t& x,
                                    std::int32_t& y, std::span<const std::int32_t> image,
                                    HeaderIn header, CursorsPixelResults& res,
                                    std::int32_t interactive, std::int32_t line_weight,
                                    std::int32_t no_erase, float delay);

// The pixel block of pixel x, y (y from the bottom row) with the results;
// the title line names the current slot's frame.
void CURSORS_PIXEL_LOG(HeaderIn header, std::int32_t x, std::int32_t y,
                       const CursorsPixelResults& res);
// Writes nothing.
void CURSORS_PIXEL_POLE_LOG(HeaderIn header, std::int32_t x, std::int32_t y,
                            const CursorsPixelResults& res);
// The dump block: "!>", the heading with x, y and the factor, 17 rows.
void CURSORS_PIXEL_DUMP_LOG(std::int32_t x, std::int32_t y, float factor,
                            std::span<const std::int32_t, kPixelDumpCount> dump);

// The pixel (column, or row from the top) under display pixel d of a
// region drawn from pixel origin at magnification m into side display
// pixels, of a frame length pixels long: the pixel under the pointer at
// m >= 1; on a shrunken display a pixel of the display pixel's block, the
// first and the last display pixel taking the region's first and last.
std::int32_t cursor_pixel_under(double d, double m, std::int32_t origin, std::int32_t length,
                                std::int32_t side);

// Configuration record 18: the five texts with their numbers.
StatusCode CURSORS_PIXEL_SAVE_DEFAULTS();
StatusCode CURSORS_PIXEL_LOAD_DEFAULTS();

// Built-in block and results (tests).
void cursors_pixel_reset();

}  // namespace drav
