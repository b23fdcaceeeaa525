// Fuzz target: a multiwire flood table file (*._fl) of any bytes read by
// flood_read_table_file, then written again to the null device.
//
// The input's first byte chooses the configured frame size (512 or 1024);
// the rest is the file.  A read that succeeds must give a size of 512 or
// 1024, offsets 0..16383, a magnification 1..32 and every pixel inside the
// frame.  Console lines are dropped.  Built and run by tools/fuzz.sh (clang
// with libFuzzer).  When the environment variable DRAV_FUZZ_SEEDS names a
// directory, the target writes a complete table file and a short one there.
// fuzz-max-len: 400000
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corrections/flood_files.h"
#include "fuzz_files.h"
#include "support/iopen.h"
#include "support/recio.h"

namespace {

using namespace drav;

std::string block(const char* header, int step) {
    std::string out = header;
    for (int i = 0; i < kFloodChannels; ++i)
        out += std::to_string(i) + " " + std::to_string(i / step) + "\n";
    return out;
}

void make_seeds() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(
        dir + "/full._fl",
        std::string(1, '\x01') +
            "!     0     0     1  1024 -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE\n" +
            block("!@!V0,0,1,.5\n!@!XX-Nominal\n!@!YX-Cor\n!@!M \n", 16) +
            block("!@!P \n!@!N \n!@!V0,.5,1,1\n!@!XY-Nominal\n!@!YY-Cor\n!@!M \n", 16));
    fuzz::write_text(dir + "/short._fl", std::string(1, '\x00') +
                                             "!  1024  1024     2\n!@!M \n0 5\n1 1500\nabc\n"
                                             "2,-3\n16384 1\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    if (size < 1) return 0;
    const std::string path = fuzz::temp_file("table._fl");
    if (!fuzz::write_bytes(path, data + 1, size - 1)) return 0;
    iopen_reset();
    const std::int32_t configured = data[0] % 2 == 0 ? 512 : 1024;
    FloodTableFile table;
    std::string detail;
    const StatusCode status = flood_read_table_file(path, "", configured, table, detail);
    if (status == 0) {
        if (table.size != configured || table.x_offset < 0 || table.x_offset >= kFloodChannels ||
            table.y_offset < 0 || table.y_offset >= kFloodChannels || table.magnification < 1 ||
            table.magnification > 32)
            std::abort();
        for (std::int32_t p : table.pixels)
            if (p < 0 || p >= table.size) std::abort();
        std::string full;
        (void)flood_write_table_file("NUL", "", table, full);
    } else if (detail.empty()) {
        std::abort();
    }
    iopen_reset();
    rio_reset();
    return 0;
}
