// The manual peak editor's pieces: the table rules, the region and peak
// forms (answered through the dialog hook) and the drawing of a peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "patterns/peak_fixture.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peaks_cmd.h"
#include "patterns/peaks_manual.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "ui/brk.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/vlib.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"

namespace drav {
namespace {

class Manual : public test::PeakFixture {
protected:
    // The form's answers: value texts by entry (others kept); the limits
    // the form offered are kept.
    void answer(std::vector<std::pair<std::size_t, std::string>> values, bool cancel = false) {
        param_dialog_hook() = [this, values, cancel](ParamDialogCall& call) {
            title = std::string(text_trim(call.title));
            first_label = std::string(text_trim(call.labels[0].view()));
            minima.assign(call.minima.begin(), call.minima.begin() + call.n);
            maxima.assign(call.maxima.begin(), call.maxima.begin() + call.n);
            if (cancel) return -1;
            for (const auto& [i, v] : values) {
                call.values[i].set(v);
                call.numbers[i] = param_initial_number(call.values[i].view());
            }
            return -2;
        };
    }
    // Curve points from 10 by 0.5.
    void curve(std::size_t n, float value = 100.0F) { make_curve(std::vector<float>(n, value)); }

    // The pixels of screen area 1.
    static std::vector<std::uint8_t> area_pixels() {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(1, x, y, w, h, st);
        std::vector<std::uint8_t> v;
        const Framebuffer& fb = display_device().surface;
        for (std::int32_t r = y; r < y + h; ++r)
            for (std::int32_t c = x; c < x + w; ++c) v.push_back(fb.at(c, r));
        return v;
    }

    std::string title, first_label;
    std::vector<float> minima, maxima;
};

// ---- Table rules -------------------------------------------------------------------

TEST_F(Manual, RegionAndPeakUnderTheCursor) {
    add_region(20.0F, 0.0F, 22.0F, 0.0F);
    add_region(21.0F, 0.0F, 24.0F, 0.0F);
    add_peak({0.0F, 21.5F, 0.0F, 10.0F, 0.1F});
    add_peak({0.0F, 22.5F, 0.0F, 10.0F, 0.1F});
    add_peak({0.0F, 24.0F, 0.0F, 10.0F, 0.1F});  // on the limit: not inside
    struct Case {
        float at;
        std::int32_t region, peak;
    };
    for (const Case& c : std::vector<Case>{{19.9F, 0, 0},
                                           {20.0F, 1, 1},  // limits included
                                           {21.5F, 2, 1},  // the last enclosing region
                                           {22.0F, 2, 1},  // equal distances: the first
                                           {23.9F, 2, 2},
                                           {24.0F, 2, 2},
                                           {24.1F, 0, 0}}) {
        SCOPED_TRACE(c.at);
        const std::int32_t r = peaks_manual_region_at(peak_table(), c.at);
        EXPECT_EQ(r, c.region);
        EXPECT_EQ(peaks_manual_peak_at(peak_table(), r, c.at), c.peak);
    }
}

TEST_F(Manual, LeavingRemovesEmptyRegionsAndMergesOverlaps) {
    curve(41);
    PeakTable& t = peak_table();
    const auto region = [&](float l, float r, std::int16_t first, std::int16_t last,
                            const char* right_flag) {
        add_region(l, 1.0F, r, l + r, "V ", right_flag);
        t.first_point[static_cast<std::size_t>(t.region_count - 1)] = first;
        t.last_point[static_cast<std::size_t>(t.region_count - 1)] = last;
    };
    region(11.0F, 13.0F, 3, 7, "V ");  // no peak: removed
    region(14.0F, 17.0F, 9, 15, "V ");
    region(16.0F, 19.0F, 13, 19, "F ");  // overlaps the one before: merged
    region(22.0F, 24.0F, 25, 29, "V ");
    add_peak({0.0F, 15.0F, 0.0F, 1.0F, 0.1F});
    add_peak({0.0F, 18.0F, 0.0F, 1.0F, 0.1F});
    add_peak({0.0F, 23.0F, 0.0F, 1.0F, 0.1F});
    add_peak({0.0F, 13.0F, 0.0F, 1.0F, 0.1F});  // on a limit: not inside
    peaks_manual_tidy(t);
    ASSERT_EQ(t.region_count, 2);
    EXPECT_FLOAT_EQ(t.left_two_theta[0], 14.0F);
    EXPECT_FLOAT_EQ(t.right_two_theta[0], 19.0F);
    EXPECT_EQ(t.first_point[0], 9);
    EXPECT_EQ(t.last_point[0], 19);
    EXPECT_FLOAT_EQ(t.right_background[0], 35.0F);
    EXPECT_EQ(t.right_flag[0].view(), "F ");
    EXPECT_FLOAT_EQ(t.left_two_theta[1], 22.0F);
}

TEST_F(Manual, IntensityEstimateOfANewPeak) {
    add_region(20.0F, 100.0F, 24.0F, 200.0F);
    add_region(30.0F, 50.0F, 30.0F, 80.0F);  // zero width
    struct Case {
        const char* name;
        std::int32_t region;
        float cursor, counts, profile_fwhm, lineshape_max, expected;
    };
    const std::vector<Case> cases = {
        // b = 0.75 x 100 + 0.25 x 200 = 125; (525 - 125) x 0.2 x 0.5 / (0.1 x 0.25)
        {"inside", 1, 21.0F, 525.0F, 0.1F, 0.25F, 1600.0F},
        // A curve below its background there has no height above it.
        {"below the background", 1, 21.0F, 100.0F, 0.1F, 0.25F, 0.0F},
        {"zero profile width", 1, 21.0F, 525.0F, 0.0F, 0.25F, 0.0F},
        {"zero lineshape maximum", 1, 21.0F, 525.0F, 0.1F, 0.0F, 0.0F},
        // The left background: (150 - 50) x 0.1 / 0.025
        {"zero width region", 2, 30.0F, 150.0F, 0.1F, 0.25F, 400.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float v = peaks_manual_intensity(peak_table(), c.region, c.cursor, c.counts, 0.2F,
                                               0.5F, c.profile_fwhm, c.lineshape_max);
        EXPECT_NEAR(v, c.expected, 1e-2F);
    }
}

TEST_F(Manual, OffsetRowsAndComponents) {
    PeakOffsetTable one{}, three{};
    peaks_manual_offsets(1.54056F, 1.54439F, 1.39222F, 1, 0.0F, one);
    peaks_manual_offsets(1.54056F, 1.54439F, 1.39222F, 3, 0.01F, three);
    for (const auto& row : one) EXPECT_EQ(row, (std::array<float, 3>{0.0F, 0.0F, 0.0F}));
    // At 40 degrees the alpha-2 line lies 0.1037 degrees higher, K-beta lower.
    EXPECT_NEAR(three[3][1], 0.1037F - 0.01F, 2e-4F);
    EXPECT_LT(three[3][2], -3.0F);
    EXPECT_GT(three[16][1], three[3][1]);
    struct Row {
        float tt;
        std::int32_t row;
    };
    for (const Row& r : std::vector<Row>{{0.0F, 1}, {14.9F, 1}, {15.0F, 2}, {40.0F, 4},
                                         {175.0F, 17}, {-30.0F, 1}, {1.0e30F, 17}})
        EXPECT_EQ(peaks_manual_offset_row(r.tt), r.row) << r.tt;
}

// ---- The region form -------------------------------------------------------------------

TEST_F(Manual, NewRegionAroundTheCursorClippedToTheCurve) {
    curve(41);  // 10 .. 30
    raw_trace().intensities[0] = 7.0F;
    add_region(20.0F, 0.0F, 22.0F, 0.0F);
    answer({});
    std::int32_t r = 0;
    ASSERT_EQ(PEAKS_REGION_FORM(1, r, 0.5F, 10.5F), 0);
    EXPECT_EQ(title, "PEAKS /MANUAL region options");
    EXPECT_EQ(r, 1);  // ordered before the region at 20
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.region_count, 2);
    EXPECT_FLOAT_EQ(t.left_two_theta[0], 10.0F);
    EXPECT_FLOAT_EQ(t.right_two_theta[0], 12.0F);
    EXPECT_EQ(t.first_point[0], 1);
    EXPECT_EQ(t.last_point[0], 5);
    EXPECT_FLOAT_EQ(t.left_background[0], 7.0F);
    EXPECT_EQ(t.left_flag[0].view(), "V ");
    EXPECT_FLOAT_EQ(t.left_two_theta[1], 20.0F);
}

// A new region lies between the regions either side of the cursor, and its
// backgrounds are the curve's where it begins and ends (a ramp: point q
// reads q - 1), not where six FWHM around the cursor would have put it.
TEST_F(Manual, NewRegionBetweenItsNeighboursReadsItsBackgroundsAtItsEnds) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 2>> regions;  // there before
        float cursor;
        float begin, end;                           // of the new region
        float left_background, right_background;
    };
    const std::vector<Case> cases = {
        {"alone", {}, 20.0F, 18.5F, 21.5F, 17.0F, 23.0F},
        {"just right of a region", {{12.0F, 14.0F}}, 14.5F, 14.0F, 16.0F, 8.0F, 12.0F},
        {"just left of a region", {{16.0F, 20.0F}}, 15.5F, 14.0F, 16.0F, 8.0F, 12.0F},
        {"between two regions", {{12.0F, 14.0F}, {16.0F, 20.0F}}, 15.0F, 14.0F, 16.0F, 8.0F, 12.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> ramp(41);
        for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k);
        make_curve(ramp);
        peak_table_reset();
        for (const auto& r : c.regions) add_region(r[0], 0.0F, r[1], 0.0F);
        answer({});
        std::int32_t r = 0;
        ASSERT_EQ(PEAKS_REGION_FORM(1, r, 0.5F, c.cursor), 0);
        const PeakTable& t = peak_table();
        ASSERT_GE(r, 1);
        const auto i = static_cast<std::size_t>(r - 1);
        EXPECT_FLOAT_EQ(t.left_two_theta[i], c.begin);
        EXPECT_FLOAT_EQ(t.right_two_theta[i], c.end);
        EXPECT_FLOAT_EQ(t.left_background[i], c.left_background);
        EXPECT_FLOAT_EQ(t.right_background[i], c.right_background);
        EXPECT_EQ(t.region_count, static_cast<std::int32_t>(c.regions.size()) + 1);
    }
}

