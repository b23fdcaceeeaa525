/*
 * Builds a Qt dialog from a DialogTemplate and lets a DialogProc drive it through numeric control
 * ids. Clicks, list choices, focus moves and the timer go through report, which calls the
 * procedure and then the after-event hook; the procedure answers through the view methods, and end
 * closes the dialog. The maps filled by build tie ids to widgets, radio groups and the texts as
 * they were given. exec reports the start event before the window is shown, so the procedure can
 * fill the controls or end at once. Once ended_ is set, report stays silent.
 */
#include "qt/form_dialog_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

#include "qt/text_qt.h"
#include "ui/glyphs.h"
#include "ui/vlib.h"

namespace drav::gui {

namespace {

using CKind = DialogControlKind;

// A caption without mnemonics: every "&" shown as it is.
QString literal(std::string_view s) { return qt_text(s).replace('&', QStringLiteral("&&")); }

}  // namespace

// ---- Units -------------------------------------------------------------------------------

int DialogUnits::px_x(int du) const {
    // A horizontal unit is a quarter of base_x, rounded to the nearest pixel: with base_x 7, 10
    // units are 17.5 and so 18 pixels.
    return static_cast<int>(std::lround(static_cast<double>(du) * base_x / 4.0));
}
int DialogUnits::px_y(int du) const {
    // A vertical unit is an eighth of base_y: with base_y 16, 14 units are 28 pixels.
    return static_cast<int>(std::lround(static_cast<double>(du) * base_y / 8.0));
}

DialogUnits dialog_units(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits u;
    // letters / 26 is twice the average width of the 52 letters; adding 1 and halving rounds that
    // average. 364 pixels give 14 and then 7, 390 pixels give 15 and then 8. The minimum of 1
    // keeps text_width from dividing by zero.
    u.base_x = std::max(1, (letters / 26 + 1) / 2);
    u.base_y = std::max(1, fm.height());
    return u;
}

QFont dialog_font() { return QApplication::font("QDialog"); }

DialogMetrics qt_dialog_metrics() {
    const QFont font = dialog_font();
    const DialogUnits units = dialog_units(font);
    DialogMetrics m;
    // The font and units are captured by value because the function is called after this one has
    // returned.
    m.text_width = [font, units](std::string_view text) {
        const QFontMetrics fm(font);
        const double px = fm.horizontalAdvance(qt_text(text));
        // The result counts eighths of base_x, two to a horizontal dialog unit: with base_x 7, a
        // text of 35 pixels is 20 dialog units wide and gives 40.
        return static_cast<std::int32_t>(std::lround(px * 8.0 / units.base_x));
    };
    m.char_height = glyph_cell(1, display_device().fonts_big).height;
    return m;
}

// ---- The window ---------------------------------------------------------------------------

// ESC and the close box ask the procedure (as a click of Cancel) instead of
// closing.
class FormDialog::Window : public QDialog {
public:
    Window(FormDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    // The window stays open unless the procedure calls end, which closes it through done and so
    // does not come back here.
    void reject() override { owner_.report(DialogEvent::Kind::clicked, kDlgIdCancel); }

private:
    FormDialog& owner_;
};

FormDialog::FormDialog(const DialogTemplate& tmpl, DialogProc proc, QWidget* owner,
                       std::function<void()> after_event)
    : proc_(std::move(proc)), after_event_(std::move(after_event)) {
    build(tmpl, owner);
}

FormDialog::~FormDialog() {
    // Widgets that lose the focus while they are destroyed report nothing.
    ended_ = true;
    timer_.stop();
    // qApp outlives the dialog, and destroying a focused widget makes it emit focusChanged. The
    // connection is cut first so that no call arrives while the widgets are going away.
    QObject::disconnect(qApp, nullptr, dialog_.get(), nullptr);
    dialog_.reset();
}

QDialog* FormDialog::dialog() const { return dialog_.get(); }

// An unknown id gives nullptr. qobject_cast passes that on as nullptr, so the view methods then do
// nothing or return their empty value.
QWidget* FormDialog::control(std::int32_t id) const {
    const auto it = controls_.find(id);
    return it != controls_.end() ? it->second : nullptr;
}

// Creates the controls in template order, which is also the order in which Tab visits them.
void FormDialog::build(const DialogTemplate& tmpl, QWidget* owner) {
    dialog_ = std::make_unique<Window>(*this, owner);
    QDialog* d = dialog_.get();
    d->setFont(dialog_font());
    d->setWindowTitle(qt_text(tmpl.title));
    d->setModal(true);
    // The units depend on the font, so the font has to be set before anything is measured or
    // placed.
    const DialogUnits u = dialog_units(d->font());
    d->setFixedSize(u.px_x(tmpl.cx), u.px_y(tmpl.cy));
    // The template's position counts from the top left corner of the owner's client area, or from
    // the screen's origin without an owner.
    QPoint origin = owner != nullptr ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    d->move(origin + QPoint(u.px_x(tmpl.x), u.px_y(tmpl.y)));

    QButtonGroup* run = nullptr;
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const DialogControl& c = tmpl.controls[i];
        // A radio button joins the run begun by an earlier one until a control with the group flag
        // ends it. Of three radio buttons with the flag on the third, the first two exclude each
        // other and the third starts a run of its own. Other controls without the flag do not
        // break a run.
        if (c.group) run = nullptr;
        QWidget* w = nullptr;
        int height = c.cy;
        switch (c.kind) {
            case CKind::static_text: {
                auto* label = new QLabel(d);
                label->setTextFormat(Qt::PlainText);
                label->setText(qt_text(c.text));
                w = label;
                break;
            }
            case CKind::edit: {
                auto* edit = new QLineEdit(qt_text(c.text), d);
                // Keeps the bytes as given, so that text() can return them unchanged as long as
                // the field still shows them.
                given_[c.id] = c.text;
                w = edit;
                break;
            }
            case CKind::check_box: {
                auto* box = new QCheckBox(c.mnemonic ? qt_text(c.text) : literal(c.text), d);
                w = box;
                break;
            }
            case CKind::radio_button: {
                auto* radio = new QRadioButton(c.mnemonic ? qt_text(c.text) : literal(c.text), d);
                // Qt would otherwise make all radio buttons with the same parent exclude each
                // other, and here they all share the dialog; only the run's QButtonGroup may do
                // that.
                radio->setAutoExclusive(false);
                if (run == nullptr) {
                    run = new QButtonGroup(d);
                    run->setExclusive(true);
                }
                run->addButton(radio);
                groups_[c.id] = run;
                w = radio;
                break;
            }
            case CKind::push_button:
            case CKind::default_button: {
                auto* button = new QPushButton(c.mnemonic ? qt_text(c.text) : literal(c.text), d);
                button->setDefault(c.kind == CKind::default_button);
                w = button;
                break;
            }
            case CKind::group_box: {
                auto* box = new QGroupBox(c.mnemonic ? qt_text(c.text) : literal(c.text), d);
                w = box;
                break;
            }
            case CKind::drop_list:
            case CKind::drop_combo: {
                auto* combo = new QComboBox(d);
                combo->setEditable(c.kind == CKind::drop_combo);
                if (combo->isEditable()) {
                    // Enter in an editable combo would otherwise add the typed text to the list
                    // and change what list_count and list_item return.
                    combo->setInsertPolicy(QComboBox::NoInsert);
                    // What is typed is the field's text: the list only
                    // offers values, it never completes a typed one.
                    combo->setCompleter(nullptr);
                    combo->setEditText(qt_text(c.text));
                    given_[c.id] = c.text;
                }
                // The template's height is that of the open list.
                height = std::min(c.cy, 12);
                w = combo;
                break;
            }
        }
        w->setGeometry(u.px_x(c.x), u.px_y(c.y), std::max(0, u.px_x(c.cx)),
                       std::max(0, u.px_y(height)));
        w->setObjectName(QStringLiteral("dlg%1").arg(c.id));
        w->setHidden(!c.visible);
        w->setEnabled(!c.disabled);
        const bool focusable = c.kind != CKind::static_text && c.kind != CKind::group_box;
        // Without a tab stop a control still takes the focus by a click or through set_focus; Tab
        // just passes it by.
        w->setFocusPolicy(!focusable ? Qt::NoFocus : c.tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
        // If two controls share an id, controls_ keeps the later one, while ids_ knows both
        // widgets and reports the same id for either.
        controls_[c.id] = w;
        ids_[w] = c.id;

        // clicked comes from the user and not from setChecked, so set_checked raises no event. The
        // id is copied because c refers to the template, which need not live as long as the
        // connection.
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const std::int32_t id = c.id;
            QObject::connect(button, &QAbstractButton::clicked, d,
                             [this, id]() { report(DialogEvent::Kind::clicked, id); });
        }
        // activated is used for the same reason: it fires on the user's choice, not when
        // set_list_selection or add_list_item changes the index.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const std::int32_t id = c.id;
            QObject::connect(combo, &QComboBox::activated, d,
                             [this, id](int) { report(DialogEvent::Kind::selection_changed, id); });
        }
    }
    // A label's mnemonic goes to the next control that is a tab stop; without
    // a buddy a label would show its "&" as it is.
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const DialogControl& c = tmpl.controls[i];
        if (c.kind != CKind::static_text || !c.mnemonic) continue;
        // Runs after all controls exist, since the buddy comes later in the template. A group box
        // without a tab stop between a label and its field is passed over.
        for (std::size_t k = i + 1; k < tmpl.controls.size(); ++k) {
            if (!tmpl.controls[k].tab_stop) continue;
            static_cast<QLabel*>(control(c.id))->setBuddy(control(tmpl.controls[k].id));
            break;
        }
    }

    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, d,
                     [this]() { report(DialogEvent::Kind::timer, 0); });
    // The signal covers the whole application; id_of turns widgets outside this dialog into 0.
    QObject::connect(qApp, &QApplication::focusChanged, d,
                     [this](QWidget* old, QWidget* now) { focus_changed(old, now); });
}

