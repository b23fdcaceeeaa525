// DETECTOR: the option qualifiers and their PDC set-ups and recorded lines,
// the service-only custom option, failures, and the PDC check before a
// calibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "frames/frame_image.h"
#include "instrument/add_cmd.h"
#include "instrument/add_overlays.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "instrument/detector_cmd.h"
#include "instrument/gc_services.h"
#include "os/clock.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/det_lib.h"
#include "sim/sim_instrument.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/keys.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"

namespace drav {
namespace {

using Pdc = std::array<std::int32_t, 5>;

// Runs DETECTOR commands from a script line against the simulated detector. SetUp connects the
// detector, installs an in-memory line source and opens a recording in a temporary directory.
// run() feeds one line to the menu code and recorded() reads back what was written. The simulator
// and the settings are shared global state, so a derived fixture calls this SetUp first and this
// TearDown last.
class DetectorCmd : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        // The reset comes before the connection because it also resets the simulator. Tests that
        // call sim_instrument_reset again for each case connect again for the same reason.
        reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        slam_set_sources(&src);
        // Command mode is the default here, and CheckBias switches it back to 0 to get the message
        // boxes.
        run_mode_flags().command_mode = 1;
        // Both spellings are removed, so a service name in the environment of whoever runs the
        // tests cannot turn on the service options.
        env_.unset("TEKO$SERVICE");
        env_.unset("TEKO_SERVICE");
        ASSERT_EQ(LOG_SCRIPT_OPEN(dir / "rec.slm", "", 0), 0);
    }
    void TearDown() override {
        LOG_SCRIPT_CLOSE();
        reset();
        test::DisplayFixture::TearDown();
    }
    // Runs before and after each test, because a queued line, a pending break or an error text
    // left behind would reach the next test.
    static void reset() {
        slam_reset();
        sim_instrument_reset();
        gc_services_reset();
        run_mode_flags_reset();
        pending_error_text_reset();
        brk_reset();
    }
    // Takes the same path as a typed command. The line is queued, SLAM_READ_COMMAND makes it the
    // current command, and DETECTOR_MENU then finds its options there. Returns the status of the
    // menu, while a failed read is reported on its own.
    StatusCode run(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        std::int32_t mode = 1;
        return DETECTOR_MENU(mode);
    }
    // Closes the recording so that its lines are in the file, reads them, and opens it again so
    // that the next command can be recorded. Callers in a loop look at the last line, since
    // earlier cases may have left theirs.
    std::vector<std::string> recorded() {
        LOG_SCRIPT_CLOSE();
        std::vector<std::string> lines;
        std::ifstream in(dir / "rec.slm");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        EXPECT_EQ(LOG_SCRIPT_OPEN(dir / "rec.slm", "", 1), 0);
        return lines;
    }
    testing::TempDir dir;
    MemorySlamSources src;
};

