/*
 * Connects a program driven by window messages, drawing into an 8-bit framebuffer, to a Qt window.
 * MainWindow turns Qt events into messages for main_window_proc() and the framebuffer into a
 * 32-bit picture; QtWindowHost makes and drops that window to follow display_device(), runs Qt's
 * event loop in pumps and handles the pointer. For a picture, refresh() gathers changed
 * rectangles, request_paint() asks Qt for them at a limited rate, and paint_store() converts and
 * copies them during a paint event. Client coordinates leave out the menu bar, so positions are
 * shifted by client_top_ on the way in and out.
 */
#include "qt/main_window_qt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qt/glyph_provider_qt.h"
#include "qt/text_qt.h"
#include "ui/events.h"
#include "ui/glyphs.h"
#include "ui/keys.h"
#include "ui/unattended.h"
#include "ui/vlib.h"

namespace drav::gui {

namespace {

// The wake-up message (first user message number plus 999).
const QEvent::Type kWakeupEvent = static_cast<QEvent::Type>(QEvent::User + 999);

// The handle is fetched anew for each message, so no copy of it can outlive the window it stands
// for.
std::intptr_t proc(WindowMessage message, std::intptr_t wparam = 0, std::intptr_t lparam = 0) {
    return main_window_proc(V_GET_HWND(), message, wparam, lparam);
}

// Packs buttons and modifiers into one word of flags: the left button with Control gives kMkLeft |
// kMkControl. Alt has no flag here.
std::int32_t key_state(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    std::int32_t ks = 0;
    if (buttons & Qt::LeftButton) ks |= kMkLeft;
    if (buttons & Qt::RightButton) ks |= kMkRight;
    if (buttons & Qt::MiddleButton) ks |= kMkMiddle;
    if (modifiers & Qt::ShiftModifier) ks |= kMkShift;
    if (modifiers & Qt::ControlModifier) ks |= kMkControl;
    return ks;
}

}  // namespace

// Maps a Qt key to a virtual key code, or 0 when it has none. F keys, letters and digits are
// consecutive on both sides, so an offset is enough: Key_C becomes 'A' + 2, which is 'C'. Letters
// come out as capitals whatever the Shift state; the case is settled in key_character().
int virtual_key(int qt_key, bool ctrl) {
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return kVkF1 + (qt_key - Qt::Key_F1);
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
    switch (qt_key) {
        case Qt::Key_Home: return kVkHome;
        case Qt::Key_End: return kVkEnd;
        case Qt::Key_Up: return kVkUp;
        case Qt::Key_Down: return kVkDown;
        case Qt::Key_Left: return kVkLeft;
        case Qt::Key_Right: return kVkRight;
        case Qt::Key_PageUp: return kVkPrior;
        case Qt::Key_PageDown: return kVkNext;
        case Qt::Key_Insert: return kVkInsert;
        case Qt::Key_Delete: return kVkDelete;
        case Qt::Key_Shift: return kVkShift;
        case Qt::Key_Control: return kVkControl;
        case Qt::Key_Alt: return kVkMenu;
        case Qt::Key_Escape: return kVkEscape;
        case Qt::Key_Return:
        case Qt::Key_Enter: return kVkReturn;
        case Qt::Key_Backspace: return kVkBack;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return kVkTab;
        case Qt::Key_Space: return kVkSpace;
        case Qt::Key_Cancel: return kVkCancel;
        case Qt::Key_Pause: return ctrl ? kVkCancel : kVkPause;  // Ctrl+Break
        default: return 0;
    }
}

// Finds the character a key press types, or -1 for none. Keys with a fixed control code are
// settled first, then letters, then whatever text the keyboard layout gave. Ctrl+C gives 3, and
// Ctrl with a digit or a sign gives nothing.
int key_character(int qt_key, Qt::KeyboardModifiers modifiers, const QString& text) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (qt_key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Backspace: return ctrl ? 127 : 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        default: break;
    }
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
        if (ctrl) return qt_key - Qt::Key_A + 1;  // Ctrl+A .. Ctrl+Z
        // The text is preferred because Shift alone does not tell the case under Caps Lock. The
        // fallback serves presses that bring no usable text.
        if (text.size() == 1 && text[0].isLetter() && text[0].unicode() < 256)
            return text[0].unicode();  // the keyboard's case (Caps Lock)
        return shift ? 'A' + (qt_key - Qt::Key_A) : 'a' + (qt_key - Qt::Key_A);
    }
    if (ctrl || (qt_key & 0x01000000) != 0) return -1;  // no character of special keys
    if (text.size() != 1) return -1;
    const char16_t u = text[0].unicode();
    // Plain ASCII passes as it is. Other characters must have a one-byte code in the glyph set; 0
    // means there is none, and the key types nothing.
    if (u >= 32 && u < 127) return u;
    if (const unsigned char c = glyph_code_of(u); c != 0) return c;
    return -1;
}

