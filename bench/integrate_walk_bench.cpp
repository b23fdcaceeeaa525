// The chi-mode walk integration of a 2048 x 2048 frame over its whole
// 2-theta range (swing 0, beam in the middle, distance 2048 pixels), at
// steps 0.02 and 0.1 in modes 1 and 3 (mode 3 with its kept angles, and at
// step 0.02 also at a first call that fills them), against one pass over
// the frame (a sum of every pixel).
//
// The walks of INTEGRATE /CHI 1 25 -180 180 /STEPSIZE=0.02 (or of the
// whole frame's 2-theta range at the same step) in modes 1, 2 and 3 on
// frames of 1024 and 2048 pixels a side (distance one side, beam in the
// middle), on one thread and on every core, beside the binned call of
// normalisation 5 (its table kept) on the same frame and the same number of
// threads, measured in turn in each iteration: the counters give each
// call's milliseconds and its time over the binned call's on as many
// threads (on one thread also by the thread's CPU time, *_cpu_x_bin5, less
// swayed by other work on the core).  Each call timed is the second of two
// in a row: the command repeated.  For the figures on one core run under
// `taskset -c N`.  (On a virtual machine, cores left idle for a tenth of a second
// wake slowly, which adds about 10 ms to the first call after a pause,
// whatever the call.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "integrate_frame_setup.h"
#include "integration/integrate_bin.h"
#include "integration/integrate_sum.h"
#include "integration/walks.h"

