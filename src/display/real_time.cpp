/*
 * Prepares the contrast, the colour bar and the first slot's record for a frame drawn while it is
 * counted, and words the refusal of a form that would show nothing. real_time_live_limits leaves
 * its white level and limits in g_keys, which real_time_contrast later weighs against the current
 * CONTRAST limits. The old limits passed there must be read before real_time_slot overwrites them,
 * or the slot would seem to have shown 0..white already.
 */
#include "display/real_time.h"

#include <algorithm>
#include <cmath>

#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "ui/screen_areas.h"

namespace drav {

namespace {
constexpr std::int32_t kColourBarWindow = 6;

// The contrast the keys of the last live display left: its white level and
// the CONTRAST limits they set (white 0: none).
struct KeysContrast {
    std::int32_t white = 0;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
};
KeysContrast g_keys;
}  // namespace

void real_time_contrast(std::int32_t old_lower, std::int32_t old_upper, std::int32_t white) {
    std::int32_t lower = 0, upper = 0;
    CONTRAST_GET_LIMITS(lower, upper);
    // After keys left 10..60 on white 100, a display on 0..100 keeps 10..60, while one on 0..200
    // is reset to 0..200. Limits changed elsewhere since then no longer match g_keys and are reset
    // too.
    const bool keys_kept = old_lower == 0 && old_upper == white && g_keys.white == white &&
                           g_keys.lower == lower && g_keys.upper == upper;
    if (!keys_kept) contrast_reset_stretch(0, white);
    std::int32_t viewport = 0;
    StatusCode s = 0;
    WIN_VIEWPORT(kColourBarWindow, viewport, s);
    if (s == 0) IMG_DRAW_COLOR_BAR(viewport, 0, white, s);
}

void real_time_slot(std::int32_t size, std::int32_t white, TextIn name) {
    DisplayState& ds = display_state();
    ds.lower[0] = 0;
    ds.upper[0] = white;
    DisplaySlot& d = display_slots().slot[0];
    d.frame_name.set(name);
    d.origin_column = 0;
    d.origin_row = 0;
    // A size of 1024 gives 0.5 and 256 gives 2; the floor of 1 keeps a zero size from dividing by
    // zero.
    d.magnification = 512.0F / static_cast<float>(std::max(size, 1));
    d.rows = size;
    d.columns = size;
}

void real_time_live_limits(std::int32_t white, std::int32_t lower, std::int32_t upper) {
    DisplayState& ds = display_state();
    ds.lower[0] = 0;
    ds.upper[0] = white;
    CONTRAST_STORE_DEFAULTS(lower, upper);
    g_keys = {white, lower, upper};
}

void real_time_reset() { g_keys = KeysContrast{}; }

std::string real_time_refusal(TextIn realtime, float display_maximum) {
    const std::size_t first = realtime.find_first_not_of(" \t");
    if (first == TextIn::npos || (realtime[first] != 'Y' && realtime[first] != 'y')) return {};
    // The rounded maximum decides: 0.4 counts as 0 and is refused, 0.5 rounds to 1 and passes.
    if (std::lround(display_maximum) != 0) return {};
    return "Realtime display needs Max display counts above 0 (0 is no display)";
}

std::function<std::string(std::span<const FixedText<80>>, std::span<const float>)>
real_time_check(std::size_t realtime, std::size_t display) {
    return [realtime, display](std::span<const FixedText<80>> values, std::span<const float> numbers) {
        if (realtime >= values.size() || display >= numbers.size()) return std::string();
        return real_time_refusal(values[realtime].view(), numbers[display]);
    };
}

}  // namespace drav
