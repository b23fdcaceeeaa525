#include "corrections/mask_build.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace drav {

namespace {

constexpr std::uint8_t kInactive = 255;
constexpr std::uint8_t kActive = 0;
// Inner loops run over blocks of this constant length, without branches, so
// that they vectorise; the rest of a row goes one pixel at a time.
constexpr std::size_t kBlock = 64;

bool has_room(std::size_t size, std::int32_t nx, std::int32_t ny) {
    return nx > 0 && ny > 0 &&
           static_cast<std::int64_t>(nx) * ny <= static_cast<std::int64_t>(size);
}

// The row kernels below take restrict pointers and run whole blocks of
// kBlock pixels first, so that the compiler vectorises them; they are built
// twice, with wider vectors where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DRAV_MASK_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DRAV_MASK_VECTORS
#endif

// Threshold n counts: 255 below low or above high, else 0; the number of 255s.
DRAV_MASK_VECTORS std::int32_t threshold_row(const std::int32_t* __restrict c,
                                             std::uint8_t* __restrict m, std::size_t n,
                                             std::int32_t low, std::int32_t high,
                                             std::int32_t& above) {
    std::int32_t row = 0;
    std::int32_t high_row = 0;
    std::size_t x = 0;
    for (; x + kBlock <= n; x += kBlock) {
        std::int32_t block = 0;
        std::int32_t high_block = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            const std::int32_t v = c[x + k];
            const auto out = static_cast<std::uint8_t>((v < low) | (v > high));
            m[x + k] = static_cast<std::uint8_t>(-out);
            block += out;
            high_block += v > high ? 1 : 0;
        }
        row += block;
        high_row += high_block;
    }
    for (; x < n; ++x) {
        const auto out = static_cast<std::uint8_t>((c[x] < low) | (c[x] > high));
        m[x] = static_cast<std::uint8_t>(-out);
        row += out;
        high_row += c[x] > high ? 1 : 0;
    }
    above = high_row;
    return row;
}

// column += sign x (bit 0 of c), for n entries.
DRAV_MASK_VECTORS void add_bits(std::uint16_t* __restrict column, const std::uint8_t* __restrict c,
                                std::size_t n, std::uint16_t sign) {
    std::size_t x = 0;
    for (; x + kBlock <= n; x += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k)
            column[x + k] = static_cast<std::uint16_t>(column[x + k] + sign * (c[x + k] & 1));
    for (; x < n; ++x) column[x] = static_cast<std::uint16_t>(column[x] + sign * (c[x] & 1));
}

// flag = 1 where column is not 0.
DRAV_MASK_VECTORS void nonzero(std::uint8_t* __restrict flag,
                               const std::uint16_t* __restrict column, std::size_t n) {
    std::size_t x = 0;
    for (; x + kBlock <= n; x += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k) flag[x + k] = column[x + k] != 0 ? 1 : 0;
    for (; x < n; ++x) flag[x] = column[x] != 0 ? 1 : 0;
}

// out = a | b (a and b may overlap; out is apart from both).
DRAV_MASK_VECTORS void or_pair(std::uint8_t* __restrict out, const std::uint8_t* a,
                               const std::uint8_t* b, std::size_t n) {
    std::size_t x = 0;
    for (; x + kBlock <= n; x += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k)
            out[x + k] = static_cast<std::uint8_t>(a[x + k] | b[x + k]);
    for (; x < n; ++x) out[x] = static_cast<std::uint8_t>(a[x] | b[x]);
}

// Make inactive the active pixels of m where near is set; how many.
DRAV_MASK_VECTORS std::int32_t widen_row(std::uint8_t* __restrict m,
                                         const std::uint8_t* __restrict near, std::size_t n) {
    std::int32_t row = 0;
    auto one = [&](std::size_t x) {
        const auto set = static_cast<std::uint8_t>(near[x] & ~m[x] & 1);
        m[x] = static_cast<std::uint8_t>(m[x] | static_cast<std::uint8_t>(-set));
        return set;
    };
    std::size_t x = 0;
    for (; x + kBlock <= n; x += kBlock) {
        std::int32_t block = 0;
        for (std::size_t k = 0; k < kBlock; ++k) block += one(x + k);
        row += block;
    }
    for (; x < n; ++x) row += one(x);
    return row;
}

}  // namespace

