// PEAKS: the option dispatch and menu loop, the /CLEAR, /SAVE, /AUTO and
// /REFINE forms with their recorded commands, the fit run with recording
// steps, the configuration records, and the zoom (form and rubber box).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/peak_fixture.h"
#include "patterns/peak_output.h"
#include "patterns/peak_regions.h"
#include "patterns/peak_table.h"
#include "patterns/peaks_cmd.h"
#include "patterns/peaks_simulate.h"
#include "patterns/peaks_zoom.h"
#include "ui/brk.h"
#include "ui/dlg_layout.h"
#include "ui/keys.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/plot.h"
#include "ui/screen_areas.h"
#include "ui/screen_pixels.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {
namespace {

std::string trimmed(const std::string& s) {
    std::string t(text_trim(s));
    return t.substr(std::min(t.size(), t.find_first_not_of(' ')));
}

class Peaks : public test::PeakFixture {
protected:
    void SetUp() override {
        PeakFixture::SetUp();
        peaks_cmd_reset();
        peaks_zoom_reset();
        peaks_output_reset();
        peaks_simulate_reset();
        button_menu_reset();
        // The fit run works on a curve in memory.
        make_curve(ramp(20));
        PeaksFitSteps& s = peaks_fit_steps();
        s.find_regions = [this](std::int32_t, float fwhm, float sig, PeaksOutputText& text,
                                std::int32_t verbose, float begin, float end) {
            steps.push_back("find " + num(fwhm) + " " + num(sig) + " " + std::to_string(verbose) +
                            " " + num(begin) + " " + num(end));
            PEAKS_ADD_OUTPUT("regions", text);
            if (find_status != 0) CMD_SET_ERROR(find_error);
            return find_status;
        };
        s.fit_regions = [this](TextIn file, float fwhm, float sig, std::int32_t verbose,
                               std::int32_t graph, PeaksOutputText& text, float split,
                               std::int32_t wavelengths, float ratio, std::int32_t refine) {
            steps.push_back("fit " + std::string(text_trim(file)) + " " + num(fwhm) + " " +
                            num(sig) + " " + std::to_string(verbose) + std::to_string(graph) +
                            " " + num(split) + " " + std::to_string(wavelengths) + " " +
                            num(ratio) + " " + std::to_string(refine));
            PEAKS_ADD_OUTPUT("fitted", text);
            if (fit_break) BRK_SET(1);
            if (fit_regions_adds_peaks) add_peaks();
            return fit_status;
        };
    }
    void TearDown() override {
        BRK_SET(0);
        peaks_fit_steps_reset();
        peaks_cmd_reset();
        peaks_zoom_reset();
        peaks_output_reset();
        PeakFixture::TearDown();
    }
    static std::string num(float v) { return trimmed(readout_fixed(v, 10, 2)); }
    static void add_peaks() {
        add_peak({3.343F, 26.64F, 0.0F, 850.0F, 0.12F});
        add_peak({2.0F, 45.3F, 0.0F, 10.0F, 0.2F});
        add_region(26.0F, 10.0F, 27.0F, 12.0F);
    }
    // The pixels of the whole image area.
    static std::vector<std::uint8_t> image_pixels() { return test::screen_area_pixels(kWinImage); }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        command(line);
        return PEAKS_MENU(mode);
    }

    std::vector<std::string> steps;
    StatusCode find_status = 0;
    std::string find_error = "no regions here";
    StatusCode fit_status = 0;
    bool fit_break = false;
    bool fit_regions_adds_peaks = false;
};

// ---- Dispatch and the menu loop ----------------------------------------------------

TEST_F(Peaks, QualifiersPickTheLastOptionInTableOrder) {
    struct Case {
        const char* line;
        StatusCode status;
        std::size_t steps;  // steps of the fit run
    };
    const std::vector<Case> cases = {
        {"PEAKS /AUTO a.pro 10 40", 0, 2},
        {"PEAKS /REFINE a.pro", 0, 1},
        {"PEAKS /REFINE /AUTO a.pro", 0, 1},   // /REFINE comes later in the table
        {"PEAKS /REFINE /AUTO a.pro 10 40", -1, 0},  // and takes no limits: refused, not dropped
        {"PEAKS /AUTO /MANUAL a.pro 10 40", -1, 0},  // manual: no curve plotted
        {"PEAKS /BASELINE /ZOOM", -1, 0},           // zoom: no curve plotted
        {"PEAKS /MANUAL /BASELINE", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        steps.clear();
        EXPECT_EQ(run(c.line), c.status);
        EXPECT_EQ(steps.size(), c.steps);
        EXPECT_TRUE(dialogs.button_menus.empty());
    }
}

TEST_F(Peaks, WithoutAQualifierTheMenuComesUntilExit) {
    add_peaks();
    command("PEAKS");
    dialogs.expect_button_menu(11);  // View
    dialogs.expect_edit_text([](TextEditor& e) { e.press(kEdButtonOk); });
    dialogs.expect_button_menu(1);
    std::int32_t mode = 0;
    EXPECT_EQ(PEAKS_MENU(mode), 0);
    ASSERT_EQ(dialogs.button_menus.size(), 2U);
    EXPECT_EQ(dialogs.button_menus[0].title, "PEAKS");
    EXPECT_EQ(dialogs.button_menus[0].buttons.size(), 13U);
}

TEST_F(Peaks, MenuLoopComesBackOrReturnsByStatusAndBreak) {
    struct Case {
        StatusCode status;
        bool brk;
        bool again;
    };
    const std::vector<Case> cases = {
        {0, false, true},   {1029, false, true}, {1029, true, true},
        {-1, false, false}, {-1, true, true},    {0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.status << " " << c.brk);
        fit_status = c.status;
        fit_break = c.brk;
        command("PEAKS");
        dialogs.expect_button_menu(9);  // Refine
        dialogs.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
        if (c.status == 0)
            dialogs.expect_edit_text([](TextEditor& e) { e.press(kEdButtonOk); });
        if (c.again) dialogs.expect_button_menu(1);
        std::int32_t mode = 0;
        EXPECT_EQ(PEAKS_MENU(mode), c.again ? 0 : c.status);
        if (c.again) {
            EXPECT_EQ(BRK_PENDING(), 0);
        }
        EXPECT_EQ(dialogs.remaining(), 0U);
        BRK_SET(0);
    }
}

// ---- The forms and their recorded commands -----------------------------------------

TEST_F(Peaks, RefineAsksOnlyTheSixFitFields) {
    command("PEAKS /REFINE");
    dialogs.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "PEAKS /REFINE options");
        std::vector<std::string> labels;
        for (std::int32_t k = 0; k < 6; ++k) {
            const DialogControl* c = d.tmpl().find(dlg_label_id(6, k));
            ASSERT_NE(c, nullptr);
            labels.push_back(c->text);
        }
        EXPECT_NE(labels[0].find("Calibration file"), std::string::npos) << labels[0];
        EXPECT_NE(labels[5].find("Alpha2/Alpha1 ratio"), std::string::npos) << labels[5];
        for (const DialogControl& c : d.tmpl().controls) {
            EXPECT_EQ(c.text.find("Two-theta"), std::string::npos) << c.text;
            EXPECT_EQ(c.text.find("FWHM"), std::string::npos) << c.text;
        }
        EXPECT_EQ(d.text(dlg_value_id(0)), "profile.pro");
        d.press_escape();
    });
    EXPECT_EQ(PEAKS_AUTO(0, 1), 1029);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Peaks, AutoFormAsksAllElevenFields) {
    command("PEAKS /AUTO");
    dialogs.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.tmpl().title, "PEAKS /AUTO options");
        const DialogControl* first = d.tmpl().find(dlg_label_id(11, 0));
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->text.find("Two-theta begin"), std::string::npos);
        EXPECT_EQ(d.text(dlg_value_id(1)), "180.0");
        EXPECT_EQ(d.text(dlg_value_id(5)), "profile.pro");
        d.type(dlg_value_id(5), "std.pro");
        d.press_enter();
    });
    dialogs.expect_edit_text([](TextEditor& e) {
        EXPECT_EQ(e.title(), "PEAKS output");
        EXPECT_NE(e.text().find("fitted"), std::string::npos);
        e.press(kEdButtonOk);
    });
    EXPECT_EQ(PEAKS_AUTO(0, 0), 0);
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0], "find 0.30 0.50 1 0.00 180.00");
    EXPECT_EQ(steps[1], "fit std.pro 0.30 1.00 11 0.00 1 0.50 0");
}

