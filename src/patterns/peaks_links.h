// The PEAKS options whose modules are not built yet: the manual peak and
// region editor (/MANUAL) and the baseline removal (/BASELINE).  Until they
// are, each answers kNotAvailableYet and does nothing.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

StatusCode PEAKS_MANUAL(std::int32_t command_mode);
StatusCode PEAKS_BASELINE(std::int32_t command_mode);

}  // namespace drav
