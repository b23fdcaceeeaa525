#include "ui/panels.h"

namespace drav {

void PANEL_STATUS_LINE() {}
void PANEL_POSITIONS_FLAGS(std::int32_t /*flags*/) {}
void PANEL_SHUTTER(std::int32_t /*state*/) {}

}  // namespace drav
