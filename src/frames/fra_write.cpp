// Frame files, the write side.
#include "frames/fra_write.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "frames/mailbox.h"
#include "shell/log.h"
#include "support/blkio.h"
#include "support/lnm.h"
#include "support/pixels.h"
#include "support/str.h"
#include "support/timeutil.h"

namespace drav {

namespace {

constexpr std::int32_t kLimit = 4096;
constexpr std::int32_t kLimitSmall = 512;
constexpr std::int32_t kFirstUntextable = 1000000000;  // first count no I9 field holds

// What packing needs to know before it chooses a width: the maximum (from 0;
// the first pixel holding it), the minimum, and how many counts reach 255
// and 65535.
struct PackSurvey {
    std::int32_t maximum = 0;
    std::int32_t index_of_maximum = 0;
    std::int32_t minimum = 0;
    std::int64_t over8 = 0;
    std::int64_t over16 = 0;
};

// One pass over the counts, block by block; the loop over a full block has a
// constant length and no branches, so that it vectorises, and only a block
// with a new maximum is searched again for its first pixel.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Wider vectors where the processor has them.
#define DRAV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DRAV_WIDE_VECTORS
#endif

DRAV_WIDE_VECTORS PackSurvey survey(const std::byte* counts, std::int64_t n) {
    constexpr std::int64_t kBlock = 1024;
    PackSurvey s;
    for (std::int64_t base = 0; base < n; base += kBlock) {
        const std::byte* c = counts + base * 4;
        const std::int64_t m = std::min(kBlock, n - base);
        auto at = [c](std::int64_t k) {
            std::int32_t v;
            std::memcpy(&v, c + k * 4, 4);
            return v;
        };
        std::int32_t bmax = std::numeric_limits<std::int32_t>::min();
        std::int32_t bmin = std::numeric_limits<std::int32_t>::max();
        std::int32_t o8 = 0;
        std::int32_t o16 = 0;
        auto scan = [&](std::int64_t count) {
            for (std::int64_t k = 0; k < count; ++k) {
                const std::int32_t v = at(k);
                bmax = v > bmax ? v : bmax;
                bmin = v < bmin ? v : bmin;
                o8 += v >= kPack8Marker ? 1 : 0;
                o16 += v >= kPack16Marker ? 1 : 0;
            }
        };
        if (m == kBlock) scan(kBlock);  // a constant length: vectorised
        else scan(m);
        s.over8 += o8;
        s.over16 += o16;
        s.minimum = std::min(s.minimum, bmin);
        if (bmax > s.maximum) {
            std::int64_t k = 0;
            while (at(k) != bmax) ++k;
            s.maximum = bmax;
            s.index_of_maximum = static_cast<std::int32_t>(base + k);
        }
    }
    return s;
}

// Packed pixels of negative counts become 0.
template <typename T>
void zero_negatives(const std::byte* counts, std::byte* packed, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        std::int32_t v;
        std::memcpy(&v, counts + i * 4, 4);
        if (v < 0) std::memset(packed + i * static_cast<std::int64_t>(sizeof(T)), 0, sizeof(T));
    }
}

constexpr std::int64_t kLargestTransfer = 2147483647;
constexpr std::int32_t kOldLayoutSmallestSide = 512;

// CREATED: the date in characters 1-8, the time in characters 12-19.
StatusCode put_created(HeaderOut header) {
    FixedText<80> created;
    TIME_DATE_STRING(0, 0, 0, created.span().first(11));
    TIME_CLOCK_STRING(-1, 0, 0, created.span().subspan(11));
    StatusCode st = 0;
    HDR_PUT_TEXT(header, kHdrCreated, created.view(), 0, st);
    return st;
}

// Write the first count bytes of data at block (the last block completed).
StatusCode write_blocks(FileHandle handle, std::span<const std::byte> data, std::int32_t block,
                        std::int64_t count) {
    if (count > kLargestTransfer) return fra_status(kFraArrayTooSmall);
    StatusCode st = 0;
    BLK_WRITE(handle, data, block, static_cast<std::int32_t>(count), st);
    return st;
}

// The native layout: the header, then the pixels and the overflow records.
StatusCode write_native(FileHandle handle, std::span<std::byte> data, HeaderOut header,
                        const FrameGeometry& g, std::int32_t hdrblks, bool callers_image) {
    const std::int64_t s = g.pixel_bytes();
    const std::int64_t total = s + fra_native_overflow_bytes(g.noverfl, true);
    // Without overflows the block after the pixels is written as zeros,
    // not taken from data (which may be a frame image that ends with its
    // pixels).
    const std::int64_t from_data = g.noverfl > 0 ? total : s;
    if (static_cast<std::int64_t>(data.size()) < from_data)
        return fra_status(callers_image ? kFraArrayTooSmall : kFraCompressedTooSmall);
    const std::span<std::byte> table = data.subspan(static_cast<std::size_t>(s));
    // Every entry must fit its record, or the file could not be read back.
    for (std::int32_t i = 0; i < g.noverfl; ++i) {
        if (!overflow_entry_fits_text(overflow_entry_get(table, static_cast<std::size_t>(i))))
            return ERR_IOSTAT(63);
    }

    StatusCode status = 0;
    auto keep = [&status](StatusCode st) {
        if (status == 0 && st != 0) status = st;
    };
    keep(fra_put_int(header, kHdrWordord, 0));
    keep(fra_put_int(header, kHdrLongord, 0));
    keep(fra_put_int(header, kHdrFormat, kFraNativeFormat));
    if (status != 0) return status;

    StatusCode st = 0;
    if (g.noverfl > 0) FRA_OVERFLOWS_TO_TEXT(table, g.noverfl, st);
    keep(st);
    if (status == 0) {
        HDR_WRITE(handle, header, st);
        keep(st);
    }
    if (status == 0) keep(write_blocks(handle, data, hdrblks + 1, from_data));
    if (status == 0 && from_data < total) {
        static constexpr std::array<std::byte, kFraBlockBytes> kZeros{};
        const auto after = static_cast<std::int32_t>(hdrblks + 1 + (s + kFraBlockBytes - 1) / kFraBlockBytes);
        keep(write_blocks(handle, kZeros, after, kFraBlockBytes));
    }
    // The caller's table is given back as entries whatever happened.
    if (callers_image && g.noverfl > 0) {
        FRA_OVERFLOWS_FROM_TEXT(table, g.noverfl, st);
        keep(st);
    }
    return status;
}

// The old binary layout: the binary header, then the table and the turned
// image, big-endian.
StatusCode write_old(FileHandle handle, std::span<std::byte> data, std::span<std::byte> output,
                     HeaderOut header, const FrameGeometry& g, bool callers_image) {
    if (g.npixelb == 4) return fra_status(kFraParvenWord32);
    const std::int64_t s = g.pixel_bytes();
    const std::int64_t table = 16 * std::int64_t{g.noverfl};
    if (callers_image) {
        if (static_cast<std::int64_t>(output.size()) < s + fra_native_overflow_bytes(g.noverfl, true))
            return fra_status(kFraCompressedTooSmall);
        if (static_cast<std::int64_t>(data.size()) < s + table) return fra_status(kFraArrayTooSmall);
        std::memcpy(output.data(), data.data(), static_cast<std::size_t>(s + table));
        data = output;
    }
    std::int32_t clipped = 0;
    if (StatusCode st = fra_old_encode(data, g, clipped); st != 0) return st;
    if (clipped > 0) {
        char line[96];
        const int length =
            std::snprintf(line, sizeof line,
                          "Old frame layout: %d overflow count(s) above 65535 stored as 65535",
                          static_cast<int>(clipped));
        LOG_WRITE(std::string_view(line, static_cast<std::size_t>(std::max(length, 0))), 0);
    }
    MailboxBuffer mailbox{};
    StatusCode st = 0;
    HDR_TO_MAILBOX(header, mailbox, st);
    if (st != 0) return st;
    if ((st = write_blocks(handle, std::as_bytes(std::span<const std::uint8_t>(mailbox)), 1,
                           kFraOldHeaderBytes)) != 0)
        return st;
    return write_blocks(handle, data, 3, fra_old_table_bytes(g.noverfl) + s);
}

}  // namespace

