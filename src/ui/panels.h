// The status panel of screen area 12: positions, shutter and status lines.
#pragma once

#include <cstdint>

namespace drav {

// Lines 5 to 8 of the status panel (distance, corrections, generator, frame
// size and detector state).  Placeholder until the panels are built: draws
// nothing.
void PANEL_STATUS_LINE();
// Lines 1 to 3 (the stage positions) with the axes of the flag word marked.
// Placeholder: draws nothing.
void PANEL_POSITIONS_FLAGS(std::int32_t flags);
// Line 4 from a shutter state word (not 0 open; bit 2 attenuator in).
// Placeholder: draws nothing.
void PANEL_SHUTTER(std::int32_t state);

}  // namespace drav
