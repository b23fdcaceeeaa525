// Error texts and the standard prompts.
//
// MSG_ERROR_TEXT is the error-text registry: the program's own status texts
// (codes 1024 and up), then every module that owns status texts, asked in a
// fixed order, and the support library's ERR_TEXT last.  The detail text of
// PendingErrorText (shell/cmd_support.h) stands in front of the status text.
//
// The three prompts have two faces, chosen by the command-mode word of
// RunModeFlags (settings/run_modes.h): in menu mode a message box (ui/msgbox.h),
// in command mode a line on the message line (area 8) answered from the
// keyboard or the mouse, which takes ENTER once the configured prompt
// time-out has passed, so that an unattended or remote-controlled run never
// stalls.  Error reports also go to the remote client and the log file.
//
// Main thread only; the command-mode waits pump the window messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/seam.h"
#include "support/text.h"

namespace drav {

// Status of a prompt the user declined (also "Interrupted by user").
constexpr StatusCode kInterruptedByUser = 1029;

// The services of other subsystems that the texts and prompts call.  They
// start as the program's own routines; tests replace them.
struct MsgServices {
    std::function<void(TextOut title)> app_title;                 // APP_TITLE
    std::function<StatusCode(float& seconds)> get_timeout;        // CONFIGURE_GET_TIMEOUT
    std::function<StatusCode(float& rate)> get_min_cps;           // CONFIGURE_GET_MIN_CPS
    std::function<std::int32_t()> check_interrupt;                // CMD_CHECK_INTERRUPT
    std::function<void(TextIn text)> show_message;                // CMD_SHOW_MESSAGE
    std::function<StatusCode(TextIn text, std::int32_t with_date)> log_write;  // LOG_WRITE
    std::function<int(TextIn tag, TextIn text)> net_send_text;    // NET_SEND_TEXT
};
MsgServices& msg_services();
// The program's own routines again (tests).
void msg_services_reset();
// The program's own routines, bound by the program's wiring
// (program/wiring.h); msg_services() starts from them.
inline Seam<MsgServices()> msg_services_defaults_seam{"msg_services defaults"};

// The modules that own status texts, in the order MSG_ERROR_TEXT asks them.
// MTH_ERR_TEXT and ERR_TEXT (the support library's) are bound from the
// start; the program's wiring binds the others.
enum class ErrorTextModule : std::uint8_t {
    kGc, kFra, kHdr, kSpa, kMth, kDet, kRaw, kProj, kRad, kTemp, kVid, kErr,
};
inline constexpr std::size_t kErrorTextModules = 12;
void msg_bind_error_text(ErrorTextModule module, void (*routine)(StatusCode status, TextOut part));

// Fill text with the text of status: the detail text of PendingErrorText
// (its length p), then from position p + 3 (the field's last position when
// that lies beyond it; position 1 without a detail text) the status text:
// none for 0 and -1, none for a status below -1 when there is a detail text
// (such a status has no text of its own; the detail text stands alone), the
// program's own text for the codes of its list,
// otherwise the first non-empty answer of GC_ERROR_TEXT, FRA_ERROR_TEXT,
// HDR_ERROR_TEXT, SPA_ERROR_TEXT, MTH_ERR_TEXT, DET_ERROR_TEXT,
// RAW_ERROR_TEXT, PROJ_ERROR_TEXT, RAD_ERROR_TEXT, TEMP_ERROR_TEXT,
// VID_ERROR_TEXT and ERR_TEXT.  A detail text ending in a character at or above "A" is
// separated from a status text by "--", otherwise by two blanks.  When the
// status text holds "%1" and there is a detail text, the result is the status
// text with the detail text in place of its first "%1" (and at most 80
// characters of what followed it); the detail text in front is then dropped.
// Code 1032 gives the configured minimum count rate in its text; code 1999
// (a service not built yet) "Not available yet".
void MSG_ERROR_TEXT(StatusCode status, TextOut text);

// Show the message and wait for the user: status 0 to go on, 1029 when the
// user declined.  Menu mode: an OK/Cancel box captioned with the program
// title (Cancel declines).  Command mode: the message and "--Press ENTER to
// continue, ESC to quit" on the message line; ENTER (also the left mouse
// button, and the time-out) goes on; ESC (another mouse button) or Ctrl+C
// declines, and so does a set break flag found after any other key.  The
// status line is cleared at the end.
void MSG_PRESS_ENTER(TextIn message, StatusCode& status);
// The same for a question that must be answered by a person: in command
// mode the time-out declines, as ESC does, so that an unattended script or a
// remote command never goes on.
void MSG_PRESS_ENTER_NO_TIMEOUT(TextIn message, StatusCode& status);

// Ask the question: status 0 for yes, 1029 for no.  Menu mode: a Yes/No box.
// Command mode: the question and "(Y or ENTER=YES; N or ESC=NO)" on the
// message line; "y", "Y", ENTER and the time-out are yes; "n", "N", ESC,
// Ctrl+C, and a set break flag found after any other key, are no.  The
// status line is cleared at the end.  Unattended, the time-out's answer is
// given at once.
void MSG_ASK_YES_NO(TextIn question, StatusCode& status);
// The same for a question whose yes deletes or replaces something: the
// time-out (and an unattended run) answers no.
void MSG_ASK_YES_NO_SAFE(TextIn question, StatusCode& status);

// A notice on the message line that waits for a key (command mode): the
// text, "--Press a key to go on" and, with a time-out (seconds; 0 none),
// the seconds left before it goes on by itself ("  ENTER in 9 s").  ENTER,
// ESC, Ctrl+C or a mouse button end the wait; so does a typed character,
// which is left in the input for the command line (the next command typed
// ahead is not lost).  Another key is followed by the break check: 1029
// when the break flag is set, else 0.  The drawing state is kept; the line
// is left for the caller to clear.
StatusCode msg_wait_notice(TextIn text, float timeout);

// What a command-mode prompt with a time-out adds to its hint while it
// waits: the answer the time-out gives and the whole seconds left, as
// "  YES in 9 s".
std::string msg_countdown(std::string_view answer, std::int64_t seconds);

// Report a failure: nothing for status 0.  The text is MSG_ERROR_TEXT of the
// status, a blank and the context (at most 255 characters), in a field of
// 256; it goes to the console trace (ERR_REPORT), to the remote client with
// the tag "SM", to a warning box (menu mode) or the message line (command
// mode: with " -- Press ENTER or mouse to return.", fitted by msg_report_line,
// nothing waited for), and to the log file as a line of "!" and 52 "*" and
// the line "!!" and the text.  The pending detail is spent by the report:
// it is blank afterwards (with the status words noted), so that no later
// message carries it in front of its own text.
void MSG_REPORT_ERROR(StatusCode status, TextIn context);
// The same report where something else shows it (a form that comes back
// with the refusal above its fields): the console trace, the remote
// client and the log file, no box and no message line; the pending detail
// is spent.  Returns the text (without the context) as the form shows it.
std::string msg_record_error(StatusCode status, TextIn context);

// The line a question shows on one row: the question followed by the
// answer hint (with its countdown).  When both do not fit the columns of
// the message line, the hint's keys are said in short, then a path in the
// question gives up its middle (msg_shorten_paths); only a question that
// still does not fit loses its beginning, shown as "...", so that its end
// (what is asked) and the hint stay, its first words left out whole
// (msg_fit_words, kStart); columns 0 fits everything.
std::string msg_prompt_line(TextIn question, std::string_view hint, std::size_t columns);

// The rows a command-mode question or wait shows, the question on one line
// as str_one_line writes it: one row (the message line) when the question
// and the hint, or the hint in short, fit it; else two, the first drawn on
// the command line above the message line: the question broken at its own
// line break, or else at a blank, or else after a path separator, the hint
// (long when it fits) at the end of the second row; a question too long for two rows gives up the middle
// of its paths first.  Only what two rows cannot hold even so comes back as
// the one row of msg_prompt_line.
std::vector<std::string> msg_prompt_rows(TextIn question, std::string_view hint, std::size_t columns);

// The cells text takes on a line of the screen (v_text_cells).
std::size_t msg_cells(std::string_view text);

// Which end of a text too long for its room gives way.
enum class MsgGiveWay { kEnd, kStart, kMiddle };

// text in at most `cells` cells, never cut inside a word (a run of
// non-blanks): as it stands when it fits; else whole words are left out,
// and "..." stands where they were: at the end (kEnd; the last sentence
// kept whole goes first when that keeps at least half the room, and the
// punctuation and blanks before the mark go), at the start (kStart) or
// in the middle (kMiddle: half of the room for the start, the rest for the
// end, " ... " between).  Only a word wider than the room it must fit
// is cut, at a whole character, with the same mark.
std::string msg_fit_words(std::string_view text, std::size_t cells, MsgGiveWay way);

// A text of the status line (and of the help line of a menu or form, which
// takes its place) made to fit `columns` cells: as it stands when it fits,
// else written short (" or " as "/", "button" as "btn", "w/ mouse" as
// "w/mouse", no blank after "; " and ","), then with its paths shortened in
// their middle too (msg_shorten_paths); when that is not enough, whole
// words of the text as written (its paths shortened) are left out at its
// end (msg_fit_words, kEnd): never cut inside a word.
std::string msg_line_fit(TextIn text, std::size_t columns);

// The cells the message line holds in the current font (its width over
// the width of "M"); 0 when there is no screen.
std::size_t msg_line_columns();

// text in width characters: the file paths in it (words that hold "/" or
// "\\" before their last name) give up their middle, a character at a time
// from the longest, each keeping a character of its start and its last
// name, with "..." between.  When they cannot give enough, the text with
// every path as short as it goes (longer than width).
std::string msg_shorten_paths(std::string_view text, std::size_t width);

// The line MSG_REPORT_ERROR draws in command mode for a report text: the
// text and the hint, at most 131 characters and at most the message line's
// columns (0: no screen, 131 only); a longer text takes the short hint (or
// none) and its file paths give up their middle (msg_shorten_paths), so
// that what is said of the file stays whole; when that is not enough, its
// end gives way ("..."); a text without such paths loses its hint and its
// middle, shown as " ... ", so that its start and its end fit.  Words are
// left out whole (msg_fit_words); lengths are counted in cells.
std::string msg_report_line(TextIn text, std::size_t columns = 0);

// What stands between a detail text and the status text after it: "--"
// after a letter (as the status texts have always been joined), one blank
// after a mark that ends a clause (".", ":" ...), else ": " (after a digit,
// a bracket or a quote); never two blanks.
std::string_view msg_detail_separator(std::string_view detail);

namespace detail {
// MSG_ERROR_TEXT with the status texts of `texts` in place of the program's
// list and the module chain (for tests of the composition).
using StatusTextRoutine = std::function<void(StatusCode status, TextOut part)>;
void msg_error_text(StatusCode status, TextOut text, const StatusTextRoutine& texts);
}  // namespace detail

}  // namespace drav
