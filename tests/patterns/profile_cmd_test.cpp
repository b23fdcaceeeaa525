// PROFILE: the lineshape extraction on made-up curves and on the simulated
// Cauchy peak, the background placement driven by injected events, the
// /NEW, /ADD and /DELETE commands and the configuration record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "patterns/curve_fixture.h"
#include "patterns/peak_shapes.h"
#include "patterns/peaks_simulate.h"
#include "patterns/profile_cmd.h"
#include "patterns/profile_file.h"
#include "patterns/peaks_cmd.h"
#include "ui/brk.h"
#include "ui/option_menu.h"
#include "ui/screen_areas.h"

namespace drav {
namespace {

// A flat background of 10 with a triangular peak of 100 (20 per point) at
// point `at` (0-based) of n points from 10.0 by 0.1.
std::vector<float> triangle(std::size_t n, std::size_t at) {
    // Summed over the background, the points give 100 + 2 * (80 + 60 + 40 + 20) = 500, the divisor
    // used in the tests below. This holds only while the peak sits at least four points from both
    // ends; nearer than that, the triangle is cut off.
    std::vector<float> y(n, 10.0F);
    for (std::size_t k = 0; k < n; ++k) {
        // The larger index is always the minuend, because the indices are unsigned and k - at
        // would wrap to a huge value left of the peak.
        const auto d = static_cast<float>(k > at ? k - at : at - k);
        y[k] += std::max(0.0F, 100.0F - 20.0F * d);
    }
    return y;
}

// Holds one extraction's outcome by value, so two runs can be compared side by side.
struct Extracted {
    std::int32_t status = 0;
    std::string error;
    ProfileShape shape;
};
// Runs the extraction with the curve's first point fixed at 10.0, so point k lies at 10.0 + k * s.
// The four values in e are the low window's two ends followed by the high window's. The error text
// is copied into a string so the result does not depend on what the view points at.
Extracted extract(const std::vector<float>& y, std::array<float, 4> e, float s = 0.1F) {
    Extracted r;
    std::string_view error;
    r.status = profile_extract(y, 10.0F, s, e, r.shape, error);
    r.error = std::string(error);
    return r;
}
// Gives 1 when the whole peak fits in the stored points, and less when part of the counted area
// falls outside them.
float sum(const ProfileShape& p) {
    return std::accumulate(p.points.begin(), p.points.end(), 0.0F);
}

TEST(ProfileExtract, TriangleHasItsInterpolatedWidthAndUnitArea) {
    const Extracted r = extract(triangle(100, 50), {10.0F, 10.5F, 19.0F, 19.5F});
    ASSERT_EQ(r.status, 0) << r.error;
    // Half maximum 50 between 60 and 40, half a point out on each side.
    EXPECT_NEAR(r.shape.fwhm, 0.5F, 1e-5F);
    EXPECT_NEAR(r.shape.peak, 15.0F, 1e-5F);
    EXPECT_NEAR(sum(r.shape), 1.0F, 1e-5F);
    EXPECT_FLOAT_EQ(r.shape.points[127], 100.0F / 500.0F);
    EXPECT_FLOAT_EQ(r.shape.points[126], 80.0F / 500.0F);
    EXPECT_EQ(*std::max_element(r.shape.points.begin(), r.shape.points.end()), r.shape.points[127]);
}

// Table of inputs at the limits of the extraction. A row with an empty error text must return 0,
// and the others must return -1 with exactly that text.
TEST(ProfileExtract, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<float> y;
        std::array<float, 4> e;
        float step;
        const char* error;  // "" success
    };
    std::vector<float> flat(100, 25.0F);
    std::vector<float> late = triangle(600, 270);  // 260 points after the low window
    std::vector<float> wide = triangle(1100, 500);
    // A plateau from the peak (point 250) past point 256: no right crossing.
    std::vector<float> plateau(600, 10.0F);
    // The left edge at point 200 gives a crossing, but the curve stays at 100 above background,
    // over the half height of 55, until point 300.
    for (std::size_t k = 200; k < 300; ++k) plateau[k] = 110.0F;
    plateau[249] = 120.0F;
    // The two rows on the 1100-point curve differ only in the end of the high window, 112.5
    // against 112.2. They straddle the size limit, so the first stops with the overrun message
    // while the second gets past that check and fails on shape. The last row has windows far
    // outside the curve and still succeeds.
    const std::vector<Case> cases = {
        {"flat", flat, {10.0F, 10.5F, 19.0F, 19.5F}, 0.1F, "Bad profile shape"},
        {"late peak", late, {11.0F, 11.5F, 60.0F, 69.0F}, 0.1F, "Bad profile shape"},
        {"over 1024 points", wide, {10.0F, 10.5F, 112.0F, 112.5F}, 0.1F,
         "PROFPROC: Buffer overrun"},
        {"1024 points", wide, {10.0F, 10.5F, 112.0F, 112.2F}, 0.1F, "Bad profile shape"},
        {"no step", triangle(100, 50), {10.0F, 10.5F, 19.0F, 19.5F}, 0.0F, "Bad profile shape"},
        {"equal centres", triangle(100, 50), {15.0F, 15.0F, 15.0F, 15.0F}, 0.1F,
         "Bad profile shape"},
        {"no right crossing", plateau, {10.0F, 10.4F, 60.0F, 60.4F}, 0.1F, "Bad profile shape"},
        {"beyond the curve", triangle(100, 50), {-50.0F, 10.5F, 19.0F, 400.0F}, 0.1F, ""},
    };
    for (const Case& c : cases) {
        const Extracted r = extract(c.y, c.e, c.step);
        // Tests the first character of the expected text, so an empty string means status 0.
        EXPECT_EQ(r.status, *c.error != 0 ? -1 : 0) << c.what << " peak " << r.shape.peak;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

// Reversed windows must give the same profile as the windows they collapse to: 10.5, 10.0, 19.5,
// 19.0 becomes 10.0, 10.0, 19.0, 19.0.
TEST(ProfileExtract, WindowsOutOfOrderAreClampedFirst) {
    const std::vector<float> y = triangle(100, 50);
    const Extracted a = extract(y, {10.5F, 10.0F, 19.5F, 19.0F});
    const Extracted b = extract(y, {10.0F, 10.0F, 19.0F, 19.0F});
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.shape.points, b.shape.points);
    // Each value between its clamped left and its given right neighbour.
    std::array<float, 4> e{12.0F, 11.0F, 30.0F, 5.0F};
    // Traced with limits 10 and 20: 12 drops to its right neighbour 11, and 11 stays. 30 is held
    // between 11 on the left and 5 on the right, where the left bound wins and gives 11. The final
    // 5 is then raised to 11.
    profile_order_windows(e, 10.0F, 20.0F);
    EXPECT_EQ(e, (std::array<float, 4>{11.0F, 11.0F, 11.0F, 11.0F}));
    e = {12.0F, 11.0F, 30.0F, 25.0F};
    profile_order_windows(e, 10.0F, 20.0F);
    EXPECT_EQ(e, (std::array<float, 4>{11.0F, 11.0F, 25.0F, 25.0F}));
}

TEST(ProfileExtract, PointsBeyondTheProfileCountInTheTotal) {
    // A bump 200 points after the peak, inside the high window's reach: it
    // is dropped from the 256 points but divides them.
    std::vector<float> y = triangle(400, 100);
    // With the peak stored at index 127, this point would land at 327, past the last index 255.
    // Its 50 still raises the total from 500 to 550, so the stored points add up to 500 / 550,
    // about 0.91.
    y[300] += 50.0F;
    const Extracted r = extract(y, {10.0F, 10.5F, 49.0F, 49.5F});
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_NEAR(sum(r.shape), 500.0F / 550.0F, 1e-5F);
    EXPECT_NEAR(r.shape.points[127], 100.0F / 550.0F, 1e-6F);
}

// The curve starts at 20.25 in steps of 0.05, so the peak at 26.6 is point (26.6 - 20.25) / 0.05 =
// 127.
TEST(ProfileExtract, SimulatedCauchy) {
    std::array<float, kSimulatePoints> c{};
    ASSERT_EQ(peak_shape_points(1, 0.0F, 0.0F, c), "");
    ProfileShape shape;
    std::string_view error;
    ASSERT_EQ(profile_extract(c, 20.25F, 0.05F, {20.3F, 20.8F, 32.4F, 32.9F}, shape, error), 0);
    EXPECT_NEAR(shape.fwhm, 0.3F, 0.005F);
    EXPECT_NEAR(shape.peak, 26.6F, 1e-4F);
    EXPECT_NEAR(sum(shape), 1.0F, 1e-5F);
    EXPECT_EQ(std::max_element(shape.points.begin(), shape.points.end()) - shape.points.begin(), 127);
}

// ---- The command -------------------------------------------------------------------

class Profile : public test::CurveFixture {
protected:
    // The command's and the simulation's settings outlive a single test, so they are reset here to
    // keep one test's values out of the next.
    void SetUp() override {
        CurveFixture::SetUp();
        profile_cmd_reset();
        peaks_simulate_reset();
        button_menu_reset();
    }
    void TearDown() override {
        // Clears the break flag that the break test raises, which would otherwise stay set for the
        // tests that follow.
        BRK_SET(0);
        profile_cmd_reset();
        CurveFixture::TearDown();
    }
    // Draws a simulated peak and then stores the window rectangle, plot area and axis range that
    // column() and row() rely on. Call it before either of them, and again whenever the plot
    // changes. A failed assertion in here only leaves this helper, not the calling test.
    void simulate(std::int32_t shape = 1, float at = 26.6F) {
        ASSERT_EQ(PEAKS_SIMULATE_PROFILE(1, shape, at, 0.0F, 0.0F), 0);
        StatusCode st = 0;
        WIN_AREA_RECT(raw_trace().plot_window, ax, ay, aw, ah, st);
        // The plot queries below take no window argument, so the window must be selected first.
        WIN_SELECT(raw_trace().plot_window, st);
        PLT_GET_AREA(x0, y0, w, h);
        float y1 = 0.0F, y2 = 0.0F;
        PLT_GET_RANGE(xmin, y1, xmax, y2);
    }
    // The client column of a 2-theta on the plot.
    std::int32_t column(float v) const {
        // Linear map from the axis to pixels: xmin falls on ax + x0 and xmax on ax + x0 + w,
        // rounded to the nearest column.
        return ax + x0 + static_cast<std::int32_t>(std::lround((v - xmin) * w / (xmax - xmin)));
    }
    std::int32_t row() const { return ay + y0 + h / 2; }
    // Copies the whole plot window, so comparing a copy from before with one from after shows
    // whether the background lines were fully erased.
    std::vector<std::uint8_t> plot_pixels() const {
        std::vector<std::uint8_t> v;
        const Framebuffer& fb = display_device().surface;
        for (std::int32_t y = ay; y < ay + ah; ++y)
            for (std::int32_t x = ax; x < ax + aw; ++x) v.push_back(fb.at(x, y));
        return v;
    }
    std::string file(const char* name) const { return dir / name; }
    // Returns the number of ranges in the file, or -1 when range 1 cannot be read. A missing file
    // and one with no ranges therefore look the same here.
    std::int32_t profile_count(const std::string& name) {
        std::array<float, 300> p{};
        std::array<float, 4> wl{};
        float first = 0, last = 0, step = 0, time = 0, peak = 0, fwhm = 0, shift = 0;
        FixedText<32> title;
        std::int32_t count = 0;
        if (PROFILE_READ(name, 1, p, first, last, step, wl, time, title.span(), count, peak, fwhm,
                         shift) != 0)
            return -1;
        return count;
    }

