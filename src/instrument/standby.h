// The generator standby timer: when the shutter stays closed for the idle
// time, the generator goes to its standby settings.
#pragma once

#include <cstdint>

#include "support/err.h"

namespace drav {

// Take the idle time in seconds (only when it is above 0) and the flag that
// moves a due time inside working hours to after them (always taken).
// Placeholder until the standby timer is built: returns kNotAvailableYet and
// keeps nothing.
StatusCode STANDBY_CONFIGURE(std::int32_t idle_seconds, std::int32_t exclude_working_hours);

}  // namespace drav
