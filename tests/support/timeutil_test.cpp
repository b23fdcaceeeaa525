// Dates and times, run on a virtual clock.
#include "support/timeutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "os/clock.h"

namespace drav {
namespace {

// Checks date and clock texts, clock readings, waits and the parsing of "h:m:s" numbers, with time
// taken from a virtual clock so that results do not depend on when the tests run. The fixture
// clears the date variables and the remembered date order; a test then moves the clock or sets a
// variable, makes the call and compares the text, status or elapsed time. The date order is kept
// between calls, so a test that changes the variable has to call time_text_state_reset before its
// next date text. The parser table needs neither clock nor fixture.
std::int64_t utc_us(int year, int month, int day, int hour, int minute, int second, int us = 0) {
    CivilTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.microsecond = us;
    return epoch_us_from_utc(t);
}

// A virtual clock at 2004-03-07 12:34:56.789 UTC, local zone one hour east,
// no TEKO$DATE, and a fresh date order.
class TimeTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value inherited from the shell would
    // otherwise change the expected date texts.
    void SetUp() override {
        unsetenv("TEKO$DATE");
        unsetenv("TEKO_DATE");
        time_text_state_reset();
    }
    // Runs after a failed check too, so the tests can set the variables without cleaning up
    // themselves.
    void TearDown() override {
        unsetenv("TEKO$DATE");
        unsetenv("TEKO_DATE");
        time_text_state_reset();
    }

