/*
 * Turns ranges and signed steps into a point grid, then answers positions and detector-free counts
 * from it by 0-based row and point index. Positions are computed from the index rather than
 * accumulated, so rounding does not build up along a row.
 */
#include "instrument/scan_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace drav {

namespace {

// NINT(span / step) + 1 in 64 bits; false when it is not finite or too big.
bool count_of(float begin, float end, float step, std::int64_t& count) {
    const float q = (end - begin) / step;
    // Checked before llround, whose result is unspecified for values it cannot hold.
    if (!std::isfinite(q) || std::fabs(q) >= 2.0e9F) return false;
    count = std::max<std::int64_t>(std::llround(q) + 1, 0);
    return true;
}

}  // namespace

float ScanRaster::x(std::int32_t row, std::int32_t i) const {
    const float offset = static_cast<float>(i) * x_step;
    return row % 2 == 0 ? x_begin + offset : x_end - offset;
}

float ScanRaster::y(std::int32_t row) const { return y_begin + static_cast<float>(row) * y_step; }

bool scan_raster_make(float x_begin, float x_end, float x_step, float y_begin, float y_end,
                      float y_step, ScanRaster& raster) {
    if (x_step == 0.0F || y_step == 0.0F) return false;
    std::int64_t rows = 0;
    std::int64_t points = 0;
    if (!count_of(x_begin, x_end, x_step, points) || !count_of(y_begin, y_end, y_step, rows))
        return false;
    // Each count is at most about 2e9, so the 64-bit product cannot overflow before it is
    // compared.
    if (rows * points > std::numeric_limits<std::int32_t>::max()) return false;
    raster = ScanRaster{x_begin, x_end, x_step, y_begin, y_end, y_step,
                        static_cast<std::int32_t>(rows), static_cast<std::int32_t>(points)};
    return true;
}

std::int32_t scan_raster_synthetic_counts(const ScanRaster& raster, std::int32_t row,
                                          std::int32_t i) {
    const std::int64_t m = std::max<std::int64_t>(raster.rows - 1, 1);
    const std::int64_t k = std::max<std::int64_t>(raster.points - 1, 1);
    const std::int64_t r = row % 2 == 0 ? 128 * std::int64_t{row} : 128 * (m - row);
    // With 3 rows and 5 points, row 1 and i 2 give m = 2, k = 4, r = 128, hence 256 - (64 + 64) =
    // 128.
    return static_cast<std::int32_t>(std::llabs(256 - (r / m + (128 * std::int64_t{i}) / k)));
}

}  // namespace drav
