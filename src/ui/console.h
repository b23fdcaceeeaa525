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
// in.  0, or -1 (count 0, text untouched) when standard input has ended.
int con_read_stdin(TextOut text, int limit, int& count);
// con_read_stdin into the whole text; status 0 or -1.
void CON_READ_STDIN(TextOut text, StatusCode& status);
// One line into the first n characters of text (the rest of the field
// untouched): -2 (ENTER) when a line was read, -1 (ESC) when the read failed.
// keep has no effect.
std::int32_t CON_READ_LINE(TextOut text, std::int32_t n, std::int32_t keep);

// Push one key back for CON_WAIT_KEY: -1 when a key is already pushed back
// (nothing changes), else 0.
std::int32_t CON_UNREAD_KEY(std::int32_t key);

}  // namespace drav
