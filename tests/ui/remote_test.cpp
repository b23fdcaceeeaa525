// Remote command text and the remote command queue.
#include "ui/remote.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "instrument/scan_pause.h"
#include "support/console_sink.h"
#include "ui/brk.h"
#include "ui/test_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

// Feeds text into the remote receiver the way a connection delivers it, then checks the command
// queue, the break flag, the pause value, and what the user and the client are told. Text enters
// through ev_remote_text, which joins pieces per connection and queues finished commands;
// EV_NEXT_REMOTE_COMMAND takes them out again. Plain functions act as the link's senders and
// append to vectors at namespace scope, so the fixture clears these before each test. Tests that
// loop over cases reset the remote state themselves, because partial lines, notes and queued
// commands would otherwise reach the next case.
struct Sent {
    std::string tag;
    std::int32_t value;
};
std::vector<Sent> g_sent;
int record_send(TextIn tag, std::int32_t value) {
    g_sent.push_back({std::string(tag), value});
    return 0;
}
std::vector<std::string> g_lines;
// Keeps only the first length characters, so comparing a recorded line also checks the length the
// caller passed with it.
int record_line(std::int32_t length, TextIn text) {
    g_lines.emplace_back(text.substr(0, static_cast<std::size_t>(length)));
    return 0;
}

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        g_lines.clear();
        ev_set_remote_int_sender(record_send);
        ev_set_remote_line_sender(record_line);
        // The sink holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        console_set_sink([this](std::string_view s) { console += s; });
        EV_SET_ONLINE(1);
        SCAN_SET_PAUSE(kUntouched);
    }
    void TearDown() override {
        console_reset_sink();
        vlib_reset();
    }

    // Copies the queued texts in queue order without taking them, so a test can look at the queue
    // several times. Reading through EV_NEXT_REMOTE_COMMAND would remove entries and could send
    // "SQ".
    static std::vector<std::string> queued() {
        std::vector<std::string> out;
        for (const RemoteCommand& c : remote_command_queue().lines) out.emplace_back(c.text());
        return out;
    }

    // Put into the pause state before text arrives. If it still reads 77 afterwards, the text did
    // not set a pause value.
    static constexpr std::int32_t kUntouched = 77;
    ScopedTestHost env;
    std::string console;
};

// One row of the table: the texts received and the state expected after the last of them. A row
// that leaves out the later fields expects no break, an unchanged pause value and no notes.
struct ParseCase {
    const char* name;
    // Each string is one call of ev_remote_text, so the places where a line is split between
    // strings are part of the case.
    std::vector<std::string> receives;  // on connection 1, in order
    std::vector<std::string> queued;
    std::int32_t brk = 0;
    // Has to equal RemoteTest::kUntouched, which the test stores before each row.
    std::int32_t pause = 77;
    std::vector<std::string> notes{};  // what the user is told, the service named
};

// What the user is told of text that is no command, of NUL bytes and of a
// command too long.
const std::string kNoCommand = "The instrument service: Remote text line that is no command ignored.";
const std::string kNul = "The instrument service: Remote text with NUL characters: they are dropped.";

