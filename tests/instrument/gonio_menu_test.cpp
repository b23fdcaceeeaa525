// The GONIOMETER verb over the simulated instrument: the option menu, the
// axis options (/UPDATE, /LIMITS, /SPEEDS, /ZERO, /HOMEAXIS, /ENCODERS), the
// limits sent at start-up, records 6, 8, 9 and 10, the manual control box
// loop driven by scripted box events and keys, and the three toggles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "instrument/gonio_manual.h"
#include "instrument/gonio_menu.h"
#include "instrument/standby.h"
#include "os/clock.h"
#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/scripted_dialog_host.h"
#include "ui/unattended.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

// Packs the controller's facility number into the bits above the low 16 and its own code into the
// low 16. A status built here therefore compares unequal to the plain ones the verb returns
// itself, such as -1 or 1043, as long as the facility is not zero.
constexpr StatusCode own(int code) { return kFacSimController * 65536 + code; }

// What a controller command says in a run without a controller.
constexpr const char* kOffline =
    " did nothing at the instrument: no goniometer controller is connected in this run (the start-up found "
    "none, or one that does not match the detector)";

// Runs the verb against the simulated instrument, with every outlet the tests look at replaced by
// a recorder: status lines, script lines, log lines, forms and collection runs. Tests steer it
// through answers, cancel, keys, log_on and run_status, which the hooks read at the moment of the
// call, so they may change between two commands of one test.
class GonioMenuTest : public ::testing::Test {
protected:
    // The modules are reset before the hooks go in, because the resets would drop them again. The
    // audit directory points into the temporary directory, so audit lines can be read back and do
    // not land in a real log.
    GonioMenuTest() {
        reset_modules();
        // These names switch options on or change how a form asks, so values inherited from the
        // developer's shell would alter the menu size and the field counts the tests compare.
        for (const char* name : {"TEKO$SERVICE", "TEKO_SERVICE", "TEKO$ADMODEL", "TEKO_ADMODEL"})
            env.unset(name);
        env.set("DRAV_AUDIT_DIR", dir.path());
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
        install_hooks();
    }
    // A scripted menu answer that was not used fails the test here, which is how a test proves
    // that a second menu really appeared. The modules are reset afterwards because the installed
    // lambdas hold this fixture's address and must not outlive it.
    ~GonioMenuTest() override {
        EXPECT_EQ(host.remaining(), 0u);
        reset_modules();
        slam_reset();
    }
    // The module state back to its start, the test's hooks installed again.
    void reset() {
        // Only module state goes back. The fixture's own members, such as script, shown, answers
        // and cancel, keep their contents, so a test that loops over cases clears what it
        // compares, or lets it add up on purpose.
        reset_modules();
        install_hooks();
    }
    void install_hooks() {
        cmd_services().status_line = [this](TextIn t) { status_lines.emplace_back(text_trim(t)); };
        cmd_services().script_is_on = [] { return true; };
        cmd_services().script_write = [this](TextIn t) {
            script.emplace_back(text_trim(t));
            return StatusCode{0};
        };
        // A dated line is stored as the fixed text <date>, whatever text came with it, so
        // comparisons do not depend on how the time is written.
        cmd_services().log_write = [this](TextIn t, std::int32_t dated) {
            log.push_back(dated != 0 ? "<date>" : std::string(text_trim(t)));
            return StatusCode{0};
        };
        log_services().net_is_connected = [this] { return log_on ? 1 : 0; };
        // Stands in for the parameter form. It first copies what the form offers, then either
        // cancels or fills in the answers; a cancelled form is therefore recorded too, and tests
        // use that to look at fields without changing any setting.
        param_dialog_hook() = [this](ParamDialogCall& call) {
            Shown s;
            s.n = call.n;
            for (std::int32_t i = 0; i < call.n; ++i) {
                const auto e = static_cast<std::size_t>(i);
                s.labels.emplace_back(text_trim(call.labels[e].view()));
                s.prompts.emplace_back(text_trim(call.prompts[e].view()));
                s.texts.emplace_back(text_trim(call.values[e].view()));
                s.maxima.push_back(call.maxima[e]);
            }
            if (call.layout != nullptr) s.kinds.assign(call.layout->styles.begin(), call.layout->styles.end());
            shown.push_back(s);
            // Cancelling leaves the values untouched. The option routine reports this as
            // kParamCancelled, while the menu takes it as a reason to ask again.
            if (cancel) return -1;
            // Answers go in by position and may be fewer than the fields; the remaining fields
            // keep the values they were offered with. Text and number are set together, since a
            // routine may read either: "13.5" gives 13.5, and a word such as "N" gives 0.
            for (std::size_t i = 0; i < answers.size() && i < call.values.size(); ++i) {
                call.values[i].set(answers[i]);
                call.numbers[i] = std::strtof(answers[i].c_str(), nullptr);
            }
            return -2;
        };
        GonioManualServices& m = gonio_manual_services();
        m.inkey = [this] {
            // With no key left the hook answers 27, the ESC key, so a manual loop ends by itself
            // once the scripted keys are used up.
            if (keys.empty()) return std::int32_t{27};
            const std::int32_t k = keys.front();
            keys.pop_front();
            return k;
        };
        // The two collection runs are only noted with the mode they were given, as in "add 2", and
        // hand back run_status, so a test can make a collection fail without starting one.
        m.add = [this](std::int32_t& mode) {
            runs.push_back("add " + std::to_string(mode));
            return run_status;
        };
        m.ratemeter = [this](std::int32_t& mode) {
            runs.push_back("rate " + std::to_string(mode));
            return run_status;
        };
    }
    // Touches global module state alone, hence static. A module added to these tests needs its
    // reset here, or its state leaks from one case into the next. The last call also drops a
    // pending break.
    static void reset_modules() {
        sim_instrument_reset();
        gc_services_reset();
        gonio_drive_reset();
        gonio_menu_reset();
        gonio_manual_reset();
        standby_reset();
        run_mode_flags_reset();
        system_config_reset();
        panel_state_reset();
        cmd_services_reset();
        log_services_reset();
        param_dialog_hook_reset();
        msg_services_reset();
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        BRK_SET(0);
    }
    // Connected in command mode, the axes declared as mask.
    void connect(std::int32_t mask = 51) {
        // Zero means a controller is present; the tests of a run without one set this flag to -1
        // after connecting.
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().command_mode = 1;
        StatusCode status = 0;
        GC_OPEN(status);
        ASSERT_EQ(status, 0);
        // The masks used here differ by axis: 19 declares X, 51 adds 32 for Y, and 179 adds 128
        // more for the reference sample wheel. 147 is 179 without the 32, a stage with X and the
        // wheel but no Y. 176 is 128 + 32 + 16 and also gives all three.
        GC_SET_AXES(mask, 3);
    }
    // Make line the current command and run the verb's handler.
    StatusCode run(const std::string& line, std::int32_t mode) {
        // The mode goes both into the flag and to the handler, so the two agree. This replaces the
        // command mode that connect() set, and the new value stays for later calls in the same
        // test.
        run_mode_flags().command_mode = mode;
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        // The handler takes its qualifiers and values from the current command, so the line has to
        // be parsed first. A positive result means the verb was found in the grammar; without it
        // the handler would work on whatever command came before.
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        return GONIOMETER_MENU(mode);
    }
    // Reads the positions back from the controller rather than from the settings, so a check on
    // them proves that a drive, an update or a homing reached the instrument. The leading entries
    // are copied because both vectors use the same axis indices.
    static AxisVector present() {
        GcVector p{};
        StatusCode status = 0;
        GC_READ_ANGLES(p, status);
        AxisVector a{};
        std::copy_n(p.begin(), a.size(), a.begin());
        return a;
    }
    // Keeps the lines that start with the log label and cuts the label off; headings and other
    // lines are passed over. A missing log gives an empty list. The carriage return is removed
    // because getline splits at the line feed alone.
    std::vector<std::string> audit_records() const {
        std::ifstream in(dir / "HalvexInstrumentLog.txt");
        std::vector<std::string> records;
        std::string line;
        const std::string label = "  Log:: ";
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(label, 0) == 0) records.push_back(line.substr(label.size()));
        }
        return records;
    }
    // Write one record of texts as the whole configuration file.
    void write_record(const std::vector<std::string>& texts) {
        StatusCode status = 0;
        CFG_OPEN(cfg_file(), "", "NEW", status);
        ASSERT_EQ(status, 0);
        std::vector<FixedText<80>> t(texts.begin(), texts.end());
        CFG_WRITE_RECORD(static_cast<std::int32_t>(t.size()), std::span<const FixedText<80>>(t),
                         status);
        CFG_CLOSE(status);
    }
    // Run one load or save routine with the configuration file open.
    StatusCode with_file(const char* mode, StatusCode (*routine)()) {
        StatusCode status = 0;
        CFG_OPEN(cfg_file(), "", mode, status);
        EXPECT_EQ(status, 0);
        // The routine's result is held apart from status, which the close call overwrites.
        const StatusCode result = routine();
        CFG_CLOSE(status);
        return result;
    }
    // The n texts of the file's record.
    std::vector<std::string> read_record(std::int32_t n) {
        // The record is opened afresh, so the texts come from the disk and not from the parameter
        // values the save routine worked on.
        StatusCode status = 0;
        CFG_OPEN(cfg_file(), "", "OLD", status);
        std::vector<FixedText<80>> t(static_cast<std::size_t>(n));
        std::vector<float> numbers(t.size());
        CFG_READ_RECORD(n, std::span<FixedText<80>>(t), std::span<float>(numbers), status);
        CFG_CLOSE(status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> out;
        for (const auto& x : t) out.push_back(x.str());
        return out;
    }
    std::string cfg_file() const { return dir / "cfg._sc"; }

    // What one form offered, copied while the call was running because its arrays belong to the
    // caller. kinds stays empty for a form without a layout; maxima holds the upper bound of each
    // field.
    struct Shown {
        std::int32_t n = 0;
        std::vector<std::string> labels, prompts, texts;
        std::vector<float> maxima;
        std::vector<std::int32_t> kinds;
    };

    // The clock and, further down, the dialog host are declared before the scope objects that
    // refer to them. Members are built in this order and destroyed in reverse, so each scope ends
    // while its target still exists.
    VirtualClock clock{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    ScopedClock clock_scope{clock};
    testing::TempDir dir;
    testing::EnvGuard env;
    ScriptedDialogHost host;
    ScopedDialogHost scoped_host{host};
    MemorySlamSources src;
    std::vector<std::string> status_lines, script, log, runs;
    std::vector<Shown> shown;
    std::vector<std::string> answers;
    bool cancel = false;
    bool log_on = true;
    std::deque<std::int32_t> keys;
    StatusCode run_status = 0;
};

// ---- The menu ------------------------------------------------------------------------------------------

TEST_F(GonioMenuTest, EncodersNeedTheServiceName) {
    // Without TEKO$SERVICE /ENCODERS is no option: the menu of 12 is shown.
    host.expect_button_menu(1);
    // Button 1 ends the menu with status 0. The qualifier is present on the line but is not
    // honoured, so the call falls through to the menu instead of failing.
    EXPECT_EQ(run("GONIOMETER /ENCODERS", 1), 0);
    ASSERT_EQ(host.button_menus.size(), 1u);
    EXPECT_EQ(host.button_menus[0].title, "GONIOMETER");
    EXPECT_EQ(host.button_menus[0].buttons.size(), 12u);
    EXPECT_TRUE(shown.empty());
    // With it the qualifier runs the option.
    env.set("TEKO$SERVICE", "yes");
    // This mask declares X, Y and the wheel, which gives the form its three offset fields; the
    // wheel's prompt is the third.
    connect(176);
    answers = {"0.0", "0.0", "0.0"};
    EXPECT_EQ(run("GONIOMETER /ENCODERS", 1), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].prompts[2], "Enter the ref sample wheel encoder zero offset in degrees");
    host.expect_button_menu(1);
    EXPECT_EQ(run("GONIOMETER", 1), 0);
    EXPECT_EQ(host.button_menus.back().buttons.size(), 13u);
}

