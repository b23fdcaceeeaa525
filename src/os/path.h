// The path layer: the one place where a file spec becomes a POSIX path.
//
// File specs keep the Windows grammar everywhere else.  A completed spec (its
// logical names already translated by IOPEN_TRANSLATE or the caller) is
// turned into a path here:
//
//   - a node ("HOST::") cannot be reached: error 3;
//   - a device name, in any case, with or without ":" or an extension and
//     whatever directory stands before it, names a device: NUL is /dev/null,
//     CON is the console (the console sink); PRN, AUX, COM1-COM9 and
//     LPT1-LPT9 are translated through the logical name of that name in upper
//     case (for example LPT1=/dev/usb/lp0, COM1=/dev/ttyS0): error 3 when it
//     is not set;
//   - "\" becomes "/";
//   - a one-letter drive ("D:") is replaced by the translation of the logical
//     name of that letter (upper case first, then lower case), joined to the
//     rest by one "/": error 3 when neither is set; any other device left in
//     the spec is a logical name without translation: error 3;
//   - a blank spec: error 3; a path longer than PATH_MAX - 1: error 206.
//
// Windows matched names without regard to case.  Where an existing entry is
// looked for, os_path_find_existing keeps every component that exists as
// written and replaces a missing one by an entry of its directory that
// matches it without regard to (ASCII) case; when several do, the first in
// byte order.  New entries are made with the case given.
//
// Errors are Windows error numbers (the status texts name them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/oserror.h"
#include "support/text.h"

namespace drav {

enum class OsPathKind {
    file,         // an ordinary path (files, directories, device files)
    null_device,  // NUL: path is "/dev/null"
    console,      // CON: the console sink; path is empty
};

struct OsPath {
    OsPathKind kind = OsPathKind::file;
    std::string path;
};

// The path a completed spec names, as written (no look-up of existing
// entries).  Returns 0 or a Windows error number; out is set only on 0.
int os_path_from_spec(TextIn spec, OsPath& out);

// The same, then, for an ordinary path that does not exist as written, the
// case-insensitive look-up of its components.  When no entry matches, the
// path is the one written (so that an open then fails as it should).
int os_path_find_existing(TextIn spec, OsPath& out);

// The case-insensitive look-up on a POSIX path (for callers that already
// hold one, such as directory searches).  The path is left as it is when it
// exists as written.
void os_path_match_case(std::string& path);

// The case-insensitive look-up remembers what a listing of a directory
// learned while the directory is unchanged.  A change the program makes in a
// directory is told to it, so that the listing stays current: made before
// the change (it reads the directory's state), done() after it with whether
// the entry now exists.  Every kept listing of the directory (under any
// spelling of its path) that was current before the change is kept current;
// one that was not is left to be listed again.
class OsDirChange {
public:
    explicit OsDirChange(const std::string& entry_path);
    void done(bool present);

private:
    std::string dir_;
    std::string name_;
    std::vector<std::string> current_;  // the kept listings it keeps current
};

// How many times the look-up has listed a directory in this run (for tests
// and measurements: a change the program makes itself lists nothing).
std::uint64_t os_dir_listings_read();

// Does the spec (looked up as an existing entry) name a directory?
bool os_path_is_directory(TextIn spec);

// Where the path a completed spec names breaks off, for the report of a
// file that is not there: the name of the first folder of the path that
// does not exist (not_folder false), or of the first one that is a file
// or another entry in place of a folder (not_folder true); empty when
// every folder of the path is there (the file itself is what is missing)
// or the spec names no path.
struct OsMissingPart {
    std::string name;
    bool not_folder = false;
};
OsMissingPart os_path_missing_part(TextIn spec);

// The path of what spec names relative to the directory dir_spec names
// ("x.raw", "sub/x.raw") when it lies in that directory or below it; empty
// when it lies elsewhere, a component is "..", or either cannot be looked
// at.  Directories are compared by what they are (device and inode), so that
// a link to the directory, or another spelling of its path, counts as it.
// Both are completed specs; "." is the working directory.
std::string os_path_below(TextIn spec, TextIn dir_spec);

// The whole path a relative spec names from the working directory
// ("realdir/x.mfrm" as "/data/realdir/x.mfrm"), for reports that name the
// file whole; a spec that is already whole, names a device or cannot be
// turned into a path is given back as it stands.
std::string os_spec_whole_path(TextIn spec);

// Delete the file a completed spec names (looked up as an existing entry).
// Returns 0 or a Windows error number: 2 when the file is missing, 3 when
// its directory is, 5 for a directory or a device name.
int os_delete_file(TextIn spec);

// Is the name (without directory; extension and trailing ":" allowed) one of
// the device names NUL, CON, PRN, AUX, COM1-COM9, LPT1-LPT9, in any case?
bool os_is_device_name(std::string_view name);

}  // namespace drav
