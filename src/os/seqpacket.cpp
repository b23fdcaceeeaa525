/*
 * Provides both ends of a message link and one complete request and reply built from them. A
 * server listens, accepts, sends or receives, and unlistens; a client connects instead of the
 * first two steps. Each new connection passes the peer user check before its handle is given out.
 * Calls that wait fix one deadline at the start and reuse it on each retry, so interruptions and
 * refused peers do not restart the time. Handles are plain descriptors that the caller has to
 * close.
 */
#include "os/seqpacket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "os/oserror.h"
#include "os/socket_wait.h"

namespace drav {

namespace {

using Clock = detail::SocketClock;
using detail::socket_deadline_in;
using detail::socket_wait_for;

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it.
StatusCode socket_error() { return os_last_error(OsOp::Socket, ""); }

StatusCode check_unix(const ServiceAddress& address) {
    // A path as long as sun_path is refused too, because one byte must remain for the closing NUL.
    if (address.transport != ServiceTransport::kUnix || address.path.empty() ||
        address.path.size() >= sizeof(sockaddr_un{}.sun_path))
        return kWinInvalidParameter;
    return 0;
}

// The copy has no bound of its own: check_unix must have accepted the address first. The zeroed
// structure supplies the NUL after the path.
sockaddr_un unix_address(const ServiceAddress& address) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, address.path.data(), address.path.size());
    return a;
}

// The kernel supplies these credentials, not the peer's messages. When they cannot be read the
// peer counts as foreign.
bool peer_is_ours(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == os_socket_expected_peer_uid();
}

}  // namespace

StatusCode os_private_socket_dir(std::string& dir) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string d = runtime != nullptr && runtime[0] == '/' ? std::string(runtime) + "/drav"
                                                            : "/tmp/drav-" + std::to_string(::getuid());
    // An existing entry is no error here; whether it is fit for use is decided by the tests below.
    if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return os_last_error(OsOp::MakeDir, d);
    struct stat st {};
    // lstat looks at a link itself, not at its target, so a link fails the S_ISDIR test.
    if (::lstat(d.c_str(), &st) != 0) return os_last_error(OsOp::Stat, d);
    // The mask 077 picks the group and other bits: mode 0700 leaves 0 and passes, mode 0750 leaves
    // 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return kWinAccessDenied;
    dir = d;
    return 0;
}

