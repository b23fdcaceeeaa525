// The window procedure, the event ring and the pump.
#include "ui/events.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "os/clock.h"
#include "support/console_sink.h"
#include "shell/cmd_support.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/test_host.h"
#include "ui/viewport.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

// Drives the path from window message to event: host queues messages, EV_PUMP_MESSAGES hands them
// to the window procedure, which writes raw entries into the ring or sets flags, and ev_next_event
// takes them out as logical events. Tests look at the ring directly to see raw codes and call
// next() to see what a reader gets. Messages wait in the host until something pumps, so a check of
// the ring has to follow a pump.
class EventsTest : public ::testing::Test {
protected:
    ScopedTestHost env;
    TestWindowHost& host = env.host;

    // The raw entries waiting in the ring, oldest first.
    static std::vector<InputEvent> ring_entries() {
        std::vector<InputEvent> out;
        const EventRing& r = event_ring();
        // Walks the ring without taking anything out. Equal indexes mean empty, so one slot has to
        // stay free: a ring filled to the last slot would look empty.
        for (int i = r.read; i != r.write; i = (i + 1) % kEventRingSize)
            out.push_back(r.entries[static_cast<std::size_t>(i)]);
        return out;
    }
    static std::vector<std::int32_t> ring_codes() {
        std::vector<std::int32_t> out;
        for (const InputEvent& e : ring_entries()) out.push_back(e.code);
        return out;
    }
    // Starts from 77, 88 so that a test can see whether the event brought its own position. This
    // also pumps and, when nothing is waiting, lets a millisecond pass.
    static InputEvent next(std::int32_t x = 77, std::int32_t y = 88) {
        InputEvent e{0, 0, x, y};
        ev_next_event(e.type, e.code, e.x, e.y);
        return e;
    }
};

TEST_F(EventsTest, FullRingKeepsTheFirst1023Events) {
    // 1100 key presses are 77 more than the ring takes; the surplus is dropped instead of pushing
    // out what is waiting.
    for (int i = 0; i < 1100; ++i) host.key_down(kVkF1);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(event_ring().count(), 1023);
    EXPECT_TRUE(event_ring().full());
    for (int i = 0; i < 1023; ++i) {
        InputEvent e = next();
        // ASSERT rather than EXPECT, so one wrong entry ends the test instead of reporting up to
        // 1023 failures.
        ASSERT_EQ(e.type, kEventKey) << i;
        ASSERT_EQ(e.code, kKeyHelp) << i;  // F1 through the bindings
    }
    EXPECT_EQ(next().type, kEventNone);
}

struct SpecialCase {
    const char* name;
    bool shift;
    bool ctrl;
    int vk;
    std::int32_t code;  // 0: no entry
};

