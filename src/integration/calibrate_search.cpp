#include "integration/calibrate_search.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <numbers>

#include "frames/fra_pixels.h"
#include "integration/active_area.h"
#include "integration/integrate_pixel.h"
#include "support/rounding.h"

namespace drav {

namespace {

// The frame summed over square cells of c x c pixels: per non-empty cell
// the mean position of its active pixels, their counts and their number.
struct Cells {
    std::vector<float> x, y, sum, n;
};
Cells make_cells(const CalibrateFrame& f, std::int32_t c) {
    const std::int32_t w = (f.ncols + c - 1) / c, h = (f.nrows + c - 1) / c;
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    Cells out;
    out.x.reserve(cells);
    out.y.reserve(cells);
    out.sum.reserve(cells);
    out.n.reserve(cells);
    if (c == 1) {
        // Each active pixel a cell of its own.
        for (std::int32_t r = 0; r < f.nrows; ++r) {
            const float* v = f.counts.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.ncols);
            for (std::int32_t col = 0; col < f.ncols; ++col) {
                if (v[col] < 0.0F) continue;
                out.x.push_back(static_cast<float>(col));
                out.y.push_back(static_cast<float>(r));
                out.sum.push_back(v[col]);
                out.n.push_back(1.0F);
            }
        }
        return out;
    }
    // One row of cells at a time: its sums are all that is kept, each set
    // back to 0 once taken.
    const std::size_t across = static_cast<std::size_t>(w);
    std::vector<double> sx_row(across), sy_row(across), s_row(across), n_row(across);
    double *sx = sx_row.data(), *sy = sy_row.data(), *s = s_row.data(), *n = n_row.data();
    for (std::int32_t band = 0; band < h; ++band) {
        const std::int32_t r_end = std::min(f.nrows, (band + 1) * c);
        for (std::int32_t r = band * c; r < r_end; ++r) {
            const float* v = f.counts.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.ncols);
            for (std::int32_t col = 0; col < f.ncols; ++col) {
                if (v[col] < 0.0F) continue;
                const std::size_t i = static_cast<std::size_t>(col / c);
                sx[i] += col;
                sy[i] += r;
                s[i] += v[col];
                n[i] += 1.0;
            }
        }
        for (std::size_t i = 0; i < across; ++i) {
            if (n[i] == 0.0) continue;
            out.x.push_back(static_cast<float>(sx[i] / n[i]));
            out.y.push_back(static_cast<float>(sy[i] / n[i]));
            out.sum.push_back(static_cast<float>(s[i]));
            out.n.push_back(static_cast<float>(n[i]));
            sx[i] = sy[i] = s[i] = n[i] = 0.0;
        }
    }
    return out;
}

// The radial profile about (cx, cy) from r_lo in bins of `bin` pixels: the
// counts and pixels of each bin, and where kept (the ring profile) the sum
// of their squares.
struct Profile {
    double r_lo = 0.0, bin = 1.0;
    std::vector<double> sum, n, squares;
    double radius(std::size_t i) const { return r_lo + (static_cast<double>(i) + 0.5) * bin; }
    double mean(std::size_t i) const { return n[i] > 0.0 ? sum[i] / n[i] : 0.0; }
    // The variance of the bin's pixels about their mean (0: not known).
    double spread(std::size_t i) const {
        if (squares.empty() || n[i] < 2.0) return 0.0;
        return std::max(0.0, (squares[i] - sum[i] * sum[i] / n[i]) / (n[i] - 1.0));
    }
};

// The variance of one pixel's counts at a level read off bins: the scatter
// of their pixels (the median of the bins', so that a ring's flank inside
// a bin does not count), never less than the counting noise of the level
// (Poisson) nor than one count.  A detector's read noise adds to the
// counting noise: assumed Poisson, the counts of a CCD's background would
// make its chance peaks stand "5 errors" clear.
double pixel_variance(std::vector<double> spreads, double level) {
    double v = std::max(level, 1.0);
    if (!spreads.empty()) {
        std::nth_element(spreads.begin(), spreads.begin() + static_cast<std::ptrdiff_t>(spreads.size() / 2),
                         spreads.end());
        v = std::max(v, spreads[spreads.size() / 2]);
    }
    return v;
}
void profile_about(const Cells& c, double cx, double cy, Profile& p) {
    std::fill(p.sum.begin(), p.sum.end(), 0.0);
    std::fill(p.n.begin(), p.n.end(), 0.0);
    const double inv = 1.0 / p.bin;
    const std::size_t bins = p.sum.size();
    const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
    // Every candidate centre goes through all cells: plain pointers keep the
    // loop lean in unoptimised builds too.
    const float *x = c.x.data(), *y = c.y.data(), *cell_sum = c.sum.data(), *cell_n = c.n.data();
    double *sum = p.sum.data(), *n = p.n.data();
    const std::size_t cells = c.x.size();
    for (std::size_t i = 0; i < cells; ++i) {
        const float dx = x[i] - fx, dy = y[i] - fy;
        const double q = (std::sqrt(dx * dx + dy * dy) - p.r_lo) * inv;
        if (q < 0.0) continue;
        const std::size_t b = static_cast<std::size_t>(q);
        if (b >= bins) continue;
        sum[b] += cell_sum[i];
        n[b] += cell_n[i];
    }
}

