// The project database operations (PROJ_LIB): the current project, adding,
// replacing and removing entries, setting a damaged database aside,
// switching to a project,
// loading a configuration file as a project, a project's calibration
// directory, the backup archiver and deleting a project's files.
//
// The database is the file named by the translation of DRAV$PROJECT, else
// TEKO$PROJECT (APP_LOGICAL_NAME of "PROJECT"); start-up gives DRAV$PROJECT
// a file of ours in the user's data directory when neither is set.  Every
// operation opens, uses and closes it (config/proj_file.h); the entry list
// lives in the ScratchBuffer.  Rewrites never leave a cut database: a list
// that cannot be read completely is not written back.
//
// Messages go through ProjServices (tests replace them).  Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <functional>

#include "support/text.h"

namespace drav {

struct ProjServices {
    // A text reported alone (MSG_REPORT_ERROR with status -1).
    std::function<void(TextIn text)> report;
    // MSG_ASK_YES_NO: 0 yes, 1029 no.
    std::function<void(TextIn question, StatusCode& status)> ask_yes_no;
    // CMD_WAIT_FOR_KEY: the text on the status line until a key.
    std::function<void(TextIn text)> wait_for_key;
    // CMD_SHOW_MESSAGE.
    std::function<void(TextIn text)> show_message;
    // The confirmation before files are deleted: 0 go on, 1029 ESC
    // (MSG_PRESS_ENTER_NO_TIMEOUT).
    std::function<void(TextIn text, StatusCode& status)> confirm;
    // BRK_PENDING.
    std::function<std::int32_t()> break_pending;
};
ProjServices& proj_services();
void proj_services_reset();

// The current project's configuration file spec (256), blank when there is
// none (status 0; also when the database is not there yet).  Failures: no database name (the detail stored), the
// database cannot be opened or its current line read (reported).
void PROJ_GET_CURRENT(TextOut spec, StatusCode& status);
// Make the entry whose spec equals spec (same length, any case) current;
// -1 and nothing else when there is none.
void PROJ_SET_CURRENT(TextIn spec, StatusCode& status);
// Add name=spec, or replace the entry of that name after the question, and
// make it current; a spec already in the database changes nothing (0).
// A taken name answered No steps the crystal number of ProjectInfo and
// tries again under the new project name.  With replace_taken (the caller
// asked already) a taken name is replaced without the question.  A database
// that exists but cannot be read completely, or a full list, is reported
// and not written.
StatusCode PROJ_ADD(TextIn name, TextIn spec, bool replace_taken = false);
// The spec of the project of that name (any case), "" when there is none
// or the database cannot be read.
std::string proj_spec_of(TextIn name);
// Remove the entry of exactly that name (case counts); the current line
// stays.  Reports "no projects", "two projects" and "no such project" and
// returns 0 for them.
StatusCode PROJ_REMOVE(TextIn name);
// The start's look at the database.  No entry is ever removed because its
// directory or configuration file cannot be used now (a disk not mounted,
// a file put back later): the start says why when it is the last project.
// A damaged database (a line cut at the end of the file, NUL bytes, more
// entries than the list holds, longer than a full list can be) is kept
// whole as NAME.damaged (NAME.damaged.2 ... when taken: no copy set aside
// is replaced) and written anew with the lines that read (the current line
// and at most 33024 lines that are entries: a name, a separator and a spec,
// no control characters), which is reported.  0, or the rewrite's status.
StatusCode PROJ_PURGE_ORPHANS();
// Make spec's directory current, read its configuration file, take the
// frames directory from ProjectInfo, make the entry current and redraw the
// project lines.  A project the database does not hold is entered again
// under the project name its configuration gives (NAME-2 ... when another
// project has that name).  name is not used.
StatusCode PROJ_SWITCH(TextIn name, TextIn spec);
// Make spec's directory current, read its configuration file (status
// ignored) and add it to the database under the current project name.
StatusCode PROJ_LOAD_CONFIG(TextIn spec);
// The calibration directory (text 5 of the first CONFIGURE record,
// translated as a logical name) of a project's configuration file.  A
// record of the oldest layout (35 texts) holds none: 1033, the spec as
// detail.
StatusCode PROJ_CALIB_DIR(TextIn spec, TextOut calibration_directory);
// Start the archiver (TEKO$PKZIP) without waiting, from an argument list:
// the program, "-add", "-hea=Halvex Frames", "-path=full", the archive, the
// project's directory + "*.*" and the calibration directory + "*.*" unless
// excluded (flags 1); exclude_data is not used.
StatusCode PROJ_ARCHIVE(TextIn spec, TextIn archive, std::int32_t exclude_work,
                        std::int32_t exclude_data, std::int32_t exclude_calibration);
// After the confirmation, delete every file of the directory (ending in a
// separator) that is not read-only, links as links, nothing below it; then
// remove the directory, whose result is ignored.  1029 declined, -1 break,
// or the error that ended the search.
StatusCode PROJ_DELETE_FILES(TextIn directory);

}  // namespace drav
