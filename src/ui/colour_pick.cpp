// The colour picker of the colour fields.
#include "ui/colour_pick.h"

#include <cstdio>
#include <string>

#include "settings/param_colour.h"
#include "ui/dialog_host.h"
#include "ui/msgbox.h"

namespace drav {

namespace {

// Unpacks a colour held as a decimal number (red in millions, green in thousands, blue in units)
// for the system chooser, then packs the choice back into both number and text; without a choice
// only the text is rewritten.
constexpr std::size_t kTitleLength = 63;

}  // namespace

std::int32_t CONFIGURE_PICK_COLOR(TextIn label, TextOut value, std::int32_t& colour) {
    const std::string title(text_trim(label).substr(0, kTitleLength));
    const std::int32_t v = colour;
    std::int32_t chosen = static_cast<std::int32_t>(
        system_colour(v / 1000000, v / 1000 % 1000, v % 1000));
    if (DLG_CHOOSE_COLOR(title.c_str(), chosen) == 0) {
        // Red sits in the low byte: 0x0080FF gives 255, 128, 0, so colour becomes 255128000.
        const std::int32_t r = chosen & 0xFF;
        const std::int32_t g = (chosen >> 8) & 0xFF;
        const std::int32_t b = (chosen >> 16) & 0xFF;
        text_set(value, param_colour_digits(r, g, b));
        colour = r * 1000000 + g * 1000 + b;
        return 0;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%09d", static_cast<int>(v));
    text_set(value, buf);
    return -1;
}

}  // namespace drav
