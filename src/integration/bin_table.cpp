#include "integration/bin_table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/worker_pool.h"

namespace drav {

namespace {

constexpr StatusCode kBreak = 1029;
// Turns of 360 degrees one pixel may take: a chi range spans at most 720.
constexpr std::int32_t kMaxTurns = 4;
// Lanes of partial sums per chunk (see bin_table_apply).
constexpr std::size_t kLanes = 4;

std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

std::int32_t thread_count(std::int32_t threads, std::int32_t chunks) { return worker_thread_count(threads, chunks); }

// The sums of one chunk over its bins bin_lo ..: intensity, and the weight
// (the table's weight sums for the normalised method when built, the shares
// of the pixels of non-zero count for the summation when applied).
struct Partial {
    std::vector<double> intensity, weight;
};

// A buffer of a row's values, kept from row to row (no values are set when
// it grows).
template <typename T>
struct RowBuffer {
    std::unique_ptr<T[]> data;
    std::size_t capacity = 0, size = 0;
    const T* begin() const { return data.get(); }
    const T* end() const { return data.get() + size; }
};

// What one thread keeps from chunk to chunk while it builds: the angle maps
// of the chunk's rows (centre values rows x w, corner values (rows + 1) x
// (w + 1), from the chunk's first row and the rectangle's first column),
// the usable flags of the chunk's pixels (rows x w) and the corners they
// need ((rows + 1) x (w + 1)), the runs of a row in pixel order (their shares
// from share_at in shares) and the weight sums over the whole axis (kept at
// 0 outside the chunk in work), and the chunk as it grows: copied into the
// table once whole, so the table takes its memory once, at its size.
struct BuildScratch {
    std::int32_t w = 0;
    std::vector<float> two_theta, corner_two_theta, corner_chi;
    std::vector<std::uint8_t> usable, corners, either;
    struct RowRun {
        std::uint16_t column = 0;
        std::uint16_t bin = 0;  // absolute (0-based)
        std::uint16_t width = 0;
        std::uint32_t share_at = 0;
    };
    RowBuffer<RowRun> runs;
    RowBuffer<float> shares;
    BinTable::Chunk chunk;
    std::vector<double> weight;
    bool weight_dirty = false;  // a build stopped with sums left in weight
};

// The calling thread's scratch.
BuildScratch& build_scratch() {
    thread_local BuildScratch s;
    return s;
}

void fit(std::vector<float>& v, std::size_t n, bool wanted) { v.resize(wanted ? n : 0); }

// The usable flags of rectangle rows row_lo .. row_lo + rows - 1 into
// s.usable (not 0: usable), and into s.corners the corners of the usable
// pixels (not 0: wanted).
void mark_usable(const BinRequest& q, std::int32_t row_lo, std::int32_t rows, BuildScratch& s) {
    const std::size_t w = uz(s.w);
    s.usable.resize(uz(rows) * w);
    if (q.usable) {
        for (std::int32_t r = 0; r < rows; ++r)
            q.usable(q.rect.y_lo + row_lo + r, q.rect.x_lo, std::span(s.usable).subspan(uz(r) * w, w));
    } else {
        std::fill(s.usable.begin(), s.usable.end(), std::uint8_t{1});
    }
    // Corner (i, j) belongs to pixels (i - 1 .. i, j - 1 .. j): wanted when
    // either row j - 1 or row j has a usable pixel at column i - 1 or i.
    s.corners.resize((uz(rows) + 1) * (w + 1));
    s.either.resize(w);
    std::uint8_t* e = s.either.data();
    for (std::size_t j = 0; j <= uz(rows); ++j) {
        const std::uint8_t* above = j > 0 ? s.usable.data() + (j - 1) * w : nullptr;
        const std::uint8_t* below = j < uz(rows) ? s.usable.data() + j * w : nullptr;
        if (above == nullptr)
            std::copy_n(below, w, e);
        else if (below == nullptr)
            std::copy_n(above, w, e);
        else
            for (std::size_t c = 0; c < w; ++c) e[c] = above[c] | below[c];
        std::uint8_t* out = s.corners.data() + j * (w + 1);
        out[0] = e[0];
        for (std::size_t c = 1; c < w; ++c) out[c] = e[c - 1] | e[c];
        out[w] = e[w - 1];
    }
}

// Fill the maps of rectangle rows row_lo .. row_lo + rows - 1 that the
// request needs, at the usable pixels and their corners only (mark_usable
// first): the corner 2-theta always; in chi mode the corner chi over less
// than a whole turn (over a whole turn every pixel lies wholly inside); in
// the 2-theta mode the centre 2-theta and the corner chi.
StatusCode fill_chunk_maps(const BinRequest& q, std::int32_t row_lo, std::int32_t rows, BuildScratch& s) {
    const BinRect& r = q.rect;
    const bool chi_bins = q.quantity == BinQuantity::kChi;
    const bool chi_edges = !chi_bins && q.chi_end - q.chi_begin < 360.0F;
    FrameAngleGrid grid;
    grid.ncols = s.w;
    grid.nrows = rows;
    grid.centre_x = q.grid.centre_x - static_cast<float>(r.x_lo);
    grid.centre_y = static_cast<float>(static_cast<double>(q.grid.centre_y) - (r.y_lo + row_lo));
    const std::size_t centres = uz(s.w) * uz(rows);
    const std::size_t corners = uz(s.w + 1) * uz(rows + 1);
    fit(s.two_theta, centres, chi_bins);
    fit(s.corner_two_theta, corners, true);
    fit(s.corner_chi, corners, chi_bins || chi_edges);
    StatusCode st = geo_fill_pixel_maps_at(q.detector, grid, s.usable, s.two_theta, {});
    if (st == 0) st = geo_fill_corner_maps_at(q.detector, grid, s.corners, s.corner_two_theta, s.corner_chi);
    return st;
}

// The four corners of chunk pixel (c, r) in cyclic order: (dx - 0.5, dy -
// 0.5), (dx + 0.5, dy - 0.5), (dx + 0.5, dy + 0.5), (dx - 0.5, dy + 0.5).
[[gnu::always_inline]] inline std::array<float, 4> corners_of(const std::vector<float>& map, std::int32_t w,
                                                              std::int32_t c, std::int32_t r) {
    const std::size_t stride = uz(w + 1);
    const std::size_t upper = uz(r) * stride + uz(c);
    const std::size_t lower = upper + stride;
    return {map[lower], map[lower + 1], map[upper + 1], map[upper]};
}

// The limits of a request that every pixel is tested against.
struct PixelLimits {
    double lo = 0.0, hi = 0.0;  // the binned quantity, half a step beyond the range
    explicit PixelLimits(const BinRequest& q) {
        if (q.quantity == BinQuantity::kTwoTheta) {
            lo = std::max(0.0, static_cast<double>(q.two_theta_begin) - q.step / 2.0);
            hi = std::min(180.0, static_cast<double>(q.two_theta_end) + q.step / 2.0);
        } else {
            lo = static_cast<double>(q.chi_begin) - q.step / 2.0;
            hi = static_cast<double>(q.chi_end) + q.step / 2.0;
        }
    }
};

// Classify and share one chunk pixel; add(b, share x g) for each bin it takes.
template <typename Add>
[[gnu::always_inline]] inline void share_pixel(const BinRequest& q, const PixelLimits& limits, const BinAxis& axis,
                                               const BuildScratch& m, std::int32_t c, std::int32_t r, Add& add) {
    const std::size_t at = uz(r) * uz(m.w) + uz(c);
    if (q.quantity == BinQuantity::kTwoTheta) {
        // Over less than a whole turn of chi (the corner chi kept), a pixel
        // cut by a chi edge gives its bins the share of its area inside.
        double g = 1.0;
        if (!m.corner_chi.empty()) {
            g = bin_chi_share_inside(corners_of(m.corner_chi, m.w, c, r), q.chi_begin, q.chi_end);
            if (!(g > 0.0)) return;
        }
        // The range of the corners: a centre beyond it would only add bins
        // below the lowest corner or above the highest, whose shares (from
        // the corners) are all 0.
        const std::array<float, 4> t = corners_of(m.corner_two_theta, m.w, c, r);
        const double vmin = std::min(std::min(t[0], t[1]), std::min(t[2], t[3]));
        const double vmax = std::max(std::max(t[0], t[1]), std::max(t[2], t[3]));
        if (vmax < limits.lo || vmin > limits.hi) return;
        add.g = g;
        bin_share_pixel(axis, t, vmin, vmax, add);
        return;
    }
    // g: the pixel's share between the 2-theta edges, so that a pixel cut
    // by an edge gives the bins only the part of its count that lies inside.
    const float t0 = m.two_theta[at];
    add.g = 1.0;
    const std::array<float, 4> t = corners_of(m.corner_two_theta, m.w, c, r);
    const float tmin = std::min(t0, std::min(std::min(t[0], t[1]), std::min(t[2], t[3])));
    const float tmax = std::max(t0, std::max(std::max(t[0], t[1]), std::max(t[2], t[3])));
    if (tmin < q.two_theta_begin || tmax > q.two_theta_end) {
        if (tmax <= q.two_theta_begin || tmin >= q.two_theta_end) return;
        add.g = bin_share_between(t, tmin, tmax, q.two_theta_begin, q.two_theta_end);
        if (!(add.g > 0.0)) return;
    }
    std::array<float, 4> k = corners_of(m.corner_chi, m.w, c, r);
    bin_join_seam(k);
    const auto [kmin, kmax] = std::minmax_element(k.begin(), k.end());
    const double vmin = *kmin, vmax = *kmax;
    // Every turn of 360 degrees at which the pixel reaches into lo..hi, from
    // the lowest: a pixel across either end of the range also gives the part
    // beyond it to the bins one turn away.
    const double first = std::floor((limits.lo - vmax) / 360.0) + 1.0;
    for (std::int32_t turn = 0; turn < kMaxTurns; ++turn) {
        const double by = 360.0 * (first + turn);
        if (!(vmin + by < limits.hi)) break;
        std::array<float, 4> moved = k;
        for (float& v : moved) v += static_cast<float>(by);
        bin_share_pixel(axis, moved, vmin + by, vmax + by, add);
    }
}

// Values appended through a pointer held in registers; the buffer only
// grows on the rare append beyond its capacity.
template <typename T>
struct Appender {
    RowBuffer<T>& b;
    T* at;
    T* end;
    explicit Appender(RowBuffer<T>& into) : b(into), at(into.data.get() + into.size), end(into.data.get() + into.capacity) {}
    [[gnu::always_inline]] T& push(const T& value) {
        if (at == end) [[unlikely]]
            grow();
        *at = value;
        return *at++;
    }
    std::size_t size() const { return static_cast<std::size_t>(at - b.data.get()); }
    void grow() {
        const std::size_t n = size();
        const std::size_t capacity = std::max<std::size_t>(1024, 2 * b.capacity);
        std::unique_ptr<T[]> more(new T[capacity]);
        std::copy_n(b.data.get(), n, more.get());
        b.data = std::move(more);
        b.capacity = capacity;
        at = b.data.get() + n;
        end = b.data.get() + capacity;
    }
    void done() { b.size = size(); }
};

// Where the shares of a row's pixels go: runs in pixel order, their shares,
// the weight sums and the chunk's bin range.  Set x, w and next = -1 for
// each pixel.
struct RowSink {
    Appender<BuildScratch::RowRun> runs;
    Appender<float> shares;
    double* weight;  // nullptr: the summation
    std::int32_t bin_lo = 0, bin_hi = -1;
    std::int32_t x = 0, next = -1;
    double w = 1.0, g = 1.0;
    BuildScratch::RowRun* run = nullptr;
    [[gnu::always_inline]] void operator()(std::int32_t b, double share) {
        const std::int32_t bin = b - 1;
        if (bin != next) {
            run = &runs.push({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(bin), 0,
                              static_cast<std::uint32_t>(shares.size())});
            bin_lo = std::min(bin_lo, bin);
        }
        bin_hi = std::max(bin_hi, bin);
        ++run->width;
        next = bin + 1;
        const float f = static_cast<float>(share * g);
        shares.push(f);
        if (weight != nullptr) weight[bin] += static_cast<double>(f) * w;
    }
};

std::size_t width_class(std::size_t width) { return std::min<std::size_t>(width, kBinWidthClasses) - 1; }

// Build chunk built (its rows set) and, for the normalised method, its
// weight sums into p; false after a break.  A pixel's shares come in
// consecutive bins within a turn; a bin that does not follow the last one
// (the next turn, or past a bin without a share) starts a new run.  Each
// row's runs then go to the chunk by width class, keeping their order within
// a class.
bool build_chunk(const BinRequest& q, const BinAxis& axis, const BinRowGate& go, BuildScratch& s,
                 BinTable::Chunk& built, Partial& p) {
    BinTable::Chunk& out = s.chunk;
    out.row_lo = built.row_lo;
    out.row_hi = built.row_hi;
    const std::int32_t rows = out.row_hi - out.row_lo;
    s.w = q.rect.x_hi - q.rect.x_lo + 1;
    mark_usable(q, out.row_lo, rows, s);
    // The maps of a rectangle inside a valid frame always fill.
    if (fill_chunk_maps(q, out.row_lo, rows, s) != 0) return false;
    const double d2 = static_cast<double>(q.distance) * q.distance;
    if (q.normalised) {
        if (s.weight_dirty) std::fill(s.weight.begin(), s.weight.end(), 0.0);
        s.weight.resize(uz(axis.count), 0.0);
        s.weight_dirty = true;
    }
    out.run_first.assign(1, 0);
    out.share_first.assign(1, 0);
    out.runs.clear();
    out.share.clear();
    out.wide_width.clear();
    const PixelLimits limits(q);
    std::int32_t bin_lo = axis.count, bin_hi = -1;
    for (std::int32_t r = 0; r < rows; ++r) {
        if (!go()) return false;
        const std::int32_t y = q.rect.y_lo + out.row_lo + r;
        const std::uint8_t* usable = s.usable.data() + uz(r) * uz(s.w);
        s.runs.size = 0;
        s.shares.size = 0;
        RowSink sink{Appender(s.runs), Appender(s.shares), q.normalised ? s.weight.data() : nullptr, bin_lo, bin_hi};
        const double dy = static_cast<double>(q.grid.centre_y) - y;
        for (std::int32_t col = 0; col < s.w; ++col) {
            if (usable[col] == 0) continue;
            sink.x = q.rect.x_lo + col;
            if (q.normalised) {
                const double dx = sink.x - static_cast<double>(q.grid.centre_x);
                sink.w = static_cast<float>(d2 / (dx * dx + dy * dy + d2));
            }
            sink.next = -1;
            share_pixel(q, limits, axis, s, col, r, sink);
        }
        sink.runs.done();
        sink.shares.done();
        bin_lo = sink.bin_lo;
        bin_hi = sink.bin_hi;
        // The row's runs by width class: counted, then put in place.
        std::array<std::size_t, kBinWidthClasses> run_at{}, share_at{};
        std::size_t wide = 0;
        for (const BuildScratch::RowRun& run : s.runs) {
            const std::size_t k = width_class(run.width);
            ++run_at[k];
            share_at[k] += run.width;
            if (k + 1 == uz(kBinWidthClasses)) ++wide;
        }
        std::size_t runs_end = out.runs.size(), shares_end = out.share.size();
        for (std::size_t k = 0; k < uz(kBinWidthClasses); ++k) {
            const std::size_t runs = run_at[k], shares = share_at[k];
            run_at[k] = runs_end;
            share_at[k] = shares_end;
            runs_end += runs;
            shares_end += shares;
            out.run_first.push_back(static_cast<std::uint32_t>(runs_end));
            out.share_first.push_back(static_cast<std::uint32_t>(shares_end));
        }
        out.runs.resize(runs_end);
        out.share.resize(shares_end);
        std::size_t wide_at = out.wide_width.size();
        out.wide_width.resize(wide_at + wide);
        for (const BuildScratch::RowRun& run : s.runs) {
            const std::size_t k = width_class(run.width);
            out.runs[run_at[k]++] = {run.column, run.bin};
            std::copy_n(s.shares.data.get() + run.share_at, run.width, out.share.data() + share_at[k]);
            share_at[k] += run.width;
            if (k + 1 == uz(kBinWidthClasses)) out.wide_width[wide_at++] = run.width;
        }
    }
    s.weight_dirty = false;
    built.run_first.clear();
    built.share_first.clear();
    built.runs.clear();
    built.share.clear();
    built.wide_width.clear();
    if (bin_hi < bin_lo) return true;
    built.bin_lo = bin_lo;
    built.bin_hi = bin_hi;
    for (BinTable::Run& run : out.runs) run.bin = static_cast<std::uint16_t>(run.bin - bin_lo);
    built.run_first.assign(out.run_first.begin(), out.run_first.end());
    built.share_first.assign(out.share_first.begin(), out.share_first.end());
    built.runs.assign(out.runs.begin(), out.runs.end());
    built.share.assign(out.share.begin(), out.share.end());
    built.wide_width.assign(out.wide_width.begin(), out.wide_width.end());
    if (q.normalised) {
        const auto first = s.weight.begin() + bin_lo, last = s.weight.begin() + bin_hi + 1;
        p.weight.assign(first, last);
        std::fill(first, last, 0.0);
    }
    return true;
}

}  // namespace

bool bin_run_chunks(std::int32_t chunks, const BinRun& run,
                    const std::function<void(std::int32_t, const BinRowGate&)>& job) {
    if (chunks <= 0) return true;
    const auto check = [&run]() { return run.check_interrupt ? run.check_interrupt() : 0; };
    const std::int32_t threads = thread_count(run.threads, chunks);
    if (threads == 1) {
        bool broken = false;
        const BinRowGate go = [&]() {
            if (!broken && check() != 0) broken = true;
            return !broken;
        };
        for (std::int32_t k = 0; k < chunks && !broken; ++k) job(k, go);
        return !broken;
    }
    std::atomic<bool> stop{false};
    const BinRowGate go = [&]() {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (run.break_flag != nullptr && run.break_flag->load(std::memory_order_relaxed) != 0) {
            stop.store(true);
            return false;
        }
        return true;
    };
    // The caller's thread checks for a break before the workers start and
    // then while it waits for them.
    if (check() != 0) stop.store(true);
    worker_run_polled(
        chunks, threads,
        [&](std::int32_t k) {
            if (!stop.load(std::memory_order_relaxed)) job(k, go);
        },
        [&]() {
            if (check() != 0) stop.store(true);
        },
        std::chrono::milliseconds(20));
    return !stop.load();
}

namespace {

// An empty table in place of table, keeping its arena (reset) for the next
// chunks.
void renew_table(BinTable& table) {
    std::unique_ptr<BinArena> arena = std::move(table.arena);
    table = BinTable{};
    if (arena) {
        arena->reset();
        table.arena = std::move(arena);
    }
}

// The part of rect on the grid's pixels.
BinRect rect_on_grid(BinRect r, const FrameAngleGrid& g) {
    r.x_lo = std::max(r.x_lo, 0);
    r.y_lo = std::max(r.y_lo, 0);
    r.x_hi = std::min(r.x_hi, g.ncols - 1);
    r.y_hi = std::min(r.y_hi, g.nrows - 1);
    return r;
}

// The table without its chunks: axis, rectangle (cut to the frame), size
// and method; false when there is nothing to bin.
bool table_frame(const BinRequest& q, BinTable& table) {
    renew_table(table);
    const FrameAngleGrid& g = q.grid;
    table.ncols = g.ncols;
    table.nrows = g.nrows;
    table.normalised = q.normalised;
    const bool chi_bins = q.quantity == BinQuantity::kChi;
    const float begin = chi_bins ? q.chi_begin : q.two_theta_begin;
    const float end = chi_bins ? q.chi_end : q.two_theta_end;
    table.axis = {begin, q.step, bin_axis_count(begin, end, q.step)};
    table.weight.assign(uz(table.axis.count), 0.0);
    const BinRect r = rect_on_grid(q.rect, g);
    table.rect = r;
    if (r.empty() || !(q.step > 0.0F)) {
        table.rect = BinRect{};
        return false;
    }
    return true;
}

bool grid_ok(const FrameAngleGrid& g) {
    return g.ncols >= 1 && g.nrows >= 1 && g.ncols <= kGeoMaxFrameSide && g.nrows <= kGeoMaxFrameSide;
}

// The count of a frame value: trunc(value x scale + offset) less the
// baseline, negative counts (a difference of frames) as they are.  Plain:
// scale 1, offset 0 and baseline 0, the value itself.
struct CountRule {
    double scale = 1.0, offset = 0.0, baseline = 0.0;
    template <bool Plain>
    double of(std::int32_t value) const {
        if constexpr (Plain) {
            return static_cast<double>(value);
        } else {
            return std::trunc(value * scale + offset) - baseline;
        }
    }
};

// One segment of a chunk: runs[0 .. n - 1] into the chunk's lanes.
struct Segment {
    const BinTable::Run* runs = nullptr;
    std::size_t n = 0;
    const float* share = nullptr;
    const std::uint16_t* widths = nullptr;  // the wide class
};

// out[b] += share[b] x c for b < Width (0: width), two bins at a time where
// the compiler offers vectors (the same products and sums, bin by bin).
#if defined(__SSE2__)
inline void add_pair(double* out, const float* share, double c) {
    // Two single-precision shares widened in one step (exact, as one by one).
    const __m128d s =
        _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(share))));
    _mm_storeu_pd(out, _mm_add_pd(_mm_loadu_pd(out), _mm_mul_pd(s, _mm_set1_pd(c))));
}
#elif defined(__GNUC__)
using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));
inline void add_pair(double* out, const float* share, double c) {
    Float2 s;
    Double2 o;
    std::memcpy(&s, share, sizeof s);
    std::memcpy(&o, out, sizeof o);
    o += __builtin_convertvector(s, Double2) * c;
    std::memcpy(out, &o, sizeof o);
}
#else
inline void add_pair(double* out, const float* share, double c) {
    out[0] += static_cast<double>(share[0]) * c;
    out[1] += static_cast<double>(share[1]) * c;
}
#endif

