// The binned conic integrations and the area total on simulated frames:
// curves of known shape, agreement with the walks, the region's edges and
// seams, the bin limit, packed frames, the baseline and the break.
#include "integration/integrate_bin.h"
#include "integration/integrate_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "frames/conic_geometry.h"
#include "frames/detgeo.h"
#include "frames/fra_pixels.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/frame_baseline.h"
#include "integration/active_area.h"
#include "frames/chi_geometry.h"
#include "integration/integrate_area.h"
#include "frames/integrate_geometry.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"
#include "ui/brk.h"
#include "support/test_values.h"

namespace drav {
namespace {

using testing::kDeg;

// A frame of 32-bit counts packed into pixels of bytes (1 or 2) as a
// frame file holds them: counts at or above the marker become the marker
// and an overflow entry, the table after the pixels.
struct Packed {
    std::vector<std::byte> image;
    std::int32_t noverfl = 0;
};
Packed pack(const std::vector<std::int32_t>& pixels, std::int32_t bytes) {
    const std::int32_t marker = bytes == 1 ? 255 : 65535;
    Packed p;
    p.image.resize(pixels.size() * static_cast<std::size_t>(bytes));
    std::vector<OverflowEntry> table;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::int32_t v = pixels[i];
        if (v >= marker) {
            table.push_back({v, static_cast<std::int32_t>(i)});
            v = marker;
        }
        if (bytes == 1) {
            p.image[i] = static_cast<std::byte>(v);
        } else {
            const std::uint16_t u = static_cast<std::uint16_t>(v);
            std::memcpy(&p.image[2 * i], &u, 2);
        }
    }
    const std::size_t at = p.image.size();
    p.image.resize(at + 16 * table.size());
    for (std::size_t e = 0; e < table.size(); ++e) overflow_entry_put(std::span(p.image).subspan(at), e, table[e]);
    p.noverfl = static_cast<std::int32_t>(table.size());
    return p;
}

struct BinFixture : ::testing::Test {
    std::int32_t n = 256;
    std::vector<std::int32_t> pixels;
    ConicRegion region;
    std::array<float, 4> angles{};
    std::array<float, 3> wavelengths{1.5418F, 1.5405F, 1.5443F};
    DetectorState detector;

    void SetUp() override { integrate_bin_services().threads = 3; }
    void TearDown() override {
        integrate_bin_services_reset();
        frame_baseline_reset();
        correction_state_reset();
        active_pixel_mask_reset();
        chi_geometry_reset();
        conic_geometry_reset();
        raw_trace_reset();
        frame_header_reset();
        brk_reset();
    }