    // The offset is in seconds: 12:34:56 UTC reads as 13:34:56 local. This member has to stay
    // above use_, which takes a reference to it and is destroyed first.
    VirtualClock clock_{utc_us(2004, 3, 7, 12, 34, 56, 789000), 3600};
    ScopedClock use_{clock_};
};

// The field starts full of "#", so a position the call leaves unwritten shows up in the
// comparison. At the default width the eight-character date is followed by two blanks.
std::string date_text(int month, int day, int year, std::size_t width = 10) {
    std::string t(width, '#');
    EXPECT_EQ(TIME_DATE_STRING(month, day, year, t), 0);
    return t;
}

// ---- Date and time texts ---------------------------------------------------------------

TEST_F(TimeTest, DateStringMonthFirstByDefault) {
    struct Row {
        int month, day, year;
        std::string want;
    };
    // The year is cut to its last two digits, 2004 to "04". A part that does not fit becomes "**"
    // while the others are still written and the status stays 0.
    const std::vector<Row> rows = {
        {3, 7, 2004, "03/07/04  "},
        {12, 31, 2000, "12/31/00  "},
        {1, 1, 1999, "01/01/99  "},
        {3, 7, 4, "03/07/04  "},      // a two-digit year stays
        {3, 123, 2004, "03/**/04  "},  // does not fit in two digits
    };
    for (const auto& r : rows) EXPECT_EQ(date_text(r.month, r.day, r.year), r.want);
}

TEST_F(TimeTest, DateStringEuropeanOrder) {
    for (const char* value : {"EUROPEAN", "european", "European  "}) {
        // Without this reset the order chosen for the first value would also serve the later ones,
        // and they would go untested.
        time_text_state_reset();
        setenv("TEKO$DATE", value, 1);
        EXPECT_EQ(date_text(3, 7, 2004), "07/03/04  ") << value;
    }
    time_text_state_reset();
    unsetenv("TEKO$DATE");
    setenv("TEKO_DATE", "european", 1);  // the "_" form of the name
    EXPECT_EQ(date_text(3, 7, 2004), "07/03/04  ");
    for (const char* value : {"US", "EURO", "", "   "}) {
        time_text_state_reset();
        setenv("TEKO$DATE", value, 1);
        // Still "european" from the check above; it has to go so that only the listed value is in
        // play.
        unsetenv("TEKO_DATE");
        EXPECT_EQ(date_text(3, 7, 2004), "03/07/04  ") << '"' << value << '"';
    }
}

TEST_F(TimeTest, DateOrderIsChosenOnceForTheRun) {
    EXPECT_EQ(date_text(3, 7, 2004), "03/07/04  ");
    setenv("TEKO$DATE", "EUROPEAN", 1);
    EXPECT_EQ(date_text(3, 7, 2004), "03/07/04  ");
    time_text_state_reset();
    EXPECT_EQ(date_text(3, 7, 2004), "07/03/04  ");
}

TEST_F(TimeTest, DateStringOfTodayUsesTheLocalDate) {
    EXPECT_EQ(date_text(0, 0, 0), "03/07/04  ");
    // A negative month asks for today just as 0 does, and the day and year passed with it are
    // ignored.
    EXPECT_EQ(date_text(-1, 5, 1990), "03/07/04  ");
    // 23:30 UTC on the 6th is 00:30 on the 7th one hour east.
    clock_.set_epoch_us(utc_us(2004, 3, 6, 23, 30, 0));
    EXPECT_EQ(date_text(0, 0, 0), "03/07/04  ");
    // The call leaves the local date it used in the shared state, with the full year although the
    // text shows two digits.
    EXPECT_EQ(time_text_state().month, 3);
    EXPECT_EQ(time_text_state().day, 7);
    EXPECT_EQ(time_text_state().year, 2004);
}

TEST_F(TimeTest, ClockString) {
    std::string t(10, '#');
    EXPECT_EQ(TIME_CLOCK_STRING(9, 5, 0, t), 0);
    EXPECT_EQ(t, "09:05:00  ");
    EXPECT_EQ(TIME_CLOCK_STRING(0, 0, 0, t), 0);
    EXPECT_EQ(t, "00:00:00  ");
    // Only the negative hour means now; hour 0 above is a real midnight, unlike month 0 in a date.
    EXPECT_EQ(TIME_CLOCK_STRING(-1, 0, 0, t), 0);  // now, local
    EXPECT_EQ(t, "13:34:56  ");
    EXPECT_EQ(time_text_state().hour, 13);
    std::string exact(8, '#');
    EXPECT_EQ(TIME_CLOCK_STRING(23, 59, 59, exact), 0);
    EXPECT_EQ(exact, "23:59:59");
}

// A short field still receives the leading characters that fit, together with the error status.
TEST_F(TimeTest, TextsShorterThanEightCharactersFail) {
    std::string d(7, '#');
    EXPECT_EQ(TIME_DATE_STRING(3, 7, 2004, d), 2066);
    EXPECT_EQ(d, "03/07/0");
    std::string c(2, '#');
    EXPECT_EQ(TIME_CLOCK_STRING(9, 5, 0, c), 2066);
    EXPECT_EQ(c, "09");
}

// ---- Clock readings ------------------------------------------------------------------

TEST_F(TimeTest, LocalDateAndTime) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
    OS_LOCAL_TIME(year, month, day, hour, minute, second, hundredths);
    EXPECT_EQ(year, 2004);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 7);
    EXPECT_EQ(hour, 13);
    EXPECT_EQ(minute, 34);
    EXPECT_EQ(second, 56);
    // 789000 microseconds are 78.9 hundredths, cut rather than rounded.
    EXPECT_EQ(hundredths, 78);
    TIME_TODAY(month, day, year);
    EXPECT_EQ(month * 10000 + day * 100 + year % 100, 30704);
    TIME_NOW(hour, minute, second, hundredths);
    EXPECT_EQ(hour * 10000 + minute * 100 + second, 133456);
}

// Milliseconds of the day count from midnight UTC, whatever the local zone.
TEST_F(TimeTest, MillisecondsOfTheDayWrapAtUtcMidnight) {
    double ms = 0.0, wrap = 0.0;
    clock_.set_epoch_us(utc_us(2004, 3, 7, 23, 59, 59, 999500));
    TIME_MS_OF_DAY(ms, wrap);
    // The half millisecond is dropped: 86399999.5 becomes 86399999.
    EXPECT_EQ(ms, 86399999.0);
    EXPECT_EQ(wrap, 86400000.0);
    // 1.5 ms on from 23:59:59.9995 is 00:00:00.001, so the count restarts at 1.
    clock_.advance_us(1500);
    TIME_MS_OF_DAY(ms, wrap);
    EXPECT_EQ(ms, 1.0);
    EXPECT_EQ(wrap, 86400000.0);
    clock_.set_epoch_us(utc_us(2004, 3, 7, 12, 0, 0));
    OS_MS_OF_DAY(ms, wrap);
    EXPECT_EQ(ms, 43200000.0);
}

// ---- Waits ------------------------------------------------------------------------------