template <std::int32_t Width>
void add_shares(double* out, const float* share, std::size_t width, double c) {
    if constexpr (Width == 1) {
        out[0] += static_cast<double>(share[0]) * c;
    } else if constexpr (Width == 2) {
        add_pair(out, share, c);
    } else if constexpr (Width == 3) {
        add_pair(out, share, c);
        out[2] += static_cast<double>(share[2]) * c;
    } else if constexpr (Width == 4) {
        add_pair(out, share, c);
        add_pair(out + 2, share + 2, c);
    } else {
        for (std::size_t b = 0; b < width; ++b) out[b] += static_cast<double>(share[b]) * c;
    }
}

// The runs of a segment, all Width bins wide (0: the wide class, widths
// from the segment): out[lane][bin] += share x count, with the summation
// also wout[lane][bin] += share where the count is not 0 (bins from the
// chunk's first).  A count of 0 adds 0, which leaves the sums as they are,
// so no run takes a branch of its own.  Neighbouring runs mostly add into
// the same bins: four lanes of sums, taken in turn, keep one run's
// additions from waiting on the last one's.
template <std::int32_t Width, bool Summation, bool Plain>
void apply_runs(const Segment& seg, const std::int32_t* row, std::int32_t column0, const CountRule& count,
                double* lanes, std::size_t stride) {
    static_assert(kLanes == 4);
    // Kept in locals: the sums written below could otherwise alias them.
    const float* share = seg.share;
    const BinTable::Run* const runs = seg.runs;
    const std::uint16_t* const widths = seg.widths;
    const std::size_t n = seg.n;
    const CountRule rule = count;
    double* const lane[kLanes] = {lanes, lanes + stride, lanes + 2 * stride, lanes + 3 * stride};
    const auto one = [&](std::size_t i, double* into) {
        const std::size_t width = Width != 0 ? uz(Width) : widths[i];
        const double c = rule.of<Plain>(row[runs[i].column - column0]);
        double* out = into + runs[i].bin;
        add_shares<Width>(out, share, width, c);
        if constexpr (Summation) add_shares<Width>(out + stride * kLanes, share, width, c != 0.0 ? 1.0 : 0.0);
        share += width;
    };
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        one(i, lane[0]);
        one(i + 1, lane[1]);
        one(i + 2, lane[2]);
        one(i + 3, lane[3]);
    }
    for (; i < n; ++i) one(i, lane[i % kLanes]);
}

