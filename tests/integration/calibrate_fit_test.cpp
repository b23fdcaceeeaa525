// The calibration ring fit on frames of a powder standard made by the
// simulated instrument at a known geometry: recovery of the distance and
// the beam centre from a start off in both, the stages it skips and why,
// the bounded ellipse step, the plot and what DETPAR holds afterwards.
#include "integration/calibrate_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "corrections/correction_state.h"
#include "corrections/mask_store.h"
#include "display/conic_geometry.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/verb_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"
#include "integration/beam_header_util.h"
#include "integration/integrate_sum.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_table.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "platform/instrument/sim_scene.h"
#include "platform/instrument/sim_standard.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"

namespace drav {
namespace {

constexpr std::int32_t kSide = 512;
constexpr double kLambda = 1.54184;
constexpr double kPixPerCm = 47.5;
constexpr double kCmToGrid = 2.0;

// Distance in pixels of a frame of `side` rows (the scale is per 512 rows).
double pixels_of(double cm, std::int32_t side = kSide) { return (cm + kCmToGrid) * kPixPerCm * side / kSide; }

// Where the standard really is: distance (cm), beam centre (column, row
// counted from the top), swing.
struct Truth {
    double cm = 6.0;
    double cx = 256.0;
    double cy = 255.0;
    double swing = 0.0;
};

// The d-spacings of a test standard whose lines lie at these 2-theta.
std::string standard_text(const std::vector<double>& two_theta) {
    std::string s = "test standard\n";
    for (const double t : two_theta) {
        const double d = kLambda / (2.0 * std::sin(t / 2.0 * std::numbers::pi / 180.0));
        s += std::to_string(d) + " 100\n";
    }
    return s;
}

class CalibrateFit : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        reset();
        env_guard.set("DRAV_SYSTEM", system_dir.path() + "/");
        for (const char* name : {"DRAV$SYSTEM", "TEKO_SYSTEM", "TEKO$SYSTEM"}) env_guard.unset(name);
        calibrate_fit_services().press_enter = [this](TextIn message, StatusCode& status) {
            messages.emplace_back(text_trim(message));
            status = escape_at_error && messages.back() == "CALIBRATION ERROR - profile fitting error"
                         ? kEscape
                         : 0;
        };
        calibrate_fit_services().plot = [this](float, float) { ++plots; };
    }
    void TearDown() override {
        reset();
        test::VerbFixture::TearDown();
    }
    static void reset() {
        BRK_SET(0);
        calibrate_fit_services_reset();
        integrate_sum_services_reset();
        raw_trace_reset();
        peak_table_reset();
        peak_lineshape_reset();
        conic_geometry_reset();
        active_pixel_mask_reset();
        correction_state_reset();
        slot_mask_names_reset();
    }

