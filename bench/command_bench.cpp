// Whole commands through the program's own command loop, unattended (the
// main window offscreen), as a script runs them: the program starts as it
// does for a user (start-up, window, menus), each iteration queues one
// command line and runs one turn of the command loop.
//
//   IntegrateCall/side/first   LOAD a side x side frame once, then
//                              INTEGRATE /CHI 1.0 18.0 -180 180 /NORMAL=5
//                              /STEPSIZE=0.02 per iteration; first = 1
//                              drops the kept bin table before each call
//                              (out of the timing): the first call at a
//                              new geometry
//   LoadDisplay/side           LOAD the frame with its display per call
//   SumPass/side/threads       one pass over the frame (the sum of every
//                              pixel in chunks of rows; threads 0: every
//                              core)
//   IntegrateModes/side        LOAD a side x side frame once, then
//                              INTEGRATE /CHI 1 25 -180 180 /STEPSIZE=0.02
//                              with /NORMAL=1, 2, 3 in turns with
//                              /NORMAL=5, each timed as the second of two
//                              calls in a row (normalk_x_normal5: the ratio)
//   ReadExpand/side            open, read, close and widen the frame file
//   BatchRoad/side             one frame of a batch: LOAD the sample,
//                              BACKGROUND it with an air frame into a new
//                              frame, INTEGRATE /CHI 1.0 18.0 -180 180
//                              /NORMAL=5 /STEPSIZE=0.02 and INTEGRATE
//                              /WRITE the curve (plot text, replaced each
//                              time); each step's share per frame as a
//                              counter (load_ms, background_ms,
//                              integrate_ms, write_ms) beside frame_ms;
//                              cpu_ms the CPU time of all threads per frame
//                              (frame_ms less cpu_ms is mostly the waits
//                              for the disk's flushes of the two files'
//                              data),
//                              main_cpu_ms that of the command loop's thread
//   BatchFullDirectory/side/others
//                              LOAD, BACKGROUND, SAVE of a new frame,
//                              INTEGRATE and INTEGRATE /WRITE of a new
//                              curve, in turns in a directory of the road's
//                              frames alone and in one that also holds
//                              `others` files, every file written into the
//                              directory; each step per frame for each
//                              (small_*, full_*), full_over_small, the
//                              ratio of the two frames' times, and
//                              full_listings, the directory listings the
//                              case-insensitive look-up made per frame in
//                              the full directory
//
// With --window (and a display, e.g. Xvfb) the main window is shown and
// painted as for a user instead of offscreen (BatchRoad's counter window
// is 1).  Run BatchRoad in turns with and without it: the
// difference of frame_ms (and of cpu_ms) is what drawing the window costs
// a frame.
//
// Counters: passes is the time of a call over one all-core pass over the
// same frame measured in the same run, passes_1core over one one-core
// pass; cpu_ms the CPU time of all the program's threads per call (less
// swayed by other work on the machine than the time); LoadDisplay's read_expand over one read-and-expand pass; table_MB
// the kept bin table, pool_threads the worker threads kept for the run.  For the
// figures on one core run the program under `taskset -c N`.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_write.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "integration/bin_table.h"
#include "integration/integrate_bin.h"
#include "os/path.h"
#include "program/main_program.h"
#include "qt/program_qt.h"
#include "settings/run_modes.h"
#include "shell/args.h"
#include "shell/command_loop.h"
#include "shell/dispatch.h"
#include "shell/slam.h"
#include "support/worker_pool.h"

