// Fuzz target: a wavelength file (WAVELENG.THS) of any bytes, searched for
// the targets of the built-in table and for one chosen by the input's first
// byte.
//
// Console lines are dropped.  Built and run by tools/fuzz.sh (clang with
// libFuzzer).  When the environment variable DRAV_FUZZ_SEEDS names a
// directory, the target writes a small wavelength file there as a seed.
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/wavelength_table.h"
#include "fuzz_files.h"
#include "support/iopen.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/waveleng.ths",
                     "Wavelengths of targets   nm\nTarget\n"
                     " Cu          0.154184    0.154056    0.154439    0.139222\n"
                     " Mo          0.071073    0.070930    0.071359    0.063229\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    const std::string path = fuzz::temp_file("WAVELENG.THS");
    if (!fuzz::write_bytes(path, data, size)) return 0;
    TargetWavelengths found;
    for (const char* target : {"CU", "mo", "Sync"}) wavelength_file_find(path, target, found);
    if (size >= 2) {
        const std::string target(reinterpret_cast<const char*>(data), 2);
        wavelength_file_find(path, target, found);
    }
    iopen_reset();
    return 0;
}