    std::int32_t ax = 0, ay = 0, aw = 0, ah = 0, x0 = 0, y0 = 0, w = 0, h = 0;
    float xmin = 0.0F, xmax = 0.0F;
    // Windows either side of the peak at 26.6. The placement call changes them in place, so the
    // tests read the outcome from them.
    std::array<float, 2> low{20.3F, 20.8F};
    std::array<float, 2> high{32.4F, 32.9F};
};

// The events are queued with times before the placement call, which consumes them while it runs.
// Key 2 picks the second line, low[1]; the first click drops it at 22.0 and the second, with no
// line selected, starts processing. The other lines must not move.
TEST_F(Profile, DragASnappedLineThenProcess) {
    simulate();
    const auto before = plot_pixels();
    host.type("2", 10);
    host.mouse_move(column(22.0F), row(), 0, 30);
    host.click(kButtonLeft, column(22.0F), row(), 50);   // keep it
    host.click(kButtonLeft, column(22.0F), row(), 70);   // process
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 1, file("a.pro"), low, high, 0), 0);
    EXPECT_NEAR(low[1], 22.0F, 0.1F);
    EXPECT_NEAR(low[1] / 0.05F, std::round(low[1] / 0.05F), 1e-3F);  // on the step grid
    EXPECT_FLOAT_EQ(low[0], 20.3F);
    EXPECT_FLOAT_EQ(high[0], 32.4F);
    EXPECT_EQ(profile_count(file("a.pro")), 1);
    EXPECT_EQ(plot_pixels(), before);
    EXPECT_FALSE(host.pointer_confined());
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(),
                        std::string(kProfileSelectMessage)), shown_messages.end());
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(),
                        std::string(kProfileMoveMessage)), shown_messages.end());
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(), "Processing..."),
              shown_messages.end());
}

