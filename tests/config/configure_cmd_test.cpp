// CONFIGURE: the option menu, the pages "General" and "X-ray source" worked
// like a person works them, the steps after the form, /READ, /WRITE and
// /SHOWMODEL.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/configure_apply.h"
#include "config/configure_cmd.h"
#include "config/configure_pages.h"
#include "configure_fixture.h"
#include "frames/franame.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "instrument/gc_services.h"
#include "instrument/hdr_from_config.h"
#include "instrument/temperature_settings.h"
#include "settings/correction_state.h"
#include "settings/project_info.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/scripted_dialog_host.h"
#include "ui/unattended.h"

namespace drav {
namespace {

using testing::ConfigureTest;

using testing::kGeneral;
using testing::kSource;

// The value control of form field k on the page starting at first.
std::int32_t id(int first, int k) { return dlg_value_id(k - first); }

class ConfigureCmdTest : public ConfigureTest {
protected:
    ConfigureCmdTest() {
        slam_reset();
        slam_set_sources(&src);
        SLAM_SET_PROMPT("DRAV>");
        configure_pages_reset();
        correction_state_reset();
        temperature_settings_reset();
        sim_instrument_reset();
        sim_instrument().controller_detector_type = kDetectorCcd;
        flood_table_reset();  // the flood routines ask the instrument for the detector type
        param_dialog_hook_reset();
        param_routine_state_reset();
        for (const char* name : {"TEKO$SERVICE", "TEKO_SERVICE", "TEKO$ADMODEL", "TEKO_ADMODEL",
                                 "DRAV$SYSTEM", "DRAV_SYSTEM", "TEKO$SYSTEM", "TEKO_SYSTEM"})
            env.unset(name);
        dir.mkdir("audit");
        env.set("DRAV_AUDIT_DIR", dir / "audit");
        dir.mkdir("system");
        env.set("DRAV_SYSTEM", dir / "system" + "/");
        configure_services().record_command = [this](TextIn verb, std::int32_t n,
                                                     std::span<const FixedText<16>> names,
                                                     std::span<const FixedText<80>> values,
                                                     std::span<const std::int32_t>) {
            std::string line(text_trim(verb));
            line += " " + std::to_string(n);
            for (std::int32_t i = 0; i < n; ++i) {
                const auto e = static_cast<std::size_t>(i);
                if (names[e].str().empty()) continue;
                line += " " + names[e].str() + "=" + values[e].str();
            }
            recorded.push_back(line);
        };
        // The configuration as the program starts with it.
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
        fixed_axes.clear();
        standby.clear();
        run_mode_flags().command_mode = 0;
    }
    ~ConfigureCmdTest() override {
        slam_reset();
        configure_pages_reset();
        correction_state_reset();
        temperature_settings_reset();
        sim_instrument_reset();
    }

    // Make line the current command; the status of the handler.
    StatusCode run(const std::string& line, std::int32_t mode) {
        run_mode_flags().command_mode = mode;
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        return CONFIGURE_MENU(mode);
    }

    // The texts of the audit records written.
    std::vector<std::string> audit_records() const {
        std::ifstream in(dir / "audit/HalvexInstrumentLog.txt");
        std::vector<std::string> records;
        std::string line;
        const std::string label = "  Log:: ";
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(label, 0) == 0) records.push_back(line.substr(label.size()));
        }
        return records;
    }

    MemorySlamSources src;
    std::vector<std::string> recorded;
};

// ---- Protection -------------------------------------------------------------------------

TEST_F(ConfigureCmdTest, ServiceFieldsAreReadOnlyWithoutTekoService) {
    const struct {
        bool service;
        int first;
        std::vector<int> read_only;
    } cases[] = {
        {false, kGeneral, {5, 19, 20}},
        {false, kSource, {23, 24, 25, 26, 27, 28, 31, 32, 34, 35, 36, 37, 39, 41, 42, 43, 44, 45}},
        {true, kGeneral, {}},
        {true, kSource, {}},
    };
    for (const auto& c : cases) {
        configure_pages_reset();
        if (c.service) {
            env.set("TEKO_SERVICE", "1");
        } else {
            env.unset("TEKO_SERVICE");
        }
        const int count = c.first == kGeneral ? 20 : 24;
        host.expect_dialog([&](ScriptedDialog& d) {
            for (int k = c.first; k < c.first + count; ++k) {
                const bool expected =
                    std::find(c.read_only.begin(), c.read_only.end(), k) != c.read_only.end();
                bool disabled = false;
                for (const DialogControl& control : d.tmpl().controls)
                    if (control.id == id(c.first, k)) disabled = control.disabled;
                EXPECT_EQ(disabled, expected) << "field " << k << " service " << c.service;
            }
            d.press_escape();
        });
        EXPECT_EQ(c.first == kGeneral ? CONFIGURE_EDIT(0) : CONFIGURE_ADMIN(0), kParamCancelled);
    }
    // Decided once per run: defining the name later changes nothing.
    configure_pages_reset();
    env.unset("TEKO_SERVICE");
    host.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    CONFIGURE_EDIT(0);
    env.set("TEKO_SERVICE", "1");
    host.expect_dialog([](ScriptedDialog& d) {
        for (const DialogControl& control : d.tmpl().controls) {
            if (control.id == id(kGeneral, 5)) {
                EXPECT_TRUE(control.disabled);
            }
        }
        d.press_escape();
    });
    CONFIGURE_EDIT(0);
}

// ---- Set-up -------------------------------------------------------------------------------