TEST_F(RemoteTest, ReceivedTextByTheTable) {
    // The longest command that is accepted; the row that adds one more "a" makes 512 characters
    // and is refused whole, not cut.
    const std::string a511(511, 'a');
    // ABORT and PAUSE act without waiting for a line end, while a SLAM: command is queued only
    // once its line is complete. For "ABORT now" followed by " SLAM: X\r\nSLAM: Y\r\n", the break
    // flag is set by the first receive, X still belongs to the ABORT line and is dropped, and only
    // Y is queued. Strings holding NUL bytes are built with an explicit length, since a plain
    // literal would end at the first NUL.
    const ParseCase cases[] = {
        {"single command", {"SLAM: DISPLAY /NEW\r\n"}, {"DISPLAY /NEW"}},
        {"no blank after the colon", {"SLAM:DISPLAY /NEW\r\n"}, {"DISPLAY /NEW"}},
        {"several blanks", {"SLAM:   ADD 10\r\n"}, {"ADD 10"}},
        {"line feed alone", {"SLAM: A\n"}, {"A"}},
        {"two lines in one receive", {"SLAM: A\r\nSLAM: B\r\n"}, {"A", "B"}},
        {"two commands on one line", {"SLAM: A /X SLAM: B\r\n"}, {"A /X", "B"}},
        {"doubled SLAM:", {"SLAM: SLAM: X\r\n"}, {"X"}},
        {"SLAM: alone", {"SLAM:\r\n", "SLAM:   \r\n"}, {}},
        {"line split across receives", {"SLAM: DIS", "PLAY /NEW\r", "\n"}, {"DISPLAY /NEW"}},
        {"no line end yet", {"SLAM: DISPLAY"}, {}},
        {"word split across receives", {"SL", "AM: A\r\n"}, {"A"}},
        {"lower-case slam", {"slam: A\r\n"}, {}, 0, 77, {kNoCommand}},
        {"longest command", {"SLAM: " + a511 + "\r\n"}, {a511}},
        {"command too long", {"SLAM: " + a511 + "a\r\n"}, {}, 0, 77,
         {"The instrument service: Remote command longer than 511 characters refused."}},
        {"NUL bytes are skipped", {std::string("SLAM: A\r\n\0", 10), "SLAM: B\r\n"}, {"A", "B"}, 0, 77, {kNul}},
        {"each kind said once", {"HELLO\r\n", std::string("\0\0", 2), "HI THERE\r\n", std::string("\0", 1)},
         {}, 0, 77, {kNoCommand, kNul}},
        {"ABORT", {"ABORT\r\n"}, {}, 1},
        {"ABORT without a line end", {"ABORT"}, {}, 1},
        {"ABORT split", {"AB", "ORT\r\n"}, {}, 1},
        {"lower-case abort", {"abort\r\n"}, {}, 0, 77, {kNoCommand}},
        {"a prefix of ABORT", {"AB\r\n"}, {}, 0, 77, {kNoCommand}},
        {"empty receive", {""}, {}, 0},
        {"empty line", {"\r\n"}, {}, 0},
        {"ABORT empties the queue", {"SLAM: A\r\nABORT\r\nSLAM: B\r\n"}, {"B"}, 1},
        {"ABORT acts, the rest of its line is dropped", {"ABORT now", " SLAM: X\r\nSLAM: Y\r\n"}, {"Y"}, 1},
        {"BREAK", {"SLAM: A\r\nBREAK\r\n"}, {}, 0, kPauseBreak},
        {"PAUSE", {"PAUSE\r\n"}, {}, 0, kPausePause},
        {"PAUSE without a line end", {"PAUSE"}, {}, 0, kPausePause},
        {"a prefix of PAUSE", {"P\r\n"}, {}, 0, 77, {kNoCommand}},
        {"RESUME", {"RESUME\r\n"}, {}, 0, kPauseRun},
        {"RESUMED", {"RESUMED\r\n"}, {}, 0, kPauseRun},
        {"T.BRE is no command", {"T.BREAK\r\n"}, {}, 0, 77, {kNoCommand}},
        {"other text", {"HELLO\r\n"}, {}, 0, 77, {kNoCommand}},
    };
    for (const ParseCase& c : cases) {
        // The break flag and pause value are set again along with the senders and the online
        // state, so no row depends on the one before it.
        remote_reset();
        ev_set_remote_int_sender(record_send);
        ev_set_remote_line_sender(record_line);
        EV_SET_ONLINE(1);
        BRK_SET(0);
        SCAN_SET_PAUSE(kUntouched);
        for (const std::string& r : c.receives) ev_remote_text(1, std::string_view(r));
        EXPECT_EQ(queued(), c.queued) << c.name;
        EXPECT_EQ(break_flag().value.load(), c.brk) << c.name;
        EXPECT_EQ(pause_state().value, c.pause) << c.name;
        // Notes are kept once per kind: HELLO and HI THERE in one row give a single note.
        EXPECT_EQ(ev_take_remote_notes(), c.notes) << c.name;
    }
    // The service named as the link names it.
    remote_reset();
    EV_SET_ONLINE(1);
    // Replaces the words "The instrument service" that begin the notes in the table above.
    ev_set_remote_service_name("Instrument service tcp:4000");
    ev_remote_text(1, "HELLO\r\n");
    EXPECT_EQ(ev_take_remote_notes(),
              std::vector<std::string>{"Instrument service tcp:4000: Remote text line that is no command ignored."});
}

