// Drawing a 2048 x 2048 frame into the 512 x 512 image area, against a
// plain copy of the frame's pixels; a 1024 x 1024 frame drawn whole and
// shrunk.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/img_draw.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace {

constexpr int kSide = 2048;

std::vector<std::uint8_t> frame() {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kSide) * kSide * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const auto v = static_cast<std::int32_t>((i * 2654435761u) % 5000);
        std::memcpy(&px[i], &v, 4);
    }
    return px;
}

void BM_DrawFrame(benchmark::State& state) {
    drav::vlib_reset();
    drav::viewport_reset();
    drav::V_ALLOC_PALETTE();
    drav::V_OPEN(0, 0, 512, 512, 0, "", {}, 0);
    const auto px = frame();
    const bool log = state.range(0) != 0;
    // The shrink's block maxima folded on one thread (1) or every core (0).
    drav::img_draw_state().fold_threads = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        float mag = 0.0F;
        if (log) drav::IMG_SET_LOG_SCALE(1);
        drav::IMG_DRAW_FRAME(px, kSide, kSide, 4, 0, 0, kSide, kSide, 10, 4000, mag, nullptr);
        benchmark::DoNotOptimize(mag);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(px.size()));
}
BENCHMARK(BM_DrawFrame)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});

// A side x side frame of 4-byte counts (as LOAD and BACKGROUND leave it)
// drawn linearly into a view x view image area: drawn as it is (1024 in
// 1024) or shrunk by 2, every second pixel of every second row (1024 in 512).
void BM_DrawFrameLinear(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const auto view = static_cast<std::int32_t>(state.range(1));
    drav::vlib_reset();
    drav::viewport_reset();
    drav::V_ALLOC_PALETTE();
    drav::V_OPEN(0, 0, view, view, 0, "", {}, 0);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const auto v = static_cast<std::int32_t>((i * 2654435761u) % 5000);
        std::memcpy(&px[i], &v, 4);
    }
    for (auto _ : state) {
        float mag = 0.0F;
        drav::IMG_DRAW_FRAME(px, side, side, 4, 0, 0, side, side, 10, 4000, mag, nullptr);
        benchmark::DoNotOptimize(mag);
    }
}
BENCHMARK(BM_DrawFrameLinear)->Args({1024, 1024})->Args({1024, 512})->Unit(benchmark::kMillisecond);

void BM_CopyFrame(benchmark::State& state) {
    const auto px = frame();
    std::vector<std::uint8_t> out(px.size());
    for (auto _ : state) {
        std::memcpy(out.data(), px.data(), px.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(px.size()));
}
BENCHMARK(BM_CopyFrame);

}  // namespace
