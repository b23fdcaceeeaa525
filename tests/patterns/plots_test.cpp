// PLOTS: the axis transforms and their inverse, the smoothing, the export
// lines, and the command's options on a curve in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/curve_fixture.h"
#include "patterns/curve_write.h"
#include "patterns/plots_cmd.h"
#include "patterns/plots_curve.h"
#include "ui/brk.h"
#include "ui/plot.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/screen_pixels.h"

namespace drav {
namespace {

// ---- Arithmetic ------------------------------------------------------------------------

TEST(PlotsScales, EveryCodeAtAPointAndAtTwoThetaZero) {
    // The three constants are the exponents of the power scales: the x scale 4 gives k^0.5 =
    // sqrt(k), and the y scale 8 gives k^2 * I^3. They differ from one another so that a mix-up
    // would change the result.
    const PlotsConstants c{0.5, 2.0, 3.0};
    const double k = 0.2, i = 50.0;
    // Logarithms are cut off at ln(1e-10), about -23.03. This is what a logarithmic scale must
    // return at two-theta 0, where k is 0 and the true logarithm has no finite value.
    const double ln_floor = std::log(1e-10);
    struct XCase { std::int32_t code; double at_k; double at_zero; };
    const XCase xs[] = {
        {0, k, 0.0}, {1, k * k, 0.0}, {2, k * k * k * k, 0.0}, {3, std::log(k), ln_floor},
        {4, std::sqrt(k), 0.0},
    };
    for (const XCase& x : xs) {
        SCOPED_TRACE(x.code);
        EXPECT_NEAR(plots_scale_x(x.code, k, c), x.at_k, 1e-12);
        EXPECT_NEAR(plots_scale_x(x.code, 0.0, c), x.at_zero, 1e-9);
    }
    struct YCase { std::int32_t code; double at_k; double at_zero; };
    // Scales 0 and 1 do not use k, so they give the same at k = 0. The products with k become 0
    // there, and the logarithms of such products fall to the floor.
    const YCase ys[] = {
        {0, i, i},
        {1, std::log(i), std::log(i)},
        {2, k * i, 0.0},
        {3, k * k * i, 0.0},
        {4, k * k * k * k * i, 0.0},
        {5, std::log(k * i), ln_floor},
        {6, std::log(k * k * i), ln_floor},
        {7, std::log(k * k * k * i), ln_floor},
        {8, k * k * i * i * i, 0.0},
    };
    for (const YCase& y : ys) {
        SCOPED_TRACE(y.code);
        // The allowed error is relative because the values spread widely, from k^4 * I = 0.08 to
        // k^2 * I^3 = 5000. The inverse is tried at k = 0.2 only, since a product with k = 0 has
        // lost the intensity.
        EXPECT_NEAR(plots_scale_y(y.code, k, i, c), y.at_k, 1e-9 * std::abs(y.at_k));
        EXPECT_NEAR(plots_scale_y(y.code, 0.0, i, c), y.at_zero, 1e-9);
        // The inverse gives the intensity back.
        EXPECT_NEAR(plots_invert_y(y.code, k, plots_scale_y(y.code, k, i, c), c), i, 1e-9);
    }
    EXPECT_NEAR(ln_floor, -23.02585, 1e-5);
}

TEST(PlotsScales, SymbolFactors) {
    // The letters k, S and q share one factor, while s is smaller by 2 pi: q is 4 pi sin(theta) /
    // lambda and s is 2 sin(theta) / lambda.
    const double lambda = 1.54184;
    EXPECT_DOUBLE_EQ(plots_k_factor('k', lambda), plots_k_factor('q', lambda));
    EXPECT_DOUBLE_EQ(plots_k_factor('S', lambda), plots_k_factor('q', lambda));
    EXPECT_NEAR(plots_k_factor('s', lambda) / plots_k_factor('q', lambda),
                1.0 / (2.0 * std::numbers::pi), 1e-15);
}

TEST(PlotsScales, ValuesThatAreNotFiniteAreZeroAndLeftOutOfTheLimits) {
    // I^gamma of a negative intensity under scale 8 is not a number.
    const std::vector<float> in{4.0F, -1.0F, 9.0F};
    // The pairs are stored as x, y, x, y, and the limits as x low, x high, y low, y high. With
    // beta 0 and gamma 0.5 the y values are plain square roots: 4 gives 2, -1 gives NaN and so 0,
    // and 9 gives 3. The lower limit must be 2, not the 0 that stands in for the NaN.
    std::array<float, 6> pairs{};
    std::array<float, 4> lim{};
    plots_make_pairs(10.0F, 1.0F, in, 3, 1.0, 0, 8, PlotsConstants{1.0, 0.0, 0.5}, pairs, lim);
    EXPECT_FLOAT_EQ(pairs[1], 2.0F);
    EXPECT_FLOAT_EQ(pairs[3], 0.0F);
    EXPECT_FLOAT_EQ(pairs[5], 3.0F);
    EXPECT_FLOAT_EQ(lim[2], 2.0F);
    EXPECT_FLOAT_EQ(lim[3], 3.0F);
    // No point: limits 0..1.
    plots_make_pairs(10.0F, 1.0F, in, 0, 1.0, 0, 0, PlotsConstants{}, pairs, lim);
    // An empty curve still needs a usable range, since a plot divides by the width of its limits.
    EXPECT_EQ(lim, (std::array<float, 4>{0.0F, 1.0F, 0.0F, 1.0F}));
}

TEST(PlotsScales, AxisLabels) {
    struct Case { std::int32_t x, y; char s; const char* xl; const char* yl; };
    // The symbol letter is put into every label that contains the scattering vector. The power
    // scales show the exponents as the letters a, b and g instead of their values.
    const Case cases[] = {
        {0, 0, 'q', "q", "I"},          {1, 1, 'q', "q^2", "ln(I)"},
        {2, 2, 'S', "S^4", "SI"},        {3, 3, 'k', "ln(k)", "k^2I"},
        {4, 4, 's', "s^a", "s^4I"},      {0, 5, 'q', "q", "ln(qI)"},
        {0, 6, 'q', "q", "ln(q^2I)"},   {0, 7, 'q', "q", "ln(q^3I)"},
        {0, 8, 'q', "q", "q^bI^g"},
    };
    for (const Case& c : cases) {
        FixedText<12> xl, yl;
        PLOTS_AXIS_LABELS(c.x, c.y, c.s, xl.span(), yl.span());
        EXPECT_EQ(xl.str(), c.xl);
        EXPECT_EQ(yl.str(), c.yl);
    }
}

// ---- Smoothing -------------------------------------------------------------------------

TEST(PlotsSmoothing, PublishedCoefficientsAndNormalisations) {
    struct Case { std::int32_t width, kind; std::vector<std::int64_t> c; std::int64_t norm; };
    // Coefficients are listed from the centre outwards, and the other half follows by symmetry.
    // Width 5 with {17, 12, -3} therefore means -3, 12, 17, 12, -3 over 35. Kind 1 smooths; kind 2
    // gives the second derivative, whose weights add up to 0, as in 2 * (2 - 1) - 2 = 0.
    const Case cases[] = {
        {5, 1, {17, 12, -3}, 35},
        {7, 1, {7, 6, 3, -2}, 21},
        {5, 2, {-2, -1, 2}, 7},
        {7, 2, {-4, -3, 0, 5}, 42},
        {4, 1, {17, 12, -3}, 35},   // made odd upwards from below 5
        {8, 2, {-20, -17, -8, 7, 28}, 462},  // 9 points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 10 + c.kind);
        // Thirteen places hold the centre and the 12 neighbours on one side, enough for the widest
        // window of 25 points.
        std::array<std::int64_t, 13> got{};
        std::int64_t norm = 0;
        savgol_coefficients(c.width, c.kind, got, norm);
        EXPECT_EQ(norm, c.norm);
        for (std::size_t j = 0; j < c.c.size(); ++j) EXPECT_EQ(got[j], c.c[j]) << j;
    }
    // The smoothing weights of every odd width: (2m + 3)(2m + 1)(2m - 1) / 3.
    for (std::int32_t m = 2; m <= 12; ++m) {
        std::array<std::int64_t, 13> got{};
        std::int64_t norm = 0;
        savgol_coefficients(2 * m + 1, 1, got, norm);
        // The coefficients may have been divided by a common factor, so the formula is checked up
        // to that factor. For m = 3 the full norm is 9 * 7 * 5 / 3 = 105 while 21 is returned; the
        // ratio 5 turns the centre weight 7 into 35, which equals 3 * 9 + 3 * 3 - 1.
        const std::int64_t whole = (2 * m + 3) * (2 * m + 1) * (2 * m - 1) / 3;
        EXPECT_EQ(whole % norm, 0) << m;
        EXPECT_EQ(got[0] * (whole / norm), 3 * m * m + 3 * m - 1) << m;
    }
}

TEST(PlotsSmoothing, ApplyReproducesAQuadraticAndItsCurvature) {
    // The buffer is sized for the widest window. Narrower ones fill and use only its first 2 m + 1
    // places.
    std::vector<float> v(25);
    for (std::int32_t width : {5, 7, 13, 25}) {
        const std::size_t m = static_cast<std::size_t>(width / 2);
        for (std::size_t i = 0; i < 2 * m + 1; ++i) {
            const double x = static_cast<double>(i) - static_cast<double>(m);
            // The parabola is centred on the middle of the window, so the smoothed value there is
            // the constant term 3 and the second derivative is 2 * 0.5 = 1. A quadratic fit must
            // return both whatever the width, apart from rounding.
            v[i] = static_cast<float>(3.0 + 2.0 * x + 0.5 * x * x);
        }
        float s = 0.0F, d2 = 0.0F;
        SMOOTH_SAVGOL_APPLY(v, s, width, 1);
        SMOOTH_SAVGOL_APPLY(v, d2, width, 2);
        EXPECT_NEAR(s, 3.0F, 1e-3F) << width;
        EXPECT_NEAR(d2, 1.0F, 1e-4F) << width;
    }
}

TEST(PlotsSmoothing, StraightLinesStayIncludingTheEndsAndShortCurves) {
    // The widths include an even one, and the lengths include curves shorter than the window. A
    // straight line has to come through in each combination, which tests the treatment of the ends
    // more than the weights.
    for (std::int32_t width : {5, 6, 7, 25}) {
        for (std::int32_t n : {3, 4, 12, 40, 600}) {
            std::vector<float> y(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = 7.0F - 1.5F * i;
            // The smoothing works in place, so the original has to be kept for the comparison.
            const std::vector<float> line = y;
            SMOOTH_SAVGOL_CURVE(width, n, y);
            for (std::size_t i = 0; i < y.size(); ++i)
                EXPECT_NEAR(y[i], line[i], 1e-4F) << width << " " << n << " " << i;
        }
    }
    // Two points stay as they are.
    std::vector<float> two{1.0F, 5.0F};
    SMOOTH_SAVGOL_CURVE(5, 2, two);
    EXPECT_EQ(two, (std::vector<float>{1.0F, 5.0F}));
}

TEST(PlotsSmoothing, FromUnsmoothedValuesWithReflectedEnds) {
    // A single spike of 35 cancels the norm of the 5-point weights, so the result shows the
    // weights themselves: -3, 12, 17, 12, -3 around index 3. Feeding already smoothed neighbours
    // into the next window would give different numbers.
    std::vector<float> y{0, 0, 0, 35, 0, 0, 0, 0};
    SMOOTH_SAVGOL_CURVE(5, 8, y);
    const std::vector<float> want{0, -3, 12, 17, 12, -3, 0, 0};
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], want[i], 1e-5F) << i;
    // A spike anywhere along a long curve, next to the ends of the stretches
    // the smoothing works through included, spreads by the same weights.
    for (std::size_t at : {std::size_t{100}, std::size_t{255}, std::size_t{256}, std::size_t{511},
                           std::size_t{512}, std::size_t{596}}) {
        std::vector<float> line(600, 0.0F);
        line[at] = 35.0F;
        SMOOTH_SAVGOL_CURVE(5, 600, line);
        const std::array<float, 5> spread{-3, 12, 17, 12, -3};
        // The range starts two points before the window of the spike begins, where the curve must
        // still be 0. The test i + 2 >= at comes first because the index i + 2 - at is unsigned
        // and would wrap for those points.
        for (std::size_t i = at - 4; i <= at + 2; ++i) {
            const float want = i + 2 >= at && i <= at + 2 ? spread[i + 2 - at] : 0.0F;
            EXPECT_NEAR(line[i], want, 1e-5F) << at << " " << i;
        }
    }
    // An even width is the odd width below: 6 smooths as 5.
    std::vector<float> a{1, 4, 2, 8, 5, 7, 1, 3}, b = a;
    SMOOTH_SAVGOL_CURVE(6, 8, a);
    SMOOTH_SAVGOL_CURVE(5, 8, b);
    EXPECT_EQ(a, b);
    // The first point: window 2y0 - y2, 2y0 - y1, y0, y1, y2.
    std::vector<float> c{10, 11, 15, 12, 10, 9};
    // The points before the start are mirrored through the first one: with 10, 11, 15 they are 2 *
    // 10 - 15 = 5 and 2 * 10 - 11 = 9. The sum is -15 + 108 + 170 + 132 - 45 = 350, and 350 / 35 =
    // 10. The shares of the neighbours cancel, so this mirroring keeps the end point where it was.
    const double first = (-3 * (20 - 15) + 12 * (20 - 11) + 17 * 10 + 12 * 11 - 3 * 15) / 35.0;
    SMOOTH_SAVGOL_CURVE(5, 6, c);
    EXPECT_NEAR(c[0], first, 1e-4);
}

// ---- Export lines ----------------------------------------------------------------------

TEST(PlotsExportLines, HeaderAndSqueezedPairs) {
    // The values are chosen for the number format: a large negative one, one small enough to need
    // more decimals, and one with four digits before the point. In the result 0.001 gets nine
    // decimals and the others six.
    const std::array<float, 6> pairs{static_cast<float>(std::log(1e-10)), 12.5F, 0.001F, -3.0F,
                                     1234.5F, 0.0F};
    const std::vector<std::string> lines =
        plots_export_lines("out.txt   ", "12/15/26", "02:03:04", "ln(q)       ", "I   ", pairs, 3);
    // The pairs are single precision: ln 1e-10 is held as -23.0258503.
    const std::vector<std::string> want{
        "out.txt", "12/15/26  02:03:04", "ln(q) vs I", "-23.025850 12.500000",
        "0.001000000 -3.000000", "1234.500000 0.000000"};
    EXPECT_EQ(lines, want);
    // Without any pair the three heading lines are still produced: the file name, the date with
    // the time, and the axis labels.
    EXPECT_EQ(plots_export_lines("a", "d", "t", "q", "I", pairs, 0).size(), 3u);
}

// ---- The command -----------------------------------------------------------------------

class Plots : public test::CurveFixture {
protected:
    // Resets both the command's parameters and the menu, so that an option typed in one test
    // cannot become the default of the next.
    void SetUp() override {
        CurveFixture::SetUp();
        plots_cmd_reset();
        button_menu_reset();
    }
    void TearDown() override {
        BRK_SET(0);
        plots_cmd_reset();
        CurveFixture::TearDown();
    }
    // Puts the line in place as the current command and then starts PLOTS. Mode 1, the default,
    // takes the values as typed; mode 0 opens the forms, message boxes and mouse tools, so a test
    // using it has to script them first.
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        command(line);
        std::int32_t m = mode;
        return PLOTS_MENU(m);
    }
    // n points from 10.0 by 0.5 of 100 + 3 i.
    void curve(std::size_t n) { make_curve(ramp(n)); }
    std::string all_recorded() const {
        std::string all;
        for (const std::string& l : recorded) all += l + "\n";
        return all;
    }
    // curve.plt: n points of plot text from 0.2 degrees by 0.008, a peak
    // at 1.5 on a sloping background.
    void write_peak_on_a_slope(int n) {
        // The heading names the type of the plot text and gives the wavelengths; the first of
        // them, 1.54184, is also the one q_at uses. Data lines follow as an angle and an
        // intensity.
        std::string text = "!@!!MOLVA TRACEO FILE: Chi integration type\r\n!@!!Title: B\r\n"
                           "!@!!Wavelengths    1.54184   1.54056   1.54439\r\n";
        for (int i = 0; i < n; ++i) {
            const double x = 0.2 + 0.008 * i;
            const double y =
                50.0 + 10.0 * x + 900.0 * std::exp(-0.5 * std::pow((x - 1.5) / 0.03, 2));
            text += std::to_string(x) + " " + std::to_string(y) + "\r\n";
        }
        dir.write("curve.plt", text);
    }
    // The scattering vector of point i of the ramp curve. Half the two-theta angle is wanted in
    // radians, hence pi / 360 instead of pi / 180. It matches curves that start at 10 degrees with
    // a step of 0.5; a test that changes the axis needs its own formula.
    static double q_at(std::int32_t i) {
        const double tt = 10.0 + 0.5 * i;
        return 4 * std::numbers::pi / 1.54184 * std::sin(tt * std::numbers::pi / 360.0);
    }
};

