// The CONFIGURE command.
#include "config/configure_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/cfgfile.h"
#include "config/configure_colors.h"
#include "config/configure_pages.h"
#include "settings/project_info.h"
#include "config/configure_apply.h"
#include "corrections/correction_loads.h"
#include "settings/correction_state.h"
#include "frames/franame.h"
#include "instrument/gc_services.h"
#include "instrument/temperature_settings.h"
#include "shell/audit.h"
#include "shell/cmd_support.h"
#include "shell/main_state.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "support/err.h"
#include "support/iopen.h"
#include "support/lnm.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/brk.h"
#include "ui/dlg_layout.h"
#include "ui/errtext.h"
#include "ui/option_menu.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr std::int32_t kMultiwire = 1;
constexpr int kFrameUnit = 512;
constexpr int kMaxShownSize = 2048;
constexpr std::int32_t kReadOnlyFlag = 32;  // the form layer's disabled bit
constexpr std::int32_t kGeneralStyle = 80;  // form widths of the pages
constexpr std::int32_t kSourceStyle = 70;

enum Field : int {
    kConfigFile = 1, kUser = 3, kSite = 4, kCalibDir = 5, kNameChars = 9, kExample = 14,
    kLowTemp = 16, kTemperature = 17, kBeamX = 19, kBeamY = 20, kFrameSize = 21, kTarget = 23,
    kWavelength = 24, kUnits = 28, kKv = 31, kMa = 32, kStandbyKv = 34, kStandbyMa = 35,
    kIdle = 36, kNoExclude = 37, kFilter = 39, kTwoTheta = 41, kDistance = 45,
};

// ---- The page layout ------------------------------------------------------------------

enum Control : std::int32_t {
    kShown = kFormReadOnly,   // a read-only text: the example, the sub-titles
    kCheck = kFormCheckBox,
    kEdit = kFormEdit,
    kList = kFormDropList,
    kCombo = kFormDropCombo,
    kGroup = kFormGroupBox,
};

struct LayoutRow {
    int field;
    std::string_view prompt;
    Control control;
    std::int32_t group;  // fields of a group header
    std::int32_t row;
    std::int32_t width;
    bool service;        // read-only without TEKO$SERVICE
};

constexpr std::array<LayoutRow, kGeneralCount + kSourceCount> kLayout{{
    {2, "General", kGroup, 5, 0, 0, false},
    {3, "Enter user (experimenter) name", kEdit, 0, 1, 72, false},
    {4, "Enter site (company, division, or lab) name", kEdit, 0, 2, 72, false},
    {5, "Enter the disk directory for calibration data storage", kEdit, 0, 3, 72, true},
    {6, "Enter minimum counts per secounds for scans", kEdit, 0, 4, -5, false},
    {7, "Enter timeout (secs.) in command mode", kEdit, 0, 4, -5, false},
    {8, "Filename generation", kGroup, 6, 6, 0, false},
    {9, "Max. characters in frame names, excl. directory & extension", kEdit, 0, 7, 5, false},
    {10, "Enter # characters of frame name to use for Run # (1-4)", kEdit, 0, 8, 5, false},
    {11, "Enter numeric base of digits in Run # (10 or 36)", kEdit, 0, 9, 5, false},
    {12, "Enter # characters in a Frame Number (extension)", kEdit, 0, 10, 5, false},
    {13, "Enter numeric base of digits in a Frame Number (10 or 36)", kEdit, 0, 11, 5, false},
    {14, "Example", kShown, 0, 12, 0, false},
    {15, "Temperature Controller", kGroup, 2, 6, 0, false},
    {16, "Enter Y if low-temp device is installed, N otherwise", kCheck, 0, 7, 0, false},
    {17, "Enter current temperature in K (-1 = room or unknown)", kEdit, 0, 8, 8, false},
    {18, "Detector", kGroup, 3, 10, 0, false},
    {19, "X-pixel (0 to frame size-1) of direct beam center at 2-theta=0", kEdit, 0, 11, 8,
     true},
    {20, "Y-pixel (0 to frame size-1) of direct beam center at 2-theta=0", kEdit, 0, 12, 8,
     true},
    {21, "Enter pixels dimensions for newly acquired frames: 512,1024,etc", kList, 0, 13, 8,
     false},
    {22, "X-ray source", kGroup, 6, 0, 0, false},
    {23, "Enter name of source target material (CU, MO, etc.)", kCombo, 0, 1, 6, true},
    {24, "Enter mean x-ray wavelength in Angstroms", kEdit, 0, 2, 10, true},
    {25, "Enter alpha-1 x-ray wavelength in Angstroms", kEdit, 0, 3, 10, true},
    {26, "Enter alpha-2 x-ray wavelength in Angstroms", kEdit, 0, 4, 10, true},
    {27, "Enter beta x-ray wavelength in Angstroms", kEdit, 0, 5, 10, true},
    {28, "Enter the wavelength units as A or nm", kList, 0, 6, 3, true},
    {29, "Generator", kGroup, 8, 0, 0, false},
    {30, "...Current settings", kShown, 0, 1, 0, false},
    {31, "Enter the x-ray generator KV setting", kEdit, 0, 2, 4, true},
    {32, "Enter the x-ray generator MA setting", kEdit, 0, 3, 4, true},
    {33, "...Standby settings", kShown, 0, 4, 0, false},
    {34, "Enter the x-ray generator KV setting for standby mode", kEdit, 0, 5, 4, true},
    {35, "Enter the x-ray generator MA setting for standby mode", kEdit, 0, 6, 4, true},
    {36, "Enter the idle time before program sets generator to standby", kEdit, 0, 7, 8, true},
    {37, "Uncheck to prevent standby during normal working hours", kCheck, 0, 8, 0, true},
    {38, "Optics", kGroup, 1, 10, 0, false},
    {39, "Enter type of filter or monochromator", kCombo, 0, 11, 72, true},
    {40, "Goniometer", kGroup, 5, 13, 0, false},
    {41, "Enter 2-theta of detector", kEdit, 0, 14, 8, true},
    {42, "Enter omega of sample", kEdit, 0, 14, 8, true},
    {43, "Enter phi of sample", kEdit, 0, 15, 8, true},
    {44, "Enter chi of sample", kEdit, 0, 15, 8, true},
    {45, "Enter current nominal sample-to-detector distance in CM", kEdit, 0, 16, 8, true},
}};

