// POSTER: the recorded lines, the saved file, the drawing tools and the
// menus worked with the pointer and scripted dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frames/frame_image.h"
#include "patterns/curve_fixture.h"
#include "shell/dispatch.h"
#include "patterns/poster.h"
#include "patterns/poster_lines.h"
#include "support/err.h"
#include "support/fspec.h"
#include "patterns/plots_cmd.h"
#include "patterns/plots_curve.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/plot.h"
#include "ui/keys.h"
#include "ui/test_host.h"
#include "ui/vlib.h"

namespace drav {
namespace {

std::vector<std::string> lines_of(const PosterAnnotations& list) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.count; ++i)
        out.push_back(list.lines[static_cast<std::size_t>(i)].str());
    return out;
}

const std::vector<std::string> kStart = {"!@!! POSTER annotations follow", "!@!v0.0,0.0,1.0,1.0",
                                         "!@!c1,1", "!@!ss"};

// ---- The recorded lines ------------------------------------------------------------------

TEST(PosterLines, DirectiveOfEveryShape) {
    const PosterArea a;  // 512 x 512
    struct Case {
        const char* what;
        std::string line;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"line", poster_line_line(a, 51.2, 384, 204.8, 128), "!@!dl0.100,0.250,0.400,0.750"},
        {"dot", poster_dot_line(a, 256, 128), "!@!dd0.500,0.750"},
        {"box", poster_box_line(a, false, 51.2, 128, 204.8, 384), "!@!db0.100,0.750,0.300,0.500"},
        {"box drawn from lower right", poster_box_line(a, false, 204.8, 384, 51.2, 128),
         "!@!db0.100,0.750,0.300,0.500"},
        {"cleared", poster_box_line(a, true, 0, 0, 512, 256), "!@!e0.000,1.000,1.000,0.500"},
        {"ellipse", poster_ellipse_line(a, 256, 256, 204.8, 384), "!@!de0.500,0.500,0.100,0.250"},
        {"zero radii", poster_ellipse_line(a, 256, 256, 256, 256), "!@!de0.500,0.500,0.000,0.000"},
        {"solid", poster_style_line(-1), "!@!ss"},
        {"dashed", poster_style_line(0), "!@!sd"},
        {"size", poster_size_line(2, 1), "!@!c2,1"},
        {"text", poster_text_line(a, 128, 384, "Peak 1   "), "!@!a0.250,0.250,Peak 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
    // Another area size scales by its own width and height.
    EXPECT_EQ(poster_line_line(PosterArea{256, 128}, 64, 32, 256, 0),
              "!@!dl0.250,0.750,1.000,1.000");
}

TEST(PosterLines, ArrowBarbs) {
    struct Case {
        const char* what;
        double x2, y2;       // shaft end; the tip is at 100, 100
        double barb_length;  // expected
    };
    const std::vector<Case> cases = {
        {"long shaft: a quarter", 300, 100, 50.0},
        {"short shaft: 5 pixels", 108, 100, 5.0},
        {"zero shaft", 100, 100, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PosterBarbs b = poster_arrow_barbs(100, 100, c.x2, c.y2);
        for (auto [x, y] : {std::pair{b.ax, b.ay}, std::pair{b.bx, b.by}}) {
            ASSERT_TRUE(std::isfinite(x) && std::isfinite(y));
            EXPECT_NEAR(std::hypot(x - 100, y - 100), c.barb_length, 1e-9);
            // 45 degrees from the shaft, pointing back along it (to the right).
            EXPECT_NEAR(x - 100, c.barb_length * std::sqrt(0.5), 1e-9);
        }
        EXPECT_NEAR(b.ay - 100, -(b.by - 100), 1e-9);  // one each side
        EXPECT_NE(b.ay, b.by);
    }
    // Along a vertical shaft the barbs open to both sides of it.
    const PosterBarbs up = poster_arrow_barbs(50, 50, 50, 250);
    EXPECT_NEAR(up.ay - 50, 50 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(up.by - 50, 50 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(up.ax - 50, -(up.bx - 50), 1e-9);
}

TEST(PosterLines, StartLinesAndAFullListOverwritingItsLastLine) {
    PosterAnnotations list;
    poster_add(list, "junk");
    poster_start(list);
    EXPECT_EQ(lines_of(list), kStart);
    for (int i = 4; i < kPosterMaxLines; ++i) poster_add(list, "!@!dd0.000," + std::to_string(i));
    ASSERT_EQ(list.count, kPosterMaxLines);
    poster_add(list, "!@!dl101st");
    poster_add(list, "!@!dl102nd");
    EXPECT_EQ(list.count, kPosterMaxLines);
    EXPECT_EQ(list.lines[98].str(), "!@!dd0.000,98");
    EXPECT_EQ(list.lines[99].str(), "!@!dl102nd");
    poster_add(list, std::string(100, 'x'));  // cut to 80
    EXPECT_EQ(list.lines[99].str(), std::string(80, 'x'));
}

TEST(PosterLines, LabelTexts) {
    PosterItem item;
    item.two_theta = 33.5;
    item.intensity = 1234.56;
    item.hkl = {1.26, -2.0, 13.04};
    struct Case {
        std::int32_t option, type;
        double d;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1, kLabelFrame, 1.0, "16.750"},   {2, kLabelCurve, 1.0, "33.500"},
        {3, kLabelFrame, 2.5, "2.500"},    {3, kLabelFrame, 2.0, "2.0000"},
        {3, kLabelFrame, 1.0, "1.00000"},  {3, kLabelFrame, 9999.9, "9999.900"},
        {4, kLabelPeaks, 1.0, "1234.6"},   {5, kLabelFrame, 1.0, "1.3 -2.0 13.0"},
        {5, kLabelPeaks, 1.0, "1 -2 13"},
    };
    for (const Case& c : cases) {
        item.d = c.d;
        EXPECT_EQ(poster_label_text(c.option, c.type, item), c.text) << c.option << " " << c.d;
    }
}

// ---- The saved file ----------------------------------------------------------------------

class PosterSave : public ::testing::Test {
protected:
    void SetUp() override { poster_start(list); }
    testing::TempDir dir;
    PosterAnnotations list;
};

TEST_F(PosterSave, NewFileAppendAndRefusedOverwrite) {
    const std::string f = dir / "poster.dat";
    ASSERT_EQ(poster_write_file(f, list, false), 0);
    const std::string first = dir.read("poster.dat");
    EXPECT_EQ(first, "!@!! POSTER annotations follow\n!@!v0.0,0.0,1.0,1.0\n!@!c1,1\n!@!ss\n");
    // Without append an existing file is an error, named in the report, and
    // stays as it was.
    poster_add(list, "!@!dd0.500,0.500");
    err_set_pending_detail(" ");
    EXPECT_EQ(poster_write_file(f, list, false), 2010);
    EXPECT_EQ(err_pending_detail().str(), f + ": already exists");
    EXPECT_EQ(dir.read("poster.dat"), first);
    // Append: the whole list, start lines included, after the old lines.
    ASSERT_EQ(poster_write_file(f, list, true), 0);
    const std::string both = dir.read("poster.dat");
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(both.substr(first.size()), "!@!! POSTER annotations follow\n!@!v0.0,0.0,1.0,1.0\n"
                               "!@!c1,1\n!@!ss\n!@!dd0.500,0.500\n");
}

TEST_F(PosterSave, AppendEndsALastLineWithoutLineFeedAndMakesAMissingFile) {
    dir.write("old.dat", "1 2\n3 4");
    ASSERT_EQ(poster_write_file(dir / "old.dat", list, true), 0);
    EXPECT_EQ(dir.read("old.dat").substr(0, 12), "1 2\n3 4\n!@!!");
    ASSERT_EQ(poster_write_file(dir / "new.dat", list, true), 0);
    EXPECT_EQ(dir.read("new.dat").substr(0, 4), "!@!!");
}

// ---- Tools and menus on the screen ----------------------------------------------------------

class Poster : public test::CurveFixture {
protected:
    void SetUp() override {
        CurveFixture::SetUp();
        poster_reset();
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, ax, ay, aw, ah, st);
        blank();
    }
    // Area 1 without image or overlay.
    void blank() {
        StatusCode st = 0;
        WIN_SELECT(kWinImage, st);
        V_SET_WMASK(-1);
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, aw, ah);
    }
    void TearDown() override {
        poster_reset();
        BRK_SET(0);
        CurveFixture::TearDown();
    }
    // Overlay pixels of area 1 (area coordinates).
    std::set<std::pair<int, int>> overlay() const {
        std::set<std::pair<int, int>> s;
        const Framebuffer& fb = display_device().surface;
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x)
                if ((v_colour_index(fb.at(ax + x, ay + y)) & V_OVERLAY_MASK()) != 0) s.insert({x, y});
        return s;
    }
    // Press at area pixel (x, y): move there, then the left button.
    void press(std::int32_t x, std::int32_t y, std::int64_t& t) {
        host.mouse_move(ax + x, ay + y, 0, t += 10);
        host.click(kButtonLeft, ax + x, ay + y, t += 10);
    }
    void quit(std::int64_t& t) { host.click(kButtonRight, ax, ay, t += 10); }

    std::int32_t ax = 0, ay = 0, aw = 0, ah = 0;
    PosterAnnotations list;
};