TEST_F(Plots, PlotOfTheCurveInMemoryKeepsTheFirst500Points) {
    curve(600);
    ASSERT_EQ(run("PLOTS /PLOT $data /XSCALE=0 /YSCALE=0"), 0) << pending_error_text().str();
    const PlotsCurve& c = plots_curve();
    EXPECT_EQ(c.count, 500);
    EXPECT_EQ(c.symbol, 'k');
    EXPECT_NEAR(c.pairs[0], q_at(0), 1e-5);
    // Pairs are interleaved, so point i has its x at 2 i and its y at 2 i + 1. The last pair kept
    // is number 499.
    EXPECT_NEAR(c.pairs[2 * 499], q_at(499), 1e-4);
    EXPECT_FLOAT_EQ(c.pairs[2 * 499 + 1], 100.0F + 3.0F * 499);
    EXPECT_EQ(raw_trace().plot_window, 1);
    // The upper limit comes from the plotted points alone: 100 + 3 * 499 = 1597, not the 1897
    // reached by the last of the 600 points.
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[3], 100.0F + 3.0F * 499);
}

TEST_F(Plots, ALongCurveSaysHowManyOfItsPointsArePlotted) {
    std::vector<std::string> logged;
    // Captures the log lines without the blanks that pad them, so that they can be compared as
    // whole texts.
    cmd_services().log_write = [&](TextIn text, std::int32_t) {
        logged.emplace_back(text_trim(text));
        return 0;
    };
    const std::string notice = "Plotted the first 500 of 640 points: integrate a narrower range or a larger step";
    curve(640);
    ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
    // The notice has to arrive in two places: on the screen and exactly once in the log, where a
    // repetition would be easy to overlook.
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(), notice), shown_messages.end());
    EXPECT_EQ(std::count(logged.begin(), logged.end(), notice), 1);
    EXPECT_TRUE(cmd_notice_shown());
    // A curve that is plotted whole says nothing.
    logged.clear();
    // 500 points is the largest curve that fits whole, which makes this the boundary case for the
    // notice.
    curve(500);
    ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& l) { return l.rfind("Plotted", 0) == 0; }),
              0);
    EXPECT_FALSE(cmd_notice_shown());
}

// The notices of PLOTS show whole on the status line, read back from the
// screen, and are short enough for the message line of the big font (86
// characters), whatever the counts.
TEST_F(Plots, NoticesShowWholeOnTheStatusLine) {
    // The status line must be drawn first, because the test reads its text back from the screen
    // area.
    draw_status_line_on_screen();
    // Three values of 0 among values of 100 give exactly three points without a logarithm. All of
    // them lie within the first 500, so a long curve keeps 500 - 3 = 497 points.
    const auto with_zeros = [](std::size_t n) {
        std::vector<float> v(n, 100.0F);
        v[3] = v[4] = v[9] = 0.0F;
        return v;
    };
    const struct {
        const char* name;
        std::vector<float> values;
        // The commands run in order and the notice belongs to the last one. The export needs this,
        // since there has to be a plot before it.
        std::vector<std::string> commands;
        std::string notice;
    } cases[] = {
        {"a long curve", ramp(640), {"PLOTS /PLOT $DATA"},
         "Plotted the first 500 of 640 points: integrate a narrower range or a larger step"},
        {"the longest curve", ramp(kRawMaxPoints), {"PLOTS /PLOT $DATA"},
         "Plotted the first 500 of 16384 points: integrate a narrower range or a larger step"},
        {"a long curve without logarithms", with_zeros(kRawMaxPoints), {"PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1"},
         "Plotted 497 of the first 500 of 16384 points: 3 have no logarithm (not above 1e-10)"},
        {"points without logarithms", with_zeros(20), {"PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1"},
         "3 of 20 points have no logarithm (not above 1e-10) and are left out of the plot"},
        {"their export", with_zeros(20),
         {"PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1", "PLOTS /EXPORT \"" + dir / "e.txt" + "\""},
         "Exported 17 of 20 points: 3 have no logarithm (not above 1e-10), as in the plot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_curve(c.values);
        for (const std::string& line : c.commands) ASSERT_EQ(run(line), 0) << pending_error_text().str();
        // Read straight after the command, before other output can replace it. The comparison is
        // with the full text, so a notice cut off at the edge of the line fails here.
        EXPECT_EQ(area_text(kWinMessageLine), c.notice);
        EXPECT_LE(c.notice.size(), 86U);
    }
}

TEST_F(Plots, BaselineLeavesTheScreenAndTheDrawingStateAsItFoundThem) {
    draw_status_line_on_screen();

    // With 640 points the plot leaves a notice on the status line. That is why the line is cleared
    // before the drawing state is taken.
    write_peak_on_a_slope(640);
    const std::string plot = "PLOTS /PLOT \"" + (dir / "curve.plt") +
                             "\" /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3";
    const std::uint8_t paper = v_pixel_value(V_COLOR_WINBG());
    // Counts the pixels of an area that have the background value; the area is blank when every
    // one does. Stray pixels in another colour are found wherever they stand.
    const auto all_paper = [&](std::int32_t id) {
        const std::vector<std::uint8_t> p = test::screen_area_pixels(id);
        return std::count(p.begin(), p.end(), paper) == static_cast<std::ptrdiff_t>(p.size());
    };

    ASSERT_EQ(run(plot), 0) << pending_error_text().str();
    // The first picture is the reference for the later redraws. They are compared pixel by pixel,
    // so a leftover line or a changed colour is noticed.
    const std::vector<std::uint8_t> first = test::screen_area_pixels(kWinImage);
    CMD_SHOW_MESSAGE(" ");
    ASSERT_TRUE(all_paper(kWinMessageLine));
    // Taken after the plot and the clearing of the message, so that any difference found
    // afterwards is due to the baseline command.
    const DrawingState before = drawing_state();

    ASSERT_EQ(run("PLOTS /BASELINE 0.85 1"), 0) << pending_error_text().str();
    const DrawingState after = drawing_state();
    EXPECT_EQ(after.V_wmask, before.V_wmask);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.colour, before.colour);
    EXPECT_EQ(after.background, before.background);
    EXPECT_EQ(after.line_style, before.line_style);
    // The only thing left on the status line is the notice of the points
    // that fell below the background; cleared, the line is paper again.
    EXPECT_EQ(cmd_pending_notice().rfind("Background removed: ", 0), 0U) << cmd_pending_notice();
    CMD_SHOW_MESSAGE(" ");
    EXPECT_TRUE(all_paper(kWinMessageLine));
    const std::vector<std::uint8_t> baseline = test::screen_area_pixels(kWinImage);
    EXPECT_NE(baseline, first);

    // The same file plotted again: the same picture as the first time.
    ASSERT_EQ(run(plot), 0);
    // Equal pixels show that the baseline left neither lines in the image area nor a changed
    // drawing state that would alter how the next plot looks.
    EXPECT_TRUE(test::screen_area_pixels(kWinImage) == first);
    CMD_SHOW_MESSAGE("Status text");
    CMD_SHOW_MESSAGE(" ");
    EXPECT_TRUE(all_paper(kWinMessageLine));

    // The baseline redraws the trace on a cleared plot: the same picture as
    // over an area cleared beforehand, nothing of the plot under it.
    StatusCode st = 0;
    // The clearing changes the window, the write mask and the background colour, so it is enclosed
    // in a push and a pop. Otherwise the baseline that follows would start from these settings and
    // the comparison would prove nothing.
    V_PUSH();
    WIN_SELECT(kWinImage, st);
    V_SET_WMASK(-1);
    V_SET_BACKGROUND(0);
    V_CLEAR(0, 0, 9999, 9999);
    V_POP();
    ASSERT_EQ(run("PLOTS /BASELINE 0.85 1"), 0) << pending_error_text().str();
    EXPECT_TRUE(test::screen_area_pixels(kWinImage) == baseline);

    // A redraw paints the panels in their own colours, and on the plots
    // screen the last plot as it was.
    screen_area_table().screen_mode = kScreenPlots;
    // The redraw looks at the screen mode to decide what belongs on the screen, so the mode is set
    // before the call.
    SCR_REDRAW(0);
    EXPECT_TRUE(all_paper(kWinMessageLine));
    EXPECT_EQ(test::screen_area_pixels(kWinFrameInfo).back(), paper);
    ASSERT_EQ(run(plot), 0);
    SCR_REDRAW(0);
    EXPECT_TRUE(test::screen_area_pixels(kWinImage) == first);
    // The screen mode is shared state outside this test, so it is set back to the image screen for
    // whatever runs next.
    screen_area_table().screen_mode = kScreenImage;
}

