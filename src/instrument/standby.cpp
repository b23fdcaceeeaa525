/*
 * Puts the generator to its standby values once an armed due time has passed. All functions share
 * one record: STANDBY_CONFIGURE sets the rule, STANDBY_START turns it into an absolute due time,
 * and standby_check, called again and again by the program, compares that with the clock. Firing
 * disarms the record and leaves a message, which standby_acknowledge later shows once.
 */
#include "instrument/standby.h"

#include <algorithm>
#include <cstdio>

#include "instrument/gc_services.h"
#include "os/clock.h"
#include "shell/cmd_support.h"
#include "ui/panels.h"

namespace drav {

namespace {

StandbyState g_standby;

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t now_seconds() { return clock_epoch_us() / 1000000; }

// Rounds down where plain division rounds towards zero: -1 by 86400 gives -1, so times before 1970
// fall on the right day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

StandbyState& standby_state() { return g_standby; }

void standby_reset() { g_standby = StandbyState{}; }

StatusCode STANDBY_CONFIGURE(std::int32_t idle_seconds, std::int32_t exclude_working_hours) {
    if (idle_seconds > 0) g_standby.idle_seconds = idle_seconds;
    g_standby.exclude_working_hours = exclude_working_hours;
    return 0;
}

std::int64_t standby_due_time(std::int64_t now_s, std::int32_t idle_seconds, bool exclude) {
    const std::int64_t due = now_s + idle_seconds;
    if (!exclude) return due;
    // The offset is the one valid at the due time, which a clock change may make different from
    // today's.
    const std::int64_t local = due + clock_local_offset_s(due);
    const std::int64_t day = floor_div(local, kSecondsPerDay);
    const std::int64_t second_of_day = local - day * kSecondsPerDay;
    // 1970-01-01 was a Thursday: weekday 0 Monday .. 6 Sunday.
    const std::int64_t weekday = ((day % 7) + 7 + 3) % 7;
    const std::int64_t hour = second_of_day / 3600;
    if (weekday <= 4 && hour >= 8 && hour <= 16)
        return due - second_of_day + 17 * 3600 + idle_seconds;
    return due;
}

StatusCode STANDBY_START(float kv, float ma) {
    if (kv > 0.0F) g_standby.kv = kv;
    if (ma > 0.0F) g_standby.ma = ma;
    // Fixed at arming, so a later STANDBY_CONFIGURE does not move it.
    g_standby.due = standby_due_time(now_seconds(), g_standby.idle_seconds,
                                     g_standby.exclude_working_hours != 0);
    g_standby.armed = true;
    ++g_standby.generation;
    return 0;
}

StatusCode STANDBY_STOP() {
    g_standby.armed = false;
    g_standby.due = -1;
    return 0;
}

bool standby_check() {
    if (!g_standby.armed || gc_library_depth() != 0) return false;
    if (now_seconds() < g_standby.due) return false;
    // Disarmed before the calls below, so a check made from within them cannot fire again.
    g_standby.armed = false;
    g_standby.due = -1;
    StatusCode status = 0;
    GC_SET_GENERATOR(g_standby.kv, g_standby.ma, status);
    PANEL_STATUS_LINE();
    char text[96];
    std::snprintf(text, sizeof text, "Generator is idle. Placed into standby mode: %d kv %d ma",
                  static_cast<int>(g_standby.kv), static_cast<int>(g_standby.ma));
    g_standby.pending_message = text;
    CMD_SHOW_MESSAGE(g_standby.pending_message);
    return true;
}

std::int64_t standby_due_in_ms() {
    if (!g_standby.armed) return -1;
    constexpr std::int64_t kLookAgainMs = 1000;
    // Rounded up: one microsecond left gives 1 ms, not an early 0.
    const std::int64_t left_ms = (g_standby.due * 1000000 - clock_epoch_us() + 999) / 1000;
    if (left_ms > 0) return std::min(left_ms, kLookAgainMs);
    return gc_library_depth() != 0 ? kLookAgainMs : 0;
}

void standby_acknowledge() {
    if (g_standby.pending_message.empty()) return;
    // Emptied before the wait, so the message cannot be shown twice.
    const std::string text = std::move(g_standby.pending_message);
    g_standby.pending_message.clear();
    CMD_WAIT_FOR_KEY(text);
}

}  // namespace drav
