// Frame names and the frame index file.
//
// Frames are collected in runs of numbered frames.  A frame file name is made
// of a base name, a run number and a frame number:
//   new style (the default)   [device:][/directory/]base_R_NNN.mfrm
//   old style                 [device:][/directory/]baseR.NNN
// The old style is in force for the whole run when the logical name
// TEKO$OLDNAMES (or TEKO$OLDNAME) has any translation.  The run number has
// RUNCHARS digits in base RUNBASE, the frame number NUMCHARS digits in base
// NUMBASE (10 or 36; digits 0-9 then A-Z, read in either case, written upper
// case), and base name plus run number hold at most NAMECHARS characters.
//
// A frame may also be named through a frame index file: a text file of lines
// "<number> <frame file name>", entry n being line n + 1.  A reference to an
// entry is a name followed by "#" and the entry number in decimal, or by "##"
// and the number in base 36.
//
// Statuses are those of the frame file library (frames/fra_status.h).  Main
// thread only: the settings and the index file are process-wide.
#pragma once

#include <cstddef>

#include "support/text.h"

namespace drav {

// The longest frame name the program opens: a whole translated file name.
// Longer names are refused, never cut (cut, they would name another file).
constexpr std::size_t kFrameNameChars = 256;

// The name settings; the defaults are those of a fresh start.
struct FrameNameSettings {
    int namechars = 8;   // characters of base name plus run number (at least 2)
    int runchars = 1;    // digits of the run number, 0 to namechars - 1 (0: none)
    int runbase = 36;    // 10 or 36
    int numchars = 3;    // digits of the frame number
    int numbase = 10;    // 10 or 36
    int old_names = -1;  // -1 not looked up yet, else 0 new style, 1 old style
};
FrameNameSettings& frame_name_settings();
// Back to the defaults; the old-style answer is looked up again.
void frame_name_settings_reset();

void FRA_GET_NAME_RULES(int& namechars, int& runchars, int& runbase, int& numchars,
                        int& numbase);
// NAMECHARS := max(namechars, 2); RUNCHARS := runchars within 0 ..
// namechars - 1 (the namechars given); RUNBASE and NUMBASE := 36 when given 36
// or more, else 10; NUMCHARS := numchars.
void FRA_SET_NAME_RULES(int namechars, int runchars, int runbase, int numchars, int numbase);
// Start-up: the current settings, each replaced by the translation of
// TEKO$NAMECHARS, TEKO$RUNCHARS, TEKO$RUNBASE, TEKO$NUMCHARS or TEKO$NUMBASE
// when it reads as a number (rounded to the nearest integer), then stored
// through FRA_SET_NAME_RULES.
void FRA_READ_NAME_RULES();

// True when the old style is in force (looked up once per run).
bool FRA_OLD_NAMES();
// True when the name is in the old style: its name part holds no "_", or its
// extension (with its ".", lower-cased) does not have "frm" or "fra" as its
// 3rd to 5th characters.
bool FRA_IS_OLD_STYLE_NAME(TextIn name);

// Build a file name from device, directory, base name, run text and number
// text, in the style in force.  The base name is cut to NAMECHARS - RUNCHARS
// characters after its last "/", "]", ":" or "\"; the run (left out when
// RUNCHARS is 0 or the run text is blank) and the frame number (one leading
// "." dropped) are read in their bases, a blank or unreadable text as 0, and
// written with leading zeros.  Status 0, or kFraNumberTooLong when the run or
// the frame number has more digits than its part of the name: the name then
// holds the leading digits and names another frame, so callers that write
// files must refuse it (callers that only show an example may keep it).
// Why base cannot name frames whole: "Job name NAME is longer than the 27
// characters a frame name keeps of it (TEKO$NAMECHARS 30 less TEKO$RUNCHARS
// 3)", what names it; empty when FRA_BUILD_NAME keeps it whole.
std::string fra_base_name_refusal(TextIn base, std::string_view what);
void FRA_BUILD_NAME(TextIn device, TextIn directory, TextIn base, TextIn run, TextIn number,
                    TextOut name, StatusCode& status);

// The parts of a name: device without its ":", directory without one leading
// and one trailing separator, base name, run text and number text (old style:
// run = the last RUNCHARS characters of the name part, number = the
// extension without its "."; new style: the texts after the last and the
// last-but-one "_" of the name part).  Never fails.
void FRA_SPLIT_NAME(TextIn name, TextOut device, TextOut directory, TextOut base, TextOut run,
                    TextOut number);

// The next (previous) frame of the run: the frame number counted up (down)
// by one in NUMBASE like an odometer.  An index reference gets the next
// (previous) entry, written as "#" and at least 5 decimal digits.  Status 0;
// kFraNoNextName (kFraNoPrevName) when the number runs out of its digits or
// an index reference would go below entry 0 (the output then names entry 0);
// kFraIndexBadEntry for an index reference whose entry number does not read.
// On any other failure the output is left as it was.
void FRA_NEXT_NAME(TextIn name, TextOut next, StatusCode& status);
void FRA_PREV_NAME(TextIn name, TextOut previous, StatusCode& status);

// The same frame of the next (previous) run: the run digits counted in
// RUNBASE.  Status 0 or kFraNoNextRunName (kFraNoPrevRunName) for an index
// reference, a name without run digits, or run digits that run out; the
// output is then left as it was.
void FRA_NEXT_RUN_NAME(TextIn name, TextOut next, StatusCode& status);
void FRA_PREV_RUN_NAME(TextIn name, TextOut previous, StatusCode& status);

// ---- The frame index file ------------------------------------------------------------------

// The one index file that may be open.
struct FrameIndexFile {
    int unit = -1;               // the I/O unit, -1 when none is open
    int position = 0;            // lines read since it was opened or rewound
    FixedText<kFrameNameChars> reference;  // the name it was opened from through a reference
};
FrameIndexFile& frame_index_file();
// Close an open index file and forget it.
void frame_index_file_reset();

// Open the index file unless one is open: the name text completed by
// "frame.fin" (a directory alone names frame.fin in it) and then by
// default_spec; read-only.  Returns the unit (status 0), or -1 and the open's
// status.
int FRA_OPEN_INDEX(TextIn name, TextIn default_spec, StatusCode& status);
// Close the index file when one is open; on failure it counts as still open.
void FRA_CLOSE_INDEX(StatusCode& status);
// The frame name of entry n (line n + 1: a decimal number, blanks or tabs,
// the name to the end of the line).  Returns the line's number, or -1 with
// status kFraIndexNotOpen, kFraIndexBadEntry, kFraIndexEof (past the end or a
// blank line: the file is rewound) or the read's status.
int FRA_INDEX_ENTRY(int n, TextOut name, StatusCode& status);

}  // namespace drav