// The profile less its running mean over k bins either side: what stands
// out of the slowly varying background (the rings).  Bins without pixels
// read 0.
std::vector<double> contrast(const Profile& p, std::size_t k) {
    const std::size_t bins = p.sum.size();
    std::vector<double> mean(bins), have(bins), out(bins);
    std::vector<double> cm(bins + 1), ch(bins + 1);
    for (std::size_t i = 0; i < bins; ++i) {
        have[i] = p.n[i] > 0.0 ? 1.0 : 0.0;
        mean[i] = p.mean(i);
        cm[i + 1] = cm[i] + mean[i];
        ch[i + 1] = ch[i] + have[i];
    }
    for (std::size_t i = 0; i < bins; ++i) {
        if (have[i] == 0.0) continue;
        const std::size_t lo = i >= k ? i - k : 0, hi = std::min(bins, i + k + 1);
        const double count = ch[hi] - ch[lo];
        out[i] = mean[i] - (cm[hi] - cm[lo]) / count;
    }
    return out;
}

// How sharp the profile about (cx, cy) is: the rings' contrast, each bin
// weighted by its pixels.
double sharpness(const Cells& c, double cx, double cy, Profile& p, std::size_t k) {
    profile_about(c, cx, cy, p);
    const std::vector<double> hp = contrast(p, k);
    double score = 0.0;
    for (std::size_t i = 0; i < hp.size(); ++i) score += p.n[i] * hp[i] * hp[i];
    return score;
}

double tand(double degrees) { return std::tan(degrees * std::numbers::pi / 180.0); }

// Whether a bin holds enough of its circle (a twentieth: rings beyond the
// frame along the axes still show in its corners) to speak for the ring.
bool covered(const Profile& p, std::size_t i) {
    const double r = p.radius(i);
    return r >= 2.0 && p.n[i] >= std::max(8.0, 0.05 * 2.0 * std::numbers::pi * r * p.bin);
}

// The profile of the whole frame about (cx, cy) in bins of `bin` pixels.
Profile whole_profile(const Cells& cells, const CalibrateFrame& f, double cx, double cy, double bin) {
    Profile p;
    p.bin = bin;
    const double reach = std::hypot(std::max(cx, f.ncols - 1 - cx), std::max(cy, f.nrows - 1 - cy)) + 2.0;
    const std::size_t bins = static_cast<std::size_t>(reach / bin) + 1;
    p.sum.assign(bins, 0.0);
    p.n.assign(bins, 0.0);
    profile_about(cells, cx, cy, p);
    return p;
}

}  // namespace

StatusCode calibrate_frame_read(std::span<const std::int32_t> image, HeaderIn header, CalibrateFrame& out) {
    IntegrateFrameItems items;
    const StatusCode status = integrate_read_frame_items(header, items);
    if (status != 0) return status;
    out.nrows = items.nrows;
    out.ncols = items.ncols;
    const FraImageSet set =
        fra_image_set(std::as_bytes(image), items.nrows, items.ncols, items.npixelb, items.noverfl);
    const OverflowIndex index(set.table, items.noverfl);
    FraImageSet indexed = set;
    indexed.index = &index;
    const ActiveAreaTest area;
    const std::size_t cols = static_cast<std::size_t>(std::max(items.ncols, 0));
    out.counts.assign(static_cast<std::size_t>(std::max(items.nrows, 0)) * cols, -1.0F);
    std::vector<std::int32_t> counts(cols);
    for (std::int32_t r = 0; r < items.nrows; ++r) {
        std::int64_t lo = 0, hi = 0;
        area.row_span(r, lo, hi);
        hi = std::min<std::int64_t>(hi, items.ncols);
        if (lo >= hi) continue;
        const std::uint8_t* mask = area.mask_row(r);
        float* row = out.counts.data() + static_cast<std::size_t>(r) * cols;
        // The row's span of the active area, read from its bytes at once.
        fra_get_row(r, static_cast<std::int32_t>(lo), items.ncols, indexed,
                    std::span(counts).first(static_cast<std::size_t>(hi - lo)));
        for (std::int64_t c = lo; c < hi; ++c) {
            if ((mask[c] & 1) != 0) continue;
            row[c] = static_cast<float>(std::max(counts[static_cast<std::size_t>(c - lo)], 0));
        }
    }
    return 0;
}

