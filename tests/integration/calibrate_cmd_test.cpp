// CALIBRATE on a displayed frame with a known beam geometry: the form's
// start values from the header, the header update after one and two runs,
// the configuration question, the log block, the script record, the
// chooser, the ring display driven by the pointer and the keys, and the fit
// that a zoomed display skips.
#include "integration/calibrate_cmd.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "settings/system_config.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/verb_fixture.h"
#include "frames/frame_image.h"
#include "frames/hdr_catalogue.h"
#include "integration/calibrate_fit.h"
#include "integration/integrate_bin.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/test_env.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/events.h"
#include "ui/keys.h"
#include "ui/screen_areas.h"
#include "ui/dlg_layout.h"
#include "ui/scripted_dialog_host.h"
#include "ui/test_host.h"
#include "drav_source_dir.h"
#include "integration/test_frame_side.h"

namespace drav {
namespace {

using test::kSide;
// Two strong lines and a weak one of the standard, with a title line.
constexpr const char* kStandard =
    "Test standard\n3.47998   62.07\n2.55099   96.53\n1.96417    1.44\n";

class Calibrate : public test::VerbFixture {
protected:
    void SetUp() override {
        test::VerbFixture::SetUp();
        calibrate_reset();
        log_reset();
        env_.unset("TEKO$SERVICE");
        env_.set("DRAV$SYSDATA", dir.path() + "/");
        dir.write("std.std", kStandard);
        log_services().net_is_connected = [] { return 1; };
        log_services().net_send_line = [this](std::int32_t, TextIn text) {
            log.emplace_back(text_trim(text));
            return 0;
        };
        calibrate_services().ask_yes_no = [this](TextIn question, StatusCode& status) {
            questions.emplace_back(text_trim(question));
            status = yes ? 0 : 1029;
        };
        calibrate_services().audit_log = [this](TextIn text) {
            audits.emplace_back(text_trim(text));
            return 0;
        };
        calibrate_services().tell = [this](TextIn text) { told.emplace_back(text); };
        // A fit integrates small sectors: one thread each.
        integrate_bin_services().threads = 1;
    }
    void TearDown() override {
        BRK_SET(0);
        integrate_bin_services_reset();
        calibrate_reset();
        log_reset();
        log_services_reset();
        test::VerbFixture::TearDown();
    }
    // A flat frame with the beam at column 256, CENTER y 255 (row 256 from
    // the top), DISTANC 6 cm (380 pixels), the given swing and zoom.
    void show(float swing = 0.0F, float magnification = 1.0F, const char* type = "UNWARPED",
              const std::function<std::int32_t(std::int32_t, std::int32_t)>& counts = nullptr) {
        write_frame("c.mfrm", kSide,
                    [&](std::int32_t r, std::int32_t c) { return counts ? counts(r, c) : 100; },
                    [&](HeaderBuffer& h) {
                        StatusCode st = 0;
                        put(h, kHdrAngles, std::array<float, 4>{swing, 0.0F, 0.0F, 0.0F});
                        put(h, kHdrCenter, std::array<float, 2>{256.0F, 255.0F});
                        put(h, kHdrDistanc, std::array<float, 1>{6.0F});
                        put(h, kHdrWavelen3, std::array<float, 3>{1.54184F, 1.54056F, 1.54439F});
                        put(h, kHdrZoom, std::array<float, 3>{0.0F, 0.0F, magnification});
                        put(h, kHdrLinear, std::array<float, 2>{1.0F, 0.0F});
                        HDR_PUT_TEXT(h, kHdrType, type, 0, st);
                        HDR_PUT_TEXT(h, kHdrBitmask, "$NULL", 0, st);
                        ASSERT_EQ(st, 0);
                    });
        ASSERT_EQ(DISPLAY_FRAME(1, spec("c.mfrm"), 0, 0, 1000, kSide / 2, kSide / 2, 1), 0);
    }
    template <std::size_t N>
    static void put(HeaderBuffer& h, const HeaderItemKey& key, const std::array<float, N>& v) {
        StatusCode st = 0;
        HDR_PUT_NUM(h, key, std::span<const float>(v), st);
        ASSERT_EQ(st, 0);
    }
    StatusCode run(const std::string& line, std::int32_t mode = 1) {
        read_line(line);
        return CALIBRATE_CMD(mode);
    }
    std::array<float, 6> detpar() const {
        std::array<float, 6> v{};
        StatusCode st = 0;
        HDR_GET_NUM(FrameHeader, kHdrDetpar, std::span<float>(v), st);
        EXPECT_EQ(st, 0);
        return v;
    }
    std::string type() const {
        FixedText<80> t;
        StatusCode st = 0;
        HDR_GET_TEXT(FrameHeader, kHdrType, t.span(), 0, st);
        return std::string(text_trim(t.view()));
    }
    std::string value(std::size_t k) const {
        return std::string(text_trim(calibrate_params().values[k].view()));
    }
    std::string logged(const std::string& label) const {
        for (const std::string& l : log)
            if (l.rfind(label, 0) == 0) return l;
        return "";
    }
    PixelRect image_rect() {
        PixelRect r{};
        StatusCode st = 0;
        WIN_AREA_RECT(kWinImage, r.x, r.y, r.w, r.h, st);
        return r;
    }

