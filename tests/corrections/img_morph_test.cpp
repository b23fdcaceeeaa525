// The grey-scale opening with a ball profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "corrections/img_morph.h"

namespace drav {
namespace {

// A radius r takes 2r + 1 heights, and the two ends are 0. The inner numbers fit 1 plus the whole
// part of h times sqrt(1 - x²/r²): for r = 3 and h = 10, x = 2 gives 7.45 and so 8, x = 1 gives
// 9.43 and so 10, the centre gives 11. The start value -5 shows that the zeros at the ends are
// written too.
TEST(ImgMorph, BallProfile) {
    std::vector<std::int32_t> p(7, -5);
    ASSERT_EQ(IMG_MORPH_PROFILE(3, 10, p), 0);
    EXPECT_EQ(p, (std::vector<std::int32_t>{0, 8, 10, 11, 10, 8, 0}));
    std::vector<std::int32_t> one(3);
    ASSERT_EQ(IMG_MORPH_PROFILE(1, 0, one), 0);
    EXPECT_EQ(one, (std::vector<std::int32_t>{0, 1, 0}));
    std::vector<std::int32_t> untouched(3, 9);
    EXPECT_EQ(IMG_MORPH_PROFILE(0, 10, untouched), -1);
    EXPECT_EQ(IMG_MORPH_PROFILE(2, 10, untouched), -1);  // 5 heights do not fit
    EXPECT_EQ(untouched, (std::vector<std::int32_t>(3, 9)));
}

// Holds the buffers of one opening: at() writes the input a, open() runs the routine, and out()
// reads the result c, so out() means something only after open(). Pixels lie row by row, x
// fastest. Member order matters, since b and c take their size from a.
struct Image {
    std::int32_t nx, ny;
    std::vector<std::int16_t> a, b, c;
    Image(std::int32_t w, std::int32_t h, std::int16_t v)
        : nx(w), ny(h), a(static_cast<std::size_t>(w * h), v), b(a.size()), c(a.size()) {}
    std::int16_t& at(std::int32_t x, std::int32_t y) { return a[static_cast<std::size_t>(y * nx + x)]; }
    std::int16_t out(std::int32_t x, std::int32_t y) const {
        return c[static_cast<std::size_t>(y * nx + x)];
    }
    StatusCode open(std::int32_t r, std::int32_t h) { return IMG_MORPH_OPEN(a, b, c, nx, ny, r, h); }
};

TEST(ImgMorph, ConstantImagesStayConstantAtAnyLevel) {
    // 4096 and above would be cut by an erosion that starts at 4096; the
    // extremes must not wrap.
    for (const std::int16_t v : {std::int16_t{0}, std::int16_t{100}, std::int16_t{5000},
                                 std::int16_t{32767}, std::int16_t{-32000}, std::int16_t{-4000}}) {
        SCOPED_TRACE(v);
        Image im(17, 11, v);
        // With radius 3 and height 10 the ball's top is 11, so a level of 32767 goes down to 32756
        // and comes back, and -32000 goes to -32011, still within 16 bits.
        ASSERT_EQ(im.open(3, 10), 0);
        EXPECT_TRUE(std::all_of(im.c.begin(), im.c.end(), [&](std::int16_t x) { return x == v; }));
    }
}

TEST(ImgMorph, NarrowSpikeGoesAndBroadPlateauStays) {
    Image im(21, 21, 100);
    im.at(10, 10) = 1000;
    ASSERT_EQ(im.open(3, 10), 0);
    // The ball's top stands 1 above its neighbours (11 against 10), so it can push a little way up
    // into the foot of the spike; hence a small range and not exactly 100.
    EXPECT_LE(im.out(10, 10), 102);
    EXPECT_GE(im.out(10, 10), 100);
    EXPECT_EQ(im.out(0, 0), 100);
    EXPECT_EQ(im.out(3, 17), 100);

    // A plateau much wider than the ball keeps its top; the result never
    // exceeds the image (an opening only lowers).
    Image wide(40, 40, 200);
    // The plateau is 20 pixels wide and a ball of radius 2 spans 5, so the ball fits under it
    // whole at (20, 20).
    for (std::int32_t y = 10; y < 30; ++y)
        for (std::int32_t x = 10; x < 30; ++x) wide.at(x, y) = 6000;
    ASSERT_EQ(wide.open(2, 5), 0);
    EXPECT_EQ(wide.out(20, 20), 6000);
    EXPECT_EQ(wide.out(2, 2), 200);
    for (std::size_t i = 0; i < wide.a.size(); ++i) EXPECT_LE(wide.c[i], wide.a[i]);
}

TEST(ImgMorph, ShiftedOperationsSkipWhatLeavesTheImage) {
    // 3 x 2 image; a shift by (1, 1) touches only output pixels (0..1, 0).
    const std::vector<std::int16_t> in{1, 2, 3, 4, 5, 6};
    std::vector<std::int16_t> out(6, 100);
    // Output (x, y) takes the smaller of itself and input (x + 1, y + 1) less 1: 5 - 1 = 4 and 6 -
    // 1 = 5. The other four would read outside the image and keep 100.
    IMG_MORPH_MIN_SHIFTED(in, out, 3, 2, 1, 1, 1);
    EXPECT_EQ(out, (std::vector<std::int16_t>{4, 5, 100, 100, 100, 100}));
    std::vector<std::int16_t> up(6, 0);
    // Here the height is added and the larger value kept: only (2, 1) has a source inside the
    // image, (0, 0), giving 1 + 2 = 3.
    IMG_MORPH_MAX_SHIFTED(in, up, 3, 2, 2, -2, -1);
    EXPECT_EQ(up, (std::vector<std::int16_t>{0, 0, 0, 0, 0, 3}));
    // Saturating: nothing wraps.
    const std::vector<std::int16_t> big{32760};
    // The outputs start at the far end of the range, so the shifted value must win: 32760 + 100 is
    // held at 32767, and below, -32760 - 100 at -32768.
    std::vector<std::int16_t> high{-32768};
    IMG_MORPH_MAX_SHIFTED(big, high, 1, 1, 100, 0, 0);
    EXPECT_EQ(high[0], 32767);
    const std::vector<std::int16_t> small{-32760};
    std::vector<std::int16_t> low{32767};
    IMG_MORPH_MIN_SHIFTED(small, low, 1, 1, 100, 0, 0);
    EXPECT_EQ(low[0], -32768);
}

TEST(ImgMorph, RefusedArguments) {
    Image im(4, 4, 7);
    // The mark -1 shows that a refused call leaves the result alone; the short buffer further down
    // has 15 places for 16 pixels.
    std::fill(im.c.begin(), im.c.end(), std::int16_t{-1});
    EXPECT_EQ(im.open(0, 10), -1);
    EXPECT_EQ(im.open(-2, 10), -1);
    std::vector<std::int16_t> short_out(15);
    EXPECT_EQ(IMG_MORPH_OPEN(im.a, im.b, short_out, 4, 4, 1, 1), -1);
    EXPECT_TRUE(std::all_of(im.c.begin(), im.c.end(), [](std::int16_t x) { return x == -1; }));
}

}  // namespace
}  // namespace drav
