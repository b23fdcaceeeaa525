// What the main program (program/main_program.h) keeps besides
// RunModeFlags (settings/run_modes.h): the files and switches of the run and
// how it ends.  The command loop, EXIT and the log file read and set it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "support/fspec.h"
#include "support/text.h"

namespace drav {

// What the main program keeps besides RunModeFlags (settings/run_modes.h).
// The exit status of an unattended run that a break ended (SIGINT), as a
// shell reports a command that the signal ended.
constexpr int kExitInterrupted = 130;
constexpr int kExitTerminated = 143;  // SIGTERM ended an unattended run
// Any signal that ends an unattended run (brk_install_term_handler): 128
// and its number, as a shell reports it (SIGHUP 129, SIGQUIT 131).
constexpr int kExitSignalBase = 128;

struct MainProgramState {
    // The configuration-file name: during start-up the /CONFIG= value or
    // "drav._sc"; afterwards "drav._sc", or "drav_offline._sc" when the
    // program runs with neither goniometer nor detector.  EXIT saves to it.
    FileNameText config_file{"drav._sc"};
    bool config_named = false;     // /CONFIG= gave the name
    FileNameText default_file;     // /DEFAULT=
    FixedText<128> project;        // /PROJECT=
    bool no_read = false;          // /NOR
    bool no_project = false;       // /NOP
    bool lock = false;             // /LOCK
    std::int32_t window_x = -1;    // /X=, /Y= (-1: the default placement)
    std::int32_t window_y = -1;
    // TEKO$ON read as a number (0 when undefined or not a number): not 0
    // skips the script error action after a failed command.
    float script_error_override = 0.0F;
    bool first_connection = true;  // the controller is opened on the first attempt only
    // /COM= gave a command line.  An unattended run (ui/unattended.h) ends
    // once it is over: back at the prompt with nothing queued or waiting.
    bool command_line_input = false;
    // A reported failure left no script running: it ended the command line.
    bool command_line_failed = false;
    // A failure of the run itself (the project refused at start, the log
    // file stopped): an unattended run ends with status 1, also after QUIT.
    bool run_failed = false;
    // The process's exit status: 0 after EXIT, QUIT or a clean end of the
    // command line; 1 when an unattended run ended after a failure or with
    // run_failed; kExitInterrupted when a break (SIGINT) ended it,
    // kExitTerminated when SIGTERM did, 128 and the number of any other
    // ending signal (SIGHUP 129).
    int exit_status = 0;
    // The last configuration save wrote its file but not this one with it
    // (the target list): what it is ("Target list") and its whole path, so
    // that a failure names the file that failed.  Empty when none.
    std::string save_failed_what;
    std::string save_failed_path;
};

MainProgramState& main_program_state();
// The state at program start (tests).
void main_program_reset();

}  // namespace drav
