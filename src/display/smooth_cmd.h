// The SMOOTH verb: the frame in memory filtered in place by a 3 x 3 mean
// (/AVERAGE) or median (/MEDIAN) over the active area, or by a square box
// average of chosen width (/CONVOLVE), then shown full screen.  The filters
// themselves are display/smooth_filters.h.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/err.h"

namespace drav {

// The verb: 1025 while the frame memory is invalid; the frame widened to
// 4-byte pixels first (a failure is returned before any filter runs); then
// the option menu "SMOOTH".  command_mode: the word of RunModeFlags.
StatusCode SMOOTH_MENU(std::int32_t& command_mode);

// kind 1 the mean, 2 the median; the redisplay's status (or that of the
// script write when the recording is on).
StatusCode SMOOTH_AVERAGE_MEDIAN(std::int32_t command_mode, std::int32_t kind);

// The box average of width 2 w + 1 (w asked, 1 to 25 x (NROWS / 512));
// a pole figure is refused with -1, "Not on POLE FIGURE image.".
StatusCode SMOOTH_CONVOLVE(std::int32_t command_mode);

// The parameter block of /CONVOLVE: "$1", the width in pixels.
struct SmoothConvolveParams {
    ParamTable<1> table;
    SmoothConvolveParams();
};
SmoothConvolveParams& smooth_convolve_params();
// The built-in block (tests).
void smooth_convolve_params_reset();

// Configuration pair of /CONVOLVE: one text.  No configuration driver calls
// them, so the width lasts for the run.
StatusCode SMOOTH_CONVOLVE_SAVE_DEFAULTS();
StatusCode SMOOTH_CONVOLVE_LOAD_DEFAULTS();

}  // namespace drav
