// Baseline removal: the sliding minimum search, the background curve and its
// subtraction, the pick tool driven by pointer and keys, and the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "patterns/baseline_points.h"
#include "patterns/peak_fixture.h"
#include "patterns/peaks_baseline.h"
#include "patterns/raw_trace.h"
#include "ui/brk.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"

namespace drav {
namespace {

// ---- The sliding minimum search ----------------------------------------------------

struct AutoCase {
    const char* name;
    std::vector<float> values;  // from x 10 by 0.5
    float extent;
    std::int32_t nb;
    std::vector<float> x;  // the points 0 .. nb + 1
    std::vector<float> y;
    bool exceeded;
};

std::vector<float> series(std::size_t n, float first, float slope) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = first + slope * static_cast<float>(i);
    return v;
}

float x_at(std::int32_t k) { return 10.0F + 0.5F * static_cast<float>(k - 1); }

TEST(BaselineAutoPoints, TableOfCurves) {
    const std::vector<AutoCase> cases = {
        // Windows of 10 points although the extent is 2 steps; each window's
        // minimum is its first point, so no point is added and the count
        // stays 0 (the last found point is not dropped below none).
        {"rising 21 points", series(21, 100.0F, 3.0F), 1.0F, 0, {10.0F, 20.0F}, {130.0F, 130.0F},
         false},
        {"5 points, minimum first", {5, 6, 7, 8, 9}, 10.0F, 0, {10.0F, 12.0F}, {5.0F, 5.0F}, false},
        // The minimum further on: the left end takes its value, then the
        // point gives way to the right end.
        {"5 points, minimum inside", {9, 3, 1, 4, 8}, 10.0F, 0, {10.0F, 12.0F}, {1.0F, 1.0F},
         false},
        // Falling: minima at the window ends, next start 10 points on.
        {"falling 40 points", series(40, 400.0F, -10.0F), 0.0F, 1, {10.0F, x_at(11), x_at(40)},
         {300.0F, 300.0F, 100.0F}, false},
        // A wider extent: windows of 20 points.
        {"falling 40 points, extent 10", series(40, 400.0F, -10.0F), 10.0F, 1,
         {10.0F, x_at(21), x_at(40)}, {200.0F, 200.0F, 200.0F}, false},
        // A dip found, then two windows whose minimum is their first point:
        // each replaces the point found (the left end takes the last one).
        {"dip then rise", {50, 40, 30, 20, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                           10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         0.0F, 1, {10.0F, x_at(25), x_at(36)}, {14.0F, 14.0F, 14.0F}, false},
    };
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x(kBaselineSlots, -9.0F), y(kBaselineSlots, -9.0F);
        std::int32_t nb = -5;
        const float x_end = x_at(static_cast<std::int32_t>(c.values.size()));
        const bool exceeded = baseline_auto_points(c.values, 10.0F, x_end, 0.5F, c.extent, x, y, nb);
        EXPECT_EQ(exceeded, c.exceeded);
        ASSERT_EQ(nb, c.nb);
        for (std::int32_t j = 0; j <= nb + 1; ++j) {
            EXPECT_FLOAT_EQ(x[static_cast<std::size_t>(j)], c.x[static_cast<std::size_t>(j)]) << j;
            EXPECT_FLOAT_EQ(y[static_cast<std::size_t>(j)], c.y[static_cast<std::size_t>(j)]) << j;
        }
    }
}

TEST(BaselineAutoPoints, StopsAtFiftyPoints) {
    const std::vector<float> v = series(1100, 20000.0F, -10.0F);
    std::vector<float> x(kBaselineSlots), y(kBaselineSlots);
    std::int32_t nb = 0;
    EXPECT_TRUE(baseline_auto_points(v, 10.0F, x_at(1100), 0.5F, 0.0F, x, y, nb));
    EXPECT_EQ(nb, kBaselineMaxPoints);
    for (std::int32_t j = 0; j <= nb; ++j)
        EXPECT_LT(x[static_cast<std::size_t>(j)], x[static_cast<std::size_t>(j + 1)]) << j;
    EXPECT_FLOAT_EQ(x[51], x_at(1100));
}

// Counting noise: the background found follows the mean background within
// its statistical error, low counts or not, flat or sloping, with peaks on
// it (the least of noisy counts lies far under their mean).
TEST(BaselineAutoPoints, CountingNoiseFollowsTheMeanBackground) {
    struct Case {
        const char* name;
        double level, slope;  // mean background level + slope x point index
        double peak;          // height of three Gaussian peaks (sigma 4 points)
        float extent;
    };
    const Case cases[] = {
        {"3.3 counts, flat", 3.3, 0.0, 0.0, 10.0F},
        {"3.3 counts, peaks", 3.3, 0.0, 60.0, 0.85F},
        {"30 counts, sloping, peaks", 30.0, 0.05, 400.0, 0.85F},
        {"1000 counts, flat, narrow windows", 1000.0, 0.0, 0.0, 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        constexpr std::size_t n = 640;
        std::vector<float> v(n);
        const auto background = [&c](double i) { return c.level + c.slope * i; };
        for (std::size_t i = 0; i < n; ++i) {
            double mu = background(static_cast<double>(i));
            for (const double at : {150.0, 330.0, 480.0})
                mu += c.peak * std::exp(-0.5 * std::pow((static_cast<double>(i) - at) / 4.0, 2));
            v[i] = static_cast<float>(std::poisson_distribution<int>(mu)(random));
        }
        const float step = 0.008F, start = 0.2F, end = start + step * static_cast<float>(n - 1);
        std::vector<float> x(kBaselineSlots), y(kBaselineSlots), found(n);
        std::int32_t nb = 0;
        baseline_auto_points(v, start, end, step, c.extent, x, y, nb);
        baseline_background(0, nb, x, y, start, step, found);
        // The mean difference over the background between the peaks, against
        // the standard error of a level taken from about 40 points.
        double diff = 0.0;
        std::size_t counted = 0;
        for (std::size_t i = 0; i < n; ++i) {
            bool near_peak = false;
            for (const double at : {150.0, 330.0, 480.0})
                near_peak = near_peak || (c.peak > 0.0 && std::fabs(static_cast<double>(i) - at) < 25.0);
            if (near_peak) continue;
            diff += found[i] - background(static_cast<double>(i));
            ++counted;
        }
        diff /= static_cast<double>(counted);
        EXPECT_LT(std::fabs(diff), 2.0 * std::sqrt(c.level / 40.0)) << "mean difference " << diff;
    }
}

// Low counts (a mean background of 3, the least count 0 and many below the
// mean): the background found follows the true one within its statistical
// error, over many draws, with or without peaks on it: on average it leans
// to neither side, and nowhere does it stray further than a straight line
// fitted to the w points of the search window (extent / step, at least 41)
// may, at the window's end: 2 sqrt(3 / w).
TEST(BaselineAutoPoints, LowCountsWithinTheStatisticalError) {
    struct Case {
        const char* name;
        double peak;   // height of three Gaussian peaks (sigma 3 points)
        float extent;  // degrees, the step being 0.05
        double window;  // points the level is taken from
    };
    const Case cases[] = {
        {"flat, default extent", 0.0, 10.0F, 201.0},
        {"peaks, default extent", 40.0, 10.0F, 201.0},
        {"flat, narrow extent", 0.0, 1.0F, 41.0},
    };
    constexpr double kLevel = 3.0;
    constexpr std::size_t n = 640;
    constexpr int kDraws = 20;
    const float step = 0.05F, start = 20.0F, end = start + step * static_cast<float>(n - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double error = std::sqrt(kLevel / c.window);  // of the mean level
        const double reach = 2.0 * error;                   // at a window's end
        double bias = 0.0;
        float low = 1e9F, high = -1e9F;
        for (int draw = 0; draw < kDraws; ++draw) {
            std::mt19937 random(100 + static_cast<unsigned>(draw));
            std::vector<float> v(n);
            for (std::size_t i = 0; i < n; ++i) {
                double mu = kLevel;
                for (const double at : {150.0, 330.0, 480.0})
                    mu += c.peak * std::exp(-0.5 * std::pow((static_cast<double>(i) - at) / 3.0, 2));
                v[i] = static_cast<float>(std::poisson_distribution<int>(mu)(random));
            }
            std::vector<float> x(kBaselineSlots), y(kBaselineSlots), found(n);
            std::int32_t nb = 0;
            baseline_auto_points(v, start, end, step, c.extent, x, y, nb);
            baseline_background(0, nb, x, y, start, step, found);
            double mean = 0.0;
            for (const float b : found) {
                low = std::min(low, b);
                high = std::max(high, b);
                mean += b;
            }
            bias += mean / static_cast<double>(n) - kLevel;
        }
        bias /= kDraws;
        EXPECT_GE(low, kLevel - 3.5 * reach) << "range " << low << " - " << high;
        EXPECT_LE(high, kLevel + 3.5 * reach) << "range " << low << " - " << high;
        // No leaning to one side: the mean over the draws within three of
        // its own standard errors (each draw's mean counted as one level).
        EXPECT_LT(std::fabs(bias), 3.0 * error / std::sqrt(kDraws)) << "mean difference " << bias;
    }
}


// ---- The background curve ----------------------------------------------------------

struct BackgroundCase {
    const char* name;
    std::int32_t function;
    std::vector<float> x, y;  // the points 0 .. nb + 1
    std::size_t n;            // curve points from 10 by 0.5
    std::vector<float> expected;
};

TEST(BaselineBackground, LinearAndSplineAgainstHandValues) {
    const std::vector<BackgroundCase> cases = {
        {"linear", 0, {10.0F, 11.0F, 12.0F}, {100.0F, 140.0F, 100.0F}, 5,
         {100.0F, 120.0F, 140.0F, 120.0F, 100.0F}},
        // Natural spline through (0, 0), (1, 1), (2, 0): -x^3/2 + 3x/2 on
        // the first interval.
        {"spline", 1, {10.0F, 11.0F, 12.0F}, {0.0F, 1.0F, 0.0F}, 5,
         {0.0F, 0.6875F, 1.0F, 0.6875F, 0.0F}},
        // Two points: the spline is the straight line.
        {"spline of two points", 1, {10.0F, 12.0F}, {0.0F, 4.0F}, 5,
         {0.0F, 1.0F, 2.0F, 3.0F, 4.0F}},
        // Points closer than a step: every curve point uses its own segment.
        {"points closer than a step", 0, {10.0F, 10.1F, 10.2F, 12.0F}, {0.0F, 100.0F, 0.0F, 0.0F},
         5, {0.0F, 0.0F, 0.0F, 0.0F, 0.0F}},
        // A curve of one point: both end points at one x, merged.
        {"one point", 1, {10.0F, 10.0F}, {5.0F, 7.0F}, 1, {7.0F}},
        {"shared x inside", 0, {10.0F, 11.0F, 11.0F, 12.0F}, {0.0F, 50.0F, 20.0F, 40.0F}, 5,
         {0.0F, 10.0F, 20.0F, 30.0F, 40.0F}},
    };
    for (const BackgroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out(c.n, -1.0F);
        const auto nb = static_cast<std::int32_t>(c.x.size()) - 2;
        baseline_background(c.function, nb, c.x, c.y, 10.0F, 0.5F, out);
        for (std::size_t i = 0; i < c.n; ++i) {
            EXPECT_TRUE(std::isfinite(out[i])) << i;
            EXPECT_NEAR(out[i], c.expected[i], 1e-4F) << i;
        }
    }
}

// ---- The curve in memory ------------------------------------------------------------

class Baseline : public test::PeakFixture {
protected:
    void SetUp() override {
        PeakFixture::SetUp();
        peaks_baseline_reset();
    }
    void TearDown() override {
        BRK_SET(0);
        peaks_baseline_reset();
        PeakFixture::TearDown();
    }
    // Client pixels of a two-theta and an intensity on the plot.
    std::int32_t px(float v) const {
        return ax + x0 + static_cast<std::int32_t>(std::lround((v - xmin) * (w - 1) / (xmax - xmin)));
    }
    std::int32_t py(float v) const {
        return ay + y0 + static_cast<std::int32_t>(std::lround((ymax - v) * (h - 1) / (ymax - ymin)));
    }
    // One pixel of intensity, with room for rounding.
    float dy() const { return 1.5F * (ymax - ymin) / static_cast<float>(h - 1); }
    // Background at curve point i (0-based).
    static float bkg(std::size_t i) { return raw_trace().companion[i]; }
    std::ptrdiff_t reported(std::string_view text) const {
        return std::count_if(shown_messages.begin(), shown_messages.end(),
                           [&](const std::string& m) { return m.find(text) != std::string::npos; });
    }

};

TEST_F(Baseline, SubtractLeavesNoNegativeValueAndUpdatesTheCurve) {
    make_curve({100.0F, 130.0F, 150.0F, 90.0F, 100.0F});
    const std::vector<float> x = {10.0F, 11.0F, 12.0F}, y = {100.0F, 140.0F, 100.0F};
    BASELINE_SUBTRACT(0, 0, 1, x, y);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.companion_present, -1);
    EXPECT_FLOAT_EQ(t.intensities[1], 130.0F);  // apply 0: only the background
    EXPECT_FLOAT_EQ(t.companion_min, 100.0F);
    EXPECT_FLOAT_EQ(t.companion_max, 140.0F);

    BASELINE_SUBTRACT(0, 1, 1, x, y);
    const std::vector<float> expected = {0.0F, 10.0F, 10.0F, 0.0F, 0.0F};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(t.intensities[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(t.y_min, 0.0F);
    EXPECT_FLOAT_EQ(t.y_max, 10.0F);
    EXPECT_FLOAT_EQ(t.x_of_max, 10.5F);
    EXPECT_EQ(t.companion_present, -1);
    const std::string comment(text_trim(t.file_header.text(raw_file::kComment, raw_file::kCommentSize)));
    EXPECT_NE(comment.find("Backgound removed."), std::string::npos) << comment;
}

TEST_F(Baseline, NothingPlottedOrNoCurve) {
    make_curve(std::vector<float>(41, 100.0F));
    EXPECT_EQ(BASELINE_PICK(1, 0, 10.0F, 0, 0), -1);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())), "No curve plotted: PEAKS /LOAD $DATA plots the curve in memory first");
    raw_trace_reset();
    command("PEAKS /BASELINE 1 0");
    EXPECT_EQ(PEAKS_BASELINE(1), -1);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())), "error - no data to remove baseline");
}

