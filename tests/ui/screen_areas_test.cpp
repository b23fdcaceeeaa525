// The screen areas, the screen modes and the whole-screen redraw.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/configure_colors.h"
#include "settings/system_config.h"
#include "display/colour_table.h"
#include "display/display_state.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/test_env.h"
#include "ui/glyphs.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing::EnvGuard;

// Glyphs that carry their character: row 0 holds the code's bits in columns
// 0-7 and a mark in column 8.
class CodeGlyphs : public GlyphProvider {
public:
    // The early return for a blank leaves the mask untouched, mark column included, so a blank
    // cell shows no ink at all. The prompt test counts on this to find where the text ends.
    void glyph(unsigned char c, int, bool, std::span<std::uint8_t> mask) override {
        if (c == ' ') return;
        // Bit b goes to column b, lowest bit leftmost. 'D' is 68 = 4 + 64, so it inks columns 2
        // and 6.
        for (int b = 0; b < 8; ++b) mask[static_cast<std::size_t>(b)] = (c >> b) & 1;
        // The mark tells a drawn character from an empty cell without looking at its bits.
        mask[8] = 1;
    }
};

// A pixel rectangle given by its corner and size: x + w and y + h are the first column and row
// outside it.
struct Rect {
    std::int32_t x, y, w, h;
    bool operator==(const Rect&) const = default;
};

// gtest finds this operator when an EXPECT_EQ on two Rects fails and prints the numbers with it.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

// Turns a service call into text such as "clear(0,SCREEN,0,0,0)", so that a whole sequence of
// calls can be compared as a vector of strings. Floats take the stream's default format: 2.0F is
// logged as "2".
template <typename... Args>
std::string call(const char* name, const Args&... args) {
    std::ostringstream os;
    os << name << "(";
    // The post-increment gives 0 for the first argument, which therefore gets no comma before it.
    int i = 0;
    ((os << (i++ ? "," : "") << args), ...);
    os << ")";
    return os.str();
}

std::string trimmed(TextIn t) { return std::string(text_trim(t)); }

class ScreenTest : public ::testing::Test {
protected:
    // The order matters: reset_all also puts the services back to their defaults, so the fakes
    // have to go in after it. A test that calls reset_all part way through loses them and can no
    // longer rely on log_.
    void SetUp() override {
        for (const char* name : {"TEKO$BIGFONT", "TEKO_BIGFONT", "TEKO$NOSTORE", "TEKO_NOSTORE"})
            env_.unset(name);
        reset_all();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        v_install_glyph_provider(std::make_shared<CodeGlyphs>());
        install_fakes();
    }
    // The fakes capture this, so the services must let go of them before the test object is
    // destroyed. The reset also keeps one test's window, modes and header out of the next.
    void TearDown() override { reset_all(); }

    // The state lives outside the fixture and would otherwise carry over from test to test. It is
    // static and free of assertions, so a test can also call it between cases to start again with
    // no window.
    static void reset_all() {
        vlib_reset();
        screen_areas_reset();
        display_state_reset();
        run_mode_flags_reset();
        system_config_reset();
        raw_trace_reset();
        frame_header_reset();
    }

