// SCAN on the simulated instrument in virtual time with small frames: the
// option menu, SCAN /SINGLERUN (positions, the form brought up to date, the
// recorded line) and SCAN /MULTIRUN over the run list (the position check,
// the end of the list, refused names, a break).
#include <map>

#include "instrument/scan_fixture.h"
#include "instrument/target_list.h"
#include "shell/slam_script.h"
#include "ui/errtext.h"
#include "ui/keys.h"
#include "ui/solid_screen.h"

namespace drav {
namespace {

using test::ScanCmd;
using test::detail_fixed;
namespace fs = std::filesystem;

TEST_F(ScanCmd, SingleRunStepsYAtFixedXAndUpdatesTheForm) {
    ASSERT_EQ(run("SCAN /SINGLERUN 3 /AXIS=y /START=5 /FIXED=2 /WIDTH=0.5 /SCANTIME=0.1 "
                  "/TITLE=t /SAMPLE=s /NAME=job /RUN=1 /FRAMENO=000 /DISPLAY=0"),
              0);
    const std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 3U);
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const auto e = ending2(names[k]);
        EXPECT_NEAR(e[0], 2.0F, 1e-3F);
        EXPECT_NEAR(e[1], 5.0F + 0.5F * static_cast<float>(k), 1e-3F);
    }
    GcVector now{};
    GC_GET_ANGLES(now);
    EXPECT_EQ(single(3), detail_fixed(now[5]));
    EXPECT_EQ(single(6), detail_fixed(now[4]));
    EXPECT_EQ(single(2), "1");
    EXPECT_EQ(single(16), "003");
    EXPECT_TRUE(fs::exists(work / "drav._sc"));  // saved before collecting
    const auto rec = recorded();
    ASSERT_EQ(rec.size(), 1U);
    EXPECT_EQ(rec[0].rfind("SCAN /SINGLERUN 3 /START=5 /WIDTH=0.5", 0), 0U) << rec[0];
    EXPECT_NE(rec[0].find("/FRAMENO=000"), std::string::npos) << rec[0];
}

TEST_F(ScanCmd, WithoutTheRswAxisTheEighthAxisGoesToZero) {
    sim_instrument().axes_mask = 48;  // X and Y only
    sim_instrument().positions[7] = 20.0F;
    ASSERT_EQ(run("SCAN /SINGLERUN 1 /START=5 /FIXED=2 /RSW=30 /SCANTIME=0.1 /TITLE=t /SAMPLE=s "
                  "/NAME=job /RUN=1 /FRAMENO=000 /DISPLAY=0"),
              0);
    EXPECT_EQ(files().size(), 1U);
    GcVector now{};
    GC_GET_ANGLES(now);
    EXPECT_NEAR(now[7], 0.0F, 1e-3F);
    EXPECT_EQ(single(8), "0.000");
}