TEST_F(EventsTest, SpecialKeysFollowTheScanCodeTable) {
    // F1 to F10 run from 315 to 324 plain, from 340 with Shift and from 350 with Ctrl; F10 with
    // Ctrl is 350 + 9 = 359. Shift wins when both are held. Shift does not alter the left arrow,
    // while the Ctrl codes of the cursor keys follow no common offset. A 0 marks keys that write
    // no entry here, such as F11, or a letter, which enters the ring as a character instead.
    const SpecialCase cases[] = {
        {"F1", false, false, kVkF1, 315},        {"F10", false, false, kVkF1 + 9, 324},
        {"Shift+F1", true, false, kVkF1, 340},   {"Ctrl+F1", false, true, kVkF1, 350},
        {"Shift+Ctrl+F1", true, true, kVkF1, 340}, {"Ctrl+F10", false, true, kVkF1 + 9, 359},
        {"Home", false, false, kVkHome, 327},    {"Ctrl+Home", false, true, kVkHome, 375},
        {"Up", false, false, kVkUp, 328},        {"Ctrl+Up", false, true, kVkUp, 397},
        {"PgUp", false, false, kVkPrior, 329},   {"Ctrl+PgUp", false, true, kVkPrior, 388},
        {"Left", false, false, kVkLeft, 331},    {"Shift+Left", true, false, kVkLeft, 331},
        {"Ctrl+Left", false, true, kVkLeft, 371}, {"Ctrl+Right", false, true, kVkRight, 372},
        {"End", false, false, kVkEnd, 335},      {"Ctrl+End", false, true, kVkEnd, 373},
        {"Down", false, false, kVkDown, 336},    {"Ctrl+Down", false, true, kVkDown, 401},
        {"PgDn", false, false, kVkNext, 337},    {"Ctrl+PgDn", false, true, kVkNext, 374},
        {"Insert", false, false, kVkInsert, 338}, {"Ctrl+Insert", false, true, kVkInsert, 0},
        {"Delete", false, false, kVkDelete, 339}, {"Ctrl+Delete", false, true, kVkDelete, 0},
        {"F11", false, false, kVkF1 + 10, 0},    {"F12", true, false, kVkF12, 0},
        {"letter", false, false, 'A', 0},
    };
    for (const SpecialCase& c : cases) {
        // Reading the ring with ring_codes() takes nothing out, so the entries of the row before
        // have to go first.
        ev_flush_queue();
        if (c.shift) host.key_down(kVkShift);
        if (c.ctrl) host.key_down(kVkControl);
        host.key(c.vk);
        // Shift and Ctrl are remembered from key down to key up; without these releases they would
        // colour the next row. They write no entries of their own, so at most one code is
        // expected.
        if (c.ctrl) host.key_up(kVkControl);
        if (c.shift) host.key_up(kVkShift);
        EV_PUMP_MESSAGES();
        std::vector<std::int32_t> expected;
        if (c.code != 0) expected.push_back(c.code);
        EXPECT_EQ(ring_codes(), expected) << c.name;
    }
}

TEST_F(EventsTest, AltLettersFollowTheTable) {
    // Capital letters give 272 plus their distance from 'A', so 'Z' is 272 + 25 = 297. Small
    // letters give the same codes up to 'p', 272 + 15 = 287; 'q' and 'z' write nothing.
    const std::pair<int, std::int32_t> cases[] = {
        {'A', 272}, {'b', 273}, {'B', 273}, {'Z', 297}, {'p', 287}, {'q', 0}, {'z', 0}, {'1', 0},
    };
    for (auto [ch, code] : cases) {
        ev_flush_queue();
        host.alt_key(ch);
        EV_PUMP_MESSAGES();
        std::vector<std::int32_t> expected;
        if (code != 0) expected.push_back(code);
        EXPECT_EQ(ring_codes(), expected) << static_cast<char>(ch);
    }
}

TEST_F(EventsTest, ShiftAndCtrlAreForgottenOnKeyUpAndByAnAccelerator) {
    host.key_down(kVkShift);
    host.key_up(kVkShift);
    host.key(kVkF1);
    host.key_down(kVkControl);
    // No key up for Ctrl is sent here, so the plain 315 from the next F1 shows that the
    // accelerator itself cleared the state. The same command without the accelerator mark, further
    // down, leaves Ctrl held and F1 gives 350.
    host.menu_command(42, /*accelerator=*/true);
    host.key(kVkF1);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(ring_codes(), (std::vector<std::int32_t>{315, 315}));
    host.key_down(kVkControl);
    host.key(kVkF1);
    host.menu_command(42, /*accelerator=*/false);
    host.key(kVkF1);
    EV_PUMP_MESSAGES();
    // The ring was not emptied in between, so the first two codes are still in front.
    EXPECT_EQ(ring_codes(), (std::vector<std::int32_t>{315, 315, 350, 350}));
}

TEST_F(EventsTest, CharactersAreQueuedWithThePointerPosition) {
    host.pointer_x = 12;
    host.pointer_y = 34;
    host.type("a\x1b");
    EV_PUMP_MESSAGES();
    auto entries = ring_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (InputEvent{kEventKey, 'a', 12, 34}));
    EXPECT_EQ(entries[1].code, 27);
    // ring_entries() only looked, so both characters are still there. The ring holds the raw 27;
    // it becomes kKeyEsc on the way out.
    EXPECT_EQ(next().code, 'a');
    EXPECT_EQ(next().code, kKeyEsc);
}

