// The picture and its colour bar read back from the framebuffer after what
// changes the frame size, the configuration or the contrast: each count is
// shown in the colour the bar gives it, and the bar's colours are the
// colour table's unless a stretch is asked for on the frame shown.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "settings/cfgstore.h"
#include "config/configure_apply.h"
#include "config/configure_cmd.h"
#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_cmd.h"
#include "display/display_state.h"
#include "display/verb_fixture.h"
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

TEST_F(DisplayColours, ContrastBeyondTheDisplayLimitsRedrawsBetweenThem) {
    ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=95"), 0);
    ASSERT_EQ(verb("CONTRAST /LO=0 /HI=200"), 0);
    expect_picture_matches_bar(0, 200, true);
    EXPECT_NE(picture(100), picture(200));  // 100 does not saturate

    // Within the limits the palette is stretched: the bar shows it too.
    ASSERT_EQ(verb("CONTRAST /LO=0 /HI=100"), 0);
    expect_picture_matches_bar(0, 200, false);
    EXPECT_EQ(picture(150), picture(200));
    EXPECT_NE(picture(50), picture(150));

    // The next DISPLAY's limits start without that stretch.
    ASSERT_EQ(verb("DISPLAY /NEW f /LO=0 /HI=300"), 0);
    expect_picture_matches_bar(0, 300, true);
}

}  // namespace
}  // namespace drav