// After the baseline tool the window shows the curve against two-theta with
// the background taken off: the export, the straight line and the zoom work
// on those points, not on the plot from before.
TEST_F(Plots, AfterTheBaselineTheOptionsUseWhatThePlotShows) {
    // 400 points stay below the limit of 500, so the pairs and the curve in memory correspond one
    // to one and can be compared by index.
    write_peak_on_a_slope(400);
    ASSERT_EQ(run("PLOTS /PLOT \"" + (dir / "curve.plt") +
                  "\" /RANGE=1 /QUADRANT=0 /XSCALE=1 /YSCALE=0 /SYMBOL=3"),
              0)
        << pending_error_text().str();
    ASSERT_EQ(run("PLOTS /BASELINE 0.85 1"), 0) << pending_error_text().str();
    const RawTrace& t = raw_trace();
    const PlotsCurve& c = plots_curve();
    ASSERT_EQ(c.count, 400);
    // The plot was made over q^2, but after the baseline the x values have to be the angles
    // themselves. A pair left over from the earlier plot would show here at once.
    EXPECT_FLOAT_EQ(c.pairs[0], t.x_start);
    EXPECT_FLOAT_EQ(c.pairs[1], t.intensities[0]);
    EXPECT_FLOAT_EQ(c.pairs[2 * 200 + 1], t.intensities[200]);

    const std::string f = dir / "after.txt";
    ASSERT_EQ(run("PLOTS /EXPORT \"" + f + "\""), 0) << pending_error_text().str();
    std::istringstream in(dir.read("after.txt"));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    // The third line of the export names the axes, so three lines are read to reach it. The loop
    // below then starts at the first pair.
    EXPECT_EQ(line, "Degrees vs I");
    double x = 0, y = 0;
    int i = 0;
    while (in >> x >> y) {
        ASSERT_NEAR(x, 0.2 + 0.008 * i, 1e-5) << i;
        // The exported intensities are compared with the curve after the background has been
        // removed, not with the values written to the file at the start.
        ASSERT_NEAR(y, t.intensities[static_cast<std::size_t>(i)], 1e-3) << i;
        ++i;
    }
    EXPECT_EQ(i, 400);

    // A line over degrees shown finds its points.
    ASSERT_EQ(run("PLOTS /LEASTSQ 2.0 3.0"), 0) << pending_error_text().str();
    // The range 2.0 to 3.0 makes sense only in degrees: the curve ends near 3.39 degrees, which is
    // a q of about 0.24, so the earlier q^2 axis has no points there.
    EXPECT_TRUE(std::isfinite(plots_curve().slope));

    // A new plot of the curve in memory takes the scales asked for again.
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=1 /YSCALE=0 /SYMBOL=3"), 0);
    // The tool's own axis must not stick: the letter and the scale code both have to come from the
    // new command.
    EXPECT_EQ(plots_curve().symbol, 'q');
    EXPECT_EQ(plots_curve().x_scale, 1);
}

TEST_F(Plots, InputsQuadrantsAndFailures) {
    // The last field is the plot window expected for a quadrant, for instance 14 for quadrant 5.
    // It stays 0 when there was no curve to plot.
    struct Case { const char* line; bool with_curve; StatusCode status; std::int32_t window; };
    const Case cases[] = {
        {"PLOTS /PLOT $DATA /QUADRANT=5", true, 0, 14},
        {"PLOTS /PLOT $DaTa /QUADRANT=6", true, 0, 15},
        {"PLOTS /PLOT $DATA /QUADRANT=2", true, 0, 3},
        {"PLOTS /PLOT $DATA", false, -1, 0},  // "No curve in memory"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starting each case without a curve also puts the plot window back to 0, so a window
        // number left by the case before cannot pass for a result.
        raw_trace_reset();
        if (c.with_curve) curve(20);
        EXPECT_EQ(run(c.line), c.status);
        EXPECT_EQ(raw_trace().plot_window, c.window);
    }
    // "$DATAX" is a file name; a file of no known type is RAW_LIB 2.
    curve(20);
    EXPECT_NE(run("PLOTS /PLOT $DATAX"), 0) << pending_error_text().str() << raw_trace().plot_window;
    dir.write("junk.txt", "not a curve at all\n");
    // Remembered so that a failed read can be seen to leave the last plot alone. The scale asked
    // for in the failing command must not be taken over either.
    const std::int32_t count = plots_curve().count;
    EXPECT_EQ(run("PLOTS /PLOT \"" + dir / "junk.txt" + "\" /XSCALE=1"), raw_status(2));
    EXPECT_EQ(plots_curve().count, count);
    EXPECT_EQ(plots_curve().x_scale, 0);
}

// A chi curve (an integration across 2-theta) is plotted
// against chi in degrees and says so; the scattering-vector scales are
// refused with a message.
TEST_F(Plots, AChiCurveIsPlottedAgainstChi) {
    struct Case {
        std::int32_t kind;
        const char* scales;
        StatusCode status;
        const char* x_label;  // "" refused
    };
    const Case cases[] = {
        {kRawKindChi, "/XSCALE=0 /YSCALE=0", 0, "Chi (deg) vs I"},
        {kRawKindChi, "/XSCALE=0 /YSCALE=1", 0, "Chi (deg) vs ln(I)"},
        {kRawKindChi, "/XSCALE=1 /YSCALE=0", -1, ""},
        {kRawKindChi, "/XSCALE=0 /YSCALE=3", -1, ""},
        {kRawKindTwoTheta, "/XSCALE=0 /YSCALE=0 /SYMBOL=3", 0, "q vs I"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scales) + ", kind " + std::to_string(c.kind));
        plots_cmd_reset();
        make_curve(ramp(341), c.kind);
        // From -170 to 170 in steps of 1 makes 341 points. The fields are set by hand, so
        // RAW_UPDATE_RANGE has to follow to bring the range record into line with them.
        raw_trace().x_start = -170.0F;
        raw_trace().x_step = 1.0F;
        raw_trace().x_end = 170.0F;
        RAW_UPDATE_RANGE(raw_trace());
        // Clears the text of the case before; otherwise an old refusal could satisfy the search
        // for "chi curve" below.
        pending_error_text().set("");
        ASSERT_EQ(run(std::string("PLOTS /PLOT $DATA ") + c.scales), c.status);
        if (c.status != 0) {
            EXPECT_NE(pending_error_text().str().find("chi curve"), std::string::npos)
                << pending_error_text().str();
            continue;
        }
        const PlotsCurve& pc = plots_curve();
        const std::string f = dir / "chi.txt";
        ASSERT_EQ(run("PLOTS /EXPORT \"" + f + "\""), 0);
        // The line breaks on both sides require the label to be a complete line, so a longer label
        // that merely contains the wanted one does not count.
        EXPECT_NE(dir.read("chi.txt").find(std::string("\n") + c.x_label + "\n"), std::string::npos)
            << dir.read("chi.txt").substr(0, 80);
        // The last case is plotted over q, so the checks for chi in degrees do not apply to it.
        if (c.kind == kRawKindTwoTheta) continue;
        EXPECT_EQ(pc.pairs[0], -170.0F);
        EXPECT_EQ(pc.pairs[2 * 340], 170.0F);
        EXPECT_EQ(raw_trace().plot_limits[0], -170.0F);
    }
}

