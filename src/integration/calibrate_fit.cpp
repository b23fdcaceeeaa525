#include "integration/calibrate_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "settings/system_config.h"
#include "frames/conic_geometry.h"
#include "display/display_services.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"
#include "integration/calibrate_assign.h"
#include "integration/calibrate_search.h"
#include "integration/integrate_conic.h"
#include "frames/integrate_geometry.h"
#include "integration/integrate_slice.h"
#include "integration/integrate_sum.h"
#include "patterns/peak_fit.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_output.h"
#include "patterns/peak_table.h"
#include "patterns/raw_trace.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "support/err.h"
#include "support/mth.h"
#include "ui/errtext.h"
#include "ui/viewport.h"

namespace drav {

namespace {

constexpr std::int32_t kMaxPoints = 32;
constexpr float kSectorHalfWidth = 5.0F;
constexpr std::int32_t kSectorNormalisation = 5;
constexpr std::int32_t kSliceNormalisation = 3;
constexpr float kSliceHalfHeight = 10.0F;
constexpr float kSignificance = 2.0F;
constexpr float kAlpha2Ratio = 0.512F;
// The form's ranges: a stage that leaves them is not applied.
constexpr float kDistanceMin = 2.5F;
constexpr float kDistanceMax = 999.0F;
// One run repeats the two stages until the centre moves less than
// kCentreSettled pixels and the distance less than kDistanceSettled of
// itself, at most kMaxRounds times.
constexpr int kMaxRounds = 10;
constexpr double kCentreSettled = 0.05;
constexpr double kDistanceSettled = 2.0e-4;
// The half window of a line: at most kWindowShare of its own 2-theta and of
// half the spacing to the nearest other line of the list, so that no window
// reaches 0 or another line.  A line whose window would shrink below
// kNarrowest of the table's is not fitted.
constexpr float kWindowShare = 0.9F;
constexpr float kNarrowest = 0.1F;
// The ring of the ellipse stage has at least kRingSectors sectors whose
// window lies on the frame's active area with kFrameMargin pixels to spare;
// its window is narrowed to fit them when it must.
constexpr std::int32_t kRingSectors = 8;
// The ring stage measures at most kMaxRings rings; a ring with fewer than
// kRingMinSectors good sectors is left out.
constexpr std::int32_t kMaxRings = 6;
constexpr std::size_t kRingMinSectors = 4;
constexpr float kFrameMargin = 2.0F;
// The slice's step: at most this share of a pixel.
constexpr double kSliceStepPixels = 0.2;
// How far one round may move the ellipse centre (pixels).
constexpr double kCentreStep = 4.0;
// Gauss-Newton steps of one ellipse solution.
constexpr int kEllipseSteps = 20;

// A fitted peak counts as a measurement only when its net counts stand
// kSignificant standard errors above its background and reach kFaint of
// the median of the ring's (or line's) other measurements.  A position
// further from the fit than kOffRing robust deviations (1.4826 x the
// median absolute deviation, at least kOffRingFloor pixels) is left out
// and the fit repeated once without it.
constexpr double kSignificant = 5.0;
constexpr double kFaint = 0.25;
constexpr double kOffRing = 4.0;
constexpr double kOffRingFloor = 0.1;

// The coarse search and the closing check serve a detector facing the beam
// (swing below kFacing degrees) whose beam lies on the frame.  The search
// looks kSearchCentre pixels and kSearchShare of the distance either way,
// further with larger deltas (kSearchPerDelta of each).
constexpr float kFacing = 0.5F;
constexpr double kSearchCentre = 28.0;
constexpr double kSearchCentreMax = 100.0;
constexpr double kSearchShare = 0.12;
constexpr double kSearchShareMax = 0.5;
constexpr double kSearchPerDelta = 10.0;
// The start needs no search when each ring's peak lies within this share of
// the window the check searches about it.
constexpr double kStartFits = 0.5;
// Sectors whose peak could not be fitted are left out; the run asks once
// whether to go on when fewer than kFittedShare of those tried were fitted.
constexpr double kFittedShare = 2.0 / 3.0;

// Short enough for the message line with its answer hint.
constexpr std::string_view kNoProfile = "No ";
constexpr std::string_view kMakeProfile = ": use PEAKS /PROFILE /NEW";
constexpr std::string_view kNoLines = "No standard lines to fit.";
constexpr std::string_view kNotEllipse = "Not an ellipse. Skipping to slice fit.";
constexpr std::string_view kNotOnData = "CALIBRATION ERROR - ";
constexpr std::string_view kTryCloser = "): start closer or raise deltas";
constexpr std::string_view kBetweenRings =
    "CALIBRATION ERROR - rings found between the standard's rings: the distance may be a multiple of the "
    "true one";
constexpr std::string_view kRingsMissing =
    "CALIBRATION ERROR - the standard's strong rings are missing: the distance may be a fraction of the "
    "true one";
constexpr std::string_view kNoRingOnData = "CALIBRATION ERROR - none of the standard's rings on the data";
// A frame that shows no ring about the centre in hand: the centre, and
// where to start from instead (short enough to show whole).
constexpr std::string_view kNoRingFound = "CALIBRATION ERROR - no ring of the standard found near ";
constexpr std::string_view kNoRingHelp = " (/X=, /Y=)";
// A line's window keeps this many pixels off the shadow's edge.
constexpr double kShadowMargin = 2.0;
constexpr std::string_view kFewSectors =
    "CALIBRATION ERROR - Insufficient data points for ellipse. Need 4";
constexpr std::string_view kFewSlicePoints =
    "CALIBRATION ERROR - Insufficient data points for slice. Need 3";

// Half window W, integration step S and starting FWHM (degrees).
struct Settings {
    float window, step, fwhm;
};
// The table by distance (cm).
Settings settings_for(float distance) {
    if (distance <= 30.0F) return {2.0F, 0.1F, 0.3F};
    if (distance <= 60.0F) return {1.0F, 0.05F, 0.2F};
    if (distance <= 90.0F) return {0.5F, 0.02F, 0.1F};
    return {0.2F, 0.01F, 0.05F};
}
// The table's settings for a narrower half window: step and FWHM shrink
// with it.
Settings narrowed(const Settings& table, float window) {
    const float share = window / table.window;
    return {window, table.step * share, table.fwhm * share};
}

CalibrateFitServices own_services() {
    return {[](TextIn message, StatusCode& status) { MSG_PRESS_ENTER(message, status); },
            [](float y_min, float y_max) {
                const RawTrace& t = raw_trace();
                const std::int32_t n =
                    std::clamp(integrate_nint((t.x_end - t.x_start) / t.x_step) + 1, 1, kRawMaxPoints);
                integrate_plot_curve(n, t.x_start, t.x_end, t.x_step, y_min, y_max, "2-theta in degrees");
            },
            [](TextIn question, StatusCode& status) { MSG_ASK_YES_NO(question, status); }};
}
CalibrateFitServices g_services = own_services();

// Solve the least-squares system of m rows of n columns (design matrix by
// columns) by its normal equations; false when they cannot be inverted.
bool least_squares(const std::vector<double>& design, const std::vector<double>& rhs, int m, int n,
                   std::array<double, 4>& c) {
    std::vector<double> transposed(static_cast<std::size_t>(m * n));
    MTH_MAT_TRANSPOSE_DBL(design, m, n, transposed);
    std::vector<double> normal(static_cast<std::size_t>(n * n));
    StatusCode status = 0;
    MTH_MAT_MUL_DBL(transposed, n, m, design, m, n, normal, status);
    if (status != 0) return false;
    double det = 0.0;
    MTH_SQMAT_INVERT_DBL(normal, n, det, status);
    if (status != 0) return false;
    std::vector<double> projected(static_cast<std::size_t>(n));
    MTH_MAT_VEC_MUL_DBL(rhs, transposed, n, m, projected);
    std::vector<double> solution(static_cast<std::size_t>(n));
    MTH_MAT_VEC_MUL_DBL(projected, normal, n, n, solution);
    for (int i = 0; i < n; ++i) c[static_cast<std::size_t>(i)] = solution[static_cast<std::size_t>(i)];
    return true;
}

// The standard errors of the n parameters of a least-squares system of m
// rows at its solution (rhs: the residuals there): the residuals' variance
// (over m - n degrees of freedom) times the diagonal of the inverted normal
// matrix.  Infinite when they cannot be had.
std::array<double, 3> standard_errors(const std::vector<double>& design, const std::vector<double>& rhs, int m,
                                      int n) {
    std::array<double, 3> out{};
    out.fill(std::numeric_limits<double>::infinity());
    if (m <= n || n > 3) return out;
    std::vector<double> transposed(static_cast<std::size_t>(m * n));
    MTH_MAT_TRANSPOSE_DBL(design, m, n, transposed);
    std::vector<double> normal(static_cast<std::size_t>(n * n));
    StatusCode status = 0;
    MTH_MAT_MUL_DBL(transposed, n, m, design, m, n, normal, status);
    double det = 0.0;
    if (status == 0) MTH_SQMAT_INVERT_DBL(normal, n, det, status);
    if (status != 0) return out;
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += rhs[static_cast<std::size_t>(i)] * rhs[static_cast<std::size_t>(i)];
    const double variance = sum / (m - n);
    for (int i = 0; i < n; ++i) {
        const double v = normal[static_cast<std::size_t>(i * n + i)];
        if (v >= 0.0) out[static_cast<std::size_t>(i)] = std::sqrt(variance * v);
    }
    return out;
}

// The peak table of one fit: peak 1 at two_theta and one region over
// curve points first..last, everything refined.
void prepare_table(float two_theta, float fwhm, float intensity, std::int32_t first,
                   std::int32_t last, float left, float right, float left_y, float right_y) {
    peak_table_reset();
    PeakTable& t = peak_table();
    t.peak_count = 1;
    t.two_theta[0] = two_theta;
    t.fwhm[0] = fwhm;
    t.intensity[0] = intensity;
    t.two_theta_flag[0].set("V ");
    t.intensity_flag[0].set("V ");
    t.fwhm_flag[0].set("V ");
    t.region_count = 1;
    t.first_point[0] = static_cast<std::int16_t>(std::clamp(first, 0, 32767));
    t.last_point[0] = static_cast<std::int16_t>(std::clamp(last, 0, 32767));
    t.left_two_theta[0] = left;
    t.right_two_theta[0] = right;
    t.left_background[0] = left_y;
    t.right_background[0] = right_y;
    t.left_flag[0].set("V ");
    t.right_flag[0].set("V ");
}

// The fit of the prepared table on the curve in memory.
StatusCode fit_table(const std::string& profile, float fwhm) {
    PEAKS_RESET_OUTPUT();
    V_PUSH();
    // A ring's fit is judged by the calibration itself, not warned about in
    // the log as a user's PEAKS fit is.
    PeakFitOptions o;
    o.fwhm = fwhm;
    o.significance = kSignificance;
    o.wavelengths = 1;
    o.ratio = kAlpha2Ratio;
    o.refine = 1;
    o.judge = false;
    const StatusCode status =
        peaks_fit_regions(profile, o, peak_fit_curve_in_memory(), peaks_output(), peak_table());
    peak_table_bind(peak_table());
    V_POP();
    return status;
}

// Whether the fit left a peak in the table's first slot: some intensity,
// inside its window (a fit that found no peak may end anywhere).
bool fitted_peak(float left, float right) {
    const PeakTable& t = peak_table();
    return t.peak_count >= 1 && t.intensity[0] > 0.0F && t.two_theta[0] > left && t.two_theta[0] < right;
}

// The net counts of the fitted peak of the table's first slot on the curve
// in memory and their standard error, from the curve's points within one
// FWHM of the peak above the fitted linear background.  The error of a
// point: with the companion of a bin integration, sqrt(value / companion)
// (the bin's counts are value x companion); otherwise the scatter of the
// window's points away from the peak about the background (1.4826 x their
// median absolute deviation), each pixel counted once.
struct PeakNet {
    double net = 0.0;
    double error = 0.0;
    bool significant() const { return net > 0.0 && net >= kSignificant * error; }
};
PeakNet peak_net(std::int32_t first, std::int32_t last, double points_per_pixel) {
    const RawTrace& t = raw_trace();
    const PeakTable& p = peak_table();
    const double centre = p.two_theta[0];
    const double half = std::max(static_cast<double>(p.fwhm[0]), static_cast<double>(t.x_step));
    const double x1 = p.left_two_theta[0], x2 = p.right_two_theta[0];
    auto background = [&](double x) {
        return x2 == x1 ? p.left_background[0]
                        : p.left_background[0] + (p.right_background[0] - p.left_background[0]) * (x - x1) / (x2 - x1);
    };
    const bool companion = t.companion_present != 0;
    PeakNet out;
    double variance = 0.0;
    std::vector<double> away;
    std::int32_t inside = 0;
    for (std::int32_t q = std::max(first, 1); q <= std::min(last, kRawMaxPoints); ++q) {
        const std::size_t i = static_cast<std::size_t>(q - 1);
        const double x = t.x_start + (q - 1) * static_cast<double>(t.x_step);
        const double v = t.intensities[i];
        if (v == -1.0) continue;
        const double r = v - background(x);
        if (std::fabs(x - centre) <= half) {
            out.net += r;
            ++inside;
            if (companion) variance += t.companion[i] > 0.0F ? std::max(v, 0.0) / t.companion[i] : std::max(v, 0.0);
        } else if (std::fabs(x - centre) >= 2.0 * half) {
            away.push_back(r);
        }
    }
    if (!companion) {
        double scatter = 0.0;
        if (away.size() >= 3) {
            std::vector<double> dev(away);
            std::nth_element(dev.begin(), dev.begin() + static_cast<std::ptrdiff_t>(dev.size() / 2), dev.end());
            const double mid = dev[dev.size() / 2];
            for (double& d : dev) d = std::fabs(d - mid);
            std::nth_element(dev.begin(), dev.begin() + static_cast<std::ptrdiff_t>(dev.size() / 2), dev.end());
            scatter = 1.4826 * dev[dev.size() / 2];
        }
        variance = scatter * scatter * inside * std::max(points_per_pixel, 1.0);
    }
    out.error = std::sqrt(variance);
    return out;
}

// The median of values (0 for none).
double median_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

// Which residuals lie further than kOffRing robust deviations from their
// median (at least kOffRingFloor pixels): their marks set in off.
std::size_t mark_off_ring(const std::vector<double>& residuals, std::vector<bool>& off) {
    const double mid = median_of(residuals);
    std::vector<double> dev;
    for (const double r : residuals) dev.push_back(std::fabs(r - mid));
    const double limit = std::max(kOffRing * 1.4826 * median_of(dev), kOffRingFloor);
    std::size_t count = 0;
    off.assign(residuals.size(), false);
    for (std::size_t i = 0; i < residuals.size(); ++i)
        if (std::fabs(residuals[i] - mid) > limit) {
            off[i] = true;
            ++count;
        }
    return count;
}

// Keep the points (xs[i], ys[i]) whose drop mark is not set, in order;
// returns how many stay.
std::size_t keep_unmarked(const std::vector<bool>& drop, std::vector<double>& xs, std::vector<double>& ys) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (!drop[i]) {
            xs[kept] = xs[i];
            ys[kept] = ys[i];
            ++kept;
        }
    xs.resize(kept);
    ys.resize(kept);
    return kept;
}

// What the last run measured (calibrate_fit_report) and how well its result
// is known (calibrate_fit_uncertainty).
std::vector<CalibrateRingReport> g_report;
CalibrateUncertainty g_uncertainty;
// Where a beam stop hid lines of the list: the order of each listed line
// (2-theta, order) and the orders hidden.
struct Orders {
    bool assigned = false;
    std::vector<std::pair<float, int>> listed;
    std::vector<int> hidden;
    // The standard's lines on the frame (their orders), and the listed ones
    // the fit found no room for (2-theta).
    std::vector<CalibrateLine> lines;
    std::vector<float> no_window;
    int of(float two_theta) const {
        for (const auto& [t, order] : listed)
            if (std::fabs(t - two_theta) < 1.0e-4F) return order;
        return 0;
    }
};
Orders g_orders;

// What the frame shows behind a beam stop when no assignment of its rings
// fits: whether every line of the list lies behind the stop (its orders,
// and how far the stop reaches, pixels and 2-theta), and otherwise what was
// seen in words.
struct StopSeen {
    bool all_hidden = false;
    std::vector<int> orders;
    double edge_px = 0.0;
    float edge_two_theta = 0.0F;
    std::string shadow;  // its dark shadow's radius "85 px", or "no ring inside 105 px"
    std::string said;
};

std::string pixels_said(double px) { return std::to_string(std::lround(px)) + " px"; }

// What one stage of a round gave.
enum class Stage {
    kApplied,   // the geometry moved to its result
    kFewPoints, // too few measured points
    kNoResult,  // the points did not give a usable result
};

// One run's working state.
class RingFit {
public:
    std::span<const float> list;
    std::span<const float> others;  // the standard's lines on the frame not in the list
    float shadow_two_theta = 0.0F;  // the beam stop's shadow reaches this 2-theta (0: none)
    std::int32_t ellipse_rings = 0;
    float distance = 0.0F, angle = 0.0F, x = 0.0F, y = 0.0F;
    std::span<const std::int32_t> image;
    HeaderOut header;

