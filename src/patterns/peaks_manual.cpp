// The forms, the peak drawing and the table rules of the manual editor.
#include "patterns/peaks_manual.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "patterns/curve_params.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr std::int32_t kFlags = kParamAsk | kParamRequired;

std::size_t uz(std::int32_t i) { return static_cast<std::size_t>(i); }

// Half away from zero, held to a range every later sum stays inside.
std::int32_t nint(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::round(v), -1.0e8, 1.0e8));
}

std::int32_t point_count(const RawTrace& t) {
    return std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
}

// The curve point (1..n) of a two-theta.
std::int32_t point_of(const RawTrace& t, float two_theta) {
    const std::int32_t n = std::max(1, point_count(t));
    if (t.x_step == 0.0F) return 1;
    return std::clamp(nint((static_cast<double>(two_theta) - t.x_start) / t.x_step) + 1, 1, n);
}

float value_at(const RawTrace& t, std::int32_t point) {
    return point_count(t) >= 1 ? t.intensities[uz(point - 1)] : 0.0F;
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The first character of a typed flag, upper-cased (blank for none).
char first_char(const FixedText<80>& v) {
    const std::string u = upper(v.view());
    return u.empty() ? ' ' : u.front();
}

void set_flag(FixedText<2>& flag, char c) { flag.set(std::string(1, c) + " "); }

bool peak_inside(const PeakTable& t, std::int32_t region, std::int32_t peak) {
    const float tt = t.two_theta[uz(peak - 1)];
    return tt > t.left_two_theta[uz(region - 1)] && tt < t.right_two_theta[uz(region - 1)];
}

template <std::size_t N>
void fill_row(ParamTable<N>& p, std::size_t i, std::string_view label, std::string_view prompt,
              std::int32_t type, float minimum, float maximum, const std::string& value) {
    p.names[i].set("$" + std::to_string(i + 1));
    p.labels[i].set(label);
    p.prompts[i].set(prompt);
    p.types[i] = type;
    p.flags[i] = kFlags;
    p.minima[i] = minimum;
    p.maxima[i] = maximum;
    p.values[i].set(value);
    p.numbers[i] = param_initial_number(p.values[i].view());
}

std::string trimmed_fixed(double v, int w, int d) {
    const std::string s = peak_fixed(v, w, d);
    return std::string(s.substr(std::min(s.size(), s.find_first_not_of(' '))));
}

template <std::size_t N>
StatusCode ask(std::int32_t command_mode, ParamTable<N>& p, TextIn title) {
    static constexpr std::array<std::int32_t, 14> kRows = {0, 1, 2, 3, 4, 5, 6, 7,
                                                          8, 9, 10, 11, 12, 13};
    static constexpr std::array<std::int32_t, 14> kStyles = {2, 2, 2, 2, 2, 2, 2,
                                                            2, 2, 2, 2, 2, 2, 2};
    static constexpr std::array<std::int32_t, 14> kWidths{};
    const ParamLayout layout{std::span(kRows).first(N), std::span(kStyles).first(N),
                             std::span(kWidths).first(N), {}};
    CMD_SET_DIALOG_TITLE(title);
    ParamBlock block = p.block();
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, layout, 60, CMD_NO_LIST, status);
    return status;
}

}  // namespace

void peaks_manual_offsets(float ka1, float ka2, float kbeta, std::int32_t components, float split,
                          PeakOffsetTable& table) {
    for (std::size_t r = 0; r < table.size(); ++r) {
        table[r] = {0.0F, 0.0F, 0.0F};
        if (components < 2) continue;
        const double middle = 10.0 * static_cast<double>(r + 1);
        const double two_d = ka1 / std::sin(middle / 2.0 * kDeg);
        const auto offset = [&](double lambda) {
            return 2.0 * std::asin(std::clamp(lambda / two_d, -1.0, 1.0)) / kDeg - middle;
        };
        table[r][1] = static_cast<float>(offset(ka2) - split);
        if (components >= 3) table[r][2] = static_cast<float>(offset(kbeta));
    }
}