TEST_F(GonioMenuTest, TheLastQualifierInTableOrderWins) {
    connect(51);
    answers = {"80", "70"};
    // /LIMITS stands last on the line, yet /SPEEDS runs: the order of the option table decides,
    // not the order of typing. The line has no numbers, so the form supplies 80 and 70, and the
    // script gets a complete command that can be replayed without a form.
    EXPECT_EQ(run("GONIOMETER /SPEEDS /LIMITS", 1), 0);
    EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /SPEEDS 80 70"}));
    EXPECT_FLOAT_EQ(gonio_settings().speeds[kAxisX], 80.0F);
}

// Two menus are scripted and both must be used, so cancelling the limits form has to bring the
// menu back. An option named by a qualifier behaves differently: there the cancellation is
// returned to the caller.
TEST_F(GonioMenuTest, ACancelledOptionReturnsToTheMenu) {
    host.expect_button_menu(5);  // Limits
    host.expect_button_menu(1);
    cancel = true;
    EXPECT_EQ(run("GONIOMETER", 0), 0);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(GonioMenuTest, TheGeneratorAndTemperatureOptionsAreReached) {
    // One menu answer is enough here, because an option that completes ends the menu instead of
    // returning to it.
    host.expect_button_menu(10);  // Generator
    answers = {"30", "10", "N"};
    EXPECT_EQ(run("GONIOMETER", 0), 0);
    EXPECT_FLOAT_EQ(system_config().current_kv, 30.0F);
    answers = {"40", "100", "0", "N"};
    EXPECT_EQ(run("GONIOMETER /TEMP", 1), 0);
    // rfind with start 0 is a test for a prefix: only the option and its first value are compared,
    // not the values recorded after them.
    EXPECT_EQ(script.back().rfind("GONIOMETER /TEMP 40", 0), 0u) << script.back();
}

// ---- Fields by the installed-axes mask -----------------------------------------------------------------

TEST_F(GonioMenuTest, FieldsAndPromptsByMask) {
    struct Case {
        std::int32_t mask;
        std::int32_t fields;
        std::string speed_label;
        std::string home_prompt;
        float home_maximum;
    };
    const std::vector<Case> cases = {
        {19, 1, "Sample holder speed", "Enter the number of axis to home (5=X)", 5.0F},
        {51, 2, "X speed", "Enter the number of axis to home (5=X, 6=Y)", 6.0F},
        {176, 3, "X speed", "Enter the number of axis to home (5=X, 6=Y, 10=RSW)", 10.0F},
    };
    for (const Case& c : cases) {
        reset();
        shown.clear();
        connect(c.mask);
        // Cancelling lets the four forms be shown and recorded in turn while positions, limits and
        // speeds stay as they were.
        cancel = true;
        EXPECT_EQ(GONIOMETER_UPDATE(1), kParamCancelled);
        EXPECT_EQ(GONIOMETER_LIMITS(1), kParamCancelled);
        EXPECT_EQ(GONIOMETER_SPEEDS(1), kParamCancelled);
        EXPECT_EQ(GONIOMETER_HOMEAXIS(1), kParamCancelled);
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(shown[0].n, c.fields) << c.mask;
        // Limits take two fields for each axis, so mask 176 with its three axes gives 6 fields
        // where the other forms have 3.
        EXPECT_EQ(shown[1].n, 2 * c.fields) << c.mask;
        EXPECT_EQ(shown[2].n, c.fields) << c.mask;
        EXPECT_EQ(shown[2].labels[0], c.speed_label) << c.mask;
        EXPECT_EQ(shown[3].n, 2);
        EXPECT_EQ(shown[3].prompts[0], c.home_prompt) << c.mask;
        // The largest number the form takes is the highest axis number named in its prompt, for
        // example 10 when the wheel is declared. Gaps such as 7 to 9 are not excluded by this
        // maximum.
        EXPECT_EQ(shown[3].maxima[0], c.home_maximum) << c.mask;
    }
}

// With the wheel declared, a typed command may stop after the X and Y
// values: no form is shown and the wheel keeps its position or setting; a
// third value sets the wheel.
TEST_F(GonioMenuTest, TypedCommandsTakeTheWheelValueWhenGiven) {
    struct Case {
        std::string line;
        float aux_position, aux_speed, aux_high, aux_low;
    };
    const std::vector<Case> cases = {
        {"GONIOMETER /DRIVE 12 14", 45.0F, 30.0F, 180.0F, -90.0F},
        {"GONIOMETER /DRIVE 12 14 90", 90.0F, 30.0F, 180.0F, -90.0F},
        {"GONIOMETER /SPEEDS 80 70", 45.0F, 30.0F, 180.0F, -90.0F},
        {"GONIOMETER /SPEEDS 80 70 60", 45.0F, 60.0F, 180.0F, -90.0F},
        {"GONIOMETER /LIMITS 30 2 25 2", 45.0F, 30.0F, 180.0F, -90.0F},
        {"GONIOMETER /LIMITS 30 2 25 2 170 -80", 45.0F, 30.0F, 170.0F, -80.0F},
        {"GONIOMETER /UPDATE 4.5 3.5", 45.0F, 30.0F, 180.0F, -90.0F},
        {"GONIOMETER /UPDATE 4.5 3.5 7", 7.0F, 30.0F, 180.0F, -90.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        shown.clear();
        // The start position is set after reset(), which would wipe it. 45 differs from the values
        // the commands give, so a wheel that moved and one that was left alone can be told apart.
        sim_instrument().positions[kAxisAux] = 45.0F;
        connect(179);
        gonio_settings().speeds[kAxisAux] = 30.0F;
        SimInstrument& s = sim_instrument();
        // All pairs are zeroed first. An equal pair sets no limits, so the drives of X and Y to 12
        // and 14 are not refused, and only the wheel gets a real range, -90 to 180.
        s.limits_low = {};
        s.limits_high = {};
        s.limits_low[kAxisAux] = -90.0F;
        s.limits_high[kAxisAux] = 180.0F;
        EXPECT_EQ(run(c.line, 1), 0);
        // Each line gives either the X and Y values or those plus the wheel's. Both count as
        // complete, so no form may open. In /LIMITS the highest position comes before the lowest:
        // 170 -80 ends as high 170 and low -80.
        EXPECT_TRUE(shown.empty());
        EXPECT_FLOAT_EQ(present()[kAxisAux], c.aux_position);
        EXPECT_FLOAT_EQ(gonio_settings().speeds[kAxisAux], c.aux_speed);
        EXPECT_FLOAT_EQ(s.limits_high[kAxisAux], c.aux_high);
        EXPECT_FLOAT_EQ(s.limits_low[kAxisAux], c.aux_low);
    }
}

// The forms show every declared sample axis, the wheel editable; on a stage
// that declares X and the wheel alone, Y is shown read-only and a command
// giving X alone needs no form.
TEST_F(GonioMenuTest, FormsShowTheWheelAndAnUndeclaredYReadOnly) {
    struct Case {
        std::int32_t mask;
        // The style of each field in form order. A read-only field has 32 added: 2 becomes 34 and
        // 18 becomes 50. On the stage without Y this marks one entry of the position forms and
        // both entries of Y's limit pair.
        std::vector<std::int32_t> kinds, limit_kinds;
    };
    const std::vector<Case> cases = {
        {179, {2, 2, 2}, {2, 18, 2, 18, 2, 18}},
        {147, {2, 34, 2}, {2, 18, 34, 50, 2, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        reset();
        shown.clear();
        connect(c.mask);
        cancel = true;
        EXPECT_EQ(run("GONIOMETER /DRIVE", 0), kParamCancelled);
        EXPECT_EQ(run("GONIOMETER /UPDATE", 0), kParamCancelled);
        EXPECT_EQ(run("GONIOMETER /LIMITS", 0), kParamCancelled);
        EXPECT_EQ(run("GONIOMETER /SPEEDS", 0), kParamCancelled);
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(shown[0].n, 3);
        EXPECT_EQ(shown[0].labels[2], "RefSampWheel");
        EXPECT_EQ(shown[0].kinds, c.kinds);
        EXPECT_EQ(shown[1].kinds, c.kinds);
        EXPECT_EQ(shown[2].kinds, c.limit_kinds);
        EXPECT_EQ(shown[3].kinds, c.kinds);
    }
    // The stage of the last case, mask 147, is still connected. One value is enough there because
    // Y is not declared, and the form count of 4 shows that no further form opened.
    cancel = false;
    EXPECT_EQ(run("GONIOMETER /DRIVE 12", 1), 0);
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_FLOAT_EQ(present()[kAxisX], 12.0F);
}

// ---- /UPDATE, /LIMITS and /SPEEDS ---------------------------------------------------------------------

TEST_F(GonioMenuTest, UpdateTellsTheControllerAndNothingIsRecorded) {
    connect(51);
    answers = {"4.5", "3.5"};
    EXPECT_EQ(GONIOMETER_UPDATE(1), 0);
    EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"10.000", "10.000"}));  // model code 4
    EXPECT_FLOAT_EQ(present()[kAxisX], 4.5F);
    EXPECT_FLOAT_EQ(present()[kAxisY], 3.5F);
    // Unlike /SPEEDS and /LIMITS, this option leaves no script line: it tells the controller where
    // the axes stand now, which would be wrong if replayed later.
    EXPECT_TRUE(script.empty());
    // The model code changes both the starting values and their format: with 4 the form offered
    // 10.000, with 5 it offers the positions just set, with two decimals.
    gonio_settings().model_code = 5;
    EXPECT_EQ(GONIOMETER_UPDATE(1), 0);
    EXPECT_EQ(shown[1].texts, (std::vector<std::string>{"4.50", "3.50"}));
}

TEST_F(GonioMenuTest, UpdateOnAMotorizedStageTakesTheDistance) {
    env.set("TEKO$SERVICE", "yes");
    SimSettings st;
    st.distance_motorized = true;
    st.positions[kAxisDistance] = 25.0F;
    sim_instrument_configure(st);
    connect(51);
    // 12 differs from the 25 held by the controller, so the check shows whether the distance was
    // taken over. The steps below remove one condition at a time, first the motor and then the
    // service name, each time starting again from 12.
    system_config().distance_cm = 12.0F;
    answers = {"4.5", "3.5"};
    EXPECT_EQ(GONIOMETER_UPDATE(1), 0);
    EXPECT_FLOAT_EQ(system_config().distance_cm, 25.0F);
    // A fixed stage, or one without the service name, leaves it alone.
    system_config().distance_cm = 12.0F;
    sim_instrument().settings.distance_motorized = false;
    EXPECT_EQ(GONIOMETER_UPDATE(1), 0);
    EXPECT_FLOAT_EQ(system_config().distance_cm, 12.0F);
    sim_instrument().settings.distance_motorized = true;
    env.unset("TEKO$SERVICE");
    EXPECT_EQ(GONIOMETER_UPDATE(1), 0);
    EXPECT_FLOAT_EQ(system_config().distance_cm, 12.0F);
    // Offline the ninth value read becomes the distance; the positions
    // reach no controller, which the command says as it fails.
    env.set("TEKO$SERVICE", "yes");
    run_mode_flags().no_goniometer = -1;
    EXPECT_EQ(GONIOMETER_UPDATE(1), -1);
    EXPECT_EQ(pending_error_text().str(), std::string("GONIOMETER /UPDATE") + kOffline);
    EXPECT_FLOAT_EQ(system_config().distance_cm, 25.0F);
}

TEST_F(GonioMenuTest, LimitsAtStartUpAndFromTheForm) {
    connect(51);
    EXPECT_EQ(GONIOMETER_LIMITS_APPLY(), 0);
    const SimInstrument& s = sim_instrument();
    // Goes through every entry of the controller's vectors, not just the sample axes. X and Y get
    // 1.0 to 20.4; the others must end as 0 and 0, an equal pair that sets no limits.
    for (std::size_t k = 0; k < kGcVectorLength; ++k) {
        const bool xy = k == kAxisX || k == kAxisY;
        EXPECT_FLOAT_EQ(s.limits_low[k], xy ? 1.0F : 0.0F) << k;
        EXPECT_FLOAT_EQ(s.limits_high[k], xy ? 20.4F : 0.0F) << k;
    }
    // The form starts from the controller's limits.
    answers = {"30", "2", "25", "2"};
    EXPECT_EQ(GONIOMETER_LIMITS(1), 0);
    EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"20.40", "1.00", "20.40", "1.00"}));
    // The layout describes three axes, six fields, although this stage declares two and the form
    // shows four. The number of fields shown comes from n, not from the length of the layout.
    EXPECT_EQ(shown[0].kinds, (std::vector<std::int32_t>{2, 18, 2, 18, 2, 18}));
    EXPECT_FLOAT_EQ(s.limits_high[kAxisX], 30.0F);
    EXPECT_FLOAT_EQ(s.limits_low[kAxisX], 2.0F);
    EXPECT_FLOAT_EQ(s.limits_high[kAxisY], 25.0F);
    EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /LIMITS 30 2 25 2"}));
    // A drive beyond them is refused.
    AxisVector target = present();
    // Starting from the present position leaves X as the only axis asked to move. 35 lies above
    // the highest position of 30 just set, so the controller refuses the drive.
    target[kAxisX] = 35.0F;
    EXPECT_EQ(GC_DRIVE_AXES(1, target), own(kGcSoftLimit));
    // The detail names the axis, the value asked and its limits.
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())),
              "X 35.000 asked; its software limits are 2.000 to 30.000");
}

