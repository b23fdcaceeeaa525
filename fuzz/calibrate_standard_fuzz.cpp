// Fuzz target: a calibration standard file of any bytes read as CALIBRATE
// reads one (CALIBRATE_READ_STANDARD), and the first 32 bytes taken apart
// number by number (CALIBRATE_PARSE_NUMBER) until the line is empty.  The
// pairs read must be at most the maximum, and the rings chosen from them at
// most 15 with 2-theta within the range asked for; the target aborts when
// not.
//
// The input: the first byte is the maximum count (0-255, beyond 300 held),
// the file follows.  Built and run by tools/fuzz.sh (clang with libFuzzer).
// When the environment variable DRAV_FUZZ_SEEDS names a directory, the
// target writes a copy of a small standard there as a seed.
// fuzz-max-len: 20000
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_files.h"
#include "integration/calibrate_standard.h"
#include "support/iopen.h"

namespace {

using namespace drav;

void make_seeds(const std::string& dir) {
    const std::string text =
        "Corundum\n  3.47998   62.07\n2.55099,96.53\n 1.96417\n\n1e99 5\n12345678901 2\n";
    fuzz::write_bytes(dir + "/standard.std", text.data(), text.size());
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
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = fuzz::temp_file("input.std");
    if (!fuzz::write_bytes(file, bytes.data(), bytes.size())) return 0;

    std::array<float, kStandardMaxLines> d{}, intensity{};
    const std::int32_t most = data[0];
    std::int32_t count = most;
    (void)CALIBRATE_READ_STANDARD(file, " ", count, d, intensity);
    if (count < 0 || count > most || count > kStandardMaxLines) std::abort();
    iopen_reset();

    const std::size_t n = static_cast<std::size_t>(count);
    const StandardRings rings =
        calibrate_select_rings(std::span<const float>(d.data(), n),
                               std::span<const float>(intensity.data(), n), 1.5418F, 5.0F, 10.0F,
                               60.0F, 20.0F);
    if (rings.count < 0 || rings.count > kStandardMaxRings || rings.ellipses > rings.count)
        std::abort();
    for (std::int32_t i = 0; i < rings.count; ++i) {
        const float t = rings.two_theta[static_cast<std::size_t>(i)];
        if (!(t >= 10.0F && t <= 60.0F)) std::abort();
    }

    FixedText<kStandardLineChars> line(std::string_view(bytes).substr(0, kStandardLineChars));
    for (int k = 0; k < static_cast<int>(kStandardLineChars) && !text_trim(line.view()).empty();
         ++k) {
        float value = 0.0F;
        if (CALIBRATE_PARSE_NUMBER(line.span(), value) == 0 && !std::isfinite(value)) std::abort();
    }
    return 0;
}
