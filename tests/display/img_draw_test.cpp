#include "display/img_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

class ImgDrawTest : public ::testing::Test {
protected:
    void TearDown() override {
        img_draw_reset();
        viewport_reset();
        vlib_reset();
    }
    // A main window of w x h (viewport 1, current).
    static void open(std::int32_t w, std::int32_t h) {
        img_draw_reset();
        viewport_reset();
        vlib_reset();
        ASSERT_EQ(V_ALLOC_PALETTE(), 0);
        ASSERT_EQ(V_OPEN(0, 0, w, h, 0, "", {}, 0), 1);
    }
    static std::int32_t level(int x, int y) { return v_colour_index(display_device().surface.at(x, y)); }

    // A columns x rows array of bpp-byte counts, little-endian.
    static std::vector<std::uint8_t> array(std::int32_t bpp, std::int32_t columns, std::int32_t rows,
                                           std::int64_t (*count)(int c, int r)) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(bpp * columns * rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const auto v = static_cast<std::uint32_t>(count(c, r));
                for (int b = 0; b < bpp; ++b)
                    out[static_cast<std::size_t>((r * columns + c) * bpp + b)] =
                        static_cast<std::uint8_t>(v >> (8 * b));
            }
        return out;
    }
    static float draw(const std::vector<std::uint8_t>& px, std::int32_t bpp, std::int32_t columns,
                      std::int32_t rows, std::int32_t lower, std::int32_t upper,
                      ImgInterruptRoutine interrupt = nullptr) {
        float mag = -7.0F;
        IMG_DRAW_FRAME(px, columns, rows, bpp, 0, 0, columns, rows, lower, upper, mag, interrupt);
        return mag;
    }
};

struct LevelCase {
    std::int32_t bpp, lower, upper, log;
    std::int64_t count;
    std::int32_t level;
};

const LevelCase kLevelCases[] = {
    {4, 0, 255, 0, 255, 63},          {4, 0, 255, 0, 4, 1},
    {4, 0, 256, 0, 256, 63},          {4, 0, 256, 0, 128, 31},  // shift 0 for 256
    {4, 100, 1100, 0, 1100, 63},      {4, 100, 1100, 0, 50, 0},
    {4, 100, 1100, 0, 600, 31},       {4, -100, 100, 0, -50, 15},
    {4, 10, 10, 0, 10, 0},            {4, 10, 10, 0, 11, 63},
    {4, 10, 5, 0, 1000, 0},           {4, 10, 9, 0, 1000, 0},  // upper just below lower
    {4, INT_MIN, INT_MAX, 0, INT_MAX, 63}, {4, INT_MIN, INT_MAX, 0, INT_MIN, 0},
    {2, 0, 65535, 0, 65535, 63},      {2, 0, 65535, 0, 40000, 39},  // read unsigned
    {1, 0, 255, 0, 200, 50},          {1, 10, 5, 0, 11, 63},  // as 10..11
    {1, 10, 5, 0, 12, 63},
    {4, 10, 10000, 1, 10, 0},         {4, 10, 10000, 1, 5, 0},
    {4, 10, 10000, 1, 100, 21},       {4, 10, 10000, 1, 10000, 63},
    {4, 10, 10000, 1, 20000, 63},     {4, 10, 19, 1, 15, 0},   // ratio 1: flat
    {4, 10, 19, 1, 19, 0},            {4, 0, 0, 1, 50, 0},
    {2, 1, 65535, 1, 65535, 63},
    // Counts below the lower limit (negative differences) take the
    // lowest colour.
    {4, 0, 255, 0, -5, 0},            {4, 0, 100000, 0, -70000, 0},
    {4, 0, 100, 0, INT_MIN, 0},       {4, 10, 10000, 1, -50, 0},
    {4, INT_MIN, INT_MAX, 0, -1, 31}, {4, -5, INT_MAX, 0, INT_MIN, 0},
    {4, -5, INT_MAX, 0, INT_MAX, 63}, {4, 1000, 5095, 0, 1015, 0},
    {4, 1000, 5095, 0, 1016, 0},      {4, 1000, 5095, 0, 1064, 1},
    {2, 1000, 5095, 0, 5000, 62},     {2, 1000, 5095, 0, 999, 0},
    // Fewer counts than levels: the upper limit is the highest level, and
    // the counts between spread evenly (count c of 0..7 at 9c, as the
    // colour bar labels them), the same at every pixel width.
    {4, 0, 7, 0, 7, 63},              {4, 0, 7, 0, 8, 63},
    {4, 0, 7, 0, 1, 9},               {2, 0, 7, 0, 4, 36},
    {1, 0, 7, 0, 3, 27},              {1, 0, 7, 0, 7, 63},
    {2, 0, 7, 0, 7, 63},              {4, 10, 40, 0, 40, 63},
    {4, 10, 40, 0, 41, 63},           {4, 10, 40, 0, 13, 6},
    {2, 10, 40, 0, 14, 8},            {1, 10, 40, 0, 11, 2},
    {4, 10, 40, 0, 10, 0},            {4, 0, 62, 0, 62, 63},
    {4, 0, 63, 0, 62, 62},            {4, 0, 63, 0, 63, 63},
};