TEST_F(EventsTest, CtrlCAndCtrlBreakSetTheBreakFlagWithABeep) {
    host.key_down(kVkControl);
    host.key('C', 3);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(break_flag().value.load(), 1);
    EXPECT_EQ(host.beeps, (std::vector<std::pair<int, int>>{{500, 30}}));
    EXPECT_EQ(ring_codes(), (std::vector<std::int32_t>{3}));  // the character too

    // Clears the flag so that the next 1 must come from the Cancel key. Ctrl is still held from
    // the start of the test.
    BRK_SET(0);
    host.key(kVkCancel);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(break_flag().value.load(), 1);

    BRK_SET(0);
    // With Ctrl released the same key is plain text and must not raise a break.
    host.key_up(kVkControl);
    host.key('C', 'c');
    EV_PUMP_MESSAGES();
    EXPECT_EQ(break_flag().value.load(), 0);
}

// A loop that any key stops (a drive, a homing, a movie): the first key no
// step has looked at stops it and is used up, never text; what is typed
// after it, up to the command line's next read, is dropped and counted; a
// line typed ahead before it stays whole.  A released button stops only a
// loop that takes buttons.
TEST_F(EventsTest, TheKeyThatStopsALoopIsUsedUpAndWhatFollowsIsDropped) {
    struct Case {
        const char* name;
        const char* held;    // typed ahead earlier in the command, seen by a step
        const char* typed;   // waiting when the loop looks
        int vk;              // a key that types nothing, pressed first (0: none)
        bool button;         // a left button clicked first
        bool buttons;        // the loop stops at a button
        const char* after;   // typed after the loop looked
        std::int64_t after_ms;  // that many ms later
        bool stops;
        std::int32_t dropped;
        std::string line;    // what the command line reads next
    };
    // The key that stops the loop is not counted as dropped: "ECHO hi" with its ENTER is 8
    // characters, so 8 - 1 = 7 are dropped when its E does the stopping. After "x" the whole of
    // "ECHO after x" with ENTER goes, 12 + 1 = 13. F1 does the stopping in its row, so both "a"
    // and "b" are dropped.
    const Case cases[] = {
        {"nothing", "", "", 0, false, false, "", 0, false, 0, ""},
        {"a printable key", "", "x", 0, false, false, "", 0, true, 0, ""},
        {"a key, then a line", "", "x", 0, false, false, "ECHO after x\r", 0, true, 13, ""},
        {"a whole line", "", "ECHO hi\r", 0, false, false, "", 0, true, 7, ""},
        {"ENTER", "", "\r", 0, false, false, "", 0, true, 0, ""},
        {"a function key", "", "ab", kVkF1, false, false, "", 0, true, 2, ""},
        {"a line typed ahead before", "ECHO a\r", "x", 0, false, false, "yz", 0, true, 2, "ECHO a\r"},
        {"a line typed ahead, nothing after", "ECHO a\r", "", 0, false, false, "", 0, false, 0, "ECHO a\r"},
        {"a button, no buttons taken", "", "", 0, true, false, "", 0, false, 0, ""},
        {"a button", "", "", 0, true, true, "ab", 0, true, 2, ""},
        {"a line typed on after the loop ended", "", "x", 0, false, false, "ECHO hi\r", 300, true, 8, ""},
        {"a line after a pause", "", "x", 0, false, false, "ECHO hi\r", 900, true, 0, "ECHO hi\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host and the input state last through all rows, so whatever a row left behind is
        // cleared first.
        ui_input_reset();
        host.type(c.held);
        // These steps look at the held keys before the stop check does. A key that a step has seen
        // no longer stops the loop and is kept as typed ahead.
        for (int i = 0; i < 3; ++i) (void)ev_step_key(nullptr);
        if (c.button) host.click(kButtonLeft, 5, 5);
        if (c.vk != 0) host.key(c.vk);
        host.type(c.typed);
        EXPECT_EQ(ev_stop_key(c.buttons), c.stops);
        host.type(c.after, c.after_ms);
        EV_PUMP_MESSAGES();
        // In the 300 ms row the line is not yet due when the pump above runs, but it is still
        // counted here, so this call goes on taking keys for a while. A line that comes after 900
        // ms arrives too late to be dropped.
        EXPECT_EQ(ev_flush_between_commands(TypedAhead::give_back), c.dropped);
        // Lets the 900 ms line arrive, so the last rows can tell a dropped line from one that is
        // merely late.
        clock_sleep_ms(1000);
        EV_PUMP_MESSAGES();
        EXPECT_EQ(test_command_line_keys(), c.line);
        // The dropping ends with the command.
        host.type("ECHO next\r");
        EV_PUMP_MESSAGES();
        EXPECT_EQ(test_command_line_keys(), "ECHO next\r");
    }
}

TEST_F(EventsTest, MouseMoveIsSynthesisedOnlyWhenTheRingIsEmpty) {
    // The move comes first but is read last: it is kept as a flag beside the ring and turned into
    // an event once the ring has run dry.
    host.mouse_move(30, 40, kMkLeft);
    host.click(kButtonRight, 5, 6);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(event_ring().count(), 2);  // the move wrote no entry
    EXPECT_TRUE(mouse_state().moved);

    // Button events leave the caller's x and y alone.
    InputEvent down = next(77, 88);
    EXPECT_EQ(down, (InputEvent{kEventButtonDown, kButtonRight, 77, 88}));
    InputEvent up = next(77, 88);
    EXPECT_EQ(up, (InputEvent{kEventButtonUp, kButtonRight, 77, 88}));
    // Then the move, with the pointer position.
    InputEvent move = next(77, 88);
    EXPECT_EQ(move, (InputEvent{kEventMouseMove, 1, 30, 40}));
    EXPECT_EQ(next().type, kEventNone);
}

TEST_F(EventsTest, MouseMoveCodeFromTheKeyState) {
    // The rows fit this order of tests: the middle button, or Shift with left, gives 4; then right
    // gives 2; then left or Shift alone gives 1; anything else gives 0. Hence right with middle is
    // 4, but Shift with right is 2. Ctrl has no effect.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0},
        {kMkControl, 0},
        {kMkLeft, 1},
        {kMkShift, 1},
        {kMkRight, 2},
        {kMkLeft | kMkRight, 2},
        {kMkMiddle, 4},
        {kMkRight | kMkMiddle, 4},
        {kMkShift | kMkLeft, 4},
        {kMkShift | kMkRight, 2},
    };
    for (auto [ks, code] : cases) {
        host.mouse_move(1, 2, ks);
        EV_PUMP_MESSAGES();
        EXPECT_EQ(next().code, code) << ks;
    }
}

