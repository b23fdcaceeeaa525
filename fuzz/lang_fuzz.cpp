// Fuzz target: a message-translation file of any bytes read by
// LANG_READ_MESSAGES for the language "FRENCH" (TEKO$LANGUAGE), in the flat
// form with fields of changing widths and counts, and in the array form with
// one array as both the base and the translated texts.
//
// The input's first byte chooses the count and the widths; the rest is the
// file.  Built and run by tools/fuzz.sh (clang with libFuzzer).  When the
// environment variable DRAV_FUZZ_SEEDS names a directory, the target writes
// a small file there as a seed.
// fuzz-max-len: 8192
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/text.h"

namespace {

using namespace drav;

void make_seed() {
    const std::string dir = fuzz::seed_dir();
    if (dir.empty()) return;
    fuzz::write_text(dir + "/lang.txt", std::string(1, '\x23') +
                                            "GERMAN\n\"Yes\" \"Ja\"\nFRENCH      \n\"Yes\" \"Oui\"\n"
                                            "\"No\" \"Non\"\n\"\" \"Annuler\"\n\"Open\"\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    make_seed();
    setenv("TEKO$LANGUAGE", "FRENCH", 1);
    // The file is named without a device; the reader's default device is
    // this logical name.
    setenv("ZUBR$SYSTEM", (fuzz::temp_dir() + "/").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::quiet_console();
    const std::uint8_t control = data[0];
    if (!fuzz::write_bytes(fuzz::temp_file("lang.txt"), data + 1, size - 1)) return 0;
    const std::string path = "lang.txt";

    const int count = control % 40;
    const std::size_t base_width = 1 + control % 7 * 13;
    const std::size_t translated_width = 1 + (control >> 3) % 9 * 11;
    const std::size_t room = static_cast<std::size_t>(control % 5) * 4;  // fewer than count, often
    std::vector<char> base(room * base_width, '#');
    std::vector<char> translated(room * translated_width + control % 3, '#');
    (void)LANG_READ_MESSAGES(path, count, base, base_width, translated, translated_width);

    std::array<FixedText<40>, 8> texts;
    (void)LANG_READ_MESSAGES(path, count, std::span(texts), std::span(texts));
    iopen_reset();
    return 0;
}
