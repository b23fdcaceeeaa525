// INTEGRATE /PIXEL and INTEGRATE /RECTANGLE on a displayed frame whose
// pixels hold distinct values: the curves they make, what they store back,
// their log blocks and script lines, the configuration record of the strip,
// the selection with keys and pointer, and the active area they leave.
#include "integration/integrate_pixel.h"
#include "integration/integrate_rectangle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "integration/cfg_record_util.h"
#include "settings/correction_state.h"
#include "corrections/mask_store.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/verb_fixture.h"
#include "display/zoom_cmd.h"
#include "frames/fra_layout.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/integrate_sum.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/test_host.h"
#include "integration/test_frame_side.h"

namespace drav {
namespace {

using test::kSide;

// Distinct counts, below 65536: the display keeps them as 2-byte pixels.
std::int32_t count_at(std::int32_t r, std::int32_t c) { return 1 + c + 100 * r; }

// Runs both verbs on a frame it writes and displays itself, then looks at what they leave in
// shared state: the raw trace, the parameter tables, the script and the log. That state outlives a
// test, so it is reset both before and after each one.
class StripRect : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        integrate_pixel_reset();
        integrate_rectangle_reset();
        integrate_sum_services_reset();
        raw_trace_reset();
        log_reset();
        active_pixel_mask_reset();
        correction_state_reset();
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn text) {
            log.emplace_back(text_trim(text));
            return 0;
        };
    }
    // The break flag is cleared so that a test that set it does not interrupt the next one.
    // log_services_reset() drops the hook that holds this fixture before the fixture is destroyed,
    // and the base fixture is torn down last.
    void TearDown() override {
        BRK_SET(0);
        integrate_pixel_reset();
        integrate_rectangle_reset();
        integrate_sum_services_reset();
        raw_trace_reset();
        log_reset();
        log_services_reset();
        active_pixel_mask_reset();
        correction_state_reset();
        test::VerbFixture::TearDown();
    }
    // Writes the frame with its header values and displays it. A failed ASSERT_EQ in here ends
    // only show(), not the test that called it, so further failures in that test follow from this
    // one.
    void show() {
        write_frame("s.mfrm", kSide, count_at, [](HeaderBuffer& h) {
            StatusCode st = 0;
            // Four different angles, so that a copy of one shows which it was: the strip's record
            // is expected to hold 1.0, the second.
            const std::array<float, 4> angles{12.0F, 1.0F, 2.0F, 3.0F};
            HDR_PUT_NUM(h, kHdrAngles, std::span<const float>(angles), st);
            const std::array<float, 3> zoom{0.0F, 0.0F, 1.0F};
            HDR_PUT_NUM(h, kHdrZoom, std::span<const float>(zoom), st);
            const std::array<float, 2> linear{1.0F, 0.0F};
            HDR_PUT_NUM(h, kHdrLinear, std::span<const float>(linear), st);
        });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("s.mfrm"), 0, 0, 1000, 256, 256, 1), 0);
    }
    // read_line() has to come first, since the verb takes its qualifier and values from the line
    // read last.
    StatusCode pixel(const std::string& line) {
        read_line(line);
        return INTEGRATE_PIXEL(1);
    }
    StatusCode rectangle(const std::string& line) {
        read_line(line);
        return INTEGRATE_RECTANGLE(1);
    }
    // The point count comes from the labels and not from the length of intensities: 0 to 20 in
    // steps of 1 gives 20 + 1 = 21 points. lround() takes up the rounding error of the float
    // division. x_step must not be 0, so a curve has to be there before this is called.
    std::vector<float> curve() const {
        const RawTrace& t = raw_trace();
        const auto n = static_cast<std::size_t>(std::lround((t.x_end - t.x_start) / t.x_step)) + 1;
        return {t.intensities.begin(), t.intensities.begin() + static_cast<std::ptrdiff_t>(n)};
    }
    // Gives the first captured line that begins with label, or an empty text when there is none.
    // As the first match wins, a test that runs several commands has to clear log before the one
    // whose block it reads.
    std::string logged(const std::string& label) const {
        for (const std::string& l : log)
            if (l.rfind(label, 0) == 0) return l;
        return "";
    }
    std::vector<std::string> values(const ParamTable<5>& t) const {
        std::vector<std::string> v;
        for (const auto& text : t.values) v.emplace_back(text_trim(text.view()));
        return v;
    }
    std::vector<std::string> log;
};

