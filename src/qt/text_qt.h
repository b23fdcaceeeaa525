// The program's texts in Qt's widgets.  The program's texts are UTF-8, as
// the screen draws them (ui/vlib.h, v_text_cells): a widget shows each
// character as it is; a byte that is no part of a UTF-8 character, and a
// control character, as "\xNN" (str_escape_controls), as the screen and the
// standard error show them.  Line breaks ("\r\n", "\n\r", "\r") are "\n".
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace drav::gui {

QString qt_text(std::string_view text);
// What a widget holds (typed or chosen) as the program's text: UTF-8.
std::string qt_bytes(const QString& text);

// A text to be edited (the text editor's field, the clipboard): each UTF-8
// character as it is, control characters and line breaks too; a byte that
// is no part of a UTF-8 character, and bytes that encode none (an overlong
// form, a surrogate), as "\xNN" each, as qt_text shows them.
QString qt_text_exact(std::string_view text);
// The places (UTF-16 units) one character of a text (str_char_next) takes
// in qt_text_exact.
int qt_text_exact_size(std::string_view character);

}  // namespace drav::gui
