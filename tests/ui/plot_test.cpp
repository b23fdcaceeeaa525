// The plotting layer: conversions, polyline chunks, nice numbers, ticks,
// tick labels, automatic ranges, margins and the drawn plot.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "plot_fixture.h"
#include "support/text.h"
#include "ui/plot.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using testing_support::PlotFixture;

// ---- Nice numbers, ticks and labels ----------------------------------------------------

struct NiceCase {
    float value;
    // Expected results by mode: 0 takes the next nice number down, 1 the next one up, 2 the nearer
    // one. For 3.0 they are 2, 5 and 2. The steps go by magnitude and the sign is put back, so
    // -3.0 gives -2 in mode 0, which is towards zero.
    float mode0, mode1, mode2;
};

TEST(PlotNiceNumber, RoundsToOneTwoFiveTimesAPowerOfTen) {
    const NiceCase cases[] = {
        {0.15F, 0.1F, 0.2F, 0.2F}, {3.0F, 2.0F, 5.0F, 2.0F},     {7.0F, 5.0F, 10.0F, 5.0F},
        {7.1F, 5.0F, 10.0F, 10.0F}, {19.0F, 10.0F, 20.0F, 20.0F}, {45.0F, 20.0F, 50.0F, 50.0F},
        {0.1F, 0.1F, 0.1F, 0.1F},  {1.0F, 1.0F, 1.0F, 1.0F},     {1000.0F, 1000.0F, 1000.0F, 1000.0F},
        {0.01F, 0.01F, 0.01F, 0.01F}, {0.0F, 0.0F, 0.0F, 0.0F},  {-3.0F, -2.0F, -5.0F, -2.0F},
        {-0.15F, -0.1F, -0.2F, -0.2F}, {2.0e-7F, 2.0e-7F, 2.0e-7F, 2.0e-7F},
    };
    for (const auto& c : cases) {
        const float want[3] = {c.mode0, c.mode1, c.mode2};
        for (int mode = 0; mode < 3; ++mode) {
            // The start value 99 is no expected result, so an output left unwritten fails, even
            // for the value 0.0, where a start value of 0 would hide it.
            float r = 99.0F;
            PLT_NICE_NUMBER(c.value, mode, r);
            EXPECT_FLOAT_EQ(r, want[mode]) << "value " << c.value << " mode " << mode;
        }
    }
}

TEST(PlotNiceNumber, ModesOutsideZeroToTwoActAsTheNearestMode) {
    float r = 0.0F;
    PLT_NICE_NUMBER(3.0F, -4, r);
    EXPECT_FLOAT_EQ(r, 2.0F);
    PLT_NICE_NUMBER(7.1F, 9, r);
    EXPECT_FLOAT_EQ(r, 10.0F);
    // Infinity has no power of ten to scale by; the result has to stay infinite and not become
    // NaN.
    PLT_NICE_NUMBER(std::numeric_limits<float>::infinity(), 2, r);
    EXPECT_TRUE(std::isinf(r));
}

struct TickCase {
    float lo, hi;
    // The wanted number of intervals, while out_n is the number that results. For 0 to 95 with n =
    // 5 the raw step is 95 / 5 = 19, the nice step is 20, and the end moves out to 100. For -10 to
    // 100 with n = 10 the raw step 11 becomes 10, which gives 11 intervals.
    int n;
    float out_lo, out_hi;
    int out_n;
    float step;
};

TEST(PlotTicks, WidensToTheEnclosingMultiplesOfANiceStep) {
    const TickCase cases[] = {
        {0.0F, 95.0F, 5, 0.0F, 100.0F, 5, 20.0F},
        {39.9F, 100.0F, 3, 40.0F, 100.0F, 3, 20.0F},  // within 1 % of a step: stays at 40
        {10.0F, 100.0F, 10, 10.0F, 100.0F, 9, 10.0F},
        {-10.0F, 100.0F, 10, -10.0F, 100.0F, 11, 10.0F},
        {4.0F, 6.0F, 10, 4.0F, 6.0F, 10, 0.2F},
        {0.0F, 95.0F, 0, 0.0F, 100.0F, 1, 100.0F},  // at least one interval
        {5.0F, 5.0F, 10, 5.0F, 5.0F, 10, 0.0F},     // no width: no step, count kept
    };
    for (const auto& c : cases) {
        // A step or count of -1 appears in no row, so a call that leaves either output untouched
        // fails.
        float lo = 0.0F, hi = 0.0F, step = -1.0F;
        std::int32_t n = -1;
        PLT_TICKS(c.lo, c.hi, c.n, lo, hi, n, step);
        EXPECT_FLOAT_EQ(step, c.step) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(lo, c.out_lo) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(hi, c.out_hi) << c.lo << ".." << c.hi;
        EXPECT_EQ(n, c.out_n) << c.lo << ".." << c.hi;
    }
}

struct FormatCase {
    float value;
    // Nonzero removes trailing zeros after the point but leaves the leading blanks alone: 0.05 is
    // " 0.05" with trim and " 0.0500" without. The exponent form keeps its zero, so 1.0e10 reads
    // "1.0E+10" both ways. A minus sign costs the exponent form one digit, as in "-1.E+07", so
    // that it still fits seven characters.
    int trim;
    std::string text;  // the first 7 characters; the rest of the field is blank
};

