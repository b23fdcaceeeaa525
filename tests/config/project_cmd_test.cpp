// The PROJECT options in command mode, on temporary trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "config/configure_apply.h"
#include "config/project_cmd.h"
#include "config/project_form.h"
#include "config/proj_file.h"
#include "config/proj_lib.h"
#include "configure_fixture.h"
#include "drav_source_dir.h"
#include "instrument/scan_cmd.h"
#include "os/clock.h"
#include "settings/project_info.h"
#include "settings/run_modes.h"
#include "shell/grammar.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "shell/system_spawn.h"
#include "support/err.h"
#include "ui/dialog_host.h"
#include "ui/dlg_layout.h"
#include "ui/editor.h"
#include "ui/unattended.h"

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

// The one project of the database can be chosen where the current project
// may be (/SWITCH changes nothing, /BACKUP archives it); /REMOVE and
// /DELETE, which leave the current project out, refuse it, and a name the
// database does not hold is said as such.
TEST_F(ProjectCmdTest, TheOneProjectCanBeChosenWhereTheCurrentMayBe) {
    database("a", project("a") + "\r\n");
    const std::string before = dir.read("projects.txt");
    dir.write("zip.sh", "#!/bin/sh\necho zip > \"$4\"\n");
    ::chmod((dir / "zip.sh").c_str(), 0755);
    env.set("TEKO_PKZIP", dir / "zip.sh");
    dir.mkdir("frames");
    const struct {
        const char* line;
        StatusCode status;
    } cases[] = {
        {"PROJECT /SWITCH a", 0},
        {"PROJECT /BACKUP a", 0},
        // Named, the current project is said to be the one not allowed.
        {"PROJECT /REMOVE a", ERR_STATUS(11, kFacProj)},
        {"PROJECT /DELETE a", ERR_STATUS(11, kFacProj)},
        // A name the database does not hold is said as such.
        {"PROJECT /REMOVE ab", ERR_STATUS(5, kFacProj)},
        {"PROJECT /DELETE ab", ERR_STATUS(5, kFacProj)},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.line), c.status) << c.line;
    EXPECT_TRUE(dir.exists("frames/a.zip"));
    EXPECT_TRUE(dir.exists("a/drav._sc"));
    EXPECT_EQ(dir.read("projects.txt"), before);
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

// PROJECT /SWITCH typed without a name shows the list, as the menu entry
// does; the project picked there becomes the current one.  Nobody at the
// screen: the list's answer (Cancel) is taken, and said with the list.
TEST_F(ProjectCmdTest, SwitchTypedWithoutANameAsksFromTheList) {
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    host.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "Select Project");
        e.double_click(e.line_start(1) + 1);
    });
    EXPECT_EQ(run("PROJECT /SWITCH"), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "b"));

    UnattendedDialogHost unattended(host);
    DialogHost* const previous = dialog_host_install(&unattended);
    ui_set_unattended(true);
    ::testing::internal::CaptureStderr();
    const StatusCode status = run("PROJECT /SWITCH");
    const std::string said = ::testing::internal::GetCapturedStderr();
    ui_set_unattended(false);
    dialog_host_install(previous);
    EXPECT_EQ(status, 1029);
    EXPECT_NE(said.find("Select Project  [Cancel]"), std::string::npos) << said;
    EXPECT_NE(said.find("b  (current)  " + dir / "b/"), std::string::npos) << said;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "b"));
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
    pending_error_text_reset();
    EXPECT_EQ(run("PROJECT /NEW /CNAME=demo 1 /WORKDIR=\"" + dir / "taken/" + "\""), -1);
    EXPECT_FALSE(dir.exists("projects.txt"));
    // The error says why: there is no form to show again.
    EXPECT_EQ(pending_error_text().str(),
              ("Working directory already contains a configuration file: " + dir / "taken/drav._sc")
                  .substr(0, 128));
}

