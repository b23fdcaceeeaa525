/*
 * Turns readings of the program's clock into local dates, times of day and fixed-width texts,
 * holds up the caller for a given time, and reads numbers written in base 60. Local values come
 * through OS_LOCAL_TIME, while the millisecond count is worked out from the epoch reading itself
 * and so ignores the time zone. The two text routines fill in missing arguments from the clock,
 * record the values in one shared state and then write through put_three.
 */
#include "support/timeutil.h"

#include "support/lnm.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "support/err.h"
#include "support/str.h"

namespace drav {

namespace {

// Run-time I/O error of an internal write that overflows its record.
constexpr int kIoOutputOverflow = 66;

constexpr std::int64_t kUsPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMaxSleepMs = 2147483647;

TimeTextState g_time_text;

// C++ division cuts toward zero; stepping down when the signs differ and a remainder is left keeps
// the parts of a negative clock reading in range: -1 microsecond is second -1, with 999,999
// microseconds on top.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// 1 for day-first dates (TEKO$DATE reads EUROPEAN), else 0.
int read_date_order() {
    FixedText<80> field;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$DATE", field, status);
    if (status != 0) return 0;
    return STR_COMPARE_NOCASE(field.view(), "EUROPEAN", 8) == 0 ? 1 : 0;
}

// Two-digit zero-padded field, "**" when the value does not fit.
void put_two(char* out, int v) {
    if (v < 0 || v > 99) {
        out[0] = out[1] = '*';
        return;
    }
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// Write "aa<sep>bb<sep>cc" into text; status 0 or the overflow error.
StatusCode put_three(TextOut text, int a, int b, int c, char sep) {
    char s[8];
    put_two(s, a);
    s[2] = sep;
    put_two(s + 3, b);
    s[5] = sep;
    put_two(s + 6, c);
    text_set(text, std::string_view(s, sizeof s));
    return text.size() < sizeof s ? ERR_IOSTAT(kIoOutputOverflow) : 0;
}

// One sexagesimal field (digits and at most one point; empty reads as 0).
bool read_field(std::string_view field, float& value) {
    if (field.empty()) {
        value = 0.0f;
        return true;
    }
    const char* first = field.data();
    const char* last = first + field.size();
    // The fixed format refuses exponents, and the end test refuses leftovers: '1.2.3' stops at its
    // second point. A lone '.' has no digits and fails with an error code.
    const auto r = std::from_chars(first, last, value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == last;
}

bool is_field_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

// ---- Clock readings ------------------------------------------------------------------

void OS_LOCAL_TIME(int& year, int& month, int& day, int& hour, int& minute, int& second,
                   int& hundredths) {
    const CivilTime t = civil_time_local(clock_epoch_us());
    year = t.year;
    month = t.month;
    day = t.day;
    hour = t.hour;
    minute = t.minute;
    second = t.second;
    hundredths = t.microsecond / 1000 / 10;
}

void TIME_TODAY(int& month, int& day, int& year) {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    OS_LOCAL_TIME(year, month, day, hour, minute, second, hundredths);
}

// Takes its own clock reading, so a date from TIME_TODAY and a time from here can fall on either
// side of midnight; OS_LOCAL_TIME gives both for one instant.
void TIME_NOW(int& hour, int& minute, int& second, int& hundredths) {
    int year = 0, month = 0, day = 0;
    OS_LOCAL_TIME(year, month, day, hour, minute, second, hundredths);
}

void OS_MS_OF_DAY(double& milliseconds, double& wrap) {
    const std::int64_t us = clock_epoch_us();
    const std::int64_t seconds = floor_div(us, kUsPerSecond);
    // Worked through: 86,401,234,567 microseconds are 86,401 whole seconds and 234 ms; one day
    // taken off leaves second 1, so the result is 1234.
    const std::int64_t ms = (us - seconds * kUsPerSecond) / 1000;
    const std::int64_t of_day = seconds - floor_div(seconds, kSecondsPerDay) * kSecondsPerDay;
    milliseconds = static_cast<double>(of_day * 1000 + ms);
    wrap = kMsPerDay;
}

void TIME_MS_OF_DAY(double& milliseconds, double& wrap) { OS_MS_OF_DAY(milliseconds, wrap); }

double time_seconds_of_day() {
    double ms = 0.0;
    double wrap = 0.0;
    TIME_MS_OF_DAY(ms, wrap);
    return ms / 1000.0;
}

// ---- Date and time texts ---------------------------------------------------------------

TimeTextState& time_text_state() { return g_time_text; }

void time_text_state_reset() { g_time_text = TimeTextState{}; }

StatusCode TIME_DATE_STRING(int month, int day, int year, TextOut text) {
    if (month <= 0) TIME_TODAY(month, day, year);
    TimeTextState& st = g_time_text;
    if (st.date_order < 0) st.date_order = read_date_order();
    // The full year is kept here, only the text is cut to two digits, and the values are stored
    // even if the text then proves too short.
    st.month = month;
    st.day = day;
    st.year = year;
    const int yy = year % 100;
    return st.date_order == 1 ? put_three(text, day, month, yy, '/')
                              : put_three(text, month, day, yy, '/');
}

StatusCode TIME_CLOCK_STRING(int hour, int minute, int second, TextOut text) {
    if (hour < 0) {
        int hundredths = 0;
        TIME_NOW(hour, minute, second, hundredths);
    }
    TimeTextState& st = g_time_text;
    st.hour = hour;
    st.minute = minute;
    st.second = second;
    return put_three(text, hour, minute, second, ':');
}

// ---- Waits ------------------------------------------------------------------------------

void TIME_SLEEP(float seconds) {
    if (!(seconds >= 0.0f)) return;  // negative, or not a number
    const double ms = static_cast<double>(seconds) * 1000.0 + 0.5;
    // The limit is tested as a double, before the cast, because converting an infinite or too
    // large value to an integer is undefined.
    clock_sleep_ms(ms >= static_cast<double>(kMaxSleepMs) ? kMaxSleepMs
                                                           : static_cast<std::int64_t>(ms));
}

void TIME_BUSY_WAIT(float seconds) {
    if (!(seconds > 0.0f)) return;
    double wait_us = static_cast<double>(seconds) * 1.0e6;
    // The cap, just under 25 days, also gives an infinite request an end.
    if (wait_us > static_cast<double>(kMaxSleepMs) * 1000.0) wait_us = static_cast<double>(kMaxSleepMs) * 1000.0;
    const std::int64_t start = clock_steady_us();
    while (static_cast<double>(clock_steady_us() - start) < wait_us) clock_spin();
}

// ---- Sexagesimal numbers ------------------------------------------------------------

bool fsectime_value(float& value, TextIn text) {
    value = 0.0f;
    FixedText<80> work(text);
    STR_LEFT_JUSTIFY(work.span());
    const std::string_view t =
        work.view().substr(0, static_cast<std::size_t>(STR_LEN_NONBLANK(work.view())));
    // Checking the whole text first makes a bad character late in it leave 0, not a partial value:
    // '1:x' gives 0, whereas '1:2 3' fails later and leaves 62.
    for (char c : t) {
        if (!is_field_char(c) && c != ':' && c != ' ') return false;
    }
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        std::size_t end = pos;
        while (end < t.size() && is_field_char(t[end])) ++end;
        float f = 0.0f;
        if (!read_field(t.substr(pos, end - pos), f)) return false;
        // Each further field scales up what came before: '1:30:15' goes 1, 90, 5415.
        value = value * 60.0f + f;
        if (end == t.size()) return true;  // only blanks follow
        if (t[end] != ':') return false;
        // A colon at the end opens an empty field, so '5:' is 300; after the third field it still
        // counts as a fourth and is refused.
        pos = end + 1;
    }
    return false;  // a fourth field
}

StatusCode FSECTIME(float& value, TextIn text) {
    return fsectime_value(value, text) ? 0 : ERR_IOSTAT(kIoInputConversion);
}

}  // namespace drav