    std::vector<std::string> log;
    std::vector<std::string> questions;
    std::vector<std::string> audits;
    std::vector<std::string> told;
    bool yes = true;
};

// ---- The command ----------------------------------------------------------------------

TEST_F(Calibrate, HeaderStartValuesDetparAndTypeOverTwoRuns) {
    show();
    const std::string file = "std";
    ASSERT_EQ(run("CALIBRATE " + file + " /DISTANCE=6.5 /X=260 /Y=250 /ANGLE=1"), 0)
        << pending_error_text().str();
    // The form's start values came from the header (the distance with 3
    // decimals, the others with 2, left-justified); the given ones replaced
    // them.
    EXPECT_EQ(value(2), "6.5");
    const std::array<float, 6> first = detpar();
    EXPECT_FLOAT_EQ(first[0], 4.0F);
    EXPECT_FLOAT_EQ(first[1], -5.0F);
    EXPECT_FLOAT_EQ(first[2], 0.5F);
    EXPECT_FLOAT_EQ(first[3], 1.0F);
    EXPECT_EQ(type(), "UNWARPED, CALIBRATED");

    // The second run starts from the header plus DETPAR and keeps it.
    ASSERT_EQ(run("CALIBRATE " + file), 0);
    EXPECT_EQ(value(2), "6.500");
    EXPECT_EQ(value(4), "1.00");
    EXPECT_EQ(value(6), "260.00");
    EXPECT_EQ(value(7), "250.00");
    EXPECT_EQ(detpar(), first);
    EXPECT_EQ(type(), "UNWARPED, CALIBRATED, CALIBRATED");
}

TEST_F(Calibrate, TypeNeverGrowsPastEightyCharacters) {
    const std::string long_type = "UNWARPED" + std::string(62, 'x');  // 70 characters
    show(0.0F, 1.0F, long_type.c_str());
    ASSERT_EQ(run("CALIBRATE std"), 0);
    EXPECT_EQ(type(), long_type);
}

TEST_F(Calibrate, LogBlockAndScriptRecord) {
    show();
    ASSERT_EQ(run("CALIBRATE std /DISTANCE=6.5 /X=260.25 /Y=250"), 0) << pending_error_text().str();
    EXPECT_EQ(logged("!> CALIBRATE Statistics:  ").rfind("!> CALIBRATE Statistics:  ", 0), 0U);
    EXPECT_EQ(logged("!> Calibration file:   "), "!> Calibration file:   std");
    EXPECT_EQ(logged("!> Detector distance:  "), "!> Detector distance:       6.500");
    EXPECT_EQ(logged("!> Detector angle:     "), "!> Detector angle:          0.000");
    EXPECT_EQ(logged("!> Detector center:    "), "!> Detector center:       260.250   250.000");
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.front().rfind("CALIBRATE", 0), 0U);
    bool all = false;
    for (const std::string& l : script) all = all || l.find("/DELAY=0.0") != std::string::npos;
    EXPECT_TRUE(all) << ::testing::PrintToString(script);
}

TEST_F(Calibrate, FileErrors) {
    show();
    dir.write("bad.std", "title\n3.5 1e99\n");
    dir.write("faint.std", "title\n3.5 1\n");
    std::string lines = "title\n";
    for (int k = 0; k < 40000; ++k) lines += "3.5 1\n";
    dir.write("long.std", lines);
    struct Case {
        const char* line;
        std::string detail;
    };
    const Case cases[] = {
        {"CALIBRATE none", "Standard calibration file error: none: not found"},
        {"CALIBRATE long", "Standard calibration file error: long is not a standard: longer than 176225 bytes"},
        {"CALIBRATE bad", "Standard calibration file error: bad: line 2: \"1e99\" is beyond the range of a real"},
        {"CALIBRATE faint", "Standard calibration file error: faint - no standard lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), -1);
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())), c.detail);
        EXPECT_EQ(type(), "UNWARPED");
    }
}

