#include "display/display_services.h"

#include <string>
#include <utility>

#include "display/display_state.h"

namespace drav {

namespace {

DisplayServiceCalls g_calls;

}  // namespace

DisplayServiceCalls& display_service_calls() { return g_calls; }

void display_service_note(std::string line) {
    std::vector<std::string>& calls = g_calls.calls;
    if (calls.size() >= kDisplayCallsKept) calls.erase(calls.begin());
    calls.push_back(std::move(line));
}

void display_service_calls_reset() { g_calls = DisplayServiceCalls{}; }

StatusCode CLEAR_SCREEN_DATA(std::int32_t, TextIn, std::int32_t, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

}  // namespace drav
