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
#include "patterns/peak_fit_traces.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_regions.h"
#include "patterns/peaks_zoom.h"
#include "patterns/profile_file.h"
#include "peak_fixture.h"
#include "shell/log.h"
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

// A Gaussian profile of the given FWHM and step: 256 values, maximum at
// point 128, unit sum.
std::vector<float> profile_values(double fwhm = kProfileFwhm, double step = kProfileStep) {
    std::vector<float> v(256);
    const double sigma = fwhm / 2.354820045;
    double sum = 0.0;
    for (int k = 1; k <= 256; ++k) {
        const double d = (k - 128) * step;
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

// The weighted least-squares fit of a straight background and Gaussian
// peaks to points (x, y), a reference independent of the fitter: Gauss-
// Newton with exact derivatives from the given start.  The background runs
// from level `left` at two-theta l to `right` at r.  Each point weighs
// 1 / the peaks' counts above the background there (at least 1), re-taken
// at every step, as the program weighs a refinement; with counts_weight 1 /
// the counts of the point (at least 1) instead, their Poisson variance, as
// the program weighs a search.
// With shared_width all peaks have the first one's FWHM (one parameter).
// After the fit, errors holds the standard errors of the parameters in the
// order left, right, then area, FWHM and position of each peak (Poisson
// weights: the standard errors from the counts).
struct Reference {
    double l = 0.0, r = 0.0;
    double left = 0.0, right = 0.0;
    std::vector<TruePeak> peaks;
    bool shared_width = false;
    bool counts_weight = false;
    std::vector<double> errors;
};

Reference reference_fit(const std::vector<double>& x, const std::vector<double>& y, Reference f) {
    const std::size_t n = 2 + 3 * f.peaks.size();
    const double c = 2.0 * std::sqrt(2.0 * std::numbers::ln2);  // FWHM / sigma
    for (int iter = 0; iter < 100; ++iter) {
        std::vector<double> a(n * (n + 1), 0.0);  // normal matrix, right-hand side last
        std::vector<double> d(n);
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double t = (x[k] - f.l) / (f.r - f.l);
            double net = 0.0;
            std::fill(d.begin(), d.end(), 0.0);
            d[0] = 1.0 - t;
            d[1] = t;
            for (std::size_t j = 0; j < f.peaks.size(); ++j) {
                const TruePeak& p = f.peaks[j];
                const double sigma = p.fwhm / c;
                const double u = (x[k] - p.pos) / sigma;
                const double g = std::exp(-0.5 * u * u) / (sigma * std::sqrt(2.0 * std::numbers::pi));
                net += p.area * g;
                d[2 + 3 * j] = g;
                d[3 + 3 * (f.shared_width ? 0 : j)] += p.area * g * (u * u - 1.0) / sigma / c;
                d[4 + 3 * j] = p.area * g * u / sigma;
            }
            const double weight = 1.0 / std::max(f.counts_weight ? y[k] : net, 1.0);
            const double res = y[k] - (f.left * (1.0 - t) + f.right * t + net);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j) a[i * (n + 1) + j] += weight * d[i] * d[j];
                a[i * (n + 1) + n] += weight * d[i] * res;
            }
        }
        if (f.shared_width)
            for (std::size_t j = 1; j < f.peaks.size(); ++j) a[(3 + 3 * j) * (n + 2)] = 1.0;
        // Gauss-Jordan elimination with partial pivoting, the inverse built
        // beside (for the errors).
        std::vector<double> inv(n * n, 0.0);
        for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1.0;
        for (std::size_t col = 0; col < n; ++col) {
            std::size_t piv = col;
            for (std::size_t r = col + 1; r < n; ++r)
                if (std::fabs(a[r * (n + 1) + col]) > std::fabs(a[piv * (n + 1) + col])) piv = r;
            for (std::size_t j = 0; j <= n; ++j) std::swap(a[col * (n + 1) + j], a[piv * (n + 1) + j]);
            for (std::size_t j = 0; j < n; ++j) std::swap(inv[col * n + j], inv[piv * n + j]);
            for (std::size_t r = 0; r < n; ++r) {
                if (r == col) continue;
                const double q = a[r * (n + 1) + col] / a[col * (n + 1) + col];
                for (std::size_t j = col; j <= n; ++j) a[r * (n + 1) + j] -= q * a[col * (n + 1) + j];
                for (std::size_t j = 0; j < n; ++j) inv[r * n + j] -= q * inv[col * n + j];
            }
        }
        std::vector<double> step(n);
        f.errors.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            step[i] = a[i * (n + 1) + n] / a[i * (n + 1) + i];
            f.errors[i] = std::sqrt(std::max(0.0, inv[i * n + i] / a[i * (n + 1) + i]));
        }
        f.left += step[0];
        f.right += step[1];
        double largest = 0.0;
        for (std::size_t j = 0; j < f.peaks.size(); ++j) {
            f.peaks[j].area += step[2 + 3 * j];
            f.peaks[j].fwhm += step[3 + 3 * (f.shared_width ? 0 : j)];
            f.peaks[j].pos += step[4 + 3 * j];
            largest = std::max(largest, std::fabs(step[4 + 3 * j]));
        }
        if (largest < 1e-7) break;
    }
    return f;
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
         1, 0.15F, {{40.0, 0.1, 1000.0, "G "}, {40.14, 0.1, 500.0, "G "}}, 0.002, 0.02, 0.02, ""},
        // The final fit drives two peaks of one width, found for a broader
        // peak beside a narrow one, together: they become one peak.
        {"broad peak beside a narrow one", {{39.4368, 0.1545, 99.5}, {39.7233, 0.0998, 295.7}}, 0,
         1, 0.12F, {{39.4368, 0.1545, 99.5, "V "}, {39.7233, 0.0998, 295.7, "V "}}, 0.002, 0.02,
         0.02, ""},
        // A peak broader than the initial FWHM stays one peak of its width.
        {"peak 1.5 times the initial FWHM", {{40.0, 0.18, 100.0}}, 0, 1, 0.12F,
         {{40.0, 0.18, 100.0, "V "}}, 0.002, 0.01, 0.01, ""},
        {"peak twice the initial FWHM", {{40.0, 0.24, 100.0}}, 0, 1, 0.12F,
         {{40.0, 0.24, 100.0, "V "}}, 0.002, 0.01, 0.01, ""},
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
        EXPECT_EQ(fit(run), 0);
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, static_cast<int>(c.want.size())) << dump();
        // The region's peaks stand in the table in two-theta order, the
        // order they were found in aside.
        for (std::size_t k = 0; k < c.want.size(); ++k) {
            const auto s = k;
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

TEST_F(PeakFit, NoisyPeakWithinItsStandardDeviations) {
    const TruePeak truth{40.0, 0.12, 1277.0};  // about 10^4 counts at the top
    for (const unsigned seed : {11U, 12U, 13U}) {
        SCOPED_TRACE(seed);
        peak_table_reset();
        PEAKS_RESET_OUTPUT(out);
        set_curve(synth(38.0, 201, 200.0, 300.0, {truth}, seed), 38.0F);
        region(1, 201);
        Run run;
        ASSERT_EQ(fit(run), 0);
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, 1) << dump();
        // The error line follows the region's peak line.
        const auto v = lines();
        const auto at = std::find_if(v.begin(), v.end(),
                                     [](const std::string& l) { return l.rfind("       1 ", 0) == 0; });
        ASSERT_TRUE(at != v.end() && at + 1 != v.end()) << dump();
        const std::vector<double> err = bracketed(*(at + 1));
        ASSERT_EQ(err.size(), 4U);
        for (const double e : err) EXPECT_GT(e, 0.0);
        EXPECT_NEAR(t.two_theta[0], truth.pos, std::min(0.01, 3 * err[1]));
        EXPECT_NEAR(t.intensity[0], truth.area, std::min(0.03 * truth.area, 3 * err[2]));
        EXPECT_NEAR(t.fwhm[0], truth.fwhm, std::min(0.05 * truth.fwhm, 3 * err[3]));
        EXPECT_NEAR(t.d_spacing[0], kKa1 / (2 * std::sin(20 * std::numbers::pi / 180)),
                    std::max(1e-5, 3 * err[0]));
    }
}

