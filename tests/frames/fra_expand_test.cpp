// Widening packed images into 4- and 2-byte pixels, and the in-memory
// conversions of the two file layouts.
#include "frames/fra_read.h"

#include <gtest/gtest.h>

#include <vector>

#include "frames/fra_layout.h"
#include "frames/fra_status.h"
#include "frames/fra_write.h"
#include "frames/frame_test_util.h"

namespace drav {
namespace {

using test::Counts;
using test::hdr_int;
using test::hdr_pair;
using test::packed_pixel;

// Builds small packed frames in memory and checks the conversions that rewrite them in place. A
// packed frame is pixels of 1 or 2 bytes followed directly by a table of overflow entries, with
// the width and entry count kept in the header. Widening with FRA_EXP32 or FRA_EXP16 stores each
// listed count in the pixel its index names and updates the header's width, so a test must rebuild
// both before it converts again. The later tests cover pixel reversal and the old file layout,
// where the table comes first and the order of pixels and entries is reversed.
class FraExpand : public test::FrameFixture {
protected:
    // A 1-byte 4 x 5 image with pixel i = i, and two overflow entries.
    void packed_bytes(std::int32_t noverfl_in_header = 2) {
        // The header's count is separate from the two entries written below, so a test can claim
        // -1 or 1048576 entries without building them.
        header = frame_header(4, 5, 1, noverfl_in_header);
        for (std::size_t i = 0; i < 20; ++i) array.bytes[i] = static_cast<std::byte>(i);
        // The table starts at byte 20, right after 4 * 5 pixels of one byte; at another width it
        // would start elsewhere.
        auto table = array.span().subspan(20);
        overflow_entry_put(table, 0, {1000, 3});
        // Index 19 is the last pixel, the highest index allowed, and the negative count shows that
        // the sign is kept.
        overflow_entry_put(table, 1, {-5, 19});
    }

