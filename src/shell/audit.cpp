#include "shell/audit.h"

#include "support/err.h"

namespace drav {

StatusCode AUDIT_INFO(TextIn /*text*/) { return kNotAvailableYet; }

void audit_close() {}

}  // namespace drav