// ---- MainWindow -------------------------------------------------------------------------

MainWindow::MainWindow(QtWindowHost& host) : host_(host), menus_(this), paint_interval_(kPaintInterval) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    paint_timer_.setSingleShot(true);
    connect(&paint_timer_, &QTimer::timeout, this, &MainWindow::request_paint);
}

// Hands the gathered area to Qt and empties it, also stopping the timer, so a direct call and a
// pending timeout do not ask twice. The area is in client pixels and is moved down by the height
// of the menu bar.
void MainWindow::request_paint() {
    paint_timer_.stop();
    const PixelRect r = unrequested_;
    unrequested_ = {};
    if (!r.empty()) update(QRect(r.x, r.y + client_top_, r.w, r.h));
}

// Takes over what changed in the framebuffer. Two areas are kept: stale_ is what shown_ has not
// converted yet, and unrequested_ is what Qt has not been asked to paint yet. With schedule false
// only the first grows, so a refresh made during painting does not ask for another paint.
void MainWindow::refresh(bool schedule) {
    const FramebufferView fb = v_framebuffer();
    PixelRect changed = v_take_changed();
    const bool complete =
        fb.width > 0 && fb.height > 0 && fb.stride >= fb.width &&
        fb.pixels.size() >= static_cast<std::size_t>(fb.stride) * static_cast<std::size_t>(fb.height - 1) +
                                static_cast<std::size_t>(fb.width);
    // An unusable framebuffer drops the picture, and the window is then painted black. The update
    // is asked for once, on the change, not on each later call.
    if (!complete) {
        if (!shown_.isNull()) {
            shown_ = QImage();
            stale_ = {};
            if (schedule) update();
        }
        return;
    }
    const PixelRect whole{0, 0, fb.width, fb.height};
    // A new size or pixel format needs a new image, whose contents are undefined until the whole
    // of it is converted.
    if (shown_.width() != fb.width || shown_.height() != fb.height || shown_.format() != shown_format_) {
        shown_ = QImage(fb.width, fb.height, shown_format_);
        changed = whole;
    }
    // The generation number is a cheap first test. The tables are compared after it, so a new
    // generation with the same colours does not cost a full repaint. Entries get full alpha:
    // 0x102030 becomes 0xFF102030.
    if (v_palette_generation() != palette_generation_) {
        palette_generation_ = v_palette_generation();
        const auto shown = v_shown_palette();
        std::array<std::uint32_t, 256> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | (shown[i] & 0xFFFFFFu);
        if (colours != colours_) {
            colours_ = colours;
            changed = whole;
        }
    }
    stale_ = rect_union(stale_, changed);
    // Unattended, nothing is painted that nobody can see.
    if (!schedule || ui_unattended()) return;
    unrequested_ = rect_union(unrequested_, changed);
    if (unrequested_.empty()) return;
    // Time left until the next paint is due: with an interval of 20 ms and the last paint 5 ms
    // ago, 15 ms remain. While the timer runs, further changes just join unrequested_.
    const auto wait = last_paint_ + paint_interval_ - std::chrono::steady_clock::now();
    if (wait <= decltype(wait)::zero())
        request_paint();
    else if (!paint_timer_.isActive())
        paint_timer_.start(std::chrono::ceil<std::chrono::milliseconds>(wait));
}

