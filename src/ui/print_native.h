// Printing on a system printer: the toolkit-free half.
//
// The screen goes to the printer as an 8-bit picture of colour indices with
// a colour table tuned for paper (window background white, window
// foreground black), scaled by the whole-number factor of print_placement
// (ui/print.h) and centred on the page.  The editor's text goes out line by
// line in pages that each start with the header lines.
//
// The toolkit's half (qt/print_qt.h) asks the printer for its page
// and resolution, shows the print set-up dialog through the dialog host
// (DialogHost::print_dialog) and draws; it installs itself as
// print_native_hook and printer_names_hook (ui/print.h) and as the editor's
// print routine (ui/editor.h).
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"
#include "ui/vlib.h"

namespace drav {

// The name of every print job of the program.
inline constexpr std::string_view kPrintJobName = "Halvex QOR Print Job";

// The printer could not print the page: the job could not be started, or the
// page or the job could not be finished ("Printer error: the page was not
// printed").
constexpr StatusCode kPrintFailed = 1210;
// The printer's page is narrower or shorter than the screen, so no whole
// factor fits ("Printer page is smaller than the screen").
constexpr StatusCode kPrintPageTooSmall = 1211;
// Format codes 8 and 9 have no output ("This print format writes no output").
constexpr StatusCode kPrintFormatNoOutput = 1212;

// The colour table of the printed screen.
using PaperColours = std::array<Rgb, 256>;

// The true colours of the window: border (179), foreground (180),
// background (178) and highlight (181).
struct WindowColours {
    Rgb border;
    Rgb foreground;
    Rgb background;
    Rgb highlight;
};

// The paper colour table: entries 0-127 the colours of the palette
// (v_get_table_rgb over palette, DisplayPalette layout), 128-255 white;
// then border and foreground black, background white, black (177) black,
// white (176) white.  On a display without palette (no_palette): when one
// of the entries 0-127 is exactly the window's foreground or background
// colour, border, foreground and background take their true colours;
// otherwise, when the background is black or the foreground white, black
// and white (177, 176) change places.  The highlight (181) is always its
// true colour.
void print_paper_colours(std::span<const std::uint8_t> palette, bool no_palette,
                         const WindowColours& window, PaperColours& table);
// The same for the display as it is (V_NO_PALETTE and the current window
// colours).
void print_paper_colours(std::span<const std::uint8_t> palette, PaperColours& table);

// The printer a printer name selects: "" for none (the print set-up dialog
// is then shown).  An empty name selects none; "$default" in any case the
// default printer (none when there is no default); any other name itself
// when installed(name) says such a printer exists, else none.
std::string print_select_printer(std::string_view name, std::string_view default_printer,
                                 const std::function<bool(const std::string&)>& installed);

// The PDF file the print set-up dialog opens with when a printer name
// selects no printer: the name as typed, taken as a file name (devices
// translated, a relative name in the current directory), as an absolute
// path; "" for an empty name or "$default" (the dialog then offers its own).
std::string print_dialog_file(std::string_view name);

// Why a native print of an unattended run fails when its name selects no
// printer and no file ("$DEFAULT" without a default printer, an empty
// name): 'Print set-up (no printer named "NAME" here)' and that no one can
// answer in an unattended run (ui_no_one_to_answer).
std::string print_no_printer_text(std::string_view name);

// Screen area 0 as an 8-bit picture: width x height colour indices, rows
// bottom row first, each padded with zeros to stride (a multiple of 4)
// bytes, and its paper colour table.
struct PrintScreenPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::vector<std::uint8_t> pixels;
    PaperColours colours{};
};
// Make screen area 0 current and read it: 0, the status of the area's
// rectangle when it is not available, or 31 when the area is empty (no
// picture can be made of it).
StatusCode print_read_screen(std::span<const std::uint8_t> palette, PrintScreenPicture& picture);

// The pages of a printed text: each page is the header lines, one empty
// line, then as many text lines as fit; the lines run down from the top at
// line_height each, and a line whose bottom would pass page_height minus one
// line_height goes to the next page.  A page always takes at least one text
// line, however small the page; a text of no lines is one page of header.
// Returns the number of text lines on each page.
std::vector<std::size_t> print_text_pages(std::size_t header_lines, std::size_t text_lines,
                                          std::int32_t line_height, std::int32_t page_height);

}  // namespace drav
