// A real form on Qt, offscreen: typed into with QTest, checked when the
// focus leaves a field, the failure box answered, the values taken over.
#include "qt/form_dialog_qt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "qt/dialog_host_qt.h"
#include "ui/dlg_form.h"
#include "ui/winprm.h"

namespace drav::gui {
namespace {

// Once a modal widget of type T is up and active, run act on it (polling
// every 10 ms; the modal loops run the timer).
template <class T>
void when_modal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal == nullptr || !modal->isVisible() || !modal->isActiveWindow()) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(10);
}

template <class T>
T* control(QDialog* dialog, std::int32_t id) {
    return dialog->findChild<T*>(QStringLiteral("dlg%1").arg(id));
}

class FormDialogQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg_layer_reset();
        winprm_reset();
        owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 80, 800, 600);
        owner->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        dlg_layer_reset();
        winprm_reset();
    }

    void add(const char* label, std::int32_t kind, const char* text, float value,
             std::int32_t style, float min = 0.0F, float max = 0.0F) {
        labels.emplace_back(label);
        helps.emplace_back("");
        texts.emplace_back(text);
        kinds.push_back(kind);
        flags.push_back(1);
        rows.push_back(static_cast<std::int32_t>(rows.size()));
        styles.push_back(style);
        widths.push_back(0);
        minima.push_back(min);
        maxima.push_back(max);
        values.push_back(value);
    }
    std::int32_t form(const WinprmChoiceRoutine& choices = {}) {
        FixedText<70> error;
        return WINPRM_FORM(0, "ADD Options", labels, rows, styles, widths, helps,
                           static_cast<std::int32_t>(labels.size()), scratch,
                           static_cast<std::int32_t>(scratch.size()), 60, kinds, flags, minima,
                           maxima, texts, values, choices, {}, error);
    }

    std::unique_ptr<QWidget> owner;
    QtDialogHost host{[this]() { return owner.get(); }};
    ScopedDialogHost scope{host};
    std::vector<FixedText<32>> labels;
    std::vector<FixedText<80>> helps, texts;
    std::vector<std::int32_t> kinds, flags, rows, styles, widths;
    std::vector<float> minima, maxima, values;
    std::vector<char> scratch = std::vector<char>(1 << 16);
};

TEST_F(FormDialogQtTest, TypedValueIsCheckedWhenTheFocusLeavesTheField) {
    add("Exposure^sec", kDlgReal, "5", 5.0F, kFormEdit, 1.0F, 10.0F);
    // Required and empty: refused if its leave check ran while the box
    // takes the focus from it.
    add("Title", kDlgText, "", 0.0F, kFormEdit);
    flags[1] = 3;
    QString unit, after_retry, selected;
    QStringList boxes;
    // The first failure box is answered with Retry, any other with Cancel.
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        boxes << box->windowTitle() + ": " + box->text();
        box->button(boxes.size() == 1 ? QMessageBox::Retry : QMessageBox::Cancel)->click();
    });
    retry.start(10);
    when_modal<QDialog>([&](QDialog* d) {
        auto* exposure = control<QLineEdit>(d, dlg_value_id(0));
        ASSERT_NE(exposure, nullptr);
        ASSERT_NE(control<QLineEdit>(d, dlg_value_id(1)), nullptr);
        unit = control<QLabel>(d, dlg_extra_id(2, 0))->text();
        EXPECT_EQ(QApplication::focusWidget(), exposure);
        // The first field's text is selected: typing replaces it.
        QTest::keyClicks(exposure, "20");
        QTest::keyClick(exposure, Qt::Key_Tab);
        EXPECT_TRUE(
            QTest::qWaitFor([&]() { return QApplication::focusWidget() == exposure; }, 5000));
        after_retry = QApplication::focusWidget() != nullptr
                          ? QApplication::focusWidget()->objectName()
                          : QString();
        selected = exposure->selectedText();
        QTest::keyClicks(exposure, "7");
        QTest::keyClick(exposure, Qt::Key_Return);
    });
    EXPECT_EQ(form(), -2);
    retry.stop();
    EXPECT_EQ(boxes.join("|").toStdString(), "Input not valid: Exposure = 20: Value must be no more than 10; please re-enter.");
    EXPECT_EQ(unit, "sec");
    EXPECT_EQ(after_retry, QStringLiteral("dlg%1").arg(dlg_value_id(0)));
    EXPECT_EQ(selected, "20");
    EXPECT_EQ(texts[0].str(), "7");
    EXPECT_FLOAT_EQ(values[0], 7.0F);
}

