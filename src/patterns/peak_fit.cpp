// The peak fitter.
#include "patterns/peak_fit.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "patterns/peak_fit_traces.h"
#include "patterns/peak_lineshape.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::string_view kPivot = "***** MATRIX - PIVOT NON-POSITIVE *****";
constexpr std::string_view kInterrupted = "***** INTERUPTED BY USER *****";
constexpr std::string_view kTooMany = "***** TOO MANY PEAKS WITHIN REGION *****";
constexpr std::string_view kNotConverged = "***** CONVERGENCE NOT COMPLETE *****";
constexpr std::string_view kTableFull = "***** Maximum number of peaks exceeded *****";
constexpr std::string_view kPixelsNote = "     x in pixels: positions and FWHM in pixels, no d-spacing";
constexpr double kWeightCut = -2.828427;
constexpr std::int32_t kMaxIterations = 30;
constexpr std::int32_t kMaxDivergent = 5;

bool is_fixed(const PeakFlag& f) { return f.view() == "F "; }
bool is_grouped(const PeakFlag& f) { return f.view() == "G "; }

// During the search all peaks of a region have one width.  It is held at
// the initial FWHM (flag "F "), so that a first peak cannot swell over a
// close neighbour before that neighbour is found, and only let free (all
// peaks grouped, "G ") where that fits better than one more peak: peaks
// broader than the initial FWHM.  The finish gives the final phase's flags.
constexpr std::string_view kHeldWidth = "F ";
bool is_held(const PeakFlag& f) { return f.view() == kHeldWidth; }

float& at(PeakMatrix a, std::int32_t i, std::int32_t j) {
    return a[static_cast<std::size_t>((i - 1) + kPeakMatrixDim * (j - 1))];
}

std::size_t uz(std::int32_t v) { return static_cast<std::size_t>(v); }

double clamp_abs(double v, double limit) { return std::clamp(v, -limit, limit); }

// The increment of a background level limited so that the level does not
// fall below its floor (a level already below it may only rise).
double bounded_increment(float level, double inc, float floor) {
    if (level + inc >= floor) return inc;
    return std::max(0.0, static_cast<double>(floor) - level);
}

// d-spacing of a two-theta (degrees) at the alpha-1 wavelength; 9999.9 at
// two-theta 0.
double d_spacing(double ka1, double two_theta) {
    if (std::fabs(two_theta) <= 0.001) return 9999.9;
    return ka1 / (2.0 * std::sin(two_theta * std::numbers::pi / 360.0));
}

// One peak line: 5X, I3, 3X, F8.5 (F8.3 from d 10 on), 3X|2X, F8.4|F9.4, A1,
// F10.2, A2, F7.4, A2.
std::string peak_line(std::int32_t number, double d, double two_theta, const PeakFlag& tflag,
                      double intensity, const PeakFlag& iflag, double fwhm, const PeakFlag& fflag) {
    return "     " + peak_integer(number, 3) + "   " + peak_d_text(d) + "   " +
           peak_fixed(two_theta, 8, 4) + tflag[0] + peak_fixed(intensity, 10, 2) +
           std::string(iflag.view()) + peak_fixed(fwhm, 7, 4) + std::string(fflag.view());
}

void eval(const PeakFitModel& md, float x, std::span<float> deriv, std::span<float> contrib,
          float& background, float& model) {
    PEAKS_EVAL_MODEL(x, md.weights, md.components, md.first, md.last, md.left, md.right,
                     md.y_left, md.y_right, md.flag_left, md.flag_right, deriv,
                     std::span<const float, kPeakLineshapePoints>(md.lineshape, kPeakLineshapePoints),
                     md.offsets, contrib, md.pos_flag, md.int_flag, md.fwhm_flag, background,
                     model, md.profile_step, md.i, md.s, md.p, md.n);
}

// The work of one run: fixed arrays, made once.
struct Work {
    std::array<float, kPeakLineshapeBuffer> buffer{};
    std::array<float, kPeakFitMaxPoints> y{};
    PeakFitSums sums{};
    std::array<float, kPeakMatrixDim * kPeakMatrixDim> a{};
    // The standard errors from the counts, apart from the fit's own matrix.
    PeakFitSums count_sums{};
    std::array<float, kPeakMatrixDim * kPeakMatrixDim> count_a{};
    std::array<float, kPeakMatrixDim> deriv{};
    std::array<float, kPeakMaxPeaks> contrib{};
    std::array<float, kPeakMaxPeaks> previous{};
};

// The sums of n parameters to 0 (the upper triangle and the right-hand side).
void clear_sums(PeakFitSums& sums, std::int32_t n) {
    for (std::int32_t j = 0; j <= n; ++j)
        std::fill_n(sums.begin() + static_cast<std::ptrdiff_t>(kPeakMatrixDim * j), j + 1, 0.0);
}
void clear_sums(Work& w, std::int32_t n) { clear_sums(w.sums, n); }

// The normal matrix of n parameters from the sums (upper triangle with the
// right-hand side), made symmetric.
void load_matrix(const PeakFitSums& sums, PeakMatrix a, std::int32_t n) {
    for (std::int32_t j = 1; j <= n + 1; ++j)
        for (std::int32_t i = 1; i <= j; ++i) {
            const auto v = static_cast<float>(sums[uz((i - 1) + kPeakMatrixDim * (j - 1))]);
            at(a, i, j) = v;
            at(a, j, i) = v;
        }
}
void load_matrix(Work& w, std::int32_t n) { load_matrix(w.sums, PeakMatrix(w.a), n); }

enum class RegionEnd { kNext, kBreak, kEndRun };

class FitRun {
public:
    FitRun(TextIn file, const PeakFitOptions& o, const PeakFitCurve& c, PeaksOutputText& text,
           PeakTable& table, PeakFitStats* stats)
        : file_(file), o_(o), c_(c), text_(text), t_(table), stats_(stats),
          w_(std::make_unique<Work>()) {}

    StatusCode run();

private:
    void add(std::string_view line) { status_ = PEAKS_ADD_OUTPUT(line, text_); }
    std::int32_t m() const { return 2 + 3 * md_.n; }
    float x_at(std::int32_t k) const {
        return static_cast<float>(x0_ + static_cast<double>(k - 1) * c_.step);
    }

    RegionEnd region(std::int32_t r);
    // The line that names region r, its range and why it ends without a
    // peak: "skipped, ...", "no peak, ..." or "failed, ...".
    void note(std::int32_t r, std::string_view reason);
    // A region that cannot be fitted: the line of its kind, then its name.
    RegionEnd skip(std::int32_t r, std::string_view line, std::string_view reason) {
        add(line);
        note(r, reason);
        return RegionEnd::kNext;
    }
    bool setup_refine(std::int32_t r);
    void restart() {
        iter_ = 0;
        prev_s_ = 1.0e15;
        inc_.fill(0.0F);
    }
    // One pass over the points; false on a break.
    bool accumulate();
    bool solve();
    void fix_parameters(PeakMatrix a) const;
    // Search mode: the intensity of peak j stands above 0 by the peak
    // significance times its standard error from the counts.
    bool significant(std::int32_t j);
    void significances(std::array<double, kPeakMaxPeaks>& ratio);
    // The peak furthest below that (-1 none); the least significant first.
    std::int32_t least_significant();
    void remove_peak(std::int32_t j);
    // remove_peak, and a grouped width left to one peak (final phase)
    // becomes that peak's own.
    void drop_peak(std::int32_t j);
    // The peak of the smallest intensity (the first on ties).
    std::int32_t weakest() const {
        std::int32_t j = 0;
        for (std::int32_t q = 1; q < md_.n; ++q)
            if (md_.i[uz(q)] < md_.i[uz(j)]) j = q;
        return j;
    }
    // Drop the peaks that are not significant, one at a time; true when one
    // went.
    bool drop_insignificant();
    void debug_iteration(std::span<const float> sol) ;
    void undo_half();
    bool apply(std::span<const float> sol);
    // Peak decision; false when the run ends.
    bool decide();
    bool add_peak_at_candidate();
    bool start_intensities();
    bool widen_or_add();
    // The region's search width in degrees: the initial FWHM, or the
    // width a first peak was found with instead (narrow_search_width).
    float search_fwhm() const { return s0_ * fwhmp_; }
    // The first peak of a region: where the bump at the candidate point is
    // clear of the noise and clearly narrower than the initial FWHM, the
    // region's search width becomes the bump's FWHM.
    void narrow_search_width();
    // The FWHM in degrees of the residual bump at the candidate point of
    // the model as it stands (0 when it has no half-height crossing on
    // either side).
    float bump_fwhm();
    // Merge the closest two grouped peaks within `within` of their width of
    // each other; false when there are none.
    bool merge_grouped(float within);
    void save() { saved_ = snapshot(); }
    void finish();
    bool room_for_peak() const { return npts_ > 2 + 3 * (md_.n + 1); }
    RegionEnd report(std::int32_t r);
    // Whether the region's final model describes its counts; a stretch
    // where it does not is named in the output and kept for the command.
    void check_fit(std::int32_t r);
    void draw();
    RegionEnd interrupted();
    void final_table();

