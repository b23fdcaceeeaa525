// A 640 x 480 main window (viewport 1) with simple glyphs and a clean plot
// state, for the plotting tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "ui/message_pump.h"
#include "ui/plot.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav::testing_support {

// Puts each plotting test on freshly reset drawing and plot layers with one window open, and reads
// the result back from the display surface. SetUp samples the bottom right pixel before the test
// draws, and drawn_in counts the pixels that differ from that sample. The chunk list is static so
// that record_chunk can serve as a plain function pointer, and SetUp empties it because it
// outlives the single test.
class PlotFixture : public ::testing::Test {
protected:
    static constexpr int kW = 640;
    static constexpr int kH = 480;
    static constexpr std::int32_t kInk = 5;

    void SetUp() override {
        unsetenv("TEKO$BIGFONT");
        unsetenv("TEKO_BIGFONT");
        unsetenv("TEKO$NOSTORE");
        unsetenv("TEKO_NOSTORE");
        vlib_reset();
        plot_reset();
        chunks().clear();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(V_OPEN(0, 0, kW, kH, 0, "", {}, 0), 1);
        v_install_glyph_provider(std::make_shared<BarGlyphs>());
        V_SET_COLOR(kInk);
        background_ = px(kW - 1, kH - 1);
    }
    void TearDown() override {
        plot_reset();
        message_pump_reset();
        vlib_reset();
    }

    static std::uint8_t px(int x, int y) { return display_device().surface.at(x, y); }
    static std::uint8_t ink() { return v_pixel_value(kInk); }
    static std::vector<std::uint8_t> snapshot() {
        auto p = display_device().surface.pixels();
        return {p.begin(), p.end()};
    }
    // Pixels of rectangle r that differ from the background.
    int drawn_in(PixelRect r) const {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (px(x, y) != background_) ++n;
        return n;
    }

    // The polyline chunks handed to the drawing layer while recording.
    static std::vector<std::vector<std::int16_t>>& chunks() {
        static std::vector<std::vector<std::int16_t>> all;
        return all;
    }
    // n counts points, so 2 * n values are copied and list must hold at least that many. The copy
    // stays valid after the caller reuses its buffer.
    static void record_chunk(std::span<const std::int16_t> list, std::int32_t n) {
        chunks().emplace_back(list.begin(), list.begin() + 2 * n);
    }

    std::uint8_t background_ = 0;
};

}  // namespace drav::testing_support
