// Waking the main thread from its wait for input.
//
// The main thread, idle, sleeps in one wait on the window, the sockets it
// reads and a wake-up descriptor (an event counter).  Another thread that
// hands it work, and a signal handler that sets a flag it reads, make the
// descriptor readable (os_wake) after doing so; the waiter empties it
// (os_wake_clear) when its wait ends and then looks at what was handed over.
#pragma once

#include <span>

namespace drav {

// The wake-up descriptor, made at the first call (safe from any thread);
// -1 when it could not be made.  Not inherited by child processes.
int os_wake_descriptor();
// Make the descriptor readable.  Safe from any thread and from a signal
// handler; does nothing before the descriptor has been made.
void os_wake();
// Empty the descriptor (the waiter, after its wait).
void os_wake_clear();
// Sleep until one of descriptors (negative ones are skipped) is readable,
// timeout_ms passed (negative: no limit) or a signal arrived.
void os_wait_readable(std::span<const int> descriptors, int timeout_ms);

}  // namespace drav
