// The colour tables of the image on the screen: the table the displayed
// frame is shown with and the image colour table it is stretched from.  The
// frame display (display/colour_table.h) fills them; the screen's printing
// and redraw read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace drav {

// The colour table of the displayed frame: 256 red-green-blue triples (entry
// k at bytes 3k, 3k + 1, 3k + 2); the first 64 are the image colours.
constexpr std::size_t kDisplayPaletteBytes = 1024;
extern std::array<std::uint8_t, kDisplayPaletteBytes> DisplayPalette;
// The image colour table, in the same layout: entry k is the colour of image
// level k.  Start-up builds the default table into it (IMG_DEFAULT_LUT) and
// copies it into DisplayPalette.
extern std::array<std::uint8_t, kDisplayPaletteBytes> ColourLut;

}  // namespace drav
