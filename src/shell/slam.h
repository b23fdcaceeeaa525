// The command reader of the command language.
//
// SLAM_NEXT_COMMAND takes the next input line from the right source (a
// waiting remote command, a queued line, the prompt, or the running script),
// joins lines that end in "&", cuts the line into a verb, up to 10 positional
// parameters and up to 50 qualifiers, applies the substitutions of script
// parameters, script variables, instrument values and logical names, skips
// lines of flow blocks that are not taken, hands "#" lines (flow commands)
// and "@" lines (script calls) to the script side (shell/slam_script.h), and
// checks every other verb and its qualifiers against the verb grammar
// (shell/grammar.h).  Command handlers then read the parts of the current
// command with SLAM_GET_ITEM.
//
// Reader statuses (texts in SLAM_ERROR_TEXT): -256 more than 10 parameters,
// -257 more than 50 qualifiers, -258 unrecognized verb, -259 ambiguous verb,
// -260 unrecognized qualifier, -261 ambiguous qualifier, -263 a verb or
// qualifier name longer than 80 characters, an item (parameter, qualifier
// value) longer than kSlamItemText or a script line longer than its field
// (refused whole, never run cut), -273 "@" code without value; -1 end of a
// script file (handled inside).  A script line that cannot be read ends
// every script; one that was read but cannot be cut (-256, -257, -263,
// -273) keeps its script, so that the report names its line and the
// script's error action decides what follows.
//
// Level 0 reads from SlamSources (shell/slam_sources.h).  The queued lines
// form a first-in first-out queue guarded by a mutex: SLAM_QUEUE_LINE may be
// called from any thread, and a new line never replaces one not yet read.
// Everything else runs on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/fspec.h"
#include "support/text.h"

namespace drav {

class SlamSources;

constexpr int kSlamMaxLevel = 3;
constexpr int kSlamParamCount = 10;
constexpr int kSlamQualifierCount = 50;
constexpr int kSlamVariableCount = 26;

// Script error actions.
constexpr int kSlamActionContinue = 1;
constexpr int kSlamActionNext = 2;
constexpr int kSlamActionBreak = 3;
constexpr int kSlamActionStop = 4;
constexpr int kSlamActionExit = 5;

// Reader statuses.
constexpr StatusCode kSlamTooManyParams = -256;
constexpr StatusCode kSlamTooManyQualifiers = -257;
constexpr StatusCode kSlamUnrecognizedCommand = -258;
constexpr StatusCode kSlamAmbiguousCommand = -259;
constexpr StatusCode kSlamUnrecognizedQualifier = -260;
constexpr StatusCode kSlamAmbiguousQualifier = -261;
constexpr StatusCode kSlamItemTooLong = -263;
constexpr StatusCode kSlamIfOpenAtEnd = -270;
constexpr StatusCode kSlamWhileOpenAtEnd = -271;
constexpr StatusCode kSlamUndefinedVariable = -273;
// A command line (a verb's, or a script call) uses a script parameter "%d"
// that the call of its script did not give (the error item is "%d"); a flow
// command takes such a parameter as blank, so that a script can test it.
constexpr StatusCode kSlamParameterNotGiven = -275;

// Input kinds: a line entered with ENTER; any other code means no line.
constexpr int kSlamKindLine = -2;
// A line refused as too long (on the console, or typed past the end of the
// command-line window's field): nothing of the command runs.
constexpr int kSlamKindRefused = -3;
// The command-line window's editing gave way to a remote command: what was
// typed is kept for the next read at the prompt, and the remote command is
// read now.
constexpr int kSlamKindRemoteFirst = -4;

// The most characters of one command line, continued lines joined.
constexpr std::size_t kSlamLineText = 511;

// The longest verb or qualifier name.
constexpr std::size_t kSlamNameText = 80;
// The longest item: a parameter or a qualifier's value, long enough for a
// file spec.
constexpr std::size_t kSlamItemText = kFileNameText;
// The longest qualifier as typed: a name, "=" and a value.
constexpr std::size_t kSlamQualifierText = kSlamNameText + 1 + kSlamItemText;

// One level of input: 0 for the user, the menu and the remote client, 1 to 3
// for scripts of that nesting depth.
struct SlamLevel {
    FixedText<kSlamLineText + 1> line;  // the current input line (and a place for a NUL)
    // First token; after a grammar match, as the grammar spells it.  A verb
    // holds 80 characters; a script call ("@" and a file spec) an item's.
    FixedText<kSlamItemText> verb;
    std::array<FixedText<kSlamItemText>, kSlamParamCount> params;
    int param_count = 0;
    // The text after the qualifier character: a name, "=" and a value.
    std::array<FixedText<kSlamQualifierText>, kSlamQualifierCount> qualifiers;
    int qualifier_count = 0;
    // The items that hold a quote written twice inside double quotes (a
    // quote as a character): a leading single quote of theirs names no
    // logical name.
    std::array<bool, kSlamParamCount> param_literal{};
    std::array<bool, kSlamQualifierCount> qualifier_literal{};
    // Per parameter: the qualifier just before it in the line (its index
    // plus 1), or 0 when a parameter or the verb is (so that a word left
    // over can be shown with the value it belongs to).
    std::array<int, kSlamParamCount> param_after{};
    // The highest parameter the running command has asked for (1 to 10,
    // "$0" being the tenth); 0 none.
    int params_asked = 0;
    FixedText<kSlamItemText> script_file;  // levels 1 to 3: the script's file name
    int lines_read = 0;         // lines read so far from that file
    int line_first = 0;         // file line number where the current (maybe continued) line began
    std::array<FixedText<80>, kSlamVariableCount> variables;  // A to Z
    int error_action = kSlamActionExit;
    int if_state = 0;      // 0 none, 1 branch taken, 2 no branch taken yet, 3 branch over
    int if_open = 0;       // 1 between #IF and #ENDIF
    int while_state = 0;   // 0 none, 1 body runs, 2 body skipped, 3 rest of body skipped
    int while_open = 0;    // 1 between #WHILE and #WEND
    int while_line = -1;   // line number of the #WHILE line
    int if_line = -1;      // line number of the open #IF line; -1 none
    FixedText<256> script_path;      // levels 1 to 3: the full name the script was opened by
    std::int64_t script_size = -1;   // its size and last-write time at the call,
    std::int64_t script_mtime = -1;  // checked whenever it is read again by line count
};

// The reader's process-wide state.
struct SlamState {
    int level = 0;
    std::array<SlamLevel, kSlamMaxLevel + 1> levels;
    int echo_unit = -1;           // every level-0 line is copied here; -1 none
    int script_channel = -1;      // the line-reader channel of the open script; -1 none
    FixedText<16> prompt{"SLAM>"};
    char switch_char = ' ';       // qualifier character override; blank: ARGS_SWITCH_CHAR
    FixedText<kSlamItemText> error_item;  // the token or line the statuses -263 to -273 show
    std::size_t error_limit = 0;  // -263: the length the item went beyond (0: not said)
    std::size_t error_length = 0;  // -263: the length it has (0: not said)
    // The first "%d" of the command last read that named a parameter its
    // caller did not give ("%1"), also at level 0, where no call gives any;
    // empty when none.  A parameter given blank ("") is given.
    std::string missing_parameter;
    // A quote of the command last read that is not closed and so took the
    // rest of the line, separators and all, into its item, in words ("the '
    // at column 12 is not closed, ..."); empty when none.
    std::string open_quote;