    std::string file_;
    const PeakFitOptions& o_;
    const PeakFitCurve& c_;
    PeaksOutputText& text_;
    PeakTable& t_;
    PeakFitStats* stats_;
    std::unique_ptr<Work> w_;

    StatusCode status_ = 0;
    int debug_ = 0;
    std::int32_t running_ = 0;    // running peak number
    std::int32_t divergent_ = 0;  // divergence counter
    bool table_full_said_ = false;

    // The region.
    PeakFitModel md_;
    std::int32_t npts_ = 0;
    double x0_ = 0.0;
    float fwhmp_ = 0.0F, shift_ = 0.0F, profile_step_ = 0.0F, s0_ = 0.0F;
    // The lowest level the background may take at the two ends (search
    // mode).
    float low_left_ = 0.0F, low_right_ = 0.0F;
    // That level at curve point q: the mean of the points within
    // kEndHalf of it less three standard errors.
    float end_floor(std::int32_t q, std::int32_t points) const;
    std::int32_t phase_ = 0;
    bool split_tried_ = false;  // the extra peak on a stepped background was tried
    bool tried_ = false;        // a peak was tried in this region's search
    bool second_stop_ = false;
    std::array<std::int32_t, kPeakMaxPeaks> slot_{};  // table slot of a refined peak
    std::int32_t iter_ = 0;
    double prev_s_ = 1.0e15;
    double s_ = 0.0;
    float g_ = 0.0F;
    float g_added_ = 0.0F;
    float big_ = -10000.0F;
    std::int32_t candidate_ = 1;
    std::array<float, kPeakMaxParams> inc_{};
    // A search state: the one before a peak is added (restored when it is
    // rejected), and the fit with a width let free instead.
    struct Snapshot {
        float y_left = 0.0F, y_right = 0.0F;
        std::array<float, kPeakMaxPeaks> i{}, s{}, p{};
        std::array<PeakFlag, kPeakMaxPeaks> fwhm_flag{};
        std::int32_t n = 0;
        float g = 0.0F, big = 0.0F;
        std::int32_t candidate = 1;
    };
    Snapshot snapshot() const {
        return {md_.y_left, md_.y_right, md_.i, md_.s, md_.p, md_.fwhm_flag, md_.n, g_, big_, candidate_};
    }
    void put(const Snapshot& v) {
        md_.y_left = v.y_left;
        md_.y_right = v.y_right;
        md_.i = v.i;
        md_.s = v.s;
        md_.p = v.p;
        md_.fwhm_flag = v.fwhm_flag;
        md_.n = v.n;
        g_ = v.g;
        big_ = v.big;
        candidate_ = v.candidate;
    }
    Snapshot saved_;
    // The two ways of taking a significant residual next to a peak while
    // the search width is held: first the width let free, then a new peak;
    // the better is kept.
    enum class Trial { kNone, kWiden, kAdd } trial_ = Trial::kNone;
    bool widened_fit_ = false;  // widened_ holds a fit of the first way
    Snapshot widened_;
};

// ---- The run ---------------------------------------------------------------------------

StatusCode FitRun::run() {
    peak_fit_misfits().clear();
    const std::int32_t regions = std::clamp<std::int32_t>(t_.region_count, 0, kRegionMax);
    if (regions == 0) return 0;
    float step = 0.0F, fwhm = 0.0F, shift = 0.0F;
    std::int32_t first = 0, last = 0;
    StatusCode st = PEAKS_INSTRUMENT_PROFILE(0.0F, file_, step, fwhm, shift, w_->buffer, first, last);
    if (st != 0) return st;
    const std::int32_t ncomp = std::clamp(o_.wavelengths, 1, 3);
    if (!std::isfinite(c_.step) || c_.step == 0.0F) {
        CMD_SET_ERROR("Invalid step of the curve");
        return -1;
    }
    if (ncomp >= 2 && c_.pixels) {
        CMD_SET_ERROR("The curve's x is in pixels: its peaks have no wavelength components; fit one wavelength");
        return -1;
    }
    if ((ncomp >= 2 && !(c_.ka1 > 0.0F && c_.ka2 > 0.0F)) || (ncomp == 3 && !(c_.kbeta > 0.0F))) {
        CMD_SET_ERROR("Invalid wavelengths of the curve");
        return -1;
    }
    if (o_.refine == 0 && !(o_.fwhm > 0.0F && std::isfinite(o_.fwhm))) {
        CMD_SET_ERROR("Initial FWHM (/FWHM): " + str_real_text(o_.fwhm) + " given, a width above 0 is needed");
        return -1;
    }
    debug_ = DBG_LEVEL();
    const float r = ncomp == 1 ? 0.0F : o_.ratio;
    md_.weights = {1.0F / (1.0F + r), r / (1.0F + r), 0.0F};
    md_.components = ncomp;
    md_.lineshape = w_->buffer.data();
    for (std::int32_t k = 0; k < regions; ++k) {
        if (CMD_CHECK_INTERRUPT() != 0) {
            interrupted();
            break;
        }
        const RegionEnd end = region(k);
        if (end == RegionEnd::kEndRun) return status_;
        if (end == RegionEnd::kBreak) break;
    }
    final_table();
    return status_;
}

constexpr std::int32_t kEndHalf = 2;

float FitRun::end_floor(std::int32_t q, std::int32_t points) const {
    const std::int32_t lo = std::max(1, q - kEndHalf), hi = std::min(points, q + kEndHalf);
    double sum = 0.0, sum2 = 0.0;
    for (std::int32_t k = lo; k <= hi; ++k) {
        const double v = c_.y[uz(k - 1)];
        sum += v;
        sum2 += v * v;
    }
    const double count = hi - lo + 1;
    const double mean = sum / count;
    const double scatter =
        count > 1.0 ? std::max(0.0, (sum2 - count * mean * mean) / (count - 1.0)) : 0.0;
    const double error = std::sqrt(std::max({scatter, mean, 1.0}) / count);
    return static_cast<float>(mean - 3.0 * error);
}

RegionEnd FitRun::interrupted() {
    add(kInterrupted);
    BRK_SET(0);
    return RegionEnd::kBreak;
}