TEST_F(TimeTest, SleepRoundsToMilliseconds) {
    struct Row {
        float seconds;
        std::int64_t slept_ms, calls;
    };
    // Halves round up, so 0.0005 s sleeps 1 ms. A zero wait still makes one sleep call, while
    // negative and NaN waits make none.
    const std::vector<Row> rows = {
        {0.0004f, 0, 1},
        {0.0005f, 1, 1},
        {0.0f, 0, 1},
        {2.5f, 2500, 1},
        {0.0015f, 2, 1},
        {-1.0f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {1.0e30f, 2147483647, 1},  // capped
    };
    for (const auto& r : rows) {
        // A new clock for each row starts the sleep counters afresh.
        VirtualClock vc(utc_us(2004, 3, 7, 0, 0, 0));
        ScopedClock use(vc);
        TIME_SLEEP(r.seconds);
        EXPECT_EQ(vc.slept_ms(), r.slept_ms) << r.seconds;
        EXPECT_EQ(vc.sleep_calls(), r.calls) << r.seconds;
        EXPECT_EQ(vc.epoch_us(), utc_us(2004, 3, 7, 0, 0, 0) + r.slept_ms * 1000) << r.seconds;
    }
}

TEST_F(TimeTest, BusyWaitEndsAfterTheTimeAndKeepsThreadAwake) {
    const std::int64_t start = clock_.steady_us();
    TIME_BUSY_WAIT(0.25f);
    const std::int64_t waited = clock_.steady_us() - start;
    EXPECT_GE(waited, 250000);
    EXPECT_LT(waited, 250000 + 1000);  // one spin step at most beyond
    EXPECT_EQ(clock_.sleep_calls(), 0);

    // Not even one spin step is allowed here, since the clock must read exactly the same
    // afterwards.
    const std::int64_t before = clock_.steady_us();
    TIME_BUSY_WAIT(0.0f);
    TIME_BUSY_WAIT(-3.0f);
    EXPECT_EQ(clock_.steady_us(), before);
}

// The milliseconds of the day drop from 86399500 to about 500 during this wait, so an end time
// computed from them without the wrap would never be reached.
TEST_F(TimeTest, BusyWaitAcrossMidnightStillEnds) {
    clock_.set_epoch_us(utc_us(2004, 3, 7, 23, 59, 59, 500000));
    const std::int64_t start = clock_.steady_us();
    TIME_BUSY_WAIT(1.0f);
    EXPECT_GE(clock_.steady_us() - start, 1000000);
    double ms = 0.0, wrap = 0.0;
    TIME_MS_OF_DAY(ms, wrap);
    EXPECT_LT(ms, 1000.0);
}

// ---- Sexagesimal numbers ------------------------------------------------------------

TEST(Fsectime, Table) {
    struct Row {
        std::string text;
        StatusCode status;
        float value;
    };
    // Each further field multiplies the sum so far by 60: "1:30:15" gives (1 * 60 + 30) * 60 + 15
    // = 5415. Among the failures, a foreign character yields 0, but a surplus field or an inner
    // blank keeps what was read, as 3723 for "1:2:3:4".
    const std::vector<Row> rows = {
        {"1:30:15", 0, 5415.0f},
        {"2:30", 0, 150.0f},
        {"45.5", 0, 45.5f},
        {"", 0, 0.0f},
        {"      ", 0, 0.0f},
        {"   1:30   ", 0, 90.0f},
        {"\t1:30", 0, 90.0f},
        {"1:", 0, 60.0f},
        {":30", 0, 30.0f},
        {"0:0:0.25", 0, 0.25f},
        {"1234567890", 0, 1234567890.0f},  // all digits count
        {"1:2:3:4", 2064, 3723.0f},        // a fourth field
        {"1:2:3:", 2064, 3723.0f},
        {"1 2", 2064, 1.0f},               // the fields read so far
        {"1:2 3", 2064, 62.0f},
        {"1:30a", 2064, 0.0f},             // a foreign character: nothing read
        {"-5", 2064, 0.0f},
        {"1,5", 2064, 0.0f},
        {"1.2.3", 2064, 0.0f},             // not a number
        {"2:.", 2064, 2.0f},
    };
    for (const auto& r : rows) {
        // A start value no row expects, so an expected 0 must have been stored by the call.
        float value = -99.0f;
        EXPECT_EQ(FSECTIME(value, r.text), r.status) << '"' << r.text << '"';
        EXPECT_EQ(value, r.value) << '"' << r.text << '"';
    }
}

}  // namespace
}  // namespace drav
