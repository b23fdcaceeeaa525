// SYSTEM and SPAWN, and the process starts other modules use.
//
// SYSTEM runs a shell command (/bin/sh -c) and waits for it; the main window
// stays in view with a notice of the command on the status line, and the
// break key ends the command.  An exit code other than 0 is reported with
// the command ("Command "exit 3" ended with exit code 3"); the log file and the script recording are closed
// meanwhile and reopened afterwards, and the working directory is restored.
// A blank command or "cmd" opens the user's shell ($SHELL, else /bin/sh) in a
// terminal: the command line of the logical name DRAV$TERMINAL, else the
// first of x-terminal-emulator and xterm found in PATH; "-e" and the shell
// are added unless the command line holds "-e" already.  A terminal that
// is not there fails with a message that says where it was looked for.
//
// SPAWN starts the profile-fitting program on the 1-D curve in memory,
// without waiting and never through a shell.  The program is the first of
// these that exists (each completed by IOPEN_TRANSLATE):
//
//   1  "karven"               default: APP_LOGICAL_NAME("SYSTEM:")
//   2  "karven"               default: "KARV$SYSTEM:"
//   3  "\Mirtos2P\mirtos2"    under the translation of the logical name
//   4  "\MirtosP\karven"        SystemDrive (places 3-6 are skipped when
//   5  "\Karven\karven"         it has none)
//   6  "\VestPlus\karven"
//
// Without the program SPAWN fails with a message naming the places looked
// in.
//
// The curve goes into a private directory made under $TMPDIR (else /tmp),
// named like the curve's own file, or temp.raw.  The directory is removed at
// once when the curve could not be written or the program not started, and
// otherwise when the program ends (spawn_remove_temp_dirs).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/params.h"
#include "support/seam.h"
#include "support/text.h"

namespace drav {

// How a program SYSTEM waited for ended.
struct SpawnEnd {
    int code = 0;              // its exit code, or minus the signal that ended it
    bool interrupted = false;  // ended by the break key
    std::string output;        // what it wrote to its standard output and error (bounded)
};

// The services these routines call; tests replace them.
struct SpawnServices {
    // Start a program (os_process_start).
    std::function<StatusCode(const std::vector<std::string>& argv, bool wait)> launch;
    // Run a program and wait for its end while the window's messages are
    // pumped; the break key ends it (and what it started).  0 or the
    // start's error; end tells how it ended.
    std::function<StatusCode(const std::vector<std::string>& argv, SpawnEnd& end)> run;
    // The SYSTEM question (MSG_ASK_YES_NO): 0 yes, 1029 no.
    std::function<void(TextIn question, StatusCode& status)> ask_yes_no;
    // RAW_WRITE_CURVE(command mode, title, file (256, completed on return),
    // format, append, scale).
    std::function<StatusCode(std::int32_t command_mode, TextIn title, TextOut file,
                             TextIn format, std::int32_t append, float scale)>
        write_curve;
};
SpawnServices& spawn_services();

// Bound by the program's wiring (program/wiring.h): the curve in memory as
// SPAWN hands it on (its file's name and extension, "temp.raw" when it has
// none; its title), and the default of write_curve (RAW_WRITE_CURVE).
struct SpawnCurve {
    bool present = false;
    std::string file_name;
    FixedText<60> title;
};
inline Seam<SpawnCurve()> spawn_curve_seam{"the curve in memory"};
inline Seam<StatusCode(std::int32_t command_mode, TextIn title, TextOut file, TextIn format,
                       std::int32_t append, float scale)>
    spawn_write_curve_seam{"RAW_WRITE_CURVE"};
void spawn_services_reset();

// SYSTEM's parameter block ("$1", the command; initially "cmd").
ParamTable<1>& system_cmd_params();
// The block back to its initial value (tests).
void system_spawn_reset();

// ---- Process start --------------------------------------------------------------

// Start the command line (split into arguments, no shell) without waiting.
// 0 or the platform's error (2 for a missing program).
StatusCode SPAWN_PROCESS(TextIn command);
// The same, waiting for the end (SpawnServices::run); -1 with the pending
// text naming the command when it ended with an exit code other than 0 or
// by a signal, 1029 when the break key ended it.
StatusCode spawn_process_wait(TextIn command);
// SPAWN_PROCESS of the command; blank or "cmd" opens the terminal.
StatusCode SPAWN_NOWAIT(TextIn command);
// Run the command through /bin/sh -c and wait; blank or "cmd" opens the
// terminal and waits for it.
StatusCode SYS_COMMAND(TextIn command);

// ---- Verbs ------------------------------------------------------------------------

StatusCode SYSTEM_CMD(std::int32_t& command_mode);
// Ask, close the log files, run command, restore the directory and reopen
// the log files.  1029 when the answer is no (nothing touched).
StatusCode SYSTEM_RUN(std::int32_t command_mode, TextIn command);
// 0, -1 with the pending error text set (no program found), or the start's
// status.
StatusCode SPAWN_CMD(std::int32_t& command_mode);

// Remove the private directories SPAWN made, with their files; also done
// when the program ends.
void spawn_remove_temp_dirs();

// The message of an outside program that is not there: what (the program's
// kind and name), then " not found: looked in " and where.
std::string spawn_not_found_text(std::string_view what, std::string_view where);

namespace detail {
// The terminal command line's arguments.
std::vector<std::string> spawn_terminal_argv();
// True when the program can be started: a name without "/" found in PATH,
// else an executable file.
bool spawn_program_exists(std::string_view program);
// The messages of a missing terminal and a missing profile-fitting program.
std::string spawn_terminal_missing_text(std::string_view terminal);
std::string spawn_program_missing_text();
// The full name of the profile-fitting program (the first place whose file
// exists), or "" when none does.
std::string spawn_find_program();
}  // namespace detail

}  // namespace drav