void FitRun::final_table() {
    const std::size_t missed = peak_fit_misfits().size();
    if (missed > 0) {
        add("");
        add("***** The fit does not describe the curve in " + std::to_string(missed) +
            (missed == 1 ? " region" : " regions") + ": see above *****");
    }
    const std::int32_t count = std::clamp<std::int32_t>(t_.peak_count, 0, kPeakMax);
    if (count == 0) return;
    add("");
    if (o_.verbose != 0) add("     ----- Final peak table for all regions -----");
    if (c_.pixels) add(kPixelsNote);
    add(peak_columns_header(c_.pixels));
    for (std::int32_t k = 0; k < count; ++k) {
        const auto s = uz(k);
        add(peak_line(k + 1, t_.d_spacing[s], t_.two_theta[s], t_.two_theta_flag[s],
                      t_.intensity[s], t_.intensity_flag[s], t_.fwhm[s], t_.fwhm_flag[s]));
    }
}

// ---- Region setup -----------------------------------------------------------------------

RegionEnd FitRun::region(std::int32_t r) {
    const auto ri = uz(r);
    const std::int32_t first = t_.first_point[ri];
    const std::int32_t last = t_.last_point[ri];
    npts_ = last - first + 1;
    if (npts_ > kPeakFitMaxPoints)
        return skip(r, "*** Region size too large ***", "skipped, over 1024 points");
    if (npts_ < 2) return skip(r, "*** Region size too small ***", "skipped, under 2 points");
    const std::int32_t points = std::min(c_.points, static_cast<std::int32_t>(c_.y.size()));
    if (first < 1 || last > points)
        return skip(r, "*** Region outside the curve ***", "skipped, off the curve");
    md_.left = t_.left_two_theta[ri];
    md_.right = t_.right_two_theta[ri];
    if (!(std::isfinite(md_.left) && std::isfinite(md_.right) && md_.right > md_.left))
        return skip(r, "*** Region limits invalid ***", "skipped, limits invalid");
    for (std::int32_t k = 1; k <= npts_; ++k) {
        const float v = c_.y[uz(first + k - 2)];
        if (!std::isfinite(v))
            return skip(r, "*** Invalid intensity within region ***", "skipped, an intensity not finite");
        w_->y[uz(k - 1)] = v;
    }
    const auto& y = w_->y;
    x0_ = static_cast<double>(c_.x_start) + static_cast<double>(first - 1) * c_.step;
    md_.y_left = (y[0] + y[1]) / 2.0F;
    md_.y_right = (y[uz(npts_ - 2)] + y[uz(npts_ - 1)]) / 2.0F;
    md_.flag_left = t_.left_flag[ri];
    md_.flag_right = t_.right_flag[ri];
    // The background at each end is tested against the counts around it:
    // it must not lie below their mean by more than three of its standard
    // errors (the counts' own scatter, at least their Poisson one).
    low_left_ = end_floor(first, points);
    low_right_ = end_floor(last, points);

    // The lineshape at the middle (0 would reset the lineshape state).
    float middle = (md_.left + md_.right) / 2.0F;
    if (middle == 0.0F) middle = FLT_TRUE_MIN;
    const StatusCode st = PEAKS_INSTRUMENT_PROFILE(middle, file_, profile_step_, fwhmp_, shift_,
                                                   w_->buffer, md_.first, md_.last);
    if (st != 0) {
        status_ = st;
        return RegionEnd::kEndRun;
    }
    if (!(fwhmp_ > 0.0F && std::isfinite(fwhmp_) && profile_step_ > 0.0F)) {
        CMD_SET_ERROR("Invalid PROFILE file");
        status_ = -1;
        return RegionEnd::kEndRun;
    }
    md_.profile_step = profile_step_;
    s0_ = o_.fwhm / fwhmp_;

    // Offsets of the wavelength components.
    md_.offsets = peak_component_offsets(middle, c_.ka1, c_.ka2, c_.kbeta, md_.components, o_.split);

    md_.n = 0;
    for (std::int32_t j = 0; j < kPeakMaxPeaks; ++j) {
        const auto s = uz(j);
        md_.pos_flag[s].set("V ");
        md_.int_flag[s].set("V ");
        md_.fwhm_flag[s].set("G ");
        md_.s[s] = 1.0F;
        md_.p[s] = 0.0F;
        md_.i[s] = 0.0F;
    }
    split_tried_ = false;
    tried_ = false;
    second_stop_ = false;
    trial_ = Trial::kNone;
    widened_fit_ = false;
    g_ = 0.0F;
    g_added_ = 0.0F;
    if (o_.refine != 0) {
        if (!setup_refine(r)) return RegionEnd::kNext;
        phase_ = 1;
    } else {
        phase_ = 0;
    }
    restart();

    // The iterations.
    for (;;) {
        ++iter_;
        if (stats_ != nullptr) {
            ++stats_->iterations;
            ++stats_->region_iterations[uz(r)];
        }
        if (CMD_CHECK_INTERRUPT() != 0 || !accumulate()) return interrupted();
        bool stop = false;
        if (!solve()) {
            add(kPivot);
            if (phase_ == 0 && md_.n >= 1) {
                // A freed width that cannot be solved loses against a new
                // peak; else the newest peak goes.
                if (trial_ == Trial::kWiden)
                    g_ = FLT_MAX;
                else
                    md_.i[uz(md_.n - 1)] = -1.0F;
                if (!decide()) return RegionEnd::kEndRun;
                continue;
            }
            if (o_.refine == 0 && merge_grouped(0.25F)) continue;
            // A search's final fit that cannot be solved loses its weakest
            // peak and starts again, rather than ending the run with the
            // regions after it unfitted.
            if (o_.refine == 0 && md_.n > 0) {
                drop_peak(weakest());
                restart();
                continue;
            }
            note(r, "failed, matrix singular: run ended");
            CMD_SET_ERROR("Peak fit of region #" + peak_integer(r + 1, 2) + " " +
                          peak_fixed(md_.left, 8, 3) + " - " + peak_fixed(md_.right, 8, 3) +
                          ": normal matrix singular");
            status_ = -1;
            return RegionEnd::kEndRun;
        }
        std::array<float, kPeakMaxParams> sol{};
        for (std::int32_t k = 0; k < m(); ++k) sol[uz(k)] = at(w_->a, k + 1, m() + 1);
        if (debug_ >= 1) debug_iteration(std::span<const float>(sol.data(), uz(m())));
        if (s_ >= 1.01 * prev_s_) {
            if (++divergent_ >= kMaxDivergent) {
                stop = true;
            } else {
                undo_half();
                continue;
            }
        } else {
            prev_s_ = s_;
            divergent_ = 0;
            if (iter_ > kMaxIterations) stop = true;
        }
        if (!stop) {
            for (std::int32_t k = 0; k < m(); ++k)
                inc_[uz(k)] = 0.8F * sol[uz(k)] + 0.2F * inc_[uz(k)];
            if (phase_ == 0 && md_.n == 0 && big_ >= o_.significance && room_for_peak()) {
                save();
                if (!add_peak_at_candidate()) return RegionEnd::kEndRun;
                continue;
            }
            if (!apply(std::span<const float>(inc_.data(), uz(m())))) continue;
            if (phase_ == 1) {
                if (drop_insignificant()) {
                    restart();
                    continue;
                }
                return report(r);
            }
            if (!decide()) return RegionEnd::kEndRun;
            continue;
        }
        // Stop.
        if (phase_ == 0) {
            if (!decide()) return RegionEnd::kEndRun;
            continue;
        }
        // Two peaks of one width that the final fit cannot settle within
        // a width of each other are one broader peak.
        if (!second_stop_ && o_.refine == 0 && merge_grouped(1.0F)) continue;
        if (!second_stop_) {
            second_stop_ = true;
            for (std::int32_t j = 0; j < md_.n; ++j) md_.fwhm_flag[uz(j)].set("F ");
            restart();
            continue;
        }
        // Unfinished or not, no peak stays that does not stand above the
        // counting noise.
        if (drop_insignificant()) {
            restart();
            continue;
        }
        add(kNotConverged);
        return report(r);
    }
}

