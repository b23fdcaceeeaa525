// PEAKS /SIMULATE: the eight shapes and their gamma function, the curve and
// its drawing, the form with its log lines and recorded command, the option
// menu's loop and the configuration record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "patterns/curve_fixture.h"
#include "patterns/peak_shapes.h"
#include "patterns/peaks_simulate.h"
#include "shell/log.h"
#include "patterns/peaks_cmd.h"
#include "ui/brk.h"
#include "ui/option_menu.h"

namespace drav {
namespace {

using Points = std::array<float, kSimulatePoints>;

// Fills the curve of one shape and fails the calling test unless the returned message is empty,
// which is how peak_shape_points reports success. The expectation does not stop the test, so after
// a refusal the caller still gets the array and its own checks run on it.
Points shape(std::int32_t s, float p1 = 0.0F, float p2 = 0.0F) {
    Points p{};
    EXPECT_EQ(peak_shape_points(s, p1, p2, p), "") << s;
    return p;
}

TEST(PeakShapes, GammaWithinSinglePrecision) {
    // Gamma of 5 is 4! = 24, gamma of 1 is 1 and gamma of 0.5 is the square root of pi. The error
    // allowed is about 2e-6 of the value, hence the extra factor of 24.
    EXPECT_NEAR(PEAKS_SIMULATE_GAMMA(5.0F), 24.0F, 24.0F * 2e-6F);
    EXPECT_NEAR(PEAKS_SIMULATE_GAMMA(1.0F), 1.0F, 2e-6F);
    EXPECT_NEAR(PEAKS_SIMULATE_GAMMA(0.5F), 1.7724539F, 2e-6F);
}

TEST(PeakShapes, KnownValuesOfTheShapes) {
    // Index 127 is the centre of the 255 points, which lie 0.05 degrees apart. The Cauchy top is
    // close to 1000 / (pi * 0.15) = 2122.07 and the Gaussian top is 1000 / 0.3 = 3333.33.
    const Points cauchy = shape(1), gauss = shape(2);
    EXPECT_FLOAT_EQ(cauchy[127], 2122.0657F);
    // Half maximum 0.15 degrees (3 points) either side.
    EXPECT_FLOAT_EQ(cauchy[124], 2122.0657F / 2.0F);
    EXPECT_FLOAT_EQ(cauchy[130], 2122.0657F / 2.0F);
    EXPECT_FLOAT_EQ(gauss[127], 3333.3333F);
    EXPECT_EQ(shape(5, 0.0F), gauss);
    EXPECT_EQ(shape(5, 1.0F), cauchy);
    // Half of each top: (2122.0657 + 3333.3333) / 2 = 2727.6995. At the fractions 0 and 1 above
    // the comparison is exact over the whole array, so the other component must vanish entirely
    // there.
    EXPECT_FLOAT_EQ(shape(5, 0.5F)[127], 2727.6995F);
    EXPECT_EQ(shape(3, 1.0F), cauchy);
    const Points cosine = shape(8);
    EXPECT_FLOAT_EQ(cosine[127], 2.0F);
    // One degree is 20 steps of 0.05, so the cosine ends at 127 - 20 = 107 and 127 + 20 = 147.
    // Those two points sit right on the limit and are left unchecked; index 108, at 0.95 degrees,
    // must still be above 0.
    for (std::size_t i = 0; i < cosine.size(); ++i)
        if (i < 107 || i > 147) {
            EXPECT_EQ(cosine[i], 0.0F) << i;  // beyond 1 degree
        }
    EXPECT_GT(cosine[108], 0.0F);
    // Asymmetric: the low side (smaller exponent) falls off more slowly.
    const Points asym = shape(4, 1.4F, 1.6F);
    // Compares points at equal distance on both sides of the centre; k = 127 reaches the first and
    // the last point of the curve, so the whole tails are covered.
    for (std::size_t k = 1; k <= 127; ++k) EXPECT_GT(asym[127 - k], asym[127 + k]) << k;
    const Points split = shape(7, 1.4F, 1.6F);
    for (std::size_t k = 1; k <= 127; ++k) EXPECT_GT(split[127 - k], split[127 + k]) << k;
    // Pearson VII: symmetric, finite, the top at the centre.
    const Points pearson = shape(6, 1.5F);
    EXPECT_TRUE(std::isfinite(pearson[127]));
    EXPECT_GT(pearson[127], pearson[126]);
    EXPECT_EQ(pearson[100], pearson[154]);
}

// Parameters a shape is not defined for are refused in words, and nothing
// is written: Pearson exponents at or below 0.5 or so large that the gamma
// terms overflow, Cauchy exponents of 0 or less, a Cauchy fraction outside
// 0 to 1.
TEST(PeakShapes, ParametersOutsideTheShapesRangeAreRefused) {
    Points p{};
    // 7 is a marker. The array is not refilled between the cases, so the single check after the
    // loop notices if one of them wrote to the first point.
    p.fill(7.0F);
    // The NAN rows matter because an ordered comparison with NaN is false: a limit test written as
    // "refuse if below" would let it through.
    for (const auto& [s, p1, p2, words] : std::vector<std::tuple<int, float, float, std::string_view>>{
             {6, 0.5F, 0.0F, kExponentTooSmall}, {6, 0.2F, 0.0F, kExponentTooSmall},
             {7, 0.5F, 1.6F, kExponentTooSmall}, {7, 1.4F, 0.4F, kExponentTooSmall},
             {6, NAN, 0.0F, kExponentTooSmall}, {6, 40.0F, 0.0F, kShapeNotFinite},
             {7, 45.0F, 1.4F, kShapeNotFinite}, {3, 0.0F, 0.0F, kCauchyExponentTooSmall},
             {3, -1.0F, 0.0F, kCauchyExponentTooSmall}, {4, 1.4F, 0.0F, kCauchyExponentTooSmall},
             {5, 2.0F, 0.0F, kFractionOutside}, {5, -1.0F, 0.0F, kFractionOutside},
             {5, NAN, 0.0F, kFractionOutside}, {0, 1.0F, 1.0F, kNoSuchShape},
             {9, 1.0F, 1.0F, kNoSuchShape}}) {
        EXPECT_EQ(peak_shape_points(s, p1, p2, p), words) << s << " " << p1 << " " << p2;
    }
    EXPECT_EQ(p[0], 7.0F);
    // Within the ranges the forms offer, every value is finite.
    for (const auto& [s, p1, p2] : std::vector<std::tuple<int, float, float>>{
             {3, 0.01F, 0.0F}, {3, 100.0F, 0.0F}, {4, 0.01F, 100.0F}, {5, 0.0F, 0.0F},
             {5, 1.0F, 0.0F}, {6, 0.51F, 0.0F}, {6, 30.0F, 0.0F}, {7, 30.0F, 0.51F}}) {
        // The helper also expects an empty message, so each of these extreme parameters must be
        // accepted as well as give finite values.
        const Points v = shape(s, p1, p2);
        for (const float y : v) ASSERT_TRUE(std::isfinite(y)) << s << " " << p1 << " " << p2;
    }
}

// Runs the simulation against a clean parameter record and a fresh menu, and collects in logged
// the lines that would go to the log connection.
class Simulate : public test::CurveFixture {
protected:
    void SetUp() override {
        CurveFixture::SetUp();
        peaks_simulate_reset();
        button_menu_reset();
    }
    // The log services come first because log_on stores a lambda that holds this fixture's
    // address; left in place it would be called after the object is gone. The break flag is
    // cleared so that a test which sets it cannot disturb the next one.
    void TearDown() override {
        log_services_reset();
        BRK_SET(0);
        peaks_simulate_reset();
        CurveFixture::TearDown();
    }
    // Reports a connection as present and captures each line sent. Tests that look at logged must
    // call this before the command runs.
    void log_on() {
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn line) {
            logged.emplace_back(line);
            return 0;
        };
    }
    std::vector<std::string> logged;
};

TEST_F(Simulate, CauchyCurveIsFilledAndDrawn) {
    // The 255 points span 254 steps of 0.05 with the peak in the middle: 26.6 - 127 * 0.05 = 20.25
    // and 26.6 + 127 * 0.05 = 32.95.
    EXPECT_EQ(PEAKS_SIMULATE_PROFILE(1, 1, 26.6F, 0.0F, 0.0F), 0);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.present & 1, 1);
    EXPECT_EQ(t.range_header.i32(raw_range::kPointCount), 255);
    EXPECT_FLOAT_EQ(t.x_start, 20.25F);
    EXPECT_FLOAT_EQ(t.x_end, 32.95F);
    EXPECT_FLOAT_EQ(t.x_step, 0.05F);
    EXPECT_FLOAT_EQ(t.intensities[127], 2122.0657F);
    EXPECT_FLOAT_EQ(t.y_max, 2122.0657F);
    // Ties index and angle together: point 124 lies at 20.25 + 6.2 = 26.45, which is 0.15 degrees
    // below the peak, where the curve is at half its height.
    EXPECT_FLOAT_EQ(t.x_start + 124 * t.x_step, 26.45F);
    EXPECT_FLOAT_EQ(t.intensities[124], 2122.0657F / 2.0F);
    EXPECT_EQ(t.axis_kind, 0);
    EXPECT_EQ(t.range_header.f32(raw_range::kStepTime), 1.0F);
    EXPECT_EQ(t.wavelengths, (std::array<float, 4>{1.0F, 1.0F, 1.0F, 1.0F}));
    EXPECT_EQ(t.range_header.i32(raw_range::kVoltage), 0);
    EXPECT_EQ(t.plot_window, 1);  // the whole image area
}

