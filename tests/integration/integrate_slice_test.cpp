// Slice integration on a frame of rings about a known beam centre: each
// ring on both sides of the beam, the point cap, the breaks, the outline,
// the keys of the interactive edit, the small geometric routines, the
// frame's signed extent and the form's record pair.
#include "integration/integrate_slice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/verb_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"
#include "integration/beam_header_util.h"
#include "integration/cfg_record_util.h"
#include "integration/integrate_sum.h"
#include "patterns/raw_records.h"
#include "patterns/raw_trace.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/screen_areas.h"
#include "ui/test_host.h"
#include "ui/viewport.h"
#include "support/test_values.h"
#include "integration/test_frame_side.h"

namespace drav {
namespace {

using test::kSide;
// The same distance as the 6.0 that show() writes to the header, but in pixels, so that it divides
// pixel offsets directly. The two have to change together, or the rings land at other angles than
// the tests expect.
constexpr double kDistance = 380.0;  // 6 cm
using testing::kDeg;

// Rings at 4 and 7 degrees 2-theta about the beam at column 256, row 255
// from the top (CENTER 256, 256), on a flat background of 100.
std::int32_t ring_counts(std::int32_t r, std::int32_t c) {
    // With tan(4 deg) * 380 the inner ring has a radius of about 26.6 pixels, and the outer one
    // about 46.7. Near the beam one pixel spans about 0.15 degrees.
    const double t = std::atan(std::hypot(c - 256.0, r - 255.0) / kDistance) / kDeg;
    double v = 100.0;
    // With a sigma of 0.08 degrees a ring has died out well before the middle of the gap between 4
    // and 7, which leaves pure background there.
    for (const double ring : {4.0, 7.0}) v += 5000.0 * std::exp(-0.5 * std::pow((t - ring) / 0.08, 2.0));
    return static_cast<std::int32_t>(v);
}

class Slice : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        reset();
    }
    void TearDown() override {
        reset();
        test::VerbFixture::TearDown();
    }
    // Some tests install service callbacks that capture their own locals by reference. Resetting
    // before and after each test drops these callbacks and keeps the trace, masks and corrections
    // of one test out of the next.
    static void reset() {
        BRK_SET(0);
        integrate_sum_services_reset();
        integrate_slice_reset();
        raw_trace_reset();
        active_pixel_mask_reset();
        correction_state_reset();
        slot_mask_names_reset();
    }
    // Every call writes the same file name and displays it in slot 1, so a second call with
    // another swing replaces the first frame. The active area is loaded last, once the frame is on
    // display.
    void show(float swing = 0.0F) {
        write_frame("rings.mfrm", kSide, ring_counts, [&](HeaderBuffer& h) {
            test::put_beam_header(h, swing, {256.0F, 256.0F}, 6.0F);
        });
        // A failed ASSERT leaves only this helper, not the test that called it, and the active
        // area is then not loaded.
        ASSERT_EQ(DISPLAY_FRAME(1, spec("rings.mfrm"), 0, 0, 6000, kSide / 2, kSide / 2, 1), 0);
        INTEGRATE_LOAD_ACTIVE_AREA();
    }
    struct Values {
        float begin = -10.0F, end = 10.0F, chi = 90.0F, half_height = 10.0F;
    };
    // The limits in v go in as modifiable variables: an interactive run writes the edited values
    // back, and the caller compares them afterwards.
    StatusCode select(Values& v, float step = 0.1F, bool interactive = false) {
        StatusCode st = 0;
        WIN_SELECT(1, st);
        return INTEGRATE_SLICE_SELECT(2, v.begin, v.end, v.chi, v.half_height, 3, step,
                                      std::span<const std::int32_t>(FrameImage), FrameHeader, interactive);
    }
    // Counts the points from the extent of the trace. A step such as 0.1 has no exact float value,
    // so the quotient is rounded rather than cut off: 20 / 0.1 gives 200 intervals and 201 points.
    static std::int32_t points() {
        const RawTrace& t = raw_trace();
        return static_cast<std::int32_t>(std::lround((t.x_end - t.x_start) / t.x_step)) + 1;
    }
    // The x of the largest value within +-1 degree of x.
    static float peak_near(float x) {
        const RawTrace& t = raw_trace();
        // Starting below zero lets a point with intensity 0 win as well. Of equal values the first
        // is kept, and 0 comes back if no point lies in the window. The rings are 3 degrees apart,
        // so a window of +-1 never holds two.
        float best_x = 0.0F, best = -1.0F;
        for (std::int32_t i = 0; i < points(); ++i) {
            const float xi = t.x_start + static_cast<float>(i) * t.x_step;
            if (std::fabs(xi - x) <= 1.0F && t.intensities[static_cast<std::size_t>(i)] > best) {
                best = t.intensities[static_cast<std::size_t>(i)];
                best_x = xi;
            }
        }
        return best_x;
    }
};