bool FitRun::setup_refine(std::int32_t r) {
    const auto ri = uz(r);
    md_.y_left = t_.left_background[ri];
    md_.y_right = t_.right_background[ri];
    const std::int32_t count = std::clamp<std::int32_t>(t_.peak_count, 0, kPeakMax);
    bool too_many = false;
    bool bad = false;
    for (std::int32_t q = 0; q < count; ++q) {
        const auto s = uz(q);
        const float p = t_.two_theta[s] - shift_;
        if (!(md_.left < p && p < md_.right)) continue;
        if (md_.n == kPeakMaxPeaks) {
            too_many = true;
            continue;
        }
        const auto j = uz(md_.n++);
        slot_[j] = q;
        md_.p[j] = p;
        md_.i[j] = t_.intensity[s] / c_.step;
        md_.s[j] = t_.fwhm[s] / fwhmp_;
        md_.pos_flag[j] = t_.two_theta_flag[s];
        md_.int_flag[j] = t_.intensity_flag[s];
        md_.fwhm_flag[j] = t_.fwhm_flag[s];
        if (!(t_.fwhm[s] > 0.0F) || !std::isfinite(md_.i[j]) || !std::isfinite(md_.s[j])) bad = true;
    }
    if (md_.n == 0) {
        CMD_SHOW_MESSAGE("*** No peaks within region ***");
        status_ = -1;
        return false;
    }
    if (bad) {
        skip(r, "*** Invalid peak within region ***", "skipped, a peak invalid");
        return false;
    }
    if (!std::isfinite(md_.y_left) || !std::isfinite(md_.y_right)) {
        skip(r, "*** Invalid background within region ***", "skipped, background invalid");
        return false;
    }
    if (too_many) add(kTooMany);
    return true;
}

// ---- The iteration ------------------------------------------------------------------------

bool FitRun::accumulate() {
    Work& w = *w_;
    const std::int32_t mm = m();
    clear_sums(w, mm);
    big_ = -10000.0F;
    const std::span<float> deriv(w.deriv.data(), uz(mm));
    const auto& flag = break_flag().value;
    for (std::int32_t k = 1; k <= npts_; ++k) {
        if (flag.load(std::memory_order_relaxed) != 0) return false;
        const float x = x_at(k);
        const float yk = w.y[uz(k - 1)];
        float bkg = 0.0F, model = 0.0F;
        eval(md_, x, deriv, w.contrib, bkg, model);
        // The search weighs each point by the Poisson variance of all its
        // counts, background included (a point of the background says as
        // much about the background as a point of a peak about the peak): in
        // the final fit the variance the model expects there, so that
        // points that happen to count low do not weigh more and pull the
        // background down; while peaks are sought, the counts themselves,
        // but never below the model.  A refinement weighs by the peaks'
        // counts above the background.
        float sigma = 1.0F;
        if (o_.refine == 0) {
            sigma = std::sqrt(std::max({phase_ == 0 ? yk : model, model, 1.0F}));
        } else {
            const float net = (phase_ == 0 ? yk : model) - bkg;
            if (net > 1.0F) sigma = std::sqrt(net);
        }
        const float res = (yk - model) / sigma;
        float rhs = res;
        if (phase_ == 0) {
            if (res > big_) {
                bool far = true;
                for (std::int32_t j = 0; j < md_.n; ++j)
                    if (std::fabs(x - md_.p[uz(j)]) <= 0.3F * md_.s[uz(j)] * fwhmp_) far = false;
                if (far) {
                    big_ = res;
                    candidate_ = k;
                }
            }
            if (res < kWeightCut) {
                rhs = static_cast<float>(res * res / kWeightCut);
                sigma = static_cast<float>(sigma * kWeightCut / res);
            }
        }
        const float inv = 1.0F / sigma;
        for (float& d : deriv) d *= inv;
        peak_fit_add_products(deriv, mm, rhs, w.sums);
    }
    s_ = w.sums[uz(mm + kPeakMatrixDim * mm)];
    g_ = static_cast<float>(std::sqrt(s_ / std::max(1, npts_ - mm)));
    return true;
}

bool FitRun::solve() {
    Work& w = *w_;
    const std::int32_t mm = m();
    const PeakMatrix a(w.a);
    load_matrix(w, mm);
    fix_parameters(a);
    float ratio = 0.0F, scratch = 0.0F;
    std::int32_t status = 0;
    PEAKS_CHOLESKY_SOLVE(mm, ratio, scratch, status, a);
    if (status != 0) return false;
    for (std::int32_t k = 1; k <= mm; ++k)
        if (!std::isfinite(at(a, k, mm + 1))) return false;
    return true;
}

// Fixed parameters: their rows and columns are 0, the diagonal 1.
void FitRun::fix_parameters(PeakMatrix a) const {
    const auto fix = [&](std::int32_t k) { at(a, k, k) = 1.0F; };
    if (is_fixed(md_.flag_left)) fix(1);
    if (is_fixed(md_.flag_right)) fix(2);
    bool grouped_seen = false;
    for (std::int32_t j = 1; j <= md_.n; ++j) {
        const auto s = uz(j - 1);
        if (is_fixed(md_.int_flag[s])) fix(3 * j);
        if (is_fixed(md_.fwhm_flag[s])) fix(3 * j + 1);
        if (is_grouped(md_.fwhm_flag[s])) {
            if (grouped_seen) fix(3 * j + 1);
            grouped_seen = true;
        }
        if (is_fixed(md_.pos_flag[s])) fix(3 * j + 2);
    }
}

// The significance of the peaks: their intensities over their standard
// errors from the counts, each point weighing 1 / the counts the model
// expects there (their Poisson variance, background included; at least 1),
// for the model as it stands.  A matrix that cannot be factored gives every
// peak a significance of 0; a fixed intensity counts as significant.
void FitRun::significances(std::array<double, kPeakMaxPeaks>& ratio) {
    Work& w = *w_;
    const std::int32_t mm = m();
    clear_sums(w.count_sums, mm);
    const std::span<float> deriv(w.deriv.data(), uz(mm));
    for (std::int32_t k = 1; k <= npts_; ++k) {
        float bkg = 0.0F, model = 0.0F;
        eval(md_, x_at(k), deriv, w.contrib, bkg, model);
        const float inv = 1.0F / std::sqrt(std::max(model, 1.0F));
        for (float& d : deriv) d *= inv;
        peak_fit_add_products(deriv, mm, 0.0F, w.count_sums);
    }
    const PeakMatrix a(w.count_a);
    load_matrix(w.count_sums, a, mm);
    fix_parameters(a);
    float min_ratio = 0.0F, scratch = 0.0F;
    std::int32_t status = 0;
    PEAKS_CHOLESKY_SOLVE(mm, min_ratio, scratch, status, a);
    if (status == 0) PEAKS_PARAM_ERRORS(mm, 1.0F, fwhmp_, a);
    for (std::int32_t j = 0; j < md_.n; ++j) {
        const auto s = uz(j);
        const double err = status == 0 ? at(a, 3 * j + 3, 3 * j + 3) : 0.0;
        if (is_fixed(md_.int_flag[s]))
            ratio[s] = 1.0e30;
        else if (status != 0 || !std::isfinite(err))
            ratio[s] = 0.0;
        else
            ratio[s] = err > 0.0 ? md_.i[s] / err : (md_.i[s] > 0.0F ? 1.0e30 : 0.0);
    }
}

