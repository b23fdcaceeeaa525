// A UTF-8 byte-order mark at the start of a text file, as some editors save
// one: every reader of text files skips it there - the line-reader channels
// (scripts, usertask.ini, help, graph and poster files), the numbered units'
// lines and list-directed numbers (target lists, colour tables, standards,
// tables), and the text streams read whole (the project database, the
// simulator's settings, the editor) - and leaves one anywhere else as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/file.h"
#include "support/rdf.h"
#include "support/recio.h"
#include "support/str.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::TempDir;
using Lines = std::vector<std::string>;

const std::string kMark(kUtf8ByteOrderMark);

struct MarkCase {
    const char* what;
    std::string text;
    Lines lines;  // as read, trailing blanks dropped
};

const MarkCase kCases[] = {
    {"mark before the first line", kMark + "ECHO hi\nsecond\n", {"ECHO hi", "second"}},
    {"mark before an empty first line", kMark + "\r\nsecond", {"", "second"}},
    {"mark alone", kMark, {}},
    {"no mark", "ECHO hi\n", {"ECHO hi"}},
    {"mark further on stays", "first\n" + kMark + "second\n", {"first", kMark + "second"}},
    {"part of a mark stays", "\xEF\xBBx\n", {"\xEF\xBBx"}},
};

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class ByteOrderMarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        rdf_reset();
        rio_reset();
    }
    void TearDown() override {
        rdf_reset();
        rio_reset();
    }

    // The lines of the file through a line-reader channel, read twice: the
    // second time after a rewind.
    Lines channel_lines(const std::string& path, Lines& again) {
        StatusCode status = 0;
        FixedText<256> message;
        const RdfChannel ch = RDF_OPEN(path, "", message.span(), status);
        EXPECT_NE(ch, 0);
        const auto all = [&] {
            Lines out;
            for (;;) {
                FixedText<80> line;
                RDF_READ_LINE(ch, line.span(), 80, status);
                if (status != 0 && (status != -1 || trimmed(line.str()).empty())) break;
                out.push_back(trimmed(line.str()));
                if (status != 0) break;
            }
            return out;
        };
        Lines first = all();
        RDF_REWIND(ch, status);
        again = all();
        RDF_CLOSE(ch, status);
        return first;
    }

    // The lines of the file through a numbered unit, read twice: the second
    // time after a rewind.
    static Lines unit_lines(const std::string& path, Lines& again) {
        EXPECT_EQ(rio_open(20, path, "OLD", "SEQUENTIAL", "FORMATTED", 0), 0);
        const auto all = [] {
            Lines out;
            FixedText<80> line;
            while (rio_read_line(20, line.span()) == 0) out.push_back(trimmed(line.str()));
            return out;
        };
        Lines first = all();
        EXPECT_EQ(rio_rewind(20), 0);
        again = all();
        rio_close(20, false);
        return first;
    }

    // The lines of the file read whole as a text stream.
    static Lines stream_lines(const std::string& path) {
        bool refused = false;
        std::FILE* f = os_open_read_text_stream(path, refused);
        EXPECT_NE(f, nullptr);
        std::string text;
        for (int c = 0; f != nullptr && (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
        if (f != nullptr) std::fclose(f);
        Lines out;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
            at = end + 1;
        }
        return out;
    }

    TempDir dir;
};

TEST_F(ByteOrderMarkTest, EveryTextReaderSkipsAMarkAtTheStartOnly) {
    for (const MarkCase& c : kCases) {
        dir.write("t.txt", c.text);
        Lines again;
        EXPECT_EQ(channel_lines(dir / "t.txt", again), c.lines) << "channel: " << c.what;
        EXPECT_EQ(again, c.lines) << "channel after a rewind: " << c.what;
        EXPECT_EQ(unit_lines(dir / "t.txt", again), c.lines) << "unit: " << c.what;
        EXPECT_EQ(again, c.lines) << "unit after a rewind: " << c.what;
        EXPECT_EQ(stream_lines(dir / "t.txt"), c.lines) << "text stream: " << c.what;
    }
}

// Numbers read list-directed (a colour table's, a standard's) begin after
// the mark.
TEST_F(ByteOrderMarkTest, ListDirectedNumbersStartAfterTheMark) {
    dir.write("n.txt", kMark + "12 34\n56\n");
    ASSERT_EQ(rio_open(21, dir / "n.txt", "OLD", "SEQUENTIAL", "FORMATTED", 0), 0);
    std::vector<std::int32_t> values(3, 0);
    EXPECT_EQ(rio_read_ints(21, values), 0);
    EXPECT_EQ(values, (std::vector<std::int32_t>{12, 34, 56}));
    rio_close(21, false);
}

}  // namespace
}  // namespace drav
