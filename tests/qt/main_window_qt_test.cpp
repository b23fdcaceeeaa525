// The Qt main window: keys and mouse reach the event ring, the framebuffer is
// shown, closing goes through the window procedure.
#include "qt/main_window_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <span>
#include <thread>
#include <iterator>
#include <optional>
#include <vector>

#include "thread_use.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/vlib.h"

namespace drav::gui {
namespace {

// Key and mouse clicks as the window system delivers them: modifier keys
// pressed first and released last, each event sent to the widget.
void send_key(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
              const QString& text = {}) {
    QKeyEvent e(type, key, mods, text);
    QApplication::sendEvent(w, &e);
}

// Gives the text that goes with a key event. Ctrl with a letter gives its control character,
// counted from A = 1, so Ctrl+P gives 16; this is tested before Shift, so Shift makes no
// difference then. Keys without text, such as F1, give an empty string.
QString key_text(Qt::Key key, Qt::KeyboardModifiers mods) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        if (mods & Qt::ControlModifier) return QString(QChar(key - Qt::Key_A + 1));
        QChar c(key - Qt::Key_A + 'a');
        return (mods & Qt::ShiftModifier) ? QString(c.toUpper()) : QString(c);
    }
    switch (key) {
        case Qt::Key_Return: return QStringLiteral("\r");
        case Qt::Key_Escape: return QString(QChar(27));
        case Qt::Key_Backspace: return QString(QChar(8));
        case Qt::Key_Delete: return QString(QChar(127));
        default: return {};
    }
}

void key_click(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const std::pair<Qt::KeyboardModifier, Qt::Key> modifier_keys[] = {
        {Qt::ShiftModifier, Qt::Key_Shift},
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::AltModifier, Qt::Key_Alt}};
    // Holds the modifiers already down, so the press of a modifier key does not yet list that
    // modifier itself.
    Qt::KeyboardModifiers held;
    for (auto [m, k] : modifier_keys) {
        if (!(mods & m)) continue;
        send_key(w, QEvent::KeyPress, k, held);
        held |= m;
    }
    send_key(w, QEvent::KeyPress, key, mods, key_text(key, mods));
    send_key(w, QEvent::KeyRelease, key, mods, key_text(key, mods));
    // Modifiers come up in the reverse of the order they went down, and each is taken out of the
    // held set before its release is sent.
    for (auto it = std::rbegin(modifier_keys); it != std::rend(modifier_keys); ++it) {
        if (!(mods & it->first)) continue;
        held &= ~it->first;
        send_key(w, QEvent::KeyRelease, it->second, held);
    }
}

void mouse_click(QWidget* w, Qt::MouseButton button, QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), button,
                      button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The button set describes the state after the event, so it is empty here although the press
    // listed the button.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), w->mapToGlobal(QPointF(p)),
                        button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Notes the exit code instead of ending the process, so a test can go on and inspect it. An empty
// value means that no end was asked for.
class RecordingHost : public QtWindowHost {
public:
    std::optional<int> exit_code;
    void end_process(int code) override { exit_code = code; }
};

class MainWindowQtTest : public ::testing::Test {
protected:
    // The host must be installed before the display is created, since the pump that follows is
    // what makes the window appear in it. The resets come first because the display and the input
    // state are shared by all tests.
    void SetUp() override {
        vlib_reset();
        ui_input_reset();
        previous_ = window_host_install(&host);
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(v_create_window(0, 0, 64, 48, "main window test"), 0);
        EV_PUMP_MESSAGES();
        ASSERT_NE(host.window(), nullptr);
        win = host.window();
    }
    // The reset closes the display, and the pump lets the window go while this fixture's host is
    // still the installed one; only then is the earlier host put back.
    void TearDown() override {
        ui_input_reset();
        vlib_reset();
        EV_PUMP_MESSAGES();  // drops the window
        window_host_install(previous_);
    }

    // Lists the codes of the unread events without consuming them. The walk wraps at
    // kEventRingSize, so it also works when write is below read.
    static std::vector<std::int32_t> ring_codes() {
        std::vector<std::int32_t> out;
        const EventRing& r = event_ring();
        for (int i = r.read; i != r.write; i = (i + 1) % kEventRingSize)
            out.push_back(r.entries[static_cast<std::size_t>(i)].code);
        return out;
    }

    RecordingHost host;
    MainWindow* win = nullptr;
    WindowHost* previous_ = nullptr;
};

