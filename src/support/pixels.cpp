#include "support/pixels.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace drav {

// Pixel layouts in memory and in packed images are little-endian; the byte
// copies below rely on the host storing integers the same way.
static_assert(std::endian::native == std::endian::little,
              "pixel arrays assume a little-endian host");

namespace {

using Byte = unsigned char;

// Elements per block of the blocked loops: each block is copied into a local
// array, converted there by a loop of constant length (which the compiler
// vectorises) and copied out.  Reading a whole block before writing it also
// keeps in-place narrowing and widening correct.
constexpr int kBlock = 256;

Byte* bytes_at(void* p, int offset) { return static_cast<Byte*>(p) + offset; }
const Byte* bytes_at(const void* p, int offset) { return static_cast<const Byte*>(p) + offset; }

std::size_t byte_count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// True when [a, a + na) and [b, b + nb) share a byte.
bool overlap(const Byte* a, std::size_t na, const Byte* b, std::size_t nb) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    return pa < pb + nb && pb < pa + na;
}

std::uint16_t bswap(std::uint16_t v) { return __builtin_bswap16(v); }
std::uint32_t bswap(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t bswap(std::uint64_t v) { return __builtin_bswap64(v); }

template <typename T>
T load(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void store(Byte* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// out[i] = f(in[i]) for i = 0 .. n-1, first element first.  Out may be no
// wider than In when src and dst are the same array (narrowing in place).
template <typename In, typename Out, typename F>
void map_forward(const Byte* src, Byte* dst, int n, F f) {
    In in[kBlock];
    Out out[kBlock];
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::memcpy(in, src + sizeof(In) * static_cast<std::size_t>(i), sizeof in);
        for (int k = 0; k < kBlock; ++k) out[k] = f(in[k]);
        std::memcpy(dst + sizeof(Out) * static_cast<std::size_t>(i), out, sizeof out);
    }
    for (; i < n; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        store<Out>(dst + sizeof(Out) * idx, f(load<In>(src + sizeof(In) * idx)));
    }
}

// Widen n Narrow values at the start of the array to Wide values in place,
// from the top down: the block written at element i covers bytes from
// i * sizeof(Wide) >= i * sizeof(Narrow), above every narrow value still to
// be read.
//
// A block starting at element kBlock or above reads bytes wholly below the
// ones it writes (the wide type is at least twice as wide), so it is
// converted straight from the array, without the copies through local
// arrays the lowest blocks need.
template <typename Narrow, typename Wide>
void widen_block_apart(const Byte* __restrict in, Byte* __restrict out) {
    for (int k = 0; k < kBlock; ++k)
        store<Wide>(out + sizeof(Wide) * static_cast<std::size_t>(k),
                    static_cast<Wide>(load<Narrow>(in + sizeof(Narrow) * static_cast<std::size_t>(k))));
}

template <typename Narrow, typename Wide>
void widen_in_place(void* array, int n) {
    static_assert(sizeof(Wide) >= 2 * sizeof(Narrow));
    Byte* a = static_cast<Byte*>(array);
    int i = n;
    while (i >= 2 * kBlock) {
        i -= kBlock;
        const auto idx = static_cast<std::size_t>(i);
        widen_block_apart<Narrow, Wide>(a + sizeof(Narrow) * idx, a + sizeof(Wide) * idx);
    }
    Narrow in[kBlock];
    Wide out[kBlock];
    while (i >= kBlock) {
        i -= kBlock;
        const auto idx = static_cast<std::size_t>(i);
        std::memcpy(in, a + sizeof(Narrow) * idx, sizeof in);
        for (int k = 0; k < kBlock; ++k) out[k] = static_cast<Wide>(in[k]);
        std::memcpy(a + sizeof(Wide) * idx, out, sizeof out);
    }
    while (i > 0) {
        --i;
        const auto idx = static_cast<std::size_t>(i);
        store<Wide>(a + sizeof(Wide) * idx, static_cast<Wide>(load<Narrow>(a + sizeof(Narrow) * idx)));
    }
}

void put_overflow_entry(Byte* table, std::int32_t slot, std::int32_t count, std::int32_t index) {
    Byte* p = table + static_cast<std::size_t>(slot) * kOverflowEntryBytes;
    store<std::int32_t>(p, count);
    store<std::int32_t>(p + 4, index);
}

// State of one packing pass.
struct PackPass {
    Byte* table;
    int capacity;
    std::int32_t& maximum;
    std::int32_t& overflow_count;
    std::int32_t& index_of_maximum;
};

// Pack the m counts c[] of pixels base .. base+m-1 into o[].  The packed
// values, the block's maximum and whether any pixel needs an entry come from
// one loop (of constant length for full blocks, so that it vectorises); the
// rare blocks with a new maximum or with overflows are walked again.
template <typename Out, std::int32_t kMarker>
[[gnu::always_inline]] inline void pack_block(const std::int32_t* c, Out* o, int base, int m, PackPass& pass) {
    std::int32_t block_max = std::numeric_limits<std::int32_t>::min();
    std::int32_t any_over = 0;
    for (int k = 0; k < m; ++k) {
        const std::int32_t v = c[k];
        o[k] = v < kMarker ? static_cast<Out>(v) : static_cast<Out>(kMarker);
        block_max = v > block_max ? v : block_max;
        any_over |= static_cast<std::int32_t>(v >= kMarker);
    }
    if (block_max > pass.maximum) {
        int k = 0;
        while (c[k] != block_max) ++k;
        pass.maximum = block_max;
        pass.index_of_maximum = base + k;
    }
    if (any_over != 0) {
        for (int k = 0; k < m; ++k) {
            if (c[k] < kMarker) continue;
            if (pass.overflow_count < pass.capacity)
                put_overflow_entry(pass.table, pass.overflow_count, c[k], base + k);
            ++pass.overflow_count;
        }
    }
}

// The packers: one pass in pixel order, block by block.  Each block of
// counts is read whole before its packed values are written, so packing in
// place (packed == counts) works too.
template <typename Out, std::int32_t kMarker>
[[gnu::always_inline]] inline void pack_overflow(const void* counts, void* packed, int n, void* overflow_table, int capacity,
                   std::int32_t& maximum, std::int32_t& overflow_count,
                   std::int32_t& index_of_maximum) {
    maximum = 0;
    overflow_count = 0;
    index_of_maximum = 0;
    if (n <= 0) return;
    const Byte* src = static_cast<const Byte*>(counts);
    Byte* dst = static_cast<Byte*>(packed);
    PackPass pass{static_cast<Byte*>(overflow_table), capacity, maximum, overflow_count,
                  index_of_maximum};
    std::int32_t c[kBlock];
    Out o[kBlock];
    int base = 0;
    for (; base + kBlock <= n; base += kBlock) {
        const auto idx = static_cast<std::size_t>(base);
        std::memcpy(c, src + sizeof c[0] * idx, sizeof c);
        pack_block<Out, kMarker>(c, o, base, kBlock, pass);
        std::memcpy(dst + sizeof o[0] * idx, o, sizeof o);
    }
    if (base < n) {
        const auto idx = static_cast<std::size_t>(base);
        const auto m = static_cast<std::size_t>(n - base);
        std::memcpy(c, src + sizeof c[0] * idx, sizeof c[0] * m);
        pack_block<Out, kMarker>(c, o, base, n - base, pass);
        std::memcpy(dst + sizeof o[0] * idx, o, sizeof o[0] * m);
    }
}

template <typename In, typename Out, std::uint32_t kCeiling>
void scale(const void* values, void* out, int shift, int offset, int n) {
    if (n <= 0) return;
    const Byte* src = static_cast<const Byte*>(values);
    Byte* dst = static_cast<Byte*>(out);
    if (shift >= 32 || shift <= -32) {
        map_forward<In, Out>(src, dst, n, [](In) { return Out{0}; });
        return;
    }
    // v = value - offset in 32-bit unsigned arithmetic: exact whenever
    // value > offset, so nothing wraps.  A left shift is tested against the
    // ceiling before it is made, so bits shifted out of 32 still saturate.
    auto excess = [offset](In value) -> std::uint32_t {
        const std::int32_t x = value;
        return x > offset ? static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(offset) : 0u;
    };
    if (shift >= 0) {
        const unsigned s = static_cast<unsigned>(shift);
        map_forward<In, Out>(src, dst, n, [=](In value) {
            const std::uint32_t r = excess(value) >> s;
            return static_cast<Out>(r > kCeiling ? kCeiling : r);
        });
    } else {
        const unsigned s = static_cast<unsigned>(-shift);
        const std::uint32_t limit = kCeiling >> s;  // largest v whose v << s fits
        map_forward<In, Out>(src, dst, n, [=](In value) {
            const std::uint32_t v = excess(value);
            return static_cast<Out>(v > limit ? kCeiling : v << s);
        });
    }
}

void copy_items_swapped(const void* source, int source_offset, void* destination,
                        int destination_offset, int item_size, int item_count) {
    if (item_size <= 0 || item_count <= 0) return;
    const Byte* s = bytes_at(source, source_offset);
    Byte* d = bytes_at(destination, destination_offset);
    const auto size = static_cast<std::size_t>(item_size);
    const std::size_t total = size * static_cast<std::size_t>(item_count);
    if (item_size == 1) {
        std::memmove(d, s, total);
        return;
    }
    const bool same_or_apart = s == d || !overlap(s, total, d, total);
    if (same_or_apart && item_size == 2) {
        map_forward<std::uint16_t, std::uint16_t>(s, d, item_count,
                                                  [](std::uint16_t v) { return bswap(v); });
        return;
    }
    if (same_or_apart && item_size == 4) {
        map_forward<std::uint32_t, std::uint32_t>(s, d, item_count,
                                                  [](std::uint32_t v) { return bswap(v); });
        return;
    }
    if (same_or_apart && item_size == 8) {
        map_forward<std::uint64_t, std::uint64_t>(s, d, item_count,
                                                  [](std::uint64_t v) { return bswap(v); });
        return;
    }
    // Any other size or a partial overlap: each item is read whole before
    // its reversal is written.
    Byte local[256];
    std::vector<Byte> big;
    Byte* item = local;
    if (size > sizeof local) {
        big.resize(size);
        item = big.data();
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(item_count); ++k) {
        std::memcpy(item, s + k * size, size);
        Byte* out = d + k * size;
        for (std::size_t j = 0; j < size; ++j) out[size - 1 - j] = item[j];
    }
}

}  // namespace

// ---- Byte copies and fills ----------------------------------------------------

void BYTE_COPY(void* destination, const void* source, int count) {
    if (count <= 0) return;
    std::memmove(destination, source, byte_count(count));
}

void BYTE_FILL(void* buffer, int value, int count) {
    if (count <= 0) return;
    std::memset(buffer, static_cast<Byte>(value), byte_count(count));
}

void BYTE_COPY_OFFSET(const void* source, int source_offset, void* destination,
                      int destination_offset, int count) {
    if (count <= 0) return;
    BYTE_COPY(bytes_at(destination, destination_offset), bytes_at(source, source_offset), count);
}

void BYTE_COPY_ITEMS(const void* source, int source_offset, void* destination,
                     int destination_offset, int item_size, int item_count) {
    if (item_size <= 0 || item_count <= 0) return;
    const std::size_t total = static_cast<std::size_t>(item_size) * static_cast<std::size_t>(item_count);
    std::memmove(bytes_at(destination, destination_offset), bytes_at(source, source_offset), total);
}

void BYTE_COPY_ITEMS_ALT(const void* source, int source_offset, void* destination,
                         int destination_offset, int item_size, int item_count) {
    BYTE_COPY_ITEMS(source, source_offset, destination, destination_offset, item_size, item_count);
}

void BYTE_COPY_ITEMS_SWAPPED(const void* source, int source_offset, void* destination,
                             int destination_offset, int item_size, int item_count) {
    copy_items_swapped(source, source_offset, destination, destination_offset, item_size,
                       item_count);
}

void BYTE_COPY_ITEMS_SWAPPED_ALT(const void* source, int source_offset, void* destination,
                                 int destination_offset, int item_size, int item_count) {
    copy_items_swapped(source, source_offset, destination, destination_offset, item_size,
                       item_count);
}

void BYTE_COPY_FILL(const void* source, int source_length, void* destination,
                    int destination_length) {
    const std::size_t dl = byte_count(destination_length);
    const std::size_t m = std::min(byte_count(source_length), dl);
    const Byte* s = static_cast<const Byte*>(source);
    Byte* d = static_cast<Byte*>(destination);
    if (m > 0) {
        if (reinterpret_cast<std::uintptr_t>(d) <= reinterpret_cast<std::uintptr_t>(s) ||
            !overlap(s, m, d, m)) {
            // A forward copy reads every source byte before it can be
            // overwritten here, so it equals memmove.
            std::memmove(d, s, m);
        } else {
            // The destination starts inside the source: forwards, byte by
            // byte, so that copied bytes are read again.
            for (std::size_t k = 0; k < m; ++k) d[k] = s[k];
        }
    }
    if (dl > m) std::memset(d + m, 0, dl - m);
}

int BYTE_UNSIGNED(char byte) { return static_cast<Byte>(byte); }

void STR_TO_BYTES(TextIn text, void* bytes, int count) {
    if (count <= 0) return;
    const std::size_t n = byte_count(count);
    const std::size_t have = std::min(n, text.size());
    Byte* out = static_cast<Byte*>(bytes);
    std::memcpy(out, text.data(), have);
    if (n > have) std::memset(out + have, ' ', n - have);
}

void STR_FROM_BYTES(const void* bytes, TextOut text, int count) {
    const std::size_t n = std::min(byte_count(count), text.size());
    if (n > 0) std::memmove(text.data(), bytes, n);
}

// ---- Pixel arrays -------------------------------------------------------------------

void PIX_SWAP16(void* array, int n) {
    if (n <= 0) return;
    Byte* a = static_cast<Byte*>(array);
    map_forward<std::uint16_t, std::uint16_t>(a, a, n,
                                              [](std::uint16_t v) { return bswap(v); });
}

void PIX_SWAP32(void* array, int n) {
    if (n <= 0) return;
    Byte* a = static_cast<Byte*>(array);
    map_forward<std::uint32_t, std::uint32_t>(a, a, n,
                                              [](std::uint32_t v) { return bswap(v); });
}

void PIX_BYTES_TO_INT32(void* array, int n) { widen_in_place<std::uint8_t, std::int32_t>(array, n); }

void PIX_UINT16_TO_INT32(void* array, int n) {
    widen_in_place<std::uint16_t, std::int32_t>(array, n);
}

void PIX_BYTES_TO_INT16(void* array, int n) { widen_in_place<std::uint8_t, std::int16_t>(array, n); }

// The packers are built twice, for the common processor and with wider
// vectors, and the wider one is chosen at start-up where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define DRAV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DRAV_WIDE_VECTORS
#endif

DRAV_WIDE_VECTORS void PIX_PACK8_OVERFLOW(const void* counts, void* packed, int n,
                                          void* overflow_table, int capacity,
                                          std::int32_t& maximum, std::int32_t& overflow_count,
                                          std::int32_t& index_of_maximum) {
    pack_overflow<std::uint8_t, kPack8Marker>(counts, packed, n, overflow_table, capacity, maximum,
                                              overflow_count, index_of_maximum);
}

DRAV_WIDE_VECTORS void PIX_PACK16_OVERFLOW(const void* counts, void* packed, int n,
                                           void* overflow_table, int capacity,
                                           std::int32_t& maximum, std::int32_t& overflow_count,
                                           std::int32_t& index_of_maximum) {
    pack_overflow<std::uint16_t, kPack16Marker>(counts, packed, n, overflow_table, capacity,
                                                maximum, overflow_count, index_of_maximum);
}

void PIX_SCALE_INT32_TO_16(const void* counts, void* out, int shift, int offset, int n) {
    scale<std::int32_t, std::uint16_t, 65535>(counts, out, shift, offset, n);
}

void PIX_SCALE_INT32_TO_8(const void* counts, void* out, int shift, int offset, int n) {
    scale<std::int32_t, std::uint8_t, 255>(counts, out, shift, offset, n);
}

void PIX_SCALE_UINT16_TO_8(const void* values, void* out, int shift, int offset, int n) {
    scale<std::uint16_t, std::uint8_t, 255>(values, out, shift, offset, n);
}

void PIX_MAP_LUT(void* bytes, const void* table, int n) {
    if (n <= 0) return;
    Byte* a = static_cast<Byte*>(bytes);
    Byte lut[256];
    std::memcpy(lut, table, sizeof lut);
    map_forward<Byte, Byte>(a, a, n, [&lut](Byte b) { return lut[b]; });
}

void PIX_COPY_ROW(const void* source, int source_offset, void* destination,
                  int destination_offset, int n, int reverse) {
    if (n <= 0) return;
    const Byte* s = bytes_at(source, source_offset);
    Byte* d = bytes_at(destination, destination_offset);
    const std::size_t count = byte_count(n);
    if (reverse == 0) {
        std::memmove(d, s, count);
        return;
    }
    if (s == d) {
        std::reverse(d, d + count);
        return;
    }
    if (!overlap(s, count, d, count)) {
        for (std::size_t k = 0; k < count; ++k) d[k] = s[count - 1 - k];
        return;
    }
    // Partial overlap: read the row whole first.
    std::vector<Byte> row(s, s + count);
    std::reverse_copy(row.begin(), row.end(), d);
}

}  // namespace drav
