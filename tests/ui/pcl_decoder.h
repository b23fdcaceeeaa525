// Test helper: a small decoder of the PCL raster stream, since no outside
// reader of PCL is at hand.  It splits the stream into escape sequences
// (ESC, the parameterized and group characters, then value-parameter pairs
// up to an upper-case parameter) and the transfers' data, and keeps every
// other byte (the form feed) as an item of its own.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace drav::testing {

struct PclItem {
    std::string command;  // "&aH", "*tR", "*bW", "*vI" ...; "\f" for a form feed
    std::string value;    // the value text as written (blanks and leading zeros kept)
    std::vector<std::uint8_t> data;  // the bytes of a transfer ("*bW", "*bV")
};

// Decodes the stream; false when it is malformed (an escape sequence that
// does not end, a transfer shorter than its count).
inline bool decode_pcl(const std::string& bytes, std::vector<PclItem>& items) {
    items.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i++];
        if (c != 27) {
            items.push_back({std::string(1, c), "", {}});
            continue;
        }
        if (i + 2 > bytes.size()) return false;
        const std::string prefix = bytes.substr(i, 2);
        i += 2;
        for (;;) {
            std::string value;
            while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i])))
                value += bytes[i++];
            if (i >= bytes.size()) return false;
            const char parameter = bytes[i++];
            PclItem item{prefix + static_cast<char>(std::toupper(parameter)), value, {}};
            if (item.command == "*bW" || item.command == "*bV") {
                const long n = std::strtol(value.c_str(), nullptr, 10);
                if (n < 0 || i + static_cast<std::size_t>(n) > bytes.size()) return false;
                item.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
                i += static_cast<std::size_t>(n);
            }
            items.push_back(item);
            if (std::isupper(static_cast<unsigned char>(parameter))) break;
        }
    }
    return true;
}

}  // namespace drav::testing