TEST_F(ImgDrawTest, CountsBecomeLevels) {
    open(4, 4);
    for (const LevelCase& c : kLevelCases) {
        static std::int64_t value;
        value = c.count;
        const auto px = array(c.bpp, 1, 1, [](int, int) { return value; });
        IMG_SET_LOG_SCALE(c.log);
        draw(px, c.bpp, 1, 1, c.lower, c.upper);
        EXPECT_EQ(level(0, 0), c.level) << c.bpp << " " << c.lower << ".." << c.upper << " log "
                                        << c.log << " count " << c.count;
        EXPECT_EQ(level(3, 3), c.level);  // magnified 4 times
    }
}

// The same levels where a row is long enough to be converted a run of
// pixels at a time: the count at the start, the end and across the seam of
// a run, between pixels of the lowest level.
TEST_F(ImgDrawTest, CountsBecomeLevelsAlongLongRows) {
    constexpr int kColumns = 300;
    open(kColumns, 1);
    for (const LevelCase& c : kLevelCases) {
        if (c.bpp == 1 || c.log != 0) continue;
        static std::int64_t value, filler;
        value = c.count;
        filler = c.bpp == 4 ? INT_MIN : 0;
        const auto px = array(c.bpp, kColumns, 1, [](int x, int) { return x % 3 == 0 ? value : filler; });
        draw(px, c.bpp, kColumns, 1, c.lower, c.upper);
        for (int x = 0; x < kColumns; ++x)
            ASSERT_EQ(level(x, 0), x % 3 == 0 ? c.level : 0)
                << c.bpp << " " << c.lower << ".." << c.upper << " count " << c.count << " at " << x;
    }
}

// Shrunk by 2 (long rows): each output pixel has the level of the largest
// count of its 2 x 2 block, from the region's first column on, whatever the
// lower counts beside it; the same cases as above.
TEST_F(ImgDrawTest, CountsBecomeLevelsWhenShrunkByTwo) {
    constexpr int kWindow = 300, kColumns = 2 * kWindow + 1, kRows = 4;
    open(kWindow, 2);
    for (const LevelCase& c : kLevelCases) {
        if (c.bpp == 1 || c.log != 0) continue;
        for (const int first_column : {0, 1}) {
            static std::int64_t value, filler;
            static int first;
            value = c.count;
            first = first_column;
            // Beside it in its block the lowest counts there are.
            filler = c.bpp == 4 ? INT_MIN : 0;
            const auto px = array(c.bpp, kColumns, kRows, [](int x, int y) {
                return (x - first) % 2 == 0 && y % 2 == 1 ? value : filler;
            });
            float mag = 0.0F;
            IMG_DRAW_FRAME(px, kColumns, kRows, c.bpp, first_column, 0, 2 * kWindow, kRows, c.lower,
                           c.upper, mag, nullptr);
            ASSERT_FLOAT_EQ(mag, 0.5F);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kWindow; ++x)
                    ASSERT_EQ(level(x, y), c.level) << c.bpp << " " << c.lower << ".." << c.upper << " count "
                                                    << c.count << " first " << first_column << " at " << x
                                                    << "," << y;
        }
    }
}

// 1-byte counts 4 x the level, a pattern that tells pixels apart.
std::int64_t pattern(int c, int r) { return 4 * ((r * 7 + c * 3) % 64); }
std::int32_t pattern_level(int c, int r) { return static_cast<std::int32_t>(pattern(c, r) / 4); }
// The level a shrink by k shows at output pixel (x, y): the largest of its
// k x k block, so that a line one pixel wide is never dropped.
std::int32_t shrunk_level(int x, int y, int k) {
    std::int32_t top = 0;
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) top = std::max(top, pattern_level(x * k + i, y * k + j));
    return top;
}

