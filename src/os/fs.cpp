// Directories and file-system queries of the platform layer.
#include "os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "os/clock.h"
#include "os/file_replace.h"
#include "os/path.h"

namespace drav {

namespace {

// Written by fail, os_set_last_error and os_fs_reset, and untouched when a call succeeds, so a
// nonzero value may stem from a much earlier call. A reset clears the calling thread's copy alone.
thread_local StatusCode t_last_error = 0;

// ASCII letters only, whatever the locale: bytes of a UTF-8 sequence pass unchanged, so accented
// letters still differ by case.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = ascii_upper(c);
    return u;
}

// Record a failure as the last error and hand it back.
StatusCode fail(StatusCode code) {
    t_last_error = code;
    return code;
}

// "*" and "?" over the whole name, letters without regard to case.
bool glob_nocase(std::string_view p, std::string_view n) {
    std::size_t pi = 0;
    std::size_t ni = 0;
    // star is the last "*" met and mark the name position where its run ends. On a mismatch the
    // run grows by one and matching resumes after the star. "*.TXT" on "a.b.txt": the "." at 1
    // fits but "b" is no "T", so the run grows until the "." at 3 fits.
    std::size_t star = std::string_view::npos;
    std::size_t mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() && (p[pi] == '?' || ascii_upper(p[pi]) == ascii_upper(n[ni]))) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here; a pattern with anything but stars left over has not matched.
    return pi == p.size();
}

// "." and ".." first, then by the upper-case form, then by bytes.
bool search_order(const std::string& a, const std::string& b) {
    auto rank = [](const std::string& s) { return s == "." ? 0 : (s == ".." ? 1 : 2); };
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    // Upper-casing rather than lower-casing decides where "_" (95) falls: it sorts after the
    // letters (65 to 90), so "aab" comes before "a_b". The final byte comparison gives "A" and "a"
    // a fixed order.
    const std::string ua = upper(a);
    const std::string ub = upper(b);
    if (ua != ub) return ua < ub;
    return a < b;
}

// Adds no second slash: "/" and "a" give "/a". An empty dir leaves the name relative.
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A zero-terminated copy of text cut to the buffer (nothing for an empty one).
void put_cstring(std::span<char> buffer, std::string_view text) {
    // Without this check size() - 1 would wrap around for an empty buffer. Eight bytes given
    // "README.txt" hold "README." and the zero.
    if (buffer.empty()) return;
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::copy_n(text.begin(), n, buffer.begin());
    buffer[n] = '\0';
}

// The one search cursor of OS_FIND_NEXT.
struct FindCursor {
    // Stays true after a failed start and after the last entry; OS_FIND_CLOSE is what makes the
    // next call start afresh.
    bool open = false;
    bool start_reported = true;  // the start's failure has been given once
    StatusCode start_status = 0;
    OsDirSearch search;
};
FindCursor g_cursor;

}  // namespace

// ---- Last error ------------------------------------------------------------------

void OS_LAST_ERROR(StatusCode& status) { status = t_last_error; }

void os_set_last_error(StatusCode code) { t_last_error = code; }

// ---- Directory search --------------------------------------------------------------

