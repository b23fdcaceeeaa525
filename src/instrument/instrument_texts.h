// Status texts of the instrument libraries: the detector layer and RAD_LIB
// (the temperature controller's is TEMP_ERROR_TEXT, temperature_settings.h).
#pragma once

#include "support/text.h"

namespace drav {

// Each writes its text for a status of its own library and a blank text for
// any other status; status 0 leaves the text untouched.  DET_ERROR_TEXT asks
// the detector library.
void DET_ERROR_TEXT(StatusCode status, TextOut text);
// Facility 1154.  Placeholder until the radial-integration link is built:
// leaves the text blank, so the error-text chain goes on.
void RAD_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