// Regions the fitter cannot take are skipped with a line and a line that
// names the region, its range and why; the next one is fitted.  A region
// the search leaves without a peak is named as well.
TEST_F(PeakFit, UnusableRegionsAreSkipped) {
    struct Case {
        const char* name;
        int first, last;
        const char* message;  // "" none (the region is fitted)
        int peaks;
        const char* why;      // "" the region is not named
    };
    const Case cases[] = {
        {"1025 points", 1, 1025, "*** Region size too large ***", 1, "skipped, over 1024 points"},
        {"1024 points", 1, 1024, "", 2, ""},
        {"one point", 500, 500, "*** Region size too small ***", 1, "skipped, under 2 points"},
        {"beyond the curve", 1050, 1150, "*** Region outside the curve ***", 1,
         "skipped, off the curve"},
        {"point 0", 0, 20, "*** Region outside the curve ***", 1, "skipped, off the curve"},
        {"ends reversed", -1, -1, "*** Region limits invalid ***", 1, "skipped, limits invalid"},
        {"intensity not a number", 1040, 1060, "*** Invalid intensity within region ***", 1,
         "skipped, an intensity not finite"},
        {"background alone", 100, 200, "", 1, "no peak, no residual reached PEAKSIG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        PEAKS_RESET_OUTPUT(out);
        std::vector<float> y = synth(30.0, 1100, 100.0, 100.0, {{40.0, 0.12, 100.0}});
        y[1050 - 1] = std::nanf("");
        set_curve(y, 30.0F);
        if (c.first < 0) {
            region(451, 551);
            PeakTable& t = peak_table();
            std::swap(t.left_two_theta[0], t.right_two_theta[0]);
        } else {
            PeakTable& t = peak_table();
            t.region_count = 1;
            t.first_point[0] = static_cast<std::int16_t>(c.first);
            t.last_point[0] = static_cast<std::int16_t>(c.last);
            t.left_two_theta[0] = x_of(c.first);
            t.right_two_theta[0] = x_of(c.last);
            t.left_background[0] = t.right_background[0] = 100.0F;
            t.left_flag[0].set("V ");
            t.right_flag[0].set("V ");
        }
        region(451, 551);
        EXPECT_EQ(fit(Run{}), 0);
        EXPECT_EQ(peak_table().peak_count, c.peaks) << dump();
        for (int k = 0; k < peak_table().peak_count; ++k)
            EXPECT_NEAR(peak_table().two_theta[static_cast<std::size_t>(k)], 40.0, 0.002);
        if (*c.message != 0) {
            EXPECT_TRUE(said(c.message)) << dump();
        }
        const PeakTable& t = peak_table();
        const std::string named = "***** Region #  1" + std::string(2, ' ') +
                                  peak_fixed(t.left_two_theta[0], 8, 3) + " - " +
                                  peak_fixed(t.right_two_theta[0], 8, 3) + ": " + c.why;
        if (*c.why != 0) {
            EXPECT_TRUE(said(named)) << dump();
        } else {
            EXPECT_EQ(dump().find("***** Region #"), std::string::npos) << dump();
        }
        expect_table_finite();
    }
}

TEST_F(PeakFit, SixteenthPeakIsRefused) {
    std::vector<TruePeak> truth;
    for (int k = 0; k < 16; ++k) truth.push_back({36.5 + 0.5 * k, 0.1, 100.0 + 5.0 * k});
    set_curve(synth(36.0, 451, 50.0, 50.0, truth), 36.0F);
    region(1, 451);
    EXPECT_EQ(fit(Run{}), 0);
    EXPECT_EQ(peak_table().peak_count, 15);
    EXPECT_TRUE(said("***** TOO MANY PEAKS WITHIN REGION *****"));
    // The weakest peak is the one left out.
    for (int k = 0; k < 15; ++k)
        EXPECT_GT(peak_table().two_theta[static_cast<std::size_t>(k)], 36.6F) << k;
}

TEST_F(PeakFit, LimitsOffTheGridGiveTheSameFit) {
    std::vector<float> pos;
    for (const float off : {0.0F, kStep / 2}) {
        peak_table_reset();
        set_curve(synth(38.0, 201, 50.0, 80.0, {{40.013, 0.12, 100.0}}), 38.0F);
        region(51, 151, off);
        ASSERT_EQ(fit(Run{}), 0);
        ASSERT_EQ(peak_table().peak_count, 1);
        pos.push_back(peak_table().two_theta[0]);
    }
    EXPECT_NEAR(pos[0], 40.013, 0.002);
    EXPECT_NEAR(pos[1], pos[0], 2e-4);
}

// ---- Close pairs ----------------------------------------------------------------------------

// The table's peaks as a text for failure messages.
std::string peaks_found() {
    const PeakTable& t = peak_table();
    std::string found;
    for (int k = 0; k < t.peak_count; ++k) {
        const auto q = static_cast<std::size_t>(k);
        found += fmt(" %.4f", t.two_theta[q]) + fmt(" %.1f", t.intensity[q]) +
                 fmt(" %.4f ", t.fwhm[q]) + std::string(t.fwhm_flag[q].view()) + ";";
    }
    return found;
}

// The table peak nearest to two-theta pos (-1 none).
int nearest_peak(double pos) {
    const PeakTable& t = peak_table();
    int best = -1;
    for (int k = 0; k < t.peak_count; ++k)
        if (best < 0 || std::fabs(t.two_theta[static_cast<std::size_t>(k)] - pos) <
                            std::fabs(t.two_theta[static_cast<std::size_t>(best)] - pos))
            best = k;
    return best;
}

// No table peak but the matched ones has an area above fraction of the
// strongest.
void expect_no_other_peak_above(const std::vector<bool>& matched, float fraction,
                                const std::string& found) {
    const PeakTable& t = peak_table();
    float strongest = 0.0F;
    for (int k = 0; k < t.peak_count; ++k)
        strongest = std::max(strongest, t.intensity[static_cast<std::size_t>(k)]);
    for (int k = 0; k < t.peak_count; ++k)
        if (!matched[static_cast<std::size_t>(k)]) {
            EXPECT_LE(t.intensity[static_cast<std::size_t>(k)], fraction * strongest)
                << "extra peak:" << found;
        }
}

// PEAKS /AUTO (region search, then search mode at /PEAKSIG=10) on two peaks
// of the lineshape's own width from a little less than one FWHM apart to
// two and a half: both are found at their place with their area, and
// nothing else of note.  A pair closer than the initial FWHM shares one
// width.  The lineshape is a Gaussian of integral breadth 0.3 degrees (FWHM
// 0.2818), the one PEAKS /SIMULATE /GAUSSIAN 30 gives.  Without noise the
// expected values are the generating ones; with counting noise they are an
// independent least-squares fit of Gaussians to the same points, weighted
// by their counts.
TEST_F(PeakFit, AutoResolvesClosePairs) {
    const double fwhm = 0.3 * std::sqrt(4.0 * std::numbers::ln2 / std::numbers::pi);
    constexpr float kWideStep = 0.01F;  // profile step
    const std::string wide = dir / "wide.pro";
    const std::array<float, 4> w{1.54184F, kKa1, kKa2, 0.0F};
    const float first = 40.0F - 127 * kWideStep;
    ASSERT_EQ(PROFILE_INSERT(wide, 0, profile_values(fwhm, kWideStep), first,
                             first + 255 * kWideStep, kWideStep, w, 1.0F, "test", 40.0F,
                             static_cast<float>(fwhm), 0.0F),
              0);

    for (const double separation : {0.25, 0.30, 0.35, 0.5, 0.7})
        for (const double ratio : {2.0, 1.0})
            for (const unsigned seed : {0U, 31U, 32U, 33U}) {
                SCOPED_TRACE("separation " + std::to_string(separation) + ", ratio " +
                             std::to_string(ratio) + ", seed " + std::to_string(seed));
                peak_table_reset();
                PEAKS_RESET_OUTPUT(out);
                const std::vector<TruePeak> truth = {{39.9, fwhm, 3000.0},
                                                     {39.9 + separation, fwhm, 3000.0 / ratio}};
                set_curve(synth(38.0, 201, 200.0, 300.0, truth, seed), 38.0F);
                const RawTrace& rt = raw_trace();
                ASSERT_EQ(peaks_find_regions({rt.intensities, 201, rt.x_start, rt.x_step},
                                             static_cast<float>(fwhm), 3.0F, out, 0, 38.0F, 42.0F,
                                             peak_table()),
                          0);
                ASSERT_EQ(peak_table().region_count, 1);
                // What the peaks should come out as: the generating values on
                // a curve without noise, else the reference fit of the
                // region's points.
                std::vector<TruePeak> want = truth;
                if (seed != 0) {
                    const PeakTable& t = peak_table();
                    std::vector<double> xs, ys;
                    for (int k = t.first_point[0]; k <= t.last_point[0]; ++k) {
                        xs.push_back(x_of(k));
                        ys.push_back(rt.intensities[static_cast<std::size_t>(k - 1)]);
                    }
                    Reference start;
                    start.l = t.left_two_theta[0];
                    start.r = t.right_two_theta[0];
                    start.left = ys.front();
                    start.right = ys.back();
                    start.peaks = truth;
                    start.shared_width = separation < fwhm;
                    start.counts_weight = true;
                    want = reference_fit(xs, ys, start).peaks;
                }
                ASSERT_EQ(PEAKS_FIT_REGIONS(wide, static_cast<float>(fwhm), 10.0F, 1, 0, out, 0.0F,
                                            1, 0.5F, 0),
                          0);
                const PeakTable& t = peak_table();
                const std::string found = peaks_found();
                std::vector<bool> matched(static_cast<std::size_t>(t.peak_count), false);
                for (const TruePeak& p : want) {
                    const int best = nearest_peak(p.pos);
                    ASSERT_GE(best, 0) << "no peak";
                    const auto b = static_cast<std::size_t>(best);
                    matched[b] = true;
                    EXPECT_NEAR(t.two_theta[b], p.pos, 0.003) << found;
                    EXPECT_NEAR(t.intensity[b], p.area, 0.03 * p.area) << found;
                    EXPECT_EQ(t.fwhm_flag[b].view(), separation < fwhm ? "G " : "V ") << found;
                    EXPECT_NEAR(t.fwhm[b], p.fwhm, 0.05 * p.fwhm) << found;
                    if (separation < fwhm) {
                        EXPECT_EQ(t.fwhm[b], t.fwhm[0]) << found;
                    }
                }
                expect_no_other_peak_above(matched, 0.03F, found);
            }
}

// PEAKS /AUTO (region search at /BKGDSIG=3, then search mode at
// /PEAKSIG=5) on three peaks on a sloping background with counting noise:
// every peak is found within three standard errors of a least-squares fit
// of the same points weighted by their counts, no other peak of note is
// added, and no background falls below 0 or far below the counts.
TEST_F(PeakFit, AutoOnCountingNoiseFindsOnlyTheSignificantPeaks) {
    const std::vector<TruePeak> truth = {{35.0, 0.12, 900.0}, {40.0, 0.12, 1500.0}, {45.0, 0.12, 900.0}};
    constexpr int kPoints = 1001;  // 30 to 50 degrees
    for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        peak_table_reset();
        PEAKS_RESET_OUTPUT(out);
        set_curve(synth(30.0, kPoints, 200.0, 260.0, truth, seed), 30.0F);
        const RawTrace& rt = raw_trace();
        ASSERT_EQ(peaks_find_regions({rt.intensities, kPoints, rt.x_start, rt.x_step}, 0.12F, 3.0F,
                                     out, 0, 30.0F, 50.0F, peak_table()),
                  0);
        // The reference fit of every true peak, over the region that holds it.
        std::vector<Reference> want;
        const PeakTable& t = peak_table();
        for (const TruePeak& p : truth) {
            int r = 0;
            while (r < t.region_count && !(t.left_two_theta[static_cast<std::size_t>(r)] < p.pos &&
                                           p.pos < t.right_two_theta[static_cast<std::size_t>(r)]))
                ++r;
            ASSERT_LT(r, t.region_count) << "no region at " << p.pos;
            const auto q = static_cast<std::size_t>(r);
            std::vector<double> xs, ys;
            for (int k = t.first_point[q]; k <= t.last_point[q]; ++k) {
                xs.push_back(x_of(k));
                ys.push_back(rt.intensities[static_cast<std::size_t>(k - 1)]);
            }
            Reference start;
            start.l = t.left_two_theta[q];
            start.r = t.right_two_theta[q];
            start.left = ys.front();
            start.right = ys.back();
            start.peaks = {p};
            start.counts_weight = true;
            want.push_back(reference_fit(xs, ys, start));
        }
        ASSERT_EQ(PEAKS_FIT_REGIONS(profile(), 0.12F, 5.0F, 1, 0, out, 0.0F, 1, 0.5F, 0), 0);
        const std::string found = peaks_found();
        std::vector<bool> matched(static_cast<std::size_t>(t.peak_count), false);
        for (const Reference& ref : want) {
            const TruePeak& p = ref.peaks[0];
            const int best = nearest_peak(p.pos);
            ASSERT_GE(best, 0) << "no peak";
            const auto b = static_cast<std::size_t>(best);
            matched[b] = true;
            EXPECT_NEAR(t.intensity[b], p.area, 3 * ref.errors[2]) << p.pos << found;
            EXPECT_NEAR(t.two_theta[b], p.pos, 3 * ref.errors[4]) << p.pos << found;
        }
        expect_no_other_peak_above(matched, 0.02F, found);
        for (int r = 0; r < t.region_count; ++r) {
            const auto q = static_cast<std::size_t>(r);
            const double l = t.left_two_theta[q], h = t.right_two_theta[q];
            // The true background at the ends, less five standard deviations.
            const auto floor = [](double x) {
                const double b = 200.0 + 60.0 * (x - 30.0) / 20.0;
                return b - 5 * std::sqrt(b);
            };
            EXPECT_GE(t.left_background[q], floor(l)) << "region " << r + 1 << found;
            EXPECT_GE(t.right_background[q], floor(h)) << "region " << r + 1 << found;
        }
    }
}

