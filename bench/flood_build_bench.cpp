// The factors of a CCD flood correction (flood_image_factors, the pass of
// FLOOD_BUILD_IMAGE) over frames of 1024 and 2048 pixels a side, on all
// threads and on one, against one read-and-write pass over the same frame;
// the goal is within 3 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "corrections/flood_build.h"

namespace {

std::vector<std::int32_t> frame(std::int32_t side) {
    std::vector<std::int32_t> image(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::int32_t>(800 + (i * 2654435761u) % 400);
    return image;
}

// The reference: every pixel read and written once.
void BM_ReadWritePass(benchmark::State& state) {
    std::vector<std::int32_t> image = frame(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        std::int32_t* p = image.data();
        for (std::size_t i = 0; i < image.size(); ++i) p[i] = p[i] + 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadWritePass)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// range(0) the side, range(1) the threads (0 all).
void BM_FloodFactors(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::int32_t> image = frame(side);
    std::vector<std::int32_t> factors(image.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(drav::flood_image_factors(
            image, side, factors, static_cast<unsigned>(state.range(1))));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloodFactors)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
