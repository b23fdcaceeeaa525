// The curve smoothing of PLOTS /SMOOTH on 16384 points at widths 5 and 25,
// against one read-and-write pass over the same curve (each value read,
// scaled and stored back in place).  The smoothing of half width m should
// cost no more than m + 2 such passes; the ratio is the time of one
// BM_SavgolCurve run over the time of one BM_ReadWritePass run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "patterns/plots_curve.h"

namespace {

constexpr std::int32_t kPoints = 16384;

std::vector<float> curve() {
    std::vector<float> y(kPoints);
    for (std::int32_t i = 0; i < kPoints; ++i)
        y[static_cast<std::size_t>(i)] =
            1000.0F + 500.0F * std::sin(0.01F * static_cast<float>(i)) +
            static_cast<float>((static_cast<std::uint32_t>(i) * 2654435761U) % 97U);
    return y;
}

void BM_ReadWritePass(benchmark::State& state) {
    std::vector<float> y = curve();
    float factor = 1.0F;
    benchmark::DoNotOptimize(factor);
    for (auto _ : state) {
        for (float& v : y) v *= factor;
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReadWritePass);

// The same curve smoothed again and again: the values stay finite and of
// the same size, so every run does the same work.
void BM_SavgolCurve(benchmark::State& state) {
    std::vector<float> y = curve();
    const auto width = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        drav::SMOOTH_SAVGOL_CURVE(width, kPoints, y);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_SavgolCurve)->Arg(5)->Arg(25);

}  // namespace