TEST_F(Baseline, OptionWithExtentGivenRunsWithoutThePointer) {
    std::vector<float> v(41);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 100.0F + 2.0F * static_cast<float>(i % 7);
    plot(v, 10.0F, 30.0F, 0.0F, 200.0F);
    recording = true;
    command("PEAKS /BASELINE 1 1");
    EXPECT_EQ(PEAKS_BASELINE(1), 0);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.companion_present, -1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_GE(t.intensities[i], 0.0F);
        EXPECT_FLOAT_EQ(t.intensities[i], std::max(v[i] - t.companion[i], 0.0F)) << i;
    }
    ASSERT_FALSE(recorded.empty());
    EXPECT_NE(recorded.front().find("PEAKS /BASELINE"), std::string::npos);
    EXPECT_FALSE(host.pointer_confined());
}

// The points a removal sets to 0 because they fell below the background
// are said: how many of how many.
TEST_F(Baseline, PointsSetToZeroAreSaid) {
    std::mt19937 random(5);
    std::vector<float> v(640);
    for (float& x : v) x = static_cast<float>(std::poisson_distribution<int>(3.0)(random));
    plot(v, 10.0F, 329.5F, 0.0F, 12.0F);
    command("PEAKS /BASELINE 10 0");
    ASSERT_EQ(PEAKS_BASELINE(1), 0);
    const RawTrace& t = raw_trace();
    int below = 0;
    for (std::size_t i = 0; i < v.size(); ++i) below += v[i] < t.companion[i] ? 1 : 0;
    ASSERT_GT(below, 0);
    EXPECT_EQ(reported("Background removed: " + std::to_string(below) +
                       " of 640 points fell below it and were set to 0"),
              1);
    // A curve that stays on or above its background says nothing.
    shown_messages.clear();
    plot(std::vector<float>(41, 100.0F), 10.0F, 30.0F, 0.0F, 200.0F);
    ASSERT_EQ(PEAKS_BASELINE(1), 0);
    EXPECT_EQ(reported("Background removed"), 0);
}