TEST(PlotFormatNumber, WritesTickLabelsByMagnitude) {
    const FormatCase cases[] = {
        {2.5F, 1, "  2.5"},        {100.0F, 1, " 100"},       {1.0F, 1, "  1"},
        {0.05F, 1, " 0.05"},       {0.0F, 1, " 0"},           {20000.0F, 1, "  20000"},
        {10.0F, 1, " 10"},         {0.1F, 1, "  0.1"},        {123.456F, 1, " 123.46"},
        {9999.95F, 1, "  10000"},  {1.0e10F, 1, "1.0E+10"},   {1.0e10F, 0, "1.0E+10"},
        {12345678.0F, 0, "1.2E+07"}, {-12345678.0F, 0, "-1.E+07"},
        {0.05F, 0, " 0.0500"},     {0.5F, 0, "  0.500"},      {9999.9F, 0, " 9999.9"},
        {-0.05F, 1, "-0.05"},      {-999999.0F, 0, "-999999"}, {-1000000.0F, 0, "-1.E+06"},
        {-0.0F, 1, " 0"},  // zero has no sign
        // Four decimals would show nothing: the exponent form.
        {-0.00001F, 0, "-1.E-05"}, {3.3e-10F, 1, "3.3E-10"}, {0.0001F, 0, " 0.0001"},
        {std::numeric_limits<float>::infinity(), 0, "*******"},
    };
    for (const auto& c : cases) {
        // The field starts full of x, so the three characters behind the label must be blanked by
        // the call itself to match the padded expectation.
        FixedText<10> field("xxxxxxxxxx");
        PLT_FORMAT_NUMBER(c.value, field.span(), c.trim);
        std::string want = c.text;
        want.resize(10, ' ');
        EXPECT_EQ(std::string(field.view()), want) << c.value << " trim " << c.trim;
    }
}

TEST(PlotFormatNumber, AShortFieldGetsTheStartOfTheLabel) {
    FixedText<5> field;
    // The full label would be " 123.46"; a field of five takes its first five characters, and the
    // number is not formatted again to suit the shorter width.
    PLT_FORMAT_NUMBER(123.456F, field.span(), 0);
    EXPECT_EQ(std::string(field.view()), " 123.");
}

// ---- Area, range, conversions --------------------------------------------------------------

using PlotArea = PlotFixture;