// ---- The strip -------------------------------------------------------------------

TEST_F(StripRect, StripFromTheCommandLine) {
    show();
    const std::int32_t npixelb = [] {
        std::int32_t v = 0;
        fra_get_int(FrameHeader, kHdrNpixelb, v);
        return v;
    }();
    EXPECT_NE(npixelb, 4);  // left packed by the display: read through its table
    ASSERT_EQ(pixel("INTEGRATE /PIXEL 100 10 20 1 90"), 0);
    // Y 10 is image row 501: point k sums column 100 + k, rows 500..502.
    const std::vector<float> c = curve();
    ASSERT_EQ(c.size(), 21U);
    // The strip sums without averaging, and width 1 reaches one row to each side of the middle
    // row. For k = 0 the counts are 50101, 50201 and 50301, together 150603.
    for (std::int32_t k = 0; k <= 20; ++k)
        EXPECT_FLOAT_EQ(c[static_cast<std::size_t>(k)],
                        static_cast<float>(count_at(500, 100 + k) + count_at(501, 100 + k) +
                                           count_at(502, 100 + k)))
            << k;
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.axis_kind, kRawKindStrip);
    EXPECT_EQ(t.present & 1, 1);
    EXPECT_EQ(t.x_start, 0.0F);
    EXPECT_EQ(t.x_step, 1.0F);
    const RawSupplementRecord& s = t.supplement;
    // The record keeps origin, length and width as floats, but the angle as a whole number of
    // thousandths, so 90 degrees is 90000.
    EXPECT_EQ(s.f32(raw_supp::kLimit1), 100.0F);
    EXPECT_EQ(s.f32(raw_supp::kLimit2), 10.0F);
    EXPECT_EQ(s.f32(raw_supp::kLimit3), 20.0F);
    EXPECT_EQ(s.f32(raw_supp::kLimit4), 1.0F);
    EXPECT_EQ(s.i32(raw_supp::kMethod), 90000);
    EXPECT_EQ(s.f32(raw_supp::kExtra + 4), 1.0F);  // the frame's ANGLES
    EXPECT_EQ(values(integrate_pixel_params().table),
              (std::vector<std::string>{"100", "10", "20", "1", "90."}));
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.back().rfind("INTEGRATE /PIXEL", 0), 0U) << script.back();
}

// The angle is kept in three ways: rounded to 46. in the table's text, in full as 45.6 in its
// number, and in thousandths as 45600 in the trace's record. Code that needs the exact angle must
// read the number, not the text.
TEST_F(StripRect, StripStoresTheAngleAsAWholeNumberAndLogsItsBlock) {
    show();
    ASSERT_EQ(pixel("INTEGRATE /PIXEL 30 40 50 3 45.6"), 0);
    const ParamTable<5>& t = integrate_pixel_params().table;
    EXPECT_EQ(values(t), (std::vector<std::string>{"30", "40", "50", "3", "46."}));
    EXPECT_FLOAT_EQ(t.numbers[4], 45.6F);
    EXPECT_EQ(raw_trace().supplement.i32(raw_supp::kMethod), 45600);
    EXPECT_NE(logged("!> PIXEL Integrate Statistics:  " + spec("s.mfrm").substr(0, 10)), "");
    EXPECT_EQ(logged("!> Rectangle origin:"), "!> Rectangle origin:       30    40");
    EXPECT_EQ(logged("!> Rectangle len,wid:"), "!> Rectangle len,wid:      50     3");
    EXPECT_EQ(logged("!> Rectangle angle:"), "!> Rectangle angle:        45.600");
    ASSERT_GE(log.size(), 2U);
}

