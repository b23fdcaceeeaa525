#include "integration/bin_table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace drav {

namespace {

constexpr StatusCode kBreak = 1029;
// Turns of 360 degrees one pixel may take: a chi range spans at most 720.
constexpr std::int32_t kMaxTurns = 4;
// Lanes of partial sums per chunk (see bin_table_apply).
constexpr std::size_t kLanes = 4;

std::size_t uz(std::int64_t v) { return static_cast<std::size_t>(v); }

std::int32_t thread_count(std::int32_t threads, std::int32_t chunks) {
    if (threads <= 0) threads = static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
    return std::max(1, std::min(threads, chunks));
}

// The angle maps of the rectangle: centre values w x h, corner values
// (w + 1) x (h + 1), indexed from the rectangle's top-left pixel.
struct RectMaps {
    std::int32_t w = 0, h = 0;
    // Left unset until the fill, which touches them first on its own threads.
    struct Map {
        std::unique_ptr<float[]> values;
        std::size_t size = 0;
        void allocate(std::size_t n) {
            values.reset(new float[n]);
            size = n;
        }
        std::span<float> span() const { return {values.get(), size}; }
        float operator[](std::size_t i) const { return values[i]; }
    };
    Map two_theta, chi, corner_two_theta, corner_chi;
};

StatusCode fill_maps(const BinRequest& q, std::int32_t threads, RectMaps& m) {
    const BinRect& r = q.rect;
    m.w = r.x_hi - r.x_lo + 1;
    m.h = r.y_hi - r.y_lo + 1;
    FrameAngleGrid grid;
    grid.ncols = m.w;
    grid.nrows = m.h;
    grid.centre_x = q.grid.centre_x - static_cast<float>(r.x_lo);
    grid.centre_y = q.grid.centre_y - static_cast<float>(r.y_lo);
    const bool chi_bins = q.quantity == BinQuantity::kChi;
    m.two_theta.allocate(uz(m.w) * uz(m.h));
    if (!chi_bins) m.chi.allocate(m.two_theta.size);
    m.corner_two_theta.allocate(uz(m.w + 1) * uz(m.h + 1));
    if (chi_bins) m.corner_chi.allocate(m.corner_two_theta.size);
    StatusCode st = geo_fill_pixel_maps(q.detector, grid, m.two_theta.span(), m.chi.span(), threads);
    if (st == 0)
        st = geo_fill_corner_maps(q.detector, grid, m.corner_two_theta.span(), m.corner_chi.span(), threads);
    return st;
}

// The four corners of rectangle pixel (c, r) in cyclic order: (dx - 0.5,
// dy - 0.5), (dx + 0.5, dy - 0.5), (dx + 0.5, dy + 0.5), (dx - 0.5, dy + 0.5).
std::array<float, 4> corners_of(const RectMaps::Map& map, std::int32_t w, std::int32_t c,
                                std::int32_t r) {
    const std::size_t stride = uz(w + 1);
    const std::size_t upper = uz(r) * stride + uz(c);
    const std::size_t lower = upper + stride;
    return {map[lower], map[lower + 1], map[upper + 1], map[upper]};
}

// A chunk as it is built: its runs in pixel order, each with its width and
// the weight w of its pixel, before they are sorted by width.
struct RawChunk {
    struct Run {
        std::uint16_t column = 0;
        std::uint16_t bin = 0;
        std::uint16_t width = 0;
    };
    // The runs of rectangle row r: row_first[r - row_lo] .. row_first[r - row_lo + 1] - 1.
    std::vector<std::uint32_t> row_first;
    std::vector<Run> runs;
    std::vector<float> share;
    std::vector<float> weight;
};

// Classify and share one pixel; add(b, share x g) for each bin it takes.
template <typename Add>
void share_pixel(const BinRequest& q, const BinAxis& axis, const RectMaps& m, std::int32_t c,
                 std::int32_t r, Add&& add) {
    const std::size_t at = uz(r) * uz(m.w) + uz(c);
    const double t0 = m.two_theta[at];
    if (q.quantity == BinQuantity::kTwoTheta) {
        const double lo = std::max(0.0, static_cast<double>(q.two_theta_begin) - q.step / 2.0);
        const double hi = std::min(180.0, static_cast<double>(q.two_theta_end) + q.step / 2.0);
        float chi = m.chi[at];
        if (chi < q.chi_begin) chi += 360.0F;
        if (chi > q.chi_end) chi -= 360.0F;
        if (chi < q.chi_begin || chi > q.chi_end) return;
        const std::array<float, 4> t = corners_of(m.corner_two_theta, m.w, c, r);
        const double vmin = std::min<double>(t0, *std::min_element(t.begin(), t.end()));
        const double vmax = std::max<double>(t0, *std::max_element(t.begin(), t.end()));
        if (vmax < lo || vmin > hi) return;
        bin_share_pixel(axis, t, vmin, vmax, [&](std::int32_t b, double s) { add(b, s); });
        return;
    }
    double g = 1.0;
    if (t0 < q.two_theta_begin || t0 > q.two_theta_end) {
        const std::array<float, 4> t = corners_of(m.corner_two_theta, m.w, c, r);
        const auto [tmin, tmax] = std::minmax_element(t.begin(), t.end());
        if (*tmax <= q.two_theta_begin || *tmin >= q.two_theta_end) return;
        g = 0.25;
    }
    const double lo = static_cast<double>(q.chi_begin) - q.step / 2.0;
    const double hi = static_cast<double>(q.chi_end) + q.step / 2.0;
    std::array<float, 4> k = corners_of(m.corner_chi, m.w, c, r);
    bin_join_seam(k);
    const auto [kmin, kmax] = std::minmax_element(k.begin(), k.end());
    const double vmin = *kmin, vmax = *kmax;
    // Every turn of 360 degrees at which the pixel reaches into lo..hi, from
    // the lowest: a pixel across either end of the range also gives the part
    // beyond it to the bins one turn away.
    const double first = std::floor((lo - vmax) / 360.0) + 1.0;
    for (std::int32_t turn = 0; turn < kMaxTurns; ++turn) {
        const double by = 360.0 * (first + turn);
        if (!(vmin + by < hi)) break;
        std::array<float, 4> moved = k;
        for (float& v : moved) v += static_cast<float>(by);
        bin_share_pixel(axis, moved, vmin + by, vmax + by,
                        [&](std::int32_t b, double s) { add(b, s * g); });
    }
}

// Build the runs of out's rows into raw, and out's bin range; false after a
// break.
bool build_raw(const BinRequest& q, const BinAxis& axis, const RectMaps& m, const BinRowGate& go,
               BinTable::Chunk& out, RawChunk& raw) {
    const double d2 = static_cast<double>(q.distance) * q.distance;
    const std::size_t rows = uz(out.row_hi - out.row_lo);
    raw.row_first.assign(1, 0);
    raw.row_first.reserve(rows + 1);
    raw.runs.reserve(rows * uz(m.w));
    raw.share.reserve(rows * uz(m.w) * 3);
    for (std::int32_t r = out.row_lo; r < out.row_hi; ++r) {
        if (!go()) return false;
        const std::int32_t y = q.rect.y_lo + r;
        for (std::int32_t c = 0; c < m.w; ++c) {
            const std::int32_t x = q.rect.x_lo + c;
            if (q.usable && !q.usable(x, y)) continue;
            const std::size_t first_run = raw.runs.size();
            // Shares come in consecutive bins within a turn; a bin that does
            // not follow the last one (the next turn, or past a bin without
            // a share) starts a new run.
            std::int32_t next = -1;
            share_pixel(q, axis, m, c, r, [&](std::int32_t b, double s) {
                const std::int32_t bin = b - 1;
                if (bin != next)
                    raw.runs.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(bin), 0});
                raw.share.push_back(static_cast<float>(s));
                ++raw.runs.back().width;
                next = bin + 1;
            });
            if (raw.runs.size() == first_run) continue;
            double w = 1.0;
            if (q.normalised) {
                const double dx = x - static_cast<double>(q.grid.centre_x);
                const double dy = static_cast<double>(q.grid.centre_y) - y;
                w = d2 / (dx * dx + dy * dy + d2);
            }
            for (std::size_t i = first_run; i < raw.runs.size(); ++i) {
                const RawChunk::Run& run = raw.runs[i];
                if (out.bin_hi < out.bin_lo) out.bin_lo = out.bin_hi = run.bin;
                out.bin_lo = std::min<std::int32_t>(out.bin_lo, run.bin);
                out.bin_hi = std::max<std::int32_t>(out.bin_hi, run.bin + run.width - 1);
                raw.weight.push_back(static_cast<float>(w));
            }
        }
        raw.row_first.push_back(static_cast<std::uint32_t>(raw.runs.size()));
    }
    return true;
}

