// Sorting: quicksort, heapsort and the external merge sort.
#include "support/sort.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/blkio.h"
#include "support/dirs.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/str.h"

namespace drav {

// ---- Quicksort --------------------------------------------------------------------

namespace detail {

// Sorts records that are known only through caller callbacks and 1-based indices. Both quicksort
// entries repack their opaque values and run the walk below, which keeps unsorted intervals on a
// small stack of its own. The external sort fills a work area from the input callback, heapsorts
// it and writes it out as a run file. It then merges runs from the front of a queue, appending
// each result at the back, until one is left to hand to the output callback. Work area slot 0 is
// the heapsort's scratch record, while the 512-record blocks after it serve as merge buffers.
void sort_quick_walk(void* records, int n, SortCompareFn compare, SortSwapFn swap, SortArg a1,
                     SortArg a2, SortArg a3, SortArg a4, QuickSortTrace& trace) {
    // The trace is cleared before the early return, so a sort of zero or one record reports depth
    // 0 and no counts.
    trace = {};
    if (n <= 1) return;
    // The smaller part of every split is handled first, so an interval at
    // stack position m holds at most n / 2^(m-1) records and only intervals of
    // two or more records are split: 31 entries suffice for any int n.
    constexpr int kStackSize = 31;
    // Entry k of the two arrays holds the inclusive 1-based bounds of one interval still to be
    // sorted; top counts the entries in use.
    std::array<int, kStackSize> stack_lo{};
    std::array<int, kStackSize> stack_hi{};
    stack_lo[0] = 1;
    stack_hi[0] = n;
    int top = 1;
    trace.max_depth = 1;

    auto cmp = [&](int i, int j) { return compare(i, j, records, a1, a2, a3, a4); };
    auto swp = [&](int i, int j) { swap(i, j, records, a1, a2, a3, a4); };

    while (top > 0) {
        const int lo = stack_lo[static_cast<std::size_t>(top - 1)];
        const int hi = stack_hi[static_cast<std::size_t>(top - 1)];
        // An interval of one record, or an empty one, needs no work. Empty ones arise when the
        // pivot lands on an end: with i == lo the left part becomes lo..lo-1.
        if (lo >= hi) {
            --top;
            continue;
        }
        // Median of three.
        const int mid = lo + (hi - lo) / 2;
        // Picks the index whose record lies between the other two. With values 5, 2, 9 at lo, mid,
        // hi the first test fails, 5 <= 9 holds, and lo is chosen. These comparisons are not
        // counted in the trace.
        int pivot = 0;
        if (cmp(lo, mid) < 0) {
            if (cmp(lo, hi) >= 0)
                pivot = lo;
            else if (cmp(mid, hi) > 0)
                pivot = hi;
            else
                pivot = mid;
        } else {
            if (cmp(lo, hi) <= 0)
                pivot = lo;
            else if (cmp(mid, hi) >= 0)
                pivot = mid;
            else
                pivot = hi;
        }
        // The pivot is parked at hi so that it stays put while the scans exchange records below
        // it. This exchange is not counted either.
        if (pivot != hi) swp(pivot, hi);

        // Partition around the record at hi.  Both scans stop at records equal
        // to the pivot, so a run of equal records is split near its middle.
        int i = lo;
        // j starts on the pivot itself because the right scan steps down before it compares.
        int j = hi;
        for (;;) {
            // The left scan needs its own bound: when every record below hi is smaller than the
            // pivot, i reaches hi and the pivot is already in place.
            while (i < hi) {
                ++trace.comparisons;
                if (cmp(i, hi) >= 0) break;
                ++i;
            }
            for (;;) {
                // Stepping first also moves j off a record that the previous exchange has just put
                // on the correct side.
                --j;
                if (j <= i) break;
                ++trace.comparisons;
                if (cmp(j, hi) <= 0) break;
            }
            // Here record i is not below the pivot and record j is not above it, so exchanging
            // them puts both on their proper sides. For 3, 1, 2 with pivot 2, the first exchange
            // gives 1, 3, 2 and the closing one below gives 1, 2, 3: two exchanges and three
            // comparisons counted.
            if (i < j) {
                swp(i, j);
                ++trace.exchanges;
                ++i;
            } else {
                // The scans have met: everything before i is at most the pivot and record i is at
                // least the pivot. Exchanging record i with hi therefore puts the pivot in its
                // final position, and it belongs to neither part from here on.
                if (i != hi) {
                    swp(i, hi);
                    ++trace.exchanges;
                }
                break;
            }
        }

        // Larger part stays below, smaller part goes on top (the right one
        // when both hold as many records).
        const int left_count = i - lo;
        const int right_count = hi - i;
        // The interval just split is not popped; its entry is reused for the larger part, and the
        // smaller part takes the next one. Pushing them the other way round would break the depth
        // bound that the stack size rests on.
        const std::size_t below = static_cast<std::size_t>(top - 1);
        const std::size_t above = static_cast<std::size_t>(top);
        if (left_count < right_count) {
            stack_lo[below] = i + 1;
            stack_hi[below] = hi;
            stack_lo[above] = lo;
            stack_hi[above] = i - 1;
        } else {
            stack_lo[below] = lo;
            stack_hi[below] = i - 1;
            stack_lo[above] = i + 1;
            stack_hi[above] = hi;
        }
        ++top;
        trace.max_depth = std::max(trace.max_depth, top);
    }
}

}  // namespace detail

// The opaque values are interleaved with n in this parameter list but reach the callbacks in the
// order a1, a2, a3, a4. The trace is dropped.
void SORT_QUICK(void* records, SortArg a1, int n, SortArg a2, SortCompareFn compare,
                SortSwapFn swap, SortArg a3, SortArg a4, StatusCode& status) {
    detail::QuickSortTrace trace;
    detail::sort_quick_walk(records, n, compare, swap, a1, a2, a3, a4, trace);
    status = 0;
}

// The callbacks see 0 as their fourth opaque value. The counts are printed only at debug level 2
// or more, but are gathered at any level.
void QSORT(void* records, int n, SortArg a1, SortCompareFn compare, SortSwapFn swap, SortArg a2,
           SortArg a3, StatusCode& status) {
    detail::QuickSortTrace trace;
    detail::sort_quick_walk(records, n, compare, swap, a1, a2, a3, 0, trace);
    if (DBG_LEVEL() >= 2)
        std::printf(" QSORT #comp, #exch: %lld %lld\n", trace.comparisons, trace.exchanges);
    status = 0;
}

// ---- Text records -------------------------------------------------------------------

namespace {

// Record k starts (k - 1) * length bytes in, so record 3 of length 10 starts at byte 20. The
// offset is computed in a wide type because the product can exceed an int.
inline char* text_record(void* records, int k, SortArg length) {
    return static_cast<char*>(records) + static_cast<std::ptrdiff_t>(k - 1) * length;
}

}  // namespace

// A record length of zero or less makes all records equal. The comparison covers at most the
// record length, and a compare length of zero or less also yields 0. The clamp keeps a large
// SortArg from changing its sign when narrowed to int. Negating the result for descending order
// cannot overflow, as the comparison returns -1, 0 or 1.
int SORT_COMPARE_TEXT(int i, int j, void* records, SortArg record_length, SortArg compare_length,
                      SortArg case_flag, SortArg order_flag) {
    if (record_length <= 0) return 0;
    const std::size_t r = static_cast<std::size_t>(record_length);
    const TextIn a(text_record(records, i, record_length), r);
    const TextIn b(text_record(records, j, record_length), r);
    const int n = static_cast<int>(std::clamp<SortArg>(compare_length, INT_MIN, INT_MAX));
    int result = case_flag != 0 ? STR_COMPARE_NOCASE(a, b, n) : STR_COMPARE(a, b, n);
    return order_flag != 0 ? -result : result;
}

// i == j must be left out because std::swap_ranges needs ranges that do not overlap. This is an
// exchange for the quicksorts; HSORT and SORT_EXTSORT need a one-way move instead.
void SORT_SWAP_TEXT(int i, int j, void* records, SortArg record_length, SortArg, SortArg,
                    SortArg) {
    if (record_length <= 0 || i == j) return;
    char* a = text_record(records, i, record_length);
    char* b = text_record(records, j, record_length);
    std::swap_ranges(a, a + record_length, b);
}

// ---- Heapsort -------------------------------------------------------------------------

void HSORT(void* records, int n, SortArg a1, SortCompareFn compare, SortSwapFn move, SortArg a2,
           SortArg a3, SortArg a4, StatusCode& status) {
    status = 0;
    if (n <= 1) return;
    auto cmp = [&](int i, int j) { return compare(i, j, records, a1, a2, a3, a4); };
    // Moves are one-way copies: the record at `from` overwrites the one at `to`, so the code below
    // saves a record in slot 0 before its place is reused.
    auto mov = [&](int from, int to) { move(from, to, records, a1, a2, a3, a4); };

    // l starts one past the last record that has a child. While l > 1 the loop builds the heap,
    // and afterwards it takes the largest record off the top. For n = 5, l starts at 3 and records
    // 2 and 1 are sifted first.
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        if (l > 1) {
            --l;
            mov(l, 0);
        } else {
            // The order matters: the last heap record goes to scratch before the root, the largest
            // one, overwrites its place.
            mov(ir, 0);
            mov(1, ir);
            // With one heap position left, the record in scratch is the smallest and belongs in
            // position 1.
            if (--ir == 1) {
                mov(0, 1);
                return;
            }
        }
        // Sift the scratch record down from l.
        int i = l;
        int j = l + l;
        while (j <= ir) {
            // Picks the larger of the two children; the j < ir test keeps the comparison inside
            // the heap when there is only one child.
            if (j < ir && cmp(j, j + 1) < 0) ++j;
            // A larger child moves up into the gap at i, and the gap moves down to the child's
            // place. The sifted record stays in slot 0 throughout, so a level costs one move
            // instead of an exchange.
            if (cmp(0, j) < 0) {
                mov(j, i);
                i = j;
                j += j;
            } else {
                break;
            }
        }
        // The gap has reached a place where no child is larger than the scratch record, so the
        // record is put down there.
        mov(0, i);
    }
}

