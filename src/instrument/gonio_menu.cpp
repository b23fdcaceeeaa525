/*
 * Offers the goniometer menu and carries out its options for positions, limits, speeds, the zero
 * drive, axis homing and encoder offsets, handing the others to their own modules. Options with a
 * form follow one path: a parameter table is filled, its fields are fitted to the installed axes,
 * the operator is asked, and the numbers are copied from field order into axis order and applied.
 * The tables sit in one module-wide state filled on first use, so they keep their values between
 * commands. The save and load routines move the same tables to and from configuration records, and
 * loading limits or speeds also puts them in force.
 */
#include "instrument/gonio_menu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "settings/cfgstore.h"
#include "settings/system_config.h"
#include "instrument/gc_services.h"
#include "instrument/gonio_drive.h"
#include "instrument/gonio_manual.h"
#include "instrument/temperature_settings.h"
#include "instrument/gonio_generator.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "settings/run_modes.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"

namespace drav {

namespace {

constexpr StatusCode kNeedsController = 1043;  // "Command requires a MARLEND/TORV controller"
constexpr std::int32_t kAsked = kParamAsk | kParamRequired;
// The axis behind each form field. Every copy between a table and an axis vector goes through this
// list, so its order must match the rows of the tables below: X, Y, then the reference sample
// wheel.
constexpr std::array<std::size_t, 3> kFieldAxes = {kAxisX, kAxisY, kAxisAux};

// ---- Parameter blocks -----------------------------------------------------------------

constexpr std::array<ParamRow, 3> kUpdateRows = {{
    {"$1", "X position", "Enter X sample holder position in mm from goniometer dial", "0.0",
     kParamReal, kAsked, -360.0F, 360.0F},
    {"$2", "Y position", "Enter Y sample holder position in mm from goniometer dial", "0.0",
     kParamReal, kAsked, -360.0F, 360.0F},
    {"$3", "RefSampW", "Enter RSW sample holder position in deg from goniometer dial", "0.0",
     kParamReal, kAsked, -360.0F, 360.0F},
}};

constexpr std::string_view kHighPrompt = "Enter software stop limit for the highest (bottom) position";
constexpr std::string_view kLowPrompt = "Enter software stop limit for the lowest (top) position";
// Rows come in pairs, highest then lowest, so axis i of kFieldAxes owns rows 2i and 2i + 1. The
// copy loops and the check in GONIOMETER_LIMITS rely on that order.
constexpr std::array<ParamRow, 6> kLimitsRows = {{
    {"$1", "To", kHighPrompt, "100.01", kParamReal, kAsked, 0.0F, 360.0F},
    {"$2", "X-limit (mm)", kLowPrompt, "0.99", kParamReal, kAsked, 0.0F, 360.0F},
    {"$3", "To", kHighPrompt, "20.01", kParamReal, kAsked, 0.0F, 360.0F},
    {"$4", "Y-limit (mm)", kLowPrompt, "0.99", kParamReal, kAsked, 0.0F, 360.0F},
    {"$5", "To", "Enter software stop limit for the highest CW position", "0.0", kParamReal,
     kAsked, -360.0F, 360.0F},
    {"$6", "RSW-limit (deg)", "Enter software stop limit for the lowest CCW position", "0.0",
     kParamReal, kAsked, -360.0F, 360.0F},
}};

// The ceiling for controllers other than type 2, which report their own maxima, and the cap put on
// speeds loaded from a record.
constexpr float kSpeedMaximum = 1000.0F;
constexpr std::array<ParamRow, 3> kSpeedsRows = {{
    {"$1", "X speed", "Enter slew speed for X sample changer mm/min", "60.", kParamReal, kAsked,
     0.1F, kSpeedMaximum},
    {"$2", "Y speed", "Enter slew speed for Y sample changer mm/min", "60.", kParamReal, kAsked,
     0.1F, kSpeedMaximum},
    {"$3", "RefSampW", "Enter slew speed for RSW deg/min", "60.", kParamReal, kAsked, 0.1F,
     kSpeedMaximum},
}};

// GONIOMETER_HOMEAXIS rewrites the prompt and maximum of the first row to suit the installed axes,
// so 6 is only the starting upper bound.
constexpr std::array<ParamRow, 2> kHomeRows = {{
    {"$1", "Axis number", "Enter the number of axis to home (5=X, 6=Y)", "5", kParamReal, kAsked,
     5.0F, 6.0F},
    {"$2", "Velocity (steps/sec)", "Enter the velocity in steps/sec (must be <= 1024.0)", "250.0",
     kParamReal, kAsked, 1.0F, 1024.0F},
}};

constexpr std::array<ParamRow, 3> kEncoderRows = {{
    {"$1", "X position", "Enter the sample holder encoder zero offset in mm", "0.000", kParamReal,
     kAsked, -10.0F, 10.0F},
    {"$2", "Y position", "Enter the sample holder encoder zero offset in mm", "0.000", kParamReal,
     kAsked, -10.0F, 10.0F},
    {"$3", "RefSampW", "Enter the ref sample wheel encoder zero offset in degrees", "0.000",
     kParamReal, kAsked, -10.0F, 10.0F},
}};

// The forms' layouts: one row per field, an edit box of width 10.
constexpr std::array<std::int32_t, 3> kRows3 = {0, 1, 2};
constexpr std::array<std::int32_t, 3> kWidths3 = {10, 10, 10};
// Each form works on its own copy, because gonio_axis_field_flags fits the kinds to the axes
// installed at that moment.
constexpr std::array<std::int32_t, 3> kEditBoxes = {2, 2, 2};
constexpr std::int32_t kFormStyle = 35;
// Both limits of an axis share a form row. Fields 0 and 1 are the highest and lowest X, and
// kLimitsOrder lists each pair swapped, 1 before 0.
constexpr std::array<std::int32_t, 6> kLimitsFormRows = {0, 0, 1, 1, 2, 2};
constexpr std::array<std::int32_t, 6> kLimitsKinds = {2, 18, 2, 18, 2, 18};
constexpr std::array<std::int32_t, 6> kLimitsWidths = {10, 10, 10, 10, 10, 10};
constexpr std::array<std::int32_t, 6> kLimitsOrder = {1, 0, 3, 2, 5, 4};
constexpr std::int32_t kLimitsStyle = 45;

struct MenuState {
    ParamTable<3> update;
    ParamTable<6> limits;
    ParamTable<3> speeds;
    ParamTable<2> home;
    ParamTable<3> encoders;
    GcVector low{};               // the limit vectors handed to the controller
    GcVector high{};
    // Cleared by the first GONIOMETER_LIMITS_APPLY or by a successful load, whichever comes first.
    bool limits_first = true;     // the built-in limits are not applied yet
    std::array<std::int32_t, 3> speed_kinds{2, 2, 2};
    bool speeds_read_only = false;  // 32 added to the speed fields' kinds
    bool filled = false;
};
MenuState g_menu;

// Fills all five tables together on first use. gonio_menu_reset clears the filled mark with
// everything else, so the next call puts the defaults back.
MenuState& state() {
    if (!g_menu.filled) {
        param_table_fill(g_menu.update, kUpdateRows);
        param_table_fill(g_menu.limits, kLimitsRows);
        param_table_fill(g_menu.speeds, kSpeedsRows);
        param_table_fill(g_menu.home, kHomeRows);
        param_table_fill(g_menu.encoders, kEncoderRows);
        g_menu.filled = true;
    }
    return g_menu;
}

// Any bit set in the word counts as offline, not just the lowest.
bool online() { return run_mode_flags().no_goniometer == 0; }

// True only for a name that translates to something other than blanks. On failure value is left
// cleared, so a caller may ignore the result and still compare the text.
bool translates_non_blank(std::string_view name, FixedText<256>& value) {
    value.clear();
    StatusCode status = 0;
    LNM_TRANSLATE(name, value.span(), status);
    if (status != 0) {
        value.clear();
        return false;
    }
    return STR_LEN_NONBLANK(value.view()) > 0;
}

// Shows just the first n fields of a table, and n must not exceed N. Fields past n keep what the
// table held, and callers still copy them on with the rest.
template <std::size_t N>
ParamBlock block_of(ParamTable<N>& t, std::int32_t n) {
    ParamBlock b = t.block();
    b.n = n;
    return b;
}

// The six limit numbers (X high, X low, Y high, Y low, wheel high, wheel low)
// from the controller's vectors, texts F7.2.
void limits_from_controller(MenuState& m) {
    // This refreshes the whole vectors, not just the three axes of the form. When /LIMITS sends
    // them back, the other axes therefore keep the limits the controller reported.
    GC_GET_LIMITS(m.low, m.high);
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) {
        // For i = 1, the Y axis, the highest goes to number 2 and the lowest to number 3.
        m.limits.numbers[2 * i] = m.high[kFieldAxes[i]];
        m.limits.numbers[2 * i + 1] = m.low[kFieldAxes[i]];
    }
    for (std::size_t i = 0; i < m.limits.numbers.size(); ++i)
        gonio_fixed_text(m.limits.values[i], m.limits.numbers[i], 7, 2);
}

// The reverse copy; entries of other axes are not touched, so what they hold is decided by whoever
// filled the vectors before.
void limits_into_vectors(MenuState& m) {
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) {
        m.high[kFieldAxes[i]] = m.limits.numbers[2 * i];
        m.low[kFieldAxes[i]] = m.limits.numbers[2 * i + 1];
    }
}

