// Packing the frame in memory: the choice of width, the overflow table, the
// scaled form and the header items packing sets.
#include "frames/fra_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames/fra_status.h"
#include "frames/frame_test_util.h"

namespace drav {
namespace {

using test::Counts;
using test::hdr_int;
using test::hdr_pair;
using test::packed_pixel;

// Each test builds an image of 32-bit counts, packs it with FRA_PACK and reads the outcome back
// from `header` and `output`. Both are members so that a test can inspect them after pack()
// returns, or call FRA_PACK itself with a smaller output array.
class FraPack : public test::FrameFixture {
protected:
    // Pack an nrows x ncols frame of counts; the header keeps the result.
    StatusCode pack(Counts& image, std::int32_t nrows, std::int32_t ncols, std::int32_t old = 0) {
        // Built anew for each call, because packing writes the chosen width, the entry count,
        // LINEAR and the maximum into it.
        header = frame_header(nrows, ncols, 4);
        // Room for 4 bytes a pixel plus 4096 entries of 16 bytes, so that the counts choose the
        // width and not a lack of space. The cast makes the product a std::size_t.
        output.assign(4 * static_cast<std::size_t>(nrows) * ncols + 16 * 4096, std::byte{0});
        StatusCode st = -99;
        FRA_PACK(image.bytes, header, output, old, st);
        return st;
    }

    HeaderBuffer header{};
    std::vector<std::byte> output;
};

struct WidthCase {
    const char* what;
    std::int32_t background;
    int overflows;          // pixels given the count `value`
    std::int32_t value;
    const char* limit_name;  // TEKO$512MAXOVF, or nullptr
    int old;
    int npixelb;
    int noverfl;
    float slope;
};

// A 1024 x 1024 frame of a background count with some pixels raised.
TEST_F(FraPack, WidthChosenByTheOverflowCounts) {
    // 4096 pixels of 255 stay in bytes with 4096 entries; one more moves the frame to words, where
    // 255 is an ordinary count without an entry. The variable is rounded and counts in units of
    // 512: 0.6 becomes 1 and gives 512, while 0.4 becomes 0 and falls back to 4096.
    const WidthCase cases[] = {
        {"4096 of 255: bytes", 100, 4096, 255, nullptr, 0, 1, 4096, 1.0f},
        {"4097 of 255: words", 100, 4097, 255, nullptr, 0, 2, 0, 1.0f},
        {"254 is no overflow", 100, 9000, 254, nullptr, 0, 1, 0, 1.0f},
        {"4096 of 65535 on 300: words with entries", 300, 4096, 65535, nullptr, 0, 2, 4096, 1.0f},
        // Counts no table holds are kept whole in 4-byte pixels.
        {"4097 of 65535: four bytes", 100, 4097, 65535, nullptr, 0, 4, 0, 1.0f},
        {"4097 of 65534: words, no entries", 100, 4097, 65534, nullptr, 0, 2, 0, 1.0f},
        {"limit 512: 513 of 255", 100, 513, 255, "1", 0, 2, 0, 1.0f},
        {"limit 512: 512 of 255", 100, 512, 255, "1", 0, 1, 512, 1.0f},
        {"limit 512 rounds: 0.6", 100, 513, 255, "0.6", 0, 2, 0, 1.0f},
        {"0.4 rounds to 0: 4096", 100, 513, 255, "0.4", 0, 1, 513, 1.0f},
        {"not a number: 4096", 100, 513, 255, "many", 0, 1, 513, 1.0f},
        {"old layout never scales", 100, 5000, 70000, nullptr, 1, 2, 4096, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set or unset on each turn, since the limit of one case would otherwise carry over to the
        // next.
        if (c.limit_name != nullptr) env_.set("TEKO$512MAXOVF", c.limit_name);
        else env_.unset("TEKO$512MAXOVF");
        Counts image(4 * 1024 * 1024);
        for (std::size_t i = 0; i < 1024 * 1024; ++i) image.set(i, c.background);
        // Steps of 101 keep the raised pixels apart and inside the frame: of 9000 the last is at
        // 8999 * 101 + 7 = 908906, below 1048576.
        for (int k = 0; k < c.overflows; ++k) image.set(static_cast<std::size_t>(k) * 101 + 7, c.value);
        ASSERT_EQ(pack(image, 1024, 1024, c.old), 0);
        EXPECT_EQ(hdr_int(header, kHdrNpixelb), c.npixelb);
        EXPECT_EQ(hdr_int(header, kHdrNoverfl), c.noverfl);
        EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], c.slope);
        EXPECT_EQ(hdr_pair(header, kHdrLinear)[1], 0.0f);
        EXPECT_EQ(hdr_int(header, kHdrMaximum), c.value);
        // The image is never changed.
        EXPECT_EQ(image.get(7), c.value);
        EXPECT_EQ(image.get(8), c.background);
    }
}

// The marker value itself gets an entry in both widths.
TEST_F(FraPack, MarkerValuesGetEntries) {
    Counts image(4 * 16);
    image.set(3, 255);
    image.set(5, 254);
    ASSERT_EQ(pack(image, 4, 4), 0);
    ASSERT_EQ(hdr_int(header, kHdrNoverfl), 1);
    EXPECT_EQ(packed_pixel(output, 3, 1), 255u);
    EXPECT_EQ(packed_pixel(output, 5, 1), 254u);
    auto table = std::span<const std::byte>(output).subspan(16);
    EXPECT_EQ(overflow_entry_get(table, 0).count, 255);
    EXPECT_EQ(overflow_entry_get(table, 0).index, 3);
}

// Counts the word table cannot hold are kept whole in 4-byte pixels, never
// scaled.
TEST_F(FraPack, CountsNoTableHoldsAreKeptInFourBytes) {
    Counts image(4 * 1024 * 1024);
    // Only multiples of 100 get 70000, so the counts put at 123457 and 1 below do not replace any
    // of the 5000.
    for (int k = 0; k < 5000; ++k) image.set(static_cast<std::size_t>(k) * 100, 70000);
    image.set(123457, 200000);
    image.set(1, 7);
    ASSERT_EQ(pack(image, 1024, 1024), 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 0);
    EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], 1.0f);
    EXPECT_EQ(hdr_int(header, kHdrMaximum), 200000);
    EXPECT_EQ(packed_pixel(output, 123457, 4), 200000u);
    EXPECT_EQ(packed_pixel(output, 100, 4), 70000u);
    EXPECT_EQ(packed_pixel(output, 1, 4), 7u);
    // Without room for them in the output: scaled words, shift 2.
    header = frame_header(1024, 1024, 4);
    // Words and a full table fit in these 2162688 bytes; 4-byte pixels alone would take 4194304.
    output.assign(2 * 1024 * 1024 + 16 * 4096, std::byte{0});
    StatusCode st = -99;
    FRA_PACK(image.bytes, header, output, 0, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 2);
    EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], 4.0f);
    // Counts are shifted right by 2 and the slope of 4 scales them back: 200000 / 4 = 50000 and
    // 70000 / 4 = 17500 are exact, but 7 / 4 is cut to 1 and reads back as 4.
    EXPECT_EQ(packed_pixel(output, 123457, 2), 50000u);
    EXPECT_EQ(packed_pixel(output, 100, 2), 17500u);
    EXPECT_EQ(packed_pixel(output, 1, 2), 1u);
}

