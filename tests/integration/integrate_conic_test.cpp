// INTEGRATE /CHI, /2THETA and /AREA and the INTEGRATE menu on a displayed
// frame with a known beam geometry: the frame's extent and the form limits
// taken from it, the remembered region, the configuration record layouts,
// the statistics blocks, the active area, the unattended run and the
// menu's choice and follow-up write.
#include "integration/integrate_conic.h"
#include "integration/integrate_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "settings/cfgstore.h"
#include "integration/cfg_record_util.h"
#include "settings/correction_state.h"
#include "corrections/mask_cmd.h"
#include "corrections/mask_store.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/verb_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"
#include "integration/beam_header_util.h"
#include "integration/integrate_bin.h"
#include "integration/integrate_sum.h"
#include "integration/walks.h"
#include "patterns/curve_write.h"
#include "patterns/raw_trace.h"
#include "shell/log.h"
#include "display/cursors_cmd.h"
#include "settings/run_modes.h"
#include "support/test_env.h"
#include "ui/brk.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"
#include "ui/winprm.h"
#include "integration/test_frame_side.h"

namespace drav {
namespace {

using test::kSide;

// The beam at column 256, row 256 from the top (CENTER y 255 counts from the
// bottom); DISTANC 6 cm: D = (6 + 2) x 47.5 = 380 pixels.
constexpr float kDistancePixels = 380.0F;

class Conic : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        integrate_conic_reset();
        integrate_sum_services_reset();
        integrate_menu_choice_reset();
        integrate_write_reset();
        raw_trace_reset();
        log_reset();
        active_pixel_mask_reset();
        correction_state_reset();
        slot_mask_names_reset();
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn text) {
            log.emplace_back(text_trim(text));
            return 0;
        };
    }
    void TearDown() override {
        BRK_SET(0);
        integrate_conic_reset();
        integrate_sum_services_reset();
        integrate_menu_choice_reset();
        integrate_write_reset();
        raw_trace_reset();
        log_reset();
        log_services_reset();
        active_pixel_mask_reset();
        correction_state_reset();
        slot_mask_names_reset();
        test::VerbFixture::TearDown();
    }
    // A flat frame of count counts with the beam geometry, swing angle swing.
    void show(float swing = 0.0F, std::int32_t side = kSide,
              std::function<void(HeaderBuffer&)> more = nullptr, bool bitmask = true, std::int32_t count = 100) {
        write_frame("c.mfrm", side, [count](std::int32_t, std::int32_t) { return count; },
                    [&](HeaderBuffer& h) {
                        const float c = static_cast<float>(side) / 2.0F;
                        test::put_beam_header(h, swing, {c, c - 1.0F}, 6.0F, bitmask);
                        if (more) more(h);
                    });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, side / 2, side / 2, 1), 0);
    }
    std::string logged(const std::string& label) const {
        for (const std::string& l : log)
            if (l.rfind(label, 0) == 0) return l;
        return "";
    }
    // Every form is answered: -2 confirms, -1 cancels, others fail.
    void answer_forms(std::int32_t answer) {
        param_dialog_hook() = [this, answer](ParamDialogCall&) {
            ++forms;
            return answer;
        };
    }
    std::string value(std::size_t k) const {
        return std::string(text_trim(integrate_conic_params().table.values[k].view()));
    }
    std::vector<std::string> log;
    std::int32_t forms = 0;
};

// ---- The frame's extent ----------------------------------------------------------

TEST_F(Conic, ExtentWithTheBeamInsideAndOnASwungFrame) {
    show(0.0F);
    float lo = -1.0F, hi = -1.0F, clo = 0.0F, chi = 0.0F;
    ASSERT_EQ(INTEGRATE_FRAME_2THETA_RANGE(lo, hi, FrameHeader), 0);
    ASSERT_EQ(INTEGRATE_FRAME_CHI_RANGE(clo, chi, FrameHeader), 0);
    EXPECT_EQ(lo, 0.0F);
    // The farthest corner, (0, 0), lies 256 sqrt 2 pixels from the beam.
    const double corner = std::atan(256.0 * std::sqrt(2.0) / kDistancePixels) * 180.0 / M_PI;
    EXPECT_NEAR(hi, corner, 0.2);
    EXPECT_EQ(clo, -360.0F);
    EXPECT_EQ(chi, 360.0F);

    // Swung by 60 degrees the beam misses the frame: the nearest column
    // sees 60 - atan(256 / D), and chi spans less than a half turn.
    show(60.0F);
    ASSERT_EQ(INTEGRATE_FRAME_2THETA_RANGE(lo, hi, FrameHeader), 0);
    ASSERT_EQ(INTEGRATE_FRAME_CHI_RANGE(clo, chi, FrameHeader), 0);
    const double near_edge = 60.0 - std::atan(256.0 / kDistancePixels) * 180.0 / M_PI;
    EXPECT_NEAR(lo, near_edge, 0.3);
    EXPECT_GT(hi, 60.0F);
    EXPECT_LT(clo, chi);
    EXPECT_LT(chi - clo, 180.0F);
    EXPECT_GT(clo, -360.0F);

    display_state().current_slot = 0;
    EXPECT_EQ(INTEGRATE_FRAME_2THETA_RANGE(lo, hi, FrameHeader), 1030);
    EXPECT_EQ(INTEGRATE_FRAME_CHI_RANGE(lo, hi, FrameHeader), 1030);
}

// ---- The form ------------------------------------------------------------------------

TEST_F(Conic, FormLimitsAndTheRememberedRegion) {
    show(0.0F);
    ParamTable<kConicEntries>& t = integrate_conic_params().table;
    answer_forms(-1);
    struct Case {
        const char* what;
        std::array<float, 4> remembered;
        std::array<const char*, 4> shown;
    } cases[] = {
        // 2-theta end beyond the frame (hi 43.6): the default third of the
        // extent (14.37, 29.23, shown rounded to 0.1), chi 0..180 (a whole
        // turn available, swing not above 0).
        {"outside", {5.0F, 60.0F, -10.0F, 10.0F}, {"14.40", "29.20", "0.00", "180.00"}},
        // Inside: kept, 2-theta begin only clamped to hi - d.
        {"inside", {43.5F, 43.6F, -20.0F, 30.0F}, {"43.10", "43.60", "-20.00", "30.00"}},
    };
    // hi rounds to 43.6 on this frame.
    for (const Case& c : cases) {
        integrate_conic_reset();
        const std::array<std::size_t, 4> at{1, 2, 4, 5};
        for (std::size_t k = 0; k < 4; ++k) t.numbers[at[k]] = c.remembered[k];
        read_line("INTEGRATE /CHI");
        EXPECT_EQ(INTEGRATE_CONIC(1, "Chi "), kInterruptedByUser) << c.what;
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(value(at[k]), c.shown[k]) << c.what << k;
        EXPECT_EQ(t.minima[1], 0.0F);
        EXPECT_FLOAT_EQ(t.maxima[1], 43.1F);
        EXPECT_FLOAT_EQ(t.minima[2], 0.5F);
        EXPECT_EQ(t.minima[4], -360.0F);
        EXPECT_EQ(t.maxima[5], 360.0F);
        EXPECT_EQ(t.maxima[6], 6.0F);   // chi mode takes normalisation 6
        EXPECT_EQ(t.maxima[14], 5.0F);  // 2-theta mode does not
    }
    EXPECT_EQ(logged("!> CHI Integrate"), "");  // nothing logged for a cancelled form
}

