// The CURSORS verb: its menu, the box cursor and the conic cursor, worked
// from scripts and with the mouse.
#include "display/cursors_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "display/conic_geometry.h"
#include "display/cursor_conic.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "display/zoom_cmd.h"
#include "frames/detgeo.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/chi_geometry.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/test_host.h"

namespace drav {
namespace {

constexpr std::int32_t kSide = 512;

// The fixture frame: 2 counts everywhere, a square of 1000 at rows 309..313
// (from the top) and columns 98..102.
std::int32_t count_at(std::int32_t r, std::int32_t c) {
    return (r >= 309 && r <= 313 && c >= 98 && c <= 102) ? 1000 : 2;
}

void put_reals(HeaderBuffer& h, TextIn key, std::vector<float> v) {
    StatusCode st = 0;
    HDR_PUT_NUM(h, key, std::span<const float>(v), st);
    ASSERT_EQ(st, 0) << key;
}

class Cursors : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        for (const char* name : {"TEKO$CURSWEIGHT", "TEKO_CURSWEIGHT", "TEKO$NOBOXLIM",
                                 "TEKO_NOBOXLIM"})
            env_.unset(name);
        slam_reset();
        slam_set_sources(&src);
        param_dialog_hook_reset();
        cursors_reset();
        conic_geometry_reset();
        chi_geometry_reset();
        log_reset();
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn text) {
            log.emplace_back(text_trim(text));
            return 0;
        };
        msg_services().show_message = [this](TextIn text) {
            messages.emplace_back(text_trim(text));
        };
        msg_services().log_write = [this](TextIn text, std::int32_t) {
            messages.emplace_back(text_trim(text));
            return 0;
        };
        msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
    }
    void TearDown() override {
        slam_reset();
        param_dialog_hook_reset();
        cursors_reset();
        conic_geometry_reset();
        chi_geometry_reset();
        log_reset();
        log_services_reset();
        msg_services_reset();
        test::DisplayFixture::TearDown();
    }
    void write(std::function<void(HeaderBuffer&)> more = nullptr) {
        write_frame("c.mfrm", kSide, count_at, [&](HeaderBuffer& h) {
            StatusCode st = 0;
            HDR_PUT_TEXT(h, kHdrType, "UNWARPED", 0, st);
            put_reals(h, kHdrCenter, {256.0F, 256.0F});
            put_reals(h, kHdrDistanc, {8.0F});
            put_reals(h, kHdrAngles, {10.0F, 0.0F, 0.0F, 0.0F});
            put_reals(h, kHdrWavelen, {1.5418F, 1.54F, 1.544F, 0.0F});
            put_reals(h, kHdrZoom, {0.0F, 0.0F, 1.0F});
            put_reals(h, kHdrLinear, {1.0F, 0.0F});
            put_reals(h, kHdrDetpar, {0, 0, 0, 0, 0, 0});
            put_reals(h, kHdrMatrix, {0, 0, 0, 0, 0, 0, 0, 0, 0});
            if (more) more(h);
        });
    }
    void show(std::function<void(HeaderBuffer&)> more = nullptr) {
        write(std::move(more));
        ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, 256, 256, 1), 0);
        ASSERT_EQ(display_slots().slot[0].magnification, 1.0F);
    }
    // Cut a command line as the command loop does and run the verb.
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        return CURSORS_MENU(mode);
    }
    std::vector<std::uint8_t> area(std::int32_t id) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(id, x, y, w, h, st);
        std::vector<std::uint8_t> v;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) v.push_back(display_device().surface.at(px, py));
        return v;
    }
    PixelRect image_rect() {
        PixelRect r{};
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, r.x, r.y, r.w, r.h, st);
        return r;
    }
    // The log line that starts with label, "" when none.
    std::string logged(const std::string& label) const {
        for (const std::string& l : log)
            if (l.rfind(label, 0) == 0) return l;
        return "";
    }
    static std::string i10(std::int64_t v) { return readout_integer(v, 10); }
    // The read-out panel as the rows drawn by draw_rows (line height L) on
    // a cleared panel show it.
    std::vector<std::uint8_t> panel_of(const std::function<void(std::int32_t L)>& draw_rows) {
        V_PUSH();
        StatusCode st = 0;
        WIN_SELECT(kWinReadout, st);
        EXPECT_EQ(st, 0);
        V_SET_DRAW_MODE(0);
        V_SET_COLOR(V_COLOR_WINFG());
        V_SET_BACKGROUND(V_COLOR_WINBG());
        V_CLEAR(0, 0, 9999, 9999);
        std::int32_t w = 0, h = 0, d = 0;
        V_TEXT_EXTENT("M", w, h, d);
        draw_rows(h + d);
        V_POP();
        return area(kWinReadout);
    }

    MemorySlamSources src;
    std::vector<std::string> log;
    std::vector<std::string> messages;
};