std::int32_t fra_overflow_limit() {
    FixedText<32> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$512MAXOVF", value.span(), status);
    if (status != 0) return kLimit;
    float number = 0.0f;
    if (STR_TO_REAL(value.view(), number) != 0) return kLimit;
    return std::round(number) != 0.0f ? kLimitSmall : kLimit;
}

std::int32_t fra_scale_shift(std::int32_t maximum) {
    if (maximum < 65536) return 1;
    const float x = static_cast<float>(maximum) * 1.52587890625E-5f;
    const float k = std::log(x) / 0.6931472f + 0.9999f;
    return static_cast<std::int32_t>(k);
}

namespace {

// FRA_PACK; in_place: a frame kept in 4-byte pixels is written from the
// image itself (FRA_WRITE), so nothing is copied and output needs no room
// for it.
void pack(std::span<const std::byte> image, HeaderOut header, std::span<std::byte> output,
          std::int32_t old_layout, bool in_place, StatusCode& status) {
    const std::int32_t limit = fra_overflow_limit();
    status = 0;
    std::int32_t npixelb = 0;
    if ((status = fra_get_int(header, kHdrNpixelb, npixelb)) != 0) return;
    if (npixelb == 1 || npixelb == 2) return;
    if (npixelb != 4) {
        status = fra_status(kFraBadPixelBytes);
        return;
    }
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    if ((status = fra_get_int(header, kHdrNrows, nrows)) != 0) return;
    if ((status = fra_get_int(header, kHdrNcols, ncols)) != 0) return;
    if (nrows < 1 || nrows > kFrameMaxSide || ncols < 1 || ncols > kFrameMaxSide) {
        status = fra_status(kFraArrayTooSmall);
        return;
    }
    const std::int64_t n = std::int64_t{nrows} * ncols;
    if (static_cast<std::int64_t>(image.size()) < 4 * n) {
        status = fra_status(kFraArrayTooSmall);
        return;
    }
    const std::int64_t room = static_cast<std::int64_t>(output.size());
    if (room < n + 16 * std::int64_t{limit}) {
        status = fra_status(kFraCompressedTooSmall);
        return;
    }

    const PackSurvey s = survey(image.data(), n);
    // A count no overflow record holds makes the native layout scale.
    const bool untextable = old_layout == 0 && s.maximum >= kFirstUntextable;
    std::int32_t packed_bytes = 1;
    std::int32_t entries = 0;
    float slope = 1.0f;
    const auto pixels = static_cast<int>(n);
    std::int32_t maximum = 0;
    std::int32_t wanted = 0;
    std::int32_t index = 0;
    const auto keep_4_bytes = [&] {
        packed_bytes = 4;
        if (!in_place) std::memcpy(output.data(), image.data(), static_cast<std::size_t>(4 * n));
    };
    if (s.minimum < 0 && old_layout == 0 && (in_place || room >= 4 * n)) {
        // Negative counts (a difference of frames) are kept: 4-byte pixels
        // hold signed counts.
        keep_4_bytes();
    } else if (s.over8 <= limit && !untextable) {
        PIX_PACK8_OVERFLOW(image.data(), output.data(), pixels, output.data() + n, limit, maximum,
                           wanted, index);
        entries = std::min(wanted, limit);
        if (s.minimum < 0) zero_negatives<std::uint8_t>(image.data(), output.data(), n);
    } else {
        if (room < 2 * n + 16 * std::int64_t{limit}) {
            status = fra_status(kFraCompressedTooSmall);
            return;
        }
        packed_bytes = 2;
        if ((s.over16 <= limit && !untextable) || old_layout != 0) {
            PIX_PACK16_OVERFLOW(image.data(), output.data(), pixels, output.data() + 2 * n, limit,
                                maximum, wanted, index);
            entries = std::min(wanted, limit);
            if (s.minimum < 0) zero_negatives<std::uint16_t>(image.data(), output.data(), n);
        } else if (room >= 4 * n) {
            // Counts no overflow table holds are written as they are, in
            // 4-byte pixels: a scaled packing would floor them to multiples
            // of its slope.
            keep_4_bytes();
        } else {
            // No room for them (a frame larger than the work area allows):
            // the scaled packing.
            const std::int32_t k = fra_scale_shift(s.maximum);
            PIX_SCALE_INT32_TO_16(image.data(), output.data(), k, 0, pixels);
            slope = std::ldexp(1.0f, k);
        }
    }

    const float linear[2] = {slope, 0.0f};
    const float maxxy[2] = {static_cast<float>(s.index_of_maximum % ncols),
                            static_cast<float>(nrows - 1 - s.index_of_maximum / ncols)};
    auto keep = [&status](StatusCode st) {
        if (st != 0) status = st;
    };
    keep(fra_put_int(header, kHdrNpixelb, packed_bytes));
    keep(fra_put_int(header, kHdrNoverfl, entries));
    StatusCode st = 0;
    HDR_PUT_NUM(header, kHdrLinear, std::span<const float>(linear), st);
    keep(st);
    keep(fra_put_int(header, kHdrMaximum, s.maximum));
    st = 0;
    HDR_PUT_NUM(header, kHdrMaxxy, std::span<const float>(maxxy), st);
    keep(st);
}

}  // namespace

