// Bounded waits on a socket: a deadline and a poll that keeps to it.
#pragma once

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace drav::detail {

using SocketClock = std::chrono::steady_clock;

// Milliseconds left until deadline (0 when it has passed).
inline int socket_remaining_ms(SocketClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SocketClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

inline SocketClock::time_point socket_deadline_in(int ms) {
    return SocketClock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

// Wait for events on fd until deadline: 1 ready (revents set), 0 the time
// ran out, -1 the wait failed (errno).
inline int socket_wait_for(int fd, short events, SocketClock::time_point deadline, short& revents) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, socket_remaining_ms(deadline));
        if (n < 0 && errno == EINTR) continue;
        revents = p.revents;
        return n < 0 ? -1 : (n == 0 ? 0 : 1);
    }
}

}  // namespace drav::detail