// The single-run form greys the fields of the axes the controller does not
// declare: the wheel below mask 64, Y (fixed axis and scan axis) without its
// bit, also on a stage that declares X and the wheel alone.
TEST_F(ScanCmd, SingleRunGreysTheUndeclaredAxes) {
    constexpr std::int32_t kReadOnly = 32;
    struct Case {
        std::int32_t mask;
        bool y_read_only, rsw_read_only;
    };
    const Case cases[] = {{179, false, false}, {51, false, true}, {147, true, false}, {19, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        GC_SET_AXES(c.mask, 3);
        std::vector<std::int32_t> styles;
        param_dialog_hook() = [&styles](ParamDialogCall& call) {
            styles.assign(call.layout->styles.begin(), call.layout->styles.end());
            return -1;
        };
        EXPECT_EQ(run("SCAN /SINGLERUN", 0), kParamCancelled);
        ASSERT_EQ(styles.size(), 20U);
        EXPECT_EQ((styles[5] & kReadOnly) != 0, c.y_read_only);  // fixed axis
        EXPECT_EQ((styles[6] & kReadOnly) != 0, c.y_read_only);  // scan axis
        EXPECT_EQ((styles[7] & kReadOnly) != 0, c.rsw_read_only);
    }
}

// The single-run form opens with the frame name it will write: of the job
// name, run and frame number typed, the values remembered for the others.
TEST_F(ScanCmd, SingleRunPreviewFollowsWhatIsTyped) {
    struct Case {
        const char* line;
        const char* example;
    };
    const Case cases[] = {
        {"SCAN /SINGLERUN", "sr_1_000.mfrm"},
        {"SCAN /SINGLERUN /NAME=nc /RUN=1", "nc_1_000.mfrm"},
        {"SCAN /SINGLERUN /NAME=dc", "dc_1_000.mfrm"},
        {"SCAN /SINGLERUN /RUN=2 /FRAMENO=005", "sr_2_005.mfrm"},
    };
    ParamTable<kSingleRunFields>& t = scan_forms().single;
    t.values[13].set("sr");
    t.values[14].set("1");
    t.values[15].set("000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string shown;
        param_dialog_hook() = [&shown](ParamDialogCall& call) {
            shown = std::string(text_trim(call.values[16].view()));
            return -1;
        };
        EXPECT_EQ(run(c.line, 0), kParamCancelled);
        EXPECT_EQ(shown, c.example);
    }
}

TEST_F(ScanCmd, FormCallbackFillsPositionsAndCutsNameParts) {
    sim_instrument().positions[4] = 7.25F;
    sim_instrument().positions[5] = 3.5F;
    FRA_SET_NAME_RULES(8, 1, 10, 3, 10);
    ParamTable<kSingleRunFields> t = scan_forms().single;
    std::string flat;
    for (const auto& v : t.values) flat += std::string(v.view());
    struct Case {
        std::int32_t field;
        std::string typed;
        std::string axis;  // field 7
        std::string out;
        std::string example;
        std::int32_t refresh;
    };
    const Case cases[] = {
        {3, "@", "X", "7.25", "NEWFRAM0.000", 0},
        {3, "@", "y", "3.5", "NEWFRAM0.000", 0},
        {6, "@", "X", "3.5", "NEWFRAM0.000", 0},
        {3, "12", "X", "12", "NEWFRAM0.000", 0},
        {14, "averyverylongname", "X", "averyver", "averyve_0_000.mfrm", -1},
        // The name part holds the rule's characters; its directory is kept.
        {14, "/data/x/averyverylongname", "X", "/data/x/averyver", "/data/x/averyve_0_000.mfrm", -1},
        {16, "12345", "X", "123", "NEWFRAM_0_123.mfrm", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string values = flat;
        FixedText<80> axis(c.axis);
        values.replace(6 * 80, 80, axis.view());
        FixedText<132> field(c.typed);
        std::int32_t refresh = 0;
        SCAN_FORM_CHANGED(field.span(), std::span<char>(values), t.numbers, 20, c.field, refresh);
        EXPECT_EQ(field.str(), c.out);
        EXPECT_EQ(refresh, c.refresh);
        if (c.refresh != 0) {
            EXPECT_EQ(text_trim(std::string_view(values).substr(16 * 80, 80)), c.example);
        }
    }
}

// Without a flood table a running script is asked the flood-field question
// once, as ADD is: the answer, yes or no, holds for every SCAN of that run.
// The next run asks again, and so does every SCAN typed at the prompt.
TEST_F(ScanCmd, FloodQuestionAskedOncePerRunningScript) {
    system_config().distance_cm = 12.0F;
    int questions = 0;  // every question of command mode reads the time-out
    msg_services().get_timeout = [&](float& seconds) {
        ++questions;
        seconds = 0.01F;
        return StatusCode{0};
    };
    msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
    const auto scan = [](int run) {
        return "SCAN /SINGLERUN 1 /AXIS=y /START=5 /FIXED=2 /WIDTH=0.5 /SCANTIME=0.1 /TITLE=t "
               "/SAMPLE=s /NAME=job /RUN=" +
               std::to_string(run) + " /FRAMENO=000 /DISPLAY=0";
    };
    std::ofstream(work / "three.slm") << scan(1) << "\n" << scan(2) << "\n" << scan(3) << "\n";
    struct Case {
        const char* name;
        bool no;  // the first question answered N
        StatusCode status;
        std::size_t frames;  // written by the three SCANs
    };
    const Case cases[] = {{"answered yes (its time-out)", false, 0, 3},
                          {"answered no", true, 1029, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        questions = 0;
        StatusCode st = 0;
        SLAM_CALL_SCRIPT(work / "three.slm", st);
        ASSERT_EQ(st, 0);
        if (c.no) host.host.key('N', 'n');
        for (int i = 0; i < 3; ++i) {
            int kind = 0, position = 0;
            SLAM_READ_COMMAND(kind, position, st);
            ASSERT_EQ(st, 0);
            std::int32_t mode = 1;
            EXPECT_EQ(SCAN_MENU(mode), c.status) << "SCAN " << i + 1;
        }
        SLAM_RETURN_SCRIPT(st);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(files().size(), c.frames);
    }
    questions = 0;
    EXPECT_EQ(run(scan(4)), 0);
    EXPECT_EQ(run(scan(5)), 0);
    EXPECT_EQ(questions, 2);
    msg_services_reset();
}

TEST_F(ScanCmd, MenuAndQualifiers) {
    // The later option in the menu's order wins, without a menu.
    {
        ScriptedDialogHost none;
        const ScopedDialogHost scoped(none);
        flood_correction().size = kN * 2;
        EXPECT_EQ(run("SCAN /VELDRONY /MULTITARGETS"), -1);
        EXPECT_EQ(pending_error_text().str(), "CONFIGURE frame size " + std::to_string(kN) +
                                                  " doesn't match flood table size " + std::to_string(kN * 2) +
                                                  " (the linear table)");
        flood_correction().size = kN;
        EXPECT_TRUE(none.button_menus.empty());
    }
    // A cancelled form returns to the menu; a device error leaves it.
    param_dialog_hook() = [](ParamDialogCall&) { return -1; };
    {
        ScriptedDialogHost menu_host;
        menu_host.expect_button_menu(2);
        menu_host.expect_button_menu(1);
        const ScopedDialogHost scoped(menu_host);
        EXPECT_EQ(run("SCAN", 0), 0);
        EXPECT_EQ(menu_host.button_menus.size(), 2U);
        EXPECT_TRUE(menu_host.errors.empty()) << menu_host.errors.front();
    }
    {
        flood_correction().size = kN * 2;
        ScriptedDialogHost menu_host;
        menu_host.expect_button_menu(2);
        const ScopedDialogHost scoped(menu_host);
        EXPECT_EQ(run("SCAN", 0), -1);
        EXPECT_EQ(pending_error_text().str(), "CONFIGURE frame size " + std::to_string(kN) +
                                                  " doesn't match flood table size " + std::to_string(kN * 2) +
                                                  " (the linear table)");
        EXPECT_EQ(menu_host.button_menus.size(), 1U);
    }
}

TEST_F(ScanCmd, MultiRunCollectsTheRunsAndRecordsEach) {
    struct Case {
        const char* name;
        std::string end;  // the /ENDRUN qualifier, or none
        StatusCode status;
        const char* pending;
    };
    const Case cases[] = {
        {"end given", " /ENDRUN=2", 0, ""},
        // The normal end of the list is no error.
        {"end not given: the list runs out", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : files()) fs::remove(dir / f);
        pending_error_text_reset();
        scan_forms_reset();
        set_runs({"1    001       20.000     0.10", "2    001       30.000     0.10"});
        EXPECT_EQ(run("SCAN /MULTIRUN job /STARTRUN=1 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=0" + c.end),
                  c.status);
        EXPECT_EQ(pending_error_text().str(), c.pending);
        ASSERT_EQ(files(), (std::vector<std::string>{"job_1_001.mfrm", "job_2_001.mfrm"}));
        EXPECT_NEAR(ending2("job_1_001.mfrm")[0], 20.0F, 1e-3F);
        EXPECT_NEAR(ending2("job_2_001.mfrm")[0], 30.0F, 1e-3F);
        EXPECT_NEAR(ending2("job_2_001.mfrm")[1], 4.0F, 1e-3F);
        // Each header names X, the axis moved, and the run's position.
        EXPECT_EQ(axis_and_start("job_1_001.mfrm"), std::make_pair(5, 20.0F));
        EXPECT_EQ(axis_and_start("job_2_001.mfrm"), std::make_pair(5, 30.0F));
    }
    const auto rec = recorded();
    ASSERT_EQ(rec.size(), 4U);
    EXPECT_EQ(rec[1].rfind("SCAN /SINGLERUN 1 /START=30.00 /WIDTH=0.0 /SCANTIME=0.10", 0), 0U) << rec[1];
    EXPECT_NE(rec[1].find("/RUN=2 /FRAMENO=001"), std::string::npos) << rec[1];
    EXPECT_NE(rec[1].find("/YVAL=4 /FIXED=4"), std::string::npos) << rec[1];
    EXPECT_NE(rec[1].find("/AXIS=X"), std::string::npos) << rec[1];
}

// Frames named by a job at a long path: written there whole, the header's
// SETNAME holding the job shortened, the recorded line the whole job; a job
// whose frames would not fit a file name refused before anything moves.  (A
// frame within a temporary's suffix of 256 is written through a temporary
// that does not fit: refused then, the file named.)
TEST_F(ScanCmd, AJobAtALongPathNamesItsFramesWhole) {
    const auto job_in = [&](std::size_t frame_length) {
        // job + "_1_001.mfrm" is frame_length characters long.
        const std::string top = dir.path() + "/";
        const std::string sub(frame_length - top.size() - std::string("/job_1_001.mfrm").size(), 'd');
        fs::create_directories(top + sub);
        return top + sub + "/job";
    };
    const struct {
        std::size_t length;
        bool single;
    } cases[] = {{120, true}, {120, false}, {240, true}, {240, false}, {257, true}, {257, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.single ? " SINGLERUN" : " MULTIRUN"));
        const std::string job = job_in(c.length);
        const std::string where = job.substr(0, job.rfind('/'));
        for (const auto& e : fs::directory_iterator(where)) fs::remove(e.path());
        pending_error_text_reset();
        scan_forms_reset();
        set_runs({"1    001       20.000     0.10"});
        GcVector before{};
        GC_GET_ANGLES(before);
        const StatusCode status =
            c.single ? run("SCAN /SINGLERUN 1 /START=5 /WIDTH=0.5 /SCANTIME=0.1 /TITLE=t /SAMPLE=s "
                           "/NAME=\"" + job + "\" /RUN=1 /FRAMENO=001 /DISPLAY=0")
                     : run("SCAN /MULTIRUN \"" + job + "\" /STARTRUN=1 /ENDRUN=1 /TITLE=t /SAMPLE=s "
                           "/DISPLAY=0");
        if (c.length > 256) {
            EXPECT_EQ(status, 2043);
            EXPECT_EQ(pending_error_text().str(),
                      file_name_refusal(job + "_1_001.mfrm"));
            EXPECT_TRUE(fs::is_empty(where));
            GcVector after{};
            GC_GET_ANGLES(after);
            EXPECT_EQ(after[4], before[4]);
            continue;
        }
        ASSERT_EQ(status, 0) << pending_error_text().str();
        ASSERT_TRUE(fs::exists(job + "_1_001.mfrm"));
        const HeaderBuffer h = header(job.substr(dir.path().size() + 1) + "_1_001.mfrm");
        FixedText<80> setname;
        StatusCode st = 0;
        HDR_GET_TEXT(h, kHdrSetname, setname.span(), 0, st);
        EXPECT_EQ(setname.str(), file_name_shown(job, 70));
        const auto rec = recorded();
        std::string all;
        for (const std::string& line : rec) all += line;
        EXPECT_NE(all.find("/NAME=\"" + job + "\""), std::string::npos) << all;
    }
}

// A frame name too long to stand beside the keys' hint on the status line
// gives up its middle, with a mark, its run and frame number kept: the line
// shows the hint whole, in both fonts; a short one stands whole.
TEST_F(ScanCmd, ALongFrameNameLeavesTheKeysHintWholeOnTheStatusLine) {
    const struct {
        bool big;
        const char* name;
        const char* shown_name;  // how the line begins
    } cases[] = {
        {false, "polymerAfirstDaySamplePosition30mm", "Collecting polymerAfirst"},
        {true, "polymerAfirstDaySamplePosition30mm", "Collecting polymerAfirst"},
        {true, "pn", "Collecting pn_1_001.mfrm.  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.big ? ", big font" : ""));
        testing::EnvGuard font;
        if (c.big) {
            font.set("TEKO$BIGFONT", "1");
            vlib_reset();
            screen_areas_reset();
            ASSERT_NO_FATAL_FAILURE(test::open_solid_screen());
        }
        const std::size_t columns = msg_line_columns();
        EXPECT_EQ(columns, c.big ? 86U : 91U);
        FRA_SET_NAME_RULES(40, 1, 10, 3, 10);  // names as long as a project's may be
        std::vector<std::string> shown;
        on_line = [&](const std::string& l) {
            if (l.rfind("Collecting ", 0) == 0) shown.push_back(msg_line_fit(l, columns));
        };
        for (const std::string& f : files()) fs::remove(dir / f);
        EXPECT_EQ(run("SCAN /SINGLERUN 1 /START=5 /FIXED=2 /WIDTH=0 /AXIS=X /SCANTIME=1 /NAME=" +
                      std::string(c.name) + " /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /CLEAR=N /DISPLAY=0"),
                  0)
            << pending_error_text().str();
        on_line = nullptr;
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_LE(msg_cells(shown[0]), columns) << shown[0];
        EXPECT_EQ(shown[0].rfind(c.shown_name, 0), 0U) << shown[0];
        EXPECT_NE(shown[0].find("_1_001.mfrm.  ESC stops after this frame, Ctrl+C now"), std::string::npos)
            << shown[0];
    }
    frame_name_settings_reset();
}

TEST_F(ScanCmd, MultiRunRefusesBeforeAnythingMoves) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        StatusCode status;
        const char* pending;
    };
    const Case cases[] = {
        {"empty list", {}, -1, "No runs in EditRuns array"},
        {"fewer runs than the first", {"1    001       20.000     0.10"}, -1,
         "# Runs in EditRuns array < starting Run#: the run list (SCAN /EDITRUNS) has no run 2"},
        {"two runs of one name", {"1    001       20.000     0.10", "", "1    001       30.000     0.10"}, -1,
         "EditRuns lines 1 and 3 give the same frame name"},
        {"a name that cannot be built", {"1    001       20.000     0.10", "2    12345     30.000     0.10"}, -1,
         "Frame name of EditRuns line 2 cannot be built: run \"2\" or frame number \"12345\" has more digits than "
         "its part of the name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pending_error_text_reset();
        set_runs(c.runs);
        const std::int32_t drives = sim_instrument().drives;
        const std::string first = c.runs.size() == 1 ? "2" : "1";
        EXPECT_EQ(run("SCAN /MULTIRUN job /STARTRUN=" + first + " /ENDRUN=3 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=0"),
                  c.status);
        EXPECT_EQ(pending_error_text().str(), c.pending);
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(sim_instrument().drives, drives);
    }
}

// A run list whose runs leave the software limits is refused before
// anything moves, in words naming the first line outside, its position and
// the limits: never a warning that goes on to a drive refused partway.
TEST_F(ScanCmd, ARunListOutsideTheLimitsIsRefusedBeforeAnythingMoves) {
    set_runs({"1    001       20.000     0.10", "2    001       30.000     0.10",
              "3    001      150.000     0.10", "4    001      160.000     0.10"});
    sim_instrument().limits_low[4] = 0.0F;
    sim_instrument().limits_high[4] = 100.0F;
    struct Case {
        const char* name;
        std::int32_t mode;
        const char* line;
    };
    const Case cases[] = {
        {"from the menus", 0, "SCAN /MULTIRUN"},
        {"typed", 1, "SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=4 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_mode_flags().command_mode = c.mode;
        param_dialog_hook() = [](ParamDialogCall&) { return -2; };
        ScriptedDialogHost dialogs;
        const ScopedDialogHost scoped(dialogs);
        pending_error_text_reset();
        const std::int32_t drives = sim_instrument().drives;
        EXPECT_EQ(run(c.line, c.mode), -1);
        EXPECT_EQ(pending_error_text().str(),
                  "EditRuns line 3 (run 3): X 150.000 asked; its software limits are 0.000 to 100.000: nothing moved");
        EXPECT_TRUE(dialogs.message_boxes.empty());
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(sim_instrument().drives, drives);
    }
}

// A single run whose last frame would leave the software limits is refused
// as its values are taken, naming that frame's position and the limits;
// nothing moves.  A run within them, or ending on the limit, collects.
TEST_F(ScanCmd, ASingleRunLeavingTheLimitsIsRefusedBeforeAnythingMoves) {
    sim_instrument().limits_low[4] = 5.0F;
    sim_instrument().limits_high[4] = 30.0F;
    struct Case {
        const char* range;
        StatusCode status;
        const char* said;
    };
    const Case cases[] = {
        {"3 /START=30 /WIDTH=1.5", -1,
         "Frame 3 of 3: X 33.000 asked; its software limits are 5.000 to 30.000: the run would leave them"},
        {"3 /START=10 /WIDTH=-4", -1,
         "Frame 3 of 3: X 2.000 asked; its software limits are 5.000 to 30.000: the run would leave them"},
        {"1 /START=31 /WIDTH=0", -1,
         "Frame 1 of 1: X 31.000 asked; its software limits are 5.000 to 30.000: the run would leave them"},
        {"3 /START=27 /WIDTH=1.5", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        pending_error_text_reset();
        const std::int32_t drives = sim_instrument().drives;
        EXPECT_EQ(run(std::string("SCAN /SINGLERUN ") + c.range +
                      " /FIXED=2 /SCANTIME=0.1 /TITLE=t /SAMPLE=s /NAME=job /RUN=1 /FRAMENO=000 /DISPLAY=0"),
                  c.status);
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())), c.said);
        if (c.status != 0) {
            EXPECT_EQ(sim_instrument().drives, drives);
            EXPECT_TRUE(files().empty());
        }
    }
}

TEST_F(ScanCmd, BreakDuringTheSecondRunKeepsTheFirst) {
    set_runs({"1    001       20.000     0.10", "2    001       30.000     0.10",
              "3    001       40.000     0.10"});
    int collecting = 0;
    on_line = [&](const std::string& l) {
        if (l.rfind("Collecting", 0) == 0 && ++collecting == 2) BRK_SET(1);
    };
    EXPECT_EQ(run("SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=3 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=0"), 1029);
    EXPECT_EQ(files(), (std::vector<std::string>{"job_1_001.mfrm"}));
    EXPECT_EQ(sim_instrument().shutter, 0);
}

// The shutter word each time a drive's wait looked at the stage moving.
std::vector<std::int32_t> g_shutter_while_moving;
std::int32_t note_shutter_while_moving() {
    g_shutter_while_moving.push_back(sim_instrument().shutter);
    return 0;
}

// ESC during the second of three frames: the series ends with that frame
// saved and the stage where it was taken (a single run stops before its
// next step; a multiple run before the next run's move); the shutter is
// closed during every move.  With or without the live display, which reads
// the keys while it is up.
TEST_F(ScanCmd, EscDuringTheSecondFrameEndsBeforeTheNextMove) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> frames;
        float x;  // where the stage stands after
    };
    const std::string shown[] = {" /DISPLAY=0", " /DISPLAY=100 /REALTIME=Y"};
    const Case cases[] = {
        {"single run", "SCAN /SINGLERUN 3 /START=10 /FIXED=2 /WIDTH=5 /SCANTIME=0.1 /TITLE=t /SAMPLE=s "
                       "/NAME=job /RUN=1 /FRAMENO=000",
         {"job_1_000.mfrm", "job_1_001.mfrm"}, 15.0F},
        {"multiple run", "SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=3 /YVAL=4 /TITLE=t /SAMPLE=s",
         {"job_1_001.mfrm", "job_2_001.mfrm"}, 30.0F},
    };
    for (const Case& c : cases) {
        for (const std::string& display : shown) {
            SCOPED_TRACE(c.name + display);
            for (const std::string& f : files()) fs::remove(dir / f);
            scan_forms_reset();
            pause_state_reset();
            set_runs({"1    001       20.000     0.10", "2    001       30.000     0.10",
                      "3    001       40.000     0.10"});
            int collecting = 0;
            on_line = [&](const std::string& l) {
                if (l.rfind("Collecting", 0) == 0 && ++collecting == 2) host.host.key(kVkEscape, 27);
            };
            g_shutter_while_moving.clear();
            sim_instrument().callbacks.check_interrupt = note_shutter_while_moving;
            EXPECT_EQ(run(c.line + display), kInterruptedByUser);
            sim_instrument().callbacks.check_interrupt = nullptr;
            on_line = nullptr;
            EXPECT_EQ(files(), c.frames);
            GcVector at{};
            GC_GET_ANGLES(at);
            EXPECT_NEAR(at[4], c.x, 1e-3F);
            EXPECT_FALSE(g_shutter_while_moving.empty());
            for (const std::int32_t word : g_shutter_while_moving) EXPECT_EQ(word, 0);
            EXPECT_EQ(sim_instrument().shutter, 0);
        }
    }
}

}  // namespace
}  // namespace drav

