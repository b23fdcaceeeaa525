// The process's standard output redirected into a file, and the few file
// queries that the console file of the program needs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

// Make the file at path the process's standard output (file descriptor 1 and
// the C stream stdout, switched to unbuffered): created when missing,
// emptied when it exists.  The standard output in force before is kept, so
// that os_restore_stdout can put it back; a second redirection replaces the
// file and keeps the first original.  Returns 0 or a Windows error number
// (the standard output is then unchanged): 110 when path is there as a
// pipe, a socket or a directory (os_open_regular), never waited on.
StatusCode os_redirect_stdout(const std::string& path);

// Flush and close the redirected standard output and put back the one in
// force before os_redirect_stdout.  Nothing when it is not redirected.
void os_restore_stdout();

// Write bytes to the standard output in force before os_redirect_stdout
// (the one the program was started with), else to the standard output, at
// once.  What a run shows its caller goes there, not into the file.
void os_write_original_stdout(std::string_view bytes);

// True while the standard output is redirected into a file.
bool os_stdout_redirected();

// The size in bytes of the regular file at path; -1 when there is none.
std::int64_t os_file_size(const std::string& path);

}  // namespace drav
