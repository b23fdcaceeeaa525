// The colour-index model: pixel values, modes, the write mask, the palette
// and the window record.
#include <gtest/gtest.h>

#include "support/test_env.h"

#include <array>
#include <functional>
#include <vector>

#include "support/err.h"
#include "ui/vlib.h"
#include "ui/vlib_internal.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

using testing_support::VlibTest;

std::uint32_t rgb(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

TEST(ColourIndex, ConstantsAndPixelValues) {
    EXPECT_EQ(V_OVERLAY_COLOR(), 128);
    EXPECT_EQ(V_IMAGE_MASK(), 63);
    EXPECT_EQ(V_OVERLAY_MASK(), 192);
    EXPECT_EQ(v_pixel_value(0), 64);
    EXPECT_EQ(v_pixel_value(181), 245);
    EXPECT_EQ(v_pixel_value(250), 255);  // held to the byte
    EXPECT_EQ(v_colour_index(64), 0);
    EXPECT_EQ(v_colour_index(63), 0);  // below 64 reads as 0
    EXPECT_EQ(v_colour_index(202), 138);
}

// (mode, write mask, colour, destination pixel) -> resulting pixel, for the
// pen (a one-pixel line) and for an image block (the same unless given).
TEST_F(VlibTest, ModeAndMaskTable) {
    struct Row {
        int mode, mask, colour;
        std::uint8_t dest, expected;
        int block = -1;
    };
    const Row rows[] = {
        {0, -1, 5, 80, 69},      // copy replaces
        {0, 255, 5, 200, 69},    // 255 = all planes
        {0, 127, 5, 200, 69},    // every plane below 128: still copy
        {0, 192, 128, 74, 202},  // overlay mask: copy becomes OR
        {0, 63, 3, 74, 75, 67},  // image mask: the pen ORs, a block replaces the image planes
        {0, 63, 3, 202, 203, 195},  // ... and keeps the overlay plane
        {0, 0, 3, 74, 75},       // no planes: OR
        {0, 126, 3, 74, 75},     // one plane below 128 missing: OR
        {1, -1, 128, 74, 138},   // XOR
        {1, 192, 5, 74, 15},     // XOR ignores the mask
        {2, -1, 128, 74, 202},   // OR
        {2, 63, 0, 202, 202},    // OR with colour 0 keeps an overlay pixel
    };
    for (const Row& r : rows) {
        V_SET_WMASK(r.mask);
        V_SET_DRAW_MODE(r.mode);
        V_SET_COLOR(r.colour);
        set_px(0, 0, r.dest);
        V_LINE(0, 0, 1, 0);
        EXPECT_EQ(px(0, 0), r.expected) << "pen: mode " << r.mode << " mask " << r.mask;

        set_px(0, 1, r.dest);
        set_px(1, 1, r.dest);
        const std::uint8_t block[2] = {static_cast<std::uint8_t>(r.colour),
                                       static_cast<std::uint8_t>(r.colour)};
        V_PUT_IMAGE(block, 0, 1, 1, 2);  // two rows: drawn at once
        EXPECT_EQ(px(0, 1), r.block < 0 ? r.expected : r.block)
            << "block: mode " << r.mode << " mask " << r.mask << " dest " << int{r.dest};
    }
}

// Colour 0 in copy mode under a restricted mask erases the masked planes of
// the pen's pixels and keeps the others; any other colour ORs as before.
TEST_F(VlibTest, ColourZeroUnderARestrictedMaskErasesTheMaskedPlanes) {
    struct Row {
        const char* name;
        int mask, colour;
        std::uint8_t dest, expected;
    };
    const Row rows[] = {
        {"graph plane 2 set", 2, 0, 74, 72},  // level 10: bits 1 and 3
        {"graph plane 2 clear", 2, 0, 72, 72},
        {"other planes kept", 2, 0, 64 | 1 | 2 | 8, 64 | 1 | 8},
        {"overlay over level 10", 192, 0, 202, 74},
        {"no planes", 0, 0, 75, 75},
        {"drawing plane 2 ORs", 2, 2, 72, 74},
    };
    for (const Row& r : rows) {
        V_SET_WMASK(r.mask);
        V_SET_DRAW_MODE(0);
        V_SET_COLOR(r.colour);
        set_px(0, 0, r.dest);
        set_px(1, 0, r.dest);
        V_LINE(0, 0, 2, 0);
        EXPECT_EQ(px(0, 0), r.expected) << r.name;
        EXPECT_EQ(px(1, 0), r.expected) << r.name;
    }
    // The full mask copies colour 0 itself.
    V_SET_WMASK(-1);
    V_SET_COLOR(0);
    set_px(0, 0, 202);
    V_LINE(0, 0, 1, 0);
    EXPECT_EQ(px(0, 0), v_pixel_value(0));
}

TEST_F(VlibTest, UnknownModeIsStoredButKeepsTheOperations) {
    V_SET_DRAW_MODE(1);
    V_SET_DRAW_MODE(7);
    EXPECT_EQ(drawing_state().mode, 7);
    EXPECT_EQ(drawing_state().pen_op, RasterOp::kXor);
    V_SET_WMASK(192);  // re-applies mode 7: still XOR
    EXPECT_EQ(drawing_state().pen_op, RasterOp::kXor);
}

TEST_F(VlibTest, RestrictedMaskTurnsCopyIntoOrUntilTheFullMaskReturns) {
    V_SET_WMASK(192);
    V_SET_DRAW_MODE(0);
    EXPECT_EQ(drawing_state().mode, 0);  // reported as copy
    V_SET_COLOR(V_OVERLAY_COLOR());
    set_px(3, 3, v_pixel_value(10));
    V_LINE(3, 3, 4, 3);
    EXPECT_EQ(px(3, 3), 202);  // ORed: level 10 under the overlay
    V_SET_WMASK(-1);
    V_LINE(3, 3, 4, 3);
    EXPECT_EQ(px(3, 3), v_pixel_value(V_OVERLAY_COLOR()));  // true copy again
}

TEST_F(VlibTest, OverlayOverImageShowsTheCursorColourAndXorRestores) {
    std::vector<std::uint8_t> table(64 * 3);
    for (int k = 0; k < 64; ++k) table[static_cast<std::size_t>(3 * k)] = static_cast<std::uint8_t>(k);
    V_LOAD_COLORS(table, 0, 64);
    set_px(5, 5, v_pixel_value(10));
    V_SET_COLOR(V_OVERLAY_COLOR());

    V_SET_DRAW_MODE(2);
    V_LINE(5, 5, 6, 5);
    EXPECT_EQ(v_shown_palette()[px(5, 5)], rgb(255, 255, 255));  // cursor colour

    set_px(5, 5, v_pixel_value(10));
    V_SET_DRAW_MODE(1);
    V_LINE(5, 5, 6, 5);
    EXPECT_EQ(v_shown_palette()[px(5, 5)], rgb(255, 255, 255));
    V_LINE(5, 5, 6, 5);
    EXPECT_EQ(px(5, 5), v_pixel_value(10));
    EXPECT_EQ(v_shown_palette()[px(5, 5)], rgb(10, 0, 0));
}

// Whatever level lies under it, an overlay pixel shows the cursor colour
// (the bright levels 48..63 ORed with both overlay planes would otherwise
// land on the named and system colours) and clearing the overlay planes
// shows that level again; an overlay over the window colours shows too.
TEST_F(VlibTest, OverlayOverEveryLevelShowsTheCursorColourAndClearsBack) {
    std::vector<std::uint8_t> table(64 * 3);
    for (int k = 0; k < 64; ++k) table[static_cast<std::size_t>(3 * k + 1)] = static_cast<std::uint8_t>(k);
    V_SET_CURSOR_RGB(0, 200, 200);
    V_LOAD_COLORS(table, 0, 64);
    const std::uint32_t cursor = rgb(0, 200, 200);
    const std::int16_t square[] = {0, 0, 8, 0, 8, 8, 0, 8};
    struct Path {
        const char* name;
        std::function<void()> draw;  // over pixel (1, 5)
    };
    const Path paths[] = {
        {"pen under the overlay mask", [] { V_SET_WMASK(V_OVERLAY_MASK()); V_LINE(0, 5, 3, 5); }},
        {"pen in OR mode", [] { V_SET_DRAW_MODE(2); V_LINE(0, 5, 3, 5); }},
        {"text under the overlay mask",
         [] { V_SET_WMASK(V_OVERLAY_MASK()); V_TEXT_TRANSPARENT(0, 0, "A", -1, 1); }},
        {"polygon under the overlay mask",
         [&] { V_SET_WMASK(V_OVERLAY_MASK()); V_FILL_POLYGON(square, 4); }},
        {"overlay drawn twice",
         [] { V_SET_WMASK(V_OVERLAY_MASK()); V_LINE(0, 5, 3, 5); V_LINE(0, 5, 3, 5); }},
    };
    for (const Path& path : paths) {
        for (const int level : {0, 10, 47, 48, 53, 54, 63}) {
            fill_all(v_pixel_value(level));
            V_SET_WMASK(-1);
            V_SET_DRAW_MODE(0);
            V_SET_COLOR(V_OVERLAY_COLOR());
            path.draw();
            const std::uint8_t p = px(1, 5);
            EXPECT_EQ(v_shown_palette()[p], cursor) << path.name << ", level " << level;
            EXPECT_EQ(p & 63, level) << path.name;
            V_SET_DRAW_MODE(0);
            V_SET_WMASK(V_OVERLAY_MASK());
            V_CLEAR(0, 0, 16, 16);
            EXPECT_EQ(px(1, 5), v_pixel_value(level)) << path.name << ", level " << level;
        }
    }
    // Over the window background the overlay shows as well; outside the
    // overlay, ORing planes into a window colour is left as it was.
    fill_all(v_pixel_value(V_COLOR_WINBG()));
    V_SET_WMASK(V_OVERLAY_MASK());
    V_LINE(0, 5, 3, 5);
    EXPECT_EQ(v_shown_palette()[px(1, 5)], cursor);
    fill_all(v_pixel_value(V_COLOR_WINBG()));
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(2);
    V_SET_COLOR(1);
    V_LINE(0, 5, 3, 5);
    EXPECT_EQ(px(1, 5), v_pixel_value(V_COLOR_WINBG()) | v_pixel_value(1));
}

TEST_F(VlibTest, WindowColoursAtCreation) {
    auto shown = v_shown_palette();
    EXPECT_EQ(shown[v_pixel_value(175)], rgb(255, 255, 255));
    EXPECT_EQ(shown[v_pixel_value(64)], rgb(255, 255, 255));
    EXPECT_EQ(shown[v_pixel_value(176)], rgb(255, 255, 255));
    EXPECT_EQ(shown[v_pixel_value(177)], rgb(0, 0, 0));
    EXPECT_EQ(shown[v_pixel_value(178)], rgb(0, 0, 0));
    EXPECT_EQ(shown[v_pixel_value(179)], rgb(52, 192, 200));
    EXPECT_EQ(shown[v_pixel_value(180)], rgb(255, 255, 255));
    EXPECT_EQ(shown[v_pixel_value(181)], rgb(210, 0, 0));
    // Outside 64..245 the fixed system colours.
    for (int v : {0, 9, 10, 63, 246, 255}) EXPECT_EQ(shown[static_cast<std::size_t>(v)], v_system_colours()[static_cast<std::size_t>(v)]) << v;
    EXPECT_EQ(shown[255], rgb(255, 255, 255));
    EXPECT_EQ(shown[249], rgb(255, 0, 0));
    // The logical palette holds colour k at entry 54 + k, each its own slot.
    const LogicalPalette& p = *display_device().palette;
    EXPECT_EQ(p.version, 768);
    EXPECT_EQ(p.count, 256);
    EXPECT_EQ(p.entries[54 + 181].r, 210);
    EXPECT_EQ(p.entries[0].flags, kPaletteNoCollapse);
    // The client area is filled with the background colour.
    EXPECT_EQ(px(0, 0), v_pixel_value(0));
    EXPECT_EQ(px(kW - 1, kH - 1), v_pixel_value(0));
}

TEST_F(VlibTest, ColourSettersChangeTheBufferUntilTheNextRealisation) {
    const std::uint64_t before = v_palette_generation();
    V_SET_BORDER_RGB(1, 2, 3 + 256);  // low byte used
    V_SET_WINBG_RGB(4, 5, 6);
    V_SET_WINFG_RGB(7, 8, 9);
    V_SET_HIGHLIGHT_RGB(10, 11, 12);
    V_SET_CURSOR_RGB(13, 14, 15);
    EXPECT_EQ(v_palette_generation(), before);
    EXPECT_EQ(v_shown_palette()[v_pixel_value(179)], rgb(52, 192, 200));

    const std::uint8_t one[3] = {20, 21, 22};
    V_LOAD_COLORS(one, 0, 1);
    auto shown = v_shown_palette();
    EXPECT_GT(v_palette_generation(), before);
    EXPECT_EQ(shown[v_pixel_value(179)], rgb(1, 2, 3));
    EXPECT_EQ(shown[v_pixel_value(178)], rgb(4, 5, 6));
    EXPECT_EQ(shown[v_pixel_value(180)], rgb(7, 8, 9));
    EXPECT_EQ(shown[v_pixel_value(181)], rgb(10, 11, 12));
    EXPECT_EQ(shown[v_pixel_value(64)], rgb(13, 14, 15));
    EXPECT_EQ(shown[v_pixel_value(174)], rgb(13, 14, 15));
    EXPECT_EQ(shown[v_pixel_value(175)], rgb(13, 14, 15));
    EXPECT_EQ(shown[v_pixel_value(176)], rgb(255, 255, 255));
    EXPECT_EQ(shown[v_pixel_value(0)], rgb(20, 21, 22));
}

TEST_F(VlibTest, LoadColorsCounts) {
    std::vector<std::uint8_t> table(300 * 3, 7);
    V_LOAD_COLORS(table, 0, 300);
    EXPECT_EQ(display_device().colours[63], (Rgb{7, 7, 7}));
    EXPECT_EQ(display_device().colours[64], (Rgb{255, 255, 255}));  // overlay untouched

    std::vector<std::uint8_t> other(64 * 3, 9);
    const std::uint64_t gen = v_palette_generation();
    V_LOAD_COLORS(other, 0, 0);
    V_LOAD_COLORS(other, 0, -5);
    EXPECT_EQ(v_palette_generation(), gen);  // not even realised
    EXPECT_EQ(display_device().colours[0], (Rgb{7, 7, 7}));

    // A short table gives only the triples it holds.
    const std::uint8_t two[7] = {1, 1, 1, 2, 2, 2, 3};
    V_LOAD_COLORS(two, 0, 64);
    EXPECT_EQ(display_device().colours[1], (Rgb{2, 2, 2}));
    EXPECT_EQ(display_device().colours[2], (Rgb{7, 7, 7}));
}

TEST_F(VlibTest, CallerColourTables) {
    std::vector<std::uint8_t> table(180 * 3, 0);
    V_SET_TABLE_RGB(1, 2, 3, 178, table);
    V_SET_TABLE_RGB(9, 9, 9, 180, table);  // outside: nothing
    V_SET_TABLE_RGB(9, 9, 9, -1, table);
    EXPECT_EQ(table[3 * 178], 1);
    V_SET_WINBG_RGB(40, 50, 60);
    int r = 0, g = 0, b = 0;
    v_get_table_rgb(r, g, b, 178, table);  // the window background, not the table
    EXPECT_EQ((std::array{r, g, b}), (std::array{40, 50, 60}));
    V_SET_TABLE_RGB(70, 80, 90, 12, table);
    v_get_table_rgb(r, g, b, 12, table);
    EXPECT_EQ((std::array{r, g, b}), (std::array{70, 80, 90}));
    v_get_table_rgb(r, g, b, 179, table);  // beyond the table, still a window colour
    EXPECT_EQ((std::array{r, g, b}), (std::array{52, 192, 200}));
    v_get_table_rgb(r, g, b, 175, std::span<const std::uint8_t>(table).first(3));
    EXPECT_EQ((std::array{r, g, b}), (std::array{0, 0, 0}));
}

TEST_F(VlibTest, PenFollowsModeStyleWidthAndMask) {
    EXPECT_TRUE(display_device().pen.cosmetic);
    EXPECT_EQ(display_device().pen.colour, 1);  // pen colour at creation
    V_SET_WMASK(63);
    EXPECT_FALSE(display_device().pen.cosmetic);
    V_SET_WMASK(-1);
    V_SET_LINE_STYLE(0, 0);
    EXPECT_TRUE(display_device().pen.dashed);
    EXPECT_EQ(display_device().pen.width, 1);
    EXPECT_EQ(V_GET_LINE_WIDTH(), 0);
    V_SET_LINE_STYLE(-1, 3);
    EXPECT_FALSE(display_device().pen.cosmetic);
    EXPECT_EQ(display_device().pen.width, 3);
}

TEST(VlibLifecycle, AllocateCreateClose) {
    vlib_reset();
    int32_t flag = -1;
    EXPECT_EQ(V_IS_OPEN(flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(V_ALLOC_PALETTE(), 0);
    EXPECT_EQ(V_IS_OPEN(), 1);
    EXPECT_EQ(V_GET_HWND(), 0);
    EXPECT_EQ(V_NO_PALETTE(), 0);

    // Sizes the framebuffer cannot take: the window is not made.
    EXPECT_EQ(v_create_window(0, 0, -1, 10, "x"), 1);
    EXPECT_EQ(v_create_window(0, 0, 10, Framebuffer::kMaxSide + 1, "x"), 1);
    EXPECT_FALSE(display_device().created);

    // The remote link is not there yet; the window is made all the same.
    EXPECT_EQ(v_create_window(3, 4, 40, 30, "A title"), 0);
    EXPECT_NE(V_GET_HWND(), 0);
    EXPECT_EQ(display_device().title.str(), "A title");
    EXPECT_EQ(v_framebuffer().width, 40);
    EXPECT_EQ(v_framebuffer().height, 30);
    EXPECT_EQ(v_framebuffer().pixels.size(), 1200u);
    viewport_current().window_not_created = false;

    V_SET_ICON(2);
    V_CLOSE_DISPLAY();
    EXPECT_EQ(V_IS_OPEN(), 0);
    EXPECT_EQ(V_GET_HWND(), 0);
    EXPECT_TRUE(viewport_current().window_not_created);
    EXPECT_EQ(display_device().icon_choice, 2);
    EXPECT_TRUE(v_framebuffer().pixels.empty());
    V_LINE(0, 0, 5, 5);  // no window: nothing, no crash
    vlib_reset();
}

TEST(VlibLifecycle, PaletteAllocationFailureIsReported) {
    vlib_reset();
    v_fail_palette_alloc_for_test(true);
    StatusCode s = 0;
    {
        drav::testing::ConsoleCapture console;
        s = V_ALLOC_PALETTE();
        EXPECT_EQ(console.text(), "\r<WM_CREATE> Not enough memory for palette.\r\n");
    }
    EXPECT_NE(s, 0);
    EXPECT_EQ(V_IS_OPEN(), 0);
    EXPECT_EQ(display_device().palette, nullptr);
    // A window without a palette still draws and shows the system colours.
    EXPECT_EQ(v_create_window(0, 0, 8, 8, "x"), 0);
    EXPECT_EQ(v_shown_palette()[v_pixel_value(179)], v_system_colours()[v_pixel_value(179)]);
    vlib_reset();
}

TEST(VlibLifecycle, ScreenMetrics) {
    vlib_reset();
    EXPECT_EQ(V_SCREEN_WIDTH(), 1280);
    EXPECT_EQ(V_SCREEN_HEIGHT(), 1024);
    screen_metrics() = {1920, 1080, 10, 60};
    EXPECT_EQ(V_SCREEN_WIDTH(), 1920);
    EXPECT_EQ(V_FRAME_WIDTH(), 10);
    EXPECT_EQ(V_FRAME_HEIGHT(), 60);
    vlib_reset();
}

}  // namespace
}  // namespace drav