TEST_F(ConfigureCmdTest, AFrameSizeAbove2048IsShownAs2048WithTheBeamCentreScaled) {
    SystemConfig& cfg = system_config();
    cfg.frame_size = 4096;
    cfg.beam_x = 1000.0F;
    cfg.beam_y = 3000.0F;
    cfg.distance_cm = 6.5F;
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.text(id(kGeneral, 21)), "2048");
        EXPECT_EQ(d.text(id(kGeneral, 19)), "500.00");
        EXPECT_EQ(d.text(id(kGeneral, 20)), "547.00");  // 2047 - 1500
        EXPECT_EQ(d.text(id(kGeneral, 9)), "28");
        EXPECT_EQ(d.text(id(kGeneral, 14)).substr(0, 26), std::string(26, 'x'));
        d.press_escape();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), kParamCancelled);
    EXPECT_EQ(cfg.frame_size, 4096);  // a cancel changes nothing
    EXPECT_EQ(text(45), "6.500");
}

TEST_F(ConfigureCmdTest, TheAnglesAreShownRoundedAndTheGeneratorAsIntegers) {
    env.set("TEKO_SERVICE", "1");
    angles = {12.3F, -7.6F, 0.4F, 90.0F, 0, 0, 0, 0, 0};
    angles_status = 0;
    SystemConfig& cfg = system_config();
    cfg.preferred_kv = 45.4F;
    cfg.idle_seconds = 1750;
    cfg.exclude_working_hours = true;
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.text(id(kSource, 41)), "12.000");
        EXPECT_EQ(d.text(id(kSource, 42)), "-8.000");
        EXPECT_EQ(d.text(id(kSource, 43)), "0.000");
        EXPECT_EQ(d.text(id(kSource, 31)), "45");
        EXPECT_EQ(d.text(id(kSource, 36)), "29");  // 29.17 minutes
        EXPECT_FALSE(d.checked(id(kSource, 37)));  // "N": hours excluded
        d.press_escape();
    });
    EXPECT_EQ(CONFIGURE_ADMIN(0), kParamCancelled);
    EXPECT_FLOAT_EQ(configure_form().number(41), 12.3F);
}

// ---- After the form --------------------------------------------------------------------------

TEST_F(ConfigureCmdTest, ASmallerFrameSizeInMenuModeAsksAndSetsTheCorrectionsLinear) {
    for (int answer : {kDlgNo, kDlgYes}) {
        system_config().frame_size = 1024;
        system_config().beam_x = 512.0F;
        flood_correction().name.set("FLOOD1");
        spatial_correction().name.set("SPATIAL1");
        host.expect_dialog([](ScriptedDialog& d) {
            d.choose(id(kGeneral, 21), 0);  // "512"
            EXPECT_EQ(d.text(id(kGeneral, 19)), "256.0");
            d.press_enter();
        });
        host.expect_message_box(MessageBoxType::yes_no, answer,
                                "Load flood & spatial for new distance & frame size?");
        // No flood correction file for the new size (CCD detector).
        if (answer == kDlgYes)
            host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using previous flood.");
        EXPECT_EQ(CONFIGURE_EDIT(0), 0);
        EXPECT_EQ(system_config().frame_size, 512);
        EXPECT_FLOAT_EQ(system_config().beam_x, 256.0F);
        // The loads fail: both corrections become linear.
        EXPECT_EQ(flood_correction().name.str(), "LINEAR") << answer;
        EXPECT_EQ(spatial_correction().name.str(), "LINEAR");
        EXPECT_EQ(flood_correction().size, 512);
    }
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].substr(0, 19), "CONFIGURE /EDIT 20 ");
    EXPECT_NE(recorded[0].find("/FRAMESIZE=512"), std::string::npos);
}

// A frame size typed leaves the program where the form leaves it: the
// form's question is asked (in command mode on the message line, where an
// unattended run takes its time-out's yes), and the flood table and the
// spatial map are of the new size, so that the next collection runs.
TEST_F(ConfigureCmdTest, EveryRoadToANewFrameSizeLeavesCorrectionsOfThatSize) {
    struct Road {
        const char* name;
        int from, to;
        bool typed;
        int answer;  // the form's question
    };
    const Road roads[] = {
        {"typed 1024 to 512", 1024, 512, true, kDlgYes},
        {"typed 512 to 1024", 512, 1024, true, kDlgYes},
        {"form 1024 to 512, No", 1024, 512, false, kDlgNo},
        {"form 512 to 1024, Yes", 512, 1024, false, kDlgYes},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        system_config().frame_size = r.from;
        flood_correction().name.set("FLOOD1");
        flood_correction().size = r.from;
        spatial_correction().name.set("SPATIAL1");
        spatial_correction().frame_size = r.from;
        if (r.typed) {
            ui_set_unattended(true);
            EXPECT_EQ(run("CONFIGURE /EDIT /FRAMESIZE=" + std::to_string(r.to) + " /USER=tester", 1), 0);
            ui_set_unattended(false);
            EXPECT_EQ(text(3), "tester");
        } else {
            host.expect_dialog([&r](ScriptedDialog& d) {
                d.choose(id(kGeneral, 21), r.to == 512 ? 0 : 1);
                d.press_enter();
            });
            host.expect_message_box(MessageBoxType::yes_no, r.answer,
                                    "Load flood & spatial for new distance & frame size?");
            // No flood correction file for the new size (CCD detector).
            if (r.answer == kDlgYes)
                host.expect_message_box(MessageBoxType::warning, kDlgOk, "Using previous flood.");
            EXPECT_EQ(run("CONFIGURE /EDIT", 0), 0);
        }
        EXPECT_EQ(system_config().frame_size, r.to);
        // The loads find no table of the new size: both corrections linear.
        EXPECT_EQ(flood_correction().name.str(), "LINEAR");
        EXPECT_EQ(flood_correction().size, r.to);
        EXPECT_EQ(spatial_correction().name.str(), "LINEAR");
    }
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(host.remaining(), 0U);
    // The name rules and the other fields keep their values.
    EXPECT_EQ(frame_name_settings().namechars, 28);
}

