// Frame display services used by the screen: clearing the screen data,
// showing the frame in memory and the colour bar.
//
// Placeholders until the frame display is built: each returns (or sets)
// kNotAvailableYet and draws nothing.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// Erase screen and/or frame memory: what "SCREEN", "DATA" or "ALL" (first
// letter, any case); keep_graphics and keep_image 0 or 1; quadrant 0..4.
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
// 1 when the last display used the logarithmic scale, else 0.  Placeholder:
// 0.
std::int32_t DISPLAY_LOG_SCALE_ON();

// Build the default colour table (the ramp of the image levels) into table
// and load its first 64 entries into the palette.  Placeholder until the
// colour tables are built: leaves the table as it is.
void IMG_DEFAULT_LUT(std::span<std::uint8_t> table);

// Draw the colour bar of the image levels into the viewport with count
// labels from lower to upper.
void IMG_DRAW_COLOR_BAR(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                        StatusCode& status);

}  // namespace drav
