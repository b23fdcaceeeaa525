// Fuzz target: a text file of any bytes read by the line reader
// (RDF_OPEN, RDF_READ_LINE with changing limits and field sizes, RDF_REWIND,
// RDF_CLOSE) and by the help-index parser (help_read_index).
//
// The input's first byte chooses the line limits; the rest is the file.
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).
// fuzz-max-len: 16384
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "shell/help_about.h"
#include "support/rdf.h"
#include "support/text.h"

namespace {

using namespace drav;

constexpr int kMaxLines = 4000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const std::string path = fuzz::temp_file("lines.txt");
    if (!fuzz::write_bytes(path, data + 1, size - 1)) return 0;

    rdf_reset();
    FixedText<256> message;
    StatusCode status = 0;
    const RdfChannel channel = RDF_OPEN(path, " ", message.span(), status);
    if (status != 0 || channel == 0) {
        rdf_reset();
        return 0;
    }
    // Lines into fields of changing sizes, with limits below, at and above
    // the field's size.
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < kMaxLines; ++n) {
            const std::size_t room = 1 + (control + 37u * static_cast<unsigned>(n)) % 1100;
            std::vector<char> line(room, '#');
            const int limit = static_cast<int>(room) - 2 + (n % 5);
            RDF_READ_LINE(channel, line, limit, status);
            if (status != 0) break;
        }
        RDF_REWIND(channel, status);
        if (status != 0) break;
    }
    (void)detail::help_read_index(channel);
    RDF_CLOSE(channel, status);
    rdf_reset();
    return 0;
}
