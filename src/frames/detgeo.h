// Detector geometry: positions on the area detector and their scattering
// angles.
//
// The detector is a flat plate at distance D from the sample, swung about the
// vertical axis through the sample by alpha (the detector's 2-theta setting).
// Angles are degrees; reals at the interfaces are single precision, the work
// inside is double precision.
//
// Frames of reference:
//   - detector plane (x, y): x horizontal, y vertical and counted upward, in
//     the unit of D (callers working on frames use pixels); (0, 0) is where
//     the detector normal through the sample meets the plate, the beam centre;
//   - laboratory (X, Y, Z): X along the primary beam, Y horizontal, Z up.  A
//     plane point lies at X = D cos alpha + x sin alpha,
//     Y = D sin alpha - x cos alpha, Z = y.
//
// Detector parameters (six reals, the order of the header item DETPAR): x
// offset, y offset, distance offset, tilt scaling with y (degrees), in-plane
// rotation (degrees), tilt scaling with x (degrees).
//
// chi is the azimuth about the beam: 0 straight below the beam centre (for
// alpha = 0), 90 towards +x, +-180 straight above.
//
// The one-detector routines GEO_SET_DETECTOR / GEO_PIXEL_TWO_THETA /
// GEO_PIXEL_CHI work on the process-wide DetectorState (main thread only).
// The kernels below them take a DetectorState value, so that integrations
// and the whole-frame maps can run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// ---- Plane positions --------------------------------------------------------------

// The ideal plane position (X, Y) and the corrected distance D' = D + d3 of
// the measured position (x, y) at distance D: offsets, then the tilt that
// scales with x, the tilt that scales with y and the in-plane rotation.
void GEO_PIXEL_TO_PLANE(float x, float y, float distance, std::span<const float, 6> parameters,
                        float& plane_x, float& plane_y, float& plane_distance);
// The exact inverse: the measured position and distance of the ideal plane
// position (X, Y) at corrected distance D'.
void GEO_PLANE_TO_PIXEL(float plane_x, float plane_y, float plane_distance,
                        std::span<const float, 6> parameters, float& x, float& y,
                        float& distance);

// ---- Detector state -------------------------------------------------------------------

// What the per-pixel angle routines need of one detector setting, computed
// once: cos alpha, sin alpha, D cos alpha, D sin alpha and the wavelength.
struct DetectorState {
    double cos_alpha = 1.0;
    double sin_alpha = 0.0;
    double d_cos_alpha = 0.0;
    double d_sin_alpha = 0.0;
    double lambda = 0.0;
};

// The state of a detector at distance D (the unit of the plane positions)
// swung by alpha degrees, for wavelength lambda.
DetectorState geo_detector_state(float distance, float alpha, float lambda);

// 2-theta (0 to 180) of the plane point (x, y).  The scattering angle does not
// depend on the wavelength, so a zero or unset wavelength still gives the
// angle; the point at the sample itself (D = x = y = 0) gives 0.
float geo_two_theta(const DetectorState& detector, float x, float y);
// chi (-180 to 180) of the plane point (x, y): the angle of (-Y, -y) with the
// MTH_ATAN2D rule (+-90 when y is 0, 0 when both are 0).
float geo_chi(const DetectorState& detector, float x, float y);

// ---- The process-wide detector --------------------------------------------------------

// Stores the detector state of distance D, swing alpha and wavelength lambda
// for GEO_PIXEL_TWO_THETA and GEO_PIXEL_CHI; returns 0.0.  Callers with a
// frame's ANGLES pass its first value (the swing) as alpha and the first
// WAVELEN value as lambda.
float GEO_SET_DETECTOR(float distance, float alpha, float lambda);
// geo_two_theta and geo_chi of the stored state.
float GEO_PIXEL_TWO_THETA(float x, float y);
float GEO_PIXEL_CHI(float x, float y);
// The stored state, to hand to the kernels.
const DetectorState& geo_current_detector();
// Back to the start-up state (D = 0, alpha = 0, lambda = 0).
void geo_detector_reset();

// ---- Rays -----------------------------------------------------------------------------------

// Where the ray of the given 2-theta and chi meets a detector swung by alpha
// at distance D: x in the plane convention and y with the opposite sign
// (counted downward, as frame rows are).  The fourth argument is not used.
// status is always 0.  A ray with n . k <= 0 (not towards the plate) gives no
// meaningful position.
void GEO_ANGLES_TO_DETECTOR(float two_theta, float chi, float alpha, float unused,
                            float distance, float& x, float& y, StatusCode& status);

// The laboratory unit vector of the plane point (X, Y) of a detector at
// distance D swung by alpha, and its scattering angle; all 0 when the point
// lies at the sample (|(X, Y, D)| = 0).
void GEO_LAB_DIRECTION(float plane_x, float plane_y, float distance, float alpha,
                       std::span<float, 3> direction, float& two_theta);

// ---- Whole-frame maps --------------------------------------------------------------------

// A frame as the angle maps see it: ncols x nrows pixels stored row-major
// from row 0 (the top row), pixel (c, r) at index r * ncols + c, and the beam
// centre as column centre_x and row centre_y counted from the top.  Pixel
// (c, r) lies at the plane offsets dx = c - centre_x, dy = centre_y - r (dy
// counted upward), in pixels; the detector distance of the state is in
// pixels too.
struct FrameAngleGrid {
    int ncols = 0;
    int nrows = 0;
    float centre_x = 0.0f;
    float centre_y = 0.0f;
};

// Largest side of a frame the maps accept.
constexpr int kGeoMaxFrameSide = 16384;

// Fill two_theta and chi (each ncols * nrows values, index r * ncols + c)
// with the angles of the pixel centres: the values geo_two_theta and geo_chi
// give for (dx, dy).  An empty span is not filled.  threads <= 0 uses every
// core; the rows are cut into fixed chunks, so the maps are the same whatever
// the thread count.  Returns 0, or -1 (nothing written) when a side is not in
// 1..kGeoMaxFrameSide or a non-empty map is smaller than the frame.
StatusCode geo_fill_pixel_maps(const DetectorState& detector, const FrameAngleGrid& grid,
                               std::span<float> two_theta, std::span<float> chi, int threads);

// The same at the pixel corners: (ncols + 1) x (nrows + 1) values, corner (i,
// j) at index j * (ncols + 1) + i and offsets dx = i - 0.5 - centre_x, dy =
// centre_y - (j - 0.5).  Pixel (c, r) has the corners (c, r) and (c + 1, r)
// on its upper edge and (c, r + 1) and (c + 1, r + 1) on its lower edge.
StatusCode geo_fill_corner_maps(const DetectorState& detector, const FrameAngleGrid& grid,
                                std::span<float> two_theta, std::span<float> chi, int threads);

// The same values on the calling thread, only at the points whose byte in
// wanted (one per point, in the map's layout; empty: every point) is not 0;
// the other values are left as they are.  -1 (nothing written) also when
// wanted is smaller than the map.
StatusCode geo_fill_pixel_maps_at(const DetectorState& detector, const FrameAngleGrid& grid,
                                  std::span<const std::uint8_t> wanted, std::span<float> two_theta,
                                  std::span<float> chi);
StatusCode geo_fill_corner_maps_at(const DetectorState& detector, const FrameAngleGrid& grid,
                                   std::span<const std::uint8_t> wanted, std::span<float> two_theta,
                                   std::span<float> chi);

}  // namespace drav
