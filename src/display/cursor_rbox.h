// The rotated box cursor CURSORS /RBOX: the box cursor (display/cursors_cmd.h)
// with the box turned so that its height runs along the direction from the
// primary beam's position on the detector and its width across it.  The
// statistics cover the pixels of the turned box; the erase fills them.
//
// Positions in display pixels are those of the current slot's viewport;
// corner 2 of a turned box is the topmost and corner 4 the lowest, 1 and 3
// lie left and right of them (the arrays hold corners 1..4 at 0..3).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/cursors_cmd.h"
#include "frames/hdr.h"
#include "shell/params.h"

namespace drav {

// The parameter block: the box's six entries with the labels "X-Center" and
// "Y-Center".
struct CursorsRboxParams {
    ParamTable<6> table;
    CursorsRboxParams();
};
CursorsRboxParams& cursors_rbox_params();

// The results of the last use (edges and centre of the unturned box).
CursorsBoxResults& cursors_rbox_results();

// The rotation centre in display pixels: the primary beam, or (sign of the
// swing, -1) when the detector stands at 90 degrees.
struct CursorsRboxCentre {
    std::int32_t x = 0, y = 0;
};
void CURSORS_RBOX_SET_CENTRE(std::int32_t xr, std::int32_t yr);
CursorsRboxCentre cursors_rbox_centre();

// Read the frame's beam geometry (CENTER, DISTANC, the optional DETPAR, ZOOM;
// the first angle not folded) and store the rotation centre for the current
// slot.  A missing item is returned.
StatusCode cursors_rbox_rotation_centre(HeaderIn header, std::int32_t nrows, float first_angle);

// Built-in block, results and centre (tests).
void cursors_rbox_reset();

StatusCode CURSORS_RBOX(std::int32_t command_mode);

// As CURSORS_BOX_TRACK, for the turned box.
StatusCode CURSORS_RBOX_TRACK(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                              std::int32_t& width, std::int32_t& height,
                              std::span<std::int32_t> image, HeaderIn header,
                              CursorsBoxResults& r, std::int32_t interactive,
                              std::int32_t line_weight, std::int32_t no_erase, float delay);

// The corners of the box with centre (cx, cy), width w and height h turned
// about the rotation centre (xr, yr): upright in the centre's column, lying
// in its row or at the 90-degree marker, otherwise turned.
void CURSORS_RBOX_CORNERS(std::span<std::int32_t, 4> x, std::span<std::int32_t, 4> y,
                          std::int32_t cx, std::int32_t cy, std::int32_t w, std::int32_t h,
                          std::int32_t xr, std::int32_t yr);

// The four sides and then the four corner points, about the stored centre.
// The points go through the drawing mode, so that a second drawing in XOR
// takes them away again.
void CURSORS_DRAW_RBOX(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                       std::int32_t& height);

// Every pixel of the turned box with frame corners x, y := value, rows and
// columns held inside the ncols x nrows frame.
void CURSORS_RBOX_FILL(std::span<const std::int32_t, 4> x, std::span<const std::int32_t, 4> y,
                       std::int32_t value, std::span<std::int32_t> image, std::int32_t ncols,
                       std::int32_t nrows);

// Configuration record 59: the six texts with their numbers.
StatusCode CURSORS_RBOX_SAVE_DEFAULTS();
StatusCode CURSORS_RBOX_LOAD_DEFAULTS();

}  // namespace drav
