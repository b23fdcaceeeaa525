#include "shell/not_built.h"

namespace drav {

StatusCode PLOTS_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
StatusCode CALIBRATE_CMD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }

}  // namespace drav