TEST_F(PlotArea, AreaOfWidthOrHeightOneIsTwoPixelsWide) {
    // The plot rectangle needs right > left and bottom > top, because the scale is the pixel
    // distance between the edges divided by the range. With a true width of 1 that distance would
    // be 0 and each value would land on the same pixel.
    PLT_SET_AREA(10, 20, 1, 0);
    EXPECT_EQ(plot_state().left, 10);
    EXPECT_EQ(plot_state().right, 11);
    EXPECT_EQ(plot_state().top, 20);
    EXPECT_EQ(plot_state().bottom, 21);
    EXPECT_EQ(plot_state().pen_x, 10);
    EXPECT_EQ(plot_state().pen_y, 20);
    std::int32_t x, y, w, h;
    PLT_GET_AREA(x, y, w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // The clip rectangle keeps the requested size of 1 x 0, while the plot rectangle was widened
    // to 2 x 2.
    V_GET_CLIP(x, y, w, h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 0);
}

TEST_F(PlotArea, RangeMapsCornersAndReadsBack) {
    PLT_SET_AREA(100, 50, 201, 101);  // left 100, right 300, top 50, bottom 150
    PLT_SET_RANGE(-1.0F, 10.0F, 3.0F, 20.0F);
    float sx, sy, ox, oy;
    // A pixel is scale * value + offset. Here sx = (300 - 100) / (3 + 1) = 50 and ox = 100 + 50 *
    // 1 = 150. Pixel rows grow downwards, so sy is negative: -(150 - 50) / (20 - 10) = -10, and oy
    // = 150 + 10 * 10 = 250.
    PLT_GET_SCALE(sx, sy, ox, oy);
    EXPECT_FLOAT_EQ(sx, 50.0F);
    EXPECT_FLOAT_EQ(sy, -10.0F);
    EXPECT_FLOAT_EQ(ox, 150.0F);
    EXPECT_FLOAT_EQ(oy, 250.0F);
    float x1, y1, x2, y2;
    PLT_GET_RANGE(x1, y1, x2, y2);
    EXPECT_FLOAT_EQ(x1, -1.0F);
    EXPECT_FLOAT_EQ(y1, 10.0F);
    EXPECT_FLOAT_EQ(x2, 3.0F);
    EXPECT_FLOAT_EQ(y2, 20.0F);
    PLT_MOVE(-1.0F, 10.0F);
    EXPECT_EQ(plot_state().pen_x, 100);
    EXPECT_EQ(plot_state().pen_y, 150);
}

TEST_F(PlotArea, EmptyRangeCountsAsWidthOne) {
    PLT_SET_AREA(0, 0, 101, 51);
    // The x range 7 to 7 is empty and the y range 2 to 1 runs backwards; both are taken as one
    // unit from their first value. That gives 100 / 1 across and -50 / 1 down, so a backward range
    // does not flip the axis.
    PLT_SET_RANGE(7.0F, 2.0F, 7.0F, 1.0F);
    EXPECT_FLOAT_EQ(plot_state().scale_x, 100.0F);
    EXPECT_FLOAT_EQ(plot_state().scale_y, -50.0F);
    PLT_MOVE(7.0F, 2.0F);
    EXPECT_EQ(plot_state().pen_x, 0);
    EXPECT_EQ(plot_state().pen_y, 50);
}

TEST_F(PlotArea, PointsAreClampedToSixteenBitsAndRoundedAwayFromZero) {
    PLT_SET_AREA(0, 0, 101, 101);
    PLT_SET_RANGE(0.0F, 0.0F, 100.0F, 100.0F);  // pixel x = u, pixel y = 100 - v
    // Halves go away from zero, so 2.5 gives 3 where rounding to even would give 2. Values beyond
    // the range of a 16-bit integer stop at its ends, and NaN becomes 0.
    const struct {
        float u;
        std::int32_t x;
    } cases[] = {{2.5F, 3},       {-2.5F, -3},        {2.49F, 2},
                 {1.0e9F, 32767}, {-1.0e9F, -32768}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        PLT_MOVE(c.u, 100.0F);
        EXPECT_EQ(plot_state().pen_x, c.x) << c.u;
    }
    // The y axis is negated, so a hugely negative value gives a hugely positive row, 100 + 1.0e12,
    // which stops at the upper limit.
    PLT_MOVE(0.0F, -1.0e12F);
    EXPECT_EQ(plot_state().pen_y, 32767);
}

TEST_F(PlotArea, DrawLeavesThePenAtTheEndAndDrawsTheLine) {
    PLT_SET_AREA(0, 0, 101, 101);
    PLT_SET_RANGE(0.0F, 0.0F, 100.0F, 100.0F);
    PLT_MOVE(10.0F, 50.0F);
    PLT_DRAW(30.0F, 50.0F);
    EXPECT_EQ(plot_state().pen_x, 30);
    EXPECT_EQ(plot_state().pen_y, 50);
    EXPECT_EQ(px(10, 50), ink());
    // The value 50 lies on row 100 - 50 = 50, so the line is horizontal and covers columns 10 to
    // 29. Column 30 is left to whatever segment starts from the pen next.
    EXPECT_EQ(px(29, 50), ink());
    EXPECT_NE(px(30, 50), ink());  // the end point is not drawn
}

TEST_F(PlotArea, TextSizeInDataUnits) {
    PLT_SET_AREA(0, 0, 201, 401);
    PLT_SET_RANGE(0.0F, 0.0F, 100.0F, 100.0F);  // 2 pixels per x unit, 4 per y unit
    float a, b, c, d;
    // The first and third results are the width in x units, 18 / 2, and the height in y units, 14
    // / 4. The other two swap the axes, as text turned by a quarter needs: height in x units, 14 /
    // 2, and width in y units, 18 / 4.
    PLT_TEXT_SIZE("MM", a, b, c, d);  // 18 x 14 pixels
    EXPECT_FLOAT_EQ(a, 9.0F);
    EXPECT_FLOAT_EQ(b, 7.0F);
    EXPECT_FLOAT_EQ(c, 3.5F);
    EXPECT_FLOAT_EQ(d, 4.5F);
}

// ---- Polylines --------------------------------------------------------------------------------

class PlotPolyline : public PlotFixture {
protected:
    void SetUp() override {
        PlotFixture::SetUp();
        // Set after the base SetUp, which resets the plot layer. The area and range that follow
        // make one unit one pixel on both axes, so the expected points are whole numbers: column =
        // x, row = 100 - y.
        plt_set_polyline_sink(&PlotFixture::record_chunk);
        PLT_SET_AREA(0, 0, 5001, 101);
        PLT_SET_RANGE(0.0F, 0.0F, 5000.0F, 100.0F);
    }
    // The points of the chunks without the carried-over first points.
    static std::vector<std::int16_t> joined() {
        std::vector<std::int16_t> all;
        for (std::size_t c = 0; c < chunks().size(); ++c) {
            const auto& k = chunks()[c];
            // A point is two values, so skipping 2 drops just the repeated point. This relies on
            // each later chunk holding at least one point; otherwise the start iterator would pass
            // the end.
            all.insert(all.end(), k.begin() + (c == 0 ? 0 : 2), k.end());
        }
        return all;
    }
};

TEST_F(PlotPolyline, LongLinesGoOutInChunksThatCarryTheLastPoint) {
    const struct {
        int n;
        // Points per chunk, with the repeated one included. For 5000 points the first chunk brings
        // 2048, the second 2047 new ones, and the third the remaining 905 plus the repeat, 906. A
        // count of exactly 2048 must not start a second chunk, while 2049 sends its single new
        // point together with the repeat.
        std::vector<std::size_t> sizes;
    } cases[] = {{5000, {2048, 2048, 906}}, {2048, {2048}}, {2049, {2048, 2}}, {1, {1}}, {0, {}}};
    for (const auto& c : cases) {
        chunks().clear();
        std::vector<float> pairs;
        std::vector<std::int16_t> want;
        for (int i = 0; i < c.n; ++i) {
            pairs.push_back(static_cast<float>(i));
            pairs.push_back(static_cast<float>(i % 100));
            want.push_back(static_cast<std::int16_t>(i));
            want.push_back(static_cast<std::int16_t>(100 - i % 100));
        }
        PLT_POLYLINE_PAIRS(pairs, c.n);
        ASSERT_EQ(chunks().size(), c.sizes.size()) << c.n;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            EXPECT_EQ(chunks()[k].size(), 2 * c.sizes[k]) << c.n << " chunk " << k;
            if (k > 0) {  // begins with the last point of the chunk before
                const auto& before = chunks()[k - 1];
                EXPECT_EQ(chunks()[k][0], before[before.size() - 2]);
                EXPECT_EQ(chunks()[k][1], before[before.size() - 1]);
            }
        }
        EXPECT_EQ(joined(), want) << c.n;
        // With no points there is no last point for the pen to rest on, so its position is checked
        // just for counts above zero.
        if (c.n > 0) {
            EXPECT_EQ(plot_state().pen_x, c.n - 1);
            EXPECT_EQ(plot_state().pen_y, 100 - (c.n - 1) % 100);
        }
    }
}

TEST_F(PlotPolyline, EvenlySpacedValuesAndArraysShorterThanTheCount) {
    std::vector<float> values(3000);
    std::vector<std::int16_t> want;
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(i % 7);
        want.push_back(static_cast<std::int16_t>(10 + i));
        want.push_back(static_cast<std::int16_t>(100 - static_cast<int>(i % 7)));
    }
    PLT_POLYLINE(10.0F, 1.0F, values, 3000);
    ASSERT_EQ(chunks().size(), 2U);
    // The second chunk holds the 952 points left over from the first plus the carried one: 953
    // points, 1906 values.
    EXPECT_EQ(chunks()[1].size(), 2U * (3000 - 2048 + 1));
    EXPECT_EQ(joined(), want);

    chunks().clear();
    std::vector<float> pairs = {1.0F, 1.0F, 2.0F, 2.0F, 3.0F};  // two whole pairs
    // The count 10 exceeds the data. Five floats hold 5 / 2 = 2 whole pairs, so two points go out
    // as four values, and the lone 3.0 is neither drawn nor paired with anything read past the
    // end.
    PLT_POLYLINE_PAIRS(pairs, 10);
    ASSERT_EQ(chunks().size(), 1U);
    EXPECT_EQ(chunks()[0].size(), 4U);
}

