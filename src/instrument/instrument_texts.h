// Status texts of the instrument libraries: the detector layer, RAD_LIB and
// the temperature controller.
#pragma once

#include "support/text.h"

namespace drav {

// Each writes its text for a status of its own library and a blank text for
// any other status; status 0 leaves the text untouched.  DET_ERROR_TEXT and
// TEMP_ERROR_TEXT ask the detector and temperature controller libraries.
void DET_ERROR_TEXT(StatusCode status, TextOut text);
// Facility 1154.  Placeholder until the radial-integration link is built:
// leaves the text blank, so the error-text chain goes on.
void RAD_ERROR_TEXT(StatusCode status, TextOut text);
void TEMP_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