TEST_F(MainWindowQtTest, TheWindowFollowsTheDisplay) {
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->size(), QSize(64, 48));
    EXPECT_EQ(win->windowTitle(), QStringLiteral("main window test"));
    // Closing the display is followed by a pump, which is when the host gives up its window.
    V_CLOSE_DISPLAY();
    EV_PUMP_MESSAGES();
    EXPECT_EQ(host.window(), nullptr);
}

// Each case flushes the ring, clicks a key and compares everything that arrived. An empty code
// list means the key must leave nothing in the ring, as for Alt+z and F12; a single code also
// shows that modifier presses and releases add no entries.
TEST_F(MainWindowQtTest, KeysReachTheRing) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"a", Qt::Key_A, Qt::NoModifier, {'a'}},
        {"Shift+a", Qt::Key_A, Qt::ShiftModifier, {'A'}},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {13}},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {27}},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, {8}},
        {"F1", Qt::Key_F1, Qt::NoModifier, {315}},
        {"Shift+F1", Qt::Key_F1, Qt::ShiftModifier, {340}},
        {"Ctrl+F1", Qt::Key_F1, Qt::ControlModifier, {350}},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, {371}},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, {339}},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, {16}},
        {"Alt+b", Qt::Key_B, Qt::AltModifier, {273}},
        {"Alt+z", Qt::Key_Z, Qt::AltModifier, {}},
        {"F12", Qt::Key_F12, Qt::NoModifier, {}},
    };
    for (const auto& c : cases) {
        ev_flush_queue();
        key_click(win, c.key, c.mods);
        EXPECT_EQ(ring_codes(), c.codes) << c.name;
    }
    // None of these keys may raise the break flag, not even Ctrl+P, which arrives as a control
    // character like Ctrl+C.
    EXPECT_EQ(break_flag().value.load(), 0);
}

TEST_F(MainWindowQtTest, CtrlCSetsTheBreakFlag) {
    key_click(win, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(break_flag().value.load(), 1);
    // The key is still queued as code 3 besides raising the flag.
    EXPECT_EQ(ring_codes(), (std::vector<std::int32_t>{3}));
}

// A key waiting in the window system reaches the break checks of a long
// loop, which ask for it at most every kBreakPumpInterval: a check right
// after a pump leaves the key waiting; a loop of checks sees it soon.
TEST_F(MainWindowQtTest, BreakChecksSeeAKeyOnceTheirIntervalIsOver) {
    const auto post_ctrl_c = [this] {
        // A zero timer fires only when events are processed, so the key stays unseen until
        // something pumps.
        QTimer::singleShot(0, win, [this] { key_click(win, Qt::Key_C, Qt::ControlModifier); });
    };
    BRK_SET(0);
    EV_PUMP_MESSAGES();
    const auto pumped = std::chrono::steady_clock::now();
    post_ctrl_c();
    const std::int32_t first = BRK_PENDING();
    // On a slow run the interval may already be over at the first check, and then either answer is
    // right; the expectation applies only when the check surely fell inside it.
    if (std::chrono::steady_clock::now() - pumped < kBreakPumpInterval) {
        EXPECT_EQ(first, 0);
    }

    // The deadline keeps the loop from hanging the run if the key is never seen.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BRK_PENDING() == 0 && std::chrono::steady_clock::now() < until) {
    }
    EXPECT_EQ(break_flag().value.load(), 1);
    BRK_SET(0);
    ev_flush_queue();
}