bool calibrate_search(const CalibrateFrame& frame, std::span<const float> two_theta,
                      const CalibrateSearchRange& range, double& cx, double& cy, double& d) {
    if (two_theta.empty() || frame.nrows < 16 || frame.ncols < 16) return false;
    const double side = std::max(frame.nrows, frame.ncols);
    const double innermost = *std::min_element(two_theta.begin(), two_theta.end());
    const double d_low = d * (1.0 - range.distance_share), d_high = d * (1.0 + range.distance_share);

    // The centre: on a grid of candidates about the best so far, each level
    // with cells and steps half those of the one before.
    double cell = std::max(1.0, std::floor(side / 256.0));
    double step = std::max(1.0, 0.75 * cell);
    while (range.centre_range / step > 12.0) {
        step *= 2.0;
        cell *= 2.0;
    }
    double span = std::ceil(range.centre_range / step) * step;
    // The innermost rings lie inside the beam stop's shadow least of all;
    // the profile starts halfway to the innermost ring at its nearest.
    const double r_lo = std::max(3.0, 0.5 * d_low * tand(innermost));
    const double reach = std::hypot(side, side);
    double best_x = cx, best_y = cy;
    for (;;) {
        const Cells cells = make_cells(frame, static_cast<std::int32_t>(cell));
        Profile p;
        p.r_lo = r_lo;
        p.bin = std::max(1.0, cell / 2.0);
        p.sum.assign(static_cast<std::size_t>((reach - r_lo) / p.bin) + 1, 0.0);
        p.n.assign(p.sum.size(), 0.0);
        const std::size_t k =
            static_cast<std::size_t>(std::ceil(std::max({4.0, 2.0 * cell, range.width}) / p.bin));
        double best = -1.0, bx = best_x, by = best_y;
        const std::int32_t n = round_int(span / step);
        for (std::int32_t j = -n; j <= n; ++j)
            for (std::int32_t i = -n; i <= n; ++i) {
                const double x = best_x + i * step, y = best_y + j * step;
                const double s = sharpness(cells, x, y, p, k);
                if (s > best) {
                    best = s;
                    bx = x;
                    by = y;
                }
            }
        if (best <= 0.0) return false;
        best_x = bx;
        best_y = by;
        if (step <= 1.0) break;
        span = step;
        step = std::max(1.0, step / 3.0);
        cell = std::max(1.0, std::floor(cell / 2.0));
    }

    // The distance: the standard's rings on the peaks of the profile about
    // that centre.
    const double cell_d = std::max(1.0, std::floor(side / 1024.0));
    const Cells cells = make_cells(frame, static_cast<std::int32_t>(cell_d));
    const Profile p = whole_profile(cells, frame, best_x, best_y, 0.5 * cell_d);
    const std::vector<double> hp =
        contrast(p, static_cast<std::size_t>(std::ceil(std::max({4.0, 2.0 * cell_d, range.width}) / p.bin)));
    double covered_out = 0.0;
    for (std::size_t i = 0; i < hp.size(); ++i)
        if (covered(p, i)) covered_out = p.radius(i);
    double outer = 0.0;
    for (const float t : two_theta)
        if (d_low * tand(t) <= covered_out) outer = std::max(outer, tand(t));
    if (outer <= 0.0) return false;
    auto at = [&](double r) {
        const double q = r / p.bin - 0.5;
        if (q < 0.0) return 0.0;
        const std::size_t i = static_cast<std::size_t>(q);
        if (i + 1 >= hp.size() || !covered(p, i) || !covered(p, i + 1)) return 0.0;
        return hp[i] + (q - static_cast<double>(i)) * (hp[i + 1] - hp[i]);
    };
    const double d_step = std::max(0.25 * p.bin / outer, (d_high - d_low) / 20000.0);
    double best = 0.0, best_d = 0.0;
    for (double dd = d_low; dd <= d_high; dd += d_step) {
        double s = 0.0;
        for (const float t : two_theta) s += at(dd * tand(t));
        if (s > best) {
            best = s;
            best_d = dd;
        }
    }
    if (best <= 0.0) return false;
    cx = best_x;
    cy = best_y;
    d = best_d;
    return true;
}

