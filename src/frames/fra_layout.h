// Frame file layouts: the sizes a header describes, with their bounds, and
// the in-place conversions between the bytes of a file and the packed image
// in memory (frames/frame_image.h).
//
// Native layout (the file starts with "FORM"; FORMAT 86):
//   byte 0                  the text header, HDRBLKS x 512 bytes (2-15 blocks)
//   HDRBLKS x 512           the pixel area, NROWS x NCOLS x NPIXELB bytes, as in
//                           memory; 2- and 4-byte values little-endian when
//                           WORDORD is 0, big-endian when it is 1
//   then                    NOVERFL overflow text records of 16 characters,
//                           then filler up to a whole block (a whole filler
//                           block when NOVERFL is 0); the filler is never read
//
// Old binary layout (first word 8 or 16, or 2^27 or 2^28 when written
// big-endian; FORMAT holds that word):
//   byte 0                  the binary header (frames/mailbox.h), 1024 bytes
//   1024                    the overflow table: M = NOVERFL rounded up to a
//                           multiple of 4 entries of 6 bytes, a 16-bit
//                           unsigned count and a 32-bit pixel index of the
//                           turned image; entries beyond NOVERFL are padding,
//                           and the entries stand in the reverse order of the
//                           table in memory
//   1024 + 6 M              the pixel area turned by 180 degrees: stored pixel
//                           (r, c) is pixel (NROWS-1-r, NCOLS-1-c) of the
//                           frame; 2-byte values in the file's byte order
//
// Every size and offset is computed in 64 bits.  Statuses are those of the
// frame file library (frames/fra_status.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kFraNativeFormat = 86;
constexpr std::int32_t kFraBlockBytes = 512;
constexpr std::int32_t kFraMinHeaderBlocks = 2;
constexpr std::int64_t kFraOldHeaderBytes = 1024;
constexpr std::int64_t kFraOldEntryBytes = 6;
// The longest row the old layout turns (bytes).
constexpr std::int64_t kFraOldRowBytes = 4096;

// True for the first word of an old binary header (8, 16, 134217728 or
// 268435456); *big_endian tells the byte order.
bool fra_is_old_layout_word(std::int32_t word, bool* big_endian = nullptr);

// The image a header describes.
struct FrameGeometry {
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    std::int32_t npixelb = 0;
    std::int32_t noverfl = 0;

    std::int64_t pixels() const { return std::int64_t{nrows} * ncols; }
    std::int64_t pixel_bytes() const { return pixels() * npixelb; }
};

// The four size items of a header as they stand, not bounded: NOVERFL, NROWS,
// NCOLS and NPIXELB in this order, a failure returning its status (g is then
// left partly filled).  For a caller that bounds the values by its own rules.
StatusCode fra_get_items(HeaderIn header, FrameGeometry& g);
// NROWS and NCOLS of a header as they stand.
StatusCode fra_get_size(HeaderIn header, std::int32_t& nrows, std::int32_t& ncols);

// Read the four size items as fra_get_items does and bound them: NOVERFL below 0 gives kFraNegativeOverflows,
// NPIXELB not 1, 2 or 4 kFraBadPixelBytes, NROWS or NCOLS outside 1..2048
// kFraArrayTooSmall.
StatusCode fra_get_geometry(HeaderIn header, FrameGeometry& g);

// One integer item of a header.
StatusCode fra_get_int(HeaderIn header, TextIn key, std::int32_t& value);
StatusCode fra_put_int(HeaderOut header, TextIn key, std::int32_t value);

// Bytes of the overflow records of a native file: 16 x NOVERFL rounded up to
// whole blocks, 0 for NOVERFL 0 (what a reader reads) or one filler block
// (what a writer writes).
std::int64_t fra_native_overflow_bytes(std::int64_t noverfl, bool writing);
// Bytes of the table of an old file: 6 x (NOVERFL rounded up to 4).
std::int64_t fra_old_table_bytes(std::int64_t noverfl);

// Reverse the order of the n pixels of npixelb bytes (1, 2 or 4) in place;
// each pixel keeps the order of its own bytes.  A whole image so reversed is
// the image turned by 180 degrees.
void fra_reverse_pixels(std::span<std::byte> pixels, std::int64_t n, std::int32_t npixelb);

// Native layout, after the pixel area and the records have been read to the
// start of data (pixel_bytes + 16 x NOVERFL bytes inside data): swap the
// pixels to this processor's order when swap is set, then turn the records
// into entries.  Status 0 or the records' (2064).
StatusCode fra_native_decode(std::span<std::byte> data, const FrameGeometry& g, bool swap);
// The text records of a native table checked before they are turned into
// entries: 0, or 2064 with what is wrong in words ("NOVERFL says 5
// overflow pixels, the file holds no table" when the records are blank or
// zero bytes, "... record 3 unreadable ("  12x  45 ...")").
StatusCode fra_overflow_records_check(std::span<const std::byte> records, std::int32_t noverfl);

// Old layout, after the table and the pixel area have been read to the start
// of array: the entries and pixels of a big-endian file are swapped, the
// image is moved to the start of the array with its table after it, in the
// order of the frame before it was turned, and the image is turned.  The
// array holds at least 16 x NOVERFL + table + pixel bytes (the caller checks
// it).  Status 0, or kFraScratchTooSmall for a row over 4096 bytes.
StatusCode fra_old_decode(std::span<std::byte> array, const FrameGeometry& g, bool big_endian);

// Old layout for writing: data holds the packed image with its NOVERFL
// entries after the pixels; it has room for the pixel bytes and the larger
// of 16 x NOVERFL and the table bytes.  Afterwards it starts with the big-endian table (padding entries
// zero) followed by the turned big-endian image: table + pixel bytes to
// write.  Counts above 65535 are stored as 65535 and negative counts as 0;
// clipped receives how many counts were above 65535.  Status 0;
// kFraScratchTooSmall for a row over 4096 bytes, kFraCompressedTooSmall
// when data has not the room (data unchanged).
StatusCode fra_old_encode(std::span<std::byte> data, const FrameGeometry& g,
                          std::int32_t& clipped);

}  // namespace drav
