#include "display/colour_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/display_services.h"
#include "support/test_env.h"
#include "display/display_state.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/viewport.h"
#include "ui/display_palette.h"
#include "ui/vlib.h"
#include "ui/vlib_fixture.h"

namespace drav {
namespace {

using Table = std::array<std::uint8_t, kDisplayPaletteBytes>;

std::array<int, 3> entry(const Table& t, int k) {
    const auto i = static_cast<std::size_t>(3 * k);
    return {t[i], t[i + 1], t[i + 2]};
}

class ColourTableTest : public ::testing::Test {
protected:
    ColourTableTest() {
        reset();
        EXPECT_EQ(V_ALLOC_PALETTE(), 0);
        EXPECT_EQ(V_OPEN(0, 0, 512, 512, 0, "", {}, 0), 1);
    }
    ~ColourTableTest() override { reset(); }
    static void reset() {
        viewport_reset();
        vlib_reset();
        display_state_reset();
        display_service_calls_reset();
    }
    // A table whose entry k is (k, k, k).
    static Table ramp() {
        Table t{};
        for (int k = 0; k < 256; ++k)
            for (int c = 0; c < 3; ++c) t[static_cast<std::size_t>(3 * k + c)] = static_cast<std::uint8_t>(k);
        return t;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("lut_test_" + std::to_string(::getpid()));
};

TEST_F(ColourTableTest, TheDefaultTableIsARampOfTheImageLevelsAndIsShown) {
    Table t{};
    IMG_DEFAULT_LUT(t);
    const std::pair<int, std::array<int, 3>> cases[] = {
        {0, {0, 0, 0}},       {15, {255, 0, 0}},      {21, {255, 0, 0}},
        {32, {255, 100, 0}},  {49, {255, 255, 17}},   {63, {255, 255, 255}},
        {64, {255, 255, 255}}, {255, {255, 255, 255}}};
    for (const auto& [k, rgb] : cases) EXPECT_EQ(entry(t, k), rgb) << k;
    EXPECT_EQ(display_device().colours[32], (Rgb{255, 100, 0}));
}

TEST_F(ColourTableTest, TheStretchSpreadsTheTableBetweenTwoPositions) {
    const Table t = ramp();
    Table p{};
    IMG_STRETCH_PALETTE(t, 64, 0, 64, p);
    EXPECT_EQ(entry(p, 0)[0], 0);
    EXPECT_EQ(entry(p, 1)[0], 0);
    EXPECT_EQ(entry(p, 63)[0], 62);
    IMG_STRETCH_PALETTE(t, 64, 20, 40, p);
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(entry(p, i)[0], 0) << i;
    EXPECT_GT(entry(p, 30)[0], 0);
    EXPECT_LT(entry(p, 30)[0], 63);
    for (int i = 40; i < 64; ++i) EXPECT_EQ(entry(p, i)[0], 63) << i;
    EXPECT_EQ(entry(p, 64)[0], 0);  // only the first n entries are written
}

TEST_F(ColourTableTest, ContrastFromCountsWithoutTheMouseKeepsTheLimits) {
    DisplayState& ds = display_state();
    ds.current_slot = 1;
    ds.lower[0] = 0;
    ds.upper[0] = 1000;
    ColourLut = ramp();
    std::int32_t lower = 100;
    std::int32_t upper = 600;
    // The status line is the caller's (a collection's key hint stays).
    std::vector<std::string> lines;
    cmd_services().status_line = [&](TextIn t) { lines.emplace_back(text_trim(t)); };
    EXPECT_EQ(CONTRAST_ADJUST(2, lower, upper), 0);  // returns without waiting
    cmd_services_reset();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 600);
    Table expected{};
    IMG_STRETCH_PALETTE(ColourLut, 64, 6, 38, expected);  // 6.3 and 37.8
    for (int i = 0; i < 64; ++i) EXPECT_EQ(entry(DisplayPalette, i), entry(expected, i)) << i;
    EXPECT_EQ(display_device().colours[63].r, entry(expected, 63)[0]);
}

// The interactive stretch: ENTER keeps the spread, ESC (or another button)
// restores the full one, the break flag ends it at once; the pointer is
// confined while it runs and released on every exit.
TEST_F(ColourTableTest, TheInteractiveStretchEndsOnEnterEscOrBreak) {
    struct Case {
        InputEvent event;  // the one event waiting (type 0: none)
        std::int32_t brk;
        std::int32_t lower, upper;
    };
    const Case cases[] = {
        {{kEventButtonUp, kButtonLeft, 0, 0}, 0, 20, 40},    // ENTER: kept
        {{kEventButtonUp, kButtonRight, 0, 0}, 0, 0, 63},    // ESC: the table unstretched
        {{kEventButtonUp, kButtonMiddle, 0, 0}, 0, 0, 63},
        {{}, 1, 20, 40},                                     // break: at once
    };
    const Table t = ramp();
    for (const Case& c : cases) {
        events_reset();
        brk_reset();
        if (c.event.type != 0) {
            EventRing& ring = event_ring();
            ring.entries[static_cast<std::size_t>(ring.write)] = c.event;
            ring.write = (ring.write + 1) % kEventRingSize;
        }
        BRK_SET(c.brk);
        Table p{};
        std::int32_t a = 20, b = 40;
        IMG_ADJUST_CONTRAST(a, b, t, 64, 1, p);
        EXPECT_EQ(a, c.lower) << c.event.code;
        EXPECT_EQ(b, c.upper) << c.event.code;
        Table expected{};
        IMG_STRETCH_PALETTE(t, 64, c.lower, c.upper, expected);
        EXPECT_EQ(p, expected) << c.event.code;
        std::int32_t x = 0, y = 0, cx = 0, cy = 0, cw = 0, ch = 0;
        EV_GET_POINTER(x, y, cx, cy, cw, ch);
        EXPECT_NE(cw, 64 + 16) << "pointer released";
        EXPECT_TRUE(event_ring().empty());
    }
    brk_reset();
    events_reset();
}

// The pump's poll feeds the interactive stretch: first a pointer move, then
// ENTER whenever the ring is empty; the break flag ends a run that hangs.
int g_feed_step = 0;
int g_feed_polls = 0;
void feed_move_then_enter() {
    if (++g_feed_polls > 5000) {
        BRK_SET(1);
        return;
    }
    EventRing& ring = event_ring();
    MouseState& mouse = mouse_state();
    if (!ring.empty() || mouse.moved) return;
    if (g_feed_step++ == 0) {
        mouse = MouseState{true, 0, 11, 32};  // width 11, centre 64 - 32
        return;
    }
    ring.entries[static_cast<std::size_t>(ring.write)] = {kEventButtonUp, kButtonLeft, 0, 0};
    ring.write = (ring.write + 1) % kEventRingSize;
}

TEST_F(ColourTableTest, MovingThePointerMovesTheStretch) {
    events_reset();
    brk_reset();
    g_feed_step = 0;
    g_feed_polls = 0;
    const SocketPoll before = ev_set_socket_poll(feed_move_then_enter);
    const Table t = ramp();
    Table p{};
    std::int32_t a = 20, b = 40;
    IMG_ADJUST_CONTRAST(a, b, t, 64, 1, p);
    ev_set_socket_poll(before);
    EXPECT_LT(g_feed_polls, 5000) << "ended by ENTER, not by the break flag";
    EXPECT_EQ(a, 32 - 5);
    EXPECT_EQ(b, 32 + 5);
    Table expected{};
    IMG_STRETCH_PALETTE(t, 64, 27, 37, expected);
    EXPECT_EQ(p, expected);
    brk_reset();
    events_reset();
}

TEST_F(ColourTableTest, ColourBarLabels) {
    struct Case {
        std::int32_t upper, divisor;
        std::int64_t value;
        std::string label;
    };
    const Case cases[] = {
        {100000, 1, 95238, "95238"},    {100000, 1, 100000, "*****"}, {100000, 1, -9999, "-9999"},
        {100000, 1, -10000, "*****"},   {250000, 100, 238095, "2380*"}, {1000000, 100, 0, "0*"},
        {1000001, 1000, 1000001, "1000*"}, {100000000, 10000, 5, "0*"},  {100000001, 100000, 99999999999, "******"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour_bar_divisor(c.upper), c.divisor) << c.upper;
        EXPECT_EQ(colour_bar_label(c.value, c.divisor), c.label) << c.value;
    }
}

// Every label of the colour bar reads on the colours behind it, for every
// colour table shipped and the default ramp.
TEST_F(ColourTableTest, ColourBarLabelsReadOnEveryTable) {
    const auto luminance = [](int r, int g, int b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    for (const char* name : {"", "bb", "grey", "greyinv", "lightness"}) {
        SCOPED_TRACE(*name ? name : "default ramp");
        Table t{};
        if (*name == '\0') {
            IMG_DEFAULT_LUT(t);
        } else {
            StatusCode status = 0;
            IMG_READ_LUT(std::string(app_data_directory()) + name + ".lut", "*.lut", t, status);
            ASSERT_EQ(status, 0);
        }
        for (const ColourBarLabel& l : colour_bar_labels(0, 1000, 64, 0)) {
            const std::int32_t c = colour_bar_label_colour(t, l.level, 64);
            const Rgb ink = display_device().colours[static_cast<std::size_t>(c)];
            const double ink_l = luminance(ink.r, ink.g, ink.b);
            for (int k = l.level; k <= l.level + 2; ++k) {
                const auto e = entry(t, k);
                EXPECT_GE(std::abs(ink_l - luminance(e[0], e[1], e[2])), 60.0)
                    << "label at level " << l.level << " over level " << k;
            }
        }
    }
}

// The bar's colours follow the palette, its labels do not: a contrast
// stretch after the bar was drawn (the contrast the screen had, put back
// after a colour table is chosen; a typed or dragged contrast) must leave
// every label readable on the colours it then stands on.
TEST_F(ColourTableTest, ColourBarLabelsStayReadableWhenTheContrastChanges) {
    const auto luminance = [](std::uint32_t rgb) {
        return 0.2126 * ((rgb >> 16) & 255) + 0.7152 * ((rgb >> 8) & 255) + 0.0722 * (rgb & 255);
    };
    const struct {
        const char* table;
        std::int32_t lower, upper;  // the stretch, in levels
    } cases[] = {
        {"grey", 0, 9}, {"bb", 0, 9}, {"greyinv", 0, 9}, {"grey", 54, 63}, {"lightness", 30, 40},
        {"", 0, 9},  // the default ramp
    };
    v_install_glyph_provider(std::make_shared<testing_support::BarGlyphs>());
    const std::int32_t bar = V_OPEN(0, 0, 40, 400, 0, "", {}, 0);
    ASSERT_GT(bar, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(*c.table ? c.table : "default ramp") + " stretched " +
                     std::to_string(c.lower) + ".." + std::to_string(c.upper));
        StatusCode status = 0;
        if (*c.table == '\0')
            IMG_DEFAULT_LUT(ColourLut);
        else
            IMG_READ_LUT(std::string(app_data_directory()) + c.table + ".lut", "*.lut", ColourLut, status);
        ASSERT_EQ(status, 0);
        DisplayPalette = ColourLut;
        V_LOAD_COLORS(DisplayPalette, 0, ncolors);
        IMG_DRAW_COLOR_BAR_LOG(bar, 0, 1000, status, 0);
        ASSERT_EQ(status, 0);
        IMG_STRETCH_PALETTE(ColourLut, ncolors, c.lower, c.upper, DisplayPalette);
        V_LOAD_COLORS(DisplayPalette, 0, ncolors);

        // Each label is a run of rows holding pixels other than the bar's
        // own at its left edge; it reads when enough of them stand out from
        // the bar's colour there, as the window shows both.
        const FramebufferView fb = v_framebuffer();
        const std::span<const std::uint32_t, 256> shown = v_shown_palette();
        int labels = 0;
        int standing_out = 0;
        bool in_label = false;
        for (std::int32_t y = 0; y < fb.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(fb.stride);
            const std::uint8_t edge = fb.pixels[row];
            bool text = false;
            for (std::int32_t x = 1; x < 40; ++x) {
                const std::uint8_t p = fb.pixels[row + static_cast<std::size_t>(x)];
                if (p == edge) continue;
                text = true;
                if (std::abs(luminance(shown[p]) - luminance(shown[edge])) >= 60.0) ++standing_out;
            }
            if (text && !in_label) {
                ++labels;
                standing_out = 0;
                // Counted below when the run ends.
            }
            if (!text && in_label) {
                EXPECT_GE(standing_out, 10) << "label " << labels << " ending at row " << y;
            }
            in_label = text;
        }
        EXPECT_EQ(labels, 13);
    }
}

TEST_F(ColourTableTest, ColourBarLevelValues) {
    struct Case {
        std::int32_t lower, upper, j, log;
        std::int64_t value;
    };
    const Case cases[] = {
        {0, 1000, 0, 0, 0},        {0, 1000, 60, 0, 952},      {100, 163, 5, 0, 105},
        {-500, 500, 30, 0, -24},   {INT32_MIN, INT32_MAX, 63, 0, INT32_MAX},
        {0, 1000, 0, 1, 1},        {0, 1000, 60, 1, 720},      {10, 10000, 63, 1, 10000},
        {10, 15, 60, 1, 10},       // ratio 1: every label the lower count
    };
    for (const Case& c : cases)
        EXPECT_EQ(colour_bar_value(c.lower, c.upper, c.j, 64, c.log), c.value)
            << c.lower << ".." << c.upper << " level " << c.j << " log " << c.log;
}

TEST_F(ColourTableTest, EachColourBarLabelIsWrittenOnce) {
    const auto texts = [](std::int32_t lower, std::int32_t upper, std::int32_t log) {
        std::vector<std::string> out;
        for (const ColourBarLabel& l : colour_bar_labels(lower, upper, 64, log))
            out.push_back(std::to_string(l.level) + ":" + l.text);
        return out;
    };
    // Counts 0 to 7: levels 5 and 10 both round to 1, 15 and 20 to 2, ...;
    // the top label says the upper count over the three top levels.
    EXPECT_EQ(texts(0, 7, 0), (std::vector<std::string>{"0:0", "5:1", "15:2", "25:3", "35:4",
                                                        "45:5", "50:6", "61:7"}));
    // A wide range keeps thirteen labels, the last the upper limit.
    EXPECT_EQ(texts(0, 1000, 0).size(), 13U);
    EXPECT_EQ(texts(0, 1000, 0).back(), "61:1000");
    EXPECT_EQ(texts(0, 30, 0).back(), "61:30");
    // A ratio of 1 on the log scale labels the lower count once.
    EXPECT_EQ(texts(10, 15, 1), (std::vector<std::string>{"0:10"}));
}

TEST_F(ColourTableTest, TheColourBarNeedsAnOpenViewportAndStoresTheLimitsOfTheSlot) {
    display_state().current_slot = 2;
    StatusCode status = 0;
    IMG_DRAW_COLOR_BAR(9, 10, 500, status);
    EXPECT_EQ(status, kViewportNotOpen);
    EXPECT_EQ(display_state().lower[1], 9999);

    const std::int32_t bar = V_OPEN(0, 0, 40, 400, 0, "", {}, 0);
    ASSERT_GT(bar, 1);
    IMG_DRAW_COLOR_BAR_LOG(bar, 0, 1000, status, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(display_state().lower[1], 0);
    EXPECT_EQ(display_state().upper[1], 1000);
    EXPECT_EQ(display_service_calls().calls.back(), "IMG_DRAW_COLOR_BAR(9,10,500) slot 2");
    // Bands of the levels, bottom to top, in the image colours.
    std::int32_t tw = 0, t = 0, td = 0;
    V_TEXT_EXTENT("-65535", tw, t, td);
    const int band = (400 - 3 * t) / 64;
    EXPECT_EQ(v_colour_index(display_device().surface.at(0, 400 - t - 1)), 0);
    EXPECT_EQ(v_colour_index(display_device().surface.at(0, 400 - t - 64 * band)), 63);
}

TEST_F(ColourTableTest, ReadingAColourTableFile) {
    std::filesystem::create_directories(dir);
    const std::string short_file = (dir / "short.lut").string();
    {
        std::ofstream f(short_file);
        f << "title one\ntitle two\n";
        for (int k = 0; k < 100; ++k) f << k << "," << k + 1 << " " << 255 - k << "\n";
    }
    Table t{};
    StatusCode status = 0;
    IMG_READ_LUT(short_file, "*.lut", t, status);
    EXPECT_EQ(status, 599);
    EXPECT_EQ(err_status_words(status), "ends after line 102: 100 of the 256 colour lines");
    EXPECT_EQ(entry(t, 5), (std::array<int, 3>{5, 6, 250}));
    EXPECT_EQ(entry(t, 99), (std::array<int, 3>{99, 100, 156}));
    EXPECT_EQ(entry(t, 255), (std::array<int, 3>{99, 100, 156}));
    EXPECT_EQ(display_device().colours[5], (Rgb{5, 6, 250}));

    // A bad record repeats the values before it; the reading goes on, and
    // the read fails with the bad record's status and line, not the last
    // record's success.
    const std::string bad_file = (dir / "bad.lut").string();
    {
        std::ofstream f(bad_file);
        f << "title one\ntitle two\n";
        for (int k = 0; k < 256; ++k) f << (k == 50 ? std::string("x y z") : std::to_string(k) + " 1 2") << "\n";
    }
    IMG_READ_LUT(bad_file, "*.lut", t, status);
    EXPECT_EQ(status, ERR_IOSTAT(kIoInputConversion));
    EXPECT_EQ(err_status_words(status), "line 53: \"x\" is not a number");
    EXPECT_EQ(entry(t, 50), (std::array<int, 3>{49, 1, 2}));
    EXPECT_EQ(entry(t, 51), (std::array<int, 3>{51, 1, 2}));
    EXPECT_EQ(entry(t, 255), (std::array<int, 3>{255, 1, 2}));

    IMG_READ_LUT((dir / "missing.lut").string(), "*.lut", t, status);
    EXPECT_EQ(status, 2029);
    std::filesystem::remove_all(dir);

    // The shipped default table is the built-in one.
    Table shipped{};
    IMG_READ_LUT(std::string(app_data_directory()) + "bb.lut", "*.lut", shipped, status);
    EXPECT_EQ(status, 0);
    Table builtin{};
    IMG_DEFAULT_LUT(builtin);
    EXPECT_TRUE(std::equal(builtin.begin(), builtin.begin() + 768, shipped.begin()));
    // Every shipped table is complete: 256 records after the two titles.
    for (const char* name : {"grey.lut", "greyinv.lut", "lightness.lut"}) {
        IMG_READ_LUT(std::string(app_data_directory()) + name, "*.lut", shipped, status);
        EXPECT_EQ(status, 0) << name;
    }

    // Without the image viewport nothing is read.
    viewport_reset();
    vlib_reset();
    Table untouched{};
    IMG_READ_LUT(std::string(app_data_directory()) + "bb.lut", "*.lut", untouched, status);
    EXPECT_EQ(status, kViewportNotOpen);
    EXPECT_EQ(untouched, Table{});
}

// A line that holds no colour is refused with its line and what is wrong
// with it: a value no colour holds, fewer or more values than three, a
// blank line, a word.  The record keeps the values before it (never a
// value's low byte, nor a part of the next line), and the read fails.
TEST_F(ColourTableTest, EachLineThatHoldsNoColourIsRefusedWithItsLine) {
    const struct {
        const char* record;  // line 3 + k of a table of records "k k k"
        int at;
        const char* words;
    } cases[] = {
        {"999 0 0", 0, "line 3: 999 is no colour value (0 to 255)"},
        {"10 -5 10", 10, "line 13: -5 is no colour value (0 to 255)"},
        {"1,2,256", 255, "line 258: 256 is no colour value (0 to 255)"},
        {"1 2", 9, "line 12: 2 values, 3 expected"},
        {"", 9, "line 12: no values, 3 expected"},
        {"   \t ", 100, "line 103: no values, 3 expected"},
        {"1 2 3 4", 9, "line 12: 4 values, 3 expected"},
        {"7", 255, "line 258: 1 value, 3 expected"},
        {"1 2 x", 9, "line 12: \"x\" is not a number"},
        {"1.5 2 3", 9, "line 12: \"1.5\" is not a whole number"},
        {"1 2e0x 3", 9, "line 12: \"2e0x\" is not a number"},
    };
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string file = (dir / "range.lut").string();
        {
            std::ofstream f(file);
            f << "title one\ntitle two\n";
            for (int k = 0; k < 256; ++k) f << (k == c.at ? std::string(c.record) : std::to_string(k) + " 7 7") << "\n";
        }
        Table t{};
        StatusCode status = 0;
        IMG_READ_LUT(file, "*.lut", t, status);
        EXPECT_EQ(status, ERR_IOSTAT(kIoInputConversion));
        EXPECT_EQ(err_status_words(status), c.words);
        const int before = c.at == 0 ? 0 : c.at - 1;
        EXPECT_EQ(entry(t, c.at), (c.at == 0 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{before, 7, 7}));
        if (c.at < 255) {
            EXPECT_EQ(entry(t, c.at + 1), (std::array<int, 3>{c.at + 1, 7, 7}));
        }
    }
    std::filesystem::remove_all(dir);
}

// A file that is no table as a whole says so: an empty one is empty (not a
// file that ends in its titles), and a line after the 256 colours is
// refused with its line rather than dropped without a word.  Blank lines
// at the end are no further line.
TEST_F(ColourTableTest, AFileShorterOrLongerThanATableSaysWhat) {
    const struct {
        int titles;
        int colours;
        const char* tail;
        StatusCode status;
        const char* words;
    } cases[] = {
        {0, 0, "", 599, "is empty"},
        {1, 0, "", 599, "ends after line 1, in its titles"},
        {2, 256, "1 2 3\n", ERR_IOSTAT(kIoInputConversion), "line 259: more than the 256 colour lines a table holds"},
        {2, 256, "\n  \n9\n", ERR_IOSTAT(kIoInputConversion), "line 261: more than the 256 colour lines a table holds"},
        {2, 256, "\n \n", 0, ""},
        {2, 256, "", 0, ""},
    };
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.titles) + " " + std::to_string(c.colours) + " " + c.tail);
        const std::string file = (dir / "whole.lut").string();
        {
            std::ofstream f(file);
            for (int k = 0; k < c.titles; ++k) f << "title\n";
            for (int k = 0; k < c.colours; ++k) f << k << " 7 7\n";
            f << c.tail;
        }
        Table t{};
        StatusCode status = 0;
        IMG_READ_LUT(file, "*.lut", t, status);
        EXPECT_EQ(status, c.status);
        if (c.status != 0) EXPECT_EQ(err_status_words(status), c.words);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ColourTableTest, SysdataDefaultsToTheDataDirectory) {
    testing::EnvGuard env;
    // No default database, frames or calibration directory looked for or made.
    env.set("DRAV_PROJECT", "projects.txt");
    env.set("DRAV_FRAMES", "frames/");
    env.set("DRAV_CALIB", "calib/");
    unsetenv("SYSDATA");
    unsetenv("DRAV_SYSDATA");
    unsetenv("DRAV$SYSDATA");
    unsetenv("TEKO$SYSDATA");
    unsetenv("TEKO_SYSDATA");
    app_default_logical_names();
    Table t{};
    StatusCode status = -1;
    IMG_READ_LUT("bb.lut", "SYSDATA:*.lut", t, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(entry(t, 32), (std::array<int, 3>{255, 100, 0}));
    unsetenv("SYSDATA");
    unsetenv("DRAV_SYSDATA");
}

}  // namespace
}  // namespace drav
