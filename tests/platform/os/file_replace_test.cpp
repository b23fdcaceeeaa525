// Replacing a file as a whole.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // A device node or a directory that is there is no file to replace.
    EXPECT_FALSE(os_spec_is_plain_file("/dev/full"));
    EXPECT_FALSE(os_spec_is_plain_file("/tmp"));
}

}  // namespace
}  // namespace drav

namespace drav {
namespace {

// The temporaries of a run that no longer exists go; those of a running
// process (this one, the parent), other names and directories stay.
TEST(FileReplaceTest, StaleTemporariesOfDeadRunsAreRemoved) {
    testing::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    const std::vector<std::string> kept = {"b.mfrm~" + alive, "c.raw~" + parent, "d~", "e~12x",
                                           "f.txt"};
    dir.write("a._sc~" + dead, "x");
    for (const std::string& name : kept) dir.write(name, "x");
    dir.mkdir("g~" + dead);
    EXPECT_EQ(os_remove_stale_temporaries(dir.path()), 1);
    EXPECT_FALSE(dir.exists("a._sc~" + dead));
    for (const std::string& name : kept) EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_TRUE(dir.exists("g~" + dead));
}

}  // namespace
}  // namespace drav
