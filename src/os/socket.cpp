/*
 * Turns address texts and service names into addresses, connects to them, and moves bytes over the
 * resulting stream. The usual path is parse or port lookup, connect, send and receive, then close.
 * A connection is handed out only after its peer has been checked, and a failed connect closes its
 * own descriptor. Two things outlast a call: the expected peer user id, held in an atomic, and the
 * table of service ports, guarded by a mutex.
 */
#include "os/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "os/oserror.h"
#include "os/socket_wait.h"

namespace drav {

namespace {

// The peer user id a test set (kNoPeerUid: the program's own).  Atomic: the
// listener thread of the companion links reads it too.
constexpr std::int64_t kNoPeerUid = -1;
// Wider than a user id so that -1 can mean "not set": even the largest 32-bit id, 4294967295,
// stays distinct from it.
std::atomic<std::int64_t> g_peer_uid{kNoPeerUid};

// The result is a view into the caller's text, so it lives no longer than that text. Other white
// space, such as a newline, is kept.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// This counts the closing NUL, so the longest usable path is one character shorter.
constexpr std::size_t kUnixPathRoom = sizeof(sockaddr_un{}.sun_path);

// A status made from errno is worked out as the argument, before close runs and can change errno.
StatusCode close_with(int fd, StatusCode status) {
    ::close(fd);
    return status;
}

// The peer of a connected socket must be ours.
StatusCode check_peer(int fd, const ServiceAddress& address) {
    if (address.transport == ServiceTransport::kUnix) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
            return os_last_error(OsOp::Socket, "");
        // Compared with the expected id, not directly with getuid, so the override in g_peer_uid
        // applies here as well.
        return cred.uid == os_socket_expected_peer_uid() ? 0 : kWinAccessDenied;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return os_last_error(OsOp::Socket, "");
    if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return kWinAccessDenied;
    return 0;
}

}  // namespace

namespace {

// Read an address text; on failure why (when given) receives the reason.
StatusCode parse_address(std::string_view text, ServiceAddress& out, std::string* why) {
    // Gives each refusal the same status and stores its words only when the caller asked for them.
    // out stays untouched on this way.
    const auto refuse = [why](std::string words) {
        if (why != nullptr) *why = std::move(words);
        return kWinInvalidParameter;
    };
    text = trim_blanks(text);
    constexpr std::string_view kUnix = "unix:";
    constexpr std::string_view kTcp = "tcp:";
    // substr stops at the end of a shorter text, so "un" is compared as it is and needs no length
    // test.
    if (text.substr(0, kUnix.size()) == kUnix) {
        std::string_view path = text.substr(kUnix.size());
        if (path.empty()) return refuse("no path after \"unix:\"");
        if (path.size() >= kUnixPathRoom)
            return refuse("a socket path holds at most " + std::to_string(kUnixPathRoom - 1) + " characters");
        // The system reads a socket path up to its first NUL, so the text after it would be
        // dropped and another file named.
        if (path.find('\0') != std::string_view::npos) return refuse("a NUL in the path");
        out = ServiceAddress{ServiceTransport::kUnix, std::string(path), 0};
        return 0;
    }
    if (text.substr(0, kTcp.size()) == kTcp) {
        std::string_view digits = text.substr(kTcp.size());
        // Signs and inner blanks are refused as well: "tcp:+80" and "tcp: 80" both fail here.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return refuse("the port is no number");
        std::uint32_t port = 0;
        // Six digits at most are read, so the sum stays below 1000000 and cannot overflow. More
        // than five digits are refused by length, whatever their value: "00080" gives 80, but
        // "000080" is out.
        for (char c : digits.substr(0, 6)) port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (digits.size() > 5 || port < 1 || port > 65535)
            return refuse("port " + std::string(digits) + " is outside 1-65535");
        out = ServiceAddress{ServiceTransport::kTcp, {}, static_cast<std::uint16_t>(port)};
        return 0;
    }
    return refuse("neither \"unix:/path\" nor \"tcp:port\"");
}

}  // namespace

StatusCode os_parse_service_address(std::string_view text, ServiceAddress& out) {
    return parse_address(text, out, nullptr);
}

std::string os_service_address_fault(std::string_view text, bool unix_only) {
    // The blanks are trimmed here as in parse_address, so both judge the same text.
    if (unix_only && trim_blanks(text).substr(0, 5) != "unix:") return "not \"unix:/path\"";
    ServiceAddress address;
    std::string why;
    if (parse_address(text, address, &why) != 0) return why;
    if (address.transport == ServiceTransport::kTcp) return {};
    // The service makes its socket when it starts: a path that is not there
    // yet may still be one; one that is there as anything else is not.
    struct stat st {};
    // A failing stat is no fault, whatever its cause. stat follows links, so a link to a socket is
    // accepted.
    if (::stat(address.path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return address.path + " is no socket";
    return {};
}

namespace {

StatusCode look_up_service_port(const std::string& name, std::uint16_t& port) {
    servent entry{};
    servent* found = nullptr;
    std::array<char, 4096> buffer{};
    // A lookup that fails and a name without an entry give the same status; the caller cannot tell
    // them apart.
    if (::getservbyname_r(name.c_str(), "tcp", &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return kWinFileNotFound;
    // s_port is in network byte order: port 80 is stored as the bytes 0 and 80, and ntohs makes it
    // 80 on any machine.
    const std::uint16_t p = ntohs(static_cast<std::uint16_t>(found->s_port));
    if (p == 0) return kWinFileNotFound;
    port = p;
    return 0;
}

}  // namespace

StatusCode os_service_port(std::string_view service_name, std::uint16_t& port) {
    const std::string name(service_name);
    // A NUL would end the name early in the C lookup and could find the port of a shorter name.
    if (name.empty() || name.find('\0') != std::string::npos) return kWinFileNotFound;
    // The services database is read once a name for the run: a program
    // without its audit service asks again at every record it files.
    struct Known {
        StatusCode status = 0;
        std::uint16_t port = 0;
    };
    // Failures are kept as well, so an entry added to the services database later is not seen
    // until the program starts again. The lock is held during the lookup, so two threads do not
    // look up the same name twice.
    static std::mutex mutex;
    static std::map<std::string, Known, std::less<>> known;
    const std::lock_guard lock(mutex);
    auto it = known.find(name);
    if (it == known.end()) {
        Known k;
        k.status = look_up_service_port(name, k.port);
        it = known.emplace(name, k).first;
    }
    // port is written only on success; after a failure the caller's value is unchanged.
    if (it->second.status == 0) port = it->second.port;
    return it->second.status;
}

StatusCode os_socket_connect(const ServiceAddress& address, SocketHandle& out) {
    out = kNoSocket;
    const bool unix_socket = address.transport == ServiceTransport::kUnix;
    const int fd = ::socket(unix_socket ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return os_last_error(OsOp::Socket, "");
    int rc = 0;
    if (unix_socket) {
        // Tested here again because an address can be filled in by hand without passing the
        // parser, and the copy below relies on it.
        if (address.path.empty() || address.path.size() >= kUnixPathRoom)
            return close_with(fd, kWinInvalidParameter);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, address.path.data(), address.path.size());
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    } else {
        if (address.port == 0) return close_with(fd, kWinInvalidParameter);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(address.port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    if (rc != 0) return close_with(fd, os_last_error(OsOp::Socket, unix_socket ? address.path : ""));
    // The peer is known only once connected, so the check comes after connect and before out is
    // set.
    if (StatusCode s = check_peer(fd, address); s != 0) return close_with(fd, s);
    out = fd;
    return 0;
}

std::string os_service_address_text(const ServiceAddress& address) {
    return address.transport == ServiceTransport::kUnix ? "unix:" + address.path
                                                        : "tcp:" + std::to_string(address.port);
}

std::string os_socket_connect_words(const ServiceAddress& address, StatusCode status) {
    const std::string where = os_service_address_text(address);
    // Codes that mean the same to a user share one sentence: a missing socket file and a refused
    // connection both read as nothing listening.
    switch (status) {
        case kWinFileNotFound:
        case kWinPathNotFound:
        case kWinRemoteNotListening:
            return "nothing listens at " + where;
        case kWinAccessDenied:
            return "what answers at " + where + " is not this user's service or refuses access";
        case kWinSemTimeout:
            return "no answer from " + where + " in time";
        default:
            return where + " cannot be reached (error " + std::to_string(status) + ")";
    }
}

StatusCode os_socket_send(SocketHandle socket, std::string_view bytes, int wait_ms) {
    if (socket < 0) return kWinInvalidHandle;
    // One deadline covers the whole text, so a peer that takes a few bytes at a time cannot
    // stretch the wait.
    const detail::SocketClock::time_point deadline = detail::socket_deadline_in(wait_ms);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            // A stream may take part of the bytes: if 4 of 10 went out, the next send starts at
            // byte 4 with 6 left.
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return os_last_error(OsOp::Socket, "");
        short revents = 0;
        // Reached only when the peer's side is full; once there is room, the loop tries the send
        // again.
        const int ready = detail::socket_wait_for(socket, POLLOUT, deadline, revents);
        if (ready < 0) return os_last_error(OsOp::Socket, "");
        if (ready == 0) return kWinSemTimeout;
    }
    return 0;
}

SocketReceive os_socket_receive(SocketHandle socket, std::span<char> buffer,
                                std::size_t& received, StatusCode& status) {
    received = 0;
    status = 0;
    if (socket < 0) {
        status = kWinInvalidHandle;
        return SocketReceive::kError;
    }
    pollfd p{socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0) {
        // An interrupted look is reported as no data, not as an error; the caller finds any data
        // at its next call.
        if (errno == EINTR) return SocketReceive::kNothing;
        status = os_last_error(OsOp::Socket, "");
        return SocketReceive::kError;
    }
    // A hang-up or socket error goes on to recv, which tells whether data is left, the stream has
    // ended or an error is pending.
    if (ready == 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return SocketReceive::kNothing;
    // recv into an empty buffer would return 0, which reads below as the end of the stream.
    if (buffer.empty()) return SocketReceive::kNothing;
    const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return SocketReceive::kNothing;
        status = os_last_error(OsOp::Socket, "");
        return SocketReceive::kError;
    }
    if (n == 0) return SocketReceive::kEnd;
    received = static_cast<std::size_t>(n);
    return SocketReceive::kData;
}

void os_socket_close(SocketHandle socket) {
    // Negative handles are skipped, so a caller may close an out value after a failed connect.
    if (socket >= 0) ::close(socket);
}

// Also used by the message sockets, so an override applies to both kinds of link.
std::uint32_t os_socket_expected_peer_uid() {
    const std::int64_t uid = g_peer_uid.load();
    return uid == kNoPeerUid ? ::getuid() : static_cast<std::uint32_t>(uid);
}

// An unsigned id widens to a value of 0 or more, so no id set here can be taken for "not set".
void os_socket_set_peer_uid(std::uint32_t uid) { g_peer_uid = uid; }

void os_socket_reset() { g_peer_uid = kNoPeerUid; }

}  // namespace drav