TEST_F(Manual, RegionFormAllowedRanges) {
    curve(41);  // 10 .. 30
    add_region(12.0F, 0.0F, 14.0F, 0.0F);
    add_region(16.0F, 0.0F, 20.0F, 0.0F);
    add_region(24.0F, 0.0F, 26.0F, 0.0F);
    add_peak({0.0F, 17.0F, 0.0F, 1.0F, 0.1F});
    add_peak({0.0F, 18.5F, 0.0F, 1.0F, 0.1F});
    struct Case {
        const char* name;
        std::int32_t region;
        float fwhm;
        std::array<float, 4> limits;  // begin min, max, end min, max
    };
    const std::vector<Case> cases = {
        // Begin from the previous right limit to below the first peak; end
        // from beyond the last peak to the next left limit.
        {"middle", 2, 0.5F, {14.0F, 16.5F, 19.0F, 24.0F}},
        // Not below the current begin, not above the current end.
        {"wide peaks", 2, 3.0F, {14.0F, 16.0F, 20.0F, 24.0F}},
        {"first", 1, 0.5F, {10.0F, 15.5F, 10.5F, 16.0F}},
        {"last", 3, 0.5F, {20.0F, 29.5F, 20.5F, 30.0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer({}, true);
        std::int32_t r = c.region;
        EXPECT_EQ(PEAKS_REGION_FORM(1, r, c.fwhm, 0.0F), kParamCancelled);
        ASSERT_EQ(minima.size(), 6U);
        EXPECT_FLOAT_EQ(minima[0], c.limits[0]);
        EXPECT_FLOAT_EQ(maxima[0], c.limits[1]);
        EXPECT_FLOAT_EQ(minima[1], c.limits[2]);
        EXPECT_FLOAT_EQ(maxima[1], c.limits[3]);
    }
}

TEST_F(Manual, RegionFormStoresValuesAndOnlyKnownFlags) {
    curve(41);
    add_region(12.0F, 1.0F, 14.0F, 2.0F, "V ", "V ");
    answer({{0, "11"}, {1, "15"}, {2, "30"}, {3, "40"}, {4, "f"}, {5, "x"}});
    std::int32_t r = 1;
    ASSERT_EQ(PEAKS_REGION_FORM(1, r, 0.1F, 0.0F), 0);
    const PeakTable& t = peak_table();
    EXPECT_FLOAT_EQ(t.left_two_theta[0], 11.0F);
    EXPECT_FLOAT_EQ(t.right_two_theta[0], 15.0F);
    EXPECT_EQ(t.first_point[0], 3);
    EXPECT_EQ(t.last_point[0], 11);
    EXPECT_FLOAT_EQ(t.right_background[0], 40.0F);
    EXPECT_EQ(t.left_flag[0].view(), "F ");
    EXPECT_EQ(t.right_flag[0].view(), "V ");
}

TEST_F(Manual, RegionEndsAreOrderedAndARegionWithoutWidthIsRefused) {
    struct Case {
        const char* begin;
        const char* end;
        StatusCode status;
        float left, right;
    };
    const Case cases[] = {
        {"11", "15", 0, 11.0F, 15.0F},
        {"15", "11", 0, 11.0F, 15.0F},                        // typed the other way round
        {"13", "13", kParamCancelled, 12.0F, 14.0F},          // refused: the region as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + " " + c.end);
        peak_table_reset();
        curve(41);
        add_region(12.0F, 1.0F, 14.0F, 2.0F, "V ", "V ");
        answer({{0, c.begin}, {1, c.end}, {2, "30"}, {3, "40"}});
        if (c.status != 0)
            dialogs.expect_message_box(MessageBoxType::warning, kDlgOk, "begin and end must differ");
        std::int32_t r = 1;
        ASSERT_EQ(PEAKS_REGION_FORM(1, r, 0.1F, 0.0F), c.status);
        const PeakTable& t = peak_table();
        EXPECT_FLOAT_EQ(t.left_two_theta[0], c.left);
        EXPECT_FLOAT_EQ(t.right_two_theta[0], c.right);
        if (c.status == 0) {
            EXPECT_LT(t.first_point[0], t.last_point[0]);
        }
    }
}

TEST_F(Manual, FiftyRegionsRefuseANewOne) {
    curve(41);
    for (int k = 0; k < kRegionMax; ++k) add_region(10.0F, 0.0F, 10.0F, 0.0F);
    std::int32_t r = 0;
    EXPECT_EQ(PEAKS_REGION_FORM(1, r, 0.5F, 20.0F), -1);
    EXPECT_EQ(peak_table().region_count, kRegionMax);
    EXPECT_EQ(r, 0);
}

// ---- The peak form ---------------------------------------------------------------------

TEST_F(Manual, PeakFormFlagsAndConversions) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::string>> values;
        float two_theta, d;
        std::string tt_flag, fwhm_flag, d_flag;
    };
    const std::vector<Case> cases = {
        {"flags", {{9, "f"}, {11, "g"}, {13, "b"}}, 26.64F, 3.343F, "F ", "G ", "B "},
        {"unknown flags kept", {{9, "X"}, {11, "Q"}, {13, "X"}}, 26.64F, 3.343F, "V ", "V ", "A "},
        // d from two-theta: 1.54184 / (2 sin 15 deg)
        {"d from two-theta", {{2, "0"}}, 26.64F, 2.9785F, "V ", "V ", "A "},
        // two-theta from d: 2 asin(1.54184 / 4)
        {"two-theta from d", {{0, "0"}, {2, "2"}}, 45.345F, 2.0F, "V ", "V ", "A "},
        // No angle for such a d: the typed values stay.
        {"impossible d", {{0, "0"}, {2, "0.5"}}, 0.0F, 0.5F, "V ", "V ", "A "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F});
        auto values = c.values;
        if (std::string(c.name) == "d from two-theta") values.push_back({0, "30"});
        answer(values);
        ASSERT_EQ(PEAKS_PEAK_FORM(1, -360.0F, 360.0F, 1, 1.54184F, 0.0F), 0);
        EXPECT_EQ(title, "PEAKS /MANUAL peak options");
        const PeakTable& t = peak_table();
        if (std::string(c.name) == "d from two-theta") EXPECT_FLOAT_EQ(t.two_theta[0], 30.0F);
        else EXPECT_NEAR(t.two_theta[0], c.two_theta, 1e-3F);
        EXPECT_NEAR(t.d_spacing[0], c.d, 1e-3F);
        EXPECT_TRUE(std::isfinite(t.two_theta[0]) && std::isfinite(t.d_spacing[0]));
        EXPECT_EQ(t.two_theta_flag[0].view(), c.tt_flag);
        EXPECT_EQ(t.fwhm_flag[0].view(), c.fwhm_flag);
        EXPECT_EQ(t.d_flag[0].view(), c.d_flag);
    }
}