template <bool Summation, bool Plain>
void apply_segment(std::size_t k, const Segment& seg, const std::int32_t* row, std::int32_t column0,
                   const CountRule& count, double* lanes, std::size_t stride) {
    static_assert(kBinFixedWidths == 4);
    switch (k) {
        case 0: apply_runs<1, Summation, Plain>(seg, row, column0, count, lanes, stride); break;
        case 1: apply_runs<2, Summation, Plain>(seg, row, column0, count, lanes, stride); break;
        case 2: apply_runs<3, Summation, Plain>(seg, row, column0, count, lanes, stride); break;
        case 3: apply_runs<4, Summation, Plain>(seg, row, column0, count, lanes, stride); break;
        default: apply_runs<0, Summation, Plain>(seg, row, column0, count, lanes, stride); break;
    }
}

// Apply one chunk to the counts; false after a break.  The lanes are added
// in a fixed order at the end.
bool apply_chunk(const BinTable& table, const BinTable::Chunk& chunk, const BinCounts& counts,
                 const BinRowGate& go, Partial& p) {
    // p may hold an earlier call's sums (its memory is kept).
    p.intensity.clear();
    p.weight.clear();
    if (chunk.bin_hi < chunk.bin_lo) return true;
    const bool summation = !table.normalised;
    CountRule count;
    count.scale = counts.scale;
    count.offset = counts.offset;
    count.baseline = counts.baseline;
    const bool plain = counts.scale == 1.0F && counts.offset == 0.0F && counts.baseline == 0;
    const std::size_t span = uz(chunk.bin_hi - chunk.bin_lo + 1);
    // The thread's lanes, kept from chunk to chunk and call to call.
    thread_local std::vector<double> lanes;
    lanes.assign(span * kLanes * (summation ? 2 : 1), 0.0);
    const std::uint16_t* widths = chunk.wide_width.data();
    // The whole frame, or the window that holds the table's rectangle.
    const BinRect& window = counts.window;
    const bool whole = window.empty();
    const std::size_t row_length = whole ? uz(table.ncols) : uz(window.x_hi - window.x_lo + 1);
    const std::int32_t row0 = whole ? 0 : window.y_lo, column0 = whole ? 0 : window.x_lo;
    for (std::int32_t r = chunk.row_lo; r < chunk.row_hi; ++r) {
        if (!go()) return false;
        const std::int32_t* row = counts.values.data() + uz(table.rect.y_lo + r - row0) * row_length;
        const std::size_t s0 = uz(r - chunk.row_lo) * kBinWidthClasses;
        for (std::size_t k = 0; k < uz(kBinWidthClasses); ++k) {
            const std::size_t first = chunk.run_first[s0 + k];
            Segment seg;
            seg.n = chunk.run_first[s0 + k + 1] - first;
            if (seg.n == 0) continue;
            seg.runs = chunk.runs.data() + first;
            seg.share = chunk.share.data() + chunk.share_first[s0 + k];
            seg.widths = widths;
            const auto apply = summation ? (plain ? apply_segment<true, true> : apply_segment<true, false>)
                                         : (plain ? apply_segment<false, true> : apply_segment<false, false>);
            apply(k, seg, row, column0, count, lanes.data(), span);
            if (k + 1 == uz(kBinWidthClasses)) widths += seg.n;
        }
    }
    const auto fold = [&](std::size_t base, std::vector<double>& into) {
        into.resize(span);
        for (std::size_t b = 0; b < span; ++b) {
            const double* l = lanes.data() + base + b;
            into[b] = (l[0] + l[span]) + (l[2 * span] + l[3 * span]);
        }
    };
    fold(0, p.intensity);
    if (summation) fold(span * kLanes, p.weight);
    return true;
}

