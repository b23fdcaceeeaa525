// POSTER: annotations drawn over whatever the screen shows (a frame, the
// peaks plot, a graph) and recorded as "!@!" lines (patterns/poster_lines.h)
// that can be edited, replotted and saved as a plot-text file.  GRAPH and
// PEAKS lead to it.  All drawing goes to the image area (area 1) in the
// overlay colour and write mask.
//
// Pointer tools (shapes, texts, labels) read events through
// EV_KEYPAD_CURSOR: ENTER and the left button select, ESC and the other
// buttons (and the break flag) quit, the print key (Ctrl-P) confines and
// places the pointer again and shows the status line again.  In the text
// tool F1 toggles the size mode.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "patterns/poster_lines.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// Pixels of area 1 from its top-left corner.
struct PosterPoint {
    std::int32_t x = 256;
    std::int32_t y = 256;
};

// What POSTER keeps while it runs; each entry starts from these values.
struct PosterSession {
    std::int32_t style = -1;                  // -1 solid, 0 dashed
    std::array<std::int32_t, 2> size{1, 1};   // text size of the last "!@!c"
    PosterPoint cursor;                        // last pointer position
};
PosterSession& poster_session();

constexpr std::string_view kPosterDrawMessage =
    "Move w/ mouse; ENTER,L button=select; ESC,O buttons=quit; CTRL-P=Print screen";
constexpr std::string_view kPosterTextMessage =
    "Move w/ mouse; ENTER,L button=select; F1,R button=size; ESC,O buttons=quit; "
    "CTRL-P=Print screen";
constexpr std::string_view kPosterLabelMessage =
    "Move w/ mouse; ENTER,L button=select; ESC,O buttons=quit;  Label=";

// The menu: Exit, Draw, Text, Labels, Clear, Save, Edit.  The list starts
// anew; the menu comes back while an option gives 0 or 1029 and the break
// flag is not set, else the option's status is returned (Exit: 0).
StatusCode POSTER_MENU(std::int32_t command_mode);

// The Draw menu (titled by the current style): Dot, Line, Box, Circle,
// Arrow, Style (toggles the style and records it).
StatusCode POSTER_DRAW(PosterAnnotations& list, std::int32_t& style, PosterPoint& cursor);

// Shapes one after the other until the user quits: 'd' dot, 'l' line, 'b'
// box, 'e' ellipse (centre, then a point giving the radii), 'a' arrow (tip,
// then the shaft's end), 'z' a rectangle cleared in the overlay planes.  0.
StatusCode POSTER_DRAW_SHAPE(char shape, PosterPoint& cursor, std::int32_t style,
                             PosterAnnotations& list);

// Place one text: its box follows the pointer (lower-left corner at the
// pointer); F1 switches to size mode, where the pointer in a 4 x 4 field
// gives the size (1 to 4 each way), and back.  Selecting records "!@!c" when
// the size differs from `size` (which then takes it) and "!@!a", and draws
// the text.  0, also when the user quits without a text.
StatusCode POSTER_TEXT(PosterAnnotations& list, std::array<std::int32_t, 2>& size,
                       PosterPoint& cursor, TextIn text);
// The Text form ("Options for Poster Text"), then POSTER_TEXT; 1029 when
// the form is cancelled.
StatusCode POSTER_ASK_TEXT(PosterAnnotations& list, std::array<std::int32_t, 2>& size,
                           PosterPoint& cursor);

// Save the list: a blank name asks the Save form (file, append Y/N); a
// name given is written as a new file.
StatusCode POSTER_SAVE(TextIn file, const PosterAnnotations& list);

// The list in the text editor ("Poster Annotations"); cancelled: 1029.
// Then the overlay planes of area 1 are cleared and every line plotted
// again (GRF_PLOT_LINES).
StatusCode POSTER_EDIT(PosterAnnotations& list);
// The editor's line check: every line is taken as typed.
void POSTER_EDIT_LINE_CB(std::int32_t line, TextIn before, TextIn edited, TextOut keep,
                         TextOut message, std::int32_t& reject);

// The shaft from the tip (x1, y1) to (x2, y2) and the two barbs.
void POSTER_ARROW(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2);

// ---- Labels ------------------------------------------------------------------------------

// The label form, the pointing (POSTER_LABEL_ITEMS), the marker, the edit
// form with the label and POSTER_TEXT at the chosen position.
StatusCode POSTER_LABELS(PosterAnnotations& list, std::array<std::int32_t, 2>& size,
                         PosterPoint& cursor);

// Label data types.
constexpr std::int32_t kLabelFrame = 1;
constexpr std::int32_t kLabelCurve = 2;
constexpr std::int32_t kLabelPeaks = 3;

// Point at an item and compute its label (option 1 theta, 2 two-theta, 3 d,
// 4 intensity, 5 hkl).  cursor: in, the start in area 1; out, the chosen
// position in area 1.  image: the frame in memory (as FrameImage holds it).
// 0 selected; 1029 quit; -1, 1030, 1040 or a header status when refused.
StatusCode POSTER_LABEL_ITEMS(PosterPoint& cursor, std::int32_t option, std::int32_t data_type,
                              std::span<const std::byte> image, TextOut label);

// The label of one item (the table of label texts), exposed for tests.
struct PosterItem {
    double two_theta = 0.0;
    double d = 0.0;
    double intensity = 0.0;
    std::array<double, 3> hkl{};
};
std::string poster_label_text(std::int32_t option, std::int32_t data_type, const PosterItem& item);

// List, session, forms and menus back to their start (tests).
void poster_reset();

}  // namespace drav
