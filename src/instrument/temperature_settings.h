// The sample temperature settings in force.
#pragma once

namespace drav {

// Set by GONIOMETER /TEMP and by CONFIGURE; new frame headers copy them.
// The temperature control module that sets them is not built yet: the
// record holds its values at program start.
struct TemperatureSettings {
    float set_point = -1.0F;  // kelvin; -1 none
    float ramp_rate = 0.0F;   // degrees C per minute
    float hold_time = 0.0F;   // seconds
};

TemperatureSettings& temperature_settings();
// The values at program start (tests).
void temperature_settings_reset();

}  // namespace drav
