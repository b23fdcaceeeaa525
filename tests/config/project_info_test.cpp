// The current project's record and name.
#include <gtest/gtest.h>

#include "config/project_name.h"
#include "frames/franame.h"
#include "support/err.h"
#include "support/test_env.h"

namespace drav {
namespace {

// The record and the name are shared state behind project_info() and the CRYST_ calls. Resetting
// both before and after each test, also when an ASSERT ends it early, keeps a name or title from
// reaching the next one.
class ProjectInfoTest : public ::testing::Test {
protected:
    void SetUp() override { project_info_reset(); }
    void TearDown() override { project_info_reset(); }
};

TEST_F(ProjectInfoTest, StartsBlankWithTheNameYlid000) {
    const ProjectInfo& info = project_info();
    EXPECT_EQ(info.crystal_name.str(), "");
    EXPECT_EQ(info.working_directory.str(), "");
    EXPECT_EQ(info.backup_flag, 0);
    // "ylid000" is one letter shorter than this text, so a fetch that did not blank the rest of
    // the field would leave "ylid000s".
    FixedText<80> name("previous");
    CRYST_GET_PROJNAME(name.span());
    EXPECT_EQ(name.str(), "ylid000");
}

TEST_F(ProjectInfoTest, TheNameFillsTheCallersFieldAndResetRestoresIt) {
    CRYST_SET_PROJNAME("quartz12");
    project_info().title.set("Quartz powder");
    FixedText<128> wide("x");
    CRYST_GET_PROJNAME(wide.span());
    EXPECT_EQ(wide.view(), std::string("quartz12") + std::string(120, ' '));
    FixedText<4> narrow;
    CRYST_GET_PROJNAME(narrow.span());
    EXPECT_EQ(narrow.view(), "quar");

    project_info_reset();
    CRYST_GET_PROJNAME(wide.span());
    EXPECT_EQ(wide.str(), "ylid000");
    EXPECT_EQ(project_info().title.str(), "");
}

// ---- Project name -------------------------------------------------------------

struct NameCase {
    const char* crystal;
    const char* number;
    int runchars;
    StatusCode status;
    std::string name;  // the project name afterwards
    // Length of the joined text without leading blanks, given for refused names too: "a b" and "1"
    // make 4.
    std::int32_t length;
};

TEST_F(ProjectInfoTest, ProjectNameIsBuiltAndChecked) {
    const std::string n30(30, 'q');
    const std::string n27(27, 'q');
    const NameCase cases[] = {
        {"ylid", "1", 1, 0, "ylid1", 5},
        {"  ylid", "  12", 1, 0, "ylid12", 6},       // leading blanks go
        {"ylid", "-3", 1, 0, "ylid", 4},             // a negative number is left out
        {"Lower_case", "7", 1, 0, "Lower_case7", 11},  // the case is kept
        {"", "", 1, 0, "", 0},                       // empty is valid
        {"Ab-1", "2", 1, -2, "ylid000", 5},          // "-" is not allowed
        {"a b", "1", 1, -2, "ylid000", 4},           // nor a blank inside
        {"ylid", "1.5", 1, -2, "ylid000", 7},
        {n30.c_str(), "1", 1, 0, n30 + "1", 31},     // limit 32 - 1
        {n30.c_str(), "12", 1, -2, "ylid000", 32},
        {n27.c_str(), "1", 4, 0, n27 + "1", 28},     // limit 32 - 4
        {n27.c_str(), "12", 4, -2, "ylid000", 29},
    };
    for (const NameCase& c : cases) {
        // Each case starts from "ylid000". The refused ones expect to find that name afterwards,
        // and one set by the case before would spoil the check.
        project_info_reset();
        frame_name_settings_reset();
        FRA_SET_NAME_RULES(8, c.runchars, 36, 3, 10);
        // Start values that no case expects, so an output the call leaves unset fails its check.
        std::int32_t length = -1;
        std::int32_t limit = -1;
        StatusCode status = 99;
        CRYST_PROJNAME(c.crystal, c.number, length, limit, status);
        EXPECT_EQ(status, c.status) << c.crystal << "|" << c.number;
        EXPECT_EQ(length, c.length) << c.crystal << "|" << c.number;
        // With runchars 1 the limit is 31: 30 letters and "1" just fit, while 30 and "12" make 32
        // and do not. With 4 it is 28.
        EXPECT_EQ(limit, 32 - c.runchars);
        FixedText<80> name;
        CRYST_GET_PROJNAME(name.span());
        EXPECT_EQ(name.str(), c.name) << c.crystal << "|" << c.number;
    }
    // The fixture resets only the project, so the name rules are put back here.
    frame_name_settings_reset();
}

TEST_F(ProjectInfoTest, ProjectNameTraceAtDebugLevelFour) {
    frame_name_settings_reset();
    std::int32_t length = 0;
    std::int32_t limit = 0;
    StatusCode status = 7;
    {
        testing::ConsoleCapture console;
        DBG_SET_LEVEL(3);
        CRYST_PROJNAME("ylid", "1", length, limit, status);
        EXPECT_EQ(console.text(), "");
        status = 7;
        DBG_SET_LEVEL(4);
        CRYST_PROJNAME("ylid", "2", length, limit, status);
        DBG_SET_LEVEL(0);
        // The line holds the name left by the silent call at level 3, the new name, the status as
        // it came in, the length and the limit. Status is set to 7 again above because the first
        // call overwrote it.
        EXPECT_NE(console.text().find("CRYST_PROJNAME: ylid1 ylid2 7 5 31"), std::string::npos)
            << console.text();
    }
    err_reset();
}

TEST_F(ProjectInfoTest, ProjectPanelLines) {
    struct Case {
        std::string name;
        std::string work;
        // Each line is 19 characters, the value set right in 11 places. A longer value keeps its
        // last 8 characters behind "...", so "averyverylongname" ends as "...longname". The part
        // up to a colon goes to WorkDev; a path without one shows (Default) there.
        std::array<std::string, 3> lines;
    };
    const Case cases[] = {
        {"ylid1", "C:\\frames\\a\\",
         {"Project       ylid1", "WorkDev          C:", "WorkDir  \\frames\\a\\"}},
        {"averyverylongname", "/home/op/frames/2004/Feb/ylid0001/",
         {"Project ...longname", "WorkDev   (Default)", "WorkDir ...lid0001/"}},
        {"", "", {"Project   (Default)", "WorkDev   (Default)", "WorkDir   (Default)"}},
    };
    for (const Case& c : cases) {
        CRYST_SET_PROJNAME(c.name);
        project_info().working_directory.set(c.work);
        EXPECT_EQ(project_panel_lines(), c.lines) << c.work;
    }
    // Nothing to draw on without a screen.
    CRYST_SHOW_PROJECT(0);
}

}  // namespace
}  // namespace drav