// ---- The box ---------------------------------------------------------------------

TEST_F(Cursors, BoxFromAScriptLogsItsStatistics) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /BOX 100 200 20 10"), 0);
    // Columns 90..109, rows 311 - 5 .. 311 + 4 from the top: the whole
    // square at 1000, the rest at 2.
    std::int64_t total = 0;
    for (int r = 306; r <= 315; ++r)
        for (int c = 90; c <= 109; ++c) total += count_at(r, c);
    EXPECT_EQ(logged("!> X, Y, Total Counts: "),
              "!> X, Y, Total Counts: " + i10(100) + i10(200) + i10(total));
    EXPECT_EQ(logged("!> Maximum counts:     "), "!> Maximum counts:     " + i10(1000));
    EXPECT_NE(logged("!> BOX Statistics:  "), "") << ::testing::PrintToString(log);
    EXPECT_EQ(logged("!> HKL:"), "");  // no orientation matrix
    ASSERT_GE(log.size(), 2u);
    const CursorsBoxResults& r = cursors_box_results();
    EXPECT_EQ(r.x1, 90);
    EXPECT_EQ(r.x2, 109);
    EXPECT_EQ(r.y1, 306);
    EXPECT_EQ(r.y2, 315);
    EXPECT_EQ(r.mean, static_cast<float>(total) / 200.0F);
    const ParamTable<6>& t = cursors_box_params().table;
    EXPECT_EQ(t.values[0].str(), "100");
    EXPECT_EQ(t.values[1].str(), "200");
    EXPECT_EQ(t.values[2].str(), "20");
    EXPECT_EQ(t.values[3].str(), "10");
    EXPECT_EQ(t.numbers[3], 10.0F);
    // Drawn in XOR and erased again.
    EXPECT_EQ(area(kWinImage), image);
    // The panel: positions, sizes and counts, then the unwarped position
    // (no orientation matrix).
    EXPECT_EQ(area(kWinReadout), panel_of([&](std::int32_t L) {
                  READOUT_INT_PAIR("XY-Pixel", 100, 200, 0, 0);
                  READOUT_INT_PAIR("Width,Ht", 20, 10, 0, L);
                  READOUT_INT("TotalCts", static_cast<std::int32_t>(total), 0, 2 * L);
                  READOUT_INT("Maximum ", 1000, 0, 3 * L);
                  READOUT_REAL("Mean    ", r.mean, 0, 4 * L);
                  READOUT_REAL("I       ", r.intensity, 0, 5 * L);
                  READOUT_REAL("Sigma(I)", r.sigma, 0, 6 * L);
                  READOUT_REAL("I/SigmaI", r.intensity / std::max(r.sigma, 1.0F), 0, 7 * L);
                  READOUT_REAL("Backgnd ", r.background, 0, 8 * L);
                  READOUT_REAL("XCntroid", r.centroid_x, 0, 9 * L);
                  READOUT_REAL("YCntroid", 511.0F - r.centroid_y, 0, 10 * L);
                  READOUT_REAL("XUnwarpd", r.centroid_x, 0, 11 * L);
                  READOUT_REAL("YUnwarpd", 511.0F - r.centroid_y, 0, 12 * L);
              }));
}

TEST_F(Cursors, BoxKeptWithNoErase) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /BOX 100 200 20 10 /NOERASE"), 0);
    EXPECT_NE(area(kWinImage), image);
    // The next use without /NOERASE erases as usual.
    const auto with_box = area(kWinImage);
    EXPECT_EQ(run("CURSORS /BOX 300 300 20 10"), 0);
    EXPECT_EQ(area(kWinImage), with_box);
}

