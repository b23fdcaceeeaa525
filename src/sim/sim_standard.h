// Powder standards of the simulated instrument: the *.std files of SYSDATA:
// (a title line, then one line per ring: d-spacing in A and relative
// intensity in percent, separated by blanks or a comma; only the first 32
// characters of a line count; at most kSimStandardLines rings).
//
// The reader is bounded and says what it leaves out: a line longer than 32
// characters, a line whose numbers do not read, a d-spacing of 0 or less, a
// negative intensity and every line beyond the limit are reported (one
// report line each, and one for all the lines beyond the limit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_settings.h"

namespace drav {

constexpr std::size_t kSimStandardLines = 300;
constexpr std::size_t kSimStandardColumns = 32;
// The reader stops at this many bytes of a file (far beyond 300 lines).
constexpr std::size_t kSimStandardBytes = 1 << 20;

struct SimStandardLine {
    double d = 0.0;          // A
    double intensity = 0.0;  // percent of the strongest
};

// The rings of the text of a standard file; where names it in reports.
std::vector<SimStandardLine> sim_parse_standard(std::string_view text, std::string_view where,
                                                const SimReport& report);
// The rings of the file at path (a file that cannot be read is reported and
// gives none).
std::vector<SimStandardLine> sim_read_standard(const std::string& path, const SimReport& report);
// The path of a standard file name: a name with a "/" as it is, else in the
// directory of SYSDATA (the data directory of the source tree when unset).
std::string sim_standard_path(std::string_view name);

}  // namespace drav
