// Scripts and flow commands: the part of the command language that the
// command reader hands "@" lines and "#" lines to.  The per-level flow state
// and error action live in SlamLevel (shell/slam.h).
//
// A script is looked for (".slm" added when its name has no extension)
// first in the directory of the script that calls it, or, for a line of the
// program's command line, in the directory the program was started in, or,
// for a line typed at the prompt, as written and then in that start
// directory; then in SYSDATA:, then in SCRIPTS:.  At most 3 levels.  Only one
// script file is open at a time: returning to a calling script opens its
// file again and reads past the lines it had read, and #WEND reads its file
// again up to the #WHILE line.  Both check first that the file has kept the
// size and last-write time it had when the script was called, and fail with
// kSlamScriptChanged otherwise (every script is then left).
//
// Flow commands: #ON ERR [THEN] action, #LET %X = value, #LET %X = a op b,
// #INCr %X, #IF (c), #ELSEIF (c), #ELSE, #ENDIF, #WHILE (c), #WEND, #NEXT.
// An #IF opened inside a #WHILE body is closed when the loop reaches its
// #WEND, so that #NEXT or the error actions "next" and "break" taken inside
// it do not leave it open for the next pass.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "support/text.h"

namespace drav {

// Statuses of the script side (texts in SLAM_ERROR_TEXT).
constexpr StatusCode kSlamNestedTooDeep = -262;
constexpr StatusCode kSlamBadFlowSyntax = -265;
constexpr StatusCode kSlamOnlyInScript = -266;
constexpr StatusCode kSlamFlowTooDeep = -267;
constexpr StatusCode kSlamIfMissing = -268;
constexpr StatusCode kSlamWhileMissing = -269;
constexpr StatusCode kSlamDivideByZero = -272;
constexpr StatusCode kSlamScriptChanged = -274;

// Call the script name (the "@" line's verb without its "@"); on success the
// level rises by one and the calling line's parameters are the script's
// parameters.  -262 at level 3; else the status of the last open tried.  A
// failed call inside a script leaves the calling script reading on after
// its "@" line.
void SLAM_CALL_SCRIPT(TextIn name, StatusCode& status);

// The places the last failed call looked in, separated by ", " (empty
// after a call that found its script).
const std::string& slam_script_search_places();
// The report of a failed call ends with this, the places and ")".
inline constexpr std::string_view kScriptLookedInText = " (looked in ";

// The run of the script now running: its own number while it and the
// scripts it calls run, a new one each time a script is called from level
// 0 (numbered from 1, never reused); 0 when no script runs.
std::uint64_t slam_script_run();

// Leave every script at once (a break that ends an unattended run): no
// further line of any of them runs.
void slam_leave_scripts();

// The script level changed: the remote client is told ("SL" and the
// level), and ESC is a break key while a script runs.
void slam_level_changed();

// End the script of the current level and return to the calling level,
// whose script reads on after its "@" line.  Nothing at level 0.
void SLAM_RETURN_SCRIPT(StatusCode& status);

// Execute the flow command on the current line of the current level.
void SLAM_FLOW_COMMAND(StatusCode& status);

// Apply the error action of the current level after a failed command.
void SLAM_ON_ERROR();

// Before the error action of a break: the actions that would go on with
// the script ("continue" and "next") become "stop" at every level, so that
// a break always ends a running loop.
void SLAM_BREAK_ACTION();

// Evaluate a condition: TRUE, FALSE, or two sides and one of the operators
// == <> |= >= <= = > <, compared as integers, reals or texts.
bool SLAM_EVAL_CONDITION(TextIn text, StatusCode& status);

// The text of a reader status into text.
void SLAM_ERROR_TEXT(StatusCode status, TextOut text);

}  // namespace drav