// Add the chunks' partial sums in chunk order.
void add_partials(const std::vector<BinTable::Chunk>& chunks, const std::vector<Partial>& parts,
                  std::vector<double>* intensity, std::vector<double>* weight) {
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t lo = uz(chunks[k].bin_lo);
        if (intensity != nullptr)
            for (std::size_t b = 0; b < parts[k].intensity.size(); ++b) (*intensity)[lo + b] += parts[k].intensity[b];
        if (weight != nullptr)
            for (std::size_t b = 0; b < parts[k].weight.size(); ++b) (*weight)[lo + b] += parts[k].weight[b];
    }
}

// Chunk k of a rectangle of rows rows.
void set_chunk_rows(BinTable::Chunk& chunk, std::int32_t k, std::int32_t rows) {
    chunk.row_lo = k * kBinRowsPerChunk;
    chunk.row_hi = std::min(rows, chunk.row_lo + kBinRowsPerChunk);
}

}  // namespace

namespace {

// The chunks of a table whose frame is set, each applied to counts (when
// given) by the worker that built it, as soon as it is built: applying then
// reads the chunk from the cache rather than from memory.  keep: the chunks
// go into the table, their memory from a new arena; else each goes once
// applied and table.chunks hold only the bin ranges.  built takes the
// chunks' weight sums, applied their sums over the counts.  False after a
// break.
bool build_chunks(const BinRequest& q, const BinCounts* counts, const BinRun& run, bool keep, BinTable& table,
                  std::vector<Partial>& built, std::vector<Partial>& applied) {
    if (keep && !table.arena) table.arena = std::make_unique<BinArena>();
    BinRequest request = q;
    request.rect = table.rect;
    const std::int32_t rows = table.rect.y_hi - table.rect.y_lo + 1;
    const std::int32_t chunks = (rows + kBinRowsPerChunk - 1) / kBinRowsPerChunk;
    table.chunks.reserve(uz(chunks));
    for (std::int32_t k = 0; k < chunks; ++k) {
        table.chunks.emplace_back(table.arena.get());
        set_chunk_rows(table.chunks.back(), k, rows);
    }
    built.resize(uz(chunks));
    applied.resize(counts != nullptr ? uz(chunks) : 0);
    std::atomic<bool> broken{false};
    const bool whole = bin_run_chunks(chunks, run, [&](std::int32_t k, const BinRowGate& go) {
        BinTable::Chunk& kept = table.chunks[uz(k)];
        BinTable::Chunk passing;
        BinTable::Chunk& chunk = keep ? kept : passing;
        chunk.row_lo = kept.row_lo;
        chunk.row_hi = kept.row_hi;
        if (!build_chunk(request, table.axis, go, build_scratch(), chunk, built[uz(k)]) ||
            (counts != nullptr && !apply_chunk(table, chunk, *counts, go, applied[uz(k)]))) {
            broken = true;
            return;
        }
        kept.bin_lo = chunk.bin_lo;
        kept.bin_hi = chunk.bin_hi;
    });
    return whole && !broken;
}

// The applied sums of a table's chunks as bin_table_apply gives them.
void finish_sums(const BinTable& table, const std::vector<Partial>& applied, std::vector<double>& intensity,
                 std::vector<double>& weight) {
    const std::size_t nb = uz(table.axis.count);
    intensity.assign(nb, 0.0);
    if (table.normalised)
        weight = table.weight;
    else
        weight.assign(nb, 0.0);
    add_partials(table.chunks, applied, &intensity, table.normalised ? nullptr : &weight);
}

// The counts hold every pixel of rect (a rectangle on the grid) that the
// table reads: the whole frame, or a window around rect.
bool covers(const BinCounts& counts, const FrameAngleGrid& g, const BinRect& rect) {
    const BinRect& w = counts.window;
    if (w.empty()) return counts.values.size() >= uz(g.ncols) * uz(g.nrows);
    if (rect.empty()) return true;
    return w.x_lo <= rect.x_lo && rect.x_hi <= w.x_hi && w.y_lo <= rect.y_lo && rect.y_hi <= w.y_hi &&
           counts.values.size() >= uz(w.x_hi - w.x_lo + 1) * uz(w.y_hi - w.y_lo + 1);
}

// Build (keep) or pass through the table of q, applying it to counts when
// given; the sums only with counts.
StatusCode build_table(const BinRequest& q, const BinCounts* counts, const BinRun& run, bool keep, BinTable& table,
                       std::vector<double>* intensity, std::vector<double>* weight) {
    renew_table(table);
    if (!grid_ok(q.grid)) return -1;
    std::vector<Partial> built, applied;
    if (table_frame(q, table) && !build_chunks(q, counts, run, keep, table, built, applied)) {
        if (counts != nullptr) {
            intensity->assign(uz(table.axis.count), 0.0);
            *weight = *intensity;
        }
        renew_table(table);
        return kBreak;
    }
    add_partials(table.chunks, built, nullptr, &table.weight);
    if (counts != nullptr) finish_sums(table, applied, *intensity, *weight);
    return 0;
}

}  // namespace

