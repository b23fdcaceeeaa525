// Status words, status texts, console traces and the debug level.
#include "support/err.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/test_env.h"
#include "support/test_files.h"
#include "support/test_values.h"
#include "os/file_replace.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing::EnvGuard;

// s blank-padded (or cut) to n characters.
using testing::pad;

// Checks how status numbers are built, split, turned into text and traced, and how the debug level
// controls the traces. The two text helpers fill a field with '#' before the call, so a byte that
// was not written shows up in the comparison. ERR_TEXT knows the library's own codes as well,
// while ERR_SYSTEM_TEXT goes by the number ranges alone. The level and the time reference are kept
// between calls; a test that changes the environment must therefore call err_reset before the new
// value is seen. Console output is captured and compared byte for byte, carriage returns included.
std::string system_text(StatusCode status, std::size_t width = 80) {
    std::string field(width, '#');
    ERR_SYSTEM_TEXT(status, {field.data(), field.size()});
    return field;
}

// Differs from system_text only in the call it makes, so the two can be compared on the same
// status to see where an own code takes precedence.
std::string err_text(StatusCode status, std::size_t width = 80) {
    std::string field(width, '#');
    ERR_TEXT(status, {field.data(), field.size()});
    return field;
}

// Every test starts with unread debug levels, no debug variables and the
// console captured.
class ErrTest : public ::testing::Test {
protected:
    // err_reset comes after the variables are unset. A level that was already read would be kept,
    // and the tests that expect a silent console could then see traces.
    void SetUp() override {
        env.unset("TEKO$DBGLEVEL");
        env.unset("TEKO_DBGLEVEL");
        err_reset();
    }
    void TearDown() override { err_reset(); }

    EnvGuard env;
    ConsoleCapture console;
};

// ---- Building and splitting ------------------------------------------------------

TEST_F(ErrTest, StatusBuildAndSplit) {
    // The facility goes in the upper 16 bits and the code in the lower 16: 1103 x 65536 + 5 =
    // 72286213. The last two arguments of ERR_MAKE, 0 and 7 below, do not change the result.
    const StatusCode s = ERR_STATUS(5, 1103);
    EXPECT_EQ(s, 1103 * 65536 + 5);
    EXPECT_EQ(ERR_MAKE(1103, 5, 0, 7), s);

    // The 9 is a marker, so the 0 expected below shows that the split really writes this output.
    int facility = 0, code = 0, severity = 0, reserved = 9;
    ERR_SPLIT(s, facility, code, severity, reserved);
    EXPECT_EQ(facility, 1103);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(severity, 2);
    EXPECT_EQ(reserved, 0);

    ERR_DECODE(s, 0, code, facility);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(facility, 1103);
    // The second argument selects what arrives in code: 0 gives the lower 16 bits, and 3 gives the
    // value that ERR_SPLIT returned as severity.
    ERR_DECODE(s, 3, code, facility);
    EXPECT_EQ(code, 2);

    // A negative status: the facility is the upper half without sign.
    ERR_SPLIT(-2, facility, code, severity, reserved);
    // -2 is FFFFFFFE in hexadecimal, so the halves are FFFF and FFFE. A signed shift without a
    // mask would give a facility of -1 instead.
    EXPECT_EQ(facility, 65535);
    EXPECT_EQ(code, 65534);
    // Codes are kept to the lower 16 bits.
    ERR_SPLIT(ERR_STATUS(0x10001, 1152), facility, code, severity, reserved);
    // 0x10001 is cut to 1 before it is combined. Uncut, its upper bit would carry into the
    // facility and make it 1153.
    EXPECT_EQ(facility, 1152);
    EXPECT_EQ(code, 1);
}

TEST_F(ErrTest, IostatAndEof) {
    // Zero stays zero, the negative values become 599, and positive ones below 1000 are moved up
    // by 2000, so 999 gives 2999. 1000 is the first value passed through unchanged.
    const std::vector<std::pair<int, StatusCode>> rows = {
        {0, 0}, {-1, 599}, {-2, 599}, {29, 2029}, {64, 2064}, {999, 2999}, {1000, 1000}};
    for (const auto& [iostat, status] : rows) EXPECT_EQ(ERR_IOSTAT(iostat), status) << iostat;
    // The end-of-file test takes the raw I/O status and not the converted one, so it has to be
    // asked before ERR_IOSTAT: 599 no longer counts.
    EXPECT_EQ(ERR_IS_EOF(-1), 1);
    EXPECT_EQ(ERR_IS_EOF(599), 0);
    EXPECT_EQ(ERR_IS_EOF(0), 0);
    EXPECT_EQ(console.text(), "");  // debug level 0: no traces
}