// A value typed for an entry that takes only values of a set is refused
// with the rule, whatever mode: nothing changes (the size, the centre, the
// octagon, the units).
TEST_F(ConfigureCmdTest, TypedValuesOutsideTheirSetAreRefusedWithTheRule) {
    env.set("TEKO_SERVICE", "1");  // the units are set at the service level
    struct Case {
        const char* line;
        int size;  // the frame size in force
        const char* said;
    };
    const Case cases[] = {
        {"CONFIGURE /EDIT /FRAMESIZE=700", 512,
         "Framesize (/FRAMESIZE) 700: the allowed sizes are 512, 1024 and 2048"},
        {"CONFIGURE /EDIT /FRAMESIZE=700", 1024,
         "Framesize (/FRAMESIZE) 700: the allowed sizes are 512, 1024 and 2048"},
        {"CONFIGURE /EDIT /FRAMESIZE=1536 /XBEAM=300", 1024,
         "Framesize (/FRAMESIZE) 1536: the allowed sizes are 512, 1024 and 2048"},
        {"CONFIGURE /ADMIN /UNITS=XX", 1024, "Units (/UNITS) XX: the allowed units are A and nm"},
        {"CONFIGURE /EDIT /RUNBASE=20", 1024,
         "Base of Run # (/RUNBASE) 20: the allowed values are 10 and 36"},
    };
    for (const bool unattended : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.line) + (unattended ? " unattended" : ""));
            system_config().frame_size = c.size;
            system_config().beam_x = c.size / 2.0F;
            const std::array<std::int32_t, 8> octagon = {0, 120, 0, 902, 1023, 1924, 1023, 902};
            active_octagon().limits = octagon;
            const std::string units = text(28);
            pending_error_text_reset();
            ui_set_unattended(unattended);
            EXPECT_EQ(run(c.line, 1), -1);
            ui_set_unattended(false);
            EXPECT_EQ(pending_error_text().str(), c.said);
            EXPECT_EQ(system_config().frame_size, c.size);
            EXPECT_FLOAT_EQ(system_config().beam_x, c.size / 2.0F);
            EXPECT_EQ(active_octagon().limits, octagon);
            EXPECT_EQ(text(28), units);
        }
    }
    // The sizes of the list are taken.
    ui_set_unattended(true);
    EXPECT_EQ(run("CONFIGURE /EDIT /FRAMESIZE=2048", 1), 0);
    ui_set_unattended(false);
    EXPECT_EQ(system_config().frame_size, 2048);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(ConfigureCmdTest, ASizeTypedInCommandModeRescalesTheCentreAndTheOctagon) {
    struct Case {
        std::string qualifiers;
        float beam_x, beam_y;  // SystemConfig afterwards
    };
    const std::vector<Case> cases = {
        {"/FRAMESIZE=512", 256.0F, 256.0F},
        // A centre typed with the size is taken as typed.
        {"/FRAMESIZE=512 /XBEAM=250", 250.0F, 256.0F},
        // The same size rescales nothing.
        {"/FRAMESIZE=1024", 512.0F, 512.0F},
    };
    env.set("TEKO_SERVICE", "1");  // the beam centre is typed at the service level
    for (const Case& c : cases) {
        system_config().frame_size = 1024;
        system_config().beam_x = 512.0F;
        system_config().beam_y = 512.0F;
        active_octagon().limits = {0, 120, 0, 902, 1023, 1924, 1023, 902};
        ui_set_unattended(true);  // a new size asks: the time-out's answer at once
        EXPECT_EQ(run("CONFIGURE /EDIT " + c.qualifiers, 1), 0) << c.qualifiers;
        ui_set_unattended(false);
        EXPECT_FLOAT_EQ(system_config().beam_x, c.beam_x) << c.qualifiers;
        EXPECT_FLOAT_EQ(system_config().beam_y, c.beam_y) << c.qualifiers;
        const std::array<std::int32_t, 8> want =
            system_config().frame_size == 512
                ? std::array<std::int32_t, 8>{0, 60, 0, 451, 512, 962, 512, 451}
                : std::array<std::int32_t, 8>{0, 120, 0, 902, 1023, 1924, 1023, 902};
        EXPECT_EQ(active_octagon().limits, want) << c.qualifiers;
    }
}

