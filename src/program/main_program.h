// The main program: start-up (switches, logical names, the main window and
// the menu bar, the project and the configuration, the instrument
// connection), the command loop (shell/command_loop.h) and the shut-down.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/args.h"
#include "shell/main_state.h"
#include "support/text.h"

namespace drav {

// The model code prefix of TEKO$ADMODEL whose goniometers need the position
// check at start-up.
inline constexpr std::string_view kPositionCheckModel = "ZX";

// The texts written on a switch without a usable value.
inline constexpr std::string_view kConfigSyntax = "/CONFIG=filename:   Command syntax error.";
inline constexpr std::string_view kDefaultSyntax = "/DEFAULT=filename:   Command syntax error.";
inline constexpr std::string_view kProjectSyntax = "/PROJECT=projname:   Command syntax error.";

// The refusal of an unattended run (no display) started without a command
// line and without an instrument service: nobody could give it a command.
inline constexpr std::string_view kUnattendedNeedsScript =
    "Without a display nobody can give this run a command: an unattended run needs a script, "
    "/COM=@name (or a command line, /COM=command, or an instrument service, "
    "DRAV$INSTRUMENT_SERVICE); the program did not start";

// ---- The steps of start-up (each callable on its own) ---------------------------

// Read the program switches from args into RunModeFlags, the main-program
// state, the user level, the menu marks and the controller ports; /COM=
// queues its command line, whose script call looks in the directory the
// program was started in first (slam_queue_line_in).  TEKO$ON is read as
// well.  False when a switch
// that needs a value has none (the syntax message was written to the
// console), and when an unattended run has no command line (/COM=; said on
// the standard error, exit status 1): the program then ends.
bool main_read_switches(const ArgumentList& args);

// The menu-table edits for the detector type and a service installation
// (TEKO$SERVICE with a translation).
void main_edit_menu_table(std::int32_t controller_detector_type, bool service);

// The project and the configuration: the /PROJECT= project, else the last
// project, else a new one; without a project the configuration file (unless
// /NOR), else the /DEFAULT= file, else "dravdef._sc" of the system
// directory, else the built-in defaults.  An unattended run whose /PROJECT=
// project cannot be used goes no further: false, with the exit status 1
// (nobody is there to notice that another project's settings would apply).
bool main_choose_configuration();

// "drav._sc" with "_offline" inserted before its last four characters when
// both the no-goniometer and the no-detector flag are set.
void main_set_config_file_name();

// Say what start-up could not take of its inputs, once the window is there
// (message line and standard error): the simulator's settings file
// (DRAV_SIM_SETTINGS) and the user-task file (user_tasks: the status
// USER_READ_MENU gave) when they are there but could not be read, which
// fails the run (shell/main_state.h); a setting of a service's or a
// companion program's address that names no address
// (net_address_setting_fault), which the run goes on without.
void main_say_start_inputs(StatusCode user_tasks);

// Start-up up to the first turn of the command loop.  False when the
// program is to end (a switch without its value, no display).
bool main_startup();

// The report of the detector types the goniometer controller and the
// detector library give when they differ, each type named.
std::string main_detector_mismatch_text(std::int32_t controller_type, std::int32_t detector_type);
// The report of a connection that failed: what the run goes on without.
inline constexpr std::string_view kNoGoniometerText =
    "Resetting to NO goniometer controller: goniometer, generator and shutter commands do nothing "
    "in this run";

// The re-synchronisation with the instrument: the pending error text
// cleared, the instrument connection (when online; the controller is opened
// on the first attempt only), the status panel and, online, the audit line.
void main_resync();

// The orderly end after EXIT or QUIT.
void main_shutdown();

// Start-up, the command loop and the shut-down.
void MAIN_PROGRAM();

}  // namespace drav
