// The frame collection engine and the ADD command over the simulated
// instrument in virtual time: sub-exposures and the header totals, the test
// pattern and the linear flood table, widening a kept frame, failures, and
// ADD's questions, statuses, shutter calls, recording and auto-script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_fixture.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/fra_read.h"
#include "frames/frame_baseline.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/add_cmd.h"
#include "instrument/add_engine.h"
#include "instrument/add_overlays.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "instrument/hdr_from_config.h"
#include "settings/cfgstore.h"
#include "settings/correction_state.h"
#include "settings/run_modes.h"
#include "shell/cmd_support.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_script.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "support/err.h"
#include "support/scratch_buffer.h"
#include "support/text.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/keys.h"
#include "ui/remote.h"
#include "ui/display_palette.h"
#include "ui/screen_areas.h"
#include "ui/test_host.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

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
        frame_memory().frame_invalid = 1;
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
    EXPECT_EQ(frame_memory().frame_invalid, 0);
}


// A count limit that ends the collection early: ELAPSDR is the time the
// detector counted (ELAPSDA's), the counts hold to the limit on every
// detector kind (a CCD's read noise counted), and the notice says why it
// ended, on the status line and in the log.
TEST_F(AddEngine, TheCountLimitEndsTheCollectionAndSaysSo) {
    struct Case {
        const char* what;
        std::int32_t detector_type;
        std::int32_t limit;
    };
    const Case cases[] = {
        {"multiwire", kDetectorMultiwire, 200000},
        {"CCD", kDetectorCcd, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_instrument().detector_type = c.detector_type;
        sim_instrument().shutter = 1;
        std::vector<std::string> lines, logged;
        cmd_services().status_line = [&](TextIn t) { lines.emplace_back(text_trim(t)); };
        cmd_services().log_write = [&](TextIn t, std::int32_t) {
            logged.emplace_back(text_trim(t));
            return 0;
        };
        fresh_header();
        frame_memory().frame_invalid = 1;
        ASSERT_EQ(addreq(30.0F, 0.0F, 1, c.limit), 0);
        const float elapsda = header_num<float>(kHdrElapsda)[0];
        EXPECT_GT(elapsda, 0.0F);
        EXPECT_LT(elapsda, 29.0F);
        EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], elapsda);
        const std::int32_t ncounts = header_num<std::int32_t>(kHdrNcounts)[0];
        EXPECT_LE(ncounts, c.limit + c.limit / 100);
        EXPECT_GE(ncounts, c.limit * 3 / 4);
        EXPECT_NEAR(static_cast<double>(pixel_sum(kN)), ncounts, 0.01 * ncounts);
        const std::string notice = add_count_limit_notice(c.limit, elapsda);
        EXPECT_EQ(notice.rfind("Stopped at the count limit of " + std::to_string(c.limit) + " after ", 0), 0U);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), notice);
        EXPECT_NE(std::find(logged.begin(), logged.end(), notice), logged.end());
    }
    // A collection that takes its whole time says nothing of the limit.
    sim_instrument().detector_type = kDetectorCcd;
    std::vector<std::string> lines;
    cmd_services().status_line = [&](TextIn t) { lines.emplace_back(text_trim(t)); };
    fresh_header();
    ASSERT_EQ(addreq(1.0F, 0.0F, 1, 2000000000), 0);
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsda)[0], 1.0F);
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], 1.0F);
    for (const std::string& l : lines) EXPECT_EQ(l.find("count limit"), std::string::npos) << l;
}

TEST(AddSubExposures, Table) {
    struct Case {
        float T, S;
        std::int32_t n;
        float sub;
    };
    const Case cases[] = {
        {60.0F, 10.0F, 7, 10.0F},  // the loop stops after six at A = 60
        {65.0F, 10.0F, 7, 10.0F},
        {1.1F, 1.0F, 1, 1.0F},
        {30.0F, 0.0F, 1, 30.0F},
        {5.0F, 10.0F, 1, 5.0F},
    };
    for (const Case& c : cases) {
        const SubExposures e = add_sub_exposures(c.T, c.S);
        EXPECT_EQ(e.n, c.n) << c.T << "/" << c.S;
        EXPECT_FLOAT_EQ(e.sub, c.sub) << c.T << "/" << c.S;
    }
}

TEST(AddLinearTables, ValuesAndSmallFramesKeptInside) {
    std::vector<std::int32_t> t(2 * kFloodTableEntries, -1);
    add_linear_tables(t, 1024);  // q = 16
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[16], 4);
    EXPECT_EQ(t[16383], 4 * 1023);
    EXPECT_EQ(t[16384 + 16], 4 * 1024);
    EXPECT_EQ(t[16384 + 16383], 4 * 1024 * 1023);
    add_linear_tables(t, 256);  // q = 32 of a 512 table, held to 255
    EXPECT_EQ(t[32 * 255], 4 * 255);
    EXPECT_EQ(t[16383], 4 * 255);
    EXPECT_EQ(t[16384 + 16383], 4 * 256 * 255);
}