// Whichever way the frame size changes, a new frame carries the same
// centre: the configured one scaled with the size (x from the first column,
// y from the far edge), and a form shows that centre before it is taken.
TEST_F(ConfigureCmdTest, EveryRoadToANewFrameSizeScalesTheCentreANewFrameCarries) {
    struct Step {
        int size;
        float x, y;  // CENTER of a new frame
    };
    const Step steps[] = {{512, 256.0F, 255.5F}, {2048, 1024.0F, 1025.0F}, {1024, 512.0F, 512.0F}};
    auto shown_centre = [](ScriptedDialog& d, const Step& step) {
        EXPECT_FLOAT_EQ(std::stof(d.text(id(kGeneral, 19))), step.x) << step.size;
        EXPECT_FLOAT_EQ(std::stof(d.text(id(kGeneral, 20))), step.y) << step.size;
    };
    auto answer_no = [this] {
        host.expect_message_box(MessageBoxType::yes_no, kDlgNo,
                                "Load flood & spatial for new distance & frame size?");
    };
    struct Road {
        const char* name;
        std::function<void(const Step&)> go;
    };
    const Road roads[] = {
        {"typed", [this](const Step& step) {
             ui_set_unattended(true);  // the question's time-out answer at once
             EXPECT_EQ(run("CONFIGURE /EDIT /FRAMESIZE=" + std::to_string(step.size), 1), 0);
             ui_set_unattended(false);
         }},
        {"chosen in the form", [&](const Step& step) {
             host.expect_dialog([&](ScriptedDialog& d) {
                 d.choose(id(kGeneral, 21), step.size == 512 ? 0 : step.size == 1024 ? 1 : 2);
                 shown_centre(d, step);
                 d.press_enter();
             });
             answer_no();
             run_mode_flags().command_mode = 0;
             EXPECT_EQ(CONFIGURE_EDIT(0), 0);
         }},
        {"typed into the form's command", [&](const Step& step) {
             host.expect_dialog([&](ScriptedDialog& d) {
                 EXPECT_EQ(d.text(id(kGeneral, 21)), std::to_string(step.size));
                 shown_centre(d, step);
                 d.press_enter();
             });
             answer_no();
             EXPECT_EQ(run("CONFIGURE /EDIT /FRAMESIZE=" + std::to_string(step.size), 0), 0);
         }},
        {"read from a file", [this](const Step& step) {
             EXPECT_EQ(run("CONFIGURE /READ size" + std::to_string(step.size), 1), 0);
         }},
    };
    // The files the last road reads, each written at its size.
    auto start = [] {
        system_config().frame_size = 1024;
        system_config().beam_x = 512.0F;
        system_config().beam_y = 511.0F;
    };
    start();
    for (const Step& step : steps) {
        ui_set_unattended(true);
        EXPECT_EQ(run("CONFIGURE /EDIT /FRAMESIZE=" + std::to_string(step.size), 1), 0);
        ui_set_unattended(false);
        EXPECT_EQ(run("CONFIGURE /WRITE size" + std::to_string(step.size), 1), 0);
    }
    for (const Road& road : roads) {
        start();
        for (const Step& step : steps) {
            road.go(step);
            ASSERT_EQ(system_config().frame_size, step.size) << road.name;
            HeaderBuffer h;
            StatusCode st = -1;
            HDR_INIT_FROM_CONFIG(-1, h, "New Frame", st);
            ASSERT_EQ(st, 0);
            std::array<float, 2> centre{};
            HDR_GET_NUM(h, kHdrCenter, std::span<float>(centre), st);
            EXPECT_EQ(centre, (std::array<float, 2>{step.x, step.y}))
                << road.name << " at " << step.size;
        }
    }
}

TEST_F(ConfigureCmdTest, OnAMultiwireDetectorANewDistanceAsksToo) {
    env.set("TEKO_SERVICE", "1");
    sim_instrument().controller_detector_type = kDetectorMultiwire;
    flood_correction().name.set("FLOOD1");
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kSource, 45), "20");
        d.press_enter();
    });
    host.expect_message_box(MessageBoxType::yes_no, kDlgNo);
    EXPECT_EQ(CONFIGURE_ADMIN(0), 0);
    EXPECT_FLOAT_EQ(system_config().distance_cm, 20.0F);
    EXPECT_EQ(flood_correction().name.str(), "FLOOD1");  // the size did not change
    EXPECT_EQ(audit_records(),
              (std::vector<std::string>{"Configure > Edit: New detector parms: 511.00 511.00 20.000"}));
}

TEST_F(ConfigureCmdTest, TheSourcePageTakesItsQualifiersInCommandMode) {
    env.set("TEKO_SERVICE", "1");
    EXPECT_EQ(run("CONFIGURE /ADMIN /KV=45 /STANDBYIDLETIME=10 /STANDBYNOEXCLUDE /UNITS=nm "
                  "/WAVELENGTH=0.07 /ALPHA1=0.07 /ALPHA2=0.07 /BETA=0.06",
                  1),
              0);
    const SystemConfig& cfg = system_config();
    EXPECT_FLOAT_EQ(cfg.preferred_kv, 45.0F);
    EXPECT_EQ(cfg.idle_seconds, 600);
    EXPECT_FALSE(cfg.exclude_working_hours);  // the switch given: "Y"
    EXPECT_NEAR(cfg.wavelength, 0.7F, 1e-6F);
    EXPECT_EQ(standby, (std::vector<std::pair<std::int32_t, std::int32_t>>{{600, 0}}));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].substr(0, 20), "CONFIGURE /ADMIN 24 ");
}

// Typed values are taken only on their own page and only where the page
// lets them be changed at this level; a command without values says so.
TEST_F(ConfigureCmdTest, TypedValuesOutsideThePageOrProtectedAreRefused) {
    struct Case {
        const char* line;
        bool service;  // TEKO$SERVICE defined
        StatusCode status;
        const char* message;  // the pending text, or the notice
    };
    const Case cases[] = {
        {"CONFIGURE /ADMIN /KV=100", false, -1,
         "KV is for the service level (TEKO$SERVICE)"},
        {"CONFIGURE /ADMIN /DIST=12", false, -1,
         "DIST is for the service level (TEKO$SERVICE)"},
        {"CONFIGURE /EDIT /XBEAM=300", false, -1,
         "XBEAM is for the service level (TEKO$SERVICE)"},
        {"CONFIGURE /EDIT /STANDBYIDLETIME=10", true, -1, "STANDBYIDLETIME is set with /ADMIN"},
        {"CONFIGURE /ADMIN /USER=tester /KV=45", true, -1, "USER is set with /EDIT"},
        {"CONFIGURE /EDIT", false, 0, "CONFIGURE /EDIT: nothing to change"},
        {"CONFIGURE /ADMIN", true, 0, "CONFIGURE /ADMIN: nothing to change"},
        // The bases take 10 or 36 alone; a timeout must be a number.
        {"CONFIGURE /EDIT /NUMBASE=12", false, -1,
         "Base of Frame # (/NUMBASE) 12: the allowed values are 10 and 36"},
        {"CONFIGURE /EDIT /RUNBASE=35", false, -1,
         "Base of Run # (/RUNBASE) 35: the allowed values are 10 and 36"},
        {"CONFIGURE /EDIT /TIMEOUT=abc", false, -1, "Timeout (/TIMEOUT): \"abc\" is not a number"},
    };
    std::vector<std::string> shown_messages;
    cmd_services().status_line = [&](TextIn text) { shown_messages.emplace_back(text_trim(text)); };
    for (const Case& c : cases) {
        if (c.service)
            env.set("TEKO_SERVICE", "1");
        else
            env.unset("TEKO_SERVICE");
        configure_pages().protection_decided = false;
        pending_error_text_reset();
        shown_messages.clear();
        const float kv = system_config().preferred_kv;
        EXPECT_EQ(run(c.line, 1), c.status) << c.line;
        if (c.status != 0) {
            EXPECT_EQ(pending_error_text().str(), c.message) << c.line;
        } else {
            EXPECT_NE(std::find(shown_messages.begin(), shown_messages.end(), c.message),
                      shown_messages.end())
                << c.line;
        }
        EXPECT_FLOAT_EQ(system_config().preferred_kv, kv) << c.line;
        EXPECT_TRUE(recorded.empty()) << c.line;
    }
    cmd_services_reset();
    // A protected value typed as it is shown (a recorded command replayed)
    // passes at the user's level.
    env.unset("TEKO_SERVICE");
    configure_pages().protection_decided = false;
    EXPECT_EQ(run("CONFIGURE /ADMIN /KV=40.0 /TARGET=cu", 1), 0);
    EXPECT_EQ(recorded.size(), 1u);
    // At the service level the value is taken.
    env.set("TEKO_SERVICE", "1");
    configure_pages().protection_decided = false;
    EXPECT_EQ(run("CONFIGURE /ADMIN /KV=100", 1), 0);
    EXPECT_FLOAT_EQ(system_config().preferred_kv, 100.0F);
}