    std::array<float, 4> frame_angles{};
    std::array<float, 3> wavelengths{};
    std::int32_t nrows = 0;
    std::array<float, 2> header_centre{};
    float header_distance = 0.0F;
    std::array<float, 4> working_angles{};
    float lambda = 0.0F;
    std::string profile;
    float cx = 0.0F, cy = 0.0F, d = 0.0F;
    float start_d = 0.0F;  // the distance in pixels the run started from
    std::int32_t xg = 0;
    // The sectors of the last round's ring stage tried and those whose peak
    // could not be fitted; whether the run has asked about them.
    std::int32_t tried = 0, unfitted = 0;
    bool asked = false;

    // Chosen once per run: the table's settings by the start distance, each
    // line's half window (0: not fitted), the slice's step, the ring of the
    // ellipse stage and its settings.
    Settings table{};
    std::vector<float> windows;
    float slice_step = 0.0F;
    struct Ring {
        float two_theta;
        Settings set;
    };
    std::vector<Ring> rings;
    bool innermost_closed = true;

    explicit RingFit(HeaderOut h) : header(h) {}

    StatusCode read() {
        StatusCode status = 0;
        HDR_GET_NUM(header, kHdrAngles, std::span<float>(frame_angles), status);
        if (status == 0) HDR_GET_NUM(header, kHdrWavelen3, std::span<float>(wavelengths), status);
        if (status == 0) status = fra_get_int(header, kHdrNrows, nrows);
        if (status == 0) HDR_GET_NUM(header, kHdrCenter, std::span<float>(header_centre), status);
        std::array<float, 1> dist{};
        if (status == 0) HDR_GET_NUM(header, kHdrDistanc, std::span<float>(dist), status);
        if (status != 0) return status;
        header_distance = dist[0];
        if (frame_angles[0] > 180.0F) frame_angles[0] -= 360.0F;
        lambda = wavelengths[0] > 0.0F ? wavelengths[0] : system_config().wavelength;
        return 0;
    }

