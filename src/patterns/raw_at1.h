// VESTRAL-AT V1 files ("RAW "): ranges only, each a range header (156 bytes
// beginning "RAW ", or 152 bytes without the magic after the first) and
// point count x 4 bytes of float32 intensities.  The first header also tells
// how many ranges follow it (offset 152).  The reader converts the headers
// field by field into RAW 1.01 records, the writer converts them back.
//
// The file layer and its statuses are those of patterns/raw_file.h.  A
// negative count, or more than 16384 points, make the file invalid (2); a
// range number below 1, or a range beyond the end of the file, is not found (4).
#pragma once

#include <cstdint>
#include <span>

#include "patterns/raw_file.h"
#include "patterns/raw_records.h"

namespace drav {

// Read range n (from 1); the records change only when the whole range was
// read and checked.  The values of intensities after the points are set to 0.
StatusCode RAW_READ_AT1(TextIn name, std::int32_t range, RawFileHeader& file_header,
                        RawRangeHeader& range_header, std::span<float> intensities);
// Write one range as a new file or, when append is not 0 and the file
// exists, as a further range (3 for a file of another layout, 5 when
// RAW_COMPARE_HEADERS refuses; the file then stays as it was).  Scan types
// 6-8 are written as 2-theta scans with a console warning.
StatusCode RAW_WRITE_AT1(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                         const RawRangeHeader& range_header, std::span<const float> intensities);

// ---- The layer below: file handle first; 0 or a status; bytes added to count. ----
FileHandle raw_open_at1(TextIn name, std::int32_t mode, StatusCode& status);
// The 156-byte range header with the magic; its further-ranges field holds
// the file header's range count minus 1.
StatusCode raw_write_at1_range_header(FileHandle handle, const RawFileHeader& file_header,
                                      const RawRangeHeader& header, std::int64_t& count);
// The file header built from the first range header (read at the current
// position, the file's start) and the file's last-write time.
StatusCode raw_read_at1_file_header(FileHandle handle, RawFileHeader& header, std::int64_t& count);
// A range header of either form; alpha1 is the file's K-alpha1.  Leaves the
// file at the range's points.
StatusCode raw_read_at1_range_header(FileHandle handle, double alpha1, RawRangeHeader& header,
                                     std::int64_t& count);
StatusCode raw_seek_at1_range(FileHandle handle, std::int32_t n, std::int64_t& count);
// Write the further-ranges count (range count - 1) at offset 152 and return
// to the end of the file.
StatusCode raw_patch_at1_range_count(FileHandle handle, std::int32_t range_count, std::int64_t& count);

}  // namespace drav
