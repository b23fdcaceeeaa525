// Unwarping a frame through the spatial correction.
//
// Single precision throughout the per-pixel work, with no contraction of
// multiplies and adds, so every build gives the same shares.
#include "corrections/spa_unwarp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "corrections/spa_lib.h"
#include "corrections/spa_spots.h"
#include "frames/fra_pixels.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace drav {

namespace {

constexpr float kFlat = 0.00001F;
constexpr std::int64_t kCountMax = std::numeric_limits<std::int32_t>::max();

constexpr std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

float distance(SpaPoint p, SpaPoint q) {
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The foot of the perpendicular from p onto the line through b and c.
SpaPoint foot(SpaPoint p, SpaPoint b, SpaPoint c) {
    const float dx = c.x - b.x;
    const float dy = c.y - b.y;
    const float t = ((p.x - b.x) * dx + (p.y - b.y) * dy) / (dx * dx + dy * dy);
    return {b.x + t * dx, b.y + t * dy};
}

float clamp01(float v) { return v < 0.0F ? 0.0F : (v > 1.0F ? 1.0F : v); }

// The corner positions of every frame row: row j (0..N) holds the N + 1
// corrected positions of (m - 0.5, j - 0.5).  They depend only on the
// forward tables, the table size and the view, so the last set is kept.
struct CornerGrid {
    bool valid = false;
    bool built = false;
    std::int32_t size = 0;
    std::array<float, 3> view{};
    SpaTable forward_x{};
    SpaTable forward_y{};
    std::vector<float> x;
    std::vector<float> y;
};

CornerGrid& corner_cache() {
    static CornerGrid grid;
    return grid;
}

const CornerGrid& corners_for(std::int32_t n, const std::array<float, 3>& view) {
    CornerGrid& g = corner_cache();
    const SpatialCorrectionTables& t = spa_tables();
    const bool same = g.valid && g.size == n && g.built == t.built &&
                      std::memcmp(g.view.data(), view.data(), sizeof view) == 0 &&
                      (!t.built || (std::memcmp(g.forward_x.data(), t.forward_x.data(),
                                                sizeof(SpaTable)) == 0 &&
                                    std::memcmp(g.forward_y.data(), t.forward_y.data(),
                                                sizeof(SpaTable)) == 0));
    if (same) return g;
    const std::int64_t w = n + 1;
    g.x.assign(uz(w * w), 0.0F);
    g.y.assign(uz(w * w), 0.0F);
    for (std::int64_t j = 0; j < w; ++j) {
        StatusCode status = 0;
        SPA_MAP_ROW(-0.5F, static_cast<float>(j) - 0.5F, 1.0F, 1.0F, n + 1, 1, view,
                    std::span<float>(g.x).subspan(uz(j * w), uz(w)),
                    std::span<float>(g.y).subspan(uz(j * w), uz(w)), status);
    }
    g.valid = true;
    g.built = t.built;
    g.size = n;
    g.view = view;
    g.forward_x = t.forward_x;
    g.forward_y = t.forward_y;
    return g;
}

// Nearest integer, halves away from zero, of a finite corner position.
std::int32_t nearest(float v) { return spa_nearest(static_cast<double>(v)); }

// One band of frame rows depositing into a private block of output rows.
struct Band {
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    std::int32_t row0 = 0;  // first output row of the block
    std::int32_t rows = 0;  // output rows of the block
    std::vector<std::int32_t> storage;
    std::int32_t* block = nullptr;  // rows x N counts: storage, or the output itself
};

void add_saturated(std::int32_t& cell, std::int64_t n) {
    const std::int64_t v = static_cast<std::int64_t>(cell) + n;
    cell = static_cast<std::int32_t>(std::min(v, kCountMax));
}

// The output rows the pixels of frame rows y0..y1-1 can reach.
void band_rows(Band& band, const CornerGrid& g, std::int32_t n) {
    const std::int64_t w = n + 1;
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (std::int64_t i = band.y0 * w; i < (band.y1 + 1) * w; ++i) {
        const float v = g.y[uz(i)];
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!(lo <= hi)) {
        band.rows = 0;
        return;
    }
    const std::int64_t first = std::max<std::int64_t>(0, nearest(lo));
    const std::int64_t last = std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(nearest(hi)) + 2);
    band.row0 = static_cast<std::int32_t>(first);
    band.rows = last >= first ? static_cast<std::int32_t>(last - first + 1) : 0;
}

void unwarp_band(Band& band, const CornerGrid& g, std::int32_t n, const FraImageSet& image) {
    if (band.block == nullptr) {
        band.storage.assign(uz(static_cast<std::int64_t>(band.rows) * n), 0);
        band.block = band.storage.data();
    }
    if (band.rows == 0) return;
    const std::int64_t w = n + 1;
    std::array<float, 9> f{};
    std::array<std::int64_t, 9> shares{};
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        const float* xl = &g.x[uz(y * w)];
        const float* yl = &g.y[uz(y * w)];
        const float* xu = &g.x[uz((y + 1) * w)];
        const float* yu = &g.y[uz((y + 1) * w)];
        for (std::int32_t x = 0; x < n; ++x) {
            const std::int32_t c = FRA_GET_PIXEL(x, y, n, image);
            if (c <= 0) continue;
            const float xl0 = xl[x], xl1 = xl[x + 1], xu0 = xu[x], xu1 = xu[x + 1];
            const float yl0 = yl[x], yl1 = yl[x + 1], yu0 = yu[x], yu1 = yu[x + 1];
            if (!(std::isfinite(xl0) && std::isfinite(xl1) && std::isfinite(xu0) &&
                  std::isfinite(xu1) && std::isfinite(yl0) && std::isfinite(yl1) &&
                  std::isfinite(yu0) && std::isfinite(yu1))) {
                continue;
            }
            const std::int32_t ix = nearest(std::min(xl0, xu0));
            const std::int32_t ixr = nearest(std::max(xl1, xu1));
            const std::int32_t iy = nearest(std::min(yl0, yl1));
            const std::int32_t iyu = nearest(yu1);
            if (!(iy <= n - 1 && iyu >= 0 && ixr >= 0 && ix <= n - 1)) continue;

            const float bx0 = static_cast<float>(ix) + 0.5F;
            const float bx1 = static_cast<float>(ix) + 1.5F;
            const float by0 = static_cast<float>(iy) + 0.5F;
            const float by1 = static_cast<float>(iy) + 1.5F;
            std::array<std::array<SpaPoint, 4>, 4> p;  // every point set below
            p[0][0] = {0.0F, 0.0F};
            p[0][1] = {(bx0 - xl0) / (xl1 - xl0), 0.0F};
            p[0][2] = {(bx1 - xl0) / (xl1 - xl0), 0.0F};
            p[0][3] = {1.0F, 0.0F};
            p[1][0] = {0.0F, (by0 - yl0) / (yu0 - yl0)};
            p[2][0] = {0.0F, (by1 - yl0) / (yu0 - yl0)};
            p[1][3] = {1.0F, (by0 - yl1) / (yu1 - yl1)};
            p[2][3] = {1.0F, (by1 - yl1) / (yu1 - yl1)};
            p[3][0] = {0.0F, 1.0F};
            p[3][1] = {(bx0 - xu0) / (xu1 - xu0), 1.0F};
            p[3][2] = {(bx1 - xu0) / (xu1 - xu0), 1.0F};
            p[3][3] = {1.0F, 1.0F};
            for (int a = 1; a <= 2; ++a) {
                for (int b = 1; b <= 2; ++b) {
                    SPA_LINE_INTERSECTION(p[uz(a)][uz(b)], p[0][uz(b)], p[3][uz(b)], p[uz(a)][0],
                                          p[uz(a)][3]);
                }
            }
            bool finite = true;
            for (auto& row : p) {
                for (SpaPoint& q : row) {
                    finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
                    q.x = clamp01(q.x);
                    q.y = clamp01(q.y);
                }
            }
            if (!finite) continue;
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) {
                    const float area = SPA_QUAD_AREA(p[uz(a)][uz(b)], p[uz(a)][uz(b + 1)],
                                                     p[uz(a + 1)][uz(b)], p[uz(a + 1)][uz(b + 1)]);
                    finite = finite && std::isfinite(area);
                    f[uz(a * 3 + b)] = area;
                }
            }
            if (!finite) continue;
            spa_unwarp_shares(c, f, shares);
            for (int a = 0; a < 3; ++a) {
                const std::int64_t row = static_cast<std::int64_t>(iy) + a;
                if (row < 0 || row > n - 1) continue;
                const std::int64_t local = row - band.row0;
                if (local < 0 || local >= band.rows) continue;  // cannot happen
                for (int b = 0; b < 3; ++b) {
                    const std::int64_t col = static_cast<std::int64_t>(ix) + b;
                    const std::int64_t share = shares[uz(a * 3 + b)];
                    if (col < 0 || col > n - 1 || share == 0) continue;
                    add_saturated(band.block[local * n + col], share);
                }
            }
        }
    }
}

