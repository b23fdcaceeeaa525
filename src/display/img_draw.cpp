// Drawing a frame: counts to levels, magnification, the circular mask.
#include "display/img_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "support/text.h"
#include "support/worker_pool.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

ImgDrawState g_state;

// Columns outside the inscribed circle of a 512 x 512 image at the left of
// image row i (1..257, from the top; rows below the middle mirrored).
constexpr std::array<std::int16_t, 258> kCircleMargin = {
    0,  // unused: the table counts from 1
    256, 240, 228, 220, 214, 208, 203, 199, 195, 191, 187, 184, 180, 177, 174, 171,
    168, 166, 163, 161, 158, 156, 154, 151, 149, 147, 145, 143, 141, 138, 137, 135,
    133, 131, 129, 127, 126, 124, 122, 121, 120, 118, 117, 115, 114, 112, 111, 109,
    108, 106, 105, 104, 102, 101, 100, 98,  97,  96,  95,  93,  92,  91,  90,  89,
    87,  86,  85,  84,  83,  82,  81,  80,  79,  78,  77,  76,  75,  74,  73,  72,
    71,  70,  69,  68,  67,  66,  65,  65,  64,  63,  62,  61,  60,  59,  59,  58,
    57,  56,  55,  55,  54,  53,  52,  51,  51,  50,  49,  48,  48,  47,  47,  46,
    45,  44,  44,  43,  43,  42,  41,  41,  40,  39,  39,  38,  38,  37,  36,  36,
    35,  34,  34,  33,  33,  32,  31,  31,  31,  30,  30,  29,  28,  28,  28,  27,
    27,  26,  26,  25,  25,  24,  24,  23,  23,  23,  22,  22,  21,  21,  20,  20,
    20,  19,  19,  18,  18,  18,  17,  17,  16,  16,  16,  15,  15,  15,  14,  14,
    14,  13,  13,  12,  12,  12,  12,  12,  11,  11,  11,  10,  10,  10,  10,  9,
    9,   9,   9,   8,   8,   8,   8,   7,   7,   7,   7,   6,   6,   6,   6,   6,
    5,   5,   5,   5,   5,   4,   4,   4,   4,   4,   4,   3,   3,   3,   3,   3,
    3,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   2,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1};

// ln 2 as the single-precision constant of the shift rule (slightly above
// ln 2, so that a span of exactly 2^j gives j - 1).
constexpr float kLn2 = 0.6931472F;

// A real level or byte held to lo..hi before it becomes an integer.
std::int32_t saturate(double v, std::int32_t lo, std::int32_t hi) {
    if (!(v > lo)) return lo;  // also NaN
    if (v >= hi) return hi;
    return static_cast<std::int32_t>(v);
}

// The pixel at index i of a row of the given width, widened.
template <int Bytes>
inline std::int32_t pixel_at(const std::uint8_t* row, std::size_t i) {
    if constexpr (Bytes == 1) {
        return row[i];
    } else if constexpr (Bytes == 2) {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    } else {
        std::int32_t v;
        std::memcpy(&v, row + 4 * i, 4);
        return v;
    }
}

// How counts become display bytes for one drawing.
struct Mapping {
    bool log = false;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    std::int32_t shift = 0;
    bool log_flat = false;  // log range of ratio 1 (or less): every level 0
    float log_scale = 0.0F;
};

inline std::uint8_t linear_byte(std::int32_t count, std::int32_t lower, std::int32_t shift) {
    const std::int64_t d = static_cast<std::int64_t>(count) - lower;
    if (d <= 0) return 0;
    const std::int64_t b = d >> shift;
    return static_cast<std::uint8_t>(b > 255 ? 255 : b);
}

inline std::uint8_t log_byte(std::int32_t count, const Mapping& m) {
    if (m.log_flat) return 0;
    std::int32_t v = std::min(count, m.upper);
    if (v < m.lower) v = m.lower;
    if (v < 1) v = 1;
    const std::int32_t l = std::max(m.lower, 1);
    const float q = static_cast<float>(static_cast<double>(v) / l);
    const float value = std::log(q) * m.log_scale;
    if (!(value > 0.0F)) return 0;
    if (value >= 255.0F) return 255;
    return static_cast<std::uint8_t>(std::lround(value));
}

