// Loading 1-D inputs into the curve and drawing them (TRACE_LOAD_FILE and
// PEAKS /LOAD): the inputs by kind, ranges, quadrants, refusals that leave
// the curve and the screen as they were, the drawing on the framebuffer and
// the two panels, the form, its record and the stand-in menus.
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/integrate_menu.h"
#include "patterns/curve_fixture.h"
#include "patterns/curve_write.h"
#include "patterns/profile_file.h"
#include "patterns/raw_at_fixture.h"
#include "patterns/raw_fixture.h"
#include "patterns/peaks_cmd.h"
#include "ui/panels.h"
#include "ui/option_menu.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"

namespace drav {
namespace {

using test::Bytes;

// The glyphs of OperatorTest that also note every character drawn.
class NotingGlyphs : public testing_support::CodeGlyphs {
public:
    explicit NotingGlyphs(std::string& drawn) : drawn_(drawn) {}
    void glyph(unsigned char c, int size, bool big, std::span<std::uint8_t> mask) override {
        drawn_ += static_cast<char>(c);
        CodeGlyphs::glyph(c, size, big, mask);
    }

private:
    std::string& drawn_;
};

const std::vector<float> kOne = {1.0F, 2.0F, 3.0F, 4.0F};
const std::vector<float> kTwo = {50.0F, 80.0F, 20.0F, 90.0F, 60.0F, 70.0F};

class CurveLoad : public test::CurveFixture {
protected:
    void SetUp() override {
        CurveFixture::SetUp();
        v_install_glyph_provider(std::make_shared<NotingGlyphs>(drawn));
        Bytes f = test::raw101_file_header(2);
        f += test::raw_range(2, raw_range::kTwoThetaStart, 5.0, 0.5, kOne, false);
        f += test::raw_range(2, raw_range::kTwoThetaStart, 20.0, 0.25, kTwo, true);
        two = f.b;
        dir.write("two.raw", two);
    }
    StatusCode load(const std::string& name, std::int32_t range = 1, std::int32_t quadrant = 0) {
        return TRACE_LOAD_FILE(1, name, range, quadrant);
    }
    static std::vector<std::uint8_t> screen() {
        auto p = display_device().surface.pixels();
        return {p.begin(), p.end()};
    }
    // The curve's values that a refused load must leave.
    static void expect_curve_kept() {
        const RawTrace& t = raw_trace();
        EXPECT_EQ(raw_title(t.file_header).str(), "Quartz");
        EXPECT_EQ(t.present, -1);
        EXPECT_EQ(t.range_header.i32(raw_range::kPointCount), 30);
        EXPECT_EQ(t.x_start, 10.0F);
        EXPECT_EQ(t.intensities[0], 100.0F);
    }

    std::string drawn;
    std::string two;
};

TEST_F(CurveLoad, QuadrantsDrawIntoTheirScreenAreas) {
    struct Case {
        std::int32_t quadrant;
        std::int32_t area;
    };
    for (const Case c : {Case{0, 1}, Case{4, 5}, Case{5, 14}, Case{6, 15}}) {
        SCOPED_TRACE(c.quadrant);
        raw_trace_reset();
        EXPECT_EQ(load(dir / "two.raw", 2, c.quadrant), 0);
        const RawTrace& t = raw_trace();
        EXPECT_EQ(t.plot_window, c.area);
        EXPECT_EQ(t.plot_quadrant, c.quadrant);
        EXPECT_EQ(t.plot_limits, (std::array<float, 4>{20.0F, 21.25F, 20.0F, 90.0F}));
    }
    EXPECT_EQ(trace_quadrant_area(3), 4);
    EXPECT_EQ(trace_quadrant_area(7), -1);
    EXPECT_EQ(trace_quadrant_area(-1), -1);
}

TEST_F(CurveLoad, ARangeOfAFileReplacesTheCurve) {
    make_curve(test::CurveFixture::ramp(30));
    raw_trace().companion_present = -1;
    raw_trace().companion.fill(7.0F);
    ASSERT_EQ(load(dir / "two.raw", 2), 0);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.present, -1);
    EXPECT_EQ(raw_title(t.file_header).str(), "Quartz");
    EXPECT_EQ(t.range_header.i32(raw_range::kPointCount), 6);
    EXPECT_EQ(t.x_start, 20.0F);
    EXPECT_EQ(t.x_end, 21.25F);
    EXPECT_EQ(t.axis_kind, 1);
    EXPECT_EQ(std::vector<float>(t.intensities.begin(), t.intensities.begin() + 6), kTwo);
    EXPECT_EQ(t.intensities[6], 0.0F);
    EXPECT_EQ(t.y_min, 20.0F);
    EXPECT_EQ(t.y_max, 90.0F);
    EXPECT_EQ(t.supplement.i32(raw_supp::kMethod), 3);  // the range's own record
    EXPECT_EQ(t.companion_present, 0);
    EXPECT_EQ(t.companion[0], 0.0F);

