// The area shares and the bin table: the share rule on corner patterns, the
// sharing of one pixel among bins, the table against a plain per-pixel loop
// and against a supersampled frame, and the thread count.
#include "integration/bin_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "integration/bin_share.h"
#include "support/test_values.h"

namespace drav {
namespace {

using testing::kDeg;

TEST(BinShare, ShareBelowALevel) {
    struct Case {
        std::array<float, 4> corners;
        float level;
        double below;
    } cases[] = {
        {{0, 0, 0, 0}, 1.0F, 1.0},          // k = 4
        {{2, 2, 2, 2}, 1.0F, 0.0},          // k = 0
        {{0, 2, 2, 2}, 1.0F, 0.125},        // k = 1: a corner triangle
        {{0, 0, 2, 2}, 1.0F, 0.5},          // k = 2: half, cut across
        {{0, 0, 0, 2}, 1.0F, 0.875},        // k = 3
        {{0, 0, 4, 4}, 1.0F, 0.25},         // k = 2, cut near the low side
        {{0, 1, 2, 1}, 1.0F, 0.5},          // one corner on the level: the diagonal
        {{0, 0, 2, 1}, 1.0F, 0.75},         // two below, one on, one above
        {{0, 0, 1, 1.5F}, 1.0F, 5.0 / 6.0}, // the same shape, other cut
        {{1, 1, 1, 2}, 1.0F, 0.0},          // three on the level, one above
        {{1, 1, 1, 1}, 1.0F, 0.0},          // all on the level
        {{0, 2, 0, 2}, 1.0F, 0.5},          // saddle: first two crossings
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(bin_share_below(c.corners, c.level), c.below, 1e-12)
            << c.corners[0] << "," << c.corners[1] << "," << c.corners[2] << "," << c.corners[3];
        // The order is cyclic: a rotation or reversal of the corners cuts the
        // same pixel (the saddle apart, whose two cuts are both half).
        std::array<float, 4> turned{c.corners[1], c.corners[2], c.corners[3], c.corners[0]};
        EXPECT_NEAR(bin_share_below(turned, c.level), c.below, 1e-12);
        const std::array<float, 5> five{c.corners[0], c.corners[1], c.corners[2], c.corners[3],
                                        c.corners[0]};
        float below = -1.0F, above = -1.0F;
        INTEGRATE_EDGE_SHARE(true, c.level, five, below);
        INTEGRATE_EDGE_SHARE(false, c.level, five, above);
        EXPECT_NEAR(below, c.below, 1e-6);
        EXPECT_NEAR(above, 1.0 - c.below, 1e-6);
    }
}

TEST(BinShare, SeamJoin) {
    struct Case {
        std::array<float, 4> in, out;
        bool moved;
    } cases[] = {
        {{179, -179, -178, 178}, {-181, -179, -178, -182}, true},
        {{10, 20, 30, 40}, {10, 20, 30, 40}, false},
        {{-90, 90, 90, -90}, {-90, 90, 90, -90}, false},  // a spread of exactly 180
    };
    for (const Case& c : cases) {
        std::array<float, 4> v = c.in;
        EXPECT_EQ(bin_join_seam(v), c.moved);
        EXPECT_EQ(v, c.out);
    }
}

TEST(BinShare, AxisCount) {
    EXPECT_EQ(bin_axis_count(10.0F, 20.0F, 0.5F), 21);
    EXPECT_EQ(bin_axis_count(0.0F, 1000.0F, 0.01F), kMaxBins);
    EXPECT_EQ(bin_axis_count(2.0F, 2.1F, 5.0F), 1);
    EXPECT_EQ(bin_axis_count(1.0F, 2.0F, 0.0F), 1);
}

// Shares of one pixel over the bins: they sum to 1 over the bins it touches
// and nothing goes outside 1..count.
TEST(BinShare, PixelSharesSumToOneInsideTheAxis) {
    const BinAxis axis{10.0, 0.5, 8};  // bins centred 10.0 .. 13.5
    struct Case {
        std::array<float, 4> corners;
        double inside;  // the share that falls in 1..count
    } cases[] = {
        {{11.1F, 11.2F, 11.3F, 11.15F}, 1.0},   // one bin
        {{11.1F, 11.4F, 11.5F, 11.2F}, 1.0},    // across an edge
        {{10.0F, 12.0F, 13.0F, 11.0F}, 1.0},    // many bins
        {{9.0F, 9.4F, 10.0F, 9.6F}, -1.0},      // partly below bin 1
        {{13.5F, 13.9F, 14.2F, 13.6F}, -1.0},   // partly above the last bin
        {{5.0F, 5.5F, 6.0F, 5.2F}, 0.0},        // all below
        {{20.0F, 21.0F, 22.0F, 20.5F}, 0.0},    // all above
    };
    for (const Case& c : cases) {
        std::map<std::int32_t, double> got;
        const auto [lo, hi] = std::minmax_element(c.corners.begin(), c.corners.end());
        bin_share_pixel(axis, c.corners, *lo, *hi, [&](std::int32_t b, double s) { got[b] += s; });
        double sum = 0.0;
        for (const auto& [b, s] : got) {
            EXPECT_GE(b, 1);
            EXPECT_LE(b, axis.count);
            sum += s;
        }
        // The share inside the axis from the level rule itself.
        const double below_first = bin_share_below(c.corners, axis.begin - 0.5 * axis.step);
        const double below_last =
            bin_share_below(c.corners, axis.begin + (axis.count - 0.5) * axis.step);
        const double expected = c.inside >= 0.0 ? c.inside : below_last - below_first;
        EXPECT_NEAR(sum, expected, 1e-9) << c.corners[0];
        if (c.inside < 0.0) {
            EXPECT_GT(sum, 0.05);
            EXPECT_LT(sum, 0.95);
        }
    }
}

// ---- The table --------------------------------------------------------------------

// A frame's geometry and counts for the table.
struct TableFrame {
    std::int32_t n = 120;
    float swing = 0.0F;
    float distance = 300.0F;
    float cx = 60.3F, cy = 59.6F;
    std::vector<std::int32_t> counts;

