// The console writers, the ANSI interpretation, the VT100 writers and the
// standard-input reader.
#include "ui/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "support/test_env.h"
#include "ui/keys.h"
#include "ui/test_host.h"

namespace drav {
namespace {

using testing::ConsoleCapture;

// The console keeps its kind, colours and input state globally, so a reset on both sides keeps one
// test from affecting the next.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { console_state_reset(); }
    void TearDown() override { console_state_reset(); }

    // Standard input served from chunks: each read takes the next chunk
    // (cut to the buffer); after the last one reads give end of file.
    void serve(std::deque<std::string> chunks, long at_end = 0) {
        // The reader captures this, so it must not be called once the test object is gone.
        chunks_ = std::move(chunks);
        con_set_reader([this, at_end](std::span<char> buffer) -> long {
            // Counts end-of-file and failed reads too, which is how the tests show that reading
            // has stopped.
            ++reads;
            // 0 stands for end of file; a test passes -1 to play a failed read.
            if (chunks_.empty()) return at_end;
            std::string& c = chunks_.front();
            const std::size_t n = std::min(c.size(), buffer.size());
            std::copy_n(c.begin(), n, buffer.begin());
            // What did not fit the buffer stays in front for the next read. An empty chunk would
            // return 0 and so look like end of file.
            c.erase(0, n);
            if (c.empty()) chunks_.pop_front();
            return static_cast<long>(n);
        });
    }

    // The line CON_READ_LINE gives in a field of `field` characters.
    std::pair<std::int32_t, std::string> read_line(std::size_t field = 80) {
        // The filler shows which characters were written. The limit is one less than the field, so
        // with 80 the last '#' must survive.
        std::string text(field, '#');
        const std::int32_t kind = CON_READ_LINE(text, static_cast<std::int32_t>(field) - 1, 0);
        return {kind, text};
    }

    int reads = 0;
    ConsoleCapture out;

private:
    std::deque<std::string> chunks_;
};

// ---- ANSI interpretation ------------------------------------------------------------

struct AnsiCase {
    const char* name;
    std::string text;
    std::string on_terminal;  // what the terminal receives
    std::string on_file;      // what the file receives
    // Red and blue swap bits between the escape codes and this number: red is 1 in code 31 but 4
    // here, and a foreground set by code gets 8 added for brightness, giving 12. Blue as
    // background 44 becomes 1.
    int foreground;           // the attribute afterwards on a terminal
    int background;
};

class Ansi : public ConsoleTest, public ::testing::WithParamInterface<AnsiCase> {};

// The same text goes through both kinds of output. Colour codes set the attribute on a terminal;
// in a file they are taken out and the colours stay at 7 on 0.
TEST_P(Ansi, OnATerminalAndInAFile) {
    const AnsiCase& c = GetParam();
    con_set_kind(ConsoleKind::terminal);
    CON_WRITE_TEXT(c.text);
    EXPECT_EQ(out.text(), c.on_terminal);
    EXPECT_EQ(console_state().foreground, c.foreground);
    EXPECT_EQ(console_state().background, c.background);

    // The first half may have changed the colours, which would spoil the check for 7 and 0 below.
    console_state_reset();
    out.clear();
    con_set_kind(ConsoleKind::file);
    CON_WRITE_TEXT(c.text);
    EXPECT_EQ(out.text(), c.on_file);
    EXPECT_EQ(console_state().foreground, 7);
    EXPECT_EQ(console_state().background, 0);
}

// Sequences that are not interpreted, such as one cut short or one with eleven parameters, pass
// unchanged to both kinds. The NUL row gives its length, 5, because a plain literal would already
// end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    ConWriteText, Ansi,
    ::testing::Values(
        AnsiCase{"PlainText", "hello", "hello", "hello", 7, 0},
        AnsiCase{"TrailingBlanksDropped", "ab   ", "ab", "ab", 7, 0},
        AnsiCase{"EndsAtNul", std::string("ab\0cd", 5), "ab", "ab", 7, 0},
        AnsiCase{"RedForegroundIsBright", "a\x1b[31mb", "a\x1b[91;40mb", "ab", 12, 0},
        AnsiCase{"ResetShort", "\x1b[m", "\x1b[97;40m", "", 15, 0},
        AnsiCase{"ResetZero", "\x1b[0mx", "\x1b[97;40mx", "x", 15, 0},
        AnsiCase{"TwoColouredWords", "\x1b[32mok\x1b[0m done", "\x1b[92;40mok\x1b[97;40m done",
                 "ok done", 15, 0},
        AnsiCase{"ForegroundAndBackground", "\x1b[44;33m", "\x1b[93;44m", "", 14, 1},
        AnsiCase{"OtherRenditionKeepsColours", "\x1b[1m", "\x1b[37;40m", "", 7, 0},
        AnsiCase{"CursorRightUnchanged", "x\x1b[5Cy", "x\x1b[5Cy", "x\x1b[5Cy", 7, 0},
        AnsiCase{"ClearScreen", "\x1b[2Jhi", "\x1b[2J\x1b[Hhi", "hi", 7, 0},
        AnsiCase{"CursorPosition", "\x1b[10;5Hz", "\x1b[10;5Hz", "z", 7, 0},
        AnsiCase{"CursorPositionF", "\x1b[3;4f", "\x1b[3;4H", "", 7, 0},
        AnsiCase{"EraseLineTaken", "\x1b[Kz", "z", "z", 7, 0},
        AnsiCase{"NotABracket", "\x1b(Bq", "\x1b(Bq", "\x1b(Bq", 7, 0},
        AnsiCase{"NoFinalCharacter", "a\x1b[12", "a\x1b[12", "a\x1b[12", 7, 0},
        AnsiCase{"ElevenParameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11m",
                 "\x1b[1;2;3;4;5;6;7;8;9;10;11m", "\x1b[1;2;3;4;5;6;7;8;9;10;11m", 7, 0},
        AnsiCase{"SaveCursorUnchanged", "\x1b" "7", "\x1b" "7", "\x1b" "7", 7, 0}),
    [](const ::testing::TestParamInfo<AnsiCase>& info) { return info.param.name; });

