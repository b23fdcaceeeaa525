// Fuzz target: the program's command-line arguments.  The input, cut at NUL
// bytes, is argv; the arguments are stored (args_store) and searched the way
// start-up searches them (ARGS_GET_LINE, ARGS_FIND_SWITCH for switches and
// positional items, args_find_switch, args_following_items,
// ARGS_LOCATE_SWITCH).
//
// Built and run by tools/fuzz.sh (clang with libFuzzer).
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/args.h"
#include "support/text.h"

namespace {

using namespace drav;

const char* const kNames[] = {"/COM=", "/NOGONIO", "/NODET", "/DEBUG=", "/", "$0", "$1", "$5",
                              "$9",    "$-1",      "$x",     "$1e9",    "COM"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    args_reset();
    args_store(static_cast<int>(words.size()), argv.data());

    const ArgumentList& args = program_arguments();
    FixedText<256> line;
    ARGS_GET_LINE(line.span());
    for (const char* name : kNames) {
        std::vector<char> value(80, '#');
        float number = 0.0F;
        std::int32_t is_number = 0;
        StatusCode status = 0;
        (void)ARGS_FIND_SWITCH(args, name, value, number, is_number, status);
        bool has_value = false;
        (void)args_find_switch(args, name, value, has_value);
        args_following_items(args, name, line.span());
    }
    // The last word as a name to look for.
    const std::string& last = words.back();
    std::vector<char> value(80, '#');
    float number = 0.0F;
    std::int32_t is_number = 0;
    StatusCode status = 0;
    (void)ARGS_FIND_SWITCH(args, last, value, number, is_number, status);
    for (const std::string& w : words) {
        (void)ARGS_LOCATE_SWITCH(w, '/');
        (void)ARGS_LOCATE_SWITCH(w, '-');
    }
    args_reset();
    return 0;
}
