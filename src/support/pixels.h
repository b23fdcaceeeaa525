// Byte and pixel array conversions.
//
// Frames live in memory as 32-bit counts and in files as 1, 2 or 4 bytes per
// pixel with an overflow table, in either byte order.  These routines move
// and convert the raw bytes on those paths.
//
// Buffers are untyped byte arrays passed by address; counts, offsets, sizes
// and shifts are 32-bit signed integers.  Offsets are 0-based byte offsets.
// Multi-byte values are in the host's little-endian order unless a routine
// swaps them.  A count of 0 or less does nothing (the packers then return
// maximum 0, index 0 and overflow count 0).  The caller guarantees that every
// buffer holds the bytes a call touches.
//
// Elements are read and written through byte copies, so any buffer (a byte
// array, an int32 frame, a packed image) may be passed without casts.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// An overflow entry of a packed image: a 16-byte slot whose first 32-bit word
// is the full count and whose second 32-bit word is the 0-based pixel index;
// the other 8 bytes belong to the frame library and are left untouched.
constexpr int kOverflowEntryBytes = 16;
constexpr std::uint8_t kPack8Marker = 255;
constexpr std::uint16_t kPack16Marker = 65535;

// ---- Byte copies and fills ----------------------------------------------------

// Copy count bytes; the areas may overlap (the result is as if copied through
// a temporary).
void BYTE_COPY(void* destination, const void* source, int count);
// Set count bytes to the low byte of value.
void BYTE_FILL(void* buffer, int value, int count);
// BYTE_COPY of count bytes from source + source_offset to
// destination + destination_offset.
void BYTE_COPY_OFFSET(const void* source, int source_offset, void* destination,
                      int destination_offset, int count);
// BYTE_COPY of item_size * item_count bytes between the offset positions.
void BYTE_COPY_ITEMS(const void* source, int source_offset, void* destination,
                     int destination_offset, int item_size, int item_count);
void BYTE_COPY_ITEMS_ALT(const void* source, int source_offset, void* destination,
                         int destination_offset, int item_size, int item_count);
// Copy item by item, reversing the bytes inside each item: byte j of item k of
// the source becomes byte item_size - 1 - j of item k of the destination.
// Source and destination may be the same area (an in-place swap).
void BYTE_COPY_ITEMS_SWAPPED(const void* source, int source_offset, void* destination,
                             int destination_offset, int item_size, int item_count);
void BYTE_COPY_ITEMS_SWAPPED_ALT(const void* source, int source_offset, void* destination,
                                 int destination_offset, int item_size, int item_count);
// Copy min(source_length, destination_length) bytes forwards (byte 0 first),
// then set the rest of the destination to zero bytes.
void BYTE_COPY_FILL(const void* source, int source_length, void* destination,
                    int destination_length);
// The byte read as unsigned, 0 to 255.
int BYTE_UNSIGNED(char byte);
// Copy the first count characters of text into bytes.  When count exceeds the
// text's declared length the text reads as blank beyond its end (blanks are
// written there).  No NUL is added.
void STR_TO_BYTES(TextIn text, void* bytes, int count);
// Copy count bytes into the start of text (never beyond its end); the rest of
// the text is not touched.
void STR_FROM_BYTES(const void* bytes, TextOut text, int count);

// ---- Pixel arrays (in place unless an output is named) ---------------------------

// Swap the two bytes of each of n 16-bit words.
void PIX_SWAP16(void* array, int n);
// Reverse the four bytes of each of n 32-bit words.
void PIX_SWAP32(void* array, int n);

// Widen n unsigned values at the start of the array to n wider integers in the
// same array (which must have room for n wide elements).  Runs from the last
// element down, so no narrow value is overwritten before it is read.
void PIX_BYTES_TO_INT32(void* array, int n);
void PIX_UINT16_TO_INT32(void* array, int n);
void PIX_BYTES_TO_INT16(void* array, int n);

// Pack n 32-bit counts into bytes (PIX_PACK8_OVERFLOW, marker 255) or 16-bit
// words (PIX_PACK16_OVERFLOW, marker 65535).  A count below the marker (also a
// negative one) is stored as its low byte / low 16 bits; any other count is
// stored as the marker and, while fewer than capacity entries are stored, gets
// the next overflow entry (count, pixel index) in overflow_table.
// overflow_count counts every such pixel and may exceed capacity: the caller
// treats a larger count as "does not fit".  maximum and index_of_maximum are
// the largest count and the first pixel holding it (0 and 0 when no count is
// positive).  packed may be the counts array itself (packing in place).
void PIX_PACK8_OVERFLOW(const void* counts, void* packed, int n, void* overflow_table,
                        int capacity, std::int32_t& maximum, std::int32_t& overflow_count,
                        std::int32_t& index_of_maximum);
void PIX_PACK16_OVERFLOW(const void* counts, void* packed, int n, void* overflow_table,
                         int capacity, std::int32_t& maximum, std::int32_t& overflow_count,
                         std::int32_t& index_of_maximum);

// Scale per element: v = value - offset (0 when negative); |shift| >= 32 gives
// 0; a positive shift moves v right, a negative one left by -shift bits; a
// result above the ceiling (65535 or 255) becomes the ceiling.  out may be the
// input array itself (narrowing in place).
void PIX_SCALE_INT32_TO_16(const void* counts, void* out, int shift, int offset, int n);
void PIX_SCALE_INT32_TO_8(const void* counts, void* out, int shift, int offset, int n);
void PIX_SCALE_UINT16_TO_8(const void* values, void* out, int shift, int offset, int n);

// Replace each of n bytes b by table[b] (table: 256 bytes, b read as 0..255).
void PIX_MAP_LUT(void* bytes, const void* table, int n);

// Copy n bytes from source + source_offset to destination +
// destination_offset; with a nonzero reverse flag destination byte k gets
// source byte n - 1 - k.  Overlapping areas give the same result as separate
// ones.
void PIX_COPY_ROW(const void* source, int source_offset, void* destination,
                  int destination_offset, int n, int reverse);

}  // namespace drav