// ---- External merge sort ---------------------------------------------------------------

namespace {

// Unit of run-file reading, of merge buffering and of the work area's size check.
constexpr int kBlockRecords = 512;
// Has to stay within a 32-bit signed count, since the pieces are cast to std::int32_t; 2^30 does.
constexpr std::int64_t kTransferChunk = std::int64_t{1} << 30;  // bytes per BIN_ call
constexpr int kRunNames = 1000;                                   // extensions .000 to .999
constexpr StatusCode kErrFileExists = 80;                         // ERROR_FILE_EXISTS

// The record count lives only here and not in the file, so a run can be read back only through its
// RunFile entry.
struct RunFile {
    std::string name;
    int number = 0;
    long long count = 0;
};

// An open run file; closed when it goes out of scope.
class RunHandle {
public:
    RunHandle() = default;
    // Copying is ruled out because two objects holding one handle would both close it.
    RunHandle(const RunHandle&) = delete;
    RunHandle& operator=(const RunHandle&) = delete;
    ~RunHandle() { close(); }

    // Call this on a closed object, since it overwrites handle_ without closing an earlier one. A
    // negative handle counts as a failure even when BIN_OPEN leaves the status at 0; -1 is
    // returned then.
    StatusCode open(const std::string& name, const char* status_word) {
        StatusCode status = 0;
        handle_ = BIN_OPEN(name, "", status_word, 0, status);
        if (handle_ < 0) {
            handle_ = -1;
            return status != 0 ? status : -1;
        }
        return 0;
    }
    // May be called repeatedly: once handle_ is -1 nothing happens and 0 is returned. The handle
    // is given up even when BIN_CLOSE fails, so the destructor does not try again. Callers that
    // need the close status must call this themselves, because the destructor drops it.
    StatusCode close() {
        if (handle_ < 0) return 0;
        StatusCode status = 0;
        BIN_CLOSE(handle_, status);
        handle_ = -1;
        return status;
    }
    // Write or read n bytes, in pieces that the byte-stream routines take.
    StatusCode write(const std::byte* p, std::int64_t n) const {
        // A length of 2.5 * 2^30 bytes goes out as three calls, the last one half a chunk long. A
        // length of 0 makes no call and succeeds.
        while (n > 0) {
            const auto k = static_cast<std::int32_t>(std::min(n, kTransferChunk));
            StatusCode status = 0;
            BIN_WRITE(handle_, std::span(p, static_cast<std::size_t>(k)), k, status);
            if (status != 0) return status;
            p += k;
            n -= k;
        }
        return 0;
    }
    // The pointer advances by the size asked for, so a short transfer has to show up as a nonzero
    // status.
    StatusCode read(std::byte* p, std::int64_t n) const {
        while (n > 0) {
            const auto k = static_cast<std::int32_t>(std::min(n, kTransferChunk));
            StatusCode status = 0;
            BIN_READ(handle_, std::span(p, static_cast<std::size_t>(k)), k, status);
            if (status != 0) return status;
            p += k;
            n -= k;
        }
        return 0;
    }

private:
    FileHandle handle_ = -1;
};

// The run files of one sort, in the current directory: a temporary name
// (FILE_TEMP_NAME) with the extensions .000, .001 ...  Every file made is
// deleted when the sort ends.
class RunTable {
public:
    // The temporary name is cut at its last point to leave the stem. Without a point rfind gives
    // npos, and the minimum keeps the whole name.
    RunTable() {
        FixedText<12> temp;
        FILE_TEMP_NAME(temp.span());
        stem_ = temp.str();
        stem_.resize(std::min(stem_.size(), stem_.rfind('.')));
    }
    RunTable(const RunTable&) = delete;
    RunTable& operator=(const RunTable&) = delete;
    // Covers the error paths: whatever run files are still listed are deleted here. The file
    // handles are locals of write_run, merge and emit, so they have been closed by the time the
    // table goes away.
    ~RunTable() {
        for (const auto& name : made_) FILE_DELETE_PATH(name.c_str());
    }