namespace {

using namespace drav;
using Clock = std::chrono::steady_clock;

// The CPU time of every thread of the process so far.
double process_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU time of the calling thread so far.
double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string g_dir;  // the run's temporary directory
std::string g_project;  // the project directory: a link to g_dir
bool g_window = false;  // the main window shown on the display (--window)

// In the run's directory, the working directory (a command line takes a
// leading "/" for a qualifier).
std::string frame_path(std::int32_t side) { return "bench_" + std::to_string(side) + ".mfrm"; }

// The counts of a frame: two rings on a background, the beam in the middle.
std::int32_t count_at(std::int32_t side, std::int32_t r, std::int32_t c) {
    const double dx = c - side / 2.0, dy = r - side / 2.0;
    const double q = std::sqrt(dx * dx + dy * dy) * 1024.0 / side;
    const double a = q - 150.0, b = q - 300.0;
    return static_cast<std::int32_t>(100.0 + 1000.0 * std::exp(-a * a / 8.0) + 1000.0 * std::exp(-b * b / 8.0)) +
           static_cast<std::int32_t>((static_cast<std::uint32_t>(r * side + c) * 2654435761u) >> 28);
}

void write_frame(std::int32_t side) {
    HeaderBuffer h;
    StatusCode st = 0;
    HDR_INIT(-1, h, "Benchmark frame", st);
    fra_put_int(h, kHdrNrows, side);
    fra_put_int(h, kHdrNcols, side);
    fra_put_int(h, kHdrNpixelb, 4);
    fra_put_int(h, kHdrNoverfl, 0);
    const float centre[2] = {side / 2.0F, side / 2.0F};
    HDR_PUT_NUM(h, kHdrCenter, std::span<const float>(centre), st);
    const float distance[1] = {6.0F * static_cast<float>(side) / 1024.0F};
    HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(distance), st);
    HDR_PUT_TEXT(h, kHdrType, "UNWARPED", 0, st);
    HDR_PUT_TEXT(h, kHdrDettype, "MULTIWIRE 47.5 2.0", 0, st);
    HDR_PUT_TEXT(h, kHdrBitmask, "$NULL", 0, st);
    const float exposure[1] = {60.0F};  // BACKGROUND normalises by it
    HDR_PUT_NUM(h, kHdrElapsda, std::span<const float>(exposure), st);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (std::int32_t r = 0; r < side; ++r)
        for (std::int32_t c = 0; c < side; ++c) counts[static_cast<std::size_t>(r) * side + c] = count_at(side, r, c);
    std::vector<std::byte> work(kFrameImageBytes + 65536);
    HeaderBuffer fresh;
    const std::int32_t handle = FRA_OPEN(frame_path(side), " ", "NEW", fresh, st);
    FRA_WRITE(handle, std::as_writable_bytes(std::span(counts)), h, work, 0, st);
    FRA_CLOSE(handle, st);
    if (st != 0) std::fprintf(stderr, "writing %s: status %d\n", frame_path(side).c_str(), st);
}

// One command line through one turn of the command loop.
void run_command(const std::string& line) {
    SLAM_QUEUE_LINE(line);
    (void)command_loop_turn(dispatch_table());
}

void load(std::int32_t side) {
    run_command("LOAD " + frame_path(side) + " $null /DISPLAY=1200");
}

const char* const kIntegrate = "INTEGRATE /CHI 1.0 18.0 -180 180 /NORMAL=5 /STEPSIZE=0.02";

// One pass over FrameImage as a side x side frame on threads (0 every core).
double pass_seconds(std::int32_t side, std::int32_t threads) {
    BinRun run;
    run.threads = threads;
    const std::int32_t chunks = side / kBinRowsPerChunk;
    std::vector<std::int64_t> sums(static_cast<std::size_t>(chunks));
    const std::int32_t* image = reinterpret_cast<const std::int32_t*>(FrameImage.data());
    std::vector<double> times;
    for (int i = 0; i < 51; ++i) {
        const Clock::time_point start = Clock::now();
        bin_run_chunks(chunks, run, [&](std::int32_t k, const BinRowGate& go) {
            std::int64_t s = 0;
            for (std::int32_t r = k * kBinRowsPerChunk; r < (k + 1) * kBinRowsPerChunk; ++r) {
                if (!go()) return;
                const std::int32_t* row = image + static_cast<std::size_t>(r) * side;
                for (std::int32_t x = 0; x < side; ++x) s += row[x];
            }
            sums[static_cast<std::size_t>(k)] = s;
        });
        benchmark::DoNotOptimize(sums.data());
        times.push_back(seconds_since(start));
    }
    std::nth_element(times.begin(), times.begin() + 25, times.end());
    return times[25];
}