// The file is on disk but not shown, which is not enough: the verb works on the displayed frame.
TEST_F(StripRect, StripWithoutADisplayedFrame) {
    write_frame("s.mfrm", kSide, count_at);
    EXPECT_EQ(pixel("INTEGRATE /PIXEL 30 40 50 3 20"), kNoFrameDisplayed);
    // The block and the stored-back values follow a failure too.
    EXPECT_EQ(logged("!> Rectangle origin:"), "!> Rectangle origin:       30    40");
    EXPECT_EQ(values(integrate_pixel_params().table),
              (std::vector<std::string>{"30", "40", "50", "3", "20."}));
    EXPECT_EQ(raw_trace().present & 1, 0);
}

// The first command makes a curve so that its loss can be seen. A break in the verb drops it,
// whereas quitting the interactive selection keeps the earlier curve.
TEST_F(StripRect, StripBreakClearsTheCurve) {
    show();
    ASSERT_EQ(pixel("INTEGRATE /PIXEL 100 10 20 1 90"), 0);
    BRK_SET(1);
    EXPECT_EQ(pixel("INTEGRATE /PIXEL 100 10 20 1 30"), kInterruptedByUser);
    BRK_SET(0);
    EXPECT_EQ(raw_trace().present & 1, 0);
}

// The rectangle verb needs every pixel usable whatever the user has masked, so it must put the
// user's mask and octagon back afterwards, on success and on failure alike. The strip leaves both
// as they are.
TEST_F(StripRect, StripLeavesMaskAndOctagonAloneRectangleRestoresThem) {
    show();
    // A mask of 300 x 200 cannot be taken for one made to fit the 512 frame, so a mask left behind
    // by a verb would show in nx or ny.
    ASSERT_EQ(MSK_CREATE(300, 200), 0);
    MSK_SET_PIXEL(7, 9);
    active_octagon().test = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> bytes(active_pixel_mask().bytes.begin(),
                                          active_pixel_mask().bytes.begin() + 300 * 200);
    const std::uint64_t changes = active_pixel_mask().change_count;
    auto same = [&] {
        // The count too: a kept bin table stays good.
        EXPECT_EQ(active_pixel_mask().change_count, changes);
        EXPECT_EQ(active_pixel_mask().nx, 300);
        EXPECT_EQ(active_pixel_mask().ny, 200);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), active_pixel_mask().bytes.begin()));
        EXPECT_EQ(active_octagon().test, (std::array<std::int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    };
    ASSERT_EQ(pixel("INTEGRATE /PIXEL 100 10 20 1 90"), 0);
    same();
    // The rectangle walks over every pixel whatever the mask was.
    ASSERT_EQ(rectangle("INTEGRATE /RECTANGLE 5 10 8 9"), 0);
    const std::vector<float> c = curve();
    ASSERT_EQ(c.size(), 6U);
    for (const float v : c) EXPECT_GT(v, 0.0F);
    same();
    // Also after a failure.
    display_state().current_slot = -1;
    EXPECT_EQ(rectangle("INTEGRATE /RECTANGLE 5 10 8 9"), kNoFrameDisplayed);
    same();
}

// ---- The strip's configuration record -----------------------------------------

class StripRecord : public StripRect {
protected:
    void open(const char* mode) { test::cfg_record_open(dir.path() + "/cfg._sc", mode); }
    void close() { test::cfg_record_close(); }
    void texts(const std::vector<std::string>& list) { test::cfg_record_texts(list); }
};

