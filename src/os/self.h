// What the program knows about itself from the system: its file, its user,
// its data directory; and the few POSIX-path file calls of the audit log.
//
// Paths here are POSIX paths (not file specs).
#pragma once

#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

// The full path of the running program's file; empty when it cannot be read.
std::string os_program_path();

// The login name of the program's user from the password database; empty
// when there is no entry.
std::string os_user_name();

// The program's data directory: $XDG_DATA_HOME/drav, else
// $HOME/.local/share/drav (made when missing); empty when neither variable
// gives an absolute directory or it cannot be made.
std::string os_data_directory();

// Is path an existing directory in which the program may make files?
bool os_directory_writable(const std::string& path);

// path made absolute against the current directory, with "." and ".."
// components and doubled "/" removed by the text alone (nothing needs to
// exist).  Empty when the current directory cannot be read.
std::string os_full_path(std::string_view path);

// Append bytes at the end of the file (made when missing, mode 0666 less the
// umask; every write goes to the end, whoever else appends).  0, or the
// Windows error of the open, the write or the close (110 for a pipe, a
// socket or a directory, refused before anything waits: os_open_regular).
StatusCode os_append_file(const std::string& path, std::string_view bytes);

}  // namespace drav