TEST(AddTestPattern, MarksOf512) {
    std::vector<std::int32_t> image(512 * 512, 0);
    std::vector<std::int32_t> no_table;
    add_test_pattern(image, 512, 512, no_table);
    const auto at = [&](int r, int c) { return image[static_cast<std::size_t>(r) * 512 + c]; };
    for (int r : {63, 127, 191, 255, 319, 383, 447, 511}) EXPECT_GE(at(r, 300), 16) << r;
    for (int c : {0, 64, 128, 192, 256, 320, 384, 448}) EXPECT_GE(at(30, c), 16) << c;
    EXPECT_EQ(at(30, 300), 0);
    EXPECT_EQ(at(62, 300), 0);
    EXPECT_EQ(at(10, 11), 16);         // diagonal (r, r + 1)
    EXPECT_EQ(at(10, 511 - 10), 16);   // diagonal (r, N - 1 - r)
    // Circles about row 255, column 256: radius 270 reaches beyond the
    // square, so only points with |dx|, |dy| < 256 are marked.
    const int r0 = 255, c0 = 256;
    int marked_off_lines = 0;
    for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 512; ++c) {
            if ((r + 1) % 64 == 0 || c % 64 == 0 || c == r + 1 || c == 511 - r) continue;
            if (at(r, c) == 0) continue;
            ++marked_off_lines;
            const double d = std::hypot(r - r0, c - c0);
            EXPECT_TRUE(std::abs(d - 270) < 1.5 || std::abs(d - 280) < 1.5) << r << "," << c;
        }
    EXPECT_GT(marked_off_lines, 100);
}

TEST(AddTestPattern, CircleOf2048IsSymmetric) {
    // 2 rho^3 passes 2^31 from rho 1024 on: both circles of a 2048 frame.
    const int n = 2048, r0 = 1023, c0 = 1024;
    std::vector<std::int32_t> image(static_cast<std::size_t>(n) * n, 0);
    ADD_PATTERN_ELLIPSE(image, n, n, r0, c0, 1120);
    int marked = 0;
    for (int y = 1; y < 1000; ++y)
        for (int x = 1; x < 1000; ++x) {
            const std::int32_t v = image[static_cast<std::size_t>(r0 + y) * n + c0 + x];
            if (v == 0) continue;
            ++marked;
            EXPECT_EQ(v, image[static_cast<std::size_t>(r0 - y) * n + c0 - x]);
            EXPECT_NEAR(std::hypot(x, y), 1120.0, 1.5);
        }
    EXPECT_GT(marked, 100);
}

TEST(AddBarProfile, CentroidOfTheFirstThird) {
    std::vector<std::int32_t> image(512 * 512, 0);
    image[10 * 512 + 3] = 5;  // column 3: centroid row 10
    image[20 * 512 + 4] = 1;
    image[40 * 512 + 4] = 1;  // column 4: (20 + 40) / 2
    image[300 * 512 + 5] = 9;  // beyond the first third: not counted
    std::array<std::int32_t, 512> rows{};
    rows.fill(77);
    add_bar_profile(image, 512, 512, rows);
    EXPECT_EQ(rows[3], 10);
    EXPECT_EQ(rows[4], 30);
    EXPECT_EQ(rows[5], 0);
}

TEST_F(AddEngine, ResetIntervalTotals) {
    sim_instrument().shutter = 1;
    // S 1, T 3.5: sub-exposures 1, 1, 1 and 0.5 s, the frame cleared between.
    ASSERT_EQ(addreq(3.5F, 1.0F), 0);
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], 3.5F);
    EXPECT_NEAR(header_num<float>(kHdrElapsda)[0], 0.5F, 0.01F);
    EXPECT_NEAR(header_num<float>(kHdrCumulat)[0], 0.5F, 0.01F);
    const std::int32_t ncounts = header_num<std::int32_t>(kHdrNcounts)[0];
    EXPECT_NEAR(static_cast<double>(pixel_sum(kN)), ncounts, 0.02 * ncounts);
    // About half a second's counts, not 3.5 s.
    fresh_header();
    ASSERT_EQ(addreq(1.0F), 0);
    const std::int32_t one_second = header_num<std::int32_t>(kHdrNcounts)[0];
    EXPECT_LT(ncounts, 0.7 * one_second);
    EXPECT_GT(ncounts, 0.3 * one_second);
}

