// The FLOOD verb: its option menu, the forms, the questions of /NEW, what a
// new, rebuilt or reset correction installs and what a failed one keeps, and
// the forms' configuration records.  Collections run through a stand-in
// engine.
#include "corrections/flood_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/correction_state.h"
#include "corrections/flood_table.h"
#include "display/verb_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "settings/run_modes.h"
#include "ui/brk.h"
#include "ui/dialog_host.h"
#include "ui/dlg_layout.h"
#include "ui/scripted_dialog_host.h"

namespace drav {
namespace {

// Drives the FLOOD command as a user would, by command line or by scripted menus and forms, and
// checks the installed correction, the files, the recorded commands and the questions asked. The
// fixture replaces detector type, collection, bias check and angles by functions that read its own
// members, so a test sets a member and then runs a line. Dialogs and answers are queued in the
// host before the command that consumes them, and TearDown fails a test that leaves one unused.
// Corrections, form values and services are module state shared by all tests, so the fixture
// clears it before and after each one.
constexpr std::size_t kN = kFloodChannels;

struct Collected {
    float seconds = 0.0F;
    std::int32_t counts = 0;
    std::int32_t real_time = 0;
    std::int32_t white = 0;
};

class FloodCmd : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        // Module state outlives a fixture object, so it is cleared before the settings below are
        // made.
        clear();
        dir.mkdir("calib");
        dir.mkdir("audit");
        env_.set("DRAV_AUDIT_DIR", dir / "audit");
        SystemConfig& c = system_config();
        c.calibration_directory.set(dir / "calib" + "/");
        c.frame_size = 512;
        c.distance_cm = 12.0F;
        stub_services();
    }
    // The stand-ins of the detector type, the engine, the bias check and
    // the goniometer angles (again after a reset of the module).
    void stub_services() {
        FloodServices& s = flood_services();
        // The functions capture the fixture and read its members at each call, so a test can
        // change type or a status later without installing them again.
        s.detector_type = [this] { return type; };
        s.report = [](StatusCode, TextIn) {};
        s.status_line = [] {};
        // A fixed day, since the file name offered for a CCD holds the date: 2004-03-07.
        s.today = [](int& y, int& m, int& d) { y = 2004, m = 3, d = 7; };
        s.collect = [this](std::int32_t, std::span<std::int32_t> image, HeaderOut,
                           std::span<std::int32_t> buffer, float seconds, std::int32_t counts,
                           std::int32_t, std::int32_t, std::int32_t real_time, std::int32_t white,
                           float, AddStartRoutine) {
            // Recorded before the status is looked at, so a collection made to fail still counts
            // as one that was started.
            collected.push_back({seconds, counts, real_time, white});
            if (collect_status != 0) return collect_status;
            // Type 1 delivers flat projections in the buffer; the other types deliver a 512 x 512
            // image in which every seventh pixel, from pixel 0 on, has a quarter of the counts.
            if (type == 1) {
                std::fill_n(buffer.begin(), kFloodPairEntries, 1000);
            } else {
                const std::size_t n = 512;
                for (std::size_t i = 0; i < n * n; ++i) image[i] = i % 7 == 0 ? 250 : 1000;
            }
            return StatusCode{0};
        };
        FloodCmdServices& f = flood_cmd_services();
        f.check_bias = [this](std::int32_t) {
            ++bias_checks;
            return bias_status;
        };
        f.get_angles = [this](GcVector& a) {
            ++angle_reads;
            a = angles;
        };
    }
    void TearDown() override {
        clear();
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        // Dialogs or answers still queued mean that a question the test expected was not asked.
        EXPECT_EQ(host.remaining(), 0U);
        test::VerbFixture::TearDown();
    }
    static void clear() {
        correction_state_reset();
        flood_table_reset();
        flood_cmd_reset();
        run_mode_flags_reset();
        cfg_store_reset();
        frame_image_reset();
        // A break left pending would change how the next test's menu ends.
        BRK_SET(0);
    }
    // An installed correction that later failures must keep.
    void install_earlier() {
        // The values differ from what the tests' own commands install (size 1024 against 512 or
        // 64, every entry 8), so even a partial overwrite shows. The table is copied to be
        // compared entry by entry later.
        FloodCorrection& f = flood_correction();
        f.name.set("earlier._fl");
        f.size = 1024;
        f.x_offset = 3;
        f.y_offset = 4;
        f.magnification = 2;
        std::fill_n(f.entries().begin(), kFloodPairEntries, 8);
        earlier.assign(f.entries().begin(), f.entries().end());
    }
    // The whole correction as installed before: every table entry, the
    // name, the size, the offsets and the magnification.
    void expect_earlier() const {
        // Needs install_earlier first: with an empty copy the table comparison would compare
        // nothing and pass.
        const FloodCorrection& f = flood_correction();
        EXPECT_EQ(f.name.str(), "earlier._fl");
        EXPECT_EQ(f.size, 1024);
        EXPECT_EQ(f.x_offset, 3);
        EXPECT_EQ(f.y_offset, 4);
        EXPECT_EQ(f.magnification, 2);
        // Reports the first differing entry by its index rather than printing two whole tables.
        const auto first_change = std::mismatch(earlier.begin(), earlier.end(), f.entries().begin());
        EXPECT_EQ(first_change.first, earlier.end())
            << "entry " << (first_change.first - earlier.begin()) << " changed";
    }
    std::vector<std::int32_t> earlier;
    // FLOOD in command mode on the command line.
    StatusCode command(const std::string& line) {
        read_line(line);
        // Mode 1 is command mode, where values come from the line and no form is shown; menu_mode
        // passes 0 for the same verb.
        std::int32_t mode = 1;
        return FLOOD_MENU(mode);
    }
    StatusCode menu_mode(const std::string& line) {
        read_line(line);
        std::int32_t mode = 0;
        return FLOOD_MENU(mode);
    }
    void expect_yes_no(int answer, const std::string& text) {
        host.expect_message_box(MessageBoxType::yes_no, answer, text);
    }
    // A projection file of flat counts in the calibration directory.
    void write_projections(const std::string& name) const {
        std::vector<std::int32_t> counts(kFloodPairEntries, 500);
        std::string full;
        // A failed ASSERT leaves this helper only; the calling test goes on and fails later for
        // want of the file.
        ASSERT_EQ(flood_write_projection_file(
                      name, system_config().calibration_directory.view(),
                      std::span<const std::int32_t, kFloodPairEntries>(counts), full),
                  0);
    }
    bool in_calib(const std::string& name) const {
        const auto files = dir.list("calib");
        return std::find(files.begin(), files.end(), name) != files.end();
    }

