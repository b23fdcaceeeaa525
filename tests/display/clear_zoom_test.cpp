// The CONTRAST, CLEAR and ZOOM verbs on a shown frame.
#include "display/clear_cmd.h"
#include "display/zoom_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display/contrast_cmd.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "frames/frame_image.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "ui/display_palette.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/operator_fixture.h"
#include "ui/test_host.h"

namespace drav {
namespace {

// A word passes when it and a keyword agree, in either case of letters, over the shorter of the
// two. "sc" is a leading part of SCREEN, and "screenx" begins with the whole of it; "DATE" differs
// from DATA at the fourth letter and "X" matches no keyword.
TEST(ClearKeyword, AnyLeadingPartOfAKeyword) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"d", 1},    {"Da", 1},     {"DATA", 1},     {"sc", 1},   {"SCREEN", 1},
        {"screenx", 1}, {"ALLX", 1}, {"al", 1},      {"SCRAP", 0}, {"X", 0},
        {"DATE", 0}, {"ALT", 0},
    };
    for (const auto& [word, ok] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(clear_keyword_ok(FixedText<80>(word).view()), ok);
    }
}

// Entry 1 is Exit and entries 2 to 6 stand for 1x to 16x, so entry n magnifies by 2 to the power n
// - 2: entry 5 gives 8x.
TEST(ZoomMenu, HighlightMovesToTheNextMagnification) {
    // Accepting the highlighted entry each time zooms 2, 4, 8, 16, 1, 2 ...
    std::int32_t entry = ZoomMenuState{}.highlighted;
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(entry);
        entry = zoom_next_highlight(entry);
    }
    // After entry 6 the highlight wraps to entry 2, not to 1, so that repeated accepting never
    // lands on Exit.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 4, 5, 6, 2, 3}));
    EXPECT_EQ(zoom_next_highlight(1), 3);  // Exit
    // A number outside the menu gives the same entry as Exit does, 3 (2x).
    EXPECT_EQ(zoom_next_highlight(9), 3);
}

// Runs each verb as typed: command() queues and cuts a line, the verb then takes its parameters
// from it, and area() and count() compare the screen before and after. Parser, dialog hook,
// parameter tables and zoom state are global, so they are reset both before and after each test to
// keep one test's values from becoming the next one's defaults.
class DisplayCommands : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        slam_reset();
        // The sources are set after slam_reset(), so the reset cannot undo them. The parser is
        // given the address of a member, so src has to live until TearDown has run.
        slam_set_sources(&src);
        param_dialog_hook_reset();
        clear_params_reset();
        zoom_reset();
        // Shown and logged messages go into the same list, trimmed of padding, so a test can look
        // for a text without caring which way it was reported.
        msg_services().show_message = [this](TextIn text) {
            messages.emplace_back(text_trim(text));
        };
        msg_services().log_write = [this](TextIn text, std::int32_t) {
            messages.emplace_back(text_trim(text));
            return 0;
        };
        msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
        // The counts run from 0 to 199, the same limits show() displays with; for example 150 + 60
        // gives 210 % 200 = 10.
        write_frame("z.mfrm", 512, [](std::int32_t r, std::int32_t c) { return (r + c) % 200; });
    }
    void TearDown() override {
        slam_reset();
        param_dialog_hook_reset();
        clear_params_reset();
        zoom_reset();
        // The message lambdas hold this, so they are removed while the fixture object still
        // exists.
        msg_services_reset();
        test::DisplayFixture::TearDown();
    }
    // Cut a command line as the command loop does.
    void command(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        int position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        // ASSERT_EQ may only be used in a function returning void, which is why the cutting of the
        // line is kept apart from run(), which returns the verb's status.
        ASSERT_EQ(st, 0);
    }
    void show(std::int32_t quadrant = 0) {
        // The whole frame at magnification 1 about its centre, 256, 256. Quadrant 0 is the full
        // screen and fills slot 1; quadrant 1 fills slot 2.
        ASSERT_EQ(DISPLAY_FRAME(1, spec("z.mfrm"), quadrant, 0, 199, 256, 256, 1), 0);
    }
    // The pixels of screen area id.
    std::vector<std::uint8_t> area(std::int32_t id) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(id, x, y, w, h, st);
        // Raw surface pixels, row by row from the top, image and overlay planes together, so two
        // equal vectors mean that nothing in the area changed.
        std::vector<std::uint8_t> v;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) v.push_back(display_device().surface.at(px, py));
        return v;
    }
    // Draw overlay graphics over every pixel of area id (the overlay plane
    // set, the image planes kept).
    void overlay(std::int32_t id) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(id, x, y, w, h, st);
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) {
                std::uint8_t& p = display_device().surface.row(py)[px];
                p = pixel_or(p, v_pixel_value(V_OVERLAY_COLOR()));  // as drawing in the overlay does
            }
    }
    // How many pixels have a colour with any of the mask's planes set.
    static int count(const std::vector<std::uint8_t>& v, std::int32_t mask) {
        int n = 0;
        // The stored pixel is turned into its colour index before the mask is applied. A pixel of
        // index 0 is not counted, so a frame pixel at the lowest level looks the same as an erased
        // one.
        for (std::uint8_t p : v) n += (v_colour_index(p) & mask) != 0;
        return n;
    }
    // The verb takes mode by reference, but what it gets here is run()'s own copy, so a change it
    // makes to the mode is not seen by the test. A test that needs the mode back must call the
    // verb itself.
    std::int32_t run(StatusCode (*verb)(std::int32_t&), const std::string& line,
                     std::int32_t mode = 1) {
        command(line);
        return verb(mode);
    }

    MemorySlamSources src;
    std::vector<std::string> messages;
};

