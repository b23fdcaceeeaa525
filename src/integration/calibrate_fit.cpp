#include "integration/calibrate_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "config/system_config.h"
#include "display/conic_geometry.h"
#include "display/display_services.h"
#include "frames/fra_layout.h"
#include "frames/fra_scale.h"
#include "frames/geo.h"
#include "frames/hdr_catalogue.h"
#include "integration/integrate_conic.h"
#include "integration/integrate_geometry.h"
#include "integration/integrate_slice.h"
#include "integration/integrate_sum.h"
#include "patterns/peak_fit.h"
#include "patterns/peak_output.h"
#include "patterns/peak_table.h"
#include "patterns/raw_trace.h"
#include "shell/app.h"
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

// Half window, integration step and starting FWHM by distance (cm).
struct Settings {
    float window, step, fwhm;
};
Settings settings_for(float distance) {
    if (distance <= 30.0F) return {2.0F, 0.1F, 0.3F};
    if (distance <= 60.0F) return {1.0F, 0.05F, 0.2F};
    if (distance <= 90.0F) return {0.5F, 0.02F, 0.1F};
    return {0.2F, 0.01F, 0.05F};
}

CalibrateFitServices own_services() {
    return {[](TextIn message, StatusCode& status) { MSG_PRESS_ENTER(message, status); },
            [](float y_min, float y_max) {
                const RawTrace& t = raw_trace();
                const std::int32_t n =
                    std::clamp(integrate_nint((t.x_end - t.x_start) / t.x_step) + 1, 1, kRawMaxPoints);
                integrate_plot_curve(n, t.x_start, t.x_end, t.x_step, y_min, y_max, "2-theta in degrees");
            }};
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
    const StatusCode status = PEAKS_FIT_REGIONS(profile, fwhm, kSignificance, 0, 0, peaks_output(), 0.0F,
                                                1, kAlpha2Ratio, 1);
    V_POP();
    return status;
}

// One run's working state.
class RingFit {
public:
    std::span<const float> list;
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
    Settings set{};
    std::string profile;
    float cx = 0.0F, cy = 0.0F, d = 0.0F;
    std::int32_t xg = 0;
    bool header_failed = false;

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

