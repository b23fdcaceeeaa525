/*
 * Formats a profile as bar-graph text and puts it in the current directory by way of a temporary
 * that takes the target's place only after a complete write.
 */
#include "instrument/add_bargraph_file.h"

#include <algorithm>
#include <cstdio>

#include "os/file_replace.h"
#include "os/path.h"
#include "support/iopen.h"
#include "support/recio.h"

namespace drav {

namespace {

constexpr const char* kBarGraphFile = "bargraph.dat";

// Pads to at least 4 characters and widens beyond that: 511 gives " 511", 12345 keeps its five
// digits.
std::string i4(std::int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d", static_cast<int>(v));
    return buf;
}

// Leading blanks dropped and every run of blanks made one.
std::string squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> bargraph_lines(std::span<const std::int32_t> profile, std::int32_t n) {
    // The cap of 1 << 20 keeps the size within int32 for the cast. A negative n becomes 0, which
    // leaves only the directive lines.
    n = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(
                                           std::min<std::size_t>(profile.size(), 1u << 20)));
    std::vector<std::string> lines = {
        "!@!!Title Bar Graph", "!@!XX", "!@!YE", "!@!L0, 0," + i4(n - 1) + ",127", "!@!SS",
        "!@!M",                "0,63",  i4(n - 1) + ",63", "!@!P", "!@!SN", "!@!M+"};
    lines.reserve(lines.size() + static_cast<std::size_t>(n));
    for (std::int32_t x = 0; x < n; ++x) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%4d,%11d", static_cast<int>(x),
                      static_cast<int>(profile[static_cast<std::size_t>(x)]));
        lines.push_back(squeezed(buf));
    }
    return lines;
}

void ADD_WRITE_BARGRAPH(std::span<const std::int32_t> profile, std::int32_t n) {
    const std::vector<std::string> lines = bargraph_lines(profile, n);
    FixedText<256> target;
    IOPEN_TRANSLATE(kBarGraphFile, " ", target.span());
    // Only a plain file is replaced by renaming; any other target is opened as UNKNOWN and written
    // directly.
    const bool replacing = os_spec_is_plain_file(target.view());
    FixedText<256> written = target;
    if (replacing && os_temp_spec_beside(target.view(), written.span()) != 0) return;

    StatusCode status = 0;
    const std::int32_t unit = IOPEN(written.view(), " ", replacing ? "NEW" : "UNKNOWN",
                                    "SEQUENTIAL", "FORMATTED", 0, 0, status);
    if (unit < 0) return;
    for (const std::string& line : lines)
        if ((status = rio_write_line(unit, line)) != 0) break;
    // The close has a status of its own so that it cannot hide a failed write; both must be 0
    // before the rename.
    StatusCode closed = 0;
    IOPEN_CLOSE(unit, closed);
    if (!replacing) return;
    if (status == 0 && closed == 0 && os_replace_file(written.view(), target.view()) == 0) return;
    os_delete_file(written.view());
}

}  // namespace drav
