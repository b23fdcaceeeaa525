// The goniometer and generator layer: what the window layer calls.
#pragma once

#include "support/err.h"

namespace drav {

// At exit: offer the generator's standby settings (while the display is open
// and in menu mode), then close the controller; status is the controller's.
// Not built yet: status kNotAvailableYet.
void GC_CLOSE(StatusCode& status);

}  // namespace drav