// ---- Refine mode ---------------------------------------------------------------------------

struct RefineCase {
    const char* name;
    std::vector<PeakRow> rows;  // the table's peaks before the run
    StatusCode status;
    std::vector<PeakRow> want;  // after (two-theta, intensity, FWHM; flags)
    double tol;                 // on two-theta; 5 x tol relative on the others
    const char* message;
    std::vector<TruePeak> truth = {{40.0, 0.12, 100.0}};
    bool fixed_position = false;  // the first peak's two-theta flag "F "
};

TEST_F(PeakFit, RefineUpdatesTheTablePeaksInPlace) {
    auto row = [](float tt, float area, float fwhm, const char* flags = "V ") {
        PeakRow r;
        r.two_theta = tt;
        r.intensity = area;
        r.fwhm = fwhm;
        r.flags = flags;
        return r;
    };
    // Fifteen peaks 0.2 degrees apart, then a sixteenth between two of them.
    std::vector<PeakRow> sixteen, sixteen_after;
    std::vector<TruePeak> fifteen;
    for (int k = 0; k < 15; ++k) {
        const float tt = 38.6F + 0.2F * static_cast<float>(k);
        fifteen.push_back({tt, 0.12, 100.0});
        sixteen.push_back(row(tt + 0.01F, 90.0F, 0.11F));
        sixteen_after.push_back(row(tt, 100.0F, 0.12F));
    }
    sixteen.push_back(row(40.1F, 10.0F, 0.1F));
    sixteen_after.push_back(row(40.1F, 10.0F, 0.1F));
    const std::vector<RefineCase> cases = {
        {"variable peak", {row(40.02F, 80.0F, 0.1F)}, 0, {row(40.0F, 100.0F, 0.12F)}, 0.002, ""},
        {"fixed position kept exactly", {row(40.01F, 80.0F, 0.1F)}, 0, {row(40.01F, 100.0F, 0.12F)},
         0.0, "", {{40.0, 0.12, 100.0}}, true},
        {"peak outside the region untouched",
         {row(40.02F, 80.0F, 0.1F), row(43.0F, 5.0F, 0.3F)}, 0,
         {row(40.0F, 100.0F, 0.12F), row(43.0F, 5.0F, 0.3F)}, 0.002, ""},
        {"no peak in the region", {row(43.0F, 5.0F, 0.3F)}, 0, {row(43.0F, 5.0F, 0.3F)}, 0.0, ""},
        {"no peak at all", {}, -1, {}, 0.0, ""},
        {"two variable peaks at one position",
         {row(40.0F, 50.0F, 0.12F), row(40.0F, 50.0F, 0.12F)}, -1, {}, 0.0,
         "***** MATRIX - PIVOT NON-POSITIVE *****"},
        {"sixteen peaks", sixteen, 0, sixteen_after, 0.002, "***** TOO MANY PEAKS WITHIN REGION *****",
         fifteen},
    };
    for (const RefineCase& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        PEAKS_RESET_OUTPUT(out);
        shown_messages.clear();
        set_curve(synth(38.0, 201, 50.0, 80.0, c.truth), 38.0F);
        region(26, 176);
        for (const PeakRow& r : c.rows) add_peak(r);
        if (c.fixed_position) peak_table().two_theta_flag[0].set("F ");
        Run run;
        run.refine = 1;
        EXPECT_EQ(fit(run), c.status) << dump();
        const PeakTable& t = peak_table();
        EXPECT_EQ(t.peak_count, static_cast<int>(c.rows.size()));
        expect_table_finite();
        if (*c.message != 0) {
            EXPECT_TRUE(said(c.message)) << dump();
        }
        const bool inside = std::any_of(c.rows.begin(), c.rows.end(), [](const PeakRow& r) {
            return r.two_theta > 38.5F && r.two_theta < 41.5F;
        });
        EXPECT_EQ(std::count(shown_messages.begin(), shown_messages.end(),
                             "*** No peaks within region ***"),
                  inside ? 0 : 1);
        for (std::size_t k = 0; k < c.want.size(); ++k) {
            const PeakRow& e = c.want[k];
            if (c.tol == 0.0 || k == 15) {
                EXPECT_EQ(t.two_theta[k], e.two_theta) << k;
            } else {
                EXPECT_NEAR(t.two_theta[k], e.two_theta, c.tol) << k;
            }
            if (k < 15 && e.two_theta < 41.5F) {
                EXPECT_NEAR(t.intensity[k], e.intensity, 0.02 * e.intensity) << k;
                EXPECT_NEAR(t.fwhm[k], e.fwhm, 0.02 * e.fwhm) << k;
            } else {
                EXPECT_EQ(t.intensity[k], e.intensity) << k;
                EXPECT_EQ(t.fwhm[k], e.fwhm) << k;
            }
        }
    }
}