// The empty receive throws away the unfinished "SLAM: A", so the line end that follows completes
// nothing. It must not act like ABORT either: no break and no beep.
TEST_F(RemoteTest, AnEmptyReceiveIsADisconnect) {
    ev_remote_text(1, "SLAM: A");
    ev_remote_text(1, "");
    ev_remote_text(1, "\r\n");
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(break_flag().value.load(), 0);
    EXPECT_TRUE(env.host.beeps.empty());
}

TEST_F(RemoteTest, AbortBeeps) {
    ev_remote_text(1, "ABORT\r\n");
    EXPECT_EQ(env.host.beeps, (std::vector<std::pair<int, int>>{{500, 30}}));
}

// Commands enter the one queue in the order their lines are completed. B is finished while
// connection 1 still holds "SLAM: A"; the later "1\r\n" then completes A1.
TEST_F(RemoteTest, ConnectionsAreBufferedApart) {
    ev_remote_text(1, "SLAM: A");
    ev_remote_text(2, "SLAM: B\r\n");
    ev_remote_text(1, "1\r\n");
    EXPECT_EQ(queued(), (std::vector<std::string>{"B", "A1"}));
}

TEST_F(RemoteTest, OverlongTextIsRefusedWithAMessage) {
    // The line has 606 characters, within the 1024 allowed, so it is the limit on the command that
    // refuses it.
    ev_remote_text(1, "SLAM: " + std::string(600, 'x') + "\r\n");
    EXPECT_TRUE(queued().empty());
    EXPECT_NE(console.find("Remote command longer than 511 characters refused."),
              std::string::npos);

    // A line beyond 1024 characters, arriving in pieces, is dropped up to its
    // line end; the next line is taken.
    console.clear();
    // Each piece has 406 characters and no line end, so the third brings the line to 1218 and past
    // the limit.
    for (int i = 0; i < 4; ++i) ev_remote_text(1, "SLAM: " + std::string(400, 'y'));
    EXPECT_NE(console.find("Remote text line longer than 1024 characters refused."),
              std::string::npos);
    // "SLAM: tail" is still part of the refused line although it looks like a command; taking
    // resumes after its line end.
    ev_remote_text(1, "SLAM: tail\r\nSLAM: NEXT\r\n");
    EXPECT_EQ(queued(), (std::vector<std::string>{"NEXT"}));
}

// Even ABORT, which otherwise acts at once, has no effect while offline.
TEST_F(RemoteTest, TextIsNotTakenWhileOffline) {
    EV_SET_ONLINE(0);
    ev_remote_text(1, "ABORT\r\nSLAM: A\r\n");
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(break_flag().value.load(), 0);
}

// Both conditions are needed: the queued line is never read here, yet going offline alone turns
// the answer back to 0.
TEST_F(RemoteTest, PendingOnlyWhileOnlineWithAQueuedLine) {
    EXPECT_EQ(EV_REMOTE_PENDING(), 0);
    ev_queue_remote_command("DISPLAY", 7);
    EXPECT_EQ(EV_REMOTE_PENDING(), 1);
    EV_SET_ONLINE(0);
    EXPECT_EQ(EV_REMOTE_PENDING(), 0);
    EXPECT_EQ(EV_GET_ONLINE(), 0);
    EXPECT_TRUE(display_device().no_close);
}

