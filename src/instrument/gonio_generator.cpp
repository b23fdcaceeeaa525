#include "instrument/gonio_generator.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "settings/system_config.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/rounding.h"
#include "support/timeutil.h"
#include "ui/brk.h"
#include "ui/errtext.h"
#include "ui/ev_read.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/winprm.h"

namespace drav {

namespace {

constexpr std::size_t kFields = 3;

constexpr std::array<ParamRow, kFields> kRows = {{
    {"$1", "kV", "Enter kV setting for high voltage generator", "40.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 100.0F},
    {"$2", "mA", "Enter mA setting for high voltage generator", "50.0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 200.0F},
    {"/WAIT", "Wait (Y/N)", "Enter \"Y\" to wait for generator to ramp-up", "N", kParamTextYesNo,
     0, 0.0F, 1.0F},
}};

struct GeneratorParams {
    ParamTable<kFields> table;
    bool filled = false;
};
GeneratorParams g_params;

// F8.0, left-justified: a whole number and its decimal point ("40.").
void whole_number_text(FixedText<80>& text, float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f.", static_cast<double>(value));
    text.set(buffer);
}

// The report of a setting taken with the current lowered.
std::string power_limit_text(float kv, float ma) {
    char text[96];
    std::snprintf(text, sizeof text, "Tube power limit: generator set to %d kV %d mA", round_int(kv),
                  round_int(ma));
    return text;
}

enum class WaitEnd { reached, key, interrupted, failed };

// "<kV> kV <mA> mA", each the nearest whole number.
std::string kv_ma_text(float kv, float ma) {
    char text[48];
    std::snprintf(text, sizeof text, "%d kV %d mA", round_int(kv), round_int(ma));
    return text;
}

// The wait's status line: the keys that end it and where the ramp stands.
void show_ramping(float kv, float ma) { CMD_SHOW_MESSAGE(gonio_ramp_wait_line("Ramping", kv_ma_text(kv, ma))); }

// Passes of the wait: a second of input events, then a read of the
// generator, shown on the panel and the status line, until it holds the
// values set.  A wait the operator ends (ENTER, ESC, the left button, a
// break) before the values are reached says where the ramp stood and that
// it goes on, so that what runs next is not taken at full power unawares;
// ended by the break, status is kInterruptedByUser with those words.
WaitEnd wait_for_generator(float kv_set, float ma_set, StatusCode& status) {
    float kv = system_config().current_kv;
    float ma = system_config().current_ma;
    StatusCode read = 0;
    GC_GET_GENERATOR(kv, ma, read);
    show_ramping(kv, ma);
    const auto ended = [&](RampWaitKey how) {
        StatusCode ignored = 0;
        GC_GET_GENERATOR(kv, ma, ignored);
        status = gonio_ramp_wait_ended(how, "Generator wait ended at " + kv_ma_text(kv, ma) + " (" +
                                                kv_ma_text(kv_set, ma_set) + " asked)");
        return how == RampWaitKey::interrupted ? WaitEnd::interrupted : WaitEnd::key;
    };
    for (;;) {
        const double start = time_seconds_of_day();
        for (;;) {
            const RampWaitKey key = gonio_ramp_wait_key();
            if (key != RampWaitKey::none) return ended(key);
            double now = time_seconds_of_day();
            if (now < start) now += 86400.0;
            if (now - start >= 1.0) break;
            TIME_SLEEP(0.01F);
        }
        status = 0;
        GC_GET_GENERATOR(kv, ma, status);
        if (status != 0) return WaitEnd::failed;
        SystemConfig& config = system_config();
        config.current_kv = kv;
        config.current_ma = ma;
        PANEL_STATUS_LINE();
        config.current_kv = kv_set;
        config.current_ma = ma_set;
        if (round_int(kv) == round_int(kv_set) && round_int(ma) == round_int(ma_set)) {
            CMD_SHOW_MESSAGE(" ");
            return WaitEnd::reached;
        }
        show_ramping(kv, ma);
    }
}

}  // namespace

ParamTable<3>& gonio_generator_params() {
    if (!g_params.filled) {
        param_table_fill(g_params.table, kRows);
        g_params.filled = true;
    }
    return g_params.table;
}

void gonio_generator_reset() { g_params = GeneratorParams{}; }

StatusCode GENERATOR_TO_OPERATING() {
    if ((run_mode_flags().no_goniometer & 1) != 0) return 0;
    SystemConfig& config = system_config();
    float kv = 0.0F;
    float ma = 0.0F;
    StatusCode status = 0;
    GC_GET_GENERATOR(kv, ma, status);
    // The start-up's test of the user settings' offer, on the generator
    // read or on the settings it was given (it may still be ramping down).
    const auto at_standby = [&config](float v, float a) {
        return v >= 5.0F && v <= config.standby_kv && a <= config.standby_ma;
    };
    if (status != 0 || !(at_standby(kv, ma) || at_standby(config.current_kv, config.current_ma)))
        return 0;
    if (config.preferred_kv <= config.standby_kv && config.preferred_ma <= config.standby_ma)
        return 0;
    char text[96];
    std::snprintf(text, sizeof text, "Generator back to operating settings: %d kV %d mA",
                  round_int(config.preferred_kv), round_int(config.preferred_ma));
    CMD_SHOW_NOTICE(text);
    GC_SET_GENERATOR(config.preferred_kv, config.preferred_ma, status);
    const float kv_set = config.current_kv;
    const float ma_set = config.current_ma;
    if (status == kGeneratorAdjusted) status = 0;
    PANEL_STATUS_LINE();
    if (status != 0) return status;
    switch (wait_for_generator(kv_set, ma_set, status)) {
        case WaitEnd::reached:
        case WaitEnd::key: break;  // the operator chose to go on
        case WaitEnd::interrupted: break;  // kInterruptedByUser, where it stood said
        case WaitEnd::failed: break;
    }
    PANEL_STATUS_LINE();
    return status;
}

std::int32_t GONIOMETER_GENERATOR_CHOICES() {
    const SystemConfig& config = system_config();
    FixedText<80> text;
    gonio_fixed_text(text, config.standby_kv, 6, 1);
    WINPRM_ADD_CHOICE(1, text.view().substr(0, 16));
    gonio_fixed_text(text, config.preferred_kv, 6, 1);
    WINPRM_ADD_CHOICE(1, text.view().substr(0, 16));
    gonio_fixed_text(text, config.standby_ma, 6, 1);
    WINPRM_ADD_CHOICE(2, text.view().substr(0, 16));
    gonio_fixed_text(text, config.preferred_ma, 6, 1);
    WINPRM_ADD_CHOICE(2, text.view().substr(0, 16));
    return 0;
}

StatusCode GONIOMETER_GENERATOR(std::int32_t command_mode) {
    ParamTable<kFields>& t = gonio_generator_params();
    SystemConfig& config = system_config();
    StatusCode status = 0;
    float kv = 0.0F;
    float ma = 0.0F;
    GC_GET_GENERATOR(kv, ma, status);
    if (status != 0) {
        kv = config.current_kv;
        ma = config.current_ma;
    }
    t.numbers[0] = kv;
    t.numbers[1] = ma;
    whole_number_text(t.values[0], kv);
    whole_number_text(t.values[1], ma);

    static constexpr std::array<std::int32_t, kFields> kLayoutRows = {0, 0, 1};
    static constexpr std::array<std::int32_t, kFields> kStyles = {4, 4, 1};
    static constexpr std::array<std::int32_t, kFields> kWidths = {0, 0, 0};
    static constexpr std::array<std::int32_t, kFields> kOrder = {-1, 0, 0};
    const ParamLayout layout{kLayoutRows, kStyles, kWidths, kOrder};
    ParamBlock block = t.block();
    status = 0;
    CMD_GET_PARAMS_FORM_EX(command_mode, block, layout, 40, GONIOMETER_GENERATOR_CHOICES,
                           CMD_NO_CHECK, status);
    if (status != 0) {
        PANEL_STATUS_LINE();
        return status;
    }

    const bool wait = round_int(t.numbers[2]) == 1;
    CMD_SHOW_MESSAGE("Accessing high voltage generator...");
    status = 0;
    GC_SET_GENERATOR(t.numbers[0], t.numbers[1], status);
    // The current values are now what the generator took; a refused
    // setting left them as they were.
    const float kv_set = config.current_kv;
    const float ma_set = config.current_ma;
    if (status == kGeneratorAdjusted) {
        PANEL_STATUS_LINE();
        CMD_WAIT_FOR_KEY(power_limit_text(kv_set, ma_set));
        status = 0;
    }
    if (status != 0) {
        PANEL_STATUS_LINE();
        return status;
    }

    if (wait) {
        switch (wait_for_generator(kv_set, ma_set, status)) {
            case WaitEnd::reached: break;
            case WaitEnd::key:
            case WaitEnd::interrupted:
                // Ended by the operator (a key: done, where the ramp stood
                // the notice; the break: kInterruptedByUser in those words,
                // the flag left set for the command loop): nothing recorded.
                PANEL_STATUS_LINE();
                return status;
            case WaitEnd::failed:
                PANEL_STATUS_LINE();
                return status;
        }
    }
    if (cmd_services().script_is_on())
        CMD_RECORD_COMMAND("GONIOMETER /GENERATOR", static_cast<std::int32_t>(kFields), t.names,
                           t.values, t.flags);
    PANEL_STATUS_LINE();
    return status;
}

}  // namespace drav
