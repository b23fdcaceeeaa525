// The bin table of the binned conic integrations: for every usable pixel of
// the scan rectangle, the bins its area covers and its share of each (the
// area share times the factor g, every turn of 360 degrees included),
// computed once from the centre and corner angle maps of the frame.  It
// depends only on the geometry, the frame size, the region, the step, the
// mode and the usable-pixel test.  Applying it to a frame adds
// share x count to each bin.
//
// Both the building and the applying cut the rectangle's rows into fixed
// chunks, run them on worker threads and add the chunks' partial sums (in
// double precision) in chunk order, so the results are the same bits
// whatever the thread count.  With one thread the caller's thread does the
// rows and runs the break check at the start of each; with more, the
// threads of the run's worker pool (support/worker_pool.h) and the caller's
// thread take the chunks and poll the break flag at the start of each row,
// while the caller's thread also runs the break check (which pumps
// messages) every 20 ms until they finish.
//
// Rows are counted from the top; pixel (x, y) is the unit square about its
// position, at the offsets dx = x - centre x, dy = centre y - y.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <type_traits>
#include <vector>

#include "frames/detgeo.h"
#include "integration/bin_share.h"
#include "support/huge_buffer.h"
#include "support/text.h"

namespace drav {

// The binned quantity: 2-theta (the chi mode, intensity against 2-theta) or
// chi (the 2-theta mode, intensity against chi).
enum class BinQuantity { kTwoTheta, kChi };

// Columns x_lo..x_hi and rows y_lo..y_hi, both ends included.
struct BinRect {
    std::int32_t x_lo = 0, x_hi = -1, y_lo = 0, y_hi = -1;
    bool empty() const { return x_hi < x_lo || y_hi < y_lo; }
};

struct BinRequest {
    BinQuantity quantity = BinQuantity::kTwoTheta;
    float two_theta_begin = 0.0F, two_theta_end = 0.0F;
    float chi_begin = 0.0F, chi_end = 0.0F;
    float step = 0.1F;
    bool normalised = true;      // the weight D^2 / (dx^2 + dy^2 + D^2), else 1
    DetectorState detector;      // distance in pixels, signed swing
    float distance = 0.0F;       // pixels
    FrameAngleGrid grid;         // frame size and beam centre (row from the top)
    BinRect rect;                // the scan rectangle, inside the frame
    // usable(y, x_lo, flags): flags[i] = 1 when pixel (x_lo + i, y) is
    // usable, else 0, for every flag; nullptr: every pixel.
    std::function<void(std::int32_t, std::int32_t, std::span<std::uint8_t>)> usable;
};

// How the work runs: threads <= 0 uses every core; check_interrupt is the
// caller thread's break check (nonzero: break); break_flag, when given, is
// polled by the workers.
struct BinRun {
    std::int32_t threads = 0;
    std::function<std::int32_t()> check_interrupt;
    const std::atomic<std::int32_t>* break_flag = nullptr;
};

// The memory of one table's chunks: large blocks that ask the system for
// large pages (few page faults for a table of tens of megabytes), handed out
// in turn to the threads that build, given back all at once with the arena.
class BinArena {
public:
    // Room for bytes (aligned to 64); any thread.
    void* take(std::size_t bytes);
    // The bytes handed out.
    std::size_t bytes() const { return total_; }
    // Hand out the same blocks again from the first (what was handed out
    // must no longer be used); their pages, once written, stay with the
    // process, so a table built again takes no new memory from the system.
    void reset();

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<HugeBuffer>> blocks_;
    std::size_t current_ = 0;  // the block handed out from
    std::size_t used_ = 0;     // bytes of it handed out
    std::size_t total_ = 0;
};

// Vectors whose memory comes from an arena, or from the heap without one.
// Memory from an arena goes back with the arena, not one by one.
template <typename T>
struct BinArenaAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    BinArena* arena = nullptr;
    BinArenaAllocator() = default;
    explicit BinArenaAllocator(BinArena* a) : arena(a) {}
    template <typename U>
    BinArenaAllocator(const BinArenaAllocator<U>& other) : arena(other.arena) {}
    T* allocate(std::size_t n) {
        if (arena == nullptr) return std::allocator<T>().allocate(n);
        return static_cast<T*>(arena->take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) {
        if (arena == nullptr) std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const BinArenaAllocator<U>& other) const { return arena == other.arena; }
};

template <typename T>
using BinVector = std::vector<T, BinArenaAllocator<T>>;

struct BinTable {
    BinAxis axis;
    BinRect rect;
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    bool normalised = true;

