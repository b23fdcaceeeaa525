// Applying the configuration form values, and the CONFIGURE module's
// configuration pair.
#include "config/configure_apply.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "config/configure_colors.h"
#include "settings/cfgstore.h"
#include "settings/param_colour.h"
#include "display/display_services.h"
#include "frames/franame.h"
#include "instrument/standby.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "settings/run_modes.h"
#include "support/dirs.h"
#include "support/fspec.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/errtext.h"
#include "ui/msgbox.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {

namespace {

// Where each text of the 35-text layout went (0: dropped).
constexpr std::array<int, kConfigureOldSingleCount> kOldSingleMap = {
    1,  3,  0,  45, 16, 23, 24, 25, 26, 31, 32, 39, 9,  10, 11, 12, 13, 19,
    20, 41, 42, 43, 44, 6,  7,  0,  46, 47, 48, 49, 50, 51, 52, 53, 54};

// Fields of the form with a meaning of their own.
enum Field : int {
    kConfigFile = 1, kUser = 3, kSite = 4, kCalibDir = 5,
    kNameChars = 9, kLowTemp = 16, kBeamX = 19, kBeamY = 20, kFrameSize = 21, kTarget = 23,
    kWavelength = 24, kBeta = 27, kUnits = 28, kKv = 31, kMa = 32, kStandbyKv = 34,
    kStandbyMa = 35, kIdle = 36, kNoExclude = 37, kMonochromator = 39, kTwoTheta = 41,
    kDistance = 45, kColourTable = 46, kFirstColour = 47,
};

constexpr std::string_view kUnknown = "UNKNOWN";
constexpr std::string_view kDefaultColourTable = "bb.lut";
constexpr std::string_view kGeneratorWarning =
    "Warning: current high-voltage generator settings are different than user values";
// The two reports of a calibration directory that is no directory, said
// with the directory refused.
constexpr std::string_view kCalibInvalid = "Invalid calibration directory";
constexpr std::string_view kCalibDefault = "Reset to default calibration directory";
constexpr std::string_view kCalibCurrent = "Reset to current working directory";

constexpr int kFrameUnit = 512;
constexpr int kMaxFrameUnits = 8;  // frame sizes 512 to 4096

// Made on first use, since their start values are computed.
ConfigureServices& services();

bool begins_with_y(TextIn text) { return !text.empty() && (text[0] == 'Y' || text[0] == 'y'); }

bool begins_nocase(TextIn text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool unset(const FixedText<80>& text) { return text[0] == ')'; }

std::string fixed(double value, int width, int decimals) {
    return config_fixed_text(value, width, decimals);
}
std::string integer(std::int32_t value, int width) { return config_integer_text(value, width); }

// Fields 1, 3, 4 and 5 that are not set take the SystemConfig values.
void take_unset(ConfigureForm& form, const SystemConfig& cfg) {
    if (unset(form.text(kConfigFile))) form.text(kConfigFile).set(cfg.config_file_name.view());
    if (unset(form.text(kUser))) form.text(kUser).set(cfg.user_name.view());
    if (unset(form.text(kSite))) form.text(kSite).set(cfg.site.view());
    if (unset(form.text(kCalibDir))) form.text(kCalibDir).set(cfg.calibration_directory.view());
}

// The translation of a logical name, or "UNKNOWN".
void translation_or_unknown(TextIn name, TextOut value) {
    FixedText<256> translation;
    StatusCode status = -1;
    LNM_TRANSLATE(name, translation.span(), status);
    text_set(value, status == 0 ? translation.view() : kUnknown);
}

// The text up to its first zero byte.
std::string_view before_nul(TextIn text) { return text.substr(0, text.find('\0')); }

// A directory text as said: what it stands for (a logical name's
// translation, or that it stands for nothing).
std::string directory_said(TextIn text) {
    const std::string named(text_trim(text));
    FixedText<256> full;
    FSPEC_TRANSLATE_DIR(text, full.span());
    const std::string translated(text_trim(full.view()));
    const bool same = translated.empty() || translated == named || translated == named + "/";
    if (!same) return translated;
    return !named.empty() && named.back() == ':' ? named + " (not defined)" : named;
}

// A calibration directory that is no directory: the translation of the
// calibration directory's logical name, when that is one, else the current
// directory, stands in for it in SystemConfig for this run.  The settings
// (field 5) go on naming the one refused, so that what a start could not
// use - a logical name that translated to no folder then, a disk not
// mounted - is tried again at the next and never replaced by the stand-in
// when the settings are saved.
void stand_in_calibration_directory(ConfigureForm& form, SystemConfig& cfg) {
    FixedText<80> logical;
    StatusCode status = -1;
    APP_LOGICAL_NAME("CALIB:", logical.span(), status);
    FixedText<256> translation;
    std::int32_t usable = 0;
    if (status == 0) {
        fspec_translate_device_name(logical.view(), translation.span(), status);
        if (status == 0) DIR_EXIST(translation.view(), " ", usable);
    }
    const std::string refused = directory_said(form.text(kCalibDir).view());
    std::string_view reset = kCalibDefault;
    if (usable != 0) {
        form.calibration_stand_in.set(translation.view());
    } else {
        reset = kCalibCurrent;
        FixedText<1> drive;
        FixedText<256> path;
        DIR_GETCUR(drive.span(), path.span(), status);
        form.calibration_stand_in.set(status == 0 ? before_nul(path.view()) : TextIn{});
    }
    FSPEC_TRANSLATE_DIR(form.calibration_stand_in.view(), cfg.calibration_directory.span());
    MSG_REPORT_ERROR(-1, std::string(kCalibInvalid) + " " + refused + ": " + std::string(reset) + " for this run.");
}

// The generator: without a connection, or when it cannot be read or gives
// no high voltage, the current values become the preferred ones.  A
// generator at other settings is only reported: in menu mode in a box that
// the operator closes, in command mode on the status line.
void check_generator(SystemConfig& cfg) {
    float kv = 0.0F;
    float ma = 0.0F;
    StatusCode status = 0;
    const bool connected = run_mode_flags().no_goniometer == 0;
    if (connected) services().get_generator(kv, ma, status);
    if (!connected || status != 0 || !(kv > 0.0F)) {
        cfg.current_kv = cfg.preferred_kv;
        cfg.current_ma = cfg.preferred_ma;
        return;
    }
    if (kv == cfg.preferred_kv && ma == cfg.preferred_ma) return;
    CMD_SHOW_MESSAGE(kGeneratorWarning);
    if (run_mode_flags().command_mode == 0) {
        FixedText<80> title;
        APP_TITLE(title.span());
        WINPRM_INFO_BOX(kGeneratorWarning, title.view());
        CMD_SHOW_MESSAGE(" ");
    }
}

StatusCode apply_form() {
    SystemConfig& cfg = system_config();
    ConfigureForm& form = configure_form();

    // Names not set, and a user or site still unknown, from SystemConfig.
    take_unset(form, cfg);
    if (begins_nocase(form.text(kUser).view(), kUnknown)) form.text(kUser).set(cfg.user_name.view());
    if (begins_nocase(form.text(kSite).view(), kUnknown)) form.text(kSite).set(cfg.site.view());

    configure_read_numbers(form);

    // A user name the configuration holds is the one shown; the environment
    // (TEKO$USERNAME) names a user that is not known yet.
    if (STR_LEN_NONBLANK(form.text(kUser).view()) == 0 ||
        begins_nocase(form.text(kUser).view(), kUnknown))
        ENV_USER_NAME(form.text(kUser).span());
    cfg.user_name.set(form.text(kUser).view());
    cfg.site.set(form.text(kSite).view());
    cfg.calibration_directory.set(form.text(kCalibDir).view());
    form.calibration_stand_in.clear();

    std::int32_t exists = 0;
    DIR_EXIST(form.text(kCalibDir).view(), " ", exists);
    if (exists == 0) {
        stand_in_calibration_directory(form, cfg);
    } else if (STR_SCAN(form.text(kCalibDir).view(), ":\\/[]") == 0) {
        // A bare logical name becomes a device name.
        STR_APPEND(":", cfg.calibration_directory.span());
    }

    cfg.low_temperature.set(form.text(kLowTemp).view());
    cfg.distance_cm = form.number(kDistance);
    cfg.target.set(form.text(kTarget).view());
    const float unit = configure_units_nm(form.text(kUnits).view()) ? 10.0F : 1.0F;
    cfg.wavelength = form.number(kWavelength) * unit;
    cfg.alpha1 = form.number(kWavelength + 1) * unit;
    cfg.alpha2 = form.number(kWavelength + 2) * unit;
    cfg.beta = form.number(kBeta) * unit;

    configure_apply_generator(form);

    cfg.monochromator.set(form.text(kMonochromator).view());

    FRA_SET_NAME_RULES(round_int(form.number(kNameChars), -1.0e9, 1.0e9), round_int(form.number(kNameChars + 1), -1.0e9, 1.0e9),
                       round_int(form.number(kNameChars + 2), -1.0e9, 1.0e9), round_int(form.number(kNameChars + 3), -1.0e9, 1.0e9),
                       round_int(form.number(kNameChars + 4), -1.0e9, 1.0e9));

    cfg.frame_size =
        round_int(form.number(kFrameSize) / static_cast<float>(kFrameUnit), 1, kMaxFrameUnits) *
        kFrameUnit;
    cfg.beam_x = form.number(kBeamX);
    cfg.beam_y = static_cast<float>(cfg.frame_size - 1) - form.number(kBeamY);

    // The form's angles are those of the axes the program does not drive.
    GcVector positions{};
    StatusCode status = 0;
    services().read_angles(positions, status);
    if (status != 0) positions.fill(0.0F);
    for (int i = 0; i < 4; ++i)
        positions[static_cast<std::size_t>(i)] = form.number(kTwoTheta + i);
    services().set_fixed_axes(positions);

    const TextIn table = form.text(kColourTable).view();
    if (STR_LEN_NONBLANK(table) == 0 || STR_SCAN(table, "*?") != 0)
        form.text(kColourTable).set(kDefaultColourTable);
    cfg.colour_table.set(form.text(kColourTable).view());

    std::int32_t* const colours[] = {&cfg.winbg_colour,     &cfg.winfg_colour,  &cfg.cursor_colour,
                                     &cfg.highlight_colour, &cfg.border_colour, &cfg.graph_colour,
                                     &cfg.overlay_colour,   &cfg.match1_colour};
    for (int i = 0; i < 8; ++i)
        *colours[i] = param_colour_value(form.text(kFirstColour + i).view());

    PANEL_STATUS_LINE();
    status = CONFIGURE_APPLY_COLORS(run_mode_flags().command_mode);
    std::int32_t mode = kScreenImage;
    WIN_GET_SCREEN_MODE(mode);
    if (mode != kScreenImage) WIN_SET_SCREEN_MODE(-mode);
    if (V_NO_PALETTE() != 0) status = SCR_REDRAW(0);
    return status;
}

template <std::size_t E>
std::span<FixedText<80>> texts_of(std::array<FixedText<80>, E>& texts, int first, int count) {
    return std::span<FixedText<80>>(texts).subspan(static_cast<std::size_t>(first - 1),
                                                   static_cast<std::size_t>(count));
}
template <std::size_t E>
std::span<float> numbers_of(std::array<float, E>& numbers, int first, int count) {
    return std::span<float>(numbers).subspan(static_cast<std::size_t>(first - 1),
                                             static_cast<std::size_t>(count));
}

// The first record: 45 texts, or the older 43 (fields 36 and 37 did not
// exist: the texts from 36 on move up by two).
StatusCode read_first_record(ConfigureForm& form) {
    StatusCode status = 0;
    CFG_READ_RECORD(kConfigureFirstCount, texts_of(form.texts, 1, kConfigureFirstCount),
                    numbers_of(form.numbers, 1, kConfigureFirstCount), status);
    if (status == 0) return 0;
    CFG_REREAD_RECORD(kConfigureOldFirstCount, texts_of(form.texts, 1, kConfigureOldFirstCount),
                      numbers_of(form.numbers, 1, kConfigureOldFirstCount), status);
    if (status != 0) return status;
    for (int k = kConfigureFirstCount; k >= kIdle + 2; --k) {
        form.text(k) = form.text(k - 2);
        form.number(k) = form.number(k - 2);
    }
    form.text(kIdle).set("30");
    form.number(kIdle) = 30.0F;
    form.text(kNoExclude).set("N");
    form.number(kNoExclude) = 0.0F;
    return 0;
}

// The single record of the 35-text layout, over the values before the load.
StatusCode read_old_single_record(ConfigureForm& form, const ConfigureForm& before) {
    std::array<FixedText<80>, kConfigureOldSingleCount> texts;
    std::array<float, kConfigureOldSingleCount> numbers{};
    StatusCode status = 0;
    CFG_REREAD_RECORD(kConfigureOldSingleCount, std::span<FixedText<80>>(texts),
                      std::span<float>(numbers), status);
    if (status != 0) return status;
    form = before;
    for (std::size_t i = 0; i < kOldSingleMap.size(); ++i) {
        if (kOldSingleMap[i] == 0) continue;
        form.text(kOldSingleMap[i]) = texts[i];
        form.number(kOldSingleMap[i]) = numbers[i];
    }
    // Old text 24 said whether frames were 1024 pixels.
    const bool large = begins_with_y(texts[23].view());
    form.text(kFrameSize).set(large ? "1024" : "512");
    form.number(kFrameSize) = large ? 1024.0F : 512.0F;
    form.text(kBeta).set("n/a");
    form.number(kBeta) = 0.0F;
    return 0;
}

}  // namespace

// ---- Shared steps -------------------------------------------------------------------

std::string config_fixed_text(double value, int width, int decimals) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    std::string s = n > 0 && n <= width ? std::string(buf, static_cast<std::size_t>(n))
                                        : std::string(static_cast<std::size_t>(width), '*');
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

std::string config_integer_text(std::int32_t value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<std::size_t>(width), '*');
    return s;
}