// On a curve in pixels the peak form asks a pixel and keeps no d-spacing:
// none worked out from the pixel, no pixel worked out from a typed d.
TEST_F(Manual, PeakFormOnACurveInPixelsKeepsNoDSpacing) {
    struct Case {
        std::int32_t kind;
        std::vector<std::pair<std::size_t, std::string>> values;
        float x, d;
        const char* label;
    };
    const std::vector<Case> cases = {
        {kRawKindColumns, {{0, "400"}, {2, "0"}}, 400.0F, 0.0F, "Pixel"},
        {kRawKindStrip, {{0, "0"}, {2, "2"}}, 0.0F, 0.0F, "Pixel"},
        {kRawKindRows, {{0, "30"}, {2, "0"}}, 30.0F, 0.0F, "Pixel"},
        {kRawKindTwoTheta, {{0, "30"}, {2, "0"}}, 30.0F, 2.9785F, "Two-theta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        curve(41);
        raw_trace().axis_kind = c.kind;
        peak_table_reset();
        add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F});
        answer(c.values);
        ASSERT_EQ(PEAKS_PEAK_FORM(1, 0.0F, 800.0F, 1, 1.54184F, 0.0F), 0);
        EXPECT_EQ(first_label, c.label);
        const PeakTable& t = peak_table();
        EXPECT_NEAR(t.two_theta[0], c.x, 1e-3F);
        EXPECT_NEAR(t.d_spacing[0], c.d, 1e-3F);
    }
}