TEST_F(Conic, AFailingFormClearsTheCurveInCommandModeOnly) {
    show(0.0F);
    struct Case {
        std::int32_t answer;
        std::int32_t mode;
        bool cleared;
    } cases[] = {{-1, 1, false}, {5, 1, true}, {5, 0, false}};
    for (const Case& c : cases) {
        raw_trace().present = -1;
        raw_trace().intensities[0] = 7.0F;
        answer_forms(c.answer);
        read_line("INTEGRATE /2THETA");
        EXPECT_NE(INTEGRATE_CONIC(c.mode, "2th "), 0);
        EXPECT_EQ(raw_trace().present == 0, c.cleared) << c.answer << " " << c.mode;
    }
}

// Before any frame each integration says so, and nothing of a mask file
// the user never named.
TEST_F(Conic, NoFrameInMemory) {
    struct Row {
        const char* line;
        const char* mode;
    };
    const Row rows[] = {
        {"INTEGRATE /AREA 1 2 3 4", "Area"},
        {"INTEGRATE /CHI 5 30 -170 170 /NORMAL=1 /STEPSIZE=0.5", "Chi "},
        {"INTEGRATE /2THETA 10 12.5 -170 170 /NORMAL=1 /STEPSIZE=1", "2th "},
    };
    frame_header_reset();
    frame_memory().frame_invalid = 1;
    answer_forms(-2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        pending_error_text_reset();
        read_line(row.line);
        EXPECT_EQ(INTEGRATE_CONIC(1, row.mode), 1025);
        FixedText<256> report;
        MSG_ERROR_TEXT(1025, report.span());
        EXPECT_EQ(report.str(), "No frame loaded--Detector data not yet taken or overwritten");
    }
    EXPECT_EQ(forms, 0);
}

// ---- Unattended runs ----------------------------------------------------------------

TEST_F(Conic, ChiAndTwoThetaFromTheCommandLineIntegrateAtOnce) {
    show(0.0F);
    answer_forms(-1);  // a form would cancel
    read_line("INTEGRATE /CHI 5 30 -170 170 /NORMAL=1 /STEPSIZE=0.5");
    ASSERT_EQ(INTEGRATE_CONIC(1, "Chi "), 0);
    EXPECT_EQ(forms, 0);
    const RawTrace& t = raw_trace();
    EXPECT_FLOAT_EQ(t.x_start, 5.0F);
    EXPECT_FLOAT_EQ(t.x_end, 30.0F);
    // A flat frame averages to its count wherever a walk finds pixels.
    EXPECT_NEAR(t.intensities[10], 100.0F, 0.5F);
    EXPECT_EQ(value(1), "5.000");
    EXPECT_EQ(value(5), "170.000");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.front().rfind("INTEGRATE /CHI", 0), 0U) << script.front();

    read_line("INTEGRATE /2THETA 10 20 -90 90 /NORMAL=1 /STEPSIZE=1");
    ASSERT_EQ(INTEGRATE_CONIC(1, "2th "), 0);
    EXPECT_FLOAT_EQ(raw_trace().x_start, -90.0F);
    EXPECT_FLOAT_EQ(raw_trace().x_end, 90.0F);
    EXPECT_NEAR(raw_trace().intensities[90], 100.0F, 0.5F);
}

// ---- The statistics block --------------------------------------------------------------

TEST_F(Conic, StatisticsBlockOfEachMode) {
    show(0.0F);
    integrate_conic_log("Chi ", 5.0F, 30.0F, -170.0F, 170.0F, 0.05F, 1);
    integrate_conic_log("2th ", 10.0F, 12.5F, -90.0F, 90.0F, 1.0F, 3);
    integrate_conic_log("Area", 1.0F, 2.0F, 3.0F, 4.0F, 0.0F, 3000000000LL);
    integrate_conic_log("Area", 1.0F, 2.0F, 3.0F, 4.0F, 0.0F, 12345678901LL);
    EXPECT_EQ(logged("!> CHI Integrate Statistics:  ").empty(), false);
    EXPECT_EQ(logged("!> 2THETA Integrate Statistics:  ").empty(), false);
    EXPECT_EQ(logged("!> AREA Integrate Statistics:  ").empty(), false);
    // 23-character labels, then 2F10.3, F10.3 or I5.
    EXPECT_EQ(logged("!> 2theta range:"), "!> 2theta range:       " "     5.000    30.000");
    EXPECT_EQ(logged("!> Chi range:"), "!> Chi range:          " "  -170.000   170.000");
    EXPECT_EQ(logged("!> Step size:"), "!> Step size:          " "     0.050");
    EXPECT_EQ(logged("!> Normalize intensity:"), "!> Normalize intensity:" "    1");
    std::vector<std::string> areas;
    for (const std::string& l : log)
        if (l.rfind("!> Integrated area: ", 0) == 0) areas.push_back(l);
    ASSERT_EQ(areas.size(), 2U);
    // The total is 64 bits: shown whole up to ten digits, never saturated.
    EXPECT_EQ(areas[0], "!> Integrated area: 3000000000");
    EXPECT_EQ(areas[1], "!> Integrated area: **********");
}

// ---- Configuration record -----------------------------------------------------------

class ConicRecord : public Conic {
protected:
    void open(const char* mode) { test::cfg_record_open(dir.path() + "/cfg._sc", mode); }
    void close() { test::cfg_record_close(); }
    void texts(const std::vector<std::string>& list) { test::cfg_record_texts(list); }
    std::vector<std::string> all() const {
        std::vector<std::string> v;
        for (std::size_t k = 0; k < kConicEntries; ++k) v.push_back(value(k));
        return v;
    }
};

TEST_F(ConicRecord, TwentyTwoSixteenAndTwelveTexts) {
    ParamTable<kConicEntries>& t = integrate_conic_params().table;
    std::vector<std::string> mine;
    for (std::size_t k = 0; k < kConicEntries; ++k) mine.push_back(std::to_string(k + 1));
    for (std::size_t k = 0; k < kConicEntries; ++k) t.values[k].set(mine[k]);
    open("NEW");
    EXPECT_EQ(INTEGRATE_CONIC_SAVE_DEFAULTS(), 0);
    std::vector<std::string> sixteen;
    for (int k = 0; k < 16; ++k) sixteen.push_back("s" + std::to_string(k + 1));
    texts(sixteen);
    std::vector<std::string> twelve;
    for (int k = 0; k < 12; ++k) twelve.push_back(std::to_string(100 + k));
    texts(twelve);
    texts({"1", "2", "3"});
    close();

    integrate_conic_reset();
    open("OLD");
    EXPECT_EQ(INTEGRATE_CONIC_LOAD_DEFAULTS(), 0);
    EXPECT_EQ(all(), mine);
    EXPECT_FLOAT_EQ(t.numbers[21], 22.0F);

    // Sixteen: the chi and 2-theta blocks; area keeps what it had.
    EXPECT_EQ(INTEGRATE_CONIC_LOAD_DEFAULTS(), 0);
    std::vector<std::string> want = sixteen;
    want.insert(want.end(), mine.begin() + 16, mine.end());
    EXPECT_EQ(all(), want);

    // Twelve: no headings, both normalisations 5.
    EXPECT_EQ(INTEGRATE_CONIC_LOAD_DEFAULTS(), 0);
    want = {"",    "100", "101", "",  "102", "103", "5", "105",
            "",    "106", "107", "",  "108", "109", "5", "111"};
    want.insert(want.end(), mine.begin() + 16, mine.end());
    EXPECT_EQ(all(), want);
    EXPECT_FLOAT_EQ(t.numbers[6], 5.0F);
    EXPECT_FLOAT_EQ(t.numbers[14], 5.0F);
    EXPECT_FLOAT_EQ(t.numbers[13], 109.0F);

    EXPECT_EQ(INTEGRATE_CONIC_LOAD_DEFAULTS(), kCfgParamMismatch);
    close();
}

// ---- Active area ------------------------------------------------------------------------

