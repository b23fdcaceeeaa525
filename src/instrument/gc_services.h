// Goniometer controller services used by the screen.
#pragma once

#include <cstdint>

namespace drav {

// The shutter state word (not 0 while the shutter is open; bit 2 attenuator
// in) and the controller's second value.  Placeholder until the goniometer
// layer is built: 0 and 0.0, as without instrument connection.
void GC_SHUTTER_STATUS(std::int32_t& state, float& second);

}  // namespace drav
