#include "display/display_state.h"

#include "frames/frame_image.h"

namespace drav {

namespace {
DisplayState g_state;
DisplaySlots g_slots;
}  // namespace

DisplayState& display_state() { return g_state; }
DisplaySlots& display_slots() { return g_slots; }

void display_state_reset() {
    g_state = DisplayState{};
    frame_memory() = FrameMemory{};
    g_slots = DisplaySlots{};
    DisplayPalette.fill(0);
    ColourLut.fill(0);
}

}  // namespace drav
