// The Qt text editor, offscreen: keys sent to the field reach the model,
// protected columns hold, typing stops at the line width, OK takes the
// text over.
#include "qt/editor_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/target_list.h"
#include "qt/dialog_host_qt.h"
#include "ui/dialog_host.h"
#include "ui/editor.h"
#include "ui/scripted_dialog_host.h"

namespace drav::gui {
namespace {

void send_key(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

TEST(QtEditorTest, TypedKeysGoThroughTheModelAndOkTakesTheText) {
    QtDialogHost host;
    ScopedDialogHost scope{host};
    std::vector<char> lines(3 * 6, ' ');
    const std::string first = "12ab";
    std::copy(first.begin(), first.end(), lines.begin());
    std::int32_t count = 1, current = 0;
    std::string shown;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &shown]() {
        auto* dialog = dynamic_cast<EditorDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        QWidget* field = dialog->field();
        send_key(field, Qt::Key_Home);
        send_key(field, Qt::Key_X, "x");      // column 1 is protected
        send_key(field, Qt::Key_End);
        send_key(field, Qt::Key_Z, "z");      // at the width: typing stops
        send_key(field, Qt::Key_Left);
        send_key(field, Qt::Key_Left);
        send_key(field, Qt::Key_Z, "z");
        shown = dialog->field()->toPlainText().toStdString();
        dialog->button(kEdButtonOk)->click();
    });
    timer->start(10);
    EXPECT_EQ(DLG_EDIT_TEXT("Edit", lines, 3, 6, count, 5, 1, current, 2, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(shown, "12abz \n");
    EXPECT_EQ(std::string(lines.begin(), lines.begin() + 6), "12abz ");
    EXPECT_EQ(count, 1);
}

// A key pressed in the field (with the text it types), or a click at a
// position of the field's text (key 0).
struct FieldStroke {
    int key;
    QString text;
    int click_at = -1;
};

void stroke_field(QPlainTextEdit* field, const FieldStroke& s) {
    if (s.click_at < 0) {
        send_key(field, s.key, s.text);
        return;
    }
    QTextCursor c(field->document());
    c.setPosition(s.click_at);
    const QPointF at = field->cursorRect(c).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent m(type, at, field->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &m);
    }
}

// The field shows the model's text as UTF-8 (a byte that is no part of a
// character as "\xNN"), and its positions and the model's bytes map both
// ways: keys beyond ASCII go into the lines as UTF-8, the caret keys,
// Backspace, Delete and clicks go by whole characters, a line never grows
// past its width in bytes.
TEST(QtEditorTest, TextBeyondAsciiIsShownAndEditedAsUtf8) {
    constexpr std::int32_t kWidth = 8;
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::int32_t current;
        std::vector<FieldStroke> strokes;
        const char* shown;           // the field's text afterwards
        int selection_start, selection_end;  // in the field
        std::string first_line;      // the model's
    };
    const FieldStroke home{Qt::Key_Home, {}}, left{Qt::Key_Left, {}}, right{Qt::Key_Right, {}};
    const FieldStroke del{Qt::Key_Delete, {}}, backspace{Qt::Key_Backspace, {}}, x{Qt::Key_X, "x"};
    const FieldStroke u_umlaut{Qt::Key_Udiaeresis, QString::fromUtf8("\xC3\xBC")};
    const FieldStroke euro{Qt::Key_unknown, QString::fromUtf8("\xE2\x82\xAC")};
    const FieldStroke smiley{Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80")};  // two positions of the field
    const std::vector<Case> cases = {
        {"lines shown", {"M\xC3\xBCller", "x\xFCy"}, 1, {},
         "M\xC3\xBCller \nx\\xFCy     \n", 8, 19, "M\xC3\xBCller "},
        {"typed", {"ab"}, 0, {home, right, u_umlaut, euro},
         "a\xC3\xBC\xE2\x82\xAC" "b \n", 3, 3, "a\xC3\xBC\xE2\x82\xAC" "b "},
        {"caret keys, Delete and Backspace", {"a\xC3\xBC\xE2\x82\xAC" "b"}, 0,
         {home, right, right, del, backspace}, "ab \n", 1, 1, "ab "},
        {"left", {"a\xC3\xBC\xE2\x82\xAC" "b"}, 0, {home, right, right, right, left, x},
         "a\xC3\xBCx\xE2\x82\xAC" "b\n", 3, 3, "a\xC3\xBCx\xE2\x82\xAC" "b"},
        {"a full line refuses two bytes", {"abcdefg"}, 0, {home, u_umlaut, x},
         "xabcdefg\n", 1, 1, "xabcdefg"},
        {"a byte that is no character", {"\xFC" "ab"}, 0, {home, right, x},
         "\\xFCxab    \n", 5, 5, "\xFCxab    "},
        {"a click", {"\xC3\xBC\xE2\x82\xAC" "ab"}, 0, {FieldStroke{0, {}, 2}, x},
         "\xC3\xBC\xE2\x82\xAC" "xab\n", 3, 3, "\xC3\xBC\xE2\x82\xAC" "xab"},
        {"four bytes", {"ab"}, 0, {FieldStroke{0, {}, 1}, smiley, left, x},
         "ax\xF0\x9F\x98\x80" "b \n", 2, 2, "ax\xF0\x9F\x98\x80" "b "},
    };
    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> lines(4 * kWidth, ' ');
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            std::copy(c.texts[i].begin(), c.texts[i].end(), lines.begin() + static_cast<std::ptrdiff_t>(i * kWidth));
        TextEditor editor("Edit", lines, 4, kWidth, static_cast<std::int32_t>(c.texts.size()), 10, 0,
                          c.current, 0, 0, 0, nullptr, nullptr);
        EditorDialog dialog(editor, nullptr);
        dialog.show();
        for (const FieldStroke& s : c.strokes) stroke_field(dialog.field(), s);
        EXPECT_EQ(dialog.field()->toPlainText().toStdString(), c.shown);
        EXPECT_EQ(dialog.field()->textCursor().selectionStart(), c.selection_start);
        EXPECT_EQ(dialog.field()->textCursor().selectionEnd(), c.selection_end);
        EXPECT_EQ(editor.line_text(0), c.first_line);
    }
    for (const std::string& e : host.errors) ADD_FAILURE() << e;
}

// A file read into the editor is shown as UTF-8, and Write gives its bytes
// back as they were.
TEST(QtEditorTest, ReadShowsAFileAsUtf8AndWriteGivesItsBytesBack) {
    const std::string stem = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const auto in = std::filesystem::temp_directory_path() / ("editor_qt_in_" + stem + ".txt");
    const auto out = std::filesystem::temp_directory_path() / ("editor_qt_out_" + stem + ".txt");
    const std::string bytes = "M\xC3\xBCller \r\n\xE2\x82\xAC" "12345\r\nx\xFCy     \r\n";
    {
        std::ofstream f(in, std::ios::binary);
        f << bytes;
    }
    ScriptedDialogHost host;
    ScopedDialogHost scope{host};
    std::vector<char> lines(6 * 8, ' ');
    TextEditor editor("Edit", lines, 6, 8, 0, 10, 0, 0, 0, 0, 0, nullptr, nullptr);
    EditorDialog dialog(editor, nullptr);
    dialog.show();
    host.expect_file_dialog(in.string());
    dialog.button(kEdButtonRead)->click();
    EXPECT_EQ(dialog.field()->toPlainText().toStdString(),
              "M\xC3\xBCller \n\xE2\x82\xAC" "12345\nx\\xFCy     \n");
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(dialog.field(), &all);
    host.expect_file_dialog(out.string());
    dialog.button(kEdButtonWrite)->click();
    std::ifstream f(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), bytes);
    for (const std::string& e : host.errors) ADD_FAILURE() << e;
    EXPECT_EQ(host.remaining(), 0U);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

// The clipboard holds the text editor's text as UTF-8: Copy puts the
// selected line's characters there (a byte that is no part of one as
// "\xNN"), Paste takes characters beyond ASCII as their UTF-8 bytes.
TEST(QtEditorTest, TheClipboardHoldsTheTextAsUtf8) {
    struct Case {
        const char* name;
        std::string line;
        QString clipboard;
        bool pasted_back;  // Paste of the clipboard gives the line again
    };
    const Case cases[] = {
        {"two bytes", "M\xC3\xBCller ", QString::fromUtf8("M\xC3\xBCller \r\n"), true},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80" "a", QString::fromUtf8("\xE2\x82\xAC\xF0\x9F\x98\x80" "a\r\n"), true},
        {"a byte that is no character", "x\xFCy     ", QStringLiteral("x\\xFCy     \r\n"), false},
    };
    QtDialogHost host;
    ScopedDialogHost scope{host};
    auto ctrl_key = [](QWidget* to, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar(key - Qt::Key_A + 1)));
        QApplication::sendEvent(to, &press);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::vector<char> lines(c.line.begin(), c.line.end());
            lines.resize(3 * 8, ' ');
            TextEditor editor("Edit", lines, 3, 8, 1, 10, 0, 0, 0, 0, 0, nullptr, nullptr);
            EditorDialog dialog(editor, nullptr);
            ctrl_key(dialog.field(), Qt::Key_C);  // the line is selected
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard.toStdString());
        }
        if (!c.pasted_back) continue;
        std::vector<char> lines(3 * 8, ' ');
        lines[0] = 'o';
        TextEditor editor("Edit", lines, 3, 8, 1, 10, 0, 0, 0, 0, 0, nullptr, nullptr);
        EditorDialog dialog(editor, nullptr);
        QGuiApplication::clipboard()->setText(c.clipboard);
        ctrl_key(dialog.field(), Qt::Key_V);  // over the selected line
        EXPECT_EQ(editor.text(), c.line + "\r\n");
    }
}

