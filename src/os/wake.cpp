/*
 * Lets another thread or a signal handler end a poll by way of an event counter.
 * os_wake_descriptor makes the counter once and publishes its number in an atomic, from which
 * os_wake and os_wake_clear take it.
 */
#include "os/wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace drav {

namespace {

std::atomic<int> g_wake_fd{-1};

}  // namespace

int os_wake_descriptor() {
    static const int fd = [] {
        const int made = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        g_wake_fd.store(made);
        return made;
    }();
    return fd;
}

void os_wake() {
    const int fd = g_wake_fd.load();
    if (fd < 0) return;
    const std::uint64_t one = 1;
    // A full counter is readable already.
    (void)!::write(fd, &one, sizeof one);
}

void os_wake_clear() {
    const int fd = g_wake_fd.load();
    if (fd < 0) return;
    // One read returns the whole count and resets it to zero, however many wakes came before.
    std::uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
}

void os_wait_readable(std::span<const int> descriptors, int timeout_ms) {
    constexpr std::size_t kMost = 16;
    std::array<pollfd, kMost> fds{};
    std::size_t n = 0;
    for (const int fd : descriptors)
        if (fd >= 0 && n < kMost) fds[n++] = pollfd{fd, POLLIN, 0};
    (void)::poll(fds.data(), n, timeout_ms < 0 ? -1 : timeout_ms);
}

}  // namespace drav
