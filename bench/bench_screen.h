// What the benchmarks of commands that draw share: the program's screen
// areas without a window (glyphs drawn blank), and one read-and-write pass
// over a frame's 4-byte pixels to measure a command against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "ui/glyphs.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav::bench {

class BlankGlyphs : public GlyphProvider {
public:
    void glyph(unsigned char, int, bool, std::span<std::uint8_t>) override {}
};

// The palette and the screen areas, once per run.
inline void open_screen() {
    static const bool opened = [] {
        V_ALLOC_PALETTE();
        v_install_glyph_provider(std::make_shared<BlankGlyphs>());
        StatusCode st = 0;
        WIN_CREATE_ALL(-1, -1, st);
        return st == 0;
    }();
    (void)opened;
}

// Every pixel of image read and written once per iteration.
inline void frame_pass(benchmark::State& state, std::int32_t* image, std::size_t pixels) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < pixels; ++i) image[i] = image[i] ^ 1;
        benchmark::DoNotOptimize(image);
        benchmark::ClobberMemory();
    }
}

}  // namespace drav::bench