TEST_F(Baseline, FormWithoutExtentRunsThePickTool) {
    plot(std::vector<float>(41, 100.0F), 10.0F, 30.0F, 0.0F, 200.0F);
    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
    host.key(kVkEscape, 27, 100);
    command("PEAKS /BASELINE /INTENSITY=N");
    EXPECT_EQ(PEAKS_BASELINE(0), 0);
    EXPECT_EQ(raw_trace().companion_present, -1);
    EXPECT_FLOAT_EQ(raw_trace().intensities[20], 0.0F);  // flat: all on the background
    EXPECT_GE(reported("V=view spline"), 1);
}

TEST_F(Baseline, PickInsertsReplacesAndDeletes) {
    struct Step {
        char action;  // 'c' click, 'd' delete key
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<std::size_t, float>> background;  // curve point, value
    };
    const std::vector<Case> cases = {
        {"insert", {{'c', 20.0F, 50.0F}}, {{0, 100.0F}, {20, 50.0F}, {30, 75.0F}, {40, 100.0F}}},
        {"replace at the same pixel", {{'c', 20.0F, 50.0F}, {'c', 20.0F, 150.0F}},
         {{0, 100.0F}, {10, 125.0F}, {20, 150.0F}, {40, 100.0F}}},
        {"delete the left end point", {{'c', 20.0F, 50.0F}, {'d', 10.5F, 0.0F}},
         {{0, 50.0F}, {20, 50.0F}, {40, 100.0F}}},
        {"delete an inner point", {{'c', 20.0F, 50.0F}, {'c', 25.0F, 60.0F}, {'d', 19.5F, 0.0F}},
         {{0, 100.0F}, {30, 60.0F}, {40, 100.0F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot(std::vector<float>(41, 100.0F), 10.0F, 30.0F, 0.0F, 200.0F);
        std::int64_t at = 100;
        for (const Step& s : c.steps) {
            host.mouse_move(px(s.x), py(s.y), 0, at);
            if (s.action == 'c') host.click(kButtonLeft, px(s.x), py(s.y), at + 50);
            else host.type("d", at + 50);
            at += 100;
        }
        host.key(kVkEscape, 27, at);
        EXPECT_EQ(BASELINE_PICK(1, 1, 10.0F, 0, 1), 0);
        for (const auto& [i, value] : c.background) EXPECT_NEAR(bkg(i), value, dy()) << i;
        EXPECT_FALSE(host.pointer_confined());
    }
}

TEST_F(Baseline, ClicksBeyondTheEndsMoveTheEndPoints) {
    plot(std::vector<float>(41, 100.0F), 0.0F, 40.0F, 0.0F, 200.0F);
    host.mouse_move(px(5.0F), py(60.0F), 0, 100);
    host.click(kButtonLeft, px(5.0F), py(60.0F), 150);
    host.mouse_move(px(35.0F), py(80.0F), 0, 200);
    host.click(kButtonLeft, px(35.0F), py(80.0F), 250);
    host.key(kVkEscape, 27, 300);
    EXPECT_EQ(BASELINE_PICK(1, 1, 10.0F, 0, 1), 0);
    EXPECT_NEAR(bkg(0), 60.0F, dy());
    EXPECT_NEAR(bkg(20), 70.0F, dy());
    EXPECT_NEAR(bkg(40), 80.0F, dy());
}

TEST_F(Baseline, ViewThenAbortKeepsTheCurve) {
    plot(std::vector<float>(41, 100.0F), 10.0F, 30.0F, 0.0F, 200.0F);
    host.mouse_move(px(20.0F), py(50.0F), 0, 100);
    host.click(kButtonLeft, px(20.0F), py(50.0F), 150);
    host.type("v", 200);
    host.type("a", 300);
    EXPECT_EQ(BASELINE_PICK(1, 1, 10.0F, 0, 1), 0);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.companion_present, 0);
    EXPECT_NEAR(bkg(20), 50.0F, dy());  // the view's background stays
    for (std::size_t i = 0; i < 41; ++i) EXPECT_FLOAT_EQ(t.intensities[i], 100.0F) << i;
    EXPECT_FALSE(host.pointer_confined());
}

TEST_F(Baseline, FiftyFirstPointIsRefused) {
    const std::vector<float> v = series(1100, 20000.0F, -10.0F);
    plot(v, 10.0F, x_at(1100), 0.0F, 20000.0F);
    std::vector<float> x(kBaselineSlots), y(kBaselineSlots);
    std::int32_t nb = 0;
    baseline_auto_points(v, 10.0F, x_at(1100), 0.5F, 0.0F, x, y, nb);
    ASSERT_EQ(nb, kBaselineMaxPoints);
    std::vector<float> expected(v.size());
    baseline_background(0, nb, x, y, 10.0F, 0.5F, expected);
    // Once from the search, once from the click.
    for (int k = 0; k < 2; ++k)
        dialogs.expect_message_box(MessageBoxType::warning, kDlgOk,
                                   "Exceeded maximum number of background points");
    host.mouse_move(px(300.0F), py(15000.0F), 0, 100);
    host.click(kButtonLeft, px(300.0F), py(15000.0F), 150);
    host.key(kVkEscape, 27, 200);
    EXPECT_EQ(BASELINE_PICK(1, 1, 0.0F, 0, 1), 0);
    for (std::size_t i = 0; i < v.size(); i += 37) EXPECT_FLOAT_EQ(bkg(i), expected[i]) << i;
}

TEST_F(Baseline, RecordRoundTrip) {
    PeaksBaselineParams& p = peaks_baseline_params();
    p.values[0].set("4.5");
    p.values[1].set("0");
    p.values[2].set("Y");
    round_trip(PEAKS_BASELINE_SAVE_DEFAULTS, peaks_baseline_reset, PEAKS_BASELINE_LOAD_DEFAULTS);
    const PeaksBaselineParams& q = peaks_baseline_params();
    EXPECT_EQ(std::string(text_trim(q.values[0].view())), "4.5");
    EXPECT_FLOAT_EQ(q.numbers[0], 4.5F);
    EXPECT_EQ(std::string(text_trim(q.values[2].view())), "Y");
}

}  // namespace
}  // namespace drav
