// RATEMETER: the read-out plan, the bar's full scale, filling and ticks, and
// the read-out loop with its ways out and log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "instrument/gc_services.h"
#include "instrument/ratemeter_cmd.h"
#include "settings/run_modes.h"
#include "shell/log.h"
#include "sim/sim_instrument.h"
#include "ui/brk.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {
namespace {

TEST(RatemeterPlan, CountAndSeconds) {
    struct Case {
        float T, I;
        std::int32_t n;
        float s;
    };
    const Case cases[] = {
        {3.0F, 0.5F, 6, 0.5F},  // six read-outs
        {1.0F, 0.4F, 3, 0.4F},  // 2.5 rounds to 3
        {2.0F, 0.0F, 1, 2.0F},  // no interval: one of T
        {1.0F, 5.0F, 1, 1.0F},  // interval above T: one of T
        {1.0F, 3.0F, 1, 1.0F},  // 1/3 rounds to 0, held to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.T) + " / " + std::to_string(c.I));
        const RatemeterPlan p = ratemeter_plan(c.T, c.I);
        EXPECT_EQ(p.count, c.n);
        EXPECT_FLOAT_EQ(p.seconds, c.s);
    }
}

TEST(RatemeterBar, FullScale) {
    struct Case {
        std::int32_t v, F, expect;
    };
    const Case cases[] = {
        {150, 2, 500},     // 300 rounded up
        {20, 500, 50},     // below 5 %: shrinks
        {0, 2, 2},         // 0 under 2: at least 2
        {-1, 2, 2},        // a library that does not count
        {25, 500, 500},    // exactly 5 %: kept
        {500, 500, 500},   // at the full scale: kept
        {510, 500, 2000},  // above: 1020 up to 2000
        {2147483647, 2, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " under " + std::to_string(c.F));
        EXPECT_EQ(ratemeter_full_scale(c.v, c.F), c.expect);
    }
}

TEST(RatemeterBar, FillHeightAndTicks) {
    EXPECT_EQ(ratemeter_fill_height(0, 384, 2), 0);
    EXPECT_EQ(ratemeter_fill_height(-1, 384, 2), -192);  // the clamps of the fills cover it
    EXPECT_EQ(ratemeter_fill_height(150, 384, 500), 115);  // 114.9
    EXPECT_EQ(ratemeter_fill_height(500, 384, 500), 383);
    EXPECT_EQ(ratemeter_fill_height(2147483647, 384, 2147483647), 383);  // 64-bit product
    EXPECT_EQ(ratemeter_fill_height(2147483647, 384, 2), 383);
    const std::vector<std::int32_t> expect{38, 77, 115, 154, 192, 230, 269, 307, 346};
    for (std::int32_t k = 1; k <= 9; ++k) EXPECT_EQ(ratemeter_tick_rise(k, 384), expect[k - 1]);
}

// The bar as drawn in the image area: L = 384, ratio 5 (77 wide, ticks 3 and
// 6 long), in colours of its own on a cleared area.
class RatemeterBarPixels : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        ratemeter_reset();
        StatusCode status = 0;
        WIN_VIEWPORT(1, viewport, status);
        ASSERT_EQ(status, 0);
        std::int32_t ax = 0, ay = 0;
        WIN_AREA_RECT(1, ax, ay, area_w, area_h, status);
        ASSERT_GE(area_w, kX + 200);
        ASSERT_GE(area_h, kY + kL);
    }
    void TearDown() override {
        ratemeter_reset();
        test::DisplayFixture::TearDown();
    }
    void clear_area() {
        StatusCode status = 0;
        V_SELECT(viewport, status);
        V_SET_BACKGROUND(kUntouched);
        V_CLEAR(0, 0, 9999, 9999);
    }
    void draw(std::int32_t value, std::int32_t drawn) {
        std::int32_t x = kX, y = kY, length = kL, ratio = 5, vp = viewport;
        std::int32_t fg = kFg, bg = kBg, border = kBorder, a = 1, b = 1;
        RATEMETER_BARGRAPH(value, x, y, length, ratio, vp, fg, bg, border, a, b, drawn,
                           full_scale);
    }
    std::int32_t pixel(std::int32_t x, std::int32_t y) {
        StatusCode status = 0;
        V_SELECT(viewport, status);
        std::uint8_t p = 0;
        V_GET_IMAGE(std::span<std::uint8_t>(&p, 1), x, y, 1, 1);
        return p;
    }
    // The label written at (xl, y) right of the bar (vertical code 0: its
    // cells span row y), read back as its length in characters, each a
    // solid cell w wide: the foreground pixels along row y from xl.
    std::size_t label_length(std::int32_t y, std::int32_t w) {
        const std::int32_t xl = kX + kT + std::max(1, w / 2);
        std::int32_t n = 0;
        while (xl + n < area_w && pixel(xl + n, y) == kFg) ++n;
        EXPECT_EQ(n % w, 0) << "row " << y;
        EXPECT_NE(pixel(xl - 1, y), kFg) << "row " << y;
        return static_cast<std::size_t>(n / w);
    }
    static constexpr std::int32_t kX = 40, kY = 10, kL = 384, kT = 77;
    static constexpr std::int32_t kUntouched = 1, kFg = 10, kBg = 3, kBorder = 20;
    std::int32_t viewport = 0, area_w = 0, area_h = 0;
    std::int32_t full_scale = 2;
};

