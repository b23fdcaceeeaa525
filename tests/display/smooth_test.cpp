/*
 * Checks the 3 x 3 mean and median filters, the box average and the SMOOTH command that applies
 * them to the frame in memory. The filters overwrite the image they read, so their results are
 * compared with slow versions that read an untouched copy, over several image shapes and thread
 * counts. The filter tests build an image and a header by hand and look at the pixels, the type
 * text and the count total afterwards. The command tests go the whole way: a frame is written to a
 * file, displayed, and changed by a typed line, after which the shared frame memory, display state
 * and recorded script are inspected.
 */
#include "display/smooth_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/display_services.h"
#include "display/smooth_filters.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "support/scratch_buffer.h"
#include "display/verb_fixture.h"

namespace drav {
namespace {

using Image = std::vector<std::int32_t>;

// The filters as defined, from an untouched copy of the image.
Image reference(const Image& in, int rows, int cols, bool pole, const UsablePixelTest& usable,
                bool median) {
    // Starts at 0 because the pixels skipped below are expected to come out as 0, not with their
    // old value.
    Image out(in.size(), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const std::int32_t v = in[static_cast<std::size_t>(y * cols + x)];
            if (!usable(x, y) || (pole && v == 0)) continue;
            std::vector<std::int64_t> g;
            // The neighbourhood is cut off at the image border instead of being padded, so a
            // corner has 4 members, an edge pixel 6 and an inner one 9; the divisor shrinks with
            // it.
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, rows - 1); ++yy)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, cols - 1); ++xx) {
                    const std::int32_t n = in[static_cast<std::size_t>(yy * cols + xx)];
                    if (pole) {
                        // Pole figure counts are stored plus one, so the one is taken off before
                        // averaging and put back on the result. The usable test is not applied to
                        // neighbours here, unlike in the ordinary case.
                        if (n > 0) g.push_back(n - 1);
                    } else if (usable(xx, yy)) {
                        g.push_back(n);
                    }
                }
            const auto k = static_cast<std::int64_t>(g.size());
            // An ordinary usable pixel is a member of its own group, and so is a positive pole
            // figure pixel. The group can only be empty for a negative pole figure pixel with no
            // positive neighbour, which stays 0.
            if (k == 0) continue;
            // The mean, and for an even count the median, rounded to the
            // nearest count with halves to even.
            std::int64_t r = 0;
            if (median) {
                std::sort(g.begin(), g.end());
                // The two indices meet for an odd count and straddle the middle for an even one: k
                // = 3 takes g[1] twice, k = 4 takes g[2] and g[1]. The members are 64 bits wide so
                // that adding two extreme counts cannot overflow. Under the default rounding mode
                // nearbyint takes halves to even, so 1.5 and 2.5 both give 2.
                r = static_cast<std::int64_t>(std::nearbyint(
                    static_cast<double>(g[static_cast<std::size_t>((k + 2) / 2 - 1)] +
                                        g[static_cast<std::size_t>((k + 1) / 2 - 1)]) / 2.0));
            } else {
                std::int64_t sum = 0;
                for (std::int64_t t : g) sum += t;
                r = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(sum) / static_cast<double>(k)));
            }
            out[static_cast<std::size_t>(y * cols + x)] = static_cast<std::int32_t>(r + (pole ? 1 : 0));
        }
    return out;
}

bool all_usable(std::int32_t, std::int32_t) { return true; }

class SmoothFilters : public test::FrameFixture {
protected:
    HeaderBuffer header(int rows, int cols, const std::string& type = "RAW") {
        HeaderBuffer h = frame_header(rows, cols, 4);
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrType, type, 0, st);
        EXPECT_EQ(st, 0);
        return h;
    }
    // Filter a copy of img (mean unless median) and return it.
    Image run(Image img, int rows, int cols, bool median, const UsablePixelTest& usable = all_usable,
              const std::string& type = "RAW", unsigned threads = 1) {
        // The image came in by value, so filtering it in place leaves the caller's copy intact for
        // the next run. The changed header is kept in last, where type_of() finds it.
        HeaderBuffer h = header(rows, cols, type);
        const StatusCode st = median ? SMOOTH_MEDIAN_IMAGE(img, h, usable, threads)
                                     : SMOOTH_BOXCAR_IMAGE(img, h, usable, threads);
        EXPECT_EQ(st, 0);
        last = h;
        return img;
    }
    // Reads the header left by the latest run(), or one that a test has put in last itself.
    std::string type_of() const {
        FixedText<80> t;
        StatusCode st = 0;
        HDR_GET_TEXT(last, kHdrType, t.span(), 0, st);
        return std::string(text_trim(t.view()));
    }
    HeaderBuffer last{};
};

