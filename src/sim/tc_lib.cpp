/*
 * Simulates a temperature controller on the one shared SimInstrument, so the set point, ramp rate
 * and open flag outlive each call. Entries that touch this state get it from world(), which
 * advances the simulation first; those that need the controller then return at require_open()
 * before writing any output. A new set point, or a new rate during a move, restarts the motion
 * through start_ramp().
 */
#include "sim/tc_lib.h"

#include <cmath>
#include <random>

#include "sim/sim_instrument.h"

namespace drav {

namespace {

constexpr SimStatusText kTexts[] = {
    {kTcNoController, "No temperature controller on this port"},
    {kTcNotOpen, "Temperature controller is not open"},
    {kTcOutsideLimits, "Set point outside the controller's limits"},
    {kTcBadRamp, "Bad ramp rate"},
    {kTcBadLimit, "Bad temperature limit"},
};

// The facility sits above the low 16 bits: facility 1155 with code 2 gives 1155 * 65536 + 2 =
// 75694082.
StatusCode own(int code) { return kFacSimTemperature * 65536 + code; }

SimInstrument& world() {
    sim_update();
    return sim_instrument();
}

bool require_open(const SimInstrument& s, StatusCode& status) {
    status = s.temperature_open ? 0 : own(kTcNotOpen);
    return status == 0;
}

// Degrees per second the stage moves at.
double stage_rate(const SimInstrument& s) {
    const double per_minute = s.ramp_rate > 0.0 ? s.ramp_rate : s.settings.temp_fastest;
    return per_minute / 60.0;
}

// Starts from the temperature reached so far, so a change in mid-ramp does not make the stage
// jump.
void start_ramp(SimInstrument& s) {
    s.temperature_motion.start(s.temperature, s.set_point, stage_rate(s));
}

// Reading noise: a Gaussian from the world's seed and the reading's number,
// so that the same calls give the same readings.
double reading_noise(SimInstrument& s) {
    const double sigma = s.settings.temp_noise;
    if (sigma <= 0.0) return 0.0;
    // A fresh generator for each reading makes the noise depend on the seed and the count alone.
    std::mt19937_64 generator(s.settings.seed * 0x9E3779B97F4A7C15ULL + s.temperature_readings);
    std::normal_distribution<double> normal(0.0, sigma);
    const double n = normal(generator);
    // An exact 0 becomes sigma, so the noise is never 0 while it is switched on.
    return n != 0.0 ? n : sigma;
}

}  // namespace

StatusCode tc_setport(std::int32_t port) {
    world().temperature_port = port;
    return 0;
}

StatusCode tc_open() {
    SimInstrument& s = world();
    // The port is compared only here: tc_setport takes any number, and changing it later does not
    // close an open controller.
    if (s.temperature_port != s.settings.temp_port) return own(kTcNoController);
    s.temperature_open = true;
    return 0;
}

StatusCode tc_close() {
    world().temperature_open = false;
    return 0;
}

StatusCode tc_getlimits(float& low, float& high) {
    const SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    low = s.settings.temp_low;
    high = s.settings.temp_high;
    return 0;
}

StatusCode tc_getsettemp(float& value) {
    const SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    value = static_cast<float>(s.set_point);
    return 0;
}

StatusCode tc_getramprate(float& value) {
    const SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    value = s.settings.temp_ramp_settable ? static_cast<float>(s.ramp_rate) : -1.0F;
    return 0;
}

StatusCode tc_gettemp(float& value) {
    SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    // Counted before the noise is drawn, since the count is part of the generator's seed.
    ++s.temperature_readings;
    value = static_cast<float>(s.temperature + reading_noise(s));
    return 0;
}

StatusCode tc_setramprate(float value) {
    SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    if (!s.settings.temp_ramp_settable) return 0;
    // The negated comparison also refuses NaN, which fails >=; isfinite stops infinity.
    if (!(value >= 0.0F) || !std::isfinite(value)) return own(kTcBadRamp);
    s.ramp_rate = value;
    if (s.temperature_motion.active) start_ramp(s);
    return 0;
}

StatusCode tc_settemp(float value) {
    SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    if (!(value >= s.settings.temp_low && value <= s.settings.temp_high)) return own(kTcOutsideLimits);
    s.set_point = value;
    start_ramp(s);
    return 0;
}

StatusCode tc_setlimits(std::int32_t limit, std::int32_t which) {
    SimInstrument& s = world();
    StatusCode status = 0;
    if (!require_open(s, status)) return status;
    const auto value = static_cast<float>(limit);
    // The low limit must stay strictly below the high one: with limits 5 and 50, a low limit of 50
    // is refused.
    if (which == 0 && value < s.settings.temp_high) {
        s.settings.temp_low = value;
    } else if (which == 1 && value > s.settings.temp_low) {
        s.settings.temp_high = value;
    } else {
        return own(kTcBadLimit);
    }
    return 0;
}

void tc_get_error_text(StatusCode status, char* buffer, std::int32_t length) {
    sim_status_text("TEMPCTRL", kFacSimTemperature, kTexts, status, buffer, length);
}

}  // namespace drav