TEST_F(Manual, APeakOfNegativeAreaIsRefused) {
    add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F});
    answer({{0, "30"}, {4, "-5.68"}});
    dialogs.expect_message_box(MessageBoxType::warning, kDlgOk, "area cannot be negative");
    EXPECT_EQ(PEAKS_PEAK_FORM(1, 10.0F, 40.0F, 1, 1.54184F, 0.0F), kParamCancelled);
    EXPECT_FLOAT_EQ(peak_table().two_theta[0], 26.64F);
    EXPECT_FLOAT_EQ(peak_table().intensity[0], 850.0F);
    // An area of 0 is taken.
    answer({{4, "0"}});
    EXPECT_EQ(PEAKS_PEAK_FORM(1, 10.0F, 40.0F, 1, 1.54184F, 0.0F), 0);
    EXPECT_FLOAT_EQ(peak_table().intensity[0], 0.0F);
}

TEST_F(Manual, CancelledPeakFormLeavesThePeak) {
    add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F});
    answer({{0, "30"}}, true);
    EXPECT_EQ(PEAKS_PEAK_FORM(1, 10.0F, 40.0F, 1, 1.54184F, 0.0F), kParamCancelled);
    ASSERT_EQ(minima.size(), 14U);
    EXPECT_FLOAT_EQ(minima[0], 10.0F);
    EXPECT_FLOAT_EQ(maxima[0], 40.0F);
    EXPECT_FLOAT_EQ(peak_table().two_theta[0], 26.64F);
}

// ---- Drawing -----------------------------------------------------------------------------

TEST_F(Manual, DrawingAPeakWritesGraphPlaneTwoOnly) {
    curve(41, 50.0F);
    ASSERT_EQ(TRACE_DRAW_AXES(1, 1, 10.0F, 30.0F, 0.0F, 400.0F), 0);
    raw_trace().plot_window = 1;
    add_region(16.0F, 50.0F, 24.0F, 60.0F);
    add_peak({0.0F, 20.0F, 0.0F, 100.0F, 0.5F});
    add_peak({0.0F, 21.0F, 0.0F, 100.0F, 0.0F});  // FWHM 0: only the background line
    add_region(25.0F, 50.0F, 25.0F, 60.0F);         // zero width: nothing drawn
    std::vector<float> shape(256, 0.0F);
    for (int k = 100; k < 156; ++k)
        shape[static_cast<std::size_t>(k)] = 1.0F - std::fabs(static_cast<float>(k - 127)) / 28.0F;
    const std::array<float, 3> offsets{0.0F, 0.1F, 0.0F}, weights{0.67F, 0.33F, 0.0F};
    struct Case {
        std::int32_t region, peak;
        bool drawn;
    };
    for (const Case& c : std::vector<Case>{{1, 1, true}, {1, 2, true}, {2, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.region) + " " + std::to_string(c.peak));
        const std::vector<std::uint8_t> before = area_pixels();
        ASSERT_EQ(PEAKS_DRAW_PEAKS(1, c.region, c.peak, 2, offsets, weights, shape, 100, 156,
                                   0.02F, 0.5F), 0);
        const std::vector<std::uint8_t> after = area_pixels();
        std::size_t changed = 0;
        for (std::size_t q = 0; q < after.size(); ++q) {
            if (after[q] == before[q]) continue;
            ++changed;
            EXPECT_EQ(after[q] & ~V_GRAPH_COLOR_2(), before[q] & ~V_GRAPH_COLOR_2()) << q;
        }
        EXPECT_EQ(changed > 0, c.drawn);
    }
}

TEST_F(Manual, ErasingADrawnPeakRestoresGraphPlaneTwo) {
    curve(41, 50.0F);
    ASSERT_EQ(TRACE_DRAW_AXES(1, 1, 10.0F, 30.0F, 0.0F, 400.0F), 0);
    raw_trace().plot_window = 1;
    add_region(16.0F, 50.0F, 24.0F, 60.0F);
    add_peak({0.0F, 20.0F, 0.0F, 100.0F, 0.5F});
    add_peak({0.0F, 20.5F, 0.0F, 60.0F, 0.5F});
    std::vector<float> shape(256, 0.0F);
    for (int k = 100; k < 156; ++k)
        shape[static_cast<std::size_t>(k)] = 1.0F - std::fabs(static_cast<float>(k - 127)) / 28.0F;
    const std::array<float, 3> offsets{0.0F, 0.0F, 0.0F}, weights{1.0F, 0.0F, 0.0F};
    const std::vector<std::uint8_t> before = area_pixels();
    const auto draw = [&](std::int32_t flag, std::int32_t peak) {
        ASSERT_EQ(PEAKS_DRAW_PEAKS(flag, 1, peak, 1, offsets, weights, shape, 100, 156, 0.02F, 0.5F),
                  0);
    };
    draw(1, 1);
    ASSERT_NE(area_pixels(), before);
    draw(0, 1);
    EXPECT_EQ(area_pixels(), before);
    // Erasing one of two drawn peaks and drawing the other again leaves
    // exactly the other.
    draw(1, 2);
    const std::vector<std::uint8_t> second = area_pixels();
    draw(1, 1);
    draw(0, 1);
    draw(1, 2);
    EXPECT_EQ(area_pixels(), second);
}

// ---- The editor ------------------------------------------------------------------------------

