// The 1-D curve in memory, as far as the screen uses it, and the routines
// that load and draw it.
#pragma once

#include <array>
#include <cstdint>

#include "support/text.h"

namespace drav {

struct RawTrace {
    std::int32_t plot_window = 0;   // screen area the curve was last drawn in; 0 none
    std::int32_t plot_quadrant = 0;
    std::array<float, 4> plot_limits{};  // x minimum, x maximum, y minimum, y maximum
    std::int32_t present = 0;       // -1 when a curve is in memory (lowest bit tested)
    FixedText<60> title;
    FixedText<80> file_name;
};

RawTrace& raw_trace();
// No curve (tests).
void raw_trace_reset();

// The text of a status of facility 1152 (RAW_LIB); a blank text for any
// other facility; status 0 leaves the text untouched.  Placeholder until the
// curve module is built: leaves the text blank, so the error-text chain goes
// on.
void RAW_ERROR_TEXT(StatusCode status, TextOut text);

// Load the named curve ("$DATA": the curve in memory) and draw it.
// Placeholder until the curve module is built: returns kNotAvailableYet.
StatusCode TRACE_LOAD_FILE(std::int32_t mode, TextIn name, std::int32_t range,
                           std::int32_t quadrant);
// Draw the header panel of the curve.  Placeholder: draws nothing.
void TRACE_DRAW_HEADER();
// Clear the screen area and plot the curve with its axes between the limits.
// Placeholder: returns kNotAvailableYet.
StatusCode TRACE_DRAW_AXES(std::int32_t mode, std::int32_t area, float x_min, float x_max,
                           float y_min, float y_max);

}  // namespace drav
