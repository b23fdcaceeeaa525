/*
 * Keeps a bounded log of display calls and binds the frame display routines that other code calls
 * through FrameDisplay. Callers add finished text lines to one shared DisplayServiceCalls, which a
 * reset empties along with any preset IMG_READ_LUT answer. The bound entries forward to the
 * display routines, so display_bind_frame_display must run before they are used.
 */
#include "display/display_services.h"

#include <algorithm>
#include <string>
#include <utility>

#include "display/display_cmd.h"
#include "display/display_frame.h"
#include "display/display_state.h"
#include "frames/frame_display.h"

namespace drav {

namespace {

DisplayServiceCalls g_calls;

}  // namespace

DisplayServiceCalls& display_service_calls() { return g_calls; }

void display_service_note(std::string line) {
    std::vector<std::string>& calls = g_calls.calls;
    // The oldest line goes first, so the log never grows past kDisplayCallsKept through this
    // function.
    if (calls.size() >= kDisplayCallsKept) calls.erase(calls.begin());
    calls.push_back(std::move(line));
}

void display_service_calls_reset() { g_calls = DisplayServiceCalls{}; }

void display_bind_frame_display() {
    FrameDisplay& d = frame_display_binding();
    d.show = DISPLAY_FRAME;
    d.show_with_background = DISPLAY_FRAME_WITH_BACKGROUND;
    d.info_panel = [](TextIn title, TextIn name, HeaderIn header, std::int32_t quadrant,
                      std::int32_t origin_column, std::int32_t origin_row, std::int32_t columns,
                      std::int32_t rows, std::int32_t magnification) {
        DISPLAY_INFO_PANEL(title, name, header, quadrant, origin_column, origin_row, columns, rows,
                           magnification);
    };
    d.set_limits = DISPLAY_SET_LIMITS;
    d.current_slot_name = []() -> FixedText<kFrameNameChars>& {
        // With nothing displayed current_slot is -1, which is held to slot 1, so the reference
        // returned is always to a real entry.
        const int slot = std::clamp(display_state().current_slot, 1, kDisplaySlots);
        return display_slots().slot[static_cast<std::size_t>(slot - 1)].frame_name;
    };
}

}  // namespace drav