// Typed options that lack the value they need end with an error naming it,
// and change nothing (the sample name of /NEW where no form can ask for it:
// in an unattended run).
TEST_F(ProjectCmdTest, ATypedOptionWithoutItsValueNamesIt) {
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    const std::string before = dir.read("projects.txt");
    project_info().title.set("Kept");
    const struct {
        const char* line;
        bool unattended;
        const char* error;
    } cases[] = {
        {"PROJECT /NEW", true, "/CNAME=: the sample name is missing."},
        {"PROJECT /NEW 5 /TITLE=t", true, "/CNAME=: the sample name is missing."},
        {"PROJECT /EDIT", false,
         "/TITLE=: value is missing (or /FORMULA=, /MORPH=, /CCOL=, /DENSITY=, /DENSMETH=, /RESET)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        pending_error_text_reset();
        ui_set_unattended(c.unattended);
        const StatusCode status = run(c.line);
        ui_set_unattended(false);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(pending_error_text().str(), c.error);
        EXPECT_EQ(dir.read("projects.txt"), before);
        EXPECT_EQ(project_info().title.str(), "Kept");
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
    }
    // With a value /EDIT works.
    EXPECT_EQ(run("PROJECT /EDIT /TITLE=Renamed"), 0);
    EXPECT_EQ(project_info().title.str(), "Renamed");
}

// PROJECT /NEW typed without the sample name asks for it with the form (the
// values given on the line filled in), then goes on as from the menu: a
// value refused brings the form back, ESC there ends the command.
TEST_F(ProjectCmdTest, ATypedNewWithoutTheSampleNameAsksForItInTheForm) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    const auto name = [](const std::string& title) {
        return [title](ScriptedDialog& d) {
            EXPECT_EQ(d.text(dlg_value_id(1)), "unknown");
            EXPECT_EQ(d.text(dlg_value_id(3)), title);
            d.type(dlg_value_id(1), "asked");
            d.type(dlg_value_id(2), "2");
            d.press_enter();
        };
    };
    host.expect_dialog(name("Typed"));
    // No defaults file yet: its two-line report is too wide for the message
    // line and shows in a box.
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    EXPECT_EQ(run("PROJECT /NEW /TITLE=Typed"), 0);
    const std::string work = dir / "frames/2004/Feb/asked2/";
    EXPECT_TRUE(dir.exists("frames/2004/Feb/asked2/drav._sc"));
    EXPECT_EQ(project_info().crystal_name.str(), "asked");
    EXPECT_EQ(project_info().title.str(), "Typed");
    const std::string registered = dir.read("projects.txt");
    EXPECT_EQ(registered, "PROJECT=" + work + "drav._sc\r\nasked2=" + work + "drav._sc\r\n");

    // The same name again: its directory holds a configuration file now.
    host.expect_dialog(name("?"));
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "Working directory already contains a configuration file:");
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.text(dlg_value_id(1)), "asked");
        EXPECT_EQ(d.text(dlg_value_id(5)), "$PROJECT");
        d.press_escape();
    });
    EXPECT_EQ(run("PROJECT /NEW"), kParamCancelled);
    EXPECT_EQ(dir.read("projects.txt"), registered);
}

// A typed project change asks, as the menu does, whether to save the
// current project's settings first (the time-out answers yes).
TEST_F(ProjectCmdTest, ATypedNewProjectSavesTheCurrentSettingsFirst) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    ASSERT_FALSE(dir.exists("drav._sc"));
    // No defaults file yet: its two-line report is too wide for the message
    // line and shows in a box.
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    EXPECT_EQ(run("PROJECT /NEW /CNAME=carol"), 0);
    EXPECT_TRUE(dir.exists("drav._sc"));
    EXPECT_TRUE(dir.exists("frames/2004/Feb/carol0/drav._sc"));
}

TEST_F(ProjectCmdTest, NewMakesTheDirectorySavesAndRegisters) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    // No defaults file yet: its two-line report is too wide for the message
    // line and shows in a box; it names the command that saves the
    // defaults, which every level can type (the menu entry is the service
    // level's).
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "/" + project_defaults_file() +
                                ": not found. Using default parameters.\nSave the defaults with the command PROJECT /MAKEDEF");
    EXPECT_EQ(run("PROJECT /NEW /CNAME=ylid 1 /TITLE=First"), 0);
    const std::string work = dir / "frames/2004/Feb/ylid1/";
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

// A project's directory comes from its own name and number: a number
// beyond its four digits is refused, a copy given its own number lives in
// its own directory, and a name taken by a project elsewhere is never
// renamed while keeping the directory of the name asked for.
TEST_F(ProjectCmdTest, EachProjectLivesInTheDirectoryOfItsOwnName) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    const std::string feb = dir / "frames/2004/Feb/";

    pending_error_text_reset();
    EXPECT_EQ(run("PROJECT /NEW /CNAME=beta 12345"), -1);
    EXPECT_EQ(pending_error_text().str(), "Sample number 12345 has more than 4 digits");
    EXPECT_FALSE(dir.exists("frames/2004/Feb/beta12345"));

    // No defaults file yet: its two-line report is too wide for the message
    // line and shows in a box.
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    EXPECT_EQ(run("PROJECT /NEW /CNAME=beta 3"), 0);
    EXPECT_EQ(run("PROJECT /COPY /CNAME=beta 7"), 0);
    EXPECT_EQ(project_info().crystal_number.str(), "7");
    EXPECT_TRUE(dir.exists("frames/2004/Feb/beta7/drav._sc"));
    EXPECT_FALSE(dir.exists("frames/2004/Feb/beta4"));

    // beta3 again a month later: it replaces the old entry (the question's
    // time-out answers yes) and lives in the new month's beta3.
    clock.advance_us(std::int64_t{31} * 86400 * 1000000);
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    EXPECT_EQ(run("PROJECT /NEW /CNAME=beta 3"), 0);
    const std::string mar = dir / "frames/2004/Mar/";
    EXPECT_EQ(dir.read("projects.txt"), "PROJECT=" + mar + "beta3/drav._sc\r\nbeta3=" + mar +
                                            "beta3/drav._sc\r\nbeta7=" + feb + "beta7/drav._sc\r\n");
}

