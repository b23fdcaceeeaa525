// Processes: start a program from an argument list, with or without waiting.
//
// Programs are started with posix_spawnp (a name without "/" is searched in
// PATH), never through a shell unless the caller names one.  The child
// inherits the environment, the current directory and the standard streams.
// A child that is not waited for is reaped when it ends, so no zombie stays
// behind; the program keeps no handle to it.
//
// Errors are Windows error numbers (os_error with OsOp::Spawn / OsOp::Wait):
// 2 for a program that does not exist, 5 for one that cannot be run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// Start argv[0] with the arguments argv; with wait, return when the child
// has ended (its exit code is not looked at).  0 or the error; an empty
// argv gives 87 (invalid parameter).
StatusCode os_process_start(const std::vector<std::string>& argv, bool wait);

// The arguments of a command line: blanks and tabs separate them; a double
// quote starts or ends a quoted part (blanks inside it belong to the
// argument; the quotes are dropped, "" inside quotes is one quote).
std::vector<std::string> os_split_command_line(std::string_view line);

}  // namespace drav