    // The geometry of a frame of n pixels, beam centre (cx, cy) from the
    // top, set as the region selection sets it.
    void geometry(float swing, float distance, float cx, float cy) {
        ConicGeometry& g = conic_geometry();
        g.swing = std::fabs(swing);
        g.distance = distance;
        g.centre_x = cx;
        g.centre_y = cy;
        g.angles = {swing, 0.0F, 0.0F, 0.0F};
        angles = g.angles;
        const float m = std::fabs(swing);
        std::int32_t x0 = conic_nint(cx);
        if (m > 0.001F) x0 = conic_nint(std::tan(swing * kDeg) * distance + cx);
        region.swing = m;
        region.x0 = x0;
        region.y0 = conic_nint(cy);
        region.centre = {cx, cy};
        region.distance = distance;
        INTEGRATE_SET_CHI_GEOMETRY(x0, region.y0, {cx, cy}, g.angles, distance);
        INTEGRATE_SET_2THETA_GEOMETRY({cx, cy}, g.angles, distance, wavelengths);
        detector = geo_detector_state(distance, swing, wavelengths[0]);
        frame_header_reset();
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, kHdrAngles, std::span<const float>(g.angles), st);
        ASSERT_EQ(st, 0);
    }
    double two_theta(double x, double y) const {
        return geo_two_theta(detector, static_cast<float>(x - region.centre[0]),
                             static_cast<float>(region.centre[1] - y));
    }
    double chi(double x, double y) const {
        return geo_chi(detector, static_cast<float>(x - region.centre[0]),
                       static_cast<float>(region.centre[1] - y));
    }
    double weight(std::int32_t x, std::int32_t y) const {
        const double dx = x - region.centre[0], dy = region.centre[1] - y, d = region.distance;
        return d * d / (dx * dx + dy * dy + d * d);
    }
    void fill(const std::function<std::int32_t(std::int32_t, std::int32_t)>& value) {
        pixels.resize(static_cast<std::size_t>(n) * n);
        for (std::int32_t y = 0; y < n; ++y)
            for (std::int32_t x = 0; x < n; ++x) pixels[static_cast<std::size_t>(y) * n + x] = value(x, y);
        region.image = std::as_bytes(std::span(pixels));
        region.nrows = region.ncols = n;
        region.npixelb = 4;
        region.noverfl = 0;
        MSK_CREATE(n, n);
        active_octagon().test = whole_frame_octagon(n);
    }
    void set_region(float t0, float t1, float c0, float c1, float step) {
        region.two_theta_begin = t0;
        region.two_theta_end = t1;
        region.chi_begin = c0;
        region.chi_end = c1;
        region.step = step;
    }
    StatusCode chi_bin(std::int32_t method) { return INTEGRATE_CHI_BIN(region, angles, method, wavelengths); }
    StatusCode two_theta_bin(std::int32_t method) { return INTEGRATE_2THETA_BIN(region, angles, method, wavelengths); }
    std::vector<float> curve() const {
        const RawTrace& t = raw_trace();
        const std::int32_t count = static_cast<std::int32_t>(std::lround((t.x_end - t.x_start) / t.x_step)) + 1;
        return {t.intensities.begin(), t.intensities.begin() + count};
    }
    std::vector<float> companion() const {
        const std::vector<float> c = curve();
        return {raw_trace().companion.begin(), raw_trace().companion.begin() + static_cast<std::ptrdiff_t>(c.size())};
    }
    // The curve the table gives over the whole frame (no scan rectangle).
    std::vector<double> whole_frame(BinQuantity quantity, bool normalised) const {
        BinRequest q;
        q.quantity = quantity;
        q.two_theta_begin = region.two_theta_begin;
        q.two_theta_end = region.two_theta_end;
        q.chi_begin = region.chi_begin;
        q.chi_end = region.chi_end;
        q.step = region.step;
        q.normalised = normalised;
        q.detector = detector;
        q.distance = region.distance;
        q.grid = {n, n, region.centre[0], region.centre[1]};
        q.rect = {0, n - 1, 0, n - 1};
        q.usable = [](std::int32_t y, std::int32_t x_lo, std::span<std::uint8_t> flags) {
            ActiveAreaTest().row_flags(y, x_lo, flags);
        };
        BinRun run;
        BinTable table;
        EXPECT_EQ(bin_table_build(q, run, table), 0);
        std::vector<double> in, w;
        EXPECT_EQ(bin_table_apply(table, {pixels, 1.0F, 0.0F, 0}, run, in, w), 0);
        for (std::size_t b = 0; b < in.size(); ++b) {
            if (w[b] <= 0.0) in[b] = -1.0;
            else if (normalised) in[b] = 10.0 * in[b] / w[b];
        }
        return in;
    }
};

// ---- Curves of known shape ----------------------------------------------------------

TEST_F(BinFixture, RingPeaksAtItsTwoTheta) {
    struct Ring {
        float swing, distance, cx, cy, ring;
    } rings[] = {
        {0.0F, 300.0F, 128.3F, 127.6F, 15.0F},
        {20.0F, 300.0F, 20.0F, 128.0F, 30.0F},
    };
    for (const Ring& r : rings) {
        geometry(r.swing, r.distance, r.cx, r.cy);
        fill([&](std::int32_t x, std::int32_t y) {
            const double d = (two_theta(x, y) - r.ring) / 0.3;
            return static_cast<std::int32_t>(std::lround(1000.0 * std::exp(-0.5 * d * d)));
        });
        // A step of about one pixel's 2-theta at the ring.
        const float step = 0.2F;
        set_region(r.ring - 3.0F, r.ring + 3.0F, -180.0F, 180.0F, step);
        for (const std::int32_t method : {0, 1}) {
            ASSERT_EQ(chi_bin(method), 0);
            const std::vector<float> c = curve();
            double s = 0.0, sx = 0.0;
            for (std::size_t b = 0; b < c.size(); ++b) {
                const double at = raw_trace().x_start + b * step;
                if (c[b] <= 0.0F || std::fabs(at - r.ring) > 1.5) continue;
                s += c[b];
                sx += c[b] * at;
            }
            ASSERT_GT(s, 0.0);
            EXPECT_NEAR(sx / s, r.ring, step / 5.0) << "swing " << r.swing << " method " << method;
        }
    }
}

TEST_F(BinFixture, NormalisedBinsUndoTheWeight) {
    // Counts k w make every normalised bin 10 k; a uniform frame gives
    // 10 c / cos^2(2-theta) at swing 0.
    for (const float swing : {0.0F, 20.0F}) {
        geometry(swing, 300.0F, swing == 0.0F ? 128.0F : 10.0F, 128.0F);
        const double k = 10000.0;
        fill([&](std::int32_t x, std::int32_t y) { return static_cast<std::int32_t>(std::lround(k * weight(x, y))); });
        set_region(swing == 0.0F ? 3.0F : 12.0F, swing == 0.0F ? 15.0F : 30.0F, -180.0F, 180.0F, 0.25F);
        ASSERT_EQ(chi_bin(1), 0);
        std::size_t seen = 0;
        for (const float v : curve()) {
            if (v < 0.0F) continue;
            ++seen;
            EXPECT_NEAR(v, 10.0 * k, 0.005 * 10.0 * k) << swing;
        }
        EXPECT_GT(seen, 20U);
    }
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    fill([](std::int32_t, std::int32_t) { return 200; });
    set_region(4.0F, 16.0F, -180.0F, 180.0F, 0.5F);
    ASSERT_EQ(chi_bin(2), 0);  // normalisation 6 behaves as 5
    const std::vector<float> c = curve();
    for (std::size_t b = 0; b < c.size(); ++b) {
        const double cos2 = std::pow(std::cos((4.0 + 0.5 * b) * kDeg), 2);
        EXPECT_NEAR(c[b], 2000.0 / cos2, 0.005 * 2000.0 / cos2) << b;
    }
    EXPECT_EQ(raw_trace().supplement.i32(raw_supp::kMethod), 6);
}

