// The project form's pieces, record 60 and the project selection.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/cfgfile.h"
#include "config/project_cmd.h"
#include "config/project_form.h"
#include "config/project_name.h"
#include "config_fixture.h"
#include "os/clock.h"
#include "support/err.h"
#include "support/test_env.h"

namespace drav::testing {
namespace {

// ---- The project name and its repair --------------------------------------------

struct RepairCase {
    std::string name;
    std::string number;
    bool valid_at_first;
    std::string repaired_name;  // after the repair the operator agreed to
    std::string project_name;   // the project name in the end
};

class ProjectNameTest : public ConfigTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(ProjectNameTest, RepairMakesAValidName) {
    const RepairCase& c = GetParam();
    FixedText<80> name(c.name);
    FixedText<80> number(c.number);
    std::int32_t length = 0;
    std::int32_t limit = 0;
    StatusCode status = 0;
    CRYST_PROJNAME(name.view(), number.view(), length, limit, status);
    EXPECT_EQ(status == 0, c.valid_at_first);
    if (status != 0) {
        project_repair_name(name, number, length, limit);
        EXPECT_EQ(name.str(), c.repaired_name);
        CRYST_PROJNAME(name.view(), number.view(), length, limit, status);
        EXPECT_EQ(status, 0);
    }
    FixedText<80> project;
    CRYST_GET_PROJNAME(project.span());
    EXPECT_EQ(project.str(), c.project_name);
}

const std::string k30(30, 'q');
std::string repeated(std::string_view text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
}
const std::string k15e = repeated("\xC3\xA9", 15);
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectNameTest,
    ::testing::Values(RepairCase{"Ab-1", "2", false, "AB_1", "AB_12"},
                      RepairCase{k30, "12", false, std::string(29, 'Q'), std::string(29, 'Q') + "12"},
                      RepairCase{"ylid", "-5", true, "", "ylid"},
                      RepairCase{"", "", true, "", ""},
                      RepairCase{"a b", "1", false, "A_B", "A_B1"},
                      // One character for each letter, whatever its bytes.
                      RepairCase{"pr\xC3\xBC" "f", "0", false, "PRUF", "PRUF0"},
                      RepairCase{"caf\xC3\xA9", "0", false, "CAFE", "CAFE0"},
                      RepairCase{"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB1\xD0\xB0", "1", false, "_____",
                                 "_____1"},
                      RepairCase{"m\xC3\xA4\xC3\x9F \xE2\x82\xAC\xF0\x9F\x98\x80", "2", false,
                                 "MAS___", "MAS___2"},
                      // The cut counts letters, not bytes.
                      RepairCase{std::string(15, 'q') + k15e, "12", false,
                                 std::string(15, 'Q') + std::string(14, 'E'),
                                 std::string(15, 'Q') + std::string(14, 'E') + "12"}));

// "Crystal" reads "Sample", one blank after it as before (never the two
// that a word one letter shorter in the same place leaves).
TEST(ProjectFormText, CrystalBecomesSample) {
    EXPECT_EQ(project_form_edit_text("Crystal Name (32-X chars)", 1), "Sample Name (32-X chars)");
    EXPECT_EQ(project_form_edit_text("Clear Crystal info?", 1), "Clear sample info?");
    EXPECT_EQ(project_form_edit_text("Name of crystal (project name = crystal name + number)", 2),
              "Name of sample (project name = sample name + number)");
    // Labels change only the first occurrence.
    EXPECT_EQ(project_form_edit_text("crystal crystal", 1), "Sample crystal");
    EXPECT_EQ(project_form_edit_text("Title", 1), "Title");
}

class ProjectFormTest : public ConfigTest {
protected:
    EnvGuard env;
};

TEST_F(ProjectFormTest, ProjectDirectoryIsRootYearMonthAndName) {
    env.set("DRAV_FRAMES", dir / "frames/");
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // 15 February 2004, UTC
    ScopedClock scoped(clock);
    std::string result;
    // Joined with the root's "/", also where "\\" was typed: no mixed separators.
    ASSERT_TRUE(project_expand_directory("$project\\raw", "ylid0001", result));
    EXPECT_EQ(result, dir / "frames/2004/Feb/ylid0001/raw");
    ASSERT_TRUE(project_expand_directory("/data/x/", "ylid0001", result));
    EXPECT_EQ(result, "/data/x/");
    // A directory that does not fit into 80 characters is refused, not cut.
    env.set("DRAV_FRAMES", "/" + std::string(75, 'f') + "/");
    result = "unchanged";
    EXPECT_FALSE(project_expand_directory("$PROJECT", "ylid0001", result));
    EXPECT_EQ(result, "unchanged");
}

TEST_F(ProjectFormTest, CheckNameRefusesReservedAndTooLongNames) {
    std::string values(20 * 80, ' ');
    values.replace(80, 7, "unknown");
    values.replace(160, 1, "0");
    std::vector<float> numbers(20, 0.0F);
    std::int32_t refresh = 0;

    FixedText<80> typed("project7");
    PROJECT_CHECK_NAME(typed.span(), values, numbers, 20, 2, refresh);
    EXPECT_EQ(typed.str(), "unknown");

    typed.set(std::string(40, 'a'));
    PROJECT_CHECK_NAME(typed.span(), values, numbers, 20, 2, refresh);
    EXPECT_EQ(refresh, -2);
    EXPECT_EQ(typed.str(), "unknown");

    typed.set("quartz");
    PROJECT_CHECK_NAME(typed.span(), values, numbers, 20, 2, refresh);
    EXPECT_EQ(refresh, 0);
    EXPECT_EQ(typed.str(), "quartz");
}

// Record 60 read as the configuration of a project being entered gives the
// directory of the file read, whatever the record holds.  Read as settings
// only (CONFIGURE /READ, a start-up or defaults file) from another folder, it
// leaves the project in force, and where its frames go, as they were.
TEST_F(ProjectFormTest, RecordSixtyMovesTheProjectOnlyWhenItIsEntered) {
    using Reader = void (*)(TextIn, TextIn, StatusCode&);
    struct Case {
        const char* road;
        Reader read;
        bool entered;
    };
    const Case cases[] = {{"project entered", cfg_read_project_file, true},
                          {"CONFIGURE /READ", cfg_read_asked_file, false},
                          {"start-up or defaults file", CFG_READ_FILE, false}};
    dir.mkdir("x");
    dir.mkdir("home");
    project_form_defaults().values[1].set("quartz");
    project_form_defaults().values[2].set("3");
    project_form_defaults().values[5].set("/somewhere/else/");
    StatusCode status = 0;
    CFG_SAVE_FILE(dir / "x/drav._sc", " ", status);
    ASSERT_EQ(status, 0);
    const std::string home = dir / "home/";
    for (const Case& c : cases) {
        project_form_reset();
        project_info_reset();
        project_info().crystal_name.set("mine");
        project_info().crystal_number.set("1");
        project_info().working_directory.set(home);
        system_config().frames_directory.set(home);
        CRYST_SET_PROJNAME("mine1");
        c.read(dir / "x/drav._sc", " ", status);
        ASSERT_EQ(status, 0) << c.road;
        FixedText<80> project;
        CRYST_GET_PROJNAME(project.span());
        const std::string place = c.entered ? dir / "x/" : home;
        EXPECT_EQ(project_info().working_directory.str(), place) << c.road;
        EXPECT_EQ(system_config().frames_directory.str(), place) << c.road;
        EXPECT_EQ(project_info().crystal_name.str(), c.entered ? "quartz" : "mine") << c.road;
        EXPECT_EQ(project.str(), c.entered ? "quartz3" : "mine1") << c.road;
    }
}

// ---- The selection ------------------------------------------------------------------

struct SelectCase {
    std::string label;
    std::vector<std::string> entries;  // name=directory under the test directory
    std::string current;               // directory of the current project
    std::string name;                  // looked up
    std::int32_t allow_current;
    int code;                          // 0 success
    std::string chosen;
    // The detail a refusal names ("@" the test directory, "@DB" the
    // database), unless empty.
    std::string detail = {};
    bool database = true;  // the database is written
};

class ProjectSelectTest : public ConfigTest, public ::testing::WithParamInterface<SelectCase> {
protected:
    ProjectSelectTest() { env.set("DRAV_PROJECT", dir / "projects.txt"); }
    EnvGuard env;
};

TEST_P(ProjectSelectTest, CodesAndChoice) {
    const SelectCase& c = GetParam();
    for (const char* d : {"a", "b", "c"}) {
        dir.mkdir(d);
        dir.write(std::string(d) + "/drav._sc", "x");
    }
    dir.mkdir("e");  // a directory without its configuration file
    std::string text = "PROJECT=" + (c.current.empty() ? "" : dir / (c.current + "/drav._sc")) + "\r\n";
    for (const std::string& e : c.entries) {
        const auto eq = e.find('=');
        text += e.substr(0, eq + 1) + dir / (e.substr(eq + 1) + "/drav._sc") + "\r\n";
    }
    if (c.database) dir.write("projects.txt", text);

    FixedText<128> name(c.name);
    FixedText<256> spec;
    std::int32_t is_current = 0;
    const StatusCode status = PROJECT_SELECT(1, c.allow_current, name.span(), spec.span(), is_current);
    if (c.code == 0) {
        EXPECT_EQ(status, 0) << c.label;
        EXPECT_EQ(name.str(), c.chosen) << c.label;
    } else {
        EXPECT_EQ(status, ERR_STATUS(c.code, kFacProj)) << c.label;
    }
    if (!c.detail.empty()) {
        std::string detail = c.detail;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"@DB", dir / "projects.txt"},
                                       {"@", dir.path()}})
            for (std::size_t at = detail.find(from); at != std::string::npos; at = detail.find(from, at + to.size()))
                detail.replace(at, from.size(), to);
        EXPECT_EQ(text_trim(pending_error_text().view()), detail) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectSelectTest,
    ::testing::Values(
        SelectCase{"none", {}, "", "p", -1, 12, ""},
        // The one project is chosen where the current one may be; a choice
        // that leaves the current one out refuses it by name.
        SelectCase{"one", {"p=a"}, "a", "p", -1, 0, "p"},
        SelectCase{"one not the current", {"p=a"}, "a", "p", 0, 11, ""},
        // None yet (a first start): the file and why.
        SelectCase{"no database", {}, "", "p", -1, 2, "", "@DB: not found", false},
        SelectCase{"found", {"p=a", "q=b"}, "a", "Q", -1, 0, "q"},
        SelectCase{"blank is current", {"p=a", "q=b"}, "b", "", -1, 0, "q"},
        SelectCase{"unknown", {"p=a", "q=b"}, "a", "r", -1, 5, ""},
        SelectCase{"current refused", {"p=a", "q=b"}, "a", "p", 0, 11, ""},
        SelectCase{"current twice", {"p=a", "q=a", "r=b"}, "a", "r", 0, 10, ""},
        SelectCase{"name twice", {"p=a", "p=b", "q=c"}, "c", "p", -1, 9, ""},
        SelectCase{"no directory", {"p=a", "q=gone"}, "a", "q", -1, 14, ""},
        SelectCase{"no file", {"p=a", "q=e"}, "a", "q", -1, 15, ""},
        // A damaged database: its bytes escaped, the database and line named.
        SelectCase{"bell twice", {"p\x07=a", "p\x07=b", "q=c"}, "c", "p\x07", -1, 9, "", "p\\x07 (@DB, line 2)"},
        SelectCase{"escape sequence gone", {"p=a", "q=gone\x1b" "c\x7f\xff"}, "a", "q", -1, 14, "",
                   "@/gone\\x1Bc\\x7F\\xFF (@DB, line 3)"}),
    [](const ::testing::TestParamInfo<SelectCase>& info) {
        std::string s;
        for (char ch : info.param.label) s += ch == ' ' ? '_' : ch;
        return s;
    });

TEST_F(ProjectFormTest, SelectWithoutDatabaseNameIsCodeOne) {
    for (const char* n : {"DRAV_PROJECT", "DRAV$PROJECT", "TEKO_PROJECT", "TEKO$PROJECT"}) env.unset(n);
    FixedText<128> name("p");
    FixedText<256> spec;
    std::int32_t is_current = 0;
    EXPECT_EQ(PROJECT_SELECT(1, -1, name.span(), spec.span(), is_current), ERR_STATUS(1, kFacProj));
}

}  // namespace
}  // namespace drav::testing