const LayoutRow& layout_of(int k) { return kLayout[static_cast<std::size_t>(k - kGeneralFirst)]; }

// The option table.
enum Option : std::int32_t { kExit = 1, kEdit_, kAdmin, kRead, kWrite, kShowModel, kColors };
constexpr std::array<OptionMenuRow, 7> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/EDIT", "Edit", "Edit the current user configuration"},
    {"/ADMIN", "Admin", "View/Edit the current admin configuration"},
    {"/READ", "Read", "Read a new configuration from a disk file"},
    {"/WRITE", "Write", "Save the current configuration to a disk file"},
    {"/SHOWMODEL", "ShowModel", "Display the current goniometer and controller type"},
    {"/COLORS", "Colors", "Edit the current color configuration"},
}};

// ---- Helpers ------------------------------------------------------------------------------

bool defined(TextIn name) {
    FixedText<256> value;
    StatusCode status = 0;
    LNM_TRANSLATE(name, value.span(), status);
    return status == 0 && STR_LEN_NONBLANK(value.view()) > 0;
}

std::int32_t frame_size_of(float number) {
    return round_int(number / static_cast<float>(kFrameUnit), 0.0, 64.0) * kFrameUnit;
}

// Style codes, once per run with the read-only flag on the service fields
// when TEKO$SERVICE has no translation.
void decide_protection(ConfigurePages& pages) {
    if (!pages.protection_decided) {
        const bool service = defined("TEKO$SERVICE");
        for (const LayoutRow& r : kLayout) {
            std::int32_t style = r.control;
            if (r.service && !service) style += kReadOnlyFlag;
            pages.styles[static_cast<std::size_t>(r.field - 1)] = style;
        }
        pages.protection_decided = true;
    }
}

// What the set-up read that the steps after the form compare with.
struct SetUp {
    GcVector positions{};                      // the axis positions read
    std::array<FixedText<80>, 4> angle_texts;  // texts 41-44 as shown
    float distance = 0.0F;                     // SystemConfig when shown
    std::int32_t frame_size = 0;
    float beam_x = 0.0F;
    float beam_y = 0.0F;
    std::array<std::int32_t, 8> octagon{};
    // The calibration directory the settings name when another stands in for
    // it this run (blank: none); the form shows the one used.
    FixedText<80> calibration_named;
};

