// Services of the spatial-correction library used outside the corrections.
#pragma once

#include <cstdint>
#include <span>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// The text of a status of facility 1105 (SPA_LIB); a blank text for any other
// facility; status 0 leaves the text untouched.  Placeholder until the
// corrections are built: leaves the text blank, so the error-text chain goes
// on.
void SPA_ERROR_TEXT(StatusCode status, TextOut text);

// The unwarped position (x_out, y_out) of the raw pixel position (x, y), row
// counted from the top, of a frame of size x size pixels, through the
// installed spatial correction.  Placeholder until the spatial correction is
// built: the position unchanged and status kNotAvailableYet.
void SPA_MAP_POINT(float x, float y, std::int32_t size, float& x_out, float& y_out,
                   StatusCode& status);

// The display position (x_out, y_out) of the corrected place of the display
// position (x, y) of a raw frame of size x size pixels shown with view (the
// slot's origin x, origin y in 1/16384 of the frame, magnification: the
// header item ZOOM).  Placeholder until the spatial correction is built: the
// position unchanged and status kNotAvailableYet.
void SPA_MAP_DISPLAY_POINT(float x, float y, std::int32_t size, std::span<const float, 3> view,
                           float& x_out, float& y_out, StatusCode& status);

}  // namespace drav