void BM_SumPass(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    load(side);
    for (auto _ : state) benchmark::DoNotOptimize(pass_seconds(side, static_cast<std::int32_t>(state.range(1))));
    state.counters["pass_ms"] = pass_seconds(side, static_cast<std::int32_t>(state.range(1))) * 1e3;
}
BENCHMARK(BM_SumPass)->Args({1024, 0})->Args({1024, 1})->Args({2048, 0})->Args({2048, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IntegrateCall(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const bool first = state.range(1) != 0;
    load(side);
    const double pass = pass_seconds(side, 0), pass_one_core = pass_seconds(side, 1);
    run_command(kIntegrate);  // the table built once before the repeated calls
    double timed = 0.0, cpu = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            integrate_bin_table_cache(BinQuantity::kTwoTheta).clear();
            state.ResumeTiming();
        }
        const double cpu_start = process_cpu_seconds();
        const Clock::time_point start = Clock::now();
        run_command(kIntegrate);
        timed += seconds_since(start);
        cpu += process_cpu_seconds() - cpu_start;
        ++calls;
    }
    const double per_call = timed / static_cast<double>(std::max<std::int64_t>(1, calls));
    state.counters["passes"] = per_call / pass;
    state.counters["pass_ms"] = pass * 1e3;
    state.counters["passes_1core"] = per_call / pass_one_core;
    state.counters["pass_1core_ms"] = pass_one_core * 1e3;
    state.counters["call_ms"] = per_call * 1e3;
    state.counters["cpu_ms"] = cpu / static_cast<double>(std::max<std::int64_t>(1, calls)) * 1e3;
    if (const BinTable* t = integrate_bin_table_cache(BinQuantity::kTwoTheta).kept())
        state.counters["table_MB"] = static_cast<double>(bin_table_bytes(*t)) / (1 << 20);
    state.counters["pool_threads"] = worker_pool_size();
}
BENCHMARK(BM_IntegrateCall)->Args({1024, 0})->Args({2048, 0})->Args({1024, 1})->Args({2048, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// INTEGRATE /CHI 1 25 -180 180 /STEPSIZE=0.02 with /NORMAL=1, 2 and 3 (the
// pixel walks) in turns with /NORMAL=5 (the binned call), each call timed
// as the second of two in a row; counters per call and the ratio of each
// mode's to the /NORMAL=5 call's.
void BM_IntegrateModes(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    load(side);
    const auto line = [](std::int32_t mode) {
        return "INTEGRATE /CHI 1 25 -180 180 /NORMAL=" + std::to_string(mode) + " /STEPSIZE=0.02";
    };
    run_command(line(5));  // the table built once, untimed
    std::array<double, 4> timed{};  // modes 1-3, then 5
    std::int64_t calls = 0;
    for (auto _ : state) {
        for (std::int32_t mode = 1; mode <= 3; ++mode) {
            for (const std::int32_t m : {mode, 5}) {
                run_command(line(m));
                const Clock::time_point start = Clock::now();
                run_command(line(m));
                timed[m == 5 ? 3 : static_cast<std::size_t>(m - 1)] += seconds_since(start);
            }
        }
        ++calls;
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, calls));
    const double binned = timed[3] / (3.0 * n);
    state.counters["normal5_ms"] = binned * 1e3;
    for (std::int32_t mode = 1; mode <= 3; ++mode) {
        const double t = timed[static_cast<std::size_t>(mode - 1)] / n;
        state.counters["normal" + std::to_string(mode) + "_ms"] = t * 1e3;
        state.counters["normal" + std::to_string(mode) + "_x_normal5"] = t / binned;
    }
}
BENCHMARK(BM_IntegrateModes)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// One read-and-expand pass over the frame file: the median of 21.
double read_expand_seconds(std::int32_t side) {
    std::vector<std::byte> work(kFrameImageBytes + 65536);
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const Clock::time_point start = Clock::now();
        HeaderBuffer h;
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(frame_path(side), " ", "OLD", h, st);
        std::int32_t size = 0;
        FRA_READ_IMAGE(handle, frame_image_bytes(), h, size, st);
        FRA_CLOSE(handle, st);
        FRA_EXP32(frame_image_bytes(), h, work, st);
        benchmark::DoNotOptimize(FrameImage.data());
        times.push_back(seconds_since(start));
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

void BM_ReadExpand(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(read_expand_seconds(side));
    state.counters["read_expand_ms"] = read_expand_seconds(side) * 1e3;
}
BENCHMARK(BM_ReadExpand)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDisplay(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const double read_expand = read_expand_seconds(side);
    load(side);
    double timed = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        load(side);
        timed += seconds_since(start);
        ++calls;
    }
    const double per_call = timed / static_cast<double>(std::max<std::int64_t>(1, calls));
    state.counters["read_expand"] = per_call / read_expand;
    state.counters["read_expand_ms"] = read_expand * 1e3;
    state.counters["call_ms"] = per_call * 1e3;
}
BENCHMARK(BM_LoadDisplay)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch road of one frame; each step timed on its own.
void BM_BatchRoad(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const std::string sample = frame_path(side);
    const std::string air = "air_" + std::to_string(side) + ".mfrm";
    std::error_code ignored;
    std::filesystem::copy_file(sample, air, std::filesystem::copy_options::overwrite_existing, ignored);
    const std::string steps[] = {
        "LOAD " + sample + " $null /DISPLAY=1200",
        "BACKGROUND " + sample + " " + air + " $null /TRANSMISSION=0.7 batch_bg",
        kIntegrate,
        "INTEGRATE /WRITE $TITLE /FILENAME=batch_curve /FORMAT=TRACEO /APPEND=N",
    };
    for (const std::string& step : steps) run_command(step);  // the kept bin table
    std::array<double, 4> spent{};
    std::int64_t frames = 0;
    double cpu = 0.0, main_cpu = 0.0;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const double main_start = thread_cpu_seconds();
        for (std::size_t k = 0; k < spent.size(); ++k) {
            const Clock::time_point start = Clock::now();
            run_command(steps[k]);
            spent[k] += seconds_since(start);
        }
        cpu += process_cpu_seconds() - cpu_start;
        main_cpu += thread_cpu_seconds() - main_start;
        ++frames;
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, frames));
    const char* const names[] = {"load_ms", "background_ms", "integrate_ms", "write_ms"};
    double total = 0.0;
    for (std::size_t k = 0; k < spent.size(); ++k) {
        state.counters[names[k]] = spent[k] / n * 1e3;
        total += spent[k];
    }
    state.counters["frame_ms"] = total / n * 1e3;
    state.counters["cpu_ms"] = cpu / n * 1e3;
    state.counters["main_cpu_ms"] = main_cpu / n * 1e3;
    state.counters["window"] = g_window ? 1.0 : 0.0;
}
BENCHMARK(BM_BatchRoad)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch road with a SAVE of a new frame and an INTEGRATE /WRITE of a
// new curve, run in turns in a directory that holds only the road's frames
// and in one that also holds `others` other frames (the files are empty:
// the entries are what costs).
void BM_BatchFullDirectory(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const auto others = static_cast<std::int32_t>(state.range(1));
    const std::string dirs[] = {"small_dir", "full_dir"};
    for (const std::string& dir : dirs) {
        std::filesystem::create_directory(dir);
        std::error_code ignored;
        for (const char* name : {"/sample.mfrm", "/air.mfrm"})
            std::filesystem::copy_file(frame_path(side), dir + name,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
    }
    for (std::int32_t k = 0; k < others; ++k)
        std::ofstream("full_dir/other_" + std::to_string(k) + ".mfrm");
    // A command line takes "/" for a qualifier: the directory is joined by a
    // backslash.  As in a run, the frames are named through the project
    // directory (a link) and the curves from the working directory: two
    // spellings of the same directory.
    const auto road = [](const std::string& dir, std::int64_t k) {
        const std::string n = std::to_string(k);
        std::string frames = g_project + "/" + dir;
        std::replace(frames.begin(), frames.end(), '/', '\\');
        return std::array<std::string, 5>{
            "LOAD " + frames + "\\sample $null /DISPLAY=1200",
            "BACKGROUND " + frames + "\\sample " + frames + "\\air $null /TRANSMISSION=0.7 " + frames +
                "\\bg_" + n,
            "SAVE " + frames + "\\out_" + n,
            kIntegrate,
            "INTEGRATE /WRITE $TITLE /FILENAME=" + dir + "\\curve_" + n + " /FORMAT=TRACEO /APPEND=N",
        };
    };
    for (const std::string& dir : dirs)
        for (const std::string& step : road(dir, 0)) run_command(step);
    std::array<std::array<double, 5>, 2> spent{};
    std::uint64_t full_listings = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        ++frames;
        for (std::size_t d = 0; d < 2; ++d) {
            const auto steps = road(dirs[d], frames);
            const std::uint64_t listed = os_dir_listings_read();
            for (std::size_t k = 0; k < steps.size(); ++k) {
                const Clock::time_point start = Clock::now();
                run_command(steps[k]);
                spent[d][k] += seconds_since(start);
            }
            if (d == 1) full_listings += os_dir_listings_read() - listed;
        }
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, frames));
    const char* const names[] = {"load_ms", "background_ms", "save_ms", "integrate_ms", "write_ms"};
    std::array<double, 2> total{};
    for (std::size_t d = 0; d < 2; ++d)
        for (std::size_t k = 0; k < spent[d].size(); ++k) {
            state.counters[std::string(d == 0 ? "small_" : "full_") + names[k]] = spent[d][k] / n * 1e3;
            total[d] += spent[d][k];
        }
    state.counters["small_frame_ms"] = total[0] / n * 1e3;
    state.counters["full_frame_ms"] = total[1] / n * 1e3;
    state.counters["full_over_small"] = total[0] > 0.0 ? total[1] / total[0] : 0.0;
    state.counters["full_listings"] = static_cast<double>(full_listings) / n;
    std::error_code ignored;
    for (const std::string& dir : dirs) std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_BatchFullDirectory)
    ->Args({1024, 8000})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// CALIBRATE /AUTO on a frame of silver behenate at 12 cm (rings of FWHM
