// Screen text: placement, opaque and transparent cells, the OR path, extents
// and text sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

using testing_support::BarGlyphs;
using testing_support::VlibTest;

constexpr std::uint8_t kFill = 7;  // a pixel value no drawing here produces

// Corners are inclusive, hence the + 1 in w() and h(). The box starts inverted, so the first pixel
// found sets all four sides; if none is found, x1 stays -1, which BlankTextDrawsNothing checks.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

// Scans the whole framebuffer, so it needs fill_all(kFill) before the drawing under test; a pixel
// drawn with the value kFill itself would go uncounted.
Box changed_box() {
    Box b;
    const Framebuffer& fb = display_device().surface;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.at(x, y) != kFill) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

TEST_F(VlibTest, JustificationTable) {
    // "ABC" at size 1: 27 x 14.
    struct Row {
        int hjust, vjust, x0, y0;
    };
    // Worked for hjust 0: (27 + 1) / 2 = 14, so the text covers x 26 to 52. An hjust of 7 is
    // placed like -1.
    const Row rows[] = {
        {-1, 1, 40, 30},        // top-left at the point
        {-1, 5, 40, 30},        // any other value: top
        {0, 1, 40 - 14, 30},    // centred: x - (27 + 1) / 2
        {1, 1, 40 - 27, 30},    // ends at the point
        {-1, 0, 40, 30 - 7},    // centred: y - (14 + 1) / 2
        {-1, -1, 40, 30 - 14},  // bottom at the point
        {1, -1, 13, 16},        // bottom-right corner at the point
        {7, 0, 40, 23},
    };
    for (const Row& r : rows) {
        // Without a fresh fill the box would also span the cells of the rows before. The text is
        // drawn opaque so that the box measures whole cells and not just their ink.
        fill_all(kFill);
        V_SET_BACKGROUND(0);
        V_TEXT_OPAQUE(40, 30, "ABC", r.hjust, r.vjust);
        Box b = changed_box();
        EXPECT_EQ(b.x0, r.x0) << r.hjust << "," << r.vjust;
        EXPECT_EQ(b.y0, r.y0) << r.hjust << "," << r.vjust;
        EXPECT_EQ(b.w(), 27);
        EXPECT_EQ(b.h(), 14);
    }
}

TEST_F(VlibTest, OpaqueCellsCarryGlyphsOnTheBackground) {
    fill_all(kFill);
    V_SET_COLOR(3);
    V_SET_BACKGROUND(9);
    V_TEXT(2, 4, "A B   ", -1, 1);  // size 1: opaque; trailing blanks dropped
    Box b = changed_box();
    EXPECT_EQ(b.w(), 27);
    for (int gy = 0; gy < 14; ++gy)
        for (int gx = 0; gx < 27; ++gx) {
            // Cells are 9 wide: gx 20 is column 2 of cell 2, the "B". Cell 1 is the blank, which
            // must be background throughout.
            int cell = gx / 9;
            bool ink = cell != 1 && BarGlyphs::ink(gx % 9, gy);
            ASSERT_EQ(px(2 + gx, 4 + gy), ink ? v_pixel_value(3) : v_pixel_value(9)) << gx << "," << gy;
        }
}

TEST_F(VlibTest, TextAboveSizeOneIsTransparent) {
    V_SET_TEXT_SIZE(2, 1, 0);
    fill_all(kFill);
    V_SET_COLOR(3);
    V_TEXT(0, 0, "A", -1, 1);
    // Cell 10 x 16: ink in column 1 and row 1, the rest untouched.
    EXPECT_EQ(px(1, 10), v_pixel_value(3));
    EXPECT_EQ(px(9, 1), v_pixel_value(3));
    EXPECT_EQ(px(0, 0), kFill);
    EXPECT_EQ(px(5, 8), kFill);
    // v_text follows the same rule; v_text_opaque fills.
    v_text(20, 0, "A", -1, 1);
    // Column 5, row 8 of the cell that starts at x = 20, a place without ink.
    EXPECT_EQ(px(25, 8), kFill);
    v_text_opaque(40, 0, "A", -1, 1);
    EXPECT_EQ(px(45, 8), v_pixel_value(0));
}

