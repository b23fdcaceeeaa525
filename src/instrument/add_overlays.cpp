/*
 * Draws the live display's two overlays. The bar graph reads one profile record that lasts for the
 * whole program, so it shows whatever rows that record holds when drawn.
 */
#include "instrument/add_overlays.h"

#include "ui/vlib.h"

namespace drav {

BarGraphProfile& bar_graph_profile() {
    static BarGraphProfile profile;
    return profile;
}
void bar_graph_profile_reset() { bar_graph_profile() = BarGraphProfile{}; }

void ADD_DRAW_GRID() {
    V_SET_COLOR(V_OVERLAY_COLOR());
    V_SET_WMASK(-1);
    V_CIRCLE(256, 255, 270);
    V_CIRCLE(256, 255, 280);
    // Eight rows: the last, 63 + 7 x 64 = 511, falls on the window's edge.
    for (std::int32_t y = 63; y <= 511; y += 64) V_LINE(0, y, 511, y);
    for (std::int32_t x = 0; x <= 448; x += 64) V_LINE(x, 0, x, 511);
    V_LINE(1, 510, 511, 0);
    V_LINE(1, 0, 511, 510);
    V_SET_COLOR(V_COLOR_WINFG());
}

void ADD_DRAW_BARGRAPH() {
    V_SET_COLOR(16);
    V_SET_WMASK(-1);
    V_LINE(0, 63, 511, 63);
    V_SET_COLOR(V_OVERLAY_COLOR());
    const BarGraphProfile& p = bar_graph_profile();
    for (std::size_t x = 0; x < kBarGraphPoints; ++x)
        V_POINT(static_cast<std::int32_t>(x), p.rows[x]);
    V_SET_COLOR(V_COLOR_WINFG());
}

}  // namespace drav