// Converts the stale rectangle from colour indices to 32-bit colours. It is cut to the sizes of
// both the framebuffer and the image, which keeps the row pointers below inside both. Call
// refresh() first, so that the image and colours_ match the framebuffer.
void MainWindow::bring_up_to_date() {
    const FramebufferView fb = v_framebuffer();
    const PixelRect r = rect_intersect(stale_, {0, 0, std::min(fb.width, shown_.width()), std::min(fb.height, shown_.height())});
    stale_ = {};
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint8_t* src = fb.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fb.stride) +
                                  static_cast<std::size_t>(r.x);
        auto* dst = reinterpret_cast<std::uint32_t*>(shown_.scanLine(y)) + r.x;
        for (int x = 0; x < r.w; ++x) dst[x] = colours_[src[x]];
    }
}

// Paints the area of the current paint event. It opens a QPainter on the widget, which Qt allows
// only inside paintEvent(); paint_backing_store() checks painting() for that reason.
void MainWindow::paint_store() {
    // Stamped here and not in request_paint(), so paints that Qt starts by itself also count for
    // the pacing.
    last_paint_ = std::chrono::steady_clock::now();
    QPainter painter(this);
    // The window's own 32-bit format, so the copy below is a plain one.
    if (const QPaintEngine* engine = painter.paintEngine()) {
        const QPaintDevice* device = engine->paintDevice();
        if (device != nullptr && device->devType() == QInternal::Image) {
            const QImage::Format f = static_cast<const QImage*>(device)->format();
            if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied)
                shown_format_ = f;
        }
    }
    // Takes in what was drawn since the paint was requested. This must follow the format choice
    // above, which may replace the image, and come before the conversion.
    refresh(false);
    bring_up_to_date();
    // The pixels replace what is there, with no blending to pay for.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect area = paint_rect_.isEmpty() ? rect() : paint_rect_;
    const QRect picture = shown_.isNull() ? QRect() : QRect(0, client_top_, shown_.width(), shown_.height());
    const QRect copy = area & picture;
    // The target is in widget pixels and the source in picture pixels: with a bar 20 high, widget
    // row 30 shows picture row 10.
    if (!copy.isEmpty()) painter.drawImage(copy.topLeft(), shown_, copy.translated(0, -client_top_));
    // The event is declared opaque, so Qt clears nothing; what the picture does not cover has to
    // be filled here.
    for (const QRect& rest : QRegion(area) - QRegion(copy)) painter.fillRect(rest, Qt::black);
}

// Fits the menu bar and the widget to a client area of the given size. The widget is higher than
// the client by the bar: 600 rows and a bar of 22 make 622.
void MainWindow::sync_menus(int client_w, int client_h) {
    // The bar is laid out again only when it or the width changed (every
    // pump comes here).
    const bool changed = menus_.sync();
    QMenuBar* bar = menus_.bar();
    if (bar != nullptr && bar != laid_out_bar_) bar->installEventFilter(this);
    int top = client_top_;
    if (changed || bar != laid_out_bar_ || client_w != laid_out_width_) {
        laid_out_bar_ = bar;
        laid_out_width_ = client_w;
        top = 0;
        if (bar != nullptr) {
            // The height depends on the width, because a bar too narrow for its menus may wrap;
            // hence the new layout when only the width differs. The size hint stands in when no
            // such height is given.
            top = bar->heightForWidth(client_w);
            if (top <= 0) top = bar->sizeHint().height();
            bar->setGeometry(0, 0, client_w, top);
        }
    }
    if (top != client_top_) {
        client_top_ = top;
        update();
    }
    if (width() != client_w || height() != client_h + top) resize(client_w, client_h + top);
}

QPoint MainWindow::client_from_global(QPoint global) const {
    return mapFromGlobal(global) - QPoint(0, client_top_);
}

QPoint MainWindow::client_to_global(QPoint client) const {
    return mapToGlobal(client + QPoint(0, client_top_));
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == kWakeupEvent) {
        // Cleared before the message is handled, so that a wake-up posted during the handling is
        // queued and not taken for the one just delivered.
        wakeup_pending_ = false;
        proc(WindowMessage::kWakeup);
        return true;
    }
    return QWidget::event(event);
}

// Leaves the painting to the window procedure. The rectangle and the flag are set around the call
// so that paint_backing_store(), when it is reached from there, knows what to paint and that it
// may.
void MainWindow::paintEvent(QPaintEvent* event) {
    paint_rect_ = event->rect();
    painting_ = true;
    proc(WindowMessage::kPaint);
    painting_ = false;
}

