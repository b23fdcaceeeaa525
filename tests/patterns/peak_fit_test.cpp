// The peak fitter on synthetic curves of a known lineshape: recovery of
// positions, widths and areas, the decisions of the search, refine mode,
// the skipped regions, the report and the drawing.
#include "patterns/peak_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "patterns/curve_load.h"
#include "patterns/peak_lineshape.h"
#include "patterns/profile_file.h"
#include "peak_fixture.h"
#include "support/err.h"
#include "ui/brk.h"
#include "ui/screen_areas.h"
#include "ui/test_host.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav::test {
namespace {

constexpr float kStep = 0.02F;          // curve step, degrees
constexpr float kProfileStep = 0.005F;  // profile step
constexpr float kProfileFwhm = 0.1F;    // the lineshape's FWHM
constexpr float kKa1 = 1.54056F;
constexpr float kKa2 = 1.54439F;

// A Gaussian profile of FWHM kProfileFwhm: 256 values, maximum at point
// 128, unit sum.
std::vector<float> profile_values() {
    std::vector<float> v(256);
    const double sigma = kProfileFwhm / 2.354820045;
    double sum = 0.0;
    for (int k = 1; k <= 256; ++k) {
        const double d = (k - 128) * static_cast<double>(kProfileStep);
        const double g = std::exp(-0.5 * (d / sigma) * (d / sigma));
        v[static_cast<std::size_t>(k - 1)] = static_cast<float>(g);
        sum += g;
    }
    for (float& x : v) x = static_cast<float>(x / sum);
    return v;
}

struct TruePeak {
    double pos;   // two-theta
    double fwhm;  // degrees
    double area;  // counts x degrees
};

double gauss(double x, const TruePeak& p) {
    const double sigma = p.fwhm / 2.354820045;
    const double u = (x - p.pos) / sigma;
    return p.area / (sigma * std::sqrt(2.0 * std::numbers::pi)) * std::exp(-0.5 * u * u);
}

// Counting noise from a seeded generator (the test's own normal deviates:
// the standard distributions differ between libraries).
struct Noise {
    explicit Noise(unsigned seed) : gen(seed) {}
    double normal() {
        const double u1 = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    std::mt19937 gen;
};

// Intensities from x_start by kStep: a linear background from b0 to b1 over
// the curve plus the peaks; seed 0 noise-free.
std::vector<float> synth(double x_start, int n, double b0, double b1,
                         const std::vector<TruePeak>& peaks, unsigned seed = 0) {
    std::vector<float> y(static_cast<std::size_t>(n));
    Noise noise(seed);
    for (int k = 0; k < n; ++k) {
        const double x = x_start + k * static_cast<double>(kStep);
        double v = b0 + (b1 - b0) * k / (n - 1);
        for (const TruePeak& p : peaks) v += gauss(x, p);
        if (seed != 0) v += std::sqrt(v) * noise.normal();
        y[static_cast<std::size_t>(k)] = static_cast<float>(v);
    }
    return y;
}

// The numbers between parentheses of a line.
std::vector<double> bracketed(const std::string& line) {
    std::vector<double> v;
    std::size_t at = 0;
    while ((at = line.find('(', at)) != std::string::npos) {
        v.push_back(std::strtod(line.c_str() + at + 1, nullptr));
        ++at;
    }
    return v;
}

std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

class PeakFit : public PeakFixture {
protected:
    void SetUp() override {
        PeakFixture::SetUp();
        peak_lineshape_reset();
        BRK_SET(0);
        const std::array<float, 4> w{1.54184F, kKa1, kKa2, 0.0F};
        const float peak = 40.0F;
        const float first = peak - 127 * kProfileStep;
        ASSERT_EQ(PROFILE_INSERT(profile(), 0, profile_values(), first, first + 255 * kProfileStep,
                                 kProfileStep, w, 1.0F, "test", peak, kProfileFwhm, 0.0F),
                  0);
    }
    void TearDown() override {
        BRK_SET(0);
        peak_lineshape_reset();
        PeakFixture::TearDown();
    }
    std::string profile() const { return dir / "lines.pro"; }

    // The curve in memory: y from x_start by kStep.
    static void set_curve(const std::vector<float>& y, float x_start) {
        RawTrace& t = raw_trace();
        RAW_CLEAR_HEADER(t);
        raw_init_file_header(t.file_header);
        raw_init_range_header(t.range_header);
        t.wavelengths = {1.54184F, kKa1, kKa2, 1.39222F};
        std::copy(y.begin(), y.end(), t.intensities.begin());
        t.x_start = x_start;
        t.x_step = kStep;
        t.x_end = x_start + kStep * static_cast<float>(y.size() - 1);
        t.axis_kind = kRawKindTwoTheta;
        t.present = -1;
        RAW_UPDATE_RANGE(t);
    }
    static float x_of(int point) {
        return static_cast<float>(raw_trace().x_start + (point - 1) * static_cast<double>(kStep));
    }
    // A region over curve points first..last with its ends at their
    // two-theta (moved by `off` degrees outwards).
    static void region(int first, int last, float off = 0.0F) {
        PeakTable& t = peak_table();
        const auto r = static_cast<std::size_t>(t.region_count++);
        t.first_point[r] = static_cast<std::int16_t>(first);
        t.last_point[r] = static_cast<std::int16_t>(last);
        t.left_two_theta[r] = x_of(first) - off;
        t.right_two_theta[r] = x_of(last) + off;
        t.left_background[r] = raw_trace().intensities[static_cast<std::size_t>(first - 1)];
        t.right_background[r] = raw_trace().intensities[static_cast<std::size_t>(last - 1)];
        t.left_flag[r].set("V ");
        t.right_flag[r].set("V ");
    }

