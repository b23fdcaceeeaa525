// The video program's services that other modules call.  Placeholders until
// the video link is built: each returns kNotAvailableYet and sends nothing.
#pragma once

#include "support/err.h"
#include "support/text.h"

namespace drav {

// Ask the video program to save its current picture under path (a full
// file spec; a NUL is written after its last non-blank character).
// Placeholder: status kNotAvailableYet, path unchanged.
void VID_SAVE_IMAGE(TextOut path, StatusCode& status);

}  // namespace drav