    // Replaces the services the screen code calls with fakes that log the call and report success.
    // All of them append to the one log_, so the tests check the order between services as well as
    // the arguments.
    void install_fakes() {
        ScreenServices& s = screen_services();
        s.clear_screen_data = [this](std::int32_t m, TextIn what, std::int32_t g, std::int32_t i,
                                     std::int32_t q) {
            log_.push_back(call("clear", m, trimmed(what), g, i, q));
            return StatusCode{0};
        };
        s.apply_colours = [this](std::int32_t m) {
            log_.push_back(call("apply_colours", m));
            return StatusCode{0};
        };
        s.display_frame = [this](std::int32_t f, TextIn name, std::int32_t q, std::int32_t lo,
                                 std::int32_t hi, std::int32_t x, std::int32_t y, std::int32_t m) {
            // The text of the arguments is followed by what during_display saw, so one log entry
            // holds both the call and the state of the display records while it ran.
            log_.push_back(call("display", f, trimmed(name), q, lo, hi, x, y, m) + during_display());
            return StatusCode{0};
        };
        s.display_frame_with_background =
            [this](std::int32_t f, TextIn name, std::int32_t q, std::int32_t lo, std::int32_t hi,
                   std::int32_t x, std::int32_t y, std::int32_t m, TextIn bg, TextIn op,
                   float offset, std::int32_t log) {
                // The background text is logged untrimmed and in brackets, because a single blank
                // is a meaningful value here and would otherwise vanish from the log.
                log_.push_back(call("display_bg", f, trimmed(name), q, lo, hi, x, y, m,
                                    "[" + std::string(bg) + "]", trimmed(op), offset, log) +
                               during_display());
                return StatusCode{0};
            };
        // Reads the member at the time of the call, so a test can switch between the linear and
        // the logarithmic display after the fakes are installed.
        s.log_scale_on = [this] { return log_scale_; };
        s.draw_colour_bar = [this](std::int32_t vp, std::int32_t lo, std::int32_t hi,
                                   StatusCode& status) {
            log_.push_back(call("colour_bar", vp, lo, hi));
            status = 0;
        };
        s.trace_load_file = [this](std::int32_t m, TextIn name, std::int32_t r, std::int32_t q) {
            log_.push_back(call("trace_load", m, trimmed(name), r, q));
            return StatusCode{0};
        };
        s.trace_draw_header = [this] { log_.push_back("trace_header()"); };
        s.trace_draw_axes = [this](std::int32_t m, std::int32_t area, float a, float b, float c,
                                   float d) {
            log_.push_back(call("trace_axes", m, area, a, b, c, d));
            return StatusCode{0};
        };
        s.panel_status_line = [this] { log_.push_back("status_line()"); };
        s.panel_positions_flags = [this](std::int32_t f) { log_.push_back(call("positions", f)); };
        s.panel_shutter = [this](std::int32_t st) { log_.push_back(call("shutter", st)); };
        // State 5 is there to be recognised: the redraw has to hand it on, which shows up in the
        // log as "shutter(5)".
        s.shutter_status = [this](std::int32_t& state, float& second) {
            log_.push_back("shutter_status()");
            state = 5;
            second = 0.0F;
        };
        s.show_message = [this](TextIn text) { log_.push_back(call("message", trimmed(text))); };
    }

    // What the display call finds in the display records; it then spoils
    // them, as a display would, so that the tests see them put back.
    std::string during_display() {
        DisplayState& ds = display_state();
        // Slots are numbered from 1 and held to 1..5 before the step to an index: slot -1 reads
        // index 0 and slot 9 reads index 4. The slot is thus always a valid index.
        const std::size_t i = static_cast<std::size_t>(std::clamp(ds.current_slot, 1, 5) - 1);
        // The limit has to be read before the lines below overwrite it.
        std::string seen = " upper=" + std::to_string(ds.upper[i]);
        frame_memory().frame_invalid = 1;
        // -77 is no limit used by the tests, so if it is still there after a redraw, the redraw
        // did not put the record back.
        ds.upper[i] = -77;
        return seen;
    }

    // The status starts at 1 so that a call that never sets it fails the check. The other helpers
    // and most tests start from a wrong value for the same reason.
    static Rect area(std::int32_t id) {
        Rect r{};
        StatusCode status = 1;
        WIN_AREA_RECT(id, r.x, r.y, r.w, r.h, status);
        EXPECT_EQ(status, 0);
        return r;
    }
    static std::int32_t viewport_of(std::int32_t id) {
        std::int32_t vp = 0;
        StatusCode status = 1;
        WIN_VIEWPORT(id, vp, status);
        return vp;
    }
    // Returns the rectangle the viewport really has, which may be smaller than the one in the area
    // table, since V_OPEN's result is cut to the client area. The background is handed back only
    // if the caller asks for it.
    static Rect inquire(std::int32_t vp, std::int32_t* background = nullptr) {
        std::int32_t inuse, x, y, w, h, bg, depth, fixed;
        FixedText<80> title;
        V_INQUIRE(vp, inuse, x, y, w, h, bg, depth, fixed, title);
        if (background != nullptr) *background = bg;
        return {x, y, w, h};
    }
    static std::uint8_t px(int x, int y) { return display_device().surface.at(x, y); }
    // Writes straight to the surface, past viewports and clipping, so that afterwards any pixel
    // the code under test did not paint still holds v.
    static void fill_all(std::uint8_t v) {
        auto p = display_device().surface.pixels();
        std::fill(p.begin(), p.end(), v);
    }
    // Takes a device pixel value, not a colour index, hence the v_pixel_value calls at its
    // callers. The rectangle must lie inside the surface; an empty one passes.
    static bool all_pixels(Rect r, std::uint8_t value) {
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (px(x, y) != value) return false;
        return true;
    }
    static void create_all() {
        StatusCode status = 1;
        WIN_CREATE_ALL(status);
        ASSERT_EQ(status, 0);
    }
    // Puts only the column count into the frame header. That is enough for a redraw to take the
    // path that shows a frame instead of drawing just the colour bar.
    static void set_ncols(std::int32_t n) {
        StatusCode status = 1;
        HDR_PUT_NUM(FrameHeader, kHdrNcols, std::span<const std::int32_t>(&n, 1), status);
        ASSERT_EQ(status, 0);
    }