TEST_F(DisplayCommands, ContrastFromTheCommandLineStretchesAtOnce) {
    show();
    EXPECT_EQ(run(CONTRAST_CMD, "CONTRAST /LO=10 /HI=150"), 0);
    std::int32_t lo = 0, hi = 0;
    CONTRAST_GET_LIMITS(lo, hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 150);
    // The parameter table keeps the limits as text, /LO in values[0] and /HI in values[1], apart
    // from the numbers CONTRAST_GET_LIMITS returns.
    EXPECT_EQ(contrast_params().table.values[1].str(), "150");
}

// A lower limit that is not below the upper leaves no counts between them
// (the picture and its bar would be all of the lowest colour): refused as a
// value out of range is, the limits in force, the picture and the colour
// bar kept.
TEST_F(DisplayCommands, ContrastRefusesALowerLimitNotBelowTheUpper) {
    const struct {
        const char* line;
        const char* said;
    } cases[] = {
        {"CONTRAST /LO=50 /HI=10",
         "Lower limit (/LO) 50 is above Upper limit (/HI) 10: the lower limit must be below the "
         "upper"},
        {"CONTRAST /LO=40 /HI=40",
         "Lower limit (/LO) 40 is equal to Upper limit (/HI) 40: the lower limit must be below "
         "the upper"},
    };
    show();
    // Accepted limits are put in force first, and the picture, bar and palette are copied after
    // that, so the checks below show that a refused command falls back to 10 and 150 and not to
    // some default.
    ASSERT_EQ(run(CONTRAST_CMD, "CONTRAST /LO=10 /HI=150"), 0);
    const std::vector<std::uint8_t> picture = area(1);
    const std::vector<std::uint8_t> bar = area(kWinColourScale);
    const auto palette = DisplayPalette;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared for each case, so that the second cannot pass on the text left by the first.
        pending_error_text_reset();
        EXPECT_EQ(run(CONTRAST_CMD, c.line), -1);
        EXPECT_EQ(pending_error_text().str(), c.said);
        std::int32_t lo = 0, hi = 0;
        CONTRAST_GET_LIMITS(lo, hi);
        EXPECT_EQ(lo, 10);
        EXPECT_EQ(hi, 150);
        EXPECT_EQ(contrast_params().table.values[0].str(), "10");
        EXPECT_EQ(contrast_params().table.values[1].str(), "150");
        EXPECT_EQ(area(1), picture);
        EXPECT_EQ(area(kWinColourScale), bar);
        EXPECT_EQ(DisplayPalette, palette);
    }
    // The smallest gap allowed: limits one count apart are still accepted.
    EXPECT_EQ(run(CONTRAST_CMD, "CONTRAST /LO=40 /HI=41"), 0);
}

