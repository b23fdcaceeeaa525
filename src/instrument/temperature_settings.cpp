/*
 * Takes a new set point and ramp rate from a form, sends them to the temperature controller and,
 * if asked, waits for the ramp and the hold. GONIOMETER_TEMP opens the controller, leaves the
 * steps to temp_with_controller and closes it again. The controller's limits and present readings
 * go into the form's table first; the accepted values go back to the controller, and g_settings
 * takes them once the wait is over. The form table lives in g_temp between calls.
 */
#include "instrument/temperature_settings.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "instrument/gonio_drive.h"
#include "shell/cmd_support.h"
#include "sim/sim_instrument.h"
#include "sim/tc_lib.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/keys.h"

namespace drav {

namespace {

TemperatureSettings g_settings;

constexpr std::size_t kFields = 4;
constexpr float kLowStart = -275.0F;
constexpr float kHighStart = 2000.0F;

// The row order is fixed by use: temp_with_controller reads numbers[0] to numbers[3] as point,
// rate, hold and wait. The first row's range serves only until the controller's own limits replace
// it.
constexpr std::array<ParamRow, kFields> kRows = {{
    {"$1", "Set Point^deg", "Enter requested temperature in degrees C", "22.0", kParamReal,
     kParamAsk | kParamRequired, kLowStart, kHighStart},
    {"/RAMP", "Ramp Rate^dpm", "Enter requesting ramping rate in degrees C per minute", "100.0",
     kParamReal, kParamAsk, 0.0F, 9999.0F},
    {"/HOLD", "Hold Time^sec", "Enter hold time for stabilizing after reaching set point (secs)",
     "0", kParamTime, kParamAsk, 0.0F, 32767.0F},
    {"/WAIT", "Wait? (Y/N)", "Check for waiting until set point is reached", "Y", kParamTextYesNo,
     0, 0.0F, 1.0F},
}};

struct TempParams {
    ParamTable<kFields> table;
    bool filled = false;
    std::int32_t ramp_style = 2;  // 34 (read-only) once a negative rate was read
};
TempParams g_temp;

enum class WaitEnd { done, ended, interrupted, failed };

// The wait's status line with the temperature read: shown at once and then
// once a second.
class WaitLine {
public:
    explicit WaitLine(const char* what) : what_(what) {}
    // Seconds of the day restart at midnight, so a smaller reading gets a day added. With last_ at
    // 86399.5, a reading of 0.2 counts as 86400.2, only 0.7 s on, and shows nothing; 0.6 makes it
    // 1.1 s and shows. The starting -1.0 lets the first call through.
    void show(float now) {
        double t = time_seconds_of_day();
        if (t < last_) t += 86400.0;
        if (last_ >= 0.0 && t - last_ < 1.0) return;
        last_ = time_seconds_of_day();
        char text[48];
        std::snprintf(text, sizeof text, "Temperature %.1f", static_cast<double>(now));
        CMD_SHOW_MESSAGE(gonio_ramp_wait_line(what_, text));
    }

private:
    const char* what_;
    double last_ = -1.0;
};

// A wait the operator ended (ENTER, ESC, the left button, a break) before
// it was over says where the temperature stood and that the ramp goes on,
// so that what runs next is not taken at the set point unawares; ended by
// the break, status is kInterruptedByUser with those words.
WaitEnd ended_early(RampWaitKey how, float set_point, StatusCode& status) {
    float now = 0.0F;
    // Kept apart from the caller's status, so a failed reading changes only the wording.
    StatusCode read = 0;
    TEMP_GET_TEMPERATURE(now, read);
    char text[96];
    if (read == 0)
        std::snprintf(text, sizeof text, "Temperature wait ended at %.1f deg (%.1f asked)",
                      static_cast<double>(now), static_cast<double>(set_point));
    else
        std::snprintf(text, sizeof text, "Temperature wait ended before %.1f deg",
                      static_cast<double>(set_point));
    status = gonio_ramp_wait_ended(how, text);
    return how == RampWaitKey::interrupted ? WaitEnd::interrupted : WaitEnd::ended;
}

// The ramp to the set point and the hold after it, the temperature read
// shown on the status line.
WaitEnd ramp_and_hold(float set_point, float hold, StatusCode& status) {
    WaitLine ramping("Ramping");
    float now = 0.0F;
    for (;;) {
        TEMP_GET_TEMPERATURE(now, status);
        if (status != 0) return WaitEnd::failed;
        ramping.show(now);
        if (now == set_point) break;
        TIME_SLEEP(0.01F);
        const RampWaitKey key = gonio_ramp_wait_key();
        if (key != RampWaitKey::none) return ended_early(key, set_point, status);
    }
    WaitLine holding("Holding");
    holding.show(now);
    const double start = time_seconds_of_day();
    for (;;) {
        double t = time_seconds_of_day();
        // One added day is enough, as the form's hold range ends at 32767 s. A 20 s hold begun at
        // 86390 ends at a reading of 10, taken as 86410.
        if (t < start) t += 86400.0;
        if (t - start >= static_cast<double>(hold)) break;
        TIME_SLEEP(0.01F);
        const RampWaitKey key = gonio_ramp_wait_key();
        if (key != RampWaitKey::none) return ended_early(key, set_point, status);
        TEMP_GET_TEMPERATURE(now, status);
        if (status != 0) return WaitEnd::failed;
        holding.show(now);
    }
    return WaitEnd::done;
}

// Steps between a good open and the close; status 0 or the first failure.
StatusCode temp_with_controller(std::int32_t command_mode) {
    ParamTable<kFields>& t = gonio_temp_params();
    StatusCode status = 0;
    float low = 0.0F;
    float high = 0.0F;
    float set_point = 0.0F;
    float ramp = 0.0F;
    TEMP_GET_LIMITS(low, high, status);
    if (status != 0) return status;
    TEMP_GET_SET_POINT(set_point, status);
    if (status != 0) return status;
    TEMP_GET_RAMP_RATE(ramp, status);
    if (status != 0) return status;
    // Later forms keep this style too, until temperature_settings_reset.
    if (ramp < 0.0F) g_temp.ramp_style = 34;
    t.minima[0] = low;
    t.maxima[0] = high;
    // Mode 0 starts from the controller's present values; in other modes the table keeps what it
    // held. The text is rounded to one decimal, so 21.96 shows as 22.0.
    if (command_mode == 0) {
        const std::array<float, 2> read = {set_point, ramp};
        for (std::size_t i = 0; i < read.size(); ++i) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(read[i]));
            t.numbers[i] = read[i];
            t.values[i].set(buffer);
        }
    }
    static constexpr std::array<std::int32_t, kFields> kLayoutRows = {0, 1, 2, 3};
    static constexpr std::array<std::int32_t, kFields> kWidths = {10, 10, 0, 0};
    const std::array<std::int32_t, kFields> styles = {2, g_temp.ramp_style, 2, 1};
    const ParamLayout layout{kLayoutRows, styles, kWidths, {}};
    ParamBlock block = t.block();
    CMD_GET_PARAMS_FORM(command_mode, block, layout, 35, CMD_NO_LIST, status);
    if (status != 0) return status;