// If the procedure ends the dialog during the start event, the window is never shown and result_
// is returned at once. A dialog that closed without end gives -1.
int FormDialog::exec() {
    report(DialogEvent::Kind::start, 0);
    if (!ended_) dialog_->exec();
    timer_.stop();
    return ended_ ? result_ : -1;
}

// May be entered again while the procedure runs, for example when it moves the focus and
// focus_changed reports that. The hook runs after the procedure even if that call has just ended
// the dialog.
void FormDialog::report(DialogEvent::Kind kind, std::int32_t id) {
    if (ended_ || !proc_) return;
    proc_(*this, DialogEvent{kind, id});
    if (after_event_) after_event_();
}

// Climbs the parents because the focus can sit in an inner widget of a control, such as a combo's
// open list. 0 stands for no control, so a control whose own id is 0 gets no focus events.
std::int32_t FormDialog::id_of(QWidget* widget) const {
    for (QWidget* w = widget; w != nullptr && w != dialog_.get(); w = w->parentWidget()) {
        const auto it = ids_.find(w);
        if (it != ids_.end()) return it->second;
    }
    return 0;
}

void FormDialog::focus_changed(QWidget* old, QWidget* now) {
    if (ended_) return;
    const std::int32_t left = id_of(old);
    const std::int32_t entered = id_of(now);
    // A move between inner widgets of one control is no change of focus for the procedure.
    if (left == entered) return;
    // The procedure may send the focus back here. Going from 101 to 102, a set_focus(101) at this
    // point runs this method again for the way back, and the test below then leaves out the stale
    // focus_in for 102.
    if (left != 0) report(DialogEvent::Kind::focus_out, left);
    // A check may have moved the focus on again.
    if (entered != 0 && QApplication::focusWidget() == now) {
        report(DialogEvent::Kind::focus_in, entered);
    }
}