// Steps 2-7 before either page.
SetUp set_up(ConfigureForm& form) {
    const SystemConfig& cfg = system_config();
    SetUp s;
    s.distance = cfg.distance_cm;
    s.frame_size = cfg.frame_size;
    s.beam_x = cfg.beam_x;
    s.beam_y = cfg.beam_y;
    s.octagon = active_octagon().limits;

    form.text(kConfigFile).set(cfg.config_file_name.view());
    // A directory standing in for the one the settings name this run is not
    // offered as the setting: the form shows the settings' own.
    if (STR_LEN_NONBLANK(form.calibration_stand_in.view()) > 0)
        s.calibration_named = form.text(kCalibDir);
    else
        form.text(kCalibDir).set(cfg.calibration_directory.view());

    std::array<int, 5> rules{};
    FRA_GET_NAME_RULES(rules[0], rules[1], rules[2], rules[3], rules[4]);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const int k = kNameChars + static_cast<int>(i);
        form.text(k).set(config_integer_text(rules[i], 10));
        form.number(k) = static_cast<float>(rules[i]);
    }
    configure_example_name(form.text(kExample).span());

    // A frame size above the largest shown is shown at that size.
    std::int32_t size = cfg.frame_size;
    float beam_x = cfg.beam_x;
    float beam_y = cfg.beam_y;
    if (size > kMaxShownSize) {
        const float f = static_cast<float>(kMaxShownSize) / static_cast<float>(size);
        beam_x *= f;
        beam_y *= f;
        size = kMaxShownSize;
    }
    form.text(kFrameSize).set(config_integer_text(size, 6));
    form.number(kFrameSize) = static_cast<float>(size);

    form.text(kDistance).set(config_fixed_text(cfg.distance_cm, 10, 3));
    form.number(kDistance) = cfg.distance_cm;
    form.number(kBeamX) = beam_x;
    form.number(kBeamY) = static_cast<float>(size - 1) - beam_y;
    form.text(kBeamX).set(config_fixed_text(form.number(kBeamX), 10, 2));
    form.text(kBeamY).set(config_fixed_text(form.number(kBeamY), 10, 2));

    StatusCode status = 0;
    configure_services().read_angles(s.positions, status);
    if (status != 0) s.positions.fill(0.0F);
    for (int i = 0; i < 4; ++i) {
        const float angle = s.positions[static_cast<std::size_t>(i)];
        form.number(kTwoTheta + i) = angle;
        form.text(kTwoTheta + i).set(config_fixed_text(std::round(angle), 10, 3));
        s.angle_texts[static_cast<std::size_t>(i)] = form.text(kTwoTheta + i);
    }

    auto put = [&form](int k, std::int32_t value) {
        form.text(k).set(config_integer_text(value, 10));
        form.number(k) = static_cast<float>(value);
    };
    put(kKv, round_int(cfg.preferred_kv, -1.0e9, 1.0e9));
    put(kMa, round_int(cfg.preferred_ma, -1.0e9, 1.0e9));
    put(kStandbyKv, round_int(cfg.standby_kv, -1.0e9, 1.0e9));
    put(kStandbyMa, round_int(cfg.standby_ma, -1.0e9, 1.0e9));
    put(kIdle, round_int(static_cast<float>(cfg.idle_seconds) / 60.0F, -1.0e9, 1.0e9));
    form.text(kNoExclude).set(cfg.exclude_working_hours ? "N" : "Y");
    form.number(kNoExclude) = cfg.exclude_working_hours ? 0.0F : 1.0F;
    return s;
}

// The page's block from the form values.
void fill_page(ConfigurePages& pages, const ConfigureForm& form, int first, int count,
               std::int32_t mode) {
    const auto fields = configure_fields();
    ParamTable<kPageMax>& t = pages.table;
    t = ParamTable<kPageMax>{};
    pages.first = first;
    pages.count = count;
    const std::int32_t ask = mode == 0 ? kParamAsk : 0;
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        const auto e = static_cast<std::size_t>(i);
        const auto f = static_cast<std::size_t>(k - 1);
        const ConfigureField& field = fields[f];
        const LayoutRow& r = layout_of(k);
        t.names[e].set(field.name);
        t.labels[e].set(field.label);
        t.prompts[e].set(r.prompt);
        t.values[e] = form.text(k);
        t.numbers[e] = form.number(k);
        t.minima[e] = pages.minima[f];
        t.maxima[e] = pages.maxima[f];
        switch (field.kind) {
            case ConfigureFieldKind::number:
                t.types[e] = kParamReal;
                t.flags[e] = kParamRequired | ask;
                break;
            case ConfigureFieldKind::yes_no:  // a switch on the command line
                t.types[e] = kParamTextYesNo;
                t.flags[e] = 0;
                break;
            case ConfigureFieldKind::header:
            case ConfigureFieldKind::example:
                t.types[e] = r.control == kGroup ? r.group : kParamText;
                t.flags[e] = kParamOptional;
                break;
            default:
                t.types[e] = kParamText;
                t.flags[e] = kParamOptional | ask;
                break;
        }
    }
}

