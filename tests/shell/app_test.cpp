// The program title, the logical-name choice, menu marks and the console
// file "stdout.txt".
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/app.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/unattended.h"

namespace drav::test {
namespace {

TEST(AppTitle, TwentyCharactersBlankPadded) {
    FixedText<32> title;
    APP_TITLE(title.span());
    EXPECT_EQ(title.view(), "DRAV for WNT V4.1.16            ");
    FixedText<4> short_field;
    APP_TITLE(short_field.span());
    EXPECT_EQ(short_field.view(), "DRAV");
    FixedText<16> prefix;
    APP_TEST_DATA_PREFIX(prefix.span());
    EXPECT_EQ(prefix.str(), "DRAV$TEST:drav");
}

TEST(AppLogicalName, ProductNameThenInstallationName) {
    testing::EnvGuard env;
    env.unset("DRAV_FRAMES");
    env.unset("TEKO_FRAMES");
    FixedText<80> result;
    StatusCode status = 0;
    APP_LOGICAL_NAME("FRAMES:", result.span(), status);
    EXPECT_EQ(result.str(), "DRAV$FRAMES:");
    EXPECT_EQ(status, -1);

    env.set("TEKO_FRAMES", "/data/frames/");
    APP_LOGICAL_NAME("FRAMES:", result.span(), status);
    EXPECT_EQ(result.str(), "TEKO$FRAMES:");  // the name, never its translation
    EXPECT_EQ(status, 0);

    env.set("DRAV_FRAMES", "/srv/frames/");
    APP_LOGICAL_NAME("FRAMES:", result.span(), status);
    EXPECT_EQ(result.str(), "DRAV$FRAMES:");
    EXPECT_EQ(status, 0);
}

// A directory named in the environment without its closing "/" still takes
// the names of specs on its device; other values are left as they are.
TEST(AppDefaultLogicalNames, DirectoriesGetTheirClosingSlash) {
    testing::EnvGuard env;
    testing::TempDir dir;
    env.set("DRAV_PROJECT", dir / "projects.txt");
    std::filesystem::create_directory(dir / "frames");
    const std::string frames = dir / "frames";
    struct Case {
        const char* name;
        std::string value;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"DRAV_FRAMES", frames, frames + "/"},
        {"TEKO$CALIB", frames, frames + "/"},
        {"SYSDATA", frames, frames + "/"},
        {"DRAV_SCRIPTS", frames + "/", frames + "/"},      // closed already
        {"DRAV_SYSTEM", dir / "missing", std::string(app_system_directory())},  // no such directory: refused
        {"DRAV_CALIB", "DATA:", "DATA:"},                   // another logical name
        {"DRAV_TERMINAL", frames, frames},                  // not a directory name
    };
    for (const Case& c : cases) env.set(c.name, c.value);
    env.unset("DRAV_SYSDATA");  // set by the call; put back afterwards
    app_default_logical_names();
    for (const Case& c : cases) {
        const char* v = std::getenv(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(std::string(v), c.after) << c.name;
    }
    FixedText<256> full;
    IOPEN_TRANSLATE("DRAV$FRAMES:a.mfrm", "", full.span());
    EXPECT_EQ(full.str(), frames + "/a.mfrm");
}

// SYSDATA and SCRIPTS mean one directory whichever name a spec takes: the
// bare one ("SYSDATA:bb.lut") or the program's, which the script search
// uses ("DRAV$SYSDATA:" from APP_LOGICAL_NAME).
TEST(AppDefaultLogicalNames, OneDirectoryForEachSpellingOfSysdataAndScripts) {
    const std::string data(app_data_directory());
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> set;
        const char* sysdata;  // the directory both spellings of SYSDATA: name
        const char* scripts;  // and of SCRIPTS: ("" when it has none)
    };
    const Case cases[] = {
        {"nothing set", {}, nullptr, ""},
        {"the bare names", {{"SYSDATA", "/bare/"}, {"SCRIPTS", "/s/"}}, "/bare/", "/s/"},
        {"the program's names", {{"DRAV_SYSDATA", "/own/"}, {"DRAV$SCRIPTS", "/s2/"}}, "/own/", "/s2/"},
        {"the installation's", {{"TEKO_SYSDATA", "/inst/"}}, "/inst/", ""},
        {"the program's before the bare", {{"SYSDATA", "/bare/"}, {"DRAV_SYSDATA", "/own/"}}, "/own/", ""},
        {"the installation's before the bare", {{"SYSDATA", "/bare/"}, {"TEKO$SYSDATA", "/inst/"}}, "/inst/", ""},
        {"a chain", {{"SYSDATA", "OTHER"}, {"OTHER", "/chained/"}}, "/chained/", ""},
    };
    // The folders named are there (one that is not is refused).
    testing::TempDir base;
    const std::string at = base.path();
    for (const char* folder : {"bare", "own", "inst", "s", "s2", "chained"})
        std::filesystem::create_directory(at + "/" + folder);
    const auto there = [&at](const char* value) { return value[0] == '/' ? at + value : std::string(value); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::EnvGuard env;
        for (const char* name : {"SYSDATA", "SCRIPTS", "OTHER"})
            for (const char* prefix : {"", "DRAV_", "DRAV$", "TEKO_", "TEKO$"}) env.unset(std::string(prefix) + name);
        env.set("DRAV_PROJECT", "/nowhere/projects.txt");
        for (const auto& [name, value] : c.set) env.set(name, there(value));
        app_default_logical_names();
        EXPECT_TRUE(app_refused_directories().empty());
        for (const auto& [name, expected] : {std::pair<const char*, std::string>{"SYSDATA", c.sysdata ? there(c.sysdata) : data},
                                             std::pair<const char*, std::string>{"SCRIPTS", *c.scripts ? there(c.scripts) : ""}}) {
            FixedText<80> own;
            StatusCode status = 0;
            APP_LOGICAL_NAME(std::string(name) + ":", own.span(), status);
            FixedText<256> bare, program;
            IOPEN_TRANSLATE(std::string(name) + ":x.slm", "", bare.span());
            IOPEN_TRANSLATE(own.str() + "x.slm", "", program.span());
            if (expected.empty()) {
                EXPECT_NE(status, 0) << name;
                continue;
            }
            EXPECT_EQ(bare.str(), expected + "x.slm") << name;
            EXPECT_EQ(program.str(), expected + "x.slm") << name << " as " << own.str();
        }
    }
}

TEST(AppUserLevel, SetReturnsThePrevious) {
    app_state_reset();
    EXPECT_EQ(APP_GET_USER_LEVEL(), 1);
    EXPECT_EQ(APP_SET_USER_LEVEL(3), 1);
    EXPECT_EQ(APP_GET_USER_LEVEL(), 3);
    app_state_reset();
}

TEST(AppMenuMark, MatchingEntriesGetTheMark) {
    std::array<FixedText<24>, 5> commands{FixedText<24>("LOGFILE /LTOGGLE"),
                                          FixedText<24>("logfile /stoggle"), FixedText<24>("LEVEL1"),
                                          FixedText<24>(""), FixedText<24>("LOG")};
    std::array<FixedText<40>, 5> labels{FixedText<40>("...&Log"), FixedText<40>("......&Script"),
                                        FixedText<40>("...Level &1"), FixedText<40>("&Menu"),
                                        FixedText<40>("...Short")};
    struct Case {
        std::string command;
        std::int32_t state;
        std::array<std::string, 5> labels;
    };
    const Case cases[] = {
        // The shorter text decides: "LOG" matches both LOGFILE entries, a
        // blank command line matches anything.
        {"LOGFILE /LTOGGLE", 1, {".+.&Log", "......&Script", "...Level &1", "&+enu", ".+.Short"}},
        {"logfile /STOGGLE", 0, {".+.&Log", "......&Script", "...Level &1", "&.enu", "...Short"}},
        {"LOGFILE /STOGGLE", 1, {".+.&Log", "....+.&Script", "...Level &1", "&+enu", ".+.Short"}},
        {"LEVEL1", -1, {".+.&Log", "....+.&Script", "._.Level &1", "&_enu", ".+.Short"}},
        {"LEVEL1", 7, {".+.&Log", "....+.&Script", "._.Level &1", "&_enu", ".+.Short"}},
    };
    for (const Case& c : cases) {
        APP_SET_MENU_MARK(c.command, commands, labels, 5, c.state);
        for (std::size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ(labels[i].str(), c.labels[i]) << c.command << " " << c.state << " entry " << i;
    }
    // The count limits the entries looked at.
    APP_SET_MENU_MARK("LEVEL1", commands, labels, 2, 1);
    EXPECT_EQ(labels[2].str(), "._.Level &1");
}

// ---- The console file ---------------------------------------------------------------

class ConsoleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        previous_ = buffer;
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        app_state_reset();
    }
    void TearDown() override {
        app_state_reset();
        err_reset();
        EXPECT_EQ(::chdir(previous_.c_str()), 0);
    }