class ManualEditor : public Manual {
protected:
    void SetUp() override {
        Manual::SetUp();
        BRK_SET(0);
        peak_lineshape_reset();
        peaks_cmd_reset();
        // A Gaussian lineshape of FWHM 0.5 at 20 degrees, its values
        // summing to 1.
        std::vector<double> g(256);
        for (std::size_t k = 0; k < g.size(); ++k) {
            const double x = (static_cast<double>(k) - 127.0) * kProfileStep / kSigma;
            g[k] = std::exp(-0.5 * x * x);
        }
        const double sum = std::accumulate(g.begin(), g.end(), 0.0);
        std::vector<float> v(g.size());
        for (std::size_t k = 0; k < g.size(); ++k) v[k] = static_cast<float>(g[k] / sum);
        const std::array<float, 4> lambdas{1.54184F, 1.54056F, 1.54439F, 0.0F};
        const std::string profile = dir / "lines.pro";
        ASSERT_EQ(PROFILE_INSERT(profile, 0, v, 20.0F - 127 * kProfileStep,
                                 20.0F + 128 * kProfileStep, kProfileStep, lambdas, 1.0F, "test", 20.0F,
                                 0.5F, 0.0F),
                  0);
        PeaksAutoParams& p = peaks_auto_params();
        p.values[5].set(profile);  // calibration file
        p.numbers[4] = 0.5F;       // initial FWHM
        p.numbers[8] = 1.0F;       // one wavelength
        // A flat curve with one point of 150 counts at 20 degrees.
        std::vector<float> values(41, 100.0F);
        values[20] = 150.0F;
        plot(values, 10.0F, 30.0F, 0.0F, 400.0F);
        param_dialog_hook() = [this](ParamDialogCall& call) {
            titles.emplace_back(text_trim(call.title));
            offered.clear();
            for (std::int32_t k = 0; k < call.n; ++k)
                offered.emplace_back(text_trim(call.values[static_cast<std::size_t>(k)].view()));
            minima.assign(call.minima.begin(), call.minima.begin() + call.n);
            maxima.assign(call.maxima.begin(), call.maxima.begin() + call.n);
            if (forms.empty()) {
                ADD_FAILURE() << "unexpected form " << titles.back();
                return -1;
            }
            const Form f = forms.front();
            forms.erase(forms.begin());
            if (f.cancel) return -1;
            for (const auto& [i, value] : f.values) {
                call.values[i].set(value);
                call.numbers[i] = param_initial_number(call.values[i].view());
            }
            return -2;
        };
    }
    void TearDown() override {
        EXPECT_TRUE(forms.empty()) << forms.size() << " forms not shown";
        BRK_SET(0);
        peak_lineshape_reset();
        peaks_cmd_reset();
        Manual::TearDown();
    }

    struct Form {
        std::vector<std::pair<std::size_t, std::string>> values;
        bool cancel = false;
    };

    // Scripted input, 200 ms apart (the editor waits 0.1 s after a move and
    // drops what came meanwhile).
    void move(float two_theta) {
        px = ax + x0 + static_cast<std::int32_t>(std::lround((two_theta - 10.0F) * w / 20.0F));
        host.mouse_move(px, ay + y0 + h / 2, 0, at);
        at += 200;
    }
    void type(const char* text) {
        host.type(text, at);
        at += 200;
    }
    // At the pointer: a click elsewhere would move it first.
    void click(std::int32_t button) {
        host.click(button, px, ay + y0 + h / 2, at);
        at += 200;
    }
    // ENTER, then Exit on the menu.
    void quit() {
        host.key(kVkReturn, 13, at);
        at += 200;
        dialogs.expect_button_menu(1);
    }
    // Graph plane 2 over the plot.
    bool plane2_empty() const {
        const Framebuffer& fb = display_device().surface;
        for (std::int32_t r = ay + y0; r < ay + y0 + h; ++r)
            for (std::int32_t c = ax + x0; c < ax + x0 + w; ++c)
                if ((fb.at(c, r) & V_GRAPH_MASK_2()) != 0) return false;
        return true;
    }

    static constexpr float kProfileStep = 0.02F;
    static constexpr double kSigma = 0.5 / 2.3548200450309493;
    std::int32_t px = 0;  // the pointer's x
    std::int64_t at = 100;
    std::vector<Form> forms;
    std::vector<std::string> titles;
    std::vector<std::string> offered;  // the values the last form opened with
};

TEST_F(ManualEditor, AddingAPeak) {
    // A peak 50 counts above a background of 100 with the lineshape's
    // width: its area is 50 sigma sqrt(2 pi).
    const float area = static_cast<float>(50.0 * kSigma * std::sqrt(2.0 * std::numbers::pi));
    struct Case {
        const char* name;
        bool region;      // a region 18 .. 22 is there
        bool full;        // the table holds 100 peaks
        std::vector<Form> forms;
        StatusCode status;  // of the editor
        std::int32_t regions, peaks;
        std::vector<std::string> titles;
        const char* refusal = nullptr;  // the message box of a refused form
    };
    const std::string rf = "PEAKS /MANUAL region options", pf = "PEAKS /MANUAL peak options";
    const std::vector<Case> cases = {
        {"outside every region", false, false, {{}, {}}, 0, 1, 1, {rf, pf}},
        {"inside a region", true, false, {{}}, 0, 1, 1, {pf}},
        // The new region stays until the end, when it holds no peak.
        // A cancelled form ends its own action, not the editor: left by its
        // exit, the editor says nothing of an interruption.
        {"peak form cancelled", false, false, {{}, {{}, true}}, 0, 0, 0, {rf, pf}},
        {"region form cancelled", false, false, {{{}, true}}, 0, 0, 0, {rf}},
        {"table full", false, true, {}, 0, 0, kPeakMax, {}},
        // A negative area (the estimate below the background, or typed) is
        // refused: no peak, and the empty new region goes at the end.
        {"negative area", false, false, {{}, {{{4, "-5.68"}}}}, 0, 0, 0, {rf, pf},
         "area cannot be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        titles.clear();
        if (c.region) add_region(18.0F, 100.0F, 22.0F, 100.0F);
        if (c.full)
            for (int k = 0; k < kPeakMax; ++k) add_peak({0.0F, 29.0F, 0.0F, 1.0F, 0.5F});
        forms = c.forms;
        if (c.refusal != nullptr)
            dialogs.expect_message_box(MessageBoxType::warning, kDlgOk, c.refusal);
        move(20.0F);
        type("a");
        quit();
        EXPECT_EQ(PEAKS_MANUAL(1), c.status);
        EXPECT_EQ(titles, c.titles);
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.region_count, c.regions);
        ASSERT_EQ(t.peak_count, c.peaks);
        EXPECT_FALSE(host.pointer_confined());
        if (c.full || c.peaks == 0) continue;
        // Six initial FWHM around the cursor for a new region.
        EXPECT_FLOAT_EQ(t.left_two_theta[0], c.region ? 18.0F : 18.5F);
        EXPECT_FLOAT_EQ(t.right_two_theta[0], c.region ? 22.0F : 21.5F);
        EXPECT_FLOAT_EQ(t.two_theta[0], 20.0F);
        EXPECT_FLOAT_EQ(t.fwhm[0], 0.5F);
        EXPECT_NEAR(t.intensity[0], area, 0.01F * area);
        EXPECT_NEAR(t.d_spacing[0], 1.54184F / (2.0F * std::sin(10.0F * std::numbers::pi_v<float> / 180.0F)),
                    1e-4F);
        EXPECT_EQ(t.fwhm_flag[0].view(), "V ");
        // The form's two-theta limits: the curve less one step at each end.
        EXPECT_FLOAT_EQ(minima[0], 10.5F);
        EXPECT_FLOAT_EQ(maxima[0], 29.5F);
        EXPECT_FALSE(plane2_empty());
    }
}