    // Range 1 has no supplementary record: it comes back as zeros.
    ASSERT_EQ(load(dir / "two.raw", 1), 0);
    EXPECT_EQ(raw_trace().supplement.i32(raw_supp::kMethod), 0);
    EXPECT_EQ(raw_trace().x_start, 5.0F);
}

TEST_F(CurveLoad, RefusedInputsLeaveTheCurveAndTheScreen) {
    Bytes empty = test::raw101_file_header(1);
    empty += test::raw_range(2, raw_range::kTwoThetaStart, 5.0, 0.5, {}, false);
    dir.write("empty.raw", empty.b);
    dir.write("damaged.raw", two.substr(0, two.size() - 6));
    dir.write("text.txt", "just some words\nand more\n");
    dir.write("short.raw", "RA");
    Bytes nan_step = test::raw101_file_header(1);
    nan_step += test::raw_range(2, raw_range::kTwoThetaStart, 5.0, std::nan(""), kOne, false);
    dir.write("nan_step.raw", nan_step.b);
    Bytes zero_step = test::raw101_file_header(1);
    zero_step += test::raw_range(2, raw_range::kTwoThetaStart, 5.0, 0.0, kOne, false);
    dir.write("zero_step.raw", zero_step.b);
    struct Case {
        const char* name;
        std::int32_t range;
        std::int32_t quadrant;
        StatusCode status;
    };
    const Case cases[] = {
        {"two.raw", 3, 0, raw_status(kRawRangeNotFound)},
        {"two.raw", 0, 0, raw_status(kRawRangeNotFound)},
        {"two.raw", 2, 7, kBadWindowId},
        {"two.raw", 2, -1, kBadWindowId},
        {"missing.raw", 1, 9, kBadWindowId},  // refused before any reading
        {"empty.raw", 1, 0, raw_status(kRawInvalidFormat)},
        {"damaged.raw", 2, 0, raw_status(kRawInvalidFormat)},
        {"text.txt", 1, 0, raw_status(kRawInvalidFormat)},
        {"short.raw", 1, 0, raw_status(kRawInvalidFormat)},
        {"nan_step.raw", 1, 0, raw_status(kRawInvalidFormat)},
        {"zero_step.raw", 1, 0, raw_status(kRawInvalidFormat)},
        {"missing.raw", 1, 0, 2},
    };
    make_curve(test::CurveFixture::ramp(30));
    ASSERT_EQ(TRACE_LOAD_FILE(1, "$DATA", 1, 0), 0);
    const std::vector<std::uint8_t> before = screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.range) + " " +
                     std::to_string(c.quadrant));
        pending_error_text_reset();
        EXPECT_EQ(load(dir / c.name, c.range, c.quadrant), c.status);
        if (std::string(c.name) == "nan_step.raw") {
            EXPECT_EQ(text_trim(pending_error_text().view()), dir / "nan_step.raw" + ": step is not a number");
        }
        // The four points would all stand at the start.
        if (std::string(c.name) == "zero_step.raw") {
            EXPECT_EQ(text_trim(pending_error_text().view()),
                      dir / "zero_step.raw" + ": step 0 for 4 points; a curve holds a start and a step");
        }
        expect_curve_kept();
        EXPECT_EQ(raw_trace().plot_window, 1);
        EXPECT_TRUE(screen() == before);
    }
}

