// Fuzz target: a title list file of any bytes (the "$FILE" of SAVE's titles,
// SAVE_READ_TITLES), searched for a key taken from the input's first byte
// and for fixed keys.  The titles must keep their 8 lines of 80 characters;
// the target aborts when a title holds more.
//
// Console lines are dropped.  Built and run by tools/fuzz.sh (clang with
// libFuzzer).  When the environment variable DRAV_FUZZ_SEEDS names a
// directory, the target writes a small title list there as a seed.
// fuzz-max-len: 8192
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frames/save_frame.h"
#include "fuzz_files.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/titles.txt",
                     "A first title of sample A\nA second title of sample A\n"
                     "B the title of sample B\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    const std::string path = fuzz::temp_file("titles.txt");
    if (!fuzz::write_bytes(path, data, size)) return 0;
    std::string keys[] = {"A", "sample", std::string(1, size > 0 ? static_cast<char>(data[0]) : 'x')};
    for (const std::string& key : keys) {
        SaveTitles titles;
        StatusCode status = 0;
        SAVE_READ_TITLES(path, key, titles, status);
        for (const auto& t : titles)
            if (t.view().size() > 80) std::abort();
    }
    iopen_reset();
    pending_error_text_reset();
    return 0;
}