// Ctrl+Break as Qt reports it: Key_Pause with Control, or (from an X
// server) no key code and the keysym Break.
TEST_F(MainWindowQtTest, CtrlBreakSetsTheBreakFlag) {
    for (const bool from_x : {false, true}) {
        SCOPED_TRACE(from_x ? "keysym Break" : "Key_Pause");
        // Cleared in each pass, or the second form would succeed on the flag left by the first.
        BRK_SET(0);
        send_key(win, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        // The fifth argument is the native key: the X form has key code 0 and is recognised by the
        // keysym 0xff6b alone.
        QKeyEvent press(QEvent::KeyPress, from_x ? 0 : Qt::Key_Pause, Qt::ControlModifier, 0,
                        from_x ? 0xff6b : 0, 0);
        QApplication::sendEvent(win, &press);
        send_key(win, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        EXPECT_EQ(break_flag().value.load(), 1);
    }
    BRK_SET(0);
}

TEST_F(MainWindowQtTest, KeysAreReadThroughTheBindings) {
    key_click(win, Qt::Key_Escape);
    EXPECT_EQ(UI_INKEY(), 27);
    key_click(win, Qt::Key_Return);
    EXPECT_EQ(UI_INKEY(), kKeyEnter);
    // With both keys read the queue is empty, which is reported as -1.
    EXPECT_EQ(UI_INKEY(), -1);
}

TEST_F(MainWindowQtTest, MouseMovesAndButtonsReachTheEventLayer) {
    // A move has no button of its own, so the first button argument is NoButton; the held left
    // button is in the second and must show up as kMkLeft.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 12), win->mapToGlobal(QPointF(10, 12)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(win, &move);
    EXPECT_TRUE(mouse_state().moved);
    EXPECT_EQ(mouse_state().x, 10);
    EXPECT_EQ(mouse_state().y, 12);
    EXPECT_EQ(mouse_state().key_state, kMkLeft);

    mouse_click(win, Qt::RightButton, QPoint(20, 30));
    std::int32_t type = 0, code = 0, x = 1, y = 2;
    // This takes the press out of the ring, which leaves the release as the entry at the read
    // index.
    ev_next_event(type, code, x, y);
    EXPECT_EQ(type, kEventButtonDown);
    EXPECT_EQ(code, kButtonRight);
    const EventRing& r = event_ring();
    const InputEvent& up = r.entries[static_cast<std::size_t>(r.read)];
    EXPECT_EQ(up, (InputEvent{kEventButtonUp, kButtonRight, 20, 30}));
}

TEST_F(MainWindowQtTest, MouseMovesAreHeldInsideTheConfinement) {
    // The rectangle starts at (5, 5) and is 10 wide and high, so its last column and row are 14: x
    // = 40 is pulled back to 14 and y = 2 is raised to 5.
    EV_CLIP_POINTER(1, 5, 5, 10, 10);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 2), win->mapToGlobal(QPointF(40, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(win, &move);
    EXPECT_EQ(mouse_state().x, 14);
    EXPECT_EQ(mouse_state().y, 5);
}

TEST_F(MainWindowQtTest, ShowsTheFramebufferThroughTheColourTable) {
    V_SET_COLOR(3);
    V_RECT(0, 0, 64, 48);
    // The colour is changed after the rectangle was drawn, so the new one can show only if the
    // window looks it up in the table when painting.
    display_device().colours[3] = {0, 200, 100};
    v_realize_palette();
    EV_PUMP_MESSAGES();
    const QImage shot = win->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 200, 100));
    EXPECT_EQ(shot.pixelColor(63, 20), QColor(0, 200, 100));
    // V_RECT draws an outline: the corner and the right edge at x = 63 have the colour, the inside
    // does not.
    EXPECT_NE(shot.pixelColor(30, 20), QColor(0, 200, 100));
}

// Pictures drawn over within one paint interval are never painted (nobody
// could have seen them); the last one is painted once the interval is over.
TEST_F(MainWindowQtTest, PicturesDrawnOverWithinThePaintIntervalAreNotPainted) {
    // Draws the same outline in another colour index and pumps once, giving the window a chance to
    // paint each picture.
    const auto outline = [](std::int32_t colour, std::array<std::uint8_t, 3> rgb) {
        display_device().colours[static_cast<std::size_t>(colour)] = {rgb[0], rgb[1], rgb[2]};
        v_realize_palette();
        V_SET_COLOR(colour);
        V_RECT(0, 0, 64, 48);
        EV_PUMP_MESSAGES();
    };
    // The rectangle's outline, as the window last painted it.
    const auto shown = [this] { return win->image().pixelColor(0, 20); };
    win->set_paint_interval(std::chrono::milliseconds(0));
    outline(3, {0, 200, 100});
    ASSERT_EQ(shown(), QColor(0, 200, 100));
    // An hour is longer than the test can last, so neither of the next two pictures may reach the
    // window.
    win->set_paint_interval(std::chrono::hours(1));
    outline(4, {200, 0, 0});
    outline(5, {0, 0, 200});
    EXPECT_EQ(shown(), QColor(0, 200, 100));
    // Without the interval one more pump paints what is pending. It shows the blue outline; the
    // red one was overwritten unseen.
    win->set_paint_interval(std::chrono::milliseconds(0));
    EV_PUMP_MESSAGES();
    EXPECT_EQ(shown(), QColor(0, 0, 200));
}

// Offline there is no question to answer: the display is closed by the time close() returns, and
// the exit code 0 and the loss of the window are checked after a pump.
TEST_F(MainWindowQtTest, CloseWhileOfflineEndsTheProgram) {
    win->close();
    EXPECT_EQ(V_IS_OPEN(), 0);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(host.exit_code, std::optional<int>(0));
    EXPECT_EQ(host.window(), nullptr);
}

TEST_F(MainWindowQtTest, CloseWhileOnlineAndCancelKeepsTheProgramRunning) {
    EV_SET_ONLINE(1);
    QString asked;
    // Queued before close(), which does not return until the question is answered; the timer fires
    // in the message box's own event loop.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->text() + "|" + box->windowTitle();
            box->button(QMessageBox::Cancel)->click();
        }
    });
    win->close();
    EXPECT_EQ(asked, QStringLiteral("Data collection may be running: Close program?|"
                                    "Closing Halvex QOR Application"));
    EV_PUMP_MESSAGES();
    EXPECT_EQ(V_IS_OPEN(), 1);
    // Cancel must leave all three untouched: the display, the process and the window.
    EXPECT_FALSE(host.exit_code.has_value());
    EXPECT_EQ(host.window(), win);
}

