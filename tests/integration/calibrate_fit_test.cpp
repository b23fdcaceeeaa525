// The calibration ring fit on frames of a powder standard at a known
// geometry (made by the simulated instrument's scene, or with sharp rings of
// the shipped standards): one run lands on the distance and the beam centre
// from a start off in both, the stages it skips and why, what a failed run
// leaves, the plot and what DETPAR holds afterwards.
#include "integration/calibrate_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "corrections/mask_store.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/verb_fixture.h"
#include "frames/conic_geometry.h"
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
#include "settings/correction_state.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "sim/sim_scene.h"
#include "sim/sim_standard.h"
#include "support/test_env.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "drav_source_dir.h"
#include "integration/test_frame_side.h"

namespace drav {
namespace {

using test::kSide;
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
            status = 0;
        };
        calibrate_fit_services().plot = [this](float, float) { ++plots; };
        log_reset();
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn text) {
            log.emplace_back(text_trim(text));
            return 0;
        };
        calibrate_fit_services().ask_yes_no = [this](TextIn question, StatusCode& status) {
            questions.emplace_back(text_trim(question));
            status = go_on ? 0 : kInterruptedByUser;
        };
        // The sector integrations on one thread: the same curves as on every
        // core, without starting threads for each small sector.
        integrate_bin_services().threads = 1;
    }
    void TearDown() override {
        reset();
        log_reset();
        log_services_reset();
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
    // With a file of SYSDATA: the standard is that file (its intensities),
    // else lines of equal intensity; beam_stop: the simulated stop's radius
    // (pixels; its arm runs down).
    void show(const Truth& truth, const std::vector<double>& lines, float start_cm, float start_x,
              float start_y, std::int32_t side = kSide, double beam_stop = 0.0, const std::string& file = "") {
        std::string text = standard_text(lines);
        if (!file.empty()) {
            std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/data/sysdata/" + file);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::vector<SimStandardLine> standard = sim_parse_standard(text, "test", [](std::string_view) {});
        rings.clear();
        for (const SimStandardLine& l : standard)
            rings.push_back(2.0 * std::asin(kLambda / (2.0 * l.d)) * 180.0 / std::numbers::pi);
        ASSERT_TRUE(file.empty() ? standard.size() == lines.size() : !standard.empty());
        SimSceneSetup scene;
        scene.size = side;
        scene.distance = pixels_of(truth.cm, side);
        scene.swing = truth.swing;
        scene.lambda = kLambda;
        scene.centre_x = truth.cx;
        scene.centre_y = truth.cy;
        scene.rings = sim_rings_of_standard(standard, kLambda, 20.0);
        scene.beam_stop = beam_stop;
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

    // A frame of a shipped standard (SYSDATA:name) with sharp rings, made
    // here independently of the simulated instrument: each line a Gaussian
    // in 2-theta of FWHM `fwhm` (degrees), height by its intensity, seen on
    // a flat detector at `cm` with the beam at (cx, cy) (column, row from the
    // top), each pixel sampled at 2 x 2 points.  Noise-free (peak 0) the
    // strongest ring stands 100000 over 100; otherwise `peak` counts over
    // `background`, drawn as Poisson counts with a fixed seed.  A real
    // frame's faults on top: the beam stop (a disc of radius `stop` pixels)
    // and its arm (a band `arm` pixels wide from the beam to the right edge)
    // read `shadow` counts; a module gap (a band `gap` pixels wide down
    // through the beam) reads 0 and is masked; the upper-left quadrant may
    // read 0; the rings after the first two may be weakened by a factor.
    struct RingScene {
        std::string standard = "agbeh.std";
        double cm = 12.0;
        std::int32_t side = 512;
        double cx = 256.0, cy = 255.0;
        double fwhm = 0.15;
        double peak = 0.0, background = 0.0;
        double stop = 0.0, arm = 0.0, shadow = 2.0;
        double gap = 0.0;
        bool empty_quadrant = false;
        double outer = 1.0;
        std::uint64_t seed = 20261215;  // of the Poisson counts
        // Beyond this many pixels from the beam the background alone (no arm,
        // gap or empty quadrant with it); 0: the rings everywhere.
        double reach = 0.0;
        // Silver behenate's orders 1 to this, all of one height (a long
        // exposure, which shows orders a standard file does not list); 0:
        // the lines of the standard file by their intensities.
        int orders = 0;
        // A CCD's read noise (counts r.m.s.) added to every pixel, the sum
        // clipped at 0.
        double read_noise = 0.0;
        // A ring of another substance at this d (A; 0: none), as high as
        // the strongest line.
        double foreign_d = 0.0;
    };
    void show_rings(const RingScene& s, float start_cm, float start_x, float start_y) {
        std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/data/sysdata/" + s.standard);
        std::string title;
        std::getline(in, title);
        std::vector<double> at, height;
        double d = 0.0, intensity = 0.0;
        while (in >> d >> intensity) {
            const double sn = kLambda / (2.0 * d);
            if (sn >= 1.0) continue;
            at.push_back(2.0 * std::asin(sn) * 180.0 / std::numbers::pi);
            height.push_back(intensity / 100.0 * (at.size() > 2 ? s.outer : 1.0));
        }
        if (s.orders > 0) {
            at.clear();
            height.clear();
            for (int n = 1; n <= s.orders; ++n) {
                at.push_back(2.0 * std::asin(n * kLambda / (2.0 * 58.38)) * 180.0 / std::numbers::pi);
                height.push_back(1.0);
            }
        }
        ASSERT_FALSE(at.empty());
        const std::size_t listed = at.size();
        if (s.foreign_d > 0.0) {
            at.push_back(2.0 * std::asin(kLambda / (2.0 * s.foreign_d)) * 180.0 / std::numbers::pi);
            height.push_back(*std::max_element(height.begin(), height.end()));
        }
        at.resize(std::max(listed, at.size()));
        write_profile_file(std::vector<double>(at.begin(), at.begin() + std::min<std::ptrdiff_t>(15, std::ssize(at))),
                           std::vector<double>(std::min<std::size_t>(15, at.size()), s.fwhm));
        // The intensity by distance from the beam, tabulated every 1/32 pixel.
        const std::int32_t side = s.side;
        const double distance = pixels_of(s.cm, side);
        const double sigma = s.fwhm / 2.354820045;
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
        const bool noisy = s.peak > 0.0;
        ASSERT_TRUE(s.reach == 0.0 || (s.arm == 0.0 && s.gap == 0.0 && !s.empty_quadrant && s.stop < s.reach));
        std::mt19937_64 random(s.seed);
        // The background beyond the reach: Poisson counts by the inverse of
        // their distribution, one uniform draw a pixel.
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        auto flat = [&, none = std::exp(-s.background)] {
            const double u = uniform(random);
            double p = none, sum = none;
            std::int32_t k = 0;
            while (u > sum && k < 1000) {
                ++k;
                p *= s.background / k;
                sum += p;
            }
            return k;
        };
        const double reach2 = s.reach * s.reach;
        std::vector<std::int32_t> counts(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        MSK_CREATE(side, side);
        for (std::int32_t r = 0; r < side; ++r)
            for (std::int32_t c = 0; c < side; ++c) {
                const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(side) + static_cast<std::size_t>(c);
                if (s.reach > 0.0 && (c - s.cx) * (c - s.cx) + (r - s.cy) * (r - s.cy) > reach2) {
                    counts[at] = noisy ? flat() : 100;
                    continue;
                }
                double v = 0.0;
                for (const double sy : {-0.25, 0.25})
                    for (const double sx : {-0.25, 0.25}) {
                        const double q = std::hypot(c + sx - s.cx, r + sy - s.cy) * kPerPixel;
                        const std::size_t i = static_cast<std::size_t>(q);
                        v += radial[i] + (q - static_cast<double>(i)) * (radial[i + 1] - radial[i]);
                    }
                v = v / 4.0 / top;
                double expected = noisy ? s.background + s.peak * v : 100.0 + 100000.0 * v;
                const double dx = c - s.cx, dy = r - s.cy;
                if (std::hypot(dx, dy) <= s.stop || (dx >= 0.0 && std::fabs(dy) <= s.arm / 2.0)) expected = s.shadow;
                if (s.empty_quadrant && dx < 0.0 && dy < 0.0) expected = 0.0;
                if (std::fabs(dx) <= s.gap / 2.0) {
                    expected = 0.0;
                    MSK_SET_PIXEL(c, r);
                }
                std::int32_t n = static_cast<std::int32_t>(std::lround(expected));
                if (noisy && expected > 0.0) n = std::poisson_distribution<std::int32_t>(expected)(random);
                if (s.read_noise > 0.0)
                    n = std::max<std::int32_t>(
                        0, n + static_cast<std::int32_t>(
                                   std::lround(std::normal_distribution<double>(0.0, s.read_noise)(random))));
                counts[at] = n;
            }
        const bool masked = s.gap > 0.0;
        active_octagon().limits = whole_frame_octagon(side);
        write_frame(
            "sharp.mfrm", side,
            [&](std::int32_t r, std::int32_t c) {
                return counts[static_cast<std::size_t>(r) * static_cast<std::size_t>(side) + static_cast<std::size_t>(c)];
            },
            [&](HeaderBuffer& h) {
                test::put_beam_header(h, 0.0F, {start_x, start_y}, start_cm);
                StatusCode st = 0;
                HDR_PUT_TEXT(h, kHdrBitmask, masked ? "$MASK" : "$NULL", 0, st);
                const std::array<std::int32_t, 8> whole = whole_frame_octagon(side);
                HDR_PUT_NUM(h, kHdrOctmask, std::span<const std::int32_t>(whole), st);
            });
        const std::int32_t shown = noisy ? static_cast<std::int32_t>(s.peak + s.background) : 100000;
        ASSERT_EQ(DISPLAY_FRAME(1, spec("sharp.mfrm"), 0, 0, shown, side / 2, side / 2, 1), 0);
        slot_mask_name(1).set(masked ? "$MASK" : "");
        INTEGRATE_LOAD_ACTIVE_AREA();
    }
    // Silver behenate at 12 cm on side rows, the beam near the middle, at
    // these counts (0: noise-free), optionally with the beam stop and its arm
    // (15 and 16 pixels on 1024 rows).
    static RingScene real_scene(std::int32_t side, double peak, double background, bool stop_and_arm) {
        RingScene s;
        s.side = side;
        s.cx = side / 2 + 0.3;
        s.cy = side / 2 - 0.8;
        s.peak = peak;
        s.background = background;
        if (stop_and_arm) {
            const double scale = side / 1024.0;
            s.stop = 15.0 * scale;
            s.arm = 16.0 * scale;
        }
        return s;
    }
    void show_standard(const std::string& name, double cm, double cx, double cy, float start_cm,
                       float start_x, float start_y, std::int32_t side, double fwhm = 0.15) {
        RingScene s;
        s.standard = name;
        s.cm = cm;
        s.side = side;
        s.cx = cx;
        s.cy = cy;
        s.fwhm = fwhm;
        show_rings(s, start_cm, start_x, start_y);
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

    testing::EnvGuard env_guard;
    testing::TempDir system_dir;
    std::vector<double> rings;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> log;  // the lines written to the log
    bool go_on = true;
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

// One CALIBRATE /AUTO on frames of the shipped standards with rings of FWHM
// 0.15 degrees, started 3.9 pixels (3, -2.5) and 2 % (further) away from the
// truth.  Silver behenate's first ring at 12 cm lies 18 pixels from the beam
// on 512 rows, narrower than the table's window; corundum's first ring at
// 12 cm lies beyond the frame along the axes and is measured in its corners.
// The command keeps the fit's own resolution (the truth sits off the
// 0.5-pixel and 0.05-cm grids).  One test a case, so that each stays short in
// the slow sanitizer build.
struct ShippedStandardCase {
    const char* standard;
    double cm;
    std::int32_t side;
};
constexpr ShippedStandardCase kShippedStandardCases[] = {
    {"agbeh", 12.0, 512},    {"agbeh", 12.0, 1024}, {"agbeh", 30.0, 512},    {"agbeh", 30.0, 1024},
    {"agbeh", 60.0, 512},    {"agbeh", 60.0, 1024}, {"agbeh", 90.0, 512},    {"agbeh", 90.0, 1024},
    {"corundum", 12.0, 512}, {"corundum", 12.0, 1024},
};

class CalibrateFitShippedStandard : public CalibrateFit, public ::testing::WithParamInterface<int> {};

TEST_P(CalibrateFitShippedStandard, SharpRingsLandInOneCommand) {
    const ShippedStandardCase& c = kShippedStandardCases[GetParam()];
    SCOPED_TRACE(std::string(c.standard) + " " + std::to_string(c.cm) + " cm, " + std::to_string(c.side));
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

INSTANTIATE_TEST_SUITE_P(Cases, CalibrateFitShippedStandard,
                         ::testing::Range(0, static_cast<int>(std::size(kShippedStandardCases))));

// Silver behenate at 12 cm with rings of FWHM 0.15 degrees, the beam stop
// and its arm in every frame, at low counts (the strongest ring 200 over 5)
// and high (2000 over 20).  Each case starts 3 to 8 pixels and 2 to 4 %
// away; one CALIBRATE /AUTO lands within 0.1 pixel and 0.1 %.  Sectors that
// cross the arm see no ring; the gap is masked and reads 0; the empty
// quadrant holds no counts at all.  One test a case, so that each stays
// short in the slow sanitizer build.
struct RealFrameCase {
    const char* what;
    std::int32_t side;
    double gap;
    bool empty_quadrant;
    double outer;
    float dx, dy, dcm;  // the start's offset (pixels, fraction)
};
constexpr RealFrameCase kRealFrameCases[] = {
    {"beam stop and arm", 1024, 0.0, false, 1.0, 3.0F, -2.5F, 0.02F},
    {"module gap through the beam", 1024, 12.0, false, 1.0, -5.0F, 4.0F, -0.03F},
    {"a quadrant without counts", 1024, 0.0, true, 1.0, 6.0F, 5.0F, 0.04F},
    {"weak outer rings", 1024, 0.0, false, 0.2, -4.0F, -6.0F, -0.025F},
    {"beam stop and arm on 2048 rows", 2048, 0.0, false, 1.0, 5.0F, -6.0F, 0.03F},
};
struct RealFrameCounts {
    double peak, background;
};
constexpr RealFrameCounts kRealFrameCounts[] = {{200.0, 5.0}, {2000.0, 20.0}};

class CalibrateFitRealFrame : public CalibrateFit,
                              public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(CalibrateFitRealFrame, FaultsDoNotMoveTheResult) {
    const RealFrameCase& c = kRealFrameCases[std::get<0>(GetParam())];
    const RealFrameCounts& counts = kRealFrameCounts[std::get<1>(GetParam())];
    SCOPED_TRACE(::testing::Message() << c.what << ", " << counts.peak << " over " << counts.background);
    messages.clear();
    RingScene s = real_scene(c.side, counts.peak, counts.background, true);
    const double scale = c.side / 1024.0;
    s.gap = c.gap * scale;
    s.empty_quadrant = c.empty_quadrant;
    s.outer = c.outer;
    const double true_y = c.side - 1 - s.cy;
    const float start_cm = static_cast<float>(s.cm * (1.0 + c.dcm));
    const float start_x = static_cast<float>(s.cx + c.dx), start_y = static_cast<float>(true_y + c.dy);
    show_rings(s, start_cm, start_x, start_y);
    read_line("CALIBRATE agbeh /AUTO=Y /DISTANCE=" + std::to_string(start_cm) +
              " /X=" + std::to_string(start_x) + " /Y=" + std::to_string(start_y));
    std::int32_t mode = 1;
    const StatusCode status = CALIBRATE_CMD(mode);
    ASSERT_EQ(status, 0) << pending_error_text().str();
    const std::array<float, 6> p = detpar();
    const double x = start_x + p[0], y = start_y + p[1], cm = start_cm + p[2];
    EXPECT_NEAR(x, s.cx, 0.1);
    EXPECT_NEAR(y, true_y, 0.1);
    EXPECT_NEAR(cm, s.cm, 0.001 * s.cm);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrateFitRealFrame,
                         ::testing::Combine(::testing::Range(0, 5), ::testing::Range(0, 2)));

// Silver behenate at 12 cm with rings of FWHM 0.15 degrees whose header
// (CENTER, DISTANC) is 8 to 20 pixels and 8 to 10 % off the truth: the beam
// moved since the last calibration.  One CALIBRATE /AUTO from the header with
// the form's default deltas lands within 0.1 pixel and 0.1 %, or, where the
// rings cannot be found, fails with what it saw and leaves DETPAR and TYPE
// as they were.  One test a case, so that each stays short in the slow
// sanitizer build.
struct FarStartCase {
    const char* what;
    std::int32_t side;
    double peak, background;  // 0: noise-free
    bool stop_and_arm;
    float dx, dy, dcm;        // the header's offset (pixels, fraction)
    const char* message;      // the failure's message; nullptr: found
};
constexpr FarStartCase kFarStartCases[] = {
    {"clean", 1024, 0.0, 0.0, false, 15.0F, -8.0F, 0.10F, nullptr},
    {"clean, short start", 1024, 0.0, 0.0, false, -12.0F, 14.0F, -0.10F, nullptr},
    {"beam stop and arm, counts up to 1000", 1024, 1000.0, 10.0, true, -20.0F, 0.0F, 0.10F, nullptr},
    {"beam stop and arm, frame maximum 35", 1024, 30.0, 2.0, true, 8.0F, 8.0F, -0.08F, nullptr},
    {"beam stop and arm on 2048 rows", 2048, 1000.0, 10.0, true, 12.0F, -16.0F, 0.09F, nullptr},
    {"clean on 512 rows", 512, 0.0, 0.0, false, -10.0F, -10.0F, 0.08F, nullptr},
    // No ring anywhere: neither stage finds points.
    {"no rings at all", 1024, 0.001, 50.0, true, 8.0F, 8.0F, 0.08F, "no ring of the standard found near "},
    // Beyond the search: the refined rings miss the frame's peaks.
    {"60 pixels away", 1024, 1000.0, 10.0, true, 60.0F, 0.0F, 0.10F, "start closer or raise deltas"},
};

class CalibrateFitFarStart : public CalibrateFit, public ::testing::WithParamInterface<int> {};

TEST_P(CalibrateFitFarStart, LandsOnTheRingsOrFailsChangingNothing) {
    const FarStartCase& c = kFarStartCases[GetParam()];
    SCOPED_TRACE(c.what);
    RingScene s = real_scene(c.side, c.peak, c.background, c.stop_and_arm);
    const double true_y = c.side - 1 - s.cy;
    const float start_cm = static_cast<float>(s.cm * (1.0 + c.dcm));
    const float start_x = static_cast<float>(s.cx + c.dx), start_y = static_cast<float>(true_y + c.dy);
    show_rings(s, start_cm, start_x, start_y);
    const std::array<float, 6> before{0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    put_detpar(before);
    // The configured octagon (of 1024 rows) as the frame's active area: a
    // 2048-row frame keeps all of it, not its first quadrant.
    active_octagon().limits = ActiveOctagon{}.limits;
    read_line("CALIBRATE agbeh /AUTO=Y");
    std::int32_t mode = 1;
    const StatusCode status = CALIBRATE_CMD(mode);
    FixedText<80> type;
    StatusCode st = 0;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, st);
    const std::array<float, 6> p = detpar();
    if (c.message != nullptr) {
        EXPECT_EQ(status, -1);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rfind("CALIBRATION ERROR - ", 0), 0U) << messages.back();
        EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
        // The centre named is the one given, not one a search went to.
        if (std::string_view(c.message).starts_with("no ring")) {
            char centre[64];
            std::snprintf(centre, sizeof centre, "%.1f, %.1f", static_cast<double>(start_x),
                          static_cast<double>(start_y));
            EXPECT_EQ(messages.back().rfind(std::string("CALIBRATION ERROR - ") + c.message + centre, 0), 0U)
                << messages.back();
        }
        EXPECT_EQ(p, before);
        EXPECT_EQ(std::string(text_trim(type.view())), "UNWARPED");
        return;
    }
    ASSERT_EQ(status, 0) << pending_error_text().str();
    EXPECT_NEAR(start_x + p[0], s.cx, 0.1);
    EXPECT_NEAR(start_y + p[1], true_y, 0.1);
    EXPECT_NEAR(start_cm + p[2], s.cm, 0.001 * s.cm);
    EXPECT_EQ(std::string(text_trim(type.view())), "UNWARPED, CALIBRATED");
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Every ring of the list measured all round (the arm's shadow aside).
    const std::vector<CalibrateRingReport>& report = calibrate_fit_report();
    EXPECT_EQ(report.size(), 5U);
    for (const CalibrateRingReport& r : report) {
        SCOPED_TRACE(r.two_theta);
        EXPECT_FALSE(r.left_out);
        EXPECT_GE(r.used, 24);
    }
    // At most one question a run about sectors that could not be fitted.
    EXPECT_LE(questions.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrateFitFarStart,
                         ::testing::Range(0, static_cast<int>(std::size(kFarStartCases))));

// The simulated silver behenate (rings of 2 pixels FWHM, the beam stop and
// its arm) on 1024 rows at 6 cm, where the frame reaches 34 degrees and the
// first ring lies 20 pixels from the beam, and at 12 cm; one CALIBRATE /AUTO
// from the truth and from a start off by 4 pixels and 3 %.  One test a case,
// so that each stays short in the slow sanitizer build.
struct ShortDistanceCase {
    double cm;
    float dx, dy, dcm;
};
constexpr ShortDistanceCase kShortDistanceCases[] = {
    {6.0, 0.0F, 0.0F, 0.0F}, {6.0, 3.0F, -2.5F, 0.03F}, {12.0, 0.0F, 0.0F, 0.0F}, {12.0, -2.5F, 3.0F, -0.03F}};

class CalibrateFitShortDistance : public CalibrateFit, public ::testing::WithParamInterface<int> {};

TEST_P(CalibrateFitShortDistance, SilverBehenateLandsAsExactlyAsFurtherAway) {
    const ShortDistanceCase& c = kShortDistanceCases[GetParam()];
    SCOPED_TRACE(::testing::Message() << c.cm << " cm, start " << c.dx << " " << c.dy << " " << c.dcm);
    const Truth truth{c.cm, 512.3, 510.6, 0.0};
    const float true_y = static_cast<float>(1023 - truth.cy);
    const float start_cm = static_cast<float>(c.cm * (1.0 + c.dcm));
    const float start_x = static_cast<float>(truth.cx) + c.dx, start_y = true_y + c.dy;
    show(truth, {}, start_cm, start_x, start_y, 1024, 10.0, "agbeh.std");
    read_line("CALIBRATE agbeh /AUTO=Y /DISTANCE=" + std::to_string(start_cm) + " /X=" + std::to_string(start_x) +
              " /Y=" + std::to_string(start_y));
    std::int32_t mode = 1;
    ASSERT_EQ(CALIBRATE_CMD(mode), 0) << pending_error_text().str();
    const std::array<float, 6> p = detpar();
    EXPECT_NEAR(start_x + p[0], truth.cx, 0.1);
    EXPECT_NEAR(start_y + p[1], true_y, 0.1);
    EXPECT_NEAR(start_cm + p[2], c.cm, 0.001 * c.cm);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrateFitShortDistance,
                         ::testing::Range(0, static_cast<int>(std::size(kShortDistanceCases))));

TEST_F(CalibrateFit, TheSliceLeavesOutLinesInTheArmsShadow) {
    // The slice alone (no closed ring given) through a frame whose beam-stop
    // arm covers the slice on the right of the beam: the lines there hold
    // no peak and are left out; the lines on the left give the distance.
    for (const double peak : {200.0, 2000.0}) {
        SCOPED_TRACE(peak);
        messages.clear();
        RingScene s;
        s.side = 1024;
        s.cx = 512.3;
        s.cy = 511.2;
        s.peak = peak;
        s.background = peak / 40.0;
        s.stop = 15.0;
        s.arm = 24.0;
        const float true_y = static_cast<float>(1023 - s.cy);
        show_rings(s, 12.36F, 512.3F, true_y);
        rings.clear();
        for (const double d : {58.38, 29.19, 19.46, 14.595, 11.676})
            rings.push_back(2.0 * std::asin(kLambda / (2.0 * d)) * 180.0 / std::numbers::pi);
        const Result r = fit(12.36F, 512.3F, true_y, 0.0F, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_NEAR(r.cm, 12.0, 0.005 * 12.0);
        const std::vector<CalibrateRingReport>& report = calibrate_fit_report();
        ASSERT_FALSE(report.empty());
        EXPECT_TRUE(report.back().slice);
        EXPECT_GE(report.back().no_peak + report.back().faint, 5);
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
    const Case cases[] = {
        {"no lines", {}, kLines, {}, 0, 0.0F, 6.18F, 259.0F, 253.0F, {"No standard lines to fit."}, -1, false, 0.0},
        {"no closed ring: the slice only", {}, kLines, kLines, 0, 0.0F, 6.18F, 256.0F, 256.0F, {no_ellipse}, 0,
         false, 0.005},
        // The slice gives the distance only: with the centre 4 pixels off
        // its rings miss the frame's, and the run fails.
        {"no closed ring, the centre off: the slice's rings miss", {}, kLines, kLines, 0, 0.0F, 6.18F, 259.0F,
         253.0F, {no_ellipse, "CALIBRATION ERROR - 0 of 3 rings on the data (0 sectors): start closer or raise deltas"},
         -1, false, 0.0},
        {"innermost ring's window not closed: the slice only", {6.0, 256.0, 255.0, -60.0},
         {30.0, 40.0, 50.0, 60.0}, {30.0, 40.0, 50.0, 60.0}, 1, -60.0F, 6.18F, 256.0F, 256.0F, {no_ellipse}, 0,
         false, 0.005},
        {"beam left of the frame", {6.0, 256.0, 255.0, -40.0}, {20.0, 30.0, 40.0}, {20.0, 30.0, 40.0}, -1, -40.0F,
         6.0F, 259.0F, 253.0F, {}, 0, true, 0.01},
        {"beam right of the frame", {6.0, 256.0, 255.0, 40.0}, {20.0, 30.0, 40.0}, {20.0, 30.0, 40.0}, -1, 40.0F,
         6.0F, 259.0F, 253.0F, {}, 0, true, 0.01},
        {"innermost ring missing: the other rings give the geometry", {}, {16.0, 22.0, 28.0}, kLines, -1,
         0.0F, 6.18F, 259.0F, 253.0F, {}, 0, true, 0.001},
        // The ellipse result (the beam off the frame) is not applied and the
        // slice cannot move the centre 2.5 pixels: the rings miss the frame's.
        {"beam off the frame's edge: the ellipse result is not applied", {6.0, -2.0, 255.0, 0.0}, kLines, kLines,
         -1, 0.0F, 6.0F, 0.5F, 256.0F,
         {"CALIBRATION ERROR - 2 of 4 rings on the data (62 sectors): start closer or raise deltas"}, -1, false,
         0.0},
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

TEST_F(CalibrateFit, WithoutAReadableProfileOneMessageNamesItAndNothingChanges) {
    // No profile in SYSTEM:, or a file that is no profile: one message names
    // the file and how to make one, and the run ends there (no message per
    // sector), leaving DETPAR and the values as they were.
    const Truth truth;
    show(truth, kLines, 6.18F, 259.0F, 253.0F);
    const std::string file = system_dir.path() + "/profile.pro";
    const std::array<float, 6> before{0.5F, -0.25F, 0.125F, 0.0F, 3.0F, 4.0F};
    for (const bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "not a profile" : "missing");
        std::filesystem::remove(file);
        if (garbage) std::ofstream(file) << "this is no profile\n";
        messages.clear();
        pending_error_text_reset();
        put_detpar(before);
        const Result r = fit(6.18F, 259.0F, 253.0F);
        EXPECT_EQ(r.status, -1);
        ASSERT_EQ(messages.size(), 1U);
        const std::string& m = messages.front();
        EXPECT_EQ(m, "No DRAV$SYSTEM:profile.pro: use PEAKS /PROFILE /NEW");
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())), m);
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

// Silver behenate frames on which a calibration is easily confidently
// wrong: a header at about twice or half the true distance (the standard's
// rings then fall on every second ring of the frame, or every second ring
// of the standard on none), frames without any ring, and frames of very few
// counts (background 1, ring peaks about 12 counts).  One CALIBRATE /AUTO
// from the header lands within 0.1 pixel and 0.1 %, or says that its
// result is uncertain beyond them (with errors that hold the truth), or
// fails with its message and leaves DETPAR and TYPE as they were; a frame
// without rings always fails.  One test a case, so that each stays short in the slow
// sanitizer build.
struct TruthOrFailureCase {
    const char* what;
    std::int32_t side;
    double cm;                // the truth
    double header_cm;         // the header's distance
    double peak, background;  // 0: noise-free
    bool stop_and_arm;
    float dx, dy;             // the header's centre off the truth (pixels)
    bool must_fail;
};
constexpr TruthOrFailureCase kTruthOrFailureCases[] = {
    {"header at twice the distance", 1024, 6.0, 12.0, 0.0, 0.0, false, 2.0F, -1.0F, false},
    {"header at twice the distance, beam stop", 1024, 6.0, 12.0, 1000.0, 10.0, true, 2.0F, -1.0F, false},
    {"header at twice the distance on 2048 rows", 2048, 6.0, 12.0, 0.0, 0.0, false, 3.0F, 2.0F, false},
    {"header at twice the distance on 2048 rows, beam stop", 2048, 6.0, 12.0, 1000.0, 10.0, true, 3.0F, 2.0F, false},
    {"header at half the distance", 1024, 12.0, 6.0, 0.0, 0.0, false, -2.0F, 1.0F, false},
    {"header at half the distance, beam stop", 1024, 12.0, 6.0, 1000.0, 10.0, true, -2.0F, 1.0F, false},
    {"header at half the distance on 2048 rows", 2048, 12.0, 6.0, 0.0, 0.0, false, 2.0F, 3.0F, false},
    {"header at half the distance on 2048 rows, beam stop", 2048, 12.0, 6.0, 1000.0, 10.0, true, 2.0F, 3.0F, false},
    {"no rings on 512 rows", 512, 12.0, 12.0, 0.001, 10.0, false, 0.0F, 0.0F, true},
    {"no rings on 1024 rows", 1024, 12.0, 12.0, 0.001, 10.0, true, 0.0F, 0.0F, true},
    {"no rings on 2048 rows", 2048, 12.0, 12.0, 0.001, 10.0, true, 0.0F, 0.0F, true},
    {"low counts, 512 rows at 6 cm", 512, 6.0, 6.18, 11.0, 1.0, false, 2.0F, -1.5F, false},
    {"low counts, 512 rows at 12 cm", 512, 12.0, 12.36, 11.0, 1.0, false, 2.0F, -1.5F, false},
    {"low counts, 1024 rows at 6 cm", 1024, 6.0, 6.18, 11.0, 1.0, false, 2.0F, -1.5F, false},
};

class CalibrateFitTruthOrFailure : public CalibrateFit, public ::testing::WithParamInterface<int> {};

TEST_P(CalibrateFitTruthOrFailure, LandsOnTheTruthOrFailsChangingNothing) {
    const TruthOrFailureCase& c = kTruthOrFailureCases[GetParam()];
    SCOPED_TRACE(c.what);
    RingScene s = real_scene(c.side, c.peak, c.background, c.stop_and_arm);
    s.cm = c.cm;
    const double true_y = c.side - 1 - s.cy;
    const float start_cm = static_cast<float>(c.header_cm);
    const float start_x = static_cast<float>(s.cx + c.dx), start_y = static_cast<float>(true_y + c.dy);
    show_rings(s, start_cm, start_x, start_y);
    const std::array<float, 6> before{0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    put_detpar(before);
    read_line("CALIBRATE agbeh /AUTO=Y");
    std::int32_t mode = 1;
    const StatusCode status = CALIBRATE_CMD(mode);
    FixedText<80> type;
    StatusCode st = 0;
    HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, st);
    const std::array<float, 6> p = detpar();
    if (status != 0 || c.must_fail) {
        EXPECT_EQ(status, -1);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().rfind("CALIBRATION ERROR - ", 0), 0U) << messages.back();
        // A frame without rings: no stage finds a point, said at once in
        // one message.
        if (c.must_fail) {
            ASSERT_EQ(messages.size(), 1U);
            EXPECT_EQ(messages[0].rfind("CALIBRATION ERROR - no ring of the standard found near ", 0), 0U)
                << messages[0];
        }
        EXPECT_EQ(p, before);
        EXPECT_EQ(std::string(text_trim(type.view())), "UNWARPED");
        return;
    }
    EXPECT_EQ(std::string(text_trim(type.view())), "UNWARPED, CALIBRATED");
    const double x = start_x + p[0], y = start_y + p[1], cm = start_cm + p[2];
    const CalibrateUncertainty& known = calibrate_fit_uncertainty();
    ASSERT_TRUE(known.known);
    ASSERT_TRUE(known.centre);
    // The status line's 80 columns hold all of it.
    const std::string notice = cmd_pending_notice();
    EXPECT_LE(notice.size(), 80U) << notice;
    if (!known.uncertain()) {
        EXPECT_NEAR(x, s.cx, 0.1);
        EXPECT_NEAR(y, true_y, 0.1);
        EXPECT_NEAR(cm, s.cm, 0.001 * s.cm);
        EXPECT_EQ(notice.rfind("Calibrated from ", 0), 0U) << notice;
        EXPECT_NE(notice.find(": centre +-"), std::string::npos) << notice;
        EXPECT_NE(notice.find(" px, distance +-"), std::string::npos) << notice;
        return;
    }
    // Known worse than the tolerance: said so, and the truth within three
    // of the errors given.
    EXPECT_EQ(notice.rfind("WARNING: uncertain beyond 0.1 px or 0.1 %: centre +-", 0), 0U) << notice;
    EXPECT_LE(std::hypot(x - s.cx, y - true_y), 3.0 * known.centre_px);
    EXPECT_LE(std::fabs(cm - s.cm) / s.cm * 100.0, 3.0 * known.distance_percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrateFitTruthOrFailure,
                         ::testing::Range(0, static_cast<int>(std::size(kTruthOrFailureCases))));

// Weak silver behenate at 6 cm on 512 rows (the first ring 10 pixels from
// the beam, about 20 counts over 2), the header 2.5 pixels and 3 % off,
// over draws of the counts: one CALIBRATE /AUTO of the first ring alone
// (/MININT=99; next to the beam a sector's curve starts where its first
// pixels lie, after its window's start) and of all rings.  The errors it
// states hold the truth: within three of them every time, within two in
// most draws; errors beyond 0.1 pixel or 0.1 % carry the warning.
struct CoverageCase {
    const char* what;
    const char* minint;
    std::vector<std::uint64_t> seeds;
};
class CalibrateFitCoverage : public CalibrateFit, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(CalibrateFitCoverage, TheStatedErrorsHoldTheTruth) {
    const CoverageCase& c = GetParam();
    std::size_t centre_within_two = 0, distance_within_two = 0;
    for (const std::uint64_t seed : c.seeds) {
        SCOPED_TRACE(::testing::Message() << c.what << ", draw " << seed);
        RingScene s = real_scene(kSide, 20.0, 2.0, false);
        s.cm = 6.0;
        s.seed = seed;
        const double true_y = kSide - 1 - s.cy;
        const float start_cm = 6.18F, start_x = static_cast<float>(s.cx + 2.0);
        const float start_y = static_cast<float>(true_y - 1.5);
        show_rings(s, start_cm, start_x, start_y);
        read_line(std::string("CALIBRATE agbeh /AUTO=Y /MININT=") + c.minint);
        std::int32_t mode = 1;
        ASSERT_EQ(CALIBRATE_CMD(mode), 0) << pending_error_text().str();
        const std::array<float, 6> p = detpar();
        const double centre_off = std::hypot(start_x + p[0] - s.cx, start_y + p[1] - true_y);
        const double distance_off = std::fabs(start_cm + p[2] - s.cm) / s.cm * 100.0;
        const CalibrateUncertainty& known = calibrate_fit_uncertainty();
        ASSERT_TRUE(known.known);
        ASSERT_TRUE(known.centre);
        EXPECT_LE(centre_off, 3.0 * known.centre_px);
        EXPECT_LE(distance_off, 3.0 * known.distance_percent);
        centre_within_two += centre_off <= 2.0 * known.centre_px ? 1 : 0;
        distance_within_two += distance_off <= 2.0 * known.distance_percent ? 1 : 0;
        const bool warned = cmd_pending_notice().rfind("WARNING: ", 0) == 0;
        EXPECT_EQ(warned, known.centre_px > 0.1 || known.distance_percent > 0.1) << cmd_pending_notice();
    }
    EXPECT_GE(centre_within_two + 1, c.seeds.size());
    EXPECT_GE(distance_within_two + 1, c.seeds.size());
}

INSTANTIATE_TEST_SUITE_P(Draws, CalibrateFitCoverage,
                         ::testing::Values(CoverageCase{"one ring", "99", {1, 2, 3, 4}},
                                           CoverageCase{"all rings", "5", {1, 2}}));

// One ring: /MININT=99 keeps silver behenate's first ring alone, 10 to 70
// pixels from the beam on frames of 512 to 2048 rows at 6 and 12 cm (rings
// of sigma 1.2 pixel whatever the frame, the second order of 43 % beside
// the first), clean or weak (20 counts over 2), the header 1.5 and -1 pixel
// and 0.1 cm off the truth.  One CALIBRATE /AUTO lands with the truth
// within three of the errors it states; a ring below 30 pixels carries the
// warning that names it and the minimum that takes more rings.  A header
// at twice the distance puts the ring on the second order, with the first
// inside it: the run lands on the truth all the same.  A header at half the
// distance, or a beam stop over the ring, leaves nothing to measure: the
// run refuses, naming the ring, why and what takes more rings, and changes
// nothing.  The frames of 2048 rows in a test of their own, so that each
// stays short in the slow sanitizer build.
struct OneRingCase {
    std::int32_t side;
    double cm;
    double peak;       // over a tenth of it; 0: clean
    double stop;       // the beam stop's radius (pixels); 0: none
    double header_cm;  // the header's distance; 0: 0.1 cm beyond the truth
    const char* refusal;  // the end of the refusal; nullptr: a result
};
constexpr OneRingCase kOneRingCases[] = {
    {512, 6.0, 0.0, 0.0, 0.0, nullptr},    {512, 6.0, 20.0, 0.0, 0.0, nullptr},
    {512, 12.0, 0.0, 0.0, 0.0, nullptr},   {512, 12.0, 20.0, 0.0, 0.0, nullptr},
    {1024, 6.0, 0.0, 0.0, 0.0, nullptr},   {1024, 6.0, 20.0, 0.0, 0.0, nullptr},
    {1024, 12.0, 0.0, 0.0, 0.0, nullptr},  {1024, 12.0, 20.0, 0.0, 0.0, nullptr},
    {2048, 6.0, 0.0, 0.0, 0.0, nullptr},   {2048, 6.0, 20.0, 0.0, 0.0, nullptr},
    {2048, 12.0, 0.0, 0.0, 0.0, nullptr},  {2048, 12.0, 20.0, 0.0, 0.0, nullptr},
    // The header at twice the distance: the ring of the list falls on the
    // second order, with the first inside it; at half, on nothing.
    {1024, 6.0, 0.0, 0.0, 12.0, nullptr},
    {1024, 12.0, 20.0, 0.0, 6.0, " px: peaks in 0 of 32 sectors, 4 needed; /MININT=43 takes 2 rings"},
    {512, 6.0, 20.0, 14.0, 0.0, " of 32 sectors, 4 needed; /MININT=43 takes 2 rings"},
};

class CalibrateFitOneRing : public CalibrateFit, public ::testing::WithParamInterface<bool> {};

TEST_P(CalibrateFitOneRing, TheTruthWithinThreeStatedErrorsOrARefusalInWords) {
    for (const OneRingCase& c : kOneRingCases) {
        if ((c.side == 2048) != GetParam()) continue;
        SCOPED_TRACE(::testing::Message() << c.side << " rows at " << c.cm << " cm, peak " << c.peak << ", stop "
                                          << c.stop << ", header at " << c.header_cm);
        messages.clear();
        RingScene s = real_scene(c.side, c.peak, c.peak / 10.0, false);
        s.cm = c.cm;
        s.stop = c.stop;
        const double d = pixels_of(c.cm, c.side);
        s.fwhm = 2.354820045 * 1.2 / d * 180.0 / std::numbers::pi;
        const double radius = d * std::tan(2.0 * std::asin(kLambda / (2.0 * 58.38)));
        // The first four orders drawn, the background beyond them.
        s.reach = 4.5 * radius;
        const double true_y = c.side - 1 - s.cy;
        const float start_cm = static_cast<float>(c.header_cm > 0.0 ? c.header_cm : c.cm + 0.1);
        const float start_x = static_cast<float>(s.cx + 1.5), start_y = static_cast<float>(true_y - 1.0);
        show_rings(s, start_cm, start_x, start_y);
        const std::array<float, 6> before{};
        put_detpar(before);
        read_line("CALIBRATE agbeh /AUTO=Y /MININT=99");
        std::int32_t mode = 1;
        const StatusCode status = CALIBRATE_CMD(mode);
        const std::array<float, 6> p = detpar();
        if (c.refusal != nullptr) {
            EXPECT_EQ(status, -1);
            ASSERT_FALSE(messages.empty());
            const std::string& m = messages.back();
            EXPECT_EQ(m.rfind("CALIBRATION ERROR - one ring, d 58.380 A at ", 0), 0U) << m;
            EXPECT_TRUE(m.ends_with(c.refusal)) << m;
            EXPECT_EQ(p, before);
            continue;
        }
        ASSERT_EQ(status, 0) << pending_error_text().str();
        const CalibrateUncertainty& known = calibrate_fit_uncertainty();
        ASSERT_TRUE(known.known);
        ASSERT_TRUE(known.centre);
        EXPECT_NEAR(known.ring_px, radius, 0.5);
        EXPECT_NEAR(known.ring_d, 58.38, 0.01);
        const double centre_off = std::hypot(start_x + p[0] - s.cx, start_y + p[1] - true_y);
        const double distance_off = std::fabs(start_cm + p[2] - c.cm) / c.cm * 100.0;
        EXPECT_LE(centre_off, 3.0 * known.centre_px);
        EXPECT_LE(distance_off, 3.0 * known.distance_percent);
        const std::string notice = cmd_pending_notice();
        EXPECT_LE(notice.size(), 80U) << notice;
        EXPECT_EQ(notice.rfind("WARNING: one ring of ", 0) == 0, radius < 30.0) << notice;
        if (radius < 30.0) {
            EXPECT_TRUE(notice.ends_with(" %; /MININT=43")) << notice;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, CalibrateFitOneRing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Rows2048" : "Rows512And1024");
                         });

// Silver behenate whose first ring or rings lie behind a beam stop (the
// shadow reads 2 counts, or the background; radii 35 pixels a ring on 1024
// rows at 12 cm), the
// header's distance a few per cent and its centre 2 to 3 pixels off the
// truth: one CALIBRATE /AUTO names the orders of the rings seen, every
// order on the frame once, and calibrates from them, the truth within three
// of the errors it states.  Frames that show more orders than the standard
// file lists, all of one height (a long exposure: orders 2-14 where
// agbeh.std ends at 10), and frames of a CCD's low counts (the strongest
// ring 40 counts over 0.2 of background, a read noise of 5 counts r.m.s.
// clipped at 0, as the simulated CCD draws them) calibrate all the same.
// Where the rings seen fit two assignments within the start's reach (one
// ring drawn, the deltas wide, the start between the two), the run refuses,
// naming both, and changes nothing; where they fit none, or every line of
// the list lies behind the stop, it refuses saying what it saw and what
// takes rings beyond the stop.  One test a case, so that each stays short
// in the slow sanitizer build.
//
// The frames are drawn here, independently of the program and of the
// simulated instrument: each pixel's 2-theta from its distance to the beam
// (atan(r / D)), each line a Gaussian in 2-theta.  The same scenes drawn by
// pyFAI 0.21 (AzimuthalIntegrator.twoThetaArray at the same geometry) and
// calibrated through the program agree with these to 0.01 %.
struct BehindStopCase {
    const char* what;
    std::int32_t side;
    double cm;
    double stop, arm;         // pixels
    double start_share;       // the header's distance off the truth (share of it)
    float dx, dy;             // the header's centre off the truth (pixels)
    double peak, background;  // 0: noise-free
    double reach;             // rings drawn out to this many first-ring radii (0: all)
    const char* options;      // after "CALIBRATE agbeh"
    const char* orders;       // calibrate_fit_orders(), or the refusal after "CALIBRATION ERROR - "
    bool refused;
    bool lit_stop = false;    // the shadow reads the background, not 2 counts
    int orders_drawn = 0;     // orders 1 to this of one height; 0: agbeh.std's lines
    double read_noise = 0.0;  // counts r.m.s.
    double foreign_d = 0.0;   // a ring of another substance (A; 0: none)
    const char* drawn = "agbeh.std";  // the standard on the frame
};
constexpr BehindStopCase kBehindStopCases[] = {
    {"1024 rows at 12 cm, 60-px stop, 1.7 % off", 1024, 12.0, 60.0, 0.0, 0.017, 2.5F, -2.0F, 0.0, 0.0, 0.0,
     " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false},
    {"1024 rows at 12 cm, 60-px stop and arm, counts, 3 % short", 1024, 12.0, 60.0, 16.0, -0.03, -2.0F, 3.0F,
     1000.0, 10.0, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false},
    {"2048 rows at 12 cm, 120-px stop, 5 % off", 2048, 12.0, 120.0, 0.0, 0.05, 3.0F, 2.0F, 0.0, 0.0, 0.0,
     " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false},
    {"1024 rows at 6 cm, 30-px stop, 5 % short", 1024, 6.0, 30.0, 0.0, -0.05, 2.0F, 2.5F, 0.0, 0.0, 0.0,
     " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false},
    {"512 rows at 12 cm, 28-px stop, counts, 4 % off", 512, 12.0, 28.0, 0.0, 0.04, -2.0F, 1.5F, 1000.0, 10.0,
     0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false},
    {"1024 rows at 12 cm, 90-px stop over two rings, 4 % short", 1024, 12.0, 90.0, 0.0, -0.04, 2.5F, 2.0F, 0.0,
     0.0, 0.0, " /AUTO=Y", "3-5 (1, 2 behind the beam stop; 6-10 below /MININT)", false},
    {"1024 rows at 12 cm, 60-px stop reading the background, counts, 2 % off", 1024, 12.0, 60.0, 16.0, 0.02,
     2.5F, 2.0F, 1000.0, 10.0, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false, true},
    {"one ring seen, deltas wide, start between orders 2 and 3", 1024, 12.0, 60.0, 0.0, -0.18, 2.0F, -2.0F, 0.0,
     0.0, 2.4, " 0.3 /AUTO=Y", "the first ring seen may be order 2 or 3: start closer", true},
    // Orders 2-14 of one height: the rings beyond agbeh.std's tenth line.
    {"orders 1-14 of one height, 1024 rows at 12 cm, 60-px stop, 1.7 % off", 1024, 12.0, 60.0, 0.0, 0.017, 2.5F,
     -2.0F, 0.0, 0.0, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false, false, 14},
    {"orders 1-14 of one height, 2048 rows at 12 cm, 120-px stop, counts, 1.7 % off", 2048, 12.0, 120.0, 0.0,
     0.017, 3.0F, -2.0F, 1000.0, 10.0, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false,
     false, 14},
    {"orders 1-30 of one height, 1024 rows at 6 cm, 30-px stop, 1.7 % short", 1024, 6.0, 30.0, 0.0, -0.017, 2.0F,
     2.5F, 0.0, 0.0, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false, false, 30},
    {"orders 1-14 of one height, 512 rows at 12 cm, 28-px stop, 1.7 % off", 512, 12.0, 28.0, 0.0, 0.017, -2.0F,
     2.0F, 0.0, 0.0, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false, false, 14},
    // A CCD at low counts: the shadow no darker than the frame (read noise).
    {"CCD, strongest ring 40 over 0.2 and read noise, 60-px stop, 2.5 % off", 1024, 12.0, 60.0, 16.0, 0.025,
     2.5F, -1.8F, 40.0, 0.2, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false, true, 0,
     5.0},
    {"CCD, strongest ring 15 over 0.1 and read noise, 60-px stop, 2.5 % short", 1024, 12.0, 60.0, 16.0, -0.025,
     -2.0F, 2.5F, 15.0, 0.1, 0.0, " /AUTO=Y", "2-5 (1 behind the beam stop; 6-10 below /MININT)", false, true, 0,
     5.0},
    // Every order on the frame named once.
    {"1024 rows at 6 cm, 50-px stop over two rings", 1024, 6.0, 50.0, 0.0, 0.017, 2.5F, -2.0F, 0.0, 0.0, 0.0,
     " /AUTO=Y", "3-5 (1, 2 behind the beam stop; 6-10 below /MININT)", false},
    {"1024 rows at 12 cm, 130-px stop over three rings", 1024, 12.0, 130.0, 0.0, 0.017, 2.5F, -2.0F, 0.0, 0.0,
     0.0, " /AUTO=Y", "4, 5 (1-3 behind the beam stop; 6-10 below /MININT)", false},
    {"2048 rows at 12 cm, 60-px stop, the first ring just beyond it: no order hidden", 2048, 12.0, 60.0, 0.0, 0.017,
     3.0F, -2.0F, 0.0, 0.0, 0.0, " /AUTO=Y", "", false},
    // No assignment fits: a start beyond the search's 12 %.
    {"start 20 % long: no order within reach", 1024, 12.0, 60.0, 0.0, 0.20, 2.5F, -2.0F, 0.0, 0.0, 0.0,
     " /AUTO=Y",
     "shadow to 60 px, rings at 70, 106, 141 px and 3 more: no order within 12 % of 14.800 cm: start closer or raise "
     "deltas, or the frame holds another standard",
     true},
    // Every line of the list behind the stop.
    {"85-px stop over the one ring of /MININT=50", 1024, 12.0, 85.0, 0.0, 0.017, 2.5F, -2.0F, 0.0, 0.0, 0.0,
     " /AUTO=Y /MININT=50",
     "one ring, d 58.380 A at 35.7 px: behind the beam stop (85 px); /MININT=23 takes 1 ring beyond the "
     "stop",
     true},
    {"85-px stop over both rings of /MININT=43", 1024, 12.0, 85.0, 0.0, 0.017, 2.5F, -2.0F, 0.0, 0.0, 0.0,
     " /AUTO=Y /MININT=43",
     "orders 1, 2 of the list behind the beam stop (85 px); /MININT=23 takes 1 ring beyond the stop",
     true},
    // Without a stop, or with another standard on the frame, a refusal says
    // what was seen and why no order fits, not that the distance is a
    // multiple or a fraction of the true one.  Radii by D tan(2-theta) at
    // 12 cm (D = 1330 px on 1024 rows): orders 1-3 at 35.1, 70.3, 105.6 px,
    // the foreign line of d 23 A at 89.3 px; corundum at 5 cm (665 px): its
    // first lines at 318.4, 468.4, 515.2 px.
    {"no stop, a foreign ring between orders 2 and 3, 2 % off", 1024, 12.0, 0.0, 0.0, 0.02, 2.5F, -2.0F, 0.0,
     0.0, 0.0, " /AUTO=Y", "rings at 35, 70, 89 px and 4 more: as order 1 (11.999 cm) the ring at 89 px lies on no line", true, false, 0, 0.0, 23.0},
    {"corundum on the frame calibrated as silver behenate", 1024, 5.0, 0.0, 0.0, 0.0, 0.5F, -0.5F, 0.0, 0.0, 0.0,
     " /AUTO=Y", "rings at 319, 469, 516 px and 1 more: no order within 12 % of 5.000 cm: start closer or raise deltas, "
     "or the frame holds another standard", true, false, 0, 0.0, 0.0, "corundum.std"},
    // A 300-pixel stop at 12 cm hides orders 1-8.  Where orders 9-14 show
    // alike, the /MININT advised takes order 9 and the run with it lands.
    {"300-px stop, orders 1-14 of one height", 1024, 12.0, 300.0, 0.0, 0.0, 0.5F, -0.5F, 0.0, 0.0, 0.0, " /AUTO=Y",
     "orders 1-5 of the list behind the beam stop (300 px); /MININT=0.27 takes 1 ring beyond the stop", true, false,
     14},
    {"300-px stop, orders 1-14 of one height, /MININT=0.27", 1024, 12.0, 300.0, 0.0, 0.0, 0.5F, -0.5F, 0.0, 0.0,
     0.0, " /AUTO=Y /MININT=0.27", "9 (1-8 behind the beam stop; 10 below /MININT)", false, false, 14},
    // With the standard's own intensities, the strongest ring 2000 counts
    // over 40, orders 9 and 10 barely stand out beyond it and fit orders 8
    // and 9 as well: no /MININT fixes the order, nor does a start closer
    // (1.4 % and 3 px off is well within the search's least 12 %).
    {"300-px stop, the standard's intensities, counts", 1024, 12.0, 300.0, 0.0, 0.014, 2.0F, 3.0F, 2000.0, 40.0, 0.0,
     " /AUTO=Y", "orders 1-5 of the list behind the beam stop (300 px); the rings beyond the stop are too few to fix their "
     "order at any /MININT: a smaller stop or a shorter distance shows more", true},
    {"300-px stop, the standard's intensities, counts, /MININT=0.27", 1024, 12.0, 300.0, 0.0, 0.014, 2.0F, 3.0F,
     2000.0, 40.0, 0.0, " /AUTO=Y /MININT=0.27", "the first ring seen may be order 8 or 9: too few rings beyond the stop to fix the order; a smaller stop or "
     "a shorter distance shows more", true},
};

class CalibrateFitBehindStop : public CalibrateFit, public ::testing::WithParamInterface<int> {};

TEST_P(CalibrateFitBehindStop, OrdersNamedAndTheTruthWithinThreeStatedErrors) {
    const BehindStopCase& c = kBehindStopCases[GetParam()];
    SCOPED_TRACE(c.what);
    RingScene s = real_scene(c.side, c.peak, c.background, false);
    s.cm = c.cm;
    s.stop = c.stop;
    s.arm = c.arm;
    s.orders = c.orders_drawn;
    s.read_noise = c.read_noise;
    s.foreign_d = c.foreign_d;
    s.standard = c.drawn;
    if (c.lit_stop) s.shadow = c.background;
    const double d = pixels_of(c.cm, c.side);
    const double first_ring = d * std::tan(2.0 * std::asin(kLambda / (2.0 * 58.38)));
    s.reach = c.reach * first_ring;
    const double true_y = c.side - 1 - s.cy;
    // The header's distance: the truth's pixels off by the share.
    const float start_cm = static_cast<float>(d * (1.0 + c.start_share) * kSide / c.side / kPixPerCm - kCmToGrid);
    const float start_x = static_cast<float>(s.cx + c.dx), start_y = static_cast<float>(true_y + c.dy);
    show_rings(s, start_cm, start_x, start_y);
    const std::array<float, 6> before{};
    put_detpar(before);
    read_line(std::string("CALIBRATE agbeh") + c.options);
    std::int32_t mode = 1;
    const StatusCode status = CALIBRATE_CMD(mode);
    const std::array<float, 6> p = detpar();
    // The rings' own fits are judged by the calibration: the log carries no
    // warning of the user's peak fits about them.
    for (const std::string& line : log) EXPECT_EQ(line.find("does not describe the curve"), std::string::npos) << line;
    if (c.refused) {
        EXPECT_EQ(status, -1);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), std::string("CALIBRATION ERROR - ") + c.orders);
        EXPECT_EQ(p, before);
        return;
    }
    ASSERT_EQ(status, 0) << pending_error_text().str() << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(calibrate_fit_orders(), c.orders);
    const std::string notice = cmd_pending_notice();
    EXPECT_LE(notice.size(), 80U) << notice;
    const CalibrateUncertainty& known = calibrate_fit_uncertainty();
    ASSERT_TRUE(known.known);
    ASSERT_TRUE(known.centre);
    if (!known.uncertain() && *c.orders != 0) {
        const std::string used(c.orders, std::string_view(c.orders).find(" ("));
        EXPECT_EQ(notice.rfind("Calibrated from orders " + used + ", ", 0), 0U) << notice;
    }
    const double centre_off = std::hypot(start_x + p[0] - s.cx, start_y + p[1] - true_y);
    const double distance_off = std::fabs(start_cm + p[2] - s.cm) / s.cm * 100.0;
    std::printf("[ measured ] %s: centre %.4f px (stated %.4f), distance %.4f %% (stated %.4f)\n", c.what,
                centre_off, known.centre_px, distance_off, known.distance_percent);
    EXPECT_LE(centre_off, 3.0 * known.centre_px);
    EXPECT_LE(distance_off, 3.0 * known.distance_percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrateFitBehindStop,
                         ::testing::Range(0, static_cast<int>(std::size(kBehindStopCases))));

}  // namespace
}  // namespace drav
