// The manual editor: the cursor loop, the forms, the peak drawing and the
// table rules.
#include "patterns/peaks_manual.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "display/cursors_cmd.h"
#include "frames/integrate_geometry.h"
#include "patterns/curve_params.h"
#include "patterns/peak_lineshape.h"
#include "patterns/peak_model.h"
#include "patterns/peak_output.h"
#include "patterns/peaks_cmd.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "support/rounding.h"
#include "support/timeutil.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// fill_row gives these flags to each row it fills; PEAKS_PEAK_FORM afterwards lowers its five flag
// rows to kParamAsk alone.
constexpr std::int32_t kFlags = kParamAsk | kParamRequired;

std::size_t uz(std::int32_t i) { return static_cast<std::size_t>(i); }

std::int32_t point_count(const RawTrace& t) {
    // The stored count is held to 0..kRawMaxPoints, so a bad header value cannot lead the callers
    // outside the intensity array.
    return std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
}

// The curve point (1..n) of a two-theta.
std::int32_t point_of(const RawTrace& t, float two_theta) {
    // At least 1, so that the clamp below keeps a valid range on an empty curve; value_at makes
    // its own test for that case.
    const std::int32_t n = std::max(1, point_count(t));
    if (t.x_step == 0.0F) return 1;
    // With a start of 10, a step of 0.25 and a two-theta of 11, the quotient is 4 and the point is
    // 5. The bounds given to round_int keep a far-off angle within integer range before the clamp
    // to 1..n.
    return std::clamp(round_int((static_cast<double>(two_theta) - t.x_start) / t.x_step, -1.0e8, 1.0e8) + 1, 1, n);
}

// The point counts from 1 and must be one that point_of gave for this curve: here it is tested for
// an empty curve but not against the upper end.
float value_at(const RawTrace& t, std::int32_t point) {
    return point_count(t) >= 1 ? t.intensities[uz(point - 1)] : 0.0F;
}