TEST_F(BinFixture, FullAnnulusIsFlatOverChi) {
    geometry(0.0F, 300.0F, 128.3F, 127.8F);
    fill([](std::int32_t, std::int32_t) { return 300; });
    // The first bin holds the pixels on either side of the seam; a bin at
    // 180 would hold them again.
    set_region(8.0F, 20.0F, -180.0F, 180.0F, 5.0F);
    ASSERT_EQ(two_theta_bin(1), 0);
    const std::vector<float> normalised = curve();
    ASSERT_EQ(normalised.size(), 72U);
    EXPECT_FLOAT_EQ(raw_trace().x_end, 175.0F);
    for (const float v : normalised) EXPECT_NEAR(v, normalised[0], 0.005 * normalised[0]);
    ASSERT_EQ(two_theta_bin(0), 0);
    const std::vector<float> sums = curve();
    for (const float v : sums) EXPECT_NEAR(v, sums[0], 0.03 * sums[0]);
    // Every bin holds 300 x its wedge's area.
    const double d = 300.0;
    const double r0 = d * std::tan(8.0 * kDeg), r1 = d * std::tan(20.0 * kDeg);
    EXPECT_NEAR(sums[10], 300.0 * (r1 * r1 - r0 * r0) * kDeg * 5.0 / 2.0, 0.03 * sums[10]);
    EXPECT_EQ(raw_trace().axis_kind, kRawKindChi);
    for (const float w : companion()) EXPECT_EQ(w, 1.0F);
}

// ---- Agreement with the walks -----------------------------------------------------------

TEST_F(BinFixture, WalksAndBinsAgree) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    fill([&](std::int32_t x, std::int32_t y) {
        const double t = two_theta(x, y);
        return static_cast<std::int32_t>(2000.0 + 300.0 * std::sin(t * 0.15));
    });
    set_region(4.0F, 20.0F, -180.0F, 180.0F, 0.5F);
    region.mode = 1;
    ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
    const std::vector<float> walks = curve();
    ASSERT_EQ(chi_bin(1), 0);
    const std::vector<float> bins = curve();
    ASSERT_EQ(walks.size(), bins.size());
    // Away from the frame's edges: 2-theta up to about 21 at the sides.
    for (std::size_t b = 0; b < bins.size(); ++b) {
        const double t = 4.0 + 0.5 * b;
        if (t > 20.0) continue;
        const double cos2 = std::pow(std::cos(t * kDeg), 2);
        EXPECT_NEAR(bins[b] * cos2 / 10.0, walks[b], 0.01 * walks[b]) << t;
    }
    // A ring: both peak within a step.
    fill([&](std::int32_t x, std::int32_t y) {
        const double d = (two_theta(x, y) - 12.0) / 0.4;
        return static_cast<std::int32_t>(100.0 + 1000.0 * std::exp(-0.5 * d * d));
    });
    ASSERT_EQ(INTEGRATE_CHI_SUM(region), 0);
    const std::vector<float> w2 = curve();
    ASSERT_EQ(chi_bin(1), 0);
    const std::vector<float> b2 = curve();
    const auto top = [](const std::vector<float>& v) { return std::max_element(v.begin(), v.end()) - v.begin(); };
    EXPECT_LE(std::abs(top(w2) - top(b2)), 1);
}

// ---- Region edges, seams and the scan rectangle ----------------------------------------