namespace drav {
namespace {

using test::ScanCmd;

TEST_F(ScanCmd, RunListEditorKeepsNormalisedLinesAndCancelKeepsTheList) {
    run_mode_flags().command_mode = 0;
    ScriptedDialogHost dialogs;
    dialogs.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title().substr(0, 32), "Collect MultiRun List (51 lines)");
        EXPECT_EQ(e.header_text().substr(0, 32), kRunListHeader);
        e.key(EdKey::down);
        for (const char c : std::string("2 5 20 1.5")) e.type(c);
        e.key(EdKey::up);
        e.press(kEdButtonOk);
    });
    dialogs.expect_edit_text([](TextEditor& e) {
        e.key(EdKey::down);
        for (const char c : std::string("3 6 30 2")) e.type(c);
        e.press(kEdButtonCancel);
    });
    const ScopedDialogHost scoped(dialogs);
    std::int32_t mode = 0;
    EXPECT_EQ(SCAN_EDITRUNS(mode), 0);
    EXPECT_EQ(run_list().lines[0].str(), "0    000       10.000    3600.00");
    EXPECT_EQ(run_list().lines[1].str(), "2    5         20.000       1.50");
    EXPECT_EQ(SCAN_EDITRUNS(mode), 1029);
    EXPECT_EQ(run_list().lines[1].str(), "2    5         20.000       1.50");
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
}

