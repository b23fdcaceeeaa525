// The project database file.
#include "config/proj_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <map>

#include "os/file_replace.h"
#include "os/path.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/iopen.h"
#include "support/rdf.h"
#include "support/recio.h"
#include "support/sort.h"
#include "support/str.h"

namespace drav {

namespace {

constexpr std::array<std::string_view, 16> kProjTexts = {
    "No project database file is defined: %1",
    "Unable to open project database file for reading: %1",
    "Unable to open project database file for writing: %1",
    "Unable to read current project",
    "Requested project name is not in database: %1",
    "Requested current project directory is not in database",
    "Unable to save project - database may be corrupted",
    "Unable to close project - database may be corrupted",
    "Duplicate project name in database: %1",
    "Duplicate project directory in database: %1",
    "Current project is not allowed here",
    "There are no existing projects in the project list",
    "There are no additional projects in the project list",
    "Can't locate project's directory: %1",
    "Can't locate project's configuration file: %1",
    "Network connection is down: %1",
};
constexpr std::size_t kProjTextCell = 60;

constexpr std::string_view kReadOnWrite = "Attempt to read project file open for writing only";
constexpr std::string_view kWriteOnRead = "Attempt to write project file open for reading only";
constexpr std::string_view kReadError = "Error reading project file";
constexpr std::string_view kTooSmall = "List buffer is too small for project list";

// What the library remembers between its calls.
struct ProjFileState {
    std::int32_t mode = 0;          // 0 read, 1 write
    std::int32_t unit = -1;         // the unit open for writing
    bool replacing = false;         // writing a temporary that replaces the target
    bool written = false;           // PROJ_WRITE wrote the whole file
    FixedText<kProjLineLength> target;
    FixedText<kProjLineLength> temporary;
    // Reading: the file, the number of the last line read, and the lines
    // that held bytes a message must show escaped when they were last read,
    // by their numbers (kept from one open of the same file to the next, so
    // that an entry read by one operation is named by the next).
    std::string reading;
    std::int32_t line_number = 0;
    std::map<std::int32_t, std::string> odd_lines;
};
ProjFileState g_state;

bool is_project_line(TextIn line) { return STR_COMPARE_NOCASE(line, "PROJECT", 7) == 0 && line.size() >= 7; }

bool is_blank(TextIn line) { return STR_LEN_NONBLANK(line) == 0; }

// 1-based position of the first "=", else of the first blank; 0 for none.
std::size_t separator(TextIn line) {
    std::size_t p = line.find('=');
    if (p == std::string_view::npos) p = line.find(' ');
    return p == std::string_view::npos ? 0 : p + 1;
}

// The text from 0-based position `from` with leading blanks removed.
TextIn rest_from(TextIn line, std::size_t from) {
    if (from >= line.size()) return {};
    TextIn rest = line.substr(from);
    const std::size_t first = rest.find_first_not_of(' ');
    return first == std::string_view::npos ? TextIn{} : rest.substr(first);
}

// One line into `line` (blanked first, so that what a short last line left
// is blank); the reader's status.  A directory that older runs wrote with
// mixed separators is read with "/" throughout, so that it is shown and
// written back so.
StatusCode read_line(std::int32_t channel, TextOut line) {
    text_blank(line);
    StatusCode status = 0;
    RDF_READ_LINE(channel, line, static_cast<int>(line.size()), status);
    fspec_unmix_separators(line);
    const TextIn text = text_trim(TextIn(line.data(), line.size()));
    if (status == 0 || (status == -1 && !text.empty())) {
        ProjFileState& s = g_state;
        ++s.line_number;
        s.odd_lines.erase(s.line_number);
        if (str_escape_controls(text) != text) s.odd_lines.emplace(s.line_number, std::string(text));
    }
    return status;
}

// Rewind: the lines are counted again from the first.
void rewind_lines(std::int32_t channel, StatusCode& status) {
    RDF_REWIND(channel, status);
    g_state.line_number = 0;
}

StatusCode write_line(std::int32_t unit, std::string_view text) {
    std::string line(text);
    line += '\r';  // the record layer ends the line with its LF
    return ERR_IOSTAT(rio_write_line(unit, line));
}

}  // namespace

void PROJ_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    int code = 0;
    int facility = 0;
    ERR_DECODE(status, 0, code, facility);
    if (facility != kProjFacility) {
        text_blank(text);
        return;
    }
    if (code >= 1 && code <= static_cast<int>(kProjTexts.size())) {
        FixedText<kProjTextCell> cell(kProjTexts[static_cast<std::size_t>(code - 1)]);
        text_set(text, cell.view());
        return;
    }
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "PROJ_LIB error #%10d", static_cast<int>(status));
    text_set(text, std::string_view(buf, static_cast<std::size_t>(n)));
}

