/*
 * Erases the display, the frame memory or both, driven by a command whose four parameters live in
 * one block shared by the whole file. CLEAR_CMD fills the block through a form, with CLEAR_CHOICES
 * supplying its lists, then passes plain numbers to CLEAR_SCREEN_DATA, which does the erasing and
 * does not touch the block. The save and load functions work on the same block, so the values of
 * the last run are the ones saved.
 */
#include "display/clear_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "settings/cfgstore.h"
#include "display/display_frame.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "frames/frame_image.h"
#include "shell/cmd_support.h"
#include "shell/log.h"
#include "support/huge_buffer.h"
#include "support/pixels.h"
#include "support/rounding.h"
#include "support/str.h"
#include "ui/errtext.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"
#include "ui/winprm.h"

namespace drav {

namespace {

ClearParams g_params;

constexpr std::int32_t kClearFormWidth = 35;

}  // namespace

// Position i describes the same parameter in each list, and the rest of the code relies on the
// order: 0 the word, 1 the quadrant, 2 keep graphics, 3 keep image.
ClearParams::ClearParams() {
    table.names = {FixedText<16>("$1"), FixedText<16>("/QUADRANT"),
                   FixedText<16>("/GRAPHICS_SAVE"), FixedText<16>("/IMAGE_SAVE")};
    table.labels = {FixedText<32>("SCREEN, DATA, or ALL ?"), FixedText<32>("Screen quadrant"),
                    FixedText<32>("Preserve graphics?"), FixedText<32>("Preserve image?")};
    table.prompts = {
        FixedText<80>("SCREEN=erase display, DATA=erase data array,\"ALL\"=erase both"),
        FixedText<80>("Enter screen quadrant to erase (1-4; 0=full screen)"),
        FixedText<80>("Check Y to preserve graphics if clearing screen, N otherwise"),
        FixedText<80>("Check Y to preserve image if clearing screen, N otherwise")};
    table.types = {kParamText, kParamReal, kParamTextYesNo, kParamTextYesNo};
    table.flags = {kParamAsk | kParamRequired, kParamRequired, 0, 0};
    table.minima = {0.0F, 0.0F, 0.0F, 0.0F};
    table.maxima = {0.0F, 4.0F, 0.0F, 0.0F};
    table.values = {FixedText<80>("ALL"), FixedText<80>("0"), FixedText<80>("N"),
                    FixedText<80>("N")};
    // These match the default texts: quadrant 0, and 0 for both N answers.
    table.numbers = {0.0F, 0.0F, 0.0F, 0.0F};
}

ClearParams& clear_params() { return g_params; }

void clear_params_reset() { g_params = ClearParams{}; }

std::int32_t clear_keyword_ok(TextIn word) {
    const int n = STR_LEN_NONBLANK(word);
    const std::pair<std::string_view, int> keywords[] = {{"ALL", 3}, {"DATA", 4}, {"SCREEN", 6}};
    for (const auto& [keyword, k] : keywords) {
        // Only the shorter of the two lengths is compared, so abbreviations and longer words both
        // pass: "SCR" is compared over 3 letters and "DATABASE" over the 4 of DATA, while "DX"
        // fails on its second letter.
        const int m = std::min(n, k);
        if (STR_COMPARE_NOCASE(word.substr(0, static_cast<std::size_t>(m)),
                               keyword.substr(0, static_cast<std::size_t>(m)), m) == 0)
            return 1;
    }
    return 0;
}

// The numbers 1 and 2 are parameter positions counted from 1: the word and the quadrant. Each
// quadrant text must start with its digit and a blank, because CLEAR_CMD keeps just the first two
// characters.
std::int32_t CLEAR_CHOICES() {
    for (const char* text : {"ALL", "SCREEN", "DATA"}) WINPRM_ADD_CHOICE(1, text);
    for (const char* text : {"0 Full", "1 Lower left", "2 Lower right", "3 Upper left",
                             "4 Upper right"})
        WINPRM_ADD_CHOICE(2, text);
    return 0;
}

StatusCode CLEAR_CMD(std::int32_t& command_mode) {
    ParamTable<4>& t = g_params.table;
    ParamBlock block = t.block();
    static constexpr std::array<std::int32_t, 4> kRows = {0, 1, 2, 3};
    static constexpr std::array<std::int32_t, 4> kControls = {3, 3, 1, 1};
    static constexpr std::array<std::int32_t, 4> kWidths = {0, 0, 0, 0};
    const ParamLayout layout{kRows, kControls, kWidths, {}};
    StatusCode status = 0;
    CMD_GET_PARAMS_FORM_CB(command_mode, block, layout, kClearFormWidth, CLEAR_CHOICES,
                           CMD_NO_CHECK, status);
    if (status != 0) return status;
    // A picked "2 Lower right" is kept as "2".
    t.values[1].set(t.values[1].view().substr(0, 2));
    float quadrant = 0.0F;
    // A text that does not convert leaves the earlier number in place.
    if (STR_TO_REAL(t.values[1].view(), quadrant) == 0) t.numbers[1] = quadrant;
    STR_LEFT_JUSTIFY(t.values[0].span());
    if (clear_keyword_ok(t.values[0].view()) == 0)
        MSG_REPORT_ERROR(-1, "Parameter must be SCREEN, DATA, or ALL");
    // The order changes here: graphics, image and then quadrant, from positions 2, 3 and 1.
    CLEAR_SCREEN_DATA(command_mode, t.values[0].view(), round_int(t.numbers[2]),
                      round_int(t.numbers[3]), round_int(t.numbers[1]));
    if (LOG_SCRIPT_IS_ON()) CMD_RECORD_COMMAND("CLEAR", 4, t.names, t.values, t.flags);
    return 0;
}

StatusCode CLEAR_SCREEN_DATA(std::int32_t, TextIn what, std::int32_t keep_graphics,
                             std::int32_t keep_image, std::int32_t quadrant) {
    DisplayState& ds = display_state();
    // The first letter alone decides: S the screen, D the data, A both. An empty word becomes a
    // blank, which erases nothing.
    const char first = what.empty() ? ' ' : STR_UPCASE_CHAR(what[0]);
    // Windows count from 1, so quadrant 0 is window 1 and quadrant 2 is window 3; numbers beyond
    // either end are held to the nearest window.
    const std::int32_t window = std::clamp(quadrant + 1, 1, kDisplaySlots);
    if (first == 'S' || first == 'A') {
        if (keep_image != 0 && V_NO_PALETTE() != 0) {
            // Drawing the frame again covers the overlay graphics.
            DISPLAY_REDRAW();
            READOUT_PANEL_CLEAR();
        } else {
            READOUT_PANEL_CLEAR();
            // Starts with all eight low planes writable, and each part to be kept narrows the
            // mask. Keeping both leaves only planes common to the two masks.
            std::int32_t mask = 255;
            if (keep_graphics != 0) mask = V_IMAGE_MASK();
            if (keep_image != 0)
                mask &= V_OVERLAY_MASK();
            else
                ds.current_slot = -1;
            StatusCode status = 0;
            // If the window cannot be selected the erase is skipped, but the data part below still
            // runs.
            WIN_SELECT(window, status);
            if (status == 0) {
                // The push and pop keep the write mask and background set here from reaching later
                // drawing.
                V_PUSH();
                V_SET_WMASK(mask);
                V_SET_BACKGROUND(0);
                V_CLEAR(0, 0, 9999, 9999);
                V_POP();
            }
        }
    }
    if (first == 'D' || first == 'A') {
        zero_pages(FrameImage.data(), kFrameImageBytes);
        // This mark, not the zeroed pixels, tells readers that no frame is held: TRANSMISSION
        // refuses "$FRAME" by it.
        frame_memory().frame_invalid = 1;
        ds.current_slot = -1;
    }
    return 0;
}

StatusCode CLEAR_SAVE_DEFAULTS() {
    StatusCode status = 0;
    CFG_WRITE_RECORD(4, std::span<const FixedText<80>>(g_params.table.values), status);
    return status;
}

StatusCode CLEAR_LOAD_DEFAULTS() {
    StatusCode status = 0;
    // Must name the same record as CLEAR_SAVE_DEFAULTS. Only texts are written there, but reading
    // fills the numbers too, which CLEAR_CMD passes on.
    CFG_READ_RECORD(4, std::span<FixedText<80>>(g_params.table.values),
                    std::span<float>(g_params.table.numbers), status);
    return status;
}

}  // namespace drav