    testing::TempDir dir;
    testing::EnvGuard env;
    testing::TempDir elsewhere;

private:
    std::string previous_;
};

TEST_F(ConsoleFileTest, KeptOnlyWithContentAndTheDebugName) {
    struct Case {
        bool written;
        bool debug_named;
        bool kept;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        if (c.debug_named) {
            env.set("TEKO_DBGLEVEL", "0");
        } else {
            env.unset("TEKO_DBGLEVEL");
        }
        APP_OPEN_STDOUT();
        ASSERT_TRUE(dir.exists("stdout.txt"));
        if (c.written) console_write(" a console line\r\n");
        // A project switch changes the working directory meanwhile.
        ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
        APP_CLOSE_STDOUT();
        EXPECT_EQ(dir.exists("stdout.txt"), c.kept) << c.written << c.debug_named;
        EXPECT_FALSE(elsewhere.exists("stdout.txt"));
        if (c.kept) {
            EXPECT_EQ(dir.read("stdout.txt"), " a console line\r\n");
        }
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    }
}

TEST_F(ConsoleFileTest, AnOldFileIsEmptiedAndClosingTwiceIsHarmless) {
    env.set("TEKO_DBGLEVEL", "1");
    dir.write("stdout.txt", "old output of an earlier run\n");
    APP_OPEN_STDOUT();
    EXPECT_EQ(DBG_LEVEL(), 1);
    std::printf("new\n");
    APP_CLOSE_STDOUT();
    APP_CLOSE_STDOUT();
    EXPECT_EQ(dir.read("stdout.txt"), "new\n");
    EXPECT_EQ(DBG_LEVEL(), 0);  // closing the console sets the debug level to 0
}