TEST_F(SmoothFilters, MeanAndMedianOfSmallNeighbourhoods) {
    struct Case {
        const char* what;
        int rows, cols;
        Image in;
        bool median;
        Image want;
    };
    const std::vector<Case> cases = {
        // Halves to the even count, of either sign: no bias on the mean.
        {"mean of 1, 2 rounds up to even", 1, 2, {1, 2}, false, {2, 2}},
        {"mean of 2, 3 rounds down to even", 1, 2, {2, 3}, false, {2, 2}},
        {"mean of 1, 1, 2 rounds down", 1, 3, {1, 1, 2}, false, {1, 1, 2}},
        {"median of 1, 2, 3, 10", 2, 2, {1, 2, 3, 10}, true, {2, 2, 2, 2}},
        {"median of 1, 2, 5, 10 rounds up to even", 2, 2, {1, 2, 5, 10}, true, {4, 4, 4, 4}},
        {"median of an odd count is the middle value", 1, 3, {5, 1, 9}, true, {3, 5, 5}},
        {"negative mean rounds to even", 1, 2, {-1, -2}, false, {-2, -2}},
        {"negative mean rounds to nearest", 1, 3, {-1, -1, -3}, false, {-1, -2, -2}},
        {"extreme counts do not overflow", 1, 2, {INT32_MAX, INT32_MAX}, false, {INT32_MAX, INT32_MAX}},
        {"extreme median", 1, 2, {INT32_MIN, INT32_MAX}, true, {0, 0}},
        // A 36 in the corner: 4 values in the corner, 6 on the edge, 9 inside.
        {"corner, edge and inner counts", 3, 3, {36, 0, 0, 0, 0, 0, 0, 0, 0}, false,
         {9, 6, 0, 6, 4, 0, 0, 0, 0}},
    };
    // For the odd median {5, 1, 9}, the left pixel sees only 5 and 1 and gets 3, the middle one
    // sees all three and gets 5, and the right one sees 1 and 9 and gets 5.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.in, c.rows, c.cols, c.median), c.want) << c.what;
}

TEST_F(SmoothFilters, ActiveAreaOfAnOrdinaryImage) {
    // Column 0 is outside the active area.
    const UsablePixelTest usable = [](std::int32_t x, std::int32_t) { return x != 0; };
    const Image in = {50, 1, 2,  //
                      50, 1, 2};
    // Outside: 0 whatever its value; inside the 50s do not count.
    EXPECT_EQ(run(in, 2, 3, false, usable), (Image{0, 2, 2, 0, 2, 2}));
    // Both columns inside see the group 1, 1, 2, 2, whose mean and median are 1.5, rounded to 2.
    // Had the 50s counted, column 1 would show a far larger mean.
    EXPECT_EQ(run(in, 2, 3, true, usable), (Image{0, 2, 2, 0, 2, 2}));
}

TEST_F(SmoothFilters, PoleFigureKeepsItsNoDataPixels) {
    // Values stored plus one: 0 is no data and stays 0; a 0 neighbour does
    // not count; the active area is asked for the pixel only.
    const UsablePixelTest usable = [](std::int32_t x, std::int32_t y) { return !(x == 2 && y == 0); };
    const Image in = {0, 11, 21,  //
                      3, 0, 5};
    // (1,0): 10, 20, 2, 4 -> (36 + 2) / 4 = 9, + 1.  (0,1): 10, 2 -> 6 + 1.
    // (2,1): 10, 20, 4 -> 11 + 1.  (2,0) is not usable.
    EXPECT_EQ(run(in, 2, 3, false, usable, "pole figure  "), (Image{0, 10, 0, 7, 0, 12}));
    // Only the first 11 characters name a pole figure.
    EXPECT_EQ(run({0, 4}, 1, 2, false, all_usable, "POLE FIGURE, SMOOTHED"), (Image{0, 4}));
    // One character short of the name, the image is treated as ordinary: the 0 counts as a value
    // and both pixels become the mean of 0 and 4.
    EXPECT_EQ(run({0, 4}, 1, 2, false, all_usable, "POLE FIGUR"), (Image{2, 2}));
    // A negative pixel gets the mean of its neighbours above 0; none gives 0.
    EXPECT_EQ(run({INT32_MIN, 5}, 1, 2, true, all_usable, "POLE FIGURE"), (Image{5, 5}));
    EXPECT_EQ(run({-3, -7}, 1, 2, false, all_usable, "POLE FIGURE"), (Image{0, 0}));
}