// Either page OK'd at the user's level is recorded as a command that
// replays unattended in the same installation, whatever the fields it
// protects hold (a calibration directory the form shows otherwise than it
// keeps it included): the recording holds the values the user could change,
// texts as typed, those that look like a switch's Y or N and those with
// quotes and separators included.
TEST_F(ConfigureCmdTest, APageRecordedAtTheUsersLevelReplaysUnattended) {
    std::vector<std::string> lines;
    configure_services().record_command = [&lines](TextIn verb, std::int32_t n,
                                                   std::span<const FixedText<16>> names,
                                                   std::span<const FixedText<80>> values,
                                                   std::span<const std::int32_t> flags) {
        std::string joined;
        detail::cmd_record_lines(
            verb, n, names, values,
            [&joined](TextIn l) {
                const std::string_view t = text_trim(l);
                if (t.empty() || t[0] == '!') return;
                joined += t.substr(0, t.size() - (t.back() == '&' ? 1 : 0));
                joined += ' ';
            },
            {}, flags);
        lines.push_back(joined);
    };
    const std::string calib = dir / "calib";
    const struct {
        const char* user;
        const char* site;
    } typed[] = {
        {"Bob", "Lab 2"},
        {"y", "n"},
        {"Y", "N"},
        {"He said \"hi\"", "it's 'B' wing; ! not a comment"},
        {"a/b", "\"\""},
    };
    for (const std::string& directory : {std::string("DRAV$CALIB:"), calib + "/", std::string("calib")}) {
        for (const int first : {kGeneral, kSource}) {
            for (const auto& t : typed) {
                SCOPED_TRACE(directory + (first == kGeneral ? " /EDIT " : " /ADMIN ") + t.user + " " + t.site);
                system_config().calibration_directory.set(directory);
                // Other values than those typed, so that the replay must set them.
                system_config().user_name.set("other");
                system_config().site.set("other");
                lines.clear();
                host.expect_dialog([first, &t](ScriptedDialog& d) {
                    if (first == kGeneral) {
                        d.type(id(kGeneral, 3), t.user);
                        d.type(id(kGeneral, 4), t.site);
                    }
                    d.press_enter();
                });
                ASSERT_EQ(first == kGeneral ? CONFIGURE_EDIT(0) : CONFIGURE_ADMIN(0), 0);
                ASSERT_EQ(lines.size(), 1U);
                if (first == kGeneral) {
                    system_config().user_name.set("other");
                    system_config().site.set("other");
                }
                pending_error_text_reset();
                EXPECT_EQ(run(lines[0], 1), 0) << lines[0] << ": " << pending_error_text().str();
                if (first == kGeneral) {
                    EXPECT_EQ(text_trim(system_config().user_name.view()), t.user) << lines[0];
                    EXPECT_EQ(text_trim(system_config().site.view()), t.site) << lines[0];
                }
            }
        }
    }
}

TEST_F(ConfigureCmdTest, ANewTargetWritesOneWavelengthRecord) {
    env.set("TEKO_SERVICE", "1");
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kSource, 23), "MO");
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_ADMIN(0), 0);
    EXPECT_EQ(audit_records(), (std::vector<std::string>{
                                   "Configure > Edit: New wavelen parms: MO 0.71073 0.70930 "
                                   "0.71359 0.63229"}));
    EXPECT_EQ(system_config().target.str(), "MO");
    EXPECT_FLOAT_EQ(system_config().alpha2, 0.71359F);
}

TEST_F(ConfigureCmdTest, AnOkWithoutChangesWritesNoRecordInEitherUnit) {
    env.set("TEKO_SERVICE", "1");
    for (const char* units : {"A", "nm"}) {
        set_text(28, units);
        const bool nm = std::string(units) == "nm";
        set_text(24, nm ? "0.154184" : "1.54184");
        set_text(25, nm ? "0.154056" : "1.54056");
        set_text(26, nm ? "0.154439" : "1.54439");
        set_text(27, nm ? "0.139222" : "1.39222");
        EXPECT_EQ(CONFIGURE_APPLY(), 0);
        for (int first : {kGeneral, kSource}) {
            host.expect_dialog([](ScriptedDialog& d) { d.press_enter(); });
            EXPECT_EQ(first == kGeneral ? CONFIGURE_EDIT(0) : CONFIGURE_ADMIN(0), 0);
        }
    }
    EXPECT_EQ(audit_records(), std::vector<std::string>{});
}

