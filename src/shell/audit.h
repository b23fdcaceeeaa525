// The audit log: records sent to the audit service.
#pragma once

#include "support/text.h"

namespace drav {

// Send an audit record of category File with the text (at most 1023
// characters are kept).  Placeholder until the audit log is built: sends
// nothing and returns kNotAvailableYet.
StatusCode AUDIT_FILE(TextIn text);

}  // namespace drav
