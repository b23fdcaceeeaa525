#include "shell/audit.h"

#include "support/err.h"

namespace drav {

StatusCode AUDIT_FILE(TextIn /*text*/) { return kNotAvailableYet; }

}  // namespace drav
