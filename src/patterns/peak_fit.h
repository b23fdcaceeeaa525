// The peak fitter: every fit region of the peak table is fitted on the curve
// with peaks of the measured instrument lineshape (patterns/peak_lineshape.h,
// patterns/peak_model.h) on a linear background.
//
// Search mode decides how many peaks each region holds (adding peaks of the
// initial FWHM where the residual is significant, or letting the region's
// one search width free where that fits better) and appends them to the
// table; refine mode refines the table's peaks inside each region with their
// fixed/variable flags and writes them back into their slots.  The report
// goes into the PEAKS output text (appended; callers empty it themselves).
//
// The fitter keeps no state of its own between runs; it resets the
// lineshape state at the start of every run.  Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "patterns/peak_model.h"
#include "patterns/peak_output.h"
#include "patterns/peak_table.h"
#include "support/err.h"
#include "support/text.h"

namespace drav {

// Points of one fit region at most.
constexpr std::int32_t kPeakFitMaxPoints = 1024;

// The curve a fit runs on: intensities y(1..points), point q at two-theta
// x_start + (q - 1) x step; the alpha-1, alpha-2 and beta wavelengths; the
// screen area the curve is drawn in (0 none).
struct PeakFitCurve {
    std::span<const float> y;
    std::int32_t points = 0;
    float x_start = 0.0F;
    float step = 0.0F;
    float ka1 = 0.0F;
    float ka2 = 0.0F;
    float kbeta = 0.0F;
    std::int32_t window = 0;
    bool pixels = false;  // x counts pixels: no d-spacing, one wavelength
};

// The arguments of a run.
struct PeakFitOptions {
    float fwhm = 0.0F;          // initial FWHM, degrees (search mode)
    float significance = 0.0F;  // peak significance of a residual
    std::int32_t verbose = 0;
    std::int32_t graph = 0;     // draw the fitted profiles in graph plane 2
    float split = 0.0F;         // alpha-2 split, degrees
    std::int32_t wavelengths = 1;  // 1 alpha-1, 2 and alpha-2, 3 and beta
    float ratio = 0.5F;         // alpha-2 / alpha-1
    std::int32_t refine = 0;
    // Judge whether each region's fit describes the curve and warn where it
    // does not (the user's PEAKS fits); a program's internal fits leave it off.
    bool judge = true;
};

// Counts of a run (benchmarks).
struct PeakFitStats {
    std::int64_t iterations = 0;
    std::array<std::int64_t, kRegionMax> region_iterations{};
};

// Fit the regions of the table on the curve.  Returns 0 at once without a
// region; the status of a lineshape that cannot be read (or whose FWHM is
// not positive); -1 with a pending error text before any region for
// wavelengths that are not positive where they are used, a step that is 0 or
// not finite, or (search mode) an initial FWHM not above 0; -1 for a normal
// matrix that cannot be solved in the final phase; else the status of the
// last output line (a refine region without peaks leaves -1 unless a later
// line is appended).
StatusCode peaks_fit_regions(TextIn file, const PeakFitOptions& options, const PeakFitCurve& curve,
                             PeaksOutputText& text, PeakTable& table, PeakFitStats* stats = nullptr);

// The curve in memory as the fitter reads it.
PeakFitCurve peak_fit_curve_in_memory();

// The same on the curve in memory and the process-wide table.
StatusCode PEAKS_FIT_REGIONS(TextIn file, float fwhm, float significance, std::int32_t verbose,
                             std::int32_t graph, PeaksOutputText& text, float split,
                             std::int32_t wavelengths, float ratio, std::int32_t refine);

// ---- Whether a fit describes the curve ------------------------------------------------

// The stretch of a region where a fit does not describe the counts: of the
// windows of `width` consecutive points (at least 3, at most the points),
// the one whose Poisson deviance from the model, summed over its points,
// lies farthest beyond what counting noise gives a window of that many
// (more than width + 8 sqrt(2 width) + 16, which counts drawn from the model
// itself pass once in far more than a million windows).  Points are 0-based
// into y and model; worst: the largest |y - model| / sqrt(max(model, 1))
// of the window, the residual in counting errors, at point worst_at.
struct PeakFitMisfit {
    bool found = false;
    std::int32_t first = 0, last = 0;
    double deviance = 0.0;
    double worst = 0.0;
    std::int32_t worst_at = 0;
};
PeakFitMisfit peak_fit_misfit(std::span<const float> y, std::span<const float> model, std::int32_t width);

// A region of the last fit run whose fit does not describe the curve: its
// number (1-based), its two-theta limits and the stretch found there.
struct PeakFitMisfitRegion {
    std::int32_t region = 0;
    float left = 0.0F, right = 0.0F;
    float from = 0.0F, to = 0.0F;
    float worst = 0.0F;
};
// The regions of the last run (emptied when a run starts).
std::vector<PeakFitMisfitRegion>& peak_fit_misfits();

// ---- The accumulation kernel (shared with the benchmark) ---------------------------

// One region's model as the fitter evaluates it.
struct PeakFitModel {
    std::array<float, 3> weights{};
    std::int32_t components = 1;
    std::array<float, 3> offsets{};
    std::int32_t first = 1, last = kPeakLineshapePoints;  // lineshape support
    const float* lineshape = nullptr;  // points 1..256
    float profile_step = 0.0F;
    float left = 0.0F, right = 0.0F;    // background two-theta
    float y_left = 0.0F, y_right = 0.0F;
    PeakFlag flag_left{}, flag_right{};
    std::int32_t n = 0;
    std::array<float, kPeakMaxPeaks> i{}, s{}, p{};
    std::array<PeakFlag, kPeakMaxPeaks> pos_flag{}, int_flag{}, fwhm_flag{};
};

// The weighted normal equations of one pass over the points (double
// precision, upper triangle with the right-hand side in column m + 1 and the
// sum of squares in (m + 1, m + 1), 48 x 48 column-major).
using PeakFitSums = std::array<double, kPeakMatrixDim * kPeakMatrixDim>;

// Add the products of (d_1 .. d_m, rhs) to the upper triangle of sums.
void peak_fit_add_products(std::span<const float> d, std::int32_t m, float rhs, PeakFitSums& sums);

}  // namespace drav