bool os_wildcard_match(std::string_view pattern, std::string_view name) {
    if (glob_nocase(pattern, name)) return true;
    // The special endings apply to names without a dot. "*.*" fails on "README" above because
    // there is no dot to match, then is retried as "*" and succeeds; "*." is retried the same way,
    // while "a.txt" stops here.
    if (name.find('.') != std::string_view::npos || pattern.size() < 2) return false;
    if (pattern.ends_with(".*")) return glob_nocase(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.back() == '.') return glob_nocase(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

// Division truncates toward zero, so times before the epoch are corrected downward: -1500 ns gives
// -1, then -2 microseconds.
std::string os_file_date_text(std::int64_t mtime_ns) {
    std::int64_t us = mtime_ns / 1000;
    if (mtime_ns < 0 && mtime_ns % 1000 != 0) --us;
    const CivilTime t = civil_time_utc(us);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%d-%04d  %d:%d:%d", t.month, t.day, t.year, t.hour,
                  t.minute, t.second - t.second % 2);
    return buf;
}

// Clears the old result first, so a failed start leaves an empty search on which next() answers
// 18. The error is only returned; OS_FIND_NEXT records it as the last error.
StatusCode OsDirSearch::start(std::string_view pattern) {
    dir_.clear();
    names_.clear();
    next_ = 0;
    // The separator stays with the directory part: "/x*" splits into "/" and "x*". Cut before it,
    // the directory part would be empty and mean the current directory.
    const std::size_t cut = pattern.find_last_of("\\/:");
    const std::string_view dir_part =
        cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
    const std::string_view name_part =
        cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);

    std::string dir = ".";
    if (!dir_part.empty()) {
        OsPath target;
        if (int err = os_path_find_existing(dir_part, target); err != 0) return err;
        if (target.kind != OsPathKind::file) return kWinPathNotFound;
        dir = target.path;
    }
    os_replace_wait_all();  // no temporary of a replace on its way is listed
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        // The error is about the directory as a part of the pattern: a
        // missing one is a missing path (3), a file named as one 267.
        const int err = errno;
        // err was saved first because building these strings may change errno.
        std::string bare = dir;
        while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
        return err == ENOENT ? os_error(err, OsOp::ListDir, join(bare, std::string(name_part)))
                             : os_error(err, OsOp::ListDir, bare);
    }
    while (const dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        // The entry is copied because readdir may reuse its buffer. A pattern ending in a
        // separator has no name part and so collects nothing, which gives 2.
        if (!name_part.empty() && os_wildcard_match(name_part, entry)) names_.emplace_back(entry);
    }
    ::closedir(d);
    std::sort(names_.begin(), names_.end(), search_order);
    dir_ = dir;
    return names_.empty() ? kWinFileNotFound : 0;
}

// The names are a snapshot from start(), but the attributes are read now. next_ moves on before
// the entry is examined, so a vanished one is passed over once and for all.
StatusCode OsDirSearch::next(OsFindEntry& entry) {
    while (next_ < names_.size()) {
        const std::string& name = names_[next_++];
        const std::string path = join(dir_, name);
        struct stat st {};
        // stat describes what a link leads to; lstat steps in for a dangling link, which is
        // therefore still listed. The entry is skipped when both fail.
        if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) continue;
        entry.name = name;
        entry.directory = S_ISDIR(st.st_mode);
        entry.size = entry.directory ? 0 : static_cast<std::int64_t>(st.st_size);
        // Judged by the mode bits alone, not by whether this process may write.
        entry.readonly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        // Widened before multiplying so that the product is computed in 64 bits.
        entry.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
        return 0;
    }
    return kWinNoMoreFiles;
}

void OS_FIND_NEXT(const char* pattern, std::span<char> name, std::span<char> datetime,
                  std::int32_t& size, std::int32_t& readonly, StatusCode& status) {
    // Outputs are emptied before anything can fail, so the error returns below need to set only
    // the status.
    put_cstring(name, "");
    put_cstring(datetime, "");
    size = 0;
    readonly = 0;
    if (!g_cursor.open) {
        // Marked open even if start fails; otherwise each later call would search again. With no
        // match the first call gives 2, and the following ones reach next() on an empty list and
        // give 18.
        g_cursor.open = true;
        g_cursor.start_status = g_cursor.search.start(pattern == nullptr ? "" : pattern);
        g_cursor.start_reported = g_cursor.start_status == 0;
    }
    if (!g_cursor.start_reported) {
        g_cursor.start_reported = true;
        status = fail(g_cursor.start_status);
        return;
    }
    OsFindEntry entry;
    status = g_cursor.search.next(entry);
    if (status != 0) {
        fail(status);
        return;
    }
    put_cstring(name, entry.name);
    put_cstring(datetime, os_file_date_text(entry.mtime_ns));
    // -1 stands for sizes above 2147483647, which the 32-bit result cannot hold.
    size = entry.size > INT32_MAX ? -1 : static_cast<std::int32_t>(entry.size);
    readonly = entry.readonly ? 1 : 0;
}

// A fresh cursor drops the names, the position and any start error not yet reported.
void OS_FIND_CLOSE() { g_cursor = FindCursor{}; }

// ---- Current directory ---------------------------------------------------------------

