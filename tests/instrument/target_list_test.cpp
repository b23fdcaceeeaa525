// The target list's file "targets.txt".
#include <gtest/gtest.h>

#include <string>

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
    file.insert(0, std::string(60, 'x') + "\n     \n");  // a long line and a blank one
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

// A control character after line 512 makes the file no target list as
// well: refused, the list as it was.
TEST_F(TargetListTest, ControlCharacterBeyondTheListIsRefused) {
    std::string file;
    for (int i = 1; i <= 520; ++i) file += i == 515 ? std::string("bad\x01\n") : "line " + std::to_string(i) + "\n";
    dir.write("targets.txt", file);
    target_list().lines[5].set("mine");
    EXPECT_EQ(SCAN_READ_TARGETS_FILE(), -1);
    EXPECT_EQ(target_list().lines[5].str(), "mine");
    EXPECT_TRUE(err_pending_detail().str().ends_with("targets.txt: line 515 unreadable"));
}

// A file of random bytes is no target list: refused with its line, and
// the list in memory stays as it was.
TEST_F(TargetListTest, RandomBytesAreRefusedWithTheirLine) {
    dir.write("targets.txt", std::string(kFirstTarget) + "\n\x07\x9b\xff\x01garbage\n");
    target_list().lines[5].set("mine");
    err_set_pending_detail(" ");
    EXPECT_EQ(SCAN_READ_TARGETS_FILE(), -1);
    EXPECT_EQ(target_list().lines[5].str(), "mine");
    const std::string detail = err_pending_detail().str();
    EXPECT_TRUE(detail.ends_with("targets.txt: line 2 unreadable")) << detail;
}

TEST_F(TargetListTest, AMissingFileKeepsTheList) {
    target_list().lines[5].set("mine");
    EXPECT_EQ(SCAN_READ_TARGETS_FILE(), 2029);
    EXPECT_EQ(target_list().lines[0].view(), kFirstTarget);
    EXPECT_EQ(target_list().lines[5].str(), "mine");
}

}  // namespace
}  // namespace drav