TEST_F(Slice, EachRingOnBothSidesOfTheBeam) {
    show();
    Values v;
    ASSERT_EQ(select(v), 0);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.present & 1, 1);
    EXPECT_EQ(t.axis_kind, kRawKindTwoTheta);
    EXPECT_FLOAT_EQ(t.x_start, -10.0F);
    EXPECT_EQ(points(), 201);
    // A peak may be off by one step of 0.1, and the 1e-4 absorbs float rounding.
    for (const float ring : {-7.0F, -4.0F, 4.0F, 7.0F}) EXPECT_NEAR(peak_near(ring), ring, 0.1F + 1e-4F) << ring;
    // Between the rings only the background (ten times the average).
    EXPECT_NEAR(t.intensities[static_cast<std::size_t>(45)], 1000.0F, 50.0F);  // -5.5
    // The record marks a slice by its fourth limit.
    EXPECT_FLOAT_EQ(t.supplement.f32(raw_supp::kLimit1), -10.0F);
    EXPECT_FLOAT_EQ(t.supplement.f32(raw_supp::kLimit3), 90.0F);
    // 1010 is 1000 above the half-height of 10 that was passed in.
    EXPECT_FLOAT_EQ(t.supplement.f32(raw_supp::kLimit4), 1010.0F);

    // At chi 0 (straight down) the same rings, the band now vertical.
    v = Values{-10.0F, 10.0F, 0.0F, 5.0F};
    ASSERT_EQ(select(v), 0);
    for (const float ring : {-7.0F, -4.0F, 4.0F, 7.0F}) EXPECT_NEAR(peak_near(ring), ring, 0.1F + 1e-4F) << ring;

    // The curve starts at the first point's own 2-theta, a multiple of the step.
    v = Values{-10.03F, 10.0F, 90.0F, 10.0F};
    ASSERT_EQ(select(v), 0);
    EXPECT_FLOAT_EQ(t.x_start, -10.0F);

    display_state().current_slot = 0;
    // With slot 0 current the selection fails with status 1030, although the frame data loaded
    // before is still passed in.
    EXPECT_EQ(select(v), 1030);
}

TEST_F(Slice, AtMost16384Points) {
    show();
    Values v{-10.0F, 10.0F, 90.0F, 2.0F};
    // 20 degrees in steps of 0.001 would need 20001 points. The curve is cut at its far end
    // without an error: the last of the 16384 points lies at -10 + 16.383 = 6.383 degrees.
    ASSERT_EQ(select(v, 0.001F), 0);
    EXPECT_EQ(points(), 16384);
    EXPECT_NEAR(raw_trace().x_end, -10.0F + 16383 * 0.001F, 1e-3F);
}

TEST_F(Slice, BreaksBeforeTenPointsGiveUpLaterOnesAsk) {
    show();
    struct Case {
        std::int32_t break_at;  // point index the break is noticed before
        StatusCode answer;      // to "Warning - aborted early"
        StatusCode status;
        std::int32_t kept;      // points of the curve, 0 none
    };
    // Point 5 is too early to keep anything, so the run ends without a question. At point 19 the
    // points 0 to 18 are done: answer 0 keeps these 19 and returns success, while an interrupt as
    // the answer drops them and returns that status.
    const Case cases[] = {{5, 0, kInterruptedByUser, 0}, {19, 0, 0, 19}, {19, kInterruptedByUser, kInterruptedByUser, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.break_at);
        // Without this the curve kept by the second case would still be marked present when the
        // third one checks that nothing was stored.
        raw_trace_reset();
        std::int32_t calls = 0;
        std::vector<std::string> asked_here;
        // Reports a break at exactly one poll. The break has to be acted on there, since the
        // following polls return 0 again.
        integrate_sum_services().check_interrupt = [&] { return calls++ == c.break_at ? 1 : 0; };
        // Answers in place of the user and records each message, so the test can also tell that no
        // question was asked.
        integrate_sum_services().press_enter = [&](TextIn m, StatusCode& st) {
            asked_here.emplace_back(text_trim(m));
            st = c.answer;
        };
        Values v;
        EXPECT_EQ(select(v), c.status);
        EXPECT_EQ(asked_here.size(), c.break_at >= 10 ? 1U : 0U);
        if (c.kept > 0) {
            EXPECT_EQ(raw_trace().present & 1, 1);
            EXPECT_EQ(points(), c.kept);
        } else {
            EXPECT_EQ(raw_trace().present & 1, 0);
        }
    }
}

