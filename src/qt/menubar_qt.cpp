/*
 * Two generation counters decide how much work a sync does: a changed structure throws the whole
 * bar away and builds it again, a changed shown state only switches actions that already exist on
 * or off. A rebuild fills items_, by_id_ and accelerators_ with plain pointers to the new actions,
 * and apply_shown and the lookups work from these until the next rebuild. In the other direction,
 * Qt's hovered and triggered signals end in send, which calls main_window_proc directly, so a
 * command has been handled when the signal returns.
 */
#include "qt/menubar_qt.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <set>
#include <string>

#include "qt/text_qt.h"
#include "ui/events.h"
#include "ui/vlib.h"

namespace drav::gui {

namespace {

QString action_text(const MenuNode& node) {
    QString text = qt_text(node.caption);
    if (node.has_key) text += QLatin1Char('\t') + qt_text(node.key_text);
    return text;
}

void send(WindowMessage message, std::int32_t id, std::intptr_t lparam = 0) {
    main_window_proc(V_GET_HWND(), message, id, lparam);
}

}  // namespace

// Letters, digits and function keys are mapped by their offset from the first key of their range:
// 75 ('K') with kAccelControl is Key_A + 10, so Ctrl+K. Keypad keys also get KeypadModifier, which
// keeps 98 (keypad 2) a different sequence from '2' on the digit row. A key outside the table
// gives an empty sequence, which rebuild skips.
QKeySequence qt_key_sequence(const Accelerator& a) {
    Qt::KeyboardModifiers mods;
    if (a.modifiers & kAccelControl) mods |= Qt::ControlModifier;
    if (a.modifiers & kAccelShift) mods |= Qt::ShiftModifier;
    if (a.modifiers & kAccelAlt) mods |= Qt::AltModifier;
    const int k = a.key;
    Qt::Key key = Qt::Key_unknown;
    if (k >= 'A' && k <= 'Z') key = static_cast<Qt::Key>(Qt::Key_A + (k - 'A'));
    else if (k >= '0' && k <= '9') key = static_cast<Qt::Key>(Qt::Key_0 + (k - '0'));
    else if (k >= kAccelVkF1 && k < kAccelVkF1 + 24) key = static_cast<Qt::Key>(Qt::Key_F1 + (k - kAccelVkF1));
    else if (k >= 96 && k <= 105) {
        key = static_cast<Qt::Key>(Qt::Key_0 + (k - 96));
        mods |= Qt::KeypadModifier;
    } else {
        switch (k) {
            case 106: key = Qt::Key_Asterisk; mods |= Qt::KeypadModifier; break;
            case 107: key = Qt::Key_Plus; mods |= Qt::KeypadModifier; break;
            case 109: key = Qt::Key_Minus; mods |= Qt::KeypadModifier; break;
            case 110: key = Qt::Key_Period; mods |= Qt::KeypadModifier; break;
            case 111: key = Qt::Key_Slash; mods |= Qt::KeypadModifier; break;
            case 33: key = Qt::Key_PageUp; break;
            case 34: key = Qt::Key_PageDown; break;
            case 35: key = Qt::Key_End; break;
            case 36: key = Qt::Key_Home; break;
            case 37: key = Qt::Key_Left; break;
            case 38: key = Qt::Key_Up; break;
            case 39: key = Qt::Key_Right; break;
            case 40: key = Qt::Key_Down; break;
            case 45: key = Qt::Key_Insert; break;
            case 46: key = Qt::Key_Delete; break;
            default: return {};
        }
    }
    return QKeySequence(QKeyCombination(mods, key));
}

QtMenuBar::QtMenuBar(QWidget* window) : window_(window) {}

// The accelerator actions are children of the window, not of the bar, so deleting the bar would
// leave them behind. The window must still be alive here, or it would already have deleted them;
// as a member of MainWindow this object goes before the window's children do.
QtMenuBar::~QtMenuBar() {
    for (auto& [id, a] : accelerators_) delete a;
    delete bar_.data();
}

QAction* QtMenuBar::action(std::int32_t id) const {
    const auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
}

// Several keys may command the same id; the first one in the model's order is returned.
QAction* QtMenuBar::accelerator(std::int32_t id) const {
    for (const auto& [command, a] : accelerators_)
        if (command == id) return a;
    return nullptr;
}

QAction* QtMenuBar::accelerator(const QKeySequence& key) const {
    for (const auto& [command, a] : accelerators_)
        if (a->shortcut() == key) return a;
    return nullptr;
}

bool QtMenuBar::sync() {
    const MenuBarState& s = menu_bar_state();
    bool changed = false;
    if (s.structure_generation != structure_seen_) {
        structure_seen_ = s.structure_generation;
        rebuild();
        // New actions start enabled, so the shown state must be applied again even if its
        // generation stood still. With shown generation 5 already seen, the test below would
        // compare 5 with 5 and leave greyed items enabled.
        shown_seen_ = ~std::uint64_t{0};
        changed = true;
    }
    if (s.shown_generation != shown_seen_) {
        shown_seen_ = s.shown_generation;
        apply_shown();
        changed = true;
    }
    return changed;
}

void QtMenuBar::hovered(QAction* action) {
    // Without data toInt would give 0, which would be reported as if it were an identifier.
    if (action == nullptr || !action->data().isValid()) return;
    send(WindowMessage::kMenuSelect, action->data().toInt());
}

QAction* QtMenuBar::make_item(QMenu* menu, const MenuNode& node) {
    QAction* a = nullptr;
    if (node.kind == MenuNode::Kind::kSeparator) {
        a = menu->addSeparator();
    } else if (node.kind == MenuNode::Kind::kPopup) {
        QMenu* sub = menu->addMenu(action_text(node));
        connect(sub, &QMenu::hovered, this, &QtMenuBar::hovered);
        // The children register before the pull-down itself does, and emplace keeps the first
        // entry, so on equal identifiers the child is the one action() finds.
        add_nodes(sub, node.children);
        a = sub->menuAction();
    } else {
        a = menu->addAction(action_text(node));
        const std::int32_t id = node.id;
        const bool checked = node.checked;
        if (checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        // Qt flips a checkable action before it emits triggered. Choosing a checked item therefore
        // unchecks it, and the captured value sets it back to true before the command goes out.
        connect(a, &QAction::triggered, this, [a, id, checked]() {
            if (a->isCheckable()) a->setChecked(checked);  // the mark follows the table only
            send(WindowMessage::kCommand, id);
        });
    }
    a->setData(node.id);
    if (node.kind == MenuNode::Kind::kPopup && node.checked) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    items_.push_back({a, node.greyed});
    by_id_.emplace(node.id, a);
    return a;
}

void QtMenuBar::add_nodes(QMenu* menu, const std::vector<MenuNode>& nodes) {
    for (const MenuNode& node : nodes) make_item(menu, node);
}

void QtMenuBar::rebuild() {
    // The pointers in items_ and by_id_ belong to actions that die with the bar, so all tables are
    // emptied along with it. If the model has no bar, they stay empty.
    for (auto& [id, a] : accelerators_) delete a;
    accelerators_.clear();
    items_.clear();
    by_id_.clear();
    delete bar_.data();
    bar_ = nullptr;
    const MenuBarState& s = menu_bar_state();
    if (!s.exists) return;

    bar_ = new QMenuBar(window_);
    // Keeps the bar a widget inside the window, where the window can place it, on platforms that
    // would otherwise move it to a system menu bar.
    bar_->setNativeMenuBar(false);
    connect(bar_, &QMenuBar::hovered, this, &QtMenuBar::hovered);
    for (const MenuNode& node : s.bar) {
        QAction* a = nullptr;
        if (node.kind == MenuNode::Kind::kPopup) {
            QMenu* menu = bar_->addMenu(qt_text(node.caption));
            connect(menu, &QMenu::hovered, this, &QtMenuBar::hovered);
            add_nodes(menu, node.children);
            a = menu->menuAction();
        } else {
            a = bar_->addAction(qt_text(node.caption));
            const std::int32_t id = node.id;
            connect(a, &QAction::triggered, this, [id]() { send(WindowMessage::kCommand, id); });
        }
        a->setData(node.id);
        // An entry of the bar itself is never recorded as greyed; only the busy state disables it.
        items_.push_back({a, false});
        by_id_.emplace(node.id, a);
    }

    // Accelerators: the first item with a key has it.
    std::set<QKeySequence> taken;
    for (const Accelerator& acc : s.accelerators) {
        const QKeySequence seq = qt_key_sequence(acc);
        if (seq.isEmpty() || !taken.insert(seq).second) continue;
        auto* a = new QAction(window_);
        a->setShortcut(seq);
        a->setShortcutContext(Qt::WindowShortcut);
        const std::int32_t id = acc.id;
        QWidget* window = window_;
        connect(a, &QAction::triggered, this, [id, window]() {
            window->activateWindow();
            window->setFocus(Qt::ShortcutFocusReason);
            send(WindowMessage::kCommand, id, 1);
        });
        // Being a child of the window is not enough: a shortcut works only once its action has
        // been added to a widget.
        window_->addAction(a);
        accelerators_.emplace_back(id, a);
    }
    // A child widget made after its parent was shown stays hidden until it is shown itself.
    bar_->show();
}

void QtMenuBar::apply_shown() {
    if (!bar_) return;
    const MenuBarState& s = menu_bar_state();
    const bool live = !s.busy;
    // Must run before the accelerator loop, which reads the enabled state set here. A greyed item
    // in a live bar gives true && false, so its accelerator goes off too, even when keys is true.
    for (const Item& item : items_) item.action->setEnabled(live && !item.greyed);
    const bool keys = dlg_accelerators() != nullptr;
    for (const auto& [id, a] : accelerators_) {
        QAction* item = action(id);
        // An accelerator whose id has no item depends on dlg_accelerators() alone.
        a->setEnabled(keys && (item == nullptr || item->isEnabled()));
    }
}

}  // namespace drav::gui
