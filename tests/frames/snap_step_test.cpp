// Snapping a value to a step grid within limits.
#include <gtest/gtest.h>

#include "frames/integrate_geometry.h"

namespace drav {
namespace {

TEST(SnapToStep, RoundsHalvesAwayFromZeroThenLimits) {
    struct Case {
        float v, lo, hi, step, expected;
    };
    const Case cases[] = {
        {0.75F, -5.0F, 5.0F, 0.5F, 1.0F},     // 1.5 steps -> 2
        {-0.75F, -5.0F, 5.0F, 0.5F, -1.0F},   // away from zero
        {0.7F, -5.0F, 5.0F, 0.5F, 0.5F},
        {7.3F, -5.0F, 5.0F, 0.5F, 5.0F},      // beyond the maximum
        {-9.0F, -5.0F, 5.0F, 0.5F, -5.0F},    // below the minimum
        {1.0F, 3.0F, 2.0F, 0.5F, 2.0F},       // lo > hi yields hi
        {26.46F, -360.0F, 360.0F, 0.05F, 26.45F},
        {2.3F, -5.0F, 5.0F, 0.0F, 2.3F},      // no step: only limited
        {9.0F, -5.0F, 5.0F, 0.0F, 5.0F},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(INTEGRATE_SNAP_TO_STEP(c.v, c.lo, c.hi, c.step), c.expected)
            << c.v << " step " << c.step;
}

}  // namespace
}  // namespace drav
