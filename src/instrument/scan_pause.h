// The collection pause state, set by the remote BREAK, PAUSE and RESUME
// commands and read by the collection loops at frame boundaries.
#pragma once

#include <cstdint>

namespace drav {

constexpr std::int32_t kPauseRun = 0;
constexpr std::int32_t kPauseBreak = 1;  // stop at the next frame boundary
constexpr std::int32_t kPausePause = 2;  // wait at the next frame boundary

struct PauseState {
    std::int32_t value = kPauseRun;
};

PauseState& pause_state();
void pause_state_reset();

// PauseState := value.
void SCAN_SET_PAUSE(std::int32_t value);

// True while target lists from the radial-integration program are accepted
// (the check mark of SCAN /ACCEPTTARGETS).  Placeholder until SCAN is built:
// false.
bool SCAN_ACCEPTING_TARGETS();

}  // namespace drav
