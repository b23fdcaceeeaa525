// GONIOMETER /GENERATOR and /TEMP over the simulated instrument in virtual
// time: the forms, the waits (ended by the values, ENTER or the break flag)
// and what each records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "instrument/gc_services.h"
#include "instrument/gonio_generator.h"
#include "instrument/gonio_menu.h"
#include "instrument/standby.h"
#include "instrument/temperature_settings.h"
#include "os/clock.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "support/err.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/dlg_layout.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/panels.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"
#include "ui/unattended.h"

namespace drav {
namespace {

constexpr StatusCode gc_own(int code) { return kFacSimController * 65536 + code; }
constexpr StatusCode tc_own(int code) { return kFacSimTemperature * 65536 + code; }

// The input the waits see: at a given virtual time, ENTER or the break flag.
struct Feed {
    std::int64_t at_us = -1;
    bool brk = false;
    bool done = false;
};
Feed g_feed;
std::function<void()> g_retarget;
void feed_poll() {
    if (g_retarget) g_retarget();
    if (g_feed.done || g_feed.at_us < 0 || clock_steady_us() < g_feed.at_us) return;
    g_feed.done = true;
    if (g_feed.brk)
        BRK_SET(1);
    else {
        // The left button: read as ENTER.
        EventRing& ring = event_ring();
        ring.entries[static_cast<std::size_t>(ring.write)] = {kEventButtonUp, kButtonLeft, 0, 0};
        ring.write = (ring.write + 1) % kEventRingSize;
    }
}

class GeneratorTempTest : public ::testing::Test {
protected:
    GeneratorTempTest() {
        reset_modules();
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
        install_hooks();
        g_feed = Feed{};
        before = ev_set_socket_poll(feed_poll);
    }
    // What the commands show, record and ask goes to the fixture.
    void install_hooks() {
        cmd_services().status_line = [this](TextIn t) { status_lines.emplace_back(text_trim(t)); };
        cmd_services().script_is_on = [] { return true; };
        cmd_services().script_write = [this](TextIn t) {
            script.emplace_back(text_trim(t));
            return StatusCode{0};
        };
        param_dialog_hook() = [this](ParamDialogCall& call) {
            ++forms;
            for (std::int32_t i = 0; i < call.n; ++i) {
                const auto e = static_cast<std::size_t>(i);
                texts.emplace_back(text_trim(call.values[e].view()));
            }
            if (call.layout != nullptr) styles.assign(call.layout->styles.begin(), call.layout->styles.end());
            for (std::size_t i = 0; i < answers.size() && i < call.values.size(); ++i) {
                call.values[i].set(answers[i]);
                call.numbers[i] = std::strtof(answers[i].c_str(), nullptr);
            }
            return -2;
        };
    }
    ~GeneratorTempTest() override {
        ev_set_socket_poll(before);
        g_retarget = nullptr;
        reset_modules();
        slam_reset();
    }
    static void reset_modules() {
        sim_instrument_reset();
        gc_services_reset();
        gonio_menu_reset();
        gonio_generator_reset();
        temperature_settings_reset();
        standby_reset();
        run_mode_flags_reset();
        system_config_reset();
        panel_state_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        events_reset();
        BRK_SET(0);
    }
    void connect() {
        run_mode_flags().no_goniometer = 0;
        StatusCode status = 0;
        GC_OPEN(status);
        ASSERT_EQ(status, 0);
    }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        run_mode_flags().command_mode = mode;
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        return GONIOMETER_MENU(mode);
    }
    void enter_after(double seconds, bool brk = false) {
        g_feed = Feed{clock_steady_us() + static_cast<std::int64_t>(seconds * 1e6), brk, false};
    }
    double elapsed_s() const { return static_cast<double>(clock_steady_us() - start_us) / 1e6; }

