// The frame in memory and the overflow table of packed images.
//
// FrameImage holds the pixel counts of the frame in memory: up to 2048 x 2048
// pixels, row-major from row 0, pixel (r, c) at index r x NCOLS + c, in the
// width FrameHeader's NPIXELB gives.  DISPLAY leaves 1- and 2-byte frames
// packed, their overflow table right after the pixels, unless its limits
// need 4 bytes; LOAD and the corrections widen the frame to 4 bytes
// (FRA_EXP32).  Every reader of FrameImage therefore reads NPIXELB (and
// NOVERFL) and goes through fra_image_set, or widens with FRA_EXP32 first;
// routines that need 4 bytes (FRA_COMBINE, FLOOD_APPLY_FRAME) refuse a packed
// frame with kFraCombineNot32.  A widening that fails part way leaves the
// frame memory invalid (FrameMemory::frame_invalid).
//
// A packed image is NROWS x NCOLS pixels of 1 or 2 unsigned bytes followed
// directly by its overflow table: NOVERFL entries of 16 bytes, a 32-bit
// signed count, a 32-bit signed pixel index and 8 bytes no routine reads
// (kOverflowEntryBytes, support/pixels.h).  A pixel whose count does not fit
// holds the marker 255 (65535) and its full count is in the table; a pixel
// whose count equals the marker has an entry too.  The order of the table
// carries no meaning.
//
// In the native frame file the table is written as text records of 16
// characters: the count right-aligned in characters 1-9 and the pixel index
// right-aligned in characters 10-16, with leading blanks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "support/pixels.h"
#include "support/text.h"

namespace drav {

constexpr int kFrameMaxSide = 2048;
constexpr std::size_t kFrameImagePixels = 2048 * 2048;
constexpr std::size_t kFrameImageBytes = 4 * kFrameImagePixels;  // 16 777 216

// The frame in memory (pages of its own: support/huge_buffer.h).
using FrameImageBuffer = std::array<std::int32_t, kFrameImagePixels>;
extern FrameImageBuffer& FrameImage;
// FrameImage as the byte array the frame file routines take.
std::span<std::byte> frame_image_bytes();
// All pixels 0 (tests start from it).
void frame_image_reset();

// Whether the frame memory holds a complete frame.
struct FrameMemory {
    std::int32_t frame_invalid = 1;  // 0 when a complete frame is in memory
    // Set while a command that widens the frame it shows right after showing
    // it (LOAD) has it shown: a frame that is shown the same either way is
    // then read widened, in one pass.
    bool widened_when_shown = false;
    // Set by a collection and cleared when a frame is read or saved: the
    // frame in memory is data just collected, in no file yet, whatever name
    // the display slot keeps (the base of the next save's name).
    bool collected_unsaved = false;
    // With collected_unsaved: the operator stopped the collection before
    // its time or counts were reached.
    bool collected_partial = false;
    // The image area shows the frame in memory: set when the frame is drawn
    // (the display worker, a collection's live display), cleared when a
    // collection ends without drawing it.
    bool on_screen = false;
};
FrameMemory& frame_memory();

// Widen the frame memory to 4-byte counts (FRA_EXP32 through the scratch
// buffer).
StatusCode expand_frame_memory();

// One overflow entry.
struct OverflowEntry {
    std::int32_t count = 0;
    std::int32_t index = 0;
};

// Entry i of a table (its first byte at table[16 i]); the caller keeps i
// within the table.
OverflowEntry overflow_entry_get(std::span<const std::byte> table, std::size_t i);
// Write the count and the index of entry i; the other 8 bytes are left alone.
void overflow_entry_put(std::span<std::byte> table, std::size_t i, OverflowEntry entry);

// The largest count and pixel index a text record holds.
constexpr std::int32_t kOverflowTextMaxCount = 999999999;
constexpr std::int32_t kOverflowTextMaxIndex = 9999999;
// True when the entry can be written as a text record (count -99999999 ..
// 999999999, index -999999 .. 9999999).
bool overflow_entry_fits_text(OverflowEntry entry);

// Turn the first n entries of the table into text records in place, and back.
// Only the entries that lie wholly inside the table are converted.  A record
// that cannot be made (a number too wide for its field: the field is filled
// with "*") or read (anything but blanks, one sign before the digits and
// decimal digits; blanks are ignored wherever they stand) does not stop the
// loop; the status is then that of the last failure: 2063 (output
// conversion) or 2064 (input conversion).  A record that does not read keeps
// its text.
void FRA_OVERFLOWS_TO_TEXT(std::span<std::byte> table, std::int32_t n, StatusCode& status);
void FRA_OVERFLOWS_FROM_TEXT(std::span<std::byte> table, std::int32_t n, StatusCode& status);

// The record of one entry (16 characters), and the reading of one record.
// false when the entry does not fit / the record does not read (entry
// unchanged).
bool overflow_record_format(OverflowEntry entry, std::span<char, 16> record);
bool overflow_record_parse(std::span<const char, 16> record, OverflowEntry& entry);

}  // namespace drav
