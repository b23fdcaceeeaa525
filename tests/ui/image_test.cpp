// Image blocks, the row batch, read-back and the masked clear.
#include <gtest/gtest.h>

#include "support/test_env.h"

#include <string>
#include <vector>

#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

using testing_support::VlibTest;

class RowBatchTest : public VlibTest {
protected:
    void SetUp() override {
        unsetenv("TEKO$BIGFONT");
        vlib_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(v_create_window(0, 0, 520, 220, "batch"), 0);
    }
    static std::vector<std::uint8_t> row_of(int r) {
        return std::vector<std::uint8_t>(512, static_cast<std::uint8_t>(r % 60 + 1));
    }
    static bool row_drawn(int y, int r) {
        for (int x = 0; x < 512; ++x)
            if (px(x + 4, y) != v_pixel_value(r % 60 + 1)) return false;
        return px(516, y) == v_pixel_value(0);
    }
};

TEST_F(RowBatchTest, TwoHundredRowsOf512AreDrawnAtThe128thRowAndAtTheFlush) {
    // Every row after the first of a batch is placed below the previous one,
    // whatever its own position.
    for (int r = 0; r < 200; ++r) {
        int y = (r == 0 || r == 128) ? 10 + r : 0;
        V_PUT_IMAGE(row_of(r), 4, y, 512, 1);
        if (r == 126) {
            EXPECT_EQ(px(4, 10), v_pixel_value(0)) << "drawn too early";
        }
        if (r == 127) {
            for (int k = 0; k < 128; ++k) ASSERT_TRUE(row_drawn(10 + k, k)) << k;
            EXPECT_EQ(px(4, 138), v_pixel_value(0));
        }
    }
    EXPECT_EQ(px(4, 138), v_pixel_value(0));  // 72 rows still pending
    V_PUT_IMAGE({}, 0, 0, 0, 0);
    for (int k = 0; k < 200; ++k) ASSERT_TRUE(row_drawn(10 + k, k)) << k;
    // A second flush has nothing to draw.
    const auto gen = v_framebuffer().generation;
    V_PUT_IMAGE({}, 0, 0, 0, 0);
    EXPECT_EQ(v_framebuffer().generation, gen);
}

TEST_F(RowBatchTest, BlocksOfSeveralRowsAreDrawnAtOnceWhileABatchWaits) {
    V_PUT_IMAGE(row_of(1), 4, 0, 512, 1);
    std::vector<std::uint8_t> block(512 * 2, 7);
    V_PUT_IMAGE(block, 4, 50, 512, 2);
    EXPECT_EQ(px(4, 50), v_pixel_value(7));
    EXPECT_EQ(px(4, 0), v_pixel_value(0));
    V_PUT_IMAGE({}, 0, 0, 0, 0);
    EXPECT_EQ(px(4, 0), v_pixel_value(2));
}

TEST_F(RowBatchTest, ARowNarrowerThanTheBatchIsCompletedWithColourZero) {
    fill_all(0);
    V_PUT_IMAGE(std::vector<std::uint8_t>(8, 5), 0, 0, 8, 1);
    V_PUT_IMAGE(std::vector<std::uint8_t>(3, 6), 0, 1, 3, 1);
    V_PUT_IMAGE({}, 0, 0, 0, 0);
    EXPECT_EQ(px(2, 1), v_pixel_value(6));
    EXPECT_EQ(px(3, 1), v_pixel_value(0));
    EXPECT_EQ(px(7, 1), v_pixel_value(0));
}

TEST_F(VlibTest, ACutBlockKeepsTheCallersStride) {
    v_set_current_viewport(2, {0, 0, 10, 10});
    std::vector<std::uint8_t> data(16 * 4);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    fill_all(0);
    V_PUT_IMAGE(data, 4, 2, 16, 4);  // cut to 6 columns at the viewport's edge
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 6; ++c) EXPECT_EQ(px(4 + c, 2 + r), v_pixel_value(r * 16 + c)) << r << "," << c;
        EXPECT_EQ(px(10, 2 + r), 0);
    }
}

TEST_F(VlibTest, ImageBlocksUseOnlyTheRowsTheDataHold) {
    fill_all(0);
    std::vector<std::uint8_t> data(10 * 2 + 4, 3);  // two rows and part of a third
    V_PUT_IMAGE(data, 0, 0, 10, 5);
    EXPECT_EQ(px(9, 1), v_pixel_value(3));
    EXPECT_EQ(px(0, 2), 0);
    V_PUT_IMAGE(std::span<const std::uint8_t>(data).first(4), 0, 10, 10, 1);  // short row: nothing
    V_PUT_IMAGE({}, 0, 0, 0, 0);
    EXPECT_EQ(px(0, 10), 0);
    // Indices above 191 are held to pixel value 255.
    const std::uint8_t high[2] = {250, 250};
    V_PUT_IMAGE(high, 0, 20, 1, 2);
    EXPECT_EQ(px(0, 20), 255);
}