TEST_F(EventsTest, UnreadReturnsTheLastEventAgain) {
    host.type("xy");
    EV_PUMP_MESSAGES();
    EXPECT_EQ(next().code, 'x');
    // Puts back the entry read last, so 'x' is seen twice and 'y' keeps its place behind it.
    ev_unread_event();
    EXPECT_EQ(next().code, 'x');
    EXPECT_EQ(next().code, 'y');

    // A synthesised move can be unread too; the mouse flag comes back.
    host.mouse_move(9, 8);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(next().type, kEventMouseMove);
    ev_unread_event();
    EXPECT_TRUE(mouse_state().moved);
    // The move read again carries no position: the caller's 1, 1 stays, although the pointer is at
    // 9, 8.
    EXPECT_EQ(next(1, 1), (InputEvent{kEventMouseMove, 0, 1, 1}));
}

TEST_F(EventsTest, UnreadDoesNothingOnAFullRing) {
    for (int i = 0; i < 1023; ++i) host.type("k");
    EV_PUMP_MESSAGES();
    // On a full ring the slot before read is the free one that write points to. Stepping back
    // would make the two indexes equal, and all 1023 entries would read as an empty ring.
    const int read = event_ring().read;
    ev_unread_event();
    EXPECT_EQ(event_ring().read, read);
}

TEST_F(EventsTest, FlushEmptiesTheRingAndTheMouseFlag) {
    host.type("abc");
    // Nothing enters the ring for this move. If the flush left the flag set, the read below would
    // return a move instead of kEventNone.
    host.mouse_move(3, 3);
    EV_PUMP_MESSAGES();
    ev_flush_queue();
    EXPECT_EQ(next().type, kEventNone);
}