// A lowest position above the highest is refused as a value out of range
// is: the controller keeps its limits, nothing is recorded, and the form
// shows the limits in force next time.
TEST_F(GonioMenuTest, LimitsRefuseALowestPositionAboveTheHighest) {
    connect(51);
    EXPECT_EQ(GONIOMETER_LIMITS_APPLY(), 0);
    const SimInstrument& s = sim_instrument();
    struct Case {
        std::vector<std::string> answers;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"5", "30", "25", "2"}, "X-limit (mm): lowest position 30.00 is above highest 5.00"},
        {{"30", "2", "1", "1.5"}, "Y-limit (mm): lowest position 1.50 is above highest 1.00"},
    };
    for (const Case& c : cases) {
        answers = c.answers;
        // Cleared for each case, so a message left by the one before cannot satisfy the
        // comparison.
        pending_error_text_reset();
        EXPECT_EQ(GONIOMETER_LIMITS(1), -1) << c.message;
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())), c.message);
        EXPECT_FLOAT_EQ(s.limits_high[kAxisX], 20.4F);
        EXPECT_FLOAT_EQ(s.limits_low[kAxisX], 1.0F);
        // Checks that a refusal covers the whole form: in the first case Y's own pair, 25 and 2,
        // is valid, yet Y keeps 1.0 because X's pair was wrong.
        EXPECT_FLOAT_EQ(s.limits_low[kAxisY], 1.0F);
        EXPECT_TRUE(script.empty());
    }
    // Equal limits are taken.
    answers = {"10", "10", "25", "2"};
    // Only a lowest position strictly above the highest is refused; 10 is not above 10.
    EXPECT_EQ(GONIOMETER_LIMITS(1), 0);
    EXPECT_FLOAT_EQ(s.limits_low[kAxisX], 10.0F);
}

