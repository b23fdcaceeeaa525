#include "corrections/correction_loads.h"

#include "config/system_config.h"
#include "corrections/correction_state.h"

namespace drav {

namespace {
constexpr std::string_view kLinear = "LINEAR";
}  // namespace

StatusCode FLOOD_LOAD_TABLE(std::int32_t /*mode*/) { return kNotAvailableYet; }

StatusCode SPATIAL_LOAD_TABLE(std::int32_t /*mode*/) { return kNotAvailableYet; }

StatusCode FLOOD_LINEAR(std::int32_t mode) {
    if (mode == 0) return kNotAvailableYet;
    FloodCorrection& flood = flood_correction();
    flood.name.set(kLinear);
    flood_set_linear_tables(flood, system_config().frame_size);
    return 0;
}

StatusCode SPATIAL_LINEAR(std::int32_t mode) {
    if (mode == 0) return kNotAvailableYet;
    spatial_correction().name.set(kLinear);
    return 0;
}

}  // namespace drav