    HeaderBuffer header{};
    // The smallest array FRA_EXP32 accepts for a packed image: one byte less is refused in
    // Failures.
    Counts array{kFrameImageBytes};
    std::vector<std::byte> scratch = std::vector<std::byte>(4096);
};

TEST_F(FraExpand, BytesWidenWithTheirOverflows) {
    packed_bytes();
    StatusCode st = -1;
    // In place, the 20 pixels grow to 80 bytes and run over the table at byte 20, so the entries
    // have to be held in scratch before the pixels are written.
    FRA_EXP32(array.span(), header, scratch, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
    // The entry count stays at 2 even though the counts are now in the pixels.
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 2);
    EXPECT_EQ(array.get(0), 0);
    EXPECT_EQ(array.get(2), 2);
    EXPECT_EQ(array.get(3), 1000);
    EXPECT_EQ(array.get(18), 18);
    EXPECT_EQ(array.get(19), -5);
}

TEST_F(FraExpand, WordsWiden) {
    header = frame_header(2, 2, 2, 1);
    const std::uint16_t words[4] = {1, 65535, 40000, 7};
    std::memcpy(array.bytes.data(), words, sizeof words);
    // Four pixels of two bytes put the table at byte 8.
    overflow_entry_put(array.span().subspan(8), 0, {123456, 1});
    StatusCode st = -1;
    FRA_EXP32(array.span(), header, scratch, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(array.get(0), 1);
    EXPECT_EQ(array.get(1), 123456);
    // Words widen as unsigned: read as signed, 40000 would come out as -25536.
    EXPECT_EQ(array.get(2), 40000);
    EXPECT_EQ(array.get(3), 7);
}

// LINEAR is applied when the slope is above 1 or the offset 1 or more;
// overflow counts are never scaled.
TEST_F(FraExpand, LinearRule) {
    // With slope 1 and offset 1, pixel 2 becomes 2 * 1 + 1 = 3 and the header returns to 1, 0, so
    // the scale cannot be applied twice. With slope 0.5 neither the pixel nor the header changes.
    // Slope 1e10 would give 2e10, which is held at the largest 32-bit value.
    const struct {
        float slope, offset;
        std::int32_t pixel2, pixel3;
        float slope_after, offset_after;
    } cases[] = {
        {2.0f, 0.0f, 4, 1000, 1.0f, 0.0f},
        {0.5f, 0.0f, 2, 1000, 0.5f, 0.0f},
        {1.0f, 0.5f, 2, 1000, 1.0f, 0.5f},
        {1.0f, 1.0f, 3, 1000, 1.0f, 0.0f},
        {1.5f, 0.0f, 3, 1000, 1.0f, 0.0f},
        {1.0e10f, 0.0f, 2147483647, 1000, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        // The previous case widened the pixels and may have reset LINEAR, so both are built
        // afresh.
        packed_bytes();
        test::set_hdr_pair(header, kHdrLinear, c.slope, c.offset);
        StatusCode st = -1;
        FRA_EXP32(array.span(), header, scratch, st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(array.get(2), c.pixel2);
        EXPECT_EQ(array.get(3), c.pixel3);
        EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], c.slope_after);
        EXPECT_EQ(hdr_pair(header, kHdrLinear)[1], c.offset_after);
    }
}

TEST_F(FraExpand, FourBytesLeftAlone) {
    header = frame_header(4, 5, 4, 2);
    array.set(0, 77);
    StatusCode st = -1;
    // Ten bytes would be far too small for an image to widen; status 0 shows that the 4-byte width
    // is accepted regardless of the array's size.
    FRA_EXP32(std::span<std::byte>(array.bytes).first(10), header, scratch, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(array.get(0), 77);
}

TEST_F(FraExpand, Failures) {
    const struct {
        const char* what;
        std::size_t array_bytes, scratch_bytes;
        OverflowEntry bad;
        std::int32_t noverfl;
        int code;
    } cases[] = {
        {"array below 16 MB", kFrameImageBytes - 1, 4096, {1, 1}, 2, kFraArrayTooSmall},
        {"scratch below the table", kFrameImageBytes, 31, {1, 1}, 2, kFraScratchTooSmall},
        {"index at the pixel count", kFrameImageBytes, 4096, {1, 20}, 2, kFraBadOverflowOffset},
        {"negative index", kFrameImageBytes, 4096, {1, -1}, 2, kFraBadOverflowOffset},
        {"negative NOVERFL", kFrameImageBytes, 4096, {1, 1}, -1, kFraNegativeOverflows},
        {"table beyond the array", kFrameImageBytes, 1 << 30, {1, 1}, 1048576, kFraArrayTooSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        packed_bytes(c.noverfl);
        // The first entry stays good, so a bad index must be found even when it is not the first
        // in the table.
        overflow_entry_put(array.span().subspan(20), 1, c.bad);
        // The cap keeps the last case from allocating 1 GiB; its scratch is still 16 MiB, so the
        // array is what falls short.
        std::vector<std::byte> s(std::min<std::size_t>(c.scratch_bytes, 16u << 20));
        // Starts at 0 so that a call which never set the status would fail the check.
        StatusCode st = 0;
        FRA_EXP32(std::span<std::byte>(array.bytes).first(c.array_bytes), header,
                  std::span<std::byte>(s.data(), std::min(c.scratch_bytes, s.size())), st);
        EXPECT_EQ(st, fra_status(c.code));
        // A refused frame still says one byte per pixel, so the header never claims a widening
        // that did not happen.
        EXPECT_EQ(hdr_int(header, kHdrNpixelb), 1);
    }
}

TEST_F(FraExpand, BytesToWords) {
    packed_bytes();
    test::set_hdr_int(header, kHdrMaximum, 1000);
    StatusCode st = -1;
    // Half the size FRA_EXP32 asks for is enough here; the last call in this test is one byte
    // shorter and is refused.
    FRA_EXP16(std::span<std::byte>(array.bytes).first(8388608), header, scratch, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 2);
    EXPECT_EQ(packed_pixel(array.bytes, 2, 2), 2u);
    EXPECT_EQ(packed_pixel(array.bytes, 3, 2), 1000u);
    EXPECT_EQ(packed_pixel(array.bytes, 19, 2), 65531u);  // the low 16 bits of -5

    packed_bytes();
    // One above the largest 16-bit value, 65535, so the header's maximum alone is enough for a
    // refusal.
    test::set_hdr_int(header, kHdrMaximum, 65536);
    FRA_EXP16(array.span(), header, scratch, st);
    EXPECT_EQ(st, fra_status(kFraExp16TooLarge));
    // Rebuilding the header also drops the maximum of 65536, leaving the short array as the only
    // reason to refuse.
    packed_bytes();
    FRA_EXP16(std::span<std::byte>(array.bytes).first(8388607), header, scratch, st);
    EXPECT_EQ(st, fra_status(kFraArrayTooSmall));
}

// Widening to words refuses what cannot be held in 16 bits and what would
// be stored outside the image, and leaves a word image as it is.
TEST_F(FraExpand, BytesToWordsRefusals) {
    const struct {
        const char* what;
        std::int32_t npixelb;
        OverflowEntry second;
        StatusCode status;
        std::int32_t npixelb_after;
    } cases[] = {
        {"already words", 2, {-5, 19}, 0, 2},
        {"four bytes", 4, {-5, 19}, fra_status(kFraExp16TooLarge), 4},
        {"index at the pixel count", 1, {7, 20}, fra_status(kFraBadOverflowOffset), 1},
        {"negative index", 1, {7, -1}, fra_status(kFraBadOverflowOffset), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        packed_bytes();
        // Only the header's width changes; the bytes remain those of the 1-byte image, which is
        // enough to see whether they are touched.
        test::set_hdr_int(header, kHdrNpixelb, c.npixelb);
        overflow_entry_put(array.span().subspan(20), 1, c.second);
        const std::vector<std::byte> before = array.bytes;
        StatusCode st = -1;
        FRA_EXP16(array.span(), header, scratch, st);
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(hdr_int(header, kHdrNpixelb), c.npixelb_after);
        // For a bad index only the status and width are checked, not whether the pixels stayed as
        // they were.
        if (c.npixelb != 1) {
            EXPECT_EQ(array.bytes, before);
        }
    }
}

TEST(FraReverseRow, PixelsKeepTheirBytes) {
    std::vector<std::byte> row;
    for (int i = 0; i < 6; ++i) row.push_back(static_cast<std::byte>(i));
    FRA_REVERSE_ROW(row, 3, 2);
    EXPECT_EQ(row, (std::vector<std::byte>{std::byte{4}, std::byte{5}, std::byte{2}, std::byte{3},
                                           std::byte{0}, std::byte{1}}));
    // Works on the row as the first call left it, 4 5 2 3 0 1, giving 1 0 3 2 5 4.
    FRA_REVERSE_ROW(row, 6, 1);
    EXPECT_EQ(row[0], std::byte{1});
    EXPECT_EQ(row[5], std::byte{4});
    // Never beyond the row.
    FRA_REVERSE_ROW(std::span<std::byte>(row).first(4), 100, 2);
    // Four bytes hold two pixels, so the count of 100 is cut to 2: 1 0 3 2 becomes 3 2 1 0, and
    // byte 4 keeps its 5.
    EXPECT_EQ(row[0], std::byte{3});
    EXPECT_EQ(row[2], std::byte{1});
    EXPECT_EQ(row[4], std::byte{5});
}

TEST(FraReversePixels, LongRowsOfEveryWidth) {
    for (int npixelb : {1, 2, 4}) {
        // Odd and even lengths, with values just below, at and above 512 and a row of more than
        // twice that.
        for (int n : {1, 2, 511, 512, 513, 1025}) {
            SCOPED_TRACE(npixelb * 10000 + n);
            std::vector<std::byte> a(static_cast<std::size_t>(n * npixelb));
            // i * 7 alone repeats every 256 bytes; adding i / 256 makes the repeats differ, so a
            // block moved to the wrong place shows.
            for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::byte>(i * 7 + i / 256);
            auto expect = a;
            for (int i = 0; i < n; ++i)
                for (int b = 0; b < npixelb; ++b)
                    expect[static_cast<std::size_t>((n - 1 - i) * npixelb + b)] =
                        a[static_cast<std::size_t>(i * npixelb + b)];
            fra_reverse_pixels(a, n, npixelb);
            EXPECT_EQ(a, expect);
        }
    }
}

// The old layout in memory: a table of 8 six-byte entries for NOVERFL 5, the
// first entry of the file the last in memory, pixel (0, 0) of the file pixel
// (N-1, N-1) of the frame.
class OldLayout : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(OldLayout, FileBytesToImage) {
    const auto [npixelb, big] = GetParam();
    const FrameGeometry g{4, 4, npixelb, 5};
    const std::int64_t t = fra_old_table_bytes(5);
    ASSERT_EQ(t, 48);
    std::vector<std::byte> a(static_cast<std::size_t>(16 * 5 + t + g.pixel_bytes()));
    // Writes the low bytes of v in the chosen order: 300 is stored as 01 2C when big-endian and as
    // 2C 01 when little-endian.
    auto put = [&](std::size_t off, std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            const int shift = 8 * (big ? bytes - 1 - k : k);
            a[off + static_cast<std::size_t>(k)] = static_cast<std::byte>(v >> shift);
        }
    };
    // Each entry is a 2-byte count followed by a 4-byte index; the three unused entries of the
    // table stay zero.
    for (int j = 0; j < 5; ++j) {
        put(static_cast<std::size_t>(6 * j), 300 + static_cast<std::uint64_t>(j), 2);
        put(static_cast<std::size_t>(6 * j + 2), static_cast<std::uint64_t>(j), 4);
    }
    for (int i = 0; i < 16; ++i)
        put(static_cast<std::size_t>(t + i * npixelb), 10 + static_cast<std::uint64_t>(i), npixelb);
    ASSERT_EQ(fra_old_decode(a, g, big), 0);
    EXPECT_EQ(packed_pixel(a, 15, npixelb), 10u);  // stored (0, 0)
    // The last stored pixel, 10 + 15 = 25, becomes the first of the frame.
    EXPECT_EQ(packed_pixel(a, 0, npixelb), 25u);
    EXPECT_EQ(packed_pixel(a, 14, npixelb), 11u);
    // Decoding puts the pixels first, so the table is now found after them.
    auto table = std::span<const std::byte>(a).subspan(static_cast<std::size_t>(g.pixel_bytes()));
    EXPECT_EQ(overflow_entry_get(table, 4).count, 300);  // the file's first entry
    EXPECT_EQ(overflow_entry_get(table, 4).index, 15);
    EXPECT_EQ(overflow_entry_get(table, 0).count, 304);
    // Indices turn with the pixels: stored index 4 of 16 pixels becomes 15 - 4 = 11.
    EXPECT_EQ(overflow_entry_get(table, 0).index, 11);
}

INSTANTIATE_TEST_SUITE_P(Widths, OldLayout,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Bool()));

// The writer always writes big-endian.
TEST(OldLayoutWrite, EncodeThenDecodeGivesTheImageBack) {
    for (int npixelb : {1, 2}) {
        SCOPED_TRACE(npixelb);
        const FrameGeometry g{6, 6, npixelb, 3};
        std::vector<std::byte> a(4096, std::byte{0});
        for (int i = 0; i < 36; ++i) {
            // The values run from 1 to 176, so they fit in one byte as well as in two.
            const std::uint32_t v = static_cast<std::uint32_t>(i * 5 + 1);
            std::memcpy(a.data() + i * npixelb, &v, static_cast<std::size_t>(npixelb));
        }
        auto table = std::span<std::byte>(a).subspan(static_cast<std::size_t>(g.pixel_bytes()));
        overflow_entry_put(table, 0, {70000, 0});
        overflow_entry_put(table, 1, {-2, 35});
        overflow_entry_put(table, 2, {400, 17});
        // Only the pixels are kept for comparison, because the old layout cannot hold all of the
        // counts below unchanged.
        const std::vector<std::byte> original(a.begin(), a.begin() + g.pixel_bytes());
        std::int32_t clipped = -1;
        ASSERT_EQ(fra_old_encode(a, g, clipped), 0);
        // One clipped count is reported, though two come back changed: 70000 as 65535 and -2 as 0.
        EXPECT_EQ(clipped, 1);
        // The first stored entry is the last one in memory, count 400.
        EXPECT_EQ(a[0], std::byte{0x01});
        // 400 is 0x0190, so 01 then 90 shows both the big-endian order and the reversed table.
        EXPECT_EQ(a[1], std::byte{0x90});
        ASSERT_EQ(fra_old_decode(a, g, true), 0);
        EXPECT_TRUE(std::equal(original.begin(), original.end(), a.begin()));
        auto back = std::span<const std::byte>(a).subspan(static_cast<std::size_t>(g.pixel_bytes()));
        EXPECT_EQ(overflow_entry_get(back, 0).count, 65535);
        EXPECT_EQ(overflow_entry_get(back, 0).index, 0);
        EXPECT_EQ(overflow_entry_get(back, 1).count, 0);
        EXPECT_EQ(overflow_entry_get(back, 1).index, 35);
        EXPECT_EQ(overflow_entry_get(back, 2).count, 400);
        EXPECT_EQ(overflow_entry_get(back, 2).index, 17);
    }
}

}  // namespace
}  // namespace drav
