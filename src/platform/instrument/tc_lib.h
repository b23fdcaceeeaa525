// The temperature controller library, simulated: its serial port and the
// texts of its statuses (it has none of its own yet).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

void tc_setport(std::int32_t port, StatusCode& status);
// The buffer is left as it is: the library has no statuses of its own yet.
void tc_get_error_text(StatusCode status, char* buffer, std::int32_t length);

}  // namespace drav
