// The simulated world in virtual time: drives and their waits, limits,
// missing and manual axes, homing, the manual box, the shutter word, the
// generator's ramps and power limit, the temperature stage, the faults and
// the status texts of the three libraries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "os/clock.h"
#include "sim/det_lib.h"
#include "sim/gc_lib.h"
#include "sim/sim_instrument.h"
#include "sim/tc_lib.h"
#include "support/test_env.h"

namespace drav {
namespace {

// Checks the simulated controller, detector and temperature libraries against worked timings,
// positions and status codes. The SimWorld fixture runs on a virtual clock, configures a fresh
// world and opens its controller. A test then calls the library routines, moves the clock itself
// or lets a drive's wait do so, and compares the reported angles with the true positions in
// sim_instrument(). Many tests call start() again for each table row, which also clears g_seen,
// the counters that the callbacks share with the tests. Expected statuses are built as facility
// times 65536 plus code.
StatusCode gc(int code) { return kFacSimController * 65536 + code; }
StatusCode world_det(int code) { return kFacSimDetector * 65536 + code; }
StatusCode tc(int code) { return kFacSimTemperature * 65536 + code; }

// What the callbacks saw.
struct Seen {
    int panels = 0;
    int interrupt_checks = 0;
    int interrupt_at = -1;  // check number that reports the break
    int key_checks = 0;
    int key_at = -1;
    std::vector<std::int32_t> shutters;
};
// The callbacks are free functions without a context argument, so they reach their counters
// through this global. start() replaces it, and the counts begin at zero for each world.
Seen g_seen;

void cb_positions(const std::array<float, 8>&) { ++g_seen.panels; }
// The count goes up before the comparison, so checks are numbered from 1 and the break is reported
// on exactly one of them. The default -1 matches no check.
std::int32_t cb_interrupt() { return ++g_seen.interrupt_checks == g_seen.interrupt_at ? 1 : 0; }
// Numbered like the interrupt checks: check key_at returns key code 13, the others return -1 for
// no key.
std::int32_t cb_inkey() { return ++g_seen.key_checks == g_seen.key_at ? 13 : -1; }
void cb_shutter(std::int32_t state) { g_seen.shutters.push_back(state); }

// With default settings X and Y stand at 10 mm, the distance at 12 mm and the temperature at 22
// degrees. The expected times and positions in the case tables are worked from these values, so a
// change of the defaults means working them out again.
class SimWorld : public ::testing::Test {
protected:
    void SetUp() override { start(SimSettings{}); }
    void TearDown() override { sim_instrument_reset(); }

    // A world of these settings, its controller open, the callbacks in.
    void start(const SimSettings& settings) {
        // Configuring comes first, so that the callbacks and the open that follow act on the new
        // world. The virtual clock is not set back, which is why the tests measure times as
        // differences.
        sim_instrument_configure(settings);
        g_seen = Seen{};
        GcCallbacks cb;
        cb.positions = cb_positions;
        cb.check_interrupt = cb_interrupt;
        cb.inkey = cb_inkey;
        cb.shutter = cb_shutter;
        EXPECT_EQ(gc_callbacks(cb), 0);
        // Starts at 1 so that a gcopen that leaves the status unwritten fails the check. The
        // ASSERT leaves only start() itself: a test that calls it in a loop goes on, while a fatal
        // failure during SetUp keeps the test body from running.
        StatusCode status = 1;
        gcopen(status);
        ASSERT_EQ(status, 0);
    }
    double now_s() { return static_cast<double>(clock.steady_us()) * 1.0e-6; }
    // Gives the reported angles, which include any encoder offset. The status of the read is
    // dropped, so a test that cares about a failed read has to call gcreada itself.
    GcVector angles() {
        GcVector v{};
        StatusCode status = 0;
        gcreada(v, status);
        return v;
    }
    // Drive to target (speeds per minute) and wait; the status of the first
    // call that failed.
    StatusCode drive(const GcVector& target, const GcAxisValues& speeds) {
        StatusCode status = 0;
        gcdrsc(target, 1, 0, speeds, 1, 0, status);
        if (status != 0) return status;
        // A value the wait has to overwrite: even a drive that ends in a break or a stall must
        // report 0, meaning no box event.
        std::int32_t box = -5;
        gcdrscwait(0, box, 0, status);
        EXPECT_EQ(box, 0);
        return status;
    }
    static GcAxisValues speeds(float all) {
        GcAxisValues v{};
        v.fill(all);
        return v;
    }

