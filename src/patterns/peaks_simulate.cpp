// PEAKS /SIMULATE.
#include "patterns/peaks_simulate.h"

#include <array>
#include <string>

#include "patterns/curve_params.h"
#include "patterns/peak_shapes.h"
#include "patterns/raw_trace.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/timeutil.h"
#include "ui/option_menu.h"
#include "ui/panels.h"

namespace drav {

namespace {

constexpr std::string_view kTwoThetaPrompt = "Enter two-theta of simulated peak";
// The exponents a shape is defined for: a Cauchy shape of exponent 0 or less
// is no peak, and beyond 100 it is narrower than a step; a Pearson VII shape
// needs more than 0.5 (refused at 0.5 itself), and its gamma terms overflow
// single precision a little above 30.
constexpr float kCauchyExponentMin = 0.01F, kCauchyExponentMax = 100.0F;
constexpr float kPearsonExponentMin = 0.5F, kPearsonExponentMax = 30.0F;

// Every shape's run opens with this same two-theta row, so one definition serves the eight places.
// The macro is undefined right after the table and can't be used further down.
#define DRAV_TWO_THETA \
    {"$1", "Two-theta", kTwoThetaPrompt, "26.6", kParamReal, kParamAsk | kParamRequired, -360.0F, 360.0F}
// The rows stand in shape order and are addressed by position through kRuns. Adding or moving a
// row shifts the later runs, so kRuns, the array size and the parameter table's size must change
// with it.
constexpr std::array<ParamRow, 15> kEntries = {{
    DRAV_TWO_THETA,
    DRAV_TWO_THETA,
    DRAV_TWO_THETA,
    {"/EXPONENT", "Exponent", "Enter exponent", "2.0", kParamReal, kParamRequired,
     kCauchyExponentMin, kCauchyExponentMax},
    DRAV_TWO_THETA,
    {"/LOWEXP", "Exponent", "Enter exponent for low two-theta side", "1.4", kParamReal,
     kParamRequired, kCauchyExponentMin, kCauchyExponentMax},
    {"/HIGHEXP", "Exponent", "Enter exponent for high two-theta side", "1.6", kParamReal,
     kParamRequired, kCauchyExponentMin, kCauchyExponentMax},
    DRAV_TWO_THETA,
    {"/FRACTION", "Cauchy fraction", "Enter Cauchy fraction", "0.5", kParamReal, kParamRequired,
     0.0F, 1.0F},
    DRAV_TWO_THETA,
    {"/EXPONENT", "Exponent", "Enter exponent", "1.5", kParamReal, kParamRequired,
     kPearsonExponentMin, kPearsonExponentMax},
    DRAV_TWO_THETA,
    {"/LOWEXP", "Exponent", "Enter exponent for low two-theta side", "1.4", kParamReal,
     kParamRequired, kPearsonExponentMin, kPearsonExponentMax},
    {"/HIGHEXP", "Exponent", "Enter exponent for high two-theta side", "1.6", kParamReal,
     kParamRequired, kPearsonExponentMin, kPearsonExponentMax},
    DRAV_TWO_THETA,
}};
#undef DRAV_TWO_THETA

// Each shape's run of entries: first (0-based) and count.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kRuns = {{
    {0, 1}, {1, 1}, {2, 2}, {4, 3}, {7, 2}, {9, 2}, {11, 3}, {14, 1},
}};

// Row i is shape i, because row 0 is the exit. The menu reports options counted from 1, so
// /CAUCHY, row 1, arrives as option 2 and is shape 1.
constexpr std::array<OptionMenuRow, 9> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/CAUCHY", "Cauchy", "Cauchy / Lorentian profile (exponent = 1.0)"},
    {"/GAUSSIAN", "Gaussian", "Gaussian profile"},
    {"/MODCAUCHY", "Mod Cauchy", "Modified Cauchy profile (exponent to be entered)"},
    {"/ASYMCAUCHY", "Asym Cauchy", "Asymetric Cauchy profile"},
    {"/PSEUDO", "Pseudo-Voight", "Pseudo-Voight profile"},
    {"/PEARSON", "Pearson VII", "Pearson VII profile"},
    {"/SPLIT", "Split Pearson", "Split Pearson VII profile"},
    {"/COSINE", "Cosine", "Cosine function for chi scans"},
}};

struct Module {
    // One table holds the entries of all eight forms, so what was typed for one shape stays there
    // while another shape is used.
    PeaksSimulateParams params;
    bool made = false;
};
Module g_module;

// Built on the first call and kept, so a change to default_option lasts from one opening of the
// menu to the next.
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("SIMULATE", kOptions);
    return m;
}

// The entries first .. first + count - 1 of the block.
ParamBlock sub_block(PeaksSimulateParams& p, std::int32_t first, std::int32_t count) {
    // The block refers to the table itself. PEAKS_SIMULATE_FORM depends on that: it reads
    // p.numbers after the form has been filled through the block.
    return param_block_part(p.block(), static_cast<std::size_t>(first),
                            static_cast<std::size_t>(count));
}

void log_value(std::string_view label, float value, int decimals) {
    LOG_WRITE(std::string(label) + readout_fixed(value, 10, decimals), 0);
}

}  // namespace

// The defaults are filled in on the first call only. Later calls return the same table with
// whatever the forms or the configuration have put in it since.
PeaksSimulateParams& peaks_simulate_params() {
    if (!g_module.made) {
        param_table_fill(g_module.params, kEntries);
        g_module.made = true;
    }
    return g_module.params;
}

// Nothing is refilled here. Clearing the flag makes the next peaks_simulate_params() call write
// the defaults over the current values.
void peaks_simulate_reset() {
    g_module.made = false;
    menu().default_option = 1;
}