TEST_F(ConfigureCmdTest, AWavelengthBelowTheAngstromLimitIsAcceptedOnAPageInNanometres) {
    env.set("TEKO_SERVICE", "1");
    set_text(28, "nm");
    set_text(24, "0.154184");
    set_text(25, "0.154056");
    EXPECT_EQ(CONFIGURE_APPLY(), 0);
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kSource, 24), "0.071073");
        d.tab();
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_ADMIN(0), 0);
    EXPECT_NEAR(system_config().wavelength, 0.71073F, 1e-6F);
}

// A number that cannot be read in the form is refused naming its field and
// the range it takes, as every numeric field of every form is.
TEST_F(ConfigureCmdTest, ANumberThatCannotBeReadNamesItsFieldAndRange) {
    env.set("TEKO_SERVICE", "1");
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kSource, 26), "abc");
        d.press_enter();
    });
    host.expect_message_box(MessageBoxType::retry_cancel, kDlgCancel);
    EXPECT_NE(CONFIGURE_ADMIN(0), 0);
    ASSERT_FALSE(host.message_boxes.empty());
    EXPECT_EQ(host.message_boxes.back().message, "Alpha-2 = abc: Numeric value required, from 0.1 to 9.999");
}

TEST_F(ConfigureCmdTest, AnAngleTabbedThroughKeepsItsPosition) {
    env.set("TEKO_SERVICE", "1");
    angles = {12.3F, 4.6F, 0, 0, 1.0F, 2.0F, 3.0F, 4.0F, 0};
    angles_status = 0;
    host.expect_dialog([](ScriptedDialog& d) {
        d.focus(id(kSource, 41));
        d.tab();
        d.type(id(kSource, 43), "30");
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_ADMIN(0), 0);
    ASSERT_EQ(fixed_axes.size(), 1u);
    EXPECT_FLOAT_EQ(fixed_axes[0][0], 12.3F);
    EXPECT_FLOAT_EQ(fixed_axes[0][1], 4.6F);
    EXPECT_FLOAT_EQ(fixed_axes[0][2], 30.0F);  // typed
    EXPECT_FLOAT_EQ(fixed_axes[0][4], 1.0F);   // the other axes as read
}

TEST_F(ConfigureCmdTest, ANewBeamCentreWritesTheDetectorRecordAndTheTemperatureIsTaken) {
    env.set("TEKO_SERVICE", "1");
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kGeneral, 19), "500.5");
        d.type(id(kGeneral, 17), "150");
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), 0);
    EXPECT_EQ(audit_records(),
              (std::vector<std::string>{"Configure > Edit: New detector parms: 500.50 511.00 64.000"}));
    EXPECT_FLOAT_EQ(system_config().beam_x, 500.5F);
    EXPECT_FLOAT_EQ(temperature_settings().set_point, 150.0F);
}

TEST_F(ConfigureCmdTest, ANewCalibrationDirectoryIsAuditedAndBecomesADevice) {
    env.set("TEKO_SERVICE", "1");
    env.set("MYCAL", dir / "calib");
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kGeneral, 5), "MYCAL");
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), 0);
    EXPECT_EQ(audit_records(), (std::vector<std::string>{"New calibration directory: MYCAL"}));
    EXPECT_EQ(system_config().calibration_directory.str(), "MYCAL:");
}

// A calibration directory that another stands in for this run: the form
// shows the one the settings name, and leaving it as it was keeps both (the
// settings saved go on naming their own); a directory typed takes the place
// of both.
TEST_F(ConfigureCmdTest, ACalibrationDirectoryStoodInForIsKeptUntilAnotherIsTyped) {
    env.set("TEKO_SERVICE", "1");
    dir.mkdir("other");
    configure_form().text(5).set(dir / "gone");
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "Invalid calibration directory " + (dir / "gone") +
                                ": Reset to default calibration directory for this run.");
    ASSERT_EQ(CONFIGURE_APPLY(), 0);
    const std::string stand_in = system_config().calibration_directory.str();
    ASSERT_EQ(stand_in, dir / "calib/");

    host.expect_dialog([this](ScriptedDialog& d) {
        EXPECT_EQ(d.text(id(kGeneral, 5)), dir / "gone");
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), 0);
    EXPECT_EQ(configure_form().text(5).str(), dir / "gone");
    EXPECT_EQ(system_config().calibration_directory.str(), stand_in);

    host.expect_dialog([this](ScriptedDialog& d) {
        d.type(id(kGeneral, 5), dir / "other");
        d.press_enter();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), 0);
    EXPECT_EQ(configure_form().text(5).str(), dir / "other");
    EXPECT_EQ(system_config().calibration_directory.str(), dir / "other");
    EXPECT_EQ(configure_form().calibration_stand_in.str(), "");
}

TEST_F(ConfigureCmdTest, ACalibrationDirectoryThatDoesNotExistIsRefusedWhileTyping) {
    env.set("TEKO_SERVICE", "1");
    const std::string before = system_config().calibration_directory.str();
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(id(kGeneral, 5), "/no/such/directory");
        d.tab();
        EXPECT_EQ(d.text(id(kGeneral, 5)), system_config().calibration_directory.str());
        d.press_escape();
    });
    host.expect_message_box(MessageBoxType::warning, kDlgOk,
                            "Requested calibration directory does not exist");
    EXPECT_EQ(CONFIGURE_EDIT(0), kParamCancelled);
    EXPECT_EQ(system_config().calibration_directory.str(), before);
}

