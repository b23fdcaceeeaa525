// Program arguments and switches.
//
// The program entry stores its arguments (argument 0 is the program's own
// path) in the ArgumentList; start-up reads its switches from there.  A
// switch is an argument that begins with the switch character ("/", or the
// first character of TEKO$SWCHAR).  Switches are looked for argument by
// argument, never in the joined argument line, so the program's path and
// the values of other switches (absolute paths such as /home/user/x._sc)
// can neither set nor hide a switch.
//
// Within one argument: the name searched is compared without regard to case
// with the beginning of the switch and may begin a longer word (/CON finds
// /CONFIG=x); one argument may hold several switches (/NODI/NODE), split at
// each switch character up to the first "=" or ":", after which the value
// runs to the end of the argument.  The value is the text after the first
// "=" (else the first ":"); a switch without either has no value.  With the
// switch character "-", an argument of "-" and a digit is a number, not a
// switch.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// Each argument is kept in a field as long as a command line (the /COM=
// value is one); a longer one is kept to that length and named by
// args_first_too_long, so that start-up refuses it rather than use it cut.
constexpr std::size_t kArgumentLength = 511;
// The joined argument line of ARGS_GET_LINE.
constexpr std::size_t kArgumentLineLength = 256;

using ArgumentList = std::vector<FixedText<kArgumentLength>>;

// The program's arguments, argument 0 first.
ArgumentList& program_arguments();
// Store argc, argv as the program's arguments.
void args_store(int argc, const char* const* argv);
// No arguments, and the switch character read again on next use (tests).
void args_reset();
// The first argument args_store was given that is longer than its field,
// whole; empty when every one fits.
const std::string& args_first_too_long();

// The switch character: the first character of the translation of
// TEKO$SWCHAR, or "/" when the name has none (or a blank one).  Read on the
// first call and kept.
void ARGS_SWITCH_CHAR(char& result);

// The argument line: argument 0 followed by every further argument, each
// appended after the last non-blank character with one blank between, cut at
// the end of the 256-character field (and at the end of line).
void ARGS_GET_LINE(TextOut line);

// The 1-based position of the next switch character c in text (up to its
// length), 0 when there is none.  For c "-", a "-" directly after "=" or ":"
// or directly before a digit does not count (a "-" in the last position
// does).
int ARGS_LOCATE_SWITCH(TextIn text, char c);

// Look for a switch or a positional item in the arguments.  Outputs start as
// value blank, number 0.0, is_number 0, status 0; returns 1 when found, else
// 0.
//   "/NAME": the first switch (any argument after argument 0) that begins
//   with NAME (the "/" standing for the switch character), compared without
//   regard to case over the name's length; when none does and the name ends
//   in "=", the name with ":" in its place.  value: the text after the first
//   "=" (else ":") of the switch found, or, when it has neither, the whole
//   switch with its switch character.  Not found: status -2.
//   "$n": positional item n (n read as a number and rounded; a failed read
//   returns its status and searches nothing).  Argument 0 is item 0; the
//   arguments that are not switches (numbers included) follow in order.
//   Running out of items gives 0 with status 0.
//   Any other name: status -2.
// When found, number is value read as a real and is_number 1 when that read
// succeeded.
int ARGS_FIND_SWITCH(const ArgumentList& args, TextIn name, TextOut value, float& number,
                     std::int32_t& is_number, StatusCode& status);

// What ARGS_FIND_SWITCH found for a "/NAME" switch, with whether the switch
// carries a value ("=" or ":"): found 0 or 1; value as ARGS_FIND_SWITCH.
int args_find_switch(const ArgumentList& args, TextIn name, TextOut value, bool& has_value);

// The arguments after the first switch that begins with name and up to the
// next switch, joined with one blank between (the /COM= command line is its
// value followed by these); blank when there are none.
void args_following_items(const ArgumentList& args, TextIn name, TextOut text);

// The first switch of the arguments (after argument 0) that none of names
// begins, compared as ARGS_FIND_SWITCH compares (a name ending in "=" also
// with ":"), without its value; empty when every switch is known.
std::string args_first_unknown_switch(const ArgumentList& args,
                                      std::span<const std::string_view> names);

// The first argument (after argument 0) that is no switch and not one of the
// plain arguments that follow the value of the switch named (the /COM=
// command line, args_following_items); empty when there is none.
std::string args_first_stray_word(const ArgumentList& args, TextIn name);

}  // namespace drav
