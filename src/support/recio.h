// Record I/O on numbered units.
//
// The program reads and writes its text and record files through units 1 to
// 99, opened on a file by name with the status, access and form words of the
// open (IOPEN and FILE_OPEN_UNIT in support/iopen.h are the callers).  This
// layer keeps the open units and does the transfers:
//
//   access      form          records
//   SEQUENTIAL  FORMATTED     text lines ending in LF; a CR before the LF is
//                             dropped on reading, and so is a UTF-8
//                             byte-order mark at the start of a file; a line
//                             read into a field is cut to it or blank-padded
//               UNFORMATTED   records framed by their byte count, a 32-bit
//                             little-endian integer, before and after
//               BINARY        a plain byte stream
//   APPEND      as SEQUENTIAL, positioned at the end of the file (its record
//               length is accepted; lines are written whole, never cut)
//   DIRECT      any           fixed-length records of recl bytes; record n
//                             starts at byte (n - 1) * recl; a short record is
//                             padded with blanks (FORMATTED) or zero bytes
//
// Writing a SEQUENTIAL or APPEND unit (formatted or unformatted) makes the
// written record the last one: the file is cut after it.  A BINARY stream is
// overwritten in place.
//
// Status words: OLD (the file must exist), NEW (created; the file must not
// exist), UNKNOWN (an existing file is opened, else created).  Existing files
// are looked up without regard to case; new ones are made with the case
// given (os/path.h).  A unit opened on the device CON writes to the
// console sink and reads standard input; NUL is /dev/null.
//
// Every routine returns an iostat: 0, -1 for the end of the file, or one of
// the run-time I/O numbers below (ERR_IOSTAT makes it 599 or 2000 + n).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/err.h"
#include "support/text.h"