void MainWindow::take_keyboard() {
    activateWindow();
    setFocus(Qt::ShortcutFocusReason);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+K pressed while the bar has the keys (keyboard mode): the window
    // takes them back; the key itself goes on to its accelerator or to the
    // window.  The filter sits only on the window's bars; a bar being
    // destroyed (a rebuild) is no QMenuBar any more and is passed over.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        qobject_cast<QMenuBar*>(watched) != nullptr) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == kCommandLineKey) {
            take_keyboard();
            if (event->type() == QEvent::KeyPress) {
                // The original event belongs to the bar, so a copy goes to the window's own key
                // handling. Returning true then keeps the bar from using the key as well.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QApplication::sendEvent(this, &copy);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->keyCombination() == kCommandLineKey) {
        // An active window's accelerator takes the key before it comes here.
        const bool was_active = isActiveWindow();
        take_keyboard();
        if (!was_active) {
            // An inactive window's shortcuts do not fire, so the action is triggered by hand.
            // Returning here keeps the same key from also going to the procedure as a character.
            QAction* accel = menus_.accelerator(QKeySequence(kCommandLineKey));
            if (accel != nullptr && accel->isEnabled()) {
                accel->trigger();
                return;
            }
        }
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    // Alt counts only without Control; a key with both goes the ordinary way, so characters typed
    // with such a combination still arrive.
    const bool alt = (mods & Qt::AltModifier) && !ctrl;
    int vk = virtual_key(event->key(), ctrl);
    // The X server turns Pause with Control into the keysym Break, which
    // reaches the widget without a key code of its own.
    constexpr quint32 kXkBreak = 0xff6b;
    if (vk == 0 && event->nativeVirtualKey() == kXkBreak) vk = kVkCancel;
    const int ch = event->key() == Qt::Key_Alt ? -1 : key_character(event->key(), mods, event->text());
    if (alt) {
        // Starts at 1 so that a key with neither code goes on to QWidget. When both messages are
        // sent, the answer to the second decides; 0 means the key was used.
        std::intptr_t result = 1;
        if (vk != 0) result = proc(WindowMessage::kSysKeyDown, vk);
        if (ch >= 0) result = proc(WindowMessage::kSysChar, ch);
        if (result != 0) QWidget::keyPressEvent(event);
        return;
    }
    // The key message goes before the character, in the order Windows programs expect.
    if (vk != 0) proc(WindowMessage::kKeyDown, vk);
    if (ch >= 0) proc(WindowMessage::kChar, ch);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int vk = virtual_key(event->key(), ctrl);
    if (vk == 0) return;
    // The release of the Alt key itself is sent as an ordinary key up, whatever modifiers Qt
    // reports with it.
    const bool alt = (mods & Qt::AltModifier) && !ctrl && event->key() != Qt::Key_Alt;
    if (alt) {
        if (proc(WindowMessage::kSysKeyUp, vk) != 0) QWidget::keyReleaseEvent(event);
        return;
    }
    proc(WindowMessage::kKeyUp, vk);
}

// Keeps the pointer in its confinement: a move outside puts the real pointer back to the nearest
// allowed pixel, and the procedure is told that pixel, not the one outside.
void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint() - QPoint(0, client_top_);
    const QPoint held = host_.confined(p);
    if (held != p) {
        QCursor::setPos(client_to_global(held));
        p = held;
    }
    proc(WindowMessage::kMouseMove, key_state(event->buttons(), event->modifiers()),
         ev_make_lparam(p.x(), p.y()));
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    WindowMessage m;
    switch (event->button()) {
        case Qt::LeftButton: m = WindowMessage::kLButtonDown; break;
        case Qt::RightButton: m = WindowMessage::kRButtonDown; break;
        case Qt::MiddleButton: m = WindowMessage::kMButtonDown; break;
        default: return;
    }
    const QPoint p = event->position().toPoint() - QPoint(0, client_top_);
    // The button state already includes the button just pressed; in a release it no longer
    // includes the one let go.
    proc(m, key_state(event->buttons(), event->modifiers()), ev_make_lparam(p.x(), p.y()));
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    WindowMessage m;
    switch (event->button()) {
        case Qt::LeftButton: m = WindowMessage::kLButtonUp; break;
        case Qt::RightButton: m = WindowMessage::kRButtonUp; break;
        case Qt::MiddleButton: m = WindowMessage::kMButtonUp; break;
        default: return;
    }
    const QPoint p = event->position().toPoint() - QPoint(0, client_top_);
    proc(m, key_state(event->buttons(), event->modifiers()), ev_make_lparam(p.x(), p.y()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window procedure decides; when it destroys the window the host
    // drops it.
    event->ignore();
    proc(WindowMessage::kClose);
}

void MainWindow::focusInEvent(QFocusEvent* event) {
    proc(WindowMessage::kSetFocus);
    QWidget::focusInEvent(event);
}

void MainWindow::focusOutEvent(QFocusEvent* event) {
    proc(WindowMessage::kKillFocus);
    QWidget::focusOutEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto* e = static_cast<QWindowStateChangeEvent*>(event);
        // A window restored from the taskbar into the maximised state is reported as maximised.
        // Minimising a normal window matches neither test and sends nothing.
        if (windowState() & Qt::WindowMaximized)
            proc(WindowMessage::kSysCommand, kScMaximize);
        else if (e->oldState() & (Qt::WindowMaximized | Qt::WindowMinimized))
            proc(WindowMessage::kSysCommand, kScRestore);
    }
    QWidget::changeEvent(event);
}

// ---- QtWindowHost ---------------------------------------------------------------------

QtWindowHost::QtWindowHost() {
    // Without a screen the metrics keep the values they had.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen_metrics().screen_w = screen->geometry().width();
        screen_metrics().screen_h = screen->geometry().height();
    }
#if QT_CONFIG(sessionmanager)
    // Connected directly because the session manager has to be answered before the signal returns.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &QtWindowHost::commit_data,
            Qt::DirectConnection);