TEST_F(Conic, ActiveAreaFollowsTheFramesMask) {
    const std::array<std::int32_t, 8> own{1, 2, 3, 400, 500, 900, 500, 400};
    auto with_octagon = [&](HeaderBuffer& h) {
        StatusCode st = 0;
        HDR_PUT_NUM(h, kHdrOctmask, std::span<const std::int32_t>(own), st);
    };
    // A frame naming another mask than its slot's keeps the mask in memory
    // and its own octagon.
    show(0.0F, kSide, [&](HeaderBuffer& h) {
        with_octagon(h);
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrBitmask, "mine.msk", 0, st);
    });
    slot_mask_name(display_state().current_slot).set("other.msk");
    ASSERT_EQ(MSK_CREATE(64, 64), 0);
    const HeaderBuffer before = FrameHeader;
    INTEGRATE_LOAD_ACTIVE_AREA();
    EXPECT_EQ(active_pixel_mask().nx, 64);
    EXPECT_TRUE(FrameHeader == before);
    EXPECT_EQ(active_octagon().test, own);

    // The slot's own mask ("$NULL") is loaded again: every pixel of the
    // frame active, and the frame's OCTMASK is then the edit octagon the
    // load wrote.
    show(0.0F, kSide, with_octagon);
    slot_mask_name(display_state().current_slot).set("$NULL");
    active_octagon().limits = {0, 10, 0, 300, 511, 900, 511, 300};
    INTEGRATE_LOAD_ACTIVE_AREA();
    EXPECT_EQ(active_pixel_mask().nx, kSide);
    EXPECT_EQ(MSK_TEST_PIXEL(200, 200), 0);
    std::array<std::int32_t, 8> header_octagon{};
    StatusCode st = 0;
    HDR_GET_NUM(FrameHeader, kHdrOctmask, std::span<std::int32_t>(header_octagon), st);
    EXPECT_EQ(active_octagon().test, header_octagon);
    EXPECT_NE(active_octagon().test, own);
}

