// The manual control box's resend routine, the start routine of an ADD
// taken from the box.
//
// Placeholder until the manual control box is built: sets the status to
// kNotAvailableYet, so that such a collection ends before it starts.
#pragma once

#include "support/err.h"

namespace drav {

void GONIOMETER_MANUAL_RESEND(StatusCode& status);

}  // namespace drav
