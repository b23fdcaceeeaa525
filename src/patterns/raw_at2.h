// VESTRAL-AT V2 files ("RAW2"): a packed little-endian layout of a 256-byte
// file header and ranges, each a range header of its own header length (60
// bytes and tagged extension records) and point count x 4 bytes of float32
// intensities.  The reader converts the headers field by field into RAW 1.01
// records, the writer converts them back.
//
// The file layer and its statuses are those of patterns/raw_file.h.  Every
// count read from a file is checked before use: a header length below 60, an
// extension record reaching beyond its header, a negative count, or more than
// 16384 points make the file invalid (2); a range number below 1, or a range
// beyond the end of the file, is not found (4).
//
// A few conversions are shared with the V1 layout (patterns/raw_at1.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "patterns/raw_file.h"
#include "patterns/raw_records.h"

namespace drav {

// Read range n (from 1) into the caller's records; they change only when the
// whole range was read and checked.  The values of intensities after the
// range's points are set to 0.
StatusCode RAW_READ_AT2(TextIn name, std::int32_t range, RawFileHeader& file_header,
                        RawRangeHeader& range_header, std::span<float> intensities);
// Write one range as a new file or, when append is not 0 and the file
// exists, as a further range (3 for a file of another layout, 5 when
// RAW_COMPARE_HEADERS refuses its converted header; the file then stays as
// it was).  A point count outside 0..min(16384, intensities.size()) gives 2.
StatusCode RAW_WRITE_AT2(TextIn name, std::int32_t append, const RawFileHeader& file_header,
                         const RawRangeHeader& range_header, std::span<const float> intensities);

// ---- The layer below: file handle first; each returns 0 or a status and
// adds the bytes it transferred to count. ----
FileHandle raw_open_at2(TextIn name, std::int32_t mode, StatusCode& status);
StatusCode raw_write_at2_file_header(FileHandle handle, const RawFileHeader& header,
                                     std::int64_t& count);
// The range header and its extension records (1, 2, 6 as present).  Scan
// types without a code are written as 2-theta scans with a console warning.
StatusCode raw_write_at2_range_header(FileHandle handle, const RawRangeHeader& header,
                                      std::int64_t& count);
StatusCode raw_read_at2_file_header(FileHandle handle, RawFileHeader& header, std::int64_t& count);
// alpha1: the file's K-alpha1, the range's wavelength.  Leaves the file at
// the range's points.
StatusCode raw_read_at2_range_header(FileHandle handle, double alpha1, RawRangeHeader& header,
                                     std::int64_t& count);
StatusCode raw_seek_at2_range(FileHandle handle, std::int32_t n, std::int64_t& count);
// Write the range count at offset 4 and return to the end of the file.
StatusCode raw_patch_at2_range_count(FileHandle handle, std::int32_t range_count,
                                     std::int64_t& count);
// The slit code of a slit kind and width, and back.
std::int16_t raw_at2_slit_code(std::string_view kind, double width);
void raw_at2_slit_from_code(std::int16_t code, double& width, std::string& kind);

// ---- Conversions shared with the V1 layout. ----

// An unknown start (9999.0) as the older layouts write it (-1000000.0), and back.
float raw_at_start_out(double start);
double raw_at_start_in(float start);
// A double as float32; values beyond its range become infinite.
float raw_at_f32(double value);
// A value truncated toward zero and clamped into an int16 (NaN gives 0).
std::int16_t raw_at_int16(double value);
// The text of a header text field of field_size bytes (as read back from
// its ASCII form, raw_records.h), blank-padded to size bytes: what
// set_text writes into an older layout's field of that size.
std::string raw_at_blanked(const RawFileHeader& header, std::size_t offset, std::size_t field_size,
                           std::size_t size);
// A text field of a file up to its last non-blank (zero bytes count as blanks).
std::string raw_at_trimmed(std::string_view field);
// Monochromator flag 1 when K-alpha2 is 0, else 0; the codes an older layout
// gives: instrument as given, stage, reserved and detector system 0; file
// status 1; unit "A".
void raw_at_common_codes(RawFileHeader& header, std::int32_t instrument);

// The routines of one of the two layouts, and their reading and writing of
// a range (RAW_READ_AT2/AT1, RAW_WRITE_AT2/AT1).
struct RawAtLayout {
    RawMagics magics;
    StatusCode (*read_file_header)(FileHandle, RawFileHeader&, std::int64_t&);
    StatusCode (*seek_range)(FileHandle, std::int32_t, std::int64_t&);
    StatusCode (*read_range_header)(FileHandle, double, RawRangeHeader&, std::int64_t&);
    // nullptr: the layout has no file header of its own.
    StatusCode (*write_file_header)(FileHandle, const RawFileHeader&, std::int64_t&);
    StatusCode (*write_range_header)(FileHandle, const RawFileHeader&, const RawRangeHeader&,
                                     std::int64_t&);
    StatusCode (*patch_range_count)(FileHandle, std::int32_t, std::int64_t&);
    RawWalk walk;
};
StatusCode raw_at_read(const RawAtLayout& layout, TextIn name, std::int32_t range,
                       RawFileHeader& file_header, RawRangeHeader& range_header,
                       std::span<float> intensities);
StatusCode raw_at_write(const RawAtLayout& layout, TextIn name, std::int32_t append,
                        const RawFileHeader& file_header, const RawRangeHeader& range_header,
                        std::span<const float> intensities);

}  // namespace drav