bool configure_units_nm(TextIn units) { return begins_nocase(units, "nm"); }

void configure_apply_generator(const ConfigureForm& form) {
    SystemConfig& cfg = system_config();
    cfg.preferred_kv = form.number(kKv);
    cfg.preferred_ma = form.number(kMa);
    cfg.standby_kv = form.number(kStandbyKv);
    cfg.standby_ma = form.number(kStandbyMa);
    constexpr double kMaxMinutes = std::numeric_limits<std::int32_t>::max() / 60;
    cfg.idle_seconds = round_int(form.number(kIdle), -kMaxMinutes, kMaxMinutes) * 60;
    cfg.exclude_working_hours = form.text(kNoExclude).str() == "N";
    services().standby_configure(cfg.idle_seconds, cfg.exclude_working_hours ? 1 : 0);
    check_generator(cfg);
}

namespace {

ConfigureServices own_services() {
    ConfigureServices s;
    s.read_angles = GC_READ_ANGLES;
    s.set_fixed_axes = GC_SET_FIXED_AXES;
    s.get_generator = GC_GET_GENERATOR;
    s.standby_configure = STANDBY_CONFIGURE;
    s.get_params_cb = CMD_GET_PARAMS_CB;
    s.record_command = CMD_RECORD_COMMAND;
    return s;
}

ConfigureServices& services() {
    static ConfigureServices s = own_services();
    return s;
}

}  // namespace

