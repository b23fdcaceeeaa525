// The detector library, simulated: opening it, its message routine, the
// detector type, the PDC of the multiwire detector, and the texts of its
// statuses.  Every call first brings the world of the simulated instrument up
// to date (sim_instrument.h) and answers from it.  Statuses are 0 or of
// facility 1150; calls that need the detector give "not open" before det_open
// and "does not answer" after a detector-drop fault until it is opened again.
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
// The text of a status of the library (and of the layer's own 1150/10) into
// buffer (terminated when there is room): the table's text, else "DETECTOR
// error #" and the status word; the buffer is left as it is for a status of
// another facility.
void det_get_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