TEST_F(ProjectCmdTest, MakeDefLeftToItsTimeOutWritesNothing) {
    // Its yes replaces the defaults file: the time-out answers no.
    EXPECT_EQ(run("PROJECT /MAKEDEF"), 0);
    EXPECT_FALSE(dir.exists("system/" + project_defaults_file()));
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


// The shipped reference's PROJECT block says what every option does, and
// what /BACKUP needs: the archiver named by TEKO$PKZIP.
TEST(ProjectHelpTest, TheReferenceDescribesEveryOption) {
    std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/data/help/dravref.wnt");
    std::string line;
    std::string block;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "PROJECT") inside = true;
        if (inside && line.empty()) break;
        if (inside) block += line + "\n";
    }
    ASSERT_FALSE(block.empty());
    for (const char* option : {"/SWITCH", "/LOAD", "/NEW", "/COPY", "/EDIT", "/BACKUP", "/REMOVE", "/DELETE",
                               "/MAKEDEF"}) {
        // Its own line: the option, then what it does.
        const std::string head = std::string("\n    ") + option + " ";
        const std::size_t at = block.find(head);
        ASSERT_NE(at, std::string::npos) << option;
        const std::size_t end = block.find('\n', at + 1);
        EXPECT_GT(end - at, head.size() + 20) << option;
    }
    const std::size_t backup = block.find("\n    /BACKUP ");
    const std::size_t next = block.find("\n    /REMOVE ");
    EXPECT_NE(block.substr(backup, next - backup).find("TEKO$PKZIP"), std::string::npos);
    EXPECT_EQ(block.find("Project >"), std::string::npos);  // no menu entry of the service level
}

// ---- Menu mode: the form, the list and the message boxes ----------------------------

// The value control of form entry k (from 1).
constexpr std::int32_t entry_id(int k) { return dlg_value_id(k - 1); }

class ProjectMenuTest : public ProjectCmdTest {
protected:
    ProjectMenuTest() { run_mode_flags().command_mode = 0; }
    ~ProjectMenuTest() override {
        spawn_services_reset();
        cmd_services_reset();
    }

    // The database's current line and entries, one a line.
    std::string db() const { return dir.exists("projects.txt") ? dir.read("projects.txt") : ""; }

    // The line a dialog shows above its fields ("" without one).
    static std::string note_of(ScriptedDialog& d) {
        for (const DialogControl& c : d.tmpl().controls)
            if (c.id == kDlgIdNote) return c.text;
        return "";
    }

    // February 2004: "$PROJECT" is <frames>/2004\Feb\<name>\.
    VirtualClock clock{std::int64_t{1076803200} * 1000000};
    ScopedClock scoped_clock{clock};
};

// The "Select Project" list: the projects' names and folders in database
// order, the current one marked, or left out where it may not be chosen;
// ESC cancels.
TEST_F(ProjectMenuTest, SelectPicksFromTheListOrCancels) {
    database("a", project("a") + "\r\n" + project("bb") + "\r\n" + project("c") + "\r\n");
    const std::string a = "a   (current)  " + dir / "a/";
    const std::string b = "bb             " + dir / "bb/";
    const std::string c = "c              " + dir / "c/";
    // Without the current project, no column for its mark.
    const std::string b_alone = "bb  " + dir / "bb/";
    const std::string c_alone = "c   " + dir / "c/";
    const struct {
        std::int32_t allow_current;
        int pick;  // -1: ESC
        std::vector<std::string> shown;
        StatusCode status;
        std::string name;
        std::int32_t is_current;
    } cases[] = {
        {-1, 1, {a, b, c}, 0, "bb", 0},
        {-1, 0, {a, b, c}, 0, "a", -1},
        {0, 0, {b_alone, c_alone}, 0, "bb", 0},
        {0, 1, {b_alone, c_alone}, 0, "c", 0},
        {-1, -1, {a, b, c}, 1029, "", 0},
    };
    for (const auto& k : cases) {
        host.expect_edit_text([&k](TextEditor& e) {
            EXPECT_EQ(e.title(), "Select Project");
            EXPECT_FALSE(e.editable());
            ASSERT_GE(e.line_count(), static_cast<std::int32_t>(k.shown.size()));
            for (std::size_t i = 0; i < k.shown.size(); ++i) {
                std::string line = e.line_text(static_cast<std::int32_t>(i));
                while (!line.empty() && line.back() == ' ') line.pop_back();
                EXPECT_EQ(line, k.shown[i].substr(0, 80));
            }
            if (k.pick < 0) {
                e.key(EdKey::escape);
            } else {
                e.double_click(e.line_start(k.pick) + 1);
            }
        });
        FixedText<128> name;
        FixedText<256> spec;
        std::int32_t is_current = 7;
        EXPECT_EQ(PROJECT_SELECT(0, k.allow_current, name.span(), spec.span(), is_current), k.status)
            << k.allow_current << " " << k.pick;
        if (k.status != 0) continue;
        EXPECT_EQ(name.str(), k.name);
        EXPECT_EQ(spec.str(), dir / (k.name + "/drav._sc"));
        EXPECT_EQ(is_current, k.is_current);
    }
}

