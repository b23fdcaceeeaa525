// Unwarping a frame: the area and intersection helpers, the integer shares
// and whole frames through identity, shifted and distorted tables.
#include "corrections/spa_unwarp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "corrections/spa_lib.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "plate_frames.h"

namespace drav {
namespace {

using GridMap = std::function<float(float gx, float gy)>;

// Tables of the given size whose forward entries are fx, fy of the grid
// point's position; the inverse tables are the identity.
void install(std::int32_t size, const GridMap& fx, const GridMap& fy) {
    SPA_SET_TABLE_SIZE(size);
    const float s = static_cast<float>(size) / 512.0F;
    std::vector<float> t[4];
    for (auto& v : t) v.resize(kSpaTableLength);
    for (int r = 1; r <= kSpaGridSide; ++r) {
        for (int k = 1; k <= kSpaGridSide; ++k) {
            const float gx = -20.0F * s + static_cast<float>(k - 1) * 10.0F * s;
            const float gy = -20.0F * s + static_cast<float>(r - 1) * 10.0F * s;
            const auto e = static_cast<std::size_t>((r - 1) * kSpaGridSide + (k - 1));
            t[0][e] = gx;
            t[1][e] = gy;
            t[2][e] = fx(gx, gy);
            t[3][e] = fy(gx, gy);
        }
    }
    std::int32_t n2 = 0;
    StatusCode st = -5;
    puttables(kSpaTableLength, n2, t[0], t[1], t[2], t[3], st);
    ASSERT_EQ(st, 0);
}

void install_identity(std::int32_t size) {
    install(size, [](float gx, float) { return gx; }, [](float, float gy) { return gy; });
}

// A smooth pin-cushion of a few pixels about the frame's middle.
void install_pincushion(std::int32_t size, float strength) {
    const float h = static_cast<float>(size) / 2.0F;
    const auto k = [=](float gx, float gy) {
        const float u = (gx - h) / h, v = (gy - h) / h;
        return strength * (u * u + v * v);
    };
    install(
        size, [=](float gx, float gy) { return gx + (gx - h) / h * k(gx, gy); },
        [=](float gx, float gy) { return gy + (gy - h) / h * k(gx, gy); });
}

std::vector<std::byte> as_bytes(const std::vector<std::int32_t>& counts) {
    std::vector<std::byte> b(counts.size() * 4);
    std::memcpy(b.data(), counts.data(), b.size());
    return b;
}

std::vector<std::int32_t> random_counts(int n, unsigned seed, int top = 5000) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-3, top);
    std::vector<std::int32_t> c(static_cast<std::size_t>(n) * n);
    for (auto& v : c) v = d(rng);
    return c;
}

std::int32_t num(HeaderIn h, TextIn key) {
    std::int32_t v = 0;
    StatusCode st = 0;
    HDR_GET_NUM(h, key, std::span<std::int32_t>(&v, 1), st);
    EXPECT_EQ(st, 0);
    return v;
}

class SpaUnwarp : public test::SpatialTest {
protected:
    HeaderBuffer header(int n, float cx = 256.0F, float cy = 256.0F) {
        HeaderBuffer h = test::plate_header(n, "Multiwire", 12.0F);
        StatusCode st = 0;
        const float centre[2] = {cx, cy};
        const float zoom[3] = {0.0F, 0.0F, 1.0F};
        HDR_PUT_NUM(h, kHdrCenter, std::span<const float>(centre), st);
        HDR_PUT_NUM(h, kHdrZoom, std::span<const float>(zoom), st);
        return h;
    }
    std::vector<std::int32_t> unwarp(const std::vector<std::byte>& in, HeaderBuffer& h, int n,
                                     int threads = 0, StatusCode* status = nullptr) {
        std::vector<std::int32_t> out(static_cast<std::size_t>(n) * n, -7);
        StatusCode st = -5;
        SPA_UNWARP_FRAME(in, h, 0, out, h, st, threads);
        if (status != nullptr) {
            *status = st;
        } else {
            EXPECT_EQ(st, 0);
        }
        return out;
    }
};

