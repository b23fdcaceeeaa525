// The constant-2-theta conic: where the cone of one scattering angle around
// the primary beam meets the flat detector, as a line, circle, ellipse,
// parabola or hyperbola with integer centre and semi-axes in frame pixels.
//
// The one conic routine of the program: the conic cursor, the conic
// integrations, the slices and the calibration all classify through it.
// conic_from_two_theta is a re-entrant kernel over a ConicGeometry value;
// CONIC_FROM_TWO_THETA reads the process-wide record, which each caller
// fills before the call.
//
// Positions are frame pixels: x the column, y the row counted from the top
// (the order of FrameImage).  The returned parameters fit the raster conics
// of ui/conics.h: the hyperbola's vertex is (cx - a, cy), the parabola
// v^2 = |a| u opens towards the sign of a.
#pragma once

#include <array>
#include <cstdint>

namespace drav {

// The geometry a conic is computed for.
struct ConicGeometry {
    float swing = 0.0F;     // |signed swing|, degrees
    float distance = 0.0F;  // sample to detector, frame pixels
    float centre_x = 0.0F;  // beam centre column
    float centre_y = 0.0F;  // beam centre row, counted from the top
    // The frame's ANGLES: the signed swing (folded to at most 180), omega,
    // phi, chi.
    std::array<float, 4> angles{};
};

// The process-wide record (main thread) and its start values (tests).
ConicGeometry& conic_geometry();
void conic_geometry_reset();

// Conic kinds.
constexpr std::int32_t kConicLine = 0;
constexpr std::int32_t kConicCircle = 1;
constexpr std::int32_t kConicEllipse = 2;
constexpr std::int32_t kConicParabola = 3;
constexpr std::int32_t kConicHyperbola = 4;

// -1.0 below -1e-37, +1.0 above 1e-37, else 0.0.
float CONIC_SIGN(float x);

// The conic of two_theta (degrees; its sign is ignored) for geometry g:
//   kind 0 line (2-theta within 0.01 of 90): cx the column of the line,
//          truncated; cy, a and b are not written;
//   kind 1 circle (swing exactly 0 or 180): centre, radius in a and b;
//   kind 2 ellipse: centre, semi-axis a along x, b along y;
//   kind 3 parabola (2-theta + swing within 0.01 of 90 or 270): vertex,
//          signed parameter a, b = 0;
//   kind 4 hyperbola: centre, signed semi-axis a along x, b along y.
// Every value is rounded half away from zero (kind 0 truncated) and held
// to the 32-bit range.
void conic_from_two_theta(const ConicGeometry& g, float two_theta, std::int32_t& kind,
                          std::int32_t& cx, std::int32_t& cy, std::int32_t& a,
                          std::int32_t& b);

// The same conic before rounding: kind, centre (cx, cy) and semi-axes a, b
// as conic_from_two_theta gives them rounded (a line sets cx alone, a
// parabola cx, cy and a, with b 0).
struct ConicShape {
    std::int32_t kind = kConicLine;
    double cx = 0.0, cy = 0.0, a = 0.0, b = 0.0;
};
ConicShape conic_shape_of_two_theta(const ConicGeometry& g, float two_theta);

// conic_from_two_theta of the process-wide ConicGeometry.
void CONIC_FROM_TWO_THETA(float two_theta, std::int32_t& kind, std::int32_t& cx,
                          std::int32_t& cy, std::int32_t& a, std::int32_t& b);

// Real to integer as the conic routines convert: rounded half away from
// zero, or truncated toward zero, held to the 32-bit range (NaN gives 0).
std::int32_t conic_nint(double v);
std::int32_t conic_int(double v);

// The degree cosine, exact (1, 0, -1, 0) at 0, 90, 180 and 270 modulo 360.
double conic_cos_deg(double angle);

}  // namespace drav