// A damaged file of each 1-D reader, cut short or with an item that does not
// read: the report names the file and says what is wrong in plain words.
TEST_F(CurveLoad, DamagedFilesAreNamedWithWhatIsWrong) {
    const std::vector<float> four = {1.0F, 2.0F, 3.0F, 4.0F};
    Bytes v2 = test::v2_file_header(1);
    v2 += test::v2_range(2, {}, four);
    Bytes v2_count = v2;
    test::put_i16(v2_count, 256 + 2, -3);
    Bytes v1 = test::v1_range(true, 0, 0, four);
    Bytes v1_count = v1;
    v1_count.i32(4, 20000);
    Bytes plus_count;
    plus_count.b = two;
    plus_count.i32(712 + 4, 100000);
    Bytes profile(4 * (39 + 4));
    profile.text(0, "PRO ").i32(4, 4).f32(8, 1.0F).f32(12, 0.02F).f32(24, 20.0F).f32(72, 1.54056F);
    for (std::size_t i = 0; i < 4; ++i) profile.f32(4 * (39 + i), four[i]);
    Bytes profile_step = profile;
    profile_step.f32(12, std::nanf(""));
    const std::string text = "!@!!Title: x\r\n1 2\r\n2 3\r\n3 4\r\n";
    struct Case {
        const char* file;
        std::string bytes;
        std::int32_t range;
        std::string said;  // after the file's name
    };
    const Case cases[] = {
        {"cut.raw", two.substr(0, two.size() - 6), 2,
         ": truncated at byte " + std::to_string(two.size() - 6)},
        {"count.raw", plus_count.b, 1, ": item point count unreadable"},
        {"cut_v2.raw", v2.b.substr(0, 300), 1, ": truncated at byte 300"},
        {"count_v2.raw", v2_count.b, 1, ": item point count unreadable"},
        {"cut_v1.raw", v1.b.substr(0, 100), 1, ": truncated at byte 100"},
        {"count_v1.raw", v1_count.b, 1, ": item point count unreadable"},
        {"cut.plt", text.substr(0, text.size() - 3), 1, ": truncated at byte " + std::to_string(text.size() - 3)},
        {"item.plt", "!@!!Title: x\r\n1 2\r\n2 3x\r\n", 1, ": line 3 unreadable"},
        {"cut.pro", profile.b.substr(0, 100), 1, ": Invalid PROFILE file (truncated at byte 100)"},
        {"step.pro", profile_step.b, 1, ": Invalid PROFILE file (item step unreadable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.write(c.file, c.bytes);
        pending_error_text().set("an earlier command's detail");
        const StatusCode status = load(dir / c.file, c.range);
        ASSERT_NE(status, 0);
        const std::string detail(text_trim(pending_error_text().view()));
        const std::string words = err_status_words(status);
        EXPECT_EQ(words.empty() ? detail : detail + ": " + words, dir / c.file + c.said);
    }
}

TEST_F(CurveLoad, TheCurveInMemoryAndThePeakTable) {
    // Nothing in memory: said in words.
    EXPECT_EQ(load("$DATA"), -1);
    EXPECT_EQ(pending_error_text().str(), "No curve in memory");
    EXPECT_EQ(load("$peaks"), -1);
    EXPECT_EQ(pending_error_text().str(), "No peaks in memory");
    make_curve(test::CurveFixture::ramp(30));
    const std::vector<std::uint8_t> before = screen();
    EXPECT_EQ(load(" $data", 1, 2), 0);
    expect_curve_kept();
    EXPECT_EQ(raw_trace().plot_window, 3);
    EXPECT_FALSE(screen() == before);
    EXPECT_EQ(load("$PEAKS"), -1);  // the peak table is empty

    // A peak report is read by the peak table's reader and listed; one
    // that is nothing but its first line is refused as cut, the curve kept.
    const std::string tables = "Table 1: Peak data\nTable 2: Background data\n+---\n----\n";
    dir.write("cut.pks", std::string(kPeakReportBanner) + "\n");
    EXPECT_EQ(load(dir / "cut.pks"), kPeakReportIncomplete);
    EXPECT_EQ(pending_error_text().str(), (dir / "cut.pks") + " is incomplete at line 1");
    expect_curve_kept();
    dir.write("r.pks", std::string(kPeakReportBanner) + "\n" + tables);
    dir.write("k.pks", "Kelvin report\n" + tables);
    for (const char* name : {"r.pks", "k.pks"}) {
        dialogs.expect_edit_text([](TextEditor& e) {
            EXPECT_EQ(e.title(), "PEAKS output");
            e.press(kEdButtonOk);
        });
        EXPECT_EQ(load(dir / name), 0) << name;
    }
    // A data set beyond the last: how many the file holds, and which one
    // was asked.
    EXPECT_EQ(load(dir / "r.pks", 2), -1);  // one data set only
    EXPECT_EQ(pending_error_text().str(), (dir / "r.pks") + " holds 1 report; /RANGE=2 asked");
    expect_curve_kept();

    // A file of several reports one after another: the notice says which
    // one was read and how many the file holds; a file of one says nothing.
    const std::string three = dir / "three.pks";
    for (const float at : {22.0F, 33.0F, 44.0F}) {
        peak_table_reset();
        peak_table().peak_count = 1;
        peak_table().two_theta[0] = at;
        peak_table().intensity[0] = 100.0F;
        peak_table().fwhm[0] = 0.2F;
        peak_table().region_count = 1;
        peak_table().left_two_theta[0] = at - 1.0F;
        peak_table().right_two_theta[0] = at + 1.0F;
        ASSERT_EQ(PEAKS_WRITE_REPORT(three, at > 22.0F ? 1 : 0), 0);
    }
    EXPECT_EQ(load(three, 4), -1);
    EXPECT_EQ(pending_error_text().str(), three + " holds 3 reports; /RANGE=4 asked");
    struct Read {
        const char* file;
        std::int32_t range;
        float two_theta;
        const char* notice;  // "" none
    };
    const Read reads[] = {
        {"three.pks", 1, 22.0F, "Read report 1 of 3 in "},
        {"three.pks", 2, 33.0F, "Read report 2 of 3 in "},
        {"three.pks", 3, 44.0F, "Read report 3 of 3 in "},
        {"r.pks", 1, 0.0F, ""},
    };
    for (const Read& c : reads) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.range));
        (void)cmd_notice_shown();
        dialogs.expect_edit_text([](TextEditor& e) { e.press(kEdButtonOk); });
        ASSERT_EQ(load(dir / c.file, c.range), 0) << pending_error_text().str();
        if (c.two_theta > 0.0F) {
            ASSERT_EQ(peak_table().peak_count, 1);
            EXPECT_FLOAT_EQ(peak_table().two_theta[0], c.two_theta);
        }
        const std::string notice = cmd_pending_notice();
        EXPECT_EQ(cmd_notice_shown(), *c.notice != '\0') << notice;
        if (*c.notice != '\0') {
            EXPECT_EQ(notice.rfind(c.notice, 0), 0U) << notice;
        }
    }

    // The table in memory is listed under the title and range of the curve
    // its peaks are of, not of another curve loaded since.
    peak_table_reset();
    peak_table().peak_count = 1;
    peak_table().two_theta[0] = 12.5F;
    peak_table().region_count = 1;
    peak_table().left_two_theta[0] = 12.0F;
    peak_table().right_two_theta[0] = 13.0F;
    peak_table_bind(peak_table());
    make_curve(std::vector<float>(100, 5.0F));
    raw_trace().x_start = 40.0F;
    RAW_SET_TITLE(raw_trace(), "Other");
    dialogs.expect_edit_text([](TextEditor& e) { e.press(kEdButtonOk); });
    EXPECT_EQ(load("$PEAKS"), 0);
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    const std::int32_t line = th + td;
    EXPECT_EQ(area_text(kWinFrameInfo, 0, 1), "Quartz");
    EXPECT_EQ(area_text(kWinFrameInfo, 0, 4 * line + 1).substr(0, 15), readout_real_text("AngleBeg", 10.0F).substr(0, 15));
    EXPECT_EQ(area_text(kWinFrameInfo, 0, 6 * line + 1).substr(0, 15), readout_real_text("AngleInc", 0.5F).substr(0, 15));
}

