#include "display/display_services.h"

#include "support/err.h"

namespace drav {

StatusCode CLEAR_SCREEN_DATA(std::int32_t, TextIn, std::int32_t, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

StatusCode DISPLAY_FRAME(std::int32_t, TextIn, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

StatusCode DISPLAY_FRAME_WITH_BACKGROUND(std::int32_t, TextIn, std::int32_t, std::int32_t,
                                         std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         TextIn, TextIn, float, std::int32_t) {
    return kNotAvailableYet;
}

std::int32_t DISPLAY_LOG_SCALE_ON() { return 0; }

void IMG_DRAW_COLOR_BAR(std::int32_t, std::int32_t, std::int32_t, StatusCode& status) {
    status = kNotAvailableYet;
}

void IMG_DEFAULT_LUT(std::span<std::uint8_t> /*table*/) {}

}  // namespace drav
