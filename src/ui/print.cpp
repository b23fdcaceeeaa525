#include "ui/print.h"

namespace drav {

StatusCode PRINT_QUICK(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

}  // namespace drav
