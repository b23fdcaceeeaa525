// Frame files, the read side: opening a frame file (its layout recognised from
// its first bytes), opening a frame named through the frame index file,
// reading the pixel area and the overflow table into a packed image, and
// widening a packed image into 4-byte pixels.  The layouts are described in
// frames/fra_layout.h, the packed image in frames/frame_image.h.
//
// Calling order: FRA_OPEN or FRA_OPEN_REF with mode "OLD", FRA_READ_IMAGE,
// FRA_CLOSE, then FRA_EXP32 for the frame in memory (header FrameHeader,
// array FrameImage, scratch a work array of 16 bytes per overflow).
//
// Arrays are byte spans whose size is their capacity.  File handles are those
// of the block I/O layer (support/blkio.h).  Statuses: facility kFacFra
// (frames/fra_status.h), the block layer's (a Windows error number, -1 for a
// short read), the header library's, and 2064 for an overflow record that
// does not read.  Sizes read from a file are bounded before use: NPIXELB not
// 1, 2 or 4 gives kFraBadPixelBytes, HDRBLKS outside 2..15
// kFraHeaderBufferSmall, NROWS or NCOLS outside 1..2048 kFraArrayTooSmall, an
// overflow index outside the image kFraBadOverflowOffset.
//
// Main thread only: the last header word and the frame index file are
// process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// What the read side keeps between calls.
struct FraReadState {
    // The first 4 bytes of the last header FRA_OPEN looked at, as a
    // little-endian integer ("FORM" after a native or a new file).
    std::int32_t last_magic = 0;
};
FraReadState& fra_read_state();
void fra_read_state_reset();

// The first 4 bytes "FORM" as FRA_LAST_MAGIC gives them.
constexpr std::int32_t kFraFormMagic = 'F' | ('O' << 8) | ('R' << 16) | ('M' << 24);

// Open a frame file.  mode is a status word of the block layer ("OLD", "NEW",
// "UNKNOWN", "UPDATE").  With "OLD" (three characters, any case) the file's
// header is read into the header area: a native text header, or the text
// header converted from an old binary header.  With any other mode the header
// area receives a default header titled "New frame".  header's size is its
// capacity: below 1024 bytes, or below 7680 for a whole header, gives
// kFraHeaderBufferSmall.  A file starting with anything but "FORM" or an old
// layout word gives kFraUnknownFormat; one of fewer than 1024 bytes -1.  When
// a native header has fewer than 15 blocks, the rest of the header area (up
// to 7680 bytes) is blanked.  Returns the handle; on any failure no file is
// left open (the handle is then -1).
std::int32_t FRA_OPEN(TextIn name, TextIn default_spec, TextIn mode, std::span<char> header,
                      StatusCode& status);

// As FRA_OPEN; the name may also be a frame index reference: "text#n" (entry
// n of the index file named by text, "frame.fin" unless text names a file),
// "text##n" (n in base 36), or "#n" / "##n" (the index file opened by an
// earlier reference).  resolved receives the name of the file opened (80
// characters are kept).  A reference that does not read gives
// kFraIndexBadEntry.
std::int32_t FRA_OPEN_REF(TextIn name, TextIn default_spec, TextIn mode, std::span<char> header,
                          TextOut resolved, StatusCode& status);

// Close a file opened by FRA_OPEN.
void FRA_CLOSE(std::int32_t handle, StatusCode& status);

// The last header word (FraReadState::last_magic).
std::int32_t FRA_LAST_MAGIC();

// Read the pixel area and the overflow table of an opened file into array as
// a packed image, with the header FRA_OPEN returned; image_size :=
// NROWS x NCOLS x NPIXELB.  Native files are read with one transfer straight
// into place; old files are turned back and their table rebuilt (a
// big-endian old file also flips WORDORD and LONGORD in the header).
// kFraArrayTooSmall when the image with its table does not fit the array.
// The status passes through ERR_IOSTAT: a file that ends early gives 599.
void FRA_READ_IMAGE(std::int32_t handle, std::span<std::byte> array, HeaderOut header,
                    std::int32_t& image_size, StatusCode& status);

// Reverse the order of the ncols pixels (npixelb 1, 2 or 4 bytes) of a row in
// place; each pixel keeps the order of its bytes.
void FRA_REVERSE_ROW(std::span<std::byte> row, std::int32_t ncols, std::int32_t npixelb);

// Widen a packed image of 1 or 2 bytes per pixel, in place, into 4-byte pixels
// and put its overflow counts in: the array must hold 16 777 216 bytes
// (kFraArrayTooSmall), scratch 16 bytes per overflow (kFraScratchTooSmall).
// A frame whose LINEAR slope is above 1.0 or whose offset is 1.0 or more is
// scaled (pixel x slope + offset, truncated toward zero, held to the 32-bit
// range) and LINEAR becomes (1.0, 0.0); overflow counts are not scaled.
// NPIXELB := 4; NOVERFL is left alone.  A 4-byte frame is left as it is.  An
// index outside the image stops with kFraBadOverflowOffset: the array then
// holds widened pixels while the header still says 1 or 2 bytes.
void FRA_EXP32(std::span<std::byte> array, HeaderOut header, std::span<std::byte> scratch,
               StatusCode& status);

// FRA_READ_IMAGE then FRA_EXP32 (scratch as FRA_EXP32's), with the same
// results and statuses: a native file of 1- or 2-byte pixels is read a piece
// at a time and each piece widened into place as it comes, one pass over
// the pixels instead of two; other files are read, then widened.  A failed
// read (its status through ERR_IOSTAT, as FRA_READ_IMAGE's) or widening
// leaves the array's pixels undefined.
void fra_read_image_widened(std::int32_t handle, std::span<std::byte> array, HeaderOut header,
                            std::span<std::byte> scratch, std::int32_t& image_size,
                            StatusCode& status);

// The same into 2-byte pixels for a 1-byte frame (array of at least 8 388 608
// bytes): counts keep their low 16 bits.  NPIXELB above 2 or MAXIMUM above
// 65535 gives kFraExp16TooLarge; a 2-byte frame is left as it is.
void FRA_EXP16(std::span<std::byte> array, HeaderOut header, std::span<std::byte> scratch,
               StatusCode& status);

// BLK_READ of the file: count bytes from block (1-based; 0 the current
// position) into buffer.  Returns the bytes read.
std::int32_t FRA_READ_BLOCKS(std::int32_t handle, std::span<std::byte> buffer, std::int32_t block,
                             std::int32_t count, StatusCode& status);

}  // namespace drav