TEST_F(ManualEditor, DeletingTheOnlyPeakRemovesItsRegionAndItsDrawing) {
    add_region(18.0F, 100.0F, 22.0F, 100.0F);
    add_peak({0.0F, 20.0F, 0.0F, 30.0F, 0.5F});
    add_peak({0.0F, 25.0F, 0.0F, 30.0F, 0.5F});  // in no region: kept
    move(20.5F);
    type("d");
    quit();
    EXPECT_EQ(PEAKS_MANUAL(1), 0);
    const PeakTable& t = peak_table();
    EXPECT_EQ(t.region_count, 0);
    ASSERT_EQ(t.peak_count, 1);
    EXPECT_FLOAT_EQ(t.two_theta[0], 25.0F);
    EXPECT_TRUE(plane2_empty());
}

TEST_F(ManualEditor, ModifyingThePeakAndTheRegionThroughTheirForms) {
    add_region(18.0F, 100.0F, 22.0F, 100.0F);
    add_peak({0.0F, 20.0F, 0.0F, 30.0F, 0.5F});
    forms = {{{{4, "500"}, {0, "20.5"}}}, {{{2, "30"}, {4, "F"}}}};
    move(19.5F);
    type("m");
    type("R");
    quit();
    EXPECT_EQ(PEAKS_MANUAL(1), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"PEAKS /MANUAL peak options",
                                                "PEAKS /MANUAL region options"}));
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.peak_count, 1);
    EXPECT_FLOAT_EQ(t.intensity[0], 500.0F);
    EXPECT_FLOAT_EQ(t.two_theta[0], 20.5F);
    ASSERT_EQ(t.region_count, 1);
    EXPECT_FLOAT_EQ(t.left_background[0], 30.0F);
    EXPECT_EQ(t.left_flag[0].view(), "F ");
    // The region form's begin range: from the curve's start to below the peak.
    EXPECT_FLOAT_EQ(minima[0], 10.0F);
    EXPECT_FLOAT_EQ(maxima[0], 20.0F);
    EXPECT_FALSE(plane2_empty());
}

// The peak form opens with the peak's own height above its background,
// from its area and width through the lineshape (a fit leaves no height in
// the table); a height typed over the area left as it was sets the area.
TEST_F(ManualEditor, ThePeakFormShowsThePeaksOwnHeight) {
    // The lineshape's Gaussian: height = area / (sigma sqrt(2 pi)) at its
    // own width, twice that at half the width.
    const double per_area = 1.0 / (kSigma * std::sqrt(2.0 * std::numbers::pi));
    struct Case {
        const char* name;
        float area, fwhm;                // the peak modified (none: a new one)
        const char* keys;                // "m" modify, "a" add
        Form form;                       // the answers
        double height;                   // the form's "Peak height"
        double area_after, height_kept;  // the table's area and height slot
    };
    const std::vector<Case> cases = {
        {"a fitted peak", 397.0F, 0.5F, "m", {}, 397.0 * per_area, 397.0, 397.0 * per_area},
        {"half as wide", 397.0F, 0.25F, "m", {}, 2 * 397.0 * per_area, 397.0, 2 * 397.0 * per_area},
        {"height typed", 397.0F, 0.5F, "m", {{{3, "100"}}}, 397.0 * per_area, 100.0 / per_area, 100.0},
        {"height typed with a new width", 397.0F, 0.5F, "m", {{{3, "100"}, {5, "0.25"}}},
         397.0 * per_area, 50.0 / per_area, 100.0},
        {"area typed as well", 397.0F, 0.5F, "m", {{{3, "100"}, {4, "200"}}}, 397.0 * per_area, 200.0,
         200.0 * per_area},
        // Added at 150 counts over a background of 100: 50 high.
        {"a new peak", 0.0F, 0.0F, "a", {}, 50.0, 50.0 / per_area, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        add_region(18.0F, 100.0F, 22.0F, 100.0F);
        if (c.area > 0.0F) add_peak({0.0F, 20.0F, 0.0F, c.area, c.fwhm});
        forms = {c.form};
        move(20.0F);
        type(c.keys);
        quit();
        EXPECT_EQ(PEAKS_MANUAL(1), 0);
        ASSERT_EQ(offered.size(), 14U);
        EXPECT_NEAR(std::stod(offered[3]), c.height, 0.01 * c.height) << offered[3];
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, 1);
        EXPECT_NEAR(t.intensity[0], c.area_after, 0.01 * c.area_after);
        EXPECT_NEAR(t.rel_intensity[0], c.height_kept, 0.01 * c.height_kept);
    }
}