TEST_F(BinFixture, ScanRectangleLosesNothing) {
    struct Case {
        float swing, cx, cy;
        float t0, t1, c0, c1, step;
        BinQuantity quantity;
    } cases[] = {
        {0.0F, 128.0F, 128.0F, 2.0F, 20.0F, -180.0F, 180.0F, 0.5F, BinQuantity::kTwoTheta},
        {0.0F, 128.0F, 128.0F, 2.0F, 20.0F, 0.0F, 360.0F, 0.5F, BinQuantity::kTwoTheta},
        {0.0F, 128.0F, 128.0F, 5.0F, 15.0F, -180.0F, 180.0F, 10.0F, BinQuantity::kChi},
        {20.0F, 10.0F, 128.0F, 12.0F, 35.0F, 30.0F, 150.0F, 0.5F, BinQuantity::kTwoTheta},
        // The +-90 lines fall on the other side at a swing beyond 90.
        {-120.0F, 100.0F, 128.0F, 100.0F, 140.0F, 60.0F, 120.0F, 0.5F, BinQuantity::kTwoTheta},
        {-120.0F, 100.0F, 128.0F, 100.0F, 140.0F, 60.0F, 120.0F, 2.0F, BinQuantity::kChi},
        {120.0F, 150.0F, 128.0F, 105.0F, 135.0F, -100.0F, -80.0F, 0.5F, BinQuantity::kTwoTheta},
    };
    for (const Case& c : cases) {
        geometry(c.swing, 300.0F, c.cx, c.cy);
        fill([](std::int32_t x, std::int32_t y) { return 100 + (x * 7 + y * 3) % 50; });
        set_region(c.t0, c.t1, c.c0, c.c1, c.step);
        const bool chi_bins = c.quantity == BinQuantity::kChi;
        ASSERT_EQ(chi_bins ? two_theta_bin(0) : chi_bin(0), 0);
        const std::vector<float> got = curve();
        const std::vector<double> want = whole_frame(c.quantity, false);
        // The curve runs from its first to its last bin with data: every
        // bin cut was empty, but for those a turn or more from the first
        // (the first ones again).
        const auto lead = static_cast<std::size_t>(
            std::lround((raw_trace().x_start - (chi_bins ? c.c0 : c.t0)) / c.step));
        const std::size_t turn = chi_bins ? static_cast<std::size_t>(integrate_turn_points(c.step)) : want.size();
        ASSERT_LE(lead + got.size(), want.size());
        for (std::size_t b = 0; b < want.size(); ++b) {
            if ((b < lead || b >= lead + got.size()) && b < turn) {
                EXPECT_EQ(want[b], -1.0) << "bin " << b;
            }
        }
        std::size_t filled = 0;
        for (std::size_t b = 0; b < got.size(); ++b) {
            const double w = want[b + lead];
            EXPECT_NEAR(got[b], w, 1e-4 * std::fabs(w) + 1e-3) << "swing " << c.swing << " bin " << b;
            filled += w > 0.0 ? 1 : 0;
        }
        EXPECT_GT(filled, got.size() / 3) << c.swing;
    }
}

// A chi range of a turn or more takes one turn of bins: no pixel is
// counted twice, whatever the range's ends; a range across the seam
// takes the pixels on both sides of it.
TEST_F(BinFixture, ChiRangeTakesEachPixelOnce) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    fill([&](std::int32_t x, std::int32_t y) { return static_cast<std::int32_t>(500.0 + 300.0 * std::sin(chi(x, y) * kDeg)); });
    const auto total = [this](float c0, float c1, float step) {
        set_region(5.0F, 15.0F, c0, c1, step);
        EXPECT_EQ(two_theta_bin(0), 0);
        double sum = 0.0;
        for (const float v : curve()) sum += std::max(v, 0.0F);
        return sum;
    };
    const double halves = total(-180.0F, -10.0F, 10.0F) + total(0.0F, 170.0F, 10.0F);
    const struct {
        float c0, c1, step;
        std::size_t bins;
    } cases[] = {
        {-180.0F, 180.0F, 10.0F, 36},
        {-180.0F, 360.0F, 10.0F, 36},
        {0.0F, 360.0F, 10.0F, 36},
        {-90.0F, 270.0F, 10.0F, 36},
        {-180.0F, 180.0F, 0.1F, 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c0 << " to " << c.c1 << " by " << c.step);
        EXPECT_NEAR(total(c.c0, c.c1, c.step), halves, 1e-5 * halves);
        EXPECT_EQ(curve().size(), c.bins);
    }
    set_region(5.0F, 15.0F, 90.0F, 270.0F, 10.0F);
    ASSERT_EQ(two_theta_bin(1), 0);
    const std::vector<float> c = curve();
    ASSERT_EQ(c.size(), 19U);
    EXPECT_NEAR(c[0], 800.0F * 10.0F / 0.98F, 0.05 * 8000.0F);   // chi 90: 500 + 300
    EXPECT_NEAR(c[9], 500.0F * 10.0F / 0.98F, 0.05 * 5000.0F);   // chi 180, across the seam
    EXPECT_NEAR(c[18], 200.0F * 10.0F / 0.98F, 0.05 * 2000.0F);  // chi 270 = -90: 500 - 300
}

