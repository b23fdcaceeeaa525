/*
 * Holds the one configuration object, which callers read and change through a reference. The
 * CONFIGURE_ placeholders report kNotAvailableYet, but the two getters still fill in a default
 * value.
 */
#include "config/system_config.h"

#include "support/err.h"

namespace drav {

namespace {
SystemConfig g_config;
}  // namespace

SystemConfig& system_config() { return g_config; }
void system_config_reset() { g_config = SystemConfig{}; }

StatusCode CONFIGURE_APPLY_COLORS(std::int32_t /*mode*/) { return kNotAvailableYet; }

StatusCode CONFIGURE_GET_TIMEOUT(float& seconds) {
    seconds = 10.0f;
    return kNotAvailableYet;
}

StatusCode CONFIGURE_GET_MIN_CPS(float& rate) {
    rate = 0.0f;
    return kNotAvailableYet;
}

StatusCode CONFIGURE_APPLY() { return kNotAvailableYet; }

// For 255128064, red is 255, green is 128064 / 1000 = 128, and blue is the remaining 64.
void CONFIGURE_SPLIT_RGB(std::int32_t colour, std::int32_t& red, std::int32_t& green,
                         std::int32_t& blue) {
    red = colour / 1000000;
    green = (colour - red * 1000000) / 1000;
    blue = colour - red * 1000000 - green * 1000;
}

}  // namespace drav
