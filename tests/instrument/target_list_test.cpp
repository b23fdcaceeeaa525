// The target list's file "targets.txt".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "instrument/target_list.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::TempDir;

constexpr std::string_view kFirstTarget = "0    000      2.000   2.000       60.00    0.000";

class TargetListTest : public ::testing::Test {
protected:
    TargetListTest() { target_list_reset(); }
    ~TargetListTest() override {
        target_list_reset();
        iopen_reset();
    }

    TempDir dir;

private:
    testing::CwdGuard cwd_{dir.path()};
};

TEST_F(TargetListTest, NonBlankLinesAreWrittenWithoutTrailingBlanks) {
    auto& lines = target_list().lines;
    lines[2].set("3    002      1.500   1.500       10.00   45.000");
    lines[511].set("9");
    ASSERT_EQ(SCAN_WRITE_TARGETS_FILE(), 0);
    EXPECT_EQ(dir.read("targets.txt"), std::string(kFirstTarget) + "\n" +
                                           "3    002      1.500   1.500       10.00   45.000\n9\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"targets.txt"});
}

TEST_F(TargetListTest, AnEmptyListLeavesTheFileAlone) {
    dir.write("targets.txt", "kept\n");
    target_list().lines[0].clear();
    EXPECT_EQ(SCAN_WRITE_TARGETS_FILE(), 0);
    EXPECT_EQ(dir.read("targets.txt"), "kept\n");
}

TEST_F(TargetListTest, AShorterListReplacesALongerFile) {
    dir.write("targets.txt", "a\nb\nc\nd\n");
    ASSERT_EQ(SCAN_WRITE_TARGETS_FILE(), 0);
    EXPECT_EQ(dir.read("targets.txt"), std::string(kFirstTarget) + "\n");
}

TEST_F(TargetListTest, ReadingFillsTheLinesInOrderAndBlanksTheRest) {
    std::string file;
    for (int i = 1; i <= 520; ++i) file += "line " + std::to_string(i) + "\r\n";
    file.insert(0, std::string(48, 'x') + "\n     \n");  // a full line and a blank one
    dir.write("targets.txt", file);
    target_list().lines[511].set("old");
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    const auto& lines = target_list().lines;
    EXPECT_EQ(lines[0].view(), std::string(48, 'x'));
    EXPECT_EQ(lines[1].str(), "");
    EXPECT_EQ(lines[2].str(), "line 1");
    EXPECT_EQ(lines[511].str(), "line 510");

    dir.write("targets.txt", "only\n");
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    EXPECT_EQ(target_list().lines[0].str(), "only");
    EXPECT_EQ(target_list().lines[1].str(), "");
    EXPECT_EQ(target_list().lines[511].str(), "");
}

// A file longer than the list: the lines after its 512th are held apart and
// a save writes them back after the list, so the file is never cut; a
// cleared list drops them.
TEST_F(TargetListTest, LinesBeyondTheListAreWrittenBack) {
    std::string file;
    for (int i = 1; i <= 600; ++i) file += "line " + std::to_string(i) + "\n";
    const std::string long_line = "long " + std::string(100, 'y');
    file += "   \n" + long_line + "   \n";
    dir.write("targets.txt", file);
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    EXPECT_EQ(target_list().lines[511].str(), "line 512");
    EXPECT_EQ(SCAN_TARGETS_BEYOND(), 89U);

    target_list().lines[0].set("edited");
    ASSERT_EQ(SCAN_WRITE_TARGETS_FILE(), 0);
    std::string expected = "edited\n";
    for (int i = 2; i <= 600; ++i) expected += "line " + std::to_string(i) + "\n";
    expected += long_line + "\n";
    EXPECT_EQ(dir.read("targets.txt"), expected);

    // Read again: the same list and the same lines beyond it.
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    EXPECT_EQ(SCAN_TARGETS_BEYOND(), 89U);

    SCAN_CLEAR_TARGETS();
    EXPECT_EQ(SCAN_TARGETS_BEYOND(), 0U);
    target_list().lines[0].set("new");
    ASSERT_EQ(SCAN_WRITE_TARGETS_FILE(), 0);
    EXPECT_EQ(dir.read("targets.txt"), "new\n");

    // A short file read later leaves nothing beyond the list.
    dir.write("targets.txt", file);
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    dir.write("targets.txt", "only\n");
    ASSERT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    EXPECT_EQ(SCAN_TARGETS_BEYOND(), 0U);
}

// A line that is no target line (binary bytes, longer than the list's
// line) is neither cut nor taken: the whole file is set aside, every other
// line is kept in its place and written anew, and the detail names the
// file, the line and the copy, as the next save says again.
TEST_F(TargetListTest, LinesThatAreNoTargetLinesAreSetAsideAndTheOthersKept) {
    const auto good = [](int from, int to) {
        std::string lines;
        for (int i = from; i <= to; ++i) lines += std::to_string(i) + "    00" + std::to_string(i) + "    1.0  2.0  60.0\n";
        return lines;
    };
    std::string past;
    for (int i = 1; i <= 520; ++i) past += i == 515 ? std::string("bad\x01\n") : "line " + std::to_string(i) + "\n";
    struct Case {
        const char* label;
        std::string file;
        std::string said;       // after the path
        std::vector<int> blank; // lines of the list left blank (1-based)
        std::size_t beyond;
    };
    const Case cases[] = {
        {"a binary line among good ones", good(1, 5) + std::string("\x07\x9b\xff\x01garbage\0zz\n", 15) + good(7, 11),
         "line 6 unreadable", {6}, 0},
        {"a line of 5,000 characters", good(1, 2) + std::string(5000, '7') + "\n" + good(4, 5),
         "line 3 longer than 48 characters", {3}, 0},
        {"several", good(1, 1) + "\x01\n" + good(3, 3) + std::string(49, 'x') + "\n\xff\n",
         "line 2 unreadable (and 2 more lines that are no target line)", {2, 4, 5}, 0},
        {"a control character beyond the list", past, "line 515 unreadable", {}, 7},
        {"beyond the list, longer than 1024 characters", past.substr(0, past.find("bad")) +
             std::string(1025, 'y') + "\n", "line 515 longer than 1024 characters", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(dir / "targets.txt.damaged");
        dir.write("targets.txt", c.file);
        target_list().lines[5].set("mine");
        EXPECT_EQ(SCAN_READ_TARGETS_FILE(), kTargetsSetAside);
        // Kept: the whole file beside, every other line in its place.
        EXPECT_TRUE(dir.read("targets.txt.damaged") == c.file);
        std::vector<std::string> expected;
        std::size_t at = 0;
        for (int n = 1; at < c.file.size() && n <= 512; ++n) {
            const std::size_t end = c.file.find('\n', at);
            const std::string line = c.file.substr(at, end - at);
            at = end + 1;
            const bool gone = std::find(c.blank.begin(), c.blank.end(), n) != c.blank.end();
            EXPECT_EQ(target_list().lines[static_cast<std::size_t>(n - 1)].str(), gone ? "" : line) << n;
            if (!gone) expected.push_back(line);
        }
        EXPECT_EQ(SCAN_TARGETS_BEYOND(), c.beyond);
        // Written anew: the lines that read, those beyond the list after them.
        const std::string now = dir.read("targets.txt");
        std::string head;
        for (const std::string& l : expected) head += l + "\n";
        EXPECT_TRUE(now.starts_with(head));
        // Said: the file, the line, where the file is kept; once more at the
        // next save.
        FixedText<256> path;
        IOPEN_TRANSLATE("targets.txt", " ", path.span());
        EXPECT_EQ(SCAN_TARGETS_SET_ASIDE(), path.str() + ": " + c.said + "; the whole file is kept as targets.txt.damaged");
        ASSERT_EQ(SCAN_WRITE_TARGETS_FILE(), 0);
        EXPECT_EQ(SCAN_TARGETS_SET_ASIDE(), "");
        // Read again: nothing more to set aside.
        EXPECT_EQ(SCAN_READ_TARGETS_FILE(), 0);
    }
}

// Every damaged file set aside keeps its own copy: none replaces another.
TEST_F(TargetListTest, EachDamagedFileKeepsItsOwnCopy) {
    const std::string files[] = {"a\n\x01\n", "b\n\x02\n", "c\n\x03\n"};
    const char* kept[] = {"targets.txt.damaged", "targets.txt.damaged.2", "targets.txt.damaged.3"};
    for (std::size_t n = 0; n < 3; ++n) {
        dir.write("targets.txt", files[n]);
        EXPECT_EQ(SCAN_READ_TARGETS_FILE(), kTargetsSetAside);
        EXPECT_TRUE(SCAN_TARGETS_SET_ASIDE().ends_with("kept as " + std::string(kept[n]))) << SCAN_TARGETS_SET_ASIDE();
        for (std::size_t k = 0; k <= n; ++k) EXPECT_TRUE(dir.read(kept[k]) == files[k]) << kept[k];
    }
    EXPECT_EQ(dir.read("targets.txt"), "c\n");
}

TEST_F(TargetListTest, AMissingFileKeepsTheList) {
    target_list().lines[5].set("mine");
    EXPECT_EQ(SCAN_READ_TARGETS_FILE(), 2029);
    EXPECT_EQ(target_list().lines[0].view(), kFirstTarget);
    EXPECT_EQ(target_list().lines[5].str(), "mine");
}

}  // namespace
}  // namespace drav