// 0.15 degrees over a background, counting noise from a fixed seed) whose
// header puts the beam and the detector away from the truth: near, 3 and
// -2.5 pixels and 3 % (the coarse search is not needed); far, 15 and -8
// pixels and 10 %.  Each call starts
// from the header (the frame LOADed again out of the timing).  One ring:
// /MININT=99 keeps the first ring alone (35 pixels from the beam on 1024
// rows).
//
//   Calibrate/side/far/one_ring   call_ms and cpu_ms per CALIBRATE; found is
//                                 1 when the result lies within 0.1 pixel
//                                 and 0.1 %
constexpr double kCalibrateCm = 12.0;
std::string calibrate_path(std::int32_t side, bool far) {
    return "agbeh_" + std::to_string(side) + (far ? "_far" : "_near") + ".mfrm";
}
void write_calibrate_frame(std::int32_t side, bool far) {
    const double lambda = 1.54184, cx = side / 2 + 0.3, cy = side / 2 - 0.8;
    const double distance = (kCalibrateCm + 2.0) * 47.5 * side / 512.0;
    std::vector<double> rings;
    for (int n = 1; n <= 12; ++n) rings.push_back(2.0 * std::asin(lambda * n / (2.0 * 58.38)) * 180.0 / M_PI);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    std::uint32_t seed = 20261215;
    const double sigma = 0.15 / 2.354820045;
    for (std::int32_t r = 0; r < side; ++r)
        for (std::int32_t c = 0; c < side; ++c) {
            const double t = std::atan(std::hypot(c - cx, r - cy) / distance) * 180.0 / M_PI;
            double v = 0.0;
            for (std::size_t k = 0; k < rings.size(); ++k) {
                const double u = (t - rings[k]) / sigma;
                if (std::fabs(u) < 6.0) v += std::exp(-0.5 * u * u) / static_cast<double>(k + 1);
            }
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 6.0;
            counts[static_cast<std::size_t>(r) * side + c] = static_cast<std::int32_t>(20.0 + 1000.0 * v + noise);
        }
    HeaderBuffer h;
    StatusCode st = 0;
    HDR_INIT(-1, h, "Benchmark calibration frame", st);
    fra_put_int(h, kHdrNrows, side);
    fra_put_int(h, kHdrNcols, side);
    fra_put_int(h, kHdrNpixelb, 4);
    fra_put_int(h, kHdrNoverfl, 0);
    const float dx = far ? 15.0F : 3.0F, dy = far ? -8.0F : -2.5F, share = far ? 1.10F : 1.03F;
    const float centre[2] = {static_cast<float>(cx) + dx, static_cast<float>(side - 1 - cy) + dy};
    HDR_PUT_NUM(h, kHdrCenter, std::span<const float>(centre), st);
    const float cm[1] = {static_cast<float>(kCalibrateCm) * share};
    HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(cm), st);
    const float wavelengths[3] = {1.54184F, 1.54056F, 1.54439F};
    HDR_PUT_NUM(h, kHdrWavelen3, std::span<const float>(wavelengths), st);
    HDR_PUT_TEXT(h, kHdrType, "UNWARPED", 0, st);
    HDR_PUT_TEXT(h, kHdrDettype, "MULTIWIRE 47.5 2.0", 0, st);
    HDR_PUT_TEXT(h, kHdrBitmask, "$NULL", 0, st);
    std::vector<std::byte> work(kFrameImageBytes + 65536);
    HeaderBuffer fresh;
    const std::int32_t handle = FRA_OPEN(calibrate_path(side, far), " ", "NEW", fresh, st);
    FRA_WRITE(handle, std::as_writable_bytes(std::span(counts)), h, work, 0, st);
    FRA_CLOSE(handle, st);
    if (st != 0) std::fprintf(stderr, "writing %s: status %d\n", calibrate_path(side, far).c_str(), st);
}

