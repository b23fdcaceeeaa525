// Snapping a value to a step grid within limits: the pointer readouts of the
// peak tools, the plots and the calibration tools use it.
#pragma once

namespace drav {

// r = (v / step rounded to the nearest integer, halves away from zero) x
// step; then r < lo gives lo, then r > hi gives hi (so lo > hi yields hi).
// A step of 0 (or one that is not finite) snaps nothing: v is only limited.
float INTEGRATE_SNAP_TO_STEP(float v, float lo, float hi, float step);

}  // namespace drav
