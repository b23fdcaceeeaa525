// Helpers of the 1-D file fuzz targets: a small curve to append to a copy of
// the input, the input split into a range number and the file, and seeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_files.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"

namespace drav::fuzz {

// A curve of three points whose headers a file may accept.
struct SmallCurve {
    RawFileHeader file;
    RawRangeHeader range;
    RawSupplementRecord supplement;
    std::array<float, 3> points{1.0F, 4.0F, 2.0F};
    std::array<float, 3> companion{2.0F, 0.0F, -1.0F};
};

// like: the header of the file read, or nullptr.
inline std::unique_ptr<SmallCurve> small_curve(const RawFileHeader* like) {
    auto c = std::make_unique<SmallCurve>();
    if (like != nullptr) {
        c->file = *like;
    } else {
        raw_init_file_header(c->file);
        c->file.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Cu");
        c->file.set_f64(raw_file::kAlphaAverage, 1.54184);
        c->file.set_f64(raw_file::kAlpha1, 1.54056);
        c->file.set_f64(raw_file::kAlpha2, 1.54439);
        c->file.set_i32(raw_file::kRangeCount, 1);
    }
    raw_init_range_header(c->range);
    c->range.set_i32(raw_range::kPointCount, 3);
    c->range.set_i32(raw_range::kScanType, 2);
    c->range.set_f64(raw_range::kTwoThetaStart, 10.0);
    c->range.set_i32(raw_range::kVoltage, 40);
    c->range.set_f32(raw_range::kExtension1, 3.0F);
    c->range.set_f32(raw_range::kExtension5, 2.0F);
    c->supplement.set_i32(raw_supp::kType, raw_supp::kRecordType);
    return c;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seeds: the file made by `make` (which writes it to the path it is given),
// once for each of ranges 1 and 2.
template <typename Make>
void raw_seeds(const std::string& dir, const std::string& name, Make make) {
    const std::string file = temp_file(name);
    if (!make(file)) return;
    const std::string bytes = read_file(file);
    for (const char range : {'\x01', '\x02'}) {
        const std::string seed = std::string(1, range) + bytes;
        write_bytes(dir + "/" + name + "_" + std::to_string(range), seed.data(), seed.size());
    }
}

// One input: the first byte is the range number, the file follows, written
// twice (one to read, one to append to).  False when the input is empty.
inline bool raw_input(const std::uint8_t* data, std::size_t size, const std::string& file,
                      const std::string& copy, std::int32_t& range) {
    if (size < 1) return false;
    quiet_console();
    debug_level_for(size);
    range = static_cast<std::int8_t>(data[0]);
    return write_bytes(file, data + 1, size - 1) && write_bytes(copy, data + 1, size - 1);
}

}  // namespace drav::fuzz
