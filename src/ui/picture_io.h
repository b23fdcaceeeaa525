// Shared pieces of the picture writers (ui/pcl_tiff.h, ui/eps_bmp.h): how
// an output is opened, the little-endian fields of the binary headers and
// the bounds of the callers' arrays.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "os/file.h"
#include "support/text.h"

namespace drav::picture {

// Does test hold for the output name as typed (leading blanks skipped,
// trailing blanks dropped), for a level of its logical-name translation, or
// for the name the file routines complete (IOPEN_TRANSLATE)?  The port
// names are logical names of their devices here (LPT1=/dev/usb/lp0), so a
// chain such as PRINTER -> LPT1 -> /dev/usb/lp0 is looked at level by level.
bool any_form(TextIn name, bool (*test)(std::string_view text));

// Does the output name a device: does a form of the name (any_form) end in
// one of the device names of the path layer (LPT1-LPT9, COM1-COM9, PRN,
// AUX, NUL, CON)?
bool names_device(TextIn name);

// Open an output for writing.  A device is opened as it is and never made.
// A file is written to a temporary beside it, which close() renames over the
// file, so that a failed write leaves the earlier file whole.  Any other
// name is made new; when that fails and then_existing is set, it is opened
// as it is, or made when missing.  Returns the handle, or a negative value
// with status the Windows error.
FileHandle open_output(TextIn name, bool then_existing, StatusCode& status);

// Close an output of open_output (BIN_CLOSE).  A file written through a
// temporary replaces the earlier file when keep is set, the output was not
// abandoned and the close succeeds; otherwise the temporary is removed and
// the file stays as it was.  status receives the close's or the rename's
// error.
void close(FileHandle handle, StatusCode& status, bool keep);
// A write of the output failed: its close keeps the earlier file.
void abandon(FileHandle handle);

// Write all bytes at the current position: 0 or the error of BIN_WRITE.
StatusCode write(FileHandle handle, std::span<const std::uint8_t> bytes);
StatusCode write(FileHandle handle, std::string_view text);
// Move to a byte offset and write the bytes there.
StatusCode write_at(FileHandle handle, std::int32_t offset, std::span<const std::uint8_t> bytes);

// The first count bytes of a buffer; a count below 0 is 0, one beyond the
// buffer stops at its end.
std::span<const std::uint8_t> first(std::span<const std::uint8_t> bytes, std::int32_t count);

// Entry i of a caller's array, 0 beyond its end.
std::int32_t entry(std::span<const std::int32_t> values, std::int32_t i);

// Little-endian fields appended to a header being built.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value);
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace drav::picture
