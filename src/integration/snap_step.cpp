/*
 * Works in double to find the nearest whole step, then limits the result, so a limit off the grid
 * is returned unsnapped.
 */
#include "integration/snap_step.h"

#include <cmath>

namespace drav {

float INTEGRATE_SNAP_TO_STEP(float v, float lo, float hi, float step) {
    float r = v;
    if (step != 0.0F && std::isfinite(step)) {
        const double q = std::round(static_cast<double>(v) / static_cast<double>(step));
        r = static_cast<float>(q * static_cast<double>(step));
    }
    if (r < lo) r = lo;
    if (r > hi) r = hi;
    return r;
}

}  // namespace drav