TEST_F(Poster, ShapesAreDrawnRecordedAndTheToolEndsClean) {
    struct Case {
        char shape;
        std::vector<std::string> recorded;
    };
    const std::vector<Case> cases = {
        {'d', {"!@!dd0.125,0.750", "!@!dd0.500,0.500"}},
        {'l', {"!@!dl0.125,0.750,0.500,0.500"}},
        {'b', {"!@!db0.125,0.750,0.375,0.750"}},
        {'e', {"!@!de0.125,0.750,0.375,0.250"}},
        {'a', {"!@!dl0.125,0.750,0.500,0.500", "!@!dl0.125,0.750,0.146,0.639",
               "!@!dl0.125,0.750,0.236,0.771"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        poster_start(list);
        std::int64_t t = 0;
        press(64, 128, t);
        press(256, 256, t);
        quit(t);
        PosterPoint cursor;
        ASSERT_EQ(POSTER_DRAW_SHAPE(c.shape, cursor, -1, list), 0);
        std::vector<std::string> expected = kStart;
        expected.insert(expected.end(), c.recorded.begin(), c.recorded.end());
        EXPECT_EQ(lines_of(list), expected);
        EXPECT_FALSE(host.pointer_confined());
        EXPECT_EQ(cursor.x, 256);
        // The overlay holds the shape (no cross or rubber band left): the
        // first point is drawn, a point far from every shape is not.
        const auto drawn = overlay();
        EXPECT_TRUE(drawn.count({64, 128}) != 0 || c.shape == 'e') << drawn.size();
        EXPECT_EQ(drawn.count({400, 450}), 0U);
        EXPECT_EQ(shown_messages.back(), "");
        blank();
    }
}

TEST_F(Poster, ClearRectangleAndPrintKeyAndBreak) {
    poster_start(list);
    PosterPoint cursor;
    std::int64_t t = 0;
    press(10, 10, t);
    press(30, 40, t);
    host.key(kVkF1, 0, t += 10);  // ignored by shapes
    quit(t);
    ASSERT_EQ(POSTER_DRAW_SHAPE('l', cursor, -1, list), 0);
    EXPECT_EQ(list.count, 5);
    t = 0;
    press(0, 0, t);
    press(50, 50, t);
    quit(t);
    ASSERT_EQ(POSTER_DRAW_SHAPE('z', cursor, -1, list), 0);
    EXPECT_EQ(list.lines[5].str(), "!@!e0.000,1.000,0.098,0.902");
    EXPECT_TRUE(overlay().empty());
    // The break flag ends the tool like a quit.
    t = 0;
    host.mouse_move(ax + 5, ay + 5, 0, t += 10);
    host.schedule(t += 5, [] { BRK_SET(1); });
    host.mouse_move(ax + 6, ay + 5, 0, t += 10);
    EXPECT_EQ(POSTER_DRAW_SHAPE('d', cursor, -1, list), 0);
    EXPECT_EQ(list.count, 6);
}

TEST_F(Poster, TextSizeRecordedOnlyWhenItChanges) {
    poster_start(list);
    std::array<std::int32_t, 2> size{1, 1};
    PosterPoint cursor{100, 300};
    std::int64_t t = 0;
    host.key(kVkF1, 0, t += 10);                        // size mode: a 4 x 4 field
    host.mouse_move(ax + 101, ay + 300, 0, t += 10);    // sx 2, sy 1
    host.key(kVkF1, 0, t += 10);                        // back to the text position
    host.click(kButtonLeft, ax + 100, ay + 300, t += 10);
    ASSERT_EQ(POSTER_TEXT(list, size, cursor, "Hi  "), 0);
    t = 0;
    host.click(kButtonLeft, ax + 100, ay + 300, t += 10);
    ASSERT_EQ(POSTER_TEXT(list, size, cursor, "Ho"), 0);
    t = 0;
    quit(t);  // ESC: no text
    ASSERT_EQ(POSTER_TEXT(list, size, cursor, "None"), 0);
    std::vector<std::string> expected = kStart;
    for (const char* l : {"!@!c2,1", "!@!a0.195,0.414,Hi", "!@!a0.195,0.414,Ho"})
        expected.emplace_back(l);
    EXPECT_EQ(lines_of(list), expected);
    EXPECT_EQ(size, (std::array<std::int32_t, 2>{2, 1}));
    EXPECT_FALSE(overlay().empty());
}

TEST_F(Poster, EditCancelAndReplotOnTheSamePixels) {
    poster_start(list);
    PosterPoint cursor;
    std::int64_t t = 0;
    press(50, 400, t);
    press(300, 100, t);
    quit(t);
    ASSERT_EQ(POSTER_DRAW_SHAPE('l', cursor, -1, list), 0);
    const auto drawn = overlay();
    ASSERT_GT(drawn.size(), 200U);
    ASSERT_LT(drawn.size(), 600U);

    dialogs.expect_edit_text([](TextEditor& e) { e.press(kEdButtonCancel); });
    EXPECT_EQ(POSTER_EDIT(list), 1029);
    EXPECT_EQ(overlay(), drawn);

    blank();
    dialogs.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "Poster Annotations");
        e.press(kEdButtonOk);
    });
    ASSERT_EQ(POSTER_EDIT(list), 0);
    const auto again = overlay();
    ASSERT_FALSE(again.empty());
    for (const auto& [x, y] : drawn) {
        bool near = false;
        for (int dx = -1; dx <= 1 && !near; ++dx)
            for (int dy = -1; dy <= 1 && !near; ++dy) near = again.count({x + dx, y + dy}) != 0;
        ASSERT_TRUE(near) << x << "," << y;
    }
}

