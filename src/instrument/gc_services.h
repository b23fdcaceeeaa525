// Goniometer controller services used by the screen.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

// The shutter state word (not 0 while the shutter is open; bit 2 attenuator
// in) and the controller's second value.  Placeholder until the goniometer
// layer is built: 0 and 0.0, as without instrument connection.
void GC_SHUTTER_STATUS(std::int32_t& state, float& second);

// At exit: offer the generator's standby settings (while the display is open
// and in menu mode), then close the controller; status is the controller's.
// Placeholder until the goniometer layer is built: status kNotAvailableYet.
void GC_CLOSE(StatusCode& status);

// The text of a status of the goniometer and generator controller library;
// a blank text for any other status.  Placeholder until the goniometer layer
// is built: leaves the text blank, so the error-text chain goes on.
void GC_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
