// Services of the project database used outside the configuration.
#pragma once

#include "support/text.h"

namespace drav {

// The text of a status of facility 1153 (PROJ_LIB); a blank text for any
// other facility; status 0 leaves the text untouched.  Placeholder until the
// project database is built: leaves the text blank, so the error-text chain
// goes on.
void PROJ_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
