// The frame display worker: loading and showing frames, the region and the
// limits, the background combination, the information panel and the pixel
// scale.
#include "display/display_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/system_config.h"
#include "display/contrast_cmd.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/img_draw.h"
#include "frames/fra_scale.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/frame_test_util.h"
#include "frames/save_frame.h"
#include "frames/frame_baseline.h"
#include "shell/cmd_support.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/scratch_buffer.h"
#include "display/display_fixture.h"
#include "support/test_files.h"
#include "ui/glyphs.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

using test::DisplayFixture;
using test::set_hdr_int;

// ---- Pure steps ------------------------------------------------------------------------------

TEST(DisplayRegion, OriginAndSizeOfTheRegionShown) {
    // A region's side is the frame's side over the magnification, and y counts up from the bottom
    // row. For the third case the side is 512 / 4 = 128, so the column is 300 - 64 = 236 and the
    // row 512 - 200 - 64 = 248. In the fourth case 511 - 64 = 447 is held to 512 - 128 = 384, so
    // the region keeps its full size at the frame's edge.
    const struct {
        std::int32_t nrows, ncols, x, y, m;
        DisplayRegion want;
    } cases[] = {
        {1024, 1024, 512, 512, 1, {0, 0, 1024, 1024}},
        {1024, 1024, 100, 900, 4, {0, 0, 256, 256}},  // 100 - 128 and -5 held to 0
        {512, 512, 300, 200, 4, {236, 248, 128, 128}},
        {512, 512, 511, 0, 4, {384, 384, 128, 128}},  // held to ncols - c, nrows - r
        {512, 512, 256, 256, 0, {0, 0, 512, 512}},    // magnification held to 1
        {512, 512, 256, 256, 40, {240, 240, 32, 32}}, // and to 16
        // x and y fall alike in the region: about (256, 256) the bottom left
        // quarter, its column 0 and its bottom row; an odd region as well.
        {1024, 1024, 256, 256, 2, {0, 512, 512, 512}},
        {1024, 1024, 512, 512, 3, {342, 341, 341, 341}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " x" + std::to_string(c.m));
        const DisplayRegion r = display_region(c.nrows, c.ncols, c.x, c.y, c.m);
        EXPECT_EQ(r.origin_column, c.want.origin_column);
        EXPECT_EQ(r.origin_row, c.want.origin_row);
        EXPECT_EQ(r.columns, c.want.columns);
        EXPECT_EQ(r.rows, c.want.rows);
    }
}

// A slot shows its region again from the centre and magnification it
// gives back: redraws, contrast changes and screen redraws keep the region.
TEST(DisplayRegion, TheSlotsCentreShowsTheSameRegionAgain) {
    // The sizes and magnifications include pairs that do not divide evenly, such as 1024 / 3 =
    // 341, where a half side rounded differently on the way back would shift the region by a
    // pixel. The corner points give regions held at the edge.
    for (const std::int32_t n : {512, 1024, 2048})
        for (const std::int32_t m : {1, 2, 3, 4, 16})
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{256, 256}, std::pair{300, 200},
                                       std::pair{n - 1, n - 1}, std::pair{n / 2, n / 3}}) {
                SCOPED_TRACE(std::to_string(n) + " x" + std::to_string(m) + " at " +
                             std::to_string(x) + "," + std::to_string(y));
                const DisplayRegion r = display_region(n, n, x, y, m);
                DisplaySlot shown;
                shown.origin_column = r.origin_column;
                shown.origin_row = r.origin_row;
                shown.rows = n;
                shown.columns = n;
                // A slot keeps the magnification as screen pixels per frame pixel over a 512 pixel
                // image area, not as the zoom m. A 1024 frame at m = 2 is stored as 1.0, and
                // display_slot_centre has to find the 2 again from that and the frame's size.
                shown.magnification = 512.0F * static_cast<float>(m) / static_cast<float>(n);
                const DisplayCentre c = display_slot_centre(shown, 1);
                EXPECT_EQ(c.magnification, m);
                // The regions are compared, not the centres, because a centre near the edge need
                // not come back: with n = 512 and m = 4, x = 0 and x = 64 both give origin column
                // 0.
                const DisplayRegion again = display_region(n, n, c.x, c.y, c.magnification);
                EXPECT_EQ(again.origin_column, r.origin_column);
                EXPECT_EQ(again.origin_row, r.origin_row);
            }
}

// Runs DISPLIM on images made from a function of row and column, so that a test states a
// distribution of counts and reads back the limits chosen for it.
class Displim : public ::testing::Test {
protected:
    struct Limits {
        std::int32_t low, high, maximum;
    };
    // Fills the image row by row, the order DISPLIM is given it in, and expects status 0. Tests of
    // failing calls therefore call DISPLIM directly.
    Limits run(std::int32_t rows, std::int32_t cols, auto value) {
        std::vector<std::int32_t> image(static_cast<std::size_t>(rows) * cols);
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t c = 0; c < cols; ++c)
                image[static_cast<std::size_t>(r) * cols + c] = value(r, c);
        // No expected limit in these tests is -1, so a limit that DISPLIM leaves unset shows up as
        // a mismatch.
        Limits l{-1, -1, -1};
        EXPECT_EQ(DISPLIM(image, rows, cols, l.low, l.high, l.maximum, work), 0);
        return l;
    }
    // The work area starts out filled with 7 and is kept between the runs of one test. DISPLIM has
    // to clear what it counts in, or the 7s and the counts of the run before would enter the new
    // histogram.
    std::vector<std::int32_t> work = std::vector<std::int32_t>(65536, 7);
};