StatusCode bin_table_build(const BinRequest& q, const BinRun& run, BinTable& table) {
    return build_table(q, nullptr, run, true, table, nullptr, nullptr);
}

StatusCode bin_table_apply(const BinTable& table, const BinCounts& counts, const BinRun& run,
                           std::vector<double>& intensity, std::vector<double>& weight) {
    // The chunks' sums, their memory kept from call to call (the caller's
    // thread's, named by a reference: in the workers' lambda a thread_local
    // would be the worker's own).
    thread_local std::vector<Partial> kept_parts;
    std::vector<Partial>& parts = kept_parts;
    if (table.chunks.empty()) {
        finish_sums(table, {}, intensity, weight);
        return 0;
    }
    if (!covers(counts, {table.ncols, table.nrows}, table.rect)) {
        finish_sums(table, {}, intensity, weight);
        return -1;
    }
    parts.resize(table.chunks.size());
    std::atomic<bool> broken{false};
    const bool whole = bin_run_chunks(static_cast<std::int32_t>(table.chunks.size()), run,
                                      [&](std::int32_t k, const BinRowGate& go) {
                                          if (!apply_chunk(table, table.chunks[uz(k)], counts, go, parts[uz(k)]))
                                              broken = true;
                                      });
    if (!whole || broken) {
        finish_sums(table, {}, intensity, weight);
        return kBreak;
    }
    finish_sums(table, parts, intensity, weight);
    return 0;
}

