// File handles of the platform layer.
#include "os/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <string>

#include "os/fs.h"
#include "os/oserror.h"
#include "os/path.h"
#include "support/str.h"

namespace drav {

namespace {

// The -1 serves as the invalid handle and, in OS_READ_FILE, as the failed count. OS_WRITE_FILE
// does not use this, since it returns the bytes written so far.
FileHandle failed(StatusCode code) {
    os_set_last_error(code);
    return -1;
}

// The error of a failed transfer: a handle that is open but not for this
// transfer (written when opened for reading only) is refused access (5);
// one that is not open at all is invalid (6).
StatusCode transfer_error(int err, FileHandle handle, OsOp op) {
    // F_GETFD succeeds on any open descriptor whatever its access mode. The probe may overwrite
    // errno, so the caller's value comes in as err.
    if (err == EBADF && handle >= 0 && ::fcntl(handle, F_GETFD) != -1) return kWinAccessDenied;
    return os_error(err, op, "");
}

// One note per thread, so a refusal in one thread never shows up in another's error detail.
thread_local bool t_not_regular = false;

}  // namespace

void os_note_not_regular() { t_not_regular = true; }

bool os_take_not_regular() {
    const bool was = t_not_regular;
    t_not_regular = false;
    return was;
}

// "sd/" leaves an empty last part and "sd/._sc" leaves "._sc", so both give true; "sd/a.txt" gives
// false. A blank spec gives false as well, so callers must deal with it themselves.
bool os_spec_names_no_file(std::string_view spec) {
    spec = text_trim(spec);
    if (spec.empty() || os_names_device(spec)) return false;
    const std::size_t at = spec.find_last_of("/\\:]");
    const std::string_view last = at == std::string_view::npos ? spec : spec.substr(at + 1);
    return last.empty() || last.front() == '.';
}

bool os_names_device(std::string_view spec) {
    const std::size_t end = spec.find_last_not_of(' ');
    spec = spec.substr(0, end == std::string_view::npos ? 0 : end + 1);
    // A colon is no separator here, so "COM2:" reaches the device check whole.
    const std::size_t slash = spec.find_last_of("/\\");
    return os_is_device_name(slash == std::string_view::npos ? spec : spec.substr(slash + 1));
}

bool os_path_not_regular(const char* path, bool& directory) {
    struct stat st {};
    directory = false;
    // A path that cannot be examined is not refused: the open that follows reports the real error.
    // Character and block devices pass too, and are judged on the descriptor by
    // os_refuse_not_regular.
    if (::stat(path, &st) != 0) return false;
    directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return false;
    os_note_not_regular();
    return true;
}

// Looks at the descriptor rather than the path, because the entry may have been exchanged between
// the look-up and the open. After true the descriptor is closed and must not be used again.
bool os_refuse_not_regular(int fd, bool reading, bool null_device) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
        const bool device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
        if (pipe || (reading && device && !null_device)) {
            ::close(fd);
            os_note_not_regular();
            return true;
        }
    }
    // O_NONBLOCK was only there for the open. Left set, a device with nothing ready would make a
    // later read or write fail with EAGAIN instead of waiting.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return false;
}

