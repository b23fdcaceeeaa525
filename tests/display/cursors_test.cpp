// The CURSORS verb: its menu, the box, conic, circle, vector and rotated-box
// cursors, worked from scripts and with the mouse.
#include "display/cursors_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <array>
#include <functional>
#include <numeric>
#include <sstream>
#include <cmath>
#include <string>
#include <vector>

#include "config/cfgfile.h"
#include "settings/system_config.h"
#include "frames/conic_geometry.h"
#include "display/cursor_circle_vector.h"
#include "display/cursor_conic.h"
#include "display/cursor_pixel.h"
#include "integration/graph_cmd.h"
#include "display/cursor_rbox.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "display/zoom_cmd.h"
#include "frames/detgeo.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "frames/chi_geometry.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/scratch_buffer.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/option_menu.h"
#include "ui/plot.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

// The header's NCOUNTS of the frame in memory.
std::int64_t ncounts() {
    std::int32_t v = 0;
    EXPECT_EQ(fra_get_int(FrameHeader, kHdrNcounts, v), 0);
    return v;
}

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
    void write(std::function<void(HeaderBuffer&)> more = nullptr,
               const std::string& name = "c.mfrm", std::int32_t side = kSide,
               std::int32_t (*counts)(std::int32_t, std::int32_t) = count_at) {
        write_frame(name, side, counts, [&](HeaderBuffer& h) {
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
    // The frame in memory as one of 4-byte pixels (as LOAD leaves it).
    void four_byte_pixels() {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                FrameImage[static_cast<std::size_t>(r * kSide + c)] = count_at(r, c);
        ASSERT_EQ(fra_put_int(FrameHeader, kHdrNpixelb, 4), 0);
        ASSERT_EQ(fra_put_int(FrameHeader, kHdrNoverfl, 0), 0);
    }
    // Cut a command line as the command loop does and run the verb.
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        if (line.rfind("ZOOM", 0) == 0) return ZOOM_CMD(mode);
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

// The panel of real read-outs: cleared on the first pass, one row a line
// from the first line asked for, the same pixels as the rows drawn one by one.
TEST_F(Cursors, PanelOfRealsOneRowALineFromItsFirstLine) {
    show();
    std::int32_t line = 0;
    const auto expected = panel_of([&](std::int32_t L) {
        line = L;
        READOUT_REAL("m:      ", 1.5F, 0, 2 * L);
        READOUT_REAL("sig m:  ", -0.25F, 0, 3 * L);
        READOUT_REAL("b:      ", 1234.5F, 0, 4 * L);
    });
    // Something left on the panel by an earlier tool goes with the first pass.
    bool fresh = true;
    ASSERT_EQ(cursor_panel_reals(fresh, line, {{"Lambda  ", 9.0F}}), 0);
    fresh = true;
    ASSERT_EQ(cursor_panel_reals(fresh, line,
                                 {{"m:      ", 1.5F}, {"sig m:  ", -0.25F}, {"b:      ", 1234.5F}},
                                 2),
              0);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(area(kWinReadout), expected);
}

// A tool that draws in one plane (a fitted peak in graph plane 2) and opens
// the panel afresh after a form gets a panel cleared to its background in
// every plane, not bars of what the form left there; its own write mask
// comes back.
TEST_F(Cursors, PanelIsClearedWhateverPlanesTheCallerDrawsIn) {
    show();
    std::int32_t line = 0;
    const auto expected = panel_of([&](std::int32_t L) {
        line = L;
        READOUT_REAL("Lambda  ", 9.0F, 0, 0);
    });
    StatusCode st = 0;
    WIN_SELECT(kWinReadout, st);
    V_SET_WMASK(-1);
    V_SET_BACKGROUND(255);
    V_CLEAR(0, 0, 9999, 9999);
    V_SET_WMASK(V_GRAPH_MASK_2());
    bool fresh = true;
    ASSERT_EQ(cursor_panel_reals(fresh, line, {{"Lambda  ", 9.0F}}), 0);
    EXPECT_EQ(area(kWinReadout), expected);
    EXPECT_EQ(drawing_state().V_wmask, V_GRAPH_MASK_2());
    V_SET_WMASK(-1);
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

// A cursor the user ends leaves no read-outs on the panel.
TEST_F(CursorsInteractive, ThePanelIsClearedWhenACursorEnds) {
    show();
    const PixelRect v = image_rect();
    const auto cleared = panel_of([](std::int32_t) {});
    const char* lines[] = {"CURSORS /BOX 100 200 20", "CURSORS /CIRCLE 256 256",
                           "CURSORS /VECTOR 100 100", "CURSORS /PIXEL", "CURSORS /CONIC"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        bool shown_readouts = false;
        test_host.host.mouse_move(v.x + 120, v.y + 140, 0, 10);
        test_host.host.schedule(200, [&] { shown_readouts = area(kWinReadout) != cleared; });
        test_host.host.click(kButtonLeft, v.x + 120, v.y + 140, 400);
        EXPECT_EQ(run(line), 0);
        EXPECT_TRUE(shown_readouts);
        EXPECT_EQ(area(kWinReadout), cleared);
    }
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
    four_byte_pixels();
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
    // The frame's counts are those of its pixels now.
    EXPECT_EQ(ncounts(),
              std::accumulate(FrameImage.begin(), FrameImage.begin() + kSide * kSide, std::int64_t{0}));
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

// A frame whose counts differ from pixel to pixel, so that a sum tells
// which pixels it took.
std::int32_t varied_count(std::int32_t r, std::int32_t c) { return (c * 7 + r * 13) % 101 + 3 * (c % 5); }

// The screen rectangle a cursor left drawn in the image area (the pixels
// that differ from before), relative to the area: x1, y1, x2, y2.
std::array<std::int32_t, 4> drawn_rect(const std::vector<std::uint8_t>& before,
                                       const std::vector<std::uint8_t>& after, std::int32_t width) {
    std::array<std::int32_t, 4> r{INT32_MAX, INT32_MAX, -1, -1};
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(width));
        const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(width));
        r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
    }
    return r;
}

// The box's read-out is that of exactly the frame pixels its outline
// encloses, at every magnification, typed or moved and sized with the
// mouse: the outline (left with /NOERASE) is found on the screen, the frame
// pixels under it worked out from the slot's origin and scale, and their
// counts summed here; the size shown and written back is the size summed.
TEST_F(CursorsInteractive, TheBoxReadsOutThePixelsItsOutlineEncloses) {
    struct Case {
        const char* what;
        std::int32_t side;       // frame side
        std::int32_t x, y, mag;  // DISPLAY_FRAME's centre and magnification
        bool zoom;               // shown by ZOOM (x y mag) after a whole view
        const char* line;
        std::int32_t move_x, move_y;  // pointer (viewport) in move mode; -1 none
        std::int32_t size_x, size_y;  // then in resize mode; -1 none
    };
    const Case cases[] = {
        {"typed at 1:1", 512, 256, 256, 1, false, "CURSORS /BOX 101 201 21 11 /NOERASE", -1, -1, -1, -1},
        {"typed, shrunk by 2", 1024, 512, 512, 1, false, "CURSORS /BOX 101 201 21 11 /NOERASE", -1, -1, -1, -1},
        {"typed, shrunk by 4", 2048, 1024, 1024, 1, false, "CURSORS /BOX 101 201 21 11 /NOERASE", -1, -1, -1, -1},
        {"typed, magnified 2", 512, 100, 200, 2, false, "CURSORS /BOX 101 201 21 11 /NOERASE", -1, -1, -1, -1},
        {"typed, zoomed 4", 512, 100, 200, 4, true, "CURSORS /BOX 100 200 20 10 /NOERASE", -1, -1, -1, -1},
        {"typed past the frame's edge", 512, 256, 256, 1, false, "CURSORS /BOX 5 300 20 10 /NOERASE", -1, -1, -1, -1},
        {"moved, shrunk by 2", 1024, 512, 512, 1, false, "CURSORS /BOX 101 201 21 /NOERASE", 201, 301, -1, -1},
        {"moved and sized, zoomed 4", 512, 100, 200, 4, true, "CURSORS /BOX 100 200 20 /NOERASE", 203, 250, 230, 241},
        {"sized, shrunk by 4", 2048, 1024, 1024, 1, false, "CURSORS /BOX 1001 1001 41 /NOERASE", -1, -1, 268, 251},
        {"moved and sized at 1:1", 512, 256, 256, 1, false, "CURSORS /BOX 100 200 20 /NOERASE", 301, 123, 310, 117},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(nullptr, "v.mfrm", c.side, varied_count);
        ASSERT_EQ(DISPLAY_FRAME(1, spec("v.mfrm"), 0, 0, 1000, c.x, c.y, c.zoom ? 1 : c.mag), 0);
        if (c.zoom) {
            SLAM_QUEUE_LINE("ZOOM " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                            std::to_string(c.mag));
            int kind = 0, position = 0;
            StatusCode st = 0;
            SLAM_READ_COMMAND(kind, position, st);
            std::int32_t mode = 1;
            ASSERT_EQ(ZOOM_CMD(mode), 0);
        }
        const DisplaySlot& slot = display_slots().slot[0];
        const PixelRect v = image_rect();
        const auto before = area(kWinImage);
        // Each event after the pass of the one before (a pass drops the
        // events queued while it sleeps).
        std::int32_t at = 10;
        if (c.move_x >= 0) test_host.host.mouse_move(v.x + c.move_x, v.y + c.move_y, 0, at += 150);
        if (c.size_x >= 0) {
            test_host.host.click(kButtonRight, v.x, v.y, at += 150);
            test_host.host.mouse_move(v.x + c.size_x, v.y + c.size_y, 0, at += 150);
        }
        // The panel as the last pass left it (a cursor the user ends
        // clears it).
        std::vector<std::uint8_t> panel;
        test_host.host.schedule(at += 150, [&] { panel = area(kWinReadout); });
        test_host.host.click(kButtonLeft, v.x, v.y, at + 20);
        log.clear();
        ASSERT_EQ(run(c.line), 0);
        if (panel.empty()) panel = area(kWinReadout);

        const auto [x1, y1, x2, y2] = drawn_rect(before, area(kWinImage), v.w);
        ASSERT_LE(x1, x2) << "no outline";
        // The frame pixels under the outline's screen pixels: whole ones.
        std::int32_t fx1 = 0, fx2 = 0, fy1 = 0, fy2 = 0;
        const float m = slot.magnification;
        if (m >= 1.0F) {
            const auto k = static_cast<std::int32_t>(m);
            EXPECT_EQ(x1 % k, 0);
            EXPECT_EQ((x2 + 1) % k, 0);
            EXPECT_EQ(y1 % k, 0);
            EXPECT_EQ((y2 + 1) % k, 0);
            fx1 = slot.origin_column + x1 / k;
            fx2 = slot.origin_column + (x2 + 1) / k - 1;
            fy1 = slot.origin_row + y1 / k;
            fy2 = slot.origin_row + (y2 + 1) / k - 1;
        } else {
            const auto k = static_cast<std::int32_t>(std::lround(1.0F / m));
            fx1 = slot.origin_column + x1 * k;
            fx2 = slot.origin_column + (x2 + 1) * k - 1;
            fy1 = slot.origin_row + y1 * k;
            fy2 = slot.origin_row + (y2 + 1) * k - 1;
        }
        ASSERT_GE(fx1, 0);
        ASSERT_LT(fx2, c.side);
        std::int64_t total = 0;
        std::int32_t peak = 0;
        for (std::int32_t r = fy1; r <= fy2; ++r)
            for (std::int32_t col = fx1; col <= fx2; ++col) {
                total += varied_count(r, col);
                peak = std::max(peak, varied_count(r, col));
            }
        const CursorsBoxResults& res = cursors_box_results();
        EXPECT_EQ(res.total, total);
        EXPECT_EQ(res.maximum, peak);
        using Edges = std::array<std::int32_t, 4>;
        EXPECT_EQ((Edges{res.x1, res.y1, res.x2, res.y2}), (Edges{fx1, fy1, fx2, fy2}));
        const std::int32_t w = fx2 - fx1 + 1, h = fy2 - fy1 + 1;
        EXPECT_FLOAT_EQ(res.mean, static_cast<float>(total) / static_cast<float>(w * h));
        const ParamTable<6>& t = cursors_box_params().table;
        EXPECT_EQ(t.values[2].str(), std::to_string(w));
        EXPECT_EQ(t.values[3].str(), std::to_string(h));
        EXPECT_EQ(logged("!> X, Y, Total Counts: ").substr(23 + 20), i10(total));
        // The panel's "Width,Ht" row is the size summed.
        std::int32_t tw = 0, th = 0, td = 0;
        V_TEXT_EXTENT("M", tw, th, td);
        const auto& shown = panel;
        const auto expected = panel_of([&](std::int32_t L) {
            READOUT_INT_PAIR("XY-Pixel", res.xc, c.side - 1 - res.yc, 0, 0);
            READOUT_INT_PAIR("Width,Ht", w, h, 0, L);
        });
        std::int32_t px = 0, py = 0, pw = 0, ph = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinReadout, px, py, pw, ph, st);
        const auto row = static_cast<std::ptrdiff_t>(th + td) * pw;
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + row, shown.begin())) << "XY-Pixel";
        EXPECT_TRUE(std::equal(expected.begin() + row, expected.begin() + 2 * row, shown.begin() + row)) << "Width,Ht";
    }
}