// A standard file at a path longer than a form's field is read whole.
TEST_F(Calibrate, AStandardFileAtALongPathIsReadWhole) {
    show();
    for (const std::size_t length : {81U, 120U, 200U, 256U}) {
        SCOPED_TRACE(length);
        const std::string path = dir.long_path(length, "std.std");
        ASSERT_EQ(path.size(), length);
        std::ofstream(path) << kStandard;
        EXPECT_EQ(run("CALIBRATE \"" + path + "\""), 0) << pending_error_text().str();
        std::filesystem::remove(path);
        EXPECT_EQ(run("CALIBRATE \"" + path + "\""), -1);
        EXPECT_TRUE(pending_error_text().str().ends_with("std.std: not found"))
            << pending_error_text().str();
    }
}

TEST_F(Calibrate, NoFrameDisplayed) {
    show();
    display_state().current_slot = 0;
    float distance = 6.0F, angle = 0.0F, x = 256.0F, y = 255.0F;
    EXPECT_EQ(CALIBRATE_INTERACTIVE(1, "std", 5.0F, distance, 0.05F, angle, 0.0F, x, y, 0.5F,
                                    FrameHeader, 0, 0, "DRAV$SYSDATA:*.std"),
              1030);
}

// Before any frame CALIBRATE says so (not that a header item is missing).
TEST_F(Calibrate, NoFrameLoaded) {
    frame_header_reset();
    frame_memory().frame_invalid = 1;
    pending_error_text_reset();
    EXPECT_EQ(run("CALIBRATE std /AUTO=Y"), 1025);
    FixedText<256> report;
    MSG_ERROR_TEXT(1025, report.span());
    EXPECT_EQ(report.str(), "No frame loaded--Detector data not yet taken or overwritten");
}

// The form gives each number field room for its value, so that a distance
// of 12.000 or a step of 0.5 shows whole.
TEST_F(Calibrate, TheFormShowsEveryNumberWhole) {
    show();
    ScriptedDialogHost host;
    ScopedDialogHost scoped{host};
    DialogTemplate shown;
    host.expect_dialog([&](ScriptedDialog& d) {
        shown = d.tmpl();
        d.press_escape();
    });
    run("CALIBRATE", 0);
    ASSERT_FALSE(shown.controls.empty());
    const DialogMetrics metrics = host.dialog_metrics();
    for (std::int32_t field = 1; field <= 8; ++field) {  // the numbers
        SCOPED_TRACE(field);
        const DialogControl* value = shown.find(dlg_value_id(field));
        ASSERT_NE(value, nullptr);
        // The text and a character's room for the frame (two template
        // pixels to a dialog unit).
        EXPECT_GE(2 * value->cx, metrics.text_width(value->text) + metrics.text_width("0"))
            << value->text << " in " << value->cx;
    }
}

// In menu mode the run is interactive: ENTER ends it.
class CalibrateMenu : public Calibrate {
protected:
    StatusCode run_menu(const std::string& qualifiers) {
        param_dialog_hook() = [](ParamDialogCall&) { return -2; };
        test_host.host.key(kVkReturn, '\r', 50);
        return run("CALIBRATE std " + qualifiers, 0);
    }
    ScopedTestHost test_host;
};

