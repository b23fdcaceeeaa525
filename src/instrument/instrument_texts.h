// Status texts of the instrument libraries: the detector layer and RAD_LIB
// (the temperature controller's is TEMP_ERROR_TEXT, temperature_settings.h).
#pragma once

#include "support/text.h"

namespace drav {

// Each writes its text for a status of its own library and a blank text for
// any other status; status 0 leaves the text untouched.  DET_ERROR_TEXT asks
// the detector library.
void DET_ERROR_TEXT(StatusCode status, TextOut text);
// Facility 1154 (the radial-integration link, instrument/rad_services.h):
// codes 1 to 7 their texts, another code "RAD_LIB error #" and the status
// word in 10 characters.
void RAD_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
