/*
 * Defines the shared baseline offset, which starts at and resets to zero.
 */
#include "frames/frame_baseline.h"

namespace drav {

std::int32_t FrameBaselineOffset = 0;

void frame_baseline_reset() { FrameBaselineOffset = 0; }

}  // namespace drav
