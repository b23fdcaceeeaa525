// Command support routines: the small services every command handler uses
// around its parameter block (break check, status line, pending error text,
// overwrite questions, key wait, the command line for the script recording,
// the title and file pattern of the next parameter dialog, the empty dialog
// routines, default directories by file extension, and the "@x" value codes
// of the command reader).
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

#include "support/err.h"
#include "support/seam.h"
#include "support/text.h"

namespace drav {

// The detail text that a routine sets just before it returns a failure
// status; the error report (MSG_ERROR_TEXT) shows it in front of the status
// text.  One per process, 128 characters, blank at start; it is the
// support library's err_pending_detail (support/err.h), so that the file
// opening routines name a file they could not open.
using PendingErrorText = FixedText<kPendingDetailLength>;
PendingErrorText& pending_error_text();
// Blank it (tests).
void pending_error_text_reset();

// The eight axis positions in the order 2-Theta, Omega, Phi, Chi, X, Y, Z, Aux.
using AtAxisPositions = std::array<float, 8>;

// The services of other subsystems that these routines and the parameter
// routine call.  They start as the program's own routines; tests replace
// them.
struct CmdServices {
    // GC_READ_ANGLES (the eight positions).
    std::function<void(AtAxisPositions& angles, StatusCode& status)> read_angles;
    // GC_GET_DISTANCE (status not 0: the distance is not known).
    std::function<void(float& distance, StatusCode& status)> get_distance;
    // APP_LOGICAL_NAME.
    std::function<void(TextIn name, TextOut result, StatusCode& status)> logical_name;
    // LOG_SCRIPT_IS_ON.
    std::function<bool()> script_is_on;
    // LOG_SCRIPT_WRITE.
    std::function<StatusCode(TextIn text)> script_write;
    // LOG_WRITE.
    std::function<StatusCode(TextIn text, std::int32_t with_date)> log_write;
    // NET_SEND_LINE(length, text).
    std::function<int(std::int32_t length, TextIn text)> net_send_line;
    // CONFIGURE_PICK_COLOR(title, label, value, colour): on OK the chosen
    // colour as nine digits in value; 0 chosen, else not (the chooser is
    // titled with the label).
    std::function<StatusCode(TextIn title, TextIn label, TextOut value, std::int32_t& colour)>
        pick_colour;
    // UI_FILE_DIALOG with a work area of the caller's.
    std::function<int(TextOut start_spec, TextIn tmpl, TextIn title, int mode, TextOut file_name,
                      StatusCode& status)>
        file_dialog;
    // The wait of CMD_WAIT_FOR_KEY and the time-out it uses
    // (CONFIGURE_GET_TIMEOUT).
    std::function<StatusCode(float& seconds)> get_timeout;
    // The drawing of CMD_SHOW_MESSAGE on the message line (tests that
    // compare the screen replace it).
    std::function<void(TextIn text)> status_line;
    // MSG_ASK_YES_NO_SAFE: the question of CMD_CONFIRM_OVERWRITE.
    std::function<void(TextIn question, StatusCode& status)> ask_overwrite;
};
CmdServices& cmd_services();
// The program's own routines and the stand-ins again (tests).
void cmd_services_reset();

// ---- Status line, errors, break -------------------------------------------------

// Pump the window messages and read the break flag (BRK_PENDING); when it is
// set, show "*INTERRUPT*" on the status line and return 1, else 0.  The flag
// is not cleared.
std::int32_t CMD_CHECK_INTERRUPT();

// Show a text on the status line (a single blank clears it), send it without
// trailing blanks to the remote client and, at debug level 3 or more, write
// it to the console.
void CMD_SHOW_MESSAGE(TextIn text);
// How many texts CMD_SHOW_MESSAGE has shown so far: a text is still on the
// status line while the count is what it was after the text was shown.
std::uint64_t cmd_status_line_writes();
// A notice about a command that succeeded: shown as by CMD_SHOW_MESSAGE,
// written to the log (dated) and left on the status line when the command
// ends, where the command loop would otherwise clear it.
void CMD_SHOW_NOTICE(TextIn text);
// The files that the running command replaced without a question
// (CMD_CONFIRM_OVERWRITE in command mode), taken: the list is empty again.
std::vector<std::string> cmd_take_replaced();
// True when name, completed with default_spec, names an existing file.
bool cmd_file_exists(TextIn name, TextIn default_spec);
// Each of them as a notice "Replaced NAME" (the command loop, once the
// command has succeeded), the last one left on the status line.
inline constexpr std::string_view kReplacedText = "Replaced ";
void cmd_report_replaced();
// True once after a CMD_SHOW_NOTICE (the command loop's question); clears
// the mark.
bool cmd_notice_shown();
// The text of the notice that mark stands for (empty without one), the mark
// left as it is: a command that clears its own line puts it back.
std::string cmd_pending_notice();

// A command or option that reads `most` parameters itself, without a
// parameter block that names them: a further one given with it is refused
// in words (slam_words_left_over: the words, then "`what` takes no
// parameter", "... takes 1 parameter"), never dropped; -1 then, else 0.
StatusCode cmd_takes_parameters(std::string_view what, int most);
inline StatusCode cmd_takes_no_parameter(std::string_view what) { return cmd_takes_parameters(what, 0); }

// PendingErrorText := the first 128 characters of text, blank-padded.
void CMD_SET_ERROR(TextIn text);
void CMD_STORE_ERROR(TextIn text);

// ---- The next parameter dialog ------------------------------------------------------

// The title (80 characters) of the next parameter dialog.
void CMD_SET_DIALOG_TITLE(TextIn title);
// The pattern (80 characters) of the next file chooser of the parameter
// routine: "*.*" when the old frame-naming style is in force and pattern
// begins with "*.mfrm" (any case), else pattern.
void CMD_FRAME_PATTERN(TextIn pattern);

// The state the parameter routine shares with the two above; it blanks both
// when it returns.
struct ParamRoutineState {
    FixedText<80> dialog_title;
    FixedText<80> file_pattern;
};
ParamRoutineState& param_routine_state();
void param_routine_state_reset();

// ---- Questions and waits -----------------------------------------------------------

// status 0 go ahead, 1029 no.  Command mode asks nothing: an existing file
// is noted for cmd_report_replaced, unless its name was confirmed in a form
// of the running command (cmd_note_form_value) in the window, where it is
// asked about as in menu mode.  Menu mode: the
// file completed with the default spec (IOPEN_TRANSLATE); when it exists the
// question "Overwrite " + its short name (32) + ": Are you sure ? ".
// An unattended run asks nothing: the file is replaced and said.
void CMD_CONFIRM_OVERWRITE(std::int32_t command_mode, TextIn file, TextIn default_spec,
                           StatusCode& status);
// A value the parameter routine took from a form without its being typed
// (the command loop forgets them after each command).
void cmd_note_form_value(std::string_view value);
void cmd_forget_form_values();
// The same for up to count frames from file on (FRA_NEXT_NAME), asking
// "Overwrite " + short name + " and others: Are you sure ? " for the first
// that exists; a failed step returns its status.  count <= 0 asks nothing.
void CMD_CONFIRM_OVERWRITE_ALL(std::int32_t command_mode, TextIn file, TextIn default_spec,
                               std::int32_t count, StatusCode& status);
// Menu mode: an information box with the text.  Command mode: the text on
// the status line until ENTER, ESC, Ctrl+C, a mouse button, the configured
// time-out or a break.  The status line is cleared afterwards.
void CMD_WAIT_FOR_KEY(TextIn text);

// ---- Script recording --------------------------------------------------------------

// When the script recording is on: write the command rebuilt from a
// parameter block, n entries of names, values and flags.  verb is the verb
// and any option qualifier ("LOGFILE /NEW"); entries with a blank name, and
// qualifiers whose value is blank, are left out.  A switch (a qualifier
// whose flags are 0) is written bare when its value is "Y" and left out
// when it is "N", as the parameter routine reads it; a qualifier that
// carries flags is a value entry (a text, a Y/N answer), written
// "NAME=value" as it stands, "NAME=Y" and "NAME=N" included, since the
// routine reads such an entry given without a value as blank and one left
// out as the value it has.  Lines are continued with " &" before they pass
// 72 characters.  A value is written between double quotes when it holds a
// blank, a separator ("," or TAB), "/" or the qualifier character, "!", a
// double or a single quote, or ends in "&"; inside them each quote is
// written twice (slam_quoted), so that it reads back as itself.  A value
// the command reader cannot give back whatever its quotes (a whole "%x" or
// "@x" code) is announced by a comment line before the command.  So that
// the line reads back as the same items: qualifiers are written with the
// qualifier character in force; a blank positional value before a later one
// is written as ""; a qualifier the verb's grammar row does not accept is
// left out and named in a comment line; a command longer than the reader's
// line is announced.
void CMD_RECORD_COMMAND(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                        std::span<const FixedText<80>> values, std::span<const std::int32_t> flags);
// The same for a block that keeps whole names for its file entries
// (ParamBlock::whole): a name longer than its value is recorded whole.
void cmd_record_command_whole(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                              std::span<const FixedText<80>> values,
                              std::span<const std::string> whole,
                              std::span<const std::int32_t> flags);

namespace detail {
// The lines CMD_RECORD_COMMAND writes, whether the recording is on or not.
void cmd_record_lines(TextIn verb, std::int32_t n, std::span<const FixedText<16>> names,
                      std::span<const FixedText<80>> values,
                      const std::function<void(TextIn line)>& write,
                      std::span<const std::string> whole = {},
                      std::span<const std::int32_t> flags = {});
}  // namespace detail

// ---- Empty dialog routines ----------------------------------------------------------

// The field routine of the parameter dialogs: called with the text of the
// field being checked (132 characters), the n value texts (80 characters
// each, one after the other), the value cells, n, the 1-based field number
// and the refresh flag, which it sets nonzero when other fields changed.
using ParamFieldRoutine = void (*)(TextOut field_text, TextOut values, std::span<float> numbers,
                                   std::int32_t n, std::int32_t field, std::int32_t& refresh);
// The choice-list routine of the form dialogs, called once when the dialog
// starts.
using ParamChoiceRoutine = std::int32_t (*)();

// Returns 0.
std::int32_t CMD_NO_LIST();
// Sets refresh to 0.
void CMD_NO_CHECK(TextOut field_text, TextOut values, std::span<float> numbers, std::int32_t n,
                  std::int32_t field, std::int32_t& refresh);

// ---- Lattice ----------------------------------------------------------------------------

// Stored letter (upper-cased, initially "P") and number (initially 1); at
// debug level 5 or more each call writes "SET LATT:" or "GET LATT:" with
// them to the console.
void CMD_SET_LATTICE(TextIn letter, std::int32_t number);
void CMD_GET_LATTICE(TextOut letter, std::int32_t& number);
struct LatticeSetting {
    char letter = 'P';
    std::int32_t number = 1;
};
LatticeSetting& lattice_setting();
void lattice_setting_reset();

// ---- Default directories ---------------------------------------------------------------

// result := spec completed with the default directory of its extension:
// calibration files ("._br", "._ix", "._if", "._it", "._ff", "._fl", "._dk")
// the calibration directory of SystemConfig, ".lut" and ".std" the
// translated SYSDATA: directory, any other the frames directory.
void CMD_ADD_DEFAULT_DIR(TextIn spec, TextOut result);
// result := spec without device and directory when they are the default
// directory of its extension, else spec.
void CMD_STRIP_DEFAULT_DIR(TextIn spec, TextOut result);
// A file name the program fills in for a writer that takes a name relative
// to the working directory (the curve file INTEGRATE /WRITE names after the
// frame shown): the path relative to the working directory when it lies
// there or below ("polysub.raw", "sub/polysub.raw"), else spec as it is.
// So a form shows, and the script recording writes, a name that a replay
// takes in the project it runs in (the project's folder is the working
// directory).
std::string cmd_name_in_working_directory(TextIn spec);
// A file picked in the chooser: its bare name when it
// lies in the default directory of its extension (by that directory's name,
// or as the same directory under another spelling or through a link), else
// its path relative to the working directory when it lies there or below
// ("sub/x.raw"; "./x._fl" in the working directory itself, where a bare name
// would name the default directory), else spec as it is.  So a form shows, and the script recording writes, a
// name that a replay takes in the project it runs in.
std::string cmd_name_offered(TextIn spec);

// ---- "@x" codes -----------------------------------------------------------------------------

// Value of an "@x" code of the command reader: "@1" to "@8" axis positions,
// "@9" the distance, "@A", "@D", "@S" header texts (status: the header
// library's), "@C", "@T", "@W" header numbers, "@P" the project name, "@Q"
// the directory of the displayed frame, "@F", "@J", "@R", "@N" parts of its
// name.  status -1 when code does not begin with "@" or the value is blank
// (frame-name codes and unknown letters); value is cut at its field's end.
void CMD_SUBSTITUTE_AT(TextIn code, TextOut value, StatusCode& status);

namespace detail {
// How a code was answered by cmd_at_value.
enum class AtKind { none, number, header_text, frame_part };
// The value of one "@x" letter (upper case) shared by the parameter routine
// and the command reader: numbers also give number; header texts give the
// header library's status.  "@P" and "@Q" are not answered here.
AtKind cmd_at_value(char letter, TextOut value, float& number, StatusCode& status);
// The parts of the frame of the current display slot (FRA_SPLIT_NAME) and
// its name and extension ("Filename.Ext").
struct DisplayedFrameParts {
    FixedText<80> device, directory, base, run, number, file;
};
DisplayedFrameParts displayed_frame_parts();
// Fixed-point text of value with `decimals` decimals, left-justified and cut
// to `width` characters (filled with "*" when it does not fit).
void put_fixed(TextOut value, float v, int width, int decimals);
}  // namespace detail

// ---- Bound by the program's wiring (program/wiring.h) -------------------------------------

// The frame-header letters of cmd_at_value ("@A", "@D", "@S", "@C", "@T",
// "@W" of the frame in memory); AtKind::none for any other letter.
inline Seam<detail::AtKind(char letter, TextOut value, float& number, StatusCode& status)>
    cmd_header_code_seam{"the frame header's @x codes"};
// The parts of the name of the frame of the current display slot.
inline Seam<detail::DisplayedFrameParts()> displayed_frame_parts_seam{"displayed_frame_parts"};
// The defaults of CmdServices: the goniometer's axis positions and
// distance, the colour picker.
inline Seam<void(AtAxisPositions& angles, StatusCode& status)> cmd_read_angles_seam{"GC_READ_ANGLES"};
inline Seam<void(float& distance, StatusCode& status)> cmd_get_distance_seam{"GC_GET_DISTANCE"};
inline Seam<std::int32_t(TextIn label, TextOut value, std::int32_t& colour)> cmd_pick_colour_seam{
    "CONFIGURE_PICK_COLOR"};
// The frame-name rules: old-style names, the next name of a series.
inline Seam<bool()> cmd_frame_old_names_seam{"FRA_OLD_NAMES"};
inline Seam<void(TextIn name, TextOut next, StatusCode& status)> cmd_next_frame_name_seam{"FRA_NEXT_NAME"};

}  // namespace drav