// A box given where the zoomed display shows nothing of the frame has no
// pixels an outline could enclose: refused in words, nothing drawn.
TEST_F(Cursors, ABoxOutsideThePartShownIsRefused) {
    write();
    ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, 100, 200, 4), 0);
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /BOX 400 400 20 10"), -1);
    EXPECT_EQ(pending_error_text().str(), "The box 20 x 10 at 400, 400 lies outside the part of the frame shown");
    EXPECT_EQ(area(kWinImage), image);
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

// ---- The circle ------------------------------------------------------------------

// The frame's geometry with the detector square to the beam.
void square_to_beam(HeaderBuffer& h) { put_reals(h, kHdrAngles, {0.0F, 0.0F, 30.0F, 20.0F}); }

TEST_F(Cursors, CircleFromAScriptLogsTheRingOfItsRadius) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /CIRCLE 100 200 64"), 0);
    // The ring of radius 64 about the beam centre on a detector square to
    // the beam (the frame's own swing of 10 degrees is left out).
    const float D = FRA_DIST_TO_PIXELS(8.0F);
    const CursorsCircleResults& r = cursors_circle_results();
    const float ring = geo_two_theta(geo_detector_state(D, 0.0F, 1.5418F), 64.0F, 0.0F);
    EXPECT_NEAR(r.two_theta, ring, 1e-3);
    const double d = 1.5418 / (2.0 * std::sin(ring * M_PI / 360.0));
    EXPECT_NEAR(r.d_spacing, d, 1e-3 * d);
    EXPECT_NEAR(r.layer, 1.5418 / (1.0 - std::cos(ring * M_PI / 180.0)), 0.5);
    EXPECT_EQ(r.counts, 1000);
    EXPECT_EQ(logged("!> X, Y, Counts (@cen):"),
              "!> X, Y, Counts (@cen):" + i10(100) + i10(200) + i10(1000));
    EXPECT_EQ(logged("!> Radius in pixels:   "), "!> Radius in pixels:       64.000");
    EXPECT_EQ(logged("!> Radius in degrees:  "),
              "!> Radius in degrees:  " + readout_fixed(r.two_theta, 10, 3));
    EXPECT_EQ(logged("!> Parallel arc in degrees:"),
              "!> Parallel arc in degrees:" + readout_fixed(r.parallel_arc, 10, 3));
    EXPECT_EQ(logged("!> Perpendicular arc in degrees:"),
              "!> Perpendicular arc in degrees:" + readout_fixed(r.perpendicular_arc, 10, 3));
    EXPECT_NE(logged("!> CIRCLE Statistics:  "), "");
    const ParamTable<5>& t = cursors_circle_params().table;
    EXPECT_EQ(t.values[0].str(), "100");
    EXPECT_EQ(t.values[1].str(), "200");
    EXPECT_EQ(t.values[2].str(), "64");
    EXPECT_EQ(area(kWinImage), image);  // drawn in XOR and taken away again
    EXPECT_EQ(area(kWinReadout), panel_of([&](std::int32_t L) {
                  READOUT_INT("Counts  ", 1000, 0, 0);
                  READOUT_INT_PAIR("XY-Pixel", 100, 200, 0, L);
                  READOUT_INT("R-Pixels", 64, 0, 2 * L);
                  READOUT_REAL("Degrees ", r.two_theta, 0, 3 * L);
                  READOUT_REAL("Angstrms", r.d_spacing, 0, 4 * L);
                  READOUT_REAL("Layer(A)", r.layer, 0, 5 * L);
                  READOUT_REAL("Spindle ", r.spindle, 0, 6 * L);
                  READOUT_REAL("Para-Arc", r.parallel_arc, 0, 7 * L);
                  READOUT_REAL("Perp-Arc", r.perpendicular_arc, 0, 8 * L);
              }));
}

TEST_F(Cursors, CircleOnTheBeamCentreAndOfRadiusZero) {
    show(square_to_beam);
    // The beam centre (256, 256) with the row from the bottom, radius 0.
    EXPECT_EQ(run("CURSORS /CIRCLE 256 256 0"), 0);
    const CursorsCircleResults& r = cursors_circle_results();
    EXPECT_EQ(r.spindle, 0.0F);
    EXPECT_EQ(r.parallel_arc, 0.0F);
    EXPECT_EQ(r.perpendicular_arc, 0.0F);
    EXPECT_EQ(r.two_theta, 0.0F);
    EXPECT_EQ(r.d_spacing, 0.0F);
    EXPECT_EQ(r.layer, 0.0F);
    // Off the centre the arcs are not 0 (phi 30, chi 20).
    EXPECT_EQ(run("CURSORS /CIRCLE 300 260 0"), 0);
    EXPECT_NE(r.spindle, 0.0F);
    EXPECT_NE(r.parallel_arc, 0.0F);
    EXPECT_NE(r.perpendicular_arc, 0.0F);
}

TEST_F(Cursors, WideFramesScaleTheDistanceDifferently) {
    show(square_to_beam);
    // The same header with 1100 columns and rows (the slot stays as shown).
    HeaderBuffer h = FrameHeader;
    ASSERT_EQ(fra_put_int(h, kHdrNcols, 1100), 0);
    ASSERT_EQ(fra_put_int(h, kHdrNrows, 1100), 0);
    const float D = FRA_DIST_TO_PIXELS(8.0F);
    const std::span<const std::int32_t> image(FrameImage);
    std::int32_t x = 256, y = 256, radius = 64;
    CursorsCircleResults c;
    ASSERT_EQ(CURSORS_CIRCLE_TRACK(1, x, y, radius, image, h, c, 0, 1, 0, 0.0F), 0);
    const float lambda = 1.5418F;
    EXPECT_NEAR(c.two_theta,
                geo_two_theta(geo_detector_state(D * 1100.0F / 512.0F, 0.0F, lambda), 64.0F, 0.0F),
                1e-3);
    // The vector scales by the whole ratio 2: from the beam centre 100 right.
    std::int32_t dx = 100, dy = 0;
    x = 256;
    y = 256;
    CursorsVectorResults v;
    ASSERT_EQ(CURSORS_VECTOR_TRACK(1, x, y, dx, dy, image, h, v, 0, 1, 0, 0.0F), 0);
    EXPECT_NEAR(v.angle, geo_two_theta(geo_detector_state(2.0F * D, 0.0F, lambda), 100.0F, 0.0F),
                1e-3);
}

