// The log file.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// Write the text without trailing blanks as one line of the log file
// (with_date nonzero: "!", the date and the time first) and send it to the
// remote client.  Placeholder until the log file is built: writes nothing and
// returns kNotAvailableYet.
StatusCode LOG_WRITE(TextIn text, std::int32_t with_date);

}  // namespace drav
