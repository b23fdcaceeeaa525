// The console: standard output and standard input of the process, and the
// command-line editor of the main window.
//
// Output.  CON_WRITE and CON_WRITE_TEXT are the program's console writers.
// Their plain text goes to the console sink (support/console_sink.h), the same
// byte sink that carries the support library's console lines
// (ERR_CONSOLE_LINE): the process's standard output unless the window layer or
// a test plugs another sink in; start-up makes "stdout.txt" the standard
// output.  The writers interpret the ANSI sequences listed at CON_ANSI_ESCAPE
// and turn them into console operations (cursor, clearing, colours).  When the
// console is a terminal those operations are written to it again as ANSI
// sequences (the colours in their bright forms where the table maps them so);
// when it is a file they change nothing and nothing of them is written.
// Sequences that are not interpreted are written unchanged.  The support
// library's console lines are written as they are, without interpretation.
//
// Input.  Standard input is read line by line: several lines that arrive in
// one read stay several lines, and a line longer than the reader's 511
// characters is cut (the rest of it is dropped).  At end of file, or when a
// read fails, standard input has ended for good: later reads fail at once
// without reading, and con_stdin_at_end tells the command reader to go on
// with its other sources.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

// ---- The console record ----------------------------------------------------------

// Whether the console operations act: on a terminal they do, on a file they
// do not.  automatic asks whether the standard output is a terminal, at every
// call.
enum class ConsoleKind { automatic, terminal, file };

// Reads raw bytes of standard input into buffer: the number read (at least
// 1), 0 at end of file, -1 when the read failed.
using ConsoleReader = std::function<long(std::span<char> buffer)>;

struct ConsoleState {
    ConsoleKind kind = ConsoleKind::automatic;
    // The text attribute: console colour numbers 0..15 (bit 0 blue, 1 green,
    // 2 red, 3 intensity).
    std::int32_t foreground = 7;
    std::int32_t background = 0;
    // Standard input.
    ConsoleReader reader;       // empty: the process's standard input
    std::string input;          // bytes read and not yet handed out
    bool input_ended = false;   // end of file or a failed read: nothing more comes
    bool discarding = false;    // dropping the rest of a line that was cut
    // The key pushed back by CON_UNREAD_KEY.
    bool key_pushed = false;
    std::int32_t pushed_key = 0;
};
ConsoleState& console_state();
// Back to the start: automatic kind, attribute 7 on 0, the process's
// standard input with nothing read, no pushed-back key.
void console_state_reset();

// Make the console a terminal or a file, or ask the standard output again
// (automatic).
void con_set_kind(ConsoleKind kind);
// True when the console operations act (a terminal).
bool con_is_terminal();
// Read standard input through reader (empty: the process's standard input);
// forgets what was read and not handed out, and that the input had ended.
void con_set_reader(ConsoleReader reader);
// True once standard input has ended and every line read was handed out.
bool con_stdin_at_end();

// ---- Output ------------------------------------------------------------------------

// A text beginning with "+": the rest of it, continuing the current line;
// otherwise a carriage return and then the whole text.  No line end is added.
void CON_WRITE(TextIn text);
// Carriage return (13).
void CON_BEGIN_LINE();
// Carriage return and line feed (13, 10).
void CON_NEW_LINE();
// The text up to its length (STR_LEN_NONBLANK), the ANSI sequences at each
// ESC interpreted (CON_ANSI_ESCAPE); the text between them written unchanged.
// A sequence that is not interpreted, also one that runs to the end of the
// text without its final character, is written unchanged, ESC included.
void CON_WRITE_TEXT(TextIn text);
// Interpret the sequence at the start of seq (seq[0] is the ESC): "[", up to
// 10 parameters (runs of digits, an empty one counting as 0) separated by
// ";", and the final character:
//   "H", "f"  CON_SET_CURSOR(column = the second parameter, row = the first)
//   "J"       con_clear_screen, whatever the parameters
//   "K"       taken without effect
//   "m"       a single parameter 0: foreground 15, background 0; otherwise
//             30-37 set the foreground to map(p - 30) + 8, 40-47 the
//             background to map(p - 40), with map = 0 4 2 6 1 5 3 7; other
//             parameters are ignored; then CON_SET_COLORS (what no parameter
//             sets stays)
// Returns the number of characters taken (ESC through the final character),
// 0 when the sequence is not interpreted.
int CON_ANSI_ESCAPE(std::string_view seq);

