#include "shell/audit.h"

#include "support/err.h"

namespace drav {

StatusCode AUDIT_FILE(TextIn /*text*/) { return kNotAvailableYet; }

StatusCode AUDIT_INFO(TextIn /*text*/) { return kNotAvailableYet; }

void audit_close() {}

}  // namespace drav