// The help's way of adding rows: on an empty list, the first row on the
// first line, Down, the next row, Down, the next, then Enter (OK).
TEST_F(ScanCmd, RowsAreAddedTheWayTheHelpSays) {
    run_mode_flags().command_mode = 0;
    const std::string first = "1    001       20.000       5.00";
    const std::string second = "2    001       30.000       5.00";
    ScriptedDialogHost dialogs;
    dialogs.expect_edit_text([](TextEditor& e) {
        EXPECT_NE(e.title().find("Down adds a row"), std::string::npos) << e.title();
        for (const char c : std::string("1 001 20 5")) e.type(c);
        e.key(EdKey::down);
        for (const char c : std::string("2 001 30 5")) e.type(c);
        e.key(EdKey::down);
        for (const char c : std::string("3 001 40 5")) e.type(c);
        e.key(EdKey::enter);
    });
    const ScopedDialogHost scoped(dialogs);
    set_runs({});
    std::int32_t mode = 0;
    EXPECT_EQ(SCAN_EDITRUNS(mode), 0);
    EXPECT_EQ(run_list().lines[0].str(), first);
    EXPECT_EQ(run_list().lines[1].str(), second);
    EXPECT_EQ(run_list().lines[2].str(), "3    001       40.000       5.00");
    EXPECT_TRUE(text_trim(run_list().lines[3].view()).empty());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
}

