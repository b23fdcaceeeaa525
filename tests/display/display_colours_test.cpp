// The picture and its colour bar read back from the framebuffer after what
// changes the frame size, the configuration or the contrast: each count is
// shown in the colour the bar gives it, and the bar's colours are the
// colour table's unless a stretch is asked for on the frame shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "settings/cfgstore.h"
#include "config/configure_apply.h"
#include "config/configure_cmd.h"
#include "display/clear_cmd.h"
#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_cmd.h"
#include "display/display_state.h"
#include "display/real_time.h"
#include "display/verb_fixture.h"
#include "display/zoom_cmd.h"
#include "frames/frame_cmds.h"
#include "settings/run_modes.h"
#include "support/test_files.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {
namespace {

constexpr std::int32_t kSmallSide = 64;
constexpr std::int32_t kStep = 5;  // counts per column: 0 .. 315
constexpr int kFrameSizeField = 21;  // CONFIGURE /EDIT's /FRAMESIZE

class DisplayColours : public test::VerbFixture {
protected:
    void SetUp() override {
        VerbFixture::SetUp();
        display_cmd_reset();
        run_mode_flags_reset();
        run_mode_flags().command_mode = 1;
        IMG_DEFAULT_LUT(ColourLut);
        DisplayPalette = ColourLut;
        V_LOAD_COLORS(DisplayPalette, 0, ncolors);
        for (const char* name : {"f", "g"})
            write_frame(name, kSmallSide, [](std::int32_t, std::int32_t c) { return c * kStep; });
    }
    void TearDown() override {
        display_cmd_reset();
        run_mode_flags_reset();
        cfg_store_reset();
        VerbFixture::TearDown();
    }

    StatusCode verb(const std::string& line) {
        read_line(line);
        std::int32_t mode = 1;
        if (line.rfind("CONTRAST", 0) == 0) return CONTRAST_CMD(mode);
        if (line.rfind("LOAD", 0) == 0) return LOAD_CMD(mode);
        if (line.rfind("CONFIGURE", 0) == 0) return CONFIGURE_MENU(mode);
        if (line.rfind("CLEAR", 0) == 0) return CLEAR_CMD(mode);
        if (line.rfind("ZOOM", 0) == 0) return ZOOM_CMD(mode);
        return DISPLAY_MENU(mode);
    }

    static std::uint8_t pixel_at(std::int32_t x, std::int32_t y) {
        const FramebufferView fb = v_framebuffer();
        return fb.pixels[static_cast<std::size_t>(y) * fb.stride + x];
    }
    static Rgb colour_of(std::uint8_t pixel) { return display_device().colours[v_colour_index(pixel)]; }
    static Rgb table_entry(std::int32_t k) {
        const auto at = static_cast<std::size_t>(k) * 3;
        return Rgb{ColourLut[at], ColourLut[at + 1], ColourLut[at + 2]};
    }

    // The colour of the picture's pixels of count `count` (column count / kStep).
    static Rgb picture(std::int32_t count) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, x, y, w, h, st);
        const std::int32_t column = count / kStep;
        return colour_of(pixel_at(x + (2 * column + 1) * w / (2 * kSmallSide), y + h / 2));
    }
    // The colour bar's band of level j (from the bottom), at its left edge
    // where no label is written.
    static Rgb band(std::int32_t j) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinColourScale, x, y, w, h, st);
        std::int32_t viewport = 0;
        WIN_VIEWPORT(kWinColourScale, viewport, st);
        V_PUSH();
        V_SELECT(viewport, st);
        std::int32_t tw = 0, t = 0, td = 0;
        V_TEXT_EXTENT("-65535", tw, t, td);
        V_POP();
        const std::int32_t b = (h - 3 * t) / ncolors;
        return colour_of(pixel_at(x, y + h - t - j * b - b / 2));
    }

    // Every sampled count is shown in the colour of the bar where the bar's
    // labels put it (to a level, the rounding of either); and with
    // `unstretched` the bar is the colour table itself.
    void expect_picture_matches_bar(std::int32_t lower, std::int32_t upper, bool unstretched) {
        const DisplayState& ds = display_state();
        EXPECT_EQ(ds.lower[0], lower);
        EXPECT_EQ(ds.upper[0], upper);
        for (std::int32_t count = lower; count <= upper && count <= (kSmallSide - 1) * kStep;
             count += 5 * kStep) {
            const double exact = static_cast<double>(count - lower) * (ncolors - 1) / (upper - lower);
            const auto j = static_cast<std::int32_t>(std::lround(exact));
            const Rgb shown = picture(count);
            bool matched = false;
            for (const std::int32_t k : {j, j - 1, j + 1})
                if (k >= 0 && k < ncolors && band(k) == shown) matched = true;
            EXPECT_TRUE(matched) << "count " << count << " level " << j;
            if (unstretched) {
                EXPECT_EQ(band(j), table_entry(j)) << "level " << j;
            }
        }
    }
};