// A curve that would have more points than a curve takes is cut, and the
// command says so when it ends (walks and bins); one that fits says nothing.
TEST_F(Conic, ACurveCutAtThePointLimitIsReported) {
    show(0.0F);
    std::vector<std::string> status_line;
    cmd_services().status_line = [&](TextIn text) { status_line.emplace_back(text_trim(text)); };
    struct Case {
        const char* line;
        const char* mode;
        const char* notice;  // "" none
    };
    const Case cases[] = {
        {"INTEGRATE /2THETA 10 12 -180 180 /NORMAL=1 /STEPSIZE=0.02", "2th ",
         "Curve cut at 16384 points: it ends at 147.66 degrees"},
        {"INTEGRATE /2THETA 10 12 -180 180 /NORMAL=5 /STEPSIZE=0.02", "2th ",
         "Curve cut at 16384 points: it ends at 147.66 degrees"},
        {"INTEGRATE /2THETA 10 12 -90 90 /NORMAL=1 /STEPSIZE=0.02", "2th ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        status_line.clear();
        (void)cmd_notice_shown();
        read_line(c.line);
        ASSERT_EQ(INTEGRATE_CONIC(1, c.mode), 0) << pending_error_text().str();
        if (*c.notice != 0) {
            ASSERT_FALSE(status_line.empty());
            EXPECT_EQ(status_line.back(), c.notice);
            EXPECT_TRUE(cmd_notice_shown());
            EXPECT_EQ(raw_trace().range_header.i32(raw_range::kPointCount), 16384);
        } else {
            EXPECT_FALSE(cmd_notice_shown());
        }
    }
}

// A curve cut to its points with data says what cut it: the frame's own
// edge, or the active area where an octagon configured smaller than the
// frame (its corners cut) or the mask (a beam stop's disc of 40 pixels)
// leaves pixels out.
TEST_F(Conic, TheCutNoticeNamesWhatCutTheCurve) {
    std::vector<std::string> status_line;
    cmd_services().status_line = [&](TextIn text) { status_line.emplace_back(text_trim(text)); };
    const std::array<std::int32_t, 8> whole = integrate_default_octagon(kSide, kSide);
    const std::array<std::int32_t, 8> corners{0, 60, 0, 451, 511, 962, 511, 451};
    struct Case {
        const char* what;
        std::array<std::int32_t, 8> octagon;  // configured
        bool stop;                            // a mask with the stop's disc
        const char* line;
        const char* cut_to;
    };
    const Case cases[] = {
        {"past the frame's corner", whole, false, "INTEGRATE /CHI 10 43.6 -180 180 /NORMAL=1 /STEPSIZE=0.5",
         "Curve cut to the frame's pixels: it covers 10.00 to "},
        {"past the octagon's corner", corners, false, "INTEGRATE /CHI 10 43.6 -180 180 /NORMAL=1 /STEPSIZE=0.5",
         "Curve cut to the active area (octagon): it covers 10.00 to "},
        {"inside the stop", whole, true, "INTEGRATE /CHI 1 30 -180 180 /NORMAL=1 /STEPSIZE=0.5",
         "Curve cut to the active area (mask): it covers "},
        {"inside the stop, past the octagon's corner", corners, true,
         "INTEGRATE /CHI 1 43.6 -180 180 /NORMAL=1 /STEPSIZE=0.5", "Curve cut to the active area (octagon, mask): it covers "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        active_octagon().limits = c.octagon;
        show(0.0F, kSide, [&](HeaderBuffer& h) {
            if (!c.stop) return;
            StatusCode st = 0;
            HDR_PUT_TEXT(h, kHdrBitmask, "$MASK", 0, st);
            HDR_PUT_NUM(h, kHdrOctmask, std::span<const std::int32_t>(c.octagon), st);
        });
        slot_mask_name(display_state().current_slot).set(c.stop ? "$MASK" : "$NULL");
        if (c.stop) {
            ASSERT_EQ(MSK_CREATE(kSide, kSide), 0);
            for (std::int32_t y = 0; y < kSide; ++y)
                for (std::int32_t x = 0; x < kSide; ++x)
                    if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 1600) MSK_SET_PIXEL(x, y);
        }
        status_line.clear();
        (void)cmd_notice_shown();
        read_line(c.line);
        ASSERT_EQ(INTEGRATE_CONIC(1, "Chi "), 0) << pending_error_text().str();
        ASSERT_FALSE(status_line.empty());
        EXPECT_EQ(status_line.back().rfind(c.cut_to, 0), 0U) << status_line.back();
        EXPECT_LE(status_line.back().size(), 80U) << status_line.back();
    }
}

TEST_F(Conic, ARegionWithoutAUsablePixelIsReported) {
    // The frame's own octagon is empty: no pixel of any region is usable.
    show(0.0F, kSide, [](HeaderBuffer& h) {
        StatusCode st = 0;
        const std::array<std::int32_t, 8> empty{};
        HDR_PUT_NUM(h, kHdrOctmask, std::span<const std::int32_t>(empty), st);
        HDR_PUT_TEXT(h, kHdrBitmask, "mine.msk", 0, st);
    });
    slot_mask_name(display_state().current_slot).set("other.msk");
    ASSERT_EQ(MSK_CREATE(kSide, kSide), 0);
    std::vector<std::string> status_line;
    cmd_services().status_line = [&](TextIn text) { status_line.emplace_back(text_trim(text)); };
    const std::string text(kIntegrateNoUsablePixel);
    const auto mentioned = [&](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    struct Case {
        const char* line;
        const char* mode;
    };
    const Case cases[] = {
        {"INTEGRATE /CHI 5 30 -170 170 /NORMAL=1 /STEPSIZE=0.5", "Chi "},
        {"INTEGRATE /CHI 5 30 -170 170 /NORMAL=5 /STEPSIZE=0.5", "Chi "},
        {"INTEGRATE /2THETA 10 20 -90 90 /NORMAL=1 /STEPSIZE=1", "2th "},
        {"INTEGRATE /AREA 5 30 -170 170", "Area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Command mode: the command fails with the text.
        answer_forms(-2);
        pending_error_text_reset();
        read_line(c.line);
        EXPECT_EQ(INTEGRATE_CONIC(1, c.mode), -1);
        EXPECT_EQ(pending_error_text().str(), text);
        // From the menu alike: no curve to write.
        pending_error_text_reset();
        read_line(c.line);
        EXPECT_EQ(INTEGRATE_CONIC(0, c.mode), -1);
        EXPECT_EQ(pending_error_text().str(), text);
    }
    // The frame's whole area: no word of it.
    show(0.0F);
    slot_mask_name(display_state().current_slot).set("$NULL");
    active_octagon().limits = {0, 0, 0, kSide - 1, kSide - 1, 2 * kSide - 2, kSide - 1, kSide - 1};
    log.clear();
    status_line.clear();
    read_line("INTEGRATE /AREA 5 30 -170 170");
    EXPECT_EQ(INTEGRATE_CONIC(1, "Area"), 0);
    EXPECT_FALSE(mentioned(status_line));
    EXPECT_FALSE(cmd_notice_shown());
}

// ---- Closed forms on a flat frame -----------------------------------------------------

// A flat frame of 1000 counts a pixel, the beam on a pixel's centre at 6 cm
// (D = 380 pixels on 512 rows, 760 on 1024).  The band between 2-theta 10
// and 12.5 lies between the radii r = D tan(2-theta); every pixel's count
// belongs to the bins by the part of its area that lies in each, so a bin
// of the summation holds 1000 x its share of the band's area (a chi bin a
// sector of it, a 2-theta bin the ring of its step within the chi range)
// and the normalised bin 10 x 1000 / (the mean of D^2 / (r^2 + D^2) over
// it).  The walks average 1000 (x 10 by arc length and by angle); the sum of
// a walk holds the pixels of its digital line, max(|dx|, |dy|) + 1.  An area
// across the +-180 seam holds what the same area elsewhere holds.
TEST_F(Conic, IntegralsOfAFlatFrameMeetTheirClosedForms) {
    constexpr double kCount = 1000.0;
    constexpr double kDeg = std::numbers::pi / 180.0;
    enum class Expect { kBinSum, kBinNormalised, kWalkSum, kAverage, kArea, kRingSum };
    struct Case {
        const char* line;
        Expect expect;
        double value;  // the average's factor, the area's chi span (degrees)
    };
    const Case cases[] = {
        {"INTEGRATE /2THETA 10 12.5 -180 180 /NORMAL=4 /STEPSIZE=1", Expect::kBinSum, 0.0},
        {"INTEGRATE /2THETA 10 12.5 -180 180 /NORMAL=5 /STEPSIZE=1", Expect::kBinNormalised, 0.0},
        {"INTEGRATE /2THETA 10 12.5 -90 90 /NORMAL=4 /STEPSIZE=0.5", Expect::kBinSum, 0.0},
        {"INTEGRATE /2THETA 10 12.5 -180 180 /NORMAL=0 /STEPSIZE=1", Expect::kWalkSum, 0.0},
        {"INTEGRATE /2THETA 10 12.5 -180 180 /NORMAL=1 /STEPSIZE=1", Expect::kAverage, 1.0},
        {"INTEGRATE /2THETA 10 12.5 -180 180 /NORMAL=2 /STEPSIZE=1", Expect::kAverage, 10.0},
        {"INTEGRATE /2THETA 10 12.5 -180 180 /NORMAL=3 /STEPSIZE=1", Expect::kAverage, 10.0},
        {"INTEGRATE /CHI 10 12.5 -10 10 /NORMAL=4 /STEPSIZE=0.1", Expect::kRingSum, 20.0},
        {"INTEGRATE /CHI 10 12.5 170 190 /NORMAL=4 /STEPSIZE=0.1", Expect::kRingSum, 20.0},
        {"INTEGRATE /CHI 10 12.5 -180 180 /NORMAL=4 /STEPSIZE=0.1", Expect::kRingSum, 360.0},
        {"INTEGRATE /AREA 10 12.5 -10 10", Expect::kArea, 20.0},
        {"INTEGRATE /AREA 10 12.5 80 100", Expect::kArea, 20.0},
        {"INTEGRATE /AREA 10 12.5 170 190", Expect::kArea, 20.0},
        {"INTEGRATE /AREA 10 12.5 -190 -170", Expect::kArea, 20.0},
        {"INTEGRATE /AREA 10 12.5 -180 180", Expect::kArea, 360.0},
    };
    answer_forms(-1);  // a form would cancel
    for (const std::int32_t side : {512, 1024}) {
        show(0.0F, side, nullptr, true, 1000);
        const double d = 380.0 * side / kSide;
        const double r1 = d * std::tan(10.0 * kDeg), r2 = d * std::tan(12.5 * kDeg);
        const double band = kCount * std::numbers::pi * (r2 * r2 - r1 * r1);
        const double mean_weight = d * d * std::log((r2 * r2 + d * d) / (r1 * r1 + d * d)) / (r2 * r2 - r1 * r1);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << side << " rows: " << c.line);
            const bool area = c.expect == Expect::kArea, rings = c.expect == Expect::kRingSum;
            log.clear();
            read_line(c.line);
            ASSERT_EQ(INTEGRATE_CONIC(1, area ? "Area" : rings ? "Chi " : "2th "), 0);
            if (area) {
                const std::string total = logged("!> Integrated area: ");
                ASSERT_FALSE(total.empty());
                const double want = band * c.value / 360.0;
                EXPECT_NEAR(std::stod(total.substr(20)), want, 0.003 * want);
                continue;
            }
            const RawTrace& t = raw_trace();
            const std::int32_t points = static_cast<std::int32_t>(std::lround((t.x_end - t.x_start) / t.x_step)) + 1;
            ASSERT_GT(points, 20);
            double total = 0.0;
            for (std::int32_t i = 0; i < points; ++i) {
                const double got = t.intensities[static_cast<std::size_t>(i)];
                total += got;
                const double chi = (t.x_start + i * t.x_step) * kDeg;
                double want = 0.0, within = 0.01;
                const auto radius = [&](double two_theta) { return d * std::tan(two_theta * kDeg); };
                switch (c.expect) {
                    case Expect::kRingSum: {
                        const double at = t.x_start + i * t.x_step;
                        const double inner = radius(at - t.x_step / 2.0), outer = radius(at + t.x_step / 2.0);
                        want = kCount * (outer * outer - inner * inner) / 2.0 * c.value * kDeg;
                        break;
                    }
                    case Expect::kBinSum: want = band * t.x_step / 360.0; break;
                    case Expect::kBinNormalised: want = 10.0 * kCount / mean_weight; break;
                    case Expect::kAverage: want = kCount * c.value; break;
                    default:
                        want = kCount * (std::round((r2 - r1) * std::max(std::fabs(std::sin(chi)), std::fabs(std::cos(chi)))) + 1.0);
                        within = 1.5 * kCount / want;
                        break;
                }
                EXPECT_NEAR(got, want, within * want) << "at chi " << t.x_start + i * t.x_step;
            }
            // The summation's bins together hold the band, each pixel once.
            if (c.expect == Expect::kBinSum) {
                const double want = band * points * t.x_step / 360.0;
                EXPECT_NEAR(total, want, 0.003 * want);
            }
        }
    }
}

TEST_F(Conic, WithoutOctagonTheWholeFrameIsUsable) {
    const std::array<std::int32_t, 3> sides{512, 1024, 2048};
    const std::array<std::int32_t, 3> m{1023, 1023, 2047};
    for (std::size_t i = 0; i < sides.size(); ++i) {
        frame_header_reset();
        StatusCode st = 0;
        const std::array<std::int32_t, 1> side{sides[i]};
        HDR_PUT_NUM(FrameHeader, kHdrNcols, std::span<const std::int32_t>(side), st);
        HDR_PUT_NUM(FrameHeader, kHdrNrows, std::span<const std::int32_t>(side), st);
        HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "mine.msk", 0, st);
        slot_mask_name(1).set("other.msk");
        display_state().current_slot = 1;
        // The integrations' load and the smoothing filters' load alike; the
        // frame's mask file is not there, which no report says (nor a later
        // failure's).
        for (void (*load)() : {INTEGRATE_LOAD_ACTIVE_AREA, integrate_load_filter_area}) {
            active_octagon().test = {};
            pending_error_text_reset();
            load();
            EXPECT_EQ(active_octagon().test,
                      (std::array<std::int32_t, 8>{0, 0, 0, m[i], m[i], 2 * m[i], m[i], m[i]}))
                << sides[i];
            EXPECT_EQ(text_trim(pending_error_text().view()), "") << sides[i];
        }
    }
}