namespace {

using namespace bench_frame;

void BM_SumPass(benchmark::State& state) {
    const std::vector<std::int32_t>& image = frame();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const std::int32_t v : image) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: step in hundredths of a degree, mode, and 1 to drop the kept
// angles of mode 3 before each call (out of the timing): a first call.
void BM_ChiSum(benchmark::State& state) {
    drav::ConicRegion r =
        whole_frame_region(0.1F, static_cast<float>(std::atan(1448.0 / kDistance) * 180.0 / M_PI));
    r.step = static_cast<float>(state.range(0)) / 100.0F;
    r.mode = static_cast<std::int32_t>(state.range(1));
    drav::frame_header_reset();
    drav::StatusCode st = 0;
    drav::HDR_PUT_NUM(drav::FrameHeader, drav::kHdrAngles,
                      std::span<const float>(drav::conic_geometry().angles), st);
    drav::integrate_sum_services().check_interrupt = [] { return 0; };
    drav::WalkAngleMap& angles = drav::walk_angle_map(drav::WalkAngle::kChi);
    const std::int64_t fills = angles.fills();
    for (auto _ : state) {
        if (state.range(2) != 0) {
            state.PauseTiming();
            angles.clear();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(drav::INTEGRATE_CHI_SUM(r));
    }
    state.counters["angle_fills"] = static_cast<double>(drav::walk_angle_map(drav::WalkAngle::kChi).fills() - fills);
    drav::integrate_sum_services_reset();
}
BENCHMARK(BM_ChiSum)
    ->Args({2, 1, 0})
    ->Args({10, 1, 0})
    ->Args({2, 3, 0})
    ->Args({10, 3, 0})
    ->Args({2, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One circle of radius 1000 about the middle walked again and again (its
// pixels stay in the caches): the cost per point of the walk itself.
// Argument: 1 to read the frame through tiles.
void BM_CircleWalk(benchmark::State& state) {
    open_mask();
    drav::WalkTiles tiles;
    drav::WalkFrame f;
    f.image = drav::fra_image_set(std::as_bytes(std::span(frame())), kSide, kSide, 4, 0);
    f.nrows = f.ncols = kSide;
    if (state.range(0) != 0 && tiles.make(f.image, kSide, kSide)) f.tiles = &tiles;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            drav::INTEGRATE_WALK_ELLIPSE(1024, 1024, 1000, 1000, -180.0F, 180.0F, 0, 0, f, 1));
}
BENCHMARK(BM_CircleWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The frame of side pixels a side (counts as frame()'s), the region of
// INTEGRATE /CHI 1 25 -180 180 /STEPSIZE=0.02 over it.
drav::ConicRegion chi_command_region(std::int32_t side) {
    static std::vector<std::int32_t> image;
    drav::ConicRegion r = whole_frame_region(1.0F, 25.0F);
    if (side != kSide) {
        image.assign(static_cast<std::size_t>(side) * side, 0);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = frame()[i];
        const float centre = static_cast<float>(side) / 2.0F - 0.5F;
        const float distance = static_cast<float>(side);
        drav::ConicGeometry& g = drav::conic_geometry();
        g.distance = distance;
        g.centre_x = g.centre_y = centre;
        drav::INTEGRATE_SET_CHI_GEOMETRY(side / 2, side / 2, {centre, centre}, g.angles, distance);
        drav::INTEGRATE_SET_2THETA_GEOMETRY({centre, centre}, g.angles, distance, {1.5418F, 0.0F, 0.0F});
        drav::MSK_CREATE(side, side);
        drav::active_octagon().test = drav::whole_frame_octagon(side);
        r.image = std::as_bytes(std::span(image));
        r.nrows = r.ncols = side;
        r.x0 = r.y0 = side / 2;
        r.centre = {centre, centre};
        r.distance = distance;
    }
    r.step = 0.02F;
    return r;
}

// Arguments: the frame's side; 1 for the whole frame's 2-theta range
// instead of 1 to 25 degrees.
void BM_ChiWalksBesideBins(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto side = static_cast<std::int32_t>(state.range(0));
    drav::ConicRegion r = chi_command_region(side);
    if (state.range(1) != 0) {
        r.two_theta_begin = 0.1F;
        r.two_theta_end = static_cast<float>(std::atan(side * 0.7071 / r.distance) * 180.0 / M_PI);
    }
    drav::frame_header_reset();
    drav::StatusCode st = 0;
    drav::HDR_PUT_NUM(drav::FrameHeader, drav::kHdrAngles,
                      std::span<const float>(drav::conic_geometry().angles), st);
    drav::integrate_sum_services().check_interrupt = [] { return 0; };
    drav::integrate_bin_services().check_interrupt = [] { return 0; };
    drav::integrate_bin_table_cache(drav::BinQuantity::kTwoTheta).clear();
    const std::array<float, 3> lambda{1.5418F, 0.0F, 0.0F};
    const std::int32_t all = static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
    // walk[mode - 1][0 one thread, 1 every core], bin[0 one thread, 1 every core];
    // on one thread also the thread's CPU time (less swayed by other work
    // on the core than the time).
    std::array<std::array<double, 2>, 3> walk{}, walk_cpu{};
    std::array<double, 2> bin{}, bin_cpu{};
    std::int64_t calls = 0;
    auto cpu_now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    double cpu = 0.0;
    auto timed = [&](auto&& call) {
        call();
        const double cpu_start = cpu_now();
        const Clock::time_point start = Clock::now();
        call();
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        cpu = cpu_now() - cpu_start;
        return t;
    };
    auto binned = [&] {
        benchmark::DoNotOptimize(drav::INTEGRATE_CHI_BIN(r, drav::conic_geometry().angles, 1, lambda));
    };
    auto walked = [&] { benchmark::DoNotOptimize(drav::INTEGRATE_CHI_SUM(r)); };
    // The binned call's table and the walks' angles made once, untimed.
    binned();
    r.mode = 3;
    walked();
    for (auto _ : state) {
        for (std::int32_t mode = 1; mode <= 3; ++mode) {
            for (std::int32_t k = 0; k < 2; ++k) {
                drav::integrate_sum_services().threads = drav::integrate_bin_services().threads = k == 0 ? 1 : all;
                r.mode = mode;
                walk[static_cast<std::size_t>(mode - 1)][static_cast<std::size_t>(k)] += timed(walked);
                walk_cpu[static_cast<std::size_t>(mode - 1)][static_cast<std::size_t>(k)] += cpu;
                bin[static_cast<std::size_t>(k)] += timed(binned);
                bin_cpu[static_cast<std::size_t>(k)] += cpu;
            }
        }
        ++calls;
    }
    for (std::int32_t k = 0; k < 2; ++k) {
        const std::string cores = k == 0 ? "_1core" : "_all";
        const double b = bin[static_cast<std::size_t>(k)] / (3.0 * static_cast<double>(calls));
        state.counters["bin5" + cores + "_ms"] = b * 1e3;
        for (std::int32_t mode = 1; mode <= 3; ++mode) {
            const double t = walk[static_cast<std::size_t>(mode - 1)][static_cast<std::size_t>(k)] /
                             static_cast<double>(calls);
            const std::string name = "mode" + std::to_string(mode) + cores;
            state.counters[name + "_ms"] = t * 1e3;
            state.counters[name + "_x_bin5"] = t / b;
        }
    }
    for (std::int32_t mode = 1; mode <= 3; ++mode)
        state.counters["mode" + std::to_string(mode) + "_1core_cpu_x_bin5"] =
            walk_cpu[static_cast<std::size_t>(mode - 1)][0] / (bin_cpu[0] / 3.0);
    drav::integrate_sum_services_reset();
    drav::integrate_bin_services_reset();
}
BENCHMARK(BM_ChiWalksBesideBins)
    ->Args({1024, 0})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
