// The bin table of the binned conic integration on a 2048 x 2048 frame
// (distance 2048 pixels, detector normal through the middle): about 2000
// bins of 2-theta over the whole frame at swing 0 and at swing 20, and the
// 2-theta mode with 3600 bins of chi, all with the normalised method.
// Building the table, and applying it on one thread and on every core, each
// against one pass over the frame (a sum of every pixel) on the same number
// of threads; and the area total of the whole frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "frames/detgeo.h"
#include "integrate_frame_setup.h"
#include "integration/bin_table.h"
#include "integration/integrate_area.h"
#include "integration/integrate_bin.h"

namespace {

using namespace bench_frame;

std::int32_t all_cores() { return static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency())); }
std::int32_t threads_of(std::int64_t arg) { return arg == 0 ? all_cores() : static_cast<std::int32_t>(arg); }

// Argument: threads (0 every core).  Rows in the same chunks as the table.
void BM_SumPass(benchmark::State& state) {
    const std::vector<std::int32_t>& image = frame();
    drav::BinRun run;
    run.threads = threads_of(state.range(0));
    constexpr std::int32_t chunks = kSide / drav::kBinRowsPerChunk;
    std::vector<std::int64_t> sums(chunks);
    for (auto _ : state) {
        drav::bin_run_chunks(chunks, run, [&](std::int32_t k, const drav::BinRowGate& go) {
            std::int64_t s = 0;
            for (std::int32_t r = k * drav::kBinRowsPerChunk; r < (k + 1) * drav::kBinRowsPerChunk; ++r) {
                if (!go()) return;
                const std::int32_t* row = image.data() + static_cast<std::size_t>(r) * kSide;
                for (std::int32_t x = 0; x < kSide; ++x) s += row[x];
            }
            sums[static_cast<std::size_t>(k)] = s;
        });
        benchmark::DoNotOptimize(sums.data());
    }
}
BENCHMARK(BM_SumPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scenario 0: 2-theta bins at swing 0; 1: at swing 20; 2: 3600 chi bins.
drav::BinRequest request(std::int64_t scenario) {
    drav::BinRequest q;
    const float swing = scenario == 1 ? 20.0F : 0.0F;
    q.quantity = scenario == 2 ? drav::BinQuantity::kChi : drav::BinQuantity::kTwoTheta;
    q.two_theta_begin = 0.1F;
    q.two_theta_end = scenario == 1 ? 55.0F : 35.2F;
    q.chi_begin = -180.0F;
    q.chi_end = scenario == 2 ? 179.9F : 180.0F;
    q.step = scenario == 0 ? 0.0175F : scenario == 1 ? 0.0275F : 0.1F;
    q.normalised = true;
    q.detector = drav::geo_detector_state(kDistance, swing, 1.5418F);
    q.distance = kDistance;
    q.grid = {kSide, kSide, kCentre, kCentre};
    q.rect = {0, kSide - 1, 0, kSide - 1};
    return q;
}

// Arguments: scenario, threads.
void BM_BuildTable(benchmark::State& state) {
    const drav::BinRequest q = request(state.range(0));
    drav::BinRun run;
    run.threads = threads_of(state.range(1));
    drav::BinTable table;
    for (auto _ : state) benchmark::DoNotOptimize(drav::bin_table_build(q, run, table));
    state.counters["bins"] = table.axis.count;
    std::size_t entries = 0, bytes = 0;
    for (const drav::BinTable::Chunk& c : table.chunks) {
        entries += c.share.size();
        bytes += c.share.size() * sizeof(float) + c.runs.size() * sizeof(drav::BinTable::Run) +
                 c.wide_width.size() * sizeof(std::uint16_t) +
                 (c.run_first.size() + c.share_first.size()) * sizeof(std::uint32_t);
    }
    state.counters["entries_per_pixel"] = static_cast<double>(entries) / static_cast<double>(kPixels);
    state.counters["table_bytes_per_pixel"] = static_cast<double>(bytes) / static_cast<double>(kPixels);
}
BENCHMARK(BM_BuildTable)
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Args({2, 1})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyTable(benchmark::State& state) {
    const drav::BinRequest q = request(state.range(0));
    drav::BinRun run;
    drav::BinTable table;
    drav::bin_table_build(q, run, table);
    run.threads = threads_of(state.range(1));
    std::vector<double> intensity, weight;
    for (auto _ : state)
        benchmark::DoNotOptimize(drav::bin_table_apply(table, {frame(), 1.0F, 0.0F, 0}, run, intensity, weight));
}
BENCHMARK(BM_ApplyTable)
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Args({2, 1})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Building and applying chunk by chunk, as the integrations do.
void BM_Integrate(benchmark::State& state) {
    const drav::BinRequest q = request(state.range(0));
    drav::BinRun run;
    run.threads = threads_of(state.range(1));
    std::vector<double> intensity, weight;
    for (auto _ : state)
        benchmark::DoNotOptimize(drav::bin_table_integrate(q, {frame(), 1.0F, 0.0F, 0}, run, intensity, weight));
}
BENCHMARK(BM_Integrate)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The area total of the whole frame at swing 0.
void BM_AreaTotal(benchmark::State& state) {
    drav::ConicRegion r = whole_frame_region(0.0F, 36.0F);
    drav::integrate_bin_services().check_interrupt = [] { return 0; };
    const std::array<std::int32_t, 4> cx{0, 0, kSide - 1, kSide - 1}, cy{0, kSide - 1, 0, kSide - 1};
    std::int64_t total = 0;
    for (auto _ : state) benchmark::DoNotOptimize(drav::INTEGRATE_AREA_SUM(r, cx, cy, total));
    drav::integrate_bin_services_reset();
}
BENCHMARK(BM_AreaTotal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
