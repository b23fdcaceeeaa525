// Options of the GONIOMETER menu whose modules are not built yet: each
// answers kNotAvailableYet and changes nothing.  When a module is built its
// option moves there and leaves this file.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

// /GENERATOR: the generator's kV and mA.
StatusCode GONIOMETER_GENERATOR(std::int32_t command_mode);
// /TEMP: the sample temperature.
StatusCode GONIOMETER_TEMP(std::int32_t command_mode);

}  // namespace drav