StatusCode bin_table_build_apply(const BinRequest& q, const BinCounts& counts, const BinRun& run, BinTable& table,
                                 std::vector<double>& intensity, std::vector<double>& weight) {
    if (grid_ok(q.grid) && !covers(counts, q.grid, rect_on_grid(q.rect, q.grid))) {
        const StatusCode status = bin_table_build(q, run, table);
        return status != 0 ? status : bin_table_apply(table, counts, run, intensity, weight);
    }
    return build_table(q, &counts, run, true, table, &intensity, &weight);
}

StatusCode bin_table_integrate(const BinRequest& q, const BinCounts& counts, const BinRun& run,
                               std::vector<double>& intensity, std::vector<double>& weight) {
    BinTable table;
    if (grid_ok(q.grid) && !covers(counts, q.grid, rect_on_grid(q.rect, q.grid))) {
        table_frame(q, table);
        intensity.assign(uz(table.axis.count), 0.0);
        weight.assign(uz(table.axis.count), 0.0);
        return table.rect.empty() ? 0 : -1;
    }
    return build_table(q, &counts, run, false, table, &intensity, &weight);
}

void* BinArena::take(std::size_t bytes) {
    // Blocks of 32 MB (larger for a larger request); only the pages
    // written take memory.
    constexpr std::size_t kBlock = std::size_t{32} << 20;
    bytes = (bytes + 63) / 64 * 64;
    const std::lock_guard<std::mutex> lock(mutex_);
    // The block in use, else the next one kept that holds bytes, else a new
    // one.
    while (current_ < blocks_.size() && used_ + bytes > blocks_[current_]->size() * sizeof(std::int32_t)) {
        ++current_;
        used_ = 0;
    }
    if (current_ == blocks_.size()) {
        blocks_.push_back(std::make_unique<HugeBuffer>());
        blocks_.back()->resize(std::max(kBlock, bytes) / sizeof(std::int32_t));
        used_ = 0;
    }
    void* at = reinterpret_cast<std::byte*>(blocks_[current_]->data()) + used_;
    used_ += bytes;
    total_ += bytes;
    return at;
}

