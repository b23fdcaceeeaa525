// The whole-frame angle maps of a 2048 x 2048 frame: 2-theta and chi of the
// pixel centres, and 2-theta of the pixel corners, on one thread and on every
// core.  The "per_pixel" counter is the time per pixel.
#include "frames/detgeo.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

constexpr int kSide = 2048;
constexpr double kPixels = double(kSide) * kSide;

const drav::FrameAngleGrid kGrid{kSide, kSide, 1023.5f, 1100.25f};

drav::DetectorState detector() { return drav::geo_detector_state(2400.0f, 20.0f, 1.5418f); }

int threads_of(const benchmark::State& state) {
    return state.range(0) > 0 ? static_cast<int>(state.range(0))
                              : static_cast<int>(std::thread::hardware_concurrency());
}

void per_pixel(benchmark::State& state) {
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["threads"] = threads_of(state);
}

void BM_PixelMaps(benchmark::State& state) {
    const drav::DetectorState d = detector();
    std::vector<float> two_theta(kSide * kSide), chi(kSide * kSide);
    for (auto _ : state) {
        drav::geo_fill_pixel_maps(d, kGrid, two_theta, chi, threads_of(state));
        benchmark::DoNotOptimize(two_theta.data());
        benchmark::DoNotOptimize(chi.data());
    }
    per_pixel(state);
}
// 1: one thread; 0: every core.
BENCHMARK(BM_PixelMaps)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CornerTwoTheta(benchmark::State& state) {
    const drav::DetectorState d = detector();
    std::vector<float> corners((kSide + 1) * (kSide + 1));
    for (auto _ : state) {
        drav::geo_fill_corner_maps(d, kGrid, corners, {}, threads_of(state));
        benchmark::DoNotOptimize(corners.data());
    }
    per_pixel(state);
}
BENCHMARK(BM_CornerTwoTheta)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The per-pixel routines through the stored detector, as a loop over the
// frame calls them.
void BM_PerPixelCalls(benchmark::State& state) {
    drav::GEO_SET_DETECTOR(2400.0f, 20.0f, 1.5418f);
    std::vector<float> two_theta(kSide * kSide), chi(kSide * kSide);
    for (auto _ : state) {
        std::size_t i = 0;
        for (int r = 0; r < kSide; ++r) {
            const float dy = kGrid.centre_y - static_cast<float>(r);
            for (int c = 0; c < kSide; ++c, ++i) {
                const float dx = static_cast<float>(c) - kGrid.centre_x;
                two_theta[i] = drav::GEO_PIXEL_TWO_THETA(dx, dy);
                chi[i] = drav::GEO_PIXEL_CHI(dx, dy);
            }
        }
        benchmark::DoNotOptimize(two_theta.data());
        benchmark::DoNotOptimize(chi.data());
    }
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PerPixelCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
