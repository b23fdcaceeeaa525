// The sample temperature: the settings in force, the wrappers of the
// temperature controller library (the only code that calls it; they call it
// also without instrument connection) and GONIOMETER /TEMP.
#pragma once

#include <cstdint>

#include "shell/params.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// Set by GONIOMETER /TEMP and by CONFIGURE; new frame headers copy them.
struct TemperatureSettings {
    float set_point = -1.0F;  // kelvin; -1 none
    float ramp_rate = 0.0F;   // degrees C per minute
    float hold_time = 0.0F;   // seconds
};

TemperatureSettings& temperature_settings();
// The values at program start, and the /TEMP form's (tests).
void temperature_settings_reset();

// Library wrappers: temperatures in degrees C, ramp rates in degrees C per
// minute; status 0 or the library's.
void TEMP_OPEN(StatusCode& status);
void TEMP_CLOSE(StatusCode& status);
// The controller's serial port (start-up, /TCPORT=).
void TEMP_SET_PORT(std::int32_t port, StatusCode& status);
void TEMP_GET_LIMITS(float& low, float& high, StatusCode& status);
void TEMP_GET_SET_POINT(float& value, StatusCode& status);
// Negative when the controller has no ramp rate that can be set.
void TEMP_GET_RAMP_RATE(float& value, StatusCode& status);
void TEMP_GET_TEMPERATURE(float& value, StatusCode& status);
void TEMP_SET_RAMP_RATE(float value, StatusCode& status);
void TEMP_SET_SET_POINT(float value, StatusCode& status);
// The limit truncated towards zero.
void TEMP_SET_LIMITS(float limit, std::int32_t which, StatusCode& status);
// The text of a status of the library; blank for another status; status 0
// leaves the text untouched.  A member of the error-text chain.
void TEMP_ERROR_TEXT(StatusCode status, TextOut text);

// The /TEMP option of the GONIOMETER menu.
StatusCode GONIOMETER_TEMP(std::int32_t command_mode);
// The form's values, kept for the run (tests).
ParamTable<4>& gonio_temp_params();

}  // namespace drav