#endif
}

QtWindowHost::~QtWindowHost() = default;

void QtWindowHost::commit_data(QSessionManager& manager) {
#if QT_CONFIG(sessionmanager)
    // An answer of 0 from the window procedure asks the session manager to stop the logout.
    if (proc(WindowMessage::kQueryEndSession) == 0) manager.cancel();
#else
    (void)manager;
#endif
}

// Makes the window agree with display_device(): hides and retires it when the device is gone,
// creates it when it is missing, and otherwise adjusts bar and size. The new picture is then taken
// over and its painting scheduled.
void QtWindowHost::sync_window() {
    const DisplayDevice& d = display_device();
    if (!d.created) {
        if (window_) {
            window_->hide();
            // Not destroyed at once, since the call may come from one of the window's own event
            // handlers. The object lives on hidden until pump() drops it.
            retired_ = std::move(window_);
        }
        return;
    }
    if (!window_) {
        window_ = std::make_unique<MainWindow>(*this);
        if (d.no_close)
            window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowMinMaxButtonsHint);
        window_->setWindowTitle(qt_text(d.title.str()));
        window_->move(d.window_x, d.window_y);
        // Size and picture are set before show(), so that the first paint already has both.
        window_->sync_menus(d.client_w, d.client_h);
        window_->refresh(false);
        window_->show();
        // A new window takes the keyboard, so that its keys work at once.
        window_->activateWindow();
    } else {
        window_->sync_menus(d.client_w, d.client_h);
    }
    window_->refresh(true);
}

