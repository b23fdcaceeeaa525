// The detector library layer over the simulated detector in virtual time:
// the contrast keys of the live display, timed collections with their
// read-outs, panel lines, breaks and failures, the software flood
// correction, flood-field and rate-meter collections, the PDC set-up, and
// the collection overlays with the bar-graph file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

#include "display/colour_table.h"
#include "display/contrast_cmd.h"
#include "display/display_fixture.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/img_draw.h"
#include "display/real_time.h"
#include "instrument/add_bargraph_file.h"
#include "instrument/add_overlays.h"
#include "instrument/det_live.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "os/clock.h"
#include "settings/run_modes.h"
#include "sim/det_lib.h"
#include "sim/sim_instrument.h"
#include "support/err.h"
#include "support/test_files.h"
#include "ui/brk.h"
#include "ui/test_host.h"

namespace drav {
namespace {

// ---- Contrast keys ------------------------------------------------------------------------

TEST(LiveContrastKeys, Table) {
    // A row gives the white value and limits before a key, the key, and what both must be after
    // it, with the kind of change reported. The kind matters as much as the numbers: kNone has to
    // come with unchanged values, and a new white value is reported as kScale, not kLimits.
    struct Case {
        const char* name;
        LiveContrast before;
        std::int32_t key;
        LiveContrast after;
        LiveChange change;
    };
    // Plus turns W into 2W + 1 and minus takes it back, so W goes 7, 15, 31 up to 524287, where
    // plus has no effect. The limits follow: {7, 2, 5} becomes {15, 4, 10}. A shift that meets its
    // stop is shortened for both limits alike: Ctrl up takes 110 and 127 up by 11, not 16, and the
    // width of 17 stays. The widest range for W 127, -508 to 1016, is -4W to 8W.
    const Case cases[] = {
        {"plus at the top", {524287, 0, 524287}, kLiveKeyPlus, {524287, 0, 524287}, LiveChange::kNone},
        {"minus at the bottom", {7, 0, 7}, kLiveKeyMinus, {7, 0, 7}, LiveChange::kNone},
        {"plus from 7", {7, 0, 7}, kLiveKeyPlus, {15, 0, 15}, LiveChange::kScale},
        {"plus scales the limits", {7, 2, 5}, kLiveKeyPlus, {15, 4, 10}, LiveChange::kScale},
        {"plus to the top", {262143, 0, 262143}, kLiveKeyPlus, {524287, 0, 524287}, LiveChange::kScale},
        {"minus from 15", {15, 0, 15}, kLiveKeyMinus, {7, 0, 7}, LiveChange::kScale},
        // (14 + 1) x 7 / 15 = 7 = U: L is lowered below U by s' = 1.
        {"minus lowers L", {15, 14, 15}, kLiveKeyMinus, {7, 6, 7}, LiveChange::kScale},
        {"minus from 1023", {1023, 100, 900}, kLiveKeyMinus, {511, 50, 450}, LiveChange::kScale},
        {"esc at the full range", {100, 0, 100}, kLiveKeyEsc, {100, 0, 100}, LiveChange::kNone},
        {"esc", {100, 10, 50}, kLiveKeyEsc, {100, 0, 100}, LiveChange::kLimits},
        // W 127: s = 2, m = 16.
        {"left", {127, 0, 127}, kLiveKeyLeft, {127, 2, 125}, LiveChange::kLimits},
        {"pad left", {127, 0, 127}, kLiveKeyPadLeft, {127, 2, 125}, LiveChange::kLimits},
        {"ctrl left", {127, 0, 127}, kLiveKeyCtrlLeft, {127, 16, 111}, LiveChange::kLimits},
        {"left narrows U only", {127, 50, 54}, kLiveKeyLeft, {127, 50, 53}, LiveChange::kLimits},
        {"left at its narrowest", {127, 50, 53}, kLiveKeyLeft, {127, 50, 53}, LiveChange::kNone},
        {"right", {127, 10, 100}, kLiveKeyRight, {127, 8, 102}, LiveChange::kLimits},
        {"pad right", {127, 10, 100}, kLiveKeyPadRight, {127, 8, 102}, LiveChange::kLimits},
        {"ctrl right", {127, 10, 100}, kLiveKeyCtrlRight, {127, -6, 116}, LiveChange::kLimits},
        {"right at the widest", {127, -508, 1016}, kLiveKeyRight, {127, -508, 1016}, LiveChange::kNone},
        {"up", {127, 0, 100}, kLiveKeyUp, {127, 2, 102}, LiveChange::kLimits},
        {"ctrl up stops below white", {127, 110, 127}, kLiveKeyCtrlUp, {127, 121, 138}, LiveChange::kLimits},
        {"down", {127, 10, 100}, kLiveKeyDown, {127, 8, 98}, LiveChange::kLimits},
        {"ctrl down stops at 2s", {127, 0, 10}, kLiveKeyCtrlDown, {127, -6, 4}, LiveChange::kLimits},
        {"other key", {127, 10, 100}, 'x', {127, 10, 100}, LiveChange::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // live_contrast_key changes its argument in place, so it works on a copy and the table row
        // stays as written.
        LiveContrast v = c.before;
        EXPECT_EQ(live_contrast_key(c.key, v), c.change);
        EXPECT_EQ(v.white, c.after.white);
        EXPECT_EQ(v.lower, c.after.lower);
        EXPECT_EQ(v.upper, c.after.upper);
    }
}

// ---- Software flood and the pixel sum -----------------------------------------------------

TEST(SoftFlood, FactorsWithScale1024) {
    // The results agree with (v x t + 512) / 1024 cut toward zero. For 1 x 1023 that is 1535 /
    // 1024 = 1. For -100 x 1536 it is -153088 / 1024 = -149.5, which gives -149 where the positive
    // twin gives 150. The last row doubles the largest 32-bit value, so the product needs more
    // than 32 bits and the result is held at the maximum.
    struct Case {
        std::int32_t v, t, result;
    };
    const Case cases[] = {
        {100, 1536, 150}, {777, 1024, 777}, {1, 1023, 1},   {0, 5000, 0},
        {-100, 1536, -149}, {3, 0, 0},       {2147483647, 2048, 2147483647},
    };
    std::vector<std::int32_t> image, table;
    // The seven rows become the first seven pixels of one 3 x 3 image, so a single call checks
    // them together. The two pixels left over are filled with 7 and the factor 2048, which is
    // twice the scale, so the last one must come out as 14.
    for (const Case& c : cases) image.push_back(c.v), table.push_back(c.t);
    image.resize(9, 7);
    table.resize(9, 2048);
    // Starts at a value that is neither success nor the size error, so the 0 below must have been
    // written by the call.
    StatusCode status = 9;
    det_soft_flood(image, 3, table, 1024, status);
    EXPECT_EQ(status, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(image[i], cases[i].result) << i;
    EXPECT_EQ(image[8], 14);
}

TEST(SoftFlood, RefusesWhatTheBuffersDoNotHold) {
    std::vector<std::int32_t> image(16, 10);
    const std::vector<std::int32_t> table(16, 2048);
    // The status expected for a size error is put together from the layer's own code and facility,
    // the same pair the collection tests use when the image buffer is too small.
    const StatusCode bad = ERR_STATUS(kDetCodeBadSize, kDetFacility);
    StatusCode status = 0;
    det_soft_flood(image, 5, table, 1024, status);  // 25 pixels
    EXPECT_EQ(status, bad);
    det_soft_flood(image, 0, table, 1024, status);
    EXPECT_EQ(status, bad);
    // Here the image is large enough but the table is one entry short of the 16 pixels, so both
    // buffers have to be measured against the size.
    det_soft_flood(image, 4, std::span(table).first(15), 1024, status);
    EXPECT_EQ(status, bad);
    // A refusal must come before the first pixel is changed; a half-corrected image would show up
    // here.
    EXPECT_EQ(image, std::vector<std::int32_t>(16, 10));
    // Without a table or a scale nothing happens, and that is no failure.
    det_soft_flood(image, 4, {}, 1024, status);
    // status still holds the size error from the calls above, so 0 proves that the call sets it
    // when it has nothing to do.
    EXPECT_EQ(status, 0);
    det_soft_flood(image, 4, table, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(image, std::vector<std::int32_t>(16, 10));
}

TEST(PixelSum, SixtyFourBitsHeldToThe32BitRange) {
    // Size 2 means four pixels, so the 99 behind them is left out: 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(image_pixel_sum(std::vector<std::int32_t>{1, 2, 3, 4, 99}, 2), 10);
    // The true sum is 8000000000. It has to be added up in 64 bits and then held to the largest
    // 32-bit value; a 32-bit sum would overflow at the second pixel.
    EXPECT_EQ(image_pixel_sum(std::vector<std::int32_t>(4, 2000000000), 2), 2147483647);
    EXPECT_EQ(image_pixel_sum(std::vector<std::int32_t>(4, -2000000000), 2), -2147483647 - 1);
}

// ---- Collections --------------------------------------------------------------------------

struct PanelLine {
    std::int64_t ms;  // since the collection was called
    // The panel row the text was written to, or -1 for a clearing of the panel, which lets
    // lines_at(-1) list the clears.
    std::int32_t y;
    std::string text;
};

// Runs the layer against the simulated detector and records what passes through its service hooks:
// panel text, read-outs, live counts, drawings and keys. Times are virtual milliseconds since t0,
// so a test can compare them exactly. The records pile up over several collections in one test,
// and a loop over cases must clear those it compares.
class DetLayer : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        // The hooks below replace members of the shared services, so the reset has to come first;
        // done later it would throw them away.
        reset();
        // The flood table must have the size of the frame, or a collection leaves it unused, as
        // the row with a 64-pixel table shows further down.
        flood.size = kSize;
        ASSERT_EQ(DET_CONNECT(), 0);
        DetLayerServices& s = det_layer_services();
        s.panel_clear = [this] { panel.push_back({now(), -1, "clear"}); };
        s.panel_line = [this](std::int32_t y, TextIn text) {
            panel.push_back({now(), y, std::string(text)});
            // Raises the break from inside the panel call, so a test can stop a collection at an
            // exact displayed second. The whole text is compared, padding included.
            if (break_at == panel.back().text) BRK_SET(1);
        };
        // The capture takes the present hook before the assignment replaces it. Without that copy
        // the lambda would end up calling itself.
        s.read_image = [this, real = s.read_image](std::span<std::int32_t> image,
                                                   std::int32_t size) {
            reads.push_back(now());
            const StatusCode status = real(image, size);
            // Adds up the image after the real read-out, in 64 bits and over size x size pixels,
            // so a test can compare these sums with the counts sent to the information panel.
            read_sums.push_back(std::accumulate(
                image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size) * size,
                std::int64_t{0}));
            return status;
        };
        s.live_counts = [this](std::int64_t counts, float seconds) {
            live.emplace_back(counts, seconds);
        };
        s.draw_image = [this, real = s.draw_image](std::span<const std::int32_t> image,
                                                   std::int32_t size, std::int32_t white) {
            draws.push_back(now());
            // Puts the drawing into the same list as the palette and colour-bar calls.
            // contrast_calls() can then show whether a drawing came before or after a contrast
            // change.
            display_service_note("draw " + std::to_string(white));
            real(image, size, white);
        };
        s.inkey = [this]() -> std::int32_t {
            // Only the front key is looked at, so keys must be queued in order of their due times;
            // a late key in front would hold back an earlier one behind it. -1 means no key is
            // waiting.
            if (keys.empty() || keys.front().first > now()) return -1;
            const std::int32_t key = keys.front().second;
            keys.pop_front();
            return key;
        };
    }
    void TearDown() override {
        // The hooks hold a pointer to this fixture while the services outlive it, so they are
        // dropped here, before the fixture is destroyed.
        reset();
        test::DisplayFixture::TearDown();
    }
    // Used at both ends of a test, so that neither the simulated instrument nor the run modes,
    // break flag, bar-graph profile or scan flag carry over into the next one.
    static void reset() {
        sim_instrument_reset();
        det_layer_services_reset();
        display_service_calls_reset();
        gc_services_reset();
        run_mode_flags_reset();
        brk_reset();
        bar_graph_profile_reset();
        SET_SCAN_FRAME_FLAG(0);
    }
    // Whole milliseconds since t0. A test that calls the layer without collect() and looks at
    // times has to set t0 itself.
    std::int64_t now() const { return clock_steady_us() / 1000 - t0; }

    // The outputs of a collection. The status starts at -99 so that a call which leaves it unset
    // cannot pass for a success.
    struct Result {
        StatusCode status = -99;
        std::int32_t white = 0;
        std::int32_t overflow = 0;
        std::int32_t counts = 0;
        std::int32_t on_time = 0;
        std::int32_t flags = 0;
        float elapsed = 0.0F;
    };
    // Runs one timed collection. white, counts and elapsed go in and come out through the same
    // variables: counts and elapsed carry in what was collected before, and come back with the
    // figures of this collection alone.
    Result collect(float seconds, std::int32_t real_time = 1, std::int32_t white = 100,
                   std::int32_t counts = 0, float elapsed = 0.0F, std::int32_t overlays = 0,
                   DetStartRoutine start = nullptr) {
        Result r;
        r.white = white;
        r.counts = counts;
        r.elapsed = elapsed;
        // Bits set beforehand that the collection must not hand back: later checks allow just the
        // two lowest bits of the old value to survive, and 0x70 has neither.
        r.flags = 0x70;
        t0 = clock_steady_us() / 1000;
        DETCOL(image, flood, 0, seconds, real_time, r.white, start, overlays, r.overflow, r.counts,
               r.on_time, r.flags, r.elapsed, kSize, r.status);
        return r;
    }
    std::vector<std::string> lines_at(std::int32_t y) const {
        std::vector<std::string> out;
        for (const PanelLine& l : panel)
            if (l.y == y) out.push_back(l.text);
        return out;
    }
    // The display calls from the first colour bar or palette change on.
    std::vector<std::string> contrast_calls() const {
        std::vector<std::string> out;
        for (const std::string& c : display_service_calls().calls)
            if (c.rfind("IMG_DRAW_COLOR_BAR", 0) == 0 || c.rfind("CONTRAST_ADJUST", 0) == 0 ||
                c.rfind("draw", 0) == 0)
            {
                // Cuts a recorded call after its closing bracket, so that whatever follows it does
                // not enter the comparison. A drawing's note has no bracket and is kept whole.
                const std::size_t end = c.find(')');
                out.push_back(end == std::string::npos ? c : c.substr(0, end + 1));
            }
        return out;
    }
    // A world that counts nothing, without noise: the image stays as given.
    static void quiet_world(std::int32_t detector_type) {
        // Noise, read noise and X-rays are all off, so any change in a pixel comes from the flood
        // correction. The detector type is set after the configuration and before connecting
        // again, so the connection is made to the type asked for.
        SimSettings st;
        st.noise = false;
        st.read_noise = 0.0F;
        sim_instrument_configure(st);
        sim_instrument().no_xrays = true;
        sim_instrument().detector_type = detector_type;
        ASSERT_EQ(DET_CONNECT(), 0);
    }

    static constexpr std::int32_t kSize = 32;
    ScopedTestHost host{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    // Written with = and the type name because braces with these two numbers would make a vector
    // of two elements, and a member initializer does not accept plain parentheses.
    std::vector<std::int32_t> image = std::vector<std::int32_t>(kSize * kSize, 0);
    FloodCorrection flood;
    std::int64_t t0 = 0;
    std::vector<PanelLine> panel;
    std::vector<std::int64_t> reads;
    std::vector<std::int64_t> read_sums;  // the image's pixel sum after each read-out
    std::vector<std::pair<std::int64_t, float>> live;  // the information panel's counts, seconds
    std::vector<std::int64_t> draws;
    std::deque<std::pair<std::int64_t, std::int32_t>> keys;  // due ms, key
    std::string break_at;  // the panel text at which the break flag is set
};

TEST_F(DetLayer, ReadOutsOncePerIntervalAndOnlyWithLiveDisplayOrType2) {
    struct Case {
        const char* name;
        float seconds;
        std::int32_t type;
        std::int32_t real_time;
        std::int32_t white;
        // For 5 s the multiwire detector is read each 1000 ms, because a quarter of the time, 1250
        // ms, is longer than its interval. Type 2 has an interval of 2000 ms, so there the quarter
        // wins and gives 1250. For 0.2 s a quarter would be 50 ms, which is raised to 100.
        std::vector<std::int64_t> reads;  // in the loop, then the final one
        // With the live display a drawing follows each read-out, the final one included. Type 2 is
        // read out without the display too, and then nothing is drawn.
        std::size_t draws;
    };
    // A collection shorter than four read-out intervals is shown four
    // times while it counts, but not more often than every 100 ms.
    const Case cases[] = {
        {"live", 5.0F, kDetectorMultiwire, 1, 100, {1000, 2000, 3000, 4000, 5000, 5000}, 6},
        {"live, type 2", 5.0F, 2, 1, 100, {1250, 2500, 3750, 5000, 5000}, 5},
        {"not live", 5.0F, kDetectorMultiwire, 0, 100, {5000}, 0},
        {"white 0", 5.0F, kDetectorMultiwire, 1, 0, {5000}, 0},
        {"not live, type 2", 5.0F, 2, 0, 100, {2000, 4000, 5000}, 0},
        {"live, 1 s", 1.0F, kDetectorMultiwire, 1, 100, {250, 500, 750, 1000, 1000}, 5},
        {"live, 3 s", 3.0F, kDetectorMultiwire, 1, 100, {750, 1500, 2250, 3000, 3001}, 5},
        {"live, type 2, 8 s", 8.0F, 2, 1, 100, {2000, 4000, 6000, 8000, 8000}, 5},
        {"live, 0.2 s", 0.2F, kDetectorMultiwire, 1, 100, {100, 200, 201}, 3},
        {"not live, 1 s", 1.0F, kDetectorMultiwire, 0, 100, {1000}, 0},
        {"not live, type 2, 3 s", 3.0F, 2, 0, 100, {2000, 3001}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_instrument().detector_type = c.type;
        // The hooks append, so the records of the previous case have to go before the next
        // collection.
        reads.clear();
        draws.clear();
        const Result r = collect(c.seconds, c.real_time, c.white);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(draws.size(), c.draws);
        EXPECT_FLOAT_EQ(r.elapsed, c.seconds);
        EXPECT_EQ(r.flags & ~3, 0);
    }
}

// The third line is the detector's own count of events (after the base
// handed in), never called the frame's counts; the information panel gets
// the frame's pixel sum and seconds at every read-out of the live display.
TEST_F(DetLayer, PanelLinesOfATimedCollection) {
    // 5 s are asked for on top of 2 s and 1000 events already taken. The panel must therefore
    // speak of 7 s in total and start its seconds at 2.
    const Result r = collect(5.0F, 1, 100, 1000, 2.0F);
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(panel.size(), 2u);
    EXPECT_EQ(panel[0].text, "clear");
    EXPECT_EQ(panel[1].y, kDetPanelLine1);
    EXPECT_EQ(panel[1].text, "Req.Sec:       7.0");
    const std::vector<std::string> seconds = lines_at(kDetPanelLine2);
    // The 7 appears twice: once when the loop reaches it and once from the line written after the
    // final read-out.
    EXPECT_EQ(seconds, (std::vector<std::string>{"Seconds:         2", "Seconds:         3", "Seconds:         4",
                                                 "Seconds:         5", "Seconds:         6",
                                                 "Seconds:         7", "Seconds:         7"}));
    const std::vector<std::string> counts = lines_at(kDetPanelLine3);
    ASSERT_EQ(counts.size(), seconds.size());
    char last[32];
    // r.counts comes back without the base of 1000, while the panel shows both together. The label
    // of 8 characters and the number of 10 make the 18 checked below.
    std::snprintf(last, sizeof last, "Events: %10d", 1000 + r.counts);
    EXPECT_EQ(counts.back(), last);
    for (const std::string& line : counts) {
        EXPECT_EQ(line.size(), 18u);
        EXPECT_EQ(line.rfind("Events: ", 0), 0u) << line;
    }
    // Every read-out in the loop (the last one after it is the caller's to
    // tell, once the frame's border is set).
    ASSERT_EQ(live.size() + 1, read_sums.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(live[i].first, read_sums[i]) << i;
        // Read-outs are a second apart and 2 s were there before, so entry 0 must lie above 2 and
        // at most at 3, entry 1 above 3 and at most at 4, and so on.
        EXPECT_GT(live[i].second, 2.0F + static_cast<float>(i)) << i;
        EXPECT_LE(live[i].second, 3.0F + static_cast<float>(i)) << i;
    }
    EXPECT_GT(live.back().first, live.front().first);
}

TEST_F(DetLayer, RequestedSecondsLine) {
    struct Case {
        float seconds;
        float elapsed;
        std::int32_t scan_flag;
        const char* text;
    };
    // The line shows the seconds asked for plus those already collected, 1.0 + 2.5 = 3.5. The text
    // stays 18 characters wide: 99999999.5 just fits its 10 places, and 100000000.0 needs 11, so
    // the label shrinks to "Req:". Near that size neighbouring floats are 8 apart, so the sum has
    // to be formed in double to show the .5.
    const Case cases[] = {
        {5.0F, 0.0F, 0, "Req.Sec:       5.0"},
        {20.0F, 0.0F, 1, "Req.Sec:       5.0"},  // a drive scan: 15 s less
        {1.0F, 2.5F, 0, "Req.Sec:       3.5"},
        {7.5F, 99999992.0F, 0, "Req.Sec:99999999.5"},
        {8.0F, 99999992.0F, 0, "Req:   100000000.0"},
    };
    // The start routine refuses: nothing is started, its status returns.
    const DetStartRoutine refuse = [](StatusCode& status) { status = 4242; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        panel.clear();
        SET_SCAN_FRAME_FLAG(c.scan_flag);
        // The simulator counts the collections it starts. Comparing before and after shows that a
        // refusing start routine keeps the detector from starting at all.
        const std::uint64_t started = sim_instrument().collections;
        const Result r = collect(c.seconds, 1, 100, 0, c.elapsed, 0, refuse);
        EXPECT_EQ(r.status, 4242);
        EXPECT_EQ(sim_instrument().collections, started);
        EXPECT_EQ(lines_at(kDetPanelLine1), std::vector<std::string>{c.text});
        // The setter returns the old value, so this line checks that the collection left the flag
        // alone and clears it at the same time.
        EXPECT_EQ(SET_SCAN_FRAME_FLAG(0), c.scan_flag);  // read, not changed
    }
}

TEST_F(DetLayer, ElapsedSecondsCarryOnFromThoseAlreadyCollected) {
    const Result r = collect(2.0F, 1, 100, 0, 3.0F);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(lines_at(kDetPanelLine2).front(), "Seconds:         3");
    // The 2 s collection is read out every 500 ms, yet the second line already says 4: the seconds
    // line is written when the whole second changes, not at each read-out.
    EXPECT_EQ(lines_at(kDetPanelLine2)[1], "Seconds:         4");
    EXPECT_FLOAT_EQ(r.elapsed, 2.0F);  // the library's seconds of this collection
}

TEST_F(DetLayer, BreakAbortsResetsTheControllerAndStillReadsOut) {
    // The controller has to be in use and open, otherwise there would be no reset of it to count.
    run_mode_flags().no_goniometer = 0;
    run_mode_flags().command_mode = 1;
    StatusCode open = 0;
    GC_OPEN(open);
    ASSERT_EQ(open, 0);
    const std::int32_t resets = sim_instrument().resets;
    break_at = "Seconds:         2";
    const Result r = collect(5.0F);
    // A break is no failure at this level. The caller learns of it from the abort bit and from the
    // break flag, which is still set afterwards.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sim_instrument().resets, resets + 1);
    // 0x70 & 3 is 0, so the abort bit must stand alone; the term spells out which of the bits
    // handed in may survive.
    EXPECT_EQ(r.flags, kDetAbortBit | (0x70 & 3));
    EXPECT_EQ(break_flag().value.load(), 1);
    EXPECT_NEAR(r.elapsed, 2.0F, 0.01F);
    EXPECT_EQ(reads, (std::vector<std::int64_t>{1000, 2000, 2000}));  // the last one after the loop
    EXPECT_EQ(lines_at(kDetPanelLine2).back(), "Seconds:         2");
}

// What the frame held before (3 a pixel here) is not counted again.
TEST_F(DetLayer, UnknownCountsBecomeTheGrowthOfThePixelSum) {
    sim_instrument().detector_type = kDetectorCcd;
    std::fill(image.begin(), image.end(), 3);
    const Result r = collect(3.0F, 1, 100, 500);
    ASSERT_EQ(r.status, 0);
    // This detector reports no count of its own, so there is no events line to show, even though
    // counts of 500 were handed in.
    EXPECT_TRUE(lines_at(kDetPanelLine3).empty());
    const std::int64_t sum = std::accumulate(image.begin(), image.end(), std::int64_t{0});
    EXPECT_GT(sum, 3 * kSize * kSize);
    // The frame began with 3 x 32 x 32 = 3072 counts, and these are taken off the final sum. The
    // 500 handed in are not added either; on_time receives the same figure.
    EXPECT_EQ(r.counts, sum - 3 * kSize * kSize);
    EXPECT_EQ(r.on_time, sum - 3 * kSize * kSize);
}

TEST_F(DetLayer, RefusedFloodTableCorrectsInSoftware) {
    struct Case {
        const char* name;
        std::int32_t type;
        const char* flood_name;
        std::int32_t flood_size;
        std::int32_t expected;  // pixel 0 of 100 counts, factor 1536
    };
    // The software correction applies when the detector refuses the table, the table is not the
    // identity and its size is that of the frame. Then 100 x 1536 / 1024 = 150. The value also
    // shows that the factor is applied once, since a second pass would give 225.
    const Case cases[] = {
        {"CCD refuses the table", kDetectorCcd, "ccd._fl", kSize, 150},
        {"the identity is not read", kDetectorCcd, "LINEAR", kSize, 100},
        {"a table of another size", kDetectorCcd, "ccd._fl", 64, 100},
        {"multiwire takes the table", kDetectorMultiwire, "mw._fl", kSize, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quiet_world(c.type);
        flood.name.set(c.flood_name);
        flood.size = c.flood_size;
        std::fill(flood.table->begin(), flood.table->end(), 1536);
        std::fill(image.begin(), image.end(), 100);
        const Result r = collect(1.0F, 0);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(image[0], c.expected);
        // The last pixel is checked as well as the first, so a correction that stops early is
        // noticed.
        EXPECT_EQ(image[kSize * kSize - 1], c.expected);
    }
}

TEST_F(DetLayer, LibraryFailuresEndTheCollection) {
    struct Case {
        const char* name;
        void (*fault)(SimInstrument&);
        int code;
        bool drawn;  // the live display showed something
    };
    // In the time-out case read-outs still work while the layer waits, so pictures appear before
    // the error. In the other case the first read-out already fails and nothing is drawn.
    const Case cases[] = {
        {"time-out", [](SimInstrument& s) { s.detector_timeout = true; }, kDetTimeout, true},
        {"read-out", [](SimInstrument& s) { s.detector_read_fails = true; }, kDetReadFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_instrument_reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        // The fault is switched on after connecting, so it strikes the collection and not the
        // connection.
        c.fault(sim_instrument());
        draws.clear();
        const Result r = collect(2.0F);
        EXPECT_EQ(r.status, ERR_STATUS(c.code, kDetFacility));
        EXPECT_EQ(!draws.empty(), c.drawn);
        EXPECT_LT(now(), 10000);  // the time-out ends the wait
    }
    // A size the image buffer does not hold is refused before the library.
    const std::size_t lines = panel.size();
    const std::uint64_t started = sim_instrument().collections;
    Result r;
    // 100 pixels are handed over for a 32 x 32 frame, which needs 1024. The refusal must come
    // before the panel is cleared and before the detector starts, hence the two unchanged counts
    // below.
    DETCOL(std::span(image).first(100), flood, 0, 1.0F, 1, r.white, nullptr, 0, r.overflow,
           r.counts, r.on_time, r.flags, r.elapsed, kSize, r.status);
    EXPECT_EQ(r.status, ERR_STATUS(kDetCodeBadSize, kDetFacility));
    EXPECT_EQ(panel.size(), lines);
    EXPECT_EQ(sim_instrument().collections, started);
}

TEST_F(DetLayer, ContrastKeysRedrawInTheirOrder) {
    // The limits scale with W: 10 and 90 of 100 become 20 and 180 of 201, the figures expected in
    // the palette call.
    CONTRAST_STORE_DEFAULTS(10, 90);
    // At 0.5 s "+" (W 100 -> 201, the colour bar then the palette) with a
    // second key waiting, which is dropped; at 1.5 s Esc (the limits, then
    // the bar); at 2.5 s Esc again (nothing to do).  The 3 s collection is
    // read out every 750 ms.
    keys = {{500, kLiveKeyPlus}, {500, kLiveKeyPlus}, {1500, kLiveKeyEsc}, {2500, kLiveKeyEsc}};
    display_service_calls_reset();
    const Result r = collect(3.0F);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.white, 201);
    // Empty although one plus had no effect: a waiting key is taken out and dropped, not kept for
    // the next turn.
    EXPECT_TRUE(keys.empty());
    std::int32_t viewport = 0;
    StatusCode st = 0;
    WIN_VIEWPORT(kWinColourScale, viewport, st);
    const std::string bar = "IMG_DRAW_COLOR_BAR(" + std::to_string(viewport) + ",0,201)";
    // The order is part of what is checked. Plus draws the bar before the palette, Esc the palette
    // before the bar. The drawings at 750 and 1500 ms come before the Esc due at 1500, so that
    // read-out is handled before the key. The last three are those at 2250 and 3000 ms and the
    // final one.
    EXPECT_EQ(contrast_calls(),
              (std::vector<std::string>{bar, "CONTRAST_ADJUST(2,20,180)", "draw 201", "draw 201",
                                        "CONTRAST_ADJUST(2,0,201)", bar, "draw 201", "draw 201",
                                        "draw 201"}));
}

// A contrast key during the collection is the stretch in force after it:
// slot 1 and the CONTRAST limits say what the palette shows, so the next
// colour bar drawn with the stretch in force is the live one.
TEST_F(DetLayer, ALiveContrastChangeStaysInStepAfterTheCollection) {
    IMG_DEFAULT_LUT(ColourLut);
    DisplayPalette = ColourLut;
    display_state().current_slot = 1;
    real_time_slot(kSize, 100, "");
    // With W 100 these limits show the lower half of the scale. Plus takes them to 0 and 100 of
    // 201, which is what CONTRAST_GET_LIMITS must return afterwards.
    CONTRAST_STORE_DEFAULTS(0, 50);  // stretched to half the scale
    keys = {{500, kLiveKeyPlus}};
    const Result r = collect(1.5F);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.white, 201);
    EXPECT_EQ(display_state().upper[0], 201);
    std::int32_t lower = 0, upper = 0;
    CONTRAST_GET_LIMITS(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    const auto live = DisplayPalette;
    // The palette must differ from the plain table first; otherwise the comparison after the
    // second stretch would also pass if nothing had been stretched.
    EXPECT_NE(live, ColourLut);
    // Stretched again from what the limits say, it does not change.
    std::int32_t a = lower, b = upper;
    CONTRAST_ADJUST(2, a, b);
    EXPECT_EQ(DisplayPalette, live);
}

TEST_F(DetLayer, OverlaysOfTheLiveDisplay) {
    // Without a hardware palette every read-out draws the overlays of its
    // bits; with one, only the end draws them, the bar graph with the grid.
    struct Case {
        std::int32_t no_palette;
        std::int32_t overlays;
        bool grid;
        bool bar;
    };
    const Case cases[] = {
        {1, kDetOverlayBarGraph, false, true},
        {1, kDetOverlayGrid, true, false},
        {0, kDetOverlayBarGraph, false, false},
        {0, kDetOverlayGrid | kDetOverlayBarGraph, true, true},
        {0, 0, false, false},
    };
    // A flat profile puts the bar graph on row 300, so one pixel on that row and one just below it
    // are enough to tell whether it was drawn.
    bar_graph_profile().rows.fill(300);
    PixelRect rect{};
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, rect.x, rect.y, rect.w, rect.h, st);
    // True when the pixel has the full set of overlay bits. Coordinates count from the corner of
    // the image area.
    auto overlay = [&](std::int32_t x, std::int32_t y) {
        const FramebufferView fb = v_framebuffer();
        return (fb.pixels[static_cast<std::size_t>((rect.y + y) * fb.stride + rect.x + x)] &
                V_OVERLAY_MASK()) == V_OVERLAY_MASK();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.no_palette) + " " + std::to_string(c.overlays));
        V_PUSH();
        WIN_SELECT(kWinImage, st);
        // -1 has every bit set, so the clearing reaches the overlay bits too and no overlay of the
        // case before is left to be found.
        V_SET_WMASK(-1);
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, 9999, 9999);
        V_POP();
        det_layer_services().no_palette = [&c] { return c.no_palette; };
        const Result r = collect(2.0F, 1, 100, 0, 0.0F, c.overlays);
        ASSERT_EQ(r.status, 0);
        // x = 64 is a grid column and row 200 is no grid line. The bar-graph pixel (100, 300) lies
        // on no part of the grid, so the two checks cannot be mistaken for each other.
        EXPECT_EQ(overlay(64, 200), c.grid);
        EXPECT_EQ(overlay(100, 300), c.bar);
        EXPECT_FALSE(overlay(100, 301));
    }
}

TEST_F(DetLayer, EachLiveDrawingShowsTheLevelsOfItsOwnCounts) {
    // Pixels grow from 1 count at the first read-out to their final 0..7;
    // every drawing replaces the last, so each count keeps the level the
    // frame drawn alone gives it (the colour its bar shows), and the eight
    // counts stay eight colours.
    std::int32_t read_outs = 0;
    det_layer_services().read_image = [&](std::span<std::int32_t> out, std::int32_t size) {
        // The first read-out holds counts of 0 and 1; the later ones hold 0 to 7 repeating along
        // each row. Colours worked out for the first picture would therefore be wrong for the
        // last.
        ++read_outs;
        for (std::int32_t p = 0; p < size * size; ++p)
            out[static_cast<std::size_t>(p)] = std::min(p % size % 8, read_outs == 1 ? 1 : 8);
        return 0;
    };
    det_layer_services().no_palette = [] { return 0; };
    const Result r = collect(2.0F, 1, 7);
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(read_outs, 2);
    float scale = 0.0F;
    const auto levels = img_level_table(0, 7, 64, scale);
    PixelRect rect{};
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, rect.x, rect.y, rect.w, rect.h, st);
    const FramebufferView fb = v_framebuffer();
    // A frame pixel covers 16 x 16 screen pixels. Sampling 8 pixels in from its corner reads the
    // middle of the cell, away from its neighbours.
    const std::int32_t cell = 512 / kSize;
    std::vector<std::int32_t> shown;
    for (std::int32_t count = 0; count < 8; ++count) {
        const std::size_t at = static_cast<std::size_t>((rect.y + cell / 2) * fb.stride + rect.x +
                                                        count * cell + cell / 2);
        shown.push_back(fb.pixels[at] & V_IMAGE_MASK());
        EXPECT_EQ(shown.back(), static_cast<std::int32_t>(levels[static_cast<std::size_t>(count)])) << "count " << count;
    }
    std::sort(shown.begin(), shown.end());
    // After sorting, std::unique returns the end only when no value occurs twice, so this says
    // that the eight counts have eight different levels.
    EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end());
}

