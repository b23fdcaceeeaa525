// The collection tests' fixture: the simulated instrument with a CCD (KVB)
// and the fiducial plate in virtual time, the verbs run through the
// program's verb list, with what a case sets up before its line.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corrections/flood_table.h"
#include "instrument/gonio_generator.h"
#include "instrument/gonio_manual.h"
#include "instrument/gonio_menu.h"
#include "instrument/scan_fixture.h"
#include "instrument/standby.h"
#include "instrument/target_list.h"
#include "instrument/temperature_settings.h"
#include "program/verb_table.h"
#include "sim/sim_settings.h"
#include "support/test_env.h"
#include "ui/errtext.h"

namespace drav::test {

// A target-list line: run, frame number, X, Y, seconds, RSW.
inline std::string target(const char* run, float x, float seconds) {
    char b[64];
    std::snprintf(b, sizeof b, "%-4s %6s%8.3f%8.3f%12.2f %8.3f", run, "001", static_cast<double>(x),
                  4.0, static_cast<double>(seconds), 0.0);
    return b;
}

enum class Before { none, service, wheel_at_90, runs, targets, homing, movie };

// The simulated instrument with a CCD (KVB) and the fiducial plate, the
// controller opened with the layer's key poll and break check, the verbs
// run through the program's verb list.
class Instrument : public ScanCmd {
protected:
    void SetUp() override {
        ScanCmd::SetUp();
        // A CCD (KVB) as in the window; the controller reports the same.
        SimSettings settings;
        settings.detector_type = 2;
        settings.attachment = "plate";
        sim_instrument_configure(settings);
        ASSERT_EQ(DET_CONNECT(), 0);
        StatusCode opened = 0;
        GC_OPEN(opened);  // with the layer's key poll and break check
        ASSERT_EQ(opened, 0);
        flood_services().detector_type = [] { return 2; };
        system_config().calibration_directory.set(calib.path() + "/");
        // The questions of command mode time out at once: yes.
        msg_services().get_timeout = [](float& seconds) {
            seconds = 0.01F;
            return StatusCode{0};
        };
        msg_services().net_send_text = [](TextIn, TextIn) { return 0; };
        env.set("DRAV$RADIAL_REQUEST_PIPE", "unix:" + (work / "request"));
        env.set("DRAV$RADIAL_NOTICE_PIPE", "unix:" + (work / "notice"));
        target_list_reset();
        gonio_menu_reset();
        gonio_generator_reset();
        gonio_manual_reset();
        temperature_settings_reset();
        standby_reset();
    }
    void TearDown() override {
        target_list_reset();
        gonio_menu_reset();
        gonio_generator_reset();
        gonio_manual_reset();
        temperature_settings_reset();
        standby_reset();
        flood_table_reset();
        msg_services_reset();
        ScanCmd::TearDown();
    }

    // The verb's handler from the program's verb list, as the command loop
    // calls it.
    StatusCode run_verb(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0, position = 0;
        StatusCode st = 0;
        SLAM_READ_COMMAND(kind, position, st);
        EXPECT_EQ(st, 0);
        const std::string verb = line.substr(0, line.find(' '));
        for (const DispatchRow& row : program_verb_table()) {
            if (row.verb != verb) continue;
            std::int32_t mode = 1;
            return row.handler(mode);
        }
        ADD_FAILURE() << "no verb " << verb;
        return -1;
    }

    static std::vector<std::string> listing(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    void prepare(Before setup) {
        switch (setup) {
            case Before::none: break;
            case Before::service: env.set("TEKO$SERVICE", "yes"); break;
            case Before::wheel_at_90: sim_instrument().positions[kAxisAux] = 90.0F; break;
            case Before::runs:
                set_runs({"1    001       20.000     4.00", "2    001       30.000     4.00"});
                break;
            case Before::targets:
                target_list().lines[0].set(target("1", 20.0F, 4.0F));
                target_list().lines[1].set(target("2", 30.0F, 4.0F));
                break;
            case Before::homing:
                gonio_settings().model_code = 4;
                sim_instrument().positions[kAxisX] = 18.0F;
                break;
            case Before::movie:
                for (int k = 0; k < 9; ++k) {
                    char name[32];
                    std::snprintf(name, sizeof name, "mv_1_00%d.mfrm", k);
                    write_frame(name, kN, [](std::int32_t r, std::int32_t c) { return r + c; });
                }
                ASSERT_EQ(run_verb("DISPLAY /NEW mv_1_000.mfrm /HI=20"), 0);
                break;
        }
    }

    testing::TempDir calib;
    testing::EnvGuard env;
};

}  // namespace drav::test
