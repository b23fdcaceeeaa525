// Replacing a file as a whole.
#include "os/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "os/file.h"
#include "os/oserror.h"
#include "os/path.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/str.h"

namespace drav {

namespace {

// Write the file's data to the disk.
int sync_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno, OsOp::Open, path);
    int result = 0;
    if (::fsync(fd) != 0) result = os_error(errno, OsOp::Write, path);
    ::close(fd);
    return result;
}

// What follows a replace's rename and need not hold up the command: a
// thread of its own does it while the command goes on.
//
// - Releasing the old file.  Its storage goes back to the file system when
//   its last reference goes, which on a disk that discards freed blocks at
//   once takes a millisecond or more for a frame.  A replace keeps a
//   reference to the old file across its rename and hands it over here.
//   The reference holds no name, so a run that ends or is killed leaves
//   nothing behind.
// - Flushing the directory, which puts the rename itself on the disk.  The
//   file's data went to the disk before the rename, so the name holds the
//   old file or the whole new one at every moment, whatever stops the
//   machine; the flush only decides from when on a power cut keeps the new
//   one.  A directory waiting for its flush is flushed once for every
//   replace made in it meanwhile.
//
// A process that ends through exit waits for the flushes asked so far.
class AfterReplace;
AfterReplace& after_replace();

class AfterReplace {
public:
    void release(int fd) {
        if (!queue(Job{fd, {}})) ::close(fd);  // no thread, or it lags far behind: here and now
    }

    void flush_directory(const std::string& directory) {
        if (!ours()) {
            sync_directory(directory);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (waiting_.count(directory) != 0) return;  // the flush to come takes this rename too
        }
        if (!queue(Job{-1, directory})) sync_directory(directory);
    }

    void wait() {
        if (owner_.load() == 0 || !ours()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t asked = queued_;
        done_.wait(lock, [&] { return finished_ >= asked; });
    }

private:
    struct Job {
        int fd = -1;
        std::string directory;  // flush it when not empty
    };
    static constexpr std::size_t kMaxPending = 64;

    static void sync_directory(const std::string& directory) {
        const int fd = ::open(directory.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);
        ::close(fd);
    }

    // False in a forked child of the process that started the thread: the
    // child has no thread, and the lock may have been held for ever at the
    // fork.  Its work is done where it is asked.
    bool ours() const {
        const pid_t owner = owner_.load();
        return owner == 0 || owner == ::getpid();
    }

    bool queue(Job job) {
        if (!ours()) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!start_locked() || pending_.size() >= kMaxPending) return false;
        if (!job.directory.empty()) waiting_.insert(job.directory);
        pending_.push_back(std::move(job));
        ++queued_;
        wake_.notify_one();
        return true;
    }

    bool start_locked() {
        if (!started_) {
            started_ = true;
            try {
                std::thread([this] { run(); }).detach();
                running_ = true;
                owner_ = ::getpid();
                std::atexit([] { after_replace().wait(); });
            } catch (const std::system_error&) {
                running_ = false;
            }
        }
        return running_;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !pending_.empty(); });
            Job job = std::move(pending_.front());
            pending_.pop_front();
            // Taken off the waiting list before the flush starts: a rename
            // made from now on asks for a flush of its own.
            if (!job.directory.empty()) waiting_.erase(job.directory);
            lock.unlock();
            if (job.fd >= 0) ::close(job.fd);
            if (!job.directory.empty()) sync_directory(job.directory);
            lock.lock();
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> pending_;
    std::set<std::string> waiting_;  // directories with a flush queued, not started
    std::uint64_t queued_ = 0;
    std::uint64_t finished_ = 0;
    std::atomic<pid_t> owner_{0};  // the process whose thread it is
    bool started_ = false;
    bool running_ = false;
};

// Never destroyed: its thread waits for work until the process ends.
AfterReplace& after_replace() {
    static AfterReplace* const after = new AfterReplace;
    return *after;
}

// A reference to the file at path (not following a last link), or -1.
int hold_file(const std::string& path) { return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }

