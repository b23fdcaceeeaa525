// Fixed-length text routines.
//
// Texts follow src/support/text.h: read-only texts are TextIn
// (std::string_view, size() = declared length), in/out and output texts are
// TextOut (std::span<char> over the caller's whole field).  Positions are
// 1-based ints, 0 meaning none.  A blank is the space character only; the
// "length" of a text is STR_LEN_NONBLANK.  Case mapping is ASCII only.
//
// No routine keeps state between calls (the work areas the Part names are
// locals here), so they are all re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace drav {

// A number in Fortran's Fw.d form: fixed point with `decimals` decimals,
// right-justified in `width` columns; `width` asterisks when it does not fit.
std::string str_fixed(double value, int width, int decimals);

// A number as people write it, for a form, a file or a message: the fewest
// digits that read back as the same single-precision value, in plain
// decimals (30, 100, 0.05, 1.54184, 255255248); an exponent only below
// 0.0001 or from 10^16 on, where plain digits would not be read (1e-05).
// "nan", "inf" and "-inf" for what is no number.  most_digits caps the
// significant digits (a computed value shown rounded: 133.3 for 4).
std::string str_real_text(float value, int most_digits = 9);

// ---- Length, comparison and case -------------------------------------------

// Length without trailing blanks; when a NUL stands within that length, the
// number of characters before the first NUL; 0 for an empty or all-blank text.
int STR_LEN_NONBLANK(TextIn text);

// Compare the first min(size a, size b, n) characters (declared lengths),
// ignoring case (bytes compare unsigned after upper-casing): -1 when a sorts
// first, 1 when b sorts first, 0 when equal or when min(...) <= 0.  A text so
// equals every text of which it is a prefix.
int STR_COMPARE_NOCASE(TextIn a, TextIn b, int n);
// The same, case-sensitive.
int STR_COMPARE(TextIn a, TextIn b, int n);

// Change the case of the characters up to the text's length, in place.
void STR_UPCASE(TextOut text);
void STR_DOWNCASE(TextOut text);
char STR_UPCASE_CHAR(char c);
char STR_DOWNCASE_CHAR(char c);
int STR_UPCASE_CODE(int code);
int STR_DOWNCASE_CODE(int code);

// ---- Searching and sets (a set is a text; all its characters count) --------

// First position (up to the text's length) whose character is in the set; for
// a text of length 0 only position 1 is examined; 0 when none.
int STR_SCAN(TextIn text, TextIn set);
// First position (up to the text's length) whose character is not in the set;
// 0 when all are, and for an empty or all-blank text.
int STR_VERIFY(TextIn text, TextIn set);
// First occurrence of the part (its length without trailing blanks) in the
// text, ignoring case; an all-blank part is found at position 1; 0 if absent.
int STR_INDEX_NOCASE(TextIn text, TextIn part);
// Last occurrence of c anywhere in the declared length; 0 when absent.
int STR_RINDEX_CHAR(TextIn text, char c);
// n > 0: position of the first of the first n entries equal to value.
// n <= 0: the list ends at the first entry equal to n (not compared with
// value).  Never reads beyond list.size().  0 when absent.
int LIST_FIND_INT(std::span<const std::int32_t> list, int n, std::int32_t value);

// ---- Editing ----------------------------------------------------------------

// Copy suffix right after the text's length (blank-padded to the field's end,
// cut there); nothing happens when the text has no blank tail.
void STR_APPEND(TextIn suffix, TextOut text);
// Remove leading blanks and TABs.
void STR_LEFT_JUSTIFY(TextOut text);
// Left-justify, then move the characters to the end of the field.
void STR_RIGHT_JUSTIFY(TextOut text);
// Place text (its whole declared length) near the middle of field, starting
// at max(1, (L+1)/2 - (T+1)/2), cut at the field's end; the rest of the field
// is not touched.
void STR_CENTER(TextOut field, TextIn text);
// Fit text into the first min(field size, width) characters of field, with
// "..." for the cut part: mode 0 cuts at the start, mode 2 at the end, any
// other mode in the middle.  The rest of the field is not touched.
void STR_FIT_ELLIPSIS(TextIn text, TextOut field, int width, int mode);
// Copy the characters of text (up to its length) that are in the set in
// neither case to result, in order; the rest of result is blank.
void STR_STRIP_CHARS(TextIn text, TextIn set, TextOut result);

