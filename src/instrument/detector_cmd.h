// DETECTOR: the position-decoding circuit (PDC) of the multiwire detector —
// bias, ADC sources, reset, custom registers — and a collection through a
// temporary linear flood table; and the PDC check the flood-field and
// spatial calibrations run before they collect.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The verb's handler: the last option qualifier present runs once, else the
// option menu "DETECTOR" (nine entries; /PDCCUSTOM "Custom" as the tenth
// only when TEKO$SERVICE translates to a non-blank text).
StatusCode DETECTOR_MENU(std::int32_t& mode);
// /PDCCUSTOM: X-ADC source, Y-ADC source and bias asked and set up;
// "DETECTOR /PDCCUSTOM" recorded whatever the result.  0, -1 or -2 (PDC set
// to manual), or the form's status.
StatusCode DETECTOR_PDCCUSTOM(std::int32_t& mode);
// The PDC check before a calibration collects: target "Fe" or "Cu".  0 in
// command mode, for a detector other than type 1, or while a collection
// runs; -1 when the operator gives up at the PDC-off message or a bias
// change fails (then with a pending error text).  The PDC-off message is
// read again only on a person's OK: its time-out on the message line, and a
// box that cannot be shown, give up as ESC does.
StatusCode DETECTOR_CHECK_BIAS(std::int32_t mode, TextIn target, std::int32_t length);

// True when TEKO$SERVICE translates to a non-blank text.
bool detector_service_mode();

}  // namespace drav
