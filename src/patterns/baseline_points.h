// The background points of the baseline removal and the background curve
// through them (linear or natural cubic spline).
//
// A point list holds nb inner points plus the two end points: index 0 the
// left end, nb + 1 the right end, in ascending x.  At most 50 inner points.
#pragma once

#include <cstdint>
#include <span>

namespace drav {

inline constexpr std::int32_t kBaselineMaxPoints = 50;
// Slots of a point list: the inner points and both end points.
inline constexpr std::size_t kBaselineSlots = kBaselineMaxPoints + 2;

// The sliding minimum search over the n = values.size() points of a curve
// (x of point i = x_start + (i - 1) step): windows of at least 10 points
// (extent / step), each next search 10 points after the last minimum; a
// window whose minimum is its first point adds no point but gives its value
// to the last point found (to the left end point while none was found).  The
// left end point stands at x_start, the right end point at x_end with the
// last minimum's value; a last inner point whose window ran to the curve's
// end gives way to the right end point.  x and y receive the points (at
// least kBaselineSlots each), nb the inner count (0..50).  Returns true when
// the search stopped at 50 points before the curve's end.
bool baseline_auto_points(std::span<const float> values, float x_start, float x_end, float step,
                          float extent, std::span<float> x, std::span<float> y, std::int32_t& nb);

// The background through points 0 .. nb + 1 (nb at most 50) at the curve
// points x_start + i step, i = 0 .. out.size() - 1: straight segments
// (function 0) or the natural cubic spline (function 1).  Points sharing an
// x are merged (the later kept); a single point left is a constant.
void baseline_background(std::int32_t function, std::int32_t nb, std::span<const float> x,
                         std::span<const float> y, float x_start, float step,
                         std::span<float> out);

}  // namespace drav
