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

// A child started in a process group of its own, so that it and whatever it
// starts can be ended together.  The caller polls for its end.
struct OsChild {
    int pid = -1;
    int output = -1;  // the read end of its standard output and error, or -1
};
// Start argv[0] with the arguments argv as such a child: 0 or the error (as
// os_process_start).  With capture, its standard output and error go into a
// pipe that os_child_take_output reads.
StatusCode os_child_start(const std::vector<std::string>& argv, OsChild& child, bool capture = false);
// What the child has written since the last call, appended to out while out
// holds fewer than limit bytes (the rest is read and dropped); never waits.
// With close, the pipe is closed afterwards.
void os_child_take_output(OsChild& child, std::string& out, std::size_t limit, bool close);
// True once the child has ended (it is then collected); outcome is its exit
// code, or minus the number of the signal that ended it.  False while it
// runs.
bool os_child_ended(OsChild& child, int& outcome);
// End the child's process group: SIGTERM, and SIGKILL when it has not ended
// within grace_ms; waits for the child and gives its outcome as
// os_child_ended.
void os_child_stop(OsChild& child, int grace_ms, int& outcome);

// The arguments of a command line: blanks and tabs separate them; a double
// quote starts or ends a quoted part (blanks inside it belong to the
// argument; the quotes are dropped, "" inside quotes is one quote).
std::vector<std::string> os_split_command_line(std::string_view line);

}  // namespace drav
