// Byte and pixel array conversions.
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace drav {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starting at 1 keeps short sequences free of zeros, so copied bytes stand out from zero-filled
// ones. Longer sequences wrap from 255 to 0.
Bytes iota_bytes(std::size_t n, std::uint8_t first = 1) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

// Element i of a little-endian array of T.
template <typename T>
T element(const Bytes& b, std::size_t i) {
    // memcpy lets an element be read from a byte buffer of any alignment and without breaking the
    // aliasing rules. i counts elements of T, not bytes.
    T v;
    std::memcpy(&v, b.data() + i * sizeof(T), sizeof(T));
    return v;
}

// Counterpart of element for filling a buffer. Callers name T explicitly, so that the width
// written does not depend on the type of the value expression.
template <typename T>
void put_element(Bytes& b, std::size_t i, T v) {
    std::memcpy(b.data() + i * sizeof(T), &v, sizeof(T));
}

template <typename T>
Bytes bytes_of(const std::vector<T>& v) {
    Bytes b(v.size() * sizeof(T));
    // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
    // bytes.
    if (!v.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// ---- Byte copies ----------------------------------------------------------------

TEST(ByteCopy, OverlappingAreasCopyAsThroughATemporary) {
    struct Row {
        int src, dst, count;
    };
    // Forwards and backwards overlap, disjoint, zero and negative counts.
    for (const Row r : {Row{0, 3, 10}, Row{3, 0, 10}, Row{0, 1, 15}, Row{5, 5, 4}, Row{0, 10, 5},
                        Row{2, 7, 0}, Row{2, 7, -3}}) {
        Bytes buf = iota_bytes(20);
        Bytes want = buf;
        // The expected buffer is built through a real temporary. A count of zero or less must
        // change nothing, and a negative one would also form an invalid iterator range here.
        if (r.count > 0) {
            Bytes tmp(want.begin() + r.src, want.begin() + r.src + r.count);
            std::copy(tmp.begin(), tmp.end(), want.begin() + r.dst);
        }
        // Mind the argument order: BYTE_COPY takes the destination first, while BYTE_COPY_OFFSET
        // takes the source and its offset first. Both must give the same buffer.
        BYTE_COPY(buf.data() + r.dst, buf.data() + r.src, r.count);
        EXPECT_EQ(buf, want) << r.src << "->" << r.dst << " n=" << r.count;

        Bytes buf2 = iota_bytes(20);
        BYTE_COPY_OFFSET(buf2.data(), r.src, buf2.data(), r.dst, r.count);
        EXPECT_EQ(buf2, want) << "BYTE_COPY_OFFSET " << r.src << "->" << r.dst;
    }
}

TEST(ByteCopy, ItemsCopySizeTimesCountBetweenOffsets) {
    Bytes src = iota_bytes(16);
    Bytes dst(16, 0);
    // Two items of 3 bytes move as one run of 6 from offset 2 to offset 4. Offsets count bytes,
    // not items, so the values 3 to 8 land at places 4 to 9.
    BYTE_COPY_ITEMS(src.data(), 2, dst.data(), 4, 3, 2);
    EXPECT_EQ(dst, (Bytes{0, 0, 0, 0, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0}));
    Bytes dst2(16, 0);
    BYTE_COPY_ITEMS_ALT(src.data(), 2, dst2.data(), 4, 3, 2);
    EXPECT_EQ(dst2, dst);
    // Overlap within one buffer: as if through a temporary.
    Bytes same = iota_bytes(10);
    // Source 0 to 5 and destination 2 to 7 overlap. A plain forward copy would repeat 1, 2
    // throughout; the values 1 to 6 must arrive intact.
    BYTE_COPY_ITEMS(same.data(), 0, same.data(), 2, 2, 3);
    EXPECT_EQ(same, (Bytes{1, 2, 1, 2, 3, 4, 5, 6, 9, 10}));
}

TEST(ByteFill, SetsCountBytesToTheLowByte) {
    Bytes b(6, 9);
    // The fill value is an int, of which the low byte counts: 0x1AB fills with 0xAB. The nines on
    // either side show that exactly four bytes are written.
    BYTE_FILL(b.data() + 1, 0x1AB, 4);
    EXPECT_EQ(b, (Bytes{9, 0xAB, 0xAB, 0xAB, 0xAB, 9}));
    // Zero and negative counts write nothing.
    BYTE_FILL(b.data(), 0, 0);
    BYTE_FILL(b.data(), 0, -1);
    EXPECT_EQ(b[0], 9);
}

TEST(ByteCopyFill, CopiesTheShorterLengthThenZeroes) {
    struct Row {
        // Lengths may differ. Bytes beyond the source length are zeroed up to the destination
        // length, and a negative source length acts as zero, so {-2, 2} yields two zeros.
        int source_length, destination_length;
        Bytes want;
    };
    const std::vector<Row> rows = {
        {5, 8, {1, 2, 3, 4, 5, 0, 0, 0, 0xEE}},
        {8, 5, {1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE, 0xEE}},
        {0, 3, {0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {-2, 2, {0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {4, 0, Bytes(9, 0xEE)},
    };
    const Bytes src = iota_bytes(8);
    for (const auto& r : rows) {
        // The buffer is longer than any destination length in the table, so the 0xEE bytes left
        // over show where writing stopped.
        Bytes dst(9, 0xEE);
        BYTE_COPY_FILL(src.data(), r.source_length, dst.data(), r.destination_length);
        EXPECT_EQ(dst, r.want) << r.source_length << "/" << r.destination_length;
    }
}

TEST(ByteCopyFill, CopiesForwardsWhenTheAreasOverlap) {
    // Destination two bytes into the source: forwards, copied bytes are read
    // again, so the first two bytes repeat.
    Bytes b = iota_bytes(8);
    // Unlike BYTE_COPY, this routine has a defined forward order. Place 2 receives 1 and place 3
    // receives 2; places 4 to 6 then read those new values. The sixth destination byte, place 7,
    // lies beyond the source length and becomes 0.
    BYTE_COPY_FILL(b.data(), 5, b.data() + 2, 6);
    EXPECT_EQ(b, (Bytes{1, 2, 1, 2, 1, 2, 1, 0}));
    // Destination before the source: a plain shift down.
    Bytes c = iota_bytes(8);
    // Six bytes move down by two, the seventh destination byte is zeroed, and place 7 keeps its 8
    // because it lies outside the destination.
    BYTE_COPY_FILL(c.data() + 2, 6, c.data(), 7);
    EXPECT_EQ(c, (Bytes{3, 4, 5, 6, 7, 8, 0, 8}));
}

TEST(ByteCopyItemsSwapped, ReversesEachItem) {
    struct Row {
        // size is the width of an item in bytes and count the number of items. Size 3 shows that
        // widths other than powers of two are reversed too, size 1 is a plain copy, and a zero in
        // either field copies nothing.
        int size, count;
        Bytes want;
    };
    const std::vector<Row> rows = {
        {4, 2, {4, 3, 2, 1, 8, 7, 6, 5, 0, 0, 0, 0}},
        {2, 4, {2, 1, 4, 3, 6, 5, 8, 7, 0, 0, 0, 0}},
        {3, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}},
        {8, 1, {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0}},
        {1, 5, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {4, 0, Bytes(12, 0)},
        {0, 4, Bytes(12, 0)},
    };
    const Bytes src = iota_bytes(12);
    for (const auto& r : rows) {
        Bytes dst(12, 0);
        BYTE_COPY_ITEMS_SWAPPED(src.data(), 0, dst.data(), 0, r.size, r.count);
        EXPECT_EQ(dst, r.want) << "size " << r.size;
        // The ALT entry point must agree with the first one on every row.
        Bytes alt(12, 0);
        BYTE_COPY_ITEMS_SWAPPED_ALT(src.data(), 0, alt.data(), 0, r.size, r.count);
        EXPECT_EQ(alt, r.want) << "ALT size " << r.size;
    }
}

TEST(ByteCopyItemsSwapped, InPlaceAndAcrossBlocksWithOffsets) {
    for (int size : {2, 3, 4, 8}) {
        const int count = 1000;  // several blocks of the fast path and a tail
        const auto total = static_cast<std::size_t>(size * count);
        // The spare bytes leave room for the odd offsets 3 and 5 used below, so the items are not
        // aligned to their own size.
        Bytes src(total + 7);
        // Seeding with the size makes the data repeatable from run to run, yet different for each
        // width.
        std::mt19937 gen(static_cast<unsigned>(size));
        for (auto& b : src) b = static_cast<std::uint8_t>(gen());
        Bytes want(total);
        // Byte j of an item comes from its mirror place. For size 4, item 1, byte 0 the source
        // index is 3 + 4 + 3 = 10.
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k)
            for (std::size_t j = 0; j < static_cast<std::size_t>(size); ++j)
                want[k * size + j] = src[3 + k * size + (size - 1 - j)];

        Bytes dst(total + 5, 0);
        BYTE_COPY_ITEMS_SWAPPED(src.data(), 3, dst.data(), 5, size, count);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), dst.begin() + 5)) << "size " << size;

        Bytes inplace = src;
        // Source and destination are the same bytes, so an item has to be read whole before its
        // first byte is overwritten.
        BYTE_COPY_ITEMS_SWAPPED(inplace.data(), 3, inplace.data(), 3, size, count);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), inplace.begin() + 3)) << "in place " << size;
    }
}

