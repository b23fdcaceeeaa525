/*
 * Totals the counts inside a conic region of the frame, with a pixel cut by an edge weighted by
 * the part inside. INTEGRATE_AREA_SUM bounds the region with the ScanBox shared with the binning,
 * walks that rectangle row by row and asks integrate_area_share for the weight of each active
 * pixel. Rolling buffers hold 2-theta and chi of the neighbouring rows, so after the first row one
 * new line of each is computed per step. A finished sum goes to show_total; a break skips it.
 */
#include "integration/integrate_area.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "display/display_frame.h"
#include "frames/fra_pixels.h"
#include "integration/active_area.h"
#include "integration/bin_share.h"
#include "frames/chi_geometry.h"
#include "integration/integrate_bin.h"
#include "frames/integrate_geometry.h"
#include "shell/cmd_support.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr StatusCode kBreak = 1029;

// Remove the region outline from the frame display and show the total.
void show_total(std::int64_t total) {
    V_PUSH();
    if (V_NO_PALETTE() != 0) {
        (void)DISPLAY_REDRAW();
    } else {
        // The write mask must come before the clear: it limits the 512 x 512 wipe to the overlay
        // planes, so the frame's image stays.
        V_SET_WMASK(V_OVERLAY_MASK());
        V_CLEAR(0, 0, 512, 512);
    }
    V_POP();
    StatusCode status = 0;
    const std::int32_t line = readout_panel_begin(false, status);
    if (status == 0) READOUT_INT("Int area", integrate_area_int32(total), 0, 5 * line);
    V_POP();
}

}  // namespace

// Saturates instead of wrapping: 3000000000 gives 2147483647.
std::int32_t integrate_area_int32(std::int64_t total) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        total, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool integrate_area_share(const ConicRegion& r, const std::array<float, 4>& t, float t0,
                          std::array<float, 4> k, double& share) {
    // The pixel's own t0 joins its corners because 2-theta has its minimum at the beam centre,
    // which can lie inside a pixel and below all four corners.
    const float tmin = std::min(t0, *std::min_element(t.begin(), t.end()));
    const float tmax = std::max(t0, *std::max_element(t.begin(), t.end()));
    // Rejects before the costlier shares. On false, share is left untouched, so the caller must
    // test the result first.
    if (tmax < r.two_theta_begin || tmin > r.two_theta_end) return false;
    const double f = bin_share_between(t, tmin, tmax, r.two_theta_begin, r.two_theta_end);
    const double inside = bin_chi_share_inside(k, r.chi_begin, r.chi_end);
    if (inside <= 0.0) return false;
    // A pixel at a corner of the region is inside by both shares at once.
    share = f * inside;
    return true;
}

StatusCode INTEGRATE_AREA_SUM(const ConicRegion& r, const std::array<std::int32_t, 4>& corner_x,
                              const std::array<std::int32_t, 4>& corner_y, std::int64_t& total,
                              std::int64_t* pixels) {
    CMD_SHOW_MESSAGE("Integrating...");
    total = 0;
    std::int64_t taken = 0;
    ScanBox box;
    for (std::size_t i = 0; i < 4; ++i) box.take(corner_x[i], corner_y[i]);
    const std::array<float, 1> outer{r.two_theta_end};
    integrate_scan_lines(box, r, r.two_theta_end, outer, r.chi_begin, r.chi_end, 0, 0);
    // Clamp last: a take() after it could push the box off the frame again.
    box.clamp(r.ncols, r.nrows);
    const BinRect& rect = box.rect;

    const FraImageSet set = fra_image_set(r.image, r.nrows, r.ncols, r.npixelb, r.noverfl);
    const OverflowIndex index(set.table, r.noverfl);
    FraImageSet image = set;
    // The image keeps a pointer to the local index, which must outlive every pixel read below.
    image.index = &index;
    const IntegrateBinServices& services = integrate_bin_services();

    // 2-theta of the rows y - 1, y, y + 1 and chi of the corner rows y - 0.5
    // and y + 0.5, columns x_lo - 1 .. x_hi + 1.
    const std::int32_t width = std::max(0, rect.x_hi - rect.x_lo + 3);
    // Slot 0 is column x_lo - 1: for x_lo = 10, x_hi = 12 the width is 5 and column 12 is slot 3.
    const auto column = [&](std::int32_t x) { return static_cast<std::size_t>(x - rect.x_lo + 1); };
    std::array<std::vector<float>, 3> two_theta;
    std::array<std::vector<float>, 2> chi;
    const auto fill_two_theta = [&](std::vector<float>& row, std::int32_t y) {
        row.resize(static_cast<std::size_t>(width));
        for (std::int32_t x = rect.x_lo - 1; x <= rect.x_hi + 1; ++x)
            row[column(x)] = INTEGRATE_PIXEL_2THETA(x, y);
    };
    // Slot i holds the corner at x + 0.5, so pixel x has its left corner in slot i - 1 and its
    // right in slot i.
    const auto fill_chi = [&](std::vector<float>& row, float y) {
        row.resize(static_cast<std::size_t>(width));
        for (std::int32_t x = rect.x_lo - 1; x <= rect.x_hi; ++x)
            row[column(x)] = INTEGRATE_POINT_CHI(static_cast<float>(x) + 0.5F, y);
    };
    for (std::int32_t y = rect.y_lo; y <= rect.y_hi; ++y) {
        if (services.check_interrupt && services.check_interrupt() != 0) return kBreak;
        if (y == rect.y_lo) {
            fill_two_theta(two_theta[0], y - 1);
            fill_two_theta(two_theta[1], y);
            fill_chi(chi[0], static_cast<float>(y) - 0.5F);
        } else {
            // Rows y and y + 1 of the last pass become y - 1 and y; the oldest buffer lands in
            // slot 2 to be refilled.
            std::swap(two_theta[0], two_theta[1]);
            std::swap(two_theta[1], two_theta[2]);
            std::swap(chi[0], chi[1]);
        }
        fill_two_theta(two_theta[2], y + 1);
        fill_chi(chi[1], static_cast<float>(y) + 0.5F);
        const std::vector<float>& up = two_theta[0];
        const std::vector<float>& mid = two_theta[1];
        const std::vector<float>& down = two_theta[2];
        for (std::int32_t x = rect.x_lo; x <= rect.x_hi; ++x) {
            if (!INTEGRATE_PIXEL_ACTIVE(x, y)) continue;
            const std::size_t i = column(x);
            const float t0 = mid[i];
            // Each corner is the mean of the pixel and its diagonal neighbour, in the same cyclic
            // order as k below.
            const std::array<float, 4> t{(t0 + up[i - 1]) / 2.0F, (t0 + up[i + 1]) / 2.0F,
                                         (t0 + down[i + 1]) / 2.0F, (t0 + down[i - 1]) / 2.0F};
            const std::array<float, 4> k{chi[0][i - 1], chi[0][i], chi[1][i], chi[1][i - 1]};
            double f = 0.0;
            if (!integrate_area_share(r, t, t0, k, f)) continue;
            ++taken;
            // Truncation precedes weighting: raw 7 at scale 0.5 and offset 0 gives 3, and a share
            // of 0.5 then adds 2 (1.5 rounded).
            const double c = std::trunc(static_cast<double>(FRA_GET_PIXEL(x, y, r.ncols, image)) *
                                            r.linear[0] + r.linear[1]);
            if (c == 0.0) continue;
            total += std::llround(c * f);
        }
    }
    if (pixels != nullptr) *pixels = taken;
    show_total(total);
    return 0;
}

}  // namespace drav