TEST_F(Simulate, RefusedExponentLeavesTheCurve) {
    // The ramp holds 100 + 3 i, so point 1 is 103. That value and the title "Quartz" are what the
    // test uses to see that the old curve survived. The exponent 0.5 is itself refused: the limit
    // is exclusive.
    make_curve(ramp(20));
    EXPECT_EQ(PEAKS_SIMULATE_PROFILE(1, 6, 26.6F, 0.5F, 0.0F), -1);
    EXPECT_EQ(pending_error_text().str(), "Exponent must be greater than 0.5");
    EXPECT_EQ(raw_title(raw_trace().file_header).str(), "Quartz");
    EXPECT_EQ(raw_trace().intensities[1], 103.0F);
    // Through the form: nothing logged or recorded.
    log_on();
    recording = true;
    command("PEAKS /SIMULATE /PEARSON 30 /EXPONENT=0.4");
    EXPECT_EQ(PEAKS_SIMULATE(1), -1);
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(recorded.empty());
}

// Typed values outside a shape's range are refused by the form in words
// with the range, before the curve is touched.
TEST_F(Simulate, ValuesOutsideTheFormsRangesAreRefusedWithTheRange) {
    // One curve serves all the cases. A case that overwrote it would therefore also show up in the
    // cases after it.
    make_curve(ramp(20));
    for (const auto& [line, range] : std::vector<std::pair<std::string, std::string>>{
             {"PEAKS /SIMULATE /PSEUDO 26.6 /FRACTION=2", "allowed range is 0 to 1"},
             {"PEAKS /SIMULATE /PSEUDO 26.6 /FRACTION=-1", "allowed range is 0 to 1"},
             {"PEAKS /SIMULATE /MODCAUCHY 26.6 /EXPONENT=-1", "allowed range is 0.01 to 100"},
             {"PEAKS /SIMULATE /ASYMCAUCHY 26.6 /HIGHEXP=0", "allowed range is 0.01 to 100"},
             {"PEAKS /SIMULATE /PEARSON 26.6 /EXPONENT=40", "allowed range is 0.5 to 30"},
             {"PEAKS /SIMULATE /SPLIT 26.6 /LOWEXP=31", "allowed range is 0.5 to 30"}}) {
        SCOPED_TRACE(line);
        command(line);
        EXPECT_EQ(PEAKS_SIMULATE(1), -1);
        EXPECT_NE(pending_error_text().str().find(range), std::string::npos) << pending_error_text().str();
        EXPECT_EQ(raw_title(raw_trace().file_header).str(), "Quartz");
        EXPECT_EQ(raw_trace().intensities[1], 103.0F);
    }
}