// The generator has a fixed seed, so a failure repeats with the same images. The range 0 to 40
// includes zeros, which are no-data pixels when the image is a pole figure.
TEST_F(SmoothFilters, InPlaceResultsEqualTheDefinitionWhateverTheThreads) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<std::int32_t> count(0, 40);
    const UsablePixelTest usable = [](std::int32_t x, std::int32_t y) { return (x * 7 + y * 3) % 11 != 0; };
    // The single pixel and the single row have fewer rows than the 3 or 8 threads asked for. Pixel
    // (0, 0) is not usable, so the 1 x 1 image must become 0.
    for (const auto& [rows, cols] : std::vector<std::pair<int, int>>{{1, 1}, {1, 9}, {9, 1}, {70, 33}, {130, 64}})
        for (const bool pole : {false, true})
            for (const bool median : {false, true}) {
                Image in(static_cast<std::size_t>(rows * cols));
                for (std::int32_t& v : in) v = count(gen);
                const Image want = reference(in, rows, cols, pole, usable, median);
                // Neighbouring rows may be handled by different threads while the image is being
                // overwritten. A row that picked up an already filtered neighbour would differ
                // from the reference.
                for (const unsigned threads : {1U, 3U, 8U}) {
                    EXPECT_EQ(run(in, rows, cols, median, usable, pole ? "POLE FIGURE" : "RAW", threads),
                              want)
                        << rows << "x" << cols << " pole " << pole << " median " << median
                        << " threads " << threads;
                }
            }
}

TEST_F(SmoothFilters, TypeGrowsAndCountsAreTheNewSum) {
    Image img = {1, 2, 3, 4};
    HeaderBuffer h = header(2, 2, "RAW");
    ASSERT_EQ(SMOOTH_BOXCAR_IMAGE(img, h, all_usable), 0);
    // Filters the result of the mean, not the first image. The mean of 1 to 4 is 2.5, so each
    // pixel is 2 after the first pass and stays 2, which makes the expected total 8.
    ASSERT_EQ(SMOOTH_MEDIAN_IMAGE(img, h, all_usable), 0);
    last = h;
    EXPECT_EQ(type_of(), "RAW, SMOOTHED, SMOOTHED");
    std::int64_t sum = 0;
    for (std::int32_t v : img) sum += v;
    EXPECT_EQ(test::hdr_int(h, kHdrNcounts), sum);

    // A sum beyond 32 bits is stored saturated.
    Image big(4, 2000000000);
    h = header(2, 2, "RAW");
    ASSERT_EQ(SMOOTH_BOXCAR_IMAGE(big, h, all_usable), 0);
    EXPECT_EQ(big[0], 2000000000);
    // Four pixels of 2000000000 add up to 8000000000, well above the largest 32-bit value, while
    // each pixel's own mean still fits.
    EXPECT_EQ(test::hdr_int(h, kHdrNcounts), 2147483647);
}

TEST_F(SmoothFilters, MissingSizesChangeNothing) {
    Image img = {1, 2, 3, 4};
    HeaderBuffer h{};
    h.fill(' ');
    // A header of blanks holds no row or column count. The filter must report this before it
    // writes a pixel.
    EXPECT_NE(SMOOTH_BOXCAR_IMAGE(img, h, all_usable), 0);
    EXPECT_EQ(img, (Image{1, 2, 3, 4}));
    // An image too small for the header's size.
    h = header(3, 3);
    // A 3 x 3 header asks for 9 pixels and the image holds 4, so going ahead would run past its
    // end.
    EXPECT_NE(SMOOTH_MEDIAN_IMAGE(img, h, all_usable), 0);
    EXPECT_EQ(img, (Image{1, 2, 3, 4}));
}

// ---- Box average ------------------------------------------------------------------

Image box_reference(const Image& in, int a, int b, int box) {
    // An odd box reaches h pixels to each side of its centre: 5 gives shifts of -2 to 2.
    const int h = box / 2;
    std::vector<std::int64_t> t(in.size(), 0), d(in.size(), 0);
    const Image src = in;
    // The square sum is built in two passes, first along the rows into t and then across the rows
    // from t into d. This takes 2 x box shifted additions instead of box x box.
    for (int i = -h; i <= h; ++i) CONVOLVE_BOX_LINE(std::span<const std::int32_t>(src), t, a, b, i, 0);
    for (int j = -h; j <= h; ++j) CONVOLVE_BOX_LINE(std::span<const std::int64_t>(t), d, a, b, 0, j);
    Image out(in.size());
    // The divisor is the full box area even where part of the box lies outside the image, which is
    // why the borders darken. lround takes halves away from zero, unlike the 3 x 3 filters.
    for (std::size_t k = 0; k < in.size(); ++k)
        out[k] = static_cast<std::int32_t>(
            std::lround(static_cast<float>(d[k]) / static_cast<float>(box * box)));
    return out;
}