std::int64_t mask_threshold_pass(std::span<const std::int32_t> counts, std::int32_t nx,
                                 std::int32_t ny, std::int32_t low, std::int32_t high,
                                 std::span<std::uint8_t> mask, MaskThresholdTally* tally) {
    if (!has_room(counts.size(), nx, ny) || !has_room(mask.size(), nx, ny)) return 0;
    std::int64_t inactive = 0;
    MaskThresholdTally own;
    const auto w = static_cast<std::size_t>(nx);
    for (std::int32_t y = 0; y < ny; ++y) {
        const std::int32_t* c = counts.data() + static_cast<std::size_t>(y) * w;
        std::uint8_t* m = mask.data() + static_cast<std::size_t>(y) * w;
        if (y == 0 || y == ny - 1) {
            std::fill(m, m + w, kInactive);
            inactive += nx;
            continue;
        }
        std::int32_t above = 0;
        std::int32_t row = threshold_row(c, m, w, low, high, above);
        // The edge columns are inactive as edges, whatever their counts.
        std::int32_t out = row - (m[0] & 1);
        above -= c[0] > high ? 1 : 0;
        row += 1 - (m[0] & 1);
        m[0] = kInactive;
        if (nx > 1) {
            out -= m[w - 1] & 1;
            above -= c[w - 1] > high ? 1 : 0;
            row += 1 - (m[w - 1] & 1);
            m[w - 1] = kInactive;
        }
        own.below += out - above;
        own.above += above;
        inactive += row;
    }
    if (tally != nullptr) *tally = own;
    return inactive;
}

std::int64_t mask_filter_pass(std::span<std::uint8_t> mask, std::int32_t nx, std::int32_t ny) {
    if (!has_room(mask.size(), nx, ny) || nx < 3 || ny < 3) return 0;
    const std::int32_t last_x = nx - 2, last_y = ny - 2;
    const auto w = static_cast<std::size_t>(nx);
    auto at = [&](std::int32_t x, std::int32_t y) -> std::uint8_t& {
        return mask[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * w];
    };
    // The rule at (x, y) on the mask as it is; true when the pixel became active.
    auto apply = [&](std::int32_t x, std::int32_t y, bool& alone) {
        const std::int32_t x0 = std::max(1, x - 1), x1 = std::min(last_x, x + 1);
        const std::int32_t y0 = std::max(1, y - 1), y1 = std::min(last_y, y + 1);
        std::int32_t k = 0;
        for (std::int32_t yy = y0; yy <= y1; ++yy)
            for (std::int32_t xx = x0; xx <= x1; ++xx) k += at(xx, yy) & 1;
        alone = k == 1;
        const std::int32_t n = (x1 - x0 + 1) * (y1 - y0 + 1);
        if (10 * k / n >= 4) return false;
        at(x, y) = kActive;
        return true;
    };
    // One scan along the rows (eight pixels at a time where all are active)
    // finds the inactive interior pixels.  One without another inactive pixel
    // in its neighbourhood is decided at once: nothing the pass does changes
    // its count, and it counts in no other pixel's.  The others are visited
    // in the order of the pass (x outer, y inner), sorted by column: a pixel
    // changes only at its own turn, so the list holds every pixel to visit.
    std::int64_t cleared = 0;
    std::vector<std::int32_t> found;
    constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
    auto take = [&](std::int32_t x, std::int32_t y) {
        bool alone = false;
        const std::uint8_t before = at(x, y);
        if (apply(x, y, alone)) {
            if (alone) {
                ++cleared;
                return;
            }
            at(x, y) = before;  // decided in its turn
        }
        if (!alone) found.push_back(x + y * nx);
    };
    for (std::int32_t y = 1; y <= last_y; ++y) {
        const std::uint8_t* m = mask.data() + static_cast<std::size_t>(y) * w;
        std::int32_t x = 1;
        for (; x + 8 <= last_x + 1; x += 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, m + x, 8);
            // Bit 0 of each byte, the first pixel in the lowest byte.
            for (std::uint64_t bits = eight & kLowBits; bits != 0; bits &= bits - 1)
                take(x + std::countr_zero(bits) / 8, y);
        }
        for (; x <= last_x; ++x)
            if ((m[x] & 1) != 0) take(x, y);
    }
    std::vector<std::int32_t> start(w + 1, 0);
    for (const std::int32_t i : found) ++start[static_cast<std::size_t>(i % nx) + 1];
    for (std::size_t x = 1; x <= w; ++x) start[x] += start[x - 1];
    std::vector<std::int32_t> rows(found.size());
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (const std::int32_t i : found)
        rows[static_cast<std::size_t>(fill[static_cast<std::size_t>(i % nx)]++)] = i / nx;
    for (std::int32_t x = 1; x <= last_x; ++x) {
        for (std::int32_t j = start[static_cast<std::size_t>(x)];
             j < start[static_cast<std::size_t>(x) + 1]; ++j) {
            bool alone = false;
            if (apply(x, rows[static_cast<std::size_t>(j)], alone)) ++cleared;
        }
    }
    return cleared;
}

