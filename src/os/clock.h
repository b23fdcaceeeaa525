// The program's one clock.
//
// Everything that reads the time of day, measures an interval or sleeps goes
// through the current Clock.  Normally that is the system clock; tests (and
// the simulated instrument) install a VirtualClock instead, whose time moves
// only when it is told to or when somebody sleeps or busy-waits on it, so
// that waits, time-outs and exposures run in virtual time.
//
// Readings are safe from any thread.  Installing a clock is meant for the
// start of a test or of a simulation, while no other thread reads it.
#pragma once

#include <atomic>
#include <cstdint>

namespace drav {

// Calendar date and time of day.
struct CivilTime {
    int year = 1970;    // four digits
    int month = 1;      // 1-12
    int day = 1;        // 1-31
    int hour = 0;       // 0-23
    int minute = 0;
    int second = 0;
    int microsecond = 0;  // 0-999999
};

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t epoch_us() = 0;
    // Microseconds on a clock that never jumps (origin arbitrary).
    virtual std::int64_t steady_us() = 0;
    // Offset of the local zone east of UTC in seconds at the given instant
    // (seconds since the epoch), summer time included.
    virtual std::int32_t local_offset_s(std::int64_t epoch_s) = 0;
    // Suspend the calling thread for ms milliseconds; 0 or less returns.
    virtual void sleep_ms(std::int64_t ms) = 0;
    // One turn of a busy wait (the caller keeps the processor).
    virtual void spin() = 0;
};

// The current clock (the system clock unless a test installed another).
Clock& current_clock();
// Make clock the current clock; nullptr restores the system clock.  The
// caller keeps the clock alive while it is installed.
void clock_install(Clock* clock);
// Restore the system clock (for tests).
void clock_reset();

// Shorthands for the current clock.
std::int64_t clock_epoch_us();
std::int64_t clock_steady_us();
std::int32_t clock_local_offset_s(std::int64_t epoch_s);
void clock_sleep_ms(std::int64_t ms);
void clock_spin();

// Calendar fields of an instant (microseconds since the epoch) in UTC, and in
// the current clock's local zone.
CivilTime civil_time_utc(std::int64_t epoch_us);
CivilTime civil_time_local(std::int64_t epoch_us);
// Microseconds since the epoch of a UTC calendar time (for tests and the
// simulated instrument to set a virtual clock).
std::int64_t epoch_us_from_utc(const CivilTime& t);

// A clock that stands still until it is moved: sleep_ms advances it by the
// time slept and returns at once, spin advances it by a small step so that a
// busy wait ends.  The wall and the steady time move together; the local
// offset is fixed.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(std::int64_t epoch_us = 0, std::int32_t local_offset_s = 0,
                          std::int64_t spin_step_us = 1000);

    std::int64_t epoch_us() override;
    std::int64_t steady_us() override;
    std::int32_t local_offset_s(std::int64_t epoch_s) override;
    void sleep_ms(std::int64_t ms) override;
    void spin() override;

    // Move the wall time to epoch_us; a move forwards also moves the steady
    // time, a move backwards does not.
    void set_epoch_us(std::int64_t epoch_us);
    void advance_us(std::int64_t us);
    void set_local_offset_s(std::int32_t offset_s);

    // Milliseconds slept in total and the number of sleep_ms calls.
    std::int64_t slept_ms() const { return slept_ms_.load(); }
    std::int64_t sleep_calls() const { return sleep_calls_.load(); }

private:
    std::atomic<std::int64_t> epoch_us_;
    std::atomic<std::int64_t> steady_us_{0};
    std::atomic<std::int32_t> offset_s_;
    std::int64_t spin_step_us_;
    std::atomic<std::int64_t> slept_ms_{0};
    std::atomic<std::int64_t> sleep_calls_{0};
};

// A clock that runs `scale` times faster than the system clock from the
// moment it is made (demonstrations and short end-to-end runs of the
// simulated instrument): its wall and steady times move scale microseconds
// per real microsecond, and a sleep of ms milliseconds takes ms / scale real
// milliseconds.  A scale of 1 or less runs at the system clock's pace.
class ScaledClock : public Clock {
public:
    explicit ScaledClock(double scale);

    std::int64_t epoch_us() override;
    std::int64_t steady_us() override;
    std::int32_t local_offset_s(std::int64_t epoch_s) override;
    void sleep_ms(std::int64_t ms) override;
    void spin() override;

    double scale() const { return scale_; }

private:
    double scale_;
    std::int64_t epoch_origin_us_;
    std::int64_t steady_origin_us_;
};

// Installs a clock for the life of the object and then restores the clock
// that was current before.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(&current_clock()) { clock_install(&clock); }
    ~ScopedClock() { clock_install(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace drav
