/*
 * Passes wake-ups and pumping to two installed hooks unless a count of live pauses is above zero.
 */
#include "ui/message_pump.h"

namespace drav {

namespace {
PostWakeupHook g_post = nullptr;
PumpMessagesHook g_pump = nullptr;
int g_paused = 0;
}  // namespace

void v_set_message_pump(PostWakeupHook post_wakeup, PumpMessagesHook pump) {
    g_post = post_wakeup;
    g_pump = pump;
}

void v_post_wakeup() {
    if (g_post != nullptr && g_paused == 0) g_post();
}

std::int32_t v_pump_messages() { return g_pump != nullptr && g_paused == 0 ? g_pump() : 0; }

MessagePumpPause::MessagePumpPause() { ++g_paused; }
MessagePumpPause::~MessagePumpPause() {
    // A reset inside a live pause has already zeroed the count; going negative would block both
    // hooks.
    if (g_paused > 0) --g_paused;
}

void message_pump_reset() {
    g_post = nullptr;
    g_pump = nullptr;
    g_paused = 0;
}

}  // namespace drav