TEST_F(Peaks, RecordedCommands) {
    recording = true;
    struct Case {
        const char* line;
        const char* recorded;
    };
    const std::vector<Case> cases = {
        {"PEAKS /AUTO prof.pro 28 32.5 /PEAKSIG=5 /BKGDSIG=3 /GRAPH",
         "PEAKS /AUTO /PEAKSIG=5 /BKGDSIG=3 /FWHM=0.30 prof.pro /GRAPH /FLAG=1 &\n"
         " /ASPLIT=0.0 /RATIO=0.5 28 32.5\n"},
        {"PEAKS /REFINE prof.pro /FLAG=2 /RATIO=0.4 /VERBOSE",
         "PEAKS /REFINE prof.pro /VERBOSE /FLAG=2 /ASPLIT=0.0 /RATIO=0.4\n"},
        {"PEAKS /CLEAR -1 /PEAKS_SAVE", "PEAKS /CLEAR -1 /PEAKS_SAVE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        recorded.clear();
        EXPECT_EQ(run(c.line), 0) << pending_error_text().str();
        std::string all;
        for (const std::string& l : recorded) all += l + "\n";
        EXPECT_EQ(all, c.recorded);
    }
}

TEST_F(Peaks, FailedFitRecordsNothingAndFailedSearchStopsTheRun) {
    recording = true;
    find_status = -1;
    EXPECT_EQ(run("PEAKS /AUTO a.pro 10 40"), -1);
    EXPECT_EQ(trimmed(pending_error_text().str()), "no regions here");
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].substr(0, 4), "find");
    EXPECT_TRUE(recorded.empty());
    // Only this run's lines (the search's, then what it tried); the status
    // line ends cleared.
    ASSERT_GE(peaks_output().lines.size(), 1U);
    EXPECT_EQ(trimmed(peaks_output().lines[0].str()), "regions");
    ASSERT_FALSE(shown_messages.empty());
    EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(), "Profile fitting..."),
              shown_messages.end());
    EXPECT_EQ(shown_messages.back(), "");
}

TEST_F(Peaks, FitRunClearsOnlyTheFittedProfiles) {
    make_curve(ramp(20));
    add_peaks();
    PEAKS_ADD_OUTPUT("old line");
    steps.clear();
    // Command mode: no output window.
    EXPECT_EQ(PEAKS_RUN_FIT(1, 0, "p.pro", 1.0F, 0.5F, 0.3F, 1, 1, peaks_output(), 0.0F, 1, 0.5F,
                            1, 0.0F, 90.0F),
              0);
    EXPECT_EQ(steps.size(), 1U);
    EXPECT_EQ(raw_trace().present & 1, 1);
    EXPECT_EQ(peak_table().peak_count, 2);
    ASSERT_EQ(peaks_output().lines.size(), 1U);
    EXPECT_EQ(trimmed(peaks_output().lines[0].str()), "fitted");
}

// Typed /AUTO shows its result as the menu road does: the fitted peaks are
// drawn unless /GRAPH=N is typed, the side panel lists them (under "Pixel"
// for a curve in pixels) and the status line keeps their count.
TEST_F(Peaks, TypedAutoShowsItsResult) {
    struct Case {
        const char* line;
        const char* verbose_graph;
        std::int32_t kind;
        const char* x_title;  // the panel's first line begins so
    };
    const Case cases[] = {{"PEAKS /AUTO a.pro 10 40", "01", kRawKindTwoTheta, " 2-theta"},
                          {"PEAKS /AUTO a.pro 10 40 /GRAPH=N", "00", kRawKindTwoTheta, " 2-theta"},
                          {"PEAKS /AUTO a.pro 10 40 /GRAPH", "01", kRawKindTwoTheta, " 2-theta"},
                          {"PEAKS /AUTO a.pro 10 40", "01", kRawKindStrip, "   Pixel"},
                          {"PEAKS /AUTO a.pro 10 40", "01", kRawKindColumns, "   Pixel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + ", kind " + std::to_string(c.kind));
        make_curve(ramp(20), c.kind);
        peak_table_reset();
        steps.clear();
        shown_messages.clear();
        fit_regions_adds_peaks = true;
        StatusCode st = 0;
        WIN_SELECT(kWinFrameInfo, st);
        V_SET_WMASK(-1);
        V_CLEAR(0, 0, 9999, 9999);
        const std::vector<std::uint8_t> before = test::screen_area_pixels(kWinFrameInfo);
        ASSERT_EQ(run(c.line), 0);
        ASSERT_EQ(steps.size(), 2U);
        EXPECT_EQ(steps[1].substr(steps[1].find(" 1.00 ") + 6, 2), c.verbose_graph) << steps[1];
        EXPECT_NE(test::screen_area_pixels(kWinFrameInfo), before);
        EXPECT_EQ(area_text(kWinFrameInfo, 0, 1).substr(0, 8), c.x_title);
        EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(),
                            "PEAKS: 2 peaks fitted in 1 region"),
                  shown_messages.end());
    }
}