    EnvGuard env_;
    std::vector<std::string> log_;
    std::int32_t log_scale_ = 0;
};

// The areas in the window's font (9 x 14 cells, w5 45, w7 63): client area
// 827 x 550.
const Rect kAreas[kScreenAreas] = {
    {0, 0, 827, 550},   {0, 0, 512, 512},     {0, 256, 256, 256},   {256, 256, 256, 256},
    {0, 0, 256, 256},   {256, 0, 256, 256},   {743, 56, 63, 466},   {0, 521, 827, 14},
    {0, 535, 827, 14},  {521, 182, 180, 196}, {521, 0, 306, 182},   {710, 42, 719, 536},
    {521, 392, 225, 127}, {521, 182, 180, 256}, {0, 256, 512, 256}, {0, 0, 512, 256},
};

// Before the window exists every text measures one 9 x 14 cell, so w5 and
// w7 are 9 too.
const Rect kAreasBeforeWindow[kScreenAreas] = {
    {0, 0, 827, 550},   {0, 0, 512, 512},    {0, 256, 256, 256},  {256, 256, 256, 256},
    {0, 0, 256, 256},   {256, 0, 256, 256},  {815, 56, 9, 466},   {0, 521, 827, 14},
    {0, 535, 827, 14},  {513, 182, 36, 196}, {521, 0, 306, 182},  {710, 42, 719, 536},
    {513, 392, 45, 127}, {513, 182, 36, 256}, {0, 256, 512, 256}, {0, 0, 512, 256},
};

// ---- The area table ---------------------------------------------------------------

TEST_F(ScreenTest, AreaTableBeforeAndAfterTheWindow) {
    // The table can be asked for before any window exists, but areas sized by text then come out
    // narrower: the colour scale is 9 wide here and 63 after create_all.
    for (std::int32_t id = 0; id < kScreenAreas; ++id)
        EXPECT_EQ(area(id), kAreasBeforeWindow[id]) << id;
    create_all();
    for (std::int32_t id = 0; id < kScreenAreas; ++id) EXPECT_EQ(area(id), kAreas[id]) << id;
    // -1 and 16 are the nearest ids on either side of the valid range 0..15.
    for (std::int32_t id : {-1, 16, 1000}) {
        // Recognisable values, to show that a refused id leaves the caller's rectangle as it was.
        Rect r{1, 2, 3, 4};
        StatusCode status = 0;
        WIN_AREA_RECT(id, r.x, r.y, r.w, r.h, status);
        EXPECT_EQ(status, -2);
        EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    }
}

TEST_F(ScreenTest, ClientAreaWithTheBigFont) {
    struct Case {
        const char* value;
        std::int32_t no_goniometer;
        Rect client;
    };
    // The cases run one after another with no reset, so they also show that the variable and the
    // flag are looked at on each query and not kept from the first one.
    const Case cases[] = {
        {"1", 0, {0, 0, 862, 585}},   // 35 x 10 + 512, 39 x 15
        {"1", -1, {0, 0, 862, 544}},  // max(2 x 15 + 514, 35 x 15)
        {"0", 0, {0, 0, 827, 550}},
    };
    for (const Case& c : cases) {
        env_.set("TEKO$BIGFONT", c.value);
        run_mode_flags().no_goniometer = c.no_goniometer;
        EXPECT_EQ(area(kWinClient), c.client) << c.value << " " << c.no_goniometer;
    }
}

