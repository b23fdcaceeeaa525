// Unattended runs: nobody can answer the program.
//
// A run whose main window is not shown to anyone (no display: the window is
// made offscreen) is unattended.  Every wait for a person then ends at once
// with the answer its time-out would give (a prompt takes ENTER, a yes-or-no
// question yes, a question that must be answered by a person declines, a
// cursor tool is left as after Ctrl+Break, a dialog is cancelled), and the
// text the person would have read goes to the standard error stream, so
// that a script run without anyone at the screen ends by itself and leaves
// its messages behind.
//
// Main thread only (the flag is set once at start).
#pragma once

#include <string_view>

namespace drav {

// True when nobody can answer: set by the window system at start, false
// until then and in tests that do not set it.
bool ui_unattended();
void ui_set_unattended(bool unattended);

// One line on the standard error stream (the text without the blanks
// around it, then a line end; written as str_one_line shows it: line breaks
// as blanks, control characters as "\xNN"), written at once.  Error reports use it in every run;
// the waits of an unattended run use it for their texts.
void ui_note_line(std::string_view text);

// One line on the standard output the program was started with (the text
// without the blanks around it, then a line end; not the console file that
// start-up redirects the stream into), written at once: what an unattended
// run shows instead of a window nobody can read.
void ui_out_line(std::string_view text);

// The note of a wait answered alone: text, then "  [" answer "]".
void ui_note_answer(std::string_view text, std::string_view answer);

// The same note for a wait whose answer declines what the command asked
// for (a dialog cancelled, a list left unedited, a question answered no):
// the first such note of a command is kept, so that a command that then
// ends as cancelled (kInterruptedByUser) is said to have failed for want of
// an answer, never to have been interrupted (ui_take_declined).  what, when
// given, is the text kept for that report (a question without its key
// hints); else the text.
void ui_note_declined(std::string_view text, std::string_view answer, std::string_view what = {});
// The wait the running command declined first, as noted ("TEXT  [ANSWER]"),
// or "" when none; clears it.  The command loop takes it around every
// command.
std::string ui_take_declined();

// Why an unattended command fails when it needs what only a person can give.
inline constexpr std::string_view kNoOneToAnswer = "no one to answer in an unattended run";
// The words of such a failure: "WHAT: " and kNoOneToAnswer, at most
// kNoOneToAnswerWords characters (the detail text of an error report):
// a longer what is cut in its middle, marked "...".
inline constexpr std::size_t kNoOneToAnswerWords = 128;
std::string ui_no_one_to_answer(std::string_view what);

}  // namespace drav