TEST_F(VlibTest, EveryIndexBecomesItsPixelValue) {
    // Rows of 83 (not a multiple of 8) and a single row through the batch.
    std::vector<std::uint8_t> all(83 * 4);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i * 7 % 256);
    std::vector<std::uint8_t> wide(kW);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(160 + i);
    v_set_current_viewport(2, {0, 0, 83, kH});
    V_PUT_IMAGE(all, 0, 0, 83, 4);
    V_PUT_IMAGE(wide, 0, 10, 83, 1);
    V_PUT_IMAGE({}, 0, 0, 0, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 83; ++c) {
            unsigned k = all[static_cast<std::size_t>(r * 83 + c)];
            ASSERT_EQ(px(c, r), std::min(k + 64u, 255u)) << k;
        }
    for (int c = 0; c < 83; ++c) ASSERT_EQ(px(c, 10), std::min(160u + c + 64u, 255u)) << c;
}

TEST_F(VlibTest, ReadBackAsColourIndices) {
    fill_all(0);
    set_px(1, 1, v_pixel_value(5));
    set_px(2, 1, 10);  // below 64: reads as 0
    set_px(1, 2, v_pixel_value(175));
    set_px(2, 2, 255);
    std::vector<std::uint8_t> out(4, 99);
    V_GET_IMAGE(out, 1, 1, 2, 2);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 0, 175, 191}));

    // For printing: bottom row first, rows padded to 4 bytes.
    std::vector<std::uint8_t> dib(3 * 4, 99);
    v_read_pixels(dib, 1, 0, 2, 3);
    EXPECT_EQ(dib, (std::vector<std::uint8_t>{175, 191, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));

    // A buffer shorter than the block receives the rows that fit.
    std::vector<std::uint8_t> small(3, 99);
    V_GET_IMAGE(small, 1, 1, 2, 2);
    EXPECT_EQ(small, (std::vector<std::uint8_t>{5, 0, 99}));

    // The block read at the cut width (stride W).
    v_set_current_viewport(2, {0, 0, 2, 3});
    std::vector<std::uint8_t> cut(8, 99);
    V_GET_IMAGE(cut, 1, 1, 4, 2);
    EXPECT_EQ(cut, (std::vector<std::uint8_t>{5, 175, 99, 99, 99, 99, 99, 99}));
}

TEST_F(VlibTest, PutThenGetRoundTrips) {
    std::vector<std::uint8_t> in(20 * 7);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i % 182);
    V_PUT_IMAGE(in, 30, 5, 20, 7);
    std::vector<std::uint8_t> out(in.size());
    V_GET_IMAGE(out, 30, 5, 20, 7);
    EXPECT_EQ(out, in);
}

// Every row of the V_CLEAR table, on an image pixel, an overlay pixel over an
// image level and a pixel of the lower overlay range.
TEST_F(VlibTest, ClearTable) {
    struct Row {
        int mask;
        std::uint8_t image, overlaid, low;  // results for pixels 75, 202, 128
    };
    const std::uint8_t bg = v_pixel_value(7);
    const Row rows[] = {
        {192, 75, 74, 64},       // overlay planes cleared: the levels under them
        {63, 64, 192, 128},      // image planes cleared, upper overlay kept
        {0, 75, 202, 128},       // unchanged
        {-1, bg, bg, bg},        // background
        {255, bg, bg, bg},
        {1, 74, 202, 128},       // plane 1 cleared
        {2, 73, 200, 128},       // plane 2 cleared
        {3, 72, 200, 128},
        {128, 75, 74, 0},        // upper overlay plane cleared
        {300, 75, 202, 128},     // invalid: unchanged
        {-2, 75, 202, 128},
    };
    V_SET_BACKGROUND(7);
    for (const Row& r : rows) {
        set_px(0, 0, 75);
        set_px(1, 0, 202);
        set_px(2, 0, 128);
        set_px(3, 0, 75);  // outside the cleared rectangle
        V_SET_WMASK(r.mask);
        std::string out;
        {
            drav::testing::ConsoleCapture console;
            V_CLEAR(0, 0, 3, 1);
            out = console.text();
        }
        bool invalid = r.mask < -1 || r.mask > 255;
        EXPECT_EQ(out, invalid ? "\rV_CLEAR ** invalid V_wmask **\r\n" : "") << r.mask;
        EXPECT_EQ(px(0, 0), r.image) << "mask " << r.mask;
        EXPECT_EQ(px(1, 0), r.overlaid) << "mask " << r.mask;
        EXPECT_EQ(px(2, 0), r.low) << "mask " << r.mask;
        EXPECT_EQ(px(3, 0), 75);
    }
}

TEST_F(VlibTest, ClearIsCutByViewportAndClip) {
    fill_all(0);
    V_SET_BACKGROUND(2);
    v_set_current_viewport(2, {10, 10, 20, 20});
    V_SET_CLIP(0, 0, 5, 5);
    V_CLEAR(-3, -3, 50, 50);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            bool in = x >= 10 && x < 15 && y >= 10 && y < 15;
            ASSERT_EQ(px(x, y), in ? v_pixel_value(2) : 0) << x << "," << y;
        }
}

}  // namespace
}  // namespace drav
