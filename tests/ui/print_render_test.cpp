// Print rendering: a synthetic screen through every output format, read back
// with outside readers (ImageMagick for TIFF and BMP, Ghostscript for EPS)
// and with the PCL decoder of the tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "os/clock.h"
#include "shell/cmd_support.h"
#include "support/blkio.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/eps_bmp.h"
#include "ui/events.h"
#include "ui/outside_tools.h"
#include "ui/pcl_decoder.h"
#include "ui/pcl_tiff.h"
#include "ui/print_native.h"
#include "ui/print_render.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/vlib_fixture.h"

namespace drav {
namespace {

using testing::EnvGuard;
using testing::PclItem;
using testing::Pnm;
using testing::TempDir;

struct Colour {
    int r, g, b;
    int sum() const { return r + g + b; }
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Colour& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// ---- The synthetic screen -------------------------------------------------------------

// Blocks of 10 x 10 pixels: image levels, an overlay column and a band of
// the window colours 176-180.
int index_at(int x, int y) {
    if (y / 10 == 2) return 176 + (x / 10) % 5;
    if (x / 10 == 3) return 64 + ((y / 10) * 5) % 111;
    return ((x / 10) * 7 + (y / 10) * 3) % 64;
}

// The colour of an index as the screen shows it.
Colour screen_colour(int i) {
    switch (i) {
        case 176: return {255, 255, 255};
        case 177: return {0, 0, 0};
        case 178: return {192, 192, 192};
        case 179: return {128, 0, 0};
        case 180: return {0, 0, 128};
        default: break;
    }
    if (i < 64) return {4 * i, 255 - 4 * i, (37 * i) % 256};
    return {i, 0, 255 - i};
}

// The 16 colours of the outputs: entry k is the colour of index 63k/15.
Colour colour16(int k) { return screen_colour(std::min(63, 63 * k / 15)); }

// What each kind of output makes of a screen index (palette display): the
// grey and PCL outputs send the window foreground to 255 and the background
// to 0; the colour outputs the foreground and border black and the
// background white.
int grey_value(int i) { return i == 180 ? 255 : i == 178 ? 0 : i; }
int index256(int i) {
    if (i == 180 || i == 179) return 177;
    if (i == 178) return 176;
    return i;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"TEKO$BIGFONT", "TEKO_BIGFONT", "TEKO$NOSTORE", "TEKO_NOSTORE",
                              "TEKO$DATE", "TEKO_DATE", "LPT1", "COM1"})
            env.unset(n);
        reset_all();
        // The screen is compared after the render: keep the status line off it.
        cmd_services().status_line = [](TextIn) {};
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<testing_support::BarGlyphs>());
        for (int i = 0; i < 176; ++i) {
            const Colour c = screen_colour(i);
            DisplayPalette[3 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.r);
            DisplayPalette[3 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(c.g);
            DisplayPalette[3 * static_cast<std::size_t>(i) + 2] = static_cast<std::uint8_t>(c.b);
        }
        for (int i = 176; i <= 180; ++i) {
            const Colour c = screen_colour(i);
            display_device().colours[static_cast<std::size_t>(i)] = {
                static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                static_cast<std::uint8_t>(c.b)};
        }
    }
    void TearDown() override {
        reset_all();
        cmd_services_reset();
    }

    static void reset_all() {
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        display_state_reset();
        pcl_tiff_reset();
        eps_bmp_reset();
        brk_reset();
        ev_set_socket_poll(nullptr);
        blk_reset();
        time_text_state_reset();
        g_pumps_to_break = -1;
    }