TEST(ConvolveBox, UniformImageDarkensAtTheEdges) {
    const int side = 12;
    Image img(side * side, 100);
    Image tmp(img.size());
    CONVOLVE_BOX_IMAGE(img, tmp, img, side, side, 5);
    EXPECT_EQ(img[6 * side + 6], 100);
    EXPECT_EQ(img[6], 60);              // middle of the top edge: 15 of 25
    EXPECT_EQ(img[6 * side], 60);       // middle of the left edge
    EXPECT_EQ(img[0], 36);              // corner: 9 of 25
    EXPECT_EQ(img[side * side - 1], 36);
}

TEST(ConvolveBox, EqualsTheShiftedSumsOnOblongArrays) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<std::int32_t> count(-50, 5000);
    for (const auto& [a, b, box] : std::vector<std::array<int, 3>>{{1, 1, 3}, {17, 5, 3}, {5, 17, 5}, {40, 23, 9}, {64, 70, 41}}) {
        Image in(static_cast<std::size_t>(a * b));
        for (std::int32_t& v : in) v = count(gen);
        const Image want = box_reference(in, a, b, box);
        for (const unsigned threads : {1U, 2U, 8U}) {
            // The -1 fill helps a pixel that was never written to stand out from its expected
            // value.
            Image out(in.size(), -1);
            Image tmp(in.size());
            CONVOLVE_BOX_IMAGE(in, tmp, out, a, b, box, threads);
            EXPECT_EQ(out, want) << a << "x" << b << " box " << box << " threads " << threads;
            // In place.
            out = in;
            CONVOLVE_BOX_IMAGE(out, tmp, out, a, b, box, threads);
            EXPECT_EQ(out, want) << a << "x" << b << " box " << box << " threads " << threads;
        }
    }
}

// The full box holds 201 x 201 = 40401 pixels, so its sum is 4040100000, too large for a signed
// 32-bit integer. Around row 100 the box just fits, covering rows 0 to 200.
TEST(ConvolveBox, LargeCountsWithAWideBoxDoNotOverflow) {
    const int side = 2048;
    Image img(static_cast<std::size_t>(side) * side, 100000);
    Image tmp(img.size());
    CONVOLVE_BOX_IMAGE(img, tmp, img, side, side, 201);
    EXPECT_EQ(img[static_cast<std::size_t>(1024) * side + 1024], 100000);
    EXPECT_EQ(img[static_cast<std::size_t>(100) * side + 1900], 100000);
}

TEST(ConvolveBox, LineAddsOnlyShiftsThatStayInside) {
    const Image src = {1, 2, 3,  //
                       4, 5, 6};
    std::vector<std::int64_t> acc(6, 0);
    // With 3 columns and 2 rows, element (x, y) gains source pixel (x + 1, y - 1). Row 0 would
    // need row -1 and gains nothing; (0, 1) gains 2, (1, 1) gains 3, and (2, 1) would need column
    // 3.
    CONVOLVE_BOX_LINE(std::span<const std::int32_t>(src), acc, 3, 2, 1, -1);
    EXPECT_EQ(acc, (std::vector<std::int64_t>{0, 0, 0, 2, 3, 0}));
}

// ---- The verb ---------------------------------------------------------------------

class SmoothCommand : public test::VerbFixture {
protected:
    // The convolve parameters outlive a single command, so they are reset before and after each
    // test to keep one test's width from reaching the next.
    void SetUp() override {
        test::VerbFixture::SetUp();
        smooth_convolve_params_reset();
        recording = false;
    }
    void TearDown() override {
        smooth_convolve_params_reset();
        test::VerbFixture::TearDown();
    }
    // Write a side x side frame of value(r, c) and show it (1- or 2-byte
    // pixels stay packed in memory).  Its octagon takes in every pixel.
    void show(int side, auto value, const std::string& type = "RAW") {
        write_frame("s.mfrm", side, value, [&](HeaderBuffer& h) {
            StatusCode st = 0;
            HDR_PUT_TEXT(h, kHdrType, type, 0, st);
            // The values -1 and side lie just outside the pixel coordinates 0 to side - 1. With no
            // pixel masked, expected images can be computed with all_usable.
            const std::array<std::int32_t, 8> octagon{-1, -1, -1, side, side, 2 * side, side, side};
            HDR_PUT_NUM(h, kHdrOctmask, std::span<const std::int32_t>(octagon), st);
        });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("s.mfrm"), 0, 0, 100, 256, 256, 1), 0);
    }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        read_line(line);
        return SMOOTH_MENU(mode);
    }
    std::string type_of() const {
        FixedText<80> t;
        StatusCode st = 0;
        HDR_GET_TEXT(FrameHeader, kHdrType, t.span(), 0, st);
        return std::string(text_trim(t.view()));
    }
    // Takes one 32-bit element per pixel, which is that pixel's count only once the frame is
    // unpacked; in a packed frame one element spans several pixels.
    std::int32_t pixel(int side, int r, int c) const {
        return FrameImage[static_cast<std::size_t>(r * side + c)];
    }
};

