// File handles of the platform layer.
//
// Binary and block files are used through handles: a 32-bit signed integer,
// negative when an open failed (here the POSIX file descriptor).  A failed
// call keeps its Windows error number as the last error (OS_LAST_ERROR,
// os/fs.h).
//
// Files are opened with read sharing: an ordinary file holds a lock (flock,
// taken without waiting) from its open to its close.  An open for reading
// only takes a shared lock, so any number of readers - in this process or
// another - hold the file at once; an open for writing (or one that empties
// the file) takes an exclusive lock.  An open that conflicts with a handle
// held elsewhere (a writer against any holder, a reader against a writer)
// fails with 32 (ERROR_SHARING_VIOLATION) before anything happens to the
// file (a create-always open empties the file only after it holds the lock).
// The lock is advisory: it keeps out every opener of this layer, not programs
// that do not ask for it.  Devices (NUL, the ports) are not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

using FileHandle = std::int32_t;

// Opens refuse a pipe or socket, for reading (an open or a read of one
// waits for a writer that may never come) and for writing (a write waits
// for a reader, or the data goes nowhere), and, for reading, a device other
// than the null device (a read of one may never end): 110 for
// OS_CREATE_FILE.  Opens for writing take devices as before (printer
// ports).  A directory is refused as well (5 for OS_CREATE_FILE).  The
// refusal is noted for the error detail, which takes the note (and clears
// it) and says "NAME is not a regular file".
void os_note_not_regular();
bool os_take_not_regular();
// The words a failed open's status takes when it was refused so (the file
// routines note them with the status: "NAME: not a regular file").
constexpr std::string_view kOsNotRegularWords = "not a regular file";
// Does the spec's last part name a device (LPT1, COM2:, NUL ...)?  Such a
// name is written as whatever it stands for, a pipe too.
bool os_names_device(std::string_view spec);
// Does the spec name no file to write: nothing after its last directory or
// device, or only an extension there (a folder "sd/" completed with "._sc"
// gives "sd/._sc")?  A device name is a file here.  Every writer refuses
// such a name (status kWinInvalidName, "a file name is needed").
bool os_spec_names_no_file(std::string_view spec);
// Before an open: true (and noted) when path names an existing pipe,
// socket or directory.
bool os_path_not_regular(const char* path, bool& directory);
// fd opened with O_NONBLOCK: refuse it as above (close it, note it, true);
// else clear O_NONBLOCK and false.
bool os_refuse_not_regular(int fd, bool reading, bool null_device);
// Open the POSIX path with the open(2) flags (O_CLOEXEC added) the way every
// open of this layer does: refused as above, before anything waits, when it
// is (or the open finds) a pipe, a socket or a directory, or, for reading
// only, a device (the null device too).  The descriptor, or -1 with errno
// set; `refused` is true when it was refused so (and noted).
int os_open_regular(const std::string& path, int flags, bool& refused);
// The same for reading an existing file as a C stream ("rb"); nullptr when
// it cannot be opened or is refused.
std::FILE* os_open_read_stream(const std::string& path, bool& refused);
// The same for a text file read whole: a UTF-8 byte-order mark at its start
// is passed over, so that the first byte read is its first line's.
std::FILE* os_open_read_text_stream(const std::string& path, bool& refused);

// Access modes (bits; both for reading and writing).
constexpr std::uint32_t kOsGenericRead = 0x80000000u;
constexpr std::uint32_t kOsGenericWrite = 0x40000000u;

// Creation modes.
constexpr std::int32_t kOsCreateNew = 1;         // make it; fails (80) when it exists
constexpr std::int32_t kOsCreateAlways = 2;      // make it, or empty the existing one
constexpr std::int32_t kOsOpenExisting = 3;      // fails (2, 3) when it is missing
constexpr std::int32_t kOsOpenAlways = 4;        // open it, or make it when missing
constexpr std::int32_t kOsTruncateExisting = 5;  // empty the existing one

// Seek origins.
constexpr std::int32_t kOsSeekStart = 0;
constexpr std::int32_t kOsSeekCurrent = 1;
constexpr std::int32_t kOsSeekEnd = 2;

// Open the file a zero-terminated completed spec names (an existing entry is
// looked up without regard to case; a new file gets the case given).  Returns
// the handle, or -1 with the last error set: 2 or 3 missing, 5 a directory or
// no access, 32 held by another handle in a way that excludes this open, 50
// the console (CON has no handle here), 80 exists (create-new), 87 an unknown
// creation mode.
FileHandle OS_CREATE_FILE(const char* name, std::int32_t creation, std::uint32_t access);
// Close the handle (its lock goes with it); status 0 or the error (6 for a
// handle that is not open).
void OS_CLOSE_HANDLE(FileHandle handle, StatusCode& status);
// Read buffer.size() bytes at the current position: the number read (fewer
// only at the end of the file; 0 there), -1 on failure.
std::int32_t OS_READ_FILE(FileHandle handle, std::span<std::byte> buffer);
// Write all of buffer at the current position: the number written; fewer
// means failure, and then the last error is set (29 when the system gave no
// reason).
std::int32_t OS_WRITE_FILE(FileHandle handle, std::span<const std::byte> buffer);
// Move the position by offset from the origin (kOsSeekCurrent, kOsSeekEnd,
// anything else the start): the new position, or -1 on failure (131 for a
// position before the start).
std::int64_t OS_SEEK_FILE(FileHandle handle, std::int32_t offset, std::int32_t origin);
// The last-write time of an open file, microseconds since the epoch; false
// (and the last error set) when it cannot be found.
bool os_file_modified_us(FileHandle handle, std::int64_t& epoch_us);
// What tells one state of a file from another: the file itself (device and
// inode, whatever name reached it), its size, and its last write and last
// change (any write, rename, link, mode or time change) in nanoseconds.
struct OsFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const OsFileStamp&) const = default;
};
// The stamp of an open file; false (and the last error set) when it cannot
// be found.
bool os_file_stamp(FileHandle handle, OsFileStamp& stamp);
// The wall clock the file system stamps its times with, in nanoseconds
// since the epoch (not the program's clock, os/clock.h, which tests move).
std::int64_t os_file_system_now_ns();
// A block of memory of count bytes, nullptr when none is left.
void* OS_MALLOC(std::size_t count);
void OS_FREE(void* block);

}  // namespace drav