// The right button means two things: with a line selected it undoes the move, and with none
// selected it quits with 1029. The left click between them is what makes the second meaning apply.
TEST_F(Profile, EscapeRestoresThenQuitsStoringNothing) {
    simulate();
    const auto before = plot_pixels();
    host.type("1", 10);
    host.mouse_move(column(24.0F), row(), 0, 30);
    host.click(kButtonRight, column(24.0F), row(), 50);  // back where it was
    host.click(kButtonLeft, column(24.0F), row(), 60);   // deselect
    host.click(kButtonRight, column(24.0F), row(), 80);  // quit
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 1, file("a.pro"), low, high, 0), 1029);
    EXPECT_FALSE(dir.exists("a.pro"));
    EXPECT_EQ(plot_pixels(), before);
    EXPECT_FALSE(host.pointer_confined());
}

TEST_F(Profile, EscapePutsTheSelectedLineBack) {
    simulate();
    host.type("1", 10);
    host.mouse_move(column(24.0F), row(), 0, 30);
    // The clicks here carry position 0, 0, yet low[0] must come back as exactly 20.3, so the
    // restored position has to survive the following left click.
    host.click(kButtonRight, 0, 0, 50);  // restore; the line stays selected
    host.click(kButtonLeft, 0, 0, 60);
    host.click(kButtonLeft, 0, 0, 70);   // process
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 1, file("a.pro"), low, high, 0), 0);
    EXPECT_FLOAT_EQ(low[0], 20.3F);
    EXPECT_EQ(profile_count(file("a.pro")), 1);
}