std::size_t width_class(std::uint16_t width) {
    return std::min<std::size_t>(width, kBinWidthClasses) - 1;
}

// Sort the runs of each row of raw by width class (keeping their order
// within a class) into out.
void pack_chunk(const RawChunk& raw, BinTable::Chunk& out) {
    const std::size_t rows = raw.row_first.size() - 1;
    out.run_first.assign(1, 0);
    out.run_first.reserve(rows * kBinWidthClasses + 1);
    out.share_first.assign(1, 0);
    out.share_first.reserve(rows * kBinWidthClasses + 1);
    out.runs.reserve(raw.runs.size());
    out.share.reserve(raw.share.size());
    // Where each run's shares start in raw.share.
    std::vector<std::uint32_t> at(raw.runs.size());
    std::uint32_t e = 0;
    for (std::size_t i = 0; i < raw.runs.size(); ++i) {
        at[i] = e;
        e += raw.runs[i].width;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < uz(kBinWidthClasses); ++k) {
            for (std::size_t i = raw.row_first[r]; i < raw.row_first[r + 1]; ++i) {
                const RawChunk::Run& run = raw.runs[i];
                if (width_class(run.width) != k) continue;
                out.runs.push_back({run.column, static_cast<std::uint16_t>(run.bin - out.bin_lo)});
                if (k + 1 == uz(kBinWidthClasses)) out.wide_width.push_back(run.width);
                out.share.insert(out.share.end(), raw.share.begin() + at[i],
                                 raw.share.begin() + at[i] + run.width);
            }
            out.run_first.push_back(static_cast<std::uint32_t>(out.runs.size()));
            out.share_first.push_back(static_cast<std::uint32_t>(out.share.size()));
        }
    }
}