// ---- Helpers ------------------------------------------------------------------------------

TEST(SpaQuadArea, AreasOfPiecesOfTheUnitSquare) {
    const struct {
        SpaPoint a, b, c, d;
        float area;
    } cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, 1.0F},              // whole square (vertical B-C? no)
        {{0, 0}, {0.5F, 0}, {0, 1}, {0.5F, 1}, 0.5F},        // left half
        {{0, 0}, {1, 0}, {0, 0.25F}, {1, 0.25F}, 0.25F},     // lower quarter
        {{0.5F, 0}, {0.5F, 0}, {0.5F, 1}, {0.5F, 1}, 0.0F},  // zero width, vertical B-C
        {{0, 0.5F}, {1, 0.5F}, {0, 0.5F}, {1, 0.5F}, 0.0F},  // zero height, horizontal B-C
        {{1, 0}, {1, 0}, {1, 1}, {1, 1}, 0.0F},              // at the right edge: left out
        {{0, 1}, {1, 1}, {0, 1}, {1, 1}, 0.0F},              // at the top edge: left out
        {{0, 0}, {1, 0}, {0, 1}, {0.5F, 1}, 0.75F},          // trapezoid
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(SPA_QUAD_AREA(c.a, c.b, c.c, c.d), c.area, 1e-6F)
            << c.a.x << "," << c.a.y << " " << c.d.x << "," << c.d.y;
    }
}

TEST(SpaLineIntersection, VerticalLinesAndCrossings) {
    SpaPoint p;
    // B vertical at x 0.25, A the diagonal.
    SPA_LINE_INTERSECTION(p, {0, 0}, {1, 1}, {0.25F, 0}, {0.25F, 1});
    EXPECT_FLOAT_EQ(p.x, 0.25F);
    EXPECT_FLOAT_EQ(p.y, 0.25F);
    // A vertical at x 0.5, B horizontal at y 0.75.
    SPA_LINE_INTERSECTION(p, {0.5F, 0}, {0.5F, 1}, {0, 0.75F}, {1, 0.75F});
    EXPECT_FLOAT_EQ(p.x, 0.5F);
    EXPECT_FLOAT_EQ(p.y, 0.75F);
    // Two slanted lines.
    SPA_LINE_INTERSECTION(p, {0, 0}, {1, 1}, {0, 1}, {1, 0});
    EXPECT_FLOAT_EQ(p.x, 0.5F);
    EXPECT_FLOAT_EQ(p.y, 0.5F);
    // Parallel lines have no intersection.
    SPA_LINE_INTERSECTION(p, {0, 0}, {1, 1}, {0, 0.5F}, {1, 1.5F});
    EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y));
}

// ---- Shares -------------------------------------------------------------------------------

// The rule done one count at a time: nearest shares, halves to even; one
// more to the largest rest while short; one back from the smallest rest
// of a piece with a share while over, each piece once.
std::array<std::int64_t, 9> greedy_shares(std::int32_t c, const std::array<float, 9>& f) {
    std::array<std::int64_t, 9> n{};
    std::array<double, 9> cf{};
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        cf[i] = static_cast<double>(static_cast<float>(c) * f[i]);
        n[i] = static_cast<std::int64_t>(std::nearbyint(cf[i]));
        sum += n[i];
    }
    const auto rest = [&](std::size_t i) { return cf[i] - static_cast<double>(n[i]); };
    while (sum < c) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < 9; ++i) {
            if (rest(i) > rest(best)) best = i;
        }
        ++n[best];
        ++sum;
    }
    std::array<bool, 9> reduced{};
    while (sum > c) {
        std::size_t best = 9;
        for (std::size_t i = 0; i < 9; ++i) {
            if (n[i] > 0 && !reduced[i] && (best == 9 || rest(i) < rest(best))) best = i;
        }
        if (best == 9) break;
        --n[best];
        reduced[best] = true;
        --sum;
    }
    return n;
}