TEST(GonioLimitsDetail, NamesTheFirstMovingAxisOutsideItsLimits) {
    // Zeroed vectors give every axis not set below an equal pair of 0 and 0. That is why the wheel
    // may go to 90 in the table without a message.
    GcVector low{}, high{}, from{};
    low[kAxisX] = 1.0F, high[kAxisX] = 20.4F;
    low[kAxisY] = 1.0F, high[kAxisY] = 20.4F;
    from[kAxisX] = 5.0F, from[kAxisY] = 5.0F;
    struct Case {
        std::size_t axis;
        float value;
        std::string want;
    };
    const std::vector<Case> cases = {
        {kAxisX, 25.0F, "X 25.000 asked; its software limits are 1.000 to 20.400"},
        {kAxisY, -0.5F, "Y -0.500 asked; its software limits are 1.000 to 20.400"},
        {kAxisX, 20.4F, ""},  // on the limit
        {kAxisAux, 90.0F, ""},  // an equal pair sets no limits
    };
    for (const Case& c : cases) {
        GcVector target = from;
        target[c.axis] = c.value;
        // An empty text means no axis is to blame. The limit itself belongs to the range, so 20.4
        // passes while 25 and -0.5 do not.
        EXPECT_EQ(gonio_limits_detail(target, from, low, high), c.want) << c.value;
    }
    // An axis that does not move is not blamed, even outside its limits.
    GcVector outside = from;
    outside[kAxisX] = 30.0F;
    // Target and start are the same vector, so nothing moves, and X standing at 30 against a limit
    // of 20.4 gives no message.
    EXPECT_EQ(gonio_limits_detail(outside, outside, low, high), "");
}