TEST_F(DetLayer, FloodCollectionFillsTheRawProjections) {
    sim_instrument().shutter = 1;
    // Filled with -1 so that an entry the collection does not write stays negative and is caught
    // by the check on the smallest element.
    std::vector<std::int32_t> table(2 * 16384, -1);
    Result r;
    r.white = 100;
    t0 = clock_steady_us() / 1000;
    DETCOL_FLOOD(image, table, 50000, 3.0F, 1, r.white, nullptr, r.overflow, r.counts, r.on_time,
                 r.flags, r.elapsed, kSize, r.status);
    ASSERT_EQ(r.status, 0);
    // A flood collection given a number of counts announces that number, not the seconds, on the
    // first line.
    EXPECT_EQ(lines_at(kDetPanelLine1), std::vector<std::string>{"Req.Cnt:      50000"});
    const std::int64_t raw = std::accumulate(table.begin(), table.end(), std::int64_t{0});
    EXPECT_GT(raw, 0);
    EXPECT_GE(*std::min_element(table.begin(), table.end()), 0);
    EXPECT_GT(std::accumulate(image.begin(), image.end(), std::int64_t{0}), 0);
    EXPECT_EQ(reads.size(), draws.size());
    char last[32];
    std::snprintf(last, sizeof last, "Events: %10d", r.counts);
    EXPECT_EQ(lines_at(kDetPanelLine3).back(), last);
    ASSERT_EQ(live.size() + 1, read_sums.size());
    for (std::size_t i = 0; i < live.size(); ++i) EXPECT_EQ(live[i].first, read_sums[i]) << i;
}

