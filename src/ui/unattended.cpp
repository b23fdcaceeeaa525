#include "ui/unattended.h"

#include <cstdio>
#include <string>
#include <utility>

#include "os/stdout_file.h"
#include "support/str.h"

namespace drav {

namespace {

bool g_unattended = false;
std::string g_declined;

// The text without the blanks around it.
std::string_view trimmed(std::string_view text) {
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) return {};
    const std::size_t start = text.find_first_not_of(" \t");
    return text.substr(start, end + 1 - start);
}

// One line: the text without the blanks around it, a NUL (which would end
// it early for a reader) made a blank, then a line end.
std::string line_of(std::string_view text) {
    std::string line(trimmed(text));
    for (char& c : line)
        if (c == '\0') c = ' ';
    line += '\n';
    return line;
}

// The same for a terminal, as the screen shows it: the text's own line
// breaks as blanks, other control characters (a file name's ESC, BEL, BS)
// written as "\xNN", so that they neither act on the terminal nor hide.
std::string shown_line_of(std::string_view text) { return str_one_line(trimmed(text)) + '\n'; }

}  // namespace

bool ui_unattended() { return g_unattended; }

void ui_set_unattended(bool unattended) { g_unattended = unattended; }

void ui_note_line(std::string_view text) {
    const std::string line = shown_line_of(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ui_out_line(std::string_view text) { os_write_original_stdout(line_of(text)); }

void ui_note_answer(std::string_view text, std::string_view answer) {
    ui_note_line(std::string(trimmed(text)) + "  [" + std::string(answer) + "]");
}

void ui_note_declined(std::string_view text, std::string_view answer, std::string_view what) {
    ui_note_answer(text, answer);
    if (g_declined.empty())
        g_declined = str_one_line(trimmed(what.empty() ? text : what)) + "  [" + std::string(answer) + "]";
}

std::string ui_take_declined() { return std::exchange(g_declined, std::string()); }

std::string ui_no_one_to_answer(std::string_view what) {
    const std::string suffix = ": " + std::string(kNoOneToAnswer);
    std::string text(trimmed(what));
    const std::size_t room = kNoOneToAnswerWords - suffix.size();
    if (text.size() > room) {
        // The start says what waited, the end its answer.
        // Cut between whole characters: never inside a UTF-8 one.
        const auto continuation = [&text](std::size_t i) {
            return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U;
        };
        std::size_t cut = (room - 3) / 2;
        while (cut > 0 && continuation(cut)) --cut;
        std::size_t from = text.size() - (room - 3 - (room - 3) / 2);
        while (continuation(from)) ++from;
        text = text.substr(0, cut) + "..." + text.substr(from);
    }
    return text + suffix;
}

}  // namespace drav