// Step 2 of the start-up application: both vectors zero apart from the six.
void limits_send_fresh(MenuState& m) {
    // Cleared first so that limits read earlier from the controller for other axes are not sent
    // back.
    m.low.fill(0.0F);
    m.high.fill(0.0F);
    limits_into_vectors(m);
    GC_SET_LIMITS(m.low, m.high);
}

// Axes without a form field get 0.5, then the three fields go over it. The order matters: filling
// last would wipe out the entered speeds.
void speeds_apply(const MenuState& m) {
    GonioSettings& g = gonio_settings();
    g.speeds.fill(0.5F);
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) g.speeds[kFieldAxes[i]] = m.speeds.numbers[i];
}

// The form, the script line and the saved record use the texts, so this must follow any change
// made to the numbers in code.
void speeds_texts(MenuState& m) {
    for (std::size_t i = 0; i < m.speeds.numbers.size(); ++i)
        gonio_fixed_text(m.speeds.values[i], m.speeds.numbers[i], 8, 3);
}

// Takes the leading entries of the longer controller vector, which relies on both types listing
// the axes in the same order from the start.
AxisVector axes_of(const GcVector& v) {
    AxisVector a{};
    std::copy_n(v.begin(), a.size(), a.begin());
    return a;
}

// ---- The menu ----------------------------------------------------------------------------

