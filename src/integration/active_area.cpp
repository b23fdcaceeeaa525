#include "integration/active_area.h"

namespace drav {

void INTEGRATE_LOAD_ACTIVE_AREA() {}

bool INTEGRATE_PIXEL_ACTIVE(std::int32_t /*x*/, std::int32_t /*y*/) { return true; }

}  // namespace drav
