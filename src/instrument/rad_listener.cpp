/*
 * Receives notices from the radial-integration program on a background thread and carries them out
 * on the main thread. The thread connects, reads one message, decodes it, queues the result, wakes
 * the main thread and answers; rad_apply_messages later drains the queue in arrival order. Both
 * sides share g_listener, whose mutex guards only the queue. Stopping joins the thread before
 * draining, so nothing can arrive behind the last notice applied.
 */
#include "instrument/rad_listener.h"

#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "instrument/companion_link.h"
#include "instrument/gc_services.h"
#include "instrument/scan_pause.h"
#include "instrument/target_list.h"
#include "os/oserror.h"
#include "shell/cmd_support.h"
#include "shell/slam.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/str.h"
#include "ui/events.h"

namespace drav {

namespace {

constexpr std::string_view kNoticePipe = "halvex_pipe_radio_to_drav_1.0";
constexpr int kRetryMs = 500;
constexpr int kAnswerWaitMs = 1000;
constexpr std::size_t kLineRoom = 512;  // the command reader's line

RadTargetOps default_ops() {
    RadTargetOps ops;
    ops.clear = SCAN_CLEAR_TARGETS;
    ops.append = SCAN_APPEND_TARGET;
    return ops;
}

struct ListenerState {
    // Shared with the thread.
    std::mutex lock;
    std::deque<RadNotice> queue;
    std::atomic<bool> stop{false};
    // A pipe: the thread polls wake[0], end_thread writes to wake[1], and -1 marks a closed end.
    int wake[2] = {-1, -1};
    // Set before the thread is created, which is why the thread reads it without the lock.
    ServiceAddress address;
    // Main thread only.
    std::thread thread;
    bool accepting = false;
    // The number of living RadApplyDefer objects; above 0 the pump applies nothing.
    int defer = 0;
    // True while apply_all is running, to catch a nested call.
    bool applying = false;
    RadTargetOps ops = default_ops();

    // Destroying a std::thread that is still joinable would terminate the program, so it is joined
    // here first.
    ~ListenerState() { end_thread(); }

