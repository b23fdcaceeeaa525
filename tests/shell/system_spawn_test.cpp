// SYSTEM, SPAWN and the process starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/logfile_cmd.h"
#include "shell/system_spawn.h"
#include "slam_fixture.h"
#include "support/iopen.h"
#include "support/test_env.h"
#include "ui/brk.h"

namespace drav::test {
namespace {

namespace fs = std::filesystem;

// Replaces launch, run and ask_yes_no with recorders, so no outside program starts unless a test
// puts the real services back. launched and waited grow together: entry i of both describes the
// same start. Each test also gets a new temporary directory as its current directory, which is why
// relative log names such as "one._lg" end up there.
class SystemSpawnTest : public SlamTest {
protected:
    void SetUp() override {
        SlamTest::SetUp();
        iopen_reset();
        log_reset();
        cmd_services_reset();
        spawn_services_reset();
        system_spawn_reset();
        raw_trace_reset();
        pending_error_text_reset();
        // launch is told by its caller whether to wait, and run has no such argument, so run
        // records true. The fixture's members are read at call time, so a test may set
        // launch_status, on_launch or run_end after SetUp.
        spawn_services().launch = [this](const std::vector<std::string>& argv, bool wait) {
            launched.push_back(argv);
            waited.push_back(wait);
            if (on_launch) on_launch();
            return launch_status;
        };
        spawn_services().run = [this](const std::vector<std::string>& argv, SpawnEnd& end) {
            launched.push_back(argv);
            waited.push_back(true);
            if (on_launch) on_launch();
            // run_end is handed over even when launch_status says that the start failed; the code
            // under test has to look at the status first.
            end = run_end;
            return launch_status;
        };
        // The value of answer becomes the status: 0 lets the command go on, 1029 plays the user
        // who says no.
        spawn_services().ask_yes_no = [this](TextIn, StatusCode& status) { status = answer; };
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable string and names the directory only after the call.
        std::string pattern = (fs::temp_directory_path() / "spawn_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = fs::path(pattern);
        // Remembered before the switch, because TearDown has to step out of dir before it deletes
        // it.
        old_dir = fs::current_path();
        fs::current_path(dir);
        // An inherited value would let the program search find files outside the test directory,
        // so the variables are cleared, for the DRAV name in both its "$" and "_" spellings.
        for (const char* v : {"DRAV$SYSTEM", "DRAV_SYSTEM", "TEKO_SYSTEM", "KARV_SYSTEM",
                              "SystemDrive", "TMPDIR"})
            ::unsetenv(v);
    }
    void TearDown() override {
        // setenv changes the whole process, so what a test sets would otherwise reach the tests
        // that run after it.
        for (const char* v : {"DRAV_SYSTEM", "KARV_SYSTEM", "SystemDrive", "TMPDIR"}) ::unsetenv(v);
        log_reset();
        // The services hold lambdas that capture this fixture; they have to be replaced before the
        // object is destroyed.
        spawn_services_reset();
        cmd_services_reset();
        raw_trace_reset();
        iopen_reset();
        SlamTest::TearDown();
        fs::current_path(old_dir);
        // With an error_code remove_all does not throw, so a directory that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    StatusCode spawn(const std::string& line) {
        EXPECT_GT(command(line), 0) << line;
        // mode is a local starting at 1; whatever SPAWN_CMD leaves in it is dropped, and the tests
        // judge by the returned status alone.
        std::int32_t mode = 1;
        return SPAWN_CMD(mode);
    }
    StatusCode system(const std::string& line) {
        EXPECT_GT(command(line), 0) << line;
        std::int32_t mode = 1;
        return SYSTEM_CMD(mode);
    }
    // Makes the missing parent directories too. The file gets no execute permission: the search
    // tests only need it to exist.
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }

    fs::path dir, old_dir;
    std::vector<std::vector<std::string>> launched;
    std::vector<bool> waited;
    std::vector<std::string> events;
    // Runs inside the recorded start, at the moment the command would be running, so a test can
    // look at the state that holds only then. Empty by default, hence the check before each call.
    std::function<void()> on_launch;
    StatusCode launch_status = 0;
    SpawnEnd run_end;
    StatusCode answer = 0;
};

TEST_F(SystemSpawnTest, SystemClosesAndReopensTheLogFilesAndRestoresTheDirectory) {
    ASSERT_EQ(LOG_OPEN("one", "*._lg", 0), 0);
    ASSERT_EQ(LOG_SCRIPT_OPEN("rec", "*.slm", 0), 0);
    // The tests that expect a log to be reopened put the name given to LOG_OPEN into this record
    // first; the test of a refused command, whose log stays open, does without.
    log_file_record().params.values[0].set("one");
    log_script_record().params.values[0].set("rec");
    LOG_WRITE("before", 0);
    fs::create_directory(dir / "elsewhere");
    // The only moment at which both logs can be seen closed (unit -1). The change of directory
    // gives SYSTEM something to undo, which the check of current_path after the command relies on.
    on_launch = [this] {
        EXPECT_EQ(log_file_record().unit, -1);
        EXPECT_EQ(log_script_record().unit, -1);
        fs::current_path(dir / "elsewhere");
        events.push_back("run");
    };
    EXPECT_EQ(system("SYSTEM \"ls -l\""), 0);
    ASSERT_EQ(launched.size(), 1u);
    // The quoted text travels as one argument after "-c"; splitting it into "ls" and "-l" is left
    // to the shell.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/bin/sh", "-c", "ls -l"}));
    EXPECT_TRUE(waited[0]);
    EXPECT_EQ(events, (std::vector<std::string>{"run"}));
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_TRUE(LOG_IS_ON());
    EXPECT_TRUE(LOG_SCRIPT_IS_ON());
    // Written after the reopening. "before" still at the start and "after" at the end show
    // together that the file is continued and not started anew; what SYSTEM itself logs between
    // them is left open.
    LOG_WRITE("after", 0);
    LOG_CLOSE();
    LOG_SCRIPT_CLOSE();
    std::ifstream log("one._lg");
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_TRUE(all.starts_with("before\n")) << all;
    EXPECT_TRUE(all.ends_with("after\n")) << all;
    std::ifstream rec("rec.slm");
    std::string script((std::istreambuf_iterator<char>(rec)), {});
    // The script log takes the command line and none of the LOG_WRITE texts, so the whole file is
    // this one line.
    EXPECT_EQ(script, "SYSTEM \"ls -l\"\n");
}

TEST_F(SystemSpawnTest, AnsweringNoTouchesNothing) {
    ASSERT_EQ(LOG_OPEN("one", "*._lg", 0), 0);
    // LOG_IS_ON alone could not tell an untouched log from one that was closed and opened again,
    // so the unit is compared as well.
    const std::int32_t unit = log_file_record().unit;
    answer = 1029;
    EXPECT_EQ(system("SYSTEM date"), 1029);
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(log_file_record().unit, unit);
    EXPECT_TRUE(LOG_IS_ON());
}

TEST_F(SystemSpawnTest, AFailedStartStillReopensTheLog) {
    ASSERT_EQ(LOG_OPEN("one", "*._lg", 0), 0);
    log_file_record().params.values[0].set("one");
    // Here the start itself fails, unlike a command that starts and ends badly; the status 2 comes
    // back unchanged.
    launch_status = 2;
    EXPECT_EQ(system("SYSTEM nothing"), 2);
    EXPECT_TRUE(LOG_IS_ON());
}

// A command that does not end well is named with how it ended; the log
// files come back all the same.
TEST_F(SystemSpawnTest, SystemReportsACommandThatEndsBadly) {
    struct Case {
        const char* line;
        SpawnEnd end;
        StatusCode status;
        const char* message;
    };
    // SpawnEnd holds the exit code, the interrupted flag and the output. A negative code is a
    // signal number with its sign turned: -9 is reported as signal 9. The interrupted flag goes
    // first: -15 with the flag set gives 1029 and only the command's name, with no word of signal
    // 15. Code 0 leaves no message.
    const Case cases[] = {
        {"SYSTEM \"exit 3\"", {3, false, {}}, -1, "Command \"exit 3\" ended with exit code 3"},
        {"SYSTEM \"kill -9 $$\"", {-9, false, {}}, -1, "Command \"kill -9 $$\" was ended by signal 9"},
        {"SYSTEM \"sleep 12\"", {-15, true, {}}, 1029, "Command \"sleep 12\""},
        {"SYSTEM true", {0, false, {}}, 0, ""},
    };
    ASSERT_EQ(LOG_OPEN("one", "*._lg", 0), 0);
    log_file_record().params.values[0].set("one");
    for (const Case& c : cases) {
        // Without this the last case, which expects an empty text, would see the message of the
        // case before it.
        pending_error_text_reset();
        run_end = c.end;
        EXPECT_EQ(system(c.line), c.status) << c.line;
        EXPECT_EQ(pending_error_text().str(), c.message) << c.line;
        EXPECT_TRUE(LOG_IS_ON()) << c.line;
    }
}

// A command run without a terminal: its output goes into the log, its last
// line stays on the status line.
TEST_F(SystemSpawnTest, TheOutputOfACommandGoesIntoTheLog) {
    ASSERT_EQ(LOG_OPEN("one", "*._lg", 0), 0);
    log_file_record().params.values[0].set("one");
    std::vector<std::string> shown;
    cmd_services().status_line = [&shown](TextIn text) { shown.emplace_back(text_trim(text)); };
    // Mixed line ends and a blank last line: the log gets "first\nhi\n" without the carriage
    // return, and the status line shows "hi", the last line that is not blank.
    run_end.output = "first\r\nhi\n\n";
    EXPECT_EQ(system("SYSTEM \"echo hi\""), 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "hi");
    // A command that writes nothing blanks the status line, so the "hi" of the previous command
    // does not stay, and the log gets no "Output of" heading for it.
    run_end.output = "";
    EXPECT_EQ(system("SYSTEM true"), 0);
    EXPECT_EQ(shown.back(), "");
    LOG_CLOSE();
    std::ifstream log("one._lg");
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(all.find("Output of \"echo hi\":\nfirst\nhi\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("Output of \"true\""), std::string::npos) << all;
}

// The real run: the exit code comes back, and the break key ends the
// command with whatever it started.
TEST_F(SystemSpawnTest, TheBreakKeyEndsTheCommandAndWhatItStarted) {
    // Puts the real run back in place of the fixture's recorder; from here on this test starts
    // true processes.
    spawn_services_reset();
    SpawnEnd end;
    EXPECT_EQ(spawn_services().run({"/bin/sh", "-c", "exit 3"}, end), 0);
    EXPECT_EQ(end.code, 3);
    EXPECT_FALSE(end.interrupted);
    // Without a terminal, what it writes is kept (standard output and error).
    EXPECT_EQ(spawn_services().run({"/bin/sh", "-c", "echo hi; echo oops >&2"}, end), 0);
    // end is the same object as in the run above, so the exact comparison also shows that each run
    // sets the output afresh.
    EXPECT_EQ(end.output, "hi\noops\n");

    // A flag left set from earlier would end the next run at once.
    brk_reset();
    const fs::path pid_file = dir / "bg.pid";
    // run blocks until the command ends, so the break has to come from a second thread. It waits
    // at most 1000 times 10 ms for the pid file, then 50 ms more to let the shell reach its wait.
    // The flag is set even if the file never appears, so the run is still told to stop.
    std::thread breaker([&] {
        for (int k = 0; k < 1000 && !fs::exists(pid_file); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break_flag().value.store(1);
    });
    // The pid is written to bg.tmp and then renamed, so once bg.pid exists its content is
    // complete. The final wait keeps the shell alive while its sleep runs in the background,
    // giving the break two processes to end.
    const std::string script = "sleep 60 & echo $! > bg.tmp && mv bg.tmp bg.pid; wait";
    // The status is 0 even for an interrupted command, because the start succeeded; how it ended
    // is told in end alone.
    EXPECT_EQ(spawn_services().run({"/bin/sh", "-c", script}, end), 0);
    // Joined before the flag is cleared; a later store from the thread would leave the flag set
    // for the next test.
    breaker.join();
    brk_reset();
    EXPECT_TRUE(end.interrupted);
    std::string pid;
    std::ifstream(pid_file) >> pid;
    // With an empty pid the path below would be "/proc//stat", the system-wide file, whose first
    // line has no ")" and would pass as a process that is gone.
    ASSERT_FALSE(pid.empty());
    // The background sleep goes too (a zombie until its new parent collects it).
    bool gone = false;
    // A killed process does not vanish at once, so its state is asked for up to 300 times, 10 ms
    // apart, about 3 seconds.
    for (int k = 0; k < 300 && !gone; ++k) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        std::getline(stat, line);
        // The line reads "pid (name) state ...", and the name may itself hold blanks or brackets,
        // so the last ")" is the one that counts. In "4711 (sleep) Z" it stands at 11, and the
        // state letter at 11 + 2 = 13.
        const std::size_t close = line.rfind(')');
        // The order of the tests matters: npos + 2 wraps round to 1, which lies past the end of an
        // empty line, and substr would throw.
        gone = !stat || close == std::string::npos || line.substr(close + 2, 1) == "Z";
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "process " << pid << " still runs";
}

// An executable stand-in named name in the test's own PATH directory.
void install_program(const fs::path& bin, const std::string& name) {
    fs::create_directories(bin);
    std::ofstream(bin / name) << "#!/bin/sh\n";
    // A file made by ofstream has no execute permission, and these programs have to look
    // executable. The stream is a temporary, so the file is already closed here.
    fs::permissions(bin / name, fs::perms::owner_all);
}

// The default command runs the user's shell in a terminal: DRAV$TERMINAL's
// command line, else the platform's terminal found in PATH.
TEST_F(SystemSpawnTest, BlankOrCmdOpensTheUsersShellInATerminal) {
    struct Case {
        const char* name;
        const char* terminal_setting;       // DRAV$TERMINAL; nullptr: unset
        std::vector<std::string> programs;  // in PATH
        std::vector<std::string> argv;      // what is started
    };
    // A setting that brings its own "-e" command is used as it is; one without it gets "-e" and
    // the user's shell added at the end. With no setting and both programs present,
    // x-terminal-emulator is taken before xterm.
    const Case cases[] = {
        {"SettingWithItsOwnCommand", "xterm -e bash", {"xterm"}, {"xterm", "-e", "bash"}},
        {"SettingGetsTheShell", "xterm -fa Mono", {"xterm"}, {"xterm", "-fa", "Mono", "-e", "/bin/zsh"}},
        {"PlatformTerminal", nullptr, {"x-terminal-emulator", "xterm"},
         {"x-terminal-emulator", "-e", "/bin/zsh"}},
        {"OtherPlatformTerminal", nullptr, {"xterm"}, {"xterm", "-e", "/bin/zsh"}},
    };
    testing::EnvGuard env;
    env.set("SHELL", "/bin/zsh");
    for (const Case& c : cases) {
        // A directory for each case, so the last case, which has only xterm, cannot find the
        // x-terminal-emulator installed for the case before it.
        const fs::path bin = dir / c.name;
        for (const std::string& p : c.programs) install_program(bin, p);
        // PATH holds only this directory, so a terminal installed on the machine running the test
        // cannot be picked.
        env.set("PATH", bin.string());
        if (c.terminal_setting != nullptr)
            env.set("DRAV_TERMINAL", c.terminal_setting);
        else
            env.unset("DRAV_TERMINAL");
        launched.clear();
        waited.clear();
        // "CMD" with trailing blanks and a wholly blank command lead to the same argv; the two
        // calls differ only in waiting, which waited checks below.
        EXPECT_EQ(SYS_COMMAND("CMD  "), 0) << c.name;
        EXPECT_EQ(SPAWN_NOWAIT("   "), 0) << c.name;
        ASSERT_EQ(launched.size(), 2u) << c.name;
        EXPECT_EQ(launched[0], c.argv) << c.name;
        EXPECT_EQ(launched[1], c.argv) << c.name;
        EXPECT_TRUE(waited[0]);
        EXPECT_FALSE(waited[1]);
    }
}

// Each verb whose outside program is missing says so in one message that
// names the program and where it was looked for.
TEST_F(SystemSpawnTest, MissingProgramsAreNamedWithWhereTheyWereLookedFor) {
    struct Case {
        const char* name;
        const char* terminal_setting;  // DRAV$TERMINAL; nullptr: unset
        const char* system_drive;      // SystemDrive; nullptr: unset
        const char* line;              // SYSTEM or SPAWN
        std::string message;
    };
    // The two SYSTEM cases list where a terminal was looked for, and a set terminal is named by
    // its first word, "konsole" without "--hold". The SPAWN cases list the variables in search
    // order, and SystemDrive appears only when it is set.
    const Case cases[] = {
        {"NoPlatformTerminal", nullptr, nullptr, "SYSTEM cmd",
         "Terminal not found: looked in PATH for x-terminal-emulator, xterm"},
        {"SetTerminalMissing", "konsole --hold", nullptr, "SYSTEM cmd",
         "Terminal konsole not found: looked in PATH (DRAV$TERMINAL)"},
        {"NoProfileFitting", nullptr, nullptr, "SPAWN",
         "Profile-fitting program karven not found: looked in DRAV$SYSTEM: (not defined), KARV$SYSTEM: (not defined)"},
        {"NoProfileFittingOnTheDrive", nullptr, "/nowhere", "SPAWN",
         "Profile-fitting program karven not found: looked in DRAV$SYSTEM: (not defined), KARV$SYSTEM: (not defined), "
         "SystemDrive (/nowhere)"},
    };
    testing::EnvGuard env;
    // This directory is never created, so a search through PATH finds nothing.
    env.set("PATH", (dir / "empty").string());
    for (const Case& c : cases) {
        if (c.terminal_setting != nullptr)
            env.set("DRAV_TERMINAL", c.terminal_setting);
        else
            env.unset("DRAV_TERMINAL");
        if (c.system_drive != nullptr)
            env.set("SystemDrive", c.system_drive);
        else
            env.unset("SystemDrive");
        pending_error_text_reset();
        launched.clear();
        const StatusCode status =
            std::string(c.line).starts_with("SPAWN") ? spawn(c.line) : system(c.line);
        EXPECT_EQ(status, -1) << c.name;
        // The failure has to come before the start: no program was handed to launch or run.
        EXPECT_TRUE(launched.empty()) << c.name;
        EXPECT_EQ(pending_error_text().str(), c.message) << c.name;
    }
}

TEST_F(SystemSpawnTest, SpawnWithACommandBypassesTheSearch) {
    // Marks a curve as present, to show that a SPAWN with its own command does not add a curve
    // file to the arguments.
    raw_trace().present = -1;
    EXPECT_EQ(spawn("SPAWN \"/opt/x/fit -q\""), 0);
    ASSERT_EQ(launched.size(), 1u);
    // Unlike SYSTEM there is no shell between: the line is split into arguments and the program is
    // started directly, without waiting.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/opt/x/fit", "-q"}));
    EXPECT_FALSE(waited[0]);

    // A command past 80 characters starts whole, never cut.
    const std::string program = "/opt/" + std::string(150, 'p') + "/fit";
    launched.clear();
    EXPECT_EQ(spawn("SPAWN \"" + program + " -q\""), 0);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{program, "-q"}));
}

// The places are filled from the last searched to the first, and the earlier files stay. Each
// check therefore shows that the new place wins over all those filled before it.
TEST_F(SystemSpawnTest, SearchOrder) {
    const fs::path sys = dir / "sys", karv = dir / "karv", drive = dir / "drive";
    ::setenv("SystemDrive", drive.c_str(), 1);
    touch(drive / "VestPlus" / "karven");
    // A program found on the drive is returned with backslashes between the parts, while touch
    // made the file with the platform's own separator, so the two spellings differ.
    EXPECT_EQ(detail::spawn_find_program(), drive.string() + "\\VestPlus\\karven");
    touch(drive / "Mirtos2P" / "mirtos2");
    EXPECT_EQ(detail::spawn_find_program(), drive.string() + "\\Mirtos2P\\mirtos2");
    touch(karv / "karven");
    ::setenv("KARV_SYSTEM", (karv.string() + "/").c_str(), 1);
    // The variable's value already ends in "/", and the result has just one separator before the
    // name.
    EXPECT_EQ(detail::spawn_find_program(), (karv / "karven").string());
    touch(sys / "karven");
    ::setenv("DRAV_SYSTEM", (sys.string() + "/").c_str(), 1);
    EXPECT_EQ(detail::spawn_find_program(), (sys / "karven").string());
}

TEST_F(SystemSpawnTest, SpawnWritesTheCurveIntoAPrivateTemporaryDirectory) {
    const fs::path karv = dir / "karv", tmp = dir / "tmp";
    touch(karv / "karven");
    fs::create_directory(tmp);
    ::setenv("KARV_SYSTEM", (karv.string() + "/").c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::vector<std::string> written;
    // Answers 0 at the first call and 5 at the second, so one function serves both the successful
    // and the failed write below. It creates no file; the checks that follow are about the private
    // directory.
    spawn_services().write_curve = [&](std::int32_t mode, TextIn title, TextOut file, TextIn format,
                                       std::int32_t append, float scale) {
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(text_trim(title), "Quartz powder");  // the curve's own title
        EXPECT_EQ(text_trim(format), "DOZIVEVized");
        EXPECT_EQ(append, 0);
        EXPECT_EQ(scale, 1.0f);
        written.emplace_back(text_trim(std::string_view(file.data(), file.size())));
        return written.size() == 1 ? 0 : 5;
    };

    // No curve: the program alone.
    EXPECT_EQ(spawn("SPAWN"), 0);
    // No curve is present yet, so the writer is not called; the later check that written has one
    // entry relies on this too.
    EXPECT_EQ(launched.back(), (std::vector<std::string>{(karv / "karven").string()}));

    // A curve read from sample.raw goes to <private dir>/sample.raw.
    raw_trace().present = -1;
    RAW_SET_TITLE("Quartz powder");
    // The curve's name carries a directory in the backslash style; only what follows the last
    // backslash, "sample.raw", may become the file name.
    raw_trace().source_name.set("D:\\data\\sample.raw");
    EXPECT_EQ(spawn("SPAWN"), 0);
    ASSERT_EQ(written.size(), 1u);
    const fs::path file = written[0];
    EXPECT_EQ(file.filename(), "sample.raw");
    // The file lies at tmp/drav-spawn-.../sample.raw, so two steps up have to reach tmp.
    EXPECT_EQ(file.parent_path().parent_path(), tmp);
    EXPECT_TRUE(file.parent_path().filename().string().starts_with("drav-spawn-"));
    // The mask keeps only the bits of users who are neither owner nor group; none of them may be
    // set.
    EXPECT_EQ((fs::status(file.parent_path()).permissions() & fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(launched.back(), (std::vector<std::string>{(karv / "karven").string(), file.string()}));

    // No file name: temp.raw; a failed write starts the program alone and
    // its directory is gone at once.
    raw_trace().source_name.clear();
    // The writer returns 5 this time, yet SPAWN still returns 0: a curve that cannot be written
    // does not stop the program from starting.
    EXPECT_EQ(spawn("SPAWN"), 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(fs::path(written[1]).filename(), "temp.raw");
    EXPECT_FALSE(fs::exists(fs::path(written[1]).parent_path()));
    EXPECT_EQ(launched.back(), (std::vector<std::string>{(karv / "karven").string()}));

    // The directory of the written curve stays while the program may read it
    // and goes when the program ends.
    EXPECT_TRUE(fs::exists(file.parent_path()));
    // Called by hand here, so the removal can be checked while the test is still running.
    spawn_remove_temp_dirs();
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// A program that could not be started leaves no directory behind.
TEST_F(SystemSpawnTest, SpawnThatCannotStartRemovesTheCurveDirectory) {
    const fs::path karv = dir / "karv", tmp = dir / "tmp";
    touch(karv / "karven");
    fs::create_directory(tmp);
    ::setenv("KARV_SYSTEM", (karv.string() + "/").c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    spawn_services().write_curve = [&](std::int32_t, TextIn, TextOut file, TextIn, std::int32_t,
                                       float) {
        // The name arrives in a fixed-length field, so its padding is trimmed before use. Unlike
        // the writer in the test above, this one creates the file, so the directory to be removed
        // is not empty.
        std::ofstream(std::string(text_trim(std::string_view(file.data(), file.size()))))
            << "curve";
        return 0;
    };
    // Takes the place of the fixture's launch, so this start is not recorded in launched; only the
    // status 2 comes back.
    spawn_services().launch = [](const std::vector<std::string>&, bool) -> StatusCode {
        return 2;
    };
    raw_trace().present = -1;
    EXPECT_EQ(spawn("SPAWN"), 2);
    // Both the curve file and the private directory around it have to be gone.
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(ProcessSplit, CommandLines) {
    // Blanks and tabs separate, and those at the ends of the line yield no arguments. A quoted
    // empty text is one empty argument, while an empty line has none. Inside quotes a doubled
    // quote stands for one: "a ""q"" b" becomes a "q" b as a single argument.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  \"x y\" z  ", {"x y", "z"}},
        {"\"\"", {""}},
        {"say \"a \"\"q\"\" b\"", {"say", "a \"q\" b"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(os_split_command_line(c.line), c.args) << c.line;
}

}  // namespace
}  // namespace drav::test
