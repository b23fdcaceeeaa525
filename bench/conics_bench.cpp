// Rings on a 2048 x 2048 window, as the integration and calibration displays
// draw them: a full circle of radius 1000, an arc of it, an ellipse much
// larger than the window whose lower part crosses it, and a hyperbola branch.
// The "per_point" counter is the time per point handed to the drawing layer.
#include "ui/conics.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "ui/vlib.h"

namespace {

constexpr int kSide = 2048;

struct Window {
    Window() {
        drav::vlib_reset();
        (void)drav::V_ALLOC_PALETTE();
        (void)drav::v_create_window(0, 0, kSide, kSide, "bench");
        drav::conic_point_list_reset();
        drav::conic_point_list().observer = [this](std::span<const std::int16_t>, std::int32_t n) {
            points += n;
        };
    }
    ~Window() {
        drav::conic_point_list_reset();
        drav::vlib_reset();
    }
    double points = 0;
};

template <typename Draw>
void run(benchmark::State& state, Draw draw) {
    Window w;
    for (auto _ : state) draw();
    state.counters["per_point"] =
        benchmark::Counter(w.points, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Circle1000(benchmark::State& state) {
    run(state, [] { drav::DRAW_ELLIPSE(1024, 1024, 1000, 1000); });
}
BENCHMARK(BM_Circle1000)->Unit(benchmark::kMicrosecond);

void BM_Arc1000(benchmark::State& state) {
    run(state, [] { drav::DRAW_ELLIPSE_ARC(1024, 1024, 1000, 900, -60, 60); });
}
BENCHMARK(BM_Arc1000)->Unit(benchmark::kMicrosecond);

void BM_HugeEllipse(benchmark::State& state) {
    run(state, [] { drav::DRAW_ELLIPSE(1024, 1800 - 30000, 40000, 30000); });
}
BENCHMARK(BM_HugeEllipse)->Unit(benchmark::kMicrosecond);

void BM_Hyperbola(benchmark::State& state) {
    run(state, [] { drav::DRAW_HYPERBOLA(1024 + 600, 1024, 600, 900); });
}
BENCHMARK(BM_Hyperbola)->Unit(benchmark::kMicrosecond);

}  // namespace
