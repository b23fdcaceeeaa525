// Line readers.
#include "support/rdf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "os/oserror.h"
#include "support/err.h"
#include "support/test_env.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing::EnvGuard;
using testing::TempDir;

// Drives the RDF line channels on small files and checks the status, the channel number and the
// exact characters left in the caller's field. open_with puts text into a new file and opens it;
// read fills the field with '#' and makes one call, so a character the reader did not store stays
// visible. Channels and the debug level outlast a single test, so both are reset before and after
// each one. Statuses start at -99, so a call that stores none cannot pass for a success.
class RdfTest : public ::testing::Test {
protected:
    // The quiet close in ChannelsThatAreNotOpen counts on debug level 0, so both spellings of the
    // variable are cleared, whatever the shell has set.
    void SetUp() override {
        rdf_reset();
        env.unset("TEKO$DBGLEVEL");
        env.unset("TEKO_DBGLEVEL");
        err_reset();
    }
    // Runs before the members are destroyed, so the channels are reset while dir still exists.
    void TearDown() override {
        rdf_reset();
        err_reset();
    }

    // A file of its own for each channel.
    RdfChannel open_with(const std::string& content) {
        const std::string name = "f" + std::to_string(++files) + ".txt";
        dir.write(name, content);
        StatusCode s = -99;
        FixedText<80> message;
        const RdfChannel ch = RDF_OPEN(dir / name, "", message.span(), s);
        // ASSERT_ macros need a void function, so a failed open is only recorded here and the
        // channel is returned all the same.
        EXPECT_EQ(s, 0);
        EXPECT_NE(ch, 0);
        return ch;
    }
    // Read one line into a field of `width` that holds '#' before the call.
    StatusCode read(RdfChannel ch, std::string& line, int width = 80, int limit = -1) {
        line.assign(static_cast<std::size_t>(width), '#');
        StatusCode s = -99;
        // A negative limit stands for the whole width; any other is passed on as given, even one
        // beyond the field.
        RDF_READ_LINE(ch, std::span<char>(line), limit < 0 ? width : limit, s);
        return s;
    }

    EnvGuard env;
    TempDir dir;
    int files = 0;
};

// The field expected after a complete line: the text, then blanks. s must not be longer than
// width, as the unsigned difference would wrap to a huge count.
std::string padded(const std::string& s, std::size_t width = 80) {
    return s + std::string(width - s.size(), ' ');
}

// Status -1 can come with data: def arrives together with it, so a caller that drops the field at
// the first -1 loses an unterminated last line.
TEST_F(RdfTest, LastLineWithoutLineFeed) {
    const RdfChannel ch = open_with("abc\r\ndef");
    std::string line;
    EXPECT_EQ(read(ch, line), 0);
    EXPECT_EQ(line, padded("abc"));
    EXPECT_EQ(read(ch, line), -1);
    EXPECT_EQ(line, "def" + std::string(77, '#'));  // the rest is left as it was
    EXPECT_EQ(read(ch, line), -1);
    EXPECT_EQ(line, std::string(80, '#'));
    EXPECT_EQ(read(ch, line), -1);
}

// Carriage returns vanish wherever they stand, while tabs and NUL bytes are kept: the third line
// comes out as the six characters a, b, tab, c, NUL, d.
TEST_F(RdfTest, LineEndingsAndEmptyLines) {
    static constexpr char kText[] = "one\n\na\rb\tc\0d\r\n\r\nlast\n";
    // The length is given because the text holds a NUL that would end a plain conversion; the - 1
    // drops the literal's own terminator.
    const RdfChannel ch = open_with(std::string(kText, sizeof kText - 1));
    const std::vector<std::string> expected = {"one", "", std::string("ab\tc\0d", 6), "", "last"};
    std::string line;
    for (const auto& e : expected) {
        SCOPED_TRACE(e);
        EXPECT_EQ(read(ch, line), 0);
        EXPECT_EQ(line, padded(e));
    }
    // A file that ends with a line feed gives one more call, storing nothing.
    EXPECT_EQ(read(ch, line), -1);
    EXPECT_EQ(line, std::string(80, '#'));
}

// One call uses up one whole line, however little fits: 256 of the 300 x are kept and the next
// call starts at "next".
TEST_F(RdfTest, LongLinesAreCutAndTheRestConsumed) {
    const std::string long_line(300, 'x');
    const std::string huge(2500, 'y');  // across several buffer fills
    const RdfChannel ch = open_with(long_line + "\nnext\n" + huge + "\nend\n");
    std::string line;
    EXPECT_EQ(read(ch, line, 256), 0);
    EXPECT_EQ(line, std::string(256, 'x'));
    EXPECT_EQ(read(ch, line, 256), 0);
    EXPECT_EQ(line, padded("next", 256));
    EXPECT_EQ(read(ch, line, 3000), 0);
    EXPECT_EQ(line, padded(huge, 3000));
    EXPECT_EQ(read(ch, line, 80), 0);
    EXPECT_EQ(line, padded("end"));
}

// The blanks run to the end of the field, not just to the limit: with width 10 and limit 4, "ab"
// is followed by eight blanks.
TEST_F(RdfTest, LimitBelowTheFieldLeavesTheTailAlone) {
    const RdfChannel ch = open_with("abcdef\nab\n");
    std::string line;
    EXPECT_EQ(read(ch, line, 10, 4), 0);
    EXPECT_EQ(line, "abcd######");  // the line reached the limit: nothing blanked
    EXPECT_EQ(read(ch, line, 10, 4), 0);
    EXPECT_EQ(line, "ab        ");
    // A limit beyond the field is cut to it.
    const RdfChannel again = open_with("abcdefghijkl\n");
    EXPECT_EQ(read(again, line, 5, 100), 0);
    EXPECT_EQ(line, "abcde");
}

