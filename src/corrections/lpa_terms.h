// The Lorentz, polarisation and absorption terms of a detector point, the
// node grid of the LPA correction built from them, and the pass that applies
// that grid to every pixel of a frame.
//
// Every term is a multiplier that undoes its effect and is 1 at the foot of
// the detector normal (the polarisation factor at 2-theta 0); the formulas
// are written down in docs/architecture.md ("Frame corrections").
//
// Re-entrant; the pixel pass splits the rows over threads and gives the
// same result whatever their number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// The value a term or a node factor takes when it cannot be used (D of 0 or
// less, a result that is not finite or above it).
constexpr float kLpaTermInvalid = 1.0e6F;

// The terms of the detector point at column offset x and (upward) row offset
// y pixels from the beam centre, for a detector at distance `distance`
// pixels swung by angles[0] degrees (angles: the frame's ANGLES as the
// caller corrected them).  detpar is accepted for the caller's sake but not
// applied again: the caller has already added its values 1-4.  With
// r = sqrt(D^2 + x^2 + y^2) and the point at X = D cos a + x sin a,
// Y = D sin a - x cos a, Z = y:
//   two_theta   acos(X / r) in degrees;
//   vector      the diffraction vector in sample axes for a wavelength of 1;
//   lorentz     (r / D)^3;
//   air         exp(air_mu (r - D)), air_mu per pixel;
//   face_plate  exp(face_k (r / D - 1));
//   polarisation 1 / max((1 - f)(1 - c1^2) + f (1 - c2^2), 0.0001), with
//               f = 1 / (1 + mono_cos2), u = (X, Y, Z) / r, v the given
//               vector made unit and square to the beam, c1 = u . v and
//               c2 = u . (beam x v) (v (0, 0, 0) or along the beam: (0, 0, 1)).
// D of 0 or less makes every term kLpaTermInvalid (2-theta and vector 0);
// a term that is not finite or above kLpaTermInvalid becomes it.
// pixel_scale is not used by these formulas.
void GEO_LPA_TERMS(float x, float y, float distance, std::span<const float, 4> angles,
                   std::span<const float, 6> detpar, std::span<const float, 3> plane_vector,
                   float mono_cos2, float air_mu, float face_k, float pixel_scale,
                   std::span<float, 3> vector, float& two_theta, float& polarisation,
                   float& lorentz, float& air, float& face_plate);

// The face-plate constant LPA passes.
constexpr float kLpaFacePlate = 0.8F;
// Half size of the LPA grid (33 x 33 nodes).
constexpr std::int32_t kLpaHalf = 16;
constexpr std::size_t kLpaNodes = 33 * 33;

// What the node grid needs of a frame, its geometry already corrected.
struct LpaGeometry {
    float distance = 0.0F;              // pixels
    std::array<float, 4> angles{};      // swing (folded to -180..180), omega, phi, chi
    std::array<float, 6> detpar{};
    float mono_cos2 = 1.0F;             // cos^2 of the monochromator 2-theta
    float air_mu = 0.0F;                // per pixel
    float pixel_scale = 0.0F;           // pixels per cm of the frame
    std::int32_t step = 0;              // s, pixels between nodes
    bool no_reverse = false;            // /NOREVERSE: R = 1
};

// grid (kLpaNodes entries) := the node factors air x face plate x Lorentz
// x R at (i s, -j s), R = 0.5 (1 + c cos^2 2-theta) unless no_reverse;
// kLpaTermInvalid for a node where a term is invalid or the product reaches
// it.
void lpa_node_grid(const LpaGeometry& geometry, std::span<float> grid);

// Multiply every pixel (column x, row y counted from the top) with
// 1 <= x <= ncols - 2 and 1 <= y <= nrows - 2 of image (nrows x ncols
// 32-bit counts) by F = INTERP_BILINEAR((x - cx) / s, (y - cy) / s, 16,
// grid), cy the centre's row counted from the top; the result is the count
// x F rounded half away from zero, held to the 32-bit range.  threads <= 0: as
// many as the machine has.  Returns true when any interpolation was
// flagged.
bool lpa_apply_grid(std::span<std::int32_t> image, std::int32_t nrows, std::int32_t ncols,
                    float cx, float cy, std::int32_t step, std::span<const float> grid,
                    std::int32_t threads);

}  // namespace drav