// A detector that does not count (the library says -1) shows no events
// line, in a flood collection as in a timed one: never "Counts: -1".
TEST_F(DetLayer, AFloodCollectionOfADetectorThatDoesNotCountShowsNoEvents) {
    sim_instrument().detector_type = kDetectorCcd;
    sim_instrument().shutter = 1;
    std::vector<std::int32_t> table(2 * 16384, 0);
    Result r;
    r.white = 100;
    DETCOL_FLOOD(image, table, 0, 3.0F, 1, r.white, nullptr, r.overflow, r.counts, r.on_time,
                 r.flags, r.elapsed, kSize, r.status);
    ASSERT_EQ(r.status, 0);
    // Here the -1 is handed back as it is. A timed collection replaces it with the growth of the
    // pixel sum, so callers of the two cannot treat counts alike.
    EXPECT_EQ(r.counts, -1);
    EXPECT_EQ(lines_at(kDetPanelLine2).back(), "Seconds:         3");
    EXPECT_TRUE(lines_at(kDetPanelLine3).empty());
    // The information panel is still served, because its counts are pixel sums and do not need the
    // detector's own count.
    EXPECT_FALSE(live.empty());
}

TEST_F(DetLayer, FloodBreakOnlyAsksTheLibraryToEnd) {
    run_mode_flags().no_goniometer = 0;
    run_mode_flags().command_mode = 1;
    StatusCode open = 0;
    GC_OPEN(open);
    const std::int32_t resets = sim_instrument().resets;
    std::vector<std::int32_t> table(2 * 16384, 0);
    break_at = "Seconds:         1";
    Result r;
    r.white = 100;
    DETCOL_FLOOD(image, table, 0, 5.0F, 0, r.white, nullptr, r.overflow, r.counts, r.on_time,
                 r.flags, r.elapsed, kSize, r.status);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(sim_instrument().resets, resets);
    // Unlike a timed collection, a flood collection stopped by a break neither resets the
    // controller nor reports the abort bit. The caller sees the break in the flag, which stays
    // set, and in the short elapsed time.
    EXPECT_EQ(r.flags & kDetAbortBit, 0);
    EXPECT_EQ(break_flag().value.load(), 1);
    EXPECT_NEAR(r.elapsed, 1.0F, 0.01F);
}