void BinArena::reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    current_ = 0;
    used_ = 0;
    total_ = 0;
}

std::size_t bin_table_bytes(const BinTable& table) {
    std::size_t bytes = sizeof(BinTable) + table.weight.capacity() * sizeof(double) +
                        table.chunks.capacity() * sizeof(BinTable::Chunk);
    if (table.arena) return bytes + table.arena->bytes();
    for (const BinTable::Chunk& c : table.chunks)
        bytes += (c.run_first.capacity() + c.share_first.capacity()) * sizeof(std::uint32_t) +
                 c.runs.capacity() * sizeof(BinTable::Run) + c.wide_width.capacity() * sizeof(std::uint16_t) +
                 c.share.capacity() * sizeof(float);
    return bytes;
}

namespace {

// Everything a table depends on, as bit patterns.
std::vector<std::uint64_t> table_key(const BinRequest& q, std::span<const std::int64_t> usable_key) {
    std::vector<std::uint64_t> key;
    const DetectorState& d = q.detector;
    bin_key_add(key, static_cast<std::int32_t>(q.quantity), q.two_theta_begin, q.two_theta_end, q.chi_begin,
                q.chi_end, q.step, q.normalised ? 1 : 0, d.cos_alpha, d.sin_alpha, d.d_cos_alpha, d.d_sin_alpha,
                d.lambda, q.distance, q.grid.ncols, q.grid.nrows, q.grid.centre_x, q.grid.centre_y, q.rect.x_lo,
                q.rect.x_hi, q.rect.y_lo, q.rect.y_hi, q.usable ? 1 : 0);
    for (const std::int64_t v : usable_key) bin_key_add(key, v);
    return key;
}

}  // namespace

