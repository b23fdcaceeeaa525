#include "patterns/peaks_links.h"

namespace drav {

StatusCode PEAKS_MANUAL(std::int32_t /*command_mode*/) { return kNotAvailableYet; }

}  // namespace drav