TEST_F(Cursors, BoxHklOnlyWithAnInvertibleMatrix) {
    show([](HeaderBuffer& h) {
        put_reals(h, kHdrMatrix, {0.05F, 0, 0, 0, 0.05F, 0, 0, 0, 0.05F});
    });
    EXPECT_EQ(run("CURSORS /BOX 100 200 20 10"), 0);
    EXPECT_NE(logged("!> HKL:                "), "");
    EXPECT_NE(cursors_box_results().hkl[0], -9999.0F);
}

TEST_F(Cursors, BoxNeedsADisplayedFrame) {
    write();
    EXPECT_EQ(run("CURSORS /BOX 100 200 20 10"), kNoFrameDisplayed);
    // The block follows a failed use too.
    EXPECT_NE(logged("!> X, Y, Total Counts: "), "");
}

class CursorsInteractive : public Cursors {
protected:
    ScopedTestHost test_host;
};

TEST_F(CursorsInteractive, BoxWithoutItsHeightIsInteractive) {
    show();
    const PixelRect v = image_rect();
    PixelRect confined{};
    test_host.host.schedule(20, [&] { confined = test_host.host.confinement; });
    test_host.host.click(kButtonLeft, v.x + 100, v.y + 311, 40);
    EXPECT_EQ(run("CURSORS /BOX 100 200 20"), 0);
    // The box stays inside the viewport: the pointer is held half a box in.
    const std::int32_t h = 32;  // the height remembered
    EXPECT_EQ(confined.x, v.x + 10);
    EXPECT_EQ(confined.y, v.y + h / 2);
    EXPECT_EQ(confined.w, v.w - 20);
    EXPECT_EQ(confined.h, v.h - h);
    EXPECT_FALSE(test_host.host.pointer_confined());
    EXPECT_EQ(cursors_box_params().table.values[3].str(), "32");
}

TEST_F(CursorsInteractive, ResizeToThreeByOne) {
    show();
    const PixelRect v = image_rect();
    // Change size, then the pointer one right of the centre and level with it.
    test_host.host.click(kButtonRight, v.x, v.y, 10);
    test_host.host.mouse_move(v.x + 101, v.y + 311, 0, 100);
    test_host.host.click(kButtonLeft, v.x, v.y, 400);
    EXPECT_EQ(run("CURSORS /BOX 100 200 20"), 0);
    const ParamTable<6>& t = cursors_box_params().table;
    EXPECT_EQ(t.values[2].str(), "3");
    EXPECT_EQ(t.values[3].str(), "1");
    EXPECT_EQ(t.values[0].str(), "100");
}

TEST_F(CursorsInteractive, ResizeLimits) {
    struct LimitCase {
        const char* noboxlim;
        std::int32_t confined_w, confined_h;
        const char* width;
        const char* height;
    };
    // Centre (256, 255 from the top); the default limit 64, with
    // TEKO$NOBOXLIM 256 (the viewport's half then limits the width).
    const LimitCase cases[] = {{nullptr, 64, 64, "129", "127"},
                               {"1", 256, 255, "511", "509"},
                               {"0", 64, 64, "129", "127"}};
    for (const LimitCase& k : cases) {
        SCOPED_TRACE(k.noboxlim ? k.noboxlim : "unset");
        if (k.noboxlim)
            env_.set("TEKO$NOBOXLIM", k.noboxlim);
        else
            env_.unset("TEKO$NOBOXLIM");
        show();
        const PixelRect v = image_rect();
        PixelRect confined{};
        test_host.host.click(kButtonRight, v.x, v.y, 10);
        test_host.host.schedule(50, [&] { confined = test_host.host.confinement; });
        test_host.host.mouse_move(v.x + 2000, v.y - 2000, 0, 100);  // held at the corner
        test_host.host.click(kButtonLeft, v.x, v.y, 400);
        EXPECT_EQ(run("CURSORS /BOX 256 256 20"), 0);
        EXPECT_EQ(confined.w, k.confined_w);
        EXPECT_EQ(confined.h, k.confined_h);
        EXPECT_EQ(confined.x, v.x + 257);
        const ParamTable<6>& t = cursors_box_params().table;
        EXPECT_EQ(t.values[2].str(), k.width);
        EXPECT_EQ(t.values[3].str(), k.height);
    }
}