TEST_F(ConsoleTest, SetColoursKeepsWhatIsNegative) {
    con_set_kind(ConsoleKind::terminal);
    CON_SET_COLORS(9, 2);
    // -1 keeps foreground 9, written as 94, while background 4 is written as 41; the full pair is
    // sent again although only one half changed.
    CON_SET_COLORS(-1, 4);
    EXPECT_EQ(console_state().foreground, 9);
    EXPECT_EQ(console_state().background, 4);
    EXPECT_EQ(out.text(), "\x1b[94;42m\x1b[94;41m");
}

// The plus itself is not written and suppresses the carriage return; the second text gets one in
// front and keeps its leading blank.
TEST_F(ConsoleTest, WriteBeginsALineUnlessThePlusContinuesIt) {
    CON_WRITE("+more");
    CON_WRITE(" DRAV>");
    CON_NEW_LINE();
    CON_BEGIN_LINE();
    EXPECT_EQ(out.text(), "more\r DRAV>\r\n\r");
}

TEST_F(ConsoleTest, WriteStdoutWritesCountBytes) {
    EXPECT_EQ(con_write_stdout("abcdef", 3), 0);
    EXPECT_EQ(con_write_stdout("xyz", 0), 0);
    // A count beyond the text is cut to its length: 9 asked for, 3 bytes written.
    EXPECT_EQ(con_write_stdout("xyz", 9), 0);
    EXPECT_EQ(out.text(), "abcxyz");
}

// ---- VT100 writers ---------------------------------------------------------------------

