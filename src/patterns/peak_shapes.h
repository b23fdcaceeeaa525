// The computations of the known-peak tools: the eight synthetic line shapes
// of PEAKS /SIMULATE with their gamma function, and the extraction of a
// measured lineshape from a curve (background through two windows, FWHM,
// unit area, centred on point 128 of 256).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace drav {

// The synthetic peak: 255 points, 0.05 degrees apart, the centre at point 128.
constexpr std::int32_t kSimulatePoints = 255;
constexpr float kSimulateStep = 0.05F;
constexpr float kSimulateHalfSpan = 6.35F;

// The gamma function by the six-coefficient series (single precision).
float PEAKS_SIMULATE_GAMMA(float x);

// The intensities of shape 1-8 (Cauchy, Gaussian, modified Cauchy,
// asymmetric Cauchy, pseudo-Voigt, Pearson VII, split Pearson VII, cosine)
// with its parameters, in single precision.  The words that refuse the
// parameters (nothing written), empty when the points were written: a shape
// outside 1-8, an exponent not above 0 (shapes 3 and 4) or not above 0.5
// (shapes 6 and 7), a Cauchy fraction outside 0 to 1 (shape 5), or
// parameters that give values beyond single precision.
std::string_view peak_shape_points(std::int32_t shape, float parameter1, float parameter2,
                                   std::span<float, kSimulatePoints> out);
constexpr std::string_view kExponentTooSmall = "Exponent must be greater than 0.5";
constexpr std::string_view kCauchyExponentTooSmall = "Exponent must be greater than 0";
constexpr std::string_view kFractionOutside = "Cauchy fraction: allowed range is 0 to 1";
constexpr std::string_view kShapeNotFinite = "The shape's values exceed single precision: a smaller exponent";
constexpr std::string_view kNoSuchShape = "No such shape";

// ---- Lineshape extraction ------------------------------------------------------------

constexpr std::int32_t kProfileWorkPoints = 1024;
constexpr std::int32_t kProfileShapePoints = 256;
constexpr std::int32_t kProfileShapeCentre = 128;

struct ProfileShape {
    std::array<float, kProfileShapePoints> points{};  // P(1..256) at [0..255]
    float peak = 0.0F;  // 2-theta of the largest point (P(128))
    float fwhm = 0.0F;
};

// The windows as they are used: with e0 = the first x and e5 = the last,
// each of e1..e4 becomes max(e(i-1), min(ei, e(i+1))).
void profile_order_windows(std::array<float, 4>& e, float first, float last);

// Extract the lineshape of the curve y (x start x0, step s) between the low
// window [e1, e2] and the high window [e3, e4] (limited to the curve and put
// in order first).  0, or -1 with the reason in `error`: "PROFPROC: Buffer
// overrun" (more than 1024 points) or "Bad profile shape" (no peak above the
// background, no half-maximum crossing on a side, the peak 256 or more
// points into the window, a step not above 0, equal window centres).
std::int32_t profile_extract(std::span<const float> y, float x0, float s,
                             std::array<float, 4> e, ProfileShape& shape,
                             std::string_view& error);
constexpr std::string_view kProfileOverrun = "PROFPROC: Buffer overrun";
constexpr std::string_view kProfileBadShape = "Bad profile shape";

}  // namespace drav
