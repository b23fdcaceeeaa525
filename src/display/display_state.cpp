/*
 * Owns the single display state and slot table, which callers change through the references handed
 * out here. It also turns a slot's stored region back into a centre and magnification for drawing
 * it again. The reset clears the frame memory and colour tables too, so they agree with the
 * emptied slots.
 */
#include "display/display_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frames/frame_image.h"

namespace drav {

namespace {
DisplayState g_state;
DisplaySlots g_slots;
}  // namespace

DisplayState& display_state() { return g_state; }
DisplaySlots& display_slots() { return g_slots; }

DisplayCentre display_slot_centre(const DisplaySlot& shown, std::int32_t slot) {
    const double side = slot == 1 ? 512.0 : 256.0;
    const double scale = static_cast<double>(shown.rows) * shown.magnification / side;
    DisplayCentre c;
    c.magnification = std::isfinite(scale) && scale >= 1.0
                          ? static_cast<std::int32_t>(std::min(std::lround(scale), 16L))
                          : 1;
    const std::int64_t columns = shown.columns / c.magnification;
    const std::int64_t rows = shown.rows / c.magnification;
    c.x = static_cast<std::int32_t>(shown.origin_column + columns / 2);
    // Flips the row to count from the bottom: 512 rows at magnification 2 in slot 1 with
    // origin_row 100 give 512 - 100 - 128 = 284.
    c.y = static_cast<std::int32_t>(static_cast<std::int64_t>(shown.rows) - shown.origin_row -
                                    (rows - rows / 2));
    return c;
}

void display_state_reset() {
    g_state = DisplayState{};
    frame_memory() = FrameMemory{};
    g_slots = DisplaySlots{};
    DisplayPalette.fill(0);
    ColourLut.fill(0);
}

}  // namespace drav