// ---- What is wrong with a file ------------------------------------------------------

// The plain words of a file's failure, from a Windows error, a run-time I/O
// status or a system error number, and the detail that names the file.
TEST_F(ErrTest, FileFailureWords) {
    // A status without words of its own, such as 87, yields an empty string, and the detail is
    // then just the name without its trailing blanks and without a colon.
    const std::vector<std::pair<StatusCode, std::string>> statuses = {
        {112, "disk full"}, {19, "read-only"}, {5, "access denied"}, {2, "not found"}, {110, "cannot be opened"},
        {599, "truncated"}, {2038, "write failed"}, {87, ""}, {2019, ""}, {0, ""}};
    for (const auto& [status, words] : statuses) {
        EXPECT_EQ(err_file_words(status), words) << status;
        EXPECT_EQ(err_file_detail("x.msk   ", status), words.empty() ? "x.msk" : "x.msk: " + words)
            << status;
    }
    // An exceeded quota (EDQUOT) is worded like a full disk, and EPERM like EACCES.
    const std::vector<std::pair<int, std::string>> errnos = {
        {ENOSPC, "disk full"}, {EDQUOT, "disk full"}, {EROFS, "read-only"},
        {EACCES, "access denied"}, {EPERM, "access denied"}, {0, ""}};
    for (const auto& [err, words] : errnos) EXPECT_EQ(err_errno_words(err), words) << err;
}

// A failed write names the file (a temporary stands for the file it
// replaces) and says why; a failed open adds only what its status text does
// not say, and a later open that succeeds does not take a write's failure
// back.
TEST_F(ErrTest, FailedFilesInTheDetail) {
    // The name carries the suffix of a temporary file, and the detail must show the name without
    // it, because that is the file the user knows.
    const std::string temporary = "/d/a.bmp" + os_temp_suffix();
    err_note_file_failure(temporary, "disk full");
    EXPECT_EQ(err_pending_detail().str(), "/d/a.bmp: disk full");
    err_note_open_success();
    EXPECT_EQ(err_pending_detail().str(), "/d/a.bmp: disk full");
    // A newer write failure replaces the older one, and without words only the name remains.
    err_note_file_failure("/d/b.txt", "");
    EXPECT_EQ(err_pending_detail().str(), "/d/b.txt");

    const std::vector<std::pair<std::string, std::string>> opens = {
        {"read-only", "/d/c.txt: read-only"}, {"disk full", "/d/c.txt: disk full"},
        {"access denied", "/d/c.txt"}, {"", "/d/c.txt"}};
    for (const auto& [words, detail] : opens) {
        err_note_open_failure("/d/c.txt", words);
        EXPECT_EQ(err_pending_detail().str(), detail) << words;
    }
    // The pending detail now comes from a failed open, so a successful open does clear it, unlike
    // the write failure above.
    err_note_open_success();
    EXPECT_EQ(err_pending_detail().str(), "");

    // A file that is not there is said where its path breaks off.
    testing::TempDir folder;
    folder.write("plain.txt", "x");
    // The detail names the first level that breaks the path: for nosuch/deeper/c.txt that is
    // nosuch, not deeper. A level that exists but is an ordinary file gets its own wording, and a
    // logical name that cannot be resolved keeps the caller's words.
    const std::vector<std::tuple<std::string, std::string, std::string>> missing = {
        {"not found", folder / "c.txt", folder / "c.txt: not found"},
        {"not found", folder / "nosuch/c.txt", folder / "nosuch/c.txt: folder nosuch does not exist"},
        {"directory not found", folder / "nosuch/deeper/c.txt",
         folder / "nosuch/deeper/c.txt: folder nosuch does not exist"},
        {"directory not found", folder / "plain.txt/c.txt", folder / "plain.txt/c.txt: plain.txt is a file, not a folder"},
        {"directory not found", "NOSUCHLOGICAL:c.txt", "NOSUCHLOGICAL:c.txt: directory not found"},
        // Names relative to the working directory are said whole.
        {"not found", "c.txt", folder / "c.txt: not found"},
        {"not found", "nosuch/c.txt", folder / "nosuch/c.txt: folder nosuch does not exist"},
    };
    // The last two rows are relative names, and their expected details begin with the scratch
    // folder, so it has to be the working directory while the loop runs.
    const testing::CwdGuard cwd(folder.path());
    for (const auto& [words, file, detail] : missing) {
        err_note_open_failure(file, words);
        EXPECT_EQ(err_pending_detail().str(), detail) << file;
        // err_says_missing judges the finished detail and not the words passed in. Rows given as
        // "directory not found" are exempt, since they can end in other wording, such as that of a
        // file standing where a folder should be.
        EXPECT_TRUE(err_says_missing(detail) || words == "directory not found") << detail;
        // Clears the detail between rows, so a call that set nothing could not pass on the
        // previous row's text.
        err_note_open_success();
    }

    // A name that ends in a version is said as the version of the file; a
    // ";" that gives no version number leaves the name as written.
    const std::vector<std::pair<std::string, std::string>> versions = {
        {"/d/w.mfrm;1", "version 1 of /d/w.mfrm"},
        {"/d/w;1_1_001.mfrm", "/d/w;1_1_001.mfrm"},
        {"/d/w.mfrm;", "/d/w.mfrm;"},
    };
    for (const auto& [name, detail] : versions) {
        err_note_open_failure(name);
        EXPECT_EQ(err_pending_detail().str(), detail) << name;
    }

    // A directory where a file was asked for says so, whatever its status.
    const std::string dir = ::testing::TempDir() + "err_test_dir_" + std::to_string(::getpid());
    // The process number in the name keeps test runs side by side from colliding. A leftover
    // directory would make mkdir fail, and the ASSERT then stops the test before the directory
    // checks.
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // The words "access denied" must not appear in the result: that the path is a directory
    // outranks the reason passed in.
    err_note_open_failure(dir, "access denied");
    EXPECT_EQ(err_pending_detail().str(), dir + " is a directory");
    err_note_file_failure(dir, "");
    EXPECT_EQ(err_pending_detail().str(), dir + " is a directory");
    ::rmdir(dir.c_str());
}

