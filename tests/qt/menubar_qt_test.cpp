// The menu bar on Qt, offscreen: the program's menu table realised as a
// QMenuBar above the client area, a chosen item queued as its command line,
// the greyed twin, accelerators, the help line of a highlighted item; the
// button menus and the pop-up menu of the Qt dialog host.
// The drawing layer's viewport table has a member that Qt's "slots" keyword
// would rename: its header comes before any Qt header.
#include "ui/viewport.h"

#include "qt/menubar_qt.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qt/dialog_host_qt.h"
#include "qt/glyph_provider_qt.h"
#include "qt/main_window_qt.h"
#include "shell/menu_table.h"
#include "shell/slam.h"
#include "ui/events.h"
#include "ui/menubar.h"
#include "ui/option_menu.h"
#include "ui/vlib.h"

namespace drav::gui {
namespace {

class RecordingHost : public QtWindowHost {
public:
    std::optional<int> exit_code;
    void end_process(int code) override { exit_code = code; }
};

// Run act once, as soon as the program's next pump (or a modal loop) runs.
void soon(std::function<void()> act) { QTimer::singleShot(0, std::move(act)); }

// Once a pop-up or modal widget is up, run act on it (polling every 10 ms).
void when_up(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, find, act]() {
        QWidget* w = find();
        if (w == nullptr || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start(10);
}

void key(QWidget* w, Qt::Key k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

class MenuBarQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        vlib_reset();
        ui_input_reset();
        slam_reset();
        menu_bar_reset();
        menu_table_reset();
        button_menu_reset();
        previous_ = window_host_install(&host);
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        viewport = V_OPEN(0, 0, 320, 200, 0, " ", {}, 0);
        ASSERT_GT(viewport, 0);
        EV_PUMP_MESSAGES();
        ASSERT_NE(host.window(), nullptr);
        win = host.window();
        previous_dialogs_ = dialog_host_install(&dialogs);
        previous_glyphs_ = v_install_glyph_provider(std::make_shared<QtGlyphProvider>());
    }
    void TearDown() override {
        v_install_glyph_provider(previous_glyphs_);
        dialog_host_install(previous_dialogs_);
        menu_bar_reset();
        menu_table_reset();
        button_menu_reset();
        slam_reset();
        ui_input_reset();
        vlib_reset();
        EV_PUMP_MESSAGES();  // drops the window
        window_host_install(previous_);
    }

    void build(std::int32_t level, std::int32_t greyed) {
        MenuTable& m = menu_table();
        menu_table_set_ids(m);
        FixedText<256> error;
        StatusCode status = -9;
        WINPRM_MENU_BAR(viewport, m.labels, m.ids, kMenuEntries, m.help, scratch, greyed, level,
                        error.span(), status);
        ASSERT_EQ(status, 0);
        EV_PUMP_MESSAGES();
    }

    // Pixels of the framebuffer drawn in the window foreground (colour 180).
    static int ink() {
        FramebufferView fb = v_framebuffer();
        return static_cast<int>(std::count(fb.pixels.begin(), fb.pixels.end(), 180 + 64));
    }

    RecordingHost host;
    QtDialogHost dialogs{[this]() -> QWidget* { return host.window(); }};
    MainWindow* win = nullptr;
    std::int32_t viewport = 0;
    std::vector<std::uint8_t> scratch = std::vector<std::uint8_t>(65536);
    WindowHost* previous_ = nullptr;
    DialogHost* previous_dialogs_ = nullptr;
    std::shared_ptr<GlyphProvider> previous_glyphs_;
};

TEST_F(MenuBarQtTest, TheBarSitsAboveTheClientArea) {
    build(1, 1);
    QMenuBar* bar = win->menus().bar();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Pro&ject", "&File", "&Edit", "&Collect", "&Process", "&Analyze",
                                   "Pea&ks", "&Special", "&User", "&Help"}));
    EXPECT_GT(win->client_top(), 0);
    EXPECT_EQ(win->height(), 200 + win->client_top());
    EXPECT_EQ(win->width(), 320);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 320, win->client_top()));

    // Mouse positions are client positions below the bar.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, win->client_top() + 12),
                     win->mapToGlobal(QPointF(10, win->client_top() + 12)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(win, &move);
    EXPECT_EQ(mouse_state().x, 10);
    EXPECT_EQ(mouse_state().y, 12);

    // Freed with the window's menus: the client area takes the whole window.
    dlg_free_menus();
    EV_PUMP_MESSAGES();
    EXPECT_EQ(win->menus().bar(), nullptr);
    EXPECT_EQ(win->client_top(), 0);
    EXPECT_EQ(win->height(), 200);
}

