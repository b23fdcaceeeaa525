#include "display/smooth_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/str.h"

namespace drav {

namespace {

std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

unsigned thread_count(unsigned threads, std::int32_t lines) {
    if (threads == 0) threads = std::min(8U, std::max(1U, std::thread::hardware_concurrency()));
    // Bands of fewer than 32 lines are not worth a thread.
    return std::max(1U, std::min<unsigned>(threads, static_cast<unsigned>(std::max(lines / 32, 1))));
}

// body(first, end, band) over n bands of the lines 0..lines - 1.
template <typename Body>
void for_bands(std::int32_t lines, unsigned n, Body&& body) {
    const auto step = static_cast<std::int32_t>((lines + static_cast<std::int32_t>(n) - 1) /
                                                static_cast<std::int32_t>(n));
    if (n <= 1) {
        body(0, lines, 0U);
        return;
    }
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < n; ++k) {
        const std::int32_t first = static_cast<std::int32_t>(k) * step;
        const std::int32_t end = std::min(lines, first + step);
        if (first < end) workers.emplace_back([&body, first, end, k] { body(first, end, k); });
    }
    for (std::thread& t : workers) t.join();
}

// Median-of-9 by a fixed exchange network: the 5th smallest.
std::int32_t median9(std::array<std::int32_t, 9> p) {
    auto s = [&p](int i, int j) {
        if (p[uz(i)] > p[uz(j)]) std::swap(p[uz(i)], p[uz(j)]);
    };
    s(1, 2); s(4, 5); s(7, 8); s(0, 1); s(3, 4); s(6, 7); s(1, 2); s(4, 5); s(7, 8);
    s(0, 3); s(5, 8); s(4, 7); s(3, 6); s(1, 4); s(2, 5); s(4, 7); s(4, 2); s(6, 4); s(4, 2);
    return p[4];
}

std::int32_t mean_of(const std::int32_t* v, int k) {
    if (k == 0) return 0;
    std::int64_t sum = 0;
    for (int i = 0; i < k; ++i) sum += v[i];
    return static_cast<std::int32_t>((sum + k / 2) / k);
}

std::int32_t median_of(std::int32_t* v, int k) {
    if (k == 0) return 0;
    if (k == 9) {
        std::array<std::int32_t, 9> p{};
        std::copy(v, v + 9, p.begin());
        return median9(p);
    }
    std::sort(v, v + k);
    const std::int64_t hi = v[(k + 2) / 2 - 1];
    const std::int64_t lo = v[(k + 1) / 2 - 1];
    return static_cast<std::int32_t>((hi + lo) / 2);
}

// Rows first..end - 1 of the image, filtered in place.  above and below are
// the unfiltered rows first - 1 and end (unused at the frame's edges).
template <bool kMedian>
std::int64_t filter_band(std::int32_t* image, std::int32_t rows, std::int32_t cols, bool pole,
                         const UsablePixelTest& usable, std::int32_t first, std::int32_t end,
                         const std::vector<std::int32_t>& above,
                         const std::vector<std::int32_t>& below) {
    const std::size_t w = uz(cols);
    // Unfiltered values and activity of the rows y - 1, y, y + 1.
    std::array<std::vector<std::int32_t>, 3> val;
    std::array<std::vector<std::uint8_t>, 3> act;
    for (int i = 0; i < 3; ++i) {
        val[uz(i)].assign(w, 0);
        act[uz(i)].assign(w, 0);
    }
    auto load = [&](int slot, std::int32_t y) {
        if (y < 0 || y >= rows) return;
        const std::int32_t* src = y == first - 1 ? above.data()
                                  : y == end     ? below.data()
                                                 : image + uz(y) * w;
        std::copy(src, src + w, val[uz(slot)].begin());
        if (!pole)
            for (std::int32_t x = 0; x < cols; ++x) act[uz(slot)][uz(x)] = usable(x, y) ? 1 : 0;
    };
    load(0, first - 1);
    load(1, first);
    std::int64_t total = 0;
    std::array<std::int32_t, 9> g{};
    for (std::int32_t y = first; y < end; ++y) {
        load(2, y + 1);
        const bool has_up = y > 0;
        const bool has_down = y + 1 < rows;
        const std::int32_t* up = val[0].data();
        const std::int32_t* mid = val[1].data();
        const std::int32_t* down = val[2].data();
        const std::uint8_t* aup = act[0].data();
        const std::uint8_t* amid = act[1].data();
        const std::uint8_t* adown = act[2].data();
        std::int32_t* out = image + uz(y) * w;
        for (std::int32_t x = 0; x < cols; ++x) {
            const std::int32_t v = mid[x];
            std::int32_t result = 0;
            const bool centre_active = pole ? usable(x, y) : amid[x] != 0;
            if (centre_active && !(pole && v == 0)) {
                const std::int32_t x0 = std::max(x - 1, 0);
                const std::int32_t x1 = std::min(x + 1, cols - 1);
                int k = 0;
                auto take = [&](const std::int32_t* row, const std::uint8_t* a) {
                    for (std::int32_t c = x0; c <= x1; ++c) {
                        if (pole) {
                            if (row[c] > 0) g[uz(k++)] = row[c] - 1;
                        } else if (a[c] != 0) {
                            g[uz(k++)] = row[c];
                        }
                    }
                };
                if (has_up) take(up, aup);
                take(mid, amid);
                if (has_down) take(down, adown);
                result = kMedian ? median_of(g.data(), k) : mean_of(g.data(), k);
                if (pole && k > 0) result += 1;
            }
            out[x] = result;
            total += result;
        }
        std::swap(val[0], val[1]);
        std::swap(val[1], val[2]);
        std::swap(act[0], act[1]);
        std::swap(act[1], act[2]);
    }
    return total;
}

template <bool kMedian>
StatusCode smooth_image(std::span<std::int32_t> image, HeaderOut header,
                        const UsablePixelTest& usable, unsigned threads) {
    std::int32_t rows = 0, cols = 0;
    FixedText<80> type;
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrNrows, std::span<std::int32_t>(&rows, 1), status);
    if (status == 0) HDR_GET_NUM(header, kHdrNcols, std::span<std::int32_t>(&cols, 1), status);
    if (status == 0) HDR_GET_TEXT(header, kHdrType, type.span(), 0, status);
    if (status != 0) return status;
    if (rows < 1 || cols < 1 || rows > kFrameMaxSide || cols > kFrameMaxSide ||
        uz(rows) * uz(cols) > image.size())
        return fra_status(kFraArrayTooSmall);
    const bool pole = smooth_is_pole_figure(type.view());