std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool os_spec_is_plain_file(TextIn spec) {
    OsPath path;
    if (os_path_from_spec(spec, path) != 0 || path.kind != OsPathKind::file) return false;
    // A device, pipe or directory that is there is written as it is: a
    // temporary renamed over it would put a plain file in its place.
    struct stat st{};
    return ::stat(path.path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

namespace {

std::string temp_suffix() { return "~" + std::to_string(static_cast<long>(::getpid())); }

// A name near the longest a file name may be leaves no room for the suffix:
// its temporary is then a short name of its own in the same directory, "~"
// and the process number in 62 signs (a name that begins with "~" is never
// read as one with the usual suffix), and "." and a count when that name is
// taken.  The names handed out remember the file they stand for.
constexpr std::string_view kSigns = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kShortSigns = 6;  // a process number in signs
constexpr std::size_t kShortCountDigits = 2;

std::string pid_signs(long pid) {
    std::string signs;
    do {
        signs.insert(signs.begin(), kSigns[static_cast<std::size_t>(pid % 62)]);
        pid /= 62;
    } while (pid > 0);
    return signs;
}

// The process number of a short temporary's name, or 0 for any other name.
long short_temp_pid(const std::string& name) {
    if (name.size() < 2 || name[0] != '~') return 0;
    const std::size_t dot = name.find('.');
    const std::size_t end = dot == std::string::npos ? name.size() : dot;
    if (end - 1 > kShortSigns) return 0;
    long pid = 0;
    for (std::size_t at = 1; at < end; ++at) {
        const std::size_t sign = kSigns.find(name[at]);
        if (sign == std::string_view::npos) return 0;
        pid = pid * 62 + static_cast<long>(sign);
    }
    if (pid > std::numeric_limits<pid_t>::max()) return 0;
    if (dot != std::string::npos) {
        const std::size_t digits = name.size() - dot - 1;
        if (digits == 0 || digits > kShortCountDigits ||
            name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
            return 0;
    }
    return pid;
}

std::mutex g_short_mutex;
std::map<std::string, std::string>& short_targets() {
    static std::map<std::string, std::string> targets;  // temporary spec -> target spec
    return targets;
}

// Where the name part of a spec begins (after its directory or device).
std::size_t name_start(std::string_view spec) {
    const std::size_t at = spec.find_last_of("/\\:");
    return at == std::string_view::npos ? 0 : at + 1;
}

bool entry_exists(TextIn spec) {
    OsPath path;
    struct stat st{};
    return os_path_from_spec(spec, path) == 0 && path.kind == OsPathKind::file &&
           ::lstat(path.path.c_str(), &st) == 0;
}

}  // namespace

int os_temp_spec_beside(TextIn spec, TextOut temp) {
    const auto length = static_cast<std::size_t>(STR_LEN_NONBLANK(spec));
    const std::string target(spec.substr(0, length));
    // A folder is no file to write (nor is "sd/._sc" that it gives): the
    // refusal's detail names the folder.
    if (os_spec_names_no_file(target)) {
        err_note_open_failure(target, kFileNameNeededWords);
        return kWinInvalidName;
    }
    const std::size_t start = name_start(target);
    const std::string name = target + temp_suffix();
    if (name.size() <= temp.size() && name.size() - start <= NAME_MAX) {
        text_set(temp, name);
        return 0;
    }
    const std::string stem = target.substr(0, start) + "~" + pid_signs(::getpid());
    for (int count = 0; count < 100; ++count) {
        const std::string candidate = count == 0 ? stem : stem + "." + std::to_string(count);
        if (candidate.size() > temp.size()) break;
        if (entry_exists(candidate)) continue;
        {
            std::lock_guard<std::mutex> lock(g_short_mutex);
            short_targets()[candidate] = target;
        }
        text_set(temp, candidate);
        return 0;
    }
    return kWinFilenameExcedRange;
}

std::string os_temp_target(std::string_view name) {
    {
        std::lock_guard<std::mutex> lock(g_short_mutex);
        if (const auto it = short_targets().find(std::string(name)); it != short_targets().end())
            return it->second;
    }
    const std::string suffix = temp_suffix();
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
        name.remove_suffix(suffix.size());
    return std::string(name);
}

namespace {

// The first file a run replaces in a directory clears the temporaries that
// killed runs left there (start-up clears only the directories it knows):
// one look at each directory a run, so that a write's cost stays that of
// its file.
void sweep_once(const std::string& directory) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(directory).second) return;
    }
    os_remove_stale_temporaries(directory);
}

}  // namespace