TEST_F(Slice, OutlineShowsEveryPartOnce) {
    show();
    StatusCode st = 0;
    WIN_SELECT(1, st);
    ASSERT_EQ(st, 0);
    struct Case {
        const char* what;
        std::array<std::int32_t, 2> s, t;
        std::int32_t dx, dy;
        // A pixel drawn twice under XOR would return to its old value and be missing from the
        // count. This is why coinciding edges (half-height 0) or coinciding caps (equal ends) must
        // be drawn once: 100 pixels for the one edge, 20 for the one cap of 10 to each side.
        std::int32_t changed;  // pixels the XOR drawing changes
    };
    // The outline is drawn as one closed path (each line leaves out its end
    // point), so every corner changes once.
    const Case cases[] = {
        {"band", {100, 100}, {200, 100}, 0, 10, 2 * 100 + 2 * 20},
        {"half-height 0: one edge, the caps have no length", {100, 100}, {200, 100}, 0, 0, 100},
        {"ends alike: one cap", {100, 100}, {100, 100}, 0, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = display_device().surface.pixels();
        // The copy keeps the image as it was before drawing, for both the count and the check
        // after erasing.
        const std::vector<std::uint8_t> image(before.begin(), before.end());
        V_SET_DRAW_MODE(1);
        V_SET_COLOR(3);
        INTEGRATE_SLICE_DRAW_OUTLINE(c.s, c.t, c.dx, c.dy);
        const auto after = display_device().surface.pixels();
        std::int32_t changed = 0;
        for (std::size_t i = 0; i < image.size(); ++i) changed += image[i] != after[i] ? 1 : 0;
        EXPECT_EQ(changed, c.changed);
        INTEGRATE_SLICE_DRAW_OUTLINE(c.s, c.t, c.dx, c.dy);  // erased again
        const auto erased = display_device().surface.pixels();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), erased.begin()));
    }
    // Leaves XOR mode, so that later drawing replaces pixels again.
    V_SET_DRAW_MODE(0);
}

class SliceInteractive : public Slice {
protected:
    // Gives the image window's place on the screen. The scripts add display columns and rows to
    // it, because the host takes pointer positions in screen coordinates.
    PixelRect image_rect() {
        PixelRect r{};
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, r.x, r.y, r.w, r.h, st);
        return r;
    }
    ScopedTestHost test_host;
};