TEST_F(Profile, BreakQuitsLeavingThePlot) {
    simulate();
    const auto before = plot_pixels();
    host.type("3", 10);
    host.mouse_move(column(30.0F), row(), 0, 30);
    host.schedule(40, [] { BRK_SET(1); });
    host.mouse_move(column(29.0F), row(), 0, 50);
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 1, file("a.pro"), low, high, 0), 1029);
    EXPECT_FALSE(dir.exists("a.pro"));
    EXPECT_EQ(plot_pixels(), before);
    EXPECT_FALSE(host.pointer_confined());
}

// The move also goes down 30 rows, which would spread the lines if m had switched to moving them
// together. Only low[1] may follow the pointer.
TEST_F(Profile, SmallMWithALineSelectedDoesNothing) {
    simulate();
    host.type("2", 10);
    host.type("m", 20);
    host.mouse_move(column(21.5F), row() + 30, 0, 30);
    host.click(kButtonLeft, 0, 0, 50);
    host.click(kButtonLeft, 0, 0, 70);
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 1, file("a.pro"), low, high, 0), 0);
    EXPECT_FLOAT_EQ(low[0], 20.3F);
    EXPECT_NEAR(low[1], 21.5F, 0.1F);
    EXPECT_FLOAT_EQ(high[0], 32.4F);
    EXPECT_FLOAT_EQ(high[1], 32.9F);
}

