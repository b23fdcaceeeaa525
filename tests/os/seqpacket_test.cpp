// Message sockets of the companion links: message boundaries, bounded waits,
// the peer check, and one exchange as the program runs it, against the fake
// companion program in its radial-integration roles.
#include "os/seqpacket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "os/oserror.h"
#include "peer/companion_peer.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::TempDir;
using namespace testing::peer;

// Tests message sockets from single calls up to a whole exchange. Each test has its own socket
// path in a scratch directory, and the socket layer is reset before and after, since the peer user
// set in one test would otherwise carry over. The first tests hold both ends in one thread;
// os_seqpacket_exchange then runs against a CompanionPeer that plays scripted steps. The last two
// check the fake itself, so that its log lines can be relied on as evidence.
class SeqpacketTest : public ::testing::Test {
protected:
    SeqpacketTest() {
        os_socket_reset();
        // The constructor can use only the non-fatal check, because the ASSERT macros return from
        // the function, which a constructor does not allow.
        EXPECT_EQ(os_parse_service_address("unix:" + path, address), 0);
    }
    ~SeqpacketTest() override { os_socket_reset(); }

    // A raw peer connected to path, or -1.
    int raw_connect() const {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The structure was zeroed, so the path is followed by a zero byte; it has to be shorter
        // than sun_path.
        std::memcpy(a.sun_path, path.data(), path.size());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Members are set up in this order, and path is built from dir, so dir has to stay first.
    TempDir dir;
    std::string path = dir / "channel";
    ServiceAddress address;
};

TEST_F(SeqpacketTest, MessagesKeepTheirBoundaries) {
    SocketHandle listener = kNoSocket;
    ASSERT_EQ(os_seqpacket_listen(address, listener), 0);
    SocketHandle client = kNoSocket;
    // The kernel queues the connection, so connect returns before accept is called and one thread
    // can do both.
    ASSERT_EQ(os_seqpacket_connect(address, client), 0);
    SocketHandle server = kNoSocket;
    ASSERT_EQ(os_seqpacket_accept(listener, 1000, server), 0);

    // 288 bytes fill the receive buffer exactly and must still pass; 300 are 12 too many.
    const std::string first(288, 'a');
    const std::string second = "short";
    const std::string third(300, 'c');
    ASSERT_EQ(os_seqpacket_send(client, first, 1000), 0);
    ASSERT_EQ(os_seqpacket_send(client, second, 1000), 0);
    ASSERT_EQ(os_seqpacket_send(client, third, 1000), 0);

    std::array<char, 288> buffer{};
    std::size_t n = 0;
    StatusCode status = 0;
    EXPECT_EQ(os_seqpacket_receive(server, buffer, 1000, n, status), MessageReceive::kMessage);
    EXPECT_EQ(std::string(buffer.data(), n), first);
    EXPECT_EQ(os_seqpacket_receive(server, buffer, 1000, n, status), MessageReceive::kMessage);
    EXPECT_EQ(std::string(buffer.data(), n), second);
    EXPECT_EQ(os_seqpacket_receive(server, buffer, 1000, n, status), MessageReceive::kTooLong);
    // The timeout shows that the excess of the long message was thrown away: otherwise its last 12
    // bytes would arrive here as a message.
    EXPECT_EQ(os_seqpacket_receive(server, buffer, 20, n, status), MessageReceive::kTimeout);

    os_socket_close(client);
    EXPECT_EQ(os_seqpacket_receive(server, buffer, 1000, n, status), MessageReceive::kEnd);
    EXPECT_EQ(os_seqpacket_send(server, "x", 1000), kWinBrokenPipe);
    os_socket_close(server);
    // Takes the listener's address too, because the socket file must go as well, as the next check
    // shows.
    os_seqpacket_unlisten(listener, address);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SeqpacketTest, OnlyUnixAddressesAndOurPeers) {
    ServiceAddress tcp;
    ASSERT_EQ(os_parse_service_address("tcp:5000", tcp), 0);
    // 7 stands for an old handle; a failed call must set it to kNoSocket so that the caller cannot
    // use it by mistake.
    SocketHandle s = 7;
    EXPECT_EQ(os_seqpacket_listen(tcp, s), kWinInvalidParameter);
    EXPECT_EQ(os_seqpacket_connect(tcp, s), kWinInvalidParameter);
    EXPECT_EQ(s, kNoSocket);
    // Nothing listens yet and the socket file does not exist, which gives the file error.
    EXPECT_EQ(os_seqpacket_connect(address, s), kWinFileNotFound);

    // A peer of another user is closed and the wait goes on to its end.
    SocketHandle listener = kNoSocket;
    ASSERT_EQ(os_seqpacket_listen(address, listener), 0);
    // The test cannot connect as another user, so it shifts the expected user and its own
    // connection becomes the foreign one.
    os_socket_set_peer_uid(::getuid() + 1);
    const int raw = raw_connect();
    ASSERT_GE(raw, 0);
    EXPECT_EQ(os_seqpacket_accept(listener, 100, s), kWinSemTimeout);
    EXPECT_EQ(s, kNoSocket);
    char c = 0;
    // A result of 0 means the other end has closed; an open but silent connection would give -1
    // here.
    EXPECT_EQ(::recv(raw, &c, 1, MSG_DONTWAIT), 0);  // closed by the server
    ::close(raw);
    // ... and the client side refuses a server of another user.
    EXPECT_EQ(os_seqpacket_connect(address, s), kWinAccessDenied);
    os_seqpacket_unlisten(listener, address);
}

// A request of the radial-integration link, written as the link does.
std::string rad_request(std::int32_t code, std::vector<float> reals, std::int32_t extra,
                        const std::string& text) {
    // Fixed layout: the code at byte 0, up to six reals from byte 4, extra at byte 28 and the text
    // from byte 32. A seventh real would land on extra. The text gets its closing zero only from
    // the zero filling of the message, so a text that fills the field has none.
    std::string m(kRadSize, '\0');
    put_i32(m, 0, code);
    for (std::size_t i = 0; i < reals.size(); ++i) put_f32(m, 4 + 4 * i, reals[i]);
    put_i32(m, 28, extra);
    text.copy(m.data() + 32, text.size());
    return m;
}

TEST_F(SeqpacketTest, OneExchangeAndItsOutcomes) {
    const ExchangeLimits limits{300, 300, 300};
    struct Row {
        const char* name;
        Step::Kind kind;
        ExchangeOutcome outcome;
    };
    // A reply of the wrong length and a close without a reply both count as a bad reply; only
    // silence until the limit counts as no reply.
    const std::array<Row, 5> rows = {{
        {"reply", Step::kReply, ExchangeOutcome::kReplied},
        {"short", Step::kShort, ExchangeOutcome::kBadReply},
        {"long", Step::kLong, ExchangeOutcome::kBadReply},
        {"none", Step::kNone, ExchangeOutcome::kNoReply},
        {"close", Step::kClose, ExchangeOutcome::kBadReply},
    }};
    const std::string request = rad_request(4, {1.5F, -2.0F}, 3, "");
    for (const Row& row : rows) {
        Step step;
        step.kind = row.kind;
        step.code = 7;
        CompanionPeer peer(Role::kRadial, path, {step}, 2000);
        peer.start();
        std::array<char, kRadSize> reply{};
        EXPECT_EQ(os_seqpacket_exchange(address, request, reply, limits), row.outcome) << row.name;
        // The log is read after the join, when the peer has finished. It is the same for each row,
        // because the rows differ only in the reply.
        peer.join();
        EXPECT_EQ(peer.log(), std::vector<std::string>{"RAD 4 a1=1.5 a2=-2 extra=3"}) << row.name;
        if (row.kind == Step::kReply) {
            EXPECT_EQ(reply[0], 7);
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << row.name;
    }
    std::array<char, kRadSize> reply{};
    // The last peer has removed its socket file, so the same request now finds nobody.
    EXPECT_EQ(os_seqpacket_exchange(address, request, reply, limits), ExchangeOutcome::kNoPeer);
}

TEST_F(SeqpacketTest, TheFakePeerFindsFaultsInRadialRequests) {
    // The third real is the stray one: the expected line lists only a1 and a2 for code 6.
    std::string stray_real = rad_request(6, {1.0F, 2.0F, 3.0F}, 0, "");
    std::string unterminated = rad_request(3, {}, 0, std::string(256, 'x'));
    std::string after_nul = rad_request(9, {1, 2, 3, 4, 5}, 0, "bg_1_001 & 001");
    // The text has 14 characters, so byte 20 of the field lies behind the closing zero, where only
    // zeros are allowed.
    after_nul[32 + 20] = 'z';
    const std::vector<std::pair<std::string, std::string>> rows = {
        {rad_request(3, {}, 0, "/data/result.txt"), "RAD 3 text=/data/result.txt"},
        {rad_request(8, {1, 40, 30, 25.5F, 256, 255}, 512, ""),
         "RAD 8 a1=1 a2=40 a3=30 a4=25.5 a5=256 a6=255 extra=512"},
        {stray_real, "BAD RAD 6 a1=1 a2=2: unused reals not 0"},
        {rad_request(5, {}, 1, ""), "BAD RAD 5: unused extra not 0"},
        {unterminated, "BAD RAD 3: text not NUL-terminated with zeros after it"},
        {after_nul, "BAD RAD 9 a1=1 a2=2 a3=3 a4=4 a5=5: text not NUL-terminated with zeros after it"},
        {rad_request(1, {1, 2, 3, 4, 5, std::numeric_limits<float>::infinity()}, 0, ""),
         "BAD RAD 1 a1=1 a2=2 a3=3 a4=4 a5=5 a6=inf: not a finite real"},
        {rad_request(2, {}, 0, ""), "BAD radial request code 2"},
        {std::string(100, '\0'), "BAD radial request of 100 bytes"},
    };
    for (const auto& [message, line] : rows) EXPECT_EQ(check_rad_request(message), line);
}

TEST_F(SeqpacketTest, TheFakePeerServesNoticesAndChecksTheAnswers) {
    Step n18;
    n18.notice = notice_18(1.5F, -2.0F, 10.0F, 12);
    Step n20;
    n20.notice = notice_20("job", "title", "sample", 4);
    CompanionPeer peer(Role::kNotice, path, {n18, n20}, 3000);
    peer.start();

    std::vector<std::string> received;
    // The first answer is all zeros, as the fake wants it; the second is filled with ones and must
    // be logged as a fault. Each notice takes a connection of its own, in the order of the steps.
    for (const std::string& answer : {std::string(kRadSize, '\0'), std::string(kRadSize, '\1')}) {
        SocketHandle s = kNoSocket;
        ASSERT_EQ(os_seqpacket_connect(address, s), 0);
        std::array<char, kRadSize> buffer{};
        std::size_t n = 0;
        StatusCode status = 0;
        EXPECT_EQ(os_seqpacket_receive(s, buffer, 2000, n, status), MessageReceive::kMessage);
        received.emplace_back(buffer.data(), n);
        EXPECT_EQ(os_seqpacket_send(s, answer, 1000), 0);
        std::size_t ignored = 0;
        // Waits for the fake to close first, so this end does not go away while the answer is
        // still being read.
        os_seqpacket_receive(s, buffer, 2000, ignored, status);  // the fake closes
        os_socket_close(s);
    }
    peer.join();
    EXPECT_EQ(peer.log(), (std::vector<std::string>{"ANSWER", "BAD notice answer not all 0"}));
    ASSERT_EQ(received.size(), 2U);
    EXPECT_EQ(get_i32(received[0], 0), 18);
    // Byte 12 is the third real, counted as in rad_request: 4 + 4 * 2.
    EXPECT_EQ(get_f32(received[0], 12), 10.0F);
    EXPECT_EQ(get_i32(received[0], 28), 12);
    EXPECT_EQ(std::string(received[1].data() + 112), "title");
    EXPECT_EQ(std::string(received[1].data() + 192), "sample");
}

}  // namespace
}  // namespace drav