TEST_F(DisplayCommands, ClearDataZeroesTheMemoryAndLeavesTheScreen) {
    show();
    const auto image = area(kWinImage);
    EXPECT_EQ(run(CLEAR_CMD, "CLEAR d"), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(area(kWinImage), image);
    EXPECT_EQ(FrameImage[1000], 0);
    // The pixels stay, but the frame behind them is gone: the memory is marked invalid, no slot is
    // current, and displaying $FRAME again is refused with a status of its own.
    EXPECT_EQ(frame_memory().frame_invalid, 1);
    EXPECT_EQ(display_state().current_slot, -1);
    EXPECT_EQ(DISPLAY_FRAME(1, "$FRAME", 0, 0, 100, 256, 256, 1), kFrameMemoryInvalid);
}

TEST_F(DisplayCommands, ClearScreenPlaneMasks) {
    // The slot follows the image planes: it stays current only where /IMAGE_SAVE keeps them.
    // Saving the graphics alone leaves an overlay with no frame under it, so the slot becomes -1.
    const struct {
        const char* line;
        std::int32_t slot_after;
        bool image_kept, overlay_kept;
    } cases[] = {
        {"CLEAR SCREEN", -1, false, false},
        {"CLEAR SCREEN /IMAGE_SAVE=Y", 1, true, false},
        {"CLEAR SCREEN /GRAPHICS_SAVE=Y", -1, false, true},
        {"CLEAR SCREEN /GRAPHICS_SAVE=Y /IMAGE_SAVE=Y", 1, true, true},
        {"CLEAR SCRAP", -1, false, false},  // reported, then taken by its first letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The frame and overlay are drawn again for each case, because the case before may have
        // erased either and dropped the slot.
        show();
        overlay(kWinImage);
        const auto before = area(kWinImage);
        messages.clear();
        EXPECT_EQ(run(CLEAR_CMD, c.line), 0);
        const auto after = area(kWinImage);
        EXPECT_EQ(display_state().current_slot, c.slot_after);
        EXPECT_EQ(count(after, V_OVERLAY_MASK()), c.overlay_kept ? count(before, V_OVERLAY_MASK()) : 0);
        // The image planes: the frame's levels, or all 0 once erased.
        EXPECT_EQ(count(after, V_IMAGE_MASK()) > 0, c.image_kept);

        const bool reported =
            std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
                // Searched for as a part of the message, so text around it does not matter.
                return m.find("Parameter must be SCREEN, DATA, or ALL") != std::string::npos;
            });
        EXPECT_EQ(reported, std::string(c.line) == "CLEAR SCRAP");
    }
}

TEST_F(DisplayCommands, ClearOneQuadrantAndTheReadoutOnly) {
    show(0);
    const auto lower_left = area(kWinQuadLowerLeft);
    // Quadrant 3 is the upper left. The lower left is compared pixel for pixel to show that the
    // erasing stops at the quadrant's edge.
    EXPECT_EQ(run(CLEAR_CMD, "CLEAR SCREEN /QUADRANT=3"), 0);
    EXPECT_EQ(count(area(kWinQuadUpperLeft), V_IMAGE_MASK()), 0);
    EXPECT_EQ(area(kWinQuadLowerLeft), lower_left);
}

TEST_F(DisplayCommands, PickedQuadrantIsKeptAsItsNumber) {
    show(0);
    // Stands in for the operator's dialog: it fills in the values as a pick from the list would,
    // with the quadrant's number followed by its name.
    param_dialog_hook() = [](ParamDialogCall& call) {
        call.values[0].set("SCREEN");
        call.values[1].set("4 Upper right");
        // With this return value the command goes on with the values set above, as the cleared
        // quadrant below shows.
        return -2;
    };
    std::int32_t mode = 0;
    command("CLEAR");
    EXPECT_EQ(CLEAR_CMD(mode), 0);
    // Only the leading number of the picked text is kept, both as text and as a number.
    EXPECT_EQ(clear_params().table.values[1].str(), "4");
    EXPECT_EQ(clear_params().table.numbers[1], 4.0F);
    EXPECT_EQ(count(area(kWinQuadUpperRight), V_IMAGE_MASK()), 0);
    EXPECT_GT(count(area(kWinQuadLowerLeft), V_IMAGE_MASK()), 0);
}

