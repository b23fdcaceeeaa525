#include "shell/log.h"

#include "support/err.h"

namespace drav {

StatusCode LOG_WRITE(TextIn /*text*/, std::int32_t /*with_date*/) { return kNotAvailableYet; }

bool LOG_IS_ON() { return false; }
bool LOG_SCRIPT_IS_ON() { return false; }
StatusCode LOG_CLOSE() { return kNotAvailableYet; }
StatusCode LOG_SCRIPT_CLOSE() { return kNotAvailableYet; }

}  // namespace drav