    // The next run file name that no file has yet.
    StatusCode next(RunFile& run) {
        // One round over all extensions at most, starting from where the previous call stopped.
        for (int tries = 0; tries < kRunNames; ++tries) {
            std::string name = stem_ + "." + std::string(extension_.data(), extension_.size());
            // The extension moves on before the existence test, so a taken name is not tried again
            // in the next pass. After 999 it wraps to 000; the status that reports the wrap is
            // deliberately unused because the loop count already limits the search.
            STR_INCREMENT_NAME(extension_, 10);
            std::int32_t exists = 0;
            DIR_EXIST("", name, exists);
            if (exists != 0) continue;
            run = RunFile{std::move(name), number_++, 0};
            return 0;
        }
        return kErrFileExists;
    }
    // A name is listed for deletion only after the open as NEW succeeded, so a file that somebody
    // else made under that name is not deleted by the destructor.
    StatusCode create(const RunFile& run, RunHandle& file) {
        const StatusCode status = file.open(run.name, "NEW");
        if (status == 0) made_.push_back(run.name);
        return status;
    }
    // The name leaves the list before the deletion, so a failed deletion is reported once and not
    // tried again by the destructor.
    StatusCode remove(const RunFile& run) {
        made_.erase(std::remove(made_.begin(), made_.end(), run.name), made_.end());
        return FILE_DELETE_PATH(run.name.c_str());
    }

private:
    std::string stem_;
    // The extension that the next call of next() tries first.
    std::array<char, 3> extension_{'0', '0', '0'};
    int number_ = 0;
    std::vector<std::string> made_;
};

// The output side of a run file: a 512-record buffer in the work area.
struct RunWriter {
    RunHandle file;
    // Points at the first record of a block in the work area; not owned.
    std::byte* buffer = nullptr;
    int record_size = 0;
    // Records in the buffer but not yet in the file; below 512 between calls, since a full buffer
    // is written at once.
    int held = 0;
    long long written = 0;
};

// Widens before multiplying: a block of 512 large records can exceed 32 bits.
std::int64_t bytes_of(long long records, int record_size) {
    return static_cast<std::int64_t>(records) * record_size;
}

// Add one record to the buffer, writing the buffer when it is full.
void SORT_RUN_PUT(RunWriter& run, const std::byte* record, StatusCode& status) {
    std::memcpy(run.buffer + static_cast<std::ptrdiff_t>(run.held) * run.record_size, record,
                static_cast<std::size_t>(run.record_size));
    ++run.held;
    status = 0;
    if (run.held == kBlockRecords) {
        status = run.file.write(run.buffer, bytes_of(run.held, run.record_size));
        run.written += run.held;
        run.held = 0;
    }
}

// Write what is left; returns the number of records written to the file.
long long SORT_RUN_FLUSH(RunWriter& run, StatusCode& status) {
    status = 0;
    // When the record count is a multiple of 512 the last put has already emptied the buffer, and
    // nothing is written here.
    if (run.held > 0) {
        status = run.file.write(run.buffer, bytes_of(run.held, run.record_size));
        run.written += run.held;
        run.held = 0;
    }
    return run.written;
}

// Filled by position in SORT_EXTSORT, so the order of the fields must match the initializer there.
// The work area belongs to the caller; the run table is owned, and its destructor cleans up when
// the sort returns.
struct ExtSort {
    SortInputFn input;
    SortOutputFn output;
    std::byte* work;
    int record_size;
    int merge_order;
    // Number of whole 512-record blocks after slot 0.
    int blocks;
    SortCompareFn compare;
    SortSwapFn move;
    SortArg a1, a2, a3;
    bool trace;
    RunTable runs;

