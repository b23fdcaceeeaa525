// The Qt list editor, offscreen: typed into with QTest, a rejected cell
// answered with Retry, a check box clicked, OK takes the table over.
#include "qt/list_editor_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "qt/dialog_host_qt.h"
#include "ui/dialog_host.h"
#include "ui/dlg_form.h"
#include "ui/winprm.h"

namespace drav::gui {
namespace {

// The edit call blocks until its dialog closes, so both timers must be running before it starts.
// One plays the user in the dialog, the other answers message boxes; the results are compared
// after the call returns.
TEST(QtListEditorTest, CellsAreCheckedAndOkTakesTheTableOver) {
    dlg_layer_reset();
    winprm_reset();
    auto owner = std::make_unique<QWidget>();
    owner->setGeometry(100, 80, 800, 600);
    owner->show();
    QtDialogHost host{[&owner]() { return owner.get(); }};
    ScopedDialogHost scope{host};

    const std::array<FixedText<32>, 2> headings{FixedText<32>("Angle"), FixedText<32>("Use")};
    const std::array<FixedText<80>, 2> helps{};
    const std::array<std::int32_t, 2> controls{kFormEdit, kFormCheckBox};
    const std::array<std::int32_t, 2> widths{6, 1};
    const std::array<std::int32_t, 2> kinds{kDlgReal, kDlgTextOrYesNo};
    const std::array<std::int32_t, 2> flags{0, 0};
    const std::array<float, 2> minima{0.0F, 0.0F}, maxima{100.0F, 0.0F};
    // Cells are stored row by row: with two columns, 12 entries make six rows, and cell (1, 1) is
    // entry 1 * 2 + 1 = 3.
    std::vector<FixedText<80>> texts(12);
    std::vector<float> values(12, 0.0F);
    texts[0].set("10");
    values[0] = 10.0F;

    QStringList boxes;
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // While the list editor itself is the active modal widget the cast gives null, so this
        // timer leaves it alone and acts on message boxes only.
        if (box == nullptr || !box->isVisible()) return;
        boxes << box->windowTitle() + ": " + box->text();
        box->button(QMessageBox::Retry)->click();
    });
    retry.start(10);

    QString focus_after_retry;
    bool scroll_bar = false;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer]() {
        auto* d = dynamic_cast<ListEditorDialog*>(QApplication::activeModalWidget());
        if (d == nullptr || !d->isVisible() || !d->isActiveWindow()) return;
        // Stopped before anything else, because the waits below run the event loop and a further
        // tick would start this script again inside itself.
        timer->stop();
        timer->deleteLater();
        scroll_bar = d->table()->verticalScrollBar()->isVisible();
        auto* angle = qobject_cast<QLineEdit*>(d->cell(0, 0));
        ASSERT_NE(angle, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), angle);
        angle->selectAll();
        QTest::keyClicks(angle, "abc");
        d->button(kElButtonOk)->click();  // refused: Retry
        EXPECT_TRUE(QTest::qWaitFor([&]() { return !boxes.isEmpty(); }, 5000));
        // The keyboard focus can take some turns of the event loop to come back after the box
        // closes, so its name is read only once a focus widget exists.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return QApplication::focusWidget() != nullptr; }, 5000));
        focus_after_retry =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : QString();
        // With the old text selected, typing replaces "abc" instead of adding to it.
        angle->selectAll();
        QTest::keyClicks(angle, "55");
        QTest::keyClick(angle, Qt::Key_F1);  // swallowed
        auto* use = qobject_cast<QCheckBox*>(d->cell(1, 1));
        ASSERT_NE(use, nullptr);
        use->setFocus(Qt::MouseFocusReason);
        use->click();
        EXPECT_TRUE(use->isChecked());
        d->button(kElButtonOk)->click();
    });
    timer->start(10);

    std::int32_t current = 0;
    EXPECT_EQ(WINPRM_EDIT_LIST(0, "Angles", headings, helps, 2, controls, widths, kinds, flags,
                               minima, maxima, texts, values, 6, 4, 1, current, 0, {}, {}),
              0);
    retry.stop();
    EXPECT_TRUE(scroll_bar);
    // A second box would appear after a "|", so equality also proves that "55", F1 and the check
    // box raised none.
    EXPECT_EQ(boxes.join("|").toStdString(), "Input not valid: abc: Numeric value required, from 0 to 100");
    EXPECT_EQ(focus_after_retry, "cell0_0");
    EXPECT_EQ(texts[0].str(), "55");
    EXPECT_FLOAT_EQ(values[0], 55.0F);
    // The ticked box comes back in both arrays, as "Y" in the text and 1 in the value.
    EXPECT_EQ(texts[3].str(), "Y");
    EXPECT_EQ(values[3], 1.0F);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(dlg_layer_state().view, nullptr);
}

}  // namespace
}  // namespace drav::gui
