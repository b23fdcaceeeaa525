// Drawing an image of 1024 rows of 1024 colour indices, against a plain copy
// of the same bytes.
#include "ui/vlib.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Compares drawing an image in one call with sending it a row at a time, and both with memcpy. The
// drawing benchmarks open a window of the image's size, repeat the same drawing, and reset the
// library at the end so that no window is left to the next benchmark.
constexpr int kSide = 1024;

std::vector<std::uint8_t> image() {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(kSide) * kSide);
    // Keeps the indices within 0 to 63. As 1024 is a multiple of 64, the rows are all alike.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 64);
    return data;
}

void open_window() {
    drav::vlib_reset();
    drav::V_ALLOC_PALETTE();
    drav::v_create_window(0, 0, kSide, kSide, "bench");
}

void BM_PutImageBlock(benchmark::State& state) {
    open_window();
    const auto data = image();
    for (auto _ : state) {
        drav::V_PUT_IMAGE(data, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
    drav::vlib_reset();
}
BENCHMARK(BM_PutImageBlock);

// Row by row, as the frame display sends it: the 64 KB batch makes blocks.
void BM_PutImageRows(benchmark::State& state) {
    open_window();
    const auto data = image();
    for (auto _ : state) {
        for (int r = 0; r < kSide; ++r)
            drav::V_PUT_IMAGE(std::span<const std::uint8_t>(data).subspan(static_cast<std::size_t>(r) * kSide, kSide),
                              0, r, kSide, 1);
        // The empty call closes the sequence inside the timed loop, so that rows still held in the
        // batch count in the run that sent them.
        drav::V_PUT_IMAGE({}, 0, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
    drav::vlib_reset();
}
BENCHMARK(BM_PutImageRows);

void BM_Memcpy(benchmark::State& state) {
    const auto data = image();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Memcpy);

}  // namespace