    const unsigned n = thread_count(threads, rows);
    const std::int32_t step = (rows + static_cast<std::int32_t>(n) - 1) / static_cast<std::int32_t>(n);
    // The unfiltered rows around each band, taken before any band starts.
    std::vector<std::vector<std::int32_t>> above(n), below(n);
    const std::size_t w = uz(cols);
    for (unsigned k = 0; k < n; ++k) {
        const std::int32_t first = static_cast<std::int32_t>(k) * step;
        const std::int32_t end = std::min(rows, first + step);
        if (first > 0 && first < rows)
            above[k].assign(image.begin() + static_cast<std::ptrdiff_t>(uz(first - 1) * w),
                            image.begin() + static_cast<std::ptrdiff_t>(uz(first) * w));
        if (end < rows)
            below[k].assign(image.begin() + static_cast<std::ptrdiff_t>(uz(end) * w),
                            image.begin() + static_cast<std::ptrdiff_t>(uz(end + 1) * w));
    }
    std::vector<std::int64_t> sums(n, 0);
    for_bands(rows, n, [&](std::int32_t first, std::int32_t end, unsigned k) {
        sums[k] = filter_band<kMedian>(image.data(), rows, cols, pole, usable, first, end,
                                       above[k], below[k]);
    });
    std::int64_t total = 0;
    for (std::int64_t s : sums) total += s;

    STR_APPEND(", SMOOTHED", type.span());
    HDR_PUT_TEXT(header, kHdrType, type.view(), 0, status);
    const auto ncounts = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
    HDR_PUT_NUM(header, kHdrNcounts, std::span<const std::int32_t>(&ncounts, 1), status);
    return status;
}