void BM_Calibrate(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const bool far = state.range(1) != 0;
    const bool one_ring = state.range(2) != 0;
    static const bool profile = [] {
        run_command("PEAKS /SIMULATE /GAUSSIAN 30");
        run_command("PEAKS /PROFILE /NEW DRAV$SYSTEM:profile.pro 28.0 28.5 31.5 32.0");
        return true;
    }();
    benchmark::DoNotOptimize(profile);
    write_calibrate_frame(side, far);
    const std::string load_line = "LOAD " + calibrate_path(side, far) + " $null /DISPLAY=1200";
    double timed = 0.0, cpu = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run_command(load_line);
        state.ResumeTiming();
        const double cpu_start = process_cpu_seconds();
        const Clock::time_point start = Clock::now();
        run_command(one_ring ? "CALIBRATE agbeh /AUTO=Y /MININT=99" : "CALIBRATE agbeh /AUTO=Y /MININT=5");
        timed += seconds_since(start);
        cpu += process_cpu_seconds() - cpu_start;
        ++calls;
    }
    std::array<float, 6> detpar{};
    std::array<float, 2> centre{};
    std::array<float, 1> cm{};
    StatusCode st = 0;
    HDR_GET_NUM(FrameHeader, kHdrDetpar, std::span<float>(detpar), st);
    HDR_GET_NUM(FrameHeader, kHdrCenter, std::span<float>(centre), st);
    HDR_GET_NUM(FrameHeader, kHdrDistanc, std::span<float>(cm), st);
    const double x = centre[0] + detpar[0], y = centre[1] + detpar[1], d = cm[0] + detpar[2];
    const double tx = side / 2 + 0.3, ty = side - 1 - (side / 2 - 0.8);
    state.counters["found"] = st == 0 && std::fabs(x - tx) <= 0.1 && std::fabs(y - ty) <= 0.1 &&
                                      std::fabs(d - kCalibrateCm) <= 0.001 * kCalibrateCm
                                  ? 1.0
                                  : 0.0;
    const double n = static_cast<double>(std::max<std::int64_t>(1, calls));
    state.counters["call_ms"] = timed / n * 1e3;
    state.counters["cpu_ms"] = cpu / n * 1e3;
}
BENCHMARK(BM_Calibrate)->Args({1024, 0, 0})->Args({1024, 1, 0})->Args({2048, 1, 0})->Args({1024, 0, 1})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int g_argc = 0;
char** g_argv = nullptr;