namespace {

// The profile of the frame's pixels by their ring radius about (cx, cy), in
// bins of half a pixel.
Profile ring_profile(const CalibrateFrame& f, double cx, double cy, const CalibrateRadius& radius) {
    constexpr double kBin = 0.5;
    const CalibrateRadius about = radius ? radius : [](double dx, double dy) { return std::hypot(dx, dy); };
    Profile p;
    p.bin = kBin;
    // The furthest radius among the frame's corners and edge middles; a
    // swung detector's rings far beyond the frame are not wanted.
    const double right = f.ncols - 1, bottom = f.nrows - 1;
    double reach = 0.0;
    for (const double x : {0.0, right / 2.0, right})
        for (const double y : {0.0, bottom / 2.0, bottom}) {
            const double r = about(x - cx, y - cy);
            if (std::isfinite(r)) reach = std::max(reach, r);
        }
    reach = std::min(reach, 8.0 * std::max(f.nrows, f.ncols)) + 2.0;
    const std::size_t bins = static_cast<std::size_t>(reach / kBin) + 1;
    p.sum.assign(bins, 0.0);
    p.n.assign(bins, 0.0);
    p.squares.assign(bins, 0.0);
    // Neighbouring pixels mostly share a bin: their sums go in once per run
    // of them (the counts are whole numbers, so the sums are the same in
    // any order).
    const bool facing = !radius;
    for (std::int32_t r = 0; r < f.nrows; ++r) {
        const float* v = f.counts.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(f.ncols);
        const double dy = r - cy, dy2 = dy * dy;
        std::size_t run = bins;
        double run_sum = 0.0, run_n = 0.0, run_squares = 0.0;
        auto flush = [&] {
            if (run >= bins) return;
            p.sum[run] += run_sum;
            p.n[run] += run_n;
            p.squares[run] += run_squares;
        };
        for (std::int32_t c = 0; c < f.ncols; ++c) {
            if (v[c] < 0.0F) continue;
            const double q = (facing ? std::sqrt((c - cx) * (c - cx) + dy2) : radius(c - cx, dy)) / kBin;
            if (!(q >= 0.0) || q >= static_cast<double>(bins)) continue;
            const std::size_t b = static_cast<std::size_t>(q);
            if (b != run) {
                flush();
                run = b;
                run_sum = run_n = run_squares = 0.0;
            }
            run_sum += v[c];
            run_n += 1.0;
            run_squares += static_cast<double>(v[c]) * v[c];
        }
        flush();
    }
    return p;
}

// How far bin i stands above the profile on either side of it, the sides
// being the bins from h / 2 to h pixels away (the higher side counts), and
// the error of that height from the noise of the sides' pixels.  false when
// a side is not covered.  Bins inside lit_from (a beam stop's shadow) are
// no side: the inner side is then the lit bins alone, at least two.
struct Height {
    double net = 0.0, error = 1.0;
};
bool height_at(const Profile& p, std::size_t i, double h, Height& out, double lit_from = 0.0) {
    const double bins = h / p.bin;
    const std::size_t near = static_cast<std::size_t>(std::ceil(bins / 2.0)),
                      far = static_cast<std::size_t>(std::ceil(bins));
    if (i < far || i + far >= p.sum.size() || near < 1) return false;
    double side = 0.0;
    std::vector<double> spreads;
    for (const int sign : {-1, 1}) {
        std::vector<double> v;
        for (std::size_t k = near; k <= far; ++k) {
            const std::size_t b = sign < 0 ? i - k : i + k;
            if (!covered(p, b)) return false;
            if (p.radius(b) < lit_from) continue;
            v.push_back(p.mean(b));
            spreads.push_back(p.spread(b));
        }
        if (v.size() < 2) return false;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        side = std::max(side, v[v.size() / 2]);
    }
    out.net = p.mean(i) - side;
    out.error = std::sqrt(pixel_variance(std::move(spreads), side) / std::max(p.n[i], 1.0));
    return true;
}

constexpr double kClear = 5.0;     // a peak stands this many errors clear
constexpr double kStrong = 0.25;   // of the list's rings' median height
constexpr double kExpected = 10.0; // a missing ring would stand this many errors clear
constexpr double kLacking = 0.25;  // and shows less than this share of it

// Whether bin i (2 bins from either end at least) is the top of a peak of
// the profile, the highest of the two bins either side, that stands kClear
// errors above its sides (side_h: as height_at); its height in out.
bool clear_peak(const Profile& p, std::size_t i, double side_h, Height& out, double lit_from = 0.0) {
    if (i < 2 || i + 2 >= p.sum.size() || p.radius(i) < 3.0 || !covered(p, i)) return false;
    for (std::size_t k = i - 2; k <= i + 2; ++k)
        if (k != i && p.mean(k) >= p.mean(i)) return false;
    return height_at(p, i, side_h, out, lit_from) && out.net > kClear * out.error;
}

}  // namespace

