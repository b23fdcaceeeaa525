// The PEAKS output text, the peak listing and the clearing of the peaks plot.
#include <gtest/gtest.h>

#include "patterns/peak_output.h"
#include "peak_fixture.h"
#include "ui/editor.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav::test {
namespace {

// Checks what the peak commands show the user: the output lines, the listing made from the peak
// table and the screen after a clear. The state lives outside the tests, in peaks_output(),
// peak_table(), raw_trace() and the display surface, and is set up before each call. A listing row
// takes its numbers and flags from the table; the heading of its x column follows the curve in
// memory, or the table's own record of its curve where there is one.
class PeakOutput : public PeakFixture {};

TEST_F(PeakOutput, LinesArePaddedCountedAndBounded) {
    std::vector<std::string> logged;
    EXPECT_EQ(PEAKS_ADD_OUTPUT("first"), 0);
    // Lines are exactly 80 characters: these 90 are cut to 80, and the 5 of "first" are followed
    // by 75 blanks.
    EXPECT_EQ(PEAKS_ADD_OUTPUT(std::string(90, 'x')), 0);
    EXPECT_EQ(PEAKS_OUTPUT_COUNT(), 2);
    EXPECT_EQ(peaks_output().lines[0].view(), "first" + std::string(75, ' '));
    EXPECT_EQ(peaks_output().lines[1].view(), std::string(80, 'x'));
    PEAKS_RESET_OUTPUT();
    EXPECT_EQ(PEAKS_OUTPUT_COUNT(), 0);

    PeaksOutputText text;
    // One line short of the limit, so the next add fills the text and the one after it is refused
    // without touching the last line.
    text.lines.resize(kPeaksOutputMaxLines - 1);
    EXPECT_EQ(PEAKS_ADD_OUTPUT("last one", text), 0);
    EXPECT_EQ(PEAKS_ADD_OUTPUT("dropped", text), kPeaksOutputFull);
    EXPECT_EQ(text.lines.size(), kPeaksOutputMaxLines);
    EXPECT_EQ(text_trim(text.lines.back().view()), "last one");
}

TEST_F(PeakOutput, ListingLines) {
    std::vector<FixedText<80>> lines = peaks_view_lines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(text_trim(lines[0].view()), "");
    EXPECT_EQ(text_trim(lines[1].view()), "     Peak# D-Spacing   2-Theta   Intensity   FWHM");

    add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F, 1, 0, 1, "A ", "V "});
    add_peak({12.5F, 7.07F, 0.0F, 12.25F, 0.1F, 0, 0, 0, "A ", "F "});
    // 1234567.00 fills all ten characters of the intensity column, so it stands directly against
    // the flag of the two-theta before it.
    add_peak({0.9F, 118.0F, 0.0F, 1234567.0F, 0.3F, 0, 0, 0, "A ", "G "});
    lines = peaks_view_lines();
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(text_trim(lines[2].view()), "       1    3.34300    26.6400V    850.00V  0.1200V");
    EXPECT_EQ(text_trim(lines[3].view()), "       2     12.500     7.0700F     12.25F  0.1000F");
    EXPECT_EQ(text_trim(lines[4].view()), "       3    0.90000   118.0000G1234567.00G  0.3000G");

    // On a curve in pixels the x column is headed so.
    for (const std::int32_t kind : {kRawKindStrip, kRawKindRows, kRawKindColumns}) {
        raw_trace().axis_kind = kind;
        EXPECT_EQ(text_trim(peaks_view_lines()[1].view()),
                  "     Peak# D-Spacing     Pixel   Intensity   FWHM") << kind;
    }
    // Peaks that know their curve (a report of a curve in pixels read) are
    // listed as it had them, whatever curve is in memory.
    raw_trace().axis_kind = kRawKindTwoTheta;
    peak_table().of.known = true;
    peak_table().of.pixels = true;
    EXPECT_EQ(text_trim(peaks_view_lines()[1].view()), "     Peak# D-Spacing     Pixel   Intensity   FWHM");
}

