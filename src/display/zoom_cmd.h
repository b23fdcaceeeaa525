// The ZOOM verb: the frame of the current display slot drawn again
// magnified 1, 2, 4, 8 or 16 times around a centre picked with a cross-hair
// across the whole window, or at once when the magnification stands on the
// command line.  Also the line and rectangle adapters handed to the
// rubber-band routine by the cursor tools.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "frames/hdr.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// Status of ZOOM with nothing displayed.
constexpr StatusCode kNoFrameDisplayed = 1030;

// The parameter block: "$1" and "$2" the centre (y from the bottom row),
// "$3" the magnification.
struct ZoomParams {
    ParamTable<3> table;
    ZoomParams();
};
ZoomParams& zoom_params();

// The magnification menu's state: the entry highlighted when it opens (3,
// "2x", at start).
struct ZoomMenuState {
    std::int32_t highlighted = 3;
};
ZoomMenuState& zoom_menu_state();

// The magnification menu ZOOM shows (UI_OPTION_MENU): the message-line
// viewport, title, labels, help lines, the entry count and the highlighted
// entry.  Returns the entry picked (1 Exit), -1 when closed without a
// choice.  Tests install their own.
using ZoomOptionMenu = std::function<std::int32_t(
    std::int32_t viewport, TextIn title, std::span<const FixedText<32>> labels,
    std::span<const FixedText<64>> helps, std::int32_t n, std::int32_t highlighted)>;
ZoomOptionMenu& zoom_option_menu();

// The built-in block, entry 3 highlighted, the program's menu (tests).
void zoom_reset();

// The entry highlighted after a pick of entry (1..6): the next larger
// magnification, "1x" after "16x"; "2x" after Exit or anything else.
std::int32_t zoom_next_highlight(std::int32_t entry);

// The verb.  command_mode: the word of RunModeFlags.
StatusCode ZOOM_CMD(std::int32_t& command_mode);

// Pick the centre (interactive 1) or zoom at once (0) around x, y (frame
// pixels of the whole frame, y from the bottom row) with magnification;
// x, y and magnification receive the final values.  1030 with nothing
// displayed; a failed window selection or header read gives its status.
StatusCode ZOOM_INTERACTIVE(std::int32_t command_mode, std::int32_t& x, std::int32_t& y,
                            std::int32_t& magnification, std::span<const std::uint8_t> image,
                            HeaderIn header, std::int32_t interactive);

// Draw the region around column c and row r (from the top) of the frame
// in slot s at magnification m, and store its origin and magnification in
// DisplaySlots.  status: that of the last header read.
void ZOOM_DRAW(std::span<const std::uint8_t> image, HeaderIn header, std::int32_t slot,
               std::int32_t column, std::int32_t row, std::int32_t magnification,
               StatusCode& status);

// Configuration record: the three texts with their numbers.
StatusCode ZOOM_SAVE_DEFAULTS();
StatusCode ZOOM_LOAD_DEFAULTS();

// V_LINE and V_RECT with their values by reference, for V_RUBBER_BAND.
void V_LINE_PROC(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2);
void V_RECT_PROC(std::int32_t& x, std::int32_t& y, std::int32_t& width, std::int32_t& height);

}  // namespace drav
