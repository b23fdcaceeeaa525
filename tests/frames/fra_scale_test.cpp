// The pixel scale, the geometry of the frame in memory and the unwarped check.
#include "frames/fra_scale.h"

#include <gtest/gtest.h>

#include <array>

#include "frames/frame_test_util.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "sim/sim_instrument.h"
#include "support/err.h"
#include "ui/errtext.h"
#include "ui/scripted_dialog_host.h"

namespace drav {
namespace {

// The pixel scale and the simulated instrument outlive a single test, so both are reset before and
// after each one. A scale left behind would change the numbers the next test expects.
class ScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fra_scale_reset();
        sim_instrument_reset();
    }
    void TearDown() override {
        fra_scale_reset();
        sim_instrument_reset();
    }
};

// Distances have the grid offset added before scaling, plain lengths do not: (12 + 2) x 47.5 = 665
// pixels, but 2 cm x 47.5 = 95. The inverse calls undo exactly these steps.
TEST_F(ScaleTest, StartUpScale) {
    EXPECT_FLOAT_EQ(FRA_DIST_TO_PIXELS(12.0F), 665.0F);
    EXPECT_FLOAT_EQ(FRA_PIXELS_TO_DIST(665.0F), 12.0F);
    EXPECT_FLOAT_EQ(FRA_CM_TO_PIXELS(2.0F), 95.0F);
    EXPECT_FLOAT_EQ(FRA_PIXELS_TO_CM(95.0F), 2.0F);
    float p = 0.0F, c = 0.0F;
    EXPECT_FLOAT_EQ(FRA_GET_PIXEL_SCALE(p, c), 47.5F);
    EXPECT_FLOAT_EQ(c, 2.0F);
    EXPECT_EQ(FRA_SET_PIXEL_SCALE(20.0F, 1.0F), 0.0F);
    // The new pair is in force at once: (4 + 1) x 20 = 100.
    EXPECT_FLOAT_EQ(FRA_DIST_TO_PIXELS(4.0F), 100.0F);
}

// Types 0, 1, 2 and 9 have their own scale. The unlisted types tried, -1 and 5, get the start-up
// pair of 47.5 and 2.0 and still report success.
TEST_F(ScaleTest, ScaleFromTheDetectorType) {
    const struct {
        std::int32_t type;
        float pixpercm;
        float cmtogrid;
        float pixels_of_12cm;
    } cases[] = {
        {0, 10.0F, 0.0F, 120.0F},
        {1, 47.5F, 2.0F, 665.0F},
        {2, 1024.0F / 27.0F, 5.592F, (12.0F + 5.592F) * 1024.0F / 27.0F},
        {9, 40.0F, 1.5F, 540.0F},
        {-1, 47.5F, 2.0F, 665.0F},
        {5, 47.5F, 2.0F, 665.0F},
    };
    for (const auto& c : cases) {
        // A scale that no case expects is set first, so a call that left the scale alone could not
        // pass on the values of the case before.
        FRA_SET_PIXEL_SCALE(1.0F, 1.0F);
        sim_instrument().controller_detector_type = c.type;
        EXPECT_EQ(FRA_SET_SCALE_FROM_DETECTOR(), 0.0F);
        float p = 0.0F, g = 0.0F;
        FRA_GET_PIXEL_SCALE(p, g);
        EXPECT_FLOAT_EQ(p, c.pixpercm) << c.type;
        EXPECT_FLOAT_EQ(g, c.cmtogrid) << c.type;
        EXPECT_FLOAT_EQ(FRA_DIST_TO_PIXELS(12.0F), c.pixels_of_12cm) << c.type;
    }
}

// ---- Geometry -------------------------------------------------------------------------

