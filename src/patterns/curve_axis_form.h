// Form entries that take a position on the curve in memory: on a curve of
// angles they are asked as written (two-theta, -360..360); on a curve in
// pixels their label and prompt name pixels and their limits are the
// curve's (raw_x_limits).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <span>

#include "patterns/raw_trace.h"
#include "ui/param_block.h"

namespace drav {

// Entries first .. first + angle.size() - 1 of table := angle's rows, or on
// a curve in pixels pixel's rows, whose minimum and maximum are then added
// to the low and high ends of the curve's limits (0 and 0 for the whole
// range, 0 and -1 for a begin kept below the top).
template <std::size_t N>
void param_entries_on_curve_axis(ParamTable<N>& table, std::size_t first,
                                 std::span<const ParamRow> angle, std::span<const ParamRow> pixel,
                                 const RawTrace& curve = raw_trace()) {
    const bool pixels = raw_x_in_pixels(curve.axis_kind);
    const RawXLimits limits = raw_x_limits(curve);
    for (std::size_t k = 0; k < angle.size() && first + k < N; ++k) {
        ParamRow row = angle[k];
        if (pixels && k < pixel.size()) {
            row = pixel[k];
            row.minimum = limits.low + pixel[k].minimum;
            row.maximum = limits.high + pixel[k].maximum;
        }
        param_entry_describe(table, first + k, row);
    }
}

}  // namespace drav