    const float new_point = t.numbers[0];
    const float new_ramp = t.numbers[1];
    const float hold = t.numbers[2];
    const bool wait = std::lround(t.numbers[3]) == 1;
    // The rate goes first, so that it is already set when the new point starts the ramp. If it
    // fails, the new point is not sent.
    TEMP_SET_RAMP_RATE(new_ramp, status);
    if (status != 0) return status;
    TEMP_SET_SET_POINT(new_point, status);
    if (status != 0) return status;
    bool ended = false;
    // A hold implies the wait, since it can only begin at the set point: /WAIT N with a hold of 60
    // s still waits for the ramp, while N with 0 skips both.
    if (wait || hold > 0.001F) {
        switch (ramp_and_hold(new_point, hold, status)) {
            case WaitEnd::done: break;
            // Counts as success: the settings are stored and the command can be recorded. The flag
            // keeps the blank message below from wiping the text about the ended wait.
            case WaitEnd::ended: ended = true; break;
            case WaitEnd::interrupted: return status;  // where it stood said; the break flag stays set
            case WaitEnd::failed: return status;
        }
    }
    if (!ended) CMD_SHOW_MESSAGE(" ");
    // Stored in kelvin, so 22.0 becomes 295.0. A failed or interrupted wait has returned before
    // this point and leaves the earlier settings in place.
    g_settings.set_point = new_point + 273.0F;
    g_settings.ramp_rate = new_ramp;
    g_settings.hold_time = hold;
    if (cmd_services().script_is_on())
        CMD_RECORD_COMMAND("GONIOMETER /TEMP", static_cast<std::int32_t>(kFields), t.names,
                           t.values, t.flags);
    return 0;
}

}  // namespace

TemperatureSettings& temperature_settings() { return g_settings; }
void temperature_settings_reset() {
    g_settings = TemperatureSettings{};
    g_temp = TempParams{};
}

// Filled on first use only, so changes made through the reference last until
// temperature_settings_reset clears the flag and the next call fills the table anew.
ParamTable<4>& gonio_temp_params() {
    if (!g_temp.filled) {
        param_table_fill(g_temp.table, kRows);
        g_temp.filled = true;
    }
    return g_temp.table;
}

void TEMP_OPEN(StatusCode& status) { status = tc_open(); }
void TEMP_CLOSE(StatusCode& status) { status = tc_close(); }
void TEMP_SET_PORT(std::int32_t port, StatusCode& status) { status = tc_setport(port); }
void TEMP_GET_LIMITS(float& low, float& high, StatusCode& status) {
    status = tc_getlimits(low, high);
}
void TEMP_GET_SET_POINT(float& value, StatusCode& status) { status = tc_getsettemp(value); }
void TEMP_GET_RAMP_RATE(float& value, StatusCode& status) { status = tc_getramprate(value); }
void TEMP_GET_TEMPERATURE(float& value, StatusCode& status) { status = tc_gettemp(value); }
void TEMP_SET_RAMP_RATE(float value, StatusCode& status) { status = tc_setramprate(value); }
void TEMP_SET_SET_POINT(float value, StatusCode& status) { status = tc_settemp(value); }
void TEMP_SET_LIMITS(float limit, std::int32_t which, StatusCode& status) {
    // Truncated towards zero; a limit beyond the integer range is clamped.
    const float bounded = std::fmax(std::fmin(limit, 2.0e9F), -2.0e9F);
    // Casting a float beyond the int32 end of 2147483647 is undefined, hence the bound. A NaN
    // becomes 2.0e9, because fmin returns its other argument.
    status = tc_setlimits(static_cast<std::int32_t>(bounded), which);
}

void TEMP_ERROR_TEXT(StatusCode status, TextOut text) {
    if (status == 0) return;
    text_blank(text);
    tc_get_error_text(status, text.data(), static_cast<std::int32_t>(text.size()));
    sim_text_end(text);
}

// Only a good open is paired with a close, which then runs however the steps between ended. Their
// failure outranks the close's status.
StatusCode GONIOMETER_TEMP(std::int32_t command_mode) {
    StatusCode status = 0;
    TEMP_OPEN(status);
    if (status != 0) return status;
    const StatusCode result = temp_with_controller(command_mode);
    StatusCode closed = 0;
    TEMP_CLOSE(closed);
    return result != 0 ? result : closed;
}

}  // namespace drav