std::int32_t PROJ_OPEN(TextIn file, TextIn dflt, std::int32_t mode, TextOut detail,
                       StatusCode& status) {
    ProjFileState& s = g_state;
    s.mode = mode;
    if (mode == 0) {
        if (s.reading != text_trim(file)) s.odd_lines.clear();
        s.reading = std::string(text_trim(file));
        s.line_number = 0;
        const std::int32_t channel = RDF_OPEN(file, dflt, detail, status);
        // The file and why it could not be opened ("not a regular file" for
        // a pipe or a device, which is refused, never waited on).
        if (status != 0) text_set(detail, err_file_detail(file, status));
        return channel;
    }

    s.written = false;
    s.unit = -1;
    IOPEN_TRANSLATE(file, dflt, s.target.span());
    s.replacing = os_spec_is_plain_file(s.target.view());
    status = 0;
    if (s.replacing) status = os_temp_spec_beside(s.target.view(), s.temporary.span());
    if (status == 0) {
        s.unit = s.replacing
                     ? IOPEN(s.temporary.view(), " ", "NEW", "SEQUENTIAL", "FORMATTED", kProjLineLength, 0, status)
                     : IOPEN(file, dflt, "NEW", "SEQUENTIAL", "FORMATTED", kProjLineLength, 0, status);
    }
    if (s.unit < 0) {
        text_set(detail, "Error opening parameter file " + std::string(text_trim(file)));
        if (status == 0) status = -1;
        return -1;
    }
    return s.unit;
}

void PROJ_CLOSE(std::int32_t channel, StatusCode& status) {
    ProjFileState& s = g_state;
    if (s.mode == 0) {
        RDF_CLOSE(channel, status);
        return;
    }
    IOPEN_CLOSE(channel, status);
    if (channel == s.unit) s.unit = -1;
    if (!s.replacing) return;
    if (status == 0 && s.written) status = os_replace_file(s.temporary.view(), s.target.view());
    if (status != 0 || !s.written) os_delete_file(s.temporary.view());
    s.replacing = false;
    s.written = false;
}

void PROJ_READ_CURRENT(std::int32_t channel, TextOut spec, TextOut detail, StatusCode& status) {
    text_blank(spec);
    if (g_state.mode != 0) {
        text_set(detail, kReadOnWrite);
        status = -2;
        return;
    }
    rewind_lines(channel, status);
    if (status != 0) {
        text_set(detail, "Error rewinding project file");
        return;
    }
    FixedText<kProjLineLength> line;
    for (;;) {
        const StatusCode read = read_line(channel, line.span());
        if (read != 0 && read != -1) {
            text_set(detail, kReadError);
            status = read;
            return;
        }
        if (!is_blank(line.view())) break;
        if (read == -1) {
            status = 0;
            return;
        }
    }
    if (!is_project_line(line.view())) {
        // Not a current line: the entry it holds is read again with the list.
        rewind_lines(channel, status);
        if (status != 0) text_set(detail, "Error rewinding project file");
        return;
    }
    const std::size_t p = separator(line.view());
    const auto length = static_cast<std::size_t>(STR_LEN_NONBLANK(line.view()));
    if (p > 0 && p < length) text_set(spec, rest_from(line.view(), p));
    status = 0;
}

