// The conic-region integration by binning, for the normalisations 4 ("Bin
// summation") and 5 (and 6 in chi mode, "Bin normalized"):
// INTEGRATE_CHI_BIN (bins of 2-theta, intensity against 2-theta) and
// INTEGRATE_2THETA_BIN (bins of chi, intensity against chi).  Every usable
// pixel of the region is visited once and its count shared among the bins
// its area covers (integration/bin_table.h), a pixel cut by the edges that
// are not binned by the share of its area inside them; the curve in memory receives
// the intensities and, in its companion array, the weight sums.
//
// Bin method: 0 the summation (each bin the sum of share x count; a bin
// that received no pixel of non-zero count is -1.0, the companion 1.0), any
// other value the normalised method (10 x sum of share x count / sum of
// share x w, w = D^2 / (dx^2 + dy^2 + D^2); the companion holds the weight
// sums / 10; a bin without weight is -1.0).  Counts are trunc(raw x scale +
// offset) less the frame's baseline (the third NEXP value, for the call),
// floored at 0.
//
// The caller fills ConicGeometry and the chi and 2-theta geometry and makes
// the active area current first, as for the walk integrations.  Main thread
// only; the pixel work runs on worker threads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "integration/bin_table.h"
#include "integration/integrate_sum.h"

namespace drav {

// The thread count of the pixel work (0 every core) and the break check,
// CMD_CHECK_INTERRUPT at the start; tests replace them.
struct IntegrateBinServices {
    std::int32_t threads = 0;
    std::function<std::int32_t()> check_interrupt;
};
IntegrateBinServices& integrate_bin_services();
void integrate_bin_services_reset();

// The bin table kept for each mode (chi mode: bins of 2-theta; 2-theta mode:
// bins of chi), used again while the geometry, frame size, region, step,
// method and active area stay the same.
BinTableCache& integrate_bin_table_cache(BinQuantity quantity);

// region.mode is not used; angles are the frame's four detector angles
// (signed swing first), wavelengths its WAVELEN values.  Return 0 or 1029
// (a break: no curve, the baseline restored).
StatusCode INTEGRATE_CHI_BIN(const ConicRegion& region, const std::array<float, 4>& angles,
                             std::int32_t method, const std::array<float, 3>& wavelengths);
StatusCode INTEGRATE_2THETA_BIN(const ConicRegion& region, const std::array<float, 4>& angles,
                                std::int32_t method, const std::array<float, 3>& wavelengths);

// ---- Pieces shared with the area total (exposed for the tests) ----------------------

// The bounding box of points that only grows; clamp() cuts it to a frame.
struct ScanBox {
    BinRect rect;
    bool any = false;
    void take(std::int32_t x, std::int32_t y, std::int32_t pad = 0);
    void clamp(std::int32_t ncols, std::int32_t nrows);
};

// Grow box by the meeting points of the chi lines that the chi range
// lo..hi holds: the 180 (or -180) and 0 lines with the conic of 2-theta
// outer, widened by line_pad; the -90 (or 270) and 90 (or -270) lines with
// the conic of each value of quarter, widened by quarter_pad.  Uses the
// stored conic and chi geometry.
void integrate_scan_lines(ScanBox& box, const ConicRegion& region, float outer,
                          std::span<const float> quarter, float lo, float hi,
                          std::int32_t line_pad, std::int32_t quarter_pad);

// The chi range [lo, hi] holds chi strictly inside.
bool integrate_range_holds(float lo, float hi, float chi);

}  // namespace drav
