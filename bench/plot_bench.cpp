// Plotting a 16384-point curve: the polyline chunks alone, and the whole
// curve plot with axes, with and without point markers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ui/plot.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace {

// Draws the same synthetic curve through two levels of the plotting code. Each benchmark first
// calls open_window, which sets up the window and colour for the drawing calls, and then repeats
// one call on unchanged data. Items processed are curve points, so the rates of the two can be
// compared.
constexpr int kPoints = 16384;

void open_window() {
    drav::vlib_reset();
    drav::plot_reset();
    drav::V_ALLOC_PALETTE();
    drav::V_OPEN(0, 0, 1024, 768, 0, "", {}, 0);
    drav::V_SET_COLOR(5);
}

std::vector<float> curve_values() {
    std::vector<float> v(kPoints);
    // A bell of height 1000 centred on index 8000 with a ripple of 50 on it, so the values stay
    // within about -50 and 1050, inside the range of -100 to 1100 set for the polyline.
    for (int i = 0; i < kPoints; ++i)
        v[static_cast<std::size_t>(i)] =
            1000.0F * std::exp(-std::pow((static_cast<float>(i) - 8000.0F) / 1500.0F, 2.0F)) +
            50.0F * std::sin(static_cast<float>(i) * 0.05F);
    return v;
}

void BM_PolylinePairs(benchmark::State& state) {
    open_window();
    const std::vector<float> v = curve_values();
    std::vector<float> pairs;
    // x and y alternate, so 16384 points take 32768 floats.
    for (int i = 0; i < kPoints; ++i) {
        pairs.push_back(static_cast<float>(i));
        pairs.push_back(v[static_cast<std::size_t>(i)]);
    }
    drav::PLT_SET_AREA(40, 40, 940, 680);
    drav::PLT_SET_RANGE(0.0F, -100.0F, static_cast<float>(kPoints), 1100.0F);
    for (auto _ : state) drav::PLT_POLYLINE_PAIRS(pairs, kPoints);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PolylinePairs);

void BM_CurvePlot(benchmark::State& state) {
    open_window();
    const std::vector<float> v = curve_values();
    const char* marker = state.range(0) != 0 ? "*" : "";
    for (auto _ : state)
        drav::PLT_CURVE_PLOT(v, kPoints, 0.0F, static_cast<float>(kPoints - 1), 1.0F, 0, 0, 1024,
                             768, 0.0F, 0.0F, 0.0F, 0.0F, "2-theta", "Counts", 3, 1, -1, 2, 10,
                             marker, 0, 0);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CurvePlot)->Arg(0)->Arg(1);

}  // namespace