TEST_F(FormDialogQtTest, ControlsRealiseTheTemplate) {
    add("Mode", kDlgText, "b", 0.0F, kFormDropList);
    add("One", kDlgTextOrYesNo, "Y", 1.0F, kFormRadio);
    add("Two", kDlgTextOrYesNo, "N", 0.0F, kFormRadio);
    add("Hidden", kDlgText, "h", 0.0F, -2);
    add("R&D", kDlgText, "x", 0.0F, kFormEdit);
    bool one = false, two = false, same_group = false, exclusive = false, hidden = true;
    QString label, list;
    int list_count = -1;
    QRect dialog_rect;
    QSize client;
    when_modal<QDialog>([&](QDialog* d) {
        auto* r1 = control<QRadioButton>(d, dlg_value_id(1));
        auto* r2 = control<QRadioButton>(d, dlg_value_id(2));
        ASSERT_NE(r1, nullptr);
        ASSERT_NE(r2, nullptr);
        same_group = r1->group() != nullptr && r1->group() == r2->group();
        exclusive = same_group && r1->group()->exclusive();
        QTest::mouseClick(r2, Qt::LeftButton, {}, QPoint(6, r2->height() / 2));
        one = r1->isChecked();
        two = r2->isChecked();
        hidden = control<QLineEdit>(d, dlg_value_id(3))->isVisible();
        auto* name = control<QLabel>(d, dlg_label_id(5, 4));
        label = name->text();
        EXPECT_EQ(name->buddy(), control<QLineEdit>(d, dlg_value_id(4)));
        auto* combo = control<QComboBox>(d, dlg_value_id(0));
        list_count = combo->count();
        list = combo->currentText();
        dialog_rect = d->frameGeometry();
        client = d->size();
        d->reject();  // ESC: Cancel
    });
    EXPECT_EQ(form(), -1);
    EXPECT_TRUE(same_group);
    EXPECT_TRUE(exclusive);
    EXPECT_FALSE(one);
    EXPECT_TRUE(two);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(label, "R&&D");  // shown as "R&D"
    EXPECT_EQ(list_count, 0);
    EXPECT_EQ(list, "");
    // Cancelled: the values as before.
    EXPECT_EQ(values[1], 1.0F);
    EXPECT_EQ(values[2], 0.0F);
    // Opened 8, 16 dialog units from the owner's corner.
    const DialogUnits u = dialog_units(dialog_font());
    const QPoint corner = owner->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(dialog_rect.topLeft(), corner + QPoint(u.px_x(8), u.px_y(16)));
    EXPECT_EQ(client.width(), u.px_x(4 * 60 + 8));
}

// A form shows the program's texts as they are (UTF-8), a byte that is no
// part of a character as "\xNN" as the screen does; a field not typed in
// gives its text back as it was given, a typed one (the first field, which
// has the focus) as UTF-8.
TEST_F(FormDialogQtTest, TextsShowAsTheyAreAndComeBackAsGiven) {
    const struct {
        const char* label;
        const char* given;
        QString shown;
        QString typed;      // empty: left as it is
        std::string taken;  // the field's text after OK
    } cases[] = {
        {"Typed", "x", QStringLiteral("x"), QString::fromUtf8("\u00FC\u20AC"), "\xC3\xBC\xE2\x82\xAC"},
        {"Gr\xC3\xB6\xC3\x9F" "e", "M\xC3\xBCller.mfrm", QString::fromUtf8("M\u00FCller.mfrm"), {},
         "M\xC3\xBCller.mfrm"},
        {"Odd", "a\xFF" "b.mfrm", QStringLiteral("a\\xFFb.mfrm"), {}, "a\xFF" "b.mfrm"},
    };
    for (const auto& c : cases) add(c.label, kDlgText, c.given, 0.0F, kFormEdit);
    std::vector<QString> shown, labels;
    when_modal<QDialog>([&](QDialog* d) {
        const auto n = static_cast<std::int32_t>(std::size(cases));
        for (std::int32_t i = 0; i < n; ++i) {
            auto* edit = control<QLineEdit>(d, dlg_value_id(i));
            ASSERT_NE(edit, nullptr);
            shown.push_back(edit->text());
            labels.push_back(control<QLabel>(d, dlg_label_id(n, i))->text());
            if (!cases[i].typed.isEmpty()) {
                edit->selectAll();
                edit->insert(cases[i].typed);
            }
        }
        QTest::keyClick(control<QLineEdit>(d, dlg_value_id(0)), Qt::Key_Return);
    });
    EXPECT_EQ(form(), -2);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(shown[i], cases[i].shown);
        EXPECT_EQ(labels[i], QString::fromUtf8(cases[i].label));
        EXPECT_EQ(texts[i].str(), cases[i].taken);
    }
}