    // In microseconds, so time starts at 1 s. The clock must be declared before scope, which
    // refers to it: members are destroyed in reverse order, and scope has to go first.
    VirtualClock clock{1000000};
    ScopedClock scope{clock};
};

// ---- Drives ----------------------------------------------------------------------------

TEST_F(SimWorld, DriveTakesItsTimeAndShowsThePanel) {
    struct Case {
        const char* name;
        float speed;      // asked, mm per minute
        double seconds;   // 10 mm take
    };
    const Case cases[] = {
        {"asked speed", 60.0F, 10.0},
        {"zero means the maximum", 0.0F, 1.0},           // 600 mm/min
        {"above the maximum is the maximum", 6000.0F, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(SimSettings{});
        GcVector target = angles();
        // X goes from 10 to 20 mm. At 60 mm per minute, or 1 mm/s, that takes 10 s; at the maximum
        // of 600 mm per minute it takes 1 s, also when 6000 is asked.
        target[kAxisX] = 20.0F;
        const double t0 = now_s();
        ASSERT_EQ(drive(target, speeds(c.speed)), 0);
        // The wait goes in 10 ms steps, so the arrival may be noticed up to one step late. The
        // tolerance covers that step and a little rounding.
        EXPECT_NEAR(now_s() - t0, c.seconds, 0.011);
        EXPECT_EQ(angles()[kAxisX], 20.0F);
        EXPECT_NEAR(g_seen.panels, c.seconds * 10.0, 2.0);  // about every 100 ms
        EXPECT_NEAR(g_seen.interrupt_checks, c.seconds * 100.0, 1.0);  // every 10 ms step
    }
}

// A move of one motor step (1/80 mm) or less, such as the start-up probe's
// 0.01, is made at the axis's top rate whatever speed was asked, and the
// wait ends when the axis arrives; longer moves keep the asked speed.
TEST_F(SimWorld, AOneStepMoveIsMadeAtTheTopRate) {
    struct Case {
        float move;      // mm of X, at 2 mm per minute
        double seconds;  // the drive and its wait take
    };
    // The first two moves fit within one step of 0.0125 mm. At the asked 2 mm per minute 0.01 mm
    // would take 0.3 s, far outside the tolerance, so a drive that ignored the one-step rule would
    // be noticed. 0.02 mm is longer than a step and takes 0.02 / 2 * 60 = 0.6 s.
    const Case cases[] = {{0.01F, 0.01 * 60.0 / 300.0}, {-0.0125F, 0.0125 * 60.0 / 300.0}, {0.02F, 0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        start(SimSettings{});
        GcVector target = angles();
        target[kAxisX] += c.move;
        const double t0 = now_s();
        ASSERT_EQ(drive(target, speeds(2.0F)), 0);
        // The tolerance is well below the 10 ms wait step. A wait that ended on the next full step
        // instead of at the arrival would fail the first two cases.
        EXPECT_NEAR(now_s() - t0, c.seconds, 0.0011);
        EXPECT_EQ(angles()[kAxisX], target[kAxisX]);
    }
}

TEST_F(SimWorld, DriveReturnsAtOnceAndMovesWithTheClock) {
    GcVector target = angles();
    target[kAxisY] = 16.0F;  // 6 mm at 60 mm/min
    StatusCode status = 1;
    gcdrsc(target, 1, 0, speeds(60.0F), 1, 0, status);
    ASSERT_EQ(status, 0);
    // No virtual time has passed since the call, so the axis still stands at its start although
    // the drive was accepted.
    EXPECT_EQ(angles()[kAxisY], 10.0F);
    clock.advance_us(3000000);
    // 3 s at 1 mm/s give 3 of the 6 mm. Reading the angles is enough to bring the motion up to the
    // clock; no wait is needed.
    EXPECT_NEAR(angles()[kAxisY], 13.0F, 1e-4);
    // Now 33 s in all, far past the 6 s the drive needs, so an overshoot would show.
    clock.advance_us(30000000);
    EXPECT_EQ(angles()[kAxisY], 16.0F);  // lands exactly
}

TEST_F(SimWorld, BreakAndKeyStopTheDrive) {
    struct Case {
        const char* name;
        std::int32_t anykey;
        int interrupt_at;
        int key_at;
        StatusCode status;
        double stop_s;  // where X stopped after 10 mm/s ... seconds of driving
    };
    // Checks come every 10 ms, so the 300th falls at 3.0 s and the 200th at 2.0 s. At 1 mm/s X has
    // then reached 13 and 12 mm. Without wait_anykey the key is ignored and the full 10 mm are
    // driven.
    const Case cases[] = {
        {"break", 0, 300, -1, gc(kGcBreak), 3.0},
        {"key after wait_anykey 1", 1, -1, 200, gc(kGcKey), 2.0},
        {"key without wait_anykey", 0, -1, 200, 0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(SimSettings{});
        // Set after start(), which replaces g_seen and would wipe these numbers.
        g_seen.interrupt_at = c.interrupt_at;
        g_seen.key_at = c.key_at;
        gcwait_anykey(c.anykey);
        GcVector target = angles();
        target[kAxisX] = 20.0F;
        EXPECT_EQ(drive(target, speeds(60.0F)), c.status);
        EXPECT_NEAR(angles()[kAxisX], 10.0F + c.stop_s, 1e-3);
        // Stopped means stopped: time passing moves nothing.
        clock.advance_us(5000000);
        EXPECT_NEAR(angles()[kAxisX], 10.0F + c.stop_s, 1e-3);
    }
}

TEST_F(SimWorld, LimitsRefuseDrivesOfMotorizedAxesOnly) {
    struct Case {
        const char* name;
        std::size_t axis;
        float target;
        StatusCode status;
        float ends_at;  // the axis after the drive
    };
    // Start-up limits: X and Y 1.0 to 20.4, 0 to 0 for everything else.
    const Case cases[] = {
        {"inside", kAxisX, 20.0F, 0, 20.0F},
        {"above the software limit", kAxisX, 25.0F, gc(kGcSoftLimit), 10.0F},
        {"below the software limit", kAxisY, 0.5F, gc(kGcSoftLimit), 10.0F},
        {"equal pair sets no limit (wheel)", kAxisAux, 45.0F, 0, 45.0F},
        {"outside the travel", kAxisAux, 200.0F, gc(kGcTravel), 0.0F},
        {"manual axis stays, no limit", 0, 300.0F, 0, 0.0F},
        {"missing axis stays", 2, 33.0F, 0, 0.0F},
        {"distance stage not motorized stays", kAxisDistance, 0.0F, 0, 12.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(SimSettings{});
        GcVector low{};
        GcVector high{};
        low[kAxisX] = low[kAxisY] = 1.0F;
        high[kAxisX] = high[kAxisY] = 20.4F;
        // Software limits and travel are separate checks. Aux has the pair 0 and 0, so 45 passes,
        // but 200 is still refused by the travel check.
        gcsetlimits(low, high);
        GcVector target = angles();
        target[c.axis] = c.target;
        // A legal move of Y goes along with the tested axis, so that a refusal of the whole drive
        // can be told from one that skips just the bad axis. When Y is itself the tested axis it
        // gets the case's target.
        target[kAxisY] = c.axis == kAxisY ? c.target : 11.0F;  // another axis moves too
        const StatusCode status = drive(target, speeds(0.0F));
        // Manual, missing and unmotorized axes do not make a drive fail. Their targets are passed
        // over with status 0 and they keep their start values, such as 12 for the distance.
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(angles()[c.axis], c.ends_at);
        // A refused drive moves nothing at all.
        if (status != 0 && c.axis != kAxisY) {
            EXPECT_EQ(angles()[kAxisY], 10.0F);
        }
    }
}

TEST_F(SimWorld, CheckLimitsConcernsMotorizedAxes) {
    GcVector low{};
    GcVector high{};
    low[kAxisX] = 1.0F;
    high[kAxisX] = 20.4F;
    // p[0] stays at 0 and so lies outside this pair, but the values are equal and therefore set no
    // limit.
    low[0] = high[0] = 5.0F;
    low[1] = 1.0F;  // Omega is manual: its limits do not count
    high[1] = 2.0F;
    gcsetlimits(low, high);
    GcVector p{};
    p[kAxisX] = 5.0F;
    p[1] = 50.0F;
    StatusCode status = 1;
    gcchklimits(p, 0, status);
    EXPECT_EQ(status, 0);
    // 30 lies above the 20.4 of X. p[1] was already outside its pair in the call that passed, so
    // the refusal comes from X alone.
    p[kAxisX] = 30.0F;
    gcchklimits(p, 0, status);
    EXPECT_EQ(status, gc(kGcOutsideLimits));
}

TEST_F(SimWorld, QueuedDriveStartsAtTheFlush) {
    GcVector target = angles();
    target[kAxisX] = 12.0F;
    StatusCode status = 1;
    gcqflush(status);  // nothing queued
    EXPECT_EQ(status, 0);
    // Queuing only stores the drive: the 10 s that follow leave X where it was. After the flush 2
    // mm at the maximum of 600 mm per minute take 0.2 s, so the next 10 s are ample.
    gcqdrsc(target, 1, 0, speeds(0.0F), 1, 0, status);
    ASSERT_EQ(status, 0);
    clock.advance_us(10000000);
    EXPECT_EQ(angles()[kAxisX], 10.0F);
    gcqflush(status);
    ASSERT_EQ(status, 0);
    clock.advance_us(10000000);
    EXPECT_EQ(angles()[kAxisX], 12.0F);
}

TEST_F(SimWorld, UpdateEncodersAndTheDistanceStage) {
    GcVector p = angles();
    p[kAxisX] = 15.0F;
    p[3] = 7.0F;
    StatusCode status = 1;
    // Declares that the present place reads 15. The stage stays at 10, and the controller keeps an
    // offset of 5 between the reported and the true position.
    gcupdate(p, GcVector{}, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(angles()[kAxisX], 15.0F);
    EXPECT_EQ(angles()[3], 7.0F);
    EXPECT_EQ(sim_instrument().positions[kAxisX], 10.0F);  // the stage did not move
    // A drive goes to reported positions.
    p[kAxisX] = 16.0F;
    // The target 16 less the offset of 5 sends the stage to 11.
    ASSERT_EQ(drive(p, speeds(0.0F)), 0);
    EXPECT_EQ(sim_instrument().positions[kAxisX], 11.0F);
    GcAxisValues offsets{};
    offsets[kAxisY] = 0.25F;
    // The given offsets replace the old ones and are not added to them: X is back to reading its
    // true 11, and Y reads 10 + 0.25.
    gcencoders(offsets, status);
    EXPECT_EQ(angles()[kAxisX], 11.0F);
    EXPECT_EQ(angles()[kAxisY], 10.25F);

    float distance = 0.0F;
    float fresh = 0.0F;
    // With default settings the distance stage is fixed and the call is refused. Whether it has a
    // motor is a property of the world, so the accepted case needs a new start().
    gcupdate_dist(14.0F, fresh, status);
    EXPECT_EQ(status, gc(kGcStageFixed));
    SimSettings settings;
    settings.distance_motorized = true;
    start(settings);
    EXPECT_EQ(gc_stage_is_motorized(), 1);
    gcupdate_dist(14.0F, fresh, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fresh, 14.0F);
    gcgetdistance(distance, status);
    EXPECT_EQ(distance, 14.0F);
    EXPECT_EQ(status, 0);
}

TEST_F(SimWorld, DistanceStatus) {
    struct Case {
        const char* name;
        bool open;
        bool readable;
        StatusCode status;
    };
    const Case cases[] = {
        {"open and readable", true, true, 0},
        {"closed", false, true, gc(kGcNotOpen)},
        {"cannot read it", true, false, gc(kGcNoDistance)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimSettings settings;
        settings.distance_readable = c.readable;
        start(settings);
        StatusCode status = 0;
        if (!c.open) gcclose(status);
        float distance = 0.0F;
        // Value and status are independent here: 12 mm is delivered along with either error, so a
        // caller has to look at the status to know whether the distance was really read.
        gcgetdistance(distance, status);
        EXPECT_EQ(distance, 12.0F);  // given in any case
        EXPECT_EQ(status, c.status);
    }
}

// ---- Homing --------------------------------------------------------------------------

TEST_F(SimWorld, HomingRunsToTheSwitch) {
    struct Case {
        const char* name;
        std::int32_t controller_type;
        std::int32_t index;
        float velocity;
        std::size_t axis;  // homed axis, or 99
        StatusCode status;
    };
    // The index of an axis depends on the controller type: 3 is X on type 1 but Aux on type 2, and
    // 1 is X on type 2 but no axis on type 1.
    const Case cases[] = {
        {"X of type 1", 1, 3, 250.0F, kAxisX, 0},
        {"Y of type 1", 1, 4, 250.0F, kAxisY, 0},
        {"Aux of type 1", 1, 8, 250.0F, kAxisAux, 0},
        {"X of type 2", 2, 1, 250.0F, kAxisX, 0},
        {"Aux of type 2", 2, 3, 250.0F, kAxisAux, 0},
        {"index 1 of type 1 is no axis", 1, 1, 250.0F, 99, gc(kGcNoSuchAxis)},
        {"velocity above 1024", 1, 3, 1025.0F, 99, gc(kGcBadVelocity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimSettings settings;
        settings.controller_type = c.controller_type;
        settings.needs_update = true;
        settings.positions[kAxisAux] = 30.0F;
        start(settings);
        GcVector p = angles();
        p[kAxisX] = 12.0F;  // an offset of 2 mm on X
        StatusCode status = 0;
        // X now reads 12 while the stage stands at 10. Homing must take the time for the true 10
        // mm and still leave a reading of 0, so the offset may show in neither.
        gcupdate(p, GcVector{}, status);
        // Raised again directly before homing, so that the flag read afterwards tells about the
        // homing and not about the gcupdate above.
        sim_instrument().needs_update = true;
        const double t0 = now_s();
        gchome_axis(c.index, c.velocity, status);
        EXPECT_EQ(status, c.status);
        std::int32_t flag = 0;
        gc_needupdate(flag);
        // A refused homing leaves the flag up, with -1 for true. The row has to end here because
        // its axis 99 is no valid index for the angles below.
        if (c.status != 0) {
            EXPECT_EQ(flag, -1);
            continue;
        }
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(angles()[c.axis], 0.0F);
        // 80 steps per mm or degree: 10 mm (30 degrees) at 250 steps/s.
        const double travel = c.axis == kAxisAux ? 30.0 : 10.0;
        // X and Y need 800 steps, or 3.2 s, and Aux needs 2400 steps, or 9.6 s. gchome_axis lets
        // this virtual time pass itself before it returns.
        EXPECT_NEAR(now_s() - t0, travel * 80.0 / 250.0, 0.011);
    }
}

// ---- Manual box ----------------------------------------------------------------------

TEST_F(SimWorld, ManualBoxEvents) {
    std::int32_t result = 0;
    // Outside manual mode gcpoll answers -1 and leaves the waiting events in place: the poll after
    // the accepted gcmanual_mode still finds the first one.
    sim_instrument().box_events = {32768 + 0x400, 1};
    gcpoll(result);
    EXPECT_EQ(result, -1);  // not in manual mode
    GcManualRatios ratios{};
    ratios.fill(14);
    // A single ratio of 0 is enough to have the whole set refused, while 32767 in its place is
    // accepted.
    ratios[3] = 0;
    StatusCode status = 0;
    gcmanual_mode(ratios, GcAxisValues{}, status);
    EXPECT_EQ(status, gc(kGcBadRatio));
    ratios[3] = 32767;
    gcmanual_mode(ratios, GcAxisValues{}, status);
    ASSERT_EQ(status, 0);
    gcpoll(result);
    EXPECT_EQ(result, 32768 + 0x400);
    std::int32_t box = 0;
    // The wait reports the event that gcpoll has just returned and not the 1 behind it, so polling
    // does not take an event off the list. A box event is no error, and the status stays 0.
    gcdrscwait(0, box, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(box, 32768 + 0x400);
    // Drops the waiting box events. It is easily confused with gcqflush, which starts queued
    // drives.
    gcflush();
    gcpoll(result);
    EXPECT_EQ(result, -1);
    // A reset ends manual mode.
    sim_instrument().box_events = {5};
    gcreset(status);
    gcpoll(result);
    EXPECT_EQ(result, -1);
}

// ---- Shutter, attenuator, laser ------------------------------------------------------------

TEST_F(SimWorld, ShutterWord) {
    struct Step {
        const char* call;  // "shutter N", "attenuator", "reset", "soft"
        std::int32_t state;
        std::int32_t word;
        std::int32_t attenuator;
    };
    // Bit 0 of the word is the open shutter and bit 1 the attenuator, so 3 means both. -9999
    // closes the shutter but remembers the attenuator, and the next 1 gives 3 again. State 0 and a
    // reset forget it, and the next 1 gives 1. In these rows 9999, 32768 and the soft reset leave
    // the word as it was.
    const Step steps[] = {
        {"shutter", 1, 1, 0},       {"shutter", 9999, 1, 0}, {"shutter", -9999, 0, 0},
        {"shutter", 1, 1, 0},       {"attenuator", 0, 3, 1}, {"shutter", 32768, 3, 1},
        // A frame's end closes the shutter; the next frame opens with the
        // attenuator still in.
        {"shutter", -9999, 0, 0},   {"shutter", 1, 3, 1},    {"soft", 0, 3, 1},
        {"shutter", 0, 0, 0},       {"shutter", 1, 1, 0},    {"attenuator", 0, 3, 1},
        {"shutter", -9999, 0, 0},   {"reset", 0, 0, 0},      {"shutter", 1, 1, 0},
        {"shutter", 9999, 1, 0},
    };
    // The steps run in one world without a new start(), as the result of a row depends on the rows
    // before it. Moving or removing a row changes what later rows must expect.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.call) + " " + std::to_string(s.state));
        StatusCode status = 1;
        const std::string call = s.call;
        if (call == "shutter") gcshutter(s.state, status);
        if (call == "attenuator") gcinat(status);
        if (call == "reset") gcreset(status);
        if (call == "soft") gcsoftreset(status);
        EXPECT_EQ(status, 0);
        std::int32_t word = -1;
        float second = 1.0F;
        gcshut_status(word, second);
        EXPECT_EQ(word, s.word);
        std::int32_t attenuator = -1;
        // Compared apart from the word, because after -9999 the attenuator must read 0 although
        // the controller still remembers it for the next opening.
        gcattn_status(attenuator);
        EXPECT_EQ(attenuator, s.attenuator);
    }
    StatusCode status = 0;
    gcenable_det(status);
    gcdisable_det(status);
    // The log keeps the calls in order with the states as they were sent, including those that
    // changed nothing. Neither kind of reset adds an entry or clears the earlier ones.
    EXPECT_EQ(sim_instrument().call_log,
              (std::vector<std::string>{"shutter 1", "shutter 9999", "shutter -9999", "shutter 1",
                                        "attenuator", "shutter 32768", "shutter -9999",
                                        "shutter 1", "shutter 0", "shutter 1", "attenuator",
                                        "shutter -9999", "shutter 1", "shutter 9999", "enable",
                                        "disable"}));
    std::int32_t laser = -1;
    float second = 0.0F;
    gclaser(1, status);
    gclaser_status(laser, second);
    EXPECT_EQ(laser, 1);
}

TEST_F(SimWorld, ClosedControllerAnswersQueriesOnly) {
    StatusCode status = 0;
    // Opened before the close, so that the 1 read afterwards is a state the controller held and
    // not merely a default of 0.
    gcshutter(1, status);
    gcclose(status);
    std::int32_t word = 0;
    float second = 0.0F;
    gcshut_status(word, second);
    EXPECT_EQ(word, 1);  // what it holds
    gcshutter(0, status);
    EXPECT_EQ(status, gc(kGcNotOpen));
    GcVector p{};
    gcdrsc(p, 1, 0, speeds(0.0F), 1, 0, status);
    EXPECT_EQ(status, gc(kGcNotOpen));
    float kv = 0.0F;
    float ma = 0.0F;
    gcget_generator(kv, ma, status);
    EXPECT_EQ(status, gc(kGcNotOpen));
    // These two queries have no status argument and still answer after the close, unlike the
    // generator reading above.
    EXPECT_EQ(gcgetaxes(), 179);
    EXPECT_EQ(gcget_detector_type(), kDetectorMultiwire);
}

// ---- Generator -----------------------------------------------------------------------

TEST_F(SimWorld, GeneratorRampsAndItsPowerLimit) {
    struct Case {
        const char* name;
        float kv, ma;                // asked
        StatusCode status;
        float kv_target, ma_target;  // where it ramps to
        double seconds;              // until it is there
    };
    // The world starts at 40 kV and 20 mA, and the times fit ramps of 2 kV and 2 mA per second: 40
    // to 20 kV takes 10 s, and so does 20 to 40 mA. 50 kV at 50 mA would be 2500 W; lowering the
    // current to 40 mA brings it to 2000 W.
    const Case cases[] = {
        {"up", 50.0F, 30.0F, 0, 50.0F, 30.0F, 5.0},
        {"down", 20.0F, 5.0F, 0, 20.0F, 5.0F, 10.0},
        {"power limit lowers mA", 50.0F, 50.0F, gc(kGcPowerLimit), 50.0F, 40.0F, 10.0},
        {"out of range", 70.0F, 20.0F, gc(kGcGeneratorRange), 40.0F, 20.0F, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(SimSettings{});
        StatusCode status = 1;
        float kv = c.kv;
        float ma = c.ma;
        gcset_generator(kv, ma, status);
        // A status other than 0 does not always mean refusal. kGcPowerLimit takes the setting with
        // less current, whereas kGcGeneratorRange takes nothing and the old 40 kV and 20 mA stay.
        EXPECT_EQ(status, c.status);
        // A setting taken gives back the values it ramps to.
        if (status != gc(kGcGeneratorRange)) {
            EXPECT_EQ(kv, c.kv_target);
            EXPECT_EQ(ma, c.ma_target);
        }
        // Half a second before the end at least one of the two values must still be short of its
        // target; one may arrive before the other. The refused row has no ramp to watch and skips
        // this.
        if (c.seconds > 0.5) {
            clock.advance_us(static_cast<std::int64_t>((c.seconds - 0.5) * 1e6));
            gcget_generator(kv, ma, status);
            EXPECT_FALSE(kv == c.kv_target && ma == c.ma_target);
        }
        clock.advance_us(500000);
        gcget_generator(kv, ma, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(kv, c.kv_target);
        EXPECT_EQ(ma, c.ma_target);
    }
}

// ---- Temperature stage ---------------------------------------------------------------------

TEST_F(SimWorld, TemperatureArrivesAfterDeltaOverRate) {
    struct Case {
        const char* name;
        float rate;       // sent, degrees per minute
        float set_point;
        double minutes;   // until it is there
    };
    // Worked from the start at 22 degrees: 10 up at 10 per minute take 1 minute, 12 down at 4 per
    // minute take 3, and 50 up at 100 per minute take half a minute.
    const Case cases[] = {
        {"up", 10.0F, 32.0F, 1.0},
        {"down", 4.0F, 10.0F, 3.0},
        {"rate 0 is the fastest", 0.0F, 72.0F, 0.5},  // 100 degrees per minute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(SimSettings{});
        ASSERT_EQ(tc_open(), 0);
        ASSERT_EQ(tc_setramprate(c.rate), 0);
        ASSERT_EQ(tc_settemp(c.set_point), 0);
        float t = 0.0F;
        // Stops 0.1 s early. At 10 degrees per minute the stage is then still about 0.017 degrees
        // short, enough to differ from the set point as a float.
        clock.advance_us(static_cast<std::int64_t>(c.minutes * 60e6) - 100000);
        ASSERT_EQ(tc_gettemp(t), 0);
        EXPECT_NE(t, c.set_point);
        clock.advance_us(100000);
        ASSERT_EQ(tc_gettemp(t), 0);
        EXPECT_EQ(t, c.set_point);  // exactly
        float sp = 0.0F;
        tc_getsettemp(sp);
        EXPECT_EQ(sp, c.set_point);
        EXPECT_EQ(tc_close(), 0);
    }
}

TEST_F(SimWorld, TemperatureControllerRules) {
    float value = 0.0F;
    EXPECT_EQ(tc_gettemp(value), tc(kTcNotOpen));
    // Choosing an empty port succeeds. The error comes only from tc_open, when no controller is
    // found there.
    EXPECT_EQ(tc_setport(3), 0);
    EXPECT_EQ(tc_open(), tc(kTcNoController));  // nothing on port 3
    EXPECT_EQ(tc_setport(1), 0);
    ASSERT_EQ(tc_open(), 0);
    float low = 0.0F;
    float high = 0.0F;
    ASSERT_EQ(tc_getlimits(low, high), 0);
    EXPECT_EQ(low, -150.0F);
    EXPECT_EQ(high, 300.0F);
    // One degree above the limit is refused, and the same set point passes once tc_setlimits has
    // raised the upper limit to 400. The second argument of tc_setlimits picks the limit: 1 for
    // the upper, 0 for the lower.
    EXPECT_EQ(tc_settemp(301.0F), tc(kTcOutsideLimits));
    EXPECT_EQ(tc_setramprate(-1.0F), tc(kTcBadRamp));
    EXPECT_EQ(tc_setlimits(400, 1), 0);
    EXPECT_EQ(tc_settemp(301.0F), 0);
    EXPECT_EQ(tc_setlimits(500, 0), tc(kTcBadLimit));  // low above high

    // A stage without a settable ramp: -1 is read and may be sent back.
    SimSettings settings;
    settings.temp_ramp_settable = false;
    start(settings);
    ASSERT_EQ(tc_open(), 0);
    ASSERT_EQ(tc_getramprate(value), 0);
    EXPECT_LT(value, 0.0F);
    // A negative rate was refused above with kTcBadRamp but has to pass here, so that code which
    // reads the rate and restores it later works with both kinds of stage.
    EXPECT_EQ(tc_setramprate(value), 0);
    ASSERT_EQ(tc_settemp(72.0F), 0);
    clock.advance_us(30000000);  // at its fastest: 100 degrees per minute
    ASSERT_EQ(tc_gettemp(value), 0);
    EXPECT_EQ(value, 72.0F);
}

TEST_F(SimWorld, NoisyTemperatureNeverEqualsTheSetPoint) {
    SimSettings settings;
    settings.temp_noise = 0.05F;
    start(settings);
    ASSERT_EQ(tc_open(), 0);
    ASSERT_EQ(tc_settemp(25.0F), 0);
    // Ten minutes for the 3 degrees from 22 to 25, so that the readings below differ from the set
    // point by the noise alone.
    clock.advance_us(600000000);
    for (int i = 0; i < 200; ++i) {
        float t = 0.0F;
        ASSERT_EQ(tc_gettemp(t), 0);
        // Code that waits for a reading equal to the set point would not finish on such a stage;
        // it has to accept a band around it. The 0.5 degrees allowed here are ten times the noise
        // setting.
        EXPECT_NE(t, 25.0F);
        EXPECT_NEAR(t, 25.0F, 0.5F);
    }
}

// ---- Faults -------------------------------------------------------------------------------

TEST_F(SimWorld, ControllerDropUntilReopened) {
    sim_instrument_apply_faults("controller-drop=5");
    // The drop is due at 5 s: the read at 4.9 s is still answered, the one at 5.1 s is not.
    clock.advance_us(4900000);
    StatusCode status = 1;
    angles();
    GcVector p{};
    gcreada(p, status);
    EXPECT_EQ(status, 0);
    clock.advance_us(200000);
    gcreada(p, status);
    EXPECT_EQ(status, gc(kGcNoAnswer));
    // A controller that has dropped out still counts as open, so gc_is_open does not tell whether
    // the link works. gcopen alone restores it, without a gcclose before.
    EXPECT_EQ(gc_is_open(), 1);
    gcshutter(1, status);
    EXPECT_EQ(status, gc(kGcNoAnswer));
    gcopen(status);
    ASSERT_EQ(status, 0);
    gcreada(p, status);
    EXPECT_EQ(status, 0);
}

TEST_F(SimWorld, ControllerDropStopsARunningDrive) {
    sim_instrument_apply_faults("controller-drop=2");
    GcVector target = angles();
    target[kAxisX] = 20.0F;
    // The wait must end with the error when the link drops after 2 s, and not run on until X would
    // have reached 20.
    EXPECT_EQ(drive(target, speeds(60.0F)), gc(kGcNoAnswer));
    // Read from the instrument because the controller no longer answers gcreada. X has gone 2 mm
    // at 1 mm/s, and the tolerance equals two 10 ms steps at that speed.
    EXPECT_NEAR(sim_instrument().positions[kAxisX], 12.0F, 0.02F);
}

TEST_F(SimWorld, AxisStallStopsHalfway) {
    struct Case {
        const char* fault;
        std::size_t axis;
    };
    // The fault takes an axis by name, in upper or lower case, or by number, where 6 is Y.
    const Case cases[] = {{"axis-stall=X", kAxisX}, {"axis-stall=y", kAxisY},
                          {"axis-stall=AUX", kAxisAux}, {"axis-stall=6", kAxisY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        start(SimSettings{});
        sim_instrument_apply_faults(c.fault);
        GcVector target = angles();
        target[c.axis] += 8.0F;
        const float from = angles()[c.axis];
        EXPECT_EQ(drive(target, speeds(0.0F)), gc(kGcStalled));
        // Half of the 8 asked: X goes from 10 to 14 and Aux from 0 to 4.
        EXPECT_EQ(angles()[c.axis], from + 4.0F);
    }
}

TEST_F(SimWorld, DetectorFaults) {
    // Faults may be separated by spaces, as here, or by commas, as in the second list below.
    sim_instrument_apply_faults("detector-drop=1 pdc-manual");
    ASSERT_EQ(det_open(), 0);
    std::array<std::int32_t, 5> pdc{};
    ASSERT_EQ(det_pdc_status(pdc), 0);
    EXPECT_EQ(pdc[4], 0);  // remote control: manual
    EXPECT_EQ(pdc[3], 1);
    // With the clock exactly on the drop time the detector is already silent. det_open brings it
    // back, as gcopen does for the controller.
    clock.advance_us(1000000);
    EXPECT_EQ(det_pdc_status(pdc), world_det(kDetNoAnswer));
    EXPECT_EQ(det_pdc_reset(), world_det(kDetNoAnswer));
    ASSERT_EQ(det_open(), 0);
    EXPECT_EQ(det_pdc_status(pdc), 0);

    sim_instrument_apply_faults(
        "pdc-off,needs-update,counts-unknown,series-end,no-xrays,detector-timeout,detector-read");
    const SimInstrument& s = sim_instrument();
    EXPECT_EQ(s.pdc[3], 0);
    EXPECT_TRUE(s.counts_unknown);
    EXPECT_TRUE(s.series_end);
    EXPECT_TRUE(s.no_xrays);
    EXPECT_TRUE(s.detector_timeout);
    EXPECT_TRUE(s.detector_read_fails);
    std::int32_t flag = 0;
    gc_needupdate(flag);
    EXPECT_EQ(flag, -1);
}

TEST_F(SimWorld, UnknownAndBadFaultsAreReported) {
    testing::ConsoleCapture console;
    // Each item is judged by itself: a bad one is reported and skipped, and the valid axis-stall=X
    // at the end still takes effect.
    sim_instrument_apply_faults("bogus axis-stall=W controller-drop=-3 axis-stall=X");
    EXPECT_NE(console.text().find("Simulator fault \"bogus\" is unknown, ignored"), std::string::npos);
    EXPECT_NE(console.text().find("\"axis-stall=W\" has a bad value"), std::string::npos);
    EXPECT_NE(console.text().find("\"controller-drop=-3\" has a bad value"), std::string::npos);
    EXPECT_EQ(sim_instrument().stall_axis, static_cast<std::int32_t>(kAxisX));
    EXPECT_LT(sim_instrument().controller_drop_s, 0.0);
}

// ---- Status texts -------------------------------------------------------------------------

struct TextCase {
    StatusCode status;
    const char* text;  // nullptr: the buffer is left alone
};

// The buffer is filled beforehand, so a routine that writes nothing shows up as "untouched". It
// has one byte more than the length passed, which leaves room for a closing zero.
std::string text_of(void (*routine)(StatusCode, char*, std::int32_t), StatusCode status) {
    char buffer[81] = "untouched";
    routine(status, buffer, 80);
    return buffer;
}

// The routine answers for its own facility only. A detector status and the bare 2 leave the buffer
// alone, so a caller can offer one status to several libraries in turn. Code 999 is of this
// facility but unknown, and the text then gives the whole status: 1101 * 65536 + 999 = 72156135.
TEST(SimTexts, ControllerTable) {
    const TextCase cases[] = {
        {gc(kGcPowerLimit), "Tube power limit: the current was lowered"},
        {gc(kGcNoAnswer), "Goniometer controller does not answer"},
        {gc(kGcNotOpen), "Goniometer controller is not open"},
        {gc(kGcSoftLimit), "Drive refused: outside the software limits"},
        {gc(kGcTravel), "Drive refused: outside the axis travel"},
        {gc(kGcBreak), "Drive interrupted"},
        {gc(kGcKey), "Drive stopped by a key"},
        {gc(kGcStalled), "Axis stalled"},
        {gc(kGcOutsideLimits), "Position outside the software limits"},
        {gc(kGcGeneratorRange), "Generator setting out of range"},
        {gc(kGcBadRatio), "Bad manual-box speed ratio"},
        {gc(kGcNoSuchAxis), "No such motorized axis"},
        {gc(kGcBadVelocity), "Homing velocity must be 1 to 1024 steps/s"},
        {gc(kGcStageFixed), "Distance stage is not motorized"},
        {gc(kGcNoDistance), "Controller cannot read the distance"},
        {gc(999), "DIZUZ error #  72156135"},
        {world_det(kDetNoAnswer), "untouched"},
        {2, "untouched"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(text_of(gcget_error_text, c.status), c.text);
}

// For the unknown code 9 the number in the text is again the whole status, 1150 * 65536 + 9 =
// 75366409.
TEST(SimTexts, DetectorTable) {
    const TextCase cases[] = {
        {world_det(kDetNoAnswer), "Detector does not answer"},
        {world_det(kDetNotOpen), "Detector library is not open"},
        {world_det(kDetNoPdc), "This detector has no PDC"},
        {world_det(kDetPdcManual), "Can't set up PDC. It's set to MANUAL."},
        {world_det(kDetTimeout), "Detector timed out"},
        {world_det(kDetReadFailed), "Detector image read-out failed"},
        {world_det(kDetBadSize), "Bad frame size or buffer"},
        {world_det(kDetFloodRefused), "This detector takes no flood table"},
        {world_det(kDetRateBreak), "Rate meter interrupted twice"},
        {world_det(9), "DETECTOR error #  75366409"},
        {gc(kGcNoAnswer), "untouched"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(text_of(det_get_error_text, c.status), c.text);
}

// The unknown code 77 gives 1155 * 65536 + 77 = 75694157.
TEST(SimTexts, TemperatureTable) {
    const TextCase cases[] = {
        {tc(kTcNoController), "No temperature controller on this port"},
        {tc(kTcNotOpen), "Temperature controller is not open"},
        {tc(kTcOutsideLimits), "Set point outside the controller's limits"},
        {tc(kTcBadRamp), "Bad ramp rate"},
        {tc(kTcBadLimit), "Bad temperature limit"},
        {tc(77), "TEMPCTRL error #  75694157"},
        {world_det(kDetTimeout), "untouched"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(text_of(tc_get_error_text, c.status), c.text);
}

}  // namespace
}  // namespace drav