TEST_F(BinFixture, SummationMarksBinsOfZeroCounts) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    // Zero counts over 9..11 degrees.
    fill([&](std::int32_t x, std::int32_t y) {
        const double t = two_theta(x, y);
        return t > 8.5 && t < 11.5 ? 0 : 40;
    });
    set_region(4.0F, 16.0F, -180.0F, 180.0F, 0.5F);
    ASSERT_EQ(chi_bin(0), 0);
    const std::vector<float> c = curve();
    for (std::size_t b = 0; b < c.size(); ++b) {
        const double t = 4.0 + 0.5 * b;
        if (t >= 9.5 && t <= 10.5) {
            EXPECT_EQ(c[b], -1.0F) << t;
        }
        if (t < 8.0 || t > 12.0) {
            EXPECT_GT(c[b], 0.0F) << t;
        }
    }
    for (const float w : companion()) EXPECT_EQ(w, 1.0F);
    EXPECT_NE(raw_trace().companion_present & 1, 0);
    // The normalised method keeps the weight sums / 10.
    ASSERT_EQ(chi_bin(1), 0);
    const std::vector<float> w = companion();
    EXPECT_GT(w[4], 0.0F);
    EXPECT_EQ(curve()[12], 0.0F);
    EXPECT_FLOAT_EQ(raw_trace().companion_max, *std::max_element(w.begin(), w.end()));
}

TEST_F(BinFixture, CurveHeldToTheBinLimit) {
    n = 48;
    // The frame's corner at 18.8 degrees: the limit cuts the curve first.
    geometry(0.0F, 100.0F, 24.0F, 24.0F);
    fill([](std::int32_t, std::int32_t) { return 10; });
    set_region(1.0F, 40.0F, -180.0F, 180.0F, 0.001F);
    ASSERT_EQ(chi_bin(1), 0);
    const RawTrace& t = raw_trace();
    EXPECT_FLOAT_EQ(t.x_end, 1.0F + 16383 * 0.001F);
    EXPECT_EQ(t.range_header.i32(raw_range::kPointCount), 16384);
    EXPECT_EQ(t.axis_kind, kRawKindTwoTheta);
    EXPECT_EQ(t.supplement.i32(raw_supp::kMethod), 5);
}

// ---- Frames, baseline, break -----------------------------------------------------------------

TEST_F(BinFixture, PackedFramesGiveTheSameCurve) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    fill([](std::int32_t x, std::int32_t y) { return (x * 13 + y * 7) % 300 + ((x + y) % 41 == 0 ? 70000 : 0); });
    set_region(3.0F, 18.0F, -180.0F, 180.0F, 0.5F);
    ASSERT_EQ(chi_bin(1), 0);
    const std::vector<float> wide = curve();
    for (const std::int32_t bytes : {1, 2}) {
        const Packed packed = pack(pixels, bytes);
        ConicRegion saved = region;
        region.image = packed.image;
        region.npixelb = bytes;
        region.noverfl = packed.noverfl;
        ASSERT_EQ(chi_bin(1), 0);
        EXPECT_EQ(curve(), wide) << bytes;
        region = saved;
    }
}

