// The applied configuration, as far as the shell and the screen use it: the
// file and directory names, the frame size, the distance, the generator
// settings, the graph colours of CONFIGURE /COLORS, and the routines that
// apply and split colours.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// Colours are RRRGGGBBB integers: red x 1000000 + green x 1000 + blue.
struct SystemConfig {
    FixedText<80> config_file_name{"drav._sc"};
    FixedText<32> user_name{"UNKNOWN"};
    FixedText<80> frames_directory{"DRAV$FRAMES:"};      // a logical name, set by start-up
    FixedText<80> calibration_directory{"DRAV$CALIB:"};
    float distance_cm = 12.0F;                           // sample to detector
    float current_kv = 40.0F;                            // the generator as last set or read
    float current_ma = 20.0F;
    float preferred_kv = 0.0F;                           // operating settings
    float preferred_ma = 0.0F;
    float standby_kv = 0.0F;
    float standby_ma = 0.0F;
    std::int32_t frame_size = 1024;                      // pixels
    std::int32_t graph_colour = 255255255;  // "/GRAPH"
    std::int32_t overlay_colour = 255000;   // "/OVERLAY" (000255000)
    std::int32_t match1_colour = 255255;    // "/MATCH1" (000255255)
};

SystemConfig& system_config();
// The built-in defaults (tests).
void system_config_reset();

// Apply the window colours and the colour table of the configuration to the
// screen.  Placeholder until the configuration module is built: returns
// kNotAvailableYet and changes nothing.
StatusCode CONFIGURE_APPLY_COLORS(std::int32_t mode);

// The prompt time-out in seconds of key waits and prompts in command mode
// (configuration field "/TIMEOUT").  Placeholder until the configuration
// module is built: seconds = 10.0 (the default), returns kNotAvailableYet.
StatusCode CONFIGURE_GET_TIMEOUT(float& seconds);
// The minimum count rate in counts per second below which a collected frame
// counts as taken without X-rays ("/MINCPS").  Placeholder: rate = 0.0 (the
// default), returns kNotAvailableYet.
StatusCode CONFIGURE_GET_MIN_CPS(float& rate);

// Apply the configuration form values held in memory to SystemConfig and the
// other modules.  Placeholder until the configuration module is built:
// returns kNotAvailableYet and changes nothing.
StatusCode CONFIGURE_APPLY();

// red = colour div 1000000, green = (colour - red x 1000000) div 1000, blue =
// the remainder.
void CONFIGURE_SPLIT_RGB(std::int32_t colour, std::int32_t& red, std::int32_t& green,
                         std::int32_t& blue);

}  // namespace drav