ConfigureServices& configure_services() { return services(); }
void configure_services_reset() { services() = own_services(); }

// ---- Operations ---------------------------------------------------------------------

StatusCode CONFIGURE_SAVE_DEFAULTS() {
    const SystemConfig& cfg = system_config();
    ConfigureForm& form = configure_form();

    form.number(kDistance) = cfg.distance_cm;
    form.text(kDistance).set(fixed(cfg.distance_cm, 10, 3));
    form.number(kBeamX) = cfg.beam_x;
    form.number(kBeamY) = static_cast<float>(cfg.frame_size - 1) - cfg.beam_y;
    form.text(kBeamX).set(fixed(form.number(kBeamX), 10, 2));
    form.text(kBeamY).set(fixed(form.number(kBeamY), 10, 2));

    GcVector positions{};
    StatusCode status = 0;
    services().read_angles(positions, status);
    if (status == 0) {
        for (int i = 0; i < 4; ++i) {
            form.number(kTwoTheta + i) = positions[static_cast<std::size_t>(i)];
            form.text(kTwoTheta + i).set(fixed(positions[static_cast<std::size_t>(i)], 10, 3));
        }
    }

    form.number(kFrameSize) = static_cast<float>(cfg.frame_size);
    form.text(kFrameSize).set(integer(cfg.frame_size, 6));

    StatusCode first = 0;
    CFG_WRITE_RECORD(kConfigureFirstCount, texts_of(form.texts, 1, kConfigureFirstCount), first);
    StatusCode second = 0;
    CFG_WRITE_RECORD(kConfigureSecondCount,
                     texts_of(form.texts, kColourTable, kConfigureSecondCount), second);
    return first != 0 ? first : second;
}

StatusCode CONFIGURE_LOAD_DEFAULTS() {
    SystemConfig& cfg = system_config();
    ConfigureForm& form = configure_form();

    ENV_USER_NAME(cfg.user_name.span());
    translation_or_unknown("TEKO$SITE", cfg.site.span());
    take_unset(form, cfg);
    const ConfigureForm before = form;

    StatusCode status = read_first_record(form);
    if (status == 0)
        CFG_READ_RECORD(kConfigureSecondCount,
                        texts_of(form.texts, kColourTable, kConfigureSecondCount),
                        numbers_of(form.numbers, kColourTable, kConfigureSecondCount), status);
    // Either record failed: the record last read may be the single record
    // of the oldest layout.
    if (status != 0) status = read_old_single_record(form, before);
    if (status != 0) form = before;

    const StatusCode applied = apply_form();
    if (status != 0) return status;
    // The records were read.  A failure of applying them (a colour table
    // that cannot be read) is reported here rather than returned: the read
    // driver's callers take any failure for a file that could not be read,
    // and would read other files over this one and later save those values
    // in its place.
    if (applied != 0) MSG_REPORT_ERROR(applied, " ");
    return 0;
}

StatusCode CONFIGURE_APPLY() { return apply_form(); }

}  // namespace drav