    void end_thread() {
        if (thread.joinable()) {
            // The flag is set before the byte is written, so a thread woken by the byte already
            // sees it.
            stop = true;
            const char byte = 1;
            if (::write(wake[1], &byte, 1) < 0) {
                // The pipe is full: the thread is woken already.
            }
            thread.join();
        }
        // Closed only after the join, because the thread polls wake[0] until it ends. With no
        // thread running this just closes whatever ends are open, which the failed start in
        // RAD_START_THREAD relies on.
        for (int& fd : wake) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        stop = false;
    }
};

ListenerState g_listener;

void trace(const std::string& text) { console_write("RAD_LIB: " + text + "\n"); }

// Wait up to ms for the wake-up descriptor; true when woken.
bool wait_woken(int ms) {
    pollfd p{g_listener.wake[0], POLLIN, 0};
    return ::poll(&p, 1, ms) > 0 || g_listener.stop.load();
}

// One connection: read, check, queue, answer.
void serve(SocketHandle socket) {
    pollfd p[2] = {{socket, POLLIN, 0}, {g_listener.wake[0], POLLIN, 0}};
    // Waits without limit for a message or the wake byte. The byte is never read out, so it stays
    // visible to later polls until the pipe is closed.
    if (::poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN) != 0 || g_listener.stop.load()) return;
    RadMessage message{};
    std::array<char, kRadMessageSize + 1> buffer{};  // one more: a longer message shows
    std::size_t received = 0;
    StatusCode status = 0;
    if (os_seqpacket_receive(socket, buffer, 0, received, status) != MessageReceive::kMessage ||
        received != kRadMessageSize)
        return;
    std::copy_n(buffer.begin(), kRadMessageSize, message.begin());
    std::string problem;
    RadNotice notice = rad_decode_notice(message, problem);
    if (!problem.empty()) trace(problem);
    if (notice.kind != RadNotice::kIgnore) {
        {
            // The lock is released before ev_wake, so the woken main thread need not wait for it.
            std::lock_guard<std::mutex> guard(g_listener.lock);
            g_listener.queue.push_back(std::move(notice));
        }
        ev_wake();  // the main thread applies it, also while idle at its prompt
    }
    // Sent after the notice is queued: once the other program has its answer, the notice is sure
    // to be found by the drain in RAD_STOP_LISTENER. Ignored notices get the same answer.
    const RadMessage answer{};
    os_seqpacket_send(socket, answer, kAnswerWaitMs);
}

void rad_listener() {
    while (!g_listener.stop.load()) {
        SocketHandle socket = kNoSocket;
        if (os_seqpacket_connect(g_listener.address, socket) != 0) {
            // The pause between attempts is a poll on the wake pipe rather than a sleep, so a stop
            // request ends it at once.
            if (wait_woken(kRetryMs)) break;
            continue;
        }
        serve(socket);
        os_socket_close(socket);
    }
}

// Tells whether the formatted value fits the column. With "%.3f" and width 8, 1234.567 fits and
// -1234.567, nine characters, does not. snprintf returns the full length even when it cuts the
// text at the buffer, so huge values are refused too.
bool fits(const char* format, float value, std::size_t width) {
    char b[64];
    const int n = std::snprintf(b, sizeof b, format, static_cast<double>(value));
    return n > 0 && static_cast<std::size_t>(n) <= width;
}

// A text of a queue request that may stand between double quotes.
bool quotable(const std::string& t) {
    for (const char c : t) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and would be
        // taken for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\'' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

void apply(const RadNotice& n) {
    switch (n.kind) {
        case RadNotice::kClear: g_listener.ops.clear(); break;
        case RadNotice::kAppend: {
            // A variable because append takes the run by reference; whatever it writes back is
            // dropped.
            std::int32_t run = 0;
            g_listener.ops.append(run, n.frame_number, n.x, n.y, n.seconds);
            break;
        }
        case RadNotice::kQueueLine: slam_queue_listener_line(n.line); break;
        case RadNotice::kIgnore: break;
    }
}

// Apply everything queued, one at a time in order.
void apply_all() {
    // If an operation pumps messages and gets here again, the nested call returns and the outer
    // loop carries on, which keeps the notices in order.
    if (g_listener.applying) return;
    g_listener.applying = true;
    for (;;) {
        RadNotice n;
        {
            // The lock covers taking one notice only. apply runs outside it, so the thread can go
            // on queueing during a slow operation.
            std::lock_guard<std::mutex> guard(g_listener.lock);
            if (g_listener.queue.empty()) break;
            n = std::move(g_listener.queue.front());
            g_listener.queue.pop_front();
        }
        apply(n);
    }
    g_listener.applying = false;
}

}  // namespace

// Decodes without touching shared state, so it can run on the listener thread. A failed check
// returns a new notice of kind kIgnore, not the half-filled n, and leaves the reason in problem.
RadNotice rad_decode_notice(const RadMessage& m, std::string& problem) {
    problem.clear();
    RadNotice n;
    switch (rad_code(m)) {
        case kRadClearTargets: n.kind = RadNotice::kClear; return n;
        case kRadAppendTarget: {
            n.x = rad_real(m, 1);
            n.y = rad_real(m, 2);
            n.seconds = rad_real(m, 3);
            const std::int32_t frame = rad_extra(m);
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !fits("%.3f", n.x, 8) ||
                !fits("%.3f", n.y, 8))
                problem = "target not appended: X or Y does not fit its column";
            else if (!std::isfinite(n.seconds) || n.seconds < 0.05F || n.seconds > 65535.0F)
                problem = "target not appended: counting time outside 0.05 to 65535";
            else if (frame < 0 || frame > 999999)
                problem = "target not appended: frame number outside 0 to 999999";
            if (!problem.empty()) return RadNotice{};
            char b[16];
            // Pads to three digits and never cuts: 7 becomes "007" and 123456 stays whole.
            std::snprintf(b, sizeof b, "%03d", static_cast<int>(frame));
            n.frame_number = b;
            n.kind = RadNotice::kAppend;
            return n;
        }
        case kRadQueueTargets: {
            const std::string job = rad_slot_text(m, 0, 80);
            const std::string title = rad_slot_text(m, 80, 160);
            const std::string sample = rad_slot_text(m, 160, kRadTextRoom);
            if (job.empty()) problem = "collection not queued: no job name";
            else if (!quotable(job) || !quotable(title) || !quotable(sample))
                problem = "collection not queued: a quote or a control character in a text";
            if (!problem.empty()) return RadNotice{};
            n.line = "SCAN /MULTITARGETS \"" + job + "\" /TITLE=\"" + title + "\" /SAMPLE=\"" +
                     sample + "\" /NUMSAMPLE=" + std::to_string(rad_extra(m)) +
                     " /DISPLAY=31 /REALTIME /CLEAR /STARTRUN=1 /ENDRUN=512";
            // Checked on the finished line, since the lengths of the three texts and the number
            // all count towards the command reader's limit.
            if (n.line.size() > kLineRoom) {
                problem = "collection not queued: command line over 512 characters";
                return RadNotice{};
            }
            n.kind = RadNotice::kQueueLine;
            return n;
        }
        // An unknown code keeps the default kind kIgnore and leaves problem empty, so nothing is
        // traced.
        default: return n;
    }
}

