// The peak fitter on a seeded 4096-point curve of about 40 peaks in 9
// clusters: the region search, then search mode, then refine mode on its
// result; and one accumulation pass (model plus normal-matrix products) over
// the same regions, against which one refine iteration is measured.
//
// Counters: "iterations" of a run; for BM_RefinePerIteration, "ratio" =
// time of the refine runs / (their iterations x one pass over each region).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "patterns/peak_fit.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_regions.h"
#include "patterns/profile_file.h"
#include "patterns/raw_trace.h"

namespace {

using namespace drav;

// Times the peak fitter on data made once per process. Setup writes a lineshape file to a
// temporary directory, synthesises the noisy curve, finds the regions and fits them in search
// mode; its two tables then serve as fixed starting points. The fit benchmarks copy one of those
// tables for each run, because the fitter updates its table in place. The accumulation benchmarks
// turn the searched table into one model per region and walk that region's points with it. The
// benchmarks check ok first, which stays false when a step of the setup fails.
constexpr int kPoints = 4096;
constexpr float kStart = 20.0F;
constexpr float kStep = 0.02F;
constexpr float kProfileStep = 0.005F;
constexpr float kFwhm = 0.12F;

struct Setup {
    std::filesystem::path dir;
    std::string profile;
    std::vector<float> y;
    PeakTable regions;  // after the region search
    PeakTable searched;  // after search mode
    bool ok = false;

