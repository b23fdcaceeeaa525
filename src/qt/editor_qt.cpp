/*
 * Runs a modal text editor whose state lives in a TextEditor model, with a QPlainTextEdit as its
 * display. The event filter turns the field's keys and mouse buttons into model calls and swallows
 * the events; after_action then either closes the dialog or has show_model copy text, selection
 * and scroll position back into the widgets. Model positions are byte offsets and field positions
 * are QString units, so positions pass through to_field or to_model on their way across. While
 * show_model writes to the widgets, updating_ keeps the scroll bar's signal from feeding back into
 * the model.
 */
#include "qt/editor_qt.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <string_view>
#include <vector>

#include "qt/text_qt.h"
#include "support/str.h"

namespace drav::gui {

namespace {

// The field shows the model's text as qt_text_exact does, without the CRs
// of its line ends.  Every character of the model (str_char_next) is a run
// of the field's positions, none for a CR, so that positions map both ways
// exactly; a field position inside a run maps to its character's start.
int shown_size(std::string_view c) { return c == "\r" ? 0 : qt_text_exact_size(c); }

// Must leave out exactly what shown_size counts as 0; otherwise the positions computed by to_field
// and to_model drift away from the text in the field.
QString shown_text(const std::string& model) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(model.size()));
    for (std::size_t i = 0; i < model.size();) {
        const std::size_t next = str_char_next(model, i);
        const std::string_view c = std::string_view(model).substr(i, next - i);
        i = next;
        if (c != "\r") shown += qt_text_exact(c);
    }
    return shown;
}

// Adds up the field sizes of the characters that end at or before pos. A pos past the end is
// clamped, and one inside a multi-byte character counts as that character's start. In "a\r\nb",
// pos 3 gives 1 + 0 + 1 = 2, while pos 1 and pos 2 both give 1.
int to_field(const std::string& model, std::size_t pos) {
    pos = std::min(pos, model.size());
    int shown = 0;
    for (std::size_t i = 0; i < pos;) {
        const std::size_t next = str_char_next(model, i);
        if (next > pos) break;
        shown += shown_size(std::string_view(model).substr(i, next - i));
        i = next;
    }
    return shown;
}

// The inverse walk: it stops as soon as field_pos units are used up, so a CR that follows is not
// stepped over. In "a\r\nb", field position 1 gives byte 1, before the CR, and 2 gives byte 3, the
// "b". A field_pos past the end gives model.size().
std::size_t to_model(const std::string& model, int field_pos) {
    std::size_t i = 0;
    int seen = 0;
    // A line end's CR LF counts as one place, taken before its CR.
    while (i < model.size() && seen < field_pos) {
        const std::size_t next = str_char_next(model, i);
        const int n = shown_size(std::string_view(model).substr(i, next - i));
        if (seen + n > field_pos) break;
        seen += n;
        i = next;
    }
    return i;
}

// The characters a key types, each as its UTF-8 bytes; control
// characters (C0, DEL, C1) type none.
std::vector<std::string> typed_characters(const QString& text) {
    std::vector<std::string> typed;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair has to be converted as one character to give valid UTF-8. A half
        // without its partner gets n = 1 and is dropped by the isSurrogate test below.
        const qsizetype n =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QStringView c = QStringView(text).mid(i, n);
        i += n;
        const char32_t u = n == 2 ? QChar::surrogateToUcs4(c[0], c[1]) : c[0].unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || QChar::isSurrogate(u)) continue;
        typed.push_back(c.toUtf8().toStdString());
    }
    return typed;
}

}  // namespace