    // DETPAR from the working values (the last two 0).
    StatusCode write_detpar() {
        const std::array<float, 6> detpar{x - header_centre[0], y - header_centre[1],
                                          distance - header_distance, angle - frame_angles[0], 0.0F,
                                          0.0F};
        StatusCode status = 0;
        HDR_PUT_NUM(header, kHdrDetpar, std::span<const float>(detpar), status);
        return status;
    }

    // The working geometry from distance, x and y, also in ConicGeometry.
    void geometry() {
        float swing = angle;
        if (swing < 0.0F) swing += 360.0F;
        working_angles = {swing, 0.0F, 0.0F, 0.0F};
        cx = x;
        cy = static_cast<float>(nrows - 1) - y;
        d = FRA_DIST_TO_PIXELS(distance) * static_cast<float>(nrows) * 0.001953125F;
        const float a = std::fabs(angle);
        if ((a > 0.001F && a < 89.9F) || (a > 90.1F && a < 179.9F))
            xg = integrate_nint(cx + d * MTH_TAND_DBL(angle));
        else
            xg = integrate_nint(cx);
        ConicGeometry& g = conic_geometry();
        g.swing = a;
        g.distance = d;
        g.centre_x = cx;
        g.centre_y = cy;
        g.angles = {angle, frame_angles[1], frame_angles[2], frame_angles[3]};
    }

    // The 2-theta of a pixel next to the beam (degrees).
    double degrees_per_pixel() const { return 180.0 / std::numbers::pi / d; }

    // Each line's half window and the slice's step.  No window reaches
    // another line of the standard, listed or not: the flank of a ring left
    // out of the list (the second order beside the first) would pull the
    // fitted peak towards it.
    void choose_windows() {
        table = settings_for(distance);
        windows.assign(list.size(), 0.0F);
        slice_step = 0.0F;
        float widest = 0.0F;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const float t = std::fabs(list[i]);
            float w = std::min(table.window, kWindowShare * t);
            // No window reaches into the beam stop's shadow either.
            if (shadow_two_theta > 0.0F) w = std::min(w, kWindowShare * (t - shadow_two_theta));
            for (std::size_t j = 0; j < list.size() + others.size(); ++j) {
                const float other = j < list.size() ? list[j] : others[j - list.size()];
                const float gap = std::fabs(std::fabs(other) - t);
                if (j != i && gap > 1.0e-4F) w = std::min(w, kWindowShare * gap / 2.0F);
            }
            if (w < kNarrowest * table.window) continue;
            windows[i] = w;
            const float step = narrowed(table, w).step;
            slice_step = slice_step == 0.0F ? step : std::min(slice_step, step);
            widest = std::max(widest, w);
        }
        // The slice integrates along integer conics: a point takes the value
        // of its conic, so its curve moves with the distance only when the
        // points are much closer than a pixel.  A window holds at most
        // kPeakFitMaxPoints points.
        if (slice_step > 0.0F) {
            slice_step = std::min(slice_step, static_cast<float>(kSliceStepPixels * degrees_per_pixel()));
            slice_step = std::max(slice_step, 2.0F * widest / static_cast<float>(kPeakFitMaxPoints - 24));
        }
    }

    // The sectors of the ring stage: first..last of n.
    void sector_layout(std::int32_t& first, std::int32_t& last, std::int32_t& n) const {
        first = 1;
        last = 32;
        n = 32;
        if (xg <= 0) {
            n = 64;
        } else if (xg >= nrows - 1) {
            first = 33;
            last = 64;
            n = 64;
        }
    }
    static float azimuth_of(std::int32_t j, std::int32_t n) {
        return (static_cast<float>(j) - 0.5F) * 360.0F / static_cast<float>(n);
    }

    // Detector point (column, row from the top) of 2-theta at azimuth a;
    // false when it cannot be computed.
    bool ring_point(float two_theta, float azimuth, float& px, float& py) const {
        std::array<float, 3> s{};
        float stl = 0.0F;
        StatusCode status = 0;
        GEO_ANGLES_TO_VECTOR(two_theta, 0.0F, 0.0F, azimuth + 90.0F, lambda, s, stl, status);
        if (status != 0) return false;
        std::array<float, 2> solutions{};
        const std::array<float, 3> wl{lambda, wavelengths[1], wavelengths[2]};
        GEO_VECTOR_TO_DETECTOR(s, wl, 2, working_angles, d, px, py, solutions, status);
        if (status != 0 || px == -9999.0F) return false;
        px += cx;
        py += cy;
        return true;
    }

    bool inside(float px, float py) const {
        const float n = static_cast<float>(nrows - 1);
        return px >= 0.0F && px <= n && py >= 0.0F && py <= n;
    }
    // The point of 2-theta at the azimuth lies on the frame's active area.
    bool active(float two_theta, float azimuth) const {
        float px = 0.0F, py = 0.0F;
        return ring_point(two_theta, azimuth, px, py) && inside(px, py) &&
               INTEGRATE_PIXEL_ACTIVE(integrate_nint(px), integrate_nint(py));
    }
    // Whether the sector of a ring can be measured: the ring's point at the
    // sector's azimuth lies on the active area, and beyond both ends of the
    // window r - w .. r + w (by margin degrees) some part of the sector does,
    // so that every point of the sector's curve holds data.
    bool window_on_frame(float r, float w, float azimuth, float margin = 0.0F) const {
        auto reached = [&](float two_theta) {
            for (const float side : {-1.0F, -0.5F, 0.0F, 0.5F, 1.0F})
                if (active(two_theta, azimuth + side * kSectorHalfWidth)) return true;
            return false;
        };
        return active(r, azimuth) && reached(r - w - margin) && reached(r + w + margin);
    }
    // The widest half window up to w_max that window_on_frame accepts with
    // kFrameMargin pixels to spare, -1 when the ring's point is off the
    // active area.
    float widest_window(float r, float w_max, float azimuth) const {
        if (!active(r, azimuth)) return -1.0F;
        const float margin = static_cast<float>(kFrameMargin * degrees_per_pixel());
        if (window_on_frame(r, w_max, azimuth, margin)) return w_max;
        float lo = 0.0F, hi = w_max;
        for (int i = 0; i < 24; ++i) {
            const float mid = (lo + hi) / 2.0F;
            (window_on_frame(r, mid, azimuth, margin) ? lo : hi) = mid;
        }
        return lo;
    }

    static bool closed(std::int32_t kind) { return kind == kConicCircle || kind == kConicEllipse; }