    ScriptedDialogHost host;
    // Declared after host and so destroyed before it: the installed host outlives its
    // registration.
    ScopedDialogHost scoped{host};
    // The detector type the services report: 1 is the multiwire detector, 2 and above are treated
    // as CCDs.
    std::int32_t type = 1;
    StatusCode collect_status = 0;
    StatusCode bias_status = 0;
    std::int32_t bias_checks = 0;
    std::int32_t angle_reads = 0;
    // Element 0 is read as two-theta and element 1 as omega by the direct beam questions.
    GcVector angles{};
    std::vector<Collected> collected;
};

// ---- Menu --------------------------------------------------------------------------

TEST_F(FloodCmd, QualifierAndMenuStatuses) {
    struct Case {
        const char* name;
        std::vector<int> choices;  // 1 Exit, 3 Load, 5 Linear
        bool break_pending;
        StatusCode status;  // -99: the load's failure
    };
    // /LOAD of a missing file fails with its open status; Linear asks first.
    const Case cases[] = {
        {"exit", {1}, false, 0},
        {"linear answered no, then exit", {5, 1}, false, 0},
        {"a failed load ends the menu", {3}, false, -99},
        {"a failed load with a break shows the menu again", {3, 1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything the menu will ask is queued in the order it is met: the button menu, then the
        // question or form its choice opens, then the next menu.
        for (int choice : c.choices) {
            host.expect_button_menu(choice);
            if (choice == 5) expect_yes_no(kDlgNo, "Reset flood table to linear. Are you sure?");
            if (choice == 3)
                host.expect_dialog([](ScriptedDialog& d) {
                    d.type(dlg_value_id(0), "missing");
                    d.press_enter();
                });
        }
        // With a break pending the failed load does not end the menu, so that case queues a second
        // choice, Exit, to get out.
        BRK_SET(c.break_pending ? 1 : 0);
        const StatusCode status = menu_mode("FLOOD");
        // The exact open status is not pinned; it must only be a failure other than 1029, the
        // status of an escaped form.
        if (c.status == -99) {
            EXPECT_NE(status, 0);
            EXPECT_NE(status, 1029);
        } else {
            EXPECT_EQ(status, c.status);
        }
        // The menu must use up the break, or the next command would meet it.
        EXPECT_EQ(BRK_PENDING(), 0);
        ASSERT_FALSE(host.button_menus.empty());
        EXPECT_EQ(host.button_menus.back().title, "FLOOD");
    }
    // A qualifier runs its option once; its status is returned.
    flood_correction().name.set("old");
    EXPECT_EQ(command("FLOOD /LINEAR"), 0);
    EXPECT_EQ(flood_correction().name.str(), "LINEAR");
    EXPECT_NE(command("FLOOD /LOAD missing"), 0);
    // A load that fails must leave the correction of the command before it.
    EXPECT_EQ(flood_correction().name.str(), "LINEAR");
}

// ---- Forms ---------------------------------------------------------------------------

TEST_F(FloodCmd, FormsOfEachDetectorType) {
    struct Case {
        std::int32_t type;
        const char* offered;
        const char* reprocess_prompt;
    };
    const Case cases[] = {
        {1, "0512_012._fl", "Enter filename for input projection data (._pj)"},
        {2, "0512_2004-03-07._fl", "Enter filename for input raw flood frame (._ff)"},
        {8, "0512_2004-03-07._fl", "Enter filename for input raw flood frame (._ff)"},
        {9, "0512_2004-03-07._fl", "Enter filename for input raw flood frame (._ff)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        type = c.type;
        flood_cmd_reset();
        stub_services();
        // Offsets typed earlier must not survive on a CCD.
        flood_params().new_form.values[5].set("7");
        flood_params().reprocess.values[2].set("7");
        const bool ccd = c.type >= 2;
        host.expect_dialog([&](ScriptedDialog& d) {
            EXPECT_EQ(d.tmpl().title, "FLOOD/NEW Options (512x512 frames)");
            // Fifteen minutes, held as 900 seconds once converted.
            EXPECT_EQ(d.text(dlg_value_id(0)), "15:00");
            EXPECT_EQ(d.text(dlg_value_id(2)), "63");
            EXPECT_EQ(d.text(dlg_value_id(4)), c.offered);
            // Fields 5 to 7 are the two offsets and the magnification: present for both detector
            // kinds, but greyed on a CCD.
            for (int k : {5, 6, 7}) {
                ASSERT_NE(d.tmpl().find(dlg_value_id(k)), nullptr);
                EXPECT_EQ(d.tmpl().find(dlg_value_id(k))->disabled, ccd) << k;
            }
            EXPECT_EQ(d.text(dlg_value_id(5)), ccd ? "0" : "7");
            EXPECT_EQ(d.items(dlg_value_id(2)).size(), 10U);
            // Escape gives 1029 and must neither collect nor touch the correction, which is
            // checked after both forms.
            d.press_escape();
        });
        EXPECT_EQ(menu_mode("FLOOD /NEW"), 1029);
        host.expect_dialog([&](ScriptedDialog& d) {
            EXPECT_EQ(d.text(dlg_value_id(0)), "normal");
            EXPECT_EQ(d.text(dlg_value_id(1)), "zoom");
            // The 7 set above survives on the multiwire detector, while a CCD shows its neutral
            // values, offset 0 and magnification 1.
            EXPECT_EQ(d.text(dlg_value_id(2)), ccd ? "0" : "7");
            EXPECT_EQ(d.text(dlg_value_id(4)), ccd ? "1" : "2");
            EXPECT_EQ(d.tmpl().find(dlg_value_id(4))->disabled, ccd);
            d.press_escape();
        });
        EXPECT_EQ(menu_mode("FLOOD /REPROCESS"), 1029);
        EXPECT_EQ(flood_params().reprocess.prompts[0].str(), c.reprocess_prompt);
        EXPECT_EQ(flood_correction().name.str(), "LINEAR");
        EXPECT_TRUE(collected.empty());
    }
}

TEST_F(FloodCmd, CcdCorrectionKeepsNoOffsetsTypedOnTheCommand) {
    type = 8;
    // The offsets and magnification on the line are accepted without an error and then have no
    // effect on a CCD.
    ASSERT_EQ(command("FLOOD /NEW 1 /FILE=ccd /XMIN=5 /YMIN=6 /MAG=3"), 0);
    const FloodCorrection& f = flood_correction();
    EXPECT_EQ(f.name.str(), "ccd");
    EXPECT_EQ(f.x_offset, 0);
    EXPECT_EQ(f.y_offset, 0);
    EXPECT_EQ(f.magnification, 1);
    EXPECT_EQ(f.size, 512);
    // Factors to the mean of 250 x 1/7 + 1000 x 6/7: a pixel of 250 gets 3.57.
    EXPECT_EQ(f.entries()[0], 3657);
    EXPECT_EQ(f.entries()[1], 914);
    // A CCD collection keeps its raw frame beside the table, which is what /REPROCESS reads later.
    EXPECT_TRUE(in_calib("ccd._ff"));
    EXPECT_TRUE(in_calib("ccd._fl"));
    EXPECT_EQ(frame_memory().frame_invalid, 0);
}

// ---- /NEW questions ---------------------------------------------------------------------

TEST_F(FloodCmd, DirectBeamLimitByDistance) {
    // The pairs sit on both sides of a step, as 14.4 and 14.5 do, or on the same level, as 19.5
    // and 20.0 do. Each limit lies just under a whole number, so an angle of exactly 40 degrees
    // passes at 20 cm.
    const std::pair<float, float> cases[] = {{5.0F, 49.999F},   {14.4F, 49.999F},
                                             {14.5F, 44.999F},  {19.5F, 39.999F},
                                             {20.0F, 39.999F},  {24.5F, 29.999F},
                                             {29.5F, 19.999F},  {34.5F, 14.999F},
                                             {80.0F, 14.999F}};
    for (const auto& [distance, limit] : cases)
        EXPECT_EQ(flood_direct_beam_limit(distance), limit) << distance;
}

TEST_F(FloodCmd, DirectBeamQuestionsInMenuMode) {
    struct Case {
        const char* name;
        float distance, two_theta, omega;
        // The questions in the order they must come, each with its answer; a No is last because
        // nothing is asked after it.
        std::vector<std::pair<const char*, int>> questions;
        StatusCode status;
    };
    const char* low = "2T angle may be too low. Continue anyway?";
    const char* apart = "2T and OM angles are not identical. Continue anyway?";
    // 321 degrees stands for 321 - 360 = -39, whose size is below the limit of 39.999. In the
    // omega case the angles differ by 1.5 degrees, and in the last case both questions come, the
    // low angle first.
    const Case cases[] = {
        {"40 degrees at 20 cm passes", 20.0F, 40.0F, 40.0F, {}, 0},
        {"39 degrees at 20 cm asks, no", 20.0F, 39.0F, 39.0F, {{low, kDlgNo}}, 1029},
        {"39 degrees at 20 cm asks, yes", 20.0F, 39.0F, 39.0F, {{low, kDlgYes}}, 0},
        {"30 degrees at 25 cm passes", 25.0F, 30.0F, 30.0F, {}, 0},
        {"29 degrees at 25 cm asks", 25.0F, 29.0F, 29.0F, {{low, kDlgNo}}, 1029},
        {"-39 degrees (321) at 20 cm asks", 20.0F, 321.0F, 321.0F, {{low, kDlgNo}}, 1029},
        {"omega apart asks", 20.0F, 50.0F, 48.5F, {{apart, kDlgNo}}, 1029},
        {"both, yes to both", 20.0F, 10.0F, 0.0F, {{low, kDlgYes}, {apart, kDlgYes}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed anew for each case, since a case that passes replaces the correction that the
        // next refusal has to keep.
        install_earlier();
        collected.clear();
        system_config().distance_cm = c.distance;
        system_config().beam_x = 250.5F;
        system_config().beam_y = 100.0F;  // 411 rows from the top of 512
        angles[0] = c.two_theta;
        angles[1] = c.omega;
        host.expect_dialog([](ScriptedDialog& d) {
            d.type(dlg_value_id(4), "beam");
            d.click(dlg_value_id(3));  // real-time off
            // Clicked only when off: a click toggles, and a box already on would be turned off.
            if (!d.checked(dlg_value_id(8))) d.click(dlg_value_id(8));  // shutter on
            d.press_enter();
        });
        // Comes before the angle questions. The beam's row is shown counted from the top, 511 -
        // 100 = 411.0, and the distance is one of the two the cases use.
        expect_yes_no(kDlgYes, std::string("CONFIGURE/EDIT Dist,Xc,Yc =   ") +
                                   (c.distance == 20.0F ? "20.00" : "25.00") +
                                   ", 250.5, 411.0. Is this correct?");
        for (const auto& [text, answer] : c.questions) expect_yes_no(answer, text);
        EXPECT_EQ(menu_mode("FLOOD /NEW"), c.status);
        if (c.status != 0) {
            // One No is enough to end the command before the engine is started.
            EXPECT_TRUE(collected.empty());
            expect_earlier();
        } else {
            EXPECT_EQ(collected.size(), 1U);
            EXPECT_EQ(flood_correction().name.str(), "beam");
        }
    }
    // Command mode reads no angles and asks nothing.
    const std::int32_t reads = angle_reads;
    EXPECT_EQ(command("FLOOD /NEW 1 /FILE=quiet /SHUTTER=Y"), 0);
    EXPECT_EQ(angle_reads, reads);
    EXPECT_EQ(flood_correction().name.str(), "quiet");
    // One check for each /NEW, those later refused by a question included: 8 cases and the quiet
    // command.
    EXPECT_EQ(bias_checks, static_cast<std::int32_t>(std::size(cases)) + 1);
}

// A live display asked for with a display maximum of 0 (no display) is
// refused in words before anything is collected.
TEST_F(FloodCmd, RealTimeNeedsADisplayMaximum) {
    struct Case {
        const char* line;
        std::int32_t real_time;
        std::int32_t white;
    };
    // Without /REALTIME a maximum of 0 is valid, and a maximum of 63 is passed on whether or not
    // the live display is asked for.
    const Case cases[] = {
        {"FLOOD /NEW 2 /FILE=a /DISPLAY=63 /REALTIME", 1, 63},
        {"FLOOD /NEW 2 /FILE=a /DISPLAY=63", 0, 63},
        {"FLOOD /NEW 2 /FILE=a /DISPLAY=0", 0, 0},
    };
    collected.clear();
    // The refusal needs both parts, the live display and the zero maximum; the cases below change
    // one of them at a time.
    EXPECT_EQ(command("FLOOD /NEW 2 /FILE=a /DISPLAY=0 /REALTIME"), -1);
    EXPECT_EQ(pending_error_text().str(),
              "Realtime display needs Max display counts above 0 (0 is no display)");
    EXPECT_TRUE(collected.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        collected.clear();
        ASSERT_EQ(command(c.line), 0);
        ASSERT_EQ(collected.size(), 1U);
        EXPECT_EQ(collected[0].real_time, c.real_time);
        EXPECT_EQ(collected[0].white, c.white);
        // A plain number after /NEW is a time in seconds.
        EXPECT_EQ(collected[0].seconds, 2.0F);
        EXPECT_EQ(collected[0].counts, 10000000);
    }
}

// The form's count limit reaches what the table needs on the detector in
// hand: a CCD's 512 x 512 frame needs 100 counts a pixel above its baseline
// (26214400, a tenth more for the baseline the limit's count holds), far
// more than the multiwire's default.  A smaller limit typed is refused in
// words before anything is collected, naming the counts needed.
TEST_F(FloodCmd, TheCountLimitReachesWhatTheTableNeeds) {
    struct Case {
        const char* name;
        std::int32_t type;
        const char* line;
        StatusCode status;
        std::int32_t counts;  // the limit collected with
        const char* said;
    };
    // The CCD figure is 512 x 512 x 100 = 26214400 and a tenth more, 28835840. A default below it
    // is raised silently, a typed value above it is kept, and a typed value below it is refused.
    const Case cases[] = {
        {"multiwire, the default", 1, "FLOOD /NEW 2 /FILE=a /DISPLAY=0", 0, 10000000, ""},
        {"CCD, the default brought up", 8, "FLOOD /NEW 2 /FILE=a /DISPLAY=0", 0, 28835840, ""},
        {"CCD, more typed", 8, "FLOOD /NEW 2 /FILE=a /DISPLAY=0 /COUNTS=40000000", 0, 40000000, ""},
        {"CCD, too few typed", 8, "FLOOD /NEW 2 /FILE=a /DISPLAY=0 /COUNTS=10000000", -1, 0,
         "Max counts (/COUNTS) 10000000 is too few for the flood table of 512x512 frames on this detector: "
         "at least 28835840 are needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the count typed in the case before, which would otherwise stand as a typed limit
        // in place of the default.
        flood_cmd_reset();
        stub_services();
        type = c.type;
        collected.clear();
        // Cleared so that the text compared below can only come from this case's command.
        pending_error_text_reset();
        EXPECT_EQ(command(c.line), c.status) << pending_error_text().str();
        if (c.status == 0) {
            ASSERT_EQ(collected.size(), 1U);
            EXPECT_EQ(collected[0].counts, c.counts);
        } else {
            EXPECT_TRUE(collected.empty());
            EXPECT_EQ(pending_error_text().str(), c.said);
        }
    }
}

// ---- What a new correction installs, and what a failure keeps ------------------------------

TEST_F(FloodCmd, MultiwireCollectionInstallsTablesAndRecords) {
    // Offsets 0 and magnification 1 are typed, so the table covers the whole frame and its end
    // values can be given exactly.
    ASSERT_EQ(command("FLOOD /NEW 1 /FILE=flat /XMIN=0 /YMIN=0 /MAG=1"), 0);
    const FloodCorrection& f = flood_correction();
    EXPECT_EQ(f.name.str(), "flat");
    EXPECT_EQ(f.size, 512);
    // The projections are saved as well as the table, so that the correction can be rebuilt
    // without collecting again.
    EXPECT_TRUE(in_calib("flat._pj"));
    EXPECT_TRUE(in_calib("flat._fl"));
    // Byte offsets: the X table rises from column 0 to 511 over the channels.
    EXPECT_EQ(f.entries()[0] % 4, 0);
    // The last X channel lands on column 511, and at 4 bytes a pixel that is byte 2044.
    EXPECT_EQ(f.entries()[kN - 1], 4 * 511);
    // The Y table follows the X table. Its last channel lands on row 511, and a row is 4 x 512 =
    // 2048 bytes, so the entry is 2048 x 511 = 1046528.
    EXPECT_EQ(f.entries()[kN + kN - 1], 4 * 512 * 511);
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.front().find("FLOOD /NEW"), std::string::npos);
    const std::string audit = dir.read("audit/" + dir.list("audit").front());
    EXPECT_NE(audit.find("Flood > New: New flood correction: flat"), std::string::npos);
}

TEST_F(FloodCmd, FailedNewOrRebuildKeepsTheInstalledCorrection) {
    struct Case {
        const char* name;
        std::int32_t type;
        StatusCode bias, collect;
        const char* line;
        StatusCode status;
    };
    // The cases fail at successive stages: before collecting, during it, and when reading the
    // input of a rebuild. The name x is the output in each, so a table file of that name would
    // show a write that came too early.
    const Case cases[] = {
        {"bias check refused", 1, -1, 0, "FLOOD /NEW 1 /FILE=x", -1},
        {"collection interrupted", 1, 0, 1029, "FLOOD /NEW 1 /FILE=x", 1029},
        {"collection failed on a CCD", 8, 0, -7, "FLOOD /NEW 1 /FILE=x", -7},
        // the run-time I/O error of a missing file (2000 + 29)
        {"no projection file", 1, 0, 0, "FLOOD /REPROCESS none x /XMIN=0 /YMIN=0 /MAG=1", 2029},
        {"no raw flood frame", 2, 0, 0, "FLOOD /REPROCESS none x", 2},  // ERROR_FILE_NOT_FOUND
        {"raw flood frame not square", 2, 0, 0, "FLOOD /REPROCESS wide x", -1},
    };
    // Its header is changed to 32 rows while 64 columns remain, which makes the frame readable but
    // not square.
    write_frame("calib/wide._ff", 64, [](int, int) { return 100; },
                [](HeaderBuffer& h) {
                    StatusCode st = 0;
                    const std::int32_t rows = 32;
                    HDR_PUT_NUM(h, kHdrNrows, std::span<const std::int32_t>(&rows, 1), st);
                });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type = c.type;
        bias_status = c.bias;
        collect_status = c.collect;
        install_earlier();
        EXPECT_EQ(command(c.line), c.status);
        expect_earlier();
        EXPECT_FALSE(in_calib("x._fl"));
        if (std::string(c.line).find("wide") != std::string::npos) {
            EXPECT_EQ(pending_error_text().str(), "Raw flood frame is not square: wide._ff");
        }
        BRK_SET(0);
    }
    // A command is recorded only if it succeeds; replaying a failed one from a script would fail
    // again.
    EXPECT_TRUE(script.empty());
}

TEST_F(FloodCmd, ReprocessMultiwireProjections) {
    write_projections("normal._pj");
    // The first name is the projections read, the second the table written; both get their
    // extension from the command.
    ASSERT_EQ(command("FLOOD /REPROCESS normal zoom /XMIN=0 /YMIN=0 /MAG=1"), 0);
    const FloodCorrection& f = flood_correction();
    EXPECT_EQ(f.name.str(), "zoom");
    // Projections carry over no other size here: it is the configured frame size, unlike the CCD
    // rebuild, which takes that of the raw frame.
    EXPECT_EQ(f.size, 512);
    EXPECT_EQ(f.magnification, 1);
    EXPECT_TRUE(in_calib("zoom._fl"));
    EXPECT_EQ(f.entries()[kN - 1], 4 * 511);
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.front().find("FLOOD /REPROCESS"), std::string::npos);
}

TEST_F(FloodCmd, ReprocessCcdRawFrame) {
    type = 9;
    // Its offset of 3 makes the check for 0 below mean something: neither the earlier offset nor
    // the typed 5 may remain.
    install_earlier();
    write_frame("calib/raw._ff", 64, [](int r, int c) { return r == 0 && c == 0 ? 400 : 100; });
    ASSERT_EQ(command("FLOOD /REPROCESS raw out /XMIN=5"), 0);
    const FloodCorrection& f = flood_correction();
    EXPECT_EQ(f.name.str(), "out");
    EXPECT_EQ(f.size, 64);  // the raw frame's size
    EXPECT_EQ(f.x_offset, 0);
    EXPECT_TRUE(in_calib("out._fl"));
    // One pixel of 400 among 4095 of 100 gives a mean of 100.07. The entries are then 256.19,
    // rounded to 256, and 1024.75, rounded to 1025.
    const double mean = (100.0 * 4095 + 400.0) / 4096;
    EXPECT_EQ(f.entries()[0], static_cast<std::int32_t>(std::lround(mean / 400 * 1024)));
    EXPECT_EQ(f.entries()[1], static_cast<std::int32_t>(std::lround(mean / 100 * 1024)));
    // The raw frame stays in memory, shown.
    EXPECT_EQ(frame_memory().frame_invalid, 0);
}

// ---- /LINEAR -------------------------------------------------------------------------

TEST_F(FloodCmd, LinearAskedInMenuMode) {
    install_earlier();
    expect_yes_no(kDlgNo, "Reset flood table to linear. Are you sure?");
    // Answering No is not a failure: the status is 0, with nothing changed and nothing recorded.
    EXPECT_EQ(FLOOD_LINEAR(0), 0);
    expect_earlier();
    EXPECT_TRUE(script.empty());

    // On a CCD the linear table holds factors, each 1024 for a factor of one, rather than byte
    // offsets.
    type = 2;
    expect_yes_no(kDlgYes, "Reset flood table to linear. Are you sure?");
    EXPECT_EQ(FLOOD_LINEAR(0), 0);
    const FloodCorrection& f = flood_correction();
    EXPECT_EQ(f.name.str(), "LINEAR");
    EXPECT_EQ(f.size, 512);
    EXPECT_EQ(f.magnification, 1);
    EXPECT_EQ(f.x_offset, 0);
    EXPECT_EQ(f.entries()[511 * 512 + 511], 1024);
    // The whole script is compared, so the declined reset above must have added no line.
    EXPECT_EQ(script, (std::vector<std::string>{"FLOOD /LINEAR"}));
}

// ---- Records ----------------------------------------------------------------------------

TEST_F(FloodCmd, RecordsRoundTripAndRefuseAnotherCount) {
    FloodParams& p = flood_params();
    // One value in each form is changed from its default, so that a record not read back is
    // noticed.
    p.new_form.values[4].set("mine._fl");
    p.reprocess.values[1].set("other");
    flood_load_value().set("1024_012._fl");
    StatusCode st = -99;
    CFG_OPEN(dir / "flood._sc", " ", "NEW", st);
    ASSERT_EQ(st, 0);
    // The records have no other guide than their order in the file: /NEW, /LOAD, /REPROCESS. They
    // must be read in the order they are written.
    EXPECT_EQ(FLOOD_NEW_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(FLOOD_LOAD_SAVE_DEFAULTS(), 0);
    EXPECT_EQ(FLOOD_REPROCESS_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(st);

    // Puts the defaults back, so that the values checked below can only have come from the file.
    flood_cmd_reset();
    flood_table_reset();
    CFG_OPEN(dir / "flood._sc", " ", "OLD", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(FLOOD_NEW_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(FLOOD_LOAD_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(FLOOD_REPROCESS_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(st);
    EXPECT_EQ(flood_params().new_form.values[4].str(), "mine._fl");
    // The time is left at its default text, 15:00, and must be held as a number too, not as text
    // alone.
    EXPECT_EQ(flood_params().new_form.numbers[0], 900.0F);
    EXPECT_EQ(flood_load_value().str(), "1024_012._fl");
    EXPECT_EQ(flood_params().reprocess.values[1].str(), "other");

    // Read in the wrong order: each reader meets a record of another count.
    flood_cmd_reset();
    flood_table_reset();
    CFG_OPEN(dir / "flood._sc", " ", "OLD", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(FLOOD_REPROCESS_LOAD_DEFAULTS(), kCfgParamMismatch);
    // A refused record must still be passed over. If it were not, this reader would meet the /NEW
    // record again, find its own count and succeed.
    EXPECT_EQ(FLOOD_NEW_LOAD_DEFAULTS(), kCfgParamMismatch);
    EXPECT_EQ(FLOOD_LOAD_LOAD_DEFAULTS(), kCfgParamMismatch);
    CFG_CLOSE(st);
    // A refused record changes nothing: all three forms still have their defaults.
    EXPECT_EQ(flood_params().new_form.values[4].str(), "normal._fl");
    EXPECT_EQ(flood_params().reprocess.values[1].str(), "zoom");
    EXPECT_EQ(flood_load_value().str(), "normal._fl");
}

TEST_F(FloodCmd, RecordedCommandsReadBack) {
    write_projections("normal._pj");
    // 1:30 is minutes and seconds, checked as 90 seconds at the end. Values other than the
    // defaults show that the recorded line carries them.
    ASSERT_EQ(command("FLOOD /NEW 1:30 /FILE=flat /COUNTS=60000 /XMIN=2 /MAG=3"), 0);
    ASSERT_EQ(command("FLOOD /REPROCESS normal again /XMIN=0 /YMIN=0 /MAG=1"), 0);
    // Copies, because the script and the form values are both cleared before the replay.
    const std::vector<std::string> lines = script;
    ASSERT_GE(lines.size(), 2U);
    const auto new_values = flood_params().new_form.values;
    const auto reprocess_values = flood_params().reprocess.values;

    flood_cmd_reset();
    stub_services();
    collected.clear();
    script.clear();
    // Each recorded command, read as a command line, gives the same values.
    std::string pending;
    // A recorded line ending in & goes on in the next, so pieces are gathered without the mark and
    // the command runs once a line ends without it.
    for (const std::string& line : lines) {
        pending += line;
        if (!pending.empty() && pending.back() == '&') {
            pending.pop_back();
            continue;
        }
        EXPECT_EQ(command(pending), 0) << pending;
        pending.clear();
    }
    for (std::size_t i = 0; i < kFloodNewEntries; ++i)
        EXPECT_EQ(flood_params().new_form.values[i].str(), new_values[i].str()) << i;
    for (std::size_t i = 0; i < kFloodReprocessEntries; ++i)
        EXPECT_EQ(flood_params().reprocess.values[i].str(), reprocess_values[i].str()) << i;
    // Only the /NEW command collects; the replayed /REPROCESS works from the projection file
    // alone.
    ASSERT_EQ(collected.size(), 1U);
    EXPECT_EQ(collected[0].seconds, 90.0F);
    EXPECT_EQ(collected[0].counts, 60000);
    EXPECT_EQ(flood_correction().name.str(), "again");
}

// ---- Long file names ------------------------------------------------------------------

// A directory made in the calibration directory such that dir + "/" + base
// + ext is length characters long; the path without the extension.
std::string long_base(const testing::TempDir& dir, std::size_t length, const std::string& base,
                      const std::string& ext) {
    const std::string top = dir / "calib/";
    const std::size_t fixed = top.size() + 1 + base.size() + ext.size();
    // The directory name takes up the slack. With top 40 characters long, a length of 81 leaves 81
    // - (40 + 1 + 4 + 4) = 32 letters for flat and ._fl. It has at least one letter, so a length
    // too short for the fixed parts gives a longer path than asked.
    std::string sub(length > fixed ? length - fixed : 1, 'd');
    std::filesystem::create_directories(top + sub);
    return top + sub + "/" + base;
}

// The recorded lines joined where they go on ("&" at a line's end).
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line;
        // Nothing is put in the mark's place, so a name broken across two lines comes out whole.
        if (!all.empty() && all.back() == '&') all.pop_back();
    }
    return all;
}

TEST_F(FloodCmd, CorrectionsAtLongPathsAreMadeLoadedAndRecordedWhole) {
    // Up to 240: a name within a temporary's suffix of 256 is written through
    // a temporary that does not fit (206, the file named).
    for (const std::size_t length : {81U, 120U, 200U, 240U}) {
        SCOPED_TRACE(length);
        type = 1;
        script.clear();
        const std::string flat = long_base(dir, length, "flat", "._fl");
        // Makes sure the temporary directory is short enough for the length wanted; the 4 is the
        // extension ._fl.
        ASSERT_EQ(flat.size() + 4, length);
        // /NEW: the projections and the table written whole, the correction
        // installed under the whole name, recorded so.
        ASSERT_EQ(command("FLOOD /NEW 1 /FILE=\"" + flat + "\" /XMIN=0 /YMIN=0 /MAG=1"), 0)
            << pending_error_text().str();
        EXPECT_TRUE(std::filesystem::exists(flat + "._pj"));
        EXPECT_TRUE(std::filesystem::exists(flat + "._fl"));
        EXPECT_EQ(flood_correction().name.str(), flat);
        EXPECT_NE(joined(script).find("/FILE=\"" + flat + "\""), std::string::npos) << joined(script);

        // /REPROCESS from the long projections into another long table.
        const std::string zoom = flat + "_z";
        ASSERT_EQ(command("FLOOD /REPROCESS \"" + flat + "\" \"" + zoom +
                          "\" /XMIN=0 /YMIN=0 /MAG=1"),
                  0)
            << pending_error_text().str();
        EXPECT_TRUE(std::filesystem::exists(zoom + "._fl"));
        EXPECT_EQ(flood_correction().name.str(), zoom);

        // /LOAD of the long table, again through the name the form shows.
        flood_set_linear(1);
        ASSERT_EQ(command("FLOOD /LOAD \"" + flat + "._fl\""), 0) << pending_error_text().str();
        EXPECT_EQ(flood_correction().name.str(), flat + "._fl");
        EXPECT_EQ(flood_load_value().str(), flat + "._fl");
        flood_set_linear(1);
        host.expect_dialog([&](ScriptedDialog& d) {
            // The form shows the name without its directory, yet Enter must load the whole path
            // kept behind it.
            EXPECT_EQ(d.text(dlg_value_id(0)), "flat._fl");
            d.press_enter();
        });
        ASSERT_EQ(menu_mode("FLOOD /LOAD"), 0) << pending_error_text().str();
        EXPECT_EQ(flood_correction().name.str(), flat + "._fl");
        const std::string recorded = joined(script);
        EXPECT_NE(recorded.find("FLOOD /LOAD  \"" + flat + "._fl\""), std::string::npos)
            << recorded;
    }
}

TEST_F(FloodCmd, ANameLongerThanAFileNameIsRefusedBeforeAnythingIsDone) {
    // One character more than 256, counted with the extension, which is not typed: the length must
    // be judged on the completed name.
    const std::string over = long_base(dir, 257, "flat", "._fl");
    const std::string refusal = file_name_refusal(over + "._fl");
    const struct {
        std::int32_t type;
        std::string line;
    } cases[] = {
        {1, "FLOOD /NEW 1 /FILE=\"" + over + "\" /XMIN=0 /YMIN=0 /MAG=1"},
        {8, "FLOOD /NEW 1 /FILE=\"" + over + "\""},
        {1, "FLOOD /REPROCESS normal \"" + over + "\" /XMIN=0 /YMIN=0 /MAG=1"},
        {1, "FLOOD /LOAD \"" + over + "\""},
    };
    // The input of the /REPROCESS case exists, so its refusal can only be due to the output name.
    write_projections("normal._pj");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        type = c.type;
        collected.clear();
        install_earlier();
        EXPECT_EQ(command(c.line), 2043);
        EXPECT_EQ(pending_error_text().str(), refusal);
        EXPECT_TRUE(collected.empty());
        expect_earlier();
        // The directory made for the long name must stay empty: no projections, raw frame, table
        // or temporary was begun there.
        EXPECT_TRUE(std::filesystem::is_empty(over.substr(0, over.rfind('/'))));
    }
    EXPECT_TRUE(script.empty());
}

}  // namespace
}  // namespace drav