    // The main window with a w x h client area as screen area 0, painted
    // with the synthetic screen.
    void open_screen(int w, int h) {
        ASSERT_GT(V_OPEN(0, 0, w, h, 0, " ", {}, 0), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                display_device().surface.row(y)[x] = v_pixel_value(index_at(x, y));
        W = w;
        H = h;
    }

    std::string path(const std::string& name) const { return dir / name; }
    testing::ToolRun tool(const std::string& program, const std::vector<std::string>& args) {
        return testing::run_tool(program, args, dir.path());
    }
    Pnm pixels_of(const std::string& name) {
        if (name.ends_with(".tif")) return testing::read_tiff_with_libtiff(path(name), dir.path());
        return testing::read_with_imagemagick(path(name), dir.path());
    }
    // Ghostscript's picture of an EPS file inside its bounding box.
    Pnm render_eps(const std::string& name, const char* device, int resolution) {
        const testing::ToolRun gs =
            tool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                        "-r" + std::to_string(resolution), std::string("-sDEVICE=") + device,
                        "-sOutputFile=" + path("eps.pnm"), path(name)});
        EXPECT_EQ(gs.exit_code, 0) << gs.err << gs.out;
        EXPECT_EQ(gs.err, "");
        Pnm image;
        EXPECT_TRUE(testing::read_pnm(dir.read("eps.pnm"), image));
        return image;
    }
    std::vector<PclItem> decode(const std::string& name) {
        std::vector<PclItem> items;
        EXPECT_TRUE(testing::decode_pcl(dir.read(name), items));
        return items;
    }

    // Set the break flag at the n-th pump of the window messages (each break
    // check pumps once).
    static void break_after_pumps(int n) {
        g_pumps_to_break = n;
        ev_set_socket_poll([] {
            if (g_pumps_to_break > 0 && --g_pumps_to_break == 0) BRK_SET(1);
        });
    }
    static inline int g_pumps_to_break = -1;

    TempDir dir;
    EnvGuard env;
    VirtualClock clock{epoch_us_from_utc(CivilTime{2004, 3, 7, 9, 5, 0, 0})};
    ScopedClock scoped_clock{clock};
    int W = 0;
    int H = 0;
};

// ---- TIFF and BMP: the screen's orientation -----------------------------------------------

