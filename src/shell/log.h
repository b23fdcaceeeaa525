// The log file.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// Write one line to the log file (and to a connected remote client); with
// with_date not 0 the line starts with "!", the date and the time.  Returns
// 0.  Placeholder until the log file is built: writes nothing and returns
// kNotAvailableYet.
StatusCode LOG_WRITE(TextIn text, std::int32_t with_date);

}  // namespace drav
