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

}  // namespace drav