CalibrateRingCheck calibrate_check_rings(const CalibrateFrame& frame, std::span<const float> two_theta,
                                         std::span<const float> intensity, double width, double cx, double cy,
                                         double d, const CalibrateRadius& radius, double share,
                                         std::span<const float> hidden) {
    CalibrateRingCheck out;
    if (frame.nrows < 16 || frame.ncols < 16 || !(d > 0.0)) return out;
    const Profile p = ring_profile(frame, cx, cy, radius);
    struct Ring {
        double r, intensity;
    };
    const bool weighed = intensity.size() >= two_theta.size();
    std::vector<Ring> radii;
    for (std::size_t k = 0; k < two_theta.size(); ++k) {
        const float t = two_theta[k];
        if (t > 0.0F && t < 89.0F) radii.push_back({d * tand(t), weighed ? std::max(intensity[k], 0.0F) : 0.0});
    }
    std::sort(radii.begin(), radii.end(), [](const Ring& a, const Ring& b) { return a.r < b.r; });
    // Lines at one radius are one ring of their summed intensity.
    std::vector<Ring> merged;
    for (const Ring& g : radii) {
        if (!merged.empty() && g.r - merged.back().r < 1.0e-6 * g.r)
            merged.back().intensity += g.intensity;
        else
            merged.push_back(g);
    }
    radii = merged;
    auto gap_of = [&](std::size_t k) {
        double gap = 1.0e30;
        if (k > 0) gap = std::min(gap, radii[k].r - radii[k - 1].r);
        if (k + 1 < radii.size()) gap = std::min(gap, radii[k + 1].r - radii[k].r);
        return gap;
    };
    const double side_h = std::max(3.0, width);
    // Per ring of the list: on its peak (its height), or without a peak (the
    // most it shows near its place).
    struct Seen {
        double intensity, net, error;
        bool on_peak;
    };
    std::vector<Seen> rings;
    for (std::size_t k = 0; k < radii.size(); ++k) {
        const double r = radii[k].r;
        const double h = std::min(0.45 * gap_of(k), std::max(3.0, 2.0 * width));
        if (h < 1.5) continue;
        const double lo = (r - h) / p.bin - 0.5, hi = (r + h) / p.bin - 0.5;
        if (lo < 0.0) continue;
        const std::size_t first = static_cast<std::size_t>(std::ceil(lo)),
                          last = static_cast<std::size_t>(std::floor(hi));
        if (last >= p.sum.size() || last < first + 4) continue;
        bool whole = true;
        for (std::size_t i = first; i <= last; ++i) whole = whole && covered(p, i);
        if (!whole) continue;
        std::vector<double> v;
        std::size_t top = first;
        for (std::size_t i = first; i <= last; ++i) {
            v.push_back(p.mean(i));
            if (p.mean(i) > p.mean(top)) top = i;
        }
        std::vector<double> sorted(v), spreads;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (std::size_t i = first; i <= last; ++i) spreads.push_back(p.spread(i));
        // Standing clear of the noise of its bin.
        const double noise = std::sqrt(pixel_variance(std::move(spreads), median) / p.n[top]);
        const double tolerance = std::max(1.0, share * h);
        bool on = false;
        if (p.mean(top) - median > kClear * noise) {
            ++out.seen;
            if (top != first && top != last) {
                const double y0 = p.mean(top - 1), y1 = p.mean(top), y2 = p.mean(top + 1);
                const double curve = y0 - 2.0 * y1 + y2;
                const double vertex = p.radius(top) + (curve < 0.0 ? 0.5 * (y0 - y2) / curve * p.bin : 0.0);
                on = std::fabs(vertex - r) <= tolerance;
                if (on) ++out.on_peak;
            }
        }
        // The ring's height: the most it stands above its sides near its place.
        Seen s{radii[k].intensity, -1.0e30, 1.0, on};
        const std::size_t centre = static_cast<std::size_t>(std::max(0.0, r / p.bin - 0.5));
        const std::size_t reach = static_cast<std::size_t>(std::ceil(tolerance / p.bin));
        for (std::size_t i = centre > reach ? centre - reach : 0; i <= centre + reach; ++i) {
            Height ht;
            if (height_at(p, i, side_h, ht) && ht.net > s.net) {
                s.net = ht.net;
                s.error = ht.error;
            }
        }
        if (s.net > -1.0e30) rings.push_back(s);
    }
    std::vector<double> heights, per_intensity;
    for (const Seen& s : rings)
        if (s.on_peak && s.net > 0.0) {
            heights.push_back(s.net);
            if (s.intensity > 0.0) per_intensity.push_back(s.net / s.intensity);
        }
    if (heights.empty()) return out;
    auto median_of = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // The frame's rings between and inside the list's rings that none of
    // them explains.
    const double strong = kStrong * median_of(heights);
    const double outermost = radii.back().r;
    for (std::size_t i = 2; i + 2 < p.sum.size() && p.radius(i) < outermost; ++i) {
        Height ht;
        if (!clear_peak(p, i, side_h, ht) || ht.net < strong) continue;
        const double at = p.radius(i);
        // A ring explains what lies near it, by its gap to its neighbours or
        // to the beam, whichever is nearer: a list of one ring has no
        // neighbour, and the order inside it lies half its radius away.
        bool explained = false;
        for (std::size_t k = 0; k < radii.size() && !explained; ++k)
            explained = std::fabs(at - radii[k].r) <= std::max(2.0, 0.15 * std::min(gap_of(k), radii[k].r));
        // A line left out behind a beam stop whose ring shows all the same.
        for (const float t : hidden)
            explained = explained || (t > 0.0F && t < 89.0F && std::fabs(at - d * tand(t)) <= 2.0);
        if (!explained) ++out.between;
    }
    // The list's rings that would stand out by far, by their intensity
    // against the rings on their peaks, and show next to nothing.
    if (weighed && !per_intensity.empty()) {
        const double scale = median_of(per_intensity);
        for (const Seen& s : rings) {
            const double expected = scale * s.intensity;
            if (!s.on_peak && expected >= kExpected * s.error && s.net < kLacking * expected) ++out.missing;
        }
    }
    return out;
}