TEST_F(CurveLoad, AProfileBecomesATwoThetaCurveWithItsTitle) {
    std::vector<float> points = {1.0F, 5.0F, 9.0F, 5.0F, 1.0F};
    const std::array<float, 4> wavelengths{0.0F, 1.5406F, 1.5444F, 0.0F};
    ASSERT_EQ(PROFILE_INSERT(dir / "p.pro", 0, points, 30.0F, 31.0F, 0.25F, wavelengths, 4.0F,
                             "Silicon 111", 30.5F, 0.2F, 0.0F),
              0);
    make_curve(test::CurveFixture::ramp(30), kRawKindChi);
    raw_trace().wavelengths[3] = 1.3922F;
    ASSERT_EQ(load(dir / "p.pro"), 0);
    const RawTrace& t = raw_trace();
    EXPECT_EQ(t.present, -1);
    EXPECT_EQ(raw_title(t.file_header).str(), "Silicon 111");
    EXPECT_EQ(t.axis_kind, 1);
    EXPECT_EQ(t.range_header.i32(raw_range::kPointCount), 5);
    EXPECT_EQ(t.range_header.i32(raw_range::kScanType), 2);
    EXPECT_EQ(t.x_start, 30.0F);
    EXPECT_EQ(t.x_end, 31.0F);
    EXPECT_EQ(t.intensities[2], 9.0F);
    EXPECT_EQ(t.intensities[5], 0.0F);
    EXPECT_EQ(t.wavelengths[1], 1.5406F);
    EXPECT_EQ(t.wavelengths[3], 1.3922F);
    EXPECT_EQ(t.range_header.f32(raw_range::kStepTime), 4.0F);
}

