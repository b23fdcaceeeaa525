// Directories and file-system queries.
//
// A directory is named by a root (a device such as "C:", a logical name with
// or without its colon, or blank) and a directory part ("\"- or
// "/"-separated, relative or absolute, or blank).  DIR_BUILDNAME joins and
// translates them; the directory routines make, test, remove and change to
// the directory so named.  The searches walk the entries that match a
// wildcard pattern (os/fs.h gives the wildcard rules and the date
// text); FILE_TEMP_NAME finds a free temporary name and the FILE_DISK_FREE_
// routines the free space of a disk.
//
// Statuses are Windows error numbers (2 file not found, 3 path not found,
// 18 no more files, 183 already exists, 206 a name too long ...); nothing
// here shows a message.  At debug level 5 or more the directory routines
// write a trace line each.
//
// Main thread only: the search cursor is process-wide.
#pragma once

#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// path (maxlen bytes, cut to the buffer) receives the zero-terminated name of
// root and dir, at most maxlen - 1 characters; drive the upper-case drive
// letter of the result, or a blank.  The name is dir when root is blank,
// root when dir is blank, else root, ":" when root has none, "\" when dir
// holds no separator, and dir, one trailing separator removed unless it
// follows a ":"; then completed by IOPEN_TRANSLATE with a blank default (so
// a logical-name root with a directory part keeps only the device of its
// translation) in a 132-character field.  On a system without drive letters
// the drive is blank.
void DIR_BUILDNAME(TextIn root, TextIn dir, std::span<char> path, int maxlen, TextOut drive);

// Make the directory; when that fails, make every level of dir in turn from
// the top (the prefixes of dir ending before each "\" or "/", a leading
// separator not a level, then dir itself), ignoring the failures of the
// levels before the last.  status 0 or the last level's error.
void DIR_CRE(TextIn root, TextIn dir, StatusCode& status);
// exists -1 when the entry exists (a directory or a file), else 0.
void DIR_EXIST(TextIn root, TextIn dir, std::int32_t& exists);
// Remove the empty directory; status 0 or the error.
void DIR_DEL(TextIn root, TextIn dir, StatusCode& status);
// path receives the current directory, a zero byte and blanks; drive its
// first character.  status 0, or the error (206 when the directory and its
// zero byte do not fit in path); then path is blank and drive unchanged.
void DIR_GETCUR(TextOut drive, TextOut path, StatusCode& status);
// Make the directory the current directory; status 0 or the error.
void DIR_SETCUR(TextIn root, TextIn dir, StatusCode& status);

// The search: the first call after FILE_FIND_END (or at the start) starts a
// search of pattern (a spec with wildcards, not translated through logical
// names; blank means "*.*"); later calls go on with it and ignore pattern.
// Each call first blanks name and datetime and zeroes size and readonly; for
// the next matching entry (directories, "." and ".." included) name receives
// its name, datetime its date text, size its size in bytes (-1 beyond 32
// bits), readonly 1 when it is read-only; returns 0.  When no further entry
// matches: 18, and 18 again until FILE_FIND_END (a start that found nothing:
// 2, or the directory's error, on the first call).
std::int32_t FILE_FIND_NEXT(TextIn pattern, TextOut name, std::int32_t& size, TextOut datetime,
                            std::int32_t& readonly);
// Close the search, if any; 0.
std::int32_t FILE_FIND_END();

// The newest entry of dir (a logical name, tried without its colon first,
// such as "DRAV$CALIB:"; a drive or a path is taken as it is) that matches
// pattern (its significant part appended; "*.*" when it is empty): the one
// with the latest last-write time, the first found on equal times.  name
// receives its bare name cut to the field less one and a zero byte (the rest
// of the field keeps its contents); status 0.  When nothing matches, name is
// unchanged and status is the error of the search (2 nothing matches, 3 no
// such directory).  Does not touch the cursor of FILE_FIND_NEXT.
void FILE_FIND_NEWEST(TextIn dir, TextIn pattern, TextOut name, StatusCode& status);

// name receives "TEKO", the seconds and hundredths of the current time (two
// digits each) and ".TMP" (TEKO4107.TMP); while an entry of that name exists
// in the current directory (no logical names), the whole name is stepped as
// a base-36 counter from its last character (STR_INCREMENT_NAME): .TMP gives
// .TMQ, .TMZ gives .TN0.  Only the name is given; nothing is made.
void FILE_TEMP_NAME(TextOut name);

// Free space of the disk that holds dir (a spec; "\" appended when it does
// not end in one; blank: the current directory), computed in 64 bits.
// FILE_DISK_FREE_KB and _MB clamp to 2147483647; 0 when the query fails.
std::int32_t FILE_DISK_FREE_KB(TextIn dir, std::int32_t& kb);
std::int32_t FILE_DISK_FREE_MB(TextIn dir, std::int32_t& mb);
std::int64_t FILE_DISK_FREE_BYTES(TextIn dir, std::int64_t& bytes);

namespace detail {
// The free-space arithmetic of c bytes per cluster and f free clusters, in
// units of `unit` bytes (1024 or 1048576): (c / unit) x f when c is a
// multiple of unit, else (c x f) / unit when c x f is below 2000000000, else
// f x (c / unit) rounded; clamped to 2147483647.
std::int32_t disk_free_units(std::uint64_t c, std::uint64_t f, std::uint64_t unit);
}  // namespace detail

// Close the search (for tests).
void dirs_reset();

}  // namespace drav
