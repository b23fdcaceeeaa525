#include "shell/not_built.h"

namespace drav {

StatusCode SMOOTH_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode SURFACE_CMD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode VIDEO_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode RATEMETER_COMMAND(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode DETECTOR_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode GONIOMETER_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode SCAN_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode DETECTOR_ADD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode GONIOMETER_SHUTTER(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode FLOOD_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode SPATIAL_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode PEAKS_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode PLOTS_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode INTEGRATE_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode CALIBRATE_CMD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }

}  // namespace drav
