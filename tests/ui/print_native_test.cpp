// Printing on a system printer, the toolkit-free half: the paper colour
// table, the printer a name selects, the screen as a bottom-up picture and
// the pages of a printed text.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "shell/cmd_support.h"
#include "ui/errtext.h"
#include "ui/print_native.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/vlib_fixture.h"

namespace drav {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// A palette whose entry k is (k, 2k mod 256, 255 - k); entries 128 and up
// are a loud green that must never reach the paper.
std::array<std::uint8_t, kDisplayPaletteBytes> test_palette() {
    std::array<std::uint8_t, kDisplayPaletteBytes> p{};
    for (std::size_t k = 0; k < 256 && 3 * k + 2 < p.size(); ++k) {
        const bool image = k < 128;
        p[3 * k] = static_cast<std::uint8_t>(image ? k : 0);
        p[3 * k + 1] = static_cast<std::uint8_t>(image ? (2 * k) % 256 : 255);
        p[3 * k + 2] = static_cast<std::uint8_t>(image ? 255 - k : 0);
    }
    return p;
}

Rgb palette_colour(std::size_t k) {
    return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>((2 * k) % 256),
            static_cast<std::uint8_t>(255 - k)};
}

// The table outside the window entries: palette colours below 128, white above.
void expect_image_entries(const PaperColours& t) {
    for (std::size_t k = 0; k < 128; ++k) EXPECT_EQ(t[k], palette_colour(k)) << k;
    for (std::size_t k = 128; k < 256; ++k) {
        if (k >= 176 && k <= 181) continue;
        EXPECT_EQ(t[k], kWhite) << k;
    }
}

TEST(PrintPaperColours, PaletteDisplayPrintsWindowColoursForPaper) {
    const auto palette = test_palette();
    // Screen colours that would waste ink or vanish: a black background and
    // a white foreground.
    const WindowColours window{{10, 20, 30}, kWhite, kBlack, {1, 2, 3}};
    PaperColours t{};
    print_paper_colours(palette, false, window, t);
    expect_image_entries(t);
    EXPECT_EQ(t[176], kWhite);
    EXPECT_EQ(t[177], kBlack);
    EXPECT_EQ(t[178], kWhite);  // background
    EXPECT_EQ(t[179], kBlack);  // border
    EXPECT_EQ(t[180], kBlack);  // foreground
    EXPECT_EQ(t[181], (Rgb{1, 2, 3}));  // highlight: its true colour
}

// Without a palette: true window colours when the image shares one of
// them; else black and white swapped for a black background or a white
// foreground; else the paper colours.
TEST(PrintPaperColours, NoPaletteSwapRule) {
    struct Case {
        const char* what;
        WindowColours window;
        Rgb white;   // 176
        Rgb black;   // 177
        Rgb bg;      // 178
        Rgb border;  // 179
        Rgb fg;      // 180
    };
    const Rgb grey{192, 192, 192};
    const Rgb navy{0, 0, 128};
    const Rgb maroon{128, 0, 0};
    // palette_colour(5) is (5, 10, 250): an image colour.
    const Rgb image5 = palette_colour(5);
    const Case cases[] = {
        {"ordinary window", {maroon, navy, grey, {}}, kWhite, kBlack, kWhite, kBlack, kBlack},
        {"black background", {maroon, navy, kBlack, {}}, kBlack, kWhite, kWhite, kBlack, kBlack},
        {"white foreground", {maroon, kWhite, grey, {}}, kBlack, kWhite, kWhite, kBlack, kBlack},
        {"foreground in the image", {maroon, image5, kBlack, {}}, kWhite, kBlack, kBlack, maroon,
         image5},
        {"background in the image", {maroon, navy, image5, {}}, kWhite, kBlack, image5, maroon,
         navy},
    };
    const auto palette = test_palette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaperColours t{};
        print_paper_colours(palette, true, c.window, t);
        expect_image_entries(t);
        EXPECT_EQ(t[176], c.white);
        EXPECT_EQ(t[177], c.black);
        EXPECT_EQ(t[178], c.bg);
        EXPECT_EQ(t[179], c.border);
        EXPECT_EQ(t[180], c.fg);
    }
}

// A short colour table gives black for the entries it does not hold.
TEST(PrintPaperColours, ShortTableGivesBlack) {
    const std::array<std::uint8_t, 6> two{9, 8, 7, 6, 5, 4};
    PaperColours t{};
    print_paper_colours(two, false, WindowColours{}, t);
    EXPECT_EQ(t[0], (Rgb{9, 8, 7}));
    EXPECT_EQ(t[1], (Rgb{6, 5, 4}));
    EXPECT_EQ(t[2], kBlack);
    EXPECT_EQ(t[127], kBlack);
    EXPECT_EQ(t[128], kWhite);
}