// ---- Status texts ---------------------------------------------------------------

TEST_F(ErrTest, StatusTextTable) {
    // Both -1 and 599, the raw and the converted end-of-file status, share this text.
    const std::string eof = "File ends early (truncated)";
    const std::string unknown = pad("Unknown Error Message #", 35);
    struct Row {
        StatusCode status;
        std::string text;  // ERR_TEXT in an 80-character field, without padding
    };
    // The rows sit on both sides of each range limit: 180 and 181, 1900 and 1901, 2108 and 2109,
    // 2759 and 2760. The "RTL" form shows the status less 2000, so 2109 appears as 109 and 6D,
    // whereas the "Unknown" form shows the full number: 1901 and 76D.
    const std::vector<Row> rows = {
        {0, ""},
        {-1, eof},
        {599, eof},
        {2, "002 ERROR_FILE_NOT_FOUND"},
        {35, "035 no such error"},
        {87, "087 ERROR_INVALID_PARAMETER"},
        {145, "145 ERROR_DIR_NOT_EMPTY"},
        {163, "163 ERROR_"},
        {180, "180 ERROR_INVALID_SEGMENT_NUMBER"},
        //    columns 1-19         20 21-25
        {181, "WNT Error Message #" " " "  181"},
        {1900, "WNT Error Message #" " " " 1900"},
        {2001, "001"},
        {2029, "029 File not found"},
        {2018, "018 To many values for NAMELIST variable"},
        {2108, "108 Cannot stat file"},
        //     columns 1-19         20  21  22-32           33  34-41
        {2109, "RTL Error Message #" " " " " "        109" " " "      6D"},
        {2759, "RTL Error Message #" " " " " "        759" " " "     2F7"},
        //     columns 1-35 36  37-47           48  49-56
        {1901, unknown + " " + "       1901" + " " + "     76D"},
        {2000, unknown + " " + "       2000" + " " + "     7D0"},
        {2760, unknown + " " + "       2760" + " " + "     AC8"},
        {-2, unknown + " " + "         -2" + " " + "FFFFFFFE"},
        {ERR_STATUS(5, 1103), unknown + " " + "   72286213" + " " + " 44F0005"},
        // The library's own codes.
        {256, "Can't find a free I/O channel"},
        {264, "Error writing overflow table"},
        {8192, "Can't access LUT surrogate"},
        {10240, "Can't access display memory"},
        // Not an own code: the rule for 181-1900 holds.
        {265, "WNT Error Message #" " " "  265"},
    };
    // Comparing against the fully padded text also checks that no '#' is left behind the message.
    for (const auto& r : rows) EXPECT_EQ(err_text(r.status), pad(r.text, 80)) << r.status;
}

