// Automatic display limits of a 2048 x 2048 frame (a sampled histogram) and
// dividing a 1024 x 1024 frame by a 2-byte flood frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "corrections/flood_apply.h"
#include "display/display_frame.h"
#include "frames/fra_layout.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"

namespace {

// Allocation and filling stay outside the loop, so only DISPLIM is timed. The pixels are a fixed
// scattered pattern from 0 to 4999, the same in every run: with a 64-bit size_t, pixel 1 gets 761
// and pixel 2 gets 1522.
void BM_Displim(benchmark::State& state) {
    constexpr int kSide = 2048;
    std::vector<std::int32_t> image(static_cast<std::size_t>(kSide) * kSide);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::int32_t>((i * 2654435761u) % 5000);
    // One work array serves all iterations, so DISPLIM must not depend on finding it zeroed.
    std::vector<std::int32_t> work(65536);
    for (auto _ : state) {
        std::int32_t low = 0, high = 0, maximum = 0;
        drav::DISPLIM(image, kSide, kSide, low, high, maximum, work);
        benchmark::DoNotOptimize(maximum);
    }
}
BENCHMARK(BM_Displim);

// HDR_INIT comes first because the fields are then set on the header it prepared. The frame is
// square, with no overflows recorded.
drav::HeaderBuffer header(std::int32_t side, std::int32_t npixelb) {
    drav::HeaderBuffer h;
    drav::StatusCode st = 0;
    drav::HDR_INIT(-1, h, "Bench", st);
    drav::fra_put_int(h, drav::kHdrNrows, side);
    drav::fra_put_int(h, drav::kHdrNcols, side);
    drav::fra_put_int(h, drav::kHdrNpixelb, npixelb);
    drav::fra_put_int(h, drav::kHdrNoverfl, 0);
    return h;
}

void BM_FloodApply(benchmark::State& state) {
    constexpr int kSide = 1024;
    const std::size_t n = static_cast<std::size_t>(kSide) * kSide;
    std::vector<std::byte> frame(4 * n);
    std::vector<std::byte> flood(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Flood values run from 800 to 1199 (pixel 1 gets 961), so they fit two bytes and the
        // divisor is never zero.
        const auto v = static_cast<std::uint16_t>(800 + (i * 2654435761u) % 400);
        std::memcpy(&flood[2 * i], &v, 2);
    }
    const drav::HeaderBuffer flood_header = header(kSide, 2);
    for (auto _ : state) {
        // The call gets the frame and its header writable, so both are rebuilt with the clock
        // stopped; otherwise one pass could work on what the last one left.
        state.PauseTiming();
        drav::HeaderBuffer frame_header = header(kSide, 4);
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::int32_t>(i % 1000);
            std::memcpy(&frame[4 * i], &v, 4);
        }
        state.ResumeTiming();
        drav::StatusCode st = 0;
        drav::FLOOD_APPLY_FRAME(frame, frame_header, flood, flood_header, st);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_FloodApply)->Unit(benchmark::kMillisecond);

}  // namespace