enum Option : std::int32_t {
    // Numbered from 1 in the row order of kOptions, so /DRIVE, its second row, is 2. A new option
    // needs the same place in both lists and a case in run_option.
    kExit = 1, kDrive, kManual, kUpdate, kLimits, kSpeeds, kZero, kAttenuator, kShutter,
    kGenerator, kHomeAxis, kTemp, kEncoders
};

constexpr std::array<OptionMenuRow, 13> kOptions = {{
    {"", "Exit", "Return to master menu"},
    {"/DRIVE", "Drive", "Move goniometer axis to specified position"},
    {"/MANUAL", "Manual", "Control goniometer from manual box"},
    {"/UPDATE", "Update", "Enter observed goniometer position"},
    {"/LIMITS", "Limits", "Enter software collision limits"},
    {"/SPEEDS", "Speeds", "Enter slew drive speeds of axis"},
    {"/ZERO", "Zero", "Drive axis to home position (zero mm)"},
    {"/ATTENUATOR", "Attenuator", "Insert/remove attenuator"},
    {"/SHUTTER", "Shutter", "Open/close shutter"},
    {"/GENERATOR", "Generator", "Control the high voltage generator: kV & mA settings"},
    {"/HOMEAXIS", "Home axis", "Home goniometer axis"},
    {"/TEMP", "Temperature", "Set the sample temperature"},
    {"/ENCODERS", "Encoders", "Adjust encoder zero offsets"},
}};

// The two menus (without and with /ENCODERS); each keeps its last option.
OptionMenu& menu(bool with_encoders) {
    // /ENCODERS has to stay the thirteenth row: taking the first 12 is what leaves it out, and a
    // row added to the list means changing this count.
    static OptionMenu twelve =
        option_menu_make("GONIOMETER", std::span<const OptionMenuRow>(kOptions).first(12));
    static OptionMenu thirteen = option_menu_make("GONIOMETER", kOptions);
    return with_encoders ? thirteen : twelve;
}

