// The goniometer library layer over the simulated instrument: the wrappers
// without connection, the shutter and the standby timer, the connection's
// generator question, the registered callbacks, the model table, the axis
// probe, axis drives with their fine pre-moves, GONIOMETER /DRIVE and its
// configuration record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "instrument/standby.h"
#include "os/clock.h"
#include "settings/cfgstore.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "sim/gc_lib.h"
#include "sim/sim_instrument.h"
#include "support/test_files.h"
#include "ui/dialog_host.h"
#include "ui/panels.h"
#include "ui/scripted_dialog_host.h"

namespace drav {
namespace {

// Runs the goniometer wrappers against the simulated instrument on a virtual clock. The tests set
// flags and simulator state, call a wrapper and then look at the simulator, the standby state or
// the captured status lines. Most start with connect(); those about offline work or opening set
// the flags themselves.
class GcLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        ::unsetenv("TEKO$ADMODEL");
        ::unsetenv("TEKO_ADMODEL");
        // Installed after reset(), which would remove it. TearDown resets the services again, so
        // the handler does not outlive the fixture it refers to.
        cmd_services().status_line = [this](TextIn t) { status_lines.emplace_back(text_trim(t)); };
    }
    void TearDown() override {
        reset();
        ::unsetenv("TEKO$ADMODEL");
        ::unsetenv("TEKO$SERVICE");
    }
    // All of this is global state, so it is restored both before and after each test. Tests that
    // loop over cases repeat just the parts they need.
    static void reset() {
        sim_instrument_reset();
        gc_services_reset();
        gonio_drive_reset();
        standby_reset();
        run_mode_flags_reset();
        system_config_reset();
        panel_state_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
    }
    // Connected in command mode (no question, no wait).
    void connect() {
        // A value of 0 lets the wrappers use the library, and the offline tests set -1. Command
        // mode must be chosen before GC_OPEN, which otherwise asks about the generator or waits 5
        // s.
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().command_mode = 1;
        StatusCode status = 0;
        GC_OPEN(status);
        ASSERT_EQ(status, 0);
    }
    // Reads the angles through the library and keeps the leading entries that fit an AxisVector.
    // The status is dropped, so call it once the instrument is connected.
    static AxisVector present() {
        GcVector p{};
        StatusCode status = 0;
        GC_READ_ANGLES(p, status);
        AxisVector a{};
        std::copy_n(p.begin(), a.size(), a.begin());
        return a;
    }

    // Idle times of an hour pass by advancing this clock, without real waiting. The start is fixed
    // because the working-hours rule depends on the weekday and the hour.
    VirtualClock clock{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};  // a Wednesday
    // Declared after the clock it installs, so it is destroyed before it.
    ScopedClock clock_scope{clock};
    std::vector<std::string> status_lines;
};

// ---- Without connection -------------------------------------------------------------------

