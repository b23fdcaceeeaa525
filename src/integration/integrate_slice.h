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
#include "integration/walks.h"
#include "support/text.h"

namespace drav {

// What the integration needs besides the four slice values.
struct SliceFrame {
    std::span<const std::byte> image;  // pixels (npixelb bytes each) then overflows
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    std::int32_t npixelb = 4;
    std::int32_t noverfl = 0;
    std::array<float, 2> linear{1.0F, 0.0F};
    float swing = 0.0F;             // |swing|, the first field of ConicGeometry
    std::int32_t x0 = 0;            // direct-beam pixel
    std::int32_t y0 = 0;
    std::array<float, 2> centre{};  // column, row from the top
    float distance = 0.0F;          // pixels
};

// Select and integrate a slice.  warning_level goes to the unwarped check
// (2 and above: no question).  The four slice values are in and out (the
// interactive edit changes them).  1030 without a display slot 1 to 5, the
// status of a failing header read, 1029 for a quit edit or an early break.
StatusCode INTEGRATE_SLICE_SELECT(std::int32_t warning_level, float& two_theta_begin,
                                  float& two_theta_end, float& chi, float& half_height,
                                  std::int32_t normalisation, float step,
                                  std::span<const std::int32_t> image, HeaderIn header,
                                  bool interactive);

// Integrate the slice into RawTrace (at most 16384 points), plot it over
// the frame and return 0, 1029 or the status of the break question.
StatusCode INTEGRATE_SLICE_SUM(float two_theta_begin, float two_theta_end, float chi,
                               float half_height, std::int32_t normalisation, float step,
                               const SliceFrame& frame);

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
StatusCode INTEGRATE_SLICE_LOAD_DEFAULTS();

}  // namespace drav
