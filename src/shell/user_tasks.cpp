#include "shell/user_tasks.h"

#include "support/err.h"

namespace drav {

StatusCode USER_READ_MENU(std::int32_t /*count*/, std::span<FixedText<40>> /*labels*/,
                          std::span<FixedText<80>> /*helps*/) {
    return kNotAvailableYet;
}

}  // namespace drav