TEST_F(ScreenTest, CreateAllOpensEveryAreaInACentredWindow) {
    StatusCode status = 1;
    // -1 for a coordinate asks for centring in that direction.
    WIN_CREATE_ALL(-1, -1, status);
    ASSERT_EQ(status, 0);
    const DisplayDevice& d = display_device();
    EXPECT_EQ(d.client_w, 827);
    EXPECT_EQ(d.client_h, 550);
    // The window is larger than its client area by 8 across and 46 down: 827 + 8 = 835 and 550 +
    // 46 = 596. On the 1280 x 1024 screen that gives (222, 214), the odd half pixel dropped.
    EXPECT_EQ(d.window_x, (1280 - 835) / 2);
    EXPECT_EQ(d.window_y, (1024 - 596) / 2);
    EXPECT_EQ(d.title.str(), std::string(kProgramBanner));
    EXPECT_LE(kProgramBanner.size(), 104u);
    EXPECT_EQ(kProgramBanner.substr(0, 6), "DRAV: ");
    EXPECT_NE(kProgramBanner.find("V4.1.16"), std::string_view::npos);

    for (std::int32_t id = 0; id < kScreenAreas; ++id) {
        // The areas are opened in id order from an empty viewport table, so area id gets viewport
        // id + 1. Logged viewport numbers elsewhere, such as colour bar 7 for area 6, follow from
        // this.
        EXPECT_EQ(viewport_of(id), id + 1);
        std::int32_t bg = -1;
        const Rect r = inquire(viewport_of(id), &bg);
        if (id == kWinModulePanel)
            EXPECT_EQ(r, (Rect{710, 42, 117, 508}));  // cut to the client area
        else
            EXPECT_EQ(r, kAreas[id]) << id;
        // The full image, its quarters and its halves have background 0; the panels and text lines
        // have the window's own background.
        const bool image = (id >= 1 && id <= 5) || id >= 14;
        EXPECT_EQ(bg, image ? 0 : V_COLOR_WINBG()) << id;
    }
    EXPECT_EQ(V_GET_VIEWPORT(), 1);
    EXPECT_TRUE(all_pixels({0, 0, 512, 512}, v_pixel_value(0)));
    EXPECT_TRUE(all_pixels({512, 0, 315, 550}, v_pixel_value(V_COLOR_WINBG())));
}

TEST_F(ScreenTest, CreateAllPlacement) {
    struct Case {
        std::int32_t x, y, wx, wy;
    };
    // Each coordinate is treated by itself: -1 centres that direction only, and 0 is a real
    // position, not a request for centring.
    const Case cases[] = {{100, -1, 100, 214}, {-1, 7, 222, 7}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        // Every case needs a fresh window, since the position is given when the window is created.
        reset_all();
        StatusCode status = 1;
        WIN_CREATE_ALL(c.x, c.y, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(display_device().window_x, c.wx);
        EXPECT_EQ(display_device().window_y, c.wy);
    }
    // A screen smaller than the window puts it at 0.
    reset_all();
    // Centring would give (600 - 835) / 2, a negative position, which is held at 0.
    screen_metrics().screen_w = 600;
    StatusCode status = 1;
    WIN_CREATE_ALL(-1, -1, status);
    EXPECT_EQ(display_device().window_x, 0);
}

TEST_F(ScreenTest, CreateAllStopsAtTheFirstAreaThatCannotBeOpened) {
    ASSERT_EQ(V_OPEN(0, 0, 900, 600, 0, "w", {}, 0), 1);
    // Takes viewports 2 to kViewportSlots - 1 and leaves one free. The client area gets that last
    // one, and the image area, next in order, finds none.
    for (std::int32_t n = 2; n <= kViewportSlots - 1; ++n) {
        StatusCode status = 0;
        V_SELECT(1, status);
        ASSERT_EQ(V_OPEN(0, 0, 5, 5, 0, " ", {}, 0), n);
    }
    StatusCode status = 0;
    WIN_CREATE_ALL(0, 0, status);
    EXPECT_EQ(status, kBadWindowId);
    // What was opened before the failure stays open and recorded; the area that failed reads as
    // viewport 0.
    EXPECT_EQ(viewport_of(kWinClient), kViewportSlots);
    EXPECT_EQ(viewport_of(kWinImage), 0);
}

TEST_F(ScreenTest, SelectAndViewportOfAnArea) {
    create_all();
    StatusCode status = 1;
    WIN_SELECT(kWinStatusPanel, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(V_GET_VIEWPORT(), 13);
    // Selecting an area also moves the clip region to it, so later drawing stays inside the panel.
    EXPECT_EQ(drawing_state().clip_region, (PixelRect{521, 392, 225, 127}));

    for (std::int32_t id : {-1, 16}) {
        status = 0;
        WIN_SELECT(id, status);
        EXPECT_EQ(status, -1);
        // A refused id leaves the earlier selection in force.
        EXPECT_EQ(V_GET_VIEWPORT(), 13);
        // Starts at 5 to show that a bad id sets the viewport to 0 and does not merely leave it
        // alone.
        std::int32_t vp = 5;
        WIN_VIEWPORT(id, vp, status);
        EXPECT_EQ(vp, 0);
        EXPECT_EQ(status, -1);
    }
}

TEST_F(ScreenTest, ClearTheMessageLine) {
    create_all();
    fill_all(v_pixel_value(9));
    StatusCode status = 0;
    // Another area and an unusual background are current, so the checks below can tell that
    // WIN_CLEAR neither uses them nor loses them.
    WIN_SELECT(kWinReadout, status);
    V_SET_BACKGROUND(5);
    WIN_CLEAR();
    EXPECT_TRUE(all_pixels(kAreas[kWinMessageLine], v_pixel_value(V_COLOR_WINBG())));
    // The row just above the line keeps its old value, so the clear did not spill over.
    EXPECT_EQ(px(0, kAreas[kWinMessageLine].y - 1), v_pixel_value(9));
    EXPECT_EQ(V_GET_BACKGROUND(), 5);
    EXPECT_EQ(V_GET_VIEWPORT(), viewport_of(kWinReadout));
}

// ---- Screen modes ------------------------------------------------------------------

class ScreenModeTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        create_all();
        SystemConfig& cfg = system_config();
        // Colours are packed in decimal, three digits a component: 1002003 is red 1, green 2, blue
        // 3. The nine different digits let the tests see which colour reached which palette entry.
        cfg.graph_colour = 1002003;
        cfg.overlay_colour = 4005006;
        cfg.match1_colour = 7008009;
    }
    // Covers just the colour scale area of kAreas, so a test can see whether a mode change cleared
    // the strip.
    static void spoil_colour_scale() {
        for (int y = 56; y < 56 + 466; ++y)
            for (int x = 743; x < 743 + 63; ++x) display_device().surface.row(y)[x] = 99;
    }
    static std::int32_t mode() {
        std::int32_t m = -1;
        WIN_GET_SCREEN_MODE(m);
        return m;
    }
    static std::array<std::uint8_t, 24> palette_entries_0_to_7() {
        std::array<std::uint8_t, 24> e{};
        std::copy_n(DisplayPalette.begin(), 24, e.begin());
        return e;
    }
};

