#include "ui/print.h"

namespace drav {

StatusCode PRINT_QUICK(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

StatusCode print_title(TextOut title) {
    text_blank(title);
    return kNotAvailableYet;
}

StatusCode PRINT_GET_PARAMS(TextOut, std::int32_t&, std::int32_t&, std::int32_t&) {
    return kNotAvailableYet;
}

StatusCode PRINT_SET_PARAMS(TextIn, std::int32_t, std::int32_t, std::int32_t) {
    return kNotAvailableYet;
}

}  // namespace drav