// Three shapes of histogram: an even spread from 0, a span too narrow to show, and counts that all
// lie far from 0. The expected values fit bins four counts wide, with high at the upper edge of
// the last bin used.
TEST_F(Displim, HistogramLimits) {
    // Samples spread evenly over 0..100 (every 8th pixel of 1024 is sampled).
    auto even = [](std::int32_t r, std::int32_t c) { return ((r / 8) * 128 + c / 8) % 101; };
    Limits l = run(1024, 1024, even);
    EXPECT_EQ(l.low, 0);
    // The largest count, 100, lies in the bin 100..103, whose upper edge is 104. The maximum is
    // then one less than the next power of two, 128 - 1 = 127.
    EXPECT_EQ(l.high, 104);
    EXPECT_EQ(l.maximum, 127);

    // High 8, low 0: the span is made 15.
    l = run(128, 128, [](std::int32_t r, std::int32_t c) { return (r + c) % 8; });
    // The counts run from 0 to 7, so the histogram alone would give high 8. The widened high of 15
    // is also what the maximum is taken from: 16 - 1 = 15.
    EXPECT_EQ(l.low, 0);
    EXPECT_EQ(l.high, 15);
    EXPECT_EQ(l.maximum, 15);

    // Everything at 2000 or more: the low and high values themselves.
    l = run(128, 128, [](std::int32_t r, std::int32_t c) { return 2000 + (r * 128 + c) % 1000; });
    EXPECT_EQ(l.low, 2000);
    // The largest count, 2999, lies in the bin 2996..2999, so high is 3000 and the maximum 4096 -
    // 1 = 4095.
    EXPECT_EQ(l.high, 3000);
    EXPECT_EQ(l.maximum, 4095);
}

TEST_F(Displim, MaximumIsThePowerOfTwoAboveHigh) {
    // The three tops give high values of 1000, 1024 and 1040. The middle one is the edge case: a
    // high that is itself a power of two gives 1024 - 1 = 1023 and does not move on to 2047.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{996, 1023}, {1020, 1023}, {1036, 2047}};
    for (const auto& [top, maximum] : cases) {
        SCOPED_TRACE(top);
        // Half the samples at 0, half at top: high = top + 4.
        const Limits l =
            run(128, 128, [top = top](std::int32_t r, std::int32_t) { return r < 64 ? 0 : top; });
        EXPECT_EQ(l.high, top + 4);
        EXPECT_EQ(l.maximum, maximum);
    }
}

TEST_F(Displim, FewSamplesAndOutOfRangeCounts) {
    // 16 samples, fewer than 30: low 0, high five times the mode's count.
    Limits l = run(4, 4, [](std::int32_t, std::int32_t) { return 40; });
    EXPECT_EQ(l.low, 0);
    EXPECT_EQ(l.high, 200);
    // Negative counts fall into bin 0, huge ones into the last bin.
    l = run(128, 128, [](std::int32_t r, std::int32_t) { return r < 64 ? -500 : 2000000000; });
    EXPECT_EQ(l.low, 0);
    // The last bin's upper edge: 65536 bins of four counts end at 262144, however large the count
    // that fell there.
    EXPECT_EQ(l.high, 262144);
    // A work area that is too small, an image smaller than its size.
    std::vector<std::int32_t> small(100);
    std::int32_t a = 0, b = 0, m = 0;
    EXPECT_EQ(DISPLIM(small, 10, 10, a, b, m, std::span<std::int32_t>(work).first(1000)),
              fra_status(kFraScratchTooSmall));
    EXPECT_EQ(DISPLIM(small, 20, 10, a, b, m, work), fra_status(kFraArrayTooSmall));
}

TEST(DisplayPixelScale, DetectorTypeTable) {
    // The names are matched without regard to case and, for some, over their leading characters,
    // so KAF1509 gets the values of KAF1500. PIXPERCM and CMTOGRID given in the text win over the
    // table, in either order: the KAF1500 line with 12.5 and 3.25 does not give 51.2 and 0.8. An
    // OTHER entry carries its own two numbers, and a negative one makes it not found.
    const struct {
        std::string text;
        bool found;
        float pixpercm, cmtogrid;
    } cases[] = {
        {"Multiwire", true, 47.5F, 2.0F},
        {"CCD-PXL-2K", true, 56.02F, 0.8F},
        {"CCD-PXL-ARx", true, 32.0F, 0.4F},  // compared over 10 characters
        {"ccd-pxl-kaf1500", true, 51.2F, 0.8F},
        {"CCD-PXL-KAF1509", true, 51.2F, 0.8F},  // over 14
        {"CCD-PXL-KAF1600", true, 81.92F, 0.8F},
        {"CCD-PXL-KAF", true, 81.92F, 0.8F},
        {"CCD-PXL-L6009", true, 56.02F, 0.3F},  // over 12
        {"CCD-PXL-L6500", true, 32.0F, 1.5F},
        {"CCD-PXL-MSPD", true, 81.92F, 0.8F},
        {"CCD-PXL 1K", true, 81.92F, 0.8F},
        {"CCD-LDI", true, 83.333F, 0.0F},
        {"CCD-PXL-KAF1500 PIXPERCM: 12.5 CMTOGRID:3.25", true, 12.5F, 3.25F},
        {"Something cmtogrid:1.5 pixpercm:60", true, 60.0F, 1.5F},
        {"OTHER      40.0      1.25", true, 40.0F, 1.25F},
        {"OTHER      -4.0      1.25", false, 0, 0},
        {"OTHER", false, 0, 0},
        {"UNKNOWN", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes in as an 80 character field, so the comparison has to cope with a name
        // that is shorter than its field.
        const FixedText<80> text(c.text);
        float p = -1.0F, g = -1.0F;
        EXPECT_EQ(display_scale_from_dettype(text.view(), p, g), c.found);
        // A type that is not found has no scale to compare, and what p and g then hold is left
        // open here.
        if (!c.found) continue;
        EXPECT_FLOAT_EQ(p, c.pixpercm);
        EXPECT_FLOAT_EQ(g, c.cmtogrid);
    }
}

TEST(DisplayPixelScale, AskingInCommandModeGivesTheParseStatus) {
    // The starting values 3 and 4 differ from what the second text gives, so it can be told
    // whether a call wrote to them. A failed parse has to leave both as they were, and a good one
    // replaces both.
    float p = 3.0F, g = 4.0F;
    EXPECT_NE(DISPLAY_ASK_PIXEL_SCALE(1, FixedText<80>("CCD-OTHER").view(), p, g), 0);
    EXPECT_EQ(p, 3.0F);
    EXPECT_EQ(g, 4.0F);
    EXPECT_EQ(DISPLAY_ASK_PIXEL_SCALE(1, FixedText<80>("X PIXPERCM:9 CMTOGRID:1").view(), p, g),
              0);
    EXPECT_EQ(p, 9.0F);
    EXPECT_EQ(g, 1.0F);
}

// ---- Background header checks ---------------------------------------------------------------

class BackgroundCheck : public test::FrameFixture {
protected:
    // Writes the vector's values under one key, as many as it holds. A failed ASSERT in here ends
    // this helper but not the test that called it.
    void put_reals(HeaderBuffer& h, TextIn key, std::vector<float> v) {
        StatusCode st = 0;
        HDR_PUT_NUM(h, key, std::span<const float>(v), st);
        ASSERT_EQ(st, 0);
    }
    // Disagreeing headers are a result and not an error: the status has to be 0 even when messages
    // come back. It starts at -1 so that a call which never sets it is noticed.
    std::vector<std::string> check() {
        StatusCode st = -1;
        auto m = display_background_disagreements(data, bg, st);
        EXPECT_EQ(st, 0);
        return m;
    }
    HeaderBuffer data = frame_header(64, 64, 4);
    HeaderBuffer bg = frame_header(64, 64, 4);
};

TEST_F(BackgroundCheck, AnglesAgainstTheScanAxis) {
    const std::string angles = "Data frame and background frame angles disagree";
    // The axis counts from 1, so axis 2 is the second angle. It may differ by the background's
    // range times the difference in frame numbers: 0.5 x (5 - 1) = 2.0 passes and 2.1 does not.
    // The other angles have a small fixed tolerance between 0.01 and 0.02. In the last case the
    // numbers differ by 4000000000, more than 32 bits signed can hold, so the difference has to be
    // formed in a wider type.
    const struct {
        const char* what;
        std::vector<float> data_angles, bg_angles;
        std::int32_t axis, data_number, bg_number;
        float range;
        std::vector<std::string> want;
    } cases[] = {
        {"scan axis within the scan", {10, 2.0F, 0, 0}, {10, 0, 0, 0}, 2, 5, 1, 0.5F, {}},
        {"scan axis beyond it", {10, 2.1F, 0, 0}, {10, 0, 0, 0}, 2, 5, 1, 0.5F, {angles}},
        {"other angle 0.02 off", {10.02F, 0, 0, 0}, {10, 0, 0, 0}, 2, 5, 1, 0.5F, {angles}},
        {"other angle 0.01 off", {10.01F, 0, 0, 0}, {10, 0, 0, 0}, 2, 5, 1, 0.5F, {}},
        {"only the first is reported", {11, 0, 5, 5}, {10, 0, 0, 0}, 2, 1, 1, 0.5F, {angles}},
        {"frame numbers far apart", {10, 100, 0, 0}, {10, 0, 0, 0}, 2, 2000000000, -2000000000,
         0.5F, {}},
    };
    // Both headers are used again from case to case, so the loop writes each item that the table
    // varies and nothing is left from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_reals(data, kHdrAngles, c.data_angles);
        put_reals(bg, kHdrAngles, c.bg_angles);
        // The axis and the range are set in the background's header alone, while the frame number
        // is set in both.
        set_hdr_int(bg, kHdrAxis, c.axis);
        set_hdr_int(data, kHdrNumber, c.data_number);
        set_hdr_int(bg, kHdrNumber, c.bg_number);
        put_reals(bg, kHdrRange, {c.range});
        EXPECT_EQ(check(), c.want);
    }
}

