// The text files of the flood-field correction: the multiwire table file
// (*._fl) and the projection file (*._pj).  Both are also graph files: their
// "!@!" lines draw the two tables (projections) as two panels.
//
// Table file: line 1 "!", the x offset, y offset, magnification and size
// (I6 each) and " -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE"; the X
// block "!@!V0,0,1,.5", "!@!XX-Nominal", "!@!YX-Cor", "!@!M " and 16384 lines
// "i column"; the Y block "!@!P ", "!@!N ", "!@!V0,.5,1,1", "!@!XY-Nominal",
// "!@!YY-Cor", "!@!M " and 16384 lines "i row".
// Projection file: "!@!V0,0,1,.5", "!@!XX-Projection", "!@!YCounts", "!@!M "
// and 16384 lines "i count of X channel i"; "!@!P ", "!@!N ", "!@!V0,.5,1,1",
// "!@!XY-Projection", "!@!YCounts", "!@!M " and 16384 lines "i count of Y
// channel 16383 - i".
//
// Readers take each block as 16384 accepted lines: lines beginning with "!"
// and lines that do not begin with two integers (blank-, tab- or
// comma-separated) are skipped.  Writers write a temporary beside the target
// and rename it over the target only after a complete write and close.
//
// Main thread only (numbered units).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/text.h"

namespace drav {

constexpr std::int32_t kFloodChannels = 16384;
// X and Y projections (or tables) one after the other.
constexpr std::size_t kFloodPairEntries = 2 * kFloodChannels;

// What a table file holds.  pixels: the X table (columns) then the Y table
// (rows), pixel numbers held to 0..size - 1.
struct FloodTableFile {
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    std::int32_t magnification = 1;
    std::int32_t size = 512;
    std::vector<std::int32_t> pixels = std::vector<std::int32_t>(kFloodPairEntries);
};

// Which detector's flood table a file holds, from its first bytes: the
// CCD's is a frame file ("FORM"), the multiwire detector's a text whose
// first line is "!" and its offsets and magnification; unknown for
// anything else or a file that does not open.
enum class FloodTableKind { unknown, multiwire, ccd };
FloodTableKind flood_table_kind(TextIn file, TextIn dflt);
// "FILE is a flood table of another detector kind (CCD)", FILE the whole
// name completed from dflt.
std::string flood_other_kind(TextIn file, TextIn dflt, FloodTableKind kind);

// Read a table file (completed from dflt) for a configuration of frame size
// configured.  SIZE of the first line counts as 1024 when it is 1024 or
// more, else 512 (also when absent: three values).  Entries the file does not
// give keep the linear map's pixel (i x size / 16384).  Statuses, with
// detail set: the open's (detail the file name); -1 "CONFIGURE frame size
// doesn't match flood table size" (checked first); -1 "Error in X,Y,MAG on
// first line of " + file (fewer than three values, an offset outside
// 0..16383, magnification outside 1..32); -1 FILE ": error in table file at
// line " + the line's number in the file + " (index I outside 0..16383)";
// 599 (detail the file name) when the file ends early.  The file is closed
// in every case.
StatusCode flood_read_table_file(TextIn file, TextIn dflt, std::int32_t configured,
                                 FloodTableFile& table, std::string& detail);

// Write a table file; full_name receives the completed name.  The pixels are
// written as given.
StatusCode flood_write_table_file(TextIn file, TextIn dflt, const FloodTableFile& table,
                                  std::string& full_name);

// Read a projection file into counts (X channels, then Y channels; the Y
// lines turned back into channel order).  Statuses as the table reader's
// (the first line is an ordinary line here).
StatusCode flood_read_projection_file(TextIn file, TextIn dflt,
                                      std::span<std::int32_t, kFloodPairEntries> counts,
                                      std::string& detail);

// Write a projection file from counts (X then Y in channel order).
StatusCode flood_write_projection_file(TextIn file, TextIn dflt,
                                       std::span<const std::int32_t, kFloodPairEntries> counts,
                                       std::string& full_name);

// The linear map's pixel of channel i for frames of size pixels.
inline std::int32_t flood_linear_pixel(std::int32_t i, std::int32_t size) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(i) * size / kFloodChannels);
}

}  // namespace drav