TEST_F(Simulate, FormLogsAndRecordsTheShapesEntries) {
    log_on();
    recording = true;
    command("PEAKS /SIMULATE /SPLIT 40 /LOWEXP=1.2 /HIGHEXP=2.5");
    EXPECT_EQ(PEAKS_SIMULATE(1), 0);
    // The start moves with the typed angle: 40 - 127 * 0.05 = 33.65.
    EXPECT_FLOAT_EQ(raw_trace().x_start, 33.65F);
    ASSERT_EQ(logged.size(), 5U);
    EXPECT_EQ(logged[0], "!>");
    EXPECT_EQ(logged[1].rfind("!> SIMULATE /SPLIT ", 0), 0U) << logged[1];
    // What follows the option on this line is not compared; it must merely be longer than 8
    // characters.
    EXPECT_GT(logged[1].size(), std::string("!> SIMULATE /SPLIT ").size() + 8);
    EXPECT_EQ(logged[2], "!> Two-theta of peak:      40.000");
    EXPECT_EQ(logged[3], "!> Exponent (low 2T):     1.20000");
    EXPECT_EQ(logged[4], "!> Exponent (high 2T):    2.50000");
    ASSERT_FALSE(recorded.empty());
    std::string all;
    for (const std::string& line : recorded) all += line + "\n";
    EXPECT_NE(all.find("PEAKS /SIMULATE /SPLIT"), std::string::npos) << all;
    EXPECT_NE(all.find("/LOWEXP=1.2"), std::string::npos) << all;
    EXPECT_NE(all.find("/HIGHEXP=2.5"), std::string::npos) << all;
    // Only the shape's own entries changed.
    const PeaksSimulateParams& p = peaks_simulate_params();
    // Entry 11 is the angle of this shape and took the typed 40. Entries 0 and 5 belong to other
    // shapes and must still hold their defaults.
    EXPECT_EQ(p.values[11].str(), "40");
    EXPECT_EQ(p.values[0].str(), "26.6");
    EXPECT_EQ(p.values[5].str(), "1.4");
}

