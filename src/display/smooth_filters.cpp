#include "display/smooth_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/rounding.h"
#include "support/str.h"
#include "support/worker_pool.h"
#include "frames/fra_pixels.h"

namespace drav {

namespace {

std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

unsigned thread_count(unsigned threads, std::int32_t lines) {
    if (threads == 0) threads = std::min(8U, static_cast<unsigned>(worker_all_cores()));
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
    worker_run(static_cast<std::int32_t>(n), static_cast<std::int32_t>(n), [&](std::int32_t band) {
        const auto k = static_cast<unsigned>(band);
        const std::int32_t first = band * step;
        const std::int32_t end = std::min(lines, first + step);
        if (first < end) body(first, end, k);
    });
}

std::int32_t med3(std::int32_t a, std::int32_t b, std::int32_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The median of the k (1..9) gathered values; for even k the mean of the
// two middle values, halves to even.
std::int32_t median_of(std::int32_t* v, int k) {
    std::sort(v, v + k);
    const std::int64_t hi = v[(k + 2) / 2 - 1];
    const std::int64_t lo = v[(k + 1) / 2 - 1];
    return round_count_even(static_cast<double>(hi + lo) * 0.5);
}

// One row as the filters read it, padded by one column on each side: the
// contribution and whether it counts (an active pixel of an ordinary image,
// a value above 0 of a pole figure, which counts as value - 1), and whether
// the pixel gets a value at all (active, and not a pole figure's 0).
struct FilterRow {
    std::vector<std::int32_t> value;
    std::vector<std::uint8_t> counts;
    std::vector<std::uint8_t> kept;
};

// Rows first..end - 1 of the image, filtered in place.  above and below are
// the unfiltered rows first - 1 and end (unused at the frame's edges).
template <bool kMedian>
std::int64_t filter_band(std::int32_t* image, std::int32_t rows, std::int32_t cols, bool pole,
                         const UsablePixelTest& usable, std::int32_t first, std::int32_t end,
                         const std::vector<std::int32_t>& above,
                         const std::vector<std::int32_t>& below) {
    const std::size_t w = uz(cols);
    std::array<FilterRow, 3> row;
    for (FilterRow& r : row) {
        r.value.assign(w + 2, 0);
        r.counts.assign(w + 2, 0);
        r.kept.assign(w, 0);
    }
    auto load = [&](FilterRow& r, std::int32_t y) {
        std::fill(r.counts.begin(), r.counts.end(), std::uint8_t{0});
        if (y < 0 || y >= rows) return;
        const std::int32_t* src = y == first - 1 ? above.data()
                                  : y == end     ? below.data()
                                                 : image + uz(y) * w;
        for (std::int32_t x = 0; x < cols; ++x) {
            const std::int32_t v = src[x];
            const std::size_t i = uz(x) + 1;
            if (pole) {
                r.counts[i] = v > 0 ? 1 : 0;
                r.value[i] = v > 0 ? v - 1 : 0;
                r.kept[uz(x)] = v != 0 && usable(x, y) ? 1 : 0;
            } else {
                const std::uint8_t a = usable(x, y) ? 1 : 0;
                r.counts[i] = a;
                r.value[i] = v;
                r.kept[uz(x)] = a;
            }
        }
    };
    // Per column of the three rows: the sum and number of contributions,
    // and, for the median, the three values sorted.
    std::vector<std::int64_t> sum(w + 2, 0);
    std::vector<std::int32_t> number(w + 2, 0);
    std::vector<std::int32_t> low(w + 2, 0), mid(w + 2, 0), high(w + 2, 0);

    load(row[0], first - 1);
    load(row[1], first);
    std::int64_t total = 0;
    std::array<std::int32_t, 9> g{};
    for (std::int32_t y = first; y < end; ++y) {
        load(row[2], y + 1);
        const FilterRow& up = row[0];
        const FilterRow& here = row[1];
        const FilterRow& down = row[2];
        for (std::size_t i = 1; i <= w; ++i) {
            const std::int32_t a = up.value[i], b = here.value[i], c = down.value[i];
            const int fa = up.counts[i], fb = here.counts[i], fc = down.counts[i];
            sum[i] = (fa ? std::int64_t{a} : 0) + (fb ? std::int64_t{b} : 0) + (fc ? std::int64_t{c} : 0);
            number[i] = fa + fb + fc;
            if (kMedian) {
                low[i] = std::min(std::min(a, b), c);
                high[i] = std::max(std::max(a, b), c);
                mid[i] = med3(a, b, c);
            }
        }
        std::int32_t* out = image + uz(y) * w;
        for (std::size_t i = 1; i <= w; ++i) {
            std::int32_t result = 0;
            if (here.kept[i - 1] != 0) {
                const std::int32_t k = number[i - 1] + number[i] + number[i + 1];
                if (k > 0) {
                    if (!kMedian) {
                        const std::int64_t s = sum[i - 1] + sum[i] + sum[i + 1];
                        // Exact halves (k even) fall to the even count;
                        // the quotient is nowhere else within 1/18 of one.
                        result = round_count_even(static_cast<double>(s) / k);
                    } else if (k == 9) {
                        // Of three sorted columns: the median of the largest
                        // low, the middle middle and the smallest high.
                        result = med3(std::max(std::max(low[i - 1], low[i]), low[i + 1]),
                                      med3(mid[i - 1], mid[i], mid[i + 1]),
                                      std::min(std::min(high[i - 1], high[i]), high[i + 1]));
                    } else {
                        int n = 0;
                        for (const FilterRow* r : {&up, &here, &down})
                            for (std::size_t j = i - 1; j <= i + 1; ++j)
                                if (r->counts[j] != 0) g[uz(n++)] = r->value[j];
                        result = median_of(g.data(), n);
                    }
                    if (pole) result += 1;
                }
            }
            out[i - 1] = result;
            total += result;
        }
        std::swap(row[0], row[1]);
        std::swap(row[1], row[2]);
    }
    return total;
}

template <bool kMedian>
StatusCode smooth_image(std::span<std::int32_t> image, HeaderOut header,
                        const UsablePixelTest& usable, unsigned threads) {
    std::int32_t rows = 0, cols = 0;
    FixedText<80> type;
    StatusCode status = smooth_frame_items(header, rows, cols, type);
    if (status != 0) return status;
    if (uz(rows) * uz(cols) > image.size()) return fra_status(kFraArrayTooSmall);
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
    if (status == 0) status = FRA_PUT_NCOUNTS(header, total);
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

StatusCode smooth_frame_items(HeaderIn header, std::int32_t& rows, std::int32_t& cols,
                              FixedText<80>& type) {
    StatusCode status = 0;
    HDR_GET_NUM(header, kHdrNrows, std::span<std::int32_t>(&rows, 1), status);
    if (status == 0) HDR_GET_NUM(header, kHdrNcols, std::span<std::int32_t>(&cols, 1), status);
    if (status == 0) HDR_GET_TEXT(header, kHdrType, type.span(), 0, status);
    if (status != 0) return status;
    if (rows < 1 || cols < 1 || rows > kFrameMaxSide || cols > kFrameMaxSide)
        return fra_status(kFraArrayTooSmall);
    return 0;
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

void CONVOLVE_BOX_IMAGE(std::span<const std::int32_t> source, std::span<std::int32_t> temporary,
                        std::span<std::int32_t> destination, std::int32_t a, std::int32_t b,
                        std::int32_t box, unsigned threads) {
    if (a < 1 || b < 1 || box < 1) return;
    const std::size_t n = uz(a) * uz(b);
    if (source.size() < n || temporary.size() < n || destination.size() < n) return;
    const std::int32_t h = box / 2;
    const std::size_t wa = uz(a);
    const unsigned nt = thread_count(threads, b);

    // Bands of lines write their results while other bands still read the
    // source: an image filtered in place is read from a copy.
    const std::int32_t* src = source.data();
    if (source.data() == destination.data()) {
        for_bands(b, nt, [&](std::int32_t first, std::int32_t end, unsigned) {
            std::copy(source.begin() + static_cast<std::ptrdiff_t>(uz(first) * wa),
                      source.begin() + static_cast<std::ptrdiff_t>(uz(end) * wa),
                      temporary.begin() + static_cast<std::ptrdiff_t>(uz(first) * wa));
        });
        src = temporary.data();
    }

    // Column sums over the lines q - h .. q + h, kept while q moves, then
    // a running window along each line; 64-bit sums.
    const auto divisor = static_cast<float>(static_cast<std::int64_t>(box) * box);
    for_bands(b, nt, [&](std::int32_t first, std::int32_t end, unsigned) {
        // The column sums of p at padded[h + p], with h + 1 zeros after them
        // and h before, so that the window needs no tests at the ends.
        std::vector<std::int64_t> padded(wa + 2 * uz(h) + 1, 0);
        std::int64_t* column = padded.data() + h;
        std::vector<std::int64_t> sums(wa, 0);
        for (std::int32_t q = std::max(first - h, 0); q <= std::min(first + h, b - 1); ++q) {
            const std::int32_t* line = src + uz(q) * wa;
            for (std::size_t p = 0; p < wa; ++p) column[p] += line[p];
        }
        for (std::int32_t q = first; q < end; ++q) {
            // Window p - h .. p + h of the column sums.
            std::int64_t s = 0;
            for (std::int32_t p = 0; p <= std::min(h, a - 1); ++p) s += column[p];
            for (std::int32_t p = 0; p < a; ++p) {
                sums[uz(p)] = s;
                s += column[p + h + 1] - column[p - h];
            }
            std::int32_t* out = destination.data() + uz(q) * wa;
            for (std::size_t p = 0; p < wa; ++p) out[p] = round_count_even(static_cast<float>(sums[p]) / divisor);
            if (q + h + 1 < b) {
                const std::int32_t* line = src + uz(q + h + 1) * wa;
                for (std::size_t p = 0; p < wa; ++p) column[p] += line[p];
            }
            if (q - h >= 0) {
                const std::int32_t* line = src + uz(q - h) * wa;
                for (std::size_t p = 0; p < wa; ++p) column[p] -= line[p];
            }
        }
    });
}

}  // namespace drav