template <typename T>
void box_line(std::span<const T> source, std::span<std::int64_t> accumulator, std::int32_t a,
              std::int32_t b, std::int32_t i, std::int32_t j) {
    if (a < 1 || b < 1) return;
    const std::size_t n = uz(a) * uz(b);
    if (source.size() < n || accumulator.size() < n) return;
    const std::int32_t p0 = std::max(0, -i), p1 = std::min(a, a - i);
    const std::int32_t q0 = std::max(0, -j), q1 = std::min(b, b - j);
    for (std::int32_t q = q0; q < q1; ++q)
        for (std::int32_t p = p0; p < p1; ++p)
            accumulator[uz(q) * uz(a) + uz(p)] += source[uz(q + j) * uz(a) + uz(p + i)];
}

}  // namespace

bool smooth_is_pole_figure(TextIn type) {
    return type.size() >= 11 && STR_COMPARE_NOCASE(type.substr(0, 11), "POLE FIGURE", 11) == 0;
}

StatusCode SMOOTH_BOXCAR_IMAGE(std::span<std::int32_t> image, HeaderOut header,
                               const UsablePixelTest& usable, unsigned threads) {
    return smooth_image<false>(image, header, usable, threads);
}

StatusCode SMOOTH_MEDIAN_IMAGE(std::span<std::int32_t> image, HeaderOut header,
                               const UsablePixelTest& usable, unsigned threads) {
    return smooth_image<true>(image, header, usable, threads);
}

void CONVOLVE_BOX_LINE(std::span<const std::int32_t> source, std::span<std::int64_t> accumulator,
                       std::int32_t a, std::int32_t b, std::int32_t i, std::int32_t j) {
    box_line(source, accumulator, a, b, i, j);
}

void CONVOLVE_BOX_LINE(std::span<const std::int64_t> source, std::span<std::int64_t> accumulator,
                       std::int32_t a, std::int32_t b, std::int32_t i, std::int32_t j) {
    box_line(source, accumulator, a, b, i, j);
}

void CONVOLVE_BOX_IMAGE(std::span<const std::int32_t> source, std::span<std::int64_t> temporary,
                        std::span<std::int32_t> destination, std::int32_t a, std::int32_t b,
                        std::int32_t box, unsigned threads) {
    if (a < 1 || b < 1 || box < 1) return;
    const std::size_t n = uz(a) * uz(b);
    if (source.size() < n || temporary.size() < n || destination.size() < n) return;
    const std::int32_t h = box / 2;
    const std::size_t wa = uz(a);
    const unsigned nt = thread_count(threads, b);

    // Sums along the fast index: a running window over a - h .. a + h.
    for_bands(b, nt, [&](std::int32_t first, std::int32_t end, unsigned) {
        for (std::int32_t q = first; q < end; ++q) {
            const std::int32_t* src = source.data() + uz(q) * wa;
            std::int64_t* t = temporary.data() + uz(q) * wa;
            std::int64_t s = 0;
            for (std::int32_t p = 0; p <= std::min(h, a - 1); ++p) s += src[p];
            for (std::int32_t p = 0; p < a; ++p) {
                t[p] = s;
                if (p + h + 1 < a) s += src[p + h + 1];
                if (p - h >= 0) s -= src[p - h];
            }
        }
    });

    // Sums along the slow index, kept per column while the window moves.
    const auto divisor = static_cast<float>(static_cast<std::int64_t>(box) * box);
    for_bands(b, nt, [&](std::int32_t first, std::int32_t end, unsigned) {
        std::vector<std::int64_t> acc(wa, 0);
        for (std::int32_t q = std::max(first - h, 0); q <= std::min(first + h, b - 1); ++q) {
            const std::int64_t* t = temporary.data() + uz(q) * wa;
            for (std::size_t p = 0; p < wa; ++p) acc[p] += t[p];
        }
        for (std::int32_t q = first; q < end; ++q) {
            std::int32_t* out = destination.data() + uz(q) * wa;
            for (std::size_t p = 0; p < wa; ++p) {
                const float e = static_cast<float>(acc[p]) / divisor;
                out[p] = static_cast<std::int32_t>(
                    std::clamp(std::round(e), -2147483648.0F, 2147483520.0F));
            }
            if (q + h + 1 < b) {
                const std::int64_t* t = temporary.data() + uz(q + h + 1) * wa;
                for (std::size_t p = 0; p < wa; ++p) acc[p] += t[p];
            }
            if (q - h >= 0) {
                const std::int64_t* t = temporary.data() + uz(q - h) * wa;
                for (std::size_t p = 0; p < wa; ++p) acc[p] -= t[p];
            }
        }
    });
}

}  // namespace drav