    // The standard's lines, a profile file of the rings' own lineshape in
    // SYSTEM:, and the frame of the standard shown with the start geometry
    // in its header.
    void show(const Truth& truth, const std::vector<double>& lines, float start_cm, float start_x,
              float start_y, std::int32_t side = kSide) {
        rings = lines;
        const std::vector<SimStandardLine> standard =
            sim_parse_standard(standard_text(lines), "test", [](std::string_view) {});
        ASSERT_EQ(standard.size(), lines.size());
        SimSceneSetup scene;
        scene.size = side;
        scene.distance = pixels_of(truth.cm, side);
        scene.swing = truth.swing;
        scene.lambda = kLambda;
        scene.centre_x = truth.cx;
        scene.centre_y = truth.cy;
        scene.rings = sim_rings_of_standard(standard, kLambda, 20.0);
        const std::vector<double> expected = sim_scene_expected(scene, 2);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        const double top = *std::max_element(expected.begin(), expected.end());
        write_profiles(scene.distance, truth.swing);
        write_frame(
            "std.mfrm", side,
            [&](std::int32_t r, std::int32_t c) {
                return static_cast<std::int32_t>(std::lround(
                    20000.0 * expected[static_cast<std::size_t>(r) * static_cast<std::size_t>(side) + c] / top));
            },
            [&](HeaderBuffer& h) {
                test::put_beam_header(h, static_cast<float>(truth.swing), {start_x, start_y}, start_cm);
            });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("std.mfrm"), 0, 0, 30000, side / 2, side / 2, 1), 0);
        INTEGRATE_LOAD_ACTIVE_AREA();
    }

    // One Gaussian profile per line, of the width the simulated rings have
    // along a row through the beam (2 pixels of 2-theta).
    void write_profiles(double distance, double swing) {
        const std::string file = system_dir.path() + "/profile.pro";
        const std::array<float, 4> w{1.54184F, 1.54056F, 1.54439F, 0.0F};
        for (std::size_t i = 0; i < rings.size(); ++i) {
            const double t = rings[i];
            const double c = std::cos((t + swing) * std::numbers::pi / 180.0);
            const double fwhm = 2.0 * c * c / distance * 180.0 / std::numbers::pi;
            const double step = fwhm / 40.0;
            std::vector<float> v(256);
            double sum = 0.0;
            for (int k = 0; k < 256; ++k) {
                const double u = (k + 1 - 128) * step / (fwhm / 2.354820045);
                sum += std::exp(-0.5 * u * u);
                v[static_cast<std::size_t>(k)] = static_cast<float>(std::exp(-0.5 * u * u));
            }
            for (float& x : v) x = static_cast<float>(x / sum);
            const float first = static_cast<float>(t - 127 * step);
            ASSERT_EQ(PROFILE_INSERT(file, i == 0 ? 0 : 1, v, first,
                                     first + 255.0F * static_cast<float>(step), static_cast<float>(step),
                                     w, 1.0F, "ring", static_cast<float>(t), static_cast<float>(fwhm),
                                     0.0F),
                      0);
        }
    }

    struct Result {
        StatusCode status = 0;
        float cm = 0.0F, x = 0.0F, y = 0.0F;
    };
    Result fit(float cm, float x, float y, float swing = 0.0F, std::int32_t closed = -1) {
        std::vector<float> list(rings.begin(), rings.end());
        Result r{0, cm, x, y};
        r.status = CALIBRATE_FIT(list, closed < 0 ? static_cast<std::int32_t>(list.size()) : closed,
                                 static_cast<std::int32_t>(list.size()), r.cm, swing, r.x, r.y,
                                 std::span<const std::int32_t>(FrameImage), FrameHeader, 0.0F);
        return r;
    }
    std::array<float, 6> detpar() const {
        std::array<float, 6> v{};
        StatusCode st = 0;
        HDR_GET_NUM(FrameHeader, kHdrDetpar, std::span<float>(v), st);
        EXPECT_EQ(st, 0);
        return v;
    }
    bool said(const std::string& m) const {
        return std::find(messages.begin(), messages.end(), m) != messages.end();
    }

    static constexpr StatusCode kEscape = 1029;
    testing::EnvGuard env_guard;
    testing::TempDir system_dir;
    std::vector<double> rings;
    std::vector<std::string> messages;
    bool escape_at_error = false;
    int plots = 0;
};

// Four lines well inside the frame at 6 cm: radii 67 to 202 pixels.
const std::vector<double> kLines{10.0, 16.0, 22.0, 28.0};

TEST_F(CalibrateFit, RecoversDistanceAndCentreFromAStartOffInBoth) {
    const Truth truth;  // 6 cm, beam at column 256, row 255 from the top (Y 256)
    const float true_y = static_cast<float>(kSide - 1 - truth.cy);
    const float start_cm = 6.18F;  // 3 % off, and the centre 3 pixels off in x and y
    show(truth, kLines, start_cm, 259.0F, true_y - 3.0F);
    float cm = start_cm, x = 259.0F, y = true_y - 3.0F;
    // Reached: 5.991 cm, (257.59, 254.41); 5.994, (257.00, 255.00);
    // 5.992, (256.50, 255.50).
    float offset = 3.0F * std::sqrt(2.0F);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const Result r = fit(cm, x, y);
        EXPECT_EQ(r.status, 0);
        EXPECT_NEAR(r.cm, truth.cm, 0.005 * truth.cm);
        const float now = std::hypot(r.x - static_cast<float>(truth.cx), r.y - true_y);
        EXPECT_LT(now, offset - 0.25F);
        offset = now;
        // DETPAR holds the ellipse stage's geometry against the header's own
        // items; the slice stage's distance is the caller's to write.
        const std::array<float, 6> p = detpar();
        EXPECT_FLOAT_EQ(p[0], r.x - 259.0F);
        EXPECT_FLOAT_EQ(p[1], r.y - (true_y - 3.0F));
        EXPECT_NEAR(p[2] + start_cm, truth.cm, 0.03 * truth.cm);
        EXPECT_EQ(p[3], 0.0F);
        cm = r.cm;
        x = r.x;
        y = r.y;
    }
    EXPECT_LT(offset, 1.0F);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(plots, 0);  // below 25 cm
}

