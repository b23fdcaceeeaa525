// The main window on Qt: shows the framebuffer of the drawing layer through
// its realised colour table and hands keys, mouse moves and buttons, focus,
// close and the end of the session to the window procedure
// (main_window_proc, ui/events.h).
//
// QtWindowHost is the WindowHost of the program.  It makes the window when
// the drawing layer has created its display and drops it when the display
// is closed; its pump syncs the window with the framebuffer and runs
// QCoreApplication::processEvents.  QApplication::exec is never called: the
// program's own loops pump (EV_PUMP_MESSAGES).  Needs a QApplication.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "qt/menubar_qt.h"
#include "ui/window_host.h"

class QMenuBar;
class QSessionManager;

namespace drav::gui {

class QtWindowHost;

// The window shows a new picture at most this often: what a run of commands
// draws and draws over within one interval is never seen, so it is neither
// converted nor sent to the window system; the last picture is shown when the
// interval is over.
constexpr std::chrono::milliseconds kPaintInterval{20};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QtWindowHost& host);

    // Take the changed rectangle and a new colour table from the drawing
    // layer; with schedule a repaint of what changed follows, unless the run
    // is unattended (nobody sees the window): at once when the last paint
    // is one paint interval old, else when it will be (a timer, or a later
    // refresh).
    void refresh(bool schedule);
    // The shortest time between two paints (kPaintInterval).
    void set_paint_interval(std::chrono::milliseconds interval) { paint_interval_ = interval; }
    // Inside a paint: bring the shown picture up to date and copy the
    // rectangle being painted.
    void paint_store();
    bool painting() const { return painting_; }
    // A wake-up message posted and not yet taken.
    bool wakeup_pending() const { return wakeup_pending_; }
    void set_wakeup_pending(bool pending) { wakeup_pending_ = pending; }
    // The framebuffer as shown (colours in the window's pixel format), up to
    // the last paint.
    const QImage& image() const { return shown_; }

    // The menu bar realised from the menu-bar model; it sits above the
    // client area, which keeps its size.
    QtMenuBar& menus() { return menus_; }
    // Realise the menu bar and size the window to a client_w x client_h
    // client area below it.
    void sync_menus(int client_w, int client_h);
    // Height of the menu bar above the client area (0 without one).
    int client_top() const { return client_top_; }
    // Client coordinates from and to global (screen) coordinates.
    QPoint client_from_global(QPoint global) const;
    QPoint client_to_global(QPoint client) const;

    // Give the window the keyboard, whatever had it: the window is
    // activated and takes the focus, so a menu bar left in keyboard mode
    // gives it up.  Ctrl+K (kCommandLineKey) does this before anything else:
    // every key typed after it reaches the command line.  When the window was
    // not active its accelerator (the menu's Commandmode) never fired: the
    // window triggers it.
    void take_keyboard();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QtWindowHost& host_;
    QtMenuBar menus_;
    int client_top_ = 0;
    // Make the stale rectangle of shown_ the framebuffer's pixels through
    // colours_.
    void bring_up_to_date();
    // Ask Qt to repaint what changed since the last request.
    void request_paint();

    // The framebuffer through the colour table, one 32-bit pixel each
    // (0xFFRRGGBB), in the format of the window's backing store when that
    // is a 32-bit one: a paint copies it without conversion or blending.
    QImage shown_;
    QImage::Format shown_format_ = QImage::Format_RGB32;
    std::array<std::uint32_t, 256> colours_{};
    // The pixels of shown_ that no longer match the framebuffer.
    PixelRect stale_;
    // What changed and has not been asked of Qt yet, the time of the last
    // paint and the timer that asks for it when the interval is over.
    PixelRect unrequested_;
    std::chrono::steady_clock::time_point last_paint_{};
    std::chrono::milliseconds paint_interval_;
    QTimer paint_timer_;
    std::uint64_t palette_generation_ = ~std::uint64_t{0};
    QRect paint_rect_;
    bool painting_ = false;
    bool wakeup_pending_ = false;
    // The bar and width the bar was last laid out for.
    const QMenuBar* laid_out_bar_ = nullptr;
    int laid_out_width_ = -1;
};

// The key that gives the command line the keyboard (menu mode: the menu's
// Commandmode; at the command line it deletes to the line's end).
inline constexpr QKeyCombination kCommandLineKey{Qt::ControlModifier, Qt::Key_K};

// A key reaches a break check at most this late: asking the window system
// costs tens of microseconds, and a drawing checks every few rows.
constexpr std::chrono::milliseconds kBreakPumpInterval{4};

class QtWindowHost : public QObject, public WindowHost {
    Q_OBJECT
public:
    QtWindowHost();
    ~QtWindowHost() override;

    // The window (nullptr while the display is not created).
    MainWindow* window() const { return window_.get(); }
    // Make, drop or refresh the window to match the drawing layer's display.
    void sync_window();

    void pump() override;
    // Pumps unless the last pump was less than kBreakPumpInterval ago.
    void pump_for_break() override;
    void post_wakeup() override;
    // Sleeps in Qt's event dispatcher, with a notifier on each descriptor
    // and a timer for the time limit.
    void wait(std::span<const int> descriptors, int timeout_ms) override;
    // Ends the process (std::exit).
    void end_process(int exit_code) override;
    void paint_backing_store() override;
    void repaint() override;
    void pointer_position(std::int32_t& x, std::int32_t& y) override;
    void set_pointer(std::int32_t x, std::int32_t y) override;
    void confine_pointer(PixelRect rect) override;
    PixelRect pointer_confinement() override;
    bool pointer_confined() override { return !confinement_.empty(); }
    void show_pointer(bool visible) override;
    bool ask_ok_cancel(TextIn question, TextIn caption, bool system_modal) override;
    void destroy_window() override;
    void beep(int frequency_hz, int duration_ms) override;

    // The confinement emulated: a client position held inside the rectangle.
    QPoint confined(QPoint p) const;

private:
    void commit_data(QSessionManager& manager);

    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<MainWindow> retired_;  // destroyed; deleted at the next pump
    PixelRect confinement_;
    bool pointer_visible_ = true;
    std::int32_t last_x_ = 0;  // the pointer while there is no window
    std::int32_t last_y_ = 0;
    std::chrono::steady_clock::time_point last_pump_{};
};

// The virtual key of a Qt key (ui/keys.h); 0 when it has none.
int virtual_key(int qt_key, bool ctrl);
// The character of a key event (0..255, Windows-1252); -1 when it makes none.
int key_character(int qt_key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace drav::gui