// Split text into fields separated by runs of delimiter characters.  Returns
// the number of fields found, which can exceed the capacity; only the first
// min(capacity, room) fields are stored, each cut or blank-padded.
//   Flat form: fields holds consecutive elements of field_length characters
//   (room = fields.size() / field_length).
int STR_SPLIT(TextIn text, TextIn delimiters, TextOut fields, std::size_t field_length,
              int capacity);

namespace detail {
using SplitStore = void (*)(void* context, int index, TextIn field);
// The walk of STR_SPLIT; store(context, index, field) is called for the
// 0-based index of every field below capacity.
int str_split_walk(TextIn text, TextIn delimiters, int capacity, SplitStore store,
                   void* context);
}  // namespace detail

//   Array form: fields is an array of FixedText<N> (room = fields.size()),
//   for example STR_SPLIT(line, ",", std::span(array), capacity).
template <std::size_t N, std::size_t Extent>
int STR_SPLIT(TextIn text, TextIn delimiters, std::span<FixedText<N>, Extent> fields,
              int capacity) {
    std::span<FixedText<N>> all(fields);
    return detail::str_split_walk(
        text, delimiters, capacity,
        [](void* context, int index, TextIn field) {
            auto* f = static_cast<std::span<FixedText<N>>*>(context);
            std::size_t i = static_cast<std::size_t>(index);
            if (i < f->size()) (*f)[i].set(field);
        },
        &all);
}

// ---- Numbers ------------------------------------------------------------------

// Read a real number: status 0 and value stored; -1
// for an all-blank text or a lone point or exponent letter in a token of one
// character; otherwise ERR_IOSTAT of the formatted read, i.e. 2064 (run-time
// I/O error 64, "Input conversion error") for a text that is not a number.
// On any nonzero status the value is left as it was.
StatusCode STR_TO_REAL(TextIn text, float& value);

// STR_TO_REAL for a text that may or may not be a number: true with the
// value stored when it is one; false (value left, nothing reported) when not.
bool str_real_value(TextIn text, float& value);

// The number a form's list entry stands for, the entry written as the list
// shows it: a number, a blank and its meaning ("5 - Bin normalized",
// "3 = Upper Left").  True with the number stored when the trimmed text has
// a blank and what stands before it is a number; false (value left) when not.
bool str_list_entry_number(TextIn text, float& value);

// Read an unsigned integer in any radix: digits from the right end of the
// left-justified, upper-cased text; value wraps like 32-bit arithmetic.
// bad_position is 0, or the position (in the left-justified text) of the
// first character from the right that is not a digit below the radix; value
// then holds the digits to its right.
void STR_TO_INT_RADIX(TextIn text, int radix, std::int32_t& value, int& bad_position);

// Write |value| in the radix with at least min_digits digits (leading zeros)
// at the start of text, blanks after.  status 0; -1 radix outside 2-36 (text
// unchanged); -2 text shorter than min_digits (unchanged) or too short for
// the digits (text keeps the low-order digits).
void STR_FROM_INT_RADIX(std::int32_t value, int radix, int min_digits, TextOut text,
                        StatusCode& status);

// Write value with "," between groups of three digits, fitted into width
// positions and then right-justified in the whole text: status 0, or -1 when
// the grouped form does not fit (the text then receives the plain number).
void STR_FROM_INT_GROUPED(std::int32_t value, TextOut text, int width, StatusCode& status);

