// The Qt text editor, offscreen: keys sent to the field reach the model,
// protected columns hold, typing stops at the line width, OK takes the
// text over.
#include "qt/editor_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qt/dialog_host_qt.h"
#include "ui/dialog_host.h"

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

TEST(QtEditorTest, ClipboardRoundTrip) {
    QtDialogHost host;
    host.set_clipboard_text("line\r\n");
    std::string text;
    ASSERT_TRUE(host.clipboard_text(text));
    EXPECT_EQ(text, "line\r\n");
}

}  // namespace
}  // namespace drav::gui
