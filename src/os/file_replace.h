// Replacing a file as a whole: the new content is written to a temporary
// beside the file and renamed over it, so that the file is at every moment
// either the old one or the new one.  The new file keeps the old one's
// permissions.
//
// A symbolic link is no file of its own: a replace of a link's name
// replaces the file at the end of its links (a relative link counts from
// the link's directory), through a temporary beside that file, and every
// link stays in place.  A link to a file that is not there yet makes that
// file.
//
// Specs are completed file specs (logical names already translated); the
// path layer (os/path.h) turns them into paths.  Errors are Windows
// error numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// True when the spec names an ordinary file path (not a device such as NUL
// or CON, not a node), whether or not the file exists; false for a name
// that is there as anything but a regular file (a device, pipe, directory).
bool os_spec_is_plain_file(TextIn spec);

// temp receives the spec followed by this run's mark (os_temp_suffix), a
// name in the same directory that no other program run uses.  When that does
// not fit the field (or the file system's longest name), a short name in the
// same directory that no file has yet ("~" and the process number in letters
// and digits; "." and a count when it is taken), so that a name as long as
// the field holds is replaced as any other.  Returns 0, 123 (kWinInvalidName)
// for a spec that names no file (os_spec_names_no_file; the detail text
// then says "DIR: a file name is needed"), or 206 when not even that fits.
// When the spec names a link, the temporary is the same name beside the
// file the links lead to, as that file's whole path; a chain of links that
// goes round (161), or a file whose folder is not there (3), is refused
// with the detail text saying so.  The first temporary a run makes in a
// directory clears there what killed runs left (os_remove_stale_temporaries).
int os_temp_spec_beside(TextIn spec, TextOut temp);

// The spec a temporary of os_temp_spec_beside stands for: name without this
// run's mark, or the target a short temporary was made for; any other name
// as it is.
std::string os_temp_target(std::string_view name);

// Make the temporary durable and rename it to the target (the file behind
// a link, which must be the temporary's directory's).  An existing
// target whose name differs only in case is removed afterwards, so that the
// target keeps the case given (as a new file would).  Returns 0 or the
// Windows error of the step that failed; a replace that fails once the
// temporary is found removes it (a temporary that is no file, or a target
// that is a device, is refused and left to the caller), and the detail
// text names the target and says what failed ("NAME: not replaced: ...").
// The
// name holds the old file or the whole new one at every moment, after a
// crash or a power cut too; the directory is flushed (the rename put on the
// disk) by a thread of its own while the caller goes on.
int os_replace_file(TextIn temp_spec, TextIn target_spec);

// Set a damaged file aside: renamed to the first name of SPEC.damaged,
// SPEC.damaged.2, SPEC.damaged.3 ... that nothing in its directory has, so
// that no copy set aside before is ever replaced.  kept receives that name
// as a spec (the spec given, trimmed, and the suffix).  Returns 0 or the
// Windows error of the rename (the file then stays where it was).  Behind
// a link, the file it leads to is set aside in its own directory (kept is
// its whole path and the suffix) and the link stays.
int os_set_aside_damaged(TextIn spec, std::string& kept);

// Replace the file at path (a POSIX path; behind links, the file they lead
// to) with data, through a temporary beside it.  Returns 0 or the Windows
// error; the file then stays as it was.  The first write in a directory
// clears there what killed runs left, as os_temp_spec_beside does.
int os_write_file_whole(const std::string& path, std::string_view data);

// Wait until the renames of every replace made so far are on the disk (a
// process that ends through exit does so by itself).
void os_replace_flush();

// Replaces behind the caller (off by default; the program turns it on):
// os_replace_file then checks and finds the paths, hands the flush of the
// temporary's data and the rename to a thread of its own and returns 0 at
// once, so that a run of commands does not wait on the disk for each file.
// Until the rename the name holds the old file, whole, after a kill or a
// power cut too; the program's own look-ups of the name (os_path_from_spec,
// os_path_find_existing), its directory searches and the programs it starts
// wait for it.  A failure there leaves the old file, removes the temporary and
// is kept for os_replace_take_failures.
void os_replace_set_behind(bool on);

// Wait until no replace of a file named as path's last part (in any case,
// in any directory) is on its way.
void os_replace_wait_for(std::string_view path);
// Wait until every replace asked so far is done (its rename made).
void os_replace_wait_all();

// The replaces that failed behind the caller since the last call: the
// target's path, the Windows error and what it means for the file in words
// ("not replaced: ...").
struct OsReplaceFailure {
    std::string target;
    int status = 0;
    std::string words;
};
std::vector<OsReplaceFailure> os_replace_take_failures();

// The mark every temporary of this run carries at the end of its name:
// "~dravPID-START", the process number and the moment the process started
// (clock ticks after the machine's start), so that a number the system hands
// out again names another run.  No name of the user's is ever read as a
// temporary: only a name that ends in a whole mark ("NAME~dravPID-START").
std::string os_temp_suffix();

// The mark the temporaries of the running process pid carry; empty when no
// such process is there.
std::string os_temp_mark_of(long pid);

// Remove, in directory dir (a POSIX path), the temporaries of runs that have
// ended (killed in the middle of a write): plain files of this user whose
// name ends in a mark (os_temp_suffix) of a run whose process is no longer
// there, or is another process that has the number now.  Nothing else is
// touched: not a link or a folder that carries a mark, not a name of the
// user's however it ends, not a temporary of a run going on (or one the
// system cannot tell about), not a short temporary (which has no room for a
// mark).  Returns how many were removed.
int os_remove_stale_temporaries(const std::string& dir);

}  // namespace drav
