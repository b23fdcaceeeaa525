// Texts as the screen shows them, read back from the cells drawn: UTF-8
// characters as their glyphs or one mark each, the rest escaped as on the
// standard error; questions too long for the message line on two rows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "operator_fixture.h"
#include "support/str.h"
#include "ui/errtext.h"

namespace drav {
namespace {

using testing_support::OperatorTest;

// Every text routine draws a text as these cells (glyph codes, one a cell)
// and writes it on the standard error as that line.
TEST_F(OperatorTest, TextsShowAsTypedOrEscapedAlikeOnScreenAndStandardError) {
    const struct {
        const char* name;
        std::string text;
        std::string cells;   // what the screen shows, a glyph code a cell
        std::string stderr;  // the line on the standard error
    } cases[] = {
        {"plain", "LOAD a_1_001.mfrm", "LOAD a_1_001.mfrm", "LOAD a_1_001.mfrm"},
        {"Latin-1 letter", "M\xC3\xBCller.mfrm", "M\xFCller.mfrm", "M\xC3\xBCller.mfrm"},
        {"degree sign", "25 \xC2\xB0" "C", "25 \xB0" "C", "25 \xC2\xB0" "C"},
        {"euro and dash of the ANSI set", "\xE2\x82\xAC 5 \xE2\x80\x94 6", "\x80 5 \x97 6",
         "\xE2\x82\xAC 5 \xE2\x80\x94 6"},
        // A letter without a glyph is one mark, however many bytes it takes.
        {"no glyph", "\xD0\x96-1", "\x7F-1", "\xD0\x96-1"},
        {"above the 16-bit range", "a\xF0\x9F\x98\x80" "b", "a\x7F" "b", "a\xF0\x9F\x98\x80" "b"},
        {"Cyrillic name", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1_001.mfrm",
         "\x7F\x7F\x7F\x7F\x7F_1_001.mfrm", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0_1_001.mfrm"},
        {"no part of a UTF-8 character", "a\xFF" "b\xC3", "a\\xFFb\\xC3", "a\\xFFb\\xC3"},
        {"escape sequence", "a\x1B[2Jb", "a\\x1B[2Jb", "a\\x1B[2Jb"},
        {"line breaks", "reading\n\r/dev/zero\r\nnext\nlast", "reading /dev/zero next last",
         "reading /dev/zero next last"},
        {"NUL and tab", std::string("a\0b\tc", 5), "a b\\x09c", "a b\\x09c"},
    };
    StatusCode status = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v_text_cells(c.text), c.cells);
        WIN_SELECT(kWinMessageLine, status);
        V_SET_COLOR(V_COLOR_WINFG());
        V_SET_BACKGROUND(V_COLOR_WINBG());
        V_CLEAR(0, 0, 9999, 9999);
        V_TEXT(0, 0, c.text, -1, 1);
        EXPECT_EQ(area_text(kWinMessageLine), c.cells);
        std::int32_t w = 0, h = 0, d = 0;
        V_TEXT_EXTENT(c.text, w, h, d);
        EXPECT_EQ(w, static_cast<std::int32_t>(c.cells.size()) * display_device().fonts[0].width);
        ::testing::internal::CaptureStderr();
        ui_note_line(c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr + "\n");
        // Shown twice, a text stays as it was shown once.
        EXPECT_EQ(str_one_line(str_one_line(c.text)), str_one_line(c.text));
    }
}

// A question that does not fit the message line takes the command line
// above it as its first row, and gives that row back afterwards: the whole
// question shows, broken at its own line break where that fits, and only
// paths too long for both rows give up their middle.
TEST_F(OperatorTest, LongQuestionsTakeTwoRows) {
    set_command_mode(true);
    timeout_s = 2.0F;
    const std::string config = "/home/op/frames/2026/Dec/unknown0/drav._sc";
    const std::string project =
        "/home/scientist/instrument/frames/2026/Dec/polymer_samples_of_the_long_morning_run/poly13/drav._sc";
    const std::string flat =
        "/home/scientist/" + std::string(60, 'x') + "/instrument/frames/2026/Dec/poly13/drav._sc";
    const std::string deep = "/data/frames/" + std::string(150, 'd') + "/carol0";
    const std::string limit = "Tube power limit reached at 60 kV: the generator stays at its last settings.";
    const struct {
        const char* name;
        std::string question;
        std::string first;   // the command line during the question
        std::string second;  // the message line
    } cases[] = {
        {"fits one row", "Save the current configuration before changing projects?", "DRAV>ECHO typed",
         "Save the current configuration before changing projects? (Y/N)  YES in 2 s"},
        {"own line break", limit + "\nGo on with the scan?", limit,
         "Go on with the scan? (Y or ENTER=YES; N or ESC=NO)  YES in 2 s"},
        {"broken at a blank",
         "Working directory already contains a configuration file: " + config + "\nOpen it as the project?",
         "Working directory already contains a configuration file:",
         config + " Open it as the project? (Y/N)  YES in 2 s"},
        {"a long path broken after a separator", "poly13 is already a project (" + project + "). Replace it?",
         "poly13 is already a project (/home/scientist/instrument/frames/2026/Dec/",
         "polymer_samples_of_the_long_morning_run/poly13/drav._sc). Replace it? (Y/N)  YES in 2 s"},
        // No separator near the end of the first row: the path gives up its
        // middle until it breaks.
        {"a path without room to break", "poly13 is already a project (" + flat + "). Replace it?",
         "poly13 is already a project (/home/scientist/" + std::string(30, 'x') + "..." + std::string(12, 'x') + "/",
         "instrument/frames/2026/Dec/poly13/drav._sc). Replace it? (Y/N)  YES in 2 s"},
        {"a path too long for both rows", deep + " does not exist. Create it?",
         "/data/frames/" + std::string(31, 'd') + "..." + std::string(43, 'd') + "/",
         "carol0 does not exist. Create it? (Y/N)  YES in 2 s"},
    };
    StatusCode status = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WIN_SELECT(kWinCommandLine, status);
        V_CLEAR(0, 0, 9999, 9999);
        V_TEXT(0, 0, "DRAV>ECHO typed", -1, 1);
        std::pair<std::string, std::string> shown;
        host.schedule(100, [&] { shown = {area_text(kWinCommandLine), area_text(kWinMessageLine)}; });
        StatusCode answer = -7;
        MSG_ASK_YES_NO(c.question, answer);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(shown.first, c.first);
        EXPECT_EQ(shown.second, c.second);
        // The command line as it was.
        EXPECT_EQ(area_text(kWinCommandLine), "DRAV>ECHO typed");
    }
}

}  // namespace
}  // namespace drav