TEST_F(DisplayColours, AfterAFrameSizeChangeTheNextDisplayIsNotStretched) {
    ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=300"), 0);
    ASSERT_EQ(verb("CONTRAST /LO=0 /HI=30"), 0);  // a stretch on this frame
    configure_form().number(kFrameSizeField) = 512.0F;
    configure_form().text(kFrameSizeField).set("512");
    CONFIGURE_APPLY();
    ASSERT_EQ(system_config().frame_size, 512);
    ASSERT_EQ(verb("DISPLAY /NEW g /LO=0 /HI=200"), 0);
    expect_picture_matches_bar(0, 200, true);
}

// A frame LOAD shows with its own limits starts without the stretch of the
// frame before (or the start-up's limits), so that the bar the frame-size
// change draws again, with the stretch in force, is the picture's.
TEST_F(DisplayColours, AFrameLoadedWithItsLimitsKeepsItsBarThroughAFrameSizeChange) {
    for (const bool stretched_before : {false, true}) {
        SCOPED_TRACE(stretched_before);
        if (stretched_before) {
            ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=300"), 0);
            ASSERT_EQ(verb("CONTRAST /LO=0 /HI=40"), 0);
        }
        ASSERT_EQ(verb("LOAD g /DISPLAY=100"), 0);
        expect_picture_matches_bar(0, 100, true);
        // (No colour-table file here: the default table is read again.)
        const std::int32_t size = stretched_before ? 1024 : 512;
        verb("CONFIGURE /EDIT /FRAMESIZE=" + std::to_string(size));
        ASSERT_EQ(system_config().frame_size, size);
        expect_picture_matches_bar(0, 100, true);
    }
}