// Without the own codes, 256 falls under the rule for 181 to 1900, and 8192, hexadecimal 2000, is
// beyond all the ranges and therefore unknown.
TEST_F(ErrTest, SystemTextIgnoresOwnCodes) {
    EXPECT_EQ(system_text(256), pad("WNT Error Message #   256", 80));
    EXPECT_EQ(system_text(8192), pad(pad("Unknown Error Message #", 35) + "        8192     2000", 80));
}

TEST_F(ErrTest, OwnCodeList) {
    // 256 to 264 lie inside the range that otherwise gives "WNT Error Message #", so ERR_TEXT has
    // to look for an own code before it applies the ranges.
    const std::vector<std::pair<StatusCode, std::string>> rows = {
        {10240, "Can't access display memory"},
        {8192, "Can't access LUT surrogate"},
        {8193, "Can't access interrupt surrogate"},
        {256, "Can't find a free I/O channel"},
        {257, "Attempted access past header item"},
        {258, "Attempt to access wrong data type"},
        {259, "Early termination of header read/write"},
        {260, "Buffer too small to receive data"},
        {261, "Unrecognized frame type"},
        {262, "Header item mismatch"},
        {263, "Too many overflows"},
        {264, "Error writing overflow table"},
    };
    for (const auto& [status, text] : rows) EXPECT_EQ(err_text(status), pad(text, 80)) << status;
}

TEST_F(ErrTest, WindowsNameRows) {
    // Numbers in this set have a row that says "no such error". Those in the second set have only
    // the bare prefix "ERROR_", and every other number from 1 to 180 must carry a name.
    std::set<int> no_such = {35, 37, 81, 115, 116};
    for (int n = 40; n <= 49; ++n) no_such.insert(n);
    for (int n = 73; n <= 79; ++n) no_such.insert(n);
    for (int n = 90; n <= 99; ++n) no_such.insert(n);
    std::set<int> bare = {163, 165, 166, 168, 169, 171, 172};
    for (int n = 175; n <= 179; ++n) bare.insert(n);

    const std::regex named("[0-9]{3} ERROR_[A-Z0-9_]+ *");
    for (int n = 1; n <= 180; ++n) {
        const std::string t = system_text(n);
        char number[8];
        std::snprintf(number, sizeof number, "%03d ", n);
        // A wrong number means the table has slipped by a row, and every later comparison would
        // fail as well, so the test stops at the first one.
        ASSERT_EQ(t.substr(0, 4), number) << n;
        EXPECT_EQ(t.find_last_not_of(' ') < 40, true) << n;  // rows of 40 characters
        if (no_such.count(n)) {
            EXPECT_EQ(t, pad(std::string(number) + "no such error", 80)) << n;
        } else if (bare.count(n)) {
            EXPECT_EQ(t, pad(std::string(number) + "ERROR_", 80)) << n;
        } else {
            EXPECT_TRUE(std::regex_match(t, named)) << t;
            // "005 ERROR_" takes up columns 0 to 9, so a last character beyond index 9 belongs to
            // the name.
            EXPECT_GT(t.find_last_not_of(' '), 9u) << n;  // a name after "ERROR_"
        }
    }
    EXPECT_EQ(system_text(5), pad("005 ERROR_ACCESS_DENIED", 80));
    EXPECT_EQ(system_text(32), pad("032 ERROR_SHARING_VIOLATION", 80));
    EXPECT_EQ(system_text(174), pad("174 ERROR_ATOMIC_LOCKS_NOT_SUPPORTED", 80));
}

