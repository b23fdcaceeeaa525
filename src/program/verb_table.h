// The program's verb list, handed to the verb dispatch (shell/dispatch.h)
// by the program's wiring (program/wiring.h).
#pragma once

#include <span>

#include "shell/dispatch.h"

namespace drav {

// Every verb with its handler, in the dispatch's comparison order.
std::span<const DispatchRow> program_verb_table();

}  // namespace drav