TEST_F(ScreenModeTest, PlotsModeLoadsTheGraphPlaneColours) {
    spoil_colour_scale();
    WIN_SET_SCREEN_MODE(kScreenPlots);
    EXPECT_EQ(mode(), kScreenPlots);
    EXPECT_EQ(log_, std::vector<std::string>{"clear(0,SCREEN,0,0,0)"});
    EXPECT_TRUE(all_pixels(kAreas[kWinColourScale], v_pixel_value(V_COLOR_WINBG())));
    // Three bytes an entry. The highest plane bit set in the index picks the colour: entry 1 is
    // the graph, 2 and 3 the overlay, 4 to 7 the match colour, and entry 0 stays black.
    const std::array<std::uint8_t, 24> expected = {0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5, 6,
                                                   7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9};
    EXPECT_EQ(palette_entries_0_to_7(), expected);
    // The device's colours are checked as well as DisplayPalette, because changing the palette
    // array alone would not alter the screen.
    EXPECT_EQ(display_device().colours[1], (Rgb{1, 2, 3}));
    EXPECT_EQ(display_device().colours[3], (Rgb{4, 5, 6}));
    EXPECT_EQ(display_device().colours[7], (Rgb{7, 8, 9}));
    EXPECT_EQ(V_GET_VIEWPORT(), 1);  // the strip was cleared inside a push and pop
}

TEST_F(ScreenModeTest, TheSameModeAgainDoesNothingANegativeModeReapplies) {
    WIN_SET_SCREEN_MODE(kScreenPlots);
    log_.clear();
    spoil_colour_scale();
    // A changed setting works as a probe: it reaches the palette only if the mode is really
    // applied again.
    system_config().graph_colour = 10020030;
    WIN_SET_SCREEN_MODE(kScreenPlots);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(px(750, 100), 99);
    // Byte 3 is the red of entry 1, still the 1 from the old setting.
    EXPECT_EQ(DisplayPalette[3], 1);

    WIN_SET_SCREEN_MODE(-kScreenPlots);  // no erase, colours again
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(mode(), kScreenPlots);
    EXPECT_EQ(px(750, 100), v_pixel_value(V_COLOR_WINBG()));
    EXPECT_EQ(DisplayPalette[3], 10);
    EXPECT_EQ(DisplayPalette[4], 20);
    EXPECT_EQ(DisplayPalette[5], 30);
    EXPECT_EQ(display_device().colours[1], (Rgb{10, 20, 30}));
}

