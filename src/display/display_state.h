// What the frame display keeps about the frames on the screen: the current
// display slot, the contrast limits and the region shown in each slot, and
// the colour table of the displayed frame.
//
// Slot 1 is the whole 512 x 512 image area, slots 2 to 5 the 256 x 256
// quadrants (lower left, lower right, upper left, upper right).
#pragma once

#include <array>
#include <cstdint>

#include "frames/franame.h"
#include "support/text.h"

namespace drav {

constexpr int kDisplaySlots = 5;

struct DisplayState {
    // Contrast limits of slots 1..5 (index slot - 1).
    std::array<std::int32_t, kDisplaySlots> lower{9999, 9999, 9999, 9999, 9999};
    std::array<std::int32_t, kDisplaySlots> upper{-9999, -9999, -9999, -9999, -9999};
    std::int32_t current_slot = -1;  // slot of the last display; -1 none
};

struct DisplaySlot {
    FixedText<kFrameNameChars> frame_name;  // the whole name it was loaded from
    std::int32_t origin_column = 0;  // first column and row of the region drawn
    std::int32_t origin_row = 0;     // (rows counted from the top)
    float magnification = 1.0F;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

struct DisplaySlots {
    std::array<DisplaySlot, kDisplaySlots> slot{};  // slot s is slot[s - 1]
};

DisplayState& display_state();
DisplaySlots& display_slots();

// The colour table of the displayed frame: 256 red-green-blue triples (entry
// k at bytes 3k, 3k + 1, 3k + 2); the first 64 are the image colours.
constexpr std::size_t kDisplayPaletteBytes = 1024;
extern std::array<std::uint8_t, kDisplayPaletteBytes> DisplayPalette;
// The image colour table, in the same layout: entry k is the colour of image
// level k.  Start-up builds the default table into it (IMG_DEFAULT_LUT) and
// copies it into DisplayPalette.
extern std::array<std::uint8_t, kDisplayPaletteBytes> ColourLut;

// Nothing displayed, no frame in memory, black colour tables (tests).
void display_state_reset();

}  // namespace drav
