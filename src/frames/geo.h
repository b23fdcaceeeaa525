// Diffraction geometry: the goniometer rotation, diffraction vectors of
// detector points and of angles, reciprocal-lattice indices, unit-cell
// arithmetic, and the setting angles and detector position that bring a
// lattice vector into reflection.
//
// Conventions:
//   - angles are single-precision degrees; the work inside is double;
//   - goniometer angles come as the four values of the header item ANGLES:
//     2-theta (the detector swing), omega, phi, chi;
//   - 3 x 3 matrices are nine reals stored column by column: element (i, j)
//     at index (i - 1) + 3 (j - 1);
//   - a cell is a, b, c (lengths) and alpha, beta, gamma (degrees);
//   - the diffraction vector is s = (k_out - k_in) / lambda with unit k
//     vectors and k_in = (1, 0, 0), so |s| = 2 sin(theta) / lambda;
//     laboratory axes X along the beam, Y horizontal, Z up (frames/detgeo.h).
//     A vector "in sample axes" is M^T s for the rotation matrix M of the
//     goniometer angles.
//
// Every routine here is re-entrant: the one cache (GEO_GONIO_ROTATE) is per
// thread.  Outputs may share storage with inputs.
#pragma once

#include <array>
#include <span>

#include "support/text.h"