TEST_F(CursorsInteractive, EraseFillsTheBoxInsideTheFrame) {
    show();
    // Make the frame in memory one of 4-byte pixels (as LOAD leaves it).
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) FrameImage[static_cast<std::size_t>(r * kSide + c)] = count_at(r, c);
    ASSERT_EQ(fra_put_int(FrameHeader, kHdrNpixelb, 4), 0);
    ASSERT_EQ(fra_put_int(FrameHeader, kHdrNoverfl, 0), 0);
    std::vector<std::string> prompts;
    cursors_services().erase_prompt = [&](TextIn title, TextIn label, TextIn, float lo, float hi,
                                          FixedText<80>& text, float& value) {
        prompts.emplace_back(text_trim(title));
        prompts.emplace_back(text_trim(label));
        prompts.emplace_back(text_trim(text.view()));
        EXPECT_EQ(lo, 0.0F);
        EXPECT_EQ(hi, 2e9F);
        value = 77.4F;
        return -2;
    };
    const PixelRect v = image_rect();
    test_host.host.click(kButtonMiddle, v.x, v.y, 10);  // DELETE
    test_host.host.click(kButtonLeft, v.x, v.y, 300);
    // Columns -5..14 and rows 195..226 (from the top): only 0..14 exist.
    EXPECT_EQ(run("CURSORS /BOX 5 300 20"), 0);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0], "CURSOR /BOX:  ERASE AREA");
    EXPECT_EQ(prompts[1], "Value to fill with");
    EXPECT_EQ(prompts[2], "2");  // the background proposed
    for (int r : {194, 195, 211, 226, 227})
        for (int c : {0, 14, 15}) {
            const bool inside = r >= 195 && r <= 226 && c <= 14;
            EXPECT_EQ(FrameImage[static_cast<std::size_t>(r * kSide + c)], inside ? 77 : 2)
                << r << ", " << c;
        }
}

TEST_F(CursorsInteractive, EraseRefusedOnAPackedFrame) {
    show();
    ASSERT_EQ(fra_put_int(FrameHeader, kHdrNpixelb, 2), 0);  // as read without LOAD
    int prompts = 0;
    cursors_services().erase_prompt = [&](TextIn, TextIn, TextIn, float, float, FixedText<80>&,
                                          float&) {
        ++prompts;
        return -2;
    };
    const std::vector<std::int32_t> before(FrameImage.begin(), FrameImage.begin() + kSide * kSide);
    const PixelRect v = image_rect();
    test_host.host.click(kButtonMiddle, v.x, v.y, 10);
    test_host.host.click(kButtonLeft, v.x, v.y, 300);
    EXPECT_EQ(run("CURSORS /BOX 100 200 20"), 0);
    EXPECT_EQ(prompts, 0);
    bool told = false;
    for (const std::string& m : messages)
        told = told || m.find("Frame must be read with LOAD to use this function") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), FrameImage.begin()));
}

TEST_F(CursorsInteractive, BreakFlagMakesAMovementToggleTheMode) {
    show();
    const PixelRect v = image_rect();
    test_host.host.schedule(5, [] { BRK_SET(1); });
    // A movement now toggles to resize mode: the pointer goes to the corner.
    test_host.host.mouse_move(v.x + 200, v.y + 200, 0, 10);
    std::int32_t pointer_x = 0;
    test_host.host.schedule(60, [&] { pointer_x = test_host.host.pointer_x; });
    test_host.host.click(kButtonLeft, v.x, v.y, 100);
    EXPECT_EQ(run("CURSORS /BOX 100 200 20"), 0);
    EXPECT_EQ(pointer_x, v.x + 100 + 10);
    BRK_SET(0);
}

// ---- The conic -----------------------------------------------------------------