TEST(ByteUnsigned, ReadsTheByteAsUnsigned) {
    // Where char is signed, 200 is held as -56 and would be returned as a negative number without
    // the conversion to unsigned.
    EXPECT_EQ(BYTE_UNSIGNED(static_cast<char>(200)), 200);
    EXPECT_EQ(BYTE_UNSIGNED(static_cast<char>(-1)), 255);
    EXPECT_EQ(BYTE_UNSIGNED('A'), 65);
}

TEST(StrBytes, ToBytesCopiesCountCharactersAndReadsBlanksBeyondTheText) {
    Bytes b(8, 0);
    STR_TO_BYTES("ABCDEF", b.data(), 3);
    EXPECT_EQ(b, (Bytes{'A', 'B', 'C', 0, 0, 0, 0, 0}));
    Bytes c(8, 0);
    // The count goes beyond the two characters, so three blanks follow the text. The zeros after
    // them show that writing stops at five.
    STR_TO_BYTES("AB", c.data(), 5);
    EXPECT_EQ(c, (Bytes{'A', 'B', ' ', ' ', ' ', 0, 0, 0}));
    // A count of zero leaves the 'A' from the call before in place.
    STR_TO_BYTES("XY", c.data(), 0);
    EXPECT_EQ(c[0], 'A');
}

