/*
 * Feeds a small indexed picture and a few colours to a view, then grabs the widget and reads
 * pixels back as RGB. The fixture's picture is shared by the tests, which change either the
 * colours or the pixels alone.
 */
#include "qt/indexed_view.h"

#include <QColor>
#include <QPixmap>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class IndexedViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(8, 6);
        // A picture of index 5 with one pixel of index 9 at (2, 1).
        std::vector<std::uint8_t> pixels(8 * 6, 5);
        // Row 1 of an 8-pixel row starts at 8, so (2, 1) is byte 10.
        pixels[1 * 8 + 2] = 9;
        view.set_pixels(8, 6, pixels, 8);
        view.set_colour(5, 0xFF0000);
        view.set_colour(9, 0x00FF00);
    }
    QColor shown(int x, int y) { return view.grab().toImage().pixelColor(x, y); }
    drav::gui::IndexedView view;
};

TEST_F(IndexedViewTest, ShowsPixelsThroughTheColourTable) {
    EXPECT_EQ(shown(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown(2, 1), QColor(0, 255, 0));
}

TEST_F(IndexedViewTest, ChangingTheTableRecoloursWithoutNewPixels) {
    view.set_colour(5, 0x0000FF);
    EXPECT_EQ(shown(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(shown(2, 1), QColor(0, 255, 0));

    std::array<std::uint32_t, 256> grey{};
    // The multiplication repeats i in all three colour bytes: 5 becomes 0x050505.
    for (int i = 0; i < 256; ++i) grey[i] = static_cast<std::uint32_t>(i * 0x010101);
    view.set_colour_table(grey);
    EXPECT_EQ(shown(0, 0), QColor(5, 5, 5));
    EXPECT_EQ(shown(2, 1), QColor(9, 9, 9));
}

TEST_F(IndexedViewTest, RejectsAPixelBufferTooSmallForItsSize) {
    // An 8 x 6 picture needs 48 bytes, and only 10 are given.
    std::vector<std::uint8_t> few(10, 1);
    view.set_pixels(8, 6, few, 8);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_EQ(shown(0, 0), QColor(0, 0, 0));
}

}  // namespace
