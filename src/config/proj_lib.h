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

// A failure said in words: head (at most the detail's 128 characters)
// followed by ": " and words (whole), which are noted as the words of the
// status returned, a PROJ_LIB status (code 17) that has no text of its own.
// For failures whose cause names files (a change the database could not
// take, a delete refused, a backup that made no archive).
StatusCode proj_said(std::string_view head, std::string_view words);

// What a failed status says, with the detail the failing routine left in
// front of it (a file and what is wrong with it); the detail is spent.
std::string proj_failure_words(StatusCode status);

// The current project's configuration file spec (256), blank when there is
// none (status 0; also when the database is not there yet).  Failures: no database name (the detail stored), the
// database cannot be opened or its current line read (reported).
void PROJ_GET_CURRENT(TextOut spec, StatusCode& status);
// Make the entry whose spec equals spec (same length, any case) current;
// -1 and nothing else when there is none.  A database that names it
// current already is not written.  A failed write is said (proj_said): nothing changed, and why.
void PROJ_SET_CURRENT(TextIn spec, StatusCode& status);
// Add name=spec, or replace the entry of that name after the question, and
// make it current.  A spec already in the database is made current under
// that name (another entry of the name goes after the same question);
// nothing is written when the database says so already.
// A taken name answered No steps the crystal number of ProjectInfo and
// tries again under the new project name.  With replace_taken (the caller
// asked already) a taken name is replaced without the question.  A database
// that exists but cannot be read completely, or a full list, is reported
// and not written; a failed write is said (proj_said).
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
// Make spec's directory current, read its configuration file and add it to
// the database under the current project name; a file that does not read
// whole is refused with the read's status (nothing entered).
StatusCode PROJ_LOAD_CONFIG(TextIn spec);
// The calibration directory (text 5 of the first CONFIGURE record,
// translated as a logical name) of a project's configuration file.  A
// record of the oldest layout (35 texts) holds none: 1033, the spec as
// detail.
StatusCode PROJ_CALIB_DIR(TextIn spec, TextOut calibration_directory);
// Run the archiver (TEKO$PKZIP) from an argument list and wait for its end
// (the break key ends it: 1029): the program, "-add", "-hea=Halvex
// Frames", "-path=full", the archive, the project's directory + "*.*" and
// the calibration directory + "*.*" unless excluded (flags 1);
// exclude_data is not used.  0 when it ended with status 0 and the archive
// is there; otherwise said (proj_said) with its status and what it wrote,
// or the start's error is returned with the program named.
StatusCode PROJ_ARCHIVE(TextIn spec, TextIn archive, std::int32_t exclude_work,
                        std::int32_t exclude_data, std::int32_t exclude_calibration);
// What of a project's folder (a directory spec ending in a separator)
// PROJ_DELETE_FILES would not remove, in words: "DIR holds the subfolder
// sub, which delete does not remove" (also read-only files and entries that
// are no file, or why the folder cannot be read); empty when the folder
// holds only files and links.  A refusal is said as "Nothing deleted: "
// and these words.
std::string proj_delete_refusal(TextIn directory);
// Delete a project's folder whole or not at all.  A folder that holds
// anything proj_delete_refusal names is refused before the question
// (said: nothing deleted, and what).  After the confirmation,
// before_deleting runs (a status other than 0 ends it, nothing deleted);
// then the files and links that were in the folder when the question was
// asked are removed, links as links, nothing below the folder or outside
// it; then the folder itself.  A file that came into it after the question
// stays, with the folder, and is reported.  1029 declined, -1 break.
StatusCode PROJ_DELETE_FILES(TextIn directory, const std::function<StatusCode()>& before_deleting = {});

}  // namespace drav