TEST_F(DetLayer, RateMeterSecondBreakReturnsAtOnce) {
    // The library takes a while to end after the abort.
    std::int32_t turns_after_abort = 0;
    det_layer_services().get_status = [&](std::int32_t& o, std::int32_t& c, std::int32_t& t,
                                          std::int32_t& f, float& e) {
        const StatusCode status = det_get_status(o, c, t, f, e);
        // Once the abort is requested, the answer stays 1, still running, for 49 calls. That
        // leaves room for the second break to arrive while the first is being carried out.
        if (sim_instrument().collection.abort_requested && ++turns_after_abort < 50) return 1;
        return status;
    };
    // The first break at 1 s aborts; the second one 10 ms later returns.
    host.host.schedule(1000, [] { BRK_SET(1); });
    host.host.schedule(1010, [] { BRK_SET(1); });
    Result r;
    t0 = clock_steady_us() / 1000;
    DET_RATEMETER(5.0F, kSize, r.overflow, r.counts, r.on_time, r.flags, r.elapsed, r.status);
    EXPECT_EQ(r.status, ERR_STATUS(kDetCodeRateBreak, kDetFacility));
    EXPECT_EQ(break_flag().value.load(), 1);
    // The wait ended before the simulated library was allowed to finish, so it was the second
    // break that ended it.
    EXPECT_LT(turns_after_abort, 50);
    EXPECT_EQ(panel.front().text, "clear");
    EXPECT_EQ(lines_at(kDetPanelLine1), std::vector<std::string>{"Seconds:         1"});
}

