// RAW 1.0x files: the file header, then ranges one after the other, each a
// range header (its header length, 304 bytes), a supplementary record (its
// supplementary length, 0 or 72 bytes) and point count x bytes per point of
// float32 intensities.  RAW 1.00 files ("RAW1.00") have the same layout with
// a few conventions the reader converts.
//
// The file layer and its statuses are those of patterns/raw_file.h.  Every
// count read from a file is checked before use: a point count above 16384, a
// negative count or length, or a header length below 304 make the file
// invalid (2); a range number below 1, or a range that lies beyond the end of
// the file, is not found (4).
#pragma once

#include <cstdint>
#include <span>

#include "patterns/raw_file.h"
#include "patterns/raw_records.h"

namespace drav {

// Read range n (from 1) of a RAW 1.0x file into the caller's records; the
// records change only when the whole range was read and checked.  The
// range's supplementary record comes back in supplement (zeros when it has
// none).  intensities must hold the range's points (16384 for the curve); the
// values after them are set to 0.
StatusCode RAW_READ_PLUS(TextIn name, std::int32_t range, RawFileHeader& file_header,
                         RawRangeHeader& range_header, std::span<float> intensities,
                         RawSupplementRecord& supplement);

// Write one range as a new file, or, when append is not 0 and the file
// exists, as a further range of it (3 when it is not a RAW 1.0x file, 5 when
// RAW_COMPARE_HEADERS refuses; the file then stays as it was).  The range is
// written with header length 304, supplementary length 72 when the range
// header's is 1 or more (else 0; record length 72), bytes per point 4, and
// the file header's K-alpha1 as its wavelength when its own is 0 or less.
// A point count outside 0..min(16384, intensities.size()) gives 2.
StatusCode RAW_WRITE_PLUS(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                          const RawRangeHeader& range_header,
                          const RawSupplementRecord& supplement,
                          std::span<const float> intensities);

// ---- The layer below: file handle first; each returns 0 or a status and
// adds the bytes it transferred to count. ----

// Open a RAW 1.0x file in mode 0, 1 or 2 (raw_file.h).
FileHandle raw_open_plus(TextIn name, std::int32_t mode, StatusCode& status);
// Read the 712-byte file header, converting a RAW 1.00 header.
StatusCode raw_read_plus_file_header(FileHandle handle, RawFileHeader& header,
                                     std::int64_t& count);
// True for the header of a RAW 1.00 file (its magic in any case).
bool raw_is_plus_100(const RawFileHeader& header);
// Read a range header at the current position and check its counts, skip
// the rest of a longer header, read the supplementary record (zeros when
// there is none) and stop at the points.  old_layout: convert a RAW 1.00
// range header.
StatusCode raw_read_plus_range_header(FileHandle handle, bool old_layout, RawRangeHeader& header,
                                      RawSupplementRecord& supplement, std::int64_t& count);
// Read n float32 points (n <= intensities.size(), else 2).
StatusCode raw_read_points(FileHandle handle, std::int32_t n, std::span<float> intensities,
                           std::int64_t& count);
// Read the points of copy.range (its point count) into copy.points: 2 when
// they are more than capacity (the caller's intensities) can hold.
StatusCode raw_read_range_points(FileHandle handle, RawRangeCopy& copy, std::size_t capacity,
                                 std::int64_t& count);
// Is the point count of a range to be written within 0..min(16384, size)?
bool raw_points_fit(const RawRangeHeader& range, std::size_t size);
// Position the file at range n (from 1).
StatusCode raw_seek_plus_range(FileHandle handle, std::int32_t n, std::int64_t& count);
StatusCode raw_write_plus_file_header(FileHandle handle, const RawFileHeader& header,
                                      std::int64_t& count);
StatusCode raw_write_plus_range_header(FileHandle handle, const RawRangeHeader& header,
                                       std::int64_t& count);
StatusCode raw_write_plus_supplement(FileHandle handle, const RawSupplementRecord& supplement,
                                     std::int64_t& count);
StatusCode raw_write_points(FileHandle handle, std::int32_t n, std::span<const float> intensities,
                            std::int64_t& count);
// Write the range count at offset 12 and return to the end of the file.
StatusCode raw_patch_plus_range_count(FileHandle handle, std::int32_t range_count,
                                      std::int64_t& count);

}  // namespace drav