TEST_F(VlibTest, BlankTextDrawsNothing) {
    fill_all(kFill);
    // The generation is compared too, since a pixel comparison alone would miss a drawing that
    // left the same values behind.
    const auto gen = v_framebuffer().generation;
    V_TEXT_OPAQUE(5, 5, "      ", -1, 1);
    V_TEXT(5, 5, "", 0, 0);
    v_text_opaque(5, 5, "", -1, 1);
    EXPECT_EQ(changed_box().x1, -1);
    EXPECT_EQ(v_framebuffer().generation, gen);
}

TEST_F(VlibTest, OrTextKeepsTheOverlayPlanesAroundTheGlyphs) {
    // Two settings lead to the OR path: draw mode 2, or draw mode 0 with the write mask limited to
    // the overlay planes.
    for (int path = 0; path < 2; ++path) {
        fill_all(202);  // overlay over image level 10
        set_px(5, 5, v_pixel_value(10));
        if (path == 0) {
            V_SET_DRAW_MODE(2);
        } else {
            // Mode 2 is still set from the first pass and would choose the OR path by itself,
            // hiding whether the mask does.
            V_SET_DRAW_MODE(0);
            V_SET_WMASK(V_OVERLAY_MASK());
        }
        V_SET_COLOR(3);
        V_SET_BACKGROUND(9);
        V_TEXT_OPAQUE(0, 0, "A", -1, 1);  // the OR path even for opaque text
        EXPECT_EQ(px(1, 5), 202 | v_pixel_value(3)) << path;
        EXPECT_EQ(px(4, 4), 202) << path;             // around the glyph: kept
        EXPECT_EQ(px(5, 5), v_pixel_value(10)) << path;  // image pixel kept
        V_SET_WMASK(-1);
    }
}

TEST_F(VlibTest, TextIsNeverXored) {
    fill_all(202);
    V_SET_DRAW_MODE(1);
    V_SET_COLOR(5);
    // Drawn twice on purpose: a second XOR would cancel the first and bring 202 back under the
    // ink.
    V_TEXT_TRANSPARENT(0, 0, "A", -1, 1);
    V_TEXT_TRANSPARENT(0, 0, "A", -1, 1);
    EXPECT_EQ(px(1, 5), v_pixel_value(5));
    EXPECT_EQ(px(4, 4), 202);
}

TEST_F(VlibTest, TextIsClipped) {
    fill_all(kFill);
    V_SET_CLIP(0, 0, 13, 3);
    // The text spans x -4 to 22, and the clip leaves columns 0 to 12 and rows 0 to 2 of it.
    V_TEXT_OPAQUE(-4, 0, "ABC", -1, 1);
    Box b = changed_box();
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, 12);
    EXPECT_EQ(b.y1, 2);
    // With the clip opened to the full window, the next two calls meet the window's own edges. No
    // expectation follows them; they need only return.
    V_SET_CLIP(0, 0, kW, kH);
    V_TEXT_OPAQUE(kW - 3, kH - 3, "ABC", -1, 1);  // runs off the window
    V_TEXT_OPAQUE(-1000000, 5, "ABC", -1, 1);
}

TEST_F(VlibTest, ExtentsFollowTheTextSizeAndTheFirst256Characters) {
    int w, h, d = 5;
    // d starts at 5 so that the expected 0 proves it was written. The trailing blanks do not
    // count: 2 x 9 = 18.
    V_TEXT_EXTENT("AB   ", w, h, d);
    EXPECT_EQ((std::array{w, h, d}), (std::array{18, 14, 0}));
    // Both factors are held to 1 to 4: 0 becomes 1 and 7 becomes 4. The larger one is the text
    // size, whose cell is 14 x 24, so "AB" is 28 wide.
    V_SET_TEXT_SIZE(0, 7, 99);
    EXPECT_EQ(drawing_state().text_size, 4);
    EXPECT_EQ(drawing_state().text_sx, 1);
    EXPECT_EQ(drawing_state().text_sy, 4);
    V_TEXT_EXTENT("AB", w, h, d);
    EXPECT_EQ((std::array{w, h}), (std::array{28, 24}));
    V_SET_TEXT_SIZE(9999, 9999, 0);  // no font change
    EXPECT_EQ(drawing_state().text_size, 4);
    V_TEXT_EXTENT("AB", w, h, d);
    EXPECT_EQ((std::array{w, h}), (std::array{28, 24}));
    V_SET_TEXT_SIZE(3, 2, 0);
    // Unlike V_TEXT_EXTENT, this counts the trailing blanks: 4 cells of 12 make 48.
    v_text_extent("AB  ", w, h, d);  // measured as given
    EXPECT_EQ((std::array{w, h}), (std::array{48, 20}));
    V_SET_TEXT_SIZE(1, 1, 0);
    std::string long_text(300, 'x');
    V_TEXT_EXTENT(long_text, w, h, d);
    EXPECT_EQ(w, 256 * 9);
}

