// Fuzz target: a VESTRAL-AT V1 1-D file of any bytes, told apart
// (RAW_FILE_TYPE), a range read into the curve in memory (RAW_READ_AT1,
// then RAW_AXIS_KIND), and a small curve appended to a copy of it
// (RAW_WRITE_AT1).  The first byte is the range number, the file follows.
// Seeds (DRAV_FUZZ_SEEDS): a two-range file written by the writer.
// fuzz-max-len: 140000
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "patterns/raw_at1.h"
#include "patterns/raw_trace.h"
#include "raw_fuzz_curve.h"

using namespace drav;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quiet_console();
    if (const std::string dir = fuzz::seed_dir(); !dir.empty()) {
        fuzz::raw_seeds(dir, "two_ranges.at1", [](const std::string& file) {
            auto c = fuzz::small_curve(nullptr);
            return RAW_WRITE_AT1(file, 0, c->file, c->range, c->points) == 0 &&
                   RAW_WRITE_AT1(file, 1, c->file, c->range, c->points) == 0;
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::temp_file("input.at1"), copy = fuzz::temp_file("copy.at1");
    std::int32_t range = 0;
    if (!fuzz::raw_input(data, size, file, copy, range)) return 0;
    raw_trace_reset();
    RawTrace& t = raw_trace();
    (void)RAW_FILE_TYPE(file);
    const StatusCode read = RAW_READ_AT1(file, range, t.file_header, t.range_header, t.intensities);
    if (read == 0) RAW_AXIS_KIND();
    auto c = fuzz::small_curve(read == 0 ? &t.file_header : nullptr);
    (void)RAW_WRITE_AT1(copy, 1, c->file, c->range, c->points);
    return 0;
}