// A 1-bit TIFF of a 790-pixel-wide screen has rows of 792 pixels; the two
// pad pixels print white; black where the index reaches the threshold.
TEST_F(RenderTest, TiffGreyBlackAndWhite) {
    open_screen(790, 37);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("bw.tif"), 1, threshold, 0), 0);
    EXPECT_EQ(threshold, 16);
    const testing::ToolRun info = tool("tiffinfo", {path("bw.tif")});
    EXPECT_EQ(info.err, "");
    EXPECT_NE(info.out.find("Image Width: 792 Image Length: 37"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Bits/Sample: 1"), std::string::npos);
    const Pnm p = pixels_of("bw.tif");
    ASSERT_EQ(p.width, 792);
    ASSERT_EQ(p.height, 37);
    int wrong = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 792; ++x) {
            const bool black = x < 790 && grey_value(index_at(x, y)) >= 16;
            if (p.at(x, y)[0] != (black ? 0 : 255) && ++wrong < 5) ADD_FAILURE() << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTest, TiffGreyLevels) {
    open_screen(790, 37);
    std::int32_t threshold = 40;
    EXPECT_EQ(PRINT_RENDER(0, path("g4.tif"), 1, threshold, 1), 0);
    const Pnm p = pixels_of("g4.tif");
    ASSERT_EQ(p.width, 790);
    ASSERT_EQ(p.height, 37);
    int wrong = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 790; ++x) {
            const int level = std::min(15, 15 * grey_value(index_at(x, y)) / 40);
            if (p.at(x, y)[0] != 255 - 17 * level && ++wrong < 5) ADD_FAILURE() << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

// A plot screen as the plots draw it: the plot area in index 0 with its
// frame and a curve in index 1, and the information panel in the window
// colours (background 178, text 180).
int plot_index_at(int x, int y) {
    if (x >= 600) return (y % 12 < 2 && x % 7 < 4) ? 180 : 178;
    if (x == 20 || x == 580 || y == 5 || y == 31) return 1;
    const int curve = 18 - static_cast<int>(12 * std::sin(x / 40.0));
    return std::abs(y - curve) <= 1 ? 1 : 0;
}

struct ColourCase {
    const char* label;
    bool plot;            // the plot screen, else the frame screen
    std::int32_t format;  // 5 TIFF, 6 BMP
    std::int32_t greyscale;
    const char* file;
};

class RenderColourTest : public RenderTest, public ::testing::WithParamInterface<ColourCase> {
protected:
    // The framebuffer's pixel at x, y as an application colour index.
    int screen_index(int x, int y) {
        return v_colour_index(display_device().surface.row(y)[x]);
    }
};

// BMP and TIFF of a plot screen and of a frame screen, whatever the
// greyscale flag, read by their reader as the framebuffer shows them: each
// pixel the colour of its framebuffer index, the window colours printed as
// black and white.  TIFF is top row first, BMP bottom row first.
TEST_P(RenderColourTest, PixelsAsInTheFramebuffer) {
    const ColourCase& c = GetParam();
    open_screen(789, 37);
    if (c.plot)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                display_device().surface.row(y)[x] = v_pixel_value(plot_index_at(x, y));
    std::int32_t threshold = 20;
    EXPECT_EQ(PRINT_RENDER(0, path(c.file), c.format, threshold, c.greyscale), 0);
    EXPECT_EQ(threshold, 20);
    const Pnm p = pixels_of(c.file);
    ASSERT_EQ(p.width, W);
    ASSERT_EQ(p.height, H);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Colour want = screen_colour(index256(screen_index(x, y)));
            const std::uint8_t* got = p.at(x, y);
            if (Colour{got[0], got[1], got[2]} != want && ++wrong < 5)
                ADD_FAILURE() << x << "," << y << " got " << Colour{got[0], got[1], got[2]}
                              << " want " << want;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RenderColourTest,
    ::testing::Values(ColourCase{"frame_tiff", false, 5, 1, "f.tif"},
                      ColourCase{"frame_tiff_flag0", false, 5, 0, "f0.tif"},
                      ColourCase{"frame_bmp", false, 6, 1, "f.bmp"},
                      ColourCase{"frame_bmp_flag0", false, 6, 0, "f0.bmp"},
                      ColourCase{"plot_tiff", true, 5, 1, "p.tif"},
                      ColourCase{"plot_tiff_flag0", true, 5, 0, "p0.tif"},
                      ColourCase{"plot_bmp", true, 6, 1, "p.bmp"},
                      ColourCase{"plot_bmp_flag0", true, 6, 0, "p0.bmp"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- EPS: rotated --------------------------------------------------------------------------

struct EpsCase {
    const char* label;
    std::int32_t format;
    std::int32_t greyscale;
};

class RenderEpsTest : public RenderTest, public ::testing::WithParamInterface<EpsCase> {};

// The screen turned a quarter turn counter-clockwise: the rightmost column
// at the top of the page, the screen's top row at the left.  The area's
// height 555 is rounded up to 560 samples; the 5 below it print white.
TEST_P(RenderEpsTest, ScreenTurnedAQuarter) {
    const EpsCase& c = GetParam();
    open_screen(792, 555);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("p.eps"), c.format, threshold, c.greyscale), 0);
    const std::string eps = dir.read("p.eps");
    EXPECT_NE(eps.find("%%BoundingBox: 86 93 489 663\r\n"), std::string::npos);
    const Pnm p = render_eps("p.eps", c.format == 2 ? "pgmraw" : "ppmraw", 300);
    ASSERT_NEAR(p.width, 403 * 300 / 72, 1);
    ASSERT_NEAR(p.height, 570 * 300 / 72, 1);
    auto page = [&](int x, int y) {  // screen pixel -> rendered pixel
        const int px = static_cast<int>((y + 0.5) * p.width / 560);
        const int py = static_cast<int>((791 - x + 0.5) * p.height / 792);
        return p.at(px, py);
    };
    int wrong = 0;
    auto check = [&](bool ok, int x, int y) {
        if (!ok && ++wrong < 5) ADD_FAILURE() << c.label << " at " << x << "," << y;
    };
    for (int by = 0; by < 56; ++by)
        for (int bx = 0; bx < 79; ++bx) {
            const int x = bx * 10 + 5;
            const int y = std::min(by * 10 + 5, 557);
            const int i = y < 555 ? index_at(x, y) : -1;
            const std::uint8_t* got = page(x, y);
            if (c.format == 2 && c.greyscale == 0) {
                check(got[0] == (i >= 0 && grey_value(i) >= 16 ? 0 : 255), x, y);
            } else if (c.format == 2) {
                const int level = i < 0 ? 0 : std::min(15, 15 * grey_value(i) / 16);
                check(got[0] == 255 - 17 * level, x, y);
            } else {
                const Colour want = screen_colour(i < 0 ? 0 : index256(i));
                check(Colour{got[0], got[1], got[2]} == want, x, y);
            }
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderEpsTest,
                         ::testing::Values(EpsCase{"grey1", 2, 0}, EpsCase{"grey4", 2, 1},
                                           EpsCase{"colour_flag0", 4, 0},
                                           EpsCase{"colour", 4, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RenderTest, EpsColourForcesThreshold63) {
    open_screen(40, 16);
    for (std::int32_t greyscale : {0, 1}) {
        std::int32_t threshold = 5;
        EXPECT_EQ(PRINT_RENDER(0, path("t.eps"), 4, threshold, greyscale), 0);
        EXPECT_EQ(threshold, 63);
    }
}

// ---- PCL: rotated, by columns ---------------------------------------------------------------

std::vector<PclItem> only(const std::vector<PclItem>& items, const std::string& command) {
    std::vector<PclItem> out;
    for (const auto& it : items)
        if (it.command == command) out.push_back(it);
    return out;
}

bool bit(const PclItem& row, int pixel, int bits_per_pixel = 1, int shift = 0) {
    const std::size_t byte = static_cast<std::size_t>(pixel * bits_per_pixel / 8);
    if (byte >= row.data.size()) return false;  // dropped trailing zeros
    const int pos = 7 - (pixel * bits_per_pixel) % 8 - shift;
    return ((row.data[byte] >> pos) & 1) != 0;
}

// The columns run from the right edge of the colour-scale strip (806 in
// the standard font) down to 0; columns past the area's right edge are
// blank; the last H mod 8 pixels of every column are dropped.
TEST_F(RenderTest, PclBlackAndWhiteColumns) {
    open_screen(790, 37);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("bw.pcl"), 0, threshold, 0), 0);
    const auto items = decode("bw.pcl");
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[2].command, "*tR");
    EXPECT_EQ(items[2].value, "073");  // floor(789 / 10.75)
    const auto rows = only(items, "*bW");
    ASSERT_EQ(rows.size(), 807u);
    int wrong = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int x = 806 - static_cast<int>(k);
        EXPECT_LE(rows[k].data.size(), 4u);
        for (int y = 0; y < 32; ++y) {
            const bool black = x < 790 && grey_value(index_at(x, y)) >= 16;
            if (bit(rows[k], y) != black && ++wrong < 5) ADD_FAILURE() << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(items[items.size() - 2].command, "*rB");
    EXPECT_EQ(items.back().command, "\f");
}

TEST_F(RenderTest, PclGreyCells) {
    open_screen(790, 37);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("g.pcl"), 0, threshold, 1), 0);
    const auto items = decode("g.pcl");
    EXPECT_EQ(items[2].value, "146");  // floor((2 * 790 - 2) / 10.75)
    const auto rows = only(items, "*bW");
    ASSERT_EQ(rows.size(), 2u * 807);
    // Level -> the two bits of the upper and of the lower row.
    const int upper[5] = {0, 1, 2, 2, 3};
    const int lower[5] = {0, 0, 1, 3, 3};
    int wrong = 0;
    for (int x = 0; x < 790; x += 7) {
        const std::size_t k = static_cast<std::size_t>(806 - x);
        for (int y = 0; y < 36; ++y) {
            const int level = std::min(4, 4 * grey_value(index_at(x, y)) / 16);
            const int a = bit(rows[2 * k], y, 2, 0) * 2 + bit(rows[2 * k], y, 2, 1);
            const int b = bit(rows[2 * k + 1], y, 2, 0) * 2 + bit(rows[2 * k + 1], y, 2, 1);
            if ((a != upper[level] || b != lower[level]) && ++wrong < 5)
                ADD_FAILURE() << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTest, PclColourPlanes) {
    open_screen(790, 37);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("c.pcl"), 3, threshold, 1), 0);
    EXPECT_EQ(threshold, 63);
    const auto items = decode("c.pcl");
    EXPECT_EQ(items[2].value, "073");
    const auto planes = only(items, "*rU");
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0].value, "4");
    const auto palette = only(items, "*vI");
    ASSERT_EQ(palette.size(), 16u);
    const auto reds = only(items, "*vA");
    ASSERT_EQ(reds.size(), 16u);
    for (int k = 0; k < 16; ++k) {
        char want[16];
        std::snprintf(want, sizeof want, "%3d", colour16(k).r * 100 / 256);
        EXPECT_EQ(reds[static_cast<std::size_t>(k)].value, want) << k;
        std::snprintf(want, sizeof want, "%2d", k);
        EXPECT_EQ(palette[static_cast<std::size_t>(k)].value, want) << k;
    }
    const auto width = only(items, "*rS");
    ASSERT_EQ(width.size(), 1u);
    EXPECT_EQ(width[0].value, "  40");  // 37 rounded up to 8
    const auto v = only(items, "*bV");
    const auto w = only(items, "*bW");
    ASSERT_EQ(v.size(), 3u * 807);
    ASSERT_EQ(w.size(), 807u);
    int wrong = 0;
    for (int x = 0; x < 790; x += 3) {
        const std::size_t k = static_cast<std::size_t>(806 - x);
        for (int y = 0; y < 40; ++y) {
            // Entry 0 is the darker: the foreground is 0 in every plane,
            // the background 1; other indices their 16-level value.
            int value = 0;
            if (y < 37) {
                const int i = index_at(x, y);
                value = i == 180 ? 0 : i == 178 ? 15 : std::min(15, 15 * i / 63);
            }
            int got = 0;
            for (int p = 0; p < 3; ++p) got |= bit(v[3 * k + static_cast<std::size_t>(p)], y) << p;
            got |= bit(w[k], y) << 3;
            if (got != value && ++wrong < 5) ADD_FAILURE() << x << "," << y << " " << got;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTest, PclBlackAndWhiteFormat3UsesTheRoundedHeight) {
    open_screen(790, 37);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("bw3.pcl"), 3, threshold, 0), 0);
    EXPECT_EQ(threshold, 16);
    const auto items = decode("bw3.pcl");
    EXPECT_TRUE(only(items, "*vI").empty());
    const auto rows = only(items, "*bW");
    ASSERT_EQ(rows.size(), 807u);
    for (int x = 0; x < 790; x += 5) {
        const PclItem& row = rows[static_cast<std::size_t>(806 - x)];
        EXPECT_LE(row.data.size(), 5u);
        for (int y = 0; y < 40; ++y)
            EXPECT_EQ(bit(row, y), y < 37 && grey_value(index_at(x, y)) >= 16) << x << "," << y;
    }
}