class GeometryTest : public test::FrameFixture {
protected:
    void SetUp() override {
        test::FrameFixture::SetUp();
        fra_scale_reset();
        system_config_reset();
        FrameHeader = frame_header(1024, 1024, 4);
        set_floats(kHdrDistanc, {12.0F});
        set_floats(kHdrCenter, {300.0F, 200.0F});
        // The four wavelengths differ, so a result of 1.5 shows that the first one was taken.
        set_floats(kHdrWavelen, {1.5F, 1.4F, 1.6F, 1.3F});
        set_floats(kHdrMatrix, {0.1F, 0.2F, 0.05F, -0.1F, 0.15F, 0.0F, 0.01F, 0.02F, 0.12F});
        set_floats(kHdrDetpar, {1.0F, 2.0F, 0.5F, 0.1F, 0.2F, 0.3F});
    }
    void TearDown() override {
        fra_scale_reset();
        system_config_reset();
        frame_header_reset();
    }

    // A failed ASSERT here ends only this helper; the calling test runs on with the failure
    // recorded.
    void set_floats(TextIn key, std::initializer_list<float> values) {
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, key, std::span<const float>(values.begin(), values.size()), st);
        ASSERT_EQ(st, 0);
    }
    void set_size(std::int32_t n) {
        test::set_hdr_int(FrameHeader, kHdrNrows, n);
        test::set_hdr_int(FrameHeader, kHdrNcols, n);
    }
    // Make an item unreadable by giving its line another label.
    void break_item(int line) { test::set_hdr_line(FrameHeader, line, "BROKEN :"); }

    // The starting values are ones the tests do not expect, so an output that was not written
    // shows up as a failure.
    struct Result {
        std::int32_t source = -5;
        float x = -1, y = -1, distance = -1, wavelength = -1;
        std::array<float, 9> matrix{};
        std::array<float, 6> detector{};
        StatusCode status = -5;
    };
    Result get(std::int32_t requested) {
        // The requested size is state kept between calls, so it has to be set before the geometry
        // is fetched.
        FRA_SET_GEOMETRY_SIZE(requested);
        Result r;
        // Several tests expect zeros here, so the array must start with something else to prove
        // that the zeros were written.
        r.detector.fill(-3.0F);
        FRA_GET_GEOMETRY(r.source, r.x, r.y, r.distance, r.wavelength, r.matrix, r.detector,
                         r.status);
        return r;
    }
};

TEST_F(GeometryTest, FrameOfItsOwnSize) {
    FRA_SET_GEOMETRY_SOURCE(3);
    const Result r = get(1024);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.source, 3);
    EXPECT_FLOAT_EQ(r.x, 300.0F);
    EXPECT_FLOAT_EQ(r.y, 823.0F);  // 1023 - 200
    EXPECT_FLOAT_EQ(r.distance, 1330.0F);
    EXPECT_FLOAT_EQ(r.wavelength, 1.5F);
    // Stored column by column: element (2, 1) is the first value of row 2.
    EXPECT_FLOAT_EQ(r.matrix[0], 0.1F);
    // The header lists the matrix row by row, so its fourth value, -0.1, lands at index 1 and its
    // second, 0.2, at index 3.
    EXPECT_FLOAT_EQ(r.matrix[1], -0.1F);
    EXPECT_FLOAT_EQ(r.matrix[3], 0.2F);
    EXPECT_FLOAT_EQ(r.detector[0], 1.0F);
    // The second offset comes back with its sign changed, while the first keeps its own.
    EXPECT_FLOAT_EQ(r.detector[1], -2.0F);
    EXPECT_FLOAT_EQ(r.detector[2], 47.5F);  // 0.5 cm x 47.5 x (1024 div 512 = 2)
    EXPECT_FLOAT_EQ(r.detector[5], 0.3F);
    std::int32_t R = 0, S = 0;
    // R is the size asked for and S the size of the frame itself.
    FRA_GET_GEOMETRY_SIZE(R, S);
    EXPECT_EQ(R, 1024);
    EXPECT_EQ(S, 1024);
}

TEST_F(GeometryTest, DetectorDistanceOffsetUsesTheIntegerQuotient) {
    set_size(1536);
    const Result r = get(1536);
    EXPECT_FLOAT_EQ(r.detector[2], 71.25F);  // 23.75 x 3
    EXPECT_FLOAT_EQ(r.distance, 665.0F * 3.0F);
}

