#include "shell/not_built.h"

#include "patterns/curve_write.h"
#include "shell/slam.h"

namespace drav {

StatusCode SCAN_MENU(std::int32_t& /*mode*/) { return kCommandNotBuilt; }
namespace {
// Is the qualifier on the command line?
bool named(TextIn qualifier) {
    FixedText<80> value;
    float number = 0.0F;
    return SLAM_GET_ITEM(qualifier, value.span(), number) != 0;
}
}  // namespace

// Of INTEGRATE only /WRITE is built: run when named.
StatusCode INTEGRATE_MENU(std::int32_t& mode) {
    return named("/WRITE") ? INTEGRATE_WRITE(mode) : kCommandNotBuilt;
}
StatusCode CALIBRATE_CMD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }

}  // namespace drav
