// The smoothing filters on a 2048 x 2048 frame, against one pass over the
// frame (a copy of its 16 MB): the 3 x 3 mean and median over the active
// area and the box average of widths 1, 10 and 100.  The last argument is
// the thread count (0 the filters' own choice).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "display/smooth_filters.h"
#include "frames/fra_layout.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"

namespace {

// Times the smoothing filters against a plain copy of the same frame. The mean and median need a
// header with the frame's size and a test for usable pixels; header() supplies the first and sets
// the active area that the second asks about, so it must run before them. The box average takes
// bare arrays and sizes and needs neither.
constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

std::vector<std::int32_t> frame() {
    std::vector<std::int32_t> image(kPixels);
    // With a 64-bit size_t the product does not wrap, and each value is the one before plus 761,
    // modulo 5000: 0, 761, 1522. The input is thus repeatable without a seed.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::int32_t>((i * 2654435761u) % 5000);
    return image;
}

drav::HeaderBuffer header() {
    // The whole frame is the active area.
    drav::MSK_CREATE(kSide, kSide);
    drav::active_octagon().test = drav::whole_frame_octagon(kSide);
    drav::HeaderBuffer h;
    drav::StatusCode st = 0;
    drav::HDR_INIT(-1, h, "Bench", st);
    drav::fra_put_int(h, drav::kHdrNrows, kSide);
    drav::fra_put_int(h, drav::kHdrNcols, kSide);
    // 4 bytes a pixel, matching the std::int32_t elements of frame().
    drav::fra_put_int(h, drav::kHdrNpixelb, 4);
    return h;
}

const drav::UsablePixelTest kUsable = [](std::int32_t x, std::int32_t y) {
    return drav::INTEGRATE_PIXEL_ACTIVE(x, y);
};

void BM_CopyPass(benchmark::State& state) {
    const std::vector<std::int32_t> image = frame();
    std::vector<std::int32_t> copy(kPixels);
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), kPixels * 4);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothBoxcar(benchmark::State& state) {
    std::vector<std::int32_t> image = frame();
    drav::HeaderBuffer h = header();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(drav::SMOOTH_BOXCAR_IMAGE(image, h, kUsable, threads));
}
// Real time, because the processor time of the main thread alone would miss work done on other
// threads.
BENCHMARK(BM_SmoothBoxcar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothMedian(benchmark::State& state) {
    std::vector<std::int32_t> image = frame();
    drav::HeaderBuffer h = header();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(drav::SMOOTH_MEDIAN_IMAGE(image, h, kUsable, threads));
}
BENCHMARK(BM_SmoothMedian)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvolveBox(benchmark::State& state) {
    std::vector<std::int32_t> image = frame();
    std::vector<std::int32_t> temporary(kPixels);
    // The argument is a half width, so the box is odd and has a middle pixel: 1, 10 and 100 give
    // 3, 21 and 201.
    const auto box = static_cast<std::int32_t>(2 * state.range(0) + 1);
    for (auto _ : state) {
        // image is passed as both the first and the third argument and is not refilled, so a run
        // works on what the last one left there.
        drav::CONVOLVE_BOX_IMAGE(image, temporary, image, kSide, kSide, box,
                                 static_cast<unsigned>(state.range(1)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvolveBox)->Args({1, 0})->Args({10, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