TEST_F(Poster, MenuStartsAListTogglesStyleSavesAndStopsOnBreak) {
    const std::string f = dir / "p.dat";
    param_dialog_hook() = [&](ParamDialogCall& call) {
        EXPECT_EQ(text_trim(call.title), "Options for Poster Save");
        call.values[0].set(f);
        call.values[1].set("N");
        return -2;
    };
    poster_add(poster_annotations(), "left over");
    dialogs.expect_button_menu(2);  // Draw
    dialogs.expect_button_menu(7);  // Style
    dialogs.expect_button_menu(1);
    dialogs.expect_button_menu(6);  // Save
    dialogs.expect_button_menu(7);  // Edit, cancelled: the menu comes back
    dialogs.expect_edit_text([](TextEditor& e) { e.press(kEdButtonCancel); });
    dialogs.expect_button_menu(1);
    ASSERT_EQ(POSTER_MENU(0), 0);
    EXPECT_EQ(dir.read("p.dat"), "!@!! POSTER annotations follow\n!@!v0.0,0.0,1.0,1.0\n"
                                 "!@!c1,1\n!@!ss\n!@!sd\n");

    // A second save over the same file fails and ends the menu with its status.
    dialogs.expect_button_menu(6);
    EXPECT_NE(POSTER_MENU(0), 0);

    // A break during an option ends the menu even when the option was cancelled.
    param_dialog_hook() = [](ParamDialogCall&) {
        BRK_SET(1);
        return -1;
    };
    dialogs.expect_button_menu(3);  // Text: the form is cancelled
    EXPECT_EQ(POSTER_MENU(0), 1029);
}