struct PageLayout {
    std::array<std::int32_t, kPageMax> rows{};
    std::array<std::int32_t, kPageMax> styles{};
    std::array<std::int32_t, kPageMax> widths{};
};

PageLayout page_layout(const ConfigurePages& pages, int first, int count) {
    PageLayout l;
    for (int i = 0; i < count; ++i) {
        const LayoutRow& r = layout_of(first + i);
        const auto e = static_cast<std::size_t>(i);
        l.rows[e] = r.row;
        l.styles[e] = pages.styles[static_cast<std::size_t>(first + i - 1)];
        l.widths[e] = r.width;
    }
    return l;
}

// The units in force for the wavelength limits: /UNITS when given, else
// field 28.
bool units_in_force_nm(const ConfigureForm& form) {
    FixedText<80> value;
    float number = 0.0F;
    if (SLAM_GET_ITEM("/UNITS", value.span(), number) != 0) return configure_units_nm(value.view());
    return configure_units_nm(form.text(kUnits).view());
}

void audit(std::string text) {
    FixedText<256> record(text);
    STR_SQUEEZE_BLANKS(record.span());
    AUDIT_LOG(record.view());
}

std::string fixed_width(double value, int width, int decimals) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    if (n <= 0 || n > width) return std::string(static_cast<std::size_t>(width), '*');
    return buf;
}

// The two corrections to linear.
void both_linear() {
    FLOOD_LINEAR(1);
    SPATIAL_LINEAR(1);
}

