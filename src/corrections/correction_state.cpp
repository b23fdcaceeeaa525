/*
 * Owns the single flood correction, spatial correction and active octagon, and hands out
 * references to them, so a change through one accessor is seen by all callers. Resets assign in
 * place, which keeps those references valid.
 */
#include "corrections/correction_state.h"

#include <algorithm>

namespace drav {

namespace {

// "LINEAR" with the linear map of its size: a multiwire collection through
// it puts each event where it fell.
FloodCorrection& flood_storage() {
    static FloodCorrection f;
    // A function-local static is initialised once, so the linear tables are filled on first use
    // and later calls keep whatever was installed since.
    static const bool linear = (flood_set_linear_tables(f, f.size), true);
    (void)linear;
    return f;
}

SpatialCorrection g_spatial;
ActiveOctagon g_octagon;

}  // namespace

FloodCorrection& flood_correction() { return flood_storage(); }
SpatialCorrection& spatial_correction() { return g_spatial; }
ActiveOctagon& active_octagon() { return g_octagon; }

void correction_state_reset() {
    FloodCorrection& flood = flood_storage();
    flood.name.set("LINEAR");
    flood.x_offset = 0;
    flood.y_offset = 0;
    flood.magnification = 1;
    flood.table->fill(0);
    flood_set_linear_tables(flood, 1024);
    spatial_correction_reset();
    g_octagon = ActiveOctagon{};
}

void spatial_correction_reset() { g_spatial = SpatialCorrection{}; }

std::array<std::int32_t, 8> whole_frame_octagon(std::int32_t n) {
    return {0, 0, 0, n - 1, n - 1, 2 * n - 2, n - 1, n - 1};
}

void flood_set_linear_tables(FloodCorrection& flood, std::int32_t n) {
    // A size outside 512..2048 is silently held to the nearer limit: 300 becomes 512.
    n = std::clamp<std::int32_t>(n, 512, 2048);
    flood.size = n;
    const std::span<std::int32_t, kFloodTableSize> t = flood.entries();
    const auto entries = static_cast<std::int64_t>(kFloodTableEntries);
    for (std::int64_t i = 0; i < entries; ++i) {
        // Spreads the n positions evenly over the entries, with k at most n - 1. For n = 1024, k =
        // 1 stores 4 in the first half and 4096 in the second.
        const std::int64_t k = i * n / entries;
        t[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(4 * k);
        t[static_cast<std::size_t>(i + entries)] = static_cast<std::int32_t>(4 * k * n);
    }
}

}  // namespace drav
