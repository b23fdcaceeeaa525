// Frame file layouts: sizes, bounds and the in-place conversions.
#include "frames/fra_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frames/fra_status.h"
#include "frames/hdr_catalogue.h"
#include "support/err.h"
#include "support/pixels.h"

namespace drav {

// The bytes of a frame file become the packed image that memory holds, and back for the old binary
// layout. A header's four size items are read and bounded first, and the resulting geometry then
// drives the size and offset calculations. After that a reader calls the native or the old decoder
// on bytes already loaded, and a writer calls the old encoder. The conversions work inside the
// caller's array, so they depend on the room it has and on the order of the moves. Failures come
// back as status codes, some with words noted for the user.
static_assert(std::endian::native == std::endian::little,
              "frame images in memory are little-endian");

namespace {

// A big-endian 8 is stored as the bytes 00 00 00 08, which a little-endian load turns into 8 << 24
// = 134217728; 16 becomes 268435456 in the same way.
constexpr std::int32_t kOld8Swapped = 8 << 24;
constexpr std::int32_t kOld16Swapped = 16 << 24;

std::byte* at(std::span<std::byte> s, std::int64_t offset) {
    return s.data() + static_cast<std::size_t>(offset);
}

// Copying through memcpy allows unaligned addresses: the 6-byte entries of the old table put their
// 32-bit index at offsets such as 2, 8 and 14.
template <typename T>
T load(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(std::byte* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Reverse n elements of type T in place, working inwards from both ends in
// blocks that are reversed in local arrays.
template <typename T>
void reverse_elements(std::byte* base, std::int64_t n) {
    constexpr std::int64_t kBlock = 256;
    T lo[kBlock];
    T hi[kBlock];
    std::int64_t i = 0;
    std::int64_t j = n;  // one past the last element not yet placed
    // Two whole blocks must remain, or lo and hi would overlap and one copy would overwrite the
    // other. With 1000 elements one round exchanges 0-255 with 744-999; the 488 left between them
    // go to the loop below.
    while (j - i >= 2 * kBlock) {
        std::memcpy(lo, base + i * sizeof(T), sizeof lo);
        std::memcpy(hi, base + (j - kBlock) * sizeof(T), sizeof hi);
        std::reverse(lo, lo + kBlock);
        std::reverse(hi, hi + kBlock);
        std::memcpy(base + i * sizeof(T), hi, sizeof hi);
        std::memcpy(base + (j - kBlock) * sizeof(T), lo, sizeof lo);
        i += kBlock;
        j -= kBlock;
    }
    // Exchanges what is left one pair at a time; with an odd count the middle element stays where
    // it is.
    while (j - i >= 2) {
        --j;
        const T a = load<T>(base + i * sizeof(T));
        const T b = load<T>(base + j * sizeof(T));
        store<T>(base + i * sizeof(T), b);
        store<T>(base + j * sizeof(T), a);
        ++i;
    }
}

}  // namespace

// The byte order is written for an unrecognised word too, as false, so only the return value tells
// whether the word belongs to the old layout.
bool fra_is_old_layout_word(std::int32_t word, bool* big_endian) {
    const bool little = word == 8 || word == 16;
    const bool big = word == kOld8Swapped || word == kOld16Swapped;
    if (big_endian != nullptr) *big_endian = big;
    return little || big;
}

StatusCode fra_get_int(HeaderIn header, TextIn key, std::int32_t& value) {
    StatusCode status = 0;
    HDR_GET_NUM(header, key, std::span<std::int32_t>(&value, 1), status);
    return status;
}

StatusCode fra_put_int(HeaderOut header, TextIn key, std::int32_t value) {
    StatusCode status = 0;
    HDR_PUT_NUM(header, key, std::span<const std::int32_t>(&value, 1), status);
    return status;
}

StatusCode fra_get_items(HeaderIn header, FrameGeometry& g) {
    // The order decides which missing item is reported, since the first failure ends the loop.
    for (auto [key, value] : {std::pair{kHdrNoverfl.view(), &g.noverfl},
                              std::pair{kHdrNrows.view(), &g.nrows},
                              std::pair{kHdrNcols.view(), &g.ncols},
                              std::pair{kHdrNpixelb.view(), &g.npixelb}}) {
        if (StatusCode st = fra_get_int(header, key, *value); st != 0) return st;
    }
    return 0;
}

StatusCode fra_get_size(HeaderIn header, std::int32_t& nrows, std::int32_t& ncols) {
    StatusCode status = fra_get_int(header, kHdrNrows, nrows);
    if (status == 0) status = fra_get_int(header, kHdrNcols, ncols);
    return status;
}

StatusCode fra_get_geometry(HeaderIn header, FrameGeometry& g) {
    // Reading into a local copy leaves the caller's g untouched unless every item has been read
    // and has passed its bounds.
    FrameGeometry r;
    if (StatusCode st = fra_get_items(header, r); st != 0) return st;
    // A value no frame can have: the item, its value and what a frame has
    // are said, after the file the header came from.
    const auto refused = [&header](int code, std::string_view item, std::int32_t value,
                                   std::string_view what, std::string_view expected) {
        const StatusCode status = fra_status(code);
        const std::string source = hdr_source(header);
        // The words are attached to the status that is returned, for instance "NROWS says 0 rows,
        // 1 to 2048 expected", with the source in front when it is known.
        err_note_status_words(status, (source.empty() ? std::string() : source + ": ") + std::string(item) +
                                          " says " + std::to_string(value) + " " + std::string(what) + ", " +
                                          std::string(expected) + " expected");
        return status;
    };
    const std::string sides = "1 to " + std::to_string(kFrameMaxSide);
    if (r.noverfl < 0) return refused(kFraNegativeOverflows, "NOVERFL", r.noverfl, "overflow pixels", "0 or more");
    if (r.npixelb != 1 && r.npixelb != 2 && r.npixelb != 4)
        return refused(kFraBadPixelBytes, "NPIXELB", r.npixelb, "bytes a pixel", "1, 2 or 4");
    if (r.nrows < 1 || r.nrows > kFrameMaxSide) return refused(kFraArrayTooSmall, "NROWS", r.nrows, "rows", sides);
    if (r.ncols < 1 || r.ncols > kFrameMaxSide)
        return refused(kFraArrayTooSmall, "NCOLS", r.ncols, "columns", sides);
    g = r;
    return 0;
}

// Rounds up by adding one byte less than a block before the division: 32 records fill 512 bytes
// exactly, while 33 need 528 and so take 1024.
std::int64_t fra_native_overflow_bytes(std::int64_t noverfl, bool writing) {
    if (noverfl <= 0) return writing ? kFraBlockBytes : 0;
    return (16 * noverfl + kFraBlockBytes - 1) / kFraBlockBytes * kFraBlockBytes;
}

// Five entries are padded to eight and take 48 bytes; a multiple of four gets no padding.
std::int64_t fra_old_table_bytes(std::int64_t noverfl) {
    if (noverfl <= 0) return 0;
    return kFraOldEntryBytes * ((noverfl + 3) / 4 * 4);
}

void fra_reverse_pixels(std::span<std::byte> pixels, std::int64_t n, std::int32_t npixelb) {
    if (n < 2) return;
    switch (npixelb) {
        case 1: reverse_elements<std::uint8_t>(pixels.data(), n); break;
        case 2: reverse_elements<std::uint16_t>(pixels.data(), n); break;
        case 4: reverse_elements<std::uint32_t>(pixels.data(), n); break;
        default: break;
    }
}

StatusCode fra_native_decode(std::span<std::byte> data, const FrameGeometry& g, bool swap) {
    // The narrowing holds for a geometry that fra_get_geometry accepted: 2048 x 2048 is 4194304
    // pixels.
    const auto n = static_cast<int>(g.pixels());
    if (swap && g.npixelb == 2) PIX_SWAP16(data.data(), n);
    if (swap && g.npixelb == 4) PIX_SWAP32(data.data(), n);
    if (g.noverfl == 0) return 0;
    // The records begin right after the pixels, so data must be at least pixel_bytes long or the
    // subspan is invalid.
    const std::span<std::byte> records = data.subspan(static_cast<std::size_t>(g.pixel_bytes()));
    // The check runs while the records are still text, because the conversion that follows
    // replaces them in the same bytes.
    if (StatusCode st = fra_overflow_records_check(records, g.noverfl); st != 0) return st;
    StatusCode status = 0;
    FRA_OVERFLOWS_FROM_TEXT(records, g.noverfl, status);
    return status;
}

StatusCode fra_overflow_records_check(std::span<const std::byte> records, std::int32_t noverfl) {
    if (noverfl <= 0) return 0;
    // The header's count is held to the whole records present, so a span shorter than NOVERFL
    // promises is not read past its end.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(noverfl), records.size() / 16);
    const auto said = [noverfl](std::string words) {
        const StatusCode status = ERR_IOSTAT(kIoInputConversion);
        err_note_status_words(status, "NOVERFL says " + std::to_string(noverfl) + " overflow pixels, " + words);
        return status;
    };
    const auto filler = [](std::byte b) { return b == std::byte{0} || b == std::byte{' '}; };
    // This test comes before the record loop so that an empty table is reported as a whole and not
    // as an unreadable record 1. With no whole record present the range is empty, and the same
    // words are given.
    if (std::all_of(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(16 * n), filler))
        return said("the file holds no table");
    for (std::size_t i = 0; i < n; ++i) {
        std::array<char, 16> record{};
        std::memcpy(record.data(), records.data() + 16 * i, 16);
        OverflowEntry entry;
        if (overflow_record_parse(record, entry)) continue;
        std::string text;
        // Bytes outside printable ASCII are shown as dots, so a damaged record cannot upset the
        // message.
        for (char c : record) text += c >= ' ' && c < 127 ? c : '.';
        return said("record " + std::to_string(i + 1) + " unreadable (\"" + text + "\")");
    }
    return 0;
}

StatusCode fra_old_decode(std::span<std::byte> array, const FrameGeometry& g, bool big_endian) {
    const std::int64_t n = g.pixels();
    const std::int64_t s = g.pixel_bytes();
    const std::int64_t t = fra_old_table_bytes(g.noverfl);
    const std::int64_t cap = static_cast<std::int64_t>(array.size());
    const std::int64_t entries = g.noverfl;

    // The swap is done while the table is still at the start and the pixels follow at t. Padding
    // entries are left as they are, since the loops here stop at NOVERFL.
    if (big_endian) {
        for (std::int64_t j = 0; j < entries; ++j) {
            std::byte* e = at(array, kFraOldEntryBytes * j);
            store<std::uint16_t>(e, __builtin_bswap16(load<std::uint16_t>(e)));
            store<std::uint32_t>(e + 2, __builtin_bswap32(load<std::uint32_t>(e + 2)));
        }
        if (g.npixelb == 2) PIX_SWAP16(at(array, t), static_cast<int>(n));
    }

    // The table to the end of the array, the pixels to its start.
    std::memmove(at(array, cap - t), array.data(), static_cast<std::size_t>(t));
    // The table has to leave first, because the pixels now land on its old place. The required
    // room puts the table's copy at or beyond s + 16 x NOVERFL, so neither the pixels nor the new
    // entries reach it.
    std::memmove(array.data(), at(array, t), static_cast<std::size_t>(s));

    // The entries after the pixels, in the order of the frame before it was
    // turned and with its pixel indexes.
    for (std::int64_t j = 0; j < entries; ++j) {
        const std::byte* e = at(array, cap - t + kFraOldEntryBytes * j);
        const std::int64_t stored = load<std::int32_t>(e + 2);
        // Turning by 180 degrees maps index i to n - 1 - i: in a 2 x 3 image stored index 0
        // becomes 5. The clamp keeps the later cast in range when the file holds an extreme index,
        // such as the lowest 32-bit value.
        const std::int64_t index =
            std::clamp<std::int64_t>(n - 1 - stored, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
        // The file's table runs backwards, so of three entries the first one read goes to slot 2
        // and the last to slot 0.
        std::byte* out = at(array, s + 16 * (entries - 1 - j));
        // An entry is 16 bytes but only the count and the index are set, so clearing it first
        // leaves the rest zero and not remains of old pixels.
        std::memset(out, 0, 16);
        store<std::int32_t>(out, load<std::uint16_t>(e));
        store<std::int32_t>(out + 4, static_cast<std::int32_t>(index));
    }
    // Nothing of the file's table is left just after the entries.
    if (t > 16 * entries) std::memset(at(array, s + 16 * entries), 0, static_cast<std::size_t>(t - 16 * entries));

    // Turning is the last step, so with this status the array already has its new arrangement
    // while the pixels are still in file order.
    if (std::int64_t{g.ncols} * g.npixelb > kFraOldRowBytes) return fra_status(kFraScratchTooSmall);
    fra_reverse_pixels(array, n, g.npixelb);
    return 0;
}

StatusCode fra_old_encode(std::span<std::byte> data, const FrameGeometry& g,
                          std::int32_t& clipped) {
    clipped = 0;
    // Both refusals come before the first write to data.
    if (std::int64_t{g.ncols} * g.npixelb > kFraOldRowBytes) return fra_status(kFraScratchTooSmall);
    const std::int64_t n = g.pixels();
    const std::int64_t s = g.pixel_bytes();
    const std::int64_t t = fra_old_table_bytes(g.noverfl);
    const std::int64_t entries = g.noverfl;
    // The array must hold the entries as they come in and the table as it goes out, and either can
    // be larger: one entry is 16 bytes in memory but 24 in the file, four are 64 against 24.
    if (static_cast<std::int64_t>(data.size()) < s + std::max(t, 16 * entries))
        return fra_status(kFraCompressedTooSmall);

    // The table: 6-byte entries in reverse order, with the indexes of the
    // turned image, big-endian.  Padding entries are zero.
    std::vector<std::byte> table(static_cast<std::size_t>(t), std::byte{0});
    // The file's table is built in a separate buffer because the pixels are about to move over the
    // entries it is made from.
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::byte* e = at(data, s + 16 * i);
        std::int32_t count = load<std::int32_t>(e);
        const std::int32_t index = load<std::int32_t>(e + 4);
        if (count > 65535) {
            ++clipped;
            count = 65535;
        }
        // The stored field is unsigned, so a negative count would otherwise wrap to a large one.
        if (count < 0) count = 0;
        const auto stored = static_cast<std::uint32_t>(static_cast<std::int32_t>(n - 1 - index));
        // Mirrors fra_old_decode: with three entries the first goes to slot 2, and the padding
        // slot after them keeps its zeros.
        std::byte* out = table.data() + kFraOldEntryBytes * (entries - 1 - i);
        store<std::uint16_t>(out, __builtin_bswap16(static_cast<std::uint16_t>(count)));
        store<std::uint32_t>(out + 2, __builtin_bswap32(stored));
    }

    // The turned image after the table, then the table in front of it.
    fra_reverse_pixels(data, n, g.npixelb);
    // Reversal keeps the bytes inside a pixel in order, so the swap to big-endian may come after
    // it.
    if (g.npixelb == 2) PIX_SWAP16(data.data(), static_cast<int>(n));
    // The pixels move up by t before the table is written, since the table takes the bytes where
    // they started. The ranges overlap for an image larger than its table, hence memmove.
    std::memmove(at(data, t), data.data(), static_cast<std::size_t>(s));
    if (t > 0) std::memcpy(data.data(), table.data(), static_cast<std::size_t>(t));
    return 0;
}

}  // namespace drav