// The save form takes a file at a path longer than its field (pasted in) and
// writes it there, whole.
TEST_F(Poster, TheSaveFormWritesAFileAtALongPathWhole) {
    for (const std::size_t length : {81U, 120U, 256U}) {
        SCOPED_TRACE(length);
        const std::string path = dir.long_path(length, "p.dat");
        ASSERT_EQ(path.size(), length);
        param_dialog_hook() = [&](ParamDialogCall& call) {
            EXPECT_FALSE(call.whole.empty());
            if (call.whole.empty()) return -1;
            call.whole[0] = path;
            call.values[0].set(file_name_shown(path, 80));
            call.values[1].set("N");
            return -2;
        };
        dialogs.expect_button_menu(6);  // Save
        dialogs.expect_button_menu(1);
        ASSERT_EQ(POSTER_MENU(0), 0) << pending_error_text().str();
        EXPECT_EQ(dir.read(path.substr(dir.path().size() + 1)).substr(0, 30),
                  "!@!! POSTER annotations follow");
    }
}

TEST_F(Poster, StatusLineTextIsReadableWhateverPlanesAToolDrawsIn) {
    // The tools (POSTER's shapes, MASK /OCTAGON's sides, the curve tools)
    // show their hints while drawing with a write mask and mode of their own.
    draw_status_line_on_screen();
    std::int32_t x = 0, y = 0, lw = 0, lh = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinMessageLine, x, y, lw, lh, st);
    const std::uint8_t paper = v_pixel_value(V_COLOR_WINBG());
    const std::uint8_t ink = v_pixel_value(V_COLOR_WINFG());
    const std::int32_t masks[] = {V_OVERLAY_MASK(), V_GRAPH_MASK_1(), V_GRAPH_MASK_2(),
                                  V_IMAGE_MASK(), -1};
    for (const std::int32_t mask : masks) {
        for (const std::int32_t mode : {0, 1}) {
            SCOPED_TRACE(std::to_string(mask) + " " + std::to_string(mode));
            WIN_SELECT(kWinImage, st);
            V_SET_WMASK(mask);
            V_SET_DRAW_MODE(mode);
            CMD_SHOW_MESSAGE("Move w/ mouse; ENTER,L button=select");
            std::set<std::uint8_t> seen;
            for (std::int32_t r = y; r < y + lh; ++r)
                for (std::int32_t c = x; c < x + lw; ++c) seen.insert(display_device().surface.at(c, r));
            EXPECT_EQ(seen, (std::set<std::uint8_t>{paper, ink}));
            // The caller's planes and mode are its own again.
            EXPECT_EQ(drawing_state().V_wmask, mask);
            EXPECT_EQ(drawing_state().mode, mode);
        }
    }
    V_SET_WMASK(-1);
    V_SET_DRAW_MODE(0);
}

