// ECHO and WAIT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/clock.h"
#include "shell/cmd_support.h"
#include "shell/echo_wait.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "slam_fixture.h"
#include "ui/brk.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/test_host.h"
#include "ui/unattended.h"
#include "os/file_replace.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;

class EchoWaitTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        echo_wait_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        pending_error_text_reset();
        std::string pattern = (fs::temp_directory_path() / "echo_wait_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        old_dir = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        SlamTest::TearDown();
        echo_wait_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        pending_error_text_reset();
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
    // Turn the script recording on; its lines land in recorded.
    void record() {
        cmd_services().script_is_on = [] { return true; };
        cmd_services().script_write = [this](TextIn line) {
            recorded.push_back(std::string(text_trim(line)));
            return 0;
        };
    }
    fs::path dir;
    fs::path old_dir;
    std::vector<std::string> recorded;
};

TEST_F(EchoWaitTest, EchoWritesReplacesAndAppends) {
    EXPECT_EQ(run("ECHO Run 3 done /OUT=log.txt"), 0);
    EXPECT_EQ(run("ECHO Run 3 done /OUT=log.txt"), 0);
    EXPECT_EQ(contents("log.txt"), "Run 3 done\n");
    EXPECT_EQ(run("ECHO more /OUT=log.txt /APPEND"), 0);
    EXPECT_EQ(contents("log.txt"), "Run 3 done\nmore\n");
    EXPECT_EQ(echo_params().values[0].str(), "more");
}

// A joined text that does not fit is refused, never written cut.
TEST_F(EchoWaitTest, EchoJoinsTenWordsAndRefusesMoreThan80) {
    EXPECT_EQ(run("ECHO a b c d e f g h i j /OUT=ten.txt"), 0);
    EXPECT_EQ(contents("ten.txt"), "a b c d e f g h i j\n");
    const std::string long78(78, 'x');
    EXPECT_EQ(run("ECHO " + long78 + " y /OUT=fits.txt"), 0);
    EXPECT_EQ(contents("fits.txt"), long78 + " y\n");
    EXPECT_EQ(run("ECHO \"" + std::string(60, 'x') + "\" \"" + std::string(30, 'y') +
                  "\" /OUT=cut.txt"),
              -1);
    EXPECT_EQ(pending_error_text().str(), kEchoTooLongText);
    EXPECT_FALSE(fs::exists(dir / "cut.txt"));
}