// "SQ" goes out with the read that empties the queue. Taking FIRST leaves SECOND waiting, so
// nothing is sent until SECOND is taken.
TEST_F(RemoteTest, NextCommandTakesTheOldestAndSendsSqOnce) {
    ev_remote_text(1, "SLAM: FIRST\r\nSLAM: SECOND\r\n");
    FixedText<512> line;
    StatusCode status = -1;
    EV_NEXT_REMOTE_COMMAND(status, line);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line.str(), "FIRST");
    EXPECT_TRUE(g_sent.empty());
    EV_NEXT_REMOTE_COMMAND(status, line);
    EXPECT_EQ(line.str(), "SECOND");
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].tag, "SQ");
    EXPECT_EQ(g_sent[0].value, 0);
    EXPECT_EQ(EV_REMOTE_PENDING(), 0);
}

TEST_F(RemoteTest, NextCommandStaysInsideTheCallersField) {
    ev_queue_remote_command("ABCDEFGHIJ", 10);
    // The field handed over is only the first 4 of 12 characters; the "#" characters behind it
    // show any write past its end.
    std::string buffer(12, '#');
    StatusCode status = -1;
    EV_NEXT_REMOTE_COMMAND(status, TextOut(buffer.data(), 4));
    // The cut-off "EFGHIJ" is not kept for a later read: the command has left the queue, and the
    // next read finds it empty.
    EXPECT_EQ(buffer, "ABCD########");
    // Nothing queued: a blank field, status 0.
    EV_NEXT_REMOTE_COMMAND(status, TextOut(buffer.data(), 4));
    EXPECT_EQ(buffer, "    ########");
    EXPECT_EQ(status, 0);
}

// Refusals reach the client as well as the console; a full queue refuses
// the next command instead of growing without end, and takes commands again
// once one has been read.
TEST_F(RemoteTest, RefusalsAreToldToTheClient) {
    ev_remote_text(1, "SLAM: " + std::string(512, 'a') + "\r\n");
    // Refused for its length alone; exactly two lines reach the client, so this text is not also
    // reported to it as no command.
    ev_remote_text(1, std::string(1100, 'b') + "\n");
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "Remote command longer than 511 characters refused.");
    EXPECT_EQ(g_lines[1], "Remote text line longer than 1024 characters refused.");
}

// A refusal told to the client whose send fails takes the link down, which
// forgets the connection in the middle of its receive: the rest of that
// receive is not read, what was queued before stays, and the refusal is
// kept for the user once, however often it was made.
bool g_send_fails = false;
bool g_link_down = false;
// Disconnects from inside the send, while ev_remote_text is still working on that connection's
// text. The receiver therefore must not go on using the connection after a failed send. Calls made
// once the link is down are not recorded, so g_lines counts the sends up to and including the
// failed one.
int failing_line(std::int32_t length, TextIn text) {
    if (g_link_down) return 0;
    record_line(length, text);
    if (!g_send_fails) return static_cast<int>(text.size());
    g_link_down = true;
    ev_remote_disconnect(1);
    return -1;
}