TEST_F(GcLayerTest, WithoutConnectionTheWrappersLeaveTheLibraryAlone) {
    // The instrument is given a state that a call reaching it would disturb: shutter open, laser
    // on, an event waiting and manual mode on. The wrappers must report success and leave all of
    // it alone.
    run_mode_flags().no_goniometer = -1;
    SimInstrument& s = sim_instrument();
    s.controller_open = true;
    s.shutter = 1;
    s.laser = true;
    s.box_events.push_back(7);
    s.manual_mode = true;
    StatusCode status = 99;

    struct Case {
        const char* name;
        StatusCode (*call)();
    };
    // The status starts at 9 in these calls, so a result of 0 proves that the wrapper wrote it.
    // The limits case asks for positions of a million, far beyond the travel, and still gets 0
    // because nothing is checked offline.
    const Case cases[] = {
        {"soft reset", [] { StatusCode st = 9; GC_SOFT_RESET(st); return st; }},
        {"shutter", [] { StatusCode st = 9; GC_SHUTTER(0, st); return st; }},
        {"attenuator", [] { StatusCode st = 9; GC_INSERT_ATTENUATOR(st); return st; }},
        {"enable", [] { StatusCode st = 9; GC_ENABLE_DETECTOR(st); return st; }},
        {"disable", [] { StatusCode st = 9; GC_DISABLE_DETECTOR(st); return st; }},
        {"laser", [] { StatusCode st = 9; GC_LASER(0, st); return st; }},
        {"limits", [] {
             StatusCode st = 9;
             GcVector far{};
             far.fill(1.0e6F);
             GC_CHECK_LIMITS(far, 0, st);
             return st;
         }},
        {"drive", [] {
             StatusCode st = 9;
             GcVector to{};
             to[kAxisX] = 50.0F;
             GC_DRIVE_SCAN(to, 1, 0, GcAxisValues{}, 1, 0, st);
             return st;
         }},
        {"queue", [] {
             StatusCode st = 9;
             GC_QUEUE_DRIVE_SCAN(GcVector{}, 1, 0, GcAxisValues{}, 1, 0, st);
             return st;
         }},
        {"queue flush", [] { StatusCode st = 9; GC_QUEUE_FLUSH(st); return st; }},
        {"wait", [] {
             StatusCode st = 9;
             std::int32_t b = 5;
             GC_DRIVE_SCAN_WAIT(0, b, 0, st);
             return st;
         }},
        {"encoders", [] { StatusCode st = 9; GC_ENCODERS(GcAxisValues{}, st); return st; }},
        {"update", [] { StatusCode st = 9; GC_UPDATE(GcVector{}, GcVector{}, st); return st; }},
        {"manual", [] { return GC_MANUAL_MODE(GcManualRatios{}, GcAxisValues{}); }},
        {"home", [] { return GC_HOME_AXIS(3, 2000.0F); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), 0) << c.name;
    // The library was not called: the world is as it was.
    EXPECT_EQ(s.shutter, 1) << "shutter or attenuator";
    EXPECT_TRUE(s.laser);
    EXPECT_TRUE(s.manual_mode);
    EXPECT_EQ(s.drives, 0);
    EXPECT_FALSE(s.drive_queued);
    EXPECT_TRUE(s.call_log.empty());
    EXPECT_FALSE(standby_state().armed);  // the shutter neither arms nor stops

    // The outputs start with values other than 0 to show that the status queries overwrite them
    // even offline.
    std::int32_t state = 7;
    float second = 1.0F;
    GC_SHUTTER_STATUS(state, second);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(second, 0.0F);
    state = 7;
    GC_LASER_STATUS(state, second);
    EXPECT_EQ(state, 0);
    state = 7;
    GC_ATTENUATOR_STATUS(state);
    EXPECT_EQ(state, 0);
    // Offline the poll gives -1, and the event put in above must still be in the queue.
    GC_POLL(state);
    EXPECT_EQ(state, -1);
    EXPECT_EQ(s.box_events.size(), 1U);
    EXPECT_EQ(GC_IS_OPEN(), 0);
    GC_FLUSH();
    EXPECT_EQ(s.flushes, 0);
    // The limits in use read as 0 offline, while the full travel further down still comes from the
    // instrument's settings.
    GcVector low{};
    GcVector high{};
    GC_GET_LIMITS(low, high);
    EXPECT_EQ(high[kAxisX], 0.0F);

    // Offline the generator setting keeps the shadow values only.
    GC_SET_GENERATOR(30.0F, 10.0F, status);
    // The status still holds its starting 99, so this call does not touch it offline. The target
    // in the simulator likewise stays at 40 kV.
    EXPECT_EQ(status, 99);
    EXPECT_EQ(system_config().current_kv, 30.0F);
    EXPECT_EQ(system_config().current_ma, 10.0F);
    EXPECT_EQ(s.kv_target, 40.0F);

    // Always: the distance, the travel, the speeds.
    float distance = 0.0F;
    GC_GET_DISTANCE(distance, status);
    EXPECT_EQ(distance, 12.0F);
    EXPECT_EQ(status, 0);
    GC_GET_FULL_LIMITS(low, high);
    EXPECT_EQ(high[kAxisX], 100.0F);
    GcAxisValues speeds{};
    GC_GET_MAX_SPEEDS(speeds);
    EXPECT_EQ(speeds[kAxisX], 600.0F);
    GcVector angles{};
    GC_GET_ANGLES(angles);
    EXPECT_EQ(angles[kAxisX], 10.0F);
}

// With a connection, a motorized stage is reported only when the service name is set. Offline the
// answer is 1 here, with the service name still set.
TEST_F(GcLayerTest, StageMotorizedNeedsTheServiceName) {
    sim_instrument().settings.distance_motorized = true;
    run_mode_flags().no_goniometer = 0;
    EXPECT_EQ(GC_STAGE_MOTORIZED(), 0);
    ::setenv("TEKO$SERVICE", "yes", 1);
    EXPECT_EQ(GC_STAGE_MOTORIZED(), gc_stage_is_motorized());
    run_mode_flags().no_goniometer = -1;
    EXPECT_EQ(GC_STAGE_MOTORIZED(), 1);
}

TEST_F(GcLayerTest, FixedAxesReachTheLibraryAndEveryRead) {
    // The fixed positions are given before any connection and must still show up in the angles
    // read back.
    GC_SET_FIXED_AXES({1.5F, 2.5F, 3.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F});
    EXPECT_EQ(sim_instrument().fixed_axes[0], 1.5F);
    EXPECT_EQ(sim_instrument().fixed_axes[1], 2.5F);
    GcVector angles{};
    GC_GET_ANGLES(angles);
    EXPECT_EQ(angles[0], 1.5F);
    EXPECT_EQ(angles[1], 2.5F);
}

TEST_F(GcLayerTest, ThetaPair) {
    EXPECT_FALSE(GC_THETA_PAIR_MODE());
    float two_theta = 0.0F;
    float omega = 0.0F;
    // The two angles add up to 370, and 2-theta comes out as 10, one full turn less. Omega is the
    // first angle unchanged.
    GC_FROM_THETA_PAIR(200.0F, 170.0F, two_theta, omega);
    EXPECT_FLOAT_EQ(two_theta, 10.0F);
    EXPECT_EQ(omega, 200.0F);
}

// ---- Shutter and the standby timer ------------------------------------------------------------

TEST_F(GcLayerTest, ShutterStatesArmOrStopTheTimer) {
    connect();
    // Values the armed timer must take over from the configuration, checked below for state 0.
    system_config().standby_kv = 25.0F;
    system_config().standby_ma = 6.0F;
    struct Case {
        std::int32_t state;
        bool generator_readable;
        bool armed_before;
        bool armed_after;
    };
    // States 0 and -9999 arm the timer, but only if the generator can be read. The states 1, 9999
    // and 32768 stop a timer that was running.
    const Case cases[] = {
        {0, true, false, true},    {0, false, false, false}, {-9999, true, true, true},
        {-9999, true, false, false}, {1, true, true, false},  {9999, true, true, false},
        {32768, true, true, false},
    };
    for (const Case& c : cases) {
        standby_reset();
        if (c.armed_before) STANDBY_START(0.0F, 0.0F);
        // A dropped controller makes the generator unreadable during the shutter call. It is
        // restored straight afterwards so that the next case starts with a working one.
        sim_instrument().controller_dropped = !c.generator_readable;
        StatusCode status = 5;
        GC_SHUTTER(c.state, status);
        sim_instrument().controller_dropped = false;
        EXPECT_EQ(standby_state().armed, c.armed_after) << c.state;
        if (c.state == 0 && c.generator_readable) {
            EXPECT_EQ(standby_state().kv, 25.0F);
            EXPECT_EQ(standby_state().ma, 6.0F);
        }
        // With the controller dropped the status is left open, and the test looks at the timer
        // alone.
        if (c.generator_readable) {
            EXPECT_EQ(status, 0) << c.state;
        }
    }
}

// Arming through a reset keeps the standby values already in the state, here 18 kV, where the
// shutter call takes them from the configuration. The first reset closes the shutter, so the
// second one finds it closed and arms nothing.
TEST_F(GcLayerTest, ResetWithTheShutterOpenArmsWithTheKeptValues) {
    connect();
    standby_state().kv = 18.0F;
    sim_instrument().shutter = 1;
    StatusCode status = 0;
    GC_RESET(status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(standby_state().armed);
    EXPECT_EQ(standby_state().kv, 18.0F);
    standby_reset();
    GC_RESET(status);  // the shutter was closed
    EXPECT_FALSE(standby_state().armed);
}

TEST_F(GcLayerTest, DriveWithTheStandbyBitStopsTheTimer) {
    connect();
    // Mode 16 is the bit that stops the timer, and mode 0 leaves it armed.
    for (std::int32_t mode : {0, 16}) {
        STANDBY_START(0.0F, 0.0F);
        StatusCode status = 0;
        GcVector to{};
        // The target is the present position, so the effect on the timer does not depend on a real
        // move.
        std::copy_n(present().begin(), 8, to.begin());
        GC_DRIVE_SCAN(to, 1, 0, GcAxisValues{}, 1, mode, status);
        EXPECT_EQ(standby_state().armed, mode == 0);
    }
}

TEST_F(GcLayerTest, DueTimes) {
    struct Case {
        CivilTime now;
        std::int32_t idle;
        bool exclude;
        CivilTime due;
    };
    // The idle time is added first and the result is then tested against the working hours. On
    // Wednesday 15:00 plus 30 minutes gives 15:30, which is moved to 17:00 plus 30 minutes, 17:30.
    // On Friday 16:30 gives exactly 17:00, which is outside and stays, while one second earlier is
    // still inside. 7:30 gives 8:00, which is inside already. Saturday is not moved.
    const Case cases[] = {
        {{2026, 12, 16, 15, 0, 0, 0}, 1800, true, {2026, 12, 16, 17, 30, 0, 0}},   // Wednesday
        {{2026, 12, 16, 15, 0, 0, 0}, 1800, false, {2026, 12, 16, 15, 30, 0, 0}},
        {{2026, 12, 19, 15, 0, 0, 0}, 1800, true, {2026, 12, 19, 15, 30, 0, 0}},   // Saturday
        {{2026, 12, 18, 16, 29, 59, 0}, 1800, true, {2026, 12, 18, 17, 30, 0, 0}}, // Friday
        {{2026, 12, 18, 16, 30, 0, 0}, 1800, true, {2026, 12, 18, 17, 0, 0, 0}},
        {{2026, 12, 18, 7, 0, 0, 0}, 1800, true, {2026, 12, 18, 7, 30, 0, 0}},
        {{2026, 12, 18, 7, 30, 0, 0}, 1800, true, {2026, 12, 18, 17, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        // The due times are in seconds, while the clock functions give microseconds.
        const std::int64_t now = epoch_us_from_utc(c.now) / 1000000;
        EXPECT_EQ(standby_due_time(now, c.idle, c.exclude), epoch_us_from_utc(c.due) / 1000000)
            << c.now.day << " " << c.now.hour << ":" << c.now.minute << ":" << c.now.second;
    }
}

TEST_F(GcLayerTest, DueTimesFollowTheLocalZone) {
    // 14:00 UTC is 16:00 two hours east: moved to 17:00 local (15:00 UTC) + idle.
    clock.set_local_offset_s(7200);
    // 13:30 plus 30 minutes is 14:00 UTC. Counting the working hours in UTC would give 17:30 UTC,
    // so the expected 15:30 shows that the local zone is used.
    const std::int64_t now = epoch_us_from_utc({2026, 12, 16, 13, 30, 0, 0}) / 1000000;
    EXPECT_EQ(standby_due_time(now, 1800, true),
              epoch_us_from_utc({2026, 12, 16, 15, 30, 0, 0}) / 1000000);
}

// An idle time of 0 or less is ignored and 600 stays, but the working-hours flag of the same call
// is still taken and the status is 0.
TEST_F(GcLayerTest, ConfigureKeepsAPositiveIdleTimeOnly) {
    EXPECT_EQ(STANDBY_CONFIGURE(600, 0), 0);
    EXPECT_EQ(standby_state().idle_seconds, 600);
    EXPECT_EQ(STANDBY_CONFIGURE(0, 1), 0);
    EXPECT_EQ(standby_state().idle_seconds, 600);
    EXPECT_EQ(standby_state().exclude_working_hours, 1);
    EXPECT_EQ(STANDBY_CONFIGURE(-5, 0), 0);
    EXPECT_EQ(standby_state().idle_seconds, 600);
    EXPECT_EQ(standby_state().exclude_working_hours, 0);
}

TEST_F(GcLayerTest, TheTimerFiresAtItsDueTimeAndTheGeneratorRamps) {
    connect();
    STANDBY_CONFIGURE(1800, 0);
    system_config().standby_kv = 20.0F;
    system_config().standby_ma = 5.0F;
    StatusCode status = 0;
    GC_SHUTTER(0, status);
    // 1790 s is still short of the 1800 s set above. The further 10 s reach the due time exactly,
    // which already counts as due.
    clock.advance_us(1790LL * 1000000);
    EXPECT_FALSE(standby_check());
    EXPECT_EQ(sim_instrument().kv_target, 40.0F);
    clock.advance_us(10LL * 1000000);
    EXPECT_TRUE(standby_check());
    EXPECT_FALSE(standby_state().armed);
    // The target changes at once, while the actual values need time to follow. That is why the
    // generator is read only after another 30 s.
    EXPECT_EQ(sim_instrument().kv_target, 20.0F);
    EXPECT_EQ(system_config().current_kv, 20.0F);
    ASSERT_FALSE(status_lines.empty());
    EXPECT_EQ(status_lines.back(), "Generator is idle. Placed into standby mode: 20 kv 5 ma");
    EXPECT_FALSE(standby_check());  // once
    clock.advance_us(30LL * 1000000);
    float kv = 0.0F;
    float ma = 0.0F;
    GC_GET_GENERATOR(kv, ma, status);
    EXPECT_EQ(kv, 20.0F);
    EXPECT_EQ(ma, 5.0F);

    // The acknowledgement, between commands, once.
    run_mode_flags().command_mode = 0;
    ScriptedDialogHost dialogs;
    ScopedDialogHost scope(dialogs);
    dialogs.expect_message_box(MessageBoxType::information, kDlgOk,
                               "Generator is idle. Placed into standby mode: 20 kv 5 ma");
    standby_acknowledge();
    // The script holds one box, so the second call must find no message left to show.
    standby_acknowledge();
    EXPECT_EQ(dialogs.remaining(), 0U);
    EXPECT_EQ(dialogs.message_boxes.size(), 1U);
}

// 20.9 kV and 5.7 mA appear as 20 and 5. The question asked on opening rounds instead, so the two
// texts must not share one way of formatting.
TEST_F(GcLayerTest, StandbyValuesAreTruncatedInTheMessage) {
    connect();
    STANDBY_CONFIGURE(60, 0);
    STANDBY_START(20.9F, 5.7F);
    clock.advance_us(61LL * 1000000);
    EXPECT_TRUE(standby_check());
    EXPECT_EQ(standby_state().pending_message,
              "Generator is idle. Placed into standby mode: 20 kv 5 ma");
}

TEST_F(GcLayerTest, AShutterOpenedWithinTheIdleTimeLeavesTheGeneratorAlone) {
    connect();
    STANDBY_CONFIGURE(1800, 0);
    StatusCode status = 0;
    GC_SHUTTER(0, status);
    // The shutter opens after 600 of the 1800 s. By the check 4200 s have passed since it closed,
    // so a timer that had not been stopped would have fired.
    clock.advance_us(600LL * 1000000);
    GC_SHUTTER(1, status);
    clock.advance_us(3600LL * 1000000);
    EXPECT_FALSE(standby_check());
    EXPECT_EQ(sim_instrument().kv_target, 40.0F);
    EXPECT_TRUE(standby_state().pending_message.empty());
}

TEST_F(GcLayerTest, StopThenStartFiresOnceAtTheNewDueTime) {
    connect();
    STANDBY_CONFIGURE(1800, 0);
    STANDBY_START(0.0F, 0.0F);
    clock.advance_us(1000LL * 1000000);
    STANDBY_STOP();
    STANDBY_START(0.0F, 0.0F);  // due 1800 s from now
    // This is 1900 s after the first start, past its due time of 1800 s. The second start was made
    // at 1000 s and is due at 2800 s, which the next step reaches exactly.
    clock.advance_us(900LL * 1000000);  // the first due time has passed
    EXPECT_FALSE(standby_check());
    clock.advance_us(900LL * 1000000);
    EXPECT_TRUE(standby_check());
    clock.advance_us(3600LL * 1000000);
    EXPECT_FALSE(standby_check());
}

TEST_F(GcLayerTest, TheTimerNeverFiresInsideALibraryCall) {
    connect();
    STANDBY_CONFIGURE(10, 0);
    STANDBY_START(0.0F, 0.0F);
    clock.advance_us(20LL * 1000000);
    // A drive's panel callback runs inside the library: the timer waits.
    static bool fired_inside = true;
    // Starts as true so that the test also fails if the callback is never called. The variable is
    // static because the callback captures nothing.
    fired_inside = true;
    sim_instrument().callbacks.positions = [](const std::array<float, 8>&) {
        fired_inside = standby_check();
    };
    // X has to move a little so that the drive reports positions and the callback runs while the
    // library is busy.
    AxisVector to = present();
    to[kAxisX] += 1.0F;
    EXPECT_EQ(GC_DRIVE_AXES(0, to), 0);
    EXPECT_FALSE(fired_inside);
    // The due time passed before the drive, so the first check outside the library fires.
    EXPECT_TRUE(standby_check());
}

// ---- Opening --------------------------------------------------------------------------------------

TEST_F(GcLayerTest, OpenAsksForTheUserSettings) {
    // The question needs a connection and menu mode, so the test sets the flags itself and does
    // not use connect().
    run_mode_flags().no_goniometer = 0;
    run_mode_flags().command_mode = 0;
    SystemConfig& c = system_config();
    c.standby_kv = 20.0F;
    c.standby_ma = 5.0F;
    c.preferred_kv = 40.4F;
    c.preferred_ma = 19.6F;
    c.idle_seconds = 900;
    c.exclude_working_hours = false;
    // The values are rounded for the text, 40.4 to 40 and 19.6 to 20. The target set on yes is the
    // exact 40.4.
    const std::string question = "Set generator to user settings:  40 kv  20 ma";
    struct Case {
        const char* name;
        float kv;
        float ma;
        int answer;  // 0: not asked
        float target_kv;
    };
    // The question comes when the generator stands at 5 kV or more and neither value is above its
    // standby setting. Here that means up to 20 kV and 5 mA, so 21 kV or 6 mA is enough to skip
    // it.
    const Case cases[] = {
        {"below 5 kV", 4.0F, 5.0F, 0, 4.0F},
        {"above standby kV", 21.0F, 5.0F, 0, 21.0F},
        {"above standby mA", 20.0F, 6.0F, 0, 20.0F},
        {"no", 20.0F, 5.0F, kDlgNo, 20.0F},
        {"yes", 20.0F, 5.0F, kDlgYes, 40.4F},
    };
    for (const Case& k : cases) {
        sim_instrument_reset();
        SimInstrument& s = sim_instrument();
        // The actual value and the target are set together, so that no ramp is under way when the
        // connection opens.
        s.kv = s.kv_target = k.kv;
        s.ma = s.ma_target = k.ma;
        // The timer is armed before each opening. Only the answer yes, which raises the generator,
        // may stop it.
        STANDBY_START(0.0F, 0.0F);
        ScriptedDialogHost dialogs;
        ScopedDialogHost scope(dialogs);
        if (k.answer != 0) dialogs.expect_message_box(MessageBoxType::yes_no, k.answer, question);
        const std::int64_t slept = clock.slept_ms();
        StatusCode status = 0;
        GC_OPEN(status);
        EXPECT_EQ(status, 0) << k.name;
        EXPECT_EQ(dialogs.remaining(), 0U) << k.name;
        EXPECT_EQ(dialogs.message_boxes.size(), k.answer != 0 ? 1U : 0U) << k.name;
        EXPECT_EQ(s.kv_target, k.target_kv) << k.name;
        // Without the question: 5 s of wait and a flush.
        EXPECT_EQ(clock.slept_ms() - slept, k.answer == 0 ? 5000 : 0) << k.name;
        EXPECT_EQ(s.flushes, k.answer == 0 ? 1 : 0) << k.name;
        EXPECT_EQ(standby_state().armed, k.answer != kDlgYes) << k.name;
        EXPECT_EQ(standby_state().idle_seconds, 900);
        EXPECT_EQ(standby_state().exclude_working_hours, 0);
        if (k.answer == kDlgYes) {
            EXPECT_EQ(c.current_kv, 40.4F);
        }
        // Closed again so that the next case opens a new connection.
        StatusCode closed = 0;
        gcclose(closed);
    }
}

// The configured 77 s must not reach the timer, which keeps its default of 1800 s, and no
// callbacks may be registered.
TEST_F(GcLayerTest, AFailedOpenConfiguresNothing) {
    run_mode_flags().no_goniometer = 0;
    system_config().idle_seconds = 77;
    sim_instrument().controller_open_fails = true;
    StatusCode status = 0;
    GC_OPEN(status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(standby_state().idle_seconds, 1800);
    EXPECT_EQ(sim_instrument().callbacks.positions, nullptr);
}

TEST_F(GcLayerTest, ADriveReachesThePanelThroughTheCallbacks) {
    connect();
    const GcCallbacks& cb = sim_instrument().callbacks;
    EXPECT_NE(cb.positions, nullptr);
    EXPECT_NE(cb.pole_none, nullptr);
    // These callbacks are called by hand and must return 0.
    EXPECT_EQ(cb.pole_none(), 0);
    EXPECT_EQ(cb.zero(), 0);
    EXPECT_EQ(cb.zero1(3), 0);
    // The panel is not set directly. Its X and Y can change only through the positions the library
    // reports during the drive.
    AxisVector to = present();
    to[kAxisX] = 20.0F;
    to[kAxisY] = 12.5F;
    EXPECT_EQ(GC_DRIVE_AXES(0, to), 0);
    EXPECT_FLOAT_EQ(panel_state().x, 20.0F);
    EXPECT_FLOAT_EQ(panel_state().y, 12.5F);
}

// ---- Model table ------------------------------------------------------------------------------------

TEST_F(GcLayerTest, ModelNamesAreShortAndNeverAPrefixOfALaterOne) {
    // One code for each entry of the model table, in its order. A model added to the table needs
    // its code here as well.
    const std::array<std::int32_t, 13> codes = {2, 2, 3, 3, 0, 0, 1, 1, 4, 5, 5, 6, 4};
    bool position_check = false;
    for (std::size_t i = 0; i < kGonioModels.size(); ++i) {
        EXPECT_EQ(kGonioModels[i].code, codes[i]);
        EXPECT_LE(kGonioModels[i].name.size(), 8U);
        // A name is recognised at the start of a longer text, as "Zx600-special" shows in the next
        // test. An earlier entry that begins a later one would therefore fit the longer name too.
        for (std::size_t j = i + 1; j < kGonioModels.size(); ++j)
            EXPECT_NE(kGonioModels[j].name.substr(0, kGonioModels[i].name.size()),
                      kGonioModels[i].name);
        if (codes[i] >= 4 && kGonioModels[i].name.substr(0, 2) == "ZX") position_check = true;
    }
    EXPECT_TRUE(position_check);
}

TEST_F(GcLayerTest, ModelFromTheLogicalName) {
    struct Case {
        const char* value;  // nullptr: undefined
        std::int32_t code;
    };
    // Without a usable name the model code is 4. Lower case is accepted, and so is text after the
    // name. The names of the table itself are added below.
    std::vector<Case> cases = {
        {nullptr, 4}, {"nothing", 4}, {"lba300", 2}, {"Zx600-special", 6}, {"TV2", 4},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789LBA200", 4},
    };
    for (const GonioModel& m : kGonioModels) cases.push_back({m.name.data(), m.code});
    // The names in the table are views, which need not end in a null character, so they are copied
    // into strings. All copies are made before a pointer is taken, because a growing vector moves
    // its strings.
    std::vector<std::string> keep;
    for (const GonioModel& m : kGonioModels) keep.emplace_back(m.name);
    // The 6 is the number of cases written out above, and it must change with that list.
    for (std::size_t i = 0; i < kGonioModels.size(); ++i) cases[6 + i].value = keep[i].c_str();
    for (const Case& c : cases) {
        if (c.value == nullptr)
            ::unsetenv("TEKO$ADMODEL");
        else
            ::setenv("TEKO$ADMODEL", c.value, 1);
        // The 9 marks what the call leaves alone. The manual values must all become 0 and the
        // first six speeds must be set, while the last two keep their 9.
        gonio_settings().speeds.fill(9.0F);
        gonio_settings().manual.fill(9.0F);
        APP_SET_GONIO_MODEL();
        const std::string shown = c.value ? c.value : "(undefined)";
        EXPECT_EQ(gonio_settings().model_code, c.code) << shown;
        EXPECT_EQ(GC_GONIO_MODEL(), c.code) << shown;
        EXPECT_EQ(gonio_settings().manual, (std::array<float, 4>{}));
        EXPECT_EQ(gonio_settings().speeds,
                  (std::array<float, 8>{0.5F, 0.5F, 0.5F, 0.5F, 120.0F, 120.0F, 9.0F, 9.0F}));
    }
}

// A fresh start drives the sample wheel and the sample stages at speeds a
// user can wait for (the wheel at the drive form's own 60 deg/min, Y as X),
// not the 0.5 deg/min of the other axes or 2 mm/min.
TEST_F(GcLayerTest, TheWheelAndTheStagesStartAtSpeedsAUserCanWaitFor) {
    // Choosing a model does not set the speed of the wheel, so its 60 must come from the defaults
    // restored here.
    gonio_settings() = GonioSettings{};
    APP_SET_GONIO_MODEL();
    EXPECT_EQ(gonio_settings().speeds[7], 60.0F);
    EXPECT_EQ(gonio_settings().speeds[kAxisX], 120.0F);
    EXPECT_EQ(gonio_settings().speeds[kAxisY], 120.0F);
}

// A drive of more than a second says where it goes, how fast and for how
// long: one axis with its rate (the speed asked held to its maximum);
// several with every axis that moves and the time of the longest.
TEST(GonioDriveNotice, EveryAxisThatMovesAndTheLongestTime) {
    // The maxima are 600 per minute, but 300 for the first axis, so the cases can tell which
    // maximum was used.
    GcAxisValues maxima{};
    maxima.fill(600.0F);
    maxima[0] = 300.0F;
    struct Move {
        std::size_t axis;
        float to;
        float speed;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        const char* notice;
    };
    // The time is the distance divided by the speed: 10 mm at 120 mm/min takes 5 s, and 1 mm takes
    // half a second and gives no notice. A speed of 5000 is held to 600, so 100 mm takes 10 s.
    // With X at 30 s and the wheel at 90 s the notice gives 90 s.
    const Case cases[] = {
        {"Y 10 mm at 120 mm/min", {{5, 10.0F, 120.0F}},
         "Driving Y to 10.000 mm at 120 mm/min: about 5 s (ESC stops)"},
        {"within a second", {{5, 1.0F, 120.0F}}, ""},
        {"a speed above the maximum", {{4, 100.0F, 5000.0F}},
         "Driving X to 100.000 mm at 600 mm/min: about 10 s (ESC stops)"},
        {"no speed asked: the maximum", {{0, 100.0F, 0.0F}},
         "Driving 2-Theta to 100.000 deg at 300 deg/min: about 20 s (ESC stops)"},
        {"2-theta at 0.5 deg/min", {{0, 5.0F, 0.5F}},
         "Driving 2-Theta to 5.000 deg at 0.5 deg/min: about 600 s (ESC stops)"},
        {"X and the wheel: both named, the wheel's time", {{4, 30.0F, 60.0F}, {7, 90.0F, 60.0F}},
         "Driving X to 30.000 mm, Aux to 90.000 deg: about 90 s (ESC stops)"},
        {"X, Y and the wheel, X longest", {{4, 100.0F, 60.0F}, {5, 1.0F, 120.0F}, {7, 5.0F, 60.0F}},
         "Driving X to 100.000 mm, Y to 1.000 mm, Aux to 5.000 deg: about 100 s (ESC stops)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All axes start and end at 0 unless a case moves them, so the others must not appear in
        // the notice.
        GcVector from{}, to{};
        GcAxisValues speeds{};
        speeds.fill(120.0F);
        for (const Move& m : c.moves) {
            to[m.axis] = m.to;
            speeds[m.axis] = m.speed;
        }
        EXPECT_EQ(gonio_drive_notice(from, to, speeds, maxima), c.notice);
    }
}

// A move of the Y stage on the simulator's defaults takes seconds of the
// instrument's time, not minutes, and the status line says so while it runs.
TEST_F(GcLayerTest, AYMoveOnTheDefaultsTakesSecondsAndSaysWhereItGoes) {
    connect();
    // Starts from fresh settings, so the speeds are the ones a user gets without changing
    // anything.
    gonio_settings() = GonioSettings{};
    APP_SET_GONIO_MODEL();
    AxisVector to = present();
    to[kAxisY] += 10.0F;
    const double before = sim_instrument().world_s;
    EXPECT_EQ(GC_DRIVE_AXES(1, to), 0);
    // 10 mm at 120 mm/min takes 5 s of instrument time, which leaves a margin below the limit of
    // 10 s.
    EXPECT_LT(sim_instrument().world_s - before, 10.0);
    EXPECT_FLOAT_EQ(present()[kAxisY], to[kAxisY]);
    EXPECT_NE(std::find_if(status_lines.begin(), status_lines.end(),
                           [](const std::string& l) {
                               // The line is compared in two parts, so the target position between
                               // them is left open.
                               return l.rfind("Driving Y to ", 0) == 0 &&
                                      l.find("at 120 mm/min: about 5 s (ESC stops)") !=
                                          std::string::npos;
                           }),
              status_lines.end());
}

// ---- Probe ----------------------------------------------------------------------------------------------

TEST_F(GcLayerTest, ProbeDropsTheAxesThatDoNotMove) {
    struct Case {
        const char* name;
        std::int32_t world_axes;
        float y;
        std::int32_t controller_type;
        std::int32_t mask;
        std::int32_t drives;
    };
    // The mask has one bit for each axis, 16 for X and 32 for Y. From the declared 51, losing Y
    // leaves 19 and losing both leaves 3. At 50, its upper end of travel, Y still counts as
    // movable, but at 60 it is dropped. A type 2 controller is not probed, so its mask stays 51
    // without a drive.
    const Case cases[] = {
        {"X and Y move", 179, 10.0F, 1, 51, 2},
        {"Y at 60", 179, 60.0F, 1, 19, 2},
        {"no Y", 179 - 32, 10.0F, 1, 19, 3},
        {"no X and Y", 179 - 48, 10.0F, 1, 3, 3},
        {"Y at its upper travel", 179, 50.0F, 1, 51, 2},
        {"type 2", 179 - 48, 10.0F, 2, 51, 0},
    };
    for (const Case& c : cases) {
        SimSettings st;
        st.axes = c.world_axes;
        st.controller_type = c.controller_type;
        // The travel is widened only where Y starts beyond 50, so that a start at 60 is a position
        // the simulated stage can hold.
        st.travel_high[kAxisY] = c.y > 50.0F ? 100.0F : 50.0F;
        st.positions[kAxisY] = c.y;
        st.positions[kAxisX] = 30.0F;
        sim_instrument_configure(st);
        connect();
        // The full mask is declared whatever the simulated instrument has, so the missing axes
        // must be found by the probe.
        GC_SET_AXES(51, 3);
        StatusCode status = 5;
        APP_PROBE_AXES(status);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(GC_GET_AXES(), c.mask) << c.name;
        EXPECT_EQ(sim_instrument().drives, c.drives) << c.name;
        const AxisVector now = present();
        // The probe moves the stages, so they have to be back at their start positions afterwards.
        EXPECT_FLOAT_EQ(now[kAxisX], 30.0F) << c.name;
        EXPECT_FLOAT_EQ(now[kAxisY], c.y) << c.name;
    }
}

// The axes declared at start-up and by the probe keep the Z and Aux axes
// of the instrument (the sample wheel): a world without them gets none.
TEST_F(GcLayerTest, DeclaredAxesKeepTheInstalledWheel) {
    struct Case {
        const char* name;
        std::int32_t world_axes;
        float y;
        std::int32_t declared;  // at start-up
        std::int32_t probed;
    };
    // The start-up call declares 51, and the installed Z (64) or Aux (128) is added to it: 51 + 64
    // = 115 and 51 + 128 = 179. The probe then takes away just Y: 179 - 32 = 147.
    const Case cases[] = {
        {"with the wheel", 179, 10.0F, 179, 179},
        {"with the wheel, Y at 60", 179, 60.0F, 179, 147},
        {"with Z", 51 + 64, 10.0F, 115, 115},
        {"without Z and Aux", 51, 60.0F, 51, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimSettings st;
        st.axes = c.world_axes;
        st.travel_high[kAxisY] = c.y > 50.0F ? 100.0F : 50.0F;
        st.positions[kAxisY] = c.y;
        st.positions[kAxisX] = 30.0F;
        sim_instrument_configure(st);
        // Declared before the connection is opened, as at start-up, so the axes must be known
        // without reading the controller.
        gc_declare_axes(51);
        EXPECT_EQ(GC_GET_AXES(), c.declared);
        connect();
        StatusCode status = 5;
        APP_PROBE_AXES(status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(GC_GET_AXES(), c.probed);
    }
}

TEST_F(GcLayerTest, ProbeEndsWithAFailedRead) {
    run_mode_flags().no_goniometer = 0;  // never opened
    StatusCode status = 0;
    APP_PROBE_AXES(status);
    // A library error carries the facility in the upper part and the error number in the lower 16
    // bits. The probe passes it on and starts no drive.
    EXPECT_EQ(status, kFacSimController * 65536 + kGcNotOpen);
    EXPECT_EQ(sim_instrument().drives, 0);
}

// ---- Drives --------------------------------------------------------------------------------------------

TEST_F(GcLayerTest, FineMovesComeFirstOnTheFineModels) {
    struct Case {
        std::int32_t model;
        float step;
        std::int32_t drives;
    };
    // Two drives mean that X made its tiny move alone before the whole drive. Models 4, 5 and 6 do
    // this for a step of 0.001, and model 3 does not. Steps of 0.0002, 0.0015 and 0.5 go with the
    // whole drive.
    const Case cases[] = {
        {5, 0.001F, 2}, {5, 0.0002F, 1}, {5, 0.0015F, 1}, {4, 0.001F, 2},
        {6, 0.001F, 2}, {3, 0.001F, 1},  {5, 0.5F, 1},
    };
    // X stands at 0, where the steps are exact.
    SimSettings st;
    st.positions[kAxisX] = 0.0F;
    for (const Case& c : cases) {
        sim_instrument_configure(st);
        connect();
        GC_SET_GONIO_MODEL(c.model);
        AxisVector to = present();
        to[kAxisX] += c.step;
        // Y moves as well, so the last drive can be recognised as the whole one by its Y target.
        to[kAxisY] += 3.0F;
        ASSERT_EQ(GC_DRIVE_AXES(0, to), 0);
        EXPECT_EQ(sim_instrument().drives, c.drives) << c.model << " " << c.step;
        EXPECT_FLOAT_EQ(sim_instrument().last_drive[kAxisY], to[kAxisY]);
    }
    // Two tiny moves: each axis alone, in order, then the whole drive.
    sim_instrument_configure(st);
    connect();
    GC_SET_GONIO_MODEL(5);
    AxisVector to = present();
    to[kAxisX] += 0.001F;
    to[kAxisAux] += 0.001F;
    ASSERT_EQ(GC_DRIVE_AXES(0, to), 0);
    // X alone, Aux alone and then the whole drive make three.
    EXPECT_EQ(sim_instrument().drives, 3);
}

TEST_F(GcLayerTest, DrivesUseTheSpeedsAndStopAtAFailure) {
    connect();
    gonio_settings().speeds[kAxisX] = 60.0F;  // mm per minute
    AxisVector to = present();
    to[kAxisX] += 10.0F;
    const std::int64_t start = clock_steady_us();
    ASSERT_EQ(GC_DRIVE_AXES(0, to), 0);
    // 10 mm at 60 mm per minute must take 10 s. The clock counts microseconds, hence the division
    // by 1e6.
    EXPECT_NEAR(static_cast<double>(clock_steady_us() - start) / 1e6, 10.0, 0.2);
    to[kAxisX] = 1000.0F;  // beyond the travel
    // The travel error of the library must come back unchanged.
    EXPECT_EQ(GC_DRIVE_AXES(0, to), kFacSimController * 65536 + kGcTravel);
}

// ---- GONIOMETER /DRIVE -------------------------------------------------------------------------------------

class GonioDriveTest : public GcLayerTest {
protected:
    void SetUp() override {
        GcLayerTest::SetUp();
        // Stands in for the parameter form. It notes the fields, texts and ranges that the command
        // shows, then types the prepared answers. The base SetUp has to run first because it
        // removes this hook.
        param_dialog_hook() = [this](ParamDialogCall& call) {
            shown_n = call.n;
            for (std::int32_t i = 0; i < call.n; ++i) {
                shown.emplace_back(text_trim(call.values[static_cast<std::size_t>(i)].view()));
                minima.push_back(call.minima[static_cast<std::size_t>(i)]);
                maxima.push_back(call.maxima[static_cast<std::size_t>(i)]);
            }
            // Fields without an answer keep the position shown. Text and number are set together,
            // since a typed value has both.
            for (std::size_t i = 0; i < answers.size() && i < call.values.size(); ++i) {
                call.values[i].set(answers[i]);
                call.numbers[i] = std::strtof(answers[i].c_str(), nullptr);
            }
            // The command goes on after -2, whereas the test of the cancelled form returns -1.
            return -2;
        };
        // Recording counts as switched on, so a command that writes no line decided so itself.
        cmd_services().script_is_on = [] { return true; };
        cmd_services().script_write = [this](TextIn t) {
            script.emplace_back(text_trim(t));
            return 0;
        };
    }
    std::int32_t shown_n = 0;
    std::vector<std::string> shown;
    std::vector<float> minima;
    std::vector<float> maxima;
    std::vector<std::string> answers;
    std::vector<std::string> script;
};

TEST_F(GonioDriveTest, FieldsByMaskAndTextsByModel) {
    struct Case {
        std::int32_t mask;
        std::int32_t model;
        std::int32_t n;
        std::vector<std::string> texts;
    };
    // Mask 19 gives X alone, 51 adds Y, and 179 adds Aux. Mask 64 shows all three fields. X and Y
    // have three decimals on model 4 but two on models 5 and 2, while Aux keeps three on both
    // models that show it.
    const std::vector<Case> cases = {
        {19, 4, 1, {"30.000"}},
        {51, 4, 2, {"30.000", "12.500"}},
        {51, 5, 2, {"30.00", "12.50"}},
        {179, 2, 3, {"30.00", "12.50", "45.250"}},
        {64, 4, 3, {"30.000", "12.500", "45.250"}},
    };
    for (const Case& c : cases) {
        SimSettings st;
        st.positions[kAxisX] = 30.0F;
        st.positions[kAxisY] = 12.5F;
        st.positions[kAxisAux] = 45.25F;
        sim_instrument_configure(st);
        // Forgets the values kept from the case before, so the form must show the positions set
        // just above.
        gonio_drive_reset();
        // The hook appends to these lists, so they are emptied before each form.
        shown.clear();
        minima.clear();
        maxima.clear();
        connect();
        GC_SET_AXES(c.mask, 3);
        GC_SET_GONIO_MODEL(c.model);
        EXPECT_EQ(GONIOMETER_DRIVE(0), 0);
        EXPECT_EQ(shown_n, c.n) << c.mask;
        EXPECT_EQ(shown, c.texts) << c.mask << " " << c.model;
        const std::vector<float> low = {0.0F, 0.0F, -180.0F};
        const std::vector<float> high = {100.0F, 50.0F, 180.0F};
        // Runs over the fields actually shown, so a form with one field compares the X range
        // alone.
        for (std::size_t i = 0; i < minima.size(); ++i) {
            EXPECT_EQ(minima[i], low[i]);
            EXPECT_EQ(maxima[i], high[i]);
        }
    }
}

TEST_F(GonioDriveTest, DrivesToTheTypedPositionsAndRecords) {
    connect();
    GC_SET_AXES(179, 3);
    answers = {"40.0", "20.0", "90.0"};
    EXPECT_EQ(GONIOMETER_DRIVE(0), 0);
    const AxisVector now = present();
    EXPECT_FLOAT_EQ(now[kAxisX], 40.0F);
    EXPECT_FLOAT_EQ(now[kAxisY], 20.0F);
    EXPECT_FLOAT_EQ(now[kAxisAux], 90.0F);
    // The numbers are recorded as they were typed, with one decimal, and not in the format of the
    // form.
    EXPECT_EQ(script, (std::vector<std::string>{"GONIOMETER /DRIVE 40.0 20.0 90.0"}));
    // The drive's own line, then (a drive of more than a second) where it
    // goes and for how long, then the end.
    ASSERT_GE(status_lines.size(), 3U);
    const auto driving = std::find(status_lines.begin(), status_lines.end(),
                                   "Driving -- Press any key to stop...");
    ASSERT_NE(driving, status_lines.end());
    // The search starts at the driving line, which also proves the order. The end message must be
    // the last but one, followed by the blank line that clears it.
    EXPECT_EQ(std::find(driving, status_lines.end(), "Drive completed..."),
              status_lines.end() - 2);
    EXPECT_EQ(status_lines.back(), "");
}

TEST_F(GonioDriveTest, AKeyStopsTheDriveAndNothingIsRecorded) {
    connect();
    GC_SET_AXES(51, 3);
    // Every key query reports a key, so the drive is stopped soon after it starts and X cannot
    // reach 90.
    sim_instrument().callbacks.inkey = [] { return static_cast<std::int32_t>(13); };
    answers = {"90.0", "10.0"};
    EXPECT_EQ(GONIOMETER_DRIVE(0), kFacSimController * 65536 + kGcKey);
    EXPECT_LT(present()[kAxisX], 90.0F);
    EXPECT_TRUE(script.empty());
    EXPECT_FALSE(sim_instrument().wait_anykey);  // switched off again
}

TEST_F(GonioDriveTest, ACancelledFormDrivesNothing) {
    connect();
    // Replaces the hook from SetUp, and -1 must end the command before any drive.
    param_dialog_hook() = [](ParamDialogCall&) { return -1; };
    EXPECT_EQ(GONIOMETER_DRIVE(0), kParamCancelled);
    EXPECT_EQ(sim_instrument().drives, 0);
}

TEST_F(GonioDriveTest, RecordSevenLayouts) {
    testing::TempDir dir;
    const std::string file = dir.path() + "/cfg._sc";
    struct Case {
        std::vector<std::string> written;
        std::vector<std::string> read;
    };
    // A record may hold one, two or three values, and those missing at the end are read as "0.0".
    const std::vector<Case> cases = {
        {{"1.5", "2.5", "3.5"}, {"1.5", "2.5", "3.5"}},
        {{"1.5", "2.5"}, {"1.5", "2.5", "0.0"}},
        {{"1.5"}, {"1.5", "0.0", "0.0"}},
    };
    for (const Case& c : cases) {
        StatusCode status = 0;
        CFG_OPEN(file, "", "NEW", status);
        ASSERT_EQ(status, 0);
        std::vector<FixedText<80>> texts;
        for (const std::string& t : c.written) texts.emplace_back(t);
        CFG_WRITE_RECORD(static_cast<std::int32_t>(texts.size()),
                         std::span<const FixedText<80>>(texts), status);
        CFG_CLOSE(status);
        gonio_drive_reset();
        // Put in after the reset so that the third value is not 0 by chance. A short record must
        // overwrite it.
        gonio_drive_params().values[2].set("9.9");
        CFG_OPEN(file, "", "OLD", status);
        EXPECT_EQ(GONIOMETER_DRIVE_LOAD_DEFAULTS(), 0);
        CFG_CLOSE(status);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(text_trim(gonio_drive_params().values[i].view()), c.read[i]);
            // The numbers kept beside the texts must follow from them, also for the values that
            // were filled in.
            EXPECT_FLOAT_EQ(gonio_drive_params().numbers[i], std::strtof(c.read[i].c_str(), nullptr));
        }
    }
    // Saved and read back.
    StatusCode status = 0;
    CFG_OPEN(file, "", "NEW", status);
    gonio_drive_params().values[0].set("7.25");
    EXPECT_EQ(GONIOMETER_DRIVE_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(status);
    // The reset removes the 7.25 from memory, so the value checked at the end must come from the
    // file.
    gonio_drive_reset();
    CFG_OPEN(file, "", "OLD", status);
    EXPECT_EQ(GONIOMETER_DRIVE_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(status);
    EXPECT_EQ(text_trim(gonio_drive_params().values[0].view()), "7.25");
}

}  // namespace
}  // namespace drav
