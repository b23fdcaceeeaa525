/*
 * Hands positions back unmoved with status kNotAvailableYet, the display variant by way of
 * SPA_MAP_POINT with its view unread; a nonzero status blanks the error text whatever its
 * facility.
 */
#include "corrections/spa_services.h"

namespace drav {

void SPA_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status != 0) text_blank(text);
}

void SPA_MAP_POINT(float x, float y, std::int32_t /*size*/, float& x_out, float& y_out,
                   StatusCode& status) {
    x_out = x;
    y_out = y;
    status = kNotAvailableYet;
}

void SPA_MAP_DISPLAY_POINT(float x, float y, std::int32_t size, std::span<const float, 3> /*view*/,
                           float& x_out, float& y_out, StatusCode& status) {
    SPA_MAP_POINT(x, y, size, x_out, y_out, status);
}

}  // namespace drav
