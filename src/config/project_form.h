// The project form of the PROJECT command: /NEW, /COPY and /EDIT (one
// 20-entry form), its field-check routine, the question whether to save the
// configuration before a project change, and the form's configuration
// record (record 60: the first 17 values).
//
// The form's values of the last accepted form are the module's defaults; a
// fresh program has crystal name "unknown", number "0", title "?", the sample
// texts "?", /CLEAR "Y" and /RESET "N".  A new project always resets to the
// defaults file: its form says so in a line of text, with no box to tick.
//
// In command mode the qualifiers give the values, and where the menu form
// would come back (a name refused, a directory not made or not usable, a
// configuration file already there) the operation ends with -1 after its
// message.  Only /NEW without /CNAME= shows the form there, to ask for the
// sample name, and then goes on as from the menu (the form comes back); an
// unattended run, where nobody can answer it, refuses the command instead.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kProjectFormEntries = 20;
constexpr std::int32_t kStartUpMode = 256;

// The three operations.  mode: 0 menu mode, 1 command mode; PROJECT_NEW
// also takes mode + 256 (start-up: no save question).  1029 cancelled, -1 a
// command-mode refusal with its text (also /NEW without /CNAME= in an
// unattended run, and /EDIT without any of its values), or the failing
// step's status; the project
// name always matches ProjectInfo afterwards.
StatusCode PROJECT_NEW(std::int32_t mode);
StatusCode PROJECT_COPY(std::int32_t mode);
StatusCode PROJECT_EDIT(std::int32_t mode);

// Record 60.  The loader always returns 0: it takes the working directory
// from the configuration file being read, never from the record.
StatusCode PROJECT_NEW_SAVE_DEFAULTS();
StatusCode PROJECT_NEW_LOAD_DEFAULTS();

// The form's field-change routine: a reserved or invalid project name puts
// the previous value back (refresh -2); a directory field is translated.
void PROJECT_CHECK_NAME(TextOut field_text, TextOut values, std::span<float> numbers,
                        std::int32_t n, std::int32_t field, std::int32_t& refresh);

// "Save the current configuration before changing projects?", in menu mode
// in a box, in command mode on the message line (its time-out answers
// yes); Yes saves (a failed save: detail "Configuration file" and its
// status).  mode is not used: a project change never drops the current
// project's settings without the question.
StatusCode PROJECT_ASK_SAVE(std::int32_t mode);

// ---- Pieces the tests see ---------------------------------------------------------

// A stored label or prompt as shown: the first `occurrences` appearances of
// "rystal" with the character before them become "sample" ("Sample" when
// that word begins the text).
std::string project_form_edit_text(std::string_view text, int occurrences);

// "$PROJECT" at the start of value (any case): the frames root (the
// translation of the FRAMES: logical name, else the program's default frames
// directory), the year, "/", the month's three letters, "/", the project
// name and the rest of the value.  False, result untouched, when it would
// not fit into 80 characters; a value without "$PROJECT" is copied.
bool project_expand_directory(TextIn value, TextIn project_name, std::string& result);

// The crystal number's limit, as the form's label says: at most 4
// characters (a negative number, which is ignored, and a blank one pass).
constexpr std::size_t kProjectNumberDigits = 4;
bool project_number_in_limit(TextIn number);
// The message of a number beyond the limit.
std::string project_number_limit_text(TextIn number);

// The name repair after the operator agreed: both texts upper case, one
// character for each character they hold: A-Z and 0-9 as they are, a Latin
// letter with a mark (U+00C0..U+00FF) as its plain letter ("\xC3\xBC" is
// "U"), any other character (of however many bytes) as "_"; then the name
// cut so that both fit the limit (at least one character left).  The
// length is no longer needed.
void project_repair_name(FixedText<80>& crystal_name, FixedText<80>& crystal_number,
                         std::int32_t length, std::int32_t limit);

// The defaults file: the first four characters of the program title and
// "defs._sc"; its directory is the SYSTEM: logical name.
std::string project_defaults_file();

// The saved defaults (20 values and numbers) and the form's last values.
struct ProjectFormDefaults {
    std::array<FixedText<80>, kProjectFormEntries> values;
    std::array<float, kProjectFormEntries> numbers{};
};
ProjectFormDefaults& project_form_defaults();
// Back to a fresh program's defaults (tests).
void project_form_reset();

}  // namespace drav