TEST_F(SmoothCommand, RefusesAnInvalidFrameMemory) {
    frame_memory().frame_invalid = 1;
    EXPECT_EQ(run("SMOOTH /AVERAGE"), 1025);
}

TEST_F(SmoothCommand, WidensAPackedFrameBeforeFiltering) {
    const int side = 16;
    auto value = [](std::int32_t r, std::int32_t c) { return (r * 5 + c * 3) % 17; };
    show(side, value);
    // The values run from 0 to 16 and fit in one byte. This confirms that the frame really is
    // packed, without which the widening would go untested.
    ASSERT_EQ(test::hdr_int(FrameHeader, kHdrNpixelb), 1);
    Image in(side * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) in[static_cast<std::size_t>(r * side + c)] = value(r, c);
    const Image want = reference(in, side, side, false, all_usable, false);

    recording = true;
    EXPECT_EQ(run("SMOOTH /AVERAGE"), 0);
    EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNpixelb), 4);
    EXPECT_EQ(Image(FrameImage.begin(), FrameImage.begin() + side * side), want);
    EXPECT_EQ(type_of(), "RAW, SMOOTHED");
    EXPECT_EQ(script, (std::vector<std::string>{"SMOOTH /AVERAGE"}));
    // Full screen again, with the slot's upper limit.
    EXPECT_EQ(display_state().current_slot, 1);
    EXPECT_EQ(display_state().upper[0], 100);

    // The script write's status is the command's.
    script_status = 77;
    // The failing status comes from the script alone: the median has already been applied, as the
    // longer type text shows.
    EXPECT_EQ(run("SMOOTH /MEDIAN"), 77);
    EXPECT_EQ(type_of(), "RAW, SMOOTHED, SMOOTHED");
    EXPECT_EQ(script.back(), "SMOOTH /MEDIAN");
}

TEST_F(SmoothCommand, ConvolveWidthAndRefusals) {
    show(512, [](std::int32_t, std::int32_t) { return 100; });
    // The refusal must come before any change to the pixels or the type text.
    EXPECT_EQ(run("SMOOTH /CONVOLVE 26"), -1);
    EXPECT_EQ(pixel(512, 256, 256), 100);
    EXPECT_EQ(type_of(), "RAW");

    recording = true;
    EXPECT_EQ(run("SMOOTH /CONVOLVE 2"), 0);
    EXPECT_EQ(pixel(512, 256, 256), 100);
    // The argument is the reach to each side, so 2 means a 5 x 5 box. At the top edge 3 of its 5
    // rows are inside, giving 100 x 15 / 25 = 60; in the corner 9 of 25 pixels remain, giving 36.
    EXPECT_EQ(pixel(512, 0, 256), 60);
    EXPECT_EQ(pixel(512, 0, 0), 36);
    EXPECT_EQ(type_of(), "RAW, SMOOTHED");
    // NCOUNTS is the new pixel sum.
    std::int64_t sum = 0;
    for (int i = 0; i < 512 * 512; ++i) sum += FrameImage[static_cast<std::size_t>(i)];
    EXPECT_LT(sum, 100LL * 512 * 512);
    EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNcounts), sum);
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.back(), "SMOOTH /CONVOLVE 2");

    // The mixed-case type must still be recognised as a pole figure. Width 1 is small, so the
    // refusal is due to the image type, as the pending error text confirms.
    show(64, [](std::int32_t, std::int32_t) { return 5; }, "Pole Figure");
    EXPECT_EQ(run("SMOOTH /CONVOLVE 1"), -1);
    EXPECT_EQ(std::string(text_trim(pending_error_text().view())), "Not on POLE FIGURE image.");
    EXPECT_EQ(pixel(64, 0, 0), 5);
}

}  // namespace
}  // namespace drav
