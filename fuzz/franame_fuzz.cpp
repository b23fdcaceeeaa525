// Fuzz target: frame names and the frame index file.  The input is both an
// index file of any bytes read entry by entry (FRA_OPEN_INDEX,
// FRA_INDEX_ENTRY into fields of changing sizes) and, line by line, frame
// names taken apart and stepped (FRA_SPLIT_NAME, FRA_BUILD_NAME from the
// parts, FRA_NEXT_NAME, FRA_PREV_NAME, FRA_NEXT_RUN_NAME, FRA_PREV_RUN_NAME)
// under name rules chosen by the first byte.
//
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a small index there as a seed.
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frames/franame.h"
#include "fuzz_files.h"
#include "support/iopen.h"
#include "support/text.h"

namespace {

using namespace drav;

constexpr int kMaxNames = 16;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/frame.fin",
                     std::string(1, '\x21') +
                         "0 /data/run1/sample_01_00001.mfrm\n1\tsample_01_00002.mfrm\n"
                         "2 C:\\frames\\OLDNAM01.001\n#00003\nsample_1Z_0000Z.mfrm\n");
}

void names(std::string_view name) {
    FixedText<80> device, directory, base, run, number;
    FRA_SPLIT_NAME(name, device.span(), directory.span(), base.span(), run.span(), number.span());
    StatusCode status = 0;
    std::vector<char> out(80, '#');
    FRA_BUILD_NAME(device.view(), directory.view(), base.view(), run.view(), number.view(), out,
                   status);
    std::vector<char> step(name.size() + 8, '#');
    FRA_NEXT_NAME(name, step, status);
    FRA_PREV_NAME(name, step, status);
    FRA_NEXT_RUN_NAME(name, step, status);
    FRA_PREV_RUN_NAME(name, step, status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const std::string index = fuzz::temp_file("frame.fin");
    if (!fuzz::write_bytes(index, data + 1, size - 1)) return 0;
    frame_name_settings_reset();
    frame_index_file_reset();
    FRA_SET_NAME_RULES(2 + control % 12, control % 5, (control & 0x20) != 0 ? 36 : 10,
                       1 + (control >> 5), (control & 0x40) != 0 ? 36 : 10);

    StatusCode status = 0;
    if (FRA_OPEN_INDEX(index, " ", status) >= 0 && status == 0) {
        for (int n = 0; n < 40; ++n) {
            std::vector<char> name(static_cast<std::size_t>(1 + (n * 37 + control) % 300), '#');
            (void)FRA_INDEX_ENTRY((n * 7 + control) % 50 - 2, name, status);
        }
        FRA_CLOSE_INDEX(status);
    }

    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t at = 0;
    for (int n = 0; n < kMaxNames && at < text.size(); ++n) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<char> name(text.begin() + static_cast<std::ptrdiff_t>(at),
                                     text.begin() + static_cast<std::ptrdiff_t>(end));
        names(std::string_view(name.data(), name.size()));
        at = end + 1;
    }
    frame_index_file_reset();
    frame_name_settings_reset();
    iopen_reset();
    return 0;
}
