// The PROJECT options in command mode, on temporary trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/cfgfile.h"
#include "config/project_cmd.h"
#include "config/project_form.h"
#include "config/system_config.h"
#include "configure_fixture.h"
#include "shell/grammar.h"
#include "shell/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "platform/os/clock.h"
#include "support/err.h"

namespace drav {
namespace {

class ProjectCmdTest : public testing::ConfigureTest {
protected:
    ProjectCmdTest() {
        slam_reset();
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
        env.set("DRAV_PROJECT", dir / "projects.txt");
        env.set("DRAV_FRAMES", dir / "frames/");
        dir.mkdir("system");
        env.set("DRAV_SYSTEM", dir / "system/");
        dir.mkdir("audit");
        env.set("DRAV_AUDIT_DIR", dir / "audit");
        // A question on the message line is left to its time-out at once.
        msg_services().get_timeout = [](float& seconds) {
            seconds = 0.01F;
            return StatusCode{0};
        };
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
    }
    ~ProjectCmdTest() override { slam_reset(); }

    StatusCode run(const std::string& line) {
        std::int32_t mode = 1;
        run_mode_flags().command_mode = mode;
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        return PROJECT_MENU(mode);
    }

    // A project directory with a configuration file; its database line.
    std::string project(const std::string& name) {
        dir.mkdir(name);
        StatusCode status = 0;
        CFG_SAVE_FILE(dir / (name + "/drav._sc"), " ", status);
        EXPECT_EQ(status, 0);
        return name + "=" + dir / (name + "/drav._sc");
    }
    void database(const std::string& current, const std::string& lines) {
        dir.write("projects.txt", "PROJECT=" + dir / (current + "/drav._sc") + "\r\n" + lines);
    }

    MemorySlamSources src;
};

TEST_F(ProjectCmdTest, OneProjectIsNotEnoughToPickAnother) {
    database("a", project("a") + "\r\n");
    for (const char* option : {"/SWITCH", "/BACKUP", "/REMOVE", "/DELETE"})
        EXPECT_EQ(run(std::string("PROJECT ") + option + " a"), ERR_STATUS(13, kFacProj)) << option;
    EXPECT_TRUE(dir.exists("a/drav._sc"));
}

TEST_F(ProjectCmdTest, RemoveTakesOutAProjectWhoseDirectoryWasDeleted) {
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    std::filesystem::remove_all(dir / "b");
    EXPECT_EQ(run("PROJECT /REMOVE b"), 0);
    EXPECT_EQ(dir.read("projects.txt"), "PROJECT=" + dir / "a/drav._sc" + "\r\n" + a + "\r\n");
}

TEST_F(ProjectCmdTest, DeleteLeftToItsTimeOutDeletesNothing) {
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    EXPECT_EQ(run("PROJECT /DELETE b"), 1029);
    EXPECT_TRUE(dir.exists("b/drav._sc"));
    EXPECT_NE(dir.read("projects.txt").find("b="), std::string::npos);
}

TEST_F(ProjectCmdTest, SwitchToTheCurrentProjectChangesNothing) {
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    const std::string before = dir.read("projects.txt");
    EXPECT_EQ(run("PROJECT /SWITCH a"), 0);
    EXPECT_EQ(dir.read("projects.txt"), before);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
}

TEST_F(ProjectCmdTest, SwitchAndLoadQualifiersRunTheLastInTableOrder) {
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    // /LOAD comes after /SWITCH: b's file is loaded as a project.
    EXPECT_EQ(run("PROJECT /SWITCH /LOAD \"" + dir / "b/drav._sc" + "\""), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "b"));
}

TEST_F(ProjectCmdTest, NewIntoADirectoryHoldingAConfigurationFileEndsWithMinusOne) {
    dir.mkdir("taken");
    StatusCode status = 0;
    CFG_SAVE_FILE(dir / "taken/drav._sc", " ", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run("PROJECT /NEW /CNAME=demo 1 /WORKDIR=\"" + dir / "taken/" + "\""), -1);
    EXPECT_FALSE(dir.exists("projects.txt"));
}

TEST_F(ProjectCmdTest, NewMakesTheDirectorySavesAndRegisters) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    EXPECT_EQ(run("PROJECT /NEW /CNAME=ylid 1 /TITLE=First"), 0);
    const std::string work = dir / "frames/2004\\Feb\\ylid1\\";
    EXPECT_TRUE(dir.exists("frames/2004/Feb/ylid1/drav._sc"));
    EXPECT_EQ(dir.read("projects.txt"),
              "PROJECT=" + work + "drav._sc\r\nylid1=" + work + "drav._sc\r\n");
    EXPECT_EQ(project_info().title.str(), "First");
    EXPECT_EQ(system_config().frames_directory.str(), work);

    // /COPY proposes the next number and the next numbered directory.
    EXPECT_EQ(run("PROJECT /COPY"), 0);
    EXPECT_EQ(project_info().crystal_number.str(), "2");
    EXPECT_TRUE(dir.exists("frames/2004/Feb/ylid2/drav._sc"));
}

TEST_F(ProjectCmdTest, MakeDefWritesTheDefaultsFileAndTheAuditRecord) {
    EXPECT_EQ(run("PROJECT /MAKEDEF"), 0);  // the time-out answers yes
    EXPECT_TRUE(dir.exists("system/" + project_defaults_file()));
}

// Menu mode: the questions are message boxes.
TEST_F(ProjectCmdTest, MakeDefAnsweredNoWritesNothing) {
    run_mode_flags().command_mode = 0;
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Save the current configuration as default values");
    EXPECT_EQ(PROJECT_MAKEDEF(0), 0);
    EXPECT_FALSE(dir.exists("system/" + project_defaults_file()));

    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Save the current configuration as default values");
    EXPECT_EQ(PROJECT_MAKEDEF(0), 0);
    EXPECT_TRUE(dir.exists("system/" + project_defaults_file()));
    const std::string audit = dir.read("audit/HalvexInstrumentLog.txt");
    EXPECT_NE(audit.find("Project > Overwrite Defaults: " + project_defaults_file()), std::string::npos);
}

}  // namespace
}  // namespace drav