// A chi curve written in every layout and read back from its file (scan
// type 4; "2th" in plot text) is plotted and exported against chi, as from
// memory; a vector or rectangle profile (pixels) read back is plotted against
// its pixels, increasing past 180; a 2-theta curve read from a file stays a
// scattering-vector plot.
TEST_F(Plots, ACurveReadFromAFileKeepsItsAxis) {
    // Each row is written in one layout, dropped from memory and read back. The kind has to
    // survive the trip, as it decides the axis label and the symbol.
    struct Case {
        std::int32_t kind;
        const char* format;
        const char* x_label;
        char symbol;       // 0: a scattering-vector plot
        float x_start;
        float x_step;
    };
    const Case cases[] = {
        {kRawKindChi, "D", "Chi (deg) vs I", kPlotsChiSymbol, -170.0F, 1.0F},
        {kRawKindChi, "TRACEO", "Chi (deg) vs I", kPlotsChiSymbol, -170.0F, 1.0F},
        {kRawKindChi, "V1", "Chi (deg) vs I", kPlotsChiSymbol, -170.0F, 1.0F},
        {kRawKindChi, "V2", "Chi (deg) vs I", kPlotsChiSymbol, -170.0F, 1.0F},
        {kRawKindStrip, "TRACEO", "Pixels vs I", kPlotsPixelSymbol, 0.0F, 1.0F},
        {kRawKindStrip, "D", "Pixels vs I", kPlotsPixelSymbol, 0.0F, 1.0F},
        {kRawKindRows, "TRACEO", "Pixels vs I", kPlotsPixelSymbol, 17.0F, 1.0F},
        {kRawKindRows, "D", "Pixels vs I", kPlotsPixelSymbol, 17.0F, 1.0F},
        {kRawKindColumns, "TRACEO", "Pixels vs I", kPlotsPixelSymbol, 3.0F, 1.0F},
        {kRawKindColumns, "D", "Pixels vs I", kPlotsPixelSymbol, 3.0F, 1.0F},
        {kRawKindTwoTheta, "TRACEO", "q vs I", 0, 10.0F, 0.05F},
        {kRawKindTwoTheta, "D", "q vs I", 0, 10.0F, 0.05F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ", kind " + std::to_string(c.kind));
        plots_cmd_reset();
        make_curve(ramp(341), c.kind);
        raw_trace().x_start = c.x_start;
        raw_trace().x_step = c.x_step;
        // 341 points have 340 steps between them. For the pixel rows this runs past 180, where a
        // value treated as an angle could be folded back.
        raw_trace().x_end = raw_trace().x_start + 340.0F * raw_trace().x_step;
        RAW_UPDATE_RANGE(raw_trace());
        FixedText<80> file;
        file.set(dir / (std::string("written_") + c.format));
        std::int32_t append = 0;
        ASSERT_EQ(RAW_WRITE_CURVE(1, "chi", file.span(), c.format, append, 1.0F), 0);
        // Without this reset the old curve would still be in memory, and its axis could hide a
        // kind that was lost in the file.
        raw_trace_reset();
        // The file name sits in a fixed field padded with blanks, so it is trimmed before it goes
        // between the quotes.
        ASSERT_EQ(run("PLOTS /PLOT \"" + std::string(text_trim(file.view())) +
                      "\" /XSCALE=0 /YSCALE=0 /SYMBOL=3"),
                  0)
            << pending_error_text().str();
        const PlotsCurve& pc = plots_curve();
        ASSERT_EQ(pc.count, 341);
        ASSERT_EQ(run("PLOTS /EXPORT \"" + dir / "back.txt" + "\""), 0);
        EXPECT_NE(dir.read("back.txt").find(std::string("\n") + c.x_label + "\n"), std::string::npos)
            << dir.read("back.txt").substr(0, 80);
        // A two-theta curve is plotted over q, so its pairs cannot be compared with the angles;
        // for it the label is the whole check.
        if (c.symbol == 0) continue;
        EXPECT_EQ(pc.symbol, c.symbol);
        for (std::size_t i = 0; i < 341; ++i)
            ASSERT_NEAR(pc.pairs[2 * i], c.x_start + static_cast<float>(i) * c.x_step, 1e-3) << i;
    }
}

// A pixel profile has no scattering vector: every transform that needs an
// angle is refused with the reason, and the plot stays as it was.
TEST_F(Plots, APixelProfileRefusesTheScatteringVectorScales) {
    for (const std::int32_t kind : {kRawKindStrip, kRawKindRows, kRawKindColumns}) {
        SCOPED_TRACE(kind);
        plots_cmd_reset();
        make_curve(ramp(300), kind);
        raw_trace().x_start = 0.0F;
        raw_trace().x_step = 1.0F;
        raw_trace().x_end = 299.0F;
        RAW_UPDATE_RANGE(raw_trace());
        // ln(I) needs no angle and is accepted. This plot is also the state that the refused
        // commands below have to leave untouched.
        ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1 /SYMBOL=3"), 0) << pending_error_text().str();
        EXPECT_EQ(plots_curve().symbol, kPlotsPixelSymbol);
        EXPECT_NEAR(plots_curve().pairs[2 * 299], 299.0F, 1e-4);
        // Each entry asks for the scattering vector on at least one axis: x as q^2, y as q^4 I, x
        // as ln(q), y as q I, and both axes at once.
        for (const char* scales : {"/XSCALE=1 /YSCALE=1", "/XSCALE=0 /YSCALE=4", "/XSCALE=3 /YSCALE=0",
                                   "/XSCALE=0 /YSCALE=2", "/XSCALE=4 /YSCALE=8"}) {
            SCOPED_TRACE(scales);
            EXPECT_NE(run(std::string("PLOTS /PLOT $DATA ") + scales), 0);
            EXPECT_NE(pending_error_text().str().find("A pixel profile has no scattering vector"),
                      std::string::npos)
                << pending_error_text().str();
            // The accepted plot used y scale 1. Most of the refused commands ask for another one,
            // so a value stored before the check would show.
            EXPECT_EQ(plots_curve().y_scale, 1);
        }
    }
}

// The Porod plot of a small-angle curve (k^4 of order 1e-10): the x tick
// labels drawn show their values, and no two side by side read the same.
std::vector<std::pair<float, std::string>> g_labels;  // v of the place, text
// The text sink is given as a plain function, which cannot hold a reference to local data. This is
// why the labels are collected in a variable outside the test.
void record_label(float, float v, TextIn text) { g_labels.emplace_back(v, std::string(text_trim(text))); }

TEST_F(Plots, PorodScaleTickLabelsShowTheirValues) {
    std::vector<float> v(400);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.0e6F / static_cast<float>(1 + i);
    make_curve(v);
    // Angles from 0.01 to about 0.05 degrees give a k of roughly 0.0007 to 0.0035, and so a k^4
    // between about 2.5e-13 and 1.6e-10. With a fixed small number of decimals, every label would
    // read as zero.
    raw_trace().x_start = 0.01F;
    raw_trace().x_step = 0.0001F;
    raw_trace().x_end = 0.01F + 0.0001F * 399.0F;
    RAW_UPDATE_RANGE(raw_trace());
    g_labels.clear();
    plt_set_text_sink(record_label);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=2 /YSCALE=4 /SYMBOL=3"), 0);
    // Removed straight after the plot, so that drawing done later does not add to the list.
    plt_set_text_sink(nullptr);
    ASSERT_FALSE(g_labels.empty());
    // The x tick labels: the run of texts on the first one's line.
    std::vector<std::string> x;
    for (const auto& [at, text] : g_labels)
        if (at == g_labels.front().first) x.push_back(text);
    // At least three labels are needed for the comparison of neighbours to say anything.
    ASSERT_GE(x.size(), 3u);
    std::string all;
    for (const std::string& l : x) all += " " + l;
    int zeros = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        char* end = nullptr;
        // The end pointer must stand at the end of the text, so a label has to be a number
        // throughout. One label may be zero, the axis origin; a second would mean that small
        // values were rounded away.
        const double value = std::strtod(x[k].c_str(), &end);
        EXPECT_EQ(*end, '\0') << x[k];
        if (value == 0.0) ++zeros;
        if (k > 0) {
            EXPECT_NE(x[k], x[k - 1]) << all;
        }
    }
    EXPECT_LE(zeros, 1) << all;
}

TEST_F(Plots, ACurveWithoutWavelengthIsRefused) {
    curve(20);
    // The factor from angle to scattering vector divides by the wavelength, so the command has to
    // stop before any pair is made. Window and count both remain 0 to show it.
    raw_trace().wavelengths = {};
    EXPECT_EQ(run("PLOTS /PLOT $DATA"), -1);
    EXPECT_NE(pending_error_text().str().find("wavelength"), std::string::npos);
    EXPECT_EQ(raw_trace().plot_window, 0);
    EXPECT_EQ(plots_curve().count, 0);
}

TEST_F(Plots, RecordedPlotLinesReadBack) {
    recording = true;
    curve(20);
    // The first command uses the exponent of the x scale and the second those of the y scale 8. A
    // recorded line should carry the exponents that its own scales use, and the test looks for
    // their presence as well as their absence.
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=4 /ALPHA=2 /SYMBOL=2"), 0);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=8 /BETA=2 /GAMMA=0.5"), 0);
    // Continued lines joined into commands.
    std::vector<std::string> commands;
    bool continued = false;
    for (std::string line : recorded) {
        // A line ending in " &" goes on in the next one. The two characters are cut off and the
        // next line is appended, which rebuilds the command as the reader would see it.
        const bool more = line.size() >= 2 && line.substr(line.size() - 2) == " &";
        if (more) line.resize(line.size() - 2);
        if (continued) commands.back() += line;
        else commands.push_back(line);
        continued = more;
    }
    ASSERT_EQ(commands.size(), 2u) << all_recorded();
    EXPECT_NE(commands[0].find("/SYMBOL=2"), std::string::npos) << commands[0];
    EXPECT_NE(commands[0].find("/ALPHA=2"), std::string::npos) << commands[0];
    EXPECT_EQ(commands[0].find("/BETA"), std::string::npos) << commands[0];
    EXPECT_NE(commands[1].find("/GAMMA=0.5"), std::string::npos) << commands[1];
    // The second command did not name a symbol and kept the one from the first.
    EXPECT_EQ(plots_curve().symbol, 's');
    // Each recorded command is one the reader takes, and plots again.
    for (const std::string& line : commands) {
        SCOPED_TRACE(line);
        // The reset removes what earlier commands left behind, so each recorded line has to be
        // complete by itself. The final symbol 's' shows that the second line carries its symbol
        // although it was not typed. The loop runs over the joined copies, since replaying adds
        // new lines to recorded.
        plots_cmd_reset();
        EXPECT_EQ(run(line), 0) << pending_error_text().str();
    }
    EXPECT_EQ(plots_curve().y_scale, 8);
    EXPECT_EQ(plots_curve().symbol, 's');
}