StatusCode run_option(std::int32_t option, std::int32_t& mode) {
    switch (option) {
        case kDrive: return GONIOMETER_DRIVE(mode);
        case kManual: return GONIOMETER_MANUAL(mode);
        case kUpdate: return GONIOMETER_UPDATE(mode);
        case kLimits: return GONIOMETER_LIMITS(mode);
        case kSpeeds: return GONIOMETER_SPEEDS(mode);
        case kZero: return GONIOMETER_ZERO(mode);
        case kAttenuator: {
            // Refused here rather than inside the toggle, so the manual box loop can call the
            // toggle directly for its keys without a command line to check.
            const StatusCode refused = cmd_takes_no_parameter("GONIOMETER /ATTENUATOR");
            return refused != 0 ? refused : GONIOMETER_ATTENUATOR(mode);
        }
        case kShutter: {
            const StatusCode refused = cmd_takes_no_parameter("GONIOMETER /SHUTTER");
            return refused != 0 ? refused : GONIOMETER_SHUTTER(mode);
        }
        case kGenerator: return GONIOMETER_GENERATOR(mode);
        case kHomeAxis: return GONIOMETER_HOMEAXIS(mode);
        case kTemp: return GONIOMETER_TEMP(mode);
        case kEncoders: return GONIOMETER_ENCODERS(mode);
        // Exit ends up here, as does any number outside the list.
        default: return 0;
    }
}

}  // namespace

ParamTable<3>& gonio_update_params() { return state().update; }
ParamTable<6>& gonio_limits_params() { return state().limits; }
ParamTable<3>& gonio_speeds_params() { return state().speeds; }
ParamTable<2>& gonio_homeaxis_params() { return state().home; }
ParamTable<3>& gonio_encoders_params() { return state().encoders; }
void gonio_menu_reset() { g_menu = MenuState{}; }

StatusCode gonio_record_and_log(TextIn text) {
    // Script and log are independent: the log lines are written even when the script write fails,
    // and only the script's status is returned.
    CmdServices& svc = cmd_services();
    StatusCode status = 0;
    if (svc.script_is_on()) status = svc.script_write(text);
    if (LOG_ACTIVE()) {
        svc.log_write("!" + std::string(52, '='), 0);
        svc.log_write(" ", 1);
        svc.log_write(text, 0);
    }
    return status;
}

StatusCode GONIOMETER_MENU(std::int32_t& mode) {
    FixedText<256> service;
    // Looked up each time the menu opens, so a change of the name takes effect at the next
    // opening.
    const bool with_encoders = translates_non_blank("TEKO$SERVICE", service);
    return option_menu_run(menu(with_encoders),
                           [&mode](std::int32_t option) { return run_option(option, mode); });
}

// ---- /UPDATE ---------------------------------------------------------------------------------

StatusCode GONIOMETER_UPDATE(std::int32_t command_mode) {
    MenuState& m = state();
    const std::int32_t mask = GC_GET_AXES();
    const std::int32_t n = gonio_axis_fields(mask);
    GcVector positions{};
    StatusCode status = 0;
    GC_READ_ANGLES(positions, status);
    if (status != 0) return status;
    // Model code 4 gets a third decimal: 12.3456 shows as 12.346 there and as 12.35 on the others.
    const bool model4 = gonio_settings().model_code == 4;
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) {
        m.update.numbers[i] = positions[kFieldAxes[i]];
        gonio_fixed_text(m.update.values[i], m.update.numbers[i], model4 ? 8 : 7, model4 ? 3 : 2);
    }
    std::array<std::int32_t, 3> kinds = kEditBoxes;
    gonio_axis_field_flags(mask, 1, m.update.flags, kinds);
    const ParamLayout layout{kRows3, kinds, kWidths3, {}};
    ParamBlock block = block_of(m.update, n);
    CMD_GET_PARAMS_FORM(command_mode, block, layout, kFormStyle, CMD_NO_LIST, status);
    if (status != 0) return status;
    // The vector still holds the positions just read, so axes without a field go back unchanged. A
    // field past n was filled from the same reading and changes nothing either.
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) positions[kFieldAxes[i]] = m.update.numbers[i];
    status = GONIOMETER_SET_POSITIONS(command_mode, positions);
    if (status != 0) return status;
    // Without a controller the positions reach nothing: said, not done.
    return gc_refuse_offline("GONIOMETER /UPDATE");
}