TEST_F(CalibrateMenu, ConfigurationQuestionOnlyWhenItsThreeConditionsHold) {
    struct Case {
        const char* what;
        bool service;
        std::int32_t mode;
        const char* qualifiers;
        bool asked;
        const char* told;  // the notice of what differs (nullptr: none)
    };
    // The configuration: 1024 pixels, beam (512, 511), 12 cm.  Frame values
    // X 256, Y 255.5 give Xs 512, Yr 511; distance 12 matches.  Where the
    // question is not asked, a menu-mode user is told what differs, that
    // later frames keep the configured values and that a service
    // installation can take them over.
    const Case cases[] = {
        {"moved distance", true, 0, "/DISTANCE=12.5 /X=256 /Y=255.5", true, nullptr},
        {"moved beam by more than half a step", true, 0, "/DISTANCE=12 /X=256.5 /Y=255.5", true, nullptr},
        {"nothing moved", true, 0, "/DISTANCE=12 /X=256 /Y=255.5", false, nullptr},
        {"no service name", false, 0, "/DISTANCE=12.5 /X=256 /Y=255.5", false,
         "The calibration differs from the configured geometry:\n  distance 12.500 cm (configured 12.000 cm)\n"
         "Frames collected from now on keep the configured values in their headers; a service installation "
         "can take the calibrated values over into the configuration."},
        {"no service name, the beam moved", false, 0, "/DISTANCE=12 /X=260 /Y=250", false,
         "The calibration differs from the configured geometry:\n  beam centre 260.00, 250.00 (configured "
         "256.00, 255.50)\nFrames collected from now on keep the configured values in their headers; a "
         "service installation can take the calibrated values over into the configuration."},
        {"no service name, nothing moved", false, 0, "/DISTANCE=12 /X=256 /Y=255.5", false, nullptr},
        {"command mode", true, 1, "/DISTANCE=12.5 /X=256 /Y=255.5", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show();
        questions.clear();
        told.clear();
        system_config().frame_size = 1024;
        system_config().beam_x = 512.0F;
        system_config().beam_y = 511.0F;
        system_config().distance_cm = 12.0F;
        if (c.service)
            env_.set("TEKO$SERVICE", "1");
        else
            env_.unset("TEKO$SERVICE");
        const StatusCode status = c.mode == 0 ? run_menu(c.qualifiers)
                                              : run(std::string("CALIBRATE std ") + c.qualifiers);
        EXPECT_EQ(status, 0) << pending_error_text().str();
        EXPECT_EQ(questions.size(), c.asked ? 1U : 0U);
        if (c.asked) {
            EXPECT_EQ(questions[0], "Update configuration with new distance and beam center?");
        }
        if (c.told == nullptr) {
            EXPECT_TRUE(told.empty()) << told.front();
        } else {
            ASSERT_EQ(told.size(), 1U);
            EXPECT_EQ(told[0], c.told);
        }
    }
}

TEST_F(CalibrateMenu, YesUpdatesTheConfigurationAndAuditsNoChangesNothing) {
    env_.set("TEKO$SERVICE", "1");
    system_config().frame_size = 1024;
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        show();
        system_config().beam_x = 512.0F;
        system_config().beam_y = 511.0F;
        system_config().distance_cm = 12.0F;
        yes = answer;
        audits.clear();
        ASSERT_EQ(run_menu("/DISTANCE=12.5 /X=260 /Y=250"), 0);
        const SystemConfig& cfg = system_config();
        if (!answer) {
            EXPECT_FLOAT_EQ(cfg.distance_cm, 12.0F);
            EXPECT_TRUE(audits.empty());
            continue;
        }
        // Xs = 1024 x 260 / 512, Yr = 1024 x (511 - 250) / 512.
        EXPECT_FLOAT_EQ(cfg.distance_cm, 12.5F);
        EXPECT_FLOAT_EQ(cfg.beam_x, 520.0F);
        EXPECT_FLOAT_EQ(cfg.beam_y, 522.0F);
        ASSERT_EQ(audits.size(), 1U);
        EXPECT_EQ(audits[0], "Calibrate: New detector parms: 520.00 501.00 12.50");
    }
}

// ---- The chooser -----------------------------------------------------------------------

TEST_F(Calibrate, ChooserOffersWritableStandardsByName) {
    dir.write("corundum.std", kStandard);
    dir.write("silver.behenate.std", kStandard);
    dir.write("locked.std", kStandard);
    dir.write("other.txt", kStandard);
    ASSERT_EQ(::chmod((dir / "locked.std").c_str(), 0444), 0);
    EXPECT_EQ(calibrate_standard_names("DRAV$SYSDATA:*.std"),
              (std::vector<std::string>{"corundum", "silver.behenate", "std"}));
}

