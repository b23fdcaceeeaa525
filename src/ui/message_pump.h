// The drawing layer's link to the window message pump.
//
// The drawing-state stack and V_FLUSH post the wake-up message and pump the
// waiting window messages, so that drawing keeps the window responsive.  The
// event layer installs the two routines that do this; until it does, both
// do nothing.
#pragma once

#include <cstdint>

namespace drav {

// Post the wake-up message.
using PostWakeupHook = void (*)();
// Process every waiting window message; 0 when none is left.
using PumpMessagesHook = std::int32_t (*)();

// Install the two routines; nullptr stands for "do nothing".
void v_set_message_pump(PostWakeupHook post_wakeup, PumpMessagesHook pump);

// Both do nothing while a MessagePumpPause is alive.
void v_post_wakeup();
std::int32_t v_pump_messages();

// While one lives, the program's own pump does not run: a modal dialog runs
// its own message loop, and drawing from inside it (the help line) must not
// pump the program's messages.  Pauses nest.
class MessagePumpPause {
public:
    MessagePumpPause();
    ~MessagePumpPause();
    MessagePumpPause(const MessagePumpPause&) = delete;
    MessagePumpPause& operator=(const MessagePumpPause&) = delete;
};

// Back to the routines that do nothing, no pause (tests).
void message_pump_reset();

}  // namespace drav
