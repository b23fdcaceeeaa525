// TRACEO plot-text files: blocks of "!@!" directive lines followed by "x y"
// data lines, one block per range.  The writer writes one block (lines ended
// by CR LF); the reader scans the header lines of a block into RAW 1.01
// records and reads its data lines.
//
// Reading: a line ends at a line feed, carriage returns are dropped, at most
// 512 characters of a line are kept; a line of blanks is empty and skipped.
// A block of more than 16384 data lines, a data line without its two
// numbers (or with other characters run into one: "1.2x3"), a missing block
// (also a block number below 1) make the read fail with 2; the report of a
// damaged file says what is wrong: "N points: more than the 16384 a curve
// can hold", "line N unreadable", or "truncated at byte N" for a last line
// that does not read and has no line end.
// The file layer and its statuses are those of patterns/raw_file.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>
#include <string>

#include "patterns/raw_file.h"
#include "patterns/raw_records.h"

namespace drav {

// Write one block to a new file or, when append is not 0 and the file
// exists, at its end (3 for a file of another layout; the file then stays as
// it was).  companion: a second value per point; its column is written when
// its first value is not exactly -1.0 (an empty span writes none).  A point
// count outside 0..min(16384, intensities.size()) gives 2.
StatusCode RAW_WRITE_TRACEO(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                            const RawRangeHeader& range_header, const RawSupplementRecord& supplement,
                            std::span<const float> intensities, std::span<const float> companion);
// Read block n (from 1) into the caller's records; they change only when the
// block was read whole.  The values of intensities after the points are set to 0.
StatusCode RAW_READ_TRACEO(TextIn name, std::int32_t range, RawFileHeader& file_header,
                           RawRangeHeader& range_header, std::span<float> intensities);

// ---- The layer below: file handle first; bytes added to count. ----
FileHandle traceo_open(TextIn name, std::int32_t mode, StatusCode& status);
// Move to the end of the file: 0 or the error.
StatusCode raw_seek_end(FileHandle handle);
// The header lines of a block, added to text (CR LF line ends).
void traceo_header_text(std::string& text, const RawFileHeader& file_header,
                        const RawRangeHeader& range_header, const RawSupplementRecord& supplement);
// The data lines of a block (point count of the range header), added to
// text: 0, or invalid format for a count the intensities do not hold.
StatusCode traceo_points_text(std::string& text, const RawFileHeader& file_header,
                              const RawRangeHeader& range_header,
                              std::span<const float> intensities, std::span<const float> companion);
// Scan the block at the current position: 0, -1 at the end of the file (no
// block there), or a status (2 for more than 16384 data lines, or the error
// of a read).  At the file's start the file header is built too, with the
// number of blocks as its range count.  Leaves the file at the block's first
// data line; the range header's point count is the block's.
// The x of a data line: its value, its decimals as written, the line's
// offset, and whether it read as a number.
struct TraceoX {
    double x = 0.0;
    int decimals = 0;
    std::int64_t at = 0;
    bool read = false;
};
// With xs, the x of every data line of the block go there too.
StatusCode traceo_read_header(FileHandle handle, RawFileHeader& file_header,
                              RawRangeHeader& range_header, std::int64_t& count,
                              std::vector<TraceoX>* xs = nullptr);
// A block holds a start and a step: 0 when each spacing of its x (in the
// order read) is that of its first two within what their written decimals
// leave open, and the range header's step becomes the spacing over the whole
// block; else the invalid-format status with words naming the line where
// the spacing breaks (or an x repeats).  The handle is used to count lines.
StatusCode traceo_even_step(FileHandle handle, const std::vector<TraceoX>& xs, RawRangeHeader& range_header);
// Read n data lines at the current position: 0; -1 when a line is not a data
// line or holds no x and intensity (or the file ends first); or the error
// of a read.  n must not exceed intensities.size().
StatusCode traceo_read_points(FileHandle handle, std::int32_t n, std::span<float> intensities,
                              std::int64_t& count);

}  // namespace drav
