// Fuzz target: a help index "dravhelp._tp" of any bytes read by HELP
// (detail::help_read_index): pairs of title and topic file lines.  The index must
// hold between 1 and kHelpIndexPairs entries; the target aborts when it
// does not.
//
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a small index there as a seed.
// fuzz-max-len: 16384
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "shell/cmd_support.h"
#include "shell/help_about.h"
#include "support/rdf.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/dravhelp._tp",
                     "Getting started\nstart\nCommands\ncommands._tp\r\nLast title without a file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    const std::string path = fuzz::temp_file("dravhelp._tp");
    if (!fuzz::write_bytes(path, data, size)) return 0;
    rdf_reset();
    FixedText<132> message;
    StatusCode status = 0;
    const RdfChannel channel = RDF_OPEN(path, " ", message.span(), status);
    if (status == 0) {
        const std::size_t n = detail::help_read_index(channel).size();
        if (n < 1 || n > static_cast<std::size_t>(kHelpIndexPairs)) std::abort();
        RDF_CLOSE(channel, status);
    }
    rdf_reset();
    pending_error_text_reset();
    return 0;
}
