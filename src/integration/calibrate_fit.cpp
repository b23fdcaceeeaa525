#include "integration/calibrate_fit.h"

#include "support/err.h"

namespace drav {

StatusCode CALIBRATE_FIT(std::span<const float> /*two_theta*/, std::int32_t /*ellipse_rings*/,
                         std::int32_t /*ring_count*/, float& /*distance*/, float /*angle*/,
                         float& /*x*/, float& /*y*/, std::span<const std::int32_t> /*image*/,
                         HeaderOut /*header*/, float /*delta_angle*/) {
    return kNotAvailableYet;
}

}  // namespace drav
