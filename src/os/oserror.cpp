/*
 * Translates an errno value into a Windows error number, using the kind of call and the path where
 * errno alone is ambiguous. os_error is one large switch that hands ENOENT, ENOTDIR and EEXIST to
 * helpers. The first two may query the file system again, so their answer reflects the disk at
 * translation time, not at the moment of failure. Nothing is stored here; recording the last error
 * is left to the callers.
 */
#include "os/oserror.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace drav {

namespace {

// True when path names an existing directory.
bool is_directory(const std::string& path) {
    // Follows links, and any failure of stat, such as a denied search permission, reads as "no
    // directory".
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The directory that holds the last component of path ("." for a bare name).
std::string parent_of(std::string_view path) {
    // "a/b/" is cut to "a/b" and gives "a"; "/x" gives "/" and "x" gives ".". Stopping at length 1
    // keeps the root "/" from becoming empty.
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;  // "a/b/" names b
    const std::size_t slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// ENOENT: the file is missing (2), or the directory it should be in (3).
StatusCode not_found(OsOp op, std::string_view path) {
    // Tested before the path, since a continued search reports its end whatever the path is.
    if (op == OsOp::NextFile) return kWinNoMoreFiles;
    // Without a path there is no parent to test, so the plain "file not found" is given.
    if (path.empty()) return kWinFileNotFound;
    return is_directory(parent_of(path)) ? kWinFileNotFound : kWinPathNotFound;
}

// ENOTDIR: a component of the path is not a directory (3); for the calls on a
// directory, the path itself names a file (267, "the directory name is
// invalid").
StatusCode not_a_directory(OsOp op, std::string_view path) {
    const bool on_directory =
        op == OsOp::ChangeDir || op == OsOp::RemoveDir || op == OsOp::ListDir;
    if (on_directory && !path.empty()) {
        const std::string p(path);
        // With "f" a plain file, listing "f" gives 267, whereas listing "f/x" gives 3 because
        // "f/x" itself cannot be found.
        if (exists(p) && !is_directory(p)) return kWinDirectory;
    }
    return kWinPathNotFound;
}

// Directory creation and rename take the default, 183, while the file-creating calls give 80.
StatusCode already_exists(OsOp op) {
    switch (op) {
        case OsOp::Create:
        case OsOp::CreateExclusive:
            return kWinFileExists;
        case OsOp::RemoveDir:  // rmdir may say EEXIST for a directory with entries
            return kWinDirNotEmpty;
        default:
            return kWinAlreadyExists;
    }
}

}  // namespace

// err comes by value because the stat calls in the helpers may overwrite errno.
StatusCode os_error(int err, OsOp op, std::string_view path) {
    switch (err) {
        case 0:
            return op == OsOp::NextFile ? kWinNoMoreFiles : kWinGenFailure;
        case ENOENT:
            return not_found(op, path);
        case ENOTDIR:
            return not_a_directory(op, path);
        case EACCES:
        case EPERM:
        case EISDIR:
            return kWinAccessDenied;
        case EEXIST:
            return already_exists(op);
        case ENOTEMPTY:
            // A rename onto a directory with entries reports the target as existing (183); other
            // calls report it as not empty (145).
            return op == OsOp::Rename ? kWinAlreadyExists : kWinDirNotEmpty;
        case ENOSPC:
        case EDQUOT:
            return kWinDiskFull;
        case ENAMETOOLONG:
        case E2BIG:
            return kWinFilenameExcedRange;
        case EMFILE:
        case ENFILE:
            return kWinTooManyOpenFiles;
        case EBADF:
            return kWinInvalidHandle;
        case ENOMEM:
            return kWinNotEnoughMemory;
        case EINVAL:
            return op == OsOp::Seek ? kWinNegativeSeek : kWinInvalidParameter;
        case EROFS:
            return kWinWriteProtect;
        case ETXTBSY:
        case EBUSY:
            return kWinSharingViolation;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Compiled only where the two values differ, since equal case labels in one switch are an
        // error; ENOTSUP below is guarded likewise.
        case EWOULDBLOCK:
#endif
            // One errno, several meanings: a lock held elsewhere is 33, a file call that would
            // have to wait is 32, and a process that cannot be started for want of resources is 8.
            if (op == OsOp::Lock) return kWinLockViolation;
            if (op == OsOp::Open || op == OsOp::Create || op == OsOp::CreateExclusive ||
                op == OsOp::Delete || op == OsOp::Rename)
                return kWinSharingViolation;
            if (op == OsOp::Spawn) return kWinNotEnoughMemory;
            return kWinBusy;
        case EDEADLK:
        case ENOLCK:
            return kWinLockViolation;
        case EXDEV:
            return kWinNotSameDevice;
        case ELOOP:
            return kWinBadPathname;
        case EILSEQ:
            return kWinInvalidName;
        case EFBIG:
        case EOVERFLOW:
            return kWinFileTooLarge;
        case ESPIPE:
            return kWinSeekOnDevice;
        case EIO:
            if (op == OsOp::Read) return kWinReadFault;
            // Close counts as a write because delayed write errors may surface only there.
            if (op == OsOp::Write || op == OsOp::Close) return kWinWriteFault;
            return kWinGenFailure;
        case ENXIO:
        case ENODEV:
            return kWinNotReady;
        case EPIPE:
            return kWinBrokenPipe;
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
            return kWinRemoteNotListening;
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN:
            return kWinNetNameDeleted;
        case ENETDOWN:
        case ENETRESET:
            return kWinUnexpectedNetError;
        case EADDRINUSE:
            return kWinDuplicateName;
        case ETIMEDOUT:
            return kWinSemTimeout;
        case EINTR:
            return kWinOperationAborted;
        case ENOEXEC:
            return kWinBadExeFormat;
        case ECHILD:
            return kWinWaitNoChildren;
        case ESRCH:
            return kWinInvalidParameter;
        case ENOSYS:
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
        case EAFNOSUPPORT:
        case EPROTONOSUPPORT:
            return kWinNotSupported;
        // Unlisted values still give a nonzero number, so a failure cannot read as success.
        default:
            return kWinGenFailure;
    }
}

// Call it directly after the failing call, before anything else can change errno.
StatusCode os_last_error(OsOp op, std::string_view path) { return os_error(errno, op, path); }

}  // namespace drav
