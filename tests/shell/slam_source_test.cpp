// Where level-0 lines come from: remote commands, queued lines, the console
// and the command-line window; continuation lines; echo.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/slam.h"
#include "ui/brk.h"
#include "slam_fixture.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(SlamTest, SourcePriority) {
    src.console_lines = {"ECHO console"};
    src.remote = {"ECHO remote1", "ECHO remote2"};
    SLAM_QUEUE_LINE("ECHO queued");
    Strings got;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(next(), 75);
        got.push_back(params()[0]);
        if (i == 0) src.remote.push_back("ECHO remote3");  // arrives while the queue waits
    }
    EXPECT_EQ(got, (Strings{"remote1", "remote2", "remote3", "queued"}));
    EXPECT_EQ(src.console_reads, 0);
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params()[0], "console");
    EXPECT_EQ(src.prompts, (Strings{"DRAV> "}));  // the prompt text ends at its NUL
}

// A break still pending when a remote command is waiting (an abort that
// came in together with the next command) ends the read without taking the
// command; once the break is cleared the command is read.
TEST_F(SlamTest, PendingBreakEndsTheReadBeforeARemoteCommand) {
    src.remote = {"ECHO after_abort"};
    BRK_SET(1);
    EXPECT_EQ(next(), -1);  // no line: ended as by a key
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(src.remote.size(), 1U);
    BRK_SET(0);
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"after_abort"}));
}

TEST_F(SlamTest, QueuedLinesWaitInOrder) {
    SLAM_QUEUE_LINE("ECHO one");
    SLAM_QUEUE_LINE("ECHO two");
    EXPECT_TRUE(slam_queue_pending());
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"one"}));
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"two"}));
    EXPECT_FALSE(slam_queue_pending());
}

TEST_F(SlamTest, LinesQueuedFromAnotherThreadAreAllReadInOrder) {
    constexpr int kLines = 200;
    std::thread writer([] {
        for (int i = 0; i < kLines; ++i) SLAM_QUEUE_LINE("ECHO " + std::to_string(i));
    });
    int expected = 0;
    while (expected < kLines) {
        const int row = next();
        if (row == -1) continue;  // nothing queued yet
        ASSERT_EQ(row, 75);
        ASSERT_EQ(params()[0], std::to_string(expected));
        ++expected;
    }
    writer.join();
}

TEST_F(SlamTest, ContinuationLines) {
    struct Row {
        std::vector<std::string> console;
        std::string line;
    };
    const std::vector<Row> rows = {
        {{"ECHO a&", "b"}, "ECHO ab"},
        {{"ECHO a &  ", "b &", "c"}, "ECHO a b c"},
        {{"ECHO &", "! just a comment"}, "ECHO ! just a comment"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        src.console_lines.assign(r.console.begin(), r.console.end());
        ASSERT_EQ(next(), 75);
        FixedText<512> line;
        float number = 0;
        SLAM_GET_ITEM("$LINE", line.span(), number);
        EXPECT_EQ(line.str(), r.line);
    }
}

TEST_F(SlamTest, AQueuedLineIsNeverContinued) {
    SLAM_QUEUE_LINE("ECHO a &");
    src.console_lines = {"ECHO b"};
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"a", "&"}));
    EXPECT_EQ(src.console_reads, 0);
}

TEST_F(SlamTest, ARemoteLineContinuesFromTheNextSource) {
    src.remote = {"ECHO x &"};
    SLAM_QUEUE_LINE("y");
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"x", "y"}));
}

TEST_F(SlamTest, ContinuationStopsWhenNoLineComes) {
    // The console ends after a line ending in "&": the read gives no line
    // instead of looping on the "&".
    src.console_lines = {"ECHO a &"};
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, -1);
}

TEST_F(SlamTest, EndOfStandardInput) {
    src.console_lines = {"ECHO one"};
    ASSERT_EQ(next(), 75);
    // End of input: no line, and standard input is not read again.
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(src.console_reads, 2);
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(src.console_reads, 2);
    EXPECT_EQ(src.waits, 1);
    // Other sources still serve.
    src.remote = {"ECHO remote"};
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"remote"}));
    EXPECT_EQ(src.console_reads, 2);
}