TEST_F(AddEngine, NoCollectionStillSetsBaselineAndBorder) {
    for (const auto& [T, limit] : {std::pair{0.0F, 100}, std::pair{5.0F, 0}}) {
        for (std::int32_t pattern : {0, 1}) {
            fresh_header();
            const std::array<std::int32_t, 5> nexp{1, 2, 33, 4, 5};
            StatusCode s = 0;
            HDR_PUT_NUM(FrameHeader, kHdrNexp5, std::span<const std::int32_t>(nexp), s);
            FrameBaselineOffset = 0;
            frame_memory().frame_invalid = 0;
            std::fill(FrameImage.begin(), FrameImage.end(), 0);
            FrameImage[0] = 99;
            FrameImage[5 * kN + 200] = 7;
            ASSERT_EQ(addreq(T, 0.0F, 0, limit, pattern), 0);
            EXPECT_EQ(FrameBaselineOffset, 33);
            EXPECT_EQ(FrameImage[0], pattern ? 16 : 0);
            EXPECT_EQ(FrameImage[kN * kN - 1], pattern ? 16 : 0);
            // NCOUNTS: what the frame holds, border and pattern included.
            EXPECT_EQ(header_num<std::int32_t>(kHdrNcounts)[0], pixel_sum(kN));
            EXPECT_EQ(sim_instrument().collection.kind, SimCollectionKind::kNone);
            if (pattern == 0) {
                EXPECT_EQ(FrameImage[5 * kN + 200], 7);
            }
        }
    }
}

// NCOUNTS is the sum of the pixels the frame holds when the collection ends,
// whatever the road: its border cleared, a test pattern burnt in, sub-exposures,
// a kept frame added onto, or no collection at all.
TEST_F(AddEngine, NcountsIsThePixelSumOnEveryRoad) {
    struct Case {
        const char* what;
        float T;
        float S;
        std::int32_t pre_clear;
        std::int32_t pattern;
        std::int32_t limit;
    };
    const Case cases[] = {
        {"fresh 10 s", 10.0F, 0.0F, 1, 0, 2000000000},
        {"sub-exposures", 3.5F, 1.0F, 1, 0, 2000000000},
        {"added onto the kept frame", 2.0F, 0.0F, 0, 0, 2000000000},
        {"test pattern", 2.0F, 0.0F, 1, 1, 2000000000},
        {"count limit", 30.0F, 0.0F, 1, 0, 300000},
        {"no collection", 0.0F, 0.0F, 0, 1, 100},
    };
    for (const std::int32_t n : {512, 1024}) {
        system_config().frame_size = n;
        flood_correction().size = n;
        flood_set_linear_tables(flood_correction(), n);
        sim_instrument().shutter = 1;
        fresh_header();
        frame_memory().frame_invalid = 1;
        ASSERT_EQ(addreq(1.0F), 0);  // the frame a kept-frame case adds onto
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(n));
            if (c.pre_clear != 0) fresh_header();
            ASSERT_EQ(addreq(c.T, c.S, c.pre_clear, c.limit, c.pattern), 0);
            EXPECT_EQ(header_num<std::int32_t>(kHdrNcounts)[0], pixel_sum(n));
        }
    }
}