TEST_F(DisplayColours, AConfigurationReadKeepsTheBarOfTheFrameShown) {
    const drav::testing::CwdGuard cwd(dir.path());  // the save writes targets.txt here
    ASSERT_EQ(verb("DISPLAY /NEW g /LO=0 /HI=95"), 0);
    StatusCode st = -1;
    CFG_SAVE_FILE(spec("a._sc"), " ", st);
    ASSERT_EQ(st, 0);
    {
        // A damaged copy: its read fails and is taken back.
        std::ifstream in(spec("a._sc"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(spec("cut._sc"), std::ios::binary) << bytes.substr(0, bytes.size() - 100);
    }
    ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=200"), 0);
    for (const char* file : {"a._sc", "cut._sc"}) {
        SCOPED_TRACE(file);
        CFG_READ_FILE(spec(file), " ", st);
        expect_picture_matches_bar(0, 200, true);
    }
}

TEST_F(DisplayColours, ContrastRedrawsTheFrameBetweenItsLimits) {
    ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=95"), 0);
    ASSERT_EQ(verb("CONTRAST /LO=0 /HI=200"), 0);
    expect_picture_matches_bar(0, 200, true);
    EXPECT_NE(picture(100), picture(200));  // 100 does not saturate

    // Within them too: each count takes its colour from the limits once,
    // and the bar is labelled with them.
    ASSERT_EQ(verb("CONTRAST /LO=0 /HI=100"), 0);
    expect_picture_matches_bar(0, 100, true);
    EXPECT_EQ(picture(150), picture(200));
    EXPECT_EQ(picture(100), table_entry(ncolors - 1));
    EXPECT_NE(picture(50), picture(150));

    // The next DISPLAY's limits start without that stretch.
    ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=300"), 0);
    expect_picture_matches_bar(0, 300, true);
}

// A frame written as it stands on disk, pixels of npixelb bytes: counts
// 0..63 in 8 x 8 square blocks, count 8 x (block row) + (block column).
void write_blocks(const std::string& path, HeaderBuffer header, std::int32_t side, std::int32_t npixelb) {
    test::set_hdr_int(header, kHdrNrows, side);
    test::set_hdr_int(header, kHdrNcols, side);
    test::set_hdr_int(header, kHdrNpixelb, npixelb);
    test::set_hdr_int(header, kHdrNoverfl, 0);
    std::vector<char> pixels(static_cast<std::size_t>(side) * side * npixelb + 512, 0);
    const std::int32_t block = side / 8;
    for (std::int32_t r = 0; r < side; ++r)
        for (std::int32_t c = 0; c < side; ++c) {
            const std::uint32_t count = static_cast<std::uint32_t>(8 * (r / block) + c / block);
            std::memcpy(pixels.data() + (static_cast<std::size_t>(r) * side + c) * npixelb, &count,
                        static_cast<std::size_t>(npixelb));  // little-endian
        }
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

// The level a count has between lower and upper, worked out apart from the
// drawing: where there are fewer counts than levels, each count its own,
// spread evenly from the lowest (lower) to the highest (upper); otherwise
// 64 equal bins.
std::int32_t expected_level(std::int32_t count, std::int32_t lower, std::int32_t upper) {
    const double d = count - lower, span = upper - lower;
    const double level = span < ncolors - 1 ? std::floor(d * (ncolors - 1) / span + 0.5)
                                            : std::floor(d * ncolors / (span + 1));
    return static_cast<std::int32_t>(std::clamp(level, 0.0, ncolors - 1.0));
}

// Every road that sets the display limits or the contrast, after a stretch
// an earlier display left (or none), shows a frame of counts 0..63 at each
// frame size and pixel width in the colours of the colour table at the
// levels its limits give each count, once; the colour bar is the table
// itself, labelled with those limits.
TEST_F(DisplayColours, TheSameCountsGetTheSameColoursAtEveryFrameSizeAfterEveryRoad) {
    struct Road {
        const char* what;
        std::vector<std::string> lines;  // "@" stands for the frame's name
        std::int32_t lower, upper;
    };
    const Road roads[] = {
        {"DISPLAY", {"DISPLAY /NEW @ /LO=0 /HI=7"}, 0, 7},
        {"LOAD /DISPLAY", {"LOAD @ /DISPLAY=7"}, 0, 7},
        {"CONTRAST typed", {"DISPLAY /NEW @ /LO=0 /HI=100", "CONTRAST /LO=10 /HI=40"}, 10, 40},
        {"CONTRAST beyond", {"DISPLAY /NEW @ /LO=0 /HI=20", "CONTRAST /LO=10 /HI=40"}, 10, 40},
        {"colour settings", {"DISPLAY /NEW @ /LO=0 /HI=7", "CONFIGURE /EDIT /FRAMESIZE=512"}, 0, 7},
        {"ZOOM", {"DISPLAY /NEW @ /LO=0 /HI=7", "ZOOM # # 1"}, 0, 7},
        {"CLEAR keeping the image",
         {"DISPLAY /NEW @ /LO=0 /HI=7", "CLEAR SCREEN /IMAGE_SAVE=Y"}, 0, 7},
    };
    // What stood before: nothing, an automatic display (whose contrast is
    // a stretch of the palette), a stretch made with no frame shown.
    const std::vector<std::vector<std::string>> befores = {
        {},
        {"DISPLAY /NEW f /HI=-1"},
        {"DISPLAY /NEW f /LO=0 /HI=300", "CLEAR SCREEN", "CONTRAST /LO=0 /HI=30"},
    };
    for (const std::int32_t side : {512, 1024, 2048})
        for (const std::int32_t npixelb : {1, 2, 4}) {
            const std::string name = "b" + std::to_string(side) + "_" + std::to_string(npixelb);
            write_blocks(spec(name + ".mfrm"), frame_header(side, side, npixelb), side, npixelb);
            for (const Road& road : roads)
                for (std::size_t b = 0; b < befores.size(); ++b) {
                    // Every road at 512 after each earlier state, and each
                    // size and width after the automatic display.
                    if (b != 1 && side != 512) continue;
                    SCOPED_TRACE(name + " " + road.what + " after state " + std::to_string(b));
                    for (const std::string& line : befores[b]) ASSERT_EQ(verb(line), 0) << line;
                    for (std::string line : road.lines) {
                        if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, name);
                        for (auto at = line.find('#'); at != std::string::npos; at = line.find('#'))
                            line.replace(at, 1, std::to_string(side / 2));
                        // (No colour-table file here: the configuration's
                        // colours answer its status with the default table.)
                        const StatusCode st = verb(line);
                        if (line.rfind("CONFIGURE", 0) != 0) {
                            ASSERT_EQ(st, 0) << line;
                        }
                    }
                    const DisplayState& ds = display_state();
                    ASSERT_EQ(ds.current_slot, 1);
                    EXPECT_EQ(ds.lower[0], road.lower);
                    EXPECT_EQ(ds.upper[0], road.upper);
                    std::int32_t x = 0, y = 0, w = 0, h = 0;
                    StatusCode st = 0;
                    WIN_AREA_RECT(kWinImage, x, y, w, h, st);
                    std::int32_t wrong = 0;
                    for (std::int32_t count = 0; count < 64; ++count) {
                        const Rgb shown =
                            colour_of(pixel_at(x + (count % 8) * 64 + 32, y + (count / 8) * 64 + 32));
                        const std::int32_t level = expected_level(count, road.lower, road.upper);
                        if (shown != table_entry(level) && ++wrong <= 3)
                            ADD_FAILURE() << "count " << count << " not in the colour of level " << level;
                    }
                    EXPECT_EQ(wrong, 0);
                    for (std::int32_t j = 0; j < ncolors; ++j)
                        if (band(j) != table_entry(j)) {
                            ADD_FAILURE() << "the bar's level " << j << " is not the table's";
                            break;
                        }
                }
        }
}

// A live display shows its counts from 0 (black) to its maximum (white)
// whatever stretch stood before on the same scale, but for the one the keys
// of the live display before set there (the frame before of a series).
TEST_F(DisplayColours, ALiveDisplayKeepsOnlyTheContrastItsKeysSetOnItsScale) {
    const struct {
        const char* what;
        bool keys;          // the stretch came from the keys of a live display
        std::int32_t white;  // the next live display's maximum
        bool kept;
    } cases[] = {
        {"a stretch made otherwise on 0..7", false, 7, false},
        {"the keys' stretch on 0..7", true, 7, true},
        {"the keys' stretch, then another maximum", true, 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        real_time_reset();
        DisplayState& ds = display_state();
        ds.current_slot = 1;
        ds.lower[0] = 0;
        ds.upper[0] = 7;
        std::int32_t lower = 0, upper = 3;
        if (c.keys) real_time_live_limits(7, lower, upper);
        else CONTRAST_STORE_DEFAULTS(lower, upper);
        CONTRAST_ADJUST(2, lower, upper);
        const auto stretched = [] {
            return !std::equal(DisplayPalette.begin(), DisplayPalette.begin() + 3 * ncolors, ColourLut.begin());
        };
        ASSERT_TRUE(stretched());
        real_time_contrast(0, 7, c.white);
        std::int32_t lo = -1, hi = -1;
        CONTRAST_GET_LIMITS(lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, c.kept ? 3 : c.white);
        EXPECT_EQ(ds.upper[0], c.white);  // the bar's
        EXPECT_EQ(stretched(), c.kept);
        EXPECT_EQ(band(ncolors - 10) == table_entry(ncolors - 10), !c.kept);  // the bar shows it
    }
}

}  // namespace
}  // namespace drav
