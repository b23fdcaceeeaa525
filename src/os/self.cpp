/*
 * Asks the system about the running process and handles POSIX paths, mostly through calls that
 * stand alone. Failures come back as an empty string, false or a status, so callers must test the
 * result before using it as a path or name. The data directory is worked out from the environment
 * and made on demand by the recursive helper. The one state kept between calls is the program
 * path.
 */
#include "os/self.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "os/file.h"
#include "os/oserror.h"

namespace drav {

namespace {

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Make the directory and its missing parents (mode 0700 for new ones).
bool make_directories(const std::string& path) {
    // With only /a present, /a/b/c recurses up to /a, then makes /a/b and /a/b/c on the way back.
    if (is_directory(path)) return true;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash)))
        return false;
    // The second look accepts a directory that another process made between the first test and
    // mkdir.
    return ::mkdir(path.c_str(), 0700) == 0 || is_directory(path);
}

std::string env_absolute(const char* name) {
    const char* v = std::getenv(name);
    // A relative value counts as unset, so a relative XDG_DATA_HOME falls through to HOME.
    if (v == nullptr || v[0] != '/') return {};
    return v;
}

}  // namespace

std::string os_program_path() {
    // The running program's file does not change while it runs: looked up
    // once (every audit record names the program).
    static const std::string path = [] {
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        // readlink cuts a long target without an error, so a result that fills the room given may
        // be incomplete and is dropped.
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() - 1) return std::string();
        return std::string(buffer.data(), static_cast<std::size_t>(n));
    }();
    return path;
}

std::string os_user_name() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; the buffer then gets a fixed size.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr)
        return {};
    // pw_name points into buffer, so the name must be copied into the returned string before
    // buffer goes away.
    return found->pw_name;
}

std::string os_data_directory() {
    std::string base = env_absolute("XDG_DATA_HOME");
    if (base.empty()) {
        base = env_absolute("HOME");
        if (base.empty()) return {};
        base += "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string dir = base + "/drav";
    return make_directories(dir) ? dir : std::string();
}

bool os_directory_writable(const std::string& path) {
    return !path.empty() && is_directory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string os_full_path(std::string_view path) {
    std::string whole;
    if (path.empty() || path.front() != '/') {
        std::vector<char> cwd(PATH_MAX + 1);
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
        whole = cwd.data();
        whole += '/';
    }
    whole.append(path);
    std::vector<std::string_view> parts;
    // The parts are views into whole, which must stay unchanged until out is built.
    std::string_view rest = whole;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing left to remove stays at the root: "/a/../../b" gives "/b".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view p : parts) {
        out += '/';
        out.append(p);
    }
    return out.empty() ? std::string("/") : out;
}

StatusCode os_append_file(const std::string& path, std::string_view bytes) {
    bool refused = false;
    const int fd = os_open_regular(path, O_WRONLY | O_APPEND | O_CREAT, refused);
    if (refused) return kWinOpenFailed;
    if (fd < 0) return os_last_error(OsOp::Open, path);
    std::size_t done = 0;
    StatusCode status = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            status = os_last_error(OsOp::Write, path);
            break;
        }
        // write may take only part of the bytes; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // A close error counts only when no write failed before it, so the first error is the one
    // reported.
    if (::close(fd) != 0 && status == 0) status = os_last_error(OsOp::Close, path);
    return status;
}

}  // namespace drav