TEST_F(ErrTest, RunTimeRows) {
    // For these numbers the row holds the three digits and nothing else. The others must have one
    // blank and then text from column 4 on, so a row that lost its text is noticed.
    std::set<int> alone = {49, 50, 52, 54, 56, 69};
    for (int n = 1; n <= 8; ++n) alone.insert(n);
    for (int n = 12; n <= 16; ++n) alone.insert(n);
    for (int n = 80; n <= 94; ++n) alone.insert(n);
    for (int n = 96; n <= 107; ++n) alone.insert(n);
    for (int n = 1; n <= 108; ++n) {
        // The run-time numbers are looked up with 2000 added, so row 64 is reached as 2064.
        const std::string t = system_text(2000 + n);
        char number[8];
        std::snprintf(number, sizeof number, "%03d", n);
        if (alone.count(n)) {
            EXPECT_EQ(t, pad(number, 80)) << n;
        } else {
            EXPECT_EQ(t.substr(0, 4), std::string(number) + " ") << n;
            EXPECT_NE(t[4], ' ') << n;
            EXPECT_LT(t.find_last_not_of(' '), 64u) << n;  // rows of 64 characters
        }
    }
    EXPECT_EQ(system_text(2064), pad("064 Input conversion error", 80));
    EXPECT_EQ(system_text(2095), pad("095 Floating-point conversion failed", 80));
}

TEST_F(ErrTest, TextFieldsAreFilledAndNotOverrun) {
    // A field wider than the text: blank-padded to its end.
    EXPECT_EQ(system_text(2, 132), pad("002 ERROR_FILE_NOT_FOUND", 132));
    // A short field: the text is cut, nothing beyond the field is written.
    std::string buffer(20, '#');
    // The text is longer than the 10 characters offered. It is cut without a closing zero byte,
    // and the untouched second half of the buffer shows that nothing was written past the field.
    ERR_SYSTEM_TEXT(-2, {buffer.data(), 10});
    EXPECT_EQ(buffer, "Unknown Er##########");
    ERR_TEXT(256, {buffer.data(), 12});
    EXPECT_EQ(buffer, "Can't find a########");
    // Status 0 would blank a field, but a field of length 0 has nothing to blank, so the previous
    // text must survive.
    ERR_TEXT(0, {buffer.data(), 0});
    EXPECT_EQ(buffer, "Can't find a########");
}

// ---- Console output --------------------------------------------------------------

TEST_F(ErrTest, ConsoleLine) {
    // A line normally starts with a carriage return and ends in a carriage return and line feed. A
    // leading "+" is taken out of the text and suppresses the first return, so even "+" alone
    // still ends the line. Trailing blanks are dropped, leading ones kept.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"abc   ", "\rabc\r\n"},
        {"+abc  ", "abc\r\n"},  // continues the current line
        {"", "\r\r\n"},
        {"+", "\r\n"},
        {" x ", "\r x\r\n"},
    };
    for (const auto& [text, bytes] : rows) {
        console.clear();
        ERR_CONSOLE_LINE(text);
        EXPECT_EQ(console.text(), bytes) << '"' << text << '"';
    }
}

TEST_F(ErrTest, Print) {
    struct Row {
        StatusCode status;
        std::string text;
        std::string bytes;
    };
    // Success prints nothing, and -1 prints the caller's text alone, without a status text in
    // front. For other errors the two are joined by a colon and a blank, and the colon is left out
    // when the caller's text is blank.
    const std::vector<Row> rows = {
        {0, "anything", ""},
        {-1, "the caller's text   ", "\rthe caller's text\r\n"},
        {2, " -- error opening display.  ", "\r002 ERROR_FILE_NOT_FOUND:  -- error opening display.\r\n"},
        {2, "    ", "\r002 ERROR_FILE_NOT_FOUND\r\n"},
        {256, "x", "\rCan't find a free I/O channel: x\r\n"},
    };
    for (const auto& r : rows) {
        console.clear();
        ERR_PRINT(r.status, r.text);
        EXPECT_EQ(console.text(), r.bytes) << r.status << " " << r.text;
    }
    // The line is cut at 132 characters.
    console.clear();
    const std::string text(200, 'z');
    ERR_PRINT(2, text);
    const std::string head = "002 ERROR_FILE_NOT_FOUND: ";
    // The head takes 26 characters, which leaves 106 of the 200 letters. The limit of 132 counts
    // the text only, not the carriage returns and the line feed around it.
    EXPECT_EQ(console.text(), "\r" + head + std::string(132 - head.size(), 'z') + "\r\n");
}