// A damaged database's entries are listed with their bytes escaped, never
// played to the screen; the pick is the entry as it stands.
TEST_F(ProjectMenuTest, SelectListsADamagedDatabaseEscaped) {
    const std::string a = project("a");
    const std::string odd = "p\x07\x1b[2J\x7f\xff";
    const std::string b = project(odd);
    database("a", a + "\r\n" + b + "\r\n");
    host.expect_edit_text([&](TextEditor& e) {
        ASSERT_GE(e.line_count(), 2);
        std::string line = e.line_text(1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const std::string shown = "p\\x07\\x1B[2J\\x7F\\xFF             " + dir / "p\\x07\\x1B[2J\\x7F\\xFF/";
        EXPECT_EQ(line, shown);
        e.double_click(e.line_start(1) + 1);
    });
    FixedText<128> name;
    FixedText<256> spec;
    std::int32_t is_current = 7;
    EXPECT_EQ(PROJECT_SELECT(0, -1, name.span(), spec.span(), is_current), 0);
    EXPECT_EQ(name.str(), odd);
    EXPECT_EQ(spec.str(), dir / (odd + "/drav._sc"));
}

// /NEW with every value as offered: "$PROJECT" becomes this month's
// directory, which is made after the question; the configuration is saved
// there and the project is the database's current entry.
// The reset to the defaults file is said in a line of the form, not offered
// as a box that cannot be changed.
TEST_F(ProjectMenuTest, NewWithAllDefaultsMakesTheDirectorySavesAndRegisters) {
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.text(entry_id(2)), "unknown");
        EXPECT_EQ(d.text(entry_id(3)), "0");
        EXPECT_EQ(d.text(entry_id(6)), "$PROJECT");
        const auto control = [&d](std::int32_t id) {
            for (const DialogControl& c : d.tmpl().controls)
                if (c.id == id) return c;
            ADD_FAILURE() << "no control " << id;
            return DialogControl{};
        };
        const DialogControl note = control(entry_id(18));
        EXPECT_EQ(note.kind, DialogControlKind::static_text);
        EXPECT_TRUE(note.visible);
        EXPECT_EQ(note.text, "A new project starts from the defaults file: user and site too.");
        EXPECT_FALSE(control(entry_id(20)).visible);
        d.press_enter();
    });
    std::vector<std::string> status_lines;
    cmd_services().status_line = [&status_lines](TextIn t) { status_lines.emplace_back(text_trim(t)); };
    const std::string work = dir / "frames/2004/Feb/unknown0/";
    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, dir / "frames/2004/Feb/unknown0 does not exist. Create it?");
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Save the current configuration before changing projects?");
    // /RESET is on: no defaults file yet.
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "/" + project_defaults_file() + ": not found.");
    EXPECT_EQ(PROJECT_NEW(0), 0);
    EXPECT_TRUE(dir.exists("frames/2004/Feb/unknown0/drav._sc"));
    EXPECT_EQ(db(), "PROJECT=" + work + "drav._sc\r\nunknown0=" + work + "drav._sc\r\n");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "frames/2004/Feb/unknown0"));
    EXPECT_EQ(project_info().working_directory.str(), work);
    EXPECT_EQ(scan_forms().single.values[13].str(), "unknown0");
    EXPECT_EQ(scan_forms().targets.values[0].str(), "unknown0");
    EXPECT_FALSE(dir.exists("drav._sc"));  // the save question was answered No
    // The reset is said after the saving's own messages, and stays; the
    // message line of the big font (86 characters) holds it whole.
    ASSERT_FALSE(status_lines.empty());
    EXPECT_EQ(status_lines.back(),
              "User and site reset to the defaults: set them under Edit > Configure > User Settings");
    EXPECT_LE(status_lines.back().size(), 86U);
    EXPECT_TRUE(cmd_notice_shown());
}

// Refusing to create the directory brings the form back with "$PROJECT"
// where the directory came from it, so that it follows the next name; ESC
// ends /NEW.
TEST_F(ProjectMenuTest, NewWithoutCreatingTheDirectoryShowsTheFormAgain) {
    const auto name = [](std::string sample, std::string number) {
        return [sample, number](ScriptedDialog& d) {
            d.type(entry_id(2), sample);
            d.type(entry_id(3), number);
            d.press_enter();
        };
    };
    host.expect_dialog(name("menutest", "7"));
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "menutest7 does not exist. Create it?");
    host.expect_dialog([this](ScriptedDialog& d) {
        EXPECT_EQ(d.text(entry_id(6)), "$PROJECT");
        EXPECT_EQ(note_of(d), dir / "frames/2004/Feb/menutest7 does not exist");
        d.press_escape();
    });
    EXPECT_EQ(PROJECT_NEW(0), kParamCancelled);
    EXPECT_FALSE(dir.exists("frames/2004/Feb/unknown0"));
    EXPECT_EQ(db(), "");

    // After No the next name takes its own directory, for the data too.
    host.expect_dialog(name("menutest", "7"));
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "menutest7 does not exist. Create it?");
    host.expect_dialog(name("drift", "8"));
    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "drift8 does not exist. Create it?");
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Save the current configuration before changing projects?");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    EXPECT_EQ(PROJECT_NEW(0), 0);
    const std::string work = dir / "frames/2004/Feb/drift8/";
    EXPECT_EQ(db(), "PROJECT=" + work + "drav._sc\r\ndrift8=" + work + "drav._sc\r\n");
    EXPECT_FALSE(dir.exists("frames/2004/Feb/menutest7"));
}

