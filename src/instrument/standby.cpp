#include "instrument/standby.h"

namespace drav {

StatusCode STANDBY_CONFIGURE(std::int32_t /*idle_seconds*/, std::int32_t /*exclude_working_hours*/) {
    return kNotAvailableYet;
}

}  // namespace drav
