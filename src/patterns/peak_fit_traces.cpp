/*
 * Keeps fitted profiles as polylines in data units and redraws them clipped to the range the
 * caller passes. Beginning a set empties the one shared store and stamps it with a curve revision,
 * so it must come before lines are added; drawing stops early when that stamp differs from the
 * curve in memory.
 */
#include "patterns/peak_fit_traces.h"

#include <algorithm>

#include "patterns/peak_table.h"
#include "patterns/raw_trace.h"
#include "ui/plot.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {
PeakFitTraces g_traces;
}  // namespace

PeakFitTraces& peak_fit_traces() { return g_traces; }

void peak_fit_traces_begin(std::uint32_t revision) {
    g_traces.lines.clear();
    g_traces.revision = revision;
}

bool peak_clip_segment(float& x0, float& y0, float& x1, float& y1, float x_min, float x_max,
                       float y_min, float y_max) {
    // Liang-Barsky: the segment p(t) = p0 + t (p1 - p0), 0 <= t <= 1.
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    double t0 = 0.0, t1 = 1.0;
    const auto edge = [&](double p, double q) {
        // Parallel to this edge: q alone tells the side, and the division is avoided.
        if (p == 0.0) return q >= 0.0;
        const double r = q / p;
        // Negative p enters through the edge and raises t0; positive p leaves and lowers t1. For x
        // from 0 to 10 with x_min 2, -2 / -10 gives t0 = 0.2.
        if (p < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, static_cast<double>(x0) - x_min) || !edge(dx, static_cast<double>(x_max) - x0) ||
        !edge(-dy, static_cast<double>(y0) - y_min) || !edge(dy, static_cast<double>(y_max) - y0))
        return false;
    // Copied because x0 and y0 are overwritten before the end point is computed.
    const double ax = x0, ay = y0;
    x0 = static_cast<float>(ax + t0 * dx);
    y0 = static_cast<float>(ay + t0 * dy);
    x1 = static_cast<float>(ax + t1 * dx);
    y1 = static_cast<float>(ay + t1 * dy);
    return true;
}

void peak_plot_plane_2() {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    PLT_GET_AREA(x, y, w, h);
    PLT_SET_AREA(x, y, w, h);
    V_SET_DRAW_MODE(0);
    V_SET_COLOR(V_GRAPH_COLOR_2());
    V_SET_WMASK(V_GRAPH_MASK_2());
}

void peak_fit_traces_draw(float x_min, float x_max, float y_min, float y_max) {
    const RawTrace& t = raw_trace();
    if (g_traces.lines.empty() || g_traces.revision != t.revision || peak_table().peak_count <= 0)
        return;
    V_PUSH();
    peak_plot_plane_2();
    for (const std::vector<float>& line : g_traces.lines) {
        // Fewer than two points draw nothing.
        for (std::size_t i = 2; i + 1 < line.size(); i += 2) {
            float ax = line[i - 2], ay = line[i - 1], bx = line[i], by = line[i + 1];
            if (!peak_clip_segment(ax, ay, bx, by, x_min, x_max, y_min, y_max)) continue;
            // Moves every time, since clipping can break the polyline.
            PLT_MOVE(ax, ay);
            PLT_DRAW(bx, by);
        }
    }
    V_POP();
}

}  // namespace drav
