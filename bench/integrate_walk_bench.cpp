// The chi-mode walk integration of a 2048 x 2048 frame over its whole
// 2-theta range (swing 0, beam in the middle, distance 2048 pixels), at
// steps 0.02 and 0.1 in modes 1 and 3, against one pass over the frame (a
// sum of every pixel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "corrections/correction_state.h"
#include "corrections/mask_store.h"
#include "display/conic_geometry.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "integration/chi_geometry.h"
#include "integration/integrate_geometry.h"
#include "integration/integrate_sum.h"
#include "integration/walks.h"

namespace {

constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

const std::vector<std::int32_t>& frame() {
    static const std::vector<std::int32_t> image = [] {
        std::vector<std::int32_t> v(kPixels);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::int32_t>((i * 2654435761u) % 5000);
        return v;
    }();
    return image;
}

void BM_SumPass(benchmark::State& state) {
    const std::vector<std::int32_t>& image = frame();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int32_t v : image) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: step in hundredths of a degree, mode.
void BM_ChiSum(benchmark::State& state) {
    const float centre = 1023.5F, distance = 2048.0F;
    drav::ConicGeometry& g = drav::conic_geometry();
    g.swing = 0.0F;
    g.distance = distance;
    g.centre_x = g.centre_y = centre;
    g.angles = {0.0F, 0.0F, 0.0F, 0.0F};
    drav::INTEGRATE_SET_CHI_GEOMETRY(1024, 1024, {centre, centre}, g.angles, distance);
    drav::INTEGRATE_SET_2THETA_GEOMETRY({centre, centre}, g.angles, distance, {1.5418F, 0.0F, 0.0F});
    drav::MSK_CREATE(kSide, kSide);
    drav::active_octagon().test = drav::whole_frame_octagon(kSide);
    drav::frame_header_reset();
    drav::StatusCode st = 0;
    drav::HDR_PUT_NUM(drav::FrameHeader, drav::kHdrAngles, std::span<const float>(g.angles), st);
    drav::ConicRegion r;
    r.two_theta_begin = 0.1F;
    r.two_theta_end = static_cast<float>(std::atan(1448.0 / distance) * 180.0 / M_PI);
    r.chi_begin = -180.0F;
    r.chi_end = 180.0F;
    r.step = static_cast<float>(state.range(0)) / 100.0F;
    r.mode = static_cast<std::int32_t>(state.range(1));
    r.image = std::as_bytes(std::span(frame()));
    r.nrows = r.ncols = kSide;
    r.x0 = r.y0 = 1024;
    r.centre = {centre, centre};
    r.distance = distance;
    drav::integrate_sum_services().check_interrupt = [] { return 0; };
    for (auto _ : state) benchmark::DoNotOptimize(drav::INTEGRATE_CHI_SUM(r));
    drav::integrate_sum_services_reset();
}
BENCHMARK(BM_ChiSum)
    ->Args({2, 1})
    ->Args({10, 1})
    ->Args({2, 3})
    ->Args({10, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One circle of radius 1000 about the middle walked again and again (its
// pixels stay in the caches): the cost per point of the walk itself.
// Argument: 1 to read the frame through tiles.
void BM_CircleWalk(benchmark::State& state) {
    drav::MSK_CREATE(kSide, kSide);
    drav::active_octagon().test = drav::whole_frame_octagon(kSide);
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