TEST(SpaUnwarpShares, TableOfCases) {
    const struct {
        std::int32_t c;
        std::array<float, 9> f;
        std::array<std::int64_t, 9> n;
    } cases[] = {
        {10, {0.33F, 0.33F, 0.34F}, {3, 3, 4}},
        {1, {0.5F, 0, 0, 0.5F}, {1, 0, 0, 0}},           // halves to 0: the count to the first
        {4, {0.25F, 0.25F, 0.25F, 0.25F}, {1, 1, 1, 1}},
        {3, {0.1F, 0.1F, 0.1F, 0.1F, 0.1F}, {1, 1, 1, 0, 0}},  // first among equals
        {7, {}, {1, 1, 1, 1, 1, 1, 1, 0, 0}},            // nothing overlapped: one by one
        // Halves go to the even share; what that leaves short or over is
        // given to, or taken back from, the first half.
        {10, {0.25F, 0.25F, 0.5F}, {3, 2, 5}},           // 2.5, 2.5 -> 2, 2: one short
        {6, {0.25F, 0.25F, 0.5F}, {1, 2, 3}},            // 1.5, 1.5 -> 2, 2: one over
        {14, {0.25F, 0.25F, 0.5F}, {3, 4, 7}},           // 3.5, 3.5 -> 4, 4
        {10, {0.36F, 0.36F, 0.28F}, {3, 4, 3}},          // rounded up to 11: one back
        {2, {0.3F, 0.3F, 0.4F}, {0, 1, 1}},
        {10, {0.8F, 0.8F}, {7, 7}},                      // more than the pixel: one back each
    };
    for (const auto& c : cases) {
        std::array<std::int64_t, 9> n{};
        spa_unwarp_shares(c.c, c.f, n);
        EXPECT_EQ(n, c.n) << c.c;
    }
}

// Fractions of a pixel's area add up to 1 at most: the shares add up to
// the count, and follow the rule done one count at a time.  Fractions in
// eighths give exact halves.
TEST(SpaUnwarpShares, SharesAddUpToTheCount) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0F, 1.0F);
    std::uniform_int_distribution<std::int32_t> counts(1, 100000);
    std::uniform_int_distribution<int> piece(0, 8);
    for (int trial = 0; trial < 4000; ++trial) {
        std::array<float, 9> f{};
        if (trial % 4 == 3) {
            for (int k = 0; k < 8; ++k) f[static_cast<std::size_t>(piece(rng))] += 0.125F;
        } else {
            float sum = 0.0F;
            for (auto& v : f) sum += (v = u(rng));
            // Most sets sum to 1; some lose area (a moved pixel larger than 3 x 3).
            const float keep = trial % 3 == 0 ? u(rng) : 1.0F;
            for (auto& v : f) v = v / sum * keep;
        }
        const std::int32_t c = trial % 5 == 0 ? counts(rng) : counts(rng) % 40 + 1;
        std::array<std::int64_t, 9> n{};
        spa_unwarp_shares(c, f, n);
        ASSERT_EQ(std::accumulate(n.begin(), n.end(), std::int64_t{0}), c) << "trial " << trial;
        EXPECT_EQ(n, greedy_shares(c, f)) << "trial " << trial;
    }
}