    VirtualClock clock{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    ScopedClock clock_scope{clock};
    std::int64_t start_us = clock_steady_us();
    MemorySlamSources src;
    SocketPoll before = nullptr;
    std::vector<std::string> status_lines, script, texts, answers;
    std::vector<std::int32_t> styles;
    int forms = 0;
};

// ---- Generator --------------------------------------------------------------------------

TEST_F(GeneratorTempTest, ChoicesAreStandbyThenPreferred) {
    SystemConfig& c = system_config();
    c.standby_kv = 20.0F;
    c.standby_ma = 5.0F;
    c.preferred_kv = 40.0F;
    c.preferred_ma = 20.0F;
    param_dialog_hook_reset();
    ScriptedDialogHost host;
    ScopedDialogHost scoped{host};
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.items(dlg_value_id(0)), (std::vector<std::string>{"20.0", "40.0"}));
        EXPECT_EQ(d.items(dlg_value_id(1)), (std::vector<std::string>{"5.0", "20.0"}));
        d.press_escape();
    });
    // A cancelled form changes nothing and redraws the status line.
    EXPECT_EQ(GONIOMETER_GENERATOR(0), kParamCancelled);
    EXPECT_EQ(host.remaining(), 0u);
    EXPECT_FLOAT_EQ(c.current_kv, 40.0F);
    EXPECT_TRUE(script.empty());
}

TEST_F(GeneratorTempTest, FormShowsTheGeneratorAsWholeNumbersAndSetsIt) {
    connect();
    sim_instrument().kv = 35.4F;
    sim_instrument().ma = 12.0F;
    answers = {"30", "10", "N"};
    EXPECT_EQ(GONIOMETER_GENERATOR(0), 0);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "35.");
    EXPECT_EQ(texts[1], "12.");
    EXPECT_EQ(styles, (std::vector<std::int32_t>{4, 4, 1}));
    EXPECT_FLOAT_EQ(sim_instrument().kv_target, 30.0F);
    EXPECT_FLOAT_EQ(system_config().current_kv, 30.0F);
    EXPECT_FLOAT_EQ(system_config().current_ma, 10.0F);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].rfind("GONIOMETER /GENERATOR 30 10", 0), 0u) << script[0];
}

TEST_F(GeneratorTempTest, WaitEndsWhenTheRoundedValuesAgree) {
    connect();
    // The generator settles at 39.6 kV for the 40 asked.
    g_retarget = [] {
        if (sim_instrument().kv_target == 40.0F) sim_instrument().kv_target = 39.6F;
    };
    sim_instrument().kv = 30.0F;
    sim_instrument().kv_target = 30.0F;
    EXPECT_EQ(run("GONIOMETER /GENERATOR 40 20 /WAIT"), 0);
    g_retarget = nullptr;
    EXPECT_NEAR(sim_instrument().kv, 39.6F, 1e-4);
    EXPECT_GE(elapsed_s(), 4.8);
    EXPECT_LT(elapsed_s(), 15.0);
    EXPECT_FLOAT_EQ(system_config().current_kv, 40.0F);
    EXPECT_EQ(script.size(), 1u);
}

TEST_F(GeneratorTempTest, EnterOrABreakEndsTheWaitWithNothingRecorded) {
    for (const bool brk : {false, true}) {
        SCOPED_TRACE(brk ? "break" : "ENTER");
        reset_modules();
        ev_set_socket_poll(feed_poll);
        script.clear();
        connect();
        sim_instrument().kv = 20.0F;
        sim_instrument().kv_target = 20.0F;
        const std::int64_t t0 = clock_steady_us();
        enter_after(3.0, brk);
        // The break fails the command in the words of where the ramp stood.
        EXPECT_EQ(run("GONIOMETER /GENERATOR 50 20 /WAIT"), brk ? kInterruptedByUser : 0);
        EXPECT_LT(static_cast<double>(clock_steady_us() - t0) / 1e6, 4.0);
        EXPECT_TRUE(script.empty());
        EXPECT_FLOAT_EQ(system_config().current_kv, 50.0F);
        // At the screen the break has done its work: its flag is cleared,
        // so that the words stay on the status line.
        EXPECT_EQ(BRK_PENDING(), 0);
    }
}

