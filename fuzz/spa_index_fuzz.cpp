// Fuzz target: a spot index file of any bytes read by SPA_READ_INDEX_FILE,
// then the spots read written again as an index file (SPA_WRITE_TABLE_FILE)
// to the null device.
//
// The input's first byte chooses the library's table size before the read
// (512, 1024 or 2048) and the writer's threshold; the rest is the file.  The
// target checks that the table size is one of the three sizes afterwards and
// that a failed read left it as it was.  Console lines are dropped; every
// fourth input size runs at debug level 3.  Built and run by tools/fuzz.sh
// (clang with libFuzzer).  When the environment variable DRAV_FUZZ_SEEDS
// names a directory, the target writes a few index files there as seeds.
// fuzz-max-len: 4096
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corrections/spa_index_file.h"
#include "corrections/spa_lib.h"
#include "fuzz_files.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/text.h"

namespace {

using namespace drav;

void make_seeds() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/v6.ix",
                     std::string(1, '\x01') +
                         "!Indexing of plate._br \n!DISTANCE(cm)=     12.00 \n!FLOOD=flood._fl \n"
                         "!DARK=none \n!FRAMESIZE= 1024 \n!VERSION 6 \n!DETTYPE=ZOLT \n"
                         "!HOLESPACING(pixels)= 24.600000 \n!@!A 0 .96 Indexing \n!@!G0 \n"
                         "     256.000     256.000      40.000   32   32 \n"
                         "     266.500     255.750      12.500   33   32 \n!@!P \n!@!M \n");
    fuzz::write_text(dir + "/v3.ix", std::string(1, '\x42') +
                                         "!index\n\t!distance(cm)=8\n1.5, 2.5 ,3.5 13 13\n"
                                         "!VERSION 4\n7 8 9 26 27\n!VERSION 5\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (size < 1) return 0;
    const std::string path = fuzz::temp_file("spots._ix");
    if (!fuzz::write_bytes(path, data + 1, size - 1)) return 0;
    spa_tables_reset();
    rdf_reset();
    iopen_reset();

    const std::int32_t sizes[] = {512, 1024, 2048};
    SPA_SET_TABLE_SIZE(sizes[data[0] % 3]);
    const std::int32_t before = SPA_TABLE_SIZE();

    static std::array<float, kSpaSpotCount> x, y, value;
    float version = 0.0F;
    float distance = 0.0F;
    FixedText<16> detector;
    FixedText<80> flood;
    StatusCode status = 0;
    SPA_READ_INDEX_FILE(path, "", version, detector.span(), x, y, value, distance, flood.span(),
                        status);
    const std::int32_t after = SPA_TABLE_SIZE();
    if (after != 512 && after != 1024 && after != 2048) std::abort();
    if (status != 0 && after != before) std::abort();
    if (!(distance > 0.0F)) std::abort();

    StatusCode iostat = 0;
    const std::int32_t unit = IOPEN("NUL", "", "UNKNOWN", "SEQUENTIAL", "FORMATTED", 132, 0, iostat);
    if (unit > 0) {
        SPA_WRITE_TABLE_FILE(unit, detector.view(), "fuzz", flood.view(), "none", distance, 1.0F,
                             x, y, value, static_cast<float>(data[0] / 3), x, y, kSpaSpotSide,
                             true, status);
        IOPEN_CLOSE(unit, iostat);
    }
    iopen_reset();
    rdf_reset();
    return 0;
}
