/*
 * Starts children with posix_spawnp and collects each started one with waitpid, in the calling
 * thread or in a detached one. A separate splitter turns a command line into an argument list of
 * the form the start routine takes.
 */
#include "platform/os/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/os/oserror.h"

extern char** environ;

namespace drav {

namespace {


void wait_for(pid_t pid) {
    int wstatus = 0;
    // A signal can interrupt waitpid before the child ends; without the retry the child would stay
    // unreaped.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

StatusCode os_process_start(const std::vector<std::string>& argv, bool wait) {
    if (argv.empty() || argv.front().empty()) return kWinInvalidParameter;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn call
    // returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the list by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) {
        // A name searched in PATH that is found nowhere is a missing file.
        const std::string& program = argv.front();
        return os_error(err, OsOp::Spawn,
                        program.find('/') == std::string::npos ? std::string_view{} : program);
    }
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
    bool in_arg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote is text: a "b ""c"" d" gives a and b "c" d.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current.push_back('"');
                ++i;
            } else {
                quoted = !quoted;
            }
            // Set even when no character follows, so "" alone yields an empty argument.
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