// ---- The interactive selection -------------------------------------------------------

// The selection on the displayed frame with keys and pointer from the test
// window host.  The beam falls on column 256, row 256: a pixel dx columns
// right and dy rows down lies at 2-theta atan(hypot(dx, dy) / D) and chi
// atan2(dx, dy) (0 straight down, 90 to the right, +-180 straight up).
class ConicInteractive : public Conic {
protected:
    // The host position of frame pixel (column, row).
    std::array<std::int32_t, 2> at(std::int32_t column, std::int32_t row) const {
        const DisplaySlot& s = display_slots().slot[0];
        const CursorViewport vp = cursor_viewport();
        return {vp.x + static_cast<std::int32_t>(std::lround((column - s.origin_column) * s.magnification)),
                vp.y + static_cast<std::int32_t>(std::lround((row - s.origin_row) * s.magnification))};
    }
    void move_to(std::int32_t dx, std::int32_t dy, std::int64_t when) {
        const auto p = at(256 + dx, 256 + dy);
        test_host.host.mouse_move(p[0], p[1], 0, when);
    }
    void left(std::int64_t when) { test_host.host.click(kButtonLeft, 0, 0, when); }
    void escape(std::int64_t when) { test_host.host.key(kVkEscape, 27, when); }
    void enter(std::int64_t when) { test_host.host.key(kVkReturn, 13, when); }
    StatusCode select(std::array<float, 4>& region, const char* mode = "Chi ") {
        StatusCode st = 0;
        WIN_SELECT(1, st);
        std::int64_t normalisation = 1;
        return INTEGRATE_CONIC_SELECT(1, mode, region[0], region[1], region[2], region[3],
                                      normalisation, 0.5F, std::span<const std::int32_t>(FrameImage),
                                      FrameHeader, true);
    }
    // The image viewport as drawn.
    std::vector<std::uint8_t> viewport_pixels() const {
        const CursorViewport vp = cursor_viewport();
        const auto fb = display_device().surface.pixels();
        const std::int32_t stride = display_device().surface.width();
        std::vector<std::uint8_t> out;
        for (std::int32_t y = vp.y; y < vp.y + vp.h; ++y)
            for (std::int32_t x = vp.x; x < vp.x + vp.w; ++x)
                out.push_back(fb[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                                 static_cast<std::size_t>(x)]);
        return out;
    }
    static float tenth(double degrees) { return static_cast<float>(std::round(degrees * 10.0) / 10.0); }
    static double two_theta(double dx, double dy) {
        return std::atan(std::hypot(dx, dy) / kDistancePixels) * 180.0 / M_PI;
    }
    static double chi(double dx, double dy) { return std::atan2(dx, dy) * 180.0 / M_PI; }
    ScopedTestHost test_host;
};

TEST_F(ConicInteractive, EdgesFollowThePointerSnappedToATenth) {
    show(0.0F);
    struct Case {
        const char* what;
        std::function<void()> script;
        std::array<float, 4> start;
        std::array<float, 4> want;
    };
    const float end_at = tenth(two_theta(100, 0));
    const float up_left = tenth(chi(-20, -100) + 360.0);   // 191.3: past 180, not -168.7
    const float up_right = tenth(chi(20, -100) - 360.0);   // -191.3: past -180, not 168.7
    const float turned = tenth(chi(60, 80));                // 36.9
    // Edge key, a move to the pixel (dx, dy) from the beam, a click keeping
    // the edge and one integrating.
    const auto drag = [&](const char* key, std::int32_t dx, std::int32_t dy) {
        return std::function<void()>([this, key, dx, dy] {
            test_host.host.type(key, 10);
            move_to(dx, dy, 30);
            left(60);
            left(90);
        });
    };
    const Case cases[] = {
        {"2-theta end on a pixel of known 2-theta",
         [&] {
             test_host.host.type("2", 10);
             move_to(100, 0, 30);
             left(60);    // keeps it
             enter(90);   // integrates
         },
         {5, 30, -90, 90}, {5, end_at, -90, 90}},
        {"chi end carried across 180",
         drag("4", -20, -100),
         {5, 30, 90, 170}, {5, 30, 90, up_left}},
        {"chi begin carried across -180",
         drag("3", 20, -100),
         {5, 30, -170, -90}, {5, 30, up_right, -90}},
        {"chi begin moved without crossing the seam",
         drag("3", -34, 94),
         {5, 30, -10, 90}, {5, 30, tenth(chi(-34, 94)), 90}},
        {"chi end starting on 180 goes on across it",
         drag("4", -20, -100),
         {5, 30, 90, 180}, {5, 30, 90, up_left}},
        {"M shifts all four limits by the pointer's move",
         [&] {
             move_to(0, 100, 10);  // 2-theta 14.7, chi 0
             test_host.host.type("M", 20);
             move_to(60, 80, 40);  // the same 2-theta, chi 36.9
             left(70);
             left(100);
         },
         {10, 30, -90, 90}, {10, 30, -90 + turned, 90 + turned}},
        {"M does not take 2-theta begin below 0",
         [&] {
             move_to(0, 100, 10);  // 2-theta 14.7
             test_host.host.type("M", 20);
             move_to(0, 10, 40);   // 2-theta 1.5: 13.2 lower, begin only 5 above 0
             left(70);
             left(100);
         },
         {5, 30, -90, 90}, {0, 25, -90, 90}},
        {"ESC during an edit restores the edge",
         [&] {
             test_host.host.type("2", 10);
             move_to(100, 0, 30);
             escape(60);
             left(90);
         },
         {5, 30, -90, 90}, {5, 30, -90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raw_trace_reset();
        c.script();
        std::array<float, 4> region = c.start;
        ASSERT_EQ(select(region), 0);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(region[k], c.want[k], 1e-4F) << k;
        // Chi mode integrated the final region: intensity against 2-theta.
        EXPECT_NE(raw_trace().present, 0);
        EXPECT_NEAR(raw_trace().x_start, c.want[0], 0.5F);
        EXPECT_NEAR(raw_trace().x_end, c.want[1], 0.5F);
        EXPECT_FALSE(test_host.host.pointer_confined());
        EXPECT_EQ(test_host.host.waiting(), 0U);
    }
}

TEST_F(ConicInteractive, EscapeWhenIdleQuitsAndErasesTheOutline) {
    show(0.0F);
    const std::vector<std::uint8_t> before = viewport_pixels();
    raw_trace().present = -1;
    raw_trace().intensities[0] = 7.0F;
    escape(20);
    std::array<float, 4> region{5, 30, -90, 90};
    EXPECT_EQ(select(region), kInterruptedByUser);
    EXPECT_EQ(region, (std::array<float, 4>{5, 30, -90, 90}));
    EXPECT_EQ(viewport_pixels(), before);
    EXPECT_EQ(raw_trace().intensities[0], 7.0F);  // the curve in memory stays
    EXPECT_FALSE(test_host.host.pointer_confined());
}

// The normalisation picked from the form's list runs, and after the
// settings were saved and read back as a new start reads them, the form
// shows that entry and runs it again, confirmed untouched: the statistics
// name the same normalisation and the curve is the same.
TEST_F(ConicInteractive, ThePickedNormalisationRunsAsShownAfterARestart) {
    ScriptedDialogHost dialogs;
    ScopedDialogHost scoped{dialogs};
    show(0.0F);
    const std::int32_t list = dlg_value_id(6);  // /NORMAL
    std::vector<std::string> shown;
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        d.choose(list, 5);  // "5 - Bin normalized"
        shown.push_back(d.items(list)[static_cast<std::size_t>(d.list_selection(list))]);
        d.press_enter();
    });
    enter(20);  // keeps the region shown
    read_line("INTEGRATE /CHI");
    ASSERT_EQ(INTEGRATE_CONIC(0, "Chi "), 0) << pending_error_text().str();
    const std::string picked = logged("!> Normalize intensity:");
    const std::vector<float> curve(raw_trace().intensities.begin(), raw_trace().intensities.begin() + 50);

    test::cfg_record_open(spec("drav._sc"), "NEW");
    ASSERT_EQ(INTEGRATE_CONIC_SAVE_DEFAULTS(), 0);
    test::cfg_record_close();
    integrate_conic_reset();  // a new start: the built-in values, then the file
    test::cfg_record_open(spec("drav._sc"), "OLD");
    ASSERT_EQ(INTEGRATE_CONIC_LOAD_DEFAULTS(), 0);
    test::cfg_record_close();

    log.clear();
    raw_trace_reset();
    dialogs.expect_dialog([&](ScriptedDialog& d) {
        const std::int32_t k = d.list_selection(list);
        shown.push_back(k >= 0 ? d.items(list)[static_cast<std::size_t>(k)] : "");
        d.press_enter();
    });
    enter(40);
    read_line("INTEGRATE /CHI");
    ASSERT_EQ(INTEGRATE_CONIC(0, "Chi "), 0) << pending_error_text().str();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"5 - Bin normalized", "5 - Bin normalized"}));
    EXPECT_EQ(picked, "!> Normalize intensity:    5");
    EXPECT_EQ(logged("!> Normalize intensity:"), picked);
    EXPECT_EQ(std::vector<float>(raw_trace().intensities.begin(), raw_trace().intensities.begin() + 50),
              curve);
}

