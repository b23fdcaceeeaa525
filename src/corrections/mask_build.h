// The passes that build an active pixel mask from the counts of a frame:
// thresholds, the isolated-pixel filter and the border widening.  Each works
// on explicit arrays: counts (4-byte pixels, row after row), the mask (one
// byte per pixel, bit 0 set = inactive) and its size nx x ny.
#pragma once

#include <cstdint>
#include <span>

namespace drav {

// The pixels inside the outermost rows and columns that a threshold pass
// made inactive: below low, above high.
struct MaskThresholdTally {
    std::int64_t below = 0;
    std::int64_t above = 0;
};

// Make inactive (255) every pixel on the outermost row or column and every
// pixel whose count is below low or above high (strict, signed); the others
// active (0).  Returns the inactive count; tally, when given, receives the
// inner pixels below and above the thresholds.
std::int64_t mask_threshold_pass(std::span<const std::int32_t> counts, std::int32_t nx,
                                 std::int32_t ny, std::int32_t low, std::int32_t high,
                                 std::span<std::uint8_t> mask,
                                 MaskThresholdTally* tally = nullptr);

// For every inactive interior pixel (1 <= x <= nx-2, 1 <= y <= ny-2), x in the
// outer and y in the inner loop, on the mask as it changes: k inactive pixels
// among the w pixels of its 3 x 3 neighbourhood cut to the interior (itself
// included); when 10 k / w < 4 it becomes active.  Returns how many did.
std::int64_t mask_filter_pass(std::span<std::uint8_t> mask, std::int32_t nx, std::int32_t ny);

// Every active interior pixel that has a pixel within |dx|, |dy| <= border,
// cut to the interior, that was inactive before the pass becomes inactive.
// Returns how many did.  One pass over the rows with a running count per
// column; the rows the window has left are remembered as they were.
std::int64_t mask_border_pass(std::span<std::uint8_t> mask, std::int32_t nx, std::int32_t ny,
                              std::int32_t border);

}  // namespace drav
