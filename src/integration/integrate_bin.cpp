/*
 * Integrates a conic region by binning and leaves the curve in the raw trace in memory. Both entry
 * points go to bin_worker and differ just in the angle that is binned. It bounds the region with a
 * ScanBox, describes the job in a BinRequest, lets the mode's kept table share the counts among
 * the bins, then turns the sums into intensities and weights, trims and plots the curve and
 * completes its record. The frame baseline is a global set for the call and restored by a guard;
 * the conic and chi geometry is shared state too and must be filled beforehand.
 */
#include "integration/integrate_bin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "frames/conic_geometry.h"
#include "frames/detgeo.h"
#include "frames/fra_pixels.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/frame_baseline.h"
#include "integration/active_area.h"
#include "frames/chi_geometry.h"
#include "frames/integrate_geometry.h"
#include "integration/integrate_sum.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "ui/brk.h"

namespace drav {

namespace {

constexpr StatusCode kBreak = 1029;

struct Point {
    std::int32_t x = 0, y = 0;
};

// The pixel where the chi line meets the conic of two_theta. The line's two ends change places
// between the calls: what INTEGRATE_CHI_LINE returns first is passed on as the second end.
Point meet_line(const ConicRegion& r, float two_theta, float chi) {
    std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
    CONIC_FROM_TWO_THETA(two_theta, kind, h, k, a, b);
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    INTEGRATE_CHI_LINE(x2, y2, x1, y1, chi, r.swing, r.nrows, r.x0, r.y0, r.centre, r.distance);
    Point p;
    INTEGRATE_LINE_CONIC_POINT(p.x, p.y, kind, h, k, a, b, x1, y1, x2, y2);
    return p;
}

IntegrateBinServices own_services() { return {0, [] { return CMD_CHECK_INTERRUPT(); }}; }
IntegrateBinServices g_services = own_services();

// One kept table per mode: bins of 2-theta, bins of chi.
std::array<BinTableCache, 2> g_tables;

// Restores FrameBaselineOffset on every exit.
struct BaselineGuard {
    std::int32_t saved = FrameBaselineOffset;
    ~BaselineGuard() { FrameBaselineOffset = saved; }
};

// The frame's counts as 32-bit values: a 4-byte image whose bytes hold the
// frame read in place; any other the pixels of the scan rectangle alone,
// widened row by row as FRA_GET_PIXEL reads them (0 outside the array).
struct FrameCounts {
    std::vector<std::int32_t> widened;
    // Not copyable, because counts.values may view this object's own vector; a copy would leave
    // that view tied to the original.
    FrameCounts(const FrameCounts&) = delete;
    FrameCounts& operator=(const FrameCounts&) = delete;
    FrameCounts(const ConicRegion& r, const BinRect& rect, BinCounts& counts) {
        const std::size_t n = static_cast<std::size_t>(std::max(r.nrows, 0)) *
                              static_cast<std::size_t>(std::max(r.ncols, 0));
        // Reading in place needs enough bytes for the whole frame and an address aligned for
        // int32. The window is not set here, since the values then start at the frame's first
        // pixel.
        if (r.npixelb == 4 && r.image.size() >= n * 4 &&
            reinterpret_cast<std::uintptr_t>(r.image.data()) % alignof(std::int32_t) == 0) {
            counts.values = std::span<const std::int32_t>(reinterpret_cast<const std::int32_t*>(r.image.data()), n);
            return;
        }
        // Nothing to read: no pixel is binned.
        if (rect.empty()) return;
        const FraImageSet set = fra_image_set(r.image, r.nrows, r.ncols, r.npixelb, r.noverfl);
        const OverflowIndex index(set.table, r.noverfl);
        FraImageSet indexed = set;
        indexed.index = &index;
        // Rows are packed without gaps: for x 10..19 and y 5..7 there are 30 values, and row 6
        // starts at value 10.
        const std::size_t width = static_cast<std::size_t>(rect.x_hi - rect.x_lo + 1);
        widened.resize(width * static_cast<std::size_t>(rect.y_hi - rect.y_lo + 1));
        for (std::int32_t y = rect.y_lo; y <= rect.y_hi; ++y)
            fra_get_row(y, rect.x_lo, r.ncols, indexed,
                        std::span(widened).subspan(static_cast<std::size_t>(y - rect.y_lo) * width, width));
        // These values start at the rectangle's corner, not the frame's, so the window has to go
        // with them.
        counts.values = widened;
        counts.window = rect;
    }
};

StatusCode bin_worker(const ConicRegion& r, const std::array<float, 4>& angles, std::int32_t method,
                      const std::array<float, 3>& wavelengths, BinQuantity quantity) {
    // Must stand before FrameBaselineOffset is assigned, as it saves the value found at its
    // construction.
    const BaselineGuard baseline;
    std::array<std::int32_t, 5> nexp{};
    StatusCode nexp_status = 0;
    HDR_GET_NUM(FrameHeader, kHdrNexp5, std::span<std::int32_t>(nexp), nexp_status);
    // A header without readable NEXP values means no baseline is subtracted.
    FrameBaselineOffset = nexp_status == 0 ? nexp[2] : 0;
    if (!integrate_drawing_held()) CMD_SHOW_MESSAGE("Integrating...");

    const bool chi_bins = quantity == BinQuantity::kChi;
    const float chi_end = chi_bins ? integrate_turn_end(r.chi_begin, r.chi_end, r.step) : r.chi_end;
    // Bins are centred on begin + b x step, so the first and last reach half a step beyond the
    // range. With begin 10, end 20 and step 0.5 the scan has to cover 9.75 to 20.25.
    const double half = r.step / 2.0;
    ScanBox box;
    std::array<float, 2> quarter{};
    float outer = 0.0F, lo = 0.0F, hi = 0.0F;
    if (chi_bins) {
        lo = static_cast<float>(r.chi_begin - half);
        hi = static_cast<float>(chi_end + half);
        quarter = {r.two_theta_begin, r.two_theta_end};
        outer = r.two_theta_end;
        for (float t : quarter)
            for (float c : {lo, hi}) {
                const Point p = meet_line(r, t, c);
                box.take(p.x, p.y, 1);
            }
        integrate_scan_lines(box, r, outer, quarter, lo, hi, 1, 1);
    } else {
        // The widened 2-theta range is held to 0..180, where the angle has a meaning: begin 0.1
        // with step 0.5 starts at 0, not -0.15.
        quarter = {static_cast<float>(std::max(0.0, r.two_theta_begin - half)),
                   static_cast<float>(std::min(180.0, r.two_theta_end + half))};
        outer = quarter[1];
        for (float t : quarter)
            for (float c : {r.chi_begin, r.chi_end}) {
                const Point p = meet_line(r, t, c);
                box.take(p.x, p.y, 1);
            }
        // The chi edges are not binned in this mode, so they are used without the half step.
        integrate_scan_lines(box, r, outer, quarter, r.chi_begin, r.chi_end, 0, 1);
    }
    box.clamp(r.ncols, r.nrows);

    RAW_FILL_FILE_HEADER(true);
    // Has to run before geo_current_detector() is read into the request below.
    GEO_SET_DETECTOR(r.distance, angles[0], wavelengths[0]);

    BinRequest q;
    q.quantity = quantity;
    q.two_theta_begin = r.two_theta_begin;
    q.two_theta_end = r.two_theta_end;
    q.chi_begin = r.chi_begin;
    q.chi_end = chi_end;
    q.step = r.step;
    q.normalised = method != 0;
    q.detector = geo_current_detector();
    q.distance = r.distance;
    q.grid = {r.ncols, r.nrows, r.centre[0], r.centre[1]};
    q.rect = box.any ? box.rect : BinRect{};
    // The usable pixels as the active area stands now, named for the kept
    // table by the mask's change count and the test octagon.
    const ActiveAreaTest area;
    // The callback holds area by reference, so area must live until integrate() has returned.
    q.usable = [&area](std::int32_t y, std::int32_t x_lo, std::span<std::uint8_t> flags) {
        area.row_flags(y, x_lo, flags);
    };
    const std::array<std::int32_t, 8>& octagon = active_octagon().test;
    // Slot 0 is the mask's change count and slots 1 to 8 the octagon; a change in either gives a
    // different key.
    std::array<std::int64_t, 9> usable_key{static_cast<std::int64_t>(active_pixel_mask().change_count)};
    std::copy(octagon.begin(), octagon.end(), usable_key.begin() + 1);
    BinRun run;
    run.threads = g_services.threads;
    run.check_interrupt = g_services.check_interrupt;
    run.break_flag = &break_flag().value;

    BinCounts counts;
    // Has to outlive the integrate() call, since counts may point into it.
    const FrameCounts widened(r, q.rect, counts);
    counts.scale = r.linear[0];
    counts.offset = r.linear[1];
    counts.baseline = FrameBaselineOffset;
    float begin = chi_bins ? r.chi_begin : r.two_theta_begin;
    float end = chi_bins ? chi_end : r.two_theta_end;
    const std::int32_t nb = bin_axis_count(begin, end, r.step);
    std::vector<double> intensity, weight;
    const StatusCode status = integrate_bin_table_cache(quantity).integrate(q, usable_key, counts, run, intensity, weight);
    // The break is handled before the trace's intensities are written; the header filled above is
    // cleared again.
    if (status == kBreak) {
        RAW_CLEAR_HEADER();
        return kBreak;
    }
    if (status != 0) {
        // No frame to bin: every bin stays empty.
        intensity.assign(static_cast<std::size_t>(nb), 0.0);
        weight = intensity;
    }

    // Finish the bins into the curve and its companion.
    RawTrace& t = raw_trace();
    float minimum = 1.0e38F, maximum = 0.0F;
    for (std::int32_t b = 0; b < nb; ++b) {
        const std::size_t i = static_cast<std::size_t>(b);
        double value = -1.0, w = weight[i];
        if (w > 0.0 && method != 0) {
            // Value times companion gives back the summed intensity: a sum of 300 with weight 20
            // becomes 150 and 2. The value must be taken before w is divided.
            value = 10.0 * intensity[i] / w;
            w /= 10.0;
        } else if (w > 0.0) {
            value = intensity[i];
        }
        // The summation's weight has served to tell empty bins (-1.0) from filled ones; the
        // companion itself is a plain 1.0 for every bin.
        if (method == 0) w = 1.0;
        t.intensities[i] = static_cast<float>(value);
        t.companion[i] = static_cast<float>(w);
        minimum = std::min(minimum, t.intensities[i]);
        maximum = std::max(maximum, t.intensities[i]);
    }
    t.companion_present = -1;
    // A curve cut to kMaxBins ends at its last bin.
    const bool cut = nb == kMaxBins &&
                     (static_cast<double>(end) - begin) / r.step > kMaxBins - 1 + 0.5;
    // The last bin's centre lies kMaxBins - 1 steps after begin, as the first bin sits on begin
    // itself.
    if (nb == kMaxBins) end = static_cast<float>(begin + static_cast<double>(kMaxBins - 1) * r.step);
    // The curve runs from its first to its last bin with data.
    std::int32_t n = nb, lead = 0;
    const std::int32_t covered = integrate_cut_to_data(n, lead);
    const double asked_begin = begin;
    // Both ends are worked out from asked_begin, because begin changes here. With begin 10, step
    // 0.5, lead 4 and n 20 the curve runs from 12 to 21.5.
    if (lead > 0) begin = static_cast<float>(asked_begin + static_cast<double>(lead) * r.step);
    if (covered > 0)
        end = static_cast<float>(asked_begin + static_cast<double>(lead + n - 1) * r.step);
    // When the curve was trimmed to its data, the covered range is noted in place of the cut.
    integrate_note_cut(cut && covered == 0, nb, end);
    integrate_note_covered(covered, begin, end);
    integrate_plot_curve(n, begin, end, r.step, minimum, maximum,
                         chi_bins ? "Chi in degrees" : "2-theta in degrees");
    integrate_complete_curve(chi_bins ? kRawKindChi : kRawKindTwoTheta, begin, end, r.step);
    // The record states the range the curve covers.
    const float last = covered > 0 ? end : chi_bins ? chi_end : r.two_theta_end;
    // The binned angle gets the curve's range, the other the region's own. method + 4 turns 0 into
    // normalisation 4 and 1 into 5.
    RAW_SET_INTEGRATION_RECORD(chi_bins ? r.two_theta_begin : begin,
                               chi_bins ? r.two_theta_end : last, chi_bins ? begin : r.chi_begin,
                               chi_bins ? last : r.chi_end, method + 4, angles);
    if (!chi_bins) {
        // Working copies for the conversion, made at the middle of the region: 2-theta 20..40 and
        // chi -100..-80 are taken at 30 and -90.
        float omega = angles[1], phi = angles[2], chi = angles[3];
        RAW_CONVERT_ANGLES((r.two_theta_begin + r.two_theta_end) / 2.0F,
                           (r.chi_begin + r.chi_end) / 2.0F, omega, phi, chi);
        raw_set_sample_starts(t.range_header, omega, phi, chi);
    }
    return 0;
}

}  // namespace

IntegrateBinServices& integrate_bin_services() { return g_services; }
BinTableCache& integrate_bin_table_cache(BinQuantity quantity) {
    return g_tables[quantity == BinQuantity::kChi ? 1 : 0];
}
void integrate_bin_services_reset() { g_services = own_services(); }

// A pad of 1 turns x = 100 into 99..101. The sums are done in double, so adding the pad cannot
// overflow an int32.
void ScanBox::take(std::int32_t x, std::int32_t y, std::int32_t pad) {
    const std::int32_t x_lo = integrate_nint(static_cast<double>(x) - pad);
    const std::int32_t x_hi = integrate_nint(static_cast<double>(x) + pad);
    const std::int32_t y_lo = integrate_nint(static_cast<double>(y) - pad);
    const std::int32_t y_hi = integrate_nint(static_cast<double>(y) + pad);
    if (!any) {
        // The first point sets the rectangle outright; merging it with the initial corners would
        // count them as a point.
        rect = {x_lo, x_hi, y_lo, y_hi};
        any = true;
        return;
    }
    rect.x_lo = std::min(rect.x_lo, x_lo);
    rect.x_hi = std::max(rect.x_hi, x_hi);
    rect.y_lo = std::min(rect.y_lo, y_lo);
    rect.y_hi = std::max(rect.y_hi, y_hi);
}

// A box wholly off the frame ends up with its low bound above its high one (600..620 in 512
// columns gives 600..511), so loops over it do nothing.
void ScanBox::clamp(std::int32_t ncols, std::int32_t nrows) {
    rect.x_lo = std::max(rect.x_lo, 0);
    rect.y_lo = std::max(rect.y_lo, 0);
    rect.x_hi = std::min(rect.x_hi, ncols - 1);
    rect.y_hi = std::min(rect.y_hi, nrows - 1);
}

// Strict on both sides: a line lying exactly on an end of the range is not held, and the callers
// take the region's corners themselves.
bool integrate_range_holds(float lo, float hi, float chi) { return lo < chi && chi < hi; }

void integrate_scan_lines(ScanBox& box, const ConicRegion& r, float outer,
                          std::span<const float> quarter, float lo, float hi,
                          std::int32_t line_pad, std::int32_t quarter_pad) {
    const auto holds = [lo, hi](float chi) { return integrate_range_holds(lo, hi, chi); };
    // 180 and -180 are the same line on the detector, so one meeting point serves both.
    if (holds(180.0F) || holds(-180.0F)) {
        const Point p = meet_line(r, outer, 180.0F);
        box.take(p.x, p.y, line_pad);
    }
    if (holds(0.0F)) {
        const Point p = meet_line(r, outer, 0.0F);
        box.take(p.x, p.y, line_pad);
    }
    for (const float chi : {-90.0F, 90.0F}) {
        // -3 x chi is the same direction a full turn away: -90 gives 270 and 90 gives -270, for
        // ranges that run past 180.
        if (!holds(chi) && !holds(-3.0F * chi)) continue;
        for (const float t : quarter) {
            const Point p = meet_line(r, t, chi);
            box.take(p.x, p.y, quarter_pad);
        }
    }
    // The vertices of each conic that lie within the chi range: a swung
    // detector's ellipse reaches its top, bottom or side between the
    // corners, where none of the lines above meet it.
    const auto in_range = [lo, hi](float chi) {
        // The computed chi may be a turn away from the range's numbering: -170 lies in 180..200 as
        // 190. Unlike holds, the ends count here.
        for (const float turn : {-360.0F, 0.0F, 360.0F})
            if (chi + turn >= lo && chi + turn <= hi) return true;
        return false;
    };
    for (const float t : quarter) {
        std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
        CONIC_FROM_TWO_THETA(t, kind, h, k, a, b);
        std::array<Point, 4> vertices{};
        std::size_t count = 0;
        // Circles and ellipses have four extreme points, the parabola and the hyperbola one each.
        // An unset kind of -1 adds none.
        if (kind == kConicCircle || kind == kConicEllipse) {
            vertices = {Point{h - a, k}, Point{h + a, k}, Point{h, k - b}, Point{h, k + b}};
            count = 4;
        } else if (kind == kConicParabola) {
            vertices[count++] = Point{h, k};
        } else if (kind == kConicHyperbola) {
            vertices[count++] = Point{h - a, k};
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Point& p = vertices[i];
            // Chi is computed at the vertex rounded to whole pixels, and an accepted vertex is
            // widened by 1 whatever pads the caller chose.
            if (in_range(INTEGRATE_POINT_CHI(static_cast<float>(p.x), static_cast<float>(p.y))))
                box.take(p.x, p.y, 1);
        }
    }
}

StatusCode INTEGRATE_CHI_BIN(const ConicRegion& region, const std::array<float, 4>& angles,
                             std::int32_t method, const std::array<float, 3>& wavelengths) {
    // The routine's name gives the angle integrated over, the quantity the angle binned: summing
    // over chi leaves bins of 2-theta.
    return bin_worker(region, angles, method, wavelengths, BinQuantity::kTwoTheta);
}

StatusCode INTEGRATE_2THETA_BIN(const ConicRegion& region, const std::array<float, 4>& angles,
                                std::int32_t method, const std::array<float, 3>& wavelengths) {
    // The reverse case: summing over 2-theta leaves bins of chi.
    return bin_worker(region, angles, method, wavelengths, BinQuantity::kChi);
}

}  // namespace drav