void QtWindowHost::pump() {
    last_pump_ = std::chrono::steady_clock::now();
    retired_.reset();
    // Done before the events are processed, so a paint requested by it can be delivered in the
    // same pump.
    sync_window();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Cheap to call from a busy loop: within kBreakPumpInterval of the last pump, whoever started that
// one, it returns without touching Qt.
void QtWindowHost::pump_for_break() {
    if (std::chrono::steady_clock::now() - last_pump_ < kBreakPumpInterval) return;
    pump();
}

void QtWindowHost::post_wakeup() {
    // One wake-up waiting is enough for a loop waiting for a message.
    if (window_ && !window_->wakeup_pending()) {
        window_->set_wakeup_pending(true);
        QCoreApplication::postEvent(window_.get(), new QEvent(kWakeupEvent));
    }
}

// Sleeps until something happens. The notifiers and the timer live only for this call and have no
// slots: their events are there just to end the wait. Negative descriptors are skipped, and a
// negative timeout sets no limit.
void QtWindowHost::wait(std::span<const int> descriptors, int timeout_ms) {
    std::vector<std::unique_ptr<QSocketNotifier>> watched;
    for (const int fd : descriptors)
        if (fd >= 0) watched.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
    QTimer limit;
    limit.setSingleShot(true);
    if (timeout_ms >= 0) limit.start(timeout_ms);
    // Returns once something was delivered: a window event, a notifier's
    // activation or the timer.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// std::exit() does not return: static objects are destroyed, the local objects of the callers are
// not.
void QtWindowHost::end_process(int exit_code) { std::exit(exit_code); }

void QtWindowHost::paint_backing_store() {
    if (window_ && window_->painting()) window_->paint_store();
}

void QtWindowHost::repaint() {
    if (window_) window_->update();
}

// Moves a point to the nearest pixel of the confinement, whose far edges are exclusive: x 10 and
// width 5 allow 10 to 14, so 20 becomes 14. With no confinement the point comes back unchanged.
QPoint QtWindowHost::confined(QPoint p) const {
    if (confinement_.empty()) return p;
    return {std::clamp(p.x(), confinement_.x, confinement_.x + confinement_.w - 1),
            std::clamp(p.y(), confinement_.y, confinement_.y + confinement_.h - 1)};
}

void QtWindowHost::pointer_position(std::int32_t& x, std::int32_t& y) {
    // With no window there is no client origin to measure from, so the position last set is given.
    if (!window_) {
        x = last_x_;
        y = last_y_;
        return;
    }
    const QPoint p = window_->client_from_global(QCursor::pos());
    x = p.x();
    y = p.y();
}

void QtWindowHost::set_pointer(std::int32_t x, std::int32_t y) {
    const QPoint p = confined(QPoint(x, y));
    // Remembered even without a window, so pointer_position() can answer from it.
    last_x_ = p.x();
    last_y_ = p.y();
    if (window_) QCursor::setPos(window_->client_to_global(p));
}

// An empty rectangle lifts the confinement. Otherwise a pointer outside is moved in at once; later
// moves are held back by mouseMoveEvent().
void QtWindowHost::confine_pointer(PixelRect rect) {
    confinement_ = rect.empty() ? PixelRect{} : rect;
    if (confinement_.empty() || !window_) return;
    std::int32_t x = 0, y = 0;
    pointer_position(x, y);
    const QPoint held = confined(QPoint(x, y));
    if (held != QPoint(x, y)) QCursor::setPos(window_->client_to_global(held));
}

PixelRect QtWindowHost::pointer_confinement() {
    if (!confinement_.empty()) return confinement_;
    QRect screen(0, 0, V_SCREEN_WIDTH(), V_SCREEN_HEIGHT());
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
    // Without a confinement the answer is the whole screen, seen from the client area: if that
    // begins at screen position (100, 50), the origin is (-100, -50).
    QPoint origin = window_ ? window_->client_from_global(screen.topLeft()) : screen.topLeft();
    return {origin.x(), origin.y(), screen.width(), screen.height()};
}

void QtWindowHost::show_pointer(bool visible) {
    pointer_visible_ = visible;
    if (!window_) return;
    if (visible)
        window_->unsetCursor();
    else
        window_->setCursor(Qt::BlankCursor);
}

// Blocks until the box is answered. ESC or closing it counts as Cancel, so only a press of OK
// gives true. System modal is rendered as modal to this application, not to the whole desktop.
bool QtWindowHost::ask_ok_cancel(TextIn question, TextIn caption, bool system_modal) {
    QMessageBox box(QMessageBox::Critical, qt_text(caption), qt_text(question),
                    QMessageBox::Ok | QMessageBox::Cancel, window_.get());
    box.setWindowModality(system_modal ? Qt::ApplicationModal : Qt::WindowModal);
    return box.exec() == QMessageBox::Ok;
}

// Hides the window and leaves its destruction to the next pump, so that the procedure may call
// this while handling one of the window's events.
void QtWindowHost::destroy_window() {
    if (!window_) return;
    window_->hide();
    retired_ = std::move(window_);
}

// Both arguments are ignored, because Qt's beep takes none.
void QtWindowHost::beep(int, int) { QApplication::beep(); }

}  // namespace drav::gui