// Each option is checked twice, by the state it leaves in the simulated PDC and by the line it
// records.
TEST_F(DetectorCmd, QualifierSetUpsAndRecordedLines) {
    struct Case {
        const char* line;
        // The third value is the bias, 0 for Cu and 1 for Fe. The fourth is 0 while the PDC is
        // off, and the fifth is 0 while it is set to manual. The set-ups below change the first
        // three.
        Pdc before;
        Pdc after;
        const char* recorded;
    };
    // /CU and /FE touch the bias alone, and the /...VS... options touch the first two values
    // alone: /XEVSX turns {0, 2, 0} into {0, 1, 0}. /DETRESET restores all three to 0, 2, 0. With
    // /CU and /FE on one line Fe wins in either order, and one option is recorded.
    const Case cases[] = {
        {"DETECTOR /CU", {0, 2, 1, 1, 1}, {0, 2, 0, 1, 1}, "DETECTOR /CU"},
        {"DETECTOR /FE", {0, 2, 0, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /FE"},
        {"DETECTOR /CU /FE", {0, 2, 0, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /FE"},
        {"DETECTOR /FE /CU", {0, 2, 0, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /FE"},  // entry order
        {"DETECTOR /YVSX", {1, 3, 1, 1, 1}, {0, 2, 1, 1, 1}, "DETECTOR /YVSX"},
        {"DETECTOR /EVSE", {0, 2, 0, 1, 1}, {1, 3, 0, 1, 1}, "DETECTOR /EVSE"},
        {"DETECTOR /XEVSX", {0, 2, 0, 1, 1}, {0, 1, 0, 1, 1}, "DETECTOR /XEVSX"},
        {"DETECTOR /YEVSX", {0, 2, 0, 1, 1}, {2, 3, 0, 1, 1}, "DETECTOR /YEVSX"},
        {"DETECTOR /DETRESET", {1, 3, 1, 1, 1}, {0, 2, 0, 1, 1}, "DETECTOR /DETRESET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case sets its own starting state, which differs from the expected one where a
        // change is to be shown, so no case leans on the one before it.
        sim_instrument().pdc = c.before;
        EXPECT_EQ(run(c.line), 0);
        EXPECT_EQ(sim_instrument().pdc, c.after);
        const std::vector<std::string> lines = recorded();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.recorded);
    }
}

// A fifth value of 0 makes the set-up fail with -2. The reason is left in the pending error text,
// and the refused option is not recorded, unlike the custom option further down.
TEST_F(DetectorCmd, ManualPdcFailsWithThePendingText) {
    sim_instrument().pdc[4] = 0;
    EXPECT_EQ(run("DETECTOR /CU"), -2);
    EXPECT_EQ(text_trim(pending_error_text().view()), "Can't set up PDC. It's set to MANUAL.");
    EXPECT_TRUE(recorded().empty());
}

// A name that is undefined or holds just blanks does not count as service mode. The custom option
// is then not recognised and the PDC keeps its start values.
TEST_F(DetectorCmd, CustomOnlyInServiceMode) {
    for (const char* value : {"", "   "}) {
        SCOPED_TRACE(std::string("TEKO$SERVICE '") + value + "'");
        // The empty string stands for the undefined name, which SetUp has already removed, so the
        // name is set for the blank value alone.
        if (*value != '\0') env_.set("TEKO$SERVICE", value);
        EXPECT_FALSE(detector_service_mode());
        // no option found: the menu, closed by the headless host, counts as Exit
        EXPECT_EQ(run("DETECTOR /PDCCUSTOM 1 3 1"), 0);
        EXPECT_EQ(sim_instrument().pdc, (Pdc{0, 2, 0, 1, 1}));
    }
    env_.set("TEKO$SERVICE", "yes");
    EXPECT_TRUE(detector_service_mode());
    EXPECT_EQ(run("DETECTOR /PDCCUSTOM 1 3 1"), 0);
    // The three typed numbers go into the first three values, and the last two stay at 1.
    EXPECT_EQ(sim_instrument().pdc, (Pdc{1, 3, 1, 1, 1}));
    const std::vector<std::string> lines = recorded();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix. The form in which the numbers are recorded is left
    // open here.
    EXPECT_EQ(lines.back().rfind("DETECTOR /PDCCUSTOM", 0), 0U);
}

// The custom option fails with the same status and text as /CU does under a manual PDC, but its
// line is in the recording all the same. The first three PDC values must stay as they were.
TEST_F(DetectorCmd, CustomRefusedByAManualPdcIsStillRecorded) {
    env_.set("TEKO$SERVICE", "yes");
    sim_instrument().pdc[4] = 0;
    EXPECT_EQ(run("DETECTOR /PDCCUSTOM 1 3 1"), -2);
    EXPECT_EQ(sim_instrument().pdc, (Pdc{0, 2, 0, 1, 0}));
    EXPECT_EQ(text_trim(pending_error_text().view()), "Can't set up PDC. It's set to MANUAL.");
    const std::vector<std::string> lines = recorded();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("DETECTOR /PDCCUSTOM", 0), 0U);
}

// Both calls must return 0 without a dialog. The first argument is the mode: 1 skips the check,
// and 0 makes it compare the bias with the wanted target.
TEST_F(DetectorCmd, CheckBiasWithoutQuestions) {
    // command mode: nothing read, even with the PDC off
    sim_instrument().pdc[3] = 0;
    EXPECT_EQ(DETECTOR_CHECK_BIAS(1, "Fe", 2), 0);
    // menu mode with the bias already right: no question, nothing changed
    sim_instrument().pdc = {0, 2, 1, 1, 1};
    EXPECT_EQ(DETECTOR_CHECK_BIAS(0, "Fe", 2), 0);
    EXPECT_EQ(sim_instrument().pdc, (Pdc{0, 2, 1, 1, 1}));
}

// Button 3 sets the Fe bias, so a bias of 1 afterwards proves that the choice was carried out.
// After a good set-up a second menu appears and needs its own Exit. A failure returns -2 after one
// menu, unless a break was pending.
TEST_F(DetectorCmd, MenuComesBackUnlessAFailureEndsIt) {
    struct Case {
        const char* name;
        std::vector<int> choices;  // buttons pressed, 1 is Exit
        bool manual;               // the PDC refuses every change
        bool break_pending;
        StatusCode status;
        std::int32_t bias_after;
    };
    const Case cases[] = {
        {"a good set-up shows the menu again", {3, 1}, false, false, 0, 1},
        {"a failure ends the command", {3}, true, false, -2, 0},
        {"a failure with a break pending shows the menu again", {3, 1}, true, true, 0, 0},
        {"closed at once: Exit", {1}, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogHost menu_host;
        for (const int choice : c.choices) menu_host.expect_button_menu(choice);
        // Declared after menu_host, so it is destroyed first and the scripted host is still alive
        // when it is taken out of use.
        const ScopedDialogHost scoped(menu_host);
        // A fresh simulator starts with the bias at 0, so the 1 of the first case cannot carry
        // over into the cases that expect 0.
        sim_instrument_reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        sim_instrument().pdc[4] = c.manual ? 0 : 1;
        pending_error_text_reset();
        BRK_SET(c.break_pending ? 1 : 0);

        EXPECT_EQ(run("DETECTOR"), c.status);
        // Equal counts show that the menu came up neither more nor less often than the script
        // foresaw.
        EXPECT_EQ(menu_host.button_menus.size(), c.choices.size());
        EXPECT_TRUE(menu_host.errors.empty()) << menu_host.errors.front();
        EXPECT_EQ(sim_instrument().pdc[2], c.bias_after);
        // The break must be used up by the command in every case, including the one that set it
        // beforehand.
        EXPECT_EQ(BRK_PENDING(), 0);
    }
}

// DETECTOR /ADD: with the service options the collection through the
// temporary linear flood table (ADD's mode 3) with its bar-graph file,
// recorded under DETECTOR; else the ordinary ADD, recorded under ADD.
class DetectorAdd : public DetectorCmd {
protected:
    // The base SetUp must run first because it resets the simulator and connects the detector. The
    // frame and the flood correction get the same size, kN, and the tables are filled for that
    // size too.
    void SetUp() override {
        DetectorCmd::SetUp();
        system_config().frame_size = kN;
        system_config().distance_cm = 60.0F;  // no flood-field question
        flood_correction().size = kN;
        flood_correction().name.set("LINEAR");
        flood_set_linear_tables(flood_correction(), kN);
        frame_memory().frame_invalid = 1;
    }
    // Undoes the settings of ADD first and leaves the recording and the simulator to the base
    // class.
    void TearDown() override {
        add_settings_reset();
        bar_graph_profile_reset();
        correction_state_reset();
        DetectorCmd::TearDown();
    }
    static constexpr std::int32_t kN = 512;
    ScopedTestHost host{0};
};

// The same command line runs with and without the service name. Without it the recorded line
// begins with ADD and no bar-graph file appears. With it the line begins with DETECTOR /ADD and
// the file is written.
TEST_F(DetectorAdd, ServiceModeCollectsThroughTheLinearTable) {
    struct Case {
        const char* service;  // TEKO$SERVICE, nullptr: undefined
        const char* line;
        const char* recorded;  // how the recorded line begins
        bool bar_graph_file;
    };
    const Case cases[] = {
        {nullptr, "DETECTOR /ADD 1 /CLEAR /BARTIME=0.5", "ADD ", false},
        {"yes", "DETECTOR /ADD 1 /CLEAR /BARTIME=0.5", "DETECTOR /ADD ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + std::string(c.service != nullptr ? " (service)" : ""));
        // The bar-graph file goes to the current directory, so each case works in a new one. The
        // guard is declared after the directory and is therefore destroyed before it.
        const testing::TempDir work;
        const testing::CwdGuard cwd(work.path());
        add_settings_reset();
        if (c.service != nullptr)
            env_.set("TEKO$SERVICE", c.service);
        else
            env_.unset("TEKO$SERVICE");
        EXPECT_EQ(run(c.line), 0);
        const std::vector<std::string> lines = recorded();
        ASSERT_FALSE(lines.empty());
        // Searches backwards for the last line that begins with either command, since other lines
        // may follow it. k is one past the line looked at, so k = 0 means that none was found.
        // Both prefixes are tested at position 0, so "DETECTOR /ADD" is not mistaken for "ADD".
        std::size_t k = lines.size();
        while (k > 0 && lines[k - 1].rfind("ADD ", 0) != 0 &&
               lines[k - 1].rfind("DETECTOR /ADD ", 0) != 0)
            --k;
        ASSERT_GT(k, 0U);
        EXPECT_EQ(lines[k - 1].rfind(c.recorded, 0), 0U) << lines[k - 1];
        // If the file does not exist, getline leaves the text empty and the comparison gives
        // false, which is what the ordinary ADD expects.
        std::ifstream bar(work.path() + "/bargraph.dat");
        std::string first;
        std::getline(bar, first);
        EXPECT_EQ(first == "!@!!Title Bar Graph", c.bar_graph_file) << first;
    }
}

// Ctrl+C or ESC pressed in the window stops a running ADD without the live
// display (its status line says which keys); the frame holds what was
// counted until then.
TEST_F(DetectorAdd, TheBreakKeysInTheWindowStopACollection) {
    // The keys are put in before the command starts, so the collection meets them while it runs.
    // DETECTOR_ADD is called directly here and not through the menu.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "ESC" : "Ctrl+C");
        const testing::TempDir work;
        const testing::CwdGuard cwd(work.path());
        std::vector<std::string> shown;
        cmd_services().status_line = [&](TextIn text) { shown.emplace_back(text_trim(text)); };
        if (escape) {
            host.host.key(kVkEscape, 27, 2000);
        } else {
            // Ctrl is pressed before the C and released after it, so that the C arrives with the
            // key held down.
            host.host.key_down(kVkControl, 2000);
            host.host.key('C', 3, 2000);
            host.host.key_up(kVkControl, 2000);
        }
        SLAM_QUEUE_LINE("ADD 100 /CLEAR");
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        ASSERT_EQ(st, 0);
        const std::int64_t t0 = clock_steady_us();
        std::int32_t mode = 1;
        DETECTOR_ADD(mode);
        // The clock counts microseconds, so the limit is 10 s.
        EXPECT_LT(clock_steady_us() - t0, 10'000'000);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Adding ...  " + std::string(kCollectStopHintBlind)),
                  shown.end());
        EXPECT_EQ(kCollectStopHintBlind, "ESC or Ctrl+C stops");
        // The status line handler holds a reference to shown, which ends with this pass, so it
        // must be removed here. The break and any keys left over would otherwise stop the next
        // collection as well.
        cmd_services_reset();
        brk_reset();
        ev_flush_queue();
    }
}

// The operator at the message boxes: the scripted answers, and after the
// n-th box whatever the operator does at the instrument meanwhile.
class Operator : public ScriptedDialogHost {
public:
    // The scripted answer is taken first and the callback runs before it is returned. What the
    // callback changes at the instrument is therefore in place when the caller reads the PDC
    // again. The count passed on includes the box just answered.
    int message_box(WindowHandle owner, MessageBoxType type, std::string_view message,
                    std::string_view caption) override {
        const int answer = ScriptedDialogHost::message_box(owner, type, message, caption);
        if (after_box) after_box(message_boxes.size());
        return answer;
    }
    std::function<void(std::size_t boxes)> after_box;
};

// The check as the calibrations run it, in menu mode.
class CheckBias : public DetectorCmd {
protected:
    // The base class has set command mode, so it is switched off after its SetUp and not before.
    void SetUp() override {
        DetectorCmd::SetUp();
        run_mode_flags().command_mode = 0;
    }
    void TearDown() override {
        // One test installs a time-out handler that refers to its own local variables, so it must
        // not outlive that test.
        msg_services_reset();
        DetectorCmd::TearDown();
    }
    // Clears both reasons for the PDC-off message, the read that fails and the value that says
    // off.
    static void pdc_comes_on() {
        sim_instrument().detector_dropped = false;
        sim_instrument().pdc[3] = 1;
    }
    Operator host;
};

constexpr const char* kPdcOffText = "Warning: PDC or BIAS is off.";

TEST_F(CheckBias, OperatorDialogues) {
    using Box = ScriptedDialogHost::MessageBoxStep;
    const Box ok{MessageBoxType::ok_cancel, kDlgOk, kPdcOffText};
    const Box cancel{MessageBoxType::ok_cancel, kDlgCancel, kPdcOffText};
    const Box to_fe{MessageBoxType::yes_no, kDlgYes, "Bias is set for Cu. Change to Fe?"};
    const Box keep_cu{MessageBoxType::yes_no, kDlgNo, "Bias is set for Cu. Change to Fe?"};
    const Box to_cu{MessageBoxType::yes_no, kDlgYes, "Bias is set for Fe. Change to Cu?"};
    struct Case {
        const char* name;
        const char* target;
        const char* configured;  // the X-ray target of the configuration
        Pdc before;
        bool read_fails;         // the PDC does not answer until it comes on
        std::vector<Box> boxes;
        std::size_t on_after;    // the PDC comes on after this many boxes (0: not touched)
        StatusCode status;
        std::int32_t bias_after;
        const char* pending;
    };
    // In the first case the PDC comes on after the third box, so the fourth read succeeds, and the
    // bias is already Fe. A Cr target turns a request for Cu into one for Fe, in either letter
    // case and with a suffix such as "Cr-Ka". Answering no to the bias question still returns 0,
    // while Cancel and a refused change return -1.
    const Case cases[] = {
        {"PDC off: each OK reads again until it is on", "Fe", "CU", {0, 2, 1, 0, 1}, false,
         {ok, ok, ok}, 3, 0, 1, ""},
        {"read failing until the PDC answers", "Fe", "CU", {0, 2, 1, 0, 1}, true, {ok, ok}, 2, 0,
         1, ""},
        {"Cancel at the PDC-off message gives up", "Fe", "CU", {0, 2, 1, 0, 1}, false, {cancel},
         0, -1, 1, "PDC or BIAS is off"},
        {"Cu bias, Fe wanted, yes", "Fe", "CU", {0, 2, 0, 1, 1}, false, {to_fe}, 0, 0, 1, ""},
        {"Cu bias, Fe wanted, no keeps it", "Fe", "CU", {0, 2, 0, 1, 1}, false, {keep_cu}, 0, 0,
         0, ""},
        {"Fe bias, Cu wanted, yes", "Cu", "CU", {0, 2, 1, 1, 1}, false, {to_cu}, 0, 0, 0, ""},
        {"Cu bias and Cu wanted: no question", "Cu", "CU", {0, 2, 0, 1, 1}, false, {}, 0, 0, 0,
         ""},
        {"Cr target wants Fe for Cu", "Cu", "cr", {0, 2, 0, 1, 1}, false, {to_fe}, 0, 0, 1, ""},
        {"Cr target with Fe bias: no question", "Cu", "Cr-Ka", {0, 2, 1, 1, 1}, false, {}, 0, 0,
         1, ""},
        {"PDC off, then the bias question", "Fe", "CU", {0, 2, 0, 0, 1}, false, {ok, to_fe}, 1,
         0, 1, ""},
        {"change refused by a manual PDC", "Fe", "CU", {0, 2, 0, 1, 0}, false, {to_fe}, 0, -1, 0,
         "Can't set up PDC. It's set to MANUAL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Operator op;
        for (const Box& b : c.boxes) op.expect_message_box(b.type, b.answer, b.message);
        // Box counts start at 1, so an on_after of 0 never matches and the PDC is left alone.
        op.after_box = [&c](std::size_t n) {
            if (n == c.on_after) pdc_comes_on();
        };
        const ScopedDialogHost scoped(op);
        // The connection is made while the simulator still has its default state. The PDC values
        // and the failing reads are set afterwards.
        sim_instrument_reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        sim_instrument().pdc = c.before;
        sim_instrument().detector_dropped = c.read_fails;
        system_config().target.set(c.configured);
        pending_error_text_reset();

        EXPECT_EQ(DETECTOR_CHECK_BIAS(0, c.target, 2), c.status);
        EXPECT_EQ(sim_instrument().pdc[2], c.bias_after);
        EXPECT_TRUE(op.errors.empty()) << op.errors.front();
        // A question that was expected but never asked shows up here as a count that is too small.
        EXPECT_EQ(op.message_boxes.size(), c.boxes.size());
        EXPECT_EQ(text_trim(pending_error_text().view()), c.pending);
    }
}

TEST_F(CheckBias, NothingReadOrAskedWhenNotNeeded) {
    // The PDC is off in every case: a read would show the message, which the
    // empty script answers as an error.
    struct Case {
        const char* name;
        std::int32_t mode;
        std::function<void()> arrange;
    };
    // Each case has one reason to skip the check and is otherwise set to need it: the PDC is off
    // and the bias is Cu where Fe is wanted.
    const Case cases[] = {
        {"command mode", 1, [] {}},
        {"a detector other than type 1",
         0, [] { sim_instrument().controller_detector_type = 2; }},
        {"a collection running", 0, [] { ASSERT_EQ(det_start_ratemeter(0, 1000.0F, 64, 0), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Operator op;
        const ScopedDialogHost scoped(op);
        sim_instrument_reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        sim_instrument().pdc[3] = 0;
        sim_instrument().pdc[2] = 0;
        // Runs after the connection because one case starts a collection on the detector.
        c.arrange();
        EXPECT_EQ(DETECTOR_CHECK_BIAS(c.mode, "Fe", 2), 0);
        EXPECT_TRUE(op.message_boxes.empty());
        EXPECT_EQ(sim_instrument().pdc[2], 0);
    }
}

TEST_F(CheckBias, UnattendedAnswersGiveUp) {
    // Should the check ever take an unattended answer as OK, the PDC comes
    // on after a few messages, so the test ends and fails.
    int messages = 0;
    // The PDC comes on at the third message, which bounds the loop. Both checks below expect to
    // stop at the first.
    auto count = [&messages] {
        if (++messages == 3) pdc_comes_on();
    };
    sim_instrument().pdc[3] = 0;

    // No toolkit: the box cannot be shown.
    host.after_box = [&count](std::size_t) { count(); };
    {
        const ScopedDialogHost scoped(host);
        // One message and a result of -1 mean that the check did not repeat the question when
        // nobody answered.
        EXPECT_EQ(DETECTOR_CHECK_BIAS(0, "Fe", 2), -1);
        EXPECT_EQ(messages, 1);
    }
    EXPECT_EQ(text_trim(pending_error_text().view()), "PDC or BIAS is off");

    // The message line in command mode: its time-out declines.
    messages = 0;
    // Cleared so that the same text after the second check must come from that check.
    pending_error_text_reset();
    // The flag is set while the mode argument stays 0. The check is therefore carried out, but its
    // message takes the command-mode way, with a time-out in place of a box.
    run_mode_flags().command_mode = 1;
    msg_services().get_timeout = [&count](float& seconds) {
        count();
        seconds = 0.01F;
        return StatusCode{0};
    };
    EXPECT_EQ(DETECTOR_CHECK_BIAS(0, "Fe", 2), -1);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(text_trim(pending_error_text().view()), "PDC or BIAS is off");
}

}  // namespace
}  // namespace drav
