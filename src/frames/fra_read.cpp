// Frame files, the read side.
#include "frames/fra_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/pixels.h"

namespace drav {

namespace {

FraReadState g_read;

constexpr std::size_t kExp32ArrayBytes = 16777216;
constexpr std::size_t kExp16ArrayBytes = 8388608;

// pixel := pixel x slope + offset in double precision, truncated toward zero
// and held to the 32-bit range (a result that is not a number gives 0).
void apply_linear(std::byte* pixels, std::int64_t n, double slope, double offset) {
    constexpr std::int64_t kBlock = 256;
    constexpr double kLo = -2147483648.0;
    constexpr double kHi = 2147483647.0;
    std::int32_t v[kBlock];
    for (std::int64_t i = 0; i < n; i += kBlock) {
        const std::int64_t m = std::min(kBlock, n - i);
        const auto bytes = static_cast<std::size_t>(m) * 4;
        std::memcpy(v, pixels + i * 4, bytes);
        for (std::int64_t k = 0; k < m; ++k) {
            double x = std::trunc(static_cast<double>(v[k]) * slope + offset);
            x = x == x ? x : 0.0;
            x = x < kLo ? kLo : x;
            x = x > kHi ? kHi : x;
            v[k] = static_cast<std::int32_t>(x);
        }
        std::memcpy(pixels + i * 4, v, bytes);
    }
}

// The overflow table of a packed image copied into the scratch array, after
// the checks both widenings share.
StatusCode copy_table(std::span<std::byte> array, const FrameGeometry& g,
                      std::span<std::byte> scratch) {
    const std::int64_t table = 16 * std::int64_t{g.noverfl};
    if (static_cast<std::int64_t>(scratch.size()) < table) return fra_status(kFraScratchTooSmall);
    if (static_cast<std::int64_t>(array.size()) < g.pixel_bytes() + table)
        return fra_status(kFraArrayTooSmall);
    std::memcpy(scratch.data(), array.data() + g.pixel_bytes(), static_cast<std::size_t>(table));
    return 0;
}

// Put the counts of the table into the widened image (pixel type T, counts
// cut to T); kFraBadOverflowOffset at the first index outside the image.
template <typename T>
StatusCode put_overflows(std::span<std::byte> array, const FrameGeometry& g,
                         std::span<const std::byte> table) {
    const std::int64_t n = g.pixels();
    for (std::int32_t i = 0; i < g.noverfl; ++i) {
        const OverflowEntry e = overflow_entry_get(table, static_cast<std::size_t>(i));
        if (e.index < 0 || e.index >= n) return fra_status(kFraBadOverflowOffset);
        const T value = static_cast<T>(e.count);
        std::memcpy(array.data() + static_cast<std::size_t>(e.index) * sizeof(T), &value,
                    sizeof value);
    }
    return 0;
}

}  // namespace

FraReadState& fra_read_state() { return g_read; }

void fra_read_state_reset() { g_read = FraReadState{}; }

std::int32_t FRA_LAST_MAGIC() { return g_read.last_magic; }

void FRA_REVERSE_ROW(std::span<std::byte> row, std::int32_t ncols, std::int32_t npixelb) {
    if (npixelb != 1 && npixelb != 2 && npixelb != 4) return;
    const std::int64_t n = std::min<std::int64_t>(ncols, static_cast<std::int64_t>(row.size()) / npixelb);
    fra_reverse_pixels(row, n, npixelb);
}

void FRA_EXP32(std::span<std::byte> array, HeaderOut header, std::span<std::byte> scratch,
               StatusCode& status) {
    std::int32_t npixelb = 0;
    status = fra_get_int(header, kHdrNpixelb, npixelb);
    if (status != 0 || npixelb == 4) return;
    if (array.size() < kExp32ArrayBytes) {
        status = fra_status(kFraArrayTooSmall);
        return;
    }
    FrameGeometry g;
    if ((status = fra_get_geometry(header, g)) != 0) return;
    float linear[2] = {1.0f, 0.0f};
    HDR_GET_NUM(header, kHdrLinear, linear, status);
    if (status != 0) return;
    if ((status = copy_table(array, g, scratch)) != 0) return;

    const auto n = static_cast<int>(g.pixels());
    if (g.npixelb == 1) PIX_BYTES_TO_INT32(array.data(), n);
    else PIX_UINT16_TO_INT32(array.data(), n);

    if (linear[0] > 1.0f || linear[1] >= 1.0f) {
        apply_linear(array.data(), g.pixels(), linear[0], linear[1]);
        linear[0] = 1.0f;
        linear[1] = 0.0f;
    }
    if ((status = put_overflows<std::int32_t>(array, g, scratch)) != 0) return;

    status = fra_put_int(header, kHdrNpixelb, 4);
    StatusCode st = 0;
    HDR_PUT_NUM(header, kHdrLinear, std::span<const float>(linear), st);
    if (st != 0) status = st;
}

void FRA_EXP16(std::span<std::byte> array, HeaderOut header, std::span<std::byte> scratch,
               StatusCode& status) {
    std::int32_t npixelb = 0;
    status = fra_get_int(header, kHdrNpixelb, npixelb);
    if (status != 0 || npixelb == 2) return;
    if (array.size() < kExp16ArrayBytes) {
        status = fra_status(kFraArrayTooSmall);
        return;
    }
    FrameGeometry g;
    if ((status = fra_get_geometry(header, g)) != 0) return;
    std::int32_t maximum = 0;
    if ((status = fra_get_int(header, kHdrMaximum, maximum)) != 0) return;
    if (g.npixelb > 2 || maximum > 65535) {
        status = fra_status(kFraExp16TooLarge);
        return;
    }
    if ((status = copy_table(array, g, scratch)) != 0) return;
    if (g.npixelb != 1) return;

    PIX_BYTES_TO_INT16(array.data(), static_cast<int>(g.pixels()));
    if ((status = put_overflows<std::uint16_t>(array, g, scratch)) != 0) return;
    status = fra_put_int(header, kHdrNpixelb, 2);
}

}  // namespace drav