TEST_F(AddEngine, LinearTableInstalledForTheCallAndRestoredOnEveryPath) {
    auto& flood = flood_correction();
    std::vector<std::int32_t> before(flood.entries().begin(),
                                     flood.entries().begin() + 2 * kFloodTableEntries);
    before[5] = 12345;  // a table that is not the linear one
    std::copy(before.begin(), before.end(), flood.entries().begin());
    std::vector<std::int32_t> seen;
    det_layer_services().read_image = [&, real = det_layer_services().read_image](
                                          std::span<std::int32_t> image, std::int32_t size) {
        seen.assign(flood.entries().begin(), flood.entries().begin() + 32);
        return real(image, size);
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool ok;
    };
    const Case cases[] = {
        {"success", [] {}, true},
        {"failure", [] { sim_instrument().detector_read_fails = true; }, false},
        {"break", [] { BRK_SET(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_instrument().detector_read_fails = false;
        brk_reset();
        seen.clear();
        c.arrange();
        std::int32_t white = 0;
        const StatusCode status =
            ADDREQ_LINEAR(3, FrameImage, FrameHeader, flood, 1.0F, 1000000, 1, 0, 0, white,
                          0.0F, 0.0F, ADD_NO_CALLBACK);
        EXPECT_EQ(status == 0, c.ok) << status;
        if (!seen.empty()) {
            EXPECT_EQ(seen[5], 0);   // 4 x (5 / 32): the linear map was in place
            EXPECT_EQ(seen[31], 0);
        }
        EXPECT_TRUE(std::equal(before.begin(), before.end(), flood.entries().begin()));
    }
}

TEST_F(AddEngine, AccumulatingKeepsEndingAndAddsToAWidenedFrame) {
    // A loaded frame shown with limits that did not widen it: 2-byte pixels.
    const std::array<float, 4> ending{1.0F, 2.0F, 3.0F, 4.0F};
    StatusCode s = 0;
    HDR_PUT_NUM(FrameHeader, kHdrEnding, ending, s);
    const std::int32_t two = 2;
    HDR_PUT_NUM(FrameHeader, kHdrNpixelb, std::span<const std::int32_t>(&two, 1), s);
    std::fill(FrameImage.begin(), FrameImage.end(), 0);
    auto* packed = reinterpret_cast<std::uint16_t*>(FrameImage.data());
    for (std::size_t i = 0; i < static_cast<std::size_t>(kN) * kN; ++i) packed[i] = 1000;
    frame_memory().frame_invalid = 0;
    sim_instrument().shutter = 1;
    ASSERT_EQ(addreq(1.0F, 0.0F, 0), 0);
    EXPECT_EQ(header_num<std::int32_t>(kHdrNpixelb)[0], 4);
    const auto e = header_num<float, 4>(kHdrEnding);
    EXPECT_TRUE(e == ending);
    // NCOUNTS: the kept counts and the new ones, as the frame holds them.
    EXPECT_EQ(header_num<std::int32_t>(kHdrNcounts)[0], pixel_sum(kN));
    EXPECT_GT(pixel_sum(kN), 1000 * static_cast<std::int64_t>(kN - 2) * (kN - 2));
    EXPECT_GE(FrameImage[100 * kN + 100], 1000);
}

TEST_F(AddEngine, FailingSubExposureWritesNothing) {
    sim_instrument().detector_read_fails = true;
    sim_instrument().shutter = 1;
    EXPECT_NE(addreq(1.0F), 0);
    EXPECT_EQ(header_num<std::int32_t>(kHdrNcounts)[0], 0);
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], 0.0F);
    EXPECT_EQ(frame_memory().frame_invalid, 1);
}

TEST_F(AddEngine, GeometryItemsOnlyWithAnOrientationMatrix) {
    // No matrix in a new header: CELL, MATRIX and DETPAR stay as they are.
    const auto cell_before = header_num<float, 6>(kHdrCell);
    ASSERT_EQ(addreq(0.5F), 0);
    EXPECT_TRUE((header_num<float, 6>(kHdrCell) == cell_before));
    // A matrix of reciprocal axes 0.1, 0.2, 0.25 along x, y, z.
    fresh_header();
    const std::array<float, 9> m{0.1F, 0.0F, 0.0F, 0.0F, 0.2F, 0.0F, 0.0F, 0.0F, 0.25F};
    const std::array<float, 6> detpar{1.0F, 2.0F, 95.0F, 0.0F, 0.0F, 0.0F};
    StatusCode s = 0;
    HDR_PUT_NUM(FrameHeader, kHdrMatrix, m, s);
    HDR_PUT_NUM(FrameHeader, kHdrDetpar, detpar, s);
    ASSERT_EQ(addreq(0.5F), 0);
    const auto cell = header_num<float, 6>(kHdrCell);
    EXPECT_NEAR(cell[0], 10.0F, 1e-3F);
    EXPECT_NEAR(cell[1], 5.0F, 1e-3F);
    EXPECT_NEAR(cell[2], 4.0F, 1e-3F);
}

TEST_F(AddEngine, FloodEntryFillsTheTableThroughTheFloodCollection) {
    sim_instrument().shutter = 1;
    std::vector<std::int32_t> table(2 * kFloodTableEntries, 0);
    ASSERT_EQ(ADDREQ_FLOOD(1, FrameImage, FrameHeader, table, 1.0F, 2000000000, 1, 0, 0, 0, 0.0F,
                           ADD_NO_CALLBACK),
              0);
    const std::int64_t projected = std::accumulate(table.begin(), table.end(), std::int64_t{0});
    EXPECT_GT(projected, 0);
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], 1.0F);
    EXPECT_EQ(frame_memory().frame_invalid, 0);
}

// ---- The ADD command ------------------------------------------------------------------------

class AddCommand : public AddEngine {
protected:
    void SetUp() override {
        AddEngine::SetUp();
        slam_reset();
        slam_set_sources(&src);
        param_dialog_hook_reset();
        run_mode_flags().command_mode = 1;
        // The questions of command mode time out at once: yes.
        msg_services().get_timeout = [](float& seconds) {
            seconds = 0.01F;
            return StatusCode{0};
        };
        msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
    }
    void TearDown() override {
        slam_reset();
        param_dialog_hook_reset();
        msg_services_reset();
        AddEngine::TearDown();
    }
    void connect() {
        sim_instrument().controller_open = true;
        run_mode_flags().no_goniometer = 0;
    }
    StatusCode run(const std::string& line, std::int32_t& mode) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        return DETECTOR_ADD(mode);
    }
    StatusCode run(const std::string& line) {
        std::int32_t mode = 1;
        return run(line, mode);
    }
    std::vector<std::string>& calls() { return sim_instrument().call_log; }
    // Pre-clear off in the stored values.
    static void keep_frame() {
        add_settings().table.values[1].set("N");
        add_settings().table.numbers[1] = 0.0F;
    }

    MemorySlamSources src;
};

