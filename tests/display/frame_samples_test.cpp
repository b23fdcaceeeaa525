// The counts behind the pixel dump and the GRAPH /VECTOR profile.
#include "display/frame_samples.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "frames/frame_image.h"

namespace drav {
namespace {

// A 4-byte image of nrows x ncols whose pixel (x, y) is 1000 y + x, with
// guard pixels of -7 after it (what a read outside the frame would find).
struct Image {
    std::int32_t nrows, ncols;
    std::vector<std::int32_t> pixels;
    Image(std::int32_t r, std::int32_t c) : nrows(r), ncols(c) {
        pixels.assign(static_cast<std::size_t>(r * c + 4096), -7);
        for (std::int32_t y = 0; y < r; ++y)
            for (std::int32_t x = 0; x < c; ++x) pixels[static_cast<std::size_t>(y * c + x)] = 1000 * y + x;
    }
    FraImageSet set() const {
        return fra_image_set(std::as_bytes(std::span<const std::int32_t>(pixels)), nrows, ncols, 4, 0);
    }
};

struct SampleCase {
    const char* name;
    std::int32_t nrows, ncols, x1, y1, x2, y2;
    std::vector<std::int32_t> expected;
};

TEST(GraphSampleVector, OneSamplePerStepInsideTheFrame) {
    const std::vector<SampleCase> cases = {
        {"two columns", 512, 512, 100, 100, 101, 100, {100100, 100101}},
        {"one pixel twice", 512, 512, 7, 9, 7, 9, {9007, 9007}},
        {"one pixel beyond the edge held in", 512, 512, 600, -3, 600, -3, {511, 511}},
        {"past the right edge", 64, 64, 60, 5, 66, 5, {5060, 5061, 5062, 5063}},
        {"ten columns three rows, rows rounded", 512, 512, 0, 0, 10, 3,
         {0, 1, 1002, 1003, 1004, 2005, 2006, 2007, 2008, 3009, 3010}},
        {"steep: one per row", 512, 512, 5, 0, 6, 4, {5, 1005, 2006, 3006, 4006}},
        {"backwards", 512, 512, 3, 2, 0, 2, {2003, 2002, 2001, 2000}},
        // 8 rows by 64 columns: rows 8.. are not pixels of the frame.
        {"wide frame, steep line below it", 8, 64, 10, 5, 10, 12, {5010, 6010, 7010}},
        // 64 rows by 8 columns: columns 8.. are not pixels.
        {"tall frame, line right of it", 64, 8, 5, 3, 12, 3, {3005, 3006, 3007}},
    };
    for (const SampleCase& c : cases) {
        const Image image(c.nrows, c.ncols);
        std::array<std::int32_t, 64> samples{};
        std::int32_t count = -1;
        StatusCode status = -1;
        GRAPH_SAMPLE_VECTOR(image.set(), c.nrows, c.ncols, c.x1, c.y1, c.x2, c.y2, 1.0F, 0.0F,
                            samples, count, status);
        EXPECT_EQ(status, 0) << c.name;
        ASSERT_EQ(count, static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(samples[i], c.expected[i]) << c.name << " sample " << i;
    }
}

TEST(GraphSampleVector, ScaledAndNeverMoreThanTheSpanHolds) {
    const Image image(512, 512);
    std::array<std::int32_t, 3> samples{};
    std::int32_t count = 0;
    StatusCode status = 0;
    GRAPH_SAMPLE_VECTOR(image.set(), 512, 512, 0, 1, 500, 1, 0.5F, 1.0F, samples, count, status);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(samples[0], 501);  // INT(1000 x 0.5 + 1)
    EXPECT_EQ(samples[1], 501);  // INT(1001 x 0.5 + 1) = INT(501.5)
    EXPECT_EQ(samples[2], 502);
}

TEST(GraphSampleVector, PackedPixelsThroughTheOverflowTable) {
    // 2 x 2 pixels of one byte: 255 marks pixel 3, whose count is 70000.
    std::vector<std::byte> bytes(4 + 16);
    const std::uint8_t px[4] = {1, 2, 3, 255};
    std::memcpy(bytes.data(), px, 4);
    overflow_entry_put(std::span<std::byte>(bytes).subspan(4), 0, OverflowEntry{70000, 3});
    const FraImageSet set = fra_image_set(bytes, 2, 2, 1, 1);
    std::array<std::int32_t, 4> samples{};
    std::int32_t count = 0;
    StatusCode status = 0;
    GRAPH_SAMPLE_VECTOR(set, 2, 2, 0, 1, 1, 1, 1.0F, 0.0F, samples, count, status);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(samples[0], 3);
    EXPECT_EQ(samples[1], 70000);
}

TEST(PixelDump, FactorHalvesUntilTheLargestFits) {
    struct Case {
        std::int32_t largest;
        float factor;
        std::int32_t shown;
    };
    // 19999 halves twice: 9999.5 is still above 9999.
    const Case cases[] = {{25000, 0.25F, 6250}, {19999, 0.25F, 4999}, {9999, 1.0F, 9999},
                          {10000, 0.5F, 5000}, {-5, 1.0F, -5}};
    for (const Case& c : cases) {
        std::array<std::int32_t, kPixelDumpCount> dump{};
        dump[0] = 3;
        dump[144] = c.largest;
        EXPECT_EQ(pixel_dump_scale(dump, 1.0F, 0.0F), c.factor) << c.largest;
        EXPECT_EQ(dump[144], c.shown) << c.largest;
    }
}

TEST(PixelDump, WindowZeroBeyondTheFrameEdges) {
    const Image image(20, 30);
    std::array<std::int32_t, kPixelDumpCount> dump{};
    pixel_dump_window(2, 15, 20, 30, image.set(), dump);
    // Row r of the dump is frame row 15 - 8 + r, column c frame column 2 - 8 + c.
    for (std::int32_t r = 0; r < kPixelDumpSide; ++r)
        for (std::int32_t c = 0; c < kPixelDumpSide; ++c) {
            const std::int32_t fy = 7 + r, fx = -6 + c;
            const std::int32_t want = fx >= 0 && fy < 20 ? 1000 * fy + fx : 0;
            EXPECT_EQ(dump[static_cast<std::size_t>(r * kPixelDumpSide + c)], want) << r << "," << c;
        }
}

}  // namespace
}  // namespace drav