// Runs job(k) for k = 0..count-1 on up to threads threads.
template <typename Job>
void run_parallel(std::int32_t count, std::int32_t threads, const Job& job) {
    threads = std::max(1, std::min(threads, count));
    if (threads == 1) {
        for (std::int32_t k = 0; k < count; ++k) job(k);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(uz(threads - 1));
    for (std::int32_t t = 1; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::int32_t k = t; k < count; k += threads) job(k);
        });
    }
    for (std::int32_t k = 0; k < count; k += threads) job(k);
    for (auto& th : pool) th.join();
}

}  // namespace

void SPA_LINE_INTERSECTION(SpaPoint& p, SpaPoint a1, SpaPoint a2, SpaPoint b1, SpaPoint b2) {
    if (std::fabs(b1.x - b2.x) < kFlat) {
        const float ma = (a2.y - a1.y) / (a2.x - a1.x);
        p.x = b1.x;
        p.y = ma * p.x + (a1.y - ma * a1.x);
        return;
    }
    const float mb = (b2.y - b1.y) / (b2.x - b1.x);
    const float cb = b1.y - mb * b1.x;
    if (std::fabs(a1.x - a2.x) < kFlat) {
        p.x = a1.x;
        p.y = mb * p.x + cb;
        return;
    }
    const float ma = (a2.y - a1.y) / (a2.x - a1.x);
    const float ca = a1.y - ma * a1.x;
    p.x = (cb - ca) / (ma - mb);
    p.y = ma * p.x + ca;
}

