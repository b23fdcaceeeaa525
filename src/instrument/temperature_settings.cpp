#include "instrument/temperature_settings.h"

namespace drav {

namespace {
TemperatureSettings g_settings;
}  // namespace

TemperatureSettings& temperature_settings() { return g_settings; }
void temperature_settings_reset() { g_settings = TemperatureSettings{}; }

}  // namespace drav