TEST_F(FraPack, ScaleShiftRule) {
    EXPECT_EQ(fra_scale_shift(65535), 1);
    EXPECT_EQ(fra_scale_shift(65536), 0);
    EXPECT_EQ(fra_scale_shift(65540), 0);
    EXPECT_EQ(fra_scale_shift(131072), 1);
    // 200000 / 2 = 100000 is still beyond 16 bits; 200000 / 4 = 50000 fits.
    EXPECT_EQ(fra_scale_shift(200000), 2);
    EXPECT_EQ(fra_scale_shift(2147483647), 15);
}

// The first pixel holding the maximum; y counted from the bottom row.
TEST_F(FraPack, MaximumAndItsPosition) {
    Counts image(4 * 512 * 512);
    // Index 513 is row 1, column 1, so y from the bottom is 511 - 1 = 510. The equal count at 9000
    // must not take its place.
    image.set(513, 900);
    image.set(9000, 900);
    ASSERT_EQ(pack(image, 512, 512), 0);
    EXPECT_EQ(hdr_int(header, kHdrMaximum), 900);
    EXPECT_EQ(hdr_pair(header, kHdrMaxxy)[0], 1.0f);
    EXPECT_EQ(hdr_pair(header, kHdrMaxxy)[1], 510.0f);
}

// The maximum is held at 0 instead of -3, with the position of the first pixel: x 0 and, in 2
// rows, y 1.
TEST_F(FraPack, AllNonPositiveGivesMaximumZero) {
    Counts image(4 * 6);
    for (std::size_t i = 0; i < 6; ++i) image.set(i, -3);
    ASSERT_EQ(pack(image, 2, 3), 0);
    EXPECT_EQ(hdr_int(header, kHdrMaximum), 0);
    EXPECT_EQ(hdr_pair(header, kHdrMaxxy)[0], 0.0f);
    EXPECT_EQ(hdr_pair(header, kHdrMaxxy)[1], 1.0f);
}

