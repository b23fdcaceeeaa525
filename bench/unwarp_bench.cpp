// Unwarping a frame of 4-byte counts through pin-cushion tables, at 1024 and
// 2048, on one thread and on all cores, beside one read-and-write pass over
// the same frame (the reference the unwarp is measured against).
#include "corrections/spa_unwarp.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "corrections/spa_lib.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"

namespace {

using drav::HeaderBuffer;

// Fills four tables of grid nodes, addressed row by row as r * kSpaGridSide + k, and hands them
// over with puttables. The size is set first, and it must be the side of the frames unwarped
// afterwards.
void install_pincushion(std::int32_t size, float strength = 4.0F) {
    drav::SPA_SET_TABLE_SIZE(size);
    // Scales the grid with the frame: at 1024, s is 2, so nodes start at -40 and lie 20 pixels
    // apart.
    const float s = static_cast<float>(size) / 512.0F;
    const float h = static_cast<float>(size) / 2.0F;
    std::vector<float> t[4];
    for (auto& v : t) v.resize(drav::kSpaTableLength);
    for (int r = 0; r < drav::kSpaGridSide; ++r)
        for (int k = 0; k < drav::kSpaGridSide; ++k) {
            const float gx = -20.0F * s + static_cast<float>(k) * 10.0F * s;
            const float gy = -20.0F * s + static_cast<float>(r) * 10.0F * s;
            const float u = (gx - h) / h, v = (gy - h) / h;
            // The shift grows with the square of the distance from the centre. With strength 4 and
            // size 1024, u = 1 and v = 0 give d = 8, so x moves 8 pixels inward in the first pair
            // of tables and 8 outward in the second. The pairs undo each other only approximately,
            // as both shifts are taken at the undistorted node.
            const float d = strength * s * (u * u + v * v);
            const auto e = static_cast<std::size_t>(r * drav::kSpaGridSide + k);
            t[0][e] = gx - u * d;
            t[1][e] = gy - v * d;
            t[2][e] = gx + u * d;
            t[3][e] = gy + v * d;
        }
    std::int32_t n2 = 0;
    drav::StatusCode st = 0;
    drav::puttables(drav::kSpaTableLength, n2, t[0], t[1], t[2], t[3], st);
}

// Input and output of one benchmark. The header must describe the same side and pixel width as the
// buffer, which takes 2048 * 2048 * 4 = 16777216 bytes at the larger size.
struct Frame {
    explicit Frame(int n) : side(n), pixels(static_cast<std::size_t>(n) * n * 4), out(static_cast<std::size_t>(n) * n) {
        // The fixed seed gives each Frame of one size the same counts, so timings stay comparable.
        std::mt19937 rng(5);
        std::uniform_int_distribution<std::int32_t> d(0, 3000);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::int32_t c = d(rng);
            std::memcpy(&pixels[4 * i], &c, 4);
        }
        header.fill(' ');
        drav::StatusCode st = 0;
        drav::HDR_INIT(-1, header, "bench", st);
        const std::int32_t four = 4, none = 0;
        const float zoom[3] = {0.0F, 0.0F, 1.0F};
        // The same point as h in install_pincushion, since the sides used are even.
        const float centre[2] = {static_cast<float>(n / 2), static_cast<float>(n / 2)};
        drav::HDR_PUT_NUM(header, drav::kHdrNrows, std::span<const std::int32_t>(&n, 1), st);
        drav::HDR_PUT_NUM(header, drav::kHdrNcols, std::span<const std::int32_t>(&n, 1), st);
        drav::HDR_PUT_NUM(header, drav::kHdrNpixelb, std::span<const std::int32_t>(&four, 1), st);
        drav::HDR_PUT_NUM(header, drav::kHdrNoverfl, std::span<const std::int32_t>(&none, 1), st);
        drav::HDR_PUT_NUM(header, drav::kHdrZoom, std::span<const float>(zoom), st);
        drav::HDR_PUT_NUM(header, drav::kHdrCenter, std::span<const float>(centre), st);
    }
    int side;
    std::vector<std::byte> pixels;
    std::vector<std::int32_t> out;
    HeaderBuffer header{};
};

// A series of frames through the same tables: what depends only on the
// tables is made by the first unwarp, before the timing.
void BM_Unwarp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto threads = static_cast<std::int32_t>(state.range(1));
    install_pincushion(n);
    Frame f(n);
    {
        // The call takes h as both input and output header, so it works on a copy and f.header
        // stays as built.
        HeaderBuffer h = f.header;
        drav::StatusCode st = 0;
        drav::SPA_UNWARP_FRAME(f.pixels, h, 0, f.out, h, st, threads);
    }
    for (auto _ : state) {
        HeaderBuffer h = f.header;
        drav::StatusCode st = 0;
        drav::SPA_UNWARP_FRAME(f.pixels, h, 0, f.out, h, st, threads);
        benchmark::DoNotOptimize(f.out.data());
    }
    // The tables outlive this function, so they are dropped before another benchmark runs.
    drav::spa_tables_reset();
}
// Wall time is measured because CPU time would by default count the calling thread alone and miss
// the work of others.
BENCHMARK(BM_Unwarp)->Args({1024, 1})->Args({1024, 0})->Args({2048, 1})->Args({2048, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame after the correction changed: every frame comes after
// tables of another strength, so the unwarp remakes what it keeps.
void BM_UnwarpFirstFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto threads = static_cast<std::int32_t>(state.range(1));
    Frame f(n);
    // A local would restart at 4.0 on each call, so a run ending on 4.5 would be followed by 4.5
    // again.
    static float strength = 4.0F;  // alternates across runs as well
    for (auto _ : state) {
        // Building the new tables stays outside the timing; what the unwarp derives from them
        // stays inside.
        state.PauseTiming();
        strength = strength == 4.0F ? 4.5F : 4.0F;
        install_pincushion(n, strength);
        state.ResumeTiming();
        HeaderBuffer h = f.header;
        drav::StatusCode st = 0;
        drav::SPA_UNWARP_FRAME(f.pixels, h, 0, f.out, h, st, threads);
        benchmark::DoNotOptimize(f.out.data());
    }
    drav::spa_tables_reset();
}
BENCHMARK(BM_UnwarpFirstFrame)
    ->Args({2048, 1})
    ->Args({2048, 0})
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference: every pixel read and written once.
void BM_ReadWritePass(benchmark::State& state) {
    // No thread argument here: the loop runs on the calling thread alone.
    const int n = static_cast<int>(state.range(0));
    Frame f(n);
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.out.size(); ++i) {
            std::int32_t c = 0;
            std::memcpy(&c, &f.pixels[4 * i], 4);
            f.out[i] = c;
        }
        benchmark::DoNotOptimize(f.out.data());
    }
}
BENCHMARK(BM_ReadWritePass)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