StatusCode GONIOMETER_SET_POSITIONS(std::int32_t /*command_mode*/, const GcVector& positions) {
    static const GcVector kUnfilled{};
    StatusCode status = 0;
    GC_UPDATE(positions, kUnfilled, status);
    if (GC_STAGE_MOTORIZED() == 0) return status;
    // Starts as the requested distance. Offline the controller call is skipped and distance_status
    // stays 0, so the requested value itself goes into the configuration; online the call may
    // replace it.
    float distance = positions[kAxisDistance];
    StatusCode distance_status = 0;
    if (online()) GC_UPDATE_DIST(positions[kAxisDistance], distance, distance_status);
    if (distance_status == 0) {
        system_config().distance_cm = distance;
        PANEL_STATUS_LINE();
    }
    // A failed GC_UPDATE does not keep the distance from being tried, but its status is the one
    // returned.
    return status != 0 ? status : distance_status;
}

// ---- /LIMITS ---------------------------------------------------------------------------------

StatusCode GONIOMETER_LIMITS(std::int32_t command_mode) {
    MenuState& m = state();
    const std::int32_t mask = GC_GET_AXES();
    // Two limits per axis: with X and Y installed, two axis fields give four limit fields.
    const std::int32_t n = 2 * gonio_axis_fields(mask);
    // Offline the form shows what the table last held instead.
    if (online()) limits_from_controller(m);
    std::array<std::int32_t, 6> kinds = kLimitsKinds;
    gonio_axis_field_flags(mask, 2, m.limits.flags, kinds);
    const ParamLayout layout{kLimitsFormRows, kinds, kLimitsWidths, kLimitsOrder};
    // Taken before the form writes into the table, so a refused entry can be undone in full, texts
    // as well as numbers.
    const ParamTable<6> before = m.limits;
    ParamBlock block = block_of(m.limits, n);
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_EX(command_mode, block, layout, kLimitsStyle, CMD_NO_LIST, CMD_NO_CHECK,
                           status);
    if (status != 0) return status;
    // A lowest position above the highest would refuse every drive of the
    // axis: refused like a value out of range, the limits in force kept.
    for (std::size_t i = 0; 2 * i + 1 < static_cast<std::size_t>(n); ++i) {
        const float high = m.limits.numbers[2 * i];
        const float low = m.limits.numbers[2 * i + 1];
        // Equal limits pass. A lowest of 20.5 against a highest of 20.4 is refused, with the
        // message ending "lowest position 20.50 is above highest 20.40".
        if (!(low > high)) continue;
        // The label of the lowest field names the axis; that of the highest is just "To". It is
        // copied into a string of its own before the table is put back.
        const std::string title(text_trim(m.limits.labels[2 * i + 1].view()));
        m.limits = before;
        char buf[96];
        std::snprintf(buf, sizeof buf, ": lowest position %.2f is above highest %.2f", low, high);
        CMD_SET_ERROR(title + buf);
        return -1;
    }
    limits_into_vectors(m);
    GC_SET_LIMITS(m.low, m.high);
    GcVector angles{};
    GC_GET_ANGLES(angles);
    PANEL_POSITIONS(axes_of(angles));
    if (cmd_services().script_is_on())
        CMD_RECORD_COMMAND("GONIOMETER /LIMITS", n, m.limits.names, m.limits.values, m.limits.flags);
    return status;
}

StatusCode GONIOMETER_LIMITS_APPLY() {
    MenuState& m = state();
    // Only while no limits have been loaded or applied do the built-in ones replace the table's
    // defaults; later calls send what the table holds.
    if (m.limits_first) {
        // In field order: X from 1.0 to 20.4, Y the same, and the wheel 0 at both ends.
        constexpr std::array<float, 6> kBuiltIn = {20.4F, 1.0F, 20.4F, 1.0F, 0.0F, 0.0F};
        for (std::size_t i = 0; i < kBuiltIn.size(); ++i) {
            m.limits.numbers[i] = kBuiltIn[i];
            gonio_fixed_text(m.limits.values[i], kBuiltIn[i], 7, 2);
        }
        m.limits_first = false;
    }
    limits_send_fresh(m);
    return 0;
}