TEST_F(RatemeterBarPixels, FillOutlineTicksAndLabels) {
    clear_area();
    std::int32_t w = 0, h = 0, d = 0;
    V_SET_TEXT_SIZE(1, 1, 0);
    V_TEXT_EXTENT("M", w, h, d);

    struct Case {
        std::int32_t value;
        std::int32_t drawn;
        std::int32_t full_scale;    // after the call
        std::int32_t top;           // first filled row: y + L - f
        bool outline;               // outline and ticks drawn by this call
        std::string full_scale_label;  // "": not labelled by this call
        std::string value_label;
    };
    const Case cases[] = {
        {150, 0, 500, kY + kL - 115, true, "500", "150"},  // f = 115
        {151, 1, 500, kY + kL - 116, false, "", "151"},    // same full scale: not labelled again
        {20, 1, 50, kY + kL - 153, false, "50", "20"},     // shrinks to 50: f = 153
        {1234, 1, 5000, kY + kL - 95, false, "5,000", "1,234"},  // f = 94.5 rounded
        {-1, 1, 2, kY + kL - 2, false, "2", "-1"},         // no count: an empty bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        clear_area();
        draw(c.value, c.drawn);
        EXPECT_EQ(full_scale, c.full_scale);
        for (const std::int32_t col : {kX + 2, kX + kT / 2, kX + kT - 3}) {
            // the empty part from row y + 2, the filled part down to row y + L - 3
            EXPECT_EQ(pixel(col, kY + 2), kBg);
            EXPECT_EQ(pixel(col, c.top - 1), kBg);
            if (c.top <= kY + kL - 3) {
                EXPECT_EQ(pixel(col, c.top), kFg);
                EXPECT_EQ(pixel(col, kY + kL - 3), kFg);
            }
        }
        // two columns and two rows inside the outline stay as they were
        EXPECT_EQ(pixel(kX + 1, kY + kL / 2), kUntouched);
        EXPECT_EQ(pixel(kX + kT - 2, kY + kL - 2), kUntouched);
        EXPECT_EQ(pixel(kX + kT / 2, kY + 1), kUntouched);

        // the outline in solid lines
        const std::int32_t edge = c.outline ? kBorder : kUntouched;
        for (std::int32_t r = kY; r < kY + kL; ++r) {
            ASSERT_EQ(pixel(kX, r), edge) << "left edge, row " << r;
            ASSERT_EQ(pixel(kX + kT - 1, r), edge) << "right edge, row " << r;
        }
        for (std::int32_t col = kX; col < kX + kT; ++col) {
            ASSERT_EQ(pixel(col, kY), edge) << "top edge, column " << col;
            ASSERT_EQ(pixel(col, kY + kL - 1), edge) << "bottom edge, column " << col;
        }
        const std::int32_t rises[] = {38, 77, 115, 154, 192, 230, 269, 307, 346};
        for (std::int32_t k = 1; k <= 9; ++k) {
            const std::int32_t row = kY + kL - 1 - rises[k - 1];
            const std::int32_t len = k == 5 ? 6 : 3;
            EXPECT_EQ(pixel(kX - len + 1, row), edge) << "tick " << k;
            EXPECT_EQ(pixel(kX - len, row), kUntouched) << "tick " << k;
        }

        EXPECT_EQ(label_length(kY, w), c.full_scale_label.size());
        EXPECT_EQ(label_length(kY + kL / 2, w), c.value_label.size());  // always
    }
}