// The display bytes of n counts under the linear rule of linear_byte, for a
// shift below 32: a count above lower differs from it by less than 2^32, so
// the difference is exact in 32 unsigned bits, and the loop has no branches
// and vectorises.  The counts are adjacent (Step 1) or every second one (a
// frame shrunk by 2): each pair is then read as one word of twice the width,
// whose low half is the first count (the frame is little-endian), so the
// compiler reads them many at a time too.  The levels are looked up
// afterwards.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DRAV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DRAV_WIDE_VECTORS
#endif
template <int Bytes, int Step>
inline std::int32_t count_at(const std::uint8_t* p, std::size_t i) {
    if constexpr (Step == 1) {
        return pixel_at<Bytes>(p, i);
    } else {
        static_assert(Step == 2);
        using Pair = std::conditional_t<Bytes == 2, std::uint32_t, std::uint64_t>;
        using Count = std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>;
        Pair pair;
        std::memcpy(&pair, p + 2 * Bytes * i, sizeof pair);
        return static_cast<std::int32_t>(static_cast<Count>(pair));
    }
}
// Calls f(from, length) over 0..n: blocks of the constant length Run (a
// loop of known trip count, which the compiler vectorises), then the rest.
// The loops themselves take their arrays as restrict parameters (a pointer
// a lambda captures would lose it).
template <std::size_t Run, typename F>
inline void in_runs(std::size_t n, F&& f) {
    std::size_t i = 0;
    for (; i + Run <= n; i += Run) f(i, std::integral_constant<std::size_t, Run>{});
    if (i < n) f(i, n - i);
}
template <int Bytes, int Step>
inline void linear_bytes_run(const std::uint8_t* __restrict p, std::size_t n, std::int32_t lower,
                             std::int32_t shift, std::uint8_t* __restrict out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t c = count_at<Bytes, Step>(p, i);
        const std::uint32_t b = (static_cast<std::uint32_t>(c) - static_cast<std::uint32_t>(lower)) >> shift;
        const std::uint32_t above = 0U - static_cast<std::uint32_t>(c > lower);  // all ones or 0
        out[i] = static_cast<std::uint8_t>(std::min(b, 255U) & above);
    }
}
template <int Bytes, int Step>
inline void linear_bytes(const std::uint8_t* p, std::size_t n, std::int32_t lower, std::int32_t shift,
                         std::uint8_t* out) {
    in_runs<256>(n, [&](std::size_t from, auto length) {
        linear_bytes_run<Bytes, Step>(p + Step * from * Bytes, length, lower, shift, out + from);
    });
}
// One routine per width and step, each with its wider-vector version.
template <int Bytes, int Step>
DRAV_WIDE_VECTORS void linear_bytes_of(const std::uint8_t* p, std::size_t n, std::int32_t lower,
                                       std::int32_t shift, std::uint8_t* out) {
    linear_bytes<Bytes, Step>(p, n, lower, shift, out);
}

// Levels of n pixels of an array row, taken at first, first + step, ...
template <int Bytes>
void convert(const std::uint8_t* row, std::size_t first, std::size_t step, std::size_t n,
             const Mapping& m, const std::array<std::uint8_t, 256>& table, std::uint8_t* out) {
    if (m.log) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = table[log_byte(pixel_at<Bytes>(row, first + i * step), m)];
        return;
    }
    if constexpr (Bytes == 1) {
        for (std::size_t i = 0; i < n; ++i) out[i] = table[row[first + i * step]];
    } else {
        const std::int32_t lower = m.lower;
        const std::int32_t shift = m.shift;
        // The display bytes go apart from the row (n is at most a row of the
        // widest region): looked up in place, each store into the row would
        // hold the next look-up behind it.
        std::array<std::uint8_t, kImgMaxColumns> bytes;
        if ((step == 1 || step == 2) && shift < 32) {
            const std::uint8_t* p = row + first * Bytes;
            if (step == 1) linear_bytes_of<Bytes, 1>(p, n, lower, shift, bytes.data());
            else linear_bytes_of<Bytes, 2>(p, n, lower, shift, bytes.data());
            for (std::size_t i = 0; i < n; ++i) out[i] = table[bytes[i]];
        } else if (step == 1) {
            const std::uint8_t* p = row + first * Bytes;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = table[linear_byte(pixel_at<Bytes>(p, i), lower, shift)];
        } else {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = table[linear_byte(pixel_at<Bytes>(row, first + i * step), lower, shift)];
        }
    }
}

void convert_row(std::int32_t bytes, const std::uint8_t* row, std::size_t first,
                 std::size_t step, std::size_t n, const Mapping& m, std::uint8_t* out) {
    const auto& table = g_state.levels;
    switch (bytes) {
        case 1: convert<1>(row, first, step, n, m, table, out); break;
        case 2: convert<2>(row, first, step, n, m, table, out); break;
        default: convert<4>(row, first, step, n, m, table, out); break;
    }
}

