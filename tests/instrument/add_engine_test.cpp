// The frame collection engine and the ADD command over the simulated
// instrument in virtual time: sub-exposures and the header totals, the test
// pattern and the linear flood table, widening a kept frame, failures, and
// ADD's questions, statuses, shutter calls, recording and auto-script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "config/cfgstore.h"
#include "corrections/correction_state.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "frames/fra_read.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "frames/hdr_from_config.h"
#include "instrument/add_cmd.h"
#include "instrument/add_engine.h"
#include "instrument/add_overlays.h"
#include "instrument/det_services.h"
#include "instrument/frame_baseline.h"
#include "instrument/gc_services.h"
#include "platform/instrument/sim_instrument.h"
#include "shell/cmd_support.h"
#include "shell/run_modes.h"
#include "support/err.h"
#include "support/scratch_buffer.h"
#include "ui/brk.h"
#include "ui/test_host.h"
#include "ui/viewport.h"

namespace drav {
namespace {

std::int64_t pixel_sum(std::int32_t n) {
    std::int64_t s = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) * static_cast<std::size_t>(n); ++i)
        s += FrameImage[i];
    return s;
}

template <typename T, std::size_t K = 1>
std::array<T, K> header_num(const HeaderItemKey& key) {
    std::array<T, K> v{};
    StatusCode s = 0;
    HDR_GET_NUM(FrameHeader, key, std::span<T>(v), s);
    EXPECT_EQ(s, 0) << std::string(key);
    return v;
}

class AddEngine : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        reset_instrument();
        system_config().frame_size = kN;
        flood_correction().size = kN;
        flood_correction().name.set("LINEAR");
        flood_set_linear_tables(flood_correction(), kN);
        ASSERT_EQ(DET_CONNECT(), 0);
        fresh_header();
        display_state().frame_invalid = 1;
    }
    void TearDown() override {
        reset_instrument();
        correction_state_reset();
        test::DisplayFixture::TearDown();
    }
    static void reset_instrument() {
        sim_instrument_reset();
        det_layer_services_reset();
        gc_services_reset();
        run_mode_flags_reset();
        brk_reset();
        bar_graph_profile_reset();
        add_settings_reset();
        SET_SCAN_FRAME_FLAG(0);
        std::fill(FrameImage.begin(), FrameImage.end(), 0);
    }
    static void fresh_header() {
        StatusCode s = 0;
        HDR_INIT_FROM_CONFIG(-1, FrameHeader, "New Frame", s);
        ASSERT_EQ(s, 0);
        const std::int32_t four = 4;
        HDR_PUT_NUM(FrameHeader, kHdrNpixelb, std::span<const std::int32_t>(&four, 1), s);
    }
    StatusCode addreq(float T, float S = 0.0F, std::int32_t pre_clear = 1,
                      std::int32_t count_limit = 2000000000, std::int32_t pattern = 0) {
        std::int32_t white = 0;
        return ADDREQ(1, FrameImage, FrameHeader, flood_correction(), T, count_limit, pre_clear,
                      pattern, 0, white, S, ADD_NO_CALLBACK);
    }

    static constexpr std::int32_t kN = 512;
    ScopedTestHost host{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
};

TEST_F(AddEngine, FreshCollectionFillsTheFrameAndTheHeader) {
    ASSERT_EQ(addreq(2.0F), 0);
    const std::int32_t ncounts = header_num<std::int32_t>(kHdrNcounts)[0];
    EXPECT_GT(ncounts, 0);
    const std::int64_t sum = pixel_sum(kN);
    EXPECT_NEAR(static_cast<double>(sum), ncounts, 0.01 * ncounts);
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], 2.0F);
    EXPECT_EQ(display_state().frame_invalid, 0);
}

}  // namespace
}  // namespace drav