bool BinTableCache::holds(const std::vector<std::uint64_t>& key) const { return kept_ && key == key_; }

void BinTableCache::keep(const BinRequest& request, StatusCode status, std::vector<std::uint64_t>&& key) {
    // Kept unless the build broke or the frame was not valid (no table).
    if (status == kBreak || !grid_ok(request.grid)) {
        clear();
        return;
    }
    key_ = std::move(key);
    kept_ = true;
}

StatusCode BinTableCache::table(const BinRequest& request, std::span<const std::int64_t> usable_key,
                                const BinRun& run, const BinTable*& table) {
    table = nullptr;
    std::vector<std::uint64_t> key = table_key(request, usable_key);
    if (!holds(key)) {
        clear();
        ++builds_;
        const StatusCode status = bin_table_build(request, run, table_);
        keep(request, status, std::move(key));
        if (status != 0) return status;
    }
    table = &table_;
    return 0;
}

StatusCode BinTableCache::integrate(const BinRequest& request, std::span<const std::int64_t> usable_key,
                                    const BinCounts& counts, const BinRun& run, std::vector<double>& intensity,
                                    std::vector<double>& weight) {
    std::vector<std::uint64_t> key = table_key(request, usable_key);
    if (holds(key)) return bin_table_apply(table_, counts, run, intensity, weight);
    clear();
    ++builds_;
    const StatusCode status = bin_table_build_apply(request, counts, run, table_, intensity, weight);
    keep(request, status, std::move(key));
    return status;
}

void BinTableCache::clear() {
    kept_ = false;
    key_.clear();
    renew_table(table_);
}

}  // namespace drav
