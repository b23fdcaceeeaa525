// Event readers, cursor stepping, the pointer and the key bindings.
#include "ui/ev_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/clock.h"
#include "thread_use.h"
#include "ui/brk.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/test_host.h"
#include "ui/unattended.h"
#include "ui/window_host.h"

namespace drav {
namespace {

// Tests the blocking and polling readers against a scripted window host. A test queues keys,
// clicks or moves on host, at once or with a delay, calls a reader through a helper below, and
// compares the event that comes back. The readers write through reference arguments, so the
// helpers set type and code to 0 and x and y to a known cursor first; a position that differs
// afterwards was written by the reader. Times are read from env.clock, so a scripted wait of 100
// seconds costs next to no real time.
class EvReadTest : public ::testing::Test {
protected:
    ScopedTestHost env;
    TestWindowHost& host = env.host;

    InputEvent wait(float timeout, std::int32_t x = 50, std::int32_t y = 60) {
        InputEvent e{0, 0, x, y};
        std::int32_t ignored = 0;
        EV_WAIT_EVENT(timeout, e.type, e.code, e.x, e.y, ignored);
        return e;
    }
    // A time-out of 0 means no time-out, not a poll. Something that ends the wait must already be
    // scripted when this is called with the default.
    InputEvent mouse_keys(float timeout = 0, std::int32_t x = 50, std::int32_t y = 60) {
        InputEvent e{0, 0, x, y};
        std::int32_t ignored = 0;
        EV_READ_MOUSE_KEYS(timeout, e.type, e.code, e.x, e.y, ignored);
        return e;
    }
    InputEvent keypad(std::int32_t x, std::int32_t y, float timeout = 0) {
        InputEvent e{0, 0, x, y};
        std::int32_t ignored = 0;
        EV_KEYPAD_CURSOR(timeout, e.type, e.code, e.x, e.y, ignored);
        return e;
    }
    // Takes no time-out because this reader does not wait: with nothing queued it returns
    // kEventNone.
    InputEvent read_key() {
        InputEvent e{0, 0, 50, 60};
        std::int32_t ignored = 0;
        EV_READ_KEY(e.type, e.code, e.x, e.y, ignored);
        return e;
    }
    std::int64_t elapsed_ms(std::int64_t since_us) {
        return (env.clock.steady_us() - since_us) / 1000;
    }
};

// ---- Unattended runs ------------------------------------------------------------------------

// Nobody moves the cursor: the cursor wait answers at once with ENTER (a
// left-button release), noted once until EV_FLUSH; what is waiting comes
// first.
TEST_F(EvReadTest, UnattendedCursorWaitGivesEnterAtOnce) {
    // The mode is set by a free function and put back on the test's last line. The checks in
    // between are EXPECT ones, which carry on after a failure, so that line is reached.
    ui_set_unattended(true);
    const std::int64_t t0 = env.clock.steady_us();
    ::testing::internal::CaptureStderr();
    InputEvent e = keypad(10, 20);
    EXPECT_EQ(e.type, kEventButtonUp);
    EXPECT_EQ(e.code, kButtonLeft);
    EXPECT_EQ(keypad(10, 20, 0.25F).code, kButtonLeft);
    EV_FLUSH();
    keypad(10, 20);
    // Three waits give two notes: the first writes one, the second (with a time-out) stays quiet,
    // and EV_FLUSH lets the third write again.
    const std::string note = "A cursor tool waits for the mouse or a key  [ENTER]\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), note + note);
    EXPECT_LE(elapsed_ms(t0), 3);  // one pump of the window messages each
    // A right-button release is used because the made-up answer is a left one, so the code shows
    // which of the two was returned.
    host.button_up(kButtonRight, 0, 0);
    e = keypad(10, 20);
    EXPECT_EQ(e.type, kEventButtonUp);
    EXPECT_EQ(e.code, kButtonRight);
    EXPECT_EQ(break_flag().value.load(), 0);
    ui_set_unattended(false);
}

// ---- Time-outs --------------------------------------------------------------------------

TEST(EvWaitTimeout, TimesOutAfterTheTimeAlsoAcrossMidnight) {
    const struct {
        const char* name;
        int hour, minute, second;
    } starts[] = {{"noon", 12, 0, 0}, {"a second before midnight", 23, 59, 59},
                  {"at the last millisecond", 23, 59, 59}};
    for (const auto& s : starts) {
        CivilTime t;
        t.year = 2024;
        t.month = 3;
        t.day = 1;
        t.hour = s.hour;
        t.minute = s.minute;
        t.second = s.second;
        // A new host for each row starts the clock at that row's time of day, with nothing queued
        // from the row before.
        ScopedTestHost env(epoch_us_from_utc(t));
        // The second and third rows hold the same time, so the third is picked by its address and
        // moved on by 999 ms. This needs s to be a reference; a copy would have another address.
        // The 2.5 s wait then runs about 2.499 s into the next day.
        if (&s == &starts[2]) env.clock.advance_us(999000);
        const std::int64_t t0 = env.clock.steady_us();
        InputEvent e{0, 0, 0, 0};
        std::int32_t ignored = 0;
        EV_WAIT_EVENT(2.5f, e.type, e.code, e.x, e.y, ignored);
        EXPECT_EQ(e.type, kEventTimeout) << s.name;
        const std::int64_t ms = (env.clock.steady_us() - t0) / 1000;
        EXPECT_GE(ms, 2500) << s.name;
        EXPECT_LE(ms, 2502) << s.name;
    }
}

// A timer the wait check serves (the generator standby) falls due while the
// program sleeps at a key wait: the wait ends then (not before), the check
// runs, and what it does is seen (here it types a key).  No host: the wait
// sleeps on the system clock.
TEST(EvWaitDue, AKeyWaitWakesWhenTheWaitCheckFallsDue) {
    // Static so that the two captureless lambdas below can reach it; they could not use an
    // ordinary local variable.
    static std::int64_t due_us = 0;
    ui_input_reset();
    window_host_install(nullptr);
    due_us = clock_steady_us() + 300000;
    // Rounds the time left up to whole milliseconds: 300000 us gives 300, and 1 us gives (1 + 999)
    // / 1000 = 1. Rounding down would report 0, which means due now, while the check below still
    // found it too early.
    ev_set_wait_due([]() -> std::int64_t {
        const std::int64_t left = due_us - clock_steady_us();
        return left <= 0 ? 0 : (left + 999) / 1000;
    });
    ev_set_wait_check([] {
        if (due_us != 0 && clock_steady_us() >= due_us) {
            // Cleared before the key is typed, so a later call of the check types no second one.
            due_us = 0;
            ev_key(WindowMessage::kChar, 's', 0);
        }
    });
    InputEvent e;
    std::int32_t ignored = 0;
    // The two snapshots enclose nothing but the wait, so thread switches during set-up are not
    // counted.
    const test::ThreadUse before = test::ThreadUse::now();
    // With no time-out and no host, the key typed by the wait check is what ends this call.
    EV_WAIT_EVENT(0.0F, e.type, e.code, e.x, e.y, ignored);
    const test::ThreadUse after = test::ThreadUse::now();
    // Looking every millisecond took about 300 wake-ups.
    EXPECT_LT(after.switches - before.switches, 30);
    EXPECT_EQ(e.type, kEventKey);
    EXPECT_EQ(e.code, 's');
    EXPECT_EQ(due_us, 0);
    ui_input_reset();
}

TEST_F(EvReadTest, WaitReturnsTheFirstEventBeforeTheTimeOut) {
    host.type("k", /*delay_ms=*/1000);
    const std::int64_t t0 = env.clock.steady_us();
    InputEvent e = wait(2.5f);
    // A typed key leaves the caller's 50, 60 in place.
    EXPECT_EQ(e, (InputEvent{kEventKey, 'k', 50, 60}));
    EXPECT_GE(elapsed_ms(t0), 1000);
    EXPECT_LE(elapsed_ms(t0), 1002);

    // Without a time-out it waits as long as it takes.
    host.type("z", /*delay_ms=*/100000);
    EXPECT_EQ(wait(0).code, 'z');
}

TEST_F(EvReadTest, ARemoteCommandEndsAWaitAsEnter) {
    // Set before the remote line arrives, half a second into the wait.
    EV_SET_ONLINE(1);
    host.remote("SLAM: DISPLAY /NEW\r\n", 1, /*delay_ms=*/500);
    // The position is overwritten with -1, -1, which tells this ENTER from a typed one; that keeps
    // the caller's position.
    EXPECT_EQ(wait(0), (InputEvent{kEventKey, kKeyEnter, -1, -1}));
}

// ---- Keys and buttons -------------------------------------------------------------------

TEST_F(EvReadTest, ReadKeyTurnsButtonUpIntoEnterOrEsc) {
    // A click is a press and a release, so three clicks queue six events. The calls below read
    // them in pairs: the press comes back as it is, and the release becomes ENTER for the left
    // button and ESC for the other two. The seventh call finds nothing.
    host.click(kButtonLeft, 1, 1);
    host.click(kButtonRight, 1, 1);
    host.click(kButtonMiddle, 1, 1);
    EXPECT_EQ(read_key().type, kEventButtonDown);
    EXPECT_EQ(read_key(), (InputEvent{kEventKey, kKeyEnter, 50, 60}));
    read_key();
    EXPECT_EQ(read_key().code, kKeyEsc);
    read_key();
    EXPECT_EQ(read_key().code, kKeyEsc);
    EXPECT_EQ(read_key().type, kEventNone);
}

TEST_F(EvReadTest, InkeyPollsOneKey) {
    EXPECT_EQ(UI_INKEY(), -1);
    host.key(kVkEscape, 27);
    // Escape comes back as the raw 27 while Return comes back as the logical kKeyEnter. The start
    // bindings turn 27 into -1, which here already stands for no key.
    EXPECT_EQ(UI_INKEY(), 27);
    host.key(kVkReturn, 13);
    EXPECT_EQ(UI_INKEY(), kKeyEnter);
    host.type("x");
    EXPECT_EQ(UI_INKEY(), 'x');
    host.click(kButtonLeft, 0, 0);
    // The click queued a press and a release, hence two polls.
    EXPECT_EQ(UI_INKEY(), -1);  // buttons are no keys
    EXPECT_EQ(UI_INKEY(), -1);
    // Checked before Ctrl+C is typed, so that the 1 below can come from nothing but character 3.
    EXPECT_EQ(break_flag().value.load(), 0);
    host.type("\x03");
    EXPECT_EQ(UI_INKEY(), 3);
    EXPECT_EQ(break_flag().value.load(), 1);
}

// ---- Mouse keys ---------------------------------------------------------------------------

struct MouseKeysCase {
    const char* name;
    // Offset of the move from the pointer's start at 100, 100; negative dy is up.
    std::int32_t dx, dy;
    std::int32_t code;
    // Events that follow the first one, so a move gives repeats + 1 keys in all.
    int repeats;
};

TEST_F(EvReadTest, MouseMotionBecomesRepeatedArrowKeys) {
    // The rows fit one key per 8 pixels up or down and one per 4 sideways, rounded down: 32 down
    // is 32 / 8 = 4 keys, the first and 3 repeats; 12 left is 12 / 4 = 3, the first and 2 repeats.
    // The vertical part is looked at first and has to exceed 8 pixels: the 8 down in the "12 left"
    // row does not count, while 9 up beats 40 left.
    const MouseKeysCase cases[] = {
        {"20 up", 0, -20, kRawUp, 1},       {"9 up", 0, -9, kRawUp, 0},
        {"17 down", 3, 17, kRawDown, 1},    {"32 down", 0, 32, kRawDown, 3},
        {"12 left", -12, 8, kKeyLeft, 2},   {"5 right", 5, 0, kKeyRight, 0},
        {"up wins over left", -40, -9, kRawUp, 0},
    };
    for (const MouseKeysCase& c : cases) {
        // The row before left the pointer elsewhere; from 100, 100 the distance moved is exactly
        // dx, dy.
        host.pointer_x = 100;
        host.pointer_y = 100;
        host.mouse_move(100 + c.dx, 100 + c.dy);
        InputEvent e = mouse_keys();
        EXPECT_EQ(e.type, kEventKey) << c.name;
        EXPECT_EQ(e.code, c.code) << c.name;
        // Taken after the first event, since fetching that one has to pump the messages.
        const int pumps = host.pumps;
        for (int r = 0; r < c.repeats; ++r) {
            InputEvent again = mouse_keys();
            EXPECT_EQ(again, e) << c.name << " repeat " << r;
        }
        EXPECT_EQ(host.pumps, pumps) << c.name << ": repeats come without waiting";
        // Shows that no further repeat is owed, which would also spill into the next row.
        EXPECT_EQ(event_reader_state().repeat_count, 0) << c.name;
    }
}

TEST_F(EvReadTest, SmallMovesAreNotReturned) {
    host.pointer_x = 100;
    host.pointer_y = 100;
    // The distance is 3 across and 8 down, just short of a key in both directions.
    host.mouse_move(103, 108);
    // The call below has no time-out, so this key is needed to end it.
    host.type("k", /*delay_ms=*/10);
    EXPECT_EQ(mouse_keys().code, 'k');
}

TEST_F(EvReadTest, SmallMovesDoNotStretchTheTimeOut) {
    host.pointer_x = 100;
    host.pointer_y = 100;
    // The moves come every 100 ms up to 3000 ms and swing by one pixel. If a small move started
    // the time-out again, the call would last until about 4000 ms instead of 1000.
    for (int i = 1; i <= 30; ++i) host.mouse_move(100 + (i % 2), 100, 0, i * 100);
    const std::int64_t t0 = env.clock.steady_us();
    EXPECT_EQ(mouse_keys(1.0f).type, kEventTimeout);
    EXPECT_LE(elapsed_ms(t0), 1002);
}

TEST_F(EvReadTest, MouseKeysTurnButtonsIntoEnterAndEsc) {
    host.button_up(kButtonLeft, 0, 0);
    host.button_up(kButtonMiddle, 0, 0);
    EXPECT_EQ(mouse_keys().code, kKeyEnter);
    EXPECT_EQ(mouse_keys().code, kKeyEsc);
}

TEST_F(EvReadTest, FlushDropsTheRingAndTheRepeats) {
    host.pointer_x = 100;
    host.pointer_y = 100;
    // 40 pixels up are 40 / 8 = 5 keys; one is read below and the others stay owed.
    host.mouse_move(100, 60);
    EXPECT_EQ(mouse_keys().code, kRawUp);
    EXPECT_GT(event_reader_state().repeat_count, 0);
    host.type("abc");
    // Brings the three characters into the ring, so the flush has both stores to empty: waiting
    // entries and owed repeats.
    EV_PUMP_MESSAGES();
    EV_FLUSH();
    EXPECT_EQ(event_reader_state().repeat_count, 0);
    EXPECT_TRUE(event_ring().empty());
}

// ---- Cursor stepping ----------------------------------------------------------------------

TEST_F(EvReadTest, CursorStepDoublesUpTo4AndHalvesDownTo1) {
    // Returns the step after one key. The step lives in the shared reader state, so the calls
    // below build on each other: 1, 2, 4, 4, 2, 1, 1. The type has to stay kEventKey, because a
    // step key moves nothing.
    auto press = [](std::int32_t ch) {
        std::int32_t type = kEventKey, code = ch, x = 0, y = 0;
        ev_apply_cursor_key(type, code, x, y);
        EXPECT_EQ(type, kEventKey);
        return event_reader_state().cursor_step;
    };
    EXPECT_EQ(press('+'), 2);
    EXPECT_EQ(press('='), 4);
    EXPECT_EQ(press('+'), 4);
    EXPECT_EQ(press('-'), 2);
    EXPECT_EQ(press('-'), 1);
    EXPECT_EQ(press('-'), 1);
}

struct CursorCase {
    std::int32_t type, code;
    std::int32_t out_type, out_code, x, y;  // from 100, 100 with step 2
};

TEST_F(EvReadTest, CursorRulesByTheTable) {
    // An arrow moves by the step and a Ctrl arrow by ten times the step: 100 - 2 = 98 and 100 - 10
    // * 2 = 80. Ctrl with Page Up or Page Down acts like Ctrl with up or down. A move keeps the
    // key's code, so the caller can still tell which key made it. The last row has an arrow's code
    // in a menu event and stays unchanged, since the rules apply to key events.
    const CursorCase cases[] = {
        {kEventKey, kKeyEnter, kEventButtonUp, kButtonLeft, 100, 100},
        {kEventKey, kKeyEsc, kEventButtonUp, kButtonRight, 100, 100},
        {kEventKey, kKeyDelete, kEventButtonUp, kButtonMiddle, 100, 100},
        {kEventKey, kKeyLeft, kEventMouseMove, kKeyLeft, 98, 100},
        {kEventKey, kKeyRight, kEventMouseMove, kKeyRight, 102, 100},
        {kEventKey, kRawUp, kEventMouseMove, kRawUp, 100, 98},
        {kEventKey, kRawDown, kEventMouseMove, kRawDown, 100, 102},
        {kEventKey, kRawCtrlLeft, kEventMouseMove, kRawCtrlLeft, 80, 100},
        {kEventKey, kRawCtrlRight, kEventMouseMove, kRawCtrlRight, 120, 100},
        {kEventKey, kRawCtrlUp, kEventMouseMove, kRawCtrlUp, 100, 80},
        {kEventKey, kRawCtrlPageUp, kEventMouseMove, kRawCtrlPageUp, 100, 80},
        {kEventKey, kRawCtrlDown, kEventMouseMove, kRawCtrlDown, 100, 120},
        {kEventKey, kRawCtrlPageDown, kEventMouseMove, kRawCtrlPageDown, 100, 120},
        {kEventKey, 'a', kEventKey, 'a', 100, 100},
        {kEventButtonUp, kButtonLeft, kEventButtonUp, kButtonLeft, 100, 100},
        {kEventMenu, kKeyLeft, kEventMenu, kKeyLeft, 100, 100},
    };
    for (const CursorCase& c : cases) {
        // A step of 2 rather than the starting 1 makes the dependence on the step visible in the
        // results.
        event_reader_state().cursor_step = 2;
        std::int32_t type = c.type, code = c.code, x = 100, y = 100;
        ev_apply_cursor_key(type, code, x, y);
        EXPECT_EQ((InputEvent{type, code, x, y}), (InputEvent{c.out_type, c.out_code, c.x, c.y}))
            << c.code;
    }
}

TEST_F(EvReadTest, KeypadCursorMovesThePointerAlong) {
    event_reader_state().cursor_step = 2;
    host.key_down(kVkControl);
    host.key(kVkRight);
    // Step 2 times ten gives 100 + 20 = 120; y stays at the caller's 50.
    EXPECT_EQ(keypad(100, 50), (InputEvent{kEventMouseMove, kRawCtrlRight, 120, 50}));
    EXPECT_EQ(host.pointer_x, 120);
    EXPECT_EQ(host.pointer_y, 50);

    // ENTER is a release of button 1 at the caller's cursor; the pointer
    // stays.
    host.key_up(kVkControl);
    host.key(kVkReturn, 13);
    // Counted because the position alone would not show a call that puts the pointer back where it
    // already was.
    const int warps = host.set_pointer_calls;
    EXPECT_EQ(keypad(7, 8), (InputEvent{kEventButtonUp, kButtonLeft, 7, 8}));
    EXPECT_EQ(host.set_pointer_calls, warps);

    // A mouse move brings the pointer position.
    host.mouse_move(33, 44);
    EXPECT_EQ(keypad(7, 8), (InputEvent{kEventMouseMove, 0, 33, 44}));
}

// ---- The pointer --------------------------------------------------------------------------

TEST_F(EvReadTest, ClipPointerConfinesToTheRectangleOrAnElevenPixelBox) {
    std::int32_t x, y, cx, cy, cw, ch;
    // A size of 1 or 0 is replaced by 11 pixels centred on the given point: 100 - 5 = 95 and 50 -
    // 5 = 45. Width and height are judged separately, so the next call keeps its width of 30 and
    // widens just the height.
    EV_CLIP_POINTER(1, 100, 50, 1, 1);
    EV_GET_POINTER(x, y, cx, cy, cw, ch);
    EXPECT_EQ((PixelRect{cx, cy, cw, ch}), (PixelRect{95, 45, 11, 11}));

    EV_CLIP_POINTER(1, 2, 50, 30, 0);
    EV_GET_POINTER(x, y, cx, cy, cw, ch);
    EXPECT_EQ((PixelRect{cx, cy, cw, ch}), (PixelRect{2, 45, 30, 11}));
    // The last column inside is 2 + 30 - 1 = 31.
    EXPECT_EQ(x, 31);  // the pointer is pulled inside
    EXPECT_EQ(y, 45);

    EV_CLIP_POINTER(1, 3, 4, 1, 20);
    EV_GET_POINTER(x, y, cx, cy, cw, ch);
    // Centring gives 3 - 5 = -2, which is held at the screen edge 0; the width stays 11.
    EXPECT_EQ((PixelRect{cx, cy, cw, ch}), (PixelRect{0, 4, 11, 20}));

    // A first argument of 0 ends the confinement, and the reported rectangle is then the whole
    // screen.
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    EXPECT_FALSE(host.pointer_confined());
    EV_GET_POINTER(x, y, cx, cy, cw, ch);
    EXPECT_EQ((PixelRect{cx, cy, cw, ch}), host.screen);
}

TEST_F(EvReadTest, AHiddenPointerStaysHiddenWhenConfined) {
    // A first argument of 1 hides the pointer and 0 shows it.
    EV_SHOW_POINTER(1, 0, 0, 0, 0);
    EXPECT_FALSE(host.pointer_visible);
    EV_CLIP_POINTER(1, 10, 10, 20, 20);
    EXPECT_FALSE(host.pointer_visible);
    EV_SHOW_POINTER(0, 0, 0, 0, 0);
    EV_CLIP_POINTER(1, 10, 10, 20, 20);
    EXPECT_TRUE(host.pointer_visible);
    EV_SHOW_POINTER(1, 0, 0, 0, 0);
    // Ending the confinement shows the pointer even though it was hidden just before; setting one,
    // as above, does not.
    EV_CLIP_POINTER(0, 0, 0, 0, 0);
    EXPECT_TRUE(host.pointer_visible);
}

TEST_F(EvReadTest, SetPointerPlacesIt) {
    EV_SET_POINTER(17, 19);
    std::int32_t x, y, cx, cy, cw, ch;
    EV_GET_POINTER(x, y, cx, cy, cw, ch);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 19);
}

// ---- Key bindings ----------------------------------------------------------------------------

TEST_F(EvReadTest, StartBindings) {
    // Raw code first, logical code second. Several raw codes may share a logical one, as 8 and 127
    // do for -8. The last three rows are bound to nothing and come back unchanged.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {27, -1},  {13, -2},  {315, -3}, {373, -4}, {11, -4},  {331, -5}, {333, -6},
        {339, -7}, {8, -8},   {127, -8}, {1, -9},   {338, -9}, {327, -10}, {335, -11},
        {5, -11},  {16, -12}, {21, -13}, {316, 316}, {'a', 'a'}, {0, 0},
    };
    for (auto [raw, logical] : cases) EXPECT_EQ(UI_TRANSLATE_KEY(raw), logical) << raw;
}

