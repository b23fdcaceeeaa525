// The rotated strip's profile: frames whose pixels hold distinct values, so
// that every point names the pixels it summed; the shares of oblique pixels;
// a plane of counts as an independent check; packed frames.
#include "integration/strip_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "frames/fra_pixels.h"
#include "support/pixels.h"

namespace drav {
namespace {

// A frame of ncols x nrows 4-byte pixels (row r from the top) whose pixel
// (c, r) holds value(c, r), with its walk frame.
struct TestFrame {
    std::int32_t ncols = 0, nrows = 0;
    std::vector<std::int32_t> pixels;
    std::vector<std::byte> packed;  // a 1- or 2-byte copy with its table
    OverflowIndex index;
    WalkFrame frame;

    TestFrame(std::int32_t cols, std::int32_t rows,
              const std::function<std::int32_t(std::int32_t, std::int32_t)>& value)
        : ncols(cols), nrows(rows), pixels(static_cast<std::size_t>(cols) * rows) {
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t c = 0; c < cols; ++c) pixels[static_cast<std::size_t>(r) * cols + c] = value(c, r);
        use(std::as_bytes(std::span(pixels)), 4, 0);
    }
    void use(std::span<const std::byte> image, std::int32_t npixelb, std::int32_t noverfl) {
        frame.image = fra_image_set(image, nrows, ncols, npixelb, noverfl);
        index = OverflowIndex(frame.image.table, noverfl);
        frame.image.index = &index;
        frame.nrows = nrows;
        frame.ncols = ncols;
    }
    // The same counts as npixelb-byte pixels: a count that does not fit
    // holds the marker and has a table entry.
    void pack(std::int32_t npixelb) {
        const std::size_t n = pixels.size();
        const std::int32_t marker = npixelb == 1 ? 255 : 65535;
        packed.assign(n * static_cast<std::size_t>(npixelb), std::byte{0});
        std::vector<std::byte> table;
        std::int32_t entries = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t v = pixels[i];
            const std::uint32_t stored = static_cast<std::uint32_t>(v >= marker ? marker : v);
            std::memcpy(packed.data() + i * static_cast<std::size_t>(npixelb), &stored,
                        static_cast<std::size_t>(npixelb));
            if (v >= marker) {
                std::byte entry[kOverflowEntryBytes]{};
                const std::int32_t index_value = static_cast<std::int32_t>(i);
                std::memcpy(entry, &v, 4);
                std::memcpy(entry + 4, &index_value, 4);
                table.insert(table.end(), entry, entry + kOverflowEntryBytes);
                ++entries;
            }
        }
        packed.insert(packed.end(), table.begin(), table.end());
        use(packed, npixelb, entries);
    }
    std::int32_t at(std::int32_t c, std::int32_t r) const {
        if (c < 0 || r < 0 || c >= ncols || r >= nrows) return 0;
        return pixels[static_cast<std::size_t>(r) * ncols + c];
    }
};

std::vector<double> profile(const StripShape& s, const WalkFrame& f) {
    std::vector<double> points(static_cast<std::size_t>(s.length) + 1, -7.0);
    EXPECT_EQ(strip_profile(s, f, points, nullptr), 0);
    return points;
}

std::int32_t distinct(std::int32_t c, std::int32_t r) { return 1 + c + 1000 * r; }