    std::byte* slot(long long k) const { return work + k * record_size; }
    // Records 1..512 of block b start at slot b * 512 + 1.
    std::byte* block_base(int b) const { return slot(static_cast<long long>(b) * kBlockRecords); }

    // Write records 1..count of the work area to a new run file.
    StatusCode write_run(int count, std::vector<RunFile>& pending, TextOut run_name) {
        RunFile run;
        StatusCode status = runs.next(run);
        if (status != 0) return status;
        RunHandle file;
        status = runs.create(run, file);
        if (status != 0) return status;
        // Set only once the file exists, so the caller does not get a name that was merely
        // considered.
        text_set(run_name, run.name);
        status = file.write(slot(1), bytes_of(count, record_size));
        // The file is closed whatever the write did, and the first error is the one reported.
        const StatusCode closed = file.close();
        if (status == 0) status = closed;
        if (status != 0) return status;
        run.count = count;
        if (trace) {
            std::printf(" SORT_EXTSORT:  TMPFILE = %s\n", run.name.c_str());
            std::printf(" NRET:  %d\n", count);
        }
        pending.push_back(run);
        return 0;
    }

    // Read up to one block of a run into block b; returns the count read.
    int refill(const RunHandle& file, long long& remaining, int b, int file_number,
               StatusCode& status) {
        // The last block of a run is usually short; a count of 0 means the run is used up.
        const int k = static_cast<int>(std::min<long long>(remaining, kBlockRecords));
        if (k > 0) {
            status = file.read(block_base(b) + record_size, bytes_of(k, record_size));
            if (status != 0) return 0;
        }
        remaining -= k;
        if (trace) std::printf(" FILE, NRECS: %d %d\n", file_number, k);
        return k;
    }

