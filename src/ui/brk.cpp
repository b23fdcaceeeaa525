/*
 * Gathers the reasons to stop a running command into one process-wide flag that long work polls.
 * Signals, waiting keys, BRK_SET and brk_handler raise it; BRK_PENDING and brk_script_pending pump
 * events before reading it. Reading does not clear it: that takes BRK_INSTALL_HANDLER, BRK_SET(0)
 * or brk_reset. The number of an ending signal is kept apart and outlasts BRK_INSTALL_HANDLER.
 */
#include "ui/brk.h"

#include <csignal>
#include <iterator>

#include "os/wake.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/window_host.h"

namespace drav {

namespace {

BreakFlag g_break;
struct sigaction g_previous_action {};
// What the signals of an unattended run did before: the ending signals,
// then SIGPIPE and SIGXFSZ.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr std::size_t kTermSignals = std::size(kBrkEndingSignals) + std::size(kIgnoredSignals);
struct sigaction g_previous_term_actions[kTermSignals] {};
static_assert(kBrkEndingSignals[0] == SIGTERM && kBrkEndingSignals[1] == SIGHUP &&
              kBrkEndingSignals[2] == SIGQUIT);

// Indices past the ending signals run on into kIgnoredSignals, so one index pairs a signal with
// its saved action on both installing and removing.
int term_signal(std::size_t i) {
    return i < std::size(kBrkEndingSignals) ? kBrkEndingSignals[i]
                                            : kIgnoredSignals[i - std::size(kBrkEndingSignals)];
}

// The raw key codes of ESC and Ctrl+C in the event ring.
constexpr std::int32_t kBreakKeyEscape = 27;
constexpr std::int32_t kBreakKeyCtrlC = 3;

// Runs in signal context, so it keeps to atomic stores and the wake-up. SIGINT raises only the
// break; other signals also leave their number.
void brk_signal(int sig) {
    if (sig != SIGINT) g_break.terminate.store(sig, std::memory_order_relaxed);
    g_break.value.store(1, std::memory_order_relaxed);
    ev_wake();  // a program idle at its prompt sees the break at once
}

// An ESC or Ctrl+C key among the unread entries of the ring.
bool break_key_waiting(const EventRing& ring) {
    for (int i = ring.read; i != ring.write; i = (i + 1) % kEventRingSize) {
        const InputEvent& e = ring.entries[static_cast<std::size_t>(i)];
        if (e.type == kEventKey && (e.code == kBreakKeyEscape || e.code == kBreakKeyCtrlC)) return true;
    }
    return false;
}

}  // namespace

BreakFlag& break_flag() { return g_break; }

void BRK_INSTALL_HANDLER() {
    // Without this test a second call would save brk_signal itself as the previous action, and
    // removal could not restore the real one.
    if (!g_break.handler_installed) {
        // The wake-up descriptor exists before the handler may use it.
        (void)os_wake_descriptor();
        struct sigaction action {};
        action.sa_handler = brk_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(SIGINT, &action, &g_previous_action) == 0) g_break.handler_installed = true;
    }
    g_break.value.store(0);
}

void brk_install_term_handler() {
    if (g_break.term_handler_installed) return;
    (void)os_wake_descriptor();
    for (std::size_t i = 0; i < kTermSignals; ++i) {
        struct sigaction action {};
        const bool ending = i < std::size(kBrkEndingSignals);
        // With SIGPIPE and SIGXFSZ ignored, a write to a closed pipe or past the file-size limit
        // returns an error instead of ending the process.
        action.sa_handler = ending ? brk_signal : SIG_IGN;
        sigemptyset(&action.sa_mask);
        // Taken once: a second one ends the process, whatever it does.
        action.sa_flags = ending ? SA_RESTART | SA_RESETHAND : 0;
        sigaction(term_signal(i), &action, &g_previous_term_actions[i]);
    }
    g_break.term_handler_installed = true;
}

void BRK_REMOVE_HANDLER() {
    if (g_break.term_handler_installed) {
        for (std::size_t i = 0; i < kTermSignals; ++i)
            sigaction(term_signal(i), &g_previous_term_actions[i], nullptr);
        g_break.term_handler_installed = false;
    }
    if (!g_break.handler_installed) return;
    sigaction(SIGINT, &g_previous_action, nullptr);
    g_break.handler_installed = false;
}

void BRK_SET(std::int32_t value) { g_break.value.store(value); }

std::int32_t BRK_PENDING() {
    ev_pump_for_break();
    return g_break.value.load();
}

std::int32_t brk_script_pending() {
    ev_pump_for_break();
    if (break_key_waiting(event_ring())) {
        ev_flush_queue();
        g_break.value.store(1);
    }
    return g_break.value.load();
}

void brk_set_escape_breaks(bool on) { g_break.escape_breaks = on; }

// Has to run while the entries are still unread, since the search covers only the ring from read
// to write.
void brk_flush_dropping(const EventRing& ring) {
    if (g_break.escape_breaks && break_key_waiting(ring)) g_break.value.store(1);
}

std::int32_t brk_unused_escape(std::int32_t code) {
    if (g_break.escape_breaks && code == kKeyEsc) g_break.value.store(1);
    return g_break.value.load();
}

bool BrkLongRead::broken(std::uint64_t bytes) {
    unchecked_ += bytes;
    if (unchecked_ < kBrkReadBytes) return false;
    // Keeping the remainder carries the surplus over: two reads of three quarters of the limit
    // poll once and leave half of it. One huge read also polls just once.
    unchecked_ %= kBrkReadBytes;
    return brk_script_pending() != 0;
}

bool brk_handler(std::int32_t kind) {
    if (kind != 0 && kind != 1) return false;
    window_host().beep(500, 30);
    g_break.value.store(1);
    return true;
}

void brk_note_user_stop() { ++g_break.user_stops; }

// The handlers go first, so that a signal arriving midway cannot raise the flags again after they
// are cleared.
void brk_reset() {
    BRK_REMOVE_HANDLER();
    g_break.value.store(0);
    g_break.terminate.store(0);
    g_break.escape_breaks = false;
    g_break.user_stops = 0;
}

}  // namespace drav