// Build chunk out (its rows set); false after a break.
bool build_chunk(const BinRequest& q, const BinAxis& axis, const RectMaps& m, const BinRowGate& go,
                 BinTable::Chunk& out, RawChunk& raw) {
    if (!build_raw(q, axis, m, go, out, raw)) return false;
    pack_chunk(raw, out);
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
    std::atomic<std::int32_t> next{0};
    std::int32_t finished = 0;
    std::mutex mutex;
    std::condition_variable done;
    const BinRowGate go = [&]() {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (run.break_flag != nullptr && run.break_flag->load(std::memory_order_relaxed) != 0) {
            stop.store(true);
            return false;
        }
        return true;
    };
    const auto work = [&]() {
        for (;;) {
            const std::int32_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks) break;
            if (!stop.load(std::memory_order_relaxed)) job(k, go);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        done.notify_one();
    };
    // The caller's thread checks for a break before the workers start and
    // then while it waits for them.
    if (check() != 0) stop.store(true);
    std::vector<std::thread> pool;
    pool.reserve(uz(threads));
    for (std::int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < threads) {
            done.wait_for(lock, std::chrono::milliseconds(20));
            if (finished >= threads) break;
            lock.unlock();
            if (check() != 0) stop.store(true);
            lock.lock();
        }
    }
    for (std::thread& t : pool) t.join();
    return !stop.load();
}