// The command's line after a collection the count limit ended: the notice
// of why, not a blank line.
TEST_F(AddCommand, TheCountLimitNoticeStaysWhenTheCommandEnds) {
    std::vector<std::string> lines;
    cmd_services().status_line = [&](TextIn t) { lines.emplace_back(text_trim(t)); };
    sim_instrument().shutter = 1;
    EXPECT_EQ(run("ADD 30 /CLEAR /COUNTS=200000"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Stopped at the count limit of 200000 after ", 0), 0U) << lines.back();
    EXPECT_TRUE(cmd_notice_shown());
}

TEST_F(AddCommand, ShutterAndDetectorCallsOnlyWithAGoniometer) {
    EXPECT_EQ(run("ADD 1 /SHUTTER"), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_FLOAT_EQ(header_num<float>(kHdrElapsdr)[0], 1.0F);
    EXPECT_EQ(frame_memory().frame_invalid, 0);

    connect();
    calls().clear();
    EXPECT_EQ(run("ADD 1 /SHUTTER"), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"shutter 9999", "shutter 1", "enable", "disable",
                                                 "shutter 0"}));
    EXPECT_GT(header_num<std::int32_t>(kHdrNcounts)[0], 1000);
    EXPECT_EQ(sim_instrument().shutter, 0);
    EXPECT_FALSE(sim_instrument().detector_enabled);
}

TEST_F(AddCommand, FailedDisableReplacesTheStatusAndNothingIsQueued) {
    connect();
    det_layer_services().read_image = [real = det_layer_services().read_image](
                                          std::span<std::int32_t> image, std::int32_t size) {
        const StatusCode s = real(image, size);
        sim_instrument().controller_dropped = true;
        return s;
    };
    const StatusCode status = run("ADD 1 /SHUTTER /SLAM=@next");
    EXPECT_NE(status, 0);
    EXPECT_FALSE(slam_queue_pending());
    // The dropped controller took no disable call.
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "disable"), 0);
}

TEST_F(AddCommand, AutoScriptQueuedUnlessNullOrBlank) {
    struct Case {
        const char* line;
        const char* stored;  // the /SLAM value before the command
        bool queued;
    };
    const Case cases[] = {
        {"ADD 1 /SLAM=@next", "$null", true},
        {"ADD 1 /SLAM=$NULL", "$null", false},
        {"ADD 1", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        slam_reset();
        slam_set_sources(&src);
        add_settings().table.values[kAddSlam].set(c.stored);
        std::int32_t mode = 1;
        EXPECT_EQ(run(c.line, mode), 0);
        EXPECT_EQ(slam_queue_pending(), c.queued);
        EXPECT_EQ(mode, 1);
    }
}

// Without a flood table a running script is asked the flood-field question
// once: its answer holds for the rest of that run, a "no" as well as a
// "yes".  The next run asks again, and so does every ADD typed at the
// prompt.
TEST_F(AddCommand, FloodQuestionAskedOncePerRunningScript) {
    system_config().distance_cm = 12.0F;
    int questions = 0;  // every question of command mode reads the time-out
    msg_services().get_timeout = [&](float& seconds) {
        ++questions;
        seconds = 0.01F;
        return StatusCode{0};
    };
    dir.write("three.slm", "ADD 1\nADD 1\nADD 1\n");
    struct Case {
        const char* name;
        bool no;  // the first question answered N
        StatusCode status;
    };
    const Case cases[] = {{"answered yes (its time-out)", false, 0}, {"answered no", true, 1029}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions = 0;
        StatusCode st = 0;
        SLAM_CALL_SCRIPT(dir / "three.slm", st);
        ASSERT_EQ(st, 0);
        if (c.no) host.host.key('N', 'n');
        for (int i = 0; i < 3; ++i) {
            int kind = 0, position = 0;
            SLAM_READ_COMMAND(kind, position, st);
            ASSERT_EQ(st, 0);
            std::int32_t mode = 1;
            EXPECT_EQ(DETECTOR_ADD(mode), c.status) << "ADD " << i + 1;
        }
        SLAM_RETURN_SCRIPT(st);
        EXPECT_EQ(questions, 1);
    }
    questions = 0;
    EXPECT_EQ(run("ADD 1"), 0);
    EXPECT_EQ(run("ADD 1"), 0);
    EXPECT_EQ(questions, 2);
}

TEST_F(AddCommand, FrameSizeMustMatchTheFloodTable) {
    flood_correction().size = 1024;
    EXPECT_EQ(run("ADD 1"), -1);
    EXPECT_EQ(text_trim(pending_error_text().view()),
              "CONFIGURE frame size " + std::to_string(system_config().frame_size) +
                  " doesn't match flood table size 1024 (the linear table)");
    EXPECT_EQ(sim_instrument().collection.kind, SimCollectionKind::kNone);
}

TEST_F(AddCommand, UnwarpedFrameWarnsAndEscapeEnds) {
    system_config().distance_cm = 60.0F;  // no flood-field question first
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        fresh_header();
        StatusCode s = 0;
        HDR_PUT_TEXT(FrameHeader, kHdrType, "UNWARPED LINEAR", 0, s);
        frame_memory().frame_invalid = 0;
        keep_frame();
        if (escape) host.host.key(kVkEscape, 27);
        const StatusCode status = run("ADD 1");
        FixedText<80> type;
        HDR_GET_TEXT(FrameHeader, kHdrType, type.span(), 0, s);
        if (escape) {
            EXPECT_EQ(status, 1029);
            EXPECT_EQ(text_trim(type.view()), "UNWARPED LINEAR");
            EXPECT_EQ(sim_instrument().collection.kind, SimCollectionKind::kNone);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(text_trim(type.view()), "Add frame over UNWARPed image");
        }
    }
}