TEST_F(Cursors, ConicFromAScriptLogsTheAngles) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /CONIC 100 200"), 0);
    const float D = FRA_DIST_TO_PIXELS(8.0F);
    // Column 100, row 311 from the top; the centre row 511 - 256.
    const float expected =
        geo_two_theta(geo_detector_state(D, 10.0F, 1.5418F), 100.0F - 256.0F, 255.0F - 311.0F);
    const CursorsConicResults& r = cursors_conic_results();
    EXPECT_NEAR(r.two_theta, expected, 1e-3);
    EXPECT_EQ(r.counts, 1000);
    const double d = 1.5418 / (2.0 * std::sin(expected * M_PI / 360.0));
    EXPECT_NEAR(r.d_spacing, d, 1e-3 * d);
    EXPECT_EQ(logged("!> X, Y, Counts (@cen):"),
              "!> X, Y, Counts (@cen):" + i10(100) + i10(200) + i10(1000));
    EXPECT_EQ(logged("!> 2-Theta in Degrees: "),
              "!> 2-Theta in Degrees: " + readout_fixed(r.two_theta, 10, 3));
    EXPECT_EQ(logged("!> Angstroms:          "),
              "!> Angstroms:          " + readout_fixed(r.d_spacing, 10, 4));
    EXPECT_EQ(logged("!> Chi:                "),
              "!> Chi:                " + readout_fixed(r.chi, 10, 4));
    const std::string title = logged("!> CONIC Statistics:  ");
    EXPECT_NE(title.find("c.mfrm 03/07/04  "), std::string::npos) << title;
    EXPECT_EQ(log[log.size() - 6], "!>");
    // ConicGeometry holds the frame's geometry in pixels.
    EXPECT_EQ(conic_geometry().swing, 10.0F);
    EXPECT_FLOAT_EQ(conic_geometry().distance, D);
    EXPECT_EQ(conic_geometry().centre_y, 255.0F);
    EXPECT_EQ(area(kWinImage), image);
    // The panel's six rows.
    const auto panel = area(kWinReadout);
    EXPECT_EQ(panel, panel_of([&](std::int32_t L) {
                  READOUT_INT("Counts  ", 1000, 0, 0);
                  READOUT_INT_PAIR("XY-Pixel", 100, 200, 0, L);
                  READOUT_REAL("2-Theta ", r.two_theta, 0, 2 * L);
                  READOUT_REAL("Angstrms", r.d_spacing, 0, 3 * L);
                  READOUT_REAL("Lambda  ", 1.5418F, 0, 4 * L);
                  READOUT_REAL("Chi     ", r.chi, 0, 5 * L);
              }));
    EXPECT_NE(panel, panel_of([&](std::int32_t L) {
                  READOUT_INT("Counts  ", 999, 0, 0);
                  READOUT_INT_PAIR("XY-Pixel", 100, 200, 0, L);
              }));
}

TEST_F(Cursors, ConicKeptWithNoEraseAndDelayDoesNotCarryOver) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /CONIC 100 200 /NOERASE /DELAY=2"), 0);
    EXPECT_NE(area(kWinImage), image);
    const ParamTable<4>& t = cursors_conic_params().table;
    EXPECT_EQ(t.numbers[2], 2.0F);
    EXPECT_EQ(run("CURSORS /CONIC 100 200"), 0);
    EXPECT_EQ(t.numbers[2], 0.0F);
    EXPECT_EQ(t.values[3].str(), "N");
}

TEST_F(Cursors, ConicFailureStillLogsAndKeepsThePosition) {
    write();
    EXPECT_EQ(run("CURSORS /CONIC 100 200"), kNoFrameDisplayed);
    EXPECT_NE(logged("!> 2-Theta in Degrees: "), "");
    EXPECT_EQ(cursors_conic_params().table.values[0].str(), "100");
}

TEST_F(CursorsInteractive, ConicFollowsThePointerAndLeavesNoTrace) {
    show();
    const auto image = area(kWinImage);
    const auto panel = area(kWinReadout);
    const PixelRect v = image_rect();
    PixelRect confined{};
    std::vector<std::uint8_t> during;
    test_host.host.mouse_move(v.x + 300, v.y + 150, 0, 10);
    test_host.host.schedule(200, [&] {
        confined = test_host.host.confinement;
        during = area(kWinImage);
    });
    test_host.host.key(kVkEscape, 0, 250);                 // ignored
    test_host.host.click(kButtonRight, v.x, v.y, 300);     // ignored
    test_host.host.click(kButtonLeft, v.x + 5, v.y + 5, 400);
    EXPECT_EQ(run("CURSORS /CONIC"), 0);
    EXPECT_EQ(confined.x, v.x);
    EXPECT_EQ(confined.y, v.y);
    EXPECT_EQ(confined.w, v.w);
    EXPECT_EQ(confined.h, v.h);
    EXPECT_NE(during, image);
    EXPECT_NE(area(kWinReadout), panel);
    EXPECT_EQ(area(kWinImage), image);
    // The position of the last movement (the button's own position is not
    // a movement).
    const ParamTable<4>& t = cursors_conic_params().table;
    EXPECT_EQ(t.values[0].str(), "300");
    EXPECT_EQ(t.values[1].str(), std::to_string(kSide - 1 - 150));
    EXPECT_FALSE(test_host.host.pointer_confined());
}