// Keys typed and remote commands sent while a drive or the wait for a ramp
// runs, as the window delivers them: any key stops a drive and is used up
// by the stop, with what was typed after it (never run as a line cut
// short), and the stop is said with where the axes stand; a line typed
// during the wait for a ramp keeps the wait and runs after it, ENTER on a
// line of its own ends the wait, saying where the ramp stood; a remote
// command neither stops nor ends either (it waits for the command reader).
TEST_F(GeneratorTempTest, KeysAndRemoteCommandsDuringADriveAndARamp) {
    constexpr const char* kDrive = "GONIOMETER /DRIVE 10 20 90";       // about 90 s
    constexpr const char* kRamp = "GONIOMETER /GENERATOR 20 5 /WAIT";  // about 10 s
    constexpr StatusCode kStoppedByAKey = gc_own(kGcKey);
    enum class Input { typed, escape, remote };
    struct Case {
        const char* name;
        const char* command;
        Input input;          // at 2 s
        const char* typed;
        StatusCode status;
        double from_s, to_s;  // how long the command took
        std::string kept;     // what the command line reads next
    };
    const std::vector<Case> cases = {
        {"drive, a command", kDrive, Input::typed, "GONIOMETER /DRIVE 10 50\r", kStoppedByAKey, 2.0,
         2.5, ""},
        {"drive, a printable key", kDrive, Input::typed, "x", kStoppedByAKey, 2.0, 2.5, ""},
        {"drive, ENTER", kDrive, Input::typed, "\r", kStoppedByAKey, 2.0, 2.5, ""},
        {"drive, ESC", kDrive, Input::escape, "", kStoppedByAKey, 2.0, 2.5, ""},
        {"drive, a remote command", kDrive, Input::remote, "", 0, 89.0, 92.0, ""},
        {"ramp, a command", kRamp, Input::typed, "SAVE fstby\r", 0, 9.0, 12.0, "SAVE fstby\r"},
        {"ramp, a command and ENTER", kRamp, Input::typed, "SAVE fstby\r\r", 0, 2.0, 2.5,
         "SAVE fstby\r"},
        {"ramp, a command begun", kRamp, Input::typed, "SAV", 0, 9.0, 12.0, "SAV"},
        {"ramp, ENTER", kRamp, Input::typed, "\r", 0, 2.0, 2.5, ""},
        {"ramp, a remote command", kRamp, Input::remote, "", 0, 9.0, 12.0, ""},
    };
    ScopedTestHost env{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_modules();
        install_hooks();
        connect();
        GC_SET_AXES(179, 3);  // X, Y and the wheel
        EV_SET_ONLINE(1);
        sim_instrument().kv = sim_instrument().kv_target = 40.0F;
        sim_instrument().ma = sim_instrument().ma_target = 20.0F;
        switch (c.input) {
            case Input::typed: env.host.type(c.typed, 2000); break;
            case Input::escape: env.host.key(kVkEscape, 27, 2000); break;
            case Input::remote: env.host.remote("SLAM: ECHO hello\r\n", 1, 2000); break;
        }
        const std::int64_t t0 = clock_steady_us();
        EXPECT_EQ(run(c.command), c.status);
        const double took = static_cast<double>(clock_steady_us() - t0) / 1e6;
        EXPECT_GE(took, c.from_s);
        EXPECT_LT(took, c.to_s);
        EXPECT_EQ(EV_REMOTE_PENDING(), c.input == Input::remote ? 1 : 0);
        ev_clear_remote_queue();
        EXPECT_EQ(test_command_line_keys(), c.kept);
        // A wait ended before the ramp was over says where it stood.
        const bool ended_early = c.command == kRamp && c.to_s < 5.0;
        EXPECT_EQ(!status_lines.empty() &&
                      status_lines.back().rfind("Generator wait ended at ", 0) == 0,
                  ended_early)
            << (status_lines.empty() ? std::string() : status_lines.back());
        status_lines.clear();
        if (c.status == kStoppedByAKey) {
            const std::string words = err_status_words(c.status);
            EXPECT_EQ(words.rfind("Drive stopped by a key at X ", 0), 0u) << words;
            EXPECT_NE(words.find(" mm, Y "), std::string::npos) << words;
            EXPECT_NE(words.find(" deg"), std::string::npos) << words;
        }
    }
}

