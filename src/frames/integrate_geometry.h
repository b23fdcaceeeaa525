// The 2-theta geometry of the integrations and the region construction:
// the line of constant chi, where a line meets a constant-2-theta conic, a
// conic's vertex, chi kept continuous across the +-180 seam and values
// snapped to a step grid.
//
// Positions are frame pixels, rows counted from the top of FrameImage.
// Every real-to-integer conversion here rounds or truncates a value held to
// +-2^30 first (NaN gives 0), so that positions far outside the frame stay
// far outside and differences of two of them fit 32 bits.  Main thread
// only: the 2-theta geometry is process-wide.
#pragma once

#include <array>
#include <cstdint>

#include "frames/detgeo.h"

namespace drav {

// Nearest integer (halves away from zero) and truncation of v held to
// +-2^30; NaN gives 0.
std::int32_t integrate_nint(double v);
std::int32_t integrate_int(double v);

struct TwoThetaGeometry {
    std::array<float, 2> centre{};  // column, row from the top
    std::array<float, 4> angles{};  // swing, omega, phi, chi
    float distance = 0.0F;          // pixels
    std::array<float, 3> wavelengths{};
    DetectorState detector;  // computed from the above by the setter
};
const TwoThetaGeometry& two_theta_geometry();

// Store the beam centre, the four detector angles, the distance in pixels
// and the wavelength data for INTEGRATE_PIXEL_2THETA.
void INTEGRATE_SET_2THETA_GEOMETRY(std::array<float, 2> centre, const std::array<float, 4>& angles,
                                   float distance, const std::array<float, 3>& wavelengths);
// 2-theta (degrees, 0..180) of the pixel (x, y) under the stored geometry.
// The angle does not depend on the wavelength, so a zero wavelength still
// gives it.
float INTEGRATE_PIXEL_2THETA(std::int32_t x, std::int32_t y);

// value / step rounded half away from zero, times step; then held to
// minimum, then to maximum (so minimum > maximum yields maximum).  A step of
// 0 (or a quotient that is not finite) leaves the value unsnapped.
float INTEGRATE_SNAP_TO_STEP(float value, float minimum, float maximum, float step);

// Keep a chain of chi values continuous across +-180: count is the number
// of turns (-1, 0, 1) between the chain and the raw values.  chi becomes the
// continued value, held to [-360, 360].
void INTEGRATE_UNWRAP_CHI(float& chi, float previous, std::int32_t& count);

// The segment (x1, y1)-(x2, y2) of constant chi for a frame of size n: the
// horizontal line through the beam centre row when ||swing| - 90| <= 0.1,
// else from the direct-beam pixel (x0, y0) across the frame.  Callers pass
// |swing| (near 90 the sign of x0 carries the side).  The far end lies
// at cx +- n, or at x0 +- n when cx +- n falls on the wrong side of x0.
void INTEGRATE_CHI_LINE(std::int32_t& x2, std::int32_t& y2, std::int32_t& x1, std::int32_t& y1,
                        float chi, float swing, std::int32_t n, std::int32_t x0, std::int32_t y0,
                        std::array<float, 2> centre, float distance);

// Where the infinite line through (x1, y1) and (x2, y2) meets the conic of
// kind with centre (h, k) and semi-axes a, b (a the signed parameter of a
// parabola).  For kinds 1, 2 and 4 an a or b of 0 is set to 1 in the
// caller's variables.  Other kinds leave x and y unchanged.
void INTEGRATE_LINE_CONIC_POINT(std::int32_t& x, std::int32_t& y, std::int32_t kind,
                                std::int32_t h, std::int32_t k, std::int32_t& a, std::int32_t& b,
                                std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                std::int32_t y2);

// The vertex of a conic: y = k; x = h - a (h + a when h - a < 0) for kinds
// up to 2, h for a parabola, h - a for a hyperbola; other kinds leave x.
// The last argument is not used.
void INTEGRATE_CONIC_VERTEX(std::int32_t& x, std::int32_t& y, std::int32_t kind, std::int32_t h,
                            std::int32_t k, std::int32_t a, std::int32_t unused);

}  // namespace drav
