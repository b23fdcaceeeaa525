#include "shell/not_built.h"

namespace drav {

StatusCode CALIBRATE_CMD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }

}  // namespace drav
