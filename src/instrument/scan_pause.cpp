#include "instrument/scan_pause.h"

namespace drav {

namespace {
PauseState g_pause;
}

PauseState& pause_state() { return g_pause; }
void pause_state_reset() { g_pause = PauseState{}; }
void SCAN_SET_PAUSE(std::int32_t value) { g_pause.value = value; }
bool SCAN_ACCEPTING_TARGETS() { return false; }

}  // namespace drav