StatusCode GONIOMETER_LIMITS_SAVE_DEFAULTS() {
    MenuState& m = state();
    // With a connection the record gets the limits the controller holds now; without one, those
    // last in the table.
    if (online()) limits_from_controller(m);
    StatusCode status = 0;
    CFG_WRITE_RECORD(6, std::span<const FixedText<80>>(m.limits.values), status);
    return status;
}

StatusCode GONIOMETER_LIMITS_LOAD_DEFAULTS() {
    MenuState& m = state();
    // The layouts accepted, newest first: six values, four without the wheel, or two for X alone.
    static constexpr std::array<std::int32_t, 3> kCounts = {6, 4, 2};
    StatusCode status = 0;
    const std::int32_t read = gonio_read_layouts(m.limits.values, m.limits.numbers, kCounts, status);
    // A record for X alone gets the built-in Y limits; the step after it covers the wheel for both
    // older layouts.
    if (read == 2) {
        m.limits.values[2].set("20.4");
        m.limits.numbers[2] = 20.4F;
        m.limits.values[3].set("1.0");
        m.limits.numbers[3] = 1.0F;
    }
    if (read == 2 || read == 4) {
        for (std::size_t i = 4; i < 6; ++i) {
            m.limits.values[i].set("0.0");
            m.limits.numbers[i] = 0.0F;
        }
    }
    if (status == 0) {
        // Without this a later GONIOMETER_LIMITS_APPLY would overwrite the loaded limits with the
        // built-in ones.
        m.limits_first = false;
        limits_send_fresh(m);
    }
    return status;
}

// ---- /SPEEDS ---------------------------------------------------------------------------------

StatusCode GONIOMETER_SPEEDS(std::int32_t command_mode) {
    MenuState& m = state();
    const std::int32_t mask = GC_GET_AXES();
    const std::int32_t n = gonio_axis_fields(mask);
    // Below 32 neither the Y bit nor any higher one is set, so X is the sole sample axis and the
    // label need not name it.
    if (mask < 32) m.speeds.labels[0].set("Sample holder speed");
    const bool type2 = GC_CONTROLLER_TYPE() == 2;
    if (type2) {
        GcAxisValues maxima{};
        GC_GET_MAX_SPEEDS(maxima);
        for (std::size_t i = 0; i < kFieldAxes.size(); ++i) m.speeds.maxima[i] = maxima[kFieldAxes[i]];
    } else {
        // Put back on each call, because the table outlives the command and may still hold maxima
        // from a type 2 controller.
        m.speeds.maxima.fill(kSpeedMaximum);
    }
    const GonioSettings& g = gonio_settings();
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) m.speeds.numbers[i] = g.speeds[kFieldAxes[i]];
    if (type2) {
        // A type 2 controller is shown its own maxima in place of the speeds in force, so
        // accepting the form sets the speeds to those maxima.
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) m.speeds.numbers[i] = m.speeds.maxima[i];
        // Added once only: the kinds go from 2 to 34, and without the mark a second /SPEEDS would
        // make them 66.
        if (!m.speeds_read_only) {
            for (std::int32_t& kind : m.speed_kinds) kind += 32;
            m.speeds_read_only = true;
        }
    }
    speeds_texts(m);
    m.speeds.minima.fill(0.1F);
    std::array<std::int32_t, 3> kinds = m.speed_kinds;
    gonio_axis_field_flags(mask, 1, m.speeds.flags, kinds);
    const ParamLayout layout{kRows3, kinds, kWidths3, {}};
    ParamBlock block = block_of(m.speeds, n);
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, layout, kFormStyle, CMD_NO_LIST, status);
    if (status != 0) return status;
    // This changes the shared settings and calls no controller routine; the manual box, for one,
    // gets the new speeds when its settings are next sent.
    speeds_apply(m);
    if (cmd_services().script_is_on())
        CMD_RECORD_COMMAND("GONIOMETER /SPEEDS", n, m.speeds.names, m.speeds.values, m.speeds.flags);
    return 0;
}