TEST_F(EventsTest, MenuEventsCarryTheIdAndNoPosition) {
    ev_menu_command(1234);
    EXPECT_EQ(ring_entries(), (std::vector<InputEvent>{{kEventMenu, 1234, 0, 0}}));
    // No menu bar yet: a command message is not a menu id.
    host.menu_command(99);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(event_ring().count(), 1);
}

TEST_F(EventsTest, AWaitingRemoteCommandReadsAsEnterBeforeTheRing) {
    host.type("q");
    EV_PUMP_MESSAGES();
    EV_SET_ONLINE(1);
    // The q already waits in the ring, yet the remote command is answered first. Clearing the
    // remote queue brings the q back into view; it was never taken out.
    ev_queue_remote_command("DISPLAY", 7);
    EXPECT_EQ(next(5, 5), (InputEvent{kEventKey, kKeyEnter, -1, -1}));
    ev_clear_remote_queue();
    EXPECT_EQ(next().code, 'q');
}

TEST_F(EventsTest, NextEventPumpsSleepsAndPostsAWakeUpEvery250Ms) {
    const std::int64_t t0 = env.clock.steady_us();
    // Each read of an empty ring pumps once and sleeps 1 ms, which makes 600 pumps and exactly 600
    // ms.
    for (int i = 0; i < 600; ++i) next();
    EXPECT_EQ(env.clock.steady_us() - t0, 600 * 1000);
    EXPECT_EQ(host.pumps, 600);
    EXPECT_EQ(host.wakeups, 3);  // at 0, 250 and 500 ms

    // A wake-up posted by the drawing layer counts as the last one.
    env.clock.advance_us(300000);
    V_PUSH();
    V_POP();
    host.wakeups = 0;
    for (int i = 0; i < 200; ++i) next();
    EXPECT_EQ(host.wakeups, 0);
}

TEST_F(EventsTest, ThePumpNeverRunsInsideADispatchedEvent) {
    // Starts at -1 so that the 0 expected below also proves that the scheduled function ran.
    int nested_pumps = -1;
    host.schedule(0, [&] {
        const int before = host.pumps;
        EV_PUMP_MESSAGES();
        // Outside a dispatched event this would pump before reading the flag; here it must leave
        // the pump count alone.
        BRK_PENDING();
        nested_pumps = host.pumps - before;
    });
    EV_PUMP_MESSAGES();
    EXPECT_EQ(nested_pumps, 0);
    EXPECT_EQ(host.pumps, 1);
}

TEST_F(EventsTest, DrawingStackAndFlushPumpTheWindow) {
    host.type("a");
    // Posts a wake-up but does not pump, so the typed key is still with the host. V_POP does both
    // and brings it into the ring.
    V_PUSH();
    EXPECT_EQ(host.wakeups, 1);
    EXPECT_EQ(host.pumps, 0);
    V_POP();
    EXPECT_EQ(host.wakeups, 2);
    EXPECT_EQ(host.pumps, 1);
    EXPECT_EQ(event_ring().count(), 1);
    V_FLUSH();
    EXPECT_EQ(host.pumps, 2);
    EV_FLUSH();
    // EV_FLUSH pumps before it empties the ring, so messages still waiting at the host are thrown
    // away too.
    EXPECT_EQ(host.pumps, 3);
    EXPECT_TRUE(event_ring().empty());
}

// At namespace scope so that the captureless lambdas given to ev_set_socket_poll can count in it.
int g_polls = 0;
TEST_F(EventsTest, EveryPumpPollsTheSockets) {
    g_polls = 0;
    ev_set_socket_poll([] { ++g_polls; });
    EV_PUMP_MESSAGES();
    BRK_PENDING();
    EXPECT_EQ(g_polls, 2);
    // Takes the poll away; the pump after it works without one and the count stays at 2.
    ev_set_socket_poll(nullptr);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(g_polls, 2);
}

