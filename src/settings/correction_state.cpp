/*
 * Holds one flood correction, one spatial correction and one active octagon for the whole process,
 * and hands out references through which callers read and change them. It also shortens correction
 * names for fixed-width fields and remembers the whole ones, so that a later read back in the same
 * session can restore them. The size refusal is worded here, and the linear multiwire tables are
 * filled here, both on first use and on reset.
 */
#include "settings/correction_state.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/str.h"

namespace drav {

namespace {

// "LINEAR" with the linear map of its size: a multiwire collection through
// it puts each event where it fell.
FloodCorrection& flood_storage() {
    static FloodCorrection f;
    // The initialiser runs once, on the first call, after f exists; without it the table would
    // start as all zeros.
    static const bool linear = (flood_set_linear_tables(f, f.size), true);
    (void)linear;
    return f;
}

SpatialCorrection g_spatial;
ActiveOctagon g_octagon;

// The whole names stored shortened this session, with their stored text;
// the latest first, a few kept.
constexpr std::size_t kRememberedNames = 8;
std::vector<std::pair<std::string, std::string>>& stored_names() {
    static std::vector<std::pair<std::string, std::string>> names;
    return names;
}

}  // namespace

std::string correction_stored_name(TextIn name, std::size_t width) {
    const std::string_view whole = text_trim(name);
    std::string stored = file_name_shown(whole, width);
    // An equal length means nothing was cut, so there is nothing to remember.
    if (stored.size() == whole.size()) return stored;
    auto& names = stored_names();
    // Each shortened text keeps one entry, the latest, because read back takes the first match.
    std::erase_if(names, [&](const auto& p) { return p.first == stored; });
    names.insert(names.begin(), {stored, std::string(whole)});
    if (names.size() > kRememberedNames) names.resize(kRememberedNames);
    return stored;
}

std::string correction_name_read_back(TextIn stored) {
    const std::string_view text = text_trim(stored);
    for (const auto& [shown, whole] : stored_names())
        if (shown == text) return whole;
    return std::string(text);
}

std::string flood_size_mismatch(std::int32_t frame_size, std::int32_t table_size, std::string_view file) {
    std::string text = "CONFIGURE frame size " + std::to_string(frame_size) + " doesn't match flood table size";
    text += table_size > 0 ? " " + std::to_string(table_size) : std::string(" (512 or 1024)");
    const std::string_view name = text_trim(file);
    if (name.size() == 6 && STR_COMPARE_NOCASE(name, "LINEAR", 6) == 0)
        text += " (the linear table)";
    else if (!name.empty())
        text += " of " + std::string(name);
    return text;
}

std::string flood_size_mismatch(std::int32_t frame_size) {
    const FloodCorrection& flood = flood_correction();
    return flood_size_mismatch(frame_size, flood.size, flood.name.view());
}

FloodCorrection& flood_correction() { return flood_storage(); }
SpatialCorrection& spatial_correction() { return g_spatial; }
ActiveOctagon& active_octagon() { return g_octagon; }

// The table pointer is const, so the flood record cannot be assigned afresh and its fields are set
// one by one.
void correction_state_reset() {
    FloodCorrection& flood = flood_storage();
    flood.name.set("LINEAR");
    flood.x_offset = 0;
    flood.y_offset = 0;
    flood.magnification = 1;
    // The linear fill writes only the first 32768 entries, so the rest of a former CCD table must
    // be cleared here.
    flood.table->fill(0);
    flood_set_linear_tables(flood, 1024);
    spatial_correction_reset();
    g_octagon = ActiveOctagon{};
    stored_names().clear();
}

void spatial_correction_reset() { g_spatial = SpatialCorrection{}; }

std::array<std::int32_t, 8> whole_frame_octagon(std::int32_t n) {
    // For n = 1024 this gives 0, 0, 0, 1023, 1023, 2046, 1023, 1023.
    return {0, 0, 0, n - 1, n - 1, 2 * n - 2, n - 1, n - 1};
}

void flood_set_linear_tables(FloodCorrection& flood, std::int32_t n) {
    n = std::clamp<std::int32_t>(n, 512, 2048);
    flood.size = n;
    const std::span<std::int32_t, kFloodTableSize> t = flood.entries();
    const auto entries = static_cast<std::int64_t>(kFloodTableEntries);
    for (std::int64_t i = 0; i < entries; ++i) {
        // With n = 1024, 16 neighbouring positions share a column: i = 100 gives k = 6, X entry 24
        // and Y entry 24576.
        const std::int64_t k = i * n / entries;
        t[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(4 * k);
        t[static_cast<std::size_t>(i + entries)] = static_cast<std::int32_t>(4 * k * n);
    }
}

}  // namespace drav