TEST_F(ScreenModeTest, PeaksModeReloadsTheCurve) {
    WIN_SET_SCREEN_MODE(kScreenPeaks);
    EXPECT_EQ(log_, (std::vector<std::string>{"clear(0,SCREEN,0,0,0)", "trace_load(1,$DATA,1,0)"}));
    log_.clear();
    // The negative mode skips the screen clear but still loads the curve again.
    WIN_SET_SCREEN_MODE(-kScreenPeaks);
    EXPECT_EQ(log_, (std::vector<std::string>{"trace_load(1,$DATA,1,0)"}));
}

TEST_F(ScreenModeTest, ImageModeRedisplaysTheFrameWithTheCurrentSlotsLimits) {
    set_ncols(1024);
    DisplayState& ds = display_state();
    // Every slot has limits of its own, so the logged numbers show which slot was used.
    ds.lower = {10, 20, 30, 40, 50};
    ds.upper = {110, 120, 130, 140, 150};
    struct Case {
        std::int32_t slot;
        const char* display;
    };
    // Slot numbers outside 1..5 are held to the nearest end: -1 takes the limits 10..110 of slot
    // 1, and 9 takes 50..150 of slot 5. The centre 512 is half of the 1024 columns.
    const Case cases[] = {{-1, "display(257,$FRAME,0,10,110,512,512,1) upper=110"},
                          {3, "display(257,$FRAME,0,30,130,512,512,1) upper=130"},
                          {9, "display(257,$FRAME,0,50,150,512,512,1) upper=150"}};
    for (const Case& c : cases) {
        // Leaves the image screen first, since setting the mode already in force would do nothing.
        // The log is cleared afterwards to drop this step's own calls.
        WIN_SET_SCREEN_MODE(kScreenPlots);
        log_.clear();
        ds.current_slot = c.slot;
        // The fake display overwrites the upper limit of the slot it is called for, so slot 1's is
        // set again for each pass.
        ds.upper[0] = 110;
        WIN_SET_SCREEN_MODE(kScreenImage);
        EXPECT_EQ(mode(), kScreenImage);
        EXPECT_EQ(log_, (std::vector<std::string>{"clear(0,SCREEN,0,0,0)", "apply_colours(1)",
                                                  c.display}))
            << c.slot;
    }
}

TEST_F(ScreenModeTest, BackOnTheImageScreenTheImagesColoursAreThoseItWasShownWith) {
    // The program's own colour routine, the default colour table, and a
    // palette stretched to a contrast of the image's own (0..150 shown with
    // the contrast form still at 0..100).
    screen_services().apply_colours = CONFIGURE_APPLY_COLORS;
    IMG_DEFAULT_LUT(ColourLut);
    IMG_STRETCH_PALETTE(ColourLut, ncolors, 5, 50, DisplayPalette);
    V_LOAD_COLORS(DisplayPalette, 0, ncolors);
    DisplayState& ds = display_state();
    ds.current_slot = 1;
    ds.lower[0] = 0;
    ds.upper[0] = 150;
    const auto palette = DisplayPalette;
    std::array<Rgb, ncolors> shown{};
    std::copy_n(display_device().colours.begin(), ncolors, shown.begin());

    WIN_SET_SCREEN_MODE(kScreenPeaks);
    // Makes sure the palette really changed on the way; without this the comparison after the
    // return could pass with nothing restored.
    EXPECT_NE(DisplayPalette, palette);  // the graph planes' colours
    WIN_SET_SCREEN_MODE(kScreenImage);
    EXPECT_EQ(DisplayPalette, palette);
    for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(display_device().colours[k], shown[k]) << k;
    pending_error_text_reset();
}

// ---- Redraw -----------------------------------------------------------------------------

