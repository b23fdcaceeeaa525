// Text output inside program windows: text regions with output pacing, the
// "press ENTER" wait, and the pager that works on one line of a list.
//
// A text region is a titled viewport of rows x columns fixed-pitch text whose
// lines live in a record owned by the caller (TextRegion layout below); lines
// are written one after the other and the region scrolls when full.  The
// writer honours Ctrl+S / Ctrl+Q from the keyboard.
//
// The pager draws and edits one line of a list of fixed-length lines shown
// in a region described by PagerSettings, and returns an action code that the
// caller carries out (page up, cut, paste ...).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// ---- Text regions ------------------------------------------------------------------

// The record: ten 32-bit little-endian integers (fields below, 0-based index
// = number - 1) followed by rows lines of columns characters (byte 41 on).
enum TextRegionField : int {
    kTrViewport = 0,         // the region's viewport, -1 when it could not be opened
    kTrColumns = 1,          // 1..135
    kTrRows = 2,
    kTrTextColour = 3,
    kTrBackground = 4,
    kTrWidth = 5,            // pixels
    kTrLineHeight = 6,       // pixels
    kTrScrollStep = 7,       // used as at least 1 and at most rows
    kTrMessageViewport = 8,  // where the Ctrl+S wait message goes
    kTrNextLine = 9,         // 1-based, 1..rows + 1
};
constexpr std::int32_t kTextRegionHeader = 40;
constexpr std::int32_t kTextRegionMaxColumns = 135;

// Field i of a record (0 when the record does not hold it).
std::int32_t text_region_get(std::span<const std::uint8_t> record, int field);
void text_region_put(std::span<std::uint8_t> record, int field, std::int32_t value);

// Open a region of columns x rows in the current viewport at x, y with the
// title, and fill the record.  -1 without opening anything when record_size
// (held to the record) is below columns x rows + 40 or columns is outside
// 1..135; otherwise the viewport number (-1 when none could be opened; the
// record then holds viewport -1).  The line height is the height plus
// descent of "M" times 1.25 (rounded), or height plus descent when rows + 2
// such lines reach the current viewport's height.
std::int32_t UI_TEXT_REGION(std::int32_t message_viewport, std::int32_t x, std::int32_t y,
                            TextIn title, std::int32_t columns, std::int32_t rows,
                            std::int32_t scroll_step, std::int32_t text_colour,
                            std::int32_t background, std::span<std::uint8_t> record,
                            std::int32_t record_size, std::span<std::uint8_t> save_under,
                            std::int32_t save_size);

// Write one line (blank-padded or cut to the region's columns) into the
// region's next line, scrolling a full region first by the scroll step.
// Ctrl+S before the line holds output (message "CTRL-S detected; waiting for
// CTRL-Q..." in the message viewport) until Ctrl+Q; a break drops the line.
// status 0; -1 when the region's viewport is not open or the record does not
// describe a region it holds (nothing is stored or drawn then).
void UI_PACE_OUTPUT(std::span<std::uint8_t> record, TextIn text, StatusCode& status);

// ---- Pager settings ----------------------------------------------------------------

struct PagerSettings {
    std::int32_t first_row = 0;         // added to the pager's screen rows
    std::int32_t width = 0;             // pixels
    std::int32_t line_height = 0;       // pixels per row
    std::int32_t foreground = 0;
    std::int32_t background = 0;
    std::int32_t caller_viewport = 0;   // selected again after drawing in the message viewport
    std::int32_t message_viewport = 0;  // prompts, messages, option menu help lines
    std::int32_t char_width = 0;
    std::int32_t cursor_column = 0;     // the line editor's cursor, from 0, kept between edits
    std::int32_t format_flag = 0;       // lines shown and edited in their display form
    std::int32_t view_flag = 0;         // the pager does not edit
    std::int32_t line_number_flag = 0;  // rows show a 5-character line number
    std::int32_t no_highlight_flag = 0; // with view: view mode; without: choose mode
    std::int32_t horizontal_offset = 0; // characters hidden at the left
    std::int32_t keep_blanks_flag = 0;  // the line editor keeps leading blanks
};
PagerSettings& pager_settings();
// All 0 (program start) and the menu default back to 4.
void pager_reset();

// Flags of UI_PAGER_SETUP.
constexpr std::int32_t kPagerFormat = 1;
constexpr std::int32_t kPagerView = 2;
constexpr std::int32_t kPagerLineNumbers = 4;
constexpr std::int32_t kPagerNoHighlight = 8;
constexpr std::int32_t kPagerKeepBlanks = 16;