// The largest count of each k x k block of k rows from `first` (n blocks
// side by side), written as counts of the frame's own width into out, so
// that the levels come from them as from a row.  The rows are read once,
// four at a time, and folded into one row of their largest counts, then
// every k of its columns into one; both folds keep the counts' own type and
// go in runs of constant length, which the compiler vectorises (a k the
// columns fold knows at compile time gives it a loop of constant stride).
constexpr std::size_t kFoldRun = 64;

template <typename T>
inline T count_of(const std::uint8_t* p, std::size_t i) {
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    return v;
}

// top[i] = the largest of the four rows' counts at i (and of top[i] with
// Into).
template <typename T, bool Into>
inline void fold_four_rows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                           const std::uint8_t* __restrict c, const std::uint8_t* __restrict d,
                           std::size_t n, T* __restrict top) {
    for (std::size_t i = 0; i < n; ++i) {
        const T ab = std::max(count_of<T>(a, i), count_of<T>(b, i));
        const T cd = std::max(count_of<T>(c, i), count_of<T>(d, i));
        const T m = std::max(ab, cd);
        top[i] = Into ? std::max(top[i], m) : m;
    }
}

// Four rows at a time (the last one again where k runs out): four streams
// of reads and one pass over top for every four rows.  The same rows of the
// next block (next, when there is one) are asked for meanwhile, so that
// they are on their way while this block's levels are worked out.
constexpr std::size_t kCacheLine = 64;
// Rows of block maxima a thread folds at a time.
constexpr std::int32_t kFoldBand = 16;

template <typename T>
inline void fold_rows(const std::uint8_t* first, std::size_t stride, std::int32_t k, std::size_t columns,
                      const std::uint8_t* next, T* top) {
    for (std::int32_t j = 0; j < k; j += 4) {
        const std::uint8_t* row[4];
        for (std::int32_t i = 0; i < 4; ++i)
            row[i] = first + static_cast<std::size_t>(std::min(j + i, k - 1)) * stride;
        in_runs<kFoldRun>(columns, [&](std::size_t from, auto length) {
            const std::size_t at = from * sizeof(T);
            if (next != nullptr)
                for (std::int32_t i = j; i < std::min(j + 4, k); ++i)
                    for (std::size_t b = 0; b < length * sizeof(T); b += kCacheLine)
                        __builtin_prefetch(next + static_cast<std::size_t>(i) * stride + at + b);
            if (j == 0)
                fold_four_rows<T, false>(row[0] + at, row[1] + at, row[2] + at, row[3] + at, length, top + from);
            else
                fold_four_rows<T, true>(row[0] + at, row[1] + at, row[2] + at, row[3] + at, length, top + from);
        });
    }
}

// K > 0: k known at compile time; 0: any k.  The maxima go out as counts
// of the frame's own width.
template <typename T, int K>
inline void fold_columns_run(const T* __restrict top, std::size_t step, std::size_t n,
                             std::uint8_t* __restrict out) {
    if constexpr (K > 0) step = K;
    for (std::size_t o = 0; o < n; ++o) {
        const T* block = top + o * step;
        T m = block[0];
        for (std::size_t j = 1; j < step; ++j) m = std::max(m, block[j]);
        std::memcpy(out + o * sizeof(T), &m, sizeof(T));
    }
}
template <typename T, int K>
inline void fold_columns(const T* top, std::int32_t k, std::size_t n, std::uint8_t* out) {
    const auto step = static_cast<std::size_t>(k);
    in_runs<kFoldRun>(n, [&](std::size_t from, auto length) {
        fold_columns_run<T, K>(top + from * step, step, length, out + from * sizeof(T));
    });
}

// Flattened, so that the folds take the wider vectors of its clone.
template <typename T>
[[gnu::flatten]] DRAV_WIDE_VECTORS void block_maxima_of(const std::uint8_t* first, std::size_t stride,
                                                        std::int32_t k, std::size_t n, const std::uint8_t* next,
                                                        std::uint8_t* out) {
    alignas(64) std::array<T, kImgMaxColumns> top;
    fold_rows<T>(first, stride, k, n * static_cast<std::size_t>(k), next, top.data());
    switch (k) {
        case 2: fold_columns<T, 2>(top.data(), k, n, out); break;
        case 3: fold_columns<T, 3>(top.data(), k, n, out); break;
        case 4: fold_columns<T, 4>(top.data(), k, n, out); break;
        case 8: fold_columns<T, 8>(top.data(), k, n, out); break;
        default: fold_columns<T, 0>(top.data(), k, n, out); break;
    }
}

