// HELP and ABOUT.
//
// HELP opens one of the program's documents in the system directory
// (APP_LOGICAL_NAME("SYSTEM:")), chosen by the qualifier of the command:
//
//   /USER (the grammar's /USERSGUIDE)  dravuse     user's guide
//   /MAP                               dravmap     menu map
//   /RAD                               dravrad     radial-integration program
//   /ERRATA                            draverr     errata
//   /RELNOTES                          readme.wnt  release notes
//   none of these                      dravref     software reference
//
// ("drav" is the first word of the program title, at most five characters,
// in lower case.)  The forms are tried in this order, each only when its
// file exists, and the next one when the viewer cannot be started:
//
//   1  name.wnt   plain text, opened with xdg-open
//   2  name.pdf   opened with the desktop's default viewer (xdg-open, found in
//                 PATH); without it, or when it cannot be started, HELP fails
//                 with a message naming the document, unless the plain text
//                 exists
//   3  name.hlp   winhlp32
//   4  the help viewer "dravhelp" of the system directory, given the index
//      as "DRAV$SYSTEM:dravhelp._tp"
//
// A name with its own extension (readme.wnt) keeps it in every form.
// Viewers are started from an argument list through spawn_services().launch
// (shell/system_spawn.h), never through a shell.  When none of them starts,
// the plain text of the document is shown view-only in the text editor;
// without it HELP browses the index "dravhelp._tp" in the text editor: line
// pairs of a title and a topic file (default extension "._tp" in the system
// directory); a blank or "null" file name makes the title a heading.  In an
// unattended run HELP starts no viewer: it writes the document's title and
// full name on the standard output.
//
// HELP with a word (HELP ECHO, HELP scripts) shows that word's entry: the
// block of the software reference under the heading that begins with it
// (a verb), else the index topic whose title begins with it; a word with
// no entry is said so ("No help on WORD: the index lists the topics") and
// the index follows.
//
// ABOUT shows the About dialog: the program title, the version, and the
// user and site lines: the configured user and site (SystemConfig), else
// TEKO$USERNAME and TEKO$SITE read from the environment, else "not set".  In
// an unattended run ABOUT writes these lines on the standard output.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/rdf.h"
#include "support/text.h"
#include "ui/dlg_template.h"

namespace drav {

constexpr std::int32_t kHelpIndexPairs = 2048;
constexpr std::int32_t kHelpTopicLines = 2048;
constexpr std::size_t kHelpIndexWidth = 40;
constexpr std::size_t kHelpTopicWidth = 80;

// HELP [/REFERENCE | /USERSGUIDE | /RAD | /ERRATA | /RELNOTES | /MAP].  0; -1 with
// the pending error text help_no_pdf_viewer_text (a PDF document without a
// viewer), the start's status when the viewer cannot be started; or the status of a failed open of the index (pending
// text "help index--" and its name) or of a topic (pending text the topic's
// title).  Records nothing in the script recording.
StatusCode HELP_CMD(std::int32_t& mode);

// The program that opens PDF documents: xdg-open, found in PATH.  0 with its
// full path, zero-terminated, in the first size bytes of path; -1 when it
// is not found or its path does not fit (path then unchanged).
StatusCode HELP_ACROBAT_PATH(std::span<char> path, std::int32_t size);

// ABOUT: shows the About dialog until it is closed (unattended: writes its
// lines on the standard output); 0.
StatusCode ABOUT_CMD(std::int32_t& mode);

// The About dialog's procedure: at the start the user line (control 401)
// and the site line (402) get about_user_site(); OK or Cancel ends it.
void about_dialog_proc(DialogView& view, const DialogEvent& event);

namespace detail {

// The product's short name: the first word of the program title, at most
// five characters, lower case ("drav").
std::string help_short_name();

// The document the qualifiers ask for: present(qualifier) tells whether the
// command holds the qualifier; the first row of the table above that is
// present wins.
std::string help_document(const std::function<bool(std::string_view)>& present);

// The document's title ("Software reference", "User's guide", ...), chosen
// as help_document chooses the document.
std::string help_document_title(const std::function<bool(std::string_view)>& present);

// The message of a PDF document without a viewer; it names the document.
std::string help_no_pdf_viewer_text(std::string_view file);

// The notice of a document none of whose forms (.wnt, .pdf, .hlp) is in the
// system directory: its title and the full name looked for ("User's guide
// not found: looked for /x/help/dravuse.wnt, .pdf, .hlp").  HELP shows it
// (status line and log; unattended also on the standard error) before the
// index.
std::string help_missing_text(std::string_view title, std::string_view document,
                              std::string_view system_dir);

// The notice of HELP on a word that has no entry, before the index.
std::string help_no_entry_text(std::string_view word);

// The user and the site ABOUT shows: each the configured value unless it is
// blank or "UNKNOWN", else the environment's (TEKO$USERNAME, TEKO$SITE),
// else "not set".
std::array<std::string, 2> about_user_site();
// ABOUT's text, one line each: title, version, purpose, "User: ", "Site: ".
std::vector<std::string> about_lines();

// One entry of the help index.
struct HelpIndexEntry {
    FixedText<kHelpIndexWidth> title;
    FixedText<kHelpIndexWidth> file;
};
// Read the index from its first line: pairs of lines (title, file name;
// the first 40 characters of each), at most kHelpIndexPairs; a last line
// without a line end counts.  Without a complete pair, the one entry "Can't
// find help index" (title and file).
std::vector<HelpIndexEntry> help_read_index(RdfChannel channel);

// The About dialog's template (controls 401 and 402 hold "not set").
DialogTemplate about_template();

}  // namespace detail

}  // namespace drav