TEST_F(DetLayer, RateMeterReadingAndItsBreak) {
    sim_instrument().shutter = 1;
    Result r;
    r.elapsed = 2.0F;  // a continued reading keeps the panel
    DET_RATEMETER(2.0F, kSize, r.overflow, r.counts, r.on_time, r.flags, r.elapsed, r.status);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(r.counts, 0);
    // The panel counts on from 2 to 4, but elapsed comes back as the seconds of this reading
    // alone.
    EXPECT_FLOAT_EQ(r.elapsed, 2.0F);
    EXPECT_EQ(lines_at(kDetPanelLine1),
              (std::vector<std::string>{"Seconds:         2", "Seconds:         3",
                                        "Seconds:         4"}));
    EXPECT_TRUE(lines_at(-1).empty());

    panel.clear();
    break_at = "Seconds:         1";
    // A fresh record puts elapsed back to 0, which makes this a new reading and not a continued
    // one.
    r = Result{};
    DET_RATEMETER(5.0F, kSize, r.overflow, r.counts, r.on_time, r.flags, r.elapsed, r.status);
    // A single break waits for the library to end and returns success with the abort bit; the
    // error status belongs to a second break during that wait.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.flags, kDetAbortBit);
    EXPECT_EQ(break_flag().value.load(), 1);
}