TEST_F(BackgroundCheck, DistanceWavelengthAndType) {
    // The distances differ by 0.002, which is already too much. Two of the wavelengths differ, and
    // unlike the angles they are reported once for each, hence the same message twice.
    put_reals(data, kHdrDistanc, {6.0F});
    put_reals(bg, kHdrDistanc, {6.002F});
    put_reals(data, kHdrWavelen, {1.5F, 1.6F, 1.7F, 0});
    put_reals(bg, kHdrWavelen, {1.5F, 1.65F, 1.75F, 0});
    StatusCode st = 0;
    // The two types differ in case and in their second word and still agree, so the list below has
    // no type message.
    HDR_PUT_TEXT(data, kHdrType, "Still Frame", 0, st);
    HDR_PUT_TEXT(bg, kHdrType, "STILL background", 0, st);
    EXPECT_EQ(check(), (std::vector<std::string>{
                           "Data frame and background frame distance disagree",
                           "Data frame and background frame wavelength disagree",
                           "Data frame and background frame wavelength disagree"}));
    // The distance and the wavelengths are made equal again, which leaves the type as the one
    // thing to report.
    HDR_PUT_TEXT(bg, kHdrType, "Dark", 0, st);
    put_reals(bg, kHdrDistanc, {6.0F});
    put_reals(bg, kHdrWavelen, {1.5F, 1.6F, 1.7F, 0});
    EXPECT_EQ(check(),
              (std::vector<std::string>{"Data frame and background frame type disagree"}));
}

// ---- The worker on the screen ---------------------------------------------------------------

TEST_F(DisplayFixture, FrameInMemoryIsRefusedWhileInvalid) {
    // $FRAME means the frame already in memory, in capitals or not, and nothing has been loaded
    // yet. The refusal comes before anything is recorded, so the current slot and the upper limit
    // still hold their values for no display.
    EXPECT_EQ(DISPLAY_FRAME(1, "$FRAME", 0, 0, 100, 256, 256, 1), kFrameMemoryInvalid);
    EXPECT_EQ(DISPLAY_FRAME(1, "$frame", 0, 0, 100, 256, 256, 1), kFrameMemoryInvalid);
    EXPECT_EQ(display_state().current_slot, -1);
    EXPECT_EQ(display_state().upper[0], -9999);
}