// ---- Labels of curve points and peaks ----------------------------------------------------

class PosterCurveLabels : public Poster {
protected:
    void SetUp() override {
        Poster::SetUp();
        make_curve(ramp(41));  // 10 .. 30 by 0.5
        WIN_SET_SCREEN_MODE(kScreenPeaks);
        plot(10.0F, 30.0F, 400.0F);
    }
    // The curve's axes drawn in area 1 over x_min..x_max, 0..y_max.
    void plot(float x_min, float x_max, float y_max) {
        ASSERT_EQ(TRACE_DRAW_AXES(1, 1, x_min, x_max, 0.0F, y_max), 0);
        raw_trace().plot_window = 1;
        StatusCode st = 0;
        WIN_SELECT(1, st);
        PLT_GET_AREA(x0, y0, w, h);
        PLT_GET_RANGE(xmin, ymin, xmax, ymax);
    }
    // Point at two-theta v of the plot and select: the label.
    std::string label(std::int32_t option, std::int32_t type, float v, StatusCode expected = 0) {
        const std::int32_t x =
            x0 + static_cast<std::int32_t>(std::lround((v - xmin) * w / (xmax - xmin)));
        host.mouse_move(ax + x, ay + y0 + h / 2, 0, 10);
        host.click(kButtonLeft, ax + x, ay + y0 + h / 2, 300);  // after the pause of a move
        PosterPoint cursor;
        FixedText<80> out;
        EXPECT_EQ(POSTER_LABEL_ITEMS(cursor, option, type, frame_image_bytes(), out.span()),
                  expected);
        EXPECT_EQ(cursor.x, x);
        return out.str();
    }
    std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

TEST_F(PosterCurveLabels, CurvePointsSnapToTheStep) {
    struct Case {
        std::int32_t option;
        float at;
        const char* label;
    };
    const std::vector<Case> cases = {
        {2, 15.2F, "15.000"},  // snapped to the step of 0.5
        {2, 15.3F, "15.500"},
        {1, 15.2F, "7.500"},
        {4, 15.2F, "130.0"},  // point 10: 100 + 3 x 10
        {3, 15.2F, "5.906"},  // 1.54184 / (2 sin 7.5)
        {4, 30.0F, "220.0"},   // the last point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(label(c.option, kLabelCurve, c.at), c.label);
        EXPECT_FALSE(host.pointer_confined());
    }
}

// A label names its quantity at the point chosen whatever the plot's axes:
// the peaks screen's two-theta plot and the PLOTS plot under every x scale
// (and a logarithmic y scale).
TEST_F(PosterCurveLabels, LabelsShowTheirQuantityOnDegreeAndScatteringVectorPlots) {
    struct Option {
        std::int32_t option;
        const char* label;  // at two-theta 15
    };
    const Option options[] = {{1, "7.500"}, {2, "15.000"}, {3, "5.906"}, {4, "130.0"}};
    const double k15 = 4 * std::numbers::pi / 1.54184 * std::sin(7.5 * std::numbers::pi / 180);
    struct Plot {
        const char* name;
        std::int32_t x_scale;  // -1 the peaks screen's plot against two-theta
        double x;              // two-theta 15 on the plot's x axis
    };
    const Plot plots[] = {{"two-theta", -1, 15.0},        {"q", 0, k15},
                          {"q^2", 1, k15 * k15},          {"q^4", 2, std::pow(k15, 4)},
                          {"ln q", 3, std::log(k15)},     {"q^alpha", 4, std::pow(k15, 0.5)}};
    for (const Plot& plot : plots) {
        if (plot.x_scale >= 0) {
            WIN_SET_SCREEN_MODE(kScreenPlots);
            command("PLOTS /PLOT $DATA /QUADRANT=0 /XSCALE=" + std::to_string(plot.x_scale) +
                    " /YSCALE=1 /SYMBOL=3 /ALPHA=0.5");
            std::int32_t m = 1;
            ASSERT_EQ(PLOTS_MENU(m), 0);
            StatusCode st = 0;
            WIN_SELECT(raw_trace().plot_window, st);
            PLT_GET_AREA(x0, y0, w, h);
            PLT_GET_RANGE(xmin, ymin, xmax, ymax);
        }
        for (const Option& o : options) {
            SCOPED_TRACE(std::string(plot.name) + ", option " + std::to_string(o.option));
            EXPECT_EQ(label(o.option, kLabelCurve, static_cast<float>(plot.x)), o.label);
        }
    }
}

TEST_F(PosterCurveLabels, NearestPeakTheFirstOfEquallyNearOnes) {
    PeakTable& p = peak_table();
    p.peak_count = 2;
    p.two_theta[0] = 20.0F;
    p.two_theta[1] = 22.0F;
    p.d_spacing[0] = 4.4F;
    p.intensity[1] = 75.25F;
    p.h[0] = 1;
    p.k[0] = -1;
    p.l[0] = 12;
    EXPECT_EQ(label(2, kLabelPeaks, 21.0F), "20.000");
    EXPECT_EQ(label(3, kLabelPeaks, 21.0F), "4.400");
    EXPECT_EQ(label(5, kLabelPeaks, 21.0F), "1 -1 12");
    EXPECT_EQ(label(4, kLabelPeaks, 21.5F), "75.2");
}

TEST_F(PosterCurveLabels, GraphLeavesTheCurveOnTheScreenForPosterToLabel) {
    // GRAPH /POSTER on the peaks screen: POSTER labels the curve shown there.
    std::vector<std::string> offered;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        if (text_trim(call.title) == "Options for Poster Label") {
            for (std::size_t k = 0; k < 2; ++k) {
                call.values[k].set("2");  // two-theta of a curve point
                call.numbers[k] = 2.0F;
            }
            call.values[2].set(" ");
        } else {
            offered.emplace_back(text_trim(call.values[0].view()));
        }
        return -2;
    };
    dialogs.expect_button_menu(4);  // Labels
    dialogs.expect_button_menu(1);  // Exit
    const std::int32_t x = x0 + static_cast<std::int32_t>(std::lround((15.2F - xmin) * w / (xmax - xmin)));
    host.mouse_move(ax + x, ay + y0 + h / 2, 0, 10);
    host.click(kButtonLeft, ax + x, ay + y0 + h / 2, 300);  // the point
    host.click(kButtonLeft, ax + x, ay + y0 + h / 2, 600);  // the text's place
    command("GRAPH /POSTER");
    std::int32_t mode = 1;
    EXPECT_EQ(dispatch_verb("GRAPH", mode, dispatch_table()).status, 0) << pending_error_text().str();
    EXPECT_EQ(offered, (std::vector<std::string>{"15.000"}));
    std::int32_t screen = -1;
    WIN_GET_SCREEN_MODE(screen);
    EXPECT_EQ(screen, kScreenPeaks);
}