StatusCode OS_GET_CUR_DIR(std::span<char> buffer) {
    std::fill(buffer.begin(), buffer.end(), ' ');
    std::string cwd(PATH_MAX + 1, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return fail(os_error(errno, OsOp::Stat, ""));
    cwd.resize(cwd.find('\0'));
    // The zero byte needs room too: "/home/a" has 7 characters and takes a buffer of 8. This test
    // precedes the copy because put_cstring would silently cut the path.
    if (cwd.size() + 1 > buffer.size()) return fail(kWinFilenameExcedRange);
    put_cstring(buffer, cwd);
    return 0;
}

// chdir acts on the whole process, so it also moves the "." that a new search without a directory
// part and a free-space query without a root start from.
StatusCode OS_SET_CUR_DIR(const char* path) {
    OsPath target;
    if (int err = os_path_find_existing(path == nullptr ? "" : path, target); err != 0)
        return fail(err);
    if (target.kind != OsPathKind::file) return fail(kWinDirectory);
    if (::chdir(target.path.c_str()) != 0)
        return fail(os_error(errno, OsOp::ChangeDir, target.path));
    return 0;
}

// ---- Directories and entries -----------------------------------------------------------

namespace {

// A directory's path as an entry of its parent (trailing "/" dropped).
std::string entry_of(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// The lookup ignores case, so a new name differing only in case from an existing one resolves to
// that entry; mkdir then fails with EEXIST, reported as 183.
StatusCode os_make_dir(TextIn spec) {
    OsPath target;
    if (int err = os_path_find_existing(spec, target); err != 0) return fail(err);
    if (target.kind != OsPathKind::file) return fail(kWinAccessDenied);
    // Built before the system call and told done only once that call has succeeded; a failure
    // leaves the scope without done. os_remove_dir and os_remove_folder_files keep the same order,
    // passing false for a removal.
    OsDirChange made(entry_of(target.path));
    if (::mkdir(target.path.c_str(), 0777) != 0)
        return fail(os_error(errno, OsOp::MakeDir, target.path));
    made.done(true);
    return 0;
}

StatusCode os_remove_dir(TextIn spec) {
    OsPath target;
    if (int err = os_path_find_existing(spec, target); err != 0) return fail(err);
    if (target.kind != OsPathKind::file) return fail(kWinDirectory);
    OsDirChange gone(entry_of(target.path));
    if (::rmdir(target.path.c_str()) != 0)
        return fail(os_error(errno, OsOp::RemoveDir, target.path));
    gone.done(false);
    return 0;
}

// Failures here do not go through fail. A device counts as existing without a disk query, and a
// dangling link counts as missing because stat follows it.
bool os_entry_exists(TextIn spec) {
    OsPath target;
    if (os_path_find_existing(spec, target) != 0) return false;
    if (target.kind != OsPathKind::file) return true;
    struct stat st {};
    return ::stat(target.path.c_str(), &st) == 0;
}

// ---- A folder's files -------------------------------------------------------------

namespace {

// The folder a spec names, opened as a folder (links to it followed: the
// folder is where they lead); -1 with the error in err.
int open_folder(TextIn spec, std::string& path, StatusCode& err) {
    // On success the caller owns the descriptor and must close it. err is only returned, so the
    // callers pass it to fail.
    OsPath target;
    err = os_path_find_existing(spec, target);
    if (err == 0 && target.kind != OsPathKind::file) err = kWinDirectory;
    if (err != 0) return -1;
    path = entry_of(target.path);
    // O_DIRECTORY makes a plain file fail with ENOTDIR, reported below as 267; O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) err = errno == ENOTDIR ? kWinDirectory : os_error(errno, OsOp::ListDir, path);
    return fd;
}

// Expects a status taken without following links; otherwise a link would show up as the kind of
// its target.
OsFolderEntry::Kind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return OsFolderEntry::Kind::file;
    if (S_ISLNK(st.st_mode)) return OsFolderEntry::Kind::link;
    if (S_ISDIR(st.st_mode)) return OsFolderEntry::Kind::folder;
    return OsFolderEntry::Kind::other;
}

}  // namespace

StatusCode os_folder_entries(TextIn spec, std::vector<OsFolderEntry>& entries) {
    entries.clear();
    std::string path;
    StatusCode err = 0;
    const int fd = open_folder(spec, path, err);
    if (fd < 0) return fail(err);
    // On success the stream owns fd and closedir closes it, yet fd stays usable for fstatat in the
    // loop. On failure fd is still ours to close, after errno has been translated.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        err = os_error(errno, OsOp::ListDir, path);
        ::close(fd);
        return fail(err);
    }
    // readdir returns null both at the end and on an error; a cleared errno tells the two apart.
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        OsFolderEntry e;
        e.name = name;
        e.kind = kind_of(st);
        e.read_only = e.kind == OsFolderEntry::Kind::file && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        entries.push_back(std::move(e));
        errno = 0;
    }
    err = errno != 0 ? os_error(errno, OsOp::NextFile, path) : 0;
    ::closedir(dir);
    // After this return entries may hold a partial, unsorted list, so the status must be checked
    // first.
    if (err != 0) return fail(err);
    std::sort(entries.begin(), entries.end(),
              [](const OsFolderEntry& a, const OsFolderEntry& b) { return a.name < b.name; });
    return 0;
}