// Before a collection opens the shutter a generator left at its standby
// settings is brought back to the preferred ones and waited for.
TEST_F(GeneratorTempTest, ACollectionBringsTheGeneratorBackFromStandby) {
    struct Case {
        const char* name;
        float kv, ma;        // the generator before
        bool offline;
        float kv_after;      // the generator's target after
        bool told;           // the status line says it
    };
    const Case cases[] = {
        {"at standby", 20.0F, 5.0F, false, 40.0F, true},
        {"at operating power", 40.0F, 20.0F, false, 40.0F, false},
        {"switched off", 0.0F, 0.0F, false, 0.0F, false},
        {"without connection", 20.0F, 5.0F, true, 20.0F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_modules();
        install_hooks();
        ev_set_socket_poll(feed_poll);
        status_lines.clear();
        connect();
        SystemConfig& config = system_config();
        config.standby_kv = 20.0F;
        config.standby_ma = 5.0F;
        config.preferred_kv = 40.0F;
        config.preferred_ma = 20.0F;
        SimInstrument& sim = sim_instrument();
        sim.kv = sim.kv_target = c.kv;
        sim.ma = sim.ma_target = c.ma;
        if (c.offline) run_mode_flags().no_goniometer = -1;
        EXPECT_EQ(GENERATOR_TO_OPERATING(), 0);
        EXPECT_FLOAT_EQ(sim.kv_target, c.kv_after);
        const bool told = std::count(status_lines.begin(), status_lines.end(),
                                     "Generator back to operating settings: 40 kV 20 mA") > 0;
        EXPECT_EQ(told, c.told);
        // The wait ends only when the generator holds the settings.
        if (c.told) {
            EXPECT_NEAR(sim.kv, 40.0F, 0.5F);
        }
    }
    // A break during the wait ends the collection.
    reset_modules();
    install_hooks();
    ev_set_socket_poll(feed_poll);
    connect();
    system_config().standby_kv = 20.0F;
    system_config().standby_ma = 5.0F;
    system_config().preferred_kv = 40.0F;
    system_config().preferred_ma = 20.0F;
    sim_instrument().kv = sim_instrument().kv_target = 20.0F;
    sim_instrument().ma = sim_instrument().ma_target = 5.0F;
    enter_after(1.5, true);
    EXPECT_EQ(GENERATOR_TO_OPERATING(), 1029);
}

// What the status line and frame headers show is what the generator took:
// the values asked, the current lowered at the power limit, or (refused)
// the values it held before.
TEST_F(GeneratorTempTest, TheCurrentValuesAreWhatTheGeneratorTook) {
    struct Case {
        const char* line;
        StatusCode status;
        float kv, ma;  // current values and the generator's targets after
    };
    const Case cases[] = {
        {"GONIOMETER /GENERATOR 30 10", 0, 30.0F, 10.0F},
        {"GONIOMETER /GENERATOR 50 50", 0, 50.0F, 40.0F},
        {"GONIOMETER /GENERATOR 65 10", gc_own(kGcGeneratorRange), 40.0F, 20.0F},
        {"GONIOMETER /GENERATOR 30 150 /WAIT", gc_own(kGcGeneratorRange), 40.0F, 20.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_modules();
        install_hooks();
        script.clear();
        connect();
        cmd_services().get_timeout = [](float& seconds) {
            seconds = 1.0F;
            return StatusCode{0};
        };
        EXPECT_EQ(run(c.line), c.status);
        EXPECT_FLOAT_EQ(system_config().current_kv, c.kv);
        EXPECT_FLOAT_EQ(system_config().current_ma, c.ma);
        EXPECT_FLOAT_EQ(sim_instrument().kv_target, c.kv);
        EXPECT_FLOAT_EQ(sim_instrument().ma_target, c.ma);
        EXPECT_EQ(script.size(), c.status == 0 ? 1u : 0u);
    }
}

TEST_F(GeneratorTempTest, ThePowerLimitIsReportedAndTheWaitEndsAtTheValuesSet) {
    connect();
    answers = {"50", "50", "1"};  // /WAIT checked
    ScriptedDialogHost host;
    ScopedDialogHost scoped{host};
    host.expect_message_box(MessageBoxType::information, kDlgOk,
                            "Tube power limit: generator set to 50 kV 40 mA");
    EXPECT_EQ(GONIOMETER_GENERATOR(0), 0);
    EXPECT_EQ(host.remaining(), 0u);
    // Ramped to 50 kV, 40 mA (not the 50 mA asked, which it never reaches).
    EXPECT_NEAR(sim_instrument().kv, 50.0F, 0.5F);
    EXPECT_NEAR(sim_instrument().ma, 40.0F, 0.5F);
    EXPECT_LT(elapsed_s(), 30.0);
    EXPECT_FLOAT_EQ(system_config().current_ma, 40.0F);
    EXPECT_EQ(script.size(), 1u);
}

TEST_F(GeneratorTempTest, WithoutConnectionTheWaitEndsAfterOneSecond) {
    EXPECT_EQ(run("GONIOMETER /GENERATOR 30 10 /WAIT"), 0);
    EXPECT_GE(elapsed_s(), 1.0);
    EXPECT_LT(elapsed_s(), 1.5);
    EXPECT_FLOAT_EQ(system_config().current_kv, 30.0F);
    EXPECT_EQ(script.size(), 1u);
}

TEST_F(GeneratorTempTest, AWaitAcrossMidnight) {
    clock.set_epoch_us(epoch_us_from_utc({2026, 12, 16, 23, 59, 59, 500000}));
    start_us = clock_steady_us();
    connect();
    EXPECT_EQ(run("GONIOMETER /GENERATOR 30 20 /WAIT"), 0);
    EXPECT_GE(elapsed_s(), 5.0);
    EXPECT_LT(elapsed_s(), 15.0);
    EXPECT_NEAR(sim_instrument().kv, 30.0F, 0.5F);
}

// ---- Temperature ------------------------------------------------------------------------

TEST_F(GeneratorTempTest, NoWaitAndNoHoldCompleteAtOnce) {
    EXPECT_EQ(run("GONIOMETER /TEMP 50 /RAMP=600 /HOLD=0"), 0);
    EXPECT_LT(elapsed_s(), 0.1);
    EXPECT_DOUBLE_EQ(sim_instrument().set_point, 50.0);
    EXPECT_DOUBLE_EQ(sim_instrument().ramp_rate, 600.0);
    EXPECT_FALSE(sim_instrument().temperature_open);
    EXPECT_FLOAT_EQ(temperature_settings().set_point, 323.0F);
    EXPECT_FLOAT_EQ(temperature_settings().ramp_rate, 600.0F);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].rfind("GONIOMETER /TEMP 50", 0), 0u) << script[0];
}