std::int32_t peaks_manual_offset_row(float two_theta) {
    return std::clamp(nint(static_cast<double>(two_theta) / 10.0), 1, 17);
}

float peaks_manual_intensity(const PeakTable& t, std::int32_t region, float cursor, float counts,
                             float fwhm, float step, float profile_fwhm, float lineshape_max) {
    const auto r = uz(region - 1);
    const double left = t.left_two_theta[r], right = t.right_two_theta[r];
    const double width = right - left;
    const double w = width != 0.0 ? (right - cursor) / width : 1.0;
    const double b = w * t.left_background[r] + (1.0 - w) * t.right_background[r];
    const double denominator = static_cast<double>(profile_fwhm) * lineshape_max;
    if (denominator == 0.0) return 0.0F;
    const double v = (counts - b) * fwhm * step / denominator;
    return std::isfinite(v) ? static_cast<float>(v) : 0.0F;
}

std::int32_t peaks_manual_region_at(const PeakTable& t, float two_theta) {
    std::int32_t found = 0;
    for (std::int32_t r = 1; r <= t.region_count; ++r)
        if (t.left_two_theta[uz(r - 1)] <= two_theta && two_theta <= t.right_two_theta[uz(r - 1)])
            found = r;
    return found;
}

std::int32_t peaks_manual_peak_at(const PeakTable& t, std::int32_t region, float two_theta) {
    if (region < 1) return 0;
    std::int32_t found = 0;
    float best = 0.0F;
    for (std::int32_t p = 1; p <= t.peak_count; ++p) {
        if (!peak_inside(t, region, p)) continue;
        const float d = std::fabs(t.two_theta[uz(p - 1)] - two_theta);
        if (found == 0 || d < best) {
            found = p;
            best = d;
        }
    }
    return found;
}

void peaks_manual_tidy(PeakTable& t) {
    const auto move_down = [&](std::int32_t from) {
        for (std::int32_t r = from; r < t.region_count; ++r) {
            const auto a = uz(r - 1), b = uz(r);
            t.first_point[a] = t.first_point[b];
            t.last_point[a] = t.last_point[b];
            t.left_two_theta[a] = t.left_two_theta[b];
            t.right_two_theta[a] = t.right_two_theta[b];
            t.left_background[a] = t.left_background[b];
            t.right_background[a] = t.right_background[b];
            t.left_flag[a] = t.left_flag[b];
            t.right_flag[a] = t.right_flag[b];
        }
        --t.region_count;
    };
    for (std::int32_t r = t.region_count; r >= 1; --r) {
        bool holds = false;
        for (std::int32_t p = 1; p <= t.peak_count && !holds; ++p) holds = peak_inside(t, r, p);
        if (!holds) move_down(r);
    }
    std::int32_t r = 2;
    while (r <= t.region_count) {
        const auto a = uz(r - 2), b = uz(r - 1);
        if (t.first_point[b] < t.last_point[a]) {
            t.last_point[a] = t.last_point[b];
            t.right_two_theta[a] = t.right_two_theta[b];
            t.right_background[a] = t.right_background[b];
            t.right_flag[a] = t.right_flag[b];
            move_down(r);
        } else {
            ++r;
        }
    }
}

