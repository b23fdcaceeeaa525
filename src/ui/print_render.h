// Print rendering: the screen turned into one of the file or device outputs
// of the PRINT verb.
//
// The screen (screen area 0, W x H) is read back as application colour
// indices, mapped through a per-format colour map, packed to the output
// depth and handed to the picture writers (ui/pcl_tiff.h, ui/eps_bmp.h):
//
//   format 0  PCL raster, black and white or 2 x 2 grey cells
//   format 1  TIFF, 1-bit or 4-bit grey
//   format 2  EPS, 1-bit or 4-bit grey
//   format 3  PCL raster, black and white or four colour planes
//   format 4  EPS, 256 indexed colours
//   format 5  TIFF, 256 palette colours
//   format 6  BMP, 256 colours
//   format 7  the print command to a device on an lpt or com port
//   formats 8 and 9 write nothing
//
// The depth mode of formats 0-3 is the greyscale flag (0 or 1; any other
// nonzero value counts as 1): 0 black and white, 1 grey or colour planes.
// The colour formats 4-6 always write 256 colours (depth mode 2), whatever
// the flag, so that the picture holds the screen's colours.  Grey and PCL outputs print
// black where the colour index is at or above the threshold.  PCL and EPS
// are rotated (the rightmost screen column first, the screen turned a
// quarter turn counter-clockwise); TIFF keeps the screen's orientation top
// row first, BMP bottom row first.  Column outputs cover the area's height
// rounded up to 8; the pixels below the area are 0 (white).
//
// After every row the break check runs (CMD_CHECK_INTERRUPT); a break ends
// the rows with status 1029, and the output is still ended and closed, so
// that it is a valid, shorter picture.
//
// Main thread only.  The buffers belong to the call, so a print started by
// the print key inside another print's break check is safe.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "support/text.h"
#include "ui/vlib.h"

namespace drav {

// A colour table of the outputs: 256 entries of red, green and blue, 0-255.
struct PrintColourTable {
    std::array<std::int32_t, 256> red{};
    std::array<std::int32_t, 256> green{};
    std::array<std::int32_t, 256> blue{};
};

// The map from a screen colour index to the index that is packed.
using PrintColourMap = std::array<std::uint8_t, 256>;

// The 16-colour table: entry k holds the colour of index min(63,
// floor(63 k / 15)) (v_get_table_rgb over palette); a brightest entry 15
// (red + green + blue above 720) becomes pure white.
void print_colour_table16(std::span<const std::uint8_t> palette, PrintColourTable& table);
// The 256-colour table: entry i holds the colour of index i.
void print_colour_table256(std::span<const std::uint8_t> palette, PrintColourTable& table);

// The colour map of a format and depth mode (all but the colour planes of
// format 3): the identity, with the window colours sent to black or white as
// the output needs.  table16 decides which end of the 16 colours is dark;
// foreground and background are the true window colours, used only when the
// display has no palette.
void print_colour_map(std::int32_t format, std::int32_t depth_mode, const PrintColourTable& table16,
                      bool no_palette, Rgb foreground, Rgb background, PrintColourMap& map);
// The four one-bit maps of the PCL colour planes: plane p holds bit p of
// min(15, floor(15 i / threshold)); the window foreground is all 0 and the
// background all 1 when entry 0 of table16 is darker than entry 15, else
// the other way round.
void print_plane_maps(std::int32_t threshold, const PrintColourTable& table16,
                      std::array<PrintColourMap, 4>& maps);

// Print the screen in a format (above) to an output name (a file, or a port
// such as LPT1).  The command-mode word is not used.  The threshold belongs
// to the caller and is set to 63 for format 3 with colour planes and for
// format 4.  Returns the status of the rows when
// not 0 (1029 after a break), else the status of the end of the output; the
// open's status when the output could not be opened; format 7 the status of
// PRINT_OPEN_OUTPUT; kPrintFormatNoOutput for formats 8 and 9; 87 for a format outside 0-9.
StatusCode PRINT_RENDER(std::int32_t command_mode, TextIn name, std::int32_t format,
                        std::int32_t& threshold, std::int32_t greyscale);

}  // namespace drav