// Typed zoom limits are taken in whichever order they come; a range of
// one value is refused in words; whatever went before, a right zoom is
// taken, out to the whole curve again, and the y range of a curve of
// counts may start at 0.
TEST_F(Plots, ZoomTakesItsLimitsInAnyOrder) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
    // A copy of the limits over the whole curve; the test works from these while the plot's own
    // limits keep changing.
    const std::array<float, 4> full = raw_trace().plot_limits;
    // Gives the position at the fraction f of an axis, where k is 0 for x and 2 for y, the places
    // of the lower limits in the array.
    auto at = [&](int k, float f) { return full[k] + f * (full[k + 1] - full[k]); };
    const float a = at(0, 0.25F), b = at(0, 0.5F), c = at(2, 0.25F), d = at(2, 0.75F);
    auto line = [](float x1, float x2, float y1, float y2) {
        char text[160];
        // Nine significant digits are enough to get the same single-precision number back, so
        // equal limits remain equal after they have been typed.
        std::snprintf(text, sizeof text, "PLOTS /ZOOM %.9g %.9g %.9g %.9g", static_cast<double>(x1),
                      static_cast<double>(x2), static_cast<double>(y1), static_cast<double>(y2));
        return std::string(text);
    };
    auto limits_are = [&](float x1, float x2, float y1, float y2) {
        const std::array<float, 4> lim = raw_trace().plot_limits;
        EXPECT_NEAR(lim[0], x1, 1e-3F);
        EXPECT_NEAR(lim[1], x2, 1e-3F);
        EXPECT_NEAR(lim[2], y1, 1e-3F);
        EXPECT_NEAR(lim[3], y2, 1e-3F);
    };
    // The reversed entries must end with the same limits as the ordered one, a to b and c to d.
    // The last two give one axis no width and are refused with a message that names this axis.
    const struct {
        const char* name;
        std::array<float, 4> typed;
        const char* refused;  // "" when taken
    } cases[] = {
        {"in order", {a, b, c, d}, ""},
        {"x reversed", {b, a, c, d}, ""},
        {"y reversed", {a, b, d, c}, ""},
        {"both reversed", {b, a, d, c}, ""},
        {"one x value", {a, a, c, d}, "Zoom x-min and x-max are both "},
        {"one y value", {a, b, c, c}, "Zoom y-min and y-max are both "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Starts each case from the whole curve: with the restore answer Y the typed numbers are
        // not used, so they may be any valid ones.
        ASSERT_EQ(run(line(a, b, c, d) + " /RESTORE=Y"), 0);
        const std::array<float, 4> before = raw_trace().plot_limits;
        const StatusCode st = run(line(k.typed[0], k.typed[1], k.typed[2], k.typed[3]));
        if (*k.refused != '\0') {
            EXPECT_EQ(st, -1);
            EXPECT_EQ(pending_error_text().str().rfind(k.refused, 0), 0U) << pending_error_text().str();
            EXPECT_NE(pending_error_text().str().find(": a zoom needs two different limits"),
                      std::string::npos);
            // A refusal has to leave all four limits, including those of the axis that was typed
            // correctly.
            limits_are(before[0], before[1], before[2], before[3]);
        } else {
            ASSERT_EQ(st, 0) << pending_error_text().str();
            limits_are(a, b, c, d);
        }
        // A right zoom after it is taken, and so is one out to the whole curve.
        ASSERT_EQ(run(line(a, b, c, d)), 0) << pending_error_text().str();
        limits_are(a, b, c, d);
        ASSERT_EQ(run(line(full[0], full[1], full[2], full[3])), 0) << pending_error_text().str();
        limits_are(full[0], full[1], full[2], full[3]);
    }
    // Counts: the y range may start at 0.
    ASSERT_GT(full[2], 0.0F);
    ASSERT_EQ(run(line(a, b, 0.0F, d)), 0) << pending_error_text().str();
    limits_are(a, b, 0.0F, d);
    // Values outside the curve: refused by the form's range, all four reset
    // to the plot before the form.
    EXPECT_NE(run(line(a, b, 5000.0F, 6000.0F)), 0);
    // The curve ends at 157, so 5000 to 6000 is out of reach. The y minimum goes back to the 0 of
    // the zoom before, shown with three decimals.
    const PlotsZoomParams& z = plots_zoom_params();
    EXPECT_EQ(z.values[2].str(), "0.000");
    // Restore: first to last pair, y over all pairs.
    ASSERT_EQ(run("PLOTS /ZOOM 1.0 1.0 120 130 /RESTORE=Y"), 0);
    // Both x limits typed here are 1.0, which would be refused as a zoom. The restore answer takes
    // precedence, and the limits come from the first pair and the last one, number 19.
    const PlotsCurve& pc = plots_curve();
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[0], pc.pairs[0]);
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[1], pc.pairs[2 * 19]);
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[2], full[2]);
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[3], full[3]);
    EXPECT_EQ(z.values[4].str(), "Y");
}

// The options work on the plot: without one they say what is missing.  A
// curve in memory that is not plotted (INTEGRATE just made it) is not
// called missing: the refusal names the command that plots it.
TEST_F(Plots, OptionsNeedAPlot) {
    // The file name is used for the export attempts below; its absence at the end shows that the
    // refusal came before the file was opened.
    const std::string exported = dir / "nothing.txt";
    for (const bool in_memory : {true, false}) {
        // Removes the plot along with the curve, so that the two passes differ only in whether a
        // new, unplotted curve is in memory.
        raw_trace_reset();
        if (in_memory) curve(20);
        for (const std::string& line : {std::string("PLOTS /ZOOM 0 1 0 1"), std::string("PLOTS /LEASTSQ 0 1"),
                                       std::string("PLOTS /SUBTRACT 0 0"), std::string("PLOTS /SMOOTH 2"),
                                       "PLOTS /EXPORT \"" + exported + "\""}) {
            SCOPED_TRACE(line + (in_memory ? " with a curve in memory" : " without a curve"));
            EXPECT_EQ(run(line), -1);
            EXPECT_EQ(pending_error_text().str(),
                      in_memory ? "No curve plotted: PLOTS /PLOT $DATA plots the curve in memory first"
                                : "No curve in memory");
        }
    }
    // Nothing plotted, nothing exported: no file either.
    EXPECT_FALSE(std::filesystem::exists(exported));
}

TEST_F(Plots, LeastSquaresLineBecomesTheSubtractDefaults) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=0"), 0);
    const PlotsCurve& c = plots_curve();
    // The typed limits are pulled in by 0.0001, because the numbers are printed with six decimals
    // and a rounded limit could otherwise fall just outside the range the form accepts.
    ASSERT_EQ(run("PLOTS /LEASTSQ " + std::to_string(c.pairs[0] + 1e-4F) + " " +
                  std::to_string(c.pairs[2 * 19] - 1e-4F)),
              0)
        << pending_error_text().str();
    // Intensity rises with two-theta, so with q.
    EXPECT_GT(c.slope, 50.0F);
    // /SUBTRACT offers it.
    command("PLOTS /SUBTRACT");
    // The form is opened and cancelled just to have its entries filled. Mode 0 is needed here, as
    // the values are to be offered and not typed.
    const StatusCode st = [&] {
        dialogs.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
        std::int32_t m = 0;
        return PLOTS_MENU(m);
    }();
    EXPECT_EQ(st, 1029);
    const PlotsSubtractParams& s = plots_subtract_params();
    char want[40];
    // The form shows the slope with five decimals, so the comparison is made on the text in the
    // same format.
    std::snprintf(want, sizeof want, "%.5f", static_cast<double>(c.slope));
    EXPECT_EQ(s.values[0].str(), want);
}

// A range upside down, or one that holds fewer than two pairs, fits no
// line: refused with the reason, and nothing is shown or kept as a result.
TEST_F(Plots, LeastSquaresRefusesARangeThatHoldsNoLine) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=0"), 0);
    PlotsCurve& c = plots_curve();
    // A picture of the readout area before any fit. After a refusal the area must look exactly
    // like this.
    const std::vector<std::uint8_t> clear = test::screen_area_pixels(kWinReadout);
    const float p5 = c.pairs[2 * 5], p6 = c.pairs[2 * 6], p7 = c.pairs[2 * 7];
    struct Case {
        const char* what;
        // The limits are built from the x values of neighbouring pairs, so each range is known to
        // hold no point or exactly one. The first case has its ends the wrong way round.
        float low, high;
        const char* reason;
    };
    const Case cases[] = {
        {"upper below lower", p7, p5, "is below x-min"},
        {"between two pairs", p5 + 1e-4F, p5 + 2e-4F, "0 points from x = "},
        {"one pair", (p5 + p6) / 2, (p6 + p7) / 2, "1 point from x = "},
    };
    std::vector<std::string> logged;
    cmd_services().log_write = [&](TextIn text, std::int32_t) {
        logged.emplace_back(text_trim(text));
        return 0;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // 7 and 8 are markers that no fit would leave in place together. They are written into the
        // live curve record, and a refused fit must not replace them.
        c.slope = 7.0F;
        c.intercept = 8.0F;
        recorded.clear();
        recording = true;
        // Recording and log start empty in every case, so whatever is found in them afterwards
        // comes from the refused command.
        logged.clear();
        char line[120];
        std::snprintf(line, sizeof line, "PLOTS /LEASTSQ %.7g %.7g", static_cast<double>(k.low),
                      static_cast<double>(k.high));
        EXPECT_EQ(run(line), -1);
        EXPECT_NE(pending_error_text().str().find(k.reason), std::string::npos)
            << pending_error_text().str();
        EXPECT_NE(pending_error_text().str().find("no line fitted"), std::string::npos);
        EXPECT_EQ(c.slope, 7.0F);
        EXPECT_EQ(c.intercept, 8.0F);
        EXPECT_EQ(test::screen_area_pixels(kWinReadout), clear);
        EXPECT_TRUE(recorded.empty()) << all_recorded();
        for (const std::string& l : logged) EXPECT_EQ(l.find("Slope"), std::string::npos) << l;
    }
    // Two pairs make a line.
    char line[120];
    // From halfway between the pairs 5 and 6 to just above pair 7, the range holds the pairs 6 and
    // 7, the smallest number that defines a line.
    std::snprintf(line, sizeof line, "PLOTS /LEASTSQ %.7g %.7g", static_cast<double>((p5 + p6) / 2),
                  static_cast<double>(p7 + 1e-4F));
    EXPECT_EQ(run(line), 0) << pending_error_text().str();
    EXPECT_NE(c.slope, 7.0F);
}

// The errors of slope and intercept come from the scatter of the points
// about the line: 0 for points on a line, the residual-based standard
// errors for a noisy line.
// The readouts of a fitted line go when another curve is plotted.
TEST_F(Plots, ANewPlotClearsTheFitReadouts) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=0"), 0);
    const std::vector<std::uint8_t> clear = test::screen_area_pixels(kWinReadout);
    const PlotsCurve& c = plots_curve();
    // The range runs from pair 1 to pair 17, well inside the curve, and the fit has to change the
    // readout area. Without that change the final comparison would hold even if nothing were ever
    // cleared.
    ASSERT_EQ(run("PLOTS /LEASTSQ " + std::to_string(c.pairs[2]) + " " +
                  std::to_string(c.pairs[2 * 17])),
              0)
        << pending_error_text().str();
    EXPECT_NE(test::screen_area_pixels(kWinReadout), clear);
    make_curve(ramp(30));
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=1 /YSCALE=0"), 0);
    // The new plot uses another scale, under which the numbers of the old line would be
    // meaningless.
    EXPECT_EQ(test::screen_area_pixels(kWinReadout), clear);
}

