// The program's sources of the command reader on the test screen.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "shell/grammar.h"
#include "shell/net_link.h"
#include "shell/slam.h"
#include "shell/slam_adapter.h"
#include "thread_use.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/operator_fixture.h"

namespace drav::test {
namespace {

using testing_support::OperatorTest;

class SlamAdapterTest : public OperatorTest {
protected:
    void SetUp() override {
        OperatorTest::SetUp();
        slam_reset();
        slam_set_sources(&program_slam_sources());
        SLAM_SET_PROMPT("DRAV>");
        StatusCode status = 0;
        WIN_SELECT(kWinCommandLine, status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        slam_reset();
        OperatorTest::TearDown();
    }
    int next() {
        FixedText<256> item;
        return SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                 item.span(), status);
    }
    int kind = 0;
    StatusCode status = 0;
};

// A command longer than the command line's window is typed whole (the
// line scrolls); one typed past the end of the line's field is refused with
// a message that says so, never run cut; the next command typed runs.
TEST_F(SlamAdapterTest, ACommandTypedPastTheFieldIsRefused) {
    set_command_mode(true);
    host.type("ECHO" + std::string(150, ' ') + "wide");
    host.key(kVkReturn, 13);
    EXPECT_EQ(next(), 75);  // ECHO
    FixedText<80> item;
    float number = 0.0F;
    EXPECT_EQ(SLAM_GET_ITEM("$1", item.span(), number), 1);
    EXPECT_EQ(item.str(), "wide");
    std::string words;
    for (int k = 0; k < 60; ++k) words += " abcdefghi";
    host.type("ECHO" + words);
    host.key(kVkReturn, 13);
    host.type("REDRAW");
    host.key(kVkReturn, 13);
    EXPECT_EQ(next(), 71);  // REDRAW: the long line ran nothing
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(log_lines.empty());
    const std::string& report = log_lines.back();
    EXPECT_EQ(report.rfind("!!Command longer than ", 0), 0U) << report;
    const std::string end = " characters refused";
    EXPECT_EQ(report.substr(report.size() - end.size()), end) << report;
}

// A remote command that comes while a line is being typed runs first; the
// line is not run cut: what was typed stays whole for the next read, and
// the keys typed after it join it.
TEST_F(SlamAdapterTest, ARemoteCommandWhileALineIsTypedLeavesTheLineWhole) {
    set_command_mode(true);
    EV_SET_ONLINE(1);
    host.type("ECHO ab");
    host.remote("SLAM: REDRAW\r\n", 1, 1000);
    host.type("c", 2000);
    host.key(kVkReturn, 13, 3000);
    EXPECT_EQ(next(), 71);  // REDRAW, the remote command
    ev_flush_between_commands(TypedAhead::give_back);  // as the command loop does
    EXPECT_EQ(next(), 75);  // ECHO
    FixedText<80> item;
    float number = 0.0F;
    EXPECT_EQ(SLAM_GET_ITEM("$1", item.span(), number), 1);
    EXPECT_EQ(item.str(), "abc");
}

// Standard input over and no window: the program online waits for the
// remote link, a queued line or a break.  It sleeps until one of them
// comes, however it comes (another thread, a signal, the link's socket);
// a link whose service closed its side does not keep it awake.
TEST(ProgramWaitForInput, SleepsUntilSomethingArrives) {
    const struct {
        const char* name;
        std::function<void(int peer)> arrive;  // on another thread, 300 ms into the wait
        int result;
    } cases[] = {
        {"a line queued by another thread", [](int) { SLAM_QUEUE_LINE("ECHO queued"); }, 0},
        {"Ctrl+C at the terminal", [](int) { ::kill(::getpid(), SIGINT); }, 3},
        {"a command on the remote link", [](int peer) { (void)!::write(peer, "SLAM: ECHO remote\n", 18); }, 0},
        {"the service closes the link, then a line is queued",
         [](int peer) {
             ::shutdown(peer, SHUT_WR);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             SLAM_QUEUE_LINE("ECHO queued");
         },
         0},
    };
    for (const auto& c : cases) {
        ui_input_reset();
        slam_reset();
        net_reset();
        BRK_INSTALL_HANDLER();
        EV_SET_ONLINE(1);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        net_link().control = pair[0];
        net_link().control_open_for_reading = true;
        net_watch_sockets();
        std::thread later([&c, peer = pair[1]] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            c.arrive(peer);
        });
        const ThreadUse before = ThreadUse::now();
        const int result = program_slam_sources().wait_for_input();
        const ThreadUse after = ThreadUse::now();
        later.join();
        EXPECT_EQ(result, c.result) << c.name;
        // Polling every millisecond took about 300.
        EXPECT_LT(after.switches - before.switches, 30) << c.name;
        EXPECT_LT(after.cpu_ms - before.cpu_ms, 100.0) << c.name;
        net_reset();
        ::close(pair[1]);
    }
    ui_input_reset();
    slam_reset();
}

}  // namespace
}  // namespace drav::test