// A packed frame's counts are read only where the scan rectangle lies, row
// by row from the pixel bytes: every curve, of sectors all round the beam
// and of the whole ring, in both modes and methods, is to the bit the one
// of the same frame widened pixel by pixel through FRA_GET_PIXEL first.
// Frames of 1 and 2 bytes with overflow tables (an entry given twice: the
// first holds; a marker whose entry is past NOVERFL: the marker itself),
// an image shorter than the frame (its missing pixels 0) and 4-byte pixels
// at an address not fit to read in place, on frames of several sizes.
TEST_F(BinFixture, PackedFramesReadOnlyInTheRectangleGiveTheWidenedFramesCurves) {
    struct Case {
        const char* what;
        std::int32_t bytes;
        bool twice;    // the first overflow entry again, another count
        bool dropped;  // NOVERFL one short of the table
        double kept;   // the share of the pixels' bytes the image holds
    };
    constexpr Case kCases[] = {
        {"1 byte", 1, true, true, 1.0},
        {"2 bytes", 2, true, true, 1.0},
        {"2 bytes, image cut short", 2, false, false, 0.7},
        {"4 bytes, misaligned", 4, false, false, 1.0},
        {"4 bytes, misaligned, image cut short", 4, false, false, 0.6},
    };
    for (const std::int32_t side : {33, 64, 255}) {
        n = side;
        const float c = static_cast<float>(side) / 2.0F - 0.3F;
        geometry(0.0F, 1.2F * static_cast<float>(side), c, c + 0.7F);
        fill([](std::int32_t x, std::int32_t y) {
            return (x * 13 + y * 7) % 300 + ((x + 3 * y) % 37 == 0 ? 70000 + x : 0) + ((x * y) % 53 == 1 ? 200 : 0);
        });
        const std::vector<std::int32_t> counts = pixels;
        for (const Case& k : kCases) {
            SCOPED_TRACE(::testing::Message() << k.what << ", " << side << " rows");
            Packed p;
            if (k.bytes == 4) {
                p.image.resize(counts.size() * 4 + 1);
                std::memcpy(p.image.data() + 1, counts.data(), counts.size() * 4);
            } else {
                p = pack(counts, k.bytes);
            }
            const std::size_t at = counts.size() * static_cast<std::size_t>(k.bytes);
            if (k.twice && p.noverfl > 0) {
                const OverflowEntry first = overflow_entry_get(std::span<const std::byte>(p.image).subspan(at), 0);
                p.image.resize(p.image.size() + 16);
                overflow_entry_put(std::span(p.image).subspan(at), static_cast<std::size_t>(p.noverfl),
                                   {first.count + 1000, first.index});
                ++p.noverfl;
            }
            if (k.dropped) --p.noverfl;
            const std::size_t skip = k.bytes == 4 ? 1 : 0;
            const std::span<const std::byte> image =
                std::span<const std::byte>(p.image).subspan(skip, k.kept < 1.0 ? static_cast<std::size_t>(k.kept * static_cast<double>(at)) : p.image.size() - skip);
            // The old road: every pixel through FRA_GET_PIXEL into 4-byte
            // counts, read in place.
            const FraImageSet set = fra_image_set(image, side, side, k.bytes, p.noverfl);
            std::vector<std::int32_t> widened(counts.size());
            for (std::int32_t y = 0; y < side; ++y)
                for (std::int32_t x = 0; x < side; ++x)
                    widened[static_cast<std::size_t>(y) * side + x] = FRA_GET_PIXEL(x, y, side, set);
            const auto curves = [&](std::span<const std::byte> frame, std::int32_t bytes, std::int32_t noverfl) {
                region.image = frame;
                region.npixelb = bytes;
                region.noverfl = noverfl;
                std::vector<std::vector<float>> out;
                // The summation and the normalised method in turn.
                std::int32_t method = 0;
                for (const float azimuth : {-150.0F, -60.0F, 0.0F, 45.0F, 120.0F, 180.0F}) {
                    set_region(5.0F, 25.0F, azimuth - 3.0F, azimuth + 3.0F, 0.25F);
                    EXPECT_EQ(chi_bin(method), 0);
                    out.push_back(curve());
                    out.push_back(companion());
                    set_region(8.0F, 12.0F, azimuth - 10.0F, azimuth + 10.0F, 0.5F);
                    EXPECT_EQ(two_theta_bin(method), 0);
                    out.push_back(curve());
                    out.push_back(companion());
                    method = 1 - method;
                }
                set_region(2.0F, 30.0F, -180.0F, 180.0F, 0.5F);
                EXPECT_EQ(chi_bin(1), 0);
                out.push_back(curve());
                return out;
            };
            const std::vector<std::vector<float>> want = curves(std::as_bytes(std::span(widened)), 4, 0);
            const std::vector<std::vector<float>> got = curves(image, k.bytes, p.noverfl);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i].size(), want[i].size()) << i;
                for (std::size_t b = 0; b < want[i].size(); ++b)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i][b]), std::bit_cast<std::uint32_t>(want[i][b]))
                        << "curve " << i << ", bin " << b;
            }
        }
    }
}

// Each row read from its bytes holds what FRA_GET_PIXEL reads pixel by pixel:
// stretches that start before the array or run past its end or past a row's
// end, of frames of 1, 2, 4 and an unknown width (read as 1 byte), with and
// without an overflow index, cut short or not.
TEST(FrameRows, EachPixelAsTheSingleRead) {
    const std::int32_t nrows = 7, ncols = 9;
    std::vector<std::int32_t> counts(static_cast<std::size_t>(nrows * ncols));
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::int32_t>(i * 37 % 100) + (i % 5 == 0 ? 80000 + static_cast<std::int32_t>(i) : 0);
    for (const std::int32_t bytes : {1, 2, 3, 4}) {
        Packed p;
        if (bytes == 4) {
            p.image.resize(counts.size() * 4);
            std::memcpy(p.image.data(), counts.data(), p.image.size());
        } else {
            p = pack(counts, bytes == 3 ? 1 : bytes);
        }
        --p.noverfl;  // a marker without its entry
        for (const std::size_t cut : {p.image.size(), p.image.size() / 2}) {
            const std::span<const std::byte> image = std::span<const std::byte>(p.image).first(cut);
            FraImageSet set = fra_image_set(image, nrows, ncols, bytes, p.noverfl);
            const OverflowIndex index(set.table, p.noverfl);
            for (const bool indexed : {false, true}) {
                set.index = indexed ? &index : nullptr;
                for (const std::int32_t y : {-1, 0, 3, 6, 7})
                    for (const std::int32_t x_lo : {-12, -3, 0, 4, 8})
                        for (const std::int32_t width : {0, 1, 5, 9, 20}) {
                            std::vector<std::int32_t> row(static_cast<std::size_t>(width), -7);
                            fra_get_row(y, x_lo, ncols, set, row);
                            for (std::int32_t k = 0; k < width; ++k)
                                ASSERT_EQ(row[static_cast<std::size_t>(k)], FRA_GET_PIXEL(x_lo + k, y, ncols, set))
                                    << bytes << " bytes, " << cut << " bytes kept, index " << indexed << ", row "
                                    << y << ", column " << x_lo + k;
                        }
            }
        }
    }
}

