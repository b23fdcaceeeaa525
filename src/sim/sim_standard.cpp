/*
 * Loads the rings of a powder standard, one d-spacing and intensity to a line below a title.
 * sim_read_standard takes the file into memory up to a fixed size and passes the text to
 * sim_parse_standard, which also works on text from elsewhere. Lines that do not read are reported
 * and skipped, while a file that cannot be opened or read gives an empty list. sim_standard_path
 * turns a bare file name into a path.
 */
#include "sim/sim_standard.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "os/file.h"
#include "support/err.h"

namespace drav {

namespace {

#if __has_include("drav_source_dir.h")
#include "drav_source_dir.h"
#endif
#ifndef DRAV_SOURCE_DIR
// Used when the header is absent or does not define the macro; the fallback directory is then
// relative to the working directory. It must be a string literal, as it is joined to another one
// below.
#define DRAV_SOURCE_DIR "."
#endif

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next field of s (up to a blank or a comma; a comma ends the field and
// is skipped), read as a number of at most 9 characters; an empty field is
// 0.  False when the field does not read.
bool next_number(std::string_view& s, double& out) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    std::size_t end = 0;
    while (end < s.size() && !is_blank(s[end]) && s[end] != ',') ++end;
    // s moves past the field even when it then fails to read. From "3.25,100" the first call takes
    // "3.25" and its comma and leaves "100" for the second.
    std::string_view field = s.substr(0, end);
    s.remove_prefix(end);
    if (!s.empty() && s.front() == ',') s.remove_prefix(1);
    if (field.empty()) {
        out = 0.0;
        return true;
    }
    // Measured before the plus sign is removed, so the sign counts as one of the 9.
    if (field.size() > 9) return false;
    if (field.front() == '+') field.remove_prefix(1);
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc() || ptr != field.data() + field.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

void say(const SimReport& report, std::string_view where, const std::string& what) {
    if (report) report("Standard " + std::string(where) + ": " + what);
}

}  // namespace

std::vector<SimStandardLine> sim_parse_standard(std::string_view text, std::string_view where,
                                                const SimReport& report) {
    std::vector<SimStandardLine> lines;
    std::size_t pos = 0;
    std::size_t number = 0;
    std::size_t beyond = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        // Skipped but counted, as blank lines are, so the reported numbers match the lines of the
        // file.
        if (number == 1) continue;  // the title
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = 0;
        while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first])) != 0)
            ++first;
        if (first == line.size()) continue;  // a blank line holds no ring
        // Lines refused earlier do not use up the limit, as only accepted rings are in the list.
        // Those beyond it are counted without being read and get one report together.
        if (lines.size() >= kSimStandardLines) {
            ++beyond;
            continue;
        }
        const std::string place = "line " + std::to_string(number);
        if (line.size() > kSimStandardColumns) {
            say(report, where,
                place + " longer than " + std::to_string(kSimStandardColumns) +
                    " characters, the rest ignored");
            line = line.substr(0, kSimStandardColumns);
        }
        std::string_view rest = line.substr(first);
        SimStandardLine ring;
        // A line with only a d-spacing passes with intensity 0, since the empty field reads as 0.
        if (!next_number(rest, ring.d) || !next_number(rest, ring.intensity)) {
            say(report, where, place + " does not read as a d-spacing and an intensity, ignored");
            continue;
        }
        // A missing d-spacing, as in ",50", has been read as 0 and is refused here.
        if (!(ring.d > 0.0) || ring.intensity < 0.0) {
            say(report, where, place + " has a d-spacing of 0 or less or a negative intensity, ignored");
            continue;
        }
        lines.push_back(ring);
    }
    if (beyond > 0)
        say(report, where,
            std::to_string(beyond) + " line(s) beyond the first " +
                std::to_string(kSimStandardLines) + " rings ignored");
    return lines;
}

std::vector<SimStandardLine> sim_read_standard(const std::string& path, const SimReport& report) {
    bool refused = false;
    std::FILE* f = os_open_read_text_stream(path, refused);
    if (f == nullptr) {
        if (report) report("Standard " + err_open_failure_said(path, refused, errno) + ", no rings");
        return {};
    }
    std::string text;
    char buffer[4096];
    bool cut = false;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) break;
        // Only a file larger than the limit gets here; one of exactly that size ends with a read
        // of 0 bytes.
        if (text.size() + n > kSimStandardBytes) {
            text.append(buffer, kSimStandardBytes - text.size());
            cut = true;
            break;
        }
        text.append(buffer, n);
    }
    // fread returns 0 at the end of the file and on an error alike, so the stream must be asked,
    // and before it is closed. After an error the part already read is dropped.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        say(report, path, "read error, no rings");
        return {};
    }
    if (cut) {
        // The last line may be cut: drop it.
        const std::size_t last = text.rfind('\n');
        // A cut number could still read as a valid one: "3.25,100" cut to "3.25,10" would give a
        // ring of intensity 10. Text without a newline is dropped altogether.
        text.resize(last == std::string::npos ? 0 : last + 1);
        say(report, path,
            "longer than " + std::to_string(kSimStandardBytes) + " bytes, the rest ignored");
    }
    return sim_parse_standard(text, path, report);
}

// A name holding a "/" is taken as a path already and returned unchanged.
std::string sim_standard_path(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    std::string dir;
    if (const char* sysdata = std::getenv("SYSDATA"); sysdata != nullptr && *sysdata != '\0')
        dir = sysdata;
    else
        dir = DRAV_SOURCE_DIR "/data/sysdata/";
    // An empty SYSDATA counts as unset above, so dir is not empty here and back() is defined.
    // "/x/sys" and "/x/sys/" lead to the same path.
    if (dir.back() != '/') dir.push_back('/');
    return dir + std::string(name);
}

}  // namespace drav
