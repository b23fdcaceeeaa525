// Packing and widening a whole 2048 x 2048 frame, next to a plain memcpy of
// the bytes each one reads and writes.
#include "support/pixels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Measures how fast 32-bit counts are packed into 8 or 16 bits with an overflow table, and how
// fast packed values are widened in place. Each benchmark builds its buffers first and then loops
// over one call on the whole frame; the widening ones restore their input before each run.
// Throughput is stated on the 32-bit side of the frame in each case, 16 MiB a run, so that the
// figures compare directly with the memcpy.
constexpr int kSide = 2048;
constexpr int kPixels = kSide * kSide;
constexpr int kCapacity = 4096;

// A frame of counts mostly below 255 with a few overflows, like a real one.
std::vector<std::int32_t> make_frame() {
    std::vector<std::int32_t> counts(kPixels);
    std::mt19937 gen(1);
    for (auto& c : counts) c = static_cast<std::int32_t>(gen() % 200);
    // 2000 overwrites with values from 300 to 100299. A position can be drawn twice, so at most
    // 2000 pixels exceed 255, which stays below kCapacity.
    for (int i = 0; i < 2000; ++i) counts[gen() % kPixels] = 300 + static_cast<std::int32_t>(gen() % 100000);
    return counts;
}

void BM_Pack8(benchmark::State& state) {
    const auto counts = make_frame();
    // The overflow entries go straight behind the packed pixels in the same buffer, with 16 bytes
    // set aside for each: 4096 x 16 = 65536 bytes.
    std::vector<std::uint8_t> out(kPixels + 16 * kCapacity);
    for (auto _ : state) {
        // Reset for each run, so that no run starts from the maximum or overflow count of the one
        // before.
        std::int32_t maximum = 0, overflow = 0, index = 0;
        drav::PIX_PACK8_OVERFLOW(counts.data(), out.data(), kPixels, out.data() + kPixels, kCapacity,
                                 maximum, overflow, index);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(maximum);
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_Pack8)->Unit(benchmark::kMillisecond);

void BM_Pack16(benchmark::State& state) {
    const auto counts = make_frame();
    std::vector<std::uint8_t> out(2 * kPixels + 16 * kCapacity);
    for (auto _ : state) {
        std::int32_t maximum = 0, overflow = 0, index = 0;
        drav::PIX_PACK16_OVERFLOW(counts.data(), out.data(), kPixels, out.data() + 2 * kPixels,
                                  kCapacity, maximum, overflow, index);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(maximum);
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_Pack16)->Unit(benchmark::kMillisecond);

// Widening writes the whole frame; each run starts from the packed bytes.
void BM_WidenBytesToInt32(benchmark::State& state) {
    std::vector<std::uint8_t> packed(kPixels);
    for (int i = 0; i < kPixels; ++i) packed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> frame(4 * static_cast<std::size_t>(kPixels));
    for (auto _ : state) {
        // The widening overwrites the packed bytes with its result, so they are put back before
        // each run, outside the timed part.
        state.PauseTiming();
        std::memcpy(frame.data(), packed.data(), kPixels);
        state.ResumeTiming();
        drav::PIX_BYTES_TO_INT32(frame.data(), kPixels);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_WidenBytesToInt32)->Unit(benchmark::kMillisecond);

void BM_WidenUint16ToInt32(benchmark::State& state) {
    std::vector<std::uint8_t> packed(2 * static_cast<std::size_t>(kPixels));
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<std::uint8_t>(i * 13);
    std::vector<std::uint8_t> frame(4 * static_cast<std::size_t>(kPixels));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.data(), packed.data(), packed.size());
        state.ResumeTiming();
        // Reads the first half of frame and fills the whole of it: kPixels counts values, not
        // bytes.
        drav::PIX_UINT16_TO_INT32(frame.data(), kPixels);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_WidenUint16ToInt32)->Unit(benchmark::kMillisecond);

// A plain copy of the frame's 16 MiB: what packing reads and widening writes.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<std::uint8_t> a(4 * static_cast<std::size_t>(kPixels), 1);
    std::vector<std::uint8_t> b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
