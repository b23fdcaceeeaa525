// The calibration ring fit on frames of a powder standard at a known
// geometry (made by the simulated instrument's scene, or with sharp rings of
// the shipped standards): one run lands on the distance and the beam centre
// from a start off in both, the stages it skips and why, what a failed run
// leaves, the plot and what DETPAR holds afterwards.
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
#include "integration/calibrate_cmd.h"
#include "integration/integrate_bin.h"
#include "integration/integrate_sum.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_table.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "platform/instrument/sim_scene.h"
#include "platform/instrument/sim_standard.h"
#include "shell/cmd_support.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"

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
        env_guard.set("DRAV_SYSDATA", DRAV_SOURCE_DIR "/data/sysdata/");
        for (const char* name : {"DRAV$SYSTEM", "TEKO_SYSTEM", "TEKO$SYSTEM", "DRAV$SYSDATA", "TEKO_SYSDATA",
                                 "TEKO$SYSDATA"})
            env_guard.unset(name);
        calibrate_fit_services().press_enter = [this](TextIn message, StatusCode& status) {
            messages.emplace_back(text_trim(message));
            status = escape_at_error && messages.back() == "CALIBRATION ERROR - profile fitting error"
                         ? kEscape
                         : 0;
        };
        calibrate_fit_services().plot = [this](float, float) { ++plots; };
        // The sector integrations on one thread: the same curves as on every
        // core, without starting threads for each small sector.
        integrate_bin_services().threads = 1;
    }
    void TearDown() override {
        reset();
        test::VerbFixture::TearDown();
    }
    static void reset() {
        BRK_SET(0);
        calibrate_reset();
        calibrate_fit_services_reset();
        integrate_sum_services_reset();
        integrate_bin_services_reset();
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
        std::vector<double> widths;
        for (const double t : rings) {
            const double c = std::cos((t + swing) * std::numbers::pi / 180.0);
            widths.push_back(2.0 * c * c / distance * 180.0 / std::numbers::pi);
        }
        write_profile_file(rings, widths);
    }
    // Gaussian profiles at these 2-theta of these FWHM (degrees).
    void write_profile_file(const std::vector<double>& at, const std::vector<double>& widths) {
        const std::string file = system_dir.path() + "/profile.pro";
        std::filesystem::remove(file);
        const std::array<float, 4> w{1.54184F, 1.54056F, 1.54439F, 0.0F};
        for (std::size_t i = 0; i < at.size(); ++i) {
            const double t = at[i];
            const double fwhm = widths[i];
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

    // A frame of a shipped standard (SYSDATA:name) with sharp rings: each
    // line a Gaussian in 2-theta of the given FWHM (degrees), height by its
    // intensity, on a flat background, seen at distance cm with the beam at
    // (cx, cy) (column, row from the top) and swing 0, each pixel sampled at
    // 2 x 2 points; the detector's octagon is the whole frame, the profile
    // file holds the rings' lineshape, and the header the start geometry.
    void show_standard(const std::string& name, double cm, double cx, double cy, float start_cm,
                       float start_x, float start_y, std::int32_t side, double fwhm = 0.15) {
        std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/data/sysdata/" + name);
        std::string title;
        std::getline(in, title);
        std::vector<double> at, height;
        double d = 0.0, intensity = 0.0;
        while (in >> d >> intensity) {
            const double s = kLambda / (2.0 * d);
            if (s >= 1.0) continue;
            at.push_back(2.0 * std::asin(s) * 180.0 / std::numbers::pi);
            height.push_back(intensity / 100.0);
        }
        ASSERT_FALSE(at.empty());
        write_profile_file(std::vector<double>(at.begin(), at.begin() + std::min<std::ptrdiff_t>(15, std::ssize(at))),
                           std::vector<double>(std::min<std::size_t>(15, at.size()), fwhm));
        // The intensity by distance from the beam, tabulated every 1/32 pixel.
        const double distance = pixels_of(cm, side);
        const double sigma = fwhm / 2.354820045;
        constexpr double kPerPixel = 32.0;
        std::vector<double> radial(static_cast<std::size_t>(kPerPixel * 1.5 * side) + 2);
        for (std::size_t i = 0; i < radial.size(); ++i) {
            const double t = std::atan(static_cast<double>(i) / kPerPixel / distance) * 180.0 / std::numbers::pi;
            for (std::size_t k = 0; k < at.size(); ++k) {
                const double u = (t - at[k]) / sigma;
                if (std::fabs(u) < 6.0) radial[i] += height[k] * std::exp(-0.5 * u * u);
            }
        }
        const double top = *std::max_element(radial.begin(), radial.end());
        std::vector<double> image(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        for (std::int32_t r = 0; r < side; ++r)
            for (std::int32_t c = 0; c < side; ++c) {
                double v = 0.0;
                for (const double sy : {-0.25, 0.25})
                    for (const double sx : {-0.25, 0.25}) {
                        const double q = std::hypot(c + sx - cx, r + sy - cy) * kPerPixel;
                        const std::size_t i = static_cast<std::size_t>(q);
                        v += radial[i] + (q - static_cast<double>(i)) * (radial[i + 1] - radial[i]);
                    }
                image[static_cast<std::size_t>(r) * static_cast<std::size_t>(side) + static_cast<std::size_t>(c)] =
                    v / 4.0;
            }
        write_frame(
            "sharp.mfrm", side,
            [&](std::int32_t r, std::int32_t c) {
                return static_cast<std::int32_t>(std::lround(
                    100.0 + 100000.0 * image[static_cast<std::size_t>(r) * static_cast<std::size_t>(side) +
                                           static_cast<std::size_t>(c)] / top));
            },
            [&](HeaderBuffer& h) { test::put_beam_header(h, 0.0F, {start_x, start_y}, start_cm); });
        active_octagon().limits = whole_frame_octagon(side);
        ASSERT_EQ(DISPLAY_FRAME(1, spec("sharp.mfrm"), 0, 0, 100000, side / 2, side / 2, 1), 0);
        INTEGRATE_LOAD_ACTIVE_AREA();
    }

    void put_detpar(const std::array<float, 6>& v) {
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, kHdrDetpar, std::span<const float>(v), st);
        ASSERT_EQ(st, 0);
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

TEST_F(CalibrateFit, OneRunRecoversDistanceAndCentreFromAStartOffInBoth) {
    // 3 % off in the distance and 3 pixels in x and y, on frames of 512 and
    // 1024 rows (beam at column N/2, row N/2 - 1 from the top).  With lines
    // of a standard like the shipped corundum only the innermost (25.6
    // degrees) lies inside the horizontal slice (which reaches 33.9
    // degrees): the slice could not give the distance, the ring sectors do.
    const std::vector<double> corundum{25.6, 35.2, 37.8, 43.4};
    for (const std::vector<double>& lines : {kLines, corundum})
        for (const std::int32_t side : {512, 1024}) {
            SCOPED_TRACE(::testing::Message() << lines.front() << " degrees first, " << side);
            messages.clear();
            const double mid = side / 2;
            const Truth truth{6.0, mid, mid - 1.0, 0.0};
            const float true_y = static_cast<float>(side - 1 - truth.cy);
            const float start_cm = 6.18F, start_x = static_cast<float>(mid) + 3.0F, start_y = true_y - 3.0F;
            show(truth, lines, start_cm, start_x, start_y, side);
            const Result r = fit(start_cm, start_x, start_y);
            EXPECT_EQ(r.status, 0);
            EXPECT_NEAR(r.cm, truth.cm, 0.001 * truth.cm);
            EXPECT_NEAR(r.x, truth.cx, 0.1);
            EXPECT_NEAR(r.y, true_y, 0.1);
            // DETPAR holds the result against the header's own items (the
            // start values), the last two 0.
            const std::array<float, 6> p = detpar();
            EXPECT_FLOAT_EQ(p[0] + start_x, r.x);
            EXPECT_FLOAT_EQ(p[1] + start_y, r.y);
            EXPECT_NEAR(p[2] + start_cm, r.cm, 1e-5);
            EXPECT_EQ(p[3], 0.0F);
            EXPECT_EQ(p[4], 0.0F);
            EXPECT_EQ(p[5], 0.0F);
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(plots, 0);  // the ring sectors gave the geometry: no slice
        }
}

TEST_F(CalibrateFit, ShippedStandardsWithSharpRingsLandInOneCommand) {
    // One CALIBRATE /AUTO on frames of the shipped standards with rings of
    // FWHM 0.15 degrees, started 3.9 pixels (3, -2.5) and 2 % (further)
    // away from the truth.  Silver behenate's first ring at 12 cm lies 18
    // pixels from the beam on 512 rows, narrower than the table's window;
    // corundum's first ring at 12 cm lies beyond the frame along the axes
    // and is measured in its corners.  The command keeps the fit's own
    // resolution (the truth sits off the 0.5-pixel and 0.05-cm grids).
    struct Case {
        const char* standard;
        double cm;
        std::int32_t side;
    };
    const Case cases[] = {
        {"agbeh", 12.0, 512},    {"agbeh", 12.0, 1024}, {"agbeh", 30.0, 512},    {"agbeh", 30.0, 1024},
        {"agbeh", 60.0, 512},    {"agbeh", 60.0, 1024}, {"agbeh", 90.0, 512},    {"agbeh", 90.0, 1024},
        {"corundum", 12.0, 512}, {"corundum", 12.0, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + std::to_string(c.cm) + " cm, " + std::to_string(c.side));
        messages.clear();
        const double cx = c.side / 2 + 0.3, cy = c.side / 2 - 0.8;
        const double true_y = c.side - 1 - cy;
        const float start_cm = static_cast<float>(c.cm * 1.02);
        const float start_x = static_cast<float>(cx + 3.0), start_y = static_cast<float>(true_y - 2.5);
        show_standard(std::string(c.standard) + ".std", c.cm, cx, cy, start_cm, start_x, start_y, c.side);
        read_line("CALIBRATE " + std::string(c.standard) + " /AUTO=Y /DISTANCE=" + std::to_string(start_cm) +
                  " /X=" + std::to_string(start_x) + " /Y=" + std::to_string(start_y));
        std::int32_t mode = 1;
        ASSERT_EQ(CALIBRATE_CMD(mode), 0) << pending_error_text().str();
        const std::array<float, 6> p = detpar();
        EXPECT_NEAR(start_x + p[0], cx, 0.1);
        EXPECT_NEAR(start_y + p[1], true_y, 0.1);
        EXPECT_NEAR(start_cm + p[2], c.cm, 0.001 * c.cm);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

TEST_F(CalibrateFit, AStartTenPixelsOffIsReachedInBoundedRounds) {
    // A round moves the centre by at most 4 pixels per axis; the rounds of
    // one run go on until it has settled.
    const Truth truth;
    const float true_y = static_cast<float>(kSide - 1 - truth.cy);
    show(truth, kLines, 6.0F, 266.0F, true_y + 10.0F);
    const Result r = fit(6.0F, 266.0F, true_y + 10.0F);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.x, truth.cx, 0.1);
    EXPECT_NEAR(r.y, true_y, 0.1);
    EXPECT_NEAR(r.cm, truth.cm, 0.001 * truth.cm);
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
        StatusCode status;
        bool centre_moves;
        double cm_tolerance;              // of the truth; 0: unchanged
    };
    const std::string no_ellipse = "Not an ellipse. Skipping to slice fit.";
    const std::string few_sectors = "CALIBRATION ERROR - Insufficent data points for ellipse. Need 4";
    const Case cases[] = {
        {"no lines", {}, kLines, {}, 0, 0.0F, 6.18F, 259.0F, 253.0F, {"No standard lines to fit."}, -1, false, 0.0},
        {"no closed ring: the slice only", {}, kLines, kLines, 0, 0.0F, 6.18F, 259.0F, 253.0F, {no_ellipse}, 0,
         false, 0.005},
        {"innermost ring's window not closed: the slice only", {6.0, 256.0, 255.0, -60.0},
         {30.0, 40.0, 50.0, 60.0}, {30.0, 40.0, 50.0, 60.0}, 1, -60.0F, 6.18F, 259.0F, 253.0F, {no_ellipse}, 0,
         false, 0.005},
        {"beam left of the frame", {6.0, 256.0, 255.0, -40.0}, {20.0, 30.0, 40.0}, {20.0, 30.0, 40.0}, -1, -40.0F,
         6.0F, 259.0F, 253.0F, {}, 0, true, 0.01},
        {"beam right of the frame", {6.0, 256.0, 255.0, 40.0}, {20.0, 30.0, 40.0}, {20.0, 30.0, 40.0}, -1, 40.0F,
         6.0F, 259.0F, 253.0F, {}, 0, true, 0.01},
        {"innermost ring missing: every sector's maximum at its inner end", {}, {16.0, 22.0, 28.0}, kLines, -1,
         0.0F, 6.18F, 259.0F, 253.0F, {few_sectors}, 0, false, 0.005},
        {"beam off the frame's edge: the ellipse result is not applied", {6.0, -2.0, 255.0, 0.0}, kLines, kLines,
         -1, 0.0F, 6.0F, 0.5F, 256.0F, {}, 0, false, 0.015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        show(c.truth, c.scene_lines, c.start_cm, c.start_x, c.start_y);
        rings = c.list;
        const Result r = fit(c.start_cm, c.start_x, c.start_y, c.swing, c.closed);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(r.x != c.start_x || r.y != c.start_y, c.centre_moves);
        if (c.cm_tolerance == 0.0)
            EXPECT_EQ(r.cm, c.start_cm);
        else
            EXPECT_NEAR(r.cm, c.truth.cm, c.cm_tolerance * c.truth.cm);
    }
}

TEST_F(CalibrateFit, AFailedRunLeavesDetparAndTheValuesAsTheyWere) {
    const Truth truth;
    show(truth, kLines, 6.18F, 259.0F, 253.0F);
    std::filesystem::remove(system_dir.path() + "/profile.pro");  // every fit fails
    const std::string error = "CALIBRATION ERROR - profile fitting error";
    const std::array<float, 6> before{0.5F, -0.25F, 0.125F, 0.0F, 3.0F, 4.0F};
    struct Case {
        const char* what;
        bool escape;
        StatusCode status;
        std::size_t errors;  // profile fitting errors shown
        std::vector<std::string> then;
        std::string detail;
    };
    const Case cases[] = {
        // ESC at the first fitting error ends the run.
        {"escape", true, kEscape, 1, {}, ""},
        // ENTER goes on with the next sector; the slice's failed fits are
        // skipped without a message; the run fails with the slice's message.
        {"enter", false, -1, 32,
         {"CALIBRATION ERROR - Insufficent data points for ellipse. Need 4",
          "CALIBRATION ERROR - Insufficent data points for slice. Need 3"},
         "CALIBRATION ERROR - Insufficent data points for slice. Need 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        pending_error_text_reset();
        put_detpar(before);
        escape_at_error = c.escape;
        const Result r = fit(6.18F, 259.0F, 253.0F);
        EXPECT_EQ(r.status, c.status);
        ASSERT_EQ(messages.size(), c.errors + c.then.size());
        EXPECT_EQ(static_cast<std::size_t>(std::count(messages.begin(), messages.end(), error)), c.errors);
        EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(c.errors), messages.end()),
                  c.then);
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())), c.detail);
        EXPECT_EQ(r.cm, 6.18F);
        EXPECT_EQ(r.x, 259.0F);
        EXPECT_EQ(r.y, 253.0F);
        EXPECT_EQ(detpar(), before);
    }
}

TEST_F(CalibrateFit, TheSliceCurveIsPlottedFrom25CentimetresWhenTheSliceRuns) {
    // Beam inside the frame: the slice runs from below 0 to above.  It runs
    // (and its curve is plotted once) only when the ring sectors cannot give
    // the geometry.
    struct Case {
        double cm;
        std::int32_t closed;
        int plots;
    };
    for (const Case& c : {Case{26.0, 0, 1}, Case{26.0, -1, 0}, Case{24.0, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.cm << " cm, closed " << c.closed);
        plots = 0;
        const Truth truth{c.cm, 256.0, 255.0, 0.0};
        show(truth, {3.5, 7.0, 10.0}, static_cast<float>(c.cm), 256.0F, 256.0F);
        EXPECT_EQ(fit(static_cast<float>(c.cm), 256.0F, 256.0F, 0.0F, c.closed).status, 0);
        EXPECT_EQ(plots, c.plots);
    }
}

}  // namespace
}  // namespace drav