TEST_F(DetLayer, BusyWhileACollectionRuns) {
    EXPECT_EQ(DET_BUSY(), 0);
    ASSERT_EQ(det_update_frameimagebuffer(image, kSize), 0);
    ASSERT_EQ(det_start_collect(0, 2.0F, kSize, 0), 0);
    EXPECT_EQ(DET_BUSY(), 1);
    // No wait loop is running here to move the virtual clock, so the test moves it by hand past
    // the 2 s of the collection.
    host.clock.advance_us(2500000);
    EXPECT_EQ(DET_BUSY(), 0);
    sim_instrument().detector_dropped = true;
    // A detector that does not answer must give an error and not 0, or a caller would take it for
    // idle.
    EXPECT_EQ(DET_BUSY(), ERR_STATUS(kDetNoAnswer, kDetFacility));
}

TEST_F(DetLayer, PdcSetUp) {
    struct Case {
        const char* name;
        void (*world)(SimInstrument&);
        std::int32_t x, y, bias;
        StatusCode status;
        const char* text;
    };
    const Case cases[] = {
        {"set", [](SimInstrument&) {}, 1, -1, 1, 0, ""},
        {"manual", [](SimInstrument& s) { s.pdc[4] = 0; }, 1, 2, 0, -2,
         "Can't set up PDC. It's set to MANUAL."},
        {"bad setting", [](SimInstrument&) {}, 7, 2, 0, -1, "Bad PDC setting"},
        {"no PDC", [](SimInstrument& s) { s.detector_type = kDetectorCcd; }, 0, 2, 0, -1,
         "This detector has no PDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_instrument_reset();
        ASSERT_EQ(DET_CONNECT(), 0);
        c.world(sim_instrument());
        // The text starts out filled so that the successful case proves it is cleared, not merely
        // left alone.
        FixedText<80> text("old text");
        StatusCode status = 99;
        DET_SETUP_PDC(c.x, c.y, c.bias, text.span(), status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text.str(), c.text);
    }
    EXPECT_EQ(sim_instrument().pdc[0], 0);  // the last case changed nothing
    sim_instrument_reset();
    ASSERT_EQ(DET_CONNECT(), 0);
    FixedText<80> text;
    StatusCode status = 99;
    DET_SETUP_PDC(1, -1, 1, text.span(), status);
    // The -1 for y is accepted as an argument, but the setting itself reads 2 afterwards; -1 is
    // not stored.
    EXPECT_EQ(sim_instrument().pdc, (std::array<std::int32_t, 5>{1, 2, 1, 1, 1}));
}

// ---- Overlays -----------------------------------------------------------------------------

class Overlays : public test::DisplayFixture {
protected:
    void SetUp() override {
        test::DisplayFixture::SetUp();
        bar_graph_profile_reset();
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, rect.x, rect.y, rect.w, rect.h, st);
        ASSERT_EQ(st, 0);
        // The pixel positions in these tests hold for an image area 512 wide, so another layout
        // stops them here.
        ASSERT_EQ(rect.w, 512);
        WIN_SELECT(kWinImage, st);
        V_SET_BACKGROUND(0);
        V_CLEAR(0, 0, 9999, 9999);
        // Taken after the clearing and before anything is drawn, to serve as the background value
        // for later comparisons.
        blank = at(300, 300);
    }
    void TearDown() override {
        bar_graph_profile_reset();
        test::DisplayFixture::TearDown();
    }
    std::uint8_t at(std::int32_t x, std::int32_t y) const {
        const FramebufferView fb = v_framebuffer();
        return fb.pixels[static_cast<std::size_t>((rect.y + y) * fb.stride + rect.x + x)];
    }
    PixelRect rect{};
    std::uint8_t blank = 0;
};

