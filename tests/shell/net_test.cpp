// The remote-control link: connecting, the greeting, the messages sent, the
// file notice, incoming text through the pump, and the link going down.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "link_fixture.h"
#include "support/test_files.h"

namespace drav::test {
namespace {

TEST_F(ConnectedLinkTest, GreetingThenMessagesOverUnixAndTcp) {
    for (bool unix_socket : {true, false}) {
        SCOPED_TRACE(unix_socket ? "unix" : "tcp");
        reset_all();
        EV_SET_ONLINE(1);
        FakeService s = unix_socket ? FakeService::unix_socket(dir / "svc") : FakeService::tcp();
        connect(s);
        EXPECT_EQ(console, "");
        // The greeting alone on the control connection, nothing on the data one.
        EXPECT_EQ(s.read_now(control), "");
        EXPECT_EQ(s.read_now(data), "");

        EXPECT_EQ(NET_SEND_REAL("SF", 0.5f), 9);
        EXPECT_EQ(s.read(data, 9), "TSF 0.5\r\n");
        EXPECT_EQ(NET_SEND_LINE(5, "Ready"), 7);
        EXPECT_EQ(s.read(control, 7), "Ready\r\n");
        if (unix_socket) ::unlink((dir / "svc").c_str());
    }
}

struct MessageCase {
    const char* name;
    std::function<int()> send;
    bool on_control;
    std::string expected;
};

TEST_F(ConnectedLinkTest, MessageFormsByTheTable) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    const std::string a300(300, 'a');
    const std::string b600(600, 'b');
    const MessageCase cases[] = {
        {"real 0.5", [] { return NET_SEND_REAL("SF", 0.5f); }, false, "TSF 0.5\r\n"},
        {"real, six digits", [] { return NET_SEND_REAL("SJ", 123.45678f); }, false,
         "TSJ 123.457\r\n"},
        {"real, exponent", [] { return NET_SEND_REAL("SG", 1.0e-7f); }, false, "TSG 1e-07\r\n"},
        {"integer", [] { return NET_SEND_INT("SH", -42); }, false, "TSH -42\r\n"},
        {"queue empty", [] { return NET_SEND_INT("SQ", 0); }, false, "TSQ 0\r\n"},
        {"text without trailing blanks", [] { return NET_SEND_TEXT("SA", "My title    "); }, false,
         "TSA My title\r\n"},
        {"empty text", [] { return NET_SEND_TEXT("SM", "    "); }, false, "TSM \r\n"},
        {"text cut at 514", [&] { return NET_SEND_TEXT("SM", b600); }, false,
         "TSM " + std::string(514, 'b') + "\r\n"},
        {"short tag field", [] { return NET_SEND_INT("S", 1); }, false, "TS  1\r\n"},
        {"status line cut at 253", [&] { return NET_SEND_LINE(300, a300); }, true,
         std::string(253, 'a') + "\r\n"},
        {"status line: its length", [] { return NET_SEND_LINE(3, "abcdef"); }, true, "abc\r\n"},
        {"status line: trailing blanks", [] { return NET_SEND_LINE(10, "abc       "); }, true,
         "abc\r\n"},
        {"status line: length beyond the field", [] { return NET_SEND_LINE(99, "xy"); }, true,
         "xy\r\n"},
        {"status line: negative length", [] { return NET_SEND_LINE(-4, "xy"); }, true, "\r\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(), static_cast<int>(c.expected.size()));
        const int on = c.on_control ? control : data;
        const int other = c.on_control ? data : control;
        EXPECT_EQ(s.read(on, c.expected.size()), c.expected);
        EXPECT_EQ(s.read_now(other), "");
    }
}

TEST_F(ConnectedLinkTest, NothingIsSentWhileOffline) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    EV_SET_ONLINE(0);
    EXPECT_EQ(NET_IS_CONNECTED(), 0);
    EXPECT_EQ(NET_SEND_INT("SH", 1), 0);
    EXPECT_EQ(NET_SEND_REAL("SF", 0.5f), 0);
    EXPECT_EQ(NET_SEND_TEXT("SA", "x"), 0);
    EXPECT_EQ(NET_SEND_LINE(1, "x"), 0);
    EXPECT_EQ(s.read_now(control), "");
    EXPECT_EQ(s.read_now(data), "");
    // Back online the link is still up.
    EV_SET_ONLINE(1);
    EXPECT_EQ(NET_SEND_INT("SH", 1), 7);
}

TEST_F(ConnectedLinkTest, FailedControlSendTakesTheLinkDownForGood) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    s.close_connection(control);
    EXPECT_EQ(NET_SEND_LINE(4, "lost"), -1);
    EXPECT_EQ(NET_IS_CONNECTED(), 0);
    EXPECT_EQ(net_link().control, kNoSocket);
    // Every later message is dropped, and nothing connects again.
    EXPECT_EQ(NET_SEND_INT("SH", 1), 0);
    EXPECT_EQ(NET_SEND_TEXT("SA", "x"), 0);
    EXPECT_EQ(NET_SEND_LINE(1, "x"), 0);
    net_connect(1);
    EXPECT_EQ(NET_IS_CONNECTED(), 0);
    EXPECT_TRUE(s.peer_closed(data));
    EXPECT_FALSE(s.connection_waiting());
}

