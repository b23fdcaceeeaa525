// The detector library, simulated: opening it, its message routine, the
// detector type, the PDC of the multiwire detector, and the texts of its
// statuses.  Every call answers from the shared state of the simulated
// instrument (sim_instrument.h).  Statuses are 0 or of facility 1150.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/instrument/sim_instrument.h"
#include "support/text.h"

namespace drav {

StatusCode det_open();
// The routine through which the library shows its messages.
void det_callbacks(DetMessageRoutine routine);
std::int32_t det_get_detector_type();
// The five PDC values: X-ADC source, Y-ADC source, bias (0 Cu), high voltage
// (0 off), remote control (0 manual).
StatusCode det_pdc_status(std::array<std::int32_t, 5>& values);
StatusCode det_pdc_reset();
// The text of a status of the library into buffer (terminated when there is
// room); the buffer is left as it is for any other status.
void det_get_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