// What an unattended run shows its caller goes to the standard output the
// program was started with, not into the console file.
TEST_F(ConsoleFileTest, CallerOutputBypassesTheConsoleFile) {
    env.set("TEKO_DBGLEVEL", "1");
    ::testing::internal::CaptureStdout();
    APP_OPEN_STDOUT();
    console_write("a console line\r\n");
    ui_out_line("  for the caller  ");
    APP_CLOSE_STDOUT();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "for the caller\n");
    EXPECT_EQ(dir.read("stdout.txt"), "a console line\r\n");
}

}  // namespace
}  // namespace drav::test

namespace drav {
namespace {

// Without a project name in the environment the database is a file in the
// user's data directory; a name that is set is left alone.
// A folder the environment names that is not there is refused for this run
// in words naming it and the folder taken instead; the program's own
// default stands in this process alone (the environment the run was given
// is not written anywhere).
TEST(AppDefaultLogicalNames, AFolderThatIsNotThereIsRefusedForThisRun) {
    testing::TempDir dir;
    const std::string missing = dir / "missing";
    struct Case {
        const char* name;
        const char* logical;  // as the file routines name it
        std::string taken;    // the folder the run takes ("" none)
        std::string said;
    };
    const std::string data(app_data_directory());
    const std::string help(app_system_directory());
    const std::vector<Case> cases = {
        {"DRAV_SYSDATA", "SYSDATA", data,
         "Invalid system data directory " + missing + ": Reset to default system data directory " + data +
             " for this run."},
        {"TEKO_SYSDATA", "SYSDATA", data,
         "Invalid system data directory " + missing + ": Reset to default system data directory " + data +
             " for this run."},
        {"DRAV_SYSTEM", "SYSTEM", help,
         "Invalid system directory " + missing + ": Reset to default system directory " + help + " for this run."},
        {"DRAV_TEST", "TEST", data,
         "Invalid test data directory " + missing + ": Reset to default test data directory " + data +
             " for this run."},
        {"DRAV_SCRIPTS", "SCRIPTS", "", "Invalid scripts directory " + missing + ": not used for this run."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EnvGuard env;
        for (const char* name : {"SYSDATA", "SCRIPTS", "SYSTEM", "TEST"})
            for (const char* prefix : {"", "DRAV_", "DRAV$", "TEKO_", "TEKO$"}) env.unset(std::string(prefix) + name);
        env.set("DRAV_PROJECT", dir / "projects.txt");
        env.set(c.name, missing);
        app_default_logical_names();
        EXPECT_EQ(app_refused_directories(), std::vector<std::string>{c.said});
        FixedText<256> full;
        IOPEN_TRANSLATE(std::string("DRAV$") + c.logical + ":x.lut", "", full.span());
        if (!c.taken.empty())
            EXPECT_EQ(full.str(), c.taken + "x.lut");
        else
            EXPECT_EQ(full.str().find(missing), std::string::npos) << full.str();
    }
}

TEST(AppDefaultLogicalNames, ProjectDatabaseInTheDataDirectory) {
    testing::EnvGuard env;
    testing::TempDir dir;
    for (const char* name : {"DRAV_PROJECT", "DRAV$PROJECT", "TEKO_PROJECT", "TEKO$PROJECT"})
        env.unset(name);
    env.set("XDG_DATA_HOME", dir.path());
    app_default_logical_names();
    const char* v = std::getenv("DRAV_PROJECT");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), dir / "drav/projects.txt");

    env.unset("DRAV_PROJECT");
    env.set("TEKO_PROJECT", dir / "teko.txt");
    app_default_logical_names();
    EXPECT_EQ(std::getenv("DRAV_PROJECT"), nullptr);
}

}  // namespace
}  // namespace drav
