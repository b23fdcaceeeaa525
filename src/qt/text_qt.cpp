/*
 * Converts between byte texts and QString: one form for display, with controls escaped and line
 * breaks unified, and one for editing that keeps every valid character. The size function must
 * agree with the editing form, or positions in the two texts drift apart.
 */
#include "qt/text_qt.h"

#include <cstdint>

#include "support/str.h"

namespace drav::gui {

QString qt_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // With no further break, find_first_of gives npos, which the minimum turns into the end of
        // the text.
        const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        shown += str_escape_controls(text.substr(i, end - i));
        if (end == text.size()) break;
        shown += '\n';
        // A pair of different break characters is one break.
        i = end + 1;
        // "a\r\n\nb" has two breaks: the pair, then the single "\n". Two equal characters stay two
        // breaks.
        if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != text[end]) ++i;
    }
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string qt_bytes(const QString& text) { return text.toUtf8().toStdString(); }

namespace {

// The code point of one character of a text (str_char_next), -1 for none.
std::int32_t code_point(std::string_view c) {
    // Reads the first byte unchecked, so c must not be empty.
    const auto lead = static_cast<unsigned char>(c[0]);
    if (c.size() == 1) return lead < 0x80 ? lead : -1;
    const Utf8Char u = str_utf8_char(c, 0);
    // A decoded length that differs from the piece's length counts as no character.
    return u.size == c.size() ? static_cast<std::int32_t>(u.code) : -1;
}

}  // namespace

QString qt_text_exact(std::string_view text) {
    QString exact;
    exact.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t next = str_char_next(text, i);
        const std::string_view c = text.substr(i, next - i);
        i = next;
        const std::int32_t u = code_point(c);
        if (u < 0) {
            // str_escape_controls writes a lone byte beyond ASCII as \xNN.
            for (char b : c) {
                const std::string escaped = str_escape_controls(std::string_view(&b, 1));
                exact += QString::fromLatin1(escaped.data(), static_cast<qsizetype>(escaped.size()));
            }
        } else if (u >= 0x10000) {
            // Beyond 0xFFFF a character takes two units: U+1F600 becomes D83D DE00.
            exact += QChar(QChar::highSurrogate(static_cast<char32_t>(u)));
            exact += QChar(QChar::lowSurrogate(static_cast<char32_t>(u)));
        } else {
            exact += QChar(static_cast<char16_t>(u));
        }
    }
    return exact;
}

int qt_text_exact_size(std::string_view character) {
    const std::int32_t u = code_point(character);
    // Four places for each byte, the length of "\xNN".
    if (u < 0) return 4 * static_cast<int>(character.size());
    return u >= 0x10000 ? 2 : 1;
}

}  // namespace drav::gui
