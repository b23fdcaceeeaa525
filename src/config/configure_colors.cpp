// The colour settings.
#include "config/configure_colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/configure_apply.h"
#include "display/contrast_cmd.h"
#include "display/display_services.h"
#include "display/display_state.h"
#include "shell/app.h"
#include "shell/cmd_support.h"
#include "support/iopen.h"
#include "support/str.h"
#include "ui/dlg_form.h"
#include "ui/msgbox.h"
#include "ui/panels.h"
#include "ui/screen_areas.h"
#include "ui/viewport.h"
#include "ui/vlib.h"

namespace drav {

namespace {

constexpr int kColourTableField = 46;  // the first field of the /COLORS block
constexpr int kBlock = 9;              // fields 46-54

// Value kinds and flags of the parameter routine.
constexpr std::int32_t kKindInputFile = 3;
constexpr std::int32_t kKindColour = 6;
constexpr std::int32_t kAskedAndRequired = 3;

constexpr std::string_view kTablePrompt = "Enter the file name of the color table (*.lut)";
constexpr std::string_view kColourPrompt = "Enter the color as RRRGGGBBB (red, green, blue 0-255)";
constexpr std::string_view kTableDefaultSpec = "SYSDATA:*.lut";
constexpr std::int32_t kContrastWithoutMouse = 2;

std::string nine_digits_of(std::int32_t colour) {
    std::int32_t r = 0, g = 0, b = 0;
    CONFIGURE_SPLIT_RGB(colour, r, g, b);
    return param_colour_digits(r, g, b);
}

// The least contrast of window text on the window background.
constexpr double kMinimumContrast = 3.0;

// The relative luminance of an RRRGGGBBB colour (sRGB components).
double luminance(std::int32_t colour) {
    std::int32_t rgb[3] = {};
    CONFIGURE_SPLIT_RGB(colour, rgb[0], rgb[1], rgb[2]);
    constexpr double kWeights[3] = {0.2126, 0.7152, 0.0722};
    double y = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double c = std::clamp(rgb[i], 0, 255) / 255.0;
        y += kWeights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return y;
}

// The SystemConfig colours in the order of fields 47-54.
std::array<std::int32_t*, 8> config_colours(SystemConfig& cfg) {
    return {&cfg.winbg_colour,     &cfg.winfg_colour,  &cfg.cursor_colour,
            &cfg.highlight_colour, &cfg.border_colour, &cfg.graph_colour,
            &cfg.overlay_colour,   &cfg.match1_colour};
}

// The colour bar in the colour-scale strip for the slot shown (slot 1 when
// none is), and the present contrast on the palette again: the CONTRAST
// limits are counts of the range of the slot last shown.  The slot and its
// limits are those of before afterwards.
void redraw_colour_bar() {
    V_PUSH();
    DisplayState& ds = display_state();
    const std::int32_t slot = ds.current_slot;
    const std::int32_t shown = slot >= 1 && slot <= kDisplaySlots ? slot : 1;
    const std::size_t i = static_cast<std::size_t>(shown - 1);
    const std::int32_t lower = ds.lower[i];
    const std::int32_t upper = ds.upper[i];
    ds.current_slot = shown;
    StatusCode status = 0;
    WIN_SELECT(kWinColourScale, status);
    if (!(ds.lower[i] < ds.upper[i])) {
        ds.lower[i] = 0;
        ds.upper[i] = kNoLimitsUpper;
    }
    // The contrast first: the labels take their ink from the colours the
    // bar then shows.
    std::int32_t contrast_lower = 0;
    std::int32_t contrast_upper = 0;
    CONTRAST_GET_LIMITS(contrast_lower, contrast_upper);
    CONTRAST_ADJUST(kContrastWithoutMouse, contrast_lower, contrast_upper);
    std::int32_t viewport = 0;
    WIN_VIEWPORT(kWinColourScale, viewport, status);
    IMG_DRAW_COLOR_BAR(viewport, ds.lower[i], ds.upper[i], status);
    ds.current_slot = slot;
    ds.lower[i] = lower;
    ds.upper[i] = upper;
    V_POP();
}

}  // namespace

StatusCode CONFIGURE_APPLY_COLORS(std::int32_t /*mode*/) {
    const SystemConfig& cfg = system_config();
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    CONFIGURE_SPLIT_RGB(cfg.winbg_colour, r, g, b);
    V_SET_WINBG_RGB(r, g, b);
    CONFIGURE_SPLIT_RGB(cfg.winfg_colour, r, g, b);
    V_SET_WINFG_RGB(r, g, b);
    CONFIGURE_SPLIT_RGB(cfg.highlight_colour, r, g, b);
    V_SET_HIGHLIGHT_RGB(r, g, b);
    CONFIGURE_SPLIT_RGB(cfg.border_colour, r, g, b);
    V_SET_BORDER_RGB(r, g, b);
    CONFIGURE_SPLIT_RGB(cfg.cursor_colour, r, g, b);
    V_SET_CURSOR_RGB(r, g, b);

    StatusCode status = 0;
    IMG_READ_LUT(cfg.colour_table.view(), kTableDefaultSpec, ColourLut, status);
    if (status != 0) {
        IMG_DEFAULT_LUT(ColourLut);
        // The table is named with the folder it was looked for in.
        FixedText<256> full;
        IOPEN_TRANSLATE(cfg.colour_table.view(), kTableDefaultSpec, full.span());
        const std::string_view said = text_trim(full.view());
        CMD_SET_ERROR(said.empty() ? text_trim(cfg.colour_table.view()) : said);
    }
    DisplayPalette = ColourLut;

    redraw_colour_bar();
    return status;
}

StatusCode configure_set_colour_table(TextIn table, std::int32_t mode) {
    SystemConfig& cfg = system_config();
    const FixedText<80> previous = cfg.colour_table;
    cfg.colour_table.set(table);
    const StatusCode status = CONFIGURE_APPLY_COLORS(mode);
    if (status == 0) return 0;
    cfg.colour_table = previous;
    // The table before is read again: its open does not take back the name
    // of the table that failed.
    const std::string detail = pending_error_text().str();
    StatusCode again = 0;
    // The report names the table that failed, not the one read back.
    const auto said = pending_error_text();
    IMG_READ_LUT(previous.view(), kTableDefaultSpec, ColourLut, again);
    pending_error_text() = said;
    if (again == 0) {
        DisplayPalette = ColourLut;
        redraw_colour_bar();
    }
    CMD_SET_ERROR(detail);
    return status;
}

StatusCode CONFIGURE_COLORS(std::int32_t mode) {
    ConfigureForm& form = configure_form();
    const auto fields = configure_fields();
    for (int k = kColourTableField + 1; k < kColourTableField + kBlock; ++k)
        form.number(k) = param_colour_slot(param_colour_value(form.text(k).view()));

    // The table's file picker offers the colour tables of SYSDATA:.
    FixedText<80> sysdata;
    StatusCode status = 0;
    APP_LOGICAL_NAME("SYSDATA:", sysdata.span(), status);
    CMD_FRAME_PATTERN(std::string(text_trim(sysdata.view())) + "*.lut");

    // The block of the nine fields, the values a copy of the form's so that
    // a cancel changes nothing.
    ParamTable<kBlock> table;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const int k = kColourTableField + static_cast<int>(i);
        const ConfigureField& field = fields[static_cast<std::size_t>(k - 1)];
        table.names[i].set(field.name);
        table.labels[i].set(field.label);
        table.prompts[i].set(i == 0 ? kTablePrompt : kColourPrompt);
        table.values[i].set(form.text(k).view());
        table.types[i] = i == 0 ? kKindInputFile : kKindColour;
        table.flags[i] = kAskedAndRequired;
        table.minima[i] = field.minimum;
        table.maxima[i] = field.maximum;
        table.numbers[i] = form.number(k);
    }

