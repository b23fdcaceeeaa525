// Fuzz target: a plot-text 1-D file of any bytes, told apart
// (RAW_FILE_TYPE), a block read into the curve in memory (RAW_READ_TRACEO,
// then RAW_AXIS_KIND), and a small curve appended to a copy of it
// (RAW_WRITE_TRACEO).  The first byte is the block number, the file follows.
// Seeds (DRAV_FUZZ_SEEDS): a two-block file written by the writer.
// fuzz-max-len: 140000
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "patterns/raw_traceo.h"
#include "patterns/raw_trace.h"
#include "raw_fuzz_curve.h"

using namespace drav;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quiet_console();
    if (const std::string dir = fuzz::seed_dir(); !dir.empty()) {
        fuzz::raw_seeds(dir, "two_blocks.plt", [](const std::string& file) {
            auto c = fuzz::small_curve(nullptr);
            return RAW_WRITE_TRACEO(file, 0, c->file, c->range, c->supplement, c->points, c->companion) == 0 &&
                   RAW_WRITE_TRACEO(file, 1, c->file, c->range, c->supplement, c->points, c->companion) == 0;
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::temp_file("input.plt"), copy = fuzz::temp_file("copy.plt");
    std::int32_t range = 0;
    if (!fuzz::raw_input(data, size, file, copy, range)) return 0;
    raw_trace_reset();
    RawTrace& t = raw_trace();
    (void)RAW_FILE_TYPE(file);
    const StatusCode read = RAW_READ_TRACEO(file, range, t.file_header, t.range_header, t.intensities);
    if (read == 0) RAW_AXIS_KIND();
    auto c = fuzz::small_curve(read == 0 ? &t.file_header : nullptr);
    (void)RAW_WRITE_TRACEO(copy, 1, c->file, c->range, c->supplement, c->points, c->companion);
    return 0;
}
