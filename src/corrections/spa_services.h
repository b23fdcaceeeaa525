// Services of the spatial-correction library used outside the corrections.
#pragma once

#include "support/text.h"

namespace drav {

// The text of a status of facility 1105 (SPA_LIB); a blank text for any other
// facility; status 0 leaves the text untouched.  Placeholder until the
// corrections are built: leaves the text blank, so the error-text chain goes
// on.
void SPA_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