TEST_F(PlotPolyline, DrawsOnTheFramebufferThroughTheDrawingLayer) {
    // A null sink sends the points on to the drawing layer again, which the pixel checks need.
    // With the new area the three points fall on pixels (10, 10), (50, 10) and (50, 40).
    plt_set_polyline_sink(nullptr);
    PLT_SET_AREA(0, 0, 101, 101);
    PLT_SET_RANGE(0.0F, 0.0F, 100.0F, 100.0F);
    const std::vector<float> pairs = {10.0F, 90.0F, 50.0F, 90.0F, 50.0F, 60.0F};
    PLT_POLYLINE_PAIRS(pairs, 3);
    EXPECT_EQ(px(10, 10), ink());
    EXPECT_EQ(px(49, 10), ink());
    EXPECT_EQ(px(50, 10), ink());  // the corner is the second segment's start
    EXPECT_EQ(px(50, 39), ink());
    EXPECT_NE(px(50, 40), ink());  // the last point is not drawn
}

// ---- Complete plots -----------------------------------------------------------------------------

class PlotPlots : public PlotFixture {
protected:
    // Uses the index as x, which matches curve() started at 0 with its step of 1, so the same y
    // values can be given to both kinds of plot.
    static std::vector<float> pairs_of(const std::vector<float>& ys) {
        std::vector<float> p;
        for (std::size_t i = 0; i < ys.size(); ++i) {
            p.push_back(static_cast<float>(i));
            p.push_back(ys[i]);
        }
        return p;
    }
    // Limits left at 0 ask for automatic ranges; tests that need fixed axes pass all four. The
    // vector holds x and y in turn, hence the halved size as point count.
    static void xy(const std::vector<float>& pairs, TextIn y_title = "Y-axis",
                   float x_min = 0.0F, float y_min = 0.0F, float x_max = 0.0F, float y_max = 0.0F,
                   TextIn marker = "*", std::int32_t keep = 0, std::int32_t grid = 0) {
        PLT_XY_PLOT(pairs, 0, 0, kW, kH, static_cast<std::int32_t>(pairs.size() / 2), x_min,
                    y_min, x_max, y_max, "X-axis", y_title, 3, 1, -1, grid, 10, marker, keep);
    }
    // The last x follows from the count, x_first + n - 1, so a single value has the same first and
    // last x. The four y and x limits are passed as 0, which leaves the ranges automatic.
    static void curve(const std::vector<float>& values, float x_first, TextIn y_title = "Y",
                      std::int32_t compact = 0) {
        const auto n = static_cast<std::int32_t>(values.size());
        PLT_CURVE_PLOT(values, n, x_first, x_first + static_cast<float>(n - 1), 1.0F, 0, 0, kW,
                       kH, 0.0F, 0.0F, 0.0F, 0.0F, "X", y_title, 3, 1, -1, 0, 10, "", 0, compact);
    }
    static void range(float& x1, float& y1, float& x2, float& y2) { PLT_GET_RANGE(x1, y1, x2, y2); }
};

struct AutoCase {
    std::vector<float> ys;
    float xy_lo, xy_hi;        // after tick rounding (PLT_XY_PLOT)
    float curve_lo, curve_hi;  // exact (PLT_CURVE_PLOT)
};

TEST_F(PlotPlots, AutomaticYRangeStartsAtZeroOnlyForValuesNotBelowZero) {
    // A minimum small beside the maximum pulls the axis down to zero: 10 / 100 does, 30 / 100 does
    // not. The row from -10 has a small ratio as well, but starting at zero would cut off its
    // negative sample, so the minimum is kept. Equal values are widened by 1 each way, as 5 to
    // 4..6.
    const AutoCase cases[] = {
        {{10.0F, 55.0F, 100.0F}, 0.0F, 100.0F, 0.0F, 100.0F},    // ratio 0.1
        {{30.0F, 100.0F}, 30.0F, 100.0F, 30.0F, 100.0F},         // ratio 0.3
        {{5.0F, 5.0F, 5.0F}, 4.0F, 6.0F, 4.0F, 6.0F},            // no width
        {{-10.0F, 40.0F, 100.0F}, -10.0F, 100.0F, -10.0F, 100.0F},  // negative stays
        {{0.0F, 0.0F}, -1.0F, 1.0F, -1.0F, 1.0F},                // maximum 0
    };
    for (const auto& c : cases) {
        float x1, y1, x2, y2;
        xy(pairs_of(c.ys));
        range(x1, y1, x2, y2);
        EXPECT_NEAR(y1, c.xy_lo, 1e-3F * (c.xy_hi - c.xy_lo)) << c.ys[0];
        EXPECT_NEAR(y2, c.xy_hi, 1e-3F * (c.xy_hi - c.xy_lo)) << c.ys[0];
        curve(c.ys, 0.0F);
        range(x1, y1, x2, y2);
        EXPECT_NEAR(y1, c.curve_lo, 1e-3F * (c.curve_hi - c.curve_lo)) << c.ys[0];
        EXPECT_NEAR(y2, c.curve_hi, 1e-3F * (c.curve_hi - c.curve_lo)) << c.ys[0];
    }
}