// ---- Port command, no output, wrong formats, the drawing state -----------------------------

TEST_F(RenderTest, FormatsWithoutPicture) {
    open_screen(40, 16);
    testing::CwdGuard cwd(dir.path());
    env.set("LPT1", path("lp0"));
    dir.write("lp0", "");
    struct Case {
        std::int32_t format;
        const char* name;
        StatusCode status;
        std::int64_t waited_ms;
    } cases[] = {
        {7, "LPT1", 0, 5000},       {7, "screen.prn", 1, 5000}, {8, "screen.prn", kPrintFormatNoOutput, 0},
        {9, "screen.prn", kPrintFormatNoOutput, 0},    {10, "screen.prn", 87, 0},  {-1, "screen.prn", 87, 0},
    };
    for (const Case& c : cases) {
        const std::int64_t before = clock.slept_ms();
        std::int32_t threshold = 16;
        EXPECT_EQ(PRINT_RENDER(0, c.name, c.format, threshold, 0), c.status) << c.format;
        EXPECT_EQ(clock.slept_ms() - before, c.waited_ms) << c.format;
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"lp0"});
    EXPECT_EQ(dir.read("lp0"), std::string("\x1b" "A\x1b" "R\x1b" "N\x01\x1b" "M\x1b" "P"));
}

