#include "instrument/addreq_flood.h"

namespace drav {

StatusCode ADDREQ_FLOOD(std::int32_t /*mode*/, std::span<std::int32_t> /*image*/,
                        HeaderOut /*header*/, std::span<std::int32_t> /*buffer*/,
                        float /*seconds*/, std::int32_t /*counts*/, std::int32_t /*pre_clear*/,
                        std::int32_t /*test_pattern*/, std::int32_t /*real_time*/,
                        std::int32_t /*white*/, float /*reset_seconds*/,
                        AddStartRoutine /*routine*/) {
    return kNotAvailableYet;
}

}  // namespace drav