StatusCode os_seqpacket_listen(const ServiceAddress& address, SocketHandle& out) {
    out = kNoSocket;
    if (StatusCode s = check_unix(address); s != 0) return s;
    struct stat st {};
    // bind fails on a path that exists, so an old socket file has to go first. When lstat fails,
    // nothing is removed and bind reports what is wrong with the path.
    if (::lstat(address.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return kWinAccessDenied;
        if (::unlink(address.path.c_str()) != 0) return os_last_error(OsOp::Delete, address.path);
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return socket_error();
    const sockaddr_un a = unix_address(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        // The status is taken before close, which may overwrite errno.
        const StatusCode s = os_last_error(OsOp::Socket, address.path);
        ::close(fd);
        return s;
    }
    out = fd;
    return 0;
}

StatusCode os_seqpacket_accept(SocketHandle listener, int wait_ms, SocketHandle& out) {
    out = kNoSocket;
    if (listener < 0) return kWinInvalidHandle;
    // Set once, outside the loop: a peer of another user uses up part of the same wait instead of
    // starting a new one.
    const Clock::time_point deadline = socket_deadline_in(wait_ms);
    for (;;) {
        short revents = 0;
        const int ready = socket_wait_for(listener, POLLIN, deadline, revents);
        if (ready < 0) return socket_error();
        if (ready == 0) return kWinSemTimeout;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These are passing conditions, such as a peer that gave up before it was accepted, so
            // the wait continues until the deadline.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            return socket_error();
        }
        if (peer_is_ours(fd)) {
            out = fd;
            return 0;
        }
        ::close(fd);
    }
}

void os_seqpacket_unlisten(SocketHandle listener, const ServiceAddress& address) {
    os_socket_close(listener);
    struct stat st {};
    // The type is looked at again because the path may by now hold something else, which is then
    // left alone.
    if (address.transport == ServiceTransport::kUnix && !address.path.empty() &&
        ::lstat(address.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(address.path.c_str());
}

StatusCode os_seqpacket_connect(const ServiceAddress& address, SocketHandle& out) {
    out = kNoSocket;
    if (StatusCode s = check_unix(address); s != 0) return s;
    // Non-blocking while connecting: a listener whose queue is full refuses
    // at once instead of holding the caller.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return socket_error();
    const sockaddr_un a = unix_address(address);
    // On success the socket is still non-blocking; the flag is cleared only after the peer check,
    // before the handle is given out.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const StatusCode s = os_last_error(OsOp::Socket, address.path);
        ::close(fd);
        return s;
    }
    if (!peer_is_ours(fd)) {
        ::close(fd);
        return kWinAccessDenied;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out = fd;
    return 0;
}

StatusCode os_seqpacket_send(SocketHandle socket, std::span<const char> bytes, int wait_ms) {
    if (socket < 0) return kWinInvalidHandle;
    const Clock::time_point deadline = socket_deadline_in(wait_ms);
    for (;;) {
        // MSG_DONTWAIT makes this one call non-blocking on a blocking socket, so waiting happens
        // only in socket_wait_for. MSG_NOSIGNAL turns a vanished peer into an error instead of
        // SIGPIPE.
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A message goes out whole or not at all, so there is no partial count to carry on from.
        if (n >= 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return socket_error();
        short revents = 0;
        const int ready = socket_wait_for(socket, POLLOUT, deadline, revents);
        if (ready < 0) return socket_error();
        if (ready == 0) return kWinSemTimeout;
    }
}

MessageReceive os_seqpacket_receive(SocketHandle socket, std::span<char> buffer, int wait_ms,
                                    std::size_t& received, StatusCode& status) {
    received = 0;
    status = 0;
    if (socket < 0) {
        status = kWinInvalidHandle;
        return MessageReceive::kError;
    }
    const Clock::time_point deadline = socket_deadline_in(wait_ms);
    for (;;) {
        short revents = 0;
        const int ready = socket_wait_for(socket, POLLIN, deadline, revents);
        if (ready < 0) {
            status = socket_error();
            return MessageReceive::kError;
        }
        if (ready == 0) return MessageReceive::kTimeout;
        iovec io{buffer.data(), buffer.size()};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(socket, &m, MSG_DONTWAIT);
        if (n < 0) {
            // The socket may have nothing to read despite the wait's answer; the loop then waits
            // again with the same deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            status = socket_error();
            return MessageReceive::kError;
        }
        received = static_cast<std::size_t>(n);
        // Tested before n, since a message that meets an empty buffer also gives n == 0. The part
        // that did not fit is lost, and received is the stored length.
        if ((m.msg_flags & MSG_TRUNC) != 0) return MessageReceive::kTooLong;
        return n == 0 ? MessageReceive::kEnd : MessageReceive::kMessage;
    }
}

ExchangeOutcome os_seqpacket_exchange(const ServiceAddress& address,
                                      std::span<const char> request, std::span<char> reply,
                                      const ExchangeLimits& limits) {
    SocketHandle listener = kNoSocket;
    if (os_seqpacket_listen(address, listener) != 0) return ExchangeOutcome::kSocketFailed;
    SocketHandle peer = kNoSocket;
    // The three limits add up: with the defaults an exchange can wait about 1000 + 1000 + 10000 =
    // 12000 ms.
    const StatusCode accepted = os_seqpacket_accept(listener, limits.connect_ms, peer);
    // The starting value stands for each receive result not picked out below: wrong length, too
    // long, closed peer or error.
    ExchangeOutcome outcome = ExchangeOutcome::kBadReply;
    if (accepted == kWinSemTimeout) {
        outcome = ExchangeOutcome::kNoPeer;
    } else if (accepted != 0) {
        outcome = ExchangeOutcome::kWaitFailed;
    } else {
        os_seqpacket_send(peer, request, limits.send_ms);  // its outcome is not looked at
        std::size_t received = 0;
        StatusCode status = 0;
        const MessageReceive r = os_seqpacket_receive(peer, reply, limits.reply_ms, received, status);
        if (r == MessageReceive::kTimeout) {
            outcome = ExchangeOutcome::kNoReply;
        } else if (r == MessageReceive::kMessage && received == reply.size()) {
            outcome = ExchangeOutcome::kReplied;
        }
        os_socket_close(peer);
    }
    // Reached whether or not a peer came, because the listener and its file exist from the
    // successful listen on.
    os_seqpacket_unlisten(listener, address);
    return outcome;
}

}  // namespace drav