    Setup() {
        dir = std::filesystem::temp_directory_path() /
              ("peaks_fit_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        profile = (dir / "bench.pro").string();
        // A Gaussian lineshape of FWHM 0.1.
        std::vector<float> v(256);
        const double sigma = 0.1 / 2.354820045;
        double sum = 0.0;
        for (int k = 1; k <= 256; ++k) {
            // The centre is at k = 128, which is index 127; the offsets run from -0.635 at k = 1
            // to +0.64 at k = 256.
            const double d = (k - 128) * static_cast<double>(kProfileStep);
            v[static_cast<std::size_t>(k - 1)] = static_cast<float>(std::exp(-0.5 * d * d / (sigma * sigma)));
            sum += v[static_cast<std::size_t>(k - 1)];
        }
        for (float& x : v) x = static_cast<float>(x / sum);
        const std::array<float, 4> w{1.54184F, 1.54056F, 1.54439F, 0.0F};
        const float first = 60.0F - 127 * kProfileStep;
        if (PROFILE_INSERT(profile, 0, v, first, first + 255 * kProfileStep, kProfileStep, w, 1.0F,
                           "bench", 60.0F, 0.1F, 0.0F) != 0)
            return;

        // Nine clusters of four or five peaks, counting noise.
        std::mt19937 gen(4096);
        // The added 0.5 keeps the result strictly between 0 and 1 for any 32-bit draw, so the
        // logarithm taken of it below is finite.
        const auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
        y.assign(kPoints, 0.0F);
        std::vector<std::array<double, 2>> peaks;  // position, area
        // Even clusters get 4 peaks and odd ones 5: 5 x 4 + 4 x 5 = 40. Neighbours are 0.2 apart
        // against a width of 0.12, so they run into each other, while the clusters start 8 apart
        // and stay separate.
        for (int c = 0; c < 9; ++c)
            for (int j = 0; j < 4 + c % 2; ++j)
                peaks.push_back({25.0 + 8.0 * c + 0.2 * j, 20.0 + 60.0 * uniform()});
        const double s = kFwhm / 2.354820045;
        for (int k = 0; k < kPoints; ++k) {
            const double x = kStart + k * static_cast<double>(kStep);
            double m = 100.0;
            for (const auto& p : peaks) {
                const double u = (x - p[0]) / s;
                // Dividing by sigma sqrt(2 pi) makes p[1] the area and not the height: with a
                // sigma of 0.051, an area of 20 peaks at about 157 above the background of 100.
                m += p[1] / (s * std::sqrt(2.0 * std::numbers::pi)) * std::exp(-0.5 * u * u);
            }
            const double z = std::sqrt(-2.0 * std::log(uniform())) *
                             std::cos(2.0 * std::numbers::pi * uniform());
            y[static_cast<std::size_t>(k)] = static_cast<float>(m + std::sqrt(m) * z);
        }
        RawTrace& t = raw_trace();
        std::copy(y.begin(), y.end(), t.intensities.begin());
        t.x_start = kStart;
        t.x_step = kStep;
        t.wavelengths = {1.54184F, 1.54056F, 1.54439F, 1.39222F};

        PeaksOutputText text;
        PeakSearchCurve sc{y, kPoints, kStart, kStep};
        if (peaks_find_regions(sc, kFwhm, 3.0F, text, 0, kStart, kStart + kStep * (kPoints - 1),
                               regions) != 0)
            return;
        // The fit works in place on its table, so it gets a copy, and regions keeps the unfitted
        // start that the search-mode runs need.
        searched = regions;
        ok = peaks_fit_regions(profile, options(0), curve(), text, searched) == 0;
    }
    // Also runs after an early return from the constructor. The error_code overload reports a
    // failed removal without throwing out of the destructor.
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    PeakFitCurve curve() const {
        PeakFitCurve c;
        c.y = y;
        c.points = kPoints;
        c.x_start = kStart;
        c.step = kStep;
        c.ka1 = 1.54056F;
        c.ka2 = 1.54439F;
        c.kbeta = 1.39222F;
        return c;
    }
    static PeakFitOptions options(std::int32_t refine) {
        PeakFitOptions o;
        o.fwhm = kFwhm;
        o.significance = 5.0F;
        o.refine = refine;
        return o;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Search mode on the regions found (argument 0), refine mode on its result
// (argument 1).
void BM_Fit(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    const auto refine = static_cast<std::int32_t>(state.range(0));
    const PeakTable& start = refine != 0 ? s.searched : s.regions;
    PeaksOutputText text;
    PeakFitStats stats;
    std::int64_t runs = 0;
    for (auto _ : state) {
        // A fresh copy for each run: without it the second run would start from the first one's
        // fitted values and could do different work. The copy is part of the timed loop.
        PeakTable t = start;
        text.lines.clear();
        benchmark::DoNotOptimize(
            peaks_fit_regions(s.profile, Setup::options(refine), s.curve(), text, t, &stats));
        ++runs;
    }
    state.counters["regions"] = s.regions.region_count;
    state.counters["peaks"] = s.searched.peak_count;
    state.counters["iterations"] = static_cast<double>(stats.iterations) / static_cast<double>(runs);
}
BENCHMARK(BM_Fit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The refine model of region r (lineshape asked for at its middle, in its
// own buffer).
PeakFitModel region_model(const Setup& s, std::int32_t r, std::array<float, kPeakLineshapeBuffer>& buf) {
    PeakFitModel md;
    const auto ri = static_cast<std::size_t>(r);
    md.left = s.searched.left_two_theta[ri];
    md.right = s.searched.right_two_theta[ri];
    md.y_left = s.searched.left_background[ri];
    md.y_right = s.searched.right_background[ri];
    md.flag_left.set("V ");
    md.flag_right.set("V ");
    md.weights = {1.0F, 0.0F, 0.0F};
    float fwhm = 0.0F, shift = 0.0F;
    PEAKS_INSTRUMENT_PROFILE(0.0F, s.profile, md.profile_step, fwhm, shift, buf, md.first, md.last);
    // The second call overwrites what the first one put out, so the fwhm, shift and lineshape used
    // below are those at the middle of the region.
    PEAKS_INSTRUMENT_PROFILE((md.left + md.right) / 2, s.profile, md.profile_step, fwhm, shift, buf,
                             md.first, md.last);
    // The model points into the caller's buffer and does not own it; buf must outlive the model
    // and must not move.
    md.lineshape = buf.data();
    for (std::int32_t q = 0; q < s.searched.peak_count && md.n < kPeakMaxPeaks; ++q) {
        const auto qs = static_cast<std::size_t>(q);
        // The shift is taken off before the test against the region's ends, since the model holds
        // unshifted positions. The ends themselves are excluded, and the negated form also drops a
        // NaN.
        const float p = s.searched.two_theta[qs] - shift;
        if (!(md.left < p && p < md.right)) continue;
        const auto j = static_cast<std::size_t>(md.n++);
        md.p[j] = p;
        md.i[j] = s.searched.intensity[qs] / kStep;
        md.s[j] = s.searched.fwhm[qs] / fwhm;
        md.pos_flag[j] = s.searched.two_theta_flag[qs];
        md.int_flag[j] = s.searched.intensity_flag[qs];
        md.fwhm_flag[j] = s.searched.fwhm_flag[qs];
    }
    return md;
}

// One accumulation pass over the points of region r.
double pass(const Setup& s, std::int32_t r, const PeakFitModel& md, PeakFitSums& sums) {
    const auto ri = static_cast<std::size_t>(r);
    const std::int32_t first = s.searched.first_point[ri];
    const std::int32_t n = s.searched.last_point[ri] - first + 1;
    // Two background terms and three terms per peak (position, intensity, width): 14 for a region
    // of 4 peaks.
    const std::int32_t m = 2 + 3 * md.n;
    std::array<float, kPeakMatrixDim> d{};
    std::array<float, kPeakMaxPeaks> contrib{};
    sums.fill(0.0);
    const std::span<const float, kPeakLineshapePoints> l(md.lineshape, kPeakLineshapePoints);
    for (std::int32_t k = 1; k <= n; ++k) {
        // Point numbers in the table count from 1, and so does k, hence the -2: with first = 251
        // and k = 1 the index is 250 and x is 20 + 250 x 0.02 = 25.
        const float x = kStart + static_cast<float>(first + k - 2) * kStep;
        const float yk = s.y[static_cast<std::size_t>(first + k - 2)];
        float bkg = 0.0F, model = 0.0F;
        PEAKS_EVAL_MODEL(x, md.weights, md.components, md.first, md.last, md.left, md.right,
                         md.y_left, md.y_right, md.flag_left, md.flag_right,
                         std::span<float>(d.data(), static_cast<std::size_t>(m)), l, md.offsets,
                         contrib, md.pos_flag, md.int_flag, md.fwhm_flag, bkg, model,
                         md.profile_step, md.i, md.s, md.p, md.n);
        const float net = model - bkg;
        // The weight comes from the model above background, not from the measured count. The floor
        // of 1 covers small and negative net values, where the root would be tiny or undefined:
        // net 100 gives a factor of 0.1, net -3 gives 1.
        const float sigma = net > 1.0F ? std::sqrt(net) : 1.0F;
        const float inv = 1.0F / sigma;
        // The row and the residual get the same factor, so their products are weighted by 1 /
        // sigma squared.
        for (std::int32_t i = 0; i < m; ++i) d[static_cast<std::size_t>(i)] *= inv;
        peak_fit_add_products(std::span<const float>(d.data(), static_cast<std::size_t>(m)), m,
                              (yk - model) * inv, sums);
    }
    return sums[static_cast<std::size_t>(m + kPeakMatrixDim * m)];
}

void BM_AccumulationPass(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    // Sized in full before the models are built: each model holds a pointer into its element, and
    // a later reallocation would leave it dangling.
    std::vector<std::array<float, kPeakLineshapeBuffer>> bufs(static_cast<std::size_t>(s.searched.region_count));
    std::vector<PeakFitModel> models;
    for (std::int32_t r = 0; r < s.searched.region_count; ++r)
        models.push_back(region_model(s, r, bufs[static_cast<std::size_t>(r)]));
    PeakFitSums sums{};
    for (auto _ : state)
        for (std::int32_t r = 0; r < s.searched.region_count; ++r)
            benchmark::DoNotOptimize(pass(s, r, models[static_cast<std::size_t>(r)], sums));
}
BENCHMARK(BM_AccumulationPass)->Unit(benchmark::kMicrosecond);

// The calling thread's processor time in seconds: the machine may be
// shared, and wall time would count other processes' turns.
double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// A refine run over all regions against one pass over each region times
// the iterations the run made in it.  The passes are timed again next to
// every run, so that both see the same machine.
void BM_RefinePerIteration(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    const std::int32_t regions = s.searched.region_count;
    std::vector<std::array<float, kPeakLineshapeBuffer>> bufs(static_cast<std::size_t>(regions));
    std::vector<PeakFitModel> models;
    for (std::int32_t r = 0; r < regions; ++r)
        models.push_back(region_model(s, r, bufs[static_cast<std::size_t>(r)]));
    PeakFitSums sums{};
    // One pass per region: the mean of kReps after a warm-up.
    constexpr int kReps = 20;
    std::vector<double> pass_s(static_cast<std::size_t>(regions), 0.0);
    const auto time_passes = [&] {
        for (std::int32_t r = 0; r < regions; ++r) {
            const PeakFitModel& md = models[static_cast<std::size_t>(r)];
            benchmark::DoNotOptimize(pass(s, r, md, sums));
            const double t0 = thread_seconds();
            for (int rep = 0; rep < kReps; ++rep) benchmark::DoNotOptimize(pass(s, r, md, sums));
            pass_s[static_cast<std::size_t>(r)] = (thread_seconds() - t0) / kReps;
        }
    };
    double fit_s = 0.0, expected_s = 0.0;
    std::int64_t iterations = 0;
    PeaksOutputText text;
    for (auto _ : state) {
        // Pausing affects the library's clock only. The ratio rests on thread_seconds, read around
        // the fit alone, so neither the passes nor the table copy enter fit_s.
        state.PauseTiming();
        time_passes();
        PeakTable t = s.searched;
        text.lines.clear();
        state.ResumeTiming();
        // New for each run, so the per-region counts are those of this run and go with the pass
        // times just taken.
        PeakFitStats stats;
        const double t0 = thread_seconds();
        benchmark::DoNotOptimize(
            peaks_fit_regions(s.profile, Setup::options(1), s.curve(), text, t, &stats));
        fit_s += thread_seconds() - t0;
        iterations += stats.iterations;
        // For example, 5 iterations of a 10 us pass and 3 of a 20 us pass give 110 us expected.
        for (std::int32_t r = 0; r < regions; ++r)
            expected_s += static_cast<double>(stats.region_iterations[static_cast<std::size_t>(r)]) *
                          pass_s[static_cast<std::size_t>(r)];
    }
    // 1 means the runs cost no more than their passes; 1.5 means half as much again on top of
    // them.
    state.counters["ratio"] = fit_s / expected_s;
    state.counters["iterations"] =
        static_cast<double>(iterations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RefinePerIteration)->Unit(benchmark::kMillisecond);

}  // namespace
