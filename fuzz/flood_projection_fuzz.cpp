// Fuzz target: a projection file (*._pj) of any bytes read by
// flood_read_projection_file, then written again to the null device.
//
// A read that fails must say why (a detail text).  Console lines are
// dropped.  Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a complete projection file and a short one there.
// fuzz-max-len: 400000
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corrections/flood_files.h"
#include "fuzz_files.h"
#include "support/iopen.h"
#include "support/recio.h"

namespace {

using namespace drav;

void make_seeds() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    std::string full = "!@!V0,0,1,.5\n!@!XX-Projection\n!@!YCounts\n!@!M \n";
    for (int i = 0; i < kFloodChannels; ++i) full += std::to_string(i) + " " + std::to_string(100 + i % 9) + "\n";
    full += "!@!P \n!@!N \n!@!V0,.5,1,1\n!@!XY-Projection\n!@!YCounts\n!@!M \n";
    for (int i = 0; i < kFloodChannels; ++i) full += std::to_string(i) + " " + std::to_string(90 + i % 5) + "\n";
    fuzz::write_text(dir + "/full._pj", full);
    fuzz::write_text(dir + "/short._pj", "!@!M \n0 5\n1 -7\nletters\n3,4\n-1 2\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    const std::string path = fuzz::temp_file("counts._pj");
    if (!fuzz::write_bytes(path, data, size)) return 0;
    iopen_reset();
    static std::vector<std::int32_t> counts(kFloodPairEntries);
    std::string detail;
    const std::span<std::int32_t, kFloodPairEntries> view(counts);
    const StatusCode status = flood_read_projection_file(path, "", view, detail);
    if (status == 0) {
        std::string full;
        (void)flood_write_projection_file("NUL", "", view, full);
    } else if (detail.empty()) {
        std::abort();
    }
    iopen_reset();
    rio_reset();
    return 0;
}
