// Building the active pixel mask of a 2048 x 2048 frame (MASK_CREATE_BUILD,
// filter on, border 5) against one read-and-write pass over the frame's
// 4-byte pixels; the goal is within 10 times that pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "corrections/mask_build.h"
#include "corrections/mask_cmd.h"
#include "display/display_state.h"
#include "frames/fra_layout.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "support/scratch_buffer.h"

#include "bench_screen.h"

namespace {

// Times building a pixel mask over a synthetic frame, whole and pass by pass, beside a plain pass
// over the same pixels as the yardstick. Each benchmark refills the shared drav::FrameImage before
// its loop, so its input does not depend on which one ran earlier. The whole build also gets a
// screen, a frame header and a current slot first, while the separate passes work directly on the
// counts and a local mask.
constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

// Counts around 1000 with about 1 % dead (0) and 0.1 % hot pixels.
void fill_frame(std::int32_t* image) {
    for (std::size_t i = 0; i < kPixels; ++i) {
        // The product is cut to 32 bits and its low 8 dropped, because those repeat every 256
        // pixels.
        const std::uint32_t r = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
        // For example r = 300 gives 0, r = 2001 gives 90000 and r = 250 gives 950; only the last
        // lies within 1 to 4096.
        image[i] =
            r % 100 == 0 ? 0 : (r % 1000 == 1 ? 90000 : 900 + static_cast<std::int32_t>(r % 200));
    }
}

void BM_FramePass(benchmark::State& state) {
    std::int32_t* image = drav::FrameImage.data();
    fill_frame(image);
    drav::bench::frame_pass(state, image, kPixels);
}
BENCHMARK(BM_FramePass)->Unit(benchmark::kMillisecond);

void BM_MaskCreateBuild(benchmark::State& state) {
    drav::bench::open_screen();
    fill_frame(drav::FrameImage.data());
    drav::StatusCode st = 0;
    // Initialise the header before storing the sizes, which must match what fill_frame wrote.
    drav::HDR_INIT(-1, drav::FrameHeader, "Bench", st);
    drav::fra_put_int(drav::FrameHeader, drav::kHdrNrows, kSide);
    drav::fra_put_int(drav::FrameHeader, drav::kHdrNcols, kSide);
    drav::fra_put_int(drav::FrameHeader, drav::kHdrNpixelb, 4);
    drav::display_state().current_slot = 1;
    for (auto _ : state) {
        st = drav::MASK_CREATE_BUILD(1, 1, 4096, 1, 5, 0, drav::frame_image_bytes(),
                                     drav::FrameHeader, drav::scratch_buffer_bytes());
        benchmark::DoNotOptimize(st);
    }
    if (st != 0) state.SkipWithError("MASK_CREATE_BUILD failed");
}
BENCHMARK(BM_MaskCreateBuild)->Unit(benchmark::kMillisecond);

// The passes on their own, on the same frame.
void BM_MaskPasses(benchmark::State& state) {
    fill_frame(drav::FrameImage.data());
    const std::span<const std::int32_t> counts(drav::FrameImage.data(), kPixels);
    std::vector<std::uint8_t> mask(kPixels);
    const auto pass = state.range(0);
    // Run once untimed, to give the filter and border passes their starting mask.
    drav::mask_threshold_pass(counts, kSide, kSide, 1, 4096, mask);
    const std::vector<std::uint8_t> thresholded = mask;
    for (auto _ : state) {
        if (pass == 0)
            benchmark::DoNotOptimize(
                drav::mask_threshold_pass(counts, kSide, kSide, 1, 4096, mask));
        if (pass == 1) {
            state.PauseTiming();
            // Restored each time, untimed, so that no iteration starts from an already filtered
            // mask.
            mask = thresholded;
            state.ResumeTiming();
            benchmark::DoNotOptimize(drav::mask_filter_pass(mask, kSide, kSide));
        }
        if (pass == 2) {
            state.PauseTiming();
            // The border pass also starts from the thresholded mask, not the filtered one.
            mask = thresholded;
            state.ResumeTiming();
            benchmark::DoNotOptimize(drav::mask_border_pass(mask, kSide, kSide, 5));
        }
    }
}
// 0 times the threshold pass, 1 the filter, 2 the border.
BENCHMARK(BM_MaskPasses)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