TEST_F(DisplayCommands, ZoomAtOnceFromTheCommandLine) {
    show(0);
    EXPECT_EQ(run(ZOOM_CMD, "ZOOM 300 200 4"), 0);
    // Slots are numbered from 1 but stored from 0, so current slot 1 is slot[0].
    const DisplaySlot& s = display_slots().slot[0];
    // At 4x, 512 / 4 = 128 columns and rows are shown, 64 of them before the centre: 300 - 64 =
    // 236. The typed row counts from the bottom, so 200 is row 511 - 200 = 311 from the top, and
    // 311 - 64 = 247.
    EXPECT_EQ(s.origin_column, 236);  // columns 236..363
    EXPECT_EQ(s.origin_row, 247);     // rows 247..374 from the top
    EXPECT_EQ(s.magnification, 4.0F);
    EXPECT_EQ(display_state().current_slot, 1);
    const ParamTable<3>& t = zoom_params().table;
    EXPECT_EQ(t.values[0].str(), "300");
    EXPECT_EQ(t.values[1].str(), "200");
    EXPECT_EQ(t.values[2].str(), "4");
}

// The text of line `line` (0-based, one text height each) of area id, drawn
// with testing_support::CodeGlyphs.
std::string area_line(std::int32_t id, std::int32_t line) {
    // Reads text back from the pixels. In a cell's top row, pixels 0 to 7 hold the bits of the
    // character code, lowest first, and pixel 8 is always inked for a character. 'M' is 77, so
    // pixels 0, 2, 3 and 6 have the ink colour.
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(id, x, y, w, h, st);
    const GlyphCell cell = display_device().fonts[0];
    const Framebuffer& fb = display_device().surface;
    const int cy = y + line * cell.height;
    std::string s;
    for (int cx = x; cx + cell.width <= x + w; cx += cell.width) {
        // The second row of the cell gives the background colour. If pixel 8 has that colour too,
        // no character was drawn there and the cell reads as a blank.
        const std::uint8_t paper = fb.at(cx, cy + 1);
        if (fb.at(cx + 8, cy) == paper) {
            s += ' ';
            continue;
        }
        int code = 0;
        for (int b = 0; b < 8; ++b)
            if (fb.at(cx + b, cy) == fb.at(cx + 8, cy)) code |= 1 << b;
        s += static_cast<char>(code);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The information panel shows the zoom in force, for the full screen and a
// quadrant.
TEST_F(DisplayCommands, ZoomShowsItsMagnificationInTheInformationPanel) {
    // Has to be installed before show() draws the panel, since area_line() can only decode these
    // glyphs.
    v_install_glyph_provider(std::make_shared<testing_support::CodeGlyphs>());
    const struct {
        std::int32_t quadrant;
        const char* line;
        const char* after;
    } cases[] = {
        {0, "ZOOM 300 200 4", "Mag,Quad    4    0"},
        {3, "ZOOM 300 200 2", "Mag,Quad    2    3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        show(c.quadrant);
        // The panel is checked at 1x before each zoom, so the later check proves that ZOOM itself
        // rewrote the line.
        EXPECT_EQ(area_line(kWinFrameInfo, 5), (std::string("Mag,Quad    1") + "    " +
                                                std::to_string(c.quadrant)));
        EXPECT_EQ(run(ZOOM_CMD, c.line), 0);
        EXPECT_EQ(area_line(kWinFrameInfo, 5), c.after);
    }
}

TEST_F(DisplayCommands, ZoomReadsThePixelUnderTheCrossHairInSinglePrecision) {
    // 1536 columns shrunk by 3 into the image area: window pixel 100 covers
    // frame columns 300..302 (100 / 0.33333334 is 299.99999 in double, 300.0
    // in single precision).
    write_frame("w.mfrm", 1536, [](std::int32_t, std::int32_t) { return 7; });
    ASSERT_EQ(DISPLAY_FRAME(1, spec("w.mfrm"), 0, 0, 100, 768, 768, 1), 0);
    ASSERT_FLOAT_EQ(display_slots().slot[0].magnification, 1.0F / 3.0F);
    EXPECT_EQ(run(ZOOM_CMD, "ZOOM 300 768 16"), 0);
    // At 16x, 1536 / 16 = 96 columns are shown, 48 of them before the centre. Had the cross-hair
    // column been cut down to 299, the origin would be 251 instead of 252.
    EXPECT_EQ(display_slots().slot[0].origin_column, 300 - 48);
}

TEST_F(DisplayCommands, ZoomNeedsADisplayedFrame) {
    // show() is left out on purpose: with no frame on the screen the verb returns this status
    // instead of zooming.
    EXPECT_EQ(run(ZOOM_CMD, "ZOOM 300 200 4"), kNoFrameDisplayed);
}

TEST_F(DisplayCommands, ZoomDrawKeepsTheRegionInsideTheFrame) {
    show(0);
    // Starts at -1, so the 0 checked below must have been set by the call.
    StatusCode st = -1;
    ZOOM_DRAW(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(FrameImage.data()),
                                            kFrameImageBytes),
              FrameHeader, 1, 5, 500, 4, st);
    EXPECT_EQ(st, 0);
    // The region is 128 pixels square. Column 5 - 64 is negative and is held at 0; row 500 - 64 =
    // 436 would run past the end and is held at 512 - 128 = 384. The row passed here counts from
    // the top, unlike the one typed with ZOOM.
    EXPECT_EQ(display_slots().slot[0].origin_column, 0);
    EXPECT_EQ(display_slots().slot[0].origin_row, 384);
    EXPECT_EQ(display_slots().slot[0].magnification, 4.0F);
}

// The cross-hair and the magnification menu, worked with the mouse.
class ZoomInteractive : public DisplayCommands {
protected:
    // Mouse events are queued on this host before the verb is called, because the call does not
    // return until its interaction is over.
    ScopedTestHost test_host;
};

// Limits chosen with the mouse over the palette's stretch: after ENTER the
// frame is drawn again between them, the palette the table itself, so that
// each count takes its colour from them once and the bar is labelled with
// them.
TEST_F(ZoomInteractive, ContrastChosenWithTheMouseRedrawsBetweenTheLimits) {
    show(0);
    // A stretch from level 48 - 16 = 32 up to 48 + 16 = 64, which is why the lower limit must come
    // out above 0.
    test_host.host.mouse_move(32, 16, 0, 20);  // width 32 about level 48 of 64
    test_host.host.click(kButtonLeft, 32, 16, 200);
    EXPECT_EQ(run(CONTRAST_CMD, "CONTRAST"), 0);
    std::int32_t lo = 0, hi = 0;
    CONTRAST_GET_LIMITS(lo, hi);
    EXPECT_LT(lo, hi);
    EXPECT_GT(lo, 0);  // a stretch was chosen
    const DisplayState& ds = display_state();
    EXPECT_EQ(ds.lower[0], lo);
    EXPECT_EQ(ds.upper[0], hi);
    // The first 64 colours, three values each, equal the table. A palette still stretched would
    // apply the limits a second time to a frame already drawn between them.
    EXPECT_TRUE(std::equal(DisplayPalette.begin(), DisplayPalette.begin() + 3 * 64, ColourLut.begin()));
}

TEST_F(ZoomInteractive, AcceptingTheHighlightedEntryCyclesTheMagnification) {
    show(0);
    std::vector<std::int32_t> offered;
    std::vector<float> drawn;
    int picks = 0;
    zoom_option_menu() = [&](std::int32_t, TextIn title, std::span<const FixedText<32>> labels,
                             std::span<const FixedText<64>>, std::int32_t n,
                             std::int32_t highlighted) {
        EXPECT_EQ(text_trim(title), "ZOOM");
        EXPECT_EQ(n, 6);
        EXPECT_EQ(labels[5].str(), "16x");
        offered.push_back(highlighted);
        // The zoom is drawn between two menu calls, so each call sees the result of the pick
        // before it. The first has none to record, hence six entries offered but five
        // magnifications drawn.
        if (picks > 0) drawn.push_back(display_slots().slot[0].magnification);
        // Accept the highlighted entry five times, then Exit.
        return ++picks <= 5 ? highlighted : 1;
    };
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, x0, y0, w, h, st);
    // One click opens one menu: five for the picks and one for Exit. The point is the starting
    // centre, as 256 from the top is row 512 - 256 - 1 = 255 from the bottom.
    for (int i = 0; i < 6; ++i) test_host.host.click(kButtonLeft, x0 + 256, y0 + 256);
    WIN_SELECT(kWinImage, st);
    std::int32_t x = 256, y = 255, m = 1;
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(FrameImage.data()),
                                              kFrameImageBytes);
    EXPECT_EQ(ZOOM_INTERACTIVE(0, x, y, m, image, FrameHeader, 1), 0);
    EXPECT_EQ(offered, (std::vector<std::int32_t>{3, 4, 5, 6, 2, 3}));
    EXPECT_EQ(drawn, (std::vector<float>{2.0F, 4.0F, 8.0F, 16.0F, 1.0F}));
    // Exit leaves the magnification at the last one drawn.
    EXPECT_EQ(m, 1);
    EXPECT_EQ(zoom_menu_state().highlighted, 3);  // after Exit
}

