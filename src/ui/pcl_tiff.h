// Picture writers of the screen print: the PCL raster stream and TIFF files.
//
// Both write through the byte-stream file routines (support/blkio.h) and
// know nothing of the screen: they receive packed rows.  A begin routine
// opens the output and writes its header, returning the handle (negative
// when the open failed); the row routines write one row each; the end
// routine writes the trailer and closes.
//
// Outputs that name a device (LPT1-LPT9, COM1-COM9, PRN, AUX, NUL, as typed
// or as the translation of a logical name) are opened as they are and never
// created: a port that is not there fails the open rather than leaving a
// plain file of that name.  Other outputs are made new; an existing file is
// replaced.
//
// PCL stream (ESC is byte 27):
//   begin        ESC "&a320H" ESC "&a000V"  ESC "*t" ddd "R" ESC "*r1A"
//   palette      ESC "*r" p "U", then per entry ESC "*v" rrr "a" ggg "b"
//                bbb "c" nn "I" (percentages, blank-filled)
//   raster width ESC "*r" wwww "S"
//   plane / row  ESC "*b" ddd "V" / "W" and the bytes (trailing zero bytes
//                dropped, at least one kept)
//   end          ESC "*r0B" and a form feed
// Counts and the resolution have at least three digits (leading zeros);
// larger values get the digits they need.
//
// TIFF (little-endian, one strip):
//   grey   "II" 42 8; 7 entries: 256 width, 257 height, 258 depth,
//          259 compression 1, 262 photometric 0 (white is zero), 273 strip
//          offset 98, 279 strip bytes; pixels from 98
//   colour "II" 42 8; 10 entries: 255 subfile type 1, 256, 257, 258 bits,
//          259 1, 262 photometric 3 (palette), 273 strip offset 134 + 6N,
//          279 strip bytes, 284 planar configuration 1, 320 colour map
//          (3N at 134); the colour map (all red, all green, all blue, each
//          component x 257) from 134; pixels from 134 + 6N
// Rows are written top row first, whole bytes each.  A picture ended before
// all its rows were written (a break) is still a valid file: TIFF_END sets
// the length and the strip bytes to the whole rows that were written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "os/file.h"
#include "support/text.h"

namespace drav {

// ---- PCL raster ---------------------------------------------------------------------

constexpr float kPclDefaultWidth = 7.75F;

// The print width in inches that the raster must fit; 0 or less sets 7.75.
// Returns 0.
std::int32_t PCL_SET_WIDTH(float width);
// Open the output (made new, else opened as it is, for printer ports; a
// device is only opened), position the cursor and start raster graphics at
// the resolution floor(n / width) dots per inch.  Returns the handle; a
// failed open gives a negative handle with status the open's Windows error;
// a failed write leaves its status and returns the open handle.
FileHandle PCL_BEGIN(TextIn name, std::int32_t unused, std::int32_t n, StatusCode& status);
// The plane-count command, then the colour of entries 0 .. entries - 1 (red,
// green and blue percentages; entries beyond the arrays are 0); stops at the
// first failed write.
void PCL_SET_PALETTE(FileHandle handle, std::int32_t planes, std::int32_t entries,
                     std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                     std::span<const std::int32_t> blue);
// The raster width in dots.
void PCL_SET_RASTER_WIDTH(FileHandle handle, std::int32_t width);
// ESC "*r-" n "U" (CMY planes).
void PCL_SET_PLANES_CMY(FileHandle handle, std::int32_t n);
// One colour plane of a row (terminator "V"), or a row or its last plane
// ("W"): count bytes of bytes (held to the buffer).  Status 0 or the error of
// the write.
void PCL_WRITE_PLANE(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                     StatusCode& status);
void PCL_WRITE_ROW(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                   StatusCode& status);
// End raster graphics, eject the page and close.  Status: the first failed
// write, else the close's.
void PCL_END(FileHandle handle, StatusCode& status);

// ---- TIFF ---------------------------------------------------------------------------

// Bits per sample of the grey TIFF: 1, 2, 4 or 8.  Returns 0, or -1 for any
// other value (the depth is kept).
std::int32_t TIFF_SET_DEPTH(std::int32_t bits);
// Make a grey TIFF of width x height at the depth set.  Returns the handle;
// status 0, the open's Windows error (negative handle), or the error of the
// header write (the handle is still open).
FileHandle TIFF_BEGIN(TextIn name, std::int32_t width, std::int32_t height, StatusCode& status);
// Make a palette-colour TIFF with colours 0 .. highest (components 0-255 from
// the arrays; entries beyond them are 0) at bits per pixel.  A failed open
// gives its Windows error; a failed header write its error.
FileHandle TIFF_BEGIN_COLOR(TextIn name, std::int32_t width, std::int32_t height,
                            std::span<const std::int32_t> red,
                            std::span<const std::int32_t> green,
                            std::span<const std::int32_t> blue, std::int32_t bits,
                            std::int32_t highest, StatusCode& status);
// Write count bytes (held to the buffer) unchanged; returns the bytes written.
std::int32_t TIFF_WRITE(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                        StatusCode& status);
// Fix the length of a picture that ended early, and close.  Status: the
// first failure, else the close's.
void TIFF_END(FileHandle handle, StatusCode& status);

// PCL width 7.75, TIFF depth 1, no TIFF output open (tests).
void pcl_tiff_reset();

}  // namespace drav