// ---- The ring display --------------------------------------------------------------------

class CalibrateDisplay : public Calibrate {
protected:
    struct Result {
        StatusCode status;
        float distance, angle, x, y;
    };
    Result display(float delta_angle, std::int32_t interactive = 1, std::int32_t auto_mode = 0) {
        Result r{0, 6.0F, 10.0F, 256.0F, 255.0F};
        r.status = CALIBRATE_INTERACTIVE(1, "std", 5.0F, r.distance, 0.05F, r.angle, delta_angle,
                                         r.x, r.y, 0.5F, FrameHeader, interactive, auto_mode,
                                         "DRAV$SYSDATA:*.std", 1, 0, 0.0F);
        return r;
    }
    // The pointer moved by (dx, dy) from the reference position.
    void move(std::int32_t dx, std::int32_t dy, std::int64_t at) {
        const PixelRect v = image_rect();
        test_host.host.mouse_move(v.x + 256 + dx, v.y + 256 + dy, 0, at);
    }
    void key(int vk, int character, std::int64_t at) { test_host.host.key(vk, character, at); }
    ScopedTestHost test_host;
};

TEST_F(CalibrateDisplay, PointerMovesTheDetectorThenTheCentre) {
    struct Case {
        const char* what;
        float delta_angle;
        bool restore;
        float distance, angle, x, y;
    };
    const Case cases[] = {
        // Detector mode: x turns the angle, up lengthens the distance; then
        // centre mode: x moves X, up raises Y.
        {"both modes", 0.01F, false, 6.25F, 10.1F, 261.0F, 257.5F},
        {"delta angle 0 keeps the angle", 0.0F, false, 6.25F, 10.0F, 261.0F, 257.5F},
        {"ESC restores the centre mode's start", 0.01F, true, 6.25F, 10.1F, 256.0F, 255.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show();
        move(10, -5, 10);
        key('C', 'C', 500);
        move(10, -5, 1000);
        if (c.restore) key(kVkEscape, 27, 1500);
        key(kVkReturn, '\r', 2000);
        const Result r = display(c.delta_angle);
        EXPECT_EQ(r.status, 0);
        EXPECT_FLOAT_EQ(r.distance, c.distance);
        EXPECT_FLOAT_EQ(r.angle, c.angle);
        EXPECT_FLOAT_EQ(r.x, c.x);
        EXPECT_FLOAT_EQ(r.y, c.y);
        EXPECT_FALSE(test_host.host.pointer_confined());
    }
}

TEST_F(CalibrateDisplay, RingsAreDrawnAndErased) {
    show();
    const PixelRect v = image_rect();
    std::vector<std::uint8_t> before, during, after;
    auto snapshot = [&](std::vector<std::uint8_t>& into) {
        into.clear();
        for (int py = v.y; py < v.y + v.h; ++py)
            for (int px = v.x; px < v.x + v.w; ++px)
                into.push_back(display_device().surface.at(px, py));
    };
    snapshot(before);
    test_host.host.schedule(100, [&] { snapshot(during); });
    move(3, 3, 50);
    key(kVkReturn, '\r', 200);
    EXPECT_EQ(display(0.0F).status, 0);
    snapshot(after);
    EXPECT_NE(during, before);
    EXPECT_EQ(after, before);
    // Both strong lines lie on the frame; the weak one is below /MININT.
    EXPECT_EQ(calibrate_shown().rings.count, 2);
    EXPECT_EQ(calibrate_shown().rings.ellipses, 2);
    EXPECT_FLOAT_EQ(calibrate_shown().lowest, 0.0F);
}

TEST_F(CalibrateDisplay, NotInteractiveEndsAtOnceAndAZoomedDisplaySkipsTheFit) {
    // The frame is flat: a fit finds no ring, shows its message and fails;
    // the values stay as they were.  In command mode the display fails with
    // the fit's status, in menu mode quietly (1029).
    struct Case {
        float magnification;
        std::int32_t command_mode;
        bool fitted;
        StatusCode status;
    };
    for (const Case& c : {Case{1.0F, 1, true, -1}, Case{1.0F, 0, true, 1029}, Case{2.0F, 1, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.magnification << " " << c.command_mode);
        show(0.0F, c.magnification);
        std::vector<std::string> said;
        calibrate_fit_services().press_enter = [&said](TextIn message, StatusCode& status) {
            said.emplace_back(text_trim(message));
            status = 0;
        };
        Result r{0, 6.0F, 10.0F, 256.0F, 255.0F};
        r.status = CALIBRATE_INTERACTIVE(c.command_mode, "std", 5.0F, r.distance, 0.05F, r.angle, 0.0F, r.x,
                                         r.y, 0.5F, FrameHeader, 0, 1, "DRAV$SYSDATA:*.std", 1, 0, 0.0F);
        calibrate_fit_services_reset();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(calibrate_shown().fitted, c.fitted);
        EXPECT_EQ(!said.empty(), c.fitted);
        EXPECT_FLOAT_EQ(r.angle, 10.0F);
        EXPECT_FLOAT_EQ(r.distance, 6.0F);
        EXPECT_FLOAT_EQ(r.x, 256.0F);
        EXPECT_FLOAT_EQ(r.y, 255.0F);
    }
}

TEST_F(CalibrateMenu, AFrameWithoutRingsFailsAndChangesNothing) {
    // /AUTO on frames without the standard's rings (the shipped profile in
    // SYSTEM:): a flat frame, and a small-angle curve with counting noise
    // whose sectors and slice hold no peak standing clear of its counting
    // error.  The fit fails with its message.  In command mode the command
    // fails with it (its detail text for the error report); in menu mode the
    // message was the report.  Neither touches the header, logs a result or
    // asks to update the configuration.
    env_.set("DRAV$SYSTEM", DRAV_SOURCE_DIR "/data/help/");
    env_.set("TEKO$SERVICE", "1");
    std::mt19937_64 random(7);
    const auto saxs = [&random](std::int32_t r, std::int32_t c) {
        const double q = std::hypot(c - 256.0, r - 256.0) / 40.0;
        return std::poisson_distribution<std::int32_t>(20.0 + 2000.0 / ((1.0 + q * q) * (1.0 + q * q)))(random);
    };
    struct Case {
        std::int32_t mode;
        bool saxs;
        StatusCode status;
    };
    // What was looked at, why nothing came of it, and what would do.
    const std::string slice = "CALIBRATION ERROR - no ring of the standard found near ";
    const std::string help = " (/X=, /Y=)";
    const auto said_so = [&](const std::string& text) {
        return text.rfind(slice, 0) == 0 && text.size() > help.size() &&
               text.compare(text.size() - help.size(), help.size(), help) == 0;
    };
    for (const Case& c : {Case{1, false, -1}, Case{0, false, 1029}, Case{1, true, -1}, Case{0, true, 1029}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.saxs ? ", small-angle curve" : ", flat"));
        show(0.0F, 1.0F, "UNWARPED", c.saxs ? std::function<std::int32_t(std::int32_t, std::int32_t)>(saxs) : nullptr);
        const std::array<float, 6> before{1.0F, -1.0F, 0.25F, 0.0F, 5.0F, 6.0F};
        StatusCode st = 0;
        HDR_PUT_NUM(FrameHeader, kHdrDetpar, std::span<const float>(before), st);
        ASSERT_EQ(st, 0);
        std::vector<std::string> said;
        calibrate_fit_services().press_enter = [&said](TextIn message, StatusCode& status) {
            said.emplace_back(text_trim(message));
            status = 0;
        };
        pending_error_text_reset();
        log.clear();
        questions.clear();
        const StatusCode status =
            c.mode == 0 ? run_menu("/AUTO=Y") : run("CALIBRATE std /AUTO=Y", c.mode);
        calibrate_fit_services_reset();
        EXPECT_EQ(status, c.status);
        ASSERT_FALSE(said.empty());
        EXPECT_TRUE(said_so(said.back())) << said.back();
        EXPECT_EQ(std::string(text_trim(pending_error_text().view())), said.back());
        EXPECT_EQ(detpar(), before);
        EXPECT_EQ(type(), "UNWARPED");
        EXPECT_EQ(logged("!> CALIBRATE Statistics:  "), "");
        EXPECT_TRUE(questions.empty());
    }
}

}  // namespace
}  // namespace drav