namespace {

// The sums of one chunk over its bins bin_lo ..: intensity, and the weight
// (the table's weight sums for the normalised method when built, the shares
// of the pixels of non-zero count for the summation when applied).
struct Partial {
    std::vector<double> intensity, weight;
};

// The table without its chunks: axis, rectangle (cut to the frame), size
// and method; false when there is nothing to bin.
bool table_frame(const BinRequest& q, BinTable& table) {
    table = BinTable{};
    const FrameAngleGrid& g = q.grid;
    table.ncols = g.ncols;
    table.nrows = g.nrows;
    table.normalised = q.normalised;
    const bool chi_bins = q.quantity == BinQuantity::kChi;
    const float begin = chi_bins ? q.chi_begin : q.two_theta_begin;
    const float end = chi_bins ? q.chi_end : q.two_theta_end;
    table.axis = {begin, q.step, bin_axis_count(begin, end, q.step)};
    table.weight.assign(uz(table.axis.count), 0.0);
    BinRect r = q.rect;
    r.x_lo = std::max(r.x_lo, 0);
    r.y_lo = std::max(r.y_lo, 0);
    r.x_hi = std::min(r.x_hi, g.ncols - 1);
    r.y_hi = std::min(r.y_hi, g.nrows - 1);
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

// The weight sums of one built chunk (normalised method), its runs in pixel
// order.
void chunk_weights(const BinTable::Chunk& chunk, const RawChunk& raw, Partial& p) {
    if (chunk.bin_hi < chunk.bin_lo) return;
    p.weight.assign(uz(chunk.bin_hi - chunk.bin_lo + 1), 0.0);
    std::size_t e = 0;
    for (std::size_t i = 0; i < raw.runs.size(); ++i) {
        double* out = p.weight.data() + (raw.runs[i].bin - chunk.bin_lo);
        for (std::uint16_t n = 0; n < raw.runs[i].width; ++n, ++e)
            out[n] += static_cast<double>(raw.share[e]) * raw.weight[i];
    }
}

// The count of a frame value: trunc(value x scale + offset) less the
// baseline, 0 where that is not above 0.  Plain: scale 1, offset 0 and
// baseline 0, the value itself held at 0 from below.
struct CountRule {
    double scale = 1.0, offset = 0.0, baseline = 0.0;
    template <bool Plain>
    double of(std::int32_t value) const {
        if constexpr (Plain) {
            return static_cast<double>(std::max(value, 0));
        } else {
            const double c = std::trunc(value * scale + offset) - baseline;
            return c > 0.0 ? c : 0.0;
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
void apply_runs(const Segment& seg, const std::int32_t* row, const CountRule& count,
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
        const double c = rule.of<Plain>(row[runs[i].column]);
        double* out = into + runs[i].bin;
        add_shares<Width>(out, share, width, c);
        if constexpr (Summation) add_shares<Width>(out + stride * kLanes, share, width, c > 0.0 ? 1.0 : 0.0);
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
void apply_segment(std::size_t k, const Segment& seg, const std::int32_t* row, const CountRule& count,
                   double* lanes, std::size_t stride) {
    static_assert(kBinFixedWidths == 4);
    switch (k) {
        case 0: apply_runs<1, Summation, Plain>(seg, row, count, lanes, stride); break;
        case 1: apply_runs<2, Summation, Plain>(seg, row, count, lanes, stride); break;
        case 2: apply_runs<3, Summation, Plain>(seg, row, count, lanes, stride); break;
        case 3: apply_runs<4, Summation, Plain>(seg, row, count, lanes, stride); break;
        default: apply_runs<0, Summation, Plain>(seg, row, count, lanes, stride); break;
    }
}

// Apply one chunk to the counts; false after a break.  The lanes are added
// in a fixed order at the end.
bool apply_chunk(const BinTable& table, const BinTable::Chunk& chunk, const BinCounts& counts,
                 const BinRowGate& go, Partial& p) {
    if (chunk.bin_hi < chunk.bin_lo) return true;
    const bool summation = !table.normalised;
    CountRule count;
    count.scale = counts.scale;
    count.offset = counts.offset;
    count.baseline = counts.baseline;
    const bool plain = counts.scale == 1.0F && counts.offset == 0.0F && counts.baseline == 0;
    const std::size_t span = uz(chunk.bin_hi - chunk.bin_lo + 1);
    std::vector<double> lanes(span * kLanes * (summation ? 2 : 1), 0.0);
    const std::uint16_t* widths = chunk.wide_width.data();
    for (std::int32_t r = chunk.row_lo; r < chunk.row_hi; ++r) {
        if (!go()) return false;
        const std::int32_t* row = counts.values.data() + uz(table.rect.y_lo + r) * uz(table.ncols);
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
            apply(k, seg, row, count, lanes.data(), span);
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

BinTable::Chunk chunk_rows(std::int32_t k, std::int32_t rows) {
    BinTable::Chunk chunk;
    chunk.row_lo = k * kBinRowsPerChunk;
    chunk.row_hi = std::min(rows, chunk.row_lo + kBinRowsPerChunk);
    return chunk;
}

}  // namespace

StatusCode bin_table_build(const BinRequest& q, const BinRun& run, BinTable& table) {
    table = BinTable{};
    if (!grid_ok(q.grid)) return -1;
    if (!table_frame(q, table)) return 0;
    BinRequest request = q;
    request.rect = table.rect;
    RectMaps maps;
    if (fill_maps(request, run.threads, maps) != 0) return -1;

    const std::int32_t chunks = (maps.h + kBinRowsPerChunk - 1) / kBinRowsPerChunk;
    table.chunks.resize(uz(chunks));
    std::vector<Partial> parts(uz(chunks));
    const bool whole = bin_run_chunks(chunks, run, [&](std::int32_t k, const BinRowGate& go) {
        BinTable::Chunk& chunk = table.chunks[uz(k)];
        chunk = chunk_rows(k, maps.h);
        RawChunk raw;
        if (!build_chunk(request, table.axis, maps, go, chunk, raw)) return;
        if (q.normalised) chunk_weights(chunk, raw, parts[uz(k)]);
    });
    if (!whole) {
        table = BinTable{};
        return kBreak;
    }
    add_partials(table.chunks, parts, nullptr, &table.weight);
    return 0;
}

StatusCode bin_table_apply(const BinTable& table, const BinCounts& counts, const BinRun& run,
                           std::vector<double>& intensity, std::vector<double>& weight) {
    const std::size_t nb = uz(table.axis.count);
    intensity.assign(nb, 0.0);
    if (table.normalised)
        weight = table.weight;
    else
        weight.assign(nb, 0.0);
    if (table.chunks.empty()) return 0;
    if (counts.values.size() < uz(table.ncols) * uz(table.nrows)) return -1;
    const std::int32_t chunks = static_cast<std::int32_t>(table.chunks.size());
    std::vector<Partial> parts(uz(chunks));
    std::atomic<bool> broken{false};
    const bool whole = bin_run_chunks(chunks, run, [&](std::int32_t k, const BinRowGate& go) {
        if (!apply_chunk(table, table.chunks[uz(k)], counts, go, parts[uz(k)])) broken = true;
    });
    if (!whole || broken) return kBreak;
    add_partials(table.chunks, parts, &intensity, table.normalised ? nullptr : &weight);
    return 0;
}

StatusCode bin_table_integrate(const BinRequest& q, const BinCounts& counts, const BinRun& run,
                               std::vector<double>& intensity, std::vector<double>& weight) {
    BinTable table;
    if (!grid_ok(q.grid)) return -1;
    const bool any = table_frame(q, table);
    intensity.assign(uz(table.axis.count), 0.0);
    weight.assign(uz(table.axis.count), 0.0);
    if (!any) return 0;
    if (counts.values.size() < uz(table.ncols) * uz(table.nrows)) return -1;
    BinRequest request = q;
    request.rect = table.rect;
    RectMaps maps;
    if (fill_maps(request, run.threads, maps) != 0) return -1;

    const std::int32_t chunks = (maps.h + kBinRowsPerChunk - 1) / kBinRowsPerChunk;
    // Only each chunk's bin range is kept: the chunk itself goes once applied.
    std::vector<BinTable::Chunk> ranges(uz(chunks));
    std::vector<Partial> built(uz(chunks)), applied(uz(chunks));
    std::atomic<bool> broken{false};
    const bool whole = bin_run_chunks(chunks, run, [&](std::int32_t k, const BinRowGate& go) {
        BinTable::Chunk chunk = chunk_rows(k, maps.h);
        RawChunk raw;
        if (!build_chunk(request, table.axis, maps, go, chunk, raw)) {
            broken = true;
            return;
        }
        if (q.normalised) chunk_weights(chunk, raw, built[uz(k)]);
        if (!apply_chunk(table, chunk, counts, go, applied[uz(k)])) broken = true;
        ranges[uz(k)].bin_lo = chunk.bin_lo;
        ranges[uz(k)].bin_hi = chunk.bin_hi;
    });
    if (!whole || broken) return kBreak;
    add_partials(ranges, built, nullptr, &weight);
    add_partials(ranges, applied, &intensity, q.normalised ? nullptr : &weight);
    return 0;
}

}  // namespace drav