// In menu mode a curve from the INTEGRATE menu goes straight on to the
// Write form, whose help texts take over the status line: the notice of
// the curve's range (a beam stop masked) stays in sight above the form's
// fields, clear of them, and is back on the status line once the curve is
// written.  The integration's own form, shown before the notice, has no
// such line.
TEST_F(ConicInteractive, MenuWriteFormKeepsTheCurveNoticeInSight) {
    ScriptedDialogHost dialogs;
    ScopedDialogHost scoped{dialogs};
    show(0.0F);
    slot_mask_name(display_state().current_slot).set("stop.msk");
    ASSERT_EQ(MSK_CREATE(kSide, kSide), 0);
    for (std::int32_t y = 0; y < kSide; ++y) {
        for (std::int32_t x = 0; x < kSide; ++x) {
            if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 1600) MSK_SET_PIXEL(x, y);
        }
    }
    std::vector<std::string> status_line;
    cmd_services().status_line = [&](TextIn text) { status_line.emplace_back(text_trim(text)); };
    std::vector<DialogTemplate> forms;
    const auto answer = [&](ScriptedDialog& d) {
        forms.push_back(d.tmpl());
        d.press_enter();
    };
    dialogs.expect_dialog(answer);  // the integration's form
    dialogs.expect_dialog(answer);  // the Write form
    // The menu's pick: the form shows the region below, ENTER integrates it.
    ParamTable<kConicEntries>& t = integrate_conic_params().table;
    const struct {
        std::size_t entry;
        float number;
        const char* text;
    } region[] = {{1, 0.1F, "0.1"}, {2, 25.0F, "25"},  {4, -180.0F, "-180"},
                  {5, 180.0F, "180"}, {6, 1.0F, "1"}, {7, 0.5F, "0.5"}};
    for (const auto& r : region) {
        t.numbers[r.entry] = r.number;
        t.values[r.entry].set(r.text);
    }
    enter(20);
    (void)cmd_notice_shown();
    std::int32_t mode = 0;
    read_line("INTEGRATE /CHI");
    ASSERT_EQ(INTEGRATE_MENU(mode), 0) << pending_error_text().str();
    EXPECT_TRUE(dialogs.errors.empty());
    ASSERT_EQ(forms.size(), 2U);

    const std::string notice = cmd_pending_notice();
    ASSERT_EQ(notice.rfind("Curve cut to the active area (", 0), 0U) << notice;
    EXPECT_EQ(forms[0].find(kDlgIdNote), nullptr);
    const DialogTemplate& write = forms[1];
    const DialogControl* note = write.find(kDlgIdNote);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text, notice);
    EXPECT_TRUE(note->visible);
    EXPECT_GE(note->x, 0);
    EXPECT_GE(note->y, 0);
    EXPECT_LE(note->x + note->cx, write.cx);
    EXPECT_LE(note->y + note->cy, write.cy);
    for (const DialogControl& c : write.controls) {
        if (c.id == kDlgIdNote || !c.visible) continue;
        const bool apart = c.x >= note->x + note->cx || note->x >= c.x + c.cx ||
                           c.y >= note->y + note->cy || note->y >= c.y + c.cy;
        EXPECT_TRUE(apart) << "control " << c.id << " \"" << c.text << "\" under the note";
    }
    ASSERT_FALSE(status_line.empty());
    EXPECT_EQ(status_line.back(), notice);
}

// ---- The kept bin table --------------------------------------------------------------

