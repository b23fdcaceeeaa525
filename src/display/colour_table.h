// Colour tables, the contrast stretch and the colour bar.
//
// A frame is drawn once into image levels 0..63 (display/img_draw.h); what
// colour each level shows is the palette's business.  ColourLut is the colour
// table (read from a colour-table file or the default ramp); DisplayPalette
// is that table stretched between a lower and an upper level position, and
// is what the window shows.  Contrast and brightness change the palette
// only; the frame is redrawn only on a display without a hardware palette.
//
// Colour-table file (*.lut, text): two title lines (up to 80 characters, not
// used), then 256 records of three integers red, green, blue (blanks or
// commas between them), one record a line, for entries 0..255; each value is
// 0 to 255.  A line holding fewer or more values, a blank line, a value that
// is no number or no colour is refused with its line.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// Status of the colour-table reader and the colour bar when their viewport
// is not open.
constexpr StatusCode kViewportNotOpen = 512;

// Build the default colour table into table (a ramp black, red, yellow,
// white over the 64 levels, entries 64..255 white; only the entries table
// holds completely) and load its first 64 entries into the palette.
void IMG_DEFAULT_LUT(std::span<std::uint8_t> table);

// Read a colour-table file (the spec completed from dflt) into table and load
// its first 64 entries into the palette.  status 0; 512 when screen viewport
// 1 is not open (nothing happens); the open's status; else the status of the
// first record that does not read, through ERR_IOSTAT (599 for a file that
// ends early: the entries after it repeat the last record read), with what
// is wrong noted for the report ("ends after line 102: 100 of the 256 colour
// lines", "line 12: 2 values, 3 expected", "line 12: \"x\" is not a number",
// "line 12: 999 is no colour value (0 to 255)").
void IMG_READ_LUT(TextIn file, TextIn dflt, std::span<std::uint8_t> table, StatusCode& status);

// Write the first n entries of palette from the first n entries of table,
// the table spread linearly between level positions lower and upper: levels
// at or below lower show entry 0, levels from upper on entry n - 1.
void IMG_STRETCH_PALETTE(std::span<const std::uint8_t> table, std::int32_t n, std::int32_t lower,
                         std::int32_t upper, std::span<std::uint8_t> palette);

// Apply the stretch between lower and upper (held to 0..n + n/4) to palette
// and load it; on a display without a hardware palette redraw the frame of
// the current display slot.  interactive not 0: the mouse (or the keypad)
// then moves the stretch, horizontally its width and vertically its centre,
// until ENTER or the left button (kept), ESC or another button (the full
// spread 0..n), or the break flag.  lower and upper receive the final
// positions.
void IMG_ADJUST_CONTRAST(std::int32_t& lower, std::int32_t& upper,
                         std::span<const std::uint8_t> table, std::int32_t n,
                         std::int32_t interactive, std::span<std::uint8_t> palette);

// Stretch ColourLut into DisplayPalette between the count limits lower and
// upper of the current display slot.  Interactive unless mode is 2 or the
// command line gives /LO and /HI as numbers; then lower and upper receive
// the chosen limits in counts.  Returns 0.
StatusCode CONTRAST_ADJUST(std::int32_t mode, std::int32_t& lower, std::int32_t& upper);
// True when CONTRAST_ADJUST with this mode does not ask the mouse: mode 2,
// or /LO and /HI both given as numbers on the command line.
bool contrast_without_mouse(std::int32_t mode);

// Draw the colour bar of the image levels into viewport with the count
// labels of every fifth level from lower to upper (linear, or logarithmic
// when log is not 0), and store lower and upper as the limits of the current
// display slot.  status 0, or 512 when the viewport is not open.
void IMG_DRAW_COLOR_BAR(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                        StatusCode& status);
void IMG_DRAW_COLOR_BAR_LOG(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                            StatusCode& status, std::int32_t log);

// The label of a colour-bar level value with the divisor d: value / d in five
// characters ("*****" when it does not fit), "*" after it when d > 1,
// leading blanks removed.
std::string colour_bar_label(std::int64_t value, std::int32_t divisor);
// The count of level j of n on a colour bar from lower to upper: linear, or
// logarithmic (from max(lower, 1) by the integer ratio) when log is not 0;
// rounded to the nearest integer, halves away from zero.
std::int64_t colour_bar_value(std::int32_t lower, std::int32_t upper, std::int32_t j,
                              std::int32_t n, std::int32_t log);
// The label divisor for the upper count.
std::int32_t colour_bar_divisor(std::int32_t upper);
// The labels of a bar of n levels, bottom to top: levels 0, 5, 10, ... with
// their texts, and last the bar's top value (the upper count), written
// over the three top levels as the lowest value is over the three bottom
// ones; a label within three levels below it, or one that would repeat the
// one below it, is left out.
struct ColourBarLabel {
    std::int32_t level = 0;
    std::string text;
};
std::vector<ColourBarLabel> colour_bar_labels(std::int32_t lower, std::int32_t upper,
                                              std::int32_t n, std::int32_t log);

// The colour of the colour bar's label at level (of n image levels): black
// or white, whichever reads on the colours palette (red-green-blue triples)
// shows behind it.
std::int32_t colour_bar_label_colour(std::span<const std::uint8_t> palette, std::int32_t level,
                                     std::int32_t n);

}  // namespace drav