TEST(StrBytes, FromBytesLeavesTheRestOfTheTextAndStopsAtItsEnd) {
    const Bytes src = {'x', 'y', 'z', 'w'};
    std::string t = "abcdef";
    // The text keeps its length: two characters are replaced and "cdef" stays.
    STR_FROM_BYTES(src.data(), t, 2);
    EXPECT_EQ(t, "xycdef");
    std::string shorter = "ab";
    // Four bytes are offered to a text of two characters. It is not extended, and the surplus is
    // dropped.
    STR_FROM_BYTES(src.data(), shorter, 4);
    EXPECT_EQ(shorter, "xy");
}

// ---- Swaps and widening -----------------------------------------------------------

TEST(PixSwap, SwapsEveryWordAcrossBlocks) {
    // n counts words, not bytes: the 16-bit swap covers the first 2000 bytes and the 32-bit swap
    // the first 4000. The buffer has 4004, and whole buffers are compared, so a swap running past
    // its end would show.
    const int n = 1000;
    Bytes a = iota_bytes(4 * n + 4);
    Bytes want16 = a;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) std::swap(want16[2 * i], want16[2 * i + 1]);
    Bytes s16 = a;
    PIX_SWAP16(s16.data(), n);
    EXPECT_EQ(s16, want16);

    Bytes want32 = a;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        std::reverse(want32.begin() + 4 * i, want32.begin() + 4 * i + 4);
    Bytes s32 = a;
    PIX_SWAP32(s32.data(), n);
    EXPECT_EQ(s32, want32);

    Bytes none = a;
    // Zero and negative counts must leave the buffer as it is.
    PIX_SWAP32(none.data(), 0);
    PIX_SWAP16(none.data(), -4);
    EXPECT_EQ(none, a);
}