    // Merge the runs `in` (at most merge_order) onto a new run file.
    StatusCode merge(const std::vector<RunFile>& in, RunFile& onto, TextOut run_name) {
        const int m = static_cast<int>(in.size());
        std::vector<RunHandle> files(static_cast<std::size_t>(m));
        std::vector<long long> remaining(static_cast<std::size_t>(m), 0);
        std::vector<int> have(static_cast<std::size_t>(m), 0);
        std::vector<int> pos(static_cast<std::size_t>(m), 0);
        RunWriter out;
        // This only picks the output name; the file is made after all inputs are open, so a failed
        // open leaves no new file behind.
        StatusCode status = runs.next(onto);
        if (status != 0) return status;
        if (trace) {
            std::printf(" MERGING #,file: %d %s\n", m, in.front().name.c_str());
            std::printf(" ONTO %s\n", onto.name.c_str());
        }
        // Run r has block r of the work area to itself and gets its first records here.
        for (int r = 0; r < m; ++r) {
            const auto ur = static_cast<std::size_t>(r);
            status = files[ur].open(in[ur].name, "OLD");
            if (status != 0) return status;
            remaining[ur] = in[ur].count;
            have[ur] = refill(files[ur], remaining[ur], r, in[ur].number, status);
            if (status != 0) return status;
        }
        status = runs.create(onto, out.file);
        if (status != 0) return status;
        text_set(run_name, onto.name);
        // The output buffer is block m, directly after the input blocks. This is why SORT_EXTSORT
        // asks for one block more than the merge order.
        out.buffer = block_base(m) + record_size;
        out.record_size = record_size;

        for (;;) {
            int best = -1;
            int best_slot = 0;
            for (int r = 0; r < m; ++r) {
                const auto ur = static_cast<std::size_t>(r);
                // A run whose block is used up and was not refilled has no records left and drops
                // out of the choice.
                if (pos[ur] >= have[ur]) continue;
                // Slot of the run's next record: run 2 with 5 records taken gives 2 * 512 + 1 + 5
                // = 1030.
                const int s = r * kBlockRecords + 1 + pos[ur];
                // The strict test keeps the earlier run on a tie. The fourth opaque value is 0, as
                // in the HSORT call that sorted the runs, so both phases order records alike.
                if (best < 0 || compare(s, best_slot, work, a1, a2, a3, 0) < 0) {
                    best = r;
                    best_slot = s;
                }
            }
            if (best < 0) break;
            SORT_RUN_PUT(out, slot(best_slot), status);
            if (status != 0) break;
            const auto ub = static_cast<std::size_t>(best);
            // Refilling overwrites the block, which is possible only because the chosen record has
            // already been copied to the output buffer.
            if (++pos[ub] >= have[ub] && remaining[ub] > 0) {
                have[ub] = refill(files[ub], remaining[ub], best, in[ub].number, status);
                pos[ub] = 0;
                if (status != 0) break;
            }
        }
        // The count becomes known only after the last partial buffer is written, and later merges
        // and emit depend on it.
        if (status == 0) onto.count = SORT_RUN_FLUSH(out, status);
        for (auto& f : files) {
            const StatusCode closed = f.close();
            if (status == 0) status = closed;
        }
        const StatusCode closed = out.file.close();
        if (status == 0) status = closed;
        if (status != 0) return status;
        // The inputs are deleted only after the merged file has been written and closed without
        // error.
        for (const auto& run : in) {
            status = runs.remove(run);
            if (status != 0) return status;
        }
        return 0;
    }