TEST_F(Cursors, PoleFiguresAreRefused) {
    show([](HeaderBuffer& h) {
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrType, "Pole Figure", 0, st);
    });
    const auto image = area(kWinImage);
    const std::pair<const char*, const char*> cases[] = {
        {"CURSORS /CIRCLE 100 200 64", "!> CIRCLE Statistics:  "},
        {"CURSORS /VECTOR 100 200 5 5", "!> VECTOR Statistics:  "}};
    for (const auto& [line, title] : cases) {
        SCOPED_TRACE(line);
        log.clear();
        EXPECT_EQ(run(line), kPoleFramesNotSupported);
        EXPECT_EQ(area(kWinImage), image);  // nothing drawn
        EXPECT_EQ(logged(title), "");
        EXPECT_EQ(logged("!>"), "");
    }
    EXPECT_EQ(cursors_circle_params().table.values[0].str(), "100");
    EXPECT_EQ(cursors_vector_params().table.values[2].str(), "5");
    EXPECT_TRUE(cursor_is_pole_figure("POLE FIGURE"));
    EXPECT_TRUE(cursor_is_pole_figure("pole figX"));
    EXPECT_FALSE(cursor_is_pole_figure("POLE FI"));
    EXPECT_FALSE(cursor_is_pole_figure("UNWARPED"));
}

TEST_F(Cursors, CircleWithoutTypeReturnsAtOnce) {
    write();
    ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, 256, 256, 1), 0);
    // Take the TYPE line's label away.
    const std::string_view all(FrameHeader.data(), FrameHeader.size());
    const std::size_t at = all.find("TYPE   :");
    ASSERT_NE(at, std::string_view::npos);
    FrameHeader[at] = 'X';
    const StatusCode status = run("CURSORS /CIRCLE 100 200 64");
    EXPECT_NE(status, 0);
    EXPECT_NE(status, kNoFrameDisplayed);
    EXPECT_EQ(logged("!>"), "") << ::testing::PrintToString(log);  // no block
}

TEST_F(CursorsInteractive, CircleWithoutItsRadiusIsInteractiveAndResizes) {
    write();
    ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, 256, 256, 2), 0);
    ASSERT_EQ(display_slots().slot[0].magnification, 2.0F);
    const auto image = area(kWinImage);
    const PixelRect v = image_rect();
    // The centre starts on the middle of the displayed pixel (256, 255 from
    // the top): origin (128, 128), so at (257, 255).
    std::int32_t start_x = 0, start_y = 0;
    test_host.host.schedule(5, [&] {
        start_x = test_host.host.pointer_x;
        start_y = test_host.host.pointer_y;
    });
    // Change size, the pointer on the bottom row 100 pixels from the left.
    test_host.host.click(kButtonRight, v.x, v.y, 10);
    PixelRect confined{};
    std::int32_t row_min = 0, row_max = 0;
    test_host.host.schedule(50, [&] { confined = test_host.host.confinement; });
    test_host.host.mouse_move(v.x + 100, v.y + v.h - 1, 0, 100);
    test_host.host.schedule(300, [&] {
        // The circle's extent on its centre row.
        const auto now = area(kWinImage);
        row_min = v.w;
        row_max = -1;
        for (int px = 0; px < v.w; ++px) {
            const std::size_t i = static_cast<std::size_t>(255 * v.w + px);
            if (now[i] != image[i]) {
                row_min = std::min(row_min, px);
                row_max = std::max(row_max, px);
            }
        }
    });
    test_host.host.click(kButtonLeft, v.x, v.y, 400);
    EXPECT_EQ(run("CURSORS /CIRCLE 256 256"), 0);
    EXPECT_EQ(start_x, v.x + 257);
    EXPECT_EQ(start_y, v.y + 255);
    // Resize mode: the pointer held from (1, 1) of the viewport.
    EXPECT_EQ(confined.x, v.x + 1);
    EXPECT_EQ(confined.y, v.y + 1);
    EXPECT_EQ(cursors_circle_params().table.values[2].str(), "100");
    EXPECT_EQ(row_min, 257 - 200);  // drawn with a display radius of 200
    EXPECT_EQ(row_max, 257 + 200);
    EXPECT_EQ(area(kWinImage), image);
    EXPECT_FALSE(test_host.host.pointer_confined());
}

// ---- The vector ------------------------------------------------------------------

TEST_F(Cursors, VectorFromAScriptKeepsItsExtent) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /VECTOR 100 100 -5 7"), 0);
    const ParamTable<6>& t = cursors_vector_params().table;
    EXPECT_EQ(t.values[0].str(), "100");
    EXPECT_EQ(t.values[1].str(), "100");
    EXPECT_EQ(t.values[2].str(), "-5");
    EXPECT_EQ(t.values[3].str(), "7");
    EXPECT_EQ(logged("!> Origin X,Y,Counts:  "),
              "!> Origin X,Y,Counts:  " + i10(100) + i10(100) + i10(2));
    EXPECT_EQ(logged("!> Endpnt X,Y,Counts:  "),
              "!> Endpnt X,Y,Counts:  " + i10(95) + i10(107) + i10(2));
    EXPECT_EQ(logged("!> Midpoint X, Y:      "),
              "!> Midpoint X, Y:      " + readout_fixed(97, 10, 2) + readout_fixed(104, 10, 2));
    EXPECT_EQ(logged("!> Distance(pixels):   "),
              "!> Distance(pixels):   " + readout_fixed(std::hypot(5.0, 7.0), 10, 2));
    const CursorsVectorResults& r = cursors_vector_results();
    EXPECT_EQ(logged("!> Chi(degrees):       "),
              "!> Chi(degrees):       " + readout_fixed(r.chi, 10, 2));
    EXPECT_NE(logged("!> VECTOR Statistics:  "), "");
    EXPECT_EQ(area(kWinImage), image);
    EXPECT_EQ(area(kWinReadout), panel_of([&](std::int32_t L) {
                  READOUT_INT("OrigCnts", 2, 0, 0);
                  READOUT_INT("EndpCnts", 2, 0, L);
                  READOUT_INT("X-Origin", 100, 0, 2 * L);
                  READOUT_INT("Y-Origin", 100, 0, 3 * L);
                  READOUT_INT("X-Endpt ", 95, 0, 4 * L);
                  READOUT_INT("Y-Endpt ", 107, 0, 5 * L);
                  READOUT_INT("X-Midpt ", 97, 0, 6 * L);
                  READOUT_INT("Y-Midpt ", 104, 0, 7 * L);  // NINT(-3.5) = -4 rows
                  READOUT_REAL("D-Pixel ", r.length, 0, 8 * L);
                  READOUT_REAL("D-Deg   ", r.angle, 0, 9 * L);
                  READOUT_REAL("D-Angst ", r.d_spacing, 0, 10 * L);
                  READOUT_REAL("Chi     ", r.chi, 0, 11 * L);
              }));
}

TEST_F(Cursors, VectorDirections) {
    show();
    struct Case {
        const char* extent;
        float chi;
    };
    // The conic cursor's chi: 0 pointing down, 90 pointing right.
    const Case cases[] = {{"0 10", 180.0F}, {"10 0", 90.0F}, {"-10 0", -90.0F}, {"0 -10", 0.0F},
                          {"0 0", 0.0F}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extent);
        EXPECT_EQ(run(std::string("CURSORS /VECTOR 200 200 ") + k.extent), 0);
        EXPECT_FLOAT_EQ(cursors_vector_results().chi, k.chi);
    }
    // No length: one scattering direction at both ends.
    EXPECT_EQ(cursors_vector_results().angle, 0.0F);
    EXPECT_EQ(cursors_vector_results().d_spacing, 0.0F);
    EXPECT_EQ(cursors_vector_results().length, 0.0F);
}

// On a zoomed display (magnification 2, origin 128, 128) a typed box and a
// typed vector are read out and kept where they were typed, though the
// display places them at its own resolution.
TEST_F(Cursors, TypedPositionsOnAZoomedDisplayAreUsedAsTyped) {
    show();
    ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, 256, 256, 2), 0);
    ASSERT_EQ(display_slots().slot[0].magnification, 2.0F);
    EXPECT_EQ(run("CURSORS /BOX 301 200 21 10"), 0);
    const CursorsBoxResults& b = cursors_box_results();
    EXPECT_EQ(b.xc, 301);
    EXPECT_EQ(b.yc, 311);  // rows from the top
    EXPECT_EQ(b.x1, 291);
    EXPECT_EQ(b.x2, 311);
    EXPECT_EQ(b.y1, 306);
    EXPECT_EQ(b.y2, 315);
    EXPECT_EQ(logged("!> X, Y, Total Counts: ").substr(23, 20), i10(301) + i10(200));
    EXPECT_EQ(cursors_box_params().table.values[0].str(), "301");
    EXPECT_EQ(cursors_box_params().table.values[1].str(), "200");

    EXPECT_EQ(run("CURSORS /VECTOR 301 200 10 0"), 0);
    const CursorsVectorResults& v = cursors_vector_results();
    EXPECT_EQ(v.ox, 301);
    EXPECT_EQ(v.oy, 311);
    EXPECT_EQ(v.ex, 311);
    EXPECT_EQ(v.ey, 311);
    EXPECT_FLOAT_EQ(v.chi, 90.0F);
    EXPECT_EQ(cursors_vector_params().table.values[0].str(), "301");
    EXPECT_EQ(cursors_vector_params().table.values[1].str(), "200");
}

