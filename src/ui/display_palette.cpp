/*
 * Defines the two shared colour tables, all zero until filled.
 */
#include "ui/display_palette.h"

namespace drav {

std::array<std::uint8_t, kDisplayPaletteBytes> DisplayPalette{};
std::array<std::uint8_t, kDisplayPaletteBytes> ColourLut{};

}  // namespace drav