// Steps 1-14 after either page.
StatusCode after_form(std::int32_t mode, const SetUp& s, int first, int count) {
    SystemConfig& cfg = system_config();
    ConfigureForm& form = configure_form();

    cfg.user_name.set(form.text(kUser).view());
    cfg.site.set(form.text(kSite).view());

    const TextIn calib = form.text(kCalibDir).view();
    // The settings' own directory left as it was: the one standing in for it
    // goes on doing so this run.
    const bool stood_in = STR_LEN_NONBLANK(s.calibration_named.view()) > 0 &&
                          STR_COMPARE_NOCASE(calib, s.calibration_named.view(), 80) == 0;
    if (!stood_in) {
        if (STR_COMPARE_NOCASE(calib, cfg.calibration_directory.view(), 80) != 0)
            audit("New calibration directory: " + std::string(text_trim(calib)));
        cfg.calibration_directory.set(calib);
        if (STR_SCAN(calib, ":\\/[]") == 0) STR_APPEND(":", cfg.calibration_directory.span());
        form.calibration_stand_in.clear();
    }

    FRA_SET_NAME_RULES(round_int(form.number(kNameChars), -1.0e9, 1.0e9), round_int(form.number(kNameChars + 1), -1.0e9, 1.0e9),
                       round_int(form.number(kNameChars + 2), -1.0e9, 1.0e9), round_int(form.number(kNameChars + 3), -1.0e9, 1.0e9),
                       round_int(form.number(kNameChars + 4), -1.0e9, 1.0e9));

    cfg.low_temperature.set(form.text(kLowTemp).view());
    temperature_settings().set_point = form.number(kTemperature);

    const std::int32_t new_size = std::max(frame_size_of(form.number(kFrameSize)), kFrameUnit);
    const float distance = form.number(kDistance);
    // Typed or through the form, a new size (or distance) leaves flood
    // table and spatial map of the new size: the question is asked in both
    // modes (in command mode on the message line, where its time-out and an
    // unattended run answer yes).
    const bool size_changed = new_size != cfg.frame_size;
    const bool moved =
        GC_DETECTOR_TYPE() == kMultiwire && std::fabs(distance - cfg.distance_cm) > 0.01F;
    if (size_changed || moved) {
        StatusCode answer = 0;
        MSG_ASK_YES_NO("Load flood & spatial for new distance & frame size?", answer);
        if (answer == 0) {
            cfg.distance_cm = distance;
            cfg.frame_size = new_size;
            if (FLOOD_LOAD_TABLE(1) != 0) {
                both_linear();
            } else if (SPATIAL_LOAD_TABLE(1) != 0) {
                SPATIAL_LINEAR(1);
            }
        } else if (size_changed) {
            cfg.frame_size = new_size;
            both_linear();
        }
    }

    const float f = static_cast<float>(new_size) / static_cast<float>(std::max(s.frame_size, 1));
    const float beam_x = form.number(kBeamX);
    const float beam_y = static_cast<float>(new_size - 1) - form.number(kBeamY);
    const bool detector_changed = std::fabs(distance - s.distance) > 0.001F ||
                                  std::fabs(beam_x - s.beam_x * f) > 0.001F ||
                                  std::fabs(beam_y - s.beam_y * f) > 0.001F;
    cfg.frame_size = new_size;
    cfg.beam_x = beam_x;
    cfg.beam_y = beam_y;
    if (detector_changed)
        audit("Configure > Edit: New detector parms:" + fixed_width(form.number(kBeamX), 8, 2) +
              fixed_width(form.number(kBeamY), 8, 2) + fixed_width(distance, 11, 3));

    const float unit = configure_units_nm(form.text(kUnits).view()) ? 10.0F : 1.0F;
    std::array<float, 4> waves{};
    for (std::size_t i = 0; i < 4; ++i)
        waves[i] = form.number(kWavelength + static_cast<int>(i)) * unit;
    const std::array<float*, 4> in_force{&cfg.wavelength, &cfg.alpha1, &cfg.alpha2, &cfg.beta};
    bool waves_changed = form.text(kTarget).view() != cfg.target.view();
    for (std::size_t i = 0; i < 4; ++i)
        waves_changed = waves_changed || std::fabs(waves[i] - *in_force[i]) > 0.00001F;
    cfg.target.set(form.text(kTarget).view());
    for (std::size_t i = 0; i < 4; ++i) *in_force[i] = waves[i];
    if (waves_changed) {
        std::string text = "Configure > Edit: New wavelen parms: ";
        text += cfg.target.view().substr(0, 2);
        for (float w : waves) text += fixed_width(w, 16, 5);
        audit(text);
    }

    configure_apply_generator(form);
    cfg.monochromator.set(form.text(kFilter).view());

    // An angle whose text is as shown keeps the position read: the text
    // shows it rounded to whole degrees.
    GcVector positions = s.positions;
    for (int i = 0; i < 4; ++i) {
        const auto a = static_cast<std::size_t>(i);
        if (form.text(kTwoTheta + i) == s.angle_texts[a])
            form.number(kTwoTheta + i) = s.positions[a];
        positions[a] = form.number(kTwoTheta + i);
    }
    configure_services().set_fixed_axes(positions);

    cfg.distance_cm = distance;

    PANEL_STATUS_LINE();
    const StatusCode status = CONFIGURE_APPLY_COLORS(mode);
    std::int32_t screen_mode = kScreenImage;
    WIN_GET_SCREEN_MODE(screen_mode);
    if (screen_mode != kScreenImage) WIN_SET_SCREEN_MODE(-screen_mode);

    // Recorded are the fields the user could change: a field this level
    // protects is no value of the command replayed.
    const ConfigurePages& pages = configure_pages();
    auto recorded = pages.table.values;
    for (int i = 0; i < count; ++i) {
        const auto e = static_cast<std::size_t>(i);
        if ((pages.styles[static_cast<std::size_t>(first + i - 1)] & kReadOnlyFlag) != 0)
            recorded[e].clear();
    }
    configure_services().record_command(first == kGeneralFirst ? "CONFIGURE /EDIT"
                                                               : "CONFIGURE /ADMIN",
                                        count, pages.table.names, recorded, pages.table.flags);
    return status;
}

// True when a typed value is the one the page shows (the same number, or
// the same text in any case): a recorded command replayed repeats the
// protected fields unchanged.
bool same_as_shown(TextIn typed, int typed_kind, float typed_number, TextIn shown) {
    const std::string_view t = text_trim(typed);
    const std::string_view v = text_trim(shown);
    if (typed_kind == 2) {
        char* end = nullptr;
        const std::string text(v);
        const double number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && *end == '\0') return std::fabs(number - typed_number) <= 0.001;
    }
    return t.size() == v.size() &&
           (t.empty() || STR_COMPARE_NOCASE(t, v, static_cast<int>(t.size())) == 0);
}