    // Hand a run file to the output routine one block at a time.
    StatusCode emit(const RunFile& run) {
        RunHandle file;
        StatusCode status = file.open(run.name, "OLD");
        if (status != 0) return status;
        long long remaining = run.count;
        while (remaining > 0 && status == 0) {
            // Block 0 puts the records in slots 1..k, exactly where the output callback expects
            // them when it is given the start of the work area.
            const int k = refill(file, remaining, 0, run.number, status);
            if (status == 0) output(work, k, a1, a2, a3, status);
        }
        const StatusCode closed = file.close();
        if (status == 0) status = closed;
        if (status == 0) status = runs.remove(run);
        return status;
    }
};

}  // namespace

void SORT_EXTSORT(SortInputFn input, SortOutputFn output, std::span<std::byte> work,
                  int record_size, int merge_order, SortCompareFn compare, SortSwapFn move,
                  SortArg a1, SortArg a2, SortArg a3, TextOut run_name, StatusCode& status) {
    text_blank(run_name);
    // At least two runs per merge are needed, or the number of runs would never go down.
    merge_order = std::clamp(merge_order, 2, 6);
    if (record_size <= 0) {
        status = -2;
        return;
    }
    // Slot 0 is the scratch slot; the rest is counted in blocks of 512.
    const long long slots = static_cast<long long>(work.size()) / record_size;
    // Slot 0 is taken off before dividing: 300000 bytes with 100-byte records give 3000 slots and
    // (3000 - 1) / 512 = 5 blocks, enough for merge order 4. The upper limit keeps every record
    // index within an int.
    const long long blocks =
        std::min<long long>(slots > 0 ? (slots - 1) / kBlockRecords : 0, (INT_MAX - 1) / kBlockRecords);
    if (blocks < merge_order + 1) {
        status = -2;
        return;
    }

    ExtSort s{input,  output, work.data(), record_size, merge_order, static_cast<int>(blocks),
              compare, move,  a1,          a2,          a3,          DBG_LEVEL() >= 2,
              {}};
    const int capacity = s.blocks * kBlockRecords;
    std::vector<RunFile> pending;
    status = 0;

    // Sorted runs of one work area each.
    bool first = true;
    for (;;) {
        int count = 0;
        bool end = false;
        while (count < capacity) {
            StatusCode in_status = 0;
            // The callback gets the slot before the free space as its index 0. With 700 records
            // held, its record 1 lands in slot 701 and its index 0 is record 700, so it must store
            // at 1..capacity only.
            int k = input(s.slot(count), capacity - count, a1, a2, a3, in_status);
            // Returning here destroys s, which deletes the runs written so far.
            if (in_status != 0) {
                status = in_status;
                return;
            }
            k = std::clamp(k, 0, capacity - count);
            // Only a count of 0 ends the input; a short delivery just leads to another call.
            if (k == 0) {
                end = true;
                break;
            }
            count += k;
        }
        if (count > 0) {
            if (s.trace) std::printf(" HSORT: %d\n", count);
            HSORT(work.data(), count, a1, compare, move, a2, a3, 0, status);
            if (s.trace) std::printf(" HSORT DONE\n");
        }
        // This shortcut needs the end to be seen in the first round. Input that fills the work
        // area exactly leaves `end` false, so it passes through a run file and the next round
        // finds the end with no records.
        if (first && end) {
            // Everything fitted: no run file needed.
            if (count > 0) output(work.data(), count, a1, a2, a3, status);
            return;
        }
        first = false;
        if (count > 0) {
            status = s.write_run(count, pending, run_name);
            if (status != 0) return;
        }
        if (end) break;
    }

    // Merge the oldest runs until one is left.
    std::size_t next = 0;
    // pending works as a queue with its head at next. Seven runs with merge order 4 become 3 + 1 =
    // 4 after the first merge and one after the second.
    while (pending.size() - next > 1) {
        if (s.trace)
            std::printf(" HIFILE, LOFILE: %d %d\n", pending.back().number, pending[next].number);
        const std::size_t take = std::min<std::size_t>(pending.size() - next,
                                                       static_cast<std::size_t>(merge_order));
        std::vector<RunFile> in(pending.begin() + static_cast<std::ptrdiff_t>(next),
                                pending.begin() + static_cast<std::ptrdiff_t>(next + take));
        next += take;
        RunFile onto;
        status = s.merge(in, onto, run_name);
        if (status != 0) return;
        pending.push_back(onto);
    }
    if (next < pending.size()) status = s.emit(pending[next]);
}

}  // namespace drav