// The binned integrations keep their bin table from one call to the next,
// the walks of mode 3 the angles of the pixels.  After a change of any one
// thing these depend on, the curve is the one they give built afresh, to
// the bit; with everything the same the kept ones serve (the builds are
// counted).
class ConicKeptTable : public Conic {
protected:
    void SetUp() override {
        Conic::SetUp();
        answer_forms(-1);  // a form would cancel
        clear_tables();
    }
    void TearDown() override {
        clear_tables();
        Conic::TearDown();
    }
    static void clear_tables() {
        for (const BinQuantity q : {BinQuantity::kTwoTheta, BinQuantity::kChi}) integrate_bin_table_cache(q).clear();
        for (const WalkAngle a : {WalkAngle::kChi, WalkAngle::kTwoTheta}) walk_angle_map(a).clear();
    }
    static std::int64_t builds() {
        return integrate_bin_table_cache(BinQuantity::kTwoTheta).builds() +
               integrate_bin_table_cache(BinQuantity::kChi).builds() + walk_angle_map(WalkAngle::kChi).fills() +
               walk_angle_map(WalkAngle::kTwoTheta).fills();
    }
    static constexpr std::int32_t kRings = 256;
    // Two rings about the beam on a background, times gain; the beam
    // geometry of show() on a frame of side pixels.
    void show_rings(std::int32_t gain, std::int32_t side = kRings) {
        write_frame("r.mfrm", side, [gain, side](std::int32_t r, std::int32_t c) {
            const double q = std::hypot(c - side / 2.0, r - side / 2.0);
            const double rings = 1000.0 * std::exp(-(q - 40.0) * (q - 40.0) / 8.0) +
                                 600.0 * std::exp(-(q - 90.0) * (q - 90.0) / 8.0);
            return static_cast<std::int32_t>(gain * (100.0 + rings) + (r * 7 + c * 3) % 13);
        }, [side](HeaderBuffer& h) {
            const float c = static_cast<float>(side) / 2.0F;
            test::put_beam_header(h, 0.0F, {c, c - 1.0F}, 6.0F);
        });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("r.mfrm"), 0, 0, 1000, side / 2, side / 2, 1), 0);
    }
    // The curve of a command line: its intensities and companion as bits.
    std::vector<std::uint32_t> curve(const std::string& line) {
        read_line(line);
        const bool chi = line.find("/CHI") != std::string::npos;
        EXPECT_EQ(INTEGRATE_CONIC(1, chi ? "Chi " : "2th "), 0) << line;
        const RawTrace& t = raw_trace();
        const auto n = static_cast<std::size_t>(std::lround((t.x_end - t.x_start) / t.x_step)) + 1;
        std::vector<std::uint32_t> bits;
        for (std::size_t i = 0; i < n; ++i) {
            bits.push_back(std::bit_cast<std::uint32_t>(t.intensities[i]));
            bits.push_back(std::bit_cast<std::uint32_t>(t.companion[i]));
        }
        return bits;
    }
    template <typename T, std::size_t N>
    static void put(const HeaderItemKey& key, const std::array<T, N>& values) {
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, key, std::span<const T>(values), st);
        ASSERT_EQ(st, 0);
    }
    // Pixels of a block across the inner ring, right of the beam, masked.
    static void mask_block() {
        for (std::int32_t y = 118; y < 138; ++y)
            for (std::int32_t x = 162; x < 175; ++x) MSK_SET_PIXEL(x, y);
    }
};

// Changes of the geometry are a fraction of a pixel, so that the scan
// rectangle stays as it was and only the geometry tells the tables apart.
TEST_F(ConicKeptTable, EachInputGivesTheCurveOfAFreshTable) {
    const std::string chi = "INTEGRATE /CHI 3 20 -170 170 /NORMAL=5 /STEPSIZE=0.1";
    const std::string tth = "INTEGRATE /2THETA 5 8 -170 170 /NORMAL=5 /STEPSIZE=1";
    struct Case {
        const char* name;
        std::function<void()> change;
        bool rebuilds;
        std::string line;          // blank: the base line
        bool same_shares = false;  // a new table, but every share as before
        std::string base{};        // the line before the change; blank: the mode's
    };
    const std::string chi3 = "INTEGRATE /CHI 3 20 -170 170 /NORMAL=3 /STEPSIZE=0.1";
    const std::string tth3 = "INTEGRATE /2THETA 5 8 -170 170 /NORMAL=3 /STEPSIZE=1";
    const std::vector<Case> cases{
        {"new frame contents", [this] { show_rings(3); }, false, ""},
        {"pixel scale", [] { put(kHdrLinear, std::array<float, 2>{2.5F, 7.0F}); }, false, ""},
        {"frame size", [this] { show_rings(1, 200); }, true, ""},
        {"beam centre", [] { put(kHdrCenter, std::array<float, 2>{128.3F, 127.0F}); }, true, ""},
        {"DETPAR centre", [] { put(kHdrDetpar, std::array<float, 6>{0.0F, -0.3F, 0.0F, 0.0F, 0.0F, 0.0F}); }, true, ""},
        {"DETPAR distance", [] { put(kHdrDetpar, std::array<float, 6>{0.0F, 0.0F, 0.004F, 0.0F, 0.0F, 0.0F}); }, true, ""},
        {"DETPAR swing", [] { put(kHdrDetpar, std::array<float, 6>{0.0F, 0.0F, 0.0F, 0.01F, 0.0F, 0.0F}); }, true, ""},
        {"distance", [] { put(kHdrDistanc, std::array<float, 1>{6.003F}); }, true, ""},
        {"swing", [] { put(kHdrAngles, std::array<float, 4>{-0.01F, 0.0F, 0.0F, 0.0F}); }, true, ""},
        // 2-theta does not depend on the wavelength, the detector state does.
        {"wavelength", [] { put(kHdrWavelen3, std::array<float, 3>{0.71F, 0.71F, 0.71F}); }, true, "", true},
        {"2-theta range", [] {}, true, "INTEGRATE /CHI 4 18 -170 170 /NORMAL=5 /STEPSIZE=0.1"},
        {"chi range", [] {}, true, "INTEGRATE /CHI 3 20 -100 150 /NORMAL=5 /STEPSIZE=0.1"},
        {"step", [] {}, true, "INTEGRATE /CHI 3 20 -170 170 /NORMAL=5 /STEPSIZE=0.05"},
        {"method", [] {}, true, "INTEGRATE /CHI 3 20 -170 170 /NORMAL=4 /STEPSIZE=0.1"},
        {"mask edited", [] {
             StatusCode st = 0;
             HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "$MASK", 0, st);
             slot_mask_name(display_state().current_slot).set("$MASK");
             mask_block();
         }, true, ""},
        {"mask loaded from a file", [this] {
             mask_block();
             std::vector<std::byte> buffer(512 + kRings * kRings / 8);
             ASSERT_EQ(MSK_WRITE_FILE(1, spec("ring.msk"), FrameHeader, buffer), 0);
             ASSERT_EQ(MSK_CREATE(kRings, kRings), 0);  // the file is loaded by the integration
         }, true, ""},
        {"octagon of the frame", [] {
             put(kHdrOctmask, std::array<std::int32_t, 8>{0, 100, 0, 60, 255, 400, 255, 60});
             StatusCode st = 0;
             HDR_PUT_TEXT(FrameHeader, kHdrBitmask, "$MASK", 0, st);  // kept as it stands
             slot_mask_name(display_state().current_slot).set("$MASK");
         }, true, ""},
        // Written into OCTMASK when the integration loads the frame's "$NULL".
        {"configured octagon", [] { active_octagon().limits = {0, 110, 0, 70, 255, 390, 255, 70}; }, true, ""},
        {"2-theta mode: new frame contents", [this] { show_rings(2); }, false, tth},
        {"2-theta mode: beam centre", [] { put(kHdrCenter, std::array<float, 2>{128.0F, 127.2F}); }, true, tth},
        {"2-theta mode: step", [] {}, true, "INTEGRATE /2THETA 5 8 -170 170 /NORMAL=5 /STEPSIZE=0.5"},
        {"walks, mode 3: new frame contents", [this] { show_rings(2); }, false, chi3, false, chi3},
        {"walks, mode 3: beam centre", [] { put(kHdrCenter, std::array<float, 2>{128.3F, 127.0F}); }, true, chi3,
         false, chi3},
        {"walks, mode 3: swing", [] { put(kHdrAngles, std::array<float, 4>{-0.01F, 0.0F, 0.0F, 0.0F}); }, true,
         chi3, false, chi3},
        {"2-theta walks, mode 3: new frame contents", [this] { show_rings(2); }, false, tth3, false, tth3},
        {"2-theta walks, mode 3: DETPAR centre",
         [] { put(kHdrDetpar, std::array<float, 6>{0.0F, -0.3F, 0.0F, 0.0F, 0.0F, 0.0F}); }, true, tth3, false, tth3},
    };
    // Everything the same: the kept table.
    show_rings(1);
    const std::vector<std::uint32_t> once = curve(chi);
    const std::int64_t built = builds();
    EXPECT_EQ(curve(chi), once);
    EXPECT_EQ(builds(), built);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = c.line.empty() ? chi : c.line;
        const std::string base =
            !c.base.empty() ? c.base : line.find("/2THETA") != std::string::npos ? tth : chi;
        clear_tables();
        slot_mask_names_reset();
        correction_state_reset();
        // The octagon a mask file's load gives: then only the mask tells a
        // file from "$NULL".
        active_octagon().limits = whole_frame_octagon(kRings);
        show_rings(1);
        const std::vector<std::uint32_t> first = curve(base);
        const std::int64_t built = builds();
        c.change();
        const std::vector<std::uint32_t> kept = curve(line);
        EXPECT_EQ(builds() - built, c.rebuilds ? 1 : 0);
        clear_tables();
        EXPECT_EQ(curve(line), kept);
        if (c.rebuilds && !c.same_shares) {
            EXPECT_NE(kept, first);
        }
    }
}