TEST_F(EvReadTest, DefineKeyRebindsAndValidates) {
    const std::int32_t enter[] = {13, 316};
    EXPECT_EQ(UI_DEFINE_KEY(-2, enter, 2), 0);
    // The key after F1 has raw code 315 + 1 = 316, which was just bound to ENTER.
    host.key(kVkF1 + 1);
    EXPECT_EQ(read_key(), (InputEvent{kEventKey, kKeyEnter, 50, 60}));

    const std::int32_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Logical codes outside -13 to -1 and counts outside 0 to 7 are refused. The array holds eight
    // codes, so the count of 8 fails for its size and not for want of codes.
    const struct {
        std::int32_t logical;
        std::int32_t n;
    } bad[] = {{-14, 1}, {0, 1}, {1, 1}, {-3, -1}, {-3, 8}};
    for (auto b : bad) EXPECT_EQ(UI_DEFINE_KEY(b.logical, eight, b.n), -1) << b.logical << b.n;
    EXPECT_EQ(UI_DEFINE_KEY(-3, std::span(eight, 1), 2), -1);  // fewer codes than n
    EXPECT_EQ(UI_TRANSLATE_KEY(315), -3);                      // unchanged

    EXPECT_EQ(UI_DEFINE_KEY(-3, eight, 7), 0);
    EXPECT_EQ(UI_TRANSLATE_KEY(7), -3);
    EXPECT_EQ(UI_TRANSLATE_KEY(315), 315);  // the whole list was replaced
    EXPECT_EQ(UI_TRANSLATE_KEY(1), -3);     // -3 comes before -9
    // A count of 0 is valid and empties the list, so 7 translates to itself again.
    EXPECT_EQ(UI_DEFINE_KEY(-3, {}, 0), 0);
    EXPECT_EQ(UI_TRANSLATE_KEY(7), 7);

    key_bindings_reset();
    // Code 316 was bound to ENTER at the start of the test; the reset undoes that too.
    EXPECT_EQ(UI_TRANSLATE_KEY(316), 316);
}

}  // namespace
}  // namespace drav