// The values typed on a CONFIGURE /EDIT or /ADMIN command, with the page's
// block filled: each must belong to the page and, when the page protects
// it at this level, keep the value shown.  -1 with the pending text naming
// the value (a value of the other page, a service field changed without
// TEKO$SERVICE); 0 with changes set when the page has values to take.
StatusCode check_typed_values(const ConfigurePages& pages, int first, int count, bool& changes) {
    changes = false;
    const auto fields = configure_fields();
    for (int k = kGeneralFirst; k < kSourceFirst + kSourceCount; ++k) {
        const std::string_view name = fields[static_cast<std::size_t>(k - 1)].name;
        if (name.empty() || name[0] != '/') continue;
        const std::string typed = slam_qualifier_name(name);
        if (typed.empty()) continue;
        if (k < first || k >= first + count) {
            CMD_SET_ERROR(typed + " is set with " + (first == kGeneralFirst ? "/ADMIN" : "/EDIT"));
            return -1;
        }
        FixedText<80> value;
        float number = 0.0F;
        const int kind = SLAM_GET_ITEM(name, value.span(), number);
        if ((pages.styles[static_cast<std::size_t>(k - 1)] & kReadOnlyFlag) != 0 &&
            !same_as_shown(value.view(), kind, number,
                           pages.table.values[static_cast<std::size_t>(k - first)].view())) {
            CMD_SET_ERROR(typed + " is for the service level (TEKO$SERVICE)");
            return -1;
        }
        if (const std::string refusal = configure_typed_refusal(k, value.view(), kind == 2, number);
            !refusal.empty()) {
            CMD_SET_ERROR(refusal);
            return -1;
        }
        changes = true;
    }
    return 0;
}

// A frame size typed on the command line rescales the octagon and the beam
// centre as choosing it in the form does, before the page is shown or
// taken: the form's own field routine runs on the values as they stand, so
// the page shows (and a command takes) the centre frames will carry.  A
// centre typed with the size is then taken as typed.
void rescale_for_typed_size(ConfigureForm& form, int first, int count) {
    const int i = kFrameSize - first;
    if (i < 0 || i >= count) return;
    FixedText<80> typed;
    float number = 0.0F;
    const int kind = SLAM_GET_ITEM(configure_fields()[static_cast<std::size_t>(kFrameSize - 1)].name,
                                   typed.span(), number);
    if (kind == 0) return;
    // A number in any form ("512.0") is the size it rounds to.
    if (kind == 2) typed.set(config_integer_text(round_int(number, -1.0e6, 1.0e6), 10));
    STR_LEFT_JUSTIFY(typed.span());
    constexpr std::size_t w = FixedText<80>::size();
    const auto n = static_cast<std::size_t>(count);
    std::vector<char> shown(n * w);
    std::vector<float> numbers(n);
    for (std::size_t k = 0; k < n; ++k) {
        const FixedText<80>& text = form.text(first + static_cast<int>(k));
        std::copy(text.c.begin(), text.c.end(), shown.begin() + static_cast<std::ptrdiff_t>(k * w));
        numbers[k] = form.number(first + static_cast<int>(k));
    }
    std::int32_t answer = 0;
    CONFIGURE_GENERAL_CHANGED(typed.span(), shown, numbers, count, i + 1, answer);
    if (answer == 0) return;
    for (const int k : {kBeamX, kBeamY}) {
        const auto j = static_cast<std::size_t>(k - first);
        if (k < first || j >= n) continue;
        form.number(k) = numbers[j];
        form.text(k).set(TextIn(shown.data() + j * w, w));
    }
}

StatusCode run_page(std::int32_t mode, int first, int count, std::int32_t style,
                    ParamChoiceRoutine choices, ParamFieldRoutine changed) {
    ConfigurePages& pages = configure_pages();
    decide_protection(pages);
    if (first == kGeneralFirst && GC_DETECTOR_TYPE() == kMultiwire) {
        pages.maxima[kBeamX - 1] = 1023.0F;
        pages.maxima[kBeamY - 1] = 1023.0F;
        pages.maxima[kFrameSize - 1] = 1024.0F;
    }

    ConfigureForm& form = configure_form();
    const SetUp s = set_up(form);
    if (first == kGeneralFirst) rescale_for_typed_size(form, first, count);
    fill_page(pages, form, first, count, mode);
    if (mode != 0) {
        // Typed: nothing of the other page and no change the page protects
        // is taken silently; a command without values says so.  The values
        // are qualifiers: a word given with them is refused.
        if (const StatusCode refused =
                cmd_takes_no_parameter(first == kGeneralFirst ? "CONFIGURE /EDIT" : "CONFIGURE /ADMIN");
            refused != 0) {
            active_octagon().limits = s.octagon;
            pages.first = 0;
            return refused;
        }
        bool changes = false;
        StatusCode refused = check_typed_values(pages, first, count, changes);
        if (refused == 0 && !changes) {
            CMD_SHOW_NOTICE(std::string(first == kGeneralFirst ? "CONFIGURE /EDIT" : "CONFIGURE /ADMIN") +
                            ": nothing to change");
        }
        if (refused != 0 || !changes) {
            active_octagon().limits = s.octagon;
            pages.first = 0;
            return refused;
        }
    }
    configure_wavelength_limits(pages, units_in_force_nm(form));
    const PageLayout l = page_layout(pages, first, count);
    const ParamLayout layout{std::span<const std::int32_t>(l.rows).first(static_cast<std::size_t>(count)),
                             std::span<const std::int32_t>(l.styles).first(static_cast<std::size_t>(count)),
                             std::span<const std::int32_t>(l.widths).first(static_cast<std::size_t>(count)),
                             {}};

    ParamBlock block = pages.table.block();
    block.n = count;
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_CB(mode, block, layout, style, choices, changed, status);
    if (status != 0) {
        // An octagon rescaled for a size typed and then cancelled goes back.
        active_octagon().limits = s.octagon;
        pages.first = 0;
        return status;
    }
    for (int i = 0; i < count; ++i) {
        const auto e = static_cast<std::size_t>(i);
        form.text(first + i) = pages.table.values[e];
        form.number(first + i) = pages.table.numbers[e];
    }
    status = after_form(mode, s, first, count);
    pages.first = 0;
    return status;
}

