// Slice integration: a straight band of the detector along a line of
// constant chi through the direct-beam point, half-height pixels on either
// side of the line, integrated into the curve in memory as intensity
// against signed 2-theta (negative values lie on the far side of the direct
// beam), so that one curve shows the same ring on both sides of the beam.
//
// Positions inside are frame pixels with rows counted from the top of
// FrameImage; the beam centre handed in is already flipped.  Every
// real-to-integer conversion saturates (integrate_nint / integrate_int).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "frames/hdr.h"
#include "integration/integrate_sum.h"
#include "shell/params.h"
#include "support/text.h"

namespace drav {

// Select and integrate a slice.  warning_level goes to the unwarped check
// (2 and above: no question).  The four slice values are in and out (the
// interactive edit changes them).  1030 without a display slot 1 to 5, the
// status of a failing header read, 1029 for a quit edit or an early break.
StatusCode INTEGRATE_SLICE_SELECT(std::int32_t warning_level, float& two_theta_begin,
                                  float& two_theta_end, float& chi, float& half_height,
                                  std::int32_t normalisation, float step,
                                  std::span<const std::int32_t> image, HeaderIn header,
                                  bool interactive);

// Integrate the slice into RawTrace (at most 16384 points; the curve's x
// start is the first point's 2-theta, a multiple of step), plot it over the
// frame and return 0, or 1029 after a break (the curve cleared unless the
// points done are kept).  frame carries the image and the geometry (its
// limits, step and mode are not read); ConicGeometry must hold the same
// geometry.
StatusCode INTEGRATE_SLICE_SUM(float two_theta_begin, float two_theta_end, float chi,
                               float half_height, std::int32_t normalisation, float step,
                               const ConicRegion& frame);

// The outline of a band from start to end with the offset (dx, dy), in
// display pixels, in the current colour and drawing mode: both long edges
// (the second only for a nonzero offset, else they would be one line) and
// the two end caps (the second only when the ends differ), so that XOR
// drawing shows every part and a second drawing erases it.
void INTEGRATE_SLICE_DRAW_OUTLINE(std::array<std::int32_t, 2> start, std::array<std::int32_t, 2> end,
                                  std::int32_t dx, std::int32_t dy);

// The half-height as an integer offset perpendicular to the line through
// (x[0], y[0]) and (x[1], y[1]).
void INTEGRATE_SLICE_OFFSET(std::int32_t& dx, std::int32_t& dy, std::array<std::int32_t, 2> x,
                            std::array<std::int32_t, 2> y, float half_height);

// Distance of pixel (px, py) from the line through two pixels.
float INTEGRATE_POINT_LINE_DISTANCE(std::array<std::int32_t, 2> x, std::array<std::int32_t, 2> y,
                                    std::int32_t px, std::int32_t py);

// chi when the directions from (x0, y0) to the two pixels differ by at most
// 90 degrees; else -chi when |swing| < 90 and 360 - chi otherwise.
float INTEGRATE_MIRROR_CHI(float chi, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                           std::int32_t y2, std::int32_t x0, std::int32_t y0, float swing);

// -1, 0 or 1.
std::int32_t INTEGRATE_INT_SIGN(std::int32_t value);

// The signed 2-theta extent of the displayed frame.
void INTEGRATE_FRAME_2THETA_LIMITS(float& lowest, float& highest, HeaderIn header,
                                   StatusCode& status);

// The slice form's record pair: 6 texts of 80 characters, not a record of
// the configuration file.
StatusCode INTEGRATE_SLICE_SAVE_DEFAULTS();
// (Its 6 values: "$1" 2-theta start, "$2" end, "$3" chi, "$4" height,
// "/NORMAL", "STEPSIZE".)
StatusCode INTEGRATE_SLICE_LOAD_DEFAULTS();
const ParamTable<6>& integrate_slice_params();
// The built-in values again (tests).
void integrate_slice_reset();

}  // namespace drav
