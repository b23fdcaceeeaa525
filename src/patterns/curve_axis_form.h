// Form entries that take a position on the curve in memory: on a curve of
// angles they are asked as written (two-theta, -360..360); on a curve in
// pixels their label and prompt name pixels and their limits are the
// curve's (raw_x_limits).
//
// Main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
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

// The text and number of a form entry: value with `decimals` decimals,
// left-justified.
inline void param_set_fixed(FixedText<80>& text, float& number, double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    text.set(buf);
    number = static_cast<float>(value);
}

// Entries first .. first + 3 of a zoom form (x low, x high, y low, y high)
// offered from the plot on screen, limits {x min, x max, y min, y max}:
// when a remembered value lies outside the plot (or outside its own entry's
// range), all four take the plot's limits, each kept within its entry's
// range.  Values inside the plot stay as they were.
template <std::size_t N>
void zoom_entries_from_plot(ParamTable<N>& table, std::size_t first,
                            const std::array<float, 4>& limits) {
    if (first + 4 > N) return;
    const std::array<float, 4> lo{limits[0], limits[0], limits[2], limits[2]};
    const std::array<float, 4> hi{limits[1], limits[1], limits[3], limits[3]};
    bool outside = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const float v = table.numbers[first + i];
        if (!(v >= lo[i] && v <= hi[i]) || !(v >= table.minima[first + i]) ||
            !(v <= table.maxima[first + i]))
            outside = true;
    }
    if (!outside) return;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = first + i;
        const float own = i % 2 == 0 ? lo[i] : hi[i];
        const float low = table.minima[at], high = table.maxima[at];
        const float v = low <= high ? std::clamp(own, low, high) : own;
        param_set_fixed(table.values[at], table.numbers[at], v, 3);
    }
}

}  // namespace drav
