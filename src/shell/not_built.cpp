#include "shell/not_built.h"

#include "patterns/curve_load.h"
#include "patterns/curve_write.h"
#include "patterns/peaks_simulate.h"
#include "patterns/profile_cmd.h"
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

// Of PEAKS only /SIMULATE, /PROFILE and /LOAD are built, of INTEGRATE only
// /WRITE: run when named.
StatusCode PEAKS_MENU(std::int32_t& mode) {
    if (named("/SIMULATE")) return PEAKS_SIMULATE(mode);
    if (named("/PROFILE")) return PROFILE_MENU(mode);
    return named("/LOAD") ? PEAKS_LOAD(mode) : kCommandNotBuilt;
}
StatusCode INTEGRATE_MENU(std::int32_t& mode) {
    return named("/WRITE") ? INTEGRATE_WRITE(mode) : kCommandNotBuilt;
}
StatusCode CALIBRATE_CMD(std::int32_t& /*mode*/) { return kCommandNotBuilt; }

}  // namespace drav