std::int32_t FitRun::least_significant() {
    if (o_.refine != 0 || md_.n == 0) return -1;
    std::array<double, kPeakMaxPeaks> ratio{};
    significances(ratio);
    std::int32_t worst = -1;
    for (std::int32_t j = 0; j < md_.n; ++j)
        if (ratio[uz(j)] < o_.significance && (worst < 0 || ratio[uz(j)] < ratio[uz(worst)]))
            worst = j;
    return worst;
}

bool FitRun::significant(std::int32_t j) {
    if (o_.refine != 0 || j < 0 || j >= md_.n) return true;
    std::array<double, kPeakMaxPeaks> ratio{};
    significances(ratio);
    return ratio[uz(j)] >= o_.significance;
}

void FitRun::remove_peak(std::int32_t j) {
    for (std::int32_t q = j; q + 1 < md_.n; ++q) {
        const auto to = uz(q), from = uz(q + 1);
        md_.i[to] = md_.i[from];
        md_.s[to] = md_.s[from];
        md_.p[to] = md_.p[from];
        md_.pos_flag[to] = md_.pos_flag[from];
        md_.int_flag[to] = md_.int_flag[from];
        md_.fwhm_flag[to] = md_.fwhm_flag[from];
    }
    --md_.n;
}

bool FitRun::drop_insignificant() {
    const std::int32_t worst = least_significant();
    if (worst < 0) return false;
    drop_peak(worst);
    return true;
}

void FitRun::drop_peak(std::int32_t j) {
    remove_peak(j);
    // A grouped width left to one peak is that peak's own.
    std::int32_t grouped = 0, last = -1;
    for (std::int32_t j = 0; j < md_.n; ++j)
        if (is_grouped(md_.fwhm_flag[uz(j)])) {
            ++grouped;
            last = j;
        }
    if (grouped == 1 && phase_ == 1) md_.fwhm_flag[uz(last)].set("V ");
}

void FitRun::debug_iteration(std::span<const float> sol) {
    add("Stage: " + peak_integer(phase_, 2) + ", ITER#: " + peak_integer(iter_, 3) +
        ", Sum SQS: " + peak_fixed(s_, 8, 2));
    std::string line = "Shifts:    ";
    std::size_t in_line = 0;
    std::size_t per_line = 5;
    for (const float v : sol) {
        line += peak_fixed(v, 12, 4);
        if (++in_line == per_line) {
            add(line);
            line.clear();
            in_line = 0;
            per_line = 6;
        }
    }
    if (in_line > 0) add(line);
}

void FitRun::undo_half() {
    const std::int32_t mm = m();
    for (std::int32_t k = 0; k < mm; ++k) inc_[uz(k)] *= 0.5F;
    md_.y_left -= inc_[0];
    md_.y_right -= inc_[1];
    for (std::int32_t j = 0; j < md_.n; ++j) {
        const auto s = uz(j);
        md_.i[s] -= inc_[uz(2 + 3 * j)];
        md_.s[s] -= inc_[uz(3 + 3 * j)];
        md_.p[s] = std::clamp(md_.p[s] - inc_[uz(4 + 3 * j)], md_.left, md_.right);
    }
}

// Apply the increments (limited; inc_ keeps what was applied); true when
// the region has converged.
bool FitRun::apply(std::span<const float> d) {
    const double t = phase_ == 0 ? 0.01 : 0.001;
    const double ptol = phase_ == 0 ? 0.001 : 0.0001;
    bool converged = true;
    // The background stays at or above 0 and does not lie below the counts
    // around either end (end_floor); a level held at its floor has
    // converged there.  A refinement (a calibration's sector or slice fit)
    // keeps the free background it always had.
    const bool bounded = o_.refine == 0;
    const double dl = is_fixed(md_.flag_left) ? 0.0
                      : bounded ? bounded_increment(md_.y_left, d[0], std::max(0.0F, low_left_))
                                : d[0];
    const double dr = is_fixed(md_.flag_right) ? 0.0
                      : bounded ? bounded_increment(md_.y_right, d[1], std::max(0.0F, low_right_))
                                : d[1];
    if (std::fabs(dl) > t * (std::fabs(md_.y_left) + 0.005) ||
        std::fabs(dr) > t * (std::fabs(md_.y_right) + 0.005))
        converged = false;
    md_.y_left = static_cast<float>(md_.y_left + dl);
    md_.y_right = static_cast<float>(md_.y_right + dr);
    inc_[0] = static_cast<float>(dl);
    inc_[1] = static_cast<float>(dr);
    if (debug_ >= 1) add("Bkgs: " + peak_fixed(md_.y_left, 8, 2) + peak_fixed(md_.y_right, 8, 2));

    std::int32_t grouped = -1;
    for (std::int32_t j = 0; j < md_.n && grouped < 0; ++j)
        if (is_grouped(md_.fwhm_flag[uz(j)])) grouped = j;
    double dg = 0.0;
    if (grouped >= 0) dg = d[uz(3 + 3 * grouped)];
    const double dg_limited = grouped >= 0 ? clamp_abs(dg, 0.3 * std::fabs(md_.s[uz(grouped)])) : 0.0;

    for (std::int32_t j = 0; j < md_.n; ++j) {
        const auto s = uz(j);
        const auto ii = uz(2 + 3 * j), iw = ii + 1, ip = ii + 2;
        // Intensity.
        double di = 0.0;
        if (!is_fixed(md_.int_flag[s])) {
            di = d[ii];
            if (std::fabs(di) > t * std::fabs(md_.i[s])) converged = false;
            di = clamp_abs(di, 0.3 * std::fabs(md_.i[s]));
            md_.i[s] = static_cast<float>(md_.i[s] + di);
        }
        inc_[ii] = static_cast<float>(di);
        // Width.
        double ds = 0.0, ds_limited = 0.0;
        if (is_grouped(md_.fwhm_flag[s])) {
            ds = dg;
            ds_limited = dg_limited;
        } else if (!is_fixed(md_.fwhm_flag[s])) {
            ds = d[iw];
            ds_limited = clamp_abs(ds, 0.3 * std::fabs(md_.s[s]));
        }
        if (std::fabs(ds) > t * std::fabs(md_.s[s])) converged = false;
        md_.s[s] = static_cast<float>(md_.s[s] + ds_limited);
        inc_[iw] = static_cast<float>(ds_limited);
        // Position.
        double dp = 0.0;
        if (!is_fixed(md_.pos_flag[s])) {
            dp = d[ip];
            if (std::fabs(dp) > ptol) converged = false;
            double limit = 0.3 * std::fabs(static_cast<double>(md_.s[s]) * fwhmp_);
            for (std::int32_t q = 0; q < md_.n; ++q) {
                if (q == j) continue;
                const double gap = static_cast<double>(md_.p[uz(q)]) - md_.p[s];
                if (gap * dp > 0.0) limit = std::min(limit, 0.3 * std::fabs(gap));
            }
            dp = clamp_abs(dp, limit);
            const float before = md_.p[s];
            md_.p[s] = std::clamp(static_cast<float>(md_.p[s] + dp), md_.left, md_.right);
            dp = static_cast<double>(md_.p[s]) - before;
        }
        inc_[ip] = static_cast<float>(dp);
    }
    if (debug_ >= 2) {
        add("          Int     FWHM     2Theta");
        for (std::int32_t j = 0; j < md_.n; ++j) {
            const auto s = uz(j);
            add(peak_integer(j + 1, 5) + peak_fixed(md_.i[s], 10, 2) +
                peak_fixed(static_cast<double>(fwhmp_) * md_.s[s], 10, 4) +
                peak_fixed(static_cast<double>(md_.p[s]) + shift_, 10, 4));
        }
    }
    return converged;
}

// ---- Peak decision -----------------------------------------------------------------------

void FitRun::note(std::int32_t r, std::string_view reason) {
    const auto ri = uz(r);
    add("***** Region #" + peak_integer(r + 1, 3) + "  " + peak_fixed(t_.left_two_theta[ri], 8, 3) +
        " - " + peak_fixed(t_.right_two_theta[ri], 8, 3) + ": " + std::string(reason));
}