// A new row is typed cell by cell: the caret may leave it after its first
// cell without a word, and the row is checked once it is complete.
TEST_F(ScanCmd, ANewListRowIsCheckedOnceComplete) {
    run_mode_flags().command_mode = 0;
    struct Case {
        const char* name;
        StatusCode (*edit)(std::int32_t&);
        const char* first;
        const char* rest;
        std::string (*row)();  // the list's second row afterwards
        const char* expected;
    };
    const Case cases[] = {
        {"runs", SCAN_EDITRUNS, "2", " 5 20 1.5", [] { return run_list().lines[1].str(); },
         "2    5         20.000       1.50"},
        {"targets", SCAN_EDITTARGETS, "1", " 001 1.5 2 60 0",
         [] { return target_list().lines[1].str(); },
         "1    001      1.500   2.000       60.00    0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogHost dialogs;
        dialogs.expect_edit_text([&c](TextEditor& e) {
            e.key(EdKey::down);
            for (const char* p = c.first; *p != '\0'; ++p) e.type(*p);
            e.key(EdKey::up);  // only the first cell so far: no word
            EXPECT_FALSE(e.line_check_failed());
            e.key(EdKey::down);
            e.key(EdKey::end);
            for (const char* p = c.rest; *p != '\0'; ++p) e.type(*p);
            e.key(EdKey::up);
            e.press(kEdButtonOk);
        });
        const ScopedDialogHost scoped(dialogs);
        std::int32_t mode = 0;
        EXPECT_EQ(c.edit(mode), 0);
        EXPECT_EQ(c.row(), c.expected);
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
        EXPECT_EQ(dialogs.remaining(), 0U);
        for (const auto& b : dialogs.message_boxes) ADD_FAILURE() << b.message;
    }
}

// The two list editors, each with two rows, as the user keys them.
struct ListEditorCase {
    const char* name;
    StatusCode (*edit)(std::int32_t&);
    std::vector<std::string> rows;  // the list's rows before
    std::string (*row)(std::size_t);  // the list's row i (0-based) afterwards
};

void set_list(const ListEditorCase& c) {
    if (c.edit == SCAN_EDITRUNS) {
        for (auto& l : run_list().lines) l.clear();
        for (std::size_t i = 0; i < c.rows.size(); ++i) run_list().lines[i].set(c.rows[i]);
    } else {
        target_list_reset();
        for (auto& l : target_list().lines) l.clear();
        for (std::size_t i = 0; i < c.rows.size(); ++i) target_list().lines[i].set(c.rows[i]);
    }
}

const ListEditorCase kListEditors[] = {
    {"runs", SCAN_EDITRUNS,
     {"1    001       12.000       2.00", "2    001       16.000       2.00"},
     [](std::size_t i) { return run_list().lines[i].str(); }},
    {"targets", SCAN_EDITTARGETS,
     {"1    001      1.500   2.000       60.00    0.000",
      "2    001      3.000   4.000       60.00    0.000"},
     [](std::size_t i) { return target_list().lines[i].str(); }},
};

// Ctrl+Home goes to the first row's first field and Ctrl+End to the end of
// the last row, wherever the caret stood: what is typed there changes that
// row and no other.
TEST_F(ScanCmd, CtrlHomeAndCtrlEndGoToTheFirstAndLastRow) {
    run_mode_flags().command_mode = 0;
    for (const ListEditorCase& c : kListEditors) {
        SCOPED_TRACE(c.name);
        const struct {
            const char* how;
            std::int32_t from;  // the row clicked first
            EdKey key;
            std::size_t changed;  // the row whose run becomes 5
        } moves[] = {
            {"Ctrl+Home from row 2", 1, EdKey::text_start, 0},
            {"Ctrl+End from row 1", 0, EdKey::text_end, 1},
        };
        for (const auto& m : moves) {
            SCOPED_TRACE(m.how);
            set_list(c);
            ScriptedDialogHost dialogs;
            dialogs.expect_edit_text([&m](TextEditor& e) {
                e.click(e.line_start(m.from) + 3);
                e.key(m.key);
                if (m.key == EdKey::text_start) {
                    EXPECT_EQ(e.selection_end(), 0U);
                } else {
                    EXPECT_EQ(e.selection_end(), e.line_end(1));
                    e.key(EdKey::home);
                }
                e.key(EdKey::del);
                e.type('5');
                e.press(kEdButtonOk);
            });
            const ScopedDialogHost scoped(dialogs);
            std::int32_t mode = 0;
            EXPECT_EQ(c.edit(mode), 0);
            for (std::size_t i = 0; i < c.rows.size(); ++i) {
                std::string want = c.rows[i];
                if (i == m.changed) want[0] = '5';
                EXPECT_EQ(c.row(i), want) << "row " << i + 1;
            }
            EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
            for (const auto& b : dialogs.message_boxes) ADD_FAILURE() << b.message;
        }
    }
}

// A row typed on a new line and not left is checked and formatted before
// Write takes the list: the file holds it as the list will; a row the check
// refuses stops the write (its message said), and the file is not made.
TEST_F(ScanCmd, TheRowUnderTheCaretIsCheckedBeforeWrite) {
    run_mode_flags().command_mode = 0;
    const struct {
        const ListEditorCase* list;
        const char* typed;
        const char* written;  // the row in the file; "" when refused
    } cases[] = {
        {&kListEditors[0], "3 001 10 2", "3    001       10.000       2.00"},
        {&kListEditors[1], "3 001 10 10 2 90", "3    001     10.000  10.000        2.00   90.000"},
        {&kListEditors[0], "3 001 10", ""},
        {&kListEditors[1], "3 001 10 10 2 999", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list->name) + ": " + c.typed);
        set_list(*c.list);
        const std::string file = work.path() + "/mylist.txt";
        fs::remove(file);
        const bool refused = *c.written == '\0';
        ScriptedDialogHost dialogs;
        dialogs.expect_edit_text([&c, refused](TextEditor& e) {
            e.click(e.line_start(1));
            e.key(EdKey::down);  // a new line below the last row
            for (const char* p = c.typed; *p != '\0'; ++p) e.type(*p);
            e.press(kEdButtonWrite);
            EXPECT_EQ(e.line_check_failed(), refused);
            e.press(kEdButtonCancel);
        });
        if (refused) dialogs.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel);
        else dialogs.expect_file_dialog(file);
        const ScopedDialogHost scoped(dialogs);
        std::int32_t mode = 0;
        EXPECT_EQ(c.list->edit(mode), 1029);
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
        EXPECT_EQ(dialogs.remaining(), 0U);
        if (refused) {
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        ASSERT_EQ(lines.size(), 3U);
        EXPECT_EQ(lines[0], c.list->rows[0]);
        EXPECT_EQ(lines[1], c.list->rows[1]);
        EXPECT_EQ(lines[2], c.written);
    }
}