StatusCode PEAKS_REGION_FORM(std::int32_t command_mode, std::int32_t& region, float fwhm,
                             float two_theta) {
    PeakTable& t = peak_table();
    const RawTrace& c = raw_trace();
    if (region == 0) {
        if (t.region_count >= kRegionMax) return -1;
        std::int32_t at = t.region_count + 1;
        while (at > 1 && t.left_two_theta[uz(at - 2)] > two_theta) --at;
        ++t.region_count;
        for (std::int32_t r = t.region_count; r > at; --r) {
            const auto a = uz(r - 1), b = uz(r - 2);
            t.first_point[a] = t.first_point[b];
            t.last_point[a] = t.last_point[b];
            t.left_two_theta[a] = t.left_two_theta[b];
            t.right_two_theta[a] = t.right_two_theta[b];
            t.left_background[a] = t.left_background[b];
            t.right_background[a] = t.right_background[b];
            t.left_flag[a] = t.left_flag[b];
            t.right_flag[a] = t.right_flag[b];
        }
        const auto r = uz(at - 1);
        t.left_two_theta[r] = std::max(c.x_start, two_theta - 3.0F * fwhm);
        t.right_two_theta[r] = std::min(c.x_end, two_theta + 3.0F * fwhm);
        t.first_point[r] = static_cast<std::int16_t>(point_of(c, t.left_two_theta[r]));
        t.last_point[r] = static_cast<std::int16_t>(point_of(c, t.right_two_theta[r]));
        t.left_background[r] = value_at(c, t.first_point[r]);
        t.right_background[r] = value_at(c, t.last_point[r]);
        t.left_flag[r].set("V ");
        t.right_flag[r].set("V ");
        region = at;
    }
    if (region < 1 || region > t.region_count) return -1;
    const auto r = uz(region - 1);
    const float begin_min = region == 1 ? c.x_start : t.right_two_theta[r - 1];
    const float end_max = region == t.region_count ? c.x_end : t.left_two_theta[r + 1];
    float largest_begin = end_max - fwhm;
    float smallest_end = begin_min + fwhm;
    for (std::int32_t p = 1; p <= t.peak_count; ++p) {
        const float tt = t.two_theta[uz(p - 1)];
        if (tt > begin_min && tt <= end_max) largest_begin = std::min(largest_begin, tt - fwhm);
        if (tt >= begin_min && tt < end_max) smallest_end = std::max(smallest_end, tt + fwhm);
    }
    largest_begin = std::max(std::max(largest_begin, t.left_two_theta[r]), begin_min);
    smallest_end = std::min(std::min(smallest_end, t.right_two_theta[r]), end_max);

    ParamTable<6> p;
    fill_row(p, 0, "Region begin", "Enter two-theta start of region in degrees", kParamReal,
             begin_min, largest_begin, trimmed_fixed(t.left_two_theta[r], 14, 3));
    fill_row(p, 1, "Region end", "Enter two-theta end of region in degrees", kParamReal,
             smallest_end, end_max, trimmed_fixed(t.right_two_theta[r], 14, 3));
    fill_row(p, 2, "Lf background", "Enter left background in counts", kParamReal, 0.0F, 1.0e30F,
             trimmed_fixed(t.left_background[r], 14, 5));
    fill_row(p, 3, "Rt background", "Enter right background in counts", kParamReal, 0.0F,
             1.0e30F, trimmed_fixed(t.right_background[r], 14, 2));
    fill_row(p, 4, "Lf bkg flag", "Enter \"F\" for fixed, \"V\" for variable", kParamText, 0.0F,
             0.0F, std::string(t.left_flag[r].view()));
    fill_row(p, 5, "Rt bkg flag", "Enter \"F\" for fixed, \"V\" for variable", kParamText, 0.0F,
             0.0F, std::string(t.right_flag[r].view()));
    const StatusCode status = ask(command_mode, p, "PEAKS /MANUAL region options");
    if (status != 0) return status;
    t.left_two_theta[r] = p.numbers[0];
    t.right_two_theta[r] = p.numbers[1];
    t.left_background[r] = p.numbers[2];
    t.right_background[r] = p.numbers[3];
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string u = upper(curve::trimmed(p.values[4 + k].view()));
        FixedText<2>& flag = k == 0 ? t.left_flag[r] : t.right_flag[r];
        if (u == "F" || u == "V") set_flag(flag, u.front());
    }
    t.first_point[r] = static_cast<std::int16_t>(point_of(c, t.left_two_theta[r]));
    t.last_point[r] = static_cast<std::int16_t>(point_of(c, t.right_two_theta[r]));
    CMD_SHOW_MESSAGE(" ");
    return 0;
}