int os_replace_file(TextIn temp_spec, TextIn target_spec) {
    OsPath temp;
    int err = os_path_find_existing(temp_spec, temp);
    if (err != 0) return err;
    OsPath written;
    err = os_path_from_spec(target_spec, written);
    if (err != 0) return err;
    if (temp.kind != OsPathKind::file || written.kind != OsPathKind::file) return kWinAccessDenied;
    // The target goes where the temporary is, under the name given.
    const auto slash = written.path.find_last_of('/');
    const std::string name =
        slash == std::string::npos ? written.path : written.path.substr(slash + 1);
    const std::string directory = parent_of(temp.path);
    const std::string target = temp.path.find('/') == std::string::npos ? name : directory + "/" + name;
    OsPath existing;
    if (os_path_find_existing(target_spec, existing) != 0) existing.path.clear();

    // The data reaches the disk before the name does: whatever happens, the
    // name holds the old file or the whole new one.  The directory, which
    // puts the rename on the disk, is flushed after it off the command's
    // path (AfterReplace).
    err = sync_file(temp.path);
    if (err != 0) return err;
    const int old_file = hold_file(target);
    OsDirChange temp_gone(temp.path);
    OsDirChange target_made(target);
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
        const int rename_error = errno;
        if (old_file >= 0) ::close(old_file);
        return os_error(rename_error, OsOp::Rename, target);
    }
    temp_gone.done(false);
    target_made.done(true);
    if (old_file >= 0) after_replace().release(old_file);
    // An entry that stood for the target under another case is the old file.
    if (!existing.path.empty() && existing.path != target && existing.path != temp.path &&
        parent_of(existing.path) == directory) {
        OsDirChange gone(existing.path);
        if (::unlink(existing.path.c_str()) == 0) gone.done(false);
    }
    after_replace().flush_directory(directory);
    {
        std::lock_guard<std::mutex> lock(g_short_mutex);
        short_targets().erase(std::string(text_trim(temp_spec)));
    }
    sweep_once(directory);
    return 0;
}

namespace {

// Rename from to to unless an entry is there: 0, EEXIST when one is, or the
// errno of the failure.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the exclusive rename: a second link is made
    // only where no entry is.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

constexpr int kMostDamagedCopies = 999;

}  // namespace

int os_set_aside_damaged(TextIn spec, std::string& kept) {
    kept.clear();
    OsPath path;
    if (const int err = os_path_find_existing(spec, path); err != 0) return err;
    if (path.kind != OsPathKind::file) return kWinAccessDenied;
    const std::string given(text_trim(spec));
    for (int n = 1; n <= kMostDamagedCopies; ++n) {
        const std::string suffix = n == 1 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        const std::string to = path.path + suffix;
        OsDirChange made(to);
        OsDirChange gone(path.path);
        const int e = rename_no_replace(path.path, to);
        if (e == EEXIST) continue;
        if (e != 0) return os_error(e, OsOp::Rename, to);
        made.done(true);
        gone.done(false);
        after_replace().flush_directory(parent_of(to));
        kept = given + suffix;
        return 0;
    }
    return kWinFileExists;
}

void os_replace_flush() { after_replace().wait(); }

int os_remove_stale_temporaries(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        long pid = short_temp_pid(name);
        if (pid == 0) {
            const std::size_t tilde = name.rfind('~');
            if (tilde == std::string::npos || tilde == 0 || tilde + 1 == name.size()) continue;
            const std::string digits = name.substr(tilde + 1);
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            pid = std::stol(digits);
        }
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        OsDirChange gone(entry.path().string());
        if (::unlink(entry.path().c_str()) == 0) {
            gone.done(false);
            ++removed;
        }
    }
    return removed;
}

}  // namespace drav
