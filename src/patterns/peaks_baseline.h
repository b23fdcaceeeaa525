// Baseline removal (PEAKS /BASELINE and PLOTS /BASELINE): a linear or
// cubic-spline background through background points is taken off the curve
// in memory.  The points come from a sliding minimum search; the pick tool
// lets the operator add, move and delete them on the plotted curve and view
// the background before it is removed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "patterns/baseline_points.h"
#include "shell/params.h"
#include "support/err.h"

namespace drav {

// The form "PEAKS /BASELINE": sliding extent ($1), function ($2, 0 linear,
// 1 spline) and /INTENSITY (pick the intensity with a cross).
using PeaksBaselineParams = ParamTable<3>;
PeaksBaselineParams& peaks_baseline_params();
void peaks_baseline_reset();

// The choices of the function field.  Returns 0.
std::int32_t PEAKS_BASELINE_CHOICES();

// The option: no curve gives -1 with "error - no data to remove baseline";
// interactive unless $1 was given; records "PEAKS /BASELINE" on success.
StatusCode PEAKS_BASELINE(std::int32_t command_mode);

// The pick tool on the plotted curve, then the removal (see the file
// comment).  Nothing plotted: -1, "No curve in memory".  Abort ("A") leaves
// the curve unchanged and returns 0.
StatusCode BASELINE_PICK(std::int32_t command_mode, std::int32_t interactive, float extent,
                         std::int32_t function, std::int32_t pick_intensity);

// The sliding minimum search on the curve in memory (baseline_auto_points);
// reaching 50 points reports "Exceeded maximum number of background points".
void BASELINE_AUTO_POINTS(float extent, std::span<float> x, std::span<float> y, std::int32_t& nb);

// The background through the points into the companion array (its flag set
// and its extremes computed); apply 1 also takes it off the intensities
// (never below 0), appends "Backgound removed." to the comment and updates
// the curve's extremes.  Returns the number of points that fell below the
// background and were set to 0 (0 without apply).
std::int32_t BASELINE_SUBTRACT(std::int32_t function, std::int32_t apply, std::int32_t nb,
                       std::span<const float> x, std::span<const float> y);

// The three values as a configuration record (not part of the file's
// record order).
StatusCode PEAKS_BASELINE_SAVE_DEFAULTS();
StatusCode PEAKS_BASELINE_LOAD_DEFAULTS();

}  // namespace drav
