// Loading a 1-D input into the curve in memory and drawing it: PEAKS /LOAD
// and TRACE_LOAD_FILE, the curve's header panel (TRACE_DRAW_HEADER), its plot
// (TRACE_DRAW_AXES) and the panel of a peak data set (TRACE_LIST_RANGES).
// The declarations of TRACE_LOAD_FILE, TRACE_DRAW_HEADER and TRACE_DRAW_AXES
// are in patterns/raw_trace.h, where the screen redraw finds them.
//
// Inputs of TRACE_LOAD_FILE, tried in this order: "$DATA" (5 characters, any
// case) the curve in memory; "$PEAKS" (6) the peak table; a file whose first
// four bytes are those of the peak report's banner or "Kelv"; a RAW or plot
// text file (RAW_FILE_TYPE 1-4); a profile file ("PRO "); anything else is
// RAW_LIB 2.  A file replaces the curve only when it was read whole: it is
// read into a copy whose presence flag starts clear, so a failed read (or a
// range without points, 2) leaves the curve and the screen as they were.
// Display quadrants 0-4 draw into screen areas 1-5, 5 and 6 into the image
// halves 14 and 15; any other quadrant is refused (1024) before anything is
// read.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "patterns/raw_trace.h"
#include "shell/params.h"
#include "support/text.h"
#include "ui/screen_areas.h"

namespace drav {

// PEAKS /LOAD: "$1" input, "/RANGE", "/QUADRANT"; configuration record 47.
using PeaksLoadParams = ParamTable<3>;
PeaksLoadParams& peaks_load_params();
void peaks_load_reset();

StatusCode PEAKS_LOAD(std::int32_t command_mode);
StatusCode PEAKS_LOAD_SAVE_DEFAULTS();
StatusCode PEAKS_LOAD_LOAD_DEFAULTS();

// Read a range of a file of RAW_FILE_TYPE type (4 plot text, 3 RAW 1.01,
// 2 "RAW2", 1 "RAW ") into the records and intensities of copy; any other
// type is RAW_LIB 2.  The reader's status.
StatusCode trace_read_typed(TextIn full, std::int32_t type, std::int32_t range, RawTrace& copy);

// The first four bytes of a file (the open's status when it cannot be
// opened); a file shorter than that is invalid (2).
StatusCode trace_file_head(TextIn full, std::array<char, 4>& head);
// Read range of the curve file full, whose first bytes are head, into copy
// (by its content: a RAW file, a plot text or a profile); a failure whose
// report named nothing names the file.
StatusCode trace_read_named_file(TextIn full, std::int32_t range, std::string_view head,
                                 RawTrace& copy);

// The screen area of a display quadrant, or -1 for a quadrant outside 0-6.
std::int32_t trace_quadrant_area(std::int32_t quadrant);

// The side panel (screen area 10) the curve panels are drawn in, or the
// read-out panel below it (area 9): selected and cleared in the window
// colours; its line height in pixels, its width in characters and the
// lines it holds.
struct TracePanel {
    std::int32_t line = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};
TracePanel trace_panel_begin(std::int32_t area = kWinFrameInfo);
// Line `row` (0 the top) of the panel.
void trace_panel_line(const TracePanel& panel, std::int32_t row, TextIn text);

// Run while a verb's option menu is shown (PEAKS): when the peaks screen
// shows the curve in memory with other rows left at its top than the menu
// now takes back (button_menu_room), the curve is plotted again in its
// window with its limits, e.g. a curve plotted by a typed command before the
// menu came; otherwise nothing is drawn.
void trace_make_room(std::int32_t command_mode);

// The panel of a peak data set in screen area 10: the text, the file name,
// today's date and time, the range number and the angles given.
void TRACE_LIST_RANGES(TextIn file, TextIn text, std::int32_t range, float begin, float end,
                       float increment);

}  // namespace drav