std::int64_t mask_border_pass(std::span<std::uint8_t> mask, std::int32_t nx, std::int32_t ny,
                              std::int32_t border) {
    if (border <= 0 || nx < 3 || ny < 3 || !has_room(mask.size(), nx, ny)) return 0;
    const std::int32_t last_y = ny - 2;
    const auto w = static_cast<std::size_t>(nx);
    const std::size_t n = w - 2;  // interior columns 1 .. w - 2
    const auto b = static_cast<std::size_t>(std::min(border, nx));
    const std::size_t span = 2 * b + 1;
    // Per interior column, the inactive pixels of the mask as it was before
    // the pass within the rows of the window (at most 2 x 2048 + 1: 16 bits).
    // Rows below the window are not changed yet and are read in place; the
    // rows the window leaves were changed, so their old state is kept in a
    // ring of 2b + 1 rows.
    std::vector<std::uint16_t> column(w, 0);
    std::vector<std::uint8_t> ring(span * w, 0);
    auto row_of = [&](std::int32_t y) { return mask.data() + static_cast<std::size_t>(y) * w; };
    auto saved = [&](std::int32_t y) {
        return ring.data() + static_cast<std::size_t>(y) % span * w;
    };
    for (std::int32_t y = 1; y <= std::min(last_y, 1 + border); ++y)
        add_bits(column.data() + 1, row_of(y) + 1, n, 1);
    // flag[b + x]: column x holds an inactive pixel (b zeros on each side).
    // near[x]: a flagged column within x - b .. x + b, the OR of the windows
    // of length p (the largest power of two up to 2b + 1) at x - b and at
    // x + b + 1 - p, made by doubling (in wide and spare by turns).
    std::size_t p = 1;
    while (2 * p <= span) p *= 2;
    std::vector<std::uint8_t> flag(w + 2 * b, 0);
    std::vector<std::uint8_t> wide(w + 2 * b, 0);
    std::vector<std::uint8_t> spare(w + 2 * b, 0);
    std::vector<std::uint8_t> near(w, 0);
    std::int64_t added = 0;
    for (std::int32_t y = 1; y <= last_y; ++y) {
        nonzero(flag.data() + b + 1, column.data() + 1, n);
        const std::uint8_t* level = flag.data();
        std::uint8_t* out = wide.data();
        std::uint8_t* other = spare.data();
        for (std::size_t q = 1; q < p; q *= 2) {
            or_pair(out, level, level + q, flag.size() - q);
            level = out;
            std::swap(out, other);
        }
        or_pair(near.data() + 1, level + 1, level + 1 + span - p, n);
        std::uint8_t* m = row_of(y);
        std::memcpy(saved(y), m, w);
        added += widen_row(m + 1, near.data() + 1, n);
        if (y + border + 1 <= last_y) add_bits(column.data() + 1, row_of(y + border + 1) + 1, n, 1);
        if (y - border >= 1)
            add_bits(column.data() + 1, saved(y - border) + 1, n, static_cast<std::uint16_t>(-1));
    }
    return added;
}

}  // namespace drav