class Ratemeter : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        reset();
        RatemeterServices& s = ratemeter_services();
        s.read_out = [this](float seconds, std::int32_t, std::int32_t& counts,
                            std::int32_t& flags, float& elapsed, StatusCode& status) {
            reads.push_back(seconds);
            starts.push_back(elapsed);
            counts = 1000 * static_cast<std::int32_t>(reads.size());
            flags = reads.size() == flags_at ? 2 : 0;
            elapsed = seconds;
            status = reads.size() == break_at ? 1150 * 65536 + 10 : 0;
            if (reads.size() == break_at) BRK_SET(1);
        };
        s.inkey = [this] {
            ++keys_read;
            return reads.size() == esc_at ? 27 : -1;
        };
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn text) {
            log.emplace_back(text);
            return 0;
        };
    }
    void TearDown() override {
        reset();
        test::DisplayFixture::TearDown();
    }
    static void reset() {
        ratemeter_reset();
        log_services_reset();
        gc_services_reset();
        sim_instrument_reset();
        run_mode_flags_reset();
        brk_reset();
    }
    std::int32_t count_lines(const std::string& prefix) const {
        std::int32_t n = 0;
        for (const std::string& l : log) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<float> reads, starts;
    std::vector<std::string> log;
    std::size_t flags_at = 0, break_at = 0, esc_at = 0;
    std::int32_t keys_read = 0;
};

TEST_F(Ratemeter, ReadOutsOfThePlan) {
    EXPECT_EQ(RATEREQ(0, 3.0F, 0.5F, 0), 0);
    EXPECT_EQ(reads, std::vector<float>(6, 0.5F));
    // the elapsed seconds passed in count on: 0, 0.5, 1.0, ...
    EXPECT_FLOAT_EQ(starts[0], 0.0F);
    EXPECT_FLOAT_EQ(starts[5], 2.5F);
    // one log line per read-out that did not end the loop
    EXPECT_EQ(count_lines("!> Ratemeter counts:"), 5);
    EXPECT_NE(std::find(log.begin(), log.end(), "!> Ratemeter counts:            1000"), log.end());

    reads.clear();
    starts.clear();
    EXPECT_EQ(RATEREQ(0, 1.0F, 0.4F, 0), 0);
    ASSERT_EQ(reads.size(), 3U);
    EXPECT_FLOAT_EQ(starts[2], 0.8F);  // A reaches 1.2 after the third
}

TEST_F(Ratemeter, DeviceCalls) {
    sim_instrument().controller_open = true;
    run_mode_flags().no_goniometer = 0;
    std::vector<std::string>& calls = sim_instrument().call_log;
    for (float T : {0.0F, -1.0F}) {
        EXPECT_EQ(RATEREQ(0, T, 0.5F, 1), 0);
        EXPECT_TRUE(reads.empty());
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(RATEREQ(0, 1.0F, 0.5F, 1), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"shutter 1", "enable", "shutter 0", "disable"}));
    calls.clear();
    EXPECT_EQ(RATEREQ(0, 1.0F, 0.5F, 0), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"enable", "disable"}));
}

TEST_F(Ratemeter, OneReadOutWithoutKeys) {
    EXPECT_EQ(RATEREQ(0, 2.0F, 0.0F, 0), 0);
    EXPECT_EQ(reads, std::vector<float>{2.0F});
    EXPECT_EQ(keys_read, 0);
    reads.clear();
    EXPECT_EQ(RATEREQ(0, 1.0F, 4.0F, 0), 0);
    EXPECT_EQ(reads, std::vector<float>{1.0F});
}

TEST_F(Ratemeter, WaysOut) {
    esc_at = 2;
    EXPECT_EQ(RATEREQ(0, 3.0F, 0.5F, 0), 0);
    EXPECT_EQ(reads.size(), 2U);
    EXPECT_EQ(count_lines("!> Ratemeter counts:"), 2);  // the Esc turn still logs

    reads.clear();
    log.clear();
    esc_at = 0;
    flags_at = 3;
    EXPECT_EQ(RATEREQ(0, 3.0F, 0.5F, 0), 0);
    EXPECT_EQ(reads.size(), 3U);
    EXPECT_EQ(count_lines("!> Ratemeter counts:"), 2);

    reads.clear();
    flags_at = 0;
    break_at = 2;
    EXPECT_EQ(RATEREQ(0, 3.0F, 0.5F, 0), 1150 * 65536 + 10);
    EXPECT_EQ(reads.size(), 2U);
}

}  // namespace
}  // namespace drav
