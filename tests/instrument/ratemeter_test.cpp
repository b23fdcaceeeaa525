// RATEMETER: the read-out plan, the bar's full scale, filling and ticks, and
// the read-out loop with its ways out and log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "instrument/gc_services.h"
#include "instrument/ratemeter_cmd.h"
#include "platform/instrument/sim_instrument.h"
#include "shell/log.h"
#include "shell/run_modes.h"
#include "ui/brk.h"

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