// The records are read back in the order written, one for each load. The verb's own is taken over;
// the one of six texts puts the defaults in the table instead of its own values; the one of three
// gives kCfgParamMismatch and leaves the table as it was.
TEST_F(StripRecord, SevenTextsRoundTripSixResetTheDefaults) {
    ParamTable<5>& t = integrate_pixel_params().table;
    const std::vector<std::string> mine{"12", "34", "56", "7", "89."};
    for (std::size_t k = 0; k < 5; ++k) t.values[k].set(mine[k]);
    open("NEW");
    EXPECT_EQ(INTEGRATE_PIXEL_SAVE_DEFAULTS(), 0);
    texts({"1", "2", "3", "4", "5.", "x"});  // an older record of six
    texts({"1", "2", "3"});                  // neither
    close();
    // Clears the values just saved, so that the load below can find them only in the file.
    integrate_pixel_reset();
    open("OLD");
    EXPECT_EQ(INTEGRATE_PIXEL_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(values(t), mine);
    EXPECT_FLOAT_EQ(t.numbers[4], 89.0F);
    // 999 is a marker: this load has to replace it, while the load of three texts further down has
    // to leave it.
    t.values[0].set("999");
    EXPECT_EQ(INTEGRATE_PIXEL_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(values(t), (std::vector<std::string>{"10", "10", "490", "5", "45.0"}));
    EXPECT_FLOAT_EQ(t.numbers[4], 45.0F);
    t.values[0].set("999");
    EXPECT_EQ(INTEGRATE_PIXEL_LOAD_DEFAULTS(), kCfgParamMismatch);
    EXPECT_EQ(t.values[0].str(), "999");
    close();
}

// ---- The strip with keys and pointer ---------------------------------------------

class StripInteractive : public StripRect {
protected:
    // Pointer positions in the tests are this rectangle's corner plus a column and a row of the
    // frame, one screen pixel to a frame pixel. Rows count from the top and Y from the bottom, so
    // row 300 is Y 511 - 300 = 211.
    PixelRect image_rect() {
        PixelRect r{};
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, r.x, r.y, r.w, r.h, st);
        return r;
    }
    // Calls the selection directly, without command line or form. The five values go in as the
    // starting strip and come back as the strip in force at the end.
    StatusCode select(std::int32_t& x0, std::int32_t& y, std::int32_t& l, std::int32_t& w,
                      float& theta) {
        StatusCode st = 0;
        WIN_SELECT(1, st);
        return INTEGRATE_PIXEL_SELECT(x0, y, l, w, theta, std::span<const std::int32_t>(FrameImage),
                                      FrameHeader, true);
    }
    ScopedTestHost test_host;
};

// Keys 1, 2 and 3 start an edit of position, size or rotation, and pointer moves then change the
// strip. One left click ends the edit and the next integrates. A right click inside an edit only
// restores the strip; outside an edit it would quit.
TEST_F(StripInteractive, KeysAndPointerChangeTheStrip) {
    show();
    const PixelRect v = image_rect();
    struct Case {
        const char* what;
        std::function<void()> script;
        StatusCode status;
        std::int32_t x0, y, l, w;
        float theta;
    };
    // The strip starts at column 100, Y 200 (row 311), L 50, w 2, 90 degrees.
    const Case cases[] = {
        {"position", [&] {
             test_host.host.type("1", 10);
             test_host.host.mouse_move(v.x + 150, v.y + 300, 0, 30);
             test_host.host.click(kButtonLeft, v.x + 150, v.y + 300, 60);  // ends the edit
             test_host.host.click(kButtonLeft, v.x + 150, v.y + 300, 90);  // integrates
         }, 0, 150, 211, 50, 2, 90.0F},
        {"size on the origin", [&] {
             // The pointer rests on the strip's origin, which would make it 0 by 0; the length is
             // held at 2 and the width at 1.
             test_host.host.type("2", 10);
             test_host.host.mouse_move(v.x + 100, v.y + 311, 0, 30);
             test_host.host.click(kButtonLeft, v.x, v.y, 60);
             test_host.host.click(kButtonLeft, v.x, v.y, 90);
         }, 0, 100, 200, 2, 1, 90.0F},
        {"size", [&] {
             // 130 - 100 gives the length and 311 - 307 the width. The clicks carry another
             // position, which does not change the size.
             test_host.host.type("2", 10);
             test_host.host.mouse_move(v.x + 130, v.y + 307, 0, 30);  // 30 along, 4 across
             test_host.host.click(kButtonLeft, v.x, v.y, 60);
             test_host.host.click(kButtonLeft, v.x, v.y, 90);
         }, 0, 100, 200, 30, 4, 90.0F},
        {"rotation", [&] {
             // The pointer goes from row 311, the origin, to row 351 in the same column. Down is
             // angle 0, as 90 degrees points right along a row; length and width stay as they
             // were.
             test_host.host.type("3", 10);
             test_host.host.mouse_move(v.x + 100, v.y + 351, 0, 30);  // straight down
             test_host.host.click(kButtonLeft, v.x, v.y, 60);
             test_host.host.click(kButtonLeft, v.x, v.y, 90);
         }, 0, 100, 200, 50, 2, 0.0F},
        {"escape during an edit returns to its start", [&] {
             // The right click leaves the edit open, which is why two left clicks still have to
             // follow.
             test_host.host.type("1", 10);
             test_host.host.mouse_move(v.x + 150, v.y + 300, 0, 30);
             test_host.host.click(kButtonRight, v.x, v.y, 60);  // back to the start
             test_host.host.click(kButtonLeft, v.x, v.y, 90);   // ends the edit
             test_host.host.click(kButtonLeft, v.x, v.y, 120);
         }, 0, 100, 200, 50, 2, 90.0F},
        {"other keys are ignored", [&] {
             // No edit has begun, so the move changes nothing and the first left click integrates
             // at once.
             test_host.host.type("M", 10);
             test_host.host.mouse_move(v.x + 150, v.y + 300, 0, 30);
             test_host.host.click(kButtonLeft, v.x, v.y, 60);
         }, 0, 100, 200, 50, 2, 90.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raw_trace_reset();
        std::int32_t x0 = 100, y = 200, l = 50, w = 2;
        float theta = 90.0F;
        c.script();
        EXPECT_EQ(select(x0, y, l, w, theta), c.status);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(w, c.w);
        EXPECT_NEAR(theta, c.theta, 1e-4);
        EXPECT_EQ(raw_trace().present & 1, 1);
        EXPECT_EQ(curve().size(), static_cast<std::size_t>(c.l) + 1);
        EXPECT_FALSE(test_host.host.pointer_confined());
    }
}

// Outside an edit a right click quits. The earlier curve and its record stay: kLimit1 is still
// 100, not the 300 of the strip that was never integrated.
TEST_F(StripInteractive, EscapeQuitsAndKeepsTheCurveInMemory) {
    show();
    ASSERT_EQ(pixel("INTEGRATE /PIXEL 100 10 20 1 90"), 0);
    const std::vector<float> before = curve();
    const auto pixels = display_device().surface.pixels();
    const std::vector<std::uint8_t> image(pixels.begin(), pixels.end());
    const PixelRect v = image_rect();
    test_host.host.click(kButtonRight, v.x, v.y, 20);
    std::int32_t x0 = 300, y = 300, l = 40, w = 3;
    float theta = 20.0F;
    EXPECT_EQ(select(x0, y, l, w, theta), kInterruptedByUser);
    EXPECT_EQ(curve(), before);
    EXPECT_EQ(raw_trace().supplement.f32(raw_supp::kLimit1), 100.0F);
    // The outline went again.
    std::int32_t area_x = 0, area_y = 0, area_w = 0, area_h = 0;
    StatusCode st = 0;
    WIN_AREA_RECT(kWinImage, area_x, area_y, area_w, area_h, st);
    for (std::int32_t py = area_y; py < area_y + area_h; ++py)
        for (std::int32_t px = area_x; px < area_x + area_w; ++px)
            ASSERT_EQ(display_device().surface.at(px, py),
                      image[static_cast<std::size_t>(py) * static_cast<std::size_t>(display_device().surface.width()) + static_cast<std::size_t>(px)]);
}

TEST_F(StripInteractive, QuitFromTheFormStoresTheStripBack) {
    show();
    // Without $1 the form is shown; the selection is then interactive.
    std::int32_t forms = 0;
    // The answer -2 sends the command on to the interactive selection, where the queued right
    // click quits.
    param_dialog_hook() = [&](ParamDialogCall&) {
        ++forms;
        return -2;
    };
    // Text and number are both set, to show that they part on storing back: the text is rounded to
    // 45. while the number keeps 45.4.
    integrate_pixel_params().table.values[4].set("45.4");
    integrate_pixel_params().table.numbers[4] = 45.4F;
    const PixelRect v = image_rect();
    test_host.host.click(kButtonRight, v.x, v.y, 20);
    EXPECT_EQ(pixel("INTEGRATE /PIXEL"), kInterruptedByUser);
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(values(integrate_pixel_params().table),
              (std::vector<std::string>{"10", "10", "490", "5", "45."}));
    EXPECT_FLOAT_EQ(integrate_pixel_params().table.numbers[4], 45.4F);
    EXPECT_EQ(raw_trace().present & 1, 0);
    EXPECT_EQ(logged("!> Rectangle origin:"), "!> Rectangle origin:       10    10");
}

// ---- The rectangle ------------------------------------------------------------------

// The mean of the pixels of column c from row r1 down to r2, or of row r
// from column x1 to x2 (every pixel of 1..510 is usable).
float column_mean(std::int32_t c, std::int32_t r1, std::int32_t r2) {
    // r1 is the larger row and must be at least r2, or the divisor is 0 or negative. Column 100
    // over rows 411 to 402 gives 1 + 100 + 100 x 406.5 = 40751.
    double s = 0.0;
    for (std::int32_t r = r2; r <= r1; ++r) s += count_at(r, c);
    return static_cast<float>(s / (r1 - r2 + 1));
}
float row_mean(std::int32_t r, std::int32_t x1, std::int32_t x2) {
    double s = 0.0;
    for (std::int32_t c = x1; c <= x2; ++c) s += count_at(r, c);
    return static_cast<float>(s / (x2 - x1 + 1));
}

// A vertical rectangle gives one point for each column, labelled by X, with axis kind 6. A
// horizontal one gives a point for each row, labelled by Y, with kind 5, and begins at the lowest
// Y, which is the largest row.
TEST_F(StripRect, RectangleProfiles) {
    show();
    std::vector<float> reversed;  // columns 50..100
    for (std::int32_t c = 50; c <= 100; ++c) reversed.push_back(column_mean(c, 411, 402));
    struct Case {
        const char* line;
        bool vertical;
        float x_start;
        std::vector<float> expected;
        std::vector<std::string> stored;
    } cases[] = {
        // Corners the other way round are put in order.
        {"INTEGRATE /RECTANGLE 100 50 100 109", true, 50.0F, reversed,
         {"50.", "100.", "100.", "109.", "Y"}},
        {"INTEGRATE /RECTANGLE 100 100 109 100", true, 100.0F,
         {column_mean(100, 411, 402)}, {"100.", "100.", "100.", "109.", "Y"}},
        {"INTEGRATE /RECTANGLE 100 100 20 30", true, 100.0F,
         {column_mean(100, 491, 481)}, {"100.", "100.", "20.", "30.", "Y"}},
        // Horizontal: Y 100..109, rows 411 down to 402, x 100..109.
        {"INTEGRATE /RECTANGLE 5 60 100 109 /VERTICAL=N", false, 100.0F,
         {row_mean(411, 5, 60), row_mean(410, 5, 60), row_mean(409, 5, 60), row_mean(408, 5, 60),
          row_mean(407, 5, 60), row_mean(406, 5, 60), row_mean(405, 5, 60), row_mean(404, 5, 60),
          row_mean(403, 5, 60), row_mean(402, 5, 60)},
         {"5.", "60.", "100.", "109.", "N"}},
        {"INTEGRATE /RECTANGLE 7 9 500 509 /VERTICAL=Y", true, 7.0F,
         {column_mean(7, 11, 2), column_mean(8, 11, 2), column_mean(9, 11, 2)},
         {"7.", "9.", "500.", "509.", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // logged() returns the first match, so the lines of the case before have to go.
        log.clear();
        ASSERT_EQ(rectangle(c.line), 0);
        const RawTrace& t = raw_trace();
        EXPECT_EQ(t.axis_kind, c.vertical ? 6 : 5);
        EXPECT_EQ(t.x_start, c.x_start);
        const std::vector<float> got = curve();
        ASSERT_EQ(got.size(), c.expected.size());
        // One row too many or too few among ten shifts a column's mean by about 50, far beyond the
        // tolerance of 1.
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1.0F) << k;
        EXPECT_EQ(values(integrate_rectangle_params().table), c.stored);
        EXPECT_EQ(logged("!> Vertical:"), std::string("!> Vertical:           ") + (c.vertical ? "Y" : "N"));
        // The line recorded, replayed by a program that remembers nothing,
        // integrates the same way.
        ASSERT_FALSE(script.empty());
        const std::string recorded = script.back();
        // Without this the table would still hold the case's values, and a recorded line that
        // lacked /VERTICAL=N would seem to work.
        integrate_rectangle_reset();
        log.clear();
        ASSERT_EQ(rectangle(recorded), 0) << recorded << ": " << pending_error_text().str();
        EXPECT_EQ(raw_trace().axis_kind, c.vertical ? 6 : 5) << recorded;
        EXPECT_EQ(values(integrate_rectangle_params().table), c.stored) << recorded;
    }
    EXPECT_EQ(logged("!> Rectangle X range:  "), "!> Rectangle X range:           7         9");
    EXPECT_EQ(logged("!> Rectangle Y range:  "), "!> Rectangle Y range:         500       509");
    EXPECT_NE(logged("!> RECTANGLE Integrate Statistics:  "), "");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.back().rfind("INTEGRATE /RECTANGLE", 0), 0U) << script.back();
}

// A region with no pixel of the frame says so, and leaves no curve to
// write.
TEST_F(StripRect, RegionsOutsideTheFrameAreRefused) {
    // Where two values are out of range, the first is the one reported: $1 for 600 700 10 20, and
    // $3 when both X values are good.
    show();
    struct Case {
        const char* line;
        bool strip;
        const char* text;
    } cases[] = {
        // Positions beyond the frame in hand (512 a side) are refused as
        // the form reads them, with the frame's range.
        {"INTEGRATE /PIXEL 600 10 20 1 0", true, "X origin ($1): 600 given, allowed range is 0 to 511"},
        {"INTEGRATE /PIXEL 10 600 20 1 90", true, "Y origin ($2): 600 given, allowed range is 0 to 511"},
        {"INTEGRATE /RECTANGLE 600 700 10 20", false, "X start ($1): 600 given, allowed range is 0 to 511"},
        {"INTEGRATE /RECTANGLE 10 20 600 700", false, "Y start ($3): 600 given, allowed range is 0 to 511"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        pending_error_text_reset();
        EXPECT_EQ(c.strip ? pixel(c.line) : rectangle(c.line), -1);
        EXPECT_EQ(pending_error_text().str(), c.text);
        EXPECT_NE(raw_trace().present & 1, 1);
    }
}

// X 10 to 100 would give 91 points. A break at check 5 gives up without asking. At check 20 the
// question is put: the answer 0 keeps the 20 points done and the verb succeeds, 1029 drops them
// and becomes the verb's status.
TEST_F(StripRect, RectangleBreaks) {
    show();
    struct Case {
        std::int32_t break_at;
        StatusCode answer;  // -1: no question
        StatusCode status;
        std::size_t points;  // 0: no curve
    } cases[] = {{5, -1, 1029, 0}, {20, 0, 0, 20}, {20, 1029, 1029, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.break_at);
        raw_trace_reset();
        std::int32_t calls = 0, questions = 0;
        // calls counts from 0, so the break is reported once, at check number break_at, and not
        // again afterwards.
        integrate_sum_services().check_interrupt = [&] { return calls++ == c.break_at ? 1 : 0; };
        integrate_sum_services().press_enter = [&](TextIn message, StatusCode& status) {
            EXPECT_EQ(message, "Warning - aborted early");
            ++questions;
            status = c.answer;
        };
        EXPECT_EQ(rectangle("INTEGRATE /RECTANGLE 10 100 20 40"), c.status);
        EXPECT_EQ(questions, c.answer < 0 ? 0 : 1);
        EXPECT_EQ((raw_trace().present & 1) == 1, c.points > 0);
        if (c.points > 0) {
            EXPECT_EQ(curve().size(), c.points);
            EXPECT_EQ(raw_trace().x_start, 10.0F);
        }
    }
}

// Adds nothing to the strip's fixture; it gives the rectangle's tests a suite name of their own.
class RectangleInteractive : public StripInteractive {};

// After key 1 or 4 a single left click takes the moved edge and integrates. M, small or capital,
// moves the whole rectangle, and there the first click only ends the move, left to keep the place
// and right to restore it; another left click integrates.
TEST_F(RectangleInteractive, EdgesMoveAndEscapeQuits) {
    show();
    const PixelRect v = image_rect();
    struct Case {
        const char* what;
        std::function<void()> script;
        StatusCode status;
        std::array<std::int32_t, 4> edges;  // x1, x2, y1, y2 after
    };
    // The rectangle x 100..120, Y 200..230: rows 311 (bottom) to 281 (top).
    const Case cases[] = {
        {"left edge", [&] {
             test_host.host.type("1", 10);
             test_host.host.mouse_move(v.x + 90, v.y + 50, 0, 30);
             test_host.host.click(kButtonLeft, v.x, v.y, 60);
         }, 0, {90, 120, 200, 230}},
        {"top edge", [&] {
             test_host.host.type("4", 10);
             test_host.host.mouse_move(v.x + 5, v.y + 271, 0, 30);
             test_host.host.click(kButtonLeft, v.x, v.y, 60);
         }, 0, {100, 120, 200, 240}},
        {"move, then keep", [&] {
             // The rectangle's middle is column 110, row 296. The pointer goes 50 to the right and
             // 10 up, so X gains 50 and Y gains 10 while the size stays.
             test_host.host.type("m", 10);
             test_host.host.mouse_move(v.x + 110 + 50, v.y + 296 - 10, 0, 30);
             test_host.host.click(kButtonLeft, v.x, v.y, 60);  // keeps the place
             test_host.host.click(kButtonLeft, v.x, v.y, 90);  // integrates
         }, 0, {150, 170, 210, 240}},
        {"move, then restore", [&] {
             test_host.host.type("M", 10);
             test_host.host.mouse_move(v.x + 300, v.y + 100, 0, 30);
             test_host.host.click(kButtonRight, v.x, v.y, 60);
             test_host.host.click(kButtonLeft, v.x, v.y, 90);
         }, 0, {100, 120, 200, 230}},
        {"escape", [&] { test_host.host.click(kButtonRight, v.x, v.y, 20); }, kInterruptedByUser,
         {100, 120, 200, 230}},
    };
    // Every pixel usable, as the command makes it.
    ASSERT_EQ(MSK_CREATE(2048, 2048), 0);
    active_octagon().test = {0, 0, 0, 2047, 2047, 4094, 2047, 2047};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raw_trace_reset();
        std::int32_t x1 = 100, x2 = 120, y1 = 200, y2 = 230;
        c.script();
        StatusCode st = 0;
        WIN_SELECT(1, st);
        // The corners are passed as x1, y1, x2, y2, while edges holds x1, x2, y1, y2.
        EXPECT_EQ(INTEGRATE_RECTANGLE_SELECT(1, x1, y1, x2, y2, true,
                                             std::span<const std::int32_t>(FrameImage),
                                             FrameHeader, true),
                  c.status);
        EXPECT_EQ((std::array<std::int32_t, 4>{x1, x2, y1, y2}), c.edges);
        EXPECT_EQ((raw_trace().present & 1) == 1, c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(curve().size(), static_cast<std::size_t>(c.edges[1] - c.edges[0] + 1));
        }
        EXPECT_FALSE(test_host.host.pointer_confined());
    }
}

}  // namespace
}  // namespace drav
