// Status words.
//
// A StatusCode is 0 for success; a module status is facility * 65536 + code;
// below 65536 lie Windows error numbers, 599 (end of file on a read), program
// codes (1024 and up) and run-time I/O errors (2000 + n).  The library's own
// codes 256-264 and the program codes from 1024 hide the Windows codes of the
// same numbers: the platform layer never produces those numbers.
#pragma once

#include <string>

#include <cstddef>
#include <span>
#include <string_view>

#include "support/text.h"

namespace drav {

// Status of a service whose module is not built yet.  Placeholders return it
// until the module that provides the service replaces them; never success.
constexpr StatusCode kNotAvailableYet = 1999;
// Status of a command whose module is not part of this build: its verb is
// known and dispatched, but its handler is a stand-in; never success.
constexpr StatusCode kCommandNotBuilt = 1998;

// Facilities of the modules that own status texts.
constexpr int kFacGonio = 1101;
constexpr int kFacHdr = 1102;
constexpr int kFacFra = 1103;
constexpr int kFacSpa = 1105;
constexpr int kFacMth = 1106;
constexpr int kFacDetector = 1150;
constexpr int kFacVid = 1151;
constexpr int kFacRaw = 1152;
constexpr int kFacProj = 1153;
constexpr int kFacRad = 1154;

// facility * 65536 + code (the code combined into the lower 16 bits); at debug
// level 1 or more the status is reported on the console.
StatusCode ERR_STATUS(int code, int facility);
// The same; severity and reserved are accepted and ignored.
StatusCode ERR_MAKE(int facility, int code, int severity, int reserved);
// facility = status >> 16 without sign, code = lower 16 bits, severity 2,
// reserved 0.
void ERR_SPLIT(StatusCode status, int& facility, int& code, int& severity, int& reserved);
// As ERR_SPLIT, then code -= base.
void ERR_DECODE(StatusCode status, int base, int& code, int& facility);

// Status word of a run-time I/O status: 0 -> 0, any negative value (end of
// file or end of record) -> 599, 1 to 999 -> 2000 + iostat, 1000 and more
// unchanged.  A failed numeric read is run-time error 64, so status 2064.
// A nonzero iostat is reported (ERR_REPORT) as it was received.
StatusCode ERR_IOSTAT(int iostat);
// 1 when the status is -1 (end of file of a line reader), else 0.
int ERR_IS_EOF(StatusCode status);

// Run-time I/O numbers used by the program's own record and text readers.
constexpr int kIoEndOfFile = -1;
constexpr int kIoFileNotFound = 29;
constexpr int kIoInputConversion = 64;

// ---- Texts ---------------------------------------------------------------------

// Fill text (the callers use 80 characters) with the support library's text
// of any status: statuses up to 255 and those without an own code go to
// ERR_SYSTEM_TEXT; 256-264, 8192, 8193 and 10240 have the library's own
// texts.  Never fails.  Module statuses get "Unknown Error Message #" here:
// the error-text registry asks the modules first.
void ERR_TEXT(StatusCode status, TextOut text);
// What a file status means for the file, in plain words ("disk full",
// "read-only", "not found", "access denied", "truncated"...); empty for a
// status that has none.
std::string err_file_words(StatusCode status);
// The same for the file a path names: a file that is not there (2, 3,
// 2029) is said as the path shows it, where the path breaks off ("folder
// nosuch does not exist", "notes.txt is a file, not a folder") or "not
// found" when every folder of the path is there.
std::string err_file_words(StatusCode status, std::string_view path);
// The words for the path alone; folder_missing: the status said a folder
// is missing, which stands where the path cannot be looked at.
std::string err_missing_words(std::string_view path, bool folder_missing = false);
// Does text end with what is said of a file that is not there?
bool err_says_missing(std::string_view text);
// name, followed by ": " and the words of status when it has any; in width
// characters (those of a detail text, kPendingDetailLength, unless told), a
// long name shortened as names are (file_name_shown) so that the words show whole.
std::string err_file_detail(std::string_view name, StatusCode status);
std::string err_file_detail(std::string_view name, StatusCode status, std::size_t width);
// The same words for a system error number (errno) of a failed file call.
std::string err_errno_words(int err);
// A file that os_open_regular or os_open_read_stream (os/file.h) did not
// open, named with the cause: "NAME is a directory", "NAME: not a regular
// file" (refused), "NAME: not found" and the like from errno err, else
// "NAME cannot be opened".
std::string err_open_failure_said(const std::string& name, bool refused, int err);

// Fill text (56 characters or more show every text whole) by these rules:
//    0            blank
//   -1, 599       "File ends early (truncated)"
//    1-180        "nnn " and the Windows error name ("no such error" or
//                 "ERROR_" where the code has none)
//    181-1900     "WNT Error Message #", blank, the status in columns 21-25
//    2001-2108    "nnn" and the run-time I/O message for status - 2000
//    2109-2759    "RTL Error Message #", blank, blank, status - 2000 in 11
//                 columns, blank, the same in hexadecimal in 8 columns
//    otherwise    "Unknown Error Message #" padded to 35 columns, blank, the
//                 status in 11 columns, blank, its 32-bit hexadecimal in 8
void ERR_SYSTEM_TEXT(StatusCode status, TextOut text);

// ---- The pending detail text ---------------------------------------------------
// The detail that a routine sets just before it returns a failure
// (PendingErrorText, shell/cmd_support.h, which is this one text): the error
// report shows it in front of the status text.

// Room for the whole of the longest file name the program opens (256
// characters) and what is said of it (a folder's name of up to 255).
constexpr std::size_t kPendingDetailLength = 600;
FixedText<kPendingDetailLength>& err_pending_detail();
// The detail := the first 128 characters of text, blank-padded.
void err_set_pending_detail(TextIn text);
// The file opening routines (IOPEN, IOPEN_UNIT, BLK_OPEN, BIN_OPEN) make the
// full name of a file they could not open the detail, so that the report of
// the failure names the file; a name longer than the detail keeps its end,
// after "...".  A later open that succeeds takes such a name back (a search
// that found its file in the end leaves nothing behind); a detail set
// otherwise, or set since, stays.
// words, when given, say what is wrong; only those the status text of an
// open does not say are kept ("NAME: read-only", "NAME: disk full").
void err_note_open_failure(std::string_view full_name, std::string_view words = {});
void err_note_open_success();
// A write or close of a file failed: the detail names the file and, when
// given, what is wrong with it ("NAME: disk full"), whatever detail the file
// routines had left.
void err_note_file_failure(std::string_view full_name, std::string_view words);
// A reader that knows what a failure status means for the file it read
// ("item NROWS unreadable") notes the words with the status: the report of
// that status shows them in place of the status's own text, after the
// detail (the file's name) and ": ".  A status whose number is a character
// position or a run-time code says nothing about the file by itself.  The
// words hold until a blank detail is set (between commands) or other words
// are noted; err_status_words gives them for the status noted, else empty.
void err_note_status_words(StatusCode status, std::string_view words);
std::string err_status_words(StatusCode status);

// ---- Console -------------------------------------------------------------------
// The console lines go through console_write (support/console_sink.h).

// One console line: a text beginning with "+" continues the current line with
// the rest of the text; any other text starts with a carriage return.  The
// text is written up to its length (STR_LEN_NONBLANK) and the line is ended
// with carriage return and line feed.
void ERR_CONSOLE_LINE(TextIn text);

// Status 0: nothing.  -1: the text alone.  Otherwise the ERR_TEXT of the
// status without trailing blanks, ": " and the whole text, cut at 132
// characters; the status text alone when text is blank.
void ERR_PRINT(StatusCode status, TextIn text);

// At debug level 1 or more, three console lines: " Error number
// (decimal,hex): " with the status in 11 columns and in hexadecimal in 10,
// "   at (sec): " and ERR_ELAPSED_SECONDS in 15 columns with three decimals;
// then text; then the ERR_SYSTEM_TEXT of the status.
void ERR_REPORT(StatusCode status, TextIn text);

// Local time of day in seconds since midnight minus the reference time
// (0.0 until ERR_SET_TIME_ZERO is called).
float ERR_ELAPSED_SECONDS();
// Make the current time of day the reference time.
void ERR_SET_TIME_ZERO();

// ---- Debug level -----------------------------------------------------------------

// The debug level.  The first call translates TEKO$DBGLEVEL (LNM_TRANSLATE):
// an unsigned decimal number, blanks around it allowed; anything else, or no
// translation, gives 0.  Later calls return the kept level.  Safe to call
// from any thread.
int DBG_LEVEL();
// Keep `level` as the debug level; returns the previous kept level, or -1
// when DBG_LEVEL has not been called yet.  A first DBG_LEVEL call after it
// still reads the logical name.
int DBG_SET_LEVEL(int level);
// The debug level of the routines that work on zero-terminated strings: read
// once from the environment variable TEKO$DBGLEVEL, else TEKO_DBGLEVEL, as a
// decimal number with optional leading white space and sign, stopping at the
// first other character ("3a" is 3, "-1" is -1); 0 when neither is set.
// Independent of DBG_SET_LEVEL.
int dbg_level();

// ---- Language ---------------------------------------------------------------------

// The translation of TEKO$LANGUAGE, or "ENGLISH" when it has none.
void ENV_LANGUAGE(TextOut name);

// Replace built-in message texts by their translations into the language
// of ENV_LANGUAGE (12 characters).  A blank language, or one whose first 7
// characters are "ENGLISH" in any case, reads nothing and gives 0.
// Otherwise file (default spec "ZUBR$SYSTEM:") is opened OLD, sequential,
// formatted, and read in 128-character lines: lines are skipped up to one
// whose first 12 characters are the language name (any case); each of the
// next `count` lines holds two texts in double quotes, the English text and
// its translation: a non-empty first text goes to base text i, a non-empty
// second one to translated text i (both cut or blank-padded).  Passing one
// array as both makes the translation replace the text.  The result is the
// status (ERR_IOSTAT) of the read that failed: 599 when the file ends before
// the language or its count lines, the failed read's status when the file
// could not be opened; else the status of the close.  Texts beyond the
// arrays' room are not stored.
//   Flat form: each array holds consecutive elements of its width.
StatusCode LANG_READ_MESSAGES(TextIn file, int count, TextOut base_texts, std::size_t base_width,
                              TextOut translated_texts, std::size_t translated_width);

namespace detail {
// The reading of LANG_READ_MESSAGES; store(context, which, index, text) is
// called with which 0 for a base text, 1 for a translation, and the 0-based
// index of the message.
using LangStore = void (*)(void* context, int which, int index, TextIn text);
StatusCode lang_read_walk(TextIn file, int count, LangStore store, void* context);
}  // namespace detail

//   Array form: arrays of FixedText<N> and FixedText<M> (they may be one).
template <std::size_t N, std::size_t M, std::size_t E1, std::size_t E2>
StatusCode LANG_READ_MESSAGES(TextIn file, int count, std::span<FixedText<N>, E1> base_texts,
                              std::span<FixedText<M>, E2> translated_texts) {
    struct Arrays {
        std::span<FixedText<N>> base;
        std::span<FixedText<M>> translated;
    } arrays{base_texts, translated_texts};
    return detail::lang_read_walk(
        file, count,
        [](void* context, int which, int index, TextIn text) {
            auto* a = static_cast<Arrays*>(context);
            const auto i = static_cast<std::size_t>(index);
            if (which == 0 && i < a->base.size()) a->base[i].set(text);
            if (which == 1 && i < a->translated.size()) a->translated[i].set(text);
        },
        &arrays);
}

// ---- Tests ----------------------------------------------------------------------

// Forget the debug levels (both are read again on next use), set the
// reference time back to 0.0 and blank the pending detail text.
void err_reset();

}  // namespace drav
