// Screen printing: the PRINT verb, its stored settings, the print key, the
// printer list and the print title.
//
// The stored settings (PrintSettings) are the PRINT verb's parameter block:
// output name, format text, threshold and greyscale flag, each a value text
// and a number.  The number of entry 2 is the format code (table in
// print_format_code).  Format names read from the configuration file are
// turned into codes when the record is loaded, so a stored format survives a
// restart.
//
// Output names of the file formats 1, 2, 4, 5 and 6 (TIFF, EPS, BMP) advance
// after a successful print (radix-36 step of the name part), so an existing
// picture is never overwritten; PCL names stay, as they may name a port.  A
// name that cannot advance (no ASCII letter or digit that does not carry)
// stays, and the print, which wrote its file, succeeds with a notice.
// Formats that write nothing (8, 9, 7 to what is no port) are refused.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/text.h"
#include "ui/param_block.h"

namespace drav {

using PrintSettings = ParamTable<4>;

// The process-wide settings, with their start values: "$DEFAULT", "native",
// "16", "Y" and the numbers 0, -1, 16, 1.
PrintSettings& print_settings();
void print_settings_reset();

// The format code of a format text: the names "native" (-1), "TIFF-grey"
// (1), "PostScript-grey" (2), "PostScript-color" (4), "TIFF-color" (5) and
// "BMP" (6) matched without regard to case against the left-justified text;
// any other text the digit of its first character; a blank text -1; else
// kPrintFormatUnknown, which PRINT refuses naming the formats.
constexpr std::int32_t kPrintFormatUnknown = -2;
std::int32_t print_format_code(TextIn text);
// The format names, comma-separated.
std::string print_format_names();
// Why PRINT refuses a format text for the output name: "" when the format
// writes something there (native, 0 to 6, and 7 to a printer port);
// otherwise, for a text that is no format and for a format that writes
// nothing there (8, 9, and 7 to what is no port, which the first digit of a
// text such as "77" selects), the words with the formats there are:
// 'Format "77" writes nothing: native, BMP, ..., 0, 3, 7 to LPTn/COMn'.  The
// text is shown to kPrintFormatShown characters, so that the words fit an
// error report (128 characters).
inline constexpr std::size_t kPrintFormatShown = 11;
std::string print_format_refusal(TextIn format, TextIn output);

// The notice of a print whose output name has no letter or digit left to
// count up (PRINT_RESOLVE_NAME's -2): it was written, and the next print
// offers the same name.  Follows the name.
inline constexpr std::string_view kPrintNameKeptText =
    " written; its name cannot count up: the next print offers it again";

// The PRINT verb.
StatusCode PRINT_CMD(std::int32_t& mode);

// The four stored settings: output name (80 characters), format code,
// threshold, greyscale flag.  Both return 0.  SET writes the format name of
// the code (or the code as an integer) and the threshold and flag as
// integers ("1"/"0").
StatusCode PRINT_GET_PARAMS(TextOut output, std::int32_t& format, std::int32_t& threshold,
                            std::int32_t& greyscale);
StatusCode PRINT_SET_PARAMS(TextIn output, std::int32_t format, std::int32_t threshold,
                            std::int32_t greyscale);

// The configuration pair: the four value texts.
StatusCode PRINT_SAVE_DEFAULTS();
StatusCode PRINT_LOAD_DEFAULTS();

// The next output name: the name part of the spec incremented in radix 36,
// directory and extension kept.  status (also returned) is 0, or -2 when
// every position carried; next then holds the name unchanged.
StatusCode PRINT_RESOLVE_NAME(TextIn name, TextOut next, StatusCode& status);

// The choice-list routine of the PRINT form: the installed printers for
// field 1, the format names for field 2.  Returns 0.
std::int32_t PRINT_FORMAT_LIST();

// One installed printer name per call into the buffer (cut, no blank fill):
// 0, or -1 at the end of the list (the next call starts a new pass).
StatusCode list_printers(TextOut buffer);
// The printer names of the system (the Qt layer installs its own; the
// default knows none).
using PrinterNamesHook = std::function<std::vector<std::string>()>;
PrinterNamesHook& printer_names_hook();

// Printing on a system printer: the printer name (without trailing blanks;
// empty asks the user; "$DEFAULT" in any case is the default printer) and
// the colour table (DisplayPalette layout).  The default, used until the Qt
// layer installs the real one, returns kNotAvailableYet.
using PrintNativeHook =
    std::function<StatusCode(const std::string& printer, std::span<const std::uint8_t> palette)>;
PrintNativeHook& print_native_hook();
void print_native_hook_reset();

// The print action of the print key (-12, or the character 16): prints with
// the stored settings (threshold 1 and greyscale flag 0 on a plot screen)
// and returns the print's status; other keys return 0 at once.  The current
// viewport is restored afterwards.
StatusCode PRINT_QUICK(std::int32_t type, std::int32_t code, std::int32_t x, std::int32_t y,
                       std::int32_t extra);

// The print title: TEKO$SITE's translation, " - ", the user name, " - ",
// today's date; without a site the title starts with the user name.
// Returns 0.
StatusCode print_title(TextOut title);

// The whole-number scale and placement of a W x H screen on a page of
// horz x vert device pixels with the given resolutions.  ok is false when
// the page is narrower or shorter than the screen (a scale of 0).
struct PrintPlacement {
    double sx = 0;
    double sy = 0;
    std::int32_t dw = 0;
    std::int32_t dh = 0;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    bool ok = false;
};
PrintPlacement print_placement(std::int32_t horz, std::int32_t vert, std::int32_t logpixels_x,
                               std::int32_t logpixels_y, std::int32_t w, std::int32_t h);

}  // namespace drav