TEST_F(RenderTest, OpenFailureIsTheResult) {
    open_screen(40, 16);
    std::int32_t threshold = 16;
    // Every format gives the open's own Windows error (3, path not found).
    EXPECT_EQ(PRINT_RENDER(0, path("no/dir/x.tif"), 1, threshold, 0), 3);
    EXPECT_EQ(PRINT_RENDER(0, path("no/dir/x.bmp"), 6, threshold, 0), 3);
    EXPECT_EQ(PRINT_RENDER(0, path("no/dir/x.pcl"), 0, threshold, 0), 3);
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(RenderTest, DrawingStateIsKept) {
    open_screen(40, 16);
    ASSERT_GT(V_OPEN(4, 4, 10, 8, 0, " ", {}, 0), 0);
    const std::int32_t viewport = V_GET_VIEWPORT();
    V_SET_DRAW_MODE(1);
    V_SET_COLOR(9);
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path("k.tif"), 1, threshold, 0), 0);
    EXPECT_EQ(V_GET_VIEWPORT(), viewport);
    EXPECT_EQ(drawing_state().mode, 1);
    EXPECT_EQ(V_GET_COLOR(), 9);
    EXPECT_EQ(viewport_table().depth, 0);
    // The whole area was printed, not the viewport that was current.
    const Pnm p = pixels_of("k.tif");
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.height, 16);
}