// ---- Report, debug lines, drawing and break ------------------------------------------------

std::string table_line(int number, const PeakTable& t, std::size_t s, bool listing_spacing) {
    const double d = t.d_spacing[s];
    std::string l = "     " + fmt("%3.0f", number) + "   " + fmt(d >= 10 ? "%8.3f" : "%8.5f", d) +
                    (listing_spacing ? "   " : "  ") + fmt(listing_spacing ? "%8.4f" : "%9.4f", t.two_theta[s]);
    l += t.two_theta_flag[s][0];
    l += fmt("%10.2f", t.intensity[s]) + std::string(t.intensity_flag[s].view()) +
         fmt("%7.4f", t.fwhm[s]) + std::string(t.fwhm_flag[s].view());
    return std::string(text_trim(l));
}

TEST_F(PeakFit, ReportLines) {
    // Peaks at 8 degrees (d above 10) and 40 degrees, one region each.
    set_curve(synth(7.0, 1751, 50.0, 50.0, {{8.0, 0.12, 100.0}, {40.0, 0.12, 100.0}}), 7.0F);
    region(1, 101);
    region(1551, 1751);
    std::vector<std::string> verbose_table;
    for (const int verbose : {1, 0}) {
        SCOPED_TRACE(verbose);
        peak_table().peak_count = 0;
        PEAKS_RESET_OUTPUT(out);
        Run run;
        run.verbose = verbose;
        ASSERT_EQ(fit(run), 0);
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, 2);
        EXPECT_GT(t.d_spacing[0], 10.0F);
        const auto v = lines();
        std::vector<std::string> tail = {"", "     Peak# D-Spacing   2-Theta   Intensity   FWHM",
                                         table_line(1, t, 0, true), table_line(2, t, 1, true)};
        if (verbose == 0) {
            // The quiet run (which works out no errors) fits the same peaks.
            EXPECT_EQ(v, tail);
            EXPECT_EQ(tail, verbose_table);
            continue;
        }
        verbose_table = tail;
        tail.insert(tail.begin() + 1, "     ----- Final peak table for all regions -----");
        ASSERT_EQ(v.size(), 2 * 6 + tail.size()) << dump();
        EXPECT_EQ(std::vector<std::string>(v.end() - 5, v.end()), tail);
        const char* limits[] = {"    7.00 -    9.00", "   38.00 -   42.00"};
        for (std::size_t r = 0; r < 2; ++r) {
            const std::size_t b = 6 * r;
            EXPECT_EQ(v[b], "");
            EXPECT_TRUE(std::regex_match(
                v[b + 1], std::regex("Final refinements for region # " + std::to_string(r + 1) +
                                     "  " + limits[r] + "   Fit: *[0-9]+\\.[0-9]{2}")))
                << v[b + 1];
            EXPECT_TRUE(std::regex_match(
                v[b + 2], std::regex("Backgrounds:  " + fmt("%8.2f", t.left_background[r]) +
                                     "V \\( *[0-9]+\\.[0-9]{2}\\)   " +
                                     fmt("%8.2f", t.right_background[r]) +
                                     "V \\( *[0-9]+\\.[0-9]{2}\\)")))
                << v[b + 2];
            EXPECT_EQ(v[b + 3], "     Peak# D-Spacing   2-Theta   Intensity   FWHM");
            EXPECT_EQ(v[b + 4], table_line(static_cast<int>(r + 1), t, r, true));
            const std::string d_err = r == 0 ? "[0-9]+\\.[0-9]{3}" : "[0-9]\\.[0-9]{5}";
            EXPECT_TRUE(std::regex_match(
                v[b + 5], std::regex(" {11}\\( *" + d_err +
                                     "\\)   \\([0-9]\\.[0-9]{4}\\)  \\( *[0-9]+\\.[0-9]{2}\\) "
                                     "\\([0-9]\\.[0-9]{4}\\)")))
                << v[b + 5];
        }
    }
}