TEST_F(MenuBarQtTest, AChosenItemQueuesItsCommandLine) {
    build(1, 1);
    QAction* redraw = win->menus().action(128 + 147);
    ASSERT_NE(redraw, nullptr);
    EXPECT_EQ(redraw->text(), QStringLiteral("&Redraw"));
    EXPECT_FALSE(redraw->isEnabled());  // the twin

    // The command loop's turn: wait for a pick, queue the entry's command line.
    soon([redraw] { redraw->trigger(); });
    const MenuTable& m = menu_table();
    const std::int32_t k = WINPRM_MENU_PICK(m.ids, kMenuEntries, 1);
    ASSERT_EQ(k, 147);
    SLAM_QUEUE_LINE(m.commands[static_cast<std::size_t>(k - 1)].view());
    FixedText<512> line;
    int kind = 0;
    StatusCode status = -9;
    SLAM_READ_LINE(line.span(), kind, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line.str(), "REDRAW");

    // After the pick the twin is up again.
    EV_PUMP_MESSAGES();
    EXPECT_FALSE(redraw->isEnabled());
    EXPECT_FALSE(win->menus().bar()->actions().at(0)->isEnabled());
}

TEST_F(MenuBarQtTest, TheLiveBarFollowsTheMarksAndGreying) {
    build(2, 0);
    QAction* enabled = win->menus().action(128 + 28);  // ".+.---Enabled"
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->isCheckable());
    EXPECT_TRUE(enabled->isChecked());
    enabled->trigger();
    EXPECT_TRUE(enabled->isChecked());  // the mark changes with the table only
    EXPECT_TRUE(enabled->isEnabled());
    QAction* open = win->menus().action(128 + 18);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("&Open... \tCtrl+D"));
    QAction* separator = win->menus().action(128 + 26);
    ASSERT_NE(separator, nullptr);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(win->menus().action(128 + 13), nullptr);  // level 3
}

TEST_F(MenuBarQtTest, AcceleratorsWorkOnlyWhileTheLiveBarIsUp) {
    build(1, 0);
    QAction* accel = win->menus().accelerator(128 + 18);
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(accel->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_TRUE(accel->isEnabled());
    QShortcutEvent shortcut(accel->shortcut(), 0);
    QApplication::sendEvent(accel, &shortcut);
    ASSERT_EQ(event_ring().count(), 1);
    EXPECT_EQ(event_ring().entries[static_cast<std::size_t>(event_ring().read)],
              (InputEvent{kEventMenu, 128 + 18, 0, 0}));

    // Ctrl+Shft+S names two items: the first has it.
    QAction* gonio_shutter = win->menus().accelerator(128 + 68);
    ASSERT_NE(gonio_shutter, nullptr);
    EXPECT_EQ(gonio_shutter->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(win->menus().accelerator(128 + 83), nullptr);
    EXPECT_EQ(win->menus().accelerator(128 + 74)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1));
    EXPECT_EQ(win->menus().accelerator(128 + 43)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));

    DLG_SHOW_GREY_MENU();
    EV_PUMP_MESSAGES();
    EXPECT_FALSE(accel->isEnabled());
    ev_flush_queue();
    QApplication::sendEvent(accel, &shortcut);
    EXPECT_TRUE(event_ring().empty());
}

// Ctrl+K gives the command line the keyboard whatever had it: in menu mode
// it commands Commandmode, at the command line (the greyed bar) it is the
// line's own key, and every key typed after it reaches the window procedure
// (the line), spaces and Enter included.  From a window with the keys, a
// window not yet active (a fresh one) and a bar left in keyboard mode by a
// menu opened with the mouse and closed with Esc.
TEST_F(MenuBarQtTest, CtrlKGivesTheCommandLineTheKeyboardFromEveryFocusState) {
    constexpr std::int32_t kCommandMode = 128 + 144;
    enum class State { kWindow, kNotActive, kBarKeyboardMode };
    const struct {
        const char* name;
        std::int32_t greyed;
        State state;
    } cases[] = {
        {"menu mode, the window has the keys", 0, State::kWindow},
        {"menu mode, a window not yet active", 0, State::kNotActive},
        {"menu mode, the bar left in keyboard mode", 0, State::kBarKeyboardMode},
        {"command line, the window has the keys", 1, State::kWindow},
        {"command line, a window not yet active", 1, State::kNotActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(1, c.greyed);
        QWidget other;
        other.resize(50, 50);
        other.show();
        if (c.state == State::kNotActive) {
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        } else {
            win->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(win));
            win->setFocus();
        }
        QMenuBar* bar = win->menus().bar();
        ASSERT_NE(bar, nullptr);
        if (c.state == State::kBarKeyboardMode) {
            QAction* first = bar->actions().at(0);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(first).center());
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QTest::keyClick(popup, Qt::Key_Escape);
            ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
            ASSERT_TRUE(bar->hasFocus());  // the state the case is about
        }
        ev_flush_queue();
        QWindow* window = win->windowHandle();
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_A);
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_B);
        QTest::keyClick(window, Qt::Key_Return);
        std::vector<std::pair<std::int32_t, std::int32_t>> got;
        const EventRing& r = event_ring();
        for (int i = r.read; i != r.write; i = (i + 1) % kEventRingSize) {
            const InputEvent& e = r.entries[static_cast<std::size_t>(i)];
            if (e.type == kEventMenu || e.type == kEventKey) got.emplace_back(e.type, e.code);
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> want;
        if (c.greyed == 0)
            want.emplace_back(kEventMenu, kCommandMode);
        else
            want.emplace_back(kEventKey, 11);
        for (const std::int32_t k : {std::int32_t{'a'}, std::int32_t{' '}, std::int32_t{'b'}, std::int32_t{13}})
            want.emplace_back(kEventKey, k);
        EXPECT_EQ(got, want);
        EXPECT_TRUE(win->hasFocus());
        ev_flush_queue();
    }
}