TEST_F(BinFixture, BaselineForTheCallAndBreak) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    fill([](std::int32_t x, std::int32_t) { return x % 2 == 0 ? 30 : 100; });
    set_region(4.0F, 16.0F, -180.0F, 180.0F, 1.0F);
    std::array<std::int32_t, 5> nexp{1, 1, 30, 0, 0};
    StatusCode st = 0;
    HDR_PUT_NUM(FrameHeader, kHdrNexp5, std::span<const std::int32_t>(nexp), st);
    ASSERT_EQ(st, 0);
    FrameBaselineOffset = 7;
    ASSERT_EQ(chi_bin(0), 0);
    EXPECT_EQ(FrameBaselineOffset, 7);
    const std::vector<float> less = curve();
    // The even columns fall to 0: the summation holds only the odd ones, at 70.
    fill([](std::int32_t x, std::int32_t) { return x % 2 == 0 ? 0 : 70; });
    nexp[2] = 0;
    HDR_PUT_NUM(FrameHeader, kHdrNexp5, std::span<const std::int32_t>(nexp), st);
    ASSERT_EQ(chi_bin(0), 0);
    const std::vector<float> plain = curve();
    ASSERT_EQ(less.size(), plain.size());
    for (std::size_t b = 0; b < less.size(); ++b) EXPECT_NEAR(less[b], plain[b], 1e-4 * plain[b]);

    for (const std::int32_t threads : {1, 4}) {
        std::int32_t calls = 0;
        integrate_bin_services().threads = threads;
        integrate_bin_services().check_interrupt = [&calls, threads] { return ++calls >= (threads == 1 ? 5 : 1) ? 1 : 0; };
        nexp[2] = 30;
        HDR_PUT_NUM(FrameHeader, kHdrNexp5, std::span<const std::int32_t>(nexp), st);
        EXPECT_EQ(chi_bin(1), 1029) << threads;
        EXPECT_EQ(raw_trace().present & 1, 0);
        EXPECT_EQ(FrameBaselineOffset, 7);
        EXPECT_EQ(two_theta_bin(0), 1029);
        EXPECT_EQ(raw_trace().present & 1, 0);
    }
}

// ---- The area total ---------------------------------------------------------------------------