TEST_F(CurveLoad, TheCurveIsDrawnInGraphPlaneOneWithItsTitles) {
    StatusCode st = 0;
    for (const std::int32_t area : {kWinImage, kWinQuadLowerLeft}) {
        WIN_SELECT(area, st);
        V_SET_WMASK(-1);
        V_SET_BACKGROUND(5);
        V_CLEAR(0, 0, 9999, 9999);
    }
    drawn.clear();
    ASSERT_EQ(load(dir / "two.raw", 2, 0), 0);
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    WIN_AREA_RECT(kWinImage, x, y, w, h, st);
    const Framebuffer& fb = display_device().surface;
    const std::uint8_t paper = v_pixel_value(0);
    const auto plane = static_cast<std::uint8_t>(V_GRAPH_MASK_1());
    int inked = 0;
    bool only_plane_one = true;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) {
            const std::uint8_t v = fb.at(xx, yy);
            if (v != paper) ++inked;
            if ((v & ~plane) != (paper & ~plane)) only_plane_one = false;
        }
    EXPECT_GT(inked, 200);
    EXPECT_TRUE(only_plane_one);
    EXPECT_NE(drawn.find("Degrees"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Intensity"), std::string::npos) << drawn;

    drawn.clear();
    ASSERT_EQ(load(dir / "two.raw", 2, 1), 0);
    EXPECT_NE(drawn.find("Degrees"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Int"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("Intensity"), std::string::npos) << drawn;
}

// A vector or rectangle profile keeps its pixels on the way through a
// plot-text file: the axis is titled by the curve's unit.
TEST_F(CurveLoad, APixelProfileIsDrawnAgainstPixels) {
    for (const std::int32_t kind : {kRawKindStrip, kRawKindRows, kRawKindColumns}) {
        SCOPED_TRACE(kind);
        make_curve(ramp(300), kind);
        raw_trace().x_start = 0.0F;
        raw_trace().x_step = 1.0F;
        raw_trace().x_end = 299.0F;
        RAW_UPDATE_RANGE(raw_trace());
        FixedText<80> file;
        file.set(dir / "vec.plt");
        std::int32_t append = 0;
        ASSERT_EQ(RAW_WRITE_CURVE(1, "vec", file.span(), "TRACEO", append, 1.0F), 0);
        raw_trace_reset();
        drawn.clear();
        ASSERT_EQ(load(dir / "vec.plt"), 0) << pending_error_text().str();
        EXPECT_EQ(raw_trace().axis_kind, kind);
        EXPECT_EQ(raw_trace().x_end, 299.0F);
        EXPECT_NE(drawn.find("Pixels"), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find("Degrees"), std::string::npos) << drawn;
        // The header panel beside names its x range in pixels.
        StatusCode st = 0;
        WIN_SELECT(kWinFrameInfo, st);
        std::int32_t w = 0, h = 0, d = 0;
        V_TEXT_EXTENT("M", w, h, d);
        const auto row = [&](int k) { return area_text(kWinFrameInfo, 0, k * (h + d) + 1); };
        EXPECT_EQ(row(6).substr(0, 8), "PixelBeg");
        EXPECT_NE(row(7).find("299.00"), std::string::npos) << row(7);
        EXPECT_EQ(row(7).substr(0, 8), "PixelEnd");
        EXPECT_EQ(row(8).substr(0, 8), "PixelInc");
    }
}

TEST_F(CurveLoad, TheHeaderPanelDescribesTheCurve) {
    ASSERT_EQ(load(dir / "two.raw", 2, 0), 0);
    StatusCode st = 0;
    WIN_SELECT(kWinFrameInfo, st);
    std::int32_t w = 0, h = 0, d = 0;
    V_TEXT_EXTENT("M", w, h, d);
    const auto row = [&](int k) { return area_text(kWinFrameInfo, 0, k * (h + d) + 1); };
    EXPECT_EQ(row(0), "Quartz");
    EXPECT_EQ(row(3), "Created   07/14/26");
    EXPECT_EQ(row(4), "Target          Cu");
    EXPECT_EQ(row(5).substr(0, 8), "Waveleng");
    EXPECT_EQ(row(6).substr(0, 8), "AngleBeg");
    EXPECT_NE(row(6).find("20.000"), std::string::npos) << row(6);
    EXPECT_EQ(row(7).substr(0, 8), "AngleEnd");
    EXPECT_EQ(row(8).substr(0, 8), "AngleInc");
    EXPECT_EQ(row(9).substr(0, 8), "StepTime");
    EXPECT_NE(row(9).find("2.500"), std::string::npos) << row(9);

    // The panel of a peak data set.
    TRACE_LIST_RANGES("/data/peaks.pks", "PEAKS FILE", 2, 1.5F, 9.5F, 0.5F);
    EXPECT_EQ(row(0), "PEAKS FILE");
    EXPECT_EQ(row(1), "/data/peaks.pks");
    EXPECT_EQ(row(3).substr(0, 8), "RangeNum");
    EXPECT_EQ(row(6).substr(0, 8), "AngleInc");
}

// ---- PEAKS /LOAD ---------------------------------------------------------------------

TEST_F(CurveLoad, TheFormLoadsAndTheCommandIsRecorded) {
    recording = true;
    command("PEAKS /LOAD");
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "PEAKS /LOAD options");
        EXPECT_EQ(d.text(dlg_value_id(0)), "DATA.RAW");
        d.type(dlg_value_id(0), dir / "two.raw");
        d.type(dlg_value_id(1), "2");
        d.type(dlg_value_id(2), "5");
        d.press_enter();
    });
    EXPECT_EQ(PEAKS_LOAD(0), 0);
    EXPECT_EQ(raw_trace().plot_window, 14);
    EXPECT_EQ(raw_trace().x_start, 20.0F);
    std::string all;
    for (const std::string& line : recorded) all += line + "\n";
    EXPECT_NE(all.find("PEAKS /LOAD"), std::string::npos) << all;
    EXPECT_NE(all.find("/RANGE=2"), std::string::npos) << all;

    // A failed load is not recorded; a cancelled form loads nothing.
    recorded.clear();
    command("PEAKS /LOAD \"" + (dir / "two.raw") + "\" /RANGE=3 /QUADRANT=0");
    EXPECT_EQ(PEAKS_LOAD(1), raw_status(kRawRangeNotFound));
    EXPECT_TRUE(recorded.empty());
    // Ranges count from 1.
    command("PEAKS /LOAD \"" + (dir / "two.raw") + "\" /RANGE=0 /QUADRANT=0");
    EXPECT_EQ(PEAKS_LOAD(1), -1);
    EXPECT_EQ(pending_error_text().str(), "Input range (/RANGE): 0 given, allowed range is 1 to 32767");
    command("PEAKS /LOAD");
    dialogs.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    EXPECT_EQ(PEAKS_LOAD(0), 1029);
}

