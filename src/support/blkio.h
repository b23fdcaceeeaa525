// Block and byte-stream file I/O.
//
// Binary files (frame files, the configuration record file, masks, picture
// and printer files, the run files of the external sort, the files behind the
// line readers) are used through file handles (os/file.h) rather
// than numbered units.  Two families share one way of opening:
//
//   - block I/O addresses a file in 512-byte blocks numbered from 1 (block n
//     starts at byte (n - 1) * 512; block 0 means the current position) and
//     keeps every transfer on a block boundary: a transfer that is not a
//     whole number of blocks moves the position on to the next boundary, a
//     write filling the rest of its last block with zero bytes;
//   - byte-stream I/O reads and writes at the current position.
//
// Opening: the file spec is completed from the default spec and its logical
// names are translated (IOPEN_TRANSLATE); the status word chooses access and
// creation by its first three characters (all of them when shorter), case
// ignored, the first match in this order:
//
//   OLD       read only         the file must exist
//   NEW       read and write    made, or an existing one emptied
//   UNKNOWN   read and write    opened as it is, or made when missing
//   UPDATE    read and write    the file must exist
//   other     read and write    as NEW
//
// A blank word reads as OLD.  Files opened OLD share the file with other
// readers; the other words open it alone (see os/file.h): an open
// that conflicts with a handle held elsewhere fails with 32.
//
// Statuses: 0; -1 a short transfer (the end of the file, fewer bytes
// written); otherwise a Windows error number.  A byte count is used by its
// absolute value and must not exceed the buffer: a larger one gives 87 and
// moves nothing.  Positions are 32-bit: a block that starts beyond 2 GB
// gives 87.
//
// Main thread only; the last transfer count is process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "os/file.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kBlkSize = 512;

// Open file (completed from dflt) as the status word says.  size is not used.
// Returns the handle, or a negative value with status the Windows error (2 a
// missing file opened OLD or UPDATE, 206 a completed name longer than 256
// characters, 32 a file held by another handle: any holder for the words
// that write, a writer for OLD).  At debug level 4 or more the console gets
// the lines "iopentranslate", "translated" and "opened".
FileHandle BLK_OPEN(TextIn file, TextIn dflt, TextIn status_word, std::int32_t size,
                    StatusCode& status);
// Close; status 0 or the Windows error.
void BLK_CLOSE(FileHandle handle, StatusCode& status);
// The full name an open handle was opened by (empty for none).
std::string blk_file_name(FileHandle handle);
// 512, the block size.
std::int32_t BLK_SIZE(std::int32_t unused);

// Read |count| bytes into buffer from block `block` (0: the current
// position), then move on to the next block boundary after the bytes asked
// for.  Returns the bytes read, or -1 when the read failed; status 0, -1 when
// fewer bytes arrived, or the Windows error (a failed move to the block
// returns at once with nothing read and the last count unchanged; a failed
// move to the boundary is reported only when nothing failed before).  The
// last transfer count becomes count, sign included.
std::int32_t BLK_READ(FileHandle handle, std::span<std::byte> buffer, std::int32_t block,
                      std::int32_t count, StatusCode& status);
std::int32_t BLK_READ(FileHandle handle, std::span<char> buffer, std::int32_t block,
                      std::int32_t count, StatusCode& status);
// Write |count| bytes from buffer at block `block` (0: the current position),
// then zero bytes up to the next block boundary.  Returns the bytes of the
// data written; status 0 or the Windows error (a short write is never 0).
// When the data are not all written no filler follows.  The last transfer
// count becomes count, sign included.
std::int32_t BLK_WRITE(FileHandle handle, std::span<const std::byte> buffer, std::int32_t block,
                       std::int32_t count, StatusCode& status);
std::int32_t BLK_WRITE(FileHandle handle, std::span<const char> buffer, std::int32_t block,
                       std::int32_t count, StatusCode& status);
// count receives the last transfer count of any BLK_READ or BLK_WRITE (0 at
// the start); status 0.  handle is not used.
void BLK_LAST_COUNT(FileHandle handle, std::int32_t& count, StatusCode& status);

// The byte-stream family: opened and closed as the block family.
FileHandle BIN_OPEN(TextIn file, TextIn dflt, TextIn status_word, std::int32_t size,
                    StatusCode& status);
void BIN_CLOSE(FileHandle handle, StatusCode& status);
// Read |count| bytes at the current position: the bytes read, or -1; status
// 0, -1 when fewer arrived (none at the end of the file included), or the
// Windows error of a failed read.
std::int32_t BIN_READ(FileHandle handle, std::span<std::byte> buffer, std::int32_t count,
                      StatusCode& status);
std::int32_t BIN_READ(FileHandle handle, std::span<char> buffer, std::int32_t count,
                      StatusCode& status);
// Write |count| bytes at the current position: the bytes written; status 0,
// -1 when only some were written, the Windows error when none were.
std::int32_t BIN_WRITE(FileHandle handle, std::span<const std::byte> buffer, std::int32_t count,
                       StatusCode& status);
std::int32_t BIN_WRITE(FileHandle handle, std::span<const char> buffer, std::int32_t count,
                       StatusCode& status);
// Write one form feed (byte 12); status 0 or the Windows error.
void BIN_WRITE_FORMFEED(FileHandle handle, StatusCode& status);
// Move to byte offset from the start of the file; status 0 or the Windows
// error.
void BIN_SEEK(FileHandle handle, std::int32_t offset, StatusCode& status);

// Set the last transfer count back to 0 (for tests).
void blk_reset();

}  // namespace drav