TEST_F(ErrTest, ReportLayout) {
    // Silent at level 0, but this call also performs the first read of the level, without which
    // DBG_SET_LEVEL would return -1 and its value would be lost.
    ERR_REPORT(2, "some text");
    EXPECT_EQ(console.text(), "");  // level 0

    ASSERT_EQ(DBG_SET_LEVEL(1), 0);  // the report above read the level
    ERR_REPORT(-2, "some text   ");
    const std::string out = console.text();
    //                       decimal in 11 columns, hexadecimal in 10, seconds in 15
    const std::regex layout(
        "\r Error number \\(decimal,hex\\):          -2  FFFFFFFE   at \\(sec\\): [ 0-9]{11}\\.[0-9]{3}\r\n"
        "\rsome text\r\n"
        "\rUnknown Error Message # {13}         -2 FFFFFFFE\r\n");
    // The time differs from run to run, so the report is matched by its layout: the numbers and
    // the time, then the caller's text without trailing blanks, then the text of the status.
    EXPECT_TRUE(std::regex_match(out, layout)) << out;
}

TEST_F(ErrTest, StatusesAreTracedAtLevelOne) {
    ERR_STATUS(3, 1102);
    ERR_IOSTAT(29);
    EXPECT_EQ(console.text(), "");

    env.set("TEKO$DBGLEVEL", "1");
    // The calls above have already read and kept level 0, so the new variable takes effect only
    // after this reset.
    err_reset();
    const StatusCode s = ERR_STATUS(3, 1102);
    // 1102 x 65536 + 3 is 72220675, or 44E0003. The trace names ERR_MAKE although ERR_STATUS was
    // called, because the status is built there.
    EXPECT_THAT(console.text(), ::testing::HasSubstr("    72220675   44E0003   at (sec): "));
    EXPECT_THAT(console.text(), ::testing::HasSubstr("\rERR_MAKE reported error.\r\n"));
    EXPECT_EQ(s, 1102 * 65536 + 3);

    // ERR_IOSTAT reports the I/O status it received, with that number's text.
    console.clear();
    // The trace and the result differ on purpose: 29 is looked up as a Windows error and reads
    // "ERROR_WRITE_FAULT", while the returned 2029 stands for "File not found" in the run-time
    // table. Do not take the traced text as the meaning of the result.
    EXPECT_EQ(ERR_IOSTAT(29), 2029);
    EXPECT_THAT(console.text(), ::testing::HasSubstr("):          29        1D   at"));
    EXPECT_THAT(console.text(), ::testing::HasSubstr("\rERR_IOSTAT reported error.\r\n\r029 ERROR_WRITE_FAULT\r\n"));
    console.clear();
    ERR_IOSTAT(0);
    EXPECT_EQ(console.text(), "");
}

// Until a time zero is set, the seconds count from midnight, which bounds the first value by the
// length of a day.
TEST_F(ErrTest, ElapsedSeconds) {
    const float since_midnight = ERR_ELAPSED_SECONDS();
    EXPECT_GE(since_midnight, 0.0f);
    EXPECT_LT(since_midnight, 86401.0f);
    // From here on the time counts from this moment. Late in the day a single-precision value
    // moves in steps of about 0.008 s, so the difference can come out slightly negative.
    ERR_SET_TIME_ZERO();
    const float elapsed = ERR_ELAPSED_SECONDS();
    // Small (the reference is single precision: a few milliseconds either
    // way), unless midnight passed in between.
    EXPECT_TRUE((elapsed > -0.02f && elapsed < 60.0f) || elapsed < -86000.0f) << elapsed;
    // The reset drops the time zero, so the count is from midnight again and cannot be much
    // smaller than the first reading.
    err_reset();
    EXPECT_GE(ERR_ELAPSED_SECONDS(), since_midnight - 1.0f);
}

// ---- Debug level -----------------------------------------------------------------