TEST_F(GeneratorTempTest, AHoldWaitsForTheSetPointThenHolds) {
    // 22 to 50 at 600 degrees a minute: 2.8 s, then 60 s.
    EXPECT_EQ(run("GONIOMETER /TEMP 50 /RAMP=600 /HOLD=60"), 0);
    EXPECT_GE(elapsed_s(), 62.8);
    EXPECT_LT(elapsed_s(), 64.0);
    EXPECT_FLOAT_EQ(temperature_settings().hold_time, 60.0F);
    EXPECT_NE(std::find(status_lines.begin(), status_lines.end(),
                        "Holding -- ENTER, ESC, Ctrl+C or left mouse button ends the wait...  Temperature 50.0"),
              status_lines.end());
    // While ramping the line follows the temperature read, once a second.
    std::vector<float> ramping;
    const std::string head = "Ramping -- ENTER, ESC, Ctrl+C or left mouse button ends the wait...  Temperature ";
    for (const std::string& l : status_lines)
        if (l.rfind(head, 0) == 0) ramping.push_back(std::stof(l.substr(head.size())));
    ASSERT_GE(ramping.size(), 2u);
    EXPECT_LE(ramping.size(), 5u);
    EXPECT_NEAR(ramping.front(), 22.0F, 0.5F);
    EXPECT_GT(ramping.back(), ramping.front());
    EXPECT_EQ(status_lines.back(), "");
}