bool FitRun::add_peak_at_candidate() {
    tried_ = true;
    narrow_search_width();
    const auto j = uz(md_.n++);
    md_.p[j] = x_at(candidate_);
    // The region's search width: held, or let free and taken by every peak.
    const bool free = j > 0 && is_grouped(md_.fwhm_flag[0]);
    md_.s[j] = free ? md_.s[0] : s0_;
    md_.i[j] = 0.0F;
    md_.fwhm_flag[j].set(free ? "G " : kHeldWidth);
    return start_intensities();
}

// A significant residual within two initial FWHM of a peak while the
// search width is held: first the fit with the width let free; the new peak
// is tried after it (decide).
bool FitRun::widen_or_add() {
    save();
    widened_fit_ = false;
    const double x = x_at(candidate_);
    bool near = false;
    for (std::int32_t j = 0; j < md_.n; ++j)
        near = near || std::fabs(x - md_.p[uz(j)]) <= 2.0 * search_fwhm();
    if (!near || !is_held(md_.fwhm_flag[0])) {
        trial_ = Trial::kAdd;
        return add_peak_at_candidate();
    }
    trial_ = Trial::kWiden;
    for (std::int32_t j = 0; j < md_.n; ++j) md_.fwhm_flag[uz(j)].set("G ");
    g_added_ = g_;
    restart();
    return true;
}

bool FitRun::decide() {
    if (trial_ == Trial::kWiden) {
        widened_ = snapshot();
        widened_fit_ = true;
        put(saved_);
        trial_ = Trial::kAdd;
        return add_peak_at_candidate();
    }
    bool accepted = md_.n == 0 || (g_added_ - g_ >= 0.05F && md_.i[uz(md_.n - 1)] >= 1.0F &&
                                   significant(md_.n - 1));
    if (trial_ == Trial::kAdd) {
        trial_ = Trial::kNone;
        // The freed width is kept when it improved the fit as much as a peak
        // must and more than the new peak did.
        if (widened_fit_ && g_added_ - widened_.g >= 0.05F && (!accepted || widened_.g < g_)) {
            put(widened_);
            accepted = true;
        }
        widened_fit_ = false;
    }
    if (!accepted) {
        put(saved_);
        finish();
        return true;
    }
    const std::int32_t n = md_.n;
    if (big_ < o_.significance) {
        if (n == 0 || split_tried_) {
            finish();
            return true;
        }
        split_tried_ = true;
        // A broad peak is not split here: a held width never is broad, and
        // a freed one already won against one more peak (widen_or_add).
        // What is left is a single peak on a step in the background, which
        // takes a second peak where the residual is largest.
        if (n == 1 && md_.components == 1 && 2.0F * md_.y_left < md_.y_right &&
            md_.p[0] + 0.15F * md_.s[0] * fwhmp_ < x_at(candidate_) && room_for_peak()) {
            save();
            md_.y_right = md_.y_left;
            return add_peak_at_candidate();
        }
        finish();
        return true;
    }
    if (n == kPeakMaxPeaks) {
        add(kTooMany);
        finish();
        return true;
    }
    if (!room_for_peak()) {
        finish();
        return true;
    }
    return widen_or_add();
}

// A search width several times a peak's own makes its first peak a poor
// fit that may lose against no peak at all, and the width is held.  The
// bump is measured only when its half height stands well clear of the
// noise (its top kClearTop standard deviations up), so noise does not set
// a width.
void FitRun::narrow_search_width() {
    constexpr float kClearTop = 6.0F;
    if (md_.n != 0 || !(big_ >= kClearTop)) return;
    const float width = bump_fwhm();
    if (width < 0.75F * search_fwhm() && width >= 2.0F * std::fabs(c_.step)) s0_ = width / fwhmp_;
}

float FitRun::bump_fwhm() {
    Work& w = *w_;
    const std::span<float> deriv(w.deriv.data(), uz(m()));
    const auto residual = [&](std::int32_t k) {
        float bkg = 0.0F, model = 0.0F;
        eval(md_, x_at(k), deriv, w.contrib, bkg, model);
        return w.y[uz(k - 1)] - model;
    };
    const float top = residual(candidate_);
    if (!(top > 0.0F)) return 0.0F;
    const float half = top / 2.0F;
    // The distance in points from the candidate to where the residual
    // falls to half its height, interpolated between the two points.
    const auto reach = [&](std::int32_t dir) -> double {
        float before = top;
        for (std::int32_t k = candidate_ + dir; k >= 1 && k <= npts_; k += dir) {
            const float v = residual(k);
            if (v <= half) return std::abs(k - candidate_) - (half - v) / (before - v);
            before = v;
        }
        return -1.0;
    };
    const double left = reach(-1), right = reach(1);
    if (left < 0.0 || right < 0.0) return 0.0F;
    return static_cast<float>((left + right) * std::fabs(c_.step));
}

// Starting intensities by least squares at the peak positions, then a
// restart; a singular system drops the new peak again.
bool FitRun::start_intensities() {
    Work& w = *w_;
    const std::int32_t n = md_.n;
    const std::int32_t mm = m();
    PeakFitSums& sums = w.sums;
    clear_sums(w, n);
    std::array<float, kPeakMaxPeaks> e{};
    const std::span<float> deriv(w.deriv.data(), uz(mm));
    for (std::int32_t j = 0; j < n; ++j) {
        const float pj = md_.p[uz(j)];
        float bkg = 0.0F, model = 0.0F;
        eval(md_, pj, deriv, w.contrib, bkg, model);
        const double at_point = std::clamp((static_cast<double>(pj) - x0_) / c_.step, -1.0e9, 1.0e9);
        const std::int32_t k =
            std::clamp(static_cast<std::int32_t>(std::round(at_point)) + 1, 1, npts_);
        for (std::int32_t q = 0; q < n; ++q) e[uz(q)] = deriv[uz(2 + 3 * q)];
        peak_fit_add_products(std::span<const float>(e.data(), uz(n)), n, w.y[uz(k - 1)] - bkg, sums);
    }
    const PeakMatrix a(w.a);
    load_matrix(w, n);
    float ratio = 0.0F, scratch = 0.0F;
    std::int32_t status = 0;
    PEAKS_CHOLESKY_SOLVE(n, ratio, scratch, status, a);
    for (std::int32_t k = 1; k <= n && status == 0; ++k)
        if (!std::isfinite(at(a, k, n + 1))) status = -1;
    // A peak that would start at no intensity has no width or position to
    // fit (their derivatives vanish): the new peak goes, as after a
    // singular system, without the pivot line.
    bool empty = false;
    for (std::int32_t k = 1; k <= n && status == 0; ++k) empty = empty || !(at(a, k, n + 1) > 0.0F);
    if (status != 0 || empty) {
        if (status != 0) add(kPivot);
        md_.i[uz(n - 1)] = -1.0F;
        return decide();
    }
    for (std::int32_t j = 0; j < n; ++j) md_.i[uz(j)] = at(a, j + 1, n + 1);
    g_added_ = saved_.g;
    restart();
    return true;
}