StatusCode PEAKS_PEAK_FORM(std::int32_t command_mode, float lowest, float highest,
                           std::int32_t peak, float wavelength) {
    PeakTable& t = peak_table();
    if (peak < 1 || peak > t.peak_count) return -1;
    const auto i = uz(peak - 1);
    const std::string_view fixed_variable = "Enter \"F\" for fixed, \"V\" for variable";
    ParamTable<14> p;
    fill_row(p, 0, "Two-theta", "Enter two-theta (or zero to calculate from d-space)", kParamReal,
             lowest, highest, trimmed_fixed(t.two_theta[i], 14, 3));
    fill_row(p, 1, "Corrected 2T", "Enter calibrated two-theta (or zero if uncalibrated)",
             kParamReal, -360.0F, 360.0F, trimmed_fixed(t.two_theta_corr[i], 14, 3));
    fill_row(p, 2, "D-spacing", "Enter d-spacing (or zero to calculate from two-theta)",
             kParamReal, 0.0F, 999.9F, trimmed_fixed(t.d_spacing[i], 14, 5));
    fill_row(p, 3, "Peak height", "Enter peak height", kParamReal, 0.0F, 1.0e30F,
             trimmed_fixed(t.rel_intensity[i], 14, 2));
    fill_row(p, 4, "Integated area", "Enter integrated intensity", kParamReal, 0.1F, 1.0e30F,
             trimmed_fixed(t.intensity[i], 14, 2));
    fill_row(p, 5, "FWHM", "Enter FWHM", kParamReal, 0.05F, 15.0F, trimmed_fixed(t.fwhm[i], 14, 4));
    fill_row(p, 6, "h", "Enter h indices", kParamReal, -99.0F, 99.0F, trimmed_fixed(t.h[i], 14, 0));
    fill_row(p, 7, "k", "Enter k indices", kParamReal, -99.0F, 99.0F, trimmed_fixed(t.k[i], 14, 0));
    fill_row(p, 8, "l", "Enter l indices", kParamReal, -99.0F, 99.0F, trimmed_fixed(t.l[i], 14, 0));
    fill_row(p, 9, "Two-theta flag", fixed_variable, kParamText, 0.0F, 0.0F,
             std::string(t.two_theta_flag[i].view()));
    fill_row(p, 10, "Intensity flag", fixed_variable, kParamText, 0.0F, 0.0F,
             std::string(t.intensity_flag[i].view()));
    fill_row(p, 11, "FWHM flag", "Enter \"F\" for fixed, \"V\" for variable, \"G\" for grouped",
             kParamText, 0.0F, 0.0F, std::string(t.fwhm_flag[i].view()));
    fill_row(p, 12, "hkl flag", "Currently unused", kParamText, 0.0F, 0.0F,
             std::string(t.hkl_flag[i].view()));
    fill_row(p, 13, "d-space flag",
             "Enter \"A\" for Kavg, \"1\" for Ka1, \"2\" for Ka2, \"B\" for beta, \" \" for unknown",
             kParamText, 0.0F, 0.0F, std::string(t.d_flag[i].view()));
    for (std::size_t k = 9; k < 14; ++k) p.flags[k] = kParamAsk;
    const StatusCode status = ask(command_mode, p, "PEAKS /MANUAL peak options");
    if (status != 0) return status;
    t.two_theta[i] = p.numbers[0];
    t.two_theta_corr[i] = p.numbers[1];
    t.d_spacing[i] = p.numbers[2];
    t.rel_intensity[i] = p.numbers[3];
    t.intensity[i] = p.numbers[4];
    t.fwhm[i] = p.numbers[5];
    t.h[i] = static_cast<std::int16_t>(std::trunc(p.numbers[6]));
    t.k[i] = static_cast<std::int16_t>(std::trunc(p.numbers[7]));
    t.l[i] = static_cast<std::int16_t>(std::trunc(p.numbers[8]));
    const char tt_flag = first_char(p.values[9]);
    if (tt_flag == 'F' || tt_flag == 'V') set_flag(t.two_theta_flag[i], tt_flag);
    const char int_flag = first_char(p.values[10]);
    if (int_flag == 'F' || int_flag == 'V') set_flag(t.intensity_flag[i], int_flag);
    const char fwhm_flag = first_char(p.values[11]);
    if (fwhm_flag == 'F' || fwhm_flag == 'V' || fwhm_flag == 'G') set_flag(t.fwhm_flag[i], fwhm_flag);
    t.hkl_flag[i].set(std::string(1, first_char(p.values[12])));
    const char d_flag = first_char(p.values[13]);
    if (d_flag == 'A' || d_flag == '1' || d_flag == '2' || d_flag == 'B' || d_flag == ' ')
        set_flag(t.d_flag[i], d_flag);
    // d from two-theta, or two-theta from d, only where the result is finite.
    if (t.d_spacing[i] == 0.0F) {
        const double s = std::sin(t.two_theta[i] / 2.0 * kDeg);
        if (s != 0.0) t.d_spacing[i] = static_cast<float>(wavelength / (2.0 * s));
    }
    if (t.two_theta[i] == 0.0F && t.d_spacing[i] != 0.0F) {
        const double q = wavelength / (2.0 * t.d_spacing[i]);
        if (q > 0.0 && q <= 1.0) t.two_theta[i] = static_cast<float>(2.0 * std::asin(q) / kDeg);
    }
    CMD_SHOW_MESSAGE(" ");
    return 0;
}

