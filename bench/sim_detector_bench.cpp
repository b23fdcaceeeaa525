// The simulated detector's frame kernels on a 1024 x 1024 frame, at 1, 2 and
// 4 threads and every core (argument 0):
//   - the expected-rate image of a busy scene (rings of silver behenate, a
//     small-angle sample, the glassy carbon, the beam stop, distortion and
//     the CCD gain map) beside the 2-theta and chi maps of the same frame
//     (goal: within 4 times the maps);
//   - one read-out of a scene of about one count per pixel (Poisson draws)
//     beside a memcpy of the frame on one thread (goal: within 100 times, and
//     near 4 times faster on 4 threads).
// The "per_pixel" counter is the time per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "frames/detgeo.h"
#include "sim/sim_scene.h"

namespace {

constexpr std::int32_t kSide = 1024;
constexpr double kPixels = double(kSide) * kSide;

int threads_of(const benchmark::State& state) {
    return state.range(0) > 0 ? static_cast<int>(state.range(0))
                              : static_cast<int>(std::thread::hardware_concurrency());
}

void per_pixel(benchmark::State& state) {
    state.counters["per_pixel"] = benchmark::Counter(
        kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["threads"] = threads_of(state);
}

drav::SimSceneSetup busy_scene() {
    drav::SimSceneSetup s;
    s.size = kSide;
    s.distance = 14.0 * 47.5 * 2.0;
    s.centre_x = 512.0;
    s.centre_y = 511.0;
    std::vector<drav::SimStandardLine> lines;
    for (int n = 1; n <= 10; ++n) lines.push_back({58.38 / n, 100.0 / n});
    s.rings = drav::sim_rings_of_standard(lines, s.lambda, 20.0);
    s.sample = drav::SimSaxs{200.0, 25.0, 4.0};
    s.t_sample = 0.7;
    s.carbon = true;
    s.carbon_curve = drav::SimSaxs{30.0, 12.0, 4.0};
    s.t_carbon = 0.5;
    s.beam_stop = 10.0;
    s.distortion = 0.5;
    s.gain_variation = 0.05;
    return s;
}

void BM_PixelMaps(benchmark::State& state) {
    const drav::DetectorState d = drav::geo_detector_state(1330.0F, 0.0F, 1.54184F);
    const drav::FrameAngleGrid grid{kSide, kSide, 512.0F, 511.0F};
    std::vector<float> two_theta(kPixels), chi(kPixels);
    for (auto _ : state) {
        drav::geo_fill_pixel_maps(d, grid, two_theta, chi, threads_of(state));
        benchmark::DoNotOptimize(two_theta.data());
        benchmark::DoNotOptimize(chi.data());
    }
    per_pixel(state);
}
BENCHMARK(BM_PixelMaps)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneExpected(benchmark::State& state) {
    const drav::SimSceneSetup scene = busy_scene();
    for (auto _ : state) {
        std::vector<double> image = drav::sim_scene_expected(scene, threads_of(state));
        benchmark::DoNotOptimize(image.data());
    }
    per_pixel(state);
}
BENCHMARK(BM_SceneExpected)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<std::int32_t> from(kPixels, 1), to(kPixels, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::int32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}
BENCHMARK(BM_FrameMemcpy)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadOut(benchmark::State& state) {
    drav::SimSceneSetup scene = busy_scene();
    scene.source = drav::SimSource::kFlood;
    const std::vector<double> expected = drav::sim_scene_expected(scene, 0);
    std::uint64_t stream = 0;
    for (auto _ : state) {
        std::vector<std::int32_t> counts =
            drav::sim_scene_sample(expected, kPixels, true, 1, ++stream, threads_of(state));
        benchmark::DoNotOptimize(counts.data());
    }
    per_pixel(state);
}
BENCHMARK(BM_ReadOut)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
