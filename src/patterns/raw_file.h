// The file layer shared by the 1-D format readers and writers (RAW 1.0x, the
// two older RAW layouts and the plot-text file).
//
// Conventions of every 1-D format routine:
//   - a file name is used up to its last non-blank character; logical names
//     and default components are completed as for every file (IOPEN_TRANSLATE);
//   - files are binary and opened in one of three modes: 0 read (the file
//     must exist; read only), 1 create (read and write; made, or emptied when
//     it exists), 2 append (read and write; opened, or made when missing);
//     in modes 0 and 2 the file must begin with one of the layout's magics,
//     else it is closed again and the open fails with RAW_LIB code 2;
//   - a routine returns 0, a RAW_LIB status (facility 1152) or the Windows
//     error number of the failed open, read, write, seek or close; the first
//     failure wins and the file is always closed;
//   - every transfer adds the bytes it moved to the caller's count;
//   - a file is written to a temporary beside it and renamed over it only
//     when everything succeeded, so a refused or failed write leaves the old
//     file as it was; appending copies the old file to the temporary first.
//     A device name (NUL, the ports) is written directly.  Every successful
//     write ends with an audit record of category File naming the file.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <array>
#include <span>
#include <string_view>

#include "os/file.h"
#include "patterns/raw_records.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// RAW_LIB codes (facility 1152).
constexpr int kRawNoCurve = 1;          // "No RAW file in memory"
constexpr int kRawInvalidFormat = 2;    // "Invalid RAW file format"
constexpr int kRawWrongFormat = 3;      // "Existing file is not in requested RAW file format"
constexpr int kRawRangeNotFound = 4;    // "Requested range not found"
constexpr int kRawIncompatible = 5;     // "Incompatible RAW file headers"
StatusCode raw_status(int code);
// A damaged file: raw_status(2), with what is wrong with the file in plain
// words ("truncated at byte 590", "item point count unreadable") noted for
// the report of the status.
StatusCode raw_damaged(std::string_view words);

// Open modes.
constexpr std::int32_t kRawModeRead = 0;
constexpr std::int32_t kRawModeCreate = 1;
constexpr std::int32_t kRawModeAppend = 2;

// The magics of one layout: a file of that layout begins with one of them.
using RawMagics = std::span<const std::string_view>;
inline constexpr std::array<std::string_view, 1> kRawPlusMagic{"RAW1."};
inline constexpr std::array<std::string_view, 1> kRawAtV2Magic{"RAW2"};
inline constexpr std::array<std::string_view, 1> kRawAtV1Magic{"RAW "};
// Also after a UTF-8 byte-order mark, which the reader skips.
inline constexpr std::array<std::string_view, 4> kRawPlotTextMagic{"!@!", "<.!@!", "\xEF\xBB\xBF!@!",
                                                                   "\xEF\xBB\xBF<.!@!"};

// Does the beginning of a file hold one of the magics?
bool raw_has_magic(std::span<const std::byte> head, RawMagics magics);

// Open name in mode (see above).  Returns the handle, or -1 with status the
// Windows error of the open or raw_status(2) for a missing magic; on success
// the file stands at its start and status is 0.
FileHandle raw_open_file(TextIn name, std::int32_t mode, RawMagics magics, StatusCode& status);

// Close; 0 or the Windows error.
StatusCode raw_close(FileHandle handle);

// Keep the first failure.
inline void raw_keep(StatusCode& status, StatusCode next) {
    if (status == 0 && next != 0) status = next;
}

// Read all of buffer at the current position: 0, raw_status(2) when the file
// ends first (said to be truncated at its size), or the Windows error.
StatusCode raw_read_bytes(FileHandle handle, std::span<std::byte> buffer, std::int64_t& count);
// Write all of buffer: 0 or the Windows error.
StatusCode raw_write_bytes(FileHandle handle, std::span<const std::byte> buffer,
                           std::int64_t& count);
// Move to a byte offset from the start: 0 or the Windows error (87 for an
// offset beyond the 32-bit positions of the file layer).
StatusCode raw_seek(FileHandle handle, std::int64_t offset);
// The position, and the size of the file (the position is kept): 0 or the
// Windows error.
StatusCode raw_position(FileHandle handle, std::int64_t& position);
StatusCode raw_file_size(FileHandle handle, std::int64_t& size);

// One write of a 1-D file.
struct RawFileWrite {
    FixedText<256> target;     // the completed name of the file
    FixedText<256> temporary;  // where the bytes go before the rename
    bool direct = false;       // a device: written as it is, nothing renamed
    bool appending = false;    // the existing file is extended
    FileHandle handle = -1;
};

// Begin writing name.  When append is true and the file exists (and is not a
// device), the file must begin with one of the magics, else the status is
// `refused` and nothing is written; its bytes are copied to the temporary,
// which then stands at its start.  Otherwise the temporary (or the device) is
// opened empty.  Returns 0 or the failure; on a failure nothing is left open
// and no temporary remains.
StatusCode raw_write_begin(TextIn name, bool append, RawMagics magics, StatusCode refused,
                           RawFileWrite& write);
// End the write begun by raw_write_begin with the status of the writing:
// close, and on success rename the temporary over the file and send the
// audit record (unless audit is false); on a failure delete the temporary.
// Returns the first failure.
StatusCode raw_write_end(RawFileWrite& write, StatusCode status, bool audit = true);
// When the write extends an old file whose last line lacks its line feed,
// end that line; the temporary then stands at its end either way.  0 or the
// failure.
StatusCode raw_write_after_last_line(RawFileWrite& write);

// The walk of a layout: the offset of range `ranges + 1`, 0 or a status.
using RawWalk = StatusCode (*)(FileHandle handle, std::int64_t ranges, std::int64_t& position,
                               std::int64_t& count);
// Position a file being appended to after its `existing` ranges (a range
// count read from it) and give the range count it will have.  A negative
// count, or ranges that end before the end of the file (the range written
// would overwrite one the count leaves out), make the file invalid (2).
StatusCode raw_append_position(FileHandle handle, std::int32_t existing, RawWalk walk,
                               std::int32_t& range_count, std::int64_t& count);

// Put the file's last-write time (local time) into the header's date
// ("mm/dd/yy") and time ("hh:mm:ss"); the fields stay when it cannot be found.
void raw_set_file_date(FileHandle handle, RawFileHeader& header);

// The layout of a 1-D file: 3 RAW 1.0x, 2 the older binary layout "RAW2",
// 1 the oldest "RAW ", 4 the plot-text file, -1 none of them (also a file
// that cannot be opened).  At debug level 4 or more each test writes its line
// to the console first.
std::int32_t RAW_FILE_TYPE(TextIn name);

}  // namespace drav
