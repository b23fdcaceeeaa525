// Test helper: the curve fixture with a virtual clock, the month-first date
// order, and a peak table built peak by peak.
#pragma once

#include <string>
#include <vector>

#include "curve_fixture.h"
#include "os/clock.h"
#include "patterns/peak_output.h"
#include "patterns/peak_table.h"
#include "support/test_env.h"
#include "support/timeutil.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"

namespace drav::test {

// One row for add_peak. A test sets just the fields it cares about; the rest stay 0 with the flag
// texts "A " and "V ".
struct PeakRow {
    float d = 0.0F;
    float two_theta = 0.0F;
    float corrected = 0.0F;
    float intensity = 0.0F;
    float fwhm = 0.0F;
    std::int16_t h = 0, k = 0, l = 0;
    std::string d_flag = "A ";
    std::string flags = "V ";  // two-theta, intensity and FWHM flags
};

class PeakFixture : public CurveFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first and, in TearDown, taken down last, so the resets here
        // run while it is in place.
        CurveFixture::SetUp();
        // Both spellings are unset so that a date setting in the caller's environment cannot
        // change the text under test.
        date_env_.unset("TEKO$DATE");
        date_env_.unset("TEKO_DATE");
        time_text_state_reset();
        peaks_output_reset();
    }
    void TearDown() override {
        peaks_output_reset();
        time_text_state_reset();
        CurveFixture::TearDown();
    }

    static void add_peak(const PeakRow& p) {
        PeakTable& t = peak_table();
        // The old count is the index and the count then grows by one: with 2 peaks in the table,
        // the new one goes to index 2 and peak_count becomes 3.
        const auto i = static_cast<std::size_t>(t.peak_count++);
        t.d_spacing[i] = p.d;
        t.two_theta[i] = p.two_theta;
        t.two_theta_corr[i] = p.corrected;
        t.intensity[i] = p.intensity;
        t.fwhm[i] = p.fwhm;
        t.h[i] = p.h;
        t.k[i] = p.k;
        t.l[i] = p.l;
        t.d_flag[i].set(p.d_flag);
        t.two_theta_flag[i].set(p.flags);
        t.intensity_flag[i].set(p.flags);
        t.fwhm_flag[i].set(p.flags);
        // The hkl flag is blank whatever p.flags holds.
        t.hkl_flag[i].set(" ");
    }
    static void add_region(float left, float left_bkg, float right, float right_bkg,
                           const std::string& left_flag = "V ", const std::string& right_flag = "F ") {
        PeakTable& t = peak_table();
        const auto r = static_cast<std::size_t>(t.region_count++);
        t.left_two_theta[r] = left;
        t.left_background[r] = left_bkg;
        t.right_two_theta[r] = right;
        t.right_background[r] = right_bkg;
        t.left_flag[r].set(left_flag);
        t.right_flag[r].set(right_flag);
    }

    // The curve plotted in area 1 between the limits; its place on the
    // screen in the members below.
    void plot(const std::vector<float>& values, float x_min, float x_max, float y_min,
              float y_max) {
        make_curve(values);
        // A failed ASSERT leaves only plot(), not the calling test, and the position and limit
        // members then keep their earlier values.
        ASSERT_EQ(TRACE_DRAW_AXES(1, 1, x_min, x_max, y_min, y_max), 0);
        raw_trace().plot_window = 1;
        StatusCode st = 0;
        std::int32_t aw = 0, ah = 0;
        // Only the area's origin is kept; its size goes to locals that are dropped.
        WIN_AREA_RECT(1, ax, ay, aw, ah, st);
        WIN_SELECT(1, st);
        PLT_GET_AREA(x0, y0, w, h);
        xmin = x_min;
        xmax = x_max;
        ymin = y_min;
        ymax = y_max;
    }

    // The lines of a text (without their line feeds).
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> out;
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t end = text.find('\n', from);
            // Without a further line feed, end is npos and the count is huge; substr cuts it at
            // the end of the text.
            out.push_back(text.substr(from, end - from));
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return out;
    }

    std::int32_t ax = 0, ay = 0, x0 = 0, y0 = 0, w = 0, h = 0;  // area origin, plot rectangle
    float xmin = 0.0F, xmax = 0.0F, ymin = 0.0F, ymax = 0.0F;

    testing::EnvGuard date_env_;
    // Month 3 and day 7 differ, so a swapped date order shows in the output.
    VirtualClock clock_{epoch_us_from_utc(CivilTime{2004, 3, 7, 9, 5, 0, 0})};
    // Declared after clock_, which it refers to: members are built in this order and destroyed in
    // reverse.
    ScopedClock scoped_clock_{clock_};
};

}  // namespace drav::test