StatusCode PEAKS_DRAW_PEAKS(std::int32_t draw, std::int32_t region, std::int32_t peak,
                            std::int32_t components, std::span<const float, 3> offsets,
                            std::span<const float, 3> weights, std::span<const float> lineshape,
                            std::int32_t first, std::int32_t last, float profile_step,
                            float profile_fwhm) {
    const PeakTable& t = peak_table();
    const RawTrace& c = raw_trace();
    if (region < 1 || region > t.region_count || peak < 1 || peak > t.peak_count) return 0;
    StatusCode status = 0;
    WIN_SELECT(c.plot_window, status);
    if (status != 0) return status;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    PLT_GET_AREA(x, y, w, h);
    PLT_SET_AREA(x, y, w, h);
    V_SET_DRAW_MODE(0);
    V_SET_COLOR(draw != 0 ? V_GRAPH_COLOR_2() : 0);
    V_SET_WMASK(V_GRAPH_MASK_2());
    const auto r = uz(region - 1), i = uz(peak - 1);
    const double left = t.left_two_theta[r], right = t.right_two_theta[r];
    const double yl = t.left_background[r], yr = t.right_background[r];
    const double step = c.x_step;
    if (right - left == 0.0 || step == 0.0) return 0;
    const double q = (right - left) / step;
    if (!std::isfinite(q) || q < 0.0) return 0;
    const auto n = static_cast<std::int32_t>(std::min(q, static_cast<double>(kRawMaxPoints))) + 1;
    const double s = profile_fwhm != 0.0F ? static_cast<double>(t.fwhm[i]) / profile_fwhm : 0.0;
    const bool with_peak = s * step != 0.0 && profile_step != 0.0F && std::isfinite(s);
    first = std::max(first, 1);
    last = std::min(last, static_cast<std::int32_t>(lineshape.size()) - 1);
    components = std::clamp(components, 1, 3);
    for (std::int32_t k = 0; k < n; ++k) {
        const double xv = left + k * step;
        double v = (yl * (right - xv) + yr * (xv - left)) / (right - left);
        if (with_peak) {
            for (std::int32_t cpt = 0; cpt < components; ++cpt) {
                const double tv =
                    (xv - offsets[uz(cpt)] - t.two_theta[i]) / s / profile_step + 128.0;
                if (!(tv >= first && tv <= last)) continue;
                const auto kk = static_cast<std::int32_t>(tv);
                const double f = tv - kk;
                const double lk = lineshape[uz(kk - 1)];
                const double lk1 = kk + 1 <= static_cast<std::int32_t>(lineshape.size())
                                       ? lineshape[uz(kk)]
                                       : 0.0;
                v += t.intensity[i] * weights[uz(cpt)] * ((1.0 - f) * lk + f * lk1) / (s * step);
            }
        }
        const auto fx = static_cast<float>(xv), fy = static_cast<float>(v);
        if (k == 0) PLT_MOVE(fx, fy);
        else PLT_DRAW(fx, fy);
    }
    return 0;
}

}  // namespace drav
