/*
 * Smooths the frame in memory in place with one of three filters, redraws it, and records the
 * command while a script is being written. SMOOTH_MENU first rejects an invalid frame and widens
 * packed counts; the filter commands do neither themselves, so a caller that reaches them directly
 * must have done both. The convolve width lives in g_convolve, which the form, the script record
 * and the saved defaults share, so an entered width is still there at the next call.
 */
#include "display/smooth_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <span>

#include "settings/cfgstore.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "display/smooth_filters.h"
#include "frames/fra_status.h"
#include "frames/frame_image.h"
#include "frames/hdr.h"
#include "frames/hdr_catalogue.h"
#include "display/display_calls.h"
#include "shell/cmd_support.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/option_menu.h"
#include "frames/fra_pixels.h"

namespace drav {

namespace {

SmoothConvolveParams g_convolve;

constexpr std::array<OptionMenuRow, 4> kOptions{{
    {"", "Exit", "Return to master menu"},
    {"/AVERAGE", "Average", "Smooth image with 3x3 boxcar average filter"},
    {"/MEDIAN", "Median", "Smooth image with 3x3 median filter"},
    {"/CONVOLVE", "Convolve", "Convolve with average neighborhood"},
}};

// Built at the first call and kept for all later ones.
OptionMenu& menu() {
    static OptionMenu m = option_menu_make("SMOOTH", kOptions);
    return m;
}

// The frame in memory shown full screen with the current slot's upper limit.
StatusCode redisplay(std::int32_t command_mode) {
    const DisplayState& ds = display_state();
    // current_slot counts from 1 and the limits from 0; the clamp keeps a slot number out of
    // range, such as 0, from indexing outside the array.
    const auto i = static_cast<std::size_t>(std::clamp(ds.current_slot, 1, kDisplaySlots) - 1);
    return DISPLAY_FRAME(command_mode, "$FRAME", 0, 0, ds.upper[i], 256, 256, 1);
}

}  // namespace

// The width starts at 2 with a range of 1 to 25; SMOOTH_CONVOLVE replaces the upper bound for the
// frame at hand before it shows the form.
SmoothConvolveParams::SmoothConvolveParams() {
    param_table_fill(table, std::array<ParamRow, 1>{{
                                {"$1", "Width in pixels",
                                 "Enter width in pixels of neighboorhood to convolve", "2",
                                 kParamReal, kParamAsk | kParamRequired, 1.0F, 25.0F},
                            }});
}

SmoothConvolveParams& smooth_convolve_params() { return g_convolve; }
void smooth_convolve_params_reset() { g_convolve = SmoothConvolveParams{}; }

StatusCode SMOOTH_MENU(std::int32_t& command_mode) {
    if (frame_memory().frame_invalid != 0) return kFrameMemoryInvalid;
    // The filters read 32-bit counts: a frame left packed by the display is
    // widened first, and one that cannot be is not filtered.
    if (const StatusCode status = expand_frame_memory(); status != 0) return status;
    const std::int32_t mode = command_mode;
    return option_menu_run(menu(), [mode](std::int32_t option) -> StatusCode {
        // Options count from 1 in the order of kOptions, so 2 is Average and 4 is Convolve; moving
        // a row there means renumbering the cases here. Exit, row 1, falls to the default and
        // answers 0.
        switch (option) {
            case 2: return SMOOTH_AVERAGE_MEDIAN(mode, 1);
            case 3: return SMOOTH_AVERAGE_MEDIAN(mode, 2);
            case 4: return SMOOTH_CONVOLVE(mode);
            default: return 0;
        }
    });
}

StatusCode SMOOTH_AVERAGE_MEDIAN(std::int32_t command_mode, std::int32_t kind) {
    if (const StatusCode refused = cmd_takes_no_parameter(kind == 1 ? "SMOOTH /AVERAGE" : "SMOOTH /MEDIAN");
        refused != 0)
        return refused;
    display_load_filter_area_seam();
    CMD_SHOW_MESSAGE(kind == 1 ? "Smoothing image with boxcar filter..."
                               : "Smoothing image with median filter...");
    // Handed to both filters, so that they can ask for each pixel whether it is active without
    // depending on the display code.
    const UsablePixelTest usable = [](std::int32_t x, std::int32_t y) {
        return display_pixel_active_seam(x, y);
    };
    const std::span<std::int32_t> image(FrameImage.data(), FrameImage.size());
    if (kind == 1)
        SMOOTH_BOXCAR_IMAGE(image, FrameHeader, usable);
    else
        SMOOTH_MEDIAN_IMAGE(image, FrameHeader, usable);
    CMD_SHOW_MESSAGE(" ");
    StatusCode status = redisplay(command_mode);
    if (cmd_services().script_is_on())
        status = cmd_services().script_write(kind == 1 ? "SMOOTH /AVERAGE" : "SMOOTH /MEDIAN");
    return status;
}

StatusCode SMOOTH_CONVOLVE(std::int32_t command_mode) {
    std::int32_t rows = 0, cols = 0;
    FixedText<80> type;
    StatusCode status = smooth_frame_items(FrameHeader, rows, cols, type);
    if (status != 0) return status;
    // Tested before the form is shown, so that no width is asked for on a frame that will be
    // refused.
    if (smooth_is_pole_figure(type.view())) {
        CMD_SET_ERROR("Not on POLE FIGURE image.");
        return -1;
    }

    ParamTable<1>& t = g_convolve.table;
    // 25 pixels a 512-row block; a frame of fewer rows has the width of one
    // block (no width at all would refuse every value the form offers).
    t.maxima[0] = static_cast<float>(25 * std::max(rows / 512, 1));
    ParamBlock block = t.block();
    CMD_GET_PARAMS(command_mode, block, status);
    if (status != 0) return status;
    const auto w = round_int(t.numbers[0]);
    // The width entered is the reach on either side of the centre pixel, which makes the box odd
    // and symmetric: 2 gives a 5 x 5 box, 25 gives 51 x 51.
    const std::int32_t box = 2 * w + 1;

    CMD_SHOW_MESSAGE("Smoothing using average neighborhood...");
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    // The nothrow form answers null instead of throwing, so a failed allocation ends in an error
    // status with the frame's pixels still unchanged.
    std::unique_ptr<std::int32_t[]> temporary(new (std::nothrow) std::int32_t[n]);
    if (!temporary) {
        CMD_SET_ERROR("malloc error");
        return -1;
    }
    const std::span<std::int32_t> image(FrameImage.data(), n);
    // The frame's own buffer is passed both first and third, with the scratch array of equal size
    // between them, so the smoothed counts end up in FrameImage, where the sum below reads them.
    CONVOLVE_BOX_IMAGE(image, std::span<std::int32_t>(temporary.get(), n), image, cols, rows, box);
    // Released here, not at the end of the function, so that the scratch copy is not held while
    // the frame is redrawn.
    temporary.reset();
    CMD_SHOW_MESSAGE(" ");

    // NCOUNTS is the sum of the smoothed image, as the 3 x 3 filters leave it.
    STR_APPEND(", SMOOTHED", type.span());
    HDR_PUT_TEXT(FrameHeader, kHdrType, type.view(), 0, status);
    // Each step runs only if the one before succeeded: the count sum is written after the new
    // type, and the redraw needs both.
    if (status == 0) status = FRA_PUT_NCOUNTS(FrameHeader, fra_pixel_sum(image));
    if (status != 0) return status;
    status = redisplay(command_mode);
    if (cmd_services().script_is_on()) CMD_RECORD_COMMAND("SMOOTH /CONVOLVE", 1, t.names, t.values, t.flags);
    return status;
}

StatusCode SMOOTH_CONVOLVE_SAVE_DEFAULTS() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(1, std::span<const FixedText<80>>(g_convolve.table.values), status);
    return status;
}

StatusCode SMOOTH_CONVOLVE_LOAD_DEFAULTS() {
    StatusCode status = 0;
    // Fills the numbers as well as the texts, because SMOOTH_CONVOLVE takes its width from
    // numbers[0]; saving writes the texts alone.
    CFG_READ_RECORD(1, std::span<FixedText<80>>(g_convolve.table.values),
                    std::span<float>(g_convolve.table.numbers), status);
    return status;
}

}  // namespace drav