// The break check of long loops (drawing, printing, reading) pumps the
// window messages once when no break is waiting, and sees a break.
TEST_F(EventsTest, TheBreakCheckPumpsOnce) {
    g_polls = 0;
    ev_set_socket_poll([] { ++g_polls; });
    EXPECT_EQ(CMD_CHECK_INTERRUPT(), 0);
    EXPECT_EQ(g_polls, 1);
    EXPECT_EQ(CMD_CHECK_INTERRUPT(), 0);
    EXPECT_EQ(g_polls, 2);
    BRK_SET(1);
    EXPECT_EQ(CMD_CHECK_INTERRUPT(), 1);
    EXPECT_EQ(CMD_CHECK_INTERRUPT(), 1);  // the flag is not cleared
    ev_set_socket_poll(nullptr);
    // Leaves no break behind, as the check itself does not clear the flag.
    brk_reset();
}

TEST_F(EventsTest, FocusLossReleasesAndFocusGainRestoresTheConfinement) {
    // Losing the focus frees the pointer but keeps this rectangle remembered, and gaining it again
    // applies the remembered one. The empty rectangle further down clears the memory as well, so
    // there is nothing to restore.
    host.confine_pointer({10, 20, 30, 40});
    host.post(WindowMessage::kKillFocus);
    EV_PUMP_MESSAGES();
    EXPECT_FALSE(host.pointer_confined());
    host.post(WindowMessage::kSetFocus);
    EV_PUMP_MESSAGES();
    EXPECT_EQ(host.confinement, (PixelRect{10, 20, 30, 40}));

    // Without a confinement nothing is applied at focus gain.
    host.confine_pointer({});
    host.post(WindowMessage::kKillFocus);
    host.post(WindowMessage::kSetFocus);
    EV_PUMP_MESSAGES();
    EXPECT_FALSE(host.pointer_confined());
}

TEST_F(EventsTest, BreakHandlerTakesOnlyCtrlCAndCtrlBreak) {
    // The result tells whether the handler took the event. One that it refuses must leave no
    // trace, neither flag nor beep.
    EXPECT_FALSE(brk_handler(2));
    EXPECT_EQ(break_flag().value.load(), 0);
    EXPECT_TRUE(host.beeps.empty());
    EXPECT_TRUE(brk_handler(1));
    EXPECT_EQ(break_flag().value.load(), 1);
}

TEST_F(EventsTest, BreakPendingPumpsThenReadsTheFlag) {
    // Runs when the messages are pumped, so the 1 below shows that the pump comes before the flag
    // is read.
    host.schedule(0, [] { BRK_SET(1); });
    EXPECT_EQ(BRK_PENDING(), 1);
    BRK_SET(0);
    EXPECT_EQ(BRK_PENDING(), 0);
}

TEST_F(EventsTest, SigintSetsTheFlagOnceTheHandlerIsInstalled) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    // Ignoring SIGINT first serves two ends: the disposition to be restored is easy to recognise,
    // and the second raise, made after the handler is gone, does not end the test program as the
    // default action would. Hence ASSERT: without this step the test must not go on.
    ASSERT_EQ(sigaction(SIGINT, &ignore, &saved), 0);

    BRK_SET(1);
    BRK_INSTALL_HANDLER();
    EXPECT_EQ(break_flag().value.load(), 0);  // installing clears the flag
    EXPECT_TRUE(break_flag().handler_installed);
    // raise returns after the handler has run, so the flag can be checked at once.
    std::raise(SIGINT);
    EXPECT_EQ(break_flag().value.load(), 1);

    BRK_REMOVE_HANDLER();
    EXPECT_FALSE(break_flag().handler_installed);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);  // the previous disposition is back
    BRK_SET(0);
    std::raise(SIGINT);
    EXPECT_EQ(break_flag().value.load(), 0);

    sigaction(SIGINT, &saved, nullptr);
}

// ---- Close, shut-down and paint with a window -------------------------------------------

class WindowProcTest : public testing_support::VlibTest {
protected:
    // Members are constructed before GoogleTest calls SetUp, so the test host is in place by the
    // time any set-up of the base class runs.
    ScopedTestHost env;
    TestWindowHost& host = env.host;
};