// Write the first count bytes of bytes (at most its size) to the console
// sink when count > 0; 0, or -1 when the write failed.
int con_write_stdout(std::string_view bytes, int count);

// The console operations (nothing on a file):
// Clear the console window and put the cursor at its top-left corner.
void con_clear_screen();
// Put the cursor at column, row (1-based).
void CON_SET_CURSOR(std::int32_t column, std::int32_t row);
// Set the text attribute; a negative value keeps the current foreground or
// background.  Values are console colour numbers 0..15.
void CON_SET_COLORS(std::int32_t foreground, std::int32_t background);

// ---- VT100 writers (through CON_WRITE_TEXT; nnn is a number of exactly three
// digits, held to 0..999, n one digit, held to 0..9) -------------------------------

void CON_CURSOR_RIGHT(std::int32_t n);                 // ESC [nnnC
void CON_CURSOR_LEFT(std::int32_t n);                  // ESC [nnnD
void CON_CURSOR_TO(std::int32_t row, std::int32_t column);  // ESC [nnn;nnnH
void CON_SAVE_CURSOR();                                // ESC 7
void CON_RESTORE_CURSOR();                             // ESC 8
void CON_SET_RENDITION(std::int32_t n);                // ESC [nnnm
void CON_BOLD();                                       // ESC [1m
void CON_UNDERLINE();                                  // ESC [4m
void CON_BLINK();                                      // ESC [5m
void CON_REVERSE();                                    // ESC [7m
void CON_NORMAL();                                     // ESC [0m
void CON_ERASE_TO_EOL();                               // ESC [K
void CON_ERASE_SCREEN(std::int32_t n);                 // ESC [nJ
void CON_WINDOW_OP(std::int32_t n);                    // ESC [nt
void CON_SCROLL_REGION(std::int32_t top, std::int32_t bottom);  // ESC [nnn;nnnr
void CON_PRIVATE_LT(std::int32_t n);                   // ESC [<nnnm
void CON_PRIVATE_EQ(std::int32_t n);                   // ESC [=nnnm
void CON_PRIVATE_GT(std::int32_t n);                   // ESC [>nnnm

// ---- Input -------------------------------------------------------------------------

// One line of standard input into text: the line's bytes with a carriage
// return or line feed in its last byte, and in the one before it, made blank;
// count = the number of bytes, at most 511 and at most limit (held to the
// field); the text is blank-filled to limit and the count bytes are copied
// in.  0, or -1 (count 0, text untouched) when standard input has ended.  A
// line longer than that (blanks at its end aside) is never handed out cut:
// the console gets "Input line longer than N characters refused.", the text
// is left blank and the result is kConLineRefused.
int con_read_stdin(TextOut text, int limit, int& count);
constexpr int kConLineRefused = -3;
// con_read_stdin into the whole text; status 0 or -1.
void CON_READ_STDIN(TextOut text, StatusCode& status);
// One line into the first n characters of text (the rest of the field
// untouched): -2 (ENTER) when a line was read, -1 (ESC) when the read failed,
// kConLineRefused (the n characters blank) for a line too long for them.
// keep has no effect.
std::int32_t CON_READ_LINE(TextOut text, std::int32_t n, std::int32_t keep);

// Push one key back for CON_WAIT_KEY: -1 when a key is already pushed back
// (nothing changes), else 0.
std::int32_t CON_UNREAD_KEY(std::int32_t key);
// The pushed-back key when there is one (taking it back out), else UI_INKEY
// polled until it gives a key.
std::int32_t CON_WAIT_KEY();