StatusCode GONIOMETER_SPEEDS_SAVE_DEFAULTS() {
    MenuState& m = state();
    const GonioSettings& g = gonio_settings();
    // Taken from the settings in force, so the record does not depend on what a form last showed.
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) m.speeds.numbers[i] = g.speeds[kFieldAxes[i]];
    speeds_texts(m);
    StatusCode status = 0;
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(m.speeds.values), status);
    return status;
}

StatusCode GONIOMETER_SPEEDS_LOAD_DEFAULTS() {
    MenuState& m = state();
    static constexpr std::array<std::int32_t, 3> kCounts = {3, 2, 1};
    StatusCode status = 0;
    const std::int32_t read = gonio_read_layouts(m.speeds.values, m.speeds.numbers, kCounts, status);
    // An older layout: each field it lacks takes the one before.
    for (auto i = static_cast<std::size_t>(read); read != 0 && i < 3; ++i) {
        m.speeds.values[i] = m.speeds.values[i - 1];
        m.speeds.numbers[i] = m.speeds.numbers[i - 1];
    }
    if (status == 0) {
        // Caps from above only: 1500 becomes 1000. The texts are then made again so that they
        // agree with the numbers.
        for (float& v : m.speeds.numbers) v = std::min(v, kSpeedMaximum);
        speeds_texts(m);
        speeds_apply(m);
    }
    return status;
}

// ---- /UPDATE record ----------------------------------------------------------------------------

StatusCode GONIOMETER_UPDATE_SAVE_DEFAULTS() {
    // Writes the texts as the last form or load left them; the controller is not read.
    StatusCode status = 0;
    CFG_WRITE_RECORD(3, std::span<const FixedText<80>>(state().update.values), status);
    return status;
}

StatusCode GONIOMETER_UPDATE_LOAD_DEFAULTS() {
    MenuState& m = state();
    static constexpr std::array<std::int32_t, 3> kCounts = {3, 2, 1};
    StatusCode status = 0;
    // Only the table is filled and nothing is sent to the controller. /UPDATE reads the positions
    // afresh before it shows its form.
    gonio_read_layouts(m.update.values, m.update.numbers, kCounts, status);
    return status;
}

// ---- /ZERO ------------------------------------------------------------------------------------

StatusCode GONIOMETER_ZERO(std::int32_t command_mode) {
    StatusCode status = cmd_takes_no_parameter("GONIOMETER /ZERO");
    if (status != 0) return status;
    // Only mode 0 asks; in any other mode the drive starts without a question.
    if (command_mode == 0) {
        MSG_ASK_YES_NO("Drive axis to reference position; are you sure? ", status);
        if (status != 0) return status;
    }
    GcVector positions{};
    GC_READ_ANGLES(positions, status);
    if (status != 0) return status;
    // Starting from the positions just read, only X and Y get new targets and the other axes are
    // told to stay where they are.
    AxisVector target = axes_of(positions);
    const GonioSettings& g = gonio_settings();
    // Home is the base position of the manual settings, X in entry 3 and Y in entry 2, and so need
    // not be 0 mm.
    target[kAxisX] = g.manual[3];
    target[kAxisY] = g.manual[2];
    status = gonio_drive_with_messages(command_mode, target);
    // Recorded even when the drive failed; the drive's status then goes before that of the script
    // write.
    const StatusCode recorded = gonio_record_and_log("GONIOMETER /ZERO");
    return status != 0 ? status : recorded;
}

// ---- /HOMEAXIS --------------------------------------------------------------------------------