// A working directory that cannot be made (its parent is a file) is asked
// about once, refused with the cause in words, and the form comes again
// with the cause above its fields (where the message line that said it
// gives way to the fields' help texts): nothing is saved or registered
// under a folder that does not exist.
// The refusal names the file the path runs through.
TEST_F(ProjectMenuTest, NewWhoseDirectoryCannotBeMadeSavesNothing) {
    dir.write("blocker", "a file\n");
    for (const char* under : {"blocker/sub", "blocker/sub/deeper"}) {
        SCOPED_TRACE(under);
        const std::string work = dir / under;
        const std::string refusal = "Can't create " + work + ": " + (dir / "blocker") + " is a file, not a folder";
        host.expect_dialog([&work](ScriptedDialog& d) {
            d.type(entry_id(2), "blocked");
            d.type(entry_id(6), work + "/");
            d.press_enter();
        });
        host.expect_message_box(MessageBoxType::yes_no, kDlgYes, work + " does not exist. Create it?");
        host.expect_message_box(MessageBoxType::warning, kDlgOk, refusal);
        host.expect_dialog([this, &refusal](ScriptedDialog& d) {
            EXPECT_EQ(note_of(d), refusal);
            d.press_escape();
        });
        EXPECT_EQ(PROJECT_NEW(0), kParamCancelled);
        EXPECT_EQ(db(), "");
        EXPECT_FALSE(dir.exists("drav._sc"));
    }
}

// At start-up a new project's directory that already holds a configuration
// file (a project whose entry was lost) is taken back: Yes reads it and
// makes it the current project; No refuses it as /NEW does.
TEST_F(ProjectMenuTest, StartUpTakesBackADirectoryHoldingAConfigurationFile) {
    const std::string work = dir / "frames/2004/Feb/unknown0/";
    dir.mkdir("frames/2004/Feb/unknown0");
    StatusCode status = 0;
    CFG_SAVE_FILE(work + "drav._sc", " ", status);
    ASSERT_EQ(status, 0);
    const std::string saved = dir.read("frames/2004/Feb/unknown0/drav._sc");

    host.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo,
                            "Working directory already contains a configuration file: " + work +
                                "drav._sc\nOpen it as the project?");
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "Working directory already contains a configuration file:");
    host.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    EXPECT_EQ(PROJECT_NEW(kStartUpMode), kParamCancelled);
    EXPECT_EQ(db(), "");

    host.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
    host.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Open it as the project?");
    EXPECT_EQ(PROJECT_NEW(kStartUpMode), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "frames/2004/Feb/unknown0"));
    EXPECT_EQ(db(), "PROJECT=" + work + "drav._sc\r\nunknown0=" + work + "drav._sc\r\n");
    EXPECT_EQ(dir.read("frames/2004/Feb/unknown0/drav._sc"), saved);
}

// /NEW into a directory that holds a configuration file: the message, then
// the form again with "$PROJECT" back where the directory came from it; a
// directory typed by hand stays as typed.
TEST_F(ProjectMenuTest, NewIntoADirectoryHoldingAConfigurationFileShowsTheFormAgain) {
    const std::string taken = dir / "taken/";
    for (const std::string& typed : {std::string{}, taken}) {
        for (const char* d : {"frames/2004/Feb/unknown0", "taken"}) {
            dir.mkdir(d);
            dir.write(std::string(d) + "/drav._sc", "x");
        }
        host.expect_dialog([&typed](ScriptedDialog& d) {
            if (!typed.empty()) d.type(entry_id(6), typed);
            d.press_enter();
        });
        host.expect_message_box(MessageBoxType::warning, kDlgOk,
                                "Working directory already contains a configuration file:");
        host.expect_dialog([&typed](ScriptedDialog& d) {
            EXPECT_EQ(d.text(entry_id(6)), typed.empty() ? "$PROJECT" : typed);
            d.press_escape();
        });
        EXPECT_EQ(PROJECT_NEW(0), kParamCancelled) << typed;
        EXPECT_EQ(db(), "");
        EXPECT_EQ(dir.read("taken/drav._sc"), "x");
        EXPECT_EQ(dir.read("frames/2004/Feb/unknown0/drav._sc"), "x");
    }
}