// The editor is kept by reference and must outlive the dialog. Header, number column and some
// buttons exist only if the model asks for them, which is why later code tests for null before
// using them.
EditorDialog::EditorDialog(TextEditor& editor, QWidget* owner) : QDialog(owner), editor_(editor) {
    setWindowTitle(qt_text(editor.title()));
    setModal(true);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* layout = new QVBoxLayout(this);
    if (editor.header_lines() > 0) {
        const std::string h = editor.header_text();
        header_ = new QLabel(qt_text(h));
        header_->setFont(fixed);
        header_->setWordWrap(true);
        layout->addWidget(header_);
    }
    auto* row = new QHBoxLayout;
    if ((editor.flags() & kEdNumbers) != 0) {
        numbers_ = new QLabel;
        numbers_->setFont(fixed);
        numbers_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(numbers_);
    }
    field_ = new QPlainTextEdit;
    field_->setFont(fixed);
    field_->setLineWrapMode(QPlainTextEdit::NoWrap);
    field_->setReadOnly(!editor.editable());
    field_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse |
                                   Qt::TextEditable);
    const QFontMetrics fm(fixed);
    // Room for two columns more than the model's width, plus 24 pixels: with an "M" of 8 pixels
    // and a width of 60 this is 8 * 62 + 24 = 520. The height leaves out the lines the header
    // label already shows, but keeps at least one.
    field_->setMinimumWidth(fm.horizontalAdvance(QChar('M')) * (editor.width() + 2) + 24);
    field_->setMinimumHeight(fm.lineSpacing() * std::max(editor.rows() - editor.header_lines(), 1) + 12);
    // Both objects need the filter: key presses arrive at the field itself, mouse events at its
    // viewport.
    field_->installEventFilter(this);
    field_->viewport()->installEventFilter(this);
    row->addWidget(field_);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    auto add = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        // Buttons in a QDialog are auto-default unless told otherwise, and would become the
        // default on getting the focus. Here show_model alone decides which one is the default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id]() {
            editor_.press(id);
            after_action();
        });
        buttons->addWidget(b);
        buttons_.emplace_back(id, b);
    };
    add(kEdButtonOk, "OK");
    if (editor.has_cancel()) add(kEdButtonCancel, "Cancel");
    if (editor.has_print_write()) {
        add(kEdButtonPrint, "&Print...");
        add(kEdButtonWrite, "&Write...");
    }
    if (editor.has_read()) add(kEdButtonRead, "&Read...");
    buttons->addStretch();
    layout->addLayout(buttons);
    // With wrapping off, the bar's value is the number of the first visible line, so it can go to
    // the model as it is. The field has already scrolled itself; only the number column has to
    // follow.
    connect(field_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (updating_) return;
        editor_.scroll_to(v);
        if (numbers_ != nullptr) numbers_->setText(shown_text(editor_.number_column()));
    });
    if (editor.timeout_seconds() > 0) {
        // The time runs from construction, not from exec. With this as the context object, a
        // dialog destroyed earlier drops the call.
        QTimer::singleShot(editor.timeout_ms(), this, [this]() {
            editor_.time_out();
            after_action();
        });
    }
    show_model();
    field_->setFocus();
}

QPushButton* EditorDialog::button(int id) const {
    for (const auto& [i, b] : buttons_)
        if (i == id) return b;
    return nullptr;
}

void EditorDialog::show_model() {
    updating_ = true;
    const std::string& text = editor_.text();
    const QString shown = shown_text(text);
    // setPlainText resets the cursor and the scroll position, so it is skipped while the text is
    // unchanged.
    if (field_->toPlainText() != shown) field_->setPlainText(shown);
    QTextCursor c = field_->textCursor();
    c.setPosition(to_field(text, editor_.selection_start()));
    c.setPosition(to_field(text, editor_.selection_end()), QTextCursor::KeepAnchor);
    field_->setTextCursor(c);
    // Comes after setTextCursor, which scrolls the cursor into view; the model's first visible
    // line has to win.
    field_->verticalScrollBar()->setValue(editor_.first_visible());
    if (numbers_ != nullptr) numbers_->setText(shown_text(editor_.number_column()));
    if (QPushButton* w = button(kEdButtonWrite)) w->setDefault(editor_.write_is_default());
    if (QPushButton* ok = button(kEdButtonOk)) ok->setDefault(!editor_.editable() && !editor_.write_is_default());
    updating_ = false;
}

