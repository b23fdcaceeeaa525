/*
 * Corrects a 4-byte frame in place against a flood frame of the same shape. Both headers are read
 * first, and no pixel is written until the geometry, the buffer sizes and the central mean have
 * been accepted. The flood is then decoded through its overflow index, scaled by its own LINEAR
 * and used as the divisor, while the frame's counts are scaled by the frame's LINEAR. The header
 * follows last, taking the joined TYPE, a LINEAR of (1, 0) and the sum gathered in the pixel loop.
 */
#include "corrections/flood_apply.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frames/fra_layout.h"
#include "frames/fra_pixels.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "support/console_sink.h"
#include "support/err.h"
#include "support/pixels.h"
#include "support/rounding.h"
#include "support/str.h"

namespace drav {

namespace {

struct FloodItems : FrameGeometry {
    // Slope, then offset: a stored count v stands for v x linear[0] + linear[1].
    std::array<float, 2> linear{1.0F, 0.0F};
};

StatusCode read_items(HeaderIn header, FloodItems& items) {
    StatusCode status = fra_get_geometry(header, items);
    if (status != 0) return status;
    HDR_GET_NUM(header, kHdrLinear, std::span<float>(items.linear), status);
    return status;
}

// v x s + o truncated toward zero, in single precision.
std::int32_t scaled(std::int32_t v, const std::array<float, 2>& linear) {
    const float f = static_cast<float>(v) * linear[0] + linear[1];
    // The negated test also catches NaN, which gives the largest value. Both limits are tested
    // before the cast because converting an out-of-range float to an integer is undefined.
    if (!(f < 2147483647.0F)) return 2147483647;
    if (!(f > -2147483648.0F)) return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

}  // namespace

void FLOOD_APPLY_FRAME(std::span<std::byte> frame_image, HeaderOut frame_header,
                       std::span<const std::byte> flood_image, HeaderIn flood_header,
                       StatusCode& status) {
    FloodItems flood, frame;
    status = read_items(flood_header, flood);
    if (status != 0) return;
    status = read_items(frame_header, frame);
    if (status != 0) return;
    if (frame.npixelb != 4) {
        status = fra_status(kFraCombineNot32);
        return;
    }
    if (frame.nrows != flood.nrows || frame.ncols != flood.ncols) {
        status = fra_status(kFraSizeMismatch);
        return;
    }
    const std::int32_t nrows = frame.nrows;
    const std::int32_t ncols = frame.ncols;
    const std::int64_t pixels = static_cast<std::int64_t>(nrows) * ncols;
    // A 4-byte flood holds its counts whole, so its NOVERFL is ignored and no table is expected
    // behind the pixels.
    const std::int64_t noverfl = flood.npixelb == 4 ? 0 : flood.noverfl;
    if (pixels * 4 > static_cast<std::int64_t>(frame_image.size()) ||
        pixels * flood.npixelb + noverfl * static_cast<std::int64_t>(kOverflowEntryBytes) >
            static_cast<std::int64_t>(flood_image.size())) {
        status = fra_status(kFraArrayTooSmall);
        return;
    }

    FraImageSet set = fra_image_set(flood_image, nrows, ncols, flood.npixelb,
                                    static_cast<std::int32_t>(noverfl));
    // set keeps only the address of the index, so the index has to live as long as FRA_GET_PIXEL
    // is called with set.
    const OverflowIndex index(set.table, set.noverfl);
    set.index = &index;

    // Mean of the central 32 x 32 block.
    const std::int32_t row0 = nrows / 2 - 16;
    const std::int32_t col0 = ncols / 2 - 16;
    double sum = 0.0;
    for (std::int32_t r = row0; r < row0 + 32; ++r)
        for (std::int32_t c = col0; c < col0 + 32; ++c) {
            // Places outside a small flood frame enter as count 0, yet the divisor stays 1024. A
            // 16 x 16 flood gives row0 = -8, so 256 of the 1024 places are real pixels.
            const std::int32_t v =
                r >= 0 && r < nrows && c >= 0 && c < ncols ? FRA_GET_PIXEL(c, r, ncols, set) : 0;
            sum += static_cast<double>(static_cast<float>(v) * flood.linear[0] + flood.linear[1]);
        }
    const float mean = static_cast<float>(sum / 1024.0);
    const float cutoff = 0.333F * mean;
    if (DBG_LEVEL() >= 1) {
        char line[64];
        const int n = std::snprintf(line, sizeof line, "ff cutoff: %14.6g\r\n",
                                    static_cast<double>(cutoff));
        console_write(std::string_view(line, static_cast<std::size_t>(std::max(n, 0))));
    }
    if (!(mean > 0.0F)) {
        // Every flood pixel would pass the cut-off, and a flood pixel of 0
        // would be divided by: refuse the flood frame.
        status = kFloodCentreEmpty;
        return;
    }

    std::byte* out = frame_image.data();
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < pixels; ++i) {
        const auto r = static_cast<std::int32_t>(i / ncols);
        const auto c = static_cast<std::int32_t>(i % ncols);
        const std::int32_t f = scaled(FRA_GET_PIXEL(c, r, ncols, set), flood.linear);
        std::int32_t result = 0;
        // mean > 0 makes the cut-off positive, so a pixel that gets past this test has f of at
        // least 1 and can be divided by.
        if (!(static_cast<float>(f) < cutoff)) {
            std::int32_t p;
            std::memcpy(&p, out + i * 4, 4);
            // With both LINEARs (1, 0), mean 3000 and cut-off 999, a count of 200 over f = 2400
            // becomes 250, while f = 900 gives 0.
            const double value = (static_cast<double>(p) * frame.linear[0] + frame.linear[1]) *
                                 static_cast<double>(mean) / static_cast<double>(f);
            result = std::max(round_count_even(value), 0);
        }
        std::memcpy(out + i * 4, &result, 4);
        total += result;
    }

    std::array<char, 80> type{};
    std::array<char, 80> flood_type{};
    // TYPE is read into its own status: a header without a readable TYPE contributes a blank and
    // does not fail the correction.
    StatusCode s = 0;
    HDR_GET_TEXT(frame_header, kHdrType, type, 0, s);
    if (s != 0) text_blank(type);
    HDR_GET_TEXT(flood_header, kHdrType, flood_type, 0, s);
    if (s != 0) text_blank(flood_type);
    std::string combined(text_trim(std::string_view(type.data(), type.size())));
    combined += " & ";
    combined += text_trim(std::string_view(flood_type.data(), flood_type.size()));
    combined += " MULT_FF";
    HDR_PUT_TEXT(frame_header, kHdrType, combined, 0, status);
    if (status != 0) return;
    // The frame's slope and offset are already worked into the new counts, so leaving the old
    // LINEAR would apply them twice.
    const std::array<float, 2> linear{1.0F, 0.0F};
    HDR_PUT_NUM(frame_header, kHdrLinear, std::span<const float>(linear), status);
    if (status != 0) return;
    status = FRA_PUT_NCOUNTS(frame_header, total);
}

}  // namespace drav