TEST_F(Overlays, GridAtItsPixels) {
    ADD_DRAW_GRID();
    EXPECT_EQ(V_GET_COLOR(), V_COLOR_WINFG());
    const std::uint8_t ink = at(0, 63);
    EXPECT_NE(ink, blank);
    // Every pixel drawn lies on a row, a column, a diagonal or a circle.
    std::int32_t on_circles = 0;
    for (std::int32_t y = 0; y < 512; ++y) {
        for (std::int32_t x = 0; x < 512; ++x) {
            const bool row = y % 64 == 63;
            const bool column = x % 64 == 0 && x <= 448;
            const bool diagonal = (x >= 1 && (x + y == 511 || y == x - 1));
            // The circles have their centre at (256, 255) and radii of 270 and 280. Both exceed
            // the half width of 256, so what can be seen of them is arcs near the corners. The 1.5
            // pixels allow for rounding to whole pixels.
            const double r = std::hypot(x - 256.0, y - 255.0);
            const bool circle = std::abs(r - 270.0) < 1.5 || std::abs(r - 280.0) < 1.5;
            const std::uint8_t v = at(x, y);
            if (row && x <= 510) {
                EXPECT_EQ(v, ink) << x << "," << y;
            }
            if (column && y <= 510) {
                EXPECT_EQ(v, ink) << x << "," << y;
            }
            // The loop works in both directions: ink away from the lines must belong to a circle,
            // and a pixel on none of the shapes must be blank. Together they catch stray pixels as
            // well as missing rows and columns.
            if (v == ink && !row && !column && !diagonal) {
                EXPECT_TRUE(circle) << x << "," << y;
                ++on_circles;
            }
            if (!row && !column && !diagonal && !circle) {
                EXPECT_EQ(v, blank) << x << "," << y;
            }
        }
    }
    // The loop would also pass with no circles at all, so their presence is asserted separately;
    // the four points below do the same for the two diagonals.
    EXPECT_GT(on_circles, 100);
    EXPECT_EQ(at(1, 510), ink);
    EXPECT_EQ(at(1, 0), ink);
    EXPECT_EQ(at(300, 211), ink);
    EXPECT_EQ(at(300, 299), ink);
}

