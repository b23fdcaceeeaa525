// The audit log: records of the instrument's use sent to the local audit
// service and, for two categories, appended to text files.
#pragma once

#include <cstdint>

#include "support/text.h"

namespace drav {

// Send an audit record of category File with the text (at most 1023
// characters are kept).  Placeholder until the audit log is built: sends
// nothing and returns kNotAvailableYet.
StatusCode AUDIT_FILE(TextIn text);

// A record of category 0 ("Info:"), sent and appended to the Info file.
// Callers ignore the result.  Placeholder until the audit log is built:
// writes nothing and returns kNotAvailableYet.
StatusCode AUDIT_INFO(TextIn text);

// Close the audit connection and mark it none.  Placeholder: there is no
// connection yet, so it does nothing.
void audit_close();

}  // namespace drav