// The two hooks below have no parameter for a descriptor of the caller's, so they share it here.
int g_remote_fd = -1;
int watch_remote(std::span<int> out) {
    out[0] = g_remote_fd;
    // The return value is the number of descriptors written to out.
    return 1;
}
void poll_remote() {
    char buffer[256];
    // MSG_DONTWAIT makes an idle socket return -1 at once instead of blocking; the test for n > 0
    // also passes over 0, the end of the stream.
    const ssize_t n = ::recv(g_remote_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) ev_remote_text(1, std::string_view(buffer, static_cast<std::size_t>(n)));
}

// Waiting for a key at the prompt the program sleeps in the window system's
// wait, which also ends on the remote link's socket: it wakes for what
// arrives, not every millisecond.
TEST_F(MainWindowQtTest, AWaitForAKeySleepsUntilSomethingArrives) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The program reads from the first end of the pair, and the test's thread writes to the
    // second.
    g_remote_fd = pair[0];
    const struct {
        const char* name;
        std::function<void()> arrive;  // 300 ms into the wait
        std::int32_t type;
        std::int32_t code;
    } cases[] = {
        {"a key typed in the window",
         [this] { QTimer::singleShot(300, win, [this] { key_click(win, Qt::Key_A); }); }, kEventKey, 'a'},
        {"a command on the remote link",
         [&pair] {
             // The descriptor is copied into the thread, which is detached and sleeps while the
             // main thread waits. The write sends 18 bytes, the whole line with its newline.
             std::thread([fd = pair[1]] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                 (void)!::write(fd, "SLAM: ECHO remote\n", 18);
             }).detach();
         },
         kEventKey, kKeyEnter},
    };
    EV_SET_ONLINE(1);
    ev_set_socket_watch(watch_remote);
    ev_set_socket_poll(poll_remote);
    for (const auto& c : cases) {
        // A leftover event would end the wait at once and be taken for the one that should arrive.
        ev_flush_queue();
        c.arrive();
        // Sampled right around the wait, so the differences count only the switches and processor
        // time spent in it.
        const test::ThreadUse before = test::ThreadUse::now();
        std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
        EV_WAIT_EVENT(0.0F, type, code, x, y, ignored);
        const test::ThreadUse after = test::ThreadUse::now();
        EXPECT_EQ(type, c.type) << c.name;
        // The remote line ends the wait as an Enter key event, the typed key as its own character.
        EXPECT_EQ(code, c.code) << c.name;
        // Polling every millisecond took about 300.
        EXPECT_LT(after.switches - before.switches, 30) << c.name;
        // A loop that spun without sleeping would switch rarely but use about 300 ms of processor
        // time, so both limits are needed.
        EXPECT_LT(after.cpu_ms - before.cpu_ms, 100.0) << c.name;
    }
    // The remote command was only announced by the wait, so its text is dropped before the next
    // test.
    ev_clear_remote_queue();
    ::close(pair[0]);
    ::close(pair[1]);
    g_remote_fd = -1;
}

}  // namespace
}  // namespace drav::gui