int os_open_regular(const std::string& path, int flags, bool& refused) {
    refused = false;
    (void)os_take_not_regular();
    bool directory = false;
    if (os_path_not_regular(path.c_str(), directory)) {
        refused = true;
        errno = directory ? EISDIR : ENXIO;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    bool refuse = os_refuse_not_regular(fd, (flags & O_ACCMODE) == O_RDONLY, false);
    struct stat st {};
    // A directory opens without error for reading only, and os_refuse_not_regular lets it through,
    // so it is caught here. When refuse is already true the descriptor is closed, hence the test
    // before fstat.
    if (!refuse && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        os_note_not_regular();
        refuse = true;
    }
    if (!refuse) return fd;
    refused = true;
    errno = ENXIO;
    return -1;
}

std::FILE* os_open_read_stream(const std::string& path, bool& refused) {
    const int fd = os_open_regular(path, O_RDONLY, refused);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    // A successful fdopen hands the descriptor to the stream, and fclose then closes it; only on
    // failure is it still ours to close.
    if (f == nullptr) ::close(fd);
    return f;
}

std::FILE* os_open_read_text_stream(const std::string& path, bool& refused) {
    std::FILE* f = os_open_read_stream(path, refused);
    if (f == nullptr) return f;
    char head[kUtf8ByteOrderMark.size()];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    // With a mark, the read has already moved past it. Otherwise the stream goes back to the
    // start, which also clears the end-of-file state that a file shorter than the mark leaves
    // behind.
    if (str_byte_order_mark({head, got}) == 0) std::rewind(f);
    return f;
}

FileHandle OS_CREATE_FILE(const char* name, std::int32_t creation, std::uint32_t access) {
    int flags = O_CLOEXEC;
    const bool read = (access & kOsGenericRead) != 0;
    const bool write = (access & kOsGenericWrite) != 0;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    OsOp op = OsOp::Open;
    switch (creation) {
        case kOsCreateNew:
            flags |= O_CREAT | O_EXCL;
            op = OsOp::CreateExclusive;
            break;
        case kOsCreateAlways:
        case kOsOpenAlways:
            flags |= O_CREAT;
            op = OsOp::Create;
            break;
        case kOsOpenExisting:
        case kOsTruncateExisting:
            break;
        default:
            return failed(kWinInvalidParameter);
    }
    // O_TRUNC is deliberately absent from the flags: the open would empty the file before the lock
    // below could be refused.
    const bool empty_it = creation == kOsCreateAlways || creation == kOsTruncateExisting;
    t_not_regular = false;

    OsPath target;
    if (int err = os_path_find_existing(name == nullptr ? "" : name, target); err != 0)
        return failed(err);
    if (target.kind == OsPathKind::console) return failed(kWinNotSupported);

    // A device name (a printer port) is written as whatever it names.
    const bool port = write && os_names_device(name == nullptr ? "" : name);
    bool directory = false;
    if (!port && os_path_not_regular(target.path.c_str(), directory))
        return failed(directory ? kWinAccessDenied : kWinOpenFailed);
    // No open waits for a pipe's other end (it is refused).
    OsDirChange change(target.path);
    const int fd = ::open(target.path.c_str(), port ? flags : flags | O_NONBLOCK, 0666);
    if (fd < 0) return failed(os_error(errno, op, target.path));
    // Reported before the checks below, because giving up closes the descriptor but leaves a newly
    // made entry in the directory.
    if ((flags & O_CREAT) != 0) change.done(true);
    if (!port && os_refuse_not_regular(fd, !write, target.kind == OsPathKind::null_device))
        return failed(kWinOpenFailed);
    // The status argument is worked out before the call, so errno is read before close can change
    // it. Closing also drops a lock already taken.
    auto give_up = [fd](StatusCode code) {
        ::close(fd);
        return failed(code);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return give_up(os_error(errno, OsOp::Stat, target.path));
    if (S_ISDIR(st.st_mode)) {
        os_note_not_regular();
        return give_up(kWinAccessDenied);
    }
    if (S_ISREG(st.st_mode)) {
        // Readers share the file with one another; an open that may change
        // it (write access, or one that empties it) holds it alone.
        const bool alone = write || empty_it;
        // flock belongs to the open file rather than the process, so two opens within this program
        // exclude each other too.
        if (::flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            const int err = errno;
            // Another handle holds the file: a sharing violation, whatever
            // the lock call itself is named.
            return give_up(err == EWOULDBLOCK ? kWinSharingViolation
                                              : os_error(err, OsOp::Lock, target.path));
        }
        if (empty_it && ::ftruncate(fd, 0) != 0)
            return give_up(os_error(errno, OsOp::Write, target.path));
    }
    if (fd > INT32_MAX) return give_up(kWinTooManyOpenFiles);
    return static_cast<FileHandle>(fd);
}

void OS_CLOSE_HANDLE(FileHandle handle, StatusCode& status) {
    status = 0;
    // An interrupted close counts as done: Linux has already released the descriptor, and a second
    // close could hit a number another thread has just been given.
    if (handle < 0) {
        status = kWinInvalidHandle;
    } else if (::close(handle) != 0 && errno != EINTR) {
        status = os_error(errno, OsOp::Close, "");
    }
    if (status != 0) os_set_last_error(status);
}

std::int32_t OS_READ_FILE(FileHandle handle, std::span<std::byte> buffer) {
    if (buffer.size() > static_cast<std::size_t>(INT32_MAX)) return failed(kWinInvalidParameter);
    struct stat st {};
    const bool regular = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
    std::size_t got = 0;
    // With 10 bytes left and a buffer of 16, the first read gives 10, the next gives 0 and ends
    // the loop, and 10 is returned. An error after a partial read returns -1, although the
    // position has moved.
    while (got < buffer.size()) {
        const ssize_t r = ::read(handle, buffer.data() + got, buffer.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return failed(transfer_error(errno, handle, OsOp::Read));
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
        if (!regular) break;  // a device or pipe gives what it has
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t OS_WRITE_FILE(FileHandle handle, std::span<const std::byte> buffer) {
    if (buffer.size() > static_cast<std::size_t>(INT32_MAX)) {
        os_set_last_error(kWinInvalidParameter);
        return 0;
    }
    std::size_t put = 0;
    while (put < buffer.size()) {
        const ssize_t w = ::write(handle, buffer.data() + put, buffer.size() - put);
        if (w < 0) {
            if (errno == EINTR) continue;
            os_set_last_error(transfer_error(errno, handle, OsOp::Write));
            break;
        }
        // Without this, a write that accepts nothing and reports no error would repeat for ever.
        if (w == 0) {
            os_set_last_error(kWinWriteFault);
            break;
        }
        put += static_cast<std::size_t>(w);
    }
    return static_cast<std::int32_t>(put);
}

std::int64_t OS_SEEK_FILE(FileHandle handle, std::int32_t offset, std::int32_t origin) {
    const int whence = origin == kOsSeekCurrent ? SEEK_CUR : (origin == kOsSeekEnd ? SEEK_END : SEEK_SET);
    const off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        os_set_last_error(os_error(errno, OsOp::Seek, ""));
        return -1;
    }
    return static_cast<std::int64_t>(pos);
}

bool os_file_modified_us(FileHandle handle, std::int64_t& epoch_us) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        os_set_last_error(os_error(errno, OsOp::Stat, ""));
        return false;
    }
    // The nanoseconds are cut, not rounded: 5 s and 1999 ns give 5000001.
    epoch_us = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000 +
               static_cast<std::int64_t>(st.st_mtim.tv_nsec) / 1000;
    return true;
}

bool os_file_stamp(FileHandle handle, OsFileStamp& stamp) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
        os_set_last_error(os_error(errno, OsOp::Stat, ""));
        return false;
    }
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
    };
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified_ns = ns(st.st_mtim);
    // The change time cannot be set by a program the way the write time can, so a rewrite that
    // puts the old write time back still alters the stamp.
    stamp.changed_ns = ns(st.st_ctim);
    return true;
}

std::int64_t os_file_system_now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

// malloc(0) may return nullptr, which a caller would take for memory running out; asking for one
// byte avoids that.
void* OS_MALLOC(std::size_t count) { return std::malloc(count == 0 ? 1 : count); }

void OS_FREE(void* block) { std::free(block); }

}  // namespace drav
