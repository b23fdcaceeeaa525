// The viewport table, the drawing-state stack and the small viewport
// routines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "ui/message_pump.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "vlib_fixture.h"

namespace drav {
namespace {

using testing::ConsoleCapture;
using testing::EnvGuard;
using testing_support::BarGlyphs;

// Client size given to the V_OPEN in SetUp. The snapshot arithmetic (y * kW + x) relies on the
// surface being exactly kW pixels wide, so change these only together with the rectangles and edge
// checks below.
constexpr int kW = 400;
constexpr int kH = 300;

// Counted by the two pump hooks that SetUp installs. They are globals because those lambdas
// capture nothing; SetUp zeroes them before each test.
int g_wakeups = 0;
int g_pumps = 0;

// A window made by the first V_OPEN, as the program makes it.
class ViewportTest : public ::testing::Test {
protected:
    // The order matters: the environment names are unset before V_OPEN, because the first open
    // reads the no-store setting, and vlib_reset comes before the open so that it gets number 1
    // and makes the window. Both calls are asserted, since the tests build on viewport 1 being
    // there.
    void SetUp() override {
        for (const char* name : {"TEKO$NOSTORE", "TEKO_NOSTORE", "TEKO$BIGFONT", "TEKO_BIGFONT"})
            env_.unset(name);
        vlib_reset();
        g_wakeups = g_pumps = 0;
        v_set_message_pump([] { ++g_wakeups; },
                           [] {
                               ++g_pumps;
                               return std::int32_t{0};
                           });
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(V_OPEN(10, 20, kW, kH, 3, "main window", {}, 0), 1);
        v_install_glyph_provider(std::make_shared<BarGlyphs>());
    }
    void TearDown() override {
        message_pump_reset();
        vlib_reset();
    }

    static std::uint8_t px(int x, int y) { return display_device().surface.at(x, y); }
    // Every pixel a valid colour (64..255), different from its neighbours.
    static void fill_valid_pattern() {
        auto p = display_device().surface.pixels();
        std::uint32_t s = 777;
        for (auto& v : p) {
            // A fixed seed makes the picture the same in each run. First step: 777 * 1103515245 +
            // 12345 wraps to 2732865806, shifted right by 16 gives 41700, modulo 192 gives 36, so
            // the first pixel is 64 + 36 = 100.
            s = s * 1103515245u + 12345u;
            v = static_cast<std::uint8_t>(64 + (s >> 16) % 192);
        }
    }
    static std::vector<std::uint8_t> snapshot() {
        auto p = display_device().surface.pixels();
        return {p.begin(), p.end()};
    }
    // Colour indices of a window rectangle of a snapshot, rows top first.
    static std::vector<std::uint8_t> indices(const std::vector<std::uint8_t>& shot, PixelRect r) {
        std::vector<std::uint8_t> out;
        // Walks the rectangle in the order in which V_OPEN fills a save buffer, so the result can
        // be compared with that buffer directly. The rectangle must lie inside the window, as
        // nothing is clipped here.
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                out.push_back(v_colour_index(shot[static_cast<std::size_t>(y * kW + x)]));
        return out;
    }
    // Reads the live surface, not a snapshot, and stops at the first pixel that differs. An empty
    // rectangle counts as true.
    static bool all_pixels(PixelRect r, std::uint8_t value) {
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (px(x, y) != value) return false;
        return true;
    }
    // Keeps only the rectangle that V_INQUIRE reports, in window pixels, and hands out the in-use
    // flag when asked. The rest of the answer is dropped.
    static PixelRect inquire(std::int32_t n, std::int32_t* inuse = nullptr) {
        std::int32_t used, x, y, w, h, bg, depth, fixed;
        FixedText<80> title;
        V_INQUIRE(n, used, x, y, w, h, bg, depth, fixed, title);
        if (inuse != nullptr) *inuse = used;
        return {x, y, w, h};
    }
    static PixelRect clip() {
        std::int32_t x, y, w, h;
        V_GET_CLIP(x, y, w, h);
        return {x, y, w, h};
    }

