// ECHO and WAIT.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/clock.h"
#include "shell/echo_wait.h"
#include "shell/slam.h"
#include "slam_fixture.h"
#include "ui/brk.h"
#include "ui/remote.h"
#include "ui/test_host.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;

class EchoWaitTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        echo_wait_reset();
        std::string pattern = (fs::temp_directory_path() / "echo_wait_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        old_dir = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        SlamTest::TearDown();
        echo_wait_reset();
        fs::current_path(old_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    StatusCode run(const std::string& line) {
        EXPECT_GT(command(line), 0) << line;
        std::int32_t mode = 1;
        const std::string v = verb();
        return v == "ECHO" ? ECHO_CMD(mode) : WAIT_CMD(mode);
    }
    static std::string contents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
    fs::path old_dir;
};

TEST_F(EchoWaitTest, EchoWritesReplacesAndAppends) {
    EXPECT_EQ(run("ECHO Run 3 done /OUT=log.txt"), 0);
    EXPECT_EQ(run("ECHO Run 3 done /OUT=log.txt"), 0);
    EXPECT_EQ(contents("log.txt"), "Run 3 done\n");
    EXPECT_EQ(run("ECHO more /OUT=log.txt /APPEND"), 0);
    EXPECT_EQ(contents("log.txt"), "Run 3 done\nmore\n");
    EXPECT_EQ(echo_wait_values().echo_text.str(), "more");
}

TEST_F(EchoWaitTest, EchoJoinsTenWordsAndCutsAt80) {
    EXPECT_EQ(run("ECHO a b c d e f g h i j /OUT=ten.txt"), 0);
    EXPECT_EQ(contents("ten.txt"), "a b c d e f g h i j\n");
    const std::string long80(80, 'x');
    EXPECT_EQ(run("ECHO " + long80 + " more /OUT=cut.txt"), 0);
    EXPECT_EQ(contents("cut.txt"), long80 + "\n");
}

TEST_F(EchoWaitTest, EchoToScreenAndOpenFailure) {
    EXPECT_EQ(run("ECHO hello"), 0);
    EXPECT_EQ(run("ECHO hello /OUT=$screen"), 0);
    EXPECT_FALSE(fs::exists(dir / "$screen"));
    EXPECT_NE(run("ECHO hello /OUT=no_such_dir\\x.txt"), 0);
}

class WaitTest : public EchoWaitTest {
protected:
    ScopedTestHost env;
};

TEST_F(WaitTest, TimedWaitInVirtualTime) {
    const std::int64_t start = clock_steady_us();
    EXPECT_EQ(run("WAIT 2.5"), 0);
    const std::int64_t waited = clock_steady_us() - start;
    EXPECT_GE(waited, 2'500'000);
    EXPECT_LT(waited, 2'600'000);
}

TEST_F(WaitTest, AcrossMidnight) {
    env.clock.set_epoch_us(epoch_us_from_utc({2024, 5, 1, 23, 59, 59, 0}));
    const std::int64_t start = clock_steady_us();
    EXPECT_EQ(run("WAIT 2.5"), 0);
    EXPECT_GE(clock_steady_us() - start, 2'500'000);
    EXPECT_LT(clock_steady_us() - start, 2'600'000);
}

TEST_F(WaitTest, EndedByRemoteCommandOrEnter) {
    EV_SET_ONLINE(1);
    env.host.remote("SLAM: ECHO x\r\n", 1, 1000);
    const std::int64_t start = clock_steady_us();
    EXPECT_EQ(run("WAIT 0"), 0);
    const std::int64_t waited = clock_steady_us() - start;
    EXPECT_GE(waited, 1'000'000);
    EXPECT_LT(waited, 1'100'000);
}

TEST_F(WaitTest, RangeAndBreak) {
    EXPECT_EQ(run("WAIT 4000"), -1);
    EXPECT_EQ(run("WAIT abc"), -1);
    BRK_SET(1);
    EXPECT_EQ(run("WAIT 0"), 0);
    BRK_SET(0);
}

}  // namespace
}  // namespace drav::test