    // The working geometry from distance, x and y.
    void setup() {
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
        set = settings_for(distance);
        ConicGeometry& g = conic_geometry();
        g.swing = a;
        g.distance = d;
        g.centre_x = cx;
        g.centre_y = cy;
        g.angles = {angle, frame_angles[1], frame_angles[2], frame_angles[3]};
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

    // The ring-sector stage.  ended: the run ends (a failed integration or
    // ESC), with status.
    StatusCode sectors(bool& ended);
    // The slice stage.
    StatusCode slice();
};

StatusCode RingFit::sectors(bool& ended) {
    ended = false;
    if (ellipse_rings <= 0) {
        (void)press("Not an ellipse. Skipping to slice fit.");
        return 0;
    }
    std::int32_t first = 1, last = 32, n = 32;
    if (xg <= 0) {
        n = 64;
    } else if (xg >= nrows - 1) {
        first = 33;
        last = 64;
        n = 64;
    }
    const std::size_t closed = std::min(static_cast<std::size_t>(ellipse_rings), list.size());
    const float r = *std::min_element(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(closed));
    const float w = set.window;
    std::int32_t kind = 0, h = 0, k = 0, a = 0, b = 0;
    CONIC_FROM_TWO_THETA(r + w, kind, h, k, a, b);
    if (kind != kConicCircle && kind != kConicEllipse) {
        (void)press("Not an ellipse. Skipping to slice fit.");
        return 0;
    }
    CONIC_FROM_TWO_THETA(r, kind, h, k, a, b);
    const std::int32_t region_last = integrate_nint(2.0 * w / set.step) + 1;
    std::vector<float> px, py;
    for (std::int32_t j = first; j <= last && static_cast<std::int32_t>(px.size()) < kMaxPoints; ++j) {
        const float azimuth = (static_cast<float>(j) - 0.5F) * 360.0F / static_cast<float>(n);
        float x0 = 0.0F, y0 = 0.0F;
        if (!ring_point(r, azimuth, x0, y0) || !inside(x0, y0)) continue;
        float t1 = r - w, t2 = r + w, c1 = azimuth - kSectorHalfWidth, c2 = azimuth + kSectorHalfWidth;
        std::int64_t norm = kSectorNormalisation;
        const StatusCode status = INTEGRATE_CONIC_SELECT(2, "Chi ", t1, t2, c1, c2, norm, set.step, image,
                                                         header, false);
        // The selection put its own geometry into ConicGeometry.
        setup();
        if (status != 0) {
            ended = true;
            return status;
        }
        const RawTrace& t = raw_trace();
        const float q = (t.x_end - t.x_start) / 4.0F;
        if (t.y_min == -1.0F || t.y_max - t.y_min <= 1.0F || t.x_of_max < t.x_start + q ||
            t.x_of_max > t.x_end - q)
            continue;
        prepare_table(t.x_of_max, set.fwhm, set.fwhm * t.y_max, 1, region_last, r - w, r + w, t.y_min,
                      t.y_min);
        if (fit_table(profile, set.fwhm) != 0) {
            if (press("CALIBRATION ERROR - profile fitting error") != 0) {
                ended = true;
                return kInterruptedByUser;
            }
            continue;
        }
        float mx = 0.0F, my = 0.0F;
        if (!ring_point(peak_table().two_theta[0], azimuth, mx, my)) continue;
        px.push_back(mx);
        py.push_back(my);
    }
    (void)CLEAR_SCREEN_DATA(0, "screen", 0, 1, 0);
    const int m = static_cast<int>(px.size());
    if (m < 4) {
        (void)press("CALIBRATION ERROR - Insufficent data points for ellipse. Need 4");
        return 0;
    }
    const double ha = h, ka = k, aa = a, ba = b;
    std::vector<double> design(static_cast<std::size_t>(4 * m)), rhs(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const double u = px[static_cast<std::size_t>(i)] - ha, v = py[static_cast<std::size_t>(i)] - ka;
        const double a2 = aa * aa, b2 = ba * ba;
        design[static_cast<std::size_t>(i)] = ha * 2.0 * u / a2;
        design[static_cast<std::size_t>(m + i)] = ka * 2.0 * v / b2;
        design[static_cast<std::size_t>(2 * m + i)] = 2.0 - 2.0 * v * v / b2;
        design[static_cast<std::size_t>(3 * m + i)] = 2.0 - 2.0 * u * u / a2;
        rhs[static_cast<std::size_t>(i)] = 1.0 - u * u / a2 - v * v / b2;
    }
    std::array<double, 4> c{};
    if (!least_squares(design, rhs, m, 4, c)) return 0;
    const double h1 = std::clamp(ha * (1.0 - c[0] / 2.0), ha - 4.0, ha + 4.0);
    const double k1 = std::clamp(ka * (1.0 - c[1] / 2.0), ka - 4.0, ka + 4.0);
    double a1 = std::clamp(aa * (1.0 - c[2] / 2.0), aa - 2.0, aa + 2.0);
    const double b1 = std::clamp(ba * (1.0 - c[3] / 2.0), ba - 2.0, ba + 2.0);
    if (b1 > a1) a1 = (a1 + b1) / 2.0;
    const double new_d = 2.0 * a1 / (MTH_TAND_DBL(r + angle) + MTH_TAND_DBL(r - angle));
    const double new_distance = FRA_PIXELS_TO_DIST(static_cast<float>(new_d * 512.0 / nrows));
    const double new_x = angle > 0.0F ? h1 - a1 - new_d * MTH_TAND_DBL(std::fabs(angle) - r)
                                      : h1 + a1 - new_d * MTH_TAND_DBL(r - std::fabs(angle));
    const double new_y = (nrows - 1) - k1;
    if (!acceptable(new_distance, new_x, new_y)) return 0;
    distance = static_cast<float>(new_distance);
    x = static_cast<float>(new_x);
    y = static_cast<float>(new_y);
    const StatusCode status = write_detpar();
    setup();
    if (status != 0) header_failed = true;
    return status;
}

StatusCode RingFit::slice() {
    const float w = set.window;
    const float step = set.step;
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
    setup();
    if (status != 0) return status;
    const RawTrace& t = raw_trace();
    const std::int32_t points =
        std::clamp(integrate_nint((t.x_end - t.x_start) / t.x_step) + 1, 1, kRawMaxPoints);
    auto y_at = [&](std::int32_t q) { return t.intensities[static_cast<std::size_t>(q - 1)]; };
    const std::int32_t rings = static_cast<std::int32_t>(list.size());
    if (distance >= 25.0F && t1 < 0.0F && t2 > 0.0F) {
        // The top: the largest intensity at or beyond the first ring's inner
        // window edge on either side.
        const float edge = list[0] - w;
        float top = 0.0F, bottom = 1.0e38F;
        for (std::int32_t q = 1; q <= points; ++q) {
            const float v = y_at(q);
            bottom = std::min(bottom, v);
            const float xq = static_cast<float>(t.x_start + (q - 1) * static_cast<double>(t.x_step));
            if (xq <= -edge || xq >= edge) top = std::max(top, v);
        }
        g_services.plot(bottom, std::max(bottom + 1.0F, top));
    }
    std::vector<double> ts, xs;
    for (std::int32_t i = -rings; i <= rings && static_cast<std::int32_t>(ts.size()) < kMaxPoints; ++i) {
        if (i == 0) continue;
        float ref = list[static_cast<std::size_t>(std::abs(i) - 1)];
        if (i < 0) ref = -ref;
        const std::int32_t q1 = integrate_nint(((ref - w) - t.x_start) / step + 1.0);
        const std::int32_t q2 = integrate_nint(((ref + w) - t.x_start) / step + 1.0);
        if (q1 < 1 || q2 > points) continue;
        bool gap = false;
        for (std::int32_t q = q1; q <= q2; ++q) gap = gap || y_at(q) == -1.0F;
        if (gap) continue;
        prepare_table(ref, set.fwhm, 100.0F, q1, q2, ref - w, ref + w, y_at(q1), y_at(q2));
        if (fit_table(profile, set.fwhm) != 0) continue;
        float p = peak_table().two_theta[0];
        if (xg >= nrows - 1) {
            p = -p;
            ref = -ref;
        }
        ts.push_back(ref);
        xs.push_back(x + d * MTH_TAND_DBL(p + angle));
    }
    const int m = static_cast<int>(ts.size());
    if (m < 3) {
        (void)press("CALIBRATION ERROR - Insufficent data points for slice. Need 3");
        return 0;
    }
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
    if (!least_squares(design, rhs, m, 3, c)) return 0;
    const double new_distance = FRA_PIXELS_TO_DIST(static_cast<float>((d + c[0]) * 512.0 / nrows));
    if (acceptable(new_distance, x, y)) distance = static_cast<float>(new_distance);
    return 0;
}

}  // namespace