StatusCode PEAKS_SIMULATE(std::int32_t command_mode) {
    const std::int32_t mode = command_mode;
    return option_menu_run(menu(), [mode](std::int32_t option) -> StatusCode {
        // Option 1 (Exit) and anything outside the menu do nothing and count as success.
        if (option < 2 || option > 9) return 0;
        // Option 6 gives shape 5 and the qualifier of row 5, "/PSEUDO".
        return PEAKS_SIMULATE_FORM(mode, option - 1,
                                   kOptions[static_cast<std::size_t>(option - 1)].qualifier);
    });
}

StatusCode PEAKS_SIMULATE_FORM(std::int32_t command_mode, std::int32_t shape, TextIn option) {
    if (shape < 1 || shape > 8) return -1;
    PeaksSimulateParams& p = peaks_simulate_params();
    // Plain names, not a structured binding: the lambda below captures them.
    const std::int32_t first = kRuns[static_cast<std::size_t>(shape - 1)].first;
    // Shape 4 has the run {4, 3}: entries 4, 5 and 6 are its two-theta, low exponent and high
    // exponent.
    const std::int32_t count = kRuns[static_cast<std::size_t>(shape - 1)].second;
    const std::string opt(text_trim(option));
    CMD_SET_DIALOG_TITLE("SIMULATE " + opt + " options");
    ParamBlock block = sub_block(p, first, count);
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    // A shape with fewer than three entries gets 0 for the rest. Without the test, shape 1, which
    // has one entry, would take shape 2's two-theta (entry 1) as its first parameter.
    const auto number = [&](std::int32_t k) {
        return k < count ? p.numbers[static_cast<std::size_t>(first + k)] : 0.0F;
    };
    const float two_theta = number(0), parameter1 = number(1), parameter2 = number(2);
    // The curve is made before anything is logged or recorded, so a refused exponent leaves
    // neither log lines nor a command behind.
    status = PEAKS_SIMULATE_PROFILE(command_mode, shape, two_theta, parameter1, parameter2);
    if (status != 0) return status;

    if (LOG_ACTIVE()) {
        LOG_WRITE("!>", 0);
        FixedText<32> when;
        TIME_DATE_STRING(0, 0, 0, when.span());
        // Date and time share one text: the date starts at column 0 and the clock is written from
        // column 10 on.
        TIME_CLOCK_STRING(-1, 0, 0, when.span().subspan(10));
        LOG_WRITE("!> SIMULATE " + opt + " " + std::string(text_trim(when.view())), 0);
        log_value("!> Two-theta of peak:  ", two_theta, 3);
        if (shape == 3 || shape == 6) log_value("!> Exponent:           ", parameter1, 5);
        if (shape == 4 || shape == 7) {
            log_value("!> Exponent (low 2T):  ", parameter1, 5);
            log_value("!> Exponent (high 2T): ", parameter2, 5);
        }
        if (shape == 5) log_value("!> Cauchy fraction:    ", parameter1, 5);
    }
    // Only this shape's entries are recorded, under its own qualifier, so the recorded command
    // names no parameter of another shape.
    CMD_RECORD_COMMAND("PEAKS /SIMULATE " + opt, count, block.names, block.values, block.flags);
    return 0;
}

StatusCode PEAKS_SIMULATE_PROFILE(std::int32_t command_mode, std::int32_t shape, float two_theta,
                                  float parameter1, float parameter2) {
    // The shape is computed into a local array first. A refusal then returns before the curve in
    // memory has been touched.
    std::array<float, kSimulatePoints> points{};
    if (const std::string_view refused = peak_shape_points(shape, parameter1, parameter2, points);
        !refused.empty()) {
        CMD_SET_ERROR(refused);
        return -1;
    }
    RawTrace& t = raw_trace();
    // The general header fill comes first, so that the fields set below have the last word.
    RAW_FILL_FILE_HEADER(t, false);
    std::copy(points.begin(), points.end(), t.intensities.begin());
    // The axis is centred on the requested angle. The middle point of the array is therefore the
    // peak position, which the maximum below relies on.
    t.x_start = two_theta - kSimulateHalfSpan;
    t.x_end = two_theta + kSimulateHalfSpan;
    t.x_step = kSimulateStep;
    t.axis_kind = 0;
    t.range_header.set_f32(raw_range::kStepTime, 1.0F);
    t.wavelengths = {1.0F, 1.0F, 1.0F, 1.0F};
    t.file_header.set_text(raw_file::kAnode, raw_file::kAnodeSize, "  ");
    t.range_header.set_i32(raw_range::kVoltage, 0);
    t.range_header.set_i32(raw_range::kCurrent, 0);
    t.range_header.set_i32(raw_range::kPointCount, kSimulatePoints);
    // All bits are set, so the tests of bit 0 made elsewhere find a curve present.
    t.present = -1;
    // The extremes are taken by position and not searched for: the first point for the minimum,
    // the middle one for the maximum.
    t.y_min = points[0];
    t.y_max = points[kSimulatePoints / 2];
    t.x_of_max = two_theta;
    RAW_UPDATE_RANGE(t);
    (void)command_mode;
    // "$DATA" names the curve in memory, so nothing is read from disk. The last argument is the
    // quadrant, and 0 is the full screen.
    return TRACE_LOAD_FILE(0, "$DATA", 1, 0);
}

StatusCode PEAKS_SIMULATE_SAVE_DEFAULTS() { return cfg_save_param_table(peaks_simulate_params()); }

StatusCode PEAKS_SIMULATE_LOAD_DEFAULTS() { return cfg_load_param_table(peaks_simulate_params()); }

}  // namespace drav
