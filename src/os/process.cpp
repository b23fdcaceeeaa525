/*
 * Starts programs with posix_spawnp and collects how they end. os_process_start either waits in
 * the calling thread or leaves the pid to a detached thread that reaps it. os_child_start instead
 * fills an OsChild that the caller drives: it polls os_child_ended, calls os_child_take_output
 * meanwhile, since a full pipe blocks the child, and may cut it short with os_child_stop. A pid or
 * output of -1 marks what is already collected or closed. Collecting the child leaves the pipe
 * open, so a last os_child_take_output with close has to release it.
 */
#include "os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "os/file_replace.h"
#include "os/oserror.h"

extern char** environ;

namespace drav {

namespace {


void wait_for(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
}

// The sign tells the two endings apart: exit(3) gives 3, a child killed by SIGKILL gives -9.
int outcome_of(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return -WTERMSIG(wstatus);
    return 0;
}

// err is the value posix_spawnp returned, which does not go through errno.
StatusCode spawn_error(int err, const std::vector<std::string>& argv) {
    // A name searched in PATH that is found nowhere is a missing file.
    const std::string& program = argv.front();
    return os_error(err, OsOp::Spawn,
                    program.find('/') == std::string::npos ? std::string_view{} : program);
}

}  // namespace

StatusCode os_child_start(const std::vector<std::string>& argv, OsChild& child, bool capture) {
    child.pid = -1;
    child.output = -1;
    if (argv.empty() || argv.front().empty()) return kWinInvalidParameter;
    // The pointers borrow the strings of argv, so they hold only while argv is unchanged; the list
    // must end in a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of other programs started meanwhile; the copies dup2 makes at
    // 1 and 2 do not carry the flag.
    if (capture && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return os_error(errno, OsOp::Spawn, {});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group number, which is why os_child_stop can signal
    // -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    // The program started reads the files replaced so far as they now are.
    os_replace_wait_all();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        ::close(pipe_ends[1]);
        if (err != 0) {
            ::close(pipe_ends[0]);
        } else {
            ::fcntl(pipe_ends[0], F_SETFL, ::fcntl(pipe_ends[0], F_GETFL) | O_NONBLOCK);
            child.output = pipe_ends[0];
        }
    }
    if (err != 0) return spawn_error(err, argv);
    child.pid = pid;
    return 0;
}

void os_child_take_output(OsChild& child, std::string& out, std::size_t limit, bool close) {
    if (child.output < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(child.output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // With limit 10000 and 8192 bytes held, a read of 4096 appends 1808 and drops 2288.
        // Reading on past the limit keeps the child from blocking on a full pipe.
        const std::size_t room = out.size() < limit ? limit - out.size() : 0;
        out.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    if (close) {
        ::close(child.output);
        child.output = -1;
    }
}

bool os_child_ended(OsChild& child, int& outcome) {
    // Nothing to collect counts as ended, and outcome keeps its old value.
    if (child.pid <= 0) return true;
    int wstatus = 0;
    pid_t r = 0;
    do {
        r = waitpid(child.pid, &wstatus, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // A failed waitpid also counts as ended, with outcome 0, so a polling caller does not loop
    // forever.
    outcome = r < 0 ? 0 : outcome_of(wstatus);
    child.pid = -1;
    return true;
}

void os_child_stop(OsChild& child, int grace_ms, int& outcome) {
    // Kept aside because os_child_ended resets child.pid, while the group must still get SIGKILL
    // afterwards.
    const pid_t group = child.pid;
    if (group <= 0) return;
    ::kill(-group, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    bool ended = false;
    // Polls every 10 ms; a grace_ms of 0 goes straight to SIGKILL.
    while (!ended && std::chrono::steady_clock::now() < until) {
        ended = os_child_ended(child, outcome);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What is left of the group (the child itself when it did not end).
    ::kill(-group, SIGKILL);
    if (ended) return;
    int wstatus = 0;
    while (waitpid(group, &wstatus, 0) < 0 && errno == EINTR) {
    }
    outcome = outcome_of(wstatus);
    child.pid = -1;
}

StatusCode os_process_start(const std::vector<std::string>& argv, bool wait) {
    if (argv.empty() || argv.front().empty()) return kWinInvalidParameter;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program started reads the files replaced so far as they now are.
    os_replace_wait_all();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) return spawn_error(err, argv);
    if (wait) {
        wait_for(pid);
    } else {
        std::thread([pid] { wait_for(pid); }).detach();
    }
    return 0;
}

std::vector<std::string> os_split_command_line(std::string_view line) {
    std::vector<std::string> out;
    std::string current;
    // Kept apart from current being empty, so that "" yields an empty argument: a "b ""c""" ""
    // gives a, then b "c", then an empty one. An unclosed quote runs to the end of the line.
    bool in_arg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            in_arg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_arg) out.push_back(current);
            current.clear();
            in_arg = false;
        } else if (c != '\0') {
            current.push_back(c);
            in_arg = true;
        }
    }
    if (in_arg) out.push_back(current);
    return out;
}

}  // namespace drav
