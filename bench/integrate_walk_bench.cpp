// The chi-mode walk integration of a 2048 x 2048 frame over its whole
// 2-theta range (swing 0, beam in the middle, distance 2048 pixels), at
// steps 0.02 and 0.1 in modes 1 and 3 (mode 3 with its kept angles, and at
// step 0.02 also at a first call that fills them), against one pass over
// the frame (a sum of every pixel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "integrate_frame_setup.h"
#include "integration/integrate_sum.h"
#include "integration/walks.h"

namespace {

using namespace bench_frame;

void BM_SumPass(benchmark::State& state) {
    const std::vector<std::int32_t>& image = frame();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int32_t v : image) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: step in hundredths of a degree, mode, and 1 to drop the kept
// angles of mode 3 before each call (out of the timing): a first call.
void BM_ChiSum(benchmark::State& state) {
    drav::ConicRegion r =
        whole_frame_region(0.1F, static_cast<float>(std::atan(1448.0 / kDistance) * 180.0 / M_PI));
    r.step = static_cast<float>(state.range(0)) / 100.0F;
    r.mode = static_cast<std::int32_t>(state.range(1));
    drav::frame_header_reset();
    drav::StatusCode st = 0;
    drav::HDR_PUT_NUM(drav::FrameHeader, drav::kHdrAngles,
                      std::span<const float>(drav::conic_geometry().angles), st);
    drav::integrate_sum_services().check_interrupt = [] { return 0; };
    drav::WalkAngleMap& angles = drav::walk_angle_map(drav::WalkAngle::kChi);
    const std::int64_t fills = angles.fills();
    for (auto _ : state) {
        if (state.range(2) != 0) {
            state.PauseTiming();
            angles.clear();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(drav::INTEGRATE_CHI_SUM(r));
    }
    state.counters["angle_fills"] = static_cast<double>(drav::walk_angle_map(drav::WalkAngle::kChi).fills() - fills);
    drav::integrate_sum_services_reset();
}
BENCHMARK(BM_ChiSum)
    ->Args({2, 1, 0})
    ->Args({10, 1, 0})
    ->Args({2, 3, 0})
    ->Args({10, 3, 0})
    ->Args({2, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One circle of radius 1000 about the middle walked again and again (its
// pixels stay in the caches): the cost per point of the walk itself.
// Argument: 1 to read the frame through tiles.
void BM_CircleWalk(benchmark::State& state) {
    open_mask();
    drav::WalkTiles tiles;
    drav::WalkFrame f;
    f.image = drav::fra_image_set(std::as_bytes(std::span(frame())), kSide, kSide, 4, 0);
    f.nrows = f.ncols = kSide;
    if (state.range(0) != 0 && tiles.make(f.image, kSide, kSide)) f.tiles = &tiles;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            drav::INTEGRATE_WALK_ELLIPSE(1024, 1024, 1000, 1000, -180.0F, 180.0F, 0, 0, f, 1));
}
BENCHMARK(BM_CircleWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