// A line of more than 2^31 characters (a sparse file: "abc", NUL bytes, then
// the line end) is cut like any other; counting its characters must not run
// past the largest int.
TEST_F(RdfTest, LineLongerThanTheLargestIntIsCut) {
    const std::string name = dir / "huge.txt";
    dir.write("huge.txt", "abc");
    std::error_code ec;
    std::filesystem::resize_file(name, (std::uintmax_t{1} << 31) + 8, ec);
    ASSERT_FALSE(ec) << ec.message();
    {
        // Append mode writes behind the new length, so the first line has 2^31 + 8 characters, 9
        // more than the largest int.
        std::FILE* f = std::fopen(name.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("\nnext\n", f);
        ASSERT_EQ(std::fclose(f), 0);
    }
    StatusCode s = -99;
    FixedText<80> message;
    const RdfChannel ch = RDF_OPEN(name, "", message.span(), s);
    ASSERT_EQ(s, 0);
    std::string line;
    EXPECT_EQ(read(ch, line), 0);
    // NUL bytes are line content, so the field is full and gets no blanks.
    EXPECT_EQ(line, "abc" + std::string(77, '\0'));
    EXPECT_EQ(read(ch, line), 0);
    EXPECT_EQ(line, padded("next"));
    std::filesystem::remove(name, ec);
}

TEST_F(RdfTest, RewindAfterTheEnd) {
    const RdfChannel ch = open_with("first\nsecond");
    std::string line;
    while (read(ch, line) == 0) {
    }
    StatusCode s = -99;
    // The loop has run into the end of the file. Rewinding must clear that state too, or the next
    // read would give -1 again.
    RDF_REWIND(ch, s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(read(ch, line), 0);
    EXPECT_EQ(line, padded("first"));
}

TEST_F(RdfTest, TwentyChannelsAtMost) {
    dir.write("f.txt", "x\n");
    std::vector<RdfChannel> open;
    StatusCode s = -99;
    FixedText<40> message;
    for (int i = 0; i < kRdfMaxChannels; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        dir.write(name, "x\n");
        open.push_back(RDF_OPEN(dir / name, "", message.span(), s));
        ASSERT_EQ(s, 0);
        ASSERT_NE(open.back(), 0);
    }
    // With every slot taken, an open gives channel 0 and status -4, and the message holds text
    // instead of the file spec.
    EXPECT_EQ(RDF_OPEN(dir / "f.txt", "", message.span(), s), 0);
    EXPECT_EQ(s, -4);
    EXPECT_EQ(message.str(), "Too many open RDF channels");

    RDF_CLOSE(open[7], s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(RDF_IS_OPEN(open[7]), 0);
    const RdfChannel ch = RDF_OPEN(dir / "f.txt", "", message.span(), s);
    EXPECT_EQ(s, 0);
    EXPECT_NE(ch, 0);
    EXPECT_EQ(message.str(), dir / "f.txt");
    // The new channel has a number of its own: the closed one stays closed.
    EXPECT_NE(ch, open[7]);
    EXPECT_EQ(RDF_IS_OPEN(open[7]), 0);
    EXPECT_EQ(RDF_IS_OPEN(ch), 1);
}

TEST_F(RdfTest, FailedOpenKeepsTheSpecInTheMessage) {
    StatusCode s = -99;
    FixedText<80> message("old text");
    EXPECT_EQ(RDF_OPEN(dir / "missing.txt", "", message.span(), s), 0);
    EXPECT_EQ(s, kWinFileNotFound);
    EXPECT_EQ(message.str(), dir / "missing.txt");
    // No slot stays taken by the failure.
    for (int i = 0; i < kRdfMaxChannels; ++i) {
        const std::string name = "g" + std::to_string(i);
        dir.write(name, "");
        EXPECT_NE(RDF_OPEN(dir / name, "", message.span(), s), 0);
    }
}

// Rewinding or reading a channel that is not open gives -2 and leaves the field alone; closing one
// gives 0, so a second close is no error.
TEST_F(RdfTest, ChannelsThatAreNotOpen) {
    EXPECT_EQ(RDF_IS_OPEN(0), 0);
    EXPECT_EQ(RDF_IS_OPEN(12345), 0);
    StatusCode s = -99;
    RDF_REWIND(0, s);
    EXPECT_EQ(s, -2);
    std::string line(10, '#');
    RDF_READ_LINE(777, std::span<char>(line), 10, s);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(line, std::string(10, '#'));

    const RdfChannel ch = open_with("x\n");
    RDF_CLOSE(ch, s);
    EXPECT_EQ(s, 0);
    {
        ConsoleCapture console;
        RDF_CLOSE(ch, s);  // debug level 0: quiet
        EXPECT_EQ(s, 0);
        EXPECT_EQ(console.text(), "");
        DBG_LEVEL();
        // At level 1 such a close is reported on the console, yet the status stays 0.
        DBG_SET_LEVEL(1);
        RDF_CLOSE(0, s);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(console.text(), "\rAttempt to close unopened RDF 0\r\n");
    }
    RDF_READ_LINE(ch, std::span<char>(line), 10, s);
    EXPECT_EQ(s, -2);
}

}  // namespace
}  // namespace drav