TEST(PrintSelectPrinter, NameToPrinter) {
    const std::set<std::string> installed{"Office", "Lab-Colour"};
    auto is_installed = [&](const std::string& n) { return installed.count(n) > 0; };
    struct Case {
        const char* name;
        const char* default_printer;
        const char* chosen;
    };
    const Case cases[] = {
        {"", "Office", ""},                 // empty: ask
        {"$DEFAULT", "Office", "Office"},   // any case
        {"$default", "Office", "Office"},
        {"$DeFaUlT", "Lab-Colour", "Lab-Colour"},
        {"$DEFAULT", "", ""},               // no default printer: ask
        {"$DEFAULTS", "Office", ""},        // not the default keyword, not installed
        {"Office", "", "Office"},
        {"office", "", ""},                 // names as the system spells them
        {"Basement", "Office", ""},         // unknown: ask
    };
    for (const Case& c : cases)
        EXPECT_EQ(print_select_printer(c.name, c.default_printer, is_installed), c.chosen)
            << c.name << " / " << c.default_printer;
}

// The pages of a text: header, an empty line, then lines while a line ends
// at least one line above the page's bottom.
TEST(PrintTextPages, LinesPerPage) {
    struct Case {
        const char* what;
        std::size_t header;
        std::size_t lines;
        std::int32_t line_height;
        std::int32_t page_height;
        std::vector<std::size_t> pages;
    };
    const Case cases[] = {
        // 100 / 10 = 10 rows: 1 header, 1 empty, 7 text, 1 kept free.
        {"exact fit", 1, 14, 10, 100, {7, 7}},
        {"one more line", 1, 15, 10, 100, {7, 7, 1}},
        {"a part line does not count", 1, 7, 10, 99, {6, 1}},
        {"no header", 0, 9, 10, 100, {8, 1}},
        {"no text: one page of header", 2, 0, 10, 100, {0}},
        {"header fills the page: one line a page", 9, 3, 10, 100, {1, 1, 1}},
        {"zero line height counts as 1", 0, 3, 0, 3, {1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print_text_pages(c.header, c.lines, c.line_height, c.page_height), c.pages)
            << c.what;
}

TEST(PrintStatusTexts, OwnTexts) {
    FixedText<80> text;
    MSG_ERROR_TEXT(kPrintFailed, text.span());
    EXPECT_EQ(text.str(), "Printer error: the page was not printed");
    MSG_ERROR_TEXT(kPrintPageTooSmall, text.span());
    EXPECT_EQ(text.str(), "Printer page is smaller than the screen");
}

class PrintReadScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<testing_support::BarGlyphs>());
    }
    void TearDown() override { reset(); }
    static void reset() {
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        display_state_reset();
    }
};

// Screen area 0 read as rows bottom row first, padded to 4 bytes with
// zeros; the area is made current; the colours are the paper table.
TEST_F(PrintReadScreenTest, BottomUpPaddedRows) {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode status = 0;
    WIN_AREA_RECT(kWinClient, x, y, w, h, status);
    ASSERT_EQ(status, 0);
    WIN_CREATE_ALL(status);
    ASSERT_EQ(status, 0);
    WIN_SELECT(kWinReadout, status);
    auto index_at = [](int px, int py) { return px == 2 && py == 1 ? 180 : (px + 3 * py) % 176; };
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            display_device().surface.row(py)[px] = v_pixel_value(index_at(px, py));
    const auto palette = test_palette();
    PrintScreenPicture p;
    ASSERT_EQ(print_read_screen(palette, p), 0);
    std::int32_t client = -1;
    WIN_VIEWPORT(kWinClient, client, status);
    EXPECT_EQ(viewport_current().number, client);
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    ASSERT_EQ(p.stride % 4, 0);
    ASSERT_GE(p.stride, w);
    ASSERT_LT(p.stride, w + 4);
    ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(p.stride) * static_cast<std::size_t>(h));
    int wrong = 0;
    for (int row = 0; row < h; ++row) {
        const int py = h - 1 - row;
        const std::uint8_t* line = p.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(p.stride);
        for (int px = 0; px < w; ++px) wrong += line[px] != index_at(px, py);
        for (int px = w; px < p.stride; ++px) wrong += line[px] != 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.colours[180], kBlack);
    EXPECT_EQ(p.colours[11], palette_colour(11));
}

}  // namespace
}  // namespace drav
