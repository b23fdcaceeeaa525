// INTEGRATE /CHI, /2THETA and /AREA and the INTEGRATE menu on a displayed
// frame with a known beam geometry: the frame's extent and the form limits
// taken from it, the remembered region, the configuration record layouts,
// the statistics blocks, the active area, the unattended run and the
// menu's choice and follow-up write.
#include "integration/integrate_conic.h"
#include "integration/integrate_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "config/cfgstore.h"
#include "integration/cfg_record_util.h"
#include "corrections/correction_state.h"
#include "corrections/mask_store.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/verb_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/active_area.h"
#include "integration/integrate_sum.h"
#include "patterns/curve_write.h"
#include "patterns/raw_trace.h"
#include "shell/log.h"
#include "support/test_env.h"
#include "ui/brk.h"
#include "ui/errtext.h"

namespace drav {
namespace {

constexpr std::int32_t kSide = 512;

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
    // A flat frame of 100 counts with the beam geometry, swing angle swing.
    void show(float swing = 0.0F, std::int32_t side = kSide,
              std::function<void(HeaderBuffer&)> more = nullptr, bool bitmask = true) {
        write_frame("c.mfrm", side, [](std::int32_t, std::int32_t) { return 100; },
                    [&](HeaderBuffer& h) {
                        StatusCode st = 0;
                        const std::array<float, 4> angles{swing, 0.0F, 0.0F, 0.0F};
                        HDR_PUT_NUM(h, kHdrAngles, std::span<const float>(angles), st);
                        const float c = static_cast<float>(side) / 2.0F;
                        const std::array<float, 2> centre{c, c - 1.0F};
                        HDR_PUT_NUM(h, kHdrCenter, std::span<const float>(centre), st);
                        const std::array<float, 1> distance{6.0F};
                        HDR_PUT_NUM(h, kHdrDistanc, std::span<const float>(distance), st);
                        const std::array<float, 3> lambda{1.54184F, 1.54056F, 1.54439F};
                        HDR_PUT_NUM(h, kHdrWavelen3, std::span<const float>(lambda), st);
                        const std::array<float, 3> zoom{0.0F, 0.0F, 1.0F};
                        HDR_PUT_NUM(h, kHdrZoom, std::span<const float>(zoom), st);
                        const std::array<float, 2> linear{1.0F, 0.0F};
                        HDR_PUT_NUM(h, kHdrLinear, std::span<const float>(linear), st);
                        HDR_PUT_TEXT(h, kHdrType, "UNWARPED", 0, st);
                        if (bitmask) HDR_PUT_TEXT(h, kHdrBitmask, "$NULL", 0, st);
                        ASSERT_EQ(st, 0);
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
    EXPECT_EQ(logged("!> Chi Integrate"), "");  // nothing logged for a cancelled form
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

TEST_F(Conic, NoFrameInMemory) {
    display_state().frame_invalid = 1;
    answer_forms(-2);
    read_line("INTEGRATE /AREA 1 2 3 4");
    EXPECT_EQ(INTEGRATE_CONIC(1, "Area"), 1025);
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
    EXPECT_EQ(logged("!> Chi Integrate Statistics:  ").empty(), false);
    EXPECT_EQ(logged("!> 2th Integrate Statistics:  ").empty(), false);
    EXPECT_EQ(logged("!> Are Integrate Statistics:  ").empty(), false);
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
        INTEGRATE_LOAD_ACTIVE_AREA();
        EXPECT_EQ(active_octagon().test,
                  (std::array<std::int32_t, 8>{0, 0, 0, m[i], m[i], 2 * m[i], m[i], m[i]}))
            << sides[i];
    }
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

}  // namespace
}  // namespace drav