// On a shrunken display (a 1024 frame in half the pixels) the pixel, conic
// and circle cursors read at the pixel typed and keep it, though the
// display can place their mark only on every second pixel.
TEST_F(Cursors, TypedPositionsOnAShrunkenDisplayAreReadAsTyped) {
    // Each pixel's count names its column and row from the top.
    auto counts = [](std::int32_t r, std::int32_t c) { return (r % 1000) * 1000 + c; };
    write(nullptr, "big.mfrm", 1024, +counts);
    ASSERT_EQ(DISPLAY_FRAME(1, spec("big.mfrm"), 0, 0, 1000, 512, 512, 1), 0);
    ASSERT_EQ(display_slots().slot[0].magnification, 0.5F);
    const std::int32_t at = counts(1023 - 600, 700);
    struct Case {
        const char* line;
        std::function<std::int32_t()> counts;
        std::function<const FixedText<80>*()> x;  // the positional values kept
    };
    const Case cases[] = {
        {"CURSORS /PIXEL 700 600", [] { return cursors_pixel_results().counts; },
         [] { return cursors_pixel_params().table.values.data(); }},
        {"CURSORS /CONIC 700 600", [] { return cursors_conic_results().counts; },
         [] { return cursors_conic_params().table.values.data(); }},
        {"CURSORS /CIRCLE 700 600 50", [] { return cursors_circle_results().counts; },
         [] { return cursors_circle_params().table.values.data(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), 0);
        EXPECT_EQ(c.counts(), at);
        EXPECT_EQ(c.x()[0].str(), "700");
        EXPECT_EQ(c.x()[1].str(), "600");
    }
}

TEST_F(Cursors, VectorFromTheBeamCentreMeasuresTwoTheta) {
    show(square_to_beam);
    EXPECT_EQ(run("CURSORS /VECTOR 256 256 100 50"), 0);
    const float D = FRA_DIST_TO_PIXELS(8.0F);
    const float two_theta = geo_two_theta(geo_detector_state(D, 0.0F, 1.5418F), 100.0F, 50.0F);
    const CursorsVectorResults& r = cursors_vector_results();
    EXPECT_NEAR(r.angle, two_theta, 1e-3);
    EXPECT_NEAR(r.d_spacing, 0.5 * 1.5418 / std::sin(0.5 * two_theta * M_PI / 180.0), 1e-3);
}

TEST_F(CursorsInteractive, VectorOriginCountsFrozenInEndpointMode) {
    show();
    four_byte_pixels();
    const auto image = area(kWinImage);
    const PixelRect v = image_rect();
    // The origin onto the bright square (100, 311 from the top), then the
    // origin is fixed and its pixel changes under it; the end moves.
    test_host.host.mouse_move(v.x + 100, v.y + 311, 0, 10);
    test_host.host.click(kButtonRight, v.x, v.y, 100);
    test_host.host.schedule(150, [] { FrameImage[311 * kSide + 100] = 555; });
    test_host.host.mouse_move(v.x + 130, v.y + 300, 0, 200);
    test_host.host.click(kButtonLeft, v.x, v.y, 400);
    EXPECT_EQ(run("CURSORS /VECTOR 50 50 10"), 0);  // DY missing: interactive
    const CursorsVectorResults& r = cursors_vector_results();
    EXPECT_EQ(r.origin_counts, 1000);
    EXPECT_EQ(r.end_counts, 2);
    EXPECT_EQ(r.ex, 130);
    EXPECT_EQ(r.ey, 300);
    const ParamTable<6>& t = cursors_vector_params().table;
    EXPECT_EQ(t.values[0].str(), "100");
    EXPECT_EQ(t.values[1].str(), "200");
    EXPECT_EQ(t.values[2].str(), "30");
    EXPECT_EQ(t.values[3].str(), "11");
    EXPECT_EQ(area(kWinImage), image);
}

// ---- The drawing routines --------------------------------------------------------

TEST_F(Cursors, CrosshairAndArrowPixelForPixel) {
    show();
    auto drawn = [&](const std::function<void()>& draw) {
        StatusCode st = 0;
        WIN_SELECT(kWinImage, st);
        V_SET_DRAW_MODE(0);
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, 9999, 9999);
        V_SET_COLOR(V_OVERLAY_COLOR());
        draw();
        return area(kWinImage);
    };
    struct Case {
        std::array<std::int32_t, 4> args;
        bool arrow;
        std::function<void()> lines;
    };
    const std::vector<Case> cases = {
        // Arms min(r, 8).
        {{100, 100, 5, 5}, false, [] {
             V_ELLIPSE(100, 100, 5, 5);
             V_LINE(95, 100, 105, 100);
             V_LINE(100, 95, 100, 105);
         }},
        {{200, 150, 20, 20}, false, [] {
             V_ELLIPSE(200, 150, 20, 20);
             V_LINE(192, 150, 208, 150);
             V_LINE(200, 142, 200, 158);
         }},
        // dy 0 counts as 1: p = NINT(6 x 30 / sqrt(901)) = 6, q = 0.
        {{100, 100, 30, 0}, true, [] {
             V_LINE(100, 106, 100, 94);
             V_LINE(97, 100, 130, 100);
             V_LINE(130, 94, 130, 106);
         }},
        // Both 0: p = q = NINT(6 / sqrt 2) = 4; halves toward zero.
        {{100, 100, 0, 0}, true, [] {
             V_LINE(96, 104, 104, 96);
             V_LINE(98, 98, 100, 100);
             V_LINE(104, 96, 96, 104);
         }},
        // Negative: p = NINT(-18 / 5) = -4 (-3.6), q = NINT(24 / 5) = 5; -4 / 2 = -2, 5 / 2 = 2.
        {{300, 300, -30, 40}, true, [] {
             V_LINE(295, 296, 305, 304);
             V_LINE(302, 298, 270, 340);
             V_LINE(275, 344, 265, 336);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.args));
        const auto expected = drawn(k.lines);
        const auto got = drawn([&] {
            std::array<std::int32_t, 4> a = k.args;
            if (k.arrow)
                CURSORS_DRAW_ARROW(a[0], a[1], a[2], a[3]);
            else
                CURSORS_DRAW_CROSSHAIR(a[0], a[1], a[2], a[3]);
        });
        EXPECT_EQ(got, expected);
    }
}

// ---- The rotated box ---------------------------------------------------------------

TEST(RotatedBoxCorners, UprightLyingAndTurned) {
    struct Case {
        const char* what;
        std::int32_t cx, cy, w, h, xr, yr;
        std::array<std::int32_t, 4> x, y;
    };
    // Rotation centre (256, 255): the beam in the middle of the frame.
    const Case cases[] = {
        {"above: upright", 256, 100, 20, 40, 256, 255, {246, 266, 266, 246}, {80, 80, 120, 120}},
        {"on the centre: upright", 256, 255, 20, 40, 256, 255, {246, 266, 266, 246},
         {235, 235, 275, 275}},
        {"right: lying", 400, 255, 20, 40, 256, 255, {380, 420, 420, 380}, {245, 245, 265, 265}},
        {"left: lying", 100, 255, 21, 41, 256, 255, {80, 120, 120, 80}, {245, 245, 265, 265}},
        {"diagonal: turned 45", 356, 355, 20, 40, 256, 255, {335, 349, 377, 363},
         {348, 334, 362, 376}},
        {"other diagonal", 156, 355, 20, 40, 256, 255, {135, 163, 177, 149},
         {362, 334, 348, 376}},
        {"swing +90: lying", 300, 200, 20, 40, 1, -1, {280, 320, 320, 280}, {190, 190, 210, 210}},
        {"swing +90 in column 1: upright", 1, 200, 20, 40, 1, -1, {-9, 11, 11, -9},
         {180, 180, 220, 220}},
        {"swing -90: lying", 1, 200, 20, 40, -1, -1, {-19, 21, 21, -19}, {190, 190, 210, 210}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::array<std::int32_t, 4> x{}, y{};
        CURSORS_RBOX_CORNERS(x, y, k.cx, k.cy, k.w, k.h, k.xr, k.yr);
        EXPECT_EQ(x, k.x);
        EXPECT_EQ(y, k.y);
        // Corner 2 the topmost, corner 4 the lowest.
        EXPECT_EQ(*std::min_element(y.begin(), y.end()), y[1]);
        EXPECT_EQ(*std::max_element(y.begin(), y.end()), y[3]);
    }
    // A turned box: its height runs from the rotation centre (2 -> 3 points
    // along the diagonal), its width across it.
    std::array<std::int32_t, 4> x{}, y{};
    CURSORS_RBOX_CORNERS(x, y, 356, 355, 20, 40, 256, 255);
    EXPECT_EQ(x[2] - x[1], y[2] - y[1]);
    EXPECT_NEAR(std::hypot(x[2] - x[1], y[2] - y[1]), 40.0, 1.0);
    EXPECT_NEAR(std::hypot(x[1] - x[0], y[1] - y[0]), 20.0, 1.0);
}

TEST(RotatedBoxFill, OnlyThePixelsOfTheTurnedBoxInsideTheFrame) {
    // A frame of 40 columns and 30 rows followed by a guard.
    constexpr std::int32_t ncols = 40, nrows = 30;
    struct Case {
        const char* what;
        std::int32_t cx, cy, w, h, xr, yr;
    };
    const Case cases[] = {{"turned past the left and top", 3, 2, 12, 16, 20, 20},
                          {"turned past the right and bottom", 36, 27, 10, 20, 20, 15},
                          {"upright past the bottom", 20, 28, 9, 11, 20, 5},
                          {"lying past the left", 2, 15, 7, 13, 30, 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::int32_t> image(ncols * nrows + 200, 2);
        std::array<std::int32_t, 4> x{}, y{};
        CURSORS_RBOX_CORNERS(x, y, k.cx, k.cy, k.w, k.h, k.xr, k.yr);
        CURSORS_RBOX_FILL(x, y, 77, image, ncols, nrows);
        // The signed distance of (c, r) inside every side (corners in order
        // around the box), in pixels.
        auto inside = [&](double c, double r) {
            double least = 1e9;
            double area2 = 0.0;
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t j = (i + 1) % 4;
                area2 += static_cast<double>(x[i]) * y[j] - static_cast<double>(x[j]) * y[i];
            }
            const double sign = area2 > 0 ? 1.0 : -1.0;
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t j = (i + 1) % 4;
                const double ex = x[j] - x[i], ey = y[j] - y[i];
                const double len = std::hypot(ex, ey);
                if (len == 0.0) continue;
                least = std::min(least, sign * (ex * (r - y[i]) - ey * (c - x[i])) / len);
            }
            return least;
        };
        int filled = 0;
        for (std::int32_t r = 0; r < nrows; ++r)
            for (std::int32_t c = 0; c < ncols; ++c) {
                const bool set = image[static_cast<std::size_t>(r * ncols + c)] == 77;
                filled += set ? 1 : 0;
                const double d = inside(c, r);
                if (set) {
                    EXPECT_GE(d, -1.0) << c << ", " << r;
                }
                if (d >= 1.0) {
                    EXPECT_TRUE(set) << c << ", " << r;
                }
            }
        EXPECT_GT(filled, 10);
        for (std::size_t i = ncols * nrows; i < image.size(); ++i) ASSERT_EQ(image[i], 2) << i;
    }
}