// Annotations saved over the peaks plot name it; GRAPH /FILE draws them
// over that plot (the curve stays), and refuses them on another screen.
// Files that name no plot are drawn on the image screen as before.
TEST_F(PosterCurveLabels, GraphFileDrawsPlotAnnotationsOverTheirPlot) {
    poster_start(list);
    poster_add(list, poster_line_line(PosterArea{static_cast<double>(aw), static_cast<double>(ah)},
                                      aw * 0.1, ah * 0.5, aw * 0.4, ah * 0.5));
    const std::string saved = dir / "labels.dat";
    ASSERT_EQ(POSTER_SAVE(saved, list), 0);
    EXPECT_NE(dir.read("labels.dat").find("\n!@!! Drawn over the peaks plot\n"), std::string::npos)
        << dir.read("labels.dat");
    dir.write("plain.dat", "!@!! POSTER annotations follow\n!@!v0.0,0.0,1.0,1.0\n"
                           "!@!dl0.100,0.500,0.400,0.500\n");
    const auto graph_file = [&](const std::string& file) {
        command("GRAPH /FILE \"" + file + "\" /QUADRANT=0");
        std::int32_t mode = 1;
        return dispatch_verb("GRAPH", mode, dispatch_table()).status;
    };
    const auto curve_pixels = [&] {
        std::vector<std::uint8_t> plane;
        const Framebuffer& fb = display_device().surface;
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x)
                plane.push_back(static_cast<std::uint8_t>(v_colour_index(fb.at(ax + x, ay + y)) &
                                                          V_GRAPH_MASK_1()));
        return plane;
    };
    const std::vector<std::uint8_t> curve = curve_pixels();
    std::int32_t screen = -1;

    // Over the peaks plot: drawn, the curve kept, the screen unchanged.
    EXPECT_EQ(graph_file(saved), 0) << pending_error_text().str();
    WIN_GET_SCREEN_MODE(screen);
    EXPECT_EQ(screen, kScreenPeaks);
    EXPECT_EQ(curve_pixels(), curve);
    EXPECT_TRUE(overlay().count({aw / 4, ah / 2}) != 0 || overlay().count({aw / 4, ah / 2 - 1}) != 0);

    // On the PLOTS screen or the image screen: refused, nothing drawn.
    for (const std::int32_t other : {kScreenPlots, kScreenImage}) {
        SCOPED_TRACE(other);
        WIN_SET_SCREEN_MODE(other);
        blank();
        pending_error_text().set("");
        EXPECT_EQ(graph_file(saved), -1);
        EXPECT_NE(pending_error_text().str().find("annotations of the peaks plot"), std::string::npos)
            << pending_error_text().str();
        EXPECT_TRUE(overlay().empty());
        WIN_GET_SCREEN_MODE(screen);
        EXPECT_EQ(screen, other);
    }

    // A file that names no plot goes to the image screen.
    WIN_SET_SCREEN_MODE(kScreenPeaks);
    EXPECT_EQ(graph_file(dir / "plain.dat"), 0) << pending_error_text().str();
    WIN_GET_SCREEN_MODE(screen);
    EXPECT_EQ(screen, kScreenImage);
}