// Two peaks sharing a width that the final fit has driven within a quarter
// of that width of each other are one peak: it takes both intensities at
// their weighted position (and its own width when no other peak shares
// it), and the final phase starts again.  False when no such pair is left
// (the singular matrix has another cause).
bool FitRun::merge_grouped(float within) {
    std::int32_t a = -1, b = -1;
    for (std::int32_t j = 0; j < md_.n; ++j)
        for (std::int32_t q = j + 1; q < md_.n; ++q) {
            if (!is_grouped(md_.fwhm_flag[uz(j)]) || !is_grouped(md_.fwhm_flag[uz(q)])) continue;
            const float gap = std::fabs(md_.p[uz(j)] - md_.p[uz(q)]);
            if (gap <= within * md_.s[uz(j)] * fwhmp_ &&
                (a < 0 || gap < std::fabs(md_.p[uz(a)] - md_.p[uz(b)]))) {
                a = j;
                b = q;
            }
        }
    if (a < 0) return false;
    const auto sa = uz(a), sb = uz(b);
    const float ia = std::max(md_.i[sa], 0.0F), ib = std::max(md_.i[sb], 0.0F);
    if (ia + ib > 0.0F) md_.p[sa] = (ia * md_.p[sa] + ib * md_.p[sb]) / (ia + ib);
    md_.i[sa] = ia + ib;
    remove_peak(b);
    std::int32_t grouped = 0;
    for (std::int32_t j = 0; j < md_.n; ++j) grouped += is_grouped(md_.fwhm_flag[uz(j)]) ? 1 : 0;
    if (grouped == 1) md_.fwhm_flag[sa].set("V ");
    restart();
    return true;
}

// The flags of the final phase: a weak peak keeps the width it was found
// with, a stronger one has its own, and peaks within the initial FWHM of
// another share one width (grouped: every peak leaves the search with the
// region's one search width, and grouped peaks take the same increments).
void FitRun::finish() {
    while (drop_insignificant()) {
    }
    for (std::int32_t j = 0; j < md_.n; ++j) {
        const auto s = uz(j);
        md_.fwhm_flag[s].set(md_.i[s] <= 100.0F ? "F " : "V ");
        for (std::int32_t q = 0; q < md_.n; ++q)
            if (q != j && std::fabs(md_.p[s] - md_.p[uz(q)]) <= o_.fwhm) md_.fwhm_flag[s].set("G ");
    }
    phase_ = 1;
    restart();
}

// ---- Report -------------------------------------------------------------------------------

RegionEnd FitRun::report(std::int32_t r) {
    Work& w = *w_;
    const std::int32_t mm = m();
    bool finite = std::isfinite(g_) && std::isfinite(md_.y_left) && std::isfinite(md_.y_right);
    for (std::int32_t j = 0; j < md_.n; ++j)
        finite = finite && std::isfinite(md_.i[uz(j)]) && std::isfinite(md_.s[uz(j)]) &&
                 std::isfinite(md_.p[uz(j)]);
    if (!finite) return skip(r, "*** Fit not finite, region skipped ***", "skipped, fit not finite");
    // The standard errors are only listed (verbose): the inverse of the
    // normal matrix is not worked out otherwise.
    std::array<float, kPeakMaxParams> err{};
    if (o_.verbose != 0) {
        const PeakMatrix a(w.a);
        PEAKS_PARAM_ERRORS(mm, g_, fwhmp_, a);
        for (std::int32_t k = 1; k <= mm; ++k) err[uz(k - 1)] = at(a, k, k);
        if (is_fixed(md_.flag_left)) err[0] = 0.0F;
        if (is_fixed(md_.flag_right)) err[1] = 0.0F;
        std::int32_t grouped = -1;
        for (std::int32_t j = 0; j < md_.n; ++j) {
            const auto s = uz(j);
            const auto ii = uz(2 + 3 * j);
            if (is_fixed(md_.int_flag[s])) err[ii] = 0.0F;
            if (is_fixed(md_.fwhm_flag[s])) err[ii + 1] = 0.0F;
            if (is_grouped(md_.fwhm_flag[s])) {
                if (grouped < 0) grouped = j;
                err[ii + 1] = err[uz(3 + 3 * grouped)];
            }
            if (is_fixed(md_.pos_flag[s])) err[ii + 2] = 0.0F;
        }
    }
    const auto ri = uz(r);
    if (o_.verbose != 0) {
        add("");
        add("Final refinements for region #" + peak_integer(r + 1, 2) + "   " +
            peak_fixed(md_.left, 7, 2) + " - " + peak_fixed(md_.right, 7, 2) + "   Fit:" +
            peak_fixed(g_, 7, 2));
        add("Backgrounds:  " + peak_fixed(md_.y_left, 8, 2) + std::string(md_.flag_left.view()) +
            "(" + peak_fixed(err[0], 6, 2) + ")   " + peak_fixed(md_.y_right, 8, 2) +
            std::string(md_.flag_right.view()) + "(" + peak_fixed(err[1], 6, 2) + ")");
        if (md_.n > 0) add(peak_columns_header(c_.pixels));
    }
    t_.left_background[ri] = md_.y_left;
    t_.right_background[ri] = md_.y_right;
    t_.left_flag[ri] = md_.flag_left;
    t_.right_flag[ri] = md_.flag_right;
    constexpr double deg = std::numbers::pi / 180.0;
    // The region's peaks listed and stored in two-theta order, not in the
    // order they were found.
    std::array<std::int32_t, kPeakMaxPeaks> order{};
    const auto count = static_cast<std::size_t>(std::clamp(md_.n, 0, kPeakMaxPeaks));
    std::iota(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), 0);
    std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
                     [this](std::int32_t a, std::int32_t b) { return md_.p[uz(a)] < md_.p[uz(b)]; });
    for (std::size_t o = 0; o < count; ++o) {
        const std::int32_t j = order[o];
        const auto s = uz(j);
        const auto ii = uz(2 + 3 * j);
        const double tt = static_cast<double>(md_.p[s]) + shift_;
        const double d = c_.pixels ? 0.0 : d_spacing(c_.ka1, tt);
        const double fwhm = static_cast<double>(fwhmp_) * md_.s[s];
        const double intensity = static_cast<double>(c_.step) * md_.i[s];
        ++running_;
        if (o_.verbose != 0) {
            const double theta = tt / 2.0 * deg;
            const double d_err = std::fabs(tt) <= 0.001 || c_.pixels
                                     ? 0.0
                                     : d * std::cos(theta) * err[ii + 2] / (std::sin(theta) * 114.591415);
            add(peak_line(running_, d, tt, md_.pos_flag[s], intensity, md_.int_flag[s], fwhm,
                          md_.fwhm_flag[s]));
            add(std::string(11, ' ') +
                (c_.pixels ? std::string(9, ' ')
                           : "(" + (d >= 10.0 ? peak_fixed(d_err, 7, 3) : peak_fixed(d_err, 7, 5)) + ")") +
                "   (" +
                peak_fixed(err[ii + 2], 6, 4) + ")  (" +
                peak_fixed(static_cast<double>(c_.step) * err[ii], 7, 2) + ") (" +
                peak_fixed(err[ii + 1], 6, 4) + ")");
        }
        std::int32_t q = 0;
        if (o_.refine != 0) {
            q = slot_[s];
        } else {
            if (t_.peak_count >= kPeakMax) {
                if (!table_full_said_) add(kTableFull);
                table_full_said_ = true;
                continue;
            }
            q = t_.peak_count++;
        }
        const auto qs = uz(q);
        t_.two_theta[qs] = static_cast<float>(tt);
        t_.two_theta_corr[qs] = 0.0F;
        t_.d_spacing[qs] = static_cast<float>(d);
        t_.rel_intensity[qs] = 0.0F;
        t_.fwhm[qs] = static_cast<float>(fwhm);
        t_.intensity[qs] = static_cast<float>(intensity);
        t_.h[qs] = t_.k[qs] = t_.l[qs] = 0;
        t_.two_theta_flag[qs] = md_.pos_flag[s];
        t_.intensity_flag[qs] = md_.int_flag[s];
        t_.fwhm_flag[qs] = md_.fwhm_flag[s];
        t_.d_flag[qs].set("  ");
        t_.hkl_flag[qs].set(" ");
    }
    check_fit(r);
    if (o_.graph != 0 && md_.n > 0) draw();
    // A region the search found that keeps no peak is named, with why.
    if (o_.refine == 0 && md_.n == 0)
        note(r, tried_ ? "no peak, none tried was kept" : "no peak, no residual reached PEAKSIG");
    return RegionEnd::kNext;
}