TEST_F(ErrTest, DebugLevelValues) {
    struct Row {
        const char* name;
        const char* value;  // nullptr: unset
        int level;          // DBG_LEVEL
        int plain;          // dbg_level
    };
    // DBG_LEVEL accepts only digits with blanks around them and treats anything else as 0.
    // dbg_level takes the leading number and ignores the rest, so "3a" gives 0 in one and 3 in the
    // other, and "-1" gives 0 and -1.
    const std::vector<Row> rows = {
        {"TEKO$DBGLEVEL", "3", 3, 3},
        {"TEKO$DBGLEVEL", "-1", 0, -1},
        {"TEKO$DBGLEVEL", "3a", 0, 3},
        {"TEKO$DBGLEVEL", "  4  ", 4, 4},
        {"TEKO$DBGLEVEL", "+2", 0, 2},
        {"TEKO$DBGLEVEL", "3 4", 0, 3},
        {"TEKO$DBGLEVEL", "", 0, 0},
        {"TEKO$DBGLEVEL", nullptr, 0, 0},
        {"TEKO_DBGLEVEL", "5", 5, 5},  // the "_" form stands for the "$" form
    };
    for (const auto& r : rows) {
        env.unset("TEKO$DBGLEVEL");
        env.unset("TEKO_DBGLEVEL");
        if (r.value) env.set(r.name, r.value);
        // Both levels are kept after the first read, so without this reset every row would see the
        // value of the first.
        err_reset();
        EXPECT_EQ(DBG_LEVEL(), r.level) << r.name << "=" << (r.value ? r.value : "(unset)");
        EXPECT_EQ(dbg_level(), r.plain) << r.name << "=" << (r.value ? r.value : "(unset)");
    }
}

TEST_F(ErrTest, DebugLevelIsReadOnceAndKept) {
    env.set("TEKO$DBGLEVEL", "2");
    // Before the first read, setting a level returns -1 and has no effect: neither 7 nor 8
    // survives the DBG_LEVEL call below.
    EXPECT_EQ(DBG_SET_LEVEL(7), -1);  // not read yet
    EXPECT_EQ(DBG_SET_LEVEL(8), -1);
    EXPECT_EQ(DBG_LEVEL(), 2);         // the first call still reads the name
    env.set("TEKO$DBGLEVEL", "6");
    EXPECT_EQ(DBG_LEVEL(), 2);         // read once
    // After the first read the call returns the level it replaces, so a caller can raise the level
    // for a while and put the old one back, as the next lines do.
    EXPECT_EQ(DBG_SET_LEVEL(0), 2);
    EXPECT_EQ(DBG_LEVEL(), 0);
    EXPECT_EQ(DBG_SET_LEVEL(2), 0);
    EXPECT_EQ(DBG_LEVEL(), 2);
    // dbg_level is independent of DBG_SET_LEVEL and also read once.
    DBG_SET_LEVEL(9);
    // This is the first dbg_level call since the reset, so it reads the variable as it stands now,
    // 6, and sees neither the 2 that DBG_LEVEL kept nor the 9 just set.
    EXPECT_EQ(dbg_level(), 6);
    env.set("TEKO$DBGLEVEL", "1");
    EXPECT_EQ(dbg_level(), 6);
}

TEST_F(ErrTest, DebugLevelFirstReadFromManyThreads) {
    // The variable is set before a thread starts, because changing the environment while other
    // threads read it is not safe.
    env.set("TEKO$DBGLEVEL", "4");
    std::vector<std::thread> threads;
    // The fixture left the level unread, so the eight threads race for the first read. A thread
    // that saw the level before it was stored would get something other than 4 and be counted
    // here.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i) {
                if (DBG_LEVEL() != 4) ++wrong;
                if (dbg_level() != 4) ++wrong;
            }
        });
    // All threads must have ended before the count is final, and a thread still joinable when its
    // object is destroyed would end the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---- Language ---------------------------------------------------------------------

TEST_F(ErrTest, Language) {
    // An unset, empty or blank variable falls back to ENGLISH, while a value that is given keeps
    // its letter case.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {nullptr, "ENGLISH"}, {"", "ENGLISH"}, {"   ", "ENGLISH"}, {"GERMAN", "GERMAN"}, {"english", "english"}};
    for (const auto& [value, expected] : rows) {
        // The "_" spelling is cleared in each round, since a value inherited there could stand in
        // for the "$" form and hide the fallback.
        env.unset("TEKO_LANGUAGE");
        if (value) {
            env.set("TEKO$LANGUAGE", value);
        } else {
            env.unset("TEKO$LANGUAGE");
        }
        FixedText<12> name("#");
        ENV_LANGUAGE(name.span());
        EXPECT_EQ(name.view(), pad(expected, 12)) << (value ? value : "(unset)");
    }
}

}  // namespace
}  // namespace drav