TEST_F(ScreenTest, RedrawWithoutAFrameDrawsTheColourBarWithSaneLimits) {
    create_all();
    fill_all(v_pixel_value(9));
    DisplayState& ds = display_state();
    // The limits are the wrong way round, lower 100 above upper 50. The redraw replaces them with
    // 0..512 and stores these, as the checks on ds show.
    ds.lower[0] = 100;
    ds.upper[0] = 50;
    EXPECT_EQ(SCR_REDRAW(1), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"colour_bar(7,0,512)", "status_line()"}));
    EXPECT_EQ(ds.lower[0], 0);
    EXPECT_EQ(ds.upper[0], 512);
    // The three rectangles together cover the whole 827 x 550 client area, so no pixel of the old
    // fill can survive unnoticed.
    EXPECT_TRUE(all_pixels({0, 0, 512, 512}, v_pixel_value(0)));
    EXPECT_TRUE(all_pixels({512, 0, 315, 550}, v_pixel_value(V_COLOR_WINBG())));
    EXPECT_TRUE(all_pixels({0, 512, 512, 38}, v_pixel_value(V_COLOR_WINBG())));

    log_.clear();
    // Limits in proper order are passed on unchanged.
    ds.lower[0] = 5;
    ds.upper[0] = 60;
    SCR_REDRAW(0);
    EXPECT_EQ(log_.front(), "colour_bar(7,5,60)");
}

TEST_F(ScreenTest, RedrawShowsTheFrameOfTheCurrentSlotAgain) {
    create_all();
    set_ncols(1024);
    struct Case {
        std::int32_t slot;
        float magnification;
        std::int32_t column, row;
        std::int32_t log;
        const char* display;
    };
    // The half width is 512 / m, and the row is counted from the other end: 1024 - 400 - 128 = 496
    // in the second case. In the last, m = nint(1024 / 256) = 4 and half is 128, giving 128 and
    // 896, and the log scale sends it through the call with a background. The upper limit reads
    // 201 during the display, one above the stored 200.
    const Case cases[] = {
        // m = nint(1024 x 0.5 / 256) = 2, half 256: centre 10 + 256, 1024 - 20 - 256
        // (the region about a centre holds as many rows below it as columns
        // left of it).
        {2, 0.5F, 10, 20, 0, "display(257,$FRAME,1,100,200,266,748,2) upper=201"},
        // m = nint(1024 x 2 / 512) = 4, half 128.
        {1, 2.0F, 300, 400, 0, "display(257,$FRAME,0,100,200,428,496,4) upper=201"},
        // nint(0.2) = 0 counts as 1: half 512.
        {1, 0.1F, 0, 0, 0, "display(257,$FRAME,0,100,200,512,512,1) upper=201"},
        {5, 1.0F, 0, 0, 1, "display_bg(257,$FRAME,4,100,200,128,896,4,[ ],+n,0,1) upper=201"},
    };
    for (const Case& c : cases) {
        log_.clear();
        log_scale_ = c.log;
        DisplayState& ds = display_state();
        // Set to 0 here and to 1 by the fake display, so finding 0 at the end means the redraw put
        // the flag back. The upper limit is checked in the same way against -77.
        frame_memory().frame_invalid = 0;
        ds.current_slot = c.slot;
        const std::size_t i = static_cast<std::size_t>(c.slot - 1);
        ds.lower[i] = 100;
        ds.upper[i] = 200;
        DisplaySlot& s = display_slots().slot[i];
        s.magnification = c.magnification;
        s.origin_column = c.column;
        s.origin_row = c.row;
        SCR_REDRAW(0);
        EXPECT_EQ(log_, (std::vector<std::string>{c.display, "status_line()"})) << c.slot;
        EXPECT_EQ(frame_memory().frame_invalid, 0);
        EXPECT_EQ(ds.upper[i], 200);
        EXPECT_EQ(ds.lower[i], 100);
    }
}

TEST_F(ScreenTest, RedrawOfThePlotScreensDrawsTheCurveInMemory) {
    create_all();
    // Set directly in the table, because WIN_SET_SCREEN_MODE would also clear the screen and load
    // the curve.
    screen_area_table().screen_mode = kScreenPeaks;
    RawTrace& t = raw_trace();
    t.plot_window = 1;
    // The four limits reach trace_axes in this order, after the window number.
    t.plot_limits = {2.0F, 40.0F, 0.0F, 900.0F};
    run_mode_flags().command_mode = 1;
    struct Case {
        std::int32_t present;
        bool drawn;
    };
    // The curve is drawn for 1 and -1 but not for 0 or 2, so a test for nonzero would be wrong.
    for (const Case& c : {Case{-1, true}, Case{0, false}, Case{2, false}, Case{1, true}}) {
        log_.clear();
        t.present = c.present;
        SCR_REDRAW(0);
        std::vector<std::string> expected;
        if (c.drawn) expected = {"trace_header()", "trace_axes(1,1,2,40,0,900)"};
        expected.push_back("status_line()");
        EXPECT_EQ(log_, expected) << c.present;
    }
}