TEST_F(DisplayFixture, LoadsDrawsAndRecordsTheSlot) {
    // The counts equal the row number, which makes the rows of the picture differ from top to
    // bottom and lets the last check tell which way up it is drawn.
    write_frame("a_1_001.mfrm", 512, [](std::int32_t r, std::int32_t) { return r; },
                [](HeaderBuffer& h) {
                    StatusCode st = 0;
                    const std::int32_t nexp[5] = {1, 2, 33, 4, 5};
                    HDR_PUT_NUM(h, kHdrNexp5, std::span<const std::int32_t>(nexp), st);
                    HDR_PUT_TEXT(h, kHdrDettype, "CCD-PXL-L6500", 0, st);
                });
    // A name is put into a quadrant's slot beforehand, because a slot that was empty from the
    // start could not show that a full display blanks it.
    display_slots().slot[2].frame_name.set("other");
    ASSERT_EQ(DISPLAY_FRAME(1, spec("a_1_001.mfrm"), 0, 0, 511, 256, 256, 1), 0);
    const DisplayState& ds = display_state();
    EXPECT_EQ(frame_memory().frame_invalid, 0);
    // The current slot counts from 1 and the arrays from 0: quadrant argument 0 is recorded as
    // slot 1 and kept in slot[0], lower[0] and upper[0].
    EXPECT_EQ(ds.current_slot, 1);
    EXPECT_EQ(ds.lower[0], 0);
    EXPECT_EQ(ds.upper[0], 511);
    const DisplaySlot& s = display_slots().slot[0];
    EXPECT_NE(s.frame_name.str().find("a_1_001.mfrm"), std::string::npos);
    EXPECT_EQ(s.rows, 512);
    EXPECT_EQ(s.columns, 512);
    EXPECT_EQ(s.magnification, 1.0F);
    EXPECT_EQ(display_slots().slot[2].frame_name.str(), "");  // the quadrants are blanked
    // Counts up to 511 are drawn from the packed 2-byte pixels as read.
    EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNpixelb), 2);
    // The baseline offset is the third of the five NEXP values put into the header above.
    EXPECT_EQ(FrameBaselineOffset, 33);
    float p = 0, g = 0;
    FRA_GET_PIXEL_SCALE(p, g);
    // The scale comes from the header's detector type, with the same 32.0 and 1.5 that the
    // detector table gives for CCD-PXL-L6500.
    EXPECT_FLOAT_EQ(p, 32.0F);
    EXPECT_FLOAT_EQ(g, 1.5F);
    StatusCode st = -1;
    FixedText<80> series;
    DISPLAY_GET_SERIES_NAME(series.span(), st);
    EXPECT_EQ(series.str(), spec("a_1_001.mfrm"));

    // The panel's remote lines, in order.
    std::vector<std::string> tags;
    for (const auto& [tag, text] : sent) tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"SA", "SB", "SC", "SD", "SE", "SF", "SG", "SH", "SI",
                                              "SJ", "SK"}));
    EXPECT_EQ(sent[1].second, s.frame_name.str());
    EXPECT_EQ(sent[10].second, "512");

    // The top image row (row 0) shows the lowest counts.
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(kWinImage, x, y, w, h, st);
    // The two points lie one row inside the image area at top and bottom, clear of its border.
    EXPECT_LT(display_device().surface.at(x + 100, y + 1),
              display_device().surface.at(x + 100, y + h - 2));
}

// A frame LOAD shows and then widens is drawn, and left in memory once
// widened, the same whether it is read widened or read packed and widened
// afterwards: 2-byte pixels (read widened), and the frames read packed as
// they are (overflow records, 1-byte pixels, LINEAR scaling); shrunk by 2
// into the image area, with counts above the upper limit.
TEST_F(DisplayFixture, AFrameReadWidenedForLoadIsShownAndKeptTheSame) {
    // The values are plain function pointers, so the lambdas in the table cannot capture anything.
    // With read_widened false the pixel size after the display is not checked, since such a frame
    // is read packed whatever the flag says.
    struct Case {
        const char* what;
        std::int32_t (*value)(std::int32_t r, std::int32_t c);
        const char* linear;  // the header's LINEAR item, when the file has one of its own
        bool read_widened;
    };
    // The counts choose the packing: 300 to 3299 needs two bytes, below 200 fits in one, and the
    // three pixels of 100000 in row 5 exceed what two bytes hold and become overflow records.
    const Case cases[] = {
        {"2-byte", [](std::int32_t r, std::int32_t c) { return (r * 37 + c * 11) % 3000 + 300; }, nullptr, true},
        {"overflows", [](std::int32_t r, std::int32_t c) { return r == 5 && c < 3 ? 100000 : (r + c) % 3000; },
         nullptr, false},
        {"1-byte", [](std::int32_t r, std::int32_t c) { return (r + 3 * c) % 200; }, nullptr, false},
        {"scaled", [](std::int32_t r, std::int32_t c) { return (r * 5 + c) % 3000; }, "     2.0000000     0.0000000", false},
    };
    constexpr std::int32_t kSide = 1024;
    for (const Case& c : cases) {
        write_frame("w.mfrm", kSide, c.value);
        if (c.linear != nullptr) {
            // The writer states its own packing's LINEAR: the file's item is
            // written over.
            std::string file = dir.read("w.mfrm");
            // The replacement is padded to the item's full 80 characters, so the file keeps its
            // length and the items and pixels after it stay where they were.
            const std::size_t at = file.find("LINEAR :");
            ASSERT_NE(at, std::string::npos);
            std::string item = std::string("LINEAR :") + c.linear;
            item.resize(80, ' ');
            file.replace(at, 80, item);
            dir.write("w.mfrm", file);
        }
        // The arrays are indexed by the flag: 0 for the frame read packed, 1 for the frame read
        // widened.
        std::vector<std::uint8_t> drawn[2];
        std::vector<std::int32_t> kept[2];
        HeaderBuffer header[2];
        for (const bool widened : {false, true}) {
            // The flag has to be set before the display, as it decides how the file is read. It is
            // cleared right after, so that it does not reach later displays.
            frame_memory().widened_when_shown = widened;
            // The upper limit of 2000 lies below the largest counts of the frames with larger
            // values, so the drawing has to hold them to the top level on both paths.
            ASSERT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("w.mfrm"), 0, 0, 2000, kSide / 2, kSide / 2, 1,
                                                    " ", " ", 0.0F, 0),
                      0)
                << c.what;
            frame_memory().widened_when_shown = false;
            // A 1024 frame in a 512 pixel image area gives 512 / 1024 = 0.5.
            EXPECT_EQ(display_slots().slot[0].magnification, 0.5F) << c.what;
            if (c.read_widened) {
                EXPECT_EQ(test::hdr_int(FrameHeader, kHdrNpixelb), widened ? 4 : 2);
            }
            std::int32_t x = 0, y = 0, w = 0, h = 0;
            StatusCode st = -1;
            WIN_AREA_RECT(kWinImage, x, y, w, h, st);
            for (std::int32_t row = y; row < y + h; ++row)
                for (std::int32_t col = x; col < x + w; ++col)
                    drawn[widened].push_back(display_device().surface.at(col, row));
            // Brings both runs to the same form before comparing. For the packed run this is where
            // the widening happens.
            ASSERT_EQ(expand_frame_memory(), 0) << c.what;
            kept[widened].assign(FrameImage.begin(), FrameImage.begin() + kSide * kSide);
            // The header is copied after the widening because widening changes it too: the pixel
            // size goes from 2 to 4, and the two headers could not match before that.
            header[widened] = FrameHeader;
        }
        EXPECT_TRUE(drawn[0] == drawn[1]) << c.what;
        EXPECT_TRUE(kept[0] == kept[1]) << c.what;
        EXPECT_EQ(std::string_view(header[0].data(), header[0].size()),
                  std::string_view(header[1].data(), header[1].size()))
            << c.what;
    }
}