namespace drav {

// Statuses of the routines (0 success).
constexpr StatusCode kGeoBadWavelength = -1;  // wavelength 0 or less
constexpr StatusCode kGeoBadAxis = -3;        // axis selector not 2 or 3
constexpr StatusCode kGeoNoRealAngle = -4;    // |ratio| above 1.001
constexpr StatusCode kGeoAlongAxis = -6;      // the vector lies along the rotation axis

// Position value of a spot that is not on the detector.
constexpr float kGeoNoPosition = -9999.0f;

// ---- Rotation and vectors ------------------------------------------------------------

// The rotation matrix of the Eulerian cradle at omega, phi, chi.
void GEO_ROTATION_MATRIX(float omega, float phi, float chi, std::span<float, 9> m);

// The diffraction vector (sample axes) of the reflection at 2-theta and
// omega, with u and v the third and fourth angles; sin(theta)/lambda out.
// lambda <= 0: status -1 and nothing written.
void GEO_ANGLES_TO_VECTOR(float two_theta, float omega, float u, float v, float lambda,
                          std::span<float, 3> s, float& sin_theta_over_lambda,
                          StatusCode& status);

// The diffraction vector in sample axes of the measured detector position
// (x, y) at distance D with the detector parameters (GEO_PIXEL_TO_PLANE
// first) ...
void GEO_PIXEL_TO_VECTOR(float x, float y, float distance, std::span<const float, 4> angles,
                         float lambda, std::span<const float, 6> parameters,
                         std::span<float, 3> s);
// ... and of the ideal plane position (X, Y) at distance D'.  angles[0] is
// the detector swing, angles[1..3] omega, phi, chi.
void GEO_LAB_TO_VECTOR(float plane_x, float plane_y, float plane_distance,
                       std::span<const float, 4> angles, float lambda, std::span<float, 3> s);

// hkl = matrix times the diffraction vector of (x, y) (GEO_PIXEL_TO_VECTOR);
// q = (s . s) / 2.
void GEO_PIXEL_TO_HKL(float x, float y, float distance, std::span<const float, 4> angles,
                      float lambda, std::span<const float, 6> parameters,
                      std::span<const float, 9> matrix, std::span<float, 3> hkl, float& q);

// ---- Cells ----------------------------------------------------------------------------------

// a b c sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma
//            + 2 cos alpha cos beta cos gamma);
// 0 for angles that close no cell (the root of a negative number).
float GEO_CELL_VOLUME(std::span<const float, 6> cell);

// The reciprocal cell and 1 / V.  A cell of volume 0 gives 1 / V = 1e35 and
// is divided by 1 instead.
void GEO_RECIPROCAL_CELL(std::span<const float, 6> cell, std::span<float, 6> reciprocal,
                         float& inverse_volume);

// The cell of the three columns of `vectors` (their lengths and the angles
// between columns 2 and 3, 3 and 1, 1 and 2), then GEO_RECIPROCAL_CELL of
// it: for an orientation matrix, whose columns are reciprocal axes, the
// direct cell.  A zero column makes its angles 90 (and the volume 0).
// status 0.
void GEO_CELL_FROM_VECTORS(std::span<const float, 9> vectors, std::span<float, 6> cell,
                           float& inverse_volume, StatusCode& status);

// The B matrix of the cell: (a*, 0, 0, b* cos gamma*, b* sin gamma*, 0,
// c* cos beta*, -c* sin beta* cos alpha, 1 / c) in storage order.
void GEO_B_MATRIX(std::span<const float, 6> cell, std::span<float, 9> b);

// The transpose of the rotation matrix of angles[1..3] (omega, phi, chi)
// times v; the matrix is kept (per thread) while the angles stay the same.
void GEO_GONIO_ROTATE(std::span<const float, 3> v, std::span<const float, 4> angles,
                      std::span<float, 3> out);

// Orientation of a set of reciprocal axes (the columns of `vectors`, an
// orientation matrix UB): the cell (GEO_CELL_FROM_VECTORS) and 1 / V, its B
// matrix, U = vectors times the inverse of B, and the setting angles omega,
// phi, chi for which GEO_ROTATION_MATRIX gives U (chi in 0..180; phi 0 when
// chi is 0 or 180).  status 0, or the status of the inversion of B.
void GEO_ORIENT_FROM_VECTORS(std::span<const float, 9> vectors, std::span<float, 9> u,
                             std::span<float, 9> b, std::span<float, 6> cell,
                             float& inverse_volume, std::span<float, 3> setting_angles,
                             StatusCode& status);

// ---- Setting angles and detector position of a lattice vector ----------------------

// The detector of GEO_REFINE_DETECTOR: the distance (the unit of the plane
// positions), the detector parameters, and whether the position is to be
// given as a measured position (GEO_PLANE_TO_PIXEL of the ray's point on the
// plate at D + d3) rather than as the ideal plane position at D.
struct GeoDetectorRecord {
    float distance = 0.0f;
    std::array<float, 6> parameters{};
    bool measured = false;
};

// The two settings of one goniometer axis (axis 2 omega, 3 phi; the other
// angles as given) at which the vector (sample axes) is in reflection, each
// within 180 degrees of the axis's current angle, the nearer first; and the
// plane position (x, y; y counted upward) of the spot at the first setting,
// on the detector swung by angles[0].  x and y are -9999 when the vector
// cannot reflect or the ray does not point towards the plate (n . k <= 0).
// Statuses 0, -1 (lambda <= 0), -3 (axis not 2 or 3), -4 (no real angle:
// the ratio exceeds 1 by more than 0.001), -6 (the vector lies along the
// axis, or is 0).  The solutions are written only with status 0.
void GEO_REFINE_DETECTOR(std::span<const float, 3> vector, float lambda, int axis,
                         std::span<const float, 4> angles, const GeoDetectorRecord& detector,
                         float& x, float& y, std::span<float, 2> solutions,
                         StatusCode& status);

// GEO_REFINE_DETECTOR with the first of the wavelengths, mode as the axis,
// and the ideal plane at distance D (no detector parameters): the spot's
// offset from the beam centre.  No wavelength: status -1.
void GEO_VECTOR_TO_DETECTOR(std::span<const float, 3> vector, std::span<const float> wavelengths,
                            int mode, std::span<const float, 4> angles, float distance,
                            float& x, float& y, std::span<float, 2> solutions,
                            StatusCode& status);

}  // namespace drav