TEST_F(ImgDrawTest, MagnificationFollowsTheViewportAndAShrinkShowsTheLargestOfEachBlock) {
    struct Case {
        std::int32_t size;
        float magnification;
    };
    const Case cases[] = {{8, 1.0F}, {4, 2.0F}, {2, 4.0F}, {16, 0.5F}, {24, 1.0F / 3}, {15, 1.0F}};
    for (const Case& c : cases) {
        open(8, 8);
        const auto px = array(1, c.size, c.size, pattern);
        EXPECT_FLOAT_EQ(draw(px, 1, c.size, c.size, 0, 255), c.magnification) << c.size;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int col = x, row = y;
                if (c.magnification > 1.0F) {
                    const int k = static_cast<int>(c.magnification);
                    col = x / k;
                    row = y / k;
                } else if (c.magnification < 1.0F) {
                    const int k = static_cast<int>(1.0F / c.magnification + 0.5F);
                    ASSERT_EQ(level(x, y), shrunk_level(x, y, k)) << c.size << " at " << x << "," << y;
                    continue;
                }
                ASSERT_EQ(level(x, y), pattern_level(col, row)) << c.size << " at " << x << "," << y;
            }
    }
}

// A shrunk region shows in each screen pixel the level of the largest count
// of its k x k block: the picture is that of the block maxima drawn as they
// are.  Counts over the whole range of each width (low ones with a bright
// pixel here and there, as rings shrunk are), regions inside a wider array,
// shrinks the folds know at compile time and others, blocks that end within
// a run of columns, and rows and columns left over at the right and bottom.
TEST_F(ImgDrawTest, AShrunkRegionShowsTheLevelsOfItsBlockMaxima) {
    struct Case {
        std::int32_t columns, rows, first_column, first_row, window_w, window_h, k;
    };
    const Case cases[] = {
        {2048, 64, 0, 0, 512, 16, 4},  // the widest region
        {601, 201, 3, 1, 300, 100, 2}, {902, 302, 0, 2, 300, 100, 3},
        {501, 253, 5, 0, 100, 50, 5},  {700, 357, 1, 3, 100, 50, 7},
        {1600, 403, 2, 5, 200, 50, 8},
    };
    struct Width {
        std::int32_t bpp, lower, upper;
        std::int64_t least, most;  // the range of the counts
    };
    const Width widths[] = {{1, 0, 255, 0, 255},
                            {2, 100, 60000, 0, 65535},
                            {4, -5000, 3000000, -2147483647 - 1, 2147483647}};
    const auto put = [](std::vector<std::uint8_t>& bytes, std::size_t i, std::int32_t bpp, std::int64_t count) {
        const auto v = static_cast<std::uint32_t>(count);
        for (int b = 0; b < bpp; ++b)
            bytes[i * static_cast<std::size_t>(bpp) + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    for (const Case& c : cases)
        for (const Width& w : widths) {
            const std::int32_t row_length = c.first_column + c.columns + 3;
            const std::int32_t row_count = c.first_row + c.rows + 2;
            std::vector<std::int64_t> counts(static_cast<std::size_t>(row_length) * row_count);
            std::vector<std::uint8_t> px(counts.size() * static_cast<std::size_t>(w.bpp));
            std::uint64_t seed = 88172645463325252ULL + static_cast<std::uint64_t>(c.k * 8 + w.bpp);
            const auto span = static_cast<std::uint64_t>(w.most - w.least) + 1;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                const std::uint64_t r = seed >> 8;
                counts[i] = w.least + static_cast<std::int64_t>(r % 23 == 0 ? r % span : r % (span / 16 + 1));
                put(px, i, w.bpp, counts[i]);
            }
            // The block maxima as an array of their own.
            const std::int32_t out_w = std::min(c.columns / c.k, c.window_w);
            const std::int32_t out_h = std::min(c.rows / c.k, c.window_h);
            std::vector<std::uint8_t> maxima(static_cast<std::size_t>(out_w) * out_h * w.bpp);
            for (int y = 0; y < out_h; ++y)
                for (int x = 0; x < out_w; ++x) {
                    const std::int64_t x0 = c.first_column + x * c.k, y0 = c.first_row + y * c.k;
                    std::int64_t top = counts[static_cast<std::size_t>(y0 * row_length + x0)];
                    for (std::int64_t j = y0; j < y0 + c.k; ++j)
                        for (std::int64_t i = x0; i < x0 + c.k; ++i)
                            top = std::max(top, counts[static_cast<std::size_t>(j * row_length + i)]);
                    put(maxima, static_cast<std::size_t>(y * out_w + x), w.bpp, top);
                }
            for (const int log : {0, 1}) {
                const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows) + " by " +
                                         std::to_string(c.k) + ", " + std::to_string(w.bpp) + " bytes, log " +
                                         std::to_string(log);
                // The maxima drawn as they are.
                open(out_w, out_h);
                IMG_SET_LOG_SCALE(log);
                ASSERT_FLOAT_EQ(draw(maxima, w.bpp, out_w, out_h, w.lower, w.upper), 1.0F) << what;
                std::vector<std::int32_t> expected;
                for (int y = 0; y < out_h; ++y)
                    for (int x = 0; x < out_w; ++x) expected.push_back(level(x, y));

                // The same picture whether one thread folds the blocks or several.
                for (const std::int32_t threads : {1, 3, 8}) {
                    img_draw_state().fold_threads = threads;
                    open(c.window_w, c.window_h);
                    IMG_SET_LOG_SCALE(log);
                    float mag = 0.0F;
                    IMG_DRAW_FRAME(px, row_length, row_count, w.bpp, c.first_column, c.first_row, c.columns,
                                   c.rows, w.lower, w.upper, mag, nullptr);
                    ASSERT_FLOAT_EQ(mag, 1.0F / static_cast<float>(c.k)) << what;
                    for (int y = 0; y < out_h; ++y)
                        for (int x = 0; x < out_w; ++x)
                            ASSERT_EQ(level(x, y), expected[static_cast<std::size_t>(y * out_w + x)])
                                << what << ", " << threads << " threads, at " << x << "," << y;
                }
            }
        }
}

