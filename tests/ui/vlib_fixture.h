// A drawing layer with a small window and simple glyphs, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "ui/glyphs.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav::testing_support {

// Glyphs in the real cells: ink in column 1 and row 1 of the cell; a blank
// has none.
class BarGlyphs : public GlyphProvider {
public:
    void glyph(unsigned char c, int size, bool big, std::span<std::uint8_t> mask) override {
        if (c == ' ') return;
        GlyphCell cell = glyph_cell(size, big);
        for (int y = 0; y < cell.height; ++y) mask[static_cast<std::size_t>(y * cell.width + 1)] = 1;
        for (int x = 0; x < cell.width; ++x) mask[static_cast<std::size_t>(cell.width + x)] = 1;
    }
    static bool ink(int gx, int gy) { return gx == 1 || gy == 1; }
};

class VlibTest : public ::testing::Test {
protected:
    static constexpr int kW = 96;
    static constexpr int kH = 64;

    void SetUp() override {
        unsetenv("TEKO$BIGFONT");
        unsetenv("TEKO_BIGFONT");
        vlib_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(v_create_window(10, 20, kW, kH, "test window"), 0);
        v_install_glyph_provider(std::make_shared<BarGlyphs>());
    }
    void TearDown() override { vlib_reset(); }

    static std::uint8_t px(int x, int y) { return display_device().surface.at(x, y); }
    static void set_px(int x, int y, std::uint8_t v) { display_device().surface.row(y)[x] = v; }
    static void fill_all(std::uint8_t v) {
        auto p = display_device().surface.pixels();
        std::fill(p.begin(), p.end(), v);
    }
    // A fixed pseudo-random picture of every pixel value.
    static void fill_pattern() {
        auto p = display_device().surface.pixels();
        std::uint32_t s = 12345;
        for (auto& v : p) {
            s = s * 1103515245u + 12345u;
            v = static_cast<std::uint8_t>(s >> 16);
        }
    }
    static std::vector<std::uint8_t> snapshot() {
        auto p = display_device().surface.pixels();
        return {p.begin(), p.end()};
    }
};

}  // namespace drav::testing_support