// Widening in place for sizes around the block length: every value lands
// in its wide slot and nothing beyond n wide elements is touched.
TEST(PixWiden, InPlaceFromTheTopDown) {
    // The lengths sit just below, at and above 256 and 512, where a block-wise loop changes
    // between full blocks and a remainder; 0 and 1 are the smallest cases.
    for (int n : {0, 1, 2, 3, 255, 256, 257, 511, 512, 513, 1000, 5003}) {
        const auto un = static_cast<std::size_t>(n);
        {
            // The buffer has room for the wide elements while the narrow ones fill its low end.
            // Working upwards would destroy input: wide element 1 occupies bytes 4 to 7, which
            // hold narrow elements 4 to 7 not yet read. From the top down, slot i covers no byte
            // below i.
            Bytes a(4 * un + 8, 0xCD);
            // Starting at 255 puts values above 127 in the data, so widening with a sign would
            // give negative numbers.
            for (std::size_t i = 0; i < un; ++i) a[i] = static_cast<std::uint8_t>(255 - i % 256);
            PIX_BYTES_TO_INT32(a.data(), n);
            for (std::size_t i = 0; i < un; ++i)
                ASSERT_EQ(element<std::int32_t>(a, i), static_cast<std::int32_t>(255 - i % 256))
                    << "bytes->int32 n=" << n << " i=" << i;
            // The first byte after the n wide elements must keep its filler.
            EXPECT_EQ(a[4 * un], 0xCD);
        }
        {
            Bytes a(4 * un + 8, 0xCD);
            // The values fall from 65535 in steps of 7 and are still 30521 at the largest i, 5002,
            // so they do not wrap and cover both halves of the unsigned range.
            for (std::size_t i = 0; i < un; ++i)
                put_element<std::uint16_t>(a, i, static_cast<std::uint16_t>(65535 - 7 * i));
            PIX_UINT16_TO_INT32(a.data(), n);
            for (std::size_t i = 0; i < un; ++i)
                ASSERT_EQ(element<std::int32_t>(a, i), static_cast<std::int32_t>(65535 - 7 * i))
                    << "uint16->int32 n=" << n << " i=" << i;
            EXPECT_EQ(a[4 * un], 0xCD);
        }
        {
            Bytes a(2 * un + 8, 0xCD);
            // Values 200 to 249 have their top bit set and must still come out positive in 16
            // bits.
            for (std::size_t i = 0; i < un; ++i) a[i] = static_cast<std::uint8_t>(200 + i % 50);
            PIX_BYTES_TO_INT16(a.data(), n);
            for (std::size_t i = 0; i < un; ++i)
                ASSERT_EQ(element<std::int16_t>(a, i), static_cast<std::int16_t>(200 + i % 50))
                    << "bytes->int16 n=" << n << " i=" << i;
            EXPECT_EQ(a[2 * un], 0xCD);
        }
    }
}

// ---- Packing ---------------------------------------------------------------------

struct PackResult {
    Bytes packed;
    Bytes table;
    // -7 is a result no case expects, so an output that is not written is noticed even where the
    // expected value is zero.
    std::int32_t maximum = -7, overflow_count = -7, index_of_maximum = -7;
};