// Prepare the pager for a region shown in viewport (its rows start at
// first_row + 1): width = the viewport's width, character width and line
// height from "M" in the viewport's text size (height + descent, times 1.25
// rounded, as UI_TEXT_REGION without the short form), the colours, the
// message viewport, the flags above, the horizontal offset; cursor column 0.
// status 0, or -1 when viewport is not open (settings unchanged).
void UI_PAGER_SETUP(std::int32_t viewport, std::int32_t message_viewport,
                    std::int32_t first_row, std::int32_t foreground, std::int32_t background,
                    std::int32_t flags, std::int32_t horizontal_offset, StatusCode& status);

// ---- Pager line routines -----------------------------------------------------------

// The caller's line-format routine: raw line in, 136-character display text out.
using PagerLineFormat = void (*)(TextIn raw, TextOut display);
// The caller's line-check routine: line number (1-based), the line as it
// was, the edited text, the line to keep (in: the array's line, out: what to
// keep), a 136-character message and the reject flag (not 0 refuses).
using PagerLineCheck = void (*)(std::int32_t line, TextIn before, TextIn edited, TextOut keep,
                                TextOut message, std::int32_t& reject);

constexpr std::size_t kPagerText = 136;

// Draw row `row` (1-based from the region's first row) with the given
// colours: y = (row + first row - 1) x line height + line height / 2; with
// the line-number flag the row number right-aligned in 5 characters at x 0
// and the text 5 characters further right; the text (136 characters at
// most) passed through format when given, else drawn as it is followed by a
// blank.
void UI_PAGER_DRAW_LINE(TextIn text, std::int32_t row, std::int32_t foreground,
                        std::int32_t background, PagerLineFormat format);
// Draw row `row` in the settings' colours, swapped when highlight is set and
// the no-highlight flag is clear.
void UI_PAGER_LINE(TextIn text, std::int32_t row, bool highlight, PagerLineFormat format);

// ---- Messages and waits -------------------------------------------------------------

// Show text (at most 132 characters up to its length, then " --Press ENTER
// to continue.") in the message viewport and wait for ENTER (or the left
// button) or ESC (or another button), unless a break is pending; then clear
// the message viewport and select the caller viewport.
void UI_WAIT_ENTER(TextIn text);
// Draw text at the top left of the message viewport in the foreground
// colour, clearing it first when clear is set.
void UI_PAGER_MESSAGE(TextIn text, bool clear);

// ---- The pager ------------------------------------------------------------------------

// Pager results.
enum PagerResult : std::int32_t {
    kPagerEdit = 0,
    kPagerExit = 1,
    kPagerCut = 2,
    kPagerPaste = 3,
    kPagerPageUp = 4,
    kPagerPageDown = 5,
    kPagerLineDown = 6,
    kPagerLineUp = 7,
    kPagerTop = 8,
    kPagerBottom = 9,
    kPagerStore = 10,
    kPagerSelect = 11,
    kPagerQuit = 12,
    kPagerRead = 13,
    kPagerWrite = 14,
};

// The option menu entry that gets the focus, kept for the run (initially 4).
std::int32_t& pager_menu_default();

// The option menu the pager shows ("View/Edit"): labels of 32 and help
// lines of 64 characters, n entries; the 1-based entry chosen, anything
// else when none.  The default is the program's option menu
// (WINPRM_BUTTON_MENU); tests install their own.
using PagerMenu = std::int32_t (*)(std::int32_t viewport, TextIn title, TextIn labels,
                                   std::size_t label_width, TextIn helps,
                                   std::size_t help_width, std::int32_t n,
                                   std::int32_t& default_option, std::span<std::uint8_t> scratch,
                                   std::int32_t scratch_size, TextOut error_text);
// Install menu (nullptr: the default); returns the one installed before.
PagerMenu pager_set_menu(PagerMenu menu);

// Work on line current + 1 of lines (count lines of line_length characters
// in the flat array), shown on screen row `row`.  Returns the pager result;
// changed (edit mode only) tells whether the editor changed the line.  An
// index outside the array, or a line length of 0, gives kPagerQuit at once.
std::int32_t UI_PAGER(TextOut lines, std::size_t line_length, std::int32_t current,
                      std::int32_t row, std::span<std::uint8_t> scratch, PagerLineCheck check,
                      PagerLineFormat format, bool& changed);

}  // namespace drav