// The quick rule for a 2 x 2 square gives the general rule's shares, or
// leaves the pixel to it where the deficit reaches beyond the square.
TEST(SpaUnwarpShares, SquareRuleMatchesTheGeneralRule) {
#if !defined(__SSE2__)
    GTEST_SKIP() << "no vector arithmetic in this build: every pixel takes the general rule";
#endif
    const auto general = [](std::int32_t c, std::int32_t square, const std::array<float, 4>& f) {
        std::array<float, 9> all{};
        const std::array<int, 4> at{square, square + 1, square + 3, square + 4};
        for (std::size_t j = 0; j < 4; ++j) all[static_cast<std::size_t>(at[j])] = f[j];
        std::array<std::int64_t, 9> n{};
        spa_unwarp_shares(c, all, n);
        std::array<std::int64_t, 4> mine{};
        for (std::size_t j = 0; j < 4; ++j) mine[j] = n[static_cast<std::size_t>(at[j])];
        return std::pair{mine, std::accumulate(n.begin(), n.end(), std::int64_t{0}) -
                                   std::accumulate(mine.begin(), mine.end(), std::int64_t{0})};
    };
    const struct {
        std::int32_t c;
        std::int32_t square;
        std::array<float, 4> f;
        bool quick;  // the square takes the deficit alone
    } cases[] = {
        {2, 0, {0.25F, 0.25F, 0.25F, 0.25F}, true},         // halves to 0: two short
        {3, 1, {0.5F, 0.2F, 0.2F, 0.1F}, true},             // 1.5 rounds up: one over
        {10, 0, {0.35F, 0.35F, 0.15F, 0.15F}, true},        // all halves up: two over
        {6, 3, {0.25F, 0.25F, 0.25F, 0.25F}, true},         // halves, even both ways
        {10, 0, {0.24F, 0.24F, 0.24F, 0.24F}, true},        // deficit 2, equal rests: first two
        {10, 4, {0.24F, 0.24F, 0.24F, 0.24F}, true},
        {1, 3, {0.2F, 0.2F, 0.2F, 0.2F}, true},             // nothing rounded: deficit 1
        {1, 0, {0.1F, 0.2F, 0.3F, 0.35F}, true},
        {7, 1, {0.3F, 0.3F, 0.3F, 0.01F}, true},
        {9, 0, {0.1F, 0.21F, 0.3F, 0.39F}, true},
        {5, 0, {1e-30F, 1e-40F, 0.5F, 0.5F}, true},         // tiny and subnormal pieces
        {(1 << 26) - 1, 3, {0.25F, 0.25F, 0.25F, 0.25F}, true},
        {(1 << 26) - 1, 0, {4.9F, 0.3F, 0.2F, 0.1F}, true},  // an area rounded past 1
        {20, 0, {0.2F, 0.2F, 0.2F, 0.2F}, false},           // rests 0: piece 2 comes before 3
        {20, 1, {0.2F, 0.2F, 0.2F, 0.2F}, false},           // rests 0: piece 0 comes first
        {6, 4, {0.16F, 0.16F, 0.16F, 0.16F}, false},        // best rest below 0
        {10, 0, {0.1F, 0.1F, 0.1F, 0.1F}, false},           // deficit 6
        {1 << 26, 0, {0.25F, 0.25F, 0.25F, 0.25F}, false},  // count too large
    };
    for (const auto& c : cases) {
        std::array<std::int64_t, 4> n{};
        const bool quick = spa_unwarp_square_shares(c.c, c.square, c.f, n);
        const auto [want, outside] = general(c.c, c.square, c.f);
        SCOPED_TRACE(::testing::Message() << c.c << " at " << c.square);
        EXPECT_EQ(quick, c.quick);
        EXPECT_EQ(outside != 0, !c.quick && c.c < (1 << 26));
        if (quick) {
            EXPECT_EQ(n, want);
        }
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0F, 1.0F);
    std::uniform_int_distribution<std::int32_t> counts(1, (1 << 26) - 1);
    int taken = 0;
    const int trials = 20000;
    std::uniform_int_distribution<int> eighths(1, 5);
    for (int trial = 0; trial < trials; ++trial) {
        std::array<float, 4> f{};
        if (trial % 5 == 4) {
            // Eighths: exact halves.
            for (auto& v : f) v = static_cast<float>(eighths(rng)) * 0.125F;
        } else {
            float sum = 0.0F;
            for (auto& v : f) sum += (v = u(rng) + 1e-3F);
            const float keep = trial % 4 == 0 ? 0.9F + 0.1F * u(rng) : 1.0F;
            for (auto& v : f) v = v / sum * keep;
        }
        const std::int32_t c = trial % 3 == 0 ? counts(rng) : counts(rng) % 50 + 1;
        const std::int32_t square = std::array{0, 1, 3, 4}[static_cast<std::size_t>(trial % 4)];
        std::array<std::int64_t, 4> n{};
        if (!spa_unwarp_square_shares(c, square, f, n)) continue;
        ++taken;
        const auto [want, outside] = general(c, square, f);
        ASSERT_EQ(n, want) << "trial " << trial;
        ASSERT_EQ(outside, 0) << "trial " << trial;
    }
    EXPECT_GT(taken, trials / 2);
}