// A curve in pixels (a vector profile, 0 to 300) is labelled at its own x,
// past 180 as well; theta and the d-spacing, which it has not, are refused
// before the pointer is taken.
TEST_F(PosterCurveLabels, APixelCurveIsLabelledInItsPixels) {
    make_curve(ramp(301), kRawKindStrip);
    raw_trace().x_start = 0.0F;
    raw_trace().x_step = 1.0F;
    raw_trace().x_end = 300.0F;
    RAW_UPDATE_RANGE(raw_trace());
    plot(0.0F, 300.0F, 1000.0F);
    EXPECT_EQ(label(2, kLabelCurve, 250.0F), "250.000");
    EXPECT_EQ(label(4, kLabelCurve, 250.0F), "850.0");
    for (const std::int32_t option : {1, 3}) {
        SCOPED_TRACE(option);
        pending_error_text_reset();
        const auto before = overlay();
        host.click(kButtonLeft, ax + x0 + w / 2, ay + y0 + h / 2, 300);  // ends a pointer taken all the same
        PosterPoint cursor;
        FixedText<80> out;
        EXPECT_EQ(POSTER_LABEL_ITEMS(cursor, option, kLabelCurve, frame_image_bytes(), out.span()), -1);
        EXPECT_EQ(pending_error_text().str(), "The curve's x is in pixels: it has no theta or d-spacing to label");
        EXPECT_EQ(overlay(), before);
    }
}

TEST_F(PosterCurveLabels, RefusalsComeBeforeThePointer) {
    struct Case {
        const char* what;
        std::int32_t option, type, mode, peaks;
        StatusCode status;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"hkl of a curve point", 5, kLabelCurve, kScreenImage, 1, -1, "Inconsistent input parameters"},
        {"frame in a plot screen", 2, kLabelFrame, kScreenPeaks, 1, 1030, ""},
        {"curve in the image screen", 2, kLabelCurve, kScreenImage, 1, -1,
         "A raw data pattern must be displayed first"},
        {"no peak", 2, kLabelPeaks, kScreenPeaks, 0, -1,
         "A raw data pattern must be displayed first or no peak data in memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pending_error_text_reset();
        WIN_SET_SCREEN_MODE(c.mode);
        peak_table().peak_count = static_cast<std::int16_t>(c.peaks);
        const auto before = overlay();
        PosterPoint cursor;
        FixedText<80> out;
        EXPECT_EQ(POSTER_LABEL_ITEMS(cursor, c.option, c.type, frame_image_bytes(), out.span()),
                  c.status);
        EXPECT_EQ(pending_error_text().str(), c.error);
        EXPECT_EQ(overlay(), before);
    }
}

}  // namespace
}  // namespace drav