// Every line of the information panel is cleared over the panel's width
// before it is drawn: a shorter title or name leaves nothing of a longer one.
TEST_F(DisplayFixture, InformationPanelLinesLeaveNothingOfLongerTexts) {
    const HeaderBuffer h = frame_header(512, 512, 4);
    std::int32_t x = 0, y = 0, w = 0, ht = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinFrameInfo, x, y, w, ht, st);
    ASSERT_EQ(st, 0);
    // The width inked on the panel row at y0 (from the panel's left edge).
    auto inked = [&](std::int32_t y0) {
        std::int32_t right = 0;
        for (std::int32_t px = x; px < x + w; ++px)
            if (v_colour_index(display_device().surface.at(px, y + y0)) != V_COLOR_WINBG())
                right = px - x + 1;
        return right;
    };
    const GlyphCell small = display_device().fonts[0];
    const GlyphCell big = display_device().fonts[1];
    // The longer texts are drawn first. Their 13 and 22 characters would still show beyond the 9
    // and 5 of the second drawing if the lines were not cleared.
    DISPLAY_INFO_PANEL("Continual add", "agbeh_01.000 collected", h, 0, 0, 0, 512, 512, 1);
    DISPLAY_INFO_PANEL("New frame", "short", h, 0, 0, 0, 512, 512, 1);
    EXPECT_EQ(inked(2), 9 * big.width);                        // the title, text size 2
    EXPECT_EQ(inked(2 * small.height + 2), 5 * small.width);  // the frame name

    // Whatever another command wrote into the panel (outside the fields, or
    // in a field's place) is gone once the panel is drawn; the colour bar,
    // which reaches into the panel's area, stays.
    std::int32_t bx = 0, by = 0, bw = 0, bh = 0;
    WIN_AREA_RECT(kWinColourScale, bx, by, bw, bh, st);
    auto in_bar = [&](std::int32_t px, std::int32_t py) {
        return px >= bx && px < bx + bw && py >= by && py < by + bh;
    };
    const std::uint8_t bar = v_pixel_value(40);
    // Paints the right half of the panel in the foreground colour as stray output, but gives the
    // pixels under the colour bar a colour of their own. Stray ink and the bar can then be told
    // apart afterwards.
    for (std::int32_t py = y; py < y + ht; ++py)
        for (std::int32_t px = x + w / 2; px < x + w; ++px)
            display_device().surface.row(py)[px] = in_bar(px, py) ? bar : v_pixel_value(V_COLOR_WINFG());
    DISPLAY_INFO_PANEL("New frame", "short", h, 0, 0, 0, 512, 512, 1);
    // The panel's bottom row is examined, where the painted half crosses the colour bar. Outside
    // the bar the row must be background again, inside it the colour must be untouched.
    std::int32_t left_inked = 0, bar_kept = 0, bar_pixels = 0;
    for (std::int32_t px = x; px < x + w; ++px) {
        const std::uint8_t v = display_device().surface.at(px, y + ht - 1);
        if (in_bar(px, y + ht - 1)) {
            ++bar_pixels;
            bar_kept += v == bar;
        } else if (v_colour_index(v) != V_COLOR_WINBG()) {
            ++left_inked;
        }
    }
    EXPECT_EQ(left_inked, 0);
    // Without this the next check would also hold if the bar did not reach the row at all, as 0
    // equals 0.
    EXPECT_GT(bar_pixels, 0);
    EXPECT_EQ(bar_kept, bar_pixels);
    EXPECT_LE(inked(2 * small.height + 2), 5 * small.width);
}

