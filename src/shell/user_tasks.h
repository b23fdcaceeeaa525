// User tasks: the site's own commands from "usertask.ini".
//
// The file lies in the system data directory (APP_LOGICAL_NAME("SYSDATA:"))
// and is read as lines of 256 characters: ";" in the first column starts a
// comment, blank lines are skipped, "[n]" starts the section of task n, and
// the keyword lines "menu", "help", "slam" and "parm" (the first four
// characters, lower case) carry their values between double quotes: the
// first text after the first quote up to the second, the second text after
// the third quote up to the fourth; an empty or unterminated text is not
// taken.  Lines before the first section belong to no task.
//
//   [2]
//   menu = "&Integrate all "
//   help = "Integrate every frame of a run"
//   slam = "@SCRIPTS:intall"
//   parm = "Run" "First frame of the run"
//
// At start-up USER_READ_MENU gives the menu entries of tasks 1 to 12 their
// labels and help lines; USER n (USER_CMD) reads task n afresh, asks its
// parameters and queues the completed command line for the command reader.
//
// A task's parameters come from the positional items "$2" to "$9" and "$0"
// of the USER command ("$1" is the task number), or from the dialog, so a
// task can take at most 9 of the 10 parameters the file may define.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/params.h"
#include "support/text.h"

namespace drav {

// Parameter lines read per task, and parameters a USER command can carry.
constexpr std::int32_t kUserTaskMaxParms = 10;
constexpr std::int32_t kUserTaskCarried = 9;
// The tasks the file defines: those of the User menu that take their labels
// from it, 1 to 12.  A section of another number (or none: "[x]", "[3")
// belongs to no task; it is said with its line and its lines are not used.
constexpr std::int32_t kUserTasks = 12;

// USER's process-wide record: its parameter block (entries "$2" to "$9"
// and "$0", "Parm 1" ... "Parm 9", "Enter a value for this parameter",
// text, asked when absent and required) and the command line of the task
// last read.
struct UserTaskState {
    ParamTable<kUserTaskCarried> params;
    FixedText<256> command;
};
UserTaskState& user_task_state();
// The block at its initial labels, prompts and values; blank command.
void user_task_reset();

// Give the menu entries of the first count tasks their labels and help
// lines: labels(k) and helps(k) belong to task k + 1 (the menu entries from
// 153 on).  A menu line of a section n, 1 <= n <= count, makes label n
// "..." + its text + the accelerator part of the old label (from its "\t"
// to its end, at most 16 characters), cut to 40; a help line makes help n
// its text.  The whole file is read; when it is not there nothing changes.
// Returns 0, -1 when neither DRAV$SYSDATA: nor TEKO$SYSDATA: has a
// translation, or the status of an open that failed on a file that is
// there (a pipe or a device is refused, never waited on; the pending detail
// names the file and the cause).  The sections that belong to no task are
// kept for user_task_problems().
StatusCode USER_READ_MENU(std::int32_t count, std::span<FixedText<40>> labels,
                          std::span<FixedText<80>> helps);
// What the last USER_READ_MENU found wrong in the file, one text a section
// that belongs to no task: "usertask.ini line 4: section [99] is no user
// task (1 to 12): its lines are not used".
const std::vector<std::string>& user_task_problems();

// Read task n: command (256) receives its slam text, count the number of
// its parm lines (at most kUserTaskMaxParms; the eleventh ends the reading)
// and labels(k), prompts(k) their texts (an untaken text leaves its entry
// as it was).  command starts as "@" + APP_TEST_DATA_PREFIX for task 1 and
// blank for any other.  The whole file is read, so that the sections may
// stand in any order.  Returns 0 (also when the file is not
// there), the open's status when it is there but cannot be opened (as
// USER_READ_MENU), or -1 with the pending error text "Error in
// TEKO$SYSDATA:usertask.ini" when no system data logical name translates.
StatusCode USER_READ_TASK(std::int32_t n, TextOut command, std::int32_t& count,
                          std::span<FixedText<32>> labels, std::span<FixedText<80>> prompts);

// USER n [values...]: read task n, take its parameters (dialog titled "USER
// TASK options" when one is missing), queue the command line with each
// value appended between double quotes (its quotes written twice, so that
// it reads back as typed), and switch to command mode (mode = 1).  -1 with
// the pending error text when "$1" is not a number, the task has no slam
// line, more parameters than USER can carry, a blank value or a line too
// long for the reader; the parameter routine's status (1029 cancelled)
// otherwise.
StatusCode USER_CMD(std::int32_t& mode);

namespace detail {
// The command line queued for a task: command (up to its last non-blank)
// and each of the values after one blank as slam_quoted writes it.  false
// with problem set when a value is blank, or the line does not fit the
// reader's 512 characters.
bool user_task_line(std::int32_t task, TextIn command, std::span<const FixedText<80>> values,
                    std::string& line, std::string& problem);
}  // namespace detail

}  // namespace drav
