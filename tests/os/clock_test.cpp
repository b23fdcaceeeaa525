// The replaceable clock: calendar conversion, the virtual clock, the system
// clock's local zone.
#include "os/clock.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace drav {
namespace {

// Tests the clock layer at three levels: conversion between calendar fields and epoch
// microseconds, clocks whose time the test controls, and the system and scaled clocks that run on
// real time. The free functions such as clock_epoch_us() and civil_time_local() read whichever
// clock is installed, so tests that use them install one through ScopedClock or reset to the
// system clock first. That installed clock and the TZ variable are process-wide state, which is
// why both are put back afterwards.
CivilTime civil(int year, int month, int day, int hour, int minute, int second, int us = 0) {
    CivilTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.microsecond = us;
    return t;
}

// Compares field by field, so a failure names the field that differs, and what tells which case it
// came from.
void expect_same(const CivilTime& a, const CivilTime& b, const std::string& what) {
    EXPECT_EQ(a.year, b.year) << what;
    EXPECT_EQ(a.month, b.month) << what;
    EXPECT_EQ(a.day, b.day) << what;
    EXPECT_EQ(a.hour, b.hour) << what;
    EXPECT_EQ(a.minute, b.minute) << what;
    EXPECT_EQ(a.second, b.second) << what;
    EXPECT_EQ(a.microsecond, b.microsecond) << what;
}

TEST(CivilTime, UtcConversionBothWays) {
    struct Row {
        CivilTime t;
        std::int64_t epoch_us;
    };
    // The rows sit on edges. -500000 must round down to second 59 of the day before with
    // microsecond 500000, not to a negative fraction; 2147483648 is one past a signed 32-bit
    // second count; 2100 has no 29 February.
    const std::vector<Row> rows = {
        {civil(1970, 1, 1, 0, 0, 0), 0},
        {civil(1969, 12, 31, 23, 59, 59, 500000), -500000},
        {civil(2000, 2, 29, 12, 0, 0), 951825600LL * 1000000},
        {civil(2004, 3, 7, 23, 59, 59, 999999), 1078703999LL * 1000000 + 999999},
        {civil(2038, 1, 19, 3, 14, 8), 2147483648LL * 1000000},
        {civil(2100, 3, 1, 0, 0, 0), 4107542400LL * 1000000},
    };
    for (const auto& r : rows) {
        const std::string what = std::to_string(r.epoch_us);
        EXPECT_EQ(epoch_us_from_utc(r.t), r.epoch_us) << what;
        expect_same(civil_time_utc(r.epoch_us), r.t, what);
    }
}

TEST(CivilTime, LocalTimeFollowsTheClocksZone) {
    VirtualClock vc(epoch_us_from_utc(civil(2004, 3, 1, 2, 30, 0)), -5 * 3600);
    ScopedClock use(vc);
    expect_same(civil_time_local(vc.epoch_us()), civil(2004, 2, 29, 21, 30, 0), "west");
    // Offsets are seconds east of UTC. The installed clock is changed in place: 02:30 plus 9 h 30
    // min gives 12:00 on the same day, where -5 h gave 21:30 on the leap day before.
    vc.set_local_offset_s(9 * 3600 + 1800);
    expect_same(civil_time_local(vc.epoch_us()), civil(2004, 3, 1, 12, 0, 0), "east");
}

TEST(VirtualClock, MovesOnlyWhenTold) {
    VirtualClock vc(1000000, 0, 250);
    EXPECT_EQ(vc.epoch_us(), 1000000);
    EXPECT_EQ(vc.epoch_us(), 1000000);
    vc.sleep_ms(30);
    EXPECT_EQ(vc.epoch_us(), 1030000);
    EXPECT_EQ(vc.steady_us(), 30000);
    // Zero and negative sleeps add no time but still count as calls, hence 3 calls and 30 ms
    // below.
    vc.sleep_ms(0);
    vc.sleep_ms(-5);
    EXPECT_EQ(vc.epoch_us(), 1030000);
    EXPECT_EQ(vc.slept_ms(), 30);
    EXPECT_EQ(vc.sleep_calls(), 3);
    // One spin adds the constructor's third argument, 250 us: 30000 becomes 30250.
    vc.spin();
    EXPECT_EQ(vc.steady_us(), 30250);
    vc.advance_us(-100);  // time never runs back
    EXPECT_EQ(vc.steady_us(), 30250);
}

TEST(VirtualClock, SettingTheWallTimeBackLeavesTheSteadyTime) {
    VirtualClock vc(5000000);
    // A forward set carries the steady time along by the difference, 7000000 - 5000000 = 2000000;
    // the backward set below leaves it there.
    vc.set_epoch_us(7000000);
    EXPECT_EQ(vc.steady_us(), 2000000);
    vc.set_epoch_us(1000000);
    EXPECT_EQ(vc.epoch_us(), 1000000);
    EXPECT_EQ(vc.steady_us(), 2000000);
}

TEST(ClockInstall, ScopedClockRestoresThePreviousClock) {
    Clock* system = &current_clock();
    VirtualClock outer(111);
    VirtualClock inner(222);
    {
        ScopedClock a(outer);
        EXPECT_EQ(clock_epoch_us(), 111);
        {
            ScopedClock b(inner);
            EXPECT_EQ(clock_epoch_us(), 222);
            clock_sleep_ms(1);
            EXPECT_EQ(inner.epoch_us(), 1222);
            EXPECT_EQ(outer.epoch_us(), 111);
        }
        EXPECT_EQ(clock_epoch_us(), 111);
    }
    EXPECT_EQ(&current_clock(), system);
    // Installed without a guard, so clock_reset() alone must bring the system clock back before
    // outer goes out of scope.
    clock_install(&outer);
    clock_reset();
    EXPECT_EQ(&current_clock(), system);
}

// The system clock reads the real time and the zone of TZ.
class SystemClockZone : public ::testing::Test {
protected:
    void SetUp() override {
        clock_reset();
        // Copied into a string because a later setenv may invalidate the pointer from getenv; an
        // empty optional records that TZ was not set at all.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(SystemClockZone, LocalOffsetAndCalendarAgreeWithTheSystem) {
    // POSIX counts the TZ offset westward, so -3 means UTC+3, or 10800 seconds.
    setenv("TZ", "XYZ-3", 1);  // three hours east, no summer time
    // localtime_r need not reread TZ by itself, so the change is applied here.
    tzset();
    const std::int64_t now = clock_epoch_us();
    EXPECT_GT(now, epoch_us_from_utc(civil(2020, 1, 1, 0, 0, 0)));
    EXPECT_EQ(clock_local_offset_s(now / 1000000), 3 * 3600);

    const time_t t = static_cast<time_t>(now / 1000000);
    tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0.
    CivilTime want = civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int>(now % 1000000));
    expect_same(civil_time_local(now), want, "TZ XYZ-3");

    const std::int64_t a = clock_steady_us();
    const std::int64_t b = clock_steady_us();
    EXPECT_LE(a, b);
}

// A scaled clock: a sleep moves its time by at least the time asked, its
// readings never go back, and a scale of 1 or less runs at the system pace.
TEST(ScaledClockTest, RunsAtLeastAsFastAsAsked) {
    ScaledClock fast(1000.0);
    EXPECT_EQ(fast.scale(), 1000.0);
    const std::int64_t s0 = fast.steady_us();
    const std::int64_t e0 = fast.epoch_us();
    // At scale 1000 these two seconds take about 2 ms of real time.
    fast.sleep_ms(2000);
    EXPECT_GE(fast.steady_us() - s0, 2000000);
    EXPECT_GE(fast.epoch_us() - e0, 2000000);
    EXPECT_EQ(ScaledClock(0.5).scale(), 1.0);
    ScopedClock scope(fast);
    // Read in its own statement, since the order in which two arguments of one call are evaluated
    // is not fixed.
    const std::int64_t a = clock_steady_us();
    EXPECT_LE(a, clock_steady_us());
}

}  // namespace
}  // namespace drav
