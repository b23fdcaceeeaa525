/*
 * Turns a DETECTOR option into a call on the detector's position-decoding circuit. The menu yields
 * an option number, which is looked up first in the set-up table and only then in a switch, so a
 * plain set-up is a table row and needs no code of its own. Set-ups share one path: refuse
 * parameters, call the library, redraw the status line, record the line. The bias check for
 * calibrations stands apart from the menu and reads the circuit itself before it offers a change.
 */
#include "instrument/detector_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "settings/system_config.h"
#include "instrument/add_cmd.h"
#include "instrument/det_services.h"
#include "instrument/gc_services.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/params.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"

namespace drav {

namespace {

// The values are the one-based positions of the rows in kOptions, so the two must be reordered
// together.
enum DetectorOption : std::int32_t {
    kExit = 1,
    kCu = 2,
    kFe = 3,
    kYvsX = 4,
    kEvsE = 5,
    kAdd = 6,
    kReset = 7,
    kXEvsX = 8,
    kYEvsX = 9,
    kCustom = 10,
};

// /PDCCUSTOM has to stay last: the nine-entry menu is made by cutting this table after its ninth
// row.
constexpr std::array<OptionMenuRow, 10> kOptions = {{
    {"", "Exit", "Return to master menu"},
    {"/CU", "Cu Bias", "Set PDC to Cu (low) bias setting"},
    {"/FE", "Fe Bias", "Set PDC to Fe (high) bias setting"},
    {"/YVSX", "Y vs X", "Set PDC for normal positional display"},
    {"/EVSE", "E vs E", "Set PDC for energy vs energy for bias calibration"},
    {"/ADD", "Add", "Accumulate a frame with temporary LINEAR flood-field"},
    {"/DETRESET", "Reset", "Reset to X-position vs Y-position, Cu bias"},
    {"/XEVSX", "X-E vs X", "Set PDC for X preamp calibration"},
    {"/YEVSX", "Y-E vs X", "Set PDC for Y preamp calibration"},
    {"/PDCCUSTOM", "Custom", "Enter values to be loaded into PDC setup registers"},
}};

// The set-up (X source, Y source, bias) and recorded line of an option.
struct SetUp {
    std::int32_t option;
    // -1 marks a value the option does not choose: /CU holds (-1, -1, 0), a bias and no sources,
    // while /YVSX holds (0, 2, -1), sources and no bias. The reset row's three values are not
    // used.
    std::int32_t x, y, bias;
    std::string_view line;
};
constexpr std::array<SetUp, 7> kSetUps = {{
    {kCu, -1, -1, 0, "DETECTOR /CU"},
    {kFe, -1, -1, 1, "DETECTOR /FE"},
    {kYvsX, 0, 2, -1, "DETECTOR /YVSX"},
    {kEvsE, 1, 3, -1, "DETECTOR /EVSE"},
    {kReset, -1, -1, -1, "DETECTOR /DETRESET"},
    {kXEvsX, 0, 1, -1, "DETECTOR /XEVSX"},
    {kYEvsX, 2, 3, -1, "DETECTOR /YEVSX"},
}};

// The pending error text when the PDC check is given up.
constexpr std::string_view kPdcOff = "PDC or BIAS is off";

constexpr std::size_t kCustomEntries = 3;
const std::array<ParamRow, kCustomEntries> kCustomRows{{
    {"$1", "X-ADC Source", "0=X-position, 1=X-energy, 2=Y-position, 3=Y-energy", "0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 3.0F},
    {"$2", "Y-ADC Source", "0=X-position, 1=X-energy, 2=Y-position, 3=Y-energy", "2", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 3.0F},
    {"$3", "Bias", "0=Cu (low) bias, 1=Fe (high) bias", "0", kParamReal,
     kParamAsk | kParamRequired, 0.0F, 1.0F},
}};

// Filled from kCustomRows on the first call and kept for the run, so the block handed to the form
// refers to storage that outlives the call.
ParamTable<kCustomEntries>& custom_params() {
    static ParamTable<kCustomEntries> t = [] {
        ParamTable<kCustomEntries> p;
        param_table_fill(p, kCustomRows);
        return p;
    }();
    return t;
}

OptionMenu& menu(bool service) {
    static OptionMenu nine =
        option_menu_make("DETECTOR", std::span<const OptionMenuRow>(kOptions.data(), 9));
    static OptionMenu ten = option_menu_make("DETECTOR", kOptions);
    return service ? ten : nine;
}

// A set-up or the reset: the status line redrawn whatever the result; the
// recorded line on success; the library's text pending on failure.
StatusCode run_set_up(const SetUp& s) {
    FixedText<80> text;
    StatusCode status = cmd_takes_no_parameter(s.line);
    // Returns before the circuit is touched, so a stray parameter changes nothing and the status
    // line is not redrawn.
    if (status != 0) return status;
    if (s.option == kReset)
        DET_RESET_PDC(text, status);
    else
        DET_SETUP_PDC(s.x, s.y, s.bias, text, status);
    PANEL_STATUS_LINE();
    if (status == 0) {
        if (LOG_SCRIPT_IS_ON()) status = LOG_SCRIPT_WRITE(s.line);
        return status;
    }
    CMD_SET_ERROR(text.view());
    return status;
}

StatusCode run_option(std::int32_t option, std::int32_t& mode, bool service) {
    for (const SetUp& s : kSetUps)
        if (s.option == option) return run_set_up(s);
    switch (option) {
        case kAdd: {
            // DETECTOR_ADD gets a copy, holding 3 instead of the caller's mode in service mode, so
            // the caller's own mode stays as it was.
            std::int32_t add_mode = service ? 3 : mode;
            return DETECTOR_ADD(add_mode);
        }
        case kCustom: {
            const StatusCode status = DETECTOR_PDCCUSTOM(mode);
            if (status == 0) PANEL_STATUS_LINE();
            return status;
        }
        // Exit ends here: it has no set-up row and nothing to do.
        default: return 0;
    }
}

// Only the first two letters count, and their case matters in target but not in the configured
// name. "Fe" wants Fe bias. "Cu" wants Cu bias unless the configured target starts with "Cr": then
// the answer is true, Fe bias. Other text, or a length of zero or less, gives false.
bool bias_wanted_is_fe(TextIn target, std::int32_t length) {
    const std::string t(target.substr(0, static_cast<std::size_t>(std::max(0, length))));
    if (t.rfind("Fe", 0) == 0) return true;
    if (t.rfind("Cu", 0) != 0) return false;
    const std::string_view configured = system_config().target.view();
    return configured.size() >= 2 && STR_COMPARE_NOCASE(configured.substr(0, 2), "Cr", 2) == 0;
}

}  // namespace

bool detector_service_mode() {
    FixedText<80> value;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$SERVICE", value, status);
    return status == 0 && STR_LEN_NONBLANK(value.view()) > 0;
}

StatusCode DETECTOR_MENU(std::int32_t& mode) {
    // Read once, so that the menu shown and the option run agree on service mode.
    const bool service = detector_service_mode();
    return option_menu_run(menu(service), [&mode, service](std::int32_t option) {
        return run_option(option, mode, service);
    });
}

StatusCode DETECTOR_PDCCUSTOM(std::int32_t& mode) {
    ParamTable<kCustomEntries>& t = custom_params();
    ParamBlock block = t.block();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    if (status != 0) return status;
    FixedText<70> text;
    // The form holds real numbers and the library takes integers. The form's own limits, 0 to 3
    // and 0 to 1, are far tighter than the rounding bounds.
    DET_SETUP_PDC(round_int(t.numbers[0], -1.0e9, 1.0e9), round_int(t.numbers[1], -1.0e9, 1.0e9), round_int(t.numbers[2], -1.0e9, 1.0e9), text,
                  status);
    if (status != 0) CMD_SET_ERROR(text.view());
    if (LOG_SCRIPT_IS_ON())
        CMD_RECORD_COMMAND("DETECTOR /PDCCUSTOM", static_cast<std::int32_t>(kCustomEntries),
                           t.names, t.values, t.flags);
    return status;
}

StatusCode DETECTOR_CHECK_BIAS(std::int32_t mode, TextIn target, std::int32_t length) {
    if (mode != 0) return 0;
    const bool want_fe = bias_wanted_is_fe(target, length);
    if (GC_DETECTOR_TYPE() != 1) return 0;
    if (DET_BUSY() > 0) return 0;

    std::array<std::int32_t, 5> pdc{};
    FixedText<80> text;
    StatusCode status = 0;
    // Only a person's OK reads again: the message-line time-out and a box
    // that cannot be shown decline, so an unattended run never loops here.
    for (;;) {
        DET_READ_PDC(pdc, text, status);
        // A pdc[3] of zero counts as off even when the read itself succeeded.
        if (status == 0 && pdc[3] != 0) break;
        StatusCode answer = 0;
        MSG_PRESS_ENTER_NO_TIMEOUT(
            "Warning: PDC or BIAS is off. Please turn on PDC and detector BIAS, then press OK.",
            answer);
        if (answer != 0) {
            CMD_SET_ERROR(kPdcOff);
            return -1;
        }
    }

    const bool is_fe = pdc[2] != 0;
    if (is_fe == want_fe) return 0;
    StatusCode answer = 0;
    MSG_ASK_YES_NO(want_fe ? "Bias is set for Cu. Change to Fe? "
                           : "Bias is set for Fe. Change to Cu? ",
                   answer);
    // Declining is no failure: the calibration goes on with the bias as it stands.
    if (answer != 0) return 0;
    DET_SETUP_PDC(-1, -1, want_fe ? 1 : 0, text, status);
    if (status != 0) {
        CMD_SET_ERROR(text.view());
        return -1;
    }
    PANEL_STATUS_LINE();
    return 0;
}

}  // namespace drav