    // The rings of the ring stage: from the innermost closed ring of the
    // list outwards, at most kMaxRings closed rings whose window lies on the
    // frame in kRingSectors sectors (each window narrowed to fit them when
    // it must).  false: the stage does not run, its message shown.
    bool choose_rings() {
        rings.clear();
        innermost_closed = ellipse_rings > 0;
        if (ellipse_rings <= 0) {
            (void)press(kNotEllipse);
            return false;
        }
        std::vector<std::size_t> order;
        const std::size_t count = std::min(static_cast<std::size_t>(ellipse_rings), list.size());
        for (std::size_t i = 0; i < count; ++i) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t p, std::size_t q) { return list[p] < list[q]; });
        std::int32_t first = 0, last = 0, n = 0;
        sector_layout(first, last, n);
        bool innermost = true;
        for (const std::size_t i : order) {
            if (static_cast<std::int32_t>(rings.size()) >= kMaxRings) break;
            const float r = list[i];
            const float w = windows[i];
            const float outer = w > 0.0F ? w : table.window;
            if (!closed(conic_shape_of_two_theta(conic_geometry(), r + outer).kind)) {
                if (innermost) {
                    innermost_closed = false;
                    (void)press(kNotEllipse);
                    return false;
                }
                break;
            }
            innermost = false;
            if (w <= 0.0F) continue;
            if (!rings.empty() && std::fabs(rings.back().two_theta - r) < 1.0e-4F) continue;
            std::vector<float> widest;
            for (std::int32_t j = first; j <= last; ++j) {
                const float fits = widest_window(r, w, azimuth_of(j, n));
                if (fits > 0.0F) widest.push_back(fits);
            }
            if (static_cast<std::int32_t>(widest.size()) < kRingSectors) continue;
            std::nth_element(widest.begin(), widest.begin() + (kRingSectors - 1), widest.end(),
                             std::greater<>());
            const float fits = widest[kRingSectors - 1];
            if (fits < kNarrowest * table.window) continue;
            rings.push_back({r, narrowed(table, fits)});
        }
        if (!rings.empty()) return true;
        (void)press(kFewSectors);
        return false;
    }

    // Why a list of one ring gave no result: the ring (its radius where the
    // run started), what kept it from giving one, and what takes more rings.
    std::string one_ring_refusal(std::string_view more_rings) const {
        const std::string said(more_rings);
        const float r = list[0];
        std::string why = "on the frame in fewer than " + std::to_string(kRingSectors) + " sectors";
        if (!innermost_closed) {
            why = "not a closed ring on the detector";
        } else if (windows.empty() || windows[0] <= 0.0F) {
            why = "no room for its window beside the beam";
        } else {
            for (const CalibrateRingReport& m : g_report)
                if (!m.slice && std::fabs(m.two_theta - r) < 1.0e-4F)
                    why = "peaks in " + std::to_string(m.used) + " of " +
                          std::to_string(m.used + m.no_peak + m.faint + m.off_ring) + " sectors, " +
                          std::to_string(kRingMinSectors) + " needed";
        }
        return std::string(kNotOnData) +
               calibrate_one_ring_said(lambda / (2.0 * MTH_SIND_DBL(r / 2.0)), start_d * MTH_TAND_DBL(r)) + ": " + why +
               (said.empty() ? std::string() : "; " + said);
    }

    // The distance in cm of a distance in pixels.
    double cm_of(double pixels) const {
        return FRA_PIXELS_TO_DIST(static_cast<float>(pixels * 512.0 / nrows));
    }

    // What the frame shows behind a beam stop when no assignment of its
    // rings fits (miss: why the nearest did not).  The list's lines all lie
    // behind the stop when they lie inside its dark shadow, or when the
    // rings seen fit other lines of the standard but none of the list.
    StopSeen stop_seen(const CalibrateSight& sight, std::span<const CalibrateLine> lines,
                       const CalibrateAssignMiss& miss, double width, double share) const {
        StopSeen out;
        const std::vector<double> radii = calibrate_strong_rings(sight);
        const double dark = calibrate_shadow_edge(sight, width);
        // A dark disc of a few pixels about the beam is no stop's shadow
        // (the profile's first bins hold too few pixels to count).
        const bool shadowed = sight.shadow > 2.0 * kShadowMargin;
        // The rings seen fit the standard's other lines but none of the list.
        const bool listless = miss.order > 0 && miss.no_listed_ring;
        const double dd = listless ? miss.distance : d;
        const double edge = listless ? std::max(dark, calibrate_first_ring(sight)) : dark;
        out.edge_px = edge;
        out.edge_two_theta = static_cast<float>(std::atan(edge / dd) * 180.0 / std::numbers::pi);
        bool all = true;
        for (const CalibrateLine& l : lines)
            if (l.listed) {
                out.orders.push_back(l.order);
                all = all && dd * l.tan_two_theta <= edge;
            }
        out.all_hidden = all && (listless || shadowed);
        out.shadow = shadowed        ? pixels_said(sight.shadow)
                     : radii.empty() ? "no ring seen"
                                     : "no ring inside " + pixels_said(radii.front());
        // The rings seen, the first three.
        std::string rings_said = radii.empty() ? "no ring" : "rings at ";
        for (std::size_t i = 0; i < radii.size() && i < 3; ++i)
            rings_said += (i > 0 ? ", " : "") + std::to_string(std::lround(radii[i]));
        if (!radii.empty()) rings_said += " px";
        const std::string more = radii.size() > 3 ? " and " + std::to_string(radii.size() - 3) + " more" : "";
        char cm[32];
        std::string why;
        if (miss.order > 0) {
            std::snprintf(cm, sizeof cm, "%.3f cm", cm_of(miss.distance));
            why = "as order " + std::to_string(miss.order) + " (" + cm + ") " + miss.why;
        } else {
            std::snprintf(cm, sizeof cm, "%.0f %% of %.3f cm", 100.0 * share, cm_of(d));
            why = "no order within " + std::string(cm) + std::string(kTryCloser.substr(1)) +
                  ", or the frame holds another standard";
        }
        // Whole in the pending error text: the count of further rings only
        // where it fits.
        const std::string start = std::string(kNotOnData) + (shadowed ? "shadow to " + pixels_said(sight.shadow) + ", " : "") + rings_said;
        out.said = start + more + ": " + why;
        if (out.said.size() > kPendingDetailLength) out.said = start + ": " + why;
        return out;
    }

    // The refusal when every line of the list lies behind a beam stop: the
    // lines (a list of one ring as "one ring, d 58.380 A at 35.1 px"), the
    // stop, and what takes rings beyond it.
    std::string behind_stop_refusal(const StopSeen& seen, const CalibrateMoreRings& more_rings,
                                    const CalibrateOrderFixed& fixes) const {
        std::string text = std::string(kNotOnData);
        if (list.size() == 1)
            text += calibrate_one_ring_said(lambda / (2.0 * MTH_SIND_DBL(list[0] / 2.0)), start_d * MTH_TAND_DBL(list[0])) +
                    ": behind the beam stop";
        else
            text += "orders " + calibrate_orders_said(seen.orders) + " of the list behind the beam stop";
        text += " (" + seen.shadow + ")";
        const std::string more = more_rings ? more_rings(seen.edge_two_theta, fixes) : std::string();
        return text + (more.empty() ? std::string() : "; " + more);
    }

    // A stage's result is applied only when it is finite and within the
    // form's ranges.
    bool acceptable(double new_distance, double new_x, double new_y) const {
        const double n = nrows - 1;
        return std::isfinite(new_distance) && std::isfinite(new_x) && std::isfinite(new_y) &&
               new_distance >= kDistanceMin && new_distance <= kDistanceMax && new_x >= 0.0 &&
               new_x <= n && new_y >= 0.0 && new_y <= n;
    }

    StatusCode press(TextIn message) {
        StatusCode answer = 0;
        g_services.press_enter(message, answer);
        return answer;
    }

    // The ring-sector stage and the slice stage of one round.  A nonzero
    // status ends the run.
    StatusCode sectors(Stage& stage);
    StatusCode slice(Stage& stage, bool plot);

    // The measured points of one ring (detector column, row from the top)
    // that passed the tests, and what was left out.
    struct RingPoints {
        double two_theta = 0.0;
        std::vector<double> px, py;
        CalibrateRingReport report;
        bool left_out = false;
    };
    StatusCode measure_ring(const Ring& ring, RingPoints& out);
    double ring_residual(double px, double py, double r, double hx, double hy, double dd) const;
    bool fit_rings(const std::vector<RingPoints>& measured, double& hx, double& hy, double& dd,
                   std::array<double, 3>* errors = nullptr) const;

    // The distance (pixels) from the slice's pairs of reference 2-theta and
    // measured column: one linear least-squares step from the working
    // distance.  false when it cannot be solved.
    bool fit_slice(const std::vector<double>& ts, const std::vector<double>& xs, double& new_d) const {
        const int m = static_cast<int>(ts.size());
        std::vector<double> design(static_cast<std::size_t>(3 * m)), rhs(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) {
            const double tt = MTH_TAND_DBL(ts[static_cast<std::size_t>(i)] + angle);
            const double dx = xs[static_cast<std::size_t>(i)] - x;
            design[static_cast<std::size_t>(i)] = tt;
            design[static_cast<std::size_t>(m + i)] = dx * tt + d;
            design[static_cast<std::size_t>(2 * m + i)] = 1.0;
            rhs[static_cast<std::size_t>(i)] = dx - d * tt;
        }
        std::array<double, 4> c{};
        if (!least_squares(design, rhs, m, 3, c)) return false;
        new_d = d + c[0];
        return std::isfinite(new_d);
    }
};

StatusCode RingFit::measure_ring(const Ring& ring, RingPoints& out) {
    std::int32_t first = 0, last = 0, n = 0;
    sector_layout(first, last, n);
    const float r = ring.two_theta;
    const Settings set = ring.set;
    const float w = set.window;
    const double points_per_pixel = degrees_per_pixel() / set.step;
    out = RingPoints{};
    out.report.two_theta = r;
    std::vector<double> net;
    for (std::int32_t j = first; j <= last && static_cast<std::int32_t>(out.px.size()) < kMaxPoints; ++j) {
        const float azimuth = azimuth_of(j, n);
        if (!window_on_frame(r, w, azimuth)) continue;
        float t1 = r - w, t2 = r + w, c1 = azimuth - kSectorHalfWidth, c2 = azimuth + kSectorHalfWidth;
        std::int64_t norm = kSectorNormalisation;
        // The sectors are not drawn: the stage clears the screen after them.
        const IntegrateDrawingHold quiet;
        const StatusCode status = INTEGRATE_CONIC_SELECT(2, "Chi ", t1, t2, c1, c2, norm, set.step, image,
                                                         header, false);
        // The selection put its own geometry into ConicGeometry.
        geometry();
        if (status != 0) return status;
        const RawTrace& t = raw_trace();
        const float q = (t.x_end - t.x_start) / 4.0F;
        if (t.y_min == -1.0F || t.y_max - t.y_min <= 1.0F || t.x_of_max < t.x_start + q ||
            t.x_of_max > t.x_end - q) {
            ++out.report.no_peak;
            continue;
        }
        // The fit region: the window's points on the curve.  A curve cut to
        // the frame's pixels starts later than the window (a narrow sector
        // holds no pixel in the first bins next to the beam); a region past
        // the curve's end would leave the peak where it was started.
        const std::int32_t points =
            std::clamp(integrate_nint((t.x_end - t.x_start) / t.x_step) + 1, 1, kRawMaxPoints);
        const std::int32_t p1 = integrate_nint(((r - w) - t.x_start) / t.x_step) + 1;
        const std::int32_t p2 = integrate_nint(((r + w) - t.x_start) / t.x_step) + 1;
        const std::int32_t q1 = std::max(1, p1), q2 = std::min(points, p2);
        if (q2 - q1 < 2) {
            ++out.report.no_peak;
            continue;
        }
        const auto x_at = [&t](std::int32_t p) {
            return static_cast<float>(t.x_start + (p - 1) * static_cast<double>(t.x_step));
        };
        prepare_table(t.x_of_max, set.fwhm, set.fwhm * t.y_max, q1, q2, q1 == p1 ? r - w : x_at(q1),
                      q2 == p2 ? r + w : x_at(q2), t.y_min, t.y_min);
        ++tried;
        // A sector whose peak cannot be fitted is left out and counted; the
        // round asks about them once it has measured every ring.
        if (fit_table(profile, set.fwhm) != 0) {
            ++unfitted;
            ++out.report.no_peak;
            continue;
        }
        float mx = 0.0F, my = 0.0F;
        const PeakNet peak = peak_net(q1, q2, points_per_pixel);
        if (!fitted_peak(r - w, r + w) || !peak.significant() ||
            !ring_point(peak_table().two_theta[0], azimuth, mx, my)) {
            ++out.report.no_peak;
            continue;
        }
        out.px.push_back(mx);
        out.py.push_back(my);
        net.push_back(peak.net);
    }
    // Sectors of far fewer counts than the ring's others (a shadow, a gap
    // across the ring) are no measurement of it.
    const double faint = kFaint * median_of(net);
    std::vector<bool> drop(net.size());
    for (std::size_t i = 0; i < net.size(); ++i) drop[i] = net[i] < faint;
    const std::size_t kept = keep_unmarked(drop, out.px, out.py);
    out.report.faint = static_cast<std::int32_t>(net.size() - kept);
    out.report.used = static_cast<std::int32_t>(kept);
    return 0;
}

