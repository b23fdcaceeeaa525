// POSIX errors as the Windows error numbers that the status texts and the
// callers of the file, directory, process and socket wrappers expect.
//
// The result is always a Windows error number from 1 to 1023 outside
// 256-264 (those numbers and 1024 and up are the program's own codes), so a
// failed call never reads as success nor as one of the program's codes.
#pragma once

#include <string_view>

#include "support/text.h"

namespace drav {

// Windows error numbers produced by the OS layer.
constexpr StatusCode kWinInvalidFunction = 1;
constexpr StatusCode kWinFileNotFound = 2;
constexpr StatusCode kWinPathNotFound = 3;
constexpr StatusCode kWinTooManyOpenFiles = 4;
constexpr StatusCode kWinAccessDenied = 5;
constexpr StatusCode kWinInvalidHandle = 6;
constexpr StatusCode kWinNotEnoughMemory = 8;
constexpr StatusCode kWinNotSameDevice = 17;
constexpr StatusCode kWinNoMoreFiles = 18;
constexpr StatusCode kWinWriteProtect = 19;
constexpr StatusCode kWinNotReady = 21;
constexpr StatusCode kWinWriteFault = 29;
constexpr StatusCode kWinReadFault = 30;
constexpr StatusCode kWinGenFailure = 31;
constexpr StatusCode kWinSharingViolation = 32;
constexpr StatusCode kWinLockViolation = 33;
constexpr StatusCode kWinHandleEof = 38;
constexpr StatusCode kWinNotSupported = 50;
constexpr StatusCode kWinRemoteNotListening = 51;
constexpr StatusCode kWinDuplicateName = 52;
constexpr StatusCode kWinUnexpectedNetError = 59;
constexpr StatusCode kWinNetNameDeleted = 64;
constexpr StatusCode kWinFileExists = 80;
constexpr StatusCode kWinInvalidParameter = 87;
constexpr StatusCode kWinBrokenPipe = 109;
constexpr StatusCode kWinOpenFailed = 110;
constexpr StatusCode kWinDiskFull = 112;
constexpr StatusCode kWinSemTimeout = 121;
constexpr StatusCode kWinInvalidName = 123;
constexpr StatusCode kWinWaitNoChildren = 128;
constexpr StatusCode kWinNegativeSeek = 131;
constexpr StatusCode kWinSeekOnDevice = 132;
constexpr StatusCode kWinDirNotEmpty = 145;
constexpr StatusCode kWinBadPathname = 161;
constexpr StatusCode kWinBusy = 170;
constexpr StatusCode kWinAlreadyExists = 183;
constexpr StatusCode kWinBadExeFormat = 193;
constexpr StatusCode kWinFilenameExcedRange = 206;
constexpr StatusCode kWinFileTooLarge = 223;
constexpr StatusCode kWinDirectory = 267;
constexpr StatusCode kWinOperationAborted = 995;

// The kind of call that failed; it decides between numbers that one errno
// stands for.
enum class OsOp {
    Open,             // open an existing file (read or write)
    Create,           // create or truncate a file
    CreateExclusive,  // create a file that must not exist yet
    Read,
    Write,
    Seek,
    Close,
    Lock,             // lock a file or a byte range
    Delete,           // delete a file
    Rename,
    Stat,             // query a file's attributes, size or times
    MakeDir,
    RemoveDir,
    ChangeDir,
    ListDir,          // open a directory search
    NextFile,         // continue a directory search
    Spawn,            // start a process
    Wait,             // wait for a process
    Pipe,
    Socket,
};

// The Windows error number for the failure err (an errno value) of the call
// op on path (the POSIX path the call used; may be empty).  The path decides
// between "file not found" (2) and "path not found" (3): an ENOENT whose
// parent directory does not exist is 3.  The end of a directory search
// (NextFile with err 0 or ENOENT) gives 18, no more files.  Any other err 0
// (a failure without a reason) gives 31, never success.
StatusCode os_error(int err, OsOp op, std::string_view path);
// The same for the current errno.
StatusCode os_last_error(OsOp op, std::string_view path);

}  // namespace drav