// Ends each user action: the model alone decides whether the dialog closes and which widget gets
// the focus. A result of 0 closes it as Accepted, any other as Rejected.
void EditorDialog::after_action() {
    if (editor_.ended()) {
        done(editor_.result() == 0 ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    show_model();
    switch (editor_.focus()) {
        case EdFocus::field: field_->setFocus(); break;
        case EdFocus::ok: if (button(kEdButtonOk)) button(kEdButtonOk)->setFocus(); break;
        case EdFocus::cancel: if (button(kEdButtonCancel)) button(kEdButtonCancel)->setFocus(); break;
        case EdFocus::write: if (button(kEdButtonWrite)) button(kEdButtonWrite)->setFocus(); break;
    }
}

// Reached by the close box and by ESC outside the field; ESC in the field is taken by the event
// filter. The model sees the escape first, and Cancel only if that did not end it.
void EditorDialog::reject() {
    editor_.key(EdKey::escape);
    if (!editor_.ended()) editor_.press(kEdButtonCancel);
    after_action();
}

bool EditorDialog::eventFilter(QObject* watched, QEvent* event) {
    // Every key press in the field is swallowed, even one that means nothing to the model, so
    // QPlainTextEdit's own key handling never changes the text behind the model's back.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool ctrl = (k->modifiers() & Qt::ControlModifier) != 0;
        const bool shift = (k->modifiers() & Qt::ShiftModifier) != 0;
        bool handled = true;
        switch (k->key()) {
            case Qt::Key_Up: editor_.key(EdKey::up); break;
            case Qt::Key_Down: editor_.key(EdKey::down); break;
            case Qt::Key_PageUp: editor_.key(EdKey::page_up); break;
            case Qt::Key_PageDown: editor_.key(EdKey::page_down); break;
            case Qt::Key_Left: editor_.key(EdKey::left); break;
            case Qt::Key_Right: editor_.key(EdKey::right); break;
            case Qt::Key_Home: editor_.key(ctrl ? EdKey::text_start : EdKey::home); break;
            case Qt::Key_End: editor_.key(ctrl ? EdKey::text_end : EdKey::end); break;
            case Qt::Key_Return:
            case Qt::Key_Enter: editor_.key(EdKey::enter); break;
            case Qt::Key_Escape: editor_.key(EdKey::escape); break;
            case Qt::Key_Delete:
                editor_.key(shift ? EdKey::cut : EdKey::del);
                break;
            case Qt::Key_Backspace: editor_.key(EdKey::backspace); break;
            case Qt::Key_Tab: editor_.key(EdKey::tab); break;
            case Qt::Key_Backtab: editor_.key(EdKey::shift_tab); break;
            case Qt::Key_Insert:
                if (ctrl) editor_.key(EdKey::copy);
                else if (shift) editor_.key(EdKey::paste);
                break;
            default:
                if (ctrl && k->key() == Qt::Key_A) editor_.key(EdKey::select_all);
                else if (ctrl && k->key() == Qt::Key_C) editor_.key(EdKey::copy);
                else if (ctrl && k->key() == Qt::Key_X) editor_.key(EdKey::cut);
                else if (ctrl && k->key() == Qt::Key_V) editor_.key(EdKey::paste);
                else if (!ctrl && !k->text().isEmpty())
                    for (const std::string& c : typed_characters(k->text())) editor_.type(c);
                else if (!ctrl && (k->key() == Qt::Key_Shift || k->key() == Qt::Key_Control)) handled = true;
                break;
        }
        if (handled) after_action();
        return true;
    }
    if (watched == field_->viewport()) {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
            type == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            const std::string& text = editor_.text();
            // The event's position is in viewport coordinates, as cursorForPosition expects; the
            // resulting field position becomes a byte offset.
            const std::size_t pos = to_model(text, field_->cursorForPosition(m->position().toPoint()).position());
            if (m->button() == Qt::RightButton) {
                if (type == QEvent::MouseButtonPress) editor_.right_click();
            } else if (type == QEvent::MouseButtonDblClick) {
                editor_.double_click(pos);
            } else if (type == QEvent::MouseButtonPress) {
                editor_.click(pos);
                // Kept for the release: pressing at 5 and releasing at 9 selects from 5 to 9,
                // while a release at the same place leaves the result of the click alone.
                press_pos_ = pos;
            } else if (pos != press_pos_) {
                editor_.select(press_pos_, pos);
            }
            after_action();
            return true;
        }
        // Swallowed so that the field starts no drag selection of its own; a dragged selection
        // appears on release.
        if (event->type() == QEvent::MouseMove) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The return value is 0 however the dialog ended; the outcome is in the editor's own state. If
// exec returns before the model has ended, it is sent Cancel.
int qt_edit_text(TextEditor& editor, QWidget* owner) {
    EditorDialog dialog(editor, owner);
    dialog.exec();
    if (!editor.ended()) editor.press(kEdButtonCancel);
    return 0;
}

}  // namespace drav::gui
