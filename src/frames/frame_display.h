// What LOAD and SAVE ask of the frame display, which lies above the frame
// memory: showing a frame, the information panel, the display limits and
// the name held by the current display slot.
//
// The display binds these routines (display_bind_frame_display,
// display/display_services.h) before the program's first verb; one called
// before it is bound stops the program with a message that names it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frames/franame.h"
#include "frames/hdr.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

struct FrameDisplay {
    // DISPLAY_FRAME.
    StatusCode (*show)(std::int32_t flags, TextIn name, std::int32_t quadrant, std::int32_t lower,
                       std::int32_t upper, std::int32_t x, std::int32_t y,
                       std::int32_t magnification) = nullptr;
    // DISPLAY_FRAME_WITH_BACKGROUND.
    StatusCode (*show_with_background)(std::int32_t flags, TextIn name, std::int32_t quadrant,
                                       std::int32_t lower, std::int32_t upper, std::int32_t x,
                                       std::int32_t y, std::int32_t magnification,
                                       TextIn background, TextIn operation, float offset,
                                       std::int32_t log) = nullptr;
    // DISPLAY_INFO_PANEL, its result not used.
    void (*info_panel)(TextIn title, TextIn name, HeaderIn header, std::int32_t quadrant,
                       std::int32_t origin_column, std::int32_t origin_row, std::int32_t columns,
                       std::int32_t rows, std::int32_t magnification) = nullptr;
    // DISPLAY_SET_LIMITS for the limits the frame was just shown with; given
    // ones start it without the stretch of an earlier frame.
    StatusCode (*set_limits)(std::int32_t lower, std::int32_t upper) = nullptr;
    // The frame name of the current display slot (slot 1 when none is).
    FixedText<kFrameNameChars>& (*current_slot_name)() = nullptr;
};

// The bound routines (all unbound at the start).
FrameDisplay& frame_display_binding();

// Calls through the binding; an unbound routine aborts naming it.
StatusCode frame_display_show(std::int32_t flags, TextIn name, std::int32_t quadrant,
                              std::int32_t lower, std::int32_t upper, std::int32_t x,
                              std::int32_t y, std::int32_t magnification);
StatusCode frame_display_show_with_background(std::int32_t flags, TextIn name,
                                              std::int32_t quadrant, std::int32_t lower,
                                              std::int32_t upper, std::int32_t x, std::int32_t y,
                                              std::int32_t magnification, TextIn background,
                                              TextIn operation, float offset, std::int32_t log);
void frame_display_info_panel(TextIn title, TextIn name, HeaderIn header, std::int32_t quadrant,
                              std::int32_t origin_column, std::int32_t origin_row,
                              std::int32_t columns, std::int32_t rows,
                              std::int32_t magnification);
StatusCode frame_display_set_limits(std::int32_t lower, std::int32_t upper);
FixedText<kFrameNameChars>& frame_display_current_slot_name();

}  // namespace drav