// What is typed into an editable choice list is what the field holds: the
// list offers values, it never completes a typed one (ADD's "Maximum
// seconds" offers 1, 30, 65535; SPATIAL /NEW's time field 5:00, 30:00).  A
// time field reads the text typed as seconds or h:m:s.
TEST_F(FormDialogQtTest, TypedValuesInChoiceListsAreTakenAsTyped) {
    add("Maximum seconds", kDlgTime, "30", 30.0F, kFormDropCombo, 0.0F, 65535.0F);
    add("Max seconds", kDlgTime, "15:00", 900.0F, kFormDropCombo, 0.0F, 2147483647.0F);
    add("Counts", kDlgReal, "100", 100.0F, kFormDropCombo, 0.0F, 1.0e9F);
    add("Span", kDlgTime, "1", 1.0F, kFormEdit, 0.0F, 65535.0F);
    const WinprmChoiceRoutine choices = []() {
        for (const char* text : {"1", "30", "65535"}) WINPRM_ADD_CHOICE(1, text);
        for (const char* text : {"5:00", "30:00", "1:00:00"}) WINPRM_ADD_CHOICE(2, text);
        for (const char* text : {"150000", "300000"}) WINPRM_ADD_CHOICE(3, text);
    };
    QStringList shown;
    when_modal<QDialog>([&](QDialog* d) {
        auto type = [&](std::int32_t field, const char* text, Qt::Key end) {
            auto* combo = control<QComboBox>(d, dlg_value_id(field));
            QWidget* target = combo != nullptr ? static_cast<QWidget*>(combo->lineEdit())
                                               : control<QLineEdit>(d, dlg_value_id(field));
            ASSERT_NE(target, nullptr);
            target->setFocus();
            if (auto* line = qobject_cast<QLineEdit*>(target)) line->selectAll();
            QTest::keyClicks(target, text);
            if (combo != nullptr) shown << combo->currentText();
            QTest::keyClick(target, end);
        };
        type(0, "6", Qt::Key_Tab);
        type(1, "30", Qt::Key_Tab);
        type(2, "3", Qt::Key_Tab);
        type(3, "2:30", Qt::Key_Tab);
        type(0, "3", Qt::Key_Return);
    });
    // A value refused on the way (a failure box) must not leave the test
    // waiting: whatever is still open after 5 s is closed.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, []() {
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Cancel)->click();
            else if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else break;
            QApplication::processEvents();
        }
    });
    guard.start(5000);
    EXPECT_EQ(form(choices), -2);
    guard.stop();
    EXPECT_EQ(shown, (QStringList{"6", "30", "3", "3"}));
    EXPECT_EQ(texts[0].str(), "3");
    EXPECT_FLOAT_EQ(values[0], 3.0F);
    EXPECT_EQ(texts[1].str(), "30");
    EXPECT_FLOAT_EQ(values[1], 30.0F);
    EXPECT_EQ(texts[2].str(), "3");
    EXPECT_FLOAT_EQ(values[2], 3.0F);
    EXPECT_EQ(texts[3].str(), "2:30");
    EXPECT_FLOAT_EQ(values[3], 150.0F);
}

// A choice list squeezed beside a long label (PLOTS' "Symbol (k/S/s/q)")
// opens a list wide enough to show every entry whole, not elided to "...".
TEST_F(FormDialogQtTest, AChoiceListOpensWideEnoughForItsEntries) {
    add("Input filename", kDlgText, "saxs.plt", 0.0F, kFormEdit);
    add("X scale", kDlgReal, "0", 0.0F, kFormDropCombo, 0.0F, 4.0F);
    add("Y scale", kDlgReal, "0", 0.0F, kFormDropCombo, 0.0F, 8.0F);
    add("Symbol (k/S/s/q)", kDlgReal, "0", 0.0F, kFormDropCombo, 0.0F, 3.0F);
    rows = {0, 1, 1, 1};
    widths = {0, -8, -8, -8};  // eight characters each, as the PLOTS form has them
    const WinprmChoiceRoutine choices = []() {
        for (const char* text : {"0 = k", "1 = k^2", "2 = k^4", "3 = ln k", "4 = k^alpha"})
            WINPRM_ADD_CHOICE(2, text);
        for (const char* text : {"0 = I", "1 = ln I", "8 = k^b I^g"}) WINPRM_ADD_CHOICE(3, text);
        for (const char* text : {"0 = k", "1 = S", "2 = s", "3 = q"}) WINPRM_ADD_CHOICE(4, text);
    };
    QStringList narrow;
    int lists = 0;
    when_modal<QDialog>([&](QDialog* d) {
        for (std::int32_t field = 1; field <= 3; ++field) {
            auto* combo = control<QComboBox>(d, dlg_value_id(field));
            ASSERT_NE(combo, nullptr);
            combo->showPopup();
            QApplication::processEvents();
            QAbstractItemView* list = combo->view();
            // The widest entry's width, check mark room included.
            if (list->viewport()->width() < list->sizeHintForColumn(0))
                narrow << labels[static_cast<std::size_t>(field)].str().c_str();
            ++lists;
            combo->hidePopup();
        }
        d->reject();
    });
    EXPECT_EQ(form(choices), -1);
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(narrow, QStringList{});
}

TEST_F(FormDialogQtTest, TimeOutConfirms) {
    add("Exposure", kDlgReal, "5", 5.0F, kFormEdit, 1.0F, 10.0F);
    DLG_SET_TIMEOUT(0.05F);
    when_modal<QDialog>([&](QDialog* d) {
        // Typed but not checked: not taken over.
        QTest::keyClicks(control<QLineEdit>(d, dlg_value_id(0)), "8");
    });
    EXPECT_EQ(form(), -2);
    EXPECT_EQ(texts[0].str(), "5");
    DLG_SET_TIMEOUT(0.0F);
}

}  // namespace
}  // namespace drav::gui