TEST_F(AddCommand, PreClearLockedForType2UnlessLinear) {
    // The form: the Pre-clear box checked and disabled.
    sim_instrument().controller_detector_type = 2;
    flood_correction().name.set("flood_2");
    std::vector<std::int32_t> styles;
    param_dialog_hook() = [&](ParamDialogCall& call) {
        styles.push_back(call.layout->styles[1]);
        return -2;
    };
    keep_frame();
    std::int32_t mode = 0;
    EXPECT_EQ(run("ADD", mode), 0);
    EXPECT_EQ(add_settings().table.values[1].str(), "Y");
    flood_correction().name.set("linear");
    mode = 0;
    EXPECT_EQ(run("ADD", mode), 0);
    EXPECT_EQ(styles, (std::vector<std::int32_t>{1 + 32, 1}));
}

TEST_F(AddCommand, QuestionAnsweredNoEndsBeforeTheCollection) {
    // Mode 0 asks for the configured geometry first.
    std::int32_t mode = 0;
    param_dialog_hook() = [](ParamDialogCall&) { return -2; };
    host.host.type("n");
    EXPECT_EQ(run("ADD", mode), 1029);
    EXPECT_EQ(sim_instrument().collection.kind, SimCollectionKind::kNone);
}

TEST_F(AddCommand, Record14RoundTrip) {
    const std::string file = dir.path() + "/cfg._sc";
    ParamTable<kAddEntries>& t = add_settings().table;
    t.values[0].set("120");
    t.values[2].set("Y");
    t.values[kAddBarTime].set("2.5");
    t.values[kAddSlam].set("@after");
    StatusCode st = 0;
    CFG_OPEN(file, " ", "NEW", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ADD_SAVE_DEFAULTS(), 0);
    CFG_CLOSE(st);
    add_settings_reset();
    CFG_OPEN(file, " ", "OLD", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ADD_LOAD_DEFAULTS(), 0);
    CFG_CLOSE(st);
    EXPECT_EQ(t.values[0].str(), "120");
    EXPECT_EQ(t.numbers[0], 120.0F);
    EXPECT_EQ(t.numbers[2], 1.0F);
    EXPECT_EQ(t.numbers[kAddBarTime], 2.5F);
    EXPECT_EQ(t.values[kAddSlam].str(), "@after");
}

// A collection beyond the detector's linear range: its warning, logged when
// the collection ends, is left on the status line under the new frame (the
// command's own clearing and the display do not take it away); the next
// collection within the range leaves no warning behind.
TEST_F(AddCommand, DeadTimeWarningStaysOnTheStatusLine) {
    connect();
    const auto saved = cmd_services().status_line;
    std::vector<std::string> lines;
    cmd_services().status_line = [&lines](TextIn text) { lines.emplace_back(text_trim(text)); };
    // The simulator's default tube: about 0.5 Mcps counted, a few % late.
    EXPECT_EQ(run("ADD 1 /SHUTTER /DISPLAY=9"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Count rate ", 0), 0U) << lines.back();
    EXPECT_NE(lines.back().find(" beyond the detector's linear range: "), std::string::npos);

    sim_instrument().settings.flux = 1.0e4F;
    lines.clear();
    EXPECT_EQ(run("ADD 1 /SHUTTER /DISPLAY=9"), 0);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Count rate ", 0) == 0;
    }));
    cmd_services().status_line = saved;
}

// A series of short frames, each cleared first: every frame's counts are
// on the screen while it is still counting, the second as the first.
TEST_F(AddCommand, ShortFramesOfASeriesAreShownWhileTheyCount) {
    PixelRect rect{};
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, rect.x, rect.y, rect.w, rect.h, st);
    ASSERT_EQ(st, 0);
    // For each drawing while the detector counts: the image pixels lit (one
    // count is white).
    std::vector<std::int64_t> lit;
    det_layer_services().draw_image = [&, real = det_layer_services().draw_image](
                                          std::span<const std::int32_t> image, std::int32_t size,
                                          std::int32_t white) {
        real(image, size, white);
        if (!sim_instrument().collection.running) return;
        const FramebufferView fb = v_framebuffer();
        std::int64_t n = 0;
        for (std::int32_t y = rect.y; y < rect.y + rect.h; ++y)
            for (std::int32_t x = rect.x; x < rect.x + rect.w; ++x)
                n += (fb.pixels[static_cast<std::size_t>(y) * fb.stride + x] & V_IMAGE_MASK()) != 0;
        lit.push_back(n);
    };
    sim_instrument().shutter = 1;
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        lit.clear();
        ASSERT_EQ(run("ADD 1 /CLEAR /DISPLAY=1 /REALTIME=Y"), 0);
        ASSERT_FALSE(lit.empty());
        EXPECT_GT(*std::max_element(lit.begin(), lit.end()), rect.w * rect.h / 4);
    }
}