TEST_F(ConnectedLinkTest, FailedDataSendLeavesTheLinkUp) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    s.close_connection(data);
    EXPECT_EQ(NET_SEND_INT("SH", 1), -1);
    EXPECT_EQ(NET_IS_CONNECTED(), 1);
    EXPECT_EQ(NET_SEND_LINE(2, "ok"), 4);
    EXPECT_EQ(s.read(control, 4), "ok\r\n");
}

// A service that accepts the connections and then reads nothing: the sends
// fill what the connection holds, the next one waits the send time-out and
// takes the link down, said once with the service named.
TEST_F(ConnectedLinkTest, ServiceThatStopsReadingTakesTheLinkDownOnce) {
    struct Case {
        const char* connection;
        std::function<int()> send;
    };
    const std::string long_text(600, 'x');
    const Case cases[] = {
        {"control", [&] { return NET_SEND_LINE(static_cast<int>(long_text.size()), long_text); }},
        {"data", [&] { return NET_SEND_TEXT("SA", long_text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        reset_all();
        EV_SET_ONLINE(1);
        FakeService s = FakeService::unix_socket(dir / (std::string("svc_") + c.connection));
        connect(s);
        net_set_send_wait_ms(200);
        ::testing::internal::CaptureStdout();
        int sends = 0;
        while (sends < 100000 && c.send() > 0) ++sends;
        EXPECT_EQ(NET_IS_CONNECTED(), 0);
        EXPECT_EQ(net_link().control, kNoSocket);
        EXPECT_EQ(net_link().data, kNoSocket);
        // Later messages go nowhere and say nothing more.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(NET_SEND_LINE(static_cast<int>(long_text.size()), long_text), 0);
            EXPECT_EQ(NET_SEND_TEXT("SA", long_text), 0);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Instrument service \"PelkService\" at " + s.address() +
                      ": connection down (it took nothing for 200 ms); going on without it\n");
        EXPECT_TRUE(s.peer_closed(control));
    }
}

TEST_F(ConnectedLinkTest, ControlSendToAClosedServiceSaysWhy) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    s.close_connection(control);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(NET_SEND_LINE(4, "lost"), -1);
    EXPECT_EQ(NET_SEND_LINE(4, "more"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Instrument service \"PelkService\" at " + s.address() +
                  ": connection down (it closed the connection); going on without it\n");
}

TEST_F(ConnectedLinkTest, FileNoticeOnceAndOnlyForTheRegisteredId) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    drav::testing::TempDir work;
    drav::testing::CwdGuard cwd(work.path());
    const std::string full = std::filesystem::current_path().string() + "/frame_01.gfrm";

    EXPECT_EQ(NET_SEND_FILE(0), 0);  // nothing registered yet
    NET_REGISTER_FILE(7, "frame_01.gfrm     ");
    EXPECT_EQ(net_link().file_path, full);
    EXPECT_EQ(NET_SEND_FILE(8), 0);
    EXPECT_EQ(s.read_now(data), "");
    const std::string notice = "F " + full + "\r\n";
    EXPECT_EQ(NET_SEND_FILE(7), static_cast<int>(notice.size()));
    EXPECT_EQ(s.read(data, notice.size()), notice);
    EXPECT_EQ(net_link().file_id, -1);
    EXPECT_EQ(NET_SEND_FILE(7), 0);
    EXPECT_EQ(NET_SEND_FILE(-1), 0);
    EXPECT_EQ(s.read_now(data), "");
    EXPECT_EQ(s.read_now(control), "");
}

TEST_F(ConnectedLinkTest, RegisteredPathsAreFullAndBounded) {
    drav::testing::TempDir work;
    drav::testing::CwdGuard cwd(work.path());
    const std::string here = std::filesystem::current_path().string();

    NET_REGISTER_FILE(1, "sub\\..\\a.raw");
    EXPECT_EQ(net_link().file_id, 1);
    EXPECT_EQ(net_link().file_path, here + "/a.raw");

    // A path longer than 259 characters is not registered: the last one stays.
    NET_REGISTER_FILE(2, "/" + std::string(300, 'x'));
    EXPECT_EQ(net_link().file_id, 1);
    const std::string exactly = "/" + std::string(258, 'y');
    NET_REGISTER_FILE(3, exactly);
    EXPECT_EQ(net_link().file_id, 3);
    EXPECT_EQ(net_link().file_path, exactly);
    // Nor is a name that gives no path (an unknown drive) or a blank one.
    NET_REGISTER_FILE(4, "Q:\\x.raw");
    NET_REGISTER_FILE(5, "    ");
    EXPECT_EQ(net_link().file_id, 3);
}

TEST_F(ConnectedLinkTest, RemoteCommandsArriveThroughThePump) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    s.send(control, "SLAM: ECHO hello\r\nSLAM: QUIT\r\n");
    ASSERT_TRUE(pump_until([] { return remote_command_queue().lines.size() == 2; }));
    EXPECT_EQ(remote_command_queue().lines[0].text(), "ECHO hello");
    EXPECT_EQ(remote_command_queue().lines[1].text(), "QUIT");

    // The service closing its side ends the reading; the link goes down at
    // the next failed send.
    s.close_connection(control);
    ASSERT_TRUE(pump_until([] { return !net_link().control_open_for_reading; }));
    EXPECT_EQ(remote_command_queue().lines.size(), 2u);
    EXPECT_EQ(NET_SEND_LINE(1, "x"), -1);
    EXPECT_EQ(NET_IS_CONNECTED(), 0);
}