TEST_F(ConfigureCmdTest, RunLengthTypedThenCancelledStaysInForceAndTheOctagonGoesBack) {
    const auto octagon = active_octagon().limits;
    host.expect_dialog([&octagon](ScriptedDialog& d) {
        d.type(id(kGeneral, 10), "2");
        d.tab();
        EXPECT_EQ(d.text(id(kGeneral, 14)), std::string(26, 'x') + "_12_000.mfrm");
        d.choose(id(kGeneral, 21), 2);  // 2048: the octagon doubles
        EXPECT_EQ(active_octagon().limits[1], 2 * octagon[1]);
        d.press_escape();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), kParamCancelled);
    EXPECT_EQ(frame_name_settings().runchars, 2);
    EXPECT_EQ(active_octagon().limits, octagon);
}

TEST_F(ConfigureCmdTest, AMultiwireDetectorOffersTwoSizesAndRaisesTheBeamLimits) {
    sim_instrument().controller_detector_type = kDetectorMultiwire;
    host.expect_dialog([](ScriptedDialog& d) {
        EXPECT_EQ(d.items(id(kGeneral, 21)), (std::vector<std::string>{"512", "1024"}));
        d.press_escape();
    });
    EXPECT_EQ(CONFIGURE_EDIT(0), kParamCancelled);
    // The raised limits hold for the rest of the run, on the command line too.
    env.set("TEKO_SERVICE", "1");
    configure_pages().protection_decided = false;
    EXPECT_EQ(run("CONFIGURE /EDIT /XBEAM=1500", 1), -1);
    EXPECT_EQ(pending_error_text().str(), "Direct beam X (unw) (/XBEAM): 1500 given, allowed range is 0 to 1023 pixels");
}

// ---- The option menu -----------------------------------------------------------------------

TEST_F(ConfigureCmdTest, TheLastOptionInTableOrderWinsAndRunsOnce) {
    EXPECT_EQ(run("CONFIGURE /WRITE /READ out", 1), 0);  // /WRITE comes after /READ
    EXPECT_TRUE(std::filesystem::exists(dir / "out._sc"));
    EXPECT_EQ(recorded, (std::vector<std::string>{"CONFIGURE /WRITE 1 $1=out"}));
    EXPECT_EQ(run("CONFIGURE /READ out", 1), 0);
    EXPECT_EQ(recorded.back(), "CONFIGURE /READ 1 $1=out");
}

