// Dividing the frame in memory by a flood frame.
#include "corrections/flood_apply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/frame_test_util.h"
#include "support/pixels.h"

namespace drav {
namespace {

using test::hdr_int;
using test::set_hdr_int;

// Runs FLOOD_APPLY_FRAME on a 64 x 64 frame of 4-byte pixels and checks the scaled pixels, the
// header items it rewrites and the statuses it refuses with. SetUp gives each test a patterned
// frame and a flat flood of 1000; a test then replaces the flood through set_flood, which rebuilds
// header and bytes together, and calls apply. Frame and header are members that apply changes in
// place, so pixels and header items are set before the call and read after it.
class FloodApply : public test::FrameFixture {
protected:
    static constexpr std::int32_t kSide = 64;
    static constexpr std::size_t kPixels = kSide * kSide;

    void SetUp() override {
        test::FrameFixture::SetUp();
        // The pattern repeats 100 to 106, with a period that does not divide the row length of 64,
        // so neighbouring rows differ and a pixel written to the wrong place shows.
        for (std::size_t i = 0; i < kPixels; ++i) frame.set(i, static_cast<std::int32_t>(100 + i % 7));
        set_flood(4, [](std::size_t) { return 1000; });
    }

    // A flood frame of npixelb bytes per pixel whose pixel i is value(i).
    void set_flood(std::int32_t npixelb, auto value, std::vector<OverflowEntry> table = {}) {
        flood_header = frame_header(kSide, kSide, npixelb, static_cast<std::int32_t>(table.size()));
        // The pixels come first and the overflow table follows them directly, 16 bytes an entry;
        // the header is given the same number of entries.
        flood.assign(kPixels * static_cast<std::size_t>(npixelb) + 16 * table.size(), std::byte{0});
        for (std::size_t i = 0; i < kPixels; ++i) {
            const std::uint32_t v = static_cast<std::uint32_t>(value(i));
            // Copies the first npixelb bytes of the count, which are its low-order bytes on a
            // little-endian machine. A value must fit that width: 1000 would be cut in a 1-byte
            // flood.
            std::memcpy(flood.data() + i * static_cast<std::size_t>(npixelb), &v,
                        static_cast<std::size_t>(npixelb));
        }
        std::span<std::byte> t(flood.data() + kPixels * static_cast<std::size_t>(npixelb),
                               16 * table.size());
        for (std::size_t k = 0; k < table.size(); ++k) overflow_entry_put(t, k, table[k]);
    }

    StatusCode apply() {
        // Starts at a failure value, so a call that never sets the status cannot pass for success.
        StatusCode st = -1;
        FLOOD_APPLY_FRAME(frame.span(), header, flood, flood_header, st);
        return st;
    }

    HeaderBuffer header = frame_header(kSide, kSide, 4);
    HeaderBuffer flood_header{};
    test::Counts frame{4 * kPixels};
    std::vector<std::byte> flood;
};

TEST_F(FloodApply, ConstantFloodLeavesTheFrame) {
    for (const std::int32_t npixelb : {1, 2, 4}) {
        SCOPED_TRACE(npixelb);
        // 200 fits all three pixel widths. The frame is not refilled between passes, so each pass
        // must also leave it fit for the next.
        set_flood(npixelb, [](std::size_t) { return 200; });
        ASSERT_EQ(apply(), 0);
        for (std::size_t i = 0; i < kPixels; ++i) ASSERT_EQ(frame.get(i), 100 + static_cast<std::int32_t>(i % 7)) << i;
    }
    // The header's total must agree with the pixels as they stand after the division.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < kPixels; ++i) sum += frame.get(i);
    EXPECT_EQ(hdr_int(header, kHdrNcounts), sum);
    EXPECT_EQ(test::hdr_pair(header, kHdrLinear), (std::array<float, 2>{1.0F, 0.0F}));
}

TEST_F(FloodApply, TypeNamesBothFrames) {
    StatusCode st = 0;
    HDR_PUT_TEXT(header, kHdrType, "Still", 0, st);
    HDR_PUT_TEXT(flood_header, kHdrType, "Flood", 0, st);
    ASSERT_EQ(apply(), 0);
    EXPECT_EQ(test::hdr_line(header, 3), test::pad80("TYPE   :Still & Flood MULT_FF"));
}

TEST_F(FloodApply, WeakFloodPixelsAreCutOff) {
    // Mean 1000; pixel 0 at 0.30 of it is cut, pixel 1 at 0.34 is kept.
    set_flood(2, [](std::size_t i) { return i == 0 ? 300 : i == 1 ? 340 : 1000; });
    frame.set(0, 100);
    frame.set(1, 100);
    ASSERT_EQ(apply(), 0);
    EXPECT_EQ(frame.get(0), 0);
    EXPECT_EQ(frame.get(1), 294);  // 100 x 1000 / 340 = 294.1
    EXPECT_EQ(frame.get(2), 102);
}

TEST_F(FloodApply, MarkersUseTheOverflowTable) {
    // Pixel 7 is stored as 65535 with its full count 100000 in the table.
    set_flood(2, [](std::size_t i) { return i == 7 ? 65535 : 1000; }, {{100000, 7}});
    frame.set(7, 5000);
    ASSERT_EQ(apply(), 0);
    // 5000 x 1000 / 100000 = 50; taking the marker 65535 itself as the count would give 76.
    EXPECT_EQ(frame.get(7), 50);
}

TEST_F(FloodApply, FailuresLeaveTheFrame) {
    const auto before = frame.bytes;
    const HeaderBuffer header_before = header;
    // A flood with no counts in its centre is refused.
    set_flood(4, [](std::size_t i) { return (i / kSide) < 16 ? 1000 : 0; });
    EXPECT_EQ(apply(), kFloodCentreEmpty);
    // The frame must hold 4-byte pixels.
    set_flood(4, [](std::size_t) { return 1000; });
    set_hdr_int(header, kHdrNpixelb, 2);
    EXPECT_EQ(apply(), fra_status(kFraCombineNot32));
    // Each header item is put back before the next is spoiled, so each status comes from one fault
    // alone.
    set_hdr_int(header, kHdrNpixelb, 4);
    set_hdr_int(header, kHdrNcols, 32);
    EXPECT_EQ(apply(), fra_status(kFraSizeMismatch));
    set_hdr_int(header, kHdrNcols, kSide);
    // A flood array shorter than its header says.
    flood.resize(100);
    EXPECT_EQ(apply(), fra_status(kFraArrayTooSmall));
    EXPECT_EQ(frame.bytes, before);
    EXPECT_EQ(header, header_before);
}

}  // namespace
}  // namespace drav