// Services that misbehave on the control connection: no crash and no hold.
// The refusal told to such a service fails, which takes the link down in
// the middle of the receive it refuses; the closed connection is read no
// further, what was queued before stays, and the refusal and the link's end
// are kept for the user.
// What a hostile service sends is refused or dropped, each kind said once
// for the user with the service named; the refusals of the protocol are
// told to the service as well.
TEST_F(ConnectedLinkTest, HostileServicesAreRefusedAndDropped) {
    const std::string refused_line = "Remote text line longer than 1024 characters refused.";
    const std::string refused_full = "Remote command queue full (1024 commands): command refused.";
    const std::string no_command = "Remote text line that is no command ignored.";
    const std::string nul = "Remote text with NUL characters: they are dropped.";
    std::string flood;
    for (int i = 0; i < 1400; ++i) flood += "SLAM: ECHO " + std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        std::string sent;
        bool closes;                  // the service closes after sending
        bool down;                    // the link goes down (a refusal told to it fails)
        std::size_t queued;           // commands kept in the queue
        std::string last;             // the last of them
        std::vector<std::string> notes;
    };
    const std::string closed = "connection down (it closed the connection); going on without it";
    std::string garbage;
    for (int i = 0; i < 3; ++i) garbage += "GARBAGE " + std::to_string(i) + "\r\n\r\n";
    const Case cases[] = {
        {"one over-long line, then closed",
         "SLAM: A\r\nSLAM: " + std::string(2000, 'x') + "\r\nSLAM: B\r\n", true, true, 1, "A",
         {refused_line, closed}},
        {"a flood, then closed", flood, true, true, kRemoteQueueMax, "ECHO 1023",
         {refused_full, closed}},
        {"a flood that never reads", flood, false, true, kRemoteQueueMax, "ECHO 1023",
         {refused_full,
          "connection down (it took nothing for 200 ms); going on without it"}},
        {"lines that are no command and NUL bytes",
         garbage + "SLAM: A\r\n" + std::string("SLAM: B\0\0\r\n\0", 12) + garbage + "SLAM: C\r\n", false,
         false, 3, "C", {no_command, nul}},
        {"over-long lines, more than once",
         "SLAM: " + std::string(2000, 'x') + "\r\nSLAM: A\r\n" + std::string(3000, 'y') + "\r\nSLAM: B\r\n",
         false, false, 2, "B", {refused_line}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        EV_SET_ONLINE(1);
        FakeService s = FakeService::unix_socket(dir / ("svc" + std::to_string(n++)));
        connect(s);
        net_set_send_wait_ms(200);
        // Little room for what is sent to the service, so that one that
        // never reads is found out after a few refusals.
        const int room = 4096;
        ASSERT_EQ(::setsockopt(net_link().control, SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
        ::testing::internal::CaptureStdout();
        s.send(control, c.sent);
        if (c.closes) s.close_connection(control);
        if (c.down) {
            EXPECT_TRUE(pump_until([] { return net_link().control == kNoSocket; }));
        } else {
            EXPECT_TRUE(pump_until([&c] { return remote_command_queue().lines.size() == c.queued; }));
            for (int i = 0; i < 20; ++i) EV_PUMP_MESSAGES();
        }
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(NET_IS_CONNECTED(), c.down ? 0 : 1);
        ASSERT_EQ(remote_command_queue().lines.size(), c.queued);
        EXPECT_EQ(remote_command_queue().lines.back().text(), c.last);
        // The refusals and the link's own note name the service one way:
        // its type and its address.
        std::vector<std::string> notes = c.notes;
        for (std::string& note : notes) note = "Instrument service \"PelkService\" at " + s.address() + ": " + note;
        EXPECT_EQ(ev_take_remote_notes(), notes);
        // Nothing more is read, and pumping goes on without the service.
        for (int i = 0; i < 10; ++i) EV_PUMP_MESSAGES();
        EXPECT_EQ(remote_command_queue().lines.size(), c.queued);
        EXPECT_TRUE(ev_take_remote_notes().empty());
    }
}

TEST_F(ConnectedLinkTest, DataConnectionTextIsNotACommand) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    connect(s);
    s.send(data, "SLAM: QUIT\r\n");
    for (int i = 0; i < 50; ++i) EV_PUMP_MESSAGES();
    EXPECT_TRUE(remote_command_queue().lines.empty());
}

TEST_F(LinkTest, NoServiceLeavesTheLinkOff) {
    // Without traces asked for, nothing is written to the console.
    DBG_SET_LEVEL(0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(net_connect(1), kWinFileNotFound);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    net_reset();
    DBG_SET_LEVEL(1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(net_connect(1), kWinFileNotFound);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "GetTypeByName for \"PelkService\" failed: 2\n");
    EXPECT_EQ(NET_IS_CONNECTED(), 0);
    EXPECT_EQ(NET_SEND_LINE(1, "x"), 0);
    EXPECT_EQ(NET_SEND_INT("SH", 1), 0);
    // Only the first call tries.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(net_connect(1), kWinFileNotFound);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A service that cannot be reached: a console trace, and for one whose
// address is configured a note with the address and the cause, which the
// command loop says at start; an address that is none is said at start by
// its setting (net_address_setting_fault) instead.
TEST_F(LinkTest, ServiceThatCannotBeReached) {
    struct Case {
        const char* name;
        std::string address;
        StatusCode status;
        std::string output;
        std::vector<std::string> notes;
    };
    const std::string failed = "Failed to open connection to name \"localhost\" type \"PelkService\"\n";
    const std::string head = "Instrument service \"PelkService\": ";
    const std::string tail = "; the program goes on without it";
    dir.write("plain", "not a socket\n");
    const Case cases[] = {
        {"malformed address", "tcp:http", kWinInvalidParameter,
         "GetTypeByName for \"PelkService\" failed: 87\n", {}},
        {"nobody listening", "unix:" + (dir / "none"), kWinRemoteNotListening, failed + head +
         "nothing listens at unix:" + (dir / "none") + tail + "\n",
         {head + "nothing listens at unix:" + (dir / "none") + tail}},
        {"no port listening", "tcp:1", kWinRemoteNotListening,
         failed + head + "nothing listens at tcp:1" + tail + "\n", {head + "nothing listens at tcp:1" + tail}},
        {"a file that is no socket", "unix:" + (dir / "plain"), kWinRemoteNotListening, failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net_reset();
        ui_input_reset();
        env.set("DRAV_INSTRUMENT_SERVICE", c.address);  // the shell form of the name
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(net_connect(1), c.status);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(NET_IS_CONNECTED(), 0);
        EXPECT_EQ(ev_take_remote_notes(), c.notes);
    }
}

// The start-up text of an address setting that names no address: the
// setting, its value (a long one by its two ends) and why.
TEST_F(LinkTest, AnAddressSettingThatNamesNoAddressIsSaidWithItsValue) {
    const std::string tail = "): the program goes on without it";
    const std::string long_value = "unix:/" + std::string(120, 'a') + "/end";
    const struct {
        std::string value;  // "" unset
        bool unix_only;
        std::string said;
    } cases[] = {
        {"", false, ""},
        {"tcp:4000", false, ""},
        {"tcp:99999", false,
         "DRAV$AUDIT_SERVICE \"tcp:99999\" is no service address (port 99999 is outside 1-65535" + tail},
        {"tcp:4000", true, "DRAV$AUDIT_SERVICE \"tcp:4000\" is no service address (not \"unix:/path\"" + tail},
        {long_value, false,
         "DRAV$AUDIT_SERVICE \"" + long_value.substr(0, 39) + "..." + long_value.substr(long_value.size() - 38) +
             "\" is no service address (a socket path holds at most 107 characters" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.value.empty())
            env.unset("DRAV_AUDIT_SERVICE");
        else
            env.set("DRAV_AUDIT_SERVICE", c.value);
        EXPECT_EQ(net_address_setting_fault(kAuditServiceLogical, c.unix_only), c.said);
    }
}

TEST_F(LinkTest, PeerOfAnotherUserIsRefused) {
    FakeService s = FakeService::unix_socket(dir / "svc");
    env.set("DRAV$INSTRUMENT_SERVICE", s.address());
    os_socket_set_peer_uid(::getuid() + 1);
    ::testing::internal::CaptureStdout();
    EXPECT_NE(net_connect(1), 0);
    const std::string said = "Instrument service \"PelkService\": what answers at " + s.address() +
                             " is not this user's service or refuses access; the program goes on without it";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Failed to open connection to name \"localhost\" type \"PelkService\"\n" + said + "\n");
    EXPECT_EQ(ev_take_remote_notes(), std::vector<std::string>{said});
    EXPECT_EQ(NET_IS_CONNECTED(), 0);
    const int c = s.accept_one();
    ASSERT_GE(c, 0);
    EXPECT_TRUE(s.peer_closed(c));
    EXPECT_EQ(s.read_now(c), "");  // not even the greeting
}

TEST_F(LinkTest, OpenSocketOnlyOnTheLoopbackHost) {
    FakeService s = FakeService::tcp();
    env.set("DRAV$INSTRUMENT_SERVICE", s.address());
    std::int32_t protocol = -1;
    EXPECT_EQ(net_open_socket("example.com", "PelkService", 0, protocol), kNoSocket);
    EXPECT_EQ(net_open_socket("10.0.0.1", "PelkService", 0, protocol), kNoSocket);
    EXPECT_FALSE(s.connection_waiting());
    const SocketHandle h = net_open_socket("localhost", "PelkService     ", 0, protocol);
    ASSERT_NE(h, kNoSocket);
    EXPECT_EQ(protocol, kProtocolTcp);
    os_socket_close(h);
}

}  // namespace
}  // namespace drav::test
