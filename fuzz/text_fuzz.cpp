// Fuzz target: texts from outside taken apart by the support routines: the
// number readers (STR_TO_REAL, STR_TO_INT_RADIX, FSECTIME), STR_SPLIT, the
// name stepping, the file-spec routines that do not touch the file system
// (FSPEC_COMPONENT, FSPEC_MERGE, FSPEC_EXTRACT, FSPEC_SHORTEN, FSPEC_SET_EXT,
// FSPEC_DEFAULT_EXT), the ones that translate logical names
// (FSPEC_TRANSLATE_DEVICE, FSPEC_DIRECTORY, FSPEC_TRANSLATE_DIR,
// FSPEC_IS_DIRECTORY, IOPEN_TRANSLATE, IOPEN_DEV, LNM_TRANSLATE; a few
// logical names, one of them a loop, are set for them), the service
// addresses of the remote link (os_parse_service_address) and the header key
// decoder (HDR_DECODE_KEY).
//
// The input: one control byte (field width and radix), then the text; a NUL
// byte, when present, splits the text into a first and a second text.
// Built and run by tools/fuzz.sh (clang with libFuzzer).
// fuzz-max-len: 4096
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frames/hdr.h"
#include "os/socket.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/str.h"
#include "support/text.h"
#include "support/timeutil.h"

namespace {

using namespace drav;

// An output field of exactly n characters, on the heap so that the address
// sanitizer sees its end.
std::vector<char> field(std::size_t n) { return std::vector<char>(n, '#'); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    setenv("FZLOOP", "FZLOOP:", 1);
    setenv("FZA", "FZB:", 1);
    setenv("FZB", "/tmp/fz/dir/", 1);
    setenv("FZ_DEV", "C:\\data\\", 1);
    setenv("FZROOT", "[ROOT.SUB.]", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    // Keep the texts on the heap, exactly as long as the input gives them.
    const std::vector<char> bytes(data + 1, data + size);
    const std::string_view all(bytes.data(), bytes.size());
    const std::size_t nul = all.find('\0');
    const std::string_view first = nul == std::string_view::npos ? all : all.substr(0, nul);
    const std::string_view second = nul == std::string_view::npos ? std::string_view{} : all.substr(nul + 1);
    const std::size_t width = 1 + control % 133;
    const int radix = 1 + control % 40;

    // Numbers.
    float real = 0.0F;
    (void)STR_TO_REAL(first, real);
    std::int32_t integer = 0;
    int bad = 0;
    STR_TO_INT_RADIX(first, radix, integer, bad);
    float seconds = 0.0F;
    (void)FSECTIME(seconds, first);

    // Fields.
    {
        std::vector<char> flat = field(width * 7);
        (void)STR_SPLIT(first, second.empty() ? std::string_view(" ,\t") : second, flat, width,
                        control % 9);
        std::array<FixedText<16>, 4> fixed;
        (void)STR_SPLIT(first, ",", std::span(fixed), 4);
    }

    // Name stepping on a copy of the text.
    {
        std::vector<char> name(first.begin(), first.end());
        (void)STR_INCREMENT_NAME(name, radix);
        (void)STR_DECREMENT_NAME(name, radix);
        StatusCode st = 0;
        if (!name.empty()) {
            (void)STR_INCREMENT_DIGIT(name, static_cast<int>(control) - 100, radix, control & 1, st);
            (void)STR_DECREMENT_DIGIT(name, static_cast<int>(control) - 100, radix, st);
        }
    }

    // File specs.
    {
        std::vector<char> out = field(width);
        for (int which = -1; which <= 7; ++which) {
            FSPEC_COMPONENT(first, which, out);
            FSPEC_COMPONENT_LONG(first, which, out);
        }
        FSPEC_MERGE(first, second, out);
        FSPEC_MERGE(second, first, out);
        FSPEC_EXTRACT(first, second, out);
        FSPEC_SHORTEN(first, out, static_cast<int>(width));
        FSPEC_SET_EXT(first, second, out);
        FSPEC_DEFAULT_EXT(first, second, out);
        (void)FSPEC_HAS_WILDCARD(first);
        FSPEC_TRANSLATE_DEVICE(first, out);
        FSPEC_DIRECTORY(first, out);
        FSPEC_TRANSLATE_DIR(first, out);
        (void)FSPEC_IS_DIRECTORY(first);
        (void)IOPEN_TRANSLATE(first, second, out);
        IOPEN_DEV(first, out);
        std::string full;
        detail::iopen_full_name(first, second, full);
        StatusCode st = 0;
        LNM_TRANSLATE(first, out, st);
        ServiceAddress address;
        (void)os_parse_service_address(first, address);
        (void)fspec_is_drive(first);
    }

    // Header keys.
    {
        int first_line = 0;
        int line_count = 0;
        int type = 0;
        std::vector<char> label = field(8);
        HDR_DECODE_KEY(first, first_line, line_count, type, label);
    }
    return 0;
}
