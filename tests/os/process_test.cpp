// Starting real child processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/process.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;

// Starts real programs from argument lists, waiting for them or not, and checks that 0 or a
// Windows error number comes back.
TEST(Process, ARealChildRunsAndIsWaitedFor) {
    std::string pattern = (fs::temp_directory_path() / "proc_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path mark = fs::path(pattern) / "mark";
    EXPECT_EQ(os_process_start({"/bin/sh", "-c", "echo hi > '" + mark.string() + "'"}, true), 0);
    // The wait makes this check sound without polling: the shell has ended by the time the call
    // returns.
    EXPECT_TRUE(fs::exists(mark));
    // Not waited for: started, reaped in the background.
    EXPECT_EQ(os_process_start({"true"}, false), 0);
    fs::remove_all(pattern);
}

TEST(Process, StartFailuresGiveWindowsErrors) {
    // A bare name that is not found gives 2, a missing directory 3, and an empty argument list 87.
    EXPECT_EQ(os_process_start({"no-such-program-xyz"}, false), 2);
    EXPECT_EQ(os_process_start({"/no/such/dir/prog"}, true), 3);
    EXPECT_EQ(os_process_start({}, false), 87);
}

}  // namespace
}  // namespace drav::test
