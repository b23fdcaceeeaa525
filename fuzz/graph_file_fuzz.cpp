// Fuzz target: a graph file of any bytes drawn by the graph-file plotter
// (GRF_PLOT_FILE) through the real plotting routines into a window without
// a toolkit, with room for a number of points chosen by the input.
//
// The input's first byte chooses the room in the work array; the rest is
// the file.  Console lines are dropped; every fourth input size runs at
// debug level 3.  Built and run by tools/fuzz.sh (clang with libFuzzer).  When
// the environment variable DRAV_FUZZ_SEEDS names a directory, the target
// writes a few graph files there as seeds.
// fuzz-max-len: 8192
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "fuzz_screen.h"
#include "support/rdf.h"
#include "ui/graph_file.h"
#include "ui/plot.h"
#include "ui/viewport.h"

namespace {

using namespace drav;

void make_seeds() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/plain.dat", std::string(1, '\x40') + "1 2\n2 4\n3 9\n4 16\n");
    fuzz::write_text(dir + "/directives.dat",
                     std::string(1, '\x10') +
                         "!@!X Angle\n!@!Y Counts\n!@!G 1\n!@!M +\n!@!C 2 1\n!@!L 0 0 10 100\n"
                         "!@!V 0.1 0.1 0.9 0.9\n1,2\n2,3\n!@!P\n!@!N\n!@!S D\n5 6\n7 8\n"
                         "!@!A 0.5 0.5 note\n!@!DL 0.1 0.1 0.9 0.9\n!@!DE 0.2 0.2 0.3 0.3\n"
                         "!@!DB 0.2 0.2 0.4 0.4\n!@!DD 0.5 0.5 0 0\n!@!E 0 0 0.1 0.1\n!@!P\n");
    // An ellipse far larger than any window.
    fuzz::write_text(dir + "/huge_ellipse.dat",
                     std::string(1, '\x10') + "!@!DE 0.2 0.2 0.3 33333333333333333333333333\n");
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
    const std::string path = fuzz::temp_file("graph.dat");
    if (!fuzz::write_bytes(path, data + 1, size - 1)) return 0;
    fuzz::open_screen();
    plot_reset();
    graph_file_reset();
    rdf_reset();

    const std::int32_t points = data[0];
    std::vector<float> work(static_cast<std::size_t>(2 * points));
    std::int32_t line_count = 0;
    StatusCode status = 0;
    V_PUSH();
    GRF_PLOT_FILE(path, work, points * 8, line_count, status);
    V_POP();
    rdf_reset();
    return 0;
}