// A project name that is not valid (as a configuration file may hold it)
// is questioned after the form: Yes repairs it, No shows the form again.
TEST_F(ProjectMenuTest, EditAsksBeforeRepairingTheProjectName) {
    for (const int answer : {kDlgNo, kDlgYes}) {
        project_info().crystal_name.set("a b");
        project_info().crystal_number.set("1");
        host.expect_dialog([](ScriptedDialog& d) {
            EXPECT_EQ(d.text(entry_id(2)), "a b");
            d.press_enter();
        });
        host.expect_message_box(MessageBoxType::yes_no, answer,
                                "Sample name and number are too long or contain non-alphanumeric "
                                "characters. Name will be shortened/modified as needed if you continue.");
        if (answer == kDlgNo) host.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
        FixedText<80> project;
        if (answer == kDlgNo) {
            EXPECT_EQ(PROJECT_EDIT(0), kParamCancelled);
            EXPECT_EQ(project_info().crystal_name.str(), "a b");
            continue;
        }
        EXPECT_EQ(PROJECT_EDIT(0), 0);
        EXPECT_EQ(project_info().crystal_name.str(), "A_B");
        CRYST_GET_PROJNAME(project.span());
        EXPECT_EQ(project.str(), "A_B1");
    }
    EXPECT_EQ(db(), "");  // /EDIT registers nothing
}

// /EDIT with /RESET reads the defaults file of SYSTEM:; the form's values
// stay the project's.  Without it the settings stay and no job name is set.
TEST_F(ProjectMenuTest, EditWithResetReadsTheDefaultsFile) {
    for (const bool reset : {false, true}) {
        system_config().distance_cm = 33.0F;
        StatusCode status = 0;
        CFG_SAVE_FILE(project_defaults_file(), dir / "system/", status);
        ASSERT_EQ(status, 0);
        system_config().distance_cm = 7.0F;
        project_info().crystal_name.set("ylid");
        project_info().crystal_number.set("4");
        project_info().title.set("Old");
        scan_forms_reset();
        host.expect_dialog([reset](ScriptedDialog& d) {
            EXPECT_FALSE(d.checked(entry_id(20)));
            d.type(entry_id(4), "New title");
            if (reset) d.click(entry_id(20));
            d.press_enter();
        });
        EXPECT_EQ(PROJECT_EDIT(0), 0) << reset;
        EXPECT_FLOAT_EQ(system_config().distance_cm, reset ? 33.0F : 7.0F);
        EXPECT_EQ(project_info().title.str(), "New title");
        EXPECT_EQ(project_info().crystal_name.str(), "ylid");
        EXPECT_EQ(scan_forms().single.values[9].str(), "New title");
        EXPECT_EQ(scan_forms().multi.values[1].str(), "New title");
        EXPECT_EQ(scan_forms().targets.values[1].str(), "New title");
        // The sample name of the collection forms is the project's.
        EXPECT_EQ(scan_forms().single.values[10].str(), "ylid");
        EXPECT_EQ(scan_forms().multi.values[2].str(), "ylid");
        EXPECT_EQ(scan_forms().targets.values[2].str(), "ylid");
        EXPECT_EQ(scan_forms().single.values[13].str(), reset ? "ylid4" : "NEWFRAM");
        EXPECT_EQ(scan_forms().targets.values[0].str(), reset ? "ylid4" : "NEWFRAM");
    }
}

// A switch to a project whose configuration file cannot be read: reported
// with its cause at the end, the previous project made current again
// (reported too when that fails), the database as it was, the damaged file
// set aside; 1029, so that the menu comes back.
TEST_F(ProjectMenuTest, AFailedSwitchRestoresThePreviousProject) {
    for (const bool previous_broken : {false, true}) {
        SCOPED_TRACE(previous_broken);
        const std::string a = project("a");
        const std::string b = project("b");
        const std::string c = project("c");
        std::filesystem::remove(dir / "b/drav._sc.damaged");
        database("a", a + "\r\n" + b + "\r\n" + c + "\r\n");
        const std::string before = db();
        dir.write("b/drav._sc", "not a configuration");
        if (previous_broken) dir.write("a/drav._sc", "not a configuration");
        std::filesystem::current_path(dir / "c");
        cfg_read_state().read_once = true;  // c's settings were read
        host.expect_edit_text([](TextEditor& e) { e.double_click(e.line_start(1) + 1); });
        host.expect_message_box(MessageBoxType::yes_no, kDlgNo,
                                "Save the current configuration before changing projects?");
        if (previous_broken)
            host.expect_message_box(MessageBoxType::warning, kDlgOk, "Restore original project failed: ");
        host.expect_message_box(MessageBoxType::warning, kDlgOk,
                                "Switch project command failed: b: drav._sc is damaged (truncated at byte 19): "
                                "the settings are unchanged; the damaged file is kept as drav._sc.damaged");
        EXPECT_EQ(PROJECT_SWITCH(0), 1029);
        EXPECT_EQ(db(), before);
        EXPECT_EQ(dir.read("b/drav._sc.damaged"), "not a configuration");
        if (!previous_broken) {
            EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "a"));
        }
    }
}