StatusCode GONIOMETER_HOMEAXIS(std::int32_t command_mode) {
    MenuState& m = state();
    if (gonio_settings().model_code <= 1 || GC_IS_OPEN() == 0) return kNeedsController;
    FixedText<256> model;
    translates_non_blank("TEKO$ADMODEL", model);
    const std::string_view thirteenth = kGonioModels[12].name.substr(0, 2);
    // For the model whose first two characters match the thirteenth entry, only the axis is asked;
    // the velocity is then whatever the table holds, 250 until something else is entered.
    const std::int32_t n = model.view().substr(0, 2) == thirteenth ? 1 : 2;
    const std::int32_t mask = GC_GET_AXES();
    if (mask < 32) {
        m.home.prompts[0].set("Enter the number of axis to home (5=X)");
        m.home.maxima[0] = 5.0F;
        m.home.numbers[0] = 5.0F;
        m.home.values[0].set("5");
    } else if (mask == 176) {
        // 176 is 128 + 32 + 16, so X, Y and one further axis are installed, and the upper bound
        // rises to let 10 through.
        m.home.prompts[0].set("Enter the number of axis to home (5=X, 6=Y, 10=RSW)");
        m.home.maxima[0] = 10.0F;
    }
    ParamBlock block = block_of(m.home, n);
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    const std::int32_t axis = round_int(m.home.numbers[0]);
    // The number entered is not the index the controller call takes. X, Y and RSW, entered as 5, 6
    // and 10, become 3, 4 and 8; on a type 2 controller they become 1, 2 and 3.
    std::int32_t index = axis - 2;
    if (GC_CONTROLLER_TYPE() == 2) index = axis <= 6 ? axis - 4 : 3;
    const float velocity = m.home.numbers[1];

    CMD_SHOW_MESSAGE("Driving -- Press any key to stop...");
    // The key watch covers the drive and the reading after it. It has to be switched off below on
    // every path, so do not return in between.
    GC_WAIT_ANY_KEY(1);
    // Axis 5 gives 1 << 4 = 16 and axis 6 gives 32, the same bits as in the installed-axes mask.
    // The range test keeps the shift within 32 bits.
    PANEL_POSITIONS_FLAGS(axis >= 1 && axis <= 31 ? 1 << (axis - 1) : 0);
    status = GC_HOME_AXIS(index, velocity);
    GcVector positions{};
    // Read even after a failed or stopped drive so the panel shows where the axis stands; the
    // separate status keeps the outcome of the homing.
    StatusCode read = 0;
    GC_READ_ANGLES(positions, read);
    PANEL_POSITIONS(axes_of(positions));
    GC_WAIT_ANY_KEY(0);
    gonio_note_key_stop(status);
    CMD_SHOW_MESSAGE(" ");
    // Unlike /ZERO, only a completed homing goes into the script.
    if (status == 0 && cmd_services().script_is_on())
        CMD_RECORD_COMMAND("GONIOMETER /HOMEAXIS", n, m.home.names, m.home.values, m.home.flags);
    return status;
}

// ---- /ENCODERS ------------------------------------------------------------------------------

StatusCode GONIOMETER_ENCODERS(std::int32_t command_mode) {
    MenuState& m = state();
    if (gonio_settings().model_code <= 1) return kNeedsController;
    // Offsets start from zero each time, so one entered earlier is not offered and applied again.
    for (std::size_t i = 0; i < m.encoders.values.size(); ++i) {
        m.encoders.values[i].set("0.000");
        m.encoders.numbers[i] = 0.0F;
    }
    const std::int32_t mask = GC_GET_AXES();
    const std::int32_t n = gonio_axis_fields(mask);
    std::array<std::int32_t, 3> kinds = kEditBoxes;
    gonio_axis_field_flags(mask, 1, m.encoders.flags, kinds);
    const ParamLayout layout{kRows3, kinds, kWidths3, {}};
    ParamBlock block = block_of(m.encoders, n);
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM(command_mode, block, layout, kFormStyle, CMD_NO_LIST, status);
    if (status != 0) return status;
    // Axes without a form field are sent an offset of 0.
    GcAxisValues offsets{};
    for (std::size_t i = 0; i < kFieldAxes.size(); ++i) offsets[kFieldAxes[i]] = m.encoders.numbers[i];
    GC_ENCODERS(offsets, status);
    if (status != 0) return status;
    GcVector positions{};
    // This status is the command's result, but the offsets are already set by now, so the audit
    // lines below are written even if the reading fails.
    GC_READ_ANGLES(positions, status);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        // A zero offset leaves no audit line, so accepting the form unchanged logs nothing.
        if (m.encoders.numbers[i] == 0.0F) continue;
        FixedText<80> offset;
        gonio_fixed_text(offset, m.encoders.numbers[i], 8, 4);
        std::string line = "Goniometer > Encoders: New offset: ";
        line += m.encoders.labels[i].view();
        line += ' ';
        line += text_trim(offset.view());
        FixedText<256> record(line);
        // Runs of blanks, such as the padding of the label, are closed up before the line is
        // logged.
        STR_SQUEEZE_BLANKS(record.span());
        AUDIT_LOG(record.view());
    }
    return status;
}

}  // namespace drav
