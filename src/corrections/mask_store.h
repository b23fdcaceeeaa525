// The active pixel mask of the frame in memory: one byte per pixel (bit 0
// set = inactive), at most 4 194 304 pixels, with its width and height; and
// per display slot the name of the mask applied to the frame shown there.
//
// The packed form of files and buffers: pixel i (i = x + y nx) is bit
// (i mod 8), least significant first, of byte i / 8.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kMaskCapacity = 4194304;  // 2048 x 2048 pixels
constexpr std::uint8_t kMaskInactive = 255;
constexpr std::uint8_t kMaskActive = 0;

// Plain values without initialisers: the process-wide mask is made of pages
// the system hands out as zero (support/huge_buffer.h), untouched until used.
struct ActivePixelMask {
    std::int32_t nx;                                // width; the frame's NCOLS when in use
    std::int32_t ny;                                // height; 0 after a size beyond the capacity
    std::array<std::uint8_t, kMaskCapacity> bytes;  // index x + y nx
    // Taken from a process-wide count at every change of the mask (edit,
    // load, create, clear), so equal numbers mean equal masks, also after a
    // copy is put back.  A load or create that leaves size and bytes as they
    // were keeps it: the integrations load the frame's mask every time.
    std::uint64_t change_count;
};
const ActivePixelMask& active_pixel_mask();
// The mask for writing: counts a change first.
ActivePixelMask& active_pixel_mask_edit();
// Size 0 x 0, every byte 0 (tests).
void active_pixel_mask_reset();
// True when the mask in memory marks any pixel inactive.
bool mask_has_inactive_pixels();

// Per display slot 1..5 (index slot - 1) the name of the mask applied to the
// frame shown there: a file's name and extension, "$NULL" none, "$MASK" the
// mask made in memory.  Blank at the start: no slot has a mask yet.
struct SlotMaskNames {
    std::array<FixedText<80>, 5> names{};
};
SlotMaskNames& slot_mask_names();
void slot_mask_names_reset();
// The entry of a display slot, clamped to 1..5.
FixedText<80>& slot_mask_name(std::int32_t slot);

// The pixel count nx x ny in 64 bits, 0 for a negative size.
std::int64_t msk_pixel_count(std::int32_t nx, std::int32_t ny);

// Set the size and make the first min(nx ny, capacity) pixels active.
// Returns 0, or 1 when nx ny exceeds the capacity (ny is then set to 0).
StatusCode MSK_CREATE(std::int32_t nx, std::int32_t ny);
// The same, filling the pixels with 255 or 0 from the packed bits; a pixel
// whose byte lies beyond packed is active.
StatusCode MSK_FROM_BITS(std::int32_t nx, std::int32_t ny, std::span<const std::uint8_t> packed);
// The same from bytes, copied as they are (bytes beyond the array: 0).
StatusCode MSK_FROM_BYTES(std::int32_t nx, std::int32_t ny, std::span<const std::uint8_t> bytes);
// Pack the mask (bit = bit 0 of each byte) into packed: ceil(nx ny / 8)
// bytes, as many as packed holds.  nx and ny receive the size.
void MSK_TO_BITS(std::int32_t& nx, std::int32_t& ny, std::span<std::uint8_t> packed);
// Copy the nx ny bytes (as many as out holds); nx and ny receive the size.
void MSK_COPY_OUT(std::int32_t& nx, std::int32_t& ny, std::span<std::uint8_t> out);
// Bit 0 of byte (x, y): non-zero = inactive.  Outside the mask: 1.
std::int32_t MSK_TEST_PIXEL(std::int32_t x, std::int32_t y);
// Byte (x, y) = 255 (inactive) or 0 (active); nothing outside the mask.
void MSK_SET_PIXEL(std::int32_t x, std::int32_t y);
void MSK_CLEAR_PIXEL(std::int32_t x, std::int32_t y);

// The packing kernels on explicit arrays: bits of pixels 0..n-1 into packed
// (as many whole or partial bytes as it holds), and back (pixels whose byte
// lies beyond packed become 0).
void msk_pack_bits(std::span<const std::uint8_t> bytes, std::int64_t n,
                   std::span<std::uint8_t> packed);
void msk_unpack_bits(std::span<const std::uint8_t> packed, std::int64_t n,
                     std::span<std::uint8_t> bytes);

}  // namespace drav
