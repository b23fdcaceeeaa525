// The SCAN target list and its file "targets.txt".
//
// TargetList holds 512 lines of 48 characters (run, frame number, X, Y,
// counting time, reference-sample-wheel angle); line 1 is
// "0    000      2.000   2.000       60.00    0.000" at start-up, the others
// blank.  The configuration drivers keep it in the text file "targets.txt"
// of the current directory: one line per non-blank target line, in list
// order, trailing blanks removed.
//
// Only the record and its file are here so far; the editor, the readers and
// the appender used by the radial-integration listener come with the SCAN
// module.  The list is shared with that listener thread: hold
// target_list_mutex() while using it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "support/text.h"

namespace drav {

constexpr std::size_t kTargetLines = 512;
constexpr std::size_t kTargetLineLength = 48;

struct TargetList {
    std::array<FixedText<kTargetLineLength>, kTargetLines> lines;  // lines 1..512
    std::int32_t read_position = 0;  // line last read (0 before line 1)
};

TargetList& target_list();
std::mutex& target_list_mutex();
// The start-up content (tests).
void target_list_reset();

// Write "targets.txt": nothing (status 0, an existing file stays) when every
// line is blank; otherwise the non-blank lines, the file replaced as a
// whole.  Status: the first I/O failure (run-time status), else the close's.
StatusCode SCAN_WRITE_TARGETS_FILE();

// Read "targets.txt" into lines 1, 2, ... (each cut or blank-padded to 48
// characters) up to the end of the file or line 512; the lines after the
// file's last line become blank.  A file that cannot be opened leaves the
// list as it was; the open's status is the result (2029, not reported, for
// a file that is not there).  Otherwise the first
// failure other than the end of the file, else the close's status.
StatusCode SCAN_READ_TARGETS_FILE();

}  // namespace drav