    BinRequest request(BinQuantity quantity, float t0, float t1, float c0, float c1, float step,
                       bool normalised) const {
        BinRequest q;
        q.quantity = quantity;
        q.two_theta_begin = t0;
        q.two_theta_end = t1;
        q.chi_begin = c0;
        q.chi_end = c1;
        q.step = step;
        q.normalised = normalised;
        q.detector = geo_detector_state(distance, swing, 1.5418F);
        q.distance = distance;
        q.grid = {n, n, cx, cy};
        q.rect = {0, n - 1, 0, n - 1};
        return q;
    }
    void fill(const std::function<std::int32_t(std::int32_t, std::int32_t)>& f) {
        counts.resize(static_cast<std::size_t>(n) * n);
        for (std::int32_t y = 0; y < n; ++y)
            for (std::int32_t x = 0; x < n; ++x) counts[static_cast<std::size_t>(y) * n + x] = f(x, y);
    }
};

// A usable test of single pixels, asked a row at a time as the table asks.
std::function<void(std::int32_t, std::int32_t, std::span<std::uint8_t>)> pixels_where(
    std::function<bool(std::int32_t, std::int32_t)> usable) {
    return [usable](std::int32_t y, std::int32_t x_lo, std::span<std::uint8_t> flags) {
        for (std::size_t i = 0; i < flags.size(); ++i)
            flags[i] = usable(x_lo + static_cast<std::int32_t>(i), y) ? 1 : 0;
    };
}

BinRun serial_run() {
    BinRun run;
    run.threads = 1;
    return run;
}

// The per-pixel loop written out plainly over the whole-frame maps, with no
// table: the reference the table must reproduce.
void reference(const BinRequest& q, const std::vector<std::int32_t>& counts,
               std::vector<double>& intensity, std::vector<double>& weight) {
    const std::int32_t n = q.grid.ncols;
    std::vector<float> t(static_cast<std::size_t>(n) * n), c(t.size());
    std::vector<float> ct(static_cast<std::size_t>(n + 1) * (n + 1)), cc(ct.size());
    ASSERT_EQ(geo_fill_pixel_maps(q.detector, q.grid, t, c, 1), 0);
    ASSERT_EQ(geo_fill_corner_maps(q.detector, q.grid, ct, cc, 1), 0);
    const bool chi_bins = q.quantity == BinQuantity::kChi;
    const double begin = chi_bins ? q.chi_begin : q.two_theta_begin;
    const double end = chi_bins ? q.chi_end : q.two_theta_end;
    const std::int32_t nb = static_cast<std::int32_t>(std::round((end - begin) / q.step)) + 1;
    intensity.assign(static_cast<std::size_t>(nb), 0.0);
    weight.assign(static_cast<std::size_t>(nb), 0.0);
    const auto corners = [&](const std::vector<float>& m, std::int32_t x, std::int32_t y) {
        const auto at = [&](std::int32_t i, std::int32_t j) { return m[static_cast<std::size_t>(j) * (n + 1) + i]; };
        return std::array<float, 4>{at(x, y + 1), at(x + 1, y + 1), at(x + 1, y), at(x, y)};
    };
    const auto bin_of = [&](double v) { return static_cast<std::int32_t>(std::round((v - begin) / q.step)) + 1; };
    const auto put = [&](const std::array<float, 4>& k, double vmin, double vmax, double g, double cnt, double w) {
        const std::int32_t b1 = bin_of(vmin), b2 = bin_of(vmax);
        const auto add = [&](std::int32_t b, double s) {
            if (b < 1 || b > nb) return;
            intensity[static_cast<std::size_t>(b - 1)] += s * g * cnt;
            weight[static_cast<std::size_t>(b - 1)] += s * g * w;
        };
        if (b1 == b2) {
            add(b1, 1.0);
            return;
        }
        double previous = 0.0;
        for (std::int32_t b = b1; b <= b2; ++b) {
            const double a = bin_share_below(k, begin + (b - 0.5) * q.step);
            add(b, a - previous);
            previous = a;
        }
    };
    for (std::int32_t y = 0; y < n; ++y) {
        for (std::int32_t x = 0; x < n; ++x) {
            std::uint8_t usable = 1;
            if (q.usable) q.usable(y, x, std::span<std::uint8_t>(&usable, 1));
            if (usable == 0) continue;
            const std::size_t i = static_cast<std::size_t>(y) * n + x;
            const double cnt = counts[i];
            if (!q.normalised && cnt == 0.0) continue;
            const double dx = x - q.grid.centre_x, dy = q.grid.centre_y - y, d2 = double(q.distance) * q.distance;
            const double w = q.normalised ? d2 / (dx * dx + dy * dy + d2) : 1.0;
            if (!chi_bins) {
                // Over less than a whole turn, the share of the pixel inside the chi range.
                const double g = q.chi_end - q.chi_begin < 360.0F
                                     ? bin_chi_share_inside(corners(cc, x, y), q.chi_begin, q.chi_end)
                                     : 1.0;
                if (!(g > 0.0)) continue;
                const std::array<float, 4> k = corners(ct, x, y);
                double vmin = t[i], vmax = t[i];
                for (float v : k) vmin = std::min<double>(vmin, v), vmax = std::max<double>(vmax, v);
                if (vmax < std::max(0.0, q.two_theta_begin - q.step / 2.0) ||
                    vmin > std::min(180.0, q.two_theta_end + q.step / 2.0))
                    continue;
                put(k, vmin, vmax, g, cnt, w);
                continue;
            }
            // A pixel cut by a 2-theta edge: the share of its area inside.
            double g = 1.0;
            const std::array<float, 4> tk = corners(ct, x, y);
            const double tmin = std::min<double>(t[i], *std::min_element(tk.begin(), tk.end()));
            const double tmax = std::max<double>(t[i], *std::max_element(tk.begin(), tk.end()));
            if (tmin < q.two_theta_begin || tmax > q.two_theta_end) {
                if (tmax <= q.two_theta_begin || tmin >= q.two_theta_end) continue;
                g = (tmax > q.two_theta_end ? bin_share_below(tk, q.two_theta_end) : 1.0) -
                    (tmin < q.two_theta_begin ? bin_share_below(tk, q.two_theta_begin) : 0.0);
            }
            std::array<float, 4> k = corners(cc, x, y);
            const double lo = q.chi_begin - q.step / 2.0, hi = q.chi_end + q.step / 2.0;
            float kmin = *std::min_element(k.begin(), k.end()), kmax = *std::max_element(k.begin(), k.end());
            if (kmax - kmin > 180.0F) {
                const float mid = (kmin + kmax) / 2.0F;
                for (float& v : k)
                    if (v > mid) v -= 360.0F;
            }
            kmin = *std::min_element(k.begin(), k.end());
            kmax = *std::max_element(k.begin(), k.end());
            // Each turn at which the pixel reaches into lo..hi.
            for (double by = 360.0 * (std::floor((lo - kmax) / 360.0) + 1.0); kmin + by < hi; by += 360.0) {
                std::array<float, 4> moved = k;
                for (float& v : moved) v += static_cast<float>(by);
                put(moved, kmin + by, kmax + by, g, cnt, w);
            }
        }
    }
}

struct TableCase {
    const char* name;
    float swing;
    BinQuantity quantity;
    float t0, t1, c0, c1, step;
    bool normalised;
};

const TableCase kTableCases[] = {
    {"chi mode, swing 0", 0.0F, BinQuantity::kTwoTheta, 2.0F, 14.0F, -180.0F, 180.0F, 0.1F, true},
    {"chi mode, swing 20, sum", 20.0F, BinQuantity::kTwoTheta, 5.0F, 30.0F, -150.0F, 40.0F, 0.05F, false},
    {"chi mode, range past 180", 0.0F, BinQuantity::kTwoTheta, 1.0F, 12.0F, 100.0F, 300.0F, 0.2F, true},
    {"2-theta mode, swing 0", 0.0F, BinQuantity::kChi, 4.0F, 9.0F, -180.0F, 180.0F, 1.0F, true},
    {"2-theta mode, swing 20, sum", 20.0F, BinQuantity::kChi, 12.0F, 25.0F, -170.0F, 170.0F, 0.5F, false},
    {"2-theta mode, beyond 360", 0.0F, BinQuantity::kChi, 3.0F, 10.0F, -180.0F, 360.0F, 2.0F, true},
};

void expect_same_table(const BinTable& got, const BinTable& want, const char* name, std::int32_t threads) {
    ASSERT_EQ(got.chunks.size(), want.chunks.size()) << name << " threads " << threads;
    for (std::size_t k = 0; k < want.chunks.size(); ++k) {
        EXPECT_EQ(got.chunks[k].runs, want.chunks[k].runs) << name << " threads " << threads;
        EXPECT_EQ(got.chunks[k].share, want.chunks[k].share);
        EXPECT_EQ(got.chunks[k].run_first, want.chunks[k].run_first);
        EXPECT_EQ(got.chunks[k].wide_width, want.chunks[k].wide_width);
    }
    EXPECT_EQ(got.weight, want.weight) << name << " threads " << threads;
}

TEST(BinTable, MatchesThePlainLoopAndAnyThreadCount) {
    for (const TableCase& tc : kTableCases) {
        TableFrame f;
        f.swing = tc.swing;
        if (tc.swing != 0.0F) f.cx = -40.0F;  // the beam off the frame's left edge
        f.fill([](std::int32_t x, std::int32_t y) { return (x * 7 + y * 13) % 50 == 0 ? 0 : 100 + (x * 31 + y * 17) % 400; });
        BinRequest q = f.request(tc.quantity, tc.t0, tc.t1, tc.c0, tc.c1, tc.step, tc.normalised);
        // A few pixels not usable.
        q.usable = pixels_where([](std::int32_t x, std::int32_t y) { return (x + 3 * y) % 23 != 0; });
        std::vector<double> want_i, want_w;
        reference(q, f.counts, want_i, want_w);
        BinTable table;
        ASSERT_EQ(bin_table_build(q, serial_run(), table), 0) << tc.name;
        std::vector<double> got_i, got_w;
        ASSERT_EQ(bin_table_apply(table, {f.counts, 1.0F, 0.0F, 0}, serial_run(), got_i, got_w), 0);
        ASSERT_EQ(got_i.size(), want_i.size()) << tc.name;
        std::size_t filled = 0;
        for (std::size_t b = 0; b < want_i.size(); ++b) {
            EXPECT_NEAR(got_i[b], want_i[b], 1e-6 * std::fabs(want_i[b]) + 1e-9) << tc.name << " bin " << b;
            EXPECT_NEAR(got_w[b], want_w[b], 1e-6 * std::fabs(want_w[b]) + 1e-9) << tc.name << " bin " << b;
            if (want_w[b] > 0.0) ++filled;
        }
        EXPECT_GT(filled, want_i.size() / 3) << tc.name;

        const std::int32_t all = static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
        for (const std::int32_t threads : {2, 7, all}) {
            BinRun run;
            run.threads = threads;
            BinTable other;
            ASSERT_EQ(bin_table_build(q, run, other), 0);
            expect_same_table(other, table, tc.name, threads);
            std::vector<double> i2, w2;
            ASSERT_EQ(bin_table_apply(other, {f.counts, 1.0F, 0.0F, 0}, run, i2, w2), 0);
            EXPECT_EQ(i2, got_i) << tc.name << " threads " << threads;
            EXPECT_EQ(w2, got_w) << tc.name << " threads " << threads;
            // Chunk by chunk without keeping the table: the same bits.
            std::vector<double> i3, w3;
            ASSERT_EQ(bin_table_integrate(q, {f.counts, 1.0F, 0.0F, 0}, run, i3, w3), 0);
            EXPECT_EQ(i3, got_i) << tc.name << " threads " << threads;
            EXPECT_EQ(w3, got_w) << tc.name << " threads " << threads;
            // Built and applied in one pass: the same table and bits.
            BinTable fused;
            std::vector<double> i4, w4;
            ASSERT_EQ(bin_table_build_apply(q, {f.counts, 1.0F, 0.0F, 0}, run, fused, i4, w4), 0);
            EXPECT_EQ(i4, got_i) << tc.name << " threads " << threads;
            EXPECT_EQ(w4, got_w) << tc.name << " threads " << threads;
            expect_same_table(fused, table, tc.name, threads);
        }
    }
}

// The scaled counts less the baseline, negative counts (a difference of
// frames) as they are; the summation leaves out only what is 0.
TEST(BinTable, CountRule) {
    TableFrame f;
    f.fill([](std::int32_t x, std::int32_t) { return x % 2 == 0 ? 10 : 30; });
    const BinRequest q = f.request(BinQuantity::kTwoTheta, 2.0F, 14.0F, -180.0F, 180.0F, 1.0F, false);
    BinTable table;
    ASSERT_EQ(bin_table_build(q, serial_run(), table), 0);
    std::vector<double> i_scaled, w_scaled, i_plain, w_plain;
    // 10 x 1.5 + 0.9 = 15.9 -> 15, less 20: -5; 30 -> 45.9 -> 45, less 20: 25.
    ASSERT_EQ(bin_table_apply(table, {f.counts, 1.5F, 0.9F, 20}, serial_run(), i_scaled, w_scaled), 0);
    TableFrame odd = f;
    odd.fill([](std::int32_t x, std::int32_t) { return x % 2 == 0 ? -5 : 25; });
    ASSERT_EQ(bin_table_apply(table, {odd.counts, 1.0F, 0.0F, 0}, serial_run(), i_plain, w_plain), 0);
    for (std::size_t b = 0; b < i_plain.size(); ++b) {
        EXPECT_NEAR(i_scaled[b], i_plain[b], 1e-9 * std::fabs(i_plain[b])) << b;
        EXPECT_EQ(w_scaled[b], w_plain[b]) << b;
    }
    // Counts below 0 add what they are: linear in the count, every pixel
    // weighed; a count of 0 is left out of the summation's weights.
    const auto apply = [&](std::int32_t even, std::vector<double>& i, std::vector<double>& w) {
        TableFrame g = f;
        g.fill([even](std::int32_t x, std::int32_t) { return x % 2 == 0 ? even : 25; });
        ASSERT_EQ(bin_table_apply(table, {g.counts, 1.0F, 0.0F, 0}, serial_run(), i, w), 0);
    };
    std::vector<double> i_zero, w_zero, i_one, w_one;
    apply(0, i_zero, w_zero);
    apply(1, i_one, w_one);
    for (const std::int32_t low : {-1, -7, -100000}) {
        std::vector<double> i_neg, w_neg;
        apply(low, i_neg, w_neg);
        ASSERT_EQ(i_neg.size(), i_one.size());
        for (std::size_t b = 0; b < i_neg.size(); ++b) {
            const double want = i_zero[b] + low * (i_one[b] - i_zero[b]);
            EXPECT_NEAR(i_neg[b], want, 1e-9 * (std::fabs(want) + 1.0)) << low << " bin " << b;
        }
        EXPECT_EQ(w_neg, w_one) << low;
    }
}

// A pixel cut by a 2-theta edge of the 2-theta mode adds the share of its
// area inside the range, its count and weight alike, whichever side of the
// edge its centre lies: an edge a quarter of the pixel from its centre
// leaves a quarter or three quarters of it inside.
TEST(BinTable, APixelCutByATwoThetaEdgeAddsItsShareInside) {
    TableFrame f;
    f.fill([](std::int32_t, std::int32_t) { return 400; });
    const DetectorState d = geo_detector_state(f.distance, 0.0F, 1.5418F);
    const std::int32_t x = 100, y = 60;
    const double t = geo_two_theta(d, x - f.cx, f.cy - y);
    const double across = geo_two_theta(d, x + 0.5F - f.cx, f.cy - y) - geo_two_theta(d, x - 0.5F - f.cx, f.cy - y);
    // The pixel's area between t0 and t1, from 64 x 64 points.
    const auto inside = [&](double t0, double t1) {
        std::int32_t in = 0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                const double v = geo_two_theta(d, static_cast<float>(x - 0.5 + (i + 0.5) / 64.0 - f.cx),
                                               static_cast<float>(f.cy - (y - 0.5 + (j + 0.5) / 64.0)));
                in += v >= t0 && v <= t1 ? 1 : 0;
            }
        return in / 4096.0;
    };
    struct Case {
        double t0, t1;
    } cases[] = {
        {t - 5.0, t + 5.0},
        {t + across / 4.0, t + 5.0},  // the centre just outside
        {t - 5.0, t - across / 4.0},
        {t - across / 4.0, t + 5.0},  // the centre just inside
        {t - 5.0, t + across / 4.0},
        {t - across / 4.0, t + across / 4.0},  // both edges across the pixel
        {t + across, t + 5.0},        // past the corners
    };
    for (const Case& c : cases) {
        const double share = inside(c.t0, c.t1);
        BinRequest q = f.request(BinQuantity::kChi, static_cast<float>(c.t0), static_cast<float>(c.t1), 0.0F, 180.0F,
                                 180.0F, false);
        q.usable = pixels_where([&](std::int32_t px, std::int32_t py) { return px == x && py == y; });
        BinTable table;
        ASSERT_EQ(bin_table_build(q, serial_run(), table), 0);
        std::vector<double> in, w;
        ASSERT_EQ(bin_table_apply(table, {f.counts, 1.0F, 0.0F, 0}, serial_run(), in, w), 0);
        double sum = 0.0, weight = 0.0;
        for (std::size_t b = 0; b < in.size(); ++b) sum += in[b], weight += w[b];
        EXPECT_NEAR(sum, 400.0 * share, 400.0 * 0.01) << c.t0 << " to " << c.t1;
        EXPECT_NEAR(weight, share, 0.01) << c.t0 << " to " << c.t1;
    }
}

// The splitting against an independent supersampling: each pixel cut into
// 16 x 16 parts whose own double-precision angles pick their bin.
TEST(BinTable, AgreesWithSupersampledPixels) {
    for (const float swing : {0.0F, 20.0F}) {
        TableFrame f;
        f.n = 100;
        f.swing = swing;
        f.cx = swing == 0.0F ? 50.2F : -60.0F;
        f.cy = 49.7F;
        const double ca = std::cos(swing * kDeg), sa = std::sin(swing * kDeg), D = f.distance;
        const auto angle = [&](double dx, double dy) {
            const double X = D * ca + dx * sa, Y = D * sa - dx * ca;
            return std::acos(X / std::sqrt(X * X + Y * Y + dy * dy)) / kDeg;
        };
        f.fill([&](std::int32_t x, std::int32_t y) {
            return static_cast<std::int32_t>(1000.0 + 600.0 * std::sin(angle(x - f.cx, f.cy - y) * 0.4));
        });
        const float t0 = swing == 0.0F ? 2.0F : 8.0F, t1 = swing == 0.0F ? 10.0F : 26.0F;
        const float step = 0.5F;
        for (const bool normalised : {true, false}) {
            const BinRequest q = f.request(BinQuantity::kTwoTheta, t0, t1, -180.0F, 180.0F, step, normalised);
            BinTable table;
            ASSERT_EQ(bin_table_build(q, serial_run(), table), 0);
            std::vector<double> in, w;
            std::vector<std::int32_t> ones(f.counts.size(), 1);
            ASSERT_EQ(bin_table_apply(table, {normalised ? f.counts : ones, 1.0F, 0.0F, 0}, serial_run(), in, w), 0);
            const std::size_t nb = in.size();
            std::vector<double> area(nb), sc(nb), sw(nb);
            for (std::int32_t y = 0; y < f.n; ++y)
                for (std::int32_t x = 0; x < f.n; ++x) {
                    const double dx = x - f.cx, dy = f.cy - y;
                    const double wt = D * D / (dx * dx + dy * dy + D * D);
                    const double cnt = f.counts[static_cast<std::size_t>(y) * f.n + x];
                    for (int i = 0; i < 16; ++i)
                        for (int j = 0; j < 16; ++j) {
                            const double tt = angle(dx - 0.5 + (i + 0.5) / 16.0, dy - 0.5 + (j + 0.5) / 16.0);
                            const long b = std::lround((tt - t0) / step);
                            if (b < 0 || b >= static_cast<long>(nb)) continue;
                            area[static_cast<std::size_t>(b)] += 1.0 / 256.0;
                            sc[static_cast<std::size_t>(b)] += cnt / 256.0;
                            sw[static_cast<std::size_t>(b)] += wt / 256.0;
                        }
                }
            std::size_t compared = 0;
            for (std::size_t b = 0; b < nb; ++b) {
                // Bins of a few hundred pixels, away from the beam centre.
                if (area[b] < 300.0 || t0 + b * step < 3.0) continue;
                ++compared;
                if (normalised)
                    EXPECT_NEAR(10.0 * in[b] / w[b], 10.0 * sc[b] / sw[b], 0.01 * 10.0 * sc[b] / sw[b])
                        << "swing " << swing << " bin " << b;
                else
                    EXPECT_NEAR(in[b], area[b], 0.01 * area[b]) << "swing " << swing << " bin " << b;
            }
            EXPECT_GT(compared, 4U) << swing;
        }
    }
}

TEST(BinTable, BreakStopsBuildAndApply) {
    TableFrame f;
    f.fill([](std::int32_t, std::int32_t) { return 5; });
    const BinRequest q = f.request(BinQuantity::kTwoTheta, 2.0F, 14.0F, -180.0F, 180.0F, 0.1F, true);
    for (const std::int32_t threads : {1, 3}) {
        std::int32_t calls = 0;
        BinRun run;
        run.threads = threads;
        // One thread: a break at the third row.  More: the caller's first
        // check, which comes before the workers start.
        const std::int32_t at = threads == 1 ? 3 : 1;
        run.check_interrupt = [&calls, at] { return ++calls >= at ? 1 : 0; };
        BinTable table;
        EXPECT_EQ(bin_table_build(q, run, table), 1029) << threads;
        EXPECT_TRUE(table.chunks.empty());
        ASSERT_EQ(bin_table_build(q, serial_run(), table), 0);
        calls = 0;
        std::vector<double> in, w;
        EXPECT_EQ(bin_table_apply(table, {f.counts, 1.0F, 0.0F, 0}, run, in, w), 1029) << threads;
        calls = 0;
        EXPECT_EQ(bin_table_integrate(q, {f.counts, 1.0F, 0.0F, 0}, run, in, w), 1029) << threads;
        calls = 0;
        BinTable fused;
        EXPECT_EQ(bin_table_build_apply(q, {f.counts, 1.0F, 0.0F, 0}, run, fused, in, w), 1029) << threads;
        EXPECT_TRUE(fused.chunks.empty());
        // The workers also stop on the process-wide flag.
        std::atomic<std::int32_t> flag{1};
        BinRun flagged;
        flagged.threads = threads;
        flagged.break_flag = &flag;
        if (threads > 1) {
            EXPECT_EQ(bin_table_apply(table, {f.counts, 1.0F, 0.0F, 0}, flagged, in, w), 1029);
        }
    }
}

// The kept table: used again for an equal request and usable key, built
// again when any value differs, even by its last bit; a break keeps none.
TEST(BinTable, KeptTableFollowsEveryValueOfTheRequest) {
    TableFrame f;
    const BinRequest base = f.request(BinQuantity::kTwoTheta, 2.0F, 14.0F, -180.0F, 180.0F, 0.1F, true);
    const std::vector<std::int64_t> base_key{41, 0, 0, 119, 119, 238, 119, 119};
    const auto up = [](auto& v) { v = std::nextafter(v, std::numeric_limits<std::decay_t<decltype(v)>>::infinity()); };
    using Edit = std::function<void(BinRequest&, std::vector<std::int64_t>&)>;
    const std::vector<std::pair<const char*, Edit>> edits{
        {"quantity", [](BinRequest& q, auto&) { q.quantity = BinQuantity::kChi; }},
        {"2-theta begin", [&](BinRequest& q, auto&) { up(q.two_theta_begin); }},
        {"2-theta end", [&](BinRequest& q, auto&) { up(q.two_theta_end); }},
        {"chi begin", [&](BinRequest& q, auto&) { up(q.chi_begin); }},
        {"chi end", [&](BinRequest& q, auto&) { q.chi_end = 179.5F; }},
        {"step", [&](BinRequest& q, auto&) { up(q.step); }},
        {"method", [](BinRequest& q, auto&) { q.normalised = false; }},
        {"detector cos", [&](BinRequest& q, auto&) { up(q.detector.cos_alpha); }},
        {"detector sin", [&](BinRequest& q, auto&) { up(q.detector.sin_alpha); }},
        {"detector d cos", [&](BinRequest& q, auto&) { up(q.detector.d_cos_alpha); }},
        {"detector d sin", [&](BinRequest& q, auto&) { up(q.detector.d_sin_alpha); }},
        {"wavelength", [&](BinRequest& q, auto&) { up(q.detector.lambda); }},
        {"distance", [&](BinRequest& q, auto&) { up(q.distance); }},
        {"columns", [](BinRequest& q, auto&) { ++q.grid.ncols; }},
        {"rows", [](BinRequest& q, auto&) { ++q.grid.nrows; }},
        {"centre x", [&](BinRequest& q, auto&) { up(q.grid.centre_x); }},
        {"centre y", [&](BinRequest& q, auto&) { up(q.grid.centre_y); }},
        {"left", [](BinRequest& q, auto&) { ++q.rect.x_lo; }},
        {"right", [](BinRequest& q, auto&) { --q.rect.x_hi; }},
        {"top", [](BinRequest& q, auto&) { ++q.rect.y_lo; }},
        {"bottom", [](BinRequest& q, auto&) { --q.rect.y_hi; }},
        {"a usable test", [](BinRequest& q, auto&) { q.usable = pixels_where([](std::int32_t, std::int32_t) { return true; }); }},
        {"mask count", [](BinRequest&, std::vector<std::int64_t>& k) { ++k[0]; }},
        {"octagon", [](BinRequest&, std::vector<std::int64_t>& k) { --k[7]; }},
    };
    BinTableCache cache;
    const BinTable* table = nullptr;
    ASSERT_EQ(cache.table(base, base_key, serial_run(), table), 0);
    ASSERT_EQ(cache.builds(), 1);
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        BinRequest q = base;
        std::vector<std::int64_t> key = base_key;
        edit(q, key);
        const std::int64_t builds = cache.builds();
        ASSERT_EQ(cache.table(q, key, serial_run(), table), 0);
        EXPECT_EQ(cache.builds(), builds + 1);
        BinTable fresh;
        ASSERT_EQ(bin_table_build(q, serial_run(), fresh), 0);
        ASSERT_EQ(table->chunks.size(), fresh.chunks.size());
        for (std::size_t k = 0; k < fresh.chunks.size(); ++k) {
            EXPECT_EQ(table->chunks[k].runs, fresh.chunks[k].runs);
            EXPECT_EQ(table->chunks[k].share, fresh.chunks[k].share);
        }
        EXPECT_EQ(table->weight, fresh.weight);
        // Asked again: the kept table.
        const BinTable* again = nullptr;
        ASSERT_EQ(cache.table(q, key, serial_run(), again), 0);
        EXPECT_EQ(again, table);
        EXPECT_EQ(cache.builds(), builds + 1);
    }
    // A break while it builds keeps no table; the next call builds again.
    // The same for a table built while it is applied.
    BinRun broken = serial_run();
    broken.check_interrupt = [] { return 1; };
    EXPECT_EQ(cache.table(base, base_key, broken, table), 1029);
    EXPECT_EQ(cache.kept(), nullptr);
    const std::int64_t builds = cache.builds();
    ASSERT_EQ(cache.table(base, base_key, serial_run(), table), 0);
    EXPECT_EQ(cache.builds(), builds + 1);
    f.fill([](std::int32_t x, std::int32_t y) { return (x * y) % 97; });
    std::vector<double> in, w;
    cache.clear();
    EXPECT_EQ(cache.integrate(base, base_key, {f.counts, 1.0F, 0.0F, 0}, broken, in, w), 1029);
    EXPECT_EQ(cache.kept(), nullptr);
}