void block_maxima(std::int32_t bytes, const std::uint8_t* first, std::size_t stride, std::int32_t k,
                  std::size_t n, const std::uint8_t* next, std::uint8_t* out) {
    switch (bytes) {
        case 1: block_maxima_of<std::uint8_t>(first, stride, k, n, next, out); break;
        case 2: block_maxima_of<std::uint16_t>(first, stride, k, n, next, out); break;
        default: block_maxima_of<std::int32_t>(first, stride, k, n, next, out); break;
    }
}

// Paint colour over out[from, to) of a row of width columns.
void paint(std::uint8_t* row, std::int64_t from, std::int64_t to, std::int64_t width,
           std::int32_t colour) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, width);
    for (std::int64_t i = from; i < to; ++i) row[i] = static_cast<std::uint8_t>(colour);
}

// The table index of 1-based array row R.
std::int32_t circle_index(std::int64_t R) {
    const std::int64_t i = R <= 256 ? R : 513 - R;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(i, 1, 257));
}

}  // namespace

ImgDrawState& img_draw_state() { return g_state; }
void img_draw_reset() { g_state = ImgDrawState{}; }

std::array<std::uint8_t, 256> img_level_table(std::int64_t byte_lower, std::int64_t byte_upper,
                                              std::int32_t levels, float& scale) {
    std::array<std::uint8_t, 256> table{};
    const std::int64_t width = byte_upper - byte_lower + 1;
    if (width <= 0) {  // an upper limit below the lower: every level 0
        scale = 0.0F;
        return table;
    }
    if (width < levels) {
        // Fewer counts than levels: each count has a level of its own, the
        // lower limit the lowest and the upper limit the highest, spread
        // evenly between them as the colour bar's labels are (level j shows
        // lower + j x span / (levels - 1), rounded).  An upper limit equal
        // to the lower gives the highest level to every count above it.
        const std::int64_t span = width - 1;
        const std::int64_t top = levels - 1;
        scale = span > 0 ? static_cast<float>(top) / static_cast<float>(span) : 0.0F;
        for (std::int32_t b = 0; b < 256; ++b) {
            const std::int64_t d = b - byte_lower;
            const std::int64_t level = d <= 0 ? 0 : d >= span ? top : (2 * d * top + span) / (2 * span);
            table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(level);
        }
        return table;
    }
    scale = static_cast<float>(levels) / static_cast<float>(width);
    for (std::int32_t b = 0; b < 256; ++b) {
        const float v = static_cast<float>(b - byte_lower) * scale;
        table[static_cast<std::size_t>(b)] =
            static_cast<std::uint8_t>(saturate(std::trunc(v), 0, levels - 1));
    }
    return table;
}

void IMG_SET_LOG_SCALE(std::int32_t mode) {
    g_state.log_flag = mode == -1 ? g_state.key_log : mode;
}

void IMG_SET_CIRCLE_MASK(std::int32_t flag) { g_state.circle_flag = flag == 1 ? 1 : 0; }