TEST_F(PeakFit, DebugLines) {
    set_curve(synth(38.0, 201, 50.0, 80.0, {{40.0, 0.12, 100.0}}), 38.0F);
    region(1, 201);
    DBG_LEVEL();
    const int before = DBG_SET_LEVEL(2);
    Run run;
    run.verbose = 0;
    const StatusCode st = fit(run);
    DBG_SET_LEVEL(before);
    ASSERT_EQ(st, 0);
    const auto v = lines();
    // Background only first (two shifts), then one peak (five shifts).
    ASSERT_GE(v.size(), 8U);
    EXPECT_TRUE(std::regex_match(v[0], std::regex("Stage:  0, ITER#:   1, Sum SQS: [ 0-9.*]{8}")))
        << v[0];
    EXPECT_TRUE(std::regex_match(v[1], std::regex("Shifts:    ( *-?[0-9]+\\.[0-9]{4}){2}")))
        << v[1];
    const auto five = std::find_if(v.begin(), v.end(), [](const std::string& l) {
        return l.rfind("Shifts:", 0) == 0 && l.size() == 11 + 5 * 12;
    });
    ASSERT_TRUE(five != v.end()) << dump();
    EXPECT_TRUE(std::regex_match(*(five + 1), std::regex("Bkgs: ( *[0-9]+\\.[0-9]{2}){2}")))
        << *(five + 1);
    EXPECT_EQ(*(five + 2), "          Int     FWHM     2Theta");
    EXPECT_TRUE(std::regex_match(*(five + 3),
                                 std::regex(" {4}1 +[0-9]+\\.[0-9]{2} +0\\.[0-9]{4} +40\\.[0-9]{4}")))
        << *(five + 3);
}