// Negative counts (a difference of frames) keep the native layout in 4-byte
// pixels, which hold signed counts; the old layout, and an output array too
// small for 4-byte pixels, store them as 0 in the packing the other counts
// choose.
TEST_F(FraPack, NegativeCountsKeepFourBytesWhereTheyCan) {
    // One count of 300 leaves the packing at bytes, while 5000 of them pass the 4096 entries and
    // ask for words. The negative counts then decide whether 4-byte pixels are used instead.
    struct {
        const char* what;
        std::int32_t big;
        int big_count;
        int old;
        bool room;
        int npixelb;
    } cases[] = {{"native bytes", 300, 1, 0, true, 4},   {"native words", 300, 5000, 0, true, 4},
                 {"native no room", 300, 1, 0, false, 1}, {"native no room words", 300, 5000, 0, false, 2},
                 {"old bytes", 300, 1, 1, true, 1},       {"old words", 300, 5000, 1, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counts image(4 * 256 * 256);
        // The raised indices are 1, 11, 21 and so on, clear of the negative counts at 2 and 4.
        for (int k = 0; k < c.big_count; ++k) image.set(static_cast<std::size_t>(k) * 10 + 1, c.big);
        image.set(2, -1);
        image.set(4, -70000);
        header = frame_header(256, 256, 4);
        // Without room the output has 196608 bytes: enough for words and a full table, but less
        // than the 262144 that 4-byte pixels take.
        output.assign((c.room ? 4 : 2) * 256 * 256 + 16 * 4096, std::byte{0});
        StatusCode st = -99;
        FRA_PACK(image.bytes, header, output, c.old, st);
        ASSERT_EQ(st, 0);
        ASSERT_EQ(hdr_int(header, kHdrNpixelb), c.npixelb);
        const bool kept = c.npixelb == 4;
        EXPECT_EQ(packed_pixel(output, 2, c.npixelb), kept ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(packed_pixel(output, 4, c.npixelb), kept ? static_cast<std::uint32_t>(-70000) : 0u);
        EXPECT_EQ(packed_pixel(output, 1, c.npixelb), kept || c.npixelb == 2 ? 300u : 255u);
    }
}

// A count no overflow record can hold forces 4-byte pixels, in the native
// layout only.
TEST_F(FraPack, CountOfABillionForcesFourBytes) {
    Counts image(4 * 64 * 64);
    image.set(10, 1000000000);
    ASSERT_EQ(pack(image, 64, 64), 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 4);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 0);
    EXPECT_EQ(hdr_pair(header, kHdrLinear)[0], 1.0f);
    EXPECT_EQ(packed_pixel(output, 10, 4), 1000000000u);

    image.set(10, 999999999);
    ASSERT_EQ(pack(image, 64, 64), 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 1);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 1);

    image.set(10, 1000000000);
    // The last argument asks for the old layout, which stays in bytes with one entry even for this
    // count.
    ASSERT_EQ(pack(image, 64, 64, 1), 0);
    EXPECT_EQ(hdr_int(header, kHdrNpixelb), 1);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 1);
}

// A header that already says 2 bytes a pixel makes the call succeed without packing: the entry
// count of 3 stays, and the 0x11 filling would show a write at the start of the output.
TEST_F(FraPack, PackedFrameLeftAlone) {
    Counts image(64);
    header = frame_header(4, 4, 2, 3);
    std::vector<std::byte> out(100000, std::byte{0x11});
    StatusCode st = -1;
    FRA_PACK(image.bytes, header, out, 0, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(hdr_int(header, kHdrNoverfl), 3);
    EXPECT_EQ(out[0], std::byte{0x11});
}

TEST_F(FraPack, Failures) {
    Counts image(4 * 100 * 100);
    // The sizes miss their limits by one byte. The 2049 x 1 frame needs only 8196 image bytes, so
    // it is the row limit that refuses it and not the array.
    struct {
        const char* what;
        std::int32_t nrows, ncols, npixelb;
        std::size_t image_bytes, output_bytes;
        int code;
    } cases[] = {
        {"output below n + 16 L", 100, 100, 4, 40000, 10000 + 16 * 4096 - 1, kFraCompressedTooSmall},
        {"image smaller than the header says", 100, 100, 4, 39999, 200000, kFraArrayTooSmall},
        {"rows beyond 2048", 2049, 1, 4, 40000, 200000, kFraArrayTooSmall},
        {"no columns", 1, 0, 4, 40000, 200000, kFraArrayTooSmall},
        {"three bytes a pixel", 10, 10, 3, 40000, 200000, kFraBadPixelBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        header = frame_header(c.nrows, c.ncols, c.npixelb);
        std::vector<std::byte> out(c.output_bytes);
        StatusCode st = 0;
        FRA_PACK(std::span<const std::byte>(image.bytes).first(c.image_bytes), header, out, 0, st);
        EXPECT_EQ(st, fra_status(c.code));
        EXPECT_EQ(hdr_int(header, kHdrNpixelb), c.npixelb);
    }
}

// Words need 2n + 16 L bytes.
TEST_F(FraPack, OutputTooSmallForWords) {
    Counts image(4 * 100 * 100);
    // 5000 counts of 300 are too many for the table, so words are chosen. The 85535 output bytes
    // would do for byte pixels (75536) and are one short for words.
    for (int k = 0; k < 5000; ++k) image.set(static_cast<std::size_t>(k), 300);
    header = frame_header(100, 100, 4);
    std::vector<std::byte> out(20000 + 16 * 4096 - 1);
    StatusCode st = 0;
    FRA_PACK(image.bytes, header, out, 0, st);
    EXPECT_EQ(st, fra_status(kFraCompressedTooSmall));
}

}  // namespace
}  // namespace drav