// /BACKUP into an archive that exists: Yes updates it (the archiver is
// started), No ends with 1029 and starts nothing.
TEST_F(ProjectMenuTest, BackupAsksBeforeUpdatingAnExistingArchive) {
    env.set("TEKO_PKZIP", "/bin/true");
    std::vector<std::vector<std::string>> started;
    spawn_services().run = [&started](const std::vector<std::string>& argv, SpawnEnd& end) {
        started.push_back(argv);
        end = SpawnEnd{};
        return StatusCode{0};
    };
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    dir.mkdir("frames");
    dir.write("frames/b.zip", "old");
    for (const int answer : {kDlgNo, kDlgYes}) {
        host.expect_edit_text([](TextEditor& e) { e.double_click(e.line_start(1) + 1); });
        host.expect_dialog([](ScriptedDialog& d) {
            EXPECT_EQ(d.text(dlg_value_id(0)), "b");
            d.press_enter();
        });
        host.expect_message_box(MessageBoxType::yes_no, answer,
                                "Requested archive file already exists. Update existing archive file?");
        EXPECT_EQ(PROJECT_BACKUP(0), answer == kDlgYes ? 0 : 1029) << answer;
        EXPECT_EQ(started.size(), answer == kDlgYes ? 1u : 0u);
    }
    ASSERT_EQ(started.size(), 1u);
    ASSERT_GE(started[0].size(), 6u);
    EXPECT_EQ(started[0][4], dir / "frames/b.zip");
    EXPECT_EQ(started[0][5], dir / "b/*.*");
    EXPECT_EQ(dir.read("frames/b.zip"), "old");
}

// ---- Project changes against the folder and the database -----------------------

// A typed switch to a project whose configuration file is damaged: the
// command's error ends with the cause, the file is set aside, the previous
// project is current again and the database stays as it was.
TEST_F(ProjectCmdTest, AFailedTypedSwitchKeepsTheDatabase) {
    const std::string a = project("a");
    const std::string d = project("delta4");
    database("a", a + "\r\n" + d + "\r\n");
    std::filesystem::current_path(dir / "a");
    const std::string before = dir.read("projects.txt");
    std::filesystem::resize_file(dir / "delta4/drav._sc", 1000);
    cfg_read_state().read_once = true;  // a's settings were read
    const StatusCode status = run("PROJECT /SWITCH delta4");
    EXPECT_NE(status, 0);
    EXPECT_NE(status, kParamCancelled);  // no "Interrupted by user"
    FixedText<256> said;
    MSG_ERROR_TEXT(status, said.span());
    EXPECT_EQ(said.str(), "Switch project command failed: delta4: drav._sc is damaged (truncated at byte 1000): "
                          "the settings are unchanged; the damaged file is kept as drav._sc.damaged");
    EXPECT_EQ(dir.read("projects.txt"), before);
    EXPECT_TRUE(dir.exists("delta4/drav._sc.damaged"));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "a"));
}

// A new project over a name the database still holds, whose configuration
// file is gone: the project made is the database's current one, so that
// /REMOVE refuses it and the next start opens it.
TEST_F(ProjectCmdTest, ANewProjectOverAnEntryWithoutItsFileIsCurrent) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    const std::string g = project("gamma3");
    dir.mkdir("frames/2004/Feb/beta7");
    const std::string spec = dir / "frames/2004/Feb/beta7/drav._sc";
    database("gamma3", g + "\r\nbeta7=" + spec + "\r\n");
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    EXPECT_EQ(run("PROJECT /NEW /CNAME=beta 7"), 0);
    EXPECT_TRUE(dir.exists("frames/2004/Feb/beta7/drav._sc"));
    EXPECT_EQ(dir.read("projects.txt"), "PROJECT=" + spec + "\r\nbeta7=" + spec + "\r\n" + g + "\r\n");
    EXPECT_EQ(run("PROJECT /REMOVE beta7"), ERR_STATUS(11, kFacProj));
    FixedText<256> current;
    StatusCode status = 0;
    PROJ_GET_CURRENT(current.span(), status);
    EXPECT_EQ(current.str(), spec);
}

// A new project the database cannot take (its list is full): the project
// before it is current again, its folder and settings, so that the screen
// and the database name the same project; the failure says why.
TEST_F(ProjectCmdTest, ANewProjectTheDatabaseCannotTakeLeavesThePreviousOneCurrent) {
    VirtualClock clock(std::int64_t{1076803200} * 1000000);  // February 2004
    ScopedClock scoped(clock);
    project_form_defaults().values[1].set("gamma");
    project_form_defaults().values[2].set("3");
    const std::string g = project("gamma3");
    std::string lines = g + "\r\n";
    for (int k = 1; k < kProjListCapacity; ++k) lines += "p" + std::to_string(k) + "=" + dir / "gone/drav._sc\r\n";
    database("gamma3", lines);
    StatusCode read = 0;
    CFG_READ_FILE(dir / "gamma3/drav._sc", " ", read);
    ASSERT_EQ(read, 0);
    std::filesystem::current_path(dir / "gamma3");
    const std::string before = dir.read("projects.txt");
    dir.mkdir("frames/2004/Feb/beta7");
    // No defaults file yet: its two-line report shows in a box.
    host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using default parameters.");
    const StatusCode status = run("PROJECT /NEW /CNAME=beta 7");
    EXPECT_NE(status, 0);
    const std::string said = proj_failure_words(status);
    EXPECT_TRUE(said.starts_with("Project beta7 not made: ")) << said;
    EXPECT_TRUE(dir.read("projects.txt") == before);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir / "gamma3"));
    FixedText<80> name;
    CRYST_GET_PROJNAME(name.span());
    EXPECT_EQ(name.str(), "gamma3");
    EXPECT_EQ(project_info().working_directory.str(), dir / "gamma3/");
}

