// Colours in the parameter blocks and the configuration.
#include "settings/param_colour.h"

#include <cstdio>

#include "support/str.h"

namespace drav {

// The conversion's error flag goes no further, so a caller sees only the value.
std::int32_t param_colour_value(TextIn text) {
    std::int32_t value = 0;
    int bad = 0;
    STR_TO_INT_RADIX(text, 10, value, bad);
    return value;
}

std::string param_colour_digits(std::int32_t red, std::int32_t green, std::int32_t blue) {
    char buf[40];
    // The width of three is a minimum: 64 becomes "064", but a component above 999 would lengthen
    // the text.
    std::snprintf(buf, sizeof buf, "%03d%03d%03d", static_cast<int>(red), static_cast<int>(green),
                  static_cast<int>(blue));
    return buf;
}

void CONFIGURE_SPLIT_RGB(std::int32_t colour, std::int32_t& red, std::int32_t& green,
                         std::int32_t& blue) {
    // 64192200 gives red 64, then 192200 / 1000 = 192, then blue 200.
    red = colour / 1000000;
    green = (colour - red * 1000000) / 1000;
    blue = colour - red * 1000000 - green * 1000;
}

}  // namespace drav
