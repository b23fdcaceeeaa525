/*
 * Refuses both project calls with kNotAvailableYet.
 */
#include "config/proj_services.h"

#include "support/err.h"

namespace drav {

// The output arguments stay as the caller set them.
StatusCode PROJECT_SELECT(std::int32_t, std::int32_t, TextOut, TextOut, std::int32_t&) {
    return kNotAvailableYet;
}

StatusCode PROJECT_NEW(std::int32_t) { return kNotAvailableYet; }

}  // namespace drav
