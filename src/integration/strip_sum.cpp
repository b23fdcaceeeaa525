/*
 * Sums the pixels of a tilted band of the frame into a profile along its length. strip_profile
 * drives the rest: the footprint depends on the angle alone and is worked out once, the corners
 * bound the pixels to look at, and each of those is rotated to u and v. Its scaled count is
 * weighed by strip_across_share, then split by strip_along_shares over neighbouring points.
 */
#include "integration/strip_sum.h"

#include <algorithm>
#include <cmath>

#include "frames/fra_pixels.h"
#include "support/mth.h"
#include "support/rounding.h"

namespace drav {

namespace {

constexpr StatusCode kStripInterrupted = 1029;
constexpr double kMargin = 0.0001;

// The area of the pixel's shadow left of t, the shadow centred at u.  Where
// the trapezoid has no ramps (J = H, theta a multiple of 90) the flat rule
// holds over the whole width, so no ramp formula divides by J^2 - H^2 = 0.
double area_left_of(double t, double u, const StripFootprint& fp) {
    // Area 1 makes the trapezoid 1 / (J + H) high, so the ramps integrate to squares over 2 (J^2 -
    // H^2) and the flat part to a straight line.
    const double j = fp.j, h = fp.h;
    if (t <= u - j) return 0.0;
    if (t >= u + j) return 1.0;
    const double ramp = j * j - h * h;
    const bool ramps = ramp > 1e-12;
    if (ramps && t <= u - h) return (t - u + j) * (t - u + j) / (2.0 * ramp);
    if (ramps && t >= u + h) return 1.0 - (u + j - t) * (u + j - t) / (2.0 * ramp);
    return std::clamp((2.0 * (t - u) + j + h) / (2.0 * (j + h)), 0.0, 1.0);
}

}  // namespace

StripFootprint strip_footprint(float theta) {
    const double c = std::fabs(MTH_COSD_DBL(theta));
    const double s = std::fabs(MTH_SIND_DBL(theta));
    StripFootprint fp;
    fp.j = (c + s) / 2.0;
    fp.f = fp.j;
    fp.h = std::fabs(c - s) / 2.0;
    return fp;
}

StripCorners strip_corners(const StripShape& s) {
    const double c = MTH_COSD_DBL(s.theta), sn = MTH_SIND_DBL(s.theta);
    const double x0 = s.x0, r0 = s.r0, l = s.length, w = s.half_width;
    StripCorners k;
    k.columns = {round_int(x0 - w * c), round_int(x0 + l * sn - w * c), round_int(x0 + l * sn + w * c),
                 round_int(x0 + w * c)};
    k.rows = {round_int(r0 + w * sn), round_int(r0 + l * c + w * sn), round_int(r0 + l * c - w * sn),
              round_int(r0 - w * sn)};
    return k;
}

StripShares strip_along_shares(double u, const StripFootprint& fp) {
    StripShares out;
    // At theta = 0 and u = 3 the ends 2.5 and 3.5 both round to cell 3 with the margin; without it
    // 3.5 would give 4 and a second point of share 0.
    const std::int32_t a = round_int(u - fp.j + kMargin);
    const std::int32_t b = round_int(u + fp.j - kMargin);
    out.first = a;
    if (b <= a) return out;
    const double first = area_left_of(a + 0.5, u, fp);
    if (b == a + 1) {
        out.count = 2;
        out.share = {first, 1.0 - first, 0.0};
        return out;
    }
    // At 45 degrees and u = 3, J is 0.7071 and cells 2 to 4 get 0.0429, 0.9142 and 0.0429. No
    // shadow is longer than 1.4142, so three cells are enough.
    const double second = area_left_of(a + 1.5, u, fp);
    out.count = 3;
    out.share = {first, second - first, 1.0 - second};
    return out;
}

double strip_across_share(double v, std::int32_t w, const StripFootprint& fp) {
    const double edge = w + 0.5;
    if (v - fp.f >= edge || v + fp.f <= -edge) return 0.0;
    if (v - fp.f < -edge) return std::min(1.0, (v + fp.f + edge) / (2.0 * fp.f));
    // The cut is in proportion to the full width 2F, not to the trapezoid: with w = 1 at 45
    // degrees, v = 1.4142 keeps (1.5 - 0.7071) / 1.4142 = 0.56.
    if (v + fp.f > edge) return std::min(1.0, (edge - (v - fp.f)) / (2.0 * fp.f));
    return 1.0;
}

StatusCode strip_profile(const StripShape& s, const WalkFrame& frame, std::span<double> points,
                         const std::function<bool()>& interrupted) {
    const std::int64_t n = static_cast<std::int64_t>(s.length) + 1;
    std::fill(points.begin(), points.end(), 0.0);
    // A negative length or too short a span returns 0 with the points zeroed, before anything is
    // indexed.
    if (s.length < 0 || static_cast<std::int64_t>(points.size()) < n) return 0;
    const StripFootprint fp = strip_footprint(s.theta);
    const StripCorners k = strip_corners(s);
    const auto [cmin, cmax] = std::minmax_element(k.columns.begin(), k.columns.end());
    const auto [rmin, rmax] = std::minmax_element(k.rows.begin(), k.rows.end());
    // Held to the frame so that the pixel reads below stay inside it; a strip wholly off the frame
    // leaves an empty range.
    const std::int64_t c1 = std::max<std::int64_t>(0, static_cast<std::int64_t>(*cmin) - 1);
    const std::int64_t c2 = std::min<std::int64_t>(frame.ncols - 1, static_cast<std::int64_t>(*cmax) + 1);
    const std::int64_t r1 = std::max<std::int64_t>(0, static_cast<std::int64_t>(*rmin) - 1);
    const std::int64_t r2 = std::min<std::int64_t>(frame.nrows - 1, static_cast<std::int64_t>(*rmax) + 1);
    const double c = MTH_COSD_DBL(s.theta), sn = MTH_SIND_DBL(s.theta);
    const double len = s.length, w = s.half_width;
    for (std::int64_t y = r1; y <= r2; ++y) {
        const double dy = static_cast<double>(y - s.r0);
        for (std::int64_t x = c1; x <= c2; ++x) {
            // A stop leaves the sums gathered so far in points.
            if (interrupted && interrupted()) return kStripInterrupted;
            const double dx = static_cast<double>(x - s.x0);
            const double u = dx * sn + dy * c;
            const double v = dx * c - dy * sn;
            if (!(u + fp.j > -0.5 && u - fp.j < len + 0.5 && v - fp.f < w + 0.5 &&
                  v + fp.f > -w - 0.5))
                continue;
            const double p = strip_across_share(v, s.half_width, fp);
            const std::int32_t count = FRA_GET_PIXEL(static_cast<std::int32_t>(x),
                                                     static_cast<std::int32_t>(y), frame.ncols,
                                                     frame.image);
            const double value =
                (static_cast<double>(count) * frame.scale + frame.offset) * p;
            const StripShares shares = strip_along_shares(u, fp);
            for (std::int32_t i = 0; i < shares.count; ++i) {
                // Shares beyond either end are dropped: at 45 degrees, u = 0 starts at point -1,
                // whose 0.0429 is lost.
                const std::int64_t point = static_cast<std::int64_t>(shares.first) + i;
                if (point >= 0 && point < n)
                    points[static_cast<std::size_t>(point)] += shares.share[static_cast<std::size_t>(i)] * value;
            }
        }
    }
    return 0;
}

}  // namespace drav