// Odometer stepping of names that carry numbers (radix clamped to 2-36).
// Status 0, or -2 when every position carried (borrowed) or the text has
// length 0.
StatusCode STR_INCREMENT_NAME(TextOut text, int radix);
StatusCode STR_DECREMENT_NAME(TextOut text, int radix);
// One step at a 1-based position: returns the carry code 0, 1 (carry, next
// digit lower case) or 2 (carry from an upper-case digit); status 0, or -1
// when the character is not a digit (unchanged, carry 1).  A position outside
// the text counts as such a character.
int STR_INCREMENT_DIGIT(TextOut text, int position, int radix, int carry_in, StatusCode& status);
// Returns the borrow flag 0 or 1; status as above.
int STR_DECREMENT_DIGIT(TextOut text, int position, int radix, StatusCode& status);

// A text as a message may show it: control characters (also DEL) and bytes
// that are no part of a UTF-8 character written as \xNN, never played to
// the terminal.
std::string str_escape_controls(std::string_view text);
// The whole UTF-8 character of 2 to 4 bytes that starts at byte i of text:
// its code point and size; size 0 when none starts there (an ASCII byte, a
// continuation byte, a lead byte without its continuation bytes, an overlong
// form, a surrogate or a code point beyond U+10FFFF).
struct Utf8Char {
    char32_t code = 0;
    std::size_t size = 0;
};
Utf8Char str_utf8_char(std::string_view text, std::size_t i);

// Where a cut of text at byte `at` (at most its size) leaves no part of a
// UTF-8 character: a cut inside one moves to the character's start
// (str_char_start, for the part kept before the cut) or end (str_char_end,
// for the part kept after it), so that the part kept stays within the bytes
// counted for it; any other `at` stays.
std::size_t str_char_start(std::string_view text, std::size_t at);
std::size_t str_char_end(std::string_view text, std::size_t at);
// Where the character after byte `at` starts: the end of the UTF-8
// character that starts at (or holds) `at`, else at + 1 (a byte that is no
// part of one counts alone); the text's size from its end on.
std::size_t str_char_next(std::string_view text, std::size_t at);

// A dialog label as the dialog shows it, for the words that name its field:
// a single "&" is a mnemonic mark and is dropped, "&&" shows as one "&".
// first_literal: the dialog doubles the label's first "&" (a prompt list,
// a form that keeps no mnemonics), which then shows as it stands.
std::string str_label_shown(std::string_view label, bool first_literal = false);

// The same for a text shown on one line (the standard error, the message
// line): each line break ("\n", "\r", "\r\n" or "\n\r") and each NUL is a
// blank, the rest as str_escape_controls.  Applied twice it changes nothing.
std::string str_one_line(std::string_view text);

// The UTF-8 byte-order mark some editors write at the start of a text file.
// Every reader of the program's text files (scripts, usertask.ini, lists,
// tables, graph and curve text files ...) skips it there, so that a file
// saved so reads as it shows.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// The length of the mark when bytes begin with it, else 0.
std::size_t str_byte_order_mark(std::string_view bytes);

// ---- The ASCII form of a text (files whose readers expect ASCII) ----------
//
// Frame headers, the 1-D curve files and the peak reports hold ASCII only.
// A text beyond ASCII is written there in its ASCII form: each UTF-8
// character beyond ASCII as "\uXXXX" (upper-case hex; above U+FFFF
// "\UXXXXXXXX"), each byte that is no part of a UTF-8 character as "\xNN"
// (NN 80..FF), and a backslash only where it would start one of these
// escapes as "\u005C"; everything else as it is.  str_from_ascii_form reads
// the escapes back (either case of hex digits), so that reading the form of
// any text gives the text again; an ASCII text is its own form.
//
// The form of text in at most `limit` characters: an escape that does not
// fit whole is left out with what follows.
std::string str_ascii_form(std::string_view text, std::size_t limit = std::string_view::npos);
// The text an ASCII form stands for (what is not an escape as it is).
std::string str_from_ascii_form(std::string_view form);
// The ASCII form of text in its units: one escape or one plain character
// each, so that a form split between units reads back whole.
std::vector<std::string> str_ascii_form_units(std::string_view text);

// ---- Placeholders ------------------------------------------------------------

// Always -1 (true).
std::int32_t TRUE_CONST(const void* a, const void* b, const void* c);
// Do nothing.
void UTIL_NOP(const void* a);
void UTIL_NOP2(const void* a, const void* b);

}  // namespace drav