// The panel's title line holds what fits of the title in the panel's width
// in words, with a mark where it is shortened, never cut at the edge.
TEST_F(DisplayFixture, InformationPanelTitleIsShortenedInWordsWithAMark) {
    const HeaderBuffer h = frame_header(512, 512, 4);
    DISPLAY_INFO_PANEL("New frame", "short", h, 0, 0, 0, 512, 512, 1);
    std::int32_t x = 0, y = 0, w = 0, ht = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinFrameInfo, x, y, w, ht, st);
    ASSERT_EQ(st, 0);
    const GlyphCell big = display_device().fonts[1];
    // The title's room ends where the colour bar begins, if the bar reaches
    // into the title's rows.
    std::int32_t bx = 0, by = 0, bw = 0, bh = 0;
    WIN_AREA_RECT(kWinColourScale, bx, by, bw, bh, st);
    // The bar shortens the room if it starts between the panel's left and right edges and its top
    // lies above the bottom of the title's text. Otherwise the title has the whole width.
    const std::int32_t room = st == 0 && bx > x && bx < x + w && by < y + 1 + big.height ? bx - x : w;
    // The division drops a cell that would fit in part, so a title of this many characters ends
    // inside the room.
    const std::size_t cells = static_cast<std::size_t>(room / big.width);
    const struct {
        const char* name;
        std::string title;
        bool whole;
    } cases[] = {
        {"short", "Silver behenate", true},
        {"in words", "Silver behenate calibration at twelve centimetres, second try", false},
        {"one long word", std::string(70, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The short title must fit with room to spare, or the case that expects it whole would not
        // test anything on this panel's size.
        ASSERT_LT(std::string("Silver behenate").size(), cells);
        // panel_title_fit is called with the panel selected and text size 2 set, the conditions
        // the title is drawn under. The push and pop keep these settings from reaching the panel
        // drawing below.
        V_PUSH();
        WIN_SELECT(kWinFrameInfo, st);
        V_SET_TEXT_SIZE(2, 2, 0);
        const std::string shown = panel_title_fit(c.title, static_cast<std::int32_t>(cells) * big.width, 79);
        V_POP();
        if (c.whole) {
            EXPECT_EQ(shown, c.title);
        } else {
            EXPECT_LE(shown.size(), cells);
            EXPECT_EQ(shown.substr(shown.size() - 3), "...") << shown;
            const std::string kept = shown.substr(0, shown.size() - 3);
            // What stands before the mark has to be an unchanged beginning of the title. If the
            // title has spaces, the next character left out must be one, so the cut falls at the
            // end of a word. The row of 70 x has none and may be cut anywhere.
            EXPECT_EQ(c.title.substr(0, kept.size()), kept);
            // Shortened in words where there are words.
            if (c.title.find(' ') != std::string::npos)
                EXPECT_EQ(c.title[kept.size()], ' ') << shown;
        }
        DISPLAY_INFO_PANEL(c.title, "short", h, 0, 0, 0, 512, 512, 1);
        std::int32_t right = 0;
        // The search ends at the room's edge, since the colour bar beyond it would count as ink.
        for (std::int32_t px = x; px < x + room; ++px)
            if (v_colour_index(display_device().surface.at(px, y + 2)) != V_COLOR_WINBG()) right = px - x + 1;
        EXPECT_LE(right, static_cast<std::int32_t>(shown.size()) * big.width);
    }
}

TEST_F(DisplayFixture, LimitsKeptRaisedAndAutomatic) {
    write_frame("b.mfrm", 256, [](std::int32_t, std::int32_t c) { return c % 101; });
    // An upper limit of 50 is not above the lower limit of 100, so it is raised to 100 + 1 = 101
    // and the lower one stays.
    ASSERT_EQ(DISPLAY_FRAME(1, spec("b.mfrm"), 2, 100, 50, 128, 128, 1), 0);
    EXPECT_EQ(display_state().lower[2], 100);
    EXPECT_EQ(display_state().upper[2], 101);
    EXPECT_EQ(display_state().current_slot, 3);
    display_slots().slot[0].frame_name.set("kept");
    // An upper limit of -2 keeps the slot's limits as they are, so the 7 given as lower limit has
    // no effect either.
    ASSERT_EQ(DISPLAY_FRAME(1, "$FRAME", 2, 7, -2, 128, 128, 1), 0);
    EXPECT_EQ(display_state().lower[2], 100);
    EXPECT_EQ(display_state().upper[2], 101);
    EXPECT_EQ(display_slots().slot[0].frame_name.str(), "kept");  // a quadrant keeps slot 1
    // Automatic limits: low 0, so 0 and the maximum 127; the contrast takes
    // the automatic low and high.
    ASSERT_EQ(DISPLAY_FRAME(1, "$FRAME", 0, 0, -1, 128, 128, 1), 0);
    EXPECT_EQ(display_state().lower[0], 0);
    EXPECT_EQ(display_state().upper[0], 127);
    std::int32_t lo = -1, hi = -1;
    CONTRAST_GET_LIMITS(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 104);
}

TEST_F(DisplayFixture, FailedLoadLeavesTheMemoryInvalidAndNamesTheFile) {
    write_frame("c.mfrm", 64, [](std::int32_t, std::int32_t) { return 5; });
    ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 10, 32, 32, 1), 0);
    // The snapshot request waits for the next display, which is the one that fails. The checks
    // below want the request dropped with it and not carried over to a later frame.
    DISPLAY_SET_VIDEO_SNAPSHOT(1);
    // A file that is cut short: the frame memory no longer holds c.mfrm.
    const std::string whole = dir.read("c.mfrm");
    // Enough of the file is kept for it to open, but not for its pixels to be read, so the failure
    // comes after the old frame has been given up.
    dir.write("d.mfrm", whole.substr(0, 7680 + 1000));
    EXPECT_NE(DISPLAY_FRAME(1, spec("d.mfrm"), 0, 0, 10, 32, 32, 1), 0);
    EXPECT_EQ(frame_memory().frame_invalid, 1);
    EXPECT_NE(pending_error_text().str().find("d.mfrm"), std::string::npos);
    // The earlier good frame must not be shown again under $FRAME, because the failed read may
    // have overwritten part of it.
    EXPECT_EQ(DISPLAY_FRAME(1, "$FRAME", 0, 0, 10, 32, 32, 1), kFrameMemoryInvalid);
    EXPECT_TRUE(snapshots.empty());
    EXPECT_EQ(display_frame_state().video_snapshot, 0);
    // The file opened, so the series has moved on to it.
    FixedText<80> series;
    StatusCode st = -1;
    DISPLAY_GET_SERIES_NAME(series.span(), st);
    EXPECT_EQ(series.str(), spec("d.mfrm"));
    // A name that opens nothing leaves the series where it was.
    EXPECT_EQ(DISPLAY_FRAME(1, spec("none"), 0, 0, 10, 32, 32, 1), 2);
    DISPLAY_GET_SERIES_NAME(series.span(), st);
    EXPECT_EQ(series.str(), spec("d.mfrm"));
}

TEST_F(DisplayFixture, LogFlagIsThatOfTheLastCall) {
    write_frame("g.mfrm", 64, [](std::int32_t, std::int32_t) { return 5; });
    // The last argument is the log flag. It is recorded before the file is opened, which is why
    // the failing calls below change it both ways.
    ASSERT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("g.mfrm"), 0, 0, 10, 32, 32, 1, " ", " ",
                                            0.0F, 1),
              0);
    EXPECT_EQ(DISPLAY_LOG_SCALE_ON(), 1);
    // A linear display that fails still replaces the flag.
    EXPECT_EQ(DISPLAY_FRAME(1, spec("none"), 0, 0, 10, 32, 32, 1), 2);
    EXPECT_EQ(DISPLAY_LOG_SCALE_ON(), 0);
    EXPECT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("none"), 0, 0, 10, 32, 32, 1, " ", " ", 0.0F,
                                            1),
              2);
    EXPECT_EQ(DISPLAY_LOG_SCALE_ON(), 1);
}

