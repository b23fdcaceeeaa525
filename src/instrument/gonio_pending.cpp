/*
 * Both handlers ignore their command mode and return the same constant status.
 */
#include "instrument/gonio_pending.h"

namespace drav {

StatusCode GONIOMETER_GENERATOR(std::int32_t /*command_mode*/) { return kNotAvailableYet; }
StatusCode GONIOMETER_TEMP(std::int32_t /*command_mode*/) { return kNotAvailableYet; }

}  // namespace drav
