/*
 * Draws single characters through a glyph provider and judges the masks that come back, one byte
 * per pixel, by how much ink they hold. The render helper takes the mask size from glyph_cell and
 * lets the provider fill it; ink reduces a mask to one number to compare. The last test instead
 * installs a provider in the drawing layer and looks for the text in the framebuffer, which is
 * shared state and so is reset before and after.
 */
#include "qt/glyph_provider_qt.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/vlib.h"

namespace drav::gui {
namespace {

std::vector<std::uint8_t> render(QtGlyphProvider& p, unsigned char c, int size, bool big) {
    GlyphCell cell = glyph_cell(size, big);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(cell.width * cell.height), 0);
    p.glyph(c, size, big, mask);
    return mask;
}

int ink(const std::vector<std::uint8_t>& mask) {
    int n = 0;
    // The sum equals the number of inked pixels only while each byte is 0 or 1, which the cell
    // test asserts for 'M'.
    for (auto v : mask) n += v;
    return n;
}

TEST(QtGlyphProvider, UsesTheFixedPitchFaceAtWeight600) {
    QtGlyphProvider p;
    QFontInfo info(p.font(1, false));
    EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(p.font(1, false).weight(), QFont::DemiBold);
    EXPECT_TRUE(info.fixedPitch());
}

TEST(QtGlyphProvider, EveryCellHoldsLegibleOneBitGlyphs) {
    QtGlyphProvider p;
    for (bool big : {false, true}) {
        for (int size = 1; size <= kTextSizes; ++size) {
            auto m = render(p, 'M', size, big);
            auto w = render(p, 'W', size, big);
            auto dot = render(p, '.', size, big);
            for (auto v : m) ASSERT_LE(v, 1);
            EXPECT_GT(ink(m), 10) << size << big;
            EXPECT_NE(m, w) << size << big;
            EXPECT_LT(ink(dot), ink(m)) << size << big;
            EXPECT_EQ(ink(render(p, ' ', size, big)), 0);
            EXPECT_EQ(ink(render(p, 0x07, size, big)), 0);  // control code: blank
        }
    }
    // Letters of the upper ANSI range are drawn too.
    EXPECT_GT(ink(render(p, 0xC4, 1, false)), 5);  // A with diaeresis
    EXPECT_GT(ink(render(p, 0x80, 1, false)), 5);  // euro sign
    // A second call gives the same mask.
    EXPECT_EQ(render(p, 'g', 2, false), render(p, 'g', 2, false));
}

TEST(QtGlyphProvider, AnsiCodes) {
    EXPECT_EQ(ansi_to_unicode('A'), u'A');
    // 0x80 moves to U+20AC while 0xE9 keeps its value; 0 is the answer for 0x81 and for the
    // control code 0x0A.
    EXPECT_EQ(ansi_to_unicode(0x80), 0x20AC);
    EXPECT_EQ(ansi_to_unicode(0x81), 0);
    EXPECT_EQ(ansi_to_unicode(0xE9), 0xE9);
    EXPECT_EQ(ansi_to_unicode(0x0A), 0);
}

TEST(QtGlyphProvider, DrawsScreenText) {
    vlib_reset();
    ASSERT_EQ(v_create_window(0, 0, 60, 20, "t"), 0);
    v_install_glyph_provider(std::make_shared<QtGlyphProvider>());
    V_SET_COLOR(5);
    V_TEXT(0, 0, "DRAV>", -1, 1);
    int inked = 0;
    const Framebuffer& fb = display_device().surface;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 45; ++x) inked += fb.at(x, y) == v_pixel_value(5);
    // The scan covers 45 x 14 = 630 pixels, so text must colour more than 40 of them.
    EXPECT_GT(inked, 40);
    vlib_reset();
}

}  // namespace
}  // namespace drav::gui