TEST_F(PeakFit, FittedProfilesGoIntoGraphPlaneTwoOnly) {
    set_curve(synth(38.0, 201, 50.0, 80.0, {{40.0, 0.12, 100.0}}), 38.0F);
    region(1, 201);
    ASSERT_EQ(TRACE_DRAW_AXES(0, kWinQuadUpperLeft, 38.0F, 42.0F, 0.0F, 1000.0F), 0);
    raw_trace().plot_window = kWinQuadUpperLeft;
    const auto px = v_framebuffer().pixels;
    const std::vector<std::uint8_t> before(px.begin(), px.end());
    Run run;
    run.graph = 1;
    ASSERT_EQ(fit(run), 0);
    const auto after = v_framebuffer().pixels;
    ASSERT_EQ(after.size(), before.size());
    const auto plane = static_cast<std::uint8_t>(V_GRAPH_MASK_2());
    std::size_t changed = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(before[k] & ~plane, after[k] & ~plane) << k;
        if (before[k] != after[k]) ++changed;
        if (before[k] != after[k] && changed > 1) break;
    }
    EXPECT_GT(changed, 0U);
    // Without the flag nothing is drawn.
    const auto gen = v_framebuffer().generation;
    run.graph = 0;
    peak_table().peak_count = 0;
    ASSERT_EQ(fit(run), 0);
    EXPECT_EQ(v_framebuffer().generation, gen);
}

// PEAKS /ZOOM with typed limits: the axes are the range asked, and the
// fitted profiles are drawn again over the zoomed curve, inside the plot;
// after the curve has changed they are not.
TEST_F(PeakFit, AZoomedPlotShowsTheFitsOverTheRangeAsked) {
    set_curve(synth(38.0, 201, 50.0, 80.0, {{40.0, 0.12, 100.0}}), 38.0F);
    region(1, 201);
    ASSERT_EQ(TRACE_DRAW_AXES(0, kWinImage, 38.0F, 42.0F, 0.0F, 1000.0F), 0);
    raw_trace().plot_window = kWinImage;
    Run run;
    run.graph = 1;
    ASSERT_EQ(fit(run), 0);
    ASSERT_GT(peak_table().peak_count, 0);
    // Pixels of graph plane 2 inside and outside the plot rectangle.
    const auto fits = [](std::int32_t& outside) {
        StatusCode st = 0;
        std::int32_t ax = 0, ay = 0, aw = 0, ah = 0, x0 = 0, y0 = 0, w = 0, h = 0;
        WIN_AREA_RECT(kWinImage, ax, ay, aw, ah, st);
        WIN_SELECT(kWinImage, st);
        PLT_GET_AREA(x0, y0, w, h);
        const Framebuffer& fb = display_device().surface;
        std::int32_t inside = 0;
        outside = 0;
        for (std::int32_t y = 0; y < ah; ++y)
            for (std::int32_t x = 0; x < aw; ++x) {
                if ((v_colour_index(fb.at(ax + x, ay + y)) & V_GRAPH_MASK_2()) == 0) continue;
                const bool in = x >= x0 - 1 && x <= x0 + w + 1 && y >= y0 - 1 && y <= y0 + h + 1;
                ++(in ? inside : outside);
            }
        return inside;
    };
    std::int32_t outside = 0;
    ASSERT_GT(fits(outside), 0);
    // The peak (about 800 counts high) reaches above the zoomed range.
    float l = 39.5F, r = 40.7F, lo = 0.0F, hi = 400.0F;
    std::int32_t restore = 0;
    ASSERT_EQ(PEAKS_ZOOM_MOUSE(1, l, r, lo, hi, 0, restore), 0);
    EXPECT_EQ(raw_trace().plot_limits, (std::array<float, 4>{39.5F, 40.7F, 0.0F, 400.0F}));
    EXPECT_GT(fits(outside), 20);
    EXPECT_EQ(outside, 0);

    ++raw_trace().revision;  // the curve changed in place
    l = 39.0F;
    ASSERT_EQ(PEAKS_ZOOM_MOUSE(1, l, r, lo, hi, 0, restore), 0);
    EXPECT_EQ(fits(outside), 0);
}