void FitRun::check_fit(std::int32_t r) {
    if (!o_.judge) return;
    Work& w = *w_;
    const std::span<float> deriv(w.deriv.data(), uz(m()));
    std::array<float, kPeakFitMaxPoints> model{};
    for (std::int32_t k = 1; k <= npts_; ++k) {
        float bkg = 0.0F;
        eval(md_, x_at(k), deriv, w.contrib, bkg, model[uz(k - 1)]);
    }
    // Windows of about one FWHM of the instrument's lineshape.
    const double per_step = static_cast<double>(fwhmp_) / std::fabs(static_cast<double>(c_.step));
    const auto width = static_cast<std::int32_t>(std::clamp(std::round(per_step), 3.0, 64.0));
    const PeakFitMisfit f = peak_fit_misfit(std::span<const float>(w.y).first(uz(npts_)),
                                            std::span<const float>(model).first(uz(npts_)), width);
    if (!f.found) return;
    const float from = x_at(f.first + 1), to = x_at(f.last + 1);
    peak_fit_misfits().push_back({r + 1, md_.left, md_.right, from, to, static_cast<float>(f.worst)});
    note(r, "the fit does not describe the curve:");
    const auto plain = [](double v, int decimals) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        return std::string(text);
    };
    add("      residuals up to " + plain(f.worst, 1) + " counting errors between " + plain(from, 3) +
        " and " + plain(to, 3));
}

void FitRun::draw() {
    if (c_.window <= 0) return;
    StatusCode st = 0;
    WIN_SELECT(c_.window, st);
    if (st != 0) return;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    PLT_GET_AREA(x, y, w, h);
    PLT_SET_AREA(x, y, w, h);
    V_SET_COLOR(V_GRAPH_COLOR_2());
    V_SET_WMASK(V_GRAPH_MASK_2());
    Work& wk = *w_;
    const std::span<float> deriv(wk.deriv.data(), uz(m()));
    float bkg = 0.0F, model = 0.0F;
    eval(md_, x_at(1), deriv, wk.contrib, bkg, model);
    float prev_x = x_at(1);
    // Each profile is also kept, so that a zoomed view draws it again.
    std::vector<std::vector<float>>& kept = peak_fit_traces().lines;
    const std::size_t first_kept = kept.size();
    kept.resize(first_kept + uz(md_.n));
    for (std::int32_t j = 0; j < md_.n; ++j) {
        wk.previous[uz(j)] = bkg + wk.contrib[uz(j)];
        kept[first_kept + uz(j)] = {prev_x, wk.previous[uz(j)]};
    }
    for (std::int32_t k = 2; k <= npts_; ++k) {
        const float xk = x_at(k);
        eval(md_, xk, deriv, wk.contrib, bkg, model);
        for (std::int32_t j = 0; j < md_.n; ++j) {
            const auto s = uz(j);
            const float v = bkg + wk.contrib[s];
            PLT_MOVE(prev_x, wk.previous[s]);
            PLT_DRAW(xk, v);
            wk.previous[s] = v;
            kept[first_kept + s].insert(kept[first_kept + s].end(), {xk, v});
        }
        prev_x = xk;
    }
    // The drawing ends on the read-out panel.
    panel_window_ready(kWinReadout, PanelReady::kPen);
}

}  // namespace

void peak_fit_add_products(std::span<const float> d, std::int32_t m, float rhs, PeakFitSums& sums) {
    const std::size_t mm = std::min(uz(std::clamp(m, 0, kPeakMaxParams)), d.size());
    double* col = sums.data();
    for (std::size_t j = 0; j < mm; ++j, col += kPeakMatrixDim) {
        const double dj = d[j];
        if (dj == 0.0) continue;
        for (std::size_t i = 0; i <= j; ++i) col[i] += static_cast<double>(d[i]) * dj;
    }
    double* last = sums.data() + kPeakMatrixDim * mm;
    for (std::size_t i = 0; i < mm; ++i) last[i] += static_cast<double>(d[i]) * rhs;
    last[mm] += static_cast<double>(rhs) * rhs;
}

PeakFitMisfit peak_fit_misfit(std::span<const float> y, std::span<const float> model, std::int32_t width) {
    PeakFitMisfit best;
    const auto n = static_cast<std::int32_t>(std::min(y.size(), model.size()));
    if (n < 3) return best;
    const std::int32_t w = std::clamp(width, 3, n);
    std::vector<double> dev(uz(n));
    for (std::int32_t k = 0; k < n; ++k) {
        const double yk = y[uz(k)], mu = std::max(static_cast<double>(model[uz(k)]), 1.0e-6);
        dev[uz(k)] = yk > 0.0 ? 2.0 * (yk * std::log(yk / mu) - (yk - mu)) : 2.0 * mu;
    }
    const double limit = w + 8.0 * std::sqrt(2.0 * w) + 16.0;
    double sum = 0.0, excess = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        sum += dev[uz(k)];
        if (k >= w) sum -= dev[uz(k - w)];
        if (k < w - 1 || !(sum > limit) || sum - limit <= excess) continue;
        excess = sum - limit;
        best.found = true;
        best.first = k - w + 1;
        best.last = k;
        best.deviance = sum;
    }
    if (!best.found) return best;
    for (std::int32_t k = best.first; k <= best.last; ++k) {
        const double mu = model[uz(k)];
        const double e = std::fabs(y[uz(k)] - mu) / std::sqrt(std::max(mu, 1.0));
        if (e > best.worst) {
            best.worst = e;
            best.worst_at = k;
        }
    }
    return best;
}

std::vector<PeakFitMisfitRegion>& peak_fit_misfits() {
    static std::vector<PeakFitMisfitRegion> misfits;
    return misfits;
}

StatusCode peaks_fit_regions(TextIn file, const PeakFitOptions& options, const PeakFitCurve& curve,
                             PeaksOutputText& text, PeakTable& table, PeakFitStats* stats) {
    FitRun run(file, options, curve, text, table, stats);
    return run.run();
}

PeakFitCurve peak_fit_curve_in_memory() {
    const RawTrace& t = raw_trace();
    PeakFitCurve curve;
    curve.y = t.intensities;
    curve.points = (t.present & 1) != 0
                       ? std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints)
                       : 0;
    curve.x_start = t.x_start;
    curve.step = t.x_step;
    curve.ka1 = t.wavelengths[1];
    curve.ka2 = t.wavelengths[2];
    curve.kbeta = t.wavelengths[3];
    curve.window = t.plot_window;
    curve.pixels = raw_x_in_pixels(t.axis_kind);
    return curve;
}

StatusCode PEAKS_FIT_REGIONS(TextIn file, float fwhm, float significance, std::int32_t verbose,
                             std::int32_t graph, PeaksOutputText& text, float split,
                             std::int32_t wavelengths, float ratio, std::int32_t refine) {
    const RawTrace& t = raw_trace();
    const PeakFitCurve curve = peak_fit_curve_in_memory();
    PeakFitOptions o;
    o.fwhm = fwhm;
    o.significance = significance;
    o.verbose = verbose;
    o.graph = graph;
    o.split = split;
    o.wavelengths = wavelengths;
    o.ratio = ratio;
    o.refine = refine;
    if (graph != 0) peak_fit_traces_begin(t.revision);
    const StatusCode status = peaks_fit_regions(file, o, curve, text, peak_table());
    // The peaks, fitted or not, now stand on this curve's points.
    peak_table_bind(peak_table());
    return status;
}

}  // namespace drav
