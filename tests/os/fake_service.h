// Test helper: a local service that listens on a Unix socket or on a
// loopback TCP port, accepts the program's connections and reads what they
// send.  Every wait is bounded (two seconds by default).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace drav::testing {

class FakeService {
public:
    // Listen on a Unix socket at path.
    static FakeService unix_socket(const std::string& path) {
        FakeService s;
        s.listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path.size() >= sizeof a.sun_path) throw std::runtime_error("socket path too long");
        std::memcpy(a.sun_path, path.data(), path.size());
        if (::bind(s.listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(s.listener_, 8) != 0)
            throw std::runtime_error("cannot listen on " + path);
        s.address_ = "unix:" + path;
        return s;
    }
    // Listen on a free TCP port of 127.0.0.1.
    static FakeService tcp() {
        FakeService s;
        s.listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (::bind(s.listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(s.listener_, 8) != 0 ||
            ::getsockname(s.listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        s.port_ = ntohs(a.sin_port);
        s.address_ = "tcp:" + std::to_string(s.port_);
        return s;
    }

    FakeService(FakeService&& o) noexcept
        : listener_(o.listener_), port_(o.port_), address_(std::move(o.address_)),
          connections_(std::move(o.connections_)) {
        o.listener_ = -1;
        o.connections_.clear();
    }
    FakeService& operator=(FakeService&&) = delete;
    FakeService(const FakeService&) = delete;
    ~FakeService() {
        for (int fd : connections_)
            if (fd >= 0) ::close(fd);
        stop_listening();
    }

    // The address as the logical names hold it.
    const std::string& address() const { return address_; }
    int port() const { return port_; }

    void stop_listening() {
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

    // Accept a waiting connection (waiting at most wait_ms): its index, or -1.
    int accept_one(int wait_ms = 2000) {
        if (listener_ < 0) return -1;
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return -1;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return -1;
        connections_.push_back(fd);
        return static_cast<int>(connections_.size()) - 1;
    }
    // Is a connection waiting to be accepted now?
    bool connection_waiting() {
        if (listener_ < 0) return false;
        pollfd p{listener_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // Read from connection i until at least `bytes` bytes came, the peer
    // closed, or wait_ms passed.
    std::string read(int i, std::size_t bytes, int wait_ms = 2000) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (out.size() < bytes) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd(i), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd(i), buffer, sizeof buffer, 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // What connection i holds now (no wait).
    std::string read_now(int i) { return read(i, static_cast<std::size_t>(-1), 0); }
    // Has the peer of connection i closed it (waiting at most wait_ms)?
    bool peer_closed(int i, int wait_ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd(i), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::recv(fd(i), buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
    }

    void send(int i, const std::string& bytes) {
        if (::send(fd(i), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("fake service: send failed");
    }
    void close_connection(int i) {
        ::close(fd(i));
        connections_[static_cast<std::size_t>(i)] = -1;
    }

private:
    FakeService() = default;
    int fd(int i) const { return connections_.at(static_cast<std::size_t>(i)); }

    int listener_ = -1;
    int port_ = 0;
    std::string address_;
    std::vector<int> connections_;
};

}  // namespace drav::testing
