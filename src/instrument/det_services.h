// The detector library layer, as far as start-up uses it: opening the
// library, the detector type, and the PDC of the multiwire detector.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "support/text.h"

namespace drav {

// Open the detector library and register the program's message routine
// (CMD_SHOW_MESSAGE) with it; status 0 or the library's status.
StatusCode DET_CONNECT();
// The detector type the detector library reports.
std::int32_t DET_TYPE();
// Reset the PDC of the multiwire detector: text is blanked; on failure it
// receives the library's text for the status and, when that is not blank,
// status is -1.
void DET_RESET_PDC(TextOut text, StatusCode& status);
// The five PDC values (X-ADC source, Y-ADC source, bias, high voltage,
// remote control); failures as DET_RESET_PDC.
void DET_READ_PDC(std::array<std::int32_t, 5>& values, TextOut text, StatusCode& status);

}  // namespace drav