RadTargetOps& rad_target_ops() { return g_listener.ops; }

StatusCode RAD_START_THREAD() {
    ServiceAddress address;
    if (StatusCode s = companion_channel_address(kNoticePipeLogical, kNoticePipe, address); s != 0)
        return s;
    // Non-blocking, so that the write in end_thread cannot hang on a full pipe. The pipe must
    // exist before the thread starts polling it.
    if (::pipe2(g_listener.wake, O_CLOEXEC | O_NONBLOCK) != 0) return os_last_error(OsOp::Pipe, "");
    g_listener.address = address;
    g_listener.stop = false;
    try {
        g_listener.thread = std::thread(rad_listener);
    } catch (const std::system_error&) {
        // No thread was created, so this only closes the pipe.
        g_listener.end_thread();
        return kWinNotEnoughMemory;
    }
    return 0;
}

StatusCode RAD_CLOSE_THREAD() {
    g_listener.end_thread();
    return 0;
}

StatusCode RAD_START_LISTENER() {
    if (g_listener.thread.joinable()) return 0;
    // Registered before the thread starts, so the handler is in place for the first notice.
    ev_set_worker_apply(rad_apply_messages);
    if (StatusCode s = RAD_START_THREAD(); s != 0) return s;
    g_listener.accepting = true;
    return 0;
}

StatusCode RAD_STOP_LISTENER() {
    if (g_listener.thread.joinable()) {
        if (StatusCode s = RAD_CLOSE_THREAD(); s != 0) return s;
        // Calls apply_all directly, not rad_apply_messages, so notices held back by a
        // RadApplyDefer or a library call are applied as well.
        apply_all();
    }
    g_listener.accepting = false;
    return 0;
}

bool SCAN_ACCEPTING_TARGETS() { return g_listener.accepting; }

StatusCode SCAN_ACCEPTTARGETS(std::int32_t& /*mode*/) {
    if (const StatusCode refused = cmd_takes_parameters("SCAN /ACCEPTTARGETS", 1); refused != 0) return refused;
    FixedText<16> item;
    float number = 0.0F;
    const int given = SLAM_GET_ITEM("$1", item.span(), number);
    // The default is to toggle; a blank parameter counts as none and leaves this choice standing.
    bool start = !SCAN_ACCEPTING_TARGETS();
    if (given != 0 && !text_trim(item.view()).empty())
        start = STR_COMPARE_NOCASE(item.view(), "ON", 2) == 0 || text_trim(item.view()) == "1";
    const StatusCode status = start ? RAD_START_LISTENER() : RAD_STOP_LISTENER();
    if (status == 0 && cmd_services().script_is_on())
        cmd_services().script_write(SCAN_ACCEPTING_TARGETS() ? "SCAN /ACCEPTTARGETS ON"
                                                             : "SCAN /ACCEPTTARGETS OFF");
    return status;
}

void rad_apply_messages() {
    // Returning here loses nothing: the notices stay queued for a later call.
    if (g_listener.defer > 0 || gc_library_depth() > 0) return;
    apply_all();
}

RadApplyDefer::RadApplyDefer() { ++g_listener.defer; }
RadApplyDefer::~RadApplyDefer() { --g_listener.defer; }

void rad_listener_reset() {
    // The thread goes first, so it cannot queue anything after the clear below.
    g_listener.end_thread();
    {
        std::lock_guard<std::mutex> guard(g_listener.lock);
        g_listener.queue.clear();
    }
    g_listener.accepting = false;
    g_listener.defer = 0;
    g_listener.applying = false;
    g_listener.ops = default_ops();
}

}  // namespace drav