TEST_F(MenuBarQtTest, AHighlightedItemShowsItsHelpLine) {
    build(1, 0);
    EXPECT_EQ(ink(), 0);
    QAction* redraw = win->menus().action(128 + 147);
    ASSERT_NE(redraw, nullptr);
    redraw->hover();
    EXPECT_GT(ink(), 0);

    StatusCode status = 0;
    V_SELECT(viewport, status);
    V_SET_BACKGROUND(0);
    V_CLEAR(0, 0, 9999, 9999);
    ASSERT_EQ(ink(), 0);
    DLG_SHOW_GREY_MENU();
    EV_PUMP_MESSAGES();
    redraw->hover();
    EXPECT_EQ(ink(), 0);
}

TEST_F(MenuBarQtTest, APopupMenuGivesTheChosenItem) {
    const std::vector<FixedText<12>> labels = {FixedText<12>("One"), FixedText<12>("Two"),
                                               FixedText<12>("Three")};
    const std::vector<std::int32_t> ids = {700, 701, 702};
    when_up([] { return QApplication::activePopupWidget(); },
            [](QWidget* menu) {
                key(menu, Qt::Key_Down);
                key(menu, Qt::Key_Down);
                key(menu, Qt::Key_Return);
            });
    std::vector<std::uint8_t> work(64);
    FixedText<80> text;
    StatusCode status = -9;
    EXPECT_EQ(WINPRM_POPUP_MENU(std::span<const FixedText<12>>(labels), ids, 3, 0, work,
                                text.span(), status),
              2);
    EXPECT_EQ(status, 0);
}

TEST_F(MenuBarQtTest, AButtonMenuPlacesItsButtonsAndAnswersMnemonics) {
    int base_x = 0, base_y = 0;
    qt_dialog_base_units(QApplication::font(), base_x, base_y);
    ASSERT_GT(base_x, 0);
    ASSERT_GT(base_y, 0);
    std::vector<FixedText<32>> labels = {FixedText<32>("Exit"), FixedText<32>("New"),
                                         FixedText<32>("Load"), FixedText<32>("Reprocess"),
                                         FixedText<32>("Linear")};
    std::vector<FixedText<64>> helps(5);
    std::int32_t dflt = 3;
    QRect exit_button, linear_button;
    QString title;
    QWidget* focused = nullptr;
    QPushButton* load = nullptr;
    when_up([] { return QApplication::activeModalWidget(); },
            [&](QWidget* dialog) {
                title = dialog->windowTitle();
                for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                    if (b->text() == "E&xit") exit_button = b->geometry();
                    if (b->text() == "L&inear") linear_button = b->geometry();
                    if (b->text() == "&Load") load = b;
                }
                // The focus reaches the default button once the window is
                // active, which may take a turn of the event loop.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return QApplication::focusWidget() == load; }, 5000));
                focused = QApplication::focusWidget();
                key(dialog, Qt::Key_I, QStringLiteral("i"));
            });
    EXPECT_EQ(UI_OPTION_MENU(viewport, "FLOOD", labels, helps, 5, dflt, scratch, 65536), 5);
    EXPECT_EQ(dflt, 5);
    EXPECT_EQ(title, QStringLiteral("FLOOD"));
    // The 2 x 3 grid, its columns narrowed to the widest caption.
    const int width = exit_button.width();
    EXPECT_LE(width, 56 * base_x / 4);
    EXPECT_EQ(exit_button.topLeft(), QPoint(4 * base_x / 4 * width / (56 * base_x / 4), 2 * base_y / 8));
    EXPECT_EQ(exit_button.height(), 16 * base_y / 8);
    EXPECT_EQ(linear_button.size(), exit_button.size());
    EXPECT_NEAR(linear_button.x(), 68 * base_x / 4 * width / (56 * base_x / 4), 1);
    EXPECT_EQ(linear_button.y(), 22 * base_y / 8);
    EXPECT_EQ(focused, load);

    // ESC gives the exit option.
    when_up([] { return QApplication::activeModalWidget(); },
            [](QWidget* dialog) { key(dialog, Qt::Key_Escape); });
    EXPECT_EQ(UI_OPTION_MENU(viewport, "FLOOD", labels, helps, 5, dflt, scratch, 65536), 1);
    EXPECT_EQ(dflt, 5);
}