TEST_F(RemoteTest, RefusalWhoseSendFailsEndsTheReceive) {
    const std::string long_line = "SLAM: " + std::string(2000, 'x') + "\r\n";
    const std::string refused_line = "Remote text line longer than 1024 characters refused.";
    const std::string refused_command = "Remote command longer than 511 characters refused.";
    const std::string refused_full = "Remote command queue full (1024 commands): command refused.";
    struct Case {
        const char* name;
        bool fails;
        std::size_t queued_before;  // commands already queued
        std::string receive;
        std::vector<std::string> queued;  // after those queued before
        std::size_t sends;
        std::vector<std::string> notes;
    };
    // With a full queue and a failing send, Q1 is refused and the receive ends there, giving one
    // send. When the send succeeds, Q2 is read and refused as well, giving two sends but still one
    // note.
    const Case cases[] = {
        {"over-long line, the send fails", true, 0, "SLAM: A\r\n" + long_line + "SLAM: B\r\n", {"A"}, 1,
         {refused_line}},
        {"over-long line, the send goes", false, 0, "SLAM: A\r\n" + long_line + "SLAM: B\r\n" + long_line,
         {"A", "B"}, 2, {refused_line}},
        {"over-long line without its end, the send fails", true, 0,
         "SLAM: " + std::string(1100, 'y') + "\r\nSLAM: C\r\n", {}, 1, {refused_line}},
        {"command too long, the send fails", true, 0,
         "SLAM: " + std::string(600, 'a') + " SLAM: B\r\nSLAM: C\r\n", {}, 1, {refused_command}},
        {"queue full, the send fails", true, kRemoteQueueMax, "SLAM: Q1\r\nSLAM: Q2\r\n", {}, 1,
         {refused_full}},
        {"queue full, the send goes", false, kRemoteQueueMax, "SLAM: Q1\r\nSLAM: Q2\r\n", {}, 2,
         {refused_full}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote_reset();
        EV_SET_ONLINE(1);
        ev_set_remote_line_sender(failing_line);
        g_lines.clear();
        g_send_fails = c.fails;
        // Has to be cleared for each case, or failing_line would ignore every send after the first
        // failure.
        g_link_down = false;
        for (std::size_t i = 0; i < c.queued_before; ++i) ASSERT_TRUE(ev_queue_remote_command("ECHO", 4));
        ev_remote_text(1, c.receive);
        std::vector<std::string> after = queued();
        // Removes the commands queued beforehand, leaving what this receive added. This relies on
        // the receive not emptying the queue, so no case may contain ABORT.
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(c.queued_before));
        EXPECT_EQ(after, c.queued);
        EXPECT_EQ(g_lines.size(), c.sends);
        std::vector<std::string> notes;
        for (const std::string& n : c.notes) notes.push_back("The instrument service: " + n);
        EXPECT_EQ(ev_take_remote_notes(), notes);
        // Taking the notes also clears them, so the user is not told twice.
        EXPECT_TRUE(ev_take_remote_notes().empty());
        // A dropped connection starts again from nothing.
        ev_set_remote_line_sender(record_line);
        // Makes room after the cases that filled the queue, where "D" would otherwise be refused.
        ev_clear_remote_queue();
        ev_remote_text(1, "SLAM: D\r\n");
        EXPECT_EQ(queued(), std::vector<std::string>{"D"});
    }
    remote_reset();
}

TEST_F(RemoteTest, FullQueueRefusesTheNextCommand) {
    // The numbers run from 0 to 1023, so the newest entry is "ECHO 1023", exactly the nine
    // characters passed as the length.
    for (std::size_t i = 0; i < kRemoteQueueMax; ++i)
        ASSERT_TRUE(ev_queue_remote_command("ECHO " + std::to_string(i), 9));
    ev_remote_text(1, "SLAM: QUIT\r\n");
    // It is the new command that is lost: the size stays the same and the newest entry is still
    // the last ECHO.
    EXPECT_EQ(remote_command_queue().lines.size(), kRemoteQueueMax);
    EXPECT_EQ(queued().back(), "ECHO 1023");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "Remote command queue full (1024 commands): command refused.");
    EXPECT_NE(console.find("command refused."), std::string::npos);

    std::array<char, 16> buffer{};
    StatusCode status = -1;
    // Reading one command brings the queue down to 1023, so the same QUIT now fits.
    EV_NEXT_REMOTE_COMMAND(status, TextOut(buffer.data(), buffer.size()));
    ev_remote_text(1, "SLAM: QUIT\r\n");
    EXPECT_EQ(queued().back(), "QUIT");
}

// Queueing directly cuts a long text to 511 characters, unlike received text, which is refused.
// The character after them stays NUL. The length argument decides how much is taken, so "abc" with
// 2 is stored as "ab".
TEST_F(RemoteTest, QueueCellsHoldAtMost511Characters) {
    const std::string long_text(600, 'z');
    ev_queue_remote_command(long_text, 600);
    ev_queue_remote_command("abc", 2);
    ASSERT_EQ(remote_command_queue().lines.size(), 2u);
    EXPECT_EQ(remote_command_queue().lines[0].length, 511);
    EXPECT_EQ(remote_command_queue().lines[0].cell[511], '\0');
    EXPECT_EQ(queued()[1], "ab");
}

}  // namespace
}  // namespace drav
