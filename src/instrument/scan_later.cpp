// SCAN options built later: each answers kNotAvailableYet.
#include "instrument/scan_cmd.h"

#include "support/err.h"

namespace drav {

StatusCode SCAN_VELDRONY(std::int32_t& /*mode*/) { return kNotAvailableYet; }
StatusCode SCAN_MULTITARGETS(std::int32_t& /*mode*/) { return kNotAvailableYet; }

}  // namespace drav
