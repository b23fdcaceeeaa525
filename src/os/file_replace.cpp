// Replacing a file as a whole.
#include "os/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os/file.h"
#include "os/oserror.h"
#include "os/path.h"
#include "support/err.h"
#include "support/fspec.h"
#include "support/str.h"

namespace drav {

namespace {

// Write the file's data to the disk.  Returns 0 or the Windows error;
// error receives the system's error number.
int sync_file(const std::string& path, int& error) {
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return os_error(error, OsOp::Open, path);
    }
    int result = 0;
    if (::fsync(fd) != 0) {
        error = errno;
        result = os_error(error, OsOp::Write, path);
    }
    ::close(fd);
    return result;
}

// One replace, its paths found: the temporary's data is flushed, then it is
// renamed to target; existing is an entry that stood for the target under
// another case (empty when none); temp_spec the temporary as the caller
// named it.
struct ReplaceStep {
    std::string temp;
    std::string target;
    std::string existing;
    std::string directory;
    std::string temp_spec;
};
// 0, or the Windows error of the step that failed and, in words, what it
// means for the file.
int replace_now(const ReplaceStep& step, std::string& words);

// The upper-case last part of a path: what a look-up of any spelling of a
// file in any directory is matched on while its replace is on its way.
std::string name_key(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.find_last_of('/');
    std::string key(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return key;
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
// - With replaces behind the caller (os_replace_set_behind), the replace
//   itself: the flush of the temporary's data, which waits on the disk, and
//   the rename after it.  Until then the name holds the old file, whole; a
//   look-up of the name (os/path.h) waits for the rename, so that the
//   program never reads the old file after the command that replaced it.
//   Replaces are done in the order they were asked.
//
// A process that ends through exit waits for the work asked so far.
class AfterReplace;
AfterReplace& after_replace();
// The replaces behind the caller have a thread of their own, so that the
// flushes of their data do not wait in line behind the flushes of
// directories, nor these behind them.
AfterReplace& replace_behind();
void wait_for_everything();

class AfterReplace {
public:
    void release(int fd) {
        if (!queue(Job{fd, {}, nullptr})) ::close(fd);  // no thread, or it lags far behind: here and now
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
        if (!queue(Job{-1, directory, nullptr})) sync_directory(directory);
    }

    // Hand the replace to the thread; false when it is to be done here (no
    // thread, or a forked child).  Waits while the thread lags far behind:
    // a replace is never done before one asked earlier.
    bool replace(ReplaceStep step) {
        if (!ours()) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        if (!start_locked()) return false;
        done_.wait(lock, [&] { return pending_.size() < kMaxPending; });
        names_.insert(name_key(step.target));
        names_.insert(name_key(step.temp));
        ++in_flight_;
        Job job;
        job.step = std::make_unique<ReplaceStep>(std::move(step));
        pending_.push_back(std::move(job));
        ++queued_;
        wake_.notify_one();
        return true;
    }

    void wait() {
        if (owner_.load() == 0 || !ours()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        const std::uint64_t asked = queued_;
        done_.wait(lock, [&] { return finished_ >= asked; });
    }

    // Wait until no replace of a file whose name is path's last part is on
    // its way.
    // Every replace when path is empty.
    void wait_for_name(std::string_view path) {
        if (in_flight_.load() == 0 || !ours()) return;
        const std::string key = path.empty() ? std::string() : name_key(path);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return key.empty() ? names_.empty() : names_.count(key) == 0; });
    }

    std::vector<OsReplaceFailure> take_failures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(failures_, {});
    }

private:
    struct Job {
        int fd = -1;
        std::string directory;  // flush it when not empty
        std::unique_ptr<ReplaceStep> step;  // a replace behind the caller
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
                std::atexit(wait_for_everything);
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
            std::string words;
            const int failed = job.step ? replace_now(*job.step, words) : 0;
            lock.lock();
            if (job.step) {
                names_.erase(names_.find(name_key(job.step->target)));
                names_.erase(names_.find(name_key(job.step->temp)));
                --in_flight_;
                if (failed != 0) failures_.push_back({job.step->target, failed, std::move(words)});
            }
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job> pending_;
    std::set<std::string> waiting_;  // directories with a flush queued, not started
    std::multiset<std::string> names_;  // name_key of the files of the replaces on their way
    std::atomic<int> in_flight_{0};     // replaces on their way
    std::vector<OsReplaceFailure> failures_;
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

AfterReplace& replace_behind() {
    static AfterReplace* const behind = new AfterReplace;
    return *behind;
}

// The replaces first: their renames ask for flushes of their directories.
void wait_for_everything() {
    replace_behind().wait();
    after_replace().wait();
}

// A reference to the file at path (not following a last link), or -1.
int hold_file(const std::string& path) { return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }

std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string last_part(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A chain of links longer than the system itself follows is taken for a
// loop.
constexpr int kMostLinks = 40;

// The file a replace of path writes.  A symbolic link is no file of its
// own: the file at the end of its links is replaced (a relative link counts
// from the link's directory), in its own directory, and every link stays as
// it is.  That file need not exist yet: a link to a file not made yet makes
// it.
struct LinkedFile {
    std::string path;   // the file; behind links, its directory found whole
    bool linked = false;
    std::string words;  // a failure in words
};

int follow_links(const std::string& path, LinkedFile& out) {
    out = LinkedFile{path, false, {}};
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == kMostLinks) {
            out.words = "its links lead round in a circle";
            return kWinBadPathname;
        }
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) {
            out.words = "its link cannot be read";
            return n < 0 ? os_error(errno, OsOp::Stat, at) : kWinBadPathname;
        }
        to.resize(static_cast<std::size_t>(n));
        const std::string from = parent_of(at);
        at = to.front() == '/' || from == "." ? to : from + "/" + to;
        out.linked = true;
    }
    if (!out.linked) return 0;
    const std::string name = last_part(at);
    if (name.empty() || name == "." || name == "..") {
        out.words = "a link to " + at + ", which is no file";
        return kWinAccessDenied;
    }
    // The directory as a whole path without links: the temporary and the
    // rename go there whatever the working directory does meanwhile.
    const std::string dir = parent_of(at);
    char whole[PATH_MAX];
    if (::realpath(dir.c_str(), whole) == nullptr) {
        const int e = errno;
        out.path = at;
        out.words = "a link to " + at + ", whose folder " +
                    (e == ENOENT || e == ENOTDIR ? std::string("does not exist") : "cannot be used");
        return e == ENOENT || e == ENOTDIR ? kWinPathNotFound : os_error(e, OsOp::Stat, dir);
    }
    out.path = std::string(whole) + (whole[1] == '\0' ? "" : "/") + name;
    return 0;
}

bool same_directory(const std::string& a, const std::string& b) {
    struct stat sa{};
    struct stat sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The failure of a replace said for the file the caller named: the detail
// names it, and the report says the words in place of the status's code.
int note_failure(std::string_view name, int status, const std::string& words) {
    if (status != 0 && !words.empty()) {
        err_note_file_failure(name, words);
        err_note_status_words(status, words);
    }
    return status;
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

// The temporaries of this program carry a mark of their own, with the
// identity of the run that made them: "~dravPID-START", START the moment the
// process started, in clock ticks after the machine's start (the 22nd field
// of /proc/PID/stat), so that a process number the system hands out again
// later names another run.  A temporary is NAME and the mark.  No other name
// is ever taken for a temporary of a run that ended: a user's "notes~2024"
// or "x.txt~31337" is the user's.
//
// A name near the longest a file name may be leaves no room for the mark:
// its temporary is then a short name of its own in the same directory, "~"
// and the process number in 62 signs, and "." and a count when that name is
// taken.  Such a name has no room for a mark either, so nothing tells it from
// a name of the user's: the sweep never takes it (a run killed while writing
// such a file leaves it); the run that made it removes it when its replace
// fails.
constexpr std::string_view kMarkHead = "~drav";
constexpr std::string_view kSigns = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string pid_signs(long pid) {
    std::string signs;
    do {
        signs.insert(signs.begin(), kSigns[static_cast<std::size_t>(pid % 62)]);
        pid /= 62;
    } while (pid > 0);
    return signs;
}

std::string short_stem() { return "~" + pid_signs(static_cast<long>(::getpid())); }

// The start of process pid in clock ticks after boot, or -1 when the process
// is not there (or /proc cannot tell).  The command name in the second field
// may hold blanks and parentheses: the fields after it follow the last ")".
long long process_start(long pid) {
    if (pid <= 0) return -1;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return -1;
    const std::string_view stat(buffer, static_cast<std::size_t>(n));
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return -1;
    // Fields from the third on: state is field 3, starttime field 22.
    std::size_t at = close + 1;
    for (int field = 2; field < 22; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return -1;
        if (field == 21) break;
        at = stat.find(' ', at);
        if (at == std::string_view::npos) return -1;
    }
    long long start = 0;
    bool digits = false;
    for (; at < stat.size() && stat[at] >= '0' && stat[at] <= '9'; ++at) {
        if (start > std::numeric_limits<long long>::max() / 10 - 10) return -1;
        start = start * 10 + (stat[at] - '0');
        digits = true;
    }
    return digits ? start : -1;
}

std::string mark_of(long pid, long long start) {
    return std::string(kMarkHead) + std::to_string(pid) + "-" + std::to_string(start);
}

// This run's mark, read once a process (a forked child is a run of its own).
std::string run_mark() {
    static std::mutex mutex;
    static long made_for = 0;
    static std::string mark;
    const long pid = static_cast<long>(::getpid());
    std::lock_guard<std::mutex> lock(mutex);
    if (made_for != pid) {
        mark = mark_of(pid, std::max(process_start(pid), 0LL));  // 0: /proc cannot tell
        made_for = pid;
    }
    return mark;
}

std::string temp_suffix() { return run_mark(); }

// A run named by a temporary's mark.
struct MarkedRun {
    long pid = 0;
    long long start = -1;
};

// Reads a decimal number of 1 to max_digits digits from text at at; false
// when there is none.
bool read_number(std::string_view text, std::size_t& at, std::size_t max_digits, long long& value) {
    const std::size_t begin = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - begin < max_digits)
        value = value * 10 + (text[at++] - '0');
    return at > begin && (at == text.size() || text[at] < '0' || text[at] > '9');
}

// The run whose temporary a name is, or false for any other name: NAME and
// a whole mark at its end.  Anything else after the mark, a number too long,
// a leading zero, no name before it, makes it no temporary.
bool marked_run(const std::string& name, MarkedRun& run) {
    const std::size_t head = name.rfind(kMarkHead);
    if (head == std::string::npos || head == 0) return false;
    std::size_t at = head + kMarkHead.size();
    long long pid = 0;
    long long start = 0;
    if (at < name.size() && name[at] == '0') return false;
    if (!read_number(name, at, 10, pid) || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (at >= name.size() || name[at] != '-') return false;
    ++at;
    if (at + 1 < name.size() && name[at] == '0') return false;
    if (!read_number(name, at, 18, start) || at != name.size()) return false;
    run.pid = static_cast<long>(pid);
    run.start = start;
    return true;
}

// Has the run that made a temporary ended?  Only when its process is not
// there, or the process of that number started at another moment (another
// run with the number again).  When the system cannot tell, the run counts
// as going on: its file stays.
bool run_has_ended(const MarkedRun& run) {
    const long long start = process_start(run.pid);
    if (start >= 0) return start != run.start;
    if (::kill(static_cast<pid_t>(run.pid), 0) == 0 || errno != ESRCH) return false;
    return true;
}

// Objects of the whole run (not made on first use): the replace thread
// uses them until the process has ended its waits at exit.
std::mutex g_short_mutex;
std::map<std::string, std::string> g_short_targets;  // temporary spec -> target spec
std::map<std::string, std::string>& short_targets() { return g_short_targets; }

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

namespace {

// A spec that names path as it stands (a whole path): true unless the spec
// grammar would read the path otherwise (a colon for a device, a backslash
// for a separator, a last part that names a device).
bool path_is_its_spec(const std::string& path) {
    if (path.find_first_of(":\\") != std::string::npos) return false;
    OsPath back;
    return os_path_from_spec(path, back) == 0 && back.kind == OsPathKind::file && back.path == path;
}

// The temporary of target (a spec whose name part begins at start): target
// and the suffix, or, when that does not fit the field or the file system's
// longest name, a short name in the same directory.  The spec of a file
// behind links is its whole path, which must read back as itself.
int temp_spec_for(const std::string& target, std::size_t start, bool whole_path, TextOut temp) {
    const std::string name = target + temp_suffix();
    if (name.size() <= temp.size() && name.size() - start <= NAME_MAX &&
        (!whole_path || path_is_its_spec(name))) {
        text_set(temp, name);
        return 0;
    }
    const std::string stem = target.substr(0, start) + short_stem();
    if (whole_path && !path_is_its_spec(stem)) return kWinInvalidName;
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

}  // namespace

namespace {

// The first file a run writes in a directory clears the temporaries that
// killed runs left there (start-up clears only the directories it knows),
// before the write, whether or not its replace succeeds: one look at each
// directory a run, so that a write's cost stays that of its file.
std::mutex g_swept_mutex;
std::set<std::string> g_swept;

void sweep_once(const std::string& directory) {
    {
        std::lock_guard<std::mutex> lock(g_swept_mutex);
        if (!g_swept.insert(directory).second) return;
    }
    os_remove_stale_temporaries(directory);
}

// A replace that failed takes its new copy away: nothing of it is left
// beside the file.
void drop_temporary(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    OsDirChange gone(path);
    if (::unlink(path.c_str()) == 0) gone.done(false);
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
    // A link keeps its place: the temporary goes beside the file it leads
    // to, which the replace then takes the place of.
    OsPath found;
    LinkedFile file;
    if (os_path_find_existing(target, found) == 0 && found.kind == OsPathKind::file) {
        if (const int err = follow_links(found.path, file); err != 0)
            return note_failure(target, err, file.words);
    }
    const std::string& written = file.linked ? file.path : target;
    const std::size_t start = file.linked ? written.rfind('/') + 1 : name_start(target);
    if (file.linked) {
        sweep_once(parent_of(file.path));
    } else if (OsPath path; os_path_from_spec(target, path) == 0 && path.kind == OsPathKind::file) {
        sweep_once(parent_of(path.path));
    }
    // A replace of the file still on its way uses the temporary this name
    // gives: it is done before the temporary is written again.
    os_replace_wait_for(written.substr(start));
    const int err = temp_spec_for(written, start, file.linked, temp);
    if (err == kWinInvalidName)
        return note_failure(target, err, "a link to " + written + ", a name that cannot be written here");
    return err;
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

std::atomic<bool> g_behind{false};

// What a failed step of a replace means for the file, in words.
std::string not_replaced(const ReplaceStep& step, int err) {
    struct stat st{};
    if (err == ENOENT && ::lstat(step.temp.c_str(), &st) != 0)
        return "not replaced: its new copy " + last_part(step.temp) + " was removed meanwhile";
    if (err == ENOENT) return "not replaced: its folder was removed meanwhile";
    const std::string words = err_errno_words(err);
    return "not replaced: " + (words.empty() ? std::string(std::strerror(err)) : words);
}

// The new file takes the old one's permissions (and its group, where the
// owner may give it), so that a file shared with others stays shared.
void keep_permissions(const ReplaceStep& step) {
    struct stat old_file{};
    struct stat new_file{};
    if (::lstat(step.target.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode) ||
        ::lstat(step.temp.c_str(), &new_file) != 0)
        return;
    // A group that is not one of the user's stays the user's own.
    const bool regrouped = new_file.st_gid != old_file.st_gid &&
                           ::chown(step.temp.c_str(), static_cast<uid_t>(-1), old_file.st_gid) == 0;
    // After a change of group too, which may clear the set-id bits.
    if (regrouped || (new_file.st_mode & 07777) != (old_file.st_mode & 07777))
        ::chmod(step.temp.c_str(), old_file.st_mode & 07777);
}

int replace_now(const ReplaceStep& step, std::string& words) {
    // The data reaches the disk before the name does: whatever happens, the
    // name holds the old file or the whole new one.  The directory, which
    // puts the rename on the disk, is flushed after it off the command's
    // path (AfterReplace).
    int error = 0;
    if (const int err = sync_file(step.temp, error); err != 0) {
        words = not_replaced(step, error);
        drop_temporary(step.temp);
        return err;
    }
    keep_permissions(step);
    const int old_file = hold_file(step.target);
    OsDirChange temp_gone(step.temp);
    OsDirChange target_made(step.target);
    if (::rename(step.temp.c_str(), step.target.c_str()) != 0) {
        const int rename_error = errno;
        if (old_file >= 0) ::close(old_file);
        words = not_replaced(step, rename_error);
        drop_temporary(step.temp);
        return os_error(rename_error, OsOp::Rename, step.target);
    }
    temp_gone.done(false);
    target_made.done(true);
    if (old_file >= 0) after_replace().release(old_file);
    // An entry that stood for the target under another case is the old file.
    if (!step.existing.empty()) {
        OsDirChange gone(step.existing);
        if (::unlink(step.existing.c_str()) == 0) gone.done(false);
    }
    after_replace().flush_directory(step.directory);
    {
        std::lock_guard<std::mutex> lock(g_short_mutex);
        short_targets().erase(step.temp_spec);
    }
    sweep_once(step.directory);
    return 0;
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
    ReplaceStep step;
    step.directory = parent_of(temp.path);
    OsPath existing;
    const bool found = os_path_find_existing(target_spec, existing) == 0;
    // A link stays: the file it leads to is replaced, in its own directory,
    // where os_temp_spec_beside made the temporary.
    LinkedFile file;
    if (found) {
        if (const int e = follow_links(existing.path, file); e != 0) {
            drop_temporary(temp.path);
            return note_failure(target_spec, e, file.words);
        }
    }
    if (file.linked) {
        if (!same_directory(parent_of(file.path), step.directory)) {
            drop_temporary(temp.path);
            return note_failure(target_spec, kWinNotSameDevice, "not replaced: its links were changed meanwhile");
        }
        step.target = step.directory + "/" + last_part(file.path);
    } else {
        // The target goes where the temporary is, under the name given.
        const std::string name = last_part(written.path);
        step.target = temp.path.find('/') == std::string::npos ? name : step.directory + "/" + name;
        if (found && existing.path != step.target && existing.path != temp.path &&
            parent_of(existing.path) == step.directory)
            step.existing = existing.path;
    }
    step.temp = std::move(temp.path);
    step.temp_spec = std::string(text_trim(temp_spec));
    std::string words;
    // Behind the caller only a regular file over a regular file or over no
    // entry: anything else fails, or is refused, here and now, where the
    // caller hears of it.
    const auto plain = [](const std::string& path, bool may_be_missing) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) return may_be_missing && errno == ENOENT;
        return S_ISREG(st.st_mode);
    };
    // A file behind links is replaced here and now: a look-up of the link's
    // name does not wait for a replace of another name.
    if (g_behind && !file.linked && plain(step.temp, false) && plain(step.target, true)) {
        // The thread may rename after the working directory has changed.
        if (step.temp.front() != '/') {
            std::error_code ec;
            const std::string here = std::filesystem::current_path(ec).string();
            if (ec || here.empty() || here.front() != '/')
                return note_failure(target_spec, replace_now(step, words), words);
            const auto absolute = [&here](const std::string& path) {
                return path.empty() || path.front() == '/' ? path : here + "/" + path;
            };
            step.temp = absolute(step.temp);
            step.target = absolute(step.target);
            step.existing = absolute(step.existing);
            step.directory = absolute(step.directory);
        }
        if (replace_behind().replace(step)) return 0;
    }
    return note_failure(target_spec, replace_now(step, words), words);
}

int os_write_file_whole(const std::string& path, std::string_view data) {
    LinkedFile file;
    if (const int err = follow_links(path, file); err != 0) return note_failure(path, err, file.words);
    ReplaceStep step;
    step.target = file.path;
    step.directory = parent_of(file.path);
    const std::string name = last_part(file.path);
    step.temp = name.size() + temp_suffix().size() <= NAME_MAX ? file.path + temp_suffix()
                                                               : step.directory + "/" + short_stem();
    sweep_once(step.directory);
    const int fd = ::open(step.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno, OsOp::Create, step.temp);
    int err = 0;
    for (std::size_t done = 0; done < data.size() && err == 0;) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) err = os_error(n < 0 ? errno : ENOSPC, OsOp::Write, step.temp);
        else done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && err == 0) err = os_error(errno, OsOp::Close, step.temp);
    std::string words;
    if (err == 0) err = replace_now(step, words);
    if (err != 0) ::unlink(step.temp.c_str());
    return err;
}

void os_replace_set_behind(bool on) { g_behind = on; }

void os_replace_wait_for(std::string_view path) {
    if (!path.empty()) replace_behind().wait_for_name(path);
}

void os_replace_wait_all() { replace_behind().wait_for_name({}); }

std::vector<OsReplaceFailure> os_replace_take_failures() { return replace_behind().take_failures(); }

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
    // A link stays: the file it leads to is set aside beside that file, and
    // the file written next is made through the link.
    LinkedFile file;
    if (const int err = follow_links(path.path, file); err != 0) return note_failure(spec, err, file.words);
    const std::string given = file.linked ? file.path : std::string(text_trim(spec));
    if (file.linked) path.path = file.path;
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

void os_replace_flush() { wait_for_everything(); }

int os_remove_stale_temporaries(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        MarkedRun run;
        if (!marked_run(name, run) || !run_has_ended(run)) continue;
        // Only a plain file of this user: never a link (nor what it leads
        // to), a folder or anything else that happens to carry the name.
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

std::string os_temp_suffix() { return temp_suffix(); }

std::string os_temp_mark_of(long pid) {
    const long long start = process_start(pid);
    return start < 0 ? std::string() : mark_of(pid, start);
}

}  // namespace drav
