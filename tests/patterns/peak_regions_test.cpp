// The peak region search on small curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "patterns/peak_regions.h"
#include "peak_fixture.h"

namespace drav::test {
namespace {

using Regions = std::vector<std::pair<int, int>>;

// The default text a refused search must leave; a case names another text only where the width,
// not the significance, is to blame.
constexpr std::string_view kNoRegions = "***** No regions found ***** try changing BKGDSIG";

struct RegionCase {
    const char* name;
    std::vector<float> y;
    float fwhm;
    float begin;
    float end;
    StatusCode status;
    Regions regions;                      // first and last points
    std::string_view error = kNoRegions;  // the pending error text of status -1
};

// n points of `level` with the given points (1-based) set to `peak`.
std::vector<float> curve(int n, float level, std::vector<int> at = {}, float peak = 200.0F) {
    std::vector<float> y(static_cast<std::size_t>(n), level);
    for (int p : at) y[static_cast<std::size_t>(p - 1)] = peak;
    return y;
}

// Peaks at points 3, 9, 15 and so on; the 51st is at 3 + 6 * 50 = 303, which fits the 310 points
// of its curve.
std::vector<int> every_six(int count) {
    std::vector<int> at;
    for (int k = 0; k < count; ++k) at.push_back(3 + 6 * k);
    return at;
}

// Runs the search on a curve handed over directly, so raw_trace() plays no part; the regions land
// in the shared peak_table(), the messages in out and the searched range in reach. Each test must
// reset out and the table itself if it searches more than once.
class PeakRegions : public PeakFixture {
protected:
    // The search on y with x start 0 and step 1 (point p at two-theta p - 1),
    // significance 3.
    StatusCode search(const std::vector<float>& y, float fwhm, float begin, float end,
                      std::int32_t verbose = 0) {
        PeakSearchCurve c{y, static_cast<std::int32_t>(y.size()), 0.0F, 1.0F};
        // Values no search on these curves gives, so limits that were not filled in would show.
        reach = PeakSearchReach{-1.0F, -1.0F, false};
        return peaks_find_regions(c, fwhm, 3.0F, out, verbose, begin, end, peak_table(), &reach);
    }
    // Only the first region_count entries of the parallel arrays belong to the result.
    static Regions regions() {
        Regions r;
        const PeakTable& t = peak_table();
        for (int i = 0; i < t.region_count; ++i)
            r.emplace_back(t.first_point[static_cast<std::size_t>(i)], t.last_point[static_cast<std::size_t>(i)]);
        return r;
    }
    PeaksOutputText out;
    PeakSearchReach reach;
};

TEST_F(PeakRegions, SmallCurves) {
    // With fwhm 2 a lone spike gives a region of five points either side: point 20 gives 15..25.
    // Spikes at 20 and 24 would give 15..25 and 19..29, which overlap and become 15..29. A spike
    // at 3 would start at -2 and is held to point 1, giving 1..8.
    const std::vector<RegionCase> cases = {
        {"flat", curve(40, 100.0F), 2.0F, 0.0F, 39.0F, -1, {}},
        {"spike kept with Wmin 2", curve(40, 100.0F, {20}), 2.0F, 0.0F, 39.0F, 0, {{15, 25}}},
        // A rise clear of the noise dropped for the width: the text says so;
        // one within the noise leaves the significance to blame.
        {"spike dropped with Wmin 3", curve(40, 100.0F, {20}), 4.0F, 0.0F, 39.0F, -1, {},
         kPeakRegionsTooNarrow},
        {"small spike dropped with Wmin 3", curve(40, 100.0F, {20}, 140.0F), 4.0F, 0.0F, 39.0F, -1,
         {}},
        {"two peaks merged", curve(40, 100.0F, {20, 24}), 2.0F, 0.0F, 39.0F, 0, {{15, 29}}},
        {"two peaks apart", curve(40, 100.0F, {10, 30}), 2.0F, 0.0F, 39.0F, 0, {{5, 15}, {25, 35}}},
        {"peak running to the end limit", curve(40, 100.0F, {36, 37, 38, 39, 40}), 2.0F, 0.0F, 39.0F,
         0, {{31, 39}}},
        {"begin below x start", curve(40, 100.0F, {3}), 2.0F, -50.0F, 39.0F, 0, {{1, 8}}},
        {"negative running mean", curve(40, -10.0F, {20}, 1.0F), 2.0F, 0.0F, 39.0F, 0, {{1, 39}}},
        {"begin beyond the curve", curve(40, 100.0F, {20}), 2.0F, 45.0F, 60.0F, -1, {}},
        {"end before begin", curve(40, 100.0F, {20}), 2.0F, 30.0F, 10.0F, -1, {}},
        {"51 peaks", curve(310, 100.0F, every_six(51)), 2.0F, 0.0F, 309.0F, 0, {}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        // An old peak and an old region, to tell the two outcomes apart: a refused search must
        // leave both, a successful one drops the peak and replaces the region.
        add_peak({2.0F, 45.0F, 0.0F, 10.0F, 0.2F});
        add_region(1.0F, 2.0F, 3.0F, 4.0F);
        pending_error_text_reset();
        PEAKS_RESET_OUTPUT(out);
        EXPECT_EQ(search(c.y, c.fwhm, c.begin, c.end), c.status);
        if (c.status == -1) {
            EXPECT_EQ(text_trim(pending_error_text().view()), c.error);
            EXPECT_EQ(peak_table().peak_count, 1);  // unchanged
            EXPECT_EQ(peak_table().region_count, 1);
            continue;
        }
        EXPECT_EQ(peak_table().peak_count, 0);
        if (std::string(c.name) == "51 peaks") {
            // The search ends at the 51st, at point 303 (x 302), and says
            // so: the rest of the range was not searched.
            EXPECT_EQ(peak_table().region_count, 50);
            ASSERT_EQ(out.lines.size(), 2U);
            EXPECT_EQ(text_trim(out.lines[0].view()), "***** Maximum number of regions exceeded *****");
            EXPECT_EQ(text_trim(out.lines[1].view()),
                      "Search stopped at 302.000 degrees (region 51); raise /BKGDSIG or search less");
            // The 50th spike is at point 3 + 6 * 49 = 297. Its region starts 3 points before it,
            // at 294, not 5, because the next spike is only 6 points away.
            EXPECT_EQ(peak_table().first_point[49], 3 + 6 * 49 - 3);
            EXPECT_TRUE(reach.stopped);
            EXPECT_FLOAT_EQ(reach.from, 0.0F);
            EXPECT_FLOAT_EQ(reach.to, 302.0F);
            continue;
        }
        EXPECT_EQ(regions(), c.regions);
        EXPECT_TRUE(out.lines.empty());
        // Not stopped: the limits held to the curve.
        EXPECT_FALSE(reach.stopped);
        // Forty points from 0 by 1 cover 0..39, so a begin of -50 is reported as 0.
        EXPECT_FLOAT_EQ(reach.from, std::max(c.begin, 0.0F));
        EXPECT_FLOAT_EQ(reach.to, std::min(c.end, 39.0F));
    }
}

TEST_F(PeakRegions, StoredRegionAndVerboseTable) {
    std::vector<float> y = curve(40, 100.0F, {20});
    // The two ends of the region 15..25 get levels of their own, which shows that each background
    // is the curve's value at that end.
    y[14] = 90.0F;  // point 15
    y[24] = 95.0F;  // point 25
    ASSERT_EQ(search(y, 2.0F, 0.0F, 39.0F, 1), 0);
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.region_count, 1);
    // Point 15 lies at 0 + 14 * 1 = 14 degrees. The table below counts both ends: 25 - 15 + 1 = 11
    // steps.
    EXPECT_FLOAT_EQ(t.left_two_theta[0], 14.0F);
    EXPECT_FLOAT_EQ(t.right_two_theta[0], 24.0F);
    EXPECT_FLOAT_EQ(t.left_background[0], 90.0F);
    EXPECT_FLOAT_EQ(t.right_background[0], 95.0F);
    EXPECT_EQ(t.left_flag[0].view(), "V ");
    EXPECT_EQ(t.right_flag[0].view(), "V ");
    const std::vector<std::string> expected = {
        "Region    2Theta    2Theta    No. of", "Number    Start      End      Steps ",
        std::string(36, '-'), "    1      14.000    24.000      11"};
    ASSERT_EQ(out.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The output lines are padded to full width, so the expected text is compared as a prefix
        // and the rest must be blank.
        EXPECT_EQ(out.lines[i].view().substr(0, expected[i].size()), expected[i]);
        EXPECT_EQ(text_trim(out.lines[i].view().substr(expected[i].size())), "");
    }
}

TEST_F(PeakRegions, TheCurveInMemory) {
    // Must survive the search that finds no curve.
    add_region(1.0F, 2.0F, 3.0F, 4.0F);
    EXPECT_EQ(PEAKS_FIND_REGIONS(1, 1.0F, 3.0F, peaks_output(), 0, 10.0F, 30.0F), -1);
    EXPECT_EQ(text_trim(pending_error_text().view()), "No curve in memory");
    EXPECT_EQ(peak_table().region_count, 1);
    // Points from 10.0 by 0.5: the spike at point 20 lies at 19.5 degrees.
    make_curve(curve(40, 100.0F, {20}));
    // The width is in degrees: 1.0 at a step of 0.5 spans two points, as fwhm 2 does at step 1, so
    // the region again starts at point 15, at 10 + 14 * 0.5 = 17 degrees.
    ASSERT_EQ(PEAKS_FIND_REGIONS(1, 1.0F, 3.0F, peaks_output(), 0, 10.0F, 29.5F), 0);
    ASSERT_EQ(peak_table().region_count, 1);
    EXPECT_EQ(peak_table().first_point[0], 15);
    EXPECT_FLOAT_EQ(peak_table().left_two_theta[0], 17.0F);
    // A curve with a zero step finds nothing.
    raw_trace().x_step = 0.0F;
    EXPECT_EQ(PEAKS_FIND_REGIONS(1, 1.0F, 3.0F, peaks_output(), 0, 10.0F, 29.5F), -1);
}

}  // namespace
}  // namespace drav::test
