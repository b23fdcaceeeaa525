// Status texts of the instrument libraries: the detector layer, RAD_LIB and
// the temperature controller.
#pragma once

#include "support/text.h"

namespace drav {

// Each writes its text for a status of its own library and a blank text for
// any other status; status 0 leaves the text untouched.  Placeholders until
// the libraries are built: they leave the text blank, so the error-text
// chain goes on.
void DET_ERROR_TEXT(StatusCode status, TextOut text);
// Facility 1154.
void RAD_ERROR_TEXT(StatusCode status, TextOut text);
void TEMP_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