void IMG_DRAW_FRAME(std::span<const std::uint8_t> pixels, std::int32_t row_length,
                    std::int32_t /*row_count*/, std::int32_t bytes_per_pixel,
                    std::int32_t first_column, std::int32_t first_row, std::int32_t columns,
                    std::int32_t rows, std::int32_t lower, std::int32_t upper,
                    float& magnification, ImgInterruptRoutine interrupt) {
    const bool log = g_state.log_flag == 1;
    const bool circle = g_state.circle_flag == 1;
    g_state.log_flag = 0;
    g_state.circle_flag = 0;

    if (columns < 1 || rows <= 0) return;
    const std::int32_t bpp = bytes_per_pixel;
    if (bpp != 1 && bpp != 2 && bpp != 4) return;
    columns = std::min(columns, kImgMaxColumns);
    // The region must lie inside the caller's array.
    if (first_column < 0 || first_row < 0 || row_length < 1) return;
    const std::int64_t last = (static_cast<std::int64_t>(first_row) + rows - 1) * row_length +
                              first_column + columns;
    if (last > static_cast<std::int64_t>(pixels.size() / static_cast<std::size_t>(bpp))) return;

    // Levels from the plane count of the viewport.
    std::int32_t inuse = 0, vx = 0, vy = 0, vw = 0, vh = 0, background = 0, depth = 8, fixed = 0;
    FixedText<80> title;
    V_INQUIRE(-1, inuse, vx, vy, vw, vh, background, depth, fixed, title.span());
    const std::int32_t n = 1 << std::clamp(depth - 2, 0, 6);

    // Byte limits and the level table.
    Mapping m;
    m.log = log;
    m.lower = lower;
    m.upper = upper;
    std::int64_t byte_lower = 0;
    std::int64_t byte_upper = n - 1;
    if (!log) {
        byte_upper = std::max<std::int64_t>(static_cast<std::int64_t>(lower) + 1, upper);
        byte_lower = lower;
        if (bpp >= 2) {
            const std::int64_t span = byte_upper - lower;
            const double octaves = std::log(static_cast<double>(span)) / static_cast<double>(kLn2);
            m.shift = std::max(saturate(std::trunc(octaves), 0, 62) - 7, 0);
            const std::int64_t diff = static_cast<std::int64_t>(upper) - lower;
            byte_upper = diff >= 0 ? (diff >> m.shift) : -((-diff) >> m.shift);
            byte_lower = 0;
        }
    }
    const std::int32_t key_log = log ? 1 : 0;
    if (g_state.key_bytes != bpp || g_state.key_log != key_log || g_state.key_lower != byte_lower ||
        g_state.key_upper != byte_upper) {
        g_state.levels = img_level_table(byte_lower, byte_upper, n, g_state.table_scale);
        g_state.key_log = key_log;
        g_state.key_lower = byte_lower;
        g_state.key_upper = byte_upper;
        g_state.key_bytes = bpp;
        ++g_state.table_builds;
    }
    if (log) {
        const std::int32_t ratio = std::max(upper, 1) / std::max(lower, 1);
        if (ratio <= 1) {
            m.log_flat = true;  // an empty range: level 0 everywhere
        } else {
            m.log_scale = static_cast<float>(n) / std::log(static_cast<float>(ratio));
        }
    }

    // Magnification.
    const float mw = static_cast<float>(vw) / static_cast<float>(columns);
    const float mh = static_cast<float>(vh) / static_cast<float>(rows);
    const float mag = std::min(mw, mh);
    std::int32_t k = 1;
    bool shrink = false;
    if (!(mag > 0.0F)) {
        magnification = 1.0F;
    } else if (mag >= 1.0F) {
        k = std::max(saturate(mag + 0.01F, 1, kImgRowBytes), 1);
        magnification = static_cast<float>(k);
    } else {
        k = std::max(saturate(1.0F / mag + 0.01F, 1, kImgMaxColumns), 1);
        magnification = 1.0F / static_cast<float>(k);
        shrink = k > 1;
    }

    std::uint8_t* row = g_state.row.data();
    const std::size_t stride = static_cast<std::size_t>(row_length) * static_cast<std::size_t>(bpp);
    const std::uint8_t* base = pixels.data();
    const std::int32_t winbg = V_COLOR_WINBG();
    const std::int32_t border = V_COLOR_BORDER();
    const std::int64_t x0 = first_column;

    if (!shrink) {
        const std::int64_t width =
            std::min<std::int64_t>(static_cast<std::int64_t>(columns) * k, kImgRowBytes);
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::size_t array_row = static_cast<std::size_t>(first_row) + static_cast<std::size_t>(r);
            convert_row(bpp, base + array_row * stride, static_cast<std::size_t>(first_column), 1,
                        static_cast<std::size_t>(columns), m, row);
            std::int64_t L = 0, P = 0, w = 0;
            if (circle) {
                const std::int32_t index = circle_index(static_cast<std::int64_t>(array_row) + 1);
                const std::int64_t M = kCircleMargin[static_cast<std::size_t>(index)];
                const std::int64_t M2 = kCircleMargin[static_cast<std::size_t>(std::min(index + 1, 257))];
                L = std::max<std::int64_t>(M - x0, 0);
                P = std::max<std::int64_t>(std::min<std::int64_t>(kImgCircleSide - (M + x0), 511), 0);
                w = M - M2 + 1;
                paint(row, 0, L, columns, winbg);
                paint(row, P, kImgCircleSide, columns, winbg);
            }
            if (k > 1) {
                for (std::int64_t i = columns - 1; i >= 0; --i) {
                    const std::int64_t from = i * k;
                    if (from >= width) continue;
                    std::fill(row + from, row + std::min(from + k, width), row[i]);
                }
            }
            if (circle) {
                const std::int64_t limit = std::min<std::int64_t>(width, kImgCircleSide);
                if (L > 0) {
                    const std::int64_t rim = std::min(L, w);
                    paint(row, (L - rim) * k, L * k, limit, border);
                }
                if ((P + 1) * k < kImgCircleSide) {
                    const std::int64_t rim = std::min(kImgCircleSide - P, w);
                    paint(row, P * k, (P + rim) * k, limit, border);
                }
            }
            const auto line = std::span<const std::uint8_t>(row, static_cast<std::size_t>(width));
            for (std::int32_t j = 0; j < k; ++j)
                V_PUT_IMAGE(line, 0, r * k + j, static_cast<std::int32_t>(width), 1);
            const bool stop = r % kImgInterruptEvery == 0 && interrupt != nullptr && interrupt() != 0;
            if (stop) break;
        }
    } else {
        // Each screen pixel shows the largest count of the k x k frame
        // pixels it covers: a ring one pixel wide stays whole however far
        // the frame is shrunk (every level rises with its count).
        // The maxima of every block are folded first, the block rows cut
        // into bands that the run's threads fold side by side; each band
        // writes only its own rows of maxima, so the picture is the same on
        // any number of threads.
        const std::int32_t out_rows = rows / k;
        const std::int32_t out_width = columns / k;
        const std::size_t out_bytes = static_cast<std::size_t>(out_width) * static_cast<std::size_t>(bpp);
        auto block_at = [&](std::int32_t r) {
            const std::size_t block_row = static_cast<std::size_t>(first_row) +
                                          static_cast<std::size_t>(r) * static_cast<std::size_t>(k);
            return base + block_row * stride + static_cast<std::size_t>(first_column) * static_cast<std::size_t>(bpp);
        };
        std::vector<std::uint8_t>& maxima = g_state.maxima;
        maxima.resize(static_cast<std::size_t>(out_rows) * out_bytes);
        const std::int32_t bands = (out_rows + kFoldBand - 1) / kFoldBand;
        worker_run(bands, g_state.fold_threads, [&](std::int32_t band) {
            const std::int32_t to = std::min(out_rows, (band + 1) * kFoldBand);
            for (std::int32_t r = band * kFoldBand; r < to; ++r) {
                const std::uint8_t* block = block_at(r);
                const std::uint8_t* next = r + 1 < to ? block + static_cast<std::size_t>(k) * stride : nullptr;
                block_maxima(bpp, block, stride, k, static_cast<std::size_t>(out_width), next,
                             maxima.data() + static_cast<std::size_t>(r) * out_bytes);
            }
        });
        for (std::int32_t r = 0; r < out_rows; ++r) {
            const std::size_t array_row = static_cast<std::size_t>(first_row) +
                                          static_cast<std::size_t>(r) * static_cast<std::size_t>(k) +
                                          static_cast<std::size_t>(k / 2);
            convert_row(bpp, maxima.data() + static_cast<std::size_t>(r) * out_bytes, 0, 1,
                        static_cast<std::size_t>(out_width), m, row);
            if (circle) {
                const std::int32_t index = circle_index(static_cast<std::int64_t>(array_row) + 1);
                const std::int64_t M = kCircleMargin[static_cast<std::size_t>(index)];
                const std::int64_t M2 = kCircleMargin[static_cast<std::size_t>(std::min(index + k, 257))];
                const std::int64_t L = std::max<std::int64_t>(M - x0, 0) / k;
                const std::int64_t P = std::max<std::int64_t>(
                    std::min<std::int64_t>((kImgCircleSide - (M + x0)) / k, 511), 0);
                const std::int64_t w = (M - M2) / k + 1;
                paint(row, 0, L, out_width, winbg);
                paint(row, P, out_width, out_width, winbg);
                if (L > 0) paint(row, L - std::min(L, w), L, out_width, border);
                if (P + 1 < kImgCircleSide) paint(row, P, P + std::min(out_width - P, w), out_width, border);
            }
            V_PUT_IMAGE(std::span<const std::uint8_t>(row, static_cast<std::size_t>(out_width)), 0, r,
                        out_width, 1);
            const bool stop = r % kImgInterruptEvery == 0 && interrupt != nullptr && interrupt() != 0;
            if (stop) break;
        }
    }
    V_PUT_IMAGE(std::span<const std::uint8_t>(), 0, 0, 0, 0);
}

}  // namespace drav
