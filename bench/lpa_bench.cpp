// LPA's pixel pass over a 2048 x 2048 frame (one interpolation of the node
// grid per pixel, rows over all threads and over one) against one
// read-and-write pass over the same frame; the goal is within 3 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "corrections/lpa_terms.h"

namespace {

constexpr std::int32_t kSide = 2048;

std::vector<float> node_grid() {
    drav::LpaGeometry g;
    g.distance = 2280.0F;
    g.mono_cos2 = 0.8F;
    g.air_mu = 0.0001F;
    g.pixel_scale = 190.0F;
    g.step = (kSide / 2) / 16;
    std::vector<float> grid(drav::kLpaNodes);
    drav::lpa_node_grid(g, grid);
    return grid;
}

std::vector<std::int32_t> frame() {
    std::vector<std::int32_t> image(static_cast<std::size_t>(kSide) * kSide);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::int32_t>((i * 2654435761u) % 5000);
    return image;
}

// The reference: every pixel read and written once.
void BM_ReadWritePass(benchmark::State& state) {
    std::vector<std::int32_t> image = frame();
    for (auto _ : state) {
        std::int32_t* p = image.data();
        for (std::size_t i = 0; i < image.size(); ++i) p[i] = p[i] + 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadWritePass)->Unit(benchmark::kMillisecond);

void BM_LpaPass(benchmark::State& state) {
    std::vector<std::int32_t> image = frame();
    const std::vector<float> grid = node_grid();
    const auto threads = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        // Factors near 1 keep the counts in range over the repetitions.
        benchmark::DoNotOptimize(drav::lpa_apply_grid(image, kSide, kSide, 1023.5F, 1023.5F,
                                                      64, grid, threads));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LpaPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LpaNodeGrid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(node_grid());
}
BENCHMARK(BM_LpaNodeGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