// Every number of a peak follows the values it was given, on every road
// of the editor: a two-theta typed gives its d (Bragg's law at Kavg
// 1.54184: 20.0 -> 4.43955, 20.5 -> 4.33239), a d typed gives its
// two-theta, both typed must be one position; the area of a new peak,
// never given, keeps the height the form showed (at the cursor), at the
// width it was given: a two-theta typed where the curve lies on its
// background does not take it to nothing.
TEST_F(ManualEditor, EveryNumberOfAPeakFollowsTheValuesItWasGiven) {
    // The curve's point at 20 stands 50 counts above the background of 100.
    const double per_area = 1.0 / (kSigma * std::sqrt(2.0 * std::numbers::pi));
    struct Case {
        const char* name;
        bool existing;        // a peak at 20.0 (d 4.43955, area 30) to modify
        float cursor;
        const char* keys;
        Form form;
        std::int32_t peaks;   // in the table afterwards
        float two_theta, d;
        double area;          // < 0: not checked
        const char* refusal = nullptr;
        bool region = false;  // added inside a region 18 .. 22 already there
    };
    const std::vector<Case> cases = {
        {"added, two-theta typed", false, 20.0F, "a", {{{0, "19.5"}}}, 1, 19.5F, 4.55224F, 50.0 / per_area},
        {"added in a region, two-theta typed", false, 20.0F, "a", {{{0, "21.0"}}}, 1, 21.0F, 4.23035F,
         50.0 / per_area, nullptr, true},
        {"added, d typed", false, 20.0F, "a", {{{2, "4.33"}}}, 1, 20.5114F, 4.33F, -1.0},
        {"added, width typed", false, 20.0F, "a", {{{5, "0.25"}}}, 1, 20.0F, 4.43955F, 0.5 * 50.0 / per_area},
        {"added, area typed", false, 20.0F, "a", {{{0, "19.5"}, {4, "12.5"}}}, 1, 19.5F, 4.55224F, 12.5},
        {"modified, two-theta typed", true, 20.0F, "m", {{{0, "20.5"}}}, 1, 20.5F, 4.33239F, 30.0},
        // Left as shown, every number stays the peak's own, not the one
        // rounded for showing (an area of 30.123456 is shown as 30.12).
        {"modified, nothing typed", true, 20.0F, "m", {}, 1, 20.0F, 4.43955F, 30.123456},
        {"modified, d typed", true, 20.0F, "m", {{{2, "4.33"}}}, 1, 20.5114F, 4.33F, 30.0},
        {"modified, both typed as one position", true, 20.0F, "m", {{{0, "20.5"}, {2, "4.33239"}}}, 1, 20.5F,
         4.33239F, 30.0},
        {"modified, both typed apart", true, 20.0F, "m", {{{0, "20.5"}, {2, "4.0"}}}, 1, 20.0F, 4.43955F, 30.0,
         "are not one position"},
        {"modified, a d without a two-theta", true, 20.0F, "m", {{{2, "0.5"}}}, 1, 20.0F, 4.43955F, 30.0,
         "No two-theta gives d"},
        {"modified, a d beyond the region", true, 20.0F, "m", {{{2, "4.0"}}}, 1, 20.0F, 4.43955F, 30.0,
         "outside 18.500 to 21.500"},
        // A new peak may stand anywhere on the curve, its region or not.
        {"added, two-theta typed beyond its region", false, 20.0F, "a", {{{0, "26.0"}}}, 1, 26.0F, 3.42707F,
         50.0 / per_area},
        {"added, a d beyond its region", false, 20.0F, "a", {{{2, "4.0"}}}, 1, 22.2243F, 4.0F, -1.0},
        {"added, a d beyond the curve", false, 20.0F, "a", {{{2, "2.0"}}}, 0, 0.0F, 0.0F, -1.0,
         "outside 10.500 to 29.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        if (c.existing || c.region) add_region(18.0F, 100.0F, 22.0F, 100.0F);
        if (c.existing) add_peak({4.43955F, 20.0F, 0.0F, c.area > 30.0 ? 30.123456F : 30.0F, 0.5F});
        forms = {c.form};
        if (!c.existing && !c.region) forms.insert(forms.begin(), Form{});  // the new region's form
        if (c.refusal != nullptr)
            dialogs.expect_message_box(MessageBoxType::warning, kDlgOk, c.refusal);
        move(c.cursor);
        type(c.keys);
        quit();
        EXPECT_EQ(PEAKS_MANUAL(1), 0);
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, c.peaks);
        if (c.peaks == 0) continue;
        EXPECT_NEAR(t.two_theta[0], c.two_theta, 1e-3F);
        EXPECT_NEAR(t.d_spacing[0], c.d, 1e-4F);
        // d and two-theta are one position.
        EXPECT_NEAR(t.d_spacing[0], 1.54184 / (2.0 * std::sin(t.two_theta[0] / 2.0 * std::numbers::pi / 180.0)), 1e-4);
        if (c.area >= 0.0) {
            EXPECT_NEAR(t.intensity[0], c.area, 0.01 * c.area + 1e-3);
        }
        if (c.area > 30.0) {
            EXPECT_EQ(t.intensity[0], 30.123456F);
        }
        // The height the table keeps is that of the area at the width.
        if (c.refusal == nullptr) {
            EXPECT_NEAR(t.rel_intensity[0], t.intensity[0] * per_area * 0.5 / t.fwhm[0],
                        0.02 * t.rel_intensity[0] + 1e-3);
        }
    }
}

// Typed, the editor leaves the side panel listing the peaks as edited, as
// a typed fit does: a peak added is listed with the others.
TEST_F(ManualEditor, TypedItListsThePeaksAsEditedInTheSidePanel) {
    add_region(24.0F, 100.0F, 26.0F, 100.0F);
    add_peak({0.0F, 25.0F, 0.0F, 30.0F, 0.5F});
    forms = {{}, {}};
    move(20.0F);
    type("a");
    quit();
    command("PEAKS /MANUAL");
    std::int32_t mode = 1;
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    ASSERT_EQ(peak_table().peak_count, 2);
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    const std::int32_t line = th + td;
    EXPECT_EQ(area_text(kWinFrameInfo, 0, 1), " 2-theta  Intensity  FWHM");
    EXPECT_EQ(area_text(kWinFrameInfo, 0, line + 1).substr(0, 8), "  20.000");
    EXPECT_EQ(area_text(kWinFrameInfo, 0, 2 * line + 1).substr(0, 8), "  25.000");
}

TEST_F(ManualEditor, LeftButtonMenu) {
    forms = {{}, {}};
    move(20.0F);
    click(kButtonLeft);
    dialogs.expect_button_menu(2);  // Add
    click(kButtonLeft);
    dialogs.expect_button_menu(1);  // Exit
    EXPECT_EQ(PEAKS_MANUAL(1), 0);
    ASSERT_FALSE(dialogs.button_menus.empty());
    EXPECT_EQ(dialogs.button_menus.front().title, "PEAKS");
    EXPECT_EQ(dialogs.button_menus.front().buttons.size(), 5U);
    EXPECT_EQ(peak_table().peak_count, 1);
    EXPECT_EQ(peak_table().region_count, 1);
}