TEST_F(DisplayFixture, ColourBarIsDrawnInTheColourScaleOnly) {
    // Copies the screen pixels of one area, row by row, so that the area can be compared before
    // and after a display.
    auto pixels = [](std::int32_t id) {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        StatusCode st = 0;
        WIN_AREA_RECT(id, x, y, w, h, st);
        std::vector<std::uint8_t> v;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) v.push_back(display_device().surface.at(px, py));
        return v;
    };
    write_frame("k.mfrm", 512, [](std::int32_t, std::int32_t) { return 50; });
    const auto scale_before = pixels(kWinColourScale);
    ASSERT_EQ(DISPLAY_FRAME(1, spec("k.mfrm"), 0, 0, 100, 256, 256, 1), 0);
    EXPECT_NE(pixels(kWinColourScale), scale_before);
    // The image area shows the one level of the frame inside its border,
    // also in its upper right quarter.
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, x, y, w, h, st);
    // The frame has the single count 50, so the pixel at the centre gives the level expected
    // throughout the area inside the border.
    const std::uint8_t level = display_device().surface.at(x + w / 2, y + h / 2);
    int other = 0;
    for (int py = y + 1; py < y + h - 1; ++py)
        for (int px = x + 1; px < x + w - 1; ++px) other += display_device().surface.at(px, py) != level;
    EXPECT_EQ(other, 0);
}

TEST_F(DisplayFixture, VideoSnapshotAfterTheNextDisplayOnly) {
    write_frame("v_1_001.mfrm", 64, [](std::int32_t, std::int32_t) { return 5; });
    // The request holds for one display: two follow and one snapshot is made. Its name is that of
    // the frame file with .tif in place of .mfrm.
    DISPLAY_SET_VIDEO_SNAPSHOT(1);
    ASSERT_EQ(DISPLAY_FRAME(1, spec("v_1_001.mfrm"), 0, 0, 10, 32, 32, 1), 0);
    ASSERT_EQ(DISPLAY_FRAME(1, "$FRAME", 0, 0, 10, 32, 32, 1), 0);
    ASSERT_EQ(snapshots.size(), 1U);
    EXPECT_EQ(snapshots[0], spec("v_1_001.tif"));
}

TEST_F(DisplayFixture, SeriesStepsFromTheFrameShown) {
    for (const char* n : {"s_1_001.mfrm", "s_1_002.mfrm"})
        write_frame(n, 64, [](std::int32_t, std::int32_t) { return 5; });
    ASSERT_EQ(DISPLAY_FRAME(1, spec("s_1_001.mfrm"), 0, 0, 10, 32, 32, 1), 0);
    ASSERT_EQ(DISPLAY_FRAME(1, "$NEXT", 0, 0, 10, 32, 32, 1), 0);
    EXPECT_NE(display_slots().slot[0].frame_name.str().find("s_1_002.mfrm"), std::string::npos);
    // The failed step must leave the series at s_1_002. Had it moved on to 003, the $PREV that
    // follows would show 002 and not 001.
    EXPECT_NE(DISPLAY_FRAME(1, "$next", 0, 0, 10, 32, 32, 1), 0);  // s_1_003 does not exist
    ASSERT_EQ(DISPLAY_FRAME(1, "$PREV", 0, 0, 10, 32, 32, 1), 0);
    EXPECT_NE(display_slots().slot[0].frame_name.str().find("s_1_001.mfrm"), std::string::npos);
}

// Whole names of 79, 80, 81 and 200 characters load the frame they name and
// step through their series; beside each long name lies a frame named by its
// first 80 characters, which a cut name would load instead.
TEST_F(DisplayFixture, LongNamesLoadAndStepTheFrameTheyName) {
    const std::string base = spec("");
    // Reads the first pixel in the packed form the frame is held in, with the pixel size taken
    // from the header, as these frames are not widened.
    auto first_pixel = [] {
        return test::packed_pixel(frame_image_bytes(), 0, test::hdr_int(FrameHeader, kHdrNpixelb));
    };
    for (const std::size_t length : {79u, 80u, 81u, 200u}) {
        SCOPED_TRACE(length);
        // Leaves room for the directory, the 11 characters of _1_001.mfrm and some of the stem.
        // With a longer directory the unsigned subtraction for the stem's length would wrap round.
        ASSERT_LT(base.size() + 20, length);
        const std::string stem(length - base.size() - std::string("_1_001.mfrm").size(), 'q');
        const std::string first = stem + "_1_001.mfrm";
        const std::string second = stem + "_1_002.mfrm";
        // The name's length serves as the frame's count, and one more as the second frame's, so
        // the pixel tells which file was loaded: 200 and 201 for the longest name, 7 for the frame
        // with the cut name.
        const auto count = static_cast<std::int32_t>(length);
        write_frame(first, 64, [count](std::int32_t, std::int32_t) { return count; });
        write_frame(second, 64, [count](std::int32_t, std::int32_t) { return count + 1; });
        // The directory is taken off the cut name again because write_frame adds it. For 81
        // characters the cut name ends in .mfr, for 200 it ends within the stem.
        if (length > 80)
            write_frame((base + first).substr(base.size(), 80 - base.size()), 64,
                        [](std::int32_t, std::int32_t) { return 7; });
        ASSERT_EQ(DISPLAY_FRAME(1, base + first, 0, 0, 1000, 32, 32, 1), 0);
        EXPECT_EQ(display_slots().slot[0].frame_name.str(), base + first);
        EXPECT_EQ(first_pixel(), static_cast<std::uint32_t>(count));
        ASSERT_EQ(DISPLAY_FRAME(1, "$NEXT", 0, 0, 1000, 32, 32, 1), 0);
        EXPECT_EQ(display_slots().slot[0].frame_name.str(), base + second);
        EXPECT_EQ(first_pixel(), static_cast<std::uint32_t>(count + 1));
        // Each length starts from a reset display, so a series left by the length before cannot
        // help the next one to load.
        display_frame_reset();
    }
}