TEST_F(PeakOutput, ViewShowsTheListingAndRecordsIt) {
    add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F});
    add_peak({2.0F, 45.3F, 0.0F, 10.0F, 0.2F});
    add_peak({1.5F, 61.8F, 0.0F, 20.0F, 0.2F});
    recording = true;
    // Queued before PEAKS_VIEW because the editor is answered inside that call.
    dialogs.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "PEAKS output");
        EXPECT_NE(e.text().find("Peak# D-Spacing"), std::string::npos);
        EXPECT_NE(e.text().find("       3    1.50000    61.8000V"), std::string::npos);
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(PEAKS_VIEW(0), 0);
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0], "PEAK /VIEW");
}

// One clear with the curve and the peaks given up. In the cases that clear an area, colour equals
// keep_trace + 2 * keep_profiles: 0, 1, 2 and 3 in turn.
struct ClearCase {
    std::int32_t quadrant;
    std::int32_t keep_trace, keep_profiles, keep_text;
    std::int32_t window;  // the area cleared; 0 none
    std::int32_t colour;  // the colour left there
};

TEST_F(PeakOutput, ClearDataTable) {
    const std::vector<ClearCase> cases = {
        {0, 0, 0, 0, kWinImage, 0},          {2, 1, 0, 0, kWinQuadLowerRight, 1},
        {4, 0, 1, 1, kWinQuadUpperRight, 2}, {5, 1, 1, 0, kWinImageLower, 3},
        {-1, 0, 0, 0, 0, 0},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.quadrant);
        // Curve, peak and region are made anew for each case, since the clear before has emptied
        // them.
        make_curve(ramp(10));
        add_peak({2.0F, 45.0F, 0.0F, 10.0F, 0.2F});
        add_region(1.0F, 2.0F, 3.0F, 4.0F);
        auto px = display_device().surface.pixels();
        // The whole surface gets one known colour, so a pixel that still has it afterwards shows
        // an area left alone.
        std::fill(px.begin(), px.end(), v_pixel_value(3));
        EXPECT_EQ(PEAKS_CLEAR_DATA(1, c.quadrant, 0, c.keep_trace, 0, c.keep_profiles, c.keep_text), 0);
        EXPECT_EQ(raw_trace().present & 1, 0);
        EXPECT_EQ(peak_table().peak_count, 0);
        EXPECT_EQ(peak_table().region_count, 0);
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        for (std::int32_t id : {kWinImage, kWinQuadLowerRight, kWinQuadUpperRight, kWinImageLower}) {
            if (id == c.window) continue;
            WIN_AREA_RECT(id, x, y, w, h, st);
            // Areas not named stay, unless they overlap the one cleared.
            if (c.window == 0) {
                EXPECT_EQ(display_device().surface.at(x + w / 2, y + h / 2), v_pixel_value(3));
            }
        }
        if (c.window != 0) {
            WIN_AREA_RECT(c.window, x, y, w, h, st);
            EXPECT_EQ(display_device().surface.at(x + w / 2, y + h / 2), v_pixel_value(c.colour));
        }
        // The readout area follows keep_text alone, even for quadrant -1, where no plot area is
        // cleared.
        WIN_AREA_RECT(kWinReadout, x, y, w, h, st);
        EXPECT_EQ(display_device().surface.at(x + w / 2, y + h / 2),
                  c.keep_text != 0 ? v_pixel_value(3) : v_pixel_value(V_COLOR_WINBG()));
    }
    // Everything preserved: nothing changes but the screen area.
    make_curve(ramp(10));
    add_peak({2.0F, 45.0F, 0.0F, 10.0F, 0.2F});
    EXPECT_EQ(PEAKS_CLEAR_DATA(1, -1, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(raw_trace().present & 1, 1);
    EXPECT_EQ(peak_table().peak_count, 1);
    // An unknown quadrant is reported even when everything is to be kept.
    EXPECT_EQ(PEAKS_CLEAR_DATA(1, 7, 1, 1, 1, 1, 1), kBadWindowId);
}

}  // namespace
}  // namespace drav::test
