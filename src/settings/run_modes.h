// The run modes of the program: menu or command mode, and whether the
// instrument is connected.
#pragma once

#include <cstdint>

namespace drav {

// One per process; start-up fills it from the switches and the first
// connection attempt.
struct RunModeFlags {
    std::int32_t command_mode = 0;    // 0 menu mode, 1 command mode
    std::int32_t reserved = 0;        // always 0
    std::int32_t no_goniometer = -1;  // -1 no instrument connection, 0 connected
    std::int32_t no_detector = 0;     // -1 with /NODE
    // A command picked in menu mode queued lines (a user task, an ADD
    // script) and switched to command mode to run them: menu mode comes
    // back once they and the scripts they call are over.
    bool menu_after_queue = false;
};

RunModeFlags& run_mode_flags();
// Back to menu mode without instrument (tests).
void run_mode_flags_reset();

// The first three words of RunModeFlags; also returns the reserved word.
// Stand-in until start-up is built: the record starts in menu mode without
// goniometer and is set by tests.
std::int32_t MAIN_GET_RUN_MODES(std::int32_t& mode, std::int32_t& reserved,
                                std::int32_t& no_goniometer);

}  // namespace drav