// ---- Shared parts ----------------------------------------------------------------

TEST_F(Cursors, LineWeightFromTheLogicalName) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"12", 7}, {"0.5", 1}, {"abc", 1}, {"3.6", 4}, {"1", 1}, {"2.5", 3}, {"-4", 1}};
    for (const auto& [value, weight] : cases) {
        SCOPED_TRACE(value);
        env_.set("TEKO$CURSWEIGHT", value);
        EXPECT_EQ(cursor_line_weight(), weight);
    }
    env_.unset("TEKO$CURSWEIGHT");
    EXPECT_EQ(cursor_line_weight(), 1);
}

TEST_F(CursorsInteractive, MenuShowsAgainAfterSuccessOrABreak) {
    show();
    std::vector<std::int32_t> picks = {6, 3, 1};  // Conic, Circle, Exit
    std::vector<std::string> titles;
    cursors_services().option_menu = [&](std::int32_t, TextIn title,
                                         std::span<const FixedText<32>> labels,
                                         std::span<const FixedText<64>> helps, std::int32_t n,
                                         std::int32_t&) {
        titles.emplace_back(text_trim(title));
        EXPECT_EQ(n, 7);
        EXPECT_EQ(labels[6].str(), "RBox");
        EXPECT_EQ(helps[5].str(), "Display constant two-theta conic lines");
        const std::int32_t p = picks.front();
        picks.erase(picks.begin());
        if (p == 3) BRK_SET(1);  // the circle fails while the break flag is set
        return p;
    };
    // The conic runs interactively (no position on the command line).
    test_host.host.click(kButtonLeft, 100, 100, 50);
    EXPECT_EQ(run("CURSORS"), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"CURSORS", "CURSORS", "CURSORS"}));
    EXPECT_EQ(break_flag().value.load(), 0);
}

TEST_F(Cursors, MenuEndsOnAFailureWithoutABreak) {
    int shown = 0;
    cursors_services().option_menu = [&](std::int32_t, TextIn, std::span<const FixedText<32>>,
                                         std::span<const FixedText<64>>, std::int32_t,
                                         std::int32_t&) {
        ++shown;
        return 3;  // Circle: not built yet
    };
    EXPECT_EQ(run("CURSORS"), kCommandNotBuilt);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(run("CURSORS /VECTOR"), kCommandNotBuilt);
    EXPECT_EQ(run("CURSORS /RBOX"), kCommandNotBuilt);
    EXPECT_EQ(shown, 1);
}

TEST_F(Cursors, RecordsSurviveAConfigurationSaveAndRead) {
    show();
    EXPECT_EQ(run("CURSORS /BOX 100 200 20 10"), 0);
    EXPECT_EQ(run("CURSORS /CONIC 120 140"), 0);
    const drav::testing::CwdGuard cwd(dir.path());  // the save writes targets.txt here
    StatusCode st = -1;
    CFG_SAVE_FILE(spec("cur._sc"), " ", st);
    ASSERT_EQ(st, 0);
    cursors_reset();
    ASSERT_EQ(cursors_box_params().table.values[0].str(), "256");
    CFG_READ_FILE(spec("cur._sc"), " ", st);
    ASSERT_EQ(st, 0);
    const ParamTable<6>& b = cursors_box_params().table;
    EXPECT_EQ(b.values[0].str(), "100");
    EXPECT_EQ(b.values[3].str(), "10");
    EXPECT_EQ(b.numbers[1], 200.0F);
    const ParamTable<4>& c = cursors_conic_params().table;
    EXPECT_EQ(c.values[0].str(), "120");
    EXPECT_EQ(c.numbers[1], 140.0F);
}

}  // namespace
}  // namespace drav
