/*
 * Passes the detector type to flood_set_linear; mode 0 returns kNotAvailableYet and changes
 * nothing.
 */
#include "corrections/correction_loads.h"

#include "corrections/correction_state.h"

namespace drav {

StatusCode FLOOD_LINEAR(std::int32_t mode) {
    if (mode == 0) return kNotAvailableYet;
    flood_set_linear(flood_services().detector_type());
    return 0;
}

}  // namespace drav
