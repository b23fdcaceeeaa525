// The *.msk file of an active pixel mask: a 512-byte text header of three
// records (170, 170 and 172 bytes: a 168-character line, CR LF, and after
// the last 0x1A 0x04), then the packed mask, nx ny / 8 whole bytes (pixel i
// in bit i mod 8 of byte i / 8), the file rounded up to 512-byte blocks.
//
// Header offsets: 0 "MASK    ", 8 "File: ", 14 the name and extension (26),
// 40 "Date: ", 46 the date (10) and the time (16); 170 "ORIGIN  ",
// 178 "Program: ", 187 the program title (23), 210 "Frame: ", 217 the frame's
// FILENAM (25), 242 "Date: ", 248 the frame's CREATED (26); 340 "DATA    ",
// 348 "Columns: ", 357 nx (I5), 380 "Rows: ", 386 ny (I5), 412 "Bitmask
// follows in binary format".  A reader checks only the signature and the two
// numbers.
//
// Main thread only (block I/O).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kMaskHeaderBytes = 512;
constexpr std::int32_t kMaskMaxSide = 2048;
// A conversion error of an I5 field (run-time error 64).
constexpr StatusCode kMaskBadNumber = 2064;

// The informative texts of a header.
struct MaskFileHeader {
    std::string_view name;     // the file's name and extension
    std::string_view date;     // the date text
    std::string_view time;     // the time text
    std::string_view program;  // the program title
    std::string_view frame;    // the frame header's FILENAM
    std::string_view created;  // the frame header's CREATED
    std::int32_t nx = 0;
    std::int32_t ny = 0;
};

// The 512 header bytes.  Texts are cut to their fields and blank-padded; a
// number too wide for I5 is written as five asterisks.
void msk_header_text(const MaskFileHeader& h, std::span<char, kMaskHeaderBytes> out);

// Read the header's signature and sizes.  0; -1 with bad_format set when the
// signature is missing or a size lies outside 1..2048; kMaskBadNumber when a
// field is not an integer.
StatusCode msk_header_size(std::span<const char> header, std::int32_t& nx, std::int32_t& ny,
                           bool& bad_format);

// Read a mask file (completed from dflt): the header, then nx ny / 8 bytes
// from offset 512 into the start of buffer.  Sizes are checked before any
// bit is read; a buffer too small for the header or the bits gives 87; a
// file shorter than its header says gives the short-read status -1.  The
// status of the open, read or close; bad_format as msk_header_size.
StatusCode msk_read_file(TextIn file, TextIn dflt, std::span<std::byte> buffer, std::int32_t& nx,
                         std::int32_t& ny, bool& bad_format);

// Write count bytes of data as the file (completed from dflt): to a
// temporary beside it, renamed over it once complete, so that a failure
// keeps the old file; a device is written directly.  0 or the status of the
// step that failed.
StatusCode msk_write_file(TextIn file, TextIn dflt, std::span<const std::byte> data,
                          std::int32_t count);

// True when the name component of a file name, compared without case over
// its first 5 characters, is "$NULL".
bool msk_is_null_name(TextIn file);
// The file name's name and extension (no device or directory).
FixedText<80> msk_name_and_extension(TextIn file);

}  // namespace drav