TEST_F(Cursors, RotatedBoxUprightInTheBeamColumn) {
    // Swing 0 with the beam in column 100: a box above it stands upright
    // over the bright square.
    show([](HeaderBuffer& h) {
        put_reals(h, kHdrAngles, {0.0F, 0.0F, 0.0F, 0.0F});
        put_reals(h, kHdrCenter, {100.0F, 100.0F});
    });
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /RBOX 100 200 20 10"), 0);
    EXPECT_EQ(cursors_rbox_centre().x, 100);
    EXPECT_EQ(cursors_rbox_centre().y, 411);
    // Columns 90..110 and rows 306..316 from the top.
    std::int64_t total = 0;
    for (int r = 306; r <= 316; ++r)
        for (int c = 90; c <= 110; ++c) total += count_at(r, c);
    const CursorsBoxResults& r = cursors_rbox_results();
    EXPECT_EQ(r.total, total);
    EXPECT_FLOAT_EQ(r.mean, static_cast<float>(total) / 231.0F);
    EXPECT_EQ(logged("!> X, Y, Total Counts: "),
              "!> X, Y, Total Counts: " + i10(100) + i10(200) + i10(total));
    EXPECT_NE(logged("!> RBOX Statistics:  "), "");
    EXPECT_EQ(logged("!> Average counts:     "),
              "!> Average counts:     " + readout_fixed(r.mean, 10, 2));
    EXPECT_EQ(area(kWinImage), image);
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
    const ParamTable<6>& t = cursors_rbox_params().table;
    EXPECT_EQ(t.values[2].str(), "20");
    EXPECT_EQ(t.values[3].str(), "10");
}

TEST_F(Cursors, RotatedBoxCentreFollowsTheSwing) {
    struct Case {
        float swing;
        std::int32_t xr, yr;
    };
    // Beam centre (256, 255 from the top); at 30 degrees the beam column
    // is 256 + tan 30 x D.
    const float D = FRA_DIST_TO_PIXELS(8.0F);
    const Case cases[] = {{0.0F, 256, 255},
                          {90.0F, 1, -1},
                          {-90.05F, -1, -1},
                          {30.0F, conic_nint(256.0 + std::tan(M_PI / 6.0) * D), 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.swing);
        show([&](HeaderBuffer& h) { put_reals(h, kHdrAngles, {k.swing, 0.0F, 0.0F, 0.0F}); });
        const auto image = area(kWinImage);
        EXPECT_EQ(run("CURSORS /RBOX 300 300 20 10"), 0);
        EXPECT_EQ(cursors_rbox_centre().x, k.xr);
        EXPECT_EQ(cursors_rbox_centre().y, k.yr);
        EXPECT_EQ(area(kWinImage), image);  // corners included
    }
}

TEST_F(CursorsInteractive, RotatedBoxResizesWithAbsolutePositions) {
    show();
    const PixelRect v = image_rect();
    PixelRect confined{};
    std::int32_t pointer_x = 0, pointer_y = 0;
    // Centre (256, 50 from the top): hlim = 50, wlim = 64.
    test_host.host.click(kButtonRight, v.x, v.y, 10);
    test_host.host.schedule(50, [&] {
        confined = test_host.host.confinement;
        pointer_x = test_host.host.pointer_x;
        pointer_y = test_host.host.pointer_y;
    });
    test_host.host.mouse_move(v.x + 40, v.y + 83, 0, 100);
    test_host.host.click(kButtonLeft, v.x, v.y, 400);
    EXPECT_EQ(run("CURSORS /RBOX 256 461 20"), 0);
    EXPECT_EQ(confined.x, v.x + 2);
    EXPECT_EQ(confined.y, v.y + 2);
    EXPECT_EQ(confined.w, 128);
    EXPECT_EQ(confined.h, 100);
    // The pointer at (wd, 2 hlim - hd + 3) for the 20 x 32 box.
    EXPECT_EQ(pointer_x, v.x + 20);
    EXPECT_EQ(pointer_y, v.y + 100 - 32 + 3);
    const ParamTable<6>& t = cursors_rbox_params().table;
    EXPECT_EQ(t.values[2].str(), "40");
    EXPECT_EQ(t.values[3].str(), "20");
    EXPECT_EQ(t.values[0].str(), "256");
}

TEST_F(CursorsInteractive, RotatedBoxEraseFillsTheTurnedBox) {
    show();  // beam centre (256, 255 from the top)
    four_byte_pixels();
    cursors_services().erase_prompt = [](TextIn, TextIn, TextIn, float, float, FixedText<80>&,
                                         float& value) {
        value = 77.0F;
        return -2;
    };
    const PixelRect v = image_rect();
    test_host.host.click(kButtonMiddle, v.x, v.y, 10);  // DELETE
    test_host.host.click(kButtonLeft, v.x, v.y, 300);
    // Centre (4, 5 from the top) on the diagonal through the beam, 12 x 20
    // (the height given is kept as the remembered 32): turned, past the
    // left and top edges.
    EXPECT_EQ(run("CURSORS /RBOX 4 506 12"), 0);
    const CursorsRboxCentre centre = cursors_rbox_centre();
    std::array<std::int32_t, 4> x{}, y{};
    CURSORS_RBOX_CORNERS(x, y, 4, 5, 12, 32, centre.x, centre.y);
    std::vector<std::int32_t> expected(static_cast<std::size_t>(kSide * kSide));
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) expected[static_cast<std::size_t>(r * kSide + c)] = count_at(r, c);
    CURSORS_RBOX_FILL(x, y, 77, expected, kSide, kSide);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), FrameImage.begin()));
    // Not the whole upright rectangle around it, and nothing on the rows
    // before (a column below 0 would run into them).
    EXPECT_EQ(FrameImage[static_cast<std::size_t>(0 * kSide + 9)], 2);
    EXPECT_GT(std::count(FrameImage.begin(), FrameImage.begin() + kSide * kSide, 77), 20);
    EXPECT_EQ(ncounts(),
              std::accumulate(FrameImage.begin(), FrameImage.begin() + kSide * kSide, std::int64_t{0}));
    for (int c = kSide - 20; c < kSide; ++c)
        EXPECT_EQ(FrameImage[static_cast<std::size_t>(c)], 2) << c;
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
    std::vector<std::int32_t> picks = {6, 4, 1};  // Conic, Pixel, Exit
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
        if (p == 4) BRK_SET(1);  // the pixel cursor then ends at its first event
        return p;
    };
    // The conic runs interactively (no position on the command line).
    test_host.host.click(kButtonLeft, 100, 100, 50);
    test_host.host.click(kButtonLeft, 100, 100, 300);
    EXPECT_EQ(run("CURSORS"), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"CURSORS", "CURSORS", "CURSORS"}));
    EXPECT_EQ(break_flag().value.load(), 0);
}

TEST_F(Cursors, MenuEndsOnAFailureWithoutABreak) {
    show();
    display_state().current_slot = -1;  // the pixel cursor finds no frame
    int shown = 0;
    cursors_services().option_menu = [&](std::int32_t, TextIn, std::span<const FixedText<32>>,
                                         std::span<const FixedText<64>>, std::int32_t,
                                         std::int32_t&) {
        ++shown;
        return 4;  // Pixel
    };
    EXPECT_EQ(run("CURSORS"), kNoFrameDisplayed);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(run("CURSORS /PIXEL 1 2"), kNoFrameDisplayed);
    EXPECT_EQ(shown, 1);
}

TEST_F(Cursors, RecordsSurviveAConfigurationSaveAndRead) {
    show();
    EXPECT_EQ(run("CURSORS /BOX 100 200 20 10"), 0);
    EXPECT_EQ(run("CURSORS /CONIC 120 140"), 0);
    EXPECT_EQ(run("CURSORS /CIRCLE 130 150 40"), 0);
    EXPECT_EQ(run("CURSORS /VECTOR 100 100 -5 7"), 0);
    EXPECT_EQ(run("CURSORS /RBOX 300 310 12 8"), 0);
    EXPECT_EQ(run("CURSORS /PIXEL 110 120"), 0);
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
    const ParamTable<5>& ci = cursors_circle_params().table;
    EXPECT_EQ(ci.values[0].str(), "130");
    EXPECT_EQ(ci.values[2].str(), "40");
    EXPECT_EQ(ci.numbers[1], 150.0F);
    const ParamTable<6>& v = cursors_vector_params().table;
    EXPECT_EQ(v.values[2].str(), "-5");
    EXPECT_EQ(v.numbers[3], 7.0F);
    const ParamTable<6>& rb = cursors_rbox_params().table;
    EXPECT_EQ(rb.values[0].str(), "300");
    EXPECT_EQ(rb.values[3].str(), "8");
    EXPECT_EQ(rb.labels[0].str(), "X-Center");
    EXPECT_EQ(cursors_box_params().table.labels[0].str(), "X-center");
    const ParamTable<5>& px = cursors_pixel_params().table;
    EXPECT_EQ(px.values[0].str(), "110");
    EXPECT_EQ(px.numbers[1], 120.0F);
    EXPECT_EQ(px.values[3].str(), "0.0");  // /DELAY as the use set it
}

