// PEAKS /AUTO (the region search, then the fit in search mode) on curves of
// Gaussian peaks with Poisson counting noise, over many seeded draws, set
// against two fits written here from first principles on the same points:
// a least-squares fit weighted by the counts and a maximum-likelihood fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "patterns/peak_fit.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_regions.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"
#include "peak_fixture.h"
#include "ui/brk.h"

namespace drav::test {
namespace {

// The lineshape PEAKS /SIMULATE /GAUSSIAN 30 gives: a Gaussian of integral
// breadth 0.3 degrees.
const double kFwhm = 0.3 * std::sqrt(4.0 * std::numbers::ln2 / std::numbers::pi);
constexpr double kSigmaPerFwhm = 1.0 / 2.354820045;
constexpr float kProfileStep = 0.01F;
constexpr double kStep = 0.05;  // curve step
constexpr int kPoints = 640;    // 20.0 to 51.95 degrees
constexpr double kStart = 20.0;

struct Peak {
    double pos;   // two-theta
    double area;  // counts x degrees
    double fwhm = kFwhm;
};

double gaussian(double x, const Peak& p) {
    const double sigma = p.fwhm * kSigmaPerFwhm;
    const double u = (x - p.pos) / sigma;
    return p.area / (sigma * std::sqrt(2.0 * std::numbers::pi)) * std::exp(-0.5 * u * u);
}

// Poisson deviates from a seeded generator (the standard distributions
// differ between libraries): products of uniforms, the mean taken in parts
// of at most 20.
class Poisson {
public:
    explicit Poisson(unsigned seed) : gen_(seed) {}
    int operator()(double mean) {
        int count = 0;
        while (mean > 0.0) {
            const double part = std::min(mean, 20.0);
            mean -= part;
            const double limit = std::exp(-part);
            double prod = uniform();
            while (prod > limit) {
                ++count;
                prod *= uniform();
            }
        }
        return count;
    }

private:
    double uniform() { return (static_cast<double>(gen_()) + 0.5) / 4294967296.0; }
    std::mt19937 gen_;
};

// A curve: a straight background from b0 at kStart rising by slope per
// degree, and the peaks.
struct Curve {
    double b0, slope;
    std::vector<Peak> peaks;
    double mean(double x) const {
        double v = b0 + slope * (x - kStart);
        for (const Peak& p : peaks) v += gaussian(x, p);
        return v;
    }
};

double x_of(int k) { return kStart + k * kStep; }  // k from 0

// ---- The reference fits ---------------------------------------------------------------------

// A straight background (level a at the window's middle xm, slope b) and
// Gaussian peaks (area, FWHM, position each) fitted to the points of a
// window by Gauss-Newton steps with exact derivatives, from the true values.
// Weights: 1 / the counts of each point (a least-squares fit weighted by
// the counts), or 1 / the model (Fisher scoring, which ends at the maximum
// of the Poisson likelihood).  errors: the standard errors of the
// parameters from the inverse of the normal matrix.
struct Fit {
    double a = 0.0, b = 0.0;
    std::vector<Peak> peaks;
    std::vector<double> errors;  // a, b, then area, FWHM, position of each peak
    bool converged = false;
};

enum class Weights { kCounts, kLikelihood };

Fit reference_fit(const std::vector<double>& x, const std::vector<double>& y, double xm,
                  Fit f, Weights weights) {
    const std::size_t n = 2 + 3 * f.peaks.size();
    std::vector<double> d(n), a(n * n), g(n), inv(n * n);
    for (int iter = 0; iter < 50; ++iter) {
        std::fill(a.begin(), a.end(), 0.0);
        std::fill(g.begin(), g.end(), 0.0);
        for (std::size_t k = 0; k < x.size(); ++k) {
            double mu = f.a + f.b * (x[k] - xm);
            d[0] = 1.0;
            d[1] = x[k] - xm;
            for (std::size_t j = 0; j < f.peaks.size(); ++j) {
                const Peak& p = f.peaks[j];
                const double sigma = p.fwhm * kSigmaPerFwhm;
                const double u = (x[k] - p.pos) / sigma;
                const double v = gaussian(x[k], p);
                mu += v;
                d[2 + 3 * j] = v / p.area;
                d[3 + 3 * j] = v * (u * u - 1.0) / p.fwhm;
                d[4 + 3 * j] = v * u / sigma;
            }
            const double w = 1.0 / std::max(weights == Weights::kCounts ? y[k] : mu, 1.0);
            for (std::size_t i = 0; i < n; ++i) {
                g[i] += w * d[i] * (y[k] - mu);
                for (std::size_t j = 0; j < n; ++j) a[i * n + j] += w * d[i] * d[j];
            }
        }
        // The inverse by Gauss-Jordan elimination (the matrix is positive
        // definite: no pivoting needed).
        std::fill(inv.begin(), inv.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1.0;
        for (std::size_t c = 0; c < n; ++c) {
            const double p = a[c * n + c];
            for (std::size_t j = 0; j < n; ++j) {
                a[c * n + j] /= p;
                inv[c * n + j] /= p;
            }
            for (std::size_t r = 0; r < n; ++r) {
                if (r == c) continue;
                const double q = a[r * n + c];
                for (std::size_t j = 0; j < n; ++j) {
                    a[r * n + j] -= q * a[c * n + j];
                    inv[r * n + j] -= q * inv[c * n + j];
                }
            }
        }
        std::vector<double> step(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) step[i] += inv[i * n + j] * g[j];
        f.errors.resize(n);
        for (std::size_t i = 0; i < n; ++i) f.errors[i] = std::sqrt(std::max(inv[i * n + i], 0.0));
        f.a += step[0];
        f.b += step[1];
        double largest = 0.0;
        for (std::size_t j = 0; j < f.peaks.size(); ++j) {
            f.peaks[j].area += step[2 + 3 * j];
            f.peaks[j].fwhm += step[3 + 3 * j];
            f.peaks[j].pos += step[4 + 3 * j];
            largest = std::max(largest, std::fabs(step[4 + 3 * j]) / f.errors[4 + 3 * j]);
        }
        if (largest < 1e-6) {
            f.converged = true;
            break;
        }
    }
    return f;
}

// ---- The cases ------------------------------------------------------------------------------

// The curve and the values of a PEAKS /AUTO run.
struct Auto {
    double start = kStart, step = kStep;
    float fwhm = static_cast<float>(kFwhm);
    float peaksig = 5.0F, bkgdsig = 3.0F;
    float begin = 20.0F, end = 51.95F;
};

struct Case {
    const char* name;
    Curve curve;
    int draws;
};

// What became of one true peak over the draws: squared deviations from the
// truth of the program's and the likelihood fit's positions and widths.
struct Record {
    int found = 0;
    double pos2 = 0, ml_pos2 = 0, fwhm2 = 0, ml_fwhm2 = 0;
};

class PeakSearchNoise : public PeakFixture {
protected:
    void SetUp() override {
        PeakFixture::SetUp();
        peak_lineshape_reset();
        BRK_SET(0);
        std::vector<float> v(256);
        const double sigma = kFwhm * kSigmaPerFwhm;
        double sum = 0.0;
        for (int k = 1; k <= 256; ++k) {
            const double u = (k - 128) * static_cast<double>(kProfileStep) / sigma;
            sum += v[static_cast<std::size_t>(k - 1)] = static_cast<float>(std::exp(-0.5 * u * u));
        }
        for (float& x : v) x = static_cast<float>(x / sum);
        const std::array<float, 4> w{1.54184F, 1.54056F, 1.54439F, 0.0F};
        const float first = 36.0F - 127 * kProfileStep;
        ASSERT_EQ(PROFILE_INSERT(profile(), 0, v, first, first + 255 * kProfileStep, kProfileStep,
                                 w, 1.0F, "test", 36.0F, static_cast<float>(kFwhm), 0.0F),
                  0);
    }
    void TearDown() override {
        peak_lineshape_reset();
        PeakFixture::TearDown();
    }
    std::string profile() const { return dir / "gauss.pro"; }

    // PEAKS /AUTO on the counts y as PEAKS /AUTO prof.pro 20.0 51.95
    // /PEAKSIG=5 /BKGDSIG=3 runs it (the curve in memory too: the lineshape
    // takes its step), or on the curve and with the values of `a`; the
    // report in text.
    void search(const std::vector<float>& y, std::string& text, const Auto& a = Auto{}) {
        RawTrace& rt = raw_trace();
        RAW_CLEAR_HEADER(rt);
        raw_init_file_header(rt.file_header);
        raw_init_range_header(rt.range_header);
        std::copy(y.begin(), y.end(), rt.intensities.begin());
        const auto points = static_cast<std::int32_t>(y.size());
        const auto start = static_cast<float>(a.start), step = static_cast<float>(a.step);
        rt.x_start = start;
        rt.x_step = step;
        rt.x_end = static_cast<float>(a.start + a.step * (points - 1));
        rt.axis_kind = kRawKindTwoTheta;
        rt.present = -1;
        RAW_UPDATE_RANGE(rt);
        peak_table_reset();
        peak_lineshape_reset();
        PeaksOutputText out;
        ASSERT_EQ(peaks_find_regions({y, points, start, step}, a.fwhm, a.bkgdsig, out, 1, a.begin,
                                     a.end, peak_table()),
                  0);
        PeakFitCurve curve;
        curve.y = y;
        curve.points = points;
        curve.x_start = start;
        curve.step = step;
        curve.ka1 = 1.54056F;
        PeakFitOptions o;
        o.fwhm = a.fwhm;
        o.significance = a.peaksig;
        o.verbose = 1;
        const StatusCode status = peaks_fit_regions(profile(), o, curve, out, peak_table());
        text.clear();
        for (const auto& l : out.lines) text += std::string(text_trim(l.view())) + "\n";
        ASSERT_EQ(status, 0) << text;
    }
};

// PEAKS /AUTO over many Poisson draws of curves of Gaussian peaks of the
// lineshape's width on a straight background: no peak but the true ones,
// none of them missed, no region's background off the true one by more
// than four standard errors of a mean of five counts, every area within
// four standard errors of the weighted least-squares fit, and positions and
// widths scattered about the truth no more than 1.5 times the likelihood
// fit's.
TEST_F(PeakSearchNoise, AutoAgainstReferenceFits) {
    const std::vector<Case> cases = {
        {"four peaks, one close pair",
         {200.0, 2.0, {{26.0, 1200.0}, {33.0, 800.0}, {38.0, 1500.0}, {38.4, 600.0}}}, 200},
        {"isolated peaks",
         {200.0, 2.0, {{24.0, 600.0}, {31.0, 1000.0}, {42.0, 1500.0}, {48.0, 900.0}}}, 100},
        {"weak peaks on a higher background",
         {1000.0, 3.0, {{27.0, 150.0}, {36.0, 250.0}, {45.0, 200.0}}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Peak>& truth = c.curve.peaks;
        std::vector<Record> rec(truth.size());
        for (int draw = 0; draw < c.draws; ++draw) {
            Poisson poisson(1000U + static_cast<unsigned>(draw));
            std::vector<float> y(kPoints);
            for (int k = 0; k < kPoints; ++k)
                y[static_cast<std::size_t>(k)] = static_cast<float>(poisson(c.curve.mean(x_of(k))));
            std::string text;
            search(y, text);
            const PeakTable& t = peak_table();
            const auto at = [](int q) { return static_cast<std::size_t>(q); };
            // A fit that describes the curve is not said to miss it.
            EXPECT_TRUE(peak_fit_misfits().empty()) << "draw " << draw << "\n" << text;

            // Each table peak within half a FWHM of a true peak, one each.
            std::vector<int> owner(truth.size(), -1);
            for (int q = 0; q < t.peak_count; ++q) {
                std::size_t j = 0;
                while (j < truth.size() &&
                       !(owner[j] < 0 && std::fabs(t.two_theta[at(q)] - truth[j].pos) < 0.5 * kFwhm))
                    ++j;
                if (j < truth.size()) {
                    owner[j] = q;
                } else {
                    ADD_FAILURE() << "draw " << draw << ": invented peak at " << t.two_theta[at(q)]
                                  << ", area " << t.intensity[at(q)] << "\n" << text;
                }
            }
            for (int r = 0; r < t.region_count; ++r) {
                for (const double x : {t.left_two_theta[at(r)], t.right_two_theta[at(r)]}) {
                    const double b = c.curve.b0 + c.curve.slope * (x - kStart);
                    const double level =
                        x == t.left_two_theta[at(r)] ? t.left_background[at(r)] : t.right_background[at(r)];
                    EXPECT_NEAR(level, b, 4.0 * std::sqrt(b / 5.0))
                        << "draw " << draw << ", region " << r + 1 << " at " << x << "\n" << text;
                }
            }

            // The reference fits over the true peaks closer than 1.5 degrees
            // to one another, and 1.2 degrees either side.
            for (std::size_t j0 = 0; j0 < truth.size();) {
                std::size_t j1 = j0 + 1;
                while (j1 < truth.size() && truth[j1].pos - truth[j1 - 1].pos < 1.5) ++j1;
                const double lo = truth[j0].pos - 1.2, hi = truth[j1 - 1].pos + 1.2;
                std::vector<double> xs, ys;
                for (int k = 0; k < kPoints; ++k)
                    if (x_of(k) >= lo && x_of(k) <= hi) {
                        xs.push_back(x_of(k));
                        ys.push_back(y[static_cast<std::size_t>(k)]);
                    }
                Fit start;
                const double xm = (lo + hi) / 2;
                start.a = c.curve.b0 + c.curve.slope * (xm - kStart);
                start.b = c.curve.slope;
                start.peaks.assign(truth.begin() + static_cast<std::ptrdiff_t>(j0),
                                   truth.begin() + static_cast<std::ptrdiff_t>(j1));
                const Fit wls = reference_fit(xs, ys, xm, start, Weights::kCounts);
                const Fit ml = reference_fit(xs, ys, xm, start, Weights::kLikelihood);
                ASSERT_TRUE(wls.converged && ml.converged);
                for (std::size_t j = j0; j < j1; ++j) {
                    const std::size_t i = j - j0;
                    Record& r = rec[j];
                    r.ml_pos2 += std::pow(ml.peaks[i].pos - truth[j].pos, 2);
                    r.ml_fwhm2 += std::pow(ml.peaks[i].fwhm - truth[j].fwhm, 2);
                    if (owner[j] < 0) {
                        ADD_FAILURE() << "draw " << draw << ": missed " << truth[j].pos << "\n" << text;
                        continue;
                    }
                    const std::size_t s = at(owner[j]);
                    ++r.found;
                    r.pos2 += std::pow(t.two_theta[s] - truth[j].pos, 2);
                    r.fwhm2 += std::pow(t.fwhm[s] - truth[j].fwhm, 2);
                    const double error = wls.errors[2 + 3 * i];
                    EXPECT_NEAR(t.intensity[s], wls.peaks[i].area, 4.0 * error)
                        << "draw " << draw << ", peak " << truth[j].pos << "\n" << text;
                }
                j0 = j1;
            }
        }
        for (std::size_t j = 0; j < rec.size(); ++j) {
            SCOPED_TRACE("peak " + std::to_string(truth[j].pos));
            const Record& r = rec[j];
            ASSERT_GT(r.found, 0);
            EXPECT_LE(std::sqrt(r.pos2 / r.found), 1.5 * std::sqrt(r.ml_pos2 / c.draws));
            EXPECT_LE(std::sqrt(r.fwhm2 / r.found), 1.5 * std::sqrt(r.ml_fwhm2 / c.draws));
        }
    }
}

// ---- A fit that does not describe the curve --------------------------------------------

// PEAKS /AUTO started far from the peaks' width finds a fit that does not
// describe the curve (peaks missed, a close pair taken for one peak): it is
// not a plain success, but says so, naming the region: every true peak the
// table misses lies in a region named, and the PEAKS output says where.  The
// same curves searched with the peaks' own width describe them and say
// nothing of the kind.  Set against the reference fit of the true peaks,
// which the same test finds to describe the curve.
TEST_F(PeakSearchNoise, AFitThatDoesNotDescribeTheCurveSaysWhere) {
    const Curve four{200.0, 2.0, {{25.0, 800.0}, {33.0, 1500.0}, {33.0 + 2 * kFwhm, 1000.0}, {44.0, 600.0}}};
    const Curve pair{200.0, 2.0, {{30.0, 1000.0}, {30.0 + 1.3 * kFwhm, 1000.0}}};
    struct Case {
        const char* name;
        const Curve* curve;
        float fwhm;
        bool misses;  // the fit is expected not to describe the curve
    };
    const Case cases[] = {
        {"four peaks, a tenth of their width", &four, 0.03F, true},
        {"a pair 1.3 FWHM apart, twice their width", &pair, 0.6F, true},
        {"four peaks, their own width", &four, static_cast<float>(kFwhm), false},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {84U, 85U, 86U}) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            Poisson poisson(seed);
            std::vector<float> y(kPoints);
            for (int k = 0; k < kPoints; ++k)
                y[static_cast<std::size_t>(k)] = static_cast<float>(poisson(c.curve->mean(x_of(k))));
            std::string text;
            Auto a;
            a.fwhm = c.fwhm;
            search(y, text, a);
            const PeakTable& t = peak_table();
            const std::vector<PeakFitMisfitRegion>& m = peak_fit_misfits();
            EXPECT_EQ(!m.empty(), c.misses) << text;
            EXPECT_EQ(text.find("the fit does not describe the curve") != std::string::npos, c.misses) << text;
            for (const Peak& p : c.curve->peaks) {
                bool found = false;
                for (int q = 0; q < t.peak_count; ++q)
                    found = found || std::fabs(t.two_theta[static_cast<std::size_t>(q)] - p.pos) < 0.5 * kFwhm;
                if (found) continue;
                bool named = false;
                for (const PeakFitMisfitRegion& r : m) named = named || (r.left <= p.pos && p.pos <= r.right);
                EXPECT_TRUE(named) << "missed " << p.pos << " in no region named\n" << text;
            }
            for (const PeakFitMisfitRegion& r : m) {
                EXPECT_GE(r.from, r.left);
                EXPECT_LE(r.to, r.right);
                EXPECT_GT(r.worst, 5.0F);
                const std::string region = "Region #" + peak_integer(r.region, 3);
                EXPECT_NE(text.find(region), std::string::npos) << region << "\n" << text;
            }
        }
    }

    // The pair's true peaks, fitted from the truth by the likelihood fit
    // written here, describe the curve by the same measure.
    Poisson poisson(84U);
    std::vector<double> xs, ys;
    std::vector<float> yf;
    for (int k = 0; k < kPoints; ++k) {
        const double v = poisson(pair.mean(x_of(k)));
        if (x_of(k) < 28.8 || x_of(k) > 31.6) continue;
        xs.push_back(x_of(k));
        ys.push_back(v);
        yf.push_back(static_cast<float>(v));
    }
    Fit start;
    start.a = pair.b0 + pair.slope * (30.2 - kStart);
    start.b = pair.slope;
    start.peaks = pair.peaks;
    const Fit ml = reference_fit(xs, ys, 30.2, start, Weights::kLikelihood);
    ASSERT_TRUE(ml.converged);
    std::vector<float> model;
    for (const double x : xs) {
        double v = ml.a + ml.b * (x - 30.2);
        for (const Peak& p : ml.peaks) v += gaussian(x, p);
        model.push_back(static_cast<float>(v));
    }
    const auto width = static_cast<std::int32_t>(std::round(kFwhm / kStep));
    EXPECT_FALSE(peak_fit_misfit(yf, model, width).found);
    // One peak in their place does not.
    Fit one = start;
    one.peaks = {{30.0 + 0.65 * kFwhm, 2000.0, 1.6 * kFwhm}};
    const Fit single = reference_fit(xs, ys, 30.2, one, Weights::kLikelihood);
    model.clear();
    for (const double x : xs) {
        double v = single.a + single.b * (x - 30.2);
        for (const Peak& p : single.peaks) v += gaussian(x, p);
        model.push_back(static_cast<float>(v));
    }
    EXPECT_TRUE(peak_fit_misfit(yf, model, width).found);
}

// ---- PEAKS /AUTO over starting widths and low counts -------------------------------------

// The curves of these cases: 800 points from 20.0 by 0.025 degrees, searched
// as PEAKS /AUTO prof.pro 20 39.95 with the significances given.
constexpr int kShortPoints = 800;
Auto short_run(float fwhm, float peaksig = 5.0F, float bkgdsig = 3.0F) {
    return {kStart, 0.025, fwhm, peaksig, bkgdsig, 20.0F, 39.95F};
}
std::vector<float> draw_curve(const Curve& c, unsigned seed) {
    Poisson poisson(seed);
    std::vector<float> y(kShortPoints);
    for (int k = 0; k < kShortPoints; ++k)
        y[static_cast<std::size_t>(k)] = static_cast<float>(poisson(c.mean(kStart + 0.025 * k)));
    return y;
}

// A strong peak (area 1000, 5,600 counts high at FWHM 0.17, on 100 counts)
// is found from any starting FWHM between half and three times its own:
// one peak, its area within 3 %, its region's background near the truth.
TEST_F(PeakSearchNoise, AutoFindsAStrongPeakFromAnyStartingWidth) {
    for (const double width : {0.17, 0.28})
        for (const double times : {0.5, 1.0, 2.0, 3.0})
            for (const unsigned seed : {11U, 12U}) {
                const auto fwhm = static_cast<float>(width * times);
                SCOPED_TRACE("peak FWHM " + std::to_string(width) + ", /FWHM=" + std::to_string(fwhm) +
                             ", seed " + std::to_string(seed));
                std::string text;
                search(draw_curve({100.0, 0.0, {{30.0, 1000.0, width}}}, seed), text, short_run(fwhm));
                const PeakTable& t = peak_table();
                ASSERT_EQ(t.peak_count, 1) << text;
                EXPECT_NEAR(t.intensity[0], 1000.0, 30.0) << text;
                EXPECT_NEAR(t.two_theta[0], 30.0, 0.01) << text;
                EXPECT_NEAR(t.fwhm[0], width, 0.1 * width) << text;
                // The region of the peak (a narrow start may find others
                // in the noise, which keep no peak).
                int r = 0;
                while (r < t.region_count && !(t.left_two_theta[static_cast<std::size_t>(r)] < 30.0F &&
                                               t.right_two_theta[static_cast<std::size_t>(r)] > 30.0F))
                    ++r;
                ASSERT_LT(r, t.region_count) << text;
                EXPECT_NEAR(t.left_background[static_cast<std::size_t>(r)], 100.0, 15.0) << text;
                EXPECT_NEAR(t.right_background[static_cast<std::size_t>(r)], 100.0, 15.0) << text;
            }
}

// Three strong peaks on 8 + 0.1 (2-theta - 20) counts, scaled to fewer and
// more counts: over 32 draws the region backgrounds average the truth
// within 3 % (weights from the model, not from the noisy counts), and every
// peak is found in every draw.
TEST_F(PeakSearchNoise, LowCountBackgroundsAreUnbiased) {
    for (const double scale : {3.0 / 8.0, 1.0, 25.0}) {
        const double b0 = 8.0 * scale;
        SCOPED_TRACE("background " + std::to_string(b0));
        const Curve c{b0, 0.1 * scale,
                      {{25.0, 1000.0 * scale}, {30.0, 800.0 * scale}, {35.0, 1200.0 * scale}}};
        double ratio = 0.0;
        int ends = 0;
        for (unsigned draw = 0; draw < 32; ++draw) {
            std::string text;
            search(draw_curve(c, 500U + draw), text, short_run(0.30F));
            const PeakTable& t = peak_table();
            EXPECT_EQ(t.peak_count, 3) << "draw " << draw << "\n" << text;
            EXPECT_TRUE(peak_fit_misfits().empty()) << "draw " << draw << "\n" << text;
            for (int r = 0; r < t.region_count; ++r) {
                const auto s = static_cast<std::size_t>(r);
                ratio += t.left_background[s] / (b0 + c.slope * (t.left_two_theta[s] - kStart));
                ratio += t.right_background[s] / (b0 + c.slope * (t.right_two_theta[s] - kStart));
                ends += 2;
            }
        }
        ASSERT_GT(ends, 0);
        EXPECT_NEAR(ratio / ends, 1.0, 0.03);
    }
}

// At the default significances (PEAKSIG 1, BKGDSIG 0.5) counting noise
// opens no region where the curve only begins: no peak in the first three
// degrees, which hold background alone, over 32 draws at a few counts, tens
// and hundreds.
TEST_F(PeakSearchNoise, NoPeakWhereTheCurveOnlyBegins) {
    for (const double scale : {3.0 / 8.0, 30.0 / 8.0, 25.0}) {
        SCOPED_TRACE("background " + std::to_string(8.0 * scale));
        const Curve c{8.0 * scale, 0.1 * scale,
                      {{25.0, 1000.0 * scale}, {30.0, 800.0 * scale}, {35.0, 1200.0 * scale}}};
        for (unsigned draw = 0; draw < 32; ++draw) {
            std::string text;
            search(draw_curve(c, 900U + draw), text, short_run(0.30F, 1.0F, 0.5F));
            const PeakTable& t = peak_table();
            for (int q = 0; q < t.peak_count; ++q)
                EXPECT_GT(t.two_theta[static_cast<std::size_t>(q)], 23.0F) << "draw " << draw << "\n" << text;
        }
    }
}

// An I(2-theta) curve of a silver-behenate frame, integrated with binned
// normalisation by 0.05 degrees: sixteen rings from 6 to 29 degrees,
// narrower than the search's FWHM (0.21 to 0.16), 20,000 high on 400.
// Every region gets its ring, and no region is left without a peak.
TEST_F(PeakSearchNoise, AutoFitsEveryRingOfABinnedCurve) {
    constexpr double kLambda = 1.54184, kSpacing = 58.380, kDistance = 760.0;
    std::vector<Peak> rings;
    for (int order = 4; order <= 19; ++order) {
        const double theta = std::asin(order * kLambda / (2.0 * kSpacing));
        const double c = std::cos(2.0 * theta);
        // 1.2 pixel at the ring, in degrees 2-theta.
        const double sigma = 1.2 / kDistance * c * c * 180.0 / std::numbers::pi;
        rings.push_back({2.0 * theta * 180.0 / std::numbers::pi, 4540.0, 2.354820045 * sigma});
    }
    const Curve c{400.0, 0.5, rings};
    std::vector<float> y(541);
    for (int k = 0; k < 541; ++k) y[static_cast<std::size_t>(k)] = static_cast<float>(c.mean(4.0 + 0.05 * k));
    std::string text;
    search(y, text, {4.0, 0.05, 0.30F, 5.0F, 3.0F, 5.0F, 30.0F});
    const PeakTable& t = peak_table();
    ASSERT_EQ(t.peak_count, 16) << text;
    for (int q = 0; q < 16; ++q)
        EXPECT_NEAR(t.two_theta[static_cast<std::size_t>(q)], rings[static_cast<std::size_t>(q)].pos, 0.002)
            << text;
    EXPECT_EQ(text.find("PIVOT"), std::string::npos) << text;
    EXPECT_EQ(text.find("Region #"), std::string::npos) << text;
}

}  // namespace
}  // namespace drav::test