// A file given as the option's value is the file, as one given after it
// is; two different files are refused in words.
TEST_F(ConfigureCmdTest, TheFileGivenAsTheOptionsValueIsTheFile) {
    const struct {
        const char* line;
        StatusCode status;
        const char* recorded;  // "" when refused
    } cases[] = {
        {"CONFIGURE /WRITE=\"given\"", 0, "CONFIGURE /WRITE 1 $1=given"},
        {"CONFIGURE /READ=\"given\"", 0, "CONFIGURE /READ 1 $1=given"},
        {"CONFIGURE /READ=given given", 0, "CONFIGURE /READ 1 $1=given"},
        {"CONFIGURE /READ=given other", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        recorded.clear();
        EXPECT_EQ(run(c.line, 1), c.status) << pending_error_text().str();
        // No form opened: the file was given.
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        if (c.status == 0) {
            EXPECT_TRUE(std::filesystem::exists(dir / "given._sc"));
            EXPECT_EQ(recorded, (std::vector<std::string>{c.recorded}));
        } else {
            EXPECT_EQ(pending_error_text().str(),
                      "CONFIGURE /READ=given and other: two files given, one is read or written");
            EXPECT_TRUE(recorded.empty());
        }
    }
}

// A name longer than the form's 80-character field is written and read
// whole; the field shows it shortened and offers it whole again.  A name as
// long as a file name may be is written (again, over the first) as well.
TEST_F(ConfigureCmdTest, AConfigurationFileAtALongPathIsWrittenAndReadWhole) {
    for (const std::size_t length :
         {81U, 120U, 200U, 249U, 250U, 251U, 252U, 253U, 254U, 255U, 256U}) {
        SCOPED_TRACE(length);
        const std::string path = dir.long_path(length, "cfg._sc");
        const std::string folder = path.substr(0, path.rfind('/'));
        ASSERT_EQ(path.size(), length);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(run("CONFIGURE /WRITE \"" + path + "\"", 1), 0) << pending_error_text().str();
            EXPECT_TRUE(std::filesystem::exists(path));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_EQ(configure_form().text(1).str(), "cfg._sc");
        // Offered again: the shortened field stands for the whole name.
        param_dialog_hook() = [](ParamDialogCall&) { return -2; };
        EXPECT_EQ(run("CONFIGURE /READ", 1), 0);
        param_dialog_hook_reset();
        EXPECT_EQ(configure_form().text(1).str(), "cfg._sc");
    }
}

TEST_F(ConfigureCmdTest, AFailedReadNamesTheFileAndChangesNothing) {
    const auto before = configure_form().text(1);  // the configuration file field
    std::ofstream(dir / "bad._sc") << "not a configuration";
    EXPECT_NE(run("CONFIGURE /READ bad", 1), 0);
    EXPECT_EQ(pending_error_text().str(), "bad._sc is damaged (truncated at byte 19): no setting changed");
    EXPECT_EQ(configure_form().text(1), before);
}

// CONFIGURE /READ of a file that cannot be opened says that nothing was
// read and nothing changed, and nothing else (no default parameters are
// used).  After a Read or a Write that failed, the Read form offers the
// last file read or written.
TEST_F(ConfigureCmdTest, AFailedReadOrWriteChangesNothingAndTheFormOffersTheLastGoodFile) {
    std::vector<std::string> logged;
    msg_services().log_write = [&logged](TextIn text, std::int32_t) {
        logged.emplace_back(text_trim(text));
        return 0;
    };
    ASSERT_EQ(run("CONFIGURE /WRITE good", 1), 0);
    const struct {
        const char* line;
        const char* said;  // in the error's text
    } cases[] = {
        {"CONFIGURE /READ nosuch", "nosuch._sc: not found: nothing read, no setting changed"},
        {"CONFIGURE /WRITE \"nodir/x\"", "x._sc"},
        {"CONFIGURE /READ \"nodir/y\"", "y._sc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        system_config().frame_size = 512;
        system_config().user_name.set("tester");
        logged.clear();
        const StatusCode status = run(c.line, 1);
        EXPECT_NE(status, 0);
        FixedText<256> shown;
        MSG_ERROR_TEXT(status, shown.span());
        EXPECT_NE(shown.str().find(c.said), std::string::npos) << shown.str();
        for (const std::string& line : logged)
            EXPECT_EQ(line.find("Using default parameters"), std::string::npos) << line;
        EXPECT_EQ(system_config().frame_size, 512);
        EXPECT_EQ(system_config().user_name.str(), "tester");
        EXPECT_EQ(configure_form().text(1).str(), "good");
        host.expect_dialog([](ScriptedDialog& d) {
            EXPECT_EQ(d.text(dlg_value_id(0)), "good");
            d.press_escape();
        });
        run("CONFIGURE /READ", 0);
    }
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(host.remaining(), 0U);
    msg_services_reset();
}

// A failed read of a file at a long path says what is wrong with it: the
// file's name is shortened as names are, never the cause cut off.
TEST_F(ConfigureCmdTest, AFailedReadAtALongPathShowsTheFileAndTheCause) {
    struct Row {
        std::size_t length;
        bool damaged;
    };
    for (const Row row : {Row{100, true}, Row{120, true}, Row{200, true}, Row{256, true},
                          Row{120, false}, Row{200, false}, Row{256, false}}) {
        SCOPED_TRACE(std::to_string(row.length) + (row.damaged ? " damaged" : " missing"));
        const std::string path = dir.long_path(row.length, "bad._sc");
        ASSERT_EQ(path.size(), row.length);
        std::filesystem::remove(path);
        if (row.damaged) std::ofstream(path) << "not a configuration";
        const auto before = configure_form().text(1);
        const StatusCode status = run("CONFIGURE /READ \"" + path + "\"", 1);
        EXPECT_NE(status, 0);
        // The field of a report (the detail and the status text).
        FixedText<kPendingDetailLength + 256> shown;
        MSG_ERROR_TEXT(status, shown.span());
        const std::string text = shown.str();
        const std::string cause = row.damaged ? " is damaged (truncated at byte 19): no setting changed"
                                              : ": not found: nothing read, no setting changed";
        // The name as it is, or shortened to the file's own name, never cut;
        // then the whole cause (the status text may follow).
        const std::size_t at = text.find("bad._sc" + cause);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string name = text.substr(0, at + 7);
        EXPECT_TRUE(name == path || name == "bad._sc") << text;
        EXPECT_EQ(configure_form().text(1), before);
    }
}

TEST_F(ConfigureCmdTest, TheMenuComesBackAfterAnOptionUntilExit) {
    host.expect_button_menu(4);  // Read
    host.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
    host.expect_button_menu(6);  // ShowModel
    host.expect_message_box(MessageBoxType::information, kDlgOk);
    host.expect_button_menu(1);
    EXPECT_EQ(run("CONFIGURE", 0), 0);
    ASSERT_FALSE(host.button_menus.empty());
    EXPECT_EQ(host.button_menus[0].title, "CONFIGURE");
}

// CONFIGURE typed alone in command mode: Edit and Admin chosen from its menu
// open their forms, as in menu mode.
TEST_F(ConfigureCmdTest, TheMenuOptionsOpenTheirFormsInCommandMode) {
    for (const std::int32_t option : {2, 3}) {  // Edit, Admin
        host.expect_button_menu(option);
        host.expect_dialog([](ScriptedDialog& d) { d.press_escape(); });
        host.expect_button_menu(1);
        EXPECT_EQ(run("CONFIGURE", 1), 0) << option;
        EXPECT_TRUE(host.errors.empty()) << option << ": " << (host.errors.empty() ? "" : host.errors[0]);
        host.errors.clear();
    }
}

TEST_F(ConfigureCmdTest, AFailedOptionFromTheMenuEndsTheCommand) {
    std::ofstream(dir / "bad._sc") << "not a configuration";
    host.expect_button_menu(4);  // Read
    host.expect_dialog([](ScriptedDialog& d) {
        d.type(dlg_value_id(0), "bad");
        d.press_enter();
    });
    const StatusCode status = run("CONFIGURE", 0);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, kParamCancelled);
}

// ---- /SHOWMODEL -------------------------------------------------------------------------------

TEST_F(ConfigureCmdTest, TheModelTextHasNineLines) {
    env.set("TEKO_ADMODEL", "D8-SAXS");
    system_config().frame_size = 512;
    system_config().calibration_directory.set("/data/calib/");
    flood_correction().name.set("FLOOD1");
    project_info().working_directory.set("/data/work/");
    const std::string expected =
        "TEKO$ADMODEL=\"D8-SAXS\", Type=04\n\r\n\rMax frame size = 2048\n\rCurrent frame size = "
        "0512\n\rFlood -- FLOOD1\n\rSpatial -- LINEAR\n\r\n\rWorking directory -- /data/work/\n\r"
        "Calibration directory -- /data/calib/";
    EXPECT_EQ(configure_model_text(), expected);
    env.unset("TEKO_ADMODEL");
    EXPECT_EQ(configure_model_text().substr(0, 31), "TEKO$ADMODEL=\"unknown\", Type=04");
    host.expect_message_box(MessageBoxType::information, kDlgOk, "Max frame size = 2048");
    EXPECT_EQ(run("CONFIGURE /SHOWMODEL", 0), 0);
}

}  // namespace
}  // namespace drav