TEST_F(PlotPlots, CurveXRangeFromTheSamplesAndForASingleValue) {
    float x1, y1, x2, y2;
    curve({1.0F, 2.0F, 3.0F}, 4.0F);  // x 4..6
    range(x1, y1, x2, y2);
    EXPECT_NEAR(x1, 4.0F, 1e-3F);
    EXPECT_NEAR(x2, 6.0F, 1e-3F);
    // One sample gives no width in x, yet the axis must have one. The range for x = 3 reaches from
    // 2 to 5, one unit below and two above.
    curve({7.0F}, 3.0F);  // x first = x last = 3
    range(x1, y1, x2, y2);
    EXPECT_NEAR(x1, 2.0F, 1e-3F);
    EXPECT_NEAR(x2, 5.0F, 1e-3F);
}

TEST_F(PlotPlots, XyPlotGivenRangesAreRoundedToTicks) {
    // The width of 600 over 10 ticks is 60 per tick, and the nearest nice step is 50. The axis
    // then has 12 intervals, more than the 10 asked for.
    xy(pairs_of({1.0F, 2.0F}), "Y-axis", -50.0F, -50.0F, 550.0F, 550.0F);
    float x1, y1, x2, y2;
    range(x1, y1, x2, y2);
    // Step 50: both ends lie on multiples already.
    EXPECT_NEAR(x1, -50.0F, 0.5F);
    EXPECT_NEAR(x2, 550.0F, 0.5F);
    EXPECT_NEAR(y1, -50.0F, 0.5F);
    EXPECT_NEAR(y2, 550.0F, 0.5F);
}

struct MarginCase {
    const char* title;
    bool curve;
    std::int32_t compact;
    std::int32_t left;  // the plot rectangle's left edge
};

TEST_F(PlotPlots, YTitleLayoutSetsTheLeftMargin) {
    // y from 10..100 -> labels "0" and "100": L = 3, right margin 36; cell 9 x 14.
    const MarginCase cases[] = {
        {"Intensity (counts)", false, 0, 171},  // parenthesis: horizontal, (18 + 1) * 9
        {"Intensity", false, 0, 40},            // vertical: 4 * 9 + 4.5
        {"Log-scale", false, 0, 90},            // "-": horizontal
        {"abc", false, 0, 36},                  // three characters: horizontal
        {"Intensity (counts)", true, 0, 171},
        {"Log-scale", true, 0, 40},  // only "(" counts for the curve: vertical
        {"Intensity", true, 1, 13},  // compact: 1.5 cells
    };
    const std::vector<float> ys = {10.0F, 50.0F, 100.0F};
    for (const auto& c : cases) {
        if (c.curve)
            curve(ys, 0.0F, c.title, c.compact);
        else
            xy(pairs_of(ys), c.title);
        std::int32_t x, y, w, h;
        PLT_GET_AREA(x, y, w, h);
        EXPECT_EQ(x, c.left) << c.title;
        // The full layout leaves two and a half lines above and below, 2.5 * 14 = 35, and the
        // compact one a line and a half, 21, with a single cell of 9 at the right. The first case
        // thus has a width of 640 - 171 - 36 = 433.
        const std::int32_t right = c.compact != 0 ? 9 : 36;
        const std::int32_t top = c.compact != 0 ? 21 : 35;
        EXPECT_EQ(y, top) << c.title;
        EXPECT_EQ(w, kW - c.left - right) << c.title;
        EXPECT_EQ(h, kH - 2 * top) << c.title;
    }
}

// Every right-hand y label fits beside the plot, not only those of the
// ends: -0.6 .. 2.95 is labelled by halves, "-0.5" the longest.
TEST_F(PlotPlots, RightMarginHoldsTheLongestYLabel) {
    const std::vector<float> ys = {-0.6F, 1.0F, 2.95F};
    for (const bool as_curve : {false, true}) {
        SCOPED_TRACE(as_curve ? "curve" : "xy");
        if (as_curve)
            curve(ys, 0.0F);
        else
            xy(pairs_of(ys));
        std::int32_t x, y, w, h;
        PLT_GET_AREA(x, y, w, h);
        // A label starts half a cell right of the plot; "-0.5" is 4 cells.
        EXPECT_GE(kW - (x + w), 9 / 2 + 4 * 9);
    }
}

// The curve an integration draws over the frame (box 0, 200, 512, 312 of
// the image area, 10 ticks) at every frame size: chi curves over the turn,
// two-theta curves out to the frame's corner, counts growing with the frame.
// Every tick label reads whole as the value of its tick, sits at a round
// multiple of the tick step, and stands two cells clear of its neighbour
// (x) or half a line (y).
std::vector<std::array<float, 2>> g_label_at;  // u, v
// Runs parallel to g_label_at: entry k of both describes one text, so they must be filled and
// cleared together. They live outside the tests because the sink is a plain function with no state
// of its own.
std::vector<std::string> g_label_text;
void record_plot_text(float u, float v, TextIn text) {
    g_label_at.push_back({u, v});
    g_label_text.emplace_back(text_trim(text));
}

