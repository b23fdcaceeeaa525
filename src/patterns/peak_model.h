// The building blocks of the peak fitter: the model of one fit region (a
// linear background plus peaks of the measured instrument lineshape, each
// taken at up to three wavelength components) with its derivatives, the
// Cholesky solution of the normal equations and the parameter standard
// deviations from the factorised normal matrix.
//
// Parameters of a region, 1-based: 1 left background level, 2 right
// background level, then for peak j = 1..n: 3j intensity I_j, 3j+1 width
// scale s_j, 3j+2 position p_j (degrees two-theta, lineshape frame).
// Flags are "F " fixed, "V " variable, "G " grouped (width only: the grouped
// peaks of a region share the width of the first grouped peak).
//
// The lineshape L holds points 1..256 (index 0 of the span is point 1);
// point 128 is the maximum, point k lies (k - 128) profile steps from it.
// Points outside 1..256 read as 0.
//
// The normal matrix is 48 x 48 single precision, stored by columns: A(i, j)
// is a[(i - 1) + 48 (j - 1)]; the n x n normal matrix, the right-hand side
// in column n + 1, the weighted residual sum of squares in (n + 1, n + 1).
//
// Pure kernels: no process-wide state, no allocation; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "support/err.h"
#include "support/text.h"

namespace drav {

constexpr std::int32_t kPeakMaxPeaks = 15;             // peaks of one region
constexpr std::int32_t kPeakMaxParams = 2 + 3 * kPeakMaxPeaks;  // 47
constexpr std::int32_t kPeakMatrixDim = 48;            // leading dimension of the normal matrix
constexpr std::int32_t kPeakLineshapePoints = 256;     // points of one lineshape
constexpr std::int32_t kPeakLineshapeCentre = 128;     // the point of its maximum
constexpr std::int32_t kPeakMaxComponents = 3;         // wavelength components

using PeakFlag = FixedText<2>;
using PeakMatrix = std::span<float, kPeakMatrixDim * kPeakMatrixDim>;

// The model at two-theta x.  Components c = 1..min(ncomp, 3) with weight
// weights[c] and two-theta offset offsets[c]; the lineshape's support
// first..last (from the lineshape routine); the background runs linearly
// from level y_left at two-theta bg_left to y_right at bg_right.  Peaks
// j = 1..n (n limited to 15 and to the sizes of the peak spans) with
// intensity i[j], width scale s[j] and position p[j].  Out: deriv (the
// first 2 + 3n values; a fixed parameter's and a grouped peak's own width
// slot stay 0, a grouped peak's width derivative goes to the first grouped
// peak's slot), contrib (one per peak), background and model values.
// A point whose lineshape index falls outside first..last contributes
// nothing.  The width and position derivatives are the fitter's
// approximate ones: -u (I/s) S and -(I/s) S with S the lineshape slope.
void PEAKS_EVAL_MODEL(float x, std::span<const float, 3> weights, std::int32_t ncomp,
                      std::int32_t first, std::int32_t last, float bg_left, float bg_right,
                      float y_left, float y_right, const PeakFlag& flag_left,
                      const PeakFlag& flag_right, std::span<float> deriv,
                      std::span<const float, kPeakLineshapePoints> lineshape,
                      std::span<const float, 3> offsets, std::span<float> contrib,
                      std::span<const PeakFlag> pos_flags, std::span<const PeakFlag> int_flags,
                      std::span<const PeakFlag> fwhm_flags, float& background, float& model,
                      float profile_step, std::span<const float> i, std::span<const float> s,
                      std::span<const float> p, std::int32_t n);

// Solve the n x n normal equations in place (Cholesky, A = U'U, U in the
// upper triangle); the solution replaces column n + 1, (n + 1, n + 1) is not
// touched.  min_ratio: the smallest reduced pivot / original diagonal (from
// 1000).  scratch: working value (the last original diagonal taken).
// status: 0, or -1 on a reduced pivot that is not positive (also one below
// n x FLT_EPSILON times its original diagonal, or not a number), an original
// diagonal that is not positive, or n above 47; the matrix is then partly
// reduced.
void PEAKS_CHOLESKY_SOLVE(std::int32_t n, float& min_ratio, float& scratch, std::int32_t& status,
                          PeakMatrix a);

// On the factor left by PEAKS_CHOLESKY_SOLVE: A(k, k) := sqrt of the k-th
// diagonal element of the inverse normal matrix times g, for the width
// parameters (k = 4, 7, 10, ...) also times fwhm.  A variance below 0 by
// rounding gives 0.  Only the diagonal of rows 1..n changes.
void PEAKS_PARAM_ERRORS(std::int32_t n, float g, float fwhm, PeakMatrix a);

// Two-theta offsets (degrees) of the wavelength components of a peak at
// two_theta taken with alpha-1 wavelength ka1: 0 for alpha-1, the alpha-2
// offset less split for component 2, the K-beta offset for component 3;
// components absent (components below 2, resp. 3) give 0.  The arcsine's
// argument is held to -1..1.
std::array<float, kPeakMaxComponents> peak_component_offsets(double two_theta, double ka1,
                                                             double ka2, double kbeta,
                                                             std::int32_t components,
                                                             double split);

}  // namespace drav