TEST_F(Plots, LeastSquaresErrorsFromTheScatter) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=0"), 0);
    const PlotsCurve& c = plots_curve();
    const float x_low = c.pairs[0], x_high = c.pairs[2 * 19];
    struct Case {
        const char* name;
        double noise;  // amplitude of the deviations from the line
    };
    // The exact case must give errors of exactly 0, while the noisy one is compared with an
    // independent calculation in double precision.
    for (const Case& k : {Case{"exact line", 0.0}, Case{"noisy line", 3.0}}) {
        SCOPED_TRACE(k.name);
        std::vector<float> pairs;
        for (int i = 0; i < 20; ++i) {
            // Points 1/64 apart from x_low: the sums are exact.
            const double x = std::ldexp(std::ceil(std::ldexp(x_low, 6)), -6) + i / 64.0;
            // The sine of a quadratic argument jumps about without a pattern but is the same in
            // every run. It gives scatter without a random generator.
            const double wobble = k.noise * std::sin(1.7 * i * i + 0.3);
            pairs.push_back(static_cast<float>(x));
            pairs.push_back(static_cast<float>(40.0 + 250.0 * x + wobble));
        }
        // The range is that of the plotted curve, from about 0.71 to 1.38. The test points start
        // at 0.71875 and end at about 1.016, so all 20 of them are used.
        float lo = x_low, hi = x_high, m = 0, sm = 0, b = 0, sb = 0, r = 0;
        ASSERT_EQ(PLOTS_LEASTSQ_FIT(1, 0, 0, 'k', pairs, 20, 0, lo, hi, m, sm, b, sb, r), 0);
        // The reference: residuals about the fitted line.
        double mx = 0, my = 0;
        for (int i = 0; i < 20; ++i) {
            mx += pairs[2 * static_cast<std::size_t>(i)] / 20.0;
            my += pairs[2 * static_cast<std::size_t>(i) + 1] / 20.0;
        }
        // Sums about the mean keep the reference well conditioned; sx2 is the plain sum of the
        // squares, which the error of the intercept needs.
        double sxx = 0, sxy = 0, sx2 = 0;
        for (int i = 0; i < 20; ++i) {
            const double x = pairs[2 * static_cast<std::size_t>(i)];
            sxx += (x - mx) * (x - mx);
            sxy += (x - mx) * (pairs[2 * static_cast<std::size_t>(i) + 1] - my);
            sx2 += x * x;
        }
        const double slope = sxy / sxx, intercept = my - slope * mx;
        double chi2 = 0;
        for (int i = 0; i < 20; ++i) {
            const double d = pairs[2 * static_cast<std::size_t>(i) + 1] -
                             (intercept + slope * pairs[2 * static_cast<std::size_t>(i)]);
            chi2 += d * d;
        }
        // Two of the 20 degrees of freedom go into slope and intercept, so the scatter is divided
        // by 18. The error of the intercept is that of the slope times the root of the mean square
        // of x.
        const double want_m = std::sqrt(chi2 / 18.0 / sxx);
        const double want_b = want_m * std::sqrt(sx2 / 20.0);
        // Scatter moves the fitted slope, so the noisy case gets a wide margin of 30 around 250.
        // The errors are held to within 10 percent of the reference.
        EXPECT_NEAR(m, 250.0, k.noise == 0 ? 1e-3 : 30.0);
        if (k.noise == 0) {
            EXPECT_EQ(sm, 0.0F);
            EXPECT_EQ(sb, 0.0F);
        } else {
            EXPECT_NEAR(sm, want_m, 0.1 * want_m);
            EXPECT_NEAR(sb, want_b, 0.1 * want_b);
        }
    }
}

TEST_F(Plots, LeastSquaresLogBlock) {
    // The block is built as plain texts from the numbers passed in, so layout and alignment can be
    // checked without a fit or a log connection.
    const auto lines = plots_leastsq_log_lines("", "12/15/26", "02:03:04", 0.1F, 0.25F, 2.0F,
                                               0.5F, -1.25F, 0.125F, 0.99999F);
    const std::vector<std::string> want{
        "!>",
        "!> PLOTS /LEASTSQ Statistics:    12/15/26  02:03:04",
        "!> X range:               0.10000   0.25000",
        "!> Slope:                 2.00000",
        "!> Sig of slope:          0.50000",
        "!> Intercept:            -1.25000",
        "!> Sig of intercept:      0.12500",
        "!> Correlation:           0.99999",
    };
    EXPECT_EQ(lines, want);
    // Zeros will do for the numbers here, as only the heading is looked at. The blanks after the
    // file name have to be removed.
    EXPECT_EQ(plots_leastsq_log_lines("a.plt  ", "d", "t", 0, 0, 0, 0, 0, 0, 0)[1],
              "!> PLOTS /LEASTSQ Statistics:  a.plt d  t");
}

TEST_F(Plots, SubtractRebuildsTheIntensities) {
    std::vector<float> v = ramp(600);
    v[3] = 0.0F;  // at or below the floor of ln
    make_curve(v);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /YSCALE=1"), 0);
    // Subtracting the line y = 0 still sends each intensity through the logarithm and back, so the
    // curve should return to its old values within rounding.
    ASSERT_EQ(run("PLOTS /SUBTRACT 0 0"), 0) << pending_error_text().str();
    const RawTrace& t = raw_trace();
    for (std::size_t i = 0; i < 600; ++i) {
        if (i == 3) continue;
        EXPECT_NEAR(t.intensities[i], v[i], 1e-3F * v[i]) << i;
    }
    // The zero cannot be recovered: its logarithm was cut off at ln(1e-10), and the way back from
    // there gives 1e-10.
    EXPECT_NEAR(t.intensities[3], 1e-10F, 1e-15F);
}

TEST_F(Plots, SubtractTakesTheLineOffEveryPointNotOnlyThePlottedOnes) {
    // 640 points, 500 plotted: a line in the scaled plane comes off the
    // points after the 500th as well, so the curve has no step there.
    struct Case { const char* scales; float slope, intercept; };
    // The first line is taken from the plain intensities: at point 0, q is about 0.710, so 20 *
    // 0.710 + 5 = 19.2 comes off 100 and leaves 80.8. The second acts on logarithms over q^2, and
    // there the same point becomes 100 * exp(0.225), about 125.
    const Case cases[] = {{"/XSCALE=0 /YSCALE=0", 20.0F, 5.0F},
                          {"/XSCALE=1 /YSCALE=1", 0.05F, -0.25F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scales);
        plots_cmd_reset();
        const std::vector<float> v = ramp(640);
        make_curve(v);
        ASSERT_EQ(run(std::string("PLOTS /PLOT $DATA ") + c.scales), 0);
        const PlotsCurve& pc = plots_curve();
        ASSERT_EQ(pc.count, 500);
        ASSERT_EQ(run("PLOTS /SUBTRACT " + std::to_string(c.slope) + " " +
                      std::to_string(c.intercept)),
                  0)
            << pending_error_text().str();
        const RawTrace& t = raw_trace();
        // Default constants are sufficient, since the scales 0 and 1 on either axis do not use the
        // exponents.
        const PlotsConstants k{};
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double q = q_at(static_cast<std::int32_t>(i));
            const double x = plots_scale_x(pc.x_scale, q, k);
            // Repeats the subtraction point by point: scale the intensity, take the line off in
            // the scaled plane, and transform back. The loop covers all 640 points, including the
            // 140 that have no pair.
            const double want =
                plots_invert_y(pc.y_scale, q, plots_scale_y(pc.y_scale, q, v[i], k) -
                                                  (c.slope * x + c.intercept), k);
            ASSERT_NEAR(t.intensities[i], want, 1e-3 * std::abs(want) + 1e-3) << i;
        }
    }
}

TEST_F(Plots, SubtractInvertsEveryYScale) {
    for (std::int32_t ys = 0; ys <= 8; ++ys) {
        SCOPED_TRACE(ys);
        plots_cmd_reset();
        curve(30);
        // The exponents are given for every scale but matter for scale 8, where the intensity
        // enters as a square root and the way back has to square it.
        ASSERT_EQ(run("PLOTS /PLOT $DATA /YSCALE=" + std::to_string(ys) + " /BETA=2 /GAMMA=0.5"), 0);
        PlotsCurve& c = plots_curve();
        // Subtracting y = 0 x + 0 gives the intensities back.
        ASSERT_EQ(PLOTS_SUBTRACT_LINE(1, c.x_scale, c.y_scale, c.symbol, c.pairs, c.count, 0, 0), 0);
        for (std::size_t i = 0; i < 30; ++i)
            EXPECT_NEAR(raw_trace().intensities[i], 100.0F + 3.0F * i, 0.05F) << i;
    }
}

TEST_F(Plots, SubtractRefusesACurveChangedSincePlotted) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
    // The values are the same as before, so a comparison of intensities could not tell the curves
    // apart. The refusal has to rest on the curve having been made anew.
    make_curve(ramp(20));  // a new curve in memory
    // A copy of the whole array, so that a change at any point would be seen, beyond the 20 in use
    // as well.
    const std::array<float, kRawMaxPoints> before = raw_trace().intensities;
    EXPECT_EQ(run("PLOTS /SUBTRACT 1 1"), -1);
    EXPECT_EQ(pending_error_text().str(), "Curve changed since it was plotted: plot it again");
    EXPECT_EQ(raw_trace().intensities, before);
    // Plotted again, it goes.
    ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
    EXPECT_EQ(run("PLOTS /SUBTRACT 0 1"), 0);
    // The line y = 1 takes one count off the first intensity: 100 - 1 = 99.
    EXPECT_FLOAT_EQ(raw_trace().intensities[0], 99.0F);
}

TEST_F(Plots, SmoothWidthFromTheHalfWidth) {
    struct Case { const char* hwhm; std::int32_t width; };
    // The window is twice the half width plus one: 2 gives 5, 3 gives 7 and 12 gives 25, the
    // widest. A half width of 2.5 ends up with the same window as 2.
    const Case cases[] = {{"2", 5}, {"12", 25}, {"2.5", 5}, {"3", 7}};
    std::vector<float> v(60);
    // An uneven pattern of values from 0 to 10. Smooth data would look nearly the same under every
    // width and could not tell the windows apart.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 37) % 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hwhm);
        plots_cmd_reset();
        make_curve(v);
        ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
        recorded.clear();
        // Recording is switched on just for the smoothing command, so the search below cannot be
        // satisfied by the plot.
        recording = true;
        ASSERT_EQ(run(std::string("PLOTS /SMOOTH ") + c.hwhm), 0);
        recording = false;
        // The expected curve is made from the original values with the width from the table, which
        // separates the choice of the width from the smoothing itself.
        std::vector<float> want = v;
        SMOOTH_SAVGOL_CURVE(c.width, 60, want);
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_FLOAT_EQ(raw_trace().intensities[i], want[i]) << i;
        // Plotted again from the smoothed curve.
        EXPECT_FLOAT_EQ(plots_curve().pairs[1], want[0]);
        EXPECT_NE(all_recorded().find("PLOTS /SMOOTH"), std::string::npos);
    }
}

// Points whose value has no logarithm are not on the plot: the plot leaves
// them out of its line and its limits and says how many, and the export and
// the straight line leave them out too.
TEST_F(Plots, PointsWithoutALogarithmAreLeftOutOfThePlot) {
    // The unusable points are the very first one, a negative one and a zero in the middle, so that
    // both an end and the inside of the line have a gap.
    std::vector<float> v = ramp(20);
    v[0] = 0.0F;
    v[4] = -5.0F;
    v[9] = 0.0F;
    make_curve(v);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1"), 0) << pending_error_text().str();
    const std::string notice = "3 of 20 points have no logarithm (not above 1e-10) and are left "
                               "out of the plot";
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(), notice), shown_messages.end());
    // The limits are those of the points that have a logarithm.
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[2], std::log(v[1]));
    EXPECT_FLOAT_EQ(raw_trace().plot_limits[3], std::log(v[19]));
    // No part of the line stands below the lowest point shown: the rows of
    // the plot under the line's lowest value hold no curve colour beyond the
    // axes (a spike to -23 would cross them all).
    const std::vector<std::uint8_t> with_gaps = test::screen_area_pixels(kWinImage);
    // Each gap is filled with the value of a neighbour. This leaves the lowest and highest value
    // as they were, so both plots have the same y limits and can be compared pixel by pixel.
    std::vector<float> filled = v;
    filled[0] = v[1];
    filled[4] = v[3];
    filled[9] = v[8];
    make_curve(filled);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1"), 0);
    const std::vector<std::uint8_t> whole = test::screen_area_pixels(kWinImage);
    ASSERT_EQ(with_gaps.size(), whole.size());
    const std::uint8_t paper = v_pixel_value(V_COLOR_WINBG());
    std::size_t extra = 0;
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (with_gaps[i] != paper && whole[i] == paper) ++extra;
    EXPECT_EQ(extra, 0U) << "the plot with gaps draws where the whole line does not";

    // The straight line: through the points shown only.
    make_curve(v);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=0 /YSCALE=1"), 0);
    const std::array<float, 4> lim = raw_trace().plot_limits;
    char fit[96];
    // The limits are moved inwards by 0.001 because they are printed with three decimals; rounding
    // alone could place them outside the plot.
    std::snprintf(fit, sizeof fit, "PLOTS /LEASTSQ %.3f %.3f", lim[0] + 0.001, lim[1] - 0.001);
    ASSERT_EQ(run(fit), 0) << pending_error_text().str();
    EXPECT_GT(plots_curve().intercept, 3.0F);  // ln 100 = 4.6; a point at -23 would pull it far down
}

