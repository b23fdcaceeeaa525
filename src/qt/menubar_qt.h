// The menu bar of the main window on Qt, realised from the menu-bar model
// (MenuBarState, ui/menubar.h) whenever its generations change.
//
// Pull-downs are QMenus, items QActions with the key text right-aligned
// (after a TAB in the action's text).  The greyed twin is the same bar with
// every menu and item disabled.  Accelerators are separate window actions
// with the QKeySequence of the key text, enabled only while the live bar is
// up and its item is not greyed; when several items name one key, the first
// has it.  A chosen item goes to the window procedure as kCommand with its
// menu identifier (lparam 1 when an accelerator made it), a highlighted one
// as kMenuSelect (the pull-downs of the bar with their position).  An
// accelerator gives the window the keyboard first, as choosing an item does:
// a bar left in keyboard mode (a menu closed with Esc) takes no more keys.
#pragma once

#include <QKeySequence>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <vector>

#include "ui/menubar.h"

class QAction;
class QMenu;
class QWidget;

namespace drav::gui {

class QtMenuBar : public QObject {
    Q_OBJECT
public:
    // The bar becomes a child of window (placed by the window).
    explicit QtMenuBar(QWidget* window);
    ~QtMenuBar() override;

    // Realise the model when it changed since the last call; true when it
    // did.
    bool sync();

    // The bar (nullptr while the model has none).
    QMenuBar* bar() const { return bar_; }
    // The action of a menu identifier (items and nested pull-downs; the
    // pull-downs of the bar under their position); nullptr when none.
    QAction* action(std::int32_t id) const;
    // The accelerator action commanding id; nullptr when none.
    QAction* accelerator(std::int32_t id) const;
    // The accelerator action of a key; nullptr when none.
    QAction* accelerator(const QKeySequence& key) const;

private:
    void rebuild();
    void apply_shown();
    void add_nodes(QMenu* menu, const std::vector<MenuNode>& nodes);
    QAction* make_item(QMenu* menu, const MenuNode& node);
    void hovered(QAction* action);

    QWidget* window_;
    QPointer<QMenuBar> bar_;
    std::uint64_t structure_seen_ = ~std::uint64_t{0};
    std::uint64_t shown_seen_ = ~std::uint64_t{0};
    struct Item {
        QAction* action;
        bool greyed;
    };
    std::vector<Item> items_;
    std::map<std::int32_t, QAction*> by_id_;
    std::vector<std::pair<std::int32_t, QAction*>> accelerators_;
};

// The key sequence of an accelerator (an empty one when Qt has no key for it).
QKeySequence qt_key_sequence(const Accelerator& accelerator);

}  // namespace drav::gui
