// Fuzz target: a RAW 1-D file of any bytes, told apart (RAW_FILE_TYPE), read
// into the curve in memory the way a load reads one (RAW_READ_PLUS, then
// RAW_AXIS_KIND), and extended: a small curve appended to a copy of it
// (RAW_WRITE_PLUS), which reads the copy's header and walks its ranges.
//
// The input: the first byte is the range number to read, the file follows.
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a two-range file there as a seed.
// fuzz-max-len: 140000
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_files.h"
#include "patterns/raw_plus.h"
#include "patterns/raw_trace.h"

namespace {

using namespace drav;

// A small curve of three points whose headers a file may accept.
struct SmallCurve {
    RawFileHeader file;
    RawRangeHeader range;
    RawSupplementRecord supplement;
    std::array<float, 3> points{1.0F, 4.0F, 2.0F};
};

std::unique_ptr<SmallCurve> small_curve(const RawFileHeader* like) {
    auto c = std::make_unique<SmallCurve>();
    if (like != nullptr) {
        c->file = *like;
    } else {
        raw_init_file_header(c->file);
    }
    raw_init_range_header(c->range);
    c->range.set_i32(raw_range::kPointCount, 3);
    c->range.set_i32(raw_range::kScanType, 2);
    c->range.set_f64(raw_range::kTwoThetaStart, 10.0);
    c->range.set_i32(raw_range::kSupplementLength, 72);
    c->supplement.set_i32(raw_supp::kType, raw_supp::kRecordType);
    return c;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void make_seeds(const std::string& dir) {
    const std::string file = fuzz::temp_file("seed.raw");
    auto c = small_curve(nullptr);
    c->file.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Cu");
    if (RAW_WRITE_PLUS(file, 0, c->file, c->range, c->supplement, c->points) != 0) return;
    c->range.set_i32(raw_range::kSupplementLength, 0);
    if (RAW_WRITE_PLUS(file, 1, c->file, c->range, c->supplement, c->points) != 0) return;
    const std::string bytes = read_file(file);
    for (const char range : {'\x01', '\x02'})
        fuzz::write_bytes(dir + "/two_ranges_" + std::to_string(range) + ".raw",
                          (std::string(1, range) + bytes).data(), bytes.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quiet_console();
    if (const std::string dir = fuzz::seed_dir(); !dir.empty()) make_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    const std::string file = fuzz::temp_file("input.raw");
    const std::string copy = fuzz::temp_file("copy.raw");
    if (!fuzz::write_bytes(file, data + 1, size - 1) || !fuzz::write_bytes(copy, data + 1, size - 1))
        return 0;

    raw_trace_reset();
    RawTrace& t = raw_trace();
    (void)RAW_FILE_TYPE(file);
    const std::int32_t range = static_cast<std::int8_t>(data[0]);
    const StatusCode read =
        RAW_READ_PLUS(file, range, t.file_header, t.range_header, t.intensities, t.supplement);
    if (read == 0) RAW_AXIS_KIND();

    auto c = small_curve(read == 0 ? &t.file_header : nullptr);
    (void)RAW_WRITE_PLUS(copy, 1, c->file, c->range, c->supplement, c->points);
    return 0;
}
