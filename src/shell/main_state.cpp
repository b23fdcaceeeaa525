/*
 * Owns the single run state and puts back its starting values.
 */
#include "shell/main_state.h"

namespace drav {

namespace {

MainProgramState g_main;

}  // namespace

MainProgramState& main_program_state() { return g_main; }
void main_program_reset() { g_main = MainProgramState{}; }

}  // namespace drav