    ConfigureServices& services = configure_services();
    status = 0;
    ParamBlock block = table.block();
    services.get_params_cb(mode, block, CONFIGURE_CHECK_COLOR, status);
    if (status != 0) return status;

    // Window text must stay readable on the window background.
    const std::int32_t background = param_colour_value(table.values[1].view());
    const std::int32_t foreground = param_colour_value(table.values[2].view());
    if (configure_contrast(foreground, background) < kMinimumContrast) {
        CMD_SET_ERROR("Window foreground color " + nine_digits_of(foreground) +
                      " is unreadable on background " + nine_digits_of(background));
        return -1;
    }
    for (std::size_t i = 0; i < kBlock; ++i) {
        const int k = kColourTableField + static_cast<int>(i);
        form.text(k).set(table.values[i].view());
        form.number(k) = table.numbers[i];
    }
    services.record_command("CONFIGURE /COLORS", kBlock, table.names, table.values, table.flags);

    SystemConfig& cfg = system_config();
    const auto colours = config_colours(cfg);
    for (std::size_t i = 0; i < colours.size(); ++i)
        *colours[i] =
            param_colour_value(form.text(kColourTableField + 1 + static_cast<int>(i)).view());

    PANEL_STATUS_LINE();
    status = configure_set_colour_table(form.text(kColourTableField).view(), mode);
    // The redraw says nothing of the table: a failure's report stays its own.
    const std::string detail = pending_error_text().str();
    form.text(kColourTableField).set(cfg.colour_table.view());
    std::int32_t screen_mode = kScreenImage;
    WIN_GET_SCREEN_MODE(screen_mode);
    if (screen_mode != kScreenImage) WIN_SET_SCREEN_MODE(-screen_mode);
    if (V_NO_PALETTE() != 0) SCR_REDRAW(0);
    if (status != 0) CMD_SET_ERROR(detail);
    return status;
}

void CONFIGURE_CHECK_COLOR(TextOut field_text, TextOut /*values*/, std::span<float> /*numbers*/,
                           std::int32_t /*n*/, std::int32_t field, std::int32_t& answer) {
    answer = 0;
    if (field < 2) return;  // the colour table name
    const TextIn text(field_text.data(), field_text.size());
    if (STR_SCAN(text, "*?") != 0) return;
    // A colour out of range stays as typed, so that the form refuses it.
    if (!dlg_colour_text_valid(text_trim(text))) return;
    const std::int32_t v = param_colour_value(text);
    text_set(field_text, param_colour_digits(v / 1000000, v / 1000 % 1000, v % 1000));
}

double configure_contrast(std::int32_t foreground, std::int32_t background) {
    const double a = luminance(foreground);
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace drav