TEST_F(Plots, ExportSaysWhichPointsHadNoLogarithm) {
    std::vector<std::string> logged;
    cmd_services().log_write = [&](TextIn text, std::int32_t) {
        logged.emplace_back(text_trim(text));
        return 0;
    };
    std::vector<float> v = ramp(20);
    v[3] = 0.0F;
    v[4] = -5.0F;
    v[9] = 0.0F;
    make_curve(v);
    struct Case {
        const char* scales;
        const char* notice;  // "" none
    };
    // The notice depends on the y scale. A logarithm of k is harmless here because no angle is 0,
    // and on the linear scale an intensity of 0 or below is an ordinary value.
    const Case cases[] = {
        {"/XSCALE=0 /YSCALE=1", "Exported 17 of 20 points: 3 have no logarithm (not above 1e-10), as in the plot"},
        {"/XSCALE=0 /YSCALE=6", "Exported 17 of 20 points: 3 have no logarithm (not above 1e-10), as in the plot"},
        {"/XSCALE=3 /YSCALE=0", ""},
        {"/XSCALE=0 /YSCALE=0", ""},
    };
    const std::string f = dir / "ln.txt";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scales);
        ASSERT_EQ(run(std::string("PLOTS /PLOT $DATA ") + k.scales), 0) << pending_error_text().str();
        logged.clear();
        // The plot command gives a notice of its own about the same points. Clearing both lists
        // after it leaves those of the export.
        shown_messages.clear();
        ASSERT_EQ(run("PLOTS /EXPORT \"" + f + "\""), 0);
        const long notices = std::count_if(logged.begin(), logged.end(), [](const std::string& l) {
            return l.find("no logarithm") != std::string::npos;
        });
        if (*k.notice == '\0') {
            EXPECT_EQ(notices, 0);
            continue;
        }
        EXPECT_EQ(std::count(logged.begin(), logged.end(), k.notice), 1);
        EXPECT_EQ(std::count(shown_messages.begin(), shown_messages.end(), k.notice), 1);
        // And the file holds the 17 others only.
        const std::string text = dir.read("ln.txt");
        EXPECT_EQ(text.find("-23.02585"), std::string::npos);
        // Three heading lines and one line for each of the 20 - 3 = 17 points that were plotted.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 17);
    }
}

TEST_F(Plots, ExportWritesThePairsAndAsksBeforeReplacing) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=3"), 0);
    const std::string f = dir / "e.txt";
    ASSERT_EQ(run("PLOTS /EXPORT \"" + f + "\""), 0);
    const std::string text = dir.read("e.txt");
    EXPECT_NE(text.find("ln(k) vs I\n"), std::string::npos) << text;
    char first[80];
    // The first angle is 10 degrees, so q is about 0.710 and its logarithm about -0.342. The
    // expected line is put together with the formula and not copied from the output.
    std::snprintf(first, sizeof first, "%.7f 100.000000\n", std::log(q_at(0)));
    EXPECT_NE(text.find(first), std::string::npos) << text;

    dir.write("e.txt", "keep me");
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgNo, "Overwrite");
    // With mode 0 the existing file leads to a question. The answer No ends the command with 1029,
    // like a cancelled form, and the contents must be untouched. In the other tests mode 1
    // replaces a file without asking.
    EXPECT_EQ(run("PLOTS /EXPORT \"" + f + "\"", 0), 1029);
    EXPECT_EQ(dir.read("e.txt"), "keep me");
    dialogs.expect_message_box(MessageBoxType::yes_no, kDlgYes, "Overwrite");
    EXPECT_EQ(run("PLOTS /EXPORT \"" + f + "\"", 0), 0);
    EXPECT_NE(dir.read("e.txt"), "keep me");
}

// A small-angle curve (2-theta 0.1 to 0.8 degrees) exported under every x
// and y scale: each value reads back within 1e-6 of the transform.
TEST_F(Plots, ExportKeepsEveryValueUnderEveryScale) {
    // 351 points with a step of 0.002 lead from 0.1 to 0.1 + 350 * 0.002 = 0.8 degrees. At such
    // small angles the powers of k become tiny, which is where a fixed number of decimals would
    // lose digits.
    constexpr int kPoints = 351;
    std::vector<float> v(kPoints);
    for (int i = 0; i < kPoints; ++i) v[static_cast<std::size_t>(i)] = 5000.0F / (1.0F + 0.02F * i);
    make_curve(v);
    raw_trace().x_start = 0.1F;
    raw_trace().x_step = 0.002F;
    raw_trace().x_end = 0.1F + 0.002F * (kPoints - 1);
    RAW_UPDATE_RANGE(raw_trace());
    const double alpha = 0.5, beta = 2.0, gamma = 1.5;
    // The transforms are written out again here instead of calling the functions under test, so an
    // error in those cannot cancel itself out.
    const auto x_of = [&](int xs, double k) {
        switch (xs) {
            case 1: return k * k;
            case 2: return k * k * k * k;
            case 3: return std::log(k);
            case 4: return std::pow(k, alpha);
            default: return k;
        }
    };
    const auto y_of = [&](int ys, double k, double i) {
        switch (ys) {
            case 1: return std::log(i);
            case 2: return k * i;
            case 3: return k * k * i;
            case 4: return k * k * k * k * i;
            case 5: return std::log(k * i);
            case 6: return std::log(k * k * i);
            case 7: return std::log(k * k * k * i);
            case 8: return std::pow(k, beta) * std::pow(i, gamma);
            default: return i;
        }
    };
    const std::string f = dir / "x.txt";
    for (int xs = 0; xs <= 4; ++xs)
        for (int ys = 0; ys <= 8; ++ys) {
            SCOPED_TRACE("x scale " + std::to_string(xs) + ", y scale " + std::to_string(ys));
            ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=" + std::to_string(xs) + " /YSCALE=" +
                          std::to_string(ys) + " /SYMBOL=3 /ALPHA=0.5 /BETA=2 /GAMMA=1.5"),
                      0)
                << pending_error_text().str();
            ASSERT_EQ(run("PLOTS /EXPORT \"" + f + "\""), 0);
            std::istringstream in(dir.read("x.txt"));
            std::string line;
            // Skips the three heading lines; after them the stream holds nothing but pairs.
            for (int skip = 0; skip < 3; ++skip) std::getline(in, line);
            int i = 0;
            double x = 0, y = 0;
            while (in >> x >> y) {
                const double tt = 0.1 + 0.002 * i;
                // The angle is worked out in double precision from the index, so the margin also
                // has to cover the rounding of the single-precision axis and pairs.
                const double k = 4 * std::numbers::pi / 1.54184 * std::sin(tt * std::numbers::pi / 360);
                const double want_x = x_of(xs, k), want_y = y_of(ys, k, v[static_cast<std::size_t>(i)]);
                // Relative, but for the single-precision rounding of values
                // near 0 on the logarithmic scales.
                ASSERT_NEAR(x, want_x, 1e-6 * std::fabs(want_x) + 2e-7) << "point " << i;
                ASSERT_NEAR(y, want_y, 1e-6 * std::fabs(want_y) + 2e-7) << "point " << i;
                ++i;
            }
            // The loop ends at the first text that is not a number. The count makes sure that it
            // ended at the end of the file and that no point was left out.
            EXPECT_EQ(i, kPoints);
        }
}

TEST_F(Plots, TheLaterOptionWinsAndACancelledOptionBringsTheMenuBack) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA /XSCALE=1"), 0);
    const std::string f = dir / "only.txt";
    recorded.clear();
    recording = true;
    // Two options stand in one command and the last one decides: the file is written, while the
    // plot keeps x scale 1 although the line asks for 0.
    ASSERT_EQ(run("PLOTS /PLOT /XSCALE=0 /EXPORT \"" + f + "\""), 0);
    EXPECT_TRUE(dir.exists("only.txt"));
    EXPECT_EQ(plots_curve().x_scale, 1);  // not plotted again
    EXPECT_TRUE(recorded.empty()) << all_recorded();

    // Menu: Zoom, whose form is cancelled, then Exit.
    command("PLOTS");
    dialogs.expect_button_menu(3);
    // The cancelled form must lead back to the menu, so a second choice is scripted after it. The
    // status of the whole command is then that of Exit and not of the cancel.
    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    dialogs.expect_button_menu(1);
    std::int32_t m = 0;
    EXPECT_EQ(PLOTS_MENU(m), 0);
}

// ---- The mouse tools -------------------------------------------------------------------

class PlotsMouse : public Plots {
protected:
    void SetUp() override {
        Plots::SetUp();
        curve(40);
        ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
        StatusCode st = 0;
        WIN_AREA_RECT(raw_trace().plot_window, ax, ay, aw, ah, st);
        // The window is selected before the plot area and its range are read, as both calls refer
        // to the current window.
        WIN_SELECT(raw_trace().plot_window, st);
        PLT_GET_AREA(x0, y0, w, h);
        PLT_GET_RANGE(xmin, ymin, xmax, ymax);
    }
    // The window position plus the offset of the plot area plus the share of the width. The result
    // is rounded to a whole pixel, so a value found by pointing can be off by about one pixel.
    std::int32_t column(float v) const {
        return ax + x0 + static_cast<std::int32_t>(std::lround((v - xmin) * w / (xmax - xmin)));
    }
    // Rows are counted downwards, so the distance is taken from the largest y value.
    std::int32_t row_of(float v) const {
        return ay + y0 + static_cast<std::int32_t>(std::lround((ymax - v) * h / (ymax - ymin)));
    }
    // Calls the zoom tool directly on the limits of the current plot. The tool changes lim and
    // restored, and the tests read their results from there.
    StatusCode zoom(std::int32_t restore = 0) {
        lim = raw_trace().plot_limits;
        const PlotsCurve& c = plots_curve();
        restored = restore;
        return PLOTS_ZOOM_MOUSE(1, lim[0], lim[1], lim[2], lim[3], 1, restored, c.pairs, c.count,
                                c.x_scale, c.y_scale, c.symbol);
    }
    // Calls the line tool in its mouse mode. The caller sets low and high first; the tool moves
    // them and returns the fitted line in the other members.
    StatusCode fit() {
        const PlotsCurve& c = plots_curve();
        return PLOTS_LEASTSQ_FIT(1, c.x_scale, c.y_scale, c.symbol, c.pairs, c.count, 1, low,
                                 high, m, sm, b, sb, r);
    }
    std::int32_t ax = 0, ay = 0, aw = 0, ah = 0, x0 = 0, y0 = 0, w = 0, h = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::array<float, 4> lim{};
    std::int32_t restored = 0;
    float low = 0, high = 0, m = 0, sm = 0, b = 0, sb = 0, r = 0;
};

