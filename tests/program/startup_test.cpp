// Start-up: the project and configuration choice, the instrument
// connection and its outcomes, the offline configuration name, and the
// menu-table edits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/main_fixture.h"
#include "sim/sim_instrument.h"
#include "support/test_env.h"
#include "ui/ev_read.h"
#include "ui/menubar.h"
#include "ui/remote.h"
#include "ui/test_host.h"
#include "ui/unattended.h"

namespace drav::test {
namespace {

using Strings = std::vector<std::string>;

// ---- Project and configuration ------------------------------------------------------

struct ConfigCase {
    const char* name = "";
    std::string project{};         // /PROJECT=
    bool no_project = false;       // /NOP
    bool no_read = false;          // /NOR
    std::string dflt{};            // /DEFAULT=
    std::string config{};          // /CONFIG= (blank: not given)
    bool offline = false;          // /NODI and /NODE
    std::string current{};         // the project database's current entry
    Strings known{};               // projects PROJECT_SELECT finds
    Strings unusable{};            // entries PROJ_SWITCH fails for
    std::string picked{};          // the other project picked from the list ("": cancelled)
    StatusCode new_status = kNotAvailableYet;
    Strings existing{};
    std::map<std::string, std::string> faults{};  // what keeps an existing file from being read
    Strings readable{};
    Strings project_calls{};
    Strings reports{};
    Strings reads{};
    int applies = 0;
    bool run_failed = false;  // besides a project that cannot be used
};

class ConfigChoice : public MainTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigChoice, FallsBackInOrder) {
    const ConfigCase& c = GetParam();
    MainProgramState& m = main_program_state();
    m.project.set(c.project);
    m.no_project = c.no_project;
    m.no_read = c.no_read;
    m.default_file.set(c.dflt);
    if (!c.config.empty()) {
        m.config_file.set(c.config);
        m.config_named = true;
    }
    if (c.offline) {
        run_mode_flags().no_goniometer = -1;
        run_mode_flags().no_detector = -1;
    } else {
        run_mode_flags().no_goniometer = 0;
    }
    current_project = c.current;
    known_projects.insert(c.known.begin(), c.known.end());
    unusable_projects.insert(c.unusable.begin(), c.unusable.end());
    picked_project = c.picked;
    new_project_status = c.new_status;
    existing.insert(c.existing.begin(), c.existing.end());
    faults = c.faults;
    readable.insert(c.readable.begin(), c.readable.end());

