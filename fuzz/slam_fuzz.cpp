// Fuzz target: the command reader on lines from outside.  The input is both
// a script file, called with "@" and three parameters and read through its
// flow commands (#IF, #WHILE, ...), and, line by line, command lines queued
// at level 0; every command is checked against the program's grammar
// (SLAM_NEXT_COMMAND) and its items are read back (SLAM_GET_ITEM).
//
// Built and run by tools/fuzz.sh (clang with libFuzzer).
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_files.h"
#include "shell/grammar.h"
#include "shell/slam.h"
#include "support/rdf.h"
#include "support/text.h"

namespace {

using namespace drav;

// Commands read per input at most: a script may loop for ever.
constexpr int kMaxCommands = 300;
constexpr int kMaxQueued = 40;

const char* const kItems[] = {"$LINE", "$VERB", "$1", "$2", "$9", "$0", "/A", "/FILE", "/"};

void read_commands() {
    FixedText<256> item;
    for (int i = 0; i < kMaxCommands; ++i) {
        int kind = 0;
        StatusCode status = 0;
        const int row = SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1,
                                          kind, item.span(), status);
        if (row == 0) break;
        if (row < 0 && status == 0 && kind != kSlamKindLine && !slam_queue_pending()) break;
        for (const char* name : kItems) {
            FixedText<80> value;
            float number = 0.0F;
            (void)SLAM_GET_ITEM(name, value.span(), number);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script = fuzz::temp_file("fuzz.slm");
    if (!fuzz::write_bytes(script, data, size)) return 0;
    slam_reset();
    rdf_reset();

    SLAM_QUEUE_LINE("@" + script + " one 2 \"three four\"");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (int n = 0; n < kMaxQueued && at < text.size(); ++n) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        SLAM_QUEUE_LINE(std::string(text.substr(at, end - at)));
        at = end + 1;
    }
    read_commands();

    StatusCode status = 0;
    SLAM_CLOSE_SCRIPT(status);
    slam_reset();
    rdf_reset();
    return 0;
}
