// Program arguments and switches.
#pragma once

namespace drav {

// The switch character of the program's switches and of command qualifiers.
// Placeholder until the start-up module reads TEKO$SWCHAR: always "/", the
// character used when that name is undefined.
void ARGS_SWITCH_CHAR(char& result);

}  // namespace drav