// ---- The pixel cursor ------------------------------------------------------------

std::string pixel_row(const CursorsPixelResults& r, std::size_t row) {
    std::string text = "!> ";
    for (std::size_t c = 0; c < 17; ++c) text += readout_integer(r.dump[row * 17 + c], 4);
    return text;
}

TEST_F(Cursors, PixelFromAScriptLogsItsBlock) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run("CURSORS /PIXEL 100 200"), 0);
    EXPECT_NE(logged("!> PIXEL Statistics:  "), "") << ::testing::PrintToString(log);
    EXPECT_EQ(logged("!> Xraw, Yraw, Counts: "),
              "!> Xraw, Yraw, Counts: " + i10(100) + i10(200) + i10(1000));
    EXPECT_EQ(logged("!> X, Y (Unwarped):    "), "!> X, Y (Unwarped):        100.00    200.00");
    EXPECT_EQ(logged("!> X, Y (PARVEN):      "), "!> X, Y (PARVEN):      " + i10(411) + i10(311));
    EXPECT_NE(logged("!> 2-Theta, Angstroms: "), "");
    EXPECT_EQ(logged("!> HKL:"), "");
    EXPECT_EQ(logged("!> Pixel dump"), "");
    EXPECT_EQ(cursors_pixel_results().dump[0], -9999);
    const ParamTable<5>& t = cursors_pixel_params().table;
    EXPECT_EQ(t.values[0].str(), "100");
    EXPECT_EQ(t.values[1].str(), "200");
    // The cross-hair is taken away again.
    EXPECT_EQ(area(kWinImage), image);
    // Column 0 is the last column counted from the right.
    EXPECT_EQ(run("CURSORS /PIXEL 0 0"), 0);
    EXPECT_EQ(logged("!> Xraw, Yraw, Counts: "), "!> Xraw, Yraw, Counts: " + i10(100) + i10(200) + i10(1000));
    EXPECT_EQ(log.back().rfind("!> 2-Theta", 0), 0u);
    bool found = false;
    for (const std::string& l : log)
        found |= l == "!> X, Y (PARVEN):      " + i10(511) + i10(511);
    EXPECT_TRUE(found) << ::testing::PrintToString(log);
}

// The four corners of the screen over the four corners of frames of 512,
// 1024 and 2048 pixels, shrunken, whole and enlarged, each region centred
// as a user would place it (DISPLAY /X=c/2 /Y=r/2 for the bottom left): the
// pointer reaches the frame's corner pixel, and the pixel number, its
// counts and its geometry are those of that pixel typed.
TEST_F(CursorsInteractive, PixelCursorReachesEveryCornerAndNamesOnePixel) {
    // Neighbouring pixels differ (and each count fits any pixel width).
    auto counts = [](std::int32_t r, std::int32_t c) { return (r % 200) * 300 + c % 300; };
    const PixelRect v = image_rect();
    struct Corner {
        const char* what;
        bool right, top;
    };
    const Corner corners[] = {{"bottom left", false, false},
                              {"bottom right", true, false},
                              {"top left", false, true},
                              {"top right", true, true}};
    for (const std::int32_t side : {512, 1024, 2048}) {
        const std::string name = "f" + std::to_string(side) + ".mfrm";
        write(nullptr, name, side, +counts);
        ASSERT_EQ(DISPLAY_FRAME(1, spec(name), 0, 0, 1000, side / 2, side / 2, 1), 0);
        for (const std::int32_t mag : {1, 2, 4}) {
            const std::int32_t half = side / mag / 2;
            for (const Corner& k : corners) {
                SCOPED_TRACE(std::to_string(side) + " MAG " + std::to_string(mag) + " " + k.what);
                const std::int32_t cx = k.right ? side - half : half;
                const std::int32_t cy = k.top ? side - half : half;
                ASSERT_EQ(DISPLAY_FRAME(1, "$FRAME", 0, 0, 1000, cx, cy, mag), 0);
                const std::int32_t px = k.right ? side - 1 : 0, py = k.top ? side - 1 : 0;
                const std::string typed = std::to_string(px) + " " + std::to_string(py);
                ASSERT_EQ(run("CURSORS /PIXEL " + typed), 0);
                const CursorsPixelResults want = cursors_pixel_results();
                ASSERT_EQ(want.counts, counts(side - 1 - py, px));

                const std::int32_t sx = v.x + (k.right ? v.w - 1 : 0);
                const std::int32_t sy = v.y + (k.top ? 0 : v.h - 1);
                test_host.host.mouse_move(sx, sy, 0, 10);
                test_host.host.click(kButtonLeft, sx, sy, 100);
                ASSERT_EQ(run("CURSORS /PIXEL 256"), 0);  // Y missing: the pointer
                const ParamTable<5>& t = cursors_pixel_params().table;
                EXPECT_EQ(t.values[0].str() + " " + t.values[1].str(), typed);
                const CursorsPixelResults& got = cursors_pixel_results();
                EXPECT_EQ(got.counts, want.counts);
                EXPECT_EQ(got.dx, want.dx);
                EXPECT_EQ(got.dy, want.dy);
                EXPECT_EQ(got.two_theta, want.two_theta);
            }
        }
    }
}

TEST_F(Cursors, PixelHklOnlyWithAnOrientationMatrix) {
    struct HklCase {
        std::vector<float> matrix;
        bool hkl;
    };
    // The identity stands for "no orientation" (a unit first row).
    const HklCase cases[] = {{{1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
                             {{0.05F, 0, 0, 0, 0.05F, 0, 0, 0, 0.05F}, true},
                             {{0, 0, 0, 0, 0, 0, 0, 0, 0}, false}};
    for (const HklCase& c : cases) {
        log.clear();
        show([&](HeaderBuffer& h) { put_reals(h, kHdrMatrix, c.matrix); });
        EXPECT_EQ(run("CURSORS /PIXEL 100 200"), 0);
        EXPECT_EQ(logged("!> HKL:                ") != "", c.hkl) << c.matrix[0];
        EXPECT_EQ(cursors_pixel_results().hkl[0] != -9999.0F, c.hkl) << c.matrix[0];
    }
}

TEST_F(Cursors, PixelRefusesAPoleFigure) {
    show([](HeaderBuffer& h) {
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrType, "POLE FIGURE", 0, st);
    });
    const auto image = area(kWinImage);
    const auto panel = area(kWinReadout);
    EXPECT_EQ(run("CURSORS /PIXEL 100 200"), kPoleFramesNotSupported);
    EXPECT_EQ(logged("!> PIXEL Statistics:  "), "");
    EXPECT_EQ(area(kWinImage), image);
    EXPECT_EQ(area(kWinReadout), panel);
}

class PixelDumpCursor : public CursorsInteractive {
protected:
    void SetUp() override {
        CursorsInteractive::SetUp();
        configure_form_reset();
        configure_form().number(7) = 3.0F;  // the prompt time-out
        cmd_services().status_line = [this](TextIn text) { status_lines.emplace_back(text_trim(text)); };
    }
    void TearDown() override {
        configure_form_reset();
        CursorsInteractive::TearDown();
    }
    // The client area but the panel and the message line, which the cursor
    // writes.
    std::vector<std::uint8_t> client() {
        std::int32_t cx = 0, cy = 0, cw = 0, ch = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(kWinClient, cx, cy, cw, ch, st);
        std::vector<PixelRect> skip(2);
        WIN_AREA_RECT(kWinReadout, skip[0].x, skip[0].y, skip[0].w, skip[0].h, st);
        WIN_AREA_RECT(kWinMessageLine, skip[1].x, skip[1].y, skip[1].w, skip[1].h, st);
        std::vector<std::uint8_t> v;
        for (int py = cy; py < cy + ch; ++py)
            for (int px = cx; px < cx + cw; ++px) {
                bool skipped = false;
                for (const PixelRect& r : skip)
                    skipped |= px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
                v.push_back(skipped ? 0 : display_device().surface.at(px, py));
            }
        return v;
    }
    std::int64_t now_ms() { return test_host.clock.steady_us() / 1000; }
    std::size_t count_logged(const std::string& label) const {
        return static_cast<std::size_t>(std::count_if(
            log.begin(), log.end(), [&](const std::string& l) { return l.rfind(label, 0) == 0; }));
    }
    std::vector<std::string> status_lines;
};

TEST_F(PixelDumpCursor, ScriptedDumpClosesAfterTheTimeOutAndLogsOnce) {
    show();
    const auto before = client();
    std::vector<std::uint8_t> during;
    test_host.host.schedule(1000, [&] { during = client(); });
    const std::int64_t start = now_ms();
    EXPECT_EQ(run("CURSORS /PIXEL 100 200 /DUMP"), 0);
    EXPECT_GE(now_ms() - start, 3000);
    EXPECT_NE(during, before);  // the dump window was up
    EXPECT_EQ(client(), before);  // and the screen under it came back
    EXPECT_NE(std::find(status_lines.begin(), status_lines.end(),
                        "ENTER or L-button=write to log file; CTRL-P=print screen; other=continue"),
              status_lines.end());
    // The pixel block, then the dump block, each once.
    EXPECT_EQ(count_logged("!> PIXEL Statistics:  "), 1u);
    EXPECT_EQ(count_logged("!> Pixel dump at ("), 1u);
    const auto heading = std::find(log.begin(), log.end(), "!> Pixel dump at ( 100, 200). Counts x   1.000:");
    ASSERT_NE(heading, log.end()) << ::testing::PrintToString(log);
    ASSERT_GE(log.end() - heading, 18);
    EXPECT_EQ(*(heading - 1), "!>");
    EXPECT_LT(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.rfind("!> Xraw", 0) == 0; }),
              heading);
    const CursorsPixelResults& r = cursors_pixel_results();
    for (std::size_t row = 0; row < 17; ++row) EXPECT_EQ(*(heading + 1 + static_cast<long>(row)), pixel_row(r, row));
    // Rows 303..319 from the top: the square of 1000 in rows 309..313,
    // columns 98..102 (dump columns 6..10).
    EXPECT_EQ(r.dump[8 * 17 + 8], 1000);
    EXPECT_EQ(r.dump[6 * 17 + 6], 1000);
    EXPECT_EQ(r.dump[5 * 17 + 8], 2);
    EXPECT_EQ(r.dump_factor, 1.0F);
    // /DUMP stays in force for the next use.
    EXPECT_EQ(cursors_pixel_params().table.values[2].str(), "Y");
}

