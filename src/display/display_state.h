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
#include "ui/display_palette.h"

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

// What DISPLAY_FRAME shows a slot's region again with: its centre (x, y
// from the bottom row) and the magnification, from the magnification it was
// drawn at in the slot's side (512 pixels for slot 1, 256 for the
// quadrants).  The inverse of display_region (display_frame.h).
struct DisplayCentre {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t magnification = 1;
};
DisplayCentre display_slot_centre(const DisplaySlot& shown, std::int32_t slot);

// The colour tables of the displayed frame, DisplayPalette and ColourLut,
// are the screen's (ui/display_palette.h).

// Nothing displayed, no frame in memory, black colour tables (tests).
void display_state_reset();

}  // namespace drav