float SPA_QUAD_AREA(SpaPoint a, SpaPoint b, SpaPoint c, SpaPoint d) {
    if (!((a.x < 1.0F || c.x < 1.0F) && (b.x > 0.0F || d.x > 0.0F) && (a.y < 1.0F || b.y < 1.0F) &&
          (c.y > 0.0F || d.y > 0.0F))) {
        return 0.0F;
    }
    SpaPoint fa;
    SpaPoint fd;
    if (std::fabs(b.x - c.x) < kFlat) {
        fa = {b.x, a.y};
        fd = {c.x, d.y};
    } else if (std::fabs(b.y - c.y) < kFlat) {
        fa = {a.x, c.y};
        fd = {d.x, b.y};
    } else {
        fa = foot(a, b, c);
        fd = foot(d, b, c);
    }
    return distance(a, fa) * (distance(b, fa) + distance(c, fa)) / 2.0F +
           distance(d, fd) * (distance(b, fd) + distance(c, fd)) / 2.0F;
}

void spa_unwarp_shares(std::int32_t c, std::span<const float, 9> fractions,
                       std::span<std::int64_t, 9> shares) {
    std::array<double, 9> cf{};
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        cf[i] = static_cast<double>(static_cast<float>(c) * fractions[i]);
        shares[i] = static_cast<std::int64_t>(std::floor(cf[i] + 0.5));
        sum += shares[i];
    }
    // Each count goes to the largest remainder.  After the first nine, any
    // nine in a row give each piece one (the remainders start within one
    // of each other), so whole rounds are handed out at once.
    std::int64_t steps = 0;
    while (sum < c) {
        if (steps >= 9 && c - sum >= 9) {
            const std::int64_t rounds = (c - sum) / 9;
            for (std::int64_t& s : shares) s += rounds;
            sum += rounds * 9;
            continue;
        }
        std::size_t best = 0;
        for (std::size_t i = 1; i < 9; ++i) {
            if (cf[i] - static_cast<double>(shares[i]) >
                cf[best] - static_cast<double>(shares[best])) {
                best = i;
            }
        }
        ++shares[best];
        ++sum;
        ++steps;
    }
}