TEST_F(CurveLoad, TheMenusRunTheirBuiltOptions) {
    std::int32_t mode = 1;
    command("PEAKS /LOAD \"" + (dir / "two.raw") + "\" /RANGE=1 /QUADRANT=0");
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    EXPECT_EQ(raw_trace().x_start, 5.0F);
    // The editor on the loaded curve; without a profile file it ends at once.
    command("PEAKS /MANUAL");
    const StatusCode manual = PEAKS_MENU(mode);
    EXPECT_NE(manual, 0);
    EXPECT_NE(manual, kNotAvailableYet);
    command("INTEGRATE /WRITE $TITLE /FILENAME=\"" + (dir / "w") + "\" /FORMAT=T /APPEND=N");
    EXPECT_EQ(INTEGRATE_MENU(mode), 0);
    EXPECT_TRUE(dir.exists("w.plt"));
    command("INTEGRATE /CHI");
    EXPECT_EQ(INTEGRATE_MENU(mode), 1025);  // no frame in memory
}

// The PEAKS menu comes back over the plot after each option: a curve loaded
// from it is plotted below the menu's rows (the menu at its first place and
// one the user moved down); typed without the menu, the plot has the whole
// area.
TEST_F(CurveLoad, ThePlotLeavesTheOptionMenuItsRows) {
    struct Case {
        const char* name;
        bool menu;
        std::optional<ScriptedDialogHost::ButtonMenuMove> move;
        std::int32_t below;  // the plot's top at or below this row; -1: whole area
    };
    // Scripted base units 8 x 16: 2 pixels a dialog unit; the 13 options
    // make 3 rows of 20 units from y 16: rows 32 to 151.
    const Case cases[] = {
        {"menu at its first place", true, std::nullopt, 152},
        {"menu moved down to y 60", true, ScriptedDialogHost::ButtonMenuMove{16, 60, 8, 16}, 180},
        {"menu moved below the upper half", true, ScriptedDialogHost::ButtonMenuMove{16, 300, 8, 16}, -1},
        {"typed", false, std::nullopt, -1},
    };
    std::int32_t whole_top = -1;
    for (const Case& c : cases) {
        button_menu_reset();
        std::int32_t mode = c.menu ? 0 : 1;
        if (c.menu) {
            command("PEAKS");
            if (c.move) {
                // Moved once, then shown there again when the option ends.
                dialogs.expect_button_menu(1, {}, c.move);
                ASSERT_EQ(PEAKS_MENU(mode), 0);
                command("PEAKS");
            }
            dialogs.expect_button_menu(2);  // Load
            dialogs.expect_dialog([&](ScriptedDialog& d) {
                d.type(dlg_value_id(0), dir / "two.raw");
                d.type(dlg_value_id(1), "1");
                d.type(dlg_value_id(2), "0");
                d.press_enter();
            });
            dialogs.expect_button_menu(1);
            ASSERT_EQ(PEAKS_MENU(mode), 0) << c.name;
        } else {
            command("PEAKS /LOAD \"" + (dir / "two.raw") + "\" /RANGE=1 /QUADRANT=0");
            ASSERT_EQ(PEAKS_MENU(mode), 0);
            whole_top = plot_state().top;
        }
        EXPECT_EQ(raw_trace().plot_window, kWinImage) << c.name;
        const PlotState& p = plot_state();
        if (c.below >= 0) {
            EXPECT_GE(p.top, c.below) << c.name;
        } else {
            EXPECT_LT(p.top, 60) << c.name;  // the plot's own margin only
        }
        EXPECT_GT(p.bottom - p.top, 200) << c.name;  // still a plot
    }
    EXPECT_GE(whole_top, 0);
}