    EnvGuard env_;
};

// ---- V_OPEN: the window --------------------------------------------------------

TEST_F(ViewportTest, FirstOpenCreatesTheWindowCoveringTheClientArea) {
    // Held by reference, so the checks after the second open see the device as it is then. The
    // position 10, 20 goes to the window itself; the viewport inside it starts at 0, 0 and covers
    // the whole client area.
    const DisplayDevice& d = display_device();
    EXPECT_TRUE(d.created);
    EXPECT_EQ(d.window_x, 10);
    EXPECT_EQ(d.window_y, 20);
    EXPECT_EQ(d.client_w, kW);
    EXPECT_EQ(d.client_h, kH);
    EXPECT_EQ(d.title.str(), "main window");
    EXPECT_FALSE(viewport_current().window_not_created);
    EXPECT_EQ(V_GET_VIEWPORT(), 1);
    EXPECT_EQ(inquire(1), (PixelRect{0, 0, kW, kH}));
    EXPECT_EQ(clip(), (PixelRect{0, 0, kW, kH}));
    EXPECT_TRUE(all_pixels({0, 0, kW, kH}, v_pixel_value(3)));
    EXPECT_EQ(V_GET_COLOR(), V_COLOR_WINFG());
    EXPECT_EQ(V_GET_BACKGROUND(), 3);

    // The second open is an ordinary viewport inside the window.
    EXPECT_EQ(V_OPEN(5, 6, 20, 10, 0, " ", {}, 0), 2);
    EXPECT_EQ(d.client_w, kW);
    // A blank title gives no frame, so the content sits exactly at the position asked for.
    EXPECT_EQ(inquire(2), (PixelRect{5, 6, 20, 10}));
}

// Each case sets its variable, resets the layer and opens again, because the setting is read when
// the window is made. The numbers behave as if rounded to a whole number, with anything but zero
// switching it on: 0.4 is off, -0.6 is on. A word such as "yes" is off. The surface has its full
// width whatever the setting.
TEST(ViewportWindow, NoStoreIsReadAndTheFramebufferIsKept) {
    struct Case {
        const char* name;
        const char* value;
        bool no_store;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},       {"TEKO$NOSTORE", "1", true},
        {"TEKO$NOSTORE", "0", false},    {"TEKO$NOSTORE", "0.4", false},
        {"TEKO$NOSTORE", "-0.6", true},  {"TEKO$NOSTORE", "yes", false},
        {"TEKO_NOSTORE", " 2 ", true},
    };
    for (const Case& c : cases) {
        EnvGuard env;
        env.unset("TEKO$NOSTORE");
        env.unset("TEKO_NOSTORE");
        if (c.name != nullptr) env.set(c.name, c.value);
        vlib_reset();
        ASSERT_EQ(V_OPEN(0, 0, 30, 20, 0, "w", {}, 0), 1);
        EXPECT_EQ(display_device().no_store, c.no_store) << (c.value ? c.value : "unset");
        EXPECT_EQ(display_device().surface.width(), 30);
    }
    vlib_reset();
}

// A negative width makes the window fail. The open returns -1 and leaves slot 0 free, so the retry
// gets number 1 again rather than 2.
TEST(ViewportWindow, AWindowThatCannotBeMadeOpensNoSlot) {
    vlib_reset();
    EXPECT_EQ(V_OPEN(0, 0, -5, 20, 0, "w", {}, 0), -1);
    EXPECT_FALSE(display_device().created);
    EXPECT_EQ(viewport_table().slots[0].inuse, 0);
    // The next open tries again and makes the window.
    EXPECT_EQ(V_OPEN(0, 0, 50, 20, 0, "w", {}, 0), 1);
    EXPECT_TRUE(display_device().created);
    EXPECT_EQ(display_device().client_w, 50);
    vlib_reset();
}

// V_CLOSE_DISPLAY only marks the window as not created; slot 1 is freed by the V_CLOSE after it.
// With both done, the next open returns 1 and takes its own size, 60 by 30, for the new window.
TEST(ViewportWindow, CloseDisplayMakesTheNextOpenCreateTheWindowAgain) {
    vlib_reset();
    ASSERT_EQ(V_OPEN(0, 0, 50, 20, 0, "w", {}, 0), 1);
    V_CLOSE_DISPLAY();
    EXPECT_TRUE(viewport_current().window_not_created);
    StatusCode status = 0;
    V_CLOSE(1, {}, 0, status);
    EXPECT_EQ(V_OPEN(0, 0, 60, 30, 0, "w", {}, 0), 1);
    EXPECT_EQ(display_device().client_w, 60);
    vlib_reset();
}

// ---- V_OPEN: titled and untitled viewports ---------------------------------------

TEST_F(ViewportTest, TitledViewportFrameContentAndSaveUnder) {
    fill_valid_pattern();
    const auto before = snapshot();
    // A titled viewport adds 4 pixels to the width and 23 to the height: 200 + 4 = 204 and 100 +
    // 23 = 123. The buffer takes one byte per pixel of that outer box, and 0xEE shows any byte
    // left unwritten.
    std::vector<std::uint8_t> save(204 * 123, 0xEE);

    const std::int32_t n = V_OPEN(100, 100, 200, 100, 5, "Tools", save, 204 * 123);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(inquire(2), (PixelRect{102, 121, 200, 100}));
    EXPECT_EQ(V_GET_VIEWPORT(), 2);
    EXPECT_EQ(clip(), (PixelRect{102, 121, 200, 100}));
    // The buffer holds colour indices and not raw pixel values, hence the conversion of the
    // snapshot before comparing.
    EXPECT_EQ(save, indices(before, {100, 100, 204, 123}));

    // The frame: border outlines, black outlines, highlight title bar,
    // content in the viewport's background.
    const std::uint8_t border = v_pixel_value(V_COLOR_BORDER());
    const std::uint8_t black = v_pixel_value(V_COLOR_BLACK());
    const std::uint8_t bar = v_pixel_value(V_COLOR_HIGHLIGHT());
    // The outer box covers x 100 to 303 (100 + 204 - 1) and y 100 to 222 (100 + 123 - 1). The
    // border colour lies on its edge, the black outline one pixel further in, and the content
    // starts at 100 + 2, 100 + 21.
    EXPECT_EQ(px(100, 100), border);
    EXPECT_EQ(px(303, 100), border);
    EXPECT_EQ(px(200, 119), border);  // the second outline's top
    EXPECT_EQ(px(303, 222), border);
    EXPECT_EQ(px(101, 101), black);
    EXPECT_EQ(px(101, 120), black);
    EXPECT_EQ(px(302, 221), black);
    EXPECT_EQ(px(300, 102), bar);      // right part of the bar, no text there
    EXPECT_EQ(px(300, 117), bar);
    EXPECT_TRUE(all_pixels({102, 121, 200, 100}, v_pixel_value(5)));
    // Title text in the window background colour, its cells centred on y 110.
    EXPECT_EQ(px(103, 110), v_pixel_value(V_COLOR_WINBG()));  // glyph column 1
    EXPECT_EQ(px(104, 104), v_pixel_value(V_COLOR_WINBG()));  // glyph row 1 (top 103)
    // Outside the outer box nothing changed.
    EXPECT_EQ(px(99, 100), before[100 * kW + 99]);
    EXPECT_EQ(px(304, 150), before[150 * kW + 304]);
    EXPECT_EQ(px(150, 223), before[223 * kW + 150]);

    // Starts at 1 so that the 0 checked below must have been written by V_CLOSE. The same trick is
    // used in the other tests that expect status 0.
    StatusCode status = 1;
    V_CLOSE(2, save, 204 * 123, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(V_GET_VIEWPORT(), 1);
    EXPECT_EQ(viewport_table().slots[1].inuse, 0);
}

// The outer box needs 204 * 123 = 25092 bytes and the buffer has 25091. There is no partial save:
// the 0xEE filler stays untouched, and the close has nothing to give back, so it fills the outer
// box with colour 0. The background 9 set just before must not be used, and the background is 0
// afterwards.
TEST_F(ViewportTest, TooSmallSaveBufferSavesNothingAndCloseClearsWithColourZero) {
    fill_valid_pattern();
    const auto before = snapshot();
    std::vector<std::uint8_t> save(204 * 123 - 1, 0xEE);
    const std::int32_t n = V_OPEN(100, 100, 200, 100, 5, "Tools", save, 204 * 123 - 1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(save, std::vector<std::uint8_t>(save.size(), 0xEE));

    V_SET_BACKGROUND(9);
    StatusCode status = 1;
    V_CLOSE(2, save, 204 * 123 - 1, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(all_pixels({100, 100, 204, 123}, v_pixel_value(0)));
    EXPECT_EQ(V_GET_BACKGROUND(), 0);
    EXPECT_EQ(px(99, 100), before[100 * kW + 99]);
}

// The caller claims 400 bytes, just what 20 by 20 pixels need, but the span holds 10. The smaller
// figure decides, so the open saves nothing and the close falls back to clearing.
TEST_F(ViewportTest, SaveSizeLargerThanTheBufferCountsAsTheBuffer) {
    std::vector<std::uint8_t> save(10);
    ASSERT_EQ(V_OPEN(0, 0, 20, 20, 5, " ", save, 400), 2);  // needs 400 bytes
    EXPECT_EQ(save, std::vector<std::uint8_t>(10, 0));      // nothing read into it
    StatusCode status = 1;
    V_CLOSE(2, save, 400, status);
    EXPECT_TRUE(all_pixels({0, 0, 20, 20}, v_pixel_value(0)));
}

TEST_F(ViewportTest, UntitledViewportSavesItsContentAndGivesItBack) {
    fill_valid_pattern();
    const auto before = snapshot();
    std::vector<std::uint8_t> save(30 * 1);
    // A single row: given back through the row batch and flushed by V_CLOSE.
    ASSERT_EQ(V_OPEN(40, 50, 30, 1, 7, " ", save, 30), 2);
    EXPECT_EQ(save, indices(before, {40, 50, 30, 1}));
    EXPECT_TRUE(all_pixels({40, 50, 30, 1}, v_pixel_value(7)));
    StatusCode status = 1;
    V_CLOSE(2, save, 30, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(snapshot(), before);
}

// A start left of or above the edge is shifted to 0 with the size kept: -10 with width 100 becomes
// 0 with width 100. For a titled viewport the outer box is what gets shifted, so the content lands
// at 2, 21. Past the right and bottom edges the size shrinks: 400 - 350 = 50 and 300 - 280 = 20.
// Viewport 1 is selected before each further open because positions count from the current
// viewport.
TEST_F(ViewportTest, RectangleLeftOfTheViewportIsMovedNotCut) {
    ASSERT_EQ(V_OPEN(-10, 50, 100, 40, 0, " ", {}, 0), 2);
    EXPECT_EQ(inquire(2), (PixelRect{0, 50, 100, 40}));
    StatusCode status = 0;
    V_SELECT(1, status);
    ASSERT_EQ(V_OPEN(-10, -5, 100, 40, 0, "T", {}, 0), 3);
    EXPECT_EQ(inquire(3), (PixelRect{2, 21, 100, 40}));
    // Cut only at the right and bottom.
    V_SELECT(1, status);
    ASSERT_EQ(V_OPEN(350, 280, 100, 40, 0, " ", {}, 0), 4);
    EXPECT_EQ(inquire(4), (PixelRect{350, 280, 50, 20}));
}

// The first open leaves viewport 2 current, so the second position is added to its origin: 100 +
// 10 = 110 and 100 + 20 = 120.
TEST_F(ViewportTest, NestedViewportIsPlacedRelativeToTheCurrentOne) {
    ASSERT_EQ(V_OPEN(100, 100, 200, 100, 0, " ", {}, 0), 2);
    ASSERT_EQ(V_OPEN(10, 20, 50, 30, 0, " ", {}, 0), 3);
    EXPECT_EQ(inquire(3), (PixelRect{110, 120, 50, 30}));
}

TEST_F(ViewportTest, TitledBoxReachingPastTheWindowEdgeIsGivenBackExactly) {
    fill_valid_pattern();
    const auto before = snapshot();
    // The outer box runs from x 300 to 403 while the last window column is 399. The buffer must
    // still have room for the full 104 by 43 pixels, including the columns that lie outside the
    // window.
    std::vector<std::uint8_t> save(104 * 43);
    // The content fits; the outer box is 4 pixels wider than what is left.
    ASSERT_EQ(V_OPEN(300, 10, 100, 20, 0, "T", save, 104 * 43), 2);
    EXPECT_EQ(inquire(2), (PixelRect{302, 31, 100, 20}));
    StatusCode status = 1;
    V_CLOSE(2, save, 104 * 43, status);
    EXPECT_EQ(snapshot(), before);
}

// Viewport 1 is selected again before each open, so that the small viewports are placed in the
// window and not inside one another. The open after the last slot must leave the pixels, the
// current viewport and the drawing state as they were.
TEST_F(ViewportTest, AllSlotsInUse) {
    for (std::int32_t n = 2; n <= kViewportSlots; ++n) {
        StatusCode status = 0;
        V_SELECT(1, status);
        ASSERT_EQ(V_OPEN(n, n, 10, 10, n % 64, " ", {}, 0), n);
    }
    // A marker: the refused open further down must leave this mode in force.
    V_SET_DRAW_MODE(1);
    const auto before = snapshot();
    EXPECT_EQ(V_OPEN(0, 0, 10, 10, 0, "T", {}, 0), -1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(V_GET_VIEWPORT(), kViewportSlots);
    EXPECT_EQ(drawing_state().mode, 1);  // nothing was set up

    // A freed slot is used again, the lowest first.
    StatusCode status = 0;
    V_CLOSE(40, {}, 0, status);
    V_CLOSE(30, {}, 0, status);
    EXPECT_EQ(V_OPEN(0, 0, 10, 10, 0, " ", {}, 0), 30);
}

// ---- V_CLOSE, V_SELECT, V_CLEAR_VIEWPORT, V_INQUIRE ---------------------------------

TEST_F(ViewportTest, CloseOfNoSlotDoesNothing) {
    // The list mixes numbers that name no slot with 2, a slot that is not open. Here 0 is refused
    // and does not stand for viewport 1, as it does in V_SELECT and V_INQUIRE.
    const auto before = snapshot();
    for (std::int32_t n : {0, -1, 65, 1000, 2}) {
        StatusCode status = 0;
        V_CLOSE(n, {}, 0, status);
        EXPECT_EQ(status, -1) << n;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(viewport_table().slots[0].inuse, 1);
}

// Closing normally ends by going back to viewport 1. With that one already closed the status is
// -1, yet slot 2 has been freed, so -1 from V_CLOSE does not mean that the viewport is still open.
TEST_F(ViewportTest, CloseWithoutViewportOneFreesTheSlotWithStatusMinusOne) {
    ASSERT_EQ(V_OPEN(10, 10, 20, 20, 5, " ", {}, 0), 2);
    StatusCode status = 1;
    V_CLOSE(1, {}, 0, status);
    EXPECT_EQ(status, 0);
    V_CLOSE(2, {}, 0, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(viewport_table().slots[1].inuse, 0);
}

// Number 0 selects viewport 1. A number that is out of range or not in use gives -1 and changes
// neither the current viewport nor the clip.
TEST_F(ViewportTest, SelectRules) {
    ASSERT_EQ(V_OPEN(10, 20, 30, 40, 0, " ", {}, 0), 2);
    StatusCode status = 1;
    V_SELECT(0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(V_GET_VIEWPORT(), 1);
    EXPECT_EQ(clip(), (PixelRect{0, 0, kW, kH}));

    V_SELECT(2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(V_GET_VIEWPORT(), 2);
    EXPECT_EQ(clip(), (PixelRect{10, 20, 30, 40}));  // remembered in window pixels
    EXPECT_EQ(drawing_state().clip_region, (PixelRect{10, 20, 30, 40}));

    for (std::int32_t n : {3, 64, 65, -1}) {
        status = 0;
        V_SELECT(n, status);
        EXPECT_EQ(status, -1) << n;
        EXPECT_EQ(V_GET_VIEWPORT(), 2);
        EXPECT_EQ(clip(), (PixelRect{10, 20, 30, 40}));
    }
}

// Clearing also selects the viewport it clears. Numbers 0 and 7 are refused without touching a
// pixel or the selection. The colour is the background in force at the call (12), not the 0 the
// viewport was opened with, and with a write mask of 0 the last clear changes nothing.
TEST_F(ViewportTest, ClearViewportUsesTheCurrentBackgroundAndMask) {
    ASSERT_EQ(V_OPEN(10, 20, 30, 40, 0, " ", {}, 0), 2);
    StatusCode status = 0;
    V_SELECT(1, status);
    const auto before = snapshot();
    V_CLEAR_VIEWPORT(0);
    V_CLEAR_VIEWPORT(7);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(V_GET_VIEWPORT(), 1);

    V_SET_BACKGROUND(12);
    V_CLEAR_VIEWPORT(2);
    EXPECT_EQ(V_GET_VIEWPORT(), 2);
    EXPECT_TRUE(all_pixels({10, 20, 30, 40}, v_pixel_value(12)));
    EXPECT_EQ(px(9, 20), v_pixel_value(3));

    V_SET_WMASK(0);
    V_SET_BACKGROUND(20);
    V_CLEAR_VIEWPORT(2);
    EXPECT_TRUE(all_pixels({10, 20, 30, 40}, v_pixel_value(12)));
}

TEST_F(ViewportTest, InquireDefaultsAndSlots) {
    ASSERT_EQ(V_OPEN(10, 20, 30, 40, 9, "Probe", {}, 0), 2);
    std::int32_t inuse, x, y, w, h, bg, depth, fixed;
    // Filled beforehand so that the check for a free slot proves that the title is blanked and not
    // just left alone.
    FixedText<80> title("junk");

    V_INQUIRE(5, inuse, x, y, w, h, bg, depth, fixed, title);  // a free slot
    EXPECT_EQ(inuse, 0);
    EXPECT_EQ((PixelRect{x, y, w, h}),
              (PixelRect{0, 0, V_SCREEN_WIDTH() - V_FRAME_WIDTH(),
                         V_SCREEN_HEIGHT() - V_FRAME_HEIGHT()}));
    EXPECT_EQ(bg, 0);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(fixed, 32);
    EXPECT_EQ(title.str(), "");

    V_INQUIRE(-1, inuse, x, y, w, h, bg, depth, fixed, title);  // the current one
    EXPECT_EQ(inuse, 1);
    // The content rectangle, not the position asked for: 10 + 2 = 12 and 20 + 21 = 41 because of
    // the title.
    EXPECT_EQ((PixelRect{x, y, w, h}), (PixelRect{12, 41, 30, 40}));
    EXPECT_EQ(bg, 9);
    EXPECT_EQ(title.str(), "Probe");

    V_INQUIRE(0, inuse, x, y, w, h, bg, depth, fixed, title);  // 0 is viewport 1
    EXPECT_EQ((PixelRect{x, y, w, h}), (PixelRect{0, 0, kW, kH}));
    EXPECT_EQ(title.str(), "main window");

    V_INQUIRE(99, inuse, x, y, w, h, bg, depth, fixed, title);
    EXPECT_EQ(inuse, 0);
    EXPECT_EQ(x, 0);

    // Three characters with no room for a terminator. The title is cut to fit, and the check
    // passes the length because the array is not a C string.
    std::array<char, 3> short_title{'x', 'x', 'x'};
    V_INQUIRE(2, inuse, x, y, w, h, bg, depth, fixed, short_title);
    EXPECT_EQ(std::string(short_title.data(), 3), "Pro");
}

// The reverse of the placing done for a titled viewport: the origin moves back by 2 and 21, the
// size grows by 4 and 23.
TEST(ViewportFrameRect, OuterBoxOfContent) {
    std::int32_t x, y, w, h;
    V_FRAME_RECT(102, 121, 200, 100, x, y, w, h);
    EXPECT_EQ((PixelRect{x, y, w, h}), (PixelRect{100, 100, 204, 123}));
}

// ---- Drawing-state stack -------------------------------------------------------------

TEST_F(ViewportTest, SeventeenPushesAndPops) {
    ConsoleCapture console;
    // The stack holds 16 states. Pushes 0 to 15 are kept; the seventeenth, made with colour 16,
    // prints the message and is lost.
    for (int i = 0; i < 17; ++i) {
        V_SET_COLOR(i);
        V_PUSH();
    }
    EXPECT_EQ(console.text(), "\rV_LIB stack overflow !!!!!!!!!!!!\r\n");
    EXPECT_EQ(g_wakeups, 17);
    // A colour that was never pushed, so the first pop has to bring back 15 instead of finding it
    // already set.
    V_SET_COLOR(99);
    for (int i = 15; i >= 0; --i) {
        V_POP();
        EXPECT_EQ(V_GET_COLOR(), i);
    }
    V_POP();  // the seventeenth: nothing saved
    EXPECT_EQ(V_GET_COLOR(), 0);
    // One wake-up for each of the 17 pushes and 17 pops, the refused push and the empty pop
    // included, but only 17 pumps in all.
    EXPECT_EQ(g_wakeups, 34);
    EXPECT_EQ(g_pumps, 17);
}

// The push records viewport 2 with its settings. Each setting and the selection are then changed,
// so that the pop has to restore them all. The clip is the exception: it comes back as the whole
// viewport, not as the narrow 4 by 4 clip in force at the push. The device pen must follow as
// well, not only the state.
TEST_F(ViewportTest, PopRestoresTheStateAndTheWholeViewportAsClip) {
    ASSERT_EQ(V_OPEN(10, 20, 30, 40, 0, " ", {}, 0), 2);
    V_SET_COLOR(7);
    V_SET_BACKGROUND(8);
    V_SET_LINE_STYLE(3, 2);
    V_SET_WMASK(192);
    V_SET_DRAW_MODE(2);
    V_SET_TEXT_SIZE(2, 3, 5);
    V_SET_CLIP(1, 1, 4, 4);  // narrow clip in force at the push
    V_PUSH();

    StatusCode status = 0;
    V_SELECT(1, status);
    V_SET_COLOR(1);
    V_SET_BACKGROUND(2);
    V_SET_LINE_STYLE(-1, 1);
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(1);
    V_SET_TEXT_SIZE(1, 1, 0);
    V_SET_CLIP(0, 0, 2, 2);
    V_POP();

    const DrawingState& s = drawing_state();
    EXPECT_EQ(V_GET_VIEWPORT(), 2);
    EXPECT_EQ(clip(), (PixelRect{10, 20, 30, 40}));
    EXPECT_EQ(s.clip_region, (PixelRect{10, 20, 30, 40}));
    EXPECT_EQ(s.colour, 7);
    EXPECT_EQ(s.background, 8);
    EXPECT_EQ(s.line_style, 3);
    EXPECT_EQ(s.line_width, 2);
    EXPECT_EQ(s.V_wmask, 192);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.pen_op, RasterOp::kOr);
    EXPECT_EQ(s.text_sx, 2);
    EXPECT_EQ(s.text_sy, 3);
    EXPECT_EQ(s.text_third, 5);
    EXPECT_EQ(s.text_size, 3);
    EXPECT_EQ(display_device().pen.colour, 7);
    EXPECT_TRUE(display_device().pen.dashed);
}

// The pen operation depends on both the mode and the mask: mode 0 under mask 63 draws with OR.
// After the pop it must fit the restored pair, so it has to be worked out with the restored mask
// in force.
TEST_F(ViewportTest, CopyModeUnderARestrictedMaskIsReappliedAfterThePop) {
    V_SET_WMASK(63);
    V_SET_DRAW_MODE(0);  // drawing ORs
    V_PUSH();
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(1);
    V_POP();
    EXPECT_EQ(drawing_state().mode, 0);
    EXPECT_EQ(drawing_state().pen_op, RasterOp::kOr);
}

TEST_F(ViewportTest, FlushPostsAndPumps) {
    V_FLUSH();
    EXPECT_EQ(g_wakeups, 1);
    EXPECT_EQ(g_pumps, 1);
}

// ---- Graph planes ---------------------------------------------------------------------

TEST(GraphPlanes, ColoursAndMasks) {
    EXPECT_EQ(V_GRAPH_COLOR_1(), 1);
    EXPECT_EQ(V_GRAPH_COLOR_2(), 2);
    EXPECT_EQ(V_GRAPH_MASK_1(), 1);
    EXPECT_EQ(V_GRAPH_MASK_2(), 2);
    struct Row {
        std::int32_t n, colour, mask;
    };
    // The colour is bit n + 1: n = 1 gives 4, n = 4 gives 32, n = 30 gives bit 31 and so a
    // negative number, and beyond that 0. The mask equals the colour up to 32 and is 256 from n =
    // 5 on. Below zero, -1 still gives bit 0 while -2 gives 0 and 256. The extreme values check
    // that n + 1 cannot overflow.
    const Row rows[] = {
        {1, 4, 4},   {2, 8, 8},     {3, 16, 16}, {4, 32, 32}, {5, 64, 256},
        {29, 1 << 30, 256}, {30, static_cast<std::int32_t>(1u << 31), 256},
        {31, 0, 256}, {1000, 0, 256}, {-1, 1, 1}, {-2, 0, 256}, {INT32_MIN, 0, 256},
        {INT32_MAX, 0, 256},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(V_GRAPH_COLOR_N(r.n), r.colour) << r.n;
        EXPECT_EQ(V_GRAPH_MASK_N(r.n), r.mask) << r.n;
    }
}

// ---- Rubber band and cross ------------------------------------------------------------

std::vector<std::array<std::int32_t, 4>> g_band_calls;
// Stands in for the line routine handed to V_RUBBER_BAND. It notes the end points and still draws,
// so a test can check both the calls and the screen.
void record_line(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d) {
    g_band_calls.push_back({a, b, c, d});
    V_LINE(a, b, c, d);
}

// The first argument 1 starts a band, which makes one call. With 0 the old line is drawn once more
// to erase it, then the new one, so three calls in total. This works because in mode 1 a second
// drawing of the same line restores the pixels.
TEST_F(ViewportTest, RubberBandErasesThenDraws) {
    g_band_calls.clear();
    const auto empty = snapshot();
    std::int32_t a = 10, b = 10, c = 50, d = 10;
    V_RUBBER_BAND(1, a, b, c, d, record_line);
    EXPECT_EQ(drawing_state().mode, 1);
    ASSERT_EQ(g_band_calls.size(), 1u);
    EXPECT_NE(snapshot(), empty);

    std::int32_t a2 = 20, b2 = 30, c2 = 20, d2 = 60;
    V_RUBBER_BAND(0, a2, b2, c2, d2, record_line);
    ASSERT_EQ(g_band_calls.size(), 3u);
    EXPECT_EQ(g_band_calls[1], (std::array<std::int32_t, 4>{10, 10, 50, 10}));
    EXPECT_EQ(g_band_calls[2], (std::array<std::int32_t, 4>{20, 30, 20, 60}));
    // Only the new line is on the screen.
    V_LINE(20, 30, 20, 60);
    EXPECT_EQ(snapshot(), empty);
}

TEST_F(ViewportTest, CrossDrawsTwoLinesWithoutTheirEndPoints) {
    const auto before = snapshot();
    V_SET_COLOR(9);
    V_CROSS(20, 30, 3, 2);
    std::vector<std::pair<int, int>> changed;
    const auto after = snapshot();
    // Scans row by row, which fixes the order of the expected list: the pixel at y 29 comes before
    // those at y 30. The arms are not symmetric: the horizontal one covers x 18 to 21, the
    // vertical one y 29 and 30.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (after[static_cast<std::size_t>(y * kW + x)] != before[static_cast<std::size_t>(y * kW + x)])
                changed.emplace_back(x, y);
    const std::vector<std::pair<int, int>> expected = {{20, 29}, {18, 30}, {19, 30}, {20, 30},
                                                       {21, 30}};
    EXPECT_EQ(changed, expected);
}

// ---- Colour list and scan-frame flag -----------------------------------------------------

TEST(ColourList, Entries) {
    struct Row {
        std::int32_t n;
        std::size_t filled;
        std::int32_t result;
    };
    // For n from 0 to 8 the first 2 to the power n entries are filled, so 3 fills 0 to 7; from 9
    // to 31 it stays at 256. The other rows write nothing, and only 257 among them is reported as
    // an error, with -2. The list is longer than 256 and preset to -7 to show where writing stops.
    const Row rows[] = {{0, 1, 0},  {3, 8, 0},   {8, 256, 0},  {9, 256, 0}, {31, 256, 0},
                        {32, 0, 0}, {-1, 0, 0},  {-40, 0, 0},  {256, 0, 0}, {257, 0, -2}};
    for (const Row& r : rows) {
        std::vector<std::int32_t> list(300, -7);
        std::int32_t maxindex = 0;
        EXPECT_EQ(V_COLOR_LIST(r.n, 0, list, maxindex), r.result) << r.n;
        EXPECT_EQ(maxindex, 255);
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], i < r.filled ? static_cast<std::int32_t>(i) : -7) << r.n << " " << i;
    }
    std::array<std::int32_t, 4> small{};
    std::int32_t maxindex = 0;
    EXPECT_EQ(V_COLOR_LIST(8, 0, small, maxindex), 0);  // only what the list holds
    EXPECT_EQ(small, (std::array<std::int32_t, 4>{0, 1, 2, 3}));
}

// The flag is 0 after the reset. It is kept as given: -5 comes back as -5 and not as 1.
TEST(ScanFrameFlag, ReturnsThePreviousValue) {
    viewport_reset();
    EXPECT_EQ(SET_SCAN_FRAME_FLAG(1), 0);
    EXPECT_EQ(SET_SCAN_FRAME_FLAG(-5), 1);
    EXPECT_EQ(SET_SCAN_FRAME_FLAG(0), -5);
}

}  // namespace
}  // namespace drav
