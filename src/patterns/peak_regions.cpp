// The peak region search.
#include "patterns/peak_regions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"

namespace drav {

namespace {

constexpr std::string_view kNoRegions = "***** No regions found ***** try changing BKGDSIG";

StatusCode no_regions(bool too_narrow = false) {
    CMD_SET_ERROR(too_narrow ? kPeakRegionsTooNarrow : kNoRegions);
    return -1;
}

PeakSearchReach g_reach;

}  // namespace

PeakSearchReach& peak_search_reach() { return g_reach; }

void peak_search_reach_begin(float begin, float end) { g_reach = PeakSearchReach{begin, end, false}; }

StatusCode peaks_find_regions(const PeakSearchCurve& curve, float fwhm, float significance,
                              PeaksOutputText& text, std::int32_t verbose, float begin, float end,
                              PeakTable& table, PeakSearchReach* reach) {
    const double step = curve.step;
    const std::int32_t n =
        std::clamp<std::int32_t>(curve.points, 0, static_cast<std::int32_t>(curve.y.size()));
    if (!std::isfinite(step) || step == 0.0) return no_regions();
    const auto Y = [&curve](std::int32_t p) { return curve.y[static_cast<std::size_t>(p - 1)]; };

    // 1, 2: widths and limits in points.
    const std::int32_t w = std::max(1, round_int(fwhm / step, -2.0e9, 2.0e9));
    const std::int32_t wmin = std::max(1, round_int(0.8 * fwhm / step, -2.0e9, 2.0e9));
    const std::int32_t first_limit = std::max(1, round_int((begin - curve.x_start) / step, -2.0e9, 2.0e9));
    std::int32_t last = std::min(n, round_int((end - curve.x_start) / step, -2.0e9, 2.0e9));
    if (first_limit > n || last < first_limit) return no_regions();
    const auto tt = [&curve](std::int32_t p) {
        return static_cast<float>(curve.x_start + static_cast<double>(p - 1) * curve.step);
    };
    // The limits given, held to the curve.
    PeakSearchReach went{std::max(begin, std::min(tt(1), tt(n))), std::min(end, std::max(tt(1), tt(n))),
                         false};

    // 3, 4: the scan with a ring of six background values.
    std::array<std::int32_t, kRegionMax + 1> first{}, lastp{};
    std::array<float, 6> ring;
    // The ring starts at the mean of the first six points, not at the
    // first point alone, so that one low count there does not open a region
    // of counting noise at the start of the scan.
    double start = 0.0;
    const std::int32_t six = std::min(last, first_limit + 5);
    for (std::int32_t p = first_limit; p <= six; ++p) start += Y(p);
    start /= six - first_limit + 1;
    ring.fill(static_cast<float>(start));
    double sum = 6.0 * ring[0];
    bool background = true;
    std::int32_t m = 0;
    // A rise that stood clear of the counting noise (kClear standard
    // deviations at its top) was dropped as narrower than wmin.
    constexpr double kClear = 5.0;
    bool dropped = false;
    double top = 0.0;  // the highest point of the open rise, in standard deviations
    const auto drop = [&] {
        --m;
        dropped = dropped || top >= std::max(kClear, static_cast<double>(significance));
    };
    std::size_t slot = 0;
    StatusCode status = 0;
    bool appended = false;
    for (std::int32_t i = first_limit + 1; i <= last; ++i) {
        double bkg = sum / 6.0;
        if (bkg < 0.0) bkg = 0.0;
        const double threshold = bkg + significance * std::sqrt(bkg);
        // A point that counting noise could give (within three standard
        // deviations, or the significance when that is more) feeds the
        // background even above the threshold: with a low significance the
        // mean of only the points below it would sink under the counts, and
        // noise would open region after region.
        const double noise = bkg + std::max(3.0, static_cast<double>(significance)) * std::sqrt(bkg);
        const float old = ring[slot];
        const double excess = (Y(i) - bkg) / std::sqrt(std::max(bkg, 1.0));
        top = background ? excess : std::max(top, excess);
        if (Y(i) > threshold) {
            ring[slot] = Y(i) > noise ? static_cast<float>(bkg) : Y(i);
            if (background) {
                background = false;
                if (m == kRegionMax) {
                    // Where and why the search ends: the rest of the
                    // range is not searched.
                    went.to = tt(i);
                    went.stopped = true;
                    // The regions stay within what was searched.
                    last = i;
                    PEAKS_ADD_OUTPUT("***** Maximum number of regions exceeded *****", text);
                    char at[64];
                    std::snprintf(at, sizeof at, "%.3f %s (region %d)", static_cast<double>(went.to),
                                  curve.pixels ? "pixels" : "degrees", kRegionMax + 1);
                    status = PEAKS_ADD_OUTPUT(
                        "Search stopped at " + std::string(at) + "; raise /BKGDSIG or search less",
                        text);
                    appended = true;
                    break;
                }
                ++m;
                lastp[static_cast<std::size_t>(m)] = 0;
                std::int32_t j = i - 1;
                while (j > 1 && Y(j - 1) <= 0.9F * Y(j)) --j;
                first[static_cast<std::size_t>(m)] = j;
            }
        } else {
            ring[slot] = Y(i);
            if (!background && (i >= last || Y(i + 1) >= 0.9F * Y(i))) {
                background = true;
                if (i - first[static_cast<std::size_t>(m)] < wmin)
                    drop();
                else
                    lastp[static_cast<std::size_t>(m)] = i;
            }
        }
        sum = sum - old + ring[slot];
        slot = (slot + 1) % ring.size();
    }
    // 5: a region still open ends at the limit.
    if (m > 0 && lastp[static_cast<std::size_t>(m)] == 0) {
        if (last - first[static_cast<std::size_t>(m)] < wmin)
            drop();
        else
            lastp[static_cast<std::size_t>(m)] = last;
    }
    // 6: what rose above the background was too narrow for the width, or
    // nothing did.
    if (reach != nullptr) *reach = went;
    if (m == 0) return no_regions(dropped);

    // 7: widen.
    const std::int32_t wp = std::min(w, 5);
    for (std::int32_t r = 1; r <= m; ++r) {
        const auto s = static_cast<std::size_t>(r);
        first[s] = std::max(1, first[s] - wp);
        lastp[s] = std::min(last, lastp[s] + wp);
    }
    // 8: merge overlapping regions.
    for (std::int32_t r = 2; r <= m;) {
        const auto s = static_cast<std::size_t>(r);
        if (lastp[s - 1] > first[s]) {
            lastp[s - 1] = lastp[s];
            for (std::int32_t q = r; q < m; ++q) {
                first[static_cast<std::size_t>(q)] = first[static_cast<std::size_t>(q + 1)];
                lastp[static_cast<std::size_t>(q)] = lastp[static_cast<std::size_t>(q + 1)];
            }
            --m;
        } else {
            ++r;
        }
    }
    // 9: pad again, sharing the gaps between neighbours.
    for (std::int32_t r = 1; r <= m; ++r) {
        const auto s = static_cast<std::size_t>(r);
        const std::int32_t left =
            r == 1 ? std::min(wp, first[s] - 1) : std::min(wp, (first[s] - lastp[s - 1] + 1) / 2);
        first[s] -= left;
        const std::int32_t right = r < m ? std::min(wp, (first[s + 1] - lastp[s] + 1) / 2)
                                         : std::min(wp, last - lastp[s]);
        lastp[s] += right;
    }
    // 10: the verbose table.
    if (verbose != 0) {
        std::vector<std::string> lines{"Region    2Theta    2Theta    No. of",
                                       "Number    Start      End      Steps ", std::string(36, '-')};
        for (std::int32_t r = 1; r <= m; ++r) {
            const auto s = static_cast<std::size_t>(r);
            lines.push_back(peak_integer(r, 5) + "  " + peak_fixed(tt(first[s]), 10, 3) +
                            peak_fixed(tt(lastp[s]), 10, 3) +
                            peak_integer(lastp[s] - first[s] + 1, 8));
        }
        const bool console = DBG_LEVEL() >= 1;
        for (const std::string& l : lines) {
            status = PEAKS_ADD_OUTPUT(l, text);
            appended = true;
            if (console) ERR_CONSOLE_LINE(l);
        }
    }
    // 11: store.
    table.region_count = static_cast<std::int16_t>(m);
    for (std::int32_t r = 1; r <= m; ++r) {
        const auto s = static_cast<std::size_t>(r);
        const auto t = s - 1;
        table.first_point[t] = static_cast<std::int16_t>(first[s]);
        table.last_point[t] = static_cast<std::int16_t>(lastp[s]);
        table.left_two_theta[t] = tt(first[s]);
        table.right_two_theta[t] = tt(lastp[s]);
        table.left_background[t] = Y(first[s]);
        table.right_background[t] = Y(lastp[s]);
        table.left_flag[t].set("V ");
        table.right_flag[t].set("V ");
    }
    table.peak_count = 0;
    return appended ? status : 0;
}

StatusCode PEAKS_FIND_REGIONS(std::int32_t, float fwhm, float significance, PeaksOutputText& text,
                              std::int32_t verbose, float begin, float end) {
    const RawTrace& t = raw_trace();
    peak_search_reach_begin(begin, end);
    if ((t.present & 1) == 0) {
        CMD_SET_ERROR("No curve in memory");
        return -1;
    }
    PeakSearchCurve curve;
    curve.y = t.intensities;
    curve.points = std::clamp(t.range_header.i32(raw_range::kPointCount), 0, kRawMaxPoints);
    curve.x_start = t.x_start;
    curve.step = t.x_step;
    curve.pixels = raw_x_in_pixels(t.axis_kind);
    const StatusCode status = peaks_find_regions(curve, fwhm, significance, text, verbose, begin,
                                                 end, peak_table(), &g_reach);
    // New regions (and no peaks yet) of this curve; a search that found
    // none left the table as it was.
    if (status != -1) peak_table_bind(peak_table());
    return status;
}

}  // namespace drav