// The program as main() starts it, with the benchmarks in place of the
// command loop.
void program() {
    if (!main_startup()) {
        std::fputs("start-up failed\n", stderr);
        return;
    }
    main_resync();
    for (std::int32_t side : {1024, 2048}) write_frame(side);
    benchmark::RunSpecifiedBenchmarks();
    main_shutdown();
}

// A run that writes only into its own temporary directory.
void private_environment() {
    std::string pattern = (std::filesystem::temp_directory_path() / "drav_cmd_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    g_dir = pattern;
    const std::string home = g_dir + "/home";
    std::filesystem::create_directories(home + "/runtime");
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("DRAV_AUDIT_DIR", g_dir.c_str(), 1);
    ::setenv("DRAV_PROJECT", (g_dir + "/projects.txt").c_str(), 1);
    ::setenv("DRAV_FRAMES", (g_dir + "/frames/").c_str(), 1);
    // Start-up's new project finds its directory made (frames root, year,
    // month, the default project name) and asks nothing.
    const std::time_t now = std::time(nullptr);
    char month[32];
    std::strftime(month, sizeof month, "%Y/%b", std::localtime(&now));
    const std::string project_parent = g_dir + "/frames/" + month;
    std::filesystem::create_directories(project_parent);
    g_project = project_parent + "/unknown0";
    std::filesystem::create_directory_symlink(g_dir, g_project);
    if (g_window)
        ::unsetenv("QT_QPA_PLATFORM");
    else
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("TEKO_DBGLEVEL");
    std::filesystem::current_path(g_dir);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--window") g_window = true;
    if (g_window && ::getenv("DISPLAY") == nullptr && ::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fputs("--window needs a display (DISPLAY)\n", stderr);
        return 1;
    }
    private_environment();
    if (g_dir.empty()) return 1;
    // Command mode from the start, with no first command line.
    const char* program_argv[] = {"drav", "/COM"};
    args_store(2, program_argv);
    g_argc = 1;
    static char name[] = "drav";
    static char* qt_argv[] = {name, nullptr};
    g_argv = qt_argv;
    drav::gui::run_with_qt(g_argc, g_argv, program);
    std::error_code ignored;
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
