// PEAKS /ZOOM: the peaks plot redrawn between typed two-theta and intensity
// limits, or those of a rubber box dragged over the plotted curve.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/params.h"
#include "support/err.h"

namespace drav {

// The zoom form (configuration record 53): left, right, minimum, maximum,
// /RESTORE.
using PeaksZoomParams = ParamTable<5>;
PeaksZoomParams& peaks_zoom_params();
void peaks_zoom_reset();

constexpr std::string_view kZoomUpperLeftMessage =
    "Move upper left corner w/ mouse; ESC, R-button=quit; ENTER, L-button=fix corner; R=restore";
constexpr std::string_view kZoomLowerRightMessage =
    "Move lower right corner w/ mouse; ESC, R-button=quit; ENTER, L-button=fix corner; R=restore";

// The option: the form, the box (dragged when the left limit was not on the
// command line) and the redraw.  -1 with "No curve in memory" without a
// plotted curve.
StatusCode PEAKS_ZOOM(std::int32_t command_mode);

// The rubber box on the curve's plot for the limits given (mouse 0: accepted
// as it stands), then the curve redrawn with the limits read back from it.
// restore set (or set by the key R): the curve's own x range and intensity
// extremes instead.  1029 when the user quits or breaks (limits unchanged).
StatusCode PEAKS_ZOOM_MOUSE(std::int32_t command_mode, float& left, float& right, float& minimum,
                            float& maximum, std::int32_t mouse, std::int32_t& restore);

StatusCode PEAKS_ZOOM_SAVE_DEFAULTS();
StatusCode PEAKS_ZOOM_LOAD_DEFAULTS();

}  // namespace drav
