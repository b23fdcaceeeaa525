/*
 * Refuses a manual resend by reporting kNotAvailableYet, doing nothing else.
 */
#include "instrument/manual_resend.h"

namespace drav {

void GONIOMETER_MANUAL_RESEND(StatusCode& status) { status = kNotAvailableYet; }

}  // namespace drav
