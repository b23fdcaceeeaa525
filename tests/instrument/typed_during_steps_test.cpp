// Keys typed and remote commands sent while a drive or a generator ramp
// runs, over the simulated instrument in virtual time: a stopping key stops
// a drive, ENTER ends a ramp's wait, what was typed reaches the command
// line whole, and a remote command neither stops nor ends either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "instrument/gonio_generator.h"
#include "instrument/gonio_menu.h"
#include "instrument/standby.h"
#include "os/clock.h"
#include "settings/run_modes.h"
#include "settings/system_config.h"
#include "shell/cmd_support.h"
#include "shell/grammar.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "shell/slam_sources.h"
#include "sim/sim_instrument.h"
#include "ui/brk.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/remote.h"
#include "ui/test_host.h"

namespace drav {
namespace {

class TypedDuringStepsTest : public ::testing::Test {
protected:
    TypedDuringStepsTest() { typed_reset_modules(); }
    ~TypedDuringStepsTest() override {
        typed_reset_modules();
        slam_reset();
    }
    static void typed_reset_modules() {
        sim_instrument_reset();
        gc_services_reset();
        gonio_drive_reset();
        gonio_menu_reset();
        gonio_generator_reset();
        standby_reset();
        run_mode_flags_reset();
        system_config_reset();
        panel_state_reset();
        cmd_services_reset();
        param_dialog_hook_reset();
        ui_input_reset();
    }
    // Connected in command mode with X, Y and the wheel, the generator at
    // 40 kV 20 mA; the status line goes nowhere.
    void connect() {
        typed_reset_modules();
        slam_set_sources(&src);
        cmd_services().status_line = [](TextIn) {};
        cmd_services().script_is_on = [] { return false; };
        run_mode_flags().no_goniometer = 0;
        run_mode_flags().command_mode = 1;
        StatusCode status = 0;
        GC_OPEN(status);
        ASSERT_EQ(status, 0);
        GC_SET_AXES(179, 3);
        EV_SET_ONLINE(1);
        SimInstrument& s = sim_instrument();
        s.kv = s.kv_target = 40.0F;
        s.ma = s.ma_target = 20.0F;
    }
    StatusCode run(const std::string& line) {
        SLAM_QUEUE_LINE(line);
        int kind = 0;
        StatusCode status = 0;
        FixedText<256> item;
        EXPECT_GT(SLAM_NEXT_COMMAND(CommandGrammar, kGrammarRowLength, kGrammarRowCount, -1, kind,
                                    item.span(), status),
                  0);
        std::int32_t mode = 1;
        return GONIOMETER_MENU(mode);
    }
    // The keys the command line reads next, after the command loop has
    // emptied the input between commands as it does.
    static std::string command_line_keys() {
        ev_hold_typed_ahead();
        EV_FLUSH();
        ev_restore_typed_ahead();
        std::string keys;
        std::int32_t type = 0, code = 0, x = 0, y = 0, ignored = 0;
        for (EV_GET_EVENT(type, code, x, y, ignored); type == kEventKey;
             EV_GET_EVENT(type, code, x, y, ignored))
            keys += code == kKeyEnter ? '\r' : static_cast<char>(code);
        return keys;
    }

    ScopedTestHost env{epoch_us_from_utc({2026, 12, 16, 15, 0, 0, 0})};
    MemorySlamSources src;
};

constexpr StatusCode kStoppedByAKey = kFacSimController * 65536 + kGcKey;

TEST_F(TypedDuringStepsTest, KeysAndRemoteCommandsDuringADriveAndARamp) {
    constexpr const char* kDrive = "GONIOMETER /DRIVE 10 20 90";  // about 90 s
    constexpr const char* kRamp = "GONIOMETER /GENERATOR 20 5 /WAIT";  // about 10 s
    enum class Input { typed, escape, remote };
    struct Case {
        const char* name;
        const char* command;
        Input input;
        const char* typed;  // at 2 s
        StatusCode status;
        double from_s, to_s;  // how long the command took
        std::string kept;     // what the command line reads next
    };
    const std::vector<Case> cases = {
        // Any key stops a drive; a command typed during it runs whole after.
        {"drive, a command", kDrive, Input::typed, "GONIOMETER /DRIVE 10 50\r", kStoppedByAKey, 2.0,
         2.5, "GONIOMETER /DRIVE 10 50\r"},
        {"drive, ENTER", kDrive, Input::typed, "\r", kStoppedByAKey, 2.0, 2.5, ""},
        {"drive, ESC", kDrive, Input::escape, "", kStoppedByAKey, 2.0, 2.5, ""},
        {"drive, a remote command", kDrive, Input::remote, "", 0, 89.0, 92.0, ""},
        // ENTER ends a ramp's wait; what was typed before it is the next
        // command, whole.
        {"ramp, a command", kRamp, Input::typed, "SAVE fstby\r", 0, 2.0, 2.5, "SAVE fstby\r"},
        {"ramp, a command begun", kRamp, Input::typed, "SAV", 0, 9.0, 12.0, "SAV"},
        {"ramp, ENTER", kRamp, Input::typed, "\r", 0, 2.0, 2.5, ""},
        {"ramp, a remote command", kRamp, Input::remote, "", 0, 9.0, 12.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        switch (c.input) {
            case Input::typed: env.host.type(c.typed, 2000); break;
            case Input::escape: env.host.key(kVkEscape, 27, 2000); break;
            case Input::remote: env.host.remote("SLAM: ECHO hello\r\n", 1, 2000); break;
        }
        const std::int64_t t0 = clock_steady_us();
        EXPECT_EQ(run(c.command), c.status);
        const double took = static_cast<double>(clock_steady_us() - t0) / 1e6;
        EXPECT_GE(took, c.from_s);
        EXPECT_LT(took, c.to_s);
        // The remote command waits for the command reader.
        EXPECT_EQ(EV_REMOTE_PENDING(), c.input == Input::remote ? 1 : 0);
        ev_clear_remote_queue();
        EXPECT_EQ(command_line_keys(), c.kept);
        BRK_SET(0);
    }
}

}  // namespace
}  // namespace drav