TEST_F(AddCommand, FinalDisplayByWhiteLevel) {
    struct Case {
        const char* line;
        std::int32_t upper;  // slot 1's upper limit afterwards
    };
    const Case cases[] = {
        {"ADD 1 /DISPLAY=9", 9},
        {"ADD 1 /DISPLAY=0", -9999},
        {"ADD 1 /DISPLAY=-7", -9999},  // negative: the result is not shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        display_state_reset();
        EXPECT_EQ(run(c.line), 0);
        EXPECT_EQ(display_state().upper[0], c.upper);
        EXPECT_EQ(frame_memory().frame_invalid, 0);
    }
}

// The colour bar's levels as its strip shows them, bottom to top, in the
// column at x = 1 (clear of the labels).
std::vector<std::uint8_t> colour_bar_column() {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinColourScale, x, y, w, h, st);
    std::vector<std::uint8_t> column;
    for (std::int32_t py = y + h - 1; py >= y; --py) {
        const std::uint8_t v = display_device().surface.at(x + 1, py);
        if (column.empty() || column.back() != v) column.push_back(v);
    }
    return column;
}

// A real-time ADD from a screen that shows no frame yet, '+' pressed twice
// while it counts: afterwards the palette is the colour table as it stands
// (nobody stretched it), the bar shows all its levels up to the top one,
// and its range is the white level the keys made.
TEST_F(AddCommand, LiveKeysLeaveTheBarWholeAndThePaletteUnstretched) {
    display_state_reset();
    IMG_DEFAULT_LUT(ColourLut);
    DisplayPalette = ColourLut;
    CONTRAST_STORE_DEFAULTS(0, 100);
    int calls = 0;
    det_layer_services().inkey = [&calls]() -> std::int32_t {
        ++calls;
        return calls == 3 || calls == 8 ? kLiveKeyPlus : -1;
    };
    sim_instrument().shutter = 1;
    EXPECT_EQ(run("ADD 3 /CLEAR /DISPLAY=7 /REALTIME=Y"), 0);
    ASSERT_GE(calls, 8);
    EXPECT_EQ(display_state().upper[0], 31);
    EXPECT_TRUE(DisplayPalette == ColourLut);
    const std::vector<std::uint8_t> column = colour_bar_column();
    for (std::int32_t level = 0; level < 64; ++level)
        EXPECT_NE(std::find(column.begin(), column.end(), v_pixel_value(level)), column.end())
            << "level " << level;
}

// Keys and remote commands while a collection counts: its own keys are
// its own, acting with the live display and used up without it (never
// reaching the command line), a line typed for the command line stays
// whole for it (a "+" in it included), and a remote command waits for the
// command reader without holding the collection.
TEST_F(AddCommand, TypedLinesAndRemoteCommandsDuringALiveCollection) {
    struct Case {
        const char* name;
        const char* typed;  // at 1 s
        bool remote;        // sent at 1 s
        std::int32_t upper;
        std::string kept;
        bool live = true;
    };
    const Case cases[] = {
        {"a display key", "+", false, 15, ""},
        {"a command", "ZOOM +2\r", false, 7, "ZOOM +2\r"},
        {"a remote command", "", true, 7, ""},
        {"a display key, then a command", "+ECHO hi\r", false, 15, "ECHO hi\r"},
        {"a display key without the display", "+", false, 7, "", false},
        {"display keys, then a command, without the display", "-+ECHO hi\r", false, 7, "ECHO hi\r", false},
        {"a command without the display", "ZOOM +2\r", false, 7, "ZOOM +2\r", false},
    };
    EV_SET_ONLINE(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display_state_reset();
        IMG_DEFAULT_LUT(ColourLut);
        DisplayPalette = ColourLut;
        CONTRAST_STORE_DEFAULTS(0, 100);
        sim_instrument().shutter = 1;
        if (*c.typed != '\0') host.host.type(c.typed, 1000);
        if (c.remote) host.host.remote("SLAM: ECHO hello\r\n", 1, 1000);
        const std::int64_t t0 = clock_steady_us();
        EXPECT_EQ(run(c.live ? "ADD 3 /CLEAR /DISPLAY=7 /REALTIME=Y" : "ADD 3 /CLEAR /DISPLAY=7 /REALTIME=N"), 0);
        EXPECT_LT(clock_steady_us() - t0, 4'000'000);
        EXPECT_EQ(display_state().upper[0], c.upper);
        EXPECT_EQ(EV_REMOTE_PENDING(), c.remote ? 1 : 0);
        ev_clear_remote_queue();
        EXPECT_EQ(test_command_line_keys(), c.kept);
    }
}