// ---- A break ------------------------------------------------------------------------------------

struct BreakCase {
    const char* label;
    std::int32_t format;
    std::int32_t greyscale;
    const char* file;
};

class RenderBreakTest : public RenderTest, public ::testing::WithParamInterface<BreakCase> {};

// A break after the fifth row ends the print with 1029 and leaves a properly
// ended, shorter file.
TEST_P(RenderBreakTest, LeavesAValidShorterFile) {
    const BreakCase& c = GetParam();
    open_screen(792, 37);
    break_after_pumps(5);  // one pump a row: the break check
    std::int32_t threshold = 16;
    EXPECT_EQ(PRINT_RENDER(0, path(c.file), c.format, threshold, c.greyscale), 1029);
    EXPECT_EQ(break_flag().value.load(), 1);  // left for the command loop
    if (c.format == 1 || c.format == 6) {
        const Pnm p = pixels_of(c.file);
        ASSERT_EQ(p.width, 792);
        ASSERT_EQ(p.height, 5);
        // TIFF has the top 5 rows, BMP (bottom row first) the bottom 5.
        const int first = c.format == 1 ? 0 : 32;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 792; x += 11) {
                const bool black = grey_value(index_at(x, first + y)) >= 16;
                if (c.format == 1) {
                    EXPECT_EQ(p.at(x, y)[0], black ? 0 : 255) << x << "," << y;
                } else {
                    EXPECT_EQ(Colour(p.at(x, y)[0], p.at(x, y)[1], p.at(x, y)[2]),
                              screen_colour(index256(index_at(x, first + y))))
                        << x << "," << y;
                }
            }
    } else if (c.format == 2) {
        const Pnm p = render_eps(c.file, "pgmraw", 72);
        // 40 samples of 52 dots: 499 points across.
        ASSERT_EQ(p.width, 499);
        // The five columns written are at the top; the rest is white.
        for (int py = p.height / 10; py < p.height; py += 7)
            for (int px = 0; px < p.width; px += 3) EXPECT_EQ(*p.at(px, py), 255) << px << "," << py;
    } else {
        const auto items = decode(c.file);
        EXPECT_EQ(only(items, "*bW").size(), 5u);
        EXPECT_EQ(items.back().command, "\f");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderBreakTest,
                         ::testing::Values(BreakCase{"tiff", 1, 0, "b.tif"},
                                           BreakCase{"bmp", 6, 0, "b.bmp"},
                                           BreakCase{"eps", 2, 0, "b.eps"},
                                           BreakCase{"pcl", 0, 0, "b.pcl"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Colour tables and maps ------------------------------------------------------------------

TEST_F(RenderTest, SixteenColourTable) {
    std::array<std::uint8_t, 1024> palette{};
    for (int i = 0; i < 64; ++i) {
        palette[3 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        palette[3 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(2 * i);
        palette[3 * static_cast<std::size_t>(i) + 2] = static_cast<std::uint8_t>(3 * i);
    }
    PrintColourTable t;
    print_colour_table16(palette, t);
    for (int k = 0; k < 16; ++k) {
        const int i = std::min(63, 63 * k / 15);
        EXPECT_EQ(t.red[static_cast<std::size_t>(k)], i) << k;
        EXPECT_EQ(t.blue[static_cast<std::size_t>(k)], 3 * i) << k;
    }
    // A brightest colour above 720 prints pure white; 720 itself does not.
    palette[3 * 63] = 250;
    palette[3 * 63 + 1] = 250;
    palette[3 * 63 + 2] = 221;
    print_colour_table16(palette, t);
    EXPECT_EQ(Colour(t.red[15], t.green[15], t.blue[15]), Colour(255, 255, 255));
    palette[3 * 63 + 2] = 220;
    print_colour_table16(palette, t);
    EXPECT_EQ(Colour(t.red[15], t.green[15], t.blue[15]), Colour(250, 250, 220));
}

TEST_F(RenderTest, ColourMaps) {
    PrintColourTable dark_first;  // entry 0 black, entry 15 white
    dark_first.red[15] = dark_first.green[15] = dark_first.blue[15] = 255;
    PrintColourTable light_first;
    light_first.red[0] = light_first.green[0] = light_first.blue[0] = 255;
    const Rgb black{0, 0, 0};
    const Rgb white{255, 255, 255};
    struct Case {
        const char* label;
        std::int32_t format, depth_mode;
        const PrintColourTable* table;
        bool no_palette;
        Rgb fg, bg;
        int black177, white176, bg178, border179, fg180;
    } cases[] = {
        {"pcl", 0, 0, &dark_first, false, black, white, 177, 176, 0, 179, 255},
        {"tiff grey", 1, 1, &dark_first, false, black, white, 177, 176, 0, 179, 255},
        {"256", 5, 2, &dark_first, false, black, white, 177, 176, 176, 177, 177},
        {"256 no palette", 6, 2, &dark_first, true, black, white, 177, 176, 178, 179, 180},
        {"16", 4, 1, &dark_first, false, white, black, 0, 255, 255, 0, 0},
        {"16 light first", 6, 1, &light_first, false, black, white, 255, 0, 0, 255, 255},
        {"16 no palette, light background", 5, 1, &dark_first, true, black, white, 0, 255, 255, 0, 0},
        {"16 no palette, dark background", 5, 1, &dark_first, true, white, black, 0, 255, 0, 0, 255},
    };
    for (const Case& c : cases) {
        PrintColourMap map{};
        print_colour_map(c.format, c.depth_mode, *c.table, c.no_palette, c.fg, c.bg, map);
        EXPECT_EQ(map[177], c.black177) << c.label;
        EXPECT_EQ(map[176], c.white176) << c.label;
        EXPECT_EQ(map[178], c.bg178) << c.label;
        EXPECT_EQ(map[179], c.border179) << c.label;
        EXPECT_EQ(map[180], c.fg180) << c.label;
        EXPECT_EQ(map[0], 0) << c.label;
        EXPECT_EQ(map[63], 63) << c.label;
        EXPECT_EQ(map[181], 181) << c.label;
    }
}

TEST_F(RenderTest, PlaneMaps) {
    PrintColourTable dark_first;
    dark_first.red[15] = 255;
    std::array<PrintColourMap, 4> maps{};
    print_plane_maps(63, dark_first, maps);
    auto value = [&maps](int i) {
        int v = 0;
        for (int p = 0; p < 4; ++p) v |= maps[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)] << p;
        return v;
    };
    EXPECT_EQ(value(0), 0);
    EXPECT_EQ(value(5), 1);
    EXPECT_EQ(value(42), 10);
    EXPECT_EQ(value(63), 15);
    EXPECT_EQ(value(200), 15);
    EXPECT_EQ(value(180), 0);
    EXPECT_EQ(value(178), 15);
    PrintColourTable light_first;
    light_first.red[0] = 255;
    print_plane_maps(63, light_first, maps);
    EXPECT_EQ(value(180), 15);
    EXPECT_EQ(value(178), 0);
}

}  // namespace
}  // namespace drav