// A key as the window delivers it: to whatever has the focus now (a box the
// editor raised takes it), pressed and released.
void deliver_key(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QWidget* to = QApplication::focusWidget();
    if (to == nullptr) to = QApplication::activeModalWidget();
    if (to == nullptr) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &release);
}

// The keys of steps, one at a time from the event loop (so that a box
// opened by one key gets the next ones): "^A" is Ctrl+A, "<Del>", "<Down>"
// and "<Ret>" those keys, anything else typed character by character.  The
// next key is due before one is delivered, so that it reaches a box the
// key opens; nothing is delivered once the feed is gone.
class KeyFeed : public QObject {
public:
    explicit KeyFeed(const std::vector<std::string>& steps) {
        for (const std::string& step : steps) {
            if (step == "^A")
                keys_.push_back({Qt::Key_A, Qt::ControlModifier, QString(QChar(1))});
            else if (step == "<Del>")
                keys_.push_back({Qt::Key_Delete, Qt::NoModifier, {}});
            else if (step == "<Down>")
                keys_.push_back({Qt::Key_Down, Qt::NoModifier, {}});
            else if (step == "<Ret>")
                keys_.push_back({Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")});
            else
                for (char c : step) keys_.push_back({QChar(c).toUpper().unicode(), Qt::NoModifier, QString(QChar(c))});
        }
    }
    void next() {
        if (at_ >= keys_.size()) return;
        const Stroke k = keys_[at_++];
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this]() { next(); });
        deliver_key(k.key, k.modifiers, k.text);
    }

private:
    struct Stroke {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    std::vector<Stroke> keys_;
    std::size_t at_ = 0;
};

// A list row as its line check leaves it, padded to the width.
std::string checked_row(EditLineCheck check, const std::string& typed, std::size_t width) {
    FixedText<256> keep(typed);
    FixedText<256> message;
    std::int32_t reject = 0;
    check(1, "", FixedText<256>(typed).view(), keep.span(), message.span(), reject);
    EXPECT_EQ(reject, 0) << typed << ": " << message.str();
    std::string row(keep.view().substr(0, width));
    row.resize(width, ' ');
    return row;
}

// The run and the target list as the window delivers keys: Ctrl+A and
// Delete clear the list without a question in the way, Down on the last row
// adds a row, and every key typed lands where the caret stands, also the
// first ones after Delete or Down.
TEST(QtEditorTest, KeysInTheRunAndTargetListsLandWhereTheCaretStands) {
    struct Case {
        const char* name;
        EditLineCheck check;
        std::size_t width;
        std::string first_row;            // the list at the start
        std::vector<std::string> steps;   // the keys, Enter last
        std::vector<std::string> rows;    // the list after, as typed
    };
    const std::vector<Case> cases = {
        {"runs replaced", scan_run_list_check, kRunLineLength, "0 000 10 3600",
         {"^A", "<Del>", "1 001 10 25", "<Down>", "2 001 12 25", "<Ret>"},
         {"1 001 10 25", "2 001 12 25"}},
        {"runs added to", scan_run_list_check, kRunLineLength, "0 000 10 3600",
         {"<Down>", "1 001 10 25", "<Ret>"}, {"0 000 10 3600", "1 001 10 25"}},
        {"targets replaced", scan_target_list_check, kTargetLineLength, "0 000 2 2 60 0",
         {"^A", "<Del>", "1 001 10 25 2 0", "<Down>", "2 001 12 25 2 0", "<Ret>"},
         {"1 001 10 25 2 0", "2 001 12 25 2 0"}},
        {"targets added to", scan_target_list_check, kTargetLineLength, "0 000 2 2 60 0",
         {"<Down>", "1 001 10 25 2 0", "<Ret>"}, {"0 000 2 2 60 0", "1 001 10 25 2 0"}},
    };
    QtDialogHost host;
    ScopedDialogHost scope{host};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t kRows = 10;
        std::vector<char> lines((kRows + 1) * c.width, ' ');
        const std::string first = checked_row(c.check, c.first_row, c.width);
        std::copy(first.begin(), first.end(), lines.begin() + static_cast<std::ptrdiff_t>(c.width));
        std::int32_t count = 1, current = 0;
        // The keys start once the editor's field has the focus.
        KeyFeed feed(c.steps);
        QTimer starter;
        QObject::connect(&starter, &QTimer::timeout, [&starter, &feed]() {
            auto* dialog = dynamic_cast<EditorDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || QApplication::focusWidget() != dialog->field()) return;
            starter.stop();
            feed.next();
        });
        starter.start(5);
        // Whatever is still open once the keys are in is closed (and said).
        std::vector<std::string> left_open;
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&left_open]() {
            for (int i = 0; i < 5; ++i) {
                auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (open == nullptr) break;
                if (auto* box = qobject_cast<QMessageBox*>(open)) left_open.push_back(box->text().toStdString());
                else left_open.push_back("the editor");
                open->reject();
            }
        });
        closer.start(3000);
        EXPECT_EQ(DLG_EDIT_TEXT("List", lines, static_cast<std::int32_t>(kRows + 1),
                                static_cast<std::int32_t>(c.width), count, 20, 2, current, 0, 0, 0,
                                c.check, nullptr),
                  0);
        EXPECT_TRUE(left_open.empty()) << left_open.front();
        std::vector<std::string> rows;
        for (std::int32_t i = 1; i <= count; ++i)
            rows.emplace_back(lines.data() + static_cast<std::size_t>(i) * c.width, c.width);
        std::vector<std::string> expected;
        for (const std::string& typed : c.rows) expected.push_back(checked_row(c.check, typed, c.width));
        EXPECT_EQ(rows, expected);
    }
}

TEST(QtEditorTest, ClipboardRoundTrip) {
    QtDialogHost host;
    host.set_clipboard_text("line\r\n");
    std::string text;
    ASSERT_TRUE(host.clipboard_text(text));
    EXPECT_EQ(text, "line\r\n");
}

}  // namespace
}  // namespace drav::gui