TEST_F(GonioMenuTest, SpeedsWithControllerTypeTwoAreItsMaxima) {
    sim_instrument().controller_type = 2;
    connect(176);
    answers = {"1", "1", "1"};  // read-only fields: the typed values are the maxima anyway
    cancel = true;
    EXPECT_EQ(GONIOMETER_SPEEDS(1), kParamCancelled);
    // The form is opened twice because the read-only mark is put into a layout that outlives the
    // call. Were it added on every opening, the second form would show 2 + 32 + 32 = 66 instead of
    // 34.
    EXPECT_EQ(GONIOMETER_SPEEDS(1), kParamCancelled);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"600.000", "600.000", "3600.000"}));
    EXPECT_EQ(shown[1].kinds, (std::vector<std::int32_t>{34, 34, 34}));  // 32 added once
    EXPECT_EQ(shown[0].maxima, (std::vector<float>{600.0F, 600.0F, 3600.0F}));
}

// ---- Records 6, 8, 9 and 10 -------------------------------------------------------------------------------

TEST_F(GonioMenuTest, OlderAndLargeRecordsLoad) {
    // The cases run without a reset between them, so state carries over from one row to the next,
    // and the check after the loop relies on the last row having set X to 30.
    connect(176);
    struct Case {
        // Short records are filled up by rule. A missing speed takes the one before it: 90 and 40
        // give the wheel 40. Missing limits take the built-in values: 30 and 2 alone leave Y at
        // 1.0 to 20.4. A speed of 5000 is cut to 1000.
        std::vector<std::string> written;
        StatusCode (*load)();
        std::vector<float> expected;  // X, Y, wheel: speeds, or low/high pairs
    };
    const std::vector<Case> cases = {
        {{"80."}, GONIOMETER_SPEEDS_LOAD_DEFAULTS, {80.0F, 80.0F, 80.0F}},
        {{"5000", "70", "60"}, GONIOMETER_SPEEDS_LOAD_DEFAULTS, {1000.0F, 70.0F, 60.0F}},
        {{"90", "40"}, GONIOMETER_SPEEDS_LOAD_DEFAULTS, {90.0F, 40.0F, 40.0F}},
        {{"30", "2"}, GONIOMETER_LIMITS_LOAD_DEFAULTS, {2.0F, 30.0F, 1.0F, 20.4F, 0.0F, 0.0F}},
        {{"30", "2", "25", "3"}, GONIOMETER_LIMITS_LOAD_DEFAULTS,
         {2.0F, 30.0F, 3.0F, 25.0F, 0.0F, 0.0F}},
        {{"30", "2", "25", "3", "90", "-90"}, GONIOMETER_LIMITS_LOAD_DEFAULTS,
         {2.0F, 30.0F, 3.0F, 25.0F, -90.0F, 90.0F}},
    };
    for (const Case& c : cases) {
        write_record(c.written);
        EXPECT_EQ(with_file("OLD", c.load), 0) << c.written[0];
        const SimInstrument& s = sim_instrument();
        // The length of the expected list tells the two kinds apart: three numbers are speeds, six
        // are limit pairs. The pairs are listed low first, whereas the record has the highest
        // position first.
        if (c.expected.size() == 3) {
            const GonioSettings& g = gonio_settings();
            EXPECT_FLOAT_EQ(g.speeds[kAxisX], c.expected[0]);
            EXPECT_FLOAT_EQ(g.speeds[kAxisY], c.expected[1]);
            EXPECT_FLOAT_EQ(g.speeds[kAxisAux], c.expected[2]);
            // The entry in front of the sample axes keeps its 0.5, so a load reaches only the
            // speeds it is meant for.
            EXPECT_FLOAT_EQ(g.speeds[0], 0.5F);
        } else {
            const std::array<std::size_t, 3> axes = {kAxisX, kAxisY, kAxisAux};
            for (std::size_t i = 0; i < axes.size(); ++i) {
                EXPECT_FLOAT_EQ(s.limits_low[axes[i]], c.expected[2 * i]) << c.written.size();
                EXPECT_FLOAT_EQ(s.limits_high[axes[i]], c.expected[2 * i + 1]) << c.written.size();
            }
        }
    }
    // A loaded record 8 replaces the built-in limits of start-up.
    EXPECT_EQ(GONIOMETER_LIMITS_APPLY(), 0);
    EXPECT_FLOAT_EQ(sim_instrument().limits_high[kAxisX], 30.0F);
}

TEST_F(GonioMenuTest, ManualRecordOfTwoTextsGivesBaseYZero) {
    // Nonzero start values show what the load overwrites. Base X is entry 3 and base Y entry 2, so
    // the second text, 3.5, lands in the last place, and the absent third text sets base Y to 0
    // instead of leaving 7.
    gonio_settings().manual = {1.0F, 1.0F, 7.0F, 7.0F};
    write_record({"14", "3.5"});
    EXPECT_EQ(with_file("OLD", GONIOMETER_MANUAL_LOAD_DEFAULTS), 0);
    EXPECT_EQ(gonio_settings().manual, (std::array<float, 4>{0.0F, 0.0F, 0.0F, 3.5F}));
    EXPECT_EQ(gonio_manual_params().values[2].str(), "0.00");
}