// The residual (pixels, along the radius) of a point of the ring of 2-theta
// r under the beam centre (column, row from the top) and distance d.
double RingFit::ring_residual(double px, double py, double r, double hx, double hy, double dd) const {
    const double t = integrate_offset_two_theta(static_cast<float>(px - hx), static_cast<float>(py - hy),
                                                static_cast<float>(dd), working_angles, lambda);
    const double c = MTH_COSD_DBL(r);
    return (t - r) * std::numbers::pi / 180.0 * dd / (c * c);
}

// Gauss-Newton on the rings' points for the beam centre and the distance
// (the swing stays); false when it cannot be solved.  At the solution the
// standard errors of centre and distance follow from the residuals'
// scatter and the inverted normal matrix.
bool RingFit::fit_rings(const std::vector<RingPoints>& measured, double& hx, double& hy, double& dd,
                        std::array<double, 3>* errors) const {
    std::size_t m = 0;
    for (const RingPoints& p : measured)
        if (!p.left_out) m += p.px.size();
    if (m < 4) return false;
    const int rows = static_cast<int>(m);
    std::vector<double> design(3 * m), rhs(m);
    auto linearise = [&] {
        std::size_t i = 0;
        for (const RingPoints& p : measured) {
            if (p.left_out) continue;
            for (std::size_t k = 0; k < p.px.size(); ++k, ++i) {
                const double f = ring_residual(p.px[k], p.py[k], p.two_theta, hx, hy, dd);
                constexpr double h = 0.05;
                design[i] = (ring_residual(p.px[k], p.py[k], p.two_theta, hx + h, hy, dd) - f) / h;
                design[m + i] = (ring_residual(p.px[k], p.py[k], p.two_theta, hx, hy + h, dd) - f) / h;
                design[2 * m + i] = (ring_residual(p.px[k], p.py[k], p.two_theta, hx, hy, dd + h) - f) / h;
                rhs[i] = -f;
            }
        }
    };
    for (int step = 0; step < kEllipseSteps; ++step) {
        linearise();
        std::array<double, 4> c{};
        if (!least_squares(design, rhs, rows, 3, c)) return false;
        hx += c[0];
        hy += c[1];
        dd += c[2];
        if (!std::isfinite(hx + hy + dd) || dd <= 0.0) return false;
        if (std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])}) < 1.0e-4) break;
    }
    if (errors != nullptr) {
        linearise();
        *errors = standard_errors(design, rhs, rows, 3);
    }
    return true;
}

StatusCode RingFit::sectors(Stage& stage) {
    stage = Stage::kFewPoints;
    std::vector<RingPoints> measured(rings.size());
    tried = unfitted = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const StatusCode status = measure_ring(rings[i], measured[i]);
        if (status != 0) {
            (void)CLEAR_SCREEN_DATA(0, "screen", 0, 1, 0);
            return status;
        }
        measured[i].two_theta = rings[i].two_theta;
    }
    (void)CLEAR_SCREEN_DATA(0, "screen", 0, 1, 0);
    // Sectors that could not be fitted: one question a run, and only when
    // too few of those tried remain.
    if (unfitted > 0 && !asked && tried - unfitted < kFittedShare * tried) {
        asked = true;
        StatusCode answer = 0;
        g_services.ask_yes_no(std::to_string(unfitted) + " of " + std::to_string(tried) +
                                  " sectors could not be fitted: go on?",
                              answer);
        if (answer != 0) {
            // The user ended the run: no file name of a failed read goes with it.
            CMD_SET_ERROR("");
            return kInterruptedByUser;
        }
    }
    // A ring of too few sectors is left out.
    auto leave_out_thin = [&] {
        std::size_t left = 0;
        for (RingPoints& p : measured) {
            p.left_out = p.px.size() < kRingMinSectors;
            if (!p.left_out) ++left;
        }
        return left;
    };
    auto report = [&] {
        g_report.clear();
        for (const RingPoints& p : measured) {
            g_report.push_back(p.report);
            g_report.back().left_out = p.left_out;
        }
    };
    if (leave_out_thin() == 0) {
        report();
        return 0;
    }
    stage = Stage::kNoResult;
    double hx = cx, hy = cy, dd = d;
    std::array<double, 3> errors{};
    if (!fit_rings(measured, hx, hy, dd, &errors)) {
        report();
        return 0;
    }
    // Positions far from the fit of their ring's others are left out, and
    // the fit repeated once without them.
    bool again = false;
    for (RingPoints& p : measured) {
        if (p.left_out) continue;
        std::vector<double> residuals;
        for (std::size_t k = 0; k < p.px.size(); ++k)
            residuals.push_back(ring_residual(p.px[k], p.py[k], p.two_theta, hx, hy, dd));
        std::vector<bool> off;
        const std::size_t count = mark_off_ring(residuals, off);
        if (count == 0) continue;
        again = true;
        const std::size_t kept = keep_unmarked(off, p.px, p.py);
        p.report.off_ring = static_cast<std::int32_t>(count);
        p.report.used = static_cast<std::int32_t>(kept);
    }
    if (again) {
        if (leave_out_thin() == 0) {
            stage = Stage::kFewPoints;
            report();
            return 0;
        }
        hx = cx, hy = cy, dd = d;
        if (!fit_rings(measured, hx, hy, dd, &errors)) {
            report();
            return 0;
        }
    }
    report();
    // The rings may disagree by more than their points scatter (a ring's
    // peaks pulled by its neighbours or its background): the spread of the
    // fits that leave out one ring each (jackknife) counts when larger.
    {
        std::vector<std::array<double, 3>> without;
        for (RingPoints& p : measured) {
            if (p.left_out) continue;
            p.left_out = true;
            double jx = hx, jy = hy, jd = dd;
            if (fit_rings(measured, jx, jy, jd)) without.push_back({jx, jy, jd});
            p.left_out = false;
        }
        if (without.size() >= 2) {
            const double n = static_cast<double>(without.size());
            std::array<double, 3> mean{}, spread{};
            for (const auto& w : without)
                for (std::size_t k = 0; k < 3; ++k) mean[k] += w[k] / n;
            for (const auto& w : without)
                for (std::size_t k = 0; k < 3; ++k) spread[k] += (w[k] - mean[k]) * (w[k] - mean[k]);
            for (std::size_t k = 0; k < 3; ++k) errors[k] = std::max(errors[k], std::sqrt((n - 1.0) / n * spread[k]));
        }
    }
    // One ring: its radius alone gives the distance, known no better than
    // the ring floor allows (calibrate_fit.h), and the centre no better
    // either.
    double ring_d = 0.0, ring_px = 0.0;
    double centre_error = std::hypot(errors[0], errors[1]), distance_error = errors[2];
    if (std::count_if(measured.begin(), measured.end(), [](const RingPoints& p) { return !p.left_out; }) == 1) {
        const RingPoints& one = *std::find_if(measured.begin(), measured.end(),
                                              [](const RingPoints& p) { return !p.left_out; });
        for (std::size_t k = 0; k < one.px.size(); ++k) ring_px += std::hypot(one.px[k] - hx, one.py[k] - hy);
        ring_px /= static_cast<double>(one.px.size());
        ring_d = lambda / (2.0 * MTH_SIND_DBL(one.two_theta / 2.0));
        centre_error = std::hypot(centre_error, kCalibrateRingFloor);
        distance_error = std::hypot(distance_error, dd * kCalibrateRingFloor / ring_px);
    } else {
        // More rings: a bias common to every ring's radius (the lineshape,
        // the pixels' grid) moves the distance and hides from the scatter
        // and from the rings' disagreement; each radius is known no better
        // than the ring floor.
        double squares = 0.0;
        for (const RingPoints& p : measured) {
            if (p.left_out) continue;
            double r = 0.0;
            for (std::size_t k = 0; k < p.px.size(); ++k) r += std::hypot(p.px[k] - hx, p.py[k] - hy);
            r /= static_cast<double>(p.px.size());
            squares += r * r;
        }
        if (squares > 0.0) distance_error = std::hypot(distance_error, dd * kCalibrateRingFloor / std::sqrt(squares));
    }
    // One round moves the centre by at most kCentreStep pixels and keeps the
    // innermost ring measured within its window.
    hx = std::clamp(hx, static_cast<double>(cx) - kCentreStep, static_cast<double>(cx) + kCentreStep);
    hy = std::clamp(hy, static_cast<double>(cy) - kCentreStep, static_cast<double>(cy) + kCentreStep);
    for (std::size_t i = 0; i < measured.size(); ++i) {
        if (measured[i].left_out) continue;
        const double r = rings[i].two_theta, w = rings[i].set.window;
        const double now = MTH_TAND_DBL(r);
        dd = std::clamp(dd, d * now / MTH_TAND_DBL(r + w), d * now / MTH_TAND_DBL(std::max(r - w, 0.001)));
        break;
    }
    const double new_distance = FRA_PIXELS_TO_DIST(static_cast<float>(dd * 512.0 / nrows));
    const double new_x = hx;
    const double new_y = (nrows - 1) - hy;
    if (!acceptable(new_distance, new_x, new_y)) return 0;
    distance = static_cast<float>(new_distance);
    x = static_cast<float>(new_x);
    y = static_cast<float>(new_y);
    g_uncertainty = {true, true, centre_error, 100.0 * distance_error / dd, ring_d, ring_px};
    stage = Stage::kApplied;
    const StatusCode status = write_detpar();
    geometry();
    return status;
}