TEST_F(PlotPlots, AxisLabelsOverTheFrameAreWholeAndApart) {
    struct Case {
        const char* name;
        float x_first, x_last, x_step, y_max;
    };
    const Case cases[] = {
        {"512, two-theta 1-8 by 0.05", 1.0F, 8.0F, 0.05F, 2.4e3F},
        {"1024, two-theta 1-8 by 0.05", 1.0F, 8.0F, 0.05F, 3.1e4F},
        {"2048, two-theta 1-8 by 0.05", 1.0F, 8.0F, 0.05F, 4.7e5F},
        {"512, two-theta 0.1-28", 0.1F, 28.0F, 0.02F, 9.0e2F},
        {"2048, two-theta 0.1-43", 0.1F, 43.0F, 0.02F, 1.3e6F},
        {"512, chi over the turn", -180.0F, 180.0F, 1.0F, 55.0F},
        {"1024, chi over the turn", -180.0F, 180.0F, 1.0F, 1.8e3F},
        {"2048, chi over the turn by 0.5", -180.0F, 180.0F, 0.5F, 2.6e4F},
        {"2048, chi -20 to 20", -20.0F, 20.0F, 0.1F, 7.3e4F},
    };
    constexpr float kCellW = 9.0F, kCellH = 14.0F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends count as samples, hence the + 1. Rounding matters because a float step such as
        // 0.05 is inexact: 7 / 0.05 may come out just under 140, and cutting it off would lose the
        // last sample.
        const auto n = static_cast<std::int32_t>(std::lround((c.x_last - c.x_first) / c.x_step)) + 1;
        std::vector<float> values(static_cast<std::size_t>(n));
        // The samples move between 0.3 and 1.0 of y_max. The axis limits do not come from them but
        // are passed to the plot below.
        for (std::int32_t i = 0; i < n; ++i)
            values[static_cast<std::size_t>(i)] =
                c.y_max * (0.3F + 0.7F * std::fabs(std::sin(0.37F * static_cast<float>(i))));
        g_label_at.clear();
        g_label_text.clear();
        plt_set_text_sink(record_plot_text);
        // The box ends at row 512, below the window's 480 rows. That does no harm here, since the
        // labels are judged by their recorded positions and not by pixels.
        PLT_CURVE_PLOT(values, n, c.x_first, c.x_last, c.x_step, 0, 200, 512, 312, c.x_first, 0.0F,
                       c.x_last, c.y_max, "2-theta", "Intensity", 1, 1, -1, 0, 10, "", 0, 0);
        plt_set_text_sink(nullptr);
        float x1 = 0.0F, y1 = 0.0F, x2 = 0.0F, y2 = 0.0F;
        PLT_GET_RANGE(x1, y1, x2, y2);
        float sx = 0.0F, sy = 0.0F, ox = 0.0F, oy = 0.0F;
        PLT_GET_SCALE(sx, sy, ox, oy);
        // The tick labels: x above the plot, y right of it.
        std::vector<std::pair<float, std::string>> xs, ys;
        for (std::size_t k = 0; k < g_label_at.size(); ++k) {
            const auto [u, v] = g_label_at[k];
            // Texts are sorted by place alone: above the range and within its width is an x label,
            // right of it and within its height a y label. Anything else is dropped. A title
            // caught here would fail the number check, as "2-theta" does not parse to its end.
            if (v > y2 && u >= x1 && u <= x2) xs.emplace_back(u, g_label_text[k]);
            if (u > x2 && v >= y1 && v <= y2) ys.emplace_back(v, g_label_text[k]);
        }
        ASSERT_GE(xs.size(), 3U);
        ASSERT_GE(ys.size(), 3U);
        for (const auto* labels : {&xs, &ys}) {
            const bool is_x = labels == &xs;
            std::string all;
            for (const auto& [at, text] : *labels) all += " " + text;
            for (std::size_t k = 0; k < labels->size(); ++k) {
                const auto& [at, text] = (*labels)[k];
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                // strtod must stop at the terminator, so a label of asterisks or one cut inside
                // its exponent fails.
                EXPECT_EQ(*end, '\0') << text << " in" << all;
                // The text may be rounded, so it can miss its position by a thousandth of the
                // axis: 0.007 on an axis from 1 to 8.
                EXPECT_NEAR(value, at, 1e-3 * std::fabs(is_x ? x2 - x1 : y2 - y1)) << all;
                if (k == 0) continue;
                const auto& [before, previous] = (*labels)[k - 1];
                // The offsets cancel in a difference, so the scale alone turns it into pixels. The
                // absolute value is needed because sy is negative.
                const float apart = std::fabs((at - before) * (is_x ? sx : sy));
                // For x labels half of each text's width is taken off the distance of the centres,
                // which leaves the clear gap. Texts of 2 and 3 characters take off 22.5 pixels, so
                // their centres must be at least 39.5 apart. For y labels the centres must be 1.5
                // * 14 - 1 = 20 apart. The one pixel given away allows for rounding.
                if (is_x)
                    EXPECT_GE(apart - 0.5F * kCellW * static_cast<float>(text.size() + previous.size()),
                              2.0F * kCellW - 1.0F)
                        << previous << " and " << text << " in" << all;
                else
                    EXPECT_GE(apart, 1.5F * kCellH - 1.0F) << previous << " and " << text << " in" << all;
            }
        }
    }
}