TEST_F(WindowProcTest, CloseWhileOfflineDestroysAtOnceAndEndsAtTheNextPump) {
    host.close();
    // One pump carries the close all the way: the window is destroyed, the library reports it
    // closed, the exit code is set and the pointer is shown again.
    EV_PUMP_MESSAGES();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.destroyed);
    EXPECT_EQ(V_IS_OPEN(), 0);
    EXPECT_EQ(host.exit_code, std::optional<int>(0));
    EXPECT_TRUE(host.pointer_visible);
}

TEST_F(WindowProcTest, CloseWhileOnlineAsksFirst) {
    EV_SET_ONLINE(1);
    // Answers are scripted ahead and used in order. After a no, the window stays open and no exit
    // code is set, so a later close asks again.
    host.answers = {false};
    host.close();
    EV_PUMP_MESSAGES();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].question, "Data collection may be running: Close program?");
    EXPECT_EQ(host.questions[0].caption, "Closing Halvex QOR Application");
    EXPECT_FALSE(host.questions[0].system_modal);
    EXPECT_FALSE(host.destroyed);
    EXPECT_EQ(V_IS_OPEN(), 1);
    EXPECT_FALSE(host.exit_code.has_value());

    host.answers = {true};
    host.close();
    EV_PUMP_MESSAGES();
    EXPECT_TRUE(host.destroyed);
    EXPECT_EQ(V_IS_OPEN(), 0);
    EXPECT_EQ(host.exit_code, std::optional<int>(0));
}

TEST_F(WindowProcTest, ShutdownIsQuestionedOnlyWhileOnline) {
    const WindowHandle w = V_GET_HWND();
    // Called directly rather than through the pump because the result matters: 1 lets the session
    // end and 0 holds it up.
    EXPECT_EQ(main_window_proc(w, WindowMessage::kQueryEndSession, 0, 0), 1);
    EXPECT_TRUE(host.questions.empty());

    EV_SET_ONLINE(1);
    host.answers = {false, true};
    EXPECT_EQ(main_window_proc(w, WindowMessage::kQueryEndSession, 0, 0), 0);
    EXPECT_EQ(main_window_proc(w, WindowMessage::kQueryEndSession, 0, 0), 1);
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.questions[0].question, "Data collection may be running: Continue shutdown?");
    EXPECT_TRUE(host.questions[0].system_modal);
    // Even a yes just answers the system; the window is not torn down by this message.
    EXPECT_FALSE(host.destroyed);
}

TEST_F(WindowProcTest, PaintShowsTheFramebufferThroughTheRealisedTable) {
    V_SET_COLOR(5);
    V_POINT(3, 2);
    // The entry is changed behind the library's back after the point is drawn. The shown pixel has
    // the new colour, so the paint realises the table before it copies.
    display_device().colours[5] = {10, 20, 30};  // not realised yet
    host.post(WindowMessage::kPaint);
    EV_PUMP_MESSAGES();
    ASSERT_EQ(host.paints, 1);
    ASSERT_EQ(host.shown_width, kW);
    // Row 2, column 3 of an image stored row by row; 10, 20 and 30 are 0A, 14 and 1E in hex, red
    // in the highest byte.
    EXPECT_EQ(host.shown[static_cast<std::size_t>(2 * kW + 3)], 0x0A141Eu);
}

TEST_F(WindowProcTest, MaximiseRealisesThePaletteAndRepaints) {
    // Compared as a difference, so the generation reached while the window was set up does not
    // matter.
    const auto before = v_palette_generation();
    host.post(WindowMessage::kSysCommand, kScMaximize);
    // Goes through the same pump as the maximise command, so the single repaint and paint counted
    // below also show that it caused none.
    host.post(WindowMessage::kSysCommand, 0xF020);  // minimise: nothing
    EV_PUMP_MESSAGES();
    EXPECT_EQ(v_palette_generation(), before + 2);  // the command and its paint
    EXPECT_EQ(host.repaints, 1);
    EXPECT_EQ(host.paints, 1);
}

}  // namespace
}  // namespace drav
