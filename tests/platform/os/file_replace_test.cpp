// Replacing a file as a whole.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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

// The replaced file's storage is given back on a thread of its own: every
// old file is let go soon, more replaces in a row than that thread queues
// included, and the names left are the targets with their new content.
TEST(FileReplaceTest, ReplacedFilesAreLetGo) {
    TempDir dir;
    const auto held_in_dir = [&dir] {
        int held = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            if (!ec && target.rfind(dir.path(), 0) == 0) ++held;
        }
        return held;
    };
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i % 3);
        dir.write(name, "old " + std::to_string(i));
        dir.write("tmp", "new " + std::to_string(i));
        ASSERT_EQ(os_replace_file(dir / "tmp", dir / name), 0);
        EXPECT_EQ(dir.read(name), "new " + std::to_string(i));
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"f0", "f1", "f2"}));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (held_in_dir() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(held_in_dir(), 0);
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