// table_slots is separate from capacity, so the table can be larger than the routine is told and
// writes beyond the capacity become visible. The extra byte in packed serves the same end for the
// pixels.
PackResult pack8(const std::vector<std::int32_t>& counts, int capacity, int table_slots = 4) {
    PackResult r;
    r.packed.assign(counts.size() + 1, 0xEE);
    r.table.assign(static_cast<std::size_t>(table_slots) * kOverflowEntryBytes, 0xAA);
    PIX_PACK8_OVERFLOW(counts.data(), r.packed.data(), static_cast<int>(counts.size()),
                       r.table.data(), capacity, r.maximum, r.overflow_count, r.index_of_maximum);
    return r;
}

std::pair<std::int32_t, std::int32_t> entry(const Bytes& table, std::size_t k) {
    // A slot is four 32-bit words: the first holds the full count, the second the index of its
    // pixel.
    return {element<std::int32_t>(table, 4 * k), element<std::int32_t>(table, 4 * k + 1)};
}

TEST(PixPack, EightBitExampleWithCapacityOne) {
    // 255 is the marker for an overflow, so a count of exactly 255 needs an entry too. Two pixels
    // overflow but one slot is available: the first is stored, both are counted. A reader must
    // therefore use the smaller of overflow_count and capacity as the number of entries.
    const PackResult r = pack8({10, 255, 300, 7}, 1);
    EXPECT_EQ(r.packed, (Bytes{10, 255, 255, 7, 0xEE}));
    EXPECT_EQ(r.overflow_count, 2);
    EXPECT_EQ(r.maximum, 300);
    EXPECT_EQ(r.index_of_maximum, 2);
    EXPECT_EQ(entry(r.table, 0), std::make_pair(255, 1));
    // Only the two words of the slot are written; its last 8 bytes and the
    // next slot stay as they were.
    for (std::size_t i = 8; i < r.table.size(); ++i) EXPECT_EQ(r.table[i], 0xAA) << i;
}

TEST(PixPack, SixteenBitMarker) {
    // The marker is 65535 here, so 65534 is the largest count stored directly. The negative count
    // -2 also becomes 65534, without an entry, and cannot be told from a real 65534 afterwards.
    const std::vector<std::int32_t> counts = {65534, 65535, 70000, 3, -2};
    Bytes packed(2 * counts.size(), 0);
    Bytes table(4 * kOverflowEntryBytes, 0xAA);
    std::int32_t maximum = 0, overflow_count = 0, index = 0;
    PIX_PACK16_OVERFLOW(counts.data(), packed.data(), 5, table.data(), 4, maximum, overflow_count,
                        index);
    EXPECT_EQ(element<std::uint16_t>(packed, 0), 65534);
    EXPECT_EQ(element<std::uint16_t>(packed, 1), 65535);
    EXPECT_EQ(element<std::uint16_t>(packed, 2), 65535);
    EXPECT_EQ(element<std::uint16_t>(packed, 3), 3);
    EXPECT_EQ(element<std::uint16_t>(packed, 4), 65534);  // a negative count: its low 16 bits
    EXPECT_EQ(overflow_count, 2);
    EXPECT_EQ(entry(table, 0), std::make_pair(65535, 1));
    EXPECT_EQ(entry(table, 1), std::make_pair(70000, 2));
    EXPECT_EQ(maximum, 70000);
    EXPECT_EQ(index, 2);
}

TEST(PixPack, NothingToPackReturnsZeros) {
    for (int n : {0, -3}) {
        std::vector<std::int32_t> counts = {500};
        Bytes packed(1, 0xEE);
        std::int32_t maximum = 9, overflow_count = 9, index = 9;
        // A null table is passed because no entry can arise. The three results must still be set,
        // from 9 to 0.
        PIX_PACK8_OVERFLOW(counts.data(), packed.data(), n, nullptr, 4, maximum, overflow_count, index);
        EXPECT_EQ(packed[0], 0xEE);
        EXPECT_EQ(maximum, 0);
        EXPECT_EQ(overflow_count, 0);
        EXPECT_EQ(index, 0);
    }
}