TEST_F(GonioMenuTest, SavesWriteTheirFormats) {
    connect(51);
    // The record lists the ratio, then base X from entry 3, then base Y from entry 2, the reverse
    // of their order in the array. The bases are written with two decimals, the speeds below with
    // three.
    gonio_settings().manual[3] = 12.5F;
    gonio_settings().manual[2] = 3.0F;
    EXPECT_EQ(with_file("NEW", GONIOMETER_MANUAL_SAVE_DEFAULTS), 0);
    EXPECT_EQ(read_record(3), (std::vector<std::string>{"14", "12.50", "3.00"}));

    gonio_settings().speeds[kAxisX] = 80.0F;
    EXPECT_EQ(with_file("NEW", GONIOMETER_SPEEDS_SAVE_DEFAULTS), 0);
    EXPECT_EQ(read_record(3), (std::vector<std::string>{"80.000", "120.000", "60.000"}));

    // Online the limits are refreshed from the controller first.
    GONIOMETER_LIMITS_APPLY();
    GcVector low = sim_instrument().limits_low;
    GcVector high = sim_instrument().limits_high;
    // Changed straight at the controller, past the form, so the value can only reach the record if
    // the save reads the limits back. 33.333 is written as 33.33.
    high[kAxisX] = 33.333F;
    GC_SET_LIMITS(low, high);
    EXPECT_EQ(with_file("NEW", GONIOMETER_LIMITS_SAVE_DEFAULTS), 0);
    EXPECT_EQ(read_record(6),
              (std::vector<std::string>{"33.33", "1.00", "20.40", "1.00", "0.00", "0.00"}));

    answers = {"4.5", "3.5"};
    EXPECT_EQ(GONIOMETER_UPDATE(1), 0);
    EXPECT_EQ(with_file("NEW", GONIOMETER_UPDATE_SAVE_DEFAULTS), 0);
    // The first two texts are saved as they were typed, 4.5 and not 4.500. The field this stage
    // does not show is written with its own starting text.
    EXPECT_EQ(read_record(3), (std::vector<std::string>{"4.5", "3.5", "0.000"}));
    // A record of one text replaces the first value only.
    write_record({"1.5"});
    EXPECT_EQ(with_file("OLD", GONIOMETER_UPDATE_LOAD_DEFAULTS), 0);
    EXPECT_EQ(gonio_update_params().values[0].str(), "1.5");
    EXPECT_EQ(gonio_update_params().values[1].str(), "3.5");  // kept
}

// ---- /HOMEAXIS, /ENCODERS, /ZERO ---------------------------------------------------------------------------

TEST_F(GonioMenuTest, HomeAxis) {
    struct Case {
        std::int32_t controller_type;
        // The axis number is rounded to the nearest whole one: 5.5 becomes 6, which is Y, and 5.4
        // becomes 5, which is X. Controller type 2 counts its axes differently, so 6 goes out as 2
        // and 10 as 3.
        std::int32_t mask;
        std::string axis;
        std::size_t homed;  // the AxisVector entry that ends at 0
    };
    const std::vector<Case> cases = {
        {1, 51, "5.5", kAxisY},
        {1, 51, "5.4", kAxisX},
        {2, 176, "10", kAxisAux},  // library index 3
        {2, 176, "6", kAxisY},     // 6 - 4
    };
    for (const Case& c : cases) {
        reset();
        script.clear();
        SimSettings st;
        // Away from zero at the start, so that a wheel reading 0 afterwards can only have been
        // homed. The check below demands 0 of the homed axis and something else of the other two.
        st.positions[kAxisAux] = 20.0F;
        sim_instrument_configure(st);
        sim_instrument().controller_type = c.controller_type;
        connect(c.mask);
        answers = {c.axis, "500"};
        EXPECT_EQ(GONIOMETER_HOMEAXIS(1), 0) << c.axis;
        const AxisVector now = present();
        for (std::size_t k : {kAxisX, kAxisY, kAxisAux})
            EXPECT_EQ(now[k] == 0.0F, k == c.homed) << c.axis << " axis " << k;
        // The script line repeats the axis as it was entered, 5.5 and not the rounded 6.
        EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /HOMEAXIS " + c.axis + " 500"}));
    }
}

TEST_F(GonioMenuTest, HomeAxisAndEncodersNeedTheRightController) {
    // No open connection.
    EXPECT_EQ(GONIOMETER_HOMEAXIS(1), 1043);
    connect(51);
    gonio_settings().model_code = 1;
    EXPECT_EQ(GONIOMETER_HOMEAXIS(1), 1043);
    EXPECT_EQ(GONIOMETER_ENCODERS(1), 1043);
    EXPECT_TRUE(shown.empty());
    // The thirteenth model's first two letters ask the axis only.
    gonio_settings().model_code = 4;
    env.set("TEKO$ADMODEL", std::string(kGonioModels[12].name));
    cancel = true;
    EXPECT_EQ(GONIOMETER_HOMEAXIS(1), kParamCancelled);
    // The form shrinks from two fields to one: the axis is asked, the speed is not.
    EXPECT_EQ(shown.back().n, 1);
}

TEST_F(GonioMenuTest, AFailedHomingRecordsNothing) {
    connect(51);
    answers = {"6", "2000"};  // beyond what the controller takes
    // The axis is valid and the speed is not. The controller's own status comes through, and no
    // script line is written, in contrast to /ZERO, which records itself even when its drive
    // fails.
    EXPECT_EQ(GONIOMETER_HOMEAXIS(1), own(kGcBadVelocity));
    EXPECT_TRUE(script.empty());
}

TEST_F(GonioMenuTest, EncoderOffsetsAreAuditedWhenNotZero) {
    connect(176);
    // A value left over from earlier use. The form must still open with zeros, because an offset
    // is a correction to be applied once and a stale one would shift the axis again.
    gonio_encoders_params().values[1].set("9.0");
    answers = {"0.0", "0.25", "0.0"};
    EXPECT_EQ(GONIOMETER_ENCODERS(1), 0);
    EXPECT_EQ(shown[0].texts, (std::vector<std::string>{"0.000", "0.000", "0.000"}));
    // Of the three offsets only Y's 0.25 is not zero, so there is exactly one audit line, written
    // with four decimals.
    EXPECT_EQ(audit_records(),
              (std::vector<std::string>{"Goniometer > Encoders: New offset: Y position 0.2500"}));
    EXPECT_FLOAT_EQ(sim_instrument().offsets[kAxisY], 0.25F);
    EXPECT_TRUE(script.empty());
}

TEST_F(GonioMenuTest, ZeroWritesItsLinesAlsoAfterAFailedDrive) {
    connect(51);
    EXPECT_EQ(GONIOMETER_LIMITS_APPLY(), 0);  // X and Y 1.0 to 20.4
    gonio_settings().manual[3] = 50.0F;       // base X beyond the limit
    gonio_settings().manual[2] = 5.0F;
    // Base X of 50 is beyond 20.4, so the drive is refused. The script line, the three log lines
    // and the closing status line must appear all the same.
    EXPECT_EQ(GONIOMETER_ZERO(1), own(kGcSoftLimit));
    const std::vector<std::string> lines = {"!" + std::string(52, '='), "<date>", "GONIOMETER /ZERO"};
    EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /ZERO"}));
    EXPECT_EQ(log, lines);
    EXPECT_EQ(std::count(status_lines.begin(), status_lines.end(), "Drive completed..."), 1);
    // Inside the limits both axes reach the base positions.
    gonio_settings().manual[3] = 15.0F;
    EXPECT_EQ(GONIOMETER_ZERO(1), 0);
    EXPECT_FLOAT_EQ(present()[kAxisX], 15.0F);
    EXPECT_FLOAT_EQ(present()[kAxisY], 5.0F);
}