TEST_F(SlamTest, LongConsoleLinesAreNotCut) {
    const std::string text(300, 'q');
    src.console_lines = {"ECHO \"" + text + "\""};
    // 300 characters in one token: too long for a token, but the line is whole.
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(status, kSlamItemTooLong);
    FixedText<512> line;
    float number = 0;
    SLAM_GET_ITEM("$LINE", line.span(), number);
    EXPECT_EQ(line.str().size(), 307u);
}

TEST_F(SlamTest, RefusedConsoleLineDropsTheWholeCommand) {
    // A continued line whose next part is refused as too long: neither part
    // runs; the command after it does.
    src.console_lines = {"ECHO a &", std::string(600, 'z'), "ECHO b"};
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"b"}));
    src.console_lines = {std::string(600, 'z'), "ECHO c"};
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"c"}));
}

TEST_F(SlamTest, EchoUnitGetsLevelZeroLines) {
    src.console_lines = {"ECHO a &", "b"};
    ASSERT_EQ(next(9), 75);
    ASSERT_EQ(src.unit_lines.size(), 2u);
    EXPECT_EQ(src.unit_lines[0], (std::pair<int, std::string>{9, "ECHO a &"}));
    EXPECT_EQ(src.unit_lines[1], (std::pair<int, std::string>{9, "b"}));
    src.console_lines = {""};
    EXPECT_EQ(next(9), -1);  // the blank line is read over, then input ends
    ASSERT_GE(src.unit_lines.size(), 3u);
    EXPECT_EQ(src.unit_lines[2], (std::pair<int, std::string>{9, " "}));  // at least one character
}

// ---- The command-line window ----------------------------------------------------

TEST_F(SlamTest, WindowEditingRepeatsOnSpecialKeys) {
    src.window = true;
    src.char_px = 8;
    src.viewport_px = 640;
    src.console_lines = {"ECHO never"};
    src.window_edits = {{"DIS", 328, 3}, {"DIS /NEW", 336, 8}, {"DIS /NEW", -2, 8}};
    ASSERT_EQ(next(), 36);
    EXPECT_EQ(qualifiers(), (Strings{"NEW"}));
    ASSERT_EQ(src.window_calls.size(), 3u);
    // "DRAV>" is 5 characters: the field starts 7 cells in and holds the
    // whole line, which the editor scrolls through the rest of the window.
    EXPECT_EQ(src.window_calls[0].x, 56);
    EXPECT_EQ(src.window_calls[0].max_chars, 511);
    EXPECT_EQ(src.window_calls[0].flags, 0);
    EXPECT_EQ(src.window_calls[0].cursor_in, 0);
    EXPECT_EQ(src.window_calls[0].text_in, "");
    EXPECT_EQ(src.window_calls[1].flags, 5);
    EXPECT_EQ(src.window_calls[1].cursor_in, 3);
    EXPECT_EQ(src.window_calls[1].text_in, "DIS");
    EXPECT_EQ(src.window_calls[2].flags, 5);
    EXPECT_EQ(src.plain_keys_calls, 3);
    EXPECT_EQ(src.prompts, (Strings{"DRAV> "}));
    EXPECT_EQ(src.console_reads, 0);
}

TEST_F(SlamTest, WindowKeysEndTheRead) {
    src.window = true;
    src.window_edits = {{"DIS /NEW", -1, 0}, {"x", 3, 0}};
    EXPECT_EQ(next(), -1);  // ESC: no line
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(next(), -1);  // Ctrl+C
    EXPECT_EQ(kind, 3);
}

// More typed than the window's field holds: the part in the field is not
// the command, which is dropped unrun, continued lines too; the next
// command runs.
TEST_F(SlamTest, RefusedWindowLineDropsTheWholeCommand) {
    src.window = true;
    src.window_edits = {{"ECHO a &", -2, 8}, {"ECHO cut", kSlamKindRefused, 8}, {"ECHO b", -2, 6}};
    ASSERT_EQ(next(), 75);
    EXPECT_EQ(params(), (Strings{"b"}));
    EXPECT_EQ(src.window_calls.size(), 3u);
}

TEST_F(SlamTest, WindowFieldIsBoundedByTheLine) {
    src.window = true;
    src.char_px = 0;  // a broken font width does not divide by zero
    src.viewport_px = 100000;
    src.window_edits = {{"EXIT", -2, 4}};
    ASSERT_EQ(next(), 1);
    EXPECT_EQ(src.window_calls[0].max_chars, 511);
}

}  // namespace
}  // namespace drav::test