// ---- DialogView -----------------------------------------------------------------------------

WindowHandle FormDialog::window() const { return static_cast<WindowHandle>(dialog_->winId()); }

// Prefers the bytes as they were given, from the list entry or from given_, and converts the shown
// text back only when neither matches it. The result thus does not depend on a round trip through
// QString.
std::string FormDialog::text(std::int32_t id) const {
    QWidget* w = control(id);
    QString shown;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        shown = edit->text();
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        shown = combo->currentText();
        // An entry of the list as it was given.
        const int index = combo->currentIndex();
        if (index >= 0 && combo->itemText(index) == shown) return list_item(id, index);
    }
    else if (auto* label = qobject_cast<QLabel*>(w))
        shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        shown = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        shown = box->title();
    if (const auto it = given_.find(id); it != given_.end() && qt_text(it->second) == shown) return it->second;
    return qt_bytes(shown);
}

// The field and given_ change together, since text() compares the two. A drop list and a group box
// are left as they are.
void FormDialog::set_text(std::int32_t id, std::string_view text) {
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(qt_text(text));
        given_[id] = std::string(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(qt_text(text));
            given_[id] = std::string(text);
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(qt_text(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(qt_text(text));
    }
}

bool FormDialog::checked(std::int32_t id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button != nullptr && button->isChecked();
}

void FormDialog::set_checked(std::int32_t id, bool on) {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (button == nullptr || !button->isCheckable()) return;
    // One button only, as the procedure asks: the run's exclusivity is for
    // the user's clicks.
    const auto it = groups_.find(id);
    QButtonGroup* group = it != groups_.end() ? it->second : nullptr;
    // An exclusive group refuses to uncheck its checked button and unchecks the others when one is
    // set. With exclusivity off just this button changes, so the procedure has to clear the others
    // itself.
    if (group != nullptr) group->setExclusive(false);
    button->setChecked(on);
    if (group != nullptr) group->setExclusive(true);
}

std::int32_t FormDialog::list_count(std::int32_t id) const {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    return combo != nullptr ? static_cast<std::int32_t>(combo->count()) : 0;
}

std::string FormDialog::list_item(std::int32_t id, std::int32_t index) const {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (combo == nullptr || index < 0 || index >= combo->count()) return {};
    // The bytes stored by add_list_item, not the text shown for them.
    return combo->itemData(index).toByteArray().toStdString();
}

std::int32_t FormDialog::list_selection(std::int32_t id) const {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (combo == nullptr) return -1;
    const int index = combo->currentIndex();
    if (index < 0) return -1;
    // A combo whose text was typed over has no selected entry.
    if (combo->isEditable() && combo->itemText(index) != combo->currentText()) return -1;
    return index;
}

void FormDialog::set_list_selection(std::int32_t id, std::int32_t index) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (combo == nullptr) return;
    // An index out of range clears the selection. In an editable combo this also replaces the
    // typed text, with the entry's text or with nothing.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

bool FormDialog::add_list_item(std::int32_t id, std::string_view text) {
    auto* combo = qobject_cast<QComboBox*>(control(id));
    if (combo == nullptr) return false;
    // Adding an entry selects nothing (the combo would select its first).
    const int index = combo->currentIndex();
    // Saved because both Qt's selecting of a first entry and the return to -1 overwrite the edit
    // field. With "12" typed over an empty list, adding "20" leaves "12" in the field and no entry
    // selected.
    const QString typed = combo->currentText();
    combo->addItem(qt_text(text), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (index < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(typed);
    }
    // The open list shows every entry whole, however narrow the field.
    QAbstractItemView* list = combo->view();
    // The widest entry plus both frame edges and a scroll bar, for example 120 + 2 * 1 + 16 = 138
    // pixels. The minimum only grows as entries are added.
    const int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                       list->verticalScrollBar()->sizeHint().width();
    if (list->minimumWidth() < wanted) list->setMinimumWidth(wanted);
    return true;
}

void FormDialog::set_focus(std::int32_t id) {
    QWidget* w = control(id);
    if (w == nullptr) return;
    // After a box the dialog may not have been given back the activation.
    if (dialog_->isVisible() && !dialog_->isActiveWindow()) dialog_->activateWindow();
    // If the focus really moves, focusChanged fires within this call, so the procedure can get
    // focus events before set_focus returns.
    w->setFocus(Qt::OtherFocusReason);
}

void FormDialog::select_text(std::int32_t id) {
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->lineEdit() != nullptr) combo->lineEdit()->selectAll();
    }
}

// There is one timer: a new start replaces a pending one, and a negative time counts as 0.
void FormDialog::start_timer(std::int32_t milliseconds) { timer_.start(std::max(0, milliseconds)); }

void FormDialog::end(std::int32_t result) {
    if (ended_) return;
    // Set before done, because closing the window moves the focus and the procedure must get no
    // focus_out for that. The first result stands; later calls return at the test above.
    ended_ = true;
    result_ = result;
    timer_.stop();
    dialog_->done(result);
}

}  // namespace drav::gui
