// Fuzz target: a colour-table file of any bytes read by IMG_READ_LUT (two
// title lines, then records of three integers read free-form through the
// numbered units) into a table of 256 entries, and loaded into the palette
// of a window without a toolkit.
//
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a small colour table there as a seed.
// fuzz-max-len: 16384
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/colour_table.h"
#include "fuzz_files.h"
#include "fuzz_screen.h"
#include "support/iopen.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    std::string text = "Seed table\nred ramp\n";
    for (int k = 0; k < 256; ++k)
        text += std::to_string(k) + (k % 2 != 0 ? "," : " ") + std::to_string(255 - k) + "  0\n";
    fuzz::write_text(dir + "/ramp.lut", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    const std::string path = fuzz::temp_file("table.lut");
    if (!fuzz::write_bytes(path, data, size)) return 0;
    fuzz::open_screen();
    std::vector<std::uint8_t> table(768, 0);
    StatusCode status = 0;
    IMG_READ_LUT(path, " ", table, status);
    iopen_reset();
    return 0;
}