// /OUT and /APPEND count only where given: the file of an earlier ECHO does
// not take a text given without /OUT, which goes to the status line.
TEST_F(EchoWaitTest, OutAndAppendAreNotCarriedOver) {
    std::vector<std::string> shown;
    cmd_services().status_line = [&](TextIn text) { shown.emplace_back(text_trim(text)); };
    EXPECT_EQ(run("ECHO \"A: 42\" /OUT=results.txt"), 0);
    EXPECT_EQ(run("ECHO \"B: 17\" /OUT=results.txt /APPEND"), 0);
    EXPECT_EQ(run("ECHO finished"), 0);
    EXPECT_EQ(contents("results.txt"), "A: 42\nB: 17\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"finished"}));
    EXPECT_EQ(run("ECHO again /OUT=results.txt"), 0);
    EXPECT_EQ(contents("results.txt"), "again\n");
}

TEST_F(EchoWaitTest, EchoToScreenAndOpenFailure) {
    EXPECT_EQ(run("ECHO hello"), 0);
    EXPECT_EQ(run("ECHO hello /OUT=$screen"), 0);
    EXPECT_FALSE(fs::exists(dir / "$screen"));
    EXPECT_NE(run("ECHO hello /OUT=no_such_dir\\x.txt"), 0);
}

TEST_F(EchoWaitTest, AFailedWriteKeepsTheEarlierFileAndLeavesNoNewOne) {
    // A directory where the temporary would go makes the write fail.
    std::ofstream("old.txt") << "earlier\n";
    for (const char* name : {"old.txt", "new.txt"})
        fs::create_directory(std::string(name) + os_temp_suffix());
    EXPECT_NE(run("ECHO replaced /OUT=old.txt"), 0);
    EXPECT_EQ(contents("old.txt"), "earlier\n");
    EXPECT_NE(run("ECHO fresh /OUT=new.txt"), 0);
    EXPECT_FALSE(fs::exists("new.txt"));
    // An appended line goes to the file itself.
    EXPECT_EQ(run("ECHO more /OUT=old.txt /APPEND"), 0);
    EXPECT_EQ(contents("old.txt"), "earlier\nmore\n");
}

TEST_F(EchoWaitTest, NotRecordedWhenRecordingIsOff) {
    cmd_services().script_write = [this](TextIn line) {
        recorded.push_back(std::string(text_trim(line)));
        return 0;
    };
    EXPECT_EQ(run("ECHO hello"), 0);
    EXPECT_TRUE(recorded.empty());
}

// ECHO without a text asks for it, offering the joined text of the last
// call; a cancelled dialog ends ECHO at once with its status.
TEST_F(EchoWaitTest, AskedTextOffersLastJoinedTextAndCancelEndsAtOnce) {
    EXPECT_EQ(run("ECHO a b c /OUT=log.txt"), 0);
    std::vector<std::string> shown;
    std::int32_t answer = -1;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        shown.clear();
        for (const auto& v : call.values) shown.push_back(v.str());
        return answer;
    };
    record();
    EXPECT_EQ(run("ECHO /OUT=log.txt /APPEND"), kParamCancelled);
    // The switch typed is ticked in the dialog.
    EXPECT_EQ(shown, (std::vector<std::string>{"a b c", "log.txt", "Y"}));
    EXPECT_EQ(contents("log.txt"), "a b c\n");
    EXPECT_TRUE(recorded.empty());

    // Confirmed: the dialog's values count, its switch included.
    answer = -2;
    EXPECT_EQ(run("ECHO /OUT=log.txt /APPEND"), 0);
    EXPECT_EQ(recorded, (std::vector<std::string>{"ECHO \"a b c\" /OUT=log.txt /APPEND"}));
    EXPECT_EQ(contents("log.txt"), "a b c\na b c\n");
    param_dialog_hook() = [&](ParamDialogCall& call) {
        call.values[2].set("N");
        call.numbers[2] = 0.0F;
        return -2;
    };
    EXPECT_EQ(run("ECHO /OUT=log.txt /APPEND"), 0);
    EXPECT_EQ(recorded.back(), "ECHO \"a b c\" /OUT=log.txt");
    EXPECT_EQ(contents("log.txt"), "a b c\n");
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

// A timed wait says on the status line, once a second, the time left and
// the keys that end or stop it; the line is cleared when it ends.
TEST_F(WaitTest, ATimedWaitShowsItsTimeLeftAndItsKeys) {
    std::vector<std::string> shown;
    cmd_services().status_line = [&](TextIn text) { shown.emplace_back(text_trim(text)); };
    EXPECT_EQ(run("WAIT 3"), 0);
    const std::string head = std::string(kTimedWaitText) + "  ";
    EXPECT_EQ(shown, (std::vector<std::string>{head + "3 s left", head + "2 s left", head + "1 s left", ""}));
}

TEST_F(WaitTest, AcrossMidnight) {
    env.clock.set_epoch_us(epoch_us_from_utc({2024, 5, 1, 23, 59, 59, 0}));
    const std::int64_t start = clock_steady_us();
    EXPECT_EQ(run("WAIT 2.5"), 0);
    EXPECT_GE(clock_steady_us() - start, 2'500'000);
    EXPECT_LT(clock_steady_us() - start, 2'600'000);
}

// Unattended, the wait for ENTER that nobody can give ends at once (noted
// on the standard error); a timed wait still waits its time.
TEST_F(WaitTest, UnattendedWaitForEnterEndsAtOnce) {
    ui_set_unattended(true);
    std::int64_t start = clock_steady_us();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run("WAIT 0"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(kWaitForEnterText) + "  [ENTER]\n");
    EXPECT_EQ(clock_steady_us() - start, 0);
    start = clock_steady_us();
    EXPECT_EQ(run("WAIT 1.5"), 0);
    EXPECT_GE(clock_steady_us() - start, 1'500'000);
    ui_set_unattended(false);
}

// A remote command ends only a wait for ENTER at the prompt, where the
// command reader takes it next; it never cuts a timed wait short, nor ends
// a script's wait for ENTER (it waits for the script).  A line typed during
// a wait stays whole for the command line and runs after the wait, as a
// remote command does: its ENTER is the line's; ENTER pressed again, on a
// line of its own, ends the wait.
TEST_F(WaitTest, EndedByRemoteCommandOrEnter) {
    {
        std::ofstream script("waits.slm");
        script << "WAIT 0\n";
    }
    struct Case {
        std::string line;
        const char* remote;  // sent at 1 s
        const char* typed;   // typed at 4 s
        std::int64_t ms;     // how long the wait took
        std::string kept;    // what the command line reads next
    };
    const std::vector<Case> cases = {
        {"WAIT 0", "SLAM: ECHO x\r\n", "", 1000, ""},
        {"WAIT 20", "SLAM: ECHO x\r\n", "", 20000, ""},
        {"ECHO x /WAIT=5", "SLAM: ECHO x\r\n", "", 5000, ""},
        {"@waits", "SLAM: ECHO x\r\n", "\r", 4000, ""},
        {"WAIT 20", "", "SAVE x\r", 20000, "SAVE x\r"},
        {"WAIT 20", "", "SAVE x\r\r", 4000, "SAVE x\r"},
        {"WAIT 0", "", "SAVE x\r\r", 4000, "SAVE x\r"},
        {"WAIT 20", "", "SAV", 20000, "SAV"},
    };
    EV_SET_ONLINE(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " " + c.typed);
        if (*c.remote != '\0') env.host.remote(c.remote, 1, 1000);
        if (*c.typed != '\0') env.host.type(c.typed, 4000);
        const std::int64_t start = clock_steady_us();
        EXPECT_EQ(run(c.line), 0);
        const std::int64_t waited = clock_steady_us() - start;
        EXPECT_GE(waited, c.ms * 1000);
        EXPECT_LT(waited, c.ms * 1000 + 100'000);
        EXPECT_EQ(EV_REMOTE_PENDING(), *c.remote != '\0' ? 1 : 0);
        ev_clear_remote_queue();
        EXPECT_EQ(test_command_line_keys(), c.kept);
        slam_leave_scripts();
    }
}

TEST_F(WaitTest, RecordsTheCompletedCommand) {
    struct Case {
        std::string line;
        std::vector<std::string> recorded;
    };
    const std::vector<Case> cases = {
        {"ECHO Run 3 done", {"ECHO \"Run 3 done\" /OUT=$SCREEN"}},
        {"ECHO x /OUT=log.txt /APPEND", {"ECHO x /OUT=log.txt /APPEND"}},
        {"ECHO x /OUT=log.txt", {"ECHO x /OUT=log.txt"}},
        {"ECHO x /OUT=no_such_dir\\x.txt", {}},
        {"WAIT 0.5", {"WAIT 0.5"}},
    };
    record();
    for (const Case& c : cases) {
        recorded.clear();
        run(c.line);
        EXPECT_EQ(recorded, c.recorded) << c.line;
    }
}

TEST_F(WaitTest, RefusedByTheParameterRoutine) {
    struct Case {
        std::string line;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"WAIT 4000", "Delay seconds ($1): 4000 given, allowed range is -1 to 3600"},
        {"WAIT -1.5", "Delay seconds ($1): -1.5 given, allowed range is -1 to 3600"},
        {"WAIT abc", "Delay seconds ($1): \"abc\" is not a number"},
    };
    record();
    for (const Case& c : cases) {
        pending_error_text_reset();
        const std::int64_t start = clock_steady_us();
        EXPECT_EQ(run(c.line), -1) << c.line;
        EXPECT_EQ(pending_error_text().str(), c.error) << c.line;
        EXPECT_EQ(clock_steady_us(), start) << c.line;
    }
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(wait_params().values[0].str(), "1");
}

