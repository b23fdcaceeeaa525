// SCAN on the simulated instrument in virtual time with small frames: the
// option menu, SCAN /SINGLERUN (positions, the form brought up to date, the
// recorded line) and SCAN /MULTIRUN over the run list (the position check,
// the end of the list, refused names, a break).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/system_config.h"
#include "corrections/correction_state.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "frames/fra_read.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/run_list.h"
#include "instrument/scan_cmd.h"
#include "instrument/scan_pause.h"
#include "platform/instrument/sim_instrument.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/run_modes.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/editor.h"
#include "ui/errtext.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

// A position as the form keeps it (F8.3, left-justified).
std::string detail_fixed(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
    return b;
}

class ScanCmd : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        reset();
        system_config().frame_size = kN;
        system_config().distance_cm = 60.0F;  // no flood-field question
        ASSERT_EQ(DET_CONNECT(), 0);
        display_state().frame_invalid = 1;
        sim_instrument().controller_open = true;
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().command_mode = 1;
        slam_set_sources(&src);
        cmd_services().status_line = [this](TextIn text) {
            const std::string line(text_trim(text));
            if (on_line) on_line(line);
        };
        ASSERT_EQ(LOG_SCRIPT_OPEN(work / "rec.slm", "", 0), 0);
        flood_correction().name.set("LINEAR");
        flood_set_linear_tables(flood_correction(), kN);
        flood_correction().size = kN;  // the frame size the SCAN forms compare
    }
    void TearDown() override {
        LOG_SCRIPT_CLOSE();
        on_line = nullptr;
        reset();
        correction_state_reset();
        cmd_services_reset();
        test::DisplayFixture::TearDown();
    }
    static void reset() {
        slam_reset();
        sim_instrument_reset();
        det_layer_services_reset();
        gc_services_reset();
        run_mode_flags_reset();
        pending_error_text_reset();
        param_dialog_hook_reset();
        brk_reset();
        pause_state_reset();
        scan_forms_reset();
        run_list_reset();
    }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        return SCAN_MENU(mode);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::array<float, 4> ending2(const std::string& name) const {
        HeaderBuffer h{};
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(dir.path() + "/" + name, " ", "OLD", h, st);
        EXPECT_EQ(st, 0) << name;
        FRA_CLOSE(handle, st);
        std::array<float, 4> v{};
        HDR_GET_NUM(h, kHdrEnding2, std::span<float>(v), st);
        return v;
    }
    std::vector<std::string> recorded() {
        LOG_SCRIPT_CLOSE();
        std::vector<std::string> lines;
        std::ifstream in(work / "rec.slm");
        std::string joined;
        for (std::string l; std::getline(in, l);) {
            joined += l;
            if (joined.size() >= 2 && joined.substr(joined.size() - 2) == " &") {
                joined.resize(joined.size() - 2);
                continue;
            }
            lines.push_back(joined);
            joined.clear();
        }
        EXPECT_EQ(LOG_SCRIPT_OPEN(work / "rec.slm", "", 1), 0);
        return lines;
    }
    void set_runs(const std::vector<std::string>& lines) {
        for (auto& l : run_list().lines) l.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) run_list().lines[i].set(lines[i]);
    }
    std::string single(std::size_t field) const { return scan_forms().single.values[field - 1].str(); }

    static constexpr std::int32_t kN = 64;
    ScopedTestHost host{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    testing::TempDir work;  // the configuration file and the recording
    testing::CwdGuard cwd{work.path()};
    MemorySlamSources src;
    std::function<void(const std::string&)> on_line;
};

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

TEST_F(ScanCmd, MenuAndQualifiers) {
    // The later option in the menu's order wins, without a menu.
    {
        ScriptedDialogHost none;
        const ScopedDialogHost scoped(none);
        EXPECT_EQ(run("SCAN /VELDRONY /MULTIRUN"), kNotAvailableYet);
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
        EXPECT_EQ(pending_error_text().str(), "CONFIGURE frame size doesn't match flood table size");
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
        {"end not given: the list runs out", "", -1, "No more runs in EditRuns array"},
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
    }
    const auto rec = recorded();
    ASSERT_EQ(rec.size(), 4U);
    EXPECT_EQ(rec[1].rfind("SCAN /SINGLERUN 1 /START=30.00 /WIDTH=0.0 /SCANTIME=0.10", 0), 0U) << rec[1];
    EXPECT_NE(rec[1].find("/RUN=2 /FRAMENO=001"), std::string::npos) << rec[1];
    EXPECT_NE(rec[1].find("/YVAL=4 /FIXED=4"), std::string::npos) << rec[1];
    EXPECT_NE(rec[1].find("/AXIS=X"), std::string::npos) << rec[1];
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
         "# Runs in EditRuns array < starting Run#"},
        {"two runs of one name", {"1    001       20.000     0.10", "", "1    001       30.000     0.10"}, -1,
         "EditRuns lines 1 and 3 give the same frame name"},
        {"a name that cannot be built", {"1    001       20.000     0.10", "2    12345     30.000     0.10"}, -1,
         "Frame name of EditRuns line 2 cannot be built"},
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

TEST_F(ScanCmd, CollisionWarningForTheFirstLineOutsideTheTravel) {
    run_mode_flags().command_mode = 0;
    set_runs({"1    001       20.000     0.10", "2    001       30.000     0.10",
              "3    001      150.000     0.10", "4    001      160.000     0.10"});
    sim_instrument().limits_low[4] = 0.0F;
    sim_instrument().limits_high[4] = 100.0F;
    param_dialog_hook() = [](ParamDialogCall&) { return -2; };
    ScriptedDialogHost dialogs;
    dialogs.expect_message_box(MessageBoxType::ok_cancel, kDlgCancel,
                               "WARNING: Probable collision in 1st scan of EditRuns line   3");
    const ScopedDialogHost scoped(dialogs);
    const std::int32_t drives = sim_instrument().drives;
    EXPECT_EQ(run("SCAN /MULTIRUN", 0), 1029);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(sim_instrument().drives, drives);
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

}  // namespace
}  // namespace drav

namespace drav {
namespace {

TEST_F(ScanCmd, RunListEditorKeepsNormalisedLinesAndCancelKeepsTheList) {
    run_mode_flags().command_mode = 0;
    ScriptedDialogHost dialogs;
    dialogs.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "Collect MultiRun List (51 lines)");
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

}  // namespace
}  // namespace drav