TEST_F(SliceInteractive, KeysAndPointerChangeTheSlice) {
    show();
    const PixelRect r = image_rect();
    auto& host = test_host.host;
    struct Case {
        const char* what;
        // Queues the input before the selection starts. The last argument of each event rises
        // through a script and sets the order.
        std::function<void()> script;
        StatusCode status;
        Values result;
    };
    // The beam at (256, 255) of the display; D = 380 pixels.
    const Case cases[] = {
        {"begin on the far side is negative", [&] {
             host.type("1", 10);
             // The edit stores -5.0 rather than -4.96, so the pointer's angle is rounded before it
             // becomes the limit.
             host.mouse_move(r.x + 223, r.y + 255, 0, 30);  // 33 pixels left: 4.96 degrees
             host.click(kButtonLeft, r.x, r.y, 60);          // keeps it
             host.click(kButtonLeft, r.x, r.y, 90);          // integrates
         }, 0, {-5.0F, 10.0F, 90.0F, 10.0F}},
        {"half-height from the line", [&] {
             host.type("4", 10);
             // At chi 90 the slice line runs horizontally through the beam's row, so only the 20
             // rows below it count. Column 300 has no influence.
             host.mouse_move(r.x + 300, r.y + 255 + 20, 0, 30);
             host.click(kButtonLeft, r.x, r.y, 60);
             host.click(kButtonLeft, r.x, r.y, 90);
         }, 0, {-10.0F, 10.0F, 90.0F, 20.0F}},
        {"escape in an edit restores the value", [&] {
             host.type("2", 10);
             // 44 pixels from the beam is about 6.6 degrees. Had the edit been kept, the end would
             // no longer be 10.
             host.mouse_move(r.x + 300, r.y + 255, 0, 30);
             host.click(kButtonRight, r.x, r.y, 60);
             host.click(kButtonLeft, r.x, r.y, 90);
         }, 0, {-10.0F, 10.0F, 90.0F, 10.0F}},
        {"escape without an edit quits", [&] { host.click(kButtonRight, r.x, r.y, 10); },
         kInterruptedByUser, {-10.0F, 10.0F, 90.0F, 10.0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raw_trace_reset();
        Values v;
        c.script();
        EXPECT_EQ(select(v, 0.1F, true), c.status);
        EXPECT_NEAR(v.begin, c.result.begin, 1e-4F);
        EXPECT_NEAR(v.end, c.result.end, 1e-4F);
        EXPECT_NEAR(v.chi, c.result.chi, 1e-4F);
        EXPECT_NEAR(v.half_height, c.result.half_height, 1e-4F);
        EXPECT_EQ(raw_trace().present & 1, c.status == 0 ? 1 : 0);
        // The pointer must be released on every way out, including the one that quits.
        EXPECT_FALSE(host.pointer_confined());
    }
}

// ---- The geometric routines ------------------------------------------------------

TEST(SliceGeometry, OffsetPerpendicularToTheLine) {
    struct Case {
        const char* what;
        // Each array holds one coordinate of both ends: x is {x1, x2} and y is {y1, y2}, not a
        // point each.
        std::array<std::int32_t, 2> x, y;
        float h;
        std::int32_t dx, dy;
    };
    // The offset is the direction (dx, dy) turned to (-dy, dx), scaled to length h and rounded to
    // whole pixels: 4.6 becomes 5, and 10 / sqrt 2 = 7.07 becomes 7. Swapping the ends flips the
    // sign.
    const Case cases[] = {
        {"horizontal, rightwards", {10, 50}, {20, 20}, 4.6F, 0, 5},
        {"horizontal, leftwards", {50, 10}, {20, 20}, 4.6F, 0, -5},
        {"vertical, downwards", {30, 30}, {10, 50}, 3.0F, -3, 0},
        {"vertical, upwards", {30, 30}, {50, 10}, 3.0F, 3, 0},
        // Direction (1, 1): the offset (-1, 1) / sqrt 2 of length h.
        {"oblique", {0, 10}, {0, 10}, 10.0F, -7, 7},
        {"oblique, other way", {10, 0}, {10, 0}, 10.0F, 7, -7},
        {"zero half-height", {0, 10}, {0, 20}, 0.0F, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values that no case expects, so an expected 0 has to be written by the routine.
        std::int32_t dx = 99, dy = 99;
        INTEGRATE_SLICE_OFFSET(dx, dy, c.x, c.y, c.h);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST(SliceGeometry, PointLineDistance) {
    struct Case {
        std::array<std::int32_t, 2> x, y;
        std::int32_t px, py;
        float d;
    };
    const Case cases[] = {
        {{5, 5}, {0, 100}, 12, 40, 7.0F},     // vertical
        {{0, 100}, {8, 8}, 40, 2, 6.0F},      // horizontal
        {{0, 10}, {0, 10}, 10, 0, 7.0711F},   // oblique: (10, 0) from y = x
        {{0, 10}, {0, 10}, 20, 20, 0.0F},     // on the line beyond its ends
        {{0, 4}, {0, 3}, -3, 4, 5.0F},        // 3-4-5 line, perpendicular through the origin
    };
    // The distance has no sign: the points of the third and last cases lie on opposite sides of
    // their lines, and both come out positive. For the last, |4 * 4 - 3 * (-3)| / 5 = 5.
    for (const Case& c : cases) EXPECT_NEAR(INTEGRATE_POINT_LINE_DISTANCE(c.x, c.y, c.px, c.py), c.d, 1e-3F);
}

TEST(SliceGeometry, MirrorChiAndSign) {
    struct Case {
        const char* what;
        std::int32_t x1, y1, x2, y2;
        // The swing matters only when the two points lie on opposite sides of P0. Up to the tested
        // 45 degrees chi is negated; at 120 either way it becomes 360 - 30 = 330.
        float swing;
        float result;
    };
    // P0 = (100, 100), chi 30.
    const Case cases[] = {
        {"same side", 150, 110, 200, 100, 0.0F, 30.0F},
        {"90 degrees apart counts as the same side", 100, 150, 200, 100, 0.0F, 30.0F},
        {"opposite side, swing below 90", 50, 100, 200, 100, 45.0F, -30.0F},
        {"opposite side, swing above 90", 50, 100, 200, 100, 120.0F, 330.0F},
        {"opposite side, negative swing above 90", 50, 100, 200, 100, -120.0F, 330.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(INTEGRATE_MIRROR_CHI(30.0F, c.x1, c.y1, c.x2, c.y2, 100, 100, c.swing), c.result);
    }
    EXPECT_EQ(INTEGRATE_INT_SIGN(-7), -1);
    EXPECT_EQ(INTEGRATE_INT_SIGN(0), 0);
    // The largest 32-bit value must not overflow on the way to its sign.
    EXPECT_EQ(INTEGRATE_INT_SIGN(2147483647), 1);
}

TEST_F(Slice, FrameSignedExtent) {
    show();
    float lo = 0.0F, hi = 0.0F;
    StatusCode st = -1;
    INTEGRATE_FRAME_2THETA_LIMITS(lo, hi, FrameHeader, st);
    ASSERT_EQ(st, 0);
    // The beam inside: symmetric about 0 out to the farthest corner.
    const float corner = static_cast<float>(std::atan(std::hypot(256.0, 256.0) / kDistance) / kDeg);
    EXPECT_NEAR(hi, corner, 0.2F);
    EXPECT_FLOAT_EQ(lo, -hi);

    // Swung by 60 degrees the beam misses the frame: unsigned, ascending.
    show(60.0F);
    INTEGRATE_FRAME_2THETA_LIMITS(lo, hi, FrameHeader, st);
    ASSERT_EQ(st, 0);
    EXPECT_GT(lo, 0.0F);
    EXPECT_LT(lo, hi);

    display_state().current_slot = 0;
    INTEGRATE_FRAME_2THETA_LIMITS(lo, hi, FrameHeader, st);
    EXPECT_EQ(st, 1030);
}

TEST_F(Slice, FormValuesAsARecordOfSixTexts) {
    // A reference to the live table, so the checks below see what each load and reset does to it.
    const ParamTable<6>& t = integrate_slice_params();
    const std::array<const char*, 6> built_in{"0.0", "30.0", "90.0", "10.0", "3.", "0.1"};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(text_trim(t.values[k].view()), built_in[k]);
    EXPECT_EQ(text_trim(t.names[5].view()), "STEPSIZE");

    const std::string file = dir.path() + "/slice._sc";
    test::cfg_record_open(file, "NEW");
    test::cfg_record_texts({"-5.0", "12.5", "45.0", "4.0", "2.", "0.05"});
    // The file stays open between the two loads, so the first reads the record of six and the
    // second meets this one of two.
    test::cfg_record_texts({"1", "2"});
    test::cfg_record_close();
    test::cfg_record_open(file, "OLD");
    EXPECT_EQ(INTEGRATE_SLICE_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(text_trim(t.values[1].view()), "12.5");
    // Loading refreshes the parsed numbers along with the texts.
    EXPECT_FLOAT_EQ(t.numbers[5], 0.05F);
    // A record of another length is refused and changes nothing.
    EXPECT_EQ(INTEGRATE_SLICE_LOAD_DEFAULTS(), kCfgParamMismatch);
    EXPECT_EQ(text_trim(t.values[1].view()), "12.5");
    test::cfg_record_close();

    // What is saved reads back.
    test::cfg_record_open(file, "NEW");
    EXPECT_EQ(INTEGRATE_SLICE_SAVE_DEFAULTS(), 0);
    test::cfg_record_close();
    // Puts the built-in values back, so -5.0 and 45.0 can only come from the file and not from the
    // earlier load.
    integrate_slice_reset();
    test::cfg_record_open(file, "OLD");
    EXPECT_EQ(INTEGRATE_SLICE_LOAD_DEFAULTS(), 0);
    test::cfg_record_close();
    EXPECT_EQ(text_trim(t.values[0].view()), "-5.0");
    EXPECT_FLOAT_EQ(t.numbers[2], 45.0F);
}

}  // namespace
}  // namespace drav
