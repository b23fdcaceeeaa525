// Fuzz target: a profile calibration file of any bytes, read the way the
// peak fitter and the loader read one (PROFILE_READ), extended by a profile
// (PROFILE_INSERT with the add flag) and shortened by one (PROFILE_REMOVE),
// each change on its own copy of the input.  A refused or failed change must
// leave its copy byte for byte; the target aborts when it does not.
//
// The input: the first byte is the profile number (signed), the second the
// capacity of the caller's point array in units of 64 points, minus 1; the
// file follows.  Built and run by tools/fuzz.sh (clang with libFuzzer).  When
// the environment variable DRAV_FUZZ_SEEDS names a directory, the target
// writes a file of two profiles there as seeds.
// fuzz-max-len: 140000
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "patterns/profile_file.h"
#include "shell/cmd_support.h"

namespace {

using namespace drav;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Store a small profile of three points at peak.
StatusCode insert(const std::string& file, float peak) {
    const std::array<float, 3> points{0.25F, 0.5F, 0.25F};
    const std::array<float, 4> wavelengths{1.54184F, 1.54056F, 1.54439F, 1.39222F};
    return PROFILE_INSERT(file, 1, points, peak - 0.02F, peak + 0.02F, 0.02F, wavelengths, 1.0F,
                          "fuzz", peak, 0.02F, 0.0F);
}

void make_seeds(const std::string& dir) {
    const std::string file = fuzz::temp_file("seed.pro");
    if (insert(file, 30.0F) != 0 || insert(file, 20.0F) != 0) return;
    const std::string bytes = read_file(file);
    for (const char n : {'\x01', '\x02', '\x03'}) {
        const std::string input = std::string(1, n) + '\x03' + bytes;
        fuzz::write_bytes(dir + "/two_profiles_" + std::to_string(n) + ".pro", input.data(),
                          input.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quiet_console();
    if (const std::string dir = fuzz::seed_dir(); !dir.empty()) make_seeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::quiet_console();
    pending_error_text_reset();
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string file = fuzz::temp_file("input.pro");
    const std::string grown = fuzz::temp_file("grown.pro");
    const std::string shrunk = fuzz::temp_file("shrunk.pro");
    for (const std::string* f : {&file, &grown, &shrunk})
        if (!fuzz::write_bytes(*f, bytes.data(), bytes.size())) return 0;

    const std::int32_t n = static_cast<std::int8_t>(data[0]);
    std::vector<float> points((static_cast<std::size_t>(data[1]) + 1) * 64);
    float first = 0, last = 0, step = 0, time = 0, peak = 0, fwhm = 0, shift = 0;
    std::array<float, 4> wavelengths{};
    std::array<char, 40> title{};
    std::int32_t count = 0;
    (void)PROFILE_READ(file, n, points, first, last, step, wavelengths, time, title, count, peak,
                       fwhm, shift);

    if (insert(grown, 25.0F) != 0 && read_file(grown) != bytes) std::abort();
    if (PROFILE_REMOVE(shrunk, n) != 0 && read_file(shrunk) != bytes) std::abort();
    return 0;
}
