// Frame display services used by the screen, the colour settings and the
// commands that show frames: clearing the screen data, showing a frame, the
// colour tables, the contrast and the colour bar.
//
// The colour tables, the contrast stretch and the colour bar are in
// display/colour_table.h; the display worker's other operations in
// display/display_frame.h; the CONTRAST, CLEAR and ZOOM verbs in
// display/contrast_cmd.h, display/clear_cmd.h and display/zoom_cmd.h.  The
// colour-table, contrast
// and colour-bar routines and CONTRAST_GET_LIMITS note their calls
// (DisplayServiceCalls) so that the tests of their callers can see them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/colour_table.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// Erase screen and/or frame memory: what "SCREEN", "DATA" or "ALL" (first
// letter, any case: S the screen, D the frame memory, A both; any other
// letter nothing); keep_graphics (only the image planes are erased) and
// keep_image (only the overlay planes) 0 or 1; quadrant 0 the whole image
// area, 1..4 a quadrant.  The read-out panel is always erased with the
// screen; a screen clear that does not keep the image, and every data
// clear, leave no current slot; a data clear zeroes FrameImage and marks it
// invalid.  With keep_image on a display without a hardware palette the
// current slot is drawn again instead.  Returns 0.
StatusCode CLEAR_SCREEN_DATA(std::int32_t mode, TextIn what, std::int32_t keep_graphics,
                             std::int32_t keep_image, std::int32_t quadrant);

// Show a frame ("$FRAME": the frame in memory) in display slot quadrant + 1
// with the limits, the centre pixel x, y (y counted from the bottom row) and
// the magnification.  flags: the command-mode word, plus 256 to leave the
// angle read-out alone.
StatusCode DISPLAY_FRAME(std::int32_t flags, TextIn name, std::int32_t quadrant,
                         std::int32_t lower, std::int32_t upper, std::int32_t x, std::int32_t y,
                         std::int32_t magnification);
// The same with a background frame combined in, and the log-scale flag.
StatusCode DISPLAY_FRAME_WITH_BACKGROUND(std::int32_t flags, TextIn name, std::int32_t quadrant,
                                         std::int32_t lower, std::int32_t upper, std::int32_t x,
                                         std::int32_t y, std::int32_t magnification,
                                         TextIn background, TextIn operation, float offset,
                                         std::int32_t log);
// 1 when the last display asked for the logarithmic scale, else 0 (set by
// every call, also one that fails; DISPLAY_FRAME is linear).
std::int32_t DISPLAY_LOG_SCALE_ON();

// The limits of the CONTRAST command, rounded.  Returns 0.
StatusCode CONTRAST_GET_LIMITS(std::int32_t& lower, std::int32_t& upper);

// The calls of the colour-table, contrast and colour-bar routines, one line
// each, for example "IMG_READ_LUT(bb.lut,SYSDATA:*.lut)" or
// "IMG_DRAW_COLOR_BAR(7,0,100) slot 1" (texts without trailing blanks; the
// colour bar adds the current display slot).  The last kDisplayCallsKept
// calls are kept.  read_lut_status, when set, is what IMG_READ_LUT answers
// instead of reading the file (tests of its callers).
struct DisplayServiceCalls {
    std::vector<std::string> calls;
    std::optional<StatusCode> read_lut_status;
};
constexpr std::size_t kDisplayCallsKept = 256;
DisplayServiceCalls& display_service_calls();
// Note one call.
void display_service_note(std::string line);
// No calls, and IMG_READ_LUT reading its file (tests).
void display_service_calls_reset();

// Bind the routines LOAD and SAVE ask of the display (frames/frame_display.h).
void display_bind_frame_display();

}  // namespace drav
