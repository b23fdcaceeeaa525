// The command loop: one command per turn, from a menu pick (menu mode) or
// from the command reader (command mode, scripts, remote commands), handed
// to the verb dispatch (shell/dispatch.h), and the status the handler
// returns reported.
//
// Rules besides the plain order of a turn:
//   - a remote command waiting at the start of a turn, or announced during
//     the wait for a menu pick, switches to command mode for good (until
//     the next MENUMODE), so that no dialog waits for an answer the remote
//     client cannot give;
//   - lines already queued (a USER task, an ADD script, the target-list
//     listener) are all read before the loop waits for the next menu pick;
//     a handler picked in menu mode that queued lines and switched to
//     command mode to run them (USER, ADD) gets menu mode back once those
//     lines and the scripts they call are over;
//   - in an unattended run (ui/unattended.h) started with a command line
//     (/COM=), a turn that finds that line over (level 0, nothing queued,
//     no remote command waiting) ends the run (kEnd) instead of waiting for
//     a person, setting the exit status: 1 when a reported failure left no
//     script running, else 0;
//   - in an unattended run a break (SIGINT) ends the run at the next turn or
//     read: "Interrupted" and the script position on the standard error,
//     no further line of any script, exit status kExitInterrupted (130);
//     a command the break failed runs no script error action first;
//     SIGTERM likewise, saying "Terminated", exit status kExitTerminated
//     (143), SIGHUP saying "Hung up" (129) and SIGQUIT "Quit" (131);
//   - while a script runs, the status line that a command leaves blank says
//     how to stop the script (kScriptStopHint), and no longer once every
//     script is over, unless something else was written there since;
//   - keys typed after the key that stopped a loop (a drive, a homing, a
//     movie) are dropped between commands, said on the status line
//     (command_loop_dropped_keys_text);
//   - after every turn the log file and the script recording are flushed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/dispatch.h"
#include "support/seam.h"
#include "support/text.h"

namespace drav {

// The status line while a script runs: the script's name, then this.
inline constexpr std::string_view kScriptStopHint = " running -- ESC or Ctrl+C stops it";
// Every script is over (the script reader is back at level 0): a stop hint
// still on the status line is cleared.
void command_loop_scripts_over();
// Called by the input waits (the program's wait check): while the loop
// waits for the next command (a menu pick, the prompt, a remote command),
// what the remote side did meanwhile (ev_remote_note: a refused text, a
// service not reached or gone) is said at once, on the message line, the
// standard error and in the log, rather than after the next command.
void command_loop_say_notes_while_waiting();
// The status line when n keys typed after a stopping key were dropped.
std::string command_loop_dropped_keys_text(std::int32_t n);

// The note of a break that ended an unattended run.
inline constexpr std::string_view kInterruptedText = "Interrupted";
inline constexpr std::string_view kTerminatedText = "Terminated";
inline constexpr std::string_view kHungUpText = "Hung up";
inline constexpr std::string_view kQuitText = "Quit";
// What the note of an ending signal says (SIGTERM kTerminatedText, SIGHUP
// kHungUpText, SIGQUIT kQuitText; kInterruptedText for 0, a break).
std::string_view command_loop_signal_text(int signal);
// The end of an unattended run driven by the instrument service once the
// service is not connected: nobody can give it a command.
inline constexpr std::string_view kNoServiceToCommand =
    "Without a display nobody can give this run a command: the instrument service is not "
    "connected and no script runs (/COM=@name); the run ends";

enum class LoopTurn {
    kNext,    // go on with the next turn
    kResync,  // a break or an interrupt key while reading: re-synchronise first
    kEnd,     // EXIT or QUIT: the shut-down follows
    kFail,    // the command line cannot be selected: the program ends
};

// One turn of the loop with the verb list table.
LoopTurn command_loop_turn(std::span<const DispatchRow> table);

// The script position of a running script: its name, " @ line" and the
// line number right-aligned in four characters; empty at level 0.
std::string command_loop_script_position();
// A report at a script line, as a failed command's is: the text, " : " and
// the position (the text alone when where is empty).
std::string command_loop_at_line(std::string_view text, std::string_view where);

// The report of a failed read: the item with ":" (when not blank), a blank,
// the status text of the reader, and " : " with the script position when a
// script runs; the script error action follows unless TEKO$ON is not 0.
void command_loop_reader_error(TextIn item, StatusCode status);

// What follows the handler: 1029 is success in menu mode; any other failure
// is reported (in command mode with ": " and the verb, or the script
// position, and then the script error action unless TEKO$ON is not 0); a
// success clears the status line, except after ECHO.
void command_loop_after_handler(StatusCode status, std::int32_t mode, TextIn verb);

// The title of the option dialog of menu entry index (1-based): "Options
// for" and the labels of the entry's top-level menu, its first-level menu
// and the entry itself, each with "&" (and in the nested parts ".") removed
// and cut at "\t".
void APP_OPTIONS_TITLE(std::span<const FixedText<40>> labels,
                       std::span<const FixedText<24>> commands, std::int32_t index,
                       TextOut title);

// Bound by the program's wiring (program/wiring.h): the goniometer
// controller reset after a break (GC_RESET), and what runs between
// commands: the standby timer and the acknowledgement of its message.
inline Seam<void(StatusCode& status)> command_loop_reset_controller_seam{"GC_RESET"};
inline Seam<void()> command_loop_standby_seam{"the standby check"};

}  // namespace drav