// Only a factor of two between S and R is scaled. Halving maps a centre of 100 to (100 - 0.5) / 2
// = 49.75 and doubling maps it to 2 x 100 + 0.5 = 200.5, while distance and detector offset are
// simply halved or doubled. At 512 to 2048 the ratio is 4 and the frame's own values stay.
TEST_F(GeometryTest, ScalingToTheRequestedSize) {
    const struct {
        std::int32_t frame;
        std::int32_t requested;
        float x;
        float distance;
        float detector0;
    } cases[] = {
        {1024, 512, 49.75F, 665.0F, 0.5F},     // S = 2R
        {512, 1024, 200.5F, 1330.0F, 2.0F},    // R = 2S
        {512, 2048, 100.0F, 665.0F, 1.0F},     // other ratios stay
        {1024, 1024, 100.0F, 1330.0F, 1.0F},
    };
    for (const auto& c : cases) {
        set_size(c.frame);
        // The row is chosen so that turning it gives 100 again, for 1024 as 1023 - 923. One
        // expected value then serves both x and y.
        set_floats(kHdrCenter, {100.0F, static_cast<float>(c.frame - 1) - 100.0F});
        const Result r = get(c.requested);
        EXPECT_EQ(r.status, 0) << c.frame << " " << c.requested;
        EXPECT_FLOAT_EQ(r.x, c.x) << c.frame << " " << c.requested;
        EXPECT_FLOAT_EQ(r.y, c.x) << c.frame << " " << c.requested;
        EXPECT_FLOAT_EQ(r.distance, c.distance) << c.frame << " " << c.requested;
        EXPECT_FLOAT_EQ(r.detector[0], c.detector0) << c.frame << " " << c.requested;
        EXPECT_FLOAT_EQ(r.detector[3], 0.1F);  // angles are never scaled
        EXPECT_FLOAT_EQ(r.wavelength, 1.5F);
    }
}

// An identity matrix is reported by a status of its own, yet the other values are still delivered:
// 1330 / 2 = 665 and (300 - 0.5) / 2 = 149.75. The detector corrections are zeroed, although
// DETPAR is readable.
TEST_F(GeometryTest, IdentityMatrixMeansNoOrientation) {
    set_floats(kHdrMatrix, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    const Result r = get(512);
    EXPECT_EQ(r.status, kNoOrientationMatrix);
    for (float d : r.detector) EXPECT_EQ(d, 0.0F);
    EXPECT_FLOAT_EQ(r.distance, 665.0F);  // still scaled to R
    EXPECT_FLOAT_EQ(r.x, 149.75F);
}

// Unlike the identity case, an unreadable matrix ends the work before the scaling, so distance and
// centre still belong to the 1024 frame although 512 was requested.
TEST_F(GeometryTest, MissingMatrixReturnsItsStatusWithoutScaling) {
    break_item(50);
    const Result r = get(512);
    EXPECT_EQ(r.status, ERR_STATUS(kHdrLabelMismatch, kFacHdr));
    EXPECT_FLOAT_EQ(r.distance, 1330.0F);
    EXPECT_FLOAT_EQ(r.x, 300.0F);
    for (float d : r.detector) EXPECT_EQ(d, 0.0F);
}

// DETPAR is optional: without it the corrections are zero and the status stays 0.
TEST_F(GeometryTest, MissingDetparGivesZerosAndSuccess) {
    break_item(67);
    const Result r = get(1024);
    EXPECT_EQ(r.status, 0);
    for (float d : r.detector) EXPECT_EQ(d, 0.0F);
}

TEST_F(GeometryTest, FallbacksToTheConfiguration) {
    SystemConfig& c = system_config();
    c.distance_cm = 10.0F;
    c.wavelength = 0.71F;
    c.frame_size = 512;
    c.beam_x = 250.0F;
    c.beam_y = 240.0F;
    // A distance of zero or below counts as absent, and the configured 10 cm plus the 2 cm offset
    // is used.
    for (float distance : {0.0F, -3.0F}) {
        set_floats(kHdrDistanc, {distance});
        EXPECT_FLOAT_EQ(get(1024).distance, 1140.0F) << distance;  // 12 x 47.5 x 2
    }
    break_item(63);  // WAVELEN
    break_item(41);  // NCOLS: the configured 512
    break_item(54);  // CENTER: the configured centre, its row as the configuration counts it
    // The header distance is still -3 from the loop, so the configured one applies again: 12 x
    // 47.5 x 1 = 570, now for a 512 frame. The configured row of 240 is returned as it is; turning
    // it would have given 511 - 240 = 271.
    const Result r = get(512);
    EXPECT_FLOAT_EQ(r.wavelength, 0.71F);
    EXPECT_FLOAT_EQ(r.distance, 570.0F);
    EXPECT_FLOAT_EQ(r.x, 250.0F);
    EXPECT_FLOAT_EQ(r.y, 240.0F);
    std::int32_t R = 0, S = 0;
    FRA_GET_GEOMETRY_SIZE(R, S);
    EXPECT_EQ(S, 512);
}

// ---- Unwarped check -----------------------------------------------------------------

class UnwarpedTest : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        run_mode_flags_reset();
        // An empty handler swallows the messages, so only dialogs are observed.
        msg_services().show_message = [](TextIn) {};
    }
    void TearDown() override {
        msg_services_reset();
        run_mode_flags_reset();
        GeometryTest::TearDown();
    }
    void set_text(TextIn key, TextIn text) {
        StatusCode st = 0;
        HDR_PUT_TEXT(FrameHeader, key, text, 0, st);
        ASSERT_EQ(st, 0);
    }
    ScriptedDialogHost dialogs;
    // It refers to the member above and must be declared after it, so that it is destroyed first.
    ScopedDialogHost scoped{dialogs};
};

