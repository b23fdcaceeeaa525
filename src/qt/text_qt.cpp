#include "qt/text_qt.h"

#include "support/str.h"

namespace drav::gui {

QString qt_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        shown += str_escape_controls(text.substr(i, end - i));
        if (end == text.size()) break;
        shown += '\n';
        // A pair of different break characters is one break.
        i = end + 1;
        if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != text[end]) ++i;
    }
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string qt_bytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace drav::gui
