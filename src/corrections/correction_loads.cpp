#include "corrections/correction_loads.h"

#include "corrections/correction_state.h"

namespace drav {

namespace {
constexpr std::string_view kLinear = "LINEAR";
}  // namespace

StatusCode SPATIAL_LOAD_TABLE(std::int32_t /*mode*/) { return kNotAvailableYet; }

StatusCode FLOOD_LINEAR(std::int32_t mode) {
    if (mode == 0) return kNotAvailableYet;
    flood_set_linear(flood_services().detector_type());
    return 0;
}

StatusCode SPATIAL_LINEAR(std::int32_t mode) {
    if (mode == 0) return kNotAvailableYet;
    spatial_correction().name.set(kLinear);
    return 0;
}

}  // namespace drav
