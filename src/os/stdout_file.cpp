/*
 * Points descriptor 1 at a file and later back at what it was. The duplicate in g_saved_stdout
 * drives all of it: redirecting fills it once, restoring copies it back and closes it, the direct
 * write prefers it to descriptor 1, and the query tests it. Because a later redirection finds it
 * filled, the first output is the one restored.
 */
#include "os/stdout_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "os/file.h"
#include "os/oserror.h"

namespace drav {

namespace {

int g_saved_stdout = -1;  // the standard output before the redirection

}  // namespace

StatusCode os_redirect_stdout(const std::string& path) {
    bool refused = false;
    const int fd = os_open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, refused);
    if (refused) return kWinOpenFailed;
    if (fd < 0) return os_last_error(OsOp::Create, path);
    // Text buffered so far belongs to the old output; flushed after dup2 it would land in the
    // file.
    std::fflush(stdout);
    if (g_saved_stdout < 0) {
        // Starting at 3 keeps the duplicate off the standard descriptors; close-on-exec keeps it
        // from programs started later.
        g_saved_stdout = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (g_saved_stdout < 0) {
            const StatusCode status = os_last_error(OsOp::Open, path);
            ::close(fd);
            return status;
        }
    }
    if (::dup2(fd, STDOUT_FILENO) < 0) {
        const StatusCode status = os_last_error(OsOp::Write, path);
        ::close(fd);
        return status;
    }
    ::close(fd);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return 0;
}

void os_restore_stdout() {
    if (g_saved_stdout < 0) return;
    std::fflush(stdout);
    ::fsync(STDOUT_FILENO);
    ::dup2(g_saved_stdout, STDOUT_FILENO);
    ::close(g_saved_stdout);
    g_saved_stdout = -1;
}

void os_write_original_stdout(std::string_view bytes) {
    const int fd = g_saved_stdout >= 0 ? g_saved_stdout : STDOUT_FILENO;
    if (fd == STDOUT_FILENO) std::fflush(stdout);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take fewer bytes than offered; the loop sends the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool os_stdout_redirected() { return g_saved_stdout >= 0; }

std::int64_t os_file_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace drav
