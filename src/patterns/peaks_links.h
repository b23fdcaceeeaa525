// The PEAKS option whose module is not built yet: the manual peak and
// region editor (/MANUAL).  Until it is, it answers kNotAvailableYet and
// does nothing.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

StatusCode PEAKS_MANUAL(std::int32_t command_mode);

}  // namespace drav
