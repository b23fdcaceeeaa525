// The fitted profiles the fitter draws over the peaks plot, kept in data
// units (two-theta, intensity) so that a zoomed view of the plot shows them
// again: one polyline per fitted peak, with the revision of the curve they
// were fitted on.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace drav {

struct PeakFitTraces {
    std::uint32_t revision = 0;            // of the curve in memory when fitted
    std::vector<std::vector<float>> lines;  // x, y interleaved
};
PeakFitTraces& peak_fit_traces();
// No traces, kept for a curve at revision.
void peak_fit_traces_begin(std::uint32_t revision);
// Draw the traces of the curve in memory into the current plot (graph
// plane 2), each segment clipped to the plot's range x_min..x_max,
// y_min..y_max; nothing when the curve changed since they were fitted.
void peak_fit_traces_draw(float x_min, float x_max, float y_min, float y_max);

// Drawing over the current plot in graph plane 2, where the fitted profiles
// and the baseline go: the plot's area made current again, copy mode, the
// plane's colour and write mask.
void peak_plot_plane_2();

// The part of the segment (x0, y0)-(x1, y1) inside the rectangle, in place;
// false when none of it is.
bool peak_clip_segment(float& x0, float& y0, float& x1, float& y1, float x_min, float x_max,
                       float y_min, float y_max);

}  // namespace drav