void PROJ_READ_LIST(std::int32_t channel, std::span<char> list, std::int32_t line_length,
                    std::int32_t capacity, std::int32_t& count, TextOut detail, StatusCode& status) {
    count = 0;
    if (g_state.mode != 0) {
        text_set(detail, kReadOnWrite);
        status = -2;
        return;
    }
    const std::size_t width =
        static_cast<std::size_t>(std::clamp(line_length, 1, kProjLineLength));
    const std::int32_t room = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(capacity, 0)), list.size() / width));
    FixedText<kProjLineLength> buffer;
    const TextOut line = buffer.span().first(width);
    auto fail = [&](StatusCode code, TextIn text) {
        text_set(detail, text);
        status = code;
    };

    for (std::int64_t n = 0; n <= room; ++n) {
        const StatusCode read = read_line(channel, line);
        if (read != 0 && read != -1) return fail(read, kReadError);
        const TextIn text(line.data(), line.size());
        if (!is_blank(text) && !(count == 0 && is_project_line(text))) {
            if (count >= room) return fail(-4, kTooSmall);
            std::copy(line.begin(), line.end(),
                      list.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(count) * width));
            ++count;
        }
        if (read == -1) {
            status = 0;
            return;
        }
    }
    // Every line allowed has been read: the list is whole only when the file ends here.
    const StatusCode read = read_line(channel, line);
    if (read == -1 && is_blank(TextIn(line.data(), line.size()))) {
        status = 0;
        return;
    }
    if (read != 0 && read != -1) return fail(read, kReadError);
    fail(-4, kTooSmall);
}

void PROJ_WRITE(std::int32_t unit, TextIn current_spec, std::span<char> list,
                std::int32_t line_length, std::int32_t count, TextOut detail, StatusCode& status) {
    ProjFileState& s = g_state;
    if (s.mode != 1) {
        text_set(detail, kWriteOnRead);
        status = -2;
        return;
    }
    s.written = false;
    const std::size_t width =
        static_cast<std::size_t>(std::clamp(line_length, 1, kProjLineLength));
    const std::int32_t n = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), list.size() / width));
    if (n >= 2) {
        const auto w = static_cast<SortArg>(width);
        SORT_QUICK(list.data(), w, n, w, SORT_COMPARE_TEXT, SORT_SWAP_TEXT, 1, 0, status);
    }
    status = write_line(unit, "PROJECT=" + std::string(text_trim(current_spec)));
    if (status != 0) {
        text_set(detail, "Error writing current project directory");
        return;
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const TextIn entry(list.data() + static_cast<std::size_t>(k) * width, width);
        const TextIn trimmed = text_trim(entry);
        status = write_line(unit, trimmed.empty() ? TextIn(" ") : trimmed);
        if (status != 0) {
            text_set(detail, "Error writing project list");
            return;
        }
    }
    s.written = true;
}

void PROJ_SPLIT_ENTRY(TextIn line, TextOut name, TextOut spec) {
    text_blank(name);
    text_blank(spec);
    const std::size_t p = separator(line);
    const auto length = static_cast<std::size_t>(STR_LEN_NONBLANK(line));
    if (p <= 1 || p >= length) return;
    text_set(name, rest_from(line.substr(0, p - 1), 0));
    text_set(spec, rest_from(line, p));
}

std::string proj_text_shown(TextIn text) {
    const TextIn trimmed = text_trim(text);
    std::string shown = str_escape_controls(trimmed);
    if (shown == trimmed) return shown;
    for (const auto& [number, line] : g_state.odd_lines) {
        if (line.find(trimmed) == std::string::npos) continue;
        shown += " (" + g_state.reading + ", line " + std::to_string(number) + ")";
        break;
    }
    return shown;
}

void proj_file_reset() {
    ProjFileState& s = g_state;
    if (s.unit >= 0) {
        StatusCode ignored = 0;
        IOPEN_CLOSE(s.unit, ignored);
    }
    if (s.replacing) os_delete_file(s.temporary.view());
    s = ProjFileState{};
}

}  // namespace drav