// Ask the terminal for the cursor position (ESC [6n) and read the reply
// ESC [ row ; column R from the keys (UI_INKEY) within 5 seconds of the
// request: keys before the first ESC are dropped, the reply is kept in a
// 16-character field (what goes beyond it is not stored), and each number is
// read from at most 5 digits.  row and column are 1 without a complete reply.
void CON_QUERY_CURSOR(std::int32_t& row, std::int32_t& column);
// The screen size: the cursor saved, moved to row 999, column 999, its
// position asked, and restored.
void CON_SCREEN_SIZE(std::int32_t& rows, std::int32_t& columns);

// ---- The command-line editor --------------------------------------------------------

// The editor's state for the whole run: the recall ring of the last five
// non-blank lines (128 characters each) and the slot the next one goes into;
// the recall depth (0: not recalling), set to 0 by every
// CON_READ_LINE_WINDOW; the time-out of the next key wait (seconds, 0: none),
// used once; the plain-keys flag, used by the next edit.
constexpr int kRecallLines = 5;
struct LineEditorState {
    std::array<FixedText<128>, kRecallLines> recall;
    std::int32_t write = 0;
    std::int32_t depth = 0;
    float next_timeout = 0.0F;
    std::int32_t plain_keys = 0;
    // A printable key was ignored because the field was full: the text
    // edited is not all that was typed.  Cleared when an edit starts without
    // kEditKeep and when a recalled line replaces the field.
    bool keys_dropped = false;
};
LineEditorState& line_editor_state();
// Blank ring, slot 0, no time-out, no plain keys (tests).
void line_editor_reset();

// Editor flags.
constexpr std::int32_t kEditKeep = 1;           // keep the text passed in (else blank)
constexpr std::int32_t kEditInsert = 2;         // start in insert mode
constexpr std::int32_t kEditNoClear = 4;        // a printable first key keeps a kept text
constexpr std::int32_t kEditKeepMessage = 8;    // the first key leaves the message line
constexpr std::int32_t kEditKeepBlanks = 16;    // keep leading blanks of the text

// Edit text in the current viewport at pixel x, y (vjust as V_TEXT) and
// return the logical key code that ended the editing.  At most m = min(field
// length - 1, max_chars) characters are edited; position k is drawn at x + w
// (k - 1), w the width of "M".  cursor (in and out) counts from 0; changed
// (out) is 1 when the text was changed.  Keys: printable characters (insert
// or overwrite), Ins or Ctrl+A (-9) swaps the modes, Left (-5), Right (-6),
// Home (-10), End (-11), Backspace (-8), Del (-7), Ctrl+End or Ctrl+K (-4)
// deletes to the end, Ctrl+U (-13) deletes to the start; Up and Down walk
// through the recall ring; any other key ends the editing: ESC, ENTER, F1,
// Ctrl+P, the other control characters and unbound special keys.  A line
// that is not blank goes into the recall ring, whatever key ended it.  A
// time-out of the key wait (CON_SET_KEY_TIMEOUT) does not end the editing:
// the wait goes on without one.
std::int32_t CON_READ_LINE_WINDOW(std::int32_t x, std::int32_t y, std::int32_t vjust,
                                  TextOut text, std::int32_t max_chars, std::int32_t flags,
                                  std::int32_t& cursor, std::int32_t& changed);
// The same without the recall ring: Up and Down end the editing.
std::int32_t CON_EDIT_LINE_WINDOW(std::int32_t x, std::int32_t y, std::int32_t vjust,
                                  TextOut text, std::int32_t max_chars, std::int32_t flags,
                                  std::int32_t& cursor, std::int32_t& changed);
// Time-out in seconds of the editor's next key wait.
void CON_SET_KEY_TIMEOUT(float seconds);
// Not 0: the next edit reads plain key events (EV_WAIT_EVENT) instead of
// keys with the mouse turned into keys.
void CON_SET_PLAIN_KEYS(std::int32_t flag);

}  // namespace drav