    // A run of bins a pixel covers: bins bin .. bin + width - 1, counted
    // from its chunk's bin_lo, their shares in order.  A pixel counted at several turns of chi has one
    // run per turn.
    struct Run {
        std::uint16_t column = 0;
        std::uint16_t bin = 0;
        bool operator==(const Run&) const = default;
    };
    // kBinRowsPerChunk rows of the rectangle (fewer in the last chunk).  The
    // runs of each row are kept by width, so that applying the table goes
    // through runs of one width at a time without a branch per bin: runs of
    // 1 .. kBinFixedWidths bins, then the wider ones (whose widths are in
    // wide_width, in order).  Segment s = (r - row_lo) x kBinWidthClasses +
    // class holds runs run_first[s] .. run_first[s + 1] - 1 and shares
    // share_first[s] .. share_first[s + 1] - 1.
    struct Chunk {
        std::int32_t row_lo = 0, row_hi = 0;  // rectangle rows, row_hi excluded
        BinVector<std::uint32_t> run_first;
        BinVector<std::uint32_t> share_first;
        BinVector<Run> runs;
        BinVector<std::uint16_t> wide_width;
        BinVector<float> share;                // share x g, run after run
        std::int32_t bin_lo = 0, bin_hi = -1;  // bins (0-based) its runs touch
        Chunk() = default;
        // Its vectors' memory from arena.
        explicit Chunk(BinArena* arena)
            : run_first(BinArenaAllocator<std::uint32_t>(arena)), share_first(run_first.get_allocator()),
              runs(run_first.get_allocator()), wide_width(run_first.get_allocator()),
              share(run_first.get_allocator()) {}
    };
    // The chunks' memory (declared first: it goes after them).
    std::unique_ptr<BinArena> arena;
    std::vector<Chunk> chunks;
    // The normalised method's weight sum per bin (sum of share x w).
    std::vector<double> weight;
};

// Rows of the rectangle per chunk.
constexpr std::int32_t kBinRowsPerChunk = 16;
// Runs of up to this many bins have a width class of their own; one more
// class takes the wider runs.
constexpr std::int32_t kBinFixedWidths = 4;
constexpr std::int32_t kBinWidthClasses = kBinFixedWidths + 1;

// Build the table, in place of what table held; its arena, if it has one,
// is reset and used again.  Returns 0, 1029 on a break (table unusable) or -1 when
// the frame or rectangle is not valid (a side outside 1..kGeoMaxFrameSide).
StatusCode bin_table_build(const BinRequest& request, const BinRun& run, BinTable& table);

// A frame's counts: index y x ncols + x, the frame's size; or, when window
// is not empty, the pixels of window alone, row after row (index
// (y - y_lo) x width + x - x_lo), which must hold the table's rectangle.
// count = trunc(value x scale + offset) less baseline, floored at 0.
struct BinCounts {
    std::span<const std::int32_t> values;
    float scale = 1.0F;
    float offset = 0.0F;
    std::int32_t baseline = 0;
    BinRect window{};
};

// Apply the table: intensity[b] = sum of share x count, and with the
// summation (normalised false) weight[b] = sum of share over the pixels
// whose count is not 0; with the normalised method weight is the table's.
// Both are resized to the bin count.  Returns 0, 1029 on a break, -1 when
// the counts do not cover the frame (a window: the table's rectangle).
StatusCode bin_table_apply(const BinTable& table, const BinCounts& counts, const BinRun& run,
                           std::vector<double>& intensity, std::vector<double>& weight);

// Build the table and apply it in the same pass, each chunk applied by the
// worker that built it as soon as it is built: the same table and the same
// bits as bin_table_build then bin_table_apply.  Returns 0, 1029 on a break
// (table unusable), or -1 when the frame is not valid or the counts do not
// cover it (a window: the rectangle; the table is built all the same).
StatusCode bin_table_build_apply(const BinRequest& request, const BinCounts& counts, const BinRun& run,
                                 BinTable& table, std::vector<double>& intensity, std::vector<double>& weight);

// Build and apply chunk by chunk, keeping no more than the chunks in work:
// the same bits as bin_table_build then bin_table_apply.
StatusCode bin_table_integrate(const BinRequest& request, const BinCounts& counts,
                               const BinRun& run, std::vector<double>& intensity,
                               std::vector<double>& weight);

// Append the bit patterns of values (floats, doubles, integers) to key:
// keys are equal only when every value is equal to the bit.
template <typename... T>
void bin_key_add(std::vector<std::uint64_t>& key, T... values) {
    const auto add = [&key](auto v) {
        if constexpr (std::is_same_v<decltype(v), float>)
            key.push_back(std::bit_cast<std::uint32_t>(v));
        else if constexpr (std::is_same_v<decltype(v), double>)
            key.push_back(std::bit_cast<std::uint64_t>(v));
        else
            key.push_back(static_cast<std::uint64_t>(v));
    };
    (add(values), ...);
}

// The memory a table holds, in bytes: its arena's bytes handed out and its
// own vectors.
std::size_t bin_table_bytes(const BinTable& table);

// A bin table kept from one integration to the next.  A table depends only
// on its request (the usable test aside) and on what decides the usable
// pixels, which the caller names by numbers that change whenever the test
// changes (usable_key).  An equal request (every value to the bit) and key
// reuse the kept table; any difference builds it again.  Main thread only.
class BinTableCache {
public:
    // The table of the request into table: the kept one, or one built now.
    // Returns 0, or what bin_table_build returns (1029 on a break, -1),
    // keeping no table then.
    StatusCode table(const BinRequest& request, std::span<const std::int64_t> usable_key,
                     const BinRun& run, const BinTable*& table);
    // The table of the request applied to counts (bin_table_apply): the
    // kept one, or one built now in the same pass as the applying
    // (bin_table_build_apply) and kept unless the build broke off.
    StatusCode integrate(const BinRequest& request, std::span<const std::int64_t> usable_key,
                         const BinCounts& counts, const BinRun& run, std::vector<double>& intensity,
                         std::vector<double>& weight);
    // The tables built so far.
    std::int64_t builds() const { return builds_; }
    // Forget the kept table.  Its arena's memory is kept for the next table
    // built.
    void clear();
    const BinTable* kept() const { return kept_ ? &table_ : nullptr; }

private:
    bool holds(const std::vector<std::uint64_t>& key) const;
    void keep(const BinRequest& request, StatusCode status, std::vector<std::uint64_t>&& key);
    std::vector<std::uint64_t> key_;
    bool kept_ = false;
    BinTable table_;
    std::int64_t builds_ = 0;
};

// Runs job(chunk, go) for chunk 0..chunks-1 as described above; go() is
// called at the start of each row and returns false to stop.  Returns false
// after a break.
using BinRowGate = std::function<bool()>;
bool bin_run_chunks(std::int32_t chunks, const BinRun& run,
                    const std::function<void(std::int32_t, const BinRowGate&)>& job);

}  // namespace drav
