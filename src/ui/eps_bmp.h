// Picture writers of the screen print, continued: Encapsulated PostScript
// (PST_LIB) and BMP files, the print command to a device on a port, and the
// packing of rows of colour indices to 1, 2 or 4 bits per pixel.
//
// The writers open their output as those of ui/pcl_tiff.h do: a device
// (LPT1-LPT9, COM1-COM9, PRN, AUX, NUL as typed or as a translation) is only
// opened, never made; any other name is made new.
//
// EPS: an image w samples wide and h rows high, s = max(1, floor(2100 / w))
// device dots per sample at 300 dots per inch; the picture is sw = floor(s w
// 72 / 300) by sh = floor(s h 72 / 300) points, placed at tx = (576 - sw) / 2,
// ty = (756 - sh) / 2; the bounding box is that drawn box.  Header lines end
// with CR LF and are written up to their last non-blank character; the image
// data follow as lines of at most 80 upper-case hex digits; the file ends with
// "showpage" (it does not stop the interpreter, so other documents can
// include it).
//
// BMP: a 54-byte header, 4N bytes of colour table (blue, green, red, 0), and
// the rows bottom row first, each padded with zero bytes to a multiple of 4.
// A picture ended before all its rows were written (a break) is still a valid
// file: BMP_END sets the height and the sizes to the whole rows written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "os/file.h"
#include "support/text.h"

namespace drav {

// ---- EPS --------------------------------------------------------------------------------

// Bits per sample of the grey EPS: 1, 2, 4 or 8.  Returns 0, or -1 for any
// other value (the depth is kept).
std::int32_t PST_SET_DEPTH(std::int32_t bits);
// Make the output (made new, else opened as it is) and write the header of a
// grey image of w x h samples at the depth set.  Returns the handle; a
// failed open gives a negative handle, a failed write the open handle; the
// status is the Windows error of the file routines (BIN_OPEN, BIN_WRITE),
// whose failure names the file in the detail text.
FileHandle PST_BEGIN_GREY(TextIn name, std::int32_t w, std::int32_t h, StatusCode& status);
// The same for an indexed-colour image with colours 0 .. highest (components
// 0-255; entries beyond the arrays are 0) at bits per pixel.
FileHandle PST_BEGIN_COLOR(TextIn name, std::int32_t w, std::int32_t h,
                           std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                           std::span<const std::int32_t> blue, std::int32_t bits,
                           std::int32_t highest, StatusCode& status);
// count bytes (held to the buffer) as hex lines of 40 bytes; a count of 0
// writes one empty line.  The grey form writes each byte inverted (255 -
// value, so that set bits print black), the colour form unchanged.  Status 0
// or the write's error.
void PST_WRITE_GREY(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                    StatusCode& status);
void PST_WRITE_COLOR(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                     StatusCode& status);
// Complete a picture that ended early (a break) with blank rows - white, or
// the brightest colour of the table - so that the interpreter does not read
// the trailer as image data; then "showpage" and close.  Status: a failed
// write's error, else the close's.
void PST_END(FileHandle handle, StatusCode& status);

// ---- BMP ----------------------------------------------------------------------------------

// Make a BMP of width x height with colours 0 .. highest at bits per pixel
// (4 or 8).  Returns the handle; status is any failure's Windows error (a
// failed open: negative handle; a failed header write: the open handle).
FileHandle BMP_BEGIN(TextIn name, std::int32_t width, std::int32_t height,
                     std::span<const std::int32_t> red, std::span<const std::int32_t> green,
                     std::span<const std::int32_t> blue, std::int32_t bits,
                     std::int32_t highest, StatusCode& status);
// Write count bytes (held to the buffer), then zero bytes up to the next
// multiple of 4.  Status 0 or the write's error.
void BMP_WRITE_ROW(FileHandle handle, std::span<const std::uint8_t> bytes, std::int32_t count,
                   StatusCode& status);
// Fix the height of a picture that ended early, and close.  Status: the
// first failure, else the close's.
void BMP_END(FileHandle handle, StatusCode& status);

// ---- The print command to a port ------------------------------------------------------

// Send the print command to a device on a parallel ("lpt...") or serial
// ("com...") port, as the name is typed or as it translates; a mode outside
// 0-9 becomes 1 (also in the caller's variable).  Parallel: ESC "A", ESC
// "R", ESC "N" mode, ESC "M", ESC "P".  Serial: five packets STX, length
// (two bytes, high first), its one's complement, payload, ETX with the
// payloads 1 139 35; 1 133 32; 1 129 mode; 1 131 24; 1 128.  The port is only
// opened, never made.  Waits 5 seconds in every case, so that the device can
// act.  Returns 1 when the name is no such port, else the open's Windows
// error, the write's, or the close's.
StatusCode PRINT_OPEN_OUTPUT(TextIn name, std::int32_t& mode);
// Is name such a port: does a form of it (picture::any_form) begin with
// "lpt" or "com", in any case?
bool print_names_port(TextIn name);

// ---- Packing -----------------------------------------------------------------------------

// The packing routines read n pixels (bytes 0-255; n held to the input) and
// may write over their input (the output may be the input buffer).  Bytes
// that do not fit the output are not stored.

// One bit per pixel, first pixel in the most significant bit: 1 when d = v -
// level, scaled by the shift (right by shift bits when positive, left by
// -shift when negative), is above 0.  Only whole groups of 8 are stored.
void PACK_1BIT(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::int32_t shift,
               std::int32_t level, std::int32_t n);
// 2 x 2 cells: the level L = floor(4 v / threshold) gives two bits in each of
// the two output rows (0: 00/00, 1: 01/00, 2: 10/01, 3: 10/11, 4 and more:
// 11/11); four pixels to a byte.  Only whole groups of 4 are stored.
void PACK_2BIT(std::span<const std::uint8_t> in, std::span<std::uint8_t> first_row,
               std::span<std::uint8_t> second_row, std::int32_t threshold, std::int32_t n);
// Four bits per pixel, min(15, floor(15 v / threshold)), first pixel in the
// high half.  A last odd pixel is not stored.
void PACK_4BIT(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::int32_t threshold, std::int32_t n);
// A threshold below 1 counts as 1.

// EPS depth 1, no BMP output open (tests).
void eps_bmp_reset();

}  // namespace drav
