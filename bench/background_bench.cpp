// BACKGROUND of a 1024 x 1024 sample in the frame memory ("$FRAME", 4-byte
// counts about 100) and an air frame file that does not change between
// calls, next to one read-and-write pass over the sample's 4-byte pixels.
//
//   Background1024       nothing saved
//   BackgroundSave1024   the result saved over the same file each call (a
//                        temporary written, flushed and renamed over it),
//                        as a batch does
//
// Counter read_kB: the kilobytes read from files per call (the air frame
// is 1 MB of 1-byte pixels, read once while the file stays unchanged; its
// header, 7.5 kB, each call).  Threads: every core (the combination's
// jobs).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/system_config.h"
#include "corrections/frame_corrections.h"
#include "frames/fra_layout.h"
#include "frames/fra_read.h"
#include "frames/fra_write.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "support/scratch_buffer.h"

#include "bench_screen.h"

namespace {

constexpr int kSide = 1024;
constexpr std::size_t kPixels = static_cast<std::size_t>(kSide) * kSide;

// Counts about 100 with some spread; seed tells the frames apart.
std::int32_t count_at(std::size_t i, std::uint32_t seed) {
    const std::uint32_t r = static_cast<std::uint32_t>(i * 2654435761u + seed * 40503u) >> 9;
    return 80 + static_cast<std::int32_t>(r % 41);
}

drav::HeaderBuffer header_of(float seconds) {
    drav::HeaderBuffer h;
    drav::StatusCode st = 0;
    drav::HDR_INIT(-1, h, "Bench", st);
    drav::fra_put_int(h, drav::kHdrNrows, kSide);
    drav::fra_put_int(h, drav::kHdrNcols, kSide);
    drav::fra_put_int(h, drav::kHdrNpixelb, 4);
    drav::HDR_PUT_NUM(h, drav::kHdrElapsda, std::span<const float>(&seconds, 1), st);
    drav::HDR_PUT_TEXT(h, drav::kHdrType, "AIR", 0, st);
    return h;
}

// A private frames directory with the air frame, written once.
const std::string& frames_directory() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "drav_bg_bench_XXXXXX").string();
        std::string made = ::mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
        std::vector<std::int32_t> air(kPixels);
        for (std::size_t i = 0; i < kPixels; ++i) air[i] = count_at(i, 2);
        drav::HeaderBuffer h = header_of(10.0F);
        drav::StatusCode st = 0;
        drav::HeaderBuffer opened;
        const std::int32_t handle = drav::FRA_OPEN(made + "air.mfrm", " ", "NEW", opened, st);
        if (handle >= 0) {
            drav::FRA_WRITE(handle, std::as_writable_bytes(std::span(air)), h,
                            drav::scratch_buffer_bytes(), 0, st);
            drav::StatusCode closed = 0;
            drav::FRA_CLOSE(handle, closed);
        }
        return made;
    }();
    return dir;
}

std::vector<std::int32_t>& sample() {
    static std::vector<std::int32_t> s = [] {
        std::vector<std::int32_t> v(kPixels);
        for (std::size_t i = 0; i < kPixels; ++i) v[i] = count_at(i, 1);
        return v;
    }();
    return s;
}

// The sample back in the frame memory.
void put_sample() {
    std::memcpy(drav::FrameImage.data(), sample().data(), kPixels * 4);
    drav::FrameHeader = header_of(10.0F);
    drav::frame_memory().frame_invalid = 0;
}

void BM_FramePass1024(benchmark::State& state) {
    put_sample();
    std::int32_t* image = drav::FrameImage.data();
    drav::bench::frame_pass(state, image, kPixels);
}
BENCHMARK(BM_FramePass1024)->Unit(benchmark::kMillisecond);

// The bytes this process has read from files so far (page cache included).
std::int64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// The air frame as a batch finds it: written a while ago (a file changed
// within the last two seconds is read every time, frames/fra_kept.h).
void settle_air() {
    static const bool settled = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        return true;
    }();
    (void)settled;
}

void run_background(benchmark::State& state, const char* output) {
    drav::bench::open_screen();
    drav::system_config().frames_directory.set(frames_directory());
    settle_air();
    drav::StatusCode st = 0;
    std::int64_t calls = 0;
    const std::int64_t read_before = bytes_read();
    for (auto _ : state) {
        state.PauseTiming();
        put_sample();
        state.ResumeTiming();
        st = drav::BACKGROUND_SUBTRACT(1, "$FRAME", "air", "$NULL", 1.0F, 0.0F, output);
        benchmark::DoNotOptimize(st);
        ++calls;
    }
    state.counters["read_kB"] =
        static_cast<double>(bytes_read() - read_before) / 1024.0 / static_cast<double>(std::max<std::int64_t>(1, calls));
    if (st != 0) state.SkipWithError("BACKGROUND failed");
}

void BM_Background1024(benchmark::State& state) { run_background(state, "$NULL"); }
BENCHMARK(BM_Background1024)->Unit(benchmark::kMillisecond);

void BM_BackgroundSave1024(benchmark::State& state) { run_background(state, "bg_out"); }
BENCHMARK(BM_BackgroundSave1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
