#include "shell/log.h"

#include "support/err.h"

namespace drav {

StatusCode LOG_WRITE(TextIn /*text*/, std::int32_t /*with_date*/) { return kNotAvailableYet; }

}  // namespace drav