// /READ and /WRITE: ask for field 1 and resolve it.
constexpr std::string_view kConfigPattern = "*._sc";

// The whole name behind the configuration-file field when it is longer than
// the field, which then shows it shortened (and is written so to the file).
std::string& config_file_whole() {
    static std::string whole;
    return whole;
}

StatusCode file_option(std::int32_t mode, bool write) {
    ConfigureForm& form = configure_form();
    CMD_FRAME_PATTERN(kConfigPattern);
    ParamTable<1> t;
    t.names[0].set("$1");
    t.labels[0].set(configure_fields()[0].label);
    t.prompts[0].set(write ? "Enter the name of the configuration file to write"
                           : "Enter the name of the configuration file to read");
    t.values[0] = form.text(kConfigFile);
    t.whole[0] = config_file_whole();
    t.types[0] = write ? kParamOutputFile : kParamInputFile;
    t.flags[0] = kParamAsk | kParamRequired;
    // The file given as the option's value (/READ="file") is the file, as
    // one given after it is; two different files are refused.
    const std::string_view option = write ? "/WRITE" : "/READ";
    {
        FixedText<kSlamItemText> on_option;
        FixedText<kSlamItemText> after;
        float number = 0.0F;
        SLAM_GET_ITEM(option, on_option.span(), number);
        SLAM_GET_ITEM("$1", after.span(), number);
        const std::string_view given_on = text_trim(on_option.view());
        const std::string_view given_after = text_trim(after.view());
        if (!given_on.empty() && !given_after.empty() && given_on != given_after) {
            CMD_SET_ERROR("CONFIGURE " + std::string(option) + "=" + std::string(given_on) + " and " +
                          std::string(given_after) + ": two files given, one is read or written");
            return -1;
        }
        if (!given_on.empty() && given_after.empty()) t.names[0].set(option);
    }
    ParamBlock block = t.block_with_whole_names();
    StatusCode status = 0;
    CMD_GET_PARAMS(mode, block, status);
    t.names[0].set("$1");
    if (status != 0) return status;

    FixedText<80> name = t.values[0];
    STR_LEFT_JUSTIFY(name.span());
    const std::string given(text_trim(param_text(t, 0)));
    const auto previous = form.text(kConfigFile);
    const std::string previous_whole = config_file_whole();
    form.text(kConfigFile) = name;
    config_file_whole() = given.size() > name.size() ? given : std::string();
    // The whole name or none: a name cut to 256 characters would be another file.
    std::string whole_full;
    detail::iopen_full_name(given, kConfigPattern, whole_full);
    if (const StatusCode refused = file_name_refuse_long(whole_full); refused != 0) {
        form.text(kConfigFile) = previous;
        config_file_whole() = previous_whole;
        return refused;
    }
    FixedText<256> full;
    IOPEN_TRANSLATE(given, kConfigPattern, full.span());
    if (write) {
        // Another file of that name is asked about before it is replaced;
        // the program's own configuration file is saved as EXIT saves it.
        FixedText<256> own;
        IOPEN_TRANSLATE(main_program_state().config_file.view(), kConfigPattern, own.span());
        if (text_trim(own.view()) != text_trim(full.view())) {
            CMD_CONFIRM_OVERWRITE(mode, given, kConfigPattern, status);
            if (status != 0) {
                form.text(kConfigFile) = previous;
                config_file_whole() = previous_whole;
                return status;
            }
        }
        CFG_SAVE_FILE(full.view(), " ", status);
        // The whole name of the file that failed (the target list, when the
        // configuration file was written); the report says in words what is
        // wrong.
        const std::string& other = main_program_state().save_failed_path;
        if (status != 0 && (other.empty() || !err_file_words(status).empty()))
            CMD_SET_ERROR(err_file_detail(other.empty() ? std::string(text_trim(full.view())) : other, status));
    } else {
        pending_error_text_reset();
        cfg_read_asked_file(full.view(), " ", status);
        // Its own text says what is wrong with the file.
        if (status != 0 && STR_LEN_NONBLANK(pending_error_text().view()) == 0) CMD_SET_ERROR(given);
    }
    if (status != 0) {
        // A read or a save that failed leaves the name in the form as it
        // was: Read and Write offer the last file read or written.
        form.text(kConfigFile) = previous;
        config_file_whole() = previous_whole;
    }
    if (!write) PANEL_STATUS_LINE();
    t.values[0] = name;
    // A name longer than the field is recorded whole.
    if (!t.whole[0].empty())
        cmd_record_command_whole(write ? "CONFIGURE /WRITE" : "CONFIGURE /READ", 1, t.names,
                                 t.values, t.whole, t.flags);
    else
        configure_services().record_command(write ? "CONFIGURE /WRITE" : "CONFIGURE /READ", 1,
                                            t.names, t.values, t.flags);
    return status;
}

