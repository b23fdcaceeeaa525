// Sorting: the quicksort family against std::sort, text records, heapsort
// and the external merge sort.
#include "support/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "os/clock.h"
#include "support/err.h"
#include "support/str.h"
#include "support/test_files.h"

namespace drav {
namespace {

// Records: a vector of ints addressed 1-based; counts every callback.
struct IntRecords {
    std::vector<int> v;  // v[0] is the scratch slot of HSORT
    long long compares = 0;
    long long moves = 0;
};

// at() throws on an index outside the vector, so a sort that strays past its records fails the
// test instead of reading stray memory.
int compare_ints(int i, int j, void* records, SortArg, SortArg, SortArg, SortArg) {
    auto* r = static_cast<IntRecords*>(records);
    ++r->compares;
    const int a = r->v.at(static_cast<std::size_t>(i));
    const int b = r->v.at(static_cast<std::size_t>(j));
    return a < b ? -1 : (a > b ? 1 : 0);
}

void swap_ints(int i, int j, void* records, SortArg, SortArg, SortArg, SortArg) {
    auto* r = static_cast<IntRecords*>(records);
    ++r->moves;
    std::swap(r->v.at(static_cast<std::size_t>(i)), r->v.at(static_cast<std::size_t>(j)));
}

void move_ints(int from, int to, void* records, SortArg, SortArg, SortArg, SortArg) {
    auto* r = static_cast<IntRecords*>(records);
    ++r->moves;
    r->v.at(static_cast<std::size_t>(to)) = r->v.at(static_cast<std::size_t>(from));
}

enum class Shape { Random, Sorted, Reversed, AllEqual, FewValues, OrganPipe };

// The same seed gives the same data on any platform, because the standard fixes the mt19937
// sequence and plain remainders replace library distributions. With n = 4, Sorted gives 0 1 2 3,
// Reversed 4 3 2 1 and OrganPipe 0 1 2 1.
std::vector<int> make_data(Shape shape, int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> d(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& x = d[static_cast<std::size_t>(i)];
        switch (shape) {
            case Shape::Random: x = static_cast<int>(rng() % 1000000); break;
            case Shape::Sorted: x = i; break;
            case Shape::Reversed: x = n - i; break;
            case Shape::AllEqual: x = 7; break;
            case Shape::FewValues: x = static_cast<int>(rng() % 3); break;
            case Shape::OrganPipe: x = std::min(i, n - i); break;
        }
    }
    return d;
}

// Largest k with 2^k <= n, and 0 for n below 2. For 10000, 2 << 12 = 8192 still fits and 2 << 13 =
// 16384 does not, so k ends at 13. The shift stays within int for n below 2^30.
int log2_floor(int n) {
    int k = 0;
    while ((2 << k) <= n) ++k;
    return k;
}

struct SortCase {
    Shape shape;
    int n;
};

void PrintTo(const SortCase& c, std::ostream* os) {
    *os << "shape " << static_cast<int>(c.shape) << " n " << c.n;
}

class QuickSortShapes : public ::testing::TestWithParam<SortCase> {};

TEST_P(QuickSortShapes, MatchesStdSortWithinTheStackBound) {
    const auto [shape, n] = GetParam();
    IntRecords r;
    r.v.push_back(0);
    const auto data = make_data(shape, n, 42u + static_cast<unsigned>(n));
    r.v.insert(r.v.end(), data.begin(), data.end());
    auto expected = data;
    std::sort(expected.begin(), expected.end());

    detail::QuickSortTrace trace;
    detail::sort_quick_walk(&r, n, compare_ints, swap_ints, 0, 0, 0, 0, trace);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.v.begin() + 1));
    // For 10000 records the bound is 13 + 1 = 14, for 2 records 1 + 1 = 2.
    EXPECT_LE(trace.max_depth, log2_floor(std::max(n, 1)) + 1);
    // Both scans stop at equal records, so runs of equal records cost order
    // n log n comparisons, as do random and sorted input.  (Reversed input
    // does not: each split leaves its right part ascending with its smallest
    // record last, where the median of three picks the second smallest.)
    if (n > 1 && shape != Shape::Reversed) {
        // For n = 10000 the limit is 4 * 10000 * 14 = 560000 comparisons, where a quadratic sort
        // would need about fifty million.
        EXPECT_LT(static_cast<double>(r.compares), 4.0 * n * (log2_floor(n) + 1))
            << "shape " << static_cast<int>(shape);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, QuickSortShapes,
    ::testing::Values(SortCase{Shape::Random, 2}, SortCase{Shape::Random, 3},
                      SortCase{Shape::Random, 17}, SortCase{Shape::Random, 5000},
                      SortCase{Shape::Sorted, 10000}, SortCase{Shape::Reversed, 10000},
                      SortCase{Shape::AllEqual, 10000}, SortCase{Shape::AllEqual, 2},
                      SortCase{Shape::FewValues, 4000}, SortCase{Shape::OrganPipe, 4000}));

TEST(SortQuick, SortedTenThousandNeedsAboutFourteenIntervals) {
    IntRecords r;
    r.v.push_back(0);
    for (int i = 1; i <= 10000; ++i) r.v.push_back(i);
    detail::QuickSortTrace trace;
    detail::sort_quick_walk(&r, 10000, compare_ints, swap_ints, 0, 0, 0, 0, trace);
    EXPECT_LE(trace.max_depth, 14);
}

TEST(SortQuick, NothingComparedOrMovedForZeroOrOneRecord) {
    for (int n : {0, 1}) {
        IntRecords r;
        r.v = {0, 5};
        // 99 is a value the sort must replace: a 0 afterwards shows that status was set even
        // though there was nothing to do.
        StatusCode status = 99;
        SORT_QUICK(&r, 0, n, 0, compare_ints, swap_ints, 0, 0, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(r.compares, 0);
        EXPECT_EQ(r.moves, 0);
        status = 99;
        QSORT(&r, n, 0, compare_ints, swap_ints, 0, 0, status);
        EXPECT_EQ(status, 0);
        HSORT(&r, n, 0, compare_ints, move_ints, 0, 0, 0, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(r.compares, 0);
        EXPECT_EQ(r.moves, 0);
    }
}

// The opaque values reach the callbacks unchanged and in order.
struct ArgProbe {
    std::vector<int> v{0, 3, 1, 2};
    std::vector<std::array<SortArg, 4>> seen;
};

// Logs the opaque values on every call. The records are 1 to 3, so the difference cannot overflow
// and its sign gives the order.
int compare_probe(int i, int j, void* records, SortArg a1, SortArg a2, SortArg a3, SortArg a4) {
    auto* p = static_cast<ArgProbe*>(records);
    p->seen.push_back({a1, a2, a3, a4});
    return p->v[static_cast<std::size_t>(i)] - p->v[static_cast<std::size_t>(j)];
}

void swap_probe(int i, int j, void* records, SortArg a1, SortArg a2, SortArg a3, SortArg a4) {
    auto* p = static_cast<ArgProbe*>(records);
    p->seen.push_back({a1, a2, a3, a4});
    std::swap(p->v[static_cast<std::size_t>(i)], p->v[static_cast<std::size_t>(j)]);
}

TEST(SortQuick, OpaqueValuesAreHandedOn) {
    ArgProbe p;
    StatusCode status = 0;
    // The four values sit apart in the argument list, around the count 3 and the callbacks, but
    // must arrive as a1 to a4 in the order 11, 22, 33, 44.
    SORT_QUICK(&p, 11, 3, 22, compare_probe, swap_probe, 33, 44, status);
    EXPECT_EQ(p.v, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_FALSE(p.seen.empty());
    for (const auto& s : p.seen) EXPECT_EQ(s, (std::array<SortArg, 4>{11, 22, 33, 44}));

    ArgProbe q;
    QSORT(&q, 3, 5, compare_probe, swap_probe, 6, 7, status);
    EXPECT_EQ(q.v, (std::vector<int>{0, 1, 2, 3}));
    // QSORT takes three opaque values, so the callbacks see 0 as the fourth.
    for (const auto& s : q.seen) EXPECT_EQ(s, (std::array<SortArg, 4>{5, 6, 7, 0}));
}

TEST(Qsort, SameOrderAsSortQuick) {
    IntRecords a;
    a.v.push_back(0);
    const auto data = make_data(Shape::Random, 3000, 7);
    a.v.insert(a.v.end(), data.begin(), data.end());
    IntRecords b = a;
    StatusCode status = 1;
    SORT_QUICK(&a, 0, 3000, 0, compare_ints, swap_ints, 0, 0, status);
    QSORT(&b, 3000, 0, compare_ints, swap_ints, 0, 0, status);
    EXPECT_EQ(status, 0);
    // Equal ints cannot be told apart, so this compares the sorted values and not the order of
    // ties.
    EXPECT_EQ(a.v, b.v);
    EXPECT_TRUE(std::is_sorted(b.v.begin() + 1, b.v.end()));
}

TEST(Hsort, MatchesStdSort) {
    for (Shape shape : {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::AllEqual,
                        Shape::FewValues}) {
        // An even count leaves the last parent of the heap with a single child, an odd count gives
        // it two; 2 and 3 are the smallest of each kind.
        for (int n : {2, 3, 10, 1001}) {
            IntRecords r;
            r.v.push_back(-1);
            const auto data = make_data(shape, n, 3);
            r.v.insert(r.v.end(), data.begin(), data.end());
            auto expected = data;
            std::sort(expected.begin(), expected.end());
            StatusCode status = 1;
            HSORT(&r, n, 0, compare_ints, move_ints, 0, 0, 0, status);
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.v.begin() + 1))
                << "shape " << static_cast<int>(shape) << " n " << n;
        }
    }
}

// ---- Text records ------------------------------------------------------------------

std::string join_records(const std::string& buffer, std::size_t length) {
    std::string out;
    for (std::size_t k = 0; k < buffer.size(); k += length) {
        if (!out.empty()) out += '|';
        out += std::string(text_trim(std::string_view(buffer).substr(k, length)));
    }
    return out;
}

std::string make_records(const std::vector<std::string>& texts, std::size_t length) {
    std::string buffer;
    for (const auto& t : texts) {
        std::string field(length, ' ');
        // At most length characters are replaced by equally many, so the field keeps its size:
        // "beta" in 8 gets four blanks, and a longer text is cut.
        field.replace(0, std::min(length, t.size()), t.substr(0, length));
        buffer += field;
    }
    return buffer;
}

TEST(SortText, CaseFlagAndOrderFlag) {
    struct Row {
        int case_flag;
        int order_flag;
        std::string expected;
    };
    // A nonzero case flag ignores case and a nonzero order flag reverses the order. With case,
    // bytes decide: 'G' is 71 and 'a' is 97, so Gamma comes before alpha.
    const std::vector<Row> rows = {
        {1, 0, "Alpha|alpha|beta|Gamma"},
        {1, 1, "Gamma|beta|Alpha|alpha"},
        {0, 0, "Alpha|Gamma|alpha|beta"},
        {0, 1, "beta|alpha|Gamma|Alpha"},
    };
    for (const auto& row : rows) {
        std::string buffer = make_records({"beta", "Alpha", "alpha", "Gamma"}, 8);
        StatusCode status = 1;
        // The first 8 is the record length and the second the key length; SORT_COMPARE_TEXT gets
        // them as a1 and a2, followed by both flags.
        SORT_QUICK(buffer.data(), 8, 4, 8, SORT_COMPARE_TEXT, SORT_SWAP_TEXT, row.case_flag,
                   row.order_flag, status);
        EXPECT_EQ(status, 0);
        std::string got = join_records(buffer, 8);
        if (row.case_flag != 0) {
            // 'Alpha' and 'alpha' are equal without case: either order.
            std::string swapped = row.expected;
            const auto p = swapped.find("Alpha|alpha");
            if (p != std::string::npos) swapped.replace(p, 11, "alpha|Alpha");
            EXPECT_TRUE(got == row.expected || got == swapped) << got;
        } else {
            EXPECT_EQ(got, row.expected);
        }
    }
}

TEST(SortText, CompareLengthLimitsTheKey) {
    std::string buffer = make_records({"AB9", "AB1", "AA5"}, 3);
    // Records 1 and 2 are AB9 and AB1: a key of 2 characters sees AB in both, a key of 3 reaches 9
    // against 1. The order flag then turns the sign around.
    EXPECT_EQ(SORT_COMPARE_TEXT(1, 2, buffer.data(), 3, 2, 0, 0), 0);
    EXPECT_GT(SORT_COMPARE_TEXT(1, 2, buffer.data(), 3, 3, 0, 0), 0);
    EXPECT_LT(SORT_COMPARE_TEXT(1, 2, buffer.data(), 3, 3, 0, 1), 0);
    EXPECT_GT(SORT_COMPARE_TEXT(2, 3, buffer.data(), 3, 2, 1, 0), 0);
}

TEST(SortText, LongRecordsSwapWhole) {
    const std::size_t length = 256;  // longer than any scratch text
    std::string buffer = make_records({"ZULU", "ECHO", "alpha"}, length);
    // The mark must travel with ZULU from record 1 to record 3, from offset 255 to 3 * 256 - 1 =
    // 767; a swap of only part of the record would leave it behind.
    buffer[length - 1] = 'z';        // a character at the very end of record 1
    StatusCode status = 1;
    SORT_QUICK(buffer.data(), static_cast<SortArg>(length), 3, static_cast<SortArg>(length),
               SORT_COMPARE_TEXT, SORT_SWAP_TEXT, 1, 0, status);
    EXPECT_EQ(buffer.substr(0, 5), "alpha");
    EXPECT_EQ(buffer.substr(length, 4), "ECHO");
    EXPECT_EQ(buffer.substr(2 * length, 4), "ZULU");
    EXPECT_EQ(buffer[3 * length - 1], 'z');
}

// ---- External merge sort -------------------------------------------------------------

// Records of 8 bytes: a 32-bit key and a 32-bit sequence number.
struct ExtSource {
    std::vector<std::int32_t> keys;
    std::size_t next = 0;
    std::vector<std::int32_t> out;
    int calls_out = 0;
    StatusCode fail_input_at = 0;  // input call number that fails (0 never)
    int input_calls = 0;
};

constexpr int kRec = 8;

// Record k starts at byte 8 * k, so record 1 follows the 8-byte scratch slot. memcpy reads the key
// whatever the alignment of the byte buffer.
std::int32_t key_at(void* records, int k) {
    std::int32_t key = 0;
    std::memcpy(&key, static_cast<std::byte*>(records) + static_cast<std::ptrdiff_t>(k) * kRec,
                sizeof key);
    return key;
}

// The address of the ExtSource travels as the integer a1, so SortArg must be wide enough for a
// pointer. Returns the number of records delivered: 0 with status untouched once the keys are used
// up, 0 with status set on failure.
int ext_input(void* records, int capacity, SortArg a1, SortArg, SortArg, StatusCode& status) {
    auto* src = reinterpret_cast<ExtSource*>(a1);
    ++src->input_calls;
    if (src->fail_input_at != 0 && src->input_calls == src->fail_input_at) {
        status = 1234;
        return 0;
    }
    // Deliver at most 700 records per call, to cross block boundaries.
    int k = 0;
    while (k < capacity && k < 700 && src->next < src->keys.size()) {
        const std::int32_t key = src->keys[src->next];
        const std::int32_t seq = static_cast<std::int32_t>(src->next);
        // Records are numbered from 1, so the first one delivered goes to slot 1 and slot 0 stays
        // untouched.
        auto* p = static_cast<std::byte*>(records) + static_cast<std::ptrdiff_t>(k + 1) * kRec;
        std::memcpy(p, &key, 4);
        std::memcpy(p + 4, &seq, 4);
        ++src->next;
        ++k;
    }
    return k;
}

void ext_output(void* records, int count, SortArg a1, SortArg, SortArg, StatusCode&) {
    auto* src = reinterpret_cast<ExtSource*>(a1);
    ++src->calls_out;
    for (int k = 1; k <= count; ++k) src->out.push_back(key_at(records, k));
}

int ext_compare(int i, int j, void* records, SortArg, SortArg, SortArg, SortArg) {
    const auto a = key_at(records, i);
    const auto b = key_at(records, j);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Key and sequence number move together as 8 bytes. memmove also allows both slots to be the same.
void ext_move(int from, int to, void* records, SortArg, SortArg, SortArg, SortArg) {
    auto* base = static_cast<std::byte*>(records);
    std::memmove(base + static_cast<std::ptrdiff_t>(to) * kRec,
                 base + static_cast<std::ptrdiff_t>(from) * kRec, kRec);
}

// Each test calls run once, which builds the keys, sorts them through the callbacks and leaves the
// outcome in src.out, status and name. fail_input_at must be set before run.
class ExtSortTest : public ::testing::Test {
protected:
    // Work area of `blocks` blocks of 512 records plus the scratch slot.
    void run(int count, int blocks, int merge_order) {
        std::mt19937 rng(99);
        src.keys.resize(static_cast<std::size_t>(count));
        // Keys run from -25000 to 24999, so negative keys are covered and large counts make
        // duplicates likely.
        for (auto& k : src.keys) k = static_cast<std::int32_t>(rng() % 50000) - 25000;
        // With 3 blocks this is (3 * 512 + 1) * 8 = 12296 bytes, room for 1536 records and slot 0.
        work.assign(static_cast<std::size_t>((blocks * 512 + 1) * kRec), std::byte{0});
        SORT_EXTSORT(ext_input, ext_output, work, kRec, merge_order, ext_compare, ext_move,
                     reinterpret_cast<SortArg>(&src), 0, 0, name.span(), status);
    }
    std::vector<std::int32_t> sorted_keys() const {
        auto k = src.keys;
        std::sort(k.begin(), k.end());
        return k;
    }
    bool last_run_file_gone() const {
        const std::string n = name.str();
        return n.empty() || !std::filesystem::exists(n);
    }

    // dir comes before cwd because cwd is built from its path; members are destroyed in reverse,
    // so cwd goes first.
    testing::TempDir dir;
    testing::CwdGuard cwd{dir.path()};  // the run files go to the current directory
    ExtSource src;
    std::vector<std::byte> work;
    FixedText<512> name;
    StatusCode status = 77;
};

TEST_F(ExtSortTest, EverythingInMemoryNeedsNoRunFile) {
    run(1000, 3, 2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(src.out, sorted_keys());
    EXPECT_EQ(src.calls_out, 1);
    EXPECT_EQ(name.str(), "");
}

TEST_F(ExtSortTest, ManyRunsMergedInSeveralPassesAndDeleted) {
    run(20000, 3, 2);  // 1536 records per run: 14 runs, merged two at a time
    EXPECT_EQ(status, 0);
    EXPECT_EQ(src.out, sorted_keys());
    // A name shows that the sort went to disk; an empty one would let the next check pass for
    // nothing.
    EXPECT_NE(name.str(), "");
    EXPECT_TRUE(last_run_file_gone());
}

TEST_F(ExtSortTest, RunFilesTakeATemporaryNameAndPassOverFilesInTheWay) {
    // A fixed clock makes the file name predictable: 4107 follows the 41 seconds and 70000
    // microseconds, or 07 hundredths.
    VirtualClock clock(epoch_us_from_utc({2024, 5, 1, 12, 30, 41, 70000}));
    ScopedClock scoped(clock);
    dir.write("TEKO4107.000", "keep");
    run(20000, 3, 2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(src.out, sorted_keys());
    EXPECT_EQ(name.str().substr(0, 9), "TEKO4107.");
    EXPECT_NE(name.str(), "TEKO4107.000");
    // Only the planted file is left, which shows that all run files are deleted, not just the one
    // in name.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"TEKO4107.000"});
    EXPECT_EQ(dir.read("TEKO4107.000"), "keep");
}

TEST_F(ExtSortTest, MergeOrderClampedToSix) {
    // Merge order 6 needs 6 + 1 = 7 blocks, exactly what is given; 99 taken literally would need
    // 100. At 7 * 512 = 3584 records per run, 30000 records make 9 runs, too many for one six-way
    // merge.
    run(30000, 7, 99);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(src.out, sorted_keys());
    EXPECT_TRUE(last_run_file_gone());
}

TEST_F(ExtSortTest, WorkAreaTooSmall) {
    // 100 records would fit in the 1024 of two blocks, so the refusal comes from the block count
    // alone.
    run(100, 2, 2);  // needs merge order + 1 = 3 blocks
    EXPECT_EQ(status, -2);
    EXPECT_TRUE(src.out.empty());
}

TEST_F(ExtSortTest, InputFailureStopsAndDeletesRuns) {
    // Five calls of at most 700 records deliver no more than 3500 of the 20000 keys, so the
    // failure comes while input remains.
    src.fail_input_at = 6;  // after the first run file was written
    run(20000, 3, 2);
    EXPECT_EQ(status, 1234);
    EXPECT_NE(name.str(), "");
    EXPECT_TRUE(last_run_file_gone());
}

TEST_F(ExtSortTest, EmptyInput) {
    // The first input call already returns 0; ending without records is a success, not an error.
    run(0, 3, 2);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(src.out.empty());
}

}  // namespace
}  // namespace drav