// /BACKUP typed and from the form take the same default: the calibration
// files are left out unless asked for (/NOCALIB=N, or the box cleared).
TEST_F(ProjectMenuTest, BackupTypedAndFromTheFormLeaveTheCalibrationOut) {
    dir.write("zip.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir / "args.txt" + "\"\necho zip > \"$4\"\n");
    ::chmod((dir / "zip.sh").c_str(), 0755);
    env.set("TEKO_PKZIP", dir / "zip.sh");
    dir.mkdir("frames");
    const std::string a = project("a");
    const std::string b = project("b");
    database("a", a + "\r\n" + b + "\r\n");
    // The folders archived: the project's, and the calibration folder when
    // it is not left out.
    const auto folders = [this] {
        const std::string args = dir.read("args.txt");
        std::filesystem::remove(dir / "args.txt");
        std::filesystem::remove(dir / "frames/b.zip");
        std::size_t n = 0;
        for (std::size_t at = args.find("*.*"); at != std::string::npos; at = args.find("*.*", at + 1)) ++n;
        return n;
    };

    for (const bool cleared : {false, true}) {
        host.expect_edit_text([](TextEditor& e) { e.double_click(e.line_start(1) + 1); });
        host.expect_dialog([cleared](ScriptedDialog& d) {
            EXPECT_TRUE(d.checked(dlg_value_id(2)));
            if (cleared) d.click(dlg_value_id(2));
            d.press_enter();
        });
        EXPECT_EQ(PROJECT_BACKUP(0), 0);
        EXPECT_EQ(folders(), cleared ? 2U : 1U) << cleared;
        project_cmd_reset();  // the box's value as at the start of a run
    }

    run_mode_flags().command_mode = 1;
    EXPECT_EQ(run("PROJECT /BACKUP b"), 0);
    EXPECT_EQ(folders(), 1U);
    EXPECT_EQ(run("PROJECT /BACKUP b /NOCALIB=N"), 0);
    EXPECT_EQ(folders(), 2U);
}

// PROJECT /DELETE against the folder and the database: a folder that holds
// what delete does not remove is refused before the questions, the project
// whole and listed; otherwise after Yes and OK the folder goes with the
// entry.  A database that cannot take the change leaves the files too.
TEST_F(ProjectMenuTest, DeleteRemovesTheProjectWholeOrNothing) {
    const struct {
        const char* what;
        bool subfolder;
        bool full_disk;
        bool deleted;
    } cases[] = {
        {"files only", false, false, true},
        {"a subfolder", true, false, false},
        {"the database cannot be written", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string a = project("a");
        const std::string b = project("beta8");
        dir.write("beta8/data.txt", "d");
        dir.write("beta8/targets.txt", "t");
        if (c.subfolder) {
            dir.mkdir("beta8/sub");
            dir.write("beta8/sub/keep.txt", "k");
        }
        std::string lines = a + "\r\n" + b + "\r\n";
        for (int k = 0; k < 40; ++k) lines += "other" + std::to_string(k) + "=" + dir / "gone/drav._sc\r\n";
        database("a", lines);
        const std::string before = db();
        const std::vector<std::string> files = dir.list("beta8");
        host.expect_edit_text([](TextEditor& e) { e.double_click(e.line_start(0) + 1); });
        if (!c.subfolder) {
            host.expect_message_box(MessageBoxType::yes_no, kDlgYes,
                                    "Delete all files in data directories and try to remove the directory?");
            host.expect_message_box(MessageBoxType::ok_cancel, kDlgOk, "About to delete all files in: " + dir / "beta8/");
        }
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto* previous_handler = ::signal(SIGXFSZ, SIG_IGN);
        if (c.full_disk) {
            rlimit small = saved;
            small.rlim_cur = 200;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const StatusCode status = PROJECT_DELETE(0);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, previous_handler);
        if (c.deleted) {
            EXPECT_EQ(status, 0);
            EXPECT_FALSE(dir.exists("beta8"));
            EXPECT_EQ(db().find("beta8="), std::string::npos);
            continue;
        }
        EXPECT_NE(status, 0);
        const std::string said = proj_failure_words(status);
        EXPECT_TRUE(said.starts_with(c.subfolder ? "Nothing deleted: " + dir / "beta8/" + " holds the subfolder sub"
                                                 : "Unable to save project: "))
            << said;
        EXPECT_EQ(db(), before);
        EXPECT_EQ(dir.list("beta8"), files);
        std::filesystem::remove_all(dir / "beta8");
    }
}

}  // namespace
}  // namespace drav