// ---- Whole frames -------------------------------------------------------------------------

TEST_F(SpaUnwarp, IdentityTablesReproduceTheFrameCountForCount) {
    install_identity(512);
    auto counts = random_counts(512, 3);
    HeaderBuffer h = header(512);
    const auto out = unwarp(as_bytes(counts), h, 512);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::int32_t want = std::max(counts[i], 0);
        ASSERT_EQ(out[i], want) << "pixel " << i % 512 << "," << i / 512;
        sum += want;
    }
    EXPECT_EQ(num(h, kHdrNcounts), sum);
    EXPECT_EQ(num(h, kHdrNpixelb), 4);
    FixedText<80> type;
    StatusCode st = 0;
    HDR_GET_TEXT(h, kHdrType, type, 0, st);
    EXPECT_EQ(text_trim(type.view()), "UNWARPED");
    std::array<float, 2> centre{};
    HDR_GET_NUM(h, kHdrCenter, std::span<float>(centre), st);
    EXPECT_NEAR(centre[0], 256.0F, 1e-3F);
    EXPECT_NEAR(centre[1], 256.0F, 1e-3F);
}

// Rounded shares keep a frame's counts: the mean of the unwarped frame is
// that of the unrounded shares.  Half a pixel to the right, every pixel
// splits in exact halves between two columns (the last column's right
// halves leave the frame); drawn in towards the middle, nothing leaves.
TEST_F(SpaUnwarp, RoundedSharesKeepTheFramesMean) {
    const int n = 512;
    const struct {
        const char* name;
        GridMap fx;
        GridMap fy;
        bool halves;
    } cases[] = {
        {"half a pixel right", [](float gx, float) { return gx + 0.5F; },
         [](float, float gy) { return gy; }, true},
        {"drawn in", [](float gx, float gy) { return gx - (gx - 256.0F) / 256.0F * (2.0F + (gy - 256.0F) * (gy - 256.0F) / 20000.0F); },
         [](float gx, float gy) { return gy - (gy - 256.0F) / 256.0F * (3.0F + (gx - 256.0F) * (gx - 256.0F) / 30000.0F); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(n, c.fx, c.fy);
        for (const int top : {9, 5000}) {
            const auto counts = random_counts(n, 21, top);
            double unrounded = 0.0;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                const double v = std::max(counts[i], 0);
                unrounded += c.halves && i % n == n - 1 ? v / 2.0 : v;
            }
            HeaderBuffer h = header(n);
            const auto out = unwarp(as_bytes(counts), h, n);
            const double total = std::accumulate(out.begin(), out.end(), 0.0);
            EXPECT_NEAR((total - unrounded) / (n * n), 0.0, 0.01) << "counts to " << top;
        }
    }
    // Pixels far apart, each split in halves (to within the tables'
    // arithmetic) between its two columns: the two shares add up to the
    // count and differ by one at most, whichever way the halves go.
    install(n, cases[0].fx, cases[0].fy);
    const std::int32_t halves[] = {1, 2, 3, 5, 7, 9, 11, 4001};
    std::vector<std::int32_t> counts(static_cast<std::size_t>(n) * n, 0);
    for (std::size_t k = 0; k < std::size(halves); ++k) counts[100 * n + 10 * k + 50] = halves[k];
    HeaderBuffer h = header(n);
    const auto out = unwarp(as_bytes(counts), h, n);
    for (std::size_t k = 0; k < std::size(halves); ++k) {
        const std::size_t at = 100 * n + 10 * k + 50;
        EXPECT_EQ(out[at] + out[at + 1], halves[k]) << halves[k];
        EXPECT_LE(std::abs(out[at] - out[at + 1]), 1) << halves[k];
    }
    EXPECT_EQ(num(h, kHdrNcounts), 1 + 2 + 3 + 5 + 7 + 9 + 11 + 4001);
}

TEST_F(SpaUnwarp, TwoBytePixelsWithOverflowsAreReadAsStored) {
    install_identity(512);
    const int n = 512;
    std::vector<std::uint16_t> px(static_cast<std::size_t>(n) * n, 7);
    px[5 * n + 9] = 65535;  // marker: the table holds 100000
    std::vector<std::byte> in(px.size() * 2 + 16, std::byte{0});
    std::memcpy(in.data(), px.data(), px.size() * 2);
    overflow_entry_put(std::span<std::byte>(in).subspan(px.size() * 2), 0,
                       OverflowEntry{100000, 5 * n + 9});
    HeaderBuffer h = header(n);
    StatusCode st = 0;
    const std::int32_t two = 2, one = 1;
    HDR_PUT_NUM(h, kHdrNpixelb, std::span<const std::int32_t>(&two, 1), st);
    HDR_PUT_NUM(h, kHdrNoverfl, std::span<const std::int32_t>(&one, 1), st);
    const auto out = unwarp(in, h, n);
    EXPECT_EQ(out[5 * n + 9], 100000);
    EXPECT_EQ(out[5 * n + 10], 7);
    EXPECT_EQ(num(h, kHdrNcounts), 7 * (n * n - 1) + 100000);
}

TEST_F(SpaUnwarp, ShiftedTablesMoveCountsAndDropWhatLeavesTheFrame) {
    install(512, [](float gx, float) { return gx + 1.0F; }, [](float, float gy) { return gy + 2.0F; });
    std::vector<std::int32_t> counts(512 * 512, 0);
    counts[100 * 512 + 200] = 1000;
    counts[511 * 512 + 40] = 50;  // leaves at the top
    counts[30 * 512 + 511] = 60;  // leaves at the right
    HeaderBuffer h = header(512);
    const auto out = unwarp(as_bytes(counts), h, 512);
    EXPECT_EQ(out[102 * 512 + 201], 1000);
    EXPECT_EQ(num(h, kHdrNcounts), 1000);
    std::array<float, 2> centre{};
    StatusCode st = 0;
    HDR_GET_NUM(h, kHdrCenter, std::span<float>(centre), st);
    EXPECT_NEAR(centre[0], 257.0F, 1e-3F);
    EXPECT_NEAR(centre[1], 254.0F, 1e-3F);  // header rows count the other way
}

TEST_F(SpaUnwarp, FrameOfAnotherSizeGivesCodeTenAndChangesNothing) {
    install_identity(512);
    HeaderBuffer h = header(1024);
    const HeaderBuffer before = h;
    std::vector<std::int32_t> counts(1024 * 1024, 1);
    StatusCode st = 0;
    const auto out = unwarp(as_bytes(counts), h, 1024, 0, &st);
    EXPECT_EQ(st, spa_status(kSpaSizeMismatch));
    EXPECT_EQ(h, before);
    EXPECT_EQ(out[0], -7);
}

TEST_F(SpaUnwarp, BadHeaderValuesChangeNothing) {
    install_identity(512);
    const struct {
        HeaderItemKey key;
        std::int32_t value;
        StatusCode status;
    } cases[] = {{kHdrNpixelb, 3, fra_status(kFraBadPixelBytes)},
                 {kHdrNoverfl, -1, fra_status(kFraNegativeOverflows)}};
    for (const auto& c : cases) {
        HeaderBuffer h = header(512);
        StatusCode st = 0;
        HDR_PUT_NUM(h, c.key, std::span<const std::int32_t>(&c.value, 1), st);
        const HeaderBuffer before = h;
        std::vector<std::int32_t> counts(512 * 512, 1);
        const auto out = unwarp(as_bytes(counts), h, 512, 0, &st);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(h, before);
        EXPECT_EQ(out[0], -7);
    }
}

TEST_F(SpaUnwarp, NotBuiltCopiesTheFrame) {
    SPA_SET_TABLE_SIZE(512);
    auto counts = random_counts(512, 5);
    HeaderBuffer h = header(512);
    const auto out = unwarp(as_bytes(counts), h, 512);
    for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(out[i], std::max(counts[i], 0));
}

TEST_F(SpaUnwarp, DistortedTablesGiveTheSameCountsOnAnyNumberOfThreads) {
    install_pincushion(512, 6.0F);
    const auto counts = random_counts(512, 9);
    const auto in = as_bytes(counts);
    std::vector<std::int32_t> first;
    for (int threads : {1, 2, 8}) {
        HeaderBuffer h = header(512);
        const auto out = unwarp(in, h, 512, threads);
        const std::int64_t sum = std::accumulate(out.begin(), out.end(), std::int64_t{0});
        EXPECT_EQ(num(h, kHdrNcounts), sum);
        if (first.empty()) {
            first = out;
        } else {
            EXPECT_TRUE(out == first) << threads << " threads";
        }
    }
}

TEST_F(SpaUnwarp, NewTablesBetweenFramesAreTheOnesUsed) {
    // What the unwarp keeps from one frame to the next follows the tables:
    // A, B, B, A give the same counts for both A frames and both B frames.
    const auto in = as_bytes(random_counts(512, 4));
    std::vector<std::vector<std::int32_t>> outs;
    for (float strength : {6.0F, 2.0F, 2.0F, 6.0F}) {
        install_pincushion(512, strength);
        HeaderBuffer h = header(512);
        outs.push_back(unwarp(in, h, 512, 2));
    }
    EXPECT_TRUE(outs[0] == outs[3]);
    EXPECT_TRUE(outs[1] == outs[2]);
    EXPECT_FALSE(outs[0] == outs[1]);
}

TEST_F(SpaUnwarp, NonFiniteTablesLeavePixelsOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    install(512, [=](float gx, float gy) { return gx < 100.0F && gy < 100.0F ? nan : gx; },
            [](float, float gy) { return gy; });
    std::vector<std::int32_t> counts(512 * 512, 3);
    HeaderBuffer h = header(512);
    const auto out = unwarp(as_bytes(counts), h, 512);
    EXPECT_EQ(out[300 * 512 + 300], 3);
    EXPECT_EQ(out[0], 0);
}

// Where the tables turn pixels over (a fold) or stretch them beyond the
// block their counts are shared over, the corrected frame stays 0: no
// counts folded back onto the frame, none smeared over a few pixels.
TEST_F(SpaUnwarp, FoldedOrOverStretchedPixelsDepositNothing) {
    struct Case {
        const char* name;
        GridMap fx;
    };
    const Case cases[] = {
        {"folded back at 300", [](float gx, float) { return gx <= 300.0F ? gx : 600.0F - gx; }},
        {"stretched 4 times from 300", [](float gx, float) { return gx <= 300.0F ? gx : 300.0F + 4.0F * (gx - 300.0F); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(512, c.fx, [](float, float gy) { return gy; });
        std::vector<std::int32_t> counts(512 * 512, 10);
        HeaderBuffer h = header(512);
        const auto out = unwarp(as_bytes(counts), h, 512);
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 512; ++x) {
                const std::int32_t v = out[static_cast<std::size_t>(y * 512 + x)];
                // Up to the last node before the change the frame is as it
                // was; beyond the next one nothing arrives.
                if (x < 288) {
                    ASSERT_EQ(v, 10) << x << "," << y;
                }
                if (x > 312) {
                    ASSERT_EQ(v, 0) << x << "," << y;
                }
                ASSERT_LE(v, 10) << x << "," << y;
            }
        }
    }
}

TEST_F(SpaUnwarp, DepositsSaturate) {
    install(512, [](float gx, float) { return gx * 0.25F; }, [](float, float gy) { return gy * 0.25F; });
    std::vector<std::int32_t> counts(512 * 512, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) counts[static_cast<std::size_t>(y * 512 + x)] = 2000000000;
    HeaderBuffer h = header(512);
    const auto out = unwarp(as_bytes(counts), h, 512);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 2147483647);
    EXPECT_EQ(num(h, kHdrNcounts), 2147483647);
}

}  // namespace
}  // namespace drav
