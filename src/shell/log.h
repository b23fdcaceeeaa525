// The log file and the script recording.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// Write one line to the log file (and to a connected remote client); with
// with_date not 0 the line starts with "!", the date and the time.  Returns
// 0.  Placeholder until the log file is built: writes nothing and returns
// kNotAvailableYet.
StatusCode LOG_WRITE(TextIn text, std::int32_t with_date);

// True while the log file is open and on (the check mark of LOGFILE
// /LTOGGLE).  Placeholder until the log file is built: false.
bool LOG_IS_ON();
// True while the script recording is open and on (LOGFILE /STOGGLE).
// Placeholder: false.
bool LOG_SCRIPT_IS_ON();
// Close the log file; 0 also when it was closed.  Placeholder until the log
// file is built: returns kNotAvailableYet.
StatusCode LOG_CLOSE();
// Close the script recording; 0 also when it was closed.  Placeholder:
// returns kNotAvailableYet.
StatusCode LOG_SCRIPT_CLOSE();

}  // namespace drav