TEST_F(DisplayFixture, PoleFigureIsDrawnInACircleWithoutTheAngles) {
    write_frame("p.mfrm", 512, [](std::int32_t, std::int32_t) { return 50; }, [](HeaderBuffer& h) {
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrType, "POLE FIGURE", 0, st);
    });
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinReadout, x, y, w, h, st);
    // Reads the rectangle through references to x, y, w and h, so it has to be called for the last
    // time before these are set to the image area further down.
    auto readout = [&] {
        std::vector<std::uint8_t> v;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) v.push_back(display_device().surface.at(px, py));
        return v;
    };
    const auto before = readout();
    ASSERT_EQ(DISPLAY_FRAME(1, spec("p.mfrm"), 0, 0, 100, 256, 256, 1), 0);
    EXPECT_EQ(display_frame_state().circle_flag, 1);
    // The angle readout must be the same, pixel for pixel, as before the display: for a pole
    // figure nothing is written there.
    EXPECT_EQ(readout(), before);
    // The corner of the image area lies outside the circle: window background.
    WIN_AREA_RECT(kWinImage, x, y, w, h, st);
    EXPECT_EQ(display_device().surface.at(x + 3, y + 3), v_pixel_value(V_COLOR_WINBG()));
}

TEST_F(DisplayFixture, BackgroundOperations) {
    // Makes a header editor that sets the elapsed time. The time is captured by value because the
    // editor is called after this function has returned.
    auto edit = [](float elapsed) {
        return [elapsed](HeaderBuffer& h) {
            StatusCode st = 0;
            HDR_PUT_NUM(h, kHdrElapsda, std::span<const float>(&elapsed, 1), st);
        };
    };
    // The elapsed times give the factor for n: 60 / 120 = 0.5. The background has two levels, 200
    // and 400, so that an operation can be checked at two points of one frame.
    write_frame("data.mfrm", 64, [](std::int32_t, std::int32_t) { return 1000; }, edit(60.0F));
    write_frame("bg.mfrm", 64, [](std::int32_t, std::int32_t c) { return c < 32 ? 200 : 400; },
                edit(120.0F));
    // With -n the left half becomes 1000 - 0.5 x 200 = 900 and the right 1000 - 0.5 x 400 = 800. A
    // number is used as the factor itself: 1000 + 0.25 x 200 = 1050. As a flood the pixel is
    // multiplied by the mean over the background: 1000 x 300 / 200 = 1500 and 1000 x 300 / 400 =
    // 750.
    const struct {
        const char* op;
        std::int32_t left, right;
    } cases[] = {
        {"-n", 900, 800},     // half the background subtracted
        {"+n", 1100, 1200},
        {"0.25", 1050, 1100}, // a quarter added
        {"*", 1500, 750},     // the background as a flood: mean 300
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // The data frame is loaded from its file for each operation, so the results do not build
        // on one another.
        ASSERT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("data.mfrm"), 0, 0, 2000, 32, 32, 1,
                                                spec("bg.mfrm"), c.op, 0.0F, 0),
                  0);
        // Both pixels are in the first row, columns 5 and 40, one in each half of the background.
        EXPECT_EQ(FrameImage[5], c.left);
        EXPECT_EQ(FrameImage[40], c.right);
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(DISPLAY_LOG_SCALE_ON(), 0);
    // A blank background name and operation show the frame by itself, here with the log flag on.
    ASSERT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("data.mfrm"), 0, 0, 2000, 32, 32, 1, " ", " ",
                                            0.0F, 1),
              0);
    EXPECT_EQ(DISPLAY_LOG_SCALE_ON(), 1);
}

TEST_F(DisplayFixture, DisagreeingBackgroundAsksAndEscapeEnds) {
    write_frame("data.mfrm", 64, [](std::int32_t, std::int32_t) { return 1000; });
    write_frame("far.mfrm", 64, [](std::int32_t, std::int32_t) { return 10; }, [](HeaderBuffer& h) {
        const float d = 30.0F;
        StatusCode st = 0;
        HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(&d, 1), st);
    });
    // The answer stands for what the user replies to the question. A reply other than 0 ends the
    // command and comes back as its status.
    answer = 1029;
    EXPECT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("data.mfrm"), 0, 0, 2000, 32, 32, 1,
                                            spec("far.mfrm"), "+n", 0.0F, 0),
              1029);
    EXPECT_EQ(asked, std::vector<std::string>{"Data frame and background frame distance disagree"});
    // Nothing combined: the frame is still packed as read.
    EXPECT_NE(test::hdr_int(FrameHeader, kHdrNpixelb), 4);
    EXPECT_EQ(test::hdr_line(FrameHeader, 3).find("COMBINATION"), std::string::npos);
    EXPECT_EQ(display_state().current_slot, -1);  // nothing drawn
    answer = 0;
    ASSERT_EQ(DISPLAY_FRAME_WITH_BACKGROUND(1, spec("data.mfrm"), 0, 0, 2000, 32, 32, 1,
                                            spec("far.mfrm"), "+n", 0.0F, 0),
              0);
    // With the answer 0 the combination goes ahead despite the disagreement. The elapsed times
    // were not made to differ, so the factor is 1 and 1000 + 10 = 1010.
    EXPECT_EQ(FrameImage[0], 1010);
}

TEST_F(DisplayFixture, RedrawShowsTheSlotAgain) {
    write_frame("r.mfrm", 512, [](std::int32_t, std::int32_t c) { return c; });
    // The centre and magnification are those of the region table's third case, which gives the
    // origin 236, 248 checked here.
    ASSERT_EQ(DISPLAY_FRAME(1, spec("r.mfrm"), 1, 0, 511, 300, 200, 4), 0);
    EXPECT_EQ(display_slots().slot[1].origin_column, 236);
    EXPECT_EQ(display_slots().slot[1].origin_row, 248);
    EXPECT_EQ(display_slots().slot[1].magnification, 2.0F);  // 128 pixels in a 256 quadrant
    // The slot's origin and lower limit are changed behind the display's back. A redraw that used
    // the arguments of the last call would bring back column 236 and limit 0.
    display_slots().slot[1].origin_column = 0;
    display_state().lower[1] = 5;
    DISPLAY_REDRAW();
    // Zoom 128 x 2 / 256 = 1: the whole frame around the same centre row.
    EXPECT_EQ(display_slots().slot[1].origin_column, 0);
    EXPECT_EQ(display_state().lower[1], 5);
    EXPECT_EQ(display_state().current_slot, 2);
}

}  // namespace
}  // namespace drav