// The values a SCAN form offers are ones its command takes once OK'd: the
// runs the list holds (the run numbers remembered or built in brought down
// to them), positions within the stage's software limits.  A number typed
// is checked against the form's own range alone: an /ENDRUN past the list
// still collects to its end.
TEST_F(ScanCmd, TheFormsOfferRunsTheListsHoldAndPositionsTheStageTakes) {
    for (const std::size_t axis : {4U, 5U}) {
        sim_instrument().limits_low[axis] = 0.99F;
        sim_instrument().limits_high[axis] = 20.01F;
    }
    std::map<std::string, std::string> shown;
    param_dialog_hook() = [&shown](ParamDialogCall& call) {
        shown.clear();
        for (std::int32_t i = 0; i < call.n; ++i)
            shown[std::string(text_trim(call.names[static_cast<std::size_t>(i)].view()))] =
                std::string(text_trim(call.values[static_cast<std::size_t>(i)].view()));
        return -1;
    };
    const struct {
        const char* line;
        std::size_t runs;  // lines in the list
        std::map<std::string, std::string> offered;
    } cases[] = {
        {"SCAN /MULTIRUN", 1, {{"/STARTRUN", "1"}, {"/ENDRUN", "1"}, {"/YVAL", "0.99"}, {"/RSW", "0.0"}}},
        {"SCAN /MULTIRUN", 3, {{"/STARTRUN", "1"}, {"/ENDRUN", "3"}}},
        {"SCAN /MULTIRUN", 0, {{"/STARTRUN", "1"}, {"/ENDRUN", "1"}}},
        {"SCAN /MULTITARGETS", 1, {{"/STARTRUN", "1"}, {"/ENDRUN", "1"}}},
        {"SCAN /MULTITARGETS", 2, {{"/STARTRUN", "1"}, {"/ENDRUN", "2"}}},
        {"SCAN /SINGLERUN", 1, {{"/START", "0.99"}, {"/FIXED", "0.99"}, {"/RSW", "0.0"}}},
        {"SCAN /VELDRONY", 1, {{"/XBEG", "1.0"}, {"/XEND", "5.0"}, {"$3", "0.99"}, {"$4", "0.99"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " with " + std::to_string(c.runs) + " lines");
        scan_forms_reset();
        std::vector<std::string> runs;
        for (std::size_t i = 0; i < c.runs; ++i) runs.push_back(std::to_string(i + 1) + "    001       10.000       0.10");
        set_runs(runs);
        target_list_reset();
        for (auto& l : target_list().lines) l.clear();
        for (std::size_t i = 0; i < c.runs; ++i)
            target_list().lines[i].set(std::to_string(i + 1) + "    001      2.000   2.000        0.10    0.000");
        EXPECT_EQ(run(c.line), kParamCancelled);
        for (const auto& [name, value] : c.offered) EXPECT_EQ(shown[name], value) << name;
    }
    param_dialog_hook_reset();

    // Typed past the list: taken, and the list collected to its end.
    scan_forms_reset();
    set_runs({"1    001       10.000       0.10", "2    001       12.000       0.10"});
    EXPECT_EQ(run("SCAN /MULTIRUN job /STARTRUN=1 /ENDRUN=51 /YVAL=4 /TITLE=t /SAMPLE=s /DISPLAY=0"), 0)
        << pending_error_text().str();
    EXPECT_EQ(files(), (std::vector<std::string>{"job_1_001.mfrm", "job_2_001.mfrm"}));
}

}  // namespace
}  // namespace drav