TEST_F(Profile, MoveAllSpreadsTheLinesWithAVerticalMove) {
    simulate();
    const std::int32_t x = column(26.6F);
    // Puts the pointer at the peak before M is pressed, so the following move is purely vertical
    // and starts from a known place.
    host.mouse_move(x, row(), 0, 5);
    host.type("M", 10);
    host.mouse_move(x, row() - 20, 0, 30);  // up: narrower by 20 columns a side
    host.click(kButtonLeft, 0, 0, 50);
    host.click(kButtonLeft, 0, 0, 70);
    const auto before = plot_pixels();
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 1, file("a.pro"), low, high, 0), 0);
    const float per_column = (xmax - xmin) / static_cast<float>(w);
    // The low lines must rise and the high lines fall by the same 20 columns, converted to axis
    // units. The tolerance of 0.06 leaves room for snapping to the 0.05 step.
    EXPECT_NEAR(low[0] - 20.3F, 20 * per_column, 0.06F);
    EXPECT_NEAR(low[1] - 20.8F, 20 * per_column, 0.06F);
    EXPECT_NEAR(32.4F - high[0], 20 * per_column, 0.06F);
    EXPECT_NEAR(32.9F - high[1], 20 * per_column, 0.06F);
    EXPECT_EQ(plot_pixels(), before);
}

// A curve that exists but was not drawn is refused with the same 1025 as no curve at all, both
// from the placement call and from the command.
TEST_F(Profile, NoPlottedCurveGivesNoData) {
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 0, file("a.pro"), low, high, 0), 1025);
    make_curve(ramp(20));  // in memory, never drawn
    EXPECT_EQ(PROFILE_PLACE_BACKGROUND(0, 0, file("a.pro"), low, high, 0), 1025);
    command("PEAKS /PROFILE /NEW");
    EXPECT_EQ(PROFILE_NEW(0, "/NEW"), 1025);
    EXPECT_FALSE(dir.exists("a.pro"));
}

