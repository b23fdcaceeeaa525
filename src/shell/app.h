// Small services of the program entry that the whole program uses: the
// program title, the choice between the product's and the installation's
// logical names, the menu user level and check marks, the console file
// "stdout.txt", and the start-up and shut-down hooks.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/text.h"

namespace drav {

// The program title: window captions, message-box captions, file headers and
// logs.  Exactly 20 characters.
inline constexpr std::string_view kProgramTitle = "DRAV for WNT V4.1.16";

// What the entry and start-up keep besides RunModeFlags.
struct AppState {
    std::int32_t user_level = 1;      // 1 to 3: which menu entries are shown
    bool console_open = false;        // "stdout.txt" is the standard output
    bool console_kept = true;         // false: it could not be made (the null device stands in)
    std::string console_directory;    // the working directory when it was opened
};
AppState& app_state();
// User level 1 and no console file (tests; an open console file is closed
// first).
void app_state_reset();

// title := the program title, blank-padded to the field (cut at its end).
void APP_TITLE(TextOut title);

// The logical name under which a directory or setting is looked up: result
// is the first four characters of the program title, "$" and name (for
// "FRAMES:" DRAV$FRAMES:), status 0, when that name has a translation; else
// "TEKO$" and name, status 0, when that one has; else the DRAV$ form and
// status -1.  The result is the name, never its translation.
void APP_LOGICAL_NAME(TextIn name, TextOut result, StatusCode& status);

// The program's data directory (colour tables and other shipped files),
// with its trailing "/".
std::string_view app_data_directory();
// The installed system directory (the help documents and the help index),
// with its trailing "/".
std::string_view app_system_directory();
// Defaults of the program's own logical names, for those the environment
// does not set.  SYSDATA and SCRIPTS, which specs name both bare ("SYSDATA:")
// and through APP_LOGICAL_NAME (the script search's "DRAV$SYSDATA:"), get
// one translation: the first of DRAV$NAME, TEKO$NAME and NAME that has one
// (SYSDATA: else the data directory; SCRIPTS: else none), which NAME, and
// DRAV$NAME when neither product name translates, are then set to.
// DRAV$SYSTEM is the system directory when neither DRAV$SYSTEM nor
// TEKO$SYSTEM translates.  A directory the environment names for one of the
// program's directory names (FRAMES, CALIB, SYSDATA, SYSTEM, SCRIPTS with
// DRAV$ or TEKO$, "$" or "_"; SYSDATA and SCRIPTS also bare) without its closing "/" gets one, since
// specs on that device are merged behind the value: "/data/frames" would
// otherwise put "DRAV$FRAMES:a.mfrm" at "/data/a.mfrm".  When neither
// DRAV$PROJECT nor TEKO$PROJECT translates, DRAV$PROJECT names the project
// database "projects.txt" in the user's data directory.
void app_default_logical_names();
// The folders app_default_logical_names refused, in words ("Invalid system
// data directory /x/: Reset to default system data directory /y/ for this
// run."): a folder the environment names for SYSDATA, SYSTEM or TEST that is
// no directory gives way to the program's own for this run; one named for
// SCRIPTS is not used.  Start-up reports them.
const std::vector<std::string>& app_refused_directories();

// result := "DRAV$TEST:drav" (14 characters), the prefix of the
// demonstration data files.
void APP_TEST_DATA_PREFIX(TextOut result);

// Store the user level; returns the previous one.
std::int32_t APP_SET_USER_LEVEL(std::int32_t level);
std::int32_t APP_GET_USER_LEVEL();

// Set the mark of every menu entry 1..count whose command matches command:
// command and commands(i) agree without regard to case over the first
// min(length of command, 24, length of commands(i)) characters (so a blank
// command line matches any command).  The mark character is the fifth label
// character when the fourth is ".", else the second: "+" for state 1, "."
// for state 0, "_" for state -1; other states change nothing.  Entries
// beyond either array are not touched.
void APP_SET_MENU_MARK(TextIn command, std::span<const FixedText<24>> commands,
                       std::span<FixedText<40>> labels, std::int32_t count, std::int32_t state);

// ---- The console file -------------------------------------------------------------

// Remember the working directory and make "stdout.txt" in it the standard
// output (created, or emptied when it exists); every console line of the
// program goes there.  A second call while it is open does nothing.  A
// "stdout.txt" that is there as a pipe, a socket or a directory is refused
// (never waited on) and said on the standard error; the console lines then
// go to the null device, not to the output the program was started with.
void APP_OPEN_STDOUT();

// Close the console file: the log file, the script recording and the audit
// link are closed first (so that nothing written is lost on any way out), the
// debug level becomes 0, the standard output in force before comes back, and
// "stdout.txt" in the remembered directory is deleted when it is empty or
// when TEKO$DBGLEVEL has no translation.  Also called by the window procedure
// when the main window is destroyed; a second call does nothing.
void APP_CLOSE_STDOUT();

// ---- Hooks and debug prints -------------------------------------------------------

// Called first by the main program; does nothing.
void APP_START_HOOK();
// Called before the display opens; does nothing.
void ARGS_START_HOOK(std::int32_t flag);
// Called last at shut-down; does nothing.
void ARGS_END_HOOK(std::int32_t flag);
// Release the display (V_CLOSE_DISPLAY).
void APP_CLOSE_DISPLAY();

// One console line with the value: an integer in 12 columns, a real in
// list-directed form, the four bytes of v (lowest first) as four characters.
void APP_DEBUG_INT(std::int32_t i);
void APP_DEBUG_REAL(float x);
void APP_DEBUG_HEX(std::int32_t v);

}  // namespace drav