TEST_F(CalibrateFit, DistanceConvergesOnLargerFrames) {
    // The same geometry on a frame of 1024 rows (twice the pixels per cm):
    // the slice stage alone must bring the distance back from 3 % off.
    constexpr std::int32_t side = 1024;
    const Truth truth{6.0, 512.0, 511.0, 0.0};
    const float true_y = static_cast<float>(side - 1 - truth.cy);
    const float start_cm = 6.18F;
    show(truth, kLines, start_cm, 515.0F, true_y - 3.0F, side);
    float cm = start_cm, x = 515.0F, y = true_y - 3.0F;
    // Reached: 5.998 cm, (513.57, 510.43); 5.999, (513.00, 511.00);
    // 6.001, (512.50, 511.50).
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const Result r = fit(cm, x, y);
        EXPECT_EQ(r.status, 0);
        EXPECT_NEAR(r.cm, truth.cm, 0.005 * truth.cm);
        cm = r.cm;
        x = r.x;
        y = r.y;
    }
    EXPECT_LT(std::hypot(x - static_cast<float>(truth.cx), y - true_y), 1.0F);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(CalibrateFit, WithOneLineInTheSliceOnlyTheBoundedEllipseStepMovesTheDistance) {
    // Lines of a standard like the shipped corundum at 6 cm: only the
    // innermost (25.6 degrees) lies inside the horizontal slice (which
    // reaches 33.9 degrees), so the slice finds at most 2 of the 3 pairs it
    // needs and the distance moves only by the ellipse stage's semi-axis
    // step of 2 pixels.  That step is 2 of 186 pixels on a 512-row frame but
    // 2 of 372 on a 1024-row one: half the relative change per run
    // (6.18 cm -> 6.09 and -> 6.13).
    const std::vector<double> lines{25.6, 35.2, 37.8, 43.4};
    struct Case {
        std::int32_t side;
        float cm_after;  // from 6.18 cm after one run
    };
    for (const Case& c : {Case{512, 6.090F}, Case{1024, 6.129F}}) {
        SCOPED_TRACE(c.side);
        messages.clear();
        const double mid = c.side / 2;
        const Truth truth{6.0, mid, mid - 1.0, 0.0};
        const float true_y = static_cast<float>(c.side - 1 - truth.cy);
        show(truth, lines, 6.18F, static_cast<float>(mid) + 3.0F, true_y - 3.0F, c.side);
        const Result r = fit(6.18F, static_cast<float>(mid) + 3.0F, true_y - 3.0F);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(messages,
                  std::vector<std::string>{"CALIBRATION ERROR - Insufficent data points for slice. Need 3"});
        EXPECT_NEAR(r.cm, c.cm_after, 0.003);
    }
}

TEST_F(CalibrateFit, TheEllipseStepIsBounded) {
    // 10 pixels off at swing 0: the centre moves by at most 4 pixels per
    // axis, plus the rounding of the conic centre.
    const Truth truth;
    const float true_y = static_cast<float>(kSide - 1 - truth.cy);
    show(truth, kLines, 6.0F, 266.0F, true_y + 10.0F);
    const Result r = fit(6.0F, 266.0F, true_y + 10.0F);
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.x, 266.0F);
    EXPECT_GE(r.x, 266.0F - 4.5F);
    EXPECT_GT(r.y, true_y + 10.0F - 4.5F);
    EXPECT_LT(r.y, true_y + 10.0F);
}