TEST_F(GeneratorTempTest, ANegativeRampRateMakesTheFieldReadOnly) {
    sim_instrument().settings.temp_ramp_settable = false;
    answers = {"40"};
    EXPECT_EQ(GONIOMETER_TEMP(0), 0);
    ASSERT_EQ(styles.size(), 4u);
    EXPECT_EQ(styles[1], 34);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "22.0");
    EXPECT_EQ(texts[1], "-1.0");
    EXPECT_FLOAT_EQ(temperature_settings().ramp_rate, -1.0F);
    EXPECT_FLOAT_EQ(temperature_settings().set_point, 313.0F);
}

TEST_F(GeneratorTempTest, EnterWhileRampingSkipsTheHold) {
    enter_after(5.0);
    EXPECT_EQ(run("GONIOMETER /TEMP 50 /RAMP=6 /HOLD=60 /WAIT"), 0);
    EXPECT_LT(elapsed_s(), 6.0);
    EXPECT_FLOAT_EQ(temperature_settings().set_point, 323.0F);
    EXPECT_EQ(script.size(), 1u);
    EXPECT_FALSE(sim_instrument().temperature_open);
}

TEST_F(GeneratorTempTest, ABreakDuringTheHoldLeavesTheSettings) {
    // At the screen and unattended: the break flag stays set to stop an
    // unattended run (or a script) as any break does.
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "at the screen");
        reset_modules();
        ev_set_socket_poll(feed_poll);
        script.clear();
        connect();
        ui_set_unattended(unattended);
        const std::int64_t t0 = clock_steady_us();
        enter_after(10.0, true);
        // The break fails the command, saying where the temperature stood.
        EXPECT_EQ(run("GONIOMETER /TEMP 50 /RAMP=600 /HOLD=60"), kInterruptedByUser);
        ui_set_unattended(false);
        EXPECT_EQ(err_status_words(kInterruptedByUser),
                  "Temperature wait ended at 50.0 deg (50.0 asked): the ramp goes on");
        EXPECT_LT(static_cast<double>(clock_steady_us() - t0) / 1e6, 11.0);
        EXPECT_FLOAT_EQ(temperature_settings().set_point, -1.0F);
        EXPECT_TRUE(script.empty());
        EXPECT_EQ(BRK_PENDING() != 0, unattended);
        EXPECT_FALSE(sim_instrument().temperature_open);
        EXPECT_DOUBLE_EQ(sim_instrument().set_point, 50.0);  // already sent
        BRK_SET(0);
    }
}

TEST_F(GeneratorTempTest, OpenFailingReturnsItsStatus) {
    StatusCode status = 0;
    TEMP_SET_PORT(2, status);
    EXPECT_EQ(run("GONIOMETER /TEMP 50"), tc_own(kTcNoController));
    EXPECT_EQ(forms, 0);
    FixedText<80> text;
    TEMP_ERROR_TEXT(tc_own(kTcNoController), text.span());
    EXPECT_EQ(text_trim(text.view()), "No temperature controller on this port");
}

TEST_F(GeneratorTempTest, CommandModeKeepsTheEarlierValues) {
    answers = {"30", "50", "0", "N"};
    EXPECT_EQ(GONIOMETER_TEMP(0), 0);
    texts.clear();
    answers.clear();
    EXPECT_EQ(run("GONIOMETER /TEMP"), 0);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "30");
    EXPECT_EQ(texts[1], "50");
}

TEST_F(GeneratorTempTest, ASetPointOutsideTheLimitsIsRefusedByTheForm) {
    EXPECT_NE(run("GONIOMETER /TEMP 500"), 0);
    EXPECT_DOUBLE_EQ(sim_instrument().set_point, 22.0);
    EXPECT_FALSE(sim_instrument().temperature_open);
    EXPECT_FLOAT_EQ(temperature_settings().set_point, -1.0F);
}

}  // namespace
}  // namespace drav