bool calibrate_shows_rings(const CalibrateFrame& frame, double width, double cx, double cy) {
    if (frame.nrows < 16 || frame.ncols < 16) return false;
    const Profile p = ring_profile(frame, cx, cy, {});
    const double side_h = std::max(3.0, width);
    Height ht;
    for (std::size_t i = 2; i + 2 < p.sum.size(); ++i)
        if (clear_peak(p, i, side_h, ht)) return true;
    return false;
}

CalibrateSight calibrate_sight(const CalibrateFrame& frame, double width, double cx, double cy) {
    CalibrateSight out;
    if (frame.nrows < 16 || frame.ncols < 16) return out;
    const Profile p = ring_profile(frame, cx, cy, {});
    std::vector<double> levels;
    for (std::size_t i = 0; i < p.sum.size(); ++i)
        if (covered(p, i)) {
            levels.push_back(p.mean(i));
            out.reach = p.radius(i);
        }
    if (levels.empty()) return out;
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const double dark = 0.5 * levels[levels.size() / 2];
    std::size_t lit = 0;
    while (lit < p.sum.size() && (!covered(p, lit) || p.mean(lit) < dark)) ++lit;
    out.shadow = static_cast<double>(lit) * p.bin;
    const double side_h = std::max(3.0, width);
    // Next to the shadow a ring's inner side is the lit bins between them
    // (the shadow's edge, lit on one side only, is no ring).
    const double lit_from = out.shadow + 1.0;
    for (std::size_t i = 2; i + 2 < p.sum.size(); ++i) {
        if (p.radius(i) <= lit_from) continue;
        Height ht;
        if (!clear_peak(p, i, side_h, ht, lit_from)) continue;
        const double y0 = p.mean(i - 1), y1 = p.mean(i), y2 = p.mean(i + 1);
        const double curve = y0 - 2.0 * y1 + y2;
        const double vertex = p.radius(i) + (curve < 0.0 ? 0.5 * (y0 - y2) / curve * p.bin : 0.0);
        out.rings.push_back({vertex, ht.net});
    }
    return out;
}

}  // namespace drav
