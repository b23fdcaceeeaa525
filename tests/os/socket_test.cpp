// Stream sockets to local services: addresses, connecting with the peer
// check, sending, receiving without waiting.
#include "os/socket.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "os/fake_service.h"
#include "os/oserror.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::FakeService;
using testing::TempDir;

// One row of the parse table: a text, the status it must give and the fields it must fill. The
// last three fields count only when the status is 0; on refused rows they are fillers that the
// loop does not compare.
struct AddressCase {
    const char* text;
    StatusCode status;
    ServiceTransport transport;
    const char* path;
    int port;
};

TEST(ServiceAddressTest, ReadByTheTable) {
    // Gives a path of 201 characters, past the 107 that FaultsInWords names as the limit. It has
    // to be a named string because its row keeps only the c_str() pointer, which would dangle if
    // taken from a temporary.
    const std::string long_path = "unix:/" + std::string(200, 'a');
    const AddressCase cases[] = {
        {"unix:/run/drav.sock", 0, ServiceTransport::kUnix, "/run/drav.sock", 0},
        {"  tcp:5000  ", 0, ServiceTransport::kTcp, "", 5000},
        {"tcp:1", 0, ServiceTransport::kTcp, "", 1},
        {"tcp:65535", 0, ServiceTransport::kTcp, "", 65535},
        {"tcp:0", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"tcp:65536", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"tcp:123456", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"tcp:50a", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"tcp:-1", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"tcp:", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"unix:", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {long_path.c_str(), kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"udp:53", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"192.168.0.1:80", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
        {"", kWinInvalidParameter, ServiceTransport::kTcp, "", 0},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        ServiceAddress a;
        ASSERT_EQ(os_parse_service_address(c.text, a), c.status);
        // After a refusal nothing is claimed about what the parser leaves in the address.
        if (c.status != 0) continue;
        EXPECT_EQ(a.transport, c.transport);
        EXPECT_EQ(a.path, c.path);
        EXPECT_EQ(a.port, c.port);
    }
}

// What a setting that names no usable address is told: the reason in
// words; a socket path that is not there yet is an address (the service
// makes it when it starts), one that is there as another file is not.
TEST(ServiceAddressTest, FaultsInWords) {
    TempDir dir;
    dir.write("plain", "x");
    dir.mkdir("folder");
    // Puts a real socket at "svc", so that the same check that refuses the plain file and the
    // folder has one existing path to accept.
    FakeService listening = FakeService::unix_socket(dir / "svc");
    const std::string long_path = "unix:/" + std::string(200, 'a');
    const struct {
        std::string text;
        // With true, only the unix form passes: "tcp:5000" then gets a fault, though a TCP port is
        // accepted with false.
        bool unix_only;
        // The whole text expected, compared exactly; empty means the address is usable.
        std::string fault;
    } cases[] = {
        {"foo:bar", false, "neither \"unix:/path\" nor \"tcp:port\""},
        {"", false, "neither \"unix:/path\" nor \"tcp:port\""},
        {"tcp:abc", false, "the port is no number"},
        {"tcp:", false, "the port is no number"},
        {"tcp:-1", false, "the port is no number"},
        {"tcp:99999", false, "port 99999 is outside 1-65535"},
        {"tcp:0", false, "port 0 is outside 1-65535"},
        {"tcp:00000000080", false, "port 00000000080 is outside 1-65535"},
        {"unix:", false, "no path after \"unix:\""},
        {long_path, false, "a socket path holds at most 107 characters"},
        {"unix:" + (dir / "plain"), false, dir / "plain" + " is no socket"},
        {"unix:" + (dir / "folder"), false, dir / "folder" + " is no socket"},
        {"unix:" + (dir / "svc"), false, ""},
        {"unix:" + (dir / "not/yet"), false, ""},
        {" tcp:5000 ", false, ""},
        {"tcp:5000", true, "not \"unix:/path\""},
        {"foo:bar", true, "not \"unix:/path\""},
        {"unix:" + (dir / "plain"), true, dir / "plain" + " is no socket"},
        {"unix:/run/x.sock", true, ""},
    };
    for (const auto& c : cases) {
        // Some texts stand in the table twice, once for each flag, so the trace has to name the
        // flag as well.
        SCOPED_TRACE(c.text + (c.unix_only ? " (unix only)" : ""));
        EXPECT_EQ(os_service_address_fault(c.text, c.unix_only), c.fault);
        // The reader takes exactly the texts with no fault in their form.
        ServiceAddress a;
        // The parser takes no unix_only flag, and "is no socket" depends on what is on the disk
        // rather than on the text, so both sorts of row are left out of the comparison.
        if (!c.unix_only && c.fault.find(" is no socket") == std::string::npos) {
            EXPECT_EQ(os_parse_service_address(c.text, a) == 0, c.fault.empty());
        }
    }
}

TEST(ServiceAddressTest, ServicesFileGivesTcpPorts) {
    std::uint16_t port = 0;
    EXPECT_EQ(os_service_port("NoSuchServiceOfOurs", port), kWinFileNotFound);
    EXPECT_EQ(port, 0);
    // Whether ssh is listed depends on the machine's services file; where it is not, the check is
    // skipped instead of failing.
    if (os_service_port("ssh", port) == 0) {
        EXPECT_EQ(port, 22);
    }
}

class SocketTest : public ::testing::Test {
protected:
    // The peer uid set by PeerOfAnotherUserIsRefused is held outside the fixture, so without a
    // reset it could reach the connect of a later test.
    void TearDown() override { os_socket_reset(); }
    TempDir dir;
};

TEST_F(SocketTest, UnixAndTcpCarryBytesBothWays) {
    FakeService services[] = {FakeService::unix_socket(dir / "svc"), FakeService::tcp()};
    for (FakeService& service : services) {
        SCOPED_TRACE(service.address());
        ServiceAddress a;
        ASSERT_EQ(os_parse_service_address(service.address(), a), 0);
        SocketHandle s = kNoSocket;
        // Connect can finish before accept_one is called, because the system queues the connection
        // on the listening socket; one thread can therefore play both sides.
        ASSERT_EQ(os_socket_connect(a, s), 0);
        ASSERT_NE(s, kNoSocket);
        const int c = service.accept_one();
        ASSERT_GE(c, 0);

        // The length is given because the text ends in a NUL byte; without it the view would stop
        // after three bytes.
        EXPECT_EQ(os_socket_send(s, std::string_view("L\r\n\0", 4), 1000), 0);
        EXPECT_EQ(service.read(c, 4), std::string("L\r\n\0", 4));

        std::array<char, 8> buffer{};
        // Starts at a wrong value, so the zero checked below must have been written by the
        // receive.
        std::size_t n = 99;
        StatusCode status = -1;
        EXPECT_EQ(os_socket_receive(s, buffer, n, status), SocketReceive::kNothing);
        EXPECT_EQ(n, 0u);

        service.send(c, "0123456789");
        std::string got;
        // Ten bytes do not fit the buffer of 8, so at least two receives are needed, and a stream
        // may split them anywhere. The 2000 tries with 1 ms sleeps bound the wait at roughly two
        // seconds.
        for (int i = 0; i < 2000 && got.size() < 10; ++i) {
            SocketReceive r = os_socket_receive(s, buffer, n, status);
            if (r == SocketReceive::kData) {
                EXPECT_LE(n, buffer.size());
                got.append(buffer.data(), n);
            } else {
                ::usleep(1000);
            }
        }
        EXPECT_EQ(got, "0123456789");

        service.close_connection(c);
        SocketReceive r = SocketReceive::kNothing;
        // The close may take a moment to arrive, so kNothing is retried; any other result ends the
        // loop and must be kEnd.
        for (int i = 0; i < 2000 && r == SocketReceive::kNothing; ++i) {
            r = os_socket_receive(s, buffer, n, status);
            if (r == SocketReceive::kNothing) ::usleep(1000);
        }
        EXPECT_EQ(r, SocketReceive::kEnd);
        os_socket_close(s);
    }
}

TEST_F(SocketTest, SendToAGonePeerFailsWithoutASignal) {
    FakeService service = FakeService::unix_socket(dir / "svc");
    ServiceAddress a;
    ASSERT_EQ(os_parse_service_address(service.address(), a), 0);
    SocketHandle s = kNoSocket;
    ASSERT_EQ(os_socket_connect(a, s), 0);
    service.close_connection(service.accept_one());
    // By default, writing to a closed stream socket raises SIGPIPE and ends the process, so
    // getting a status back is itself part of the check. On a unix socket the first send already
    // fails; over TCP it could still succeed.
    EXPECT_EQ(os_socket_send(s, "x", 1000), kWinBrokenPipe);
    os_socket_close(s);
    EXPECT_EQ(os_socket_send(kNoSocket, "x", 1000), kWinInvalidHandle);
}

TEST_F(SocketTest, PeerOfAnotherUserIsRefused) {
    FakeService service = FakeService::unix_socket(dir / "svc");
    ServiceAddress a;
    ASSERT_EQ(os_parse_service_address(service.address(), a), 0);
    // The service runs under this test's own user, so its uid plus one cannot match.
    os_socket_set_peer_uid(::getuid() + 1);
    // Any value but kNoSocket will do: the check after the connect then shows that a failure
    // overwrites the handle.
    SocketHandle s = 123;
    EXPECT_EQ(os_socket_connect(a, s), kWinAccessDenied);
    EXPECT_EQ(s, kNoSocket);
    // The refused connection was closed at once.
    const int c = service.accept_one();
    // The system had queued the connection before the peer check turned it down, so it can still
    // be accepted here.
    ASSERT_GE(c, 0);
    EXPECT_TRUE(service.peer_closed(c));
}

TEST_F(SocketTest, NobodyListening) {
    ServiceAddress a;
    SocketHandle s = 123;
    ASSERT_EQ(os_parse_service_address("unix:" + (dir / "missing"), a), 0);
    EXPECT_EQ(os_socket_connect(a, s), kWinFileNotFound);
    EXPECT_EQ(s, kNoSocket);
    // Only the last name was missing above; here the directory is missing too and the status
    // differs, although the system's own connect reports ENOENT for both.
    ASSERT_EQ(os_parse_service_address("unix:" + (dir / "no/such/dir"), a), 0);
    EXPECT_EQ(os_socket_connect(a, s), kWinPathNotFound);

    int port = 0;
    {
        // The inner scope ends the service before the connect, which leaves a valid port number
        // with no listener behind it.
        FakeService closed = FakeService::tcp();
        port = closed.port();
    }
    ASSERT_EQ(os_parse_service_address("tcp:" + std::to_string(port), a), 0);
    EXPECT_EQ(os_socket_connect(a, s), kWinRemoteNotListening);
    EXPECT_EQ(s, kNoSocket);
}

}  // namespace
}  // namespace drav
