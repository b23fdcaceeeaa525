// Frame files, the write side: packing the frame in memory (4-byte pixels)
// into 1 or 2 bytes per pixel with an overflow table, and writing a frame in
// the native or the old binary layout (frames/fra_layout.h).
//
// Packing chooses the narrowest form that holds the frame: 1 byte per pixel
// while at most L pixels need an overflow entry (a count of 255 or more),
// else 2 bytes while at most L pixels have 65535 or more, else 2 bytes with
// every count shifted right by k bits (LINEAR records the slope 2^k).  L is
// 4096, or 512 when the logical name TEKO$512MAXOVF reads as a number whose
// nearest integer is not 0.  A frame with negative counts is written in
// 4-byte pixels, which hold signed counts (in the native layout; FRA_PACK
// only when the output array holds them); otherwise negative counts are
// stored as 0.  A count of
// 10^9 or more, which no overflow record holds, makes the native layout
// scale.  The old layout is never scaled: it keeps at most L entries and
// its 16-bit counts hold at most 65535.
//
// Arrays are byte spans whose size is their capacity.  Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "support/text.h"

namespace drav {

// The overflow limit L of the next packing.
std::int32_t fra_overflow_limit();

// The shift k of the scaled packing for the largest count (single-precision
// rule: 1 below 65536; counts of 65536 to 65540 give 0).
std::int32_t fra_scale_shift(std::int32_t maximum);

// Pack the 4-byte image into output and set NPIXELB, NOVERFL, LINEAR,
// MAXIMUM and MAXXY (x = column, y = NROWS - 1 - row of the first pixel
// holding the maximum) in the header.  Counts that neither the byte nor the
// word table holds are written in 4-byte pixels when output has 4n bytes,
// else scaled words; old_layout nonzero: words with the table, clipped.  An
// image whose NPIXELB is already 1 or 2 is left alone.  Statuses:
// kFraCompressedTooSmall when output has not n + 16 L bytes (2n + 16 L for 2
// bytes per pixel), kFraArrayTooSmall when image does not hold the 4-byte
// pixels; the header's.
void FRA_PACK(std::span<const std::byte> image, HeaderOut header, std::span<std::byte> output,
              std::int32_t old_layout, StatusCode& status);

// Write the frame to a file opened by FRA_OPEN with mode "NEW": the native
// layout when old_layout is 0, else the old binary layout (square frames of
// 512 to 2048 pixels a side; others give kFraSizeMismatch).  A 4-byte image
// is packed into output first; a 1- or 2-byte image is written as it is,
// with its table after the pixels, and left intact.  The image, NPIXELB and
// LINEAR are unchanged afterwards; NOVERFL, MAXIMUM, MAXXY, CREATED and, in
// the native layout, FORMAT 86, WORDORD 0 and LONGORD 0 describe the file
// written.  Old layout: a count above 65535 is stored as 65535 and a log
// line says how many were.  The file is left open.
void FRA_WRITE(std::int32_t handle, std::span<std::byte> image, HeaderOut header,
               std::span<std::byte> output, std::int32_t old_layout, StatusCode& status);

// BLK_WRITE of the file: count bytes of buffer at block (1-based; 0 the
// current position); the last block is completed with zero bytes.
void FRA_WRITE_BLOCKS(std::int32_t handle, std::span<const std::byte> buffer, std::int32_t block,
                      std::int32_t count, StatusCode& status);

}  // namespace drav
