#include "ui/unattended.h"

#include <cstdio>
#include <string>

namespace drav {

namespace {

bool g_unattended = false;

// The text without the blanks around it.
std::string_view trimmed(std::string_view text) {
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) return {};
    const std::size_t start = text.find_first_not_of(" \t");
    return text.substr(start, end + 1 - start);
}

}  // namespace

bool ui_unattended() { return g_unattended; }

void ui_set_unattended(bool unattended) { g_unattended = unattended; }

void ui_note_line(std::string_view text) {
    std::string line(trimmed(text));
    // A NUL would end the line early for a reader of the stream.
    for (char& c : line)
        if (c == '\0') c = ' ';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ui_note_answer(std::string_view text, std::string_view answer) {
    ui_note_line(std::string(trimmed(text)) + "  [" + std::string(answer) + "]");
}

}  // namespace drav
