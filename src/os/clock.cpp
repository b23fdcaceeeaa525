/*
 * Supplies the program's time through one replaceable Clock: the clock_ functions forward to
 * whichever clock is installed, the system's by default. Instants are microseconds since 1970 in
 * UTC, with a separate steady count for measuring durations, and the civil time functions turn
 * instants into calendar fields and back. VirtualClock moves only when it is set, advanced, slept
 * on or spun, while ScaledClock runs from the system clock at a multiple of its speed. An
 * installed clock is held by plain pointer and not owned, so it must outlive its use.
 */
#include "os/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace drav {

namespace {

constexpr std::int64_t kUsPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;

// Floor division and remainder for negative instants.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates towards zero: -1 / 86400 gives 0 with remainder -1, which is
    // corrected here to -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Years are counted from March, so that a leap day comes last and does not shift the months
    // after it.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For the
    // latter, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives a year in 0..399. The last day of an
    // era, 146096, becomes 146096 - 100 + 4 - 1 = 145999 and so year 399, not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t timespec_us(const timespec& ts) {
    return static_cast<std::int64_t>(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000;
}

class SystemClock final : public Clock {
public:
    std::int64_t epoch_us() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return timespec_us(ts);
    }
    std::int64_t steady_us() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return timespec_us(ts);
    }
    std::int32_t local_offset_s(std::int64_t epoch_s) override {
        const time_t t = static_cast<time_t>(epoch_s);
        tm local{};
        // A failed conversion counts as UTC.
        if (localtime_r(&t, &local) == nullptr) return 0;
        return static_cast<std::int32_t>(local.tm_gmtoff);
    }
    void sleep_ms(std::int64_t ms) override {
        if (ms <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void spin() override {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
};

// Constant initialisation makes both ready before any dynamic initialiser runs, so other static
// objects may ask for the time while they are constructed.
constinit SystemClock g_system_clock;
constinit std::atomic<Clock*> g_clock{&g_system_clock};

}  // namespace

Clock& current_clock() { return *g_clock.load(std::memory_order_acquire); }

void clock_install(Clock* clock) {
    // Release here pairs with the acquire in current_clock(), so a thread that sees the new
    // pointer also sees the clock fully constructed.
    g_clock.store(clock != nullptr ? clock : &g_system_clock, std::memory_order_release);
}

void clock_reset() { clock_install(nullptr); }

std::int64_t clock_epoch_us() { return current_clock().epoch_us(); }
std::int64_t clock_steady_us() { return current_clock().steady_us(); }
std::int32_t clock_local_offset_s(std::int64_t epoch_s) {
    return current_clock().local_offset_s(epoch_s);
}
void clock_sleep_ms(std::int64_t ms) { current_clock().sleep_ms(ms); }
void clock_spin() { current_clock().spin(); }

CivilTime civil_time_utc(std::int64_t epoch_us) {
    // Floored, so the parts below are never negative: -1 microsecond gives 1969-12-31
    // 23:59:59.999999.
    const std::int64_t seconds = floor_div(epoch_us, kUsPerSecond);
    const std::int64_t days = floor_div(seconds, kSecondsPerDay);
    const std::int64_t of_day = seconds - days * kSecondsPerDay;
    CivilTime t;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(of_day / 3600);
    t.minute = static_cast<int>(of_day / 60 % 60);
    t.second = static_cast<int>(of_day % 60);
    t.microsecond = static_cast<int>(epoch_us - seconds * kUsPerSecond);
    return t;
}

CivilTime civil_time_local(std::int64_t epoch_us) {
    const std::int64_t seconds = floor_div(epoch_us, kUsPerSecond);
    const std::int64_t offset = clock_local_offset_s(seconds);
    // The shifted instant serves only to split into local fields; turning them back with
    // epoch_us_from_utc leaves the offset in.
    return civil_time_utc(epoch_us + offset * kUsPerSecond);
}

std::int64_t epoch_us_from_utc(const CivilTime& t) {
    const std::int64_t days = days_from_civil(t.year, t.month, t.day);
    const std::int64_t seconds =
        days * kSecondsPerDay + std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + t.second;
    return seconds * kUsPerSecond + t.microsecond;
}

// ---- VirtualClock ---------------------------------------------------------------

VirtualClock::VirtualClock(std::int64_t epoch_us, std::int32_t local_offset_s,
                           std::int64_t spin_step_us)
    : epoch_us_(epoch_us), offset_s_(local_offset_s),
      spin_step_us_(spin_step_us > 0 ? spin_step_us : 1) {}

std::int64_t VirtualClock::epoch_us() { return epoch_us_.load(); }
std::int64_t VirtualClock::steady_us() { return steady_us_.load(); }
std::int32_t VirtualClock::local_offset_s(std::int64_t /*epoch_s*/) { return offset_s_.load(); }

void VirtualClock::sleep_ms(std::int64_t ms) {
    // Counts calls with zero or negative times too, though these move no time.
    sleep_calls_.fetch_add(1);
    if (ms <= 0) return;
    slept_ms_.fetch_add(ms);
    advance_us(ms * 1000);
}

// The constructor makes the step at least 1, so a loop that spins until a deadline gets there.
void VirtualClock::spin() { advance_us(spin_step_us_); }

void VirtualClock::set_epoch_us(std::int64_t epoch_us) {
    const std::int64_t before = epoch_us_.exchange(epoch_us);
    // Only a forward jump carries over: 5000 to 8000 adds 3000 to the steady time, while going
    // back to 2000 leaves it alone, so it never decreases.
    if (epoch_us > before) steady_us_.fetch_add(epoch_us - before);
}

void VirtualClock::advance_us(std::int64_t us) {
    if (us <= 0) return;
    epoch_us_.fetch_add(us);
    steady_us_.fetch_add(us);
}

void VirtualClock::set_local_offset_s(std::int32_t offset_s) { offset_s_.store(offset_s); }

// ---- ScaledClock ----------------------------------------------------------------

ScaledClock::ScaledClock(double scale)
    : scale_(scale > 1.0 ? scale : 1.0), epoch_origin_us_(g_system_clock.epoch_us()),
      steady_origin_us_(g_system_clock.steady_us()) {}

std::int64_t ScaledClock::epoch_us() {
    const double real = static_cast<double>(g_system_clock.epoch_us() - epoch_origin_us_);
    // Only the time since construction is scaled, so the clock starts at the system's time without
    // a jump. At scale 10, two real seconds count as twenty.
    return epoch_origin_us_ + static_cast<std::int64_t>(real * scale_);
}

std::int64_t ScaledClock::steady_us() {
    const double real = static_cast<double>(g_system_clock.steady_us() - steady_origin_us_);
    return steady_origin_us_ + static_cast<std::int64_t>(real * scale_);
}

std::int32_t ScaledClock::local_offset_s(std::int64_t epoch_s) {
    return g_system_clock.local_offset_s(epoch_s);
}

void ScaledClock::sleep_ms(std::int64_t ms) {
    if (ms <= 0) return;
    const auto real_us = static_cast<std::int64_t>(static_cast<double>(ms) * 1000.0 / scale_);
    // At scale 10, 1000 ms sleeps 100 real ms. A result cut to 0 becomes 1 microsecond, so a
    // positive request still sleeps.
    std::this_thread::sleep_for(std::chrono::microseconds(real_us > 0 ? real_us : 1));
}

void ScaledClock::spin() { g_system_clock.spin(); }

}  // namespace drav
