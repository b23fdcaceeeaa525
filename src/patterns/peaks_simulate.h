// PEAKS /SIMULATE: the curve in memory replaced by one synthetic peak of a
// chosen line shape (eight shapes on an option menu), logged, recorded and
// drawn full screen.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The 15 entries of the eight shapes' forms (each shape uses a consecutive
// run); configuration record 48.
using PeaksSimulateParams = ParamTable<15>;
PeaksSimulateParams& peaks_simulate_params();
void peaks_simulate_reset();

// The option menu "SIMULATE" (a qualifier on the command line picks the
// shape at once).
StatusCode PEAKS_SIMULATE(std::int32_t command_mode);
// One shape's form (dialog "SIMULATE " + option + " options"), the curve,
// the log lines and the recorded command.
StatusCode PEAKS_SIMULATE_FORM(std::int32_t command_mode, std::int32_t shape, TextIn option);
// Fill the curve with shape 1-8 and draw it.  -1 ("Exponent must be greater
// than 0.5") for a Pearson exponent not above 0.5, the curve unchanged.
StatusCode PEAKS_SIMULATE_PROFILE(std::int32_t command_mode, std::int32_t shape, float two_theta,
                                  float parameter1, float parameter2);
StatusCode PEAKS_SIMULATE_SAVE_DEFAULTS();
StatusCode PEAKS_SIMULATE_LOAD_DEFAULTS();

}  // namespace drav
