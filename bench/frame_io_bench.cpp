// Reading and writing 2048 x 2048 frame files, next to a memcpy of the same
// bytes.
//
//   ReadExpand/b   open, read, close and widen into FrameImage a native file
//                  of b bytes per pixel
//   ReadWidened/b  the same read and widened in one pass
//   PackWrite/b    pack the 4-byte frame in memory and write it (b: the
//                  width the frame packs to; 3 stands for the scaled form)
//   WritePacked/b  write an image that is already packed
//
//   Pack/b         packing alone
//
// Counters: x_memcpy_frame is the wall time of one iteration over a memcpy
// of the 16 MB frame in memory, x_memcpy_file over a memcpy of the file's
// bytes.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_write.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"

namespace {

using namespace drav;

constexpr int kSide = 2048;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

// The seconds of one memcpy of n bytes (the best of several).
double memcpy_seconds(std::size_t n) {
    std::vector<std::byte> a(n, std::byte{1});
    std::vector<std::byte> b(n, std::byte{2});
    double best = 1e9;
    for (int k = 0; k < 20; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// The time of one iteration over a memcpy of the frame and of the file.
void ratios(benchmark::State& state, double seconds, std::size_t file_bytes) {
    static const double frame = memcpy_seconds(kFrameImageBytes);
    const double per_iteration = seconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["x_memcpy_frame"] = per_iteration / frame;
    state.counters["x_memcpy_file"] = per_iteration / memcpy_seconds(file_bytes);
}

// Wall time of the timed loop.
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// A temporary directory for the files, removed at the end.
struct Scratch {
    std::string dir;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "drav_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
};
Scratch& scratch_dir() {
    static Scratch s;
    return s;
}

// A realistic frame: a smooth background with noise, a few bright spots
// whose counts overflow, and (for width 2 and the scaled form) a brighter
// background.
std::vector<std::int32_t> make_frame(int kind) {
    std::vector<std::int32_t> c(kPixels);
    std::mt19937 gen(7);
    const std::int32_t base = kind == 1 ? 20 : (kind == 2 ? 2000 : 70000);
    for (std::size_t i = 0; i < kPixels; ++i) c[i] = base + static_cast<std::int32_t>(gen() % 100);
    // About 3000 spot pixels well above the markers.
    for (int s = 0; s < 3000; ++s)
        c[gen() % kPixels] = (kind == 1 ? 300 : 70000) + static_cast<std::int32_t>(gen() % 200000);
    return c;
}

HeaderBuffer make_header(int npixelb) {
    HeaderBuffer h;
    StatusCode st = 0;
    HDR_INIT(-1, h, "Benchmark frame", st);
    fra_put_int(h, kHdrNrows, kSide);
    fra_put_int(h, kHdrNcols, kSide);
    fra_put_int(h, kHdrNpixelb, npixelb);
    fra_put_int(h, kHdrNoverfl, 0);
    return h;
}

std::vector<std::byte> g_work(8454144);

// Write a native file of the given width; its size in bytes.
std::size_t write_file(const std::string& path, int npixelb) {
    HeaderBuffer h = make_header(4);
    const auto counts = make_frame(npixelb);
    StatusCode st = 0;
    HeaderBuffer fresh;
    const std::int32_t handle = FRA_OPEN(path, " ", "NEW", fresh, st);
    if (npixelb == 4) {
        // A file of 4-byte pixels, as other programs write them.
        fra_put_int(h, kHdrNpixelb, 4);
        HDR_WRITE(handle, h, st);
        std::vector<std::byte> data(4 * kPixels + 512);
        std::memcpy(data.data(), counts.data(), 4 * kPixels);
        FRA_WRITE_BLOCKS(handle, data, 16, static_cast<std::int32_t>(data.size()), st);
    } else {
        FRA_WRITE(handle, std::as_writable_bytes(std::span(const_cast<std::int32_t*>(counts.data()), kPixels)),
                  h, g_work, 0, st);
    }
    FRA_CLOSE(handle, st);
    return std::filesystem::file_size(path);
}

// ReadExpand: FRA_READ_IMAGE then FRA_EXP32; ReadWidened: the two in one
// pass (fra_read_image_widened).
void read_and_widen(benchmark::State& state, bool one_pass) {
    const int npixelb = static_cast<int>(state.range(0));
    const std::string path = scratch_dir().file("read" + std::to_string(npixelb) + ".mfrm");
    const std::size_t bytes = write_file(path, npixelb);
    HeaderBuffer h;
    const Stopwatch watch;
    for (auto _ : state) {
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(path, " ", "OLD", h, st);
        std::int32_t size = 0;
        if (one_pass) {
            fra_read_image_widened(handle, frame_image_bytes(), h, g_work, size, st);
            FRA_CLOSE(handle, st);
        } else {
            FRA_READ_IMAGE(handle, frame_image_bytes(), h, size, st);
            FRA_CLOSE(handle, st);
            FRA_EXP32(frame_image_bytes(), h, g_work, st);
        }
        if (st != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(FrameImage.data());
    }
    const double seconds = watch.seconds();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameImageBytes));
    ratios(state, seconds, bytes);
}
void BM_ReadExpand(benchmark::State& state) { read_and_widen(state, false); }
void BM_ReadWidened(benchmark::State& state) { read_and_widen(state, true); }
BENCHMARK(BM_ReadWidened)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadExpand)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PackWrite(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto counts = make_frame(kind);
    std::vector<std::byte> image(kFrameImageBytes);
    std::memcpy(image.data(), counts.data(), kFrameImageBytes);
    const std::string path = scratch_dir().file("write" + std::to_string(kind) + ".mfrm");
    HeaderBuffer h = make_header(4);
    HeaderBuffer fresh;
    const Stopwatch watch;
    for (auto _ : state) {
        StatusCode st = 0;
        const std::int32_t handle = FRA_OPEN(path, " ", "NEW", fresh, st);
        FRA_WRITE(handle, image, h, g_work, 0, st);
        StatusCode cst = 0;
        FRA_CLOSE(handle, cst);
        if (st != 0 || cst != 0) state.SkipWithError("write failed");
    }
    const double seconds = watch.seconds();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameImageBytes));
    ratios(state, seconds, std::filesystem::file_size(path));
}
BENCHMARK(BM_PackWrite)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Packing alone, without the file.
void BM_Pack(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto counts = make_frame(kind);
    HeaderBuffer h = make_header(4);
    const Stopwatch watch;
    for (auto _ : state) {
        StatusCode st = 0;
        FRA_PACK(std::as_bytes(std::span(counts)), h, g_work, 0, st);
        fra_put_int(h, kHdrNpixelb, 4);
        benchmark::DoNotOptimize(g_work.data());
    }
    const double seconds = watch.seconds();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameImageBytes));
    ratios(state, seconds, kFrameImageBytes);
}
BENCHMARK(BM_Pack)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_WritePacked(benchmark::State& state) {
    const int npixelb = static_cast<int>(state.range(0));
    // The packed image of the read benchmark's file, with its table.
    const std::string source = scratch_dir().file("packed" + std::to_string(npixelb) + ".mfrm");
    write_file(source, npixelb);
    HeaderBuffer h;
    std::vector<std::byte> image(kFrameImageBytes);
    StatusCode st = 0;
    std::int32_t handle = FRA_OPEN(source, " ", "OLD", h, st);
    std::int32_t size = 0;
    FRA_READ_IMAGE(handle, image, h, size, st);
    FRA_CLOSE(handle, st);
    const std::string path = scratch_dir().file("rewrite" + std::to_string(npixelb) + ".mfrm");
    HeaderBuffer fresh;
    const Stopwatch watch;
    for (auto _ : state) {
        handle = FRA_OPEN(path, " ", "NEW", fresh, st);
        FRA_WRITE(handle, image, h, g_work, 0, st);
        StatusCode cst = 0;
        FRA_CLOSE(handle, cst);
        if (st != 0 || cst != 0) state.SkipWithError("write failed");
    }
    const double seconds = watch.seconds();
    const std::size_t bytes = std::filesystem::file_size(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    ratios(state, seconds, bytes);
}
BENCHMARK(BM_WritePacked)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Memcpy16MB(benchmark::State& state) {
    std::vector<std::byte> a(kFrameImageBytes, std::byte{1});
    std::vector<std::byte> b(kFrameImageBytes, std::byte{2});
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameImageBytes));
}
BENCHMARK(BM_Memcpy16MB)->Unit(benchmark::kMillisecond);

}  // namespace