// Runs from vlib_reset with no window created. The environment belongs to the whole process, so
// both names are removed before and after each test, or a value would carry over into the next.
class ExtentBeforeTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("TEKO$BIGFONT");
        unsetenv("TEKO_BIGFONT");
        vlib_reset();
    }
    void TearDown() override {
        unsetenv("TEKO$BIGFONT");
        unsetenv("TEKO_BIGFONT");
        vlib_reset();
    }
    static std::array<int, 3> extent(std::string_view text) {
        // No extent is -1, so an output left unwritten shows up in the comparison.
        int w = -1, h = -1, d = -1;
        V_TEXT_EXTENT(text, w, h, d);
        return {w, h, d};
    }
};

// Until a window exists, neither the text, even an empty one, nor the text size changes the
// answer.
TEST_F(ExtentBeforeTheWindow, OneCellForAnyText) {
    EXPECT_EQ(extent("Hello world"), (std::array{9, 14, 0}));
    EXPECT_EQ(extent(""), (std::array{9, 14, 0}));
    V_SET_TEXT_SIZE(4, 4, 0);
    EXPECT_EQ(extent("x"), (std::array{9, 14, 0}));
}

TEST_F(ExtentBeforeTheWindow, BigFontFromTheEnvironmentByNearestInteger) {
    struct Row {
        const char* name;
        const char* value;
        bool big;
    };
    // 0.7 rounds to 1 and turns the big font on, 0.4 rounds to 0; any nonzero result counts, so -2
    // does too. Text that is no number, or blank, leaves it off.
    const Row rows[] = {
        {"TEKO$BIGFONT", "1", true},   {"TEKO$BIGFONT", "0", false},
        {"TEKO$BIGFONT", "0.7", true}, {"TEKO$BIGFONT", "0.4", false},
        {"TEKO$BIGFONT", "-2", true},  {"TEKO$BIGFONT", "yes", false},
        {"TEKO_BIGFONT", "3", true},   {"TEKO$BIGFONT", "  ", false},
    };
    for (const Row& r : rows) {
        // Both names go before each row: the "yes" of the sixth row would otherwise outrank
        // TEKO_BIGFONT in the seventh.
        unsetenv("TEKO$BIGFONT");
        unsetenv("TEKO_BIGFONT");
        setenv(r.name, r.value, 1);
        EXPECT_EQ(v_big_font_from_env(), r.big) << r.name << "=" << r.value;
        EXPECT_EQ(extent("ab"), r.big ? (std::array{10, 15, 0}) : (std::array{9, 14, 0}));
    }
    // The first name wins when both exist.
    setenv("TEKO$BIGFONT", "0", 1);
    setenv("TEKO_BIGFONT", "1", 1);
    EXPECT_FALSE(v_big_font_from_env());
}

TEST_F(ExtentBeforeTheWindow, BigFontPairSetsTheFlagForTheFonts) {
    // The pair comes before the window is created; in the extents test above, with a window open,
    // it changed nothing.
    V_SET_TEXT_SIZE(9999, 9999, 0);
    EXPECT_EQ(extent("ab"), (std::array{10, 15, 0}));
    ASSERT_EQ(v_create_window(0, 0, 50, 50, "big"), 0);
    // With the window there, the text itself is measured: two cells of 10. At size 2 the big
    // font's cell is 11 x 18, against 10 x 16 in the other font.
    EXPECT_EQ(extent("ab"), (std::array{20, 15, 0}));
    V_SET_TEXT_SIZE(2, 2, 0);
    EXPECT_EQ(extent("ab"), (std::array{22, 18, 0}));
}

}  // namespace
}  // namespace drav