StatusCode RingFit::slice(Stage& stage, bool plot) {
    stage = Stage::kFewPoints;
    if (slice_step <= 0.0F) return 0;
    const float step = slice_step;
    float t1 = integrate_offset_two_theta(1.0F - cx, 0.0F, d, working_angles, lambda);
    if (xg > 1 && xg < nrows - 2) t1 = -t1;
    float t2 = integrate_offset_two_theta(static_cast<float>(nrows - 2) - cx, 0.0F, d, working_angles, lambda);
    if (t1 > t2) std::swap(t1, t2);
    float low = 0.0F, high = 0.0F;
    StatusCode status = INTEGRATE_FRAME_CHI_RANGE(low, high, header);
    if (status != 0) return status;
    float chi = high < 0.0F ? -90.0F : 90.0F;
    float half_height = kSliceHalfHeight;
    float b = t1, e = t2;
    status = INTEGRATE_SLICE_SELECT(2, b, e, chi, half_height, kSliceNormalisation, step, image, header,
                                    false);
    geometry();
    if (status != 0) return status;
    const RawTrace& t = raw_trace();
    const std::int32_t points =
        std::clamp(integrate_nint((t.x_end - t.x_start) / t.x_step) + 1, 1, kRawMaxPoints);
    auto y_at = [&](std::int32_t q) { return t.intensities[static_cast<std::size_t>(q - 1)]; };
    const std::int32_t rings = static_cast<std::int32_t>(list.size());
    if (plot && distance >= 25.0F && t1 < 0.0F && t2 > 0.0F) {
        // The top: the largest intensity at or beyond the first ring's inner
        // window edge on either side.
        const float edge = list[0] - windows[0];
        float top = 0.0F, bottom = 1.0e38F;
        for (std::int32_t q = 1; q <= points; ++q) {
            const float v = y_at(q);
            bottom = std::min(bottom, v);
            const float xq = static_cast<float>(t.x_start + (q - 1) * static_cast<double>(t.x_step));
            if (xq <= -edge || xq >= edge) top = std::max(top, v);
        }
        g_services.plot(bottom, std::max(bottom + 1.0F, top));
    }
    CalibrateRingReport report;
    report.slice = true;
    const double points_per_pixel = degrees_per_pixel() / step;
    std::vector<double> ts, xs, net;
    std::vector<std::size_t> of_line;
    for (std::int32_t i = -rings; i <= rings && static_cast<std::int32_t>(ts.size()) < kMaxPoints; ++i) {
        if (i == 0) continue;
        const std::size_t line = static_cast<std::size_t>(std::abs(i) - 1);
        const float w = windows[line];
        if (w <= 0.0F) continue;
        const Settings set = narrowed(table, w);
        float ref = list[line];
        if (i < 0) ref = -ref;
        const std::int32_t q1 = integrate_nint(((ref - w) - t.x_start) / step + 1.0);
        const std::int32_t q2 = integrate_nint(((ref + w) - t.x_start) / step + 1.0);
        if (q1 < 1 || q2 > points) continue;
        bool gap = false;
        for (std::int32_t q = q1; q <= q2; ++q) gap = gap || y_at(q) == -1.0F;
        if (gap) continue;
        prepare_table(ref, set.fwhm, 100.0F, q1, q2, ref - w, ref + w, y_at(q1), y_at(q2));
        if (fit_table(profile, set.fwhm) != 0 || !fitted_peak(ref - w, ref + w)) {
            ++report.no_peak;
            continue;
        }
        const PeakNet peak = peak_net(q1, q2, points_per_pixel);
        if (!peak.significant()) {
            ++report.no_peak;
            continue;
        }
        float p = peak_table().two_theta[0];
        if (xg >= nrows - 1) {
            p = -p;
            ref = -ref;
        }
        ts.push_back(ref);
        xs.push_back(x + d * MTH_TAND_DBL(p + angle));
        net.push_back(peak.net);
        of_line.push_back(line);
    }
    // A line much fainter than the same ring on the other side of the beam
    // is no measurement of it.
    {
        std::vector<bool> faint(ts.size(), false);
        for (std::size_t i = 0; i < ts.size(); ++i) {
            std::vector<double> same;
            for (std::size_t j = 0; j < ts.size(); ++j)
                if (of_line[j] == of_line[i]) same.push_back(net[j]);
            faint[i] = net[i] < kFaint * median_of(same);
        }
        const std::size_t before = ts.size();
        report.faint = static_cast<std::int32_t>(before - keep_unmarked(faint, ts, xs));
    }
    report.used = static_cast<std::int32_t>(ts.size());
    if (!g_report.empty() && g_report.back().slice) g_report.pop_back();
    g_report.push_back(report);
    if (ts.size() < 3) return 0;
    stage = Stage::kNoResult;
    double new_d = 0.0;
    if (!fit_slice(ts, xs, new_d)) return 0;
    // Lines far from the distance of the others are left out, and the
    // distance fitted once more without them.
    std::vector<double> residuals;
    for (std::size_t i = 0; i < ts.size(); ++i)
        residuals.push_back(xs[i] - x - new_d * MTH_TAND_DBL(ts[i] + angle));
    std::vector<bool> off;
    const std::size_t off_count = mark_off_ring(residuals, off);
    if (off_count > 0) {
        const std::size_t kept = keep_unmarked(off, ts, xs);
        g_report.back().off_ring = static_cast<std::int32_t>(off_count);
        g_report.back().used = static_cast<std::int32_t>(kept);
        if (kept < 3) {
            stage = Stage::kFewPoints;
            return 0;
        }
        if (!fit_slice(ts, xs, new_d)) return 0;
    }
    const double new_distance = FRA_PIXELS_TO_DIST(static_cast<float>(new_d * 512.0 / nrows));
    if (!acceptable(new_distance, x, y)) return 0;
    distance = static_cast<float>(new_distance);
    // The distance's error from the scatter of the lines about it.
    {
        double sum = 0.0, tt = 0.0;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            const double t = MTH_TAND_DBL(ts[i] + angle);
            const double e = xs[i] - x - new_d * t;
            sum += e * e;
            tt += t * t;
        }
        const double error = tt > 0.0 ? std::sqrt(sum / static_cast<double>(ts.size() - 1) / tt)
                                       : std::numeric_limits<double>::infinity();
        g_uncertainty = {true, false, 0.0, 100.0 * error / new_d};
    }
    stage = Stage::kApplied;
    geometry();
    return write_detpar();
}

// The DETPAR lines of a header, kept to be put back.
struct SavedDetpar {
    std::array<char, 2 * kHdrLineLength> lines{};
    std::size_t offset = 0, size = 0;
    explicit SavedDetpar(HeaderIn header) {
        int first = 0, count = 0, type = 0;
        FixedText<8> label;
        HDR_DECODE_KEY(kHdrDetpar, first, count, type, label.span());
        offset = static_cast<std::size_t>(std::clamp(first, 0, kHdrItemLines - 1)) * kHdrLineLength;
        size = std::min(static_cast<std::size_t>(std::clamp(count, 0, 2)) * kHdrLineLength,
                        kHdrBytes - offset);
        std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(offset), size, lines.begin());
    }
    void restore(HeaderOut header) const {
        std::copy_n(lines.begin(), size, header.begin() + static_cast<std::ptrdiff_t>(offset));
    }
};

}  // namespace

CalibrateFitServices& calibrate_fit_services() { return g_services; }
std::string calibrate_one_ring_said(double d_spacing, double radius_px) {
    char text[64];
    std::snprintf(text, sizeof text, "one ring, d %.3f A at %.1f px", d_spacing, radius_px);
    return text;
}
const std::vector<CalibrateRingReport>& calibrate_fit_report() { return g_report; }
const CalibrateUncertainty& calibrate_fit_uncertainty() { return g_uncertainty; }
std::string calibrate_fit_summary() {
    std::int32_t rings = 0, used = 0, lines = 0;
    bool sliced = false;
    for (const CalibrateRingReport& r : g_report) {
        if (r.slice) {
            sliced = true;
            lines = r.used;
        } else if (!r.left_out) {
            ++rings;
            used += r.used;
        }
    }
    const std::string slice = std::to_string(lines) + " slice lines";
    if (rings == 0 && sliced) return "Calibrated from " + slice;
    // The rings behind a beam stop left out: the orders the rings used are.
    const std::string orders = calibrate_fit_orders();
    const std::string from = !orders.empty() ? "orders " + orders.substr(0, orders.find(" (")) + ", "
                                             : std::to_string(rings) + (rings == 1 ? " ring, " : " rings, ");
    return "Calibrated from " + from + std::to_string(used) + " sectors" + (sliced ? ", " + slice : std::string());
}
std::string calibrate_fit_orders() {
    if (!g_orders.assigned) return {};
    // Every order on the frame once: used, or in the group of why not.
    std::vector<int> used, hidden, few, no_room, unmeasured, fainter;
    for (const CalibrateLine& l : g_orders.lines) {
        const int order = l.order;
        if (std::find(g_orders.hidden.begin(), g_orders.hidden.end(), order) != g_orders.hidden.end()) {
            hidden.push_back(order);
            continue;
        }
        if (!l.listed) {
            fainter.push_back(order);
            continue;
        }
        const auto at = [&](float t) { return g_orders.of(t) == order; };
        const auto report = std::find_if(g_report.begin(), g_report.end(), [&](const CalibrateRingReport& r) {
            return !r.slice && at(r.two_theta);
        });
        if (report != g_report.end())
            (report->left_out ? few : used).push_back(order);
        else if (std::any_of(g_orders.no_window.begin(), g_orders.no_window.end(), at))
            no_room.push_back(order);
        else
            unmeasured.push_back(order);
    }
    std::string why;
    const auto group = [&why](const std::vector<int>& orders, std::string_view reason) {
        if (orders.empty()) return;
        why += (why.empty() ? "" : "; ") + calibrate_orders_said(orders) + " " + std::string(reason);
    };
    group(hidden, "behind the beam stop");
    group(few, "left out: too few sectors");
    group(no_room, "left out: no room for its window");
    group(unmeasured, "left out: too little of it on the frame");
    group(fainter, "below /MININT");
    return calibrate_orders_said(used) + (why.empty() ? std::string() : " (" + why + ")");
}
void calibrate_fit_services_reset() { g_services = own_services(); }

