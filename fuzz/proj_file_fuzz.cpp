// Fuzz target: a project database of any bytes read by the project library
// (PROJ_OPEN, PROJ_READ_CURRENT, PROJ_READ_LIST with a changing capacity,
// PROJ_SPLIT_ENTRY on every entry, PROJ_CLOSE), then written back to a file
// of its own and read again.
//
// The input's first byte chooses the list's capacity; the rest is the file.
// Console lines are dropped; every fourth input size runs at debug level 3.
// Built and run by tools/fuzz.sh (clang with libFuzzer).
// fuzz-max-len: 16384
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/proj_file.h"
#include "fuzz_files.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/text.h"

namespace {

using namespace drav;

// Read the database: its current spec and up to capacity entries.
StatusCode read_database(const std::string& path, std::vector<char>& list, std::int32_t capacity,
                         FixedText<kProjLineLength>& current, std::int32_t& count) {
    FixedText<80> detail;
    StatusCode status = 0;
    count = 0;
    const std::int32_t channel = PROJ_OPEN(path, " ", 0, detail.span(), status);
    if (status != 0) return status;
    PROJ_READ_CURRENT(channel, current.span(), detail.span(), status);
    if (status == 0)
        PROJ_READ_LIST(channel, list, kProjLineLength, capacity, count, detail.span(), status);
    StatusCode closed = 0;
    PROJ_CLOSE(channel, closed);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_console();
    fuzz::debug_level_for(size);
    if (size < 1) return 0;
    const std::int32_t capacity = 1 + data[0] % 64;
    const std::string path = fuzz::temp_file("projects.txt");
    if (!fuzz::write_bytes(path, data + 1, size - 1)) return 0;

    proj_file_reset();
    rdf_reset();
    iopen_reset();
    std::vector<char> list(static_cast<std::size_t>(capacity) * kProjLineLength, '#');
    FixedText<kProjLineLength> current;
    std::int32_t count = 0;
    StatusCode status = read_database(path, list, capacity, current, count);
    if (count < 0 || count > capacity) __builtin_trap();

    for (std::int32_t k = 0; k < count; ++k) {
        FixedText<kProjNameLength> name;
        FixedText<kProjLineLength> spec;
        PROJ_SPLIT_ENTRY(TextIn(list.data() + static_cast<std::size_t>(k) * kProjLineLength, kProjLineLength),
                         name.span(), spec.span());
    }

    // The list written to a file of its own is read again.
    if (status == 0) {
        const std::string copy = fuzz::temp_file("copy.txt");
        FixedText<80> detail;
        const std::int32_t unit = PROJ_OPEN(copy, " ", 1, detail.span(), status);
        if (status == 0) {
            PROJ_WRITE(unit, current.view(), list, kProjLineLength, count, detail.span(), status);
            StatusCode closed = 0;
            PROJ_CLOSE(unit, closed);
            if (status == 0 && closed == 0) {
                std::vector<char> again(list.size(), '#');
                FixedText<kProjLineLength> current_again;
                std::int32_t count_again = 0;
                read_database(copy, again, capacity, current_again, count_again);
                (void)count_again;
            }
        }
    }
    proj_file_reset();
    rdf_reset();
    iopen_reset();
    return 0;
}
