// The grid of the scanned-sample raster: rows of Y, points of X, run on a
// serpentine path (even rows forward from X begin, odd rows backward from X
// end), and the synthetic counts of a raster run without detector.
#pragma once

#include <cstdint>

namespace drav {

struct ScanRaster {
    float x_begin = 0.0F, x_end = 0.0F, x_step = 0.0F;
    float y_begin = 0.0F, y_end = 0.0F, y_step = 0.0F;
    std::int32_t rows = 0;    // NINT((Y end - Y begin) / Y step) + 1, 0 when below 1
    std::int32_t points = 0;  // per row, the same from X

    float x(std::int32_t row, std::int32_t i) const;
    float y(std::int32_t row) const;
};

// The grid of signed steps (NINT rounds half away from zero).  False, with
// nothing made, for a zero or non-finite step or a grid whose point count
// does not fit 32 bits.
bool scan_raster_make(float x_begin, float x_end, float x_step, float y_begin, float y_end,
                      float y_step, ScanRaster& raster);

// The counts of point i of row j without detector:
// |256 - (r div m + (128 i) div k)|, m = max(rows - 1, 1),
// k = max(points - 1, 1), r = 128 j on forward rows and 128 (m - j) on
// backward ones.
std::int32_t scan_raster_synthetic_counts(const ScanRaster& raster, std::int32_t row,
                                          std::int32_t i);

}  // namespace drav
