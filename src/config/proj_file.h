// The project database file (PROJ_LIB, facility 1153): its status texts,
// opening and closing, reading the current line and the entry list, writing
// the whole file, and splitting an entry.
//
// The file is text: a first line "PROJECT=" and the configuration file spec
// of the current project, then one line per project, its name, "=" and the
// full spec of its configuration file.  Lines are written ending in CR LF;
// reading accepts LF alone.  Lines longer than 256 characters are cut to 256
// when read, names to 128; blank lines are ignored.
//
// Opening for writing never touches the database itself: the lines go to a
// temporary beside it, which PROJ_CLOSE renames over the database only when
// PROJ_WRITE wrote the whole file and the close succeeded; otherwise the
// temporary is removed and the old file stays as it was.
//
// The library remembers whether the database was last opened for reading (0)
// or writing (1); closing, reading and writing go by it.  Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "support/text.h"

namespace drav {

constexpr int kProjFacility = 1153;
constexpr int kProjLineLength = 256;     // a line of the file and of the entry list
constexpr int kProjNameLength = 128;     // a project name
constexpr int kProjListCapacity = 33024; // entries the list (the ScratchBuffer) holds

// For a status of facility 1153 with code 1-16 the text of the table (a
// 60-character cell); any other code of the facility "PROJ_LIB error #" and
// the whole status word right-justified in 10 characters; a status of
// another facility a blank text.  Status 0 leaves the text unchanged.
void PROJ_ERROR_TEXT(StatusCode status, TextOut text);

// Mode 0: open file (completed with dflt) for reading as a line-reader
// channel; detail receives the reader's message (the file spec), on failure
// the file and the cause ("NAME: not a regular file").  Mode 1:
// open a temporary beside it for writing (a device is opened directly);
// when that fails detail receives "Error opening parameter file " and the
// file name.  The mode is remembered.  Returns the channel or the unit (0 or
// -1 and status not 0 on failure).
std::int32_t PROJ_OPEN(TextIn file, TextIn dflt, std::int32_t mode, TextOut detail,
                       StatusCode& status);
// Close according to the remembered mode.  Writing: the temporary replaces
// the database only after a complete PROJ_WRITE and a good close; otherwise
// it is removed.  status: the close's, else the replacement's.
void PROJ_CLOSE(std::int32_t channel, StatusCode& status);

// Rewind and read the "PROJECT=" line: spec (256) receives the text after
// the first "=" (else the first blank) with leading blanks removed, blank
// when there is none.  A first non-blank line that is not a "PROJECT" line
// (first seven characters, any case) gives a blank spec and is left for
// PROJ_READ_LIST (the channel is rewound).  End of file before a non-blank
// line: blank spec, status 0.  Failures with their detail: -2 opened for
// writing; "Error rewinding project file" or "Error reading project file"
// with the reader's status.
void PROJ_READ_CURRENT(std::int32_t channel, TextOut spec, TextOut detail, StatusCode& status);

// Read the entries from the channel's position into list (lines of
// line_length, at most capacity, bounded by the list's size).  At most
// capacity + 1 lines are read; blank lines count and are skipped; a
// "PROJECT" line is skipped while no entry is stored.  Status 0 only at the
// end of the file; -2 opened for writing; -4 "List buffer is too small for
// project list" when the entries, or the lines, go on past the capacity;
// "Error reading project file" and the reader's status on a read error.
void PROJ_READ_LIST(std::int32_t channel, std::span<char> list, std::int32_t line_length,
                    std::int32_t capacity, std::int32_t& count, TextOut detail, StatusCode& status);

// Write "PROJECT=" and the current spec, then the count entries of list
// sorted (in place) over their whole lines, a-z folded to A-Z, unsigned
// bytes; each line without trailing blanks (a blank line as one blank), each
// ended with CR LF.  -2 opened for reading; a write error its run-time
// status with "Error writing current project directory" or "Error writing
// project list".
void PROJ_WRITE(std::int32_t unit, TextIn current_spec, std::span<char> list,
                std::int32_t line_length, std::int32_t count, TextOut detail, StatusCode& status);

// Split an entry at its first "=", else its first blank: name (caller's
// field, 128) the text before it and spec the text after it, each with
// leading blanks removed.  Both blank when there is no separator, when it is
// the first character, or when it lies at or after the last non-blank one.
void PROJ_SPLIT_ENTRY(TextIn line, TextOut name, TextOut spec);

// A text read from the database (an entry, or its name or spec) as a
// message shows it, trimmed: control characters, DEL and bytes that are no
// UTF-8 as \xNN, followed, when it holds any, by " (FILE, line N)": the
// database and the line of the last reading open that held it.
std::string proj_text_shown(TextIn text);

// Close anything left open and forget the mode (tests, fuzzing).
void proj_file_reset();

}  // namespace drav