TEST_F(Profile, NewAddAndDeleteFromTheCommandLine) {
    recording = true;
    simulate();
    const std::string a = file("a.pro");
    std::int32_t mode = 1;
    command("PEAKS /PROFILE /ADD \"" + a + "\" 20.3 20.8 32.4 32.9");  // creates it
    EXPECT_EQ(PEAKS_MENU(mode), 0) << pending_error_text().str();
    EXPECT_EQ(profile_count(a), 1);
    // The second peak is 13.4 further along, so its windows are the first ones shifted by that
    // amount: 20.3 + 13.4 = 33.7, and so on. simulate() replaces the plot, and /ADD must append to
    // the file rather than overwrite it.
    simulate(2, 40.0F);
    command("PEAKS /PROFILE /ADD \"" + a + "\" 33.7 34.2 45.8 46.3");
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    EXPECT_EQ(profile_count(a), 2);
    const ProfileNewParams& p = profile_new_params();
    // After a successful run the form holds the numbers rewritten with three decimals, not the
    // text as typed.
    EXPECT_EQ(p.values[1].str(), "33.700");
    EXPECT_EQ(p.values[4].str(), "46.300");
    std::string all;
    for (const std::string& line : recorded) all += line + "\n";
    EXPECT_NE(all.find("PEAKS /PROFILE /ADD"), std::string::npos) << all;

    command("PEAKS /PROFILE /NEW \"" + a + "\" 33.7 34.2 45.8 46.3");  // replaces it
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    EXPECT_EQ(profile_count(a), 1);

    // After /NEW the file holds one range, so asking for range 2 must fail with -2 and leave range
    // 1 for the next delete.
    command("PEAKS /PROFILE /DELETE \"" + a + "\" 2");
    EXPECT_EQ(PEAKS_MENU(mode), -2);
    EXPECT_EQ(pending_error_text().str(), "Requested range not found");
    // Emptied so that recorded[0] below can only come from the successful delete.
    recorded.clear();
    command("PEAKS /PROFILE /DELETE \"" + a + "\" 1");
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    EXPECT_EQ(profile_count(a), -1);  // empty
    ASSERT_FALSE(recorded.empty());
    EXPECT_NE(recorded[0].find("PEAKS /PROFILE /DELETE"), std::string::npos);
}

TEST_F(Profile, FailedExtractionStoresNothingAndKeepsTheForm) {
    simulate();
    // The file exists with no content beforehand, so a size of 0 afterwards shows that the failed
    // run wrote nothing to it.
    dir.write("a.pro", std::string());
    std::int32_t mode = 1;
    // The windows meet at the peak: no crossing on the low side.
    command("PEAKS /PROFILE /NEW \"" + file("a.pro") + "\" 26.6 26.6 30 31");
    EXPECT_EQ(PEAKS_MENU(mode), -1);
    EXPECT_EQ(pending_error_text().str(), "Bad profile shape");
    EXPECT_EQ(dir.read("a.pro").size(), 0U);
    // Still the text as typed, not 26.600, so the user can correct the entry.
    EXPECT_EQ(profile_new_params().values[1].str(), "26.6");
}

// The menu comes back after each form is escaped, which is why three menus are counted: Add,
// Delete, and the final choice 1 that leaves. The answers are used in the order they are queued
// here.
TEST_F(Profile, MenuFormsAndTheirTitles) {
    simulate();
    command("PEAKS /PROFILE");
    dialogs.expect_button_menu(3);  // Add
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "PROFILE /ADD options");
        EXPECT_EQ(d.text(dlg_value_id(0)), "profile.pro");
        EXPECT_EQ(d.text(dlg_value_id(1)), "25.00");
        d.type(dlg_value_id(0), file("m.pro"));
        d.press_escape();
    });
    dialogs.expect_button_menu(4);  // Delete
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "PROFILE /DELETE options");
        EXPECT_EQ(d.text(dlg_value_id(1)), "1.0");
        d.press_escape();
    });
    dialogs.expect_button_menu(1);
    EXPECT_EQ(PROFILE_MENU(0), 0);
    ASSERT_EQ(dialogs.button_menus.size(), 3U);
    EXPECT_EQ(dialogs.button_menus[0].title, "PROFILE");
}

// Only the texts are set, so numbers[2] reading 20.8 shows that the number is derived from its
// text. values[4] is left alone and must come back as its default.
TEST_F(Profile, RecordFortyNineRoundTrips) {
    ProfileNewParams& p = profile_new_params();
    p.values[0].set("std.pro");
    p.values[2].set("20.800");
    round_trip(PROFILE_NEW_SAVE_DEFAULTS, profile_cmd_reset, PROFILE_NEW_LOAD_DEFAULTS);
    EXPECT_EQ(p.values[0].str(), "std.pro");
    EXPECT_EQ(p.numbers[2], 20.8F);
    EXPECT_EQ(p.values[4].str(), "27.00");
}

}  // namespace
}  // namespace drav
