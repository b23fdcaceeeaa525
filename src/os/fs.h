// Directories and file-system queries of the platform layer.
//
// The program asks the file system through a few calls on zero-terminated
// names: a directory search with a single process-wide cursor, the current
// directory, the free space of a disk, and the last error of a failed call.
// Names are completed file specs in the Windows grammar; the path layer
// (os/path.h) turns them into POSIX paths, looking existing entries
// up without regard to case.
//
// Last error: every wrapper of this folder that fails keeps its Windows error
// number as the calling thread's last error (OS_LAST_ERROR), as the system
// the program was written for did; a call that succeeds leaves it alone.
//
// Wildcards have their Windows meaning, not that of glob(3): "*" matches any
// run of characters, "?" one character, letters match without regard to
// (ASCII) case, a pattern ending in ".*" also matches names without an
// extension (so "*.*" matches every name) and one ending in "." matches the
// names without an extension.
//
// Dates of directory entries are texts month-day-year, two blanks,
// hour:minute:second, in decimal without leading zeros and with a four-digit
// year (3-7-2004  9:5:4), of the last-write time in Coordinated Universal
// Time at two-second resolution (odd seconds go down by one).
//
// Main thread only, except the last error, which is per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/oserror.h"
#include "support/text.h"

namespace drav {

// ---- Last error ------------------------------------------------------------------

// status receives the calling thread's last error (0 when no call failed).
void OS_LAST_ERROR(StatusCode& status);
// Keep code as the calling thread's last error (the wrappers' side).
void os_set_last_error(StatusCode code);

// ---- Directory search --------------------------------------------------------------

// One entry found by a search.
struct OsFindEntry {
    std::string name;            // without directory
    std::int64_t size = 0;       // bytes; 0 for a directory
    bool directory = false;
    bool readonly = false;       // no write permission bit set
    std::int64_t mtime_ns = 0;   // last write, nanoseconds since the epoch
};

// A search of the entries of one directory that match a wildcard pattern.
// start() reads the matching names at once, in the order "." and ".." first,
// then by their upper-case form (byte order among equals); next() gives them
// one by one with what the entry holds at that moment (an entry removed
// meanwhile is skipped).
class OsDirSearch {
public:
    // pattern: a directory part (a spec, looked up as an existing entry;
    // none means the current directory) and a name pattern after the last
    // "\", "/" or ":".  Returns 0; 2 when nothing matches (the search is
    // then empty); the error of the directory (3 when it is missing, 267
    // when it is a file).
    StatusCode start(std::string_view pattern);
    // 0 and the next entry, or 18 when there is none.
    StatusCode next(OsFindEntry& entry);

private:
    std::string dir_;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

// Does name match the pattern (the rules above)?
bool os_wildcard_match(std::string_view pattern, std::string_view name);

// The date text of a last-write time (nanoseconds since the epoch).
std::string os_file_date_text(std::int64_t mtime_ns);

// The search cursor: the first call after OS_FIND_CLOSE (or at the start)
// starts a search of pattern (a zero-terminated spec with wildcards, not
// translated through logical names); later calls go on with it and ignore
// pattern.  Each call gives the next entry: name receives its name and
// datetime its date text, each cut to the buffer's size less one and
// zero-terminated; size its size (-1 when it does not fit in 32 bits),
// readonly 1 or 0; status 0.  When there is no further entry (or the start
// failed): status 18 (or the start's error: 2 nothing matched, 3 no such
// directory), name and datetime empty, size and readonly 0, and the cursor
// stays open until OS_FIND_CLOSE.  The failure is also the last error.
void OS_FIND_NEXT(const char* pattern, std::span<char> name, std::span<char> datetime,
                  std::int32_t& size, std::int32_t& readonly, StatusCode& status);
// Close the cursor (nothing happens when it is closed).
void OS_FIND_CLOSE();

// ---- Current directory ---------------------------------------------------------------

// Fill buffer with blanks, then put the current directory there, followed by a
// zero byte.  0, or the error: 206 when the directory and its zero byte do not
// fit in the buffer (which then stays blank).
StatusCode OS_GET_CUR_DIR(std::span<char> buffer);
// Make the directory a zero-terminated spec names the current directory
// (looked up as an existing entry); 0 or the error.
StatusCode OS_SET_CUR_DIR(const char* path);

// ---- Directories and entries -----------------------------------------------------------

// Make the directory a completed spec names; 0 or the error (183 when the
// entry exists, 3 when its parent is missing).  The parent is looked up
// without regard to case, and so is the new name: "A" is not made beside "a".
StatusCode os_make_dir(TextIn spec);
// Remove the empty directory a spec names; 0 or the error (145 not empty).
StatusCode os_remove_dir(TextIn spec);
// Does the entry a spec names exist (a file, a directory or a device)?
bool os_entry_exists(TextIn spec);

// ---- A folder's files -------------------------------------------------------------

// One entry of a folder as it stands on the disk, a link not followed.
struct OsFolderEntry {
    enum class Kind { file, link, folder, other };  // other: a pipe, socket or device
    std::string name;
    Kind kind = Kind::file;
    bool read_only = false;  // a file without a write permission bit
};
// The entries of the folder a completed spec names (looked up as an existing
// entry), "." and ".." left out, in byte order of their names.  0 or the
// error (3 no such folder, 267 not a folder).
StatusCode os_folder_entries(TextIn spec, std::vector<OsFolderEntry>& entries);
// In the folder a completed spec names, remove the entries named (names as
// os_folder_entries gives them), each only while it is still a file or a
// link: a link goes as a link, never what it leads to, and nothing below
// the folder or outside it is reached (every name is taken in the folder
// opened once).  stop is asked before each entry.  0 when all went (a name
// no longer there counts as gone); else the error that ended it, with the
// entry's name in failed: 5 for an entry that is now a folder or no file,
// 995 when stop said so.
StatusCode os_remove_folder_files(TextIn spec, const std::vector<std::string>& names,
                                  const std::function<bool()>& stop, std::string& failed);

// ---- Free space ---------------------------------------------------------------------

// The free space of the file system holding root, a zero-terminated spec (an
// empty one: the current directory): the size of its allocation unit in bytes
// and the number of units free to the user, failed 0; on failure both 0 and
// failed 1 (the error is the last error).  Counted in 64 bits.
void OS_DISK_FREE_SPACE(const char* root, std::uint64_t& bytes_per_cluster,
                        std::uint64_t& free_clusters, std::int32_t& failed);

// Tests: every query of a root that exists answers free_bytes in 1024-byte
// units; a negative value asks the file system again (also os_fs_reset).
void os_set_disk_free_for_tests(std::int64_t free_bytes);

// Close the search cursor and clear the last error (for tests).
void os_fs_reset();

}  // namespace drav