// Works through names in order and ends at the first error; entries already removed stay removed.
// A name listed twice is no error, as the second round finds it gone. If the folder itself cannot
// be opened, failed stays empty.
StatusCode os_remove_folder_files(TextIn spec, const std::vector<std::string>& names,
                                  const std::function<bool()>& stop, std::string& failed) {
    failed.clear();
    std::string path;
    StatusCode err = 0;
    const int fd = open_folder(spec, path, err);
    if (fd < 0) return fail(err);
    for (const std::string& name : names) {
        if (stop && stop()) {
            err = kWinOperationAborted;
        } else if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            // A slash would let a name reach below or outside the opened folder.
            err = kWinInvalidName;
        } else {
            struct stat st {};
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                err = os_error(errno, OsOp::Stat, path + "/" + name);
            } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                err = kWinAccessDenied;
            } else {
                OsDirChange gone(path + "/" + name);
                // Flags of 0 make unlinkat refuse a directory, even one that replaced the file
                // since the check above. An entry that vanished in between counts as removed.
                if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
                    err = os_error(errno, OsOp::Delete, path + "/" + name);
                } else {
                    gone.done(false);
                }
            }
        }
        if (err != 0) {
            failed = name;
            break;
        }
    }
    ::close(fd);
    return err != 0 ? fail(err) : 0;
}

// ---- Free space ---------------------------------------------------------------------

namespace {
// Negative means no override; 0 is a valid setting and simulates a full disk.
std::int64_t g_disk_free_for_tests = -1;
}

void os_set_disk_free_for_tests(std::int64_t free_bytes) { g_disk_free_for_tests = free_bytes; }

void OS_DISK_FREE_SPACE(const char* root, std::uint64_t& bytes_per_cluster,
                        std::uint64_t& free_clusters, std::int32_t& failed) {
    // Starts out as the failure answer, so the early returns only have to record the error.
    bytes_per_cluster = 0;
    free_clusters = 0;
    failed = 1;
    std::string path = ".";
    if (root != nullptr && root[0] != '\0') {
        OsPath target;
        if (int err = os_path_find_existing(root, target); err != 0) {
            fail(err);
            return;
        }
        if (target.kind != OsPathKind::file) {
            fail(kWinNotSupported);
            return;
        }
        path = target.path;
    }
    struct statvfs vfs {};
    // The override still needs statvfs to succeed; for a bad root control falls through to the
    // real query, which reports the error. 5000 bytes become 4 units of 1024.
    if (g_disk_free_for_tests >= 0 && ::statvfs(path.c_str(), &vfs) == 0) {
        bytes_per_cluster = 1024;
        free_clusters = static_cast<std::uint64_t>(g_disk_free_for_tests) / 1024;
        failed = 0;
        return;
    }
    if (::statvfs(path.c_str(), &vfs) != 0) {
        fail(os_error(errno, OsOp::Stat, path));
        return;
    }
    // f_bavail counts in units of f_frsize, so the two belong together: 4096 and 1000 mean 4096000
    // bytes. It leaves out blocks reserved for privileged users.
    bytes_per_cluster = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    free_clusters = vfs.f_bavail;
    failed = 0;
}

void os_fs_reset() {
    g_disk_free_for_tests = -1;
    OS_FIND_CLOSE();
    t_last_error = 0;
}

}  // namespace drav