    struct Run {
        float fwhm = 0.12F;
        float significance = 5.0F;
        std::int32_t verbose = 1;
        std::int32_t graph = 0;
        std::int32_t wavelengths = 1;
        float ratio = 0.5F;
        std::int32_t refine = 0;
    };
    StatusCode fit(const Run& r) {
        return PEAKS_FIT_REGIONS(profile(), r.fwhm, r.significance, r.verbose, r.graph, out, 0.0F,
                                 r.wavelengths, r.ratio, r.refine);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        for (const auto& l : out.lines) v.emplace_back(text_trim(l.view()));
        return v;
    }
    bool said(const std::string& text) const {
        const auto v = lines();
        return std::find(v.begin(), v.end(), text) != v.end();
    }
    static void expect_table_finite() {
        const PeakTable& t = peak_table();
        for (int k = 0; k < t.peak_count; ++k) {
            const auto s = static_cast<std::size_t>(k);
            EXPECT_TRUE(std::isfinite(t.two_theta[s]) && std::isfinite(t.intensity[s]) &&
                        std::isfinite(t.fwhm[s]) && std::isfinite(t.d_spacing[s]))
                << "peak " << k + 1;
        }
    }

    std::string dump() const {
        std::string s;
        for (const auto& l : lines()) s += l + "\n";
        return s;
    }

    PeaksOutputText out;
};

// ---- Search mode --------------------------------------------------------------------------

struct Expected {
    double pos, fwhm, area;
    const char* fwhm_flag;  // "" not checked
};

struct SearchCase {
    const char* name;
    std::vector<TruePeak> truth;
    unsigned seed;
    int wavelengths;
    float fwhm0;
    std::vector<Expected> want;
    double pos_tol, fwhm_tol, area_tol;  // degrees, relative, relative
    const char* message;                 // a line the report must hold, or ""
};

TEST_F(PeakFit, SearchRecoversKnownPeaks) {
    const double a2 = [] {  // alpha-2 position of a peak at 40 degrees
        const double two_d = kKa1 / std::sin(20.0 * std::numbers::pi / 180.0);
        return 2.0 * std::asin(kKa2 / two_d) * 180.0 / std::numbers::pi;
    }();
    const std::vector<SearchCase> cases = {
        {"one peak", {{40.0, 0.12, 100.0}}, 0, 1, 0.12F, {{40.0, 0.12, 100.0, "V "}}, 0.002, 0.01,
         0.01, ""},
        {"two peaks 3 FWHM apart", {{39.82, 0.12, 100.0}, {40.18, 0.12, 60.0}}, 0, 1, 0.12F,
         {{39.82, 0.12, 100.0, "V "}, {40.18, 0.12, 60.0, "V "}}, 0.002, 0.02, 0.02, ""},
        {"alpha-1/alpha-2 pair, two wavelengths",
         {{40.0, 0.12, 100.0 / 1.5}, {a2, 0.12, 50.0 / 1.5}}, 0, 2, 0.12F,
         {{40.0, 0.12, 100.0, "V "}}, 0.002, 0.01, 0.01, ""},
        {"background only", {{40.0, 0.12, 0.2}}, 0, 1, 0.12F, {}, 0, 0, 0, ""},
        {"doublet closer than the initial FWHM", {{40.0, 0.1, 1000.0}, {40.14, 0.1, 500.0}}, 0,
         1, 0.15F, {{40.0, 0.1, 1000.0, "F "}, {40.14, 0.1, 500.0, "F "}}, 0.02, 0.25, 0.25, ""},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        PEAKS_RESET_OUTPUT(out);
        set_curve(synth(38.0, 201, 50.0, 80.0, c.truth, c.seed), 38.0F);
        region(1, 201);
        Run run;
        run.fwhm = c.fwhm0;
        run.wavelengths = c.wavelengths;
        DBG_LEVEL(); if (getenv("XDBG")) DBG_SET_LEVEL(2);
        EXPECT_EQ(fit(run), 0);
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, static_cast<int>(c.want.size())) << dump();
        std::vector<int> order(c.want.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
        std::sort(order.begin(), order.end(), [&t](int a, int b) {
            return t.two_theta[static_cast<std::size_t>(a)] < t.two_theta[static_cast<std::size_t>(b)];
        });
        for (std::size_t k = 0; k < c.want.size(); ++k) {
            const auto s = static_cast<std::size_t>(order[k]);
            const Expected& e = c.want[k];
            EXPECT_NEAR(t.two_theta[s], e.pos, c.pos_tol) << "peak " << k + 1;
            EXPECT_NEAR(t.fwhm[s], e.fwhm, c.fwhm_tol * e.fwhm) << "peak " << k + 1;
            EXPECT_NEAR(t.intensity[s], e.area, c.area_tol * e.area) << "peak " << k + 1;
            EXPECT_EQ(t.fwhm_flag[s].view(), e.fwhm_flag) << "peak " << k + 1;
            EXPECT_NEAR(t.d_spacing[s], kKa1 / (2 * std::sin(t.two_theta[s] * std::numbers::pi / 360)),
                        1e-4);
        }
        // The background is refined in every case.
        EXPECT_NEAR(t.left_background[0], 50.0, 1.0);
        EXPECT_NEAR(t.right_background[0], 80.0, 1.0);
        if (*c.message != 0) {
            EXPECT_TRUE(said(c.message));
        }
    }
}

}  // namespace
}  // namespace drav::test