// Strips along the axes: point k sums 2w + 1 pixels across the axis at k
// steps along it (pixels off the frame count 0).
TEST(StripProfile, AxisStripsSumTheirPixels) {
    struct Case {
        const char* what;
        std::int32_t cols, rows;
        StripShape shape;
        std::int32_t along_c, along_r;  // one step along
    } cases[] = {
        {"theta 90, w 1", 64, 64, {10, 20, 12, 1, 90.0F}, 1, 0},
        {"theta 0, w 2", 64, 64, {30, 5, 12, 2, 0.0F}, 0, 1},
        {"theta 180", 64, 64, {30, 40, 12, 1, 180.0F}, 0, -1},
        {"theta -90", 64, 64, {40, 30, 12, 3, -90.0F}, -1, 0},
        {"theta 270", 64, 64, {40, 30, 12, 1, 270.0F}, -1, 0},
        {"leaves the frame", 64, 64, {55, 62, 20, 2, 90.0F}, 1, 0},
        {"512 columns, 1024 rows: down", 512, 1024, {500, 700, 300, 1, 0.0F}, 0, 1},
        {"512 columns, 1024 rows: across", 512, 1024, {400, 1000, 300, 1, 90.0F}, 1, 0},
        {"wider than high", 96, 32, {20, 16, 90, 2, 90.0F}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestFrame t(c.cols, c.rows, distinct);
        const std::vector<double> p = profile(c.shape, t.frame);
        ASSERT_EQ(p.size(), static_cast<std::size_t>(c.shape.length) + 1);
        for (std::int32_t k = 0; k <= c.shape.length; ++k) {
            double expected = 0.0;
            for (std::int32_t a = -c.shape.half_width; a <= c.shape.half_width; ++a) {
                // Across the axis: the other direction.
                const std::int32_t col = c.shape.x0 + k * c.along_c + a * (c.along_c == 0 ? 1 : 0);
                const std::int32_t row = c.shape.r0 + k * c.along_r + a * (c.along_r == 0 ? 1 : 0);
                expected += t.at(col, row);
            }
            EXPECT_NEAR(p[static_cast<std::size_t>(k)], expected, 1e-6 * std::max(1.0, expected)) << k;
        }
    }
}

TEST(StripProfile, ObliquePixelsAreShared) {
    // Theta 45: J = 0.7071068, H = 0; a pixel centred at along-position 2.0
    // gives 0.0429, 0.9142 and 0.0429 of its value to points 1, 2, 3.
    const StripShares s = strip_along_shares(2.0, strip_footprint(45.0F));
    EXPECT_EQ(s.first, 1);
    ASSERT_EQ(s.count, 3);
    EXPECT_NEAR(s.share[0], 0.0429, 1e-4);
    EXPECT_NEAR(s.share[1], 0.9142, 1e-4);
    EXPECT_NEAR(s.share[2], 0.0429, 1e-4);
    // Shares add up to one and are never negative, at any angle and place.
    for (const float theta : {0.0F, 10.0F, 30.0F, 45.0F, 60.0F, 89.9F, 135.0F, -20.0F}) {
        const StripFootprint fp = strip_footprint(theta);
        for (double u = -1.0; u <= 3.0; u += 0.0625) {
            const StripShares sh = strip_along_shares(u, fp);
            double sum = 0.0;
            for (std::int32_t i = 0; i < sh.count; ++i) {
                EXPECT_GE(sh.share[static_cast<std::size_t>(i)], 0.0) << theta << " " << u;
                sum += sh.share[static_cast<std::size_t>(i)];
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << theta << " " << u;
        }
    }
    // Across: a pixel half outside the band keeps its inside part.
    const StripFootprint axis = strip_footprint(0.0F);
    EXPECT_DOUBLE_EQ(strip_across_share(2.0, 2, axis), 1.0);
    EXPECT_DOUBLE_EQ(strip_across_share(3.0, 2, axis), 0.0);
    EXPECT_NEAR(strip_across_share(2.8, 2, axis), 0.2, 1e-12);
    EXPECT_NEAR(strip_across_share(-2.8, 2, axis), 0.2, 1e-12);
}

TEST(StripProfile, RightAnglesAndNearlyRightAnglesStayFinite) {
    // J^2 - H^2 vanishes at multiples of 90: no share may divide by it.
    const TestFrame t(256, 256, distinct);
    for (const double base : {0.0, 90.0, 180.0, 270.0, -90.0}) {
        for (const double off : {0.0, 1e-6, -1e-6}) {
            const float theta = static_cast<float>(base + off);
            SCOPED_TRACE(theta);
            // Far from the origin the along-positions carry rounding.
            const StripShape s{128, 128, 120, 3, theta};
            const std::vector<double> p = profile(s, t.frame);
            const std::vector<double> exact = profile({128, 128, 120, 3, static_cast<float>(base)}, t.frame);
            for (std::size_t k = 0; k < p.size(); ++k) {
                ASSERT_TRUE(std::isfinite(p[k])) << k;
                EXPECT_NEAR(p[k], exact[k], 1e-3 * std::max(1.0, std::fabs(exact[k]))) << k;
            }
            for (double u = 1990.0; u < 2010.0; u += 0.00003) {
                const StripShares sh = strip_along_shares(u, strip_footprint(theta));
                for (std::int32_t i = 0; i < sh.count; ++i)
                    ASSERT_TRUE(std::isfinite(sh.share[static_cast<std::size_t>(i)])) << u;
            }
        }
    }
}

TEST(StripProfile, PlaneOfCountsGivesTheWidthTimesThePlane) {
    // Counts a x + b y + c: wholly inside the frame, point k is close to
    // (2w + 1) times the plane at origin + k (sin theta, cos theta).
    const double a = 3.0, b = 7.0, c0 = 100.0;
    const TestFrame t(256, 256, [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::int32_t>(a * x + b * y + c0);
    });
    for (const float theta : {30.0F, -115.0F, 62.5F}) {
        const StripShape s{128, 128, 80, 4, theta};
        const std::vector<double> p = profile(s, t.frame);
        const double sn = std::sin(theta * M_PI / 180.0), cs = std::cos(theta * M_PI / 180.0);
        for (std::int32_t k = 0; k <= s.length; ++k) {
            const double plane = a * (s.x0 + k * sn) + b * (s.r0 + k * cs) + c0;
            EXPECT_NEAR(p[static_cast<std::size_t>(k)], 9.0 * plane, 0.01 * 9.0 * plane)
                << theta << " " << k;
        }
    }
}

TEST(StripProfile, ScaleAndOffsetWithoutFloor) {
    TestFrame t(32, 32, [](std::int32_t, std::int32_t) { return 10; });
    t.frame.scale = 0.5F;
    t.frame.offset = -8.0F;  // (10 x 0.5 - 8) = -3 per pixel, kept negative
    const std::vector<double> p = profile({10, 10, 5, 1, 90.0F}, t.frame);
    for (const double v : p) EXPECT_DOUBLE_EQ(v, -9.0);
}

TEST(StripProfile, PackedFramesGiveTheSameProfile) {
    TestFrame t(64, 48, [](std::int32_t c, std::int32_t r) { return (c * 37 + r * 11) % 400 + (c == r ? 70000 : 0); });
    const StripShape s{5, 40, 50, 2, 35.0F};
    const std::vector<double> wide = profile(s, t.frame);
    for (const std::int32_t npixelb : {1, 2}) {
        t.pack(npixelb);
        ASSERT_GT(t.frame.image.noverfl, 0) << npixelb;
        const std::vector<double> narrow = profile(s, t.frame);
        for (std::size_t k = 0; k < wide.size(); ++k) EXPECT_DOUBLE_EQ(narrow[k], wide[k]) << npixelb << " " << k;
    }
}

TEST(StripProfile, BreakStopsWithInterrupted) {
    const TestFrame t(64, 64, distinct);
    std::int32_t asked = 0;
    std::vector<double> points(31);
    EXPECT_EQ(strip_profile({10, 10, 30, 2, 60.0F}, t.frame, points, [&] { return ++asked > 10; }), 1029);
    EXPECT_EQ(asked, 11);
}

TEST(StripCorners, CornerThreeLiesAtTheEndAndPlusW) {
    for (const float theta : {0.0F, 30.0F, 90.0F, 135.0F, -60.0F}) {
        const StripShape s{100, 200, 40, 5, theta};
        const StripCorners k = strip_corners(s);
        const double sn = std::sin(theta * M_PI / 180.0), cs = std::cos(theta * M_PI / 180.0);
        // along u = dx sin + dy cos, across v = dx cos - dy sin.
        const double expected_u[] = {0.0, 40.0, 40.0, 0.0};
        const double expected_v[] = {-5.0, -5.0, 5.0, 5.0};
        for (std::size_t i = 0; i < 4; ++i) {
            const double dx = k.columns[i] - s.x0, dy = k.rows[i] - s.r0;
            EXPECT_NEAR(dx * sn + dy * cs, expected_u[i], 1.0) << theta << " corner " << i + 1;
            EXPECT_NEAR(dx * cs - dy * sn, expected_v[i], 1.0) << theta << " corner " << i + 1;
        }
    }
}

}  // namespace
}  // namespace drav
