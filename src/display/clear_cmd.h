// The CLEAR verb: erases the screen (all of it or one quadrant, optionally
// keeping the overlay graphics or the image) and/or the frame memory.
//
// Its worker CLEAR_SCREEN_DATA is declared in display/display_services.h.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// The parameter block: "$1" SCREEN, DATA or ALL; /QUADRANT 0..4;
// /GRAPHICS_SAVE and /IMAGE_SAVE (Y or N).
struct ClearParams {
    ParamTable<4> table;
    ClearParams();
};
ClearParams& clear_params();
// The built-in block: ALL, 0, N, N (tests).
void clear_params_reset();

// The verb.  command_mode: the word of RunModeFlags.
StatusCode CLEAR_CMD(std::int32_t& command_mode);
// The choice lists of the CLEAR form.  Returns 0.
std::int32_t CLEAR_CHOICES();
// Configuration record: the four texts with their numbers.
StatusCode CLEAR_SAVE_DEFAULTS();
StatusCode CLEAR_LOAD_DEFAULTS();

// 1 when the first min(n, k) characters of word (n its length without
// trailing blanks) are those of "ALL", "DATA" (k 4) or "SCREEN" (k 6), case
// ignored, else 0.
std::int32_t clear_keyword_ok(TextIn word);

}  // namespace drav