// A plot drawn in the overlay over the frame, on a bright image: every text
// stands on a dark backing (the pixel row above each label and the pixel
// left of it show black, not the image), its glyphs in the cursor colour;
// the overlay clear gives back the image as it was.
TEST_F(PlotPlots, TextsOverTheFrameStandOnABackingTheClearTakesAway) {
    constexpr std::uint8_t kBright = 64 + 60;
    const std::vector<std::uint8_t> white(3 * ncolors, 255);  // every level shows white
    V_LOAD_COLORS(white, 0, ncolors);
    V_SET_WMASK(-1);
    V_SET_BACKGROUND(60);
    V_CLEAR(0, 0, kW, kH);
    // Taken while just the image is on the surface; the last check compares against it after the
    // overlay has been drawn and cleared.
    const std::vector<std::uint8_t> image = snapshot();
    ASSERT_EQ(px(300, 300), kBright);
    const std::uint32_t black = v_shown_palette()[10];
    ASSERT_EQ(black, 0x000000U);
    ASSERT_EQ(v_shown_palette()[63], black);
    // Compares colours as shown and not stored pixel values, since different values can show the
    // same black.
    const auto shown = [](int x, int y) { return v_shown_palette()[px(x, y)]; };
    // From here on writes are confined to the overlay. The mask must stay set until the final
    // V_CLEAR, which would otherwise wipe the image as well.
    V_SET_WMASK(V_OVERLAY_MASK());
    V_SET_COLOR(V_OVERLAY_COLOR());
    const std::uint32_t cursor = v_shown_palette()[v_pixel_value(V_OVERLAY_COLOR())];
    // The cursor colour and the bright image must both differ from black, or the checks for
    // backing and glyphs below could pass without either being drawn.
    ASSERT_NE(cursor, black);
    ASSERT_NE(v_shown_palette()[kBright], black);
    g_label_at.clear();
    g_label_text.clear();
    plt_set_text_sink(record_plot_text);
    // The earlier setting is kept and put back after the plot, because it belongs to the plot
    // layer and not to this test.
    const bool was = plt_set_text_backing(true);
    std::vector<float> values(141);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 100.0F + 50.0F * std::sin(0.2F * i);
    // The box over the frame, moved up into the window of the fixture.
    PLT_CURVE_PLOT(values, 141, 1.0F, 8.0F, 0.05F, 0, 100, 512, 312, 1.0F, 0.0F, 8.0F, 150.0F,
                   "2-theta", "Intensity", 1, 1, -1, 0, 10, "", 0, 0);
    plt_set_text_backing(was);
    plt_set_text_sink(nullptr);
    float sx = 0.0F, sy = 0.0F, ox = 0.0F, oy = 0.0F;
    PLT_GET_SCALE(sx, sy, ox, oy);
    float x1 = 0.0F, y1 = 0.0F, x2 = 0.0F, y2 = 0.0F;
    PLT_GET_RANGE(x1, y1, x2, y2);
    std::int32_t cw = 0, ch = 0, d = 0;
    V_TEXT_EXTENT("M", cw, ch, d);
    int labels = 0;
    for (std::size_t k = 0; k < g_label_at.size(); ++k) {
        const auto [u, v] = g_label_at[k];
        // Labels were recorded in data units and are converted with the scale of the finished
        // plot. The box position then follows from the way each kind is aligned: an x label of 3
        // characters starts (27 + 1) / 2 = 14 pixels left of its point.
        const int x = static_cast<int>(std::lround(sx * u + ox));
        const int y = static_cast<int>(std::lround(sy * v + oy));
        const int n = static_cast<int>(g_label_text[k].size());
        int left = 0, top = 0;
        if (v > y2 && u >= x1 && u <= x2) {  // x label: centred, bottom at y
            left = x - (n * cw + 1) / 2;
            top = y - ch;
        } else if (u > x2 && v >= y1 && v <= y2) {  // y label: from x, centred
            left = x;
            top = y - (ch + 1) / 2;
        } else {
            continue;
        }
        ++labels;
        SCOPED_TRACE(g_label_text[k]);
        // The checks below also read the row above and the column left of the text, so both must
        // lie inside the window before any pixel is fetched.
        ASSERT_TRUE(left >= 1 && top >= 1 && left + n * cw < kW && top + ch < kH);
        // Counts glyph pixels in the cursor colour; without this a label made of backing alone
        // would pass. The name hides the fixture's ink() inside the loop.
        int ink = 0;
        for (int i = 0; i < n * cw; ++i) {
            EXPECT_EQ(shown(left + i, top - 1), black) << i;
            for (int j = 0; j < ch; ++j) {
                const std::uint32_t c = shown(left + i, top + j);
                EXPECT_TRUE(c == black || c == cursor) << i << "," << j << " value " << int{px(left + i, top + j)};
                ink += c == cursor ? 1 : 0;
            }
        }
        EXPECT_EQ(shown(left - 1, top + ch / 2), black);
        EXPECT_GT(ink, 0);
    }
    // Guards against a loop that skipped too many texts as titles and so checked next to nothing.
    EXPECT_GE(labels, 6);
    V_CLEAR(0, 0, kW, kH);
    EXPECT_EQ(snapshot(), image);
}

TEST_F(PlotPlots, FrameCurveAndClipOnTheFramebuffer) {
    // Range 0..10 both ways; a vertical line at x 0.5 running far above the
    // range is clipped to the plot rectangle.
    const std::vector<float> pairs = {0.5F, 5.0F, 0.5F, 1.0e6F};
    xy(pairs, "Y-axis", 0.0F, 0.0F, 10.0F, 10.0F, "");
    std::int32_t x, y, w, h;
    PLT_GET_AREA(x, y, w, h);
    // The column of x = 0.5 is worked out from the plot's own scale, so the test does not depend
    // on the margins chosen for the titles.
    const int line_x = static_cast<int>(std::lround(plot_state().scale_x * 0.5F + plot_state().offset_x));
    EXPECT_EQ(px(line_x, y + 10), ink());
    EXPECT_EQ(px(line_x, y + h / 4), ink());
    // A frame 3 wide centred on row y reaches up to y - 1. The rectangle ends at row y - 3, which
    // keeps it clear of the frame.
    EXPECT_EQ(drawn_in({line_x, 0, 1, y - 2}), 0);  // nothing above the frame
    // The frame of width 3 around the plot rectangle.
    EXPECT_EQ(px(x, y + h / 2), ink());
    EXPECT_EQ(px(x + w - 1, y + h / 2), ink());
    // Three columns off the middle, so that the probe does not sit at x = 5, where a tick may
    // fall.
    EXPECT_EQ(px(x + w / 2 + 3, y), ink());
    EXPECT_EQ(px(x + w / 2 + 3, y + h - 1), ink());
    EXPECT_EQ(px(x + w / 2 + 3, y + h / 2), background_);
}

TEST_F(PlotPlots, PlotsLeaveTheDrawingAttributesAsTheyFoundThem) {
    V_SET_LINE_STYLE(2, 4);
    V_SET_COLOR(9);
    xy(pairs_of({1.0F, 3.0F, 2.0F}), "Y-axis", 0, 0, 0, 0, "*", 0, 2);
    EXPECT_EQ(V_GET_LINE_STYLE(), 2);
    EXPECT_EQ(V_GET_LINE_WIDTH(), 4);
    EXPECT_EQ(V_GET_COLOR(), 9);
    curve({1.0F, 3.0F, 2.0F}, 0.0F);
    EXPECT_EQ(V_GET_LINE_STYLE(), 2);
    EXPECT_EQ(V_GET_LINE_WIDTH(), 4);
}