// The question for a frame that is not unwarped: declined, nothing is
// integrated, recorded or logged; the calibration's mode 2 never asks.
TEST_F(Conic, UnwarpedQuestion) {
    ScriptedDialogHost dialogs;
    ScopedDialogHost scoped{dialogs};
    run_mode_flags().command_mode = 0;
    show(0.0F, kSide, [](HeaderBuffer& h) {
        StatusCode st = 0;
        HDR_PUT_TEXT(h, kHdrType, "RAW", 0, st);
    });
    answer_forms(-2);
    recording = true;
    struct Case {
        const char* what;
        std::int32_t mode;
        int answer;  // -1: no question
        StatusCode status;
    } cases[] = {
        {"declined", 0, kDlgCancel, kInterruptedByUser},
        {"accepted", 0, kDlgOk, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raw_trace_reset();
        script.clear();
        log.clear();
        dialogs.expect_message_box(MessageBoxType::ok_cancel, c.answer, "Frame type is not UNWARPED");
        read_line("INTEGRATE /CHI 5 30 -170 170 /NORMAL=1 /STEPSIZE=0.5");
        EXPECT_EQ(INTEGRATE_CONIC(c.mode, "Chi "), c.status);
        EXPECT_EQ(dialogs.remaining(), 0U);
        EXPECT_EQ(raw_trace().present != 0, c.status == 0);
        EXPECT_EQ(script.empty(), c.status != 0);
        EXPECT_EQ(logged("!> CHI Integrate").empty(), c.status != 0);
    }
    // The calibration's fit asks nothing.
    std::array<float, 4> region{5, 30, -170, 170};
    std::int64_t normalisation = 1;
    StatusCode st = 0;
    WIN_SELECT(1, st);
    EXPECT_EQ(INTEGRATE_CONIC_SELECT(2, "Chi ", region[0], region[1], region[2], region[3],
                                     normalisation, 0.5F, std::span<const std::int32_t>(FrameImage),
                                     FrameHeader, false),
              0);
    EXPECT_TRUE(dialogs.errors.empty());
    run_mode_flags_reset();
}

// ---- The menu ----------------------------------------------------------------------------

TEST_F(Conic, MenuChoiceAndFollowUpWrite) {
    testing::EnvGuard env;
    show(0.0F);
    std::vector<std::int32_t> shown;  // the entries of each menu shown
    std::int32_t pick = 1;
    integrate_menu_choice() = [&](OptionMenu& menu, std::int32_t) {
        shown.push_back(menu.count());
        return pick;
    };
    answer_forms(-2);
    ParamTable<kConicEntries>& t = integrate_conic_params().table;
    std::int32_t mode = 1;

    struct Case {
        const char* what;
        const char* service;  // nullptr: not defined
        const char* line;
        std::int32_t mode;
        std::int32_t pick;
        std::int32_t menu_entries;  // 0: no menu
        StatusCode status;
        const char* recorded;  // first script line
        bool wrote;            // INTEGRATE /WRITE followed
    } cases[] = {
        {"rectangle without the service", nullptr, "INTEGRATE /RECTANGLE", 1, 1, 7, 0, "", false},
        {"rectangle with a blank service", "  ", "INTEGRATE /RECTANGLE", 1, 1, 7, 0, "", false},
        {"the menu lists the service option", "yes", "INTEGRATE", 1, 1, 8, 0, "", false},
        {"chi in command mode does not write", nullptr, "INTEGRATE /CHI 5 30 -90 90", 1, 1, 0, 0,
         "INTEGRATE /CHI", false},
        {"chi in menu mode writes", nullptr, "INTEGRATE /CHI 5 30 -90 90", 0, 1, 0, 0,
         "INTEGRATE /CHI", true},
        {"chi from the menu writes", nullptr, "INTEGRATE 5 30 -90 90", 1, 2, 7, 0, "INTEGRATE /CHI",
         true},
        {"the later entry wins", nullptr, "INTEGRATE /CHI /AREA 5 30 10 80", 0, 1, 0, 0,
         "INTEGRATE /AREA", false},
        {"area from the menu does not write", nullptr, "INTEGRATE 5 30 10 80", 1, 4, 7, 0,
         "INTEGRATE /AREA", false},
    };
    for (const Case& c : cases) {
        if (c.service != nullptr) {
            env.set("TEKO$SERVICE", c.service);
        } else {
            env.unset("TEKO$SERVICE");
            env.unset("TEKO_SERVICE");
        }
        // Walks with a coarse step.
        t.values[6].set("1");
        t.numbers[6] = 1.0F;
        t.values[7].set("1");
        t.numbers[7] = 1.0F;
        shown.clear();
        script.clear();
        pick = c.pick;
        mode = c.mode;
        read_line(c.line);
        EXPECT_EQ(INTEGRATE_MENU(mode), c.status) << c.what;
        if (c.menu_entries == 0) {
            EXPECT_TRUE(shown.empty()) << c.what;
        } else {
            ASSERT_EQ(shown.size(), 1U) << c.what;
            EXPECT_EQ(shown[0], c.menu_entries) << c.what;
        }
        const std::string first = script.empty() ? "" : script.front();
        EXPECT_EQ(first.substr(0, std::string(c.recorded).size()), c.recorded) << c.what;
        bool wrote = false;
        for (const std::string& l : script) wrote = wrote || l.rfind("INTEGRATE /WRITE", 0) == 0;
        EXPECT_EQ(wrote, c.wrote) << c.what;
    }
}

TEST_F(Conic, MenuClearRecordsItself) {
    show(0.0F);
    std::int32_t mode = 1;
    read_line("INTEGRATE /CLEAR");
    EXPECT_EQ(INTEGRATE_MENU(mode), 0);
    ASSERT_EQ(script.size(), 1U);
    EXPECT_EQ(script[0], "INTEGRATE /CLEAR");
    EXPECT_EQ(display_state().current_slot, 1);  // the image stays
}

// A break that arrives while the menu's integration runs leaves the curve in
// memory but skips the write form that would follow.
TEST_F(Conic, MenuPendingBreakSkipsTheWrite) {
    show(0.0F);
    integrate_menu_choice() = [](OptionMenu&, std::int32_t) { return 2; };  // Chi
    answer_forms(-2);
    integrate_sum_services().check_interrupt = [] {
        BRK_SET(1);  // seen only after the integration
        return 0;
    };
    ParamTable<kConicEntries>& t = integrate_conic_params().table;
    t.values[6].set("1");
    t.numbers[6] = 1.0F;
    recording = true;
    std::int32_t mode = 1;
    read_line("INTEGRATE 5 30 -90 90 /NORMAL=1 /STEPSIZE=1");
    EXPECT_EQ(INTEGRATE_MENU(mode), 0);
    EXPECT_NE(raw_trace().present, 0);
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.front().rfind("INTEGRATE /CHI", 0), 0U);
    for (const std::string& l : script) EXPECT_NE(l.rfind("INTEGRATE /WRITE", 0), 0U) << l;
    BRK_SET(0);
}

}  // namespace
}  // namespace drav
