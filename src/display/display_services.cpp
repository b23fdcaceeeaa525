#include "display/display_services.h"

#include <string>
#include <utility>

#include "display/display_state.h"

namespace drav {

namespace {

DisplayServiceCalls g_calls;

void note(std::string line) {
    std::vector<std::string>& calls = g_calls.calls;
    if (calls.size() >= kDisplayCallsKept) calls.erase(calls.begin());
    calls.push_back(std::move(line));
}

std::string trimmed(TextIn text) { return std::string(text_trim(text)); }

}  // namespace

DisplayServiceCalls& display_service_calls() { return g_calls; }
void display_service_calls_reset() { g_calls = DisplayServiceCalls{}; }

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

void IMG_DEFAULT_LUT(std::span<std::uint8_t> /*table*/) { note("IMG_DEFAULT_LUT()"); }

void IMG_READ_LUT(TextIn file, TextIn dflt, std::span<std::uint8_t> /*table*/,
                  StatusCode& status) {
    note("IMG_READ_LUT(" + trimmed(file) + "," + trimmed(dflt) + ")");
    status = g_calls.read_lut_status;
}

void IMG_DRAW_COLOR_BAR(std::int32_t viewport, std::int32_t lower, std::int32_t upper,
                        StatusCode& status) {
    note("IMG_DRAW_COLOR_BAR(" + std::to_string(viewport) + "," + std::to_string(lower) + "," +
         std::to_string(upper) + ") slot " + std::to_string(display_state().current_slot));
    status = kNotAvailableYet;
}

StatusCode CONTRAST_ADJUST(std::int32_t mode, std::int32_t& lower, std::int32_t& upper) {
    note("CONTRAST_ADJUST(" + std::to_string(mode) + "," + std::to_string(lower) + "," +
         std::to_string(upper) + ")");
    return kNotAvailableYet;
}

StatusCode CONTRAST_GET_LIMITS(std::int32_t& lower, std::int32_t& upper) {
    lower = 0;
    upper = 100;
    note("CONTRAST_GET_LIMITS()");
    return kNotAvailableYet;
}

}  // namespace drav