TEST(PixPack, NoPositiveCountKeepsMaximumZero) {
    // The maximum starts at zero and is raised by larger counts alone, so index 0 here does not
    // mean that pixel 0 holds the maximum. The count -1 packs to 255 with no entry, so that byte
    // by itself does not prove an overflow.
    const PackResult r = pack8({-5, 0, -1}, 4);
    EXPECT_EQ(r.maximum, 0);
    EXPECT_EQ(r.index_of_maximum, 0);
    EXPECT_EQ(r.overflow_count, 0);
    EXPECT_EQ(r.packed, (Bytes{251, 0, 255, 0xEE}));  // low bytes, no entries
}

TEST(PixPack, CapacityZeroStoresNoEntryButCounts) {
    // The table has a slot but the capacity is zero, so the slot must keep its filler while both
    // pixels are counted.
    const PackResult r = pack8({300, 400}, 0, 1);
    EXPECT_EQ(r.overflow_count, 2);
    EXPECT_EQ(r.table, Bytes(kOverflowEntryBytes, 0xAA));
}

// Long arrays: the first pixel holding the maximum wins also when its equals
// sit in later blocks; entries come in pixel order.
TEST(PixPack, LongArrayMatchesAPixelByPixelPass) {
    const int n = 256 * 5 + 77;
    std::vector<std::int32_t> counts(static_cast<std::size_t>(n));
    std::mt19937 gen(7);
    // Random counts stay below 250, under the marker, so the overflows are just the four pixels
    // planted next, at 5, 300, 700 and n - 1.
    for (auto& c : counts) c = static_cast<std::int32_t>(gen() % 250);
    counts[300] = 1000;
    counts[700] = 1000;
    counts[n - 1] = 999;
    counts[5] = 255;
    const int capacity = 3;
    // The table has exactly as many slots as the capacity: entries for pixels 5, 300 and 700 fit,
    // and the one for the last pixel is counted but not stored.
    const PackResult r = pack8(counts, capacity, capacity);

    std::int32_t maximum = 0, index = 0, overflow = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> entries;
    for (int i = 0; i < n; ++i) {
        const std::int32_t v = counts[static_cast<std::size_t>(i)];
        // The strict comparison keeps the first of equal maxima, so index 300 stands when 700
        // brings 1000 again.
        if (v > maximum) {
            maximum = v;
            index = i;
        }
        if (v >= 255) {
            // The count goes on rising after the table is full.
            if (overflow < capacity) entries.emplace_back(v, i);
            ++overflow;
        }
        ASSERT_EQ(r.packed[static_cast<std::size_t>(i)], v < 255 ? v : 255) << i;
    }
    EXPECT_EQ(r.maximum, maximum);
    EXPECT_EQ(r.index_of_maximum, index);
    EXPECT_EQ(index, 300);
    EXPECT_EQ(r.overflow_count, overflow);
    EXPECT_EQ(overflow, 4);
    for (std::size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(entry(r.table, k), entries[k]);
    EXPECT_EQ(r.packed[static_cast<std::size_t>(n)], 0xEE);
}

TEST(PixPack, InPlace) {
    const int n = 600;
    std::vector<std::int32_t> counts(static_cast<std::size_t>(n));
    // The values repeat every 300 pixels, so the maximum 299 occurs at 299 and again at 599, and
    // the first must be reported.
    for (int i = 0; i < n; ++i) counts[static_cast<std::size_t>(i)] = i % 300;
    Bytes buf = bytes_of(counts);
    std::int32_t maximum = 0, overflow_count = 0, index = 0;
    Bytes table(16 * 8, 0);
    // Source and destination are one buffer. Packed pixel i takes bytes 2i and 2i + 1, at or below
    // its source at 4i, so working upwards does not overwrite counts still to be read; this is the
    // opposite direction to widening.
    PIX_PACK16_OVERFLOW(buf.data(), buf.data(), n, table.data(), 8, maximum, overflow_count, index);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(element<std::uint16_t>(buf, static_cast<std::size_t>(i)), i % 300) << i;
    EXPECT_EQ(maximum, 299);
    EXPECT_EQ(index, 299);
    EXPECT_EQ(overflow_count, 0);
}

// ---- Scaling ---------------------------------------------------------------------

TEST(PixScale, Int32ToEightBits) {
    struct Row {
        std::vector<std::int32_t> in;
        // The offset is subtracted first, then a positive shift moves right and a negative one
        // left, and the result is held to 0 to 255. With shift 2 and offset 100, 500 gives 400 >>
        // 2 = 100, 5000 is cut to 255, and 50 falls below zero and gives 0. Shifts of 32 or more
        // in either direction give 0, and so need separate treatment, since C++ does not define
        // them for 32-bit values.
        int shift, offset;
        Bytes want;
    };
    const std::vector<Row> rows = {
        {{50, 100, 500, 5000}, 2, 100, {0, 0, 100, 255}},
        {{0, 1, 100, 127, 128, 1000}, -1, 0, {0, 2, 200, 254, 255, 255}},
        {{1, 255, 70000}, 40, 0, {0, 0, 0}},
        {{1, 255, 70000}, -40, 0, {0, 0, 0}},
        {{1, 255}, 32, 0, {0, 0}},
        {{1, 255}, -32, 0, {0, 0}},
        {{1, 0}, -31, 0, {255, 0}},          // 1 << 31 leaves 32 bits: ceiling
        {{INT32_MAX}, 31, 0, {0}},
        {{INT32_MAX}, 0, -1, {255}},          // value - offset does not wrap
        {{INT32_MIN, -5}, 0, INT32_MAX, {0, 0}},
        {{INT32_MAX}, 24, INT32_MIN, {255}},  // 2^32 - 1 >> 24 = 255
        {{7}, 0, 0, {7}},
    };
    for (const auto& r : rows) {
        // The extra byte shows a write beyond the last pixel.
        Bytes out(r.in.size() + 1, 0xEE);
        PIX_SCALE_INT32_TO_8(r.in.data(), out.data(), r.shift, r.offset, static_cast<int>(r.in.size()));
        Bytes want = r.want;
        want.push_back(0xEE);
        EXPECT_EQ(out, want) << "shift " << r.shift << " offset " << r.offset;
    }
}

TEST(PixScale, Int32ToSixteenBits) {
    // With a right shift of one, 131071 gives 65535, the highest value that fits, and 131072 gives
    // 65536 and is cut to it. The negative input gives 0.
    const std::vector<std::int32_t> in = {-3, 65535, 65536, 131071, 131072, 300000};
    Bytes out(2 * in.size(), 0);
    PIX_SCALE_INT32_TO_16(in.data(), out.data(), 1, 0, static_cast<int>(in.size()));
    const std::vector<std::uint16_t> want = {0, 32767, 32768, 65535, 65535, 65535};
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(element<std::uint16_t>(out, i), want[i]) << i;

    // A left shift of one: 0x7FFF becomes 0xFFFE and still fits, while 0x8000 becomes 0x10000 and
    // is cut to 65535.
    const std::vector<std::int32_t> small = {1, 0x7FFF, 0x8000};
    Bytes out2(6, 0);
    PIX_SCALE_INT32_TO_16(small.data(), out2.data(), -1, 0, 3);
    EXPECT_EQ(element<std::uint16_t>(out2, 0), 2);
    EXPECT_EQ(element<std::uint16_t>(out2, 1), 0xFFFE);
    EXPECT_EQ(element<std::uint16_t>(out2, 2), 65535);
}

TEST(PixScale, Uint16ReadsUnsigned) {
    // Read as signed, 65535 and 32768 would be negative and give 0. Read as unsigned, a shift of 8
    // leaves their high bytes, 255 and 128.
    const std::vector<std::uint16_t> in = {65535, 32768, 300};
    Bytes out(3, 0);
    PIX_SCALE_UINT16_TO_8(in.data(), out.data(), 8, 0, 3);
    EXPECT_EQ(out, (Bytes{255, 128, 1}));
    // 65535 - 65000 = 535 is cut to 255, and the other two fall below the offset and give 0.
    PIX_SCALE_UINT16_TO_8(in.data(), out.data(), 0, 65000, 3);
    EXPECT_EQ(out, (Bytes{255, 0, 0}));
}

TEST(PixScale, NarrowsInPlaceAcrossBlocks) {
    const int n = 700;
    std::vector<std::int32_t> counts(static_cast<std::size_t>(n));
    // Counts of 4i shifted right by two give back i, so an element read after being overwritten
    // appears as a wrong index.
    for (int i = 0; i < n; ++i) counts[static_cast<std::size_t>(i)] = 4 * i;
    Bytes buf = bytes_of(counts);
    PIX_SCALE_INT32_TO_16(buf.data(), buf.data(), 2, 0, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(element<std::uint16_t>(buf, static_cast<std::size_t>(i)), i) << i;
}

// ---- Look-up table and row copy -------------------------------------------------------

TEST(PixMapLut, MapsThroughUnsignedIndex) {
    std::array<std::uint8_t, 256> table{};
    // The table turns values round, so 200 must map to 55. Taken as a signed char, 200 would index
    // before the table.
    for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
    Bytes b = {200, 0, 255, 1};
    // The count is 3, so the fourth byte keeps its 1 and is not mapped to 254.
    PIX_MAP_LUT(b.data(), table.data(), 3);
    EXPECT_EQ(b, (Bytes{55, 255, 0, 1}));

    Bytes big(1000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    PIX_MAP_LUT(big.data(), table.data(), 1000);
    for (std::size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i], 255 - i % 256) << i;
}

TEST(PixCopyRow, ForwardsAndReversed) {
    struct Row {
        // Offsets and n count bytes. Any nonzero reverse turns the row round, as the 7 below
        // shows. The destination span is the same in both directions: with offset 2 and n = 3 the
        // bytes 3, 4, 5 fill places 1 to 3 as 5, 4, 3.
        int src_off, dst_off, n, reverse;
        Bytes want;  // the destination buffer afterwards
    };
    const Bytes src = {1, 2, 3, 4, 5};
    const std::vector<Row> rows = {
        {0, 0, 3, 1, {3, 2, 1, 0, 0}},
        {0, 0, 3, 0, {1, 2, 3, 0, 0}},
        {2, 1, 3, 7, {0, 5, 4, 3, 0}},
        {1, 2, 2, 0, {0, 0, 2, 3, 0}},
        {0, 0, 0, 1, {0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        Bytes dst(5, 0);
        PIX_COPY_ROW(src.data(), r.src_off, dst.data(), r.dst_off, r.n, r.reverse);
        EXPECT_EQ(dst, r.want) << r.src_off << " " << r.dst_off << " " << r.n << " " << r.reverse;
    }
}

TEST(PixCopyRow, OverlappingRowsGiveTheSameResultAsSeparateOnes) {
    Bytes same = {1, 2, 3, 4, 5};
    // Complete overlap: mirrored bytes have to be exchanged, since copying one end over the other
    // would lose half the row.
    PIX_COPY_ROW(same.data(), 0, same.data(), 0, 5, 1);
    EXPECT_EQ(same, (Bytes{5, 4, 3, 2, 1}));
    Bytes shifted = {1, 2, 3, 4, 5, 6};
    // Source 0 to 3 and destination 2 to 5 share two bytes. The result must be 4, 3, 2, 1 from
    // place 2 on, as if the source had been read in full beforehand.
    PIX_COPY_ROW(shifted.data(), 0, shifted.data(), 2, 4, 1);
    EXPECT_EQ(shifted, (Bytes{1, 2, 4, 3, 2, 1}));
    Bytes fwd = {1, 2, 3, 4, 5, 6};
    // Shifting up by one without reversal: a simple upward loop would spread the first byte over
    // the row. The last byte lies outside the destination and stays 6.
    PIX_COPY_ROW(fwd.data(), 0, fwd.data(), 1, 4, 0);
    EXPECT_EQ(fwd, (Bytes{1, 1, 2, 3, 4, 6}));
}

}  // namespace
}  // namespace drav
