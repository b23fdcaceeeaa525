// Fuzz target: a target list "targets.txt" of any bytes read at start-up or
// by CONFIGURE /READ (SCAN_READ_TARGETS_FILE; a damaged one is set aside and
// its copy removed again after each input), then walked as SCAN
// /MULTITARGETS walks it: every non-blank line parsed and checked by the
// editor's line validator.  The list must keep its 512 lines of 48
// characters; the target aborts when a parsed line's place is outside them.
//
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a small list there as a seed.
// fuzz-max-len: 32768
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "instrument/target_list.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/targets.txt",
                     "1    001      1.000   1.000       10.00    0.000\n"
                     "2    002     -2.500   3.250       60.00   45.000\n\n"
                     "   3  003  0 0 1\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    // The list is read from the working directory.
    if (::chdir(fuzz::temp_dir().c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (!fuzz::write_bytes(fuzz::temp_file("targets.txt"), data, size)) return 0;
    target_list_reset();
    (void)SCAN_READ_TARGETS_FILE();
    const std::int32_t count = SCAN_COUNT_TARGETS();
    if (count < 0 || static_cast<std::size_t>(count) > kTargetLines) std::abort();
    if (SCAN_FIND_TARGET_LINE(1) == 0) {
        for (;;) {
            std::int32_t place = 0;
            FixedText<4> run;
            FixedText<6> frame;
            AxisVector positions{};
            float time = 0.0F;
            if (SCAN_PARSE_TARGET_LINE(place, run.span(), frame.span(), positions, time) != 0) break;
            if (place < 1 || static_cast<std::size_t>(place) > kTargetLines) std::abort();
            const auto& line = target_list().lines[static_cast<std::size_t>(place - 1)];
            FixedText<kTargetLineLength> normalised;
            FixedText<80> message;
            std::int32_t result = 0;
            SCAN_CHECK_TARGET_LINE(line.view(), normalised.span(), message.span(), result);
        }
    }
    target_list_reset();
    iopen_reset();
    pending_error_text_reset();
    ::unlink(fuzz::temp_file("targets.txt.damaged").c_str());
    return 0;
}
