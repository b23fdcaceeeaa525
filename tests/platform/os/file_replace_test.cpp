// Replacing a file as a whole.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/os/file_replace.h"
#include "support/test_files.h"

namespace drav {
namespace {

using testing::TempDir;

TEST(FileReplaceTest, TheTemporaryTakesTheTargetsPlace) {
    TempDir dir;
    dir.write("cfg._sc", "old");
    dir.write("cfg._sc~1", "new");
    EXPECT_EQ(os_replace_file(dir / "cfg._sc~1", dir / "cfg._sc"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"cfg._sc"});
    EXPECT_EQ(dir.read("cfg._sc"), "new");
}

TEST(FileReplaceTest, AnOldFileUnderAnotherCaseIsReplacedToo) {
    TempDir dir;
    dir.write("DRAV._SC", "old");
    dir.write("tmp", "new");
    EXPECT_EQ(os_replace_file(dir / "tmp", dir / "drav._sc"), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"drav._sc"});
    EXPECT_EQ(dir.read("drav._sc"), "new");
}

TEST(FileReplaceTest, FailuresLeaveBothFiles) {
    TempDir dir;
    dir.write("target", "old");
    EXPECT_EQ(os_replace_file(dir / "missing", dir / "target"), 2);
    EXPECT_EQ(dir.read("target"), "old");
    dir.write("tmp", "new");
    EXPECT_NE(os_replace_file(dir / "tmp", "NUL"), 0);
    EXPECT_EQ(dir.read("tmp"), "new");
}

TEST(FileReplaceTest, TemporaryNamesAndPlainFiles) {
    FixedText<40> temp;
    EXPECT_EQ(os_temp_spec_beside("D:\\cfg\\drav._sc", temp.span()), 0);
    EXPECT_EQ(temp.str(), "D:\\cfg\\drav._sc~" + std::to_string(::getpid()));
    FixedText<16> small;
    EXPECT_EQ(os_temp_spec_beside("D:\\cfg\\drav._sc", small.span()), 206);

    EXPECT_TRUE(os_spec_is_plain_file("/tmp/drav._sc"));
    EXPECT_TRUE(os_spec_is_plain_file("drav._sc"));
    EXPECT_FALSE(os_spec_is_plain_file("NUL"));
    EXPECT_FALSE(os_spec_is_plain_file("C:\\dir\\con.txt"));
    EXPECT_FALSE(os_spec_is_plain_file("HOST::drav._sc"));
}

}  // namespace
}  // namespace drav