TEST_F(PixelDumpCursor, DumpNearTheEdgeShowsZerosBeyondIt) {
    show();
    EXPECT_EQ(run("CURSORS /PIXEL 3 508 /DUMP"), 0);
    const CursorsPixelResults& r = cursors_pixel_results();
    // Frame row 3 from the top, column 3: rows and columns below 0 are 0.
    for (std::size_t k = 0; k < 17; ++k) {
        EXPECT_EQ(r.dump[k], 0) << k;        // row -5
        EXPECT_EQ(r.dump[k * 17], 0) << k;   // column -5
    }
    EXPECT_EQ(r.dump[8 * 17 + 8], 2);
}

TEST_F(PixelDumpCursor, InteractiveDumpOpenedByEscIsRecorded) {
    show();
    const PixelRect v = image_rect();
    const drav::testing::TempDir rec;
    ASSERT_EQ(LOG_SCRIPT_OPEN(rec.path() + "/rec.slm", " ", 0), 0);
    const auto before = client();
    std::vector<std::uint8_t> during;
    test_host.host.key(kVkEscape, 27, 20);                 // the dump
    test_host.host.schedule(200, [&] { during = client(); });
    test_host.host.key('A', 'a', 400);                      // closes it
    test_host.host.click(kButtonLeft, v.x + 100, v.y + 311, 600);  // ends
    EXPECT_EQ(run("CURSORS /PIXEL 100"), 0);
    LOG_SCRIPT_CLOSE();
    EXPECT_NE(cursors_pixel_results().dump[0], -9999);
    EXPECT_NE(during, before);
    EXPECT_EQ(client(), before);
    // Interactive: the pixel block at the end, the dump only from the window.
    EXPECT_EQ(count_logged("!> PIXEL Statistics:  "), 1u);
    EXPECT_EQ(count_logged("!> Pixel dump at ("), 0u);
    std::ifstream in(rec.path() + "/rec.slm");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("CURSORS /PIXEL /DUMP ", 0), 0u) << line;
    EXPECT_EQ(cursors_pixel_params().table.values[2].str(), "N");
}

TEST_F(PixelDumpCursor, EnterInTheDumpWindowWritesBothBlocks) {
    show();
    const PixelRect v = image_rect();
    test_host.host.click(kButtonRight, v.x + 100, v.y + 311, 20);  // the dump
    test_host.host.key(kVkReturn, 13, 300);                       // to the log
    test_host.host.key(kVkReturn, 13, 600);                       // ends
    EXPECT_EQ(run("CURSORS /PIXEL 100"), 0);
    EXPECT_EQ(count_logged("!> Pixel dump at ("), 1u);
    EXPECT_EQ(count_logged("!> PIXEL Statistics:  "), 2u);
}

// ---- GRAPH ----------------------------------------------------------------------------

class Graph : public Cursors {
protected:
    void SetUp() override {
        Cursors::SetUp();
        graph_reset();
    }
    void TearDown() override {
        graph_reset();
        Cursors::TearDown();
    }
    StatusCode graph(const std::string& line, std::int32_t mode = 1) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        return GRAPH_MENU(mode);
    }
    void write_text(const std::string& name, const std::string& text) {
        std::ofstream(spec(name)) << text;
    }
    // An overlay rectangle over the image area.
    void mark() {
        V_PUSH();
        StatusCode st = 0;
        WIN_SELECT(kWinImage, st);
        V_SET_DRAW_MODE(0);
        V_SET_WMASK(V_OVERLAY_MASK());
        V_SET_COLOR(V_OVERLAY_COLOR());
        for (std::int32_t y = 10; y < 30; ++y) V_LINE(10, y, 30, y);
        V_POP();
    }
};

TEST_F(Graph, ClearModesActOnTheirPlanes) {
    show();
    write_text("empty.dat", "! nothing to plot\n");
    const std::string file = spec("empty.dat");
    // The image area inside its one-pixel edge (drawn in a system colour).
    auto inner = [&] {
        const auto all = area(kWinImage);
        std::vector<std::uint8_t> v;
        for (int y = 1; y < kSide - 1; ++y)
            for (int x = 1; x < kSide - 1; ++x) v.push_back(all[static_cast<std::size_t>(y * kSide + x)]);
        return v;
    };
    const std::size_t under = 14 * (kSide - 2) + 14;          // under the graphics
    const std::size_t bright = 310 * (kSide - 2) + 99;        // the square of 1000
    const auto plain = inner();
    mark();
    const auto marked = inner();
    ASSERT_NE(marked, plain);
    std::int32_t line = 0;
    EXPECT_EQ(GRAPH_PLOT_FILE(1, file, 0, kGraphClearNone, line), 0);
    EXPECT_EQ(inner(), marked);
    EXPECT_EQ(GRAPH_PLOT_FILE(1, file, 0, kGraphClearOverlay, line), 0);
    EXPECT_EQ(inner(), plain);  // the graphics gone, the frame kept
    EXPECT_EQ(display_state().current_slot, 1);
    mark();
    EXPECT_EQ(GRAPH_PLOT_FILE(1, file, 0, kGraphClearImage, line), 0);
    EXPECT_EQ(display_state().current_slot, -1);
    const auto kept = inner();
    EXPECT_EQ(kept[under], marked[under]);   // the graphics stay
    EXPECT_NE(kept[bright], plain[bright]);  // the frame is gone
    for (std::size_t k = 0; k < kept.size(); k += 97)
        if (kept[k] != marked[under]) {
            EXPECT_EQ(kept[k], kept[bright]) << k;
        }
    display_state().current_slot = 1;
    EXPECT_EQ(GRAPH_PLOT_FILE(1, file, 0, kGraphClearAll, line), 0);
    EXPECT_EQ(display_state().current_slot, -1);
    const auto cleared = area(kWinImage);
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), cleared[0]),
              static_cast<std::ptrdiff_t>(cleared.size()));
    // A cursor now finds no frame.
    EXPECT_EQ(run("CURSORS /PIXEL 100 200"), kNoFrameDisplayed);
}

TEST_F(Graph, FileFailuresNameTheFile) {
    show();
    // Missing: the open's status, the file's name as the detail.
    const StatusCode missing = graph("GRAPH /FILE nofile.dat");
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing, -1);
    EXPECT_NE(pending_error_text().str().find("nofile.dat"), std::string::npos)
        << pending_error_text().str();
    // A line the plotter refuses: -1 and where.
    write_text("bad.dat", "1 2\n3 4\nBAD LINE\n");
    EXPECT_EQ(graph("GRAPH /FILE bad.dat"), -1);
    const std::string detail = pending_error_text().str();
    EXPECT_EQ(detail.rfind("Error @line #   3 in ", 0), 0u) << detail;
    EXPECT_NE(detail.find("bad.dat"), std::string::npos) << detail;
}

TEST_F(Graph, FilePlotsIntoItsQuadrantOverTheFrame) {
    show();
    write_text("curve.dat", "0 0\n1 5\n2 3\n3 8\n");
    const auto image = area(kWinImage);
    EXPECT_EQ(graph("GRAPH /FILE curve.dat /QUADRANT=1"), 0);
    EXPECT_NE(area(kWinQuadLowerLeft), std::vector<std::uint8_t>(area(kWinQuadLowerLeft).size(),
                                                                  area(kWinQuadLowerLeft)[0]));
    EXPECT_NE(area(kWinImage), image);
    EXPECT_EQ(display_state().current_slot, 1);
    const ParamTable<4>& t = graph_file_params().table;
    EXPECT_EQ(t.values[0].str(), "curve.dat");
    EXPECT_EQ(t.numbers[1], 1.0F);
}

TEST_F(Graph, VectorProfileFromAScript) {
    show();
    const auto image = area(kWinImage);
    // Both lengths 0: one column to the right, two samples inside the square.
    EXPECT_EQ(graph("GRAPH /VECTOR /QUADRANT=0 100 200 0 0"), 0);
    const ParamTable<7>& t = graph_vector_params().table;
    EXPECT_EQ(t.values[1].str(), "100");
    EXPECT_EQ(t.values[2].str(), "200");
    EXPECT_EQ(t.values[3].str(), "1");
    EXPECT_EQ(t.values[4].str(), "0");
    EXPECT_EQ(scratch_buffer_ints()[0], 1000);
    EXPECT_EQ(scratch_buffer_ints()[1], 1000);
    const std::span<const float> curve(reinterpret_cast<const float*>(ScratchBuffer.data() + 16384), 4);
    EXPECT_EQ(curve[0], 0.0F);
    EXPECT_EQ(curve[1], 1000.0F);
    EXPECT_EQ(curve[2], 1.0F);
    EXPECT_EQ(curve[3], 1000.0F);
    EXPECT_NE(area(kWinImage), image);  // the plot over the frame
    EXPECT_EQ(display_state().current_slot, 1);
    // Without a displayed frame: 1030 from the cursor, nothing sampled.
    display_state().current_slot = -1;
    EXPECT_EQ(graph("GRAPH /VECTOR 10 20 5 5"), kNoFrameDisplayed);
}

