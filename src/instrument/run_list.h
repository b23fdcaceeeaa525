// The SCAN run list: one line per run of SCAN /MULTIRUN (run, frame number,
// start position, counting time), its line validator, the sequential reader
// the collection uses and configuration record 12.
//
// Line layout (columns): 1-4 run, 6-11 frame number, 14-21 start in mm
// (F8.3 for goniometer model code 4, else F8.2), 25-32 counting time in
// seconds (F8.2).  A number column without a decimal point has implied
// decimals.  Run number n is the n-th non-blank line.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/text.h"

namespace drav {

constexpr std::size_t kRunLines = 51;
constexpr std::size_t kRunLineLength = 32;
constexpr std::string_view kRunListHeader = "Run# Frame#  Start(mm)    Time  ";

struct RunList {
    std::array<FixedText<kRunLineLength>, kRunLines> lines;  // lines 1..51
    std::int32_t read_position = 0;  // the line last read (0 before line 1, 51 at the end)
};
RunList& run_list();
// The start-up content: line 1 "0    000       10.000    3600.00" (tests).
void run_list_reset();

// The editor's line validator: result 0 with the line normalised to the
// layout; -2 missing or extra items, -3 bad characters, -4 not a number, -5
// below and -6 above the range, -1 an item too long for its column; message
// says why.
void SCAN_CHECK_RUN_LINE(TextIn line, TextOut normalised, TextOut message, std::int32_t& result);

// Read position just before the n-th non-blank line: 0; -1 (read position
// at the end) when there are fewer.
StatusCode SCAN_FIND_RUN_LINE(std::int32_t n);
// The next non-blank line after the read position: its place (1..51), the
// run (4 characters) and frame-number texts (6) left-justified into the
// caller's texts, the start and the counting time.  -1 when none is left;
// else the read's status of the line (0 when it reads).
StatusCode SCAN_PARSE_RUN_LINE(std::int32_t& line_number, TextOut run, TextOut frame_number,
                               float& start, float& counting_time);

// Configuration record 12: the 51 lines packed 32 characters each; an older
// record of 32 lines is read as lines 1-32 (the others blank).
StatusCode SCAN_EDITRUNS_SAVE_LIST();
StatusCode SCAN_EDITRUNS_LOAD_LIST();

}  // namespace drav