    SlamLevel& current() { return levels[static_cast<std::size_t>(level)]; }
};

// The one SlamState of the process.
SlamState& slam_state();
// Back to the start: level 0, empty lines, prompt "SLAM>", no script open,
// no queued lines, the built-in in-memory sources.
void slam_reset();
// Install the level-0 sources (nullptr: the built-in in-memory ones, which
// have no window, no console input and no remote lines).  Returns the
// sources used before.  The reader does not own them.
SlamSources* slam_set_sources(SlamSources* sources);
SlamSources& slam_sources();
// True when a queued line waits to be read (any thread).
bool slam_queue_pending();

// ---- Reading commands -------------------------------------------------------

// Read until a command is available.  Returns its grammar row (1 to
// row_count), 0 when the input ran out at level 0 without a command (a
// script ended), -1 when the read failed (status not 0) or gave no line
// (status 0; kind tells why).  item receives the offending verb or qualifier
// on a grammar error and the verb of a failed script call, else blanks.
// grammar is row_count rows of row_length characters (CommandGrammar).
int SLAM_NEXT_COMMAND(TextIn grammar, int row_length, int row_count, int echo_unit, int& kind,
                      TextOut item, StatusCode& status);

// value as an item the reader gives back as value: between double quotes,
// each double and single quote in it written twice.
std::string slam_quoted(std::string_view value);

// Read and cut one line of the current level.
void SLAM_READ_COMMAND(int& kind, int& position, StatusCode& status);
// The next token of line from position (1-based, moved past the token);
// separators is the set of separator characters.  Tokens hold at most 80
// characters.  delimiter is the character before the token.
void SLAM_NEXT_TOKEN(TextIn line, int& position, TextIn separators, TextOut token,
                     char& delimiter, StatusCode& status);
// Read one input line (continuations joined) into line.
void SLAM_READ_LINE(TextOut line, int& kind, StatusCode& status);

// An item of the current command: "$LINE", "$VERB", "$1" to "$9" and "$0"
// (the tenth parameter), "/NAME" (a qualifier, matched by prefix).  Returns
// 0 absent, 1 present, 2 present and numeric; value is the item's text and
// number its value (0 when absent).  An item longer than value is never cut:
// value stays blank, the refusal naming the item and value's length is
// reported (MSG_REPORT_ERROR) and the item counts as present, not numeric.
int SLAM_GET_ITEM(TextIn name, TextOut value, float& number);
// The qualifier of the current command that "/NAME" matches as
// SLAM_GET_ITEM matches it, as the command holds it (the grammar's whole
// name, without "/" and value); "" when the command has none.
std::string slam_qualifier_name(TextIn name);

// The words of the current command that nothing takes: its parameters
// numbered above `taken` (-1: every parameter is taken), refused in words
// ("frame: a word left over; a value of several words is quoted:
// /TITLE=\"First frame\""): the word or words, and how the value they
// follow is written whole; where they follow no value, `takes` (such as
// "SHUTTER takes no parameter").  Empty when none is left over.
std::string slam_words_left_over(int taken, std::string_view takes);
// The highest parameter the current command has asked for (0 none; every
// one once it has read "$LINE").
int slam_params_asked();
// How many commands have been read so far (a command that read none while
// it ran still has its own words as the current ones).
int slam_commands_read();
// The current command takes every parameter it was given, whatever its
// form names (ECHO's words, joined after its form).
void slam_take_all_params();

// The current command's parameters and qualifiers are used up: the
// command's later SLAM_GET_ITEM calls find none of them ("$LINE" and
// "$VERB" stay).  A verb that has done what its line asked and then opens
// its option menu asks its forms afresh.
void slam_use_up_items();

// The current level, the running script's name (without "@") and the lines
// read from it; level 0 gives a blank name and 0.
void SLAM_WHERE(int& level, TextOut script_name, int& line_number);
// The line of the running script where the command read last begins (a
// continued command reads more lines); 0 at level 0.
int slam_command_first_line();

void SLAM_SET_PROMPT(TextIn text);
// Queue one command line (cut or blank-padded to 512 characters); it is read
// at level 0 after any waiting remote command and before the prompt.
void SLAM_QUEUE_LINE(TextIn text);
// A line a command of a running script hands on (a user task): it is read
// next, before the script's next line, so
// that it runs where that command stands; a script left before that drops
// it (slam_drop_next).  At level 0 it is queued as SLAM_QUEUE_LINE does.
// Main thread only.
void slam_run_next(TextIn text);
void slam_drop_next();
// The same for a line of the radial-integration listener: the mark stays in
// the queue entry, never in the text.  slam_command_from_listener() is true
// while the line last read at level 0 is such a line (SCAN /MULTITARGETS
// then skips its refusal while target lists are accepted).
void slam_queue_listener_line(TextIn text);
bool slam_command_from_listener();
// Queue a line whose script call ("@name") looks for the script in
// directory before the usual search (as written, SYSDATA:, SCRIPTS:): the
// command line of the program names scripts relative to the directory the
// program was started in, whatever directory is current when it runs.
void slam_queue_line_in(TextIn text, std::string_view directory);
// The directory of the line last read at level 0 (empty for any other line).
const std::string& slam_line_directory();
// The directory the program was started in (empty when not known), where a
// script called at the prompt is also looked for.
void slam_set_start_directory(std::string_view directory);
const std::string& slam_start_directory();

// ---- The script channel (one script file open at a time) -------------------

// Open file for reading through a line-reader channel (support/rdf.h),
// closing an open one first; status 0, or the error of RDF_OPEN.
void SLAM_OPEN_SCRIPT(TextIn file, StatusCode& status);
// Close the script file; 0 also when none is open.
void SLAM_CLOSE_SCRIPT(StatusCode& status);
// Next line of the script into line (blanked first; a longer line is cut);
// -1 at the end of the file or when none is open; a last line without a line
// end is returned with 0 when it is not blank.
void SLAM_READ_SCRIPT_LINE(TextOut line, StatusCode& status);
// Back to the first line of the open script file; -2 when none is open.
void slam_rewind_script(StatusCode& status);

// ---- Qualifier character ----------------------------------------------------------

// The override when it is not blank, else ARGS_SWITCH_CHAR.
void SLAM_SWITCH_CHAR(char& result);
// Returns the old override in old_char and sets the new one.
void SLAM_SET_SWITCH_CHAR(char& old_char, char new_char);

}  // namespace drav
