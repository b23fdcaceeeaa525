// Fuzz target: the command reader on lines from outside.  The input is both
// a script file, called with "@" and three parameters and read through its
// flow commands (#IF, #WHILE, ...), and, line by line, command lines queued
// at level 0; every command is checked against the program's grammar
// (SLAM_NEXT_COMMAND) and its items are read back (SLAM_GET_ITEM).
//
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a few scripts there as seeds.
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
#include "ui/brk.h"
#include "ui/events.h"

namespace {

using namespace drav;

// Commands read per input at most: a script may loop for ever.
constexpr int kMaxCommands = 300;
constexpr int kMaxQueued = 40;
// A loop of flow commands alone returns no command; the reader looks for
// the break keys every few lines, so after this many looks the break key is
// "pressed", as a user would end such a script.
constexpr int kPumpsBeforeBreak = 200;
int g_pumps = 0;

void count_pump() {
    if (++g_pumps == kPumpsBeforeBreak) BRK_SET(1);
}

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

void make_seeds() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/flow.slm",
                     "#ON ERR THEN NEXT\n#LET %A = 1\n#LET %B = %A * 3\n#WHILE (%A < 4)\n"
                     "#INC %A\n#IF (%A = 2)\nECHO two $1 $2\n#ELSEIF (%A == 3)\nECHO \"$3\"\n"
                     "#ELSE\nWAIT 0\n#ENDIF\n#WEND\nLOAD /FILE=a.mfrm &\n  /DISPLAY\nEXIT\n");
    fuzz::write_text(dir + "/items.slm",
                     "ECHO 'quoted text' \"double\" $LINE $VERB %Z SYSDATA:x\n"
                     "#LET %C = 'x' + 1\n#LET %D = 7 / 2.\n#INC16 %D\n#NEXT\n@nothing 1 2\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    const std::string script = fuzz::temp_file("fuzz.slm");
    if (!fuzz::write_bytes(script, data, size)) return 0;
    slam_reset();
    rdf_reset();
    ev_set_socket_poll(count_pump);
    g_pumps = 0;
    brk_reset();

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
    brk_reset();
    return 0;
}
