// The baseline offset of the frame in memory: the third value of its header
// item NEXP, which integrations subtract from every scaled count.  Set when
// a frame is displayed or collected.
#pragma once

#include <cstdint>

namespace drav {

extern std::int32_t FrameBaselineOffset;
// 0 (tests).
void frame_baseline_reset();

}  // namespace drav
