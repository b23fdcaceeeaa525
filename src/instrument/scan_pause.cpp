/*
 * Holds the one pause state that decides whether a collection goes on, waits or ends, and turns
 * Esc and Ctrl+Q into changes of it. Both frame-boundary checks poll the keyboard before they look
 * at the state, so a key takes effect in the same call. Reporting a break does not clear it, so
 * later checks keep stopping until another value is stored.
 */
#include "instrument/scan_pause.h"

#include "shell/cmd_support.h"
#include "support/timeutil.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"

namespace drav {

namespace {
PauseState g_pause;

constexpr std::int32_t kKeyEscape = 27;
constexpr std::int32_t kKeyCtrlQ = 17;
constexpr std::int32_t kMessageTurns = 50;  // the message comes back after 51 turns

// One key poll of the pause loop.
void poll_key() {
    const std::int32_t key = ev_step_inkey(nullptr);
    if (key == kKeyEscape) g_pause.value = kPauseBreak;
    // Ctrl+Q lifts a pause only; a break already asked for stands.
    if (key == kKeyCtrlQ && g_pause.value == kPausePause) g_pause.value = kPauseRun;
}
}  // namespace

PauseState& pause_state() { return g_pause; }
void pause_state_reset() { g_pause = PauseState{}; }
void SCAN_SET_PAUSE(std::int32_t value) { g_pause.value = value; }

void scan_note_escape() {
    if (g_pause.in_series) g_pause.value = kPauseBreak;
}

bool SCAN_STOP_ASKED() {
    poll_key();
    return g_pause.value == kPauseBreak;
}

StatusCode SCAN_WAIT_IF_PAUSED() {
    std::int32_t counter = 0;
    for (;;) {
        poll_key();
        if (g_pause.value == kPauseRun) return 0;
        if (counter > kMessageTurns) counter = 0;
        poll_key();
        if (g_pause.value == kPauseBreak) return kInterruptedByUser;
        if (counter <= 0) {
            FixedText<80> message("Data collection is paused -- CTRL-Q to resume, ESC to abort");
            CMD_SHOW_MESSAGE(message.view());
        }
        ++counter;
        TIME_SLEEP(0.1F);
    }
}

}  // namespace drav