// Clipping a segment to the plot's range: inside, crossing, outside.
TEST(PeakFitTraces, SegmentsAreClippedToTheRange) {
    struct Case {
        std::array<float, 4> in;
        bool kept;
        std::array<float, 4> out;
    };
    const Case cases[] = {
        {{1, 1, 2, 2}, true, {1, 1, 2, 2}},
        {{-1, 5, 5, 5}, true, {0, 5, 5, 5}},
        {{5, 5, 5, 20}, true, {5, 5, 5, 10}},
        {{-5, -5, 15, 15}, true, {0, 0, 10, 10}},
        {{11, 1, 12, 2}, false, {}},
        {{-1, 11, 11, 23}, false, {}},
    };
    for (const Case& c : cases) {
        std::array<float, 4> s = c.in;
        ASSERT_EQ(peak_clip_segment(s[0], s[1], s[2], s[3], 0, 10, 0, 10), c.kept);
        if (!c.kept) continue;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(s[i], c.out[i], 1e-5) << i;
    }
}

TEST_F(PeakFit, BreakDuringAnIterationKeepsTheRegionsBefore) {
    set_curve(synth(38.0, 201, 50.0, 50.0, {{39.0, 0.12, 100.0}, {41.0, 0.12, 100.0}}), 38.0F);
    region(1, 100);
    region(101, 201);
    // The break comes from the window messages once the second region
    // iterates.
    bool first_done = false;
    bool raised = false;
    log_services().net_is_connected = [] { return 1; };
    log_services().net_send_line = [&](std::int32_t, TextIn line) {
        const std::string l(text_trim(line));
        if (l.rfind("Final refinements for region # 1", 0) == 0) first_done = true;
        if (first_done && !raised && l.rfind("Stage:", 0) == 0) {
            raised = true;
            env.host.schedule(0, [] { brk_handler(0); });
        }
        return 0;
    };
    DBG_LEVEL();
    const int before = DBG_SET_LEVEL(1);
    const StatusCode st = fit(Run{});
    DBG_SET_LEVEL(before);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(raised);
    EXPECT_TRUE(said("***** INTERUPTED BY USER *****"));
    EXPECT_EQ(break_flag().value.load(), 0);
    ASSERT_EQ(peak_table().peak_count, 1);
    EXPECT_NEAR(peak_table().two_theta[0], 39.0, 0.002);
    EXPECT_FALSE(said("Final refinements for region # 2"));
    EXPECT_EQ(lines().back(), table_line(1, peak_table(), 0, true));
    log_services_reset();
}

// Runs that cannot start end before any region, the table unchanged.
TEST_F(PeakFit, RunsThatCannotStart) {
    struct Case {
        const char* name;
        int wavelengths;
        float ka1;
        float fwhm;
        std::int32_t refine;
        bool missing_file;
        bool no_region;
        StatusCode status;  // 1 any failure status
        const char* error;
    };
    const Case cases[] = {
        {"no region", 1, kKa1, 0.12F, 0, false, true, 0, ""},
        {"no profile file", 1, kKa1, 0.12F, 0, true, false, 1, "(the file's name)"},
        {"alpha-1 wavelength 0 with two wavelengths", 2, 0.0F, 0.12F, 0, false, false, -1,
         "Invalid wavelengths of the curve"},
        {"alpha-1 wavelength 0 with one wavelength", 1, 0.0F, 0.12F, 0, false, false, 0, ""},
        {"initial FWHM 0 in search mode", 1, kKa1, 0.0F, 0, false, false, -1,
         "Initial FWHM (/FWHM): 0 given, a width above 0 is needed"},
        {"initial FWHM 0 in refine mode", 1, kKa1, 0.0F, 1, false, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peak_table_reset();
        PEAKS_RESET_OUTPUT(out);
        pending_error_text_reset();
        set_curve(synth(38.0, 201, 50.0, 50.0, {{40.0, 0.12, 100.0}}), 38.0F);
        raw_trace().wavelengths[1] = c.ka1;
        if (!c.no_region) region(1, 201);
        add_peak({0.0F, 40.01F, 0.0F, 90.0F, 0.11F});
        const PeakTable before = peak_table();
        const StatusCode st =
            PEAKS_FIT_REGIONS(c.missing_file ? dir / "none.pro" : profile(), c.fwhm, 5.0F, 1, 0,
                              out, 0.0F, c.wavelengths, 0.5F, c.refine);
        if (c.status == 1) {
            EXPECT_NE(st, 0);
        } else {
            EXPECT_EQ(st, c.status);
        }
        // A profile file that cannot be opened is named in the report.
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())),
                  c.missing_file ? dir / "none.pro: not found" : std::string(c.error));
        if (st != 0 || c.no_region) {
            EXPECT_TRUE(out.lines.empty());
            const PeakTable& t = peak_table();
            EXPECT_EQ(t.peak_count, before.peak_count);
            EXPECT_EQ(t.two_theta[0], before.two_theta[0]);
            EXPECT_EQ(t.intensity[0], before.intensity[0]);
            EXPECT_EQ(t.left_background[0], before.left_background[0]);
            EXPECT_EQ(t.right_background[0], before.right_background[0]);
        } else {
            EXPECT_NEAR(peak_table().two_theta[c.refine != 0 ? 0 : 1], 40.0, 0.002);
        }
    }
}