StatusCode run_option(std::int32_t option, std::int32_t mode) {
    switch (option) {
        case kEdit_: return CONFIGURE_EDIT(mode);
        case kAdmin: return CONFIGURE_ADMIN(mode);
        case kRead: return CONFIGURE_READ(mode);
        case kWrite: return CONFIGURE_WRITE(mode);
        case kShowModel: return CONFIGURE_SHOWMODEL(mode);
        case kColors: return CONFIGURE_COLORS(mode);
        default: return 0;
    }
}

OptionMenu& menu() {
    static OptionMenu m = option_menu_make("CONFIGURE", kOptions);
    return m;
}

}  // namespace

StatusCode CONFIGURE_MENU(std::int32_t& mode) {
    // An option chosen from the menu has no values typed with it: its form
    // opens, as in menu mode, also after CONFIGURE typed alone.
    const std::int32_t typed = option_menu_qualifier(menu()) != 0 ? mode : 0;
    return option_menu_run(menu(), [typed](std::int32_t option) { return run_option(option, typed); });
}

StatusCode CONFIGURE_EDIT(std::int32_t mode) {
    return run_page(mode, kGeneralFirst, kGeneralCount, kGeneralStyle, CONFIGURE_GENERAL_CHOICES,
                    CONFIGURE_GENERAL_CHANGED);
}

StatusCode CONFIGURE_ADMIN(std::int32_t mode) {
    return run_page(mode, kSourceFirst, kSourceCount, kSourceStyle, CONFIGURE_SOURCE_CHOICES,
                    CONFIGURE_SOURCE_CHANGED);
}

StatusCode CONFIGURE_READ(std::int32_t mode) { return file_option(mode, false); }

StatusCode CONFIGURE_WRITE(std::int32_t mode) { return file_option(mode, true); }

std::string configure_model_text() {
    constexpr std::string_view kBreak = "\n\r";
    FixedText<256> model;
    StatusCode status = 0;
    LNM_TRANSLATE("TEKO$ADMODEL", model.span(), status);
    std::string name = status == 0 ? std::string(text_trim(model.view().substr(0, 32))) : "unknown";
    char buf[64];
    std::string text = "TEKO$ADMODEL=\"" + name + "\", Type=";
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(GC_GONIO_MODEL()) % 100);
    text += buf;
    text += kBreak;
    text += kBreak;
    text += "Max frame size = 2048";
    text += kBreak;
    std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(system_config().frame_size) % 10000);
    text += "Current frame size = ";
    text += buf;
    text += kBreak;
    text += "Flood -- " + flood_correction().name.str();
    text += kBreak;
    text += "Spatial -- " + spatial_correction().name.str();
    text += kBreak;
    text += kBreak;
    text += "Working directory -- " + project_info().working_directory.str();
    text += kBreak;
    text += "Calibration directory -- " + system_config().calibration_directory.str();
    return text;
}

StatusCode CONFIGURE_SHOWMODEL(std::int32_t /*mode*/) {
    if (const StatusCode refused = cmd_takes_no_parameter("CONFIGURE /SHOWMODEL"); refused != 0) return refused;
    CMD_WAIT_FOR_KEY(configure_model_text());
    return 0;
}

}  // namespace drav
