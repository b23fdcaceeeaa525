// INTEGRATE /RECTANGLE: a detector test.  Inside a rectangle of the
// displayed frame the usable pixels are averaged along every column
// (vertical) or every row (horizontal), one curve point per column or row
// (the mode-1 line walk, integration/walks.h, which subtracts the frame's
// baseline and gives -1.0 where no pixel is usable).  The profile becomes
// the curve in memory and is plotted over the frame.
//
// The walks run on an all-active 2048 x 2048 mask with the test octagon
// (0, 0, 0, 2047, 2047, 4094, 2047, 2047); the mask store and the test
// octagon the command found are put back on every exit.  The form values
// are kept for the program run (no configuration record).
//
// X counts columns from the left, Y rows from the bottom of the frame (image
// row = NROWS - 1 - Y).  Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// $1 X start, $2 X end, $3 Y start, $4 Y end, /VERTICAL.
struct IntegrateRectangleParams {
    ParamTable<5> table;
    IntegrateRectangleParams();
};
IntegrateRectangleParams& integrate_rectangle_params();
// The built-in entries again (tests).
void integrate_rectangle_reset();

// The command; interactive unless $1 came with the command line.
StatusCode INTEGRATE_RECTANGLE(std::int32_t command_mode);

// Show the rectangle x1..x2, y1..y2 (Y from the bottom; in and out) on the
// displayed frame, let the user move its edges when interactive, and
// integrate it.  1030 unless a display slot 1..5 is current; 1029 when the
// user quits or breaks before 10 points.
StatusCode INTEGRATE_RECTANGLE_SELECT(std::int32_t command_mode, std::int32_t& x1,
                                      std::int32_t& y1, std::int32_t& x2, std::int32_t& y2,
                                      bool vertical, std::span<const std::int32_t> image,
                                      HeaderIn header, bool interactive);

// The profile into the curve in memory, with the plot: columns x1..x2, rows
// r1 (the bottom edge) up to r2 (the top edge, r2 <= r1), image rows from
// the top; the image of rows x columns pixels of npixelb bytes with its
// noverfl overflow entries after them, counts scaled as count x scale +
// offset.  0, or 1029 after a break (none kept).
StatusCode INTEGRATE_RECTANGLE_SUM(std::int32_t x1, std::int32_t r1, std::int32_t x2,
                                   std::int32_t r2, bool vertical,
                                   std::span<const std::byte> image, std::int32_t rows,
                                   std::int32_t columns, std::int32_t npixelb,
                                   std::int32_t noverfl, float scale, float offset);

}  // namespace drav