void SPA_UNWARP_FRAME(std::span<const std::byte> input, HeaderIn input_header,
                      std::int32_t /*ignored*/, std::span<std::int32_t> output,
                      HeaderOut output_header, StatusCode& status, std::int32_t threads) {
    std::int32_t nrows = 0, ncols = 0, npixelb = 0, noverfl = 0;
    std::array<float, 2> centre{};
    std::array<float, 3> zoom{};
    HDR_GET_NUM(input_header, kHdrNrows, std::span<std::int32_t>(&nrows, 1), status);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrNcols, std::span<std::int32_t>(&ncols, 1), status);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrNpixelb, std::span<std::int32_t>(&npixelb, 1), status);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrNoverfl, std::span<std::int32_t>(&noverfl, 1), status);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrCenter, std::span<float>(centre), status);
    if (status != 0) return;
    HDR_GET_NUM(input_header, kHdrZoom, std::span<float>(zoom), status);
    if (status != 0) return;
    nrows = std::min(nrows, kFrameMaxSide);
    ncols = std::min(ncols, kFrameMaxSide);
    const std::int32_t n = SPA_TABLE_SIZE();
    if (nrows != n || ncols != n) {
        status = spa_status(kSpaSizeMismatch);
        return;
    }
    if (npixelb != 1 && npixelb != 2 && npixelb != 4) {
        status = fra_status(kFraBadPixelBytes);
        return;
    }
    if (noverfl < 0) {
        status = fra_status(kFraNegativeOverflows);
        return;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(n) * n;
    if (output.size() < uz(pixels)) {
        status = fra_status(kFraSizeMismatch);
        return;
    }

    FraImageSet image = fra_image_set(input, n, n, npixelb, noverfl);
    const OverflowIndex index(image.table, npixelb == 4 ? 0 : noverfl);
    image.index = &index;
    const CornerGrid& grid = corners_for(n, zoom);

    if (threads <= 0) {
        threads = static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
    }
    threads = std::min(threads, n);
    const std::int32_t band_count = threads == 1 ? 1 : threads * 4;
    std::vector<Band> bands(uz(band_count));
    for (std::int32_t k = 0; k < band_count; ++k) {
        bands[uz(k)].y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(n) * k / band_count);
        bands[uz(k)].y1 =
            static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (k + 1) / band_count);
        band_rows(bands[uz(k)], grid, n);
    }
    std::fill(output.begin(), output.begin() + pixels, 0);
    if (band_count == 1) {
        // One band deposits straight into the output.
        bands[0].row0 = 0;
        bands[0].rows = n;
        bands[0].block = output.data();
        unwarp_band(bands[0], grid, n, image);
    } else {
        run_parallel(band_count, threads,
                     [&](std::int32_t k) { unwarp_band(bands[uz(k)], grid, n, image); });
        // Blocks are added in band order, output rows split over the threads.
        const std::int32_t slices = std::min(n, threads * 4);
        run_parallel(slices, threads, [&](std::int32_t s) {
            const std::int32_t r0 =
                static_cast<std::int32_t>(static_cast<std::int64_t>(n) * s / slices);
            const std::int32_t r1 =
                static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (s + 1) / slices);
            for (const Band& band : bands) {
                const std::int32_t lo = std::max(r0, band.row0);
                const std::int32_t hi = std::min(r1, band.row0 + band.rows);
                for (std::int32_t r = lo; r < hi; ++r) {
                    const std::int32_t* src =
                        band.block + static_cast<std::int64_t>(r - band.row0) * n;
                    std::int32_t* dst = &output[uz(static_cast<std::int64_t>(r) * n)];
                    for (std::int32_t x = 0; x < n; ++x) {
                        if (src[x] != 0) add_saturated(dst[x], src[x]);
                    }
                }
            }
        });
    }
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < pixels; ++i) total += output[uz(i)];
    const std::int32_t ncounts = static_cast<std::int32_t>(std::min(total, kCountMax));

    if (output_header.data() != input_header.data()) {
        std::memcpy(output_header.data(), input_header.data(), input_header.size());
    }
    HDR_PUT_TEXT(output_header, kHdrType, "UNWARPED", 0, status);
    if (status != 0) return;
    const std::int32_t four = 4;
    HDR_PUT_NUM(output_header, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), status);
    if (status != 0) return;
    HDR_PUT_NUM(output_header, kHdrNcounts, std::span<const std::int32_t>(&ncounts, 1), status);
    if (status != 0) return;
    const float top = static_cast<float>(n - 1);
    float ux = 0.0F, uy = 0.0F;
    StatusCode map_status = 0;
    SPA_FORWARD_POINT(centre[0], top - centre[1], ux, uy, map_status);
    const std::array<float, 2> moved{ux, top - uy};
    HDR_PUT_NUM(output_header, kHdrCenter, std::span<const float>(moved), status);
}

}  // namespace drav
