// The SCAN target list and its file "targets.txt".
//
// TargetList holds 512 lines of 48 characters (run, frame number, X, Y,
// counting time, reference-sample-wheel angle); line 1 is
// "0    000      2.000   2.000       60.00    0.000" at start-up, the others
// blank.  The configuration drivers keep it in the text file "targets.txt"
// of the current directory: one line per non-blank target line, in list
// order, trailing blanks removed.  A file longer than the list keeps its
// further lines: the read holds their non-blank ones apart (beyond) and the
// next write puts them back after the list's own lines, so that a save
// never cuts the file; clearing the list drops them.
//
// Line layout (columns): 1-4 run, 6-11 frame number, 12-19 X and 20-27 Y in
// mm (F8.3), 28-39 counting time (F12.2 seconds; read as a number or as
// h:mm:ss), 41-48 RSW angle in degrees (F8.3).
//
// The list is shared with the radial-integration listener thread, which
// clears and appends: every routine here holds target_list_mutex() around
// its use of the list and only there (never across a dialog, a drive or
// anything else that pumps messages).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/gc_services.h"

#include "support/text.h"

namespace drav {

constexpr std::size_t kTargetLines = 512;
constexpr std::size_t kTargetLineLength = 48;
constexpr std::string_view kTargetListHeader = "Run# Frame#       X       Y        Time      RSW";
// "No room in array".
constexpr StatusCode kTargetListFull = 1038;

struct TargetList {
    std::array<FixedText<kTargetLineLength>, kTargetLines> lines;  // lines 1..512
    std::int32_t read_position = 0;  // line last read (0 before line 1)
    // The non-blank lines of the file read after its 512th, trailing blanks
    // removed: written back after the list, never read into it.
    std::vector<std::string> beyond;
};

TargetList& target_list();
std::mutex& target_list_mutex();
// The start-up content (tests).
void target_list_reset();

// The editor's line validator: result 0 with the line normalised to the
// layout (five items take the present RSW angle as the sixth); -2 missing or
// extra items, -3 bad characters, -4 not a number, -5 below and -6 above the
// range, -1 an item too long for its column; message says why.  With the
// goniometer connected X and Y range over the travel limits and RSW over its
// limits when either is non-zero, else -99.9..99.9 and -360..360.
void SCAN_CHECK_TARGET_LINE(TextIn line, TextOut normalised, TextOut message,
                            std::int32_t& result);

// Read position just before the n-th non-blank line: 0; -1 (read position
// at the end) when there are fewer.
StatusCode SCAN_FIND_TARGET_LINE(std::int32_t n);
// The next non-blank line after the read position: -1 when none is left,
// else 0 with its place (1..512), the run (4) and frame-number (6) texts
// left-justified, X, Y and the RSW angle in positions 5, 6 and 8 and the
// counting time (whatever could be read of them).
StatusCode SCAN_PARSE_TARGET_LINE(std::int32_t& line_number, TextOut run, TextOut frame_number,
                                  AxisVector& positions, float& counting_time);
// All lines blank, read position 0, no lines beyond the list; returns 0.
StatusCode SCAN_CLEAR_TARGETS();
// Store a target in the first blank line k with the present RSW angle; the
// run column holds k in the run base with at least RUNCHARS digits, and a
// run of -1 is set to k.  kTargetListFull when every line is used; -1 when
// a number does not fit its column (the list is then unchanged).
StatusCode SCAN_APPEND_TARGET(std::int32_t& run, TextIn frame_number, float x, float y,
                              float counting_time);
// The number of non-blank lines.
std::int32_t SCAN_COUNT_TARGETS();

// Write "targets.txt": nothing (status 0, an existing file stays) when every
// line is blank and none is held beyond the list; otherwise the non-blank
// lines, then those beyond, the file replaced as a whole.  Status: the
// first I/O failure (run-time status), else the close's; -1 with a detail
// for a file the last read could not set aside.  A save that succeeds ends
// what SCAN_TARGETS_SET_ASIDE says.
StatusCode SCAN_WRITE_TARGETS_FILE();

// Read "targets.txt" into lines 1, 2, ... up to the end of the file or line
// 512; the lines after the file's last line become blank, and the file's
// non-blank lines after its 512th are held beyond the list
// (SCAN_TARGETS_BEYOND counts them).  A file that cannot be opened leaves
// the list as it was, with the open's status as the result (2029, not
// reported, for a file that is not there); a read that fails gives its
// status and changes nothing.  A line that is no target line (a control
// character or a byte outside ASCII, more than 48 characters) is never cut
// nor taken: the whole file is first set aside (os_set_aside_damaged, as
// targets.txt.damaged or the next free targets.txt.damaged.N), the list
// takes the other lines (that one's place blank) and is written anew as
// the file, and the result is kTargetsSetAside (SCAN_TARGETS_SET_ASIDE names
// the file, the line and the copy).  When the file cannot be set aside the list
// stays as it was, the result is -1 with the detail saying so, and the file
// is not written over until a later read takes it.  Otherwise the close's
// status.
StatusCode SCAN_READ_TARGETS_FILE();
// The result of a read that set the file aside and took its target lines.
constexpr StatusCode kTargetsSetAside = -2;
// What the last read that set the file aside found and where the file is
// kept ("PATH: line 6 unreadable; the whole file is kept as
// targets.txt.damaged"), until the list is next saved; "" when none did.
std::string SCAN_TARGETS_SET_ASIDE();
// The whole path of "targets.txt" (its name translated, made absolute).
std::string scan_targets_path();
// The number of lines held beyond the list (the file's lines after the 512th
// that the last read found).
std::size_t SCAN_TARGETS_BEYOND();

}  // namespace drav
