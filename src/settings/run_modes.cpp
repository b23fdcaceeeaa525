/*
 * Keeps the one set of run mode flags, changed through the returned reference, while
 * MAIN_GET_RUN_MODES copies three of them out to its caller.
 */
#include "settings/run_modes.h"

namespace drav {

namespace {
RunModeFlags g_flags;
}  // namespace

RunModeFlags& run_mode_flags() { return g_flags; }
void run_mode_flags_reset() { g_flags = RunModeFlags{}; }

std::int32_t MAIN_GET_RUN_MODES(std::int32_t& mode, std::int32_t& reserved,
                                std::int32_t& no_goniometer) {
    mode = g_flags.command_mode;
    reserved = g_flags.reserved;
    no_goniometer = g_flags.no_goniometer;
    return reserved;
}

}  // namespace drav