TEST(AreaShare, PixelsCutByTheRegion) {
    ConicRegion r;
    r.two_theta_begin = 10.0F;
    r.two_theta_end = 20.0F;
    struct Case {
        const char* name;
        float c0, c1;
        std::array<float, 4> t;
        std::array<float, 4> k;
        bool taken;
        double share;
    } cases[] = {
        {"inside", 0.0F, 90.0F, {14, 15, 15, 14}, {40, 41, 41, 40}, true, 1.0},
        {"one edge", 0.0F, 90.0F, {9.5F, 10.5F, 10.5F, 9.5F}, {40, 41, 41, 40}, true, 0.5},
        // At a corner of the region: inside by both shares, 0.75 x 0.75.
        {"two edges", 0.0F, 90.0F, {9.75F, 10.75F, 10.75F, 9.75F}, {89.25F, 89.25F, 90.25F, 90.25F}, true, 0.5625},
        // Outside by more than half on both: a small share, never below 0.
        {"corner mostly outside", 0.0F, 90.0F, {9.25F, 10.25F, 10.25F, 9.25F}, {89.75F, 89.75F, 90.75F, 90.75F}, true,
         0.0625},
        // Just below the begin of a range across 180: outside by its share
        // there, not a turn away.
        {"edge of 170..190", 170.0F, 190.0F, {14, 15, 15, 14}, {169.5F, 169.5F, 170.5F, 170.5F}, true, 0.5},
        {"edge of -190..-170", -190.0F, -170.0F, {14, 15, 15, 14}, {-170.5F, -170.5F, -169.5F, -169.5F}, true, 0.5},
        {"outside", 0.0F, 90.0F, {21, 22, 22, 21}, {40, 41, 41, 40}, false, 0.0},
        {"past 180", 170.0F, 200.0F, {14, 15, 15, 14}, {-175, -174, -174, -175}, true, 1.0},
        {"below -180", -200.0F, -100.0F, {14, 15, 15, 14}, {170, 171, 171, 170}, true, 1.0},
        {"seam beside 0..170", 0.0F, 170.0F, {14, 15, 15, 14}, {179.5F, -179.5F, -179.5F, 179.5F}, false, 0.0},
        {"seam in -180..180", -180.0F, 180.0F, {14, 15, 15, 14}, {179.5F, -179.5F, -179.5F, 179.5F}, true, 1.0},
        {"seam at the end of 0..180", 0.0F, 180.0F, {14, 15, 15, 14}, {179.5F, -179.5F, -179.5F, 179.5F}, true, 0.5},
        {"seam inside 170..190", 170.0F, 190.0F, {14, 15, 15, 14}, {179.5F, -179.5F, -179.5F, 179.5F}, true, 1.0},
    };
    for (const Case& c : cases) {
        r.chi_begin = c.c0;
        r.chi_end = c.c1;
        const float t0 = (c.t[0] + c.t[2]) / 2.0F;
        double share = -9.0;
        EXPECT_EQ(integrate_area_share(r, c.t, t0, c.k, share), c.taken) << c.name;
        if (c.taken) {
            EXPECT_NEAR(share, c.share, 1e-6) << c.name;
        }
    }
    EXPECT_EQ(integrate_area_int32(5'000'000'000LL), 2147483647);
    EXPECT_EQ(integrate_area_int32(-5'000'000'000LL), -2147483647 - 1);
    EXPECT_EQ(integrate_area_int32(-12), -12);
}

struct AreaFixture : BinFixture {
    // The usable pixels of the first rows (the octagon leaves the border out).
    std::int64_t usable_pixels(std::int32_t rows) const {
        std::int64_t count = 0;
        for (std::int32_t y = 0; y < rows; ++y)
            for (std::int32_t x = 0; x < n; ++x) count += INTEGRATE_PIXEL_ACTIVE(x, y) ? 1 : 0;
        return count;
    }
    std::array<std::int32_t, 4> cx{}, cy{};
    // The corner pixels as the region selection finds them.
    void corners() {
        std::size_t i = 0;
        for (const float c : {region.chi_begin, region.chi_end})
            for (const float t : {region.two_theta_begin, region.two_theta_end}) {
                std::int32_t kind = -1, h = 0, k = 0, a = 0, b = 0;
                CONIC_FROM_TWO_THETA(t, kind, h, k, a, b);
                std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                INTEGRATE_CHI_LINE(x2, y2, x1, y1, c, region.swing, n, region.x0, region.y0, region.centre, region.distance);
                INTEGRATE_LINE_CONIC_POINT(cx[i], cy[i], kind, h, k, a, b, x1, y1, x2, y2);
                ++i;
            }
    }
};

TEST_F(AreaFixture, TotalOfTheRegion) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    struct Case {
        float c0, c1;
        std::array<float, 2> linear;
        double count;  // scaled count of every pixel
    } cases[] = {
        {-180.0F, 180.0F, {1.0F, 0.0F}, 1000.0},
        {0.0F, 360.0F, {1.0F, 0.0F}, 1000.0},
        {30.0F, 200.0F, {1.0F, 0.0F}, 1000.0},
        {-120.0F, 45.0F, {1.0F, -3000.0F}, -2000.0},  // negative scaled counts
        {-180.0F, 180.0F, {10.0F, 0.0F}, 10000.0},
    };
    for (const Case& c : cases) {
        fill([](std::int32_t, std::int32_t) { return 1000; });
        region.linear = c.linear;
        set_region(5.0F, 18.0F, c.c0, c.c1, 0.1F);
        corners();
        std::int64_t total = 0;
        ASSERT_EQ(INTEGRATE_AREA_SUM(region, cx, cy, total), 0);
        // The region's area: the annulus sector between the two cones.
        const double r0 = 300.0 * std::tan(5.0 * kDeg), r1 = 300.0 * std::tan(18.0 * kDeg);
        const double area = (r1 * r1 - r0 * r0) * kDeg * (c.c1 - c.c0) / 2.0;
        EXPECT_NEAR(static_cast<double>(total), c.count * area, 0.01 * std::fabs(c.count) * area) << c.c0 << ".." << c.c1;
    }
    // Above 2^31: kept in 64 bits.
    fill([](std::int32_t, std::int32_t) { return 50000; });
    region.linear = {1.0F, 0.0F};
    set_region(0.0F, 40.0F, -180.0F, 180.0F, 0.1F);
    corners();
    std::int64_t total = 0;
    ASSERT_EQ(INTEGRATE_AREA_SUM(region, cx, cy, total), 0);
    EXPECT_EQ(total, 50000LL * usable_pixels(n));
}

TEST_F(AreaFixture, BreakKeepsThePartSummed) {
    geometry(0.0F, 300.0F, 128.0F, 128.0F);
    fill([](std::int32_t, std::int32_t) { return 1; });
    set_region(0.0F, 40.0F, -180.0F, 180.0F, 0.1F);
    corners();
    std::int32_t calls = 0;
    integrate_bin_services().check_interrupt = [&calls] { return ++calls > 3 ? 1 : 0; };
    std::int64_t total = -1;
    EXPECT_EQ(INTEGRATE_AREA_SUM(region, cx, cy, total), 1029);
    EXPECT_EQ(total, usable_pixels(3));
}

}  // namespace
}  // namespace drav