    main_choose_configuration();
    EXPECT_EQ(project_calls, c.project_calls);
    EXPECT_EQ(report_texts(), c.reports);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(applies, c.applies);
    // A project that cannot be used fails the run as well.
    const bool last_failed = !c.reports.empty() && c.reports.front().starts_with("Unable to use ");
    EXPECT_EQ(m.run_failed, c.run_failed || last_failed);
}

// The database's current project could not be read (the stand-in's status).
const char* kLast = "Unable to use last project: Not available yet";
const char* kNew = "Unable to create a new project.";
const char* kFallback = "--._sc configuration file";

INSTANTIATE_TEST_SUITE_P(
    Chain, ConfigChoice,
    ::testing::Values(
        ConfigCase{.name = "LastProject", .current = "C:\\p\\drav._sc",
                   .project_calls = {"current", "switch C:\\p\\drav._sc"}},
        ConfigCase{.name = "NamedProjectThenLastProject",
                   .project = "ylid",
                   .current = "C:\\p\\drav._sc",
                   .known = {"ylid"},
                   .project_calls = {"select ylid", "switch ylid._sc", "current",
                                     "switch C:\\p\\drav._sc"}},
        ConfigCase{.name = "NamedProjectWithNop",
                   .project = "ylid",
                   .no_project = true,
                   .known = {"ylid"},
                   .new_status = 0,
                   .project_calls = {"select ylid", "switch ylid._sc", "new 256"}},
        ConfigCase{.name = "UnknownProject",
                   .project = "nope",
                   .current = "C:\\p\\drav._sc",
                   .project_calls = {"select nope", "current", "switch C:\\p\\drav._sc"},
                   .reports = {"Unable to use specified project: nope: Requested project name is not in database: nope"}},
        // A last project that cannot be used: the other projects are
        // offered, then a new one.
        ConfigCase{.name = "LastProjectUnusableAnotherPicked", .current = "C:\\p\\drav._sc",
                   .unusable = {"C:\\p\\drav._sc"}, .picked = "C:\\q\\drav._sc",
                   .project_calls = {"current", "switch C:\\p\\drav._sc", "pick", "switch C:\\q\\drav._sc"},
                   .reports = {"Unable to use last project: C:\\p\\drav._sc is not usable"}},
        ConfigCase{.name = "LastProjectUnusablePickCancelled", .current = "C:\\p\\drav._sc",
                   .unusable = {"C:\\p\\drav._sc"}, .new_status = 0,
                   .project_calls = {"current", "switch C:\\p\\drav._sc", "pick", "new 256"},
                   .reports = {"Unable to use last project: C:\\p\\drav._sc is not usable"}},
        // A database without a current project (or none yet, on a first
        // start) has no last project: a new one is made, which is no failure.
        ConfigCase{.name = "BlankCurrentProject", .current = " ", .new_status = 0,
                   .project_calls = {"current", "new 256"}},
        ConfigCase{.name = "NewProject", .new_status = 0,
                   .project_calls = {"current", "new 256"}, .reports = {kLast}},
        ConfigCase{.name = "ConfigurationFile",
                   .existing = {"drav._sc"},
                   .readable = {"drav._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew},
                   .reads = {"drav._sc|"}},
        ConfigCase{.name = "NoReadTakesTheDefaultFile",
                   .no_read = true,
                   .dflt = "def._sc",
                   .existing = {"drav._sc", "def._sc"},
                   .readable = {"drav._sc", "def._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew},
                   .reads = {"def._sc|"}},
        ConfigCase{.name = "UnreadableFileTakesTheDefaultFile",
                   .dflt = "def._sc",
                   .existing = {"drav._sc", "def._sc"},
                   .readable = {"def._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew},
                   .reads = {"drav._sc|", "def._sc|"}},
        // The /DEFAULT= file named but not there is said as the /CONFIG=
        // one is.
        ConfigCase{.name = "MissingFilesTakeTheSystemDefaults",
                   .dflt = "def._sc",
                   .readable = {"dravdef._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew, "Can't open def._sc. Using default parameters."},
                   .reads = {"dravdef._sc|DRAV$SYSTEM:"},
                   .run_failed = true},
        // The defaults that Project > Overwrite defaults saved stand in for a
        // missing system defaults file.
        ConfigCase{.name = "SavedDefaultsStandInForTheSystemFile",
                   .existing = {"DRAVdefs._sc"},
                   .readable = {"DRAVdefs._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew},
                   .reads = {"DRAVdefs._sc|DRAV$SYSTEM:"}},
        ConfigCase{.name = "BuiltInDefaults",
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew, kFallback},
                   .reads = {"dravdef._sc|DRAV$SYSTEM:"},
                   .applies = 1},
        // A configuration file named on the command line that is not there
        // is said, with what stands in for it, and fails the run.
        ConfigCase{.name = "NamedFileMissingWithoutProject",
                   .config = "nosuch._sc",
                   .readable = {"dravdef._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew, "Can't open nosuch._sc. Using default parameters."},
                   .reads = {"dravdef._sc|DRAV$SYSTEM:"},
                   .run_failed = true},
        ConfigCase{.name = "NamedFileMissingWithProject",
                   .config = "nosuch._sc",
                   .current = "C:\\p\\drav._sc",
                   .project_calls = {"current", "switch C:\\p\\drav._sc"},
                   .reports = {"Can't open nosuch._sc. Using the project's configuration."},
                   .run_failed = true},
        // One that is there but cannot be read is said the same way, with
        // what keeps it from being read, whether or not a project's
        // configuration stands in for it.
        ConfigCase{.name = "NamedFileCutWithProject",
                   .config = "cut._sc",
                   .current = "C:\\p\\drav._sc",
                   .existing = {"cut._sc"},
                   .faults = {{"cut._sc", "is damaged (truncated at byte 1000)"}},
                   .project_calls = {"current", "switch C:\\p\\drav._sc"},
                   .reports = {"cut._sc is damaged (truncated at byte 1000): not read. Using the project's "
                               "configuration."},
                   .run_failed = true},
        ConfigCase{.name = "NamedFileAFolderWithoutProject",
                   .dflt = "def._sc",
                   .config = "dir._sc",
                   .existing = {"dir._sc", "def._sc"},
                   .faults = {{"dir._sc", "is a directory"}},
                   .readable = {"def._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew, "dir._sc is a directory: not read. Using default parameters."},
                   .reads = {"def._sc|"},
                   .run_failed = true},
        // The second file named on the command line too.
        ConfigCase{.name = "NamedDefaultFileMissingWithProject",
                   .dflt = "nosuch._sc",
                   .current = "C:\\p\\drav._sc",
                   .project_calls = {"current", "switch C:\\p\\drav._sc"},
                   .reports = {"Can't open nosuch._sc. Using the project's configuration."},
                   .run_failed = true},
        ConfigCase{.name = "NamedDefaultFileAPipeWithoutProject",
                   .dflt = "fifo._sc",
                   .existing = {"fifo._sc"},
                   .faults = {{"fifo._sc", "is not a regular file"}},
                   .readable = {"dravdef._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew, "fifo._sc is not a regular file: not read. Using default parameters."},
                   .reads = {"dravdef._sc|DRAV$SYSTEM:"},
                   .run_failed = true},
        // The default name, not given: said when there and unreadable, and
        // passed over.
        ConfigCase{.name = "DefaultNameUnreadableIsPassedOver",
                   .existing = {"drav._sc"},
                   .faults = {{"drav._sc", "is damaged (item 1 (LOGFILE_NEW) unreadable)"}},
                   .readable = {"dravdef._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew,
                               "drav._sc is damaged (item 1 (LOGFILE_NEW) unreadable): not read. Using default "
                               "parameters."},
                   .reads = {"dravdef._sc|DRAV$SYSTEM:"}},
        ConfigCase{.name = "NamedFileThere",
                   .config = "mine._sc",
                   .existing = {"mine._sc"},
                   .readable = {"mine._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew},
                   .reads = {"mine._sc|"}},
        // Offline, the file read may be the "_offline" variant of the name.
        ConfigCase{.name = "OfflineVariantCounts",
                   .offline = true,
                   .existing = {"drav_offline._sc"},
                   .readable = {"drav._sc"},
                   .project_calls = {"current", "new 256"},
                   .reports = {kLast, kNew},
                   .reads = {"drav._sc|"}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// Unattended, nobody would notice another project's settings taking over:
// a named project that cannot be used ends the run before any command.
TEST_F(MainTest, AnUnattendedRunEndsWhenItsProjectCannotBeUsed) {
    MainProgramState& m = main_program_state();
    m.project.set("nope");
    current_project = "C:\\p\\drav._sc";
    ui_set_unattended(true);
    EXPECT_FALSE(main_choose_configuration());
    ui_set_unattended(false);
    EXPECT_EQ(project_calls, (Strings{"select nope"}));
    EXPECT_EQ(report_texts(),
              (Strings{"Unable to use specified project: nope: Requested project name is not in database: nope"}));
    EXPECT_EQ(m.exit_status, 1);
}

// Unattended, a project that cannot be made would leave the commands to
// run and write in the start folder: the run ends before any command.
TEST_F(MainTest, AnUnattendedRunEndsWhenNoProjectCanBeMade) {
    MainProgramState& m = main_program_state();
    m.no_project = true;
    new_project_status = -1;
    existing.insert("drav._sc");
    readable.insert("drav._sc");
    ui_set_unattended(true);
    EXPECT_FALSE(main_choose_configuration());
    ui_set_unattended(false);
    EXPECT_EQ(project_calls, (Strings{"new 256"}));
    EXPECT_EQ(report_texts(), (Strings{"Unable to create a new project."}));
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(m.exit_status, 1);
}

// Unattended, an unusable last project offers no list: a new project.
TEST_F(MainTest, AnUnattendedRunOffersNoListForAnUnusableLastProject) {
    current_project = "C:\\p\\drav._sc";
    unusable_projects = {"C:\\p\\drav._sc"};
    picked_project = "C:\\q\\drav._sc";
    new_project_status = 0;
    ui_set_unattended(true);
    EXPECT_TRUE(main_choose_configuration());
    ui_set_unattended(false);
    EXPECT_EQ(project_calls, (Strings{"current", "switch C:\\p\\drav._sc", "new 256"}));
}

TEST_F(MainTest, ConfigurationIsReadQuietlyAndTheDebugLevelComesBack) {
    DBG_LEVEL();  // read the logical name first, as start-up has long done
    DBG_SET_LEVEL(3);
    std::vector<int> levels;
    main_services().cfg_read_file = [&](TextIn, TextIn, StatusCode& status) {
        levels.push_back(DBG_LEVEL());
        status = 2029;
    };
    main_choose_configuration();
    EXPECT_EQ(levels, (std::vector<int>{0}));
    EXPECT_EQ(DBG_LEVEL(), 3);
    err_reset();
}

TEST_F(MainTest, SystemDirectoryFromTheInstallationName) {
    testing::EnvGuard env;
    // Only when the program's own system directory is not defined.
    for (const char* name : {"DRAV$SYSTEM", "DRAV_SYSTEM"}) env.unset(name);
    env.set("TEKO_SYSTEM", "/opt/teko/");
    main_choose_configuration();
    EXPECT_EQ(reads, (Strings{"dravdef._sc|TEKO$SYSTEM:"}));
}

// ---- Configuration name ---------------------------------------------------------------

TEST_F(MainTest, OfflineConfigurationName) {
    struct Case {
        std::int32_t no_gonio;
        std::int32_t no_det;
        std::string name;
    };
    const Case cases[] = {{0, 0, "drav._sc"}, {-1, 0, "drav._sc"}, {0, -1, "drav._sc"},
                          {-1, -1, "drav_offline._sc"}};
    for (const Case& c : cases) {
        run_mode_flags().no_goniometer = c.no_gonio;
        run_mode_flags().no_detector = c.no_det;
        main_set_config_file_name();
        EXPECT_EQ(main_program_state().config_file.str(), c.name);
    }
}

// ---- Instrument connection -----------------------------------------------------------

class ConnectionTest : public MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().no_detector = 0;
        EV_SET_ONLINE(1);
    }
};

TEST_F(ConnectionTest, ConnectsToTheSimulatedInstrument) {
    SystemConfig& c = system_config();
    c.current_kv = 0.0F;
    main_resync();
    EXPECT_EQ(run_mode_flags().no_goniometer, 0);
    EXPECT_TRUE(sim_instrument().controller_open);
    EXPECT_EQ(sim_instrument().resets, 1);
    EXPECT_EQ(c.current_kv, 40.0F);  // read from the generator
    EXPECT_EQ(messages, (Strings{"Attempting connection with goniometer controller...",
                                 "Established connection with goniometer controller...", ""}));
    // Nothing is reported: a start that connects has no error to show.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(audits, (Strings{"DRAV-online was started. Full instrument control."}));
    EXPECT_EQ(EV_GET_ONLINE(), 1);

    // The controller is opened on the first attempt only.
    messages.clear();
    main_resync();
    EXPECT_EQ(messages, (Strings{""}));
    EXPECT_EQ(sim_instrument().resets, 2);
}

// The emptying of the input before the controller is opened keeps a Ctrl+K
// (the command-line entry's pick) and what was typed after it: the command
// line opens once the start is over.  What came before it goes.
TEST_F(ConnectionTest, ACtrlKPressedAtTheStartIsKeptWithTheKeysAfterIt) {
    ScopedTestHost host;
    MenuTable& m = menu_table();
    menu_table_set_ids(m);
    std::vector<std::uint8_t> scratch(2 * kMenuEntries * kMenuHelpWidth);
    FixedText<80> error_text;
    StatusCode status = 0;
    WINPRM_MENU_BAR(0, m.labels, m.ids, kMenuEntries, m.help, scratch, 0, error_text.span(), status);
    ASSERT_EQ(status, 0);
    const std::int32_t command_line_id = menu_table_command_line_id(m);
    host.host.type("REDRAW\r");
    host.host.menu_command(command_line_id, true);
    host.host.type("ECHO hi\r");
    main_resync();
    std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
    EV_GET_EVENT(type, code, x, y, ignored);
    EXPECT_EQ(type, kEventMenu);
    EXPECT_EQ(code, command_line_id);
    EXPECT_EQ(test_command_line_keys(), "ECHO hi\r");
    menu_bar_reset();
}

TEST_F(ConnectionTest, GeneratorBelowFiveKilovoltsTakesThePreferredSettings) {
    sim_instrument().kv = sim_instrument().kv_target = 4.0F;
    system_config().preferred_kv = 45.0F;
    system_config().preferred_ma = 30.0F;
    main_resync();
    EXPECT_EQ(system_config().current_kv, 45.0F);
    EXPECT_EQ(system_config().current_ma, 30.0F);
}

struct FailureCase {
    const char* name;
    const char* fault;
    std::int32_t no_det;
    std::vector<std::pair<StatusCode, std::string>> reports;
    std::string config;
};

class ConnectionFailure : public ConnectionTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectionFailure, GoesOffline) {
    const FailureCase& c = GetParam();
    sim_instrument_apply_faults(c.fault);
    run_mode_flags().no_detector = c.no_det;
    main_resync();
    EXPECT_EQ(run_mode_flags().no_goniometer, -1);
    EXPECT_EQ(EV_GET_ONLINE(), 0);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(main_program_state().config_file.str(), c.config);
    EXPECT_TRUE(audits.empty());
    EXPECT_EQ(sim_instrument().resets, 0);
    // A failed connection is for good: the next re-synchronisation stays offline.
    main_resync();
    EXPECT_EQ(run_mode_flags().no_goniometer, -1);
    EXPECT_TRUE(audits.empty());
}

const StatusCode kNoAnswer = kFacSimController * 65536 + kGcNoAnswer;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectionFailure,
    ::testing::Values(
        FailureCase{"OpenFails", "controller-open", 0,
                    {{kNoAnswer, std::string(kNoGoniometerText)}}, "drav._sc"},
        FailureCase{"TypesDisagree", "type-mismatch", 0,
                    {{-1, "Detector Type mismatch between DIZUZ.DLL & DETECTOR.DLL: the goniometer "
                          "controller reports detector type 8 (CCD), the detector 1 (MULTIWIRE)"},
                     {-1, "Resetting to NO goniometer controller: goniometer, generator and shutter "
                          "commands do nothing in this run"}},
                    "drav._sc"},
        FailureCase{"OpenFailsWithoutDetector", "controller-open", -1,
                    {{kNoAnswer, std::string(kNoGoniometerText)}}, "drav_offline._sc"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(MainTest, NoGoniometerSkipsTheConnection) {
    run_mode_flags().no_goniometer = -1;
    main_resync();
    EXPECT_FALSE(sim_instrument().controller_open);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(audits.empty());
    EXPECT_EQ(errors, (Strings{""}));  // the pending error text is cleared
}

TEST_F(ConnectionTest, ModelsThatNeedThePositionsHandedBack) {
    testing::EnvGuard env;
    sim_instrument().goniometer_model = 5;
    sim_instrument().needs_update = true;
    sim_instrument().positions[2] = 33.0F;
    env.set("TEKO_ADMODEL", std::string(kPositionCheckModel) + "-2");
    // APP_SET_GONIO_MODEL is not run here, so the library keeps model 5.
    main_resync();
    EXPECT_EQ(sim_instrument().positions[2], 33.0F);  // handed back unchanged
    EXPECT_FALSE(sim_instrument().needs_update);     // the update cleared it
    EXPECT_TRUE(key_waits.empty());

    sim_instrument().needs_update = true;
    sim_instrument().goniometer_model = 4;  // a model that is not handed back
    main_resync();
    EXPECT_EQ(key_waits, (Strings{"Update or Home command may be required."}));
}

// ---- Shut-down -----------------------------------------------------------------------

TEST_F(ConnectionTest, ShutdownClosesTheControllerAndReportsTheStop) {
    main_resync();
    audits.clear();
    main_shutdown();
    EXPECT_FALSE(sim_instrument().controller_open);
    EXPECT_EQ(audits, (Strings{"DRAV-online was stopped."}));
}

TEST_F(MainTest, OfflineShutdownWritesNoAuditLine) {
    run_mode_flags().no_goniometer = -1;
    main_shutdown();
    EXPECT_TRUE(audits.empty());
}

// ---- Menu-table edits -------------------------------------------------------------------

TEST_F(MainTest, MenuTableEdits) {
    MenuTable& m = menu_table();
    m.labels[10].set("...&Detector");
    for (int i = 11; i <= 22; ++i) m.labels[static_cast<std::size_t>(i)].set("......&Item");
    m.labels[30].set("..SService");
    m.labels[31].set("..SLevel &3");
    m.labels[32].set(".+...SDeep");

    main_edit_menu_table(1, false);  // multiwire, no service installation: nothing changes
    EXPECT_EQ(m.labels[11].str(), "......&Item");
    EXPECT_EQ(m.labels[30].str(), "..SService");

    main_edit_menu_table(8, true);
    for (int d = 1; d <= 12; ++d) {
        const char expected = (d == 6 || d == 12) ? '.' : 'P';
        EXPECT_EQ(m.labels[static_cast<std::size_t>(10 + d)][5], expected) << d;
    }
    EXPECT_EQ(m.labels[30].str(), "..3Service");
    EXPECT_EQ(m.labels[31].str(), "...Level &3");
    EXPECT_EQ(m.labels[32].str(), ".+...3Deep");
}

}  // namespace
}  // namespace drav::test