TEST_F(Overlays, BarGraphLineAndProfilePoints) {
    BarGraphProfile& p = bar_graph_profile();
    // The profile climbs from 100 to 399 and starts again at x = 300. Row 20 is then put at 63, on
    // the straight line, to show which of the two is drawn last.
    for (std::size_t x = 0; x < kBarGraphPoints; ++x) p.rows[x] = 100 + static_cast<std::int32_t>(x % 300);
    p.rows[20] = 63;
    ADD_DRAW_BARGRAPH();
    EXPECT_EQ(V_GET_COLOR(), V_COLOR_WINFG());
    const std::uint8_t line = at(5, 63);
    const std::uint8_t point = at(0, 100);
    EXPECT_NE(line, blank);
    EXPECT_NE(point, blank);
    EXPECT_NE(line, point);
    EXPECT_EQ(at(510, 63), line);
    EXPECT_EQ(at(20, 63), point);  // the points are drawn over the line
    for (std::int32_t x : {1, 150, 299, 300, 511}) EXPECT_EQ(at(x, p.rows[static_cast<std::size_t>(x)]), point) << x;
    // The profile at x = 150 is 250, so a bar filled from row 63 down to the value would cover row
    // 101. Blank there means that single points are drawn.
    EXPECT_EQ(at(150, 101), blank);
}

TEST(BarGraphFile, Lines) {
    const std::vector<std::int32_t> profile{12, -3, 2147483647};
    // The header takes the last index, 2 for three points, padded to four places. The points
    // themselves are written unpadded, with negative and largest values unchanged.
    EXPECT_EQ(bargraph_lines(profile, 3),
              (std::vector<std::string>{"!@!!Title Bar Graph", "!@!XX", "!@!YE",
                                        "!@!L0, 0,   2,127", "!@!SS", "!@!M", "0,63", "   2,63",
                                        "!@!P", "!@!SN", "!@!M+", "0, 12", "1, -3",
                                        "2, 2147483647"}));
    // 99 points are asked for but three exist: 11 header lines and 3 points make 14.
    EXPECT_EQ(bargraph_lines(profile, 99).size(), 14u);  // held to the profile
}

TEST(BarGraphFile, WrittenIntoTheCurrentDirectory) {
    testing::TempDir dir;
    // Declared after the temporary directory and so destroyed before it, which takes the process
    // out of the directory before that goes away.
    testing::CwdGuard cwd(dir.path());
    dir.write("bargraph.dat", "old contents, longer than the new file will be ......\n");
    std::vector<std::int32_t> profile(512);
    std::iota(profile.begin(), profile.end(), 1000);
    ADD_WRITE_BARGRAPH(profile, 512);
    const std::string text = dir.read("bargraph.dat");
    // 11 header lines and 512 points make 523, and the last line must end with a newline too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 523);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_NE(text.find("\n511, 1511"), std::string::npos);
    EXPECT_EQ(text.find(" \n"), std::string::npos);  // no trailing blanks
    // Nothing else may be left beside the result, such as a temporary file.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"bargraph.dat"});
}

TEST(BarGraphFile, UnopenableLeavesNoFile) {
    testing::TempDir dir;
    {
        // A directory of that name.
        dir.mkdir("bargraph.dat");
        testing::CwdGuard cwd(dir.path());
        // The function returns nothing, so a failure to open can be seen only in what is on disk:
        // the directory of that name must still be there and still be empty.
        ADD_WRITE_BARGRAPH(std::vector<std::int32_t>{1, 2}, 2);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"bargraph.dat"});
        EXPECT_TRUE(dir.list("bargraph.dat").empty());
    }
    {
        // A current directory that is gone.
        dir.mkdir("gone");
        testing::CwdGuard cwd(dir / "gone");
        // The directory is removed while the process is inside it, so a relative file name no
        // longer leads anywhere. The write must neither bring the directory back nor end the
        // program.
        std::filesystem::remove(dir / "gone");
        ADD_WRITE_BARGRAPH(std::vector<std::int32_t>{1, 2}, 2);
        EXPECT_FALSE(dir.exists("gone"));
    }
}

}  // namespace
}  // namespace drav