TEST_F(ImgDrawTest, NothingIsDrawnForAnEmptyOrOutsideRegionAndTheFlagsAreClearedAlways) {
    open(8, 8);
    const auto px = array(4, 8, 8, [](int, int) -> std::int64_t { return 1000; });
    struct Case {
        std::int32_t first_column, first_row, columns, rows;
    };
    const Case cases[] = {{0, 0, 0, 8}, {0, 0, 8, 0}, {0, 0, -1, 8}, {0, 0, 8, -3},
                          {1, 0, 8, 8}, {0, 1, 8, 8}, {-1, 0, 4, 4}};
    for (const Case& c : cases) {
        IMG_SET_LOG_SCALE(1);
        IMG_SET_CIRCLE_MASK(1);
        float mag = -7.0F;
        IMG_DRAW_FRAME(px, 8, 8, 4, c.first_column, c.first_row, c.columns, c.rows, 0, 100, mag,
                       nullptr);
        EXPECT_EQ(mag, -7.0F);
        EXPECT_EQ(level(0, 0), 0);
        EXPECT_EQ(img_draw_state().log_flag, 0);
        EXPECT_EQ(img_draw_state().circle_flag, 0);
    }
    // After a drawing too: the next one is linear again.
    IMG_SET_LOG_SCALE(1);
    IMG_SET_CIRCLE_MASK(1);
    draw(px, 4, 8, 8, 0, 2000);
    EXPECT_EQ(img_draw_state().log_flag, 0);
    EXPECT_EQ(img_draw_state().circle_flag, 0);
    EXPECT_EQ(img_draw_state().key_log, 1);
}

TEST_F(ImgDrawTest, TheLevelTableIsRebuiltOnlyWhenItsKeyChanges) {
    open(8, 8);
    const auto px = array(4, 8, 8, pattern);
    draw(px, 4, 8, 8, 0, 255);
    draw(px, 4, 8, 8, 0, 255);
    EXPECT_EQ(img_draw_state().table_builds, 1);
    IMG_SET_LOG_SCALE(1);
    draw(px, 4, 8, 8, 0, 255);  // only the mode changed
    EXPECT_EQ(img_draw_state().table_builds, 2);
    IMG_SET_LOG_SCALE(-1);  // the mode of the last drawing
    EXPECT_EQ(img_draw_state().log_flag, 1);
    draw(px, 4, 8, 8, 0, 255);
    EXPECT_EQ(img_draw_state().table_builds, 2);
    draw(px, 4, 8, 8, 0, 255);  // linear again
    EXPECT_EQ(img_draw_state().table_builds, 3);
    IMG_SET_LOG_SCALE(-1);
    EXPECT_EQ(img_draw_state().log_flag, 0);
}

int g_interrupt_calls = 0;
std::int32_t stop_at_once() { return ++g_interrupt_calls, 1; }
std::int32_t never_stop() { return ++g_interrupt_calls, 0; }

