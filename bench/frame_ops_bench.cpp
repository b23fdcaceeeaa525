// Combining two 2048 x 2048 frames and the statistics of a box over a whole
// frame, next to a plain memcpy of one frame (the ratio to it is what counts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "frames/fra_pixels.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"

namespace {

constexpr int kSide = 2048;
// At 4 bytes a pixel this makes a frame of 16777216 bytes, the size the memcpy reference copies.
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

// Pixels are 4-byte integers from 0 to 499, copied into a byte buffer. A given seed yields the
// same frame in every run, and different seeds keep the two combined frames distinct.
std::vector<std::byte> make_frame(std::uint32_t seed) {
    std::vector<std::byte> bytes(kPixels * 4);
    std::mt19937 gen(seed);
    for (std::size_t i = 0; i < kPixels; ++i) {
        const auto v = static_cast<std::int32_t>(gen() % 500);
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    return bytes;
}

drav::HeaderBuffer make_header() {
    drav::HeaderBuffer h;
    drav::StatusCode st = 0;
    drav::HDR_INIT(-1, h, "bench", st);
    for (const auto* key : {&drav::kHdrNrows, &drav::kHdrNcols}) {
        // HDR_PUT_NUM takes a span, so a single number is passed as a span of length one over a
        // named local, which must outlive the call.
        const std::int32_t v = kSide;
        drav::HDR_PUT_NUM(h, *key, std::span<const std::int32_t>(&v, 1), st);
    }
    const std::int32_t four = 4;
    drav::HDR_PUT_NUM(h, drav::kHdrNpixelb, std::span<const std::int32_t>(&four, 1), st);
    return h;
}

void BM_Memcpy(benchmark::State& state) {
    const auto a = make_frame(1);
    std::vector<std::byte> b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        // These two calls make the compiler treat the copied bytes as used; without them it could
        // drop the memcpy and the reference would mean nothing.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 4);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The image is not restored between iterations, so whatever a pass leaves in it is the input of
// the next. The header is made afresh each time, and that small cost is inside the timing.
void BM_Combine(benchmark::State& state) {
    const auto original = make_frame(1);
    const auto second = make_frame(2);
    const drav::HeaderBuffer h2 = make_header();
    auto image = original;
    for (auto _ : state) {
        drav::HeaderBuffer h1 = make_header();
        drav::StatusCode st = 0;
        drav::FRA_COMBINE(image, h1, second, h2, -0.5F, 1.0F, 3.0F, st);
        benchmark::DoNotOptimize(image.data());
        // The status starts at zero in each iteration, so a failure belongs to that pass and is
        // reported as an error instead of a time.
        if (st != 0) state.SkipWithError("combine failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 4);
}
BENCHMARK(BM_Combine)->Unit(benchmark::kMillisecond);

void BM_BoxStats(benchmark::State& state) {
    const auto frame = make_frame(3);
    drav::FraImageSet set;
    set.pixels = frame;
    set.npixelb = 4;
    // The corners are the midpoints of the frame's sides: (0,1024), (1024,0), (2047,1024) and
    // (1024,2047). The slanted edges make the row extent vary, unlike an upright box.
    const std::array<std::int32_t, 4> cx{0, kSide / 2, kSide - 1, kSide / 2};
    const std::array<std::int32_t, 4> cy{kSide / 2, 0, kSide / 2, kSide - 1};
    for (auto _ : state) {
        drav::FraBoxStats r;
        drav::FRA_BOX_STATS(cx, cy, kSide, set, 1.0F, 0.0F, 2, r);
        benchmark::DoNotOptimize(r);
    }
    // The diamond holds about half the frame.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 2);
}
BENCHMARK(BM_BoxStats)->Unit(benchmark::kMillisecond);

// The box runs from (0,0) to (2047,2047), so the byte rate counts the full 4 bytes for every
// pixel, where the diamond counts half.
void BM_BoxCentroid(benchmark::State& state) {
    const auto frame = make_frame(4);
    drav::FraImageSet set;
    set.pixels = frame;
    set.npixelb = 4;
    for (auto _ : state) {
        drav::FraBoxStats r;
        drav::FRA_BOX_CENTROID(0, 0, kSide - 1, kSide - 1, kSide, set, 1.0F, 0.0F, 2, r);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 4);
}
BENCHMARK(BM_BoxCentroid)->Unit(benchmark::kMillisecond);

}  // namespace
