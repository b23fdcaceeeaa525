// The spot index file (*._ix) and the table listings (*._it, *._if) of a
// spatial correction.
//
// The index file holds the fiducial spots of a fiducial-plate frame with
// their hole indexes; SPATIAL /LOAD reads it back to rebuild a correction.
// The listings hold the inverse (*._it) and forward (*._if) tables for
// inspection and are never read.  All three are text files and also graph
// files: their "!@!" lines draw the spots and the grid.
//
// Spot arrays are 63 x 63 REALs indexed (i, j), i and j from 1: i counts
// holes along x, j along y, (32, 32) the centre hole; entry (i, j) is element
// (j - 1) x 63 + i - 1.  X and Y are frame coordinates (y the row as stored),
// I the spot's significance.  The files count y the other way: y(file) =
// (N - 1) - y, N the frame size.
//
// Layout (every line the writer makes ends in one blank):
//   "!" title                        the reader wants "!INDEX" in any case
//   "!DISTANCE(cm)=" F10.2           "!FLOOD=" name      "!DARK=" name
//   "!FRAMESIZE=" I5                 "!VERSION 6"        "!DETTYPE=" name
//   "!HOLESPACING(pixels)=" F10.6
//   "!@!A 0 .96 " title, "!@!V 0 0 1 .95", "!@!M+", "!@!S0", the limits
//   "!@!L-50,-50,550,550" (size below 1024), "!@!L-100,-100,1100,1100"
//   (below 2048) or "!@!L-200,-200,2200,2200" padded to 32, "!@!G0"
//   records (3F12.3, 2I5, 1X): x, y(file), value, x index, y index
//   the plot trailer: grid lines (optional) and spot markers, up to "!@!P"
//
// Versions read: no "!VERSION" line 3.0, "!VERSION 4" 4.0, "!VERSION 6" 6.0,
// whose files store hole index 32 as 13, 26 and 32 (array index = stored
// index - D + 31 with D 12, 25, 31); "!VERSION 5" (mosaic tables) is refused.
#pragma once

#include <cstdint>
#include <span>

#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kSpaSpotSide = 63;
constexpr std::int32_t kSpaSpotCount = kSpaSpotSide * kSpaSpotSide;

// Read the spot index file (completed from dflt, the calibration
// directory).  Outputs: version (3.0, 4.0 or 6.0), detector (16 characters
// kept: "QUELTAR" for version 3, "CCD" for version 4 and for version 6
// without "!DETTYPE="), the spot arrays (0 where no record), distance (cm;
// 12.0 when no positive value) and flood ("UNKNOWN" without "!FLOOD=").
// Lines are read left-justified; other "!" lines and blank lines are
// skipped; "!@!P" ends the records.  The records' y values are turned with
// the frame size read so far (512 before "!FRAMESIZE="), and the library's
// table size becomes the file's frame size (SPA_SET_TABLE_SIZE).
// Status: 0; the open's, the read's or the close's status; SPA_LIB code 1
// (first line not "!INDEX", also an empty file), 2 (hole index outside
// 1..63), 7 (no positive distance, when nothing else failed), 12
// ("!VERSION 5"); 2064 for a record without five numbers (three reals, two
// integers), a distance that is not a number, or a "!FRAMESIZE=" that is
// not a number from 1 to 4096.  Records read before a failure are kept; a
// failure leaves the table size as it was.
void SPA_READ_INDEX_FILE(TextIn file, TextIn dflt, float& version, TextOut detector,
                         std::span<float, kSpaSpotCount> x, std::span<float, kSpaSpotCount> y,
                         std::span<float, kSpaSpotCount> value, float& distance, TextOut flood,
                         StatusCode& status);

// Write an index file or a listing on the open formatted unit (a negative
// unit: nothing written, status 0).  The table size gives N and the limits.
// Records: m = n, or min(n, 56) when filter is off and the detector begins
// with "Q"; over j = 1..m, i = 1..m the line arrays' point (i, j) (element
// (j - 1) x n + i - 1) with the threshold as third column, but with filter
// on and n = 63 with value(i, j), skipping points whose value is below the
// threshold.  The grid lines follow when the x indexes written span at most
// 32; then the markers: every entry with value above the threshold.  n must
// be 1..63 with line arrays of n x n entries (else SPA_LIB code 9, nothing
// written).  Every line is written; the status is that of the first write
// that failed, else 0.
void SPA_WRITE_TABLE_FILE(std::int32_t unit, TextIn detector, TextIn title, TextIn flood,
                          TextIn dark, float distance, float hole_spacing,
                          std::span<const float, kSpaSpotCount> marker_x,
                          std::span<const float, kSpaSpotCount> marker_y,
                          std::span<const float, kSpaSpotCount> value, float threshold,
                          std::span<const float> line_x, std::span<const float> line_y,
                          std::int32_t n, bool filter, StatusCode& status);

}  // namespace drav