// ---- The manual control box ------------------------------------------------------------------------------

constexpr ManualSettings kFourteen = {14, 14, 14, 14, 14, 14, 14, 14};

// Box state words: the button code in bits 8-11.
constexpr std::int32_t button(std::int32_t code) { return code << 8; }

TEST_F(GonioMenuTest, ManualSendsTheRoundedRatioOnEveryAxis) {
    connect(51);
    // A single answer fills all eight ratios, and 13.5 is rounded to 14.
    answers = {"13.5"};
    EXPECT_EQ(GONIOMETER_MANUAL(1), 0);
    ManualSettings accepted{};
    GONIOMETER_MANUAL_SETTINGS(accepted);
    EXPECT_EQ(accepted, kFourteen);
    // The override stays on after the loop, whereas manual mode is switched off by the closing
    // reset. The last status line is empty because the prompt is wiped on the way out.
    EXPECT_TRUE(sim_instrument().override_on);
    EXPECT_FALSE(sim_instrument().manual_mode);  // reset at the end
    EXPECT_EQ(status_lines.back(), "");
    EXPECT_NE(std::find(status_lines.begin(), status_lines.end(), std::string(kManualPrompt)),
              status_lines.end());
}

TEST_F(GonioMenuTest, NeedsUpdateRefusesBeforeAnythingIsSent) {
    connect(51);
    sim_instrument().needs_update = true;
    // The count is taken after connecting, so only resets made by the loop are measured. One reset
    // is due even on this early refusal, while ratios and override must stay as they were.
    const std::int32_t resets = sim_instrument().resets;
    EXPECT_EQ(GONIOMETER_MANUAL_LOOP(1, ManualSettings{20, 20, 20, 20, 20, 20, 20, 20}), 1028);
    EXPECT_FALSE(sim_instrument().override_on);
    EXPECT_EQ(sim_instrument().manual_ratios[0], 0.0F);
    EXPECT_EQ(sim_instrument().resets, resets + 1);
}

TEST_F(GonioMenuTest, BadButtonCombinations) {
    struct Case {
        std::int32_t mask;
        std::vector<std::int32_t> events;
        StatusCode expected;
    };
    // A hundred refused events in a row are tolerated and the next one ends the loop with 1027. In
    // the interrupted list 200 bad events pass, because the accepted one in the middle splits them
    // into two runs of 100.
    std::vector<std::int32_t> hundred(100, button(4));  // Y buttons without Y
    std::vector<std::int32_t> hundred_one(101, button(10));
    std::vector<std::int32_t> interrupted = hundred;
    interrupted.push_back(button(8));  // accepted: the count starts again
    interrupted.insert(interrupted.end(), hundred.begin(), hundred.end());
    const std::vector<Case> cases = {
        {19, hundred, 0},
        {19, hundred_one, 1027},
        {19, interrupted, 0},
        {51, hundred_one, 0},          // Y installed
        {19, {button(0)}, 0},
    };
    for (const Case& c : cases) {
        reset();
        connect(c.mask);
        sim_instrument().box_events.assign(c.events.begin(), c.events.end());
        const std::int32_t resets = sim_instrument().resets;
        EXPECT_EQ(GONIOMETER_MANUAL_LOOP(1, kFourteen),
                  c.expected)
            << c.mask << " " << c.events.size();
        // However the loop ends, by ESC or by an error status, it resets the controller once.
        EXPECT_EQ(sim_instrument().resets, resets + 1);
        EXPECT_TRUE(sim_instrument().box_events.empty());
    }
}

TEST_F(GonioMenuTest, BoxEventsDriveShutterAttenuatorAndCollision) {
    struct Case {
        std::vector<std::int32_t> events;
        StatusCode expected;
        std::vector<std::string> calls;  // shutter and attenuator calls of the events
    };
    // Bit 32768 is handed on as the shutter state. 16 works the attenuator, but not when 8 is set
    // as well. A low bit of 1 ends the loop with 1026, and the event queued behind it causes no
    // call.
    const std::vector<Case> cases = {
        {{button(8) | 32768}, 0, {"shutter 32768"}},
        {{button(8)}, 0, {"shutter 0"}},
        {{button(8) | 16}, 0, {"shutter 0", "attenuator"}},
        {{button(8) | 16 | 8}, 0, {"shutter 0"}},
        {{1, button(8)}, 1026, {}},
    };
    for (const Case& c : cases) {
        reset();
        connect(51);
        sim_instrument().laser = true;
        sim_instrument().box_events.assign(c.events.begin(), c.events.end());
        const std::int32_t resets = sim_instrument().resets;
        EXPECT_EQ(GONIOMETER_MANUAL_LOOP(1, kFourteen),
                  c.expected);
        std::vector<std::string> calls = sim_instrument().call_log;
        // The loop may send "shutter 0" outside the scripted events too, so these calls are
        // removed from both lists and only the telling ones are compared. A row that expects
        // nothing else is thus checked for the absence of other calls.
        calls.erase(std::remove(calls.begin(), calls.end(), "shutter 0"), calls.end());
        std::vector<std::string> expected = c.calls;
        expected.erase(std::remove(expected.begin(), expected.end(), "shutter 0"), expected.end());
        EXPECT_EQ(calls, expected) << c.events[0];
        EXPECT_TRUE(sim_instrument().laser);  // set again to the state read
        EXPECT_EQ(sim_instrument().resets, resets + 1);
    }
}

TEST_F(GonioMenuTest, KeysOfTheManualBox) {
    connect(51);
    // l, t and s work the laser, the attenuator and the shutter, and each leaves its script line
    // in the order pressed. The 3, the x and the code 7 leave neither a script line nor a
    // collection run.
    keys = {'l', 't', '3', 'x', 's', 7};
    EXPECT_EQ(GONIOMETER_MANUAL_LOOP(1, kFourteen), 0);
    EXPECT_TRUE(sim_instrument().laser);
    EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /LASER", "GONIOMETER /ATTENUATOR",
                                                "GONIOMETER /SHUTTER"}));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(runs.empty());
}