TEST_F(ConsoleTest, Vt100Writers) {
    // Numbers in the padded sequences are held to 0 to 999 and take three digits, so 1234 gives
    // 999 and -3 gives 000; window operation 12 is held to 9. Positions, colours and erasing the
    // screen are left out of a file.
    const struct {
        std::function<void()> write;
        std::string on_file;
        std::string on_terminal;
    } cases[] = {
        {[] { CON_CURSOR_RIGHT(5); }, "\x1b[005C", "\x1b[005C"},
        {[] { CON_CURSOR_LEFT(12); }, "\x1b[012D", "\x1b[012D"},
        {[] { CON_CURSOR_RIGHT(1234); }, "\x1b[999C", "\x1b[999C"},
        {[] { CON_CURSOR_LEFT(-3); }, "\x1b[000D", "\x1b[000D"},
        {[] { CON_CURSOR_TO(3, 40); }, "", "\x1b[3;40H"},
        {[] { CON_SAVE_CURSOR(); }, "\x1b" "7", "\x1b" "7"},
        {[] { CON_RESTORE_CURSOR(); }, "\x1b" "8", "\x1b" "8"},
        {[] { CON_SET_RENDITION(7); }, "", "\x1b[37;40m"},
        {[] { CON_NORMAL(); }, "", "\x1b[97;40m"},
        {[] { CON_BOLD(); }, "", "\x1b[37;40m"},
        {[] { CON_ERASE_TO_EOL(); }, "", ""},
        {[] { CON_ERASE_SCREEN(2); }, "", "\x1b[2J\x1b[H"},
        {[] { CON_WINDOW_OP(8); }, "\x1b[8t", "\x1b[8t"},
        {[] { CON_WINDOW_OP(12); }, "\x1b[9t", "\x1b[9t"},
        {[] { CON_SCROLL_REGION(1, 24); }, "\x1b[001;024r", "\x1b[001;024r"},
        {[] { CON_PRIVATE_LT(5); }, "\x1b[<005m", "\x1b[<005m"},
        {[] { CON_PRIVATE_EQ(6); }, "\x1b[=006m", "\x1b[=006m"},
        {[] { CON_PRIVATE_GT(7); }, "\x1b[>007m", "\x1b[>007m"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Rows must not see each other's colours: CON_NORMAL leaves 97;40 behind, while CON_BOLD
        // after it expects 37;40.
        console_state_reset();
        con_set_kind(ConsoleKind::file);
        out.clear();
        cases[i].write();
        EXPECT_EQ(out.text(), cases[i].on_file);
        console_state_reset();
        con_set_kind(ConsoleKind::terminal);
        out.clear();
        cases[i].write();
        EXPECT_EQ(out.text(), cases[i].on_terminal);
    }
}

// ---- Standard input ---------------------------------------------------------------------

TEST_F(ConsoleTest, LineEndsBecomeBlanks) {
    serve({"abc\r\n"});
    auto [kind, text] = read_line();
    EXPECT_EQ(kind, -2);
    // Three letters, 76 blanks that include the line end, and the '#' beyond the limit make up the
    // 80.
    EXPECT_EQ(text, "abc" + std::string(76, ' ') + "#");

    serve({"ab\r\n"});
    std::string field(10, '#');
    int count = -1;
    EXPECT_EQ(con_read_stdin(field, 8, count), 0);
    // The count includes the blanks that stand for CR and LF: 2 + 2.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(field, "ab      ##");
}

TEST_F(ConsoleTest, SeveralLinesInOneReadStaySeveralLines) {
    // The first read brings two lines and the start of a third, so the rest has to be kept between
    // calls and joined with the next chunk.
    serve({"one\ntwo\r\nthr", "ee\n"});
    EXPECT_EQ(text_trim(read_line().second.substr(0, 79)), "one");
    EXPECT_EQ(text_trim(read_line().second.substr(0, 79)), "two");
    EXPECT_EQ(text_trim(read_line().second.substr(0, 79)), "three");
    // The third line was complete with its line feed, so end of file has not been met yet.
    EXPECT_FALSE(con_stdin_at_end());
}

TEST_F(ConsoleTest, EndOfInputStopsReadingForGood) {
    serve({"last"});
    // A last line without a line feed is still handed out; the end shows in the next call.
    EXPECT_EQ(text_trim(read_line().second.substr(0, 79)), "last");
    EXPECT_TRUE(con_stdin_at_end());
    const int reads_at_end = reads;
    for (int i = 0; i < 3; ++i) {
        auto [kind, text] = read_line();
        EXPECT_EQ(kind, -1);
        // At the end the field is left untouched, not blanked.
        EXPECT_EQ(text, std::string(80, '#'));
    }
    EXPECT_EQ(reads, reads_at_end);
    StatusCode status = 0;
    std::string field(8, '#');
    CON_READ_STDIN(field, status);
    EXPECT_EQ(status, -1);
}

TEST_F(ConsoleTest, AFailedReadEndsTheInput) {
    serve({}, -1);
    EXPECT_EQ(read_line().first, -1);
    EXPECT_TRUE(con_stdin_at_end());
    EXPECT_EQ(read_line().first, -1);
    // The second call answers from the remembered end without reading again.
    EXPECT_EQ(reads, 1);
}

// A line that does not fit its field (nor the 511 characters a line holds)
// is refused whole with a message, never handed out cut; the next line reads.
TEST_F(ConsoleTest, LinesThatDoNotFitAreRefusedWhole) {
    const struct {
        int limit;
        std::size_t length;
        bool taken;
    } cases[] = {
        {80, 79, true},   {80, 80, true},   {80, 81, false},  {80, 200, false},
        {1000, 511, true}, {1000, 512, false}, {1000, 700, false}, {1000, 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.length));
        console_state_reset();
        out.clear();
        // The two blanks and the line end do not count towards the length: with a limit of 80, 80
        // letters and these four characters are still taken.
        serve({std::string(c.length, 'x') + "  \r\nnext\n"});
        // One character more than the limit, to show that neither a taken nor a refused line
        // writes past it.
        std::string field(static_cast<std::size_t>(c.limit) + 1, '#');
        int count = -1;
        const int result = con_read_stdin(field, c.limit, count);
        const std::string blank_field = std::string(static_cast<std::size_t>(c.limit), ' ') + "#";
        if (c.taken) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(field.substr(0, c.length), std::string(c.length, 'x'));
            EXPECT_EQ(out.text(), "");
        } else {
            EXPECT_EQ(result, kConLineRefused);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(field, blank_field);
            // The message names the smaller of the two limits: 80 for a limit of 80, 511 for a
            // limit of 1000.
            const int fits = std::min(c.limit, 511);
            EXPECT_NE(out.text().find("Input line longer than " + std::to_string(fits) +
                                    " characters refused."),
                      std::string::npos);
        }
        // The refused line has to be skipped up to its line feed, even at 5000 characters, or its
        // rest would be read here as a line.
        EXPECT_EQ(text_trim(read_line().second.substr(0, 79)), "next");
    }
    // CON_READ_LINE gives the refusal too.
    serve({std::string(100, 'y') + "\n"});
    EXPECT_EQ(read_line().first, kConLineRefused);
}