// The frame type matches in any mix of case and with text after it. A ccd-ldi detector or mode 2
// also passes a RAW frame without a question.
TEST_F(UnwarpedTest, NoQuestionForUnwarpedOrCcdLdiFramesOrHighModes) {
    const struct {
        const char* type;
        const char* dettype;
        std::int32_t mode;
    } cases[] = {
        {"unwarped", "Multiwire", 0},
        {"UnWarped frame", "Multiwire", 1},
        {"RAW", "ccd-ldi 2k", 0},
        {"RAW", "Multiwire", 2},
    };
    for (const auto& c : cases) {
        set_text(kHdrType, c.type);
        set_text(kHdrDettype, c.dettype);
        EXPECT_EQ(FRA_CHECK_UNWARPED(c.mode), 0) << c.type << " " << c.mode;
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// Modes 0 and 1 both ask; OK lets the frame through and Cancel ends with the interruption status.
TEST_F(UnwarpedTest, OtherFramesAskInMenuMode) {
    set_text(kHdrType, "RAW");
    set_text(kHdrDettype, "Multiwire");
    dialogs.expect_message_box(MessageBoxType::ok_cancel, kDlgOk, "Frame type is not UNWARPED");
    EXPECT_EQ(FRA_CHECK_UNWARPED(0), 0);
    dialogs.expect_message_box(MessageBoxType::ok_cancel, kDlgCancel);
    EXPECT_EQ(FRA_CHECK_UNWARPED(1), kInterruptedByUser);
    EXPECT_TRUE(dialogs.errors.empty());
    // Nothing left over means that both scripted boxes were really shown.
    EXPECT_EQ(dialogs.remaining(), 0U);
}

// Mode 2 asks no question, yet the header errors still come back, so TYPE and DETTYPE are read
// before the mode can decide. TYPE is repaired before DETTYPE is broken, so the second error can
// only come from DETTYPE.
TEST_F(UnwarpedTest, HeaderFailuresArePassedOn) {
    break_item(3);  // TYPE
    EXPECT_EQ(FRA_CHECK_UNWARPED(2), ERR_STATUS(kHdrLabelMismatch, kFacHdr));
    set_text(kHdrType, "RAW");  // (the label is written again)
    break_item(78);  // DETTYPE
    EXPECT_EQ(FRA_CHECK_UNWARPED(2), ERR_STATUS(kHdrLabelMismatch, kFacHdr));
}

}  // namespace
}  // namespace drav