TEST_F(PlotPlots, KeepDrawsIntoThePreviousPlotWithoutNewAxes) {
    xy(pairs_of({10.0F, 100.0F}));
    // A copy, so that the second plot cannot change the values it is compared with.
    const PlotState before = plot_state();
    const auto shot = snapshot();
    // Far larger values: with keep the scale stays and no axes are drawn.
    xy(pairs_of({1000.0F, 2000.0F}), "other title", 0, 0, 0, 0, "", 1);
    EXPECT_EQ(plot_state().left, before.left);
    EXPECT_EQ(plot_state().bottom, before.bottom);
    EXPECT_FLOAT_EQ(plot_state().scale_y, before.scale_y);
    EXPECT_FLOAT_EQ(plot_state().offset_y, before.offset_y);
    // Only the frame is drawn again: the pixels are the same.
    EXPECT_EQ(snapshot(), shot);
}

TEST_F(PlotPlots, MarkersOnlyForAVisibleFirstCharacter) {
    const std::vector<float> point = {5.0F, 5.0F};
    // Starts again from a full reset for each marker, as SetUp does, so that two snapshots can
    // differ by the marker alone. The fixed range 0 to 10 puts the point in the middle of the
    // plot.
    auto plot_with = [&](TextIn marker) {
        vlib_reset();
        plot_reset();
        EXPECT_EQ(V_ALLOC_PALETTE(), 0);
        EXPECT_EQ(V_OPEN(0, 0, kW, kH, 0, "", {}, 0), 1);
        v_install_glyph_provider(std::make_shared<testing_support::BarGlyphs>());
        V_SET_COLOR(kInk);
        xy(point, "Y-axis", 0.0F, 0.0F, 10.0F, 10.0F, marker);
        return snapshot();
    };
    // The explicit length keeps the star behind the null character. A plain literal would end at
    // the null and be the same as the empty marker tried next.
    const auto none = plot_with(std::string_view("\0*", 2));
    EXPECT_EQ(plot_with(""), none);
    EXPECT_EQ(plot_with(" "), none);  // blank: invisible
    const auto star = plot_with("*x");
    EXPECT_NE(star, none);
    // The marker is centred on the point (glyph ink in column 1 and row 1 of
    // a 9 x 14 cell starting at point - (5, 7)).
    const int cx = static_cast<int>(std::lround(plot_state().scale_x * 5.0F + plot_state().offset_x));
    const int cy = static_cast<int>(std::lround(plot_state().scale_y * 5.0F + plot_state().offset_y));
    // The snapshot is stored row by row, so the index is row * kW + column. The cell starts at (cx
    // - 5, cy - 7), and the pixel tested is one column in and five rows down. The same pixel is
    // background in the plot without a marker, so the ink is not part of the axes.
    EXPECT_EQ(star[static_cast<std::size_t>((cy - 7 + 5) * kW + cx - 5 + 1)], ink());
    EXPECT_EQ(none[static_cast<std::size_t>((cy - 7 + 5) * kW + cx - 5 + 1)], background_);
}

TEST_F(PlotPlots, ExtremeAndEmptyDataDrawWithoutFault) {
    // Close to the largest float, so big - (-big) overflows to infinity. In the third set 1.0e30 +
    // 1 is still 1.0e30, so widening by 1 changes nothing there.
    const float big = 3.0e38F;
    const float nan = std::nanf("");
    const std::vector<std::vector<float>> cases = {
        {},                                   // no points
        {big, -big, -big, big},               // the range overflows
        {1.0e30F, 1.0e30F, 2.0e30F, 1.0e30F},  // too large to widen by 1
        {nan, nan, 1.0F, nan},                // not numbers
        {1.0e-30F, 1.0e-30F, 1.1e-30F, 1.2e-30F},
    };
    for (const auto& pairs : cases) {
        xy(pairs);
        std::vector<float> values;
        for (std::size_t i = 1; i < pairs.size(); i += 2) values.push_back(pairs[i]);
        const auto n = static_cast<std::int32_t>(values.size());
        // First x, last x and step are all 0, so neither the range nor the spacing has any width
        // to divide by.
        PLT_CURVE_PLOT(values, n, 0.0F, 0.0F, 0.0F, 0, 0, kW, kH, 0.0F, 0.0F, 0.0F, 0.0F, "X",
                       "Y", 3, 1, -1, 2, 10, "*", 0, 0);
        // The opposite extreme: the x range overflows and the step is tiny, so a count taken from
        // their quotient would not fit an integer.
        PLT_CURVE_PLOT(values, n, -big, big, 1.0e-30F, 0, 0, kW, kH, 0.0F, 0.0F, 0.0F, 0.0F, "X",
                       "Y", 3, 1, -1, 0, 10, "*", 0, 1);
    }
    PLT_XY_AXES(0.0F, 0.0F, 1.0e8F, 1.0F, 2000000000, -5, "X", "Y", 0);
    // Near 1.0e8 neighbouring floats are 8 apart, so a position advanced by 1 stays where it is,
    // and a loop waiting for it to pass the end would not finish.
    PLT_CURVE_AXES(1.0e8F, 0.0F, 1.0e8F + 64.0F, 1.0F, 1.0F, 1.0e-9F, "X", "Y", 2, 0);
    std::int32_t x, y, w, h;
    PLT_GET_AREA(x, y, w, h);
    // After all this the rectangle must still be at least two pixels each way, the smallest size
    // the scale can be computed from.
    EXPECT_GE(w, 2);
    EXPECT_GE(h, 2);
}

}  // namespace
}  // namespace drav
