// The bound a reader keeps on its file.
//
// Every reader knows how long a file of its format can be (a flood table
// holds two blocks of 16384 lines, a colour table 256 entries, a curve
// 16384 points ...).  A file far longer is no such file, whatever it holds
// (a disk image of zeros, a log of millions of lines): the reader refuses it
// before it reads anything, naming it, rather than reading it to its end.
// Pipes, devices and directories are refused by the opens themselves.
#pragma once

#include <cstdint>
#include <string_view>

#include "os/file.h"
#include "support/err.h"

namespace drav {

// The run-time I/O number of the refusal ("Too many records in I/O statement").
constexpr int kIoFileTooLong = 27;

// The bytes a text file of `lines` lines of up to 132 characters may take,
// with room for 1024 lines more (comments, blank lines): the bound of a
// format counted in lines.
constexpr std::int64_t file_text_bound(std::int64_t lines) { return (lines + 1024) * 133; }

// The size in bytes of an open ordinary file, else -1: a file handle
// (os/file.h, blkio) or a numbered unit (support/recio.h).
std::int64_t file_handle_size(FileHandle handle);
std::int64_t file_unit_size(std::int32_t unit);

// size above limit: the detail names the file (name as the reader names it),
// the words of the returned status (ERR_IOSTAT(kIoFileTooLong)) say
// "is not WHAT: longer than LIMIT bytes" ("NAME is not a flood table:
// longer than 4494336 bytes").  Else 0 (a size of -1 too).
StatusCode file_refuse_longer(std::string_view name, std::int64_t size, std::int64_t limit,
                              std::string_view what);

// The same for an open unit or handle.
StatusCode file_unit_refuse_longer(std::int32_t unit, std::string_view name, std::int64_t limit,
                                   std::string_view what);
StatusCode file_handle_refuse_longer(FileHandle handle, std::string_view name, std::int64_t limit,
                                     std::string_view what);

}  // namespace drav
