// The collection pause state, set by the remote BREAK, PAUSE and RESUME
// commands and read by the collection loops at frame boundaries, and the
// pause loop those boundaries run.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kPauseRun = 0;
constexpr std::int32_t kPauseBreak = 1;  // stop at the next frame boundary
constexpr std::int32_t kPausePause = 2;  // wait at the next frame boundary

struct PauseState {
    std::int32_t value = kPauseRun;
    bool in_series = false;  // a series collects its frames
};

PauseState& pause_state();
void pause_state_reset();

// PauseState := value.
void SCAN_SET_PAUSE(std::int32_t value);

// ESC read by a collection's live display, which takes the keys while a
// frame is collected: within a series it stops the series after the frame
// in hand (PauseState 1), as ESC read at the frame's end does; elsewhere
// nothing.
void scan_note_escape();

// At a frame boundary, before anything moves, and before each frame is
// taken: one key poll as the pause wait makes it (Esc sets PauseState 1),
// then whether the series is to stop (PauseState 1: Esc read now or during
// the frame, or a remote BREAK).
bool SCAN_STOP_ASKED();

// The wait at a frame boundary: returns 0 at once while PauseState is 0;
// while it is 2 waits in turns of 0.1 s, polling the keys twice a turn (Esc
// sets 1, Ctrl+Q sets 0 as the remote RESUME does) and showing "Data
// collection is paused -- CTRL-Q to resume, ESC to abort" every 51 turns,
// until it is 0 (returns 0) or 1; PauseState 1 returns 1029 and stays 1.
// A series resets PauseState when it starts, so callers that run several
// series in a row call this between them.
StatusCode SCAN_WAIT_IF_PAUSED();

// True while target lists from the radial-integration program are accepted
// (the check mark of SCAN /ACCEPTTARGETS; instrument/rad_listener.h).
bool SCAN_ACCEPTING_TARGETS();

}  // namespace drav
