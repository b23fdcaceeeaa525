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
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "patterns/raw_plus.h"
#include "patterns/raw_trace.h"
#include "raw_fuzz_curve.h"

using namespace drav;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quiet_console();
    if (const std::string dir = fuzz::seed_dir(); !dir.empty()) {
        fuzz::raw_seeds(dir, "two_ranges.raw", [](const std::string& file) {
            auto c = fuzz::small_curve(nullptr);
            c->range.set_i32(raw_range::kSupplementLength, 72);
            if (RAW_WRITE_PLUS(file, 0, c->file, c->range, c->supplement, c->points) != 0) return false;
            c->range.set_i32(raw_range::kSupplementLength, 0);
            return RAW_WRITE_PLUS(file, 1, c->file, c->range, c->supplement, c->points) == 0;
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::temp_file("input.raw"), copy = fuzz::temp_file("copy.raw");
    std::int32_t range = 0;
    if (!fuzz::raw_input(data, size, file, copy, range)) return 0;
    raw_trace_reset();
    RawTrace& t = raw_trace();
    (void)RAW_FILE_TYPE(file);
    const StatusCode read =
        RAW_READ_PLUS(file, range, t.file_header, t.range_header, t.intensities, t.supplement);
    if (read == 0) RAW_AXIS_KIND();

    auto c = fuzz::small_curve(read == 0 ? &t.file_header : nullptr);
    c->range.set_i32(raw_range::kSupplementLength, 72);
    (void)RAW_WRITE_PLUS(copy, 1, c->file, c->range, c->supplement, c->points);
    return 0;
}