// The zoom and line forms open on the plot's limits, shown with 3 decimals
// (q from 0.7103...): OK on them as shown is accepted.
TEST_F(PlotsMouse, TheFormsAcceptTheLimitsTheyShow) {
    // The line tool quits as a cancel, the zoom tool with nothing to do.
    for (const auto& [option, quit] : {std::pair{"PLOTS /LEASTSQ", 1029}, std::pair{"PLOTS /ZOOM", 0}}) {
        // The option is run in mode 0, which opens the form first and goes on to the mouse tool
        // once the form has been accepted.
        SCOPED_TRACE(option);
        bool ended = false;
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            d.press_enter();
            // The dialog object exists only while the script runs, so the outcome is carried out
            // in a variable. A form that refused its own limits would still be open at this point.
            ended = d.ended() && d.result() != 0;
        });
        host.click(kButtonRight, 0, 0, 20);  // then the mouse tool is left
        EXPECT_EQ(run(option, 0), quit);
        EXPECT_TRUE(ended);
    }
    EXPECT_NE(plots_leastsq_params().values[0].str(), "0.000");
    // The limit 0.7103 is shown as 0.710, which is below it. The lowest value allowed therefore
    // has to lie a little under the plot's limit, or the form would reject the text it displays.
    EXPECT_LT(plots_leastsq_params().minima[0], raw_trace().plot_limits[0]);
}

TEST_F(PlotsMouse, EscapeKeepsTheLimitsAndRRestores) {
    const std::array<float, 4> before = raw_trace().plot_limits;
    // The right button counts as escape here. It is queued before the tool starts, since the tool
    // reads its input from this queue until it ends.
    host.click(kButtonRight, 0, 0, 20);
    ASSERT_EQ(zoom(), 0);
    EXPECT_EQ(lim, before);
    EXPECT_EQ(restored, 0);

    // Zooms in first, so that restoring has something to undo; otherwise the limits would already
    // be those of the first and last pair.
    ASSERT_EQ(run("PLOTS /ZOOM 1.0 1.1 120 130"), 0);
    host.type("r", 10);
    ASSERT_EQ(zoom(), 0);
    EXPECT_EQ(restored, 1);
    EXPECT_FLOAT_EQ(lim[0], plots_curve().pairs[0]);
    EXPECT_FLOAT_EQ(lim[1], plots_curve().pairs[2 * 39]);
}

// The zoom rectangle dragged corner by corner.  After each move the tool
// pauses 0.05 s and drops what queued meanwhile, so the script leaves more
// than that between a move and the next button; one case clicks inside the
// pause and sees the click dropped.
TEST_F(PlotsMouse, ZoomDragsBothCorners) {
    // The size of one pixel in plot units. The margins below are given in it because a corner
    // cannot be placed more finely than that.
    const float dx = (xmax - xmin) / static_cast<float>(w);  // one pixel
    const float dy = (ymax - ymin) / static_cast<float>(h);
    const float xa = xmin + 0.2F * (xmax - xmin), xb = xmin + 0.7F * (xmax - xmin);
    const float ya = ymin + 0.9F * (ymax - ymin), yb = ymin + 0.3F * (ymax - ymin);
    // The limits before any dragging, which the case with the escape key has to give back.
    const std::array<float, 4> plotted = raw_trace().plot_limits;
    const auto move = [&](float x, float y, std::int64_t when) {
        host.mouse_move(column(x), row_of(y), 0, when);
    };
    const auto left = [&](std::int64_t when) { host.click(kButtonLeft, 0, 0, when); };
    struct Case {
        const char* what;
        std::function<void()> script;
        std::array<float, 4> want;  // x low, x high, y low, y high
    };
    // The numbers in the scripts are times in milliseconds. A click 80 after a move lies beyond
    // the pause of 50 and counts; one 20 after it does not. The wanted limits are ordered x low, x
    // high, y low, y high, so the upper left corner supplies the first and the last.
    const Case cases[] = {
        {"upper left, then lower right",
         [&] {
             move(xa, ya, 20);
             left(100);
             move(xb, yb, 180);
             left(260);
         },
         {xa, xb, yb, ya}},
        {"a click inside the pause after a move is dropped",
         [&] {
             move(xa, ya, 20);
             left(40);  // dropped: otherwise the next click would end the zoom
             left(150);
             move(xb, yb, 230);
             left(310);
         },
         {xa, xb, yb, ya}},
        {"the second corner never crosses the first: two pixels at least",
         [&] {
             // The second corner is sent to the far upper left, past the first one. It has to stop
             // two pixels to the right of the first corner and two below it, which keeps the
             // rectangle from collapsing.
             move(xa, ya, 20);
             left(100);
             move(xmin, ymax, 180);
             left(260);
         },
         {xa, xa + 2 * dx, ya - 2 * dy, ya}},
        {"ESC in the second phase keeps the limits",
         [&] {
             move(xa, ya, 20);
             left(100);
             move(xb, yb, 180);
             host.key(kVkEscape, 27, 260);
         },
         plotted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has changed the limits, so the whole curve is plotted again and its
        // window selected before the next script.
        ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
        StatusCode st = 0;
        WIN_SELECT(raw_trace().plot_window, st);
        shown_messages.clear();
        c.script();
        ASSERT_EQ(zoom(), 0);
        EXPECT_EQ(restored, 0);
        // Pointing is accurate to a pixel; the extra hundredth covers rounding in the conversion.
        EXPECT_NEAR(lim[0], c.want[0], 1.01F * dx);
        EXPECT_NEAR(lim[1], c.want[1], 1.01F * dx);
        EXPECT_NEAR(lim[2], c.want[2], 1.01F * dy);
        EXPECT_NEAR(lim[3], c.want[3], 1.01F * dy);
        // The plot is drawn over the new limits.
        EXPECT_EQ(raw_trace().plot_limits, lim);
        // Every event of the script must have been used or dropped, and the pointer released.
        // Anything left over would be taken as input by the next case.
        EXPECT_EQ(host.waiting(), 0U);
        EXPECT_FALSE(host.pointer_confined());
        const auto said = [&](std::string_view start) {
            return std::any_of(shown_messages.begin(), shown_messages.end(),
                               [&](const std::string& m) { return m.rfind(start, 0) == 0; });
        };
        EXPECT_TRUE(said("Move upper left corner w/ mouse"));
        EXPECT_TRUE(said("Move lower right corner w/ mouse"));
    }
}

TEST_F(PlotsMouse, LineMovedThenProcessed) {
    low = xmin;
    high = xmax;
    const float target = xmin + 0.4F * (xmax - xmin);
    // The key 1 picks the lower line. The move then carries it along, the first click lets it go,
    // and the second, with no line in hand, starts the fit.
    host.type("1", 10);
    host.mouse_move(column(target), ay + y0 + h / 2, 0, 20);
    host.click(kButtonLeft, 0, 0, 30);  // keep it
    host.click(kButtonLeft, 0, 0, 40);  // process
    ASSERT_EQ(fit(), 0);
    // The low limit follows the mouse to within one and a half pixels, while the line that was not
    // picked keeps its exact value.
    EXPECT_NEAR(low, target, 1.5F * (xmax - xmin) / static_cast<float>(w));
    EXPECT_FLOAT_EQ(high, xmax);
    EXPECT_GT(m, 0.0F);
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(), "Peforming linear L.S. ..."),
              shown_messages.end());
    EXPECT_FALSE(host.pointer_confined());
}

TEST_F(PlotsMouse, EscapePutsASelectedLineBackAndQuitsWithoutOne) {
    low = xmin + 0.1F * (xmax - xmin);
    high = xmax;
    const float first = low;
    host.type("1", 10);
    host.mouse_move(column(xmin + 0.5F * (xmax - xmin)), ay + y0 + h / 2, 0, 20);
    host.click(kButtonRight, 0, 0, 30);  // back where it was, still selected
    host.click(kButtonLeft, 0, 0, 40);   // deselect
    host.click(kButtonLeft, 0, 0, 50);   // process
    ASSERT_EQ(fit(), 0);
    // The margin is far below one pixel, so the line must have been put back to its stored
    // position and not merely close to it.
    EXPECT_NEAR(low, first, 1e-6F);

    // The same button with no line selected leaves the tool, and the fit ends as cancelled.
    host.click(kButtonRight, 0, 0, 10);
    EXPECT_EQ(fit(), 1029);
}

TEST_F(Plots, The501stPairAsks) {
    curve(20);
    ASSERT_EQ(run("PLOTS /PLOT $DATA"), 0);
    // One pair more than the 500 the fit can hold, lying on y = 2 x + 1, so dropping the last one
    // does not change the answer.
    std::vector<float> pairs(2 * 501);
    for (std::size_t i = 0; i < 501; ++i) {
        pairs[2 * i] = 0.75F + 0.001F * static_cast<float>(i);
        pairs[2 * i + 1] = 2.0F * pairs[2 * i] + 1.0F;
    }
    // The question is only expected outside command mode, so that mode is switched off here and on
    // again at the end.
    set_command_mode(false);
    float low = 0.0F, high = 100.0F, m = 0, sm = 0, b = 0, sb = 0, r = 0;
    dialogs.expect_message_box(MessageBoxType::ok_cancel, kDlgOk, "Exceeded MAX # of points");
    ASSERT_EQ(PLOTS_LEASTSQ_FIT(0, 0, 0, 'k', pairs, 501, 0, low, high, m, sm, b, sb, r), 0);
    EXPECT_NEAR(m, 2.0F, 1e-3F);
    EXPECT_NEAR(b, 1.0F, 1e-3F);
    dialogs.expect_message_box(MessageBoxType::ok_cancel, kDlgCancel, "Exceeded MAX # of points");
    // Cancel gives up the whole fit instead of continuing with the first 500 pairs.
    EXPECT_EQ(PLOTS_LEASTSQ_FIT(0, 0, 0, 'k', pairs, 501, 0, low, high, m, sm, b, sb, r), 1029);
    set_command_mode(true);
}

TEST_F(Plots, ConfigurationRecords) {
    PlotsPlotParams& p = plots_plot_params();
    p.values[3].set("3");
    p.values[8].set("0.5");
    // Saves the record, resets the parameters and loads it again, so the values seen afterwards
    // can only come from the record. The numbers have to follow from the texts, as for entry 8.
    round_trip(PLOTS_PLOT_SAVE_DEFAULTS, [] { plots_cmd_reset(); }, PLOTS_PLOT_LOAD_DEFAULTS);
    EXPECT_EQ(plots_plot_params().values[3].str(), "3");
    EXPECT_FLOAT_EQ(plots_plot_params().numbers[8], 0.5F);
    // Each form keeps a record of its own, so the three are saved and loaded one after the other
    // with their own pair of functions.
    plots_zoom_params().values[1].set("7.5");
    round_trip(PLOTS_ZOOM_SAVE_DEFAULTS, [] { plots_cmd_reset(); }, PLOTS_ZOOM_LOAD_DEFAULTS);
    EXPECT_EQ(plots_zoom_params().values[1].str(), "7.5");
    plots_leastsq_params().values[0].set("0.25");
    round_trip(PLOTS_LEASTSQ_SAVE_DEFAULTS, [] { plots_cmd_reset(); }, PLOTS_LEASTSQ_LOAD_DEFAULTS);
    EXPECT_EQ(plots_leastsq_params().values[0].str(), "0.25");
}

}  // namespace
}  // namespace drav
