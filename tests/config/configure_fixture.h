// Test helpers of the CONFIGURE values and colour settings: a fixture with a
// scripted dialog host, a calibration directory that exists, a goniometer
// whose answers the test sets, and the drawing layer reset.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/configure_colors.h"
#include "config/configure_apply.h"
#include "config_fixture.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/test_env.h"
#include "ui/errtext.h"
#include "ui/screen_areas.h"
#include "ui/scripted_dialog_host.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav::testing {

// The first field of the General and the Source pages of the form.
inline constexpr int kGeneral = 2;
inline constexpr int kSource = 22;

class ConfigureTest : public ConfigTest {
protected:
    ConfigureTest() {
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
        msg_services_reset();
        for (const char* name : {"DRAV$CALIB", "DRAV_CALIB", "TEKO$CALIB", "TEKO_CALIB",
                                 "TEKO$USERNAME", "TEKO_USERNAME", "TEKO$SITE", "TEKO_SITE",
                                 "DRAV$SYSDATA", "DRAV_SYSDATA", "TEKO$SYSDATA", "TEKO_SYSDATA"})
            env.unset(name);
        dir.mkdir("calib");
        env.set("DRAV$CALIB", dir / "calib");

        ConfigureServices& s = configure_services();
        s.read_angles = [this](GcVector& positions, StatusCode& status) {
            positions = angles;
            status = angles_status;
        };
        s.set_fixed_axes = [this](const GcVector& positions) { fixed_axes.push_back(positions); };
        s.get_generator = [this](float& kv, float& ma, StatusCode& status) {
            kv = generator_kv;
            ma = generator_ma;
            status = generator_status;
        };
        s.standby_configure = [this](std::int32_t idle, std::int32_t exclude) {
            standby.emplace_back(idle, exclude);
            return StatusCode{0};
        };
    }
    ~ConfigureTest() override {
        EXPECT_TRUE(host.errors.empty()) << host.errors.front();
        EXPECT_EQ(host.remaining(), 0u);
        vlib_reset();
        viewport_reset();
        screen_areas_reset();
    }

    // Form field k's text without trailing blanks.
    static std::string text(int k) { return configure_form().text(k).str(); }
    static void set_text(int k, const std::string& value) { configure_form().text(k).set(value); }

    EnvGuard env;
    ScriptedDialogHost host;
    ScopedDialogHost scoped_host{host};

    GcVector angles{};
    StatusCode angles_status = kNotAvailableYet;
    std::vector<GcVector> fixed_axes;
    float generator_kv = 0.0F;
    float generator_ma = 0.0F;
    StatusCode generator_status = kNotAvailableYet;
    std::vector<std::pair<std::int32_t, std::int32_t>> standby;
};

}  // namespace drav::testing