void FRA_PACK(std::span<const std::byte> image, HeaderOut header, std::span<std::byte> output,
              std::int32_t old_layout, StatusCode& status) {
    pack(image, header, output, old_layout, false, status);
}


void FRA_WRITE_BLOCKS(std::int32_t handle, std::span<const std::byte> buffer, std::int32_t block,
                      std::int32_t count, StatusCode& status) {
    BLK_WRITE(handle, buffer, block, count, status);
}

void FRA_WRITE(std::int32_t handle, std::span<std::byte> image, HeaderOut header,
               std::span<std::byte> output, std::int32_t old_layout, StatusCode& status) {
    // 1. The frame's own pixel description.
    std::int32_t format = 0;
    std::int32_t npixelb = 0;
    std::int32_t nrows = 0;
    std::int32_t ncols = 0;
    float linear[2] = {1.0f, 0.0f};
    if ((status = fra_get_int(header, kHdrFormat, format)) != 0) return;
    if ((status = fra_get_int(header, kHdrNpixelb, npixelb)) != 0) return;
    if ((status = fra_get_int(header, kHdrNrows, nrows)) != 0) return;
    if ((status = fra_get_int(header, kHdrNcols, ncols)) != 0) return;
    HDR_GET_NUM(header, kHdrLinear, linear, status);
    if (status != 0) return;
    // The old layout holds square frames of 512 pixels a side or more.
    if (old_layout != 0 && (nrows != ncols || nrows < kOldLayoutSmallestSide)) {
        status = fra_status(kFraSizeMismatch);
        return;
    }

    // 2. The data to write.
    std::span<std::byte> data = image;
    const bool callers_image = npixelb != 4;
    if (!callers_image) {
        pack(image, header, output, old_layout, true, status);
        if (status != 0) return;
        std::int32_t packed = 0;
        if ((status = fra_get_int(header, kHdrNpixelb, packed)) != 0) return;
        if (packed != 4) data = output;
    }

    auto keep = [&status](StatusCode st) {
        if (status == 0 && st != 0) status = st;
    };
    FrameGeometry g;
    std::int32_t hdrblks = 0;
    keep(fra_get_geometry(header, g));
    if (status == 0) keep(fra_get_int(header, kHdrHdrblks, hdrblks));
    if (status == 0 && (hdrblks < kFraMinHeaderBlocks || hdrblks > kHdrBlocks))
        keep(fra_status(kFraHeaderBufferSmall));
    if (status == 0) keep(put_created(header));

    if (status == 0) {
        if (old_layout == 0) keep(write_native(handle, data, header, g, hdrblks, callers_image));
        else keep(write_old(handle, data, output, header, g, callers_image));
    }

    // 7. The frame in memory keeps its own pixel description.
    keep(fra_put_int(header, kHdrNpixelb, npixelb));
    StatusCode st = 0;
    HDR_PUT_NUM(header, kHdrLinear, std::span<const float>(linear), st);
    keep(st);
}

}  // namespace drav