CalibrateFitServices& calibrate_fit_services() { return g_services; }
void calibrate_fit_services_reset() { g_services = own_services(); }

StatusCode CALIBRATE_FIT(std::span<const float> two_theta, std::int32_t ellipse_rings,
                         std::int32_t ring_count, float& distance, float angle, float& x, float& y,
                         std::span<const std::int32_t> image, HeaderOut header, float /*delta_angle*/) {
    const std::size_t rings = static_cast<std::size_t>(std::clamp<std::int64_t>(
        ring_count, 0, static_cast<std::int64_t>(two_theta.size())));
    RingFit fit(header);
    if (rings == 0) {
        (void)fit.press("No standard lines to fit.");
        return 0;
    }
    StatusCode status = fit.read();
    if (status != 0) return status;
    fit.list = two_theta.first(rings);
    fit.ellipse_rings = std::clamp<std::int32_t>(ellipse_rings, 0, static_cast<std::int32_t>(rings));
    fit.distance = distance;
    fit.angle = angle;
    fit.x = x;
    fit.y = y;
    fit.image = image;
    status = fit.write_detpar();
    if (status != 0) return status;
    fit.setup();
    FixedText<80> system;
    StatusCode ignored = 0;
    APP_LOGICAL_NAME("SYSTEM:", system.span(), ignored);
    fit.profile = std::string(text_trim(system.view())) + "profile.pro";

    bool ended = false;
    status = fit.sectors(ended);
    distance = fit.distance;
    x = fit.x;
    y = fit.y;
    if (fit.header_failed) return status;
    if (!ended) {
        status = fit.slice();
        distance = fit.distance;
    }
    const StatusCode cleared = CLEAR_SCREEN_DATA(0, "screen", 0, 1, 0);
    return status != 0 ? status : cleared;
}

}  // namespace drav