TEST_F(ScreenTest, RedrawPanelsAndMessage) {
    create_all();
    run_mode_flags().no_goniometer = 0;
    // Only stores the text; the next redraw shows it, as the last step after the panels.
    SCR_REDRAW_TEXT("Collecting frame 3");
    SCR_REDRAW(0);
    EXPECT_EQ(log_, (std::vector<std::string>{"colour_bar(7,0,512)", "status_line()",
                                              "positions(0)", "shutter_status()", "shutter(5)",
                                              "message(Collecting frame 3)"}));
    const std::string long_text(140, 'x');
    SCR_REDRAW_TEXT(long_text);
    // The stored text holds 132 characters; the rest of a longer message is cut off.
    EXPECT_EQ(screen_area_table().redraw_text.str(), std::string(132, 'x'));
}

TEST_F(ScreenTest, RedrawInCommandModeWritesThePrompt) {
    create_all();
    const Rect line = kAreas[kWinCommandLine];
    const std::uint8_t ink = v_pixel_value(V_COLOR_WINFG());
    SCR_REDRAW(0);  // menu mode: the command line stays empty
    EXPECT_TRUE(all_pixels(line, v_pixel_value(V_COLOR_WINBG())));

    run_mode_flags().command_mode = 1;
    SCR_REDRAW(0);
    std::string shown;
    // Reads the text back from the first pixel row of the line, cell by cell, 9 pixels each,
    // undoing what CodeGlyphs drew. Eight cells are more than the prompt needs, so extra
    // characters after it would show up too.
    for (int cell = 0; cell < 8; ++cell) {
        const int x0 = cell * 9;
        // No mark in column 8 means no character, which ends the text.
        if (px(x0 + 8, line.y) != ink) break;
        int code = 0;
        for (int b = 0; b < 8; ++b)
            if (px(x0 + b, line.y) == ink) code |= 1 << b;
        shown.push_back(static_cast<char>(code));
    }
    // The prompt the command reader shows, nothing before it.
    EXPECT_EQ(shown, "DRAV>");
    // The cell after the five characters, mark column at x = 53, is plain background.
    EXPECT_EQ(px(5 * 9 + 8, line.y), v_pixel_value(V_COLOR_WINBG()));
}

TEST_F(ScreenTest, RedrawLeavesTheDrawingStateAsItWas) {
    create_all();
    run_mode_flags().command_mode = 1;
    StatusCode status = 0;
    // Viewport, colour and background all differ from what the redraw itself uses for its areas,
    // so a value it failed to restore would show.
    WIN_SELECT(kWinStatusPanel, status);
    V_SET_COLOR(33);
    V_SET_BACKGROUND(4);
    SCR_REDRAW(0);
    EXPECT_EQ(V_GET_VIEWPORT(), viewport_of(kWinStatusPanel));
    EXPECT_EQ(V_GET_COLOR(), 33);
    EXPECT_EQ(V_GET_BACKGROUND(), 4);
}

// The defaults are the display's own routines: a screen clear answers 0, and
// the frame memory is refused while it holds no frame.
TEST(ScreenServicesDefault, DefaultsAreTheDisplayRoutines) {
    // This test runs without the fixture, so it does its own reset to be sure of the default
    // services.
    screen_areas_reset();
    display_state_reset();
    ScreenServices& s = screen_services();
    EXPECT_EQ(s.clear_screen_data(0, "SCREEN", 0, 0, 0), 0);
    EXPECT_EQ(s.display_frame(257, "$FRAME", 0, 0, 1, 0, 0, 1), 1025);
    EXPECT_EQ(s.log_scale_on(), 0);
    // Starts at 0, so a nonzero value must have come from the colour bar routine itself.
    StatusCode status = 0;
    s.draw_colour_bar(7, 0, 512, status);
    EXPECT_NE(status, 0);
    std::int32_t r, g, b;
    // 255128007 = 255 x 1000000 + 128 x 1000 + 7; the zeros in front of the 7 keep each component
    // three digits wide.
    CONFIGURE_SPLIT_RGB(255128007, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 7);
}

}  // namespace
}  // namespace drav