// The buttons are as wide as the widest caption needs and never wider than
// the template's 56 units: the 13 short options of a verb like PEAKS (5
// columns) stay within the 512-pixel plot under the menu, clear of the
// panels at its right; the rectangle reported is the one shown.
TEST_F(MenuBarQtTest, AButtonMenuIsNarrowedToItsCaptions) {
    int base_x = 0, base_y = 0;
    qt_dialog_base_units(QApplication::font(), base_x, base_y);
    struct Case {
        const char* name;
        std::vector<const char*> labels;
        bool template_width;  // a caption needs the template's width (or more)
        bool within_plot;
    };
    const Case cases[] = {
        {"short words",
         {"Exit", "Load", "Baseline", "Zoom", "Simulate", "Profile", "Auto", "Manual", "Refine",
          "Save", "View", "Clear", "Poster"},
         false, true},
        {"a long caption", {"Exit", "Subtract the background frame", "New"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FixedText<32>> labels;
        for (const char* l : c.labels) labels.emplace_back(l);
        std::vector<FixedText<64>> helps(labels.size());
        const auto n = static_cast<std::int32_t>(labels.size());
        std::int32_t dflt = 1;
        std::vector<QRect> placed;
        int needed = 0;
        QRect outer;
        when_up([] { return QApplication::activeModalWidget(); },
                [&](QWidget* dialog) {
                    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                        placed.push_back(b->geometry());
                        needed = std::max(needed, b->sizeHint().width());
                    }
                    outer = dialog->frameGeometry().translated(-win->client_to_global(QPoint(0, 0)));
                    key(dialog, Qt::Key_Escape);
                });
        EXPECT_EQ(UI_OPTION_MENU(viewport, "PEAKS", labels, helps, n, dflt, scratch, 65536), 1);
        ASSERT_EQ(placed.size(), labels.size());
        for (const QRect& r : placed) EXPECT_EQ(r.width(), placed[0].width());
        EXPECT_EQ(placed[0].width(), std::min(needed, 56 * base_x / 4));
        EXPECT_EQ(placed[0].width() == 56 * base_x / 4, c.template_width);
        const ButtonMenuState& s = button_menu_state();
        EXPECT_EQ(QRect(s.shown_x, s.shown_y, s.shown_w, s.shown_h), outer);
        if (c.within_plot) {
            EXPECT_LE(s.shown_x + s.shown_w, 512);
        }
    }
}

TEST_F(MenuBarQtTest, AMovedButtonMenuReopensThere) {
    std::vector<FixedText<32>> labels = {FixedText<32>("Exit"), FixedText<32>("New")};
    std::vector<FixedText<64>> helps(2);
    std::int32_t dflt = 1;
    QPoint client_at;
    when_up([] { return QApplication::activeModalWidget(); },
            [&](QWidget* dialog) {
                client_at = dialog->geometry().topLeft();
                dialog->move(dialog->pos() + QPoint(40, 32));
                QApplication::processEvents();
                key(dialog, Qt::Key_Escape);
            });
    EXPECT_EQ(UI_OPTION_MENU(viewport, "ONE", labels, helps, 2, dflt, scratch, 65536), 1);
    int base_x = 0, base_y = 0;
    qt_dialog_base_units(QApplication::font(), base_x, base_y);
    const QPoint origin = win->client_to_global(QPoint(0, 0));
    EXPECT_EQ(client_at, origin + QPoint(8 * base_x / 4, 16 * base_y / 8));
    const QPoint moved = client_at + QPoint(40, 32) - origin;
    EXPECT_EQ(button_menu_state().x, moved.x() * 4 / base_x);
    EXPECT_EQ(button_menu_state().y, moved.y() * 8 / base_y);

    QPoint reopened;
    when_up([] { return QApplication::activeModalWidget(); },
            [&](QWidget* dialog) {
                reopened = dialog->geometry().topLeft();
                key(dialog, Qt::Key_Escape);
            });
    EXPECT_EQ(UI_OPTION_MENU(viewport, "TWO", labels, helps, 2, dflt, scratch, 65536), 1);
    EXPECT_EQ(reopened, origin + QPoint(button_menu_state().x * base_x / 4,
                                        button_menu_state().y * base_y / 8));
}

}  // namespace
}  // namespace drav::gui
