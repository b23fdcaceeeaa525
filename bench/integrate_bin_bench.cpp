// The bin table of the binned conic integration on a 2048 x 2048 frame
// (distance 2048 pixels, detector normal through the middle): about 2000
// bins of 2-theta over the whole frame at swing 0 and at swing 20, and the
// 2-theta mode with 3600 bins of chi, all with the normalised method.
// Building the table, and applying it on one thread and on every core, each
// against one pass over the frame (a sum of every pixel) on the same number
// of threads; and the area total of the whole frame.
//
// One sector of the chi mode as CALIBRATE measures a ring, on the frame of
// 4-byte pixels and on the same frame packed into 2-byte pixels.
//
// The whole chi-mode integration (INTEGRATE_CHI_BIN, normalisation 5, about
// 2000 bins, every core) at its first call (the kept table built) and at a
// call repeated on new frame contents at the same geometry (the kept table
// used again): the counter "passes" is the time of a call over the time of
// one pass on every core measured in the same run, "passes_1core" over the
// time of one pass on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "frames/detgeo.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "integrate_frame_setup.h"
#include "integration/bin_table.h"
#include "integration/integrate_area.h"
#include "integration/integrate_bin.h"

namespace {

using namespace bench_frame;

std::int32_t all_cores() { return static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency())); }
std::int32_t threads_of(std::int64_t arg) { return arg == 0 ? all_cores() : static_cast<std::int32_t>(arg); }

// One pass over the frame: a sum of every pixel, rows in the same chunks as
// the table.
void sum_pass(const drav::BinRun& run, std::vector<std::int64_t>& sums) {
    const std::vector<std::int32_t>& image = frame();
    constexpr std::int32_t chunks = kSide / drav::kBinRowsPerChunk;
    sums.resize(chunks);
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

// Argument: threads (0 every core).
void BM_SumPass(benchmark::State& state) {
    drav::BinRun run;
    run.threads = threads_of(state.range(0));
    std::vector<std::int64_t> sums;
    for (auto _ : state) sum_pass(run, sums);
}
BENCHMARK(BM_SumPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time of one pass on threads (0 every core): the median of 101.
double pass_seconds(std::int32_t threads) {
    drav::BinRun run;
    run.threads = threads_of(threads);
    std::vector<std::int64_t> sums;
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        const Clock::time_point start = Clock::now();
        sum_pass(run, sums);
        times.push_back(seconds_since(start));
    }
    std::nth_element(times.begin(), times.begin() + 50, times.end());
    return times[50];
}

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

// Other frame contents at the same size: the counts of frame() shifted.
const std::vector<std::int32_t>& other_frame() {
    static const std::vector<std::int32_t> image = [] {
        std::vector<std::int32_t> v(frame());
        for (std::int32_t& c : v) c = (c + 1234) % 5000;
        return v;
    }();
    return image;
}

// Argument: 0 the first call (the kept table dropped before each call, out
// of the timing), 1 a call repeated on new frame contents (the two frames
// in turn, the table kept).
void BM_ChiBinCall(benchmark::State& state) {
    const double pass = pass_seconds(0);
    const double pass_one_core = pass_seconds(1);
    drav::ConicRegion r = whole_frame_region(0.1F, 35.2F);
    r.step = 0.0175F;  // 2007 bins
    drav::frame_header_reset();
    drav::StatusCode st = 0;
    drav::HDR_PUT_NUM(drav::FrameHeader, drav::kHdrAngles,
                      std::span<const float>(drav::conic_geometry().angles), st);
    drav::integrate_bin_services().check_interrupt = [] { return 0; };
    const std::array<float, 3> lambda{1.5418F, 0.0F, 0.0F};
    const bool first = state.range(0) == 0;
    drav::BinTableCache& cache = drav::integrate_bin_table_cache(drav::BinQuantity::kTwoTheta);
    cache.clear();
    const std::int64_t builds = cache.builds();
    double timed = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            cache.clear();
            state.ResumeTiming();
        }
        r.image = std::as_bytes(std::span(calls % 2 == 0 ? frame() : other_frame()));
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(drav::INTEGRATE_CHI_BIN(r, drav::conic_geometry().angles, 1, lambda));
        timed += seconds_since(start);
        ++calls;
    }
    state.counters["passes"] = timed / static_cast<double>(calls) / pass;
    state.counters["pass_ms"] = pass * 1e3;
    state.counters["passes_1core"] = timed / static_cast<double>(calls) / pass_one_core;
    state.counters["pass_1core_ms"] = pass_one_core * 1e3;
    state.counters["builds"] = static_cast<double>(cache.builds() - builds);
    if (const drav::BinTable* t = cache.kept())
        state.counters["table_MB"] = static_cast<double>(drav::bin_table_bytes(*t)) / (1 << 20);
    drav::integrate_bin_services_reset();
}
BENCHMARK(BM_ChiBinCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame packed into 2-byte pixels as a frame file holds it: every
// 1009th pixel 70000 counts higher, kept in the overflow table.
const std::vector<std::byte>& packed_frame() {
    static const std::vector<std::byte> image = [] {
        std::vector<std::byte> v(kPixels * 2);
        std::vector<drav::OverflowEntry> table;
        for (std::size_t i = 0; i < kPixels; ++i) {
            std::int32_t c = frame()[i] + (i % 1009 == 0 ? 70000 : 0);
            if (c >= 65535) {
                table.push_back({c, static_cast<std::int32_t>(i)});
                c = 65535;
            }
            const auto u = static_cast<std::uint16_t>(c);
            std::memcpy(&v[2 * i], &u, 2);
        }
        v.resize(kPixels * 2 + 16 * table.size());
        for (std::size_t e = 0; e < table.size(); ++e)
            drav::overflow_entry_put(std::span(v).subspan(kPixels * 2), e, table[e]);
        return v;
    }();
    return image;
}

// One sector as CALIBRATE measures a ring: 2-theta 19 to 21 degrees in steps
// of 0.02, chi 40 to 50, the summation, one thread, the kept table used
// again.  Argument: 0 the frame of 4-byte pixels read in place, 1 the
// packed frame (its counts widened over the sector's scan rectangle).
void BM_SectorCall(benchmark::State& state) {
    drav::ConicRegion r = whole_frame_region(19.0F, 21.0F);
    r.chi_begin = 40.0F;
    r.chi_end = 50.0F;
    r.step = 0.02F;
    if (state.range(0) == 1) {
        r.image = packed_frame();
        r.npixelb = 2;
        r.noverfl = static_cast<std::int32_t>((packed_frame().size() - kPixels * 2) / 16);
    }
    drav::frame_header_reset();
    drav::StatusCode st = 0;
    drav::HDR_PUT_NUM(drav::FrameHeader, drav::kHdrAngles,
                      std::span<const float>(drav::conic_geometry().angles), st);
    drav::integrate_bin_services().threads = 1;
    drav::integrate_bin_services().check_interrupt = [] { return 0; };
    const std::array<float, 3> lambda{1.5418F, 0.0F, 0.0F};
    for (auto _ : state)
        benchmark::DoNotOptimize(drav::INTEGRATE_CHI_BIN(r, drav::conic_geometry().angles, 0, lambda));
    drav::integrate_bin_services_reset();
}
BENCHMARK(BM_SectorCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