TEST_F(ConsoleTest, ReadLineFillsOnlyTheFirstNCharacters) {
    serve({"abc\n"});
    std::string field(10, '#');
    // Three letters fill the limit of 3 exactly, and the line feed behind them needs no room.
    // CON_READ_STDIN below uses the whole field and pads it with blanks.
    EXPECT_EQ(CON_READ_LINE(field, 3, 0), -2);
    EXPECT_EQ(field, "abc#######");
    StatusCode status = -1;
    serve({"xy\n"});
    CON_READ_STDIN(field, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(field, "xy        ");
}

// ---- Keys -------------------------------------------------------------------------------------

class ConsoleKeys : public ConsoleTest {
protected:
    // Feeds the keys and runs the clock that the waits below go by.
    ScopedTestHost env;
};

TEST_F(ConsoleKeys, PushedBackKeyComesFirst) {
    // There is room for one key: the second push is refused with -1 and 65 stays in place, ahead
    // of keys already queued in the host.
    EXPECT_EQ(CON_UNREAD_KEY(65), 0);
    EXPECT_EQ(CON_UNREAD_KEY(66), -1);
    env.host.type("q");
    EXPECT_EQ(CON_WAIT_KEY(), 65);
    EXPECT_EQ(CON_WAIT_KEY(), 'q');
    env.host.key(kVkEscape, 27, 300);
    EXPECT_EQ(CON_WAIT_KEY(), 27);
}

TEST_F(ConsoleKeys, QueryCursorReadsTheReply) {
    // The reply is queued before the question is asked, since nothing here answers it. The "zz" in
    // front must not keep the reply from being found.
    env.host.type("zz\x1b[24;80R", 50);
    std::int32_t row = 0, column = 0;
    CON_QUERY_CURSOR(row, column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 80);
    EXPECT_EQ(out.text(), "\x1b[6n");
}

TEST_F(ConsoleKeys, QueryCursorWithoutAReplyGivesOneOneAfterFiveSeconds) {
    const std::int64_t t0 = env.clock.steady_us();
    std::int32_t row = 0, column = 0;
    CON_QUERY_CURSOR(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    // Microseconds are turned into milliseconds, with 5 ms allowed either way.
    EXPECT_NEAR((env.clock.steady_us() - t0) / 1000, 5000, 5);
}

// A row of 19 digits is more than the reply may hold, so the result is the same 1 and 1 as with no
// reply.
TEST_F(ConsoleKeys, QueryCursorKeepsLongRepliesInItsField) {
    env.host.type("\x1b[1234567890123456789;5R");
    std::int32_t row = 0, column = 0;
    CON_QUERY_CURSOR(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
}

// Saves the cursor, moves it to 999;999, asks where it ended up and restores it; the position
// reported is the size.
TEST_F(ConsoleKeys, ScreenSizeIsTheFarthestCursorPosition) {
    // Needed because cursor positioning is left out of a file, and the move to the far corner
    // would be missing.
    con_set_kind(ConsoleKind::terminal);
    env.host.type("\x1b[50;132R");
    std::int32_t rows = 0, columns = 0;
    CON_SCREEN_SIZE(rows, columns);
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(columns, 132);
    EXPECT_EQ(out.text(), "\x1b" "7\x1b[999;999H\x1b[6n\x1b" "8");
}

}  // namespace
}  // namespace drav