std::string upper(std::string_view s) {
    std::string u(s);
    // std::toupper is undefined for negative values other than EOF, so a plain char goes through
    // unsigned char first.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The first character of a typed flag, upper-cased (blank for none).
char first_char(const FixedText<80>& v) {
    const std::string u = upper(v.view());
    return u.empty() ? ' ' : u.front();
}

// Flags are stored as a letter and a blank, the same form as the "V " that new regions and peaks
// start with.
void set_flag(FixedText<2>& flag, char c) { flag.set(std::string(1, c) + " "); }

// Region (peak) b of the table into slot a.
void copy_region(PeakTable& t, std::size_t a, std::size_t b) {
    // Inserting, deleting and merging regions move table rows through this one routine, so a
    // per-region field added to PeakTable must be copied here too, or it would stay behind with
    // the old slot.
    t.first_point[a] = t.first_point[b];
    t.last_point[a] = t.last_point[b];
    t.left_two_theta[a] = t.left_two_theta[b];
    t.right_two_theta[a] = t.right_two_theta[b];
    t.left_background[a] = t.left_background[b];
    t.right_background[a] = t.right_background[b];
    t.left_flag[a] = t.left_flag[b];
    t.right_flag[a] = t.right_flag[b];
}

// Used to close the gap after a deletion. As with copy_region, a per-peak field missing here would
// end up beside the wrong peak.
void copy_peak(PeakTable& t, std::size_t a, std::size_t b) {
    t.two_theta[a] = t.two_theta[b];
    t.two_theta_corr[a] = t.two_theta_corr[b];
    t.d_spacing[a] = t.d_spacing[b];
    t.rel_intensity[a] = t.rel_intensity[b];
    t.intensity[a] = t.intensity[b];
    t.fwhm[a] = t.fwhm[b];
    t.h[a] = t.h[b];
    t.k[a] = t.k[b];
    t.l[a] = t.l[b];
    t.two_theta_flag[a] = t.two_theta_flag[b];
    t.intensity_flag[a] = t.intensity_flag[b];
    t.fwhm_flag[a] = t.fwhm_flag[b];
    t.hkl_flag[a] = t.hkl_flag[b];
    t.d_flag[a] = t.d_flag[b];
}

// Both limits are excluded, so a peak lying exactly on the edge between two regions belongs to
// neither. peaks_manual_region_at, which places the cursor, includes the limits instead.
bool peak_inside(const PeakTable& t, std::int32_t region, std::int32_t peak) {
    const float tt = t.two_theta[uz(peak - 1)];
    return tt > t.left_two_theta[uz(region - 1)] && tt < t.right_two_theta[uz(region - 1)];
}

template <std::size_t N>
void fill_row(ParamTable<N>& p, std::size_t i, std::string_view label, std::string_view prompt,
              std::int32_t type, float minimum, float maximum, const std::string& value) {
    // Parameter names count from 1 while the index counts from 0: row 0 is "$1".
    p.names[i].set("$" + std::to_string(i + 1));
    p.labels[i].set(label);
    p.prompts[i].set(prompt);
    p.types[i] = type;
    p.flags[i] = kFlags;
    p.minima[i] = minimum;
    p.maxima[i] = maximum;
    p.values[i].set(value);
    // The number is taken from the text just set, so at opening it is the rounded value shown.
    // PEAKS_PEAK_FORM therefore keeps the unrounded values separately.
    p.numbers[i] = param_initial_number(p.values[i].view());
}

std::string trimmed_fixed(double v, int w, int d) {
    const std::string s = peak_fixed(v, w, d);
    // For a string of blanks find_first_not_of gives npos; the minimum with the size turns that
    // into an empty result instead of an out_of_range exception.
    return std::string(s.substr(std::min(s.size(), s.find_first_not_of(' '))));
}

template <std::size_t N>
StatusCode ask(std::int32_t command_mode, ParamTable<N>& p, TextIn title) {
    // The three layout tables hold 14 entries, the size of the peak form, and the first N are
    // used. A form with more than 14 rows would need them longer.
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
    // Row r holds the offsets worked out at 10 * (r + 1) degrees: 10 for the first, 20 for the
    // second and so on. peaks_manual_offset_row must use the same spacing.
    for (std::size_t r = 0; r < table.size(); ++r) {
        table[r] = peak_component_offsets(10.0 * static_cast<double>(r + 1), ka1, ka2, kbeta,
                                          components, split);
    }
}

std::int32_t peaks_manual_offset_row(float two_theta) {
    // Gives the row, counted from 1, of the nearest tabulated angle: 44 degrees gives 4.4 and so
    // row 4, the one for 40. Angles near zero fall to row 1 and large ones to row 17. Callers
    // subtract 1 to index the table.
    return std::clamp(round_int(static_cast<double>(two_theta) / 10.0, -1.0e8, 1.0e8), 1, 17);
}

float peaks_manual_height_scale(float step, float profile_fwhm, float lineshape_max) {
    // The factor between area and height: height = area * scale / FWHM. With a profile FWHM of
    // 0.1, a lineshape maximum of 0.1 and a step of 0.02 it is 0.5, so an area of 40 at FWHM 0.2
    // stands 100 counts high.
    const double v = static_cast<double>(profile_fwhm) * lineshape_max / step;
    // A zero step gives an infinity or NaN, returned as 0. Callers read 0 as "no usable lineshape"
    // and must test for it before dividing.
    return std::isfinite(v) ? static_cast<float>(v) : 0.0F;
}

float peaks_manual_intensity(const PeakTable& t, std::int32_t region, float cursor, float counts,
                             float fwhm, float step, float profile_fwhm, float lineshape_max) {
    const auto r = uz(region - 1);
    const double left = t.left_two_theta[r], right = t.right_two_theta[r];
    // The background is a straight line between the region's ends. For a region from 20 to 22 with
    // backgrounds 100 and 60 and the cursor at 20.5, the left weight is 0.75 and the background
    // 90. A region without width uses the left background alone.
    const double width = right - left;
    const double w = width != 0.0 ? (right - cursor) / width : 1.0;
    const double b = w * t.left_background[r] + (1.0 - w) * t.right_background[r];
    const double scale = peaks_manual_height_scale(step, profile_fwhm, lineshape_max);
    // Without a scale no area can be derived from a height, so the estimate is 0.
    if (scale == 0.0) return 0.0F;
    // The height of the curve above its background at the cursor; a curve
    // below its background there has none.
    const double v = std::max(0.0, counts - b) * fwhm / scale;
    return std::isfinite(v) ? static_cast<float>(v) : 0.0F;
}

PeakPosition peaks_manual_position(float two_theta, bool two_theta_given, float d, bool d_given,
                                   float wavelength, float lowest, float highest) {
    // Starts as the values passed in with an empty refusal. The branches below change only what
    // they derive, so an angle or d that cannot be worked out leaves the input standing.
    PeakPosition pos{two_theta, d, {}};
    const auto d_of = [wavelength](double tt) -> std::optional<double> {
        // Bragg's law, wavelength = 2 d sin(theta), with theta half of two-theta. A wavelength of
        // 1.5 at 60 degrees gives 1.5 / (2 * 0.5) = 1.5.
        const double s = std::sin(tt / 2.0 * kDeg);
        const double v = wavelength / (2.0 * s);
        if (s == 0.0 || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    const auto two_theta_of = [wavelength](double dd) -> std::optional<double> {
        const double q = wavelength / (2.0 * dd);
        // The inverse has an answer only while the sine lies above 0 and at most 1: at a
        // wavelength of 1.5 a d below 0.75 has no angle. Written as a negated test, it turns away
        // NaN as well.
        if (!(q > 0.0 && q <= 1.0)) return std::nullopt;
        return 2.0 * std::asin(q) / kDeg;
    };
    // The form's decimals: two-theta F14.3, d F14.5.
    const auto shown = [](double v, int decimals) { return trimmed_fixed(v, 14, decimals); };
    const auto d_from_two_theta = [&] {
        if (const auto v = d_of(two_theta)) pos.d = static_cast<float>(*v);
    };
    // The order of the cases matters. A zero is a request to calculate that value, so zeros are
    // handled before asking which field was typed. If neither field was typed and neither is zero,
    // no case applies and both values stay.
    if (d == 0.0F) {
        d_from_two_theta();
    } else if (two_theta == 0.0F) {
        // No angle for such a d: the values stay as typed.
        if (const auto v = two_theta_of(d)) pos.two_theta = static_cast<float>(*v);
        else return pos;
    } else if (two_theta_given && !d_given) {
        // Just the angle was changed, so the old d would describe the former position and is
        // worked out again.
        d_from_two_theta();
    } else if (d_given) {
        // Reached with a typed d and a non-zero angle. An angle that was not typed follows d; one
        // that was typed has to agree with it.
        const std::optional<double> tt = two_theta_of(d);
        if (!tt) {
            pos.refusal = "No two-theta gives d " + shown(d, 5) + " at the wavelength " + shown(wavelength, 5) +
                          ": the peak is left as it was";
        } else if (!two_theta_given) {
            pos.two_theta = static_cast<float>(*tt);
        } else if (shown(*tt, 3) != shown(two_theta, 3)) {
            // Both typed: they must be one position as the form shows them.
            const auto dd = d_of(two_theta);
            // Agreement in one direction is enough: the angle from d to three decimals, tested
            // above, or d from the angle to five. Rounding of the typed values can spoil one
            // comparison while the other still holds.
            if (!dd || shown(*dd, 5) != shown(d, 5))
                pos.refusal = "Two-theta " + shown(two_theta, 3) + " and d " + shown(d, 5) +
                              " are not one position (" + shown(two_theta, 3) + " gives d " +
                              (dd ? shown(*dd, 5) : std::string("none")) +
                              "): give one, 0 for the other";
        }
    }
    // A two-theta worked out from d lies where a typed one may.
    if (pos.refusal.empty() && pos.two_theta != two_theta && !(lowest <= pos.two_theta && pos.two_theta <= highest))
        pos.refusal = "d " + shown(d, 5) + " gives two-theta " + shown(pos.two_theta, 3) + ", outside " +
                      shown(lowest, 3) + " to " + shown(highest, 3) + ": the peak is left as it was";
    return pos;
}

std::int32_t peaks_manual_region_at(const PeakTable& t, float two_theta) {
    std::int32_t found = 0;
    // The limits are included and the search runs on to the end, so the last match wins: where
    // region 1 ends and region 2 begins at the same 22.0, a cursor at 22.0 is in region 2.
    for (std::int32_t r = 1; r <= t.region_count; ++r)
        if (t.left_two_theta[uz(r - 1)] <= two_theta && two_theta <= t.right_two_theta[uz(r - 1)])
            found = r;
    return found;
}

std::int32_t peaks_manual_peak_at(const PeakTable& t, std::int32_t region, float two_theta) {
    // Region 0 stands for no region, and then there is no peak either; peak_inside would otherwise
    // index slot -1.
    if (region < 1) return 0;
    std::int32_t found = 0;
    float best = 0.0F;
    for (std::int32_t p = 1; p <= t.peak_count; ++p) {
        if (!peak_inside(t, region, p)) continue;
        const float d = std::fabs(t.two_theta[uz(p - 1)] - two_theta);
        // The nearest peak strictly inside the region is taken. The strict comparison lets the
        // lower-numbered peak keep a tie.
        if (found == 0 || d < best) {
            found = p;
            best = d;
        }
    }
    return found;
}

void peaks_manual_tidy(PeakTable& t) {
    // Removes a region by shifting the later ones down one slot, which renumbers them. Region
    // numbers held from before are stale afterwards.
    const auto move_down = [&](std::int32_t from) {
        for (std::int32_t r = from; r < t.region_count; ++r) {
            copy_region(t, uz(r - 1), uz(r));
        }
        --t.region_count;
    };
    // Runs from the top down: a removal shifts only regions that have already been checked, so
    // none is skipped.
    for (std::int32_t r = t.region_count; r >= 1; --r) {
        bool holds = false;
        for (std::int32_t p = 1; p <= t.peak_count && !holds; ++p) holds = peak_inside(t, r, p);
        if (!holds) move_down(r);
    }
    std::int32_t r = 2;
    while (r <= t.region_count) {
        // Second pass, joining neighbours that overlap. It compares adjacent slots only and so
        // relies on the regions being in order of position.
        const auto a = uz(r - 2), b = uz(r - 1);
        // Sharing an edge point is not an overlap: points 100-200 and 200-260 stay two regions,
        // while 100-200 and 150-260 become 100-260 with the left background of the first and the
        // right background of the second.
        if (t.first_point[b] < t.last_point[a]) {
            t.last_point[a] = t.last_point[b];
            t.right_two_theta[a] = t.right_two_theta[b];
            t.right_background[a] = t.right_background[b];
            t.right_flag[a] = t.right_flag[b];
            // r is not advanced after a join, so the widened region is compared with its next
            // neighbour too.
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
    // Region 0 asks for a new one. It is put into the table before the form opens, and its number
    // is passed back through the reference. A cancelled form leaves it there; the editor's closing
    // peaks_manual_tidy drops it if it holds no peak.
    if (region == 0) {
        if (t.region_count >= kRegionMax) return -1;
        // Finds the slot that keeps the left limits in ascending order. With regions beginning at
        // 20, 30 and 40 and a cursor at 35, the search goes from 4 to 3 and stops there, and the
        // region at 40 moves up to slot 4.
        std::int32_t at = t.region_count + 1;
        while (at > 1 && t.left_two_theta[uz(at - 2)] > two_theta) --at;
        ++t.region_count;
        // Copies from the top down, so that no region is overwritten before it has been moved.
        for (std::int32_t r = t.region_count; r > at; --r) {
            copy_region(t, uz(r - 1), uz(r - 2));
        }
        const auto r = uz(at - 1);
        // Three FWHM either side, within the curve and between the regions
        // either side: the backgrounds are read where the region will begin
        // and end.
        const float after = at == 1 ? c.x_start : t.right_two_theta[r - 1];
        // region_count already includes the new region, so equality means it is the last and the
        // end of the curve bounds it.
        const float before = at == t.region_count ? c.x_end : t.left_two_theta[r + 1];
        // With a cursor at 35 and an FWHM of 0.1 this gives 34.7 to 35.3, cut back where a
        // neighbour or the end of the curve is closer.
        t.left_two_theta[r] = std::max({c.x_start, after, two_theta - 3.0F * fwhm});
        t.right_two_theta[r] = std::min({c.x_end, before, two_theta + 3.0F * fwhm});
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
    // The begin may go back as far as the left neighbour's end, and the end as far forward as the
    // right neighbour's begin, so that the form cannot be used to make regions overlap.
    const float begin_min = region == 1 ? c.x_start : t.right_two_theta[r - 1];
    const float end_max = region == t.region_count ? c.x_end : t.left_two_theta[r + 1];
    // The innermost positions the two limits may take. They start one FWHM from the opposite
    // bound, and the loop pulls them outward to keep one FWHM clear of the peaks in between.
    float largest_begin = end_max - fwhm;
    float smallest_end = begin_min + fwhm;
    for (std::int32_t p = 1; p <= t.peak_count; ++p) {
        const float tt = t.two_theta[uz(p - 1)];
        // With bounds 20 and 24, an FWHM of 0.1 and peaks at 21 and 23, the begin may go up to
        // 20.9 and the end down to 23.1.
        if (tt > begin_min && tt <= end_max) largest_begin = std::min(largest_begin, tt - fwhm);
        if (tt >= begin_min && tt < end_max) smallest_end = std::max(smallest_end, tt + fwhm);
    }
    // The present limits are taken into the permitted range, so a region already tighter than the
    // rule can be accepted unchanged; the outer bounds still apply last.
    largest_begin = std::max(std::max(largest_begin, t.left_two_theta[r]), begin_min);
    smallest_end = std::min(std::min(smallest_end, t.right_two_theta[r]), end_max);

    ParamTable<6> p;
    const bool pixels = raw_x_in_pixels(c.axis_kind);
    fill_row(p, 0, "Region begin",
             pixels ? "Enter pixel start of region" : "Enter two-theta start of region in degrees",
             kParamReal, begin_min, largest_begin, trimmed_fixed(t.left_two_theta[r], 14, 3));
    fill_row(p, 1, "Region end",
             pixels ? "Enter pixel end of region" : "Enter two-theta end of region in degrees",
             kParamReal, smallest_end, end_max, trimmed_fixed(t.right_two_theta[r], 14, 3));
    fill_row(p, 2, "Lf background", "Enter left background in counts", kParamReal, 0.0F, 1.0e30F,
             trimmed_fixed(t.left_background[r], 14, 5));
    fill_row(p, 3, "Rt background", "Enter right background in counts", kParamReal, 0.0F,
             1.0e30F, trimmed_fixed(t.right_background[r], 14, 2));
    fill_row(p, 4, "Lf bkg flag", "Enter \"F\" for fixed, \"V\" for variable", kParamText, 0.0F,
             0.0F, std::string(t.left_flag[r].view()));
    fill_row(p, 5, "Rt bkg flag", "Enter \"F\" for fixed, \"V\" for variable", kParamText, 0.0F,
             0.0F, std::string(t.right_flag[r].view()));
    const StatusCode status = ask(command_mode, p, "PEAKS /MANUAL region options");
    // Returning before the table is written leaves an existing region as it was.
    if (status != 0) return status;
    // A region runs from its lower end to its upper end, whichever field
    // each was typed in; one without width is refused as a cancel is.
    if (p.numbers[0] == p.numbers[1]) {
        MSG_REPORT_ERROR(-1, "A region's begin and end must differ");
        return kParamCancelled;
    }
    // The two ranges can overlap, as in a region without peaks, so begin and end may come back in
    // reverse order.
    t.left_two_theta[r] = std::min(p.numbers[0], p.numbers[1]);
    t.right_two_theta[r] = std::max(p.numbers[0], p.numbers[1]);
    t.left_background[r] = p.numbers[2];
    t.right_background[r] = p.numbers[3];
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string u = upper(curve::trimmed(p.values[4 + k].view()));
        FixedText<2>& flag = k == 0 ? t.left_flag[r] : t.right_flag[r];
        // Lower case is accepted through upper. Other text leaves the earlier flag standing
        // instead of storing a letter the table does not use.
        if (u == "F" || u == "V") set_flag(flag, u.front());
    }
    // The point numbers must follow the new limits, because peaks_manual_tidy decides on overlaps
    // from points and not from two-theta.
    t.first_point[r] = static_cast<std::int16_t>(point_of(c, t.left_two_theta[r]));
    t.last_point[r] = static_cast<std::int16_t>(point_of(c, t.right_two_theta[r]));
    CMD_SHOW_MESSAGE(" ");
    return 0;
}

StatusCode PEAKS_PEAK_FORM(std::int32_t command_mode, float lowest, float highest,
                           std::int32_t peak, float wavelength, float height_scale) {
    PeakTable& t = peak_table();
    // The peak must already be counted in the table, which is why Editor::add raises peak_count
    // before it calls this form.
    if (peak < 1 || peak > t.peak_count) return -1;
    const auto i = uz(peak - 1);
    // The peak's own height: from its area and width where the lineshape is
    // known (the slot keeps what was typed last, or nothing after a fit).
    const auto height_of = [height_scale](double area, double fwhm) {
        // A zero width would give an infinity or NaN; the form then shows a height of 0.
        const double v = area * height_scale / fwhm;
        return std::isfinite(v) ? v : 0.0;
    };
    const double height =
        height_scale != 0.0F ? height_of(t.intensity[i], t.fwhm[i]) : static_cast<double>(t.rel_intensity[i]);
    const std::string_view fixed_variable = "Enter \"F\" for fixed, \"V\" for variable";
    ParamTable<14> p;
    const bool pixels = raw_x_in_pixels(raw_trace().axis_kind);
    fill_row(p, 0, pixels ? "Pixel" : "Two-theta",
             pixels ? "Enter the peak's pixel" : "Enter two-theta (or zero to calculate from d-space)",
             kParamReal, lowest, highest, trimmed_fixed(t.two_theta[i], 14, 3));
    fill_row(p, 1, "Corrected 2T", "Enter calibrated two-theta (or zero if uncalibrated)",
             kParamReal, -360.0F, 360.0F, trimmed_fixed(t.two_theta_corr[i], 14, 3));
    fill_row(p, 2, "D-spacing", "Enter d-spacing (or zero to calculate from two-theta)",
             kParamReal, 0.0F, 999.9F, trimmed_fixed(t.d_spacing[i], 14, 5));
    fill_row(p, 3, "Peak height", "Enter peak height", kParamReal, 0.0F, 1.0e30F,
             trimmed_fixed(height, 14, 2));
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
    // Flags need not be filled in: a blank is a valid d-space flag, and first_char turns an empty
    // field into one.
    for (std::size_t k = 9; k < 14; ++k) p.flags[k] = kParamAsk;
    // The form as it opened, and the numbers it stands for: a field left as
    // it was keeps the peak's own value, not the one rounded for showing.
    std::array<FixedText<80>, 9> shown{};
    // Covers the nine numeric rows; the flag rows after them are read as text and need no
    // comparison.
    std::copy_n(p.values.begin(), shown.size(), shown.begin());
    // Must stay in the order of form rows 0 to 8, since typed(k), p.numbers[k] and own[k] are used
    // with the same index.
    const std::array<float, 9> own{t.two_theta[i], t.two_theta_corr[i], t.d_spacing[i],
                                   static_cast<float>(height),  t.intensity[i], t.fwhm[i],
                                   static_cast<float>(t.h[i]),  static_cast<float>(t.k[i]),
                                   static_cast<float>(t.l[i])};
    const StatusCode status = ask(command_mode, p, "PEAKS /MANUAL peak options");
    if (status != 0) return status;
    // A value counts as given when it is not the one the form showed.
    const auto typed = [&p, &shown](std::size_t k) {
        // Compares text, not numbers. A two-theta of 35.1237 is shown as 35.124; left alone or
        // retyped as 35.124 it stays 35.1237, while 35.1240 counts as typed and is taken as
        // 35.124.
        return curve::trimmed(p.values[k].view()) != curve::trimmed(shown[k].view());
    };
    std::array<float, 9> v{};
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = typed(k) ? p.numbers[k] : own[k];
    // A height typed over an area left as it was sets the area: the one of
    // that height at the width now given.
    if (height_scale != 0.0F && typed(3) && !typed(4) && v[5] != 0.0F) {
        // Inverts height_of: a height of 200 at FWHM 0.2 and a scale of 0.5 gives an area of 80.
        // v[5] is the width after this form, so changing height and width together works.
        const double area = static_cast<double>(v[3]) * v[5] / height_scale;
        if (std::isfinite(area)) v[4] = static_cast<float>(area);
    }
    // A peak of negative area is refused as a cancel is: the peak stays as
    // it was (a new one is not added).
    if (v[4] < 0.0F) {
        MSG_REPORT_ERROR(-1, "A peak's integrated area cannot be negative");
        return kParamCancelled;
    }
    // Two-theta and d stand for one position: the one given decides the
    // other (0 asks for it); both given must agree.  A curve in pixels has
    // no d-spacing.
    float two_theta = v[0], d = v[2];
    if (pixels) {
        d = 0.0F;
    } else {
        const PeakPosition pos =
            peaks_manual_position(two_theta, typed(0), d, typed(2), wavelength, lowest, highest);
        if (!pos.refusal.empty()) {
            MSG_REPORT_ERROR(-1, pos.refusal);
            return kParamCancelled;
        }
        two_theta = pos.two_theta;
        d = pos.d;
    }
    t.two_theta[i] = two_theta;
    t.two_theta_corr[i] = v[1];
    t.d_spacing[i] = d;
    t.intensity[i] = v[4];
    t.fwhm[i] = v[5];
    // The height is derived again from the accepted area and width, so that the three agree.
    // Without a lineshape scale the height is stored as entered.
    t.rel_intensity[i] = height_scale != 0.0F ? static_cast<float>(height_of(t.intensity[i], t.fwhm[i])) : v[3];
    // The form takes real numbers within -99 to 99; fractions are cut off towards zero, so 2.7 is
    // stored as 2.
    t.h[i] = static_cast<std::int16_t>(std::trunc(v[6]));
    t.k[i] = static_cast<std::int16_t>(std::trunc(v[7]));
    t.l[i] = static_cast<std::int16_t>(std::trunc(v[8]));
    const char tt_flag = first_char(p.values[9]);
    // As with the region flags, a letter outside the permitted set leaves the stored flag
    // unchanged.
    if (tt_flag == 'F' || tt_flag == 'V') set_flag(t.two_theta_flag[i], tt_flag);
    const char int_flag = first_char(p.values[10]);
    if (int_flag == 'F' || int_flag == 'V') set_flag(t.intensity_flag[i], int_flag);
    const char fwhm_flag = first_char(p.values[11]);
    if (fwhm_flag == 'F' || fwhm_flag == 'V' || fwhm_flag == 'G') set_flag(t.fwhm_flag[i], fwhm_flag);
    t.hkl_flag[i].set(std::string(1, first_char(p.values[12])));
    const char d_flag = first_char(p.values[13]);
    if (d_flag == 'A' || d_flag == '1' || d_flag == '2' || d_flag == 'B' || d_flag == ' ')
        set_flag(t.d_flag[i], d_flag);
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
    // Numbers outside the table count as nothing to draw and not as an error.
    if (region < 1 || region > t.region_count || peak < 1 || peak > t.peak_count) return 0;
    StatusCode status = 0;
    WIN_SELECT(c.plot_window, status);
    if (status != 0) return status;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    PLT_GET_AREA(x, y, w, h);
    PLT_SET_AREA(x, y, w, h);
    // The editor's cursor line leaves exclusive-or mode, its own colour and a full write mask
    // behind, so all three are set again before a profile is drawn.
    V_SET_DRAW_MODE(0);
    V_SET_COLOR(draw != 0 ? V_GRAPH_COLOR_2() : 0);
    V_SET_WMASK(V_GRAPH_MASK_2());
    const auto r = uz(region - 1), i = uz(peak - 1);
    const double left = t.left_two_theta[r], right = t.right_two_theta[r];
    const double yl = t.left_background[r], yr = t.right_background[r];
    const double step = c.x_step;
    if (right - left == 0.0 || step == 0.0) return 0;
    // Number of steps across the region. A width of 2 at a step of 0.25 gives 8 and so 9 points,
    // both ends included. A region or step that would give a negative or non-finite count draws
    // nothing, and the count is capped before the integer conversion.
    const double q = (right - left) / step;
    if (!std::isfinite(q) || q < 0.0) return 0;
    const auto n = static_cast<std::int32_t>(std::min(q, static_cast<double>(kRawMaxPoints))) + 1;
    // How much wider the peak is than the tabulated lineshape: 2 for a peak of twice the profile's
    // FWHM.
    const double s = profile_fwhm != 0.0F ? static_cast<double>(t.fwhm[i]) / profile_fwhm : 0.0;
    // When the lineshape cannot be scaled, the region's background line is still drawn.
    const bool with_peak = s * step != 0.0 && profile_step != 0.0F && std::isfinite(s);
    first = std::max(first, 1);
    // One short of the span, so that the interpolation has a right-hand neighbour to read.
    last = std::min(last, static_cast<std::int32_t>(lineshape.size()) - 1);
    components = std::clamp(components, 1, 3);
    for (std::int32_t k = 0; k < n; ++k) {
        const double xv = left + k * step;
        // The background line: yl at the left end, yr at the right, in proportion between them.
        // The components are added on top.
        double v = (yl * (right - xv) + yr * (xv - left)) / (right - left);
        if (with_peak) {
            for (std::int32_t cpt = 0; cpt < components; ++cpt) {
                // Turns the distance from the component's centre into a lineshape point, with the
                // centre at point 128. With s = 2, a profile step of 0.01 and a distance of 0.11
                // the result is 133.5, halfway between points 133 and 134.
                const double tv =
                    (xv - offsets[uz(cpt)] - t.two_theta[i]) / s / profile_step + 128.0;
                // Outside the usable points a component adds nothing. The negated form also
                // rejects NaN, which must not reach the integer conversion below.
                if (!(tv >= first && tv <= last)) continue;
                const auto kk = static_cast<std::int32_t>(tv);
                const double f = tv - kk;
                // Points count from 1 and the span from 0, so point kk is at kk - 1 and its right
                // neighbour at kk.
                const double lk = lineshape[uz(kk - 1)];
                const double lk1 = kk + 1 <= static_cast<std::int32_t>(lineshape.size())
                                       ? lineshape[uz(kk)]
                                       : 0.0;
                // Division by s keeps the area while the width changes: twice the width gives half
                // the height. This is the same relation as in peaks_manual_height_scale, so the
                // drawn top fits the height in the form for a single component.
                v += t.intensity[i] * weights[uz(cpt)] * ((1.0 - f) * lk + f * lk1) / (s * step);
            }
        }
        const auto fx = static_cast<float>(xv), fy = static_cast<float>(v);
        if (k == 0) PLT_MOVE(fx, fy);
        else PLT_DRAW(fx, fy);
    }
    return 0;
}

// ---- The editor -------------------------------------------------------------------------

namespace {

constexpr float kBreakPoll = 0.25F;  // seconds

constexpr std::string_view kStatusText =
    "A=add peak; D=delete peak; M=modify peak params; R=modify region params; ENTER,L button=quit;";

// The order is tied to the choices in Editor::run: entry 1 ends the loop, and entries 2 to 5 are
// looked up in kKeys.
constexpr std::array<std::string_view, 5> kMenuLabels = {"Exit", "Add", "Modify", "Delete",
                                                         "Region"};
constexpr std::array<std::string_view, 5> kMenuHelps = {
    "Return to master menu", "Add new peak near current cursor position",
    "Modify all peak parameters of the nearest peak",
    "Delete the nearest peak within current region",
    "Add or modify region parameters such as backgrounds, etc."};

// Holds one editing session on the plotted curve. enter loads the lineshape, draws the peaks and
// reads the plot geometry; run then follows the pointer, track turns its column into an angle,
// region and peak, and act applies an edit to the shared peak table and refreshes the rest. The
// geometry and lineshape members are valid only after enter has succeeded.
class Editor {
public:
    explicit Editor(std::int32_t command_mode) : mode_(command_mode) {}
    StatusCode run();

private:
    StatusCode enter();
    void home();
    void confine() {
        EV_CLIP_POINTER(0, 0, 0, 0, 0);
        // The plot origin is relative to its window area, while the pointer works in screen
        // coordinates, so the area's origin is added here and taken off again in run.
        EV_CLIP_POINTER(1, ax_ + x0_, ay_ + y0_, w_, h_);
    }
    // The cursor line, exclusive-or in the overlay colour across the plot.
    void line() {
        StatusCode st = 0;
        WIN_SELECT(area_, st);
        V_SET_DRAW_MODE(1);
        V_SET_WMASK(-1);
        V_SET_COLOR(V_OVERLAY_COLOR());
        V_LINE(cx_, y0_, cx_, y0_ + h_ - 1);
        // Drawing the same line twice restores the pixels, so this flag has to follow each call.
        // cx_ must not change while the line is shown, or the next call would leave the old line
        // and add another.
        shown_ = !shown_;
    }
    void erase_line() {
        // Without this test, erasing a line that is not shown would draw one.
        if (shown_) line();
    }
    void show_line() {
        if (!shown_) line();
    }
    void track();
    void readouts();
    void draw(std::int32_t flag, std::int32_t region, std::int32_t peak);
    // The first region holding the peak strictly inside, 0 for none.
    std::int32_t region_of(std::int32_t peak) const;
    // Every peak inside a region; skip_peak left out, and with outside_of
    // only the peaks not inside that region; with only_region only its own.
    void draw_peaks(std::int32_t skip_peak, std::int32_t outside_of, std::int32_t only_region);
    void clear_profiles() {
        // A success leaves status_ alone, so it does not hide an earlier failure.
        const StatusCode st = PEAKS_CLEAR_DATA(mode_, raw_trace().plot_quadrant, 1, 1, 1, 0, 1);
        if (st != 0) status_ = st;
    }
    // The lineshape's maximum (point 128) and the height per area and
    // FWHM it gives on this curve.
    float lineshape_max() const { return buffer_[uz(kPeakLineshapePoints / 2 - 1)]; }
    float height_scale() const {
        return peaks_manual_height_scale(raw_trace().x_step, fwhmp_, lineshape_max());
    }
    // One of the keys A, D, M, R (others ignored).
    void act(std::int32_t key);
    void add();
    void remove();
    void modify();
    void region();
    // The menu's choice: 1 exit, 2..5 its entries, -1 not shown.
    std::int32_t menu();

    std::int32_t mode_;
    StatusCode status_ = 0;
    // Settings of the fit form, the components and the lineshape.
    float fwhm_ = 0.0F;
    // Between 1 and 3; enter clamps it, since weights_ and the rows of offsets_ are indexed by
    // component.
    std::int32_t components_ = 1;
    std::array<float, 3> weights_{1.0F, 0.0F, 0.0F};
    PeakOffsetTable offsets_{};
    std::array<float, kPeakLineshapeBuffer> buffer_{};
    float profile_step_ = 0.0F, fwhmp_ = 0.0F;
    std::int32_t first_ = 1, last_ = kPeakLineshapePoints;
    // The plot.
    std::int32_t area_ = 0;
    // ax_ and ay_ are the window area's origin on the screen; x0_, y0_, w_ and h_ are the plot
    // rectangle within that area.
    std::int32_t ax_ = 0, ay_ = 0, x0_ = 0, y0_ = 0, w_ = 1, h_ = 1;
    double xmin_ = 0.0, xr_ = 0.0;
    std::int32_t line_height_ = 1;
    // The cursor.
    std::int32_t cx_ = 0;
    bool shown_ = false;
    float tt_ = 0.0F, d_ = 0.0F, counts_ = 0.0F;
    std::int32_t region_ = 0, peak_ = 0;
    // Requests a fresh read-out panel. Without it, the rows of a peak or region that the cursor
    // has left would have nothing to remove them, as readouts writes those groups only when they
    // apply.
    bool fresh_ = true;
    std::int32_t menu_default_ = 1;
};

std::int32_t Editor::region_of(std::int32_t peak) const {
    const PeakTable& t = peak_table();
    for (std::int32_t r = 1; r <= t.region_count; ++r)
        if (peak_inside(t, r, peak)) return r;
    return 0;
}

void Editor::draw(std::int32_t flag, std::int32_t region, std::int32_t peak) {
    const PeakTable& t = peak_table();
    if (peak < 1 || peak > t.peak_count) return;
    // The component offsets depend on the angle, so they come from the row nearest to this peak
    // and not from the cursor's position.
    const std::int32_t row = peaks_manual_offset_row(t.two_theta[uz(peak - 1)]);
    const StatusCode st = PEAKS_DRAW_PEAKS(
        flag, region, peak, components_, std::span<const float, 3>(offsets_[uz(row - 1)]), weights_,
        std::span<const float>(buffer_).first(kPeakLineshapePoints), first_, last_, profile_step_,
        fwhmp_);
    status_ = st;
}

void Editor::draw_peaks(std::int32_t skip_peak, std::int32_t outside_of, std::int32_t only_region) {
    const PeakTable& t = peak_table();
    for (std::int32_t p = 1; p <= t.peak_count; ++p) {
        if (p == skip_peak) continue;
        if (outside_of > 0 && peak_inside(t, outside_of, p)) continue;
        // With a given region the peaks are drawn against that region's background; otherwise each
        // goes with the first region that holds it, and a peak outside the regions is not drawn.
        if (only_region > 0) {
            if (peak_inside(t, only_region, p)) draw(1, only_region, p);
            continue;
        }
        const std::int32_t r = region_of(p);
        if (r > 0) draw(1, r, p);
    }
}

// The order matters: component weights, offsets and lineshape must be ready before draw_peaks,
// which uses them. The plot geometry has to be known before confine and home place the pointer. A
// non-zero return ends the session before the loop starts.
StatusCode Editor::enter() {
    RawTrace& c = raw_trace();
    clear_profiles();
    FixedText<80> file;
    std::int32_t wavelengths = 1;
    float split = 0.0F, ratio = 0.0F;
    PEAKS_PROFILE_FILE(file.span(), fwhm_, wavelengths, split, ratio);
    components_ = std::clamp(wavelengths, 1, 3);
    const double r = components_ == 1 ? 0.0 : ratio;
    // The weights share the area and add up to 1: a ratio of 0.5 gives 0.667 and 0.333. One
    // component uses a ratio of 0 and so weight 1. A ratio that cannot be used keeps the initial
    // weights, all on the first component.
    if (std::isfinite(r) && 1.0 + r != 0.0)
        weights_ = {static_cast<float>(1.0 / (1.0 + r)), static_cast<float>(r / (1.0 + r)), 0.0F};
    peaks_manual_offsets(c.wavelengths[1], c.wavelengths[2], c.wavelengths[3], components_, split,
                         offsets_);
    float shift = 0.0F;
    StatusCode st = PEAKS_INSTRUMENT_PROFILE(0.0F, file.view(), profile_step_, fwhmp_, shift,
                                             buffer_, first_, last_);
    if (st != 0) return st;
    // The middle of the plotted range (0 would only reset the lineshape).
    float middle = (c.plot_limits[0] + c.plot_limits[1]) / 2.0F;
    if (middle == 0.0F || !std::isfinite(middle)) middle = FLT_TRUE_MIN;
    st = PEAKS_INSTRUMENT_PROFILE(middle, file.view(), profile_step_, fwhmp_, shift, buffer_, first_,
                                  last_);
    if (st != 0) return st;
    draw_peaks(0, 0, 0);

    area_ = c.plot_window;
    WIN_SELECT(area_, st);
    if (st != 0) return st;
    PLT_GET_AREA(x0_, y0_, w_, h_);
    w_ = std::max(1, w_);
    h_ = std::max(1, h_);
    std::int32_t aw = 0, ah = 0;
    WIN_AREA_RECT(area_, ax_, ay_, aw, ah, st);
    xmin_ = c.plot_limits[0];
    xr_ = static_cast<double>(c.plot_limits[1]) - c.plot_limits[0];
    // With an unusable range the cursor's angle stays at the left plot limit instead of becoming
    // NaN.
    if (!std::isfinite(xr_)) xr_ = 0.0;
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    line_height_ = std::max(1, th + td);
    cx_ = x0_ + w_ / 2;
    confine();
    V_SET_COLOR(V_OVERLAY_COLOR());
    home();
    return 0;
}

void Editor::home() {
    // Puts the pointer back on the cursor's column, at mid-height. The next move event is then
    // measured from the line on the screen and not from where a form or menu left the pointer.
    EV_SET_POINTER(ax_ + cx_, ay_ + y0_ + h_ / 2);
    CMD_SHOW_MESSAGE(kStatusText);
}

void Editor::track() {
    const RawTrace& c = raw_trace();
    // Linear from pixels to the axis: with the left limit at 10, a range of 60 and a width of 600,
    // a cursor 300 pixels into the plot is at 40. The result is then snapped to a step of the
    // curve, so the read-outs and new peaks refer to a measured position.
    const double x = xmin_ + static_cast<double>(cx_ - x0_) * xr_ / w_;
    const RawXLimits l = raw_x_limits(c);
    tt_ = INTEGRATE_SNAP_TO_STEP(static_cast<float>(std::clamp(x, -1.0e6, 1.0e6)), l.low, l.high,
                                 c.x_step);
    // Two-theta may be negative, so its size is used. Near zero the sine would make d run away,
    // and the fixed value 9999.9 is shown instead.
    const double a = std::min(std::fabs(static_cast<double>(tt_)), 180.0);
    // A curve in pixels has no d-spacing (0).
    d_ = raw_x_in_pixels(c.axis_kind) ? 0.0F
         : a <= 0.001                 ? 9999.9F
                                      : static_cast<float>(c.wavelengths[0] / (2.0 * std::sin(a / 2.0 * kDeg)));
    counts_ = value_at(c, point_of(c, tt_));
    const PeakTable& t = peak_table();
    const std::int32_t region = peaks_manual_region_at(t, tt_);
    const std::int32_t peak = peaks_manual_peak_at(t, region, tt_);
    // Leaving a region or a peak clears the read-outs.
    if ((region_ != 0 && region == 0) || (peak_ != 0 && peak == 0)) fresh_ = true;
    region_ = region;
    peak_ = peak;
}

void Editor::readouts() {
    if (cursor_panel_open(fresh_) != 0) return;
    const RawTrace& c = raw_trace();
    const PeakTable& t = peak_table();
    // Rows are placed by text height, with empty rows 4 and 9 separating the cursor, peak and
    // region groups.
    const std::int32_t l = line_height_;
    READOUT_REAL("Lambda  ", c.wavelengths[0], 0, 1);
    READOUT_REAL("TwoTheta", tt_, 0, l + 1);
    READOUT_REAL("Angstrom", d_, 0, 2 * l + 1);
    READOUT_REAL("Counts  ", counts_, 0, 3 * l + 1);
    if (peak_ > 0) {
        const auto i = uz(peak_ - 1);
        READOUT_REAL("Peak 2T ", t.two_theta[i], 0, 5 * l + 1);
        READOUT_REAL("D-space ", t.d_spacing[i], 0, 6 * l + 1);
        READOUT_REAL("Area    ", t.intensity[i], 0, 7 * l + 1);
        READOUT_REAL("FWHM    ", t.fwhm[i], 0, 8 * l + 1);
    }
    if (region_ > 0) {
        const auto r = uz(region_ - 1);
        READOUT_REAL("Bkg beg ", t.left_two_theta[r], 0, 10 * l + 1);
        READOUT_REAL("Lf. bkg ", t.left_background[r], 0, 11 * l + 1);
        READOUT_REAL("Bkg end ", t.right_two_theta[r], 0, 12 * l + 1);
        READOUT_REAL("Rt. bkg ", t.right_background[r], 0, 13 * l + 1);
    }
    V_POP();
    StatusCode st = 0;
    // The panel's output went elsewhere; the plot area is selected again for what is drawn next.
    WIN_SELECT(area_, st);
}

void Editor::add() {
    PeakTable& t = peak_table();
    const RawTrace& c = raw_trace();
    if (t.peak_count >= kPeakMax) return;
    std::int32_t r = region_;
    // A peak needs a region for its background and its drawing, so one is made first when the
    // cursor is in none. Without a region no peak is added.
    if (r == 0) {
        status_ = PEAKS_REGION_FORM(mode_, r, fwhm_, tt_);
        if (status_ != 0 || r < 1) return;
    }
    const auto i = uz(t.peak_count);
    // Counted before its fields are complete, because PEAKS_PEAK_FORM accepts only peaks within
    // the count.
    ++t.peak_count;
    t.two_theta[i] = tt_;
    t.two_theta_corr[i] = 0.0F;
    t.d_spacing[i] = d_;
    t.rel_intensity[i] = 0.0F;
    t.fwhm[i] = fwhm_;
    t.h[i] = t.k[i] = t.l[i] = 0;
    t.two_theta_flag[i].set("V ");
    t.intensity_flag[i].set("V ");
    t.fwhm_flag[i].set("V ");
    t.hkl_flag[i].set(" ");
    t.d_flag[i].set("  ");
    const float estimate = peaks_manual_intensity(t, r, tt_, counts_, fwhm_, c.x_step, fwhmp_,
                                                  lineshape_max());
    // Kept in a variable as well, so that the test after the form can tell an area left alone from
    // a changed one.
    t.intensity[i] = estimate;
    // The angle may lie one step inside either end of the curve.
    status_ = PEAKS_PEAK_FORM(mode_, c.x_start + c.x_step, c.x_end - c.x_step, t.peak_count,
                              c.wavelengths[0], height_scale());
    if (status_ != 0) {
        // Lowering the count is enough to take the peak back, since it occupies the last slot. A
        // region made for it stays until peaks_manual_tidy.
        --t.peak_count;
        return;
    }
    // An area never given keeps the height the form showed (the curve's
    // above its background at the cursor), also where another two-theta was
    // typed: at a width typed, the area of that height at that width.
    if (t.intensity[i] == estimate && t.fwhm[i] != fwhm_) {
        // For a height of 60 at FWHM 0.1 and scale 0.5 the estimate was 12. If 0.2 is typed, the
        // form has stored a height of 12 * 0.5 / 0.2 = 30; the area now becomes 24 and the height
        // 60 again.
        t.intensity[i] = peaks_manual_intensity(t, r, tt_, counts_, t.fwhm[i], c.x_step, fwhmp_, lineshape_max());
        if (const float scale = height_scale(); scale != 0.0F && t.fwhm[i] != 0.0F)
            t.rel_intensity[i] = t.intensity[i] * scale / t.fwhm[i];
    }
    draw(1, r, t.peak_count);
}

void Editor::remove() {
    PeakTable& t = peak_table();
    if (peak_ < 1) return;
    // Closes the gap so that the peaks stay numbered without holes. The peak's region is left
    // alone here and goes at the end of the session if it has become empty.
    for (std::int32_t p = peak_; p < t.peak_count; ++p) {
        copy_peak(t, uz(p - 1), uz(p));
    }
    --t.peak_count;
    // The line goes before the picture beneath it changes: exclusive-or over altered pixels would
    // not restore them but leave marks. The profiles are then cleared together and the remaining
    // peaks drawn again.
    erase_line();
    clear_profiles();
    draw_peaks(0, 0, 0);
    show_line();
}

void Editor::modify() {
    const PeakTable& t = peak_table();
    const RawTrace& c = raw_trace();
    if (peak_ < 1 || region_ < 1) return;
    erase_line();
    clear_profiles();
    // The chosen peak is left out while its form is open and drawn afterwards with the values the
    // table then holds, which after a cancel are the old ones.
    draw_peaks(peak_, 0, 0);
    show_line();
    const auto r = uz(region_ - 1);
    // One step inside the region at either end, so the peak stays strictly within it as
    // peak_inside demands; on the edge it would lose its region.
    status_ = PEAKS_PEAK_FORM(mode_, t.left_two_theta[r] + c.x_step,
                              t.right_two_theta[r] - c.x_step, peak_, c.wavelengths[0],
                              height_scale());
    draw(1, region_, peak_);
}

void Editor::region() {
    std::int32_t r = region_;
    // For an existing region, its peaks are taken off the plot first, because their curves include
    // the background about to be edited. Outside a region there is nothing to remove, and the form
    // makes a new one.
    if (r > 0) {
        erase_line();
        clear_profiles();
        draw_peaks(0, r, 0);
        show_line();
    }
    status_ = PEAKS_REGION_FORM(mode_, r, fwhm_, tt_);
    // r may have been set by the form, so the test is made on its new value. The region's peaks
    // are drawn again even when the form was cancelled.
    if (r > 0 && r <= peak_table().region_count) draw_peaks(0, 0, r);
}

std::int32_t Editor::menu() {
    std::array<FixedText<32>, 5> labels;
    std::array<FixedText<64>, 5> helps;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        labels[k].set(kMenuLabels[k]);
        helps[k].set(kMenuHelps[k]);
    }
    std::int32_t viewport = 0;
    StatusCode st = 0;
    WIN_VIEWPORT(kWinMessageLine, viewport, st);
    std::vector<std::uint8_t> scratch(4096);
    const std::int32_t choice =
        UI_OPTION_MENU(viewport, "PEAKS", labels, helps, 5, menu_default_, scratch,
                       static_cast<std::int32_t>(scratch.size()));
    // The menu is shown in the message line's viewport, so the plot area has to be selected again.
    WIN_SELECT(area_, st);
    return choice;
}

void Editor::act(std::int32_t key) {
    switch (key) {
        case 'A': add(); break;
        case 'D': remove(); break;
        case 'M': modify(); break;
        case 'R': region(); break;
        // Other keys return here, before the table is bound to this curve.
        default: return;
    }
    // Edited on this curve, the table is this curve's.
    peak_table_bind(peak_table());
    confine();
    home();
    // The table may have changed under the cursor.
    track();
    fresh_ = true;
    readouts();
}

StatusCode Editor::run() {
    const StatusCode st = enter();
    // A failed start still goes through cursor_track_end, as the normal end does.
    if (st != 0) return cursor_track_end(st);
    track();
    line();
    readouts();
    std::int32_t ex = ax_ + cx_, ey = ay_ + y0_ + h_ / 2;
    bool broken = false;
    for (;;) {
        std::int32_t type = 0, code = 0, ignored = 0;
        // A time-out now and then, so that a break ends the editor also
        // while no input comes.
        EV_KEYPAD_CURSOR(kBreakPoll, type, code, ex, ey, ignored);
        // Checked after each wake-up, before the event is looked at, so a break takes precedence
        // over input that arrived with it.
        if (CMD_CHECK_INTERRUPT() != 0) {
            broken = true;
            break;
        }
        if (type == kEventMouseMove) {
            const std::int32_t nx = ex - ax_;
            // A purely vertical move changes nothing, as the cursor is a column.
            if (nx == cx_) continue;
            // Must come before cx_ changes: the line is removed by drawing it again at its old
            // column.
            erase_line();
            TIME_SLEEP(0.1F);
            EV_FLUSH();
            cx_ = nx;
            track();
            line();
            readouts();
        } else if (type == kEventButtonUp) {
            if (code != kButtonLeft) break;
            const std::int32_t choice = menu();
            if (choice == 1) break;
            // In the order of the menu entries after Exit: Add, Modify, Delete, Region. Choices
            // outside 2 to 5, such as a menu that was not shown, do nothing.
            static constexpr std::array<std::int32_t, 4> kKeys = {'A', 'M', 'D', 'R'};
            if (choice >= 2 && choice <= 5) act(kKeys[uz(choice - 2)]);
        } else if (type == kEventKey) {
            if (code == kKeyPrint) {
                confine();
                home();
            } else if (code >= 0 && code < 256) {
                // The range test above keeps the code within what std::toupper accepts. Lower-case
                // letters work too, and act ignores those that are not commands.
                act(std::toupper(code));
            }
        }
    }
    erase_line();
    // Done once, at the end: during the session a region may be empty for a while, for instance
    // one made before its first peak, and tidying would remove it.
    peaks_manual_tidy(peak_table());
    V_SET_WMASK(-1);
    // A form cancelled along the way ended only its own action: the editor
    // left by Exit, ENTER or a button has not been interrupted.
    if (!broken && status_ == kParamCancelled) status_ = 0;
    return cursor_track_end(status_);
}

}  // namespace

StatusCode PEAKS_MANUAL(std::int32_t command_mode) {
    const RawTrace& c = raw_trace();
    // Needs both the curve in memory and a plot of it, because the editor takes its coordinates
    // from the plot window.
    if ((c.present & 1) == 0 || c.plot_window == 0) {
        CMD_SET_ERROR(raw_trace_not_plotted("PEAKS /LOAD $DATA"));
        return -1;
    }
    // Peaks of another curve are not this one's to edit: the editor starts
    // from none, and theirs stay unless peaks are made here.
    std::optional<PeakTable> theirs;
    if (peak_table_of_other_curve(peak_table())) {
        // A full copy, taken before the reset empties the shared table, so that it can be put back
        // below.
        theirs = peak_table();
        peak_table_reset();
        CMD_SET_ERROR(" ");
    }
    // Regions read from a report without a curve are edited at their
    // two-theta on this one.
    peak_table_place_regions(peak_table());
    Editor editor(command_mode);
    const StatusCode status = editor.run();
    if (theirs) {
        const std::string title(text_trim(theirs->of.title.view()));
        const std::string whose = title.empty() ? "another curve" : "\"" + title + "\"";
        const PeakTable& made = peak_table();
        // Judged after the editor has tidied, so empty regions do not count as work done here. If
        // the editor could not start, the table is still empty and the other curve's peaks come
        // back as well.
        if (made.peak_count <= 0 && made.region_count <= 0) {
            peak_table() = *theirs;
            CMD_SHOW_NOTICE("PEAKS /MANUAL: the peaks of " + whose + " were not shown here and stay");
        } else {
            CMD_SHOW_NOTICE("PEAKS /MANUAL: the peaks of " + whose + " gave way to this curve's");
        }
    }
    return status;
}

}  // namespace drav