StatusCode CALIBRATE_FIT(std::span<const float> two_theta, std::int32_t ellipse_rings,
                         std::int32_t ring_count, float& distance, float angle, float& x, float& y,
                         std::span<const std::int32_t> image, HeaderOut header, float /*delta_angle*/,
                         float delta_distance, float delta_xy, std::span<const float> intensities,
                         std::span<const float> other_lines, const CalibrateMoreRings& more_rings) {
    const std::size_t rings = static_cast<std::size_t>(std::clamp<std::int64_t>(
        ring_count, 0, static_cast<std::int64_t>(two_theta.size())));
    g_report.clear();
    g_uncertainty = {};
    g_orders = {};
    // Every sector's fit reads the same lineshape profiles.
    const PeakProfileHold profiles;
    RingFit fit(header);
    // A failed run leaves DETPAR as it found it and the values as given.
    const SavedDetpar saved(header);
    auto fail = [&](StatusCode status, std::string_view message = {}) {
        saved.restore(header);
        (void)CLEAR_SCREEN_DATA(0, "screen", 0, 1, 0);
        if (!message.empty()) {
            (void)fit.press(message);
            CMD_SET_ERROR(message);
        }
        return status;
    };
    if (rings == 0) return fail(-1, kNoLines);
    const float given_x = x, given_y = y, given_distance = distance;
    StatusCode status = fit.read();
    if (status != 0) return status;
    fit.list = two_theta.first(rings);
    fit.others = other_lines;
    fit.ellipse_rings = std::clamp<std::int32_t>(ellipse_rings, 0, static_cast<std::int32_t>(rings));
    fit.distance = distance;
    fit.angle = angle;
    fit.x = x;
    fit.y = y;
    fit.image = image;
    status = fit.write_detpar();
    if (status != 0) return fail(status);
    fit.geometry();
    fit.start_d = fit.d;
    FixedText<80> system;
    StatusCode ignored = 0;
    APP_LOGICAL_NAME("SYSTEM:", system.span(), ignored);
    fit.profile = std::string(text_trim(system.view())) + "profile.pro";
    // Without a readable lineshape no sector can be fitted: one message
    // names the file and how to make it, and the run ends.
    {
        float step = 0.0F, fwhm = 0.0F, shift = 0.0F;
        std::array<float, kPeakLineshapeBuffer> buffer{};
        std::int32_t first = 0, last = 0;
        const StatusCode read =
            PEAKS_INSTRUMENT_PROFILE(std::max(fit.list[0], 0.001F), fit.profile, step, fwhm, shift, buffer, first, last);
        (void)PEAKS_INSTRUMENT_PROFILE(0.0F, fit.profile, step, fwhm, shift, buffer, first, last);
        if (read != 0)
            return fail(-1, std::string(kNoProfile) + fit.profile + std::string(kMakeProfile));
    }

    // A detector facing the beam, the beam on the frame: the coarse search
    // takes the start near enough for the refinement, and the refined rings
    // must sit on the frame's peaks.
    std::span<const float> weights =
        intensities.size() >= rings ? intensities.first(rings) : std::span<const float>();
    CalibrateFrame frame;
    status = calibrate_frame_read(image, header, frame);
    if (status != 0) return fail(status);
    const bool facing = std::fabs(angle) < kFacing && fit.ellipse_rings > 0 && fit.cx >= 0.0F &&
                        fit.cy >= 0.0F && fit.cx <= static_cast<float>(fit.nrows - 1) &&
                        fit.cy <= static_cast<float>(fit.nrows - 1);
    auto search_share = [&] {
        return std::clamp(kSearchPerDelta * delta_distance / std::max(fit.distance, kDistanceMin), kSearchShare,
                          kSearchShareMax);
    };
    // A beam stop that hides lines of the list where the start puts them:
    // the rings there are name the orders, where one assignment of them
    // fits; the fit then uses the lines seen, the hidden ones kept out of
    // every window.  Two that fit: the user starts closer.  None: where the
    // list's lines all lie behind the stop the run refuses at once, naming
    // it and what takes rings beyond it; otherwise it goes on as without a
    // stop, and a failure says what was seen (stop_said) instead of
    // blaming the distance.
    // Without a stop, what the rings seen are where no order of the
    // standard fits them (seen_said): a failure says it in place of a
    // distance at a multiple or a fraction of the true one.
    std::vector<float> seen_list, seen_weights, hidden_lines, behind_stop;
    std::string stop_said, seen_said;
    bool stop_out_of_reach = false;
    if (facing) {
        const double width = settings_for(fit.distance).fwhm / fit.degrees_per_pixel();
        const std::vector<CalibrateLine> lines = calibrate_lines(fit.list, weights, other_lines);
        double hx = fit.cx, hy = fit.cy, dd = fit.d;
        CalibrateSight sight = calibrate_sight(frame, width, hx, hy);
        const bool hidden_at_start = calibrate_list_hidden(sight, lines, fit.d, width);
        // The rings about a centre a few pixels off show twice, on either
        // side of their radius: where lines are hidden, or no order fits
        // the rings, the sight is taken again about the centre the search
        // finds, where it finds one.
        if (hidden_at_start || calibrate_assign(sight, lines, fit.d, search_share(), width).empty()) {
            CalibrateSearchRange range;
            range.centre_range = std::clamp(kSearchPerDelta * delta_xy, kSearchCentre, kSearchCentreMax);
            range.distance_share = search_share();
            range.width = width;
            if (calibrate_search(frame, fit.list.first(static_cast<std::size_t>(fit.ellipse_rings)), range, hx, hy,
                                 dd)) {
                sight = calibrate_sight(frame, width, hx, hy);
            } else {
                hx = fit.cx;
                hy = fit.cy;
            }
        }
        // Rings that fit the standard's other lines but none of the list
        // are no foreign rings: the refusals say what takes those lines.
        if (!hidden_at_start) {
            CalibrateAssignMiss miss;
            if (calibrate_assign(sight, lines, fit.d, search_share(), width, &miss).empty() &&
                !miss.no_listed_ring && !calibrate_strong_rings(sight).empty())
                seen_said = fit.stop_seen(sight, lines, miss, width, search_share()).said;
        } else if (calibrate_list_hidden(sight, lines, fit.d, width)) {
            CalibrateAssignMiss miss;
            const std::vector<CalibrateAssignment> fits =
                calibrate_assign(sight, lines, fit.d, search_share(), width, &miss);
            // Starting closer picks one of two orders only where the deltas
            // widened the search beyond its least share, and the orders'
            // distances lie further apart than that share.
            if (fits.size() >= 2) {
                bool apart = true;
                for (std::size_t i = 0; i < fits.size(); ++i)
                    for (std::size_t j = i + 1; j < fits.size(); ++j)
                        apart = apart && std::fabs(fits[i].distance / fits[j].distance - 1.0) > kSearchShare;
                return fail(-1, std::string(kNotOnData) +
                                    calibrate_assign_choice(fits, search_share() > kSearchShare && apart));
            }
            if (fits.empty()) {
                const StopSeen seen = fit.stop_seen(sight, lines, miss, width, search_share());
                // A list whose rings beyond the stop would fix their orders:
                // one assignment of the rings seen to its lines fits.
                const std::vector<float> all = [&] {
                    std::vector<float> v(fit.list.begin(), fit.list.end());
                    v.insert(v.end(), other_lines.begin(), other_lines.end());
                    return v;
                }();
                const CalibrateOrderFixed fixes = [&](std::span<const float> list, std::span<const float> intensity) {
                    std::vector<float> rest;
                    for (const float t : all)
                        if (std::find(list.begin(), list.end(), t) == list.end()) rest.push_back(t);
                    const std::vector<CalibrateLine> taken =
                        calibrate_lines(list, weights.empty() ? std::span<const float>() : intensity, rest);
                    return calibrate_assign(sight, taken, fit.d, search_share(), width).size() == 1;
                };
                if (seen.all_hidden)
                    return fail(-1, fit.behind_stop_refusal(seen, more_rings, fixes));
                stop_said = seen.said;
                stop_out_of_reach = miss.order == 0;
            }
            if (fits.size() == 1) {
                dd = fits[0].distance;
                const double new_distance = FRA_PIXELS_TO_DIST(static_cast<float>(dd * 512.0 / fit.nrows));
                const double new_y = (fit.nrows - 1) - hy;
                if (fit.acceptable(new_distance, hx, new_y)) {
                    const double edge = fits[0].hidden_to;
                    std::int32_t closed = 0;
                    for (std::size_t i = 0; i < fit.list.size(); ++i) {
                        const float t = fit.list[i];
                        if (dd * MTH_TAND_DBL(t) <= edge) {
                            hidden_lines.push_back(t);
                            continue;
                        }
                        seen_list.push_back(t);
                        if (!weights.empty()) seen_weights.push_back(weights[i]);
                        if (static_cast<std::int32_t>(i) < fit.ellipse_rings) ++closed;
                    }
                    if (!seen_list.empty() && closed > 0) {
                        for (const CalibrateLine& l : lines)
                            for (const float t : fit.list)
                                if (l.listed && std::fabs(MTH_TAND_DBL(t) - l.tan_two_theta) < 1.0e-6 * l.tan_two_theta)
                                    g_orders.listed.emplace_back(t, l.order);
                        g_orders.hidden = fits[0].hidden;
                        g_orders.assigned = true;
                        g_orders.lines = lines;
                        behind_stop = hidden_lines;
                        hidden_lines.insert(hidden_lines.end(), other_lines.begin(), other_lines.end());
                        fit.list = seen_list;
                        fit.others = hidden_lines;
                        fit.ellipse_rings = closed;
                        weights = seen_weights;
                        fit.shadow_two_theta =
                            static_cast<float>(std::atan((sight.shadow + kShadowMargin) / dd) * 180.0 / std::numbers::pi);
                        fit.distance = static_cast<float>(new_distance);
                        fit.x = static_cast<float>(hx);
                        fit.y = static_cast<float>(new_y);
                        if ((status = fit.write_detpar()) != 0) return fail(status);
                        fit.geometry();
                    }
                }
            }
        }
    }
    // One refinement from the working geometry: the search where the start
    // does not already fit, the rounds, and the check of the refined rings
    // against the frame's.  A nonzero status has failed the run.
    auto refine = [&](CalibrateRingCheck& check) -> StatusCode {
        StatusCode st = 0;
        if (facing) {
            const double width = settings_for(fit.distance).fwhm / fit.degrees_per_pixel();
            CalibrateSearchRange range;
            range.centre_range = std::clamp(kSearchPerDelta * delta_xy, kSearchCentre, kSearchCentreMax);
            range.distance_share = search_share();
            range.width = width;
            double hx = fit.cx, hy = fit.cy, dd = fit.d;
            // The search only where the refinement would not find the rings
            // from the start.
            if (!calibrate_check_rings(frame, fit.list, weights, width, fit.cx, fit.cy, fit.d, {}, kStartFits)
                     .passed()) {
                if (calibrate_search(frame, fit.list.first(static_cast<std::size_t>(fit.ellipse_rings)), range,
                                     hx, hy, dd)) {
                    const double new_distance = FRA_PIXELS_TO_DIST(static_cast<float>(dd * 512.0 / fit.nrows));
                    const double new_y = (fit.nrows - 1) - hy;
                    if (fit.acceptable(new_distance, hx, new_y)) {
                        fit.distance = static_cast<float>(new_distance);
                        fit.x = static_cast<float>(hx);
                        fit.y = static_cast<float>(new_y);
                        st = fit.write_detpar();
                        if (st != 0) return fail(st);
                        fit.geometry();
                    }
                }
                // Not a ring anywhere about the centre the search went to:
                // where rings show about the centre given (of another
                // standard, or smeared there by a foreign ring) the search
                // is undone, and the run goes on from the start to say what
                // it saw; otherwise neither stage would find a point.
                if (!calibrate_shows_rings(frame, width, fit.cx, fit.cy)) {
                    const float went_x = fit.x, went_y = fit.y;
                    const bool moved = std::hypot(went_x - given_x, went_y - given_y) >= 0.05F;
                    if (moved) {
                        fit.distance = given_distance;
                        fit.x = given_x;
                        fit.y = given_y;
                        if ((st = fit.write_detpar()) != 0) return fail(st);
                        fit.geometry();
                    }
                    if (!moved || !calibrate_shows_rings(frame, width, fit.cx, fit.cy)) {
                        // The centre named is the one given; where the
                        // search took it elsewhere, that centre too.
                        char centre[64];
                        std::snprintf(centre, sizeof centre, "%.1f, %.1f", static_cast<double>(given_x),
                                      static_cast<double>(given_y));
                        std::string message = std::string(kNoRingFound) + centre;
                        if (moved) {
                            std::snprintf(centre, sizeof centre, "%.1f, %.1f", static_cast<double>(went_x),
                                          static_cast<double>(went_y));
                            message += std::string(", nor near ") + centre + " where the search went";
                        }
                        return fail(-1, message + std::string(kNoRingHelp));
                    }
                }
            }
        }

        fit.choose_windows();
        bool ellipse = fit.choose_rings();
        bool sliced = true;
        bool refined = false;  // a stage gave its result
        bool centred = false;  // the ring sectors gave it
        bool plotted = false;
        for (int round = 1; round <= kMaxRounds && (ellipse || (sliced && !centred)); ++round) {
            const float x0 = fit.x, y0 = fit.y, distance0 = fit.distance;
            Stage stage = Stage::kNoResult;
            if (ellipse) {
                st = fit.sectors(stage);
                if (st != 0) return fail(st);
                if (stage == Stage::kApplied) {
                    refined = centred = true;
                } else {
                    // Shown once, when the centre could not be refined at all.
                    if (stage == Stage::kFewPoints && !refined) (void)fit.press(kFewSectors);
                    ellipse = false;
                }
            }
            // The slice refines the distance when the ring sectors cannot: its
            // integer conics place the rings to about a tenth of a pixel, the
            // sectors integrate every pixel at its own 2-theta.
            if (!centred && sliced) {
                st = fit.slice(stage, !plotted);
                plotted = true;
                if (st != 0) return fail(st);
                if (stage == Stage::kApplied)
                    refined = true;
                else
                    sliced = false;
            }
            // A list of one ring cannot give the slice's three lines: the
            // refusal says why the ring gave nothing.
            if (!refined)
                return fail(-1, !seen_said.empty()     ? seen_said
                                : fit.list.size() == 1 ? fit.one_ring_refusal(more_rings ? more_rings(0.0F, {}) : "")
                                : !stop_said.empty()   ? stop_said
                                                       : std::string(kFewSlicePoints));
            const double moved = std::hypot(fit.x - x0, fit.y - y0);
            if (moved < kCentreSettled &&
                std::fabs(fit.distance - distance0) < kDistanceSettled * distance0)
                break;
        }
        const double width = settings_for(fit.distance).fwhm / fit.degrees_per_pixel();
        CalibrateRadius radius;
        if (std::fabs(angle) >= kFacing)
            radius = [&fit](double dx, double dy) {
                const double t = integrate_offset_two_theta(static_cast<float>(dx), static_cast<float>(dy),
                                                            fit.d, fit.working_angles, fit.lambda);
                return t < 89.0 ? fit.d * MTH_TAND_DBL(t) : std::numeric_limits<double>::infinity();
            };
        check = calibrate_check_rings(frame, fit.list, weights, width, fit.cx, fit.cy, fit.d, radius, 0.2,
                                      behind_stop);
        return 0;
    };
    CalibrateRingCheck check;
    if ((status = refine(check)) != 0) return status;
    // The refined rings on the frame's, but rings between them or strong
    // rings of the list missing: the distance is a multiple or a fraction of
    // the true one.  Once more
    // from half or twice it, about the refined centre.
    if (check.on_rings() && (check.between > 0 || check.missing > 0)) {
        const double new_distance =
            FRA_PIXELS_TO_DIST(static_cast<float>(fit.d * (check.between > 0 ? 0.5 : 2.0) * 512.0 / fit.nrows));
        if (fit.acceptable(new_distance, fit.x, fit.y)) {
            const RingFit first = fit;
            const std::vector<CalibrateRingReport> first_report = g_report;
            const CalibrateUncertainty first_uncertainty = g_uncertainty;
            fit.distance = static_cast<float>(new_distance);
            if ((status = fit.write_detpar()) != 0) return fail(status);
            fit.geometry();
            CalibrateRingCheck again;
            if ((status = refine(again)) != 0) return status;
            if (again.passed()) {
                check = again;
            } else {
                // What the first refinement saw is the report.
                fit = first;
                g_report = first_report;
                g_uncertainty = first_uncertainty;
            }
        }
    }
    // Whatever gave the result, the rings of the refined geometry lie on the
    // frame's rings, or the run fails with what it saw.
    if (!check.passed()) {
        std::int32_t sectors = 0;
        for (const CalibrateRingReport& r : g_report)
            if (!r.slice && !r.left_out) sectors += r.used;
        // Rings no order fits: what was seen, in place of a distance at a
        // multiple or a fraction, or of a start too far where no order lay
        // within reach, or of none of the list's rings seen (rings smeared
        // about a centre far off say little: there the refined rings off
        // the frame's say to start closer).
        if (!seen_said.empty() && (check.seen == 0 || check.on_rings())) return fail(-1, seen_said);
        if (!stop_said.empty() && (check.seen == 0 || check.on_rings() || stop_out_of_reach))
            return fail(-1, stop_said);
        if (check.seen == 0) return fail(-1, kNoRingOnData);
        if (check.on_rings() && check.between > 0) return fail(-1, kBetweenRings);
        if (check.on_rings()) return fail(-1, kRingsMissing);
        return fail(-1, std::string(kNotOnData) + std::to_string(check.on_peak) + " of " +
                            std::to_string(check.seen) + " rings on the data (" + std::to_string(sectors) +
                            " sectors" + std::string(kTryCloser));
    }
    status = fit.write_detpar();
    if (status != 0) return fail(status);
    for (std::size_t i = 0; i < fit.list.size() && i < fit.windows.size(); ++i)
        if (fit.windows[i] <= 0.0F) g_orders.no_window.push_back(fit.list[i]);
    distance = fit.distance;
    x = fit.x;
    y = fit.y;
    return CLEAR_SCREEN_DATA(0, "screen", 0, 1, 0);
}

}  // namespace drav