TEST_F(Simulate, LogLinesPerShape) {
    struct Case {
        const char* command;
        // The lines expected after the first three, which are the same in number for every shape:
        // the marker line, the heading and the angle.
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {"PEAKS /SIMULATE /CAUCHY 26.6", {}},
        {"PEAKS /SIMULATE /MODCAUCHY 26.6 /EXPONENT=2", {"!> Exponent:              2.00000"}},
        {"PEAKS /SIMULATE /PSEUDO 26.6 /FRACTION=0.25", {"!> Cauchy fraction:       0.25000"}},
        {"PEAKS /SIMULATE /PEARSON 26.6 /EXPONENT=1.5", {"!> Exponent:              1.50000"}},
        {"PEAKS /SIMULATE /COSINE 10", {}},
    };
    log_on();
    for (const Case& c : cases) {
        logged.clear();
        command(c.command);
        EXPECT_EQ(PEAKS_SIMULATE(1), 0) << c.command;
        ASSERT_EQ(logged.size(), 3 + c.tail.size()) << c.command;
        for (std::size_t i = 0; i < c.tail.size(); ++i) EXPECT_EQ(logged[3 + i], c.tail[i]);
    }
}

TEST_F(Simulate, DialogTitleAndCancel) {
    command("PEAKS /SIMULATE");
    // The dialog script is queued before the form is called, as the form runs it while it is open.
    // Escape must give 1029 and leave no curve behind, seen in the low bit of present.
    dialogs.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "SIMULATE /GAUSSIAN options");
        EXPECT_EQ(d.text(dlg_value_id(0)), "26.6");
        d.press_escape();
    });
    EXPECT_EQ(PEAKS_SIMULATE_FORM(0, 2, "/GAUSSIAN"), 1029);
    EXPECT_EQ(raw_trace().present & 1, 0);
}

TEST_F(Simulate, MenuComesBackUntilExit) {
    command("PEAKS /SIMULATE");
    // Cosine (option 9) with its form, then Pearson VII refused while a
    // break is pending (the menu comes again, the flag cleared), then Exit.
    dialogs.expect_button_menu(9);
    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
    dialogs.expect_button_menu(7);
    // The form itself takes 0.5, as its range starts there; the refusal comes from the shape,
    // whose limit excludes it. The break is set before Enter so that it is pending when the
    // refusal arrives.
    dialogs.expect_dialog([](ScriptedDialog& d) {
        d.type(dlg_value_id(1), "0.5");
        BRK_SET(1);
        d.press_enter();
    });
    dialogs.expect_button_menu(1);
    EXPECT_EQ(PEAKS_SIMULATE(0), 0);
    ASSERT_EQ(dialogs.button_menus.size(), 3U);
    EXPECT_EQ(dialogs.button_menus[0].title, "SIMULATE");
    EXPECT_EQ(break_flag().value.load(), 0);
    // The height 2 is that of the cosine peak, so the refused Pearson run in between did not write
    // to the curve.
    EXPECT_FLOAT_EQ(raw_trace().intensities[127], 2.0F);

    // Without a break the refusal ends the menu with its status.
    dialogs.expect_button_menu(7);
    // Enter accepts what the form holds. No further menu is scripted, since the status must come
    // straight out this time.
    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
    EXPECT_EQ(PEAKS_SIMULATE(0), -1);
}

TEST_F(Simulate, StandInMenuRunsSimulate) {
    std::int32_t mode = 1;
    command("PEAKS /SIMULATE /GAUSSIAN 40");
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    EXPECT_FLOAT_EQ(raw_trace().intensities[127], 3333.3333F);
}

TEST_F(Simulate, RecordFortyEightRoundTrips) {
    // The reference stays bound to the live record, so the checks below see what the reset and the
    // load did to it.
    PeaksSimulateParams& p = peaks_simulate_params();
    p.values[3].set("3.5");
    p.values[14].set("12");
    round_trip(PEAKS_SIMULATE_SAVE_DEFAULTS, peaks_simulate_reset, PEAKS_SIMULATE_LOAD_DEFAULTS);
    EXPECT_EQ(p.values[3].str(), "3.5");
    // The test sets texts only; loading has to bring the matching numbers along. Entry 8, not
    // touched here, comes back with its default text.
    EXPECT_EQ(p.numbers[3], 3.5F);
    EXPECT_EQ(p.numbers[14], 12.0F);
    EXPECT_EQ(p.values[8].str(), "0.5");
}

}  // namespace
}  // namespace drav