TEST_F(CalibrateFit, StagesSkippedAndWhatTheyLeave) {
    struct Case {
        const char* what;
        Truth truth;
        std::vector<double> scene_lines;  // the frame's rings
        std::vector<double> list;         // the selected lines
        std::int32_t closed;              // of them closed conics (-1 all)
        float swing, start_cm, start_x, start_y;
        std::vector<std::string> said;    // messages in order
        bool centre_moves;
        double cm_tolerance;              // of the truth; 0: unchanged
    };
    const std::string no_ellipse = "Not an ellipse. Skipping to slice fit.";
    const std::string few_sectors = "CALIBRATION ERROR - Insufficent data points for ellipse. Need 4";
    const Case cases[] = {
        {"no lines", {}, kLines, {}, 0, 0.0F, 6.18F, 259.0F, 253.0F, {"No standard lines to fit."}, false, 0.0},
        {"no closed ring: the slice only", {}, kLines, kLines, 0, 0.0F, 6.18F, 259.0F, 253.0F,
         {no_ellipse}, false, 0.005},
        {"innermost ring's window not closed: the slice only", {6.0, 256.0, 255.0, -60.0},
         {30.0, 40.0, 50.0, 60.0}, {30.0, 40.0, 50.0, 60.0}, 1, -60.0F, 6.18F, 259.0F, 253.0F,
         {no_ellipse}, false, 0.005},
        {"beam left of the frame", {6.0, 256.0, 255.0, -40.0}, {20.0, 30.0, 40.0},
         {20.0, 30.0, 40.0}, -1, -40.0F, 6.0F, 259.0F, 253.0F, {}, true, 0.01},
        {"beam right of the frame", {6.0, 256.0, 255.0, 40.0}, {20.0, 30.0, 40.0},
         {20.0, 30.0, 40.0}, -1, 40.0F, 6.0F, 259.0F, 253.0F, {}, true, 0.01},
        {"innermost ring missing: every sector's maximum at its inner end", {}, {16.0, 22.0, 28.0},
         kLines, -1, 0.0F, 6.18F, 259.0F, 253.0F, {few_sectors}, false, 0.005},
        {"beam off the frame's edge: the ellipse result is not applied", {6.0, -2.0, 255.0, 0.0},
         kLines, kLines, -1, 0.0F, 6.0F, 0.5F, 256.0F, {}, false, 0.015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        show(c.truth, c.scene_lines, c.start_cm, c.start_x, c.start_y);
        rings = c.list;
        const Result r = fit(c.start_cm, c.start_x, c.start_y, c.swing, c.closed);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(r.x != c.start_x || r.y != c.start_y, c.centre_moves);
        if (c.cm_tolerance == 0.0)
            EXPECT_EQ(r.cm, c.start_cm);
        else
            EXPECT_NEAR(r.cm, c.truth.cm, c.cm_tolerance * c.truth.cm);
    }
}

TEST_F(CalibrateFit, FittingErrorsAskAndEscapeEndsTheFit) {
    const Truth truth;
    show(truth, kLines, 6.18F, 259.0F, 253.0F);
    std::filesystem::remove(system_dir.path() + "/profile.pro");  // every fit fails
    const std::string error = "CALIBRATION ERROR - profile fitting error";

    escape_at_error = true;
    Result r = fit(6.18F, 259.0F, 253.0F);
    EXPECT_EQ(r.status, kEscape);
    EXPECT_EQ(messages, std::vector<std::string>{error});
    EXPECT_EQ(r.cm, 6.18F);
    EXPECT_EQ(r.x, 259.0F);
    EXPECT_EQ(r.y, 253.0F);
    // DETPAR as written before anything was measured (the header's CENTER
    // and DISTANC are the start values).
    EXPECT_EQ(detpar(), (std::array<float, 6>{0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F}));

    // ENTER goes on with the next sector; the slice's failed fits are
    // skipped without a message.
    escape_at_error = false;
    messages.clear();
    r = fit(6.18F, 259.0F, 253.0F);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(messages.size(), 34U);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), error), 32);
    EXPECT_EQ(messages[32], "CALIBRATION ERROR - Insufficent data points for ellipse. Need 4");
    EXPECT_EQ(messages[33], "CALIBRATION ERROR - Insufficent data points for slice. Need 3");
    EXPECT_EQ(r.cm, 6.18F);
}

TEST_F(CalibrateFit, TheSliceCurveIsPlottedFrom25Centimetres) {
    // Beam inside the frame at 26 cm: the slice runs from below 0 to above.
    const Truth truth{26.0, 256.0, 255.0, 0.0};
    show(truth, {3.5, 7.0, 10.0}, 26.0F, 256.0F, 256.0F);
    fit(26.0F, 256.0F, 256.0F);
    EXPECT_EQ(plots, 1);
}

}  // namespace
}  // namespace drav