TEST_F(ManualEditor, AnotherButtonOrABreakEnds) {
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "right button" : "break");
        peak_table_reset();
        add_region(18.0F, 100.0F, 22.0F, 100.0F);  // no peak: removed at the end
        move(20.0F);
        if (k == 0) {
            click(kButtonRight);
        } else {
            // No input follows: the editor still sees it.
            host.schedule(at, [] { BRK_SET(1); });
        }
        EXPECT_EQ(PEAKS_MANUAL(1), 0);
        EXPECT_EQ(peak_table().region_count, 0);
        EXPECT_FALSE(host.pointer_confined());
        ASSERT_FALSE(shown_messages.empty());
        EXPECT_EQ(shown_messages.back(), "");
        BRK_SET(0);
    }
}

TEST_F(ManualEditor, ReadoutsOfTheCursorPeakAndRegion) {
    add_region(18.0F, 100.0F, 22.0F, 120.0F);
    add_peak({0.0F, 20.0F, 0.0F, 30.0F, 0.5F});
    move(20.0F);
    quit();
    EXPECT_EQ(PEAKS_MANUAL(1), 0);
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    const std::int32_t l = th + td;
    const auto line = [&](std::int32_t row) { return area_text(kWinReadout, 0, row * l + 1).substr(0, 15); };
    EXPECT_EQ(line(1), readout_real_text("TwoTheta", 20.0F).substr(0, 15));
    EXPECT_EQ(line(3), readout_real_text("Counts  ", 150.0F).substr(0, 15));
    EXPECT_EQ(line(5), readout_real_text("Peak 2T ", 20.0F).substr(0, 15));
    EXPECT_EQ(line(13), readout_real_text("Rt. bkg ", 120.0F).substr(0, 15));
    EXPECT_GE(std::count(shown_messages.begin(), shown_messages.end(),
                         "A=add peak; D=delete peak; M=modify peak params; R=modify region params; "
                         "ENTER,L button=quit;"),
              1);
}

// Peaks belong to the curve they were found on, whichever road brought them
// (a fit, a report loaded for that curve): on another curve the editor
// starts from no peaks and shows none, a key that would edit them finds
// none, and only peaks made here become the new curve's.  A report read
// with no curve in memory is edited on the curve that comes.
TEST_F(ManualEditor, PeaksOfAnotherCurveAreNotThisOnes) {
    struct Case {
        const char* name;
        const char* road;    // "fit", "report", "report without a curve"
        const char* keys;    // typed at 20 degrees before ENTER, Exit
        std::vector<Form> forms;
        bool theirs;         // the table still holds the first curve's peaks
        std::int32_t peaks;  // peaks in the table at the end
    };
    const std::vector<Case> cases = {
        {"fit, M then Exit", "fit", "m", {}, true, 1},
        {"fit, a peak added", "fit", "a", {{}, {}}, false, 1},
        {"fit, D then Exit", "fit", "d", {}, true, 1},
        {"report, M then Exit", "report", "m", {}, true, 1},
        {"report, a peak added", "report", "a", {{}, {}}, false, 1},
        // Nothing tied it to a curve: its regions are placed on this one.
        {"report without a curve, M", "report without a curve", "m", {{}}, false, 1},
    };
    const std::string report = dir / "first.pks";
    std::vector<float> second(41, 100.0F);
    second[20] = 180.0F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        std::vector<float> first(41, 100.0F);
        first[20] = 150.0F;
        plot(first, 10.0F, 30.0F, 0.0F, 400.0F);
        RAW_SET_TITLE(raw_trace(), "Thirteen");
        add_region(18.0F, 100.0F, 22.0F, 100.0F);
        add_peak({0.0F, 20.0F, 0.0F, 30.0F, 0.5F});
        peak_table_bind(peak_table());
        if (std::string_view(c.road) != "fit") {
            ASSERT_EQ(PEAKS_WRITE_REPORT(report, 0), 0);
            peak_table_reset();
            if (std::string_view(c.road) == "report without a curve") raw_trace_reset();
            float xs = 0.0F, xe = 0.0F, step = 0.0F;
            ASSERT_EQ(PEAKS_READ_REPORT(report, 1, xs, xe, step), 0);
        }
        plot(second, 10.0F, 30.0F, 0.0F, 400.0F);
        RAW_SET_TITLE(raw_trace(), "Noisy four");
        forms = c.forms;
        move(20.0F);
        type(c.keys);
        quit();
        EXPECT_EQ(PEAKS_MANUAL(1), 0);
        const PeakTable& t = peak_table();
        EXPECT_EQ(t.peak_count, c.peaks);
        pending_error_text().set("");
        EXPECT_EQ(peak_table_of_other_curve(t), c.theirs);
        if (c.theirs) {
            // Not drawn over this curve, and said so.
            EXPECT_TRUE(plane2_empty());
            EXPECT_EQ(std::string(text_trim(t.of.title.view())), "Thirteen");
            ASSERT_FALSE(shown_messages.empty());
            EXPECT_NE(shown_messages.back().find("peaks of \"Thirteen\" were not shown here and stay"),
                      std::string::npos)
                << shown_messages.back();
        } else if (std::string_view(c.keys) == "a") {
            // Only the peak made here, this curve's: 80 counts above 100.
            EXPECT_EQ(std::string(text_trim(t.of.title.view())), "Noisy four");
            EXPECT_EQ(t.region_count, 1);
            EXPECT_FLOAT_EQ(t.two_theta[0], 20.0F);
        }
    }
}

TEST_F(ManualEditor, NothingPlotted) {
    raw_trace().plot_window = 0;
    EXPECT_EQ(PEAKS_MANUAL(1), -1);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())),
              (raw_trace().present & 1) != 0 ? "No curve plotted: PEAKS /LOAD $DATA plots the curve in memory first" : "No curve in memory");
}

}  // namespace
}  // namespace drav