TEST_F(ImgDrawTest, TheInterruptIsAskedEveryTenthRowAndStopsTheDrawing) {
    open(32, 32);
    const auto px = array(1, 16, 16, [](int, int) -> std::int64_t { return 255; });
    g_interrupt_calls = 0;
    draw(px, 1, 16, 16, 0, 255, stop_at_once);  // magnified 2 times
    EXPECT_EQ(g_interrupt_calls, 1);
    EXPECT_EQ(level(0, 0), 63);
    EXPECT_EQ(level(31, 1), 63);  // the first row's two copies
    EXPECT_EQ(level(0, 2), 0);

    open(25, 25);
    const auto tall = array(1, 25, 25, [](int, int) -> std::int64_t { return 255; });
    g_interrupt_calls = 0;
    draw(tall, 1, 25, 25, 0, 255, never_stop);
    EXPECT_EQ(g_interrupt_calls, 3);  // after rows 1, 11, 21
    EXPECT_EQ(level(24, 24), 63);
}

TEST_F(ImgDrawTest, APoleFigureIsDrawnInsideItsCircle) {
    open(512, 512);
    const auto px = array(1, 512, 512, [](int, int) -> std::int64_t { return 255; });
    IMG_SET_CIRCLE_MASK(1);
    draw(px, 1, 512, 512, 0, 255);
    const std::int32_t bg = V_COLOR_WINBG();
    const std::int32_t rim = V_COLOR_BORDER();
    // Top row: all outside, the rim (17 columns) next to the middle.
    EXPECT_EQ(level(0, 0), bg);
    EXPECT_EQ(level(238, 0), bg);
    EXPECT_EQ(level(239, 0), rim);
    EXPECT_EQ(level(272, 0), rim);
    EXPECT_EQ(level(273, 0), bg);
    // The middle row: one rim column at the left, one outside at the right.
    EXPECT_EQ(level(0, 255), rim);
    EXPECT_EQ(level(1, 255), 63);
    EXPECT_EQ(level(510, 255), 63);
    EXPECT_EQ(level(511, 255), bg);
    // Mirrored below the middle.
    EXPECT_EQ(level(0, 511), bg);
    EXPECT_EQ(level(256, 300), 63);
    // The mask is one-shot.
    draw(px, 1, 512, 512, 0, 255);
    EXPECT_EQ(level(0, 0), 63);
}

TEST_F(ImgDrawTest, AShrunkPoleFigureKeepsItsCircleInOutputColumns) {
    open(256, 256);
    const auto px = array(1, 512, 512, [](int, int) -> std::int64_t { return 255; });
    IMG_SET_CIRCLE_MASK(1);
    EXPECT_FLOAT_EQ(draw(px, 1, 512, 512, 0, 255), 0.5F);
    const std::int32_t bg = V_COLOR_WINBG();
    const std::int32_t rim = V_COLOR_BORDER();
    // Output row 0 is array row 2 (margin 240, four rows further in 220):
    // outside 0..119 and 136..255, rims of 11 columns next to the inside.
    const std::pair<int, std::int32_t> top[] = {{0, bg},    {108, bg},  {109, rim}, {119, rim},
                                                {120, 63},  {135, 63},  {136, rim}, {146, rim},
                                                {147, bg},  {255, bg}};
    for (const auto& [x, colour] : top) EXPECT_EQ(level(x, 0), colour) << x;
    // The middle output row (array row 256): only the last column is rim.
    EXPECT_EQ(level(0, 127), 63);
    EXPECT_EQ(level(254, 127), 63);
    EXPECT_EQ(level(255, 127), rim);
}

// Frames of hundreds of rows: every row lands where it belongs, drawn as it
// is or shrunk.
TEST_F(ImgDrawTest, TallFramesAreDrawnRowForRow) {
    struct Case {
        std::int32_t columns, rows, window;
        float magnification;
    };
    const Case cases[] = {{300, 300, 300, 1.0F}, {257, 257, 257, 1.0F}, {600, 600, 300, 0.5F},
                          {1200, 1200, 400, 1.0F / 3}};
    for (const Case& c : cases) {
        open(c.window, c.window);
        const auto px = array(1, c.columns, c.rows, pattern);
        ASSERT_FLOAT_EQ(draw(px, 1, c.columns, c.rows, 0, 255), c.magnification) << c.rows;
        const int k = static_cast<int>(1.0F / c.magnification + 0.5F);
        for (int y = 0; y < c.window; ++y)
            for (int x = 0; x < c.window; ++x)
                ASSERT_EQ(level(x, y), k == 1 ? pattern_level(x, y) : shrunk_level(x, y, k))
                    << c.rows << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace drav