// A curve plotted before the PEAKS menu came (typed PEAKS /LOAD) is plotted
// again below the menu once it is shown, with the limits it had; the menu
// shown again at the same place, or POSTER's smaller menu shown from it,
// leave what the options drew; over another screen nothing is redrawn; a
// menu moved below the upper half gives the plot its whole area back.
TEST_F(CurveLoad, ACurvePlottedBeforeTheMenuIsPlottedAgainBelowIt) {
    struct Case {
        const char* name;
        std::int32_t screen;
        std::optional<ScriptedDialogHost::ButtonMenuMove> move;  // before the menu comes again
        bool poster;  // the drawing option is POSTER's Text, from PEAKS' Poster
        bool redrawn;
    };
    // The 13 options, scripted: rows 32 to 151 (see above).
    const Case cases[] = {
        {"peaks screen", kScreenPeaks, std::nullopt, false, true},
        {"through POSTER's menu", kScreenPeaks, std::nullopt, true, true},
        {"image screen", kScreenImage, std::nullopt, false, false},
        {"menu moved below the upper half", kScreenPeaks,
         ScriptedDialogHost::ButtonMenuMove{16, 300, 8, 16}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button_menu_reset();
        screen_area_table().screen_mode = c.screen;
        command("PEAKS /LOAD \"" + (dir / "two.raw") + "\" /RANGE=2 /QUADRANT=0");
        std::int32_t typed = 1;
        ASSERT_EQ(PEAKS_MENU(typed), 0);
        raw_trace().plot_limits = {20.0F, 21.0F, 0.0F, 100.0F};  // as PEAKS /ZOOM leaves them
        const std::int32_t typed_top = plot_state().top;
        ASSERT_LT(typed_top, 60);

        // An option that draws over the plot (a pixel of graph plane 2 in its
        // middle), then the menu again.
        const std::int32_t mark = 300 * display_device().surface.width() + 256;
        command("PEAKS");
        const auto draw = [&] { display_device().surface.pixels()[static_cast<std::size_t>(mark)] = 200; };
        if (c.poster) {
            dialogs.expect_button_menu(13);  // Poster
            dialogs.expect_button_menu(7);   // its Edit
            dialogs.expect_edit_text([&](TextEditor& e) {
                draw();
                e.press(kEdButtonCancel);
            });
            dialogs.expect_button_menu(1);  // POSTER's Exit
        } else {
            // Load; the menu moved while open
            dialogs.expect_button_menu(2, {}, c.move);
            dialogs.expect_dialog([&](ScriptedDialog& d) {
                draw();
                d.press_escape();
            });
        }
        dialogs.expect_button_menu(1);
        std::int32_t menu = 0;
        ASSERT_EQ(PEAKS_MENU(menu), 0);
        EXPECT_EQ(dialogs.remaining(), 0U);
        EXPECT_TRUE(dialogs.errors.empty());
        EXPECT_EQ(raw_trace().plot_limits, (std::array<float, 4>{20.0F, 21.0F, 0.0F, 100.0F}));
        const std::uint8_t marked = display_device().surface.pixels()[static_cast<std::size_t>(mark)];
        if (!c.redrawn) {
            EXPECT_EQ(plot_state().top, typed_top);
            EXPECT_EQ(marked, 200);
        } else if (!c.move) {
            EXPECT_GE(plot_state().top, 152);  // drawn again below the menu
            EXPECT_EQ(marked, 200);            // and only once
        } else {
            // Moved away while the first menu was open: the plot takes its
            // whole area back when the menu comes again.
            EXPECT_EQ(plot_state().top, typed_top);
            EXPECT_NE(marked, 200);
        }
    }
}

TEST_F(CurveLoad, RecordFortySevenRoundTrips) {
    PeaksLoadParams& p = peaks_load_params();
    p.values[0].set("saved.raw");
    p.values[1].set("3");
    p.values[2].set("5");
    round_trip(PEAKS_LOAD_SAVE_DEFAULTS, peaks_load_reset, PEAKS_LOAD_LOAD_DEFAULTS);
    EXPECT_EQ(p.values[0].str(), "saved.raw");
    EXPECT_EQ(p.numbers[1], 3.0F);
    EXPECT_EQ(p.numbers[2], 5.0F);
}

}  // namespace
}  // namespace drav