namespace drav {

// Run-time I/O numbers of this layer (with kIoEndOfFile, kIoFileNotFound and
// kIoInputConversion of support/err.h).
constexpr int kIoPermissionDenied = 9;      // the file cannot be opened for access
constexpr int kIoCannotOverwrite = 10;      // NEW over an existing file
constexpr int kIoUnitNotConnected = 11;     // transfer on a unit that is not open
constexpr int kIoRecordTooLong = 22;        // a line longer than kIoLineByteLimit
constexpr int kIoRecordOutOfRange = 25;     // direct record number below 1
constexpr int kIoCloseError = 28;           // close, or the deletion on close, failed
constexpr int kIoOpenFailure = 30;          // any other failed open
constexpr int kIoMixedAccess = 31;          // transfer that does not fit the access or form
constexpr int kIoInvalidUnit = 32;          // unit outside 1-99
constexpr int kIoEndfileError = 33;         // ending the file failed
constexpr int kIoUnitAlreadyOpen = 34;      // open of an open unit
constexpr int kIoNonExistentRecord = 36;    // direct record beyond the end of the file
constexpr int kIoBadRecordLength = 37;      // unformatted record framing broken
constexpr int kIoWriteError = 38;
constexpr int kIoReadError = 39;
constexpr int kIoNoMemory = 41;
constexpr int kIoNoSuchDevice = 42;
constexpr int kIoFileNameError = 43;        // the name gives no path (path layer error)
constexpr int kIoKeywordValue = 45;         // unknown status, access or form word
constexpr int kIoOutputOverflow = 66;       // record longer than the record length
constexpr int kIoInputTooLong = 67;         // read asks more than the record holds

// No line of a text file read here is longer: a longer one (a file of one
// endless line) ends the read with kIoRecordTooLong, the file named.
constexpr std::size_t kIoLineByteLimit = std::size_t{1} << 20;

// While on, writing opens take what the name stands for as a device (a
// printer port named through a logical name), a pipe too.
void rio_set_port_opens(bool on);

constexpr int kUnitFirst = 1;
constexpr int kUnitLast = 99;

// Open name (a completed file spec, turned into a path by the path layer) on
// unit.  status, access and form are compared ignoring case and trailing
// blanks; blank means UNKNOWN, SEQUENTIAL, and FORMATTED (UNFORMATTED for
// DIRECT).  recl: the record length in bytes, needed (> 0) for DIRECT; not
// used otherwise.
int rio_open(int unit, TextIn name, TextIn status, TextIn access, TextIn form, int recl);

// Close the unit (written data reach the file first); with delete_file the
// file is removed (only an ordinary file: a device is closed and 28 returned).
// Closing a unit that is not open is allowed and gives 0.
// errno of the last rio_open that failed in a system call; 0 when it
// failed otherwise or succeeded.
int rio_open_errno();
int rio_close(int unit, bool delete_file);

struct RioInquiry {
    bool opened = false;
    std::string access;  // "SEQUENTIAL" (APPEND units too), "DIRECT", or "UNDEFINED"
    std::string form;    // "FORMATTED", "UNFORMATTED", "BINARY", or "UNDEFINED"
    std::string path;    // the path opened ("" for the console)
};
// Fill info for the unit; 0, or 32 for a unit outside 1-99.
int rio_inquire(int unit, RioInquiry& info);
bool rio_is_open(int unit);

// ---- Formatted sequential --------------------------------------------------------

// Read the next line into the whole field (cut or blank-padded).  At the end
// of the file -1 and the field is left as it was.  A last line without LF is
// read as a line.
int rio_read_line(int unit, TextOut line);
// Write text (all of it, trailing blanks included) as one line.
int rio_write_line(int unit, TextIn text);
// List-directed read of values.size() numbers from the next lines: values are
// separated by blanks, tabs or a comma; an empty value between commas leaves
// its number unchanged; "/" ends the read, leaving the rest unchanged; a line
// ends its values and the next line continues.  64 for a value that is not a
// number (the numbers before it are stored), -1 at the end of the file.
int rio_read_reals(int unit, std::span<float> values);
int rio_read_ints(int unit, std::span<std::int32_t> values);
// One record of a table file, one record a line: the next line read as
// exactly values.size() integers, separated by blanks, tabs or a comma.  0;
// -1 at the end of the file; 64 when the line does not hold them (the
// values are then left as they were), why saying what is wrong with it:
// "2 values, 3 expected", "no values, 3 expected" (a blank line), "\"x\" is
// not a number".
int rio_read_int_record(int unit, std::span<std::int32_t> values, std::string& why);
// The same check on a line in hand.
bool rio_parse_int_record(std::string_view line, std::span<std::int32_t> values, std::string& why);

// ---- Unformatted sequential ------------------------------------------------------

int rio_write_record(int unit, std::span<const char> data);
// Read the next record: length receives its size, data its first bytes; 67
// when data is larger than the record (the record's bytes are stored).
int rio_read_record(int unit, std::span<char> data, std::size_t& length);

// ---- Byte stream (BINARY, sequential) --------------------------------------------

int rio_write_bytes(int unit, std::span<const char> data);
// -1 when the file ends before data is full (the bytes read are stored).
int rio_read_bytes(int unit, std::span<char> data);

// ---- Direct access -----------------------------------------------------------------

// data at most recl bytes (66 / 67 otherwise); record numbers from 1 (25
// below); reading a record that is not wholly in the file gives 36.
int rio_write_direct(int unit, std::int32_t record, std::span<const char> data);
int rio_read_direct(int unit, std::int32_t record, std::span<char> data);

// ---- Positioning -------------------------------------------------------------------

// Back to the start of a sequential unit.
int rio_rewind(int unit);
// End the file of a sequential unit at the current position, every byte
// written so far on disk; later writes continue there.  31 for a direct unit.
int rio_truncate(int unit);
// Hand the written data to the system.
int rio_flush(int unit);

// Close every unit, keeping the files (for tests).
void rio_reset();

}  // namespace drav