// A region centred on two-theta 0 asks for the lineshape just above 0
// (0 would only reset the lineshape); a peak at 0 reports d 9999.9.
TEST_F(PeakFit, RegionAroundZero) {
    set_curve(synth(-2.0, 201, 50.0, 50.0, {{0.0, 0.12, 100.0}, {0.6, 0.12, 100.0}}), -2.0F);
    region(51, 151);
    ASSERT_EQ(fit(Run{}), 0) << dump();
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.peak_count, 2) << dump();
    const std::size_t zero = std::fabs(t.two_theta[0]) < std::fabs(t.two_theta[1]) ? 0 : 1;
    EXPECT_NEAR(t.two_theta[zero], 0.0, 0.002);
    EXPECT_NEAR(t.two_theta[1 - zero], 0.6, 0.002);
    EXPECT_FLOAT_EQ(t.d_spacing[zero], 9999.9F);
}

// A curve whose x counts pixels (a strip, vector or rectangle profile) is
// fitted in its own units: its peaks have no d-spacing, which the listing
// and the report leave blank and say; the report reads back with its peaks;
// a fit of two wavelength components is refused with the reason.  A 2-theta
// curve keeps its d-spacings.
TEST_F(PeakFit, APeakOnACurveInPixelsHasNoDSpacing) {
    const std::int32_t kinds[] = {kRawKindStrip, kRawKindRows, kRawKindColumns, kRawKindTwoTheta};
    for (const std::int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        const bool pixels = kind != kRawKindTwoTheta;
        set_curve(synth(38.0, 201, 50.0, 50.0, {{40.0, 0.12, 100.0}}), 38.0F);
        raw_trace().axis_kind = kind;
        peak_table_reset();
        region(1, 201);
        PEAKS_RESET_OUTPUT(out);
        pending_error_text().set("");
        Run two;
        two.wavelengths = 2;
        if (pixels) {
            EXPECT_EQ(fit(two), -1);
            EXPECT_NE(pending_error_text().str().find("in pixels"), std::string::npos)
                << pending_error_text().str();
            EXPECT_EQ(peak_table().peak_count, 0);
        }
        ASSERT_EQ(fit(Run{}), 0) << dump();
        const PeakTable& t = peak_table();
        ASSERT_EQ(t.peak_count, 1) << dump();
        EXPECT_NEAR(t.two_theta[0], 40.0, 0.002);
        const auto v = lines();
        const std::string line = table_line(1, t, 0, true);
        if (!pixels) {
            EXPECT_NEAR(t.d_spacing[0], kKa1 / (2.0 * std::sin(20.0 * std::numbers::pi / 180.0)), 1e-4);
            EXPECT_EQ(v.back(), line);
            continue;
        }
        EXPECT_EQ(t.d_spacing[0], 0.0F);
        // The d-spacing columns blank, in the region's lines and the final table.
        const std::string blank_d = line.substr(0, 11) + std::string(8, ' ') + line.substr(19);
        EXPECT_EQ(v.back(), blank_d) << dump();
        EXPECT_EQ(std::count(v.begin(), v.end(), blank_d), 2) << dump();
        EXPECT_TRUE(std::regex_match(v[5], std::regex(" {23}\\([0-9]\\.[0-9]{4}\\)  .*"))) << v[5];
        EXPECT_TRUE(said("     x in pixels: positions and FWHM in pixels, no d-spacing")) << dump();
        EXPECT_TRUE(said("     Peak# D-Spacing     Pixel   Intensity   FWHM")) << dump();
        EXPECT_FALSE(said("     Peak# D-Spacing   2-Theta   Intensity   FWHM")) << dump();

        const std::string file = dir / "pixels.pks";
        ASSERT_EQ(PEAKS_WRITE_REPORT(file, 0), 0);
        const std::string report = dir.read("pixels.pks");
        EXPECT_NE(report.find("  Pixels: no d-spacing\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\n|          |  40.00"), std::string::npos) << report;
        const float fitted = t.two_theta[0];
        peak_table_reset();
        float x0 = 0.0F, x1 = 0.0F, step = 0.0F;
        ASSERT_EQ(PEAKS_READ_REPORT(file, 1, x0, x1, step), 0);
        ASSERT_EQ(peak_table().peak_count, 1);
        EXPECT_EQ(peak_table().d_spacing[0], 0.0F);
        EXPECT_NEAR(peak_table().two_theta[0], fitted, 1e-3);
        EXPECT_FLOAT_EQ(x0, 38.0F);
    }
}

// Positions are fitted in the lineshape's frame: the profile's position
// shift comes off the table's two-theta and back onto the fitted one.
TEST_F(PeakFit, ProfileShiftMovesReportedPositions) {
    const std::array<float, 4> w{1.54184F, kKa1, kKa2, 0.0F};
    const float first = 40.0F - 127 * kProfileStep;
    const std::string shifted = dir / "shifted.pro";
    ASSERT_EQ(PROFILE_INSERT(shifted, 0, profile_values(), first, first + 255 * kProfileStep,
                             kProfileStep, w, 1.0F, "test", 40.0F, kProfileFwhm, 0.03F),
              0);
    set_curve(synth(38.0, 201, 50.0, 80.0, {{40.0, 0.12, 100.0}}), 38.0F);
    region(26, 176);
    for (const std::int32_t refine : {0, 1}) {
        SCOPED_TRACE(refine);
        peak_table().peak_count = 0;
        // Refine mode starts from the shifted truth.
        if (refine != 0) add_peak({0.0F, 40.035F, 0.0F, 90.0F, 0.11F});
        ASSERT_EQ(PEAKS_FIT_REGIONS(shifted, 0.12F, 5.0F, 0, 0, out, 0.0F, 1, 0.5F, refine), 0);
        ASSERT_EQ(peak_table().peak_count, 1);
        EXPECT_NEAR(peak_table().two_theta[0], 40.03, 0.002);
        EXPECT_NEAR(peak_table().intensity[0], 100.0, 1.0);
    }
}

}  // namespace
}  // namespace drav::test
