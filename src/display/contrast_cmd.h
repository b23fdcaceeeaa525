// The CONTRAST verb and its limits: the counts that the palette stretch
// maps to the lowest and the highest image colour.  The display worker and
// the collection commands keep them in step with the display limits.
//
// CONTRAST_GET_LIMITS is declared in display/display_services.h.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The parameter block: /LO and /HI (asked), then the lower and the upper
// display limit of the current slot (kept for the configuration record).
struct ContrastParams {
    ParamTable<4> table;
    ContrastParams();
};
ContrastParams& contrast_params();
// The built-in block: limits 0 and 100 (tests).
void contrast_params_reset();

// The verb.  command_mode: the word of RunModeFlags.
StatusCode CONTRAST_CMD(std::int32_t& command_mode);
// Make lower and upper the CONTRAST limits (numbers and texts).  Returns 0.
StatusCode CONTRAST_STORE_DEFAULTS(std::int32_t lower, std::int32_t upper);
// No stretch: the CONTRAST limits become the display limits given and the
// palette the colour table as it stands, so the colour bar's labels are
// the counts of its colours.
void contrast_reset_stretch(std::int32_t lower, std::int32_t upper);
// The range a slot without limits yet (9999..-9999) stands for: the colour
// bar drawn while no frame is shown is labelled 0..kNoLimitsUpper, and the
// CONTRAST limits are carried from that range, so that a display that
// starts from nothing stretches the palette as the bar showed it.
inline constexpr std::int32_t kNoLimitsUpper = 100;
// Carry the CONTRAST limits from the display range old_lower..old_upper to
// new_lower..new_upper (a slot without limits yet counts as
// 0..kNoLimitsUpper; a span below 1 as 1).  Returns 0.
StatusCode CONTRAST_SET_LIMITS(std::int32_t old_lower, std::int32_t old_upper,
                               std::int32_t new_lower, std::int32_t new_upper);
// Configuration record: the four texts; loading also sets the limits of
// display slot 1 from texts 3 and 4.
StatusCode CONTRAST_SAVE_DEFAULTS();
StatusCode CONTRAST_LOAD_DEFAULTS();

}  // namespace drav