// The kept table's first call builds it while applying it, later calls
// apply it: the curves are those of a table built, then applied.  Counts
// that do not cover the frame give -1 and no curve, but the table is kept.
TEST(BinTable, KeptTableIntegratesAsBuiltThenApplied) {
    TableFrame f;
    const BinRequest q = f.request(BinQuantity::kTwoTheta, 2.0F, 14.0F, -180.0F, 180.0F, 0.1F, false);
    const std::vector<std::int64_t> key{7};
    BinTable fresh;
    ASSERT_EQ(bin_table_build(q, serial_run(), fresh), 0);
    BinRun run;
    run.threads = 3;
    BinTableCache cache;
    for (const std::int32_t frame : {0, 1, 2}) {
        SCOPED_TRACE(frame);
        f.fill([frame](std::int32_t x, std::int32_t y) { return (x * 31 + y * 17 + frame * 5) % (40 + frame); });
        const BinCounts counts{f.counts, 1.5F, 2.0F, 3};
        std::vector<double> want_i, want_w, got_i, got_w;
        ASSERT_EQ(bin_table_apply(fresh, counts, serial_run(), want_i, want_w), 0);
        ASSERT_EQ(cache.integrate(q, key, counts, run, got_i, got_w), 0);
        EXPECT_EQ(got_i, want_i);
        EXPECT_EQ(got_w, want_w);
        EXPECT_EQ(cache.builds(), 1);
    }
    cache.clear();
    const std::vector<std::int32_t> part(f.counts.begin(), f.counts.end() - 1);
    std::vector<double> in, w;
    EXPECT_EQ(cache.integrate(q, key, {part, 1.0F, 0.0F, 0}, run, in, w), -1);
    ASSERT_NE(cache.kept(), nullptr);
    EXPECT_EQ(cache.kept()->weight, fresh.weight);
    EXPECT_EQ(in, std::vector<double>(fresh.weight.size(), 0.0));
    EXPECT_EQ(cache.builds(), 2);
}

}  // namespace
}  // namespace drav