// The side panel of a typed fit lists every peak the status line counts,
// in two-theta order (a region's peaks come from the fitter in the order it
// found them): more than it holds go on in the read-out panel below, in
// narrower lines; what fits nowhere is counted on the last line.
TEST_F(Peaks, TheSidePanelListsEveryPeakInTwoThetaOrder) {
    std::int32_t tw = 0, th = 0, td = 0;
    V_TEXT_EXTENT("M", tw, th, td);
    const std::int32_t line = th + td;
    struct Case {
        std::int32_t peaks;
        std::vector<std::string> side;   // the side panel's rows from the top
        std::vector<std::string> below;  // the read-out panel's rows
    };
    // Peak k at 20 + 0.8 k, listed high to low within each three.
    const auto wide = [](int k) {
        char t[48];
        std::snprintf(t, sizeof t, "%8.3f %10.1f %6.3f", 20.0 + 0.8 * k, 100.0 + k, 0.25);
        return std::string(t);
    };
    const auto narrow = [](int k) {
        char t[48];
        std::snprintf(t, sizeof t, "%7.3f%7.1f%6.3f", 20.0 + 0.8 * k, 100.0 + k, 0.25);
        return std::string(t);
    };
    const std::vector<Case> cases = {
        {3, {" 2-theta  Intensity  FWHM", wide(0), wide(1), wide(2)}, {}},
        {12, {" 2-theta  Intensity  FWHM", wide(0), wide(1), wide(11)}, {}},
        {13, {"2-theta    Int  FWHM", narrow(0), narrow(1), narrow(11)}, {narrow(12)}},
        {40, {"2-theta    Int  FWHM", narrow(0)}, {narrow(12), narrow(24), "15 more: PEAKS /VIEW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peaks);
        shown_messages.clear();
        peaks_fit_steps().fit_regions = [&c](TextIn, float, float, std::int32_t, std::int32_t,
                                             PeaksOutputText&, float, std::int32_t, float, std::int32_t) {
            for (int k = 0; k < c.peaks; ++k) {
                // Within each whole three, high to low.
                const int reversed = k - k % 3 + 2 - k % 3;
                const int at = reversed < c.peaks ? reversed : k;
                add_peak({1.0F, 20.0F + 0.8F * static_cast<float>(at), 0.0F, 100.0F + static_cast<float>(at), 0.25F});
            }
            add_region(19.0F, 10.0F, 60.0F, 10.0F);
            return 0;
        };
        peak_table_reset();
        ASSERT_EQ(run("PEAKS /AUTO a.pro 10 40"), 0);
        EXPECT_EQ(shown_messages.back(), "PEAKS: " + std::to_string(c.peaks) + " peaks fitted in 1 region");
        // Each panel's own rows.
        const auto rows_of = [this, line](std::int32_t id) {
            std::int32_t x = 0, y = 0, w = 0, h = 0;
            StatusCode st = 0;
            WIN_AREA_RECT(id, x, y, w, h, st);
            std::vector<std::string> rows;
            for (std::int32_t row = 0; row < h / line; ++row) rows.push_back(area_text(id, 0, row * line + 1));
            return rows;
        };
        const std::vector<std::string> side = rows_of(kWinFrameInfo), below = rows_of(kWinReadout);
        // The rows named: the first ones, then the last ones of each panel.
        const auto last_filled = [](const std::vector<std::string>& rows) {
            std::vector<std::string> filled;
            for (const std::string& r : rows)
                if (!r.empty()) filled.push_back(r);
            return filled;
        };
        const std::vector<std::string> s = last_filled(side), b = last_filled(below);
        ASSERT_GE(s.size(), c.side.size());
        for (std::size_t k = 0; k + 1 < c.side.size(); ++k) EXPECT_EQ(s[k], c.side[k]);
        if (c.side.size() > 2) {
            EXPECT_EQ(s.back(), c.side.back());
        }
        EXPECT_EQ(s.size(), std::min<std::size_t>(13, static_cast<std::size_t>(c.peaks) + 1));
        ASSERT_EQ(b.empty(), c.below.empty());
        if (b.empty()) continue;
        EXPECT_EQ(b.front(), c.below.front());
        EXPECT_EQ(b.back(), c.below.back());
        if (c.below.size() > 2) {
            EXPECT_EQ(b[12], c.below[1]);
        }
        EXPECT_EQ(s.size() - 1 + b.size(), std::min<std::size_t>(static_cast<std::size_t>(c.peaks), 26));
    }
}

// The status line of a typed fit names the regions that hold no peak, from
// the first one's start to the last one's end.
TEST_F(Peaks, TypedAutoNamesTheRegionsWithoutAPeak) {
    struct Case {
        std::vector<std::array<float, 2>> more;  // regions added to the one with a peak
        const char* notice;
    };
    const Case cases[] = {
        {{}, "PEAKS: 2 peaks fitted in 1 region"},
        {{{{30.0F, 31.0F}}}, "PEAKS: 2 peaks fitted in 2 regions (see the PEAKS output); 1 without a peak (30.000 - 31.000)"},
        {{{{30.0F, 31.0F}}, {{33.5F, 34.25F}}},
         "PEAKS: 2 peaks fitted in 3 regions (see the PEAKS output); 2 without a peak (30.000 to 34.250)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        make_curve(ramp(60));
        peak_table_reset();
        shown_messages.clear();
        peaks_fit_steps().fit_regions = [&c](TextIn, float, float, std::int32_t, std::int32_t,
                                             PeaksOutputText&, float, std::int32_t, float, std::int32_t) {
            add_peaks();
            for (const auto& r : c.more) add_region(r[0], 10.0F, r[1], 10.0F);
            return 0;
        };
        ASSERT_EQ(run("PEAKS /AUTO a.pro 10 40"), 0);
        ASSERT_FALSE(shown_messages.empty());
        EXPECT_EQ(shown_messages.back(), c.notice);
    }
}

// The range forms take a curve's x as it is: on a curve of angles
// -360..360 degrees, on a curve in pixels the pixels it holds (a rectangle
// profile's columns run past 360), the field named for pixels when refused.
TEST_F(Peaks, RangeFormsTakeACurveInPixelsAtItsOwnX) {
    struct Case {
        std::int32_t kind;
        const char* line;
        const char* refused;  // "" accepted
    };
    const Case cases[] = {
        {kRawKindTwoTheta, "PEAKS /AUTO a.pro 362 662", "Two-theta begin ($2): 362 given, allowed range is -360 to 359"},
        {kRawKindTwoTheta, "PEAKS /AUTO a.pro 10 662", "Two-theta end ($3): 662 given, allowed range is -359 to 360"},
        {kRawKindTwoTheta, "PEAKS /AUTO a.pro 10 40", ""},
        {kRawKindTwoTheta, "PEAKS /ZOOM 362 662 0 50", "Zoom 2T-left ($1): 362 given, allowed range is -360 to 359"},
        {kRawKindStrip, "PEAKS /AUTO a.pro 362 662", ""},
        {kRawKindRows, "PEAKS /AUTO a.pro 362 662", ""},
        {kRawKindColumns, "PEAKS /AUTO a.pro 362 662", ""},
        {kRawKindColumns, "PEAKS /AUTO a.pro 16384 20000", "Pixel begin ($2): 16384 given, allowed range is 0 to 16383"},
        {kRawKindColumns, "PEAKS /AUTO a.pro 362 20000", "Pixel end ($3): 20000 given, allowed range is 1 to 16384"},
        {kRawKindColumns, "PEAKS /ZOOM 362 662 0 50", ""},
        {kRawKindStrip, "PEAKS /ZOOM 362 20000 0 50", "Zoom pixel right ($2): 20000 given, allowed range is 1 to 16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + ", kind " + std::to_string(c.kind));
        plot(ramp(500), 10.0F, 259.5F, 0.0F, 2000.0F);
        RawTrace& t = raw_trace();
        t.axis_kind = c.kind;
        t.x_start = 300.0F;
        t.x_step = 1.0F;
        t.x_end = 799.0F;
        steps.clear();
        pending_error_text().set("");
        const StatusCode st = run(c.line);
        if (*c.refused != 0) {
            EXPECT_NE(st, 0);
            EXPECT_EQ(trimmed(pending_error_text().str()), c.refused);
            EXPECT_TRUE(steps.empty());
            dialogs.errors.clear();
            continue;
        }
        ASSERT_EQ(st, 0) << pending_error_text().str();
        const bool zoom = std::string_view(c.line).find("/ZOOM") != std::string_view::npos;
        const float begin = zoom || c.kind != kRawKindTwoTheta ? 362.0F : 10.0F;
        const float end = zoom || c.kind != kRawKindTwoTheta ? 662.0F : 40.0F;
        if (zoom) {
            EXPECT_EQ(t.plot_limits[0], begin);
            EXPECT_EQ(t.plot_limits[1], end);
        } else {
            ASSERT_EQ(steps.size(), 2U);
            EXPECT_TRUE(steps[0].ends_with(" " + num(begin) + " " + num(end))) << steps[0];
        }
    }
}

// PEAKS /ZOOM asked for its limits offers those of the plot on screen, not
// the form's defaults (0..180, 0..100) whatever the curve; limits typed
// before and still inside the plot are offered again.
TEST_F(Peaks, ZoomFormOffersTheLimitsOfThePlotOnScreen) {
    struct Case {
        const char* before;  // a zoom typed first, "" none
        std::array<const char*, 4> offered;
    };
    const Case cases[] = {
        {"", {"20.000", "45.000", "5.000", "900.000"}},
        {"PEAKS /ZOOM 22 30 10 500", {"22.000", "30.000", "10.000", "500.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        peaks_zoom_reset();
        plot(ramp(500), 20.0F, 45.0F, 5.0F, 900.0F);
        if (*c.before != 0) {
            ASSERT_EQ(run(c.before), 0) << pending_error_text().str();
            plot(ramp(500), 20.0F, 45.0F, 5.0F, 900.0F);
        }
        std::array<std::string, 4> offered;
        dialogs.expect_dialog([&](ScriptedDialog& d) {
            const PeaksZoomParams& p = peaks_zoom_params();
            for (std::size_t i = 0; i < 4; ++i) offered[i] = trimmed(p.values[i].str());
            d.press_escape();
        });
        EXPECT_EQ(run("PEAKS /ZOOM"), kParamCancelled);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(offered[i], c.offered[i]) << i;
    }
}

// Typed PEAKS /ZOOM limits are taken in whichever order they come; a range
// of one value is refused in words, and a right zoom after it is taken.
TEST_F(Peaks, ZoomTakesItsLimitsInAnyOrder) {
    const struct {
        const char* line;
        std::array<float, 4> limits;  // the plot's after it
        const char* refused;          // "" when taken
    } cases[] = {
        {"PEAKS /ZOOM 22 30 10 500", {22.0F, 30.0F, 10.0F, 500.0F}, ""},
        {"PEAKS /ZOOM 30 22 10 500", {22.0F, 30.0F, 10.0F, 500.0F}, ""},
        {"PEAKS /ZOOM 22 30 500 10", {22.0F, 30.0F, 10.0F, 500.0F}, ""},
        {"PEAKS /ZOOM 30 22 500 10", {22.0F, 30.0F, 10.0F, 500.0F}, ""},
        {"PEAKS /ZOOM 30 30 10 500", {20.0F, 45.0F, 5.0F, 900.0F}, "Zoom left and right are both 30: "},
        {"PEAKS /ZOOM 22 30 10 10", {20.0F, 45.0F, 5.0F, 900.0F}, "Zoom minimum and maximum are both 10: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        peaks_zoom_reset();
        plot(ramp(500), 20.0F, 45.0F, 5.0F, 900.0F);
        const StatusCode st = run(c.line);
        if (*c.refused != '\0') {
            EXPECT_EQ(st, -1);
            EXPECT_EQ(trimmed(pending_error_text().str()), std::string(c.refused) + "a zoom needs two different limits");
        } else {
            EXPECT_EQ(st, 0) << pending_error_text().str();
        }
        EXPECT_EQ(raw_trace().plot_limits, c.limits);
        ASSERT_EQ(run("PEAKS /ZOOM 22 30 10 500"), 0) << pending_error_text().str();
        EXPECT_EQ(raw_trace().plot_limits, (std::array<float, 4>{22.0F, 30.0F, 10.0F, 500.0F}));
    }
}

// A search that finds nothing says so in the output text (so in the log)
// with where it looked, the width and significance it used and what to
// change; without peaks the status line keeps it as well.  A refinement
// says nothing of the kind.
TEST_F(Peaks, SearchThatFindsNothingSaysWhatItTried) {
    struct Case {
        const char* line;
        StatusCode find, status;
        std::vector<std::string> said;  // the lines after this run's own
        const char* notice;             // "" none
        std::string_view find_error = "no regions here";
        bool long_region = false;  // the curve steps up from 0 at 12.5 and one region runs on to 23
    };
    const Case cases[] = {
        {"PEAKS /AUTO a.pro 1 25", 0, 0,
         {"", "***** No peaks found ***** in 2 regions from 1.000 to 25.000 degrees",
          "Tried initial FWHM 0.300 and peak significance 1.00;",
          "set /FWHM to the peaks' own width, or for weaker peaks lower /PEAKSIG."},
         "PEAKS: no peaks found with FWHM 0.300, PEAKSIG 1.00 (see the PEAKS output)"},
        {"PEAKS /AUTO a.pro 1 25 /FWHM=0.12 /BKGDSIG=3", -1, -1,
         {"", "***** No regions found ***** from 1.000 to 25.000 degrees",
          "Searched with FWHM 0.120 and background significance 3.00;",
          "for weaker peaks lower /BKGDSIG, for narrower or broader ones set /FWHM."},
         ""},
        // Every rise was dropped for the width: the width is named.
        {"PEAKS /AUTO a.pro 1 25 /FWHM=1.5 /BKGDSIG=3", -1, -1,
         {"", "***** No regions found ***** from 1.000 to 25.000 degrees",
          "Searched with FWHM 1.500 and background significance 3.00;",
          "every rise above the background was narrower than 0.8 x FWHM: lower /FWHM."},
         "", kPeakRegionsTooNarrow},
        {"PEAKS /REFINE a.pro", 0, 0, {}, ""},
        // A region over the points a fit takes, begun at a beam stop's edge:
        // its length is the cause, and where the curve steps up is named.
        {"PEAKS /AUTO a.pro 10 24.99", 0, 0,
         {"", "***** No peaks found ***** in 1 region from 10.000 to 24.990 degrees",
          "Region #1 (12.400 - 23.000) holds over 1024 points: too long to fit.",
          "The curve steps up at 12.500, as at a beam stop's edge: start the range past it."},
         "PEAKS: no peaks found, region 12.400 - 23.000 too long (see the PEAKS output)", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        make_curve(ramp(60));
        peak_table_reset();
        if (c.long_region) {
            // 1500 points from 10 by 0.01: 0 counts to 12.5, then 100.
            std::vector<float> v(1500, 100.0F);
            std::fill(v.begin(), v.begin() + 250, 0.0F);
            make_curve(v);
            raw_trace().x_step = 0.01F;
            raw_trace().x_end = 24.99F;
            add_region(12.4F, 0.0F, 23.0F, 100.0F);
        } else {
            add_region(12.0F, 10.0F, 14.0F, 12.0F);
            add_region(20.0F, 10.0F, 22.0F, 12.0F);
        }
        shown_messages.clear();
        find_status = c.find;
        find_error = c.find_error;
        ASSERT_EQ(run(c.line), c.status);
        std::vector<std::string> lines;
        for (const auto& l : peaks_output().lines) lines.emplace_back(text_trim(l.view()));
        const std::size_t own = c.line[7] == 'R' ? 1 : (c.find == 0 ? 2 : 1);
        ASSERT_EQ(lines.size(), own + c.said.size());
        for (std::size_t k = 0; k < c.said.size(); ++k) EXPECT_EQ(lines[own + k], c.said[k]);
        const auto noticed = std::count_if(
            shown_messages.begin(), shown_messages.end(),
            [](const std::string& m) { return m.rfind("PEAKS: no ", 0) == 0; });
        EXPECT_EQ(noticed, *c.notice != 0 ? 1 : 0);
        if (*c.notice != 0) {
            EXPECT_EQ(shown_messages.back(), c.notice);
        }
    }
}

// A search that meets more regions than the table holds stops there: the
// summary names the range it searched and why it ended; with no curve in
// memory the fit run says so and runs no step.
TEST_F(Peaks, AStoppedSearchAndNoCurveSaySo) {
    struct Case {
        const char* line;
        bool curve;
        bool fitted;                    // the fit step adds peaks
        StatusCode status;
        std::vector<std::string> said;  // the output's last lines
        const char* notice;             // the status line's last text
    };
    const Case cases[] = {
        {"PEAKS /AUTO a.pro 10 170 /FWHM=1 /BKGDSIG=3", true, false, 0,
         {"***** No peaks found ***** in 50 regions from 10.000 to 161.000 degrees",
          "The search stopped there: it keeps at most 50 regions.",
          "Tried initial FWHM 1.000 and peak significance 1.00;",
          "set /FWHM to the peaks' own width, or for weaker peaks lower /PEAKSIG."},
         "PEAKS: no peaks found (see the PEAKS output); search stopped at 161.000 (over 50 regions)"},
        {"PEAKS /AUTO a.pro 10 170 /FWHM=1 /BKGDSIG=3", true, true, 0, {},
         "PEAKS: 2 peaks fitted in 51 regions (see the PEAKS output); search stopped at 161.000; 48 "
         "without a peak (10.000 to 160.500)"},
        {"PEAKS /AUTO a.pro 10 170", false, false, -1, {}, ""},
        {"PEAKS /REFINE a.pro", false, false, -1, {}, ""},
    };
    peaks_fit_steps().find_regions = PEAKS_FIND_REGIONS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // 310 points from 10.0 by 0.5, a spike every six points from the
        // third: the 51st at point 303, 161 degrees.
        std::vector<float> y(310, 100.0F);
        for (std::size_t k = 0; k < 51; ++k) y[2 + 6 * k] = 200.0F;
        make_curve(y);
        if (!c.curve) raw_trace_reset();
        peak_table_reset();
        PEAKS_RESET_OUTPUT(peaks_output());
        shown_messages.clear();
        steps.clear();
        pending_error_text().set("");
        fit_regions_adds_peaks = c.fitted;
        ASSERT_EQ(run(c.line), c.status);
        if (!c.curve) {
            EXPECT_EQ(trimmed(pending_error_text().str()), "No curve in memory");
            EXPECT_TRUE(steps.empty());
            EXPECT_TRUE(peaks_output().lines.empty());
            continue;
        }
        const auto& out = peaks_output().lines;
        ASSERT_GE(out.size(), c.said.size());
        for (std::size_t k = 0; k < c.said.size(); ++k)
            EXPECT_EQ(trimmed(out[out.size() - c.said.size() + k].str()), c.said[k]);
        ASSERT_FALSE(shown_messages.empty());
        EXPECT_EQ(shown_messages.back(), c.notice);
    }
}

// A width the search cannot take is refused in words that name it and
// the range that is taken, before the peaks in memory are cleared; the
// next search without /FWHM runs with the width used last.
TEST_F(Peaks, AWidthTheSearchCannotTakeIsRefusedWithTheRangeItTakes) {
    peaks_fit_steps_reset();
    ASSERT_EQ(PEAKS_SIMULATE_PROFILE(1, 2, 26.6F, 0.0F, 0.0F), 0);
    const struct {
        const char* fwhm;
        const char* said;
    } cases[] = {
        {"/FWHM=0", "Initial FWHM (/FWHM): 0 given, allowed range is 0.001 to 15"},
        {"/FWHM=-1", "Initial FWHM (/FWHM): -1 given, allowed range is 0.001 to 15"},
        {"/FWHM=15.5", "Initial FWHM (/FWHM): 15.5 given, allowed range is 0.001 to 15"},
        // A record read back from an older configuration.
        {"", "Initial FWHM (/FWHM): 0 given, allowed range is 0.001 to 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fwhm);
        make_curve(ramp(20));
        add_peaks();
        const std::int32_t peaks = peak_table().peak_count;
        const float before = peaks_auto_params().numbers[4];
        if (*c.fwhm == '\0') peaks_auto_params().numbers[4] = 0.0F;
        EXPECT_EQ(run(std::string("PEAKS /AUTO a.pro 20.5 32.5 /BKGDSIG=0.5 ") + c.fwhm), -1);
        EXPECT_EQ(trimmed(pending_error_text().str()), c.said);
        EXPECT_EQ(peak_table().peak_count, peaks);
        if (*c.fwhm != '\0') {
            EXPECT_EQ(peaks_auto_params().numbers[4], before);
        }
        peaks_auto_params().numbers[4] = 0.3F;
    }
}

TEST_F(Peaks, ClearWithNoQuadrantClearsTheRecordsButNoScreenArea) {
    make_curve(ramp(20));
    add_peaks();
    const std::vector<std::uint8_t> before = image_pixels();
    EXPECT_EQ(run("PEAKS /CLEAR -1"), 0);
    EXPECT_EQ(raw_trace().present & 1, 0);
    EXPECT_EQ(peak_table().peak_count, 0);
    EXPECT_EQ(peak_table().region_count, 0);
    EXPECT_EQ(image_pixels(), before);
}

TEST_F(Peaks, SaveWritesTheReport) {
    recording = true;
    add_peaks();
    const std::string file = dir / "p.pks";
    const auto sets = [this] {
        const std::string text = dir.read("p.pks");
        std::size_t n = 0;
        for (std::size_t at = text.find(kPeakReportBanner); at != std::string::npos;
             at = text.find(kPeakReportBanner, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(run("PEAKS /SAVE \"" + file + "\""), 0);
    EXPECT_EQ(run("PEAKS /SAVE \"" + file + "\" /APPEND"), 0);
    EXPECT_EQ(sets(), 2U);
    ASSERT_EQ(recorded.size(), 2U);
    EXPECT_EQ(recorded[0], "PEAKS /SAVE \"" + file + "\"");
    EXPECT_EQ(recorded[1], "PEAKS /SAVE \"" + file + "\" /APPEND");
    EXPECT_EQ(run("PEAKS /SAVE \"" + file + "\""), 0);  // overwrites
    EXPECT_EQ(sets(), 1U);
}

// The table keeps the curve its peaks were found on.  /SAVE refuses, and
// writes nothing, with no peaks at all, or with another curve in memory (its
// text naming both curves and what tells them apart); the same curve read
// again is the same curve, and peaks kept over a PEAKS /CLEAR of the curve
// are saved under the header of theirs.
TEST_F(Peaks, SaveRefusesNoPeaksAndPeaksOfAnotherCurve) {
    peaks_fit_steps().find_regions = PEAKS_FIND_REGIONS;
    fit_regions_adds_peaks = true;
    const std::string file = dir / "x.pks";
    struct Case {
        const char* name;
        std::function<void(const RawTrace& clean)> then;  // after the fit on "clean"
        StatusCode status;
        std::vector<std::string> said;  // in the refusal, or in the report written
    };
    const auto flat = [] {
        make_curve(std::vector<float>(200, 7.0F));
        RAW_SET_TITLE(raw_trace(), "flat");
    };
    // The curve read again: the same records and counts, a new curve.
    const auto again = [](const RawTrace& clean, float changed) {
        RAW_CLEAR_HEADER(raw_trace());
        const std::uint64_t serial = raw_trace().serial;
        raw_trace() = clean;
        raw_trace().serial = serial;
        raw_trace().intensities[40] += changed;
    };
    // The table written to a report, cleared and read again from it.
    const auto reload_report = [&] {
        const std::string r = dir / "r.pks";
        ASSERT_EQ(PEAKS_WRITE_REPORT(r, 0), 0);
        peak_table_reset();
        float xs = 0.0F, xe = 0.0F, step = 0.0F;
        ASSERT_EQ(PEAKS_READ_REPORT(r, 1, xs, xe, step), 0);
    };
    const Case cases[] = {
        {"another curve, on which a search found nothing",
         [&](const RawTrace&) {
             flat();
             (void)run("PEAKS /AUTO a.pro 20.5 32.5 /BKGDSIG=0.5");
         },
         -1, {"The peaks are those of \"clean\", not of the curve in memory \"flat\""}},
        {"the same curve read again", [&](const RawTrace& clean) { again(clean, 0.0F); }, 0,
         {"Title: clean", "|  26.640V"}},
        {"the same title over another range",
         [&](const RawTrace& clean) {
             again(clean, 0.0F);
             raw_trace().x_start += 1.0F;
             raw_trace().x_end += 1.0F;
         },
         -1, {"The peaks are those of \"clean\" at 20.25-32.95 by 0.05, not of the curve in memory at "
              "21.25-33.95 by 0.05"}},
        {"the same title and range, other counts", [&](const RawTrace& clean) { again(clean, 50.0F); },
         -1, {"The peaks are those of \"clean\", not of the curve in memory: same title and range, "
              "other counts; find them again or PEAKS /CLEAR"}},
        {"the same curve read again later", [&](const RawTrace& clean) {
             again(clean, 0.0F);
             raw_trace().file_header.set_text(raw_file::kTime, raw_file::kTimeSize, "23:59:59");
         }, 0, {"Title: clean"}},
        {"the same counts under another anode", [&](const RawTrace& clean) {
             again(clean, 0.0F);
             raw_trace().file_header.set_text(raw_file::kAnode, raw_file::kAnodeSize, "Mo");
         }, -1, {"\"clean\", not of the curve in memory: same title, range and counts, other header values"}},
        {"the curve cleared, the peaks kept",
         [&](const RawTrace&) { (void)run("PEAKS /CLEAR -1 /PEAKS_SAVE"); }, 0,
         {"Title: clean", "Range:  20.250 to  32.950  Step:0.050  Time:       1.0", "|  26.640V"}},
        // A report loaded for the curve follows the rule of peaks found on it.
        {"a report of it loaded, then another curve",
         [&](const RawTrace&) {
             reload_report();
             flat();
         },
         -1, {"The peaks are those of \"clean\", not of the curve in memory \"flat\""}},
        {"a report of it loaded, then the same curve read again",
         [&](const RawTrace& clean) {
             reload_report();
             again(clean, 0.0F);
         },
         0, {"Title: clean", "|  26.640V"}},
        {"cleared", [&](const RawTrace&) { (void)run("PEAKS /CLEAR -1 /DATA_SAVE"); }, -1,
         {"No peaks in memory to save"}},
        {"a search that finds regions only",
         [&](const RawTrace&) {
             fit_regions_adds_peaks = false;
             (void)run("PEAKS /AUTO a.pro 20.5 32.5 /BKGDSIG=0.5");
             fit_regions_adds_peaks = true;
         },
         -1, {"No peaks in memory to save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PEAKS_SIMULATE_PROFILE(1, 2, 26.6F, 0.0F, 0.0F), 0);
        RAW_SET_TITLE(raw_trace(), "clean");
        ASSERT_EQ(run("PEAKS /AUTO a.pro 20.5 32.5 /BKGDSIG=0.5"), 0) << pending_error_text().str();
        ASSERT_GT(peak_table().peak_count, 0);
        const auto clean = std::make_unique<RawTrace>(raw_trace());
        c.then(*clean);
        std::remove(file.c_str());
        pending_error_text().set("");
        EXPECT_EQ(run("PEAKS /SAVE \"" + file + "\" /APPEND=N"), c.status);
        const std::string text = c.status != 0 ? pending_error_text().str() : dir.read("x.pks");
        for (const std::string& w : c.said) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
    // Nothing at all in memory, as in a fresh run.
    peak_table_reset();
    raw_trace_reset();
    EXPECT_EQ(run("PEAKS /SAVE \"" + file + "\" /APPEND=N"), -1);
    EXPECT_EQ(pending_error_text().str().rfind("No peaks in memory to save", 0), 0U);
}

TEST_F(Peaks, ProfileFileGivesTheAutoFormsValues) {
    EXPECT_EQ(run("PEAKS /REFINE cal.pro /FLAG=2 /ASPLIT=0.25 /RATIO=0.4"), 0);
    FixedText<80> file;
    float fwhm = 0.0F, split = 0.0F, ratio = 0.0F;
    std::int32_t wavelengths = 0;
    EXPECT_EQ(PEAKS_PROFILE_FILE(file.span(), fwhm, wavelengths, split, ratio), 0);
    EXPECT_EQ(trimmed(file.str()), "cal.pro");
    EXPECT_FLOAT_EQ(fwhm, 0.3F);
    EXPECT_EQ(wavelengths, 2);
    EXPECT_FLOAT_EQ(split, 0.25F);
    EXPECT_FLOAT_EQ(ratio, 0.4F);
}

// ---- Configuration records ---------------------------------------------------------------

TEST_F(Peaks, RecordsRoundTripAndRefuseAnotherCount) {
    struct Case {
        const char* name;
        StatusCode (*save)();
        StatusCode (*load)();
        FixedText<80>& (*value)();  // the first value of the form
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"clear", PEAKS_CLEAR_SAVE_DEFAULTS, PEAKS_CLEAR_LOAD_DEFAULTS,
         []() -> FixedText<80>& { return peaks_clear_params().values[0]; }, 6},
        {"save", PEAKS_SAVE_SAVE_DEFAULTS, PEAKS_SAVE_LOAD_DEFAULTS,
         []() -> FixedText<80>& { return peaks_save_params().values[0]; }, 2},
        {"auto", PEAKS_AUTO_SAVE_DEFAULTS, PEAKS_AUTO_LOAD_DEFAULTS,
         []() -> FixedText<80>& { return peaks_auto_params().values[0]; }, 11},
        {"zoom", PEAKS_ZOOM_SAVE_DEFAULTS, PEAKS_ZOOM_LOAD_DEFAULTS,
         []() -> FixedText<80>& { return peaks_zoom_params().values[0]; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.value().set("3");
        round_trip(c.save, [] { peaks_cmd_reset(); peaks_zoom_reset(); }, c.load);
        EXPECT_EQ(c.value().str(), "3");
        // A record of one text more: refused, the values stay.
        StatusCode st = 0;
        CFG_OPEN(dir / "other._sc", " ", "NEW", st);
        ASSERT_EQ(st, 0);
        std::vector<FixedText<80>> texts(c.count + 1, FixedText<80>("9"));
        CFG_WRITE_RECORD(static_cast<std::int32_t>(texts.size()),
                         std::span<const FixedText<80>>(texts), st);
        CFG_CLOSE(st);
        CFG_OPEN(dir / "other._sc", " ", "OLD", st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(c.load(), 1033);
        CFG_CLOSE(st);
        EXPECT_EQ(c.value().str(), "3");
    }
}

// ---- Zoom ------------------------------------------------------------------------

class PeaksZoom : public Peaks {
protected:
    void simulate() {
        ASSERT_EQ(PEAKS_SIMULATE_PROFILE(1, 1, 26.6F, 0.0F, 0.0F), 0);
        StatusCode st = 0;
        std::int32_t aw = 0, ah = 0;
        WIN_AREA_RECT(raw_trace().plot_window, ax, ay, aw, ah, st);
        WIN_SELECT(raw_trace().plot_window, st);
        PLT_GET_AREA(x0, y0, w, h);
        PLT_GET_RANGE(xmin, ymin, xmax, ymax);
        std::int32_t tw = 0, th = 0, td = 0;
        WIN_SELECT(kWinReadout, st);
        V_TEXT_EXTENT("M", tw, th, td);
        line = th + td;
    }
    // Client pixels of a two-theta and an intensity on the plot.
    std::int32_t px(float v) const {
        return ax + x0 + static_cast<std::int32_t>(std::lround((v - xmin) * w / (xmax - xmin)));
    }
    std::int32_t py(float v) const {
        return ay + y0 + static_cast<std::int32_t>(std::lround((ymax - v) * h / (ymax - ymin)));
    }
    float dx() const { return (xmax - xmin) / static_cast<float>(w) + 0.051F; }
    float dy() const { return (ymax - ymin) / static_cast<float>(h) + 0.051F; }
    static bool on_tenths(float v) { return std::fabs(v * 10.0F - std::round(v * 10.0F)) < 1e-3F * std::max(1.0F, std::fabs(v)); }
    std::size_t shown(std::string_view m) const {
        return static_cast<std::size_t>(std::count(shown_messages.begin(), shown_messages.end(), std::string(m)));
    }

    std::int32_t ax = 0, ay = 0, x0 = 0, y0 = 0, w = 0, h = 0, line = 1;
    float xmin = 0.0F, xmax = 0.0F, ymin = 0.0F, ymax = 0.0F;
};

TEST_F(PeaksZoom, NoPlottedCurve) {
    // A curve in memory that is not drawn is not called missing.
    make_curve(ramp(20));  // in memory, never drawn
    EXPECT_EQ(run("PEAKS /ZOOM 20 30 0 50"), -1);
    EXPECT_EQ(trimmed(pending_error_text().str()), "No curve plotted: PEAKS /LOAD $DATA plots the curve in memory first");
    raw_trace_reset();
    EXPECT_EQ(run("PEAKS /ZOOM 20 30 0 50"), -1);
    EXPECT_EQ(trimmed(pending_error_text().str()), "No curve in memory");
}

TEST_F(PeaksZoom, CommandLineLimits) {
    simulate();
    const RawTrace& t = raw_trace();
    struct Case {
        const char* line;
        std::array<float, 4> want;  // NAN: the curve's own
        const char* restore;
    };
    const float nan = NAN;
    const std::vector<Case> cases = {
        {"PEAKS /ZOOM 22.03 30.07 1.23 50.06", {22.03F, 30.07F, 1.23F, 50.06F}, "N"},
        {"PEAKS /ZOOM 30 22 0 50", {22.0F, 30.0F, 0.0F, 50.0F}, "N"},   // taken in order
        {"PEAKS /ZOOM 22 30 60 50", {22.0F, 30.0F, 50.0F, 60.0F}, "N"},
        {"PEAKS /ZOOM 22 30 0 50 /RESTORE", {nan, nan, nan, nan}, "Y"},
        {"PEAKS /ZOOM 22 30 0 50", {22.0F, 30.0F, 0.0F, 50.0F}, "N"},   // /RESTORE reset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        simulate();
        ASSERT_EQ(run(c.line), 0) << pending_error_text().str();
        const PeaksZoomParams& p = peaks_zoom_params();
        const std::array<float, 4> own{t.x_start, t.x_end, t.y_min, t.y_max};
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const float got = t.plot_limits[i];
            EXPECT_EQ(p.numbers[i], got);
            EXPECT_EQ(p.values[i].str(), trimmed(readout_fixed(got, 10, 3)));
            // Typed limits are drawn as typed.
            EXPECT_EQ(got, std::isnan(c.want[i]) ? own[i] : c.want[i]);
        }
        EXPECT_EQ(p.values[4].str(), c.restore);
        EXPECT_FALSE(host.pointer_confined());
        // The readouts show the limits typed, not the box's pixels.
        if (std::isnan(c.want[0])) continue;
        EXPECT_EQ(area_text(kWinReadout, 0, line + 1).substr(0, 18),
                  readout_real_text("Begin   ", c.want[0]).substr(0, 18));
        EXPECT_EQ(area_text(kWinReadout, 0, 6 * line + 1).substr(0, 18),
                  readout_real_text("Maximum ", c.want[3]).substr(0, 18));
    }
}

TEST_F(PeaksZoom, DragTheCornersThenAccept) {
    simulate();
    host.mouse_move(px(24.0F), py(40.0F), 0, 100);
    host.type("\x10", 200);  // print key: the corner again
    host.click(kButtonLeft, 0, 0, 300);
    host.mouse_move(px(28.0F), py(10.0F), 0, 400);
    host.click(kButtonLeft, 0, 0, 600);
    float l = 22.0F, r = 30.0F, lo = 0.0F, hi = 50.0F;
    std::int32_t restore = 0;
    EXPECT_EQ(PEAKS_ZOOM_MOUSE(0, l, r, lo, hi, 1, restore), 0);
    EXPECT_NEAR(l, 24.0F, dx());
    EXPECT_NEAR(r, 28.0F, dx());
    EXPECT_NEAR(hi, 40.0F, dy());
    EXPECT_NEAR(lo, 10.0F, dy());
    EXPECT_EQ(restore, 0);
    EXPECT_EQ(raw_trace().plot_limits, (std::array<float, 4>{l, r, lo, hi}));
    EXPECT_EQ(area_text(kWinReadout, 0, line + 1).substr(0, 18), readout_real_text("Begin   ", l).substr(0, 18));
    EXPECT_EQ(area_text(kWinReadout, 0, 2 * line + 1).substr(0, 18), readout_real_text("End     ", r).substr(0, 18));
    EXPECT_EQ(area_text(kWinReadout, 0, 5 * line + 1).substr(0, 18), readout_real_text("Minimum ", lo).substr(0, 18));
    EXPECT_EQ(area_text(kWinReadout, 0, 6 * line + 1).substr(0, 18), readout_real_text("Maximum ", hi).substr(0, 18));
    EXPECT_EQ(trimmed(area_text(kWinReadout, 0, 1)), "Two-theta range");
    EXPECT_EQ(trimmed(area_text(kWinReadout, 0, 4 * line + 1)), "Intensity range");
    EXPECT_EQ(shown(kZoomUpperLeftMessage), 2U);
    EXPECT_EQ(shown(kZoomLowerRightMessage), 1U);
    EXPECT_EQ(shown_messages.back(), "");
    EXPECT_FALSE(host.pointer_confined());
}

TEST_F(PeaksZoom, RestoreKeyAndCancelledDrags) {
    // R: the whole curve.
    simulate();
    host.mouse_move(px(24.0F), py(40.0F), 0, 100);
    host.type("r", 200);
    float l = 22.0F, r = 30.0F, lo = 0.0F, hi = 50.0F;
    std::int32_t restore = 0;
    EXPECT_EQ(PEAKS_ZOOM_MOUSE(0, l, r, lo, hi, 1, restore), 0);
    EXPECT_EQ(restore, 1);
    const RawTrace& t = raw_trace();
    EXPECT_EQ((std::array<float, 4>{l, r, lo, hi}),
              (std::array<float, 4>{t.x_start, t.x_end, t.y_min, t.y_max}));

    // The right button, or a break, in either phase: nothing changes and the
    // box is gone.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        simulate();
        const std::vector<std::uint8_t> before = image_pixels();
        const std::array<float, 4> limits = t.plot_limits;
        host.mouse_move(px(24.0F), py(40.0F), 0, 100);
        if (k == 1) host.click(kButtonLeft, 0, 0, 200);
        if (k == 2) host.schedule(250, [] { BRK_SET(1); });
        host.mouse_move(px(26.0F), py(30.0F), 0, 300);
        if (k != 2) host.click(kButtonRight, 0, 0, 400);
        l = 22.0F, r = 30.0F, lo = 0.0F, hi = 50.0F;
        restore = 0;
        EXPECT_EQ(PEAKS_ZOOM_MOUSE(0, l, r, lo, hi, 1, restore), 1029);
        EXPECT_EQ((std::array<float, 4>{l, r, lo, hi}), (std::array<float, 4>{22.0F, 30.0F, 0.0F, 50.0F}));
        EXPECT_EQ(t.plot_limits, limits);
        EXPECT_EQ(image_pixels(), before);
        EXPECT_FALSE(host.pointer_confined());
        BRK_SET(0);
    }
}

}  // namespace
}  // namespace drav