// Write after /VECTOR writes the profile on the screen, not an earlier
// curve: the profile is the curve in memory, x the distance in pixels along
// the line (the samples one column apart along the longer axis), its header
// the vector's start (rows from the bottom), length, direction and unit.
TEST_F(Graph, WriteWritesTheVectorProfileShown) {
    show();
    RawTrace& t = raw_trace();
    RAW_CLEAR_HEADER(t);
    t.intensities[0] = 7.0F;
    t.x_start = 20.0F;
    t.x_step = 0.5F;
    t.x_end = 20.0F;
    t.axis_kind = kRawKindTwoTheta;
    t.present = -1;
    RAW_UPDATE_RANGE(t);
    ASSERT_EQ(graph("GRAPH /VECTOR /QUADRANT=0 100 200 7 -3"), 0);
    std::vector<float> shown;
    for (int i = 0; i < 8; ++i) shown.push_back(static_cast<float>(scratch_buffer_ints()[static_cast<std::size_t>(i)]));
    const drav::testing::CwdGuard cwd(dir.path());
    ASSERT_EQ(graph("GRAPH /WRITE $TITLE /FILENAME=v /FORMAT=TRACEO /APPEND=N"), 0)
        << pending_error_text().str();
    std::ifstream in(spec("v.plt"));
    std::vector<std::pair<float, float>> written;
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("!@!", 0) == 0) header.push_back(line);
        if (line.rfind("!@!", 0) == 0 || line.empty()) continue;
        float x = 0, y = 0;
        std::istringstream(line) >> x >> y;
        written.emplace_back(x, y);
    }
    ASSERT_EQ(written.size(), shown.size());
    const double spacing = std::hypot(7.0, 3.0) / 7.0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(written[i].first, static_cast<double>(i) * spacing, 1e-4);
        EXPECT_EQ(written[i].second, shown[i]);
    }
    for (const char* line : {"!@!!Integration range: x: 100 y: 200 length: 8 width: 0  angle: -23.199",
                             "!@!XPixels"})
        EXPECT_NE(std::find(header.begin(), header.end(), line), header.end()) << line;
}

// The vector profile is plotted in the overlay over the frame: its frame,
// ticks and labels (the right-hand ones over the brightest levels too) show
// the one overlay colour, and the levels under them are kept.
TEST_F(Graph, TheVectorPlotOverABrightFrameIsInOneColour) {
    show();
    const PixelRect image = image_rect();
    // Levels 0..63 from left to right, as a frame brighter to the right shows.
    const auto level = [&](int x) { return (x - image.x) * 64 / image.w; };
    Framebuffer& fb = display_device().surface;
    for (int y = image.y; y < image.y + image.h; ++y)
        for (int x = image.x; x < image.x + image.w; ++x) fb.row(y)[x] = v_pixel_value(level(x));
    ASSERT_EQ(graph("GRAPH /VECTOR /QUADRANT=0 100 200 60 40"), 0);
    int overlay = 0, right = 0;
    for (int y = image.y; y < image.y + image.h; ++y)
        for (int x = image.x; x < image.x + image.w; ++x) {
            const std::uint8_t p = fb.at(x, y);
            ASSERT_EQ(p & 63, level(x)) << x << "," << y;
            // An image level, or an overlay pixel in the cursor colour.
            ASSERT_TRUE(p >= 64 && p <= v_pixel_value(kCursorColour)) << x << "," << y << ": " << int{p};
            if (p >= 128) {
                ++overlay;
                if (level(x) >= 48) ++right;
            }
        }
    EXPECT_GT(overlay, 1000);
    EXPECT_GT(right, 100);  // the plot reaches the bright levels
}

// Chosen from GRAPH's option menu, the vector profile is plotted below the
// menu's rows (the menu comes back over it once the option ends); typed, the
// plot has the whole area.
class GraphMenu : public Graph {
protected:
    ScopedTestHost test_host;
    ScriptedDialogHost dialogs;
    ScopedDialogHost dialog_scope{dialogs};
};

TEST_F(GraphMenu, TheVectorPlotFromTheMenuLeavesTheMenuItsRows) {
    show();
    param_dialog_hook() = [](ParamDialogCall& call) {
        const std::array<float, 5> typed{0.0F, 100.0F, 200.0F, 60.0F, 40.0F};
        for (std::size_t i = 0; i < typed.size(); ++i) {
            call.values[i].set(std::to_string(static_cast<int>(typed[i])));
            call.numbers[i] = typed[i];
        }
        return -2;
    };
    test_host.host.key(kVkReturn, 13, 50);  // takes the vector as placed
    SLAM_QUEUE_LINE("GRAPH");
    int kind = 0, position = 0;
    StatusCode st = 0;
    SLAM_READ_COMMAND(kind, position, st);
    dialogs.expect_button_menu(3);  // Vector
    dialogs.expect_button_menu(1);
    button_menu_reset();
    std::int32_t menu = 0;
    EXPECT_EQ(GRAPH_MENU(menu), 0);
    EXPECT_EQ(dialogs.remaining(), 0U);
    EXPECT_TRUE(dialogs.errors.empty());
    // The 5 options: 2 rows of 20 units from y 16, 2 pixels a unit (scripted).
    EXPECT_GE(plot_state().top, 112);
    EXPECT_GT(plot_state().bottom - plot_state().top, 200);

    EXPECT_EQ(graph("GRAPH /VECTOR /QUADRANT=0 100 200 60 40"), 0);
    EXPECT_LT(plot_state().top, 60);
}

TEST_F(Graph, MenuModeAsksForFiveVectorFields) {
    show();
    std::int32_t asked = -1;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        asked = call.n;
        return -1;
    };
    graph_vector_params().table.values[5].set("3.0");
    EXPECT_EQ(graph("GRAPH /VECTOR", 0), 1029);
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(graph_vector_params().table.values[5].str(), "0.0");
    EXPECT_EQ(graph_vector_params().table.values[6].str(), "N");
}

TEST_F(Graph, RecordsSurviveAConfigurationSaveAndRead) {
    show();
    write_text("curve.dat", "0 0\n1 5\n");
    EXPECT_EQ(graph("GRAPH /FILE curve.dat /QUADRANT=2 /NOCLEAR"), 0);
    EXPECT_EQ(graph("GRAPH /VECTOR /QUADRANT=0 100 200 7 -3"), 0);
    const drav::testing::CwdGuard cwd(dir.path());
    StatusCode st = -1;
    CFG_SAVE_FILE(spec("g._sc"), " ", st);
    ASSERT_EQ(st, 0);
    graph_reset();
    CFG_READ_FILE(spec("g._sc"), " ", st);
    ASSERT_EQ(st, 0);
    const ParamTable<4>& f = graph_file_params().table;
    EXPECT_EQ(f.values[0].str(), "curve.dat");
    EXPECT_EQ(f.numbers[1], 2.0F);
    EXPECT_EQ(f.values[3].str(), "Y");
    const ParamTable<7>& v = graph_vector_params().table;
    EXPECT_EQ(v.values[3].str(), "7");
    EXPECT_EQ(v.numbers[4], -3.0F);
}


// The positions the forms take on the frame are checked against the frame
// in hand, and their prompts name that range: on a 64 x 64 frame 100 is no
// column, whatever the largest frame would allow.
TEST_F(Cursors, PositionsOnTheFrameHoldToTheFrameInHand) {
    show(square_to_beam);
    ASSERT_EQ(fra_put_int(FrameHeader, kHdrNcols, 64), 0);
    ASSERT_EQ(fra_put_int(FrameHeader, kHdrNrows, 48), 0);
    const struct {
        const char* line;
        const char* refusal;
    } cases[] = {
        {"ZOOM 100 10 2", "Zoom X-center ($1): 100 given, allowed range is 0 to 63"},
        {"ZOOM 10 50 2", "Zoom Y-center ($2): 50 given, allowed range is 0 to 47"},
        {"ZOOM 10 abc 2", "Zoom Y-center ($2): \"abc\" is not a number"},
        {"CURSORS /BOX 64 10 5 5", "X-center ($1): 64 given, allowed range is 0 to 63"},
        {"CURSORS /BOX 10 10 5 48", "Height ($4): 48 given, allowed range is 1 to 47"},
        {"CURSORS /CIRCLE 10 10 24", "Radius ($3): 24 given, allowed range is 0 to 23"},
        {"CURSORS /VECTOR 10 10 -64 0", "Delta-X ($3): -64 given, allowed range is -63 to 63"},
        {"CURSORS /PIXEL 10 48", "Pixel Y ($2): 48 given, allowed range is 0 to 47"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        pending_error_text_reset();
        EXPECT_EQ(run(c.line), -1);
        EXPECT_EQ(pending_error_text().str(), c.refusal);
    }
    EXPECT_EQ(zoom_params().table.prompts[0].str(), "Enter X of zoom position (0 to 63)");
    EXPECT_EQ(zoom_params().table.prompts[1].str(), "Enter Y of zoom position (0 to 47)");
    EXPECT_EQ(zoom_params().table.labels[1].str(), "Zoom Y-center");
}
}  // namespace
}  // namespace drav
