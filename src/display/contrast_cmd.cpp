#include "display/contrast_cmd.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "settings/cfgstore.h"
#include "display/colour_table.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/frame_image.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "shell/params.h"
#include "shell/slam.h"
#include "ui/vlib.h"
#include "support/rounding.h"

namespace drav {

namespace {

ContrastParams g_params;

// The slot shown drawn again between lower and upper without a stretch,
// when its frame is still in memory: each count takes its colour from the
// limits once, and the colour bar is labelled with them.  True when it was.
bool contrast_redraw(std::int32_t lower, std::int32_t upper) {
    DisplayState& ds = display_state();
    const std::int32_t slot = ds.current_slot;
    const FrameMemory& memory = frame_memory();
    if (slot < 1 || slot > kDisplaySlots || memory.frame_invalid != 0 || !memory.on_screen ||
        !(lower < upper))
        return false;
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    // The palette first: the bar's labels take their ink from it.
    contrast_reset_stretch(lower, upper);
    ds.lower[i] = lower;
    ds.upper[i] = upper;
    DISPLAY_REDRAW();
    return true;
}

void set_entry(std::size_t k, std::int32_t value) {
    ParamTable<4>& t = g_params.table;
    t.numbers[k] = static_cast<float>(value);
    t.values[k].set(std::to_string(value));
}

}  // namespace

ContrastParams::ContrastParams() {
    table.names = {FixedText<16>("/LO"), FixedText<16>("/HI"), FixedText<16>(" "),
                   FixedText<16>(" ")};
    table.labels = {FixedText<32>("Lower limit"), FixedText<32>("Upper limit"), FixedText<32>(),
                    FixedText<32>()};
    table.prompts = {FixedText<80>("Enter counts to be mapped to lowest display color"),
                     FixedText<80>("Enter counts to be mapped to upper display color"),
                     FixedText<80>(), FixedText<80>()};
    table.types = {kParamReal, kParamReal, kParamText, kParamText};
    table.flags = {kParamRequired, kParamRequired, 0, 0};
    table.minima = {-255.0F, -255.0F, 0.0F, 0.0F};
    table.maxima = {65535.0F, 65535.0F, 0.0F, 0.0F};
    const float numbers[4] = {0.0F, 100.0F, 0.0F, 100.0F};
    for (std::size_t k = 0; k < 4; ++k) {
        table.numbers[k] = numbers[k];
        table.values[k].set(std::to_string(static_cast<int>(numbers[k])));
    }
}

ContrastParams& contrast_params() { return g_params; }

void contrast_params_reset() { g_params = ContrastParams{}; }

StatusCode CONTRAST_CMD(std::int32_t& command_mode) {
    ParamTable<4>& t = g_params.table;
    const ParamTable<4> before = t;
    ParamBlock block = t.block();
    block.n = 2;
    StatusCode status = 0;
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    std::int32_t lower = round_int(t.numbers[0]);
    std::int32_t upper = round_int(t.numbers[1]);
    // A lower limit not below the upper one leaves no counts between them:
    // every count would be drawn in the lowest colour.  Refused like a
    // value out of range, the limits kept.
    if (lower >= upper) {
        t = before;
        CMD_SET_ERROR(detail::param_field_title(t.names[0].view(), t.labels[0].view()) + " " +
                      std::to_string(lower) + (lower == upper ? " is equal to " : " is above ") +
                      detail::param_field_title(t.names[1].view(), t.labels[1].view()) + " " +
                      std::to_string(upper) + ": the lower limit must be below the upper");
        return -1;
    }
    // A frame on the screen is drawn again between the limits (typed, or
    // chosen with the mouse over the palette's stretch); without one the
    // palette is stretched between them.
    const bool typed = contrast_without_mouse(command_mode);
    if (!typed || !contrast_redraw(lower, upper)) {
        CONTRAST_ADJUST(command_mode, lower, upper);
        if (!typed) contrast_redraw(lower, upper);
    }
    set_entry(0, lower);
    set_entry(1, upper);
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("CONTRAST", 2, t.names, t.values, t.flags);
    return 0;
}

StatusCode CONTRAST_GET_LIMITS(std::int32_t& lower, std::int32_t& upper) {
    display_service_note("CONTRAST_GET_LIMITS()");
    lower = round_int(g_params.table.numbers[0]);
    upper = round_int(g_params.table.numbers[1]);
    return 0;
}

StatusCode CONTRAST_STORE_DEFAULTS(std::int32_t lower, std::int32_t upper) {
    set_entry(0, lower);
    set_entry(1, upper);
    return 0;
}

void contrast_reset_stretch(std::int32_t lower, std::int32_t upper) {
    CONTRAST_STORE_DEFAULTS(lower, upper);
    DisplayPalette = ColourLut;
    V_LOAD_COLORS(DisplayPalette, 0, ncolors);
}

StatusCode CONTRAST_SET_LIMITS(std::int32_t old_lower, std::int32_t old_upper,
                               std::int32_t new_lower, std::int32_t new_upper) {
    double l0 = old_lower;
    double h0 = old_upper;
    if (old_lower > 9000 && old_upper < -9000) {
        l0 = 0.0;
        h0 = kNoLimitsUpper;
    }
    const double d = std::max(h0 - l0, 1.0);
    const double e = static_cast<double>(new_upper) - new_lower;
    for (std::size_t k = 0; k < 2; ++k) {
        const double c = g_params.table.numbers[k];
        set_entry(k, round_int(new_lower + (c - l0) * e / d));
    }
    return 0;
}

StatusCode CONTRAST_SAVE_DEFAULTS() {
    const DisplayState& ds = display_state();
    const std::size_t i =
        static_cast<std::size_t>(std::clamp(ds.current_slot, 1, kDisplaySlots) - 1);
    g_params.table.values[2].set(std::to_string(ds.lower[i]));
    g_params.table.values[3].set(std::to_string(ds.upper[i]));
    StatusCode status = 0;
    CFG_WRITE_RECORD(4, std::span<const FixedText<80>>(g_params.table.values), status);
    return status;
}

StatusCode CONTRAST_LOAD_DEFAULTS() {
    // A frame on the screen keeps the limits it was drawn with and the
    // contrast it is shown in: a configuration read later does not relabel
    // its colour bar.
    const bool shown = !text_trim(display_slots().slot[0].frame_name.view()).empty();
    const ParamTable<4> in_force = g_params.table;
    StatusCode status = 0;
    CFG_READ_RECORD(4, std::span<FixedText<80>>(g_params.table.values),
                    std::span<float>(g_params.table.numbers), status);
    if (status != 0) return status;
    if (shown) {
        for (std::size_t k = 0; k < 2; ++k) {
            g_params.table.values[k] = in_force.values[k];
            g_params.table.numbers[k] = in_force.numbers[k];
        }
        return 0;
    }
    DisplayState& ds = display_state();
    ds.lower[0] = round_int(g_params.table.numbers[2]);
    ds.upper[0] = round_int(g_params.table.numbers[3]);
    return 0;
}

}  // namespace drav