TEST_F(ZoomInteractive, EscapeEndsWithTheCentreUnderTheCrossHair) {
    show(0);
    // Set away from 3, so that the check below shows the highlight is put back when the zoom ends.
    zoom_menu_state().highlighted = 5;
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, x0, y0, w, h, st);
    // The click lies well away from the starting centre of 300, 200, so a centre that followed the
    // pointer would show in the checks on x and y.
    test_host.host.click(kButtonRight, x0 + 100, y0 + 400);
    WIN_SELECT(kWinImage, st);
    std::int32_t x = 300, y = 200, m = 2;
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(FrameImage.data()),
                                              kFrameImageBytes);
    const auto before = area(kWinImage);
    EXPECT_EQ(ZOOM_INTERACTIVE(0, x, y, m, image, FrameHeader, 1), 0);
    // The cross-hair was drawn and erased again; the centre stays.
    EXPECT_EQ(area(kWinImage), before);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(zoom_menu_state().highlighted, 3);
    EXPECT_FALSE(test_host.host.pointer_confined());
}

TEST_F(ZoomInteractive, PointerIsConfinedToTheQuadrantShown) {
    show(1);  // slot 2, the lower left quadrant
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinQuadLowerLeft, x0, y0, w, h, st);
    // The quadrant must not begin at the top of the screen, or a confinement given relative to the
    // window would pass as well.
    ASSERT_GT(y0, 0);
    PixelRect confined{};
    std::int32_t pointer_x = -1, pointer_y = -1;
    zoom_option_menu() = [&](std::int32_t, TextIn, std::span<const FixedText<32>>,
                             std::span<const FixedText<64>>, std::int32_t, std::int32_t) {
        // Read while the menu is open, because the confinement is lifted again by the time
        // ZOOM_INTERACTIVE returns.
        confined = test_host.host.confinement;
        pointer_x = test_host.host.pointer_x;
        pointer_y = test_host.host.pointer_y;
        return 1;  // Exit
    };
    test_host.host.mouse_move(x0 + 64, y0 + 32);
    test_host.host.click(kButtonLeft, x0 + 64, y0 + 32, 50);
    WIN_SELECT(kWinQuadLowerLeft, st);
    std::int32_t x = 256, y = 256, m = 2;
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(FrameImage.data()),
                                              kFrameImageBytes);
    EXPECT_EQ(ZOOM_INTERACTIVE(0, x, y, m, image, FrameHeader, 1), 0);
    EXPECT_EQ(confined.x, x0);
    EXPECT_EQ(confined.y, y0);
    EXPECT_EQ(confined.w, w);
    EXPECT_EQ(confined.h, h);
    EXPECT_EQ(pointer_x, x0 + 64);
    EXPECT_EQ(pointer_y, y0 + 32);
    // The centre at the cross-hair, scaled to the whole frame.
    EXPECT_EQ(x, 64 * 512 / w);
    EXPECT_EQ(y, 512 - 32 * 512 / h - 1);
    EXPECT_FALSE(test_host.host.pointer_confined());
}

}  // namespace
}  // namespace drav