// ECHO /WAIT=t pauses after its text as WAIT t does; a value WAIT would
// refuse is refused before anything is written.
TEST_F(WaitTest, EchoPausesAfterItsText) {
    record();
    std::int64_t start = clock_steady_us();
    EXPECT_EQ(run("ECHO x /OUT=w.txt /WAIT=3"), 0);
    EXPECT_GE(clock_steady_us() - start, 3'000'000);
    EXPECT_LT(clock_steady_us() - start, 3'100'000);
    EXPECT_EQ(contents("w.txt"), "x\n");
    EXPECT_EQ(recorded, (std::vector<std::string>{"ECHO x /OUT=w.txt /WAIT=3"}));

    recorded.clear();
    for (const char* value : {"abc", "-5", "4000", ""}) {
        SCOPED_TRACE(value);
        pending_error_text_reset();
        start = clock_steady_us();
        EXPECT_EQ(run(std::string("ECHO y /OUT=bad.txt /WAIT=") + value), -1);
        EXPECT_FALSE(pending_error_text().str().empty());
        EXPECT_EQ(clock_steady_us(), start);
        EXPECT_FALSE(fs::exists(dir / "bad.txt"));
    }
    EXPECT_TRUE(recorded.empty());
}

// ESC is a break key in a wait: the wait ends at once with the break flag
// set, so that the command loop stops a script that waits.
TEST_F(WaitTest, EscapeBreaksTheWait) {
    env.host.key(kVkEscape, 27, 1000);
    const std::int64_t start = clock_steady_us();
    EXPECT_EQ(run("WAIT 60"), 0);
    EXPECT_LT(clock_steady_us() - start, 2'000'000);
    EXPECT_EQ(BRK_PENDING(), 1);
    BRK_SET(0);
}

TEST_F(WaitTest, InterruptedWaitIsNotRecorded) {
    record();
    BRK_SET(1);
    EXPECT_EQ(run("WAIT 0"), 0);
    BRK_SET(0);
    EXPECT_TRUE(recorded.empty());
}

}  // namespace
}  // namespace drav::test