// Unattended, nobody works the box or presses a key: the loop is left at
// once, as ESC leaves it.
TEST_F(GonioMenuTest, UnattendedManualLoopEndsAtOnce) {
    connect(51);
    // -1 means that no key is waiting. With this hook in place of the fixture's, no ESC comes from
    // the keyboard, so the loop can only end through the unattended setting.
    gonio_manual_services().inkey = [] { return std::int32_t{-1}; };
    ui_set_unattended(true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GONIOMETER_MANUAL_LOOP(1, kFourteen), 0);
    const std::string note = ::testing::internal::GetCapturedStderr();
    // Switched off before the checks, since reset_modules() does not touch this setting and it
    // would otherwise carry over into later tests.
    ui_set_unattended(false);
    EXPECT_NE(note.find("  [ESC]\n"), std::string::npos) << note;
    EXPECT_TRUE(script.empty());
}

TEST_F(GonioMenuTest, ACollectionThatFailsIsReportedAndTheLoopGoesOn) {
    connect(51);
    // Both collection hooks return this failure. The loop must go on to the second key and still
    // end with 0, not with 1025.
    run_status = 1025;
    keys = {'a', 'c'};
    // A break left pending from before must be gone when the loop returns, or it would stop
    // whatever command came next.
    BRK_SET(1);
    EXPECT_EQ(GONIOMETER_MANUAL_LOOP(1, ManualSettings{9, 9, 9, 9, 9, 9, 9, 9}), 0);
    EXPECT_EQ(runs, (std::vector<std::string>{"add 2", "rate 3"}));
    EXPECT_EQ(BRK_PENDING(), 0);
    ManualSettings accepted{};
    GONIOMETER_MANUAL_SETTINGS(accepted);
    EXPECT_EQ(accepted[0], 9);
    // Once at the start and once more after each of the two runs, because a collection writes over
    // the status line.
    EXPECT_GE(std::count(status_lines.begin(), status_lines.end(), std::string(kManualPrompt)), 3);
}

TEST_F(GonioMenuTest, TheAcceptedSettingsChangeOnlyOnAcceptance) {
    connect(51);
    // A single ratio of 0 makes the controller refuse the set. The accepted settings must keep
    // their 14s, since a resend takes its ratios from there.
    EXPECT_EQ(GONIOMETER_MANUAL_SEND(ManualSettings{0, 1, 1, 1, 1, 1, 1, 1}), own(kGcBadRatio));
    ManualSettings accepted{};
    GONIOMETER_MANUAL_SETTINGS(accepted);
    EXPECT_EQ(accepted, kFourteen);
    EXPECT_EQ(GONIOMETER_MANUAL_SEND(ManualSettings{20, 20, 20, 20, 20, 20, 20, 20}), 0);
    // Starts at -1 so that the 0 checked below can only come from the call.
    StatusCode status = -1;
    GONIOMETER_MANUAL_RESEND(status);
    EXPECT_EQ(status, 0);
    GONIOMETER_MANUAL_SETTINGS(accepted);
    EXPECT_EQ(accepted[7], 20);
    EXPECT_FLOAT_EQ(sim_instrument().manual_ratios[7], 20.0F);
}

// ---- The toggles ---------------------------------------------------------------------------------------

TEST_F(GonioMenuTest, ShutterReachesTheOtherStateFromEveryWord) {
    struct Case {
        std::int32_t word;
        std::int32_t after;
    };
    // The word 3 is the shutter open with the attenuator in. Like 1 it goes to 0, so the toggle
    // must not simply flip the lowest bit, which would leave 2.
    const std::vector<Case> cases = {{0, 1}, {1, 0}, {3, 0}};
    for (const Case& c : cases) {
        reset();
        connect(51);
        sim_instrument().shutter = c.word;
        std::int32_t mode = 1;
        EXPECT_EQ(GONIOMETER_SHUTTER(mode), 0);
        EXPECT_EQ(sim_instrument().shutter, c.after) << c.word;
    }
    // reset() does not clear script, so the lines of the three cases add up.
    EXPECT_EQ(script, (std::vector<std::string>(3, "GONIOMETER /SHUTTER")));
}

// In a run without a controller the toggles reach nothing: each fails
// saying so, named as the line gave it, and neither records nor logs
// itself as done.
TEST_F(GonioMenuTest, TogglesWithoutAControllerSayTheyDidNothing) {
    const struct {
        const char* line;
        const char* named;
    } cases[] = {
        {"SHUTTER", "SHUTTER"},
        {"GONIOMETER /SHUTTER", "GONIOMETER /SHUTTER"},
        {"GONIOMETER /ATTENUATOR", "GONIOMETER /ATTENUATOR"},
        {"GONIOMETER /LASER", "GONIOMETER /LASER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        connect(51);
        // Set after connect(), which clears it. The shutter starts at 1, so a toggle that still
        // got through would show up as 0.
        run_mode_flags().no_goniometer = -1;
        sim_instrument().shutter = 1;
        pending_error_text_reset();
        // The line is made the current command because the error text takes its name from there:
        // plain SHUTTER and GONIOMETER /SHUTTER reach the same routine but are named differently.
        SLAM_QUEUE_LINE(c.line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        std::int32_t mode = 1;
        const std::string line = c.line;
        const StatusCode status = line.ends_with("ATTENUATOR") ? GONIOMETER_ATTENUATOR(1)
                                  : line.ends_with("LASER")    ? GONIOMETER_LASER(1)
                                                               : GONIOMETER_SHUTTER(mode);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(pending_error_text().str(), std::string(c.named) + kOffline);
        EXPECT_EQ(sim_instrument().shutter, 1);
        EXPECT_TRUE(script.empty());
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(GonioMenuTest, FailedTogglesStillRecordExceptTheLaser) {
    connect(51);
    // The controller is declared but no longer answers, which is different from a run without one:
    // here the attenuator and the shutter still record their commands.
    sim_instrument().controller_dropped = true;
    EXPECT_EQ(GONIOMETER_ATTENUATOR(1), own(kGcNoAnswer));
    std::int32_t mode = 1;
    EXPECT_EQ(GONIOMETER_SHUTTER(mode), own(kGcNoAnswer));
    EXPECT_EQ(GONIOMETER_LASER(1), own(kGcNoAnswer));
    EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /ATTENUATOR", "GONIOMETER /SHUTTER"}));
    // Two commands with three lines each: the rule, the date and the command. Entry 2 is thus the
    // first command itself, and the failed laser has added nothing.
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log[2], "GONIOMETER /ATTENUATOR");
    // The attenuator toggles in and, with it in, closes the shutter.
    sim_instrument().controller_dropped = false;
    // From 1, putting the attenuator in gives 3. Taking it out again gives 0 and not 1, because
    // the shutter is closed along with it.
    sim_instrument().shutter = 1;
    EXPECT_EQ(GONIOMETER_ATTENUATOR(1), 0);
    EXPECT_EQ(sim_instrument().shutter, 3);
    EXPECT_EQ(GONIOMETER_ATTENUATOR(1), 0);
    EXPECT_EQ(sim_instrument().shutter, 0);
    // Without log output nothing is logged.
    log_on = false;
    log.clear();
    EXPECT_EQ(GONIOMETER_LASER(1), 0);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace drav