// A collection not saved yet is named as such on the panel, not by the
// file shown before; the slot keeps that file's name for the next save.
TEST_F(AddCommand, ThePanelNamesAnUnsavedCollectionAsSuch) {
    auto last = [this](const std::string& tag) {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == tag) return it->second;
        return std::string("none");
    };
    display_slots().slot[0].frame_name.set("before_01.001");
    EXPECT_EQ(run("ADD 1 /CLEAR /DISPLAY=9"), 0);
    EXPECT_EQ(last("SB"), std::string(kDataJustCollected));
    EXPECT_EQ(last("SH"), std::to_string(header_num<std::int32_t>(kHdrNcounts)[0]));
    EXPECT_EQ(display_slots().slot[0].frame_name.str(), "before_01.001");
}

// A live ADD after a remembered display maximum of 0 (no display): asked
// for with 0 in force it is refused in words before anything is collected;
// with a maximum above 0 it is drawn.  An ADD not shown takes the picture of
// the frame before off the screen and the panel tells the frame in memory.
TEST_F(AddCommand, ALiveAddAfterARememberedDisplayMaximum) {
    const std::string refused = "Realtime display needs Max display counts above 0 (0 is no display)";
    const struct {
        const char* line;
        StatusCode status;
        std::int32_t upper;  // slot 1's upper limit afterwards (-9999: not shown)
        const char* panel;   // the name the panel gives the frame
    } cases[] = {
        {"ADD 1 /CLEAR /DISPLAY=0", 0, -9999, "Data just collected"},
        {"ADD 1 /CLEAR /REALTIME", -1, -9999, ""},
        {"ADD 1 /CLEAR /DISPLAY=0 /REALTIME", -1, -9999, ""},
        {"ADD 1 /CLEAR /DISPLAY=9 /REALTIME", 0, 9, "Real-time display"},
    };
    connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        display_state_reset();
        display_slots().slot[0].frame_name.set("before_01.001");
        pending_error_text_reset();
        sent.clear();
        calls().clear();
        EXPECT_EQ(run(c.line), c.status);
        EXPECT_EQ(display_state().upper[0], c.upper);
        if (c.status != 0) {
            EXPECT_EQ(pending_error_text().str(), refused);
            EXPECT_TRUE(calls().empty());  // nothing collected
            continue;
        }
        auto last = [this](const std::string& tag) {
            for (auto it = sent.rbegin(); it != sent.rend(); ++it)
                if (it->first == tag) return it->second;
            return std::string("none");
        };
        EXPECT_EQ(last("SB"), c.panel);
        EXPECT_EQ(last("SH"), std::to_string(header_num<std::int32_t>(kHdrNcounts)[0]));
    }
    // The form: realtime ticked over the remembered 0 is refused and the form
    // comes back; with a maximum it is taken.
    ASSERT_EQ(run("ADD 1 /CLEAR /DISPLAY=0"), 0);
    int forms = 0;
    param_dialog_hook() = [&forms](ParamDialogCall& call) {
        ++forms;
        EXPECT_EQ(call.values[4].str(), "0");
        call.values[5].set("Y");
        call.numbers[5] = 1.0F;
        if (forms == 2) {
            call.values[4].set("9");
            call.numbers[4] = 9.0F;
        }
        return -2;
    };
    std::int32_t mode = 0;
    display_state_reset();
    EXPECT_EQ(run("ADD", mode), 0);
    EXPECT_EQ(forms, 2);
    EXPECT_EQ(display_state().upper[0], 9);
}

}  // namespace
}  // namespace drav

namespace drav {
namespace {

TEST(AddRateWarning, FromTheLibrarysLateCounts) {
    struct Case {
        std::int32_t counts, on_time;
        float seconds;
        std::string want;
    };
    const std::vector<Case> cases = {
        {1000000, 960000, 1.0F,
         "Count rate 1.00 Mcps beyond the detector's linear range: 4.0 % of events late"},
        {880000, 860000, 2.0F,
         "Count rate 0.44 Mcps beyond the detector's linear range: 2.3 % of events late"},
        {100000, 99600, 1.0F, ""},   // 0.4 % late: linear
        {100000, 99000, 1.0F, ""},   // at the limit
        {-1, -1, 1.0F, ""},          // counts unknown (CCD)
        {1000, 500, 0.0F, ""},       // no time
    };
    for (const Case& c : cases)
        EXPECT_EQ(add_rate_warning(c.counts, c.on_time, c.seconds), c.want) << c.counts;
}

}  // namespace
}  // namespace drav
